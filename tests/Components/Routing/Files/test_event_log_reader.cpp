// The event log reader through the test host: records written after the run
// start reported once each, oldest first, with their own texts; other sources
// passed over without losing later ones; channels that do not open told once;
// the channels of the platform (the program's event log, the systemd journal).
#include "files_rig.h"

#include <pane_lines.h>

#include <kuv/eventchannel.h>
#include <kuv/eventlog.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kReader = QStringLiteral("Kuv.WinLogRead.1");
// Property numbers of the reader block, as host.put() takes them.
enum { SOURSE_NAME = 1, PATH = 2 };

// A channel the test writes into: records numbered in order; a reader starts at its end.
struct FakeChannel {
    std::vector<EventChannelRecord> records;
    // While set, a read returns false and the reader's position stays put, so the same records can
    // be read once it is cleared.
    bool readFails = false;
    int opened = 0;
    // The default time lies half an hour after Berlin went over to summer time (01:00 UTC on that
    // day), so 01:30 UTC is shown as 03:30 local time. A record at 00:59:59 UTC still has the
    // winter offset and is shown as 01:59:59.
    void add(const char* provider, std::uint16_t id, const QString& text, const char* utc = "2024-03-31T01:30:00Z") {
        EventChannelRecord r;
        // Numbers start at 1 and rise without gaps, as the size is taken before the record is
        // added.
        r.recordId = records.size() + 1;
        r.timeCreated = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
        r.provider = QString::fromUtf8(provider);
        r.eventId = id;
        r.text = text;
        records.push_back(r);
    }
};

// A reader holds a reference to its channel and a position of its own. Records added to the
// channel later are therefore seen by the next read, and the channel has to outlive the reader.
class FakeReader final : public EventChannelReader {
public:
    explicit FakeReader(FakeChannel& c) : m_c(c) {}
    bool seekToEnd() override {
        m_at = m_c.records.size();
        return true;
    }
    // The limit applies to the size of out, counting what it already holds. Having nothing new is
    // a success that adds no record; false is kept for a failed read.
    bool readNext(std::size_t max, std::vector<EventChannelRecord>* out) override {
        if (m_c.readFails) return false;
        while (m_at < m_c.records.size() && out->size() < max) out->push_back(m_c.records[m_at++]);
        return true;
    }

private:
    FakeChannel& m_c;
    std::size_t m_at = 0;
};

class EventLogReader : public ::testing::Test {
protected:
    void SetUp() override {
        // Times are reported in local time, so the zone is fixed; tzset() makes the C library take
        // up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // From here on the steady clock moves only through advanceSteadyTime(), which makes the
        // polls happen exactly when tick() says so.
        setSteppedSteadyTime(true);
        registerComponentModule(QStringLiteral("KuvWinLogRead"));
        // The opener captures this fixture, so TearDown has to take it out again before the
        // fixture is gone.
        setEventChannelOpener([this](const QString& name, QString* error) -> std::unique_ptr<EventChannelReader> {
            // Looked up with find() because operator[] would create the missing channel. A name
            // such as Security must stay unknown and take the failure path below.
            if (auto it = channels.find(name); it != channels.end()) {
                ++it->second.opened;
                return std::make_unique<FakeReader>(it->second);
            }
            if (error) *error = QStringLiteral("no channel ") + name;
            return nullptr;
        });
        // The mere access creates an empty channel, which is enough for the name to open.
        channels[QStringLiteral("Application")];
        channels[QStringLiteral("System")];
    }
    void TearDown() override {
        // The host stops first, while the fake opener, its channels and the stepped clock are
        // still in place.
        host.stop();
        setEventChannelOpener(nullptr);
        setSteppedSteadyTime(false);
    }
    Rig reader(const char* source = "KUV", const char* path = "Application") {
        // The block's contacts 1, 2 and 3 go to the probe's contacts 6, 8 and 2. They carry the
        // time, the text and the identifier, in that order, and reports() relies on these numbers.
        Rig r = makeRig(host, kReader, {{1, 6}, {2, 8}, {3, 2}});
        host.put(*r.block, SOURSE_NAME, Variant(QString::fromUtf8(source)));
        host.put(*r.block, PATH, Variant(QString::fromUtf8(path)));
        return r;
    }
    // The clock is moved first and the pending work run afterwards, so a poll that has just become
    // due happens within the same call.
    void tick(std::uint64_t ms = 1000) {
        advanceSteadyTime(ms);
        processPending();
    }
    // The reports, one (time, text, identifier) each, in the order they came.
    struct Report {
        QString time, text;
        // The identifier arrives as a float value, hence the type.
        float id;
        bool operator==(const Report&) const = default;
    };
    // Takes the received values in threes and checks the contact of each, so a missing or swapped
    // value fails here. The loop stops before an incomplete group, and the remainder check after
    // it reports such a group.
    static std::vector<Report> reports(const Probe& p) {
        std::vector<Report> out;
        for (std::size_t i = 0; i + 2 < p.received.size(); i += 3) {
            EXPECT_EQ(p.received[i].pin, 6);
            EXPECT_EQ(p.received[i + 1].pin, 8);
            EXPECT_EQ(p.received[i + 2].pin, 2);
            out.push_back({p.received[i].text, p.received[i + 1].text, p.received[i + 2].asFloat()});
        }
        EXPECT_EQ(p.received.size() % 3, 0u);
        return out;
    }

