/*
 * Implements a grid control that hosts drive through dispatch properties and that reports the
 * mouse through events. The cell texts lie in one row-by-row array, and resize is the one place
 * that rebuilds it and brings the fixed counts, current cell and top row back into range. Setters
 * check their indices before changing anything, then ask for a repaint, which waits while redraw
 * is off. Painting and hit testing share the same pixel geometry, derived from sizes in twips.
 * Dispatch calls are recorded in a journal common to the process before they are carried out.
 */
#include <MSFlexGrid.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kuv::flexgrid {

namespace {

class FlexGridFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto c = makeObject<FlexGridCtrl>();
        c->setClassId(FlexGridCtrl::classId());
        *out = c;
        return S_OK;
    }
};

ProcessJournal g_journal;
// Counts constructed controls less destroyed ones, over all threads.
std::atomic<int> g_live{0};

// Registers the class while the library's statics are being initialised. That works this early
// because classId builds its value on first use instead of relying on another global.
const bool g_registered = [] {
    registerFlexGridControl();
    return true;
}();

// A COLORREF keeps red in the lowest byte: 0x0000FF gives red 255, green 0, blue 0.
QColor colorOf(std::uint32_t cr) { return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF)); }

// Leaves by exception, so callers must check before they change any state.
[[noreturn]] void badIndex(const char* what, std::int32_t v) {
    throw DispatchException(QStringLiteral("%1 %2 is outside the grid").arg(QString::fromLatin1(what)).arg(v),
                            DISP_E_BADINDEX);
}

} // namespace

// Registers on each call, with no once-only guard, so the class can be brought back after
// revokeFlexGridControl.
void registerFlexGridControl() {
    CoRegisterClassObject(FlexGridCtrl::classId(), makeObject<FlexGridFactory>().get(),
                          QString::fromLatin1(kFlexGridProgId));
    (void)g_registered;
}

void revokeFlexGridControl() { CoRevokeClassObject(FlexGridCtrl::classId()); }

const CLSID& FlexGridCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromLatin1(kFlexGridClsid));
    return id;
}

const DispatchTable& FlexGridCtrl::staticDispatchTable() {
    using C = FlexGridCtrl;
    // A null setter makes a property read-only. The argument types listed for the mouse events
    // must match what mouseButton passes to fireEvent: two 16-bit values, then two 32-bit ones.
    static const DispatchTable t(nullptr, QStringLiteral("IMSFlexGrid"), {
        property<&C::GetRows, &C::SetRows>(GRID_ROWS, QStringLiteral("Rows")),
        property<&C::GetCols, &C::SetCols>(GRID_COLS, QStringLiteral("Cols")),
        property<&C::GetFixedRows, &C::SetFixedRows>(GRID_FIXEDROWS, QStringLiteral("FixedRows")),
        property<&C::GetFixedCols, &C::SetFixedCols>(GRID_FIXEDCOLS, QStringLiteral("FixedCols")),
        property<&C::GetTopRow, &C::SetTopRow>(GRID_TOPROW, QStringLiteral("TopRow")),
        property<&C::GetRow, &C::SetRow>(GRID_ROW, QStringLiteral("Row")),
        property<&C::GetCol, &C::SetCol>(GRID_COL, QStringLiteral("Col")),
        property<&C::GetMouseRow, nullptr>(GRID_MOUSEROW, QStringLiteral("MouseRow")),
        property<&C::GetMouseCol, nullptr>(GRID_MOUSECOL, QStringLiteral("MouseCol")),
        property<&C::GetCellLeft, nullptr>(GRID_CELLLEFT, QStringLiteral("CellLeft")),
        property<&C::GetCellTop, nullptr>(GRID_CELLTOP, QStringLiteral("CellTop")),
        property<&C::GetCellWidth, nullptr>(GRID_CELLWIDTH, QStringLiteral("CellWidth")),
        property<&C::GetCellHeight, nullptr>(GRID_CELLHEIGHT, QStringLiteral("CellHeight")),
        property<&C::GetCellBackColor, &C::SetCellBackColor>(GRID_CELLBACKCOLOR, QStringLiteral("CellBackColor")),
        property<&C::GetRedraw, &C::SetRedraw>(GRID_REDRAW, QStringLiteral("Redraw")),
        property<&C::GetColAlignment, &C::SetColAlignment>(GRID_COLALIGNMENT, QStringLiteral("ColAlignment")),
        property<&C::GetColWidth, &C::SetColWidth>(GRID_COLWIDTH, QStringLiteral("ColWidth")),
        property<&C::GetTextMatrix, &C::SetTextMatrix>(GRID_TEXTMATRIX, QStringLiteral("TextMatrix")),
    }, {
        event(GRID_EVENT_CLICK, QStringLiteral("Click"), {}),
        event(GRID_EVENT_DBLCLICK, QStringLiteral("DblClick"), {}),
        event(GRID_EVENT_MOUSEDOWN, QStringLiteral("MouseDown"), {VT_I2, VT_I2, VT_I4, VT_I4}),
        event(GRID_EVENT_MOUSEUP, QStringLiteral("MouseUp"), {VT_I2, VT_I2, VT_I4, VT_I4}),
    });
    return t;
}

