// Projects far larger than any example: a hundred thousand components opened by
// the frame, every one of them loaded and saved again; the message pane under a
// flood of lines; a reading ended by closing the window, and the program ended
// by SIGTERM while it reads.
#include "app_fixture.h"

#include <ProjectView.h>
#include <test_host.h>
#include <test_paths.h>

#include <kuv/process.h>
#include <kuv/registry.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

constexpr int kComponents = 100000;

// One page of n design-view blocks in rows of 100, 70 by 60 pixels apart (the lower rows
// lie far beyond 16-bit coordinates); block i has the caption "S<i>". progId(i) names the class.
QByteArray largeProject(int n, const std::function<QByteArray(int)>& progId, const std::function<QByteArray(int)>& clsid) {
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.2\" ComponentCount=\"" +
                      QByteArray::number(n) +
                      "\" ConnLinkCount=\"0\">\n"
                      "  <Page name=\"P\" StartVisibility=\"True\" Left=\"0\" Top=\"0\" Right=\"800\" Bottom=\"600\">\n";
    text.reserve(n * 260);
    for (int i = 0; i < n; ++i)
        text += "    <Component GUID=\"" + Guid::create().toString().toLatin1() + "\" ProgID=\"" + progId(i) +
                "\" CLSID=\"" + clsid(i) + "\" IsOperatorView=\"False\" Caption=\"S" + QByteArray::number(i) +
                "\" IsVisibleAtRunTime=\"True\" Width=\"62\" height=\"52\" Left=\"" + QByteArray::number(20 + 70 * (i % 100)) +
                "\" Top=\"" + QByteArray::number(20 + 60 * (i / 100)) + "\" SortIndex=\"0\" />\n";
    text += "  </Page>\n  <Connections>\n  </Connections>\n</Project>\n";
    return text;
}

// The simplest block: a sum of two numbers.
QByteArray sums(int n) {
    CLSID sum;
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.Sum.1"), &sum), S_OK);
    const QByteArray clsid = sum.toString().toLatin1();
    return largeProject(n, [](int) { return QByteArray("Kuv.Sum.1"); }, [&](int) { return clsid; });
}

class NothingLost : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        registerComponentModule(QStringLiteral("KuvSum"));
    }
    std::int32_t live() const {
        std::int32_t n = 0;
        for (const ComponentInfo& r : frame->common().m_components) n += r.control ? 1 : 0;
        return n;
    }
    static int elements(const QByteArray& text) { return int(text.count("<Component ")); }
};

} // namespace

