// The histogram program: columns, fitted distributions and statistics of one channel.
#include <Histogram.h>
#include <MeasurePrograms.h>

#include <Flux.h>

#include <kuv/paths.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace kuv::unit::histogram {

// Analyse does the arithmetic on a plain vector, while HistogramProgram reads the channel, keeps
// the schedule and delivers the results.
KUV_MEASURE_PROGRAM(Kind::Client, kHistogramProgram, HistogramProgram);

namespace {

// poll starts no new histogram while this many results wait. One pass adds up to six, so 11
// waiting results can grow to 17.
constexpr std::size_t kMaxPending = 12;
// Upper bound on the samples pooled into one histogram, and so on the buffers poll allocates.
constexpr std::int32_t kMaxSamples = 2000000;

// Identical samples have no deviation, so the distribution becomes a step at m instead of a
// division by zero. The negated test also catches NaN.
double NormalCdf(double x, double m, double s) {
    if (!(s > 0)) return x >= m ? 1.0 : 0.0;
    return 0.5 * std::erfc(-(x - m) / (s * std::numbers::sqrt2));
}

// Distribution of a sine's values: deviation s means amplitude a = s * sqrt(2), so everything lies
// between m - a and m + a. At x = m, u is 0.5 and the result 0.5; the clamp gives 0 and 1 outside
// the range.
double ArcsineCdf(double x, double m, double s) {
    const double a = s * std::numbers::sqrt2;
    if (!(a > 0)) return x >= m ? 1.0 : 0.0;
    const double u = std::clamp((x - (m - a)) / (2 * a), 0.0, 1.0);
    return 2.0 / std::numbers::pi * std::asin(std::sqrt(u));
}

// A chi-square variable with k degrees has mean k and variance 2k, so it is scaled and shifted to
// mean m and deviation s. With k = 2 and s = 2 the scale is 1 and the curve starts at m - 2.
double ChiSquareCdf(double x, double m, double s, std::int32_t k) {
    const double scale = s / std::sqrt(2.0 * k);
    if (!(scale > 0)) return x >= m ? 1.0 : 0.0;
    const double z = (x - (m - k * scale)) / scale;
    return z <= 0 ? 0.0 : boost::math::gamma_p(0.5 * k, 0.5 * z);
}

} // namespace

// Maps the channel's range onto signed 16-bit codes. For -5 to 5, the value 0 gives 0, while 5
// gives 32768 and is clamped to 32767. An empty or reversed range gives 0.
double AdcCode(double value, double minLevel, double maxLevel) {
    if (!(maxLevel > minLevel)) return 0;
    const double code = std::round((value - minLevel) / (maxLevel - minLevel) * 65536.0) - 32768.0;
    return std::clamp(code, -32768.0, 32767.0);
}

