// The main program with its OPC DA client against the simulated world: a
// project's tag pins collected at run start, their values delivered by
// position, their writes going out on the worker's write pass, workers kept
// over run stop and joined at the next start and at close; the connect, ping
// and browse dialogs.
#include "app_fixture.h"

#include <OpcDaClient.h>
#include <OpcDaDialogs.h>
#include <OpcDaWorld.h>
#include <test_host.h>

#include <kuv/commdlg.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using opcda::OpcDaWorld;
using opcda::SimServer;

namespace {

// ProgID given to every pin these tests create; the browse test also resolves it to a CLSID for
// its library entry.
constexpr char kPin[] = "Kuv.OPCInput.1";
constexpr char kServer[] = "Sim.Server.1";

// Fixture with one simulated server on pc1 and a steady clock that moves only when a test steps
// it. The world is one shared object behind instance(), so it is reset at both ends of a test.
// Value changes reach the pins through the world's queue and then the frame's messages, so a test
// calls settle() before it looks at a pin.
class DaFrame : public AppTest {
public:
    // The module is registered and the server filled before there is a frame, because each test
    // calls makeFrame() itself and a worker may look for its items as soon as a run starts.
    void SetUp() override {
        AppTest::SetUp();
        registerComponentModule(QStringLiteral("KuvOPCInput"));
        world().reset();
        SimServer& s = world().addServer(QStringLiteral("pc1"), QString::fromLatin1(kServer));
        s.addItem(QStringLiteral("t1"), Variant(1.0f));
        s.addItem(QStringLiteral("t2"), Variant(2.0f));
        s.addItem(QStringLiteral("Line.Pump.Speed"), Variant(12.5f));
        // Quality 255 is the case for which the browser leaves the quality column empty.
        s.addItem(QStringLiteral("Line.Pump.Run"), Variant(true), 255);
        // This name is also the prefix of the next item, so the browser has to show one node that
        // is a tag and a branch at once.
        s.addItem(QStringLiteral("Line.Valve"), Variant(std::int32_t(3)), 192, QStringLiteral("DEV:40001"));
        // 100 is 0x64: its two top quality bits are 01, uncertain, neither bad (00) nor good (11).
        s.addItem(QStringLiteral("Line.Valve.Name"), Variant(QStringLiteral("Задвижка")), 100);
        // A branch without items still has to appear as a child of the root.
        s.addBranch(QStringLiteral("Empty"));
        server = &s;
        // On the real clock the workers' sleeps would end by themselves, and the number of passes
        // in a test would depend on the speed of the machine.
        setSteppedSteadyTime(true);
    }
    // The base teardown comes first, so that the instance count is read after the frame's end. It
    // is read before the world is reset, since the server belongs to the world.
    void TearDown() override {
        AppTest::TearDown();
        // The answerers are process-wide hooks: one left installed would answer the dialogs or
        // menus of the next test.
        setModalDialogAnswerer(nullptr);
        setPopupMenuAnswerer(nullptr);
        // Every worker was joined and let its servers go.
        EXPECT_EQ(server->instances(), 0);
        world().reset();
        setSteppedSteadyTime(false);
    }
    static OpcDaWorld& world() { return OpcDaWorld::instance(); }

