// The super-resolution spectrum program: a chirp-z zoom around the centre
// frequency of one data-server channel, its running average and the history
// of the amplitude and phase at the centre.
#include <MeasurePrograms.h>
#include <UltraZoom.h>

#include <Flux.h>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kuv::unit {

KUV_MEASURE_PROGRAM(Kind::Client, kUltraZoomProgram, UltraZoomProgram);

namespace ultrazoom {

namespace {

using cd = std::complex<double>;

// In-place radix-2 FFT of a power-of-two length; inverse without the 1/n.
void fft(std::vector<cd>& a, bool inverse) {
    // The length must be a power of two, since both the index reversal and the doubling of len
    // rely on it. A length of 1 passes through unchanged.
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order. The inner loop adds one to j from the top bit down,
    // so for n = 8 the indices 1, 2, 3, 4 pair with 4, 2, 6, 1.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; without the test the second visit
        // would undo the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2 * std::numbers::pi / double(len) * (inverse ? 1 : -1);
        const std::size_t half = len / 2;
        std::vector<cd> w(half);
        // Each factor is computed directly rather than by repeated multiplication, so rounding
        // errors do not build up along k.
        for (std::size_t k = 0; k < half; ++k) w[k] = std::polar(1.0, ang * double(k));
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < half; ++k) {
                // Both operands are copied first because the next two lines overwrite their
                // places.
                const cd u = a[i + k], v = a[i + k + half] * w[k];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
    }
}

// exp(-i pi r q^2) with q^2 reduced exactly enough: r q^2 taken modulo 2.
cd chirp(double r, std::int64_t q) {
    const double q2 = double(q) * double(q);
    // The exponential repeats when r q^2 grows by 2, so whole periods are dropped before the
    // multiplication by pi. For r = 0.5 and q = 3, 4.5 becomes 0.5 and the angle is -pi/2.
    const double turns = std::fmod(r * q2, 2.0);
    return std::polar(1.0, -std::numbers::pi * turns);
}

} // namespace

// Gives days since 30 December 1899 in local time, with the time of day as the fraction: noon on 1
// January 1900 is 2.5.
double LocalDate(std::int64_t seconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return double(QDate(1899, 12, 30).daysTo(t.date())) + double(t.time().msecsSinceStartOfDay()) / 86400000.0;
}

// An unknown index falls back to 0.1, so the step is always positive and measure() can divide by
// it.
double Resolution(std::int32_t index) {
    static const double steps[] = {0.1, 0.05, 0.025, 0.01, 0.005, 0.0025, 0.001};
    return index >= 0 && index < 7 ? steps[index] : 0.1;
}

// Output k is the sum of x[i] exp(-2 pi i (f0 + k step) i / fs), with the second i the sample
// index, for k from 0 to m - 1. It is not scaled by n. Unusable arguments give an empty vector.
std::vector<std::complex<double>> ZoomSpectrum(const float* x, std::size_t n, double fs, double f0, double step,
                                               std::size_t m) {
    if (!x || n == 0 || m == 0 || !(fs > 0) || !std::isfinite(f0) || !std::isfinite(step)) return {};
    // Bluestein: nk = (n^2 + k^2 - (k - n)^2) / 2.
    const double r = step / fs;
    // The lags k - i run from -(n - 1) to m - 1, so at least n + m - 1 places are needed or the
    // circular convolution would overlap itself. For n = 1000 and m = 101 that is 1100, rounded up
    // to 2048.
    std::size_t size = 1;
    while (size < n + m - 1) size <<= 1;
    std::vector<cd> a(size), b(size);
    // Shifts f0 down to zero and applies the first chirp. Whole turns are removed from the phase
    // before scaling, which keeps precision at large i. The rest of a stays zero as padding.
    for (std::size_t i = 0; i < n; ++i)
        a[i] = double(x[i]) * std::polar(1.0, -2 * std::numbers::pi * std::fmod(f0 / fs * double(i), 1.0)) *
               chirp(r, std::int64_t(i));
    for (std::size_t k = 0; k < m; ++k) b[k] = std::conj(chirp(r, std::int64_t(k)));
    // Negative lags wrap to the end of the array, lag -i at size - i. The loop starts at 1 because
    // lag 0 is already in b[0].
    for (std::size_t i = 1; i < n; ++i) b[size - i] = std::conj(chirp(r, std::int64_t(i)));
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < size; ++i) a[i] *= b[i];
    fft(a, true);
    std::vector<cd> out(m);
    // The division by size makes up for the unscaled inverse transform, and the last chirp
    // supplies the k^2 part of the exponent.
    for (std::size_t k = 0; k < m; ++k) out[k] = a[k] / double(size) * chirp(r, std::int64_t(k));
    return out;
}

} // namespace ultrazoom

using namespace ultrazoom;

UltraZoomProgram::UltraZoomProgram(const QString& name) : Program(Kind::Client, name) {}

// With m_configured false, poll() does nothing until a parameter 17 with the value 17 arrives.
std::int32_t UltraZoomProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_pending = m_applied = Settings{};
    m_configured = false;
    return 0;
}

