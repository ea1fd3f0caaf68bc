/*
 * Validates structures and definitions, stores them in the SQLite database and notes the outcome
 * in a process-wide journal. A client fixes its path when constructed and opens its connection at
 * the first write. Journal, fault switches, path override and write clock live in one shared state
 * behind one mutex, while each client guards its connection and last error with its own. A call
 * that fails validation or meets a fault switch leaves no journal entry; one that fails in storage
 * is journalled with that result.
 */
#include <KuvLoggerClient.h>

#include "LoggerStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

namespace kuv::logger {
namespace {

// Shared by all clients of the process; each access goes through mutex, which is not recursive, so
// no function may call another locking one while holding it.
struct State {
    std::mutex mutex;
    std::vector<JournalEntry> journal;
    bool creationFails = false;
    bool writesThrow = false;
    bool writesRefused = false;
    std::optional<QString> path;          // set by setDatabasePath
    std::function<CKuvTime()> clock;      // set by setWriteClock
};

// The function-local static is built at first use, which C++ makes thread-safe.
State& state() {
    static State s;
    return s;
}

void add(JournalEntry e) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.push_back(std::move(e));
}

// Copies h->size bytes, so callers must have validated the structure first.
QByteArray copyOf(const KuvHeader* h) {
    return QByteArray(reinterpret_cast<const char*>(h), qsizetype(h->size));
}

} // namespace

std::vector<JournalEntry> journal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

// Works on the copy that journal() returns, so entries can be moved out without touching the
// shared journal or holding its lock.
std::vector<JournalEntry> journal(JournalEntry::Kind kind) {
    std::vector<JournalEntry> out;
    for (JournalEntry& e : journal())
        if (e.kind == kind) out.push_back(std::move(e));
    return out;
}

void clearJournal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

void setCreationFails(bool fails) {
    std::lock_guard lock(state().mutex);
    state().creationFails = fails;
}
void setWritesThrow(bool fails) {
    std::lock_guard lock(state().mutex);
    state().writesThrow = fails;
}
void setWritesRefused(bool refused) {
    std::lock_guard lock(state().mutex);
    state().writesRefused = refused;
}
void clearFaults() {
    std::lock_guard lock(state().mutex);
    state().creationFails = state().writesThrow = state().writesRefused = false;
}

// Affects only clients constructed afterwards, because each keeps the path it read in its
// constructor. An empty path counts as set and turns storing off.
void setDatabasePath(const QString& path) {
    std::lock_guard lock(state().mutex);
    state().path = path;
}
void resetDatabasePath() {
    std::lock_guard lock(state().mutex);
    state().path.reset();
}
// The override wins over the environment variable, which wins over the per-user data folder.
QString databasePath() {
    {
        std::lock_guard lock(state().mutex);
        if (state().path) return *state().path;
    }
    const QByteArray env = qgetenv("KUV_LOGGER_DATABASE");
    if (!env.isNull()) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kuvview/logger/kuvlogger.sqlite");
}
void setWriteClock(std::function<CKuvTime()> clock) {
    std::lock_guard lock(state().mutex);
    state().clock = std::move(clock);
}

namespace detail {
// The clock is copied under the lock but called after its release, so a clock that itself uses
// these functions cannot deadlock.
std::int64_t writeTimeNs() {
    std::function<CKuvTime()> clock;
    {
        std::lock_guard lock(state().mutex);
        clock = state().clock;
    }
    const CKuvTime t = clock ? clock() : CKuvTime::CurrentTime();
    return t.GetSeconds() * 1000000000 + std::int64_t(t.GetNanoseconds());
}
} // namespace detail

} // namespace kuv::logger

using kuv::logger::JournalEntry;

// The mutex covers opening, inserting and the error text, so threads sharing a client write one
// after another.
struct CKuvLoggerClient::Storage {
    std::mutex mutex;
    std::unique_ptr<kuv::logger::detail::Database> db;
    QString error;
};

// The fault switch is tested before the journal entry is made, so a failed creation leaves no
// Created entry.
CKuvLoggerClient::CKuvLoggerClient(bool startLogger)
    : m_startLogger(startLogger), m_storage(std::make_unique<Storage>()) {
    {
        std::lock_guard lock(kuv::logger::state().mutex);
        if (kuv::logger::state().creationFails) throw std::bad_alloc();
    }
    m_path = kuv::logger::databasePath();
    JournalEntry e;
    e.kind = JournalEntry::Created;
    e.client = this;
    kuv::logger::add(std::move(e));
}

