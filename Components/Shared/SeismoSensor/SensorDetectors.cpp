/*
 * Detects events in blocks of three-axis samples by an STA/LTA ratio, an amplitude threshold or a
 * plain timer, and reports which window of samples belongs to them. Setup must come first, since
 * it derives the sample counts and clears the state; Process then takes consecutive blocks. The
 * shared base step checks the block, clears the window flag and counts warm-up samples, after
 * which the detector sets m_state and, for a complete window, m_bWindowReady and m_window. The
 * flag lasts for one block, so it must be read before the next Process call.
 */
#include "SensorDetectors.h"

#include "SensorHelpers.h"

#include <KuvStructure.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv::seismo {

// ---- history page ----------------------------------------------------------

bool CShiftBufferArbitraryPage::SetSize(std::size_t size)
{
    m_data.assign(size, 0.0f);
    m_pos = 0;
    return true;
}

void CShiftBufferArbitraryPage::Zero()
{
    std::fill(m_data.begin(), m_data.end(), 0.0f);
    m_pos = 0;
}

// Moves samples left by count but leaves the last tail samples in place, so the gap for new data
// starts at m_pos. With size 10, count 3 and tail 2, samples 3..7 move to 0..4, m_pos is 5 and
// slots 5..7 await data. If count + tail reaches the page size, the page stays unchanged.
bool CShiftBufferArbitraryPage::Shift(long count, long tail)
{
    const long size = long(m_data.size());
    if (count <= 0 || tail < 0 || count + tail >= size)
        return false;
    std::memmove(m_data.data(), m_data.data() + count, std::size_t(size - tail - count) * sizeof(float));
    m_pos = std::size_t(size - count - tail);
    return true;
}

bool CShiftBufferArbitraryPage::Append(const float* block, std::size_t n)
{
    if (!block || !Shift(long(n), 0))
        return false;
    std::memcpy(m_data.data() + m_pos, block, n * sizeof(float));
    return true;
}

// ---- base ------------------------------------------------------------------

namespace {
int samplesOf(float seconds, float rate)
{
    const double v = std::floor(double(seconds) * double(rate));
    if (!(v >= 0)) // NaN or negative
        return 0;
    return v > 1e8 ? 100000000 : int(v);
}
} // namespace

bool CCustomDetector::Setup(const Ssm_cfg_Detector_STA& cfg)
{
    m_cfg = cfg;
    // Provisional: each detector below replaces it with a length derived from its own windows.
    m_warmLength = 22000;
    m_preHistory = samplesOf(cfg.timePreHistory, cfg.freqADC);
    if (m_kind == DETECTOR_THRESHOLD) {
        m_eventSize = samplesOf(cfg.timeEventForThreshold, cfg.freqADC);
        m_threshold = cfg.thresholdForThreshold;
    } else if (m_kind == DETECTOR_TIMER) {
        m_eventSize = samplesOf(cfg.timeEventForTimer, cfg.freqADC);
    } else {
        m_threshold = cfg.thresholdForSTA_LTA;
    }
    Reset();
    return true;
}

void CCustomDetector::Reset()
{
    m_bInitialized = false;
    m_bEvent = false;
    m_bWindowReady = false;
    m_sampleCount = 0;
    m_state = STATE_NONE;
}

bool CCustomDetector::Process(const float* x, const float* y, const float* z, int n, bool withPeaks)
{
    if (!x || !y || !z || n < 1)
        return false;
    m_bWindowReady = false;
    if (withPeaks) {
        m_peakX = MaxAbsFinite(x, std::size_t(n));
        m_peakY = MaxAbsFinite(y, std::size_t(n));
        m_peakZ = MaxAbsFinite(z, std::size_t(n));
    }
    // The block that reaches m_warmLength already counts as initialized, so the derived detector
    // can act on it.
    if (!m_bInitialized) {
        m_sampleCount += n;
        if (m_sampleCount >= m_warmLength)
            m_bInitialized = true;
    }
    return true;
}

