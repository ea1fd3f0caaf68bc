// The page window and its views: the interface switch, enabling controls,
// lookups of invalid records, the highlight, the page size, the operator
// page's drawing in design and run mode, and its scroll bars.
#include "app_fixture.h"

#include <Ribbon.h>

#include <kuv/commctrl.h>
#include <kuv/protocol.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QWheelEvent>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// Every test starts from one project with a single page: an operator and a design component, both
// captioned T and sharing one identifier, and a design component D that has no partner.
class Views : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        makeFrame();
        pair = Guid::create().toString();
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("T"), true, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("T"), false, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("D"), false, {}, {}}}}));
        // Entries written while the project opened are dropped, so a test can compare the journal
        // with an exact list.
        journal().clear();
    }
    // Looked up anew at each call, so mode, rect and window handles are read as they stand after
    // the last command.
    const PageInfo& page() { return frame->common().m_pages.at(0); }
    CBasic* design() { return frame->viewOf(page().design); }
    CBasic* operate() { return frame->viewOf(page().operate); }
    // The caption alone is ambiguous for T; `op` picks the operator or the design record. The
    // pointer is borrowed from the record and must not be deleted.
    Control* control(const char* caption, bool op) {
        return frame->common().m_components[std::size_t(recordOf(QString::fromLatin1(caption), op))].control.get();
    }
    QString pair;
};

} // namespace

TEST_F(Views, SwitchShowsTheOtherViewAndKeepsOperatorControlsDisabledInDesign) {
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    // IsWindowVisible also depends on the parent windows being shown. The WS_VISIBLE bit tells the
    // view's own state, so it is accepted here and checked alone further down.
    EXPECT_TRUE(IsWindowVisible(page().design) || GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    design()->SwitchInterface();
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_TRUE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    // Showing the operator view is not running: its controls stay disabled until a run starts.
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
    operate()->SwitchInterface();
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    // Running, the operator controls are enabled and the switch leaves them so.
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_TRUE(IsWindowEnabled(control("T", true)->hwnd()));
    // The window argument limits the call to one view, so D in the design view stays enabled.
    operate()->EnableComponentsOf(false, page().operate);
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
    EXPECT_TRUE(IsWindowEnabled(control("D", false)->hwnd()));
    // A zero window matches no component. T stays disabled, although the call asks to enable.
    operate()->EnableComponentsOf(true, 0);
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
}

TEST_F(Views, TheOperatorInterfaceCheckFollowsTheViewThePageShows) {
    // The switch command and its check mark work on the active page, so the page is activated
    // first.
    frame->ActivatePage(page().frame);
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_TRUE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));

    // A page that shows its operator view while its mode still says design.
    ShowWindow(page().design, SW_HIDE);
    // ShowWindow changes the windows behind the page's back: the operator view is now shown, while
    // `mode` still holds "design".
    ShowWindow(page().operate, SW_SHOW);
    ASSERT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_TRUE(frame->IsCommandChecked(ID_SWITCH_INTERFACE)) << "the view shown is the operator view";
    // The command goes by the view shown. Going by `mode` it would pick the operator view, which
    // is already there, and the first key press would seem to do nothing.
    frame->OnCommand(ID_SWITCH_INTERFACE);      // the first F6 goes to the design view
    EXPECT_TRUE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));

    // A run started from such a page ends in the operator view.
    ShowWindow(page().design, SW_HIDE);
    ShowWindow(page().operate, SW_SHOW);
    // Starting a run has to set the view and the mode outright. A toggle from the operator view
    // shown here would end in the design view.
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_TRUE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_TRUE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(Views, InvalidRecordsAreNeverHandedOut) {
    // The size is the first index past the table and -1 the one just below it, so both ends of the
    // range are tried.
    const std::int32_t size = std::int32_t(frame->common().m_components.size());
    EXPECT_EQ(design()->GetComponent(size), nullptr);
    EXPECT_EQ(design()->GetComponentWnd(-1), nullptr);
    const std::int32_t d = recordOf(QStringLiteral("D"));
    ASSERT_TRUE(design()->IsComponentValid(d));
    // The index was valid a moment ago; losing its window is enough to invalidate it. A range
    // check alone would still hand the component out.
    DestroyWindow(control("D", false)->hwnd());
    EXPECT_FALSE(design()->IsComponentValid(d));
    EXPECT_EQ(design()->GetComponent(d), nullptr);
    EXPECT_FALSE(design()->IsComponentEnabled(d));
}

