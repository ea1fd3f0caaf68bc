/*
 * Mixes signal-generator waveforms, a played file and a live server channel into one output
 * channel of the data server. Parameters arrive one by one: index 0 picks a signal kind, and later
 * values land in that kind until another is picked. Each poll turns the server time into a sample
 * count and writes the samples since the previous pass, asking the stateless sample functions for
 * sample j counted from the signal's origin. Since nothing is carried from sample to sample, the
 * size of a pass doesn't alter the waveform. The parameter, text and poll handlers share the state
 * under m_mutex, and the helpers they call expect it to be held.
 */
#include <Dac.h>

#include <MeasurePrograms.h>
#include <SimFiles.h>

#include <kuv/paths.h>

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kuv::unit::dac {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Bounds the buffers of one pass after a long gap between polls; also the most input samples
// readInput will fetch.
constexpr std::int64_t kMaxPass = std::int64_t(1) << 20;   // samples written at most in one pass
constexpr int kNoiseTones = 100;
constexpr qint64 kMaxPlayFileBytes = qint64(64) << 20;

flux::FluxServer& server() { return flux::FluxServer::instance(); }

// Written so that NaN fails too, which lets callers reject NaN, infinity, zero and negatives with
// one test.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// A 64-bit mix of a seed and a counter (splitmix64).
std::uint64_t mix(std::uint64_t seed, std::uint64_t n) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + n + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds, and adds a half so that the result is never 0;
// gauss takes its logarithm.
double unitInterval(std::uint64_t bits) { return (double(bits >> 11) + 0.5) / 9007199254740992.0; }

// A standard normal value of sample j (Box-Muller on two mixed counters).
double gauss(std::uint64_t seed, std::int64_t j) {
    // Sample j owns counters 2j and 2j+1, so no two samples share a draw and the same seed and j
    // give the same noise value again.
    const double u1 = unitInterval(mix(seed, std::uint64_t(j) * 2));
    const double u2 = unitInterval(mix(seed, std::uint64_t(j) * 2 + 1));
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

// Equal tones between f0 and f1 (linear or logarithmic spacing) with their phases; RMS a.
double multisine(double t, double a, double f0, double f1, double rate, bool logarithmic, bool schroeder,
                 std::uint64_t seed) {
    // The limits may come in either order. The log spacing needs a start above zero, hence the 1
    // Hz minimum; NaN limits fall through to the test below and give silence.
    if (f1 < f0) std::swap(f0, f1);
    if (logarithmic) f0 = std::max(f0, 1.0);
    if (!(f1 >= f0) || !std::isfinite(f1)) return 0;
    double sum = 0;
    int kept = 0;
    for (int k = 0; k < kNoiseTones; ++k) {
        // Tones sit in the middle of 100 equal slots, so the limits themselves are not hit: from 0
        // to 1000 Hz linearly the first is at 5 Hz and the last at 995 Hz.
        const double x = (k + 0.5) / kNoiseTones;
        const double f = logarithmic ? f0 * std::pow(f1 / f0, x) : f0 + x * (f1 - f0);
        // Tones at or above half the rate would alias, so they are dropped, and the scaling by
        // kept gives their power to the remaining ones.
        if (!(f < rate / 2)) continue;
        // The Schroeder phases grow quadratically with k, which keeps the peaks of the sum low;
        // otherwise each tone has a fixed pseudo-random phase from the seed, the same for each
        // sample.
        const double phase = schroeder ? -M_PI * k * (k + 1) / kNoiseTones : kTwoPi * unitInterval(mix(seed, std::uint64_t(k)));
        sum += std::cos(kTwoPi * f * t + phase);
        ++kept;
    }
    // A cosine of amplitude A has power A²/2, so each tone carries a²/kept and together they reach
    // a². With all 100 kept, each has amplitude 0.141a.
    return kept ? a * std::sqrt(2.0 / kept) * sum : 0.0;
}

double square(double x, double duty) {
    duty = std::clamp(duty, 0.0, 1.0);
    return std::fmod(x, kTwoPi) < duty * kTwoPi ? 1.0 : -1.0;
}

// Rises from -1 to 1 over the first width of the period and falls back over the rest. Width 0.5 is
// a triangle: -1 at 0, 1 at π, -1 again at 2π. For x from 0 up, width 0 never enters the rising
// branch and width 1 never leaves it, so neither divides by zero.
double sawtooth(double x, double width) {
    const double m = std::fmod(x, kTwoPi);
    if (m < width * kTwoPi) return m / (M_PI * width) - 1.0;
    return (M_PI * (width + 1.0) - m) / (M_PI * (1.0 - width));
}

// An explicit duration (7) wins over the speed (4). The logarithmic speed is in octaves per
// minute: 20 to 2560 Hz is 7 octaves, 420 s at speed 1. The linear one is in Hz per second: 100 to
// 1000 Hz at 10 takes 90 s. A speed whose sign disagrees with the direction gives 0, which sweep
// turns into silence.
double sweepDuration(const KindParams& p, bool logarithmic) {
    const double t = p.get(7, std::nan(""));
    if (positive(t)) return t;
    const double f0 = p.get(1), f1 = p.get(6), speed = p.get(4);
    const double d = logarithmic ? std::log2(f1 / f0) / speed * 60.0 : (f1 - f0) / speed;
    return positive(d) ? d : 0.0;
}

double sweep(const KindParams& p, double t, bool logarithmic) {
    const double T = sweepDuration(p, logarithmic);
    if (!(T > 0)) return 0;
    // Repeats unless parameter 3 is zero; the phase then starts from 0 again at each repetition.
    if (p.get(3, 1) != 0) t = std::fmod(t, T);
    else if (t >= T) return 0;
    const double a = p.get(2), f0 = p.get(1), f1 = p.get(6);
    // The phase is the integral of the momentary frequency f0 + (f1 - f0)t/T, hence the factor
    // 0.5; multiplying that frequency by t would sweep twice as far.
    if (!logarithmic) return a * std::cos(kTwoPi * (f0 * t + 0.5 * (f1 - f0) * t * t / T));
    if (!positive(f0) || !positive(f1)) return 0;
    // Equal limits make the logarithm below zero, and beta would divide by it.
    if (f1 == f0) return a * std::cos(kTwoPi * f0 * t);
    const double beta = T / std::log(f1 / f0);
    // Integral of f0·(f1/f0)^(t/T); the -1 makes the phase 0 at the start.
    return a * std::cos(kTwoPi * beta * f0 * (std::pow(f1 / f0, t / T) - 1.0));
}

// Tone bursts: parameter 11 periods of the carrier f, started fr times a second after the delay.
// With f = 1000, 5 periods and fr = 10 a burst lasts 5 ms in each 100 ms; at 103 ms m is 1 and tau
// is 3 ms, inside the second burst.
double radio(const KindParams& p, std::int64_t j, double rate) {
    const double f = p.get(8), a = p.get(9), fr = p.get(10), periods = p.get(11);
    const double delay = std::max(0.0, p.get(47));
    if (!positive(f) || !positive(fr) || !positive(periods) || !std::isfinite(delay)) return 0;
    const double t = double(j) / rate - delay;
    if (t < 0) return 0;
    const double m = std::floor(t * fr);
    // With parameter 45 at zero only the first burst sounds.
    if (p.get(45, 1) == 0 && m > 0) return 0;
    const double tau = t - m / fr;
    const double length = periods / f;
    if (tau >= length) return 0;
    double v = a * std::sin(kTwoPi * f * tau);
    if (p.get(46) != 0) {
        // The window counts in whole samples. The 1e-9 keeps a product that should be whole, such
        // as 0.005 s × 48000 = 240, from being floored to 239 by rounding.
        const std::int64_t burst = std::int64_t(std::floor(length * rate + 1e-9));
        v *= Tukey(std::int64_t(std::floor(tau * rate + 1e-9)), burst, 0.5);
    }
    return v;
}

} // namespace

// Tapered cosine window of m samples, 0 outside it; alpha is the share taken by both tapers
// together. For m = 101 and alpha 0.5, width is 25: the value climbs from 0 at j = 0 to 1 at 25,
// stays 1, and falls from 75 to 0 at 100. Alpha 0 is a rectangle, and 1 or more a Hann window.
double Tukey(std::int64_t j, std::int64_t m, double alpha) {
    // A one-sample window must be handled here, since n1 would be 0 and the tapers divide by it.
    if (m <= 1 || j < 0 || j >= m) return j == 0 && m == 1 ? 1.0 : 0.0;
    if (alpha <= 0) return 1.0;
    if (alpha >= 1) alpha = 1;
    const double n1 = double(m - 1);
    const std::int64_t width = std::int64_t(std::floor(alpha * n1 / 2.0));
    if (j <= width) return 0.5 * (1 + std::cos(M_PI * (-1 + 2.0 * double(j) / alpha / n1)));
    if (j >= m - width - 1) return 0.5 * (1 + std::cos(M_PI * (-2.0 / alpha + 1 + 2.0 * double(j) / alpha / n1)));
    return 1.0;
}

// Value of sample j counted from the start of the signal. The phase follows from j and the current
// parameters, so a frequency changed during play also moves the phase. Unknown kinds, a bad rate
// and non-finite results give 0, so one bad parameter can't spoil the sum.
double KindSample(std::int32_t kind, const KindParams& p, std::int64_t j, double rate, std::uint64_t seed) {
    if (!(rate > 0)) return 0;
    const double t = double(j) / rate;
    double v = 0;
    switch (kind) {
    case 1: v = p.get(2) * std::sin(kTwoPi * p.get(1) * t) + p.get(5); break;
    case 8: v = p.get(21) * std::sin(kTwoPi * p.get(20) * t) + p.get(22); break;
    case 2: v = radio(p, j, rate); break;
    case 3: {
        const double a = p.get(12), f0 = p.get(13), f1 = p.get(14);
        switch (std::int32_t(p.get(15))) {
        case 1: v = multisine(t, a, f0, f1, rate, false, false, seed); break;
        case 2: v = multisine(t, a, f0, f1, rate, true, false, seed); break;
        case 3: v = multisine(t, a, f0, f1, rate, false, true, seed); break;
        // Any other noise type is white Gaussian noise whose standard deviation, and so RMS, is a.
        default: v = a * gauss(seed, j); break;
        }
        break;
    }
    case 4: v = sweep(p, t, false); break;
    case 5: v = sweep(p, t, true); break;
    case 6: v = p.get(17) * square(kTwoPi * p.get(16) * t, p.get(19, 0.5)) + p.get(18); break;
    case 9: v = p.get(24) * (1 + p.get(26) * std::sin(kTwoPi * p.get(25) * t)) * std::sin(kTwoPi * p.get(23) * t); break;
    // Phase modulation with index 30 in radians; the frequency deviation is index times modulating
    // frequency, so 5 at 100 Hz swings the carrier by 500 Hz.
    case 10: v = p.get(28) * std::sin(kTwoPi * p.get(27) * t + p.get(30) * std::sin(kTwoPi * p.get(29) * t)); break;
    case 11: {
        const double f = p.get(31);
        if (!positive(f)) break;
        // With parameter 35 at zero only the first period is played.
        if (p.get(35, 1) == 0 && t * f >= 1) break;
        const std::int32_t type = std::int32_t(p.get(34));
        // Type 1 falls, type 2 is a triangle, any other rises.
        const double width = type == 1 ? 0.0 : type == 2 ? 0.5 : 1.0;
        v = p.get(32) * sawtooth(kTwoPi * f * t, width) + p.get(33);
        break;
    }
    default: break;
    }
    return std::isfinite(v) ? v : 0.0;
}

// Plays the file at its own rate by holding the latest file sample, without interpolation: at 8000
// Hz in and 48000 Hz out, j = 100 maps to 16.67 and takes sample 16. Needs j of 0 or more, which
// write ensures.
double FileSample(const FileSignal& file, const KindParams& p, std::int64_t j, double rate) {
    if (file.samples.empty() || !(file.rate > 0) || !(rate > 0)) return 0;
    std::int64_t k = std::int64_t(std::floor(double(j) * file.rate / rate + 1e-9));
    const std::int64_t n = std::int64_t(file.samples.size());
    if (k >= n) {
        // Past the end the file is silent if parameter 71 is zero, otherwise it loops.
        if (p.get(71, 1) == 0) return 0;
        k %= n;
    }
    const double v = p.get(70, 1) * double(file.samples[std::size_t(k)]);
    return std::isfinite(v) ? v : 0.0;
}

// Loads a whole file into out, which is emptied first, so that after a failure it holds no samples
// and plays as silence. The type is judged by the extension text anywhere in the path, in a fixed
// precedence: "a.wav.ana" is an archive.
bool ReadPlayFile(const QString& path, FileSignal* out, QString* error) {
    *out = FileSignal{};
    if (path.isEmpty()) {
        *error = QStringLiteral("no file");
        return false;
    }
    QFile f(toPosix(path));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    // Checked before readAll, so an oversized file isn't pulled into memory.
    if (f.size() > kMaxPlayFileBytes) {
        *error = QStringLiteral("%1: more than %2 bytes").arg(path).arg(kMaxPlayFileBytes);
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    // A table by ".dtu" / ".dtn" first, then an archive, a WAVE file, else a text of numbers.
    const bool table = path.contains(QLatin1String(".dtu"), Qt::CaseInsensitive) ||
                       path.contains(QLatin1String(".dtn"), Qt::CaseInsensitive);
    simfiles::Table arrays;
    if (!table && !path.contains(QLatin1String(".ana"), Qt::CaseInsensitive) &&
        path.contains(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        simfiles::Wave w;
        if (!simfiles::parseWave(bytes, &w, error)) return false;
        if (w.values.empty()) {
            *error = QStringLiteral("the file has no samples");
            return false;
        }
        out->samples = std::move(w.values);
        out->rate = double(w.rate);
        return true;
    }
    if (!table && path.contains(QLatin1String(".ana"), Qt::CaseInsensitive)) {
        // An archive's rate and sample format are in the .anp file beside it, so without that file
        // the values can't be decoded.
        QString anp = path;
        anp.replace(QLatin1String(".ana"), QLatin1String(".anp"), Qt::CaseInsensitive);
        simfiles::ArchiveParams p;
        if (!simfiles::readArchiveParams(anp, &p, error)) return false;
        if (!p.valid || !p.hasRate()) {
            *error = QStringLiteral("%1: no sampling rate").arg(anp);
            return false;
        }
        // Cut to the sample limit before conversion, in bytes because the sample size depends on
        // the format.
        out->samples = simfiles::archiveValues(p, bytes.left(qsizetype(simfiles::kMaxPlaySamples) * p.sampleBytes()));
        out->rate = p.frq;
        if (out->samples.empty()) {
            *error = QStringLiteral("the file has no samples");
            return false;
        }
        return true;
    }
    simfiles::parseTable(simfiles::tableText(bytes, path.contains(QLatin1String(".dtn"), Qt::CaseInsensitive)), &arrays);
    if (arrays.y.empty()) {
        *error = QStringLiteral("the file has no samples");
        return false;
    }
    // The rate from the sample times when they are evenly spaced, else one sample a step of the output.
    double rate = kDacRate;
    if (arrays.x.size() >= 2) {
        const double step = double(arrays.x[1]) - double(arrays.x[0]);
        if (positive(step) && positive(1.0 / step)) {
            // The times are floats: a rate within their precision of a whole number is that number.
            rate = 1.0 / step;
            const double whole = std::round(rate);
            // A step of 0.001 stored as a float gives about 999.99995; that is within 1e-5 of 1000
            // and becomes 1000, so long playback doesn't drift.
            if (whole > 0 && std::fabs(rate - whole) <= 1e-5 * rate) rate = whole;
        }
    }
    out->samples = std::move(arrays.y);
    out->rate = rate;
    return true;
}

// ---- the program -------------------------------------------------------------------------------------

DacProgram::DacProgram(const QString& name) : Program(unit::Kind::Unit, name), m_kinds(std::size_t(kKindCount + 1)) {}

// onDetach resets m_client, so the detach here runs only if the program was still attached.
DacProgram::~DacProgram() {
    if (m_client) server().detach(m_client);
}

std::int32_t DacProgram::onAttach() { return 0; }

void DacProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_running = false;
    if (m_client) server().detach(m_client);
    m_client.reset();
    m_outputName.clear();
}

// Null for a selection outside 1..kKindCount, which callers treat as nothing selected. Kinds index
// m_kinds directly, so slot 0 stays idle.
DacProgram::Signal* DacProgram::kindOf(std::int32_t k) {
    return k >= 1 && k <= kKindCount ? &m_kinds[std::size_t(k)] : nullptr;
}

// Puts j = 0 at the first sample not yet written: with m_last = 47999 the origin is 48000. A
// signal already active keeps its origin, so a repeated command doesn't restart it.
void DacProgram::activate(Signal& k) {
    if (k.active) return;
    k.active = true;
    k.origin = m_last + 1;
}

void DacProgram::startOutput() {
    const QString name = QStringLiteral("Генератор %1").arg(m_channel + 1);
    // The channel is made again only when its name, and so the channel number, has changed; a
    // plain stop and start reuses it along with m_last.
    if (!m_client || name != m_outputName) {
        if (!m_client) {
            m_client = server().attach(nullptr);
            server().reserveOutputs(*m_client, 1);
        }
        if (server().createOutput(*m_client, 0, name, QStringLiteral("В"), float(kDacRate), 100.0f, -100.0f, 1.0f) != 0)
            return;
        m_outputName = name;
        const double now = server().serverTime();
        // Starts at the current server time so the first pass doesn't fill in everything since
        // time 0. It must precede the activation below, which takes origins from m_last.
        m_last = std::isfinite(now) && now >= 0 ? std::int64_t(std::floor(now * kDacRate + 1e-9)) : 0;
    }
    m_running = true;
    for (Signal& k : m_kinds)
        if (k.inOutput) activate(k);
}

std::int32_t DacProgram::onParam(std::int32_t index, double value) {
    bool publish = false;
    {
        std::lock_guard lock(m_mutex);
        Program::onParam(index, value);
        switch (index) {
        case 0:
            // Clamped before the cast, since converting an out-of-range double to an integer is
            // undefined.
            m_selected = std::isfinite(value) ? std::int32_t(std::clamp(value, -1.0, 100.0)) : 0;
            break;
        case 126:
            // A new number only takes effect at the next start, when startOutput compares names.
            if (std::isfinite(value) && value >= 0 && value < 1.0e6) m_channel = std::int32_t(value);
            break;
        case 125:
            if (std::isfinite(value) && value >= 100 && value < 9.0e15)
                m_channel = std::int32_t((std::int64_t(value) - 100) % 256);
            break;
        case 256:
            if (Signal* k = kindOf(m_selected)) {
                k->inOutput = true;
                if (m_running) activate(*k);
            }
            break;
        case 128:
            if (Signal* k = kindOf(m_selected)) {
                k->inOutput = false;
                k->active = false;
            }
            break;
        case 255:
            if (!m_running) {
                startOutput();
                publish = m_running;
            }
            break;
        case 127:
            m_running = false;
            // inOutput stays set, so the next start plays the same selection, from new origins.
            for (Signal& k : m_kinds) k.active = false;
            break;
        default:
            if (Signal* k = kindOf(m_selected)) k->params.values[index] = value;
            break;
        }
    }
    // Done after the block has released m_mutex, because channel() locks it itself.
    if (publish) {
        State s;
        s.count = 1;
        s.values = {float(channel())};
        s.status = 1;
        publishState(s);
    }
    return 0;
}

std::int32_t DacProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    Program::onText(index, text);
    Signal* k = kindOf(m_selected);
    if (!k) return 0;
    k->text = text;
    if (m_selected == kFileKind && index == 72) {
        QString why;
        // The file is read at once, under the lock. A failed read has already emptied m_file, so
        // the previous signal is gone and the reason stays in m_fileError.
        if (ReadPlayFile(text, &m_file, &why)) m_fileError.clear();
        else m_fileError = why;
    }
    return 0;
}

void DacProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (!m_client || isLost()) return;
    const double now = server().serverTime();
    if (std::isfinite(now) && now >= 0) write(now);
}

