// The report component's Office Open XML writers: .docx and .xlsx templates
// filled on the document worker.
#include "ReportCtrl.h"

#include <OfficeDocument.h>

#include <KuvFile.h>

#include <kuv/paths.h>

namespace kuv {

namespace {

std::vector<std::pair<QString, QString>> pairsOf(const std::vector<report::ReportVariable>& values) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(values.size());
    for (const report::ReportVariable& v : values) out.emplace_back(v.name, v.value);
    return out;
}

// Fills an opened package and saves it to the job's output; false with the reason.
template <class Document>
bool fillPackage(Document& doc, const ReportJob& job, QString* error, bool workbook) {
    if (doc.Open(job.templatePath) != 0) {
        *error = QStringLiteral("the template %1 cannot be opened: %2").arg(job.templatePath, doc.lastError());
        return false;
    }
    doc.FillMarkers(pairsOf(job.values), job.replace);
    if (!job.image.isEmpty()) doc.ReplaceImage(job.image);
    if constexpr (std::is_same_v<Document, ooxml::CExcelXlsx>) doc.ConvertNumericStrings();
    (void)workbook;
    if (doc.Save(job.output) != 0) {
        *error = QStringLiteral("the report %1 was not written: %2").arg(job.output, doc.lastError());
        return false;
    }
    return true;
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
            return fillPackage(doc, job, error, true);
        });
    } else {
        StartDocumentJob(templatePath, output, [](const ReportJob& job, QString* error) {
            ooxml::CWordDocx doc;
            return fillPackage(doc, job, error, false);
        });
    }
}

} // namespace kuv
