// Written by spectrum_welch_scipy.py; do not edit.
#pragma once

namespace spectrum_peer {
constexpr double kScipyWelchMicros = 5140.627;   // scipy.signal.welch, best of 7 x 20
constexpr double kNumpyRfftMicros = 1412.771;    // numpy.fft.rfft, best of 7 x 200
constexpr double kScipyPxx50Hz = 1.3035979099562438;   // Pxx at 50 Hz
constexpr const char* kMeasuredWith = "scipy 1.10.1, numpy 1.24.2, AMD EPYC";
} // namespace spectrum_peer
