// The main frame: its creation order and what stops it, the data-server
// watchdog, autosave, opening a broken project, closing, pages, the
// channel-list push, the recent list.
#include "app_fixture.h"

#include <Flux.h>
#include <KuvPathCtrl.h>
#include <Unit.h>

#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTabBar>

#include <optional>

using namespace kuv;
using namespace kuv::test;

namespace {

// Each probe is one component of the same ProgID, so the caption and guid are what tell probes
// apart. Parts given the same guid with operate true and false form the two views of one
// component.
Part probe(const QString& caption, bool operate = false, const QString& guid = {}) {
    return {QStringLiteral("Kuv.TestRun.1"), caption, operate, guid, {}};
}

class Frame : public AppTest {
protected:
    // The data server and the unit service are single instances shared by every test in the
    // process, so faults set here are undone even when an ASSERT ended the test early.
    void TearDown() override {
        flux::FluxServer::instance().clearFaults();
        flux::FluxServer::instance().setGone(false);
        unit::UnitService::instance().clearFaults();
        AppTest::TearDown();
    }
};

} // namespace

// The whole step list and the whole id list are compared, so an added, dropped or reordered
// service control fails here.
TEST_F(Frame, CreatesItsServiceControlsAndTimersInOrder) {
    makeFrame();
    EXPECT_EQ(frame->creationSteps(), (QStringList{"message log", "path service", "splash", "ribbon", "panes", "data server", "unit controls",
                                                   "watchdog", "library", "timers", "instance number"}));
    // The children in creation order (the list is top first, the newest on top).
    std::vector<int> ids;
    for (HWND w : GetChildWindows(frame->hwnd())) ids.insert(ids.begin(), GetDlgCtrlID(w));
    EXPECT_EQ(ids, (std::vector<int>{0, 0, 0xE900, 33999, 33998, 33997, 33990, 33995, 33994, 33993, 33992, 33991, 33988}));
    EXPECT_TRUE(frame->flux().isWindow());
    EXPECT_FALSE(frame->dirConfig().isEmpty());
    EXPECT_FALSE(frame->dirScada().isEmpty());
    EXPECT_EQ(frame->instanceNumber(), flux::FluxServer::instance().instanceNumber());
    EXPECT_EQ(frame->common().m_mainFrame, frame->hwnd());
    EXPECT_EQ(frame->common().m_configFolder, frame->dirConfig());
}

// Three starts in turn, each with one service out of order. A start that fails ends its step list
// with the failing module, which is how the test tells where it stopped.
TEST_F(Frame, MissingDataServerOrUnitControlStopsTheStartButAMissingPathServiceOnlyLogs) {
    const CLSID flux = Guid::parse(QString::fromUtf16(flux::FLUX_CLSID));
    // With its class object revoked the data server control cannot be created, though the server
    // behind it still exists.
    CoRevokeClassObject(flux);
    frame = std::make_unique<CMainFrame>();
    EXPECT_FALSE(frame->LoadFrame());
    EXPECT_EQ(frame->creationSteps().back(), QStringLiteral("failed: Flux.ocx"));
    // Puts the data server's class back, so that the next start can fail only at the unit
    // controls.
    RegisterServiceControls();

    unit::UnitService::instance().setCreationFails(true);
    frame = std::make_unique<CMainFrame>();
    EXPECT_FALSE(frame->LoadFrame());
    EXPECT_EQ(frame->creationSteps().back(), QStringLiteral("failed: Veze.doz"));
    unit::UnitService::instance().clearFaults();

    CoRevokeClassObject(path::KuvPathCtrl::classId());
    makeFrame();
    EXPECT_TRUE(frame->hwnd());
    bool logged = false;
    // The log line is known by its kind, the frame's own code and the module name at its end; the
    // translated words before the name are not compared.
    for (const LogMessage& m : frame->log().messages())
        logged = logged || (m.kind == 2 && m.code == CMainFrame::kLogCode && m.text.endsWith(QStringLiteral(" KuvPath.ocx")));
    EXPECT_TRUE(logged);
    // The folders come from the path service, so without it the frame runs with an empty
    // configuration folder.
    EXPECT_TRUE(frame->dirConfig().isEmpty());
}

