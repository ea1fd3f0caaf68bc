/*
 * Decides whether a block of three-component seismic samples holds a real event or a false one.
 * Each classifier compares the quiet samples at the start of the block with the rest, writes a 0
 * or 1 with its measure into its own result, and VoteFalseEvent later combines those stored
 * results by role. Settings flow from a configuration structure into the classifier's block, and
 * WriteConfig then refreshes what is derived from them. Configuration must therefore come before
 * Calculate, and Calculate before the vote. The filter-based classifiers also carry filter
 * history, so they handle the quiet segment before the event segment.
 */
#include "FalseEventClassifiers.h"

#include <KuvIpp.h>
#include <KuvTools.h>
#include <PacketFdwt.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace kuv::algorithm::dsp::seismo {

using namespace kuv::seismo;

namespace {

constexpr std::uint32_t kResultSize = sizeof(Ssm_res_Algr_Custom);

// a / b as the result fields carry it: 0 when b is not above 0.
float safeRatio(double a, double b) { return b > 0.0 ? float(a / b) : 0.0f; }

// Turns a failed allocation into false, so that a Calculate can answer with a code instead of
// throwing. Growing keeps the old elements, so callers overwrite whatever they read afterwards.
template <class V>
bool sizeTo(V& v, std::size_t n) {
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

// ---- base ----

CCustomFalseEvent::CCustomFalseEvent(const char* name, std::uint8_t signalSelector, std::int32_t role)
    : m_nSignalSelector(signalSelector), m_nRole(role) {
    ktOpenStructure(&m_result.header, SSM_RES_ALGR_CUSTOM, kResultSize);
    // strncpy may fill the field without a terminator; the last byte is left out and stays zero
    // from the member's initialiser, so Name() is a terminated string even for a name that is cut.
    std::strncpy(m_result.name, name, sizeof m_result.name - 1);
}

CCustomFalseEvent::~CCustomFalseEvent() = default;

int CCustomFalseEvent::SetConfig(const KuvHeader* config, double time) {
    // LoadValues changes nothing when it refuses (invalid, another type, too short).
    if (const int rc = Block().LoadValues(config); rc != KT_OK) return rc;
    // The virtual call lets each classifier recompute what it derives from the block: the reported
    // threshold, the window lengths or the filters. Changing a block value directly needs the same
    // call before those follow.
    return WriteConfig(time);
}

// These defaults only answer with a code: a derived class that forgets to override one still
// links, but configuring or calculating fails at run time.
int CCustomFalseEvent::WriteConfig(double) { return FE_E_CONFIG; }
int CCustomFalseEvent::Calculate(const float*, const float*, const float*, std::int32_t) { return FE_E_NOTIMPL; }
int CCustomFalseEvent::Spare() { return FE_E_NOTIMPL; }
int CCustomFalseEvent::Reinit() { return 0; }

// 100 samples are refused and 101 taken. A refusal keeps the previous length, which is 2000 until
// something else is set.
bool CCustomFalseEvent::AdoptPreHistory(std::int32_t samples) {
    if (samples <= 100) return false;
    m_nPreHistory = samples;
    return true;
}

// valueThreshold is left alone because WriteConfig puts it there and it has to outlast many
// calculations. Polarization, which learns its threshold from the data, resets it itself.
void CCustomFalseEvent::ClearResult() {
    m_result.result = 0;
    m_result.value = 0.0f;
    m_result.valueSNR = 0.0f;
}

// The time is set while the structure is still open. The structure is closed even if the time is
// refused, and the caller gets the code of the time stamp.
int CCustomFalseEvent::WriteOwnStructure(double time) {
    m_config.words = Block().WriteStructure();
    KuvHeader* h = m_config.Header();
    if (!h) return KT_E_SIZE;
    const int rc = ktSetStructureTimeLocal(h, time);
    ktCloseStructure(h);
    return rc;
}

// With a pre-history of 2000, a block of 3000 splits into 2000 quiet and 1000 event samples, while
// a block of 1500 is all quiet and leaves an empty event segment. The inner max keeps the upper
// bound from dropping below 0, which std::clamp requires.
std::int32_t CCustomFalseEvent::Split(std::int32_t count) const {
    return std::clamp(m_nPreHistory, std::int32_t(0), std::max(count, std::int32_t(0)));
}

// ---- blocks ----

Ssm_cfg_Algr_AmplRatioProxy::Ssm_cfg_Algr_AmplRatioProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_AMPLRATIO, sizeof(Ssm_cfg_Algr_AmplRatio)),
      thresholdAmpl(5.0f, 100.0f, "The threshold value for amplitude", 10.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_AmplRatioProxy::Fields() {
    // A field ties a name and a byte offset in the plain structure to the live parameter. The
    // entry points into this object, so the list must not outlive the block, and the offset must
    // be of the member that the parameter mirrors.
    return {{"thresholdAmpl", offsetof(Ssm_cfg_Algr_AmplRatio, thresholdAmpl), &thresholdAmpl}};
}

Ssm_cfg_Algr_CorrelationProxy::Ssm_cfg_Algr_CorrelationProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_CORRELATION, sizeof(Ssm_cfg_Algr_Correlation)),
      threshold(0.1f, 10.0f, "Threshold of correlation", 3.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_CorrelationProxy::Fields() {
    return {{"threshold", offsetof(Ssm_cfg_Algr_Correlation, threshold), &threshold}};
}

Ssm_cfg_Algr_UnipolarClickProxy::Ssm_cfg_Algr_UnipolarClickProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_UNIPOLARCLICK, sizeof(Ssm_cfg_Algr_UnipolarClick)),
      thresholdRatio(1.0f, 100.0f, "Relation of thresholds", 3.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_UnipolarClickProxy::Fields() {
    return {{"thresholdRatio", offsetof(Ssm_cfg_Algr_UnipolarClick, thresholdRatio), &thresholdRatio}};
}

Ssm_cfg_Algr_PolarProxy::Ssm_cfg_Algr_PolarProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_POLAR, sizeof(Ssm_cfg_Algr_Polar)),
      TimeAverArray(0.1f, 1.0f, "Time averaging for matrix elements, sec", 0.2f),
      TimeAverSignal(1.0f, 60.0f, "Time averaging for signal, sec", 10.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_PolarProxy::Fields() {
    return {{"TimeAverArray", offsetof(Ssm_cfg_Algr_Polar, TimeAverArray), &TimeAverArray},
            {"TimeAverSignal", offsetof(Ssm_cfg_Algr_Polar, TimeAverSignal), &TimeAverSignal}};
}

Ssm_cfg_Algr_BroadBandNoiseProxy::Ssm_cfg_Algr_BroadBandNoiseProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_BROADBANDNOISE, sizeof(Ssm_cfg_Algr_BroadBandNoise)),
      threshold(0.1f, 10.0f, "The threshold value of ratio HighPart/LowPart energy", 2.0f),
      freqStart(0.1f, 10.0f, "The start frequency value, Hz", 1.0f),
      freqBoundary(5.0f, 30.0f, "The frequency value at the boundary between the signal and noise, Hz", 10.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_BroadBandNoiseProxy::Fields() {
    return {{"threshold", offsetof(Ssm_cfg_Algr_BroadBandNoise, threshold), &threshold},
            {"freqStart", offsetof(Ssm_cfg_Algr_BroadBandNoise, freqStart), &freqStart},
            {"freqBoundary", offsetof(Ssm_cfg_Algr_BroadBandNoise, freqBoundary), &freqBoundary}};
}

// Type and level span the whole 32-bit range here. Whether a combination is usable shows only when
// the transform is set up during Calculate, which then answers FE_E_STEP.
Ssm_cfg_Algr_WaveletProxy::Ssm_cfg_Algr_WaveletProxy()
    : CAlgorithmParameterSet(SSM_CFG_ALGR_WAVELET, sizeof(Ssm_cfg_Algr_Wavelet)),
      typeFDWT(0u, 0xFFFFFFFFu, "Type FDWT for wavelet-filtration", 2u),
      levelFDWT(0u, 0xFFFFFFFFu, "Level FDWT for wavelet-filtration", 4u),
      thresholdPercent(10.0f, 90.0f, "Threshold of number not zero value in percent", 17.0f) {}
std::vector<CAlgorithmParameterSet::Field> Ssm_cfg_Algr_WaveletProxy::Fields() {
    return {{"typeFDWT", offsetof(Ssm_cfg_Algr_Wavelet, typeFDWT), &typeFDWT},
            {"levelFDWT", offsetof(Ssm_cfg_Algr_Wavelet, levelFDWT), &levelFDWT},
            {"thresholdPercent", offsetof(Ssm_cfg_Algr_Wavelet, thresholdPercent), &thresholdPercent}};
}

// ---- amplitude ratio ----

namespace {

// A NaN sample is passed over, because std::max keeps its first argument when the comparison is
// false. An empty range gives 0.
float peakAbs(const float* s, std::int32_t from, std::int32_t n) {
    float top = 0.0f;
    for (std::int32_t i = from; i < from + n; ++i) top = std::max(top, std::fabs(s[i]));
    return top;
}

// The order of the arguments does not matter: 2 and 8 give 4, as do 8 and 2. A zero or NaN on
// either side gives 0 instead of an infinite ratio, so a dead axis cannot trigger a detection by
// itself.
double peakRatio(double a, double b) { return a > 0.0 && b > 0.0 ? std::max(a, b) / std::min(a, b) : 0.0; }

} // namespace

// Inside a constructor the call resolves to this class's own WriteConfig, and m_block is already
// built, so the configuration structure exists from the start. The base constructor could not do
// this, as Block() is still pure there.
CAmplRatio::CAmplRatio() : CCustomFalseEvent("AmplRatio", 0, ROLE_FALSE_EVENT) { WriteConfig(0.0); }

int CAmplRatio::WriteConfig(double time) {
    m_result.valueThreshold = m_block.thresholdAmpl.GetValue();
    return WriteOwnStructure(time);
}

int CAmplRatio::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    ClearResult();
    if (count <= 0 || !x || !y || !z) return FE_E_ARGUMENT;
    const std::int32_t n = Split(count);
    // Peaks of 2, 8 and 1 on X, Y and Z give the pair ratios 8, 2 and 4, so the segment measures
    // 8. Pairs with a silent axis count as 0, and the remaining pair still decides.
    auto segment = [&](std::int32_t from, std::int32_t len) {
        if (len < 1) return 0.0;
        const double px = peakAbs(x, from, len), py = peakAbs(y, from, len), pz = peakAbs(z, from, len);
        return std::max({peakRatio(py, pz), peakRatio(px, pz), peakRatio(px, py)});
    };
    const double rn = segment(0, n);
    // When the pre-history fills the block this segment is empty and measures 0, so the result
    // stays 0. With 12 here and 1.5 in the quiet part, valueSNR is 8.
    const double re = segment(n, count - n);
    m_result.value = float(re);
    m_result.result = re > m_block.thresholdAmpl.GetValue() ? 1u : 0u;
    m_result.valueSNR = safeRatio(re, rn);
    return 0;
}

// ---- correlation ----

CFalseEventCorrelation::CFalseEventCorrelation() : CCustomFalseEvent("Correlation", 0, ROLE_ACTUAL_EVENT) {
    WriteConfig(0.0);
}

int CFalseEventCorrelation::WriteConfig(double time) {
    m_result.valueThreshold = m_block.threshold.GetValue();
    return WriteOwnStructure(time);
}

// Computes the correlation coefficient r after removing both means, then maps it so that a larger
// value means less alike: r = 1 gives 0, r = 0.5 gives 1 and r = 0.2 gives 4. An r of exactly 0
// gives 0, which avoids the division.
bool CFalseEventCorrelation::PairMeasure(const float* a, const float* b, std::int32_t n, double* d) {
    if (n < 1) return false;
    double ma = 0, mb = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double u = a[i] - ma, v = b[i] - mb;
        sab += u * v;
        saa += u * u;
        sbb += v * v;
    }
    // Written as a negation so that a NaN sum is refused together with a constant signal.
    if (!(saa > 0.0) || !(sbb > 0.0)) return false;
    // The sign is dropped, so two axes moving in exact opposition count as fully in step.
    const double r = std::fabs(sab / std::sqrt(saa * sbb));
    *d = r > 0.0 ? (1.0 - r) / r : 0.0;
    return std::isfinite(*d);
}

