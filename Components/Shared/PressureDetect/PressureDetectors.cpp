/*
 * Turns blocks of pressure samples into a running comparison of a short and a long window, and
 * that into events with a duration and a frame length. Initialize converts the configured seconds
 * to sample counts and sizes the history; Calculate then takes the blocks in time order. Within it
 * the statistic object shifts its buffers and fills their tail, and the detector reads the same
 * index range back to normalise the ratio, follow the event and keep the block's peaks. The
 * running sums describe what the history holds, so sums and buffers must be cleared together.
 */
#include "PressureDetectors.h"


#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::lds {

Lds_cfg_Detector_PressureProxy::Lds_cfg_Detector_PressureProxy()
    : alg::CAlgorithmParameterSet(kTypeCfgDetectorPressure, sizeof(Lds_cfg_Detector_Pressure)),
      typeDtct(0u, 2u, "The type of detector (0 - Const, 1 - Gradient)", 0u),
      timePreHistory(10.0f, 500.0f, "The size of pre-history, sec", 20.0f),
      freqADC(40.0f, 2500.0f, "The frequency of ADC, Hz", 100.0f),
      timeSTA(1.0f, 3600.0f, "Duration short time, sec", 10.0f),
      timeLTA(1.0f, 3600.0f, "Duration long time, sec", 10.0f),
      thresholdForSTA_LTA(0.0f, 60.0f, "The threshold of detector STA/LTA", 3.0f),
      minDurationEventSTA_LTA(10.0f, 99.0f, "Minimum the event duration of detector STA/LTA, sec", 20.0f),
      factorSTA_LTA(0.2f, 0.99f, "The factor of detector STA/LTA", 0.4f) {}

std::vector<alg::CAlgorithmParameterSet::Field> Lds_cfg_Detector_PressureProxy::Fields() {
    using S = Lds_cfg_Detector_Pressure;
    // Each entry ties a name to the member's offset in the plain structure and to the parameter
    // here. A new parameter needs an entry here and a line in ToStructure as well, or the two
    // views of the block differ.
    return {{"typeDtct", offsetof(S, typeDtct), &typeDtct},
            {"timePreHistory", offsetof(S, timePreHistory), &timePreHistory},
            {"freqADC", offsetof(S, freqADC), &freqADC},
            {"timeSTA", offsetof(S, timeSTA), &timeSTA},
            {"timeLTA", offsetof(S, timeLTA), &timeLTA},
            {"thresholdForSTA_LTA", offsetof(S, thresholdForSTA_LTA), &thresholdForSTA_LTA},
            {"minDurationEventSTA_LTA", offsetof(S, minDurationEventSTA_LTA), &minDurationEventSTA_LTA},
            {"factorSTA_LTA", offsetof(S, factorSTA_LTA), &factorSTA_LTA}};
}

Lds_cfg_Detector_Pressure Lds_cfg_Detector_PressureProxy::ToStructure() const {
    Lds_cfg_Detector_Pressure s;
    openLdsStructure(&s);
    s.typeDtct = typeDtct.GetValue();
    s.timePreHistory = timePreHistory.GetValue();
    s.freqADC = freqADC.GetValue();
    s.timeSTA = timeSTA.GetValue();
    s.timeLTA = timeLTA.GetValue();
    s.thresholdForSTA_LTA = thresholdForSTA_LTA.GetValue();
    s.minDurationEventSTA_LTA = minDurationEventSTA_LTA.GetValue();
    s.factorSTA_LTA = factorSTA_LTA.GetValue();
    return s;
}

template <class T>
bool CShiftBufferArbitraryPage<T>::Shift(int n) {
    // With size 10 and n = 3, elements 3 to 9 move to 0 to 6 and the tail becomes 7. Places 7 to 9
    // keep their old values until the caller overwrites them. The ranges overlap, hence memmove. A
    // refused shift leaves content and tail as they were.
    const int size = Size();
    if (n <= 0 || n >= size) return false;
    std::memmove(m_data.data(), m_data.data() + n, std::size_t(size - n) * sizeof(T));
    m_tail = size - n;
    return true;
}
// The member bodies live in this .cpp, so other files can link only against the instantiation made
// here.
template class CShiftBufferArbitraryPage<float>;

