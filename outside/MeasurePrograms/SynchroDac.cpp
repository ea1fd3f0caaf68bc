/*
 * Plays the signals of a set of generator slots on output channels of the server. Parameters and
 * file names arrive one at a time and change only staged values; index 256 calls apply(), which
 * makes them live, reads new files, sets up the outputs and, on the first call, fixes the time
 * origin. From then on poll() has generate() compute the samples due since the last pass, adding
 * up slots that share an output. Apart from the destructor's call to release(), the private steps
 * run with m_mutex held by their callers.
 */
#include <MeasurePrograms.h>
#include <SynchroDac.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kuv::unit {

namespace {

flux::FluxServer& server() { return flux::FluxServer::instance(); }

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Stays in [0, 1) for negative x too: frac(-0.25) is 0.75, so shifted phases wrap correctly.
double frac(double x) { return x - std::floor(x); }

// Parameter defaults of a slot (what the generator component starts with).
double def(std::int32_t n) {
    switch (n) {
    case 10: case 20: case 31: case 40: case 41: case 50: return 1.0;
    case 22: return 0.5;
    case 42: case 43: case 52: return 10.0;
    case 44: return 19.93;
    case 51: return 100.0;
    case 54: return 1.0;
    default: return 0.0;
    }
}

// The map holds just the parameters that were set; the others read as their defaults.
double get(const SynchroDacProgram::Slot& s, std::int32_t n) {
    const auto it = s.values.find(n);
    return it == s.values.end() ? def(n) : it->second;
}

bool slotParam(std::int32_t n) {
    return n == 3 || n == 4 || (n >= 10 && n <= 12) || (n >= 20 && n <= 23) || (n >= 31 && n <= 35) ||
           (n >= 40 && n <= 45) || (n >= 50 && n <= 56);
}

double burst(double level, double fill, double periods, double tau) {
    // A burst lasts periods / fill seconds: fill 100 and one period give 0.01 s, with the first
    // peak of level * 1.41 at 0.0025 s. The test on fill comes first because it is the divisor.
    if (!(fill > 0) || !(periods > 0) || tau < 0 || tau >= periods / fill) return 0.0;
    return level * std::numbers::sqrt2 * std::sin(kTwoPi * fill * tau);
}

} // namespace

SynchroDacProgram::SynchroDacProgram(const QString& name) : Program(Kind::Unit, name) {}

SynchroDacProgram::~SynchroDacProgram() { release(); }

double SynchroDacProgram::SlotValue(const Slot& s, double F, double t) {
    switch (s.kind) {
    case 0:
        // The level is an rms value, hence the square root of 2, and the phase is in degrees.
        return get(s, 10) * std::numbers::sqrt2 * std::sin(kTwoPi * F * t + get(s, 12) * std::numbers::pi / 180.0) +
               get(s, 11);
    case 1: {
        const double u = frac(F * t + get(s, 23) / 360.0);
        // At F = 50 and the default 0.5, u is 0.25 at 0.005 s, which adds the height, and 0.75 at
        // 0.015 s, which leaves the base alone.
        return get(s, 21) + (u < get(s, 22) ? get(s, 20) : 0.0);
    }
    case 3: {
        const double T = get(s, 43);
        double f0 = get(s, 41), f1 = get(s, 42);
        if (!(T > 0) || !(f0 > 0) || !(f1 > 0)) return 0.0;
        if (get(s, 45) != 0) std::swap(f0, f1);
        // fmod keeps the sign of t, so T is added to bring times before the start into the sweep.
        const double tau = std::fmod(t, T) + (t < 0 ? T : 0.0);
        double phase;
        if (f0 == f1) phase = kTwoPi * f0 * tau;
        else phase = kTwoPi * T / std::log(f1 / f0) * f0 * (std::pow(f1 / f0, tau / T) - 1.0);
        return get(s, 40) * std::numbers::sqrt2 * std::sin(phase);
    }
    case 4: {
        const double follow = get(s, 52);
        if (!(follow > 0)) return get(s, 53);
        const double period = 1.0 / follow;
        const double tau = frac(t * follow) * period;
        // The second burst trails the first by a phase of the repetition: 90 degrees at 10 repeats
        // a second is 0.025 s. Its level defaults to 0, which leaves it silent.
        const double add = frac(t * follow - get(s, 56) / 360.0) * period;
        return get(s, 53) + burst(get(s, 50), get(s, 51), get(s, 54), tau) +
               burst(get(s, 55), get(s, 51), get(s, 54), add);
    }
    case 2: {
        if (!s.file || s.file->samples.empty() || !(s.file->rate > 0)) return 0.0;
        const double compression = get(s, 33);
        if (!(compression < 100.0)) return 0.0;
        // Compression is a percentage of time taken out: at 50 the file runs twice as fast, so
        // with no delay or offset t = 0.01 gives u = 0.02, which is sample 20 at 1000 samples a
        // second. Values of 100 and above are refused first, as the divisor would reach zero.
        const double u = (t - get(s, 32)) * 100.0 / (100.0 - compression) + get(s, 35);
        if (!std::isfinite(u) || u < 0) return 0.0;
        const double position = std::floor(u * s.file->rate + 1e-9);
        const std::int64_t n = std::int64_t(s.file->samples.size());
        // Tested before the cast, since converting a double too large for the integer type is
        // undefined.
        if (!(position < 9e18)) return 0.0;
        std::int64_t k = std::int64_t(position);
        if (k >= n) {
            if (get(s, 34) == 0) return 0.0;
            k %= n;
        }
        const double v = get(s, 31) * double(s.file->samples[std::size_t(k)]);
        return std::isfinite(v) ? v : 0.0;
    }
    default: return 0.0;
    }
}