bool CFalseEventCorrelation::SegmentMeasure(const float* x, const float* y, const float* z, std::int32_t n,
                                            double* m) {
    double dxy = 0, dyz = 0, dzx = 0;
    // Each axis takes part in two pairs, so a single constant axis refuses the whole segment.
    // Otherwise the smallest measure wins, and the result can be 1 only if even the best matched
    // pair is above the threshold.
    if (!PairMeasure(x, y, n, &dxy) || !PairMeasure(y, z, n, &dyz) || !PairMeasure(z, x, n, &dzx)) return false;
    *m = std::min({dxy, dyz, dzx});
    return true;
}

int CFalseEventCorrelation::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    ClearResult();
    if (count <= 0 || !x || !y || !z) return FE_E_ARGUMENT;
    const std::int32_t n = Split(count);
    double mp = 0, me = 0;
    // A segment that cannot be measured, because it is empty or has a constant axis, is not an
    // error here: the call returns 0 and the cleared result stands.
    if (!SegmentMeasure(x, y, z, n, &mp)) return 0;
    if (!SegmentMeasure(x + n, y + n, z + n, count - n, &me)) return 0;
    m_result.value = float(me);
    m_result.result = me > m_block.threshold.GetValue() ? 1u : 0u;
    m_result.valueSNR = safeRatio(me, mp);
    return 0;
}