template <class T>
void CMovingAverage<T>::SetWindow(int w) {
    // A window that is not positive is ignored and the former one stays. The count and the value
    // are not touched, so a caller that changes the window calls Clear as well.
    if (w <= 0) return;
    m_window = w;
    m_inv = 1.0 / w;
    m_keep = 1.0 - m_inv;
}

template <class T>
float CMovingAverage<T>::Add(float r) {
    // Until the window is full this is the plain mean of the values so far; afterwards it is an
    // exponential average with weight 1/window. With window 4, the inputs 4 and 8 give 4 and then
    // 6; from the fifth value on, the result is 0.75 * old + 0.25 * new. The fourth value already
    // has weight 1/4, so the change of formula makes no jump.
    if (m_full) {
        m_value = T(m_value * m_keep + r * m_inv);
    } else {
        ++m_count;
        m_full = m_count >= m_window;
        m_value = T(m_value * (1.0 - 1.0 / m_count) + r * (1.0 / m_count));
    }
    return float(m_value);
}
template class CMovingAverage<float>;

// ---- statistic stage ------------------------------------------------------------------------

void Param_STA_LTA_Pressure::Resize(int size) {
    for (auto& b : m_buf) b.Resize(size);
}

void Param_STA_LTA_Pressure::Reset() {
    for (auto& b : m_buf) b.Zero();
}

bool Param_STA_LTA_Pressure::ShiftAndCopy(const float* data, int n) {
    if (!data || n <= 0) return false;
    // All sizes are checked before the first shift, so a refusal leaves the nine buffers aligned
    // with each other. Only the input gets new data here; the freed places of the others are for
    // Calculate to fill.
    for (auto& b : m_buf)
        if (n >= b.Size()) return false;
    for (auto& b : m_buf) b.Shift(n);
    std::memcpy(m_buf[Input].Data() + m_buf[Input].Tail(), data, std::size_t(n) * sizeof(float));
    return true;
}

void Param_STA_LTA_Pressure::RatioMeanStdDev(int i, int nSta, float* mean, float* sd) const {
    // The window ends at i and includes it, so the caller must store the ratio of sample i first.
    // The sums are made afresh for each sample, which costs 2*nSta steps twice but lets no
    // rounding error build up. windowsFit has made sure that the start index is not negative.
    const int m = 2 * nSta;
    const float* k = m_buf[Ratio].Data() + (i - m + 1);
    double s = 0;
    for (int j = 0; j < m; ++j) s += k[j];
    const double mu = s / m;
    double q = 0;
    for (int j = 0; j < m; ++j) q += (k[j] - mu) * (k[j] - mu);
    *mean = float(mu);
    *sd = m > 1 ? float(std::sqrt(q / (m - 1))) : 0.0f;
}

namespace {
// The room a block needs behind it: every window read for its first sample
// lies inside the history.
bool windowsFit(int size, int n, int nSta, int nLta) {
    // For a block of 100 with nSta = nLta = 1000, the larger term is 2000 + 250 and need is 2351.
    // The first term covers the Const variant, whose long window lies behind the short one; the
    // second covers the ratio statistics.
    const long need = long(n) + std::max(long(nSta) - 1 + nLta, 2L * nSta + nSta / 4) + 1;
    return nSta > 0 && nLta > 0 && need <= size;
}
// Puts the last finite value in place of a NaN or an infinity, which would otherwise stay in a
// running sum for good.
double finiteOr(float v, float& last) {
    if (std::isfinite(v)) last = v;
    return last;
}
} // namespace

void Param_STA_LTA_Pressure_Const::Resize(int size) {
    Param_STA_LTA_Pressure::Resize(size);
    Reset();
}

