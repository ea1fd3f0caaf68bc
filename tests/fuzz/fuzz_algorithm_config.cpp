// Configuration structures from partners through SetConfig of an algorithm:
// whatever the bytes, the parameters stay inside their own limits and sets,
// texts inside their fields, a refused structure changes nothing, and an
// accepted one leaves a valid own structure.
#include "fuzz_support.h"

#include <AlgorithmFramework.h>

#include <cstring>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

constexpr std::uint32_t kType = 0x10077;
constexpr std::uint32_t kSize = 168;

// One parameter of each kind the checks below cover: float, double, unsigned, free text and text
// from a set.
struct Block : CAlgorithmParameterSet {
    Block() : CAlgorithmParameterSet(kType, kSize) {}
    CAlgorithmParameter<float> threshold{2.0f, 100.0f, 10.0f};
    CAlgorithmParameter<double> window{0.5, 60.0, 5.0};
    CAlgorithmParameter<std::uint32_t> mode{0, 10, 0, {1, 4, 8}};
    CTextParameter32 station{"station", "ST01"};
    CTextParameter64 kind{"kind", "P", {"P", "S", "PS"}};
    std::vector<Field> Fields() override {
        // The numbers are byte offsets in the structure: station takes 60 to 91, kind 92 to 155,
        // inside the 168 bytes of kSize.
        return {{"threshold", 40, &threshold}, {"window", 48, &window}, {"mode", 56, &mode},
                {"station", 60, &station}, {"kind", 92, &kind}};
    }
    // Float and double are compared by their bytes, so a NaN equals itself and 0.0 differs from
    // -0.0.
    bool sameValues(const Block& o) const {
        return std::memcmp(&threshold.m_value, &o.threshold.m_value, 4) == 0 &&
               std::memcmp(&window.m_value, &o.window.m_value, 8) == 0 && mode.m_value == o.mode.m_value &&
               station.m_value == o.station.m_value && kind.m_value == o.kind.m_value && m_moduleId == o.m_moduleId;
    }
};

struct Algorithm : CCustomAlgorithm {
    int SetConfig(const KuvHeader* config, double time) override { return ApplyConfig(block, config, time, own); }
    Block block;
    CAlgorithmStructure own;
};

// The range tests are negated as a whole because a NaN fails both comparisons and is reported too.
void check(const Algorithm& a) {
    const Block& b = a.block;
    if (!(b.threshold.m_value >= 2.0f && b.threshold.m_value <= 100.0f)) kuv::fuzz::fail("a float outside its limits");
    if (!(b.window.m_value >= 0.5 && b.window.m_value <= 60.0)) kuv::fuzz::fail("a double outside its limits");
    if (!b.mode.m_allowed.count(b.mode.m_value)) kuv::fuzz::fail("an unsigned outside its set");
    if (b.station.m_value.size() >= 32 || !b.kind.m_allowed.count(b.kind.m_value)) kuv::fuzz::fail("a text outside its rules");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // A structure is handed over whole: its size word never names more than there is.
    const std::uint8_t mode = data[0];
    // Whole words keep the header aligned, and the extra one keeps the buffer from being empty: 42
    // input bytes leave 41, giving 7 zero-padded words.
    std::vector<std::uint64_t> words((size - 1 + 7) / 8 + 1);
    std::memcpy(words.data(), data + 1, size - 1);
    auto* h = reinterpret_cast<KuvHeader*>(words.data());
    const std::uint32_t room = std::uint32_t(words.size() * 8);
    if (h->size > room) h->size = room;
    if (mode & 1) h->type = kType;
    // Closing comes after the size is capped and the type set, so that it covers their final
    // values. Other inputs go in as they came, to exercise refusal.
    if ((mode & 2) && h->size >= 48 && h->size % 8 == 0) ktCloseStructure(h);

    Algorithm a;
    const Block before = a.block;
    const std::vector<std::uint64_t> ownBefore = a.own.words;
    // The upper six bits of the mode byte move the time by 0 to 63 days: mode 11 sets both flags
    // and gives 46002.
    const int rc = a.SetConfig(h, 46000.0 + (mode >> 2));
    check(a);
    // KT_E_TIME does not count as a refusal: the block may have changed, and the own structure
    // must be valid.
    if (rc != 0 && rc != KT_E_TIME) {
        if (!a.block.sameValues(before) || a.own.words != ownBefore) kuv::fuzz::fail("a refused structure changed the block");
    } else if (ktIsStructureValid(a.own.Header()) != 0) {
        kuv::fuzz::fail("an accepted structure left an invalid own structure");
    }
    return 0;
}