TEST_F(Views, HighlightFlashesSixTimesInTheOperatorViewThenAsksForContacts) {
    const std::int32_t op = recordOf(QStringLiteral("T"), true);
    // The record's index travels in wParam. SendMessage returns once the view has handled it, so
    // the selection can be read at once.
    SendMessage(page().operate, WM_KUV_HIGHLIGHT, WPARAM(op), 0);
    EXPECT_EQ(frame->common().m_selection, std::vector<std::uint32_t>{std::uint32_t(op)});
    // The timer ticks are sent by hand, without waiting. Eight are sent for six expected fills, so
    // the last two show that the flashing stops by itself.
    for (int i = 0; i < 8; ++i) SendMessage(page().operate, WM_TIMER, 2, 0);
    EXPECT_EQ(operate()->flashFills(), 6);
    // Queued messages are run before the journal is read. The exact list also shows that the
    // contacts were asked for only once.
    pump();
    EXPECT_EQ(journalOf(QStringLiteral("contacts")), QStringList{QStringLiteral("contacts T 1 1")});
    // The design view does not flash.
    SendMessage(page().design, WM_KUV_HIGHLIGHT, WPARAM(recordOf(QStringLiteral("D"))), 0);
    SendMessage(page().design, WM_TIMER, 2, 0);
    EXPECT_EQ(design()->flashFills(), 0);
    // An index beyond the table only clears the selection.
    SendMessage(page().design, WM_KUV_HIGHLIGHT, WPARAM(1000), 0);
    EXPECT_TRUE(frame->common().m_selection.empty());
}

TEST_F(Views, PageSizeIsKeptAndAZeroWidthIgnored) {
    // The low word of lParam is the width and the high word the height. The views are resized
    // along with the page, the operator view too, although the page is in design mode.
    SendMessage(page().frame, WM_SIZE, 0, MAKELPARAM(640, 480));
    EXPECT_EQ(page().rect, (HostRect{0, 0, 640, 480}));
    QRect r;
    GetClientRect(page().operate, &r);
    EXPECT_EQ(r.size(), QSize(640, 480));
    // Minimizing reports a width of 0. Storing it would lose the page's size, so the 640 x 480
    // from before must remain.
    SendMessage(page().frame, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 480));
    EXPECT_EQ(page().rect, (HostRect{0, 0, 640, 480}));
}

TEST_F(Views, TheOperatorPageDrawsItsGridOnlyInDesignMode) {
    design()->SwitchInterface();
    QWidget* w = operate()->widget();
    ASSERT_TRUE(w);
    w->resize(200, 100);
    // Grabs the widget afresh at each call, so the same spot can be compared before and after the
    // run starts. The grid covers this spot in design mode.
    auto pixel = [&] { return w->grab().toImage().pixel(10, 55); };
    const QRgb background = qRgb(0xEF, 0xEF, 0xEF);
    EXPECT_NE(pixel(), background);
    frame->OnCommand(ID_RUN_STOP);
    // Set again after the run has started, so that both samples come from a view of the same size.
    w->resize(200, 100);
    EXPECT_EQ(pixel(), background);
}

TEST_F(Views, CoordinatesAndScrollSizes) {
    // With the view scrolled by (30, 40), page to client subtracts: 100 - 30 = 70 and 200 - 40 =
    // 160. The opposite direction adds: 130 and 240.
    operate()->SetScrollPosition(30, 40);
    const HostRect r{100, 200, 150, 260};
    EXPECT_EQ(operate()->PageToClientRect(r, true, 0), (HostRect{70, 160, 120, 220}));
    EXPECT_EQ(operate()->PageToClientRect(r, false, 0), (HostRect{130, 240, 180, 300}));
    // With 1 as the last argument the top edge keeps its 200 while the other three edges shift;
    // with 2 the whole rectangle is left alone.
    EXPECT_EQ(operate()->PageToClientRect(r, true, 1), (HostRect{70, 200, 120, 220}));
    EXPECT_EQ(operate()->PageToClientRect(r, false, 1), (HostRect{130, 200, 180, 300}));
    EXPECT_EQ(operate()->PageToClientRect(r, true, 2), r);
    // The design view was not scrolled, so its rectangle comes back unchanged.
    EXPECT_EQ(design()->PageToClientRect(r, true, 0), r);
    // An empty total is raised to 1 x 1.
    operate()->SetScrollSizes(QSize(0, 0), QSize(0, 0), QSize(0, 0));
    EXPECT_EQ(operate()->scrollSizes().total, QSize(1, 1));
    // A zero page size becomes a tenth of the total (6500 / 10 = 650) and a negative one loses its
    // sign (-300 gives 300). A zero line size is then a tenth of that page: 65 and 30.
    operate()->SetScrollSizes(QSize(6500, 6500), QSize(0, -300), QSize(0, 0));
    EXPECT_EQ(operate()->scrollSizes().page, QSize(650, 300));
    EXPECT_EQ(operate()->scrollSizes().line, QSize(65, 30));
}

