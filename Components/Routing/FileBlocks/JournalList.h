#pragma once
// The report list of the journals: a table window child of the block (grid lines,
// whole rows selected, several rows selectable, left-aligned columns, the full text
// of a cell as its tip) with the list-view calls the journals make. Every call is
// a no-op while the window does not exist.
#include <kuv/widgethost.h>

#include <QColor>
#include <QString>

#include <vector>

class QTableWidget;

namespace kuv::files {

class JournalList {
public:
    // An empty rectangle; the owner sizes it.
    bool Create(HWND parent, int id, bool enabled);
    HWND hwnd() const { return m_hWnd; }
    QTableWidget* table() const;
    bool exists() const { return table() != nullptr; }
    // Over the whole client area of the parent.
    void Fill(int width, int height);

    int ColumnCount() const;
    int RowCount() const;
    void InsertColumn(int index, const QString& caption, int width);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void DeleteAllColumns();
    void DeleteAllItems();

    // A new empty row at the end; its index (-1 without a list).
    int AppendRow();
    void DeleteRow(int row);
    // Empty for a cell that does not exist.
    QString CellText(int row, int column) const;
    // Cells outside the columns are ignored.
    void SetCellText(int row, int column, const QString& text);
    // Text and background of every cell of a row.
    void SetRowColors(int row, const QColor& text, const QColor& back);

    // The selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    void EnsureVisible(int row);

private:
    HWND m_hWnd = 0;
};

} // namespace kuv::files
