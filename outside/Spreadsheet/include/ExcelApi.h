#pragma once
// The automation model of the spreadsheet server "Excel.Application" as its
// clients see it: the ProgID, the dispatch ids and argument values, the
// interfaces a dispatch pointer is queried for, and the connection point of
// the application's events. Header only: clients link this, never the server.
//
// Application   Visible (BOOL), DisplayAlerts (BOOL), Workbooks, ActiveWorkbook, Hwnd (I4),
//               SheetsInNewWorkbook (I4), Quit()
// Workbooks     Count, Item(index or name), Open(Filename, UpdateLinks, ReadOnly, Format, Password,
//               WriteResPassword, IgnoreReadOnlyRecommended, Origin, Delimiter, Editable, Notify,
//               Converter, AddToMru, Local, CorruptLoad), Add(Template)
// Workbook      Worksheets, Sheets, Name, FullName, Saved, ReadOnly, Save(), Close(SaveChanges,
//               Filename, RouteWorkbook), SaveAs(Filename, FileFormat, Password, WriteResPassword,
//               ReadOnlyRecommended, CreateBackup, AccessMode, ConflictResolution, AddToMru,
//               TextCodepage, TextVisualLayout, Local)
// Sheets        Count, Item(index or name)
// Worksheet     Name, Index, Cells, PrintOut(From, To, Copies, Preview, ActivePrinter, PrintToFile,
//               Collate, PrToFileName, IgnorePrintAreas)
// Range         Item(row, column) get and put, Value and the default member, Row, Column, Count,
//               Value2 (one value, or a two-dimensional array over the whole range), Rows,
//               Columns, Borders, Interior, AutoFit()
// Worksheet     also Range(Cell1, Cell2), Columns, PageSetup
// Application   also ScreenUpdating (BOOL), Calculation (I4)
// Application   also CalculateFull(), Save(Filename), Cells, Range, ActiveCell, ActiveSheet
// Workbooks     also Close()
// Range         also Find(What, After, LookIn, LookAt, SearchOrder, SearchDirection, MatchCase, MatchByte,
//               SearchFormat) and FindNext(After) (Nothing when no cell matches), Activate, Select,
//               FormulaR1C1; Worksheet also Paste(Destination, Link) of the clipboard's text at the active
//               cell, Activate
// Workbook      files: .xlsx and .xlsm in process; .xls read and written through LibreOffice
//               (formats 51, 52, 56, -4143; "not installed" when LibreOffice is missing)
// Borders       Value, LineStyle, Weight; Interior Color; PageSetup Zoom, FitToPagesWide,
//               FitToPagesTall, LeftHeader, RightHeader (kept with the sheet, not written to the file)
//
// Optional arguments may be left off at the end or passed as omitted (VT_ERROR
// DISP_E_PARAMNOTFOUND). Failures are DISP_E_EXCEPTION with the server's code
// (0x800A03EC) and a description; calls on objects of an instance that has
// ended answer RPC_E_DISCONNECTED.
#include <kuv/dispatch_table.h>
#include <kuv/guid.h>

