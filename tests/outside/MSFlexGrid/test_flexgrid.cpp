// The grid control stand-in on its own: rows, columns and cell texts, fixed rows
// and columns, the current cell and its geometry in twips, errors outside the
// grid, mouse events and the call journal.
#include <MSFlexGrid.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace kuv;
using namespace kuv::flexgrid;

namespace {

// One event as the tests compare it: its id and the type and integer value of each argument. The
// default comparison includes the types, so a 16-bit 1 does not equal a 32-bit 1.
struct Fired {
    DISPID id;
    std::vector<std::pair<VARTYPE, std::int32_t>> args;
    bool operator==(const Fired&) const = default;
};

// Records events in the order they arrive. It expects the source id 7, which both CreateControl in
// the fixture and this check must share.
class Sink : public IEventSink {
public:
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        EXPECT_EQ(sourceId, 7);
        Fired f{id, {}};
        for (unsigned i = 0; i < p.count; ++i) f.args.push_back({p[i].vt(), p[i].toInt()});
        fired.push_back(f);
    }
    std::vector<Fired> fired;
};

// Gives each test a new grid in its own parent window. Calls through put and get take the dispatch
// route and reach the journal, while calls on grid go straight to the class and are not counted
// there.
class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        registerFlexGridControl();
        parent.create(0, QRect(0, 0, 400, 200), 0, 0, QStringLiteral("Таблица"));
        ASSERT_EQ(CreateControl(QString::fromLatin1(kFlexGridProgId), WS_CHILD | WS_VISIBLE, QRect(0, 0, 380, 180),
                                parent.hwnd(), 7, &sink, &control),
                  S_OK);
        grid = dynamic_cast<FlexGridCtrl*>(control.get());
        ASSERT_NE(grid, nullptr);
        // The journal belongs to the class, not to one grid, so it is emptied here to drop the
        // calls of earlier tests.
        FlexGridCtrl::clearJournal();
    }
    // The grid's reference is dropped while its parent window still exists; grid is a plain
    // pointer and is not valid after this.
    void TearDown() override {
        control.reset();
        parent.destroy();
    }
    // The arguments are taken by value because invokeArgs needs an array it can write to. Indexes
    // come first and the new value last, as in row, column, text.
    HRESULT put(DISPID id, std::vector<Variant> args) {
        return invokeArgs(control.get(), id, DISPATCH_PROPERTYPUT, args.data(), unsigned(args.size()), nullptr);
    }
    // A failed read is only reported, with its id, and the empty Variant is returned, because
    // ASSERT cannot be used in a function with a result.
    Variant get(DISPID id, std::vector<Variant> args = {}) {
        Variant r;
        EXPECT_EQ(invokeArgs(control.get(), id, DISPATCH_PROPERTYGET, args.data(), unsigned(args.size()), &r), S_OK)
            << id;
        return r;
    }
    void mouse(UINT msg, QPoint p, WPARAM keys = 0) { SendMessage(control->hwnd(), msg, keys, MAKELPARAM(p.x(), p.y())); }

    Window parent;
    Sink sink;
    ComPtr<Control> control;
    FlexGridCtrl* grid = nullptr;
};

} // namespace

