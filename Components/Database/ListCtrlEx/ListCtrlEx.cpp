/*
 * Shows a table whose rows and cells can carry their own colours, read-only marks and in-place
 * editors. Each row's extra data lives in a record outside the table model, and the item in column
 * 0 holds the record's address. An edit runs from BeginEdit, which picks the editor entry and
 * places its widget over the cell, to EndEdit, which writes the text back. Between the two, m_open
 * points at the entry in use and an application-wide event filter watches for Enter, Escape, Tab,
 * lost focus and clicks elsewhere. TabStep walks the cells by calling BeginEdit until one opens.
 */
#include "ListCtrlEx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace kuv {

namespace {

// Item data role, used on column 0 only, under which the address of the row's record is kept.
constexpr int kRowRole = Qt::UserRole + 0x4C43;

// The lowest byte is red, the next green, the third blue: 0x00FF8000 gives red 0, green 128, blue
// 255.
QColor colorOf(std::int32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// Cells painted with their own, their row's or the list's colours.
class RowColorDelegate : public QStyledItemDelegate {
public:
    explicit RowColorDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    // The row's colours are taken first, then a cell entry overrides each one it sets. -1 means
    // not set, so a cell with only a background keeps the row's text colour, and with nothing set
    // the list's own colours stay.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        std::int32_t back = -1, text = -1;
        if (ListItemData* d = m_list->GetItemData(index.row())) {
            back = d->background;
            text = d->textColor;
            for (const ListCellInfo& c : d->cells)
                if (c.column == index.column()) {
                    if (c.background != -1) back = c.background;
                    if (c.textColor != -1) text = c.textColor;
                }
        }
        if (back != -1) option->backgroundBrush = colorOf(back);
        if (text != -1) {
            option->palette.setColor(QPalette::Text, colorOf(text));
            // A selected row is drawn with HighlightedText, so its own text colour has to be set
            // there too.
            option->palette.setColor(QPalette::HighlightedText, colorOf(text));
        }
    }

private:
    CListCtrlEx* m_list;
};

} // namespace

// Held through unique_ptr, so its address stays the same while m_rows grows; that address is the
// row's identity.
struct CListCtrlEx::Row {
    ListItemData data;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own cell editors stay off; a double click goes to BeginEdit instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    setItemDelegate(new RowColorDelegate(this));
    setTabKeyNavigation(false);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { BeginEdit(row, column); });
}

// An edit still open is dropped here: its end function is not called and its text is not written.
CListCtrlEx::~CListCtrlEx() {
    if (m_open) qApp->removeEventFilter(this);
}

// The stored address is only compared with the live records and not followed, so an address whose
// record is gone gives null. As it sits in the item, the record goes with the item when rows move.
CListCtrlEx::Row* CListCtrlEx::rowRecord(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const QTableWidgetItem* it = item(row, 0);
    if (!it) return nullptr;
    const quintptr p = it->data(kRowRole).value<quintptr>();
    for (const auto& r : m_rows)
        if (quintptr(r.get()) == p) return r.get();
    return nullptr;
}

// Searches by comparing pointers, so the record need not exist any more; -1 when no row holds it.
int CListCtrlEx::rowOf(const Row* record) const {
    for (int r = 0; r < rowCount(); ++r)
        if (rowRecord(r) == record) return r;
    return -1;
}

ListItemData* CListCtrlEx::GetItemData(int row) {
    Row* r = rowRecord(row);
    return r ? &r->data : nullptr;
}

// For a row that already has a record this resets rowValue to 0 but keeps colours, cells and
// editors. Callers that must not lose rowValue ask GetItemData first.
ListItemData* CListCtrlEx::EnsureItemData(int row) {
    if (row < 0 || row >= rowCount()) return nullptr;
    if (Row* r = rowRecord(row)) {
        r->data.rowValue = 0;
        return &r->data;
    }
    // Records of rows that were removed go now.
    std::erase_if(m_rows, [this](const std::unique_ptr<Row>& r) { return rowOf(r.get()) < 0 && m_open != &r->data.rowEditor; });
    QTableWidgetItem* it = item(row, 0);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, 0, it);
    }
    m_rows.push_back(std::make_unique<Row>());
    it->setData(kRowRole, QVariant::fromValue(quintptr(m_rows.back().get())));
    return &m_rows.back()->data;
}

// Gives a fresh entry for the cell; an earlier one for the same column is removed with its colours
// and functions, so a column has at most one entry per row.
ListCellInfo* CListCtrlEx::SetCellEditor(int row, int column) {
    if (column < 0 || column >= columnCount()) return nullptr;
    ListItemData* d = GetItemData(row);
    if (!d) {
        d = EnsureItemData(row);
        if (!d) return nullptr;
    }
    for (auto it = d->cells.begin(); it != d->cells.end(); ++it)
        if (it->column == column) {
            // m_open points into the entry about to be erased, so the edit is finished first.
            if (m_open == &*it) EndEdit(true);
            d->cells.erase(it);
            break;
        }
    ListCellInfo c;
    c.column = column;
    d->cells.push_back(std::move(c));
    return &d->cells.back();
}

