#pragma once
// The host's narrow-band spectrum program "KuvSpectrUzk": one record per
// registered spectrum component (parameters -1 count, -2 select, then the
// record's settings), each computing from its data-server channel on the
// service clock and publishing type 13 results, code record * 100 + 1, of four
// arrays of n floats: the frequency series, the instant, maximum and mean spectra.
//
// Record parameters: 0 channel, 1 decimation exponent k (the channel read at
// its rate / 10^k), 3 averaging time T (s), 4 presentation (0 density,
// 1 power, 2 RMS, 3 peak), 8 band count L, 27 resolution (Hz; nonzero replaces
// L), 9 median filter, 10 analysis (0 FFT: a power-of-two transform, 1 DFT:
// the exact size), 11 window (Spectral.h order), 13 integration (0 double
// differentiation .. 2 none .. 4 double integration), 14 scale (0 linear,
// 1 dB), 20 maximum on, 21 mean on, 22 time of the maximum and mean (s),
// 26 reset, 28 averaging (0 linear, 1 exponential), 255 on, 127 off.
//
// The transform size N is 2L (DFT) or the power of two at or above 2L (FFT);
// from a resolution df it is fs/df (DFT) or the power of two at or above. N is
// kept within 16..262144 and within the server's buffer; a result holds n =
// min(N/2, 125000) bins. Every T seconds the record takes the segments of N
// samples (half overlapping) that arrived since its last result: linear
// averaging gives their mean, exponential averaging feeds each into a running
// average of depth T * fs / (N/2) segments. The power spectrum is presented,
// integrated or differentiated, median-filtered (5 bins); the maximum and mean
// run over the results of the last 22 seconds (restarted then); dB last.
#include <Spectral.h>
#include <UnitPrograms.h>

#include <map>
#include <memory>

namespace kuv::unit {

class KUV_API NarrowBandSpectrumProgram : public SpectrumProgram {
public:
    static constexpr std::int32_t kMaxBins = 125000;
    static constexpr std::int32_t kMinTransform = 16;
    static constexpr std::int32_t kMaxTransform = 262144;
    static constexpr std::int32_t kMedianKernel = 5;
    static constexpr std::int32_t kMaxRead = 1 << 22;

    struct Settings {
        std::int32_t channel = 0;
        std::int32_t decimation = 0;
        double averageTime = 1.0;
        std::int32_t calcType = 2;
        std::int32_t bands = 0;
        double resolution = 0;
        bool median = false;
        std::int32_t analysis = 1;
        std::int32_t window = 2;
        std::int32_t intDiff = 2;
        std::int32_t scale = 1;
        bool max = false;
        bool mean = false;
        double calcTime = 100.0;
        std::int32_t averaging = 0;
        bool on = false;
    };
    // The transform size for a rate and settings, before the buffer's bound.
    static std::int32_t transformSize(const Settings& s, double rate);
    // One result (4 x n floats) of a block of samples at a rate, as a record with these
    // settings makes it from the first block it reads: the transform is bounded by the
    // block, whose newest whole segments are averaged. Empty for a block too short or
    // with samples that are no numbers.
    static std::vector<float> blockSpectrum(const Settings& s, const float* samples, std::size_t count,
                                            double rate, std::uint32_t* nfft = nullptr);

    explicit NarrowBandSpectrumProgram(const QString& name);
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    void poll(double now) override;

    Settings settings(std::int32_t record) const;
    // Results published so far.
    std::int32_t published() const;
    // The last problem met (no channel, unreadable data), empty when none.
    QString problem() const;

private:
    struct Track;
    void compute(std::int32_t record, const Settings& s, Track& t, double now, std::vector<float>* out,
                 std::uint32_t* nfft);
    // A new transform when the settings' size, window, rate or channel changed (the averages start again).
    static bool preparePeriodogram(const Settings& s, Track& t, std::int32_t n, double rate);
    // The result of `segments` half-overlapping segments of the track's transform.
    static void process(const Settings& s, Track& t, const float* samples, std::int64_t segments, double now,
                        std::vector<float>* out);
    void setProblem(const QString& text);

    std::map<std::int32_t, std::unique_ptr<Track>> m_tracks;
    std::int32_t m_published = 0;
    QString m_problem;
};

} // namespace kuv::unit
