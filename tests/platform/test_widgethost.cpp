// Qt widgets as child windows: their input and signals become WM_COMMAND / WM_NOTIFY to the parent.
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

using namespace kuv;

namespace {

// Keeps each command and notification as a plain record in order of arrival, then hands the
// message on, so the default handling still runs and a test can compare the notes afterwards.
class Parent : public Window {
public:
    // Fields that a message does not carry keep their defaults. An item of -1 therefore means that
    // none was given, as 0 is a real row or column.
    struct Note {
        UINT msg;
        int id;
        UINT code;
        int item = -1, sub = -1;
        UINT newState = 0, oldState = 0;
        int width = -1;
    };
    std::vector<Note> notes;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The low word of wParam is the control's id and the high word its code: commandParent(h,
        // 5) from the window with id 9 is noted as id 9, code 5.
        if (msg == WM_COMMAND) notes.push_back({msg, LOWORD(w), HIWORD(w)});
        if (msg == WM_NOTIFY) {
            // NMHDR is the first member of the larger notification structs, so its code must be
            // read first to know which cast below is valid. The values are copied because the
            // struct belongs to the sender.
            auto* h = reinterpret_cast<NMHDR*>(l);
            Note n{msg, int(h->idFrom), h->code};
            if (h->code == LVN_ITEMCHANGED) {
                auto* v = reinterpret_cast<NMLISTVIEW*>(h);
                n.item = v->iItem;
                n.newState = v->uNewState;
                n.oldState = v->uOldState;
            } else if (h->code == NM_CLICK || h->code == NM_DBLCLK) {
                auto* a = reinterpret_cast<NMITEMACTIVATE*>(h);
                n.item = a->iItem;
                n.sub = a->iSubItem;
            } else if (h->code == HDN_ITEMCHANGEDW) {
                auto* hd = reinterpret_cast<NMHEADERW*>(h);
                n.item = hd->iItem;
                // A header notification may come without an item; the width then stays -1.
                n.width = hd->pitem ? hd->pitem->cxy : -1;
            }
            notes.push_back(n);
        }
        return Window::windowProc(msg, w, l);
    }
    // Destroyed here rather than in the base destructor, while this class's windowProc and notes
    // still exist for messages sent during the destruction.
    ~Parent() override { destroy(); }
    // Repeated ids are kept and their order is that of the clicks, so a comparison with {212, 212,
    // 212} checks the count as well.
    std::vector<int> clicks() const {
        std::vector<int> out;
        for (const Note& n : notes)
            if (n.msg == WM_COMMAND && n.code == BN_CLICKED) out.push_back(n.id);
        return out;
    }
};

struct Hosted : ::testing::Test {
    Parent parent;
    // A fatal failure here makes the framework skip the test body, so the tests may rely on a
    // valid parent handle.
    void SetUp() override { ASSERT_TRUE(parent.create(0, QRect(0, 0, 400, 300), WS_VISIBLE)); }
    HWND button(int id, DWORD type, const QString& text, QRect r = QRect(10, 10, 100, 24)) {
        return CreateWindowEx(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | type, r, parent.hwnd(), id);
    }
    static LRESULT check(HWND h) { return SendMessage(h, BM_GETCHECK); }
};

// Goes in at the Qt side, without a window message. sendEvent delivers before it returns and does
// not take ownership, so events on the stack will do. The release carries NoButton as its button
// state because Qt reports the state after the event.
void clickFace(QWidget* w, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One past the last column of the bar's middle row in the highlight colour (0 for none).
int blockFront(QProgressBar* face) {
    const QImage img = face->grab().toImage();
    // The comparison below is exact, so blended edge pixels do not count as part of the block.
    const QRgb block = face->palette().color(QPalette::Highlight).rgb();
    int front = 0;
    // The scan goes on to the right edge and keeps the last match: if the last highlighted pixel
    // is at x = 39, the result is 40.
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, img.height() / 2) == block) front = x + 1;
    return front;
}

} // namespace

