// Editing the operator page: click, Ctrl and band selection, moving and
// resizing with the handles and the grid, the page menu from the library
// list, placement, the page link, deletion with twins and links, alignment
// and the component menu.
#include "app_fixture.h"

#include <test_host.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// Opens one project page and drives it through window messages. The setup shows the operator view,
// gives the operator parts known rectangles and replaces the popup menu by an answerer that
// records the request and returns a chosen command. Tests then compare the records, the selection,
// the control windows and the journal. Lookups need caption plus view, because twins share a
// caption.
class Editing : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        registerComponentModule(QStringLiteral("KuvExternalConnect"));
        makeFrame();
        const QString a = Guid::create().toString(), b = Guid::create().toString();
        // A and B are twins: their operator and design parts share a guid. C and Box exist in the
        // operator view alone, D in the design view alone. The two links join the design part of A
        // with B and with D, so the deletion test can expect both to die with A.
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), true, a, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, a, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), true, b, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, b, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("C"), true, {}, {}},
                           Part{QStringLiteral("Kuv.BlockCtrl.1"), QStringLiteral("Box"), true, {}, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("D"), false, {}, {}}}},
                         {{0, 2, 1, 1}, {0, 2, 2, 1}}));
        // The call goes to the view being left: asked of the design view, it brings the operator
        // view to the front. Tests that need the design view make the same call on operate().
        design()->SwitchInterface();
        // A and B share the area from (150, 120) to (200, 160), where B wins with SortIndex 5
        // against 1. Box encloses C but has the lowest index, 0, so a click at (410, 110) reaches
        // C. B's 5 is the largest index at the start.
        place("A", {100, 100, 200, 160}, 1);
        place("B", {150, 120, 250, 180}, 5);
        place("C", {400, 100, 460, 160}, 2);
        place("Box", {380, 80, 600, 300}, 0);
        pump();
        journal().clear();
        // The answerer runs inside the right-button message, so a test sets menuAnswer before
        // sending that message. The answer 0 means that no command was chosen.
        setPopupMenuAnswerer([this](const PopupMenuRequest& r) {
            menus.push_back(r);
            return menuAnswer;
        });
    }
    // The answerer captures this fixture and the simulated key state is not part of it, so both
    // are reset before the base class cleans up.
    void TearDown() override {
        setPopupMenuAnswerer(nullptr);
        clearKeyStateForTest();
        AppTest::TearDown();
    }
    CCommon& common() { return frame->common(); }
    const PageInfo& page() { return common().m_pages.at(0); }
    CBasic* design() { return frame->viewOf(page().design); }
    CBasic* operate() { return frame->viewOf(page().operate); }
    std::int32_t op(const char* caption) { return recordOf(QString::fromUtf8(caption), true); }
    std::int32_t ds(const char* caption) { return recordOf(QString::fromUtf8(caption), false); }
    // Gives the live record, not a copy. Inserting a component may move the records, so keep the
    // index across an insertion and fetch the reference again.
    ComponentInfo& rec(std::int32_t i) { return common().m_components.at(std::size_t(i)); }
    void place(const char* caption, HostRect r, int sortIndex) {
        ComponentInfo& x = rec(op(caption));
        x.main = r;
        x.sortIndex = sortIndex;
        MoveWindow(x.control->hwnd(), r.left, r.top, r.width(), r.height(), false);
    }
    QStringList selected() {
        QStringList out;
        for (std::uint32_t i : common().m_selection) out << rec(std::int32_t(i)).caption;
        return out;
    }
    // Ctrl is not part of the default flags; the tests set it with setKeyStateForTest, and it
    // stays down until cleared.
    void press(int x, int y, UINT flags = MK_LBUTTON) { SendMessage(page().operate, WM_LBUTTONDOWN, flags, at(x, y)); }
    void move(int x, int y, UINT flags = MK_LBUTTON) { SendMessage(page().operate, WM_MOUSEMOVE, flags, at(x, y)); }
    void release(int x, int y) { SendMessage(page().operate, WM_LBUTTONUP, 0, at(x, y)); }
    void click(int x, int y) {
        press(x, y);
        release(x, y);
    }
    // The first move has no button down: it lets the page find the handle under the mouse before
    // the press. The midpoint adds a step between press and release. With equal points the drag
    // acts as a click.
    void drag(QPoint from, QPoint to) {
        move(from.x(), from.y(), 0);
        press(from.x(), from.y());
        move((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        move(to.x(), to.y());
        release(to.x(), to.y());
    }
    // The library list: groups as they appear, with the view flags.
    void library() {
        CLSID run;
        ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestRun.1"), &run), S_OK);
        auto entry = [&](int index, const char* group, const char* name, bool operate, bool design) {
            LibraryComponentInfo e;
            e.index = index;
            e.groupName = QString::fromUtf8(group);
            e.name = QString::fromUtf8(name);
            e.inOperate = operate;
            e.inDesign = design;
            e.clsid = run;
            e.progId = QStringLiteral("Kuv.TestRun.1");
            return e;
        };
        // The index equals the position in the list, and the menu command is 1224 plus that index:
        // 1224 is Сумма, 1225 Табло, 1226 Логарифм.
        common().m_libraryItems = {entry(0, "Математика", "Сумма", true, true), entry(1, "Маршрутизация", "Табло", true, false),
                                   entry(2, "Математика", "Логарифм", false, true), entry(3, "Пустая", "Ничто", false, false)};
    }
    static const MenuItem* submenu(const std::vector<MenuItem>& items, const QString& text) {
        for (const MenuItem& i : items)
            if (i.text == text) return &i;
        return nullptr;
    }
    static QStringList texts(const std::vector<MenuItem>& items) {
        QStringList out;
        for (const MenuItem& i : items) out << (i.separator ? QStringLiteral("-") : i.text);
        return out;
    }
    static std::vector<UINT> ids(const std::vector<MenuItem>& items) {
        std::vector<UINT> out;
        for (const MenuItem& i : items) out.push_back(i.id);
        return out;
    }

    std::vector<PopupMenuRequest> menus;
    UINT menuAnswer = 0;
};

} // namespace

