// База данных: the operator panel, the table list and the search.
#include "KuvDataBase.h"

#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QAbstractTableModel>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

namespace kuv {

namespace {

enum : int {
    kIdList = 100, kIdStartDate = 101, kIdEndDate = 102, kIdStartTime = 103, kIdEndTime = 104, kIdSearch = 105,
    kIdSearchBox = 106, kIdPrint = 107, kIdExcel = 109, kIdStatus = 110,
};

// The colour value keeps red in its lowest byte, the reverse of the usual RRGGBB notation:
// 0x00C8FF gives red 255, green 200, blue 0.
QColor colorOf(std::int32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

QFont normalFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    return f;
}

QFont boldFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setWeight(QFont::ExtraBold);
    return f;
}

// Gives null for a null handle, a window already destroyed or a widget of another type, so every
// caller has to test the result.
template <class W>
W* faceOf(HWND h) {
    Window* w = h && IsWindow(h) ? windowFromHandle(h) : nullptr;
    return w ? qobject_cast<W*>(w->widget()) : nullptr;
}

} // namespace

// The virtual list: it keeps no texts, every cell is read from the shown rows.
class DataBaseRowsModel : public QAbstractTableModel {
public:
    explicit DataBaseRowsModel(CKuvDataBaseCtrl* c) : m_c(c) {}

    // The count comes from m_itemCount and not from m_aRows, so ClearView can empty the list while
    // the rows stay in memory. A valid parent has no children because the table is flat.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_c->m_itemCount; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        const int i = index.row(), j = index.column();
        // The rows are checked on their own account, since the count the view works with is kept
        // separately from them.
        if (i < 0 || std::size_t(i) >= m_c->m_aRows.size() || j < 0 || std::size_t(j) >= m_shown.size()) return {};
        const dbtable::Row& row = m_c->m_aRows[std::size_t(i)];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            // A view column is a position in m_shown, not in the row: with m_shown = {1, 3}, view
            // column 1 reads row[3].
            const int cell = m_shown[std::size_t(j)];
            return cell < row.size() ? row[cell] : QString();
        }
        case Qt::BackgroundRole: return colorOf(colorFor(i));
        // The text takes the complement of the background so that it stands out: white 0xFFFFFF
        // gives black, and yellow 0x00FFFF gives blue 0xFF0000. The mask drops the bits above the
        // three colour bytes.
        case Qt::ForegroundRole: return colorOf(~colorFor(i) & 0xFFFFFF);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || std::size_t(section) >= m_shown.size())
            return QAbstractTableModel::headerData(section, o, role);
        const int c = m_shown[std::size_t(section)];
        return c < m_names.size() ? m_names[c] : QString();
    }

    // GetRowColor answers -1 when it has no colour for the row; the plain colour then depends on
    // the position in the list. The index is not checked here, so the caller must have done it, as
    // data() does.
    std::int32_t colorFor(int item) const {
        const std::int32_t c = m_c->GetRowColor(m_c->m_aRows[std::size_t(item)]);
        return c == -1 ? dbtable::plainRowColor(item) : c;
    }

    // names is the full column list and shown the indexes into it, so the two must come from the
    // same result. Both change inside one reset, so the view never pairs new names with old
    // indexes.
    void setColumns(const QStringList& names, std::vector<int> shown) {
        beginResetModel();
        m_names = names;
        m_shown = std::move(shown);
        endResetModel();
    }
    // Makes the view read everything again after the control has changed m_itemCount or m_aRows,
    // changes the model itself does not notice.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    const std::vector<int>& shown() const { return m_shown; }

private:
    CKuvDataBaseCtrl* m_c;
    QStringList m_names;
    std::vector<int> m_shown;
};

