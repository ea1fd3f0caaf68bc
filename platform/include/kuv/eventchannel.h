#pragma once
// Event log channels read as EvtQuery / EvtNext read them, newest records after a
// reading position:
//   "Application"  the process's own event log (eventlog.h);
//   "System"       the systemd journal (sd_journal, local entries), where the
//                  build has libsystemd;
// names compare case-insensitively; any other channel does not open. Tests put
// their own channels in place with setEventChannelOpener.
#include <kuv/types.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kuv {

struct EventChannelRecord {
    std::uint64_t recordId = 0;    // increasing within one reader
    QDateTime timeCreated;         // UTC
    QString provider;              // the source
    std::uint16_t eventId = 0;
    QString text;                  // the record's own text
};

class KUV_API EventChannelReader {
public:
    virtual ~EventChannelReader();
    // Puts the reading position after the newest record, so that reads give only
    // what is written later. false when the channel cannot be read.
    virtual bool seekToEnd() = 0;
    // Up to max records written after the reading position, oldest first; the
    // position moves past them. false (position kept) when the channel cannot be read.
    virtual bool readNext(std::size_t max, std::vector<EventChannelRecord>* out) = 0;
    // The records the channel dropped (its capacity overrun) before they were read,
    // since the last call; 0 for a channel that drops none.
    virtual std::uint64_t takeMissed() { return 0; }
};

// The reader of a channel; null, with the reason in *error, when it does not open.
// Application: a record's text is its insertion strings joined by tabs, its
// identifier the low 16 bits of its event id. System: the text is MESSAGE, the
// provider SYSLOG_IDENTIFIER (else _COMM), the identifier the first four hex
// digits of MESSAGE_ID (0 without one).
KUV_API std::unique_ptr<EventChannelReader> openEventChannel(const QString& channel, QString* error = nullptr);

using EventChannelOpener = std::function<std::unique_ptr<EventChannelReader>(const QString& channel, QString* error)>;
// Replaces the built-in channels (tests); null restores them.
KUV_API void setEventChannelOpener(EventChannelOpener opener);

} // namespace kuv
