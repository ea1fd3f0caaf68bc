// The application object: the start-up order, the registration of the
// program's own component modules, the command line, help, the recent list
// and the commands refused while a project runs.
#include "app_fixture.h"

#include <KuvPathCtrl.h>

#include <test_paths.h>

#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kuv;
using namespace kuv::test;

namespace {

// The configured folder is converted to a POSIX path before QDir and QFile use it.
QString helpFolder() { return toPosix(path::folder(QStringLiteral("DirScadaHelp"))); }

} // namespace

TEST_F(AppTest, StartsInItsOrderAndOpensTheCommandLineProject) {
    const QString project = path(QStringLiteral("station.kvx"));
    ASSERT_TRUE(writeFile(project, ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}})));
    CKuvView2App app(binDir() + QStringLiteral("/kuvview"));
    EXPECT_FALSE(app.startInfo().compiled);
    ASSERT_TRUE(app.InitInstance({project}));
    // The whole list is compared, so an extra or moved step fails too. No componentsFolder is set
    // here, and no "modules" step appears.
    EXPECT_EQ(app.steps(), (QStringList{"translation", "settings", "frame", QStringLiteral("command line: ") + project}));
    ASSERT_TRUE(app.mainFrame());
    // InitInstance has only noted the project at this point; its contents are checked after the
    // posted messages are handled.
    pump();
    EXPECT_EQ(app.mainFrame()->common().m_projectPath, project);
    EXPECT_EQ(app.mainFrame()->common().m_components.size(), 1u);
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(app.mainFrame()->recentProjects().value(0), project);
}

TEST_F(AppTest, ACommandLineProjectMissingHereIsLookedForInTheHelpFolder) {
    QDir().mkpath(helpFolder());
    const QString inHelp = QDir(helpFolder()).filePath(QStringLiteral("demo.kvx"));
    ASSERT_TRUE(writeFile(inHelp, ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}})));
    CKuvView2App app(binDir() + QStringLiteral("/kuvview"));
    // The given folder does not exist; only the file name, demo.kvx, carries over to the help
    // folder. The step then names the path that was found, not the one that was asked for.
    ASSERT_TRUE(app.InitInstance({path(QStringLiteral("elsewhere/demo.kvx"))}));
    EXPECT_EQ(app.steps().back(), QStringLiteral("command line: ") + inHelp);
    pump();
    EXPECT_EQ(app.mainFrame()->common().m_projectPath, inHelp);

    // This name is in neither place, so the program still starts, with an empty frame.
    CKuvView2App none(binDir() + QStringLiteral("/kuvview"));
    ASSERT_TRUE(none.InitInstance({path(QStringLiteral("nowhere.kvx"))}));
    EXPECT_EQ(none.steps().back(), QStringLiteral("command line: no project"));
    pump();
    EXPECT_TRUE(none.mainFrame()->common().m_pages.empty());
    // Started for automation: no project is processed.
    CKuvView2App automation(binDir() + QStringLiteral("/kuvview"));
    // The project passed along is the one that opened above, so the empty page list shows that
    // -Embedding overrides it. With no project there is nothing to run, hence the disabled
    // command.
    ASSERT_TRUE(automation.InitInstance({QStringLiteral("-Embedding"), inHelp}));
    EXPECT_TRUE(automation.startInfo().startedByAutomation);
    EXPECT_FALSE(automation.mainFrame()->IsCommandEnabled(ID_RUN_STOP));
    pump();
    EXPECT_TRUE(automation.mainFrame()->common().m_pages.empty());
}

