#pragma once
// The listener's scaling of channel samples to 16-bit PCM.
#include <cmath>
#include <cstdint>

namespace kuv::listener {

constexpr std::int32_t kUnitVolume = 32768;   // raw volume that plays the maximum level at full scale

// Above the unit volume the level rises with the fourth power, by up to about 1000 times.
inline double VolumeFactor(std::int32_t rawVolume) {
    if (rawVolume <= kUnitVolume) return 1.0;
    const double r = double(rawVolume - kUnitVolume + 1) / double(kUnitVolume);
    const double v = r * r * r * r * 1000.0;
    return v < 1.0 ? 1.0 : v;
}

// One PCM sample: sample / maxLevel * rawVolume * v * gain, limited to +-32767 and
// cut toward zero. A sample that is not a number plays as 0.
inline std::int16_t PcmSample(float sample, double maxLevel, std::int32_t rawVolume, double volumeFactor,
                              double gainFactor) {
    double s = double(sample) / maxLevel * double(rawVolume) * volumeFactor * gainFactor;
    if (std::isnan(s)) return 0;
    if (s > 32767.0) s = 32767.0;
    if (s < -32767.0) s = -32767.0;
    return std::int16_t(std::trunc(s));
}

// Every step-th of count samples; the number written (count / step).
inline std::int32_t ScaleBlock(const float* in, std::int32_t count, std::int32_t step, double maxLevel,
                               std::int32_t rawVolume, double gainFactor, std::int16_t* out) {
    if (count <= 0 || step < 1) return 0;
    const double v = VolumeFactor(rawVolume);
    const std::int32_t n = count / step;
    for (std::int32_t i = 0; i < n; ++i) out[i] = PcmSample(in[i * step], maxLevel, rawVolume, v, gainFactor);
    return n;
}

} // namespace kuv::listener
