#pragma once
// The arithmetic the PID regulators share.
#include <cstdint>

namespace kuv::pid {

// A float setter stores a new value only when it is not within the relative
// tolerance of the old one: |old - new| > 5e-5 * |old + new| (in float).
bool differs(float old, float value);

// Adds the error to the integral sum while the sum is below limit; a sum at or
// above the limit (or not a number) is reset to 0 instead.
void accumulate(double& integral, float error, double limit);

// float(ki * integral) + kp * error + kd * (error - previous), the sum in float.
float output(double integral, float error, float previous, float kp, float ki, float kd);

// Unless both limits are exactly 0: above max gives max, then below min gives min.
float clamp(float value, float min, float max);

} // namespace kuv::pid
