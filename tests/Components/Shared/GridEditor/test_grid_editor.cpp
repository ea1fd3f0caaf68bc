// The grid wrapper's in-place editor: where it opens (3 pixels left of and above
// the cell, as large as it), its font, what fixed rows and columns do with an
// open editor, and a second cell writing the first one back.
#include <FlexGrid.h>

#include <MSFlexGrid.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace kuv;
using kuv::flexgrid::FlexGridCtrl;

namespace {

// Gives each test a shown parent window with a grid of 4 rows and 3 columns, driven in two ways:
// through the wrapper under test, and through the control behind it, which supplies cell positions
// and a second view of the properties.
class GridEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // The control class has to be registered before Create can make a window of it.
        flexgrid::registerFlexGridControl();
        parent.create(0, QRect(0, 0, 500, 300), 0, 0, QStringLiteral("Таблица"));
        ShowWindow(parent.hwnd(), SW_SHOW);
        ASSERT_TRUE(grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, QRect(10, 10, 460, 260), parent.hwnd(), 1));
        // Borrowed from the window handle and not deleted here. It is the control itself, so
        // reading from it shows what really arrived there, apart from the wrapper.
        ctrl = dynamic_cast<FlexGridCtrl*>(windowFromHandle(grid.hwnd()));
        ASSERT_NE(ctrl, nullptr);
        grid.SetRows(4);
        grid.SetCols(3);
        // Each cell holds its own row and column, so "21" in a test is the text of row 2, column
        // 1.
        for (std::int32_t r = 0; r < 4; ++r)
            for (std::int32_t c = 0; c < 3; ++c) grid.SetTextMatrix(r, c, QStringLiteral("%1%2").arg(r).arg(c));
    }
    void TearDown() override {
        // The grid is a child of parent, so it goes first.
        grid.Destroy();
        parent.destroy();
    }
    // The mouse over a cell (what a double-click there leaves as the cell to edit).
    void over(std::int32_t row, std::int32_t col) {
        const QPoint at = ctrl->cellRect(row, col).center();
        SendMessage(grid.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x(), at.y()));
    }
    // Sends the double-click with no mouse move before it, so the message's own position has to be
    // enough to find the cell.
    void doubleClickOnly(std::int32_t row, std::int32_t col) {
        const QPoint at = ctrl->cellRect(row, col).center();
        SendMessage(grid.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x(), at.y()));
    }
    // The editor is a child of the grid with a fixed id, so it is looked up anew each time and no
    // handle is kept after it closes.
    HWND editor() const { return GetDlgItem(grid.hwnd(), CMSFlexGrid::kEditorId); }
    QLineEdit* line() const {
        auto* e = dynamic_cast<Edit*>(windowFromHandle(editor()));
        return e ? e->lineEdit() : nullptr;
    }
    // Here WM_SETTEXT carries the address of a QString, not of a character buffer. SendMessage
    // returns after the message is handled, so t lives long enough; a posted message would not
    // ensure that.
    void type(const QString& t) { SendMessage(editor(), WM_SETTEXT, 0, LPARAM(&t)); }

    Window parent;
    CMSFlexGrid grid;
    FlexGridCtrl* ctrl = nullptr;
};

TEST_F(GridEditor, OpensOverTheCellWithItsTextSelected) {
    // A width of its own for column 1, so the editor has to follow the real cell and not a default
    // size.
    grid.SetColWidth(1, 1500);
    over(2, 1);
    grid.BeginCellEdit();
    ASSERT_TRUE(IsWindow(editor()));
    EXPECT_EQ(GetParent(editor()), grid.hwnd());
    EXPECT_EQ(grid.GetRow(), 2) << "the cell to edit becomes the current cell";
    EXPECT_EQ(grid.GetCol(), 1);
    EXPECT_EQ(grid.editRow(), 2);
    EXPECT_EQ(grid.editCol(), 1);
    const QRect cell = ctrl->cellRect(2, 1);
    QRect r;
    GetWindowRect(editor(), &r);
    // GetWindowRect answers in screen coordinates while cellRect is relative to the grid, so the
    // corner is converted before the two are compared.
    const QPoint topLeft = ScreenToClient(grid.hwnd(), r.topLeft());
    EXPECT_EQ(topLeft, cell.topLeft() - QPoint(3, 3));
    EXPECT_EQ(r.size(), cell.size());
    EXPECT_EQ(grid.EditorRect(), QRect(cell.topLeft() - QPoint(3, 3), cell.size()));
    ASSERT_TRUE(line());
    EXPECT_EQ(line()->text(), QStringLiteral("21"));
    // The whole text is selected, so the first key typed replaces it.
    EXPECT_EQ(line()->selectedText(), QStringLiteral("21"));
    EXPECT_EQ(line()->font().pixelSize(), 14);
    EXPECT_EQ(line()->font().weight(), QFont::Normal);
    EXPECT_EQ(line()->font().styleHint(), QFont::SansSerif);
    type(QStringLiteral("новый"));
    grid.EndCellEdit();
    EXPECT_FALSE(IsWindow(editor()));
    EXPECT_FALSE(grid.editing());
    EXPECT_EQ(grid.GetTextMatrix(2, 1), QStringLiteral("новый"));
    grid.EndCellEdit();   // none open: nothing
    EXPECT_EQ(grid.GetTextMatrix(2, 1), QStringLiteral("новый"));
}

