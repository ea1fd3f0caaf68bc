/*
 * Turns mouse positions into signed fractions of a lap and moves a knob's value by them, either
 * smoothly or in steps. Dial holds the only state kept here, the last two angles and quadrants, so
 * Turn must see the positions in the order they occur. The value and the accumulator belong to the
 * caller and are changed in place. Floats are compared with a relative tolerance, so a value very
 * close to a limit counts as having reached it.
 */
#include "KnobMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv::knob {

namespace {

// The quotient, +inf for a zero denominator (the arctangent then gives pi/2).
float Quotient(float num, float den) { return den == 0 ? std::numeric_limits<float>::infinity() : num / den; }

float Atan(float q) { return float(std::atan(double(q))); }

} // namespace

bool RelEqual(float a, float b) { return std::fabs(a - b) <= kRelTolerance * std::fabs(a + b); }

bool RelDifferent(float v, float old) { return std::fabs(v - old) > kRelTolerance * std::fabs(v + old); }

std::uint32_t Lighter(std::uint32_t colorref, int add) {
    std::uint32_t out = 0xFF000000u;
    const int shifts[3] = {16, 8, 0};   // ARGB red, green, blue from COLORREF bytes 0, 1, 2
    for (int i = 0; i < 3; ++i) {
        const int c = int((colorref >> (8 * i)) & 0xFF);
        out |= std::uint32_t(std::min(c + add, 255)) << shifts[i];
    }
    return out;
}

void BodyShades(std::uint32_t colorref, std::uint32_t out[3]) {
    out[0] = Lighter(colorref, 15);
    out[1] = Lighter(colorref, 35);
    out[2] = Lighter(colorref, 55);
}

bool Dial::Turn(float c, float x, float y, float* fraction) {
    if (RelEqual(x, c) && RelEqual(y, c)) return false;   // the centre has no direction
    prevAngle = angle;
    prevQuadrant = quadrant;
    float a;
    if (c <= y) {
        if (x > c) {
            quadrant = 4;
            a = Atan(Quotient(y - c, x - c));
        } else {
            quadrant = 3;
            a = Atan(Quotient(c - x, y - c)) - 4.71f;
        }
    } else if (x > c) {
        quadrant = 2;
        a = Atan(Quotient(x - c, c - y)) - 1.57f;
    } else {
        quadrant = 1;
        a = Atan(Quotient(c - y, c - x)) - 3.14f;
    }
    // Across the cut the angle jumps by a turn, which the fraction takes back out.
    float f;
    // From angle 1.5 in quadrant 4 to -4.6 in quadrant 3 the fraction is (-4.6 + 6.28 - 1.5) /
    // 6.28, about 0.03; the plain difference would give about -0.97.
    if (quadrant == 3 && prevQuadrant == 4) f = (a + kLap - prevAngle) / kLap;
    else if (quadrant == 4 && prevQuadrant == 3) f = (a - kLap - prevAngle) / kLap;
    else f = (prevAngle - a) / -kLap;
    angle = a;
    *fraction = f;
    return true;
}

void ContinuousMove(float& value, float turn, float f, const Limits* limits) {
    if (!limits) {
        value += turn;
        return;
    }
    if ((f > 0 && RelEqual(value, limits->max)) || (f < 0 && RelEqual(value, limits->min))) return;
    value = std::max(std::min(value + turn, limits->max), limits->min);
}

bool StepMove(float& value, float& accumulator, float step, float turn, float f) {
    // A step does not reset the accumulator: with value 0 and step 0.05, two turns of 0.03 bring
    // it to 0.06, the value moves to 0.05 and the remaining 0.01 counts towards the next step.
    accumulator += turn;
    if (!(std::fabs(accumulator - value) >= step)) return false;
    if (f > 0) value += step;
    else if (f < 0) value -= step;
    return true;
}

} // namespace kuv::knob
