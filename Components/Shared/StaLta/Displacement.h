#pragma once
// Ground displacement from a three-component acceleration: each centred raw
// component is band-filtered, integrated twice (g or m/s² to mm/s, then to mm)
// with the band filter applied again after each integration, in place.
namespace kuv {

struct DisplacementSetup {
    double fs = 0;             // sampling rate, Hz
    float fmin = 0, fmax = 0;  // band edges; an edge not above 0 is not used
    bool unitIsG = false;      // the acceleration is in g (else m/s²)
    int pFrom = 0, pTo = 0;    // the P window [from, to) of the magnitude
    int sFrom = 0, sTo = 0;    // the S window [from, to)
};

struct DisplacementResult {
    float dp = 0, ds = 0;      // largest magnitude over the P and S windows, mm
    int peakIndex = 0;         // index of the largest squared displacement of the three
    float peakSquares[3] = {}; // the largest squared displacement of each component
};

// raw: three arrays of n samples, turned into the displacement in mm.
// copies: null or three arrays that receive the raw data first. work: three
// arrays for the squares (null: arrays of its own). magnitude: null or n
// samples for sqrt(x² + y² + z²). The windows are bounded by the arrays. False
// (peak index 0) when a raw array is missing, n is below 1 or fs not above 0.
bool ComputeDisplacement(const DisplacementSetup& setup, float* const raw[3], int n, float* const copies[3],
                         float* const work[3], float* magnitude, DisplacementResult* result);

} // namespace kuv