// Reads the live slots, so staged changes show only after apply(). t counts from the start sample,
// as in generate().
double SynchroDacProgram::value(int k, double t) const {
    std::lock_guard lock(m_mutex);
    if (k < 0 || k >= kSlots) return 0.0;
    return SlotValue(m_slots[std::size_t(k)], m_frequency, t);
}

std::int32_t SynchroDacProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    if (index == 256) {
        apply();
        return 0;
    }
    if (index == 255 || index == 127) {
        // Switching on or off acts at once, without apply(), and is not recorded in the batch.
        m_on = index == 255;
        return 0;
    }
    // Recorded before the checks, so a batch also lists values that were refused.
    m_batch.params.emplace_back(index, value);
    if (!std::isfinite(value)) return UNIT_E_FAILED;
    switch (index) {
    case 0:
        if (value < 0 || value > kSlots) return UNIT_E_FAILED;
        m_stagedCount = std::int32_t(value);
        return 0;
    case 1: m_stagedFrequency = value; return 0;
    case 2:
        // A bad slot number clears the selection, and slot parameters are refused until a valid
        // one comes.
        m_selected = value >= 0 && value < kSlots ? int(value) : -1;
        return m_selected < 0 ? UNIT_E_FAILED : 0;
    default: break;
    }
    if (!slotParam(index) || m_selected < 0) return UNIT_E_FAILED;
    Slot& s = m_staged[std::size_t(m_selected)];
    if (index == 3) {
        if (value < 0 || value > kMaxOutput) return UNIT_E_FAILED;
        s.channel = std::int32_t(value);
    } else if (index == 4) {
        // The range test keeps the cast defined; anything outside becomes -1, a kind that gives
        // silence.
        s.kind = value >= -1e9 && value <= 1e9 ? std::int32_t(value) : -1;
    } else {
        s.values[index] = value;
    }
    return 0;
}

std::int32_t SynchroDacProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    m_batch.texts.emplace_back(index, text);
    if (index != 30 || m_selected < 0) return UNIT_E_FAILED;
    m_staged[std::size_t(m_selected)].fileName = text;
    return 0;
}

void SynchroDacProgram::apply() {
    m_count = m_stagedCount;
    m_frequency = m_stagedFrequency;
    // A new file name is read once; the samples go with the slot.
    for (int k = 0; k < kSlots; ++k) {
        Slot& staged = m_staged[std::size_t(k)];
        // A name is tried once: an unchanged one is not read again, even if reading it failed. The
        // old samples are dropped before reading, so a slot with a failed file plays silence.
        if (staged.fileName == m_loadedName[std::size_t(k)]) continue;
        m_loadedName[std::size_t(k)] = staged.fileName;
        m_fileError[std::size_t(k)].clear();
        staged.file.reset();
        if (staged.fileName.isEmpty()) continue;
        auto file = std::make_shared<dac::FileSignal>();
        QString error;
        if (dac::ReadPlayFile(staged.fileName, file.get(), &error)) {
            staged.file = std::move(file);
        } else {
            m_fileError[std::size_t(k)] = error;
            qWarning() << "SynchroChanDAC: slot" << k << "file not played:" << staged.fileName << error;
        }
    }
    // The staged set stays as it is, so the next batch needs to bring only what changes. File
    // samples are shared through the pointer, not copied.
    m_slots = m_staged;
    m_batches.push_back(std::move(m_batch));
    // A moved-from batch has unspecified content, so it is set to empty explicitly.
    m_batch = {};
    if (m_batches.size() > 1000) m_batches.erase(m_batches.begin());
    describeOutputs();
    // Later calls keep the time origin, so new parameters take over in a running signal. Sample
    // m_startSample is t = 0.
    if (!m_started) {
        m_started = true;
        const double now = server().serverTime();
        m_last = std::isfinite(now) ? std::int64_t(std::floor(now * kRate + 1e-9)) : 0;
        m_startSample = m_last + 1;
    }
}

