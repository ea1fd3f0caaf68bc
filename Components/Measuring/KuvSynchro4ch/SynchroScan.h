#pragma once
// The synchronizer's block arithmetic: the sum of ten consecutive samples (cut
// at the block's end, never past it) and the first sample that reaches a level.
#include <KuvIpp.h>

#include <algorithm>
#include <cmath>

namespace kuv::synchro {

constexpr int kSumLength = 10;

// out[j] = in[j] + ... + in[min(j + 9, n - 1)], by whole-block vector additions.
inline void TenSampleSum(const float* in, float* out, int n) {
    if (n <= 0) return;
    ippsZero_32f(out, n);
    for (int s = 0; s < kSumLength && s < n; ++s) ippsAdd_32f_I(in + s, out, n - s);
}

// The first position j < n with v[j] >= level, -1 when none (NaN samples never reach it).
inline int FirstAtLeast(const float* v, int n, float level) {
    for (int j = 0; j < n; ++j)
        if (v[j] >= level) return j;
    return -1;
}

} // namespace kuv::synchro
