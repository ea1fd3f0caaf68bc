// The report component's Word 97 and Excel 97 writers: the .doc report through
// the word processor's scripts and an RTF copy filled here, the .xls report
// filled in process, and the clipboard insertion into both.
#include "ReportCtrl.h"

#include <Biff8.h>
#include <OfficeScripts.h>
#include <RichText.h>
#include <ScriptHost.h>

#include <KuvFile.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>

#include <QFile>

namespace kuv {

namespace {

std::vector<std::pair<QString, QString>> valuePairs(const std::vector<report::ReportVariable>& values) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(values.size());
    for (const report::ReportVariable& v : values) out.emplace_back(v.name, v.value);
    return out;
}

// A file another program does not hold: missing, or opened for reading and writing.
bool fileAccessible(const QString& path) {
    QFile f(toPosix(path));
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadWrite)) return false;
    f.close();
    return true;
}

// The RTF copy's path: the template's name cut at ".docx" (or ".doc") with ".rtf".
QString rtfPathOf(const QString& templatePath) {
    qsizetype cut = templatePath.indexOf(QLatin1String(".docx"), 0, Qt::CaseInsensitive);
    if (cut < 0) cut = templatePath.indexOf(QLatin1String(".doc"), 0, Qt::CaseInsensitive);
    if (cut < 0) return {};
    return templatePath.left(cut) + QStringLiteral(".rtf");
}

// A text as a script expression: string literals joined with the line-break characters.
QString vbsText(const QString& text) {
    QString out;
    QString part;
    auto flush = [&] {
        if (!out.isEmpty()) out += QStringLiteral(" & ");
        out += officescripts::vbsString(part);
        part.clear();
    };
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            flush();
            out += ch == QLatin1Char('\n') ? QStringLiteral(" & Chr(10)") : QStringLiteral(" & Chr(13)");
            continue;
        }
        part += ch;
    }
    flush();
    return out;
}

// Function FillWorkbook: the spreadsheet opens the template, every marker cell of
// every sheet takes its values (each cell once per variable), leftover markers
// become "-" when asked (a text holding "&&" keeps its own), and the workbook is
// saved as a workbook (51) under the output name. "ok" when it got to the end.
QString fillWorkbookScript(const QString& templatePath, const QString& output,
                           const std::vector<report::ReportVariable>& values, bool removeLeftovers) {
    using officescripts::vbsString;
    QStringList l{QStringLiteral("Function StripMarkers(t)"),
                  QStringLiteral("If InStr(t, \"&&\") > 0 Then"),
                  QStringLiteral("StripMarkers = t"),
                  QStringLiteral("Exit Function"),
                  QStringLiteral("End If"),
                  QStringLiteral("Do While InStr(t, \"&\") > 0"),
                  QStringLiteral("a = InStr(t, \"&\")"),
                  QStringLiteral("b = InStr(a, t, \"/&\")"),
                  QStringLiteral("If b = 0 Then Exit Do"),
                  QStringLiteral("t = Left(t, a - 1) & \"-\" & Mid(t, b + 2)"),
                  QStringLiteral("Loop"),
                  QStringLiteral("StripMarkers = t"),
                  QStringLiteral("End Function"),
                  QStringLiteral("Sub FillMarker(cells, m, v)"),
                  QStringLiteral("taken = \"|\""),
                  QStringLiteral("Set c = cells.Find(m)"),
                  QStringLiteral("Do While Not (c Is Nothing)"),
                  QStringLiteral("key = c.Row & \":\" & c.Column & \"|\""),
                  QStringLiteral("If InStr(taken, \"|\" & key) > 0 Then Exit Do"),
                  QStringLiteral("taken = taken & key"),
                  QStringLiteral("r = c.Row"),
                  QStringLiteral("k = c.Column"),
                  QStringLiteral("cells.Item(r, k).Value = Replace(CStr(cells.Item(r, k).Value), m, v)"),
                  QStringLiteral("Set c = cells.Find(m)"),
                  QStringLiteral("Loop"),
                  QStringLiteral("End Sub"),
                  QStringLiteral("Sub StripSheet(cells)"),
                  QStringLiteral("taken = \"|\""),
                  QStringLiteral("Set c = cells.Find(\"&\")"),
                  QStringLiteral("Do While Not (c Is Nothing)"),
                  QStringLiteral("key = c.Row & \":\" & c.Column & \"|\""),
                  QStringLiteral("If InStr(taken, \"|\" & key) > 0 Then Exit Do"),
                  QStringLiteral("taken = taken & key"),
                  QStringLiteral("r = c.Row"),
                  QStringLiteral("k = c.Column"),
                  QStringLiteral("cells.Item(r, k).Value = StripMarkers(CStr(cells.Item(r, k).Value))"),
                  QStringLiteral("Set c = cells.FindNext(c)"),
                  QStringLiteral("Loop"),
                  QStringLiteral("End Sub"),
                  QStringLiteral("Function FillWorkbook(param)"),
                  QStringLiteral("Set Excel = CreateObject(\"Excel.Application\")"),
                  QStringLiteral("Excel.Visible = False"),
                  QStringLiteral("Excel.DisplayAlerts = False"),
                  QStringLiteral("Set Book = Excel.Workbooks.Open(") + vbsString(templatePath) + QLatin1Char(')'),
                  QStringLiteral("n = Book.Sheets.Count"),
                  QStringLiteral("For i = 1 To n")};
    for (const report::ReportVariable& v : values)
        l += QStringLiteral("FillMarker Book.Sheets.Item(i).Cells, ") + vbsText(officescripts::marker(v.name)) +
             QStringLiteral(", ") + vbsText(v.value);
    if (removeLeftovers) l += QStringLiteral("StripSheet Book.Sheets.Item(i).Cells");
    l += {QStringLiteral("Next"),
          QStringLiteral("Book.SaveAs ") + vbsString(output) + QStringLiteral(", 51, \"\", \"\", False, False, 1, 2, False"),
          QStringLiteral("Book.Close"),
          QStringLiteral("Excel.Quit"),
          QStringLiteral("Set Excel = Nothing"),
          QStringLiteral("FillWorkbook = \"ok\""),
          QStringLiteral("end Function")};
    return officescripts::joinLines(l);
}

} // namespace

