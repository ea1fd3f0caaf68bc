// Расширенный журнал: one row of the operator view's list per text received, its
// fields cut at a delimiter; ten-digit Unix times shown as local date and time, a
// running number in the first column when asked, rows holding a keyword painted
// in the highlight colour. A click sends the row's number and its text.
#include <FileBlocks.h>
#include <JournalList.h>

#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

namespace {

constexpr int kListId = 100;
// Limit for the columns built at run start.
constexpr int kMaxColumns = 256;
// Limit for the cells joined into the text that a click sends.
constexpr int kMaxRowCells = 100;

// Lowest byte is red, then green, then blue, as in a Windows COLORREF: 0xFFFF becomes red 255,
// green 255, blue 0, which is yellow. The top byte is ignored.
QColor ColorOfRef(std::uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

} // namespace

// The list's cells are the only store of the rows; no full line is kept beside them, so fields
// that find no column are gone, and a clicked row is put together again from its cells. Columns
// are built in OnRunMode, and AddLine fills as many as there are at that moment. PaintRow decides
// colours by reading the cells back, so it has to follow their filling, and it is repeated for all
// rows when the keywords or the colour change. The delimiter serves four purposes: cutting
// captions, widths and received texts, and joining the text sent out.
class CKuvTextLogExCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30005; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetColumns() const { return m_sColumns; }
    // Only stored here: the list gets new columns at the next run start, in OnRunMode.
    void SetColumns(const QString& s) { m_sColumns = s; Changed(); }
    QString GetDelimiter() const { return m_sDelimiter; }
    // Counts for the next text at once, but rows already shown are not cut again.
    void SetDelimiter(const QString& s) { m_sDelimiter = s; Changed(); }
    QString GetAutoincrement() const { return m_sAutoincrement; }
    void SetAutoincrement(const QString& s) { m_sAutoincrement = s; Changed(); }
    QString GetWidths() const { return m_sWidths; }
    void SetWidths(const QString& s);
    QString GetSpecialKey() const { return m_sSpecialKey; }
    void SetSpecialKey(const QString& s);
    std::int32_t GetSpecialColor() const { return m_nSpecialColor; }
    void SetSpecialColor(std::int32_t c);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void Changed() {
        InvalidateRect(hwnd());
        SetModifiedFlag();
    }
    // m_keys is derived from m_sSpecialKey and must be cut again whenever that text changes: on
    // loading, in the setter and at run start.
    void CutKeywords() { m_keys = files::Split(m_sSpecialKey, QStringLiteral(";")); }
    bool Autoincrementing() const;
    void AddLine(QString text);
    void SetupColumns(const QStringList& captions, const QString& widths);
    void PaintRow(int row);
    void PaintRows();
    void OnListClick(int row);

    QString m_sColumns, m_sDelimiter, m_sWidths, m_sAutoincrement, m_sSpecialKey;
    QString m_sYes;   // "Да" translated
    QStringList m_keys;
    std::int32_t m_nSpecialColor = 0;
    // The number the next row will get. It advances with every added row, even while numbering is
    // off, so switching it on later continues from the true count since the last clearing.
    std::int32_t m_nNumber = 1;
    files::JournalList m_list;
    ValueRecord m_input, m_output;
};

const DispatchTable& CKuvTextLogExCtrl::staticDispatchTable() {
    using C = CKuvTextLogExCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextLogEx"), {
        property<&C::GetColumns, &C::SetColumns>(1, "Columns").help("Заголовок таблицы"),
        property<&C::GetWidths, &C::SetWidths>(3, "Widths").help("Ширина столбцов"),
        property<&C::GetDelimiter, &C::SetDelimiter>(2, "Delimiter").help("Символ-разделитель"),
        property<&C::GetAutoincrement, &C::SetAutoincrement>(4, "Автоинкремент первого столбца")
            .libname(QStringLiteral("Autoincrement"))
            .help("Автоинкремент первого столбца:Да;Нет;"),
        property<&C::GetSpecialKey, &C::SetSpecialKey>(5, "Ключевые слова для выделения цветом")
            .libname(QStringLiteral("SpecialKey"))
            .help("Ключевые слова для выделения цветом"),
        property<&C::GetSpecialColor, &C::SetSpecialColor>(6, "Цвет выделения ключевых слов")
            .libname(QStringLiteral("SpecialColor"))
            .help("Цвет выделения ключевых слов"),
    });
    return t;
}

int CKuvTextLogExCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Расширенный журнал");
    // The window must exist before the list can be created as its child; -1 ends the set-up.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 50, 350, 150, true);
    // Kept in a variable because the contacts are added in two groups, with the list and the
    // property manager contact between them.
    const bool contacts = versionsReach(0x30002);
    if (contacts) {
        AddContact(1, QStringLiteral("Строка"), QStringLiteral("Строка для вывода"), 0.0f, 0.3333333f, CONTACT_INPUT,
                   IN_STRING, VALUE_TEXT, true, false, true);
        AddContact(2, QStringLiteral("Очистить"), QStringLiteral("Очистить журнал"), 0.0f, 0.6666667f, CONTACT_INPUT,
                   IN_BOOL, VALUE_LONG, true, false, true);
    }
    if (m_bOperateView) m_list.Create(hwnd(), kListId, true);
    AddPropertyManagerContact();
    if (contacts) {
        AddContact(4, QStringLiteral("Номер"), QStringLiteral("Номер выбранной строки"), 1.0f, 0.3333333f,
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false, true);
        AddContact(5, QStringLiteral("Строка"), QStringLiteral("Выбранная строка"), 1.0f, 0.6666667f, CONTACT_OUTPUT,
                   OUT_STRING, VALUE_TEXT, true, false, true);
    }
    // Needed by Autoincrementing, which compares the property with the translated word as well as
    // with the Russian one.
    m_sYes = Translate(QStringLiteral("Да"));
    if (versionsReach(0x30004)) m_sAutoincrement = Translate(QStringLiteral("Нет"));
    m_input.type = RECORD_TEXT;
    return 0;
}

void CKuvTextLogExCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Заголовок таблицы"), m_sColumns, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Символ-разделитель"), m_sDelimiter, std::optional<QString>(QString()));
    // Widths, and below them the keywords and their colour, are exchanged only from the given
    // versions on; for a lower one the members keep the values they have.
    if (versionsReach(0x30003))
        px.exchange(QStringLiteral("Ширина столбцов"), m_sWidths, std::optional<QString>(QString()));
    if (versionsReach(0x30004)) {
        px.exchange(QStringLiteral("Ключевые слова для выделения цветом"), m_sSpecialKey,
                    std::optional<QString>(QString()));
        // The default 0xFFFF is yellow when read by ColorOfRef.
        px.exchange(QStringLiteral("Цвет выделения предупреждения"), m_nSpecialColor,
                    std::optional<std::int32_t>(0xFFFF));
    }
    // Has to follow the exchange, which writes m_sSpecialKey directly and not through its setter.
    CutKeywords();
}

LRESULT CKuvTextLogExCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        return 0;
    case WM_NOTIFY: {
        const auto* head = reinterpret_cast<const NMHDR*>(l);
        // Both the id and the window handle must match, so other controls' notifications are
        // ignored. For a list view NM_CLICK comes with an NMITEMACTIVATE, which begins with the
        // NMHDR; that makes the cast in OnListClick's argument valid.
        if (head && head->idFrom == UINT_PTR(kListId) && head->hwndFrom == m_list.hwnd() && head->code == NM_CLICK)
            OnListClick(reinterpret_cast<const NMITEMACTIVATE*>(head)->iItem);
        return 0;
    }
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

void CKuvTextLogExCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    m_list.Fill(cx, cy);
}

// In place of the base's handling: only the visibility and the running flag.
LRESULT CKuvTextLogExCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    if (m_bRunning) {
        CutKeywords();
        // Each run start empties the list and builds its columns from the current captions, widths
        // and delimiter.
        if (m_list.exists()) SetupColumns(files::Split(m_sColumns, m_sDelimiter), m_sWidths);
    }
    return 0;
}

