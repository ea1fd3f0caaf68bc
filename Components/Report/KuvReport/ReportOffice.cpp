// The report component's Office Open XML writers: .docx and .xlsx templates
// filled on the document worker.
#include "ReportCtrl.h"

#include <OfficeDocument.h>

#include <KuvFile.h>

#include <kuv/dispatch.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/window.h>

namespace kuv {

namespace {

std::vector<std::pair<QString, QString>> pairsOf(const std::vector<report::ReportVariable>& values) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(values.size());
    for (const report::ReportVariable& v : values) out.emplace_back(v.name, v.value);
    return out;
}

// Fills an opened package and saves it to the job's output; false with the pane line.
template <class Document>
bool fillPackage(Document& doc, const ReportJob& job, QString* error, bool workbook) {
    if (doc.Open(job.templatePath) != 0) {
        *error = CKuvReportCtrl::FailureLine(job.unreadableText, job.templatePath, doc.lastError());
        return false;
    }
    doc.FillMarkers(pairsOf(job.values), job.replace);
    if (!job.image.isEmpty()) doc.ReplaceImage(job.image);
    if constexpr (std::is_same_v<Document, ooxml::CExcelXlsx>) doc.ConvertNumericStrings();
    (void)workbook;
    if (doc.Save(job.output) != 0) {
        *error = CKuvReportCtrl::FailureLine(job.unwrittenText, job.output, doc.lastError());
        return false;
    }
    return true;
}

// The spreadsheet application's members the recalculation calls.
enum : DISPID {
    kSave = 0x11B,
    kQuit = 0x12E,
    kDisplayAlerts = 0x157,
    kVisible = 0x22E,
    kWorkbooks = 0x23C,
    kHwnd = 0x7EE,
    kOpen = 0x783,
    kCalculateFull = 0x8E6,
};

// Lets the spreadsheet recalculate the written workbook, on the calling thread, with an
// instance of its own. Any failure leaves the file as written; only this instance is ended.
void recalculateWorkbook(const QString& path) {
    ComPtr<IDispatch> app;
    if (FAILED(CoCreateInstance(QStringLiteral("Excel.Application"), &app)) || !app) return;
    bool ok = SUCCEEDED(putProperty(app.get(), kVisible, false)) &&
              SUCCEEDED(putProperty(app.get(), kDisplayAlerts, false));
    Variant books;
    ok = ok && SUCCEEDED(getProperty(app.get(), kWorkbooks, &books)) && books.vt() == VT_DISPATCH && books.dispatch();
    Variant book;
    ok = ok && SUCCEEDED(callMethod(books.dispatch(), kOpen, &book, path));
    ok = ok && SUCCEEDED(callMethod(app.get(), kCalculateFull, nullptr));
    ok = ok && SUCCEEDED(callMethod(app.get(), kSave, nullptr));
    if (ok && SUCCEEDED(callMethod(app.get(), kQuit, nullptr))) return;
    // Failed somewhere: close without questions; a refused Quit gets a close of its own window.
    Variant window;
    const bool haveWindow = SUCCEEDED(getProperty(app.get(), kHwnd, &window));
    putProperty(app.get(), kDisplayAlerts, false);
    if (FAILED(callMethod(app.get(), kQuit, nullptr)) && haveWindow) {
        const HWND h = HWND(window.toInt());
        if (h && GetWindowThreadId(h) == GetCurrentThreadId()) SendMessage(h, WM_CLOSE);
    }
}

} // namespace

void CKuvReportCtrl::WriteOfficeXmlReport(const QString& templatePath, bool workbook) {
    const QString ext = workbook ? QStringLiteral(".xlsx") : QStringLiteral(".docx");
    const QString filter = workbook ? QStringLiteral("Файл отчета (*.xlsx)|*.xlsx") : QStringLiteral("Файл отчета (*.docx)|*.docx");
    const QString output = CheckedOutputFile(templatePath, ChooseOutputFile(ext, filter));
    if (output.isEmpty()) return;
    if (m_job.busy.load()) {
        // One report at a time; the values keep arriving meanwhile.
        if (workbook) Message(QStringLiteral("Ошибка потока"));
        return;
    }
    if (kfFileExistsW(templatePath) != 1) {
        Message(QStringLiteral("Шаблон не существует"));
        return;
    }
    if (kfFileExistsW(output) != 1) kfCreatePath(output);
    if (workbook) {
        StartDocumentJob(templatePath, output, [](const ReportJob& job, QString* error) {
            ooxml::CExcelXlsx doc;
            if (!fillPackage(doc, job, error, true)) return false;
            recalculateWorkbook(job.output);
            return true;
        });
    } else {
        StartDocumentJob(templatePath, output, [](const ReportJob& job, QString* error) {
            ooxml::CWordDocx doc;
            return fillPackage(doc, job, error, false);
        });
    }
}

} // namespace kuv
