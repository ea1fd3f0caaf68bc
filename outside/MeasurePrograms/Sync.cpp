/*
 * Holds three programs that work on the server's channels. Playback opens the numbered archives of
 * a folder, makes an output channel for each usable one and, from poll(), sends the samples due by
 * the server's clock. The configuration check compares a text file with the server's channels and
 * the known programs, or tests whether channels work, and pushes a code and a sentence as results.
 * The synchronisation control publishes the channels' status bits at a fixed period. In playback,
 * play(), stop() and feed() take no lock themselves: onParam(), onDetach() and poll() hold m_mutex
 * around them.
 */
#include <MeasurePrograms.h>
#include <Sync.h>

#include <SimFiles.h>

#include <kuv/paths.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kuv::unit {

// ---- playback -------------------------------------------------------------------------------------------------

struct PlaybackProgram::Track {
    simfiles::ArchiveParams params;
    simfiles::ArchiveSamples file;
    std::int64_t total = 0;      // samples in the file
    // In endless playback this grows past total; the place in the file is its remainder by total.
    std::int64_t written = 0;    // samples given to the server so far
    double rate = 0;             // of the output channel
    std::int32_t slot = 0;
    QString name;
    bool ended = false;
};

namespace {
constexpr std::int64_t kMaxFeed = 65536;   // samples of one channel per pass
}

PlaybackProgram::PlaybackProgram(const QString& name) : Program(Kind::Unit, name) {}

PlaybackProgram::~PlaybackProgram() { stop(); }

std::int32_t PlaybackProgram::onText(std::int32_t index, const QString& text) {
    if (index == 0) {
        std::lock_guard lock(m_mutex);
        // Read by play(), so a new folder counts from the next start.
        m_folder = text;
    }
    return 0;
}

std::int32_t PlaybackProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    switch (index) {
    // The speed is used when play() sets the rates and so waits for the next start, while the
    // endless flag is read by feed() and acts on a running playback.
    case 1: m_fast = value != 1.0; break;
    case 2: m_endless = value != 0.0; break;
    case 255:
        if (m_playing && m_paused) {
            // Moves the start by the length of the pause, so that the paused time makes no samples
            // due. Started at 100, paused at 103 and resumed at 110, the start becomes 107 and
            // playback goes on at second 3.
            m_start += flux::FluxServer::instance().serverTime() - m_pausedAt;
            m_paused = false;
        } else if (!m_playing) {
            play();
        }
        break;
    case 256:
        if (m_playing && !m_paused) {
            m_paused = true;
            m_pausedAt = flux::FluxServer::instance().serverTime();
        }
        break;
    case 127: stop(); break;
    default: break;
    }
    return 0;
}

void PlaybackProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    stop();
}

// Tells how the last play() turned out, not whether something is playing: stop() leaves m_working
// as it is.
double PlaybackProgram::workState() const {
    std::lock_guard lock(m_mutex);
    return m_working ? 0.0 : -2.0;
}

bool PlaybackProgram::playing() const {
    std::lock_guard lock(m_mutex);
    return m_playing;
}

bool PlaybackProgram::paused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

QStringList PlaybackProgram::channelNames() const {
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto& t : m_tracks) out << t->name;
    return out;
}

