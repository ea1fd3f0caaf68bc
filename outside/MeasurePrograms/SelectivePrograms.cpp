// The programs of the selective voltmeter, frequency meter, phase meter,
// resistance and thermocouple thermometers, arithmetic channel and tachometer.
#include <MeasurePrograms.h>
#include <SelectivePrograms.h>
#include <Thermocouples.h>

#include <kuv/finite.h>

#include <QDebug>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace kuv::unit {

// Runs the measuring programs that read data server channels and publish readings.
// ChannelMeterProgram holds what they share: its poll keeps a time grid, calls the program's
// measure under m_work and publishes the returned states after letting the lock go. A measure gets
// samples through readLatest, for one averaging block, or readSince, for all that came after the
// last pass, and hands them to the functions of namespace measure. Some also feed a result channel
// of their own through writeOutput. The arithmetic channel and the tachometer carry m_done from
// pass to pass, so it must move only when a stretch is dealt with.
KUV_MEASURE_PROGRAM(Kind::Unit, kSelectiveVoltmeterUnit, SelectiveVoltmeterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kFrequencyMeterUnit, FrequencyMeterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kPhaseMeterUnit, PhaseMeterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kResistanceThermometerUnit, ResistanceThermometerProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kArithmeticUnit, ArithmeticProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kTachometerUnit, TachometerProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kThermocoupleUnit, ThermocoupleProgram);

namespace {

constexpr double kPi = std::numbers::pi;
// Periods of one reading may spread this much (standard deviation over mean).
constexpr double kMaxPeriodSpread = 0.2;
// The line at a measured frequency holds at least this part of the signal's AC amplitude.
constexpr double kMinLineContent = 0.05;

// FFTW's planner is made thread-safe once; plans are made per call.
std::vector<std::complex<double>> realSpectrum(const float* x, std::size_t n) {
    // A local static is initialised once even with several threads calling, and before the first
    // plan below is made.
    static const bool threadSafe = (fftw_make_planner_thread_safe(), true);
    (void)threadSafe;
    std::vector<std::complex<double>> out;
    double* in = fftw_alloc_real(n);
    fftw_complex* bins = fftw_alloc_complex(n / 2 + 1);
    if (in && bins) {
        // The input is filled after planning, as FFTW may overwrite the arrays while it plans. A
        // failed plan or allocation leaves the result empty, which BandRms turns into 0.
        const fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, bins, FFTW_ESTIMATE);
        if (plan) {
            for (std::size_t i = 0; i < n; ++i) in[i] = x[i];
            fftw_execute(plan);
            // A real transform gives n / 2 + 1 bins, not scaled by n; BandRms does the scaling.
            out.resize(n / 2 + 1);
            for (std::size_t k = 0; k < out.size(); ++k) out[k] = {bins[k][0], bins[k][1]};
            fftw_destroy_plan(plan);
        }
    }
    fftw_free(in);
    fftw_free(bins);
    return out;
}

double averagingSeconds(std::int32_t index) {
    static const double seconds[] = {0.1, 1.0, 10.0};
    // An index outside the table takes the nearest end: -1 gives 0.1 s and 7 gives 10 s.
    return seconds[std::clamp(index, 0, 2)];
}

double mean(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += v;
    return x.empty() ? 0.0 : s / double(x.size());
}

QString noFrequency() {
    return QStringLiteral("частота сигнала за время усреднения не определяется (мало периодов или сильный шум)");
}

flux::FluxServer& server() { return flux::FluxServer::instance(); }

// Samples one read asks for at most: what the server keeps, within the limit, at least one.
std::int32_t readLimit() { return std::clamp(server().bufferLength(), 1, measure::kMaxSamples); }

} // namespace

// ---- measurements ----------------------------------------------------------------------------------