ListCellInfo* CListCtrlEx::GetCellInfo(int row, int column) {
    ListItemData* d = GetItemData(row);
    if (!d) return nullptr;
    for (ListCellInfo& c : d->cells)
        if (c.column == column) return &c;
    return nullptr;
}

void CListCtrlEx::SetColumnReadOnly(int column, bool readOnly) {
    // Removed first in both cases, so a column is listed at most once.
    std::erase(m_readOnlyColumns, column);
    if (readOnly) m_readOnlyColumns.push_back(column);
}

QString CListCtrlEx::CellText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void CListCtrlEx::SetCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, column, it);
    }
    it->setText(text);
}

void CListCtrlEx::SetRowColors(int row, std::int32_t background, std::int32_t textColor) {
    ListItemData* d = GetItemData(row);
    if (!d) d = EnsureItemData(row);
    if (d) {
        d->background = background;
        d->textColor = textColor;
        RedrawRow(row);
    }
}

// The colours live outside the model, so changing them triggers no repaint by itself. The area
// runs from the first cell to the last.
void CListCtrlEx::RedrawRow(int row) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    viewport()->update(visualRect(model()->index(row, 0)).united(visualRect(model()->index(row, columnCount() - 1))));
}

void CListCtrlEx::placeEditor(int row, int column) {
    const QModelIndex index = model()->index(row, column);
    // Scrolling comes before visualRect, which gives the cell's place in the viewport as it is
    // now.
    scrollTo(index);
    QRect r = visualRect(index);
    // A column wider than the view is cut to fit: 500 pixels in a viewport of 300 gives an editor
    // of 296.
    r.setWidth(std::min(r.width(), viewport()->width() - 4));
    // Changing the parent hides a widget, so BeginEdit has to call show() afterwards.
    m_openEditor->setParent(viewport());
    m_openEditor->setGeometry(r);
}

bool CListCtrlEx::BeginEdit(int row, int column) {
    // Closing the previous edit runs its end function, which may reorder or remove rows. The
    // record finds the row again; if it has gone, row becomes -1 and nothing opens.
    Row* before = rowRecord(row);
    EndEdit(true);
    if (before) row = rowOf(before);
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    if (std::find(m_readOnlyColumns.begin(), m_readOnlyColumns.end(), column) != m_readOnlyColumns.end()) return false;
    ListItemData* d = GetItemData(row);
    if (d && d->readOnly) return false;
    ListCellInfo* cell = GetCellInfo(row, column);
    if (cell && cell->readOnly) return false;
    const ListEditEntry* entry = nullptr;
    // The cell's entry wins over the row's, and the row's over the list default. An entry counts
    // only if it has an editor or a function, so a cell entry that holds just colours falls
    // through.
    if (cell && (cell->editor || cell->begin || cell->end)) entry = cell;
    else if (d && (d->rowEditor.editor || d->rowEditor.begin || d->rowEditor.end)) entry = &d->rowEditor;
    else entry = &m_default;
    if (!entry->usable()) return false;
    m_open = entry;
    m_openEditor = entry->editor;
    // The tab position outlives the edit: EndEdit clears m_editRow and m_editColumn but leaves
    // these, so Tab goes on from the last edited cell.
    m_editRow = m_tabRow = row;
    m_editColumn = m_tabColumn = column;
    const QString text = CellText(row, column);
    const std::int32_t value = d ? d->rowValue : 0;
    if (entry->begin) entry->begin(entry->editor, row, column, text, value, this);
    // Tested after begin has run, since begin gets the list and may end the edit, which clears
    // m_openEditor. An entry without a widget stays open, with no event filter, until EndEdit is
    // called.
    if (m_openEditor) {
        clearSelection();
        if (!entry->begin) {
            if (auto* e = qobject_cast<QLineEdit*>(m_openEditor)) e->setText(text);
            else if (auto* c = qobject_cast<QComboBox*>(m_openEditor)) c->setCurrentText(text);
        }
        placeEditor(row, column);
        m_openEditor->show();
        m_openEditor->raise();
        m_openEditor->setFocus(Qt::OtherFocusReason);
        qApp->installEventFilter(this);
    }
    return true;
}

// With an end function, its result decides whether the text is written, even on cancel, where it
// gets accept as false. Without one, the text of a line edit or combo box is written on accept.
void CListCtrlEx::EndEdit(bool accept) {
    if (!m_open || m_ending) return;
    // Hiding the editor moves the focus and the end function may call back into the list; the flag
    // turns such nested calls away.
    m_ending = true;
    const ListEditEntry* entry = m_open;
    QWidget* editor = m_openEditor;
    qApp->removeEventFilter(this);
    // Has to be read before hide(), which takes the focus from the editor.
    const bool hadFocus = editor && editor->isAncestorOf(QApplication::focusWidget());
    if (editor) editor->hide();
    const int row = m_editRow, column = m_editColumn;
    QString text = CellText(row, column);
    ListItemData* d = GetItemData(row);
    const std::int32_t value = d ? d->rowValue : 0;
    bool write = accept;
    if (entry->end) {
        write = entry->end(editor, row, column, &text, value, this, accept);
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        text = e->text();
    } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
        text = c->currentText();
    }
    if (write) SetCellText(row, column, text);
    RedrawRow(row);
    m_open = nullptr;
    m_openEditor = nullptr;
    m_editRow = m_editColumn = -1;
    m_ending = false;
    // The list takes the focus back only if the editor had it or nobody has it now, so a widget
    // the user has just clicked keeps it.
    if (hadFocus || (editor && QApplication::focusWidget() == nullptr)) setFocus(Qt::OtherFocusReason);
}

