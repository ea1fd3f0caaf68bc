/*
 * Numerics on float curves, stateless except for one class that keeps its work arrays. The two
 * polarization entry points check their arguments and share eigenOf, which builds the covariance
 * and hands it to the cubic solver SmallestCovarianceRoot. Both phase searches run one template,
 * phaseEnd, through an index-mapping lambda, so the backward search is the forward one on a
 * reversed view. The period measurement is layered: ComputeMainPeriods smooths, MainPeriodOfCurve
 * picks five alternating extrema, and FindNextExtremum walks the curve by NextDistinctSample.
 */
#include "PhaseHelpers.h"

#include "DetectorShiftStaLta.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kuv {

// Solves x^3 + a x^2 + b x + c = 0, the characteristic polynomial, in closed form. For the
// diagonal 1, 2, 3 without cross terms, a = -6, b = 11 and c = -6 give q = 1/3, r = 0 and theta =
// pi/2; the roots come out as 1, 3 and 2, and out gets 1.
bool SmallestCovarianceRoot(double cxx, double cxy, double cxz, double cyy, double cyz, double czz, double* out) {
    const double a = -(cxx + cyy + czz);
    const double b = cxx * cyy + cxx * czz + cyy * czz - cxy * cxy - cxz * cxz - cyz * cyz;
    const double c = cxz * cxz * cyy + cxy * cxy * czz + cyz * cyz * cxx - cxx * cyy * czz - 2 * cxz * cxy * cyz;
    const double q = (a * a - 3 * b) / 9;
    const double r = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
    const double d = q * q * q - r * r;
    double roots[3];
    if (d > 0) {
        if (q > 0) {
            const double sq = std::sqrt(q);
            // Rounding can push the quotient slightly past 1 in magnitude, where acos would return
            // NaN; the clamp prevents that.
            const double theta = std::acos(std::clamp(r / (sq * q), -1.0, 1.0));
            constexpr double third = 2.0943951023931953;
            roots[0] = -2 * sq * std::cos(theta / 3) - a / 3;
            roots[1] = -2 * sq * std::cos(theta / 3 + third) - a / 3;
            roots[2] = -2 * sq * std::cos(theta / 3 - third) - a / 3;
        } else {
            roots[0] = roots[1] = roots[2] = -a / 3;
        }
    } else if (d < 0) {
        *out = -1;
        return false;
    } else {
        // With d equal to 0 at least two roots coincide. A NaN d also lands here, since both
        // comparisons above are false for it.
        const double s = std::cbrt(r);
        roots[0] = roots[1] = s - a / 3;
        roots[2] = -2 * s - a / 3;
    }
    // Written as !(root > 0) so that a NaN root is refused together with zero and negative ones.
    for (double root : roots)
        if (!(root > 0)) {
            *out = -1;
            return false;
        }
    *out = std::min({roots[0], roots[1], roots[2]});
    return true;
}

namespace {

bool eigenOf(const float* x, const float* y, const float* z, int w, double* dx, double* dy, double* dz,
             float* out) {
    double mx = 0, my = 0, mz = 0;
    for (int i = 0; i < w; ++i) {
        dx[i] = x[i];
        dy[i] = y[i];
        dz[i] = z[i];
        mx += dx[i];
        my += dy[i];
        mz += dz[i];
    }
    mx /= w;
    my /= w;
    mz /= w;
    double sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    for (int i = 0; i < w; ++i) {
        // Centring in a second pass, in double, avoids subtracting large nearly equal sums when
        // the signal rides on a big offset.
        const double a = dx[i] - mx, b = dy[i] - my, c = dz[i] - mz;
        sxx += a * a;
        sxy += a * b;
        sxz += a * c;
        syy += b * b;
        syz += b * c;
        szz += c * c;
    }
    double root = -1;
    const bool ok = SmallestCovarianceRoot(sxx / w, sxy / w, sxz / w, syy / w, syz / w, szz / w, &root);
    *out = ok ? float(root) : -1.0f;
    return ok;
}

} // namespace

bool PolarizationEigenvalue(const float* x, const float* y, const float* z, int w, float* out) {
    if (!out) return false;
    *out = -1;
    if (!x || !y || !z || w < 1) return false;
    const auto count = static_cast<std::size_t>(w);
    std::vector<double> dx(count), dy(count), dz(count);
    return eigenOf(x, y, z, w, dx.data(), dy.data(), dz.data(), out);
}

