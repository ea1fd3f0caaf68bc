/*
 * Opens readers over named event channels and pulls records from them in batches. openEventChannel
 * passes the name to the installed opener or, when there is none, to openBuiltIn, which picks the
 * program's own event log or, in systemd builds, the local journal. A reader remembers the last
 * record it took, so repeated readNext calls continue from there, and seekToEnd moves that mark
 * past what already exists. The opener is shared by the process under a mutex, while a reader's
 * position has no lock.
 */
#include <kuv/eventchannel.h>
#include <kuv/eventlog.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#ifdef KUV_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

namespace kuv {

EventChannelReader::~EventChannelReader() = default;

namespace {

std::mutex g_openerMutex;
EventChannelOpener g_opener;

class ApplicationReader final : public EventChannelReader {
public:
    bool seekToEnd() override {
        m_after = eventLogNewestId();
        m_missed = 0;
        return true;
    }
    bool readNext(std::size_t max, std::vector<EventChannelRecord>* out) override {
        const std::vector<EventLogRecord> got = eventLogRecordsAfter(m_after, max);
        // Records are numbered in order: a gap before the first is what the log let go unread.
        if (!got.empty() && got.front().recordId > m_after + 1) m_missed += got.front().recordId - m_after - 1;
        for (const EventLogRecord& r : got) {
            EventChannelRecord e;
            e.recordId = r.recordId;
            e.timeCreated = r.timeCreated.toUTC();
            e.provider = r.source;
            // Only the low 16 bits of the id fit the record: 0xC0000007 becomes 7.
            e.eventId = std::uint16_t(r.eventId & 0xFFFF);
            e.text = r.strings.join(QLatin1Char('\t'));
            out->push_back(std::move(e));
            m_after = r.recordId;
        }
        return true;
    }
    // Hands over the count and zeroes it, so each gap is reported once.
    std::uint64_t takeMissed() override { return std::exchange(m_missed, 0); }

private:
    // Id of the last record handed out; 0 starts at the oldest one kept, as ids begin at 1.
    std::uint32_t m_after = 0;
    std::uint64_t m_missed = 0;
};

#ifdef KUV_HAVE_SYSTEMD

// One field of the current entry ("NAME=value"), empty when it has none.
QString journalField(sd_journal* j, const char* name) {
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(j, name, &data, &length) < 0 || !data) return {};
    // The name and its "=" are cut off: "MESSAGE=hi" is 10 bytes, the prefix 8, which leaves "hi".
    const size_t prefix = std::strlen(name) + 1;
    if (length < prefix) return {};
    return QString::fromUtf8(static_cast<const char*>(data) + prefix, qsizetype(length - prefix));
}

class JournalReader final : public EventChannelReader {
public:
    ~JournalReader() override {
        if (m_j) sd_journal_close(m_j);
    }
    bool open(QString* error) {
        const int rc = sd_journal_open(&m_j, SD_JOURNAL_LOCAL_ONLY);
        if (rc < 0) {
            m_j = nullptr;
            if (error) *error = QStringLiteral("the systemd journal does not open: %1").arg(QString::fromUtf8(std::strerror(-rc)));
            return false;
        }
        // Lets the library cut fields longer than 64 KiB instead of loading them whole.
        sd_journal_set_data_threshold(m_j, 64 * 1024);
        return true;
    }
    bool seekToEnd() override {
        if (sd_journal_seek_tail(m_j) < 0) return false;
        m_cursor.clear();
        // The tail lies past the last entry, so one step back is needed to get its cursor. An
        // empty journal leaves the cursor empty, and the next read then starts at the head.
        if (sd_journal_previous(m_j) > 0) m_cursor = cursorHere();
        return true;
    }
    bool readNext(std::size_t max, std::vector<EventChannelRecord>* out) override {
        int rc = m_cursor.isEmpty() ? sd_journal_seek_head(m_j) : sd_journal_seek_cursor(m_j, m_cursor.constData());
        if (rc < 0) return false;
        bool skipFirst = false;
        if (!m_cursor.isEmpty()) {
            // The seek lands on the entry of the cursor (or the next one where it has gone).
            if (sd_journal_next(m_j) <= 0) return true;
            // The cursor's own entry was delivered by an earlier read and is passed over. If it
            // has gone, the entry found in its place is new and has to be taken.
            skipFirst = sd_journal_test_cursor(m_j, m_cursor.constData()) > 0;
            if (!skipFirst && out->size() < max) take(out);
        }
        while (out->size() < max && (rc = sd_journal_next(m_j)) > 0) take(out);
        return rc >= 0;
    }

private:
    QByteArray cursorHere() {
        char* c = nullptr;
        if (sd_journal_get_cursor(m_j, &c) < 0 || !c) return {};
        QByteArray cursor(c);
        std::free(c);
        return cursor;
    }
    void take(std::vector<EventChannelRecord>* out) {
        EventChannelRecord e;
        // The journal gives no number here, so the reader counts its own entries from 1; another
        // reader numbers them afresh.
        e.recordId = ++m_count;
        std::uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(m_j, &usec) >= 0)
            e.timeCreated = QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), Qt::UTC);
        e.provider = journalField(m_j, "SYSLOG_IDENTIFIER");
        if (e.provider.isEmpty()) e.provider = journalField(m_j, "_COMM");
        e.text = journalField(m_j, "MESSAGE");
        bool ok = false;
        // The first four hex digits become the event id: "1a2b..." gives 0x1A2B. A missing or
        // non-hex field gives 0.
        const unsigned id = journalField(m_j, "MESSAGE_ID").left(4).toUInt(&ok, 16);
        e.eventId = ok ? std::uint16_t(id) : 0;
        m_cursor = cursorHere();
        out->push_back(std::move(e));
    }

    sd_journal* m_j = nullptr;
    QByteArray m_cursor;   // of the last entry read; empty: from the start
    std::uint64_t m_count = 0;
};

#endif

std::unique_ptr<EventChannelReader> openBuiltIn(const QString& channel, QString* error) {
    if (channel.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0)
        return std::make_unique<ApplicationReader>();
    if (channel.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
#ifdef KUV_HAVE_SYSTEMD
        auto r = std::make_unique<JournalReader>();
        if (r->open(error)) return r;
        return nullptr;
#else
        if (error) *error = QStringLiteral("this build reads no systemd journal");
        return nullptr;
#endif
    }
    if (error) *error = QStringLiteral("no event log channel \"%1\"").arg(channel);
    return nullptr;
}

} // namespace

std::unique_ptr<EventChannelReader> openEventChannel(const QString& channel, QString* error) {
    EventChannelOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        // Copied under the lock and called outside it, so an opener may call back into these
        // functions without deadlock. An installed opener replaces the built-in channels entirely:
        // its null result is final.
        opener = g_opener;
    }
    return opener ? opener(channel, error) : openBuiltIn(channel, error);
}

void setEventChannelOpener(EventChannelOpener opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}

} // namespace kuv