// The entry keeps this object's address after its end; use it only for comparison, never to reach
// the client.
CKuvLoggerClient::~CKuvLoggerClient() {
    JournalEntry e;
    e.kind = JournalEntry::Destroyed;
    e.client = this;
    kuv::logger::add(std::move(e));
}

QString CKuvLoggerClient::lastError() const {
    std::lock_guard lock(m_storage->mutex);
    return m_storage->error;
}

// Opens the database at the first write; a file that cannot be opened is tried again next time.
bool CKuvLoggerClient::store(const KuvHeader* s, const SKuvLoggerStructureId* definitionOf) {
    // Without a path nothing is stored, yet the call counts as a success and is journalled as
    // KLC_OK.
    if (m_path.isEmpty()) return true;
    std::lock_guard lock(m_storage->mutex);
    if (!m_storage->db) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        auto db = std::make_unique<kuv::logger::detail::Database>(m_path, true);
        if (!db->db()) {
            m_storage->error = db->error();
            return false;
        }
        // Kept only once it is open; a failed attempt leaves db null, which is what makes the next
        // write try again.
        m_storage->db = std::move(db);
    }
    const std::int64_t now = kuv::logger::detail::writeTimeNs();
    // A non-null definitionOf selects the definitions table and supplies the identity; otherwise
    // the identity comes from the structure's header.
    const bool ok = definitionOf ? m_storage->db->insertDefinition(s, *definitionOf, now)
                                 : m_storage->db->insertStructure(s, now);
    m_storage->error = ok ? QString() : m_storage->db->error();
    return ok;
}

// Validation comes first because the type test, the copy and the insert all rely on the header.
long CKuvLoggerClient::saveStructureDefinition(const KuvHeader* definition, const SKuvLoggerStructureId& id) {
    if (ktIsStructureValid(definition) != KT_OK) return KLC_E_INVALID;
    if (!(definition->type & KT_DEFINITION_BIT)) return KLC_E_KIND;
    JournalEntry e;
    e.kind = JournalEntry::Definition;
    e.client = this;
    e.id = id;
    e.bytes = kuv::logger::copyOf(definition);
    e.result = store(definition, &id) ? KLC_OK : KLC_E_STORAGE;
    const long result = e.result;
    kuv::logger::add(std::move(e));
    return result;
}

// Takes bytes of any alignment. The size must be a multiple of 8 so that the 64-bit elements hold
// it exactly: 40 bytes become 5 elements.
long CKuvLoggerClient::saveStructureDefinition(const void* bytes, std::uint32_t size, std::uint32_t type,
                                               const SKuvLoggerStructureId& id) {
    if (!bytes || size < KT_MIN_STRUCTURE_SIZE || size % 8 != 0) return KLC_E_INVALID;
    // An aligned copy of exactly the bytes named; the header must agree with the arguments.
    std::vector<std::uint64_t> copy(size / 8);
    std::memcpy(copy.data(), bytes, size);
    const auto* h = reinterpret_cast<const KuvHeader*>(copy.data());
    // The overload called below gets no length, so the header's size must equal the copied size
    // before it is relied on.
    if (h->size != size) return KLC_E_INVALID;
    if (h->type != type || !(type & KT_DEFINITION_BIT)) return KLC_E_KIND;
    return saveStructureDefinition(h, id);
}

// The fault switches act before the structure is looked at: one throws, the other returns
// KLC_E_FAILED, and throwing wins when both are set.
long CKuvLoggerClient::writeStructureToBuff(const KuvHeader* structure) {
    {
        std::lock_guard lock(kuv::logger::state().mutex);
        if (kuv::logger::state().writesThrow) throw std::runtime_error("the logger is not reachable");
        if (kuv::logger::state().writesRefused) return KLC_E_FAILED;
    }
    if (ktIsStructureValid(structure) != KT_OK) return KLC_E_INVALID;
    // Definitions are refused here; they go through saveStructureDefinition, which takes their
    // identity separately.
    if (structure->type & KT_DEFINITION_BIT) return KLC_E_KIND;
    JournalEntry e;
    e.kind = JournalEntry::Structure;
    e.client = this;
    e.id = structure->id;
    e.bytes = kuv::logger::copyOf(structure);
    e.result = store(structure, nullptr) ? KLC_OK : KLC_E_STORAGE;
    const long result = e.result;
    kuv::logger::add(std::move(e));
    return result;
}
