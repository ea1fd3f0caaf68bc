#pragma once
// The arithmetic of the analog pointer indicator: the input's limits, the
// pointer's approach to its target (one step per 100 ms tick), the pointer
// angle and the scale angles. Plain functions, so tests can tabulate them.
#include <kuv/numbers.h>

#include <QString>

#include <cmath>
#include <cstdint>

namespace kuv::analog {

constexpr unsigned kTickMs = 100;        // one approach step
constexpr float kSnapShare = 0.03f;      // snap once within 3 % of the target
constexpr float kStepDivisor = 2.5f;     // 40 % of the remaining way per tick
constexpr int kMaxDivisions = 1000;      // divisions drawn at most
constexpr double kPi = 3.14159265358979323846;

// The pointer's values: target (the last accepted input), current (the running
// value of the approach), displayed (what the pointer shows).
struct Pointer {
    float target = 0;
    float current = 0;
    float displayed = 0;
};

// The end of the scale as the arithmetic uses it: a Max that is not a finite
// number gives a scale without length.
inline float ScaleMax(float max) { return std::isfinite(max) ? max : 0.0f; }

// An input as a target: below 0 it is 0, at or above max it is max (in that order).
inline float ClampTarget(float v, float max) {
    max = ScaleMax(max);
    if (v < 0) v = 0;
    if (!(v < max)) v = max;
    return v;
}

// One tick of the approach; true when the pointer snapped to its target.
// A target of 0 has no relative distance: it snaps once the pointer is within
// 3 % of the scale (at once on a scale without length).
inline bool ApproachStep(Pointer& p, float max) {
    max = ScaleMax(max);
    const float t = p.target, c = p.current;
    bool snap;
    if (t != 0) snap = std::fabs((t - c) / t) < kSnapShare;
    else snap = !(max > 0) || std::fabs(c) < kSnapShare * max;
    if (snap) {
        p.displayed = t;
        return true;
    }
    p.current = c + (t - c) / kStepDivisor;
    p.displayed = p.current;
    return false;
}

// The pointer's angle in radians (y down, clockwise from the positive x axis):
// 0 at 120 degrees, max after 300 degrees at 60 (420). A scale without length
// or a value that gives no angle shows the start.
inline double PointerAngle(float displayed, float max) {
    float degrees = 30.0f;
    if (max != 0) {
        const float d = displayed * 300.0f / max + 30.0f;
        if (std::isfinite(d)) degrees = d;
    }
    return double(degrees) * kPi / 180.0 + kPi / 2.0;
}

// The angle of mark i of n steps over the 300-degree arc, from 120 degrees.
inline double MarkAngle(int i, int n) { return i * (5.0 * kPi / 3.0) / n + 2.0 * kPi / 3.0; }

// The divisions that are drawn: none below 1, at most kMaxDivisions.
inline int DrawnDivisions(std::int32_t divCount) {
    if (divCount < 1) return 0;
    return divCount > kMaxDivisions ? kMaxDivisions : int(divCount);
}

// The number of division i of n: (i * max / n) / amplifier, with the precision
// index's form: 0 the integer part, 1 to 6 that many decimals (others as 1).
// n below 1 counts as 1 and an amplifier below 1 as 1.
inline QString ScaleLabel(int i, int n, float max, std::int32_t amplifier, int digits) {
    max = ScaleMax(max);
    if (n < 1) n = 1;
    if (amplifier < 1) amplifier = 1;
    const float v = (float(i) * max / float(n)) / float(amplifier);
    if (digits == 0) return QString::number(x86Trunc(double(v)));
    if (digits < 0 || digits > 6) digits = 1;
    return QString::asprintf("%.*f", digits, double(v));
}

} // namespace kuv::analog
