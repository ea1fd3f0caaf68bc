// The connection class against real databases: SQLite3 files and the private
// MariaDB server of the fixtures.
#include "DbConnection.h"
#include "DbFixtures.h"

#include <gtest/gtest.h>

#include <kuv/eventlog.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kuv::db;
using kuv::dbtest::MariaDbServer;

namespace {

// One server serves all tests of the process, so tables, users and databases outlast a test. The
// tests therefore take unique data source names and drop the tables they create.
MariaDbServer& server() { return MariaDbServer::instance(); }

// Connects to the private server through a DSN whose PORT was written first.
bool connectMaria(CDbConnection& c, const QString& dsn, int type = kServerMySql,
                  const QString& database = QStringLiteral("kuvtest")) {
    // The port has to be in the data source first, because Connect has no parameter for it. It
    // stays there when Connect writes its own keys, and the empty server name stands for the local
    // machine.
    server().writePort(dsn);
    return c.Connect(QString(), dsn, database, server().user(), server().password(), type);
}

} // namespace

// ---- Texts that reach ODBC and SQL -------------------------------------------

TEST(DbQuoting, IdentifiersAreAlwaysQuoted) {
    // Each dialect doubles only its own quote character: a`b becomes `a``b` for MySQL, while
    // SQLite's double quotes leave the backtick alone. Text that looks like SQL stays inside the
    // quotes as part of the name.
    const struct {
        const char* name;
        const char* mysql;
        const char* sqlite;
    } cases[] = {
        {"plain", "`plain`", "\"plain\""},
        {"a`b", "`a``b`", "\"a`b\""},
        {"a\"b", "`a\"b`", "\"a\"\"b\""},
        {"x`; DROP TABLE t; --", "`x``; DROP TABLE t; --`", "\"x`; DROP TABLE t; --\""},
        {"#", "`#`", "\"#\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.mysql)) << c.name;
        EXPECT_EQ(quoteIdentifier(QString::fromUtf8(c.name), Dialect::Sqlite), QString::fromUtf8(c.sqlite)) << c.name;
    }
    EXPECT_EQ(quoteIdentifier(QStringLiteral("Таблица")), QStringLiteral("`Таблица`"));
    // An empty name or one with a NUL inside gives an empty text and not an empty pair of quotes,
    // so a caller has to test the result before building a statement from it.
    EXPECT_TRUE(quoteIdentifier(QString()).isEmpty());
    EXPECT_TRUE(quoteIdentifier(QStringLiteral("a") + QChar(0) + QStringLiteral("b")).isEmpty());
    // The parts are quoted one by one and joined with a dot. One unusable part makes the whole
    // result empty, so a table is never addressed without its database by mistake.
    EXPECT_EQ(quoteQualifiedIdentifier({QStringLiteral("db"), QStringLiteral("t`1")}), QStringLiteral("`db`.`t``1`"));
    EXPECT_TRUE(quoteQualifiedIdentifier({QStringLiteral("db"), QString()}).isEmpty());
}

TEST(DbQuoting, ConnectionValuesFollowTheBraceRules) {
    // A value goes into braces only when it needs them, and a closing brace inside is doubled: a}b
    // becomes {a}}b}. An opening brace is not doubled, as the last row shows.
    const struct {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"secret", "secret"},
        {"", ""},
        {"a;b", "{a;b}"},
        {"a}b", "{a}}b}"},
        {"{x}", "{{x}}}"},
        {"k=v", "{k=v}"},
        {" lead", "{ lead}"},
        {"pa;ss}w=rd{1", "{pa;ss}}w=rd{1}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteConnectionValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.quoted)) << c.value;
    // Without the braces the semicolon would end the password, and the rest would be read as a
    // second key that sets the user.
    EXPECT_EQ(buildConnectionString({{QStringLiteral("DSN"), QStringLiteral("d")}, {QStringLiteral("PWD"), QStringLiteral("x;UID=root")}}),
              QStringLiteral("DSN=d;PWD={x;UID=root};"));
}

TEST(DbQuoting, AttributeBlockIsNulSeparatedWithADoubleNulEnd) {
    const QString block = buildAttributeBlock({{QStringLiteral("DSN"), QStringLiteral("d")},
                                               {QStringLiteral("SERVER"), QStringLiteral("h;x")}});
    // NUL separates the entries here, so the semicolon in the server name needs no quoting, unlike
    // in a connection string.
    EXPECT_EQ(block, QStringLiteral("DSN=d") + QChar(0) + QStringLiteral("SERVER=h;x") + QChar(0) + QChar(0));
    // A line break in a value, or an equals sign in a key, would turn into another entry once
    // written to the file. Either one makes the whole block empty.
    EXPECT_TRUE(buildAttributeBlock({{QStringLiteral("UID"), QStringLiteral("a\nDriver=evil")}}).isEmpty());
    EXPECT_TRUE(buildAttributeBlock({{QStringLiteral("U=ID"), QStringLiteral("a")}}).isEmpty());
}

TEST(DbQuoting, DsnNames) {
    for (const char* good : {"kuv", "Kuv Data_1", "a-b.c"}) EXPECT_TRUE(isValidDsnName(QString::fromUtf8(good))) << good;
    // The last name has 33 characters, one more than the 32 that ODBC allows. A closing bracket
    // would end the section header in the ini file, and the Cyrillic name is refused as well.
    for (const char* bad : {"", "a]b", "[x", "a;b", "a=b", " lead", "x\ny", "База", "abcdefghijabcdefghijabcdefghijabc"})
        EXPECT_FALSE(isValidDsnName(QString::fromUtf8(bad))) << bad;
}

TEST(DbDrivers, TypesTakeTheirDriversFromTheSetting) {
    EXPECT_EQ(serverTypeTexts(), (QStringList{"MySQL", "Firebird/Interbase", "MariaDB ODBC"}));
    // Texts to types and back; any other text is MySQL, any other index no text.
    for (int t = kServerMySql; t <= kServerMariaDb; ++t) EXPECT_EQ(serverTypeFromText(serverTypeText(t)), t);
    // The texts are compared whole and with their case, so "mysql" and "MariaDB" match no entry
    // and fall back to MySQL like an empty text.
    for (const char* other : {"", "Oracle", "mysql", "MariaDB"}) EXPECT_EQ(serverTypeFromText(QString::fromUtf8(other)), kServerMySql) << other;
    EXPECT_TRUE(serverTypeText(3).isEmpty());
    EXPECT_EQ(driverNameForType(kServerMySql), QStringLiteral("MariaDB Unicode"));
    EXPECT_EQ(driverNameForType(kServerMariaDb), QStringLiteral("MariaDB Unicode"));
    EXPECT_EQ(driverNameForType(kServerFirebird), QStringLiteral("Firebird/InterBase(r) driver"));
    EXPECT_TRUE(driverNameForType(3).isEmpty());
    EXPECT_TRUE(driverNameForType(-1).isEmpty());
    // The driver is set for one type alone, so MySQL keeps its own. An empty name below removes
    // the setting and brings the default back.
    ASSERT_TRUE(setDriverNameForType(kServerMariaDb, QStringLiteral("SQLite3")));
    EXPECT_EQ(driverNameForType(kServerMariaDb), QStringLiteral("SQLite3"));
    EXPECT_EQ(driverNameForType(kServerMySql), QStringLiteral("MariaDB Unicode"));
    ASSERT_TRUE(setDriverNameForType(kServerMariaDb, QString()));
    EXPECT_EQ(driverNameForType(kServerMariaDb), QStringLiteral("MariaDB Unicode"));
    // A type outside the list is refused, while reading the driver of such a type gives an empty
    // name.
    EXPECT_FALSE(setDriverNameForType(7, QStringLiteral("x")));
    EXPECT_TRUE(isDriverInstalled(QStringLiteral("SQLite3")));
    EXPECT_TRUE(driverHasSetup(QStringLiteral("SQLite3")));
    EXPECT_TRUE(isDriverInstalled(QStringLiteral("MariaDB Unicode")));
    // An installed driver may come without a setup library, so writing a data source cannot depend
    // on one; the next test writes its entries for this very driver.
    EXPECT_FALSE(driverHasSetup(QStringLiteral("MariaDB Unicode")));
}

TEST(DbUserDsn, WrittenUpdatedAndKeptApart) {
    ASSERT_TRUE(kuv::dbtest::odbcEnvironment().ok) << kuv::dbtest::odbcEnvironment().error.toStdString();
    const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("dsn"));
    QString why;
    ASSERT_TRUE(writeUserDsn(dsn, QStringLiteral("MariaDB Unicode"),
                             {{QStringLiteral("SERVER"), QStringLiteral("h1")}, {QStringLiteral("PORT"), QStringLiteral("3307")}}, &why))
        << why.toStdString();
    // The second write names SERVER only. Keys that are not named keep their values, so PORT still
    // reads 3307, and connectMaria relies on the same rule.
    ASSERT_TRUE(writeUserDsn(dsn, QStringLiteral("MariaDB Unicode"), {{QStringLiteral("SERVER"), QStringLiteral("h2")}}, &why));
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("SERVER")), QStringLiteral("h2"));
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("PORT")), QStringLiteral("3307"));
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("Driver")), QStringLiteral("MariaDB Unicode"));
    // Nothing of it reaches the system's files.
    QFile sys(kuv::dbtest::odbcEnvironment().folder + QStringLiteral("/odbc.ini"));
    // The system file has to open, otherwise a missing file would pass for one without the entry.
    // The name is unique, so a plain search is enough.
    ASSERT_TRUE(sys.open(QIODevice::ReadOnly));
    EXPECT_FALSE(sys.readAll().contains(dsn.toUtf8()));
    // A value that would start a new line (a new key) is refused.
    EXPECT_FALSE(writeUserDsn(dsn, QStringLiteral("MariaDB Unicode"),
                              {{QStringLiteral("SERVER"), QStringLiteral("h\nDriver=/tmp/evil.so")}}, &why));
    // The refused write must leave the entry as it was and not half changed: the driver is still
    // the one from before.
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("Driver")), QStringLiteral("MariaDB Unicode"));
    EXPECT_FALSE(writeUserDsn(QStringLiteral("a]b"), QStringLiteral("MariaDB Unicode"), {}, &why));
    EXPECT_TRUE(removeUserDsn(dsn));
    EXPECT_TRUE(readUserDsnValue(dsn, QStringLiteral("SERVER")).isEmpty());
}

