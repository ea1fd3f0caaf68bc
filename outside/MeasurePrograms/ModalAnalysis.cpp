// The modal-analysis unit: impulse measures of an impact and its response.
#include <MeasurePrograms.h>
#include <ModalAnalysis.h>

#include <Flux.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/savefile.h>
#include <kuv/systemclock.h>

#include <QDebug>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kuv::unit {

// Compares an impact on a reference channel with the response on a measuring channel. poll() waits
// out the interval, analyse() reads one block of both channels from the data server, and
// AnalyseBlock() inverts, normalises and measures them into one flat float array. That array is
// published as a State and also kept in m_last, from which writeFile() makes a text file when a
// name arrives. The mutex m_work guards what poll() and the handlers share: the schedule, the last
// result and the list of files.
KUV_MEASURE_PROGRAM(Kind::Unit, kModalAnalysisUnit, ModalAnalysisProgram);

namespace modal {

namespace {

// The crossing of level h before the peak p (samples, interpolated); *first:
// the lobe's first sample above h. The block's start when it is above h.
double leadCrossing(const std::vector<double>& y, std::size_t p, double h, std::size_t* first = nullptr) {
    // Needs y[p] > h, so that y[i] > h >= y[i - 1] holds at the end and the division has a
    // positive divisor. With y = {0, 2, 6, 10}, p = 3 and h = 5 the walk stops at i = 2 and the
    // result is 1 + (5 - 2) / (6 - 2) = 1.75.
    std::size_t i = p;
    while (i > 0 && y[i - 1] > h) --i;
    if (first) *first = i;
    if (i == 0) return 0.0;
    return double(i - 1) + (h - y[i - 1]) / (y[i] - y[i - 1]);
}

// The crossing of level h after the peak; *last: the lobe's last sample above h.
double trailCrossing(const std::vector<double>& y, std::size_t p, double h, std::size_t* last = nullptr) {
    std::size_t j = p;
    while (j + 1 < y.size() && y[j + 1] > h) ++j;
    if (last) *last = j;
    // A lobe cut off by the end of the block has no crossing, so its last sample stands in and
    // widths taken from it are lower bounds.
    if (j + 1 >= y.size()) return double(y.size() - 1);
    return double(j) + (y[j] - h) / (y[j] - y[j + 1]);
}

// A double as a float; beyond the float range the infinity of its sign.
float narrow(double d) {
    // Converting a double outside the float range is undefined in C++, so the range is tested
    // first; a NaN fails both tests and stays a NaN.
    if (d > double(FLT_MAX)) return INFINITY;
    if (d < -double(FLT_MAX)) return -INFINITY;
    return float(d);
}

} // namespace

ImpulseMeasures MeasureImpulse(const float* x, std::size_t n, double rate, double level, const Settings& s) {
    ImpulseMeasures m;
    // The negated comparison also turns away a NaN rate. These early returns leave found as the
    // default-constructed struct has it.
    if (!x || n < 2 || !(rate > 0) || !std::isfinite(rate)) return m;
    if (!std::all_of(x, x + n, [](float v) { return std::isfinite(v); })) return m;
    const double dt = 1.0 / rate;
    // The first tenth of the block serves as the noise sample, and the trigger search starts
    // behind it. With n = 2 this is one sample, which still leaves one to search.
    const std::size_t noiseCount = std::max<std::size_t>(1, n / 10);
    double sq = 0;
    for (std::size_t i = 0; i < noiseCount; ++i) sq += double(x[i]) * double(x[i]);
    const double noise = std::sqrt(sq / double(noiseCount));
    // Type 1 takes the caller's absolute level; otherwise the threshold follows the noise, e.g. an
    // RMS of 0.02 with coefficient 10 gives 0.2.
    const double threshold = s.thresholdType == 1 ? level : s.coefficient * noise;
    m.noise = narrow(noise);
    m.threshold = narrow(threshold);

    std::size_t trigger = n;
    for (std::size_t i = noiseCount; i < n; ++i) {
        const double v = x[i];
        // The extra tests against zero matter when the threshold is zero or negative, as after a
        // silent start: a zero sample must not trigger, because the lobe search below needs a
        // nonzero value with a sign.
        const bool over = s.front == 1 ? (v > threshold && v > 0) : (std::fabs(v) > threshold && v != 0);
        if (over) {
            trigger = i;
            break;
        }
    }
    // Noise and threshold are already filled in here, so a block without an impact still reports
    // them.
    if (trigger == n) return m;

    // The lobe of the trigger's sign, as positive values.
    const double sign = x[trigger] > 0 ? 1.0 : -1.0;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = sign * double(x[i]);
    std::size_t a = 0, b = 0;
    // Called just for the index outputs: at level 0, a..b is the unbroken run of the trigger's
    // sign. It may reach back into the noise part.
    leadCrossing(y, trigger, 0.0, &a);
    trailCrossing(y, trigger, 0.0, &b);
    // The trigger is merely the first sample over the threshold, so the peak is searched over the
    // whole lobe; among equal maxima the first wins.
    std::size_t p = a;
    for (std::size_t i = a; i <= b; ++i)
        if (y[i] > y[p]) p = i;
    const double peak = y[p];

    auto width = [&](double fraction) {
        // Both walks start at the peak, so a dip below the level inside the lobe ends the width
        // there. For samples 0, 5, 10, 5, 0 at 1000 Hz the half-height crossings are 1 and 3, a
        // width of 2 ms.
        return (trailCrossing(y, p, fraction * peak) - leadCrossing(y, p, fraction * peak)) * dt;
    };
    m.found = true;
    m.amplitude = narrow(sign * peak);
    m.width50 = narrow(width(0.5));
    m.width10 = narrow(width(0.1));
    m.width0 = narrow(width(0.0));
    // In the same example the 10 % and 90 % crossings lie at 0.2 and 1.8 samples, so the rise is
    // 1.6 ms.
    m.rise = narrow((leadCrossing(y, p, 0.9 * peak) - leadCrossing(y, p, 0.1 * peak)) * dt);
    m.fall = narrow((trailCrossing(y, p, 0.1 * peak) - trailCrossing(y, p, 0.9 * peak)) * dt);
    m.time = narrow(double(p) * dt);
    m.snr = noise > 0 ? narrow(peak / noise) : 0.0f;

    // Integrals over the lobe's samples by trapezoids.
    double first = 0, v = 0, second = 0, fs = 0, prevX = x[a], prevS = 0;
    for (std::size_t i = a + 1; i <= b; ++i) {
        const double xi = x[i];
        first += dt * (prevX + xi) / 2;
        const double vNext = v + dt * (prevX + xi) / 2;
        // The second integral needs the old and the new v, and fs, the integral of x times that
        // second integral, needs the old and the new s; hence the state moves on only at the end
        // of the step. For dt = 1 and x = 1, 1, 1 the results are v = 2, second = 2 and fs = 1.5.
        const double sNext = second + dt * (v + vNext) / 2;
        fs += dt * (prevX * prevS + xi * sNext) / 2;
        v = vNext;
        second = sNext;
        prevX = xi;
        prevS = sNext;
    }
    m.integral = narrow(first);
    m.integral2 = narrow(second);
    m.integralFS = narrow(fs);

    // The lowest raw sample before the lobe, with its own sign. If the lobe begins at the block's
    // start, this is x[0] itself.
    double dip = x[0];
    for (std::size_t i = 1; i < a; ++i) dip = std::min(dip, double(x[i]));
    m.dip = narrow(dip);
    return m;
}

std::vector<float> AnalyseBlock(std::vector<float> reference, std::vector<float> measuring, double rate,
                                const Settings& s) {
    // Cutting both blocks to one length lets a single n locate the three sample rows at the end of
    // the result.
    const std::size_t n =
        std::min({reference.size(), measuring.size(), std::size_t(kMaxSamples)});
    reference.resize(n);
    measuring.resize(n);
    if (s.invertReference)
        for (float& v : reference) v = -v;
    if (s.invertMeasuring)
        for (float& v : measuring) v = -v;
    const ImpulseMeasures r = MeasureImpulse(reference.data(), n, rate, s.absoluteReference, s);
    // An empty result tells poll() to publish nothing. A response without a trigger, in contrast,
    // is still reported.
    if (!r.found) return {};
    if (s.normalise && r.amplitude != 0) {
        // Dividing by the magnitude keeps the response's polarity: with a reference amplitude of
        // -50 a sample of 5 becomes 0.1. It happens before the response is measured, so its
        // absolute threshold applies to the normalised samples.
        const float by = std::fabs(r.amplitude);
        for (float& v : measuring) v /= by;
    }
    const ImpulseMeasures m = MeasureImpulse(measuring.data(), n, rate, s.absoluteMeasuring, s);

    std::vector<float> out;
    out.reserve(std::size_t(kValues) + 3 * n);
    auto pair = [&](float ImpulseMeasures::*field) {
        out.push_back(r.*field);
        out.push_back(m.*field);
    };
    // The order of these pushes is the layout that receivers read, reference before response in
    // each pair. Their number must agree with kValues, since writeFile() finds the samples by that
    // offset.
    pair(&ImpulseMeasures::amplitude);
    pair(&ImpulseMeasures::width50);
    pair(&ImpulseMeasures::width10);
    pair(&ImpulseMeasures::noise);
    pair(&ImpulseMeasures::threshold);
    pair(&ImpulseMeasures::integral);
    pair(&ImpulseMeasures::integral2);
    pair(&ImpulseMeasures::integralFS);
    pair(&ImpulseMeasures::time);
    pair(&ImpulseMeasures::snr);
    out.push_back(m.found && r.amplitude != 0 ? m.amplitude / r.amplitude : 0.0f);
    out.push_back(m.found ? m.time - r.time : 0.0f);
    pair(&ImpulseMeasures::rise);
    pair(&ImpulseMeasures::fall);
    pair(&ImpulseMeasures::dip);
    pair(&ImpulseMeasures::width0);
    out.insert(out.end(), reference.begin(), reference.end());
    out.insert(out.end(), measuring.begin(), measuring.end());
    for (std::size_t i = 0; i < n; ++i) out.push_back(narrow(double(i) / rate));
    return out;
}

} // namespace modal

