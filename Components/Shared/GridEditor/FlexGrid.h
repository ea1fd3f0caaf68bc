#pragma once
// CMSFlexGrid: the grid control "MSFlexGridLib.MSFlexGrid.1" as a child window,
// its properties by name, and an in-place cell editor: a double-click on a cell
// outside the fixed rows and columns opens an edit (child 2 of the grid, font
// "Curier New" of 14 pixels, a sans-serif face in its place) over it with the text
// selected, 3 pixels left of and above the cell's corner and as large as the cell;
// a mouse-button release on the grid, the grid or the editor losing the focus
// writes the text into the cell and closes the editor. The release that ends the
// opening double-click commits nothing. A double-click on a fixed row leaves an
// open editor open; one on a fixed column commits it.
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
    std::int32_t GetFixedRows() const;
    std::int32_t GetFixedCols() const;
    bool SetTopRow(std::int32_t row);
    std::int32_t GetRow() const;
    bool SetRow(std::int32_t row);
    std::int32_t GetCol() const;
    bool SetCol(std::int32_t col);
    // The cell under the mouse at the last mouse message: the cell a double-click edits.
    std::int32_t GetMouseRow() const;
    std::int32_t GetMouseCol() const;
    // The current cell's background (0x00BBGGRR).
    bool SetCellBackColor(std::uint32_t colour);
    bool SetRedraw(std::int32_t on);

    // The editor over the cell under the mouse. Over a fixed row nothing happens (an
    // open editor stays open); over a fixed column an open editor is written back
    // and none opens. Otherwise an editor still open is written back first and the
    // cell becomes the current one, whose geometry places the editor.
    void BeginCellEdit();
    // The same for a given cell.
    void BeginCellEdit(std::int32_t row, std::int32_t col);
    // Where the editor goes for the current cell, in the grid's pixels.
    QRect EditorRect() const;
    // Writes an open editor's text into its cell and closes it.
    void EndCellEdit();
    bool editing() const { return m_editor != 0; }
    HWND editor() const { return m_editor; }
    std::int32_t editRow() const { return m_editRow; }
    std::int32_t editCol() const { return m_editCol; }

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