TEST_F(AppTest, TheOperatorViewScrollsWithBarsOverItsContentAndNoFurther) {
    makeFrame();
    // Page 1 reaches beyond the view (its far component ends at 1562 x 1252); page 2 fits.
    Part near{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("N"), true, {}, {}};
    Part far{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("F"), true, {}, {}};
    far.left = 1500;
    far.top = 1200;
    open(ProjectText({{near, far}, {Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("S"), true, {}, {}}}}));
    // A widget counts as visible only when its parents are shown too, so without this `shown`
    // would be false for each bar.
    ShowWindow(frame->hwnd(), SW_SHOW);
    pump();
    CCommon& c = frame->common();
    auto view = [&](int page) { return frame->viewOf(c.m_pages.at(std::size_t(page)).operate); };
    auto shown = [&](int page, int bar) {
        QWidget* w = scrollBarWidget(view(page)->hwnd(), bar);
        return w && w->isVisible();
    };
    auto info = [&](int bar) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(view(0)->hwnd(), bar, &si);
        return si;
    };
    QWidget* face = view(0)->widget();
    // Positive notches scroll towards the content's end, negative ones back. Each notch is an
    // event of its own with an angle of 120, which Qt counts in eighths of a degree.
    auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(100, 100);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(at, face->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(face, &e);
        }
        pump();
    };
    const HWND farWindow = c.m_components[std::size_t(recordOf(QStringLiteral("F"), true))].control->hwnd();
    auto farBottomRight = [&] {
        QRect r;
        GetWindowRect(farWindow, &r);
        // QRect::bottomRight() is the last pixel inside the rectangle. Adding (1, 1) gives the
        // edge just past it, which can be compared directly with the client's width and height.
        return ScreenToClient(view(0)->hwnd(), r.bottomRight() + QPoint(1, 1));
    };
    auto operatorInterface = [&] {
        clickOn(frame->ribbon()->widgetOf(ID_SWITCH_INTERFACE));
        pump();
    };
    auto run = [&] {
        clickOn(frame->ribbon()->widgetOf(ID_RUN_STOP));
        pump();
    };

    // Design mode: both bars over the content, the client beside them.
    operatorInterface();
    ASSERT_EQ(c.m_pages[0].mode, QStringLiteral("operate"));
    ASSERT_TRUE(shown(0, SB_VERT) && shown(0, SB_HORZ));
    QRect client;
    GetClientRect(view(0)->hwnd(), &client);
    // If the view were as tall as the content, there would be nothing to scroll and the limits
    // below would prove nothing.
    ASSERT_LT(client.height(), 1252);
    // nMax is the last position, not a count: content of 1252 pixels runs from 0 to 1251. With
    // nPage equal to the client height, the furthest position is 1252 less that height.
    EXPECT_EQ(info(SB_VERT).nMax + 1, 1252);
    EXPECT_EQ(int(info(SB_VERT).nPage), client.height());
    EXPECT_EQ(info(SB_HORZ).nMax + 1, 1562);
    EXPECT_EQ(int(info(SB_HORZ).nPage), client.width());

    // The wheel stops where the content ends at the view's edge; the bar follows.
    wheel(100);
    EXPECT_EQ(view(0)->scrollPosition().y(), 1252 - client.height());
    EXPECT_EQ(farBottomRight().y(), client.height());
    EXPECT_EQ(info(SB_VERT).nPos, 1252 - client.height());
    // One notch moves 40 pixels, so three go back 120; the 100 notches before asked for 4000 and
    // were cut off at the end.
    wheel(-3);
    EXPECT_EQ(view(0)->scrollPosition().y(), 1252 - client.height() - 120);
    wheel(-100);
    EXPECT_EQ(view(0)->scrollPosition().y(), 0);
    // Across with Shift; then the bar's arrow, line by line, no further than the content's end.
    wheel(100, Qt::ShiftModifier);
    EXPECT_EQ(view(0)->scrollPosition().x(), 1562 - client.width());
    wheel(-1, Qt::ShiftModifier);
    EXPECT_EQ(view(0)->scrollPosition().x(), 1562 - client.width() - 40);
    QWidget* horizontal = scrollBarWidget(view(0)->hwnd(), SB_HORZ);
    // Three pixels from the bar's right end lies on its arrow button.
    const QPoint rightArrow(horizontal->width() - 3, horizontal->height() / 2);
    clickOn(horizontal, rightArrow);
    // The position was 40 short of the end and one click moves it 5, leaving 35. The twenty clicks
    // that follow ask for 100, so they must stop at the limit.
    EXPECT_EQ(view(0)->scrollPosition().x(), 1562 - client.width() - 35);
    for (int i = 0; i < 20; ++i) clickOn(horizontal, rightArrow);
    pump();
    EXPECT_EQ(view(0)->scrollPosition().x(), 1562 - client.width());
    EXPECT_EQ(farBottomRight().x(), client.width());
    EXPECT_EQ(info(SB_HORZ).nPos, 1562 - client.width());

    // A page that fits has none.
    frame->ActivatePage(c.m_pages[1].frame);
    operatorInterface();
    ASSERT_EQ(c.m_pages[1].mode, QStringLiteral("operate"));
    EXPECT_FALSE(shown(1, SB_VERT) || shown(1, SB_HORZ));
    frame->ActivatePage(c.m_pages[0].frame);

    // Running, the option "scroll bars" decides: off (the default), none and no scrolling.
    ASSERT_FALSE(frame->IsCommandChecked(ID_SCROLL_LINES));
    run();
    ASSERT_TRUE(frame->isRunning());
    EXPECT_FALSE(shown(0, SB_VERT) || shown(0, SB_HORZ));
    // Five notches would move the view 200 pixels if scrolling were allowed.
    wheel(5);
    EXPECT_EQ(view(0)->scrollPosition(), QPoint(0, 0));
    run();
    ASSERT_FALSE(frame->isRunning());
    // Stopping the run leaves the page in its design view, so the operator view has to be chosen
    // again before its bars are checked.
    operatorInterface();
    EXPECT_TRUE(shown(0, SB_VERT) && shown(0, SB_HORZ));
    // On: the bars, and the wheel bounded as in design mode (the run's page area is larger).
    clickOn(frame->ribbon()->widgetOf(ID_SCROLL_LINES));
    pump();
    ASSERT_TRUE(frame->IsCommandChecked(ID_SCROLL_LINES));
    run();
    ASSERT_TRUE(frame->isRunning());
    EXPECT_TRUE(shown(0, SB_VERT) && shown(0, SB_HORZ));
    wheel(100);
    // Measured again, because the height taken in design mode would give the wrong limit for the
    // run's larger area.
    GetClientRect(view(0)->hwnd(), &client);
    EXPECT_EQ(view(0)->scrollPosition().y(), 1252 - client.height());
    EXPECT_EQ(farBottomRight().y(), client.height());
    run();
}

