// The program starter through the test host, with real programs (the test
// child): starts on a pulse while running, the watch and the end pulse, the
// stop at run stop (SIGTERM, SIGKILL 10 s of stepped steady time later), the
// stop at close, batch files started on every pulse and only reaped, the rules
// by which a file name becomes the program's path.
#include "../../../platform/programs/child_report.h"

#include <component_rig.h>
#include <pane_lines.h>
#include <test_host.h>

#include <kuv/paths.h>
#include <kuv/process.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Starts real child programs through the block and follows them to their end. The child writes a
// report with its pid, arguments and folder, from which a test learns what was started; /proc
// shows which children remain, and the sink shows the end pulses. Two kinds of time run side by
// side: the block's checks and deadlines follow the stepped clock, while the processes themselves
// start and die in real time. A test therefore first waits for the real event and then steps the
// clock.
const QString kProgId = QStringLiteral("Kuv.KuvCreateProcessCtrl.1");
const QString kChild = QStringLiteral(KUV_TEST_CHILD);
enum : DISPID { FILE_NAME = 1, FILE_PARAMETR = 2 };

// The processes this one has started and not yet reaped.
std::set<qint64> children() {
    std::set<qint64> out;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(task));
        // A thread may end between the listing of the folder and the opening of its file; it is
        // then passed over.
        if (!f.open(QIODevice::ReadOnly)) continue;
        // The list ends with a space, which leaves an empty piece after the split. It converts to
        // 0 and is dropped.
        for (const QByteArray& pid : f.readAll().split(' '))
            if (pid.trimmed().toLongLong() > 0) out.insert(pid.trimmed().toLongLong());
    }
    return out;
}

// Until the process has ended (a zombie or gone); real time, bounded.
bool waitDead(qint64 pid) {
    // 2000 rounds of 5 ms make about 10 seconds, whatever the stepped clock says.
    for (int i = 0; i < 2000; ++i) {
        if (!processAlive(pid)) return true;
        usleep(5000);
    }
    return false;
}

// The folder reports collects what the children write and work is the block's current folder. Both
// are temporary and go away with the fixture.
class ProgramStarter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reports.isValid() && work.isValid());
        // Set before any program starts, because a child takes over the environment as it is at
        // its start.
        qputenv("KUV_CHILD_REPORT", QFile::encodeName(reports.path()));
        ASSERT_TRUE(setWinCurrentDirectory(toWindows(work.path())));
        // Switched on before the component is made, so its timers run on the stepped clock from
        // the beginning.
        setSteppedSteadyTime(true);
        registerComponentModule(QStringLiteral("KuvCreateProcess"));
        rig = makeRig(host, kProgId, 3, 4);
        setFile(kChild, QStringLiteral("wait"));
    }
    // Stops the run first, then kills what is left, such as a stubborn child or a batch program
    // that no stop touches. The reaper needs to collect the dead before the next test, which
    // counts its children from zero.
    void TearDown() override {
        host.stop();
        for (qint64 pid : children()) ::kill(pid_t(pid), SIGKILL);
        setSteppedSteadyTime(false);
        waitForReaperChildren(0);
        setWinCurrentDirectory(QString());
        qunsetenv("KUV_CHILD_REPORT");
    }
    void setFile(const QString& name, const QString& parameters) {
        host.put(*rig.block, FILE_NAME, Variant(name));
        host.put(*rig.block, FILE_PARAMETR, Variant(parameters));
    }
    void pulse() { host.sendLong(*rig.block, 1, 1); }
    // Steps the clock and then lets events run, since the block acts on the new time while events
    // are processed.
    void tick(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending(10);
    }
    // The end pulses since the last look, as values.
    std::vector<std::int32_t> ends() {
        // Pumps events before looking, so a pulse that is still queued is counted in this look and
        // not in the next.
        processPending(10);
        std::vector<std::int32_t> out;
        for (const Received& r : rig.sink->received) {
            EXPECT_EQ(r.type, VT_KUV_LONG);
            out.push_back(r.value);
        }
        // Clearing makes a second look empty, which the tests use to show that an end is reported
        // just once.
        rig.sink->clear();
        return out;
    }
    // The report of the n-th program started (from 1), once it is there.
    ChildReport report(int n) {
        // The number n counts all programs of the test, since reports stay in the folder. Callers
        // in a loop pass the count already seen plus one.
        const QList<ChildReport> all = waitForChildReports(reports.path(), n);
        if (all.size() < n) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and an empty report goes back.
            ADD_FAILURE() << "no report of program " << n;
            return {};
        }
        std::vector<ChildReport> sorted(all.begin(), all.end());
        // Puts the reports in order of pid and takes the first one not handed out yet, so two
        // programs started together are returned one by one.
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
        for (const ChildReport& r : sorted)
            if (!reported.count(r.pid)) {
                reported.insert(r.pid);
                return r;
            }
        ADD_FAILURE() << "no new report";
        return {};
    }
    // A link gives the same test child another file name, so the rules for names can be tried
    // without other programs.
    void link(const QString& name) { ASSERT_TRUE(QFile::link(kChild, work.filePath(name))) << name.toStdString(); }

    // An end is a full pulse, the word 1 followed by 0.
    const std::vector<std::int32_t> kEndPulse{1, 0};
    QTemporaryDir reports, work;
    std::set<qint64> reported;
    TestHost host;
    Rig rig;
};

} // namespace

