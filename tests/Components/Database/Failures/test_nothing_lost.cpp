// Rows that arrive while the private MariaDB server is away reach their table once it is
// back: the historical writer's, in order and each with the time it came, through a stopped
// and through a frozen server (one that takes connections and never answers), with the
// window thread free meanwhile; and the table component's, with its default primary key
// naming a column the table does not have, so that every read fails.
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

#include <atomic>
#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::dbtest::MariaDbServer;

namespace {

constexpr DISPID kCaption = 210;
constexpr int kOutageMs = 10000;

MariaDbServer& server() { return MariaDbServer::instance(); }

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QString joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

class NothingLost : public ::testing::Test {
protected:
    void SetUp() override {
        KUV_REQUIRE_MARIADB();
        registerComponentModule(QStringLiteral("KuvOPCHistory"));
        registerComponentModule(QStringLiteral("KuvDataBase"));
    }
    void TearDown() override {
        host.stop();
        server().thaw();
        if (!server().isRunning()) server().start();
    }
    void exec(const QStringList& sql) {
        QString why;
        ASSERT_TRUE(server().adminExec(sql, &why)) << why.toStdString();
    }
    // The rows of a query once the table holds n of them (a generous bound; events go on).
    QList<QStringList> rowsOnce(const QString& table, int n, const QString& sql, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        QList<QStringList> count;
        while (t.elapsed() < ms) {
            if (server().adminQuery(QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`%1`").arg(table), &count)
                && count.value(0).value(0).toInt() >= n)
                break;
            pumpFor(50);
        }
        pumpFor(300);   // a row too many would be there by now
        QList<QStringList> rows;
        QString why;
        EXPECT_TRUE(server().adminQuery(sql, &rows, &why)) << why.toStdString();
        return rows;
    }
    TestHost::Component& make(const char* progId, DISPID dsn, DISPID database, DISPID user, DISPID password,
                              DISPID table, const QString& tableName) {
        TestHost::Component& c = host.create(QString::fromLatin1(progId), true, 0, QRect(0, 0, 400, 200));
        const QString name = dbtest::uniqueName(QStringLiteral("kept"));
        server().writePort(name);
        host.put(c, dsn, Variant(name));
        host.put(c, database, Variant(server().database()));
        host.put(c, user, Variant(server().user()));
        host.put(c, password, Variant(server().password()));
        host.put(c, table, Variant(tableName));
        return c;
    }
    QString caption(const TestHost::Component& c) { return host.get(c, kCaption).toString(); }
    static QString lost() { return dbtest::lostLine(); }
    static QString restored() { return dbtest::restoredLine(); }

    TestHost host;
    PaneLines pane;
};

} // namespace

TEST_F(NothingLost, TheHistorianWritesTheRowsOfAnOutageInOrderWithTheirTime) {
    // A frozen server is let go by a timer thread, whatever the window thread is doing; a stopped
    // one is started again by the test's own thread (the server's process dies with the thread
    // that started it).
    const struct {
        const char* what;
        bool frozen;
    } outages[] = {{"the server stopped", false}, {"the server frozen", true}};
    int n = 0;
    for (const auto& outage : outages) {
        SCOPED_TRACE(outage.what);
        const QString table = QStringLiteral("kept_history_%1").arg(++n);
        exec({QStringLiteral("DROP TABLE IF EXISTS `kuvtest`.`%1`").arg(table),
              QStringLiteral("CREATE TABLE `kuvtest`.`%1` (`id` INT AUTO_INCREMENT PRIMARY KEY, `Время` DATETIME, "
                             "`Значение` DOUBLE, `Качество` VARCHAR(20))").arg(table)});
        pane.clear();
        TestHost::Component& c = make("Kuv.OPCHistory.1", 2, 3, 4, 5, 6, table);
        const QString who = caption(c);
        host.start();
        host.sendLong(c, 2, 1);
        host.sendFloat(c, 1, 0.0f);
        ASSERT_EQ(rowsOnce(table, 1, QStringLiteral("SELECT 1 FROM `kuvtest`.`%1`").arg(table)).size(), 1);

        std::atomic<bool> over{false};
        if (outage.frozen) server().freeze();
        else server().stop();
        std::thread ending([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kOutageMs));
            if (outage.frozen) server().thaw();
            over = true;
        });
        // A value every quarter second; the window thread is never held up for long.
        QList<QDateTime> sent{QDateTime::currentDateTime()};
        qint64 longest = 0;
        QElapsedTimer whole;
        whole.start();
        while (!over) {
            QElapsedTimer t;
            t.start();
            sent << QDateTime::currentDateTime();
            host.sendFloat(c, 1, float(sent.size() - 1));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, t.elapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ending.join();
        if (!outage.frozen) {
            ASSERT_TRUE(server().start()) << server().error().toStdString();
        }
        EXPECT_LT(longest, 500) << "the window thread was held up for " << longest << " ms";
        EXPECT_LT(whole.elapsed(), kOutageMs + 1500);
        ASSERT_GE(sent.size(), 30);
        sent << QDateTime::currentDateTime();
        host.sendFloat(c, 1, float(sent.size() - 1));

        // Every row is written after it, in order, each stamped with the time it came. A write whose
        // answer the outage cut off may have been done by the server too (when it runs again): it is
        // made again, so that row may stand twice in a row, never missing; the second carries its time.
        const QList<QStringList> all =
            rowsOnce(table, int(sent.size()),
                     QStringLiteral("SELECT `Значение`, `Качество`, `Время` FROM `kuvtest`.`%1` ORDER BY `id`").arg(table));
        QList<QStringList> rows;
        QStringList values;
        for (const QStringList& r : all) {
            values << r.value(0);
            if (!rows.isEmpty() && rows.last().value(0) == r.value(0)) rows.last() = r;   // the write made again
            else rows << r;
        }
        EXPECT_LE(all.size() - rows.size(), 1) << values.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(rows.size(), sent.size()) << values.join(QLatin1Char(' ')).toStdString() << "\n"
                                            << joined(pane.lines()).toStdString();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].value(0), QString::number(i));
            EXPECT_EQ(rows[i].value(1), QStringLiteral("Хорошо"));
            const QDateTime t = QDateTime::fromString(rows[i].value(2).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ASSERT_TRUE(t.isValid()) << rows[i].value(2).toStdString();
            EXPECT_LE(std::abs(t.secsTo(sent[i])), 1) << rows[i].value(2).toStdString() << " for a value sent at "
                                                       << sent[i].toString(Qt::ISODateWithMs).toStdString();
        }
        // One line that the connection went, one that it is back.
        EXPECT_EQ(pane.matching(who + lost()).size(), 1) << joined(pane.lines()).toStdString();
        EXPECT_EQ(pane.matching(who + restored()).size(), 1) << joined(pane.lines()).toStdString();
        EXPECT_EQ(pane.lines().size(), 2) << joined(pane.lines()).toStdString();
        host.stop();
        host.destroy(c);
    }
}