// Fills out only on success, by moving a finished local Analysis into it, so a failed call leaves
// the caller's result untouched. error may be null.
bool Analyse(const std::vector<double>& x, const Settings& settings, Analysis* out, QString* error) {
    const auto fail = [&](const char* why) {
        if (error) *error = QString::fromUtf8(why);
        return false;
    };
    if (!out) return fail("no result");
    if (x.empty()) return fail("no samples");
    const double w = settings.width;
    if (!(w > 0) || !std::isfinite(w)) return fail("the column width is not a positive number");
    // One NaN or infinity would spoil every sum below and make the conversion to a column number
    // undefined.
    for (double v : x)
        if (!std::isfinite(v)) return fail("a sample is not a number");
    const double n = double(x.size());
    const auto [pmin, pmax] = std::minmax_element(x.begin(), x.end());
    // Edges lie on multiples of the width, not at the smallest sample, so successive histograms
    // share a grid. With w = 0.5 and a minimum of 1.3, lo is 1.0.
    const double lo = std::floor(*pmin / w) * w;
    // Rounding can put the lowest edge above the smallest sample when the values are huge.
    const double span = std::max(0.0, (*pmax - lo) / w);
    // Checked before the conversion to an integer; written as a negation so that a NaN or infinite
    // span fails too.
    if (!(span < double(kMaxColumns))) return fail("more columns than an array holds");
    // Columns are half-open, so a maximum exactly on an edge needs one more: lo = 1.0, w = 0.5 and
    // a maximum of 2.0 give three columns.
    std::int64_t columns = std::int64_t(std::floor(span)) + 1;
    while (columns < kMaxColumns && lo + double(columns) * w <= *pmax) ++columns;
    if (columns > kMaxColumns) return fail("more columns than an array holds");
    // Counting and fitting both use these edges. Multiplying instead of adding w repeatedly keeps
    // rounding errors from piling up.
    const auto edge = [&](std::int64_t i) { return lo + double(i) * w; };
    std::vector<double> counts(std::size_t(columns), 0.0);
    double sum = 0, peak = 0;
    for (double v : x) {
        // The division gives only a first guess. The loops then move the sample until it agrees
        // with edge(), so that 1.5 with lo = 1.0 and w = 0.5 lands in column 1 despite rounding.
        std::int64_t i = std::int64_t(std::clamp(std::floor((v - lo) / w), 0.0, double(columns - 1)));
        while (i > 0 && v < edge(i)) --i;
        while (i + 1 < columns && v >= edge(i + 1)) ++i;
        counts[std::size_t(i)] += 1;
        sum += v;
        peak = std::max(peak, std::fabs(v));
    }
    const double m = sum / n;
    double m2 = 0, m3 = 0, m4 = 0;
    for (double v : x) {
        const double d = v - m;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    // Central moments divided by n, not n - 1, so they describe these samples and not an estimate
    // for a larger population.
    m2 /= n, m3 /= n, m4 /= n;
    const double sigma = std::sqrt(m2);
    // Taken about zero, unlike sigma, because the peak it is compared with in st[5] is also
    // measured from zero.
    double squares = 0;
    for (double v : x) squares += v * v;
    const double rms = std::sqrt(squares / n);

    // Presentation 1 is a density, 2 a share, anything else a count. With 200 samples and w = 0.5,
    // a column of 20 shows as 0.2, 0.1 or 20.
    const double scale = settings.presentation == 1 ? 1.0 / (n * w) : settings.presentation == 2 ? 1.0 / n : 1.0;
    Analysis a;
    a.axis.resize(std::size_t(columns));
    a.histogram.resize(std::size_t(columns));
    for (std::int64_t i = 0; i < columns; ++i) {
        a.axis[std::size_t(i)] = float(lo + (double(i) + 0.5) * w);
        a.histogram[std::size_t(i)] = float(counts[std::size_t(i)] * scale);
    }
    // A fit's columns and its largest distance from the histogram's distribution function at the edges.
    const auto fit = [&](const std::function<double(double)>& cdf, std::vector<float>& column) {
        column.resize(std::size_t(columns));
        // Differences of a distribution function are already shares of one, so the factors differ
        // from scale above by n.
        const double fitScale = settings.presentation == 1 ? 1.0 / w : settings.presentation == 2 ? 1.0 : n;
        // The histogram's distribution is 0 at the lowest edge, so whatever the fit has below that
        // edge is the first distance.
        double below = cdf(edge(0)), seen = 0, distance = std::fabs(below);
        for (std::int64_t i = 0; i < columns; ++i) {
            const double above = cdf(edge(i + 1));
            column[std::size_t(i)] = float((above - below) * fitScale);
            seen += counts[std::size_t(i)];
            distance = std::max(distance, std::fabs(seen / n - above));
            below = above;
        }
        return distance;
    };
    auto& st = a.statistics;
    // Slot order is fixed: mean, deviation, variance, skewness, excess kurtosis, crest factor,
    // range, midrange, three fit distances, entropy, entropy coefficient.
    st[0] = float(m);
    st[1] = float(sigma);
    st[2] = float(m2);
    // Constant samples have no variance; skewness and kurtosis are then reported as 0 instead of
    // dividing by zero.
    st[3] = float(m2 > 0 ? m3 / std::pow(m2, 1.5) : 0.0);
    st[4] = float(m2 > 0 ? m4 / (m2 * m2) - 3.0 : 0.0);
    st[5] = float(rms > 0 ? peak / rms : 0.0);
    st[6] = float(*pmax - *pmin);
    st[7] = float((*pmax + *pmin) / 2);
    if (settings.normal) st[8] = float(fit([&](double v) { return NormalCdf(v, m, sigma); }, a.normal));
    if (settings.harmonic) st[9] = float(fit([&](double v) { return ArcsineCdf(v, m, sigma); }, a.harmonic));
    if (settings.chiSquare) {
        // At least one degree, since ChiSquareCdf divides by the root of 2k.
        const std::int32_t k = std::clamp(settings.degrees, 1, 1000);
        st[10] = float(fit([&](double v) { return ChiSquareCdf(v, m, sigma, k); }, a.chiSquare));
    }
    // Differential entropy in nats: ln w minus the sum of p ln p. Four equally filled columns of
    // width 0.5 give ln 0.5 + ln 4 = ln 2, and exp of that is 2, their total width.
    double entropy = std::log(w);
    for (double c : counts)
        if (c > 0) entropy -= c / n * std::log(c / n);
    st[11] = float(entropy);
    st[12] = float(sigma > 0 ? std::exp(entropy) / (2 * sigma) : 0.0);
    *out = std::move(a);
    return true;
}

// ---- the program ---------------------------------------------------------------------------------------

HistogramProgram::HistogramProgram(const QString& name) : Program(Kind::Client, name) {
    // The longest arrays sent hold one float per column, and Analyse refuses more than
    // kMaxColumns.
    declareMaxResultSize(std::uint32_t(kMaxColumns * sizeof(float)));
}

std::int32_t HistogramProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_on = true;
    // Negative means not scheduled: the next poll sets the time, so the first histogram comes one
    // full interval later.
    m_next = -1;
    m_results = 0;
    m_haveLast = false;
    m_pendingFile.clear();
    return 0;
}