TEST_F(Editing, ClickCtrlAndBandSelection) {
    struct Case {
        const char* name;
        QStringList before;      // selected first (by click)
        bool ctrl;
        QPoint from, to;
        QStringList expected;
    };
    // (170, 140) lies in both A and B. The band from (90, 90) to (270, 200) covers both and ends
    // left of Box at 380. The band from (370, 70) to (610, 310) encloses Box and the C inside it,
    // yet selects C without its container. (590, 290) is inside Box but outside C, which ends at
    // (460, 160), so there the container itself is taken.
    const Case cases[] = {
        {"overlap goes to the larger SortIndex", {}, false, {170, 140}, {170, 140}, {"B"}},
        {"a plain click", {}, false, {110, 110}, {110, 110}, {"A"}},
        {"a band takes both", {}, false, {90, 90}, {270, 200}, {"A", "B"}},
        {"a click on paper", {"A"}, false, {700, 500}, {700, 500}, {}},
        {"ctrl adds, skipping the container", {"A"}, true, {370, 70}, {610, 310}, {"A", "C"}},
        {"ctrl band adds the container only while nothing is selected", {}, true, {370, 70}, {610, 310}, {"C"}},
        {"ctrl click on a container with nothing selected", {}, true, {590, 290}, {590, 290}, {"Box"}},
        {"ctrl click keeps both overlapping", {}, true, {170, 140}, {170, 140}, {"A", "B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        common().ClearSelection();
        clearKeyStateForTest();
        for (const QString& s : k.before) {
            const HostRect& r = rec(op(s.toUtf8().constData())).main;
            click(r.left + 2, r.top + 2);
        }
        ASSERT_EQ(selected(), k.before);
        // Ctrl goes down after the preparing clicks, which have to be plain ones.
        if (k.ctrl) setKeyStateForTest(VK_CONTROL, true);
        drag(k.from, k.to);
        QStringList got = selected();
        QStringList want = k.expected;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
}

// A and C are selected together and dragged by A. The grab point lies 7 right of A's left edge and
// 6 below its top, so a move to (113, 133) puts A at (106, 127), which snaps to (105, 125). At -7
// the nearest multiple of five is -5. Without snapping C is displaced by the same -107 as A and
// lands at 293.
TEST_F(Editing, MovingSnapsToFiveAndTheReleaseUpdatesEverySelectedControl) {
    struct Case {
        bool snap;
        QPoint to;
        HostRect a, c;
    };
    // A grabbed 7 units from its left: moving the mouse to x = 0 puts its left at -7.
    const Case cases[] = {
        {true, {0, 106}, {-5, 100, 95, 160}, {295, 100, 355, 160}},
        {false, {0, 106}, {-7, 100, 93, 160}, {293, 100, 353, 160}},
        {true, {113, 133}, {105, 125, 205, 185}, {405, 125, 465, 185}},
    };
    for (const Case& k : cases) {
        place("A", {100, 100, 200, 160}, 1);
        place("C", {400, 100, 460, 160}, 2);
        common().ClearSelection();
        common().m_bSnapToGrid = k.snap;
        click(110, 110);
        setKeyStateForTest(VK_CONTROL, true);
        click(410, 110);
        clearKeyStateForTest();
        ASSERT_EQ(selected(), (QStringList{"A", "C"}));
        journal().clear();
        drag({107, 106}, k.to);
        EXPECT_EQ(rec(op("A")).main, k.a);
        if (!k.snap) EXPECT_EQ(rec(op("C")).main, k.c);
        EXPECT_FALSE(common().m_bKeyMove);
        // The control follows on release and each selected control is told "is_update".
        QRect r;
        GetWindowRect(rec(op("A")).control->hwnd(), &r);
        // GetWindowRect gives screen coordinates, while records hold positions within the page,
        // hence the conversion.
        EXPECT_EQ(ScreenToClient(page().operate, r.topLeft()), QPoint(k.a.left, k.a.top));
        EXPECT_EQ(journalOf(QStringLiteral("contacts")), (QStringList{"contacts A 0 1", "contacts C 0 1"}));
    }
}

// The dragged edge moves by the distance from grab to release. With handle 3 the left edge goes
// from 100 by 163 to 263, past the right edge at 200, and the sides are swapped into 200 to 263.
// With handle 5 the bottom goes from 160 by -83 to 77, above the top, which gives 77 to 100.
// Results keep single units and are not rounded to five.
TEST_F(Editing, HandlesResizeAndAnInvertedDragIsNormalised) {
    struct Case {
        int handle;
        QPoint grab, to;
        HostRect expected;
    };
    // A at (100, 100, 200, 160).
    const Case cases[] = {
        {3, {97, 130}, {260, 130}, {200, 100, 263, 160}},    // left edge beyond the right
        {2, {203, 130}, {250, 130}, {100, 100, 247, 160}},   // right edge
        {5, {150, 163}, {150, 80}, {100, 77, 200, 100}},     // bottom edge above the top
        {8, {203, 163}, {300, 200}, {100, 100, 297, 197}},   // bottom-right corner
        {6, {97, 97}, {50, 60}, {53, 63, 200, 160}},         // top-left corner
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handle);
        place("A", {100, 100, 200, 160}, 1);
        common().ClearSelection();
        // The component has to be selected first; the move that follows then finds one of its
        // handles, 3 units outside the edge, before a button is pressed.
        click(110, 110);
        move(k.grab.x(), k.grab.y(), 0);
        ASSERT_EQ(common().m_nHandle, k.handle);
        press(k.grab.x(), k.grab.y());
        move(k.grab.x() + 1, k.grab.y() + 1);
        move(k.to.x(), k.to.y());
        release(k.to.x(), k.to.y());
        EXPECT_EQ(rec(op("A")).main, k.expected);
    }
    // Handle rectangles of the primary component and the cursor of the body.
    move(110, 110, 0);
    EXPECT_EQ(common().m_nHandle, 1);
    EXPECT_EQ(GetWindowCursor(page().operate), IDC_SIZEALL);
    move(700, 500, 0);
    EXPECT_EQ(GetWindowCursor(page().operate), IDC_ARROW);
}

// The list becomes one submenu per group, in order of first appearance, with the entries allowed
// in the clicked view. A group without such an entry is left out: Пустая in both views,
// Маршрутизация in the design view. The pages follow as the last group.
TEST_F(Editing, ThePageMenuIsBuiltFromTheLibraryList) {
    library();
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(300, 400));
    ASSERT_EQ(menus.size(), 1u);
    const std::vector<MenuItem>& items = menus[0].menu.items;
    EXPECT_EQ(texts(items), (QStringList{"Перечень компонентов ВП", "Запустить проект", "-", "Копировать", "Вставить", "-"}));
    const std::vector<MenuItem>& lib = items[0].submenu;
    EXPECT_EQ(texts(lib), (QStringList{"Математика", "Маршрутизация", "Страницы"}));
    EXPECT_EQ(ids(submenu(lib, "Математика")->submenu), std::vector<UINT>{1224});
    EXPECT_EQ(ids(submenu(lib, "Маршрутизация")->submenu), std::vector<UINT>{1225});
    EXPECT_EQ(ids(submenu(lib, "Страницы")->submenu), std::vector<UINT>{1624});
    EXPECT_EQ(menus[0].owner, frame->hwnd());
    // The design view offers the design components and the group comment.
    operate()->SwitchInterface();
    menus.clear();
    SendMessage(page().design, WM_RBUTTONDOWN, MK_RBUTTON, at(300, 400));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(texts(menus[0].menu.items),
              (QStringList{"Перечень компонентов ВП", "Запустить проект", "Групповой комментарий", "-", "Копировать", "Вставить", "-"}));
    const std::vector<MenuItem>& dlib = menus[0].menu.items[0].submenu;
    EXPECT_EQ(texts(dlib), (QStringList{"Математика", "Страницы"}));
    // The command keeps the index in the library list, not the position in the submenu: Логарифм
    // is second here but has index 2, hence 1226.
    EXPECT_EQ(ids(submenu(dlib, "Математика")->submenu), (std::vector<UINT>{1224, 1226}));
}

// The component lands at the point of the right click, rounded to the nearest ten: 24 gives 20 and
// 36 gives 40. The halfway values 25 and 45 give 20 and 40, and 26 already gives 30.
TEST_F(Editing, PlacementSnapsTheMenuPointToTen) {
    library();
    struct Case {
        QPoint point, placed;
    };
    const Case cases[] = {{{24, 36}, {20, 40}}, {{25, 45}, {20, 40}}, {{26, 44}, {30, 40}}};
    for (const Case& k : cases) {
        common().ClearSelection();
        const std::size_t before = common().m_components.size();
        menuAnswer = 1225;   // operator-only "Табло"
        SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(k.point.x(), k.point.y()));
        ASSERT_EQ(common().m_components.size(), before + 1);
        const ComponentInfo& r = common().m_components.back();
        EXPECT_TRUE(r.isOperatorView);
        EXPECT_EQ(QPoint(r.main.left, r.main.top), k.placed);
        EXPECT_FALSE(common().m_bInsertPending);
    }
    // A component of both views is placed in both, paired.
    menuAnswer = 1224;
    const std::size_t before = common().m_components.size();
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(24, 36));
    ASSERT_EQ(common().m_components.size(), before + 2);
    // The operator part is appended first and its design twin right after it. The shared guid
    // pairs them, and the twin belongs to the design window although the command came from the
    // operator page.
    const ComponentInfo& o = common().m_components[before];
    const ComponentInfo& d = common().m_components[before + 1];
    EXPECT_TRUE(o.isOperatorView);
    EXPECT_FALSE(d.isOperatorView);
    EXPECT_EQ(o.guid, d.guid);
    EXPECT_EQ(d.view, page().design);
    // A design-only component is not placed in the operator view.
    const std::size_t count = common().m_components.size();
    // The menu does not offer 1226 in this view; the direct call requires the insertion itself to
    // respect the view flag.
    operate()->OnInsertLibraryComponent(1226);
    EXPECT_EQ(common().m_components.size(), count);
    operate()->OnInsertLibraryComponent(1224 + 4);   // beyond the list
    EXPECT_EQ(common().m_components.size(), count);
}

