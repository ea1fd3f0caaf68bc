/*
 * Turns one second of three-axis seismic samples into peak values, and peaks into MSK-64 points
 * and a group decision. A caller sets rate and band with Restart, fills the BlockLength samples of
 * each Block, then calls Process, which scales, turns, filters and measures them in place. The
 * band filters and differentiators carry their delay lines from block to block, so blocks must
 * follow each other in time. Rating and DecideGroup keep no state and work on peaks already found.
 */
#include "Msk64Signal.h"

#include <KuvIpp.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kuv::msk64 {

// The correction is added before the cap: 11 points plus 3 gives 12, not 14. There is no lower
// limit, so a negative correction can take the result below zero.
std::int32_t Rating(float peak, std::int32_t correction) {
    double value = peak;
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, peak);
    if (r.ec == std::errc()) std::from_chars(text, r.ptr, value);
    return std::min<std::int32_t>(std::int32_t(seismo::AccelToMsk64Points(value)) + correction, kMaxPoints);
}

SignalPath::SignalPath() {
    for (int c = 0; c < 3; ++c) {
        m_band[c].SetParameter(&m_dRate);
        m_diff[c].SetParameter(&m_dRate);
        m_diff[c].SetType(2, 0);
        m_block[c].Resize(std::uint64_t(m_nBlock));
    }
    for (auto& w : m_work) w.Resize(std::uint64_t(m_nBlock));
    m_magnitude.assign(std::size_t(m_nBlock), 0.0f);
}

bool SignalPath::SetBand(double low, double high) {
    m_dLow = low;
    m_dHigh = high;
    bool ok = true;
    // The call stands before "&& ok" so that the remaining axes are still designed after one has
    // failed.
    for (auto& f : m_band) ok = f.SetBand(low, high) && ok;
    return ok;
}

bool SignalPath::Restart(double rate, double low, double high) {
    if (!std::isfinite(rate) || rate <= 0 || rate > double(kMaxBlock)) return false;
    m_dRate = rate;
    bool ok = SetBand(low, high);
    for (auto& d : m_diff) ok = d.Reinit() && ok;
    // The fraction of the rate is dropped, and at least one sample remains: 100.5 Hz gives 100
    // samples, 0.5 Hz gives 1.
    const std::int32_t n = std::max<std::int32_t>(1, std::int32_t(rate));
    for (auto& b : m_block) ok = b.Resize(std::uint64_t(n)) && ok;
    for (auto& w : m_work) ok = w.Resize(std::uint64_t(n)) && ok;
    if (!ok) return false;
    m_nBlock = n;
    m_magnitude.assign(std::size_t(n), 0.0f);
    return true;
}

bool SignalPath::Process(const BlockOptions& o, BlockPeaks& peaks) {
    const int n = m_nBlock;
    // All three axes are checked before the first filter runs, so a rejected block leaves no axis
    // ahead of the others.
    for (int c = 0; c < 3; ++c) {
        const float* v = m_block[c].Data();
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
    }
    double* w[3] = {m_work[0].Data(), m_work[1].Data(), m_work[2].Data()};
    for (int c = 0; c < 3; ++c) {
        const float* v = m_block[c].Data();
        for (int i = 0; i < n; ++i) w[c][i] = v[i];
    }
    // In double: the turned samples of the largest floats do not overflow.
    if (o.rotate)
        for (int i = 0; i < n; ++i) {
            // Both inputs are saved first because the next line overwrites one. With cosine 0 and
            // sine 1 the pair (1, 0) becomes (0, -1).
            const double a = w[0][i], b = w[1][i];
            w[0][i] = o.cosBearing * a + o.sinBearing * b;
            w[1][i] = o.cosBearing * b - o.sinBearing * a;
        }
    bool finite = true;
    for (int c = 0; c < 3; ++c) {
        m_band[c].Filter(w[c], n);
        if (o.velocity) m_diff[c].FilterInPlace(w[c], n);
        for (int i = 0; i < n && finite; ++i) finite = std::isfinite(w[c][i]);
    }
    if (!finite) {
        // A filter that left the numbers starts again from zero delay lines.
        SetBand(m_dLow, m_dHigh);
        for (auto& d : m_diff) d.Reinit();
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        float* v = m_block[c].Data();
        for (int i = 0; i < n; ++i) v[i] = float(w[c][i]);
        if (o.g) ippsMulC_32f_I(float(kGravity), v, n);
        ippsAbs_32f_I(v, n);
        float peak = 0;
        ippsMax_32f(v, n, &peak);
        peaks.axis[c] = peak;
    }
    if (o.amplitude) {
        const float* x = m_block[0].Data();
        const float* y = m_block[1].Data();
        const float* z = m_block[2].Data();
        float* m = m_magnitude.data();
        for (int i = 0; i < n; ++i) m[i] = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
        ippsSqrt_32f_I(m, n);
        ippsMax_32f(m, n, &peaks.combined);
    } else {
        peaks.combined = std::max({peaks.axis[0], peaks.axis[1], peaks.axis[2]});
    }
    return true;
}

GroupDecision DecideGroup(const float* peaks, const std::uint8_t* decisions, std::size_t n, int principle) {
    GroupDecision g;
    if (n == 0 || !peaks || !decisions) return g;
    // A sorted copy leaves the caller's order alone, which still matches the decisions. For peaks
    // 0.5, 0.1 and 0.3, principle 0 reports 0.3.
    std::vector<float> sorted(peaks, peaks + n);
    std::sort(sorted.begin(), sorted.end());
    std::size_t yes = 0;
    for (std::size_t i = 0; i < n; ++i) yes += decisions[i] != 0 ? 1 : 0;
    if (principle == 0) {
        g.decision = yes + 1 >= n;
        g.peak = sorted[n > 1 ? 1 : 0];
    } else {
        g.decision = yes == n;
        double sum = 0;
        for (float p : sorted) sum += p;
        g.peak = float(sum / double(n));
    }
    return g;
}

} // namespace kuv::msk64
