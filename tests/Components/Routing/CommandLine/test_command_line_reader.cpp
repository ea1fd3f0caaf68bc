// The command-line reader: its contact, the line sent at every run start, the
// methods on this process's own line, and the count and arguments a program
// started with a command line of its own reads (started by the program starter).
#include "../../../platform/programs/child_report.h"

#include <component_rig.h>
#include <test_host.h>

#include <kuv/cmdline.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Checks the command-line reader from two sides: inside the test process, and inside a program
// started just for the purpose. The fixture tests compare what the block sends and returns with
// processCommandLine and the split and join functions. The child test lets the starter block
// launch a program, which leaves its answers as a file in a temporary directory; readAnswers turns
// that file into a ReaderAnswers to compare with the expected line, count and arguments. The
// module has to be registered before a block can be created by its ProgID.
const QString kProgId = QStringLiteral("Kuv.CommandLineReader.1");
enum : DISPID { GET_TEXT = 1, GET_COUNT = 2, GET_ARG = 3 };

class CommandLineReader : public ::testing::Test {
protected:
    // Registration comes first because makeRig creates the block by ProgID. Every fixture test
    // therefore starts with a fresh block whose output already feeds the probe in rig.sink.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvCommandLineReader"));
        rig = makeRig(host, kProgId, 1, 6);
    }
    // A failing call is recorded by EXPECT_EQ but does not end the test; the caller then goes on
    // with whatever the result variant holds.
    Variant call(DISPID id, std::vector<Variant> args = {}) {
        Variant r;
        EXPECT_EQ(host.call(*rig.block, id, std::move(args), &r), S_OK);
        return r;
    }
    TestHost host;
    Rig rig;
};

// What the reader in a started program answered: the line, the count, the arguments by index.
struct ReaderAnswers {
    QString line;
    // Stays -1 when the file holds no count, so a cut-off report cannot be mistaken for a program
    // that counted zero arguments.
    int count = -1;
    QStringList args;
};

// No file gives nullopt; a file with fewer than two fields gives the line alone with count -1.
// Otherwise field 0 is the line, field 1 the count and the rest are arguments in index order.
std::optional<ReaderAnswers> readAnswers(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QList<QByteArray> fields = f.readAll().split('\0');
    // A NUL after the last field makes split return one empty field too many. Only one is removed,
    // because the last argument may itself be empty: "line, 1, prog, empty", each ended by a NUL,
    // splits into five fields and must keep four.
    if (!fields.isEmpty() && fields.back().isEmpty()) fields.removeLast();
    if (fields.size() < 2) return ReaderAnswers{QString::fromUtf8(fields.value(0)), -1, {}};
    ReaderAnswers a;
    a.line = QString::fromUtf8(fields[0]);
    a.count = fields[1].toInt();
    for (qsizetype i = 2; i < fields.size(); ++i) a.args << QString::fromUtf8(fields[i]);
    return a;
}

} // namespace

TEST_F(CommandLineReader, RegistersWithOneTextOutput) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Чтение параметров запуска"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    const auto& c = announced(host, host.create(kProgId, false));
    // Two contacts in all: the text output at 1 and the IN_MANAGE contact at 2.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Строка"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Командная строка"));
    EXPECT_EQ(c.at(1).kind, CONTACT_OUTPUT);
    EXPECT_EQ(c.at(1).contactType, OUT_STRING);
    EXPECT_EQ(c.at(1).valueKind, VALUE_TEXT);
    EXPECT_TRUE(c.at(1).flag1 && c.at(1).flag2);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    Variant r;
    EXPECT_EQ(host.call(*rig.block, DISPID_ABOUTBOX, {}, &r), S_OK);
}

TEST_F(CommandLineReader, EveryRunStartSendsTheWholeLineOnce) {
    host.put(*rig.block, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("запуск")));
    host.valueEvents(*rig.block, true);
    // The second run shows that the line is sent again at each start and not just the first time.
    // The received list is not cleared between runs, so its size must equal the run number both
    // after the start and after the stop.
    for (int run = 1; run <= 2; ++run) {
        host.start();
        ASSERT_EQ(rig.sink->received.size(), std::size_t(run));
        const Received& got = rig.sink->received.back();
        EXPECT_EQ(got.member, DISPID_KUV_REFRESHDATAU);
        EXPECT_EQ(got.record.type, RECORD_TEXT);
        EXPECT_EQ(got.text, processCommandLine());
        EXPECT_EQ(got.text, joinCommandLine(processArguments()));
        EXPECT_EQ(got.source, rig.block->wnd);
        host.stop();
        EXPECT_EQ(rig.sink->received.size(), std::size_t(run)) << "nothing at run stop";
    }
    const auto values = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, rig.block);
    // One value event for each of the two runs, matching the two values the probe received.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->args[2].toString(), processCommandLine());
}

