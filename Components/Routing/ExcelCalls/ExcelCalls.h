#pragma once
// The automation calls of the Excel blocks, with the arguments they pass; a
// failing call throws ComError, which the block catches. Arguments a block
// does not give go as omitted (VT_ERROR DISP_E_PARAMNOTFOUND).
#include <ExcelApi.h>

#include <QString>

#include <vector>

namespace kuv::excel {

// A failed call: its HRESULT (the server's code for DISP_E_EXCEPTION) and its text.
struct ComError {
    HRESULT hr = E_FAIL;
    QString what;
    QString text() const;
};

Variant xlGet(IDispatch* d, DISPID id, std::vector<Variant> args = {});
void xlPut(IDispatch* d, DISPID id, std::vector<Variant> args);
Variant xlCall(IDispatch* d, DISPID id, std::vector<Variant> args = {});
// The object a call returned (ComError when there is none).
ComPtr<IDispatch> xlObject(const Variant& v, const char* what);

// True when "Excel.Application" has a registered class.
bool excelInstalled();
// A new private instance; E_NOINTERFACE when the object is not an application.
ComPtr<IDispatch> createExcel();

void setVisible(IDispatch* app, bool visible);
void setDisplayAlerts(IDispatch* app, bool on);
ComPtr<IDispatch> openWorkbook(IDispatch* app, const QString& path, const QString& password, const QString& writePassword);
ComPtr<IDispatch> addWorkbook(IDispatch* app);
// ActiveWorkbook.SaveAs(path, 51, passwords, FALSE, FALSE, 1, 2, FALSE).
void saveActiveWorkbookAs(IDispatch* app, const QString& path, const QString& password, const QString& writePassword);
HWND excelWindow(IDispatch* app);
void quitExcel(IDispatch* app);

std::int32_t worksheetCount(IDispatch* workbook);
ComPtr<IDispatch> worksheet(IDispatch* workbook, std::int32_t number);
void printOut(IDispatch* worksheet, std::int32_t copies);
// Cells.Item(row, column): its value (the default member of the cell's range), and a put.
Variant cellValue(IDispatch* worksheet, std::int32_t row, std::int32_t column);
void setCellValue(IDispatch* worksheet, std::int32_t row, std::int32_t column, const Variant& value);

// Writes a failure of a block to the event log ("<module>: <text>").
void reportExcelFailure(const QString& module, const QString& text);

} // namespace kuv::excel
