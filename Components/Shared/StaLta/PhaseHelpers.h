#pragma once
// Numerical helpers of the earthquake event calculation: the polarization
// measure of a three-component window, the significant-extremum searches that
// bound the P and S phases on the polarization curve, the extremum stepping of
// the main-period measurement and the period itself on a smoothed curve.
#include <vector>

namespace kuv {

// Smallest eigenvalue of the covariance of the centred window (W samples of X,
// Y, Z), by the characteristic cubic. False (out = -1) for W below 1, a cubic
// without three real roots, or a root not above 0 (e.g. an all-zero or a
// rectilinear window). Allocates its work arrays per call.
bool PolarizationEigenvalue(const float* x, const float* y, const float* z, int w, float* out);

// The same with work arrays kept between calls.
class CPolarizationEigen {
public:
    bool Compute(const float* x, const float* y, const float* z, int w, float* out);

private:
    std::vector<double> m_x, m_y, m_z;
};

// The eigenvalue from the covariance entries (exposed for the tests).
bool SmallestCovarianceRoot(double cxx, double cxy, double cxz, double cyy, double cyz, double czz, double* out);

// Forward search on v[0..n-1] from p to m for a significant maximum and then a
// significant minimum; returns the index just after that minimum, the last
// candidate seen when the scan reaches m, or 0. A candidate is significant when
// the Z samples after it keep going its way and the last of them strictly;
// checks never read past v[n - 1] (a check cut by the end is not significant).
int FindPhaseEnd(const float* v, int n, int p, int m, int z);
// The mirror, backward from m down to p: returns the index just below the
// significant minimum found after a significant maximum, or 0. Checks never
// read below v[0].
int FindPhaseStart(const float* v, int n, int m, int p, int z);

// Steps from *position by one sample in direction (+1 / -1) and reports it;
// over a run of equal samples the middle of the run is reported and *position
// goes to the run's last sample. False when there is no such sample, or the run
// reaches the first or the last sample of the curve (the report stays).
bool NextDistinctSample(const float* v, int n, int* position, int direction, int* index, float* value);
// The next extremum from start in direction of the wanted kind (0 any, 1
// maximum, -1 minimum); false when the curve ends first.
bool FindNextExtremum(const float* v, int n, int start, int direction, int wantedKind, int* index, float* value,
                      int* kind);

// The main period (seconds) on a smoothed curve around the peak index: the
// extrema around the peak, the largest of the three swings and the distance of
// its outer extrema over fs. False (period untouched) when fs is not above 0
// or an extremum of the five is missing.
bool MainPeriodOfCurve(const float* smoothed, int n, int peak, double fs, double* period);
// Smooths each of the three curves over int(fs * averageSeconds) samples (made
// odd) and measures its period around peak into periods[k]; a component whose
// curve is too short or lacks an extremum keeps its period. False when fs is
// not above 0 or the window is 2 samples or less.
bool ComputeMainPeriods(const float* const curves[3], int n, int peak, double fs, double averageSeconds,
                        double periods[3], std::vector<float>* smoothed = nullptr);

} // namespace kuv