    // FakeReader keeps a reference into this map; std::map leaves its elements in place when
    // others are added. Being declared before the host, the map is also destroyed after it.
    std::map<QString, FakeChannel> channels;
    TempCurrentDir cwd;
    TestHost host;
};

} // namespace

TEST_F(EventLogReader, NewRecordsOnceEachInOrder) {
    FakeChannel& app = channels[QStringLiteral("Application")];
    // Written before the run starts, so it must not turn up in any report.
    app.add("KUV", 1, QStringLiteral("before the start"));
    Rig r = reader();
    host.runMode(*r.block, true);
    app.add("KUV", 10, QStringLiteral("первое"));
    app.add("Other", 11, QStringLiteral("чужое"));
    app.add("KUV", 12, QStringLiteral("второе"), "2024-03-31T00:59:59Z");
    app.add("kuv", 13, QStringLiteral("case-sensitive source"));
    // A poll is due after 1000 ms: at 999 nothing has come, and one more millisecond brings it.
    tick(999);
    EXPECT_TRUE(r.sink->received.empty());
    tick(1);
    // Record 11 has another source and record 13 differs in case, so 10 and 12 remain. Their times
    // show the summer and the winter offset of the same day.
    EXPECT_EQ(reports(*r.sink), (std::vector<Report>{{QStringLiteral("2024-03-31 03:30:00"), QStringLiteral("первое"), 10},
                                                     {QStringLiteral("2024-03-31 01:59:59"), QStringLiteral("второе"), 12}}));
    r.sink->clear();
    // A second poll with nothing new must not repeat what was already reported.
    tick();
    EXPECT_TRUE(r.sink->received.empty());
    // A record of another source does not hide the later ones of the source.
    app.add("Other", 20, QStringLiteral("x"));
    app.add("KUV", 21, QStringLiteral("after another source"));
    tick();
    EXPECT_EQ(reports(*r.sink), (std::vector<Report>{{QStringLiteral("2024-03-31 03:30:00"),
                                                      QStringLiteral("after another source"), 21}}));
    // Stopped: nothing; started again: only what comes after the new start.
    r.sink->clear();
    host.runMode(*r.block, false);
    // Written between stop and start. The new run begins at the end of the channel, so this record
    // is never reported.
    app.add("KUV", 30, QStringLiteral("while stopped"));
    tick();
    host.runMode(*r.block, true);
    tick();
    EXPECT_TRUE(r.sink->received.empty());
    app.add("KUV", 31, QStringLiteral("new"));
    tick();
    EXPECT_EQ(reports(*r.sink).size(), 1u);
}

