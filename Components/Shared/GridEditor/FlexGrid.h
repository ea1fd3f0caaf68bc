#pragma once
// CMSFlexGrid: the grid control "MSFlexGridLib.MSFlexGrid.1" as a child window,
// its properties by name, and an in-place cell editor: a double-click on a cell
// outside the fixed rows and columns opens an edit (child 2 of the grid, font
// "Curier New" of 14 pixels) over it with the text selected; a mouse-button
// release on the grid, the grid or the editor losing the focus writes the text
// into the cell and closes the editor. The release that ends the opening
// double-click commits nothing.
#include <kuv/control.h>

#include <QString>

namespace kuv {

class CMSFlexGrid : public IEventSink {
public:
    static constexpr int kEditorId = 2;
    // The most cells the dialogs give a grid; what does not fit is kept without a grid.
    static constexpr std::int64_t kMaxEditorCells = std::int64_t(1) << 16;

    CMSFlexGrid();
    ~CMSFlexGrid() override;
    CMSFlexGrid(const CMSFlexGrid&) = delete;
    CMSFlexGrid& operator=(const CMSFlexGrid&) = delete;

    // Creates the grid as a child of parent; false when the control is missing.
    bool Create(const QString& name, DWORD style, const QRect& rect, HWND parent, int id);
    void Destroy();
    HWND hwnd() const;
    bool exists() const { return hwnd() != 0; }

    // The grid's properties; calls that fail (no grid, an index outside it) change
    // nothing, getters answer 0 or an empty text then.
    std::int32_t GetRows() const;
    bool SetRows(std::int32_t n);
    std::int32_t GetCols() const;
    bool SetCols(std::int32_t n);
    bool SetColAlignment(std::int32_t col, std::int16_t alignment);
    std::int32_t GetColWidth(std::int32_t col) const;
    bool SetColWidth(std::int32_t col, std::int32_t twips);
    QString GetTextMatrix(std::int32_t row, std::int32_t col) const;
    bool SetTextMatrix(std::int32_t row, std::int32_t col, const QString& text);

    // The editor over the current cell (nothing over fixed cells); an editor
    // still open is written back first.
    void BeginCellEdit();
    // Writes an open editor's text into its cell and closes it.
    void EndCellEdit();
    bool editing() const { return m_editor != 0; }
    HWND editor() const { return m_editor; }

    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

private:
    std::int32_t getLong(DISPID id) const;
    LRESULT gridMessage(HWND h, UINT msg, WPARAM w, LPARAM l);

    ComPtr<Control> m_grid;
    HWND m_editor = 0;
    std::int32_t m_editRow = -1, m_editCol = -1;
    bool m_skipRelease = false;      // the release of the double-click that opened the editor
    bool m_ending = false;
    std::uintptr_t m_font = 0;
};

} // namespace kuv
