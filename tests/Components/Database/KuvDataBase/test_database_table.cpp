// The database table component through the test host, against the SQLite and
// the MariaDB fixtures: reading, searching, writing (refused rows, a dead
// server), new rows, the view, the close, the report and the spreadsheet export.
#include <DbConnection.h>
#include <SecretText.h>
#include <DbFixtures.h>
#include <Spreadsheet.h>
#include <Xlsx.h>
#include <component_rig.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/oletime.h>
#include <kuv/persist.h>
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.DataBase.1");
enum : DISPID {
    P_IP = 1, P_DSN = 2, P_USER = 3, P_PASSWORD = 4, P_TABLE = 5, P_DELIMITER = 6, P_DATABASE = 7, P_COLUMN = 8,
    P_TIMESTAMP = 9, P_ERROR1 = 10, P_WARNING1 = 13, P_LIMIT = 22, P_PANEL = 24, P_KEYS = 25, P_SHOWKEYS = 26,
    P_WIDTHS = 29, P_AUTO = 30, P_SERVER = 31,
};
enum : int { ID_LIST = 100, ID_START_DATE = 101, ID_END_DATE = 102, ID_SEARCH = 105, ID_BOX = 106, ID_PRINT = 107,
             ID_EXCEL = 109, ID_STATUS = 110 };

template <class W>
W* face(const TestHost::Component& c, int id) {
    Window* w = windowFromHandle(GetDlgItem(c.wnd, id));
    return w ? qobject_cast<W*>(w->widget()) : nullptr;
}

// The texts a probe got on one of its contacts, in order.
QStringList textsOn(const Probe& p, std::int32_t pin) {
    QStringList out;
    for (const Received& r : p.received)
        if (r.pin == pin && r.member == DISPID_KUV_REFRESHDATAU) out << r.text;
    return out;
}

class DataBaseTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dbtest::odbcEnvironment().ok) << dbtest::odbcEnvironment().error.toStdString();
        registerComponentModule(QStringLiteral("KuvDataBase"));
        ASSERT_TRUE(tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        if (m_oldTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", m_oldTmp);
        setSteppedSteadyTime(false);
        db::setDriverNameForType(db::kServerMySql, QString());
        setModalDialogAnswerer(nullptr);
    }

    // A table of the SQLite fixture reached through the MySQL type's driver setting.
    TestHost::Component& sqliteTable(const QStringList& setup, const QString& table = QStringLiteral("журнал")) {
        db::setDriverNameForType(db::kServerMySql, QString::fromLatin1(dbtest::kSqliteDriver));
        sqlite = dbtest::makeSqliteDsn();
        QString why;
        EXPECT_TRUE(dbtest::sqliteExec(sqlite, setup, &why)) << why.toStdString();
        TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 640, 320));
        host.put(c, P_DSN, Variant(sqlite.dsn));
        host.put(c, P_DATABASE, Variant(sqlite.databasePath));
        host.put(c, P_USER, Variant(QStringLiteral("operator")));
        host.put(c, P_TABLE, Variant(table));
        return c;
    }
    // One pass of the worker: it sleeps, the clock steps a second, it sleeps again, its messages are handled.
    // The sleeps are counted once it sleeps: counted before, a worker still busy would end the pass by
    // beginning the sleep the step then cuts short.
    void pass(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(waitForSteadySleepers(1, 30000));
            const std::uint64_t begun = steadySleepsBegun();
            advanceSteadyTime(1000);
            ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1, 30000));
            // Everything the pass does is done: the worker sleeps again.
            ASSERT_EQ(steadySleepersWaiting(), 1) << "the worker is still busy after its pass";
            processPending();
        }
    }
    QTableView* view(const TestHost::Component& c) { return face<QTableView>(c, ID_LIST); }
    // Run start as the main program makes it: the controls are enabled for the operator.
    void run(const TestHost::Component& c) {
        host.start();
        EnableWindow(c.wnd, true);
    }
    QString status(const TestHost::Component& c) {
        QLabel* l = face<QLabel>(c, ID_STATUS);
        return l ? l->text() : QString();
    }
    // The list as shown: headers, then the cells of each row.
    std::vector<QStringList> shown(const TestHost::Component& c) {
        std::vector<QStringList> out;
        QTableView* v = view(c);
        if (!v) return out;
        QAbstractItemModel* m = v->model();
        QStringList head;
        for (int j = 0; j < m->columnCount(); ++j) head << m->headerData(j, Qt::Horizontal).toString();
        out.push_back(head);
        for (int i = 0; i < m->rowCount(); ++i) {
            QStringList row;
            for (int j = 0; j < m->columnCount(); ++j) row << m->index(i, j).data().toString();
            out.push_back(row);
        }
        return out;
    }
    // Waits (real time, a generous bound) for the status line to read a text; the export runs on its own thread.
    bool waitStatus(const TestHost::Component& c, const QString& text) {
        for (int i = 0; i < 6000; ++i) {
            processPending();
            if (status(c) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    QStringList files(const QString& pattern) {
        QStringList out;
        for (const QString& d : QDir(tmp.path()).entryList({QStringLiteral("kuvdatabase-*")}, QDir::Dirs))
            for (const QString& f : QDir(tmp.path() + QLatin1Char('/') + d).entryList({pattern}, QDir::Files))
                out << tmp.path() + QLatin1Char('/') + d + QLatin1Char('/') + f;
        return out;
    }

    QByteArray m_oldTmp;
    QTemporaryDir tmp;
    TestHost host;
    dbtest::SqliteDsn sqlite;
};

const QStringList kLogTable{
    QStringLiteral("CREATE TABLE `журнал` (`#` INTEGER PRIMARY KEY AUTOINCREMENT, `Дата и время` TEXT, `Событие` TEXT, "
                   "`Узел` TEXT CHECK (length(`Узел`) < 20))"),
    QStringLiteral("INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) VALUES ('2026-01-01 10:00:00', 'пуск', 'насос')"),
    QStringLiteral("INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) VALUES ('2026-01-02 10:00:00', 'авария', 'насос')"),
    QStringLiteral("INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) VALUES ('2026-01-03 10:00:00', 'внимание', 'клапан')"),
};

} // namespace

TEST_F(DataBaseTable, ReadsShowsAndPublishes) {
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_COLUMN, Variant(QStringLiteral("Событие")));
    host.put(c, P_TIMESTAMP, Variant(QStringLiteral("Дата и время")));
    host.put(c, P_ERROR1, Variant(QStringLiteral("авария")));
    host.put(c, P_WARNING1, Variant(QStringLiteral("внимание;")));   // ends with an empty keyword: colours nothing more
    host.put(c, P_PANEL, Variant(true));
    Rig rig = withProbe(host, c, {{4, 4}, {5, 6}, {9, 6}, {10, 2}, {12, 6}, {7, 2}, {6, 4}});
    run(c);
    pass(2);   // connect and ask; read
    EXPECT_EQ(status(c), QStringLiteral("Получено 3 строк"));
    const auto rows = shown(c);
    ASSERT_EQ(rows.size(), 4u);
    // "#" is a hidden key column; newest first.
    EXPECT_EQ(rows[0], QStringList({"Дата и время", "Событие", "Узел"}));
    EXPECT_EQ(rows[1], QStringList({"2026-01-03 10:00:00", "внимание", "клапан"}));
    EXPECT_EQ(rows[3], QStringList({"2026-01-01 10:00:00", "пуск", "насос"}));
    // Keyword colours: warning yellow with blue text, error red with cyan text, others alternate.
    QAbstractItemModel* m = view(c)->model();
    EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(m->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(m->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 255));
    EXPECT_EQ(m->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFFFFFF));
    // The state every pass, the column values oldest first.
    ASSERT_NE(rig.sink->last(4), nullptr);
    EXPECT_EQ(rig.sink->last(4)->value, 1);
    EXPECT_EQ(textsOn(*rig.sink, 6), QStringList({"пуск|авария|внимание|"}));
    rig.sink->clear();
    // Selecting a row sends its texts and its number.
    view(c)->selectRow(1);
    processPending();
    EXPECT_EQ(textsOn(*rig.sink, 6), QStringList({"2026-01-02 10:00:00|авария|насос|"}));
    ASSERT_NE(rig.sink->last(2), nullptr);
    EXPECT_EQ(rig.sink->last(2)->asFloat(), 2.0f);
    // The widths the list had are kept for the project.
    EXPECT_FALSE(host.get(c, P_WIDTHS).toString().isEmpty());
    host.stop();
}