namespace measure {

namespace {

// The instants (in samples) of x's periods with thresholds at low and high of the span from
// lo0: a period goes below the low one and then above the high one, and is timed at the last
// rising pass of the middle in between, interpolated.
std::vector<double> periodInstants(const float* x, std::size_t n, double lo0, double span, double lowPart,
                                   double highPart) {
    // With lo0 = 0, a span of 10 and parts 0.3 and 0.7 the thresholds are 3 and 7 and the middle
    // is 5. Samples 9, 2, 4, 6, 8 arm at 2, pass the middle at 2 + (5 - 4) / 2 = 2.5 and are
    // confirmed by 8, which gives the instant 2.5.
    const double low = lo0 + lowPart * span, high = lo0 + highPart * span, middle = lo0 + 0.5 * span;
    std::vector<double> at;
    bool armed = false;
    double candidate = -1;
    for (std::size_t i = 1; i < n; ++i) {
        const double a = x[i - 1], b = x[i];
        if (b <= low) {
            armed = true;
            candidate = -1;
        }
        // A later pass of the middle replaces an earlier one while no high sample has come, so
        // noise around the middle does not add periods.
        if (armed && a < middle && b >= middle) candidate = double(i - 1) + (middle - a) / (b - a);
        if (armed && b >= high && candidate >= 0) {
            at.push_back(candidate);
            armed = false;
            candidate = -1;
        }
    }
    return at;
}

// The period (samples) of the least-squares line through the instants; 0 when they are fewer
// than two or their intervals spread more than kMaxPeriodSpread of their mean.
double periodOf(const std::vector<double>& at) {
    if (at.size() < 2) return 0;
    // Two instants have a single interval and so no spread to test. Instants 0, 10 and 30 have
    // intervals of mean 15 and deviation 5, over the allowed 3, and give 0.
    if (at.size() > 2) {
        double s = 0, s2 = 0;
        for (std::size_t k = 1; k < at.size(); ++k) {
            const double d = at[k] - at[k - 1];
            s += d;
            s2 += d * d;
        }
        const double m = s / double(at.size() - 1);
        // Rounding can make the variance of equal intervals slightly negative, and its square root
        // would then not be a number.
        const double var = std::max(0.0, s2 / double(at.size() - 1) - m * m);
        if (std::sqrt(var) > kMaxPeriodSpread * m) return 0;
    }
    const double count = double(at.size()), km = (count - 1) / 2;
    double tm = 0;
    for (double t : at) tm += t;
    tm /= count;
    // The slope of instant against index is the period. All instants take part in the fit, so an
    // error in one weighs less in a long block; sxx is above zero from two instants on.
    double sxy = 0, sxx = 0;
    for (std::size_t k = 0; k < at.size(); ++k) {
        sxy += (double(k) - km) * (at[k] - tm);
        sxx += (double(k) - km) * (double(k) - km);
    }
    return sxy / sxx;
}

// The amplitude of x's component at w (radians per sample) over its AC amplitude (sqrt 2 RMS).
double relativeContent(const float* x, std::size_t n, double mean, double w) {
    // A pure sine over whole periods gives 1, and a w at which the signal has no line gives a
    // value near 0. CrossingFrequency uses this to reject a period that the thresholds suggest but
    // the signal does not contain.
    double c = 0, s = 0, e = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = double(x[i]) - mean;
        c += v * std::cos(w * double(i));
        s += v * std::sin(w * double(i));
        e += v * v;
    }
    const double amplitude = 2 * std::hypot(c, s) / double(n), ac = std::sqrt(2 * e / double(n));
    return ac > 0 ? amplitude / ac : 0.0;
}

} // namespace

// Returns 0 when no steady period is found, and the meters refuse the reading on that. Samples
// that are not finite are turned away first, since they would spoil the extremes and the sums.
double CrossingFrequency(const float* x, std::size_t n, double rate) {
    if (!x || n < 3 || !(rate > 0) || !std::isfinite(rate) || !AllFinite(x, n)) return 0;
    const auto [mn, mx] = std::minmax_element(x, x + n);
    const double lo0 = *mn, span = double(*mx) - lo0;
    if (!(span > 0) || !std::isfinite(span)) return 0;
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += x[i];
    mean /= double(n);
    // Thresholds at 30 % and 70 % of the span keep noise out. A period the signal holds no
    // line at is a sampled peak missing them (a few samples a period): narrower ones then.
    // Rising and falling passes each give the period (falling ones as the rising ones of -x);
    // the falling ones count only where fewer than two rising ones fit (a short block).
    std::vector<float> negated(x, x + n);
    for (float& v : negated) v = -v;
    // The second pair is tried only when the first gives no usable period or one with too little
    // line content.
    const std::pair<double, double> thresholds[] = {{0.3, 0.7}, {0.4, 0.6}};
    for (const auto& [lowPart, highPart] : thresholds) {
        const std::vector<double> rising = periodInstants(x, n, lo0, span, lowPart, highPart);
        // The minimum of -x is minus the maximum of x and the span is the same, so both passes use
        // mirrored thresholds.
        const std::vector<double> falling = periodInstants(negated.data(), n, -double(*mx), span, lowPart, highPart);
        const double up = periodOf(rising), down = periodOf(falling);
        // The choice rests on the number of rising instants, not on whether their period was
        // accepted: two or more that spread too much lead to the next thresholds, not to the
        // falling ones.
        const double period = rising.size() >= 2 ? up : down;
        if (!(period > 0)) continue;
        if (relativeContent(x, n, mean, 2 * kPi / period) < kMinLineContent) continue;
        return rate / period;
    }
    return 0;
}

