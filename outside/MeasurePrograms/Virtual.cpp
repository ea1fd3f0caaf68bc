/*
 * Derives new data-server channels from existing ones, in three programs that run on each poll: an
 * encoder counter, a chain of filters and a formula calculator. A pass works out which sample
 * numbers are new since the last one, reads the inputs for that stretch, computes, and publishes
 * the result stamped with the time of its last sample. Parameters and texts arrive through
 * separate calls, and a mutex in each program keeps them apart from the pass. The filter and
 * formula programs keep a list of records whose position is also the output slot, so the record
 * count has to be set before the fields of a record. Outputs are described to the server lazily,
 * when a pass finds that the name or another described property has changed.
 */
#include <MeasurePrograms.h>
#include <Virtual.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kuv::unit {

namespace {

// Indexed by the unit parameter, which ensureOutputs() clamps to 0 to 4. The speed output adds
// "/с" to the same word.
const char* const kUnitWords[5] = {"мм", "см", "м", "градус", "оборот"};

// The values are the parameter numbers that callers send, running from 0 for P_A to 13 for P_LOW,
// so a new entry in the middle would renumber those after it.
enum : std::int32_t {
    P_A = 0, P_B, P_MARK, P_B_ON, P_MARK_ON, P_UNIT, P_RESOLUTION, P_RESET, P_PATH_ON, P_SPEED_ON, P_INVERT,
    P_AUTO, P_HIGH, P_LOW
};

flux::FluxServer& server() { return flux::FluxServer::instance(); }

} // namespace

KUV_MEASURE_PROGRAM(Kind::Unit, kEncoderProgram, EncoderProgram);

EncoderProgram::EncoderProgram(const QString& name) : Program(Kind::Unit, name) {}

EncoderProgram::~EncoderProgram() { releaseOutputs(); }

// P_RESET is a command: any value zeroes the count, and it is not passed on to the base class.
std::int32_t EncoderProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    if (index == P_RESET) {
        m_count = 0;
        return 0;
    }
    // A new phase A starts the count again from its newest sample.
    if (index == P_A && (!hasParam(P_A) || param(P_A) != value)) {
        // Sending the same channel again changes nothing. The comparison has to come before the
        // base class stores the new value. The learned range goes too, since another signal may
        // have other levels.
        m_started = false;
        m_rangeKnown = false;
    }
    return Program::onParam(index, value);
}

std::int32_t EncoderProgram::onRun(std::int16_t) {
    std::lock_guard lock(m_mutex);
    m_running = true;
    // Forgets the position, so samples that arrived before the start are not counted. The count
    // itself is kept.
    m_started = false;
    return 0;
}

void EncoderProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_running = false;
    releaseOutputs();
}

std::int64_t EncoderProgram::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

// In automatic mode the threshold lies at 40 % of the range seen so far: for 0 to 5 the low
// threshold is 2 and the high one 3. Until a range is known it reads 0.
float EncoderProgram::lowThreshold() const {
    std::lock_guard lock(m_mutex);
    if (param(P_AUTO) == 0) return float(param(P_LOW));
    return m_rangeKnown ? m_min + 0.4f * (m_max - m_min) : 0.0f;
}

float EncoderProgram::highThreshold() const {
    std::lock_guard lock(m_mutex);
    if (param(P_AUTO) == 0) return float(param(P_HIGH));
    return m_rangeKnown ? m_min + 0.6f * (m_max - m_min) : 0.0f;
}

// The name outlives the outputs in m_pathName, so the client decides whether there is a channel to
// name.
QString EncoderProgram::displacementName() const {
    std::lock_guard lock(m_mutex);
    return m_client ? m_pathName : QString();
}

QString EncoderProgram::speedName() const {
    std::lock_guard lock(m_mutex);
    return m_client ? m_speedName : QString();
}

// Both onDetach() and the destructor call this. The reset makes a second call harmless and lets
// ensureOutputs() attach again later.
void EncoderProgram::releaseOutputs() {
    if (!m_client) return;
    server().detach(m_client);
    m_client.reset();
}

// Cheap to call on each pass: it returns at once while the name and the rate are unchanged. The
// speed name needs no test, as it is built from the same channel name.
void EncoderProgram::ensureOutputs(const QString& nameA, double rate) {
    const std::int32_t unit = std::clamp(std::int32_t(param(P_UNIT)), 0, 4);
    const QString word = QString::fromUtf8(kUnitWords[unit]);
    const QString path = QStringLiteral("Перемещение ") + nameA, speed = QStringLiteral("Скорость ") + nameA;
    if (m_client && path == m_pathName && rate == m_outRate) return;
    if (!m_client) {
        m_client = server().attach(nullptr);
        server().reserveOutputs(*m_client, 2);
    }
    m_pathName = path;
    m_speedName = speed;
    m_outRate = rate;
    server().createOutput(*m_client, 0, path, word, float(rate), 1e6f, -1e6f, 1.0f);
    server().createOutput(*m_client, 1, speed, word + QStringLiteral("/с"), float(rate), 1e6f, -1e6f, 1.0f);
    // The ring spans a tenth of a second of output, 10 values at 100 Hz. It has at least one
    // entry, because process() takes an index modulo its size.
    m_history.assign(std::size_t(std::max(1.0, std::floor(rate / 10))), double(m_count));
    m_historyPos = 0;
}

void EncoderProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (m_running && !isLost()) process();
}

// Turns the new samples of phase A into counts: each rising edge adds or subtracts one, the mark
// zeroes the count, and every k-th sample yields a displacement and a speed.
void EncoderProgram::process() {
    const std::int32_t a = std::int32_t(param(P_A, -1));
    const std::optional<flux::FluxChannelInfo> infoA = server().channel(a);
    if (a < 0 || !infoA || !(infoA->config.frequency > 0)) return;
    const double rate = infoA->config.frequency;
    const double tA = server().channelTime(a);
    if (!std::isfinite(tA) || tA < 0) return;
    // Converts the channel time to a sample number. Rounding to nearest absorbs the small error of
    // time times rate, where truncation could lose a sample.
    const std::int64_t newest = std::llround(tA * rate);
    // The first pass just notes where the signal stands, so old buffer contents are not counted.
    if (!m_started) {
        m_started = true;
        m_last = newest;
        return;
    }
    if (newest <= m_last) return;
    // After a long pause the oldest samples are given up, which bounds the buffers and the time
    // spent in one pass. Edges in the skipped part are not counted.
    if (newest - m_last > kMaxPass) m_last = newest - kMaxPass;
    const std::int32_t n = std::int32_t(newest - m_last);
    const double t = double(newest) / rate;
    m_a.resize(std::size_t(n));
    const std::int32_t r = server().readData(a, 0, t, n, m_a.data());
    // Leaving before m_last moves means the same samples are tried again on the next pass.
    if (r != 0 && r != -14) return;

    // Phase B and the mark count only at the rate of phase A.
    auto companion = [&](std::int32_t enable, std::int32_t channel, std::vector<float>& out) {
        // Reads exactly the n samples that end at the same time as phase A, so index i means the
        // same instant in all three buffers. A false result drops this input for the current pass
        // only.
        if (param(enable) == 0) return false;
        const std::int32_t c = std::int32_t(param(channel, -1));
        const std::optional<flux::FluxChannelInfo> info = server().channel(c);
        if (c < 0 || !info || info->config.frequency != rate) return false;
        out.resize(std::size_t(n));
        const std::int32_t rc = server().readData(c, 0, t, n, out.data());
        return rc == 0 || rc == -14;
    };
    const bool useB = companion(P_B_ON, P_B, m_b);
    const bool useMark = companion(P_MARK_ON, P_MARK, m_mark);

    float low = float(param(P_LOW)), high = float(param(P_HIGH));
    const bool automatic = param(P_AUTO) != 0;
    const bool invert = useB && param(P_INVERT) != 0;
    // Counts per unit of length or angle. Zero, negative or missing values act as 1, so the
    // division below is always defined.
    const double resolution = param(P_RESOLUTION) > 0 ? param(P_RESOLUTION) : 1.0;
    const bool outputs = param(P_PATH_ON) != 0 || param(P_SPEED_ON) != 0;
    // Thins the output to roughly 100 values a second: 1000 Hz gives k = 10 and 100 Hz, 250 Hz
    // gives k = 2 and 125 Hz. Below 200 Hz each sample is used.
    const std::int64_t k = std::max<std::int64_t>(1, std::int64_t(rate / 100));
    if (outputs) ensureOutputs(infoA->config.name, rate / double(k));
    m_path.clear();
    m_speed.clear();
    std::int64_t lastOut = -1;

    auto level = [&](bool& state, float v) {
        // Hysteresis: between the thresholds, and for NaN, the earlier state stands. With 2 and 3
        // as thresholds, noise around 2.5 therefore makes no edges.
        if (std::isnan(v)) return state;
        if (v > high) state = true;
        else if (v < low) state = false;
        return state;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const float va = m_a[std::size_t(i)];
        // The range is widened before the thresholds are derived, so the current sample already
        // counts. It only grows, until a new phase A is chosen.
        if (automatic && std::isfinite(va)) {
            if (!m_rangeKnown) {
                m_min = m_max = va;
                m_rangeKnown = true;
            }
            m_min = std::min(m_min, va);
            m_max = std::max(m_max, va);
        }
        if (automatic) {
            // A constant signal has no usable thresholds yet. The skip can only affect samples
            // before the first change, so the outputs that follow it in the block are still
            // consecutive.
            if (!m_rangeKnown || !(m_max > m_min)) continue;
            low = m_min + 0.4f * (m_max - m_min);
            high = m_min + 0.6f * (m_max - m_min);
        }
        const bool wasA = m_levelA;
        const bool nowA = level(m_levelA, va);
        // Updated before the edge of A is evaluated, because the level of B at this very sample
        // gives the direction.
        if (useB) level(m_levelB, m_b[std::size_t(i)]);
        if (useMark) {
            const bool wasMark = m_levelMark;
            // Only the rising edge of the mark zeroes the count, and it does so before the edge of
            // A is handled. If both fall on one sample, the count ends at 1 or -1.
            if (level(m_levelMark, m_mark[std::size_t(i)]) && !wasMark) m_count = 0;
        }
        if (nowA && !wasA) {
            std::int64_t step = useB && m_levelB ? -1 : 1;
            if (invert) step = -step;
            m_count += step;
        }
        // Uses the absolute sample number, so the output grid does not depend on how the samples
        // are divided between passes.
        const std::int64_t index = m_last + 1 + i;
        if (outputs && index % k == 0) {
            const double x = double(m_count) / resolution;
            // The entry about to be overwritten is the oldest, one full ring back. The speed is
            // the difference over that span: 0.5 units over 10 values at 100 Hz gives 5 units per
            // second.
            const double before = m_history[m_historyPos];
            m_history[m_historyPos] = x;
            m_historyPos = (m_historyPos + 1) % m_history.size();
            m_path.push_back(float(x));
            m_speed.push_back(float((x - before) * m_outRate / double(m_history.size())));
            lastOut = index;
        }
    }
    m_last = newest;
    if (m_client && lastOut >= 0) {
        // The stamp belongs to the last value in the block, which may be up to k - 1 samples older
        // than the newest input.
        const double stamp = double(lastOut) / rate;
        if (param(P_PATH_ON) != 0) server().putData(*m_client, 0, stamp, std::int32_t(m_path.size()), m_path.data());
        if (param(P_SPEED_ON) != 0)
            server().putData(*m_client, 1, stamp, std::int32_t(m_speed.size()), m_speed.data());
    }
    // The state is set even when the outputs are off. The speed is then 0, as it is for a pass
    // that produced no output value.
    setState(State{2, {float(double(m_count) / resolution), m_speed.empty() ? 0.0f : m_speed.back()}, 0});
}

} // namespace kuv::unit

