// Ячейка Excel: writes every value of contact 2 into cell (Line, Row) of the
// worksheet on contact 1, and reads that cell out as text, integer and float
// whenever a worksheet arrives or the address changes while running.
#include <ComponentModule.h>
#include <ExcelCalls.h>

#include <kuv/numbers.h>

#include <QLocale>

#include <deque>

namespace kuv {

using namespace excel;

namespace {

// Keeps one address, m_nLine and m_nRow, between a stream of incoming values and a worksheet held
// by reference. RefreshData, RefreshData5 and RefreshDataU turn what arrives on contact 2 into
// PendingWrite entries, and Queue stamps them with the address and posts this message so that
// WriteCells empties the queue later. Reading is separate: ReadCell runs at once when RefreshData4
// takes a worksheet, or through the second message when the address changes. A write does not
// start a read, so a written value is not echoed on the outputs. RefreshData4 has to deliver a
// worksheet before any value is accepted.
constexpr UINT WM_KUV_CELL_WRITE = WM_USER + 1;   // 1025
constexpr UINT WM_KUV_CELL_READ = WM_USER + 2;    // 1026

// A number under the user's numeric conventions, as strtod reads it in that
// locale: the longest number at the start of the text, 0 when there is none.
double localeNumber(const QString& text, const QLocale& locale) {
    // In a locale with a decimal comma "3,5" becomes "3.5" and gives 3.5, while "3.5" is cut at
    // the dot and gives 3. The dots must be replaced first: in the other order the dot just made
    // from the comma would be replaced too.
    const QString point = locale.decimalPoint();
    if (point == QLatin1String(".")) return cAtof(text);
    QString t = text;
    t.replace(QLatin1Char('.'), QChar(u'\x01'));   // not a decimal point here: it ends the number
    t.replace(point, QStringLiteral("."));
    return cAtof(t);
}

// A cell's value as the user's text: numbers in the user's locale, the rest converted.
QString cellText(const Variant& v, const QLocale& locale) {
    // Empty and null cells both give an empty text. Currency and dates take the numeric branch, so
    // a date comes out as its serial number and not as a calendar date.
    switch (v.vt()) {
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_BSTR: return v.bstr();
    case VT_R8:
    case VT_R4:
    case VT_I4:
    case VT_I2:
    case VT_CY:
    case VT_DATE: {
        QLocale l = locale;
        // ReadCell parses this text again for contact 4, and a group separator would stand in the
        // middle of the digits.
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3, with
        // the locale's decimal point.
        return l.toString(v.toDouble(), 'g', 15);
    }
    default: return v.toString();
    }
}

} // namespace

class CKuvExcelWorkCellCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t RefreshData4(std::int32_t sourceWnd, std::int32_t pinNum, const QString& name, IDispatch* object,
                              std::int32_t kind);

    std::int32_t GetLine() const { return m_nLine; }
    // Excel counts lines and rows from 1, so 0 or a negative number becomes 1. There is no upper
    // limit here; an address beyond the sheet shows up as a failure of the Excel call.
    void SetLine(std::int32_t v) { m_nLine = std::max(1, v); AddressChanged(); }
    std::int32_t GetRow() const { return m_nRow; }
    void SetRow(std::int32_t v) { m_nRow = std::max(1, v); AddressChanged(); }

private:
    // One value waiting to be written. The type decides which field WriteCells looks at: word
    // holds an integer or the bits of a float, number a double, text a string.
    struct PendingWrite {
        std::int32_t type = 0;
        std::int32_t word = 0;
        double number = 0;
        QString text;
        std::int32_t line = 1, row = 1;
    };
    void AddressChanged();
    void Queue(PendingWrite entry);
    void WriteCells();
    void ReadCell();

    ValueRecord m_input;
    QString m_inputText;           // the text the kept input record points at
    ValueRecord m_output;
    QString m_outputText;
    // Filled by Queue and emptied in one go by WriteCells, in order of arrival.
    std::deque<PendingWrite> m_pending;
    ComPtr<IDispatch> m_worksheet;
    // Cleared when an Excel call fails and set again only by RefreshData4. While it is false Queue
    // drops new values, so a broken sheet does not produce a failure report for each of them.
    bool m_bHasSheet = false;
    std::int32_t m_nLine = 1;
    std::int32_t m_nRow = 1;
};

