// The fractional-octave programs' reader of outside bytes: the blocks of
// samples they read from one or two channels. Every block gives at most the
// bands the components' buffers hold, centres that rise within half the rate,
// band powers that are not negative, a coherence within [0, 1] where the
// powers are finite and positive, and levels that are numbers.
//
// Byte 0: the band fraction (any), byte 1 the integration index (any), byte 2
// the weighting (any), byte 3 the rate (10 Hz steps); the rest floats, the
// first half one channel, the second the other.
#include "fuzz_support.h"

#include <OctaveSpectrum.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace oct = kuv::unit::octave;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::int32_t b = oct::BandsPerOctave(std::int8_t(data[0]));
    const std::int32_t order = oct::IntegrationOrder(std::int8_t(data[1]));
    const std::int32_t correction = std::int8_t(data[2]);
    const double rate = (double(data[3]) + 1) * 10;
    const std::size_t n = (size - 4) / sizeof(float) / 2;
    std::vector<float> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&x[i], data + 4 + i * 4, 4);
        std::memcpy(&y[i], data + 4 + (n + i) * 4, 4);
        // The programs skip blocks with samples that are no numbers.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;
    }
    for (const bool cross : {false, true}) {
        const std::int32_t room = cross ? oct::kMaxCrossBands : oct::kMaxSpectrumBands;
        const oct::Densities d = oct::Welch(x.data(), cross ? y.data() : nullptr, n, rate, oct::SegmentLength(n));
        const oct::BandPowers p = oct::SumBands(d, b, order, room);
        if (std::int32_t(p.centre.size()) > room) kuv::fuzz::fail("more bands than the room", QString());
        if (p.pxx.size() != p.centre.size() || (cross && p.pxy.size() != p.centre.size()))
            kuv::fuzz::fail("band arrays of different lengths", QString());
        for (std::size_t j = 0; j < p.centre.size(); ++j) {
            if (!(p.centre[j] > 0) || p.centre[j] > rate / 2 || (j && !(p.centre[j] > p.centre[j - 1])))
                kuv::fuzz::fail("a band centre out of order or range", QString::number(p.centre[j]));
            if (p.pxx[j] < 0) kuv::fuzz::fail("a negative band power", QString::number(p.pxx[j]));
            const double level = oct::Decibels(std::sqrt(p.pxx[j]), 1.0) + oct::Weighting(correction, p.centre[j]);
            if (std::isnan(level)) kuv::fuzz::fail("a level that is no number", QString());
            if (!cross) continue;
            const double den = p.pxx[j] * p.pyy[j];
            if (!std::isfinite(den) || !(den > 1e-30) || !std::isfinite(std::norm(p.pxy[j]))) continue;
            const double c = std::norm(p.pxy[j]) / den;
            if (!(c >= 0) || c > 1 + 1e-6) kuv::fuzz::fail("a coherence outside [0, 1]", QString::number(c));
        }
    }
    return 0;
}
