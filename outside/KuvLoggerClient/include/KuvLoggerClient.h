#pragma once
// The logger client: a sending module hands it the definitions of the
// structures it will send (once, with its identity) and then the structures.
// This stand-in checks and copies what it receives into a process-wide journal
// that tests read; storage comes later. Calls may come from any thread.
#include <KuvStructure.h>

#include <QByteArray>

#include <vector>

enum : long {
    KLC_OK = 0,
    KLC_E_INVALID = -1,      // not a valid structure (KuvStructure.h)
    KLC_E_KIND = -2,         // a definition where a structure is meant, or the reverse
    KLC_E_FAILED = -3,       // the logger refused it (injected)
};

class KUV_API CKuvLoggerClient {
public:
    // startLogger: whether the client may start the logger when none runs.
    explicit CKuvLoggerClient(bool startLogger);
    ~CKuvLoggerClient();
    CKuvLoggerClient(const CKuvLoggerClient&) = delete;
    CKuvLoggerClient& operator=(const CKuvLoggerClient&) = delete;

    long saveStructureDefinition(const KuvHeader* definition, const SKuvLoggerStructureId& id);
    long writeStructureToBuff(const KuvHeader* structure);

    bool startsLogger() const { return m_startLogger; }

private:
    bool m_startLogger;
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

} // namespace kuv::logger
