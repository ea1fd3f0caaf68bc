/*
 * Does the arithmetic of a regulation step without keeping state: the caller owns the integral sum
 * and the previous error.
 */
#include "PidCommon.h"

#include <cmath>

namespace kuv::pid {

bool differs(float old, float value) {
    const float d = float(std::fabs(double(old) - double(value)));
    const float s = float(std::fabs(double(old) + double(value)));
    // Going from 100 to 100.005 is no change, to 100.02 is one.
    return d > 5e-5f * s;
}

void accumulate(double& integral, float error, double limit) {
    // Tested before adding: with limit 10, 9 plus 5 leaves 14, and the next call gives 0.
    if (integral < limit) integral += double(error);
    else integral = 0.0;   // also NaN
}

float output(double integral, float error, float previous, float kp, float ki, float kd) {
    const float i = float(double(ki) * integral);
    return i + kp * error + kd * (error - previous);
}

float clamp(float value, float min, float max) {
    if (max == 0.0f && min == 0.0f) return value;
    if (value > max) value = max;
    if (min > value) value = min;
    return value;
}

} // namespace kuv::pid