TEST_F(DataBaseTable, ATableNameOnItsPinShowsThatTable) {
    QStringList setup = kLogTable;
    setup << QStringLiteral("CREATE TABLE `другая` (`#` INTEGER PRIMARY KEY AUTOINCREMENT, `Имя` TEXT)")
          << QStringLiteral("INSERT INTO `другая` (`Имя`) VALUES ('один')");
    TestHost::Component& c = sqliteTable(setup);
    host.put(c, P_COLUMN, Variant(QStringLiteral("Событие")));
    host.put(c, P_TIMESTAMP, Variant(QStringLiteral("Дата и время")));
    Rig rig = withProbe(host, c, {{5, 6}, {6, 4}, {7, 2}});
    run(c);
    pass(2);
    rig.sink->clear();
    const QString name = QStringLiteral("другая");
    const ValueRecord rec = ValueRecord::text(&name);
    host.sendRecord(c, 8, &rec);
    EXPECT_EQ(host.get(c, P_TABLE).toString(), name);
    // The rows held until the new table is read give the column values and their times, oldest first.
    ASSERT_NE(rig.sink->last(4), nullptr);
    EXPECT_EQ(rig.sink->last(4)->value, 1);
    EXPECT_EQ(textsOn(*rig.sink, 6), QStringList({"пуск|авария|внимание"}));
    std::vector<float> times;
    for (const Received& r : rig.sink->received)
        if (r.pin == 2) times.push_back(r.asFloat());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], float(unixFromLocalFields(2026, 1, 1, 10, 0, 0)));
    EXPECT_TRUE(shown(c).empty() || shown(c).front().isEmpty());
    pass();
    const auto rows = shown(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({"Имя"}));
    EXPECT_EQ(rows[1], QStringList({"один"}));
    host.stop();
}

TEST_F(DataBaseTable, OnOffPinReconnects) {
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_PANEL, Variant(true));
    Rig rig = withProbe(host, c, {{4, 4}});
    run(c);
    pass(2);
    ASSERT_EQ(shown(c).size(), 4u);
    // Zero does nothing; any other value drops the connection and connects again, then reads afresh.
    sendWord(c, 3, 0, VT_KUV_LONG);
    pass();
    EXPECT_EQ(status(c), QStringLiteral("Получено 3 строк"));
    ASSERT_TRUE(dbtest::sqliteExec(sqlite, {QStringLiteral("DELETE FROM `журнал` WHERE `#` = 1")}));
    host.put(c, P_AUTO, Variant(false));   // no poll: only the reconnection reads again
    sendWord(c, 3, 1, VT_KUV_LONG);
    pass();
    EXPECT_EQ(shown(c).size(), 4u);
    pass();
    EXPECT_EQ(shown(c).size(), 3u);
    ASSERT_NE(rig.sink->last(4), nullptr);
    EXPECT_EQ(rig.sink->last(4)->value, 1);
    host.stop();
}

