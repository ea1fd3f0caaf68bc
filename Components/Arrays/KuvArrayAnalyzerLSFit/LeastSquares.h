#pragma once
// Least-squares fits of two-parameter dependencies y = f(x; K, B). The linear
// one solves its normal equations on abscissae shifted by their minimum; the
// others are linear regressions of w(y) on u(x) after a change of variables.
// Values are not validated: what is not above zero where a logarithm or a
// reciprocal needs it gives infinities or NaN, as the logarithm does.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kuv::lsfit {

enum Dependency : std::int32_t {
    Linear = 0,              // y = K x + B
    Power = 1,               // y = K x^B
    Exponential = 2,         // y = B e^(K x)
    FractionalLinear = 3,    // y = 1 / (K x + B)
    FractionalRational = 4,  // y = x / (K x + B)
    Logarithmic = 5,         // y = K ln x + B
    Hyperbolic = 6,          // y = K / x + B
    DependencyCount = 7
};

struct Coefficients {
    float k = 0;
    float b = 0;
};

// Solves the 2x2 system m a = r by elimination; a zero pivot (relative test)
// is exchanged with a later row whose element is not zero.
inline void solve2(double m[2][2], double r[2], double a[2]) {
    const auto isZero = [](double v) { return std::fabs(v - 0.0) <= 5e-4 * std::fabs(v + 0.0); };
    for (int col = 0; col < 2; ++col) {
        if (isZero(m[col][col])) {
            for (int row = col + 1; row < 2; ++row) {
                if (!isZero(m[row][col])) {
                    std::swap(m[row], m[col]);
                    std::swap(r[row], r[col]);
                    break;
                }
            }
        }
        for (int row = col + 1; row < 2; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int c = col; c < 2; ++c) m[row][c] -= f * m[col][c];
            r[row] -= f * r[col];
        }
    }
    a[1] = r[1] / m[1][1];
    a[0] = (r[0] - m[0][1] * a[1]) / m[0][0];
}

// The linear fit: fitted values into fitted[0 .. n-1].
inline Coefficients fitLinear(const float* x, const float* y, std::int32_t n, float* fitted) {
    const float lowest = *std::min_element(x, x + n, [](float a, float b) { return a < b; });
    double m[2][2] = {{0, 0}, {0, 0}};
    double r[2] = {0, 0};
    for (std::int32_t i = 0; i < n; ++i) {
        const float xs = x[i] - lowest;
        const double p[3] = {1.0, double(xs), double(xs * xs)};
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 2; ++c) m[l][c] += p[l + c];
        r[0] += double(y[i]);
        r[1] += double(y[i]) * p[1];
    }
    double a[2];
    solve2(m, r, a);
    for (std::int32_t i = 0; i < n; ++i) fitted[i] = float(double(x[i] - lowest) * a[1] + a[0]);
    Coefficients k;
    k.k = float(a[1]);
    k.b = fitted[0] - x[0] * k.k;
    return k;
}

// The reciprocal formed through the logarithm, as the linearised fits take it.
inline float reciprocal(float v) { return std::exp(-std::log(v)); }

// One fit of any dependency; fitted[0 .. n-1] gets the fitted values. n > 0.
inline Coefficients fit(std::int32_t dependency, const float* x, const float* y, std::int32_t n, float* fitted) {
    if (dependency == Linear) return fitLinear(x, y, n, fitted);
    const auto u = [dependency](float v) -> float {
        switch (dependency) {
        case Power: case Logarithmic: return std::log(v);
        case FractionalRational: return reciprocal(v);
        case Hyperbolic: return 1.0f / v;
        default: return v;
        }
    };
    const auto w = [dependency](float v) -> float {
        switch (dependency) {
        case Power: case Exponential: return std::log(v);
        case FractionalLinear: case FractionalRational: return reciprocal(v);
        default: return v;
        }
    };
    // Regression of w on u; the sums in double.
    double su = 0, sw = 0, suw = 0, suu = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double ui = u(x[i]), wi = w(y[i]);
        su += ui;
        sw += wi;
        suw += ui * wi;
        suu += ui * ui;
    }
    const double count = double(n);
    const double slope = (count * suw - su * sw) / (count * suu - su * su);
    const float s = float(slope);
    const float c = float((sw - su * slope) / count);
    Coefficients k;
    switch (dependency) {
    case Power:
        k = {float(std::exp(double(c))), s};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = k.k * std::exp(k.b * std::log(x[i]));
        break;
    case Exponential:
        k = {s, float(std::exp(double(c)))};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = k.b * std::exp(k.k * x[i]);
        break;
    case FractionalLinear:
        k = {s, c};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = reciprocal(k.k * x[i] + k.b);
        break;
    case FractionalRational:
        k = {c, s};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = x[i] * reciprocal(k.k * x[i] + k.b);
        break;
    case Logarithmic:
        k = {s, c};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = k.k * std::log(x[i]) + k.b;
        break;
    case Hyperbolic:
        k = {s, c};
        for (std::int32_t i = 0; i < n; ++i) fitted[i] = k.k / x[i] + k.b;
        break;
    default:
        break;
    }
    return k;
}

} // namespace kuv::lsfit
