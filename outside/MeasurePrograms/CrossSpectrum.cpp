/*
 * Estimates averaged auto and cross spectra of two channels and publishes the quantities derived
 * from them, one State per kind. poll reads the same stretch of both channels, cross::estimate
 * turns it into Spectra, these replace or update m_average, and cross::kindArray derives the
 * wanted kinds. Settings that change the measurement go through restart, which drops the average.
 * A file name sent as text makes onText write the latest arrays by way of cross::resultText.
 * m_work admits one poll at a time, while m_data guards the state shared with the control calls
 * and is free during reading and estimating.
 */
#include <CrossSpectrum.h>

#include <Flux.h>
#include <MeasurePrograms.h>

#include <kuv/paths.h>

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kuv::unit {

namespace cross {

Spectra estimate(const double* x, const double* y, std::size_t n, double fs, std::size_t nperseg,
                 spectral::Window window) {
    Spectra s;
    // Unusable input gives empty Spectra, which poll tests for. Past this line at least one
    // segment fits, so the division by the segment count is never by zero.
    if (!x || !y || nperseg < 2 || n < nperseg || !(fs > 0)) return s;
    spectral::Periodogram p(nperseg, window, fs, spectral::Scaling::Density, spectral::Detrend::Constant);
    const std::size_t bins = p.bins();
    // Segments overlap by half: with nperseg 2000 the step is 1000, and 4000 samples give 3
    // segments, starting at 0, 1000 and 2000. Samples after the last full segment are not used.
    const std::size_t step = nperseg - nperseg / 2;
    s.frequencies = spectral::rfftFrequencies(nperseg, fs);
    s.pxy.assign(bins, {0.0, 0.0});
    s.pxx.assign(bins, 0.0);
    s.pyy.assign(bins, 0.0);
    std::vector<double> px(bins), py(bins);
    std::vector<std::complex<double>> pc(bins);
    for (std::size_t start = 0; start + nperseg <= n; start += step) {
        p.power(x + start, px.data());
        p.power(y + start, py.data());
        p.cross(x + start, y + start, pc.data());
        for (std::size_t i = 0; i < bins; ++i) {
            s.pxx[i] += px[i];
            s.pyy[i] += py[i];
            s.pxy[i] += pc[i];
        }
        ++s.segments;
    }
    const double m = double(s.segments);
    for (std::size_t i = 0; i < bins; ++i) {
        s.pxx[i] /= m;
        s.pyy[i] /= m;
        // The cross spectrum is averaged as complex numbers, so parts whose phase varies between
        // segments cancel. That is what brings the coherence below 1; with a single segment it is
        // 1 wherever there is power.
        s.pxy[i] /= m;
    }
    return s;
}

namespace {

// (2 pi f)^(2 order) of both channels' processing; 0 at DC for integration.
double processingFactor(double f, int order) {
    if (order == 0) return 1.0;
    const double w = 2.0 * std::numbers::pi * f;
    // Integration has a negative order and would give infinity at zero frequency.
    if (w == 0.0) return 0.0;
    // The exponent is doubled because the spectra are products of two channel amplitudes, each of
    // which takes w^order. With w = 10, order 1 gives 100 and order -1 gives 0.01.
    return std::pow(w, 2.0 * order);
}

double coherenceAt(const Spectra& s, std::size_t i) {
    const double d = s.pxx[i] * s.pyy[i];
    // No power in either channel counts as no coherence; the form of the test catches NaN as well.
    if (!(d > 0)) return 0.0;
    return std::norm(s.pxy[i]) / d;
}

} // namespace

std::vector<float> kindArray(const Spectra& s, std::int32_t kind, std::int32_t processing, bool selfNoise) {
    const std::size_t n = s.frequencies.size();
    std::vector<float> out(n);
    if (processing < 0 || processing > 4) processing = 2;
    // Processing 0 and 1 differentiate twice and once, 2 changes nothing, 3 and 4 integrate once
    // and twice. Values outside the range were set to 2 above, so they change nothing either.
    const int order = 2 - processing;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = s.frequencies[i];
        const double g = processingFactor(f, order);
        double v = 0;
        switch (kind) {
        case 0: v = f; break;
        case 1: v = std::abs(s.pxy[i]) * g; break;
        case 2: v = s.pxy[i].real() * g; break;
        case 3: v = s.pxy[i].imag() * g; break;
        // Degrees. The factor g is left out because a positive real factor does not turn the
        // phase.
        case 4: v = std::arg(s.pxy[i]) * 180.0 / std::numbers::pi; break;
        // With selfNoise this is the part of channel 2's power not explained by channel 1:
        // coherence 0.8 and pyy 5 leave 1.0 before processing. Otherwise it is the coherence
        // itself, a ratio in which g would cancel.
        case 5: v = selfNoise ? (1.0 - coherenceAt(s, i)) * s.pyy[i] * g : coherenceAt(s, i); break;
        case 6:
        case 7: {
            // Transfer function from the first channel to the second, without g because both
            // spectra would carry it. Bins where the first channel has no power give 0.
            const std::complex<double> h = s.pxx[i] > 0 ? s.pxy[i] / s.pxx[i] : std::complex<double>();
            v = kind == 6 ? h.real() : h.imag();
            break;
        }
        default: return {};
        }
        out[i] = float(v);
    }
    return out;
}

QByteArray resultText(const std::vector<std::vector<float>>& arrays, double upperFrequency) {
    // The position in this list is the kind number, so the order must follow the cases of
    // kindArray.
    static const char* const columns[] = {"Частота, Гц", "Спектр", "Re", "Im", "Фаза", "Коэф.", "Re H12", "Im H12"};
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&out](const QString& s) {
        out += s.toUtf8();
        out += '\n';
    };
    line(QStringLiteral("Взаимный узкополосный спектр"));
    line(QString());
    line(QString::asprintf("Частотный диапазон - от 0Гц до %fГц", upperFrequency));
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    line(QString::asprintf("Дата:   %02d-%02d-%4d", d.day(), d.month(), d.year()));
    line(QString::asprintf("Время:  %2d:%02d:%02d", t.hour(), t.minute(), t.second()));
    // Without data the file still gets its title, frequency range, date and time.
    if (arrays.empty() || arrays[0].empty()) return out;
    const std::size_t rows = arrays[0].size();
    std::vector<std::size_t> kinds;
    // Kinds that were switched off have empty arrays and are left out by the size check. Keeping
    // the kind numbers holds each heading to its own column.
    for (std::size_t k = 0; k < arrays.size() && k < std::size(columns); ++k)
        if (arrays[k].size() == rows) kinds.push_back(k);
    QString header;
    for (std::size_t k : kinds) {
        if (!header.isEmpty()) header += QLatin1Char('\t');
        header += QString::fromUtf8(columns[k]);
    }
    line(header);
    for (std::size_t r = 0; r < rows; ++r) {
        QString row;
        for (std::size_t k : kinds) {
            if (!row.isEmpty()) row += QLatin1Char('\t');
            row += QString::asprintf("%f", double(arrays[k][r]));
        }
        line(row);
    }
    return out;
}

} // namespace cross

