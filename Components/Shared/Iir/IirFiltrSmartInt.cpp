/*
 * Integrates a signal once or twice while keeping offset and drift from building up. CIirFiltrNoDC
 * designs one high-pass biquad and runs it twice in double precision. CIirFiltrSmartInt alternates
 * such stages with trapezoidal integrators, starting and ending with a high-pass. SetParameter
 * must come before Configure, because the sections receive the rate pointer when they are created.
 */
#include "IirFiltrSmartInt.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kuv {

// ---- CIirFiltrNoDC --------------------------------------------------------------------------------

CIirFiltrNoDC::~CIirFiltrNoDC() { FreeStates(); }

void CIirFiltrNoDC::FreeStates() {
    for (IirState<double>& s : m_states) s.reset();
}

bool CIirFiltrNoDC::Design() {
    const float rate = m_pParameter ? *m_pParameter : 0.0f;
    if (!(rate > 0.0f) || !std::isfinite(rate)) return false;
    // A second-order Butterworth high-pass (Q = 1/sqrt 2) at 0.2 Hz, at least
    // 1e-5 of the rate; 0.2 is the float constant.
    const double pi = 3.14159265358979323846;
    // The cut-off relative to the rate, as an angle. At 200 Hz it is 0.001; above 20000 Hz the
    // floor of 1e-5 takes over and the cut-off rises above 0.2 Hz.
    const double w = 2.0 * pi * std::max(double(0.2f) / double(rate), 1e-5);
    // sin(w) / (2 Q), where 2 Q is the square root of 2.
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    // With the middle tap at minus twice the outer ones, the feed-forward taps sum to zero, which
    // is what removes a constant level.
    m_dTaps[0] = m_dTaps[2] = (1.0 + c) / 2.0 / (1.0 + alpha);
    m_dTaps[1] = -(1.0 + c) / (1.0 + alpha);
    m_dTaps[3] = 1.0;
    m_dTaps[4] = -2.0 * c / (1.0 + alpha);
    m_dTaps[5] = (1.0 - alpha) / (1.0 + alpha);
    FreeStates();
    bool ok = true;
    // create stands first so that both states are made even if one fails.
    for (IirState<double>& s : m_states) ok = s.create(m_dTaps, 2) && ok;
    return ok;
}

bool CIirFiltrNoDC::SetMode(int mode) {
    m_bReady = mode == 1 && Design();
    return m_bReady;
}

// Overrides the base version, which would go through SetType; this class is designed by SetMode
// and the base SetType accepts only IIR_NONE.
bool CIirFiltrNoDC::Reinit() {
    if (!m_bReady) return false;
    m_bReady = Design();
    return m_bReady;
}

bool CIirFiltrNoDC::Filter(const float* source, float* destination, int length) {
    if (!m_bReady || !source || !destination || length <= 0) return false;
    try {
        if (m_work.size() != std::size_t(length)) m_work.resize(std::size_t(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    double* w = m_work.data();
    // The samples pass through both biquads in the work buffer, and the destination is written
    // only by the last step. That is why source and destination may be the same.
    return ippsConvert_32f64f(source, w, length) == ippStsNoErr &&
           m_states[0].runInPlace(w, length) &&
           m_states[1].runInPlace(w, length) &&
           ippsConvert_64f32f(w, destination, length) == ippStsNoErr;
}

bool CIirFiltrNoDC::FilterInPlace(float* samples, int length) { return Filter(samples, samples, length); }

// ---- CIirFiltrSmartInt ----------------------------------------------------------------------------

CIirFiltrSmartInt::~CIirFiltrSmartInt() { FreeFilters(); }

bool CIirFiltrSmartInt::SetParameter(float* rate) {
    // Existing sections keep the pointer they were created with. A new pointer reaches them at the
    // next Configure or CreateFilters; a new value behind the old pointer needs only Reinit.
    m_pParameter = rate;
    return rate && *rate > 0.0f;
}

void CIirFiltrSmartInt::SetSectionCounts(int noDcCount, int integratorCount) {
    m_nNoDc = std::max(noDcCount, 0);
    m_nIntegrators = std::max(integratorCount, 0);
}

bool CIirFiltrSmartInt::Configure(int integrations) {
    m_bReady = false;
    if (integrations != 1 && integrations != 2) return false;
    m_nKind = integrations == 1 ? 7 : 10;
    FreeFilters();
    // One high-pass more than integrators: 2 and 1, or 3 and 2. Filter refuses any other
    // proportion.
    SetSectionCounts(integrations + 1, integrations);
    // CreateFilters sets only the second integrator, so the first gets its type here. The
    // short-circuit keeps the index from being used when creation failed.
    m_bReady = CreateFilters() && m_integrators[0]->SetType(IIR_INTEGRATE, 0.0f);
    return m_bReady;
}

bool CIirFiltrSmartInt::CreateFilters() {
    bool ok = true;
    try {
        m_noDc.clear();
        m_integrators.clear();
        for (int i = 0; i < m_nNoDc; ++i) {
            m_noDc.push_back(std::make_unique<CIirFiltrNoDC>());
            // Once ok is false the loops still create the objects, so the counts match the
            // request, but configure no more of them.
            if (ok) ok = m_noDc.back()->SetParameter(m_pParameter);
            if (ok) ok = m_noDc.back()->SetMode(1);
        }
        for (int i = 0; i < m_nIntegrators; ++i) {
            m_integrators.push_back(std::make_unique<CIirFiltrSimple>());
            if (ok) ok = m_integrators.back()->SetParameter(m_pParameter);
        }
        if (ok && m_nIntegrators == 2) ok = m_integrators[1]->SetType(IIR_INTEGRATE, 0.0f);
    } catch (const std::bad_alloc&) {
        // Out of memory: the chain stays not ready.
        return false;
    }
    return ok;
}

void CIirFiltrSmartInt::FreeFilters() {
    m_integrators.clear();
    m_noDc.clear();
}

bool CIirFiltrSmartInt::Filter(const float* source, float* destination, int count) {
    if (!m_bReady || !source || !destination || count <= 0) return false;
    if (m_noDc.size() != m_integrators.size() + 1) return false;
    // Every section must be usable before anything is written.
    for (const auto& f : m_noDc)
        if (!f->IsReady()) return false;
    for (const auto& f : m_integrators)
        if (!f->IsReady()) return false;
    if (!m_noDc[0]->Filter(source, destination, count)) return false;
    // Each integrator is followed directly by its high-pass, so the offset left by the first
    // integration is removed before the second could turn it into a ramp. All of this runs in
    // place on the destination.
    for (std::size_t i = 0; i < m_integrators.size(); ++i)
        if (!m_integrators[i]->FilterInPlace(destination, count) || !m_noDc[i + 1]->FilterInPlace(destination, count))
            return false;
    return true;
}

bool CIirFiltrSmartInt::Reinit() {
    if (!m_bReady) return false;
    bool ok = true;
    // Stops redesigning at the first failure. The chain is then not ready, and since Reinit needs
    // a ready chain, Configure has to be called again.
    for (const auto& f : m_noDc)
        if (ok) ok = f->Reinit();
    for (const auto& f : m_integrators)
        if (ok) ok = f->Reinit();
    m_bReady = ok;
    return ok;
}

} // namespace kuv