// Returns false when no further cell opens; the caller then moves the focus out of the list.
bool CListCtrlEx::TabStep(bool backward) {
    const int rows = rowCount(), columns = columnCount();
    if (rows == 0 || columns == 0) return false;
    int r = m_tabRow, c = m_tabColumn;
    const bool valid = r >= 0 && r < rows && c >= 0 && c < columns;
    if (!valid) {
        // Starts one step outside the table, as the loop steps before it tries: forward, column -1
        // becomes 0 of the first row; backward, the column count becomes the last column of the
        // last row.
        r = backward ? rows - 1 : 0;
        c = backward ? columns : -1;
    }
    for (;;) {
        c += backward ? -1 : 1;
        // With 3 columns, going forward from row 0, column 2 gives 3, which wraps to row 1, column
        // 0.
        if (c >= columns) {
            ++r;
            c = 0;
        } else if (c < 0) {
            --r;
            c = columns - 1;
        }
        if (r < 0 || r >= rows) {
            m_tabRow = m_tabColumn = -1;
            return false;
        }
        if (BeginEdit(r, c)) return true;
    }
}

// Follows QObject parents, also across window borders, so the popup list of a combo box counts as
// part of the editor.
bool CListCtrlEx::insideEditor(QObject* o) const {
    if (!m_openEditor) return false;
    for (QObject* p = o; p; p = p->parent())
        if (p == m_openEditor) return true;
    return false;
}

bool CListCtrlEx::dropDownOpen() const {
    if (!m_openEditor) return false;
    QList<QComboBox*> combos = m_openEditor->findChildren<QComboBox*>();
    // findChildren does not return the editor itself, so it is added when it is a combo box.
    if (auto* c = qobject_cast<QComboBox*>(m_openEditor)) combos << c;
    for (QComboBox* c : combos)
        if (c->view() && c->view()->isVisible()) return true;
    QList<QDateTimeEdit*> dates = m_openEditor->findChildren<QDateTimeEdit*>();
    if (auto* d = qobject_cast<QDateTimeEdit*>(m_openEditor)) dates << d;
    for (QDateTimeEdit* d : dates)
        if (d->calendarPopup() && d->calendarWidget() && d->calendarWidget()->isVisible()) return true;
    return false;
}

bool CListCtrlEx::eventFilter(QObject* watched, QEvent* event) {
    if (!m_open || !m_openEditor) return QTableWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!insideEditor(watched)) break;
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
            // With a drop-down open, Enter and Escape belong to it: they choose or close there and
            // the edit goes on.
            if (dropDownOpen()) break;
            EndEdit(k->key() != Qt::Key_Escape);
            return true;
        }
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(k->modifiers() & Qt::ControlModifier)) {
            const bool backward = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
            if (!TabStep(backward)) {
                // From the last cell TabStep leaves without calling BeginEdit, so the editor is
                // still open here. If it is already closed, this does nothing.
                EndEdit(true);
                QWidget::focusNextPrevChild(!backward);
            }
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        if (insideEditor(watched) && !dropDownOpen() && !insideEditor(QApplication::focusWidget())) {
            QPointer<CListCtrlEx> self(this);
            const ListEditEntry* entry = m_open;
            // Decided once the focus has settled, after the current event. The same entry may by
            // then serve another cell, so the focus is checked again as well.
            QTimer::singleShot(0, this, [self, entry] {
                if (self && self->m_open == entry && !self->insideEditor(QApplication::focusWidget())) self->EndEdit(true);
            });
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // The filter also sees the window object that receives a click before the widget does;
        // without the widget test a click inside the editor would end the edit. The event is
        // passed on, so a click elsewhere still has its effect.
        if (watched->isWidgetType() && !insideEditor(watched) && !dropDownOpen()) EndEdit(true);
        break;
    default: break;
    }
    return QTableWidget::eventFilter(watched, event);
}

// Tab is caught here, with the list itself focused, because QWidget::event uses it to move the
// focus before keyPressEvent is reached.
bool CListCtrlEx::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(k->modifiers() & Qt::ControlModifier)) {
            const bool backward = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
            if (!TabStep(backward)) QWidget::focusNextPrevChild(!backward);
            return true;
        }
    }
    return QTableWidget::event(event);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) { QTableWidget::keyPressEvent(event); }

} // namespace kuv