namespace {
flux::FluxServer& server() { return flux::FluxServer::instance(); }
} // namespace

ModalAnalysisProgram::ModalAnalysisProgram(const QString& name) : Program(Kind::Unit, name) {}

std::int32_t ModalAnalysisProgram::onAttach() {
    std::lock_guard lock(m_work);
    m_next = -1;
    m_on = true;
    return 0;
}

std::int32_t ModalAnalysisProgram::onParam(std::int32_t index, double value) {
    {
        // The inner scope releases m_work before the base class handles the parameter.
        std::lock_guard lock(m_work);
        if (index == 255) m_on = true;
        if (index == 127) m_on = false;
    }
    return Program::onParam(index, value);
}

std::int32_t ModalAnalysisProgram::onText(std::int32_t index, const QString& text) {
    const std::int32_t r = Program::onText(index, text);
    if (index == 15 && !text.isEmpty()) {
        std::lock_guard lock(m_work);
        writeFile(text);
    }
    return r;
}

modal::Settings ModalAnalysisProgram::settings() const {
    modal::Settings s;
    s.invertReference = param(4) != 0;
    s.invertMeasuring = param(5) != 0;
    s.normalise = param(6) != 0;
    s.thresholdType = param(7) != 0 ? 1 : 0;
    s.coefficient = param(8, 10.0);
    s.absoluteReference = param(9, 10.0);
    s.absoluteMeasuring = param(10, 10.0);
    s.front = param(11) != 0 ? 1 : 0;
    return s;
}

