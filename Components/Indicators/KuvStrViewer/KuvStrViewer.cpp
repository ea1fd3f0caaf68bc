// Таблица: every string array on the input becomes a column of a report list, headed by the
// array's name; the row the operator selects goes out as its number, and a row can be selected
// from an input. The column widths are kept as a property.
#include <ComponentModule.h>

#include <kuv/widgethost.h>

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace kuv {

namespace {

constexpr int kMaxColumns = 100;
constexpr int kDefaultWidth = 100;
constexpr int kMaxWidth = 32767;

// A "%d" read of one width piece: blanks, a sign and digits; the rest of the piece is ignored.
// Kept within 0..kMaxWidth (the text may come from a file).
std::optional<int> ReadWidth(const QString& piece) {
    int i = 0;
    const int n = int(piece.size());
    while (i < n && piece[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (piece[i] == QLatin1Char('-') || piece[i] == QLatin1Char('+'))) negative = piece[i++] == QLatin1Char('-');
    const int first = i;
    long long v = 0;
    while (i < n && piece[i] >= QLatin1Char('0') && piece[i] <= QLatin1Char('9')) {
        v = std::min<long long>(v * 10 + (piece[i].unicode() - '0'), kMaxWidth);
        ++i;
    }
    if (i == first) return std::nullopt;
    return negative ? 0 : int(v);
}

} // namespace

// The report list: a table window with the selected row in white on light blue, the
// others black on white.
class CListWithSelection {
public:
    bool Create(HWND parent, int id, const QRect& rect) {
        m_hWnd = CreateTableWindow(parent, id, rect, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP);
        QTableWidget* t = table();
        if (!t) return false;
        t->setWordWrap(false);
        t->setShowGrid(true);
        t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        t->horizontalHeader()->setMinimumSectionSize(0);
        QPalette pal = t->palette();
        pal.setColor(QPalette::Highlight, QColor(0x33, 0x99, 0xFF));
        pal.setColor(QPalette::HighlightedText, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        t->setPalette(pal);
        return true;
    }
    HWND hwnd() const { return m_hWnd; }
    // The face while the window exists (null before creation and after it went).
    QTableWidget* table() const { return m_hWnd && IsWindow(m_hWnd) ? tableOfWindow(m_hWnd) : nullptr; }

    int GetColumnCount() const { return table() ? table()->columnCount() : 0; }
    int GetColumnWidth(int column) const { return table() ? table()->horizontalHeader()->sectionSize(column) : 0; }
    void SetColumnWidth(int column, int width) {
        if (QTableWidget* t = table(); t && column < t->columnCount()) t->setColumnWidth(column, width);
    }
    void DeleteAllItems() {
        if (QTableWidget* t = table()) {
            t->clearSelection();   // reported as a deselection before the rows go
            t->setRowCount(0);
        }
    }
    void DeleteAllColumns() {
        if (QTableWidget* t = table()) t->setColumnCount(0);
    }
    void InsertColumn(int position, const QString& heading, int width) {
        QTableWidget* t = table();
        if (!t) return;
        t->insertColumn(position);
        auto* head = new QTableWidgetItem(heading);
        head->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        t->setHorizontalHeaderItem(position, head);
        t->setColumnWidth(position, width);
    }
    void SetRowCount(int rows) {
        if (QTableWidget* t = table()) t->setRowCount(rows);
    }
    // An empty cell needs no item.
    void SetItemText(int row, int column, const QString& text) {
        if (QTableWidget* t = table(); t && !text.isEmpty()) t->setItem(row, column, new QTableWidgetItem(text));
    }
    // The newest rows in view when the rows do not fit (the header counts as a row).
    void ShowNewestRows() {
        QTableWidget* t = table();
        if (!t) return;
        const int rowHeight = std::max(1, t->verticalHeader()->defaultSectionSize());
        QRect client;
        GetClientRect(m_hWnd, &client);
        if (client.height() / rowHeight < t->rowCount() + 1) t->scrollToBottom();
    }
    // Selects and focuses the row; a row that is not there (-1 among them) leaves none selected.
    void SelectRow(int row) {
        QTableWidget* t = table();
        if (!t) return;
        if (row >= 0 && row < t->rowCount())
            t->selectionModel()->setCurrentIndex(t->model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            t->clearSelection();
    }

private:
    HWND m_hWnd = 0;
};

class CKuvStrViewerCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kListId = 1025;

    CKuvStrViewerCtrl() { m_widths.fill(kDefaultWidth); }

    std::uint32_t componentVersion() const override { return 0x10000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    void DrawInBuffer(Address) override {}   // nothing of it in a page picture

    void Clear();
    QString GetCollumnsWidth();
    void SetCollumnsWidth(const QString& text);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    struct Column {
        QString name;
        std::vector<QString> strings;
    };

    void Rebuild();
    void RebuildOnce();
    void ReadListWidths();
    void ApplyWidthText(const QString& text, bool toList);
    void RebuildWidthText();
    void SendRow(int row) { SendFloat(4, float(row)); }

    std::array<Column, kMaxColumns> m_columns;
    int m_nColumns = 0;
    std::array<int, kMaxColumns> m_widths{};
    QString m_sCollumnsWidth;
    int m_nWidthPieces = 0;   // widths the kept text carries
    int m_nSelected = -1;
    CListWithSelection m_list;
    bool m_bRebuilding = false, m_bRebuildAgain = false;
};

void CKuvStrViewerCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Stored under its name; files that have it under the empty name are read too.
    static const QString kName = QStringLiteral("Ширина столбцов");
    if (px.isSaving()) {
        px.write(kName, Variant(m_sCollumnsWidth));
        return;
    }
    QString text;
    if (px.isLoading()) {
        Variant v;
        if (px.lookup(kName, VT_BSTR, &v) || px.lookup(QString(), VT_BSTR, &v)) text = v.bstr();
    }
    ApplyWidthText(text, m_list.table() != nullptr);
}

int CKuvStrViewerCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Таблица");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 52, 350, 200, true);
    AddContact(1, QStringLiteral("Текст"), QStringLiteral("Данные для отображения"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_PARRAY_STRING, ARRAY_STRING, true, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Очистка таблицы"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    if (m_bOperateView) {
        QRect client;
        GetClientRect(hwnd(), &client);
        m_list.Create(hwnd(), kListId, QRect(0, 0, client.width(), client.height()));
    }
    AddContact(4, QStringLiteral("Номер"), QStringLiteral("Номер выбранной строки"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Номер"), QStringLiteral("Номер выделяемой строки"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    Clear();
    return 0;
}

LRESULT CKuvStrViewerCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        if (QPainter* p = paintPainter(); p && m_bOperateView == 1) {
            QRect client;
            GetClientRect(hwnd(), &client);
            p->fillRect(QRect(-1, -1, client.width() + 2, client.height() + 2), backColor());
        }
        return 0;
    case WM_NOTIFY: {
        const auto* head = reinterpret_cast<const NMHDR*>(l);
        if (head && head->idFrom == UINT_PTR(kListId) && head->hwndFrom == m_list.hwnd() && head->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(head);
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && change->iItem >= 0)
                SendRow(change->iItem);
        }
        return 0;
    }
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

LRESULT CKuvStrViewerCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_list.table()) return 0;
    EnableWindow(m_list.hwnd(), w != 0);
    if (w == 0 && m_list.GetColumnCount() > 0) {
        // The widths the operator set at run time are what gets saved.
        ReadListWidths();
        RebuildWidthText();
        SetModifiedFlag();
    }
    return 0;
}

void CKuvStrViewerCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bOperateView && m_list.table()) MoveWindow(m_list.hwnd(), 0, 0, cx, cy, true);
}