// ---- Connecting ----------------------------------------------------------------

TEST(DbConnect, MissingSettingsFailBeforeOdbc) {
    CDbConnection c;
    // Each of the three calls lacks one required setting: the data source, the database, then the
    // user.
    EXPECT_FALSE(c.Connect(QString(), QString(), QStringLiteral("db"), QStringLiteral("u"), QString(), kServerMySql));
    EXPECT_FALSE(c.Connect(QString(), QStringLiteral("d"), QString(), QStringLiteral("u"), QString(), kServerMySql));
    EXPECT_FALSE(c.Connect(QString(), QStringLiteral("d"), QStringLiteral("db"), QString(), QString(), kServerMySql));
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.LastError().isEmpty());
    // The check comes before any writing, so the failed calls leave no entry named "d" behind.
    EXPECT_TRUE(readUserDsnValue(QStringLiteral("d"), QStringLiteral("Driver")).isEmpty());
    // Without a connection the calls return false or 0 and do not throw, so a caller cannot tell
    // an empty table from a closed connection by the 0 alone.
    EXPECT_FALSE(c.Execute(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(c.OpenQuery(QStringLiteral("SELECT 1")));
    EXPECT_EQ(c.GetLastId(QStringLiteral("t")), 0);
    EXPECT_EQ(c.GetRowCount(QStringLiteral("`t`")), 0);
}

TEST(DbConnect, FirebirdFailsWithALoggedReason) {
    // Emptied first, so that the single record expected below is the one written by this Connect.
    kuv::clearEventLog();
    CDbConnection c;
    const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("fb"));
    EXPECT_FALSE(c.Connect(QStringLiteral("127.0.0.1"), dsn, QStringLiteral("db"), QStringLiteral("u"),
                           QStringLiteral("FbSecret9"), kServerFirebird));
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("Firebird"))) << c.LastError().toStdString();
    const std::vector<kuv::EventLogRecord> log = kuv::eventLogRecords();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, kuv::EVENTLOG_ERROR_TYPE);
    const QString line = log[0].strings.join(QLatin1Char(' '));
    EXPECT_TRUE(line.contains(QStringLiteral("Firebird/Interbase"))) << line.toStdString();
    // The password was chosen to be easy to search for. It must not appear in the log line, though
    // the line names the server type.
    EXPECT_FALSE(line.contains(QStringLiteral("FbSecret9")));
    // The failed attempt leaves no data source entry behind.
    EXPECT_TRUE(readUserDsnValue(dsn, QStringLiteral("Driver")).isEmpty());
}

