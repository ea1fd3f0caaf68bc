// The Curveboard plotter stand-in by itself: arrays copied at the point count,
// the time axis, autoscale over the present arrays, the cursor by click, the
// read-out from the host's templates and the data copied to the clipboard.
#include <CurveboardCtrl.h>

#include <kuv/control.h>
#include <kuv/window.h>

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::curveboard;

namespace {

// Creates a real control in a 400 by 300 parent window for each test. Tests drive it through
// dispatch calls, as a host would, and look at the results through `board`, a plain pointer into
// the control that is valid only while its window lives.
class Curveboard : public ::testing::Test {
protected:
    void SetUp() override {
        registerCurveboardControl();
        parent.create(0, QRect(0, 0, 400, 300), WS_VISIBLE);
        ASSERT_TRUE(SUCCEEDED(CreateControl(QString::fromUtf16(CURVEBOARD_PROGID), WS_CHILD | WS_VISIBLE,
                                            QRect(0, 0, 400, 300), parent.hwnd(), 1001, nullptr, &control)));
        board = CurveboardCtrl::fromWindow(control->hwnd());
        ASSERT_NE(board, nullptr);
    }
    void TearDown() override {
        // googletest runs TearDown even when SetUp failed, so the control may be null here. The
        // child window goes before the parent.
        if (control && IsWindow(control->hwnd())) DestroyWindow(control->hwnd());
        control.reset();
        parent.destroy();
    }
    template <class T>
    void put(DISPID id, T v) { ASSERT_EQ(putProperty(control.get(), id, v), S_OK) << id; }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // call the test goes on with whatever r holds.
    Variant call(DISPID id, std::vector<Variant> args = {}) {
        Variant r;
        EXPECT_EQ(invokeArgs(control.get(), id, DISPATCH_METHOD, args.data(), unsigned(args.size()), &r), S_OK) << id;
        return r;
    }
    // Arrays travel as bare addresses without a length. CB_POINTS must therefore be set first, and
    // the array must hold at least that many floats.
    static Variant address(const void* p) { return Variant::fromIntPtr(std::intptr_t(p)); }

    Window parent;
    ComPtr<Control> control;
    CurveboardCtrl* board = nullptr;
};

} // namespace

TEST_F(Curveboard, CopiesThePointCountOfEachArrayDuringTheCall) {
    std::vector<float> x = {1, 2, 3, 4, 5}, y = {5, 4, 3, 2, 1};
    put(CB_POINTS, std::int32_t(3));
    call(CB_SETXYZ, {address(x.data()), address(y.data()), address(nullptr)});
    // Changed after the call: xs() must still start with 1, which shows that the control took a
    // copy.
    x[0] = 100;
    EXPECT_EQ(board->xs(), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(board->ys(), std::vector<float>({5, 4, 3}));
    EXPECT_FALSE(board->present(2));
    // A point count out of range reads nothing beyond the bounds.
    put(CB_POINTS, std::int32_t(-4));
    call(CB_SETX, {address(x.data())});
    // With a negative count the array is empty but still counts as present; only CB_CLEAR makes it
    // absent.
    EXPECT_TRUE(board->xs().empty());
    EXPECT_TRUE(board->present(0));
    call(CB_CLEAR);
    EXPECT_FALSE(board->present(0) || board->present(1));
    EXPECT_EQ(board->cursor(), -1);
}

TEST_F(Curveboard, ReadsOutTheCursorPointThroughTheTemplates) {
    std::vector<float> x = {0.5f, -1.5f, 2.25f};
    put(CB_POINTS, std::int32_t(3));
    // The points lie at times -3, -2 and -1, so the last one reads out as -1 with the value 2.25.
    put(CB_TMIN, -3.0f);
    put(CB_TIMESTEP, 1.0f);
    call(CB_SETX, {address(x.data())});
    call(CB_XFORMAT, {Variant(QStringLiteral("U = %.2f В"))});
    call(CB_TFORMAT, {Variant(QStringLiteral("Точка = %.0f %n"))});   // not a template: shown as it is
    // XT: the last point by default.
    EXPECT_EQ(board->readout(), QStringLiteral("Точка = %.0f %n    U = 2.25 В"));
    call(CB_TFORMAT, {Variant(QStringLiteral("Точка = %.0f "))});
    EXPECT_EQ(board->readout(), QStringLiteral("Точка = -1    U = 2.25 В"));
    // A click picks the nearest point (only while enabled).
    put(CB_TSTART, -3.0f);
    put(CB_TLENGTH, 2.0f);
    put(CB_XSTART, -2.0f);
    put(CB_XLENGTH, 5.0f);
    EnableWindow(control->hwnd(), false);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 150));
    // The click on the disabled window is ignored, so the cursor is still at the last point.
    EXPECT_EQ(board->cursor(), 2);
    EnableWindow(control->hwnd(), true);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 150));
    EXPECT_EQ(board->cursor(), 0);
    EXPECT_EQ(board->readout(), QStringLiteral("Точка = -3    U = 0.50 В"));
}

TEST_F(Curveboard, AutoscaleFitsThePresentArraysAndTheTime) {
    std::vector<float> x = {-4, 6, NAN, 1}, z = {2, 2, 2, 2};
    put(CB_POINTS, std::int32_t(4));
    put(CB_TMIN, 0.0f);
    put(CB_TIMESTEP, 0.5f);
    call(CB_SETXYZ, {address(x.data()), address(nullptr), address(z.data())});
    const float yStart = board->m_yStart, yLen = board->m_yLen;
    call(CB_AUTOSCALE);
    // NAN is skipped, so X runs from -4 to 6. A margin of 5% of that range on each side gives a
    // start of -4.5 and a length of 11.
    EXPECT_FLOAT_EQ(board->m_xStart, -4.5f);
    EXPECT_FLOAT_EQ(board->m_xLen, 11.0f);
    // Z is constant and has no range of its own; the window must still open around 2.
    EXPECT_LT(board->m_zStart, 2.0f);
    EXPECT_GT(board->m_zStart + board->m_zLen, 2.0f);
    EXPECT_EQ(board->m_yStart, yStart);   // Y is absent: kept
    EXPECT_EQ(board->m_yLen, yLen);
    EXPECT_FLOAT_EQ(board->m_tStart, 0.0f);
    // Four points are three steps of 0.5, and time gets no margin.
    EXPECT_FLOAT_EQ(board->m_tLen, 1.5f);
}

TEST_F(Curveboard, CopiesItsDataAndPictureToTheClipboard) {
    std::vector<float> x = {1.5f, 2}, y = {-3, 4.25f};
    put(CB_POINTS, std::int32_t(2));
    put(CB_TMIN, 0.0f);
    put(CB_TIMESTEP, 0.001f);
    call(CB_SETX, {address(x.data())});
    call(CB_SETY, {address(y.data())});
    call(CB_COPYDATA);
    // One line for each point: time, X and Y with six decimals, separated by tabs and ended by CR
    // LF. Z was never set and gets no column.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("0.000000\t1.500000\t-3.000000\r\n0.001000\t2.000000\t4.250000\r\n"));
    call(CB_COPYPICTURE);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(400, 300));
}
