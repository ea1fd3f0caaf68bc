/*
 * Turns channel samples into meter readings, record by record. Each poll walks the records, lets
 * the Schedule decide whether a record's averaging period has passed, and reads a window of that
 * length from the Flux server. The window is then reduced to a mean or a deviation, corrected as
 * the record's parameters ask, and sent as a result. The programs start their Schedule in
 * onAttach, and m_mutex guards it.
 */
#include <Meters.h>

#include <Flux.h>
#include <MeasurePrograms.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kuv::unit::meters {

namespace {

constexpr std::int32_t kMaxWindow = 500000;

// Sixteen bytes in host byte order: time stamp, a 32-bit word, then the value. The callers pass
// the number of samples averaged as the word.
QByteArray measurementPayload(double stamp, std::uint32_t word, float value) {
    QByteArray b(16, '\0');
    std::memcpy(b.data(), &stamp, 8);
    std::memcpy(b.data() + 8, &word, 4);
    std::memcpy(b.data() + 12, &value, 4);
    return b;
}

// The record's channel (parameter index), -1 when none.
std::int32_t channelOf(const RecordTableProgram& p, std::int32_t record, std::int32_t index = 0) {
    const double c = p.recordParam(record, index, -1);
    return std::isfinite(c) && c >= 0 && c < 1e9 ? std::int32_t(c) : -1;
}

std::vector<float> integrated(const std::vector<float>& x, float frequency) {
    std::vector<float> out(x.size());
    // The mean is removed first, since a constant offset would integrate into a growing ramp.
    const double m = Mean(x);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += (double(x[i]) - m) / double(frequency);
        out[i] = float(sum);
    }
    return out;
}

} // namespace

// A returned window has at least one sample and a positive frequency, so callers can divide by
// either.
std::optional<Window> ReadWindow(std::int32_t channel, double seconds) {
    flux::FluxServer& s = flux::FluxServer::instance();
    const auto info = s.channel(channel);
    if (!info || !(info->config.frequency > 0)) return std::nullopt;
    // Rounded up, so 0.1 s at 25 Hz reads 3 samples. A non-finite request falls back to one.
    const double wanted = std::ceil(seconds * double(info->config.frequency));
    const std::int32_t limit = std::max(1, std::min(kMaxWindow, s.bufferLength(0)));
    const std::int32_t n = std::isfinite(wanted) ? std::int32_t(std::clamp(wanted, 1.0, double(limit))) : 1;
    Window w;
    w.frequency = info->config.frequency;
    w.reference = info->config.reference;
    w.time = s.channelTime(channel);
    std::vector<float> buffer(static_cast<std::size_t>(n));
    const std::int32_t rc = s.readData(channel, 0, w.time, n, buffer.data());
    if (rc != flux::FLUX_OK && rc != flux::FLUX_PARTIAL) return std::nullopt;
    // Non-finite samples are dropped, so a window can be shorter than requested; use
    // samples.size() for the real count.
    for (float v : buffer)
        if (std::isfinite(v)) w.samples.push_back(v);
    if (w.samples.empty()) return std::nullopt;
    return w;
}

double Mean(const std::vector<float>& x) {
    if (x.empty()) return 0;
    double sum = 0;
    for (float v : x) sum += v;
    return sum / double(x.size());
}

// Kind 1 is the largest distance from the mean, 2 half the peak-to-peak range, anything else the
// RMS about the mean. For 0, 0, 0, 4 these are 3, 2 and about 1.73.
double Deviation(const std::vector<float>& x, int kind) {
    if (x.empty()) return 0;
    const double m = Mean(x);
    if (kind == 1) {
        double peak = 0;
        for (float v : x) peak = std::max(peak, std::fabs(double(v) - m));
        return peak;
    }
    if (kind == 2) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        return (double(*hi) - double(*lo)) / 2;
    }
    double sq = 0;
    for (float v : x) sq += (double(v) - m) * (double(v) - m);
    return std::sqrt(sq / double(x.size()));
}

double AveragingSeconds(std::int32_t index) {
    switch (index) {
    case 1: return 1.0;
    case 2: return 10.0;
    default: return 0.1;
    }
}

void Schedule::start(double now) {
    m_started = now;
    m_last.clear();
}

// Answering true also uses up the period, so ask once per reading. A record not seen yet counts
// from start(). The tolerance keeps rounding from delaying a reading by a whole poll.
bool Schedule::due(std::int32_t record, double now, double period) {
    auto it = m_last.find(record);
    const double last = it == m_last.end() ? m_started : it->second;
    if (now + 1e-9 < last + period) return false;
    // Stores now rather than last + period, so a late poll does not cause a burst of readings.
    m_last[record] = now;
    return true;
}

namespace {

// The window of the record's channel once its period is due at now; nothing
// for a record without a channel, before its period has passed or without data.
std::optional<Window> DueWindow(const RecordTableProgram& p, std::recursive_mutex& mutex, Schedule& schedule,
                                std::int32_t record, double now, double period) {
    // Tested before the schedule, so a record without a channel does not use up a period.
    const std::int32_t channel = channelOf(p, record);
    if (channel < 0) return std::nullopt;
    {
        std::lock_guard lock(mutex);
        if (!schedule.due(record, now, period)) return std::nullopt;
    }
    // Read after the lock is released, and as long as the period itself.
    return ReadWindow(channel, period);
}

} // namespace

// ---- voltmeters ----------------------------------------------------------------------------------------

std::int32_t DcVoltmeterProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_schedule.start(now());
    return 0;
}

std::optional<float> DcVoltmeterProgram::value(std::int32_t, const Window& w) const { return float(Mean(w.samples)); }