namespace {

// The upper bound makes the later cast to a 32-bit integer well defined.
bool validChannel(double c) { return std::isfinite(c) && c >= 0 && c < 1e9; }

} // namespace

CrossSpectrumProgram::CrossSpectrumProgram(const QString& name) : Program(Kind::Unit, name) {}

CrossSpectrumProgram::~CrossSpectrumProgram() = default;

std::int32_t CrossSpectrumProgram::onAttach() {
    std::lock_guard lock(m_data);
    m_on = false;
    m_resolutionHolds = false;
    // A negative time means no schedule yet; poll sets one the first time it runs with the program
    // on.
    m_next = -1;
    m_average = {};
    m_last.clear();
    m_published = 0;
    return 0;
}

void CrossSpectrumProgram::onDetach() {
    std::lock_guard lock(m_data);
    m_on = false;
}

void CrossSpectrumProgram::restart() {
    std::lock_guard lock(m_data);
    // The next estimate finds an empty average and replaces it instead of blending with old data.
    // Clearing m_next makes poll wait a full period again, so the first result comes from a new
    // schedule.
    m_average = {};
    m_next = -1;
}

std::int32_t CrossSpectrumProgram::onParam(std::int32_t index, double value) {
    const std::int32_t rc = Program::onParam(index, value);
    switch (index) {
    case 255: {
        std::lock_guard lock(m_data);
        m_on = true;
        break;
    }
    case 127: {
        std::lock_guard lock(m_data);
        m_on = false;
        break;
    }
    case 8:
    case 21: {
        {
            std::lock_guard lock(m_data);
            // The parameter sent last decides how the segment length is found: 8 gives it in
            // samples, 21 as a frequency resolution. The inner scope ends before restart, which
            // locks m_data itself.
            m_resolutionHolds = index == 21;
        }
        restart();
        break;
    }
    // These discard the average. Parameters read when the arrays are made, such as 6 and 14 to 18,
    // are not listed: they take effect with the next result and keep the average.
    case 0: case 1: case 2: case 3: case 5: case 7: case 12: restart(); break;
    default: break;
    }
    return rc;
}