// Checks registration and contacts, then saves both texts, changes the stored version and loads
// them into a second block. The quotes and the backslashes must come through unchanged.
TEST_F(ProgramStarter, RegistersWithItsContactsAndPersistsBothTexts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Запуск программы по имени"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    const auto& c = announced(host, host.create(kProgId, false));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Команда на запуск программы"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_TRUE(c.at(1).flag1);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Импульс"));
    EXPECT_EQ(c.at(3).description, QStringLiteral("Программа завершила работу"));
    EXPECT_EQ(c.at(3).contactType, OUT_BOOL);
    EXPECT_FLOAT_EQ(c.at(3).x, 1.0f);

    setFile(QStringLiteral("C:\\Tools\\app.exe"), QStringLiteral("app -x \"a b\""));
    PropertyBag bag;
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->ui4(), 0x30000u);
    EXPECT_EQ(bag.find(QStringLiteral("Имя файла для запуска"))->toString(), QStringLiteral("C:\\Tools\\app.exe"));
    EXPECT_EQ(bag.find(QStringLiteral("Параметр к запускаемому файлу"))->toString(), QStringLiteral("app -x \"a b\""));
    // Both are read whatever version stored them.
    bag.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    TestHost::Component& other = host.create(kProgId, false);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, FILE_NAME).toString(), QStringLiteral("C:\\Tools\\app.exe"));
    EXPECT_EQ(host.get(other, FILE_PARAMETR).toString(), QStringLiteral("app -x \"a b\""));
}

TEST_F(ProgramStarter, APulseStartsTheProgramWhoseEndSendsAPulse) {
    // The text is: wait "a b" \"q\". Plain quotes group words and vanish, escaped quotes stay, so
    // three arguments result: wait, then a b, then "q" with its quotes.
    setFile(kChild, QStringLiteral("wait \"a b\" \\\"q\\\""));
    pulse();
    EXPECT_TRUE(children().empty()) << "at design nothing starts";
    host.start();
    pulse();
    const ChildReport r = report(1);
    EXPECT_EQ(r.arguments, (QStringList{kChild, QStringLiteral("wait"), QStringLiteral("a b"), QStringLiteral("\"q\"")}))
        << "argv[0] the program, then the parameters split by the Windows rules; no shell";
    EXPECT_EQ(QDir(r.folder).canonicalPath(), QDir(work.path()).canonicalPath()) << "in the current folder";
    EXPECT_EQ(children(), std::set<qint64>{r.pid});
    // Ignored because the first program still runs; the set of children keeps its one pid.
    pulse();
    EXPECT_EQ(children(), std::set<qint64>{r.pid}) << "one program at a time";

    tick(5000);
    EXPECT_TRUE(ends().empty()) << "still running";
    ::kill(pid_t(r.pid), SIGTERM);   // it ends on its own account
    ASSERT_TRUE(waitDead(r.pid));
    // The block looks at its program once a second. The clock stands at a whole second after the
    // 5000 ms step, so 999 ms bring no look and the next 1 ms does.
    tick(999);
    EXPECT_TRUE(ends().empty());
    tick(1);
    EXPECT_EQ(ends(), kEndPulse) << "within a second of its end";
    EXPECT_FALSE(processExists(r.pid)) << "reaped";
    // The block reaps a program it watched itself and leaves nothing for the reaper.
    EXPECT_EQ(reaperChildCount(), 0u);

    pulse();
    const ChildReport again = report(2);
    EXPECT_NE(again.pid, r.pid) << "a new start once the first has gone";
}