std::int32_t CKuvStrViewerCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    if (pinNum != 1 || !m_bOperateView || kind != ARRAY_STRING || helpString.isEmpty()) return 0;
    const auto* strings = data.as<const QString>();
    const std::int32_t n = std::clamp(count, 0, KUV_MAX_ARRAY);
    if (!strings && n > 0) return 0;   // a count without an array: the column keeps what it has
    int index = 0;
    while (index < m_nColumns && m_columns[index].name != helpString) ++index;
    if (index == m_nColumns) {
        if (m_nColumns >= kMaxColumns) return 0;
        ++m_nColumns;
    }
    Column& column = m_columns[index];
    column.name = helpString;
    // Own copies of the texts (not even their buffers are shared with the sender).
    std::vector<QString> copy;
    copy.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) copy.emplace_back(strings[i].constData(), strings[i].size());
    column.strings = std::move(copy);
    Rebuild();
    return 0;
}

std::int32_t CKuvStrViewerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 2 && m_bOperateView && parametr != 0) Clear();
    if (pinNum == 5 && m_list.table()) {
        // An integer sender's word is its number; the others carry a float's bits.
        std::optional<int> row;
        if (parametrType == VT_KUV_LONG) {
            row = parametr;
        } else if (const float f = bitsFloat(parametr); std::isfinite(f) && f > -2147483648.0f && f < 2147483648.0f) {
            row = int(f);
        }
        if (row) {
            m_nSelected = *row;
            m_list.SelectRow(m_nSelected);
            SendRow(m_nSelected);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvStrViewerCtrl::Rebuild() {
    // A partner that answers the selected row with a new array while the list is being
    // filled gets its array shown by another pass once this one is done.
    if (m_bRebuilding) {
        m_bRebuildAgain = true;
        return;
    }
    m_bRebuilding = true;
    do {
        m_bRebuildAgain = false;
        RebuildOnce();
    } while (m_bRebuildAgain);
    m_bRebuilding = false;
}

void CKuvStrViewerCtrl::RebuildOnce() {
    if (!m_list.table()) return;
    m_list.DeleteAllItems();
    ReadListWidths();
    m_list.DeleteAllColumns();
    std::size_t rows = 0;
    for (int c = 0; c < m_nColumns; ++c) {
        m_list.InsertColumn(c, m_columns[c].name, m_widths[c]);
        rows = std::max(rows, m_columns[c].strings.size());
    }
    m_list.SetRowCount(int(rows));
    for (int c = 0; c < m_nColumns; ++c) {
        const std::vector<QString>& strings = m_columns[c].strings;
        for (std::size_t r = 0; r < strings.size(); ++r) m_list.SetItemText(int(r), c, strings[r]);
    }
    m_list.ShowNewestRows();
    m_list.SelectRow(m_nSelected);
}

void CKuvStrViewerCtrl::Clear() {
    for (Column& c : m_columns) {
        c.name.clear();
        c.strings.clear();
        c.strings.shrink_to_fit();
    }
    m_nColumns = 0;
    if (!m_list.table()) return;
    m_list.DeleteAllItems();
    ReadListWidths();
    m_list.DeleteAllColumns();
    m_list.SelectRow(m_nSelected);
}

void CKuvStrViewerCtrl::ReadListWidths() {
    const int n = std::min(m_list.GetColumnCount(), kMaxColumns);
    for (int c = 0; c < n; ++c) m_widths[c] = m_list.GetColumnWidth(c);
}

// The widths of the present columns, and at least as many as the kept text had, so that
// reading the property before every column arrived loses none of the stored widths.
void CKuvStrViewerCtrl::RebuildWidthText() {
    const int n = std::min(std::max(m_list.GetColumnCount(), m_nWidthPieces), kMaxColumns);
    QString text;
    for (int c = 0; c < n; ++c) text += QString::number(m_widths[c]) + QLatin1Char(';');
    m_sCollumnsWidth = text;
    m_nWidthPieces = n;
}

void CKuvStrViewerCtrl::ApplyWidthText(const QString& text, bool toList) {
    m_sCollumnsWidth = text;
    m_widths.fill(kDefaultWidth);
    // Every piece that ends in ";" is the next width; the tail after the last ";" is none.
    const QStringList pieces = text.split(QLatin1Char(';'));
    const int n = std::min(int(pieces.size()) - 1, kMaxColumns);
    for (int c = 0; c < n; ++c) {
        if (const std::optional<int> w = ReadWidth(pieces[c])) {
            m_widths[c] = *w;
            if (toList) m_list.SetColumnWidth(c, *w);
        }
    }
    m_nWidthPieces = std::max(n, 0);
}

QString CKuvStrViewerCtrl::GetCollumnsWidth() {
    if (m_list.table()) {
        ReadListWidths();
        RebuildWidthText();
    }
    return m_sCollumnsWidth;
}

void CKuvStrViewerCtrl::SetCollumnsWidth(const QString& text) {
    ApplyWidthText(text, m_list.table() != nullptr);
    SetModifiedFlag();
}

const DispatchTable& CKuvStrViewerCtrl::staticDispatchTable() {
    using C = CKuvStrViewerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStrViewer"), {
        method<&C::Clear>(1, "Clear").help(QStringLiteral("Очистка таблицы")),
        property<&C::GetCollumnsWidth, &C::SetCollumnsWidth>(2, "CollumnsWidth").help(QStringLiteral("Ширина столбцов")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStrViewerCtrl, "KuvStrViewer", "{14DC2EAD-E794-4603-BC2F-CD759EFCF6D3}",
                     "{4C93BA70-8491-4EB4-B233-6407825AB180}", "Kuv.StrViewer.1", "Таблица", 1, 1)