// Index 255 switches accumulation on and 127 off, whatever the value. A new interval (4) or a
// switch-on restarts the schedule.
std::int32_t HistogramProgram::onParam(std::int32_t index, double value) {
    Program::onParam(index, value);
    std::lock_guard lock(m_mutex);
    if (index == 255) m_on = true;
    if (index == 127) m_on = false;
    if (index == 4 || index == 255) m_next = -1;
    return 0;
}

// Text 10 names the result file. It is written at once if a histogram exists; otherwise the name
// waits for the next one, and a later name replaces it.
std::int32_t HistogramProgram::onText(std::int32_t index, const QString& text) {
    Program::onText(index, text);
    if (index != 10 || text.isEmpty()) return 0;
    bool now = false;
    {
        std::lock_guard lock(m_mutex);
        now = m_haveLast;
        if (!now) m_pendingFile = text;
    }
    // Called after the lock is released, because writeFile takes m_mutex itself.
    if (now) writeFile(text);
    return 0;
}

bool HistogramProgram::accumulating() const {
    std::lock_guard lock(m_mutex);
    return m_on;
}

std::int32_t HistogramProgram::results() const {
    std::lock_guard lock(m_mutex);
    return m_results;
}

QString HistogramProgram::lastFile() const {
    std::lock_guard lock(m_mutex);
    return m_lastFile;
}

QString HistogramProgram::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Logs only a changed text, so a fault that repeats at every interval appears once. An empty text
// clears it, and the same fault is logged again if it returns.
void HistogramProgram::problem(const QString& text) {
    std::lock_guard lock(m_mutex);
    if (text == m_error) return;
    m_error = text;
    if (!text.isEmpty()) qWarning().noquote() << name() << ":" << text;
}

