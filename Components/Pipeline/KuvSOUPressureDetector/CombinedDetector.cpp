/*
 * Combines one second of samples from several sensors into a single signal Y, its windowed mean
 * and an event state. The caller first uses CombinedSecondStarts to see whether the sensors have
 * reached the second and where it lies in their buffers, then hands the gathered samples to
 * Process. Process shifts the histories by a second, fills the tail sample by sample and carries
 * the window sum, log sum and quiet count over to the next call, so seconds must come in order.
 */
#include "CombinedDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kuv::lds {

bool CombinedSecondStarts(const std::vector<double>& kitTimes, double processTime, int f, int L,
                          std::vector<long>* starts) {
    if (starts) starts->clear();
    for (double t : kitTimes)
        if (!(t >= processTime)) return false;
    if (!starts) return true;
    for (double t : kitTimes) {
        const double ahead = std::floor(t - processTime);
        // Capped before the cast, so a huge lead cannot overflow long. With L = 100 and f = 10, a
        // lead of 2.4 s gives e = 2 and start 70; a lead of 10 s gives -10, stored as -1.
        const long e = ahead < double(L) ? long(ahead) : long(L);
        const long start = long(L) - long(f) * (e + 1);
        starts->push_back(f > 0 && start >= 0 && start + f <= L ? start : -1);
    }
    return true;
}

void CCombinedPressureDetector::Reset() {
    m_y.Zero();
    m_mean.Zero();
    m_sum = 0;
    m_logSum = 0;
    m_inEvent = false;
    m_quiet = 0;
}

bool CCombinedPressureDetector::Process(const float* K, const float* G, const float* S, std::size_t kits, int f,
                                        int nSta, int L, float threshold, Second* out) {
    if (!K || !G || !S || !out || kits == 0 || f < 1 || nSta < 1 || L <= f + nSta) return false;
    // Only a new L clears the state; a caller that changes nSta and keeps L must call Reset, or
    // m_sum still holds the old window.
    if (L != m_length) {
        m_length = L;
        m_y.Resize(L);
        m_mean.Resize(L);
        Reset();
    }
    m_y.Shift(f);
    m_mean.Shift(f);
    *out = Second{};
    const int tail = L - f;
    std::vector<float> a;
    a.reserve(kits);
    for (int i = 0; i < f; ++i) {
        a.clear();
        double sumB = 0;
        for (std::size_t j = 0; j < kits; ++j) {
            const std::size_t at = j * std::size_t(f) + std::size_t(i);
            if (S[at] != 0.0f && std::isfinite(S[at]) && std::isfinite(K[at])) a.push_back(K[at] / S[at]);
            if (std::isfinite(G[at])) sumB += G[at];
        }
        const double meanB = sumB / double(kits);
        double sd = 0;
        if (a.size() > 1) {
            double s = 0, q = 0;
            for (float v : a) s += v;
            const double mu = s / double(a.size());
            for (float v : a) q += (v - mu) * (v - mu);
            sd = std::sqrt(q / double(a.size() - 1));
        }
        float y = float(meanB * sd);
        if (!std::isfinite(y)) y = 0.0f;
        const int p = tail + i;
        m_sum += double(y) - m_y[p - nSta];
        const float windowMean = float(m_sum / nSta);
        m_y[p] = y;
        m_mean[p] = windowMean;
        if (std::fabs(y) > std::fabs(out->peakY)) out->peakY = y;
        if (std::fabs(windowMean) > std::fabs(out->peakMean)) out->peakMean = windowMean;
        if (!(threshold > 0)) continue;
        if (m_inEvent) {
            m_quiet = 0;
            // With threshold 2, a Y of 20 adds 1 and a Y of 0.2 takes 1 away; a Y of 0 gives minus
            // infinity, which ends the event below.
            m_logSum += float(std::log10(std::fabs(double(y)) / threshold));
            if (!std::isfinite(m_logSum) || m_logSum <= 0) {
                m_logSum = 0;
                m_inEvent = false;
            }
            out->peakLog = std::max(out->peakLog, m_logSum);
        } else {
            ++m_quiet;
            if (std::fabs(y) >= threshold) {
                m_inEvent = true;
                m_logSum = float(std::log10(std::fabs(double(y)) / threshold));
                out->peakLog = std::max(out->peakLog, m_logSum);
                if (m_quiet > f && !out->started) {
                    out->started = true;
                    out->direction = y >= 0 ? 1u : 0u;
                }
            }
        }
    }
    return true;
}

} // namespace kuv::lds
