/*
 * Keeps two banks of low-pass filters, one filter per point in each, and turns an array of values
 * into the differences between the banks. The setters limit their argument and pass it on through
 * setUpBank; a new point count also sets the flag that makes Process take its next array as a
 * starting level. From then on the filters see only departures from that level, so SetPointsNumber
 * and one priming call must come before any output.
 */
#include "HydroslopeFilter.h"

#include <algorithm>
#include <cmath>

namespace kuv::lds {

CHydroslopeFilter::CHydroslopeFilter() {
    // priming steps follow the default cut-offs from the start
    m_nPriming[0] = primingFor(m_dCutoff[0]);
    m_nPriming[1] = primingFor(m_dCutoff[1]);
}

// Adding 0.5 before truncation rounds to nearest: a cut-off of 0.3 gives 3.33 and so 3. The floor
// of 0.0001 on the cut-off keeps the result at or below 10000.
int CHydroslopeFilter::primingFor(double cutoff) { return int(1.0 / cutoff + 0.5); }

bool CHydroslopeFilter::SetPointsNumber(int n) {
    n = std::clamp(n, kMinPoints, kMaxPoints);
    if (n == m_nPoints) return false;
    // Emptying the banks makes setUpBank create every filter anew; a resize alone would keep the
    // first filters with their old state.
    m_bank[0].clear();
    m_bank[1].clear();
    m_nPoints = n;
    m_input.assign(std::size_t(n), 0.0);
    m_level.assign(std::size_t(n), 0.0);
    m_output[0].assign(std::size_t(n), 0.0);
    m_output[1].assign(std::size_t(n), 0.0);
    setUpBank(0);
    setUpBank(1);
    m_bReprime = true;
    return true;
}

void CHydroslopeFilter::SetCutoffFrequency1(double value) {
    m_dCutoff[0] = std::isnan(value) ? kMinCutoff : std::max(value, kMinCutoff);
    m_nPriming[0] = primingFor(m_dCutoff[0]);
    setUpBank(0);
}

void CHydroslopeFilter::SetCutoffFrequency2(double value) {
    m_dCutoff[1] = std::isnan(value) ? kMinCutoff : std::max(value, kMinCutoff);
    m_nPriming[1] = primingFor(m_dCutoff[1]);
    setUpBank(1);
}

void CHydroslopeFilter::SetInputFrequency(double value) {
    m_dInputFrequency = std::isnan(value) ? 1.0 : std::clamp(value, kMinInputFrequency, kMaxInputFrequency);
    setUpBank(0);
    setUpBank(1);
}

void CHydroslopeFilter::setUpBank(int k) {
    auto& bank = m_bank[k];
    bank.resize(std::size_t(m_nPoints));
    for (auto& f : bank) {
        if (!f) f = std::make_unique<CIirFiltrInternalDouble>();
        f->setAutomaticOrder(true);
        // The filter receives the member's address, so this object must not move while its filters
        // exist.
        f->SetParameter(&m_dInputFrequency);
        f->SetType(IIR_LOWPASS, m_dCutoff[k]);
    }
}

bool CHydroslopeFilter::Process(const float* values, int count, float* out) {
    if (!values || m_nPoints == 0 || count != m_nPoints) return false;
    for (int i = 0; i < m_nPoints; ++i) m_input[std::size_t(i)] = values[i];
    if (m_bReprime) {
        // Each filter starts in the steady state of its point's value: a zero
        // delay line for the departure from that value (the gain at 0 Hz is 1).
        for (int k = 0; k < 2; ++k)
            for (auto& f : m_bank[k]) f->Reinit();
        m_level = m_input;
        m_bReprime = false;
        return false;
    }
    // Returning before the loop leaves the filters where they were; this array does not advance
    // them.
    if (!out) return false;
    for (int i = 0; i < m_nPoints; ++i) {
        const double level = m_level[std::size_t(i)];
        // Primed at 100, a value of 103 enters as 3; outputs of 2 and 0.5 then give 1.5, the level
        // cancelling out.
        const double x = m_input[std::size_t(i)] - level;
        double y1 = 0.0, y2 = 0.0;
        m_bank[0][std::size_t(i)]->Filter(&x, &y1, 1);
        m_bank[1][std::size_t(i)]->Filter(&x, &y2, 1);
        m_output[0][std::size_t(i)] = y1 + level;
        m_output[1][std::size_t(i)] = y2 + level;
        out[i] = float(y1 - y2);
    }
    return true;
}

} // namespace kuv::lds
