#pragma once
// The splitmix64 noise of the vector generators (vector_signals.py), so a test
// makes the very signal a script made.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv::test {

// Value i (from 0) of the noise of seed: uniform in [-0.5, 0.5).
inline double splitmixNoise(std::uint64_t seed, std::uint64_t i) {
    std::uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1p-53 - 0.5;
}

// The first n values.
inline std::vector<double> splitmixNoiseSeries(std::uint64_t seed, std::size_t n) {
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = splitmixNoise(seed, std::uint64_t(i));
    return out;
}

} // namespace kuv::test
