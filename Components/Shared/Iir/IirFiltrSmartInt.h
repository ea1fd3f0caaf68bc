#pragma once
// Integration of band-filtered signals: CIirFiltrNoDC, a double-precision
// fourth-order high-pass at 0.2 Hz (two identical Butterworth biquads) that
// removes the DC level and drift, and CIirFiltrSmartInt, a chain of
// trapezoidal integrators each followed by such a stage:
//   one integration:  NoDC, integrator, NoDC
//   two integrations: NoDC, integrator, NoDC, integrator, NoDC
#include "IirFiltr.h"

namespace kuv {

class CIirFiltrNoDC : public CCustomIirFiltr {
public:
    ~CIirFiltrNoDC() override;

    // Widens to double, runs both sections and rounds into destination;
    // false without writing when not ready.
    bool Filter(const float* source, float* destination, int length) override;
    bool FilterInPlace(float* samples, int length) override;
    // Designs again for the current rate (zero delay lines) when ready.
    bool Reinit() override;
    // Mode 1 designs the filter (ready when that succeeded); any other mode
    // leaves it not ready.
    virtual bool SetMode(int mode);

    // b0, b1, b2, a0, a1, a2 of the current design.
    const double* taps() const { return m_dTaps; }

private:
    bool Design();
    void FreeStates();

    double m_dTaps[6] = {};
    IirState<double> m_states[2];
    std::vector<double> m_work;
};

class CIirFiltrSmartInt {
public:
    CIirFiltrSmartInt() = default;
    virtual ~CIirFiltrSmartInt();
    CIirFiltrSmartInt(const CIirFiltrSmartInt&) = delete;
    CIirFiltrSmartInt& operator=(const CIirFiltrSmartInt&) = delete;

    // Keeps the pointer to the sampling rate; true when the rate is above 0.
    virtual bool SetParameter(float* rate);

    // 0: not ready (no integration); 1 or 2 integrations: builds the chain
    // (kind code 7 or 10) and sets the integrators to trapezoidal integration;
    // ready when every section was made and designed.
    bool Configure(int integrations);

    // The building steps: the counts of DC-removing sections and integrators,
    // then CreateFilters (every section made; the DC-removing ones designed,
    // the second integrator set to integration when there are two; after the
    // first failing step the rest are made but not configured).
    void SetSectionCounts(int noDcCount, int integratorCount);
    bool CreateFilters();
    void FreeFilters();

    // Source to destination (may be the same): the sections in chain order.
    // False without writing when not ready.
    bool Filter(const float* source, float* destination, int count);
    // Designs every section again for the current rate; a failure leaves the
    // chain not ready.
    bool Reinit();

    bool IsReady() const { return m_bReady; }
    std::int32_t GetKind() const { return m_nKind; }
    int noDcCount() const { return int(m_noDc.size()); }
    int integratorCount() const { return int(m_integrators.size()); }
    CIirFiltrNoDC* noDc(int i) const { return m_noDc[std::size_t(i)].get(); }
    CIirFiltrSimple* integrator(int i) const { return m_integrators[std::size_t(i)].get(); }

private:
    bool m_bReady = false;
    std::int32_t m_nKind = 0;
    std::vector<std::unique_ptr<CIirFiltrSimple>> m_integrators;
    std::vector<std::unique_ptr<CIirFiltrNoDC>> m_noDc;
    int m_nNoDc = 0;
    int m_nIntegrators = 0;
    float* m_pParameter = nullptr;
};

} // namespace kuv