std::vector<float> ModalAnalysisProgram::analyse() {
    const std::int32_t refChannel = x86Trunc(param(0));
    const std::int32_t measChannel = x86Trunc(param(1));
    const std::int32_t decade = std::clamp(x86Trunc(param(2)), 0, 4);
    const auto info = server().channel(refChannel);
    if (!info || !server().channel(measChannel)) return {};
    // Each decade divides the rate by ten: 50000 Hz at decade 1 gives 5000 Hz, so an interval of 1
    // s asks for 5000 samples.
    const double rate = info->config.frequency / std::pow(10.0, double(decade));
    const double interval = std::clamp(param(3, 1.0), 1e-3, 3600.0);
    const std::int32_t limit = std::clamp(server().bufferLength(decade), 2, modal::kMaxSamples);
    const double wanted = std::round(interval * rate);
    if (!(wanted >= 2)) return {};
    // The limit is applied while the value is still a double, so a long interval at a high rate
    // cannot overflow the integer.
    const auto n = std::int32_t(std::min(wanted, double(limit)));
    // One end time serves both reads, which keeps the two blocks aligned for the time difference.
    const double t = server().channelTime(refChannel);
    std::vector<float> ref(static_cast<std::size_t>(n)), meas(static_cast<std::size_t>(n));
    if (server().readData(refChannel, decade, t, n, ref.data()) != 0) return {};
    if (server().readData(measChannel, decade, t, n, meas.data()) != 0) return {};
    auto finite = [](const std::vector<float>& x) {
        return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
    };
    if (!finite(ref) || !finite(meas)) return {};
    m_lastRate = rate;
    return modal::AnalyseBlock(std::move(ref), std::move(meas), rate, settings());
}

