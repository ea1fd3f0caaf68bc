// The seismic false-event classifiers on configuration structures and sample
// blocks from outside: parameters stay inside their limits, a refused
// structure changes nothing, Calculate never reads past the block and leaves
// a zero result when it refuses.
#include "fuzz_support.h"

#include <FalseEventClassifiers.h>
#include <KuvTools.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

// Every numeric parameter of the block inside its limits.
void checkLimits(CAlgorithmParameterSet& b) {
    for (const auto& f : b.Fields())
        std::visit(
            [&](auto* p) {
                using P = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<P, CTextParameter32> || std::is_same_v<P, CTextParameter64>) {
                } else if (!(p->m_value >= p->m_min && p->m_value <= p->m_max)) {
                    kuv::fuzz::fail("a parameter outside its limits");
                }
            },
            f.parameter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t which = data[0] % 6, mode = data[1];
    const std::int32_t pre = std::int32_t(data[2]) * 8 - 16;
    data += 3;
    size -= 3;
    auto list = MakeFalseEventClassifiers();
    CCustomFalseEvent& c = *list[which];
    c.SetSamplingFrequency((mode & 4) ? 250.0 : 100.0);
    c.WriteConfig(46000.0);

    // A configuration structure of up to 64 bytes, whole.
    const std::size_t cfg = std::min<std::size_t>(size, 64);
    std::uint64_t words[9] = {};
    std::memcpy(words, data, cfg);
    auto* h = reinterpret_cast<KuvHeader*>(words);
    if (h->size > sizeof words) h->size = sizeof words;
    if (mode & 1) h->type = c.Block().StructureType();
    if ((mode & 2) && h->size >= 48 && h->size % 8 == 0) ktCloseStructure(h);
    const std::vector<std::uint64_t> before(c.ConfigStructure() ? reinterpret_cast<const std::uint64_t*>(c.ConfigStructure())
                                                                : nullptr,
                                            c.ConfigStructure() ? reinterpret_cast<const std::uint64_t*>(c.ConfigStructure()) +
                                                                      c.ConfigStructure()->size / 8
                                                                : nullptr);
    const int rc = c.SetConfig(h, 46000.0);
    checkLimits(c.Block());
    if (rc != 0 && rc != KT_E_TIME) {
        const auto* now = reinterpret_cast<const std::uint64_t*>(c.ConfigStructure());
        if (!now || std::memcmp(now, before.data(), before.size() * 8) != 0)
            kuv::fuzz::fail("a refused structure changed the own one");
    }
    data += cfg;
    size -= cfg;

    // The rest: three axes of floats (a copy of exactly the samples there are).
    const std::int32_t count = std::int32_t(size / 12);
    std::vector<float> axes[3];
    for (int a = 0; a < 3; ++a) {
        axes[a].resize(std::size_t(count));
        if (count) std::memcpy(axes[a].data(), data + std::size_t(a) * count * 4, std::size_t(count) * 4);
    }
    c.SetPreHistory(pre);
    c.Reinit();
    const int code = c.Calculate(axes[0].data(), axes[1].data(), axes[2].data(), count);
    if (code < 0 && code != FE_E_STEP && (c.Result().result != 0 || c.Result().value != 0.0f))
        kuv::fuzz::fail("a refused block left a result");
    return 0;
}