namespace kuv::unit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Record i and field k of a record parameter 10 (i + 1) + k (k 1000 + j for 1000 + 10 (i + 1) + j); false for others.
bool recordField(std::int32_t index, std::int32_t* record, std::int32_t* field) {
    // Index 23 is record 1, field 3; index 1013 is record 0, field 1003. The upper bound of the
    // record is left to the caller, who knows how many there are.
    if (index >= 1010) {
        const std::int32_t r = index - 1000;
        *record = r / 10 - 1;
        *field = 1000 + r % 10;
    } else if (index >= 10) {
        *record = index / 10 - 1;
        *field = index % 10;
    } else {
        return false;
    }
    return *record >= 0;
}

// Parameter 0 of the programs with records: how many, bounded to [0, max] (0
// for a value that is not finite); each new record is handed to `made`, and
// records that go give their output slots back.
template <class Record, class Made>
void setRecordCount(std::vector<std::unique_ptr<Record>>& records, double value, std::int32_t max,
                    const std::shared_ptr<flux::FluxServer::Client>& client, Made made) {
    const std::int32_t n = std::isfinite(value) ? std::clamp(std::int32_t(value), 0, max) : 0;
    // Records already present keep their settings and state; new ones are added at the end.
    while (std::int32_t(records.size()) < n) {
        records.push_back(std::make_unique<Record>());
        made(*records.back());
    }
    if (std::int32_t(records.size()) > n) {
        // Removes from the end, so the remaining records keep their position and with it their
        // output slot.
        records.resize(std::size_t(n));
        if (client) server().reserveOutputs(*client, n);
    }
}

// At detach the server's client goes and each record makes its channel again on the next pass.
template <class Record>
void detachRecords(std::shared_ptr<flux::FluxServer::Client>& client, std::vector<std::unique_ptr<Record>>& records) {
    if (client) server().detach(client);
    client.reset();
    // An empty description never equals the name of an active record, since the passes skip
    // records without a name. That mismatch is what makes the output again.
    for (auto& r : records) r->described.clear();
}

} // namespace

// ---- following a channel -------------------------------------------------------------------------------------------

std::int32_t SampleFollower::take(std::int32_t channel, std::vector<float>& out) {
    // Returns how many new samples were put into out, or 0 when there is nothing to process. The
    // first call for a channel always returns 0 and just notes the position.
    const std::optional<flux::FluxChannelInfo> info = server().channel(channel);
    if (channel < 0 || !info || !(info->config.frequency > 0)) return 0;
    // m_last is a sample number at the old rate and means nothing for another channel or rate, so
    // following starts afresh.
    if (channel != m_channel || info->config.frequency != m_rate) {
        m_channel = channel;
        m_rate = info->config.frequency;
        m_started = false;
    }
    const double t = server().channelTime(channel);
    if (!std::isfinite(t) || t < 0) return 0;
    const std::int64_t newest = std::llround(t * m_rate);
    if (!m_started) {
        m_started = true;
        m_last = newest;
        m_time = double(newest) / m_rate;
        return 0;
    }
    if (newest <= m_last) return 0;
    if (newest - m_last > kMaxPass) m_last = newest - kMaxPass;
    const std::int32_t n = std::int32_t(newest - m_last);
    out.resize(std::size_t(n));
    const std::int32_t r = server().readData(channel, 0, double(newest) / m_rate, n, out.data());
    // The position stays where it was, so the next call asks for these samples again.
    if (r != 0 && r != -14) return 0;
    m_last = newest;
    // The time of the last sample handed out, which the filter program uses as the stamp of its
    // output.
    m_time = double(newest) / m_rate;
    return n;
}

// ---- the filtering program -----------------------------------------------------------------------------------------