void PlaybackProgram::play() {
    stop();
    flux::FluxServer& server = flux::FluxServer::instance();
    const double factor = m_fast ? kFastFactor : 1.0;
    for (int n = 1; n <= kMaxPlaybackChannels && !m_folder.isEmpty(); ++n) {
        auto t = std::make_unique<Track>();
        QString why;
        // An archive that cannot be read, has unusable parameters or holds no samples is passed
        // over and the search goes on with the next number. The rate limit applies after the speed
        // factor.
        if (!simfiles::readArchiveParams(simfiles::archivePath(m_folder, n, ".anp"), &t->params, &why)) continue;
        if (!t->params.valid || !t->params.hasRate() || t->params.frq * factor > kMaxRate) continue;
        if (!t->file.open(simfiles::archivePath(m_folder, n, ".ana"), &why)) continue;
        t->total = t->file.count(t->params);
        if (t->total <= 0) continue;
        t->rate = t->params.frq * factor;
        const QString comment = t->params.comment.trimmed();
        t->name = comment.isEmpty() ? simfiles::archiveFileName(n, "") : comment;
        m_tracks.push_back(std::move(t));
    }
    m_working = !m_tracks.empty();
    if (!m_working) return;
    m_client = server.attach(nullptr);
    server.reserveOutputs(*m_client, std::int32_t(m_tracks.size()));
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& t = *m_tracks[i];
        // Slots number the tracks that were kept, not the archives: if only archives 1 and 3 are
        // usable, they get slots 0 and 1.
        t.slot = std::int32_t(i);
        server.createOutput(*m_client, t.slot, t.name, QString(), float(t.rate), 10.0f, -10.0f, 1.0f);
    }
    // Taken last, so that the time spent opening files and making outputs does not count as
    // playing time.
    m_start = server.serverTime();
    m_playing = true;
    m_paused = false;
}

// Dropping the tracks also drops their open files. Without a client the server part is skipped,
// which lets play() call this first even when nothing was running.
void PlaybackProgram::stop() {
    m_playing = false;
    m_paused = false;
    m_tracks.clear();
    if (m_client) {
        flux::FluxServer& server = flux::FluxServer::instance();
        server.releaseOutputs(*m_client);
        server.detach(m_client);
        m_client.reset();
    }
}

void PlaybackProgram::poll(double) {
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_playing || m_paused) return;
        feed();
        ended = std::all_of(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t->ended; });
        if (ended) stop();
    }
    // Published after the lock is dropped, and only when all tracks ran out; a stop through
    // onParam() does not come this way.
    if (ended) publishState(State{1, {0.0f}, 0});
}

// Gives each channel the samples due by the server's clock since the start.
void PlaybackProgram::feed() {
    flux::FluxServer& server = flux::FluxServer::instance();
    const double elapsed = server.serverTime() - m_start;
    std::vector<float> buffer;
    for (auto& tp : m_tracks) {
        Track& t = *tp;
        if (t.ended) continue;
        // The small addend catches products that rounding leaves just under a whole number. At
        // 1000 samples a second and 0.0025 s elapsed this is 2 + 1 = 3: samples 0, 1 and 2.
        const double due = std::floor(elapsed * t.rate + 1e-9) + 1.0;   // sample 0 at the start
        std::int64_t want = std::int64_t(std::min(due, 9e15)) - t.written;
        // If the endless flag is cleared after the file has wrapped, this goes negative and the
        // track ends in the branch below.
        if (!m_endless) want = std::min(want, t.total - t.written);
        // A channel further behind than kMaxFeed catches up over the following passes.
        want = std::min(want, kMaxFeed);
        if (want <= 0) {
            if (!m_endless && t.written >= t.total) t.ended = true;
            continue;
        }
        buffer.resize(std::size_t(want));
        std::int64_t got = 0;
        while (got < want) {
            const std::int64_t at = t.written % t.total;
            // A block may cross the end of the file and is then read in pieces: with total 100, 90
            // written and 30 wanted, 10 samples come from position 90 and 20 from position 0.
            const std::int64_t piece = std::min(want - got, t.total - at);
            const std::int64_t n = t.file.read(t.params, at, piece, buffer.data() + got);
            if (n <= 0) break;
            got += n;
            t.written += n;
        }
        if (got > 0) {
            // written already includes this block, so written - 1 is its last sample, and putData
            // gets that sample's time. The time follows from the sample number and not from the
            // moment of sending, so a late pass does not shift the signal.
            const double last = m_start + double(t.written - 1) / t.rate;
            server.putData(*m_client, t.slot, last, std::int32_t(got), buffer.data());
        }
        if (got < want) t.ended = true;   // the file cannot be read further
        else if (!m_endless && t.written >= t.total) t.ended = true;
    }
}

// ---- configuration check --------------------------------------------------------------------------------------

