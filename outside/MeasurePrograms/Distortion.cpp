// The nonlinear-distortion program "harmdist": THD, THD+N, SFDR, SNR, SINAD,
// ENOB and the full-scale figures of one data-server channel.
#include <Distortion.h>
#include <MeasurePrograms.h>

#include <kuv/paths.h>
#include <kuv/savefile.h>

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <KuvIpp.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kuv::unit {

KUV_MEASURE_PROGRAM(Kind::Client, kDistortionProgram, DistortionProgram);

namespace distortion {

namespace {

// Bins taken on each side of a peak. The main lobe of the 4-term Blackman-Harris window reaches 4
// bins each way, so 5 leaves one spare.
constexpr std::size_t kLobe = 5;
constexpr int kFirstHarmonic = 2, kLastHarmonic = 10;

// |X_k|² of the real block, k = 0..n/2 (the shared plan of its length).
std::vector<double> powerSpectrum(const std::vector<double>& x) {
    const int n = int(x.size());
    const std::size_t bins = x.size() / 2 + 1;
    double* in = fftw_alloc_real(x.size());
    fftw_complex* out = fftw_alloc_complex(bins);
    std::vector<double> p;
    const KuvIppRealPlan64f* plan = in && out ? kuvIppRealPlan64f(n) : nullptr;
    if (plan) {
        std::copy(x.begin(), x.end(), in);
        kuvIppRealFft64f(plan, in, out);
        p.resize(bins);
        for (std::size_t k = 0; k < bins; ++k) p[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
    fftw_free(in);
    fftw_free(out);
    return p;
}

// The power of the lobe around centre from the bins not used yet (which it then uses).
double takeLobe(const std::vector<double>& p, std::vector<char>& used, std::size_t centre, double df) {
    const std::size_t lo = centre > kLobe ? centre - kLobe : 0;
    const std::size_t hi = std::min(p.size() - 1, centre + kLobe);
    double sum = 0;
    for (std::size_t k = lo; k <= hi; ++k) {
        if (used[k]) continue;
        sum += p[k];
        used[k] = 1;
    }
    return sum * df;
}

} // namespace

// Measures one block holding a sine. The spectrum is split into the DC lobe, the fundamental,
// harmonics 2 to 10 and the rest, and the figures are ratios of those powers. When it returns
// nothing, why is filled only for non-finite samples or too few periods; the caller uses an empty
// why to tell the other cases apart.
std::optional<Figures> Analyse(const float* x, std::size_t n, double rate, double fullScale, bool decibels,
                               QString* why) {
    if (why) why->clear();
    if (!x || n < kMinSamples || n > kMaxSamples || !(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    if (!AllFinite(x, n)) {
        if (why) *why = NonFiniteReason();
        return std::nullopt;
    }
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += double(x[i]);
    mean /= double(n);
    // Periodic 4-term Blackman-Harris window.
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    std::vector<double> block(n);
    double s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * double(i) / double(n);
        const double w = a0 - a1 * std::cos(t) + a2 * std::cos(2 * t) - a3 * std::cos(3 * t);
        // The mean goes before the window is applied; a large offset would otherwise leak into the
        // low bins.
        block[i] = (double(x[i]) - mean) * w;
        s2 += w * w;
    }
    std::vector<double> p = powerSpectrum(block);
    if (p.empty()) return std::nullopt;
    // One-sided density: the bins between DC and Nyquist count twice.
    const std::size_t bins = p.size();
    // Only an even n has a Nyquist bin, which counts once. For n = 8 there are 5 bins and 1 to 3
    // are doubled; for n = 7 there are 4 and 1 to 3 are doubled as well.
    const std::size_t last = n % 2 == 0 ? bins - 1 : bins;
    // Dividing by rate and the window's power sum gives a density, so a sum of bins times df is a
    // mean square whatever the block length: a sine of amplitude A yields A²/2.
    for (std::size_t k = 0; k < bins; ++k) p[k] *= (k > 0 && k < last ? 2.0 : 1.0) / (rate * s2);
    const double df = rate / double(n);
    // The search for k0 starts at bin 6 and needs at least one bin there.
    if (bins <= kLobe + 1) return std::nullopt;

    // The strongest line decides the periods in the block, wherever it lies.
    const auto strongest = std::size_t(std::max_element(p.begin() + 1, p.end()) - p.begin());
    const auto tooFewPeriods = [&](double periods) {
        if (why)
            *why = QStringLiteral("в блоке %1 периода основной частоты, для анализа нужно не меньше %2")
                       .arg(periods, 0, 'f', 1)
                       .arg(kMinPeriods);
        return std::nullopt;
    };
    if (strongest < kMinPeriods) return tooFewPeriods(double(strongest));

    std::vector<char> used(bins, 0);
    // DC and its lobe belong to neither harmonics nor noise.
    for (std::size_t k = 0; k <= kLobe; ++k) used[k] = 1;
    const std::size_t k0 = std::size_t(std::max_element(p.begin() + std::ptrdiff_t(kLobe + 1), p.end()) - p.begin());
    double weighted = 0, lobe = 0;
    // k0 is at least 6, so the unsigned subtraction can't wrap.
    for (std::size_t k = k0 - kLobe; k <= std::min(bins - 1, k0 + kLobe); ++k) {
        weighted += double(k) * p[k];
        lobe += p[k];
    }
    if (!(lobe > 0)) return std::nullopt;
    // The power-weighted centre finds a frequency between bins: powers 1 and 3 in bins 10 and 11
    // give 10.75 df. The harmonics need this precision, since an error in f0 grows h times.
    const double f0 = weighted / lobe * df;
    // Checked again with the refined frequency, which can lie below the strongest bin.
    if (f0 / df < double(kMinPeriods)) return tooFewPeriods(f0 / df);
    const double p1 = takeLobe(p, used, k0, df);

    double harmonics = 0, spur = 0;
    for (int h = kFirstHarmonic; h <= kLastHarmonic; ++h) {
        double fa = std::fmod(double(h) * f0, rate);
        // Harmonics above half the rate appear folded: at rate 1000 and f0 = 300 the second, 600,
        // is found at 400 and the third, 900, at 100.
        if (fa > rate / 2) fa = rate - fa;
        const auto kh = std::size_t(std::llround(fa / df));
        const std::size_t a = kh > 0 ? kh - 1 : 0, b = std::min(bins - 1, kh + 1);
        // Looks one bin to either side, as the remaining error in f0 may shift the harmonic's
        // peak.
        std::size_t peak = a;
        for (std::size_t k = a + 1; k <= b; ++k)
            if (p[k] > p[peak]) peak = k;
        const double ph = takeLobe(p, used, peak, df);
        harmonics += ph;
        spur = std::max(spur, ph);
    }
    double freeSum = 0;
    // The value bins, one past the last index, means that no free bin was found.
    std::size_t freeCount = 0, largest = bins;
    for (std::size_t k = 0; k < bins; ++k) {
        if (used[k]) continue;
        freeSum += p[k];
        ++freeCount;
        if (largest == bins || p[k] > p[largest]) largest = k;
    }
    // The free bins' average density is spread over the whole band, standing in for the noise
    // hidden under the lobes already taken. With 60 of 100 bins free and a density sum of 6, the
    // average 0.1 gives 10 df. Tones that are not harmonics count as noise here.
    const double noise = freeCount ? freeSum / double(freeCount) * double(bins) * df : 0.0;
    if (largest < bins) {
        std::vector<char> scratch = used;
        // The strongest remaining line may be the worst spur even though it is no harmonic. It is
        // summed on a copy, leaving used unchanged.
        spur = std::max(spur, takeLobe(p, scratch, largest, df));
    }

    // Keeps the divisors below from reaching 0, which limits these ratios to 1e10, or 200 dB.
    const double floor = p1 * 1e-20;
    const double thd = std::sqrt(harmonics / p1);
    const double thdn = std::sqrt((harmonics + noise) / p1);
    const double sfdr = std::sqrt(p1 / std::max(spur, floor));
    const double snr = std::sqrt(p1 / std::max(noise, floor));
    const double sinad = std::sqrt(p1 / std::max(harmonics + noise, floor));
    // The usual (SINAD - 1.76 dB) / 6.02 dB per bit: a ratio of 10000, or 80 dB, is about 13.0
    // bits.
    const double enob = (20 * std::log10(sinad) - 10 * std::log10(1.5)) / (20 * std::log10(2.0));
    const double amplitude = std::sqrt(2 * p1);
    // How far the sine stays below full scale; each factor of 2 adds one bit to ENOBFS. Without a
    // usable full scale the factor is 1 and ENOBFS equals ENOB.
    const double fs = fullScale > 0 && std::isfinite(fullScale) ? fullScale / amplitude : 1.0;
    const double enobfs = enob + std::log2(fs);
    const auto level = [decibels](double ratio, double linearScale) {
        // The scale applies to linear output only: a THD ratio of 0.01 becomes 1 percent, or -40
        // dB.
        return float(decibels ? 20 * std::log10(ratio) : ratio * linearScale);
    };
    Figures f{};
    f[FUNDAMENTAL] = float(f0);
    f[THD] = level(thd, 100);
    f[THD_N] = level(thdn, 100);
    f[SFDR] = level(sfdr, 1);
    f[SNR] = level(snr, 1);
    f[SINAD] = level(sinad, 1);
    f[ENOB] = float(enob);
    f[FS] = level(fs, 1);
    f[ENOBFS] = float(enobfs);
    return f;
}

} // namespace distortion

namespace {

flux::FluxServer& server() { return flux::FluxServer::instance(); }

constexpr std::int32_t kResultCode = 2;
constexpr std::int32_t kMaxRange = 4;
constexpr double kMinAveraging = 0.01, kMaxAveraging = 3600;

QString figureText(float v) { return QString::asprintf("%f", double(v)); }

} // namespace

DistortionProgram::DistortionProgram(const QString& name) : Program(Kind::Client, name) {}

DistortionProgram::~DistortionProgram() {
    std::lock_guard lock(m_work);
    releaseOutput();
}

std::int32_t DistortionProgram::onAttach() {
    std::lock_guard lock(m_work);
    // A negative time means that no measurement is scheduled; the first poll then waits a full
    // period. Dropping m_last makes a file request wait for new figures.
    m_next = -1;
    m_refusal.reset();
    m_last.reset();
    m_pendingFile.clear();
    return 0;
}

void DistortionProgram::onDetach() {
    std::lock_guard lock(m_work);
    releaseOutput();
}

// Text 4 names a result file. It is written at once from the last figures if there are any;
// otherwise the path waits for the next successful poll, and a later path replaces it.
std::int32_t DistortionProgram::onText(std::int32_t index, const QString& text) {
    const std::int32_t rc = Program::onText(index, text);
    if (index != 4 || text.isEmpty()) return rc;
    std::lock_guard lock(m_work);
    if (m_last) writeFile(text, *m_last, m_lastDecibels);
    else m_pendingFile = text;
    return rc;
}

// Must match the vector of floats that poll pushes.
std::uint32_t DistortionProgram::maxResultSize() const {
    return std::uint32_t(distortion::FIGURE_COUNT * sizeof(float));
}

double DistortionProgram::averagingSeconds() const {
    const double t = param(3, 1.0);
    return std::isfinite(t) ? std::clamp(t, kMinAveraging, kMaxAveraging) : 1.0;
}

void DistortionProgram::poll(double now) {
    std::optional<distortion::Figures> figures;
    {
        std::lock_guard lock(m_work);
        if (!isBound() || !std::isfinite(now)) return;
        const double period = averagingSeconds();
        // Also reschedules when the next time is more than a period away, as after the period was
        // shortened or the clock went back.
        if (m_next < 0 || m_next - now > period) m_next = now + period;
        if (now < m_next) return;
        // Steps from the planned time, so late polls don't shift the schedule, unless more than a
        // period was missed. With period 1 and 10 planned, a poll at 10.3 plans 11 and one at 12.5
        // plans 13.5. Set before measuring, so a failed attempt also waits for its next turn.
        m_next = now - m_next > period ? now + period : m_next + period;

        const double c = param(0, 0);
        const auto channel = std::isfinite(c) && c >= 0 && c < 1e6 ? std::int32_t(c) : -1;
        const auto info = channel >= 0 ? server().channel(channel) : std::nullopt;
        if (!info || !(info->config.frequency > 0)) {
            problem(QStringLiteral("no channel %1 on the data server").arg(channel));
            return;
        }
        const double r = param(2, 0);
        const std::int32_t decade = std::isfinite(r) ? std::clamp(std::int32_t(r), 0, kMaxRange) : 0;
        // Each decade lowers the sample rate tenfold: 50000 Hz at decade 2 is read at 500 Hz, so
        // one second is 500 samples.
        const double rate = info->config.frequency / std::pow(10.0, decade);
        const double wanted = std::round(period * rate);
        const std::int32_t kept = std::max(1, server().bufferLength(decade));
        // A long period is cut to what the server keeps and the analysis accepts; the block then
        // covers only the newest part of it.
        const auto n = std::int32_t(std::min({wanted, double(kept), double(distortion::kMaxSamples)}));
        if (n < std::int32_t(distortion::kMinSamples)) {
            problem(QStringLiteral("channel %1: %2 samples are too few to measure").arg(channel).arg(n));
            return;
        }
        const double time = server().channelTime(channel);
        std::vector<float> x(std::size_t(n), 0.0f);
        const std::int32_t rc = server().readData(channel, decade, time, n, x.data());
        if (rc != flux::FLUX_OK) {
            // Data that is not there yet is no problem worth logging; the next period tries again.
            if (rc != flux::FLUX_NOT_YET) problem(QStringLiteral("channel %1 could not be read (%2)").arg(channel).arg(rc));
            return;
        }
        const bool decibels = param(1, 0) != 0;
        // Half the channel's range, which is the amplitude of the largest sine that fits: -10 to
        // 10 gives 10.
        const double fullScale = (double(info->config.maxLevel) - double(info->config.minLevel)) / 2;
        QString why;
        figures = distortion::Analyse(x.data(), x.size(), rate, fullScale, decibels, &why);
        if (!figures) {
            if (!why.isEmpty()) m_refusal.refuse(name(), why);
            else problem(QStringLiteral("channel %1 holds no sine to measure").arg(channel));
            return;
        }
        m_refusal.accept(name());
        // Forgetting the last problem lets the same text be logged again if it returns after a
        // good measurement.
        m_problem.clear();
        m_last = figures;
        m_lastDecibels = decibels;
        // One THD value is written per period, hence the rate. Without a client the figures are
        // still published below.
        ensureOutput(QStringLiteral("КНИ ") + info->config.name, decibels ? QStringLiteral("дБ") : QStringLiteral("%"), 1.0 / period);
        if (m_client) {
            const float thd = (*figures)[distortion::THD];
            server().putData(*m_client, 0, time, 1, &thd);
        }
        if (!m_pendingFile.isEmpty()) {
            writeFile(m_pendingFile, *figures, decibels);
            m_pendingFile.clear();
        }
        ++m_published;
    }
    // Pushed after m_work is released. Each failure above has already returned, so figures holds a
    // value here.
    pushResult(Result::floats(7, kResultCode, 0, std::vector<float>(figures->begin(), figures->end())));
}

std::int32_t DistortionProgram::published() const {
    std::lock_guard lock(m_work);
    return m_published;
}

QString DistortionProgram::outputName() const {
    std::lock_guard lock(m_work);
    return m_client ? m_outName : QString();
}

QString DistortionProgram::writtenFile() const {
    std::lock_guard lock(m_work);
    return m_writtenFile;
}

std::int32_t DistortionProgram::filesWritten() const {
    std::lock_guard lock(m_work);
    return m_filesWritten;
}

// Called under m_work. Makes the result channel on first use and again when its name, unit or rate
// changes, for example on switching to decibels.
void DistortionProgram::ensureOutput(const QString& name, const QString& unit, double rate) {
    if (!m_client) {
        m_client = server().attach(nullptr);
        if (server().connect(*m_client) != 0 || server().reserveOutputs(*m_client, 1) != 0) {
            problem(QStringLiteral("no result channel: the data server refused it"));
            // Dropping the half-made client lets the next measurement start over from attach.
            releaseOutput();
            return;
        }
        m_outName.clear();
    }
    if (name == m_outName && unit == m_outUnit && rate == m_outRate) return;
    if (server().createOutput(*m_client, 0, name, unit, float(rate), 1000.0f, -1000.0f, 1.0f) != 0) {
        // The stored name, unit and rate stay as they were, so the next call tries again.
        problem(QStringLiteral("the result channel \"%1\" could not be made").arg(name));
        return;
    }
    m_outName = name;
    m_outUnit = unit;
    m_outRate = rate;
}

void DistortionProgram::releaseOutput() {
    if (!m_client) return;
    server().detach(m_client);
    m_client.reset();
    // An empty name won't match the next request, so a new client gets its channel created.
    m_outName.clear();
    m_outRate = 0;
}

void DistortionProgram::writeFile(const QString& path, const distortion::Figures& f, bool decibels) {
    const QString target = toPosix(path);
    if (target.isEmpty() || !createParentDirs(target)) {
        problem(QStringLiteral("the result file \"%1\" has no folder").arg(path));
        return;
    }
    const QDateTime moment = QDateTime::currentDateTime();
    QString text = QStringLiteral("Анализ нелинейных искажений\n\n");
    text += QStringLiteral("Дата:   %1\n").arg(moment.toString(QStringLiteral("dd-MM-yyyy")));
    text += QStringLiteral("Время:  %1\n").arg(moment.toString(QStringLiteral("H:mm:ss")).rightJustified(8, u' '));
    text += QStringLiteral("Частота, Гц\tTHD\tTHD+N\tSFDR\tSNR\tSINAD\tENOB\tFS\tENOBFS\n");
    const QString level = decibels ? QStringLiteral("дБ") : QString();
    // THD and THD+N are in percent or dB; the other ratios have an empty unit when linear.
    text += QStringLiteral("Гц\t%1\t%1\t%2\t%2\t%2\tбит\t%2\tбит\n")
                .arg(decibels ? level : QStringLiteral("%"), level);
    QStringList row;
    // Values go out in index order, so the titles above must follow the order of the figure
    // indices.
    for (float v : f) row << figureText(v);
    text += row.join(u'\t') + u'\n';
    QString why;
    // The leading bytes are the UTF-8 byte order mark, which tells readers the encoding of the
    // Cyrillic text.
    if (!SaveFileBytes(target, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), &why)) {
        problem(QStringLiteral("the result file \"%1\" could not be written: %2").arg(path, why));
        return;
    }
    m_writtenFile = path;
    ++m_filesWritten;
}

// Logs a text only when it differs from the last one; a lasting fault would otherwise add a line
// each period. Callers hold m_work.
void DistortionProgram::problem(const QString& text) {
    if (text == m_problem) return;
    m_problem = text;
    qWarning().noquote() << name() << ":" << text;
}

} // namespace kuv::unit
