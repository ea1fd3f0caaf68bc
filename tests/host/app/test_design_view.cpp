// The design view: the camera (zoom about the mouse, level limits, zoom to
// fit), moving blocks with the 25-unit grid, resizing a group with its
// minimum, the wide toggle, arrows moving blocks and link ends, completing
// links (types, duplicates, the Ctrl chain, the generator table, the
// initialisation message, Esc), the caption, group comments, thumbnail and
// print. Driven by the view's mouse and key messages, picking through the
// overlay's CPU pick.
#include "app_fixture.h"

#include <kuv/commctrl.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <ClassView.h>
#include <Flux.h>
#include <OverlayScene.h>
#include <ScenePainter.h>

#include <test_host.h>

#include <QFile>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests find blocks by caption and drive the design view through window messages. World y grows
// upwards while client y grows downwards, so a rectangle's top field is its lower edge on screen
// and its bottom field the upper one. The row A, B, C ends up at x -375, -300 and -225, each block
// 62 wide with gaps of 13.
class Design : public AppTest {
public:
    // The order matters: the project is opened into an existing frame, messages are pumped before
    // the view is looked up, and the rectangles are written last, so they replace whatever the
    // loading gave the blocks.
    void SetUp() override {
        AppTest::SetUp();
        makeFrame();
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, {}, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("C"), false, {}, {}},
                           Part{QStringLiteral("Kuv.TestPins.1"), QStringLiteral("P"), false, {}, {}},
                           Part{QStringLiteral("Kuv.TestPins.1"), QStringLiteral("Q"), false, {}, {}},
                           Part{QStringLiteral("Kuv.GeneratorAll.1"), QStringLiteral("G"), false, {}, {}},
                           Part{QStringLiteral("Kuv.GeneratorNoise.1"), QStringLiteral("N"), false, {}, {}},
                           Part{QStringLiteral("Kuv.GeneratorSinus.1"), QStringLiteral("S"), false, {}, {}},
                           Part{QStringLiteral("Kuv.Initialization.1"), QStringLiteral("I"), false, {}, {}}}}));
        pump();
        v = dynamic_cast<CKuvView2View*>(frame->viewOf(page().design));
        ASSERT_TRUE(v && v->scene());
        // Blocks in world units (the stored top is the lower edge): a row and three tall blocks below.
        int x = -375;
        for (const char* name : {"A", "B", "C"}) {
            setRect(name, {x, 100, x + 62, 152});
            x += 75;
        }
        x = 100;
        for (const char* name : {"N", "S", "I"}) {
            setRect(name, {x, 100, x + 62, 152});
            x += 80;
        }
        setRect("P", {-300, -280, -238, 60});
        setRect("Q", {-100, -280, -38, 60});
        setRect("G", {100, -280, 162, -40});
        // At level 5 with no pan one pixel is one world unit, and world (0, 0) is the middle of
        // the view. The drag tests count on that when they add world distances to client points.
        v->SetCamera(5, QPointF());
        // Entries written while loading are dropped, so a test that reads the journal finds what
        // it caused itself.
        journal().clear();
    }
    CCommon& common() { return frame->common(); }
    const PageInfo& page() { return common().m_pages.at(0); }
    std::int32_t idx(const char* caption) { return recordOf(QString::fromUtf8(caption)); }
    // The checked at() turns an index outside the list into an exception instead of a write to a
    // wrong record.
    ComponentInfo& rec(const char* caption) { return common().m_components.at(std::size_t(idx(caption))); }
    // A record holds its rectangle twice. Both are set alike here, because the tests aim the mouse
    // by block and mostly check main.
    void setRect(const char* caption, HostRect r) { rec(caption).main = rec(caption).block = r; }
    QSize size() const { return v->widget()->size(); }
    // The client point of a world point under the current camera.
    QPoint client(QPointF world) const {
        const double z = v->zoom();
        return QPoint(int(std::lround(size().width() / 2.0 + world.x() * z - v->pan().x())),
                      int(std::lround(size().height() / 2.0 - world.y() * z - v->pan().y())));
    }
    // The centre keeps the press away from the contacts, which sit on the edges and would start a
    // link. For A in its first place it is world (-344, 126).
    QPoint body(const char* caption) {
        const HostRect& b = rec(caption).block;
        return client(QPointF((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0));
    }
    // A contact stores its place as fractions of the block, and its kind names the edge: 1 left, 2
    // right, 5 upper, anything else lower. The fraction c->y counts from the lower edge, so 0.5 on
    // A's right edge is world (-313, 126). The point follows the block's current rectangle and the
    // current camera, so it has to be asked for again after either changes.
    QPoint contact(const char* caption, int number) {
        const ComponentInfo& r = rec(caption);
        const ContactInfo* c = r.contact(number);
        // The fatal ASSERT macros cannot be used in a function that returns a value, so a missing
        // contact is recorded as a failure and the client point (0, 0) is returned.
        EXPECT_TRUE(c) << caption << " " << number;
        if (!c) return {};
        const HostRect& b = r.block;
        const double w = b.width(), h = b.height();
        QPointF p;
        switch (c->kind) {
        case 1: p = {double(b.left), b.top + h * c->y}; break;
        case 2: p = {double(b.right), b.top + h * c->y}; break;
        case 5: p = {b.left + w * c->x, double(b.bottom)}; break;
        default: p = {b.left + w * c->x, double(b.top)}; break;
        }
        return client(p);
    }
    // SendMessage returns after the view has handled the message, so results can be checked at
    // once. Whatever the view posts still needs a pump().
    void send(UINT msg, QPoint p, UINT flags = 0) { SendMessage(page().design, msg, flags, MAKELPARAM(p.x(), p.y())); }
    // The left button bit is set on the press and absent on the release, as Windows reports it.
    // The flags carry keys held through both, such as MK_CONTROL.
    void click(QPoint p, UINT flags = 0) {
        send(WM_LBUTTONDOWN, p, MK_LBUTTON | flags);
        send(WM_LBUTTONUP, p, flags);
    }
    // The stop at the midpoint makes the view handle an intermediate position as well, so the
    // final result has to hold after more than one move.
    void drag(QPoint from, QPoint to, UINT flags = 0) {
        send(WM_LBUTTONDOWN, from, MK_LBUTTON | flags);
        send(WM_MOUSEMOVE, (from + to) / 2, MK_LBUTTON | flags);
        send(WM_MOUSEMOVE, to, MK_LBUTTON | flags);
        send(WM_LBUTTONUP, to, flags);
    }
    // Sends the key alone. A test that needs Ctrl or Shift held sends their down and up messages
    // around this call.
    void key(UINT vk) {
        SendMessage(page().design, WM_KEYDOWN, vk, 0);
        SendMessage(page().design, WM_KEYUP, vk, 0);
    }
    // Starts a link at an output contact and ends it at an input contact by two presses.
    void wire(const char* from, int out, const char* to, int in, UINT flags = 0) {
        click(contact(from, out));
        click(contact(to, in), flags);
    }
    // Deleted links may stay in the list as emptied slots, so m_links.size() is not the number of
    // links. The pointers lead into m_links and go stale when it grows; copy a link to compare it
    // with a later state.
    std::vector<const LinkInfo*> liveLinks() const {
        std::vector<const LinkInfo*> out;
        for (const LinkInfo& l : frame->common().m_links)
            if (l.isLive()) out.push_back(&l);
        return out;
    }
    // Captions come in the order of the selection list; sort them where that order is not what is
    // being tested.
    QStringList selected() {
        QStringList out;
        for (std::uint32_t i : common().m_selection) out << common().m_components[i].caption;
        return out;
    }

    // Owned by the frame. After frame.reset() it must be looked up again before any helper that
    // uses the camera or the view size.
    CKuvView2View* v = nullptr;
};

} // namespace