TEST_F(Grid, RowsColumnsAndCellTextsKeepWhatStillFits) {
    // A new grid has two rows and two columns, the first of each fixed. These four reads count in
    // the journal total checked below.
    EXPECT_EQ(get(GRID_ROWS).toInt(), 2);
    EXPECT_EQ(get(GRID_COLS).toInt(), 2);
    EXPECT_EQ(get(GRID_FIXEDROWS).toInt(), 1);
    EXPECT_EQ(get(GRID_FIXEDCOLS).toInt(), 1);
    ASSERT_EQ(put(GRID_ROWS, {Variant(std::int32_t(4))}), S_OK);
    ASSERT_EQ(put(GRID_COLS, {Variant(std::int32_t(3))}), S_OK);
    ASSERT_EQ(put(GRID_TEXTMATRIX, {Variant(std::int32_t(3)), Variant(std::int32_t(2)), Variant(QStringLiteral("угол"))}), S_OK);
    ASSERT_EQ(put(GRID_TEXTMATRIX, {Variant(std::int32_t(1)), Variant(std::int32_t(1)), Variant(QStringLiteral("a"))}), S_OK);
    EXPECT_EQ(get(GRID_TEXTMATRIX, {Variant(std::int32_t(3)), Variant(std::int32_t(2))}).toString(), QStringLiteral("угол"));
    // Shrinking to two rows discards the text in row 3, and growing again brings back an empty
    // row. Cell 1, 1 lies inside both sizes and keeps its text.
    ASSERT_EQ(put(GRID_ROWS, {Variant(std::int32_t(2))}), S_OK);
    ASSERT_EQ(put(GRID_ROWS, {Variant(std::int32_t(4))}), S_OK);
    EXPECT_EQ(grid->GetTextMatrix(1, 1), QStringLiteral("a")) << "kept";
    EXPECT_EQ(grid->GetTextMatrix(3, 2), QString()) << "cut off and not brought back";

    // Outside the grid: an error, nothing changes.
    struct Bad { DISPID id; std::vector<Variant> args; };
    // The grid is 4 by 3 here and indexes start at 0, so row 4 and column 3 are the first ones
    // outside. The rest are negative numbers, a column count above the limit and more fixed rows
    // than there are rows.
    const Bad bad[] = {
        {GRID_TEXTMATRIX, {Variant(std::int32_t(4)), Variant(std::int32_t(0)), Variant(QStringLiteral("x"))}},
        {GRID_TEXTMATRIX, {Variant(std::int32_t(0)), Variant(std::int32_t(-1)), Variant(QStringLiteral("x"))}},
        {GRID_COLWIDTH, {Variant(std::int32_t(3)), Variant(std::int32_t(100))}},
        {GRID_ROW, {Variant(std::int32_t(9))}},
        {GRID_COL, {Variant(std::int32_t(-1))}},
        {GRID_ROWS, {Variant(std::int32_t(-1))}},
        {GRID_COLS, {Variant(std::int32_t(2000000))}},
        {GRID_FIXEDROWS, {Variant(std::int32_t(5))}},
    };
    for (const Bad& b : bad) EXPECT_EQ(put(b.id, b.args), DISP_E_EXCEPTION) << b.id;
    Variant r;
    std::vector<Variant> outside{Variant(std::int32_t(0)), Variant(std::int32_t(3))};
    EXPECT_EQ(invokeArgs(control.get(), GRID_TEXTMATRIX, DISPATCH_PROPERTYGET, outside.data(), 2, &r), DISP_E_EXCEPTION);
    // The size is read straight from the class, which shows that the refused puts changed nothing
    // and adds no entries to the journal.
    EXPECT_EQ(grid->GetRows(), 4);
    EXPECT_EQ(grid->GetCols(), 3);

    // The journal has every call with its arguments' types.
    const std::vector<GridCall> all = FlexGridCtrl::journal();
    // Five reads that succeed, six puts that succeed, the eight refused puts and the one refused
    // read make 20. A new put or get above this line changes the number.
    ASSERT_EQ(all.size(), 20u) << "every call, gets and failed puts too";
    EXPECT_FALSE(all[0].isPut());
    std::vector<GridCall> calls;
    // Keeping only the puts makes the positions predictable: 0 is the row count, 1 the column
    // count and 2 the first cell text.
    std::copy_if(all.begin(), all.end(), std::back_inserter(calls), [](const GridCall& c) { return c.isPut(); });
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].id, GRID_ROWS);
    EXPECT_EQ(calls[2].id, GRID_TEXTMATRIX);
    ASSERT_EQ(calls[2].args.size(), 3u);
    EXPECT_EQ(calls[2].args[2].vt(), VT_BSTR);
    EXPECT_EQ(calls[2].wnd, control->hwnd());
}