// The windows are created with empty rectangles and get their places from LayoutControls at the
// end, so a new control needs an entry there as well.
void CKuvDataBaseCtrl::createPanel() {
    const HWND self = hwnd();
    const DWORD child = WS_CHILD | WS_VISIBLE;
    m_hList = CreateWidgetWindow(self, kIdList, QRect(), child | WS_BORDER | WS_TABSTOP, [this](QWidget* parent, WidgetWindow&) {
        auto* view = new QTableView(parent);
        m_model = new DataBaseRowsModel(this);
        // The view owns the model and deletes it along with itself; m_model is only a borrowed
        // pointer.
        m_model->setParent(view);
        view->setModel(m_model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setShowGrid(true);
        view->setWordWrap(false);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(QFontMetrics(view->font()).height() + 4);
        view->horizontalHeader()->setFont(boldFont());
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        view->horizontalHeader()->setStretchLastSection(false);
        view->horizontalHeader()->setHighlightSections(false);
        // The row colours show through a selection too (the selected row is told by its frame).
        QPalette pal = view->palette();
        pal.setColor(QPalette::Highlight, QColor(0, 120, 215, 90));
        view->setPalette(pal);
        // The selection model comes into being with setModel, so this connection cannot be made
        // earlier.
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                         [this](const QItemSelection& selected, const QItemSelection&) {
                             // An empty selection means that the row was only deselected, and
                             // nothing is reported. With single selection of whole rows all the
                             // indexes share one row, so the first is enough.
                             if (!selected.indexes().isEmpty()) OnListItemChanged(selected.indexes().front().row());
                         });
        return view;
    });
    auto date = [&](int id) {
        return CreateWidgetWindow(self, id, QRect(), child, [](QWidget* parent, WidgetWindow&) {
            auto* e = new QDateEdit(QDate::currentDate(), parent);
            e->setCalendarPopup(true);
            e->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
            e->setFont(normalFont());
            return e;
        });
    };
    auto time = [&](int id, QTime t) {
        return CreateWidgetWindow(self, id, QRect(), child, [t](QWidget* parent, WidgetWindow&) {
            auto* e = new QTimeEdit(t, parent);
            e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            e->setFont(normalFont());
            return e;
        });
    };
    m_hStartDate = date(kIdStartDate);
    m_hEndDate = date(kIdEndDate);
    m_hStartTime = time(kIdStartTime, QTime(0, 0, 0));
    // Together with the start time of 00:00:00 and today's date in both date fields, the first
    // search covers the whole of the current day.
    m_hEndTime = time(kIdEndTime, QTime(23, 59, 59));
    // The handler is kept by value in the click connection, because the click comes long after
    // this function has returned.
    auto button = [&](int id, const QString& text, void (CKuvDataBaseCtrl::*handler)()) {
        return CreateWidgetWindow(self, id, QRect(), child, [this, text, handler](QWidget* parent, WidgetWindow&) {
            auto* b = new QPushButton(text, parent);
            b->setFont(normalFont());
            QObject::connect(b, &QPushButton::clicked, b, [this, handler] { (this->*handler)(); });
            return b;
        });
    };
    m_hSearchButton = button(kIdSearch, Translate(QStringLiteral("Поиск")), &CKuvDataBaseCtrl::OnSearch);
    if (auto* b = faceOf<QPushButton>(m_hSearchButton)) b->setCursor(Qt::PointingHandCursor);
    m_hPrint = button(kIdPrint, Translate(QStringLiteral("Печать")), &CKuvDataBaseCtrl::OnPrint);
    m_hExcel = button(kIdExcel, Translate(QStringLiteral("Excel")), &CKuvDataBaseCtrl::OnExcel);
    m_hSearchBox = CreateWidgetWindow(self, kIdSearchBox, QRect(), child | WS_BORDER, [self, this](QWidget* parent, WidgetWindow&) {
        auto* e = new QLineEdit(parent);
        e->setPlaceholderText(QStringLiteral("Поисковый фильтр ..."));
        e->setFont(normalFont());
        QObject::connect(e, &QLineEdit::returnPressed, e, [self, this, e] {
            // Enter starts a search only when the text changed since the last one.
            if (e->text() != m_lastSearch) {
                m_lastSearch = e->text();
                // The search is posted rather than called, so it runs from the message loop after
                // the line edit has finished handling the key.
                PostMessage(self, WM_KUV_DB_SEARCH, 0, 0);
            }
        });
        return e;
    });
    m_hStatus = CreateWidgetWindow(self, kIdStatus, QRect(), child, [](QWidget* parent, WidgetWindow&) {
        auto* l = new QLabel(parent);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setFont(normalFont());
        return l;
    });
    EnableWindow(m_hPrint, m_bPrintEnable);
    EnableWindow(m_hExcel, m_bExcelEnable);
    LayoutControls();
}

HWND CKuvDataBaseCtrl::panelWindow(int id) const { return GetDlgItem(hwnd(), id); }
QTableView* CKuvDataBaseCtrl::tableView() const { return faceOf<QTableView>(m_hList); }
// Any id other than the start one gives the end picker; timePicker works the same way.
QDateEdit* CKuvDataBaseCtrl::datePicker(int id) const { return faceOf<QDateEdit>(id == kIdStartDate ? m_hStartDate : m_hEndDate); }
QTimeEdit* CKuvDataBaseCtrl::timePicker(int id) const { return faceOf<QTimeEdit>(id == kIdStartTime ? m_hStartTime : m_hEndTime); }
QLineEdit* CKuvDataBaseCtrl::searchBox() const { return faceOf<QLineEdit>(m_hSearchBox); }