TEST_F(Design, ZoomKeepsThePointUnderTheMouseAndClampsItsLevel) {
    struct Case {
        int level;
        int delta;
        UINT flags;
        int expected;
    };
    // One wheel notch is 120 and moves one level; at the ends, 0 and 10, the level stays. With the
    // extra mouse button held one notch goes straight to the end: 3 becomes 10 and 8 becomes 0.
    const Case cases[] = {
        {5, 120, 0, 6}, {5, -120, 0, 4}, {10, 120, 0, 10}, {0, -120, 0, 0}, {3, 120, MK_XBUTTON1, 10}, {8, -120, MK_XBUTTON1, 0},
    };
    // The mouse is off the centre on both axes, since at the exact centre a zoom about the centre
    // would pass as well.
    const QPoint mouse(size().width() / 2 + 137, size().height() / 2 - 61);
    for (const Case& k : cases) {
        v->SetCamera(k.level, QPointF(40, -25));
        const QPointF before = v->ClientToScene(mouse);
        // Wheel messages carry screen coordinates, unlike the button and move messages.
        const QPoint screen = ClientToScreen(page().design, mouse);
        // The delta travels in the high word as 16 signed bits. Casting through int16 and uint16
        // keeps -120 as 0xFF88 without spilling sign bits into the rest of the value.
        SendMessage(page().design, WM_MOUSEWHEEL, MAKEWPARAM(k.flags, std::uint16_t(std::int16_t(k.delta))),
                    MAKELPARAM(screen.x(), screen.y()));
        EXPECT_EQ(v->zoomLevel(), k.expected);
        const QPointF after = v->ClientToScene(mouse);
        EXPECT_NEAR(after.x(), before.x(), 1e-3);
        EXPECT_NEAR(after.y(), before.y(), 1e-3);
        // Both pans have to agree once the wheel message is handled, also where the level was
        // clamped.
        EXPECT_EQ(v->committedPan(), v->pan());
    }
    // Shift and Ctrl pan instead.
    v->SetCamera(5, QPointF(0, 0));
    // One notch pans by 30: Shift with +120 takes 30 from x, then Ctrl with -120 adds 30 to y and
    // leaves x as it was.
    SendMessage(page().design, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), 0);
    EXPECT_EQ(v->pan(), QPointF(-30, 0));
    SendMessage(page().design, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, std::uint16_t(std::int16_t(-120))), 0);
    EXPECT_EQ(v->pan(), QPointF(-30, 30));
    // The keypad keys zoom at the centre.
    key(VK_ADD);
    EXPECT_EQ(v->zoomLevel(), 6);
    key(VK_SUBTRACT);
    key(VK_SUBTRACT);
    EXPECT_EQ(v->zoomLevel(), 4);
}