TEST(DbConnect, SqliteConnectsReadsAndCloses) {
    const kuv::dbtest::SqliteDsn db = kuv::dbtest::makeSqliteDsn();
    QString why;
    ASSERT_TRUE(kuv::dbtest::sqliteExec(db, {QStringLiteral("CREATE TABLE `t``q` (`#` INTEGER PRIMARY KEY, n INTEGER, "
                                                            "r REAL, s TEXT, e TEXT)"),
                                             QStringLiteral("CREATE TABLE empty (`#` INTEGER)")},
                                        &why))
        << why.toStdString();
    // Points the MySQL type at the SQLite driver. The setting outlasts the connection, so the last
    // line of the test takes it back for the tests that need the real one.
    ASSERT_TRUE(setDriverNameForType(kServerMySql, QString::fromLatin1(kuv::dbtest::kSqliteDriver)));
    CDbConnection c;
    ASSERT_TRUE(c.Connect(QString(), db.dsn, db.databasePath, QStringLiteral("user"), QString(), kServerMySql))
        << c.LastError().toStdString();
    EXPECT_TRUE(c.IsConnected());
    // The dialect follows the driver that answers and not the type passed in, which is
    // kServerMySql here.
    EXPECT_EQ(c.dialect(), Dialect::Sqlite);
    // The empty server name was written as the local address.
    EXPECT_EQ(readUserDsnValue(db.dsn, QStringLiteral("SERVER")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(readUserDsnValue(db.dsn, QStringLiteral("UID")), QStringLiteral("user"));
    EXPECT_EQ(c.GetLastId(QStringLiteral("t`q")), 0);
    const QString injection = QStringLiteral("x'); DELETE FROM \"t`q\"; --");
    // Row i gets the key 10 * i, n = -i and r = 1.5 * i, so the keys are 10, 20 and 30. Row 2
    // carries a text full of SQL, which is bound as a value and has to arrive as plain text.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(c.Execute(QStringLiteral("INSERT INTO \"t`q\" (`#`, n, r, s, e) VALUES (?, ?, ?, ?, ?)"),
                              {i * 10, -i, 1.5 * i, i == 2 ? injection : QStringLiteral("Вход %1").arg(i), QVariant()}))
            << c.LastError().toStdString();
    // Counts the rows of the last statement only, hence 1 after three inserts. GetLastId gives the
    // highest key, 30, and 0 for an empty table.
    EXPECT_EQ(c.AffectedRows(), 1);
    EXPECT_EQ(c.GetLastId(QStringLiteral("t`q")), 30);
    EXPECT_EQ(c.GetLastId(QStringLiteral("empty")), 0);
    // GetRowCount expects a name that is already quoted, while GetLastId, CountRows and
    // TableColumns take the plain name and quote it themselves. Mixing them up would quote twice
    // or not at all.
    EXPECT_EQ(c.GetRowCount(c.QuoteIdentifier(QStringLiteral("t`q"))), 3);
    EXPECT_EQ(c.CountRows(QStringLiteral("empty")), 0);
    EXPECT_EQ(c.TableColumns(QStringLiteral("t`q")), (QStringList{"#", "n", "r", "s", "e"}));

    ASSERT_TRUE(c.OpenQuery(QStringLiteral("SELECT n, r, s, e FROM \"t`q\" ORDER BY `#`")));
    EXPECT_FALSE(c.OpenQuery(QStringLiteral("SELECT 1")));   // one result at a time
    QStringList columns;
    QList<QStringList> rows;
    // Reads the first result to its end, which also shows that the refused second OpenQuery did
    // not disturb it.
    c.FetchAll(columns, rows);
    c.CloseQuery();
    EXPECT_EQ(columns, (QStringList{"n", "r", "s", "e"}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(c.RowsRead(), 3);
    // As texts, reals have six decimals and NULL becomes an empty text, so it can no longer be
    // told from an empty string. Query below keeps the difference.
    EXPECT_EQ(rows[0], (QStringList{"-1", "1.500000", "Вход 1", ""}));
    EXPECT_EQ(rows[1][2], injection);
    EXPECT_EQ(rows[2][0], QStringLiteral("-3"));

    QList<QVariantList> values;
    // The same SQL-like text, bound as the search value, finds exactly the row it was stored in: n
    // = -2 and r = 1.5 * 2 = 3.0.
    ASSERT_TRUE(c.Query(QStringLiteral("SELECT n, r, s, e FROM \"t`q\" WHERE s = ?"), {injection}, &columns, &values));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0][0].toInt(), -2);
    EXPECT_DOUBLE_EQ(values[0][1].toDouble(), 3.0);
    EXPECT_TRUE(values[0][3].isNull());
    // A Cyrillic column name comes back whole, with nothing after it.
    ASSERT_TRUE(c.Query(QStringLiteral("SELECT s AS \"Имя поля\" FROM \"t`q\" LIMIT 1"), {}, &columns, &values));
    EXPECT_EQ(columns, (QStringList{QStringLiteral("Имя поля")}));
    // All three n are negative, so the bound 0 counts all three rows.
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT COUNT(*) FROM \"t`q\" WHERE n < ?"), {0}).toInt(), 3);

    c.Close();
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.Execute(QStringLiteral("DELETE FROM empty")));
    setDriverNameForType(kServerMySql, QString());
}

