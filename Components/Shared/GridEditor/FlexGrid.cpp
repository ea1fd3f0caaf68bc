/*
 * Drives a grid control through its numbered automation properties and lays a one-line edit window
 * over the current cell. Grid events enter through OnEvent and window messages through
 * gridMessage: a double-click leads to BeginCellEdit, while a mouse release or a posted commit
 * leads to EndCellEdit, which stores the text. m_editor marks an open edit for all of them and is
 * cleared before that window is destroyed. Create has to succeed first; without a live grid window
 * the setters fail and the getters answer 0 or an empty text.
 */
#include "FlexGrid.h"

#include <kuv/commctrl.h>
#include <kuv/guid.h>

#include <QFont>
#include <QWidget>

#include <algorithm>

namespace kuv {

namespace {

const QString kFlexGridClsid = QStringLiteral("{6262D3A0-531B-11CF-91F6-C2863C385E30}");
enum : DISPID {
    GRID_ROWS = 4, GRID_COLS = 5, GRID_FIXEDROWS = 6, GRID_FIXEDCOLS = 7, GRID_TOPROW = 8, GRID_ROW = 10,
    GRID_COL = 11, GRID_MOUSEROW = 27, GRID_MOUSECOL = 28,
    GRID_CELLLEFT = 29, GRID_CELLTOP = 30, GRID_CELLWIDTH = 31, GRID_CELLHEIGHT = 32, GRID_CELLBACKCOLOR = 38,
    GRID_REDRAW = 52, GRID_COLALIGNMENT = 56, GRID_COLWIDTH = 57, GRID_TEXTMATRIX = 65,
};
enum : DISPID { GRID_EVENT_DBLCLICK = -601, GRID_EVENT_MOUSEDOWN = -605, GRID_EVENT_MOUSEUP = -607 };
constexpr UINT_PTR kSubclassId = 0x4B47;
// Posted to the grid when the focus leaves the editor: written back outside the focus change.
constexpr UINT WM_KUV_GRID_COMMIT = WM_USER + 0x4B0;

} // namespace

CMSFlexGrid::CMSFlexGrid() = default;

CMSFlexGrid::~CMSFlexGrid() { Destroy(); }

bool CMSFlexGrid::Create(const QString& name, DWORD style, const QRect& rect, HWND parent, int id) {
    // Lets Create be called again: the former grid, editor and font go first.
    Destroy();
    // The face is asked for by name; where there is none, a Swiss (sans-serif) one stands in.
    QFont font(QStringLiteral("Curier New"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    m_font = CreateFontHandle(font);
    ComPtr<Control> grid;
    // After a failure the font made above stays in m_font until the next Create or Destroy
    // releases it.
    if (FAILED(CreateControl(kFlexGridClsid, style, rect, parent, id, this, &grid)) || !grid) return false;
    m_grid = grid;
    if (!name.isEmpty()) SetWindowText(m_grid->hwnd(), name);
    // The handler captures this, so Destroy has to remove it before the object goes away.
    SetWindowSubclass(m_grid->hwnd(), kSubclassId,
                      [this](HWND h, UINT msg, WPARAM w, LPARAM l) { return gridMessage(h, msg, w, l); });
    return true;
}

void CMSFlexGrid::Destroy() {
    // An edit still open is dropped here, not written back; callers that want its text call
    // EndCellEdit first.
    if (m_editor) {
        const HWND e = m_editor;
        m_editor = 0;
        DestroyWindow(e);
    }
    if (m_grid) {
        const HWND h = m_grid->hwnd();
        // The window may already be gone, for instance destroyed together with its parent; then
        // only the reference is released.
        if (IsWindow(h)) {
            RemoveWindowSubclass(h, kSubclassId);
            DestroyWindow(h);
        }
        m_grid.reset();
    }
    // Released after the editor, which was given this font to draw with.
    if (m_font) {
        DeleteFont(m_font);
        m_font = 0;
    }
}

// Checks the window on every call, so the accessors built on it fail quietly once the grid window
// has been destroyed.
HWND CMSFlexGrid::hwnd() const { return m_grid && IsWindow(m_grid->hwnd()) ? m_grid->hwnd() : 0; }

std::int32_t CMSFlexGrid::getLong(DISPID id) const {
    Variant v;
    // A failed read looks the same as a property whose value is 0.
    if (!hwnd() || FAILED(getProperty(m_grid.get(), id, &v))) return 0;
    return v.toInt();
}

std::int32_t CMSFlexGrid::GetRows() const { return getLong(GRID_ROWS); }
std::int32_t CMSFlexGrid::GetCols() const { return getLong(GRID_COLS); }

bool CMSFlexGrid::SetRows(std::int32_t n) { return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_ROWS, n)); }
bool CMSFlexGrid::SetCols(std::int32_t n) { return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_COLS, n)); }