// Sums the power of the spectrum bins around the frequency and returns the root. The signal need
// not be cleared of its constant part, because bin 0 is never included.
double BandRms(const float* x, std::size_t n, double rate, double frequency, double band) {
    if (!x || n < 2 || !(rate > 0) || !(frequency > 0) || !std::isfinite(frequency) || !AllFinite(x, n)) return 0;
    const double df = rate / double(n);
    // Doubling a bin's power below stands for its mirror image, which bin 0 and the Nyquist bin
    // lack. The last usable bin is 49 for n = 100 and 50 for n = 101.
    const auto top = std::int64_t(n / 2) - (n % 2 == 0 ? 1 : 0);   // no Nyquist bin
    // Limited before rounding, so a huge ratio cannot leave the integer range.
    const auto centre = std::int64_t(std::llround(std::min(frequency / df, double(top) + 1)));
    // A band of 0 (or none given) is the centre bin and one on each side.
    const double halfBins = std::isfinite(band) && band > 0 ? std::min(band / 2 / df, double(top) + 1) : 0.0;
    const std::int64_t half = std::max<std::int64_t>(std::llround(halfBins), 1);
    // At 1000 samples per second and n = 100 a bin is 10 Hz wide. A frequency of 50 with a band of
    // 40 gives centre 5 and half 2, so bins 3 to 7 are summed.
    const std::int64_t first = std::max<std::int64_t>(1, centre - half), last = std::min(top, centre + half);
    if (first > last) return 0;
    std::vector<std::complex<double>> spectrum = realSpectrum(x, n);
    if (spectrum.empty()) return 0;
    double sum = 0;
    // A sine of amplitude A on a bin has a magnitude of A n / 2, so the term is A² / 2 and the
    // root is A / √2, its RMS value.
    for (std::int64_t k = first; k <= last; ++k) sum += 2 * std::norm(spectrum[std::size_t(k)]) / (double(n) * double(n));
    return std::sqrt(sum);
}

namespace {
// The phase of x's component at w (radians per sample) from a least-squares fit
// of a cos + b sin + c over the block; x = A sin(w n + phase).
double fittedPhase(const float* x, std::size_t n, double w) {
    // The constant is fitted together with the sine and cosine, so neither an offset nor a broken
    // number of periods in the block pulls the phase.
    double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(w * double(i)), s = std::sin(w * double(i)), v = x[i];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        c1 += c;
        s1 += s;
        xc += v * c;
        xs += v * s;
        x1 += v;
    }
    const double k = double(n);
    // [cc cs c1; cs ss s1; c1 s1 k] (a b c)' = (xc xs x1)' by Cramer's rule.
    const double det = cc * (ss * k - s1 * s1) - cs * (cs * k - s1 * c1) + c1 * (cs * s1 - ss * c1);
    if (!(std::fabs(det) > 0)) return 0;
    const double a = (xc * (ss * k - s1 * s1) - cs * (xs * k - s1 * x1) + c1 * (xs * s1 - ss * x1)) / det;
    const double b = (cc * (xs * k - x1 * s1) - xc * (cs * k - s1 * c1) + c1 * (cs * x1 - xs * c1)) / det;
    // From a = A sin(phase) and b = A cos(phase); a pure cosine, a = 1 and b = 0, gives a phase of
    // π / 2.
    return std::atan2(a, b);
}
} // namespace

double PhaseDifference(const float* x, const float* y, std::size_t n, double rate, double frequency) {
    // At half the sampling rate the sine terms vanish at every sample and the fit has no single
    // answer, so the frequency must stay below it.
    if (n < 3 || !(rate > 0) || !(frequency > 0) || frequency >= rate / 2) return 0;
    const double w = 2 * kPi * frequency / rate;
    // Both phases count from the first sample of their block, so the blocks must start together.
    // The result is positive when x leads y and lies above -π and up to π: phases of 170° and
    // -170° differ by 340°, which becomes -20°.
    double d = fittedPhase(x, n, w) - fittedPhase(y, n, w);
    while (d > kPi) d -= 2 * kPi;
    while (d <= -kPi) d += 2 * kPi;
    return d;
}