// ---- unipolar click ----

CUnipolarClick::CUnipolarClick() : CCustomFalseEvent("UnipolarClick", 1, ROLE_FALSE_EVENT) { WriteConfig(0.0); }

// One filter per axis, so that the history of one axis never runs into another.
void CUnipolarClick::SetUpFilters() {
    for (auto& f : m_filter) {
        f.SetParameter(&m_dFreq);
        f.SetType(IIR_DIFF1, 0.0);
    }
}

int CUnipolarClick::WriteConfig(double time) {
    m_result.valueThreshold = m_block.thresholdRatio.GetValue();
    SetUpFilters();
    return WriteOwnStructure(time);
}

int CUnipolarClick::Reinit() {
    bool ok = true;
    // Reinit stands before ok in the expression, so the remaining filters are restarted even after
    // one has failed. Calculate does not restart them, so history runs on from block to block
    // until this is called.
    for (auto& f : m_filter) ok = f.Reinit() && ok;
    return ok ? 0 : -1;
}

// Needs m_work sized to at least n, which Calculate does for the whole block. An empty segment
// counts as success with a measure of 0, and a segment of one or two samples is still filtered to
// move the history on.
bool CUnipolarClick::ChannelMeasure(int axis, const float* s, std::int32_t n, double* c) {
    *c = 0.0;
    if (n < 1) return true;
    for (std::int32_t i = 0; i < n; ++i) m_work[std::size_t(i)] = s[i];
    if (!m_filter[axis].FilterInPlace(m_work.data(), n)) return false;
    if (n <= 2) return true;
    // The derivative as the float buffers carry it; the first two samples are skipped.
    float mx = float(m_work[2]), mn = mx;
    // A derivative swinging between 9 and -2 gives 4.5, which is a click at a threshold of 3; a
    // balanced swing between 5 and -5 gives 1.
    for (std::int32_t i = 3; i < n; ++i) {
        const float v = float(m_work[std::size_t(i)]);
        mx = std::max(mx, v);
        mn = std::min(mn, v);
    }
    *c = peakRatio(std::fabs(double(mx)), std::fabs(double(mn)));
    return true;
}

