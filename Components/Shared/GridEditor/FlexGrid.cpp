#include "FlexGrid.h"

#include <kuv/commctrl.h>
#include <kuv/guid.h>

#include <QFont>
#include <QWidget>

namespace kuv {

namespace {

const QString kFlexGridClsid = QStringLiteral("{6262D3A0-531B-11CF-91F6-C2863C385E30}");
enum : DISPID {
    GRID_ROWS = 4, GRID_COLS = 5, GRID_FIXEDROWS = 6, GRID_FIXEDCOLS = 7, GRID_ROW = 10, GRID_COL = 11,
    GRID_MOUSEROW = 27, GRID_MOUSECOL = 28,
    GRID_CELLLEFT = 29, GRID_CELLTOP = 30, GRID_CELLWIDTH = 31, GRID_CELLHEIGHT = 32, GRID_COLALIGNMENT = 56,
    GRID_COLWIDTH = 57, GRID_TEXTMATRIX = 65,
};
enum : DISPID { GRID_EVENT_DBLCLICK = -601, GRID_EVENT_MOUSEDOWN = -605, GRID_EVENT_MOUSEUP = -607 };
constexpr UINT_PTR kSubclassId = 0x4B47;
// Posted to the grid when the focus leaves the editor: written back outside the focus change.
constexpr UINT WM_KUV_GRID_COMMIT = WM_USER + 0x4B0;

} // namespace

CMSFlexGrid::CMSFlexGrid() = default;

CMSFlexGrid::~CMSFlexGrid() { Destroy(); }

bool CMSFlexGrid::Create(const QString&, DWORD style, const QRect& rect, HWND parent, int id) {
    Destroy();
    QFont font(QStringLiteral("Curier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(14);
    m_font = CreateFontHandle(font);
    ComPtr<Control> grid;
    if (FAILED(CreateControl(kFlexGridClsid, style, rect, parent, id, this, &grid)) || !grid) return false;
    m_grid = grid;
    SetWindowSubclass(m_grid->hwnd(), kSubclassId,
                      [this](HWND h, UINT msg, WPARAM w, LPARAM l) { return gridMessage(h, msg, w, l); });
    return true;
}

void CMSFlexGrid::Destroy() {
    if (m_editor) {
        const HWND e = m_editor;
        m_editor = 0;
        DestroyWindow(e);
    }
    if (m_grid) {
        const HWND h = m_grid->hwnd();
        if (IsWindow(h)) {
            RemoveWindowSubclass(h, kSubclassId);
            DestroyWindow(h);
        }
        m_grid.reset();
    }
    if (m_font) {
        DeleteFont(m_font);
        m_font = 0;
    }
}

HWND CMSFlexGrid::hwnd() const { return m_grid && IsWindow(m_grid->hwnd()) ? m_grid->hwnd() : 0; }

std::int32_t CMSFlexGrid::getLong(DISPID id) const {
    Variant v;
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

// ---- the in-place editor ----------------------------------------------------------------------------------------

void CMSFlexGrid::BeginCellEdit() {
    const HWND grid = hwnd();
    if (!grid) return;
    EndCellEdit();
    const std::int32_t row = getLong(GRID_ROW), col = getLong(GRID_COL);
    if (row < getLong(GRID_FIXEDROWS) || col < getLong(GRID_FIXEDCOLS)) return;
    const QWidget* face = windowFromHandle(grid) ? windowFromHandle(grid)->widget() : nullptr;
    const int dpiX = face ? face->logicalDpiX() : 96, dpiY = face ? face->logicalDpiY() : 96;
    auto px = [](std::int32_t twips, int dpi) { return int(std::int64_t(twips) * dpi / 1440); };
    const QRect cell(px(getLong(GRID_CELLLEFT), dpiX), px(getLong(GRID_CELLTOP), dpiY),
                     px(getLong(GRID_CELLWIDTH), dpiX), px(getLong(GRID_CELLHEIGHT), dpiY));
    const HWND e = CreateWindowEx(0, QStringLiteral("EDIT"), GetTextMatrix(row, col),
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, grid, kEditorId);
    if (!e) return;
    m_editor = e;
    m_editRow = row;
    m_editCol = col;
    m_skipRelease = true;
    SendMessage(e, WM_SETFONT, WPARAM(m_font), 0);
    SendMessage(e, EM_SETSEL, 0, -1);
    SetFocus(e);
}

void CMSFlexGrid::EndCellEdit() {
    if (!m_editor || m_ending) return;
    m_ending = true;
    const HWND e = m_editor;
    QString text;
    SendMessage(e, WM_GETTEXT, WPARAM(SendMessage(e, WM_GETTEXTLENGTH) + 1), LPARAM(&text));
    m_editor = 0;
    SetTextMatrix(m_editRow, m_editCol, text);
    DestroyWindow(e);
    m_ending = false;
}

void CMSFlexGrid::OnEvent(std::int32_t, DISPID id, DispParams&) {
    switch (id) {
    case GRID_EVENT_DBLCLICK: {
        // The cell under the mouse; nothing over the fixed rows and columns.
        const std::int32_t row = getLong(GRID_MOUSEROW), col = getLong(GRID_MOUSECOL);
        if (row < getLong(GRID_FIXEDROWS) || col < getLong(GRID_FIXEDCOLS)) break;
        if (row != getLong(GRID_ROW)) putProperty(m_grid.get(), GRID_ROW, row);
        if (col != getLong(GRID_COL)) putProperty(m_grid.get(), GRID_COL, col);
        BeginCellEdit();
        break;
    }
    case GRID_EVENT_MOUSEDOWN:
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
        if (m_editor && GetFocus() != m_editor) PostMessage(h, WM_KUV_GRID_COMMIT);
        break;
    case WM_COMMAND:
        if (m_editor && HWND(l) == m_editor && HIWORD(w) == EN_KILLFOCUS && GetFocus() != h)
            PostMessage(h, WM_KUV_GRID_COMMIT);
        break;
    case WM_KUV_GRID_COMMIT:
        if (m_editor && GetFocus() != m_editor) EndCellEdit();
        return 0;
    default:
        break;
    }
    return DefSubclassProc(h, msg, w, l);
}

} // namespace kuv