double ResistanceTemperature(std::int32_t type, double w) {
    switch (type) {
    case 0:
    case 1: {
        // Platinum: W = 1 + A t + B t² (the two W100 grades).
        const double a = type == 0 ? 3.9690e-3 : 3.9083e-3;
        const double b = type == 0 ? -5.841e-7 : -5.775e-7;
        // Solves the quadratic for t, with the root that gives 0 °C at W = 1. For type 1, W =
        // 1.385055 gives 100 °C. A ratio too large for any real root gives NaN, which the caller
        // tests for.
        const double disc = a * a - 4 * b * (1 - w);
        return disc >= 0 ? (-a + std::sqrt(disc)) / (2 * b) : std::nan("");
    }
    case 2: return (w - 1) / 4.28e-3;   // copper, W100 = 1.428
    case 3: return (w - 1) / 4.26e-3;   // copper, W100 = 1.426
    case 4: return (w - 1) / 6.17e-3;   // nickel, W100 = 1.617
    default: return std::nan("");
    }
}

double ThermocoupleSensitivity(std::int32_t type) {
    // Mean sensitivities over the working range, µV/°C.
    static const double s[] = {11.5, 10.5, 8.0, 52.0, 43.0, 68.0, 41.0, 38.0, 16.0, 66.0};
    return type >= 0 && type < 10 ? s[type] : 0.0;
}

float Combine(std::int32_t operation, float a, float b) {
    switch (operation) {
    case 1: return a - b;
    case 2: return a * b;
    // A zero divisor gives 0, so this operation puts no infinity into the result channel for it.
    // An unknown operation falls through to the sum.
    case 3: return b != 0 ? a / b : 0.0f;
    case 4: return std::max(a, b);
    case 5: return std::min(a, b);
    case 6: return (a + b) / 2;
    case 7: return std::hypot(a, b);
    case 8: return std::sqrt(std::fabs(a * b));
    default: return a + b;
    }
}

QString ArithmeticName(std::int32_t operation, const QString& first) {
    static const char* const names[] = {"А+", "А-", "А*", "А:", "Макс", "Мин", "Мо", "СР", "СГ"};
    // Falls back to the sum's name, in step with the default of Combine.
    const std::int32_t op = operation >= 0 && operation < 9 ? operation : 0;
    return QString::fromUtf8(names[op]) + (op <= 1 ? QStringLiteral("  ") : QStringLiteral(" ")) + first;
}

} // namespace measure

// ---- common part -----------------------------------------------------------------------------------

ChannelMeterProgram::ChannelMeterProgram(const QString& name) : Program(Kind::Unit, name) {}

ChannelMeterProgram::~ChannelMeterProgram() { releaseOutput(); }

// A negative m_next makes the next poll lay a new time grid. The lock keeps this from running in
// the middle of a measure.
std::int32_t ChannelMeterProgram::onAttach() {
    std::lock_guard lock(m_work);
    m_next = -1;
    m_refusal.reset();   // a new run tells its refusals afresh
    return 0;
}

void ChannelMeterProgram::onDetach() {
    std::lock_guard lock(m_work);
    releaseOutput();
}

void ChannelMeterProgram::poll(double now) {
    std::vector<State> states;
    {
        std::lock_guard lock(m_work);
        if (!isBound() || !std::isfinite(now)) return;
        const double p = period();
        // A new attach, or a shorter period than the one scheduled: the grid starts from now.
        if (m_next < 0 || m_next - now > p) m_next = now + p;
        // The grid keeps its step even when polls come late. With a period of 1 and an attach seen
        // at 10, the first reading is due at 11; a poll at 11.3 sets 12 next, not 12.3, and one at
        // 20 sets 21 instead of making up for the readings missed.
        if (now < m_next) return;
        // One result per poll; after a long pause the grid starts again from now.
        m_next = now - m_next > p ? now + p : m_next + p;
        states = measure(now);
    }
    // Publishing runs after m_work is released, so it does not hold up others waiting for that
    // lock.
    for (const State& s : states) {
        publishState(s);
        ++m_published;
    }
}

QString ChannelMeterProgram::outputName() const {
    std::lock_guard lock(m_work);
    return m_client ? m_outName : QString();
}

// Takes the lock only while copying the name; the server is asked without it. The answer is -1
// while there is no result channel.
std::int32_t ChannelMeterProgram::outputIndex() const {
    const QString name = outputName();
    return name.isEmpty() ? -1 : server().indexOf(name);
}

std::optional<flux::FluxChannelInfo> ChannelMeterProgram::channelInfo(std::int32_t channel) const {
    return server().channel(channel);
}