TEST_F(GridEditor, FixedRowsAndColumns) {
    over(1, 1);
    grid.BeginCellEdit();
    type(QStringLiteral("a"));
    // The title row opens nothing and leaves the open editor open.
    over(0, 2);
    grid.BeginCellEdit();
    doubleClickOnly(0, 1);
    EXPECT_TRUE(IsWindow(editor()));
    // Typed text stays in the editor until it closes; the cell still reads "11" although "a" was
    // typed.
    EXPECT_EQ(grid.GetTextMatrix(1, 1), QStringLiteral("11"));
    // The fixed column writes the open editor back and opens none.
    over(2, 0);
    grid.BeginCellEdit();
    EXPECT_FALSE(IsWindow(editor()));
    EXPECT_EQ(grid.GetTextMatrix(1, 1), QStringLiteral("a"));
    // With no editor open, a double-click in the fixed column still opens none.
    doubleClickOnly(3, 0);
    EXPECT_FALSE(IsWindow(editor()));
}

TEST_F(GridEditor, ASecondCellWritesTheFirstBack) {
    doubleClickOnly(1, 1);
    type(QStringLiteral("first"));
    // Opening the editor on (3, 2) first writes "first" into (1, 1), with no EndCellEdit in
    // between.
    doubleClickOnly(3, 2);
    EXPECT_EQ(grid.GetTextMatrix(1, 1), QStringLiteral("first"));
    ASSERT_TRUE(line());
    EXPECT_EQ(line()->text(), QStringLiteral("32"));
    EXPECT_EQ(grid.editRow(), 3);
    EXPECT_EQ(grid.editCol(), 2);
    type(QStringLiteral("second"));
    // With a row and column given, the cell doesn't depend on where the mouse was last.
    grid.BeginCellEdit(2, 1);
    EXPECT_EQ(grid.GetTextMatrix(3, 2), QStringLiteral("second"));
    EXPECT_EQ(line()->text(), QStringLiteral("21"));
    grid.EndCellEdit();
    // Closing without typing writes the same text back, so the cell is unchanged.
    EXPECT_EQ(grid.GetTextMatrix(2, 1), QStringLiteral("21"));
    EXPECT_TRUE(GetChildWindows(grid.hwnd()).empty()) << "one editor at a time, gone when closed";
}

TEST_F(GridEditor, TheOtherPropertiesReachTheGrid) {
    EXPECT_EQ(grid.GetFixedRows(), 1);
    EXPECT_EQ(grid.GetFixedCols(), 1);
    EXPECT_TRUE(grid.SetRow(3));
    EXPECT_TRUE(grid.SetCol(2));
    EXPECT_EQ(grid.GetRow(), 3);
    EXPECT_EQ(grid.GetCol(), 2);
    EXPECT_TRUE(grid.SetCellBackColor(0x123456));
    // Read from the control, not the wrapper, so a value merely remembered by the wrapper would
    // not pass.
    EXPECT_EQ(ctrl->GetCellBackColor(), 0x123456u);
    EXPECT_TRUE(grid.SetRedraw(0));
    EXPECT_EQ(ctrl->GetRedraw(), 0);
    EXPECT_TRUE(grid.SetTopRow(2));
    EXPECT_EQ(ctrl->GetTopRow(), 2);
    over(3, 1);
    // The top row was moved to 2 just before; the mouse row is still the grid's own row number,
    // not a count from the top of the view.
    EXPECT_EQ(grid.GetMouseRow(), 3);
    EXPECT_EQ(grid.GetMouseCol(), 1);
    // The grid has rows 0 to 3, so 9 is refused and the current row stays 3.
    EXPECT_FALSE(grid.SetRow(9)) << "outside the grid: nothing changes";
    EXPECT_EQ(grid.GetRow(), 3);
    EXPECT_EQ(GetWindowText(grid.hwnd()), QStringLiteral("grid"));
}

} // namespace
