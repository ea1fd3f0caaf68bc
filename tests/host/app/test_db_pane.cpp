// The message pane of the main program while a project's database goes away and comes
// back: the table component and the historical writer (fed by a timer) each put one line
// when the private MariaDB server is stopped and one when it is started again. The test
// writes the frame with its pane as db-outage-pane.png into the build folder.
#include "app_fixture.h"

#include <DbFixtures.h>
#include <test_host.h>

#include <kuv/control.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;
using kuv::dbtest::MariaDbServer;
namespace dbtest = kuv::dbtest;

namespace {

// Runs a small project in the frame, takes its database server down and up again, and counts what
// the message pane says each time. A timer feeds the writer through a link, while the table
// component is set to the same database table. The counts depend on the order of steps: a quiet
// start, the stop, the restart, then a look at the archived rows. The server object is one shared
// instance, so its state outlives a single test.
const char* const kModules[] = {"KuvDataBase", "KuvOPCHistory", "KuvTimer"};

MariaDbServer& server() { return MariaDbServer::instance(); }

class FailuresShown : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        KUV_REQUIRE_MARIADB();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }
    void TearDown() override {
        // A fatal assertion between stop() and start() leaves the test early with the shared
        // server down; it is brought back here so that later users of the instance find it
        // running.
        if (!server().isRunning()) server().start();
        AppTest::TearDown();
    }
    // The pane's lines holding text.
    int lines(const QString& text) const {
        // Counts messages, not occurrences: a message holding the text twice adds one. An empty
        // text would match every message.
        int n = 0;
        for (const LogMessage& m : frame->log().messages()) n += m.text.contains(text) ? 1 : 0;
        return n;
    }
    QString all() const {
        QStringList out;
        for (const LogMessage& m : frame->log().messages()) out << m.text;
        return out.join(QLatin1Char('\n'));
    }
};

} // namespace

TEST_F(FailuresShown, ThePaneAfterADatabaseOutageAndRecovery) {
    QString why;
    // The old table is dropped first, so rows of an earlier run can't enter the count made at the
    // end.
    ASSERT_TRUE(server().adminExec({QStringLiteral("DROP TABLE IF EXISTS `kuvtest`.`pane_archive`"),
                                    QStringLiteral("CREATE TABLE `kuvtest`.`pane_archive` (`#` INT AUTO_INCREMENT PRIMARY KEY, "
                                                   "`Дата и время` DATETIME, `Значение` DOUBLE, `Качество` VARCHAR(20))")},
                                   &why))
        << why.toStdString();
    CChildFrame* page = frame->NewPage(QStringLiteral("Архив"));
    ASSERT_TRUE(page);
    frame->common().m_pages.front().rect = {0, 0, 600, 240};
    frame->common().m_pages.front().startVisibility = true;
    const std::int32_t table = shown("Kuv.DataBase.1", "Журнал", {40, 60}, QRect(10, 10, 580, 220));
    const std::int32_t writer = block("Kuv.OPCHistory.1", "Архив", {340, 60});
    const std::int32_t timer = block("Kuv.Timer.1", "Таймер", {40, 200});
    putProperty(control(timer), 3, 1.0f);
    putProperty(control(timer), 2, std::int32_t(1));
    for (const std::int32_t c : {table, writer}) {
        const QString dsn = dbtest::uniqueName(QStringLiteral("pane"));
        ASSERT_TRUE(server().writePort(dsn));
        set(c, QStringLiteral("DSN"), Variant(dsn));
        set(c, QStringLiteral("Database"), Variant(server().database()));
        set(c, QStringLiteral("User"), Variant(server().user()));
        set(c, QStringLiteral("Password"), Variant(server().password()));
        set(c, QStringLiteral("Table"), Variant(QStringLiteral("pane_archive")));
    }
    set(table, QStringLiteral("ServerType"), Variant(QStringLiteral("MariaDB ODBC")));
    link(timer, 2, writer, 1);

    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    pump(2500);
    const QString lost = QStringLiteral(": нет связи с базой данных «kuvtest»: ");
    const QString back = QStringLiteral(": связь с базой данных «kuvtest» восстановлена");
    // Baseline: a loss reported while the server is still up would spoil the exact counts below,
    // so the test ends here.
    ASSERT_EQ(lines(lost), 0) << all().toStdString();

    server().stop();
    // Taken once stop() has returned; the query starts a second later because its times are cut to
    // whole seconds. A stop at 12:00:00.7 gives a range from 12:00:01, which leaves out a row
    // stamped 12:00:00 before the stop.
    const QDateTime outageBegun = QDateTime::currentDateTime();
    EXPECT_TRUE(pumpUntil([&] { return lines(lost) >= 2; }, 15000)) << all().toStdString();
    // Waiting for two lines only shows that the loss was reported. These six further seconds give
    // repeats the time to appear, so the exact counts of 1 prove that each component reports one
    // outage once.
    pump(6000);   // the timer's values and the table's passes meet the dead server
    EXPECT_EQ(lines(QStringLiteral("Журнал") + lost), 1) << all().toStdString();
    EXPECT_EQ(lines(QStringLiteral("Архив") + lost), 1) << all().toStdString();

    const QDateTime outageEnded = QDateTime::currentDateTime();
    ASSERT_TRUE(server().start()) << server().error().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return lines(back) >= 2; }, 20000)) << all().toStdString();
    EXPECT_EQ(lines(QStringLiteral("Журнал") + back), 1) << all().toStdString();
    EXPECT_EQ(lines(QStringLiteral("Архив") + back), 1) << all().toStdString();
    // Both texts contain these words, so two components with one loss and one recovery each make
    // 4. A fifth line about the database from any source fails here.
    EXPECT_EQ(lines(QStringLiteral("базой данных")), 4) << all().toStdString();
    // The timer's values of the outage (one a second) reach the archive: the writer's
    // worker writes the waiting rows after the reconnect, in turns.
    const QString outageRows = QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`pane_archive` WHERE `Дата и время` "
                                              "BETWEEN '%1' AND '%2'")
                                   .arg(outageBegun.addSecs(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                        outageEnded.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    int written = 0;
    pumpUntil([&] {
        QList<QStringList> rows;
        // A failed query leaves the last count standing, and an empty result reads as 0, so
        // polling simply goes on.
        if (server().adminQuery(outageRows, &rows)) written = rows.value(0).value(0).toInt();
        return written >= 5;
    }, 15000);
    // The outage lasts over six seconds at about one value a second; without the skipped first
    // second, five rows are still due.
    EXPECT_GE(written, 5) << "rows of the outage";

    frame->widget()->resize(900, 560);
    frame->widget()->show();
    pump(60);
    const QImage picture = frame->widget()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("db-outage-pane.png"))));
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
}