struct FilterProgram::Record {
    // Field 0 is the input channel, 1 the kind of calculation, 2 and 3 the high-pass switch and
    // cutoff in Hz, 4 and 5 the same for the low-pass, 6 and 7 the envelope switch and time
    // constant in milliseconds. The -1 means no input yet.
    double field[10] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0};   // 0-7 as numbered; 8 unused
    // Set through fields 1002, 1003 and 1005, so for the first record by parameters 1012, 1013 and
    // 1015.
    double resonatorOn = 0, resonatorFrequency = 1, resonatorDecrement = 0.1;
    QString name;
    SampleFollower input;
    std::vector<float> samples;
    // Described output.
    QString described;
    double describedRate = 0;
    // Stage states.
    bool primed = false;
    // The high-pass needs its previous input and output, the low-pass just its previous output.
    // They carry over between passes, so block borders leave no trace in the signal.
    double hpX = 0, hpY = 0, lpY = 0;
    double d1 = 0, d2 = 0, i1 = 0, i2 = 0, prevTyped = 0;
    double rx1 = 0, rx2 = 0, ry1 = 0, ry2 = 0;
    double envelope = 0;
    // Clearing the flag is enough, because process() reloads all stage states at the next finite
    // sample.
    void reset() { primed = false; }
};

KUV_MEASURE_PROGRAM(Kind::Unit, "filtrdiff", FilterProgram);

FilterProgram::FilterProgram(const QString& name) : Program(Kind::Unit, name) {}

FilterProgram::~FilterProgram() {
    if (m_client) server().detach(m_client);
}

std::int32_t FilterProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    Program::onParam(index, value);
    if (index == 0) {
        setRecordCount(m_records, value, kMaxRecords, m_client, [](Record&) {});
        return 0;
    }
    std::int32_t i = 0, k = 0;
    // Fields for a record that does not exist yet are not applied to any record later, when the
    // count grows.
    if (!recordField(index, &i, &k) || i >= std::int32_t(m_records.size())) return 0;
    Record& r = *m_records[std::size_t(i)];
    if (k >= 0 && k <= 7) r.field[k] = value;
    else if (k == 1002) r.resonatorOn = value;
    else if (k == 1003) r.resonatorFrequency = value;
    else if (k == 1005) r.resonatorDecrement = value;
    // A changed setting restarts the whole chain, so the integrals begin again from zero.
    r.reset();
    return 0;
}

std::int32_t FilterProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    Program::onText(index, text);
    std::int32_t i = 0, k = 0;
    // Field 9 is the output name, text 19 for the first record. No reset is needed: the next pass
    // sees a name that differs from the described one and makes the output anew.
    if (recordField(index, &i, &k) && k == 9 && i < std::int32_t(m_records.size())) m_records[std::size_t(i)]->name = text;
    return 0;
}

void FilterProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    detachRecords(m_client, m_records);
}

void FilterProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (isLost()) return;
    for (std::size_t i = 0; i < m_records.size(); ++i) process(*m_records[i], std::int32_t(i));
}

