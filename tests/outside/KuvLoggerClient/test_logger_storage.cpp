// The logger stand-ins over their SQLite file: what clients write, CLogger reads
// back in write order with its filters and time bounds; bad strings, missing
// files and damaged rows are refused or skipped, never delivered.
#include <KuvLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The header values that the filters select by, plus the total size in bytes, header included.
struct Spec {
    std::uint32_t type;
    std::uint32_t size;
    std::uint64_t programId;
    std::uint16_t programNumber;
    std::uint32_t moduleId;
    std::uint16_t moduleInstance;
};

// The fill value marks the structure in its bytes and its time: fill 3 gives second 1700000003 and
// nanosecond 750. Different fills therefore give different buffers, which the tests rely on to
// recognise a record. Identifiers and time are set before the close, because the CRC has to match
// them.
std::vector<std::uint8_t> makeStructure(const Spec& s, std::uint8_t fill) {
    std::vector<std::uint8_t> b(s.size, fill);
    auto* h = reinterpret_cast<KuvHeader*>(b.data());
    EXPECT_EQ(ktOpenStructure(h, s.type, s.size), KT_OK);
    h->id = {s.programId, s.moduleId, s.programNumber, s.moduleInstance};
    h->time = CKuvTime(1700000000 + fill, 250u * fill);
    EXPECT_EQ(ktCloseStructure(h), KT_OK);
    return b;
}

// The order is the write order, and the tests refer to rows by index. A changed value or an
// inserted row therefore changes the expected lists of the filter test and the rows picked in the
// others.
const Spec kSpecs[] = {
    {5, 48, 0x1111, 1, 0xA0, 1},
    {6, 64, 0x1111, 2, 0xA0, 2},
    {5, 56, 0x2222, 1, 0xB0, 1},
    {7, 72, 0x2222, 3, 0xB0, 3},
    {0x40000005, 48, 0x3333, 1, 0xC0, 7},
};

// The write times step by one second from 2026-03-01 12:00:00 local time.
CKuvTime writeTimeOf(int i) {
    CKuvTime t;
    CKuvTime::FromLocalFields(2026, 3, 1, 12, 0, i, 0, &t);
    return t;
}

// Gives each test its own database file and a clock that advances one second per call, so row i of
// kSpecs is stored with writeTimeOf(i).
class LoggerStorage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The folder "sub" is not created here; the write itself has to bring it into being.
        path = dir.filePath(QStringLiteral("sub/run.sqlite"));
        kuv::logger::setDatabasePath(path);
        kuv::logger::clearJournal();
        step = 0;
        // The lambda holds a pointer to this fixture, so TearDown has to take the clock away
        // before the object is gone.
        kuv::logger::setWriteClock([this] { return writeTimeOf(step++); });
    }
    void TearDown() override {
        kuv::logger::setWriteClock({});
        kuv::logger::resetDatabasePath();
        kuv::logger::clearFaults();
    }
    // Fills run from 1 to 5, and written[i] stays parallel to kSpecs[i]. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void writeAll() {
        CKuvLoggerClient client(false);
        for (std::size_t i = 0; i < std::size(kSpecs); ++i) {
            written.push_back(makeStructure(kSpecs[i], std::uint8_t(i + 1)));
            ASSERT_EQ(client.writeStructureToBuff(reinterpret_cast<const KuvHeader*>(written.back().data())), KLC_OK)
                << client.lastError().toStdString();
        }
    }
    // Runs one read to its end. A refusal by Read comes back at once as its own code; otherwise
    // the result is the final state of the read. The reader fills the list while it is running, so
    // the caller gets it back only after the wait.
    long readInto(std::vector<kuv::sql::KuvRecord>& list, const char* start, const char* finish, const char* types,
                  const char* programIds, const char* programNumbers, const char* moduleIds,
                  const char* moduleNumbers, const QString& file = {}) {
        CLogger log("Logger_test", (file.isEmpty() ? path : file).toLocal8Bit().constData(), "");
        const long rc = log.Read(list, start, finish, types, programIds, programNumbers, moduleIds, moduleNumbers);
        if (rc != KLG_OK) return rc;
        while (log.GetReadResult(2) == KLG_READ_RUNNING) std::this_thread::yield();
        // Taken over before the local CLogger is destroyed, so that tests can look at them after
        // the return.
        lastError = log.lastError();
        skipped = log.skippedRows();
        return log.GetReadResult(2);
    }

    QTemporaryDir dir;
    QString path;
    int step = 0;
    std::vector<std::vector<std::uint8_t>> written;
    QString lastError;
    std::size_t skipped = 0;
};