TEST(DbConnect, MariaDbWithEveryTypeAndAPasswordWithBraces) {
    KUV_REQUIRE_MARIADB();
    // Both types lead to the same driver by default, so they have to give the same dialect, user
    // and database.
    for (int type : {kServerMySql, kServerMariaDb}) {
        CDbConnection c;
        const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("m"));
        ASSERT_TRUE(connectMaria(c, dsn, type)) << c.LastError().toStdString();
        EXPECT_EQ(c.dialect(), Dialect::MySql);
        EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT CURRENT_USER()")).toString(), QStringLiteral("kuvuser@%"));
        EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("DATABASE")), QStringLiteral("kuvtest"));
        EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("UID")), server().user());
        EXPECT_TRUE(readUserDsnValue(dsn, QStringLiteral("PWD")).isEmpty());   // never in the file
        QFile ini(kuv::dbtest::odbcEnvironment().userIniPath);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // Searches the whole user file and not only this entry, so a password left there by
        // another connection would be noticed too.
        EXPECT_FALSE(ini.readAll().contains(server().password().toUtf8()));
        c.Close();
        EXPECT_FALSE(c.IsConnected());
    }
}

TEST(DbConnect, ConnectionsOfManyThreadsKeepEachOthersDataSources) {
    // Every connection rewrites its data source (the database changes each time) while the
    // others read theirs: none finds a half-written file.
    KUV_REQUIRE_MARIADB();
    QString why;
    ASSERT_TRUE(server().createDatabase(QStringLiteral("kuvtest_other"), &why)) << why.toStdString();
    // Four threads with 25 rounds each make 100 connections, and each of them rewrites its entry
    // in the one shared file.
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<QString> dsns;
    for (int t = 0; t < kThreads; ++t) {
        dsns.push_back(kuv::dbtest::uniqueName(QStringLiteral("many")));
        // The ports are written before the threads start. If another writer lost one of them, the
        // next Connect of that thread would miss the private server.
        ASSERT_TRUE(server().writePort(dsns.back()));
    }
    std::atomic<int> failures{0};
    // Each thread writes only to its own slot and the slots are read after the joins, so no lock
    // is needed. The counter is shared and therefore atomic.
    std::vector<std::string> reasons(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                CDbConnection c;
                // Even rounds use kuvtest and odd ones kuvtest_other, so an entry left over from
                // the round before would show as the wrong database.
                const QString database = i % 2 ? QStringLiteral("kuvtest_other") : QStringLiteral("kuvtest");
                if (!c.Connect(QString(), dsns[std::size_t(t)], database, server().user(), server().password(),
                               kServerMariaDb)
                    || c.QueryValue(QStringLiteral("SELECT DATABASE()")).toString() != database) {
                    ++failures;
                    reasons[std::size_t(t)] = c.LastError().toStdString();
                }
            }
        });
    for (std::thread& t : threads) t.join();
    // Four reasons are written out by hand, so a change of kThreads needs a change here too.
    EXPECT_EQ(failures.load(), 0) << reasons[0] << " | " << reasons[1] << " | " << reasons[2] << " | " << reasons[3];
}

