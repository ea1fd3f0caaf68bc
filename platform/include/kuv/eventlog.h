#pragma once
// The system event log in place of the Windows one (ReportEvent): records with
// a source, a type, a category, an event id and insertion strings, numbered in
// order. Kept in memory for the process (the newest 10000) and written to
// stderr as they come, so tests and the program's own views can read them.
#include <kuv/types.h>

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace kuv {

enum : WORD {
    EVENTLOG_SUCCESS = 0x0000,
    EVENTLOG_ERROR_TYPE = 0x0001,
    EVENTLOG_WARNING_TYPE = 0x0002,
    EVENTLOG_INFORMATION_TYPE = 0x0004,
};

struct EventLogRecord {
    std::uint32_t recordId = 0;
    QDateTime timeCreated;
    QString source;
    WORD type = 0;
    WORD category = 0;
    DWORD eventId = 0;
    QStringList strings;
};

// Writes one record; true when it was kept.
KUV_API bool ReportEvent(const QString& source, WORD type, WORD category, DWORD eventId, const QStringList& strings);
// The kept records in order, of one source when it is not empty.
KUV_API std::vector<EventLogRecord> eventLogRecords(const QString& source = {});
// The kept records numbered after afterId, oldest first, at most max of them.
KUV_API std::vector<EventLogRecord> eventLogRecordsAfter(std::uint32_t afterId, std::size_t max);
// The number of the newest record written (0 before the first).
KUV_API std::uint32_t eventLogNewestId();
KUV_API void clearEventLog();

// A failure or a state the user must see: one record in the event log (source, type, the
// strings who and text) and, when the main program receives them, one line "who: text" in
// its message pane. Any thread; the receiver is called on the reporting thread.
KUV_API void ReportToUser(const QString& source, WORD type, const QString& who, const QString& text);
using UserReportReceiver = std::function<void(WORD type, const QString& line)>;
// The receiver of the lines (one at a time; the owner identifies it), and its removal by the
// same owner (a later receiver stays).
KUV_API void setUserReportReceiver(const void* owner, UserReportReceiver receiver);
KUV_API void clearUserReportReceiver(const void* owner);

// One link's state as the user is told it (a connection, an endpoint, a port, a file that is
// read again and again): one line when it goes down, with the reason the peer gave; nothing
// while it stays down for the same reason, only a count; one line when it comes back, naming
// the count of repeats. A new reason while down is a new line. Any thread.
//   LinkReport db(QStringLiteral("KuvDataBase"), QStringLiteral("нет связи с базой данных"),
//                 QStringLiteral("связь с базой данных восстановлена"));
//   db.down(caption, driverMessage);   ...   db.up(caption);
class KUV_API LinkReport {
public:
    LinkReport(QString source, QString lost, QString restored);
    // "who: lost: why" (an error, or the type given) the first time; true when a line went out.
    bool down(const QString& who, const QString& why, WORD type = EVENTLOG_ERROR_TYPE);
    // "who: restored" (and " (повторов: n)") after a down; true when a line went out.
    bool up(const QString& who);
    // Forgets the state without a line (a new run starts afresh).
    void reset();
    bool isDown() const;
    // The downs not shown since the last line.
    int repeats() const;

private:
    mutable std::mutex m_mutex;
    const QString m_source, m_lost, m_restored;
    bool m_down = false;
    QString m_why;
    int m_repeats = 0;
};

} // namespace kuv
