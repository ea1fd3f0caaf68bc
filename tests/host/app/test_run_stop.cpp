// Run and stop: the fixed order of run-mode messages, the start passes, the
// initialisation and script components, the neighbour lists, the compiled
// start and the compile-to-executable mode.
#include "app_fixture.h"

#include <CompiledProject.h>

#include <kuv/protocol.h>

#include <QFileInfo>
#include <QRegularExpression>

using namespace kuv;
using namespace kuv::test;

namespace {

// Builds a design-side part whose Order and Pass travel as text, the way a project file keeps
// them. Order decides the place in the run list and Pass the start pass, 3 unless the test says
// otherwise.
Part run(const QString& caption, int order, int pass = 3) {
    return {QStringLiteral("Kuv.TestRun.1"), caption, false, {},
            {{QStringLiteral("Order"), QString::number(order)}, {QStringLiteral("Pass"), QString::number(pass)}}};
}

// A part without properties of its own. Two parts given the same guid and opposite operate flags
// are the two faces of one component.
Part of(const char* progId, const QString& caption, bool operate = false, const QString& guid = {}) {
    return {QString::fromLatin1(progId), caption, operate, guid, {}};
}

class RunStop : public AppTest {
protected:
    // Clears the journal first, so entries left by opening the project cannot mix with those of
    // the command. It does not assert that the run began, because the refusal and compile tests
    // use it too.
    void start() {
        journal().clear();
        frame->OnCommand(ID_RUN_STOP);
        pump();
    }
};

} // namespace

// Each entry is lettered by its place in the input, so the result reads as a permutation. The
// order among equal load orders is part of the contract: replacing the sort by a stable one would
// change the start order of existing projects.
TEST(RunList, ShellSortWithItsFixedOrderForEqualLoadOrders) {
    struct Case {
        std::vector<int> orders;
        QString expected;
    };
    // In {20, 20, 20, 10} a stable sort would give DABC. A shell sort with gaps 2 and 1 first
    // exchanges B with D, giving ADCB, and then moves D to the front, giving DACB. Negative orders
    // come before zero, as the last case shows.
    const Case cases[] = {
        {{20, 5, 20, 1}, QStringLiteral("DBAC")},
        {{20, 20, 20, 10}, QStringLiteral("DACB")},
        {{}, QString()},
        {{7}, QStringLiteral("A")},
        {{3, 2, 1}, QStringLiteral("CBA")},
        {{20, 20, 20, 20, 20}, QStringLiteral("ABCDE")},
        {{-1, 30, 0, -5, 30, 2}, QStringLiteral("DACFBE")},
    };
    for (const Case& c : cases) {
        std::vector<CMainFrame::RunEntry> list;
        for (std::size_t i = 0; i < c.orders.size(); ++i)
            list.push_back({nullptr, c.orders[i], 0, QString(QChar(u'A' + int(i)))});
        CMainFrame::SortRunList(list);
        QString got;
        for (const auto& e : list) got += e.caption;
        EXPECT_EQ(got, c.expected) << c.expected.toStdString();
    }
}

TEST_F(RunStop, StartAndStopTellComponentsInTheFixedOrder) {
    makeFrame();
    // The load orders repeat the first case of the sort test, 20, 5, 20, 1, so the run list must
    // come out as D, B, A, C.
    open(ProjectText({{run(QStringLiteral("A"), 20), run(QStringLiteral("B"), 5), run(QStringLiteral("C"), 20),
                       run(QStringLiteral("D"), 1), of("Kuv.Initialization.1", QStringLiteral("I")),
                       of("Kuv.Script.1", QStringLiteral("S"))}}));
    ASSERT_EQ(frame->common().m_components.size(), 6u);
    start();
    ASSERT_TRUE(frame->isRunning());
    // The filter drops other journal entries, such as the neighbour lists, and keeps the relative
    // order of the rest.
    const QStringList started = QStringList(journal().begin(), journal().end()).filter(QRegularExpression("^(run|pass)"));
    // The sorted components run first, then the passes go out in record order, not load order. The
    // script runs after every pass and the initialisation component last of all.
    EXPECT_EQ(started, (QStringList{"run D 1 1", "run B 1 1", "run A 1 1", "run C 1 1", "pass3 A", "pass3 B", "pass3 C",
                                    "pass3 D", "pass3 I", "pass3 S", "run S 1 1", "run I 1 0"}));
    for (const PageInfo& p : frame->common().m_pages) EXPECT_EQ(p.mode, QStringLiteral("operate"));

    journal().clear();
    frame->OnCommand(ID_RUN_STOP);
    pump();
    EXPECT_FALSE(frame->isRunning());
    const QStringList stopped = QStringList(journal().begin(), journal().end()).filter(QRegularExpression("^(design|pass)"));
    // Stopping is not the start reversed: the script leaves run mode first, the others follow in
    // the same load order as at the start, and the initialisation component again comes last,
    // after the passes.
    EXPECT_EQ(stopped, (QStringList{"design S 1 0", "design D 1 0", "design B 1 0", "design A 1 0", "design C 1 0",
                                    "pass3 A", "pass3 B", "pass3 C", "pass3 D", "pass3 I", "pass3 S", "design I 1 0"}));
    for (const PageInfo& p : frame->common().m_pages) EXPECT_EQ(p.mode, QStringLiteral("design"));
}

