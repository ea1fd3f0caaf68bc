#pragma once
// Nominal mid-band frequencies of octave and third-octave bands.
#include <cstdint>
#include <vector>

namespace kuv::octave {

// The nominal values between start and end inclusive, ascending: octave bands
// for part 1, third-octave bands for part 3; empty for any other part.
inline std::vector<float> series(std::int32_t part, float start, float end) {
    static constexpr double octaveMantissas[] = {1, 2, 4, 8, 16, 31.5, 63, 125, 250, 500};
    static constexpr double octaveFactors[] = {1e-3, 1e0, 1e3, 1e6};
    static constexpr double thirdMantissas[] = {1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5, 6.3, 8};
    static constexpr double thirdFactors[] = {1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    std::vector<float> out;
    const auto add = [&](const auto& factors, const auto& mantissas) {
        for (double f : factors)
            for (double m : mantissas) {
                const float candidate = float(m * f);
                if (start <= candidate && candidate <= end) out.push_back(candidate);
            }
    };
    if (part == 1) add(octaveFactors, octaveMantissas);
    else if (part == 3) add(thirdFactors, thirdMantissas);
    return out;
}

} // namespace kuv::octave
