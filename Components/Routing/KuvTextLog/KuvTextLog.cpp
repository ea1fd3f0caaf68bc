// Журнал событий: every text of contact 1 is appended to the journal file as one
// line and shown as one row of the operator view's list, its tab-separated fields
// filling the columns; at run start the list is filled again from the file. Each
// row keeps its whole line, so a rewrite of the file (after a row is deleted, or
// on request) and new columns lose no field the table does not show.
#include <FileBlocks.h>
#include <JournalList.h>
#include <KuvFile.h>

#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <QPainter>

#include <algorithm>
#include <mutex>
#include <numeric>

namespace kuv {

namespace {

constexpr int kListId = 1001;
// Used for a column when the width text has no entry at its position or ReadWidth gets no number
// from that entry.
constexpr int kDefaultWidth = 100;
// Upper bound on the columns RebuildColumns inserts; captions past it are ignored.
constexpr int kMaxColumns = 256;
const QString kTab = QStringLiteral("\t");

} // namespace

// Every row is held twice: m_list has the visible cells, m_lines the whole line, and index i must
// mean the same row in both. AddLine, DeleteLine, SortItems and the clearing contact therefore
// change the two together, while RebuildColumns throws away only the list's rows and makes them
// again from m_lines. A text from contact 1 goes to the file first and to the table second;
// ReloadFile goes the other way and adds rows through AddLine, which does not write to the file.
// The list is created in the operator view only, and without it AddLine, DeleteLine, SortItems and
// RebuildColumns return at once.
class CKuvTextLogCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange&) override {}
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name);
    QString GetCollumnHeaders() const { return m_sCollumnHeaders; }
    void SetCollumnHeaders(const QString& s);
    // Not const, because it copies the list's present widths back into m_sCollumnWidth.
    QString GetCollumnWidth();
    void SetCollumnWidth(const QString& s);

    std::int32_t GetSelectedItem();
    QString GetColumnText(std::int32_t numLine, std::int32_t numColumn);
    void DeleteLine(std::int32_t numLine);
    void SortItems(std::int32_t numColumn);
    void ReWriteFile();
    void ReReadFile();
    float CaclMeanBySelected(std::int32_t numColumn);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void ReloadFile();
    void AddLine(const QString& line);
    void ShowRow(int row);
    void RebuildColumns();
    void WriteTable();
    void FillList();
    QString CellOfLine(std::size_t row, int column) const;

    QString m_sCollumnHeaders;
    // Same form as GetCollumnWidth builds, a tab after each number: columns 20, 100 and 150 wide
    // read back as exactly this text.
    QString m_sCollumnWidth = QStringLiteral("20\t100\t150\t");
    QString m_sFileName = QStringLiteral("C:\\TextLog.txt");
    files::JournalList m_list;
    // The private helpers do not take it themselves. The handlers of contacts 1 and 2, DeleteLine,
    // ReWriteFile and ReReadFile hold it around their work, so that a row and its line change as
    // one step.
    std::recursive_mutex m_lock;
    QString m_sEvent, m_sTime;
    ValueRecord m_data, m_file;
    // The whole line of every row of the list, in the list's order.
    std::vector<QString> m_lines;
};

const DispatchTable& CKuvTextLogCtrl::staticDispatchTable() {
    using C = CKuvTextLogCtrl;
    // Built on the first call and kept for the life of the process; the base class's table is
    // handed in as the parent.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextLog"), {
        property<&C::GetFileName, &C::SetFileName>(1, "m_sFileName").help("Путь к файлу журнала"),
        property<&C::GetCollumnHeaders, &C::SetCollumnHeaders>(2, "CollumnHeaders").help("Заголовки столбцов"),
        property<&C::GetCollumnWidth, &C::SetCollumnWidth>(3, "CollumnWidth").help("Ширина столбцов"),
        method<&C::GetSelectedItem>(4, "GetSelectedItem").help("Взять текущее положение курсора в списке"),
        method<&C::GetColumnText>(5, "GetColumnText")
            .params({QStringLiteral("numLine"), QStringLiteral("numColumn")})
            .help("Взять текст из выбранного столбца"),
        method<&C::DeleteLine>(6, "DeleteLine").params({QStringLiteral("numLine")}).help("Удалить строку"),
        method<&C::SortItems>(7, "SortItems").params({QStringLiteral("numColumn")}).help("Отсортировать по тексту столбца"),
        method<&C::ReWriteFile>(8, "ReWriteFile").help("Перезаписать таблицу событий"),
        method<&C::ReReadFile>(9, "ReReadFile").help("Перечитать таблицу событий"),
        method<&C::CaclMeanBySelected>(11, "CaclMeanBySelected")
            .params({QStringLiteral("numColumn")})
            .help("Вернуть среднее арифметическое всех выделенных элементов в столбце"),
    });
    return t;
}

int CKuvTextLogCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Журнал событий");
    // Has to come first: the list created below is a child of the window behind hwnd(). On -1
    // nothing further is set up.
    if (OnCreate(title) == -1) return -1;
    ApplyStandardSize(115, 68, 300, 130, true);
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Данные для отображения в журнале"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, true, false, true);
    AddContact(2, QStringLiteral("Очистить"), QStringLiteral("Очистка журнала"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Файл"), QStringLiteral("Имя файла для сохранения информации журнала"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, false, false, true);
    AddPropertyManagerContact();
    m_sEvent = Translate(QStringLiteral("Событие"));
    m_sTime = Translate(QStringLiteral("Время"));
    // Every caption ends with the semicolon at which RebuildColumns splits, so the translated
    // words must not contain one.
    m_sCollumnHeaders = QStringLiteral("#;") + m_sEvent + QStringLiteral(";") + m_sTime + QStringLiteral(";");
    // Must precede RebuildColumns, which returns without doing anything while there is no list.
    if (m_bOperateView) m_list.Create(hwnd(), kListId, false);
    RebuildColumns();
    m_data.type = RECORD_TEXT;
    m_file.type = RECORD_TEXT;
    return 0;
}

LRESULT CKuvTextLogCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Painting does not reach the base: the operator view gets a plain background here, and the
    // list draws its own rows as a separate window.
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter(); p && m_bOperateView) {
            QRect client;
            GetClientRect(hwnd(), &client);
            // One pixel more on each side than the client area: 300 by 130 is filled from -1,-1 as
            // 302 by 132, so no edge stays unpainted.
            p->fillRect(QRect(-1, -1, client.width() + 2, client.height() + 2), backColor());
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvTextLogCtrl::FillList() {
    QRect client;
    GetClientRect(hwnd(), &client);
    m_list.Fill(client.width(), client.height());
}

LRESULT CKuvTextLogCtrl::OnGetContacts(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnGetContacts(w, l);
    FillList();
    return r;
}

void CKuvTextLogCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    m_list.Fill(cx, cy);
}

LRESULT CKuvTextLogCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // Called before the rest because the lines below, and ReloadFile, go by m_bRunning.
    CKuvBasicOle::OnRunMode(w, l);
    // A disabled window takes no mouse or keyboard input, so rows can be selected by hand only
    // while the project runs.
    if (m_list.exists()) EnableWindow(m_list.hwnd(), m_bRunning);
    if (m_bOperateView && m_bRunning) {
        SetCompSize(m_nWidth, m_nHeight);
        ReloadFile();
    }
    return 0;
}