FlexGridCtrl::FlexGridCtrl() {
    ++g_live;
    // Builds the arrays for the default 2 x 2 grid; until this runs they are empty and do not
    // match the counts.
    resize(m_nRows, m_nCols);
}

FlexGridCtrl::~FlexGridCtrl() { --g_live; }

int FlexGridCtrl::liveCount() { return g_live.load(); }

std::vector<GridCall> FlexGridCtrl::journal() { return g_journal.calls(); }

void FlexGridCtrl::clearJournal() { g_journal.clear(); }

HRESULT FlexGridCtrl::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    // Recorded before dispatch, so calls that then fail are in the journal as well.
    g_journal.record(hwnd(), id, flags, params);
    return Control::Invoke(id, flags, params, result, excep);
}

// ---- the table ------------------------------------------------------------------------------------------------------

void FlexGridCtrl::resize(std::int32_t rows, std::int32_t cols) {
    // All checks come before the first change, so a refused size leaves the grid as it was. The
    // product is taken in 64 bits because 65536 x 65536 would overflow 32. The limit is 1048576
    // cells: 1024 x 1024 passes, 1024 x 1025 does not.
    if (rows < 0) badIndex("Rows", rows);
    if (cols < 0) badIndex("Cols", cols);
    if (std::int64_t(rows) * std::int64_t(cols) > kMaxCells)
        throw DispatchException(QStringLiteral("a grid of %1 x %2 cells is too large").arg(rows).arg(cols),
                                DISP_E_BADINDEX);
    std::vector<QString> cells(std::size_t(rows) * std::size_t(cols));
    // index() uses the old column count, so m_nCols must not change until the texts have moved.
    // Going from 2 to 3 columns, cell (1, 0) moves from slot 2 to slot 3.
    if (!m_cells.empty())
        for (std::int32_t r = 0; r < std::min(rows, m_nRows); ++r)
            for (std::int32_t c = 0; c < std::min(cols, m_nCols); ++c)
                cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)] = std::move(m_cells[index(r, c)]);
    m_cells = std::move(cells);
    // Columns that stay keep their width and alignment; added ones start with the default width
    // and left alignment. A column cut off and added again has lost its settings.
    m_colWidths.resize(std::size_t(cols), -1);
    m_colAlignment.resize(std::size_t(cols), 0);
    // Colours of cells cut off are forgotten, so they do not reappear if the grid grows again.
    std::erase_if(m_backColors, [&](const auto& e) { return e.first.first >= rows || e.first.second >= cols; });
    m_nRows = rows;
    m_nCols = cols;
    m_nFixedRows = std::min(m_nFixedRows, rows);
    m_nFixedCols = std::min(m_nFixedCols, cols);
    // The lower bound is itself limited to the last row, since std::clamp needs bounds in order:
    // with 2 rows, both fixed, the bounds are 1 and 1. With no rows the current row is 0 although
    // no such row exists, so users of the current cell must still check it.
    m_nRow = std::clamp(m_nRow, std::min(m_nFixedRows, std::max(0, rows - 1)), std::max(0, rows - 1));
    m_nCol = std::clamp(m_nCol, std::min(m_nFixedCols, std::max(0, cols - 1)), std::max(0, cols - 1));
    m_nTopRow = std::clamp(m_nTopRow, std::min(m_nFixedRows, std::max(0, rows - 1)), std::max(0, rows - 1));
    repaint();
}

void FlexGridCtrl::checkRow(std::int32_t row) const {
    if (row < 0 || row >= m_nRows) badIndex("row", row);
}

void FlexGridCtrl::checkCol(std::int32_t col) const {
    if (col < 0 || col >= m_nCols) badIndex("column", col);
}

