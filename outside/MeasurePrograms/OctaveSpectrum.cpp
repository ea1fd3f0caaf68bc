// The fractional-octave spectrum programs "dspectr" and "dvspectr".
#include <MeasurePrograms.h>
#include <OctaveSpectrum.h>
#include <Spectral.h>

#include <Flux.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace kuv::unit {

// Measures fractional-octave spectra of one channel, or the cross spectrum of two. Each measure()
// reads the latest blocks, Welch() turns them into averaged spectral densities, and SumBands()
// adds these up into band powers, which are then converted into levels or cross-spectral values.
// The shared base OctaveProgram handles start and stop and keeps the last result, so that a file
// can be written at once or, when its name comes first, with the next result. The single-channel
// program also accumulates maximum, minimum and mean over a time window.
KUV_MEASURE_PROGRAM(Kind::Unit, kOctaveSpectrumUnit, OctaveSpectrumProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kOctaveCrossSpectrumUnit, OctaveCrossSpectrumProgram);

namespace octave {

namespace {

constexpr double kPi = std::numbers::pi;

double squared(double v) { return v * v; }

// The periodic Hann window of n points and its sum of squares, kept per length
// (each result would otherwise compute n cosines again).
struct Hann {
    std::vector<double> w;
    double sumSquares = 0;
};

// The window is computed outside the lock, so two threads may make the same one; emplace then
// keeps the first and both callers hold equal data. The shared pointers keep a window alive for
// its users after the cache is cleared.
std::shared_ptr<const Hann> hannWindow(std::size_t n) {
    static std::mutex lock;
    static std::map<std::size_t, std::shared_ptr<const Hann>> cache;
    {
        std::lock_guard guard(lock);
        auto it = cache.find(n);
        if (it != cache.end()) return it->second;
    }
    auto made = std::make_shared<Hann>();
    made->w.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n instead of n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5 and
        // a sum of squares of 1.5.
        made->w[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        made->sumSquares += made->w[i] * made->w[i];
    }
    std::lock_guard guard(lock);
    // Bounds the memory when many block lengths occur; lengths still in use are simply computed
    // again.
    if (cache.size() >= 16) cache.clear();
    cache.emplace(n, made);
    return made;
}

} // namespace

std::int32_t BandsPerOctave(std::int32_t fraction) {
    // Choices 0 to 3 stand for 1, 3, 12 and 24 bands per octave; anything else falls back to 3.
    switch (fraction) {
    case 0: return 1;
    case 2: return 12;
    case 3: return 24;
    default: return 3;
    }
}

double MidBand(std::int32_t b, std::int32_t x) {
    if (b <= 0) b = 3;
    // With an odd b, band 0 is centred on kReference. With an even b the centres move up by half a
    // band, so that kReference is an edge: for b = 12, band 0 has the exponent 1/24 and its lower
    // edge the exponent 0.
    const double e = b % 2 ? double(x) / double(b) : double(2 * x + 1) / double(2 * b);
    return kReference * std::pow(kG, e);
}

double LowerEdge(std::int32_t b, std::int32_t x) {
    if (b <= 0) b = 3;
    // Half a band below the centre on the logarithmic scale. UpperEdge() mirrors this, so the
    // upper edge of band x meets the lower edge of x + 1 and the bands leave no gaps.
    return MidBand(b, x) * std::pow(kG, -1.0 / double(2 * b));
}

double UpperEdge(std::int32_t b, std::int32_t x) {
    if (b <= 0) b = 3;
    return MidBand(b, x) * std::pow(kG, 1.0 / double(2 * b));
}

BandRange Bands(std::int32_t b, double rate, double df, std::int32_t maxBands) {
    BandRange r;
    if (b <= 0 || !(rate > 0) || !(df > 0) || !std::isfinite(rate) || !std::isfinite(df) || maxBands <= 0) return r;
    // The highest band within rate / 2; its index from the logarithm, then corrected.
    const double nyquist = rate / 2;
    const double lx = std::log(nyquist / kReference) / std::log(kG) * double(b);
    // Rejects extreme ratios before the conversion to an integer, which also keeps the correcting
    // loops short.
    if (!std::isfinite(lx) || std::fabs(lx) > 1e6) return r;
    // Starts one band too high on purpose; the loop then steps down until the upper edge fits
    // below half the rate, which absorbs rounding in the logarithm.
    auto top = std::int32_t(std::floor(lx)) + 1;
    while (UpperEdge(b, top) > nyquist) --top;
    // The lowest band at least two bins wide: width = fm (G^(1/2b) - G^(-1/2b)).
    const double share = std::pow(kG, 1.0 / double(2 * b)) - std::pow(kG, -1.0 / double(2 * b));
    // Bandwidth grows in proportion to the centre frequency, so a minimum width means a minimum
    // centre. Taking G as 2 with b = 3, share is about 0.232, and for df = 1 Hz the centre must be
    // at least about 8.6 Hz.
    const double lowest = 2 * df / share;
    auto bottom = std::int32_t(std::floor(std::log(lowest / kReference) / std::log(kG) * double(b))) - 1;
    while (MidBand(b, bottom) * share < 2 * df) ++bottom;
    if (bottom > top) return r;
    r.count = std::min(top - bottom + 1, maxBands);
    // When there are too many bands the lowest ones are given up: a top of 20 and a bottom of -10
    // with maxBands = 24 start at -3.
    r.first = top - r.count + 1;
    return r;
}

double Weighting(std::int32_t correction, double f) {
    // Returns decibels to be added to a level. No correction is 0 dB, while a frequency that is
    // zero, negative or not finite gets the floor value.
    if (correction < 1 || correction > 4) return 0.0;
    if (!(f > 0) || !std::isfinite(f)) return kFloorDb;
    // The corner frequencies in Hz of the A, B and C curves; the formulas work on squares, hence
    // ff.
    constexpr double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
    const double ff = f * f;
    switch (correction) {
    case 1: {
        const double ra = f4 * f4 * ff * ff / ((ff + f1 * f1) * std::sqrt((ff + f2 * f2) * (ff + f3 * f3)) * (ff + f4 * f4));
        // The bare A curve is about -2 dB at 1 kHz, so the constant brings it to 0 dB there. The
        // 0.062 of the C curve does the same.
        return 20 * std::log10(ra) + 2.000;
    }
    case 2: {
        // B: one pole pair at 158.5 Hz (10^2.2), normalised to 0 dB at 1 kHz.
        const auto rb = [](double g) {
            const double gg = g * g, f5 = 158.48932;
            return f4 * f4 * gg * g / ((gg + f1 * f1) * std::sqrt(gg + f5 * f5) * (gg + f4 * f4));
        };
        return 20 * std::log10(rb(f) / rb(1000.0));
    }
    case 3: {
        const double rc = f4 * f4 * ff / ((ff + f1 * f1) * (ff + f4 * f4));
        return 20 * std::log10(rc) + 0.062;
    }
    // The check at the top leaves only 4, the D curve, for this branch.
    default: {
        const double h = (squared(1037918.48 - ff) + 1080768.16 * ff) / (squared(9837328.0 - ff) + 11723776.0 * ff);
        const double rd = f / 6.8966888496476e-5 * std::sqrt(h / ((ff + 79919.29) * (ff + 1345600.0)));
        return 20 * std::log10(rd);
    }
    }
}

std::size_t SegmentLength(std::size_t n) {
    if (n < 16) return n;
    std::size_t l = 16;
    while (l * 2 <= n / 4 && l < 65536) l *= 2;
    return l;
}

// Without y just the power density of x is made, and pyy and pxy stay empty; SumBands() tells the
// two cases apart by that. When given, y must hold n samples too.
Densities Welch(const float* x, const float* y, std::size_t n, double rate, std::size_t nperseg) {
    Densities d;
    d.rate = rate;
    if (!x || nperseg < 2 || nperseg > n || !(rate > 0)) return d;
    const std::size_t bins = nperseg / 2 + 1;
    // Half overlap, rounded up for an odd length: 5 gives a step of 3. Samples behind the last
    // full segment are not used.
    const std::size_t step = nperseg - nperseg / 2;
    const std::size_t segments = (n - nperseg) / step + 1;
    // Periodic Hann window; density scale 1 / (rate sum w^2).
    const std::shared_ptr<const Hann> hann = hannWindow(nperseg);
    const std::vector<double>& w = hann->w;
    const double ss = hann->sumSquares;
    // Dividing by the number of segments here lets the loop below simply add up and be averaged by
    // one final multiplication.
    const double scale = 1.0 / (rate * ss * double(segments));
    d.df = rate / double(nperseg);
    d.pxx.assign(bins, 0.0);
    if (y) {
        d.pyy.assign(bins, 0.0);
        d.pxy.assign(bins, {0.0, 0.0});
    }
    std::vector<double> seg(nperseg);
    std::vector<std::complex<double>> fx(bins), fy(bins);
    spectral::RealFft fft(nperseg);
    for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t at = s * step;
        for (std::size_t i = 0; i < nperseg; ++i) seg[i] = double(x[at + i]) * w[i];
        fft.forward(seg.data(), fx.data());
        if (y) {
            for (std::size_t i = 0; i < nperseg; ++i) seg[i] = double(y[at + i]) * w[i];
            fft.forward(seg.data(), fy.data());
        }
        for (std::size_t k = 0; k < bins; ++k) {
            d.pxx[k] += std::norm(fx[k]);
            if (y) {
                d.pyy[k] += std::norm(fy[k]);
                // Conjugating x makes the phase that of y relative to x, so a y that lags behind x
                // gives a negative phase.
                d.pxy[k] += std::conj(fx[k]) * fy[k];
            }
        }
    }
    // One-sided: every bin but DC (and Nyquist of an even length) counts twice.
    for (std::size_t k = 0; k < bins; ++k) {
        const double m = (k == 0 || (nperseg % 2 == 0 && k == bins - 1)) ? scale : 2 * scale;
        d.pxx[k] *= m;
        if (y) {
            d.pyy[k] *= m;
            d.pxy[k] *= m;
        }
    }
    return d;
}

