/*
 * Drives a spreadsheet application through late-bound IDispatch calls. The property and method
 * wrappers all end in invoke, which throws a ComError for a failing HRESULT, and xlObject throws
 * one when a result holds no object. The other functions walk down from the application pointer to
 * workbooks, sheets and cells, fetching the collection they need anew on each call. Nothing is
 * remembered here between calls, so the caller holds the application, workbook and sheet pointers
 * and catches the error.
 */
#include "ExcelCalls.h"

#include <kuv/eventlog.h>
#include <kuv/module.h>
#include <kuv/registry.h>

namespace kuv::excel {

namespace {

constexpr DWORD kBlockEventId = 0xC0020008;

// The parameter block points into the vector's own storage, so args must stay alive and unresized
// until Invoke returns.
Variant invoke(IDispatch* d, DISPID id, WORD flags, std::vector<Variant>& args) {
    if (!d) throw ComError{E_POINTER, QStringLiteral("no object")};
    DispParams p{args.data(), unsigned(args.size())};
    Variant result;
    ExcepInfo excep;
    const HRESULT hr = d->Invoke(id, flags, p, &result, &excep);
    if (FAILED(hr)) {
        // DISP_E_EXCEPTION says only that the server raised an error, so its own scode is the more
        // useful code. With scode 0x800A03EC that value is thrown instead of 0x80020009; a server
        // that leaves scode zero keeps hr, so the error never carries a success code.
        if (hr == DISP_E_EXCEPTION) throw ComError{excep.scode ? HRESULT(excep.scode) : hr, excep.description};
        // Other failures bring no description; the empty text makes ComError::text fall back to
        // the text of the code.
        throw ComError{hr, {}};
    }
    return result;
}

} // namespace

QString ComError::text() const {
    // Both parts go into one arg call, so a "%2" inside a server's description is not taken for a
    // placeholder.
    return what.isEmpty() ? hresultText(hr) : QStringLiteral("%1 (%2)").arg(what, hresultText(hr));
}

Variant xlGet(IDispatch* d, DISPID id, std::vector<Variant> args) { return invoke(d, id, DISPATCH_PROPERTYGET, args); }
void xlPut(IDispatch* d, DISPID id, std::vector<Variant> args) { invoke(d, id, DISPATCH_PROPERTYPUT, args); }
Variant xlCall(IDispatch* d, DISPID id, std::vector<Variant> args) { return invoke(d, id, DISPATCH_METHOD, args); }

ComPtr<IDispatch> xlObject(const Variant& v, const char* what) {
    // An empty variant, a plain value and a null object all end in the same exception, so callers
    // need no null check. They pass temporaries, and the pointer handed back has to outlive v.
    IDispatch* d = v.vt() == VT_DISPATCH ? v.dispatch() : nullptr;
    if (!d) throw ComError{E_NOINTERFACE, QStringLiteral("%1 gave no object").arg(QString::fromLatin1(what))};
    return ComPtr<IDispatch>(d);
}

bool excelInstalled() {
    CLSID clsid;
    // Looks up the registration without starting anything, so createExcel can still fail after a
    // true here.
    return SUCCEEDED(CLSIDFromProgID(QString::fromLatin1(kExcelProgId), &clsid));
}

ComPtr<IDispatch> createExcel() {
    ComPtr<IDispatch> app;
    QString why;
    const HRESULT hr = CoCreateInstance(QString::fromLatin1(kExcelProgId), &app, &why);
    if (FAILED(hr)) throw ComError{hr, why};
    // The program ID proves only that some class answered. The dispatch IDs used afterwards belong
    // to the application's interface, so it is asked for before the object is handed out.
    if (!queryInterface<_Application>(app)) throw ComError{E_NOINTERFACE, QStringLiteral("not a spreadsheet application")};
    return app;
}

void setVisible(IDispatch* app, bool visible) { xlPut(app, XL_VISIBLE, {Variant(visible)}); }
void setDisplayAlerts(IDispatch* app, bool on) { xlPut(app, XL_DISPLAYALERTS, {Variant(on)}); }

ComPtr<IDispatch> openWorkbook(IDispatch* app, const QString& path, const QString& password, const QString& writePassword) {
    ComPtr<IDispatch> books = xlObject(xlGet(app, XL_WORKBOOKS), "Workbooks");
    const Variant omitted = Variant::missing();
    // The arguments are positional, 15 in all: the path is the first, the passwords are the fifth
    // and sixth. Adding or dropping one omitted entry would move a password into another
    // parameter.
    return xlObject(xlCall(books.get(), XL_OPEN,
                           {Variant(path), omitted, omitted, omitted, Variant(password), Variant(writePassword), omitted,
                            omitted, omitted, omitted, omitted, omitted, omitted, omitted, omitted}),
                    "Workbooks.Open");
}

ComPtr<IDispatch> addWorkbook(IDispatch* app) {
    ComPtr<IDispatch> books = xlObject(xlGet(app, XL_WORKBOOKS), "Workbooks");
    return xlObject(xlCall(books.get(), XL_ADD, {Variant::missing()}), "Workbooks.Add");
}

void saveActiveWorkbookAs(IDispatch* app, const QString& path, const QString& password, const QString& writePassword) {
    // Takes whichever workbook is active at this moment, so the one to be saved must be active
    // before the call.
    ComPtr<IDispatch> book = xlObject(xlGet(app, XL_ACTIVEWORKBOOK), "ActiveWorkbook");
    const Variant omitted = Variant::missing();
    // The format argument sets the file type, not the extension in path. The three FALSE values
    // mean no read-only recommendation, no backup copy and no entry in the list of recent files.
    xlCall(book.get(), XL_SAVEAS,
           {Variant(path), Variant(xlOpenXMLWorkbook), Variant(password), Variant(writePassword), Variant(false),
            Variant(false), Variant(xlNoChange), Variant(xlLocalSessionChanges), Variant(false), omitted, omitted,
            omitted});
}

HWND excelWindow(IDispatch* app) { return HWND(xlGet(app, XL_HWND).toInt()); }
// Unsaved workbooks can bring up a question here unless setDisplayAlerts turned such prompts off.
// The caller still has to release its own pointers.
void quitExcel(IDispatch* app) { xlCall(app, XL_QUIT); }

std::int32_t worksheetCount(IDispatch* workbook) {
    ComPtr<IDispatch> sheets = xlObject(xlGet(workbook, XL_WORKSHEETS), "Worksheets");
    return xlGet(sheets.get(), XL_COUNT).toInt();
}

ComPtr<IDispatch> worksheet(IDispatch* workbook, std::int32_t number) {
    ComPtr<IDispatch> sheets = xlObject(xlGet(workbook, XL_WORKSHEETS), "Worksheets");
    // Sheets count from 1, so the valid numbers are 1 to worksheetCount; any other makes the call
    // fail with ComError.
    return xlObject(xlGet(sheets.get(), XL_ITEM, {Variant(number)}), "Sheets.Item");
}

void printOut(IDispatch* ws, std::int32_t copies) {
    const Variant omitted = Variant::missing();
    // Copies is the third of nine positional arguments; the two omitted before it are the first
    // and last page, so the whole sheet is printed.
    xlCall(ws, XL_PRINTOUT, {omitted, omitted, Variant(copies), omitted, omitted, omitted, omitted, omitted, omitted});
}

Variant cellValue(IDispatch* ws, std::int32_t row, std::int32_t column) {
    ComPtr<IDispatch> cells = xlObject(xlGet(ws, XL_CELLS), "Cells");
    // Row and column count from 1. A result that is already a plain value skips the second read
    // below.
    Variant v = xlGet(cells.get(), XL_ITEM, {Variant(row), Variant(column)});
    // The cell's range gives its value through its default member.
    if (v.vt() == VT_DISPATCH) v = xlGet(xlObject(v, "Range.Item").get(), XL_DEFAULT);
    return v;
}

void setCellValue(IDispatch* ws, std::int32_t row, std::int32_t column, const Variant& value) {
    ComPtr<IDispatch> cells = xlObject(xlGet(ws, XL_CELLS), "Cells");
    // In an indexed put the new value comes last, after the indices.
    xlPut(cells.get(), XL_ITEM, {Variant(row), Variant(column), value});
}

void reportExcelFailure(const QString& module, const QString& text) {
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, kBlockEventId, {module + QStringLiteral(": ") + text});
}

} // namespace kuv::excel
