// The ultra-zoom spectrum's readers of the program's records: the information
// block, the frequency series and the spectrum record, and the result structure
// built from what they let through.
//
// Bytes 0-3 are the record's element count, byte 4 picks its type (15, 7 or 13
// by its value modulo 3), then the payload. The information block comes from
// the first bytes of the payload (as a kind-0 record would bring it).
#include "fuzz_support.h"

#include <UltraZoomRecords.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::ultrazoom;
    if (size < 5) return 0;
    kuv::CUnitResult r;
    std::memcpy(&r.count, data, 4);
    static const std::uint32_t types[3] = {15, 7, 13};
    r.type = types[data[4] % 3];
    const std::uint32_t payload = std::uint32_t(size - 5);
    if (r.Reserve(payload) != 0) return 0;
    if (payload) std::memcpy(r.data, data + 5, payload);
    r.size = payload;

    Info info;
    ReadInfo(r, &info);
    if (SeriesCount(r, info) * std::uint64_t(4) > payload) kuv::fuzz::fail("a series longer than its record", QString());
    if (InfoUnit(info).size() > 16) kuv::fuzz::fail("a unit past its field", QString());
    std::vector<float> samples;
    double time = 0;
    if (ReadSpectrum(r, info, samples, &time)) {
        const std::uint64_t need = 2 * (std::uint64_t(info.ns) + info.nc) + 1;
        if (samples.size() != need || info.ns + std::uint64_t(1) > kMaxValues || info.nc > kMaxValues)
            kuv::fuzz::fail("a spectrum that does not fit", QString());
        if (12 + need * 4 > payload) kuv::fuzz::fail("a spectrum longer than its record", QString());
        std::vector<std::uint64_t> structure;
        const std::int64_t points = 3 + data[4] % 200;
        if (BuildResult(structure, samples.data() + 1, info.ns, points, info.f0, info.step)) {
            const auto* h = reinterpret_cast<const KuvHeader*>(structure.data());
            if (h->size != 96 + 8 * points || structure.size() * 8 != h->size)
                kuv::fuzz::fail("a result structure of the wrong size", QString());
            if (ktCloseStructure(const_cast<KuvHeader*>(h)) != KT_OK || ktIsStructureValid(h) != KT_OK)
                kuv::fuzz::fail("a result structure that does not close", QString());
        }
    }
    return 0;
}