// Three clicks count: BM_CLICK, the Qt mouse click, and the down at (5, 5) with its up at (6, 6).
// The next up, at x = 300, lies outside the button's width of 100 and adds none.
TEST_F(Hosted, PushButtonClicksByUserProgramAndMessagesOnlyWhenEnabledAndReleasedOver) {
    const HWND b = button(212, BS_PUSHBUTTON, "Квитировать");
    ASSERT_TRUE(b);
    auto* face = qobject_cast<QPushButton*>(windowFromHandle(b)->widget());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(), "Квитировать");
    SendMessage(b, BM_CLICK);
    clickFace(face, QPoint(5, 5));                              // the user's click
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The pushed state has to be read between the down and the up, as the release ends it.
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE) & BST_PUSHED);
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(300, 6));       // let go outside: no click
    EXPECT_EQ(parent.clicks(), (std::vector<int>{212, 212, 212}));
    EnableWindow(b, false);
    SendMessage(b, BM_CLICK);
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(parent.clicks().size(), 3u) << "a disabled button sends nothing";
    EnableWindow(b, true);
    const QString text = "Другой";
    // lParam carries the address of a QString here, not of a character buffer. SendMessage returns
    // after the handling, so the local string lives long enough.
    SendMessage(b, WM_SETTEXT, 0, LPARAM(&text));
    EXPECT_EQ(face->text(), "Другой");
    EXPECT_EQ(GetWindowText(b), "Другой");
    EXPECT_TRUE(SetWindowCursor(b, IDC_HAND));
    EXPECT_EQ(face->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(GetClassName(b), "BUTTON");
    EXPECT_EQ(check(b), LRESULT(BST_UNCHECKED)) << "a push button has no check";
}

