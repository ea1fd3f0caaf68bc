#pragma once
// The functions of the one-operand trigonometric blocks; angles in degrees or radians.
namespace kuv::trig {

float arcsine(float value, bool degrees);      // the value clamped to [-1, 1] (NaN passes)
float arccosine(float value, bool degrees);
float cosine(float angle, bool degrees);

} // namespace kuv::trig