double BinShare(double f, double df, double f1, double f2) {
    if (!(df > 0)) return 0;
    // The bin is taken as a strip df wide around f, clipped to the band. With f = 10, df = 2 and a
    // band of 10.5 to 20, the strip 9..11 overlaps by 0.5 and the share is 0.25.
    const double lo = std::max(f - df / 2, f1), hi = std::min(f + df / 2, f2);
    return hi > lo ? (hi - lo) / df : 0.0;
}

BandPowers SumBands(const Densities& d, std::int32_t b, std::int32_t order, std::int32_t maxBands) {
    BandPowers p;
    const BandRange range = Bands(b, d.rate, d.df, maxBands);
    // Densities that Welch() refused to compute have no bins, and the result stays empty.
    if (range.count <= 0 || d.pxx.empty()) return p;
    p.first = range.first;
    const bool cross = !d.pxy.empty();
    const auto n = std::size_t(range.count);
    p.centre.resize(n);
    p.pxx.assign(n, 0.0);
    if (cross) {
        p.pyy.assign(n, 0.0);
        p.pxy.assign(n, {0.0, 0.0});
    }
    for (std::size_t j = 0; j < n; ++j) {
        const auto x = range.first + std::int32_t(j);
        p.centre[j] = MidBand(b, x);
        const double f1 = LowerEdge(b, x), f2 = UpperEdge(b, x);
        // Starting at bin 1 leaves out the DC bin, whose frequency of zero would make the
        // integration factor below infinite. The range is taken generously: for a band of 89.1 to
        // 112.2 Hz and df = 4 it is 22..29, and bin 29, which lies outside, has no share and is
        // skipped.
        const auto k0 = std::size_t(std::max(1.0, std::floor(f1 / d.df)));
        const auto k1 = std::min(d.pxx.size() - 1, std::size_t(std::ceil(f2 / d.df)));
        for (std::size_t k = k0; k <= k1; ++k) {
            const double f = double(k) * d.df;
            // Density times the overlap in Hz is power. A bin lying across an edge is split
            // between the neighbouring bands, so no power is counted twice.
            double share = BinShare(f, d.df, f1, f2) * d.df;
            if (share <= 0) continue;
            // Each integration divides the amplitude by 2 pi f and so the power by its square;
            // order -1 gives the exponent -2, and positive orders differentiate.
            if (order != 0) share *= std::pow(2 * kPi * f, 2.0 * order);
            p.pxx[j] += share * d.pxx[k];
            if (cross) {
                p.pyy[j] += share * d.pyy[k];
                p.pxy[j] += share * d.pxy[k];
            }
        }
    }
    return p;
}

