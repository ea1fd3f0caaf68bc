// The spreadsheet server driven by the Excel report's scripts through the script
// control on .xls (through LibreOffice) and .xlsm workbooks; results read back
// by xlrd and openpyxl.
#include <Spreadsheet.h>

#include <OfficeConvert.h>
#include <OfficeScripts.h>
#include <ScriptControl.h>

#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace kuv;

namespace {

// The program goes to python3 with -c, so the first of args is sys.argv[1]. A non-zero exit fails
// the test with the program's error output, but the caller still gets whatever was printed.
QString python(const QString& program, const QStringList& args = {}) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A workbook of markers (openpyxl); as .xlsm its workbook part is the macro-enabled kind.
void makeTemplate(const QString& path) {
    // "a&&b" and 12.5 are there to stay untouched by a fill. openpyxl saves the plain workbook
    // type, so for .xlsm the archive is copied entry by entry from a .tmp file, with the main
    // part's content type swapped on the way.
    python(QStringLiteral(R"(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook()
s = wb.active
s.title = "One"
s["A1"] = "Temp: &a/&"
s["B2"] = 12.5
s["C3"] = "&a/& and &b/&"
s["D4"] = "clip &clip/& here"
t = wb.create_sheet("Two")
t["A1"] = "&b/&"
t["B1"] = "a&&b"
path = sys.argv[1]
if path.endswith(".xlsm"):
    wb.save(path + ".tmp")
    with zipfile.ZipFile(path + ".tmp") as zin, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zout:
        for i in zin.infolist():
            data = zin.read(i.filename)
            if i.filename == "[Content_Types].xml":
                data = data.replace(b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
            zout.writestr(i, data)
else:
    wb.save(path)
)"),
           {path});
}

// The cells of every sheet as "sheet!A1=value" lines.
QString cells(const QString& path) {
    // Values are printed with %r, so text appears in Python quotes and numbers do not; expected
    // strings must be written that way. xlrd gives numbers as floats, so a 3 in an .xls prints as
    // 3.0. The .xls branch builds the column letter from one character, which holds up to column
    // Z.
    return python(QStringLiteral(R"(
import sys
p = sys.argv[1]
if p.endswith(".xls"):
    import xlrd
    b = xlrd.open_workbook(p)
    for s in b.sheets():
        for r in range(s.nrows):
            for c in range(s.ncols):
                v = s.cell_value(r, c)
                if v != "": print("%s!%s%d=%r" % (s.name, chr(65 + c), r + 1, v))
else:
    import openpyxl
    b = openpyxl.load_workbook(p)
    for s in b.worksheets:
        for row in s.iter_rows():
            for c in row:
                if c.value is not None: print("%s!%s=%r" % (s.title, c.coordinate, c.value))
)"),
                  {path});
}

// Makes a VBScript string literal of a Windows path. A quote inside is doubled, as VBScript asks:
// a"b becomes "a""b".
QString literal(const QString& posix) {
    return QLatin1Char('"') + toWindows(posix).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The result of the first step that failed, or S_OK, with the script control's error beside it.
struct ScriptRun {
    HRESULT hr;
    script::ScriptError error;
};
// Each run has a script control of its own, so no script sees another's variables. Run is skipped
// if AddCode fails, and the error is read in both cases. One empty string is passed, so the
// script's function must take exactly one parameter.
ScriptRun runFunction(const QString& code, const QString& name) {
    script::CScriptControl sc;
    ScriptRun r{sc.AddCode(code), {}};
    if (r.hr == S_OK) {
        Variant result;
        const Variant param{QString()};
        r.hr = sc.Run(name, std::span<const Variant>(&param, 1), &result);
    }
    r.error = sc.Error();
    return r;
}

// The fill through the spreadsheet: every marker found on every sheet, its cells
// rewritten, leftover markers removed, saved as asked.
QString fillScript(const QString& templ, const QString& out, int format) {
    // The inner loop ends because each Replace removes the marker just found; a value containing
    // its own marker would keep it going forever. C3 takes two passes: "&a/& and &b/&" becomes
    // "1,5 and &b/&", then "1,5 and text "q"". The sixth argument of Find, 1, is the search
    // direction, next. The paths fill %1 and %2 in one step, and the format then fills %3.
    return QStringLiteral(R"(Function Fill(param)
Set Excel = CreateObject("Excel.Application")
Excel.Visible = False
Excel.DisplayAlerts = False
Set Book = Excel.Workbooks.Open(%1)
names = Array("a", "b")
values = Array("1,5", "text ""q""")
For i = 1 To Book.Sheets.Count
  For v = 0 To 1
    Set Cells = Book.Sheets.Item(i).Cells
    marker = "&" & names(v) & "/&"
    Set Found = Cells.Find(marker, , , , , 1)
    Do While Not Found Is Nothing
      r = Found.Row
      c = Found.Column
      Cells.Item(r, c) = Replace(CStr(Cells.Item(r, c)), marker, values(v))
      Set Found = Cells.Find(marker, , , , , 1)
    Loop
  Next
Next
Book.SaveAs %2, %3, "", "", False, False, 1, 2, False
Book.Close
Excel.Quit
end Function
)")
        .arg(literal(templ), literal(out))
        .arg(format);
}

QString pasteScript(const QString& report, const QString& name) {
    // The name goes in bare: "clip" stands for the marker &clip/& in the sheet.
    return officescripts::pasteFromBufferExcel(toWindows(report), name, false);
}

} // namespace

// .xlsm through the spreadsheet stays macro-enabled; .xls is read and written
// through LibreOffice; the paste script fills the clipboard marker of an .xls report.
TEST(SpreadsheetOffice, ReportScriptsOnXlsAndXlsm) {
    ASSERT_TRUE(office::officeInstalled()) << "LibreOffice belongs to the set-up";
    QTemporaryDir dir;
    // The apostrophe in the file name would start a comment in VBScript if the path were not
    // inside a string literal.
    const QString xlsm = dir.path() + QStringLiteral("/it's.xlsm"), outXlsm = dir.path() + QStringLiteral("/out.xlsm");
    makeTemplate(xlsm);
    // The format asked for is the plain workbook one, yet the content types checked below must
    // still be macro-enabled.
    ScriptRun r = runFunction(fillScript(xlsm, outXlsm, excel::xlOpenXMLWorkbook), QStringLiteral("Fill"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    QString got = cells(outXlsm);
    // D4 keeps its marker because "clip" is not among the script's names, and B2 must still be a
    // number, not text.
    for (const char* want : {"One!A1='Temp: 1,5'", "One!B2=12.5", "One!C3='1,5 and text \"q\"'", "Two!A1='text \"q\"'",
                             "Two!B1='a&&b'", "One!D4='clip &clip/& here'"})
        EXPECT_TRUE(got.contains(QString::fromUtf8(want))) << want << "\n" << got.toStdString();
    EXPECT_EQ(python(QStringLiteral("import sys,zipfile;print(b'macroEnabled' in zipfile.ZipFile(sys.argv[1]).read('[Content_Types].xml'))"),
                     {outXlsm}).trimmed(),
              QStringLiteral("True"));

    // An .xls template: made from the .xlsx by the server itself (format 56), filled, saved as .xls.
    const QString xlsx = dir.path() + QStringLiteral("/t.xlsx"), xls = dir.path() + QStringLiteral("/t.xls");
    makeTemplate(xlsx);
    // openpyxl writes no .xls, so the template has to be converted before the fill can start from
    // one.
    r = runFunction(QStringLiteral("Function F(p)\nSet E = CreateObject(\"Excel.Application\")\nE.Workbooks.Open(%1).SaveAs %2, 56\nE.Quit\nend Function\n")
                        .arg(literal(xlsx), literal(xls)),
                    QStringLiteral("F"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    const QString report = dir.path() + QStringLiteral("/report.xls");
    // The fill leaves &clip/& in D4 of the report, and the paste step below depends on it.
    r = runFunction(fillScript(xls, report, excel::xlExcel8), QStringLiteral("Fill"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    got = cells(report);
    EXPECT_TRUE(got.contains(QStringLiteral("One!A1='Temp: 1,5'"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("One!B2=12.5"))) << got.toStdString();

    // The paste script: the clipboard's rows and columns from the marker's cell on, saved as .xls again.
    QGuiApplication::clipboard()->setText(QStringLiteral("P1\tP2\r\n3\r\n"));
    r = runFunction(pasteScript(report, QStringLiteral("clip")), QStringLiteral("PasteFromBufferExcel"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    got = cells(report);
    // D4, which held the marker, is the top left corner of the paste, and its surrounding text is
    // replaced too. The tab leads to E4 and the line break to D5, where "3" has become a number.
    // A1 shows that the earlier fill survived the second save.
    for (const char* want : {"One!D4='P1'", "One!E4='P2'", "One!D5=3.0", "One!A1='Temp: 1,5'"})
        EXPECT_TRUE(got.contains(QString::fromUtf8(want))) << want << "\n" << got.toStdString();
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // These bytes open a compound file, the container of a real .xls. A zip-based workbook under
    // an .xls name would begin with PK.
    EXPECT_TRUE(f.read(4).startsWith("\xD0\xCF\x11\xE0"));
    EXPECT_EQ(excel::SpreadsheetServer::liveCount(), 0);

    // A marker that is missing: Find gives Nothing and the script fails.
    r = runFunction(pasteScript(report, QStringLiteral("none")), QStringLiteral("PasteFromBufferExcel"));
    EXPECT_NE(r.hr, S_OK);
}

// Without LibreOffice an .xls neither opens nor is written; .xlsx goes on in process.
// Find's order, wrap, After and whole-cell matching (kept for the next Find, as the
// spreadsheet keeps it); Activate, ActiveCell, FormulaR1C1 and Paste.
TEST(SpreadsheetOffice, WithoutTheConverterAndFindInProcess) {
    QTemporaryDir dir;
    // The path lies in a folder that does not exist inside the new temporary directory, so no
    // converter can be found there. It must be set before the first script runs.
    ASSERT_TRUE(Settings::instance().writeString(QStringLiteral("Kuv\\Office"), QStringLiteral("Soffice"),
                                                 dir.path() + QStringLiteral("/no/soffice")));
    const QString xlsx = dir.path() + QStringLiteral("/t.xlsx");
    makeTemplate(xlsx);
    QFile fake(dir.path() + QStringLiteral("/old.xls"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Only the signature is that of an .xls. The check on the message below makes sure that the
    // missing converter is what stops the opening.
    fake.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not really");
    fake.close();
    ScriptRun r = runFunction(QStringLiteral("Function F(p)\nSet E = CreateObject(\"Excel.Application\")\nE.Workbooks.Open %1\nend Function\n")
                                  .arg(literal(fake.fileName())),
                              QStringLiteral("F"));
    EXPECT_NE(r.hr, S_OK);
    EXPECT_TRUE(r.error.description.contains(QStringLiteral("not installed"))) << r.error.description.toStdString();
    const QString xls = dir.path() + QStringLiteral("/out.xls");
    // The .xlsx template opens and is filled without the converter, so the failure comes at
    // SaveAs.
    r = runFunction(fillScript(xlsx, xls, excel::xlExcel8), QStringLiteral("Fill"));
    EXPECT_NE(r.hr, S_OK);
    EXPECT_TRUE(r.error.description.contains(QStringLiteral("not installed"))) << r.error.description.toStdString();
    EXPECT_FALSE(QFile::exists(xls)) << "nothing half-written";

    // One row of two cells, for the script's Paste further down.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ty"));
    const QString out = dir.path() + QStringLiteral("/out.xlsx");
    // Each check raises its own number, so a failure names its step. &a/& stands in A1 and C3. A
    // search without After begins behind A1, so it reaches C3 first; from C3 it wraps to A1, and
    // FindNext goes on to C3 again. Case counts only when the seventh argument is True. The fourth
    // argument is 1 for whole cells and 2 for parts: whole "12" misses 12.5, and the plain search
    // for &clip/& finds nothing until 2 is passed.
    r = runFunction(QStringLiteral(R"(Function F(p)
Set E = CreateObject("Excel.Application")
E.DisplayAlerts = False
E.Workbooks.Open %1
Set C = E.ActiveSheet.Cells
Set a = C.Find("&A/&")
If a.Row <> 3 Or a.Column <> 3 Then Err.Raise 1001
Set b = C.Find("&a/&", a)
If b.Row <> 1 Or b.Column <> 1 Then Err.Raise 1002
Set n = C.FindNext(b)
If n.Row <> 3 Then Err.Raise 1003
If Not C.Find("&A/&", , , , , 1, True) Is Nothing Then Err.Raise 1004
If Not C.Find("12", , , 1) Is Nothing Then Err.Raise 1005
If C.Find("12.5", , , 1).Column <> 2 Then Err.Raise 1006
If Not C.Find("nothing at all") Is Nothing Then Err.Raise 1007
If Not C.Find("&clip/&") Is Nothing Then Err.Raise 1012
If C.Find("&clip/&", , , 2).Activate <> True Then Err.Raise 1008
If E.ActiveCell.Row <> 4 Then Err.Raise 1009
E.ActiveCell.FormulaR1C1 = ""
E.ActiveSheet.Paste
E.Range("A1").Select
If E.ActiveCell.Column <> 1 Then Err.Raise 1010
E.ActiveWorkbook.SaveAs %2
E.Workbooks.Close
If E.Workbooks.Count <> 0 Then Err.Raise 1011
E.Quit
end Function
)")
                        .arg(literal(xlsx), literal(out)),
                    QStringLiteral("F"));
    ASSERT_EQ(r.hr, S_OK) << r.error.number << " " << r.error.description.toStdString();
    const QString got = cells(out);
    // Activate made D4 the active cell and the script emptied it, so Paste puts x there and y
    // beside it. A1 is selected after the paste and does not move it.
    EXPECT_TRUE(got.contains(QStringLiteral("One!D4='x'")) && got.contains(QStringLiteral("One!E4='y'"))) << got.toStdString();
}

// The .xlsx report's recalculation on its worker thread: an instance of its own
// there, the workbook opened, calculated, saved under its name and the instance quit.
TEST(SpreadsheetOffice, RecalculationOnAWorkerThread) {
    QTemporaryDir dir;
    const QString xlsx = dir.path() + QStringLiteral("/report.xlsx");
    makeTemplate(xlsx);
    // Filled by the worker and read here after join, so no lock is needed.
    std::vector<HRESULT> results;
    std::thread worker([&] {
        ComPtr<IDispatch> app;
        results.push_back(CoCreateInstance(QString::fromLatin1(excel::kExcelProgId), &app));
        // An early return leaves one result, which the size check below reports.
        if (!app) return;
        // Collects each result instead of expecting it on the spot, so the checks run on the main
        // thread.
        auto call = [&](IDispatch* d, DISPID id, WORD flags, std::vector<Variant> args) {
            Variant r;
            DispParams p{args.data(), unsigned(args.size())};
            results.push_back(d->Invoke(id, flags, p, &r, nullptr));
            return r;
        };
        call(app.get(), excel::XL_VISIBLE, DISPATCH_PROPERTYPUT, {Variant(false)});
        call(app.get(), excel::XL_DISPLAYALERTS, DISPATCH_PROPERTYPUT, {Variant(false)});
        Variant books = call(app.get(), excel::XL_WORKBOOKS, DISPATCH_PROPERTYGET, {});
        // If Workbooks gave no object, Open is skipped and the count falls to 7.
        if (books.vt() == VT_DISPATCH) call(books.dispatch(), excel::XL_OPEN, DISPATCH_METHOD, {Variant(toWindows(xlsx))});
        call(app.get(), excel::XL_CALCULATEFULL, DISPATCH_METHOD, {});
        call(app.get(), excel::XL_SAVE, DISPATCH_METHOD, {});
        call(app.get(), excel::XL_QUIT, DISPATCH_METHOD, {});
    });
    worker.join();
    // Creation, two puts, Workbooks, Open, CalculateFull, Save and Quit make 8. The index printed
    // below follows that order from 0, so "call 4" is Open.
    ASSERT_EQ(results.size(), 8u);
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], S_OK) << "call " << i;
    // Nothing fills markers here, so A1 must come through opening and saving unchanged.
    EXPECT_TRUE(cells(xlsx).contains(QStringLiteral("One!A1='Temp: &a/&'")));
    // app and books are locals of the worker, so their references are gone once join returns.
    EXPECT_EQ(excel::SpreadsheetServer::liveCount(), 0);
}
