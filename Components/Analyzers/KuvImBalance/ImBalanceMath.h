#pragma once
// The arithmetic of the imbalance meter: the once-per-revolution marks of a
// tachometer window, the resampling of one revolution to P points and the
// projection of a synchronous average onto the first harmonic.
#include <cstdint>
#include <vector>

namespace kuv::imbalance {

// Marks found in a tachometer window. A pulse is the stretch between a crossing
// of the threshold and the next one back; its mark is the middle of the two.
struct Marks {
    std::vector<int> marks;
};

// Crossings of the threshold 0.6 (min + max) -+ (max - min) / 6 (minus when the
// pulses point downwards, i.e. the mean lies above 0.6 (min + max)). The 0.6 is
// kept as it was measured against: pulse trains with a large offset may give no
// marks.
Marks FindMarks(const float* u, int size);

// One revolution of s (from a mark's sample before to the next mark, n samples)
// as p points into out: a copy when n = p, else the mean of the input over each
// output interval (the first input sample of an interval weighs in twice where
// an interval starts inside it, as the measured formula has it).
void Resample(const float* s, int n, int p, float* out);

struct Harmonic {
    float amplitude = 0;
    float angleMax = 0;   // degrees, (0, 360]
    float angleMin = 0;
};
// The first harmonic of x (p points) against the tables sin / cos of 2 pi i / p.
Harmonic Project(const float* x, const float* sine, const float* cosine, int p);

} // namespace kuv::imbalance