// Choices 0..4 become the orders 2..-2; 2, and anything out of range, leaves the signal as it is.
std::int32_t IntegrationOrder(std::int32_t index) { return index >= 0 && index <= 4 ? 2 - index : 0; }

double Decibels(double value, double reference, bool power) {
    if (!(reference > 0) || !std::isfinite(reference)) reference = 1;
    // For a power the reference is squared and the factor is 10, for an amplitude 20: an amplitude
    // of 0.1 against 1 is -20 dB.
    const double r = value / (power ? reference * reference : reference);
    // The negated test sends zero, negative and NaN ratios to the floor before the logarithm sees
    // them.
    if (!(r > 0)) return kFloorDb;
    return std::max(kFloorDb, (power ? 10 : 20) * std::log10(r));
}

} // namespace octave

namespace {

// Writes a result table as the analyzers' result files are laid out; false when it could not be made.
bool writeResultFile(const QString& name, const QString& title, const QStringList& columns,
                     const std::vector<std::vector<float>>& rows) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&f);
    const QDateTime now = QDateTime::currentDateTime();
    out << title << "\n\n";
    out << QString::asprintf("Дата:   %02d-%02d-%4d\n", now.date().day(), now.date().month(), now.date().year());
    out << QString::asprintf("Время:  %2d:%02d:%02d\n", now.time().hour(), now.time().minute(), now.time().second());
    out << columns.join(QLatin1Char('\t')) << "\n";
    for (const auto& row : rows) {
        QStringList cells;
        for (float v : row) cells << QString::asprintf("%f", double(v));
        out << cells.join(QLatin1Char('\t')) << "\n";
    }
    return f.flush();
}