TEST_F(RunStop, PassesGoByQueOnRunAndOnlyToDesignRecords) {
    makeFrame();
    const QString pair = Guid::create().toString();
    // A to E cover the Pass values 0 to 4 in mixed order, while P has two faces sharing one guid
    // and sets no Pass.
    open(ProjectText({{run(QStringLiteral("A"), 20, 2), run(QStringLiteral("B"), 20, 0), run(QStringLiteral("C"), 20, 4),
                       run(QStringLiteral("D"), 20, 1), run(QStringLiteral("E"), 20, 3), of("Kuv.TestRun.1", QStringLiteral("P"), true, pair),
                       of("Kuv.TestRun.1", QStringLiteral("P"), false, pair)}}));
    start();
    // Passes count down from 3 to 1, and within one pass the record order holds, so E precedes P.
    // B with 0 and C with 4 fall outside the range and get none.
    EXPECT_EQ(journalOf(QStringLiteral("pass")), (QStringList{"pass3 E", "pass3 P", "pass2 A", "pass1 D"}));
    // Both faces of P are told to run; the operate face got no pass.
    EXPECT_EQ(journalOf(QStringLiteral("run P")).size(), 2);
}

TEST_F(RunStop, AssistantAndScriptGetTheirNeighboursOnce) {
    makeFrame();
    const QString pair = Guid::create().toString();
    // The page mixes a plain neighbour, one captioned "-.-" that must stay out of the lists, and a
    // pair whose two records must give one entry.
    open(ProjectText({{of("Kuv.Assistant.1", QStringLiteral("X")), of("Kuv.Script.1", QStringLiteral("S")),
                       of("Kuv.TestRun.1", QStringLiteral("Плюс")), of("Kuv.TestRun.1", QStringLiteral("-.-")),
                       of("Kuv.TestRun.1", QStringLiteral("Пара"), true, pair),
                       of("Kuv.TestRun.1", QStringLiteral("Пара"), false, pair)}}));
    start();
    const QStringList x = journalOf(QStringLiteral("fill X"));
    ASSERT_FALSE(x.isEmpty());
    EXPECT_EQ(x.front(), QStringLiteral("fill X <reset>"));
    EXPECT_EQ(x.count(QStringLiteral("fill X Пара +")), 1);
    EXPECT_EQ(x.count(QStringLiteral("fill X Плюс +")), 1);
    EXPECT_FALSE(x.contains(QStringLiteral("fill X -.- +")));
    const QStringList s = journalOf(QStringLiteral("fill S"));
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.front(), QStringLiteral("fill S <reset>"));
    EXPECT_EQ(s.count(QStringLiteral("fill S Пара +")), 1);
    EXPECT_EQ(s.count(QStringLiteral("fill S S +")), 1) << "the script component itself is listed too";
    EXPECT_FALSE(s.contains(QStringLiteral("fill S -.- +")));
    // The lists come before any component is told to run.
    const auto all = QStringList(journal().begin(), journal().end());
    // A list search by regular expression must match the whole entry, hence the trailing ".*". If
    // nothing had run, the right side would be -1 and the check would fail.
    EXPECT_LT(all.indexOf(QRegularExpression("fill S.*")), all.indexOf(QRegularExpression("run .*")));
}