TEST_F(AppTest, OnlyThePageOnTopIsPaintedTheOnesUnderItAreNot) {
    makeFrame();
    open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}},
                      {Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("B"), false, {}, {}}}}));
    const auto& pages = frame->common().m_pages;
    ASSERT_EQ(pages.size(), 2u);
    frame->face()->resize(1000, 700);
    frame->face()->show();
    frame->ActivatePage(pages[0].frame);
    pump(100);
    // Paints of each page window and of everything on it.
    struct Counter : QObject {
        // The two vectors run in parallel: paints[i] counts for pages[i].
        std::vector<QWidget*> pages;
        std::vector<int> paints;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                for (std::size_t i = 0; i < pages.size(); ++i)
                    if (auto* w = qobject_cast<QWidget*>(o); w && (w == pages[i] || pages[i]->isAncestorOf(w))) ++paints[i];
            // The event is only counted, not consumed, so painting goes on as usual.
            return false;
        }
    } counter;
    for (const PageInfo& p : pages) {
        // The page window is the parent of its design view. Counting from there takes in both
        // views and the components on them.
        QWidget* w = frame->viewOf(p.design)->widget()->parentWidget();
        ASSERT_TRUE(w);
        // Grabbing the frame's face reaches only widgets inside its own window, so a page in a
        // window of its own would make a zero count meaningless.
        ASSERT_EQ(w->window(), frame->face());
        counter.pages.push_back(w);
        counter.paints.push_back(0);
    }
    qApp->installEventFilter(&counter);
    for (std::size_t top : {0u, 1u}) {
        frame->ActivatePage(pages[top].frame);
        pump(50);
        // Paints caused by the activation are discarded after the pump; what is counted from here
        // comes from the grab.
        std::fill(counter.paints.begin(), counter.paints.end(), 0);
        frame->face()->grab();
        EXPECT_GT(counter.paints[top], 0) << "page " << top << " on top";
        // `1 - top` is the other page, which works because exactly two pages were asserted above.
        EXPECT_EQ(counter.paints[1 - top], 0) << "page " << 1 - top << " under page " << top;
    }
    qApp->removeEventFilter(&counter);
}