// The poll answer is faked first to show which values are ignored, then the server is really
// marked gone and the box is answered twice: Cancel keeps the frame, No closes it.
TEST_F(Frame, WatchdogClosesTheFrameWhenTheDataServerGoes) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B"))}}));
    frame->common().SetModified(true);
    // The handle is kept apart because the frame gives up its own on closing, and IsWindow needs
    // the old value at the end.
    const HWND hwnd = frame->hwnd();
    // Other answers than -1 never close.
    frame->setPollAnswer(-2);
    pump(80);
    frame->setPollAnswer(-101);
    pump(80);
    EXPECT_TRUE(boxes().empty());
    // An empty answer ends the faking, so the watchdog gets the server's real answer again.
    frame->setPollAnswer(std::nullopt);

    // The answer has to be set before the server goes, as the box comes up and is answered while
    // messages are pumped.
    answer(IDCANCEL);
    flux::FluxServer::instance().setGone(true);
    ASSERT_TRUE(pumpUntil([&] { return !boxes().empty(); }));
    EXPECT_TRUE(boxes().front().text.startsWith(LoadTranslatedString(IDS_SERVER_LOST) + QStringLiteral(".\n")));
    EXPECT_EQ(boxes().front().caption, LoadTranslatedString(IDS_ATTENTION));
    EXPECT_TRUE(IsWindow(hwnd));
    // Cancel re-arms the watchdog: the server is still gone, so it asks again.
    answer(IDNO);
    ASSERT_TRUE(pumpUntil([&] { return boxes().size() >= 2; }));
    pump();
    EXPECT_FALSE(IsWindow(hwnd));
}

// The timer message is sent by hand, so each autosave has finished when SendMessage returns and no
// waiting is needed.
TEST_F(Frame, AutosaveWritesACopyButNotWhileRunning) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}), QStringLiteral("plant.kvx"));
    // The copy goes to the configuration folder, not beside the project: plant.kvx becomes
    // plant.kvx_autosave there.
    const QString copy = QDir(frame->dirConfig()).filePath(QStringLiteral("plant.kvx_autosave"));
    EXPECT_EQ(frame->AutosavePath(), copy);
    frame->common().SetModified(true);
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_AUTOSAVE, 0);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(readFile(copy).contains("Kuv.TestRun.1"));
    // A copy does not count as saving the project.
    EXPECT_TRUE(frame->common().m_bModified);
    // The first copy is removed so that a file found after the second tick could only come from
    // that tick. The project is still marked changed, which leaves running as the reason for no
    // copy.
    QFile::remove(copy);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_AUTOSAVE, 0);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// The text ends inside a Component tag, so parsing fails after a page has already begun.
TEST_F(Frame, ABrokenProjectLeavesTheFrameUsable) {
    makeFrame();
    const QString broken = path(QStringLiteral("broken.kvx"));
    ASSERT_TRUE(writeFile(broken, "<Project><Page name=\"x\"><Component"));
    // The open message carries no path; its handler takes the one stored here.
    frame->common().m_projectPath = broken;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    // Nothing half-read may stay: no page, no project path and no busy state.
    EXPECT_TRUE(frame->common().m_pages.empty());
    EXPECT_TRUE(frame->common().m_projectPath.isEmpty());
    EXPECT_FALSE(frame->common().isBusy());
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes().back().text.contains(broken));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_OPEN));
    // Saving cannot overwrite the broken file.
    EXPECT_FALSE(frame->SaveProject());
    EXPECT_EQ(readFile(broken), QByteArray("<Project><Page name=\"x\"><Component"));

    // A missing module costs that component only.
    Part missing{QStringLiteral("Kuv.NotThere.1"), QStringLiteral("M"), false, {}, {}};
    // The same frame that failed above opens this project, and two of its three components arrive.
    open(ProjectText({{probe(QStringLiteral("A")), missing, probe(QStringLiteral("B"))}}));
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 2u);
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_TRUE(frame->isRunning());
}

