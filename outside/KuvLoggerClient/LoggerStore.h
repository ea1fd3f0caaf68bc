#pragma once
// The logger's database: one SQLite file that the client writes and CLogger
// reads. Internal to the library.
#include <KuvStructure.h>

#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace kuv::logger::detail {

// An open database with the logger's tables; null db when it could not be opened.
class Database {
public:
    // create: make the file and the tables when missing (the client); the reader only opens.
    Database(const QString& path, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* db() const { return m_db; }
    const QString& error() const { return m_error; }

    // One structure or definition row; false (and error()) when it was not stored.
    bool insertStructure(const KuvHeader* s, std::int64_t writeNs);
    bool insertDefinition(const KuvHeader* d, const SKuvLoggerStructureId& id, std::int64_t writeNs);

private:
    bool exec(const char* sql);
    void fail(const char* what);

    sqlite3* m_db = nullptr;
    QString m_error;
};

// The write time of a row now: the injected time when one is set, else the clock.
std::int64_t writeTimeNs();

} // namespace kuv::logger::detail