void CCustomDetector::setState(bool e)
{
    const bool p = m_bEvent;
    m_state = p ? (e ? STATE_IN_PROGRESS : STATE_END) : (e ? STATE_START : STATE_NONE);
    m_bEvent = e;
}

void CCustomDetector::amplitudePeak(const float* x, const float* y, const float* z, int n, float* amp)
{
    if (m_amp.size() < std::size_t(n))
        m_amp.resize(std::size_t(n));
    float* out = amp ? amp : m_amp.data();
    VectorMagnitude(x, y, z, std::size_t(n), out);
    m_peakAmplitude = MaxAbsFinite(out, std::size_t(n));
}

// ---- STA/LTA ratio of one axis -----------------------------------------------

void CStaLtaRatio::Setup(int s, int l)
{
    m_s = std::max(1, s);
    m_l = std::max(1, l);
    m_ring.assign(std::size_t(m_s) + std::size_t(m_l), 0.0);
    Reset();
}

void CStaLtaRatio::Reset()
{
    std::fill(m_ring.begin(), m_ring.end(), 0.0);
    m_pos = 0;
    m_short = m_long = 0;
    m_lastFinite = 0;
}

// The ring holds the long window followed by the short one, so a sample leaving the short sum
// enters the long sum in the same step. With s = 2 and l = 3, x[i-2] crosses over, x[i-5] drops
// out and x[i] takes its slot. The sums are updated even when valid is false, which fills the
// windows during warm-up.
double CStaLtaRatio::Step(float v, bool valid)
{
    // A NaN or infinity would stay in the running sums for good, so the last finite magnitude is
    // used instead.
    double a = std::isfinite(v) ? std::fabs(double(v)) : m_lastFinite;
    m_lastFinite = a;
    // m_ring holds x[i-s-l .. i-1] with m_pos at the oldest.
    const std::size_t n = m_ring.size();
    const double leavingLong = m_ring[m_pos];
    const double leavingShort = m_ring[(m_pos + std::size_t(m_l)) % n];
    m_short += a - leavingShort;
    m_long += leavingShort - leavingLong;
    m_ring[m_pos] = a;
    m_pos = (m_pos + 1) % n;
    // Running sums of non-negative values: keep rounding from going below 0.
    if (m_long < 0)
        m_long = 0;
    if (m_short < 0)
        m_short = 0;
    if (!valid || !(m_long > 0))
        return 1.0;
    // Ratio of the two window means: a steady signal of 1 with s = 2 and l = 3 gives 2 / 3 * 3 / 2
    // = 1, the same neutral value as above.
    return m_short / m_long * double(m_l) / double(m_s);
}

// ---- STA/LTA detector ------------------------------------------------------

bool CDetector_STA_LTA::Setup(const Ssm_cfg_Detector_STA& cfg)
{
    CCustomDetector::Setup(cfg);
    m_S = std::max(1, samplesOf(cfg.timeSTA, cfg.freqADC));
    m_L = std::max(1, samplesOf(cfg.timeLTA, cfg.freqADC));
    m_M = samplesOf(cfg.minDurationEventSTA_LTA, cfg.freqADC);
    // The default configuration gives S = 1000, L = 19000 and m_preHistory = 2000, hence a warm-up
    // of 22000 samples and a history of 25000.
    m_warmLength = m_L + m_preHistory + m_S;
    m_scale = double(m_L) / double(m_S);
    m_historyLength = m_L + 2 * m_preHistory + 2 * m_S;
    for (auto& r : m_ratio)
        r.Setup(m_S, m_L);
    for (auto& h : m_hist)
        h.SetSize(std::size_t(m_historyLength));
    m_ampHist.SetSize(std::size_t(m_historyLength));
    m_ratioHist.SetSize(std::size_t(m_historyLength));
    const int ok = ktOpenStructure(&m_diag.header, SSM_RES_DETECTOR_STA, sizeof m_diag);
    const int t = (m_L + 1) / 2;
    if (t != 0 && t != m_t)
        m_t = t;
    Reset();
    return ok == KT_OK;
}

