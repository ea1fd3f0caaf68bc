#pragma once
// The histogram of an array over equal bands, and the weight of the least
// significant bit of the converter the values came from: the smallest step of
// which neighbouring magnitudes are whole multiples.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kuv::hist {

// Band counts and centres of q bands over [start, finish]; finish falls into
// the last band. Values outside the range (and NaN) are not counted. With norm
// the counts are divided by the number of values in the range.
inline void histogram(const float* x, std::int32_t m, float start, float finish, std::int32_t q, bool norm,
                      float* counts, float* centres) {
    std::fill(counts, counts + q, 0.0f);
    const float w = (finish - start) / float(q);
    for (std::int32_t k = 0; k < q; ++k) centres[k] = float(k) * w + start + w * 0.5f;
    std::int32_t inRange = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        const float v = x[i];
        if (!(v >= start && v <= finish)) continue;
        const float t = (v - start) / w;
        const std::int32_t k = t < float(q - 1) ? std::int32_t(t) : q - 1;   // also for a band index that is no number
        counts[k] += 1.0f;
        ++inRange;
    }
    if (norm && inRange > 0) {
        const float f = 1.0f / float(inRange);
        for (std::int32_t k = 0; k < q; ++k) counts[k] *= f;
    }
}

// The common step of a and b within the tolerance e; 0 when below lmin.
inline float commonStep(float a, float b, float e, float lmin) {
    float g = 0;
    if (a > e && b > e) {
        // Euclid's remainders on floats end within a few hundred steps; the bound
        // also ends a tolerance that underflowed to 0.
        for (int step = 0; step < 2000; ++step) {
            if (std::fabs(a - b) < e) {
                g = (a + b) / 2;
                break;
            }
            if (b < a) {
                a = std::fmod(a, b);
                if (std::fabs(a) < e) {
                    g = b;
                    break;
                }
            } else {
                b = std::fmod(b, a);
                if (std::fabs(b) < e) {
                    g = a;
                    break;
                }
            }
        }
    }
    if (g < lmin) g = 0;
    return g;
}

// The LSB weight of m values (m > 3): -1 when no pair of neighbouring
// magnitudes gives a step. work is the caller's buffer.
inline float lsbWeight(const float* x, std::int32_t m, float lmin, float e, std::vector<float>& work) {
    work.resize(std::size_t(m));
    for (std::int32_t i = 0; i < m; ++i) work[std::size_t(i)] = std::fabs(x[i]);
    float top = work[0];
    for (float v : work)
        if (v > top) top = v;
    if (!(top > 0)) return -1.0f;
    // NaN magnitudes go last, so that the sort has a strict order.
    std::sort(work.begin(), work.end(), [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    float best = FLT_MAX;
    bool found = false;
    for (std::size_t i = 0; i + 1 < work.size(); ++i) {
        const float a = work[i], b = work[i + 1];
        if (!std::isfinite(a) || !std::isfinite(b) || !(a > FLT_MIN) || !(b > FLT_MIN)) continue;
        const float g = commonStep(a, b, e, lmin);
        if (g > 0 && g < best) {
            best = g;
            found = true;
        }
    }
    return found ? best : -1.0f;
}

} // namespace kuv::hist