void FlexGridCtrl::SetRows(std::int32_t v) { resize(v, m_nCols); }
void FlexGridCtrl::SetCols(std::int32_t v) { resize(m_nRows, v); }

void FlexGridCtrl::SetFixedRows(std::int32_t v) {
    if (v < 0 || v > m_nRows) badIndex("FixedRows", v);
    m_nFixedRows = v;
    // The size is unchanged; the call is for its clamping. With 5 rows, raising the fixed rows
    // from 1 to 3 moves a current row of 1 to row 3.
    resize(m_nRows, m_nCols);
}

void FlexGridCtrl::SetFixedCols(std::int32_t v) {
    if (v < 0 || v > m_nCols) badIndex("FixedCols", v);
    m_nFixedCols = v;
    resize(m_nRows, m_nCols);
}

void FlexGridCtrl::SetTopRow(std::int32_t v) {
    checkRow(v);
    // A top row inside the fixed rows becomes the first row below them.
    m_nTopRow = std::max(v, m_nFixedRows);
    repaint();
}

// Accepts fixed rows, unlike the mouse and the arrow keys, so a host can select a header cell to
// colour it. The next resize moves the current row out of the fixed ones again where it can.
void FlexGridCtrl::SetRow(std::int32_t v) {
    checkRow(v);
    m_nRow = v;
    repaint();
}

void FlexGridCtrl::SetCol(std::int32_t v) {
    checkCol(v);
    m_nCol = v;
    repaint();
}

std::uint32_t FlexGridCtrl::GetCellBackColor() const {
    const auto it = m_backColors.find({m_nRow, m_nCol});
    return it == m_backColors.end() ? 0u : it->second;
}

void FlexGridCtrl::SetCellBackColor(std::uint32_t v) {
    // Needed although the current cell is clamped: a grid without rows or columns still has a
    // current cell of 0.
    checkRow(m_nRow);
    checkCol(m_nCol);
    m_backColors[{m_nRow, m_nCol}] = v & 0xFFFFFFu;
    repaint();
}

void FlexGridCtrl::SetRedraw(std::int32_t v) {
    // Stored before the repaint, so switching redraw on shows at once the changes made while it
    // was off.
    m_nRedraw = v;
    repaint();
}

std::int16_t FlexGridCtrl::GetColAlignment(std::int32_t col) const {
    checkCol(col);
    return m_colAlignment[std::size_t(col)];
}

void FlexGridCtrl::SetColAlignment(std::int32_t col, std::int16_t v) {
    checkCol(col);
    m_colAlignment[std::size_t(col)] = v;
    repaint();
}

std::int32_t FlexGridCtrl::GetColWidth(std::int32_t col) const {
    checkCol(col);
    const std::int32_t w = m_colWidths[std::size_t(col)];
    // The stored -1 stays as it is; callers read the default of 960 twips instead.
    return w < 0 ? kDefaultColWidth : w;
}

void FlexGridCtrl::SetColWidth(std::int32_t col, std::int32_t v) {
    checkCol(col);
    // Zero is allowed and leaves a column that takes no room and that cellAt never finds.
    if (v < -1) badIndex("width", v);
    m_colWidths[std::size_t(col)] = v;
    repaint();
}

QString FlexGridCtrl::GetTextMatrix(std::int32_t row, std::int32_t col) const {
    checkRow(row);
    checkCol(col);
    return m_cells[index(row, col)];
}

void FlexGridCtrl::SetTextMatrix(std::int32_t row, std::int32_t col, const QString& text) {
    checkRow(row);
    checkCol(col);
    m_cells[index(row, col)] = text;
    repaint();
}

// ---- geometry -------------------------------------------------------------------------------------------------------

int FlexGridCtrl::twipsPerPixel() const {
    // Without a widget 96 dots per inch are assumed, giving 15 twips per pixel; 120 give 12. The
    // outer limit of 1 keeps the divisions by this value valid on very dense screens.
    const int dpi = widget() ? widget()->logicalDpiX() : 96;
    return std::max(1, 1440 / std::max(1, dpi));
}

int FlexGridCtrl::colWidthPx(std::int32_t col) const {
    const std::int32_t w = m_colWidths[std::size_t(col)];
    // Rounds down to whole pixels: 960 twips are 64 pixels at 96 dots per inch, and 1000 are 66.
    return (w < 0 ? kDefaultColWidth : w) / twipsPerPixel();
}

int FlexGridCtrl::rowHeightPx() const { return kDefaultRowHeight / twipsPerPixel(); }

