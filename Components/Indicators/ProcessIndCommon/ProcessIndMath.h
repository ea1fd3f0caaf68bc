#pragma once
// The arithmetic of the progress indicators: percent, bar length, the fill's
// minimum and the percentage shown while the bar moves.
#include <algorithm>
#include <cmath>

namespace kuv::processind {

constexpr int kMargin = 2;          // gap between the outline and the trough
constexpr int kSteadyStyle = 2;     // "Выпуклый", the default and the fallback style

// The maximum the arithmetic divides by: never below 1 (a maximum that was never set is 0).
inline float EffectiveMax(float maximum) { return maximum >= 1.0f ? maximum : 1.0f; }

// A value lowered to the maximum when above it.
inline float LowerToMax(float value, float maximum) {
    const float m = EffectiveMax(maximum);
    return value > m ? m : value;
}

// current x 100 / maximum; a value that is not a number gives 0.
inline float Percent(float current, float maximum) {
    const float p = current * 100.0f / EffectiveMax(maximum);
    return std::isnan(p) ? 0.0f : p;
}

// The length 100 % fills, from the client size.
inline int BarLength(bool vertical, int style, int clientW, int clientH, int m = kMargin) {
    if (vertical) return clientH - m - 2;
    if (style == 4) return clientW - clientH / 2 - 1;
    return clientW - m - 2;
}

// The fill length for a percent.
inline float FillFor(int barLength, float percent) { return float(barLength) * percent / 100.0f; }

// The drawn fill: at least 20 pixels in style 0 and 10 in every style; a length
// that is not finite counts as none.
inline float MinimumFill(int style, float fill) {
    if (!std::isfinite(fill)) fill = 0;
    if (style == 0 && fill < 20) fill = 20;
    if (fill < 10) fill = 10;
    return fill;
}

// True when the drawn fill sits at its minimum (the text then shows the stored percent).
inline bool AtMinimum(int style, float fill) { return (style == 0 && fill <= 20) || fill <= 10; }

// The percentage the text shows: the stored one at the minimum, else that of the drawn length.
inline float ShownPercent(int style, float fill, float storedPercent, int barLength) {
    if (AtMinimum(style, fill) || barLength <= 0) return storedPercent;
    return fill * 100.0f / float(barLength);
}

// Corner radius of the trough in style 0: horizontal min(h / 2, 10), vertical min(trunc(h x 0.5), 10).
inline int TroughRadius(bool vertical, int h) {
    return vertical ? std::min(int(double(h) * 0.5), 10) : std::min(h / 2, 10);
}

// Relative equality of the animation's end: |a - b| <= 5e-5 x |a + b|.
inline bool RelEqual(double a, double b) { return std::fabs(a - b) <= 5e-5 * std::fabs(a + b); }

// The animation's fill after elapsedMs of 1000 ms from start to target.
inline double AnimatedFill(double start, double target, double elapsedMs) {
    const double t = std::clamp(elapsedMs / 1000.0, 0.0, 1.0);
    return t >= 1.0 ? target : start + (target - start) * t;
}

} // namespace kuv::processind