CScriptHost& CKuvReportCtrl::ScriptHost() {
    if (!m_script) m_script = std::make_unique<CScriptHost>(hwnd());
    return *m_script;
}

void CKuvReportCtrl::RunScript(const QString& code, const QString& function) {
    CScriptHost& host = ScriptHost();
    host.m_sCode = code;
    host.RunFunction(function, QString());
}

void CKuvReportCtrl::LogReportFailure(const QString& text) {
    ReportEvent(QStringLiteral("KuvReport"), EVENTLOG_ERROR_TYPE, 0, 1, {GetCaption(), text});
}

bool CKuvReportCtrl::OfficeAvailable(const QString& progId, const QString& message) {
    CLSID clsid{};
    const HRESULT found = CLSIDFromProgID(progId, &clsid);
    HRESULT created = found;
    if (found == S_OK) {
        ComPtr<IDispatch> app;
        created = CoCreateInstance(clsid, &app);
    }
    if (found == S_OK && created == S_OK) return true;
    QString text = Translate(message);
    const qsizetype first = text.indexOf(QLatin1String("%d"));
    if (first >= 0) text.replace(first, 2, QString::number(std::int32_t(found)));
    const qsizetype second = text.indexOf(QLatin1String("%d"));
    if (second >= 0) text.replace(second, 2, QString::number(std::int32_t(created)));
    messageBox(widget(), text, GetCaption(), MB_OK);
    return false;
}

// Checks shared by both writers after the output file is chosen; false stops the writer.
bool CKuvReportCtrl::OfficeFilesUsable(const QString& templatePath) {
    if (!fileAccessible(templatePath)) {
        Message(QStringLiteral("Не удается открыть файл шаблона"));
        return false;
    }
    if (!fileAccessible(m_sReportFile)) {
        Message(QStringLiteral("Не удается открыть файл"));
        return false;
    }
    if (kfFileExistsW(templatePath) != 1) {
        Message(QStringLiteral("Шаблон не существует"));
        return false;
    }
    return true;
}