TEST_F(DataBaseTable, SearchesFromThePinAndThePanel) {
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_PANEL, Variant(true));
    run(c);
    pass(2);
    ValueRecord rec;
    QString text = QStringLiteral("[Узел]насос");
    rec = ValueRecord::text(&text);
    host.sendRecord(c, 2, &rec);
    pass();
    ASSERT_EQ(shown(c).size(), 3u);
    // An injection attempt is a search text like any other.
    text = QStringLiteral("x' OR '1'='1");
    rec = ValueRecord::text(&text);
    host.sendRecord(c, 2, &rec);
    pass();
    EXPECT_EQ(shown(c).size(), 1u);
    // Enter searches only when the text changed since the last search; the box was empty so far.
    QLineEdit* box = face<QLineEdit>(c, ID_BOX);
    emit box->returnPressed();
    processPending();
    pass();
    EXPECT_EQ(shown(c).size(), 1u);
    box->setText(QStringLiteral("клапан"));
    emit box->returnPressed();
    processPending();
    pass();
    EXPECT_EQ(shown(c).size(), 2u);
    ASSERT_TRUE(dbtest::sqliteExec(sqlite, {QStringLiteral("INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) "
                                                           "VALUES ('2026-01-05 00:00:00', 'x', 'клапан')")}));
    host.put(c, P_AUTO, Variant(false));
    emit box->returnPressed();   // the same text: no new search
    processPending();
    pass();
    EXPECT_EQ(shown(c).size(), 2u);
    host.put(c, P_AUTO, Variant(true));
    // The panel with a time range (automatic update off): an end before the start is raised to it.
    host.put(c, P_AUTO, Variant(false));
    face<QLineEdit>(c, ID_BOX)->setText(QString());
    face<QDateEdit>(c, ID_START_DATE)->setDate(QDate(2026, 1, 2));
    face<QDateEdit>(c, ID_END_DATE)->setDate(QDate(2025, 3, 31));
    face<QPushButton>(c, ID_SEARCH)->click();
    EXPECT_EQ(face<QDateEdit>(c, ID_END_DATE)->date(), QDate(2026, 1, 2));
    pass();
    const auto rows = shown(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], QStringLiteral("2026-01-02 10:00:00"));
    host.stop();
}

TEST_F(DataBaseTable, ASearchWaitingForTheConnectionIsTheFirstRead) {
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_PANEL, Variant(true));
    host.put(c, P_AUTO, Variant(false));
    run(c);
    face<QDateEdit>(c, ID_START_DATE)->setDate(QDate(2026, 1, 2));
    face<QDateEdit>(c, ID_END_DATE)->setDate(QDate(2026, 1, 2));
    face<QLineEdit>(c, ID_BOX)->setText(QStringLiteral("авария"));
    face<QPushButton>(c, ID_SEARCH)->click();
    pass(2);   // connect; the search, not a fresh read of everything
    const auto rows = shown(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], QStringLiteral("авария"));
    host.stop();
}

TEST_F(DataBaseTable, WritesRowsVerbatimAndKeepsTheBatchPastARefusedOne) {
    TestHost::Component& c = sqliteTable(kLogTable);
    Rig rig = withProbe(host, c, {{12, 6}});
    run(c);
    pass(2);
    rig.sink->clear();
    const QStringList texts{
        QStringLiteral("2026-02-01 00:00:00|it's \"quoted\"|a\\b"),
        QStringLiteral("2026-02-02 00:00:00|too long|012345678901234567890123456789"),   // refused by the CHECK
        QStringLiteral("2026-02-03 00:00:00|'); DROP TABLE `журнал`; --|\\'"),
    };
    for (const QString& t : texts) {
        const ValueRecord rec = ValueRecord::text(&t);
        host.sendRecord(c, 1, &rec);
    }
    pass(3);   // write; the poll sees two new rows and asks; read
    QList<QStringList> got;
    db::CDbConnection check;
    ASSERT_TRUE(check.Connect(QString(), sqlite.dsn, sqlite.databasePath, QStringLiteral("u"), QString(), db::kServerMySql));
    QStringList cols;
    ASSERT_TRUE(check.QueryTexts(QStringLiteral("SELECT `Событие`, `Узел` FROM `журнал` WHERE `#` > 3 ORDER BY `#`"), {},
                                 &cols, &got));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], QStringList({"it's \"quoted\"", "a\\b"}));
    EXPECT_EQ(got[1], QStringList({"'); DROP TABLE `журнал`; --", "\\'"}));
    // The refused row is named in the message log; the new rows leave on contact 12 oldest first.
    bool named = false;
    for (const EventLogRecord& r : eventLogRecords(QStringLiteral("KuvDataBase")))
        named = named || r.strings.join(QString()).contains(QStringLiteral("too long"));
    EXPECT_TRUE(named);
    EXPECT_EQ(textsOn(*rig.sink, 6),
              QStringList({"4|2026-02-01 00:00:00|it's \"quoted\"|a\\b", "5|2026-02-03 00:00:00|'); DROP TABLE `журнал`; --|\\'"}));
    host.stop();
}