// Reads the newest `seconds` of a channel. rate and time are written only on success, and each
// failure leaves its own message, except data that is merely not there yet.
bool ChannelMeterProgram::readLatest(std::int32_t channel, double seconds, std::vector<float>& out, double* rate,
                                     double* time) {
    const auto info = channelInfo(channel);
    if (!info) {
        problem(QStringLiteral("no channel %1 on the data server").arg(channel));
        return false;
    }
    const double f = info->config.frequency;
    const double t = server().channelTime(channel);
    // One second at 1000 Hz asks for 1000 samples. A long average at a high rate is cut to
    // readLimit and then covers less time than requested.
    const auto n = std::int32_t(std::clamp<double>(std::round(seconds * f), 1.0, double(readLimit())));
    out.assign(std::size_t(n), 0.0f);
    const std::int32_t r = server().readData(channel, 0, t, n, out.data());
    if (r != 0) {
        if (r != flux::FLUX_NOT_YET) problem(QStringLiteral("channel %1 could not be read (%2)").arg(channel).arg(r));
        return false;
    }
    if (!AllFinite(out.data(), out.size())) {
        refuse(NonFiniteReason());
        return false;
    }
    if (rate) *rate = f;
    if (time) *time = t;
    return true;
}

// Unlike readLatest it returns true with an empty `out` when nothing new has come, and does not
// check that the samples are finite. Callers must handle both.
bool ChannelMeterProgram::readSince(std::int32_t channel, double after, double until, std::vector<float>& out,
                                    double* rate) {
    const auto info = channelInfo(channel);
    if (!info) {
        problem(QStringLiteral("no channel %1 on the data server").arg(channel));
        return false;
    }
    const double f = info->config.frequency;
    // Rounded to the nearest count, so small errors in the times do not lose a sample: from 2.0 to
    // 2.5 at 100 Hz is 50.
    const double n = std::floor((until - after) * f + 0.5);
    out.clear();
    if (rate) *rate = f;
    if (!(n >= 1)) return true;
    // The read ends at `until`, so when the stretch is longer than the limit the oldest samples
    // are the ones left out.
    const auto count = std::int32_t(std::min(n, double(readLimit())));
    out.assign(std::size_t(count), 0.0f);
    const std::int32_t r = server().readData(channel, 0, until, count, out.data());
    if (r != 0) {
        out.clear();
        if (r != flux::FLUX_NOT_YET) problem(QStringLiteral("channel %1 could not be read (%2)").arg(channel).arg(r));
        return false;
    }
    return true;
}

void ChannelMeterProgram::writeOutput(const QString& name, const QString& unit, double rate, double time,
                                      const float* data, std::int32_t count, float maxLevel, float minLevel) {
    // The server client is made with the first result, not on attach. If the server refuses it, it
    // is released again and the next result makes a new attempt.
    if (!m_client) {
        m_client = server().attach(nullptr);
        if (server().connect(*m_client) != 0 || server().reserveOutputs(*m_client, 1) != 0) {
            problem(QStringLiteral("no result channel: the data server refused it"));
            releaseOutput();
            return;
        }
        m_outName.clear();
    }
    // The output is made again when its name, unit or rate changes; new levels alone do not do
    // that. The three members are stored only after success, so a failed creation is tried again
    // next time.
    if (name != m_outName || unit != m_outUnit || rate != m_outRate) {
        if (server().createOutput(*m_client, 0, name, unit, float(rate), maxLevel, minLevel, 1.0f) != 0) {
            problem(QStringLiteral("the result channel \"%1\" could not be made").arg(name));
            return;
        }
        m_outName = name;
        m_outUnit = unit;
        m_outRate = rate;
    }
    if (count > 0) server().putData(*m_client, 0, time, count, data);
}

// Does nothing without a client, so onDetach, the destructor and the tachometer may each call it.
// Clearing the name and rate makes the next writeOutput create the channel anew.
void ChannelMeterProgram::releaseOutput() {
    if (!m_client) return;
    server().detach(m_client);
    m_client.reset();
    m_outName.clear();
    m_outRate = 0;
}

void ChannelMeterProgram::problem(const QString& text) {
    // A fault that lasts is met again on each poll; only a changed text is logged.
    if (text == m_problem) return;
    m_problem = text;
    qWarning().noquote() << name() << ":" << text;
}

// ---- selective voltmeter and frequency meter ------------------------------------------------------------------

double SelectiveVoltmeterProgram::period() const { return averagingSeconds(intParam(1, 1)); }

std::vector<State> SelectiveVoltmeterProgram::measure(double) {
    std::vector<float> x;
    double rate = 0;
    if (!readLatest(intParam(0), period(), x, &rate)) return {};
    clearProblem();
    double frequency = param(3);
    // With a nonzero parameter 2 the band is centred on the frequency found in the same block,
    // otherwise on the fixed one of parameter 3.
    if (param(2) != 0) {
        frequency = measure::CrossingFrequency(x.data(), x.size(), rate);
        if (!(frequency > 0)) {
            refuse(noFrequency());
            return {};
        }
    }
    accepted();
    return {State{1, {float(measure::BandRms(x.data(), x.size(), rate, frequency, param(4)))}, 0}};
}