TEST_F(LoggerStorage, WhatIsWrittenReadsBackInWriteOrderWithItsTimes) {
    writeAll();
    std::vector<kuv::sql::KuvRecord> list;
    ASSERT_EQ(readInto(list, "", "", "", "", "", "", ""), KLG_READ_FINISHED) << lastError.toStdString();
    ASSERT_EQ(list.size(), std::size(kSpecs));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].bytes, written[i]) << i;
        EXPECT_EQ(list[i].writeInstant, writeTimeOf(int(i))) << i;
        // The tm fields count years from 1900 and months from 0, so 126 and 2 stand for March
        // 2026.
        EXPECT_EQ(list[i].writeTime.tm_year, 126);
        EXPECT_EQ(list[i].writeTime.tm_mon, 2);
        EXPECT_EQ(list[i].writeTime.tm_hour, 12);
        EXPECT_EQ(list[i].writeTime.tm_sec, int(i));
        // This is the time from the structure's header, set by makeStructure. It is independent of
        // the write time checked above.
        EXPECT_EQ(list[i].timeSeconds, 1700000000 + std::int64_t(i + 1));
        EXPECT_EQ(list[i].timeNanoseconds, 250u * std::uint32_t(i + 1));
    }
    // A second read extends the list.
    ASSERT_EQ(readInto(list, "", "", "6", "", "", "", ""), KLG_READ_FINISHED);
    ASSERT_EQ(list.size(), std::size(kSpecs) + 1);
    EXPECT_EQ(list.back().bytes, written[1]);
}