TEST_F(Design, ZoomToFitShowsTheWholeDiagramAtTheHighestLevelThatHoldsIt) {
    // A diagram wider than tall, one taller than wide, and a wide one whose right column has long
    // captions (what the block rectangles alone let run off the right edge).
    struct Case {
        const char* name;
        HostRect a, b;
        const char* caption;   // of B
    };
    const Case cases[] = {
        {"wider than tall", {-1000, -200, -938, -148}, {900, 300, 962, 352}, "B"},
        {"taller than wide", {-40, -900, 22, -848}, {60, 700, 122, 752}, "B"},
        {"near one level", {-200, 0, -138, 52}, {100, 60, 162, 112}, "B"},
        {"long captions on the right", {-300, 0, -238, 52}, {200, 40, 262, 92}, "Вертикальный индикатор уровня"},
    };
    const overlay::ScenePainter painter;
    const overlay::TextMetrics& metrics = painter.metrics();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The other blocks are piled at the origin, inside the span of A and B in each case, so
        // these two decide the extent of the rectangles.
        for (ComponentInfo& r : common().m_components)
            if (r.view == page().design) r.main = r.block = {0, 0, 62, 52};
        setRect("A", k.a);
        setRect("B", k.b);
        // B is renamed after setRect has found it by its caption. The row with a different caption
        // must stay last, as a row after it could no longer find B.
        rec("B").caption = QString::fromUtf8(k.caption);
        // Starts from a displaced camera, so the command has to set both level and pan to pass.
        v->SetCamera(5, QPointF(300, -200));
        frame->OnCommand(ID_ZOOM_TO_FIT);
        const QRect seen(QPoint(), size());
        // Every block's rectangle, its contact discs and its caption are inside the view.
        const overlay::Camera& camera = v->scene()->GetCamera();
        for (const ComponentInfo& r : common().m_components) {
            // Records of other views and records without a control are not part of this drawing.
            if (r.view != page().design || !r.control) continue;
            SCOPED_TRACE(r.caption.toStdString());
            const QRect onScreen = v->BlockOnScreen(r.block);
            EXPECT_TRUE(seen.contains(onScreen)) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x"
                                                 << onScreen.height();
            for (const ContactInfo& c : r.contacts) {
                // Discs are checked on the left and right edges alone. There they stick out
                // sideways past the block's rectangle, so a fit by rectangles could cut them off.
                if (!c.present || (c.kind != 1 && c.kind != 2)) continue;
                const float x = c.kind == 1 ? float(r.block.left) : float(r.block.right);
                const overlay::Point at = camera.toWindow({x, r.block.top + r.block.height() * c.y});
                const float radius = overlay::kContactDiscRadius * v->zoom();
                EXPECT_TRUE(seen.contains(QRect(int(at.x - radius), int(at.y - radius), int(2 * radius), int(2 * radius))));
            }
            // The metrics give the text width before scaling; times kCaptionScale it is a world
            // length, centred over the block. A long caption can so be wider than its 62-unit
            // block on both sides.
            const float width = metrics.width(r.caption) * overlay::kCaptionScale;
            const float middle = (r.block.left + r.block.right) / 2.0f;
            const overlay::Point left = camera.toWindow({middle - width / 2, r.block.bottom + overlay::kCaptionRise});
            const overlay::Point right = camera.toWindow({middle + width / 2, r.block.bottom + overlay::kCaptionRise});
            EXPECT_GE(left.x, 0);
            EXPECT_LE(right.x, size().width());
            // Client y grows downwards, so taking the scaled text height off the caption's y gives
            // its upper end, which must not go above the view.
            EXPECT_GE(left.y - metrics.qHeight * overlay::kCaptionScale * v->zoom(), 0);
        }
        // The highest level of the table that holds the whole drawing with its margin, centred.
        const overlay::Rect drawn = v->scene()->DrawnExtent();
        // The margin is 16 pixels per axis, 8 on each side when centred. In a view 800 wide the
        // drawing must come out narrower than 784.
        auto holds = [&](int level) {
            const double z = CKuvView2View::kZoomTable[level];
            return drawn.width() * z < size().width() - 16 && drawn.height() * z < size().height() - 16;
        };
        // Level 0 is accepted even when the drawing does not fit, because there is no lower level
        // to go to.
        EXPECT_TRUE(v->zoomLevel() == 0 || holds(v->zoomLevel()));
        // Guarded because 10 is the last index of the table. Failing to fit one level higher
        // proves that the chosen level is the highest possible.
        if (v->zoomLevel() < 10) EXPECT_FALSE(holds(v->zoomLevel() + 1));
        const overlay::Point centre = camera.toWindow(drawn.center());
        EXPECT_NEAR(centre.x, size().width() / 2.0, 1.0);
        EXPECT_NEAR(centre.y, size().height() / 2.0, 1.0);
        EXPECT_EQ(v->committedPan(), v->pan());
    }
}

TEST_F(Design, MovingSnapsTo25AndPanningDragsThePaper) {
    struct Case {
        bool snap;
        int dx, dy;    // world units at zoom 1
        HostRect expected;
    };
    // A at (-375, 100, -313, 152).
    const Case cases[] = {
        {true, 37, 0, {-350, 100, -288, 152}},
        {false, 37, -12, {-338, 88, -276, 140}},
        {true, 60, 30, {-325, 125, -263, 177}},
    };
    for (const Case& k : cases) {
        setRect("A", {-375, 100, -313, 152});
        // Without this the block left selected by the previous case would be part of the next
        // one's starting state.
        common().ClearSelection();
        common().m_bSnapToGrid = k.snap;
        const QPoint from = body("A");
        // dy is in world units, upwards, so it is negated for the client point.
        drag(from, from + QPoint(k.dx, -k.dy));
        EXPECT_EQ(selected(), QStringList{"A"});
        EXPECT_EQ(rec("A").main, k.expected);
        EXPECT_EQ(rec("A").block, k.expected);
    }
    common().m_bSnapToGrid = false;
    // Ctrl-click adds; a press on paper pans and clears.
    click(body("B"), MK_CONTROL);
    // A is still selected from the last drag, and Ctrl adds B after it.
    EXPECT_EQ(selected(), (QStringList{"A", "B"}));
    v->SetCamera(5, QPointF(10, 10));
    // The lower left corner is free of blocks. The paper goes 40 right and 20 up; as the pan is
    // subtracted when a point is mapped to the client, x drops by 40 and y, where up is negative,
    // rises by 20.
    drag(QPoint(5, size().height() - 5), QPoint(45, size().height() - 25));
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(v->pan(), QPointF(10 - 40, 10 + 20));
    EXPECT_EQ(v->committedPan(), v->pan());
}

TEST_F(Design, ShiftBandSelectsTheBlocksInside) {
    // The band runs from x -390 to -225. B ends at -238 and is inside; C begins exactly at -225,
    // so touching the band does not select it.
    const QPoint a = client(QPointF(-390, 80)), b = client(QPointF(-225, 170));
    drag(a, b, MK_SHIFT);
    QStringList got = selected();
    got.sort();
    EXPECT_EQ(got, (QStringList{"A", "B"}));
}