    // Describes a pin for ProjectText. The tags are a list separated by semicolons, and a single
    // host and server name serves all of them: "t1;t2" with "pc1" binds both tags on pc1.
    Part pin(const QString& caption, const QString& hosts, const QString& servers, const QString& tags) {
        return Part{QString::fromLatin1(kPin), caption, false, {},
                    {{QStringLiteral("CurrHost"), hosts}, {QStringLiteral("CurrServer"), servers},
                     {QStringLiteral("CurrTag"), tags}}};
    }
    // Gives null when no record has the caption. valueOf() and qualityOf() pass the result
    // straight on, so their callers name a pin that exists.
    Control* control(const QString& caption) {
        const std::int32_t i = recordOf(caption);
        return i < 0 ? nullptr : frame->common().m_components[std::size_t(i)].control.get();
    }
    // Property 13 holds the value the pin was last given, property 14 the quality that came with
    // it.
    Variant valueOf(const QString& caption) {
        Variant v;
        getProperty(control(caption), 13, &v);
        return v;
    }
    int qualityOf(const QString& caption) {
        Variant v;
        getProperty(control(caption), 14, &v);
        return v.toInt();
    }
    // The data changes queued so far delivered, and the frame's messages handled.
    void settle() {
        // The order matters: a delivery can leave messages for the frame, and pumping before the
        // world is idle could miss the last of them.
        ASSERT_TRUE(world().waitIdle());
        pump(20);
    }
    // Steady time stepped by n ticks of the workers (each worker sleeping again after each).
    void ticks(int n, int workers = 1) {
        // One tick is 100 ms, so ticks(10) moves the clock by 1000 ms in ten separate passes. A
        // single step of 1000 ms would wake each sleeping worker just once.
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(waitForSteadySleepers(workers));
            // Taken before the clock moves. The wait below counts sleeps begun, not workers
            // asleep: right after the step a worker may still count as asleep from before, and
            // that would look like a finished pass.
            const std::uint64_t begun = steadySleepsBegun();
            advanceSteadyTime(100);
            ASSERT_TRUE(waitForSteadySleepsBegun(begun + std::uint64_t(workers)));
        }
        pump(20);
    }
    // Needs the frame, so it is called only after makeFrame().
    COpcDaClient& client() { return *frame->opcDa(); }
    QStringList logTexts() const {
        QStringList out;
        for (const LogMessage& m : frame->log().messages()) out << m.text;
        return out;
    }

    // Owned by the world and set in SetUp; not to be used after world().reset().
    SimServer* server = nullptr;
};

} // namespace

// P lists t1 before t2, while Q has t1 alone, so each change shows both the choice between
// positions and the delivery to several pins of one tag.
TEST_F(DaFrame, PositionsFeedThePinInTurnAndEveryPinOfATagIsServed) {
    makeFrame();
    open(ProjectText({{pin(QStringLiteral("P"), QStringLiteral("pc1"), QString::fromLatin1(kServer), QStringLiteral("t1;t2")),
                       pin(QStringLiteral("Q"), QStringLiteral("pc1"), QString::fromLatin1(kServer), QStringLiteral("t1"))}}));
    // OnRunStop is a toggle: this first call starts the run, which collects the tags of the pins
    // and starts a worker for their computer.
    frame->OnRunStop();
    // A worker sleeps between its passes, so once it is asleep its connecting is behind it and the
    // log can be checked.
    ASSERT_TRUE(waitForSteadySleepers(1));
    settle();
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Запускаю поток OPC для pc1")));
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Подключение к Sim.Server.1@pc1 произведено успешно .")));
    // t1 is good and first: it feeds P; Q, on the same tag, gets it too.
    EXPECT_EQ(valueOf(QStringLiteral("P")), Variant(1.0f));
    // 192 is 0xC0, good quality with no further detail bits.
    EXPECT_EQ(qualityOf(QStringLiteral("P")), 192);
    EXPECT_EQ(valueOf(QStringLiteral("Q")), Variant(1.0f));

    struct Step {
        const char* tag;
        float value;
        WORD quality;
        float p;        // what P holds after it
        int pQuality;
        float q;
    };
    // The rows build on each other and cannot be reordered. A position feeds P if its quality is
    // good or it is the last one, and no earlier position stands delivered. In the second row t1
    // turns uncertain, so P keeps 1.0 but t1 no longer blocks; that is why 6.0 from t2 gets
    // through in the third. Once t1 is good again with 8.0, the good 9.0 from t2 is passed over.
    const Step steps[] = {
        {"t2", 5.0f, 192, 1.0f, 192, 1.0f},    // t1 stands delivered: t2 is passed over
        {"t1", 7.0f, 0x40, 1.0f, 192, 7.0f},   // t1 bad and not P's last: not to P; Q's only item goes
        {"t2", 6.0f, 0x40, 6.0f, 64, 7.0f},    // t2 is P's last: delivered whatever its quality
        {"t2", 6.5f, 0xBF, 6.5f, 0xBF, 7.0f},
        {"t1", 8.0f, 0xC0, 8.0f, 0xC0, 8.0f},  // t1 good again
        {"t2", 9.0f, 0xC0, 8.0f, 0xC0, 8.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.tag) + " " + std::to_string(s.value));
        server->setValue(QString::fromLatin1(s.tag), Variant(s.value), s.quality);
        // Settled after each change, so that the pins show the effect of this row alone.
        settle();
        EXPECT_EQ(valueOf(QStringLiteral("P")), Variant(s.p));
        EXPECT_EQ(qualityOf(QStringLiteral("P")), s.pQuality);
        EXPECT_EQ(valueOf(QStringLiteral("Q")), Variant(s.q));
    }
}