bool CPolarizationEigen::Compute(const float* x, const float* y, const float* z, int w, float* out) {
    if (!out) return false;
    *out = -1;
    if (!x || !y || !z || w < 1) return false;
    // The three arrays grow together and never shrink, so the size of m_x speaks for all of them.
    // Being shared state, they rule out concurrent calls on one object.
    if (m_x.size() < std::size_t(w)) {
        m_x.resize(std::size_t(w));
        m_y.resize(std::size_t(w));
        m_z.resize(std::size_t(w));
    }
    return eigenOf(x, y, z, w, m_x.data(), m_y.data(), m_z.data(), out);
}

namespace {

enum class Check { Significant, Broken, Flat, Cut };

// Samples k + 1 .. k + z must keep going the way of (k - 1, k) (sign +1 rising,
// -1 falling); the last of them strictly. *contrary: the first sample against it.
template <class Get>
Check checkRun(const Get& get, int len, int k, int z, int sign, int* contrary) {
    for (int j = k + 1; j <= k + z; ++j) {
        // Tested before the read, so get is not called with an index of len or more.
        if (j >= len) return Check::Cut;
        if (sign * (get(j) - get(j - 1)) < 0) {
            *contrary = j;
            return Check::Broken;
        }
    }
    // With z = 0 the loop is empty and this tests the step (k - 1, k) itself, which the callers
    // have already found strict, so the candidate counts as significant.
    const int last = k + z;
    return sign * (get(last) - get(last - 1)) > 0 ? Check::Significant : Check::Flat;
}

// Two stages over one cursor k: find a significant fall, which proves a maximum was passed, then a
// significant rise. For 1, 3, 2, 1, 2, 3 with p = 0, m = 6, z = 1 the fall at 2 is confirmed by 3,
// k moves to 4, and the rise there is confirmed by 5, so 4 is returned. Candidates stay below m,
// but their checks may read on up to len.
template <class Get>
int phaseEnd(const Get& get, int len, int p, int m, int z) {
    if (z < 0) z = 0;
    m = std::min(m, len);
    if (p < 0 || p + 1 >= m) return 0;
    int k = p + 2;
    // A curve that already falls at its first step has its maximum at p or earlier, so the first
    // stage is skipped.
    bool lookMinimum = get(p + 1) < get(p);
    while (!lookMinimum && k < m) {
        if (get(k) < get(k - 1)) {
            int contrary = 0;
            switch (checkRun(get, len, k, z, -1, &contrary)) {
            case Check::Significant: lookMinimum = true; k += z + 1; break;
            // The step into the contrary sample goes the other way and cannot be a candidate, so
            // the scan resumes one past it.
            case Check::Broken: k = contrary + 1; break;
            default: k += z + 1; break;
            }
        } else {
            ++k;
        }
    }
    if (!lookMinimum) return 0;
    int remembered = 0;
    while (k < m) {
        if (get(k) > get(k - 1)) {
            // Kept even when the check fails, as the fallback result if no rise proves significant
            // before m.
            remembered = k;
            int contrary = 0;
            switch (checkRun(get, len, k, z, +1, &contrary)) {
            case Check::Significant: return k;
            case Check::Broken: k = contrary + 1; break;
            default: k += z + 1; break;
            }
        } else {
            ++k;
        }
    }
    return remembered;
}

} // namespace

int FindPhaseEnd(const float* v, int n, int p, int m, int z) {
    if (!v || n < 2) return 0;
    return phaseEnd([v](int i) { return double(v[i]); }, n, p, m, z);
}

int FindPhaseStart(const float* v, int n, int m, int p, int z) {
    if (!v || n < 2 || m >= n || m < 0 || p < 0 || p >= m) return 0;
    // Index i of the view is v[m - i], so length m + 1 ends exactly at v[0]. A result k maps back
    // to m - k, for example m = 10 and k = 4 give 6; 0 stays "not found".
    const int k = phaseEnd([v, m](int i) { return double(v[m - i]); }, m + 1, 0, m - p, z);
    return k ? m - k : 0;
}

bool NextDistinctSample(const float* v, int n, int* position, int direction, int* index, float* value) {
    if (!v || !position || n < 1) return false;
    const int dir = direction < 0 ? -1 : 1;
    const int stepped = *position + dir;
    if (stepped < 0 || stepped >= n) return false;
    const float c = v[stepped];
    if (index) *index = stepped;
    if (value) *value = c;
    int i = stepped;
    do {
        // A run touching either end has no differing sample beyond it. Index and value were
        // written already, while *position is left unmoved.
        if (i == 0 || i == n - 1) return false;
        i += dir;
    } while (v[i] == c);
    if (std::abs(i - stepped) > 1) {
        // The next step lands on the first different sample.
        *position = i - dir;
        // For 5, 3, 3, 3, 4 from position 0 forward, stepped = 1 and i = 4, so the index is 1 + 3
        // / 2 = 2 and *position becomes 3.
        if (index) *index = stepped + (i - stepped) / 2;
    } else {
        *position = stepped;
    }
    return true;
}