TEST_F(EventLogReader, AllSourcesAndAFailingRead) {
    FakeChannel& app = channels[QStringLiteral("Application")];
    // An empty source name lets the records of every source through.
    Rig r = reader("");
    host.runMode(*r.block, true);
    app.add("A", 1, QStringLiteral("a"));
    app.add("B", 2, QString());
    // The failing poll must not lose its records: both arrive at the next poll that succeeds,
    // including the one with an empty text.
    app.readFails = true;
    tick();
    EXPECT_TRUE(r.sink->received.empty());
    app.readFails = false;
    tick();
    EXPECT_EQ(reports(*r.sink), (std::vector<Report>{{QStringLiteral("2024-03-31 03:30:00"), QStringLiteral("a"), 1},
                                                     {QStringLiteral("2024-03-31 03:30:00"), QString(), 2}}));
    // Many records at once come over several polls, all of them, in order.
    r.sink->clear();
    for (int i = 0; i < 2500; ++i) app.add("A", std::uint16_t(i), QString::number(i));
    // Three polls have to be enough for 2500 records, so a poll must take more than 833 on
    // average.
    for (int t = 0; t < 3; ++t) tick();
    const std::vector<Report> got = reports(*r.sink);
    ASSERT_EQ(got.size(), 2500u);
    for (int i = 0; i < 2500; ++i) EXPECT_EQ(got[std::size_t(i)].text, QString::number(i));
}

TEST_F(EventLogReader, ChannelsThatDoNotOpenAreToldOnce) {
    // The program's event log outlasts a single test, so it is emptied before the records told by
    // this run are counted.
    clearEventLog();
    Rig r = reader("KUV", "Security");
    host.runMode(*r.block, true);
    // Five polls meet the same closed channel, yet only one warning may be written.
    for (int t = 0; t < 5; ++t) tick();
    EXPECT_TRUE(r.sink->received.empty());
    const std::vector<EventLogRecord> told = eventLogRecords(QStringLiteral("KuvWinLogRead"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].strings.contains(QStringLiteral("Security")));
    EXPECT_EQ(told[0].type, EVENTLOG_WARNING_TYPE);
    // Another channel while running: read from its end on.
    FakeChannel& sys = channels[QStringLiteral("System")];
    sys.add("kernel", 5, QStringLiteral("old"));
    // The source is emptied too, as the records added to System come from kernel and not from KUV.
    host.put(*r.block, SOURSE_NAME, Variant(QString()));
    host.put(*r.block, PATH, Variant(QStringLiteral("System")));
    tick();
    EXPECT_TRUE(r.sink->received.empty());
    sys.add("kernel", 6, QStringLiteral("new"));
    tick();
    ASSERT_EQ(reports(*r.sink).size(), 1u);
    EXPECT_EQ(reports(*r.sink)[0].text, QStringLiteral("new"));
    EXPECT_EQ(eventLogRecords(QStringLiteral("KuvWinLogRead")).size(), 1u);
    // In the design view nothing is read.
    Rig idle = reader();
    channels[QStringLiteral("Application")].add("KUV", 1, QStringLiteral("x"));
    tick();
    EXPECT_TRUE(idle.sink->received.empty());
}

TEST_F(EventLogReader, TheProgramsEventLog) {
    // Without the fake opener the names go to the channels of the platform, so Application now
    // means the log that ReportEvent writes to.
    setEventChannelOpener(nullptr);
    Rig r = reader();
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008, {QStringLiteral("before")});
    host.runMode(*r.block, true);
    // The reported identifier is the low 16 bits of the event id: 0xC0020008 gives 8. The two
    // strings are joined by a tab into one text.
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                {QStringLiteral("Rill.ocx: нет связи"), QStringLiteral("второе")});
    ReportEvent(QStringLiteral("KuvPicture"), EVENTLOG_WARNING_TYPE, 0, 1, {QStringLiteral("other")});
    // A record without strings is still reported, with an empty text.
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_INFORMATION_TYPE, 0, 7, {});
    tick();
    const std::vector<Report> got = reports(*r.sink);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, QStringLiteral("Rill.ocx: нет связи\tвторое"));
    EXPECT_EQ(got[0].id, 8.0f);
    EXPECT_EQ(got[1].text, QString());
    EXPECT_EQ(got[1].id, 7.0f);
    // Stamped with the computer's clock, shown in local time.
    const QDateTime shown = QDateTime::fromString(got[0].time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << got[0].time.toStdString();
    // The record carries the real time, so two minutes are allowed between writing it and this
    // comparison.
    EXPECT_LE(std::abs(shown.secsTo(QDateTime::currentDateTime())), 120);
}

