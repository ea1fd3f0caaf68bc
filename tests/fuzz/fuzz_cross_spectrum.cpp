// The cross-spectrum program's reader of outside bytes: the blocks of samples
// it reads from two channels. Every block it takes gives arrays of one bin a
// frequency (never a read past the block), a coherence within [0, 1] where
// the powers are finite and positive, and a result text it can write.
//
// Bytes 0-1: the segment length (8 + value % 4096), byte 2 the window index
// (any, unknown ones are Hann), byte 3 the processing (any), byte 4 the rate
// (10 Hz steps); the rest floats, the first half one channel, the second the other.
#include "fuzz_support.h"

#include <CrossSpectrum.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::size_t nperseg = 8 + (std::size_t(data[0]) | std::size_t(data[1]) << 8) % 4096;
    const std::int32_t window = std::int8_t(data[2]);
    const std::int32_t processing = std::int8_t(data[3]);
    const double fs = (double(data[4]) + 1) * 10;
    const std::size_t floats = (size - 5) / sizeof(float);
    const std::size_t n = floats / 2;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        float a, b;
        std::memcpy(&a, data + 5 + i * 4, 4);
        std::memcpy(&b, data + 5 + (n + i) * 4, 4);
        // The program skips blocks with samples that are no numbers.
        if (!std::isfinite(a) || !std::isfinite(b)) return 0;
        x[i] = a;
        y[i] = b;
    }
    const kuv::unit::cross::Spectra s =
        kuv::unit::cross::estimate(x.data(), y.data(), n, fs, nperseg, kuv::unit::spectral::windowFromIndex(window));
    if (n < nperseg) {
        if (!s.empty()) kuv::fuzz::fail("spectra from a block shorter than a segment", QString());
        return 0;
    }
    const std::size_t bins = nperseg / 2 + 1;
    if (s.frequencies.size() != bins || s.pxx.size() != bins || s.pyy.size() != bins || s.pxy.size() != bins)
        kuv::fuzz::fail("spectra of another length than the segment's bins", QString());
    std::vector<std::vector<float>> arrays;
    for (std::int32_t kind = 0; kind < 8; ++kind) {
        arrays.push_back(kuv::unit::cross::kindArray(s, kind, processing, false));
        if (arrays.back().size() != bins) kuv::fuzz::fail("an array of another length than the bins", QString());
    }
    for (std::size_t i = 0; i < bins; ++i) {
        const double d = s.pxx[i] * s.pyy[i];
        if (!std::isfinite(d) || !(d > 1e-30) || !std::isfinite(std::norm(s.pxy[i]))) continue;
        const float c = arrays[5][i];
        if (!(c >= 0.0f) || c > 1.0f + 1e-3f) kuv::fuzz::fail("a coherence outside [0, 1]", QString::number(c));
    }
    const QByteArray text = kuv::unit::cross::resultText(arrays, fs / 2);
    if (!text.startsWith("\xEF\xBB\xBF")) kuv::fuzz::fail("a result text without its mark", QString());
    return 0;
}
