#pragma once
// The system event log in place of the Windows one (ReportEvent): records with
// a source, a type, a category, an event id and insertion strings, numbered in
// order. Kept in memory for the process (the newest 10000) and written to
// stderr as they come, so tests and the program's own views can read them.
#include <kuv/types.h>

#include <QDateTime>
#include <QStringList>

#include <functional>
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

} // namespace kuv
