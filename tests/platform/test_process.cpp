// Programs started from argument lists and watched through a pidfd: what the
// program gets, its end and exit status, signals, and the reaper that takes
// the programs nobody waits for (and kills them at their moment of steady time).
#include "programs/child_report.h"

#include <kuv/oletime.h>
#include <kuv/process.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kChild = QStringLiteral(KUV_TEST_CHILD);

// Gives each test a folder of its own for the reports of the programs it starts. The children
// learn of it through an environment variable, which has to be set before the first start.
class Process : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reports.isValid());
        qputenv("KUV_CHILD_REPORT", QFile::encodeName(reports.path()));
    }
    // The environment and the clock are shared by the whole process. The clock is reset here even
    // if a test with stepped time ended early.
    void TearDown() override {
        setSteppedSteadyTime(false);
        qunsetenv("KUV_CHILD_REPORT");
    }
    // Picks the report by process id, because children of the same test write into the same
    // folder. Without a match the test is marked as failed but goes on with an empty report.
    ChildReport reportOf(const ChildProcess& c) {
        for (const ChildReport& r : waitForChildReports(reports.path(), 1))
            if (r.pid == c.pid()) return r;
        ADD_FAILURE() << "no report from " << c.pid();
        return {};
    }
    QTemporaryDir reports;
};

// Waits (real time, bounded) until a process is gone for good.
bool goneWithin(qint64 pid, int ms = 5000) {
    // Counts its own sleeps of 5 ms, at most 1000 of them by default, and reads no clock, so it
    // also works while steady time is stepped by hand.
    for (int waited = 0; waited < ms; waited += 5) {
        if (!processExists(pid)) return true;
        usleep(5000);
    }
    return false;
}

} // namespace