void Param_STA_LTA_Pressure_Const::Reset() {
    Param_STA_LTA_Pressure::Reset();
    // The sums stand for samples in the history, which is all zeros now, so they must be zero too.
    m_sumShort = m_sumShort2 = m_sumLong = m_sumLong2 = m_stdShort = m_stdLong = 0;
}

bool Param_STA_LTA_Pressure_Const::Calculate(const float* data, int n, int nSta, int nLta, const Sums&, double,
                                             bool filled) {
    // ShiftAndCopy comes last because it changes the history; a block refused by windowsFit leaves
    // it untouched.
    if (!windowsFit(Size(), n, nSta, nLta) || !ShiftAndCopy(data, n)) return false;
    const float* x = m_buf[Input].Data();
    float* ratio = m_buf[Ratio].Data();
    float* mean = m_buf[RatioMean].Data();
    float* sd = m_buf[RatioStdDev].Data();
    const int tail = m_buf[Input].Tail();
    for (int i = tail; i < tail + n; ++i) {
        // The long window ends at the first sample of the short one. With nSta = 3, nLta = 5 and i
        // = 20, the short window is 18 to 20 and the long one 14 to 18, so x[18] enters the long
        // sums and x[13] leaves them.
        const double a = x[i - nSta + 1], b = x[i - nSta + 1 - nLta];
        m_sumLong += a - b;
        m_sumLong2 += a * a - b * b;
        const double c = x[i], d = x[i - nSta];
        m_sumShort += c - d;
        m_sumShort2 += c * c - d * d;
        const double ml = m_sumLong / nLta, ms = m_sumShort / nSta;
        // Mean of squares minus square of the mean can come out slightly below zero by rounding;
        // fabs keeps the root from giving NaN.
        m_stdLong = std::sqrt(std::fabs(m_sumLong2 / nLta - ml * ml));
        m_stdShort = std::sqrt(std::fabs(m_sumShort2 / nSta - ms * ms));
        // The sums move on while the history is still filling, so they are right as soon as filled
        // turns true. Until then the outputs are zero.
        ratio[i] = filled ? float(ms - ml) : 0.0f;
        if (filled) RatioMeanStdDev(i, nSta, &mean[i], &sd[i]);
        else mean[i] = sd[i] = 0;
    }
    return true;
}

void Param_STA_LTA_Pressure_Gradient::Window::Slide(float u, float v, int n, double f) {
    // Entering and leaving samples pass through the same sequence, each with its own last finite
    // value, so what is subtracted later is what was added before.
    const double lu = finiteOr(u, lastLeave), lv = finiteOr(v, lastEnter);
    // Time runs from 0 at the oldest sample, so dropping that one lowers the time of each
    // remaining sample by 1/f. This needs sx from before the step, so it must come before the next
    // line. With f = 1, the window 1, 2, 3 has stx = 8 and sx = 6; when 4 enters, 8 - 5 + 8 = 11,
    // which is 0*2 + 1*3 + 2*4.
    stx = stx - (sx - lu) / f + lv * (n - 1) / f;
    sx += lv - lu;
    sx2 += lv * lv - lu * lu;
}

void Param_STA_LTA_Pressure_Gradient::Resize(int size) {
    Param_STA_LTA_Pressure::Resize(size);
    Reset();
}

void Param_STA_LTA_Pressure_Gradient::Reset() {
    Param_STA_LTA_Pressure::Reset();
    m_long = m_short = m_quarter = Window{};
}