std::int32_t CKuvTextLogCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    // Only a nonzero value clears, so the return of the signal to 0 does nothing. The file is left
    // as it is: a later ReReadFile brings the rows back, whereas ReWriteFile would save the
    // emptied table over it.
    if (m_bOperateView && pinNum == 2 && parametr != 0 && m_list.exists()) {
        const std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_list.DeleteAllItems();
        m_lines.clear();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTextLogCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (m_bOperateView && r && (pinNum == 1 || pinNum == 3)) {
        // Each contact keeps its own record, so a file name arriving on 3 does not overwrite the
        // last data record of 1.
        ValueRecord& kept = pinNum == 1 ? m_data : m_file;
        kept = *r;
        kept.payload.pointer = nullptr;   // the sender's text is valid only during the call
        if (const QString* s = r->textPointer()) {
            const QString text = *s;
            if (pinNum == 1) {
                const std::lock_guard<std::recursive_mutex> hold(m_lock);
                // Appended before the row is shown, and independently of the list. The path is
                // made anew from m_sFileName for each text, so a name received on contact 3 counts
                // from the next text on.
                kfAddTextToFileW(files::MakeLogPath(m_sFileName), text + QLatin1Char('\n'));
                AddLine(text);
                // Scrolls to the newest row; the lock is still held, so the last row is the one
                // just added.
                m_list.EnsureVisible(m_list.RowCount() - 1);
            } else {
                // The same path as setting the property: a changed name also reloads the table
                // from the new file.
                SetFileName(text);
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- properties -------------------------------------------------------------------------------------

void CKuvTextLogCtrl::SetFileName(const QString& name) {
    // Setting the same name again does not reread the file. With a new name ReloadFile still
    // decides for itself, so outside a running operator view the name is only stored.
    if (name != m_sFileName) {
        m_sFileName = name;
        ReloadFile();
    }
    SetModifiedFlag();
}

void CKuvTextLogCtrl::SetCollumnHeaders(const QString& s) {
    m_sCollumnHeaders = s;
    RebuildColumns();
    SetModifiedFlag();
}

void CKuvTextLogCtrl::SetCollumnWidth(const QString& s) {
    m_sCollumnWidth = s;
    RebuildColumns();
    SetModifiedFlag();
}

QString CKuvTextLogCtrl::GetCollumnWidth() {
    // The operator may have dragged the column borders, so the list's widths win over the stored
    // text. Without a list the stored text is returned unchanged.
    if (m_list.exists()) {
        QString text;
        for (int c = 0; c < m_list.ColumnCount(); ++c) text += QString::number(m_list.ColumnWidth(c)) + kTab;
        m_sCollumnWidth = text;
    }
    return m_sCollumnWidth;
}

// ---- methods ----------------------------------------------------------------------------------------

std::int32_t CKuvTextLogCtrl::GetSelectedItem() {
    const std::vector<int> rows = m_list.SelectedRows();
    // Row numbers start at 0, so -1 can stand for no selection. With several rows selected the
    // first one in SelectedRows is reported.
    return rows.empty() ? -1 : rows.front();
}

QString CKuvTextLogCtrl::GetColumnText(std::int32_t numLine, std::int32_t numColumn) {
    return m_list.CellText(numLine, numColumn);
}

void CKuvTextLogCtrl::DeleteLine(std::int32_t numLine) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_list.exists()) return;   // without the list there is no table to write over the file
    // The conversion to size_t is reached only after the check for a negative number. A number
    // outside the table removes no row, but the file is still written below.
    if (numLine >= 0 && std::size_t(numLine) < m_lines.size()) {
        m_lines.erase(m_lines.begin() + numLine);
        m_list.DeleteRow(numLine);
    }
    WriteTable();
}

void CKuvTextLogCtrl::ReWriteFile() {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_list.exists()) WriteTable();
}

void CKuvTextLogCtrl::ReReadFile() {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    ReloadFile();
}

void CKuvTextLogCtrl::SortItems(std::int32_t numColumn) {
    if (!m_list.exists()) return;
    // Sorting works on row numbers first, so that the lines and the selection can be moved by the
    // same permutation. Keys c, a, b give the order 1, 2, 0: new row 0 takes old row 1, and a
    // selection on old row 0 ends on row 2.
    std::vector<std::size_t> order(m_lines.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<QString> keys(m_lines.size());
    // Keys are computed once per row, not in each comparison, since every call cuts the line into
    // fields again. They are compared as text, so 10 comes before 9. A column that does not exist
    // gives only empty keys, and the stable sort then keeps the order.
    for (std::size_t i = 0; i < m_lines.size(); ++i) keys[i] = CellOfLine(i, numColumn);
    // Code unit by code unit, case-sensitive; equal texts keep their order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // Taken before any row is redrawn, while the list's row numbers still match the old order.
    std::vector<bool> wasSelected(m_lines.size(), false);
    for (const int r : m_list.SelectedRows()) wasSelected[std::size_t(r)] = true;
    std::vector<QString> lines;
    lines.reserve(m_lines.size());
    std::vector<int> selected;
    for (std::size_t i = 0; i < order.size(); ++i) {
        lines.push_back(m_lines[order[i]]);
        if (wasSelected[order[i]]) selected.push_back(int(i));
    }
    m_lines = std::move(lines);
    // The number of rows is unchanged, so the cells are overwritten in place. The file keeps its
    // old order until WriteTable next runs.
    for (std::size_t i = 0; i < m_lines.size(); ++i) ShowRow(int(i));
    m_list.SelectRows(selected);
}

float CKuvTextLogCtrl::CaclMeanBySelected(std::int32_t numColumn) {
    const std::vector<int> rows = m_list.SelectedRows();
    // Also keeps the division below from having a zero divisor.
    if (rows.empty()) return 0.0f;
    float sum = 0.0f;
    // Reads the cells as shown. Every selected row counts in the divisor whatever its cell holds:
    // 2, 4 and 6 give 12 / 3 = 4.
    for (const int r : rows) sum += float(cAtof(m_list.CellText(r, numColumn)));
    return sum / float(rows.size());
}

// ---- the table and its file --------------------------------------------------------------------------

void CKuvTextLogCtrl::ReloadFile() {
    // Outside a running operator view the file is not read, so property changes made while editing
    // a project leave the table alone.
    if (!m_bOperateView || !m_bRunning) return;
    const QString path = files::MakeLogPath(m_sFileName);
    // A path without this ending, matched case-sensitively, is not read at all and the rows stay.
    // The test looks anywhere in the path, not only at its end.
    if (!path.contains(QLatin1String(".txt"))) return;
    QString text;
    switch (files::ReadWholeText(path, files::TextCoding::Utf8, &text)) {
    // No file yet: the rows shown stay, and only kfCreatePath is called for the path.
    case files::ReadOutcome::Missing:
        kfCreatePath(path);
        return;
    case files::ReadOutcome::Read:
    case files::ReadOutcome::Empty:
        // Emptied only after a successful read, so a failed one costs no rows. An empty file
        // counts as read and leaves an empty table.
        m_list.DeleteAllItems();
        m_lines.clear();
        for (const QString& line : files::JournalLines(text)) AddLine(line);
        return;
    case files::ReadOutcome::NoSize:
    case files::ReadOutcome::Failed:
        return;
    }
}

void CKuvTextLogCtrl::AddLine(const QString& line) {
    if (!m_list.exists()) return;
    m_lines.push_back(line);
    m_list.AppendRow();
    // The line is already in m_lines, which ShowRow reads, and the new list row is the last one in
    // both.
    ShowRow(m_list.RowCount() - 1);
}

// The row's cells: the non-empty fields of its line from column 0 on, as far as there are columns.
void CKuvTextLogCtrl::ShowRow(int row) {
    if (row < 0 || std::size_t(row) >= m_lines.size()) return;
    const QStringList fields = files::JournalFields(m_lines[std::size_t(row)]);
    const int columns = m_list.ColumnCount();
    // Goes over all columns, not all fields, so that cells left from a longer line are blanked
    // when a row is reused after sorting.
    for (int c = 0; c < columns; ++c) m_list.SetCellText(row, c, c < fields.size() ? fields[c] : QString());
}

QString CKuvTextLogCtrl::CellOfLine(std::size_t row, int column) const {
    // Same limits as ShowRow, so the text sorted by is the text the operator sees; a field beyond
    // the last column counts as empty.
    if (column < 0 || column >= m_list.ColumnCount()) return {};
    const QStringList fields = files::JournalFields(m_lines[row]);
    return column < fields.size() ? fields[column] : QString();
}

void CKuvTextLogCtrl::RebuildColumns() {
    if (!m_list.exists()) return;
    // Only the list is emptied here; m_lines stays, since the rows are made again from it at the
    // end.
    m_list.DeleteAllItems();
    m_list.DeleteAllColumns();
    const QStringList captions = files::Split(m_sCollumnHeaders, QStringLiteral(";"));
    const QStringList widths = files::Split(m_sCollumnWidth, kTab);
    const int n = std::min(int(captions.size()), kMaxColumns);
    for (int j = 0; j < n; ++j) {
        std::optional<int> w;
        // Widths are matched to captions by position. There may be fewer of them than captions,
        // hence the bounds check.
        if (j < widths.size()) w = files::ReadWidth(widths[j]);
        m_list.InsertColumn(j, captions[j], w.value_or(kDefaultWidth));
    }
    // The rows again, cut to the new columns; their lines stay whole.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_list.AppendRow();
        ShowRow(int(i));
    }
}

// The file holds the rows' lines in the list's order, each ended by a line feed.
void CKuvTextLogCtrl::WriteTable() {
    QString text;
    // Lines are written whole, not from the cells: with two columns and a line of four fields, all
    // four reach the file.
    for (const QString& line : m_lines) text += line + QLatin1Char('\n');
    kfWriteFileTextW(files::MakeLogPath(m_sFileName), text);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTextLogCtrl, "KuvTextLog", "{7B214AED-A949-49C7-8CE4-99E116D79E40}",
                     "{01FEEF90-FBEB-4825-8E0A-CD6AE05BE815}", "Kuv.TextLogCtrl.1", "Журнал событий", 1, 1)
