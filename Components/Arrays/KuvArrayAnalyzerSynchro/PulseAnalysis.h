#pragma once
// Pulses of a sampled signal: edges by a threshold with hysteresis, and from
// them the pulse widths, the edge durations (from near 10 % to near 90 % of the
// range) and the number of edges, all in samples.
#include <KuvIpp.h>

#include <cstdint>
#include <vector>

namespace kuv::pulses {

enum Direction : std::int32_t { Rising = 0, Falling = 1 };
enum Quantity : std::int32_t { PulseWidth = 0, EdgeDuration = 1, EdgeCount = 2 };

// The edge detector: the state is high above the band's top and low below its bottom.
class EdgeDetector {
public:
    EdgeDetector(float level, float width) : m_upper(level + width / 2), m_lower(level - width / 2) {}
    void start(float first) { m_high = first > m_upper; }
    // Feeds one sample: +1 for a rising edge, -1 for a falling edge, 0 for none.
    int feed(float v) {
        if (m_high && v < m_lower) {
            m_high = false;
            return -1;
        }
        if (!m_high && v > m_upper) {
            m_high = true;
            return 1;
        }
        return 0;
    }

private:
    float m_upper, m_lower;
    bool m_high = false;
};

// The values one analysis sends, in order (none for a missing or empty array).
inline std::vector<float> analyse(const float* p, std::int32_t n, std::int32_t direction, std::int32_t quantity,
                                  float level, float width) {
    std::vector<float> results;
    if (!p || n <= 0) return results;
    EdgeDetector detector(level, width);
    detector.start(p[0]);
    const int wanted = direction == Falling ? -1 : 1;
    if (quantity == PulseWidth) {
        std::int32_t lastRise = -1, lastFall = -1;
        for (std::int32_t i = 1; i < n; ++i) {
            const int edge = detector.feed(p[i]);
            if (edge == 1) {
                if (direction == Falling && lastFall >= 0) results.push_back(float(i - lastFall));
                lastRise = i;
            } else if (edge == -1) {
                if (direction == Rising && lastRise >= 0) results.push_back(float(i - lastRise));
                lastFall = i;
            }
        }
        if (results.empty()) return results;
        float widest = -1.0f;
        for (float v : results)
            if (v > widest) widest = v;
        return {widest};
    }
    if (quantity == EdgeDuration) {
        float top = 0, bottom = 0;
        ippsMax_32f(p, n, &top);
        ippsMin_32f(p, n, &bottom);
        const float high = top - 0.1f * (top - bottom);
        const float low = bottom + 0.1f * (high - bottom);
        // For every index the first one from it on beyond the far level, and the
        // last one up to it beyond the near level: each edge then looks both up at once.
        const auto beyondFar = [&](float v) { return wanted == 1 ? v > high : v < low; };
        const auto beyondNear = [&](float v) { return wanted == 1 ? v < low : v > high; };
        std::vector<std::int32_t> nextFar(std::size_t(n) + 1), lastNear(static_cast<std::size_t>(n));
        nextFar[std::size_t(n)] = -1;
        for (std::int32_t j = n - 1; j >= 0; --j) nextFar[std::size_t(j)] = beyondFar(p[j]) ? j : nextFar[std::size_t(j) + 1];
        for (std::int32_t j = 0; j < n; ++j)
            lastNear[std::size_t(j)] = beyondNear(p[j]) ? j : (j > 0 ? lastNear[std::size_t(j) - 1] : -1);
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            if (detector.feed(p[i + 1]) != wanted) continue;
            const std::int32_t a = nextFar[std::size_t(i) + 2];   // i + 2 <= n
            const std::int32_t b = lastNear[std::size_t(i)];
            if (a >= 0 && b >= 0) results.push_back(float(a - b));
        }
        return results;
    }
    float count = 0;
    for (std::int32_t i = 1; i < n; ++i)
        if (detector.feed(p[i]) == wanted) count += 1;
    return {count};
}

} // namespace kuv::pulses