bool CUnipolarClick::SegmentMeasure(const float* const axes[3], std::int32_t from, std::int32_t n, double* m,
                                    bool* flag) {
    *flag = false;
    *m = 0.0;
    // The loop goes on after an axis has raised the flag, since the other axes must be filtered
    // too to keep their histories continuous, and the largest measure is still wanted.
    for (int a = 0; a < 3; ++a) {
        double c = 0;
        if (!ChannelMeasure(a, axes[a] + from, n, &c)) return false;
        *m = std::max(*m, c);
        if (c > m_block.thresholdRatio.GetValue()) *flag = true;
    }
    return true;
}

int CUnipolarClick::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    ClearResult();
    if (count <= 0 || !x || !y || !z) return FE_E_ARGUMENT;
    if (!sizeTo(m_work, std::size_t(count))) return FE_E_BUFFER;
    const float* const axes[3] = {x, y, z};
    const std::int32_t n = Split(count);
    double mp = 0, me = 0;
    bool fp = false, fe = false;
    // The event segment continues the pre-history's filter history.
    if (!SegmentMeasure(axes, 0, n, &mp, &fp) || !SegmentMeasure(axes, n, count - n, &me, &fe)) return FE_E_STEP;
    m_result.value = float(me);
    m_result.result = fe ? 1u : 0u;
    m_result.valueSNR = safeRatio(me, mp);
    return 0;
}

// ---- polarization ----

CFalseEventPolarization::CFalseEventPolarization() : CCustomFalseEvent("Polarization", 0, ROLE_ACTUAL_EVENT) {
    WriteConfig(0.0);
}

// Turns seconds into samples at the current rate: 0.2 s and 10 s at 100 Hz give a window of 20 and
// a smoothing length of 1000. SetSamplingFrequency only stores the rate, so the lengths follow a
// new rate only after this runs again.
int CFalseEventPolarization::WriteConfig(double time) {
    const double w = std::floor(double(m_block.TimeAverArray.GetValue()) * m_dFreq);
    const double l = std::floor(double(m_block.TimeAverSignal.GetValue()) * m_dFreq);
    // A rate that is no number or out of range gives no window.
    m_nWindow = w >= 0.0 && w < double(INT_MAX) ? std::int32_t(w) : 0;
    m_nSmoothing = l >= 0.0 && l < double(INT_MAX) ? std::int32_t(l) : 0;
    return WriteOwnStructure(time);
}