std::int32_t CrossSpectrumProgram::onText(std::int32_t index, const QString& text) {
    const std::int32_t rc = Program::onText(index, text);
    if (index != 19) return rc;
    std::vector<std::vector<float>> arrays;
    double upper = 0;
    {
        std::lock_guard lock(m_data);
        // The arrays are copied under the lock so that formatting and disk access hold nobody up.
        // The name is remembered even if there is no data to write yet, and the written flag stays
        // false until a write succeeds.
        arrays = m_last;
        upper = m_lastUpper;
        m_file = text;
        m_fileWritten = false;
    }
    if (arrays.empty() || text.isEmpty()) return rc;
    // The name is Windows text (as the component resolved it) or a POSIX path.
    QFile f(toPosix(text));
    // flush is part of the test because write may only fill Qt's buffer; an error on the way out
    // would go unseen without it.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(cross::resultText(arrays, upper)) >= 0 && f.flush();
    std::lock_guard lock(m_data);
    m_fileWritten = ok;
    return rc;
}

bool CrossSpectrumProgram::running() const {
    std::lock_guard lock(m_data);
    return m_on;
}

bool CrossSpectrumProgram::flag(std::int32_t index) const {
    const double v = param(index, 0);
    return std::isfinite(v) && v != 0;
}

std::size_t CrossSpectrumProgram::segmentLength(double fs) const {
    bool resolution;
    {
        std::lock_guard lock(m_data);
        resolution = m_resolutionHolds;
    }
    double n = 2000;
    if (resolution) {
        const double r = param(21, 10.0);
        // A resolution of 2.5 at 10000 samples per second gives 4000 samples. Unusable values fall
        // back to 2000, and the clamp below holds both ways of setting the length to the same
        // limits.
        n = r > 0 && std::isfinite(r) && fs > 0 ? std::round(fs / r) : 2000;
    } else {
        const double v = param(8, 2000);
        n = std::isfinite(v) ? std::round(v) : 2000;
    }
    return std::size_t(std::clamp(n, double(cross::kMinSegment), double(cross::kMaxSegment)));
}

std::vector<std::vector<float>> CrossSpectrumProgram::lastArrays() const {
    std::lock_guard lock(m_data);
    return m_last;
}

QString CrossSpectrumProgram::lastFile() const {
    std::lock_guard lock(m_data);
    return m_file;
}

bool CrossSpectrumProgram::lastFileWritten() const {
    std::lock_guard lock(m_data);
    return m_fileWritten;
}