TEST_F(NothingLost, TheTableComponentWithItsDefaultKeysWritesTheRowsOfAnOutage) {
    // No column "#": every read of the component fails, its writes must not.
    exec({QStringLiteral("DROP TABLE IF EXISTS `kuvtest`.`t2`"),
          QStringLiteral("CREATE TABLE `kuvtest`.`t2` (`id` INT AUTO_INCREMENT PRIMARY KEY, `a` VARCHAR(20), "
                         "`b` VARCHAR(20))")});
    TestHost::Component& c = make("Kuv.DataBase.1", 2, 7, 3, 4, 5, QStringLiteral("t2"));
    host.put(c, 31, Variant(QStringLiteral("MariaDB ODBC")));
    ASSERT_EQ(host.get(c, 25).toString(), QStringLiteral("#"));
    const QString who = caption(c);
    host.start();
    auto insert = [&](const QString& text) {
        const ValueRecord rec = ValueRecord::text(&text);
        host.sendRecord(c, 1, &rec);
    };
    insert(QStringLiteral("a0|b0"));
    ASSERT_EQ(rowsOnce(QStringLiteral("t2"), 1, QStringLiteral("SELECT 1 FROM `kuvtest`.`t2`")).size(), 1);

    server().stop();
    insert(QStringLiteral("a1|b1"));
    insert(QStringLiteral("a2|b2"));
    ASSERT_TRUE(pane.waitFor(who + lost(), 1, 10000)) << joined(pane.lines()).toStdString();
    pumpFor(3000);
    ASSERT_TRUE(server().start()) << server().error().toStdString();
    ASSERT_TRUE(pane.waitFor(who + restored(), 1, 15000)) << joined(pane.lines()).toStdString();
    insert(QStringLiteral("a3|b3"));

    const QList<QStringList> rows =
        rowsOnce(QStringLiteral("t2"), 4, QStringLiteral("SELECT `a`, `b` FROM `kuvtest`.`t2` ORDER BY `id`"));
    ASSERT_EQ(rows.size(), 4) << joined(pane.lines()).toStdString();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i], (QStringList{QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i)}));
}

TEST_F(NothingLost, TheHistorianSaysHowManyRowsItsFullQueueDropped) {
    // A server that is not there: the rows wait up to the queue's bound, the oldest go beyond it.
    TestHost::Component& c = host.create(QStringLiteral("Kuv.OPCHistory.1"), true);
    const QString dsn = dbtest::uniqueName(QStringLiteral("gone"));
    ASSERT_TRUE(db::writeUserDsn(dsn, QString::fromLatin1(dbtest::kMariaDbDriver),
                                 {{QStringLiteral("PORT"), QString::number(dbtest::closedLocalPort())}}));
    host.put(c, 2, Variant(dsn));
    host.put(c, 3, Variant(server().database()));
    host.put(c, 4, Variant(server().user()));
    host.put(c, 6, Variant(QStringLiteral("t")));
    const QString who = caption(c);
    host.start();
    constexpr int kBound = 100000, kOver = 37;
    for (int i = 0; i < kBound + kOver; ++i) host.sendFloat(c, 1, float(i));
    ASSERT_TRUE(pane.waitFor(who + lost(), 1, 10000)) << joined(pane.lines()).toStdString();
    host.stop();
    host.destroy(c);
    const QString db = server().database();
    EXPECT_EQ(pane.matching(QStringLiteral("заполнена")).size(), 1) << joined(pane.lines()).toStdString();
    EXPECT_EQ(pane.matching(who + QStringLiteral(": строки не записаны в базу данных «%1» (нет связи): %2").arg(db).arg(kBound))
                  .size(),
              1)
        << joined(pane.lines()).toStdString();
    EXPECT_EQ(pane.matching(who + QStringLiteral(": отброшено строк при переполнении очереди записи в базу данных «%1»: %2")
                                      .arg(db)
                                      .arg(kOver))
                  .size(),
              1)
        << joined(pane.lines()).toStdString();
}