TEST_F(Editing, APageLinkPlacesTheInterPageLinkInTheDesignView) {
    operate()->SwitchInterface();
    const std::size_t before = common().m_components.size();
    menuAnswer = 1624;
    SendMessage(page().design, WM_RBUTTONDOWN, MK_RBUTTON, at(300, 300));
    ASSERT_EQ(common().m_components.size(), before + 1);
    const ComponentInfo& r = common().m_components.back();
    EXPECT_EQ(r.progId, QStringLiteral("Kuv.ExternalConnect.1"));
    EXPECT_EQ(r.view, page().design);
    EXPECT_TRUE(IsLiveWindow(r.control.get()));
    // A position beyond the page list places nothing.
    design()->OnInsertPageLink(1630);
    EXPECT_EQ(common().m_components.size(), before + 1);
}

// Deletion runs on the release of Delete and takes both parts of A. The records stay in place with
// an empty control, and the links stay in place but dead, so indices into either list keep their
// meaning.
TEST_F(Editing, DeletingRemovesTwinsTellsEachPartnerOnceAndLeavesEmptySlots) {
    const std::size_t links = common().m_links.size();
    const std::size_t records = common().m_components.size();
    const std::int32_t a = op("A"), aDesign = ds("A");
    const QString bWnd = QString::number(rec(ds("B")).wnd), dWnd = QString::number(rec(ds("D")).wnd);
    click(110, 110);
    ASSERT_EQ(selected(), QStringList{"A"});
    journal().clear();
    SendMessage(page().operate, WM_KEYUP, VK_DELETE, 0);
    pump();
    EXPECT_FALSE(rec(a).control);
    EXPECT_FALSE(rec(aDesign).control);
    EXPECT_EQ(common().m_components.size(), records);
    EXPECT_EQ(common().m_links.size(), links);
    for (const LinkInfo& l : common().m_links) EXPECT_FALSE(l.isLive());
    QStringList unlinks = journalOf(QStringLiteral("unlink"));
    unlinks.sort();
    EXPECT_EQ(unlinks.size(), 2);
    EXPECT_TRUE(unlinks.filter(QStringLiteral("unlink B ")).size() == 1) << unlinks.join(u';').toStdString();
    EXPECT_TRUE(unlinks.filter(QStringLiteral("unlink D ")).size() == 1) << unlinks.join(u';').toStdString();
    EXPECT_TRUE(common().m_selection.empty());
    EXPECT_TRUE(common().m_bModified);
    (void)bWnd;
    (void)dWnd;
}