const DispatchTable& CKuvExcelWorkCellCtrl::staticDispatchTable() {
    using C = CKuvExcelWorkCellCtrl;
    // Built once on first use and chained to the base table, which answers for the inherited
    // members. Clients may bind to the numbers, so existing ones should keep their meaning.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvExcelWorkCell"), {
        property<&C::GetLine, &C::SetLine>(1, "Line").help("Строка, в которую производится запись"),
        property<&C::GetRow, &C::SetRow>(2, "Row").help("Столбец, в который производится запись"),
        method<&C::RefreshData4>(DISPID_KUV_REFRESHDATA4, "RefreshData4")
            .params({"sourceWHND", "pinNum", "helpString", "pointer", "kind"}),
    });
    return t;
}

int CKuvExcelWorkCellCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Ячейка Excel");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    m_sHelpString.clear();
    AddContact(1, QStringLiteral("Страница"), QStringLiteral("Указатель на рабочую книгу"), 0.0f, 1.0f / 3, CONTACT_INPUT,
               IN_EXCEL_INTERFACE, 13, false, false, true);
    AddContact(2, QStringLiteral("Данные"), QStringLiteral("Данные, которые будут записаны в ячейку"), 0.0f, 2.0f / 3,
               CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Данные"), QStringLiteral("Данные, находящиеся в ячейке (текст)"), 1.0f, 0.25f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(4, QStringLiteral("Данные"), QStringLiteral("Данные, находящиеся в ячейке (bool)"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(5, QStringLiteral("Данные"), QStringLiteral("Данные, находящиеся в ячейке (float)"), 1.0f, 0.75f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_input.type = RECORD_TEXT;
    m_output.type = RECORD_TEXT;
    return 0;
}

// The worksheet reference is released before the base class closes. A read or write message posted
// earlier then finds no worksheet and does nothing.
void CKuvExcelWorkCellCtrl::OnClose() {
    m_pending.clear();
    m_worksheet = nullptr;
    CKuvBasicOle::OnClose();
}

void CKuvExcelWorkCellCtrl::AddressChanged() {
    // Posted instead of read directly, so changes made in one go are seen together: after Line = 3
    // and Row = 5 both messages read cell (3, 5). Without a running project or a worksheet the
    // address is only stored.
    if (m_bRunning && m_worksheet && hwnd()) PostMessage(hwnd(), WM_KUV_CELL_READ);
    SetModifiedFlag();
}

LRESULT CKuvExcelWorkCellCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_CELL_WRITE) {
        WriteCells();
        return 0;
    }
    if (msg == WM_KUV_CELL_READ) {
        ReadCell();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvExcelWorkCellCtrl::RefreshData4(std::int32_t, std::int32_t pinNum, const QString& name, IDispatch* object,
                                                 std::int32_t) {
    // The name must match the one the sheet component sends with its pointer; other objects are
    // ignored.
    if (pinNum != 1 || name != QLatin1String("WorkSheet")) return 0;
    m_worksheet = queryInterface<_Worksheet>(object);
    m_bHasSheet = bool(m_worksheet);
    // If no worksheet comes out of the query, nothing is sent and the outputs keep their last
    // values.
    if (m_worksheet) ReadCell();
    return 0;
}

void CKuvExcelWorkCellCtrl::Queue(PendingWrite entry) {
    if (!m_bHasSheet || !m_worksheet) return;   // nothing to write into yet: dropped
    // The address is fixed at arrival, so a value queued for (1, 1) still goes there when Line or
    // Row changes before the message is handled.
    entry.line = m_nLine;
    entry.row = m_nRow;
    m_pending.push_back(std::move(entry));
    // Each entry posts its own message, but the first one handled writes everything queued so far
    // and the later ones find an empty queue.
    if (hwnd()) PostMessage(hwnd(), WM_KUV_CELL_WRITE);
}

std::int32_t CKuvExcelWorkCellCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 2) {
        PendingWrite e;
        e.type = parametrType;
        e.word = parametr;
        // A text in the name argument is written as that text.
        if (parametrType == VT_KUV_TEXT || parametrType == VT_KUV_TEXT2) e.text = helpString;
        Queue(std::move(e));
    }
    // The qualified call goes straight to the base class, as in the other overrides, so the value
    // is not queued a second time.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvExcelWorkCellCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 double value, std::int32_t type) {
    if (pinNum == 2) {
        PendingWrite e;
        e.type = type;
        e.number = value;
        Queue(std::move(e));
    }
    // The base method takes a 32-bit integer, so it gets the converted value; the cell gets the
    // full double kept in the entry.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, x86Trunc(value), type);
}

std::int32_t CKuvExcelWorkCellCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 2 && r) {
        // The record is the sender's: its text is copied.
        m_input = *r;
        if (const QString* s = r->textPointer()) {
            m_inputText = *s;
            m_input.payload.pointer = &m_inputText;
            PendingWrite e;
            e.type = VT_KUV_TEXT;
            e.text = m_inputText;
            Queue(std::move(e));
        } else if (m_input.type == RECORD_TEXT) {
            m_input.payload.pointer = nullptr;
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvExcelWorkCellCtrl::WriteCells() {
    std::deque<PendingWrite> entries;
    // The swap lets a value that arrives during a call into Excel go to the fresh queue, without
    // disturbing the loop. It also means that entries are discarded when the worksheet is already
    // gone.
    entries.swap(m_pending);
    if (!m_worksheet) return;
    for (const PendingWrite& e : entries) {
        Variant v;
        switch (e.type) {
        case VT_KUV_LONG:
        case 10:
        case 11:
        case 12: v = Variant(e.word); break;
        case VT_KUV_FLOAT:
        case VT_KUV_FLOAT_BAD:
        // The word carries the bits of the float, not its rounded value: 1.0 arrives as
        // 1065353216.
        case VT_KUV_FLOAT_UNCERTAIN: v = Variant(bitsFloat(e.word)); break;
        case VT_KUV_TEXT:
        case VT_KUV_TEXT2: v = Variant(e.text); break;
        case VT_KUV_DOUBLE:
        case VT_KUV_DOUBLE_BAD:
        case VT_KUV_DOUBLE_UNCERTAIN: v = Variant(e.number); break;
        // For a type not listed v stays as constructed and is still handed to the cell.
        default: break;
        }
        try {
            setCellValue(m_worksheet.get(), e.line, e.row, v);
        } catch (const ComError& err) {
            reportExcelFailure(moduleName(), QStringLiteral("cell %1, %2: %3").arg(e.line).arg(e.row).arg(err.text()));
            m_bHasSheet = false;
        }
    }
}

void CKuvExcelWorkCellCtrl::ReadCell() {
    if (!m_worksheet) return;
    const QLocale locale;
    Variant value;
    try {
        value = cellValue(m_worksheet.get(), m_nLine, m_nRow);
    } catch (const ComError& e) {
        reportExcelFailure(moduleName(), QStringLiteral("cell %1, %2: %3").arg(m_nLine).arg(m_nRow).arg(e.text()));
        m_bHasSheet = false;
        // After a failed read the outputs are still sent, as for an empty cell, so receivers do
        // not go on showing the old content.
        value.clear();
    }
    m_outputText = cellText(value, locale);
    m_output.type = RECORD_TEXT;
    // The record and its text are members, so the pointers handed out remain valid after this
    // method returns, until the next read overwrites the content.
    m_output.payload.pointer = &m_outputText;
    // A number goes out as it is; a text is read under the user's conventions.
    const bool numeric = value.vt() == VT_R8 || value.vt() == VT_R4 || value.vt() == VT_I4 || value.vt() == VT_I2 ||
                         value.vt() == VT_CY || value.vt() == VT_DATE;
    // Going through the text would limit a number to its fifteen printed digits, so numeric cells
    // skip that step. The integer below is taken from the text in both cases.
    const float f = numeric ? float(value.toDouble()) : float(localeNumber(m_outputText, locale));
    const std::int32_t n = cAtoi(m_outputText);
    SendRefreshDataU(3, m_sHelpString, &m_output);
    SendRefreshData(4, m_sHelpString, n, VT_KUV_LONG);
    SendRefreshData(5, m_sHelpString, floatBits(f), VT_KUV_FLOAT);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvExcelWorkCellCtrl, "KuvExcelWorkCell", "{EB0866FC-9013-45B5-B457-2F4128F775F1}",
                     "{2C7107C1-528D-4B52-9AEB-4E751E81116B}", "Kuv.KuvExcelWorkCell.1", "Ячейка Excel", 1, 0)