TEST_F(DataBaseTable, NewRowsOfTheTableLeaveOldestFirst) {
    TestHost::Component& c = sqliteTable(kLogTable);
    Rig rig = withProbe(host, c, {{12, 6}});
    run(c);
    pass(2);
    rig.sink->clear();
    QStringList more;
    for (int i = 1; i <= 5; ++i)
        more << QStringLiteral("INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) VALUES ('2026-03-0%1 00:00:00', 'n%1', 'x')").arg(i);
    ASSERT_TRUE(dbtest::sqliteExec(sqlite, more));
    pass(2);
    EXPECT_EQ(textsOn(*rig.sink, 6), QStringList({"4|2026-03-01 00:00:00|n1|x", "5|2026-03-02 00:00:00|n2|x",
                                                  "6|2026-03-03 00:00:00|n3|x", "7|2026-03-04 00:00:00|n4|x",
                                                  "8|2026-03-05 00:00:00|n5|x"}));
    EXPECT_EQ(shown(c).size(), 9u);
    host.stop();
}

TEST_F(DataBaseTable, ADeadServerKeepsThePendingRows) {
    KUV_REQUIRE_MARIADB();
    dbtest::MariaDbServer& server = dbtest::MariaDbServer::instance();
    const QString table = dbtest::uniqueName(QStringLiteral("t"));
    ASSERT_TRUE(server.adminExec({QStringLiteral("CREATE TABLE `kuvtest`.`%1` (`#` INT AUTO_INCREMENT PRIMARY KEY, "
                                                 "`Дата и время` DATETIME, `Текст` VARCHAR(10)) CHARACTER SET utf8mb4")
                                      .arg(table)}));
    const QString dsn = dbtest::uniqueName(QStringLiteral("dead"));
    // The data source names a port nothing listens on.
    ASSERT_TRUE(db::writeUserDsn(dsn, QString::fromLatin1(dbtest::kMariaDbDriver),
                                 {{QStringLiteral("PORT"), QString::number(dbtest::closedLocalPort())}}));
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 640, 320));
    host.put(c, P_DSN, Variant(dsn));
    host.put(c, P_DATABASE, Variant(server.database()));
    host.put(c, P_USER, Variant(server.user()));
    host.put(c, P_PASSWORD, Variant(server.password()));
    host.put(c, P_TABLE, Variant(table));
    host.put(c, P_SERVER, Variant(QStringLiteral("MariaDB ODBC")));
    host.put(c, P_PANEL, Variant(true));
    run(c);
    const QStringList texts{QStringLiteral("2026-01-01 00:00:00|a"), QStringLiteral("2026-01-01 00:00:01|way too long text"),
                            QStringLiteral("2026-01-01 00:00:02|c\\'")};
    for (const QString& t : texts) {
        const ValueRecord rec = ValueRecord::text(&t);
        host.sendRecord(c, 1, &rec);
    }
    pass(2);
    EXPECT_EQ(status(c), QStringLiteral("Нет подключения"));
    // The record of the line the user is told names the database and the driver's reason.
    bool clear = false;
    for (const EventLogRecord& r : eventLogRecords(QStringLiteral("KuvDataBase")))
        clear = clear || (r.strings.join(QString()).contains(QStringLiteral("нет связи с базой данных «kuvtest»"))
                          && r.strings.join(QString()).contains(QStringLiteral("Can't connect to server")));
    EXPECT_TRUE(clear);
    for (const EventLogRecord& r : eventLogRecords()) EXPECT_FALSE(r.strings.join(QString()).contains(server.password()));
    // The server comes back: the rows waiting are written, the refused one alone is left out.
    ASSERT_TRUE(server.writePort(dsn));
    pass(3);
    QList<QStringList> rows;
    ASSERT_TRUE(server.adminQuery(QStringLiteral("SELECT `Текст` FROM `kuvtest`.`%1` ORDER BY `#`").arg(table), &rows));
    ASSERT_EQ(rows.size(), 2) << (rows.isEmpty() ? std::string() : rows[0].join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(rows[0][0], QStringLiteral("a"));
    EXPECT_EQ(rows[1][0], QStringLiteral("c\\'"));
    host.stop();
}

