#pragma once
// Made by msk64_reference.py (scipy.signal butter and freqz); do not edit.

constexpr double kTestFrequency = 4.0;
constexpr double kBandGain100 = 0.9999999687973731;   // 100 Hz, band 1-10 Hz, 4 Hz
constexpr double kBandGain200 = 0.9999922535986088;   // 200 Hz, band 1-10 Hz, 4 Hz
constexpr double kBandGain100Low2 = 0.9998836205424285;   // 100 Hz, band 2-10 Hz, 4 Hz
constexpr double kDiffGain100 = 24.86898871648548;   // 100 Hz differentiator, 4 Hz
