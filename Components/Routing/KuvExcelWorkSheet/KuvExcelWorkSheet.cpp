// Страница Excel: picks worksheet SheetNumber of the workbook on contact 1 and
// passes it on at contact 3; a pulse on contact 2 prints it.
#include <ComponentModule.h>
#include <ExcelCalls.h>

namespace kuv {

using namespace excel;

// Holds a workbook and the one worksheet chosen from it, and keeps the receiver on contact 3
// informed of that choice. RefreshData4 stores the workbook and calls SelectSheet, which
// SetSheetNumber also calls, so a new book and a new number take the same path. When no sheet can
// be offered a null pointer is sent in its place. A failed Excel call clears m_bHasWorkbook, which
// stops both selection and printing until another workbook arrives.
class CKuvExcelWorkSheetCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData4(std::int32_t sourceWnd, std::int32_t pinNum, const QString& name, IDispatch* object,
                              std::int32_t kind);

    std::int32_t GetSheetNumber() const { return m_nSheetNumber; }
    void SetSheetNumber(std::int32_t v);
    std::int32_t GetPrintCopies() const { return m_nPrintCopies; }
    void SetPrintCopies(std::int32_t v);

private:
    void SelectSheet();
    // The name is part of the protocol: the cell component compares it and ignores an object sent
    // under another one. Null is a valid argument and means that there is no sheet.
    void SendWorksheet(IDispatch* worksheet) { SendRefreshData4(3, QStringLiteral("WorkSheet"), worksheet); }

    std::int32_t m_nSheetNumber = 1;
    std::int32_t m_nPrintCopies = 0;
    ComPtr<IDispatch> m_workbook;
    ComPtr<IDispatch> m_worksheet;
    // Separate from m_workbook because the reference is kept after an Excel failure, while this
    // flag marks it as not to be used.
    bool m_bHasWorkbook = false;
};

const DispatchTable& CKuvExcelWorkSheetCtrl::staticDispatchTable() {
    using C = CKuvExcelWorkSheetCtrl;
    // The numbers 1 and 2 belong to the properties and the last entry uses the shared identifier
    // for pointer transfer. The table is created on first use and falls back on the base table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvExcelWorkSheet"), {
        property<&C::GetSheetNumber, &C::SetSheetNumber>(1, "SheetNumber")
            .help("Порядковый номер страницы с которой нужно работать"),
        property<&C::GetPrintCopies, &C::SetPrintCopies>(2, "Print_Copies").help("Количество копий для печати"),
        method<&C::RefreshData4>(DISPID_KUV_REFRESHDATA4, "RefreshData4")
            .params({"sourceWHND", "pinNum", "helpString", "pointer", "kind"}),
    });
    return t;
}

int CKuvExcelWorkSheetCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Страница Excel");
    // A failed creation ends here, before any contact is added.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Книга"), QStringLiteral("Указатель на рабочую книгу"), 0.0f, 1.0f / 3, CONTACT_INPUT,
               IN_EXCEL_INTERFACE, 13, false, false, true);
    AddContact(2, QStringLiteral("Печать"), QStringLiteral("Печать документа на принтере по умолчанию"), 0.0f, 2.0f / 3,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Страница"), QStringLiteral("Указатель на страницу Excel"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_EXCEL_INTERFACE, 13, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvExcelWorkSheetCtrl::OnClose() {
    // The receiver is told first, while this component and its links still exist; the references
    // are released after that, and the base class closes last.
    SendWorksheet(nullptr);
    m_worksheet = nullptr;
    m_workbook = nullptr;
    CKuvBasicOle::OnClose();
}

void CKuvExcelWorkSheetCtrl::SetSheetNumber(std::int32_t v) {
    // Sheets are counted from 1, so 0 and negative numbers select the first one. A number beyond
    // the end is kept, because a workbook that arrives later may have that many sheets.
    m_nSheetNumber = std::max(1, v);
    // Takes effect at once, whether or not the project runs. With no workbook this only sends null
    // again.
    SelectSheet();
    SetModifiedFlag();
}

void CKuvExcelWorkSheetCtrl::SetPrintCopies(std::int32_t v) {
    // A request for 0 copies is stored as 1 and one for 150 as 99.
    m_nPrintCopies = std::clamp(v, 1, 99);
    SetModifiedFlag();
}

void CKuvExcelWorkSheetCtrl::SelectSheet() {
    if (!m_bHasWorkbook || !m_workbook) {
        SendWorksheet(nullptr);
        return;
    }
    try {
        // With three sheets, number 3 passes and number 4 gives null. Checking the count first
        // keeps a missing sheet an ordinary case, without an Excel error that would block the
        // workbook.
        if (worksheetCount(m_workbook.get()) < m_nSheetNumber) {
            m_worksheet = nullptr;
        } else {
            // The local pointer keeps the sheet alive until the query has taken its own reference.
            // Only an object that answers as a worksheet is passed on.
            ComPtr<IDispatch> sheet = worksheet(m_workbook.get(), m_nSheetNumber);
            m_worksheet = queryInterface<_Worksheet>(sheet);
        }
    } catch (const ComError& e) {
        reportExcelFailure(moduleName(), QStringLiteral("sheet %1: %2").arg(m_nSheetNumber).arg(e.text()));
        m_bHasWorkbook = false;
        m_worksheet = nullptr;
    }
    // Reached on success, on a missing sheet and after a failure, so the receiver never keeps a
    // sheet from an earlier selection.
    SendWorksheet(m_worksheet.get());
}

std::int32_t CKuvExcelWorkSheetCtrl::RefreshData4(std::int32_t, std::int32_t pinNum, const QString& name, IDispatch* object,
                                                  std::int32_t) {
    // Objects under another name or on another contact leave the present workbook in place.
    if (pinNum != 1 || name != QLatin1String("WorkBook")) return 0;
    m_workbook = queryInterface<_Workbook>(object);
    m_bHasWorkbook = bool(m_workbook);
    SelectSheet();
    return 0;
}

std::int32_t CKuvExcelWorkSheetCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 std::int32_t parametr, std::int32_t parametrType) {
    // Only an integer of exactly 1 prints. There is no comparison with the previous value, so
    // every 1 that arrives while the project runs is another print job.
    if (pinNum == 2 && parametrType == VT_KUV_LONG && parametr == 1 && m_bRunning && m_bHasWorkbook && m_workbook &&
        m_worksheet) {
        try {
            printOut(m_worksheet.get(), m_nPrintCopies);
        } catch (const ComError& e) {
            reportExcelFailure(moduleName(), QStringLiteral("printing: %1").arg(e.text()));
            // Printing failed inside Excel, so the workbook is treated as lost: the receiver gets
            // null and later pulses are ignored until contact 1 delivers a workbook.
            m_bHasWorkbook = false;
            SendWorksheet(nullptr);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvExcelWorkSheetCtrl, "KuvExcelWorkSheet", "{93FE276F-E149-4CAC-A9B4-B35477A63F12}",
                     "{11741778-8826-403C-9B68-A41C66362441}", "Kuv.ExcelWorkSheeCtrl.1", "Страница Excel", 1, 0)
