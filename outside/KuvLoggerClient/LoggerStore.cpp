/*
 * Opens the SQLite file and inserts structure and definition rows. The constructor either ends
 * with a usable connection or closes it and leaves m_db null with the reason in m_error, and both
 * inserts return false at once on a null connection. Each insert prepares, binds, steps and
 * finalizes its own statement, so no statement outlives a call. Structures accumulate, whereas a
 * definition replaces the earlier one of the same identity.
 */
#include "LoggerStore.h"

#include <QByteArray>

namespace kuv::logger::detail {

namespace {

// Runs at each creating open, hence IF NOT EXISTS. The index matches the reader's time range and
// its order by write_ns, id; the UNIQUE constraint is what lets a new definition replace an old
// one.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS structures("
    " id INTEGER PRIMARY KEY,"
    " write_ns INTEGER NOT NULL,"
    " type INTEGER NOT NULL,"
    " program_id INTEGER NOT NULL,"
    " module_id INTEGER NOT NULL,"
    " program_number INTEGER NOT NULL,"
    " module_instance INTEGER NOT NULL,"
    " time_s INTEGER NOT NULL,"
    " time_ns INTEGER NOT NULL,"
    " bytes BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS structures_write ON structures(write_ns, id);"
    "CREATE TABLE IF NOT EXISTS definitions("
    " id INTEGER PRIMARY KEY,"
    " write_ns INTEGER NOT NULL,"
    " type INTEGER NOT NULL,"
    " program_id INTEGER NOT NULL,"
    " module_id INTEGER NOT NULL,"
    " program_number INTEGER NOT NULL,"
    " module_instance INTEGER NOT NULL,"
    " bytes BLOB NOT NULL,"
    " UNIQUE(type, program_id, module_id, program_number, module_instance));";

// Fills five consecutive parameters starting at first, so an INSERT must name type, program_id,
// module_id, program_number and module_instance in exactly this order.
void bindIdentity(sqlite3_stmt* st, int first, std::uint32_t type, const SKuvLoggerStructureId& id) {
    sqlite3_bind_int64(st, first, std::int64_t(type));
    sqlite3_bind_int64(st, first + 1, std::int64_t(id.programId));   // a u64 kept as its bit pattern
    sqlite3_bind_int64(st, first + 2, std::int64_t(id.moduleId));
    sqlite3_bind_int64(st, first + 3, std::int64_t(id.programNumber));
    sqlite3_bind_int64(st, first + 4, std::int64_t(id.moduleInstance));
}

} // namespace

Database::Database(const QString& path, bool create) {
    const QByteArray file = path.toUtf8();
    // The reader opens for writing too (never creating): a WAL database needs its shared-memory file.
    const int flags = create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE;
    if (file.isEmpty()) {
        m_error = QStringLiteral("no database file");
        return;
    }
    if (sqlite3_open_v2(file.constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // The message is read from the handle, so it must be taken before closing. SQLite usually
        // returns a handle even when opening fails, and that handle needs closing too.
        fail("open");
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // The && chain stops at the first failing statement, whose message exec has already put in
    // m_error.
    if (create && !(exec("PRAGMA journal_mode=WAL;") && exec("PRAGMA synchronous=NORMAL;") && exec(kSchema))) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

Database::~Database() {
    if (m_db) sqlite3_close(m_db);
}

// m_db is null here when SQLite could not allocate a handle, so there is no connection to ask for
// a message.
void Database::fail(const char* what) {
    m_error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                           QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

bool Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    m_error = QString::fromUtf8(message ? message : "error");
    // SQLite allocates the message and leaves it to the caller to free; sqlite3_free accepts null.
    sqlite3_free(message);
    return false;
}

// Reads s->size bytes from s, so the caller must have validated the structure.
bool Database::insertStructure(const KuvHeader* s, std::int64_t writeNs) {
    if (!m_db) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO structures(write_ns, type, program_id, module_id, program_number,"
                           " module_instance, time_s, time_ns, bytes) VALUES(?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr) != SQLITE_OK) {
        fail("prepare");
        return false;
    }
    sqlite3_bind_int64(st, 1, writeNs);
    bindIdentity(st, 2, s->type, s->id);
    sqlite3_bind_int64(st, 7, s->time.GetSeconds());
    sqlite3_bind_int64(st, 8, std::int64_t(s->time.GetNanoseconds()));
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. Parameter 9 follows the
    // identity in 2 to 6 and the time in 7 and 8.
    sqlite3_bind_blob(st, 9, s, int(s->size), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) fail("insert");
    sqlite3_finalize(st);
    return ok;
}

// The identity columns come from id, not from the header of d. A replaced definition is deleted
// and inserted anew, so it gets the new write time and may get another row id.
bool Database::insertDefinition(const KuvHeader* d, const SKuvLoggerStructureId& id, std::int64_t writeNs) {
    if (!m_db) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT OR REPLACE INTO definitions(write_ns, type, program_id, module_id,"
                           " program_number, module_instance, bytes) VALUES(?,?,?,?,?,?,?)",
                           -1, &st, nullptr) != SQLITE_OK) {
        fail("prepare");
        return false;
    }
    sqlite3_bind_int64(st, 1, writeNs);
    bindIdentity(st, 2, d->type, id);
    sqlite3_bind_blob(st, 7, d, int(d->size), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    // The error text is taken before the statement is finalized, while the connection still holds
    // the insert's error.
    if (!ok) fail("insert");
    sqlite3_finalize(st);
    return ok;
}

} // namespace kuv::logger::detail
