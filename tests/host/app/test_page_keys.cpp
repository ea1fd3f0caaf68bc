// The page views' keys: the hidden sequences (service mode, snapshot) in both
// views, also on a Russian keyboard layout and while running, the snapshot
// numbering, the heap statistics and moves by keyboard in the operator view.
#include "app_fixture.h"

#include <Unit.h>

#include <kuv/commctrl.h>
#include <kuv/protocol.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

class Keys : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        makeFrame();
        const QString pair = Guid::create().toString();
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), true, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, {}, {}},
                           Part{QStringLiteral("Kuv.Initialization.1"), QStringLiteral("I"), false, {}, {}}}}));
        pump();
        journal().clear();
        // The unit service is shared by the whole process, so entries left by earlier calls are
        // removed here.
        unit::UnitService::instance().clearJournal();
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override {
        // The process leaves dir before the base class cleans up.
        QDir::setCurrent(previous);
        AppTest::TearDown();
    }
    CCommon& common() { return frame->common(); }
    const PageInfo& page() { return common().m_pages.at(0); }
    CBasic* view(bool operate) { return frame->viewOf(operate ? page().operate : page().design); }
    // Characters double as virtual key codes, which holds for capital letters and digits; a small
    // letter would be a different key.
    void type(HWND view, const char* keys) {
        for (const char* k = keys; *k; ++k) {
            SendMessage(view, WM_KEYDOWN, WPARAM(*k), 0);
            SendMessage(view, WM_KEYUP, WPARAM(*k), 0);
        }
    }
    // The unit controls addressed since the journal was cleared, in order.
    static std::vector<std::int32_t> unitCalls(const QString& op) {
        std::vector<std::int32_t> ids;
        for (const auto& e : unit::UnitService::instance().journal())
            if (e.call.op == op || op.isEmpty()) ids.push_back(e.controlId);
        return ids;
    }
    QString previous;
};

// Expected order of the calls, which is not numeric; the third entry, 33994, is the one that
// receives Run with the on or off value.
const std::vector<std::int32_t> kUnitOrder = {33993, 33995, 33994, 33998, 33997, 33992, 33991, 33988};

} // namespace