void CDetector_STA_LTA::Reset()
{
    CCustomDetector::Reset();
    m_accumulator = 0;
    m_dev = 0;
    m_devCount = 0;
    m_eventSize = 0;
    m_shortSize = m_shortLength = 0;
    for (auto& r : m_ratio)
        r.Reset();
    for (auto& h : m_hist)
        h.Zero();
    m_ampHist.Zero();
    m_ratioHist.Zero();
}

bool CDetector_STA_LTA::Process(const float* x, const float* y, const float* z, int n, bool withPeaks)
{
    if (!CCustomDetector::Process(x, y, z, n, withPeaks))
        return false;
    if (!m_hist[0].Append(x, std::size_t(n)) || !m_hist[1].Append(y, std::size_t(n)) ||
        !m_hist[2].Append(z, std::size_t(n)))
        return false;
    if (withPeaks) {
        amplitudePeak(x, y, z, n, nullptr);
        if (!m_ampHist.Append(m_amp.data(), std::size_t(n)))
            return false;
    }
    m_u.resize(std::size_t(n));
    const float* axes[3] = {x, y, z};
    double peakSignal = -HUGE_VAL, peakDev = 0, peakEnv = 0;
    bool e = m_bEvent;
    const double factor = double(m_cfg.factorSTA_LTA);
    for (int i = 0; i < n; ++i) {
        double u = 0;
        for (int a = 0; a < 3; ++a)
            u += m_ratio[a].Step(axes[a][i], m_bInitialized);
        u /= 3.0;
        m_u[std::size_t(i)] = float(u);
        peakSignal = std::max(peakSignal, u);
        const double w = (1.0 - u) * (1.0 - u);
        // A plain mean over the first m_t samples, then an exponential one with weight 1 / m_t, so
        // old deviations fade out.
        if (m_devCount < m_t) {
            ++m_devCount;
            m_dev = (1.0 - 1.0 / m_devCount) * m_dev + w / m_devCount;
        } else {
            m_dev = (1.0 - 1.0 / m_t) * m_dev + w / m_t;
        }
        peakDev = std::max(peakDev, m_dev);
        if (!e) {
            // The event's size is set per block below: one that ends and starts
            // again within a block goes on.
            if (u >= double(m_threshold)) {
                e = true;
                m_accumulator = 0;
            }
        } else {
            // The sum grows while u is above 1 / factor and shrinks below it. With factor 0.4 the
            // balance is u = 2.5: u = 3 adds 0.079, u = 2 takes off 0.097.
            m_accumulator += std::log10(factor * u);
            peakEnv = std::max(peakEnv, m_accumulator);
            // Negated so that a NaN sum ends the event too.
            if (!(m_accumulator > 0)) {
                e = false;
                m_accumulator = 0;
            }
        }
    }
    if (!m_ratioHist.Append(m_u.data(), std::size_t(n)))
        return false;
    // The flags at the two ends of the block are compared, so an event that starts and ends inside
    // one block gives STATE_NONE.
    setState(e);
    // A start soon after a too-short event continues it: a P phase that faded
    // before its S arrived is still the beginning of the same event.
    if (m_state == STATE_START) {
        m_eventSize = m_shortSize;
        m_shortSize = 0;
    } else if (m_state == STATE_NONE && m_shortSize > 0) {
        // Quiet blocks count towards the size a new start takes over: after a short event of 1500
        // samples and five quiet blocks of 100, the start takes 2000 and its own block makes 2100.
        // Once the gap exceeds m_preHistory, nothing is carried over.
        m_shortSize += n;
        if (m_shortSize - m_shortLength > m_preHistory)
            m_shortSize = 0;
    }
    if (m_state != STATE_NONE)
        m_eventSize += n;
    if (m_state == STATE_END) {
        // Pre-history, event and one short window must fit in the history page: with the defaults
        // 2000 + size + 1000 may not pass 25000, so an event above 22000 samples is too long.
        if (m_eventSize < m_M) {
            m_state = STATE_TOO_SHORT;
        } else if (m_preHistory + m_eventSize + m_S > m_historyLength) {
            m_state = STATE_TOO_LONG;
        } else {
            m_bWindowReady = true;
            m_window = {n, m_preHistory, m_preHistory + m_eventSize + m_S, 0};
        }
        if (m_state == STATE_TOO_SHORT) {
            m_shortLength = m_shortSize = m_eventSize;
        }
        if (m_state == STATE_TOO_SHORT || m_state == STATE_TOO_LONG) {
            m_eventSize = 0;
            m_accumulator = 0;
            m_bEvent = false;
        }
    }
    m_diag.peakSignal = float(peakSignal);
    m_diag.peakStDev = float(std::sqrt(peakDev));
    m_diag.peakEnvelope = float(peakEnv);
    return true;
}