void DacProgram::readInput(const Signal& k, std::int64_t first, std::int64_t last, std::vector<double>* out) const {
    // Filled with zeros first, so each early return below means silence for this pass.
    out->assign(std::size_t(last - first + 1), 0.0);
    const double position = k.params.get(43, k.params.get(35, -1));
    if (!std::isfinite(position) || position < 0 || position > 1.0e6) return;
    const std::int32_t index = std::int32_t(position);
    const std::optional<flux::FluxChannelInfo> info = server().channel(index);
    if (!info || !(info->config.frequency > 0)) return;
    const double fi = info->config.frequency;
    const double tc = server().channelTime(index);
    if (!std::isfinite(tc) || tc < 0) return;
    const std::int64_t inNewest = std::llround(tc * fi);
    const std::int64_t from = std::int64_t(std::floor(double(first) / kDacRate * fi + 1e-9));
    // Limited to what the input channel has received; it may lag behind the output.
    const std::int64_t to = std::min(inNewest, std::int64_t(std::floor(double(last) / kDacRate * fi + 1e-9)));
    if (to < from || to - from + 1 > kMaxPass) return;
    std::vector<float> input(std::size_t(to - from + 1));
    const std::int32_t rc = server().readData(index, 0, double(to) / fi, std::int32_t(input.size()), input.data());
    if (rc != 0 && rc != -14) return;
    const double gain = k.params.get(44, k.params.get(36, 1));
    for (std::int64_t n = first; n <= last; ++n) {
        // Holds the latest input sample: with the input at half the output rate, output samples 10
        // and 11 both take input 5. Beyond the newest input the last value is repeated.
        const std::int64_t s = std::min(to, std::int64_t(std::floor(double(n) / kDacRate * fi + 1e-9)));
        if (s < from) continue;
        const double v = gain * double(input[std::size_t(s - from)]);
        (*out)[std::size_t(n - first)] = std::isfinite(v) ? v : 0.0;
    }
}