// m_averaged needs no reset here: the emptied average no longer matches the number of points, so
// measure() starts it again.
void UltraZoomProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_configured = false;
    m_average.clear();
    m_amplitudes.clear();
    m_phaseSteps.clear();
}

// Settings gather in m_pending and take effect together on parameter 17, so a measurement never
// sees half of a new set. If the base class refuses the parameter, nothing here changes.
std::int32_t UltraZoomProgram::onParam(std::int32_t index, double value) {
    const std::int32_t rc = Program::onParam(index, value);
    if (rc != 0) return rc;
    std::lock_guard lock(m_mutex);
    // Guards the casts to a 32-bit integer, which are undefined for values that do not fit.
    // Fractions are cut off, so 3.7 becomes 3.
    const bool whole = std::isfinite(value) && std::fabs(value) < 2e9;
    switch (index) {
    case 0: m_pending.channel = whole ? std::int32_t(value) : -1; break;
    case 2: m_pending.f0 = value; break;
    case 3: m_pending.band = value; break;
    case 4: m_pending.resolution = whole ? std::int32_t(value) : 0; break;
    case 5: m_pending.timeView = whole ? std::int32_t(value) : 0; break;
    case 17:
        if (value != 17) break;
        m_applied = m_pending;
        m_configured = true;
        m_sendSeries = true;
        // Lets measure() report a failure once more for the new settings.
        m_reported = false;
        ++m_applies;
        // Makes the next poll measure at once instead of waiting out the old interval.
        m_next = now();
        m_average.clear();
        m_averaged = 0;
        m_amplitudes.clear();
        m_phaseSteps.clear();
        break;
    default: break;
    }
    return 0;
}

UltraZoomProgram::Settings UltraZoomProgram::applied() const {
    std::lock_guard lock(m_mutex);
    return m_applied;
}

std::int32_t UltraZoomProgram::applyCount() const {
    std::lock_guard lock(m_mutex);
    return m_applies;
}

// Copies the settings under the lock and measures without it, so the read and the transforms do
// not hold up parameter calls.
void UltraZoomProgram::poll(double t) {
    Settings s;
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured || isLost() || t + 1e-9 < m_next) return;
        // Counted from this poll and not from the previous due time, so a late poll does not cause
        // a burst of catching up.
        m_next = t + 1.0;
        s = m_applied;
    }
    measure(s);
}

