// The modal-analysis unit's blocks (samples of two channels as the data server
// hands them, with any settings): the analysis never crashes, publishes either
// nothing or 30 values and three arrays of the shorter channel's length, and
// gives no negative width.
#include "fuzz_support.h"

#include <ModalAnalysis.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::unit;
    if (size < 8) return 0;
    modal::Settings s;
    const std::uint8_t flags = data[0];
    s.invertReference = flags & 1;
    s.invertMeasuring = flags & 2;
    s.normalise = flags & 4;
    s.thresholdType = (flags >> 3) & 1;
    s.front = (flags >> 4) & 1;
    s.coefficient = double(data[1]) / 8.0;
    s.absoluteReference = double(data[2]) / 16.0;
    s.absoluteMeasuring = double(data[3]) / 16.0;
    const double rate = 1.0 + double(data[4]) * 100.0;
    const std::size_t split = data[5];
    const std::size_t floats = (size - 8) / sizeof(float);
    std::vector<float> all(floats);
    if (floats) std::memcpy(all.data(), data + 8, floats * sizeof(float));
    const std::size_t cut = floats ? split % (floats + 1) : 0;
    const std::vector<float> ref(all.begin(), all.begin() + std::ptrdiff_t(cut));
    const std::vector<float> meas(all.begin() + std::ptrdiff_t(cut), all.end());
    const std::vector<float> out = modal::AnalyseBlock(ref, meas, rate, s);
    if (out.empty()) return 0;
    const std::size_t n = std::min(ref.size(), meas.size());
    const QString what = QStringLiteral("%1 + %2 samples").arg(ref.size()).arg(meas.size());
    if (out.size() != std::size_t(modal::kValues) + 3 * n) kuv::fuzz::fail("a block of the wrong size", what);
    for (int i : {2, 3, 4, 5, 28, 29})
        if (out[std::size_t(i)] < 0) kuv::fuzz::fail("a negative width", what);
    return 0;
}
