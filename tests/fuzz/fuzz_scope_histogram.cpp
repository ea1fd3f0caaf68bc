// The oscilloscope's and the histogram analyzer's readers of outside bytes:
// the result records they take from their programs (floats only from a float
// array whose count fits in the bytes read and in the output buffers) and the
// samples their programs measure (the IEEE 181 measures and the histogram of
// any block, never a read past it).
//
// Byte 0 picks the reader: 0 a scope record, 1 a histogram record (type byte 1,
// code bytes 2-5, element count bytes 6-9, payload the rest); 2 the scope
// measures of the rest as floats at the rate of byte 1 times 100 Hz; 3 the
// histogram of the rest as doubles with the column width of byte 1 / 16 and the
// presentation byte 1 % 3.
#include "fuzz_support.h"

#include <Histogram.h>
#include <HistographResult.h>
#include <Scope.h>
#include <ScopeResult.h>

#include <UnitCln.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

// The floats a reader would copy out, into buffers of the outputs' size.
void unpack(const kuv::CUnitResult& r, std::uint32_t count, std::uint32_t room) {
    std::vector<float> values((std::size_t(r.size) + 3) / 4);
    if (values.empty() || r.GetArray(values.data()) != 0) return;
    if (count > values.size() || count > room) kuv::fuzz::fail("a count beyond the bytes read or the buffers");
    static std::vector<float> buffer(kuv::scope::kMaxSampleFloats);
    std::memcpy(buffer.data(), values.data(), std::size_t(count) * sizeof(float));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    switch (data[0] % 4) {
    case 0:
    case 1: {
        if (size < 10) return 0;
        std::uint32_t code = 0, count = 0;
        std::memcpy(&code, data + 2, 4);
        std::memcpy(&count, data + 6, 4);
        std::vector<std::uint8_t> payload(data + 10, data + size);
        kuv::CUnitResult r;
        r.ownsData = 0;
        r.type = data[1];
        r.kind = std::uint16_t(code & 0xFFFF);
        r.instance = std::uint16_t(code >> 16);
        r.count = count;
        r.size = std::uint32_t(payload.size());
        r.capacity = r.size;
        r.data = payload.empty() ? nullptr : payload.data();
        if (data[0] % 4 == 0) {
            const kuv::scope::RecordUse use = kuv::scope::UseOf(r);
            if (use.kind == kuv::scope::RecordKind::Measures && use.count > kuv::scope::kMeasured)
                kuv::fuzz::fail("more measured values than slots");
            if (use.kind != kuv::scope::RecordKind::None) unpack(r, use.count, kuv::scope::kMaxSampleFloats);
        } else {
            const kuv::histograph::RecordUse use = kuv::histograph::UseOf(r);
            if (use.kind == 5 && use.count != kuv::histograph::kStatistics) kuv::fuzz::fail("statistics not cut to 13");
            if (use.kind >= 0) unpack(r, use.count, kuv::histograph::kBufferFloats);
        }
        r.data = nullptr;
        return 0;
    }
    case 2: {
        const std::size_t n = (size - 2) / sizeof(float);
        std::vector<float> x(n);
        if (n) std::memcpy(x.data(), data + 2, n * sizeof(float));
        const std::size_t half = n / 2;
        for (std::int32_t p = 0; p < kuv::unit::scope::kMeasureCount; ++p) {
            // Both channels of a sweep: the first half against the second.
            (void)kuv::unit::scope::Measure(p, x.data(), x.data() + half, half, double(data[1]) * 100);
        }
        const auto levels = kuv::unit::scope::Levels(x.data(), n);
        (void)levels;
        return 0;
    }
    default: {
        const std::size_t n = (size - 2) / sizeof(double);
        std::vector<double> x(n);
        if (n) std::memcpy(x.data(), data + 2, n * sizeof(double));
        kuv::unit::histogram::Settings s;
        s.width = double(data[1]) / 16;
        s.presentation = data[1] % 3;
        s.normal = s.harmonic = s.chiSquare = true;
        s.degrees = 1 + data[1] % 7;
        kuv::unit::histogram::Analysis a;
        if (!kuv::unit::histogram::Analyse(x, s, &a)) return 0;
        if (a.histogram.empty() || a.histogram.size() > std::size_t(kuv::unit::histogram::kMaxColumns) ||
            a.axis.size() != a.histogram.size() || a.normal.size() != a.histogram.size())
            kuv::fuzz::fail("columns the outputs cannot take");
        return 0;
    }
    }
}
