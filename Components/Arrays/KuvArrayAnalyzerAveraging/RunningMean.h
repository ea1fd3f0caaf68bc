#pragma once
// The element-wise running mean of arrays of any lengths: each element is the
// mean of the arrays that reached it (that were longer than its index).
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kuv {

class RunningMean {
public:
    // The mean lives in the caller's buffer of capacity floats.
    void attach(float* mean, std::int32_t capacity) {
        m_mean = mean;
        m_capacity = capacity;
        m_reached.assign(std::size_t(capacity), 0u);
        reset();
    }
    void reset() {
        m_arrays = 0;
        if (m_mean) std::fill(m_mean, m_mean + m_capacity, 0.0f);
        std::fill(m_reached.begin(), m_reached.end(), 0u);
    }
    // Averages in the first m values of x (m within the capacity).
    void add(const float* x, std::int32_t m) {
        ++m_arrays;
        for (std::int32_t i = 0; i < m; ++i) {
            const float f = float(++m_reached[std::size_t(i)]);
            m_mean[i] = m_mean[i] * ((f - 1.0f) / f) + x[i] / f;
        }
    }
    std::uint32_t arrays() const { return m_arrays; }
    const float* mean() const { return m_mean; }

private:
    float* m_mean = nullptr;
    std::int32_t m_capacity = 0;
    std::vector<std::uint32_t> m_reached;
    std::uint32_t m_arrays = 0;
};

} // namespace kuv