// ---- threshold and timer ---------------------------------------------------

bool CDetector_Threshold::Setup(const Ssm_cfg_Detector_STA& cfg)
{
    CCustomDetector::Setup(cfg);
    m_warmLength = m_eventSize + m_preHistory;
    ResetAll();
    return true;
}

void CDetector_Threshold::ResetAll()
{
    Reset();
    m_countdown = -1;
}

bool CDetector_Threshold::Process(const float* x, const float* y, const float* z, int n, bool withPeaks)
{
    if (!CCustomDetector::Process(x, y, z, n, true))
        return false;
    if (!m_bInitialized)
        return true;
    if (withPeaks)
        amplitudePeak(x, y, z, n, nullptr);
    setState(m_peakAmplitude >= m_threshold);
    // New starts are ignored while the countdown runs. It counts blocks, so the block size must
    // not change meanwhile: 500 event samples in blocks of 100 give m_blocksToWait = 5, and the
    // fifth block after the start reports a window with 2000 + 500 + 100 = 2600.
    if (m_countdown != -1) {
        ++m_countdown;
    } else if (m_state == STATE_START) {
        m_countdown = 0;
        m_blocksToWait = m_eventSize / n;
    }
    if (m_countdown == m_blocksToWait) {
        m_bWindowReady = true;
        m_window = {n, m_preHistory, m_preHistory + m_eventSize + n, 0};
        m_countdown = -1;
    }
    return true;
}

bool CDetector_Timer::Setup(const Ssm_cfg_Detector_STA& cfg)
{
    CCustomDetector::Setup(cfg);
    m_warmLength = m_eventSize + m_preHistory;
    Reset();
    return true;
}

bool CDetector_Timer::Process(const float* x, const float* y, const float* z, int n, bool withPeaks)
{
    m_bEvent = false;
    if (!CCustomDetector::Process(x, y, z, n, true))
        return false;
    if (withPeaks)
        amplitudePeak(x, y, z, n, nullptr);
    m_state = STATE_NONE;
    // The signal is not tested: once warm, each block reports a window, with 2000 + 12000 = 14000
    // for the defaults.
    if (m_bInitialized) {
        m_bWindowReady = true;
        m_window = {n, m_preHistory, m_preHistory + m_eventSize, 0};
    }
    return true;
}

// The caller owns the new detector and must call Setup before Process; an unknown type gives null.
CCustomDetector* CreateDetector(std::uint32_t typeDtct)
{
    switch (typeDtct) {
    case DETECTOR_STA_LTA: return new CDetector_STA_LTA;
    case DETECTOR_THRESHOLD: return new CDetector_Threshold;
    case DETECTOR_TIMER: return new CDetector_Timer;
    default: return nullptr;
    }
}

Ssm_cfg_Detector_STA DefaultDetectorConfig()
{
    Ssm_cfg_Detector_STA c{};
    ktOpenStructure(&c.header, SSM_CFG_DETECTOR_STA, sizeof c);
    c.typeDtct = 0;
    c.timePreHistory = 20;
    c.freqADC = 100;
    c.timeSTA = 10;
    c.timeLTA = 190;
    c.thresholdForSTA_LTA = 3;
    c.minDurationEventSTA_LTA = 20;
    c.factorSTA_LTA = 0.4f;
    c.timeEventForThreshold = 5;
    c.thresholdForThreshold = 0.03f;
    c.timeEventForTimer = 120;
    return c;
}

} // namespace kuv::seismo