bool CFalseEventPolarization::Eigenvalues(double cxx, double cyy, double czz, double cxy, double cxz, double cyz,
                                          double out[3]) {
    // a, b and c are the coefficients of the characteristic cubic: minus the trace, the sum of the
    // principal 2 x 2 minors and minus the determinant. For a diagonal matrix of 3, 2, 1 they are
    // -6, 11, -6, giving q = 1/3, r = 0 and the roots 1, 3, 2. The roots come out unsorted, so
    // callers must not rely on their order.
    const double a = -(cxx + cyy + czz);
    const double b = cxx * cyy + cxx * czz + cyy * czz - cxy * cxy - cyz * cyz - cxz * cxz;
    const double c = cxy * cxy * czz + cxz * cxz * cyy + cyz * cyz * cxx - cxx * cyy * czz - 2.0 * cxy * cxz * cyz;
    const double q = (a * a - 3.0 * b) / 9.0;
    const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
    // Above 0 the three roots are distinct, and at 0 at least two coincide. A symmetric matrix has
    // only real roots, so a value below 0 comes from rounding; WindowMeasure then takes the window
    // as 0.
    const double disc = q * q * q - r * r;
    const double shift = -a / 3.0;
    if (disc > 0.0) {
        if (q > 0.0) {
            const double sq = std::sqrt(q);
            // Rounding can push the quotient slightly past 1 in magnitude, where acos would return
            // NaN; the clamp prevents that.
            const double theta = std::acos(std::clamp(r / (sq * q), -1.0, 1.0));
            const double pi = 3.14159265358979323846;
            out[0] = -2.0 * sq * std::cos(theta / 3.0) + shift;
            out[1] = -2.0 * sq * std::cos(theta / 3.0 + 2.0 * pi / 3.0) + shift;
            out[2] = -2.0 * sq * std::cos(theta / 3.0 - 2.0 * pi / 3.0) + shift;
        } else {
            out[0] = out[1] = out[2] = shift;
        }
        return true;
    }
    if (disc < 0.0) return false;
    // Equal roots: D is the real cube root of R.
    const double d = std::cbrt(r);
    // For a diagonal matrix of 1, 1, 4: q = 1, r = -1, d = -1 and the shift is 2, so the roots are
    // 4, 1 and 1. A NaN input also ends up here and is turned away by the caller's sign test.
    out[0] = -2.0 * d + shift;
    out[1] = out[2] = d + shift;
    return true;
}

double CFalseEventPolarization::WindowMeasure(const float* x, const float* y, const float* z, std::int32_t s,
                                              std::int32_t w) {
    if (w <= 0) return 0.0;
    double mx = 0, my = 0, mz = 0;
    for (std::int32_t i = s; i < s + w; ++i) {
        mx += x[i];
        my += y[i];
        mz += z[i];
    }
    mx /= w;
    my /= w;
    mz /= w;
    double cxx = 0, cyy = 0, czz = 0, cxy = 0, cxz = 0, cyz = 0;
    for (std::int32_t i = s; i < s + w; ++i) {
        const double u = x[i] - mx, v = y[i] - my, t = z[i] - mz;
        cxx += u * u;
        cyy += v * v;
        czz += t * t;
        cxy += u * v;
        cxz += u * t;
        cyz += v * t;
    }
    double e[3];
    if (!Eigenvalues(cxx / w, cyy / w, czz / w, cxy / w, cxz / w, cyz / w, e)) return 0.0;
    // An axis that is constant in the window makes the covariance singular, so motion confined to
    // a plane or line measures 0 unless rounding lifts the smallest root above 0. The negated test
    // rejects NaN as well.
    if (!(e[0] > 0.0 && e[1] > 0.0 && e[2] > 0.0)) return 0.0;
    return std::max({e[0], e[1], e[2]});
}