bool FindNextExtremum(const float* v, int n, int start, int direction, int wantedKind, int* index, float* value,
                      int* kind) {
    if (!v || n <= 2 || start < 0 || start >= n) return false;
    int pos = start;
    const float u0start = v[start];
    int i1 = 0, i2 = 0;
    float u1 = 0, u2 = 0;
    if (!NextDistinctSample(v, n, &pos, direction, &i1, &u1)) return false;
    if (!NextDistinctSample(v, n, &pos, direction, &i2, &u2)) return false;
    float u0 = u0start;
    for (;;) {
        int k = 0;
        // Both comparisons are strict, so a start inside a run of equal samples, where u0 equals
        // u1, yields no extremum at that run.
        if (u1 < u0 && u1 < u2) k = -1;
        else if (u1 > u0 && u1 > u2) k = 1;
        if (k != 0 && (wantedKind == 0 || wantedKind == k)) {
            if (index) *index = i1;
            if (value) *value = u1;
            if (kind) *kind = k;
            return true;
        }
        i1 = i2;
        u0 = u1;
        u1 = u2;
        if (!NextDistinctSample(v, n, &pos, direction, &i2, &u2)) return false;
    }
}

namespace {
struct Extremum {
    int index = 0;
    float value = 0;
    int kind = 0;
};
bool nextOf(const float* v, int n, int start, int dir, int kind, Extremum* e) {
    return FindNextExtremum(v, n, start, dir, kind, &e->index, &e->value, &e->kind);
}
} // namespace

bool MainPeriodOfCurve(const float* v, int n, int peak, double fs, double* period) {
    if (!v || !period || !(fs > 0) || peak < 0 || peak >= n) return false;
    Extremum before, after, e0;
    if (!nextOf(v, n, peak, -1, 0, &before) || !nextOf(v, n, peak, +1, 0, &after)) return false;
    // Equal kinds on both sides mean an opposite extremum lies between them, at or near the peak.
    // With different kinds the peak sits on a slope and the nearer one is taken, the later one on
    // a tie.
    if (before.kind == after.kind) {
        if (!nextOf(v, n, before.index, +1, -before.kind, &e0)) return false;
    } else {
        e0 = (peak - before.index) < (after.index - peak) ? before : after;
    }
    const int k0 = e0.kind;
    Extremum em1, em2, ep1, ep2;
    if (!nextOf(v, n, e0.index, -1, -k0, &em1) || !nextOf(v, n, em1.index, -1, k0, &em2) ||
        !nextOf(v, n, e0.index, +1, -k0, &ep1) || !nextOf(v, n, ep1.index, +1, k0, &ep2))
        return false;
    // Each sum is the swing around one middle extremum: em1, e0 or ep1. Ties favour the later
    // swing, then the central one. If s0 wins with em1 at 40 and ep1 at 60, fs = 100 gives 0.2 s.
    const double sm1 = std::fabs(double(em1.value) - em2.value) + std::fabs(double(em1.value) - e0.value);
    const double s0 = std::fabs(double(e0.value) - em1.value) + std::fabs(double(e0.value) - ep1.value);
    const double sp1 = std::fabs(double(ep1.value) - ep2.value) + std::fabs(double(ep1.value) - e0.value);
    int g;
    if (sp1 >= sm1 && sp1 >= s0) g = ep2.index - e0.index;
    else if (s0 >= sm1 && s0 >= sp1) g = ep1.index - em1.index;
    else g = e0.index - em2.index;
    *period = g / fs;
    return true;
}

bool ComputeMainPeriods(const float* const curves[3], int n, int peak, double fs, double averageSeconds,
                        double periods[3], std::vector<float>* smoothed) {
    if (!(fs > 0) || !curves || !periods) return false;
    const double wd = fs * averageSeconds;
    // The negated test also refuses NaN, and the upper bound keeps the conversion to int in range.
    if (!(wd > 2) || wd > 1e9) return false;
    CMovingAverageFiltr filter;
    if (!filter.Set(int(wd))) return false;
    if (smoothed) smoothed->assign(std::size_t(3) * std::size_t(std::max(n, 0)), 0.0f);
    for (int k = 0; k < 3; ++k) {
        if (!curves[k] || !filter.Filter(curves[k], n)) continue;
        if (smoothed) std::copy(filter.Output(), filter.Output() + n, smoothed->begin() + std::ptrdiff_t(k) * n);
        // The result is ignored on purpose: on failure periods[k] keeps the caller's value and the
        // other components still run.
        MainPeriodOfCurve(filter.Output(), n, peak, fs, &periods[k]);
    }
    return true;
}

} // namespace kuv
