#pragma once
// The logger library: reads back what logger clients stored (KuvLoggerClient.h)
// from one SQLite database file, in the background.
//
//   CLogger log("Logger_name", "/data/run.sqlite", "");
//   std::vector<kuv::sql::KuvRecord> list;
//   if (log.Read(list, start, finish, types, programIds, programNumbers, moduleIds, moduleNumbers) == 0)
//       ... wait until log.GetReadResult(2) is no longer KLG_READ_RUNNING ...
//
// Strings are 8-bit texts in the ANSI code page (the database path may be
// Windows text: it goes through toPosix).
//
// Time strings (StartTime, FinishTime: bounds of the write time, both
// included), local time: "YYYY-MM-DD HH:MM:SS[.fraction]", "YYYY-MM-DDTHH:MM:SS",
// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD" (midnight); also "DD.MM.YYYY" in place of
// the date. Blank or empty: no bound.
//
// Filter strings (types, program identifiers, program numbers, module
// identifiers, module numbers): items separated by ',' ';' or blanks, each a
// number or a range "a-b" (both included), decimal or 0x hexadecimal; a record
// passes when its value matches any item. Blank, empty or "*": everything. A
// type matches on its low 31 bits.
//
// Read appends the records, ordered by write time (then storage order), to the
// list when the read has finished; the list must not be touched while the state
// is KLG_READ_RUNNING, and must outlive the read or the CLogger (the destructor
// ends a running read and waits for it). Stored rows are checked before use: a
// row whose bytes are not a valid structure of its type is skipped. At most
// KLG_MAX_RECORDS records are delivered per read.
#include <KuvTime.h>

#include <QString>

#include <atomic>
#include <ctime>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kuv::sql {

// One logged structure.
struct KuvRecord {
    std::tm writeTime{};                  // local calendar time of the write
    CKuvTime writeInstant;                // the same instant to the nanosecond
    std::int64_t timeSeconds = 0;         // the structure's time field: 64-bit part
    std::uint32_t timeNanoseconds = 0;    // and 32-bit part
    std::vector<std::uint8_t> bytes;      // the whole structure
};

} // namespace kuv::sql

enum : long {
    KLG_OK = 0,
    KLG_E_BUSY = -1,          // a read of this CLogger is still running
    KLG_E_TIME = -2,          // a time string that is not one of the forms above
    KLG_E_FILTER = -3,        // a filter string that is not one of the forms above
    KLG_E_DATABASE = -4,      // no database file
};

// GetReadResult states.
enum : long {
    KLG_READ_NONE = 0,        // no read started
    KLG_READ_RUNNING = 1,
    KLG_READ_FINISHED = 7,    // the records are in the list
    KLG_READ_FAILED = 8,      // the database could not be read (lastError); nothing added
};

constexpr std::size_t KLG_MAX_RECORDS = 1u << 20;

class KUV_API CLogger {
public:
    CLogger(const char* name, const char* database, const char* options);
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Starts a read into list; 0 when started.
    long Read(std::vector<kuv::sql::KuvRecord>& list, const char* startTime, const char* finishTime,
              const char* types, const char* programIds, const char* programNumbers, const char* moduleIds,
              const char* moduleNumbers);
    // The state of the read; threadId 2 is the read thread (other ids: KLG_READ_NONE).
    long GetReadResult(int threadId) const;
    QString lastError() const;
    QString databasePath() const { return m_path; }
    // Rows left out by the last read because their bytes were not valid.
    std::size_t skippedRows() const { return m_skipped.load(); }

    // The parsers of the strings above (for callers that check before reading).
    // A time gives nanoseconds since 1970 UTC; blank gives the open bound.
    static bool ParseTime(const QString& text, bool finish, std::int64_t* ns);
    // A filter gives its ranges (both ends included); blank or "*" gives none: everything passes.
    static bool ParseFilter(const QString& text, std::vector<std::pair<std::uint64_t, std::uint64_t>>* ranges);

private:
    struct ReadState;
    void join();

    QString m_name;
    QString m_path;
    std::unique_ptr<ReadState> m_read;
    std::atomic<long> m_state{KLG_READ_NONE};
    std::atomic<std::size_t> m_skipped{0};
};