void UltraZoomProgram::measure(const Settings& s) {
    flux::FluxServer& server = flux::FluxServer::instance();
    const auto info = s.channel >= 0 ? server.channel(s.channel) : std::nullopt;
    const double step = Resolution(s.resolution);
    const double fs = info ? double(info->config.frequency) : 0.0;
    const std::int32_t limit = std::clamp(server.bufferLength(0), 1, kMaxSamples);
    // A block of fs / step samples lasts 1 / step seconds, which matches the frequency resolution
    // to the step: 1000 Hz and 0.1 Hz need 10000 samples. If the limit cuts the block, the points
    // keep their spacing but the peaks get wider.
    const double wanted = fs > 0 ? std::round(fs / step) : 0.0;
    const std::int32_t n = std::int32_t(std::clamp(wanted, 0.0, double(limit)));
    std::vector<float> x(std::size_t(std::max(n, 1)));
    const double time = info ? server.channelTime(s.channel) : 0.0;
    const std::int32_t rc = n >= 8 ? server.readData(s.channel, 0, time, n, x.data()) : flux::FLUX_BAD_ARGUMENT;
    if ((rc != flux::FLUX_OK && rc != flux::FLUX_PARTIAL) || !std::isfinite(s.f0) || !std::isfinite(s.band)) {
        bool report = false;
        {
            // The flag is changed under the lock and notify() is called after it is released.
            // Repeated failures stay silent until settings are applied again.
            std::lock_guard lock(m_mutex);
            report = !m_reported;
            m_reported = true;
        }
        if (report) notify(3);
        return;
    }
    // A single NaN would spread through the transform into every point, so gaps count as zero.
    for (float& v : x)
        if (!std::isfinite(v)) v = 0;

    // The small addend saves a point lost to rounding: 0.3 / 0.1 comes out just under 3 and would
    // otherwise be floored to 2.
    const double points = std::floor(std::fabs(s.band) / step + 1e-9) + 1;
    const std::int32_t ns = std::int32_t(std::clamp(points, 3.0, double(kMaxPoints)));
    // Index c is the point at f0 itself. The lowest frequency, the phase, the amplitude history
    // and the frequency axis all depend on it. The minimum of three points keeps it inside the
    // array: ns = 3 gives c = 2.
    const std::int32_t c = ns / 2 + 1;
    const double lowest = s.f0 - double(c) * step;
    const auto spectrum = ZoomSpectrum(x.data(), x.size(), fs, lowest, step, std::size_t(ns));
    if (spectrum.size() != std::size_t(ns)) return;
    std::vector<float> amplitude(static_cast<std::size_t>(ns));
    // The factor 2 / n turns the sum into the amplitude of a sine, whose energy is split between
    // positive and negative frequency.
    for (std::int32_t i = 0; i < ns; ++i) amplitude[std::size_t(i)] = float(2 * std::abs(spectrum[std::size_t(i)]) / double(n));
    // The phase at F0 against time 0 of the server: the block starts (n - 1) / fs before the newest sample.
    const double start = time - double(n - 1) / fs;
    // Turning back by f0 * start refers the phase to time 0, so blocks taken at different moments
    // can be compared. Whole turns are dropped first to keep precision at long run times.
    const double phase = std::arg(spectrum[std::size_t(c)] *
                                  std::polar(1.0, -2 * std::numbers::pi * std::fmod(s.f0 * start, 1.0))) +
                         std::numbers::pi / 2;   // of a sine

    std::vector<float> values;
    std::uint32_t ncount = 0;
    std::vector<float> series;
    {
        std::lock_guard lock(m_mutex);
        const std::int32_t keep = std::clamp(s.timeView, 1, kMaxHistory);
        if (m_average.size() != std::size_t(ns)) {
            m_average.assign(std::size_t(ns), 0.0);
            m_averaged = 0;
        }
        // The weight is 1, 1/2, 1/3 and so on, a plain mean, until keep blocks are in. From then
        // on it stays at 1 / keep and older blocks fade out gradually.
        m_averaged = std::min(m_averaged + 1, keep);
        for (std::int32_t i = 0; i < ns; ++i)
            m_average[std::size_t(i)] += (amplitude[std::size_t(i)] - m_average[std::size_t(i)]) / double(m_averaged);
        double d = m_amplitudes.empty() ? 0.0 : phase - m_lastPhase;
        // Wraps the step into -pi to pi: going from 3.0 to -3.0 is a step of about 0.28, not -6.
        // The first entry after a clear is 0.
        d = std::remainder(d, 2 * std::numbers::pi);
        m_lastPhase = phase;
        m_amplitudes.push_back(amplitude[std::size_t(c)]);
        m_phaseSteps.push_back(float(d));
        while (m_amplitudes.size() > std::size_t(keep)) m_amplitudes.pop_front();
        while (m_phaseSteps.size() > std::size_t(keep)) m_phaseSteps.pop_front();
        // One count serves both histories because they are filled, trimmed and cleared together.
        ncount = std::uint32_t(m_amplitudes.size());
        values.reserve(std::size_t(2 * (ns + std::int32_t(ncount)) + 1));
        // The order is fixed: the averaging count, ns amplitudes, ns averages, then ncount centre
        // amplitudes and ncount phase steps, 2 (ns + ncount) + 1 values in all.
        values.push_back(float(m_averaged));
        values.insert(values.end(), amplitude.begin(), amplitude.end());
        for (double v : m_average) values.push_back(float(v));
        values.insert(values.end(), m_amplitudes.begin(), m_amplitudes.end());
        values.insert(values.end(), m_phaseSteps.begin(), m_phaseSteps.end());
        // The frequency axis changes only with the settings, so it goes out once per apply.
        if (m_sendSeries) {
            m_sendSeries = false;
            series.resize(std::size_t(ns));
            for (std::int32_t i = 0; i < ns; ++i) series[std::size_t(i)] = float(s.f0 + double(i - c) * step);
        }
    }

    QByteArray block(kInfoSize, '\0');
    const std::uint32_t words[3] = {kInfoSize, std::uint32_t(ns), ncount};
    std::memcpy(block.data(), words, sizeof words);
    const float freq[2] = {float(s.f0), float(step)};
    std::memcpy(block.data() + 12, freq, sizeof freq);
    // info is certainly set here: without it the rate and n are 0 and the function has already
    // returned.
    const std::uint32_t id[4] = {std::uint32_t(info->config.id), std::uint32_t(info->config.deviceType),
                                 std::uint32_t(info->config.deviceNumber), 0};
    std::memcpy(block.data() + 24, id, sizeof id);
    // Fifteen UTF-16 units take 30 bytes from offset 40, so kInfoSize must be at least 70, and 72
    // to leave a terminating zero.
    const QString unit = info->config.unit.left(15);
    std::memcpy(block.data() + 40, unit.utf16(), std::size_t(unit.size()) * 2);
    pushResult(Result::binary(0, block));
    if (!series.empty()) pushResult(Result::floats(7, 1, 0, series));

    double date = time / 86400.0;
    // The date is the start moment plus the elapsed days. If the start is not usable, the elapsed
    // days go out alone. The bound keeps the cast defined, and the value still fits 64 bits as
    // milliseconds.
    const double started = server.startTime();
    if (std::isfinite(started) && std::fabs(started) < 9.2e15)
        date += LocalDate(std::int64_t(std::trunc(started)));
    // The array header carries 32-bit words, so the bits of the double travel as two halves in
    // memory order.
    std::uint32_t halves[2];
    std::memcpy(halves, &date, 8);
    pushResult(Result::headerArray(13, 2, halves[0], halves[1], values));
}

} // namespace kuv::unit