TEST_F(Hosted, RadioButtonsCheckByStyleAndSetCheckTouchesOnlyTheOne) {
    const HWND a = button(1000, BS_AUTORADIOBUTTON, "a", QRect(10, 10, 80, 20));
    const HWND b = button(1001, BS_AUTORADIOBUTTON, "b", QRect(10, 40, 80, 20));
    const HWND manual = button(1002, BS_RADIOBUTTON, "m", QRect(10, 70, 80, 20));
    ASSERT_TRUE(a && b && manual);
    SendMessage(a, BM_CLICK);
    EXPECT_EQ(check(a), LRESULT(BST_CHECKED));
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(check(b), LRESULT(BST_CHECKED));
    EXPECT_EQ(check(a), LRESULT(BST_UNCHECKED)) << "auto radio buttons of one parent are exclusive";
    SendMessage(b, BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(check(b), LRESULT(BST_UNCHECKED)) << "unchecking the checked one works";
    SendMessage(a, BM_SETCHECK, BST_CHECKED);
    // a is already checked at this point, so an exclusive group acting on BM_SETCHECK would clear
    // it now.
    SendMessage(b, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(check(a), LRESULT(BST_CHECKED)) << "BM_SETCHECK leaves the others";
    // The click still notifies the parent, hence 1002 in the final list, although the check itself
    // does not change.
    SendMessage(manual, BM_CLICK);
    EXPECT_EQ(check(manual), LRESULT(BST_UNCHECKED)) << "a plain radio button waits for BM_SETCHECK";
    SendMessage(manual, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(check(manual), LRESULT(BST_CHECKED));
    EXPECT_EQ(parent.clicks(), (std::vector<int>{1000, 1001, 1002}));
}

TEST_F(Hosted, ProgressBarRangePositionAndMarqueeOnlyWithItsStyle) {
    const HWND p = CreateWindowEx(0, PROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER, QRect(), parent.hwnd(), 1);
    ASSERT_TRUE(p);
    auto* face = qobject_cast<QProgressBar*>(windowFromHandle(p)->widget());
    ASSERT_TRUE(face);
    // The steps share one bar, so each starts from the state the one before left and their order
    // matters. result is the message's own answer, pos what PBM_GETPOS says afterwards.
    struct Step { UINT msg; WPARAM w; LPARAM l; LRESULT result; int pos; };
    // The setters answer with the old value: 500 is cut to 100 and returns 40, and the new range
    // 10 to 20 returns 0 and 100 while pulling the position to 20. With a step of 4, 15 becomes
    // 19; the next step reaches 23, which is 3 past the end, and lands on 10 + 3 = 13.
    // PBM_GETRANGE gives the lower limit for 1 and the upper for 0.
    const Step steps[] = {
        {PBM_SETPOS, 40, 0, 0, 40},
        {PBM_SETPOS, 500, 0, 40, 100},               // kept in the range
        {PBM_SETRANGE32, 10, 20, MAKELPARAM(0, 100), 20},
        {PBM_DELTAPOS, WPARAM(-5), 0, 20, 15},
        {PBM_SETSTEP, 4, 0, 10, 15},
        {PBM_STEPIT, 0, 0, 15, 19},
        {PBM_STEPIT, 0, 0, 19, 13},                  // past the end: from the minimum again
        {PBM_GETRANGE, 1, 0, 10, 13},
        {PBM_GETRANGE, 0, 0, 20, 13},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SendMessage(p, s.msg, s.w, s.l), s.result) << std::hex << s.msg;
        EXPECT_EQ(SendMessage(p, PBM_GETPOS), s.pos) << std::hex << s.msg;
    }
    EXPECT_EQ(face->value(), 13);
    EXPECT_EQ(SendMessage(p, PBM_SETMARQUEE, 1, 50), 0) << "no marquee without PBS_MARQUEE";
    EXPECT_FALSE(progressMarqueeRunning(p));
    // The old style is read and extended, since writing PBS_MARQUEE alone would drop WS_CHILD and
    // the other bits.
    SetWindowLong(p, GWL_STYLE, GetWindowLong(p, GWL_STYLE) | PBS_MARQUEE);
    EXPECT_EQ(SendMessage(p, PBM_SETMARQUEE, 1, 50), 1);
    UINT interval = 0;
    EXPECT_TRUE(progressMarqueeRunning(p, &interval));
    EXPECT_EQ(interval, 50u);
    EXPECT_EQ(face->minimum(), 10);
    EXPECT_EQ(face->maximum(), 20) << "not Qt's busy bar: the block is the bar's own";
    EXPECT_EQ(SendMessage(p, PBM_SETMARQUEE, 0, 0), 0);
    // The interval is written even when the answer is false; it becomes 0 instead of keeping the
    // earlier 50.
    EXPECT_FALSE(progressMarqueeRunning(p, &interval));
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(face->maximum(), 20);
    SendMessage(p, PBM_SETMARQUEE, 1, 0);
    EXPECT_TRUE(progressMarqueeRunning(p, &interval));
    EXPECT_EQ(interval, 30u) << "0 ms takes the default";
    SetWindowLong(p, GWL_STYLE, GetWindowLong(p, GWL_STYLE) & ~long(PBS_MARQUEE));
    EXPECT_FALSE(progressMarqueeRunning(p)) << "taking the style away stops it";
    // A window that is no progress bar simply counts as not running.
    EXPECT_FALSE(progressMarqueeRunning(parent.hwnd()));
}

TEST_F(Hosted, MarqueeRepaintsOncePerStepOfItsIntervalAndNotWhileHidden) {
    // Switched before the marquee starts, so that its steps are measured on the clock this test
    // moves by hand. The setting is shared state, hence the call that takes it back at the end.
    setSteppedSteadyTime(true);
    Parent holder;    // the component window the bar sits in
    ASSERT_TRUE(holder.create(parent.hwnd(), QRect(0, 0, 300, 40), WS_CHILD | WS_VISIBLE));
    const HWND p = CreateWindowEx(0, PROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE, QRect(0, 0, 200, 20), holder.hwnd(), 1);
    ASSERT_TRUE(p);
    SetWindowLong(p, GWL_STYLE, GetWindowLong(p, GWL_STYLE) | PBS_MARQUEE);
    auto* face = qobject_cast<QProgressBar*>(windowFromHandle(p)->widget());
    ASSERT_TRUE(face);
    PaintCounter count;
    face->installEventFilter(&count);
    // One pass may only queue a repaint, so several short ones are made before the paints are
    // counted.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) processPending(10);
    };
    // Moves the clock by exactly one interval, lets the due timer run and then waits for its
    // repaint, so the counter is complete when this returns.
    auto step = [&] {
        advanceSteadyTime(50);
        processPending();
        settle();
    };
    ASSERT_EQ(SendMessage(p, PBM_SETMARQUEE, 1, 50), 1);
    settle();
    const int start = blockFront(face);

    // The clock standing still, time passing: nothing moves, nothing repaints.
    count.paints = 0;
    // About 200 ms of real time pass here, four times the interval, without moving the stepped
    // clock.
    for (int i = 0; i < 10; ++i) processPending(20);
    EXPECT_EQ(count.paints, 0) << "repaints without a step of the marquee";

    // Each interval one step of the block and one repaint.
    std::vector<int> fronts{start};
    for (int i = 0; i < 8; ++i) {
        count.paints = 0;
        step();
        // Read before blockFront, because grab() paints the widget as well and the filter would
        // count that too.
        EXPECT_EQ(count.paints, 1) << "step " << i;
        fronts.push_back(blockFront(face));
    }
    // The first move, from start to fronts[1], is not compared; the later ones must all equal the
    // second. This holds as long as the block does not reach the end of the bar within the eight
    // steps.
    for (std::size_t i = 2; i < fronts.size(); ++i)
        EXPECT_EQ(fronts[i] - fronts[i - 1], fronts[2] - fronts[1]) << "an even move, step " << i;
    EXPECT_GT(fronts[2], fronts[1]);
    count.paints = 0;
    advanceSteadyTime(30);
    processPending();
    settle();
    EXPECT_EQ(count.paints, 0) << "less than the interval: no step";

    // Hidden with its component: no steps, no repaints; shown again it goes on from there.
    const int before = blockFront(face);
    ShowWindow(holder.hwnd(), SW_HIDE);
    settle();
    count.paints = 0;
    // 500 ms of stepped time go by while hidden. A position worked out from the elapsed time alone
    // would jump when the bar is shown again.
    for (int i = 0; i < 10; ++i) step();
    EXPECT_EQ(count.paints, 0);
    ShowWindow(holder.hwnd(), SW_SHOW);
    settle();
    EXPECT_EQ(blockFront(face), before) << "the block stood still while hidden";
    step();
    EXPECT_GT(blockFront(face), before);
    EXPECT_TRUE(progressMarqueeRunning(p));

    // Off: the bar as a bar again, without steps.
    SendMessage(p, PBM_SETMARQUEE, 0, 0);
    settle();
    count.paints = 0;
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(count.paints, 0);
    setSteppedSteadyTime(false);
}

TEST_F(Hosted, TableSelectionClicksAndColumnWidthsReachTheParent) {
    const HWND t = CreateTableWindow(parent.hwnd(), 7, QRect(0, 0, 300, 200), WS_VISIBLE);
    ASSERT_TRUE(t);
    QTableWidget* table = tableOfWindow(t);
    ASSERT_TRUE(table);
    EXPECT_FALSE(tableOfWindow(parent.hwnd()));
    table->setColumnCount(2);
    table->setRowCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) table->setItem(r, c, new QTableWidgetItem(QString::number(r * 10 + c)));
    // Filling the table may have sent notes of its own; the counts below start from none.
    parent.notes.clear();
    table->selectRow(1);
    table->selectRow(2);
    ASSERT_EQ(parent.notes.size(), 3u);
    struct Want { int item; UINT newState, oldState; };
    // Two selections make three notes, because row 1 loses its selection before row 2 gains it.
    const Want want[] = {{1, LVIS_SELECTED, 0}, {1, 0, LVIS_SELECTED}, {2, LVIS_SELECTED, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parent.notes[i].code, LVN_ITEMCHANGED);
        EXPECT_EQ(parent.notes[i].id, 7);
        EXPECT_EQ(parent.notes[i].item, want[i].item) << i;
        EXPECT_EQ(parent.notes[i].newState, want[i].newState) << i;
        EXPECT_EQ(parent.notes[i].oldState, want[i].oldState) << i;
    }
    parent.notes.clear();
    table->horizontalHeader()->resizeSection(1, 77);
    ASSERT_FALSE(parent.notes.empty());
    // Just the last note is checked, so a resize may report more than one change.
    EXPECT_EQ(parent.notes.back().code, HDN_ITEMCHANGEDW);
    EXPECT_EQ(parent.notes.back().item, 1);
    EXPECT_EQ(parent.notes.back().width, 77);
    parent.notes.clear();
    // visualRect is in the coordinates of the viewport, which is why the click goes to the
    // viewport and not to the table.
    const QRect cell = table->visualRect(table->model()->index(0, 1));
    clickFace(table->viewport(), cell.center());
    bool clicked = false;
    // The click may also change the selection, so NM_CLICK is searched for rather than expected at
    // a fixed place.
    for (const auto& n : parent.notes)
        if (n.code == NM_CLICK) {
            clicked = true;
            EXPECT_EQ(n.item, 0);
            EXPECT_EQ(n.sub, 1);
        }
    EXPECT_TRUE(clicked);
    // Gone with its window: its signals reach nobody.
    DestroyWindow(t);
    EXPECT_FALSE(IsWindow(t));
}

