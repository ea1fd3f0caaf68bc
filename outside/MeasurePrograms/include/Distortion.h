#pragma once
// The nonlinear-distortion program "harmdist" (a unit-client program) and the
// figures it measures, after IEEE Std 1241's sine-wave tests on a windowed
// spectrum: the mean removed, a 4-term Blackman-Harris window (periodic), the
// one-sided power spectral density. The fundamental is the largest lobe
// (±5 bins) away from DC, its frequency the lobe's power centroid; harmonics 2
// to 10 are the lobes at their frequencies folded into the band; every bin
// goes to one lobe at most. The noise is the mean density of the bins left,
// taken over the whole band; the largest spur is the largest harmonic or the
// lobe of the largest bin left.
//
// Program parameters (as the distortion analyzer sends them):
//   0 channel (position in the data server's list), 1 calculation type (0
//   linear, 1 decibels), 2 frequency range (the channel read at its rate
//   / 10^index, index 0-4), 3 averaging time (s: the block one result is
//   measured on, and the time between results), 4 result file (text: the
//   latest result is written there, at once when there is one, else with the
//   next one).
// Every averaging time of the service clock the program publishes one result,
// type 7 with code 2 (kind 2, instance 0), nine floats in the order of
// distortion::Figure, and writes THD into its data-server channel
// "КНИ <channel name>" (one sample per result).
#include <Unit.h>

#include <Flux.h>

#include <kuv/finite.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kuv::unit {

constexpr char kDistortionProgram[] = "harmdist";

namespace distortion {

// The nine figures of a result, in the order of the result record.
enum Figure : std::size_t {
    FUNDAMENTAL = 0,   // Hz
    THD = 1,           // harmonics / fundamental: % linear, dB
    THD_N = 2,         // harmonics and noise / fundamental: % linear, dB
    SFDR = 3,          // fundamental / largest spur: ratio, dB
    SNR = 4,           // fundamental / noise (harmonics left out): ratio, dB
    SINAD = 5,         // fundamental / (noise and harmonics): ratio, dB
    ENOB = 6,          // bits, from SINAD: (SINAD dB - 10 lg 1.5) / (20 lg 2)
    FS = 7,            // full-scale amplitude / fundamental amplitude: ratio, dB
    ENOBFS = 8,        // ENOB + log2 of the FS ratio: the bits at full scale
    FIGURE_COUNT = 9,
};
using Figures = std::array<float, FIGURE_COUNT>;

// Fewest and most samples a block is measured on.
constexpr std::size_t kMinSamples = 64;
constexpr std::size_t kMaxSamples = std::size_t(1) << 20;
// Fewest periods of the fundamental in a block: its lobe (5 bins each side) must lie
// clear of the DC lobe and of the second harmonic's.
constexpr std::size_t kMinPeriods = 11;

// The figures of n samples at rate; fullScale is the channel's full-scale
// amplitude (half its span; 0 or less: unknown, FS 1). Nothing for fewer than
// kMinSamples or more than kMaxSamples samples, a rate that is not a finite
// positive number, samples that are not all finite, no fundamental, or fewer than
// kMinPeriods periods of the fundamental in the block; *why (when given) then says why
// for the user (empty where the block holds no sine at all).
KUV_API std::optional<Figures> Analyse(const float* x, std::size_t n, double rate, double fullScale, bool decibels,
                                       QString* why = nullptr);

} // namespace distortion

class KUV_API DistortionProgram : public Program {
public:
    explicit DistortionProgram(const QString& name);
    ~DistortionProgram() override;
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    std::uint32_t maxResultSize() const override;
    void poll(double now) override;

    std::int32_t published() const;
    // The result channel's name (empty when none).
    QString outputName() const;
    // The last file written, and how many times.
    QString writtenFile() const;
    std::int32_t filesWritten() const;

private:
    double averagingSeconds() const;
    void ensureOutput(const QString& name, const QString& unit, double rate);
    void releaseOutput();
    void writeFile(const QString& path, const distortion::Figures& f, bool decibels);
    void problem(const QString& text);

    mutable std::mutex m_work;
    double m_next = -1;
    std::int32_t m_published = 0;
    std::optional<distortion::Figures> m_last;
    bool m_lastDecibels = false;
    QString m_pendingFile, m_writtenFile;
    std::int32_t m_filesWritten = 0;
    std::shared_ptr<flux::FluxServer::Client> m_client;
    QString m_outName, m_outUnit;
    double m_outRate = 0;
    QString m_problem;
    ResultRefusal m_refusal{QStringLiteral("MeasurePrograms")};
};

} // namespace kuv::unit
