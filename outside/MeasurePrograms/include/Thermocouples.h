#pragma once
// Thermocouple reference functions: thermo-EMF (mV, reference junction at 0 °C)
// of the temperature and its inverse, for the ten types of the thermocouple
// thermometer: 0 R (Pt-13%Rh/Pt), 1 S (Pt-10%Rh/Pt), 2 B (Pt-30%Rh/Pt-6%Rh),
// 3 J, 4 T, 5 E, 6 K, 7 N (ITS-90 reference functions), 8 A-1 (W-5%Re/W-20%Re)
// and 9 L (chromel/copel) (the national reference functions of these two).
#include <kuv/types.h>

#include <cstdint>

namespace kuv::unit::measure {

// The thermo-EMF (mV) at t (°C); NaN for an unknown type or t outside its range.
KUV_API double ThermocoupleEmf(std::int32_t type, double t);
// The temperature (°C) whose thermo-EMF is emf (mV); NaN for an unknown type or
// an EMF outside the range the reference function inverts uniquely.
KUV_API double ThermocoupleTemperature(std::int32_t type, double emf);
// The temperature of the measuring junction at emf (mV) measured against a
// reference junction at coldJunction (°C): E(t) = emf + E(coldJunction) - E(0).
KUV_API double ThermocoupleCompensated(std::int32_t type, double emf, double coldJunction);

} // namespace kuv::unit::measure