// A burst beyond what the program's event log keeps (its newest 10000): the
// records it let go before the reader came are counted in one pane line, the
// rest all arrive in order.
class NothingLost : public EventLogReader {};

TEST_F(NothingLost, ABurstBeyondTheProgramLogsCapacityIsCounted) {
    setEventChannelOpener(nullptr);
    // Set up before the run starts, so that a line written during the run can be found in it.
    PaneLines pane;
    Rig r = reader("Burst");
    host.runMode(*r.block, true);
    // No poll runs inside this loop. Of the records 0 to 11999 the log keeps the newest 10000, so
    // 0 to 1999 are gone when the reader first comes.
    for (int i = 0; i < 12000; ++i)
        ReportEvent(QStringLiteral("Burst"), EVENTLOG_INFORMATION_TYPE, 0, DWORD(i), {QString::number(i)});
    for (int t = 0; t < 11; ++t) tick();
    const std::vector<Report> got = reports(*r.sink);
    ASSERT_EQ(got.size(), 10000u);
    // The first record left is 2000 and the last 11999. ASSERT ends the test at the first
    // mismatch, where EXPECT could print thousands of failures.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].text, QString::number(2000 + i));
    const QStringList told = pane.matching(QStringLiteral("потеряно записей"));
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("журнал Application: потеряно записей: 2000"))) << told[0].toStdString();
    // Read in time, nothing more is told.
    ReportEvent(QStringLiteral("Burst"), EVENTLOG_INFORMATION_TYPE, 0, 1, {QStringLiteral("later")});
    tick();
    EXPECT_EQ(pane.matching(QStringLiteral("потеряно записей")).size(), 1);
}

TEST(EventChannels, TheSystemJournal) {
    QString error;
    std::unique_ptr<EventChannelReader> journal = openEventChannel(QStringLiteral("system"), &error);
    // A machine without a readable journal skips the test and does not fail it.
    if (!journal) GTEST_SKIP() << "the systemd journal does not open here: " << error.toStdString();
    ASSERT_TRUE(journal->seekToEnd());
    std::vector<EventChannelRecord> got;
    ASSERT_TRUE(journal->readNext(100, &got));
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("systemd-cat"));
    if (cat.isEmpty() || !QFile::exists(QStringLiteral("/run/systemd/journal/socket")))
        GTEST_SKIP() << "no journal daemon to write to";
    // The process number keeps the marker apart from those of other runs that write to the same
    // journal.
    const QString marker = QStringLiteral("kuv-event-reader-%1").arg(QCoreApplication::applicationPid());
    QProcess p;
    // The -t option sets the identifier of the record, which is expected back as the provider.
    p.start(cat, {QStringLiteral("-t"), QStringLiteral("kuvtest")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(marker.toUtf8() + '\n');
    // Closing the input is what lets systemd-cat finish; without it the wait below would run into
    // its time limit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    // The daemon writes it soon; looked for a bounded number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Only what this attempt reads is searched. A hundred attempts with 50 ms between them
        // wait about five seconds in all.
        got.clear();
        ASSERT_TRUE(journal->readNext(1000, &got));
        for (const EventChannelRecord& r : got)
            if (r.text == marker) {
                EXPECT_EQ(r.provider, QStringLiteral("kuvtest"));
                EXPECT_TRUE(r.timeCreated.isValid());
                return;
            }
        QThread::msleep(50);
    }
    ADD_FAILURE() << "the journal never showed the record";
}

TEST(EventChannels, UnknownChannelsDoNotOpen) {
    QString error;
    EXPECT_FALSE(openEventChannel(QStringLiteral("Security"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The name opens in lower case as well, and the error argument may be left out.
    EXPECT_TRUE(openEventChannel(QStringLiteral("application")));
}
