#pragma once
// The false-event classifiers of a three-component seismic sensor: the base
// CCustomFalseEvent and the six classifiers (amplitude ratio, correlation,
// unipolar click, polarization, broad-band noise, wavelet), their
// configuration blocks, and the vote of their results.
//
// Each Calculate takes the three axes of one event block: the first
// PreHistory() samples are the quiet reference, the rest the event. It first
// clears result, value and valueSNR, so a refused call leaves a zero result.
// A pre-history longer than the block is cut to the block. Classifiers belong
// to one thread and hold no locks.
#include <AlgorithmFramework.h>
#include <IirFiltrDouble.h>
#include <SensorStructures.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

using kuv::seismo::Ssm_res_Algr_Custom;

// Calculate codes beside 0.
enum : int {
    FE_E_ARGUMENT = -10,   // a null axis or a count of 0 or below
    FE_E_STEP = -9,        // a computation step failed
    FE_E_BUFFER = -8,      // a work buffer could not be sized
    FE_E_WINDOW = -7,      // polarization: no samples or no window
    FE_E_NOTIMPL = -3,
    FE_E_COUNT = -2,       // wavelet: no samples
    FE_E_CONFIG = -1,
};

// What a classifier's result means in the vote.
enum FalseEventRole : std::int32_t {
    ROLE_ACTUAL_EVENT = 1,   // result 1 confirms an actual event
    ROLE_FALSE_EVENT = 2,    // result 1 recognises a false event
};

class CCustomFalseEvent : public CCustomAlgorithm {
public:
    ~CCustomFalseEvent() override;
    CCustomFalseEvent(const CCustomFalseEvent&) = delete;
    CCustomFalseEvent& operator=(const CCustomFalseEvent&) = delete;

    // A structure that is invalid, of another type than the block's or too short
    // is refused with its code and changes nothing; otherwise the block takes
    // its values under the own limits and WriteConfig(time) runs.
    int SetConfig(const KuvHeader* config, double time) override;
    // Writes the block into the own structure, copies a threshold into the
    // result, sets up the filters; returns the time stamp's result.
    virtual int WriteConfig(double time);
    virtual int Calculate(const float* x, const float* y, const float* z, std::int32_t count);
    virtual int Spare();
    // Restarts the filters (the base has none: 0).
    virtual int Reinit();

    const char* Name() const { return m_result.name; }
    const Ssm_res_Algr_Custom& Result() const { return m_result; }
    Ssm_res_Algr_Custom& Result() { return m_result; }
    // The own configuration structure (closed), null before the first WriteConfig.
    const KuvHeader* ConfigStructure() const { return m_config.Header(); }
    virtual CAlgorithmParameterSet& Block() = 0;

    std::int32_t PreHistory() const { return m_nPreHistory; }
    void SetPreHistory(std::int32_t samples) { m_nPreHistory = samples; }
    // The event stage's rule: a pre-history of 100 samples or fewer is not taken.
    bool AdoptPreHistory(std::int32_t samples);
    double SamplingFrequency() const { return m_dFreq; }
    void SetSamplingFrequency(double hz) { m_dFreq = hz; }

    bool m_bEnabled = true;
    // 1: the classifier takes the raw channel set, 0 the filtered one.
    const std::uint8_t m_nSignalSelector;
    const std::int32_t m_nRole;

protected:
    CCustomFalseEvent(const char* name, std::uint8_t signalSelector, std::int32_t role);
    void ClearResult();
    // The block into the own structure, stamped with time and closed.
    int WriteOwnStructure(double time);
    // The pre-history bounded to [0, count].
    std::int32_t Split(std::int32_t count) const;

    CAlgorithmStructure m_config;
    std::int32_t m_nPreHistory = 2000;
    double m_dFreq = 100.0;
    Ssm_res_Algr_Custom m_result{};
};

// Configuration blocks.
struct Ssm_cfg_Algr_AmplRatioProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_AmplRatioProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<float> thresholdAmpl;
};
struct Ssm_cfg_Algr_CorrelationProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_CorrelationProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<float> threshold;
};
struct Ssm_cfg_Algr_UnipolarClickProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_UnipolarClickProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<float> thresholdRatio;
};
struct Ssm_cfg_Algr_PolarProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_PolarProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<float> TimeAverArray;
    CAlgorithmParameter<float> TimeAverSignal;
};
struct Ssm_cfg_Algr_BroadBandNoiseProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_BroadBandNoiseProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<float> threshold;
    CAlgorithmParameter<float> freqStart;
    CAlgorithmParameter<float> freqBoundary;
};
struct Ssm_cfg_Algr_WaveletProxy : CAlgorithmParameterSet {
    Ssm_cfg_Algr_WaveletProxy();
    std::vector<Field> Fields() override;
    CAlgorithmParameter<std::uint32_t> typeFDWT;
    CAlgorithmParameter<std::uint32_t> levelFDWT;
    CAlgorithmParameter<float> thresholdPercent;
};

// Largest ratio of the axes' peak magnitudes; result 1 (a false event) above thresholdAmpl.
class CAmplRatio : public CCustomFalseEvent {
public:
    CAmplRatio();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    CAlgorithmParameterSet& Block() override { return m_block; }
    Ssm_cfg_Algr_AmplRatioProxy m_block;
};