void HistogramProgram::poll(double now) {
    if (!isBound() || isLost() || !std::isfinite(now) || pendingResults() >= kMaxPending) return;
    const auto finite = [&](std::int32_t index, double def, double lo, double hi) {
        const double v = param(index, def);
        return std::isfinite(v) ? std::clamp(v, lo, hi) : def;
    };
    const double interval = finite(4, 1.0, 0.01, 3600.0);
    {
        std::lock_guard lock(m_mutex);
        if (!m_on) return;
        if (m_next < 0) m_next = now + interval;
        if (now + 1e-9 < m_next) return;
        // A slightly late poll keeps the rhythm; one late by more than an interval starts afresh
        // instead of catching up. With interval 1 and m_next 10, now = 10.2 gives 11 and now =
        // 12.5 gives 13.5.
        m_next = now - m_next > interval ? now + interval : m_next + interval;
    }
    flux::FluxServer& server = flux::FluxServer::instance();
    const double id = param(2, 0);
    // The range test comes before the cast, which would be undefined for a NaN or oversized
    // identifier.
    const std::int32_t index = std::isfinite(id) && id != 0 && std::fabs(id) < 2147483648.0
                                   ? server.indexOfId(std::int32_t(id))
                                   : -1;
    const auto info = index >= 0 ? server.channel(index) : std::nullopt;
    if (!info || !(info->config.frequency > 0)) {
        problem(QStringLiteral("no channel with the identifier %1").arg(id));
        return;
    }
    // The pooled time is a whole number of intervals, at least one: interval 2 and parameter 5
    // give round(2.5) = 3 intervals, or 6 seconds.
    const double pooled = interval * std::max(1.0, std::round(finite(5, 1.0, 0.0, 36000.0) / interval));
    const std::int32_t limit = std::clamp(server.bufferLength(0), 1, kMaxSamples);
    const auto count = std::int32_t(std::clamp(std::round(pooled * info->config.frequency), 1.0, double(limit)));
    std::vector<float> raw(static_cast<std::size_t>(count));
    const std::int32_t rc = server.readData(index, 0, server.channelTime(index), count, raw.data());
    // Nothing is reported here; m_next has already moved on, so the next try comes an interval
    // later.
    if (rc != flux::FLUX_OK && rc != flux::FLUX_PARTIAL) return;
    const bool codes = std::int32_t(param(0, 0)) == 1;
    std::vector<double> x;
    x.reserve(raw.size());
    for (float v : raw)
        if (std::isfinite(v))
            x.push_back(codes ? AdcCode(v, info->config.minLevel, info->config.maxLevel) : double(v));
    Settings s;
    s.presentation = std::int32_t(finite(3, 0, 0, 2));
    // Passed on unclamped so that Analyse can refuse a bad width and give its reason. In code mode
    // the width counts in codes.
    s.width = param(1, 1.0);
    s.normal = param(6, 0) != 0;
    s.harmonic = param(7, 0) != 0;
    s.chiSquare = param(8, 0) != 0;
    s.degrees = std::int32_t(finite(9, 1, 1, 1000));
    Analysis a;
    QString why;
    if (!Analyse(x, s, &a, &why)) {
        problem(why);
        return;
    }
    problem({});
    pushResult(Result::floats(7, 0, 0, a.axis));
    pushResult(Result::floats(7, 1, 0, a.histogram));
    if (s.normal) pushResult(Result::floats(7, 2, 0, a.normal));
    if (s.harmonic) pushResult(Result::floats(7, 3, 0, a.harmonic));
    if (s.chiSquare) pushResult(Result::floats(7, 4, 0, a.chiSquare));
    // All results are built before a is moved into m_last below.
    pushResult(Result::floats(7, 5, 0, {a.statistics.begin(), a.statistics.end()}));
    QString file;
    {
        std::lock_guard lock(m_mutex);
        m_last = std::move(a);
        m_haveLast = true;
        ++m_results;
        // Taken under the same lock that sets m_haveLast, so a name given to onText is either
        // found here or written there, not lost between the two.
        file = std::exchange(m_pendingFile, QString());
    }
    if (!file.isEmpty()) writeFile(file);
}

// The newest histogram as a result text: title, date and time, the columns.
void HistogramProgram::writeFile(const QString& path) {
    // Works on a copy so that the lock is not held during formatting and disk access.
    Analysis a;
    {
        std::lock_guard lock(m_mutex);
        a = m_last;
    }
    // The UTF-8 byte order mark, which lets editors recognise the encoding of the Cyrillic text.
    QByteArray text("\xEF\xBB\xBF");
    const QDateTime t = QDateTime::currentDateTime();
    text += QStringLiteral("Гистограмма\n\n").toUtf8();
    text += QString::asprintf("Дата:   %02d-%02d-%4d\n", t.date().day(), t.date().month(), t.date().year()).toUtf8();
    text += QString::asprintf("Время:  %2d:%02d:%02d\n", t.time().hour(), t.time().minute(), t.time().second()).toUtf8();
    QStringList header{QStringLiteral("X"), QStringLiteral("Y")};
    std::vector<const std::vector<float>*> columns{&a.axis, &a.histogram};
    const std::pair<const char*, const std::vector<float>*> fits[] = {
        {"Норм.", &a.normal}, {"Гарм.", &a.harmonic}, {"Хи-квад.", &a.chiSquare}};
    // A fit that was not requested has an empty vector and gets no column. Header and columns must
    // grow together.
    for (const auto& [title, values] : fits)
        if (!values->empty()) {
            header << QString::fromUtf8(title);
            columns.push_back(values);
        }
    text += header.join(QLatin1Char('\t')).toUtf8() + '\n';
    for (std::size_t i = 0; i < a.axis.size(); ++i) {
        QStringList row;
        for (const auto* c : columns) row << QString::asprintf("%f", double(i < c->size() ? (*c)[i] : 0.0f));
        text += row.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    QFile f(toPosix(path));
    // An existing file is replaced, and a short write counts as a failure, which leaves m_lastFile
    // as it was.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        problem(QStringLiteral("the result file \"%1\" could not be written").arg(path));
        return;
    }
    std::lock_guard lock(m_mutex);
    m_lastFile = path;
}

} // namespace kuv::unit::histogram
