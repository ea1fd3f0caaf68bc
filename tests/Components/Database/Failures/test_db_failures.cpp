// What the user is told when the database fails a running project, against the private
// MariaDB server: a wrong password is one pane line with the driver's reason and the
// component's caption, an outage is one line however many rows and passes meet it, the
// connection comes back by itself with one line, and the historical writer's rows of the
// outage are in its table afterwards, with the time they came.
#include <component_rig.h>
#include <pane_lines.h>
#include <test_host.h>

#include <DbConnection.h>
#include <DbFixtures.h>

#include <kuv/registry.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::dbtest::MariaDbServer;

namespace {

constexpr DISPID kCaption = 210;

// The connection properties of one component class.
struct Kind {
    const char* progId;
    const char* module;
    DISPID dsn, database, user, password, table;
};
const Kind kWriter{"Kuv.OPCHistory.1", "KuvOPCHistory", 2, 3, 4, 5, 6};
const Kind kTable{"Kuv.DataBase.1", "KuvDataBase", 2, 7, 3, 4, 5};

MariaDbServer& server() { return MariaDbServer::instance(); }

// Events processed for a while (the table's worker passes once a second, the writer retries every 5 s).
void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class FailuresShown : public ::testing::Test {
protected:
    void SetUp() override {
        KUV_REQUIRE_MARIADB();
        for (const Kind* k : {&kWriter, &kTable}) registerComponentModule(QString::fromLatin1(k->module));
    }
    void TearDown() override {
        host.stop();
        if (!server().isRunning()) server().start();
    }

    TestHost::Component& make(const Kind& k, const QString& table, const QString& password) {
        TestHost::Component& c = host.create(QString::fromLatin1(k.progId), true, 0, QRect(0, 0, 400, 200));
        const QString dsn = dbtest::uniqueName(QStringLiteral("fail"));
        server().writePort(dsn);
        host.put(c, k.dsn, Variant(dsn));
        host.put(c, k.database, Variant(server().database()));
        host.put(c, k.user, Variant(server().user()));
        host.put(c, k.password, Variant(password));
        host.put(c, k.table, Variant(table));
        if (&k == &kTable) host.put(c, 31, Variant(QStringLiteral("MariaDB ODBC")));
        return c;
    }
    void makeTable(const QString& name) {
        QString why;
        ASSERT_TRUE(server().adminExec({QStringLiteral("DROP TABLE IF EXISTS `kuvtest`.`%1`").arg(name),
                                        QStringLiteral("CREATE TABLE `kuvtest`.`%1` (`id` INT AUTO_INCREMENT PRIMARY KEY, "
                                                       "`Время` DATETIME, `Значение` DOUBLE, `Качество` VARCHAR(20))")
                                            .arg(name)},
                                       &why))
            << why.toStdString();
    }
    QString caption(const TestHost::Component& c) { return host.get(c, kCaption).toString(); }
    // The rows of a table once it holds n (the writer's worker writes them; a generous bound).
    bool rowsReach(const QString& table, int n, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            QList<QStringList> rows;
            if (server().adminQuery(QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`%1`").arg(table), &rows)
                && rows.value(0).value(0).toInt() >= n)
                return true;
            if (t.elapsed() > ms) return false;
            pumpFor(20);
        }
    }
    static QString lost() { return dbtest::lostLine(); }
    static QString restored() { return dbtest::restoredLine(); }

    TestHost host;
    PaneLines pane;
};

} // namespace

TEST_F(FailuresShown, AWrongPasswordIsOneLineWithTheDriversReason) {
    makeTable(QStringLiteral("fail_password"));
    for (const Kind* k : {&kWriter, &kTable}) {
        SCOPED_TRACE(k->progId);
        pane.clear();
        TestHost::Component& c = make(*k, QStringLiteral("fail_password"), QStringLiteral("not-the-password"));
        const QString who = caption(c);
        ASSERT_FALSE(who.isEmpty());
        host.start();
        ASSERT_TRUE(pane.waitFor(who + lost(), 1, 10000)) << pane.lines().join(QLatin1Char('\n')).toStdString();
        // Values and passes meet the same refusal: no more lines.
        if (k == &kWriter)
            for (int i = 0; i < 5; ++i) host.sendFloat(c, 1, float(i));
        pumpFor(3500);
        const QStringList lines = pane.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].startsWith(who + lost())) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Access denied for user 'kuvuser'"))) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains(QStringLiteral("not-the-password")));
        // The right password: one line that it is back.
        host.put(c, k->password, Variant(server().password()));
        ASSERT_TRUE(pane.waitFor(who + restored(), 1, 10000)) << pane.lines().join(QLatin1Char('\n')).toStdString();
        pumpFor(1500);
        EXPECT_EQ(pane.lines().size(), 2) << pane.lines().join(QLatin1Char('\n')).toStdString();
        host.stop();
        host.destroy(c);
    }
    // The writer's values of the refused time waited and are written, in order.
    EXPECT_TRUE(rowsReach(QStringLiteral("fail_password"), 5));
    QList<QStringList> rows;
    ASSERT_TRUE(server().adminQuery(QStringLiteral("SELECT `Значение` FROM `kuvtest`.`fail_password` ORDER BY `id`"), &rows));
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i].value(0), QString::number(i));
}