// Three phases on one project: writes during the run, none after the stop, and a restart that
// replaces the kept worker.
TEST_F(DaFrame, WritesGoOutOnTheWorkersPassWhileTheProjectRuns) {
    makeFrame();
    // The semicolon at the end adds no third, empty tag: exactly two writes are expected below.
    open(ProjectText({{pin(QStringLiteral("P"), QStringLiteral("pc1"), QString::fromLatin1(kServer), QStringLiteral("t1;t2;"))}}));
    frame->OnRunStop();
    ASSERT_TRUE(waitForSteadySleepers(1));
    settle();
    // A value on the pin's contact 1 goes to both of its tags.
    Variant r;
    // The value travels as the bit pattern of the float, and the last argument says how to read
    // it. The items checked below must hold 3.5 and not the integer with those bits.
    callMethod(control(QStringLiteral("P")), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(),
               floatBits(3.5f), std::int32_t(VT_KUV_FLOAT));
    {
        // The items are shared with the worker, so they are read under the host's lock, in a block
        // that ends before the clock moves and the worker goes on.
        OpcServerInfo& h = *frame->opcHosts()[0];
        std::lock_guard lock(h.lock);
        for (const auto& item : h.groups[0]->items) {
            EXPECT_EQ(item->writePending, 1) << item->tag.toStdString();
            EXPECT_EQ(item->value, Variant(3.5f));
            EXPECT_EQ(item->quality, 192);   // the pin's quality: the last value it got was good
        }
    }
    // The call only marks the items. The clock has stood still since, so no write pass has come
    // and the server has seen nothing.
    EXPECT_TRUE(world().writes().empty());
    ticks(10);
    const auto writes = world().writes();
    ASSERT_EQ(writes.size(), 2u);
    // The writes go out in the order in which the pin lists its tags.
    EXPECT_EQ(writes[0].itemId, QStringLiteral("t1"));
    EXPECT_EQ(writes[1].itemId, QStringLiteral("t2"));
    EXPECT_EQ(writes[1].value, Variant(3.5f));
    EXPECT_EQ(writes[1].quality, 192);
    EXPECT_TRUE(writes[1].vqt);

    // Run stop: the worker stays and values still arrive, but nothing is written.
    world().clearWrites();
    // The second toggle ends the run but not the worker: its connection is kept, which is why a
    // later change of t1 still reaches the pin.
    frame->OnRunStop();
    EXPECT_EQ(client().runningWorkers(), 1);
    server->setValue(QStringLiteral("t1"), Variant(4.0f));
    settle();
    EXPECT_EQ(valueOf(QStringLiteral("P")), Variant(4.0f));
    callMethod(control(QStringLiteral("P")), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(),
               std::int32_t(1), std::int32_t(VT_KUV_LONG));
    // Twice the steady time that was enough for the writes above, so an empty list means that
    // nothing is sent, not that the pass is still to come.
    ticks(20);
    EXPECT_TRUE(world().writes().empty());

    // The next run start joins the old worker before the table is rebuilt.
    const std::uint64_t generation = client().tableGeneration();
    frame->OnRunStop();
    // One step of the generation is one rebuild of the table. The old worker must be gone by then,
    // since it works on the entries being replaced.
    EXPECT_EQ(client().tableGeneration(), generation + 1);
    ASSERT_TRUE(waitForSteadySleepers(1));
    settle();
    EXPECT_EQ(client().runningWorkers(), 1);
    // A single instance with a single group shows that the old worker released its connection
    // instead of leaving it beside the new one.
    EXPECT_EQ(server->instances(), 1);
    EXPECT_EQ(server->groups(), 1);
    // The close stops and joins it.
    frame->OnRunStop();
    frame->OnClose();
    // The run was already stopped, so the close has only the kept worker to end. Neither its
    // server instance nor a callback object may outlive it.
    EXPECT_EQ(server->instances(), 0);
    EXPECT_EQ(OPCDataCallback::liveCount(), 0);
}