// The children are counted straight after each send. That is enough, as the last check finds the
// new program equally at once.
TEST_F(ProgramStarter, OnlyAPulseOfExactlyOneStartsIt) {
    host.start();
    struct Case {
        std::int32_t pin, word, type;
    };
    const Case none[] = {
        {1, 0, VT_KUV_LONG}, {1, 2, VT_KUV_LONG}, {1, -1, VT_KUV_LONG},
        {1, floatBits(1.0f), VT_KUV_FLOAT}, {2, 1, VT_KUV_LONG}, {3, 1, VT_KUV_LONG},
    };
    for (const Case& k : none) {
        host.sendValue(*rig.block, k.pin, k.word, k.type);
        EXPECT_TRUE(children().empty()) << k.pin << " " << k.word;
    }
    // With an empty file name even a proper pulse starts nothing.
    setFile(QString(), QStringLiteral("wait"));
    pulse();
    EXPECT_TRUE(children().empty()) << "no file name";
    setFile(kChild, QStringLiteral("wait"));
    host.sendValue(*rig.block, 1, 1, VT_KUV_FLOAT);
    EXPECT_EQ(children().size(), 1u) << "the word 1 whatever its type code";
}

// Runs a program that obeys SIGTERM and one that ignores it through the same block, one run after
// the other.
TEST_F(ProgramStarter, RunStopAsksTheProgramToEndAndKillsItTenSecondsLater) {
    struct Case {
        const char* mode;
        bool ignoresTerm;
    };
    for (const Case& k : {Case{"wait", false}, Case{"stubborn", true}}) {
        SCOPED_TRACE(k.mode);
        setFile(kChild, QString::fromLatin1(k.mode));
        host.start();
        pulse();
        const ChildReport r = report(int(reported.size()) + 1);
        host.stop();
        if (!k.ignoresTerm) {
            ASSERT_TRUE(waitDead(r.pid)) << "SIGTERM ended it";
            // After the stop a step of 100 ms is enough to notice the end, where a running project
            // takes up to a second.
            tick(100);
            EXPECT_EQ(ends(), kEndPulse);
        } else {
            // 5000 and 4900 ms make 9900 since the stop, so the program must still live. The next
            // 100 ms reach 10000, where it is killed, reaped and reported in one step.
            tick(5000);
            tick(4900);
            EXPECT_TRUE(ends().empty());
            EXPECT_TRUE(processAlive(r.pid)) << "SIGTERM ignored, not yet killed";
            tick(100);
            EXPECT_EQ(ends(), kEndPulse);
        }
        EXPECT_FALSE(processExists(r.pid)) << "reaped";
        // Goes well past the deadline to show that neither a second kill nor a second pulse
        // follows.
        tick(20000);
        EXPECT_TRUE(ends().empty()) << "one end pulse";
    }
    EXPECT_EQ(reaperChildCount(), 0u);
}

// When the block closes, its end pulse goes out at once although the program still lives. Ending
// the program is from then on the reaper's work, with the same 10 seconds.
TEST_F(ProgramStarter, ClosingTheComponentStopsItsProgram) {
    setFile(kChild, QStringLiteral("stubborn"));
    host.start();
    pulse();
    const ChildReport r = report(1);
    host.destroy(*rig.block);
    EXPECT_EQ(ends(), kEndPulse) << "sent while the component closes";
    EXPECT_EQ(reaperChildCount(), 1u) << "the reaper takes the program over";
    EXPECT_TRUE(processAlive(r.pid));
    advanceSteadyTime(9000);
    // At 9000 ms the reaper must not have finished, so this short wait of 200 ms is expected to
    // run out. The further 1000 ms complete the ten seconds.
    EXPECT_FALSE(waitForReaperChildren(0, 200));
    advanceSteadyTime(1000);
    ASSERT_TRUE(waitForReaperChildren(0));
    EXPECT_FALSE(processExists(r.pid));
}