int CFalseEventPolarization::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    ClearResult();
    m_result.valueThreshold = 0.0f;
    // Done before the arguments are checked, so a refused call leaves zeros in the series and not
    // the values of the previous block.
    std::fill(m_series.begin(), m_series.end(), 0.0f);
    if (count <= 0 || m_nWindow <= 0) return FE_E_WINDOW;
    if (!x || !y || !z) return FE_E_ARGUMENT;
    if (!sizeTo(m_series, std::size_t(count))) return 0;
    std::fill(m_series.begin(), m_series.end(), 0.0f);
    const std::int32_t last = count - m_nWindow;
    if (last <= 0) return 0;
    // Each window is summed afresh, so the cost grows with count times window length. The factor
    // 1e6 scales h, m and d alike: it shows in value and valueThreshold but changes neither the
    // decision nor valueSNR.
    for (std::int32_t s = 0; s < last; ++s) m_series[std::size_t(s)] = float(WindowMeasure(x, y, z, s, m_nWindow) * 1e6);
    // Positions without a window of their own repeat the last measure, so the series is as long as
    // the block and can be split at the same index. With 3000 samples and a window of 20, the last
    // 20 entries are filled this way.
    std::fill(m_series.begin() + last, m_series.end(), m_series[std::size_t(last) - 1]);
    const std::int32_t n = Split(count);
    float h = 0, m = 0, d = 0;
    if (n < 1 || n >= count || ippsMax_32f(m_series.data() + n, count - n, &h) != ippStsNoErr ||
        ippsMax_32f(m_series.data(), n, &m) != ippStsNoErr ||
        ippsStdDev_32f(m_series.data(), n, &d, ippAlgHintNone) != ippStsNoErr)
        return 0;
    // The threshold is the quiet maximum plus twice the quiet standard deviation. With m = 4 and d
    // = 1.5 it is 7, so an event maximum of 10 gives result 1 and a valueSNR of 2.5.
    m_result.valueThreshold = 2.0f * d + m;
    // A quiet part that is all zero or does not vary offers nothing to compare with, so the result
    // stays 0 while the threshold is still reported.
    if (h > 0.0f && m > 0.0f && d > 0.0f) {
        m_result.value = h;
        m_result.result = h > 2.0f * d + m ? 1u : 0u;
        m_result.valueSNR = h / m;
    }
    return 0;
}

// Works in place on the series left by the last Calculate. An empty series is refused too, since
// no length is below 0.
bool CFalseEventPolarization::SmoothSeries() {
    const std::int32_t len = std::int32_t(m_series.size());
    const std::int32_t l = m_nSmoothing;
    if (l >= len || l < 0) return false;
    if (!sizeTo(m_copy, m_series.size())) return false;
    // The sum later subtracts values whose places in the series have already been overwritten, so
    // it must read from a copy. The resize before it has made the room, so this assignment does
    // not allocate.
    m_copy = m_series;
    if (l == 0) {
        std::fill(m_series.begin(), m_series.end(), 0.0f);
        return true;
    }
    // Running sum in double over the copy's last l values.
    double sum = 0;
    for (std::int32_t i = 0; i < l; ++i) sum += m_copy[std::size_t(i)];
    const float first = float(sum / l);
    for (std::int32_t i = 0; i < l; ++i) m_series[std::size_t(i)] = first;
    // With l = 3 the values 3, 6, 9, 12 become 6, 6, 6, 9: the first three share the mean of the
    // first window, and each later entry is the mean of itself and the two before it.
    for (std::int32_t i = l; i < len; ++i) {
        sum += double(m_copy[std::size_t(i)]) - double(m_copy[std::size_t(i - l)]);
        m_series[std::size_t(i)] = float(sum / l);
    }
    return true;
}

// ---- broad-band noise ----

CBroadBandNoise::CBroadBandNoise() : CCustomFalseEvent("BroadBandNoise", 1, ROLE_ACTUAL_EVENT) { WriteConfig(0.0); }

// The boundary frequency is both the top of the band and the cut of the high-pass, so the two
// parts adjoin: with 1 and 10 Hz, the band is 1 to 10 Hz and the rest lies above 10 Hz.
void CBroadBandNoise::SetUpFilters() {
    for (int a = 0; a < 3; ++a) {
        m_highPass[a].SetParameter(&m_dFreq);
        m_highPass[a].SetType(IIR_HIGHPASS, m_block.freqBoundary.GetValue());
        m_band[a].SetParameter(&m_dFreq);
        m_band[a].SetBand(m_block.freqStart.GetValue(), m_block.freqBoundary.GetValue());
    }
}

int CBroadBandNoise::WriteConfig(double time) {
    m_result.valueThreshold = m_block.threshold.GetValue();
    SetUpFilters();
    return WriteOwnStructure(time);
}

int CBroadBandNoise::Reinit() {
    bool ok = true;
    for (int a = 0; a < 3; ++a) {
        ok = m_highPass[a].Reinit() && ok;
        // A band filter that is not ready has no stages to restart and does not count as a
        // failure.
        if (m_band[a].IsReady()) {
            if (m_band[a].HighPass()) ok = m_band[a].HighPass()->Reinit() && ok;
            if (m_band[a].LowPass()) ok = m_band[a].LowPass()->Reinit() && ok;
        }
    }
    return ok ? 0 : -1;
}

