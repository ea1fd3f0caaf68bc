/*
 * Wraps a table widget living in a child window as a list of rows and columns. The only state held
 * is the window handle; each method gets the widget anew through table() and does nothing, or
 * returns an empty result, when that gives null. Create must come first, then columns, then rows,
 * since cell texts outside the present columns are dropped. Cells get an item object only when a
 * text or colour is first set.
 */
#include "JournalList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <algorithm>

namespace kuv::files {

namespace {

// The table takes ownership of the new item in setItem, so callers never delete it. Row and column
// must be within the table, which both callers check first.
QTableWidgetItem* itemAt(QTableWidget* t, int row, int column) {
    QTableWidgetItem* it = t->item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        t->setItem(row, column, it);
    }
    return it;
}

} // namespace

bool JournalList::Create(HWND parent, int id, bool enabled) {
    m_hWnd = CreateTableWindow(parent, id, QRect(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, true);
    // A failed window creation shows up here as a null table, so the handle needs no test of its
    // own.
    QTableWidget* t = table();
    if (!t) return false;
    t->setWordWrap(false);
    t->setShowGrid(true);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without this the style's minimum width would keep a column from being set to 0.
    t->horizontalHeader()->setMinimumSectionSize(0);
    // The last column keeps the width it was given, so ColumnWidth reads back the value set and
    // not a stretched one.
    t->horizontalHeader()->setStretchLastSection(false);
    EnableWindow(m_hWnd, enabled);
    return true;
}

// The window can be destroyed together with its parent while the handle is still stored, so it is
// tested on each call; the pointer should not be kept for later.
QTableWidget* JournalList::table() const { return m_hWnd && IsWindow(m_hWnd) ? tableOfWindow(m_hWnd) : nullptr; }

void JournalList::Fill(int width, int height) {
    if (exists()) MoveWindow(m_hWnd, 0, 0, width, height, true);
}

int JournalList::ColumnCount() const { return table() ? table()->columnCount() : 0; }
int JournalList::RowCount() const { return table() ? table()->rowCount() : 0; }

void JournalList::InsertColumn(int index, const QString& caption, int width) {
    QTableWidget* t = table();
    if (!t) return;
    // An index past the end appends: with 3 columns, 10 becomes 3. Inserting further left moves
    // the existing columns and their cells to the right.
    index = std::clamp(index, 0, t->columnCount());
    t->insertColumn(index);
    auto* head = new QTableWidgetItem(caption);
    head->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->setHorizontalHeaderItem(index, head);
    t->setColumnWidth(index, width);
}

int JournalList::ColumnWidth(int column) const {
    QTableWidget* t = table();
    return t && column >= 0 && column < t->columnCount() ? t->horizontalHeader()->sectionSize(column) : 0;
}

void JournalList::SetColumnWidth(int column, int width) {
    if (QTableWidget* t = table(); t && column >= 0 && column < t->columnCount()) t->setColumnWidth(column, width);
}

void JournalList::DeleteAllColumns() {
    // The cells go with their columns, but the row count stays; DeleteAllItems is needed to empty
    // the rows.
    if (QTableWidget* t = table()) t->setColumnCount(0);
}

void JournalList::DeleteAllItems() {
    if (QTableWidget* t = table()) {
        t->clearSelection();
        // Columns and their captions survive, so the list can be filled again at once.
        t->setRowCount(0);
    }
}

int JournalList::AppendRow() {
    QTableWidget* t = table();
    if (!t) return -1;
    const int row = t->rowCount();
    t->insertRow(row);
    return row;
}

void JournalList::DeleteRow(int row) {
    if (QTableWidget* t = table(); t && row >= 0 && row < t->rowCount()) t->removeRow(row);
}

QString JournalList::CellText(int row, int column) const {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return {};
    const QTableWidgetItem* it = t->item(row, column);
    // A cell without an item reads as empty, the same as one outside the table.
    return it ? it->text() : QString();
}

void JournalList::SetCellText(int row, int column, const QString& text) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return;
    QTableWidgetItem* it = itemAt(t, row, column);
    it->setText(text);
    it->setToolTip(text);
}

void JournalList::SetRowColors(int row, const QColor& text, const QColor& back) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount()) return;
    // Creates the missing items, as an empty cell has nothing to hold a colour. Columns inserted
    // afterwards are not coloured until the next call.
    for (int c = 0; c < t->columnCount(); ++c) {
        QTableWidgetItem* it = itemAt(t, row, c);
        it->setForeground(text);
        it->setBackground(back);
    }
}

std::vector<int> JournalList::SelectedRows() const {
    std::vector<int> rows;
    QTableWidget* t = table();
    if (!t || !t->selectionModel()) return rows;
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection model promises no order. A caller that deletes these rows should go from the
    // last to the first, since DeleteRow moves the later ones up.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void JournalList::SelectRows(const std::vector<int>& rows) {
    QTableWidget* t = table();
    if (!t || !t->selectionModel()) return;
    t->clearSelection();
    // Without columns the last column index would be -1 and no valid range could be built; the old
    // selection is cleared by then.
    if (t->columnCount() == 0) return;
    QItemSelection selection;
    for (const int r : rows)
        if (r >= 0 && r < t->rowCount())
            selection.select(t->model()->index(r, 0), t->model()->index(r, t->columnCount() - 1));
    // The ranges are applied in one step, so the new rows bring one selection change and not one
    // for each row.
    t->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void JournalList::EnsureVisible(int row) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount()) return;
    // Scrolling to a cell needs at least one column. Without any, the view goes to its end,
    // whichever row was asked for.
    if (t->columnCount() > 0) t->scrollTo(t->model()->index(row, 0));
    else t->scrollToBottom();
}

} // namespace kuv::files