double clampedSeconds(double v, double lo, double hi, double def) {
    // Finite values are brought to the nearest limit; a NaN or an infinity takes the default
    // instead.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : def;
}

std::int32_t boundedIndex(double v, std::int32_t lo, std::int32_t hi, std::int32_t def) {
    // Unlike the seconds above, an index out of range is replaced by the default and not clamped,
    // since the nearest choice would have another meaning. Fractions are cut off.
    return std::isfinite(v) && v >= lo && v <= hi ? std::int32_t(v) : def;
}

} // namespace

// ---- both -----------------------------------------------------------------------------------------------------

OctaveProgram::OctaveProgram(const QString& name, std::int32_t fileText)
    : ChannelMeterProgram(name), m_fileText(fileText) {}

std::int32_t OctaveProgram::onAttach() {
    // Each attachment begins stopped; measure() yields nothing until parameter 255 arrives.
    m_on = false;
    return ChannelMeterProgram::onAttach();
}

std::int32_t OctaveProgram::onParam(std::int32_t index, double value) {
    if (index == 255) m_on = true;
    else if (index == 127) m_on = false;
    return ChannelMeterProgram::onParam(index, value);
}

std::int32_t OctaveProgram::onText(std::int32_t index, const QString& text) {
    if (index == m_fileText && !text.isEmpty()) {
        std::lock_guard lock(m_mutex);
        if (!m_last.empty()) writeFile(text, m_last);
        else m_pendingFile = text;
    }
    return ChannelMeterProgram::onText(index, text);
}

bool OctaveProgram::running() const { return m_on; }

QStringList OctaveProgram::writtenFiles() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

void OctaveProgram::keepResult(const std::vector<float>& values) {
    // The lock also covers writeFile(), which ends in writeRows() and appends to m_written.
    std::lock_guard lock(m_mutex);
    m_last = values;
    if (!m_pendingFile.isEmpty()) {
        writeFile(m_pendingFile, m_last);
        m_pendingFile.clear();
    }
}

void OctaveProgram::writeRows(const QString& name, const QString& title, const QStringList& columns,
                              const std::vector<std::vector<float>>& rows) {
    if (writeResultFile(name, title, columns, rows)) m_written << name;
    else qWarning().noquote() << this->name() << ": the result file" << name << "could not be written";
}

// ---- dspectr --------------------------------------------------------------------------------------------------

OctaveSpectrumProgram::OctaveSpectrumProgram(const QString& name) : OctaveProgram(name, 13) {}

std::int32_t OctaveSpectrumProgram::onAttach() {
    m_restart = true;
    return OctaveProgram::onAttach();
}

std::int32_t OctaveSpectrumProgram::onParam(std::int32_t index, double value) {
    // Only raises a flag; measure() carries out the restart, so the accumulated arrays are changed
    // in one place.
    if (index == 16) m_restart = true;
    return OctaveProgram::onParam(index, value);
}

double OctaveSpectrumProgram::period() const { return clampedSeconds(param(1, 1.0), 0.1, 100.0, 1.0); }