TEST_F(CommandLineReader, MethodsSplitTheProcessLine) {
    const QStringList args = splitCommandLine(processCommandLine());
    EXPECT_EQ(call(GET_TEXT).toString(), processCommandLine());
    ASSERT_EQ(call(GET_COUNT).toInt(), args.size());
    for (qsizetype i = 0; i < args.size(); ++i)
        EXPECT_EQ(call(GET_ARG, {Variant(std::uint32_t(i))}).toString(), args[i]) << i;
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("test_command_line_reader")));
    // The first index past the end, one further out, and the largest 32-bit value, which would
    // turn into -1 if it were read as signed. Each must give an empty text while the call itself
    // still succeeds.
    for (std::uint32_t outside : {std::uint32_t(args.size()), std::uint32_t(args.size() + 5), 0xFFFFFFFFu})
        EXPECT_EQ(call(GET_ARG, {Variant(outside)}).toString(), QString()) << outside;
}

// For each case the starter launches the child, the test waits for its report file, compares the
// answers, and then checks that the starter noticed the end. The environment variable is set
// before any start so that the child inherits it.
TEST(CommandLineReaderChild, AStartedProgramReadsItsOwnCountAndArguments) {
    registerComponentModule(QStringLiteral("KuvCommandLineReader"));
    registerComponentModule(QStringLiteral("KuvCreateProcess"));
    QTemporaryDir reports, work;
    ASSERT_TRUE(reports.isValid() && work.isValid());
    qputenv("KUV_CHILD_REPORT", QFile::encodeName(reports.path()));
    const QString child = QStringLiteral(KUV_READER_CHILD);
    const QString blanks = work.path() + QStringLiteral("/my projects/план 1.kvx");

    struct Case {
        QString parameters;
        QStringList args;
    };
    const Case cases[] = {
        // the program's path comes first by itself; a quoted path with a blank, a switch
        {QStringLiteral("\"") + blanks + QStringLiteral("\" -x"), {child, blanks, QStringLiteral("-x")}},
        {QStringLiteral(R"(C:\dir\ "say \"hi\"" "")"),
         {child, QStringLiteral(R"(C:\dir\)"), QStringLiteral(R"(say "hi")"), QString()}},
        {QString(), {child}},   // no parameters: the program's path alone
    };
    TestHost host;
    // With stepped time the clock moves only through advanceSteadyTime, so the test decides when
    // time passes for the starter.
    setSteppedSteadyTime(true);
    TestHost::Component& starter = host.create(QStringLiteral("Kuv.KuvCreateProcessCtrl.1"));
    Rig ends = withProbe(host, starter, {{3, 4}});
    host.put(starter, 1, Variant(child));
    host.start();
    QStringList seen;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.parameters.toStdString());
        host.put(starter, 2, Variant(k.parameters));
        ends.sink->clear();
        host.sendLong(starter, 1, 1);
        // Polls for up to 10 seconds (2000 times 5 ms). Names ending in .part are passed over as
        // unfinished, and reports of earlier cases are skipped through the seen list.
        QString file;
        for (int i = 0; i < 2000 && file.isEmpty(); ++i) {
            usleep(5000);
            for (const QString& f : QDir(reports.path()).entryList(QDir::Files))
                if (!f.endsWith(QLatin1String(".part")) && !seen.contains(f)) file = f;
        }
        ASSERT_FALSE(file.isEmpty()) << "the program answered";
        seen << file;
        auto answers = readAnswers(reports.path() + QLatin1Char('/') + file);
        ASSERT_TRUE(answers);
        EXPECT_EQ(answers->line, joinCommandLine(k.args));
        ASSERT_EQ(answers->count, k.args.size()) << answers->line.toStdString();
        QStringList expected = k.args;
        // The report holds one answer more than the count: the index just past the end, which has
        // to come back empty. For no parameters that makes count 1 and two answers.
        expected << QString();   // the index equal to the count
        EXPECT_EQ(answers->args, expected);

        // The starter reports the end of the program that answered.
        const qint64 pid = file.toLongLong();
        // Real time has to pass until the program has ended; only then is the stepped clock moved,
        // so that the starter finds it gone when the pending work runs.
        for (int i = 0; i < 2000 && processAlive(pid); ++i) usleep(5000);
        advanceSteadyTime(1000);
        processPending(10);
        // The list was cleared before the start, so these two values belong to this program: 1 for
        // its start and 0 for its end.
        ASSERT_EQ(ends.sink->received.size(), 2u);
        EXPECT_EQ(ends.sink->received[0].value, 1);
        EXPECT_EQ(ends.sink->received[1].value, 0);
        EXPECT_FALSE(processExists(pid)) << "reaped";
    }
    host.stop();
    // Both the stepped clock and the environment variable belong to the whole process, so they are
    // put back for the tests that run after this one.
    setSteppedSteadyTime(false);
    qunsetenv("KUV_CHILD_REPORT");
}
