/*
 * Designs and runs recursive filters: integrators and differentiators with fixed formulas,
 * Butterworth sections, and a band filter that joins two such sections. SetType reads the rate,
 * works out the taps and hands them to CreateState, whose result decides whether the filter is
 * ready; the filter calls then only run the stored state. For the band filter the order is
 * SetParameter, SetBand, then SetKind if wanted, since SetBand puts the kind back to IIR_BANDPASS.
 */
#include "IirFiltrDouble.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kuv {

// ---- CCustomIirFiltrDouble ------------------------------------------------------------------------

CCustomIirFiltrDouble::~CCustomIirFiltrDouble() = default;

bool CCustomIirFiltrDouble::SetParameter(double* rate) {
    // The pointer is kept even when the result is false, so a valid rate written there later is
    // found by the next SetType. The double has to outlive its use by the filter.
    m_pRate = rate;
    return rate && *rate > 0.0;
}

bool CCustomIirFiltrDouble::SetType(std::uint32_t type, double) {
    if (type != IIR_NONE) return false;
    m_nType = IIR_NONE;
    return true;
}

bool CCustomIirFiltrDouble::Filter(const double* source, double* destination, int count) {
    return m_bReady && m_state.run(source, destination, count);
}

bool CCustomIirFiltrDouble::FilterInPlace(double* samples, int count) {
    return m_bReady && m_state.runInPlace(samples, count);
}

bool CCustomIirFiltrDouble::Reinit() {
    if (!m_bReady || m_nType == IIR_NONE) return false;
    // For a Butterworth section the stored parameter is the clamped cut-off: 60 Hz requested at a
    // rate of 100 is kept as 49.9998, and a Reinit at 200 starts from that value.
    return SetType(m_nType, m_dParameter);
}

bool CCustomIirFiltrDouble::CreateState(const double* taps, int order) {
    m_bReady = m_state.create(taps, order);
    return m_bReady;
}

double CCustomIirFiltrDouble::rate() const {
    const double fs = m_pRate ? *m_pRate : 0.0;
    return std::isfinite(fs) ? fs : 0.0;
}

// ---- CIirFiltrSimpleDouble ------------------------------------------------------------------------

bool CIirFiltrSimpleDouble::SetType(std::uint32_t type, double) {
    const double fs = rate();
    const bool known = type == IIR_PASS || type == IIR_DIFF1 || type == IIR_DIFF2 || type == IIR_INTEGRATE ||
                       type == IIR_INTEGRATE_G || type == IIR_INTEGRATE_MM;
    // The taps scale with the rate; without one above 0 they would be zero, negative or infinite.
    if (!known || !(fs > 0.0)) {
        m_bReady = false;
        return false;
    }
    m_nType = type;
    // The taps are b0 .. bn, then a0 .. an, so a0 sits at index 2 for order 1 and at index 3 for
    // order 2. Without the clearing, IIR_PASS after IIR_DIFF2 would inherit a b1 and a feedback
    // tap.
    std::fill(std::begin(m_dTaps), std::end(m_dTaps), 0.0);
    // The widened float is about 9.80700016, so a double literal here would change the results
    // slightly.
    const double g = 1000.0 * double(9.807f);
    auto first = [&](double b0, double b1) {
        m_nOrder = 1;
        m_dTaps[0] = b0;
        m_dTaps[1] = b1;
        m_dTaps[2] = 1.0;
        m_dTaps[3] = -1.0;
    };
    switch (type) {
    case IIR_PASS:
        m_nOrder = 1;
        m_dTaps[0] = 1.0;
        m_dTaps[2] = 1.0;
        break;
    case IIR_DIFF1:
        m_nOrder = 2;
        m_dTaps[0] = 0.5 * fs;
        m_dTaps[2] = -0.5 * fs;
        m_dTaps[3] = 1.0;
        break;
    case IIR_DIFF2:
        m_nOrder = 2;
        m_dTaps[0] = fs * fs;
        m_dTaps[1] = -2.0 * fs * fs;
        m_dTaps[2] = fs * fs;
        m_dTaps[3] = 1.0;
        break;
    // The weights sum to 1, so a constant input adds input / rate per sample. At 100 Hz a steady 1
    // gives 0.00875 first and 0.01 more each time: 0.99875 after 100 samples.
    case IIR_INTEGRATE: first(0.875 / fs, 0.125 / fs); break;
    case IIR_INTEGRATE_G: first(0.875 * g / fs, 0.125 * g / fs); break;
    default: first(875.0 / fs, 125.0 / fs); break;
    }
    m_bReady = true;
    return CreateState(m_dTaps, m_nOrder);
}

