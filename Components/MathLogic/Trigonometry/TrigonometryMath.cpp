/*
 * Calls the library functions in double and rounds to float, converting the angle after an inverse
 * function and before the cosine.
 */
#include "TrigonometryMath.h"

#include <cmath>

namespace kuv::trig {

namespace {
constexpr double kPi = 3.141592653589793;

// Keeps a value such as 1.0000001, just past the range, from turning into NaN in asin or acos.
float clampUnit(float v) {
    if (v < -1.0f) return -1.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}
// Radians to degrees: the product in float, the division in double.
float toDegrees(float r) { return float(double(r * 180.0f) / kPi); }
// 180 gives 1.0 and then pi rounded to float.
float toRadians(float d) { return float(double(d / 180.0f) * kPi); }
} // namespace

float arcsine(float value, bool degrees) {
    const float r = float(std::asin(double(clampUnit(value))));
    return degrees ? toDegrees(r) : r;
}

float arccosine(float value, bool degrees) {
    const float r = float(std::acos(double(clampUnit(value))));
    return degrees ? toDegrees(r) : r;
}

float cosine(float angle, bool degrees) {
    const float r = degrees ? toRadians(angle) : angle;
    return float(std::cos(double(r)));
}

} // namespace kuv::trig