TEST_F(Design, AGroupResizesByItsHandlesDownToItsMinimum) {
    // The new group is 200 by 100 and centred on the insertion point: (0, 230) gives -100 to 100
    // and 180 to 280.
    v->setInsertionPoint(client(QPointF(0, 230)));
    SendMessage(page().design, WM_COMMAND, 32787, 0);
    ComponentInfo& g = common().m_components.back();
    ASSERT_TRUE(g.isGroupBox());
    EXPECT_EQ(g.main, (HostRect{-100, 180, 100, 280}));
    EXPECT_EQ(g.caption, QStringLiteral("Группа"));
    const std::int32_t index = std::int32_t(common().m_components.size() - 1);
    // The selection is kept both as a list of indices and as a flag in the record, so setting it
    // by hand means setting both.
    common().m_selection = {std::uint32_t(index)};
    g.selected = true;
    struct Case {
        int code;
        QPointF grab;     // world
        QPointF to;
        HostRect expected;
    };
    // The grab points lie 2 or 3 units outside the edges, and the edge moves by the distance
    // dragged, not to the mouse: 102 to 150 is 48, so the right edge goes from 100 to 148. In the
    // last case the left edge moves 53 to -47, while the upper edge would reach 127 and stops at
    // 180 + 25 = 205.
    const Case cases[] = {
        {903, {-102, 230}, {300, 230}, {0, 180, 100, 280}},      // left edge stops at right - 100
        {902, {102, 230}, {150, 230}, {-100, 180, 148, 280}},    // right edge follows
        {904, {0, 178}, {0, 330}, {-100, 255, 100, 280}},        // lower edge stops 25 below the upper
        {907, {-103, 283}, {-50, 130}, {-47, 180, 100, 205}},    // left and upper edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        ComponentInfo& r = common().m_components[std::size_t(index)];
        r.main = r.block = {-100, 180, 100, 280};
        // A pick on a block's part is the record's index times 1000 plus the part's code; handle
        // 902 of record 9 reads as 9902. Checking it first separates a missed handle from a wrong
        // resize.
        ASSERT_EQ(v->Pick(client(k.grab).x(), client(k.grab).y(), 3), index * 1000 + k.code);
        drag(client(k.grab), client(k.to));
        EXPECT_EQ(common().m_components[std::size_t(index)].main, k.expected);
    }
}

TEST_F(Design, DoubleClickTogglesTheWidthOfEverySelectedBlock) {
    click(body("A"));
    click(body("B"), MK_CONTROL);
    send(WM_LBUTTONDBLCLK, body("A"), MK_LBUTTON);
    EXPECT_EQ(rec("A").main.width(), 180);
    EXPECT_EQ(rec("B").main.width(), 180);
    EXPECT_TRUE(rec("A").wideBlock);
    // The point is worked out again from the widened A, whose centre also lies within the widened
    // B. Both blocks are selected, so the toggle applies to both whichever of them is hit.
    send(WM_LBUTTONDBLCLK, body("A"), MK_LBUTTON);
    EXPECT_EQ(rec("A").main.width(), 62);
    EXPECT_EQ(rec("B").block.width(), 62);
}

TEST_F(Design, TheSettingsOfABlockFindItWhereItIsSeen) {
    // A block's menu opens under the block (its lower-left corner as seen), at
    // every camera, whether asked by a double click or the component menu.
    struct Case {
        int level;
        QPointF pan;
        bool byMenu;
    };
    const Case cases[] = {{5, {0, 0}, false}, {7, {30, -20}, false}, {3, {-45, 60}, true}, {9, {500, -420}, true}};
    for (const Case& k : cases) {
        v->SetCamera(k.level, k.pan);
        click(body("S"));
        // Copied before the command runs, so the expected place does not depend on what the
        // command does to the record.
        const HostRect b = rec("S").block;
        // The upper left corner on screen is (left, bottom) in world terms and the lower right one
        // is (right, top).
        const QPoint topLeft = client(QPointF(b.left, b.bottom)), bottomRight = client(QPointF(b.right, b.top));
        if (k.byMenu) v->OnContextCommand(1025);
        else send(WM_LBUTTONDBLCLK, body("S"), MK_LBUTTON);
        const AppProbe* s = probeOf(common(), idx("S"));
        ASSERT_TRUE(s);
        SCOPED_TRACE(k.level);
        ASSERT_NE(std::find(journal().begin(), journal().end(), QStringLiteral("settings S")), journal().end());
        // Built from a point and a size on purpose: a QRect made of two points counts both corners
        // in and would be one pixel larger each way.
        EXPECT_EQ(s->settingsPlace, QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())));
        EXPECT_EQ(s->settingsMenuPoint, v->widget()->mapToGlobal(client(QPointF(b.left, b.top))));
        journal().clear();
        // The width and the flag are put back together, so each camera starts with a narrow block
        // whatever the double click did to it.
        setRect("S", {100, 100, 162, 152});
        rec("S").wideBlock = false;
    }
}

TEST_F(Design, ArrowsMoveBlocksAndTheirLinkEnds) {
    wire("A", 2, "B", 1);
    ASSERT_EQ(liveLinks().size(), 1u);
    // A copy, because the link itself is changed by the key presses below.
    const LinkInfo before = *liveLinks()[0];
    click(body("A"));
    key(VK_RIGHT);
    key(VK_UP);
    EXPECT_EQ(rec("A").main, (HostRect{-370, 105, -308, 157}));
    EXPECT_EQ(rec("A").block, rec("A").main);
    const LinkInfo& after = *liveLinks()[0];
    // The link's start belongs to A and moves with it by 5 on each axis; its end is on B, which is
    // not selected, and stays.
    EXPECT_FLOAT_EQ(after.startX, before.startX + 5);
    EXPECT_FLOAT_EQ(after.startY, before.startY + 5);
    EXPECT_FLOAT_EQ(after.endX, before.endX);
    // Ctrl makes the step 1, Shift resizes.
    SendMessage(page().design, WM_KEYDOWN, VK_CONTROL, 0);
    key(VK_LEFT);
    SendMessage(page().design, WM_KEYUP, VK_CONTROL, 0);
    SendMessage(page().design, WM_KEYDOWN, VK_SHIFT, 0);
    key(VK_RIGHT);
    SendMessage(page().design, WM_KEYUP, VK_SHIFT, 0);
    // After the two plain steps A spans -370 to -308. Ctrl with Left moves both edges by 1, to
    // -371 and -309; Shift with Right moves the right edge alone by 5, to -304.
    EXPECT_EQ(rec("A").main, (HostRect{-371, 105, -304, 157}));
    EXPECT_FALSE(common().m_bKeyMove);
}