double FrequencyMeterProgram::period() const { return averagingSeconds(intParam(1, 1)); }

// The averaging time decides how low a frequency can be read: 0.1 s holds five periods of 50 Hz
// but only half a period of 5 Hz, and such a block is refused rather than published as 0.
std::vector<State> FrequencyMeterProgram::measure(double) {
    std::vector<float> x;
    double rate = 0;
    if (!readLatest(intParam(0), period(), x, &rate)) return {};
    clearProblem();
    const double frequency = measure::CrossingFrequency(x.data(), x.size(), rate);
    if (!(frequency > 0)) {
        refuse(noFrequency());
        return {};
    }
    accepted();
    return {State{1, {float(frequency)}, 0}};
}

// ---- phase meter -----------------------------------------------------------------------------------------

double PhaseMeterProgram::period() const { return averagingSeconds(intParam(2, 1)); }

std::vector<State> PhaseMeterProgram::measure(double) {
    const std::int32_t a = intParam(0), b = intParam(1);
    const auto first = channelInfo(a);
    if (!first) {
        problem(QStringLiteral("no channel %1 on the data server").arg(a));
        return {};
    }
    std::vector<float> x, y;
    double ra = 0, rb = 0, ta = 0, tb = 0;
    if (!readLatest(a, period(), x, &ra, &ta) || !readLatest(b, period(), y, &rb, &tb)) return {};
    // PhaseDifference walks both blocks with one index and one angular step, so rate and length
    // must agree.
    if (ra != rb || x.size() != y.size()) {
        problem(QStringLiteral("channels %1 and %2 differ in rate").arg(a).arg(b));
        return {};
    }
    clearProblem();
    // The frequency comes from the first channel alone and is used for both fits.
    const double f = measure::CrossingFrequency(x.data(), x.size(), ra);
    if (!(f > 0)) {
        refuse(noFrequency());
        return {};
    }
    accepted();
    double phase = measure::PhaseDifference(x.data(), y.data(), x.size(), ra, f);
    const bool radians = intParam(3) == 1;
    if (!radians) phase *= 180 / kPi;
    const float v = float(phase);
    // The channel gets one value per averaging period, hence the rate 1 / period(): 10 Hz for 0.1
    // s.
    writeOutput(QStringLiteral("Фаза ") + first->config.name, radians ? QStringLiteral("рад") : QStringLiteral("°"),
                1 / period(), ta, &v, 1, radians ? float(kPi) : 180.0f, radians ? -float(kPi) : -180.0f);
    return {State{1, {v}, 0}};
}

// ---- thermometers ----------------------------------------------------------------------------------------

std::vector<State> ResistanceThermometerProgram::measure(double) {
    const std::int32_t m = intParam(0), r = intParam(1);
    const auto info = channelInfo(m);
    std::vector<float> x, y;
    double t = 0;
    if (!info || !readLatest(m, period(), x, nullptr, &t) || !readLatest(r, period(), y)) {
        if (!info) problem(QStringLiteral("no channel %1 on the data server").arg(m));
        return {};
    }
    const double reference = mean(y);
    // Guards the division below; written so that a mean that is not a number is caught too.
    if (!(std::fabs(reference) > 1e-12)) {
        problem(QStringLiteral("the reference channel %1 gives no voltage").arg(r));
        return {};
    }
    // Means of 0.1428 and 0.1 with type 2 give W = 1.428 and so 100 °C, to which parameter 3 is
    // added as a shift.
    const double temperature = measure::ResistanceTemperature(intParam(2), mean(x) / reference) + param(3);
    if (!std::isfinite(temperature)) {
        problem(QStringLiteral("the ratio of channels %1 and %2 is outside the thermometer's range").arg(m).arg(r));
        return {};
    }
    clearProblem();
    const float v = float(temperature);
    writeOutput(QStringLiteral("Темп. ") + info->config.name, QStringLiteral("°C"), 1 / period(), t, &v, 1);
    return {State{1, {v}, 0}};
}