TEST_F(NothingLost, AHundredThousandComponentsAllLoadAndAreAllSaved) {
    makeFrame();
    const QByteArray text = sums(kComponents);
    open(text, QStringLiteral("large.kvx"));
    EXPECT_EQ(live(), kComponents);
    std::vector<bool> seen(kComponents);
    for (const ComponentInfo& r : frame->common().m_components) {
        if (!r.control) continue;
        const int i = r.caption.mid(1).toInt();
        ASSERT_TRUE(i >= 0 && i < kComponents && !seen[std::size_t(i)]) << r.caption.toStdString();
        seen[std::size_t(i)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kComponents);
    const std::vector<LogMessage> lines = frame->log().messages();
    EXPECT_TRUE(lines.empty()) << lines.size() << " lines, the first: " << lines.front().text.toStdString();
    EXPECT_EQ(frame->projectPane()->instanceRecordCount(), std::size_t(kComponents));
    EXPECT_EQ(frame->common().m_projectPath, path(QStringLiteral("large.kvx")));

    const QString copy = path(QStringLiteral("copy.kvx"));
    ASSERT_TRUE(frame->SaveProjectAs(copy));
    EXPECT_EQ(elements(readFile(copy)), kComponents) << "components were lost at the save";

    SendMessage(frame->hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(frame->hwnd()));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(readFile(path(QStringLiteral("large.kvx"))), text);
}

// 12,000 blocks of classes this computer does not have: each gives its line, the pane keeps the
// newest 10,000 under one line that counts the older ones, and every block is written back.
TEST_F(NothingLost, ThePaneKeepsTheNewestLinesAndCountsTheOthers) {
    makeFrame();
    constexpr int n = 12000;
    const QByteArray text = largeProject(
        n, [](int i) { return "Kuv.Missing" + QByteArray::number(i) + ".1"; },
        [](int i) { return QStringLiteral("{7A0C4E10-2222-4C1B-9E21-%1}").arg(i, 12, 10, QLatin1Char('0')).toLatin1(); });
    open(text, QStringLiteral("missing.kvx"));
    EXPECT_EQ(live(), 0);
    const std::size_t kept = LogpaneCtrl::kMaxLines;
    const QString dropped = QStringLiteral("Удалено старых сообщений: %1").arg(n - int(kept));
    const std::vector<LogMessage> lines = frame->log().messages();
    ASSERT_EQ(lines.size(), kept + 1);
    EXPECT_EQ(lines.front().text, dropped);
    EXPECT_TRUE(lines[1].text.contains(QStringLiteral("Kuv.Missing%1.1 ").arg(n - int(kept)))) << lines[1].text.toStdString();
    EXPECT_TRUE(lines.back().text.contains(QStringLiteral("Kuv.Missing%1.1 ").arg(n - 1))) << lines.back().text.toStdString();
    EXPECT_EQ(frame->log().control()->Count(), std::int32_t(kept + 1));

    LogpaneView* pane = frame->logView();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->rowCount(), int(kept + 1));
    EXPECT_EQ(pane->rowText(0), dropped);
    EXPECT_TRUE(pane->rowText(int(kept)).endsWith(lines.back().text)) << pane->rowText(int(kept)).toStdString();

    const QString copy = path(QStringLiteral("copy.kvx"));
    ASSERT_TRUE(frame->SaveProjectAs(copy));
    EXPECT_EQ(elements(readFile(copy)), n);
}

// The window is closed as the reading begins: the reading ends at once, says so, and the
// frame closes; the file stays as it was.
TEST_F(NothingLost, ClosingTheWindowEndsAReading) {
    makeFrame();
    const QByteArray text = sums(kComponents);
    QCoreApplication::postEvent(frame->face(), new QCloseEvent);
    QElapsedTimer t;
    t.start();
    open(text, QStringLiteral("large.kvx"));
    EXPECT_LT(live(), kComponents / 2);
    bool stopped = false;
    for (const LogMessage& m : frame->log().messages())
        stopped = stopped || m.text.contains(QStringLiteral("чтение прервано"));
    EXPECT_TRUE(stopped) << "the reading ended without a word";
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(frame->hwnd()); }, 20000)) << "the frame stayed open";
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(readFile(path(QStringLiteral("large.kvx"))), text);
}

// The real program with the project on its command line gets SIGTERM while it reads it.
TEST_F(NothingLost, SigtermDuringALoadEndsTheProgram) {
    const QString project = path(QStringLiteral("large.kvx"));
    const QByteArray text = sums(kComponents);
    ASSERT_TRUE(writeFile(project, text));
    const QString program = binDir() + QStringLiteral("/kuvview");
    QString error;
    ChildProcess child = ChildProcess::start(program, {program, project}, dir.path(), &error);
    ASSERT_TRUE(child.valid()) << error.toStdString();
    // The program reads the project in its event loop, which starts once it catches SIGTERM.
    auto catchesSigterm = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(child.pid()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:")) return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    QElapsedTimer t;
    t.start();
    while (!child.ended() && !catchesSigterm() && t.elapsed() < 120000) ::usleep(10000);
    ASSERT_FALSE(child.ended()) << "the program ended by itself";
    ASSERT_TRUE(catchesSigterm()) << "the program never came to its event loop";
    ::usleep(1500000);
    ASSERT_TRUE(child.terminate());
    t.restart();
    const bool ended = child.waitForEnd(5000);
    const qint64 ms = t.elapsed();
    if (!ended) child.kill();
    int status = 0;
    ASSERT_TRUE(child.waitForEnd(60000));
    ASSERT_TRUE(child.reap(&status));
    EXPECT_TRUE(ended) << "the program went on reading after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " after " << ms << " ms";
    EXPECT_EQ(readFile(project), text);
}
