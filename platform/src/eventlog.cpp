/*
 * Keeps a bounded event log in memory, echoes each report to stderr and passes user-facing
 * messages to one installed receiver. ReportToUser logs through ReportEvent first and then calls
 * the receiver, if any. LinkReport sits on top and turns repeated failures of a link into one
 * report when it goes down and one when it returns. The log and the receiver have separate
 * mutexes, and neither is held while the receiver runs.
 */
#include <kuv/eventlog.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace kuv {

namespace {
constexpr std::size_t kKept = 10000;
std::mutex g_mutex;
// Built on first use, so a report made during static initialization finds a constructed deque.
std::deque<EventLogRecord>& records() {
    static std::deque<EventLogRecord> r;
    return r;
}
std::uint32_t g_next = 1;

std::mutex g_receiverMutex;
const void* g_receiverOwner = nullptr;
UserReportReceiver& receiver() {
    static UserReportReceiver r;
    return r;
}
} // namespace

bool ReportEvent(const QString& source, WORD type, WORD category, DWORD eventId, const QStringList& strings) {
    EventLogRecord r;
    r.timeCreated = QDateTime::currentDateTime();
    r.source = source;
    r.type = type;
    r.category = category;
    r.eventId = eventId;
    r.strings = strings;
    {
        std::lock_guard lock(g_mutex);
        // The id is taken under the same lock as the append, which keeps the deque sorted by id;
        // eventLogRecordsAfter relies on that for its binary search.
        r.recordId = g_next++;
        records().push_back(r);
        if (records().size() > kKept) records().pop_front();
    }
    const char* kind = type == EVENTLOG_ERROR_TYPE ? "error" : type == EVENTLOG_WARNING_TYPE ? "warning" : "information";
    std::fprintf(stderr, "event log: %s %s 0x%08X: %s\n", qPrintable(source), kind, unsigned(eventId),
                 qPrintable(strings.join(QStringLiteral(" | "))));
    return true;
}

std::vector<EventLogRecord> eventLogRecords(const QString& source) {
    std::lock_guard lock(g_mutex);
    std::vector<EventLogRecord> out;
    for (const EventLogRecord& r : records())
        if (source.isEmpty() || r.source == source) out.push_back(r);
    return out;
}

std::vector<EventLogRecord> eventLogRecordsAfter(std::uint32_t afterId, std::size_t max) {
    std::lock_guard lock(g_mutex);
    const std::deque<EventLogRecord>& all = records();
    // Finds the first id above afterId: with 6 to 9 kept, 7 starts at 8 and 2 starts at 6.
    auto it = std::upper_bound(all.begin(), all.end(), afterId,
                               [](std::uint32_t id, const EventLogRecord& r) { return id < r.recordId; });
    std::vector<EventLogRecord> out;
    for (; it != all.end() && out.size() < max; ++it) out.push_back(*it);
    return out;
}

std::uint32_t eventLogNewestId() {
    std::lock_guard lock(g_mutex);
    // Comes from the counter, not the deque, so it holds after clearEventLog; 0 means nothing was
    // reported yet.
    return g_next - 1;
}

void clearEventLog() {
    std::lock_guard lock(g_mutex);
    records().clear();
}

void ReportToUser(const QString& source, WORD type, const QString& who, const QString& text) {
    ReportEvent(source, type, 0, KUV_EVENT_ERROR_CODE, {who, text});
    UserReportReceiver r;
    {
        std::lock_guard lock(g_receiverMutex);
        r = receiver();
    }
    if (r) r(type, who.isEmpty() ? text : who + QStringLiteral(": ") + text);
}

void setUserReportReceiver(const void* owner, UserReportReceiver r) {
    std::lock_guard lock(g_receiverMutex);
    g_receiverOwner = owner;
    receiver() = std::move(r);
}

void clearUserReportReceiver(const void* owner) {
    std::lock_guard lock(g_receiverMutex);
    // An owner that has since been replaced must not remove its successor's receiver.
    if (g_receiverOwner != owner) return;
    g_receiverOwner = nullptr;
    receiver() = nullptr;
}

LinkReport::LinkReport(QString source, QString lost, QString restored)
    : m_source(std::move(source)), m_lost(std::move(lost)), m_restored(std::move(restored)) {}

bool LinkReport::down(const QString& who, const QString& why, WORD type) {
    {
        std::lock_guard lock(m_mutex);
        // Only the same reason counts as a repeat; a new reason is reported again, and the repeats
        // so far are kept for up().
        if (m_down && why == m_why) {
            ++m_repeats;
            return false;
        }
        m_down = true;
        m_why = why;
    }
    // Reported after unlocking, since the receiver may call back into this object and the mutex is
    // not recursive.
    ReportToUser(m_source, type, who, why.isEmpty() ? m_lost : m_lost + QStringLiteral(": ") + why);
    return true;
}

bool LinkReport::up(const QString& who) {
    int repeats = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_down) return false;
        m_down = false;
        m_why.clear();
        repeats = std::exchange(m_repeats, 0);
    }
    ReportToUser(m_source, EVENTLOG_INFORMATION_TYPE, who,
                 repeats > 0 ? m_restored + QStringLiteral(" (повторов: %1)").arg(repeats) : m_restored);
    return true;
}

void LinkReport::reset() {
    std::lock_guard lock(m_mutex);
    // Forgets the outage silently: the next down() reports even for the same reason, and up()
    // before it does nothing.
    m_down = false;
    m_why.clear();
    m_repeats = 0;
}

bool LinkReport::isDown() const {
    std::lock_guard lock(m_mutex);
    return m_down;
}

int LinkReport::repeats() const {
    std::lock_guard lock(m_mutex);
    return m_repeats;
}

} // namespace kuv