TEST_F(Design, LinkCompletionChecksTypesAndDuplicates) {
    // P's contact 1 is an output of type 1; Q's 4 an input of type 4 (incompatible), its 2 of type 2.
    click(contact("P", 1));
    ASSERT_TRUE(common().m_bLinkDrawing);
    // A contact of the wrong type does not end the drawing, so the user can go on to another one.
    // The press on Q's contact 2 below completes the same half-drawn link.
    click(contact("Q", 4));
    EXPECT_TRUE(common().m_bLinkDrawing);
    EXPECT_TRUE(liveLinks().empty());
    click(contact("Q", 2));
    EXPECT_FALSE(common().m_bLinkDrawing);
    ASSERT_EQ(liveLinks().size(), 1u);
    EXPECT_EQ(liveLinks()[0]->secondContNum, 2);
    // The same link again: refused, drawing goes on, no second record.
    const std::size_t records = common().m_links.size();
    click(contact("P", 1));
    click(contact("Q", 2));
    EXPECT_TRUE(common().m_bLinkDrawing);
    EXPECT_EQ(liveLinks().size(), 1u);
    // Esc removes the half-drawn link (the last record: popped).
    key(VK_ESCAPE);
    EXPECT_FALSE(common().m_bLinkDrawing);
    EXPECT_EQ(common().m_links.size(), records);
    EXPECT_EQ(liveLinks().size(), 1u);
    // A press on the contact the link started from changes nothing.
    click(contact("P", 3));
    click(contact("P", 3));
    EXPECT_TRUE(common().m_bLinkDrawing);
    key(VK_ESCAPE);
    // Presses on contacts select no block.
    EXPECT_TRUE(common().m_selection.empty());
}

TEST_F(Design, CtrlChainsLinksFromOneOutput) {
    wire("A", 2, "B", 1, MK_CONTROL);
    // Completing with Ctrl held starts the next link from the same output at once. The press on C
    // comes without Ctrl and so ends the chain.
    EXPECT_TRUE(common().m_bLinkDrawing);
    click(contact("C", 1));
    EXPECT_FALSE(common().m_bLinkDrawing);
    const auto links = liveLinks();
    ASSERT_EQ(links.size(), 2u);
    const std::int32_t a = rec("A").wnd;
    for (const LinkInfo* l : links) {
        EXPECT_EQ(l->firstWnd, a);
        EXPECT_EQ(l->firstContNum, 2);
    }
    EXPECT_EQ(links[0]->secondWnd, rec("B").wnd);
    EXPECT_EQ(links[1]->secondWnd, rec("C").wnd);
}

TEST_F(Design, TheGeneratorInputsAcceptOnlyTheirGenerator) {
    struct Case {
        const char* source;
        int contact;
        bool kept;
    };
    // Each row uses another input of G, so no row can be refused as a duplicate of an earlier one.
    // N is accepted at 1 and 4, S at 2 and 9; an ordinary block such as A is refused at 14.
    const Case cases[] = {{"N", 4, true}, {"N", 5, false}, {"S", 2, true}, {"S", 9, true}, {"S", 3, false}, {"N", 1, true}, {"A", 14, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.source) + " " + std::to_string(k.contact));
        const std::size_t before = liveLinks().size();
        journal().clear();
        wire(k.source, 2, "G", k.contact);
        // Drawing ends even when the link is refused, unlike with a type mismatch, where it goes
        // on.
        EXPECT_FALSE(common().m_bLinkDrawing);
        EXPECT_EQ(liveLinks().size(), before + (k.kept ? 1 : 0));
        pump();
        // A link removed again tells both ends.
        EXPECT_EQ(journalOf(QStringLiteral("unlink")).size(), k.kept ? 0 : 2);
    }
}

TEST_F(Design, ALinkToTheInitialisationComponentPostsItsMessage) {
    wire("A", 2, "I", 1);
    // The message is posted, not sent, so the journal has no entry before the queue is pumped.
    pump();
    EXPECT_EQ(journalOf(QStringLiteral("initialize")), QStringList{"initialize I"});
}

TEST_F(Design, AContactPressNeverMovesTheBlock) {
    // A is selected first, so that the drag would have a block to move if the contact did not take
    // the press.
    click(body("A"));
    const HostRect before = rec("A").main;
    drag(contact("A", 1), contact("A", 1) + QPoint(80, 40));
    EXPECT_EQ(rec("A").main, before);
    key(VK_ESCAPE);
}

TEST_F(Design, EscWhileDrawingEmptiesAnEarlierSlot) {
    click(contact("A", 2));
    ASSERT_TRUE(common().m_bLinkDrawing);
    const std::int32_t current = common().m_currentLink;
    // Another record after the half-drawn one (a link from the file, say).
    common().m_links.emplace_back();
    key(VK_ESCAPE);
    // The list held current + 1 records and one was appended. Links are referred to by index, so a
    // slot that is no longer the last is emptied rather than erased; erasing it would shift the
    // records behind it.
    EXPECT_EQ(common().m_links.size(), std::size_t(current) + 2);
    EXPECT_EQ(common().m_links[std::size_t(current)].firstWnd, 0);
    EXPECT_FALSE(common().m_bLinkDrawing);
}

TEST_F(Design, NewPagesAreCaptionedWithTheirNumber) {
    frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(common().m_pages.back().name, QStringLiteral("Страница  2"));
    v->UpdateCaption(QString());
    // An empty text stands for the default caption. page() is the record at index 0 and still gets
    // number 2, so the number is not its place in the list.
    EXPECT_EQ(page().name, QStringLiteral("Страница  2"));
    EXPECT_TRUE(page().coordinateGrid);
}

TEST_F(Design, ThumbnailAndPrint) {
    const QImage t = v->RenderThumbnail(QSize(200, 120));
    EXPECT_EQ(t.size(), QSize(200, 120));
    const QString pdf = path(QStringLiteral("page.pdf"));
    // The hook supplies the file name for printing. It is static and outlives the test, so it is
    // cleared again right after the command, which has finished when SendMessage returns.
    CKuvView2View::printTarget = [pdf] { return pdf; };
    SendMessage(page().design, WM_COMMAND, CKuvView2View::ID_FILE_PRINT, 0);
    CKuvView2View::printTarget = nullptr;
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
}