// ---- CIirFiltrInternalDouble ----------------------------------------------------------------------

int CIirFiltrInternalDouble::orderFor(double r) {
    // Mirrors the upper half onto the lower: 0.47 and 0.03 both give order 8. The limits are
    // strict, so exactly 0.05 yields 8, not 10. No result may exceed kMaxOrder, which sizes the
    // tap array.
    const double d = r > 0.25 ? 0.5 - r : r;
    return d > 0.1 ? 12 : d > 0.05 ? 10 : d > 0.02 ? 8 : d > 0.005 ? 6 : d > 0.0001 ? 4 : 2;
}

bool CIirFiltrInternalDouble::SetType(std::uint32_t type, double cutoff) {
    if (type != IIR_LOWPASS && type != IIR_HIGHPASS) {
        m_bReady = false;
        return false;
    }
    m_nType = type;
    const double fs = rate();
    if (!(fs > 0.0)) {
        m_bReady = false;
        return false;
    }
    double applied = 0.0;
    // A cut-off of 0, below 0 or NaN stays at 0, which the tap generator refuses. At 100 Hz the
    // others are held between 0.0002 and 49.9998.
    if (cutoff > 0.0) {
        const double lower = fs / 500000.0;
        const double upper = fs * 0.5 - lower;
        applied = cutoff < lower ? lower : cutoff > upper ? upper : cutoff;
    }
    m_dParameter = applied;
    const double r = applied / fs;
    m_nOrder = m_bAutoOrder ? orderFor(r) : 2;
    const IppStatus st = type == IIR_LOWPASS ? ippsIIRGenLowpass_64f(r, 0.0, m_nOrder, m_dTaps, ippButterworth)
                                             : ippsIIRGenHighpass_64f(r, 0.0, m_nOrder, m_dTaps, ippButterworth);
    m_bReady = st == ippStsNoErr;
    if (!m_bReady) return false;
    return CreateState(m_dTaps, m_nOrder);
}

// ---- CIirFiltrBandDouble --------------------------------------------------------------------------

CIirFiltrBandDouble::~CIirFiltrBandDouble() = default;

bool CIirFiltrBandDouble::SetParameter(double* rate) {
    if (!m_pHighPass) m_pHighPass = std::make_unique<CIirFiltrInternalDouble>();
    if (!m_pLowPass) m_pLowPass = std::make_unique<CIirFiltrInternalDouble>();
    const bool low = m_pLowPass->SetParameter(rate);
    const bool high = m_pHighPass->SetParameter(rate);
    // Clearing ready along with the sections keeps Filter from reaching the empty pointers.
    if (low && high) return true;
    m_pHighPass.reset();
    m_pLowPass.reset();
    m_bReady = false;
    return false;
}

bool CIirFiltrBandDouble::SetBand(double lowEdge, double highEdge) {
    m_nType = IIR_BANDPASS;
    m_bHighPass = lowEdge > 0.0;
    m_bLowPass = highEdge > 0.0;
    bool high = true, low = true;
    // The null tests make a call before SetParameter fail when an edge is above 0. A section that
    // is not used keeps its old design, and the flags keep Filter away from it.
    if (m_bHighPass) high = m_pHighPass && m_pHighPass->SetType(IIR_HIGHPASS, lowEdge);
    if (m_bLowPass) low = m_pLowPass && m_pLowPass->SetType(IIR_LOWPASS, highEdge);
    m_bReady = high && low;
    return m_bReady;
}

bool CIirFiltrBandDouble::Filter(double* samples, int count) {
    if (!m_bReady) return false;
    if (!samples || count <= 0) return false;
    if (m_bHighPass && m_bLowPass) {
        // Any other kind takes the parallel path below. With a single section in use the kind has
        // no effect.
        if (m_nType == IIR_BANDPASS)
            return m_pHighPass->FilterInPlace(samples, count) && m_pLowPass->FilterInPlace(samples, count);
        if (count > kMaxWork) return false;
        try {
            if (m_work.size() < std::size_t(count)) {
                // Releasing the old block first avoids copying values that are about to be
                // overwritten.
                m_work.clear();
                m_work.shrink_to_fit();
                m_work.resize(std::size_t(count));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        // The high-pass output goes aside first, so a failure leaves the data as they were.
        if (!m_pHighPass->Filter(samples, m_work.data(), count)) return false;
        return m_pLowPass->FilterInPlace(samples, count) && ippsAdd_64f_I(m_work.data(), samples, count) == ippStsNoErr;
    }
    if (m_bHighPass) return m_pHighPass->FilterInPlace(samples, count);
    if (m_bLowPass) return m_pLowPass->FilterInPlace(samples, count);
    return true;
}

} // namespace kuv
