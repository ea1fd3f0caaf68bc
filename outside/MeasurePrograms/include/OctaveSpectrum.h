#pragma once
// The fractional-octave spectrum programs: "dspectr" (one channel: the band
// levels with their running maximum, minimum and mean and two integral levels)
// and "dvspectr" (two channels: the band cross-spectrum, its real and
// imaginary parts, phase and coherence).
//
// Bands follow IEC 61260-1:2014 with base-ten ratios: G = 10^(3/10), the
// reference 1000 Hz, the exact mid-band frequencies
//   fm = 1000 G^(x/b)           (b odd),
//   fm = 1000 G^((2x + 1)/(2b)) (b even),
// and the edges fm G^(-1/(2b)), fm G^(1/(2b)). The band powers are sums of a
// one-sided Welch estimate (periodic Hann window, 50 % overlap, no detrend, as
// scipy.signal.welch and csd), each bin weighted by the share of its width that
// lies inside the band, so the band powers add up to the signal's power.
// Frequency weightings: A and C as IEC 61672-1, B by its classic curve
// (IEC 60651), D as IEC 537.
#include <SelectivePrograms.h>

#include <QStringList>

#include <atomic>
#include <complex>
#include <cstddef>
#include <vector>

namespace kuv::unit {

constexpr char kOctaveSpectrumUnit[] = "dspectr";
constexpr char kOctaveCrossSpectrumUnit[] = "dvspectr";

namespace octave {

// The octave ratio 10^(3/10) and the reference frequency.
constexpr double kG = 1.9952623149688795;
constexpr double kReference = 1000.0;
// Bands the programs give at most (what their components' receive buffers hold).
constexpr std::int32_t kMaxSpectrumBands = (2040 - 2) / 5;
constexpr std::int32_t kMaxCrossBands = 2448 / 6;
// Levels below this share of the reference read as this many dB.
constexpr double kFloorDb = -200.0;

// Bands per octave of the band-fraction index: 0 1/1, 1 1/3, 2 1/12, 3 1/24 (others 1/3).
KUV_API std::int32_t BandsPerOctave(std::int32_t fraction);
// Band x of 1/b octave (x = 0 the band at or just above 1 kHz).
KUV_API double MidBand(std::int32_t b, std::int32_t x);
KUV_API double LowerEdge(std::int32_t b, std::int32_t x);
KUV_API double UpperEdge(std::int32_t b, std::int32_t x);

// The bands analysed at a bin width df: from the lowest band at least two bins
// wide up to the highest whose upper edge is within rate / 2, at most maxBands
// (the highest kept). count 0 when none fits.
struct BandRange {
    std::int32_t first = 0;
    std::int32_t count = 0;
};
KUV_API BandRange Bands(std::int32_t b, double rate, double df, std::int32_t maxBands);

// Frequency weighting in dB at f: 0 none, 1 A, 2 B, 3 C, 4 D (others none).
KUV_API double Weighting(std::int32_t correction, double f);

// The Welch segment of a block of n samples: the largest power of two within
// n / 4, at least 16 (n itself when smaller), at most 65536.
KUV_API std::size_t SegmentLength(std::size_t n);

// One-sided Welch densities of x (and y, when given) with segments of nperseg:
// pxx (pyy) and the cross density pxy = conj(X) Y, nperseg / 2 + 1 bins each.
// Empty when nperseg is below 2 or beyond n.
struct Densities {
    double rate = 0;
    double df = 0;
    std::vector<double> pxx, pyy;
    std::vector<std::complex<double>> pxy;
};
KUV_API Densities Welch(const float* x, const float* y, std::size_t n, double rate, std::size_t nperseg);

// The share of the bin centred at f of width df that lies within [f1, f2].
KUV_API double BinShare(double f, double df, double f1, double f2);

// Band powers (mean squares) of the densities in 1/b-octave bands, each bin
// first scaled by (2 pi f)^(2 order): order 2 twice differentiated, 1
// differentiated, 0 as measured, -1 integrated, -2 twice integrated.
struct BandPowers {
    std::int32_t first = 0;
    std::vector<double> centre;
    std::vector<double> pxx, pyy;
    std::vector<std::complex<double>> pxy;
};
KUV_API BandPowers SumBands(const Densities& d, std::int32_t b, std::int32_t order, std::int32_t maxBands);

// The order of the integration/differentiation index (0 twice differentiated
// ... 2 none ... 4 twice integrated; others none).
KUV_API std::int32_t IntegrationOrder(std::int32_t index);

// A level for display: linear as it is, or 20 log10(value / reference) dB
// (not below kFloorDb; a reference that is no positive number counts as 1).
KUV_API double Decibels(double value, double reference, bool power = false);

} // namespace octave

// What both programs share: on with 255 and off with 127 (off at attach), and
// the result file a text parameter asks for, written from the newest result at
// once or from the next one when none has come yet.
class KUV_API OctaveProgram : public ChannelMeterProgram {
public:
    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    bool running() const;
    // The files written (full names, in order).
    QStringList writtenFiles() const;

protected:
    OctaveProgram(const QString& name, std::int32_t fileText);
    // Keeps a result as the newest one (under the lock) and writes a file asked for before it.
    void keepResult(const std::vector<float>& values);
    // The result file of values with these columns a row; the name is kept when written.
    void writeRows(const QString& name, const QString& title, const QStringList& columns,
                   const std::vector<std::vector<float>>& rows);
    virtual void writeFile(const QString& name, const std::vector<float>& values) = 0;

