#pragma once
// The super-resolution spectrum program "UltraZoom.exe" (a unit-client program).
// Parameters: 0 channel (position in the data server's list), 2 centre
// frequency F0 (Hz), 3 band (Hz), 4 resolution index 0..6 (0.1, 0.05, 0.025,
// 0.01, 0.005, 0.0025, 0.001 Hz), 5 display time (whole seconds); 17 = 17
// applies them. From then on, once a second of the service clock, it reads the
// newest fs / resolution samples of the channel (at most the server's buffer
// and 500000) and publishes:
//   kind 0, type 15: the 72-byte information block (size 72, Ns, Nc, F0, step,
//     reserved, the channel's identifier words {id, device type, device
//     number, 0}, its unit as zero-terminated UTF-16 of 16 units);
//   kind 1, type 7: the Ns frequencies of the spectrum values (after an apply);
//   kind 2, type 13: 2 (Ns + Nc) + 1 floats: the number of spectra averaged,
//     the Ns amplitudes 2|X|/N, their running average over the display time,
//     the Nc newest amplitudes at F0 and the Nc phase steps at F0 (radians,
//     each against the one before, the first 0). The header's words 0 and 2
//     hold the low and high halves of the time of the newest sample as a local
//     OLE date (double); word 1 is the element count.
// Spectrum value i (0 <= i < Ns) lies at F0 + (i - c) * step with c = Ns / 2 + 1;
// Ns = band / step + 1 (at least 3, at most 65536); Nc grows to the display
// time in seconds (at least 1, at most 36000). A channel that cannot be read
// gives no result and fires event 3 once per apply.
#include <Unit.h>

#include <complex>
#include <cstdint>
#include <deque>
#include <vector>

namespace kuv::unit {

constexpr char kUltraZoomProgram[] = "UltraZoom.exe";

namespace ultrazoom {

constexpr std::uint32_t kInfoSize = 72;
constexpr std::int32_t kMaxPoints = 65536;
constexpr std::int32_t kMaxHistory = 36000;
constexpr std::int32_t kMaxSamples = 500000;

// Seconds since 1970 as a local OLE date (days since 1899-12-30).
KUV_API double LocalDate(std::int64_t seconds);
// The frequency step of a resolution index (index outside 0..6: 0.1 Hz).
KUV_API double Resolution(std::int32_t index);

// The chirp-z transform of x at the m frequencies f0 + k * step (Hz, sampling
// rate fs): X_k = sum_n x[n] exp(-2 pi i (f0 + k step) n / fs), as
// scipy.signal.zoom_fft(x, [f0, f0 + (m - 1) step], m, fs=fs, endpoint=True).
KUV_API std::vector<std::complex<double>> ZoomSpectrum(const float* x, std::size_t n, double fs, double f0,
                                                       double step, std::size_t m);

} // namespace ultrazoom

class KUV_API UltraZoomProgram : public Program {
public:
    explicit UltraZoomProgram(const QString& name);
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    void poll(double now) override;

    struct Settings {
        std::int32_t channel = 0;
        double f0 = 1.0;
        double band = 0.1;
        std::int32_t resolution = 0;
        std::int32_t timeView = 10;
    };
    // What the last apply took.
    Settings applied() const;
    std::int32_t applyCount() const;

private:
    void measure(const Settings& s);

    Settings m_pending, m_applied;
    bool m_configured = false;
    bool m_sendSeries = false;
    bool m_reported = false;
    std::int32_t m_applies = 0;
    double m_next = 0;
    std::vector<double> m_average;
    std::int32_t m_averaged = 0;
    std::deque<float> m_amplitudes, m_phaseSteps;
    double m_lastPhase = 0;
};

} // namespace kuv::unit
