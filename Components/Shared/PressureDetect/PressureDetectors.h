#pragma once
// The pressure event detectors of the pipeline pressure detector: one per
// sensor, fed one block (normally one second) of samples per call. A sliding
// history holds the samples and nine per-sample statistic buffers; the
// statistic stage (Const: difference of the window means; Gradient: slopes of
// the window regressions over their residual noise) gives a ratio K, the event
// stage normalises it by the mean and deviation of K over the last 2*nSta
// values and opens an event on a drop of |z| >= threshold.
//
// Sound forms: both variants write the mean and deviation of K (the Const one
// left them zero and divided by zero); a deviation that is not positive gives
// z = 0, a zero noise sum gives K = 0, so no default setting divides by zero.
// A block too long for the windows in the history is refused.
#include <AlgorithmFramework.h>
#include <LdsStructures.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kuv::lds {

namespace alg = kuv::algorithm::dsp::seismo;

// The configuration block of Lds_cfg_Detector_Pressure (limits as its definition).
struct Lds_cfg_Detector_PressureProxy : alg::CAlgorithmParameterSet {
    Lds_cfg_Detector_PressureProxy();
    std::vector<Field> Fields() override;
    alg::CAlgorithmParameter<std::uint32_t> typeDtct;
    alg::CAlgorithmParameter<float> timePreHistory;
    alg::CAlgorithmParameter<float> freqADC;
    alg::CAlgorithmParameter<float> timeSTA;
    alg::CAlgorithmParameter<float> timeLTA;
    alg::CAlgorithmParameter<float> thresholdForSTA_LTA;
    alg::CAlgorithmParameter<float> minDurationEventSTA_LTA;
    alg::CAlgorithmParameter<float> factorSTA_LTA;
    // The structure of the block's values (opened, not closed).
    Lds_cfg_Detector_Pressure ToStructure() const;
};

// A float array of fixed size whose content shifts left by n; the n freed
// places at the end (from Tail()) take the new values.
template <class T>
class CShiftBufferArbitraryPage {
public:
    void Resize(int n) { m_data.assign(std::size_t(n > 0 ? n : 0), T(0)); }
    void Zero() { std::fill(m_data.begin(), m_data.end(), T(0)); }
    int Size() const { return int(m_data.size()); }
    // False for n <= 0 or n >= Size().
    bool Shift(int n);
    int Tail() const { return m_tail; }
    T* Data() { return m_data.data(); }
    const T* Data() const { return m_data.data(); }
    T& operator[](int i) { return m_data[std::size_t(i)]; }
    T operator[](int i) const { return m_data[std::size_t(i)]; }

private:
    std::vector<T> m_data;
    int m_tail = 0;
};

template <class T>
class CMovingAverage {
public:
    void SetWindow(int w);
    void Clear() {
        m_count = 0;
        m_full = false;
        m_value = 0;
    }
    float Add(float r);
    int Window() const { return m_window; }
    float Value() const { return m_value; }

private:
    int m_window = 20;
    double m_inv = 0.05, m_keep = 0.95;
    int m_count = 0;
    bool m_full = false;
    T m_value = 0;
};

// The statistic stage: nine buffers of the history length.
class Param_STA_LTA_Pressure {
public:
    enum Buffer { Input, SlopeSta, SlopeLta, NoiseSta, NoiseLta, Ratio, RatioSlope, RatioStdDev, RatioMean, kBuffers };
    struct Sums {
        double shortT, shortT2, longT, longT2, quarterT, quarterT2;
    };
    virtual ~Param_STA_LTA_Pressure() = default;
    virtual bool Calculate(const float* data, int n, int nSta, int nLta, const Sums& sums, double f, bool filled) = 0;
    virtual void Resize(int size);
    virtual void Reset();
    int Size() const { return m_buf[0].Size(); }
    const CShiftBufferArbitraryPage<float>& Buf(Buffer b) const { return m_buf[b]; }

protected:
    // Shifts all nine left by n and copies the block to the tail of the input.
    bool ShiftAndCopy(const float* data, int n);
    // Mean and deviation (n - 1) of K over the 2*nSta values ending at i.
    void RatioMeanStdDev(int i, int nSta, float* mean, float* sd) const;
    CShiftBufferArbitraryPage<float> m_buf[kBuffers];
};

class Param_STA_LTA_Pressure_Const : public Param_STA_LTA_Pressure {
public:
    bool Calculate(const float* data, int n, int nSta, int nLta, const Sums& sums, double f, bool filled) override;
    void Resize(int size) override;
    void Reset() override;
    double m_sumShort = 0, m_sumShort2 = 0, m_sumLong = 0, m_sumLong2 = 0;
    double m_stdShort = 0, m_stdLong = 0;
};

class Param_STA_LTA_Pressure_Gradient : public Param_STA_LTA_Pressure {
public:
    bool Calculate(const float* data, int n, int nSta, int nLta, const Sums& sums, double f, bool filled) override;
    void Resize(int size) override;
    void Reset() override;

private:
    struct Window {
        double sx = 0, sx2 = 0, stx = 0;
        float lastLeave = 0, lastEnter = 0;
        void Slide(float u, float v, int n, double f);
    };
    Window m_long, m_short, m_quarter;
};

class CCustomDetectorPressure {
public:
    virtual ~CCustomDetectorPressure() = default;
    virtual bool Initialize(const Lds_cfg_Detector_PressureProxy& block) = 0;
    virtual void Reset() = 0;
    virtual bool Calculate(const float* data, int count) = 0;

    bool m_filled = false;
    bool m_inEvent = false;
    bool m_frameReady = false;
    int m_received = 0;
    int m_required = 22000;
    int m_nPre = 0;
    int m_duration = 0;
    float m_threshold = 0;
    int m_state = 0;
    int m_frameBlock = 0, m_framePre = 0, m_frameLength = 0;
    double m_frameTime = 0;
    Lds_cfg_Detector_Pressure m_config{};
};

class CDetector_Pressure : public CCustomDetectorPressure {
public:
    bool Initialize(const Lds_cfg_Detector_PressureProxy& block) override;
    void Reset() override;
    bool Calculate(const float* data, int count) override;
    int UpdateEventState(bool inEvent);

    int HistoryLength() const { return m_param ? m_param->Size() : 0; }
    const Param_STA_LTA_Pressure* Param() const { return m_param.get(); }
    const Lds_res_Detector_Pressure& Result() const { return m_result; }
    Lds_res_Detector_Pressure& Result() { return m_result; }
    const CShiftBufferArbitraryPage<float>& Envelope() const { return m_envelope; }

    int m_nSta = 0, m_nLta = 0, m_nMinDuration = 0;
    Param_STA_LTA_Pressure::Sums m_sums{};
    float m_eventSum = 0;
    double m_frequency = 100;

protected:
    std::unique_ptr<Param_STA_LTA_Pressure> m_param;
    CMovingAverage<float> m_smoothing;
    CShiftBufferArbitraryPage<float> m_envelope;
    Lds_res_Detector_Pressure m_result{};
};

class CDetector_Pressure_Const : public CDetector_Pressure {
public:
    CDetector_Pressure_Const();
};
class CDetector_Pressure_Gradient : public CDetector_Pressure {
public:
    CDetector_Pressure_Gradient();
};

// The detector of a type (0 Const, 1 Gradient); null for any other.
std::unique_ptr<CDetector_Pressure> makePressureDetector(std::uint32_t type);

} // namespace kuv::lds