TEST_F(AppTest, ACommandLineProjectFoundNowhereIsNamedInTheMessageLog) {
    const QString missing = path(QStringLiteral("nowhere/plant.kvx"));
    CKuvView2App app(binDir() + QStringLiteral("/kuvview"));
    ASSERT_TRUE(app.InitInstance({missing}));
    EXPECT_EQ(app.steps().back(), QStringLiteral("command line: no project"));
    // Counted rather than just found: the missing path must be logged exactly once. The empty box
    // list below checks that the report does not also stop the start with a message box.
    int named = 0;
    for (const LogMessage& m : app.mainFrame()->log().messages())
        if (m.text.contains(missing)) {
            ++named;
            EXPECT_EQ(m.kind, 1);
            EXPECT_EQ(m.code, CMainFrame::kLogCode);
        }
    EXPECT_EQ(named, 1) << "the missing file was ignored silently";
    EXPECT_TRUE(boxes().empty());
    pump();
    EXPECT_TRUE(app.mainFrame()->common().m_pages.empty());
}

TEST_F(AppTest, TheProgramRegistersTheModulesOfItsComponentsFolderOnce) {
    QDir().mkpath(path(QStringLiteral("components")));
    const QString copy = path(QStringLiteral("components/KuvLogarithm.so"));
    ASSERT_TRUE(QFile::copy(componentModule(QStringLiteral("KuvLogarithm")), copy));
    // A text file with a module's extension; it must end up among the failures without keeping its
    // valid neighbour from being registered.
    ASSERT_TRUE(writeFile(path(QStringLiteral("components/Broken.so")), "not a module"));
    QStringList failures;
    // The result counts newly registered modules, while the list collects those that could not be
    // registered: one each here.
    EXPECT_EQ(RegisterMissingModules(path(QStringLiteral("components")), &failures), 1);
    EXPECT_EQ(failures.size(), 1);
    const auto record = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Logarithm.1"));
    ASSERT_TRUE(record);
    // Canonical paths are compared because the same file may be spelled differently, for example
    // through a symbolic link to the temporary folder.
    EXPECT_EQ(QFileInfo(record->modulePath).canonicalFilePath(), QFileInfo(copy).canonicalFilePath());
    failures.clear();
    // The class is known by now, so the second pass adds nothing. A folder that does not exist
    // also gives 0.
    EXPECT_EQ(RegisterMissingModules(path(QStringLiteral("components")), &failures), 0);
    EXPECT_EQ(RegisterMissingModules(path(QStringLiteral("nothing here")), &failures), 0);

    // The application does it before its frame, and logs what failed.
    CKuvView2App app(binDir() + QStringLiteral("/kuvview"));
    app.componentsFolder = path(QStringLiteral("components"));
    ASSERT_TRUE(app.InitInstance({}));
    // Only the first four steps matter here: modules must come before the frame. Broken.so is
    // tried again on this start, although KuvLogarithm is already registered, and so reaches the
    // log.
    EXPECT_EQ(app.steps().mid(0, 4), (QStringList{"translation", "settings", "modules", "frame"}));
    bool logged = false;
    for (const LogMessage& m : app.mainFrame()->log().messages()) logged = logged || m.text.contains(QStringLiteral("Broken.so"));
    EXPECT_TRUE(logged);
}

TEST(Help, OpensAPlainTopicWithAnArgumentListOnly) {
    HelpCommand c;
    ASSERT_TRUE(HelpCommandFor(QStringLiteral("/opt/scada"), QStringLiteral("Kuv_Sum_1"), &c));
    EXPECT_EQ(c.program, QStringLiteral("xdg-open"));
    // The topic becomes a file name under Help and is passed as one list element, so no shell ever
    // splits or expands it.
    EXPECT_EQ(c.arguments, QStringList{QStringLiteral("/opt/scada/Help/Kuv_Sum_1.htm")});
    // Refused are an empty topic, path separators, spaces, shell characters, a leading dash that
    // could be read as an option, and dots. A ProgID therefore has to be turned into its
    // underscore form first.
    for (const char* bad : {"", "../../etc/passwd", "a b", "x;rm -rf ~", "$(id)", "Kuv.Sum.1", "-e"})
        EXPECT_FALSE(HelpCommandFor(QStringLiteral("/opt/scada"), QString::fromLatin1(bad), &c)) << bad;
    StartInfo compiledStart;
    compiledStart.compiled = true;
    compiledStart.baseName = QStringLiteral("plant");
    // A compiled start ignores the requested topic and uses its base name; an ordinary start
    // passes the topic through.
    EXPECT_EQ(HelpTopic(compiledStart, QStringLiteral("1_About")), QStringLiteral("plant"));
    EXPECT_EQ(HelpTopic(StartInfo{}, QStringLiteral("1_About")), QStringLiteral("1_About"));
}