TEST_F(RunStop, AnAssistantsSettingsListHoldsTheComponentsOfItsPage) {
    makeFrame();
    open(ProjectText({{of("Kuv.Assistant.1", QStringLiteral("X")), of("Kuv.TestRun.1", QStringLiteral("Здесь")),
                       of("Kuv.TestRun.1", QStringLiteral("-.-"))},
                      {of("Kuv.TestRun.1", QStringLiteral("Там"))}}));
    CBasic* v = frame->viewOf(frame->common().m_pages.at(0).design);
    ASSERT_TRUE(v);
    journal().clear();
    // Called directly on the design view, without a run, so the journal holds just what this call
    // fills in.
    v->WireAssistantComponent(recordOf(QStringLiteral("X")));
    const QStringList x = journalOf(QStringLiteral("fill X"));
    ASSERT_FALSE(x.isEmpty());
    EXPECT_EQ(x.front(), QStringLiteral("fill X <reset>"));
    EXPECT_EQ(x.count(QStringLiteral("fill X Здесь +")), 1);
    EXPECT_FALSE(x.contains(QStringLiteral("fill X Там +"))) << "a component of another page";
    EXPECT_FALSE(x.contains(QStringLiteral("fill X -.- +")));
}

TEST_F(RunStop, RunIsRefusedWhileReadingAndWithoutPages) {
    makeFrame();
    EXPECT_FALSE(frame->IsCommandEnabled(ID_RUN_STOP));
    open(ProjectText({{run(QStringLiteral("A"), 20)}}));
    // The flag is set by hand to stand for a read in progress. The same command succeeds once it
    // is cleared, which shows that the flag alone caused the refusal.
    frame->common().m_bLoading = true;
    start();
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(journalOf(QStringLiteral("run")).isEmpty());
    frame->common().m_bLoading = false;
    start();
    EXPECT_TRUE(frame->isRunning());
    // While running a page cannot be closed and no project can be opened.
    const HWND page = frame->common().m_pages.front().frame;
    // SendMessage returns after the window has handled WM_CLOSE, so the window can be checked at
    // once.
    SendMessage(page, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(page));
    EXPECT_EQ(frame->OnOpenProjectMessage(0), -1);
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_NEW));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_CLOSE_ALL));
}

TEST_F(RunStop, CompileToExeModeCompilesInsteadOfRunning) {
    makeFrame();
    open(ProjectText({{run(QStringLiteral("A"), 20)}}));
    frame->OnCommand(ID_COMPILE_TO_EXE);
    ASSERT_TRUE(frame->compileToExe());
    // The answer has to be in place before start(), since the question is asked while the command
    // runs.
    answer(IDYES);
    start();
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(journalOf(QStringLiteral("run")).isEmpty());
    const QString target = path(QStringLiteral("project.exe"));
    ASSERT_TRUE(QFileInfo::exists(target));
    // The payload must equal the project file byte for byte.
    EXPECT_EQ(compiled::ReadPayload(target), readFile(path(QStringLiteral("project.kvx"))));
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    // Asked, then started from the project folder.
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes().back().text.contains(target));
    // The expected entry ends in a space with nothing after it.
    EXPECT_EQ(journalOf(QStringLiteral("start")), QStringList{QStringLiteral("start ") + target + QLatin1Char(' ')});
}

TEST_F(RunStop, CompiledStartRunsAtOnceAndCannotBeStopped) {
    const QString project = path(QStringLiteral("plant.tmp"));
    ASSERT_TRUE(writeFile(project, ProjectText({{run(QStringLiteral("A"), 20)}})));
    StartInfo s;
    s.compiled = true;
    s.exeFileName = QStringLiteral("plant.exe");
    s.baseName = QStringLiteral("plant");
    s.extractedPath = project;
    makeFrame(s);
    // The timer message is sent by hand, so the test need not wait for the timer itself.
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_COMPILED_START, 0);
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }));
    EXPECT_TRUE(frame->isCompiledStart());
    EXPECT_EQ(journalOf(QStringLiteral("run A")).size(), 1);
    // In an ordinary start this second command would stop the run; here it must change nothing,
    // and A must get no design message.
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_TRUE(frame->isRunning());
    EXPECT_TRUE(journalOf(QStringLiteral("design A")).isEmpty());
}