TEST(DbConnect, MariaDbWrongPasswordAndNoServer) {
    KUV_REQUIRE_MARIADB();
    CDbConnection c;
    const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("m"));
    server().writePort(dsn);
    EXPECT_FALSE(c.Connect(QString(), dsn, QStringLiteral("kuvtest"), server().user(), QStringLiteral("Wr0ngPass"), kServerMySql));
    EXPECT_FALSE(c.IsConnected());
    // The server's own message has to reach the caller, but without the password that was tried.
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("Access denied"))) << c.LastError().toStdString();
    EXPECT_FALSE(c.LastError().contains(QStringLiteral("Wr0ngPass")));

    // A port nothing listens on: a clear error at once, well inside the login time-out.
    const QString dead = kuv::dbtest::uniqueName(QStringLiteral("dead"));
    // Only the port is prepared here. Connect adds the other keys and keeps this one, so the
    // attempt goes to the closed port.
    ASSERT_TRUE(writeUserDsn(dead, QStringLiteral("MariaDB Unicode"),
                             {{QStringLiteral("PORT"), QString::number(kuv::dbtest::closedLocalPort())}}));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(c.Connect(QStringLiteral("127.0.0.1"), dead, QStringLiteral("kuvtest"), server().user(),
                           server().password(), kServerMySql));
    EXPECT_LT(timer.elapsed(), (kLoginTimeoutSeconds + 3) * 1000);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("connect"), Qt::CaseInsensitive)) << c.LastError().toStdString();
    EXPECT_FALSE(c.LastError().contains(server().password()));
}

