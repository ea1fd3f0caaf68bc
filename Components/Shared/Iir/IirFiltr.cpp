/*
 * Designs IIR filters from a type, a cut-off and the current sampling rate, and runs them over
 * blocks of samples. The base class owns the state and does the filtering, while derived classes
 * override SetType to compute taps and finish in CreateState, which decides readiness. Reinit goes
 * back through the same virtual SetType, so a changed rate takes effect only there or at a new
 * SetType. The band filter drives a high-pass and a low-pass section that read one shared rate
 * pointer. The order of calls is SetParameter, then SetType or SetBand, then Filter.
 */
#include "IirFiltr.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kuv {

// ---- CCustomIirFiltr ------------------------------------------------------------------------------

CCustomIirFiltr::~CCustomIirFiltr() = default;

// The pointer is kept even when false is returned, so the rate may be filled in later, before
// SetType. NaN also gives false.
bool CCustomIirFiltr::SetParameter(float* parameter) {
    m_pParameter = parameter;
    return parameter && *parameter > 0.0f;
}

bool CCustomIirFiltr::SetType(std::uint32_t type, float) {
    if (type != IIR_NONE) return false;
    m_nType = IIR_NONE;
    return true;
}

bool CCustomIirFiltr::Filter(const float* source, float* destination, int length) {
    return m_bReady && m_state.run(source, destination, length);
}

bool CCustomIirFiltr::FilterInPlace(float* samples, int length) {
    return m_bReady && m_state.runInPlace(samples, length);
}

bool CCustomIirFiltr::Reinit() {
    if (!m_bReady || m_nType == IIR_NONE) return false;
    // Dispatches to the derived class, which recomputes its taps from the rate as it is now.
    return SetType(m_nType, m_fFrequency);
}

bool CCustomIirFiltr::CreateState(const float* taps, int order) {
    m_bReady = m_state.create(taps, order);
    return m_bReady;
}

// ---- CIirFiltrSimple ------------------------------------------------------------------------------

namespace {

// An order N uses the first 2 (N + 1) taps: four for order 1, six for order 2. Unused places are
// zero.
struct SimpleTaps {
    std::uint32_t type;
    int order;
    float taps[6];
};

// B0..BN, A0..AN before scaling by the rate.
constexpr SimpleTaps kSimpleTaps[] = {
    {IIR_PASS, 1, {1.0f, 0.0f, 1.0f, 0.0f}},
    {IIR_DIFF1, 2, {0.5f, 0.0f, -0.5f, 1.0f, 0.0f, 0.0f}},
    {IIR_DIFF2, 2, {1.0f, -2.0f, 1.0f, 1.0f, 0.0f, 0.0f}},
    {IIR_INTEGRATE, 1, {0.5f, 0.5f, 1.0f, -1.0f}},
    {IIR_INTEGRATE_G, 1, {4903.5f, 4903.5f, 1.0f, -1.0f}},
    {IIR_INTEGRATE_MM, 1, {500.0f, 500.0f, 1.0f, -1.0f}},
};

} // namespace

bool CIirFiltrSimple::SetType(std::uint32_t type, float) {
    const SimpleTaps* set = nullptr;
    for (const SimpleTaps& s : kSimpleTaps)
        if (s.type == type) set = &s;
    // The taps scale with the rate; without a finite rate above 0 they would be
    // zero, negative or infinite.
    const float x = m_pParameter ? *m_pParameter : 0.0f;
    if (!set || !(x > 0.0f) || !std::isfinite(x)) {
        m_bReady = false;
        return false;
    }
    // Stored only after the checks, so a refused call leaves the previous type in place.
    m_nType = type;
    std::copy(std::begin(set->taps), std::end(set->taps), m_fTaps);
    switch (type) {
    // At 100 Hz the taps become 50, 0, -50. A ramp rising 0.01 per sample differs by 0.02 over two
    // samples, which gives 1 per second.
    case IIR_DIFF1:
        m_fTaps[0] *= x;
        m_fTaps[2] *= x;
        break;
    case IIR_DIFF2:
        for (int i = 0; i < 3; ++i) m_fTaps[i] *= x * x;
        break;
    // Only the feed-forward taps take the rate; the feedback taps 1, -1 form the running sum and
    // must stay exact. At 100 Hz type 4 has 0.005 twice, so a constant input of 1 adds 0.01 per
    // sample, or 1 per second.
    case IIR_INTEGRATE:
    case IIR_INTEGRATE_G:
    case IIR_INTEGRATE_MM:
        m_fTaps[0] /= x;
        m_fTaps[1] /= x;
        break;
    default:
        break;
    }
    m_bReady = true;
    return CreateState(m_fTaps, set->order);
}

// ---- CIirFiltrInternal ----------------------------------------------------------------------------