// The text is remembered even when the label does not exist. The export thread does not call this
// but uses postStatus, as widgets belong to the window's thread.
void CKuvDataBaseCtrl::showStatus(const QString& text) {
    m_statusLine = text;
    if (auto* l = faceOf<QLabel>(m_hStatus)) l->setText(text);
}

// Showing and hiding comes first and happens even when the early return leaves the positions
// alone. The date and time fields disappear in automatic mode, where OnSearch sends no time range.
void CKuvDataBaseCtrl::LayoutControls() {
    const bool panel = m_bPanelVisible;
    const bool pickers = panel && !m_bAutoUpdate;
    for (HWND h : {m_hStartDate, m_hEndDate, m_hStartTime, m_hEndTime})
        if (h) ShowWindow(h, pickers ? SW_SHOW : SW_HIDE);
    for (HWND h : {m_hSearchBox, m_hStatus, m_hSearchButton, m_hPrint, m_hExcel})
        if (h) ShowWindow(h, panel ? SW_SHOW : SW_HIDE);
    if (!m_bOperateView || !hwnd()) return;
    QRect client;
    GetClientRect(hwnd(), &client);
    const int W = client.width(), H = client.height();
    // Without the panel the list takes the whole client area.
    if (!panel) {
        if (m_hList) MoveWindow(m_hList, 0, 0, W, H);
        return;
    }
    // The width of a date field follows its font and the local date format; 140 serves only when
    // no usable size hint is available.
    int D = 140;
    if (auto* e = datePicker(kIdStartDate); e && e->sizeHint().width() > 0) D = e->sizeHint().width();
    int X = 0;
    if (!m_bAutoUpdate) {
        MoveWindow(m_hStartDate, 0, 0, D, 20);
        MoveWindow(m_hEndDate, D + 2, 0, D, 20);
        MoveWindow(m_hStartTime, 0, 22, D, 20);
        MoveWindow(m_hEndTime, D + 2, 22, D, 20);
        // X is the left edge of the search box and the status line. With D = 140 it is 284; in a
        // window 1000 wide both are 1000 - 284 - 210 = 506 wide and end at 790, where the search
        // button begins.
        X = 2 * D + 4;
    }
    MoveWindow(m_hPrint, W - 120, 0, 60, 44);
    MoveWindow(m_hSearchButton, W - 210, 0, 90, 44);
    MoveWindow(m_hExcel, W - 60, 0, 60, 44);
    MoveWindow(m_hStatus, X, 22, W - X - 210, 20);
    MoveWindow(m_hSearchBox, X, 0, W - X - 210, 20);
    MoveWindow(m_hList, 0, 45, W, H - 45);
}

void CKuvDataBaseCtrl::Search() { OnSearch(); }

// In automatic mode the request carries only the filter text and empty range ends. Otherwise all
// four date and time fields are needed, and the search is dropped if one is missing.
void CKuvDataBaseCtrl::OnSearch() {
    QLineEdit* box = searchBox();
    const QString text = box ? box->text() : QString();
    if (m_bAutoUpdate) {
        RequestSelect(text, {}, {}, true);
        return;
    }
    QDateEdit* sd = datePicker(kIdStartDate);
    QDateEdit* ed = datePicker(kIdEndDate);
    QTimeEdit* st = timePicker(kIdStartTime);
    QTimeEdit* et = timePicker(kIdEndTime);
    if (!sd || !ed || !st || !et) return;
    const QDate start = sd->date();
    const QDate end = dbtable::raiseEndDate(start, ed->date());
    // The end date may have been adjusted against the start, so it is written back and the
    // operator sees the range that is really searched.
    ed->setDate(end);
    RequestSelect(text, dbtable::rangeText(start, st->time()), dbtable::rangeText(end, et->time()), false);
}

// The widths the operator gave the columns, kept for the next refresh and the project.
void CKuvDataBaseCtrl::keepColumnWidths() const {
    QTableView* view = tableView();
    if (!view || !m_model) return;
    const int columns = m_model->columnCount();
    // Widths are kept by visible position, not by column name. The list grows but is not cut, so
    // after a result with 3 columns the widths of a 4th and 5th from an earlier one are still
    // there.
    for (int j = 0; j < columns; ++j) {
        const int w = view->horizontalHeader()->sectionSize(j);
        if (std::size_t(j) < m_columnWidths.size()) m_columnWidths[std::size_t(j)] = w;
        else m_columnWidths.push_back(w);
    }
}