bool CMSFlexGrid::SetColAlignment(std::int32_t col, std::int16_t alignment) {
    return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_COLALIGNMENT, col, alignment));
}

std::int32_t CMSFlexGrid::GetColWidth(std::int32_t col) const {
    Variant v;
    if (!hwnd() || FAILED(getProperty(m_grid.get(), GRID_COLWIDTH, &v, col))) return 0;
    return v.toInt();
}

bool CMSFlexGrid::SetColWidth(std::int32_t col, std::int32_t twips) {
    return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_COLWIDTH, col, twips));
}

QString CMSFlexGrid::GetTextMatrix(std::int32_t row, std::int32_t col) const {
    Variant v;
    if (!hwnd() || FAILED(getProperty(m_grid.get(), GRID_TEXTMATRIX, &v, row, col))) return {};
    return v.toString();
}

bool CMSFlexGrid::SetTextMatrix(std::int32_t row, std::int32_t col, const QString& text) {
    return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_TEXTMATRIX, row, col, text));
}

std::int32_t CMSFlexGrid::GetFixedRows() const { return getLong(GRID_FIXEDROWS); }
std::int32_t CMSFlexGrid::GetFixedCols() const { return getLong(GRID_FIXEDCOLS); }
std::int32_t CMSFlexGrid::GetRow() const { return getLong(GRID_ROW); }
std::int32_t CMSFlexGrid::GetCol() const { return getLong(GRID_COL); }
std::int32_t CMSFlexGrid::GetMouseRow() const { return getLong(GRID_MOUSEROW); }
std::int32_t CMSFlexGrid::GetMouseCol() const { return getLong(GRID_MOUSECOL); }

bool CMSFlexGrid::SetTopRow(std::int32_t row) {
    return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_TOPROW, row));
}
bool CMSFlexGrid::SetRow(std::int32_t row) { return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_ROW, row)); }
bool CMSFlexGrid::SetCol(std::int32_t col) { return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_COL, col)); }

bool CMSFlexGrid::SetCellBackColor(std::uint32_t colour) {
    return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_CELLBACKCOLOR, colour));
}

bool CMSFlexGrid::SetRedraw(std::int32_t on) { return hwnd() && SUCCEEDED(putProperty(m_grid.get(), GRID_REDRAW, on)); }

// ---- the in-place editor ----------------------------------------------------------------------------------------

void CMSFlexGrid::BeginCellEdit() {
    if (!hwnd()) return;
    BeginCellEdit(getLong(GRID_MOUSEROW), getLong(GRID_MOUSECOL));
}