bool CKuvReportCtrl::WriteDocReport(const QString& templatePath) {
    using namespace officescripts;
    if (!OfficeAvailable(QStringLiteral("Word.Application"),
                         QStringLiteral("Невозможно вызвать приложение Microsoft Word!\nПоиск CSLID в реестре вернул "
                                        "%d.\nСоздание экземпляра приложения %d.")))
        return true;
    const bool docxTemplate = templatePath.contains(QLatin1String(".docx"), Qt::CaseInsensitive);
    const int choice = ChooseOutputFile(docxTemplate ? QStringLiteral(".docx") : QStringLiteral(".doc"),
                                        QStringLiteral("Файл отчета (*.doc;*.docx)|*.doc; *.docx|Все файлы (*.*)|*.*|"));
    QString output = CheckedOutputFile(templatePath, choice);
    if (output.isEmpty() || !OfficeFilesUsable(templatePath)) return true;

    const QString rtf = rtfPathOf(templatePath);
    if (!rtf.isEmpty()) {
        // A copy left by an earlier report is never filled in place of this template's.
        QFile::remove(toPosix(rtf));
        RunScript(makeRtfFile(templatePath, rtf), QStringLiteral("MakeRTFFile"));
    }
    // No RTF copy: nothing to fill, nothing written.
    rtf::RtfDocument doc;
    QString error;
    if (rtf.isEmpty() || !doc.load(toPosix(rtf), &error) || doc.isEmpty()) {
        if (!rtf.isEmpty()) QFile::remove(toPosix(rtf));
        LogReportFailure(QStringLiteral("the template %1 cannot be opened: %2").arg(templatePath, error));
        return false;
    }
    rtf::fillMarkers(doc, valuePairs(m_values.entries()));
    if (m_nReplace) rtf::removeLeftoverMarkers(doc, m_sBufferVar);
    if (!doc.save(toPosix(rtf), &error)) {
        QFile::remove(toPosix(rtf));
        LogReportFailure(QStringLiteral("the report %1 was not written: %2").arg(output, error));
        return false;
    }
    if (choice == REPLACE && kfFileExistsW(m_sReportFile) == 1) QFile::remove(toPosix(m_sReportFile));
    if (kfFileExistsW(output) != 1) kfCreatePath(output);
    const int format = m_sReportFile.contains(QLatin1String(".docx"), Qt::CaseInsensitive) ? 12 : 0;
    RunScript(closeRtfFile(rtf, m_sBufferVar, output, format), QStringLiteral("CloseRTFFile"));
    QFile::remove(toPosix(rtf));
    m_sLastReport = output;
    if (m_nShow) OpenReportFile(output);
    return true;
}

bool CKuvReportCtrl::WriteXlsReport(const QString& templatePath) {
    const QString ext = report::FileExtension(templatePath);
    if (!OfficeAvailable(QStringLiteral("Excel.Application"),
                         QStringLiteral("Невозможно вызвать приложение Microsoft Excel!\nПоиск CSLID в реестре вернул "
                                        "%d.\nСоздание экземпляра приложения %d.")))
        return true;
    const int choice = ChooseOutputFile(QLatin1Char('.') + ext,
                                        QStringLiteral("Файл отчета (*.xls/*.xlsm;*.xlsx)|*.xls/*.xlsm; *.xlsx|Все файлы (*.*)|*.*|"));
    const QString output = CheckedOutputFile(templatePath, choice);
    if (output.isEmpty() || !OfficeFilesUsable(templatePath)) return true;

    if (ext != QLatin1String("xls")) {
        // Not an Excel 97 file: the spreadsheet fills it.
        if (kfFileExistsW(output) != 1) kfCreatePath(output);
        CScriptHost& host = ScriptHost();
        host.m_sCode = fillWorkbookScript(templatePath, output, m_values.entries(), m_nReplace != 0);
        if (host.RunFunction(QStringLiteral("FillWorkbook"), QString()).toString() != QLatin1String("ok")) {
            LogReportFailure(QStringLiteral("the template %1 was not filled by the spreadsheet").arg(templatePath));
            return false;
        }
        m_sLastReport = output;
        if (m_nShow) OpenReportFile(output);
        return true;
    }
    xls::XlsWorkbook book;
    QString error;
    if (!book.load(toPosix(templatePath), &error)) {
        // Not an Excel 97 workbook: nothing is filled and nothing written.
        LogReportFailure(QStringLiteral("the template %1 cannot be opened: %2").arg(templatePath, error));
        return false;
    }
    xls::fillMarkers(book, valuePairs(m_values.entries()), m_nReplace != 0);
    if (choice == REPLACE && kfFileExistsW(m_sReportFile) == 1) QFile::remove(toPosix(m_sReportFile));
    if (kfFileExistsW(output) != 1) kfCreatePath(output);
    if (!book.save(toPosix(output), &error)) {
        LogReportFailure(QStringLiteral("the report %1 was not written: %2").arg(output, error));
        return false;
    }
    m_sLastReport = output;
    if (m_nShow) OpenReportFile(output);
    return true;
}

void CKuvReportCtrl::PasteIntoOfficeReport(const QString& name, bool workbook) {
    using namespace officescripts;
    if (m_sReportFile.isEmpty()) return;
    if (workbook)
        RunScript(pasteFromBufferExcel(m_sReportFile, name, m_nShow != 0), QStringLiteral("PasteFromBufferExcel"));
    else
        RunScript(pasteFromBufferWord(m_sReportFile, name, m_nShow != 0), QStringLiteral("PasteFromBufferWord"));
}

} // namespace kuv