// W, Z and a digit form the sequence, and the digit is what the components and the unit receive.
// XWZ0 works because the leading X does not stay in the way; two keys remain buffered after both
// three and four typed ones.
TEST_F(Keys, ServiceModeSequencesPostToEveryComponentAndCallTheUnitsInOrder) {
    struct Case {
        const char* name;
        bool operate;
        bool running;
        const char* keys;
        int on;    // -1: no sequence
    };
    const Case cases[] = {
        {"design view", false, false, "WZ1", 1},
        {"operator view, the buffer slides", true, false, "XWZ0", 0},
        {"running", true, true, "WZ1", 1},
        {"the letters of another sequence", false, false, "SU1", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The command toggles, so it is sent just when the state differs: the third case starts
        // the run and the fourth stops it. The journals are cleared after that, to count what the
        // keys cause.
        if (k.running != common().m_bRunning) frame->OnCommand(ID_RUN_STOP);
        pump();
        journal().clear();
        unit::UnitService::instance().clearJournal();
        CBasic* v = view(k.operate);
        type(v->hwnd(), k.keys);
        pump();
        const QStringList service = journalOf(QStringLiteral("service"));
        if (k.on < 0) {
            EXPECT_TRUE(service.isEmpty());
            EXPECT_TRUE(unitCalls({}).empty());
            continue;
        }
        // arg() replaces both %1 markers with the same value.
        const QString tail = QStringLiteral(" %1 %1").arg(k.on);
        EXPECT_EQ(service, (QStringList{"service A" + tail, "service A" + tail, "service B" + tail, "service I" + tail}));
        EXPECT_EQ(unitCalls({}), kUnitOrder);
        const auto j = unit::UnitService::instance().journal();
        ASSERT_EQ(j.size(), kUnitOrder.size());
        EXPECT_EQ(j[0].call.op, QStringLiteral("ShowProgram"));
        EXPECT_EQ(j[2].call.op, QStringLiteral("Run"));
        EXPECT_EQ(int(j[2].call.value), k.on);
        EXPECT_EQ(v->typedKeys().size(), 2);
    }
}

// The Q press would break the sequence if presses counted. The second part sends Qt events whose
// text is Cyrillic, so the key must come from the native scan code: 17, 44 and 11 of evdev plus 8
// give 25, 52 and 19.
TEST_F(Keys, OnlyKeyReleasesFeedTheBufferAndLettersComeFromTheKeyPlace) {
    CBasic* v = view(false);
    // A click between the keys does not break the sequence.
    SendMessage(v->hwnd(), WM_KEYUP, 'W', 0);
    SendMessage(v->hwnd(), WM_KEYDOWN, 'Q', 0);
    SendMessage(v->hwnd(), WM_KEYUP, 'Z', 0);
    SendMessage(v->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(v->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessage(v->hwnd(), WM_KEYUP, '1', 0);
    pump();
    EXPECT_EQ(journalOf(QStringLiteral("service")).size(), 4);
    // The same keys on a Russian layout: Qt gives Cyrillic letters, the key codes say W, Z.
    journal().clear();
    QWidget* w = v->widget();
    ASSERT_TRUE(w);
    struct Key {
        int qt;
        QString text;
        quint32 code;    // X11: evdev + 8
    };
    const Key keys[] = {{0x0446, QStringLiteral("ц"), 25}, {0x044f, QStringLiteral("я"), 52}, {Qt::Key_0, QStringLiteral("0"), 19}};
    for (const Key& k : keys) {
        // The native virtual key stays 0, so the scan code is the one hint to the key's place.
        QKeyEvent down(QEvent::KeyPress, k.qt, Qt::NoModifier, k.code, 0, 0, k.text);
        QKeyEvent up(QEvent::KeyRelease, k.qt, Qt::NoModifier, k.code, 0, 0, k.text);
        QCoreApplication::sendEvent(w, &down);
        QCoreApplication::sendEvent(w, &up);
    }
    pump();
    EXPECT_EQ(journalOf(QStringLiteral("service")).size(), 4);
    EXPECT_TRUE(journalOf(QStringLiteral("service")).front().endsWith(QLatin1String(" 0 0")));
}

// The next number is the highest present plus one, not the first gap: 7 and 3 give 8. One name has
// two digits instead of four and another has a prefix, so neither counts; otherwise the 20 would
// lead to 21.
TEST_F(Keys, SnapshotNumbersFollowTheHighestAndNothingIsOverwritten) {
    struct Case {
        QStringList present;
        QString next;
    };
    const Case cases[] = {
        {{}, QStringLiteral("kuvview_snapshot_0000.png")},
        {{"kuvview_snapshot_0000.png", "kuvview_snapshot_0001.png"}, QStringLiteral("kuvview_snapshot_0002.png")},
        {{"kuvview_snapshot_0007.png", "kuvview_snapshot_0003.png", "kuvview_snapshot_12.png", "x_kuvview_snapshot_0020.png"},
         QStringLiteral("kuvview_snapshot_0008.png")},
    };
    CBasic* v = view(true);
    view(false)->SwitchInterface();
    QWidget* w = v->widget();
    ASSERT_TRUE(w);
    w->resize(300, 200);
    for (const Case& k : cases) {
        QDir d(dir.path());
        for (const QString& f : d.entryList({QStringLiteral("*.png")}, QDir::Files)) d.remove(f);
        for (const QString& f : k.present) ASSERT_TRUE(writeFile(d.filePath(f), QByteArrayLiteral("old")));
        // The sequence fixes the name and marks a snapshot as pending; no file is written yet.
        type(v->hwnd(), "BXT");
        EXPECT_EQ(QFileInfo(v->snapshotName()).fileName(), k.next);
        EXPECT_TRUE(v->snapshotPending());
        w->grab();   // the next paint writes the file
        EXPECT_FALSE(v->snapshotPending());
        EXPECT_EQ(QImage(d.filePath(k.next)).size(), w->size()) << k.next.toStdString();
        for (const QString& f : k.present) EXPECT_EQ(readFile(d.filePath(f)), QByteArrayLiteral("old"));
    }
}

TEST_F(Keys, HeapStatisticsHaveOneLinePerProgIdAndTheProgram) {
    // The hook is static, so it is reset after the dumps. It yields 7 blocks and 700 bytes for the
    // program line.
    CBasic::hostHeapCounters = [] { return std::pair<std::int32_t, std::int32_t>{7, 700}; };
    common().m_projectPath = path(QStringLiteral("project.kvx"));
    SendMessage(page().design, WM_KEYDOWN, VK_F8, 0);
    // Running, F8 still writes.
    frame->OnCommand(ID_RUN_STOP);
    SendMessage(page().operate, WM_KEYDOWN, VK_F8, 0);
    CBasic::hostHeapCounters = nullptr;
    const QString text = QString::fromUtf8(readFile(path(QStringLiteral("project.txt"))));
    // Both dumps go to the same file, so finding two header blocks proves that the second did not
    // replace the first.
    const QStringList blocks = text.split(QStringLiteral(" --- \n"), Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 3) << text.toStdString();   // what precedes the first header, then two
    const QStringList lines = blocks[1].split(u'\n', Qt::SkipEmptyParts);
    // The time, two ProgIds and the program: the three TestRun parts share a line.
    ASSERT_EQ(lines.size(), 4) << blocks[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Time: ")));
    EXPECT_TRUE(lines[1].trimmed().startsWith(QLatin1String("Kuv.Initialization.1: Blocks:")));
    EXPECT_TRUE(lines[2].trimmed().startsWith(QLatin1String("Kuv.TestRun.1: Blocks:")));
    EXPECT_EQ(lines[3], QString::asprintf("%70s: Blocks: %12d, Size: %12d bytes", "KuvView.exe", 7, 700));
    // Names are right-aligned to 70 characters, which puts the first colon at index 70.
    EXPECT_EQ(lines[1].indexOf(QLatin1Char(':')), 70);
    const auto log = boxes();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, QStringLiteral("Дамп состояний динамически выделенной памяти SCADA компонент снят!\n") +
                                   path(QStringLiteral("project.txt")));
    EXPECT_EQ(log.back().caption, QStringLiteral("Состояние динамически выделенной памяти SCADA компонент"));
    // Without a project path nothing is written.
    common().m_projectPath.clear();
    const std::size_t shown = boxes().size();
    SendMessage(page().operate, WM_KEYDOWN, VK_F8, 0);
    EXPECT_EQ(boxes().size(), shown);
}

// The last dot of the file name counts: the one in a.b belongs to a directory, and demo without an
// extension gets .txt appended.
TEST_F(Keys, HeapFileReplacesTheExtension) {
    EXPECT_EQ(CBasic::heapStatisticsPath(QStringLiteral("/p/a.b/demo.kvx")), QStringLiteral("/p/a.b/demo.txt"));
    EXPECT_EQ(CBasic::heapStatisticsPath(QStringLiteral("/p/demo.project")), QStringLiteral("/p/demo.txt"));
    EXPECT_EQ(CBasic::heapStatisticsPath(QStringLiteral("/p/demo")), QStringLiteral("/p/demo.txt"));
}

// An arrow changes the record by 5 units, or by 1 with Ctrl; with Shift the right or bottom edge
// moves alone. The cases build on each other: after 5 right and 1 down, Shift widens 165 to 170,
// and Shift with Ctrl lifts the bottom from 151 to 150.
TEST_F(Keys, OperatorArrowsMoveOnReleaseAndShiftResizes) {
    view(false)->SwitchInterface();
    const std::int32_t a = recordOf(QStringLiteral("A"), true);
    ComponentInfo& r = common().m_components[std::size_t(a)];
    // The record is changed without the window, so the first release also has to bring the window
    // to it.
    r.main = {100, 100, 160, 150};
    common().m_selection = {std::uint32_t(a)};
    r.selected = true;
    CBasic* v = view(true);
    QRect before;
    GetWindowRect(r.control->hwnd(), &before);
    struct Case {
        std::vector<UINT> held;
        UINT key;
        HostRect expected;
    };
    const Case cases[] = {
        {{}, VK_RIGHT, {105, 100, 165, 150}},
        {{VK_CONTROL}, VK_DOWN, {105, 101, 165, 151}},
        {{VK_SHIFT}, VK_RIGHT, {105, 101, 170, 151}},
        {{VK_SHIFT, VK_CONTROL}, VK_UP, {105, 101, 170, 150}},
    };
    for (const Case& k : cases) {
        for (UINT h : k.held) SendMessage(v->hwnd(), WM_KEYDOWN, h, 0);
        SendMessage(v->hwnd(), WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(r.main, k.expected);
        EXPECT_TRUE(common().m_bKeyMove);
        QRect now;
        GetWindowRect(r.control->hwnd(), &now);
        EXPECT_EQ(now, before);   // the window moves on release
        // The arrow is released while the modifiers are still held; this is what moves the window.
        SendMessage(v->hwnd(), WM_KEYUP, k.key, 0);
        for (UINT h : k.held) SendMessage(v->hwnd(), WM_KEYUP, h, 0);
        EXPECT_FALSE(common().m_bKeyMove);
        GetWindowRect(r.control->hwnd(), &before);
        EXPECT_EQ(QRect(ScreenToClient(v->hwnd(), before.topLeft()), before.size()),
                  QRect(k.expected.left, k.expected.top, k.expected.width(), k.expected.height()));
    }
}