TEST_F(Design, LibraryDragPlacesThePendingComponentUnderTheMouse) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestRun.1"), &clsid), S_OK);
    CCommon& c = common();
    // Sets by hand the state of a drag in progress from the library: the pending component and the
    // two flags. The first mouse move over the view then creates the record.
    c.m_pendingInsert = {};
    c.m_pendingInsert.clsid = clsid;
    c.m_pendingInsert.inDesign = true;
    c.m_bInsertPending = true;
    c.m_bLibraryDrag = true;
    c.m_dragSource = QStringLiteral("VI_COMPONENTS");
    const std::size_t before = c.m_components.size();
    const QPoint p = client(QPointF(300, 200));
    send(WM_MOUSEMOVE, p, MK_LBUTTON);
    ASSERT_EQ(c.m_components.size(), before + 1);
    const std::int32_t placed = std::int32_t(before);
    EXPECT_EQ(c.m_selection, std::vector<std::uint32_t>{std::uint32_t(placed)});
    // The block's left and lower edges are put at the mouse. After 50 pixels right and 20 up they
    // are at 350 and 220, and since 220 is no multiple of 25, no grid is applied in this drag.
    EXPECT_EQ(c.m_components[before].main.left, 300);
    EXPECT_EQ(c.m_components[before].main.top, 200);
    // It follows the mouse until the release.
    send(WM_MOUSEMOVE, p + QPoint(50, -20), MK_LBUTTON);
    send(WM_LBUTTONUP, p + QPoint(50, -20), 0);
    EXPECT_EQ(c.m_components[before].main.left, 350);
    EXPECT_EQ(c.m_components[before].main.top, 220);
    // The release has to clear all three flags; one left set would make later mouse moves count as
    // part of a drag.
    EXPECT_FALSE(c.m_bLibraryDrag);
    EXPECT_FALSE(c.m_bInsertPending);
    EXPECT_FALSE(c.m_bButtonDown);
}



TEST_F(Design, AClickedLinkIsSelectedTogglesItsCurveAndIsDeleted) {
    // C is moved down to the origin so that the middle of the link, world (-156.5, 76), lies on
    // free paper between the blocks.
    setRect("C", {0, 0, 62, 52});
    wire("A", 2, "C", 1);
    ASSERT_EQ(liveLinks().size(), 1u);
    // The distance from the first element gives the index, which stays usable after the link is
    // deleted, as the checks on the emptied slot need.
    const std::size_t index = std::size_t(liveLinks()[0] - &common().m_links[0]);
    const QPoint middle = client(QPointF((-313.0 + 0.0) / 2, (126.0 + 26.0) / 2));
    // Links are picked as 10000000 plus their index, well above the index times 1000 plus code
    // used for the parts of blocks.
    ASSERT_EQ(v->Pick(middle.x(), middle.y(), 3), 10000000 + int(index));
    click(middle);
    EXPECT_EQ(common().m_selectedLinks, std::vector<std::uint32_t>{std::uint32_t(index)});
    EXPECT_TRUE(common().m_links[index].selected);
    const bool curve = common().m_links[index].isCurve;
    send(WM_LBUTTONDBLCLK, middle, MK_LBUTTON);
    EXPECT_NE(common().m_links[index].isCurve, curve);
    journal().clear();
    key(VK_DELETE);
    pump();
    EXPECT_FALSE(common().m_links[index].isLive());
    // With a link selected, Delete removes the link and leaves the blocks at its ends alive.
    EXPECT_TRUE(IsLiveWindow(rec("A").control.get()));
    QStringList unlinks = journalOf(QStringLiteral("unlink"));
    unlinks.sort();
    // Each end is told the window of the other end and its own contact number: A hears about C and
    // 2, C about A and 1. The entries are sorted because their order is not part of the rule.
    EXPECT_EQ(unlinks, (QStringList{QStringLiteral("unlink A %1 2").arg(rec("C").wnd),
                                    QStringLiteral("unlink C %1 1").arg(rec("A").wnd)}));
}

TEST_F(Design, APressDragAndReleaseOnAnInputCompletesTheLink) {
    setRect("C", {0, 0, 62, 52});
    // From an output to an input in one stroke.
    drag(contact("A", 2), contact("C", 1));
    EXPECT_FALSE(common().m_bLinkDrawing);
    ASSERT_EQ(liveLinks().size(), 1u);
    EXPECT_EQ(liveLinks()[0]->firstWnd, rec("A").wnd);
    EXPECT_EQ(liveLinks()[0]->firstContNum, 2);
    EXPECT_EQ(liveLinks()[0]->secondWnd, rec("C").wnd);
    EXPECT_EQ(liveLinks()[0]->secondContNum, 1);
    EXPECT_EQ(rec("A").main, (HostRect{-375, 100, -313, 152})) << "the stroke moves no block";

    // Released on paper, on another output or on the start: the link is still being drawn,
    // a later press on an input ends it, Esc drops it.
    for (const QPoint end : {client(QPointF(-100, -300)), contact("B", 2), contact("B", 2) + QPoint(1, 0)}) {
        drag(contact("B", 2), end);
        EXPECT_TRUE(common().m_bLinkDrawing);
        EXPECT_EQ(liveLinks().size(), 1u);
        key(VK_ESCAPE);
        EXPECT_FALSE(common().m_bLinkDrawing);
        EXPECT_EQ(liveLinks().size(), 1u);
    }
    drag(contact("B", 2), client(QPointF(-100, -300)));
    // C's input 1 already has the link from A and takes a second one from B, as the two differ in
    // their source.
    click(contact("C", 1));
    EXPECT_FALSE(common().m_bLinkDrawing);
    EXPECT_EQ(liveLinks().size(), 2u);

    // With Ctrl held the release chains a new link from the same output, as a Ctrl press does.
    setRect("N", {0, -200, 62, -148});
    drag(contact("S", 2), contact("N", 1), MK_CONTROL);
    EXPECT_EQ(liveLinks().size(), 3u);
    EXPECT_TRUE(common().m_bLinkDrawing);
    key(VK_ESCAPE);
}