TEST_F(Grid, TheCurrentCellsGeometryIsInTwips) {
    ASSERT_EQ(put(GRID_ROWS, {Variant(std::int32_t(5))}), S_OK);
    ASSERT_EQ(put(GRID_COLS, {Variant(std::int32_t(4))}), S_OK);
    ASSERT_EQ(put(GRID_COLWIDTH, {Variant(std::int32_t(0)), Variant(std::int32_t(600))}), S_OK);
    ASSERT_EQ(put(GRID_COLWIDTH, {Variant(std::int32_t(1)), Variant(std::int32_t(1200))}), S_OK);
    ASSERT_EQ(put(GRID_ROW, {Variant(std::int32_t(2))}), S_OK);
    ASSERT_EQ(put(GRID_COL, {Variant(std::int32_t(2))}), S_OK);
    const int t = grid->twipsPerPixel();
    // Each width is cut to whole pixels before the sum, as integer division does here. At 15 twips
    // per pixel, 600 and 1200 twips are 40 + 80 = 120 pixels, or 1800 twips. Adding first and
    // dividing later could differ at other resolutions.
    EXPECT_EQ(get(GRID_CELLLEFT).toInt(), (600 / t + 1200 / t) * t);
    // Row 2 has two rows above it, the fixed one and row 1.
    EXPECT_EQ(get(GRID_CELLTOP).toInt(), 2 * (kDefaultRowHeight / t) * t);
    EXPECT_EQ(get(GRID_CELLWIDTH).toInt(), (kDefaultColWidth / t) * t);
    EXPECT_EQ(get(GRID_CELLHEIGHT).toInt(), (kDefaultRowHeight / t) * t);
    // The width property returns the twips as they were set, while the cell width above is cut to
    // whole pixels.
    EXPECT_EQ(get(GRID_COLWIDTH, {Variant(std::int32_t(2))}).toInt(), kDefaultColWidth);
    // Scrolling moves the rows below the fixed one.
    ASSERT_EQ(put(GRID_TOPROW, {Variant(std::int32_t(2))}), S_OK);
    // Row 2 now comes directly below the fixed row, so only one row height is left above it.
    EXPECT_EQ(get(GRID_CELLTOP).toInt(), 1 * (kDefaultRowHeight / t) * t);
    EXPECT_TRUE(grid->cellRect(1, 1).isEmpty()) << "scrolled away";
    // cellAt undoes cellRect and returns the row in x and the column in y, not a screen position.
    EXPECT_EQ(grid->cellAt(grid->cellRect(3, 1).center()), QPoint(3, 1));
}