void SynchroDacProgram::describeOutputs() {
    std::vector<std::int32_t> outputs;
    for (int k = 0; k < m_count; ++k) {
        const std::int32_t c = m_slots[std::size_t(k)].channel;
        if (std::find(outputs.begin(), outputs.end(), c) == outputs.end()) outputs.push_back(c);
    }
    // Outputs are listed once, in order of first use: slots on channels 2, 0, 2 give {2, 0}, so
    // server output 0 carries DAC output 3 by its name. An unchanged list returns here, which
    // keeps the existing channels from being made again.
    if (outputs == m_outputs && m_client) return;
    if (!m_client) m_client = server().attach(nullptr);
    else server().releaseOutputs(*m_client);
    m_outputs = outputs;
    server().reserveOutputs(*m_client, std::int32_t(m_outputs.size()));
    for (std::size_t i = 0; i < m_outputs.size(); ++i)
        if (server().createOutput(*m_client, std::int32_t(i), QStringLiteral("Генератор %1").arg(m_outputs[i] + 1),
                                  QStringLiteral("В"), float(kRate), 10.0f, -10.0f, 1.0f) != 0)
            qWarning() << "SynchroChanDAC: output channel not made for DAC output" << m_outputs[i] + 1;
}

void SynchroDacProgram::generate() {
    const double now = server().serverTime();
    if (!std::isfinite(now) || now < 0) return;
    const std::int64_t newest = std::int64_t(std::floor(now * kRate + 1e-9));
    if (newest <= m_last) return;
    // After a long delay only the newest kMaxPass samples are made. Times come from sample
    // numbers, so the signal goes on where it would have been.
    if (newest - m_last > kMaxPass) m_last = newest - kMaxPass;
    const std::int64_t first = m_last + 1;
    const std::size_t n = std::size_t(newest - m_last);
    m_buffer.resize(n);
    for (std::size_t o = 0; o < m_outputs.size(); ++o) {
        std::fill(m_buffer.begin(), m_buffer.end(), 0.0f);
        // When switched off, zeros are still sent and time runs on, so switching on again joins
        // the signal at its current phase.
        if (m_on) {
            for (int k = 0; k < m_count; ++k) {
                const Slot& s = m_slots[std::size_t(k)];
                if (s.channel != m_outputs[o]) continue;
                for (std::size_t j = 0; j < n; ++j) {
                    const double t = double(first + std::int64_t(j) - m_startSample) / kRate;
                    m_buffer[j] += float(SlotValue(s, m_frequency, t));
                }
            }
        }
        server().putData(*m_client, std::int32_t(o), double(newest) / kRate, std::int32_t(n), m_buffer.data());
    }
    m_last = newest;
}

void SynchroDacProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (!m_started || !m_client || isLost()) return;
    generate();
}

void SynchroDacProgram::release() {
    if (m_client) {
        server().releaseOutputs(*m_client);
        server().detach(m_client);
        m_client.reset();
    }
    m_outputs.clear();
    // The next apply() then sets a new time origin and attaches again; the slots and their files
    // are kept.
    m_started = false;
}

void SynchroDacProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    release();
}

std::int32_t SynchroDacProgram::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

double SynchroDacProgram::frequency() const {
    std::lock_guard lock(m_mutex);
    return m_frequency;
}

// A number out of range gives a default slot.
SynchroDacProgram::Slot SynchroDacProgram::slot(int k) const {
    std::lock_guard lock(m_mutex);
    return k >= 0 && k < kSlots ? m_slots[std::size_t(k)] : Slot{};
}

bool SynchroDacProgram::on() const {
    std::lock_guard lock(m_mutex);
    return m_on;
}

bool SynchroDacProgram::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

double SynchroDacProgram::startTime() const {
    std::lock_guard lock(m_mutex);
    // The origin of t in server time; it keeps its last value after release().
    return double(m_startSample) / kRate;
}

std::vector<SynchroDacProgram::Batch> SynchroDacProgram::batches() const {
    std::lock_guard lock(m_mutex);
    return m_batches;
}

QStringList SynchroDacProgram::outputNames() const {
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (std::int32_t c : m_outputs) out << QStringLiteral("Генератор %1").arg(c + 1);
    return out;
}

QString SynchroDacProgram::fileError(int k) const {
    std::lock_guard lock(m_mutex);
    return k >= 0 && k < kSlots ? m_fileError[std::size_t(k)] : QString();
}

KUV_MEASURE_PROGRAM(Kind::Unit, kSynchroDacUnit, SynchroDacProgram);

} // namespace kuv::unit
