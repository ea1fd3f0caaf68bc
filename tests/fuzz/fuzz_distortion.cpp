// The distortion analyzer's readers of outside bytes: the result records it
// takes from its program (nine figures only from a float array of code 2 whose
// count fits in the bytes read) and the blocks of samples its program measures
// (figures only for a block it can measure, never a read past the block).
//
// The first byte picks the reader: even a result record whose type is byte 1,
// code byte 2, element count bytes 3-6 and payload the rest; odd a block of
// floats (the rest) at the rate of byte 1 times 100 Hz.
#include "fuzz_support.h"

#include <Distortion.h>
#include <HarmDistResult.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if ((data[0] & 1) == 0) {
        if (size < 7) return 0;
        std::uint32_t count = 0;
        std::memcpy(&count, data + 3, 4);
        std::vector<std::uint8_t> payload(data + 7, data + size);
        kuv::CUnitResult r;
        r.ownsData = 0;
        r.type = data[1];
        r.kind = data[2];
        r.count = count;
        r.size = std::uint32_t(payload.size());
        r.capacity = r.size;
        r.data = payload.empty() ? nullptr : payload.data();
        const auto f = kuv::harmdist::FiguresOf(r, r.size);
        r.data = nullptr;
        if (!f) return 0;
        if (r.type != 7 || r.code() != kuv::harmdist::kResultCode || std::uint64_t(count) * 4 > payload.size() ||
            count < kuv::harmdist::kFigures)
            kuv::fuzz::fail("figures from a record that does not hold them", QString());
        if (std::memcmp(f->data(), payload.data(), sizeof(float) * kuv::harmdist::kFigures) != 0)
            kuv::fuzz::fail("figures other than the record's first nine floats", QString());
        return 0;
    }
    const std::size_t n = (size - 2) / sizeof(float);
    std::vector<float> x(n);
    if (n) std::memcpy(x.data(), data + 2, n * sizeof(float));
    const double rate = double(data[1]) * 100;
    for (bool decibels : {false, true}) {
        const auto f = kuv::unit::distortion::Analyse(x.data(), x.size(), rate, 10.0, decibels);
        if (!f) continue;
        if (n < kuv::unit::distortion::kMinSamples || !(rate > 0))
            kuv::fuzz::fail("figures from a block it cannot measure", QString());
        if (!((*f)[kuv::unit::distortion::FUNDAMENTAL] >= 0) ||
            !((*f)[kuv::unit::distortion::FUNDAMENTAL] <= float(rate / 2)))
            kuv::fuzz::fail("a fundamental outside the band", QString());
    }
    return 0;
}