    std::atomic<bool> m_on{false};

private:
    std::int32_t m_fileText;
    QString m_pendingFile;
    std::vector<float> m_last;
    QStringList m_written;
};

// "dspectr". Parameters: 0 channel, 1 averaging time (s; the block of each
// result, 0.1 to 100), 2 calculation time of the maximum, minimum and mean (s;
// each window of that length starts them again), 7 display (0 linear, 1 dB),
// 8 band fraction, 9 calculation (0 RMS, 1 peak = RMS x sqrt 2), 10-12 maximum,
// minimum, mean wanted (kept; all three are always computed), 14
// integration/differentiation, 15 weighting, 16 starts the maximum, minimum
// and mean again; text 13 writes the result file; 255 on, 127 off (off at
// attach). Every averaging time: 5 n + 2 floats (instant spectrum, band centres,
// maximum, minimum, mean, level without and with the weighting; the spectra
// weighted), status 0.
class KUV_API OctaveSpectrumProgram : public OctaveProgram {
public:
    explicit OctaveSpectrumProgram(const QString& name);
    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;

protected:
    double period() const override;
    std::vector<State> measure(double now) override;

private:
    struct Accumulated {
        std::int32_t first = 0, b = 0, count = -1;
        double started = 0;
        std::int32_t results = 0;
        std::vector<double> max, min, sum;
    };
    void writeFile(const QString& name, const std::vector<float>& values) override;
    std::atomic<bool> m_restart{false};
    Accumulated m_acc;
};

// "dvspectr". Parameters: 0 first channel, 1 second, 2 averaging time (s), 5
// (kept), 11 band fraction, 12 display (0 linear, 1 dB: the cross-spectrum
// only), 13-16 real part, imaginary part, phase, coherence wanted (kept; all
// are computed); text 17 writes the result file; 255 on, 127 off. Every
// averaging time: 6 n floats (band centres, |Pxy|, Re Pxy, Im Pxy, phase in
// degrees, coherence), status 0. The second channel is read over the first
// one's block at its own rate; both must have the same rate.
class KUV_API OctaveCrossSpectrumProgram : public OctaveProgram {
public:
    explicit OctaveCrossSpectrumProgram(const QString& name);

protected:
    double period() const override;
    std::vector<State> measure(double now) override;

private:
    void writeFile(const QString& name, const std::vector<float>& values) override;
};

} // namespace kuv::unit
