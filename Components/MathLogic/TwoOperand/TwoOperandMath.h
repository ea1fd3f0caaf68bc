#pragma once
// The operations of the two-operand blocks.
#include <cstdint>

namespace kuv::twoop {

// a and c count as equal when |a - c| <= 5e-5 * |a + c| (absolute values in
// double rounded to float, product and comparison in float).
bool nearlyEqual(float a, float c);

float logarithm(float first, float second);     // log of second to base first; 0 out of domain
float subtraction(float first, float second);
float remainder(float first, float second);     // integer remainder for |second| >= 1, else 0
float power(float first, float second);
float division(float first, float second);      // 0 for a zero, infinite or NaN divisor
float sum(float first, float second);
float product(float first, float second);
float arctangent(float x, float y);             // degrees; 90 for x = 0 or infinite
bool equal(float first, float second, std::int32_t* result);
bool greaterOrEqual(float first, float second, std::int32_t* result);   // false unless both finite

} // namespace kuv::twoop