std::int32_t CKuvTextLogExCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 2 && parametr != 0) {
        m_list.DeleteAllItems();
        // Numbering starts again together with the empty list, so the first row after clearing is
        // 1.
        m_nNumber = 1;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTextLogExCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    if (pinNum == 1) {
        if (const ValueRecord* r = record.as<const ValueRecord>()) {
            m_input = *r;
            m_input.payload.pointer = nullptr;   // the sender's text is valid only during the call
            if (const QString* s = r->textPointer()) AddLine(*s);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- properties -------------------------------------------------------------------------------------

void CKuvTextLogExCtrl::SetWidths(const QString& s) {
    m_sWidths = s;
    // Columns are there to be resized only once a run has built them; before that the text waits
    // for SetupColumns. While running, the widths are applied only if there is one for each
    // caption, otherwise the columns keep their present size.
    if (m_bRunning && !m_sWidths.isEmpty()) {
        const QStringList widths = files::Split(m_sWidths, m_sDelimiter);
        if (widths.size() == files::Split(m_sColumns, m_sDelimiter).size())
            for (int i = 0; i < widths.size(); ++i)
                m_list.SetColumnWidth(i, std::clamp(cAtoi(widths[i]), 0, 32767));
    }
    Changed();
}

void CKuvTextLogExCtrl::SetSpecialKey(const QString& s) {
    m_sSpecialKey = s;
    CutKeywords();
    // Rows already shown are judged by the new keywords too, not just those still to come.
    PaintRows();
    SetModifiedFlag();
}

void CKuvTextLogExCtrl::SetSpecialColor(std::int32_t c) {
    m_nSpecialColor = c;
    PaintRows();
    SetModifiedFlag();
}

// ---- rows -------------------------------------------------------------------------------------------

// "Да" as the property grid offers it (translated) or as projects carry it.
bool CKuvTextLogExCtrl::Autoincrementing() const {
    // An empty translation is excluded, since it would otherwise match an empty property and
    // switch numbering on.
    return m_sAutoincrement == QStringLiteral("Да") || (!m_sYes.isEmpty() && m_sAutoincrement == m_sYes);
}

void CKuvTextLogExCtrl::AddLine(QString text) {
    const QStringList fields = files::LineFields(std::move(text), m_sDelimiter);
    // A text without fields adds no row and uses up no number.
    if (fields.isEmpty()) return;
    const int row = m_list.AppendRow();
    if (row < 0) return;
    // With numbering on, the fields move one column to the right: number 7 and the fields A and B
    // fill columns 0 to 2 as 7, A, B.
    const int shift = Autoincrementing() ? 1 : 0;
    if (shift) m_list.SetCellText(row, 0, QString::number(m_nNumber));
    // Stops at whichever ends first, the fields or the columns. With numbering on and three
    // columns, only the first two fields are shown.
    for (int i = 0; i < fields.size() && i + shift < m_list.ColumnCount(); ++i)
        m_list.SetCellText(row, i + shift, files::TimeField(fields[i]));
    // After the cells are set, because the keyword search reads them from the list.
    PaintRow(row);
    m_list.EnsureVisible(row);
    ++m_nNumber;
}

void CKuvTextLogExCtrl::SetupColumns(const QStringList& captions, const QString& widthsText) {
    m_list.DeleteAllItems();
    m_list.DeleteAllColumns();
    const int n = std::min(int(captions.size()), kMaxColumns);
    // Without captions the list stays without columns, and the division by n below is not reached.
    if (n == 0) return;
    const QStringList widths = files::Split(widthsText, m_sDelimiter);
    QRect client;
    GetClientRect(m_list.hwnd(), &client);
    // One width per caption or none at all: with three captions and two widths, all columns get
    // equal shares. This also keeps widths[i] below within bounds.
    const bool equal = widthsText.isEmpty() || widths.size() != captions.size();
    // A client width of 320 and three columns give (320 - 20) / 3 = 100 each. A list narrower than
    // 20 gives 0 instead of a negative width.
    const int share = std::max(0, (client.width() - 20) / n);
    for (int i = 0; i < n; ++i)
        m_list.InsertColumn(i, captions[i], equal ? share : std::clamp(cAtoi(widths[i]), 0, 32767));
}

// Alternate rows on white and light grey; a row holding a keyword in any cell on the
// highlight colour, its text in the inverse colour.
void CKuvTextLogExCtrl::PaintRow(int row) {
    QColor back = ColorOfRef(row % 2 ? 0xF8F8F8 : 0xFFFFFF);
    QColor text = Qt::black;
    if (!m_sSpecialKey.isEmpty()) {
        bool hit = false;
        // Searches the text as displayed, so the running number and a converted time can match a
        // keyword, while a field that found no column cannot. The first hit ends both loops.
        for (int c = 0; c < m_list.ColumnCount() && !hit; ++c) {
            const QString cell = m_list.CellText(row, c);
            for (const QString& key : m_keys)
                if (cell.contains(key)) {
                    hit = true;
                    break;
                }
        }
        if (hit) {
            back = ColorOfRef(std::uint32_t(m_nSpecialColor));
            // The mask drops the top byte that the inversion sets. Highlight 0xFFFF gives
            // 0xFF0000, blue text on yellow.
            text = ColorOfRef(~std::uint32_t(m_nSpecialColor) & 0xFFFFFF);
        }
    }
    m_list.SetRowColors(row, text, back);
}

void CKuvTextLogExCtrl::PaintRows() {
    for (int r = 0; r < m_list.RowCount(); ++r) PaintRow(r);
}

void CKuvTextLogExCtrl::OnListClick(int row) {
    // The row number counts from 0 and goes out before the text, so a receiver has it by the time
    // the text arrives. It is the position in the list, not the running number.
    SendFloat(4, float(row));
    QString text;
    for (int c = 0; c < kMaxRowCells; ++c) {
        const QString cell = m_list.CellText(row, c);
        // The first empty cell ends the text, even if later cells are filled.
        if (cell.isEmpty()) break;
        // The delimiter follows every cell, the last one included: cells 7 and A with a semicolon
        // give 7;A; as the text.
        text += cell + m_sDelimiter;
    }
    files::SendText(*this, 5, text, m_output);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTextLogExCtrl, "KuvTextLogEx", "{6312C978-859C-4CF7-85B2-AA53AEE180BC}",
                     "{9ABDB709-2B9E-476F-B81E-081AC1871234}", "Kuv.TextLogEx.1", "Расширенный журнал", 1, 1)