bool CBroadBandNoise::SegmentRatio(const float* const axes[3], std::int32_t from, std::int32_t n, double* e) {
    *e = 0.0;
    // Unlike the click classifier, an empty segment is a failure here, so a block that is entirely
    // pre-history, or has none, ends in FE_E_STEP.
    if (n < 1) return false;
    // Squares and adds the three filtered axes sample by sample, then averages over the segment;
    // filtered values 1, 2, 2 contribute 9. Both passes load the raw samples again because
    // filtering overwrites m_work. Mean energies of 8 in the band and 2 above it make a ratio of
    // 4.
    auto energy = [&](bool band, double* mean) {
        std::fill(m_sum.begin(), m_sum.begin() + n, 0.0f);
        for (int a = 0; a < 3; ++a) {
            for (std::int32_t i = 0; i < n; ++i) m_work[std::size_t(i)] = axes[a][from + i];
            const bool ok = band ? m_band[a].Filter(m_work.data(), n) : m_highPass[a].FilterInPlace(m_work.data(), n);
            if (!ok) return false;
            for (std::int32_t i = 0; i < n; ++i) {
                const float v = float(m_work[std::size_t(i)]);
                m_sum[std::size_t(i)] += v * v;
            }
        }
        float m = 0;
        if (ippsMean_32f(m_sum.data(), n, &m, ippAlgHintNone) != ippStsNoErr) return false;
        *mean = m;
        return true;
    };
    double eh = 0, eb = 0;
    if (!energy(false, &eh) || !energy(true, &eb)) return false;
    // Band over high; no energy above the band gives no ratio either.
    if (!(eb > 0.0) || !(eh > 0.0)) return false;
    *e = eb / eh;
    return std::isfinite(*e);
}

int CBroadBandNoise::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    ClearResult();
    m_result.valueThreshold = m_block.threshold.GetValue();
    if (count <= 0 || !x || !y || !z) return FE_E_ARGUMENT;
    if (!sizeTo(m_work, std::size_t(count)) || !sizeTo(m_sum, std::size_t(count))) return FE_E_BUFFER;
    const float* const axes[3] = {x, y, z};
    const std::int32_t n = Split(count);
    double en = 0, ee = 0;
    // If the quiet segment gives no ratio, the event segment is not filtered at all and its
    // measure is 0, so the result is 0 and the call reports FE_E_STEP.
    bool ok = SegmentRatio(axes, 0, n, &en);
    if (ok) ok = SegmentRatio(axes, n, count - n, &ee);
    else ee = 0.0;
    m_result.value = float(ee);
    m_result.result = ee > m_block.threshold.GetValue() ? 1u : 0u;
    m_result.valueSNR = safeRatio(ee, en);
    return ok ? 0 : FE_E_STEP;
}

// ---- wavelet ----

CFalseEventWavelet::CFalseEventWavelet() : CCustomFalseEvent("Wavelet", 0, ROLE_ACTUAL_EVENT) { WriteConfig(0.0); }

// There are no filters to set up and no threshold to copy, as Calculate reads the block directly.
int CFalseEventWavelet::WriteConfig(double time) { return WriteOwnStructure(time); }

int CFalseEventWavelet::Reinit() {
    m_nOnset = 0;
    for (auto& b : m_out) std::fill(b.begin(), b.end(), 0.0f);
    return 0;
}

bool CFalseEventWavelet::DenoiseAndFindOnset(const float* x, const float* y, const float* z, std::int32_t count,
                                             std::int32_t noise, std::uint32_t type, std::uint32_t levels,
                                             std::int32_t* onset) {
    *onset = 0;
    if (noise <= 0 || noise >= count || !x || !y || !z) return false;
    if (count > CCustomFDWT::kMaxSignal) return false;
    // Buffers only grow here, so after a direct call with a shorter block the entries from count
    // onwards are old data. Calculate sizes them exactly beforehand.
    for (auto& b : m_out)
        if (int(b.size()) < count && !sizeTo(b, std::size_t(count))) return false;
    COncePacketFDWT t;
    // Capping before the cast keeps a huge setting from turning negative: 0xFFFFFFFF would
    // otherwise become -1.
    const int ty = int(std::min<std::uint32_t>(type, INT_MAX));
    const int lv = int(std::min<std::uint32_t>(levels, INT_MAX));
    if (t.Setup(ty, lv, true, count) < 0) return false;
    const float* const axes[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        // The three axes share one transform object, so what the previous axis left in it has to
        // be cleared first.
        if (a > 0 && !t.ResetAll()) return false;
        // The order matters: the thresholds are computed from the transformed axis, the zeroing
        // needs them, and the inverse then puts the denoised signal into level0, from where it is
        // copied.
        if (!t.Forward(axes[a]) || !t.ComputeThresholds(noise) || !t.ZeroBelowThresholds() ||
            !t.Inverse(t.level0(), t.paddedLength()))
            return false;
        std::memcpy(m_out[a].data(), t.level0(), sizeof(float) * std::size_t(count));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const float e = m_out[0][std::size_t(i)] * m_out[0][std::size_t(i)] +
                        m_out[1][std::size_t(i)] * m_out[1][std::size_t(i)] +
                        m_out[2][std::size_t(i)] * m_out[2][std::size_t(i)];
        if (!(e == 0.0f)) {   // NaN counts as not zero
            *onset = i;
            return true;
        }
    }
    return false;
}