std::vector<State> ThermocoupleProgram::measure(double) {
    const std::int32_t m = intParam(0), c = intParam(1);
    const auto info = channelInfo(m);
    std::vector<float> x, y;
    double t = 0;
    if (!info || !readLatest(m, period(), x, nullptr, &t)) {
        if (!info) problem(QStringLiteral("no channel %1 on the data server").arg(m));
        return {};
    }
    const std::int32_t type = intParam(2);
    if (type < 0 || type >= 10) {
        problem(QStringLiteral("unknown thermocouple type %1").arg(type));
        return {};
    }
    // The reference junction is at 0 °C unless the compensator channel gives its temperature.
    double coldJunction = 0;
    if (param(3) != 0) {
        // If the compensator cannot be read there is no reading at all; falling back to 0 °C would
        // shift the temperature unnoticed.
        if (!readLatest(c, period(), y)) return {};
        coldJunction = mean(y);
    }
    const QString unit = info->config.unit.trimmed();
    // A unit other than these two is taken as volts: 4100 мкВ, 4.1 мВ and 0.0041 V all give 4.1.
    const double toMilli = unit == QStringLiteral("мкВ") ? 1e-3 : unit == QStringLiteral("мВ") ? 1.0 : 1e3;
    const double emf = mean(x) * toMilli;
    if (!std::isfinite(emf) || !std::isfinite(coldJunction)) {
        refuse(NonFiniteReason());
        return {};
    }
    const double temperature = measure::ThermocoupleCompensated(type, emf, coldJunction);
    if (!std::isfinite(temperature)) {
        refuse(QStringLiteral("напряжение %1 мВ при холодном спае %2 °C вне диапазона термопары типа %3")
                   .arg(emf, 0, 'g', 6)
                   .arg(coldJunction, 0, 'g', 6)
                   .arg(type));
        return {};
    }
    accepted();
    const float v = float(temperature);
    writeOutput(QStringLiteral("Темп. ") + info->config.name, QStringLiteral("°C"), 1 / period(), t, &v, 1);
    return {State{1, {v}, 0}};
}

// ---- arithmetic channel ----------------------------------------------------------------------------------

std::vector<State> ArithmeticProgram::measure(double) {
    const std::int32_t a = intParam(0), b = intParam(1);
    const auto first = channelInfo(a);
    const auto second = channelInfo(b);
    if (!first || !second) {
        problem(QStringLiteral("no channel %1 on the data server").arg(first ? b : a));
        return {};
    }
    // The slower clock of the two sets the end, so that both channels have reached it.
    const double until = std::min(server().channelTime(a), server().channelTime(b));
    const double fa = first->config.frequency, fb = second->config.frequency;
    if (!std::isfinite(until) || until < 0 || !(fa > 0) || !(fb > 0)) {
        problem(QStringLiteral("channels %1 and %2 give no time (%3)").arg(a).arg(b).arg(until));
        return {};
    }
    // The first pass starts one period back; a pass never reaches further back than one read.
    const double oldest = until - double(measure::kMaxSamples - 1) / fa;
    // Also starts again when the channel time has fallen behind m_done.
    if (m_done < 0 || m_done > until) m_done = until - period();
    m_done = std::max(m_done, oldest);
    std::vector<float> x, y;
    if (!readSince(a, m_done, until, x, nullptr)) return {};
    if (x.empty()) return {};
    // Taken from the samples really read, since readSince may have shortened the stretch.
    const double span = double(x.size() - 1) / fa;
    // Reaches one sample of b further back, so the oldest x has a partner. For 100 samples at 100
    // Hz and b at 10 Hz this asks for 11.
    if (!readSince(b, until - span - 1 / fb, until, y, nullptr) || y.empty()) return {};
    clearProblem();
    const std::int32_t op = intParam(2);
    const auto mult = float(param(3, 1.0)), add = float(param(4, 0.0));
    std::vector<float> out(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
        const double back = double(x.size() - 1 - j) / fa;   // seconds before `until`
        // Picks the sample of b nearest in time, counted back from the common end. With b at 10
        // Hz, 0.04 s back still takes the last sample and 0.06 s back the one before it. The clamp
        // covers a y shorter than the span.
        const auto k = std::int64_t(y.size()) - 1 - std::llround(back * fb);
        const float bv = y[std::size_t(std::clamp<std::int64_t>(k, 0, std::int64_t(y.size()) - 1))];
        out[j] = measure::Combine(op, x[j], bv) * mult + add;
    }
    writeOutput(measure::ArithmeticName(op, first->config.name), first->config.unit, fa, until, out.data(),
                std::int32_t(out.size()), first->config.maxLevel, first->config.minLevel);
    // Moves on only here, so a pass that returned early leaves its stretch to the next one.
    m_done = until;
    return {State{std::int32_t(out.size()), {out.back()}, 0}};
}

// ---- tachometer ----------------------------------------------------------------------------------------