// The first selected component is the reference for the second. The middle of F is at y = 45, so a
// height of 40 runs from 25 to 65; its centre is at x = 60, so a width of 60 runs from 30 to 90.
// Same height takes 50 from F and keeps the bottom at 340, which puts the top at 290.
TEST_F(Editing, AlignmentCommandsInTheDesignView) {
    operate()->SwitchInterface();
    struct Case {
        UINT id;
        // The first component afterwards; it equals F except in the downward spread, which moves
        // the first one too.
        HostRect f, x;
    };
    const HostRect F{10, 20, 110, 70}, X{200, 300, 260, 340};
    const Case cases[] = {
        {ID_ALIGN_LEFT, F, {10, 300, 70, 340}},       {ID_ALIGN_TOP, F, {200, 30, 260, 70}},
        {ID_ALIGN_MIDDLE, F, {200, 25, 260, 65}},     {ID_ALIGN_CENTER, F, {30, 300, 90, 340}},
        {ID_ALIGN_RIGHT, F, {50, 300, 110, 340}},     {ID_ALIGN_BOTTOM, F, {200, 20, 260, 60}},
        {ID_SAME_WIDTH, F, {200, 300, 300, 340}},     {ID_SAME_HEIGHT, F, {200, 290, 260, 340}},
        {ID_SPREAD_ACROSS, F, {136, 300, 196, 340}},  {ID_SPREAD_DOWN, {10, 290, 110, 340}, {200, 139, 260, 179}},
    };
    const std::int32_t a = ds("A"), d = ds("D");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        common().ClearSelection();
        rec(a).main = rec(a).block = F;
        rec(d).main = rec(d).block = X;
        // One component has nothing to align with, so the command must be disabled until a second
        // one is selected.
        common().m_selection = {std::uint32_t(a)};
        EXPECT_FALSE(frame->IsCommandEnabled(k.id));
        common().m_selection = {std::uint32_t(a), std::uint32_t(d)};
        ASSERT_TRUE(frame->IsCommandEnabled(k.id));
        frame->OnCommand(k.id);
        EXPECT_EQ(rec(a).main, k.f);
        EXPECT_EQ(rec(d).main, k.x);
        EXPECT_EQ(rec(d).block, k.x);
    }
}