// Runs each sample through the enabled stages in a fixed order: high-pass, low-pass, derivative or
// integral, resonator, envelope. The results replace the samples in the same buffer.
void FilterProgram::process(Record& r, std::int32_t slot) {
    const std::int32_t channel = std::int32_t(r.field[0]);
    if (r.name.isEmpty() || channel < 0) return;
    // Comes before the output is made because it learns the rate. On the first pass it returns no
    // samples, but the output can already be described.
    const std::int32_t n = r.input.take(channel, r.samples);
    const double rate = r.input.rate();
    if (!(rate > 0)) return;
    if (r.described != r.name || r.describedRate != rate) {
        const std::optional<flux::FluxChannelInfo> in = server().channel(channel);
        if (!in) return;
        if (!m_client) m_client = server().attach(nullptr);
        server().reserveOutputs(*m_client, std::int32_t(m_records.size()));
        // On failure the description stays as it was, so the next pass tries again; the samples
        // taken in this pass are not published.
        if (server().createOutput(*m_client, slot, r.name, in->config.unit, float(rate), in->config.maxLevel,
                                  in->config.minLevel, in->config.reference) != 0)
            return;
        r.described = r.name;
        r.describedRate = rate;
    }
    if (n <= 0) return;
    const double dt = 1.0 / rate;
    const bool hp = r.field[2] != 0 && r.field[3] > 0, lp = r.field[4] != 0 && r.field[5] > 0;
    const double hpRc = hp ? 1.0 / (2 * kPi * r.field[3]) : 0, lpRc = lp ? 1.0 / (2 * kPi * r.field[5]) : 0;
    // First-order coefficients from the time constant RC = 1 / (2 pi f). At 1000 Hz with a cutoff
    // of 10 Hz, RC is 0.0159 s, giving about 0.941 for the high-pass and 0.059 for the low-pass.
    const double hpA = hpRc / (hpRc + dt), lpA = dt / (lpRc + dt);
    const std::int32_t type = std::int32_t(r.field[1]);
    // The quality factor follows from the logarithmic decrement as pi / decrement, so 0.1 gives
    // about 31.4.
    const double f0 = r.resonatorFrequency, q = r.resonatorDecrement > 0 ? kPi / r.resonatorDecrement : 0;
    // At or above half the sampling rate the resonance cannot be represented, so the stage is left
    // out there.
    const bool resonator = r.resonatorOn != 0 && f0 > 0 && f0 < rate / 2 && q > 0;
    double b0 = 0, a1 = 0, a2 = 0, a0 = 1;
    if (resonator) {
        // Coefficients of a two-pole band-pass with gain 1 at f0. The input terms are b0, 0 and
        // -b0, which is why a single b is stored.
        const double w0 = 2 * kPi * f0 / rate, alpha = std::sin(w0) / (2 * q);
        b0 = alpha;
        a0 = 1 + alpha;
        a1 = -2 * std::cos(w0);
        a2 = 1 - alpha;
    }
    const bool envelope = r.field[6] != 0;
    // A time constant of zero or less gives a factor of 1, which makes the envelope simply the
    // absolute value.
    const double tau = r.field[7] / 1000.0, envA = tau > 0 ? dt / (tau + dt) : 1.0;
    for (std::int32_t j = 0; j < n; ++j) {
        double x = r.samples[std::size_t(j)];
        if (!std::isfinite(x)) continue;    // a sample the input lacks stays a gap
        // Starts the states from the first finite sample as if the signal had always had that
        // value. Starting from zero would give the low-pass a false rise and the derivative a
        // large spike.
        if (!r.primed) {
            r.primed = true;
            r.hpX = x;
            r.hpY = 0;
            r.lpY = hp ? 0 : x;
            r.prevTyped = hp ? 0 : x;
            r.d1 = r.d2 = r.i1 = r.i2 = 0;
            r.rx1 = r.rx2 = r.ry1 = r.ry2 = 0;
            r.envelope = 0;
        }
        if (hp) {
            const double y = hpA * (r.hpY + x - r.hpX);
            r.hpX = x;
            r.hpY = y;
            x = y;
        }
        if (lp) {
            r.lpY += lpA * (x - r.lpY);
            x = r.lpY;
        }
        // Kept up to date for every type, because the derivatives and integrals both need the
        // previous value that entered this stage.
        const double before = r.prevTyped;
        r.prevTyped = x;
        switch (type) {
        case 1: x = (x - before) * rate; break;
        case 2: {
            // The second derivative is the difference of two successive first derivatives, so the
            // current one is stored for the next sample.
            const double d = (x - before) * rate;
            x = (d - r.d1) * rate;
            r.d1 = d;
            break;
        }
        // Trapezoidal rule: with dt = 0.001 the values 2 and 4 add 0.003.
        case 3: r.i1 += (x + before) * 0.5 * dt; x = r.i1; break;
        case 4: {
            // The second integral needs both the old and the new first integral, so r.i1 may be
            // overwritten only after r.i2 has been updated.
            const double i1 = r.i1 + (x + before) * 0.5 * dt;
            r.i2 += (i1 + r.i1) * 0.5 * dt;
            r.i1 = i1;
            x = r.i2;
            break;
        }
        default: break;
        }
        if (resonator) {
            // The input one step back has a zero coefficient and is missing from the sum, but it
            // is still stored because it becomes rx2 at the next sample.
            const double y = (b0 * x - b0 * r.rx2 - a1 * r.ry1 - a2 * r.ry2) / a0;
            r.rx2 = r.rx1;
            r.rx1 = x;
            r.ry2 = r.ry1;
            r.ry1 = y;
            x = y;
        }
        if (envelope) {
            // Smooths the rectified signal, so it settles near the mean of |x| and not at the
            // peak: about 0.64 for a sine of amplitude 1.
            r.envelope += envA * (std::fabs(x) - r.envelope);
            x = r.envelope;
        }
        r.samples[std::size_t(j)] = float(x);
    }
    // m_client is set here: the description can match only after an output was made, and detaching
    // clears it.
    server().putData(*m_client, slot, r.input.time(), n, r.samples.data());
}

// ---- formulas --------------------------------------------------------------------------------------------------------

namespace {
enum FormulaOp : int {
    F_CONST = 0, F_CHANNEL, F_TIME, F_ADD, F_SUB, F_MUL, F_DIV, F_POW, F_NEG,
    F_SIN, F_COS, F_TAN, F_ABS, F_SQRT, F_EXP, F_LN, F_LOG10
};
// Bounds the recursion of the parser, and so its use of the stack. A pair of brackets costs two
// levels, one in expression() and one in unary(), so 99 nested pairs still pass.
constexpr int kMaxDepth = 200;
} // namespace

// Recursive descent: expression() handles sums, term() products, unary() signs and powers,
// primary() values, and each calls the next tighter one. The result is a list of nodes in f that
// refer to their operands by index.
struct FormulaParser {
    Formula& f;
    const QString& s;
    int pos = 0;
    int depth = 0;
    QString error;