TEST(DbConnect, DsnReRegistrationPointsToTheNewDatabase) {
    KUV_REQUIRE_MARIADB();
    QString why;
    ASSERT_TRUE(server().createDatabase(QStringLiteral("kuvother"), &why)) << why.toStdString();
    const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("re"));
    CDbConnection c;
    ASSERT_TRUE(connectMaria(c, dsn)) << c.LastError().toStdString();
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT DATABASE()")).toString(), QStringLiteral("kuvtest"));
    // Connect again without a Close: the old connection is closed first.
    ASSERT_TRUE(c.Connect(QString(), dsn, QStringLiteral("kuvother"), server().user(), server().password(), kServerMariaDb))
        << c.LastError().toStdString();
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT DATABASE()")).toString(), QStringLiteral("kuvother"));
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("DATABASE")), QStringLiteral("kuvother"));
    // The port that connectMaria wrote before the first Connect is still there after the entry was
    // written a second time with another database and type.
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("PORT")), QString::number(server().port()));
}

// ---- Statements and results on MariaDB ---------------------------------------------

TEST(DbResults, MariaDbValueKindsAsTextsAndValues) {
    KUV_REQUIRE_MARIADB();
    CDbConnection c;
    ASSERT_TRUE(connectMaria(c, kuv::dbtest::uniqueName(QStringLiteral("v")))) << c.LastError().toStdString();
    ASSERT_TRUE(c.Execute(QStringLiteral("CREATE TABLE `kinds` (`#` INT AUTO_INCREMENT PRIMARY KEY, ti TINYINT, si SMALLINT, "
                                         "i INT, bi BIGINT, f FLOAT, d DOUBLE, dt DATETIME(6), b BIT(1), "
                                         "bin VARBINARY(8), `Имя` VARCHAR(40), dec1 DECIMAL(8,3), nul INT)")))
        << c.LastError().toStdString();
    // The date and the bit stand in the statement as literals and the other values are bound. The
    // decimal is bound as text, so it does not pass through a binary fraction.
    ASSERT_TRUE(c.Execute(QStringLiteral("INSERT INTO `kinds` (ti, si, i, bi, f, d, dt, b, bin, `Имя`, dec1, nul) "
                                         "VALUES (?, ?, ?, ?, ?, ?, '2024-03-05 06:07:08.123456', b'1', ?, ?, ?, ?)"),
                          {-5, 300, 70000, Q_INT64_C(9000000000), 0.25, 2.5, QByteArray("\x01\x02", 2),
                           QStringLiteral("Вход'\"\\"), QStringLiteral("12.345"), QVariant()}))
        << c.LastError().toStdString();
    QStringList columns;
    QList<QStringList> rows;
    ASSERT_TRUE(c.QueryTexts(QStringLiteral("SELECT ti, si, i, bi, f, d, dt, b, bin, `Имя`, dec1, nul FROM `kinds`"), {},
                             &columns, &rows));
    EXPECT_EQ(columns[9], QStringLiteral("Имя"));
    ASSERT_EQ(rows.size(), 1);
    // In the text form the microseconds are cut to .123, both real types have six decimals, and
    // the bit, the binary value and NULL are all empty. The decimal keeps the three places of its
    // column.
    EXPECT_EQ(rows[0], (QStringList{"-5", "300", "70000", "9000000000", "0.250000", "2.500000",
                                    "2024-03-05 06:07:08.123", "", "", "Вход'\"\\", "12.345", ""}));
    QList<QVariantList> values;
    ASSERT_TRUE(c.Query(QStringLiteral("SELECT i, bi, d, dt, b, bin, nul FROM `kinds` WHERE `Имя` = ?"),
                        {QStringLiteral("Вход'\"\\")}, &columns, &values));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0][0], QVariant(70000));
    EXPECT_EQ(values[0][1].toLongLong(), Q_INT64_C(9000000000));
    EXPECT_EQ(values[0][2].toDouble(), 2.5);
    // Query keeps the types: the date is again cut to 123 ms, and the bit and the binary bytes,
    // which the text form leaves empty, come back as a bool and a byte array.
    EXPECT_EQ(values[0][3].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, 123)));
    EXPECT_EQ(values[0][4], QVariant(true));
    EXPECT_EQ(values[0][5].toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(values[0][6].isNull());
    // The table is new, so its first automatic key is 1. As before, GetLastId takes the plain name
    // and GetRowCount the quoted one.
    EXPECT_EQ(c.GetLastId(QStringLiteral("kinds")), 1);
    EXPECT_EQ(c.GetRowCount(QStringLiteral("`kinds`")), 1);

    // The writer's form reads dates without milliseconds.
    CDbConnection w(CDbConnection::Variant::Writer);
    ASSERT_TRUE(connectMaria(w, kuv::dbtest::uniqueName(QStringLiteral("w"))));
    ASSERT_TRUE(w.QueryTexts(QStringLiteral("SELECT dt FROM `kinds`"), {}, &columns, &rows));
    EXPECT_EQ(rows.value(0).value(0), QStringLiteral("2024-03-05 06:07:08"));
    // The database is shared and the table is created without a check for an old one, so a
    // leftover would make the next CREATE TABLE fail.
    EXPECT_TRUE(c.Execute(QStringLiteral("DROP TABLE `kinds`")));
}

