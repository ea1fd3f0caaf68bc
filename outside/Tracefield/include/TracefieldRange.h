#pragma once
// The smallest and largest value of a float array, skipping values that are not
// numbers, optionally copying the array on the way: one pass in vector registers.
// Shared by the chart control and the components that hand it arrays.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kuv::tracefield {

// False when no value is a number (lo and hi are then +inf and -inf).
inline bool FloatRange(const float* p, std::size_t n, float* lo, float* hi, float* copyTo = nullptr) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::size_t i = 0;
    float l = inf, h = -inf;
#if defined(__SSE__) || defined(__x86_64__)
    // min(v, lo) and max(v, hi) give the second operand when v is not a number.
    __m128 l0 = _mm_set1_ps(inf), l1 = l0, h0 = _mm_set1_ps(-inf), h1 = h0;
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4);
        if (copyTo) {
            _mm_storeu_ps(copyTo + i, a);
            _mm_storeu_ps(copyTo + i + 4, b);
        }
        l0 = _mm_min_ps(a, l0);
        l1 = _mm_min_ps(b, l1);
        h0 = _mm_max_ps(a, h0);
        h1 = _mm_max_ps(b, h1);
    }
    alignas(16) float ls[4], hs[4];
    _mm_store_ps(ls, _mm_min_ps(l0, l1));
    _mm_store_ps(hs, _mm_max_ps(h0, h1));
    l = std::min({ls[0], ls[1], ls[2], ls[3]});
    h = std::max({hs[0], hs[1], hs[2], hs[3]});
#endif
    for (; i < n; ++i) {
        const float v = p[i];
        if (copyTo) copyTo[i] = v;
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    *lo = l;
    *hi = h;
    return l <= h;
}

} // namespace kuv::tracefield