// The dialog is not run modally: OnOK is called directly and returns whether the server was
// connected, so one dialog object serves for all the attempts.
TEST_F(DaFrame, TheConnectDialogAddsAServerOnce) {
    makeFrame();
    COPCConnectDlg dialog(client());
    // The button needs both names: it stays disabled with none and with the computer alone.
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.computerBox()->setCurrentText(QStringLiteral("pc1"));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.serverBox()->setCurrentText(QString::fromLatin1(kServer));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    clearMessageBoxLog();
    EXPECT_TRUE(dialog.OnOK());
    ASSERT_EQ(frame->opcHosts().size(), 1u);
    EXPECT_EQ(dialog.computerIndex(), 0);
    EXPECT_EQ(dialog.serverIndex(), 0);
    // The dialog connects at once, without a run start: the group it adds already holds its
    // connection.
    EXPECT_TRUE(frame->opcHosts()[0]->groups[0]->connection);
    EXPECT_EQ(server->instances(), 1);
    EXPECT_TRUE(messageBoxLog().empty());

    // The same server again: the names, then the failure.
    EXPECT_FALSE(dialog.OnOK());
    const auto boxes = messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Сервер Sim.Server.1 на хосте pc1 уже подключен"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Can't connect to server."));
    EXPECT_EQ(frame->opcHosts()[0]->groups.size(), 1u);

    // Computers that do not answer, or have no enumerator, change nothing.
    world().setOpcEnum(QStringLiteral("bare"), false);
    for (const char* computer : {"nobody", "bare"}) {
        SCOPED_TRACE(computer);
        clearMessageBoxLog();
        dialog.computerBox()->setCurrentText(QString::fromLatin1(computer));
        EXPECT_FALSE(dialog.OnOK());
        ASSERT_EQ(messageBoxLog().size(), 1u);
        EXPECT_EQ(messageBoxLog()[0].text, QStringLiteral("Can't connect to server."));
        // A failed attempt must not add a record, because computerIndex() and serverIndex() are
        // positions in these lists.
        EXPECT_EQ(frame->opcHosts().size(), 1u);
    }
    // A second server on a known computer joins its record; a failed one leaves no record.
    world().addServer(QStringLiteral("pc1"), QStringLiteral("Sim.Second.1"));
    dialog.computerBox()->setCurrentText(QStringLiteral("pc1"));
    dialog.serverBox()->setCurrentText(QStringLiteral("Sim.Second.1"));
    EXPECT_TRUE(dialog.OnOK());
    // Counted within the computer's record: Sim.Server.1 has 0 and the server just added has 1.
    EXPECT_EQ(dialog.serverIndex(), 1);
    dialog.serverBox()->setCurrentText(QStringLiteral("Sim.Missing.1"));
    EXPECT_FALSE(dialog.OnOK());
    // The computer is known, yet the index goes back to -1, so the position from the earlier
    // success cannot be taken for the result of this attempt.
    EXPECT_EQ(dialog.computerIndex(), -1);
    EXPECT_EQ(frame->opcHosts()[0]->groups.size(), 2u);
}