// The best pair of axes' (1 - r) / r; result 1 (axes not in step) above threshold.
class CFalseEventCorrelation : public CCustomFalseEvent {
public:
    CFalseEventCorrelation();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    CAlgorithmParameterSet& Block() override { return m_block; }
    Ssm_cfg_Algr_CorrelationProxy m_block;

private:
    // (1 - r) / r of two mean-free signals; false when either is constant.
    bool PairMeasure(const float* a, const float* b, std::int32_t n, double* d);
    bool SegmentMeasure(const float* x, const float* y, const float* z, std::int32_t n, double* m);
};

// One-sided spikes of the derivative: per axis the larger of |max| and |min|
// over the smaller; result 1 (a click) when an axis exceeds thresholdRatio.
class CUnipolarClick : public CCustomFalseEvent {
public:
    CUnipolarClick();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    int Reinit() override;
    CAlgorithmParameterSet& Block() override { return m_block; }
    Ssm_cfg_Algr_UnipolarClickProxy m_block;

private:
    bool ChannelMeasure(int axis, const float* s, std::int32_t n, double* c);
    bool SegmentMeasure(const float* const axes[3], std::int32_t from, std::int32_t n, double* m, bool* flag);
    void SetUpFilters();
    CIirFiltrSimpleDouble m_filter[3];
    std::vector<double> m_work;
};

// The largest eigenvalue of the axes' covariance over a sliding window, against
// a threshold learned from the pre-history; result 1 confirms an event.
class CFalseEventPolarization : public CCustomFalseEvent {
public:
    CFalseEventPolarization();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    // Moving average of the series over the smoothing length; false when that
    // length is not below the series length.
    bool SmoothSeries();
    CAlgorithmParameterSet& Block() override { return m_block; }

    // The largest eigenvalue of the covariance of w samples from s, when all
    // three are above 0, else 0.
    static double WindowMeasure(const float* x, const float* y, const float* z, std::int32_t s, std::int32_t w);
    // The eigenvalues of a symmetric 3 x 3 matrix by the trigonometric solution;
    // false when the cubic gives none (Q^3 - R^2 < 0).
    static bool Eigenvalues(double cxx, double cyy, double czz, double cxy, double cxz, double cyz, double out[3]);

    std::int32_t Window() const { return m_nWindow; }
    std::int32_t SmoothingLength() const { return m_nSmoothing; }
    const std::vector<float>& Series() const { return m_series; }
    std::vector<float>& Series() { return m_series; }

    Ssm_cfg_Algr_PolarProxy m_block;

private:
    std::int32_t m_nWindow = 20;
    std::int32_t m_nSmoothing = 1000;
    std::vector<float> m_series, m_copy;
};

// Energy in the signal band over the energy above it (band / high); result 1
// (a seismic spectrum) above threshold.
class CBroadBandNoise : public CCustomFalseEvent {
public:
    CBroadBandNoise();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    int Reinit() override;
    CAlgorithmParameterSet& Block() override { return m_block; }
    Ssm_cfg_Algr_BroadBandNoiseProxy m_block;

private:
    bool SegmentRatio(const float* const axes[3], std::int32_t from, std::int32_t n, double* e);
    void SetUpFilters();
    CIirFiltrInternalDouble m_highPass[3];
    CIirFiltrBandDouble m_band[3];
    std::vector<double> m_work;
    std::vector<float> m_sum;
};

// Wavelet-packet denoising with thresholds from the pre-history; the share of
// event samples that survive; result 1 (an event) when it reaches thresholdPercent.
class CFalseEventWavelet : public CCustomFalseEvent {
public:
    CFalseEventWavelet();
    int WriteConfig(double time) override;
    int Calculate(const float* x, const float* y, const float* z, std::int32_t count) override;
    int Reinit() override;
    CAlgorithmParameterSet& Block() override { return m_block; }

    // Denoises the axes into the buffers (sized to count by the caller or here)
    // with noise thresholds from the first noise samples; onset = the first
    // sample whose denoised energy is not zero. False (onset 0) when refused or
    // when every sample is zero.
    bool DenoiseAndFindOnset(const float* x, const float* y, const float* z, std::int32_t count,
                             std::int32_t noise, std::uint32_t type, std::uint32_t levels, std::int32_t* onset);

    std::int32_t Onset() const { return m_nOnset; }
    // The denoised axis (0 X, 1 Y, 2 Z).
    std::vector<float>& Denoised(int axis) { return m_out[axis]; }
    const std::vector<float>& Denoised(int axis) const { return m_out[axis]; }

    Ssm_cfg_Algr_WaveletProxy m_block;

private:
    std::int32_t m_nOnset = 0;
    std::vector<float> m_out[3];
};

// The classifiers in the event stage's order: Wavelet, Polarization,
// AmplRatio, UnipolarClick, BroadBandNoise, Correlation.
std::vector<std::unique_ptr<CCustomFalseEvent>> MakeFalseEventClassifiers();

struct FalseEventVote {
    bool actual = true;    // every role-1 classifier confirmed
    bool falseEvent = false;   // some role-2 classifier recognised a false event
    bool seismic = false;
};
// The vote over the enabled classifiers (null entries skipped): seismic =
// actual and not false with both roles seen, actual with only role 1, not
// false with only role 2, false with none.
FalseEventVote VoteFalseEvent(const CCustomFalseEvent* const* list, std::size_t count);
// The event type the vote gives: 8 (end of a seismic event) or 6 (false event).
std::int32_t VoteEventType(const FalseEventVote& v);

} // namespace kuv::algorithm::dsp::seismo
