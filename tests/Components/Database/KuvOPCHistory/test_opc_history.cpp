// The historical-data writer through the test host against the private MariaDB
// server (rows read back) and a SQLite3 file: rows in both modes with their
// values by type and their quality marks, the connection only while running,
// names quoted and values bound, and tables that do not fit.
#include <component_rig.h>
#include <test_host.h>

#include <DbConnection.h>
#include <DbFixtures.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::dbtest::MariaDbServer;

namespace {

// Drives the component the way a project would: properties are put by number, values are sent to
// its contacts, and the results are read back from the database over a separate connection. Rows
// are written by a worker after the send returns, so checks poll until the expected count shows
// up. The MariaDB tests follow one order: make the table, set the properties, switch run mode on,
// send, read the rows, switch it off. They share one server, and the connection count covers its
// whole test user, so a connection left open by one test would upset the next.
const QString kProgId = QStringLiteral("Kuv.OPCHistory.1");

// Property numbers as the host passes them to put and get; they have to match the component's own
// numbering. makeWriter leaves kIP at its default.
enum : DISPID { kIP = 1, kDSN = 2, kDatabase = 3, kUser = 4, kPassword = 5, kTable = 6, kType = 7 };

MariaDbServer& server() { return MariaDbServer::instance(); }

class History : public ::testing::Test {
protected:
    // The ProgID can be found and created once its module is registered, so this runs before the
    // body of a test.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvOPCHistory")); }