TEST_F(DaFrame, ThePingDialogShowsWhetherDcomAnswers) {
    makeFrame();
    // The delay of 3000 ms is longer than the 500 ms the dialog starts with, so the time-out has
    // to end this probe before the answer comes.
    world().setResponseDelay(QStringLiteral("slow"), 3000);
    world().setOpcEnum(QStringLiteral("slow"), true);
    CRpcPingDlg dialog(client());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Статус не определён"));
    EXPECT_EQ(dialog.statusIcon(), CRpcPingDlg::kIconUnknown);
    EXPECT_EQ(dialog.timeoutEdit()->text(), QStringLiteral("500"));
    struct Case {
        const char* computer;
        const char* status;
        int icon;
        const char* result;
    };
    // The reachable computer stands between two unreachable ones, so status and icon have to
    // change in both directions and cannot be left over from the case before.
    const Case cases[] = {
        {"nobody", "Недоступен", CRpcPingDlg::kIconUnreachable, "0x800706BA: The RPC server is unavailable."},
        {"pc1", "Доступен", CRpcPingDlg::kIconReachable, "0x00000000: The operation completed successfully."},
        // The time-out is applied to the probe.
        {"slow", "Недоступен", CRpcPingDlg::kIconUnreachable,
         "0x8001011F: This operation returned because the timeout period expired."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        dialog.computerEdit()->setText(QString::fromLatin1(c.computer));
        std::atomic<bool> done{false};
        // OnCheck waits on the steady clock, which does not move by itself, so a second thread
        // steps it while someone sleeps. The short limit on the wait lets the loop look at done
        // again when nobody does. One step of 500 ms reaches the time-out but not the 3000 ms of
        // slow.
        std::thread stepper([&] {
            while (!done)
                if (waitForSteadySleepers(1, 10)) advanceSteadyTime(500);
        });
        dialog.OnCheck();
        // Set only after OnCheck has returned, because the probe needs a moving clock until then.
        // The join keeps the thread from outliving done, which it uses by reference.
        done = true;
        stepper.join();
        EXPECT_EQ(dialog.statusText(), QString::fromUtf8(c.status));
        EXPECT_EQ(dialog.statusIcon(), c.icon);
        EXPECT_EQ(dialog.resultText(), QString::fromUtf8(c.result));
        EXPECT_FALSE(dialog.busy());
    }
    // A time-out that is no number is refused before anything is tried.
    clearMessageBoxLog();
    dialog.timeoutEdit()->setText(QStringLiteral("скоро"));
    dialog.computerEdit()->setText(QStringLiteral("pc1"));
    dialog.OnCheck();
    EXPECT_EQ(messageBoxLog().size(), 1u);
    // This is still the status of slow, the last case. Had pc1 been probed, it would read as
    // reachable.
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Недоступен"));
}

// Follows one session with the browser: connect, open the levels, bind pins from the menu,
// disconnect. Later parts use the tree items found in earlier ones, so their order matters.
TEST_F(DaFrame, TheBrowserShowsServersTheirLevelsAndBindsPins) {
    makeFrame();
    // The pin starts bound to names the world does not have, so the later rebind cannot be
    // mistaken for its old binding.
    open(ProjectText({{pin(QStringLiteral("Old"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"))}}));
    CCommon& c = frame->common();
    LibraryComponentInfo entry;
    entry.progId = QString::fromLatin1(kPin);
    ASSERT_EQ(CLSIDFromProgID(entry.progId, &entry.clsid), S_OK);
    entry.inDesign = true;
    // The library has to list the pin's class before a tag is added from the menu; the component
    // placed there carries this ProgID.
    c.m_libraryItems.push_back(entry);
    ASSERT_TRUE(frame->IsCommandEnabled(ID_OPC_TAGS));
    frame->OnCommand(ID_OPC_TAGS);
    COPCTagsTreeListDlg& browser = *frame->opcTagsDialog();
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Просмотр тегов OPC-серверов"));

    // Fills in the connect dialog in place of a user. It has to be installed before the click,
    // which opens the dialog and returns only when it is answered.
    setModalDialogAnswerer([](QDialog& d, const ModalDialogRequest&) {
        auto& dialog = dynamic_cast<COPCConnectDlg&>(d);
        dialog.computerBox()->setCurrentText(QStringLiteral("pc1"));
        dialog.serverBox()->setCurrentText(QString::fromLatin1(kServer));
        return int(QDialog::Accepted);
    });
    browser.connectButton()->click();
    CTreeListCtrl& tree = browser.tree();
    const HTREEITEM root = tree.GetRootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(tree.GetItemText(root), QStringLiteral("Sim.Server.1 (pc1)"));
    EXPECT_EQ(browser.ImageOf(root), COPCTagsTreeListDlg::kServerImage);
    // The root must offer to expand while its level is still unread, since the expansion is what
    // reads it.
    EXPECT_TRUE(tree.ItemHasChildren(root));

    // Direct children only, in the order of the tree; grandchildren are reached by expanding and
    // asking again.
    auto children = [&](HTREEITEM parent) {
        std::vector<HTREEITEM> out;
        for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) out.push_back(i);
        return out;
    };
    // Gives 0 when no child has the name, so results are asserted before they are used as parents.
    auto find = [&](HTREEITEM parent, const char* name) -> HTREEITEM {
        for (HTREEITEM i : children(parent))
            if (tree.GetItemText(i) == QString::fromUtf8(name)) return i;
        return 0;
    };
    tree.Expand(root, TVE_EXPAND);
    ASSERT_EQ(children(root).size(), 4u);   // t1, t2 leaves; Line, Empty branches
    const HTREEITEM line = find(root, "Line");
    ASSERT_TRUE(line);
    EXPECT_EQ(browser.ImageOf(line), COPCTagsTreeListDlg::kBranchImage);
    EXPECT_EQ(browser.ImageOf(find(root, "t1")), COPCTagsTreeListDlg::kTagImage);
    // Column 1 is the value, followed by type, quality and time. A float is shown with six
    // decimals, so 1.0 reads 1.000000.
    EXPECT_EQ(tree.GetItemText(find(root, "t1"), 1), QStringLiteral("1.000000"));
    tree.Expand(line, TVE_EXPAND);
    const HTREEITEM valve = find(line, "Valve");
    const HTREEITEM pump = find(line, "Pump");
    ASSERT_TRUE(valve && pump);
    // A branch that is an item too: the tag image, its columns, and still children.
    EXPECT_EQ(browser.ImageOf(valve), COPCTagsTreeListDlg::kTagImage);
    EXPECT_EQ(tree.GetItemText(valve, 1), QStringLiteral("3"));
    EXPECT_EQ(tree.GetItemText(valve, 2), QStringLiteral("VT_I4"));
    EXPECT_EQ(tree.GetItemText(valve, 3), QStringLiteral("GOOD (192)"));
    EXPECT_TRUE(tree.GetItemText(valve, 4).contains(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"))));
    EXPECT_TRUE(tree.ItemHasChildren(valve));
    EXPECT_EQ(browser.ImageOf(pump), COPCTagsTreeListDlg::kBranchImage);
    tree.Expand(pump, TVE_EXPAND);
    const HTREEITEM speed = find(pump, "Speed");
    const HTREEITEM run = find(pump, "Run");
    ASSERT_TRUE(speed && run);
    // The path joins the names below the server with dots and leaves out the server's own text.
    EXPECT_EQ(browser.TagPath(speed), QStringLiteral("Line.Pump.Speed"));
    EXPECT_EQ(tree.GetItemText(speed, 1), QStringLiteral("12.500000"));
    EXPECT_EQ(tree.GetItemText(speed, 2), QStringLiteral("VT_R4"));
    EXPECT_EQ(tree.GetItemText(run, 1), QStringLiteral("true"));
    EXPECT_EQ(tree.GetItemText(run, 2), QStringLiteral("VT_BOOL"));
    EXPECT_TRUE(tree.GetItemText(run, 3).isEmpty());   // quality 255
    tree.Expand(valve, TVE_EXPAND);
    const HTREEITEM name = find(valve, "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(tree.GetItemText(name, 1), QStringLiteral("Задвижка"));
    EXPECT_EQ(tree.GetItemText(name, 3), QStringLiteral("UNCERTAN (100)"));
    // A second expansion browses nothing again.
    const std::size_t before = children(pump).size();
    tree.Expand(pump, TVE_COLLAPSE);
    tree.Expand(pump, TVE_EXPAND);
    EXPECT_EQ(children(pump).size(), before);

    // No menu on a branch or a server; on a tag the menu places a pin bound to it.
    clearPopupMenuLog();
    browser.OnRightClick(line);
    browser.OnRightClick(root);
    EXPECT_TRUE(popupMenuLog().empty());
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(COPCTagsTreeListDlg::ID_ADD_TAG); });
    const std::size_t components = c.m_components.size();
    browser.OnRightClick(speed);
    ASSERT_EQ(popupMenuLog().size(), 1u);
    EXPECT_EQ(popupMenuLog()[0].menu.items.size(), 2u);
    ASSERT_GT(c.m_components.size(), components);
    // A placed component is appended to the list, so the new one is the last.
    const std::int32_t placed = std::int32_t(c.m_components.size()) - 1;
    EXPECT_EQ(c.m_components[std::size_t(placed)].progId, QString::fromLatin1(kPin));
    Control* w = c.GetLiveComponentWnd(placed);
    ASSERT_TRUE(w);
    // Reads a pin's binding by property id: 9 is the tag, 10 the server and 12 the computer.
    auto property = [&](Control* x, DISPID id) {
        Variant v;
        getProperty(x, id, &v);
        return v.toString();
    };
    EXPECT_EQ(property(w, 9), QStringLiteral("Line.Pump.Speed"));
    EXPECT_EQ(property(w, 10), QString::fromLatin1(kServer));
    EXPECT_EQ(property(w, 12), QStringLiteral("pc1"));
    EXPECT_EQ(property(w, DISPID_KUV_CAPTION), QStringLiteral("Line.Pump.Speed"));
    // The caption is held by both the control and its record, and binding has to set the two
    // alike.
    EXPECT_EQ(c.m_components[std::size_t(placed)].caption, QStringLiteral("Line.Pump.Speed"));

    // "Change tag" rebinds the first selected pin; another component is left alone.
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(COPCTagsTreeListDlg::ID_CHANGE_TAG); });
    // The selection holds record indexes, not captions, so it stays valid when the rebind renames
    // the pin.
    c.m_selection = {std::uint32_t(recordOf(QStringLiteral("Old")))};
    browser.OnRightClick(name);
    // Rebinding also renames the pin to its tag, so it is looked up under the new caption.
    EXPECT_EQ(property(control(QStringLiteral("Line.Valve.Name")), 9), QStringLiteral("Line.Valve.Name"));
    EXPECT_EQ(property(control(QStringLiteral("Line.Valve.Name")), 12), QStringLiteral("pc1"));

    // Disconnect: only a server root; its record stays as given up, the others keep their places.
    tree.SelectItem(speed);
    // With a tag selected the command does nothing, and the root is still there afterwards.
    browser.OnDisconnect();
    EXPECT_EQ(tree.GetRootItem(), root);
    tree.SelectItem(root);
    browser.OnDisconnect();
    EXPECT_FALSE(tree.GetRootItem());
    ASSERT_EQ(frame->opcHosts().size(), 1u);
    EXPECT_TRUE(frame->opcHosts()[0]->groups[0]->removed);
    EXPECT_FALSE(frame->opcHosts()[0]->groups[0]->connection);
    // The connection is released by the disconnect itself, not only when the frame closes.
    EXPECT_EQ(server->instances(), 0);
    EXPECT_TRUE(browser.roots().empty());
}