bool CIirFiltrInternal::SetType(std::uint32_t type, float frequency) {
    if (type != IIR_LOWPASS && type != IIR_HIGHPASS) {
        m_bReady = false;
        return false;
    }
    m_nType = type;
    // A rate not above 0 (or not a number) designs nothing.
    const float fs = m_pParameter ? *m_pParameter : 0.0f;
    if (!(fs > 0.0f) || !std::isfinite(fs)) {
        m_bReady = false;
        return false;
    }
    float applied = 0.0f;
    if (frequency > 0.0f) {
        // Keeps the cut-off off both ends of the band, 0 and half the rate. At 100 Hz lower is
        // max(0.004, 0.002) = 0.004 and upper 49.996; below about 70.7 Hz the second term is the
        // larger.
        const float lower = std::max(fs / 25000.0f, 0.2f / fs);
        const float upper = fs * 0.5f - lower;
        applied = frequency < lower ? lower : frequency > upper ? upper : frequency;
    }
    // The clamped value is stored, not the requested one, so Reinit at another rate starts from
    // it.
    m_fFrequency = applied;
    // A cut-off not above 0 arrives here as 0, which the generator below refuses with an error
    // status.
    const float r = applied / fs;
    m_nOrder = 2;
    if (m_bAutoOrder) {
        // Compared as floats, so that a relative cut-off of 0.05 is not above 0.05.
        const float d = r > 0.25f ? 0.5f - r : r;
        // At 100 Hz, 5 Hz gives r = 0.05 and order 4, while 35 Hz gives r = 0.35, d = 0.15 and
        // order 8.
        m_nOrder = d > 0.2f ? 10 : d > 0.1f ? 8 : d > 0.05f ? 6 : d > 0.01f ? 4 : 2;
    }
    const IppStatus st = type == IIR_LOWPASS
                             ? ippsIIRGenLowpass_64f(double(r), 0.0, m_nOrder, m_dTaps, ippButterworth)
                             : ippsIIRGenHighpass_64f(double(r), 0.0, m_nOrder, m_dTaps, ippButterworth);
    m_bReady = st == ippStsNoErr;
    if (!m_bReady) return false;
    // Designed in double, run in single precision. Both tap sets have N + 1 values, so order 10
    // fills all 22 places.
    ippsConvert_64f32f(m_dTaps, m_fTaps, 2 * m_nOrder + 2);
    return CreateState(m_fTaps, m_nOrder);
}

// ---- CIirFiltrBand --------------------------------------------------------------------------------

CIirFiltrBand::CIirFiltrBand(float* rate)
    : m_pHighPass(std::make_unique<CIirFiltrInternal>()), m_pLowPass(std::make_unique<CIirFiltrInternal>()) {
    // The results can be ignored: each section keeps the pointer anyway and checks the rate when
    // it is designed.
    m_pLowPass->SetParameter(rate);
    m_pHighPass->SetParameter(rate);
}

CIirFiltrBand::~CIirFiltrBand() = default;

bool CIirFiltrBand::SetParameter(float* rate) {
    if (!m_pHighPass) m_pHighPass = std::make_unique<CIirFiltrInternal>();
    if (!m_pLowPass) m_pLowPass = std::make_unique<CIirFiltrInternal>();
    const bool low = m_pLowPass->SetParameter(rate);
    const bool high = m_pHighPass->SetParameter(rate);
    if (low && high) return true;
    // After this SetBand fails for any edge above 0 until a later SetParameter makes the sections
    // again.
    m_pHighPass.reset();
    m_pLowPass.reset();
    m_bReady = false;
    return false;
}

bool CIirFiltrBand::SetBand(float lowEdge, float highEdge) {
    // Resets the kind, so a band-stop has to be chosen with SetKind after this call.
    m_nType = IIR_BANDPASS;
    m_bHighPass = lowEdge > 0.0f;
    m_bLowPass = highEdge > 0.0f;
    // With neither edge above 0 this stays true and the filter is ready as a plain copy.
    bool ok = true;
    if (m_bHighPass) ok = m_pHighPass && m_pHighPass->SetType(IIR_HIGHPASS, lowEdge);
    if (ok && m_bLowPass) ok = m_pLowPass && m_pLowPass->SetType(IIR_LOWPASS, highEdge);
    m_bReady = ok;
    return m_bReady;
}

bool CIirFiltrBand::Filter(const float* source, float* destination, int count) {
    if (!m_bReady || !source || !destination || count <= 0) return false;
    if (m_bHighPass && m_bLowPass) {
        if (m_nType == IIR_BANDPASS)
            return m_pHighPass->Filter(source, destination, count) && m_pLowPass->FilterInPlace(destination, count);
        try {
            // Only grows, so later blocks of the same or a smaller size do not allocate.
            if (m_work.size() < std::size_t(count)) m_work.resize(std::size_t(count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // The low-pass output goes to the work buffer first because source and destination may be
        // the same; the high-pass then overwrites the input, and the sum is formed last.
        return m_pLowPass->Filter(source, m_work.data(), count) && m_pHighPass->Filter(source, destination, count) &&
               ippsAdd_32f_I(m_work.data(), destination, count) == ippStsNoErr;
    }
    if (m_bHighPass) return m_pHighPass->Filter(source, destination, count);
    if (m_bLowPass) return m_pLowPass->Filter(source, destination, count);
    if (source != destination) std::copy(source, source + count, destination);
    return true;
}

} // namespace kuv