// There is no horizontal scrolling, so positions are counted from column 0.
int FlexGridCtrl::colLeft(std::int32_t col) const {
    int x = 0;
    for (std::int32_t c = 0; c < col && c < m_nCols; ++c) x += colWidthPx(c);
    return x;
}

// Fixed rows stay at the top and the top row follows directly below them. With 1 fixed row, top
// row 5 and rows 16 pixels high, row 0 is at 0, rows 1 to 4 give -1, row 5 is at 16 and row 6 at
// 32.
int FlexGridCtrl::rowTop(std::int32_t row) const {
    if (row < m_nFixedRows) return row * rowHeightPx();
    if (row < m_nTopRow) return -1;
    return (m_nFixedRows + row - m_nTopRow) * rowHeightPx();
}

QRect FlexGridCtrl::cellRect(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return {};
    const int top = rowTop(row);
    if (top < 0) return {};
    return QRect(colLeft(col), top, colWidthPx(col), rowHeightPx());
}

// The returned point holds the row in x and the column in y, the reverse of what the names
// suggest.
QPoint FlexGridCtrl::cellAt(QPoint p) const {
    QPoint cell(-1, -1);
    if (p.x() < 0 || p.y() < 0) return cell;
    int x = 0;
    for (std::int32_t c = 0; c < m_nCols; ++c) {
        x += colWidthPx(c);
        if (p.x() < x) {
            cell.setY(c);
            break;
        }
    }
    const int h = std::max(1, rowHeightPx());
    const int line = p.y() / h;
    const std::int32_t row = line < m_nFixedRows ? line : m_nTopRow + (line - m_nFixedRows);
    if (row < m_nRows) cell.setX(row);
    // A hit needs both a row and a column, so callers can test x alone.
    if (cell.x() < 0 || cell.y() < 0) return QPoint(-1, -1);
    return cell;
}

// The cell geometry is converted back from pixels, so it matches what is painted: at 96 dots per
// inch a width of 1000 twips reads as 990. A current row that is scrolled away reports a top of 0.
std::int32_t FlexGridCtrl::GetCellLeft() const { return colLeft(m_nCol) * twipsPerPixel(); }
std::int32_t FlexGridCtrl::GetCellTop() const { return std::max(0, rowTop(m_nRow)) * twipsPerPixel(); }
std::int32_t FlexGridCtrl::GetCellWidth() const {
    // With no columns the width array is empty, and the current column 0 must not be looked up.
    return m_nCol < m_nCols ? colWidthPx(m_nCol) * twipsPerPixel() : 0;
}
std::int32_t FlexGridCtrl::GetCellHeight() const { return rowHeightPx() * twipsPerPixel(); }

// ---- input ----------------------------------------------------------------------------------------------------------

void FlexGridCtrl::mouseButton(UINT msg, WPARAM w, LPARAM l) {
    const QPoint p(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    const QPoint cell = cellAt(p);
    // Set before any event fires, so a handler can read MouseRow and MouseCol. A point outside the
    // cells leaves the previous cell in place.
    if (cell.x() >= 0) {
        m_nMouseRow = cell.x();
        m_nMouseCol = cell.y();
    }
    std::int16_t button = 1;
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) button = 2;
    else if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP) button = 4;
    // The bits add up: Shift and Ctrl together give 3.
    const std::int16_t shift = std::int16_t(((w & MK_SHIFT) ? 1 : 0) | ((w & MK_CONTROL) ? 2 : 0));
    const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    if (down) {
        // A miss is (-1, -1) and fails this test, because the fixed counts are never negative. The
        // current cell moves before MouseDown fires, so the handler already sees the new one.
        if (button == 1 && cell.x() >= m_nFixedRows && cell.y() >= m_nFixedCols) {
            m_nRow = cell.x();
            m_nCol = cell.y();
            repaint();
        }
        SetFocus(hwnd());
        fireEvent(GRID_EVENT_MOUSEDOWN, button, shift, std::int32_t(p.x()), std::int32_t(p.y()));
    } else {
        fireEvent(GRID_EVENT_MOUSEUP, button, shift, std::int32_t(p.x()), std::int32_t(p.y()));
        // Click follows MouseUp for each left release, also when the release falls outside the
        // cells.
        if (button == 1) fireEvent(GRID_EVENT_CLICK);
    }
}