TEST_F(LoggerStorage, FiltersAndTimeBoundsPickTheRecords) {
    writeAll();
    // Filters of different columns must all match: type 5 alone gives rows 0 and 2, and with
    // program 0x1111 only row 0 is left. Within one filter, single values, ranges, decimal and
    // hexadecimal numbers can be used; 4369 and 13107 are 0x1111 and 0x3333.
    struct Case {
        const char* start;
        const char* finish;
        const char* types;
        const char* programIds;
        const char* programNumbers;
        const char* moduleIds;
        const char* moduleNumbers;
        // Indexes into kSpecs in write order. A finish bound covers the whole of its last given
        // unit: "12:00" takes in the rows written at seconds 0 to 4, and a bare date reaches to
        // the end of that day.
        std::vector<int> expected;
    } cases[] = {
        {"", "", "5", "", "", "", "", {0, 2}},
        {"", "", "0x40000005", "", "", "", "", {4}},
        {"", "", "0x6;7", "", "", "", "", {1, 3}},
        {"", "", "6-7", "", "", "", "", {1, 3}},
        {"", "", "*", "0x2222", "", "", "", {2, 3}},
        {"", "", "", "4369 13107", "", "", "", {0, 1, 4}},
        {"", "", "", "", "1", "", "", {0, 2, 4}},
        {"", "", "", "", "", "0xB0-0xC0", "", {2, 3, 4}},
        {"", "", "", "", "", "", "2-3", {1, 3}},
        {"", "", "5", "0x1111", "", "", "", {0}},
        {"2026-03-01 12:00:01", "", "", "", "", "", "", {1, 2, 3, 4}},
        {"", "2026-03-01 12:00:02", "", "", "", "", "", {0, 1, 2}},   // a finish second is whole
        {"2026-03-01T12:00:01", "2026-03-01 12:00:03.0", "", "", "", "", "", {1, 2, 3}},
        {"01.03.2026 12:00:03", "01.03.2026", "", "", "", "", "", {3, 4}},
        {"2026-03-02", "", "", "", "", "", "", {}},
        {"2026-03-01", "2026-03-01 12:00", "", "", "", "", "", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<kuv::sql::KuvRecord> list;
        ASSERT_EQ(readInto(list, c.start, c.finish, c.types, c.programIds, c.programNumbers, c.moduleIds,
                           c.moduleNumbers),
                  KLG_READ_FINISHED);
        // Turns each record back into its row index by comparing bytes. The indexes are collected
        // in list order, so the comparison below checks the order as well as the selection.
        std::vector<int> got;
        for (const auto& r : list)
            for (std::size_t i = 0; i < written.size(); ++i)
                if (r.bytes == written[i]) got.push_back(int(i));
        EXPECT_EQ(got, c.expected) << c.start << " | " << c.finish << " | " << c.types << " | " << c.programIds
                                   << " | " << c.programNumbers << " | " << c.moduleIds << " | " << c.moduleNumbers;
    }
}

TEST_F(LoggerStorage, BadStringsAreRefusedAndTheListKept) {
    writeAll();
    // The times fail by form, by calendar (month 13, 30 February, hour 25) or by range: signed
    // 64-bit nanoseconds from 1970 reach only from 1677 to 2262. The filters fail on words, a
    // descending range, a stray letter and a prefix without digits.
    struct Case {
        const char* start;
        const char* finish;
        const char* types;
        long rc;
    } cases[] = {
        {"yesterday", "", "", KLG_E_TIME},
        {"2026-13-01", "", "", KLG_E_TIME},
        {"", "2026-02-30 10:00:00", "", KLG_E_TIME},
        {"", "2026-03-01 25:00", "", KLG_E_TIME},
        {"4052-03-01 12:00:01.5", "", "", KLG_E_TIME},   // beyond 64-bit nanoseconds
        {"", "01.01.1000", "", KLG_E_TIME},
        {"", "", "five", KLG_E_FILTER},
        {"", "", "7-5", KLG_E_FILTER},
        {"", "", "5,,x", KLG_E_FILTER},
        {"", "", "0x", KLG_E_FILTER},
    };
    for (const Case& c : cases) {
        // Starts with one record, so a size of 1 afterwards shows that the refused call neither
        // cleared nor extended the list.
        std::vector<kuv::sql::KuvRecord> list(1);
        // A new object for each row, so the error text and the KLG_READ_NONE state cannot stem
        // from an earlier refusal.
        CLogger log("Logger_test", path.toLocal8Bit().constData(), "");
        EXPECT_EQ(log.Read(list, c.start, c.finish, c.types, "", "", "", ""), c.rc) << c.start << c.finish << c.types;
        EXPECT_EQ(log.GetReadResult(2), KLG_READ_NONE);
        EXPECT_FALSE(log.lastError().isEmpty());
        EXPECT_EQ(list.size(), 1u);
    }
    std::vector<kuv::sql::KuvRecord> list;
    CLogger none("Logger_test", "", "");
    EXPECT_EQ(none.Read(list, "", "", "", "", "", "", ""), KLG_E_DATABASE);
    // A file that is not there: the read starts and fails; nothing is added, nothing is made.
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    // KLG_READ_FAILED is the outcome of a read that had started, unlike the refusals above, where
    // Read itself returns the error.
    EXPECT_EQ(readInto(list, "", "", "", "", "", "", "", missing), KLG_READ_FAILED);
    EXPECT_TRUE(list.empty());
    // sqlite3_open creates a missing file by default, so this check fails if the reader opens its
    // database that way.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(LoggerStorage, DamagedRowsAreSkipped) {
    writeAll();
    sqlite3* db = nullptr;
    // sqlite3_open takes its file name in UTF-8, hence toUtf8 here, while CLogger is given the
    // local 8-bit form. In the updates below, substr counts from 1: the first one replaces byte 41
    // and keeps the length.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // A flipped payload byte (CRC), a row cut short, a row whose type column lies.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE structures SET bytes = substr(bytes, 1, 40) || x'FF' || substr(bytes, 42) WHERE id = 1;"
                           "UPDATE structures SET bytes = substr(bytes, 1, 40) WHERE id = 2;"
                           "UPDATE structures SET type = 9 WHERE id = 3;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::vector<kuv::sql::KuvRecord> list;
    ASSERT_EQ(readInto(list, "", "", "", "", "", "", ""), KLG_READ_FINISHED);
    // Rows 1 to 3 are each damaged in a different way and counted once. The read still finishes
    // and delivers the two intact ones.
    EXPECT_EQ(skipped, 3u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bytes, written[3]);
    EXPECT_EQ(list[1].bytes, written[4]);
}

TEST_F(LoggerStorage, DefinitionsAreStoredOncePerSender) {
    // Only the type is taken from this Spec; the header's size is written by hand below, and its
    // identifiers stay zero.
    Spec d{0x80000005u, 56, 0, 0, 0, 0};
    std::vector<std::uint8_t> def(56, 0);
    auto* h = reinterpret_cast<KuvHeader*>(def.data());
    h->size = 56;
    h->type = d.type;
    ASSERT_EQ(ktCloseStructure(h), KT_OK);
    const SKuvLoggerStructureId id{0x1111, 0xA0, 1, 1};
    {
        CKuvLoggerClient client(false);
        EXPECT_EQ(client.saveStructureDefinition(h, id), KLC_OK);
        EXPECT_EQ(client.saveStructureDefinition(h, id), KLC_OK);
        // Differs from the stored id only in the module instance, which is enough to count as
        // another sender. Three accepted calls therefore leave two rows.
        EXPECT_EQ(client.saveStructureDefinition(h, SKuvLoggerStructureId{0x1111, 0xA0, 1, 2}), KLC_OK);
        // A definition is not a structure to log: refused, not stored.
        EXPECT_EQ(client.writeStructureToBuff(h), KLC_E_KIND);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Runs a query that yields one row and returns its first column as an integer. The statement
    // is finalized each time, as an open one would keep sqlite3_close from closing the connection.
    auto count = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("SELECT count(*) FROM definitions"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM structures"), 0);
    sqlite3_close(db);
}

// The journal is independent of the storage: a write is recorded with its result whether storage
// is off, or fails.
TEST_F(LoggerStorage, StorageOffOrUnwritableStillJournals) {
    std::vector<std::uint8_t> s = makeStructure(kSpecs[0], 1);
    const auto* h = reinterpret_cast<const KuvHeader*>(s.data());
    kuv::logger::setDatabasePath(QString());
    {
        CKuvLoggerClient off(false);
        EXPECT_TRUE(off.databasePath().isEmpty());
        EXPECT_EQ(off.writeStructureToBuff(h), KLC_OK);
    }
    // A folder where the file should be: not stored, said so, journaled with the result.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.sqlite"))));
    kuv::logger::setDatabasePath(dir.filePath(QStringLiteral("folder.sqlite")));
    // SQLite cannot open a folder as a database, so the write fails in storage although the
    // structure itself is valid.
    CKuvLoggerClient bad(false);
    EXPECT_EQ(bad.writeStructureToBuff(h), KLC_E_STORAGE);
    EXPECT_FALSE(bad.lastError().isEmpty());
    const auto j = kuv::logger::journal(kuv::logger::JournalEntry::Structure);
    // One entry from each client, in call order; the failed write is there too, and only its
    // result differs.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].result, KLC_OK);
    EXPECT_EQ(j[1].result, KLC_E_STORAGE);
    // The default file lies under the data folder.
    kuv::logger::resetDatabasePath();
    // Removed so that a value from the environment of the test run cannot stand in for the default
    // path.
    qunsetenv("KUV_LOGGER_DATABASE");
    EXPECT_TRUE(kuv::logger::databasePath().endsWith(QStringLiteral("/kuvview/logger/kuvlogger.sqlite")));
}

} // namespace
