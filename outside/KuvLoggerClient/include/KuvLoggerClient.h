#pragma once
// The logger client: a sending module hands it the definitions of the
// structures it will send (once, with its identity) and then the structures.
// This stand-in checks what it receives, stores it in the logger's SQLite
// database (read back with CLogger, KuvLogger.h) and copies it into a
// process-wide journal that tests read. Calls may come from any thread.
//
// The database: the file set by kuv::logger::setDatabasePath, else the one
// named by the environment variable KUV_LOGGER_DATABASE, else
// $XDG_DATA_HOME/kuvview/logger/kuvlogger.sqlite. A client takes the path in
// effect when it is made and opens the file at its first write (folders and
// tables made when missing). Table `structures`: one row per structure, with
// its write time (write_ns: nanoseconds since 1970 UTC), type word, the four
// identifiers, its time field (time_s, time_ns) and its bytes. Table
// `definitions`: one row per definition and sender (a new one replaces the old).
#include <KuvStructure.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum : long {
    KLC_OK = 0,
    KLC_E_INVALID = -1,      // not a valid structure (KuvStructure.h)
    KLC_E_KIND = -2,         // a definition where a structure is meant, or the reverse
    KLC_E_FAILED = -3,       // the logger refused it (injected)
    KLC_E_STORAGE = -4,      // the database could not be opened or written
};


class KUV_API CKuvLoggerClient {
public:
    // startLogger: whether the client may start the logger when none runs.
    explicit CKuvLoggerClient(bool startLogger);
    ~CKuvLoggerClient();
    CKuvLoggerClient(const CKuvLoggerClient&) = delete;
    CKuvLoggerClient& operator=(const CKuvLoggerClient&) = delete;

    long saveStructureDefinition(const KuvHeader* definition, const SKuvLoggerStructureId& id);
    // The same from a definition's bytes, its size and its type word (bit 31 set);
    // the bytes are copied. Refused (KLC_E_INVALID, KLC_E_KIND) when the header
    // does not name that size and type or the definition is not valid.
    long saveStructureDefinition(const void* bytes, std::uint32_t size, std::uint32_t type,
                                 const SKuvLoggerStructureId& id);
    long writeStructureToBuff(const KuvHeader* structure);

    bool startsLogger() const { return m_startLogger; }
    // The database file this client writes; empty when storage is off.
    QString databasePath() const { return m_path; }
    // Why the last write was not stored (empty after a stored one).
    QString lastError() const;

private:
    bool store(const KuvHeader* s, const SKuvLoggerStructureId* definitionOf);

    bool m_startLogger;
    QString m_path;
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};

namespace kuv::logger {

struct JournalEntry {
    enum Kind { Created, Definition, Structure, Destroyed } kind = Created;
    const CKuvLoggerClient* client = nullptr;
    SKuvLoggerStructureId id;     // the sender's identity (definitions)
    QByteArray bytes;             // a copy of what was handed over
    long result = 0;
};

KUV_API std::vector<JournalEntry> journal();
KUV_API std::vector<JournalEntry> journal(JournalEntry::Kind kind);
KUV_API void clearJournal();

// Faults: a client that cannot be made (its constructor throws std::bad_alloc),
// and writes that throw std::runtime_error or answer KLC_E_FAILED.
KUV_API void setCreationFails(bool fails);
KUV_API void setWritesThrow(bool fails);
KUV_API void setWritesRefused(bool refused);
KUV_API void clearFaults();

// The database of clients made from now on; an empty path turns storage off
// (journal only); resetDatabasePath goes back to the default above.
KUV_API void setDatabasePath(const QString& path);
KUV_API void resetDatabasePath();
KUV_API QString databasePath();
// The clock of the write times (tests step it); an empty function restores the computer's clock.
KUV_API void setWriteClock(std::function<CKuvTime()> clock);

} // namespace kuv::logger