    void fail(const QString& why) {
        // The first error is kept, since later ones are mostly its consequences. The position is
        // counted from 1.
        if (error.isEmpty()) error = QStringLiteral("%1 at %2").arg(why).arg(pos + 1);
    }
    void blanks() {
        while (pos < s.size() && s[pos].isSpace()) ++pos;
    }
    bool take(QChar c) {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Operands are complete before this is called, so they have smaller indices than the new node;
    // evaluate() depends on that order. An operand of -1 means there is none.
    int node(int op, double value = 0, int a = -1, int b = -1) {
        if (int(f.m_nodes.size()) >= Formula::kMaxNodes) {
            fail(QStringLiteral("formula too long"));
            return -1;
        }
        f.m_nodes.push_back({op, value, a, b});
        return int(f.m_nodes.size()) - 1;
    }
    int expression() {
        if (++depth > kMaxDepth) {
            fail(QStringLiteral("nested too deep"));
            return -1;
        }
        int a = term();
        // The loop makes the operators group from the left: 8-3-2 becomes (8-3)-2 = 3. After an
        // error the index may be -1, but parse() then discards the whole list.
        while (error.isEmpty()) {
            if (take(QLatin1Char('+'))) a = node(F_ADD, 0, a, term());
            else if (take(QLatin1Char('-'))) a = node(F_SUB, 0, a, term());
            else break;
        }
        --depth;
        return a;
    }
    int term() {
        int a = unary();
        while (error.isEmpty()) {
            if (take(QLatin1Char('*'))) a = node(F_MUL, 0, a, unary());
            else if (take(QLatin1Char('/'))) a = node(F_DIV, 0, a, unary());
            else break;
        }
        return a;
    }
    int unary() {
        if (++depth > kMaxDepth) {
            fail(QStringLiteral("nested too deep"));
            return -1;
        }
        int r;
        // The sign applies to the whole power, so -2^2 is -4.
        if (take(QLatin1Char('-'))) r = node(F_NEG, 0, unary());
        else if (take(QLatin1Char('+'))) r = unary();
        else {
            r = primary();
            // The exponent is read by unary(), which allows 2^-1 and groups powers from the right:
            // 2^3^2 is 2^9 = 512.
            if (error.isEmpty() && take(QLatin1Char('^'))) r = node(F_POW, 0, r, unary());
        }
        --depth;
        return r;
    }
    int primary() {
        blanks();
        if (pos >= s.size()) {
            fail(QStringLiteral("a value is missing"));
            return -1;
        }
        const QChar c = s[pos];
        if (c == QLatin1Char('(')) {
            ++pos;
            const int e = expression();
            if (error.isEmpty() && !take(QLatin1Char(')'))) fail(QStringLiteral("\")\" is missing"));
            return e;
        }
        if (c == QLatin1Char('[')) {
            // Everything up to the next "]" is the channel name, so names may hold spaces and
            // operators but not that bracket.
            const int close = s.indexOf(QLatin1Char(']'), pos + 1);
            if (close < 0) {
                fail(QStringLiteral("\"]\" is missing"));
                return -1;
            }
            const QString name = s.mid(pos + 1, close - pos - 1).trimmed();
            if (name.isEmpty()) {
                fail(QStringLiteral("a channel name is missing"));
                return -1;
            }
            pos = close + 1;
            // A channel named several times is stored once, so [A]+[A] reads its data only one
            // time. The node holds the position in this list.
            auto it = std::find(f.m_channels.begin(), f.m_channels.end(), name);
            if (it == f.m_channels.end()) {
                f.m_channels.push_back(name);
                it = f.m_channels.end() - 1;
            }
            return node(F_CHANNEL, double(it - f.m_channels.begin()));
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const int start = pos;
            while (pos < s.size() && (s[pos].isDigit() || s[pos] == QLatin1Char('.'))) ++pos;
            if (pos < s.size() && (s[pos] == QLatin1Char('e') || s[pos] == QLatin1Char('E'))) {
                int p = pos + 1;
                if (p < s.size() && (s[p] == QLatin1Char('+') || s[p] == QLatin1Char('-'))) ++p;
                // The letter e is taken as an exponent only when a digit follows, with or without
                // a sign. In "2e" the number ends at 2 and the letter is reported afterwards as
                // unexpected.
                if (p < s.size() && s[p].isDigit()) {
                    pos = p;
                    while (pos < s.size() && s[pos].isDigit()) ++pos;
                }
            }
            bool ok = false;
            const double v = s.mid(start, pos - start).toDouble(&ok);
            if (!ok) {
                // Steps back so that the reported position is the start of the number, as for
                // "1.2.3".
                pos = start;
                fail(QStringLiteral("not a number"));
                return -1;
            }
            return node(F_CONST, v);
        }
        if (c.isLetter()) {
            const int start = pos;
            while (pos < s.size() && (s[pos].isLetterOrNumber() || s[pos] == QLatin1Char('_'))) ++pos;
            // Lower case makes function names and constants independent of case, so "SIN" and "Pi"
            // work; channel names in brackets are left as written.
            const QString word = s.mid(start, pos - start).toLower();
            if (word == QLatin1String("t")) return node(F_TIME);
            if (word == QLatin1String("pi")) return node(F_CONST, kPi);
            static const std::pair<const char*, int> functions[] = {
                {"sin", F_SIN}, {"cos", F_COS}, {"tan", F_TAN}, {"abs", F_ABS}, {"sqrt", F_SQRT},
                {"exp", F_EXP}, {"ln", F_LN}, {"log10", F_LOG10}};
            for (const auto& [name, op] : functions) {
                if (word != QLatin1String(name)) continue;
                if (!take(QLatin1Char('('))) {
                    fail(QStringLiteral("\"(\" is missing"));
                    return -1;
                }
                const int e = expression();
                if (error.isEmpty() && !take(QLatin1Char(')'))) fail(QStringLiteral("\")\" is missing"));
                return node(op, 0, e);
            }
            pos = start;
            fail(QStringLiteral("unknown name \"%1\"").arg(word));
            return -1;
        }
        fail(QStringLiteral("unexpected \"%1\"").arg(c));
        return -1;
    }
};

bool Formula::parse(const QString& text, QString* error) {
    m_nodes.clear();
    m_channels.clear();
    // Cleared first and set again only on success, so after a failed parse evaluate() returns NaN
    // instead of using an old formula.
    m_root = -1;
    FormulaParser p{*this, text, 0, 0, QString()};
    const int root = p.expression();
    p.blanks();
    // A correct beginning is not enough: text left over, as in "1 2", is an error.
    if (p.error.isEmpty() && p.pos < text.size()) p.fail(QStringLiteral("unexpected \"%1\"").arg(text[p.pos]));
    if (!p.error.isEmpty() || root < 0) {
        if (error) *error = p.error.isEmpty() ? QStringLiteral("empty formula") : p.error;
        m_nodes.clear();
        m_channels.clear();
        return false;
    }
    m_root = root;
    if (error) error->clear();
    return true;
}

// The values must be in the order of channels(), one for each name. t is the instant in seconds
// that the formula sees as "t".
double Formula::evaluate(const std::vector<double>& values, double t) const {
    if (m_root < 0) return std::nan("");
    // Nodes are made after their operands: one pass in order computes every one.
    std::vector<double> v(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        const double a = n.a >= 0 ? v[std::size_t(n.a)] : 0, b = n.b >= 0 ? v[std::size_t(n.b)] : 0;
        double r = 0;
        switch (n.op) {
        case F_CONST: r = n.value; break;
        case F_CHANNEL: r = std::size_t(n.value) < values.size() ? values[std::size_t(n.value)] : 0; break;
        case F_TIME: r = t; break;
        case F_ADD: r = a + b; break;
        case F_SUB: r = a - b; break;
        case F_MUL: r = a * b; break;
        // Results outside the real numbers are passed on as they are: 1/0 gives infinity and the
        // square root of -1 gives NaN, and so they reach the output.
        case F_DIV: r = a / b; break;
        case F_POW: r = std::pow(a, b); break;
        case F_NEG: r = -a; break;
        case F_SIN: r = std::sin(a); break;
        case F_COS: r = std::cos(a); break;
        case F_TAN: r = std::tan(a); break;
        case F_ABS: r = std::fabs(a); break;
        case F_SQRT: r = std::sqrt(a); break;
        case F_EXP: r = std::exp(a); break;
        case F_LN: r = std::log(a); break;
        case F_LOG10: r = std::log10(a); break;
        default: break;
        }
        v[i] = r;
    }
    return v[std::size_t(m_root)];
}

// ---- the formula program ---------------------------------------------------------------------------------------------

struct FormulaProgram::Record {
    // The default text is a valid formula, so a new record can publish zeros as soon as it has a
    // name.
    QString name, unit, text = QStringLiteral("0");
    double maxLevel = 1000, reference = 0.001, minLevel = 0.001, frequency = 100;
    Formula formula;
    bool parsed = false;
    QString error;
    bool started = false;
    // Number of the last instant computed, counted at the record's own rate from server time 0.
    std::int64_t last = 0;
    QString described;
    double describedRate = 0, describedMax = 0, describedMin = 0, describedReference = 0;
    QString describedUnit;
    std::vector<float> out, input;
    void reparse() {
        // Restarting the position means a new formula applies from now on and is not used to fill
        // in past instants.
        parsed = formula.parse(text, &error);
        started = false;
    }
};

KUV_MEASURE_PROGRAM(Kind::Unit, "KuvFormula", FormulaProgram);

FormulaProgram::FormulaProgram(const QString& name) : Program(Kind::Unit, name) {}

FormulaProgram::~FormulaProgram() {
    if (m_client) server().detach(m_client);
}

std::int32_t FormulaProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    Program::onParam(index, value);
    if (index == 0) {
        // New records are parsed here because their default text never arrives through onText().
        setRecordCount(m_records, value, kMaxRecords, m_client, [](Record& r) { r.reparse(); });
        return 0;
    }
    std::int32_t i = 0, k = 0;
    if (!recordField(index, &i, &k) || i >= std::int32_t(m_records.size())) return 0;
    Record& r = *m_records[std::size_t(i)];
    switch (k) {
    case 2: r.maxLevel = value; break;
    case 3: r.reference = value; break;
    case 5: r.minLevel = value; break;
    // The last instant is numbered at the old rate, so the count has to start again. The other
    // fields affect just the description of the output, which the next pass compares.
    case 6: r.frequency = value; r.started = false; break;
    default: break;
    }
    return 0;
}