void ModalAnalysisProgram::poll(double now) {
    std::vector<float> block;
    {
        std::lock_guard lock(m_work);
        if (!isBound() || isLost() || !std::isfinite(now)) return;
        if (!m_on) {
            m_next = -1;
            return;
        }
        const double interval = std::clamp(param(3, 1.0), 1e-3, 3600.0);
        // A new start: the first block is the interval after it.
        if (m_next < 0 || m_next - now > interval) m_next = now + interval;
        if (now < m_next) return;
        // Stepping from the due time avoids drift: with interval 1, due 10.0 and now 10.3 the next
        // is 11.0. If now is 12.5, more than an interval late, the grid restarts at 13.5 instead
        // of catching up.
        m_next = now - m_next > interval ? now + interval : m_next + interval;
        block = analyse();
        if (block.empty()) return;
        m_last = block;
        ++m_published;
        // Automatic start: the next block after the pause, never overlapping this one.
        if (param(13) != 0) m_next = now + std::max(std::clamp(param(14, 10.0), 0.0, 86400.0), interval);
    }
    // Published after m_work is released. Braced initialisers are evaluated left to right, so the
    // size is read before the block is moved away.
    publishState(State{std::int32_t(block.size()), std::move(block), 0});
}

std::int32_t ModalAnalysisProgram::published() const {
    std::lock_guard lock(m_work);
    return m_published;
}

std::vector<QString> ModalAnalysisProgram::filesWritten() const {
    std::lock_guard lock(m_work);
    return m_files;
}

// The caller holds m_work, because m_last and m_files are used without locking here.
bool ModalAnalysisProgram::writeFile(const QString& path) {
    if (m_last.size() < std::size_t(modal::kValues)) return false;
    const std::size_t n = (m_last.size() - std::size_t(modal::kValues)) / 3;
    const QString posix = toPosix(path);
    if (posix.isEmpty()) return false;
    bool ok = false;
    // If the local time cannot be had, ok stays false and the header shows zeros for the date and
    // -1 for the time.
    const LocalTimeFields now = localFieldsFromUnix(std::int64_t(std::floor(systemTimeNow())), &ok);
    QString text;
    text += QStringLiteral("Модальный анализ\n\n");
    text += QString::asprintf("Частотный диапазон - от 0Гц до %fГц\n", m_lastRate);
    text += QString::asprintf("Дата:   %02d-%02d-%4d\n", ok ? now.day : 0, ok ? now.month : 0, ok ? now.year : 0);
    text += QString::asprintf("Время:  %2d:%02d:%02d\n", ok ? now.hour : -1, ok ? now.minute : -1,
                              ok ? now.second : -1);
    text += QStringLiteral("Время\tКанал 1\tКанал 2\n");
    const float* ref = m_last.data() + modal::kValues;
    const float* meas = ref + n;
    const float* time = meas + n;
    for (std::size_t i = 0; i < n; ++i)
        text += QString::asprintf("%f\t%f\t%f\n", double(time[i]), double(ref[i]), double(meas[i]));
    // The UTF-8 byte order mark goes first so that programs reading the file recognise the
    // encoding of the Cyrillic headings.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    QString why;
    if (!SaveFileBytes(posix, bytes, &why)) {
        qWarning().noquote() << name() << ": the result file could not be written:" << posix << why;
        return false;
    }
    m_files.push_back(posix);
    return true;
}

} // namespace kuv::unit