// Merging adds the other file's components to the open project, so one record becomes two, while
// path, window title and save target stay with plant.kvx.
TEST_F(Frame, AMergeKeepsTheOpenProjectsPathAlsoWhenCancelled) {
    makeFrame();
    const QString other = path(QStringLiteral("other.kvx"));
    const QByteArray otherText = ProjectText({{probe(QStringLiteral("B"))}});
    ASSERT_TRUE(writeFile(other, otherText));
    open(ProjectText({{probe(QStringLiteral("A"))}}), QStringLiteral("plant.kvx"));
    const QString own = path(QStringLiteral("plant.kvx"));
    ASSERT_EQ(frame->common().m_projectPath, own);
    frame->chooseFile = [&](bool, const QString&, const QString&) { return other; };
    frame->OnCommand(ID_MERGE_PROJECTS);
    pump();
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 2u);
    EXPECT_EQ(frame->common().m_projectPath, own) << "the merged-in file became the project";
    // The window title is refreshed on the status timer; the tick is sent by hand rather than
    // waited for.
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_STATUS, 0);
    EXPECT_TRUE(frame->face()->windowTitle().endsWith(own));
    // Saving writes the open project; the merged-in file stays as it was.
    ASSERT_TRUE(frame->SaveProject());
    EXPECT_EQ(readFile(other), otherText);
    EXPECT_TRUE(readFile(own).contains("Caption=\"B\""));

    // An empty name stands for a cancelled file dialog.
    frame->chooseFile = [](bool, const QString&, const QString&) { return QString(); };
    frame->OnCommand(ID_MERGE_PROJECTS);
    EXPECT_EQ(frame->common().m_projectPath, own);
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 2u);
}

TEST_F(Frame, ABrokenProjectsLogLineGivesTheParsersReason) {
    makeFrame();
    const QString broken = path(QStringLiteral("broken.kvx"));
    ASSERT_TRUE(writeFile(broken, "<Project>\n<Page name=\"x\">\n<Component ProgID=\"Kuv.TestRun.1\"</Page>"));
    frame->common().m_projectPath = broken;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    const QString part = LoadTranslatedString(IDS_PROJECT_OPEN_ERROR);
    // Stays empty when no line matches, so it is asserted before it is read; with several matches
    // the last one counts.
    std::optional<LogMessage> line;
    for (const LogMessage& m : frame->log().messages())
        if (m.text.startsWith(part)) line = m;
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, 1);
    EXPECT_EQ(line->code, CMainFrame::kLogCode);
    EXPECT_TRUE(line->text.contains(broken)) << line->text.toStdString();
    EXPECT_TRUE(line->text.contains(QStringLiteral("line 3"))) << line->text.toStdString();
    EXPECT_TRUE(line->text.contains(QStringLiteral("offset"))) << line->text.toStdString();
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes().back().text.contains(QStringLiteral("line 3"))) << boxes().back().text.toStdString();
}

TEST_F(Frame, CloseAsksOnlyForAChangedProjectAndKeepsOneThatCouldNotBeSaved) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    frame->common().SetModified(true);
    // Busy: nothing is closed.
    frame->common().m_bWorking = true;
    frame->OnClose();
    EXPECT_TRUE(frame->hwnd());
    frame->common().m_bWorking = false;

    // Two components, changed, untitled: Yes without a file chosen keeps the frame.
    open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B"))}}));
    frame->common().SetModified(true);
    // With no path, saving has to ask for a file name, and that is the step that fails first and
    // succeeds later.
    frame->common().m_projectPath.clear();
    answer(IDYES);
    frame->OnClose();
    // One box in all also shows that the close tried while busy asked nothing.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().text, LoadTranslatedString(IDS_SAVE_CHANGES) + QLatin1Char('?'));
    EXPECT_TRUE(frame->hwnd());

    // With a file chosen it is saved and the frame goes.
    const QString target = path(QStringLiteral("saved.kvx"));
    frame->chooseFile = [&](bool save, const QString&, const QString&) { return save ? target : QString(); };
    frame->OnClose();
    EXPECT_FALSE(frame->hwnd());
    EXPECT_TRUE(readFile(target).contains("Kuv.TestRun.1"));
    EXPECT_EQ(frame->recentProjects().value(0), target);
}

TEST_F(Frame, OneComponentClosesWithoutAQuestion) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    // The project is marked changed, so the missing question is due to the single component and
    // not to an unchanged project.
    frame->common().SetModified(true);
    frame->OnClose();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(frame->hwnd());
}