void CrossSpectrumProgram::poll(double now) {
    // If an earlier poll is still computing, this one leaves at once instead of queueing behind
    // it.
    std::unique_lock work(m_work, std::try_to_lock);
    if (!work.owns_lock()) return;
    const double c1 = param(0, -1), c2 = param(1, -1);
    if (!validChannel(c1) || !validChannel(c2)) return;
    const std::int32_t ch1 = std::int32_t(c1), ch2 = std::int32_t(c2);
    const double averageTime = std::clamp(std::isfinite(param(3, 1.0)) ? param(3, 1.0) : 1.0, 0.01, 10000.0);
    // Results come at the averaging time, but no faster than every 0.1 s and no slower than every
    // second: 0.3 gives 0.3 s, 5 gives 1 s.
    const double period = std::clamp(averageTime, 0.1, 1.0);
    const bool exponential = std::int32_t(param(7, 0)) == 1;
    {
        std::lock_guard lock(m_data);
        if (!m_on) return;
        // The first poll after a start only sets the due time, which leaves a full period for
        // samples to arrive.
        if (m_next < 0) m_next = now + period;
        if (now + 1e-9 < m_next) return;
        // Set before the work, so a poll that gives up further down tries again after a period and
        // not on the next call.
        m_next = now + period;
    }
    flux::FluxServer& server = flux::FluxServer::instance();
    const auto i1 = server.channel(ch1), i2 = server.channel(ch2);
    if (!i1 || !i2) return;
    const double kd = param(2, 0);
    const std::int32_t decade = std::isfinite(kd) ? std::clamp(std::int32_t(kd), 0, 9) : 0;
    const std::int32_t limit = std::min(cross::kMaxSamples, server.bufferLength(decade));
    if (limit <= 0) return;
    const double scale = std::pow(10.0, decade);
    const double fs = i1->config.frequency / scale;
    if (!(fs > 0) || i1->config.frequency != i2->config.frequency) return;
    const std::size_t nperseg = segmentLength(fs);
    // Exponential averaging needs just the samples of the last period, as m_average carries the
    // past; linear averaging reads the whole averaging time anew. Either way at least one full
    // segment is asked for.
    const double span = exponential ? period : averageTime;
    const double wanted = std::max(double(nperseg), std::round(span * fs));
    // A stretch longer than the buffer is cut to what is held, unless not even one segment would
    // fit.
    if (wanted > double(limit)) {
        if (double(nperseg) > double(limit)) return;
    }
    const std::int32_t n = std::int32_t(std::min(wanted, double(limit)));
    // Both channels are read up to the time that the slower one has reached, or the phase between
    // them would be wrong.
    const double time = std::min(server.channelTime(ch1), server.channelTime(ch2));
    std::vector<float> fx(static_cast<std::size_t>(n)), fy(static_cast<std::size_t>(n));
    if (server.readData(ch1, decade, time, n, fx.data()) != flux::FLUX_OK) return;
    if (server.readData(ch2, decade, time, n, fy.data()) != flux::FLUX_OK) return;
    std::vector<double> x(fx.begin(), fx.end()), y(fy.begin(), fy.end());
    // A NaN let into the exponential average would stay there until a restart.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return;
    const std::int32_t windowIndex = std::int32_t(param(5, 1));
    cross::Spectra est = cross::estimate(x.data(), y.data(), x.size(), fs, nperseg,
                                         spectral::windowFromIndex(windowIndex));
    if (est.empty()) return;

    std::vector<std::pair<std::int32_t, std::vector<float>>> out;
    {
        std::lock_guard lock(m_data);
        // Blending works bin by bin, so the bins must mean the same frequencies. Equal sizes are
        // not enough: the same segment length at another rate has as many bins at other
        // frequencies.
        const bool sameShape = m_average.frequencies.size() == est.frequencies.size() && m_averageRate == fs &&
                               m_averageSegment == nperseg && m_averageWindow == windowIndex;
        if (exponential && sameShape && !m_average.empty()) {
            // Weight of the new estimate: a period of 1 s and an averaging time of 10 s give 0.1,
            // so an average of 3 and an estimate of 5 become 3.2.
            const double a = std::clamp(period / averageTime, 0.0, 1.0);
            for (std::size_t i = 0; i < est.frequencies.size(); ++i) {
                m_average.pxx[i] += a * (est.pxx[i] - m_average.pxx[i]);
                m_average.pyy[i] += a * (est.pyy[i] - m_average.pyy[i]);
                m_average.pxy[i] += a * (est.pxy[i] - m_average.pxy[i]);
            }
            m_average.segments += est.segments;
        } else {
            m_average = std::move(est);
        }
        m_averageRate = fs;
        m_averageSegment = nperseg;
        m_averageWindow = windowIndex;
        const std::int32_t processing = std::int32_t(param(6, 2));
        const bool selfNoise = flag(20);
        // Cleared to eight empty slots, so kinds not wanted now leave no old data for the file.
        m_last.assign(8, {});
        for (std::int32_t k = 0; k < 8; ++k) {
            // Frequency and magnitude are always made; the others depend on their flags, and
            // selfNoise asks for kind 5 even without flag 17.
            const bool wanted = k <= 1 || (k == 2 && flag(14)) || (k == 3 && flag(15)) || (k == 4 && flag(16)) ||
                                (k == 5 && (flag(17) || selfNoise)) || (k >= 6 && flag(18));
            if (!wanted) continue;
            m_last[std::size_t(k)] = cross::kindArray(m_average, k, processing, selfNoise);
            out.emplace_back(k, m_last[std::size_t(k)]);
        }
        m_lastUpper = fs / 2;
    }
    // Published outside the locks: each state is read by its controls at once.
    for (auto& [kind, values] : out) {
        State s;
        // The count is taken before the next line moves the values away.
        s.count = std::int32_t(values.size());
        s.values = std::move(values);
        s.status = kind;
        publishState(s);
    }
    ++m_published;
}

KUV_MEASURE_PROGRAM(Kind::Unit, kCrossSpectrumUnit, CrossSpectrumProgram);

} // namespace kuv::unit