namespace kuv::excel {

constexpr const char* kExcelProgId = "Excel.Application";

enum : DISPID {
    XL_DEFAULT = 0,
    XL_VALUE = 0x06,
    XL_NAME = 0x6E,
    XL_COUNT = 0x76,
    XL_ITEM = 0xAA,
    XL_ADD = 0xB5,
    XL_ROW = 0x101,
    XL_COLUMN = 0xF0,
    XL_CELLS = 0xEE,
    XL_CLOSE = 0x115,
    XL_SAVE = 0x11B,
    XL_FULLNAME = 0x121,
    XL_SAVED = 0x12A,
    XL_QUIT = 0x12E,
    XL_ACTIVEWORKBOOK = 0x134,
    XL_DISPLAYALERTS = 0x157,
    XL_INDEX = 0x1E6,
    XL_SHEETS = 0x1E5,
    XL_WORKSHEETS = 0x1EE,
    XL_VISIBLE = 0x22E,
    XL_WORKBOOKS = 0x23C,
    XL_READONLY = 0x128,
    XL_SHEETSINNEWWORKBOOK = 0x3E1,
    XL_PRINTOUT = 0x6EC,
    XL_HWND = 0x7EE,
    XL_OPEN = 0x783,
    XL_SAVEAS = 0x785,
    XL_RANGE = 0xC5,
    XL_COLUMNS = 0xF1,
    XL_ROWS = 0x102,
    XL_VALUE2 = 0x56C,
    XL_BORDERS = 0x1B3,
    XL_INTERIOR = 0x81,
    XL_COLOR = 0x63,
    XL_AUTOFIT = 0xED,
    XL_LINESTYLE = 0x77,
    XL_WEIGHT = 0x78,
    XL_SCREENUPDATING = 0x17E,
    XL_CALCULATION = 0x13C,
    XL_PAGESETUP = 0x3E6,
    XL_ZOOM = 0x297,
    XL_FITTOPAGESWIDE = 0x3F0,
    XL_FITTOPAGESTALL = 0x3F1,
    XL_LEFTHEADER = 0x3FA,
    XL_RIGHTHEADER = 0x402,
    XL_FIND = 0x18E,
    XL_FINDNEXT = 0x18F,
    XL_ACTIVATE = 0x130,
    XL_SELECT = 0xEB,
    XL_ACTIVECELL = 0x131,
    XL_ACTIVESHEET = 0x133,
    XL_FORMULAR1C1 = 0x108,
    XL_PASTE = 0xD3,
    XL_CALCULATEFULL = 0x8E6,
};

// Events of the application (AppEvents).
enum : DISPID {
    XL_EVENT_SHEETCALCULATE = 0x61B,     // (Sh)
    XL_EVENT_SHEETCHANGE = 0x61C,        // (Sh, Target)
    XL_EVENT_WORKBOOKBEFORECLOSE = 0x622 // (Wb, Cancel by reference)
};

enum : std::int32_t {
    xlOpenXMLWorkbook = 51,
    xlOpenXMLWorkbookMacroEnabled = 52,
    xlExcel8 = 56,
    xlWorkbookNormal = -4143,
    xlNext = 1,
    xlPrevious = 2,
    xlWhole = 1,
    xlPart = 2,
    xlByRows = 1,
    xlByColumns = 2,
    xlNoChange = 1,
    xlLocalSessionChanges = 2,
    xlWBATWorksheet = -4167,
    xlCalculationManual = -4135,
    xlCalculationAutomatic = -4105,
    xlContinuous = 1,
    xlThin = 2,
    xlMedium = -4138,
};

constexpr HRESULT XL_E_FAILED = std::int32_t(0x800A03ECu);   // the server's code of a failed call

// The objects' interfaces: queryInterface on a dispatch pointer finds them.
class _Application : public Dispatchable {};
class Workbooks : public Dispatchable {};
class _Workbook : public Dispatchable {};
class Sheets : public Dispatchable {};
class _Worksheet : public Dispatchable {};
class Range : public Dispatchable {};
class Borders : public Dispatchable {};
class Interior : public Dispatchable {};
class PageSetup : public Dispatchable {};

// The outgoing interface of the application's events; a client's sink derives from it.
class AppEvents : public IDispatch {};

inline const Guid& DIID_AppEvents() {
    static const Guid id = Guid::parse(QStringLiteral("{6EA76849-DC35-48DC-9B4F-A7B62A4B4142}"));
    return id;
}

// The connection points of an object (the application's events).
class IConnectionPoint : public Object {
public:
    // The sink must answer AppEvents (CONNECT_E_CANNOTCONNECT otherwise); the cookie names the advise.
    virtual HRESULT Advise(IDispatch* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

class IConnectionPointContainer {
public:
    virtual HRESULT FindConnectionPoint(const Guid& iid, ComPtr<IConnectionPoint>* out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

constexpr HRESULT CONNECT_E_NOCONNECTION = std::int32_t(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = std::int32_t(0x80040202u);
constexpr HRESULT CONNECT_E_NOTFOUND = std::int32_t(0x80040203u);

} // namespace kuv::excel