CheckConfiguration parseCheckConfiguration(const QByteArray& bytes) {
    // Faulty lines are collected in errors and reading goes on; only too many entries end it
    // early. Faulty lines count as entries too.
    CheckConfiguration c;
    const QString text = QString::fromUtf8(bytes.left(kMaxCheckFileBytes));
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::int32_t entries = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
        // i also counts blank and comment lines, so the number is the line's place in the file.
        const QString where = QStringLiteral("строка %1: ").arg(i + 1);
        if (++entries > kMaxCheckEntries) {
            c.errors << where + QStringLiteral("слишком много записей");
            break;
        }
        // Only the keyword is lowercased. For "Channel Temp 1" the word is channel and the name
        // "Temp 1", with its case and inner blank kept. A channel or program line without a name
        // falls through to the last branch.
        const qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString word = (blank < 0 ? line : line.left(blank)).toLower();
        const QString rest = blank < 0 ? QString() : line.mid(blank).trimmed();
        if (word == QLatin1String("channel") && !rest.isEmpty()) {
            c.channels << rest;
        } else if (word == QLatin1String("program") && !rest.isEmpty()) {
            c.programs << rest;
        } else if (word == QLatin1String("device")) {
            const QStringList n = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            bool a = false, b = false;
            CheckConfiguration::Device d;
            if (n.size() == 2) {
                d.type = n[0].toInt(&a);
                d.number = n[1].toInt(&b);
            }
            // Both flags stay false unless there are exactly two fields: "device 3 12" gives type
            // 3 and number 12, while "device 3" and "device 3 x" are errors.
            if (a && b) c.devices.push_back(d);
            else c.errors << where + QStringLiteral("устройство задаётся типом и номером");
        } else {
            c.errors << where + QStringLiteral("непонятная запись \"%1\"").arg(line.left(80));
        }
    }
    return c;
}

ConfigCheckProgram::ConfigCheckProgram(const QString& name) : Program(Kind::Client, name) {}

std::int32_t ConfigCheckProgram::onText(std::int32_t index, const QString& text) {
    if (index == 0) {
        std::lock_guard lock(m_mutex);
        m_file = text;
    }
    return 0;
}

std::int32_t ConfigCheckProgram::onParam(std::int32_t index, double) {
    if (index == 1) checkConfiguration();
    else if (index == 2) checkChannels();
    return 0;
}

// The name is copied under the lock and the file read without it, so slow file access does not
// hold up onText(). Each check reads the file again and so sees later edits. An oversized file is
// refused here, where parseCheckConfiguration() would quietly cut it short.
bool ConfigCheckProgram::load(CheckConfiguration* out, QString* error) const {
    QString name;
    {
        std::lock_guard lock(m_mutex);
        name = m_file;
    }
    if (name.isEmpty()) {
        *error = QStringLiteral("не задан файл конфигурации");
        return false;
    }
    QFile f(toPosix(name));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("не удалось открыть файл конфигурации %1: %2").arg(name, f.errorString());
        return false;
    }
    if (f.size() > kMaxCheckFileBytes) {
        *error = QStringLiteral("файл конфигурации %1 больше %2 байт").arg(name).arg(kMaxCheckFileBytes);
        return false;
    }
    *out = parseCheckConfiguration(f.readAll());
    return true;
}