// A is clicked first and is the reference. C has the same height of 60, so its top becomes 100 +
// 60 - 60 = 100. Both the record and the window of C must end there.
TEST_F(Editing, OperatorAlignmentMovesTheControls) {
    // The property pane aligns through the controls' geometry; their records follow the controls.
    auto geometry = [&](const char* caption, HostRect r) {
        Control* w = rec(op(caption)).control.get();
        putProperty(w, DISPID_KUV_WIDTH, std::uint32_t(r.width()));
        putProperty(w, DISPID_KUV_HEIGHT, std::uint32_t(r.height()));
        putProperty(w, DISPID_KUV_LEFT, std::uint32_t(r.left));
        putProperty(w, DISPID_KUV_TOP, std::uint32_t(r.top));
    };
    geometry("A", {100, 100, 200, 160});
    geometry("C", {400, 130, 460, 190});
    pump();
    click(110, 110);
    setKeyStateForTest(VK_CONTROL, true);
    click(410, 140);
    clearKeyStateForTest();
    frame->OnCommand(ID_ALIGN_BOTTOM);   // top = F.top + F.height - height
    pump();
    EXPECT_EQ(rec(op("C")).main, (HostRect{400, 100, 460, 160}));
    QRect r;
    GetWindowRect(rec(op("C")).control->hwnd(), &r);
    EXPECT_EQ(ScreenToClient(page().operate, r.topLeft()), QPoint(400, 100));
}