TEST_F(Frame, APageClosesByItsTabsCloseBoxAskingWhenItHasComponents) {
    makeFrame();
    // Page 1: A (both views), B and C, linked A-B, B-C; page 2: D, linked from C.
    const QString a = Guid::create().toString(), b = Guid::create().toString(), c = Guid::create().toString();
    const QString d = Guid::create().toString();
    // Links number the design-view parts only, across both pages: A is 0, B 1, C 2 and D 3. The
    // operator-view A takes no number, so the third link runs from C on page 1 to D on page 2.
    open(ProjectText({{probe(QStringLiteral("A"), true, a), probe(QStringLiteral("A"), false, a), probe(QStringLiteral("B"), false, b),
                       probe(QStringLiteral("C"), false, c)},
                      {probe(QStringLiteral("D"), false, d)}},
                     {{0, 2, 1, 1}, {1, 2, 2, 1}, {2, 2, 3, 1}}));
    frame->OnCommand(ID_FILE_NEW);
    // The tab close boxes must be visible to be clicked, so the window is shown.
    ShowWindow(frame->hwnd(), SW_SHOW);
    pump();
    CCommon& common = frame->common();
    ASSERT_EQ(common.m_pages.size(), 3u);
    QTabBar* tabs = frame->pageTabs();
    ASSERT_TRUE(tabs);
    // Each tab carries its page's window handle as data; looking it up by handle still works after
    // other tabs have gone.
    auto tabOf = [&](HWND page) {
        for (int i = 0; i < tabs->count(); ++i)
            if (HWND(tabs->tabData(i).toUInt()) == page) return i;
        return -1;
    };
    // A click on the close box of a page's tab.
    auto closeByTab = [&](HWND page) {
        const int i = tabOf(page);
        ASSERT_GE(i, 0);
        QWidget* box = tabs->tabButton(i, QTabBar::RightSide);
        // Which side of the tab holds the close box depends on the widget style.
        if (!box) box = tabs->tabButton(i, QTabBar::LeftSide);
        ASSERT_TRUE(box && box->isVisible());
        clickOn(box);
        pump();
    };
    // Deleted links keep their record, so the size of the list says nothing; only live ones are
    // counted.
    auto live = [&] {
        int n = 0;
        for (const LinkInfo& l : common.m_links) n += l.isLive() ? 1 : 0;
        return n;
    };
    const std::size_t recordCount = common.m_components.size(), linkCount = common.m_links.size();
    ASSERT_EQ(live(), 3);
    // While the project runs no page closes: the tabs show no close boxes.
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    EXPECT_FALSE(tabs->tabsClosable());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_FALSE(frame->isRunning());
    EXPECT_TRUE(tabs->tabsClosable());

    // The empty page goes without a question.
    const HWND empty = common.m_pages[2].frame;
    // Cleared first, so that the flag found set afterwards was set by closing the page.
    common.SetModified(false);
    closeByTab(empty);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(IsWindow(empty));
    EXPECT_EQ(tabOf(empty), -1);
    EXPECT_EQ(common.m_pages.size(), 2u);
    EXPECT_TRUE(common.m_bModified);

    // A page with components asks, naming how many go; "no" keeps everything.
    const HWND full = common.m_pages[0].frame;
    common.SetModified(false);
    answer(IDNO);
    closeByTab(full);
    ASSERT_EQ(boxes().size(), 1u);
    // The page holds four parts, but A's two views count as one component: A, B and C make 3.
    EXPECT_EQ(boxes()[0].text, LoadTranslatedString(IDS_DELETE_PAGE_QUESTION) + QStringLiteral("\n") +
                                   LoadTranslatedString(IDS_PAGE_COMPONENTS_GO) + QStringLiteral(": 3"));
    // The mask drops the icon and default-button bits and leaves the set of buttons.
    EXPECT_EQ(boxes()[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_TRUE(IsWindow(full));
    EXPECT_EQ(common.m_pages.size(), 2u);
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 4u);
    EXPECT_EQ(live(), 3);
    EXPECT_FALSE(common.m_bModified);

    // "Yes": the components and their links go as a deletion would; the records stay as empty slots.
    answer(IDYES);
    closeByTab(full);
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_FALSE(IsWindow(full));
    ASSERT_EQ(common.m_pages.size(), 1u);
    // The remaining page keeps its name and is not renumbered.
    EXPECT_EQ(common.m_pages[0].name, QStringLiteral("Страница 2"));
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")), std::vector<std::int32_t>{recordOf(QStringLiteral("D"))});
    EXPECT_TRUE(records(QStringLiteral("Kuv.TestRun.1"), true).empty());
    EXPECT_EQ(common.m_components.size(), recordCount);
    EXPECT_EQ(common.m_links.size(), linkCount);
    // The link from C to D goes too, although D's page stays: a link cannot outlive one of its
    // ends.
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(common.m_bModified);
    EXPECT_EQ(tabs->count(), 1);

    // A save afterwards has no trace of them.
    ASSERT_TRUE(frame->SaveProjectAs(path(QStringLiteral("after.kvx"))));
    const QByteArray saved = readFile(path(QStringLiteral("after.kvx")));
    // D must be in the file, otherwise an empty save would pass the checks for absent text below.
    EXPECT_TRUE(saved.contains(d.toUtf8()));
    for (const QString& gone : {a, b, c, QStringLiteral("Страница 1"), QStringLiteral("Caption=\"A\""),
                                QStringLiteral("Caption=\"B\""), QStringLiteral("Caption=\"C\"")})
        EXPECT_FALSE(saved.contains(gone.toUtf8())) << gone.toStdString();
}

// Three listeners are compared: A subscribes and accepts everything, B subscribes but refuses the
// device names, C never subscribes and must hear nothing.
TEST_F(Frame, ChannelListIsPushedToSubscribersAfterTheServerChanges) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B")), probe(QStringLiteral("C"))}}));
    AppProbe* a = probeOf(frame->common(), recordOf(QStringLiteral("A")));
    AppProbe* b = probeOf(frame->common(), recordOf(QStringLiteral("B")));
    AppProbe* c = probeOf(frame->common(), recordOf(QStringLiteral("C")));
    ASSERT_TRUE(a && b && c);
    a->subscribe();
    b->subscribe();
    b->refuseFillDevices = true;
    flux::FluxServer& server = flux::FluxServer::instance();
    flux::FluxChannelConfig extra;
    extra.name = QStringLiteral("Новый канал");
    extra.deviceType = 7;
    extra.deviceNumber = 3;
    server.addChannel(extra);
    // "apply" is the last push of a round, so waiting for it ensures the list is complete.
    ASSERT_TRUE(pumpUntil([&] { return !a->pushes.empty() && a->pushes.back() == QStringLiteral("apply"); }));
    EXPECT_TRUE(c->pushes.empty());
    // A round begins by removing the old list; the fills that follow then cover every channel, not
    // just the new one.
    EXPECT_EQ(a->pushes.front(), QStringLiteral("remove"));
    EXPECT_EQ(std::count_if(a->pushes.begin(), a->pushes.end(), [](const QString& s) { return s.startsWith("fill "); }),
              server.channelCount());
    EXPECT_TRUE(std::find(a->pushes.begin(), a->pushes.end(), QStringLiteral("fill Новый канал")) != a->pushes.end());
    // Devices are named before the first channel of each run of channels of one device.
    const auto devices = std::count_if(a->pushes.begin(), a->pushes.end(), [](const QString& s) { return s.startsWith("devices"); });
    EXPECT_GE(devices, 2);
    // The component without fillDevices still gets its channels; each device run is reported once.
    EXPECT_EQ(b->pushes.back(), QStringLiteral("apply"));
    std::size_t warnings = 0;
    for (const auto& box : boxes())
        if (box.caption == LoadTranslatedString(IDS_ATTENTION) + QLatin1Char('!') &&
            box.text == LoadTranslatedString(IDS_OUTDATED_COMPONENT) + QStringLiteral(" Kuv.TestRun.1"))
            ++warnings;
    // B refuses once for each device run and A never does, so the warnings match the device pushes
    // A received.
    EXPECT_EQ(warnings, std::size_t(devices));
    // The server outlives the test, so the added channel is taken out again, found by name because
    // its index is not fixed.
    server.removeChannel(server.indexOf(extra.name));
}