namespace {
// Four bytes in the machine's own byte order.
QByteArray word(std::int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

bool channelWorks(const flux::FluxChannelInfo& c) {
    const std::int32_t state = c.config.state;
    // The same two bits that SyncControlProgram publishes as kind 0. A status of 128 gives 2 and
    // passes; 48 gives 0, and the channel counts as not working whatever its state.
    const int dataQuality = (c.config.status >> 6) & 3;
    return state != 4 && state != 5 && state != 7 && dataQuality > 0;
}
} // namespace

void ConfigCheckProgram::checkConfiguration() {
    CheckConfiguration c;
    QString error;
    QStringList faults;
    if (!load(&c, &error)) {
        // A file that cannot be loaded is a fault like the others, so a code and a text are pushed
        // in that case too.
        faults << error;
    } else {
        faults << c.errors;
        const auto channels = flux::FluxServer::instance().channels();
        for (const QString& n : c.channels)
            if (std::none_of(channels.begin(), channels.end(), [&](const auto& ch) { return ch.config.name == n; }))
                faults << QStringLiteral("нет канала \"%1\"").arg(n);
        for (const auto& d : c.devices)
            if (std::none_of(channels.begin(), channels.end(), [&](const auto& ch) {
                    return ch.config.deviceType == d.type && ch.config.deviceNumber == d.number;
                }))
                faults << QStringLiteral("нет устройства %1 №%2").arg(d.type).arg(d.number);
        UnitService& units = UnitService::instance();
        for (const QString& p : c.programs)
            if (!units.hasProgram(Kind::Unit, p) && !units.hasProgram(Kind::Client, p))
                faults << QStringLiteral("нет программы \"%1\"").arg(p);
    }
    const bool passed = faults.isEmpty();
    pushResult(Result::withCode(3, 1, word(passed ? 1 : 0)));
    pushResult(Result::text(0, 0, passed ? QStringLiteral("Конфигурация соответствует файлу")
                                         : QStringLiteral("Конфигурация не соответствует: ") +
                                               faults.join(QStringLiteral("; "))));
}

void ConfigCheckProgram::checkChannels() {
    CheckConfiguration c;
    QString error;
    const bool loaded = load(&c, &error);
    const auto channels = flux::FluxServer::instance().channels();
    QStringList failed;
    int checked = 0;
    // The file only narrows the test: when it cannot be loaded or names no channels, all channels
    // of the server are tested.
    if (loaded && !c.channels.isEmpty()) {
        for (const QString& n : c.channels) {
            ++checked;
            const auto it = std::find_if(channels.begin(), channels.end(), [&](const auto& ch) { return ch.config.name == n; });
            // A listed channel the server does not have counts as failed.
            if (it == channels.end() || !channelWorks(*it)) failed << n;
        }
    } else {
        for (const auto& ch : channels) {
            ++checked;
            if (!channelWorks(ch)) failed << ch.config.name;
        }
    }
    const bool passed = failed.isEmpty();
    pushResult(Result::withCode(3, 3, word(passed ? 1 : 0)));
    pushResult(Result::text(2, 0, passed ? QStringLiteral("Все каналы работают (%1)").arg(checked)
                                         : QStringLiteral("Не работают каналы: ") + failed.join(QStringLiteral(", "))));
}

// ---- synchronisation control ----------------------------------------------------------------------------------

SyncControlProgram::SyncControlProgram(const QString& name) : Program(Kind::Unit, name) {}

std::int32_t SyncControlProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_next = now() + kPeriod;
    return 0;
}

void SyncControlProgram::poll(double t) {
    {
        std::lock_guard lock(m_mutex);
        if (t < m_next) return;
        // Counted from the actual poll time, so a late poll is not followed by several
        // measurements in a row.
        m_next = t + kPeriod;
    }
    measure();
}

void SyncControlProgram::measure() {
    const auto channels = flux::FluxServer::instance().channels();
    // Channels past kMaxValues are left out. The values stand in the server's channel order, which
    // is the only link between a value and its channel.
    const std::size_t n = std::min(channels.size(), std::size_t(kMaxValues));
    // Kind 0 data (bits 6-7), 1 synchronisation (bits 0-1), 2 power (bits 4-5).
    static constexpr int kShift[3] = {6, 0, 4};
    for (int kind = 0; kind < 3; ++kind) {
        State s;
        s.count = std::int32_t(n);
        s.status = kind;
        // A status of 97 (binary 01100001) gives 1 for kind 0, 1 for kind 1 and 2 for kind 2.
        for (std::size_t i = 0; i < n; ++i) s.values.push_back(float((channels[i].config.status >> kShift[kind]) & 3));
        publishState(s);
    }
}

KUV_MEASURE_PROGRAM(Kind::Unit, kPlaybackUnit, PlaybackProgram);
KUV_MEASURE_PROGRAM(Kind::Client, kConfigCheckProgram, ConfigCheckProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kSyncControlUnit, SyncControlProgram);

} // namespace kuv::unit