TEST_F(Editing, TheComponentMenuAndItsCommands) {
    click(110, 110);
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(110, 110));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(texts(menus[0].menu.items),
              (QStringList{"Редактировать компонент", "Настраиваемые свойства", "Добавить в отладку", "-", "Порядок", "-",
                           "Найти второй вид", "-", "Удалить", "-", "Копировать"}));
    // 1031 is Найти второй вид. find() gives nullptr for an absent entry, which is how the
    // multiple selection is checked below.
    EXPECT_FALSE(menus[0].menu.find(1031)->disabled);
    EXPECT_EQ(menus[0].owner, page().operate);
    // With the twin's window gone the entry is greyed; with two selected it is absent.
    DestroyWindow(rec(ds("A")).control->hwnd());
    menus.clear();
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(110, 110));
    EXPECT_TRUE(menus.at(0).menu.find(1031)->disabled);
    setKeyStateForTest(VK_CONTROL, true);
    click(410, 110);
    clearKeyStateForTest();
    menus.clear();
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(110, 110));
    EXPECT_EQ(menus.at(0).menu.find(1031), nullptr);
    // Debugging on: every selected component and its twin.
    journal().clear();
    menus.clear();
    menuAnswer = 1041;
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(110, 110));
    pump();
    EXPECT_TRUE(rec(op("A")).isDebug);
    EXPECT_TRUE(rec(op("C")).isDebug);
    // C was opened without a twin and the window of A's twin is destroyed above, which leaves two
    // controls to answer.
    EXPECT_EQ(journalOf(QStringLiteral("values")).size(), 2);
    // Bring to front: the largest SortIndex + 1.
    common().ClearSelection();
    click(410, 110);
    menuAnswer = 1027;
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(410, 110));
    // B holds the largest index, 5, so C goes from 2 to 6.
    EXPECT_EQ(rec(op("C")).sortIndex, 6);
    // Initial value (command 1034) goes through the input box, to the twin as well.
    common().ClearSelection();
    click(160, 170);
    ASSERT_EQ(selected(), QStringList{"B"});
    // The expectation in the lambda is checked only if the box opens; the two reads of the help
    // string below prove that its answer arrived.
    setInputBoxAnswerer([](const MessageBoxRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.caption, QStringLiteral("Введите новый идентификатор: "));
        return QStringLiteral("id-7");
    });
    operate()->OnContextCommand(1034);
    setInputBoxAnswerer(nullptr);
    Variant help;
    getProperty(rec(op("B")).control.get(), DISPID_KUV_HELPSTRING, &help);
    EXPECT_EQ(help.toString(), QStringLiteral("id-7"));
    getProperty(rec(ds("B")).control.get(), DISPID_KUV_HELPSTRING, &help);
    EXPECT_EQ(help.toString(), QStringLiteral("id-7"));
}