std::int32_t FormulaProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    Program::onText(index, text);
    std::int32_t i = 0, k = 0;
    if (!recordField(index, &i, &k) || i >= std::int32_t(m_records.size())) return 0;
    Record& r = *m_records[std::size_t(i)];
    // For the first record these are the texts 10 for the name, 11 for the unit and 14 for the
    // formula.
    if (k == 0) r.name = text;
    else if (k == 1) r.unit = text;
    else if (k == 4) {
        r.text = text;
        r.reparse();
    }
    return 0;
}

// Empty means either that the formula was parsed or that there is no such record.
QString FormulaProgram::formulaError(std::int32_t record) const {
    std::lock_guard lock(m_mutex);
    if (record < 0 || record >= std::int32_t(m_records.size())) return {};
    return m_records[std::size_t(record)]->error;
}

void FormulaProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    detachRecords(m_client, m_records);
}

void FormulaProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (isLost()) return;
    for (std::size_t i = 0; i < m_records.size(); ++i) process(*m_records[i], std::int32_t(i));
}

// Runs on the server clock and not on the arrival of input samples, so a formula without channels
// also produces a signal.
void FormulaProgram::process(Record& r, std::int32_t slot) {
    const double rate = r.frequency;
    if (r.name.isEmpty() || !r.parsed || !(rate > 0) || !std::isfinite(rate)) return;
    if (r.described != r.name || r.describedRate != rate || r.describedUnit != r.unit ||
        r.describedMax != r.maxLevel || r.describedMin != r.minLevel || r.describedReference != r.reference) {
        if (!m_client) m_client = server().attach(nullptr);
        server().reserveOutputs(*m_client, std::int32_t(m_records.size()));
        if (server().createOutput(*m_client, slot, r.name, r.unit, float(rate), float(r.maxLevel), float(r.minLevel),
                                  float(r.reference)) != 0)
            return;
        // Stored only after the server accepted the output; until then each pass tries again.
        r.described = r.name;
        r.describedUnit = r.unit;
        r.describedRate = rate;
        r.describedMax = r.maxLevel;
        r.describedMin = r.minLevel;
        r.describedReference = r.reference;
    }
    const double now = server().serverTime();
    if (!std::isfinite(now) || now < 0) return;
    // The small addend guards against products just under a whole number: 0.29 * 100 is slightly
    // less than 29 and would be floored to 28.
    const std::int64_t newest = std::int64_t(std::floor(now * rate + 1e-9));
    if (!r.started) {
        r.started = true;
        // The first pass therefore computes exactly one value, the current one.
        r.last = newest - 1;
    }
    if (newest <= r.last) return;
    if (newest - r.last > kMaxPass) r.last = newest - kMaxPass;
    const std::int32_t n = std::int32_t(newest - r.last);
    const std::int64_t first = r.last + 1;
    // Each input: its newest sample at or before each instant.
    const std::vector<QString>& names = r.formula.channels();
    // A channel that is unknown, has no rate or cannot be read keeps these zeros, so the formula
    // still runs without it.
    std::vector<std::vector<double>> inputs(names.size(), std::vector<double>(std::size_t(n), 0.0));
    for (std::size_t c = 0; c < names.size(); ++c) {
        // Looked up by name on each pass, so a channel that appears later or moves to another
        // index is picked up.
        const std::int32_t index = server().indexOf(names[c]);
        const std::optional<flux::FluxChannelInfo> info = server().channel(index);
        if (index < 0 || !info || !(info->config.frequency > 0)) continue;
        const double fi = info->config.frequency;
        const double tc = server().channelTime(index);
        if (!std::isfinite(tc) || tc < 0) continue;
        const std::int64_t inNewest = std::llround(tc * fi);
        // Number of the input sample at or before the first instant. With output at 100 Hz,
        // instant 5 is 0.05 s and gives sample 50 of a 1000 Hz input; instant 25 gives sample 2 of
        // a 10 Hz input.
        const std::int64_t from = std::int64_t(std::floor(double(first) / rate * fi + 1e-9));
        // Limited to what the input already has, since its clock may lag behind the server's.
        const std::int64_t to = std::min(inNewest, std::int64_t(std::floor(double(newest) / rate * fi + 1e-9)));
        // Skips an input that has not reached the first instant, and one that would need more than
        // 4194304 samples in a single pass.
        if (to < from || to - from + 1 > (1 << 22)) continue;
        r.input.resize(std::size_t(to - from + 1));
        const std::int32_t rc = server().readData(index, 0, double(to) / fi, std::int32_t(r.input.size()), r.input.data());
        if (rc != 0 && rc != -14) continue;
        for (std::int32_t j = 0; j < n; ++j) {
            // Instants beyond the newest input sample repeat that sample. A slow input is held
            // between its samples, not interpolated.
            const std::int64_t k = std::min(to, std::int64_t(std::floor(double(first + j) / rate * fi + 1e-9)));
            inputs[c][std::size_t(j)] = k >= from ? double(r.input[std::size_t(k - from)]) : std::nan("");
        }
    }
    r.out.resize(std::size_t(n));
    std::vector<double> values(names.size());
    for (std::int32_t j = 0; j < n; ++j) {
        // Turns the data from one row per channel into the one value per channel that evaluate()
        // expects for an instant.
        for (std::size_t c = 0; c < names.size(); ++c) values[c] = inputs[c][std::size_t(j)];
        r.out[std::size_t(j)] = float(r.formula.evaluate(values, double(first + j) / rate));
    }
    // The stamp is the time of the last value, and the n values before and including it fill the
    // gap since r.last without overlap.
    server().putData(*m_client, slot, double(newest) / rate, n, r.out.data());
    r.last = newest;
}

} // namespace kuv::unit