bool Param_STA_LTA_Pressure_Gradient::Calculate(const float* data, int n, int nSta, int nLta, const Sums& s,
                                                double f, bool filled) {
    // The test is written as !(f > 0) so that a NaN frequency is refused as well.
    if (!windowsFit(Size(), n, nSta, nLta) || !(f > 0) || !ShiftAndCopy(data, n)) return false;
    const float* x = m_buf[Input].Data();
    float* out[kBuffers];
    for (int b = 0; b < kBuffers; ++b) out[b] = m_buf[b].Data();
    const int tail = m_buf[Input].Tail();
    const int q = nSta / 4;
    // Least squares from running sums alone: b is the slope, a the intercept, and sigma the root
    // mean square of the residuals. N * (N - 1) / (2 * f) is the sum of the sample times. A window
    // of one sample has den = 0 and gets slope 0. The factor f / N gives the noise the unit of a
    // slope, so the ratio below has no unit.
    auto fit = [f](const Window& w, int N, double st, double st2, double* slope, double* noise) {
        const double den = N * st2 - st * st;
        const double b = den != 0 ? (N * w.stx - st * w.sx) / den : 0.0;
        const double a = (w.sx - b * N * (N - 1) / (2 * f)) / N;
        const double sigma = std::sqrt(std::fabs((w.sx2 - 2 * b * w.stx + b * b * st2) / N - a * a));
        *slope = b;
        *noise = sigma * f / N;
    };
    for (int i = tail; i < tail + n; ++i) {
        // Unlike in the Const variant, both windows end at the current sample, so they overlap.
        m_long.Slide(x[i - nLta], x[i], nLta, f);
        m_short.Slide(x[i - nSta], x[i], nSta, f);
        double bl, rl, bs, rs;
        fit(m_long, nLta, s.longT, s.longT2, &bl, &rl);
        fit(m_short, nSta, s.shortT, s.shortT2, &bs, &rs);
        const double noise = rl + rs;
        // Must be stored before RatioMeanStdDev and the quarter window, which both read this
        // place. Slopes of 0.5 and 0.1 with a noise sum of 0.2 give a ratio of 2.
        out[Ratio][i] = filled && noise > 0 ? float((bs - bl) / noise) : 0.0f;
        float mean = 0, sd = 0;
        RatioMeanStdDev(i, nSta, &mean, &sd);
        out[RatioStdDev][i] = filled ? sd : 0.0f;
        out[RatioMean][i] = filled ? mean : 0.0f;
        out[SlopeSta][i] = filled ? float(bs) : 0.0f;
        out[SlopeLta][i] = filled ? float(bl) : 0.0f;
        out[NoiseSta][i] = filled ? float(rs) : 0.0f;
        out[NoiseLta][i] = filled ? float(rl) : 0.0f;
        double g = 0;
        // With fewer than 4 samples in the short window q is 0 and the slope of the ratio stays 0.
        if (q > 0) {
            m_quarter.Slide(out[Ratio][i - q], out[Ratio][i], q, f);
            const double qn = 0.25 * nSta;
            const double den = qn * s.quarterT2 - s.quarterT * s.quarterT;
            g = den != 0 ? (qn * m_quarter.stx - m_quarter.sx * s.quarterT) / den : 0.0;
        }
        out[RatioSlope][i] = filled ? float(g) : 0.0f;
    }
    return true;
}

// ---- detector -------------------------------------------------------------------------------

namespace {
// Cuts to whole samples: 100 Hz and 20 s give 2000.
int samples(double f, double seconds) { return int(float(std::floor(f * seconds))); }
} // namespace

