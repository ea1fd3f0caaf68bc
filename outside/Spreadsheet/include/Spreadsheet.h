#pragma once
// The spreadsheet server "Excel.Application" of this system: every instance
// created by CoCreateInstance is a private one, with workbooks kept as Office
// Open XML models (read from and saved to real .xlsx and .xlsm files; .xls
// through LibreOffice's converter) and the automation model of ExcelApi.h. An instance has no process of its own: its main window
// (Hwnd) is a hidden platform window, and destroying that window ends the
// instance at once, as ending a process would. Quit, a WM_CLOSE to that window
// (the user closing the program) and the release of the last reference to the
// application end it too.
//
// The server does not open encrypted workbooks: Open with a Password, and
// SaveAs with one, answer a failure. A write-reservation password is kept as
// the workbook's sharing hash; an Open without it opens the workbook read-only.
// With DisplayAlerts on, replacing a file in SaveAs and quitting with unsaved
// workbooks ask through kuv::messageBox.
//
// For tests: a journal of every call (arguments as passed), a print journal,
// faults per member, Quit and WM_CLOSE that are ignored, and the user's edits
// and closes that fire the application's events.
#include <ExcelApi.h>

#include <Xlsx.h>

#include <functional>
#include <vector>

namespace kuv::excel {

struct ExcelCall {
    QString object;              // "Application", "Workbooks", "Workbook", "Sheets", "Worksheet", "Range"
    QString member;              // the dispatch-map name ("Open")
    DISPID id = 0;
    WORD flags = 0;
    std::vector<Variant> args;   // as passed
    HRESULT result = S_OK;
    bool isPut() const { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }
};

// Formatting a client gave a range of a sheet, in the order given (Borders.LineStyle,
// Borders.Weight, Borders.Value, Interior.Color, AutoFit), and the page set-up by member
// name. The server keeps it with the sheet; the workbook's file holds the values only.
struct RangeFormat {
    std::uint32_t row = 1, column = 1, rows = 1, columns = 1;
    QString what;
    Variant value;
};
struct SheetFormat {
    std::vector<RangeFormat> formats;
    std::vector<std::pair<QString, Variant>> pageSetup;   // the last value of each member
};

struct PrintJob {
    QString workbook, sheet;
    Variant copies, from, to;    // as passed (omitted when left out)
};

class KUV_API SpreadsheetServer {
public:
    static const CLSID& classId();
    // Serves "Excel.Application" in this process (done when the library loads).
    static void registerClass();
    // Withdraws it, as on a computer without the server.
    static void revokeClass();

    static std::vector<ExcelCall> journal();
    // The calls of one member ("Open" or "Workbooks.Open").
    static std::vector<ExcelCall> calls(const QString& member);
    static void clearJournal();
    static std::vector<PrintJob> printJournal();

    // The next `times` calls of the member ("SaveAs" or "Workbook.SaveAs"; -1 every
    // call) fail with that code before they run.
    static void failCall(const QString& member, HRESULT code = XL_E_FAILED, int times = 1);
    static void setQuitIgnored(bool ignored);
    static void setCloseIgnored(bool ignored);
    // Journals, faults and the ignore switches back to their start.
    static void reset();

    // The instances that have not ended, oldest first.
    static int liveCount();
    static ComPtr<IDispatch> instance(int index);
    static HWND instanceWindow(int index);

    // What the user does in an instance: false when there is no such instance,
    // workbook or sheet (indexes from 0).
    static bool userEditCell(int instance, int workbook, int sheet, std::uint32_t row, std::uint32_t column,
                             const Variant& value);
    static bool userRecalculate(int instance, int workbook, int sheet);
    // WorkbookBeforeClose, then the workbook closes unsaved unless a sink cancelled.
    static bool userCloseWorkbook(int instance, int workbook);
    // The formatting kept with a sheet (indexes from 0).
    static bool sheetFormat(int instance, int workbook, int sheet, SheetFormat* out);
    // A copy of a workbook's model.
    static bool workbookModel(int instance, int workbook, ooxml::Workbook* out);
};

} // namespace kuv::excel