// The command changes the page mode and moves the selection to the twin before SendMessage
// returns. Going back, LocateComponent takes the index of the design part and selects the operator
// part.
TEST_F(Editing, FindTheOtherViewSwitchesAndHighlightsTheTwin) {
    click(110, 110);
    ASSERT_EQ(selected(), QStringList{"A"});
    menuAnswer = 1031;
    SendMessage(page().operate, WM_RBUTTONDOWN, MK_RBUTTON, at(110, 110));
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_EQ(common().m_selection, std::vector<std::uint32_t>{std::uint32_t(ds("A"))});
    // And back: the operator twin flashes.
    design()->LocateComponent(ds("A"), false);
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_EQ(common().m_selection, std::vector<std::uint32_t>{std::uint32_t(op("A"))});
    // The timer messages are sent by hand, so the test does not wait; each of the six ticks adds
    // one fill.
    for (int i = 0; i < 6; ++i) SendMessage(page().operate, WM_TIMER, 2, 0);
    EXPECT_EQ(operate()->flashFills(), 6);
}

// Placement waits for the release: the moves change the cursor while the record count stays the
// same. The release point (317, 404) is rounded to (320, 400), like a menu point. A placement
// clears the pending flag and the drag flag.
TEST_F(Editing, ALibraryDragIsPlacedOnTheOperatorPageAtTheRelease) {
    library();
    CCommon& c = common();
    c.m_pendingInsert = c.m_libraryItems[1];   // operator-only
    c.m_bInsertPending = true;
    c.m_bLibraryDrag = true;
    c.m_dragSource = QStringLiteral("VI_COMPONENTS");
    const std::size_t before = c.m_components.size();
    // The library tree hands its moves and the release to the page under the mouse.
    move(300, 400);
    EXPECT_EQ(GetWindowCursor(page().operate), IDC_HAND);
    EXPECT_EQ(c.m_components.size(), before);
    move(317, 404);
    release(317, 404);
    ASSERT_EQ(c.m_components.size(), before + 1);
    EXPECT_EQ(QPoint(c.m_components.back().main.left, c.m_components.back().main.top), QPoint(320, 400));
    EXPECT_FALSE(c.m_bInsertPending);
    EXPECT_FALSE(c.m_bLibraryDrag);
    // Another drag source places nothing.
    c.m_bInsertPending = true;
    c.m_dragSource = QStringLiteral("OTHER");
    release(317, 404);
    EXPECT_EQ(c.m_components.size(), before + 1);
}

TEST_F(Editing, AComponentDroppedOverAnotherIsInFrontAndAClickTakesIt) {
    library();
    CCommon& c = common();
    // Sets the whole drag state each time, since a placement clears its flags. Returns the index
    // of the last record rather than a reference, because the second drop extends the list.
    auto dropAt = [&](int x, int y) {
        c.m_pendingInsert = c.m_libraryItems[1];
        c.m_bInsertPending = true;
        c.m_bLibraryDrag = true;
        c.m_dragSource = QStringLiteral("VI_COMPONENTS");
        move(x, y);
        release(x, y);
        return std::int32_t(c.m_components.size()) - 1;
    };
    const std::int32_t under = dropAt(700, 400);
    const std::int32_t over = dropAt(710, 410);
    ASSERT_NE(under, over);
    EXPECT_GT(rec(over).sortIndex, rec(under).sortIndex);
    // Every earlier component stays behind the new ones ("B" stood at 5).
    EXPECT_GT(rec(under).sortIndex, rec(op("B")).sortIndex);
    // The probes have no size of their own: both get one, overlapping.
    for (std::int32_t i : {under, over}) {
        ComponentInfo& x = rec(i);
        // With this size the two cover (700, 400) to (800, 460) and (710, 410) to (810, 470). The
        // click at (712, 412) lies in both, so the larger SortIndex decides.
        x.main = HostRect{x.main.left, x.main.top, x.main.left + 100, x.main.top + 60};
        MoveWindow(x.control->hwnd(), x.main.left, x.main.top, 100, 60, false);
    }
    common().ClearSelection();
    click(rec(over).main.left + 2, rec(over).main.top + 2);
    ASSERT_EQ(c.m_selection.size(), 1u);
    EXPECT_EQ(std::int32_t(c.m_selection[0]), over);
}

