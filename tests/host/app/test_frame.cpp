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

#include <optional>

using namespace kuv;
using namespace kuv::test;

namespace {

Part probe(const QString& caption, bool operate = false, const QString& guid = {}) {
    return {QStringLiteral("Kuv.TestRun.1"), caption, operate, guid, {}};
}

class Frame : public AppTest {
protected:
    void TearDown() override {
        flux::FluxServer::instance().clearFaults();
        flux::FluxServer::instance().setGone(false);
        unit::UnitService::instance().clearFaults();
        AppTest::TearDown();
    }
};

} // namespace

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

TEST_F(Frame, MissingDataServerOrUnitControlStopsTheStartButAMissingPathServiceOnlyLogs) {
    const CLSID flux = Guid::parse(QString::fromUtf16(flux::FLUX_CLSID));
    CoRevokeClassObject(flux);
    frame = std::make_unique<CMainFrame>();
    EXPECT_FALSE(frame->LoadFrame());
    EXPECT_EQ(frame->creationSteps().back(), QStringLiteral("failed: Flux.ocx"));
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
    for (const LogMessage& m : frame->log().messages())
        logged = logged || (m.kind == 2 && m.code == CMainFrame::kLogCode && m.text.endsWith(QStringLiteral(" KuvPath.ocx")));
    EXPECT_TRUE(logged);
    EXPECT_TRUE(frame->dirConfig().isEmpty());
}

TEST_F(Frame, WatchdogClosesTheFrameWhenTheDataServerGoes) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B"))}}));
    frame->common().SetModified(true);
    const HWND hwnd = frame->hwnd();
    // Other answers than -1 never close.
    frame->setPollAnswer(-2);
    pump(80);
    frame->setPollAnswer(-101);
    pump(80);
    EXPECT_TRUE(boxes().empty());
    frame->setPollAnswer(std::nullopt);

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

TEST_F(Frame, AutosaveWritesACopyButNotWhileRunning) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}), QStringLiteral("plant.kvx"));
    const QString copy = QDir(frame->dirConfig()).filePath(QStringLiteral("plant.kvx_autosave"));
    EXPECT_EQ(frame->AutosavePath(), copy);
    frame->common().SetModified(true);
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_AUTOSAVE, 0);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(readFile(copy).contains("Kuv.TestRun.1"));
    // A copy does not count as saving the project.
    EXPECT_TRUE(frame->common().m_bModified);
    QFile::remove(copy);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_AUTOSAVE, 0);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(Frame, ABrokenProjectLeavesTheFrameUsable) {
    makeFrame();
    const QString broken = path(QStringLiteral("broken.kvx"));
    ASSERT_TRUE(writeFile(broken, "<Project><Page name=\"x\"><Component"));
    frame->common().m_projectPath = broken;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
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
    open(ProjectText({{probe(QStringLiteral("A")), missing, probe(QStringLiteral("B"))}}));
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 2u);
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_TRUE(frame->isRunning());
}

TEST_F(Frame, AMergeKeepsTheOpenProjectsPathAndACancelledOneEmptiesIt) {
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
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_STATUS, 0);
    EXPECT_TRUE(frame->face()->windowTitle().endsWith(own));
    // Saving writes the open project; the merged-in file stays as it was.
    ASSERT_TRUE(frame->SaveProject());
    EXPECT_EQ(readFile(other), otherText);
    EXPECT_TRUE(readFile(own).contains("Caption=\"B\""));

    frame->chooseFile = [](bool, const QString&, const QString&) { return QString(); };
    frame->OnCommand(ID_MERGE_PROJECTS);
    EXPECT_TRUE(frame->common().m_projectPath.isEmpty());
    EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 2u);
}

TEST_F(Frame, ABrokenProjectsLogLineGivesTheParsersReason) {
    makeFrame();
    const QString broken = path(QStringLiteral("broken.kvx"));
    ASSERT_TRUE(writeFile(broken, "<Project>\n<Page name=\"x\">\n<Component ProgID=\"Kuv.TestRun.1\"</Page>"));
    frame->common().m_projectPath = broken;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    const QString part = LoadTranslatedString(IDS_PROJECT_OPEN_ERROR);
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
    frame->common().m_projectPath.clear();
    answer(IDYES);
    frame->OnClose();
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
    frame->common().SetModified(true);
    frame->OnClose();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(frame->hwnd());
}

TEST_F(Frame, APageClosesAskingOnlyWhenEmpty) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B"))}}));
    frame->OnCommand(ID_FILE_NEW);
    ASSERT_EQ(frame->common().m_pages.size(), 2u);
    const HWND empty = frame->common().m_pages[1].frame;
    answer(IDCANCEL);
    SendMessage(empty, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(empty));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().text, LoadTranslatedString(IDS_DELETE_PAGE_QUESTION));
    answer(IDOK);
    SendMessage(empty, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(empty));
    ASSERT_EQ(frame->common().m_pages.size(), 1u);

    // The page with components goes without a question, and its components with it.
    const HWND full = frame->common().m_pages[0].frame;
    SendMessage(full, WM_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(frame->common().m_pages.empty());
    EXPECT_TRUE(records(QStringLiteral("Kuv.TestRun.1")).empty());
}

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
    ASSERT_TRUE(pumpUntil([&] { return !a->pushes.empty() && a->pushes.back() == QStringLiteral("apply"); }));
    EXPECT_TRUE(c->pushes.empty());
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
    EXPECT_EQ(warnings, std::size_t(devices));
    server.removeChannel(server.indexOf(extra.name));
}