TEST_F(AppTest, HelpTopicIsTheFirstSelectedComponentsProgId) {
    makeFrame();
    QStringList topics;
    // Replaces the opening of a viewer, so the test sees the topic and no program is started.
    frame->openHelp = [&](const QString& t) { topics << t; };
    // Nothing is selected yet, so this gives the general topic; after the selection below,
    // Kuv.TestRun.1 becomes Kuv_TestRun_1.
    frame->OnCommand(ID_HELP_TOPIC);
    open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}}));
    frame->common().m_selection = {0};
    frame->OnCommand(ID_HELP);
    EXPECT_EQ(topics, (QStringList{"1_About", "Kuv_TestRun_1"}));
    // The dots are replaced in a copy; the record must keep its real ProgID.
    EXPECT_EQ(frame->common().m_components[0].progId, QStringLiteral("Kuv.TestRun.1"));
}

TEST_F(AppTest, CommandsFollowTheirRules) {
    makeFrame();
    // No project: no save, run, paste or compile; open allowed.
    for (UINT id : {ID_SAVE, ID_SAVE_AS, ID_RUN_STOP, ID_EDIT_PASTE, ID_COMPILE_TO_EXE}) EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_OPEN));
    open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}}));
    // Opening is allowed only while no project is open; with one open, merging is the way to bring
    // in another.
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_OPEN));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_MERGE_PROJECTS));
    // As-dialog and full window exclude each other; CX reads its text as a number.
    CompileParams& cp = frame->common().m_compile;
    // Each command switches its own flag on and clears the other: dialog on, then full window on
    // and dialog off, then dialog on and full window off.
    frame->OnCommand(ID_AS_DIALOG);
    EXPECT_TRUE(cp.asDialog);
    frame->OnCommand(ID_FULL_WINDOW);
    EXPECT_TRUE(cp.asFullWindowMax);
    EXPECT_FALSE(cp.asDialog);
    frame->OnCommand(ID_AS_DIALOG);
    EXPECT_FALSE(cp.asFullWindowMax);
    // Text that is not a number gives 0. The number is read when the command is handled, so the
    // text is set first.
    cp.cxText = QStringLiteral("wide");
    frame->OnCommand(ID_CX);
    EXPECT_EQ(cp.cx, 0);
    // While running the commands of the list are refused.
    frame->OnCommand(ID_RUN_STOP);
    for (UINT id : {ID_FILE_NEW, ID_CLOSE_ALL, ID_CONFIGURATION, ID_OPC_TAGS, ID_SAVE, ID_MERGE_PROJECTS, ID_FILE_OPEN})
        EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
    // The same command starts and stops the project, and its check mark shows the running state.
    EXPECT_TRUE(frame->IsCommandChecked(ID_RUN_STOP));
}

TEST_F(AppTest, RecentListKeepsTenNewestFirst) {
    makeFrame();
    // Twelve projects, p0 to p11, for a list of ten: each open puts its path in front, so p0 and
    // p1 drop off the end and p2 is the oldest left.
    for (int i = 0; i < 12; ++i) {
        open(ProjectText({{}}), QStringLiteral("p%1.kvx").arg(i));
        frame->CloseProject(true);
    }
    const QStringList recent = frame->recentProjects();
    // Stops the test on a wrong size, because front() and back() must not be called on an empty
    // list.
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), path(QStringLiteral("p11.kvx")));
    EXPECT_EQ(recent.back(), path(QStringLiteral("p2.kvx")));
}
