#pragma once
// CListCtrlEx: a report list (QTableWidget) whose cells are edited in place. A
// cell, its row or the whole list names an editor widget (a QLineEdit, a
// QComboBox... owned by the dialog); double-clicking a cell or reaching it with
// Tab lays that editor over the cell, the begin callback fills it and the end
// callback takes its result back. The edit ends with Enter (accept), Escape
// (accept false), a focus change out of the editor or a click, scroll or wheel
// outside it (accept), unless the editor's drop-down part (a combo list, a
// calendar) is open. Rows carry their own text and background colours.
//
// Colours are COLORREFs (0x00BBGGRR), -1 for none. Row records belong to the
// list and follow their rows when rows move.
#include <QString>
#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kuv {

class CListCtrlEx;

struct ListEditEntry {
    // (editor, row, column, cell text, row value, list): called when the editor opens.
    std::function<bool(QWidget*, int, int, const QString&, std::int32_t, CListCtrlEx*)> begin;
    // (editor, row, column, text to write (in and out), row value, list, accept): whether to write the text.
    std::function<bool(QWidget*, int, int, QString*, std::int32_t, CListCtrlEx*, bool)> end;
    QWidget* editor = nullptr;
    bool readOnly = false;
    bool usable() const { return !readOnly && (begin || end || editor); }
};

struct ListCellInfo : ListEditEntry {
    std::int32_t background = -1;
    std::int32_t textColor = -1;
    int column = 0;
};

struct ListItemData {
    ListEditEntry rowEditor;
    std::vector<ListCellInfo> cells;
    std::int32_t background = -1;
    std::int32_t textColor = -1;
    std::int32_t rowValue = 0;
    bool readOnly = false;
};

class CListCtrlEx : public QTableWidget {
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // A fresh cell record (the row gets its record first); null outside the list.
    ListCellInfo* SetCellEditor(int row, int column);
    ListCellInfo* GetCellInfo(int row, int column);
    // The row's record; a row that has one keeps it with its row value set to 0.
    ListItemData* EnsureItemData(int row);
    ListItemData* GetItemData(int row);
    // The editor of cells without one of their own or of their row.
    ListEditEntry& DefaultEditor() { return m_default; }
    void SetColumnReadOnly(int column, bool readOnly);

    bool BeginEdit(int row, int column);
    void EndEdit(bool accept);
    bool IsEditing() const { return m_open != nullptr; }
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }

    // The cell's text (empty outside the list) and its replacement.
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // A row's colours (-1 none) and the repaint of the row.
    void SetRowColors(int row, std::int32_t background, std::int32_t textColor);
    void RedrawRow(int row);

    // Tab and Shift+Tab from the Tab cursor: true when a cell opened (the key is taken).
    bool TabStep(bool backward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Row;
    Row* rowRecord(int row) const;
    int rowOf(const Row* record) const;
    bool insideEditor(QObject* o) const;
    bool dropDownOpen() const;
    void placeEditor(int row, int column);

    std::vector<std::unique_ptr<Row>> m_rows;
    ListEditEntry m_default;
    std::vector<int> m_readOnlyColumns;
    const ListEditEntry* m_open = nullptr;
    QWidget* m_openEditor = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    int m_tabRow = -1, m_tabColumn = -1;
    bool m_ending = false;
};

} // namespace kuv