TEST_F(Design, AWideBlockStaysWideThroughSaveAndReopen) {
    click(body("A"));
    send(WM_LBUTTONDBLCLK, body("A"), MK_LBUTTON);
    ASSERT_EQ(rec("A").main.width(), 180);
    const QString saved = path(QStringLiteral("wide.kvx"));
    ASSERT_TRUE(frame->SaveProjectAs(saved));
    // The frame is closed and destroyed before a new one is made, so what is checked next can come
    // from the saved file alone. From here until it is looked up again, v must not be used.
    frame->OnClose();
    frame.reset();
    makeFrame();
    open(readFile(saved), QStringLiteral("reopened.kvx"));
    pump();
    // The contacts announced while loading size the block again: wide it stays, and the others narrow.
    EXPECT_TRUE(rec("A").wideBlock);
    EXPECT_EQ(rec("A").main.width(), 180);
    EXPECT_EQ(rec("A").block.width(), 180);
    EXPECT_EQ(rec("A").main.left, -375);
    EXPECT_FALSE(rec("B").wideBlock);
    EXPECT_EQ(rec("B").main.width(), 62);
    // A double click makes it narrow again, and so it is saved.
    v = dynamic_cast<CKuvView2View*>(frame->viewOf(page().design));
    ASSERT_TRUE(v);
    v->SetCamera(5, QPointF());
    // A now spans -375 to -195 and its centre, x -285, is also within B, which starts at -300. The
    // press is therefore made 15 units in from A's left edge instead of through body().
    const QPoint onA = client(QPointF(-360, 126));   // left of B, which the wide A reaches under
    click(onA);
    send(WM_LBUTTONDBLCLK, onA, MK_LBUTTON);
    EXPECT_EQ(rec("A").main.width(), 62);
    ASSERT_TRUE(frame->SaveProjectAs(saved));
    frame->OnClose();
    frame.reset();
    makeFrame();
    open(readFile(saved), QStringLiteral("again.kvx"));
    pump();
    EXPECT_FALSE(rec("A").wideBlock);
    EXPECT_EQ(rec("A").main.width(), 62);
}

namespace {

// A page built from nothing: the real timer, counter and digital indicator dragged from the
// library pane (the pane starts the drag, the design view places the pending component as the
// mouse comes in and drops it at the release), wired by the mouse and run on the data server's
// stepped clock. The indicator is a pair: its operator-view control shows what it is sent.
class DroppedPairs : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        // The modules are registered before the frame is made, so that its library can offer their
        // components.
        for (const char* m : {"KuvTimer", "KuvIncrement", "KuvTable"}) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
        frame->OnCommand(ID_FILE_NEW);
        pump();
        ASSERT_EQ(common().m_pages.size(), 1u);
        v = dynamic_cast<CKuvView2View*>(frame->viewOf(page().design));
        ASSERT_TRUE(v && v->scene());
        v->SetCamera(5, QPointF());
    }
    // The data server is a single instance shared with other tests, so a run still going is
    // stopped and the real-time clock put back before the base class cleans up. The frame is
    // tested first because SetUp may have failed before making it.
    void TearDown() override {
        if (frame && frame->isRunning()) frame->OnCommand(ID_RUN_STOP);
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        AppTest::TearDown();
    }
    CCommon& common() { return frame->common(); }
    const PageInfo& page() { return common().m_pages.front(); }
    QSize size() const { return v->widget()->size(); }
    QPoint client(QPointF world) const {
        const double z = v->zoom();
        return QPoint(int(std::lround(size().width() / 2.0 + world.x() * z - v->pan().x())),
                      int(std::lround(size().height() / 2.0 - world.y() * z - v->pan().y())));
    }
    void send(HWND view, UINT msg, QPoint p, UINT flags = 0) { SendMessage(view, msg, flags, MAKELPARAM(p.x(), p.y())); }
    // Drags the library entry of a ProgID onto a view (the design view unless operate) at a client point.
    // The new design record.
    std::int32_t drop(const char* progId, QPoint at, bool operate = false) {
        CClassView* pane = frame->libraryPane();
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(pane->libraryTree()); *it && !item; ++it) {
            // Tree entries may have no data or an index outside the library list, so both are
            // checked before the ProgID is compared.
            const LibraryItemData* d = CViewTree::libraryData(*it);
            if (d && d->index >= 0 && std::size_t(d->index) < common().m_libraryItems.size() &&
                common().m_libraryItems[std::size_t(d->index)].progId == QLatin1String(progId))
                item = *it;
        }
        EXPECT_TRUE(item) << progId << " is not in the library pane";
        if (!item) return -1;
        const std::size_t before = common().m_components.size();
        pane->OnBeginDrag(item);
        const HWND view = operate ? page().operate : page().design;
        send(view, WM_MOUSEMOVE, at, MK_LBUTTON);
        send(view, WM_MOUSEMOVE, at + QPoint(3, 2), MK_LBUTTON);
        send(view, WM_LBUTTONUP, at + QPoint(3, 2));
        pump();
        // A drop can add more than one record, since a pair also brings its operator-view twin.
        // The scan starts at the old end of the list and skips twins, so the index returned is the
        // design one even for a drop on the operator view.
        for (std::size_t i = before; i < common().m_components.size(); ++i)
            if (common().m_components[i].control && !common().m_components[i].isOperatorView) return std::int32_t(i);
        ADD_FAILURE() << "nothing placed for " << progId;
        return -1;
    }
    QPoint contact(std::int32_t index, int number) {
        const ComponentInfo& r = common().m_components.at(std::size_t(index));
        const ContactInfo* c = r.contact(number);
        EXPECT_TRUE(c) << index << " " << number;
        if (!c) return {};
        const HostRect& b = r.block;
        return client(QPointF(c->kind == 1 ? b.left : b.right, b.top + b.height() * c->y));
    }
    // A link by two presses.
    void clickClick(std::int32_t a, int ca, std::int32_t b, int cb) {
        // Both points are taken before the first press.
        for (const QPoint p : {contact(a, ca), contact(b, cb)}) {
            send(page().design, WM_LBUTTONDOWN, p, MK_LBUTTON);
            send(page().design, WM_LBUTTONUP, p);
        }
        EXPECT_FALSE(common().m_bLinkDrawing);
    }
    // A link by one press, a drag and the release.
    void pressDragRelease(std::int32_t a, int ca, std::int32_t b, int cb) {
        const QPoint from = contact(a, ca), to = contact(b, cb);
        send(page().design, WM_LBUTTONDOWN, from, MK_LBUTTON);
        // Multiplying before dividing makes the fourth step land exactly on the target, with no
        // rounding left over.
        for (int i = 1; i <= 4; ++i) send(page().design, WM_MOUSEMOVE, from + (to - from) * i / 4, MK_LBUTTON);
        send(page().design, WM_LBUTTONUP, to);
        EXPECT_FALSE(common().m_bLinkDrawing);
    }
    void switchView() {
        frame->OnCommand(ID_SWITCH_INTERFACE);
        pump();
    }
    // The timer beats once a second (status 1), the counter counts the beats.
    void startTimer(std::int32_t timer) {
        // The period goes in before the status, so the timer is not started with some other
        // period.
        putProperty(common().GetLiveComponentWnd(timer), 3, 1.0f);
        putProperty(common().GetLiveComponentWnd(timer), 2, std::int32_t(1));
    }
    // What the indicator's operator-view control shows after each of `beats` seconds of a run.
    std::vector<float> shownWhileRunning(std::int32_t indicator, int beats) {
        const std::int32_t shown = common().FindTwinComponent(indicator);
        EXPECT_GE(shown, 0);
        EXPECT_TRUE(common().m_components.at(std::size_t(shown)).isOperatorView);
        flux::FluxServer& server = flux::FluxServer::instance();
        server.setClock(flux::FluxClock::Stepped);
        frame->OnCommand(ID_RUN_STOP);
        EXPECT_TRUE(frame->isRunning());
        std::vector<float> out;
        for (int i = 0; i < beats && shown >= 0; ++i) {
            // The stepped clock moves when told to, so a beat does not depend on the speed of the
            // machine. Messages are pumped before reading, to let the value travel along the links
            // to the control.
            server.advance(1.0);
            pump(60);
            Variant value;
            getProperty(common().GetLiveComponentWnd(shown), 2, &value);
            out.push_back(value.toFloat());
        }
        frame->OnCommand(ID_RUN_STOP);
        return out;
    }
    // Asks for a rise and not for exact values: 0, 1, 2, 3 passes, while 2, 2 or a single sample
    // fails. It holds also when the counter does not begin at zero.
    static bool counts(const std::vector<float>& shown) {
        return shown.size() >= 2 && shown.back() > shown.front() && shown.back() > 0;
    }

    CKuvView2View* v = nullptr;
};