void DcVoltmeterProgram::poll(double t) {
    const std::int32_t n = recordCount();
    for (std::int32_t r = 0; r < n; ++r) {
        const double period = AveragingSeconds(std::int32_t(recordParam(r, 1, 0)));
        const auto w = DueWindow(*this, m_mutex, m_schedule, r, t, period);
        if (!w) continue;
        // The record goes along because a reading may depend on its parameters, as in
        // AcVoltmeterProgram::value.
        const auto v = value(r, *w);
        if (!v) continue;
        pushResult(Result::withCode(m_type, resultCode(r),
                                    measurementPayload(w->time, std::uint32_t(w->samples.size()), *v)));
    }
}

std::optional<float> AcVoltmeterProgram::value(std::int32_t record, const Window& w) const {
    const double v = Deviation(w.samples, std::int32_t(recordParam(record, 2, 0)));
    if (std::int32_t(recordParam(record, 3, 0)) != 1) return float(v);
    const double reference = w.reference > 0 ? double(w.reference) : 1.0;
    // Decibels against the reference: 10 against 1 gives 20. The floor of 1e-12 keeps the
    // logarithm finite for a flat signal, which reads -240 at reference 1.
    return float(20.0 * std::log10(std::max(v, 1e-12) / reference));
}

// ---- tensometer ------------------------------------------------------------------------------------------

std::int32_t TensometerProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_schedule.start(now());
    // Zero offsets do not outlive an attach, nor do requests still waiting.
    m_offsets.clear();
    m_resetPending.clear();
    return 0;
}

std::int32_t TensometerProgram::onParam(std::int32_t index, double value) {
    const std::int32_t rc = MeasuringProgram::onParam(index, value);
    // Only marks the selected record; the offset needs a fresh reading, so poll works it out.
    if (rc == 0 && index == 14) {
        std::lock_guard lock(m_mutex);
        if (selected() >= 0) m_resetPending[selected()] = true;
    }
    return rc;
}

void TensometerProgram::poll(double t) {
    const std::int32_t n = recordCount();
    for (std::int32_t r = 0; r < n; ++r) {
        const double smooth = recordParam(r, 13, 0);
        // Parameter 13 is in milliseconds, at most one minute: 500 gives 0.5 s. Zero, negative or
        // non-finite values give 0.1 s.
        const double period = smooth > 0 && std::isfinite(smooth) ? std::min(smooth, 60000.0) / 1000.0 : 0.1;
        const auto w = DueWindow(*this, m_mutex, m_schedule, r, t, period);
        if (!w) continue;
        double v = Mean(w->samples);
        if (std::int32_t(recordParam(r, 8, 0)) == 1) {
            const std::int32_t reference = channelOf(*this, r, 1);
            const auto rw = reference >= 0 ? ReadWindow(reference, period) : std::nullopt;
            const double m = rw ? Mean(rw->samples) : 0;
            // Without reference data or with a zero mean there is no ratio, so this period yields
            // no result.
            if (m == 0) continue;
            v /= m;
        }
        const double sensitivity = recordParam(r, 4, 0);
        // A reading of 4 with sensitivity 2 and factor 10 becomes 20. Zero sensitivity skips the
        // step.
        if (std::int32_t(recordParam(r, 3, 1)) == 1 && sensitivity != 0) v = v / sensitivity * recordParam(r, 5, 0);
        v /= std::pow(10.0, std::clamp(std::int32_t(recordParam(r, 17, 0)), 0, 3));
        if (recordParam(r, 10, 0) != 0) v = -v;
        {
            std::lock_guard lock(m_mutex);
            // Comes after scaling and sign, so the offset is in displayed units. With a reading of
            // 7 and a target of 2 the offset is -5, and a later 7.5 shows as 2.5.
            if (m_resetPending[r]) {
                m_offsets[r] = recordParam(r, 12, 0) - v;
                m_resetPending[r] = false;
            }
            v += m_offsets[r];
        }
        if (!std::isfinite(v)) continue;
        pushResult(Result::withCode(m_type, resultCode(r),
                                    measurementPayload(w->time, std::uint32_t(w->samples.size()), float(v))));
    }
}

// ---- vibration ----------------------------------------------------------------------------------------------

std::int32_t VibrationProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_schedule.start(now());
    return 0;
}

void VibrationProgram::poll(double t) {
    const std::int32_t n = recordCount();
    for (std::int32_t r = 0; r < n; ++r) {
        const double period = AveragingSeconds(std::int32_t(recordParam(r, 1, 0)));
        const auto w = DueWindow(*this, m_mutex, m_schedule, r, t, period);
        if (!w) continue;
        // The vibrometer's order: 0 peak, 1 RMS, 2 amplitude.
        static const int kinds[3] = {1, 0, 2};
        const std::int32_t type = std::int32_t(recordParam(r, 2, 0));
        // Translates the record's type into the kind Deviation expects; an unknown type counts as
        // peak.
        const int kind = kinds[type >= 0 && type < 3 ? type : 0];
        // The samples are taken as acceleration: one integration gives velocity, a second
        // displacement. Each removes the mean of its own input, so the offset left by the first
        // does not drift in the second.
        const std::vector<float> velocity = integrated(w->samples, w->frequency);
        const std::vector<float> displacement = integrated(velocity, w->frequency);
        measure(r, float(Deviation(w->samples, kind)), float(Deviation(velocity, kind)),
                float(Deviation(displacement, kind)));
    }
}

KUV_MEASURE_PROGRAM(Kind::Client, kVoltmeterDC, DcVoltmeterProgram);
KUV_MEASURE_PROGRAM(Kind::Client, kVoltmeterAC, AcVoltmeterProgram);
KUV_MEASURE_PROGRAM(Kind::Client, kTensometer, TensometerProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kVibrometerUnit, VibrationProgram);

} // namespace kuv::unit::meters