    // A writer with the settings of the private server and a table.
    TestHost::Component& makeWriter(const QString& table, const QString& mode = QStringLiteral("Авто")) {
        TestHost::Component& c = host.create(kProgId, true);
        // A fresh DSN name per writer keeps the settings of one test from reaching another. The
        // port is stored under that name before the component is told to use it.
        const QString dsn = kuv::dbtest::uniqueName(QStringLiteral("hist"));
        server().writePort(dsn);
        host.put(c, kDSN, Variant(dsn));
        host.put(c, kDatabase, Variant(server().database()));
        host.put(c, kUser, Variant(server().user()));
        host.put(c, kPassword, Variant(server().password()));
        host.put(c, kTable, Variant(table));
        // An automatic writer needs no mode from the caller. Run mode stays off here, so a test
        // can still change a property, such as the password, before the first connection.
        host.put(c, kType, Variant(mode));
        return c;
    }
    // A four-column table of the usual form; the value column as given.
    void makeTable(const QString& name, const QString& valueType = QStringLiteral("DOUBLE")) {
        QString why;
        // The old table is dropped first, so rows from an earlier run can't add to the counts.
        // Both names go in through one arg call, which fills %1 and %2 in a single pass, so a
        // percent sign inside a table name is not taken for a placeholder.
        ASSERT_TRUE(server().adminExec({QStringLiteral("DROP TABLE IF EXISTS `kuvtest`.%1").arg(quoted(name)),
                                        QStringLiteral("CREATE TABLE `kuvtest`.%1 (`id` INT AUTO_INCREMENT PRIMARY KEY, "
                                                       "`Время` DATETIME, `Значение` %2, `Качество` VARCHAR(20))")
                                            .arg(quoted(name), valueType)},
                                       &why))
            << why.toStdString();
    }
    static QString quoted(const QString& name) { return db::quoteIdentifier(name); }
    // The rows (value, quality, whether the time is set and recent) in order, once the
    // writer's worker has written the number expected (a generous bound), and again a moment
    // later, so that a row too many is seen too.
    QList<QStringList> rows(const QString& table, qsizetype expected) {
        // Polls for up to 500 x 20 ms, about 10 seconds plus query time. With expected 0 the first
        // read ends the loop at once, and the 300 ms wait with the second read is what catches an
        // unwanted row. The third field is "1" when the stored time lies within 600 seconds of the
        // server's clock; a missing time gives NULL and so does not match "1".
        QList<QStringList> out;
        QString why;
        const auto read = [&] {
            out.clear();
            EXPECT_TRUE(server().adminQuery(
                QStringLiteral("SELECT `Значение`, `Качество`, ABS(TIMESTAMPDIFF(SECOND, `Время`, NOW())) < 600 "
                               "FROM `kuvtest`.%1 ORDER BY `id`").arg(quoted(table)),
                &out, &why))
                << why.toStdString();
        };
        for (int i = 0; i < 500; ++i) {
            read();
            if (out.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        read();
        return out;
    }
    // Connections of the test user the server has open, once the count is the
    // expected one (the server ends a closed connection's thread a moment later,
    // later still on a loaded machine: a generous bound).
    int userConnections(int expected) {
        // Waits up to 1500 x 20 ms, about 30 seconds, and returns the last count, so a failed
        // check shows the real number. The user name is written out in the query and must stay
        // equal to server().user(). The query itself runs under another user, otherwise a count of
        // 0 could not be reached.
        int n = -1;
        for (int i = 0; i < 1500; ++i) {
            QList<QStringList> out;
            server().adminQuery(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'kuvuser'"), &out);
            n = out.value(0).value(0).toInt();
            if (n == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return n;
    }

    TestHost host;
};

} // namespace

TEST_F(History, RegistersWithItsContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Исторические данные"));
    TestHost::Component& c = host.create(kProgId, false);
    const auto& pins = announced(host, c);
    // Contacts are keyed from 1, not 0: four entries and at(4) is valid. Hence the i + 1 below,
    // where row 0 of the table describes contact 1.
    ASSERT_EQ(pins.size(), 4u);
    const struct {
        const char* name;
        const char* description;
        float y;
        std::int32_t type, kind;
        bool flag1;
    } expected[] = {
        {"Вход", "Добавление значения в Исторический сервер", 0.25f, IN_SIGNAL, VALUE_FLOAT, true},
        {"Качество", "Метка качества добавляемого значения", 0.5f, IN_BOOL, VALUE_LONG, false},
        {"Синхро", "Записать данные", 0.75f, IN_BOOL, VALUE_LONG, true},
    };
    for (int i = 0; i < 3; ++i) {
        const AnnouncedContact& p = pins.at(i + 1);
        EXPECT_EQ(p.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(p.description, QString::fromUtf8(expected[i].description));
        EXPECT_FLOAT_EQ(p.x, 0.0f);
        EXPECT_FLOAT_EQ(p.y, expected[i].y);
        EXPECT_EQ(p.kind, CONTACT_INPUT);
        EXPECT_EQ(p.contactType, expected[i].type);
        EXPECT_EQ(p.valueKind, expected[i].kind);
        EXPECT_EQ(p.flag1, expected[i].flag1);
    }
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(host.get(c, kIP).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(host.get(c, kType).toString(), QStringLiteral("Авто"));
    host.put(c, kType, Variant(QStringLiteral("Вручную")));
    EXPECT_EQ(host.get(c, kType).toString(), QStringLiteral("Вручную"));
    // An unknown mode falls back to automatic instead of keeping the last good one: the property
    // held "Вручную" just before and reads "Авто" after.
    host.put(c, kType, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(c, kType).toString(), QStringLiteral("Авто"));
}

TEST_F(History, PasswordIsKeptProtectedAcrossASave) {
    // An old project's clear value loads; the property shows only the protected form.
    TestHost::Component& c = host.create(kProgId, false);
    PropertyBag old;
    old.set(QStringLiteral("_Version"), Variant(std::int32_t(0x30000)));
    old.set(QStringLiteral("IP-адрес сервера"), Variant(QStringLiteral("10.1.2.3")));
    old.set(QStringLiteral("Источник данных (DSN)"), Variant(QStringLiteral("hist")));
    // The semicolon and closing brace have a meaning of their own in ODBC connection strings, so
    // the value shows that such characters come through the protection unchanged.
    old.set(QStringLiteral("Пароль пользователя"), Variant(QStringLiteral("Old;Secret}")));
    old.set(QStringLiteral("Таблица"), Variant(QStringLiteral("t")));
    ASSERT_EQ(persist(c)->Load(old), S_OK);
    const QString token = host.get(c, kPassword).toString();
    EXPECT_TRUE(kuv::dbtest::isProtectedFormOf(token, QStringLiteral("Old;Secret}")));
    EXPECT_EQ(host.get(c, kDSN).toString(), QStringLiteral("hist"));
    EXPECT_EQ(host.get(c, kTable).toString(), QStringLiteral("t"));
    EXPECT_EQ(host.get(c, kIP).toString(), QStringLiteral("10.1.2.3"));   // the stored address is kept
    // A save holds the protected form, never the clear text, and a reopen brings it back.
    PropertyBag saved;
    ASSERT_EQ(persist(c)->Save(saved), S_OK);
    // Goes through the whole bag, not just the password entry, so a clear copy under another name
    // would fail too. The text searched for leaves off the last character, which also catches a
    // shortened copy.
    for (const auto& [name, value] : saved.items())
        EXPECT_FALSE(value.toString().contains(QStringLiteral("Old;Secret"))) << name.toStdString();
    ASSERT_TRUE(saved.contains(QStringLiteral("Пароль пользователя")));
    EXPECT_TRUE(kuv::dbtest::isProtectedFormOf(saved.find(QStringLiteral("Пароль пользователя"))->toString(),
                                               QStringLiteral("Old;Secret}")));
    ASSERT_TRUE(saved.contains(QStringLiteral("Таблица")));
    EXPECT_EQ(saved.find(QStringLiteral("IP-адрес сервера"))->toString(), QStringLiteral("10.1.2.3"));
    // Load has to accept both forms: clear text, as above, and the protected form from a save.
    // Protecting the saved token a second time would make the last check fail.
    TestHost::Component& reopened = host.create(kProgId, false);
    ASSERT_EQ(persist(reopened)->Load(saved), S_OK);
    EXPECT_TRUE(kuv::dbtest::isProtectedFormOf(host.get(reopened, kPassword).toString(), QStringLiteral("Old;Secret}")));
}

TEST_F(History, ASavedProjectConnectsWithItsPassword) {
    KUV_REQUIRE_MARIADB();
    makeTable(QStringLiteral("hist_saved"));
    PropertyBag saved;
    {
        TestHost::Component& c = makeWriter(QStringLiteral("hist_saved"));
        ASSERT_EQ(persist(c)->Save(saved), S_OK);
        // The first writer is gone before the second is made, and it was not run, so the single
        // connection counted below belongs to the reopened one. That connection can open only if
        // the password was recovered from its saved form.
        host.destroy(c);
    }
    for (const auto& [name, value] : saved.items())
        EXPECT_FALSE(value.toString().contains(server().password())) << name.toStdString();
    TestHost::Component& c = host.create(kProgId, true);
    ASSERT_EQ(persist(c)->Load(saved), S_OK);
    host.runMode(c, true);
    EXPECT_EQ(userConnections(1), 1);
    host.sendFloat(c, 1, 4.0f);
    EXPECT_EQ(rows(QStringLiteral("hist_saved"), 1).size(), 1);
    host.runMode(c, false);
}

TEST_F(History, AutomaticModeWritesEveryValueWithItsTypeAndQuality) {
    KUV_REQUIRE_MARIADB();
    makeTable(QStringLiteral("hist_auto"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_auto"));
    EXPECT_EQ(userConnections(0), 0);   // the design settings open nothing
    host.runMode(c, true);
    EXPECT_EQ(userConnections(1), 1);
    host.sendFloat(c, 1, 1.5f);                 // nothing on contact 2 yet: "Плохо"
    // A quality change alone adds no row; it marks the values that follow. Zero gives "Плохо" and
    // a nonzero number "Хорошо", whether it comes as an integer or a float: 1 and -2.0 are good,
    // 0.0 is bad.
    host.sendLong(c, 2, 1);
    host.sendLong(c, 1, 7);                     // an integer is the number 7, not float bits
    host.sendValue(c, 2, floatBits(0.0f), VT_KUV_FLOAT);
    // 0.1f widened to double is about 0.10000000149, yet the row must read "0.1". This fits the
    // six-decimal text form that the text column test shows.
    host.sendFloat(c, 1, 0.1f);
    host.sendValue(c, 2, floatBits(-2.0f), VT_KUV_FLOAT);
    host.sendText(c, 1, QStringLiteral("42"));  // a text carries no number: no row
    // The pulse repeats 0.1, so the text before it did not replace the held value. The quality is
    // the one at the time of the pulse: the same 0.1 was "Плохо" in row 3 and is "Хорошо" in row
    // 4. Going back to 0 writes nothing.
    host.sendLong(c, 3, 1);                     // a pulse writes an extra row of the last value
    host.sendLong(c, 3, 0);
    const QList<QStringList> got = rows(QStringLiteral("hist_auto"), 4);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], (QStringList{"1.5", "Плохо", "1"}));
    EXPECT_EQ(got[1], (QStringList{"7", "Хорошо", "1"}));
    EXPECT_EQ(got[2], (QStringList{"0.1", "Плохо", "1"}));
    EXPECT_EQ(got[3], (QStringList{"0.1", "Хорошо", "1"}));
    host.runMode(c, false);
    EXPECT_EQ(userConnections(0), 0);
    host.sendFloat(c, 1, 9.0f);   // not running: nothing written
    // Still four rows after the extra wait in rows, so the 9.0 was neither written nor kept for
    // later.
    EXPECT_EQ(rows(QStringLiteral("hist_auto"), 4).size(), 4);
}

TEST_F(History, ManualModeWritesOnAPulseOnly) {
    KUV_REQUIRE_MARIADB();
    makeTable(QStringLiteral("hist_manual"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_manual"), QStringLiteral("Вручную"));
    host.runMode(c, true);
    host.sendFloat(c, 1, 3.25f);
    host.sendFloat(c, 1, 4.5f);
    // Zero on contact 3 is not a pulse. The two values before it are just held, the later
    // replacing the earlier, so 3.25 does not appear in any row.
    host.sendLong(c, 3, 0);
    EXPECT_TRUE(rows(QStringLiteral("hist_manual"), 0).isEmpty());
    host.sendLong(c, 2, 5);
    host.sendLong(c, 3, 1);
    // Contact 3 does not return to zero between the two sends, yet two rows are expected: a
    // nonzero value triggers a write by itself, with no rising edge needed. A float counts as well
    // as an integer.
    host.sendValue(c, 3, floatBits(1.0f), VT_KUV_FLOAT);
    const QList<QStringList> got = rows(QStringLiteral("hist_manual"), 2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], (QStringList{"4.5", "Хорошо", "1"}));
    EXPECT_EQ(got[1], got[0]);
    host.runMode(c, false);
}

TEST_F(History, TextValueColumnTakesTheFixedDecimalForm) {
    KUV_REQUIRE_MARIADB();
    // A DOUBLE column would turn "2.500000" back into 2.5; a text column keeps the characters as
    // they were sent, so the six decimals can be seen.
    makeTable(QStringLiteral("hist_text"), QStringLiteral("VARCHAR(40)"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_text"));
    host.runMode(c, true);
    host.sendFloat(c, 1, 2.5f);
    host.sendLong(c, 1, -3);
    const QList<QStringList> got = rows(QStringLiteral("hist_text"), 2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0][0], QStringLiteral("2.500000"));
    EXPECT_EQ(got[1][0], QStringLiteral("-3.000000"));
    host.runMode(c, false);
}

TEST_F(History, NamesAreQuotedWhateverTheyHold) {
    KUV_REQUIRE_MARIADB();
    // The backtick is the hard part, since it would end a quoted name unless doubled. The rest is
    // ordinary text inside the quotes. The row must land in the table of exactly this name, which
    // makeTable creates with the same quoting.
    const QString table = QStringLiteral("h`ist'); DROP TABLE x; --");
    makeTable(table);
    TestHost::Component& c = makeWriter(table);
    host.runMode(c, true);
    host.sendFloat(c, 1, 8.0f);
    const QList<QStringList> got = rows(table, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0][0], QStringLiteral("8"));
    host.runMode(c, false);
}

TEST_F(History, TablesThatDoNotFitWriteNothingAndKeepTheConnection) {
    KUV_REQUIRE_MARIADB();
    QString why;
    ASSERT_TRUE(server().adminExec({QStringLiteral("CREATE TABLE IF NOT EXISTS `kuvtest`.`hist_one` (`id` INT)")}, &why))
        << why.toStdString();
    makeTable(QStringLiteral("hist_second"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_one"));
    host.runMode(c, true);
    host.sendFloat(c, 1, 1.0f);   // an empty column list: the server refuses it
    EXPECT_EQ(userConnections(1), 1);
    // There is no row to poll for, so a fixed wait gives the worker time to try. The rows helper
    // can't be used on this table, as it selects columns that hist_one does not have.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QList<QStringList> count;
    ASSERT_TRUE(server().adminQuery(QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`hist_one`"), &count));
    EXPECT_EQ(count.value(0).value(0), QStringLiteral("0"));
    // A new table during the run takes the old column names until the next start.
    host.put(c, kTable, Variant(QStringLiteral("hist_second")));
    host.sendFloat(c, 1, 2.0f);
    EXPECT_TRUE(rows(QStringLiteral("hist_second"), 0).isEmpty());
    // Stopping and starting makes the writer take the column names of the new table. Just one row,
    // the 3.0, is expected: a row the server refused is dropped, unlike one that waits for a
    // connection.
    host.runMode(c, false);
    host.runMode(c, true);
    host.sendFloat(c, 1, 3.0f);
    ASSERT_EQ(rows(QStringLiteral("hist_second"), 1).size(), 1);
    host.runMode(c, false);
}

TEST_F(History, WithoutAConnectionValuesWaitForIt) {
    KUV_REQUIRE_MARIADB();
    makeTable(QStringLiteral("hist_denied"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_denied"));
    host.put(c, kPassword, Variant(QStringLiteral("not the password")));
    host.runMode(c, true);
    // The send returns 0 even with no connection; the value is held for the worker instead of
    // being reported as an error.
    EXPECT_EQ(host.sendFloat(c, 1, 1.0f), 0);
    EXPECT_EQ(userConnections(0), 0);
    EXPECT_TRUE(rows(QStringLiteral("hist_denied"), 0).isEmpty());
    // The right password during the run connects (closing nothing twice) and writes the waiting row first.
    host.put(c, kPassword, Variant(server().password()));
    EXPECT_EQ(userConnections(1), 1);
    host.sendFloat(c, 1, 6.0f);
    host.put(c, kUser, Variant(server().user()));   // a setter reconnects: still one connection
    EXPECT_EQ(userConnections(1), 1);
    host.sendFloat(c, 1, 7.0f);
    // The order matters as much as the count: 1 was sent before the password was right and must
    // come ahead of 6 and 7. The reconnect between 6 and 7 may neither lose nor repeat a row.
    const QList<QStringList> got = rows(QStringLiteral("hist_denied"), 3);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0][0], QStringLiteral("1"));
    EXPECT_EQ(got[1][0], QStringLiteral("6"));
    EXPECT_EQ(got[2][0], QStringLiteral("7"));
    host.runMode(c, false);
    EXPECT_EQ(userConnections(0), 0);
}

TEST_F(History, SqliteTableGetsItsRows) {
    const kuv::dbtest::SqliteDsn file = kuv::dbtest::makeSqliteDsn();
    QString why;
    // The column names differ from those of the MariaDB tables but stand in the same order: key,
    // time, value, quality. The writer therefore has to go by position, not by name.
    ASSERT_TRUE(kuv::dbtest::sqliteExec(file, {QStringLiteral("CREATE TABLE hist (id INTEGER PRIMARY KEY, t TEXT, v REAL, q TEXT)")},
                                        &why))
        << why.toStdString();
    // The writer connects as for MySQL, so the driver behind that server type is switched to the
    // SQLite one. This test needs no MariaDB server.
    ASSERT_TRUE(db::setDriverNameForType(db::kServerMySql, QString::fromLatin1(kuv::dbtest::kSqliteDriver)));
    TestHost::Component& c = host.create(kProgId, true);
    host.put(c, kDSN, Variant(file.dsn));
    host.put(c, kDatabase, Variant(file.databasePath));
    host.put(c, kUser, Variant(QStringLiteral("u")));
    host.put(c, kTable, Variant(QStringLiteral("hist")));
    host.runMode(c, true);
    host.sendLong(c, 2, 1);
    host.sendFloat(c, 1, 12.5f);
    host.sendLong(c, 1, 3);
    // Stopping straight after the sends checks that rows still queued are written and not thrown
    // away.
    host.runMode(c, false);
    db::CDbConnection reader;
    ASSERT_TRUE(reader.Connect(QString(), file.dsn, file.databasePath, QStringLiteral("u"), QString(), db::kServerMySql))
        << reader.LastError().toStdString();
    // The worker writes what came before the stop.
    QList<QVariantList> got;
    // The first pass reads without a wait; later ones pause 20 ms, about 10 seconds in all.
    for (int i = 0; i < 500 && got.size() < 2; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(reader.Query(QStringLiteral("SELECT v, q, t FROM hist ORDER BY id"), {}, nullptr, &got));
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_DOUBLE_EQ(got[0][0].toDouble(), 12.5);
    EXPECT_EQ(got[0][1].toString(), QStringLiteral("Хорошо"));
    EXPECT_FALSE(got[0][2].toString().isEmpty());
    EXPECT_DOUBLE_EQ(got[1][0].toDouble(), 3.0);
    db::setDriverNameForType(db::kServerMySql, QString());
}

TEST_F(History, ALostConnectionIsOpenedAgainForTheRow) {
    KUV_REQUIRE_MARIADB();
    makeTable(QStringLiteral("hist_lost"));
    TestHost::Component& c = makeWriter(QStringLiteral("hist_lost"));
    host.runMode(c, true);
    host.sendFloat(c, 1, 1.0f);
    ASSERT_EQ(userConnections(1), 1);
    QList<QStringList> ids;
    ASSERT_TRUE(server().adminQuery(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'kuvuser'"), &ids));
    // Exactly one connection must be listed, so that the one killed is surely the writer's.
    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(server().adminExec({QStringLiteral("KILL CONNECTION %1").arg(ids[0][0].toLongLong())}));
    // Waits until the server has really dropped the connection; otherwise the next value could
    // still go through the old one and the reopening would not be tested.
    ASSERT_EQ(userConnections(0), 0);
    host.sendFloat(c, 1, 2.0f);   // fails on the dead connection, then goes through a new one
    host.sendFloat(c, 1, 3.0f);
    const QList<QStringList> got = rows(QStringLiteral("hist_lost"), 3);
    // Three rows mean that the 2.0 which met the dead connection was neither lost nor written
    // twice, and that it kept its place before 3.0.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[1][0], QStringLiteral("2"));
    EXPECT_EQ(got[2][0], QStringLiteral("3"));
    EXPECT_EQ(userConnections(1), 1);
    host.runMode(c, false);
}
