/*
 * Stateless functions that turn two floats into a result. The arithmetic ones return the number
 * itself, with 0 for operands that logarithm, remainder and division turn away. The two
 * comparisons write 0 or 1 through a pointer and use the return value to say whether they wrote
 * it.
 */
#include "TwoOperandMath.h"

#include <kuv/numbers.h>

#include <cmath>

namespace kuv::twoop {

namespace {
constexpr float kTolerance = 5e-5f;        // float 0x3851B717
constexpr float kPi = 3.1415925f;          // float 0x40490FDA, one unit below the float nearest pi
float absf(double v) { return float(std::fabs(v)); }
} // namespace

bool nearlyEqual(float a, float c) { return absf(double(a) - double(c)) <= kTolerance * absf(double(a) + double(c)); }

float logarithm(float first, float second) {
    // The negated tests also turn away NaN.
    if (!(first > 0) || !(second > 0)) return 0;
    // A base this close to 1 has a logarithm near 0, which would be the divisor below.
    if (!(absf(double(first) - 1.0) > kTolerance * absf(double(first) + 1.0))) return 0;
    return float(std::log10(double(second))) / float(std::log10(double(first)));
}

float subtraction(float first, float second) { return first - second; }

float remainder(float first, float second) {
    if (!(std::fabs(second) >= 1.0f)) return 0;
    // NaN gives 0; operands beyond 32 bits would truncate to INT_MIN: 0 too.
    if (!(std::fabs(first) < 2147483648.0f) || !(std::fabs(second) < 2147483648.0f)) return 0;
    const std::int32_t a = x86Trunc(first);
    const std::int32_t b = x86Trunc(second);
    // INT_MIN % -1 traps on x86; out-of-range operands truncate to INT_MIN.
    if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
    // The sign follows first: -7.9 and 3.2 give -7 % 3 = -1.
    return float(a % b);
}

float power(float first, float second) { return float(std::pow(double(first), double(second))); }

float division(float first, float second) {
    if (std::fabs(second) > kTolerance * std::fabs(second)) return first / second;
    return 0;
}

float sum(float first, float second) { return first + second; }
float product(float first, float second) { return first * second; }

float arctangent(float x, float y) {
    if (kTolerance * std::fabs(x) >= std::fabs(x)) return 90.0f;
    const float angle = float(std::atan2(double(y), double(x)));
    return angle * 180.0f / kPi;
}

bool equal(float first, float second, std::int32_t* result) {
    *result = nearlyEqual(first, second) ? 1 : 0;
    return true;
}

bool greaterOrEqual(float first, float second, std::int32_t* result) {
    // *result stays unwritten here.
    if (!std::isfinite(first) || !std::isfinite(second)) return false;
    *result = first >= second ? 1 : 0;
    return true;
}

} // namespace kuv::twoop
