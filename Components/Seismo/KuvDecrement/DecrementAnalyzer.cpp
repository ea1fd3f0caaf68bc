/*
 * Finds the dominant peak of a band spectrum, fits a resonance curve around it and derives the
 * damping figures from the fit; a separate accumulator keeps a sliding average of spectra. Analyze
 * runs AnalyzeLevel at three level factors and sets the flags by comparing the outer two runs with
 * the middle one. The middle run comes last, so curve holds its fit whenever that run succeeds.
 * SpectrumAccumulator knows nothing of the analyser: its caller adds bands and passes the average
 * on.
 */
#include "DecrementAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

DecrementResult DecrementResult::Nan() {
    const float n = std::numeric_limits<float>::quiet_NaN();
    DecrementResult r;
    r.peakFrequency = r.peak = r.frequency = r.frequencyDelta = r.deviation = r.skewness = r.kurtosis = r.snr =
        r.decrement = r.decrementDelta = r.period = r.qfactor = r.level = r.energy = n;
    // An integer cannot hold NaN, so a failed analysis is marked by 0 points.
    r.number = 0;
    return r;
}

// Tries bins from the highest down and rejects one when a walk to either side meets a higher value
// before falling below 0.7 of it, since it is then a shoulder. Bin 0 is never a candidate but can
// reject others. For {10, 8, 2, 6, 1} the mean is 5.4: 8 is rejected by the 10 beside it, then 6
// is accepted and index 3 returned.
int DecrementAnalyzer::FindResonancePeak(const std::vector<float>& s) {
    const int n = int(s.size());
    if (n < 2) return -1;
    double mean = 0;
    for (float v : s) mean += v;
    mean /= n;
    std::vector<char> candidate(std::size_t(n), 1);
    for (;;) {
        int best = -1;
        for (int i = 1; i < n; ++i)
            if (candidate[std::size_t(i)] && s[std::size_t(i)] > 0 && (best < 0 || s[std::size_t(i)] > s[std::size_t(best)]))
                best = i;
        if (best < 0) return -1;
        const float b = s[std::size_t(best)];
        // Candidates come in falling order, so once one lies below the mean the remaining ones do
        // too.
        if (mean > b) return -1;
        bool rejected = false;
        for (int i = best - 1; i >= 0 && !rejected; --i) {
            if (s[std::size_t(i)] > b) rejected = true;
            else if (s[std::size_t(i)] < 0.7f * b) break;
        }
        for (int i = best + 1; i < n && !rejected; ++i) {
            if (s[std::size_t(i)] > b) rejected = true;
            else if (s[std::size_t(i)] < 0.7f * b) break;
        }
        if (!rejected) return best;
        candidate[std::size_t(best)] = 0;
    }
}

DecrementResult DecrementAnalyzer::AnalyzeLevel(const std::vector<float>& s, const std::vector<float>& f, float k,
                                                bool* left, bool* right) {
    if (left) *left = false;
    if (right) *right = false;
    const int n = int(std::min(s.size(), f.size()));
    std::vector<float> band(s.begin(), s.begin() + n);
    const int peak = FindResonancePeak(band);
    if (peak <= 0) return DecrementResult::Nan();
    const float b = band[std::size_t(peak)];
    const float level = b * k;
    int lo = -1;
    for (int i = peak; i >= 0; --i)
        if (band[std::size_t(i)] <= level) {
            lo = i;
            break;
        }
    // The flag is set both when no bin on the left falls to the level and when bin 0 is the first
    // that does.
    if (lo <= 0) {
        lo = 0;
        if (left) *left = true;
    }
    int hi = n - 1;
    for (int i = peak; i < n; ++i)
        if (band[std::size_t(i)] <= level) {
            hi = i;
            break;
        }
    if (hi == n - 1 && right) *right = true;
    const int m = hi - lo + 1;

    // Normal equations of y = a x² + b' x + c, x = F², y = 1/S².
    double sx[5] = {}, sy[3] = {};
    // sx[e] gathers the sum of x^e and sy[e] the sum of x^e·y; p steps through the powers of x.
    for (int i = lo; i <= hi; ++i) {
        const double x = double(f[std::size_t(i)]) * f[std::size_t(i)];
        const double sv = band[std::size_t(i)];
        const double y = 1.0 / (sv * sv);
        double p = 1;
        for (int e = 0; e < 5; ++e) {
            sx[e] += p;
            if (e < 3) sy[e] += p * y;
            p *= x;
        }
    }
    // [s4 s3 s2][a]   [x²y]
    // [s3 s2 s1][b] = [x y]
    // [s2 s1 s0][c]   [y]
    double A[3][4] = {{sx[4], sx[3], sx[2], sy[2]}, {sx[3], sx[2], sx[1], sy[1]}, {sx[2], sx[1], sx[0], sy[0]}};
    // Gauss-Jordan elimination with row pivoting; it clears the column above and below the pivot,
    // so each unknown is later one division. A zero pivot means the points do not determine a
    // parabola.
    for (int col = 0; col < 3; ++col) {
        int piv = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[piv][col])) piv = r;
        std::swap(A[col], A[piv]);
        if (A[col][col] == 0) return DecrementResult::Nan();
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double q = A[r][col] / A[col][col];
            for (int c = col; c < 4; ++c) A[r][c] -= q * A[col][c];
        }
    }
    const double a = A[0][3] / A[0][0], bq = A[1][3] / A[1][1], c = A[2][3] / A[2][2];

    DecrementResult r;
    // The parabola's minimum is the peak, so fr² = -b/(2a), while c/a is the fourth power of the
    // undamped frequency f0. The damping ratio follows from fr² = f0²(1 - 2ζ²). With ζ = 0.05 the
    // decrement is 0.314 and the quality factor about 10.
    const double fr = std::sqrt(-bq / (2 * a));
    const double f0 = std::pow(c / a, 0.25);
    const double zeta = std::sqrt((1 - fr * fr / (f0 * f0)) / 2);
    const double decr = 2 * kPi * zeta;
    r.frequency = float(fr);
    r.decrement = float(decr);
    r.period = float(1 / fr);
    r.qfactor = float(0.5 * std::sqrt(1 + (2 * kPi / decr) * (2 * kPi / decr)));
    r.peak = b;
    r.peakFrequency = f[std::size_t(peak)];
    r.level = k;
    r.number = std::uint32_t(m);

    // The curve spans the whole band, not just the fitted points. It is written after the failure
    // returns, so a failed run leaves the previous curve in place.
    curve.assign(std::size_t(n), 0.0f);
    for (int j = 0; j < n; ++j) {
        const double x = double(f[std::size_t(j)]) * f[std::size_t(j)];
        curve[std::size_t(j)] = float(1 / std::sqrt(a * x * x + bq * x + c));
    }
    double dev = 0, en = 0;
    int enCount = 0;
    double fmean = 0;
    for (int i = lo; i <= hi; ++i) {
        const double d = double(curve[std::size_t(i)]) - band[std::size_t(i)];
        dev += d * d;
        if (band[std::size_t(i)] > 0.7f * b) {
            en += double(band[std::size_t(i)]) * band[std::size_t(i)];
            ++enCount;
        }
        fmean += f[std::size_t(i)];
    }
    // The RMS distance between curve and spectrum over the fitted points, relative to the peak:
    // smaller means a better fit.
    r.snr = float(std::sqrt(dev / m) / b);
    r.energy = float(enCount > 0 ? std::sqrt(en / enCount) : 0.0);
    fmean /= m;
    // The moments weight the whole band by the spectrum, but about the plain mean of the fitted
    // frequencies.
    double w = 0, m2 = 0, m3 = 0, m4 = 0;
    for (int j = 0; j < n; ++j) {
        const double d = double(f[std::size_t(j)]) - fmean, sv = band[std::size_t(j)];
        w += sv;
        m2 += d * d * sv;
        m3 += d * d * d * sv;
        m4 += d * d * d * d * sv;
    }
    const double sd = std::sqrt(m2 / w);
    r.deviation = float(sd);
    r.skewness = float((m3 / w) / (sd * sd * sd));
    r.kurtosis = float((m4 / w) / (sd * sd * sd * sd) - 3);
    return r;
}

