#pragma once
// The cross-spectrum program "vspectr": a unit program that estimates the
// cross-spectrum of two data-server channels by Welch's method (segments of
// the parameter-8 length or fs / resolution, half overlapping, the chosen
// window, density scaling, the mean removed from each segment) and publishes
// each array as the unit's state with the array's kind as the status:
//   0 frequencies, 1 |Pxy|, 2 Re Pxy, 3 Im Pxy, 4 phase of Pxy (degrees),
//   5 coherence |Pxy|^2 / (Pxx Pyy) (with self-noise on: the part of the
//     second channel's power that is not coherent with the first, (1 - coh) Pyy),
//   6 Re H12, 7 Im H12 (H12 = Pxy / Pxx, the second channel over the first).
// Pxy = conj(X) Y as scipy.signal.csd gives it. Kinds 0 and 1 always go out,
// the others while their switch is on (any nonzero value).
//
// Parameters: 0 first channel, 1 second channel, 2 decimation exponent k (the
// channels are read at fs / 10^k), 3 averaging time (s), 4 analysis type (the
// FFT and the DFT give the same transform here), 5 window (0-12, the analyzer
// windows of Spectral.h), 6 processing (0 double differentiation ... 2 none
// ... 4 double integration; both channels alike, so the cross-spectrum takes
// (2 pi f)^(2 order) and H12 and the coherence stay), 7 averaging (0 linear:
// each result is the Welch mean over the newest averaging time; 1 exponential:
// each result blends the newest period's mean into the running one with the
// weight period / averaging time), 8 segment length (twice the band count),
// 21 resolution (Hz; the segment becomes fs / resolution; the later of 8 and
// 21 holds), 12 restarts the averages, 14 real part, 15 imaginary part,
// 16 phase, 17 coherence, 18 transfer function, 20 self-noise in place of the
// coherence; 255 on, 127 off. Text 19: writes the newest result to that file
// (".dtu" text: title, range, date, time, columns, one row a frequency).
#include <Unit.h>

#include <Spectral.h>

#include <atomic>
#include <complex>
#include <mutex>
#include <vector>

namespace kuv::unit {

constexpr char kCrossSpectrumUnit[] = "vspectr";

namespace cross {

// Segment lengths the program uses at most and at least.
constexpr std::size_t kMinSegment = 8;
constexpr std::size_t kMaxSegment = 50000;
// Samples one result reads at most from a channel.
constexpr std::int32_t kMaxSamples = 1 << 20;

// The averaged spectra of one estimate.
struct Spectra {
    std::vector<double> frequencies;
    std::vector<std::complex<double>> pxy;
    std::vector<double> pxx, pyy;
    std::size_t segments = 0;
    bool empty() const { return frequencies.empty(); }
};

// Welch's estimate of Pxx, Pyy and Pxy over n samples of each channel
// (segments of nperseg, nperseg / 2 overlap, density scaling, constant
// detrend): what scipy.signal.csd / welch give. Empty with fewer than nperseg samples.
KUV_API Spectra estimate(const double* x, const double* y, std::size_t n, double fs, std::size_t nperseg,
                         spectral::Window window);

// What one array kind (0-7) holds for these spectra; processing is the
// parameter-6 index (2 none), selfNoise puts kind 5's self-noise in place of the coherence.
KUV_API std::vector<float> kindArray(const Spectra& s, std::int32_t kind, std::int32_t processing, bool selfNoise);

// The result file's text (UTF-8 with its mark, LF lines) of the arrays by kind.
KUV_API QByteArray resultText(const std::vector<std::vector<float>>& arrays, double upperFrequency);

} // namespace cross

class KUV_API CrossSpectrumProgram : public Program {
public:
    explicit CrossSpectrumProgram(const QString& name);
    ~CrossSpectrumProgram() override;
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void poll(double now) override;

    bool running() const;
    // Results (sets of arrays) published since the attach.
    std::int32_t published() const { return m_published.load(); }
    // The segment length the settings ask for at a channel rate.
    std::size_t segmentLength(double fs) const;
    // The arrays by kind of the newest result (empty before the first).
    std::vector<std::vector<float>> lastArrays() const;
    // The last file written (empty when none) and whether it could be written.
    QString lastFile() const;
    bool lastFileWritten() const;

private:
    bool flag(std::int32_t index) const;
    void restart();

    mutable std::mutex m_work;         // one poll at a time (try-locked)
    mutable std::mutex m_data;         // the averages and the newest arrays
    bool m_on = false;
    bool m_resolutionHolds = false;    // 21 came after 8
    double m_next = -1;
    cross::Spectra m_average;
    std::size_t m_averageSegment = 0;
    double m_averageRate = 0;
    std::int32_t m_averageWindow = -1;
    std::vector<std::vector<float>> m_last;
    double m_lastUpper = 0;
    QString m_file;
    bool m_fileWritten = false;
    std::atomic<std::int32_t> m_published{0};
};

} // namespace kuv::unit