TEST_F(FailuresShown, DatabaseOutageAndRecovery) {
    makeTable(QStringLiteral("fail_outage"));
    TestHost::Component& writer = make(kWriter, QStringLiteral("fail_outage"), server().password());
    TestHost::Component& table = make(kTable, QStringLiteral("fail_outage"), server().password());
    const QString writerName = caption(writer), tableName = caption(table);
    host.start();
    host.sendLong(writer, 2, 1);
    host.sendFloat(writer, 1, 1.0f);
    pumpFor(2500);   // the table has connected and read
    ASSERT_TRUE(pane.lines().isEmpty()) << pane.lines().join(QLatin1Char('\n')).toStdString();

    server().stop();
    const QDateTime outageBegun = QDateTime::currentDateTime().addSecs(-1);
    for (int i = 2; i <= 6; ++i) {
        host.sendFloat(writer, 1, float(i));
        pumpFor(300);
    }
    ASSERT_TRUE(pane.waitFor(tableName + lost(), 1, 10000)) << pane.lines().join(QLatin1Char('\n')).toStdString();
    pumpFor(6000);   // passes of the table and retries of the writer meet the dead server
    const QDateTime outageEnded = QDateTime::currentDateTime().addSecs(1);
    EXPECT_EQ(pane.matching(writerName + lost()).size(), 1) << pane.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pane.matching(tableName + lost()).size(), 1) << pane.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pane.lines().size(), 2) << pane.lines().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(server().start()) << server().error().toStdString();
    // Both come back by themselves: the table within a pass, the writer within its retry time.
    ASSERT_TRUE(pane.waitFor(restored(), 2, 15000)) << pane.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pane.matching(writerName + restored()).size(), 1);
    EXPECT_EQ(pane.matching(tableName + restored()).size(), 1);
    EXPECT_EQ(pane.lines().size(), 4) << pane.lines().join(QLatin1Char('\n')).toStdString();

    // The rows of the outage are in the table, in order, stamped with the time they came.
    EXPECT_TRUE(rowsReach(QStringLiteral("fail_outage"), 6));
    QList<QStringList> rows;
    ASSERT_TRUE(server().adminQuery(QStringLiteral("SELECT `Значение`, `Качество`, `Время` FROM `kuvtest`.`fail_outage` "
                                                   "ORDER BY `id`"),
                                    &rows));
    ASSERT_EQ(rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].value(0), QString::number(i + 1));
        EXPECT_EQ(rows[i].value(1), QStringLiteral("Хорошо"));
    }
    for (int i = 1; i < 6; ++i) {
        const QDateTime t = QDateTime::fromString(rows[i].value(2).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(t >= outageBegun.addSecs(-1) && t <= outageEnded) << rows[i].value(2).toStdString();
    }
    // New values go straight through again.
    host.sendFloat(writer, 1, 7.0f);
    EXPECT_TRUE(rowsReach(QStringLiteral("fail_outage"), 7));
    pumpFor(300);
    rows.clear();
    ASSERT_TRUE(server().adminQuery(QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`fail_outage`"), &rows));
    EXPECT_EQ(rows.value(0).value(0), QStringLiteral("7"));
    EXPECT_EQ(pane.lines().size(), 4) << pane.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FailuresShown, AFullQueueSaysOnceThatItDropsRows) {
    // A server that is not there: the writer's rows wait up to the queue's bound.
    TestHost::Component& c = host.create(QString::fromLatin1(kWriter.progId), true);
    const QString dsn = dbtest::uniqueName(QStringLiteral("gone"));
    ASSERT_TRUE(db::writeUserDsn(dsn, QString::fromLatin1(dbtest::kMariaDbDriver),
                                 {{QStringLiteral("PORT"), QString::number(dbtest::closedLocalPort())}}));
    host.put(c, kWriter.dsn, Variant(dsn));
    host.put(c, kWriter.database, Variant(QStringLiteral("kuvtest")));
    host.put(c, kWriter.user, Variant(server().user()));
    host.put(c, kWriter.table, Variant(QStringLiteral("t")));
    const QString who = caption(c);
    host.start();
    constexpr int kBound = 100000;
    for (int i = 0; i < kBound + 50; ++i) host.sendFloat(c, 1, float(i));
    // The worker tells the outage, the window thread the full queue: in either order.
    ASSERT_TRUE(pane.waitFor(who + lost(), 1, 10000)) << pane.lines().join(QLatin1Char('\n')).toStdString();
    pumpFor(300);
    const QStringList lines = pane.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(who + lost()).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(who + QStringLiteral(": очередь записи в базу данных «kuvtest» заполнена (%1 строк): "
                                                    "самые старые строки отбрасываются").arg(kBound)))
        << lines.join(QLatin1Char('\n')).toStdString();
}