TEST(DbResults, ADatabaseErrorClosesTheFullFormOnly) {
    KUV_REQUIRE_MARIADB();
    CDbConnection full;
    ASSERT_TRUE(connectMaria(full, kuv::dbtest::uniqueName(QStringLiteral("e"))));
    EXPECT_FALSE(full.Execute(QStringLiteral("INSERT INTO `no such table` VALUES (1)")));
    EXPECT_TRUE(full.LastError().contains(QStringLiteral("no such table"))) << full.LastError().toStdString();
    // In the default form a failed statement ends the connection, so the caller has to connect
    // again before the next one. The error text has to survive that close.
    EXPECT_FALSE(full.IsConnected());

    CDbConnection writer(CDbConnection::Variant::Writer);
    ASSERT_TRUE(connectMaria(writer, kuv::dbtest::uniqueName(QStringLiteral("e"))));
    EXPECT_FALSE(writer.Execute(QStringLiteral("INSERT INTO `no such table` VALUES (1)")));
    // Fails in the other way, while opening a result. Neither failure closes the writer, and the
    // query below, 41 + 1, proves that the connection still works.
    EXPECT_FALSE(writer.OpenQuery(QStringLiteral("SELECT * FROM `no such table`")));
    EXPECT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.QueryValue(QStringLiteral("SELECT 41 + ?"), {1}).toInt(), 42);
}