// The lower-case ending .bat makes the block start the file and let go of it. With no program to
// watch, the second pulse is not held back, and neither the stop nor 20 seconds of time ends them.
TEST_F(ProgramStarter, BatchFilesStartOnEveryPulseAndAreOnlyReaped) {
    link(QStringLiteral("job.bat"));
    setFile(QStringLiteral("job.bat"), QStringLiteral("wait"));
    host.start();
    pulse();
    pulse();
    const ChildReport a = report(1), b = report(2);
    ASSERT_EQ(a.arguments.size(), 2);
    EXPECT_TRUE(a.arguments[0].endsWith(QStringLiteral("job.bat"))) << a.arguments[0].toStdString();
    EXPECT_EQ(a.arguments[1], QStringLiteral("wait"));
    EXPECT_EQ(reaperChildCount(), 2u) << "not watched, left to the reaper";
    host.stop();
    // Twice the time after which a watched program would have been killed.
    tick(20000);
    EXPECT_TRUE(processAlive(a.pid) && processAlive(b.pid)) << "left running";
    EXPECT_TRUE(ends().empty()) << "no end pulse for a batch file";
    ::kill(pid_t(a.pid), SIGTERM);
    ::kill(pid_t(b.pid), SIGTERM);
    ASSERT_TRUE(waitForReaperChildren(0));
    EXPECT_FALSE(processExists(a.pid) || processExists(b.pid)) << "reaped";
    tick(1000);
    EXPECT_TRUE(ends().empty());
}

// Each name is tried with a pulse, and a started program is followed to its end pulse. That pulse
// also proves it was watched, which tells RUN.BAT apart from a batch file in lower case.
TEST_F(ProgramStarter, FileNamesBecomeProgramPathsByTheStartRules) {
    struct Case {
        const char* file;         // made in the current folder (empty: none)
        QString fileName;
        bool starts;
    };
    const Case cases[] = {
        {"prog.exe", QStringLiteral("prog"), true},                      // "<current folder>\prog.exe"
        {"tool", QStringLiteral("tool"), true},                          // no such ".exe": the name itself
        {"RUN.BAT", QStringLiteral("RUN.BAT"), true},                    // upper case: a program, watched
        {"sub/app", QStringLiteral("sub\\app.exe"), true},               // relative with ".exe", Windows separators
        {"", kChild, true},                                              // absolute: as given
        {"", kChild + QStringLiteral(".exe"), true},
        {"", QStringLiteral("missing"), false},
        {"", QStringLiteral("missing.exe"), false},
        {"", QStringLiteral("C:\\Tools\\app.exe"), true},             // a drive path, as given
    };
    QDir(work.path()).mkdir(QStringLiteral("sub"));
    // The drive C: stands for a folder of the host system. The link there is named app without an
    // ending, so "C:\Tools\app.exe" starts just because the name is also tried without ".exe".
    const QString tools = driveRoot(QLatin1Char('C')) + QStringLiteral("/Tools");
    ASSERT_TRUE(QDir().mkpath(tools));
    ASSERT_TRUE(QFile::link(kChild, tools + QStringLiteral("/app")));
    host.start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fileName.toStdString());
        // An empty first character means that the case needs no file of its own.
        if (*k.file) link(QString::fromLatin1(k.file));
        setFile(k.fileName, QStringLiteral("report"));
        pulse();
        // A name that leads to no file leaves neither a child nor an end pulse, even after a full
        // second.
        if (!k.starts) {
            EXPECT_TRUE(children().empty());
            tick(1000);
            EXPECT_TRUE(ends().empty());
            continue;
        }
        const ChildReport r = report(int(reported.size()) + 1);
        ASSERT_TRUE(waitDead(r.pid));
        tick(1000);
        EXPECT_EQ(ends(), kEndPulse) << "watched as a program";
        EXPECT_TRUE(children().empty());
    }
}

