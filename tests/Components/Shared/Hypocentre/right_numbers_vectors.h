#pragma once
// Written by make_right_numbers.py (numpy/scipy); do not edit.
namespace right_numbers {
// The example's earthquake at its stations: P and S arrivals after the origin, S - P (s).
constexpr double kQuakeLat = 55.620000, kQuakeLon = 37.810000, kQuakeAlt = -14000.0;
constexpr int kStations = 4;
constexpr double kStationLat[4] = {56.180000, 55.710000, 55.050000, 55.480000};
constexpr double kStationLon[4] = {37.620000, 38.860000, 37.950000, 36.720000};
constexpr double kStationAlt[4] = {180.0, 140.0, 210.0, 230.0};
constexpr double kP[4] = {9.554449183, 10.035432271, 9.642000441, 10.571343464};
constexpr double kS[4] = {16.624741578, 17.461652152, 16.777080767, 18.394137628};
constexpr double kSMinusP[4] = {7.070292395, 7.426219881, 7.135080326, 7.822794164};
// The example's fifth station near the epicentre (it resolves the depth): position, P, S - P.
constexpr double kCentreLat = 55.660000, kCentreLon = 37.840000, kCentreAlt = 160.0;
constexpr double kCentreP = 2.200270136, kCentreSMinusP = 1.628199901;
// Arrivals from 2 km above the ground; the best hypocentre below it and its RMS residual (km).
constexpr double kAboveP[4] = {9.339657487, 9.833745282, 9.428325041, 10.378402725};
constexpr double kBelowLat = 55.619991, kBelowLon = 37.809972, kBelowAlt = -1000.0, kBelowT0 = 0.004363, kBelowResidual = 0.000284;
// Eight stations, P velocity 60 km/s, half of them 1.5 s late, half 1.5 s early: the smallest
// RMS residual of any hypocentre (km), all stations or without any one; the largest |ti - tj| - Dij / v (s).
constexpr double kEightVelocity = 60.0;
constexpr double kEightLat[8] = {56.075000, 55.874000, 55.386000, 55.090000, 54.946000, 55.183000, 55.676000, 56.079000};
constexpr double kEightLon[8] = {37.873000, 38.586000, 38.856000, 38.149000, 37.394000, 36.592000, 36.722000, 37.077000};
constexpr double kEightP[8] = {2.521036387, 2.666812959, -0.178451019, -0.477073511, -0.330330584, -0.176495229, 2.521609025, 2.666433425};
constexpr double kEightBestResidual = 40.787448;
constexpr double kEightLargestExcess = 1.896397;
} // namespace right_numbers