bool CDetector_Pressure::Initialize(const Lds_cfg_Detector_PressureProxy& block) {
    m_config = block.ToStructure();
    const double f = m_config.freqADC;
    m_nPre = samples(f, m_config.timePreHistory);
    m_threshold = m_config.thresholdForSTA_LTA;
    m_required = 22000;
    Reset();
    m_nSta = samples(f, m_config.timeSTA);
    m_nLta = samples(f, m_config.timeLTA);
    m_nMinDuration = samples(f, m_config.minDurationEventSTA_LTA);
    // With the defaults this is 2000 + 1000 = 3000 samples, so in blocks of 100 the 30th block is
    // the first to give ratios.
    m_required = m_nPre + m_nLta;
    m_eventSum = 0;
    m_frequency = f;
    // The defaults give 1000 + 2 * (2000 + 1000) = 7000 samples. Envelope and statistic buffers
    // need the same length, because Calculate uses one index for both.
    const int L = m_nLta + 2 * (m_nPre + m_nSta);
    if (m_param) m_param->Resize(L);
    m_envelope.Resize(L);
    m_sums = {};
    const int q = m_nSta / 4;
    // Window times start at 0 wherever the window lies, so these sums depend only on its length
    // and the frequency and are computed once. For 1000 samples at 100 Hz longT is 4995.
    for (int k = 0; k < m_nSta; ++k) {
        const double t = k / f;
        m_sums.shortT += t;
        m_sums.shortT2 += t * t;
        if (k < q) {
            m_sums.quarterT += t;
            m_sums.quarterT2 += t * t;
        }
    }
    for (int k = 0; k < m_nLta; ++k) {
        const double t = k / f;
        m_sums.longT += t;
        m_sums.longT2 += t * t;
    }
    const bool opened = openLdsStructure(&m_result) == KT_OK;
    const int w = (m_nLta + 1) / 2;
    if (w != 0 && w != m_smoothing.Window()) m_smoothing.SetWindow(w);
    m_smoothing.Clear();
    return opened;
}

// Keeps the configuration and window lengths but drops the history, so m_required samples must
// arrive again before ratios appear.
void CDetector_Pressure::Reset() {
    m_filled = m_inEvent = m_frameReady = false;
    m_received = 0;
    m_eventSum = 0;
    m_smoothing.Clear();
    m_envelope.Zero();
    if (m_param) m_param->Reset();
}

int CDetector_Pressure::UpdateEventState(bool inEvent) {
    const bool prev = m_inEvent;
    // 0 is no event, 1 an event that began in this block, 2 one that goes on and 3 one that has
    // ended. Only the situation at the ends of two successive blocks is compared. Calculate may
    // turn 3 into 4 or 5.
    m_state = prev && inEvent ? 2 : !prev && inEvent ? 1 : prev ? 3 : 0;
    m_inEvent = inEvent;
    return m_state;
}

