#pragma once
// The shock response spectrum: for each frequency of a fractional-octave
// series, the largest absolute response of a damped single-degree-of-freedom
// oscillator driven by the signal, by a second-order recursion per frequency.
// Shared by the component and its benchmark.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace kuv::srs {

// Frequencies of octaves starting at f1, f1·2, ... below fl; each octave gives its
// start and the n − 2 values inside it (n of 1 or 2: the start only). No more than
// maxCount values.
inline std::vector<double> FrequencySeries(int n, double f1, double fl, std::size_t maxCount) {
    std::vector<double> out;
    if (!(f1 > 0) || !(fl > f1)) return out;
    const double m = std::pow(2.718281828459045, std::log(2.0) / double(n - 1));
    for (double f = f1; f < fl; f *= 2) {
        if (out.size() >= maxCount) break;
        out.push_back(f);
        if (n - 1 > 1) {
            double g = f;
            for (int i = 0; i < n - 2 && out.size() < maxCount; ++i) out.push_back(g *= m);
        }
    }
    return out;
}

struct Coefficients {
    double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

inline Coefficients CoefficientsOf(double fn, double xi, double fs) {
    const double w = 6.28318530718 * fn;
    const double T = 1 / fs;
    const double h = std::pow(w * T, 2.0);
    Coefficients c;
    c.a1 = (1 - 2 * xi * xi) * h + 2 * xi * w * T;
    c.a2 = 2 * xi * xi * h - 2 * xi * w * T;
    c.b0 = (0.16666666666666666 - xi * 0.6666666666666666 * xi) * h + w * xi * T;
    c.b1 = (1 - xi * xi) * (h * 0.6666666666666666);
    c.b2 = (xi * 1.3333333333333333 * xi + 0.16666666666666666) * h - w * xi * T;
    return c;
}

// The larger of |min y| and |max y| of the response to n ≥ 1 samples.
inline double PeakResponse(const double* x, std::int64_t n, const Coefficients& c) {
    double y0 = x[0] * c.b0;
    double lo = y0, hi = y0;
    if (n >= 2) {
        double y1 = ((x[1] * c.b0 + c.b1 * x[0]) + 2 * y0) - c.a1 * y0;
        if (y1 < lo) lo = y1;
        if (y1 > hi) hi = y1;
        for (std::int64_t i = 2; i < n; ++i) {
            const double y = ((((c.b1 * x[i - 1] + c.b0 * x[i]) + c.b2 * x[i - 2]) + y1) + (y1 - y0)) - c.a1 * y1 -
                             c.a2 * y0;
            y0 = y1;
            y1 = y;
            if (y < lo) lo = y;
            if (y > hi) hi = y;
        }
    }
    return std::max(std::fabs(lo), std::fabs(hi));
}

inline void WarnIfTooHigh(double fn, double fs) {
    if (!(fn > 0.5 * fs)) return;
    std::printf("Warning: mass-spring-damper system eigenfrequency is not small\n"
                "  compared to sampling frequency! Response may get wrong!\n"
                "    mass-spring-damper system eigenfrequency: %g\n"
                "    sampling frequency:                       %g\n",
                fn, fs);
    std::fflush(stdout);
}

// The spectrum over the frequencies; false when goOn() said stop between two
// frequencies.
inline bool Spectrum(const std::vector<double>& x, const std::vector<double>& freqs, double xi, double fs,
                     std::vector<double>* spectrum, const std::function<bool()>& goOn = {}) {
    spectrum->assign(freqs.size(), 0.0);
    if (x.empty()) return true;
    for (std::size_t k = 0; k < freqs.size(); ++k) {
        if (goOn && !goOn()) return false;
        WarnIfTooHigh(freqs[k], fs);
        (*spectrum)[k] = PeakResponse(x.data(), std::int64_t(x.size()), CoefficientsOf(freqs[k], xi, fs));
    }
    return true;
}

} // namespace kuv::srs