TEST_F(DataBaseTable, FirebirdFailsWithAClearLine) {
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_SERVER, Variant(QStringLiteral("Firebird/Interbase")));
    EXPECT_EQ(host.get(c, P_SERVER).toString(), QStringLiteral("Firebird/Interbase"));
    run(c);
    pass(2);
    EXPECT_EQ(status(c), QStringLiteral("Нет подключения"));
    bool named = false;
    for (const EventLogRecord& r : eventLogRecords(QStringLiteral("KuvDataBase")))
        named = named || r.strings.join(QString()).contains(QStringLiteral("Firebird/Interbase"));
    EXPECT_TRUE(named);
    host.put(c, P_SERVER, Variant(QStringLiteral("Oracle")));
    EXPECT_EQ(host.get(c, P_SERVER).toString(), QStringLiteral("MySQL"));
    host.stop();
}

TEST_F(DataBaseTable, CloseNeverHangs) {
    // While the worker waits for a server that does not answer, and right after a request.
    const QString dsn = dbtest::uniqueName(QStringLiteral("gone"));
    ASSERT_TRUE(db::writeUserDsn(dsn, QString::fromLatin1(dbtest::kMariaDbDriver),
                                 {{QStringLiteral("PORT"), QString::number(dbtest::closedLocalPort())}}));
    for (int i = 0; i < 3; ++i) {
        TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 400, 200));
        host.put(c, P_DSN, Variant(dsn));
        host.put(c, P_DATABASE, Variant(QStringLiteral("kuvtest")));
        host.put(c, P_USER, Variant(QStringLiteral("u")));
        host.put(c, P_TABLE, Variant(QStringLiteral("t")));
        host.runMode(c, true);
        if (i > 0) {
            advanceSteadyTime(1000);
            processPending();
        }
        const QString t = QStringLiteral("x|y");
        const ValueRecord rec = ValueRecord::text(&t);
        host.sendRecord(c, 1, &rec);
        host.destroy(c);
    }
    SUCCEED();
}