int CFalseEventWavelet::Calculate(const float* x, const float* y, const float* z, std::int32_t count) {
    if (!x || !y || !z) {
        ClearResult();
        return FE_E_ARGUMENT;
    }
    ClearResult();
    if (count <= 0) return FE_E_COUNT;
    for (auto& b : m_out)
        if (!sizeTo(b, std::size_t(count))) return FE_E_BUFFER;
    // Taken without Split: a pre-history of 0 or below, or one as long as the block, makes the
    // denoising refuse. This also guarantees that count - n is at least 1 in the division below.
    const std::int32_t n = m_nPreHistory;
    std::int32_t onset = 0;
    if (!DenoiseAndFindOnset(x, y, z, count, n, m_block.typeFDWT.GetValue(), m_block.levelFDWT.GetValue(), &onset)) {
        m_nOnset = 0;
        return FE_E_STEP;
    }
    m_nOnset = onset;
    // 64 bits, because 100 * k would overflow 32 bits once k passes 21474836.
    std::int64_t k = 0;
    for (std::int32_t i = onset; i < count; ++i)
        if (m_out[0][std::size_t(i)] != 0.0f || m_out[1][std::size_t(i)] != 0.0f || m_out[2][std::size_t(i)] != 0.0f)
            ++k;
    // With 3000 samples, a pre-history of 2000 and 170 surviving samples, p is 17. A threshold of
    // 17 is then reached, since the comparison here includes equality, unlike in the other
    // classifiers.
    const float p = float(100 * k) / float(count - n);
    const float th = m_block.thresholdPercent.GetValue();
    m_result.value = p;
    m_result.result = p >= th ? 1u : 0u;
    m_result.valueSNR = th > 0.0f ? p / th : 0.0f;
    return 0;
}

// ---- list and vote ----

std::vector<std::unique_ptr<CCustomFalseEvent>> MakeFalseEventClassifiers() {
    // Wavelet, polarization, broad-band noise and correlation must confirm, while amplitude ratio
    // and unipolar click can veto. With all enabled, a seismic vote needs 1 from the first four
    // and 0 from the other two.
    std::vector<std::unique_ptr<CCustomFalseEvent>> v;
    v.push_back(std::make_unique<CFalseEventWavelet>());
    v.push_back(std::make_unique<CFalseEventPolarization>());
    v.push_back(std::make_unique<CAmplRatio>());
    v.push_back(std::make_unique<CUnipolarClick>());
    v.push_back(std::make_unique<CBroadBandNoise>());
    v.push_back(std::make_unique<CFalseEventCorrelation>());
    return v;
}

// Only reads stored results, so each enabled classifier must have calculated the current block
// first. A classifier left with a zero result withholds confirmation in the actual-event role but
// casts no veto in the false-event role.
FalseEventVote VoteFalseEvent(const CCustomFalseEvent* const* list, std::size_t count) {
    FalseEventVote v;
    bool seen1 = false, seen2 = false;
    for (std::size_t i = 0; list && i < count; ++i) {
        const CCustomFalseEvent* c = list[i];
        if (!c || !c->m_bEnabled) continue;
        const bool hit = c->Result().result != 0;
        if (c->m_nRole == ROLE_FALSE_EVENT) {
            seen2 = true;
            v.falseEvent = v.falseEvent || hit;
        } else if (c->m_nRole == ROLE_ACTUAL_EVENT) {
            seen1 = true;
            v.actual = v.actual && hit;
        }
    }
    // The seen flags are needed because actual starts as true: without them, a list with no
    // confirming classifier would look confirmed. If wavelet and polarization give 1 but amplitude
    // ratio also gives 1, the veto wins and seismic is false.
    if (seen1 && seen2) v.seismic = v.actual && !v.falseEvent;
    else if (seen1) v.seismic = v.actual;
    else if (seen2) v.seismic = !v.falseEvent;
    else v.seismic = false;
    return v;
}

std::int32_t VoteEventType(const FalseEventVote& v) { return v.seismic ? SSM_EVENT_END : SSM_EVENT_FALSE; }

} // namespace kuv::algorithm::dsp::seismo
