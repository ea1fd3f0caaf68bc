// The lines components report for the user (ReportToUser): with a log the services get
// them on the main thread, also from other threads, as "who: text" with the pane's kind;
// without a log, or once the log is let go, they are in the event log only.
#include "host_fixture.h"

#include <Logpane.h>

#include <kuv/eventlog.h>

#include <QCoreApplication>

#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kSource = QStringLiteral("KuvUserReportTest");

void reportFromAnotherThread(WORD type, const QString& who, const QString& text) {
    std::thread t([&] { ReportToUser(kSource, type, who, text); });
    t.join();
}

} // namespace

TEST(UserReports, ReachTheServicesLogOnTheMainThreadFromAnyThread) {
    RecordingServices services;
    CDLogpane pane;   // never created: the services record what comes to them
    clearEventLog();
    ReportToUser(kSource, EVENTLOG_ERROR_TYPE, QStringLiteral("Блок_1"), QStringLiteral("без журнала"));
    EXPECT_TRUE(services.log.empty());

    services.setLog(&pane);
    struct Case { WORD type; std::int32_t kind; };
    for (const Case c : {Case{EVENTLOG_ERROR_TYPE, 1}, Case{EVENTLOG_WARNING_TYPE, 2}, Case{EVENTLOG_INFORMATION_TYPE, 4}}) {
        services.log.clear();
        ReportToUser(kSource, c.type, QStringLiteral("Блок_1"), QStringLiteral("файл не открыт: нет программы"));
        ASSERT_EQ(services.log.size(), 1u) << c.type;
        EXPECT_EQ(services.log[0].kind, c.kind);
        EXPECT_EQ(services.log[0].code, KUV_EVENT_ERROR_CODE);
        EXPECT_EQ(services.log[0].text, QStringLiteral("Блок_1: файл не открыт: нет программы"));
    }

    // From a worker thread the line waits for the main thread.
    services.log.clear();
    reportFromAnotherThread(EVENTLOG_ERROR_TYPE, QStringLiteral("Блок_2"), QStringLiteral("связь потеряна"));
    EXPECT_TRUE(services.log.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(services.log.size(), 1u);
    EXPECT_EQ(services.log[0].text, QStringLiteral("Блок_2: связь потеряна"));
    // One queued when the log is let go is dropped.
    reportFromAnotherThread(EVENTLOG_ERROR_TYPE, QStringLiteral("Блок_2"), QStringLiteral("поздно"));
    services.setLog(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(services.log.size(), 1u);

    // Every line is in the event log, with who and the text.
    const std::vector<EventLogRecord> records = eventLogRecords(kSource);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].strings, QStringList({QStringLiteral("Блок_1"), QStringLiteral("без журнала")}));
    EXPECT_EQ(records[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(records[5].strings, QStringList({QStringLiteral("Блок_2"), QStringLiteral("поздно")}));
}

TEST(UserReports, TheLatestLogKeepsTheLinesWhenAnEarlierOneGoes) {
    CDLogpane pane;
    RecordingServices first, second;
    first.setLog(&pane);
    second.setLog(&pane);
    first.setLog(nullptr);
    ReportToUser(kSource, EVENTLOG_WARNING_TYPE, QStringLiteral("Блок"), QStringLiteral("строка"));
    EXPECT_TRUE(first.log.empty());
    ASSERT_EQ(second.log.size(), 1u);
    second.setLog(nullptr);
}

TEST(UserReports, ALinkSaysOnceWhenItGoesDownAndOnceWhenItComesBack) {
    RecordingServices services;
    CDLogpane pane;
    services.setLog(&pane);
    LinkReport link(kSource, QStringLiteral("нет связи с сервером"), QStringLiteral("связь с сервером восстановлена"));
    auto texts = [&] {
        QStringList out;
        for (const auto& m : services.log) out << m.text;
        return out;
    };
    const QString who = QStringLiteral("Таблица_1");

    EXPECT_FALSE(link.up(who));   // never down: nothing to say
    EXPECT_TRUE(link.down(who, QStringLiteral("Access denied for user 'kuvuser'")));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(link.down(who, QStringLiteral("Access denied for user 'kuvuser'")));
    EXPECT_EQ(link.repeats(), 5);
    // Another reason is another state.
    EXPECT_TRUE(link.down(who, QStringLiteral("Can't connect to server on '127.0.0.1'")));
    EXPECT_FALSE(link.down(who, QStringLiteral("Can't connect to server on '127.0.0.1'")));
    EXPECT_TRUE(link.up(who));
    EXPECT_FALSE(link.up(who));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Таблица_1: нет связи с сервером: Access denied for user 'kuvuser'"),
                                    QStringLiteral("Таблица_1: нет связи с сервером: Can't connect to server on '127.0.0.1'"),
                                    QStringLiteral("Таблица_1: связь с сервером восстановлена (повторов: 6)")}));
    EXPECT_EQ(services.log[0].kind, 1);
    EXPECT_EQ(services.log[2].kind, 4);

    // Down and up again without repeats; a reset forgets a down without a line.
    services.log.clear();
    EXPECT_TRUE(link.down(who, {}));
    EXPECT_TRUE(link.up(who));
    EXPECT_TRUE(link.down(who, QStringLiteral("timeout")));
    link.reset();
    EXPECT_FALSE(link.up(who));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Таблица_1: нет связи с сервером"),
                                    QStringLiteral("Таблица_1: связь с сервером восстановлена"),
                                    QStringLiteral("Таблица_1: нет связи с сервером: timeout")}));

    // Many threads failing at once give one line.
    services.log.clear();
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 100; ++k) link.down(who, QStringLiteral("gone"));
        });
    for (std::thread& t : workers) t.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(services.log.size(), 1u);
    EXPECT_EQ(link.repeats(), 799);
    services.setLog(nullptr);
}