std::string text(const std::vector<float>& values) {
    std::string out;
    for (float f : values) out += std::to_string(f) + " ";
    return out;
}

} // namespace

TEST_F(DroppedPairs, ALinkMadeRightAfterTheDropReachesTheOperatorTwin) {
    const std::int32_t timer = drop("Kuv.Timer.1", client(QPointF(-300, 0)));
    const std::int32_t counter = drop("Kuv.Increment.1", client(QPointF(-150, 0)));
    const std::int32_t indicator = drop("Kuv.TableCtrl.1", client(QPointF(0, 0)));
    ASSERT_GE(timer, 0);
    ASSERT_GE(counter, 0);
    ASSERT_GE(indicator, 0);
    // The pair names each other from the drop on.
    const std::int32_t shown = common().FindTwinComponent(indicator);
    ASSERT_GE(shown, 0);
    // The tie must hold both ways: each record's twin is the other one's control.
    EXPECT_EQ(common().m_components[std::size_t(indicator)].twin, common().m_components[std::size_t(shown)].control);
    EXPECT_EQ(common().m_components[std::size_t(shown)].twin, common().m_components[std::size_t(indicator)].control);
    startTimer(timer);
    clickClick(timer, 2, counter, 2);
    // The two links are made in different ways, one by two clicks and one by a single stroke, so
    // both ways are shown to reach the twin.
    pressDragRelease(counter, 3, indicator, 1);
    const std::vector<float> values = shownWhileRunning(indicator, 4);
    EXPECT_TRUE(counts(values)) << text(values);
}

TEST_F(DroppedPairs, TheOrderOfDropsAndLinksDoesNotMatter) {
    // The indicator first, then the counter, linked before the timer is there; the timer last.
    const std::int32_t indicator = drop("Kuv.TableCtrl.1", client(QPointF(0, 0)));
    const std::int32_t counter = drop("Kuv.Increment.1", client(QPointF(-150, 0)));
    ASSERT_GE(indicator, 0);
    ASSERT_GE(counter, 0);
    // This link exists before there is anything to count, and must still carry values once the
    // timer is added and started.
    pressDragRelease(counter, 3, indicator, 1);
    const std::int32_t timer = drop("Kuv.Timer.1", client(QPointF(-300, 0)));
    ASSERT_GE(timer, 0);
    startTimer(timer);
    clickClick(timer, 2, counter, 2);
    const std::vector<float> values = shownWhileRunning(indicator, 4);
    EXPECT_TRUE(counts(values)) << text(values);
}

TEST_F(DroppedPairs, AViewSwitchBetweenDropAndLinkChangesNothing) {
    // The blocks on the design page, F6, the indicator dropped on the operator page, F6 back, wired.
    const std::int32_t timer = drop("Kuv.Timer.1", client(QPointF(-300, 100)));
    const std::int32_t counter = drop("Kuv.Increment.1", client(QPointF(-150, 100)));
    ASSERT_GE(timer, 0);
    ASSERT_GE(counter, 0);
    switchView();
    ASSERT_TRUE(page().showsOperate());
    // A plain client point is used, because client() follows the camera of the design view. The
    // index returned is still the design record, whose contacts are wired after switching back.
    const std::int32_t indicator = drop("Kuv.TableCtrl.1", QPoint(200, 120), true);
    ASSERT_GE(indicator, 0);
    switchView();
    ASSERT_FALSE(page().showsOperate());
    startTimer(timer);
    clickClick(timer, 2, counter, 2);
    clickClick(counter, 3, indicator, 1);
    std::vector<float> values = shownWhileRunning(indicator, 4);
    EXPECT_TRUE(counts(values)) << text(values);
    // A second indicator after two more switches, fed by the same counter.
    switchView();
    switchView();
    const std::int32_t second = drop("Kuv.TableCtrl.1", client(QPointF(0, -100)));
    ASSERT_GE(second, 0);
    pressDragRelease(counter, 3, second, 1);
    // A second run in the same project. The counter's output now feeds two indicators, and the new
    // one must show the rise as well.
    values = shownWhileRunning(second, 4);
    EXPECT_TRUE(counts(values)) << text(values);
}
