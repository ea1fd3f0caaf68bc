#pragma once
// The grid control "MSFlexGridLib.MSFlexGrid.1": a table of cell texts with fixed
// (header) rows and columns at the top and left, a current cell, column widths and
// row heights in twips, and the mouse events of the control. It shows the cells
// and has no editing of its own (owners lay an editor over a cell, using the
// mouse cell and the current cell's geometry).
//
// Dispatch ids (properties; indices first, the value last):
//   4 Rows, 5 Cols, 6 FixedRows, 7 FixedCols, 8 TopRow, 10 Row, 11 Col (I4, get/put);
//   27 MouseRow, 28 MouseCol (I4, get: the cell under the last mouse message);
//   29 CellLeft, 30 CellTop, 31 CellWidth, 32 CellHeight (I4, get: the current cell in twips);
//   38 CellBackColor (UI4 COLORREF, get/put: the current cell's background);
//   52 Redraw (I4, get/put: painting on when not 0);
//   56 ColAlignment (column I4, I2, get/put); 57 ColWidth (column I4, I4 twips, get/put;
//   -1 the default width); 65 TextMatrix (row I4, column I4, BSTR, get/put).
// A row or column outside the grid is an error (DISP_E_BADINDEX), as are negative
// counts and grids of more than kMaxCells cells; nothing changes then.
// Events: -600 Click, -601 DblClick (no arguments); -605 MouseDown, -607 MouseUp
// (button I2: 1 left, 2 right, 4 middle; shift I2: 1 Shift, 2 Ctrl; x I4, y I4 in
// the grid's pixels). A left press on a cell outside the fixed rows and columns
// makes it the current cell; the arrow keys move the current cell. A disabled grid
// takes no input.
//
// Every call reaches the process's journal with the arguments as the caller
// passed them (their variant types kept), so tests see what a host wrote.
#include <ControlJournal.h>

#include <kuv/control.h>

#include <QPoint>

#include <map>
#include <vector>

namespace kuv::flexgrid {

constexpr const char* kFlexGridProgId = "MSFlexGridLib.MSFlexGrid.1";
constexpr const char* kFlexGridClsid = "{6262D3A0-531B-11CF-91F6-C2863C385E30}";

enum : DISPID {
    GRID_ROWS = 4, GRID_COLS = 5, GRID_FIXEDROWS = 6, GRID_FIXEDCOLS = 7, GRID_TOPROW = 8, GRID_ROW = 10,
    GRID_COL = 11, GRID_MOUSEROW = 27, GRID_MOUSECOL = 28, GRID_CELLLEFT = 29, GRID_CELLTOP = 30,
    GRID_CELLWIDTH = 31, GRID_CELLHEIGHT = 32, GRID_CELLBACKCOLOR = 38, GRID_REDRAW = 52, GRID_COLALIGNMENT = 56,
    GRID_COLWIDTH = 57, GRID_TEXTMATRIX = 65,
};
enum : DISPID {
    GRID_EVENT_CLICK = -600, GRID_EVENT_DBLCLICK = -601, GRID_EVENT_MOUSEDOWN = -605, GRID_EVENT_MOUSEUP = -607,
};

constexpr std::int32_t kDefaultColWidth = 960;    // twips
constexpr std::int32_t kDefaultRowHeight = 240;   // twips
constexpr std::int64_t kMaxCells = 1 << 20;

// One call into a control: its window, the dispatch id, the invoke flags and the
// arguments as passed.
using GridCall = kuv::ControlCall;

class KUV_API FlexGridCtrl : public Control {
    KUV_DECLARE_DISPATCH()
public:
    FlexGridCtrl();
    ~FlexGridCtrl() override;

    static const CLSID& classId();

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::int32_t GetRows() const { return m_nRows; }
    void SetRows(std::int32_t v);
    std::int32_t GetCols() const { return m_nCols; }
    void SetCols(std::int32_t v);
    std::int32_t GetFixedRows() const { return m_nFixedRows; }
    void SetFixedRows(std::int32_t v);
    std::int32_t GetFixedCols() const { return m_nFixedCols; }
    void SetFixedCols(std::int32_t v);
    std::int32_t GetTopRow() const { return m_nTopRow; }
    void SetTopRow(std::int32_t v);
    std::int32_t GetRow() const { return m_nRow; }
    void SetRow(std::int32_t v);
    std::int32_t GetCol() const { return m_nCol; }
    void SetCol(std::int32_t v);
    std::int32_t GetMouseRow() const { return m_nMouseRow; }
    std::int32_t GetMouseCol() const { return m_nMouseCol; }
    std::int32_t GetCellLeft() const;
    std::int32_t GetCellTop() const;
    std::int32_t GetCellWidth() const;
    std::int32_t GetCellHeight() const;
    std::uint32_t GetCellBackColor() const;
    void SetCellBackColor(std::uint32_t v);
    std::int32_t GetRedraw() const { return m_nRedraw; }
    void SetRedraw(std::int32_t v);
    std::int16_t GetColAlignment(std::int32_t col) const;
    void SetColAlignment(std::int32_t col, std::int16_t v);
    std::int32_t GetColWidth(std::int32_t col) const;
    void SetColWidth(std::int32_t col, std::int32_t v);
    QString GetTextMatrix(std::int32_t row, std::int32_t col) const;
    void SetTextMatrix(std::int32_t row, std::int32_t col, const QString& text);

    // Twips per pixel of the grid's screen (15 at 96 dots per inch).
    int twipsPerPixel() const;
    // The cell under a point of the grid (row, column; -1 outside the cells).
    QPoint cellAt(QPoint p) const;
    // The rectangle of a cell in the grid's pixels (empty when it is scrolled away).
    QRect cellRect(std::int32_t row, std::int32_t col) const;

    // Every call of every grid in this process, in order.
    static std::vector<GridCall> journal();
    static void clearJournal();
    // Live controls of this class in the process.
    static int liveCount();

private:
    void resize(std::int32_t rows, std::int32_t cols);
    void checkRow(std::int32_t row) const;
    void checkCol(std::int32_t col) const;
    std::size_t index(std::int32_t row, std::int32_t col) const { return std::size_t(row) * std::size_t(m_nCols) + std::size_t(col); }
    int rowTop(std::int32_t row) const;    // pixels; -1 when scrolled away
    int colLeft(std::int32_t col) const;
    int colWidthPx(std::int32_t col) const;
    int rowHeightPx() const;
    void mouseButton(UINT msg, WPARAM w, LPARAM l);
    void paint();
    void repaint();

    std::int32_t m_nRows = 2, m_nCols = 2, m_nFixedRows = 1, m_nFixedCols = 1;
    std::int32_t m_nTopRow = 1, m_nRow = 1, m_nCol = 1;
    std::int32_t m_nMouseRow = 0, m_nMouseCol = 0;
    std::int32_t m_nRedraw = 1;
    std::vector<QString> m_cells;
    std::vector<std::int32_t> m_colWidths;      // twips, -1 the default
    std::vector<std::int16_t> m_colAlignment;
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> m_backColors;
};

// Makes the control creatable by CLSID and ProgID in this process; also done
// when the library loads. Calling it from a program keeps the library linked.
KUV_API void registerFlexGridControl();
// Withdraws the class again (a host without the control).
KUV_API void revokeFlexGridControl();

} // namespace kuv::flexgrid