std::vector<State> OctaveSpectrumProgram::measure(double now) {
    if (!m_on) return {};
    std::vector<float> x;
    double rate = 0;
    // An invalid channel number becomes -1 and ends the measurement without a problem report.
    const auto channel = boundedIndex(param(0), 0, 1 << 20, -1);
    if (channel < 0 || !readLatest(channel, period(), x, &rate)) return {};
    if (x.size() < 16) {
        problem(QStringLiteral("the block of channel %1 is too short (%2 samples)").arg(channel).arg(x.size()));
        return {};
    }
    clearProblem();
    const auto info = channelInfo(channel);
    const double reference = info ? double(info->config.reference) : 1.0;
    const std::int32_t b = octave::BandsPerOctave(boundedIndex(param(8, 1), 0, 3, 1));
    const std::int32_t order = octave::IntegrationOrder(boundedIndex(param(14, 2), 0, 4, 2));
    const std::int32_t correction = boundedIndex(param(15), 0, 4, 0);
    const bool peak = param(9) != 0, db = param(7, 1) != 0;

    const octave::Densities d = octave::Welch(x.data(), nullptr, x.size(), rate, octave::SegmentLength(x.size()));
    const octave::BandPowers p = octave::SumBands(d, b, order, octave::kMaxSpectrumBands);
    const auto n = std::int32_t(p.centre.size());

    // The weighted band powers; the running maximum, minimum and mean of them.
    std::vector<double> weighted(static_cast<std::size_t>(n));
    double total = 0, totalWeighted = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        // Turns the weighting into a power factor, -10 dB being 0.1. It is taken at the band's
        // centre and applied to the band as a whole.
        const double w = std::pow(10.0, octave::Weighting(correction, p.centre[std::size_t(j)]) / 10);
        weighted[std::size_t(j)] = p.pxx[std::size_t(j)] * w;
        total += p.pxx[std::size_t(j)];
        totalWeighted += weighted[std::size_t(j)];
    }
    Accumulated& a = m_acc;
    const double window = clampedSeconds(param(2, 100.0), 5.0, 100000.0, 100.0);
    // The exchange stands first in the chain so that a requested restart is always consumed. A
    // changed band layout also restarts, because the arrays are indexed by band and old entries
    // would belong to other frequencies.
    if (m_restart.exchange(false) || a.first != p.first || a.b != b || a.count != n || now - a.started >= window) {
        a.first = p.first;
        a.b = b;
        a.count = n;
        a.started = now;
        a.results = 0;
        a.max.assign(std::size_t(n), 0.0);
        a.min.assign(std::size_t(n), 0.0);
        a.sum.assign(std::size_t(n), 0.0);
    }
    for (std::size_t j = 0; j < std::size_t(n); ++j) {
        // While results is 0 the zeros just assigned are no measurements, so the first spectrum is
        // taken as it is; otherwise the minimum would stick at zero.
        a.max[j] = a.results ? std::max(a.max[j], weighted[j]) : weighted[j];
        a.min[j] = a.results ? std::min(a.min[j], weighted[j]) : weighted[j];
        a.sum[j] += weighted[j];
    }
    ++a.results;

    const double factor = peak ? std::sqrt(2.0) : 1.0;
    const auto level = [&](double power) {
        // Averaging is done on powers, and the root is taken last: powers of 1 and 9 have the mean
        // 5 and a level of about 2.24. The factor of root two converts an RMS value to a sine's
        // peak.
        const double v = std::sqrt(std::max(0.0, power)) * factor;
        return float(db ? octave::Decibels(v, reference) : v);
    };
    State s;
    // Five rows of n follow one another: weighted spectrum, centre frequencies, maximum, minimum
    // and mean. The unweighted and the weighted total come last; writeFile() relies on this order.
    s.count = 5 * n + 2;
    s.values.resize(std::size_t(s.count));
    float* v = s.values.data();
    for (std::size_t j = 0; j < std::size_t(n); ++j) {
        v[j] = level(weighted[j]);
        v[std::size_t(n) + j] = float(p.centre[j]);
        v[2 * std::size_t(n) + j] = level(a.max[j]);
        v[3 * std::size_t(n) + j] = level(a.min[j]);
        v[4 * std::size_t(n) + j] = level(a.sum[j] / double(a.results));
    }
    v[5 * n] = level(total);
    v[5 * n + 1] = level(totalWeighted);

    keepResult(s.values);
    return {s};
}

