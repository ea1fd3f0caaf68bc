#pragma once
// The arithmetic of the level scale: the colour scale, the bar on its
// logarithmic axis and the overload hold.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kuv::huebar {

constexpr double kOverload = 0.93;
constexpr double kMinLevel = 1e-6;

// blue - cyan - green - yellow - red for t from 0 to 5 (COLORREF 0x00BBGGRR).
inline std::uint32_t LevelColor(double t) {
    auto c = [](double v) { return std::uint32_t(std::clamp(v, 0.0, 1.0) * 255.9); };
    auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); };
    if (!(t >= 0)) t = 0;
    if (t < 1) return rgb(0, 0, c(std::sqrt(t)));
    if (t < 2) return rgb(0, c(std::sqrt(t - 1)), 255);
    if (t < 3) return rgb(0, 255, c(std::sqrt(3 - t)));
    if (t < 4) return rgb(c(std::sqrt(t - 3)), 255, 0);
    if (t < 5) return rgb(255, c(std::sqrt(5 - t)), 0);
    return rgb(255, 0, 0);
}

// The level as shown: limited to 0 to 1 (not a number: 0).
inline double ShownLevel(float level) {
    if (std::isnan(level)) return 0;
    return std::clamp(double(level), 0.0, 1.0);
}

// The bar's fraction of its area: four decades on the logarithmic axis, at least a tenth.
inline double BarFraction(double shown, bool logarithmic) {
    double x = shown;
    if (logarithmic) x = (std::log10(std::max(shown, kMinLevel)) + 4) * 0.25;
    return x < 0.1 || std::isnan(x) ? 0.1 : x;
}

// The overload hold after a level arrives: it follows the level until the level
// passes 0.93, then holds 1 until it is cleared; it never goes below 1e-6.
// A hold of exactly 0.93 still follows (it is not latched).
inline double NextHold(double hold, double shown) {
    if (hold <= kOverload) hold = shown;
    if (hold > kOverload) hold = 1;
    if (hold < kMinLevel) hold = kMinLevel;
    return hold;
}

inline bool Overloaded(double hold) { return std::fabs(hold - 1.0) <= 5e-5 * std::fabs(hold + 1.0); }

// The bar area is three quarters of the inner width w; the bar ends at 1 + its share.
inline int BarAreaWidth(int innerWidth) { return innerWidth + int(-0.25 * innerWidth); }
inline int BarEnd(int left, int innerWidth, double x) { return left + 1 + int(BarAreaWidth(innerWidth) * x); }

} // namespace kuv::huebar