// Two programs overlap here: one left from the stopped run, handed to the reaper at the new start,
// and one started by the new run. Each must be ended or reported without being taken for the
// other.
TEST_F(ProgramStarter, RunStartForgetsAProgramOfAnEarlierRun) {
    setFile(kChild, QStringLiteral("stubborn"));
    host.start();
    pulse();
    const ChildReport first = report(1);
    host.stop();   // asked to end, ignored
    host.start();  // forgotten: no end pulse, yet it is still killed at its moment
    EXPECT_TRUE(ends().empty());
    EXPECT_EQ(reaperChildCount(), 1u);

    setFile(kChild, QStringLiteral("wait"));
    pulse();
    const ChildReport second = report(2);
    // Ten seconds after the stop the first program is killed. The empty list below shows that its
    // end is not reported as that of the second one.
    tick(10000);
    ASSERT_TRUE(waitForReaperChildren(0));
    EXPECT_FALSE(processExists(first.pid));
    EXPECT_TRUE(ends().empty());
    EXPECT_TRUE(processAlive(second.pid)) << "the new program is watched";
    ::kill(pid_t(second.pid), SIGTERM);
    ASSERT_TRUE(waitDead(second.pid));
    tick(1000);
    EXPECT_EQ(ends(), kEndPulse);
}

namespace {

// The program starter's failures as the user sees them in the message pane.
class FailuresShown : public ProgramStarter {
protected:
    // A member is built before SetUp runs, so the pane is in place before the component is
    // created.
    PaneLines pane;
};

} // namespace

TEST_F(FailuresShown, TheParameterTextFollowsTheProgramAsItsArguments) {
    setFile(kChild, QStringLiteral("a \"b c\" d"));
    host.start();
    pulse();
    const ChildReport r = report(1);
    // Must be an ASSERT, as the arguments are read by index right after it.
    ASSERT_EQ(r.arguments.size(), 4) << r.arguments.join(u'|').toStdString();
    EXPECT_EQ(r.arguments[0], kChild) << "argv[0] is the program itself";
    EXPECT_EQ(r.arguments.mid(1), (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}));
    ASSERT_TRUE(waitDead(r.pid));
    tick(1000);
    EXPECT_EQ(ends(), kEndPulse);
    EXPECT_TRUE(pane.lines().isEmpty()) << "an end with code 0 is no failure";
}

TEST_F(FailuresShown, AProgramThatDoesNotStartOrFailsSaysSoOnce) {
    const QString missing = work.filePath(QStringLiteral("no-such-program"));
    const QString plain = work.filePath(QStringLiteral("not-executable"));
    {
        // A file created this way has no right to be executed, so its start fails with EACCES,
        // whereas the missing one gives ENOENT.
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text\n");
    }
    struct Case {
        QString fileName, parameters, line;
    };
    // Two rows fail at the start and give the system's own error text. The third starts normally
    // and ends with the code 2 that its parameters ask for, so its message can come just after the
    // end is noticed.
    const Case cases[] = {
        {missing, QString(),
         QStringLiteral("программа не запущена: %1: %2").arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT)))},
        {plain, QString(),
         QStringLiteral("программа не запущена: %1: %2").arg(plain, QString::fromLocal8Bit(std::strerror(EACCES)))},
        {kChild, QStringLiteral("report 2"), QStringLiteral("программа %1 завершилась с кодом 2").arg(kChild)},
    };
    host.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Clears the lines of the previous case, so the count of one below belongs to this
        // failure.
        pane.clear();
        setFile(c.fileName, c.parameters);
        pulse();
        // For the program that did start, its end must come in real time and then a second must
        // pass on the stepped clock before the block looks at the exit code.
        if (c.fileName == kChild) {
            ASSERT_TRUE(waitDead(report(int(reported.size()) + 1).pid));
            tick(1000);
            EXPECT_EQ(ends(), kEndPulse);
        }
        processPending(10);
        const QStringList lines = pane.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Запуск программы по имени"))) << "the caption first";
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": ") + c.line)) << lines[0].toStdString();
    }
}