void OctaveSpectrumProgram::writeFile(const QString& name, const std::vector<float>& values) {
    std::vector<std::vector<float>> rows;
    // Takes off the two totals before dividing; they do not go into the table. The rows put the
    // frequency, second in the result, into the first column.
    const std::size_t k = (values.size() - 2) / 5;
    for (std::size_t j = 0; j < k; ++j)
        rows.push_back({values[k + j], values[j], values[2 * k + j], values[3 * k + j], values[4 * k + j]});
    const QStringList columns{QStringLiteral("Частота, Гц"), QStringLiteral("Спектр"), QStringLiteral("Максимум"),
                              QStringLiteral("Минимум"), QStringLiteral("Среднее")};
    writeRows(name, QStringLiteral("Долеоктавный спектр"), columns, rows);
}

// ---- dvspectr -------------------------------------------------------------------------------------------------

OctaveCrossSpectrumProgram::OctaveCrossSpectrumProgram(const QString& name) : OctaveProgram(name, 17) {}

double OctaveCrossSpectrumProgram::period() const { return clampedSeconds(param(2, 1.0), 0.1, 100.0, 1.0); }

std::vector<State> OctaveCrossSpectrumProgram::measure(double) {
    if (!m_on) return {};
    const auto c1 = boundedIndex(param(0), 0, 1 << 20, -1), c2 = boundedIndex(param(1), 0, 1 << 20, -1);
    std::vector<float> x, y;
    double rx = 0, ry = 0;
    if (c1 < 0 || c2 < 0 || !readLatest(c1, period(), x, &rx) || !readLatest(c2, period(), y, &ry)) return {};
    // The cross spectrum pairs samples and bins one to one, so both blocks must agree in rate and
    // length.
    if (rx != ry || x.size() != y.size() || x.size() < 16) {
        problem(QStringLiteral("channels %1 and %2 do not give blocks of one rate and length").arg(c1).arg(c2));
        return {};
    }
    clearProblem();
    const auto i1 = channelInfo(c1), i2 = channelInfo(c2);
    const double reference = (i1 ? double(i1->config.reference) : 1.0) * (i2 ? double(i2->config.reference) : 1.0);
    const std::int32_t b = octave::BandsPerOctave(boundedIndex(param(11, 2), 0, 3, 2));
    const bool db = param(12) != 0;

    const octave::Densities d = octave::Welch(x.data(), y.data(), x.size(), rx, octave::SegmentLength(x.size()));
    // Order 0 means that neither integration nor differentiation is applied here.
    const octave::BandPowers p = octave::SumBands(d, b, 0, octave::kMaxCrossBands);
    const auto n = p.centre.size();
    State s;
    s.count = std::int32_t(6 * n);
    s.values.resize(6 * n);
    float* v = s.values.data();
    for (std::size_t j = 0; j < n; ++j) {
        const std::complex<double> c = p.pxy[j];
        const double magnitude = std::abs(c), denominator = p.pxx[j] * p.pyy[j];
        v[j] = float(p.centre[j]);
        // Decibels() squares its reference for powers, so passing the root makes it divide by the
        // product of both channels' references: 2 and 8 give 16, the root 4, and 16 again.
        v[n + j] = float(db ? octave::Decibels(magnitude, std::sqrt(reference), true) : magnitude);
        v[2 * n + j] = float(c.real());
        v[3 * n + j] = float(c.imag());
        v[4 * n + j] = float(std::arg(c) * 180 / std::numbers::pi);
        // The coherence, formed from sums over the whole band: it is near 1 when y follows x
        // linearly with a steady phase across the band. A band in which either channel has no
        // power gives 0 instead of a division by zero.
        v[5 * n + j] = float(denominator > 0 ? std::norm(c) / denominator : 0.0);
    }
    keepResult(s.values);
    return {s};
}

void OctaveCrossSpectrumProgram::writeFile(const QString& name, const std::vector<float>& values) {
    std::vector<std::vector<float>> rows;
    // Six rows of k values in the order measure() wrote them; the frequency already comes first,
    // so the columns keep that order.
    const std::size_t k = values.size() / 6;
    for (std::size_t j = 0; j < k; ++j)
        rows.push_back({values[j], values[k + j], values[2 * k + j], values[3 * k + j], values[4 * k + j],
                        values[5 * k + j]});
    const QStringList columns{QStringLiteral("Частота, Гц"), QStringLiteral("Взаимный спектр"), QStringLiteral("Re"),
                              QStringLiteral("Im"), QStringLiteral("Фаза, град"), QStringLiteral("Когерентность")};
    writeRows(name, QStringLiteral("Взаимный долеоктавный спектр"), columns, rows);
}

} // namespace kuv::unit