TEST_F(Hosted, AnyWidgetIsAChildWindowWithItsId) {
    QWidget* made = nullptr;
    const HWND w = CreateWidgetWindow(parent.hwnd(), 9, QRect(5, 6, 70, 30), WS_VISIBLE, [&](QWidget* p, WidgetWindow& self) {
        auto* b = new QPushButton("x", p);
        // The window already has its handle while its widget is being made. The handle is captured
        // by value, so the slot does not depend on the reference to self.
        const HWND h = self.hwnd();
        QObject::connect(b, &QPushButton::clicked, b, [h] { commandParent(h, 5); });
        made = b;
        return b;
    });
    ASSERT_TRUE(w);
    EXPECT_EQ(windowFromHandle(w)->widget(), made);
    EXPECT_EQ(GetDlgCtrlID(w), 9);
    EXPECT_EQ(GetParent(w), parent.hwnd());
    EXPECT_EQ(made->geometry(), QRect(5, 6, 70, 30));
    static_cast<QPushButton*>(made)->click();
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(parent.notes[0].code, 5u);
    EXPECT_EQ(parent.notes[0].id, 9);
    // Without a parent and a maker there is no window, and the answer is the null handle.
    EXPECT_EQ(CreateWidgetWindow(0, 1, QRect(), 0, nullptr), 0u);
    DestroyWindow(w);
}
