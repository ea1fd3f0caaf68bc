#pragma once
// The hydraulic slope deviation filter: n control points, each through two
// Butterworth low-pass filters of different cut-offs (automatic order, one
// input frequency for all); the output per point is the difference of the two
// filter outputs. The first array after construction, a change of the point
// count or a reset primes every filter to the steady state of that array's
// values and gives no output, so a constant input gives a difference of 0 from
// the first output on.
#include <IirFiltrDouble.h>

#include <memory>
#include <vector>

namespace kuv::lds {

class CHydroslopeFilter {
public:
    static constexpr int kMinPoints = 2;
    static constexpr int kMaxPoints = 20;
    static constexpr double kMinCutoff = 0.0001;
    static constexpr double kMinInputFrequency = 0.0001;
    static constexpr double kMaxInputFrequency = 10.0;

    CHydroslopeFilter();
    CHydroslopeFilter(const CHydroslopeFilter&) = delete;
    CHydroslopeFilter& operator=(const CHydroslopeFilter&) = delete;

    // Point count limited to 2..20; when it differs, both banks are made again
    // and the next array primes them. False when nothing changed.
    bool SetPointsNumber(int n);
    // Cut-off = max(value, 0.0001) (NaN gives 0.0001); the bank is set up
    // again; PrimingSteps reports round(1 / cut-off).
    void SetCutoffFrequency1(double value);
    void SetCutoffFrequency2(double value);
    // Limited to 0.0001..10 (NaN gives 1); both banks set up again.
    void SetInputFrequency(double value);
    // The next array primes the filters.
    void Reprime() { m_bReprime = true; }

    // One array of the point count's length: primes (false, nothing written)
    // or writes the n differences to out (true). Another length is ignored (false).
    bool Process(const float* values, int count, float* out);

    int PointsNumber() const { return m_nPoints; }
    double CutoffFrequency1() const { return m_dCutoff[0]; }
    double CutoffFrequency2() const { return m_dCutoff[1]; }
    double InputFrequency() const { return m_dInputFrequency; }
    int PrimingSteps1() const { return m_nPriming[0]; }
    int PrimingSteps2() const { return m_nPriming[1]; }
    bool reprimePending() const { return m_bReprime; }

private:
    void setUpBank(int k);
    static int primingFor(double cutoff);

    int m_nPoints = 0;
    double m_dCutoff[2] = {kMinCutoff, kMinCutoff};
    int m_nPriming[2] = {};
    double m_dInputFrequency = 1.0;   // the filters read it through a pointer
    bool m_bReprime = true;
    std::vector<double> m_input;
    std::vector<double> m_level;   // each point's value at the priming
    std::vector<double> m_output[2];
    std::vector<std::unique_ptr<CIirFiltrInternalDouble>> m_bank[2];
};

} // namespace kuv::lds