bool CDetector_Pressure::Calculate(const float* data, int n) {
    if (!data || n <= 0) return false;
    if (!m_filled) {
        // Counting stops once the history is filled, so the counter does not grow without end.
        m_received += n;
        m_filled = m_received >= m_required;
    }
    if (!m_param) return false;
    const int L = m_param->Size();
    // The envelope shifts by the same n as the statistic buffers, so index i means the same sample
    // in both. Before Initialize L is 0 and each block is refused here.
    if (n >= L || !m_envelope.Shift(n)) return false;
    if (!m_param->Calculate(data, n, m_nSta, m_nLta, m_sums, m_frequency, m_filled)) return false;

    using P = Param_STA_LTA_Pressure;
    const float* ratio = m_param->Buf(P::Ratio).Data();
    const float* mean = m_param->Buf(P::RatioMean).Data();
    const float* sd = m_param->Buf(P::RatioStdDev).Data();
    const float* slopeSta = m_param->Buf(P::SlopeSta).Data();
    const float* slopeLta = m_param->Buf(P::SlopeLta).Data();
    const float* noiseSta = m_param->Buf(P::NoiseSta).Data();
    const float* noiseLta = m_param->Buf(P::NoiseLta).Data();
    const float* rslope = m_param->Buf(P::RatioSlope).Data();
    const int tail = m_param->Buf(P::Input).Tail();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    float peakSignal = nan, valueSta = nan, valueLta = nan, stdDevSta = nan, stdDevLta = nan, peakStDev = nan,
          peakDiff = nan, peakEnvelope = 0;
    // Keeps the value with its sign: 2, -5, 4 gives -5. The NaN start is replaced by the first
    // value.
    auto byMagnitude = [](float& peak, float v) {
        if (!std::isfinite(peak) || std::fabs(v) > std::fabs(peak)) peak = v;
    };
    auto largest = [](float& peak, float v) {
        if (!std::isfinite(peak) || v > peak) peak = v;
    };
    bool in = m_inEvent;
    const double factor = m_config.factorSTA_LTA;
    for (int i = tail; i < tail + n; ++i) {
        // A ratio of 1 with mean 4 and deviation 1 gives z = -3, which just reaches the default
        // threshold of 3. Only a negative z opens an event; a rise of the same size does not.
        const float z = sd[i] > 0 ? (ratio[i] - mean[i]) / sd[i] : 0.0f;
        const int sign = z > 0 ? 1 : z < 0 ? -1 : 0;
        byMagnitude(peakSignal, z);
        byMagnitude(valueSta, slopeSta[i]);
        byMagnitude(valueLta, slopeLta[i]);
        largest(stdDevSta, noiseSta[i]);
        largest(stdDevLta, noiseLta[i]);
        largest(peakStDev, sd[i]);
        largest(peakDiff, rslope[i]);
        const float r = (1.0f - std::fabs(z)) * (1.0f - std::fabs(z));
        m_envelope[i] = m_smoothing.Add(r);
        if (in) {
            // With factor 0.4 the sum grows while |z| is above 2.5 and falls below that: |z| = 3
            // adds 0.079, |z| = 1 takes away 0.398. At z = 0 the logarithm is minus infinity,
            // which ends the event at once. The test !(m_eventSum > 0) also ends it on NaN.
            m_eventSum += float(std::log10(factor * std::fabs(double(z))));
            peakEnvelope = std::max(peakEnvelope, m_eventSum);
            if (!(m_eventSum > 0)) {
                m_eventSum = 0;
                in = false;
            }
        } else if (std::fabs(z) >= m_threshold && sign < 0) {
            in = true;
            m_duration = 0;
            m_eventSum = 0;
        }
    }
    UpdateEventState(in);
    m_frameReady = false;
    // Duration counts whole blocks, including those in which the event begins and ends.
    if (m_state != 0) m_duration += n;
    if (m_state == 3) {
        const int length = m_duration + m_nPre + m_nSta;
        // The frame is the event with nPre + nSta samples added and must fit the history. With the
        // defaults an event of 2000 to 4000 samples passes, as 4000 + 2000 + 1000 = 7000. State 4
        // means too short, 5 too long.
        if (m_duration < m_nMinDuration || length > L) {
            m_state = m_duration < m_nMinDuration ? 4 : 5;
            m_duration = 0;
            m_eventSum = 0;
            m_inEvent = false;
        } else {
            m_frameReady = true;
            m_frameBlock = n;
            m_framePre = m_nPre;
            m_frameLength = length;
            m_frameTime = 0;
        }
    }
    // Written only at the end, so a refused block leaves the former result in place.
    m_result.peakSignal = peakSignal;
    m_result.valueSta = valueSta;
    m_result.valueLta = valueLta;
    m_result.stdDevSta = stdDevSta;
    m_result.stdDevLta = stdDevLta;
    m_result.peakStDev = peakStDev;
    m_result.peakEnvelope = peakEnvelope;
    m_result.peakStaLtaDiff = peakDiff;
    return true;
}

// The statistic object starts with empty buffers; Initialize gives them their length.
CDetector_Pressure_Const::CDetector_Pressure_Const() { m_param = std::make_unique<Param_STA_LTA_Pressure_Const>(); }
CDetector_Pressure_Gradient::CDetector_Pressure_Gradient() {
    m_param = std::make_unique<Param_STA_LTA_Pressure_Gradient>();
}

std::unique_ptr<CDetector_Pressure> makePressureDetector(std::uint32_t type) {
    if (type == 0) return std::make_unique<CDetector_Pressure_Const>();
    if (type == 1) return std::make_unique<CDetector_Pressure_Gradient>();
    return nullptr;
}

} // namespace kuv::lds