TEST_F(Grid, MouseEventsAndTheCellsTheyTouch) {
    ASSERT_EQ(put(GRID_ROWS, {Variant(std::int32_t(3))}), S_OK);
    ASSERT_EQ(put(GRID_COLS, {Variant(std::int32_t(4))}), S_OK);
    const QPoint cell = grid->cellRect(2, 3).center();
    mouse(WM_LBUTTONDOWN, cell, MK_LBUTTON | MK_SHIFT);
    // The button-up carries only Shift, because the left button is no longer down by then.
    mouse(WM_LBUTTONUP, cell, MK_SHIFT);
    EXPECT_EQ(get(GRID_ROW).toInt(), 2);
    EXPECT_EQ(get(GRID_COL).toInt(), 3);
    EXPECT_EQ(get(GRID_MOUSEROW).toInt(), 2);
    EXPECT_EQ(get(GRID_MOUSECOL).toInt(), 3);
    const std::int32_t x = cell.x(), y = cell.y();
    // The arguments are button, modifier keys, x and y, the first two 16-bit and the positions
    // 32-bit client pixels. The left button and Shift are both 1. The click follows the button-up
    // and has no arguments.
    EXPECT_EQ(sink.fired, (std::vector<Fired>{{GRID_EVENT_MOUSEDOWN, {{VT_I2, 1}, {VT_I2, 1}, {VT_I4, x}, {VT_I4, y}}},
                                              {GRID_EVENT_MOUSEUP, {{VT_I2, 1}, {VT_I2, 1}, {VT_I4, x}, {VT_I4, y}}},
                                              {GRID_EVENT_CLICK, {}}}));

    // The right button and a fixed cell leave the current cell; the double click names the cell under the mouse.
    sink.fired.clear();
    const QPoint other = grid->cellRect(1, 1).center();
    mouse(WM_RBUTTONDOWN, other, MK_RBUTTON | MK_CONTROL);
    mouse(WM_RBUTTONUP, other, MK_CONTROL);
    const QPoint fixed = grid->cellRect(0, 2).center();
    // Row 0 is fixed, so a left press there must not move the current cell from 2, 3.
    mouse(WM_LBUTTONDOWN, fixed, MK_LBUTTON);
    mouse(WM_LBUTTONUP, fixed);
    EXPECT_EQ(get(GRID_ROW).toInt(), 2);
    EXPECT_EQ(get(GRID_COL).toInt(), 3);
    // Entry 0 is the right button going down and entry 1 its release. The right button and Ctrl
    // are both reported as 2.
    EXPECT_EQ(sink.fired.at(1), (Fired{GRID_EVENT_MOUSEUP, {{VT_I2, 2}, {VT_I2, 2}, {VT_I4, other.x()}, {VT_I4, other.y()}}}));
    mouse(WM_LBUTTONDBLCLK, other, MK_LBUTTON);
    EXPECT_EQ(sink.fired.back().id, GRID_EVENT_DBLCLICK);
    EXPECT_EQ(get(GRID_MOUSEROW).toInt(), 1);
    EXPECT_EQ(get(GRID_MOUSECOL).toInt(), 1);

    // The arrow keys move the current cell within the non-fixed ones.
    SendMessage(control->hwnd(), WM_KEYDOWN, VK_LEFT, 1);
    // From 2, 3, left goes to column 2 and the first up to row 1. The second up has no effect
    // because row 0 is fixed.
    SendMessage(control->hwnd(), WM_KEYDOWN, VK_UP, 1);
    SendMessage(control->hwnd(), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(get(GRID_ROW).toInt(), 1);
    EXPECT_EQ(get(GRID_COL).toInt(), 2);

    // A disabled grid takes no input.
    sink.fired.clear();
    EnableWindow(control->hwnd(), false);
    // The cell lies in row 2 and the current row is 1, so an accepted press would show in the row
    // as well as in the events.
    mouse(WM_LBUTTONDOWN, cell, MK_LBUTTON);
    mouse(WM_LBUTTONUP, cell);
    EXPECT_TRUE(sink.fired.empty());
    EXPECT_EQ(get(GRID_ROW).toInt(), 1);
}

// After the class is withdrawn, creation by its class id fails, and registering it again is enough
// to make it work. SetUp also registers the class, so other tests do not depend on this one
// getting to its end.
TEST_F(Grid, TheClassCanBeWithdrawnAndComesBack) {
    revokeFlexGridControl();
    ComPtr<Control> none;
    EXPECT_TRUE(FAILED(CreateControl(QString::fromLatin1(kFlexGridClsid), WS_CHILD, QRect(), parent.hwnd(), 8, nullptr,
                                     &none)));
    registerFlexGridControl();
    // The second grid is a local reference, released when the test body ends and so before
    // TearDown destroys the parent window.
    ComPtr<Control> again;
    EXPECT_EQ(CreateControl(QString::fromLatin1(kFlexGridClsid), WS_CHILD, QRect(), parent.hwnd(), 8, nullptr, &again),
              S_OK);
}
