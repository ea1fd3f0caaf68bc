#pragma once
// The modal-analysis unit "PrqsAnaliz": it finds the impact on a reference
// channel (the hammer's force) and the response on a measuring channel and
// publishes, per impact, 30 measures of the two impulses followed by three
// arrays of n samples (reference, measuring, time): a state of 30 + 3 n floats,
// status 0 (unit event 1).
//
// Parameters: 0 reference and 1 measuring channel (positions in the server's
// list), 2 frequency range index d (the channels are read at their rate / 10^d),
// 3 interval (s: one analysed block), 4 and 5 inversion of the reference and
// measuring channel, 6 normalisation of the measuring channel by the reference
// amplitude, 7 threshold type (0 adaptive: coefficient * noise RMS, 1 absolute),
// 8 coefficient, 9 and 10 absolute levels of the two channels, 11 front (0 any,
// 1 positive), 12 quality-factor interval (%, kept), 13 automatic start, 14 its
// interval (s): after a result the next block starts that much later; 255 on,
// 127 off. Text 15: a result-file path; the last result is written there.
//
// A block of `interval` seconds is analysed every `interval` seconds of the
// service clock. Its first tenth is the noise window (noise RMS, adaptive
// threshold); the first sample after it above the threshold (|x|, or x for the
// positive front) triggers. The impulse is the lobe of one sign around the
// trigger; its peak gives the amplitude (signed), the crossings of 0, 10, 50 and
// 90 % of the peak (interpolated) the widths, rise (10 -> 90 %) and fall
// (90 -> 10 %) times. The integrals run over the lobe's samples (trapezoids):
// the first integral, the end of the second (cumulative twice) and the integral
// of x times its second integral. Time: the peak from the block's start; S/N:
// |peak| / noise RMS (0 without noise); dip: the minimum before the lobe. A
// block without a trigger on the reference channel publishes nothing; one
// without a trigger on the measuring channel gives its noise and threshold and
// zeros for its other measures (and for A2/A1 and dT). Both channels are expected at one rate: the arrays take the shorter.
#include <Unit.h>

#include <QString>

#include <mutex>
#include <vector>

namespace kuv::unit {

constexpr char kModalAnalysisUnit[] = "PrqsAnaliz";

namespace modal {

constexpr std::int32_t kValues = 30;
// The component's receive block (floats) and the samples an array may hold in it.
constexpr std::int32_t kBlockFloats = 500000;
constexpr std::int32_t kMaxSamples = (kBlockFloats - kValues) / 3;

struct Settings {
    bool invertReference = false;
    bool invertMeasuring = false;
    bool normalise = false;
    std::int32_t thresholdType = 0;     // 0 adaptive, 1 absolute
    double coefficient = 10.0;
    double absoluteReference = 10.0;
    double absoluteMeasuring = 10.0;
    std::int32_t front = 0;             // 0 any, 1 positive
};

// The measures of one channel's impulse (times in seconds).
struct ImpulseMeasures {
    bool found = false;
    float amplitude = 0, width50 = 0, width10 = 0, noise = 0, threshold = 0;
    float integral = 0, integral2 = 0, integralFS = 0, time = 0, snr = 0;
    float rise = 0, fall = 0, dip = 0, width0 = 0;
};

// One channel's block of n samples at rate; level: the absolute threshold.
KUV_API ImpulseMeasures MeasureImpulse(const float* x, std::size_t n, double rate, double level,
                                       const Settings& s);
// The published block of two channels (already read): the 30 values, then the
// reference, measuring and time arrays; empty when the reference has no impulse.
KUV_API std::vector<float> AnalyseBlock(std::vector<float> reference, std::vector<float> measuring, double rate,
                                        const Settings& s);

} // namespace modal

class KUV_API ModalAnalysisProgram : public Program {
public:
    explicit ModalAnalysisProgram(const QString& name);
    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void poll(double now) override;

    std::int32_t published() const;
    // The files written (POSIX paths), in order.
    std::vector<QString> filesWritten() const;

private:
    modal::Settings settings() const;
    std::vector<float> analyse();
    bool writeFile(const QString& path);

    mutable std::mutex m_work;
    double m_next = -1;
    bool m_on = true;
    std::int32_t m_published = 0;
    std::vector<float> m_last;
    double m_lastRate = 0;
    std::vector<QString> m_files;
};

} // namespace kuv::unit