LRESULT FlexGridCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, since paint fills the whole client area itself;
        // erasing first would only cause flicker.
        return 1;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
        if (IsWindowEnabled(hwnd())) mouseButton(msg, w, l);
        return 0;
    // Windows sends this in place of the second WM_LBUTTONDOWN, so that press fires no MouseDown
    // and leaves the current cell alone. Its release still fires MouseUp and Click.
    case WM_LBUTTONDBLCLK:
        if (IsWindowEnabled(hwnd())) {
            const QPoint cell = cellAt(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
            if (cell.x() >= 0) {
                m_nMouseRow = cell.x();
                m_nMouseCol = cell.y();
            }
            fireEvent(GRID_EVENT_DBLCLICK);
        }
        return 0;
    case WM_MOUSEMOVE: {
        const QPoint cell = cellAt(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        if (cell.x() >= 0) {
            m_nMouseRow = cell.x();
            m_nMouseCol = cell.y();
        }
        return 0;
    }
    case WM_KEYDOWN: {
        if (!IsWindowEnabled(hwnd())) return 0;
        std::int32_t r = m_nRow, c = m_nCol;
        if (w == VK_UP) --r;
        else if (w == VK_DOWN) ++r;
        else if (w == VK_LEFT) --c;
        else if (w == VK_RIGHT) ++c;
        else break;
        // A step into the fixed cells or past the edge is ignored, but the key still counts as
        // handled. Other keys go on to the base class.
        if (r >= m_nFixedRows && r < m_nRows && c >= m_nFixedCols && c < m_nCols) {
            m_nRow = r;
            m_nCol = c;
            repaint();
        }
        return 0;
    }
    case WM_ENABLE:
        // The texts change between black and grey with the enabled state.
        repaint();
        break;
    default:
        break;
    }
    return Control::windowProc(msg, w, l);
}

void FlexGridCtrl::repaint() {
    // Without a window or with redraw off only the data changes.
    if (hwnd() && m_nRedraw) InvalidateRect(hwnd(), nullptr, false);
}

void FlexGridCtrl::paint() {
    QPainter* p = paintPainter();
    if (!p) return;
    QRect client;
    GetClientRect(hwnd(), &client);
    const QColor face = colorOf(GetSysColor(COLOR_BTNFACE));
    // Covers the area beyond the last row and column too.
    p->fillRect(client, face.darker(115));
    const bool enabled = IsWindowEnabled(hwnd());
    const int h = rowHeightPx();
    for (std::int32_t r = 0; r < m_nRows; ++r) {
        const int top = rowTop(r);
        // Scrolled-away rows are skipped, not taken as the end, because visible rows follow them.
        // From there on the tops only grow, so the first row below the client area ends the loop.
        if (top < 0) continue;
        if (top > client.bottom()) break;
        for (std::int32_t c = 0; c < m_nCols; ++c) {
            const QRect cell(colLeft(c), top, colWidthPx(c), h);
            if (cell.left() > client.right()) break;
            const bool fixed = r < m_nFixedRows || c < m_nFixedCols;
            QColor back = fixed ? face : QColor(Qt::white);
            // A cell's own colour also replaces the face colour of a fixed cell.
            if (const auto it = m_backColors.find({r, c}); it != m_backColors.end()) back = colorOf(it->second);
            p->fillRect(cell, back);
            p->setPen(fixed ? face.darker(150) : QColor(192, 192, 192));
            // Only the right and bottom edges are drawn; the left and top lines belong to the
            // neighbouring cells.
            p->drawLine(cell.topRight(), cell.bottomRight());
            p->drawLine(cell.bottomLeft(), cell.bottomRight());
            const std::int16_t a = m_colAlignment[std::size_t(c)];
            // Values up to 2 align left, 3 to 5 centre and 6 or more right; the vertical position
            // is central in each case.
            const Qt::Alignment horizontal = a >= 6 ? Qt::AlignRight : a >= 3 ? Qt::AlignHCenter : Qt::AlignLeft;
            p->setPen(enabled ? Qt::black : Qt::gray);
            p->drawText(cell.adjusted(2, 0, -2, 0), int(horizontal | Qt::AlignVCenter), m_cells[index(r, c)]);
            if (!fixed && r == m_nRow && c == m_nCol) {
                QPen pen(Qt::black, 1, Qt::DotLine);
                p->setPen(pen);
                p->setBrush(Qt::NoBrush);
                // Drawing a rectangle covers one pixel more than its width, so the frame of a
                // 64-pixel cell runs from 1 to 62 and stays clear of the grid line at 63.
                p->drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
    }
}

} // namespace kuv::flexgrid