std::int32_t TachometerProgram::onParam(std::int32_t index, double value) {
    // Only a flag is raised here; measure takes it with exchange and clears m_edges itself under
    // m_work.
    if (index == 2 && value == 0) m_reset = true;
    return ChannelMeterProgram::onParam(index, value);
}

std::vector<State> TachometerProgram::measure(double) {
    if (m_reset.exchange(false)) m_edges = 0;
    const std::int32_t channel = intParam(0);
    const auto info = channelInfo(channel);
    if (!info) {
        problem(QStringLiteral("no channel %1 on the data server").arg(channel));
        return {};
    }
    const double until = server().channelTime(channel);
    const double f = info->config.frequency;
    if (!std::isfinite(until) || until < 0 || !(f > 0)) {
        problem(QStringLiteral("channel %1 gives no time (%2)").arg(channel).arg(until));
        return {};
    }
    if (m_done < 0 || m_done > until) m_done = until - period();
    m_done = std::max(m_done, until - double(measure::kMaxSamples - 1) / f);
    std::vector<float> x;
    if (!readSince(channel, m_done, until, x, nullptr)) return {};
    if (!AllFinite(x.data(), x.size())) {
        refuse(NonFiniteReason());
        // The bad stretch is skipped, or each later pass would read it again. With m_previous not
        // a number, the next block's first edge is not interpolated across the gap.
        m_done = until;
        m_previous = std::numeric_limits<double>::quiet_NaN();
        return {};
    }
    clearProblem();
    accepted();
    double ratio = 1;
    for (int i = 0; i < 3; ++i) {
        // Three gear stages, each parameter 3 to 5 over its partner in 6 to 8; a value that is not
        // positive counts as 1. One stage of 20 to 40 halves the result.
        const double drive = param(3 + i, 1), driven = param(6 + i, 1);
        ratio *= (drive > 0 ? drive : 1) / (driven > 0 ? driven : 1);
    }
    double low = param(10), high = param(11);
    // Thresholds follow the block's own range: 0 to 5 gives 1.5 and 3.5. A flat block gets
    // infinite ones, so it counts no pulse.
    if (param(9) != 0 && !x.empty()) {
        const auto [mn, mx] = std::minmax_element(x.begin(), x.end());
        low = *mn + 0.3 * (*mx - *mn);
        high = *mn + 0.7 * (*mx - *mn);
        if (!(*mx > *mn)) low = high = std::numeric_limits<double>::infinity();
    }
    double sum = 0;
    std::int32_t intervals = 0;
    const double first = until - double(std::int64_t(x.size()) - 1) / f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The pulse's edge where the samples pass the high threshold, interpolated.
        const double before = i > 0 ? double(x[i - 1]) : m_previous;
        if (!m_high && x[i] >= high) {
            m_high = true;
            double at = first + double(i) / f;
            // With a high threshold of 3, samples 1 and then 5 at 100 Hz put the edge (5 - 3) / (5
            // - 1) / 100 = 0.005 s before the second one.
            if (std::isfinite(before) && before < high && double(x[i]) > before)
                at -= (double(x[i]) - high) / (double(x[i]) - before) / f;
            if (m_lastEdge >= 0 && at > m_lastEdge) {
                m_lastInterval = at - m_lastEdge;
                sum += m_lastInterval;
                ++intervals;
            }
            m_lastEdge = at;
            m_edges += 1;
        } else if (m_high && x[i] <= low) {
            m_high = false;
        }
    }
    if (!x.empty()) {
        m_done = until;
        m_previous = x.back();
    }
    const double amplify = param(12, 1), perSecond = param(13) != 0 ? 1.0 / 60 : 1.0;
    // A mean interval of 0.02 s with a ratio of 0.5 gives 60 / 0.02 * 0.5 = 1500, or 25 with
    // parameter 13 set. Without a new interval the last speed stands until the newest edge is
    // older than both three intervals and two periods; then it drops to 0.
    if (intervals > 0) m_speed = float(60.0 / (sum / intervals) * ratio * amplify * perSecond);
    else if (m_lastEdge < 0 || until - m_lastEdge > std::max(3 * m_lastInterval, 2 * period())) m_speed = 0;
    const float revolutions = float(m_edges * ratio);
    if (param(14) != 0)
        writeOutput(QStringLiteral("Обороты ") + info->config.name, QStringLiteral("об"), 1 / period(), until,
                    &revolutions, 1, 1e9f, 0.0f);
    else
        releaseOutput();
    // Speed goes out as state 0 and the revolutions since the last reset as state 1, whether or
    // not the result channel is on.
    return {State{1, {m_speed}, 0}, State{1, {revolutions}, 1}};
}

} // namespace kuv::unit
