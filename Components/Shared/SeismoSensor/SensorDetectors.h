#pragma once
// The event detectors of the seismic sensor: three-component STA/LTA,
// threshold and timer. Each takes one block (a second) of the three filtered
// acceleration axes at a time, keeps the block's peaks and warm-up state and
// reports the event state and, when an event is complete, the window the
// event stage must take from the end of the stream.
#include <SensorStructures.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv::seismo {

// A float history of fixed size with a write position.
class CShiftBufferArbitraryPage {
public:
    bool SetSize(std::size_t size);
    // Refuses count <= 0, tail < 0 or count + tail >= size; else moves the
    // elements from index count up to size - tail down by count places and
    // puts the write position at size - count - tail.
    bool Shift(long count, long tail);
    // Shift(n, 0) and copy the block at the write position.
    bool Append(const float* block, std::size_t n);
    float* Data() { return m_data.data(); }
    const float* Data() const { return m_data.data(); }
    std::size_t Size() const { return m_data.size(); }
    std::size_t WritePos() const { return m_pos; }
    void Zero();

private:
    std::vector<float> m_data;
    std::size_t m_pos = 0;
};

enum DetectorKind : std::uint32_t { DETECTOR_STA_LTA = 0, DETECTOR_THRESHOLD = 1, DETECTOR_TIMER = 2 };

enum DetectorState : int {
    STATE_NONE = 0,
    STATE_START = 1,
    STATE_IN_PROGRESS = 2,
    STATE_END = 3,
    STATE_TOO_SHORT = 4,
    STATE_TOO_LONG = 5,
};

struct EventWindow {
    int blockLength = 0;
    int preHistory = 0;
    int totalLength = 0;
    double time = 0; // server seconds, stamped by the signal stage
};

class CCustomDetector {
public:
    virtual ~CCustomDetector() = default;
    // The eleven parameters arrive as the configuration structure.
    virtual bool Setup(const Ssm_cfg_Detector_STA& cfg);
    virtual void Reset();
    // False for a null axis, n < 1 or a history that cannot take the block.
    virtual bool Process(const float* x, const float* y, const float* z, int n, bool withPeaks);

    DetectorKind Kind() const { return m_kind; }
    bool Initialized() const { return m_bInitialized; }
    bool EventInProgress() const { return m_bEvent; }
    bool WindowReady() const { return m_bWindowReady; }
    int State() const { return m_state; }
    int SampleCount() const { return m_sampleCount; }
    int WarmLength() const { return m_warmLength; }
    int PreHistory() const { return m_preHistory; }
    int EventSize() const { return m_eventSize; }
    float Threshold() const { return m_threshold; }
    float PeakX() const { return m_peakX; }
    float PeakY() const { return m_peakY; }
    float PeakZ() const { return m_peakZ; }
    float PeakAmplitude() const { return m_peakAmplitude; }
    EventWindow& Window() { return m_window; }
    const Ssm_cfg_Detector_STA& Config() const { return m_cfg; }

protected:
    explicit CCustomDetector(DetectorKind kind) : m_kind(kind) {}
    void setState(bool eventAtEnd);
    // Block maximum of the vector amplitude into m_peakAmplitude (and amp when given).
    void amplitudePeak(const float* x, const float* y, const float* z, int n, float* amp);

    DetectorKind m_kind;
    bool m_bInitialized = false;
    bool m_bEvent = false;
    bool m_bWindowReady = false;
    int m_sampleCount = 0;
    int m_warmLength = 22000;
    int m_preHistory = 2000;
    int m_eventSize = 500;
    float m_threshold = 0.03f;
    int m_state = STATE_NONE;
    float m_peakX = 0, m_peakY = 0, m_peakZ = 0, m_peakAmplitude = 0;
    EventWindow m_window;
    Ssm_cfg_Detector_STA m_cfg{};
    std::vector<float> m_amp; // work buffer of the vector amplitude
};

// Ratio of the mean |x| over the last s samples to the mean over the l
// samples before them, one sample at a time with running sums. A sample that
// is not finite counts as the last finite one.
class CStaLtaRatio {
public:
    void Setup(int s, int l);
    void Reset();
    // ratio for one sample; 1 while !valid or the long sum is not above 0.
    double Step(float v, bool valid);

private:
    int m_s = 1, m_l = 1;
    std::vector<double> m_ring; // the last s + l absolute values
    std::size_t m_pos = 0;
    double m_short = 0, m_long = 0;
    double m_lastFinite = 0;
};

class CDetector_STA_LTA : public CCustomDetector {
public:
    CDetector_STA_LTA() : CCustomDetector(DETECTOR_STA_LTA) {}
    bool Setup(const Ssm_cfg_Detector_STA& cfg) override;
    void Reset() override;
    bool Process(const float* x, const float* y, const float* z, int n, bool withPeaks) override;

    int Sta() const { return m_S; }
    int Lta() const { return m_L; }
    int MinEvent() const { return m_M; }
    int HistoryLength() const { return m_historyLength; }
    double Accumulator() const { return m_accumulator; }
    const Ssm_res_Detector_STA& Diagnostics() const { return m_diag; }
    Ssm_res_Detector_STA& Diagnostics() { return m_diag; }
    // Histories of the axes, the amplitude and the combined ratio (oldest first).
    const CShiftBufferArbitraryPage& History(int axis) const { return m_hist[axis]; }
    const CShiftBufferArbitraryPage& AmplitudeHistory() const { return m_ampHist; }
    const CShiftBufferArbitraryPage& RatioHistory() const { return m_ratioHist; }

private:
    int m_S = 1000, m_L = 19000, m_M = 2000;
    int m_historyLength = 0;
    // A too-short event a new start may continue: its length, and that plus the
    // samples since it ended (0 when none is pending, or more than the pre-history ago).
    int m_shortLength = 0, m_shortSize = 0;
    double m_scale = 19.0;
    double m_accumulator = 0;
    double m_dev = 0;
    int m_devCount = 0;
    int m_t = 20;
    CStaLtaRatio m_ratio[4];
    CShiftBufferArbitraryPage m_hist[3];
    CShiftBufferArbitraryPage m_ampHist;
    CShiftBufferArbitraryPage m_ratioHist;
    std::vector<float> m_u;
    Ssm_res_Detector_STA m_diag{};
};

class CDetector_Threshold : public CCustomDetector {
public:
    CDetector_Threshold() : CCustomDetector(DETECTOR_THRESHOLD) {}
    bool Setup(const Ssm_cfg_Detector_STA& cfg) override;
    virtual void ResetAll();
    bool Process(const float* x, const float* y, const float* z, int n, bool withPeaks) override;
    int Countdown() const { return m_countdown; }
    int BlocksToWait() const { return m_blocksToWait; }

private:
    int m_countdown = -1;
    int m_blocksToWait = 5;
};

class CDetector_Timer : public CCustomDetector {
public:
    CDetector_Timer() : CCustomDetector(DETECTOR_TIMER) {}
    bool Setup(const Ssm_cfg_Detector_STA& cfg) override;
    bool Process(const float* x, const float* y, const float* z, int n, bool withPeaks) override;
};

// Null for an unknown kind.
CCustomDetector* CreateDetector(std::uint32_t typeDtct);

// The configuration's defaults (100 Hz; 1 s / 19 s; threshold 3; 2 s minimum).
Ssm_cfg_Detector_STA DefaultDetectorConfig();

} // namespace kuv::seismo