TEST_F(DataBaseTable, PropertiesAndThePassword) {
    TestHost::Component& c = host.create(kProgId, false);
    // The design-view instance has no panel, no list and no worker.
    EXPECT_EQ(GetDlgItem(c.wnd, ID_LIST), HWND(0));
    EXPECT_EQ(steadySleepersWaiting(), 0);
    const auto& pins = announced(host, c);
    // Number 11 is the property-manager contact's, one above the ten contacts before it.
    ASSERT_EQ(pins.count(11), 1u);
    EXPECT_EQ(pins.at(11).contactType, IN_MANAGE);
    EXPECT_EQ(pins.size(), 12u);
    ASSERT_EQ(pins.count(12), 1u);
    EXPECT_EQ(pins.at(12).name, QStringLiteral("Новые данные"));
    host.put(c, P_KEYS, Variant(QStringLiteral(";#;;id;")));
    EXPECT_EQ(host.get(c, P_KEYS).toString(), QStringLiteral("#;id"));
    host.put(c, P_WIDTHS, Variant(QStringLiteral("10;20;")));
    EXPECT_EQ(host.get(c, P_WIDTHS).toString(), QStringLiteral("10;20;"));
    host.put(c, P_WIDTHS, Variant(QStringLiteral("10;20")));
    EXPECT_EQ(host.get(c, P_WIDTHS).toString(), QStringLiteral("10;"));
    host.put(c, P_WIDTHS, Variant(QStringLiteral(";10;")));
    EXPECT_EQ(host.get(c, P_WIDTHS).toString(), QString());
    // The server type's help string lists the choices of the property grid.
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    bool found = false;
    for (const VarDesc& v : info->vars)
        if (v.name == QLatin1String("ServerType")) found = v.doc == QStringLiteral("Сервер БД:MySQL;Firebird/Interbase;MariaDB ODBC;");
    EXPECT_TRUE(found);
    // The password never reaches the project in the clear.
    host.put(c, P_PASSWORD, Variant(QStringLiteral("s3cret;")));
    EXPECT_TRUE(dbtest::isProtectedFormOf(host.get(c, P_PASSWORD).toString(), QStringLiteral("s3cret;")));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_FALSE(bag.items().empty());
    for (const auto& [name, value] : bag.items()) EXPECT_FALSE(value.toString().contains(QStringLiteral("s3cret"))) << name.toStdString();
    // The saved project holds the protected form and a reopen brings the password back.
    ASSERT_TRUE(bag.contains(QStringLiteral("Пароль пользователя")));
    EXPECT_TRUE(dbtest::isProtectedFormOf(bag.find(QStringLiteral("Пароль пользователя"))->toString(), QStringLiteral("s3cret;")));
    TestHost::Component& reopened = host.create(kProgId, false);
    ASSERT_EQ(persist(reopened)->Load(bag), S_OK);
    EXPECT_TRUE(dbtest::isProtectedFormOf(host.get(reopened, P_PASSWORD).toString(), QStringLiteral("s3cret;")));
    // An old project with the clear value still loads it.
    PropertyBag old;
    old.set(QStringLiteral("_Version"), Variant(std::int32_t(0x30007)));
    old.set(QStringLiteral("Пароль пользователя"), Variant(QStringLiteral("old-clear")));
    TestHost::Component& d = host.create(kProgId, false);
    ASSERT_EQ(persist(d)->Load(old), S_OK);
    EXPECT_TRUE(dbtest::isProtectedFormOf(host.get(d, P_PASSWORD).toString(), QStringLiteral("old-clear")));
}