DecrementResult DecrementAnalyzer::Analyze(const std::vector<float>& s, const std::vector<float>& f) {
    flags = {};
    results.clear();
    const float x = threshold;
    bool l = false, rt = false;
    const DecrementResult up = AnalyzeLevel(s, f, 1.1f * x);
    const DecrementResult down = AnalyzeLevel(s, f, 0.9f * x);
    DecrementResult r = AnalyzeLevel(s, f, x, &l, &rt);
    flags.leftBoundary = l;
    flags.rightBoundary = rt;
    // A NaN decrement makes these comparisons false, so a failed run shows in nanInResult instead.
    flags.deviationUp = std::fabs(up.decrement - r.decrement) / r.decrement > 0.1f;
    flags.deviationDown = std::fabs(down.decrement - r.decrement) / r.decrement > 0.1f;
    // Equal counts mean that moving the level took in no other number of points. Without a peak
    // the counts are 0, which gives 16 + 32 + 64 = 112 in Total().
    flags.lowResolution = r.number == up.number || r.number == down.number;
    flags.lowNumber = r.number < 12;
    flags.nanInResult = !std::isfinite(up.decrement) || !std::isfinite(down.decrement) || !std::isfinite(r.decrement);
    r.frequencyDelta = r.snr * r.decrement;
    r.decrementDelta = r.snr * r.decrement / r.frequency * 10;
    results = {up, down, r};
    return r;
}

void SpectrumAccumulator::SetCapacity(int capacity) {
    m_capacity = std::max(0, capacity);
    m_slots.assign(std::size_t(m_capacity), {});
    m_average.clear();
}

void SpectrumAccumulator::Clear() {
    for (auto& s : m_slots) s.clear();
    m_average.assign(m_length, 0.0f);
}

void SpectrumAccumulator::average() {
    m_average.assign(m_length, 0.0f);
    int count = 0;
    for (const auto& s : m_slots) {
        if (s.size() != m_length || s.empty()) continue;
        for (std::size_t i = 0; i < m_length; ++i) m_average[i] += s[i];
        ++count;
    }
    if (count > 0)
        for (float& v : m_average) v /= float(count);
}

void SpectrumAccumulator::Add(const std::vector<float>& band, std::vector<float>* out) {
    if (band.size() != m_length) {
        for (auto& s : m_slots) s.clear();
        m_length = band.size();
    }
    // With three slots the first band is averaged alone, the second gives (A + B) / 2, and the
    // fourth pushes out the first. Capacity 0 still keeps one slot, so the average is then the
    // newest band.
    m_slots.push_back(band);
    while (int(m_slots.size()) > std::max(m_capacity, 1)) m_slots.pop_front();
    average();
    if (out) *out = m_average;
}

void SpectrumAccumulator::FillWithNewest() {
    const std::vector<float>* newest = nullptr;
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it)
        if (!it->empty()) {
            newest = &*it;
            break;
        }
    if (!newest) return;
    // Copied first, because newest points into the deque that assign overwrites.
    const std::vector<float> copy = *newest;
    m_slots.assign(std::size_t(std::max(m_capacity, 1)), copy);
    m_average = copy;
}

} // namespace kuv