// The widths are saved first, because removing the columns also removes the header sections they
// are read from. m_aRows is left alone; the list looks empty because the count is 0.
void CKuvDataBaseCtrl::ClearView(bool removeColumns) {
    keepColumnWidths();
    m_itemCount = 0;
    if (!m_model) return;
    if (removeColumns) m_model->setColumns({}, {});
    else m_model->reset();
}

void CKuvDataBaseCtrl::SetupColumns(const QStringList& names) {
    QTableView* view = tableView();
    if (!view || !m_model) return;
    std::vector<int> shown;
    {
        // The lock covers only the reading of the key settings; the model and the header are
        // changed after it is released.
        std::lock_guard lock(m_cs);
        shown = dbtable::shownColumns(names, m_primaryKeys, m_bShowPrimaryKeys);
    }
    // The header sections exist only once the model has its columns, so the widths can be set only
    // after this.
    m_model->setColumns(names, shown);
    QRect client;
    GetClientRect(hwnd(), &client);
    const int n = int(names.size());
    // The width for columns without a kept one: a client 820 wide and 5 names give 800 / 4 = 200.
    // The lower limit of 1 avoids a division by zero when there is one name or none.
    const int fallback = (client.width() - 20) / std::max(1, n - 1);
    for (std::size_t i = 0; i < shown.size(); ++i)
        view->horizontalHeader()->resizeSection(int(i), i < m_columnWidths.size() ? m_columnWidths[i] : fallback);
}

// Takes over the result waiting in the back buffer. The exchange happens under the lock and the
// view is rebuilt after it, with the count at 0 until the new columns stand.
void CKuvDataBaseCtrl::OnRowsReady() {
    QStringList names;
    {
        std::lock_guard lock(m_cs);
        // A second call for a result already taken finds the flag cleared and leaves the list as
        // it is.
        if (!m_backReady) return;
        m_aRows = std::move(m_aBackRows);
        // A vector that was moved from is in an unspecified state, so it is emptied explicitly
        // before its next use.
        m_aBackRows.clear();
        m_viewColumns = m_backColumns;
        names = m_backColumns;
        m_backReady = false;
    }
    // This stores the current column widths before the columns go, and SetupColumns gives them
    // back to the new ones.
    ClearView(true);
    SetupColumns(names);
    m_itemCount = int(m_aRows.size());
    if (m_model) m_model->reset();
    if (QTableView* view = tableView(); view && m_itemCount > 0) view->scrollToTop();
}

// The row and the delimiter are copied under the lock and sent after its release, so whoever
// receives the values does not run while m_cs is held.
void CKuvDataBaseCtrl::OnListItemChanged(int item) {
    dbtable::Row row;
    QString delimiter;
    {
        std::lock_guard lock(m_cs);
        if (item < 0 || std::size_t(item) >= m_aRows.size()) return;
        row = m_aRows[std::size_t(item)];
        delimiter = m_sDelimiter;
    }
    const QString text = dbtable::selectedRowText(row, delimiter);
    // The record is built from the address of text, so text has to stay alive until the send has
    // returned.
    const ValueRecord rec = ValueRecord::text(&text);
    SendRefreshDataU(9, m_sHelpString, &rec);
    // The row number travels as the bit pattern of a float; the type given last tells the receiver
    // how to read it.
    SendRefreshData(10, m_sHelpString, floatBits(float(dbtable::rowNumber(row))), VT_KUV_FLOAT);
}

// Everything is copied in one hold of the lock, so colors[i] belongs to rows[i] and the caller can
// work on the copy without locking. After ClearView itemCount can be 0 while rows still holds the
// last result.
CKuvDataBaseCtrl::Snapshot CKuvDataBaseCtrl::shownResult() const {
    Snapshot s;
    std::lock_guard lock(m_cs);
    s.columnNames = m_viewColumns;
    s.rows = m_aRows;
    s.shown = dbtable::shownColumns(m_viewColumns, m_primaryKeys, m_bShowPrimaryKeys);
    const dbtable::KeywordSet keys = keywordSet();
    for (const dbtable::Row& r : s.rows) s.colors.push_back(dbtable::rowColor(r, keys));
    s.itemCount = m_itemCount;
    return s;
}

} // namespace kuv