void DacProgram::write(double now) {
    const std::int64_t newest = std::int64_t(std::floor(now * kDacRate + 1e-9));
    if (newest <= m_last) return;
    // After a long gap only the newest kMaxPass samples are written: from m_last = 0 to 2000000 it
    // jumps to 951424. Signals stay in step because j is taken from the absolute count.
    if (newest - m_last > kMaxPass) m_last = newest - kMaxPass;
    const std::int64_t first = m_last + 1;
    const std::size_t n = std::size_t(newest - m_last);
    // While stopped, zeros are still written, so the channel keeps advancing with server time.
    m_out.assign(n, 0.0f);
    if (m_running) {
        std::vector<double> sum(n, 0.0), input;
        for (std::int32_t kind = 1; kind <= kKindCount; ++kind) {
            const Signal& k = m_kinds[std::size_t(kind)];
            if (!k.active) continue;
            if (kind == kInputKind) {
                readInput(k, first, newest, &input);
                for (std::size_t i = 0; i < n; ++i) sum[i] += input[i];
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                // Origins are absolute output sample numbers; before its origin a signal adds
                // nothing.
                const std::int64_t j = first + std::int64_t(i) - k.origin;
                if (j < 0) continue;
                sum[i] += kind == kFileKind ? FileSample(m_file, k.params, j, kDacRate)
                                            : KindSample(kind, k.params, j, kDacRate, std::uint64_t(kind));
            }
        }
        for (std::size_t i = 0; i < n; ++i) m_out[i] = float(sum[i]);
    }
    server().putData(*m_client, 0, double(newest) / kDacRate, std::int32_t(n), m_out.data());
    // Moved on only after the data is handed over, as the next pass and new origins start right
    // after it.
    m_last = newest;
}