void CMSFlexGrid::BeginCellEdit(std::int32_t row, std::int32_t col) {
    const HWND grid = hwnd();
    if (!grid) return;
    // The row is tested before the column, so the corner where fixed rows and columns meet counts
    // as a fixed row and leaves an open editor alone.
    if (row < getLong(GRID_FIXEDROWS)) return;
    if (col < getLong(GRID_FIXEDCOLS)) {
        EndCellEdit();
        return;
    }
    // A cell past the last row or column also leaves an open editor as it is.
    if (row >= GetRows() || col >= GetCols()) return;
    EndCellEdit();
    // The cell to edit becomes the current one: the editor's place and its write-back address one cell.
    if (row != getLong(GRID_ROW)) putProperty(m_grid.get(), GRID_ROW, row);
    if (col != getLong(GRID_COL)) putProperty(m_grid.get(), GRID_COL, col);
    // EditorRect measures the current cell, so it must follow the two moves above.
    const QRect at = EditorRect();
    const HWND e = CreateWindowEx(0, QStringLiteral("EDIT"), GetTextMatrix(row, col),
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, at, grid, kEditorId);
    if (!e) return;
    m_editor = e;
    // Read back from the grid rather than taken from the arguments, so the text goes to the cell
    // whose geometry placed the editor even if a move was refused.
    m_editRow = getLong(GRID_ROW);
    m_editCol = getLong(GRID_COL);
    // The button release that ends the opening double-click is still to come; OnEvent uses it up
    // by clearing this flag instead of closing the editor.
    m_skipRelease = true;
    SendMessage(e, WM_SETFONT, WPARAM(m_font), 0);
    SetWindowPos(e, HWND_TOP, at.x(), at.y(), at.width(), at.height(), SWP_SHOWWINDOW);
    SendMessage(e, EM_SETSEL, 0, -1);
    SetFocus(e);
}

QRect CMSFlexGrid::EditorRect() const {
    const HWND grid = hwnd();
    if (!grid) return {};
    // Twips per pixel of the screen's horizontal resolution, for both directions.
    const QWidget* face = windowFromHandle(grid) ? windowFromHandle(grid)->widget() : nullptr;
    // At 96 dpi this is 15, so a cell whose left edge is at 960 twips gives 960 / 15 - 3 = 61
    // pixels. The inner max avoids a division by zero, the outer one keeps the divisor at 1 or
    // more.
    const int t = std::max(1, 1440 / std::max(1, face ? face->logicalDpiX() : 96));
    const int left = getLong(GRID_CELLLEFT) / t - 3, top = getLong(GRID_CELLTOP) / t - 3;
    return QRect(left, top, getLong(GRID_CELLWIDTH) / t, getLong(GRID_CELLHEIGHT) / t);
}

void CMSFlexGrid::EndCellEdit() {
    // m_ending keeps a nested call, made while the text is being fetched or stored, from
    // committing twice.
    if (!m_editor || m_ending) return;
    m_ending = true;
    const HWND e = m_editor;
    QString text;
    // The size passed to WM_GETTEXT counts the terminating zero, hence the + 1.
    SendMessage(e, WM_GETTEXT, WPARAM(SendMessage(e, WM_GETTEXTLENGTH) + 1), LPARAM(&text));
    // Cleared before the window is destroyed, so focus messages caused by that find no editor and
    // post no further commit.
    m_editor = 0;
    SetTextMatrix(m_editRow, m_editCol, text);
    DestroyWindow(e);
    m_ending = false;
}

void CMSFlexGrid::OnEvent(std::int32_t, DISPID id, DispParams&) {
    switch (id) {
    case GRID_EVENT_DBLCLICK:
        BeginCellEdit();   // the cell under the mouse
        break;
    case GRID_EVENT_MOUSEDOWN:
        // A new press begins a separate click, so its release may commit even if the opening one
        // never arrived.
        m_skipRelease = false;
        break;
    case GRID_EVENT_MOUSEUP:
        if (m_skipRelease) m_skipRelease = false;
        else EndCellEdit();
        break;
    default:
        break;
    }
}

LRESULT CMSFlexGrid::gridMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KILLFOCUS:
        // Focus moving from the grid into its own editor is part of opening it and must not
        // commit.
        if (m_editor && GetFocus() != m_editor) PostMessage(h, WM_KUV_GRID_COMMIT);
        break;
    case WM_COMMAND:
        // The editor reports its focus loss to the grid as its parent. If the focus went to the
        // grid itself, nothing is posted; the mouse release or a later focus loss commits instead.
        if (m_editor && HWND(l) == m_editor && HIWORD(w) == EN_KILLFOCUS && GetFocus() != h)
            PostMessage(h, WM_KUV_GRID_COMMIT);
        break;
    case WM_KUV_GRID_COMMIT:
        // Checked again on arrival, since by then the editor may have closed or regained the
        // focus.
        if (m_editor && GetFocus() != m_editor) EndCellEdit();
        return 0;
    default:
        break;
    }
    return DefSubclassProc(h, msg, w, l);
}

} // namespace kuv