TEST_F(Process, TheProgramGetsItsArgumentsFolderAndACleanStart) {
    QTemporaryDir folder;
    // What the starting process holds must not reach the program.
    const int leaked = ::open("/dev/null", O_RDONLY);   // no close-on-exec
    // 0 to 2 are the standard streams, which the child is expected to have. Only a higher number
    // can show up as an extra descriptor in its report.
    ASSERT_GE(leaked, 3);
    // A blocked signal and an ignored one normally survive exec, so the program would inherit both
    // unless the start resets them.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto oldPipe = std::signal(SIGPIPE, SIG_IGN);

    QString error;
    ChildProcess c = ChildProcess::start(kChild, {QStringLiteral("first word"), QStringLiteral("report"),
                                                  QStringLiteral("a b"), QString(), QStringLiteral("\"q\" ж")},
                                         folder.path(), &error);
    // Put back before the first check, since a failed ASSERT would otherwise leave the test
    // process with SIGPIPE ignored and SIGUSR1 blocked.
    std::signal(SIGPIPE, oldPipe);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(leaked);
    ASSERT_TRUE(c.valid()) << error.toStdString();
    EXPECT_GE(c.descriptor(), 0) << "watched through a pidfd";

    const ChildReport r = reportOf(c);
    EXPECT_EQ(r.arguments, (QStringList{QStringLiteral("first word"), QStringLiteral("report"), QStringLiteral("a b"),
                                        QString(), QStringLiteral("\"q\" ж")}))
        << "the list as given, argv[0] included, no shell in between";
    // The temporary folder may be reached through a symbolic link, so both paths are resolved
    // before they are compared.
    EXPECT_EQ(QDir(r.folder).canonicalPath(), QDir(folder.path()).canonicalPath());
    // Signals 32 and 33 belong to the C library, which sets them up itself.
    const unsigned long long libc = 3ull << 31;
    EXPECT_EQ(r.blockedSignals.toULongLong(nullptr, 16) & ~libc, 0u);
    EXPECT_EQ(r.ignoredSignals.toULongLong(nullptr, 16) & ~libc, 0u) << "SIGPIPE no longer ignored";
    EXPECT_EQ(r.descriptors, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));

    ASSERT_TRUE(c.waitForEnd(10000));
    EXPECT_TRUE(c.ended());
    int status = -1;
    // Waiting for the end does not collect the exit status; reap does, and the object gives up the
    // process with it. After that terminate must refuse, as the system may hand out the process id
    // again.
    ASSERT_TRUE(c.reap(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(c.valid()) << "reaped: nothing left to watch";
    EXPECT_FALSE(c.terminate());
    EXPECT_FALSE(processExists(r.pid));
}

TEST_F(Process, ExitStatusAndTheEmptyArgumentList) {
    // The first item is argv[0], whatever the path of the program; the mode and its value follow.
    ChildProcess c = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("exit"), QStringLiteral("7")}, {});
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(c.waitForEnd(10000));
    int status = -1;
    ASSERT_TRUE(c.reap(&status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    // No arguments: the path alone is argv[0], and the child (no mode) reports and ends.
    ChildProcess bare = ChildProcess::start(kChild, {}, {});
    ASSERT_TRUE(bare.valid());
    EXPECT_EQ(reportOf(bare).arguments, QStringList{kChild});
    ASSERT_TRUE(bare.waitForEnd(10000));
    // The exit status may be left out when only the cleaning up matters.
    EXPECT_TRUE(bare.reap());
}

TEST_F(Process, FailedStartsSayWhyAndLeaveNothing) {
    QTemporaryDir dir;
    const QString text = dir.path() + QStringLiteral("/not-a-program");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text\n");
    f.close();
    struct Case {
        QString program, folder;
    };
    // In the third row the program itself is fine and only the folder is missing. It must not be
    // run in some other folder instead.
    const Case cases[] = {
        {dir.path() + QStringLiteral("/missing"), {}},
        {text, {}},                                           // not executable
        {kChild, dir.path() + QStringLiteral("/no-such-folder")},
        {QString(), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program.toStdString());
        QString error;
        ChildProcess c = ChildProcess::start(k.program, {QStringLiteral("x"), QStringLiteral("report")}, k.folder, &error);
        EXPECT_FALSE(c.valid());
        EXPECT_FALSE(error.isEmpty());
        // Every text contains the empty one, so for the row without a program this check would
        // prove nothing.
        if (!k.program.isEmpty()) {
            EXPECT_TRUE(error.contains(k.program)) << error.toStdString();
        }
        // An object from a failed start counts as ended, and its operations return false.
        EXPECT_TRUE(c.ended());
        EXPECT_FALSE(c.reap());
        EXPECT_FALSE(c.kill());
    }
    EXPECT_TRUE(QDir(reports.path()).isEmpty()) << "nothing ran";
}

TEST_F(Process, TerminateEndsAPlainProgramAndKillAStubbornOne) {
    ChildProcess plain = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("wait")}, {});
    ChildProcess stubborn = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("stubborn")}, {});
    ASSERT_TRUE(plain.valid() && stubborn.valid());
    // Signals may only be sent once both reports are there. Sent earlier, SIGTERM could reach the
    // stubborn program before it has begun to ignore it and end it after all.
    ASSERT_EQ(waitForChildReports(reports.path(), 2).size(), 2) << "both have set up their signals";
    EXPECT_FALSE(plain.ended());

    EXPECT_TRUE(plain.terminate());
    // True means that the signal was sent, not that the program ended; this one keeps running
    // until the kill below.
    EXPECT_TRUE(stubborn.terminate());
    ASSERT_TRUE(plain.waitForEnd(10000));
    int status = 0;
    ASSERT_TRUE(plain.reap(&status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    EXPECT_TRUE(stubborn.kill());
    ASSERT_TRUE(stubborn.waitForEnd(10000));
    ASSERT_TRUE(stubborn.reap(&status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "SIGTERM was ignored";
}

TEST_F(Process, TheReaperReapsWhatNobodyWaitsFor) {
    // The reaper is shared by all tests in the process, so the counts below only hold if nothing
    // is left over from before.
    ASSERT_EQ(reaperChildCount(), 0u);
    qint64 pid = 0;
    {
        ChildProcess c = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("wait")}, {});
        ASSERT_TRUE(c.valid());
        pid = c.pid();
        reportOf(c);
    }   // goes while the program runs: handed over, not waited for
    EXPECT_EQ(reaperChildCount(), 1u);
    EXPECT_TRUE(processAlive(pid)) << "handed over, not stopped";
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitForReaperChildren(0));
    EXPECT_TRUE(goneWithin(pid)) << "reaped, no zombie left";

    // An ended program that goes is reaped on the spot.
    ChildProcess done = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("exit"), QStringLiteral("0")}, {});
    // The program has ended but has not been reaped, so its process id is still taken.
    ASSERT_TRUE(done.waitForEnd(10000));
    pid = done.pid();
    // Assigning an empty object lets go of the old program. As it has already ended, it never
    // enters the reaper's count.
    done = ChildProcess();
    EXPECT_EQ(reaperChildCount(), 0u);
    EXPECT_FALSE(processExists(pid));
}

TEST_F(Process, TheReaperKillsAtItsMomentOfSteppedSteadyTime) {
    // Has to come before the deadline is worked out, so that tickCount64 and the reaper go by the
    // same stepped clock.
    setSteppedSteadyTime(true);
    ChildProcess c = ChildProcess::start(kChild, {QStringLiteral("x"), QStringLiteral("stubborn")}, {});
    ASSERT_TRUE(c.valid());
    const qint64 pid = c.pid();
    // Waits until the program has set itself up to ignore SIGTERM, so that only the reaper's kill
    // can end it.
    reportOf(c);
    c.terminate();
    // Hands the program to the reaper with an absolute moment, the present tick plus 10000 ms, and
    // empties the object.
    c.release(tickCount64() + 10000);
    EXPECT_FALSE(c.valid());
    ASSERT_EQ(reaperChildCount(), 1u);

    // One millisecond short of the deadline: the program must live through 200 ms of waiting. The
    // single millisecond added afterwards makes the kill due.
    advanceSteadyTime(9999);
    EXPECT_FALSE(waitForReaperChildren(0, 200)) << "not yet";
    EXPECT_TRUE(processAlive(pid));
    advanceSteadyTime(1);
    ASSERT_TRUE(waitForReaperChildren(0));
    EXPECT_TRUE(goneWithin(pid));
}
