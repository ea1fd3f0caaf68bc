// The page window and its views: the interface switch, enabling controls,
// lookups of invalid records, the highlight, the page size and the operator
// page's drawing in design and run mode.
#include "app_fixture.h"

#include <kuv/protocol.h>

#include <QImage>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

class Views : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        makeFrame();
        pair = Guid::create().toString();
        open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("T"), true, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("T"), false, pair, {}},
                           Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("D"), false, {}, {}}}}));
        journal().clear();
    }
    const PageInfo& page() { return frame->common().m_pages.at(0); }
    CBasic* design() { return frame->viewOf(page().design); }
    CBasic* operate() { return frame->viewOf(page().operate); }
    Control* control(const char* caption, bool op) {
        return frame->common().m_components[std::size_t(recordOf(QString::fromLatin1(caption), op))].control.get();
    }
    QString pair;
};

} // namespace

TEST_F(Views, SwitchShowsTheOtherViewAndKeepsOperatorControlsDisabledInDesign) {
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_TRUE(IsWindowVisible(page().design) || GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    design()->SwitchInterface();
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_TRUE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
    operate()->SwitchInterface();
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    // Running, the operator controls are enabled and the switch leaves them so.
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_EQ(page().mode, QStringLiteral("operate"));
    EXPECT_TRUE(IsWindowEnabled(control("T", true)->hwnd()));
    operate()->EnableComponentsOf(false, page().operate);
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
    EXPECT_TRUE(IsWindowEnabled(control("D", false)->hwnd()));
    operate()->EnableComponentsOf(true, 0);
    EXPECT_FALSE(IsWindowEnabled(control("T", true)->hwnd()));
}

TEST_F(Views, TheOperatorInterfaceCheckFollowsTheViewThePageShows) {
    frame->ActivatePage(page().frame);
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_TRUE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));

    // A page that shows its operator view while its mode still says design.
    ShowWindow(page().design, SW_HIDE);
    ShowWindow(page().operate, SW_SHOW);
    ASSERT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_TRUE(frame->IsCommandChecked(ID_SWITCH_INTERFACE)) << "the view shown is the operator view";
    frame->OnCommand(ID_SWITCH_INTERFACE);      // the first F6 goes to the design view
    EXPECT_TRUE(GetWindowLong(page().design, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLong(page().operate, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(page().mode, QStringLiteral("design"));
    EXPECT_FALSE(frame->IsCommandChecked(ID_SWITCH_INTERFACE));

    // A run started from such a page ends in the operator view.
    ShowWindow(page().design, SW_HIDE);
    ShowWindow(page().operate, SW_SHOW);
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
    const std::int32_t size = std::int32_t(frame->common().m_components.size());
    EXPECT_EQ(design()->GetComponent(size), nullptr);
    EXPECT_EQ(design()->GetComponentWnd(-1), nullptr);
    const std::int32_t d = recordOf(QStringLiteral("D"));
    ASSERT_TRUE(design()->IsComponentValid(d));
    DestroyWindow(control("D", false)->hwnd());
    EXPECT_FALSE(design()->IsComponentValid(d));
    EXPECT_EQ(design()->GetComponent(d), nullptr);
    EXPECT_FALSE(design()->IsComponentEnabled(d));
}

TEST_F(Views, HighlightFlashesSixTimesInTheOperatorViewThenAsksForContacts) {
    const std::int32_t op = recordOf(QStringLiteral("T"), true);
    SendMessage(page().operate, WM_KUV_HIGHLIGHT, WPARAM(op), 0);
    EXPECT_EQ(frame->common().m_selection, std::vector<std::uint32_t>{std::uint32_t(op)});
    for (int i = 0; i < 8; ++i) SendMessage(page().operate, WM_TIMER, 2, 0);
    EXPECT_EQ(operate()->flashFills(), 6);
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
    SendMessage(page().frame, WM_SIZE, 0, MAKELPARAM(640, 480));
    EXPECT_EQ(page().rect, (HostRect{0, 0, 640, 480}));
    QRect r;
    GetClientRect(page().operate, &r);
    EXPECT_EQ(r.size(), QSize(640, 480));
    SendMessage(page().frame, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 480));
    EXPECT_EQ(page().rect, (HostRect{0, 0, 640, 480}));
}

TEST_F(Views, TheOperatorPageDrawsItsGridOnlyInDesignMode) {
    design()->SwitchInterface();
    QWidget* w = operate()->widget();
    ASSERT_TRUE(w);
    w->resize(200, 100);
    auto pixel = [&] { return w->grab().toImage().pixel(10, 55); };
    const QRgb background = qRgb(0xEF, 0xEF, 0xEF);
    EXPECT_NE(pixel(), background);
    frame->OnCommand(ID_RUN_STOP);
    w->resize(200, 100);
    EXPECT_EQ(pixel(), background);
}

TEST_F(Views, CoordinatesAndScrollSizes) {
    operate()->SetScrollPosition(30, 40);
    const HostRect r{100, 200, 150, 260};
    EXPECT_EQ(operate()->PageToClientRect(r, true, 0), (HostRect{70, 160, 120, 220}));
    EXPECT_EQ(operate()->PageToClientRect(r, false, 0), (HostRect{130, 240, 180, 300}));
    EXPECT_EQ(operate()->PageToClientRect(r, true, 1), (HostRect{70, 200, 120, 220}));
    EXPECT_EQ(operate()->PageToClientRect(r, false, 1), (HostRect{130, 200, 180, 300}));
    EXPECT_EQ(operate()->PageToClientRect(r, true, 2), r);
    EXPECT_EQ(design()->PageToClientRect(r, true, 0), r);
    operate()->SetScrollSizes(QSize(0, 0), QSize(0, 0), QSize(0, 0));
    EXPECT_EQ(operate()->scrollSizes().total, QSize(1, 1));
    operate()->SetScrollSizes(QSize(6500, 6500), QSize(0, -300), QSize(0, 0));
    EXPECT_EQ(operate()->scrollSizes().page, QSize(650, 300));
    EXPECT_EQ(operate()->scrollSizes().line, QSize(65, 30));
}
