/*
 * Finds pulse centres in a sampled window, brings the samples between two of them to a fixed
 * number of points, and fits one sine period to such a set. The functions share no state. A caller
 * runs them in that order and averages the resampled revolutions before the fit.
 */
#include "ImBalanceMath.h"

#include <algorithm>
#include <cmath>

namespace kuv::imbalance {

Marks FindMarks(const float* u, int size) {
    Marks out;
    if (!u || size < 2) return out;
    float lo = u[0], hi = u[0];
    double sum = 0;
    for (int i = 0; i < size; ++i) {
        lo = std::min(lo, u[i]);
        hi = std::max(hi, u[i]);
        sum += u[i];
    }
    const float mean = float(sum / size);
    const float mid = 0.6f * (lo + hi);
    bool falling = mean > mid;
    const float threshold = falling ? mid - (hi - lo) / 6.0f : mid + (hi - lo) / 6.0f;
    // The first crossing must lead into a pulse, so one cut off by the window start gives no mark.
    // Samples 0 0 6 6 6 0 give threshold 4.6, crossings at 2 and 5, and mark 3.
    bool leading = true;
    int lead = 0;
    for (int i = 1; i < size; ++i) {
        const float a = u[i - 1], b = u[i];
        const bool crossing = falling ? (a > threshold && threshold >= b) : (threshold > a && b >= threshold);
        if (!crossing) continue;
        falling = !falling;
        if (leading) {
            lead = i;
        } else {
            out.marks.push_back((lead + i) / 2);
        }
        leading = !leading;
    }
    return out;
}

void Resample(const float* s, int n, int p, float* out) {
    if (n == p) {
        std::copy(s, s + p, out);
        return;
    }
    const double cin = 1.0 / n, cout = 1.0 / p;
    int j0 = 0;
    double f = 0;
    for (int i = 1; i <= p; ++i) {
        const double t = i * cout;
        // g can reach n, and s[n] is then read, so s must hold n + 1 samples when n differs from
        // p.
        const int g = std::min(int(std::trunc(t / cin)), n);
        const double h = t - g * cin;
        if (g == j0) {
            out[i - 1] = s[j0];
        } else {
            float sum = 0;
            for (int j = j0; j < g; ++j) sum += s[j];
            out[i - 1] = float((cin * sum + s[g] * h + (cin - f) * s[j0]) / ((g - j0) * cin + cin - f + h));
        }
        j0 = g;
        f = h;
    }
}

Harmonic Project(const float* x, const float* sine, const float* cosine, int p) {
    float sc = 0, ss = 0;
    for (int i = 0; i < p; ++i) {
        sc += x[i] * cosine[i];
        ss += x[i] * sine[i];
    }
    const double pi = 3.14159265358979323846;
    double phi = std::fabs(sc) > 5e-5f * std::fabs(sc) ? std::atan(-(ss / sc)) : pi;
    double a = (sc * std::cos(phi) - ss * std::sin(phi)) * 2.0 / p;
    // The arctangent covers only half a turn. A negative amplitude means the peak lies opposite,
    // hence the sign change and the added pi.
    if (a < 0) {
        a = -a;
        phi += pi;
    }
    const double theta = phi < 0 ? -phi : 2 * pi - phi;
    float degrees = float(theta * 57.29578);
    if (degrees < 0) degrees += 360.0f;
    Harmonic h;
    h.amplitude = float(a);
    h.angleMax = degrees;
    h.angleMin = degrees < 180.0f ? degrees + 180.0f : degrees - 180.0f;
    return h;
}

} // namespace kuv::imbalance