TEST_F(DataBaseTable, PrintedReport) {
    TestHost::Component& c = sqliteTable(kLogTable + QStringList{QStringLiteral(
        "INSERT INTO `журнал` (`Дата и время`, `Событие`, `Узел`) VALUES ('2026-01-04 10:00:00', '<b>x</b> & y', 'узел')")});
    host.put(c, P_ERROR1, Variant(QStringLiteral("авария")));
    host.put(c, P_PANEL, Variant(true));
    run(c);
    pass(2);
    QStringList titles;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&d);
        titles << (preview ? QStringLiteral("preview") : d.windowTitle());
        if (preview) {
            // What the preview pages show, printed to a file.
            QPrinter pdf(QPrinter::ScreenResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(tmp.path() + QStringLiteral("/preview.pdf"));
            emit preview->paintRequested(&pdf);
        }
        return int(QDialog::Rejected);
    });
    face<QPushButton>(c, ID_PRINT)->click();
    face<QPushButton>(c, ID_PRINT)->click();
    EXPECT_EQ(titles, QStringList({"preview", "preview"}));
    EXPECT_GT(QFileInfo(tmp.path() + QStringLiteral("/preview.pdf")).size(), 1000);
    EXPECT_EQ(status(c), QStringLiteral("Данные на печать отправлены"));
    // One file in a folder of this user only, written over by the second print.
    const QStringList reports = files(QStringLiteral("*.html"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(QFile(QFileInfo(reports[0]).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                                     QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    QFile f(reports[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString html = QString::fromUtf8(bytes);
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#AAAAAA>\n<td>Дата и время</td>\n<td>Событие</td>\n<td>Узел</td>\n</tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;b&gt;x&lt;/b&gt; &amp; y</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#FF0000>\n<td>2026-01-02 10:00:00</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<td>#</td>")));
    // With the key shown both have it.
    host.put(c, P_SHOWKEYS, Variant(true));
    face<QPushButton>(c, ID_PRINT)->click();
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("<td>#</td>")));
    host.stop();
    host.destroy(c);
    EXPECT_TRUE(files(QStringLiteral("*.html")).isEmpty());
}

TEST_F(DataBaseTable, SpreadsheetExport) {
    excel::SpreadsheetServer::reset();
    TestHost::Component& c = sqliteTable(kLogTable);
    host.put(c, P_ERROR1, Variant(QStringLiteral("авария")));
    host.put(c, P_PANEL, Variant(true));
    run(c);
    pass(2);
    face<QPushButton>(c, ID_EXCEL)->click();
    ASSERT_TRUE(waitStatus(c, QStringLiteral("Данные в Excel отправлены"))) << status(c).toStdString();
    const QStringList books = files(QStringLiteral("*.xlsx"));
    ASSERT_EQ(books.size(), 1);
    QFile f(books[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ooxml::Workbook wb;
    QString why;
    ASSERT_TRUE(ooxml::readXlsx(f.readAll(), &wb, &why)) << why.toStdString();
    const ooxml::Sheet& s = wb.sheets.front();
    auto text = [&](std::uint32_t r, std::uint32_t col) {
        const ooxml::Cell* cell = s.cell(r, col);
        return cell ? cell->text : QString();
    };
    EXPECT_EQ(text(1, 2), QStringLiteral("Дата и время составления отчета"));
    EXPECT_FALSE(text(1, 1).isEmpty());
    EXPECT_EQ(text(2, 1), QStringLiteral("Дата и время"));
    EXPECT_EQ(text(2, 3), QStringLiteral("Узел"));
    EXPECT_EQ(s.cell(2, 4), nullptr);   // no "#"
    EXPECT_EQ(text(3, 2), QStringLiteral("внимание"));
    EXPECT_EQ(text(5, 3), QStringLiteral("насос"));
    // Row colours as the list has them, the page set-up, the borders.
    std::vector<std::int32_t> colors;
    for (const excel::ExcelCall& call : excel::SpreadsheetServer::calls(QStringLiteral("Interior.Color")))
        colors.push_back(call.args.back().toInt());
    EXPECT_EQ(colors, (std::vector<std::int32_t>{-1, 255, -1}));
    EXPECT_EQ(excel::SpreadsheetServer::calls(QStringLiteral("PageSetup.RightHeader")).back().args.back().toString(),
              QStringLiteral("&P"));
    const auto weights = excel::SpreadsheetServer::calls(QStringLiteral("Borders.Weight"));
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights[0].args.back().toInt(), excel::xlMedium);
    EXPECT_EQ(weights[1].args.back().toInt(), excel::xlThin);
    EXPECT_EQ(excel::SpreadsheetServer::calls(QStringLiteral("AutoFit")).size(), 1u);
    EXPECT_EQ(excel::SpreadsheetServer::calls(QStringLiteral("Calculation")).back().args.back().toInt(),
              excel::xlCalculationAutomatic);
    // Without the server the export says so.
    excel::SpreadsheetServer::revokeClass();
    face<QPushButton>(c, ID_EXCEL)->click();
    EXPECT_TRUE(waitStatus(c, QStringLiteral("Не удалось запустить Excel")));
    excel::SpreadsheetServer::registerClass();
    // A failure during the transfer.
    excel::SpreadsheetServer::failCall(QStringLiteral("Value2"));
    face<QPushButton>(c, ID_EXCEL)->click();
    EXPECT_TRUE(waitStatus(c, QStringLiteral("Ошибка связи с Excel")));
    // Several exports at once, all joined by the close.
    for (int i = 0; i < 3; ++i) face<QPushButton>(c, ID_EXCEL)->click();
    host.stop();
    host.destroy(c);
    EXPECT_EQ(excel::SpreadsheetServer::liveCount(), 0);
}