std::int32_t DacProgram::channel() const {
    std::lock_guard lock(m_mutex);
    return m_channel;
}

bool DacProgram::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

QString DacProgram::outputName() const {
    std::lock_guard lock(m_mutex);
    return m_outputName;
}

std::int32_t DacProgram::selected() const {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

bool DacProgram::inOutput(std::int32_t kind) const {
    std::lock_guard lock(m_mutex);
    return kind >= 1 && kind <= kKindCount && m_kinds[std::size_t(kind)].inOutput;
}

std::int64_t DacProgram::origin(std::int32_t kind) const {
    std::lock_guard lock(m_mutex);
    return kind >= 1 && kind <= kKindCount ? m_kinds[std::size_t(kind)].origin : 0;
}

KindParams DacProgram::kindParams(std::int32_t kind) const {
    std::lock_guard lock(m_mutex);
    return kind >= 1 && kind <= kKindCount ? m_kinds[std::size_t(kind)].params : KindParams{};
}

QString DacProgram::fileError() const {
    std::lock_guard lock(m_mutex);
    return m_fileError;
}

std::int64_t DacProgram::lastSample() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

} // namespace kuv::unit::dac

using kuv::unit::Kind;
KUV_MEASURE_PROGRAM(Kind::Unit, kuv::unit::dac::kDacUnit, kuv::unit::dac::DacProgram);