TEST(DbResults, PreparedStatementIsReusedAcrossValues) {
    KUV_REQUIRE_MARIADB();
    CDbConnection c;
    ASSERT_TRUE(connectMaria(c, kuv::dbtest::uniqueName(QStringLiteral("p"))));
    ASSERT_TRUE(c.Execute(QStringLiteral("CREATE TABLE `reuse` (v VARCHAR(100), n DOUBLE)")));
    // The same text is executed each time with values of other lengths: one character, a long
    // text, NULL, then quotes. A buffer sized for the first value would cut the second, and a NULL
    // mark left over would swallow the fourth.
    const QString insert = QStringLiteral("INSERT INTO `reuse` (v, n) VALUES (?, ?)");
    const QStringList texts{QStringLiteral("a"), QStringLiteral("a much longer text than the first one"), QString(),
                            QStringLiteral("'; DROP TABLE `reuse`; --")};
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(c.Execute(insert, {texts[i].isNull() ? QVariant() : QVariant(texts[i]), i + 0.5}))
            << c.LastError().toStdString();
    QList<QStringList> rows;
    // The column names are not wanted, so their pointer is null. Sorting by n, which runs from 0.5
    // to 3.5, gives the rows in the order of insertion.
    ASSERT_TRUE(c.QueryTexts(QStringLiteral("SELECT v, n FROM `reuse` ORDER BY n"), {}, nullptr, &rows));
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < texts.size(); ++i) {
        // NULL comes back as an empty text in this form, which equals a null QString in the
        // comparison.
        EXPECT_EQ(rows[i][0], texts[i].isNull() ? QString() : texts[i]);
        EXPECT_EQ(rows[i][1], QString::asprintf("%f", i + 0.5));
    }
    EXPECT_TRUE(c.Execute(QStringLiteral("DROP TABLE `reuse`")));
}

TEST(DbResults, CancelEndsARunningQueryFromAnotherThread) {
    KUV_REQUIRE_MARIADB();
    CDbConnection c;
    c.SetTimeouts(kLoginTimeoutSeconds, 0);   // no query time-out: only the cancel ends it
    ASSERT_TRUE(connectMaria(c, kuv::dbtest::uniqueName(QStringLiteral("c"))));
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // Cancel is repeated until the query has returned, because a single one could come before
        // the statement runs and would then have nothing to end.
        while (!done.load()) {
            c.Cancel();
            std::this_thread::yield();
        }
    });
    bool ok = false;
    const QVariant v = c.QueryValue(QStringLiteral("SELECT SLEEP(30)"), {}, &ok);
    done = true;
    // The thread uses the connection by reference, so it has to be joined before the connection is
    // destroyed, and done must be set first or the join would never return.
    canceller.join();
    // An interrupted SLEEP gives 1, or the statement fails as cancelled.
    if (ok) {
        EXPECT_EQ(v.toInt(), 1);
    }
}

TEST(DbConnect, OtherTypesAndEmptyPasswords) {
    KUV_REQUIRE_MARIADB();
    // A type without a driver writes no data source: an existing one is used as it is.
    const QString dsn = server().makeDsn(kuv::dbtest::uniqueName(QStringLiteral("old")));
    CDbConnection c;
    // The database name passed here is neither used nor written: the connection opens the one
    // named in the existing entry, which still reads kuvtest afterwards.
    ASSERT_TRUE(c.Connect(QString(), dsn, QStringLiteral("ignored"), server().user(), server().password(), 3))
        << c.LastError().toStdString();
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT DATABASE()")).toString(), QStringLiteral("kuvtest"));
    EXPECT_EQ(readUserDsnValue(dsn, QStringLiteral("DATABASE")), QStringLiteral("kuvtest"));
    // With the same type but no entry to fall back on, there is nothing to connect through, and
    // the failure has to leave a reason.
    EXPECT_FALSE(c.Connect(QString(), kuv::dbtest::uniqueName(QStringLiteral("none")), QStringLiteral("kuvtest"),
                           server().user(), server().password(), 3));
    EXPECT_FALSE(c.LastError().isEmpty());

    // An empty password is sent as an empty PWD and accepted where the server allows it.
    QString why;
    // The user gets SELECT alone, so one account serves both the login without a password and the
    // refused CREATE TABLE at the end.
    ASSERT_TRUE(server().createUser(QStringLiteral("nopass"), QString(), QStringLiteral("kuvtest"), QStringLiteral("SELECT"), &why))
        << why.toStdString();
    const QString open = kuv::dbtest::uniqueName(QStringLiteral("np"));
    server().writePort(open);
    ASSERT_TRUE(c.Connect(QString(), open, QStringLiteral("kuvtest"), QStringLiteral("nopass"), QString(), kServerMariaDb))
        << c.LastError().toStdString();
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT CURRENT_USER()")).toString(), QStringLiteral("nopass@%"));
    // Rights are the server's: this user cannot write.
    EXPECT_FALSE(c.Execute(QStringLiteral("CREATE TABLE `np` (a INT)")));
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("denied"))) << c.LastError().toStdString();
}
