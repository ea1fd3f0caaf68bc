// The polar chart stand-in: graphs by selection, bounded points and graphs, the
// data text the clipboard copy gives, the cursor from a click and its read-out.
#include <PolarCtrl.h>

#include <ChartArrays.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <limits>

using namespace kuv;
using namespace kuv::polar;

namespace {

// Hosts the control in a real window, because the click test sends it mouse messages. Tests drive
// it through properties and methods as a host would, and use p to look at the resulting state
// directly.
class Polar : public ::testing::Test {
protected:
    void SetUp() override {
        registerPolarControl();
        ASSERT_TRUE(window.create(0, QRect(0, 0, 300, 300), WS_VISIBLE));
        ASSERT_EQ(CreateControl(QString::fromUtf16(POLAR_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 300, 300),
                                window.hwnd(), 1001, nullptr, &control), S_OK);
        p = PolarCtrl::fromWindow(control->hwnd());
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        // The reference to the control is dropped before the parent window it was created in is
        // destroyed.
        control.reset();
        window.destroy();
    }
    // POLAR_VALUES carries no graph number: it writes to the graph selected by POLAR_GRAPH, so the
    // selection has to come first. It stays on i after the call, which later calls can build on.
    void graph(int i, std::vector<float> v, std::uint32_t colour = 0xFF) {
        putProperty(control.get(), POLAR_GRAPH, std::int32_t(i));
        putProperty(control.get(), POLAR_GRAPHCOLOR, colour);
        Variant r;
        ASSERT_EQ(callMethod(control.get(), POLAR_VALUES, &r, chart::floatArray(v)), S_OK);
        EXPECT_EQ(r.toInt(), 0);
    }

    Window window;
    ComPtr<Control> control;
    // Borrowed from the control's window, so it must not be used once TearDown has released the
    // control.
    PolarCtrl* p = nullptr;
};

// Arrays built element by element, not by the hosts' helper: R8 and I4 converted.
TEST_F(Polar, ArraysBuiltByHandAreTaken) {
    putProperty(control.get(), POLAR_GRAPHCOUNT, std::int32_t(2));
    putProperty(control.get(), POLAR_POINTS, std::int32_t(2));
    SafeArray r8(VT_R8, 2), i4(VT_I4, 2);
    r8.data<double>()[0] = 0.001, r8.data<double>()[1] = -7.5;
    i4.data<std::int32_t>()[0] = 3, i4.data<std::int32_t>()[1] = -4;
    Variant r;
    putProperty(control.get(), POLAR_GRAPH, std::int32_t(0));
    ASSERT_EQ(callMethod(control.get(), POLAR_VALUES, &r, Variant(r8)), S_OK);
    EXPECT_EQ(r.toInt(), 0);
    putProperty(control.get(), POLAR_GRAPH, std::int32_t(1));
    ASSERT_EQ(callMethod(control.get(), POLAR_VALUES, &r, Variant(i4)), S_OK);
    EXPECT_EQ(r.toInt(), 0);
    // The double 0.001 is narrowed to float on the way in, so the expected value is the float
    // literal 0.001f.
    EXPECT_EQ(p->graphs()[0].values, (std::vector<float>{0.001f, -7.5f}));
    EXPECT_EQ(p->graphs()[1].values, (std::vector<float>{3, -4}));
}

TEST_F(Polar, GraphsAndTheirDataText) {
    putProperty(control.get(), POLAR_GRAPHCOUNT, std::int32_t(2));
    putProperty(control.get(), POLAR_POINTS, std::int32_t(4));
    graph(0, {1, 2, 3, 4}, 0x0000FF);
    // Two values for four points. The angles step by 360 / 4 = 90 degrees, and the rows for 180
    // and 270 keep their tab but leave this graph's field empty.
    graph(1, {-1.5f, 0.25f});
    EXPECT_EQ(p->graphs()[0].color, 0x0000FFu);
    Variant text;
    ASSERT_EQ(getProperty(control.get(), POLAR_DATATEXT, &text), S_OK);
    EXPECT_EQ(text.toString(), QStringLiteral("0.000000\t1.000000\t-1.500000\n"
                                              "90.000000\t2.000000\t0.250000\n"
                                              "180.000000\t3.000000\t\n"
                                              "270.000000\t4.000000\t\n"));
    // A selection outside the graphs addresses nothing.
    putProperty(control.get(), POLAR_GRAPH, std::int32_t(5));
    Variant r;
    callMethod(control.get(), POLAR_VALUES, &r, chart::floatArray(std::vector<float>{9}));
    EXPECT_EQ(r.toInt(), -1);
    callMethod(control.get(), POLAR_VALUEFORMAT, &r, QStringLiteral("x"));
    EXPECT_EQ(r.toInt(), -1);
    // Bounds.
    putProperty(control.get(), POLAR_GRAPHCOUNT, std::int32_t(100000));
    // Counts out of range are clamped, not refused: 100000 graphs become kMaxGraphs and -1 becomes
    // 0, while the points never go below 1.
    EXPECT_EQ(p->GetGraphCount(), PolarCtrl::kMaxGraphs);
    putProperty(control.get(), POLAR_GRAPHCOUNT, std::int32_t(-1));
    EXPECT_EQ(p->GetGraphCount(), 0);
    putProperty(control.get(), POLAR_POINTS, std::int32_t(0));
    EXPECT_EQ(p->GetPoints(), 1);
    // The oldest journal entry is the graph count, the property this test put first.
    EXPECT_EQ(p->journal().entries().front().id, POLAR_GRAPHCOUNT);
}

TEST_F(Polar, AClickPutsTheCursorOnTheNearestAngle) {
    putProperty(control.get(), POLAR_GRAPHCOUNT, std::int32_t(1));
    putProperty(control.get(), POLAR_POINTS, std::int32_t(8));
    graph(0, {0, 1, 2, 3, 4, 5, 6, 7});
    callMethod(control.get(), POLAR_ANGLEFORMAT, nullptr, QStringLiteral("Угол = %.1f°"));
    // Like the values, this format belongs to the selected graph; graph() above left graph 0
    // selected.
    callMethod(control.get(), POLAR_VALUEFORMAT, nullptr, QStringLiteral("A = %.3f В"));
    EnableWindow(control->hwnd(), true);
    // The right of the centre: 90 degrees clockwise from the top, point 2.
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 156));
    SendMessage(control->hwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(p->cursorPoint(), 2);
    EXPECT_EQ(p->readoutLines(), (QStringList{QStringLiteral("Угол = 90.0°"), QStringLiteral("A = 2.000 В")}));
    // Counter-clockwise: the right is 270 degrees, point 6.
    p->SetDirection(1);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 156));
    EXPECT_EQ(p->cursorPoint(), 6);
    // Outside the circle nothing changes.
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(p->cursorPoint(), 6);
}

} // namespace
