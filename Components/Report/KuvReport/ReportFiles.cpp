// The report component's writers: the output file, text, result-file and HTML
// reports, the clipboard insertion, and the hand-over to the office writers.
#include "ReportCtrl.h"

#include "ReportDialogs.h"

#include <KuvFile.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

#include <cstring>

namespace kuv {

using namespace report;

namespace {

// What the save dialog needs for one report type: ext keeps its leading dot, filter is UTF-8 text
// that is translated before use.
struct WriterParams {
    const char* ext;
    const char* filter;
};

// Indexed by the report type, so the rows must stay in the order of the ReportType values, 0 to 6.
// GenerateReport checks the range before it indexes.
const WriterParams kTextParams[7] = {
    {".txt", "Файл отчета (*.txt)|*.txt|Все файлы (*.*)|*.*|"},
    {".doc", "Файл отчета (*.doc;*.docx)|*.doc; *.docx|Все файлы (*.*)|*.*|"},
    {".docx", "Файл отчета (*.docx)|*.docx"},
    {".xls", "Файл отчета (*.xls/*.xlsm;*.xlsx)|*.xls/*.xlsm; *.xlsx|Все файлы (*.*)|*.*|"},
    {".xlsx", "Файл отчета (*.xlsx)|*.xlsx"},
    {".dtu", "Файл отчета (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"},
    {".html", "Файл отчета (*.html)|*.html|Все файлы (*.*)|*.*|"},
};

// The template extension each report type takes.
bool extensionFits(std::int32_t type, const QString& ext) {
    switch (type) {
    case CKuvReportCtrl::TXT: return ext == QLatin1String("txt");
    case CKuvReportCtrl::DOC: return ext == QLatin1String("doc");
    case CKuvReportCtrl::DOCX: return ext == QLatin1String("docx");
    case CKuvReportCtrl::XLS:
        return ext == QLatin1String("xls") || ext == QLatin1String("xlsm") || ext == QLatin1String("xlsx");
    case CKuvReportCtrl::XLSX: return ext == QLatin1String("xlsx");
    case CKuvReportCtrl::DTU: return ext == QLatin1String("dtu");
    case CKuvReportCtrl::HTML: return ext == QLatin1String("html");
    default: return false;
    }
}

// Also passed to MakeNumberedFileName as its test for a taken name. Any answer of the library
// other than 1 counts as "no such file".
bool fileExists(const QString& path) { return kfFileExistsW(path) == 1; }

} // namespace

// Picks the writer for the report type and decides who sends the output impulse. Types 2 and 4
// send none here, since their worker's end brings it; types 1 and 3 say through their result
// whether it follows now; the text kinds get it as soon as WriteTextReport returns.
void CKuvReportCtrl::GenerateReport() {
    const std::int32_t type = m_nReportType;
    if (type < TXT || type > HTML) {
        Message(QStringLiteral("Не существующий тип отчета"));
        SendOutputImpulse();
        return;
    }
    if (!extensionFits(type, FileExtension(m_sTemplate))) {
        Message(QStringLiteral("Расширения шаблона и типа отчета не совпадают"));
        // The same split as at the end of the method: a mismatch for types 2 and 4 ends without an
        // impulse.
        if (type != DOCX && type != XLSX) SendOutputImpulse();
        return;
    }
    // Resolved at each run, so a relative template name follows the current directory of that
    // moment.
    const QString templatePath = ResolveRelativePath(m_sTemplate, winCurrentDirectory());
    const WriterParams& p = kTextParams[type];
    switch (type) {
    case TXT:
    case DTU:
    case HTML:
        WriteTextReport(templatePath, QString::fromLatin1(p.ext), QString::fromUtf8(p.filter));
        break;
    case DOCX:
        WriteOfficeXmlReport(templatePath, false);
        break;
    case XLSX:
        WriteOfficeXmlReport(templatePath, true);
        break;
    case DOC:
        // False means the report is queued or, for type 3 below, failed; leaving here skips the
        // impulse at the end.
        if (!WriteDocReport(templatePath)) return;
        break;
    case XLS:
        if (!WriteXlsReport(templatePath)) return;
        break;
    default:
        break;
    }
    if (type != DOCX && type != XLSX) SendOutputImpulse();
}

// Sets m_sReportFile as a side effect, so it has to run before CheckedOutputFile. The result is -1
// after a message, REPLACE when there is no existing file to ask about, or the dialog's answer,
// whose 0, 1 and 2 match Choice.
int CKuvReportCtrl::ChooseOutputFile(const QString& defaultExt, const QString& filter) {
    if (m_nAutoName) {
        if (HasForbiddenNameChar(m_sReportName)) {
            Message(QStringLiteral("В имени файла недопустимые символы"));
            return -1;
        }
        // With a folder set, the path SetReportName built is used. Without one the name goes into
        // the current directory: "C:\Work\" and "day1" give "C:\Work\day1", and a text report then
        // gets ".txt" added.
        if (m_sFolder.isEmpty()) {
            QString cur = winCurrentDirectory();
            // A drive root such as "C:\" already ends in the separator; cutting it keeps the
            // joined path from having two.
            if (cur.endsWith(QLatin1Char('\\'))) cur.chop(1);
            m_sReportFile = cur + QLatin1Char('\\') + m_sReportName;
        }
        if (!m_sReportFile.isEmpty() && !HasExtension(m_sReportFile)) m_sReportFile += defaultExt;
    } else {
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.owner = hwnd();
        request.initial = Translate(QStringLiteral("Отчет"));
        request.filter = Translate(filter);
        // The dialog takes the extension without its dot: ".txt" becomes "txt".
        request.defaultExt = defaultExt.mid(1);
        const std::optional<QString> chosen = FileDialog(request);
        if (chosen && !chosen->isEmpty()) {
            m_sReportFile = *chosen;
            if (!HasExtension(m_sReportFile)) m_sReportFile += defaultExt;
        } else {
            // A cancelled dialog drops the earlier path too, so CheckedOutputFile stops the writer
            // instead of reusing the last file.
            m_sReportFile.clear();
        }
    }
    if (m_sReportFile.isEmpty() || !fileExists(m_sReportFile)) return REPLACE;
    CChooseFileDlg dlg(m_sReportFile, [this](const QString& t) { return Translate(t); });
    dlg.DoModal(hwnd());
    return dlg.choice();
}

// An empty result means "write nothing". A negative choice is silent because ChooseOutputFile has
// already shown its message, and KEEP is silent because the user asked for it; a missing template
// path or file name gets a message here.
QString CKuvReportCtrl::CheckedOutputFile(const QString& templatePath, int choice) {
    if (choice < 0) return {};
    if (templatePath.isEmpty()) {
        Message(QStringLiteral("Шаблон не найден"));
        return {};
    }
    if (m_sReportFile.isEmpty()) {
        Message(QStringLiteral("Неверное имя файла"));
        return {};
    }
    if (choice == KEEP) return {};
    // A numbered name is returned without being stored: m_sReportFile keeps the name the user or
    // the automatic naming gave.
    return choice == NUMBERED ? MakeNumberedFileName(m_sReportFile, fileExists) : m_sReportFile;
}

void CKuvReportCtrl::WriteTextReport(const QString& templatePath, const QString& defaultExt, const QString& filter) {
    // The inner call is evaluated first, so the path is chosen before it is checked.
    const QString output = CheckedOutputFile(templatePath, ChooseOutputFile(defaultExt, filter));
    if (output.isEmpty()) return;
    // The template is read whole before anything is written; a missing one writes nothing.
    QString text;
    if (!fileExists(templatePath)) {
        Message(QStringLiteral("Шаблон не существует"));
        return;
    }
    if (const int rc = kfReadFileTextW(templatePath, &text); rc != 0) {
        ReportTemplateUnreadable(templatePath, fileLibraryReason(rc));
        return;
    }
    // Values go in before the leftovers are cleared; the other way round the markers would be gone
    // before they could be filled.
    text = FillMarkers(text, m_values.entries());
    if (m_nReplace) text = RemoveLeftoverMarkers(text);
    kfCreatePath(output);
    if (const int rc = kfWriteFileTextW(output, text); rc != 0) {
        ReportOutputUnwritten(output, fileLibraryReason(rc));
        return;
    }
    // Set after the write succeeded, so a failed text report leaves ShowReport with the previous
    // file.
    m_sLastReport = output;
    if (m_nShow) OpenReportFile(output);
}

// ---- show and clipboard -----------------------------------------------------------------------------------------------

void CKuvReportCtrl::OpenReportFile(const QString& path) {
    // The desktop's program for the file type; the path goes as one argument, never through a shell.
    const QString file = toPosix(path);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        ReportToUser(EVENTLOG_WARNING_TYPE,
                     Translate(QStringLiteral("отчёт %1 записан, но не открыт: нет программы, открывающей такие "
                                              "файлы (xdg-open)"))
                         .arg(file));
}

// A translation has to keep %1 and %2, which FailureLine fills with the file and the reason.
QString CKuvReportCtrl::UnreadableTemplateText() {
    return Translate(QStringLiteral("шаблон отчёта не прочитан: %1: %2"));
}

QString CKuvReportCtrl::UnwrittenReportText() { return Translate(QStringLiteral("отчёт не записан: %1: %2")); }

QString CKuvReportCtrl::FailureLine(const QString& text, const QString& file, const QString& why) {
    const QString named = file + QStringLiteral(": ");
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder. With file "/tmp/a.txt" the reason "/tmp/a.txt: denied" is cut to "denied", and
    // the name appears once in the line.
    return text.arg(file, why.startsWith(named) ? why.mid(named.size()) : why);
}

// The file as this computer names it, as the workers' lines do.
void CKuvReportCtrl::ReportTemplateUnreadable(const QString& file, const QString& why) {
    ReportToUser(EVENTLOG_ERROR_TYPE, FailureLine(UnreadableTemplateText(), toPosix(file), why));
}

void CKuvReportCtrl::ReportOutputUnwritten(const QString& file, const QString& why) {
    ReportToUser(EVENTLOG_ERROR_TYPE, FailureLine(UnwrittenReportText(), toPosix(file), why));
}

// Takes the library's negative result and turns it back into an errno value: -2 asks strerror for
// error 2.
QString CKuvReportCtrl::fileLibraryReason(int code) { return QString::fromLocal8Bit(std::strerror(-code)); }

void CKuvReportCtrl::ShowReport() {
    if (!m_sLastReport.isEmpty()) OpenReportFile(m_sLastReport);
}

// Types 2 and 4 fall to the default and do nothing. Type 5 differs from the other text kinds in
// passing false for the "all" flag that ReplaceMarker receives.
void CKuvReportCtrl::PasteFromBuffer(const QString& name) {
    switch (m_nReportType) {
    case TXT:
    case HTML:
        PasteIntoTextReport(name, true);
        break;
    case DTU:
        PasteIntoTextReport(name, false);
        break;
    case DOC:
        PasteIntoOfficeReport(name, false);
        break;
    case XLS:
        PasteIntoOfficeReport(name, true);
        break;
    default:
        break;
    }
}

void CKuvReportCtrl::PasteIntoTextReport(const QString& name, bool all) {
    // QGuiApplication::clipboard needs a GUI application; under a plain QCoreApplication, or with
    // none, the cast gives null and the method returns.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                          : nullptr;
    if (!clipboard) return;
    const QString pasted = clipboard->text();
    if (m_sReportFile.isEmpty()) return;
    QString text;
    if (kfReadFileTextW(m_sReportFile, &text) != 0) return;   // nothing to insert into: the file stays as it is
    kfWriteFileTextW(m_sReportFile, ReplaceMarker(text, name, pasted, all));
}

// ---- the report name --------------------------------------------------------------------------------------------------

void CKuvReportCtrl::SetReportName(const QString& text) {
    // Keeps the name as typed, even when the probe below rejects it, because ChooseOutputFile
    // checks it again and may build its own path from it.
    m_sReportName = text;
    const QString testName = text.startsWith(QLatin1Char('.')) ? QString() : text;
    bool usable = false;
    if (!testName.isEmpty()) {
        QFile f(toPosix(testName));
        // Must be asked before the open, which creates a missing file; otherwise the probe could
        // not tell its own file from the user's. ReadWrite does not truncate, so an existing file
        // keeps its content.
        const bool existed = f.exists();
        if (f.open(QIODevice::ReadWrite)) {
            usable = true;
            f.close();
            if (!existed) f.remove();
        }
    }
    if (!usable) {
        m_sReportFile.clear();
        return;
    }
    // A POSIX folder keeps its own separator.
    const bool posix = m_sFolder.startsWith(QLatin1Char('/'));
    const QChar sep = posix ? QLatin1Char('/') : QLatin1Char('\\');
    // A folder with a drive or a POSIX root is taken as it is: "C:\Out" and "day1" give
    // "C:\Out\day1". Any other gets a leading separator first, so "Out" gives "\Out\day1" before
    // the path is resolved.
    QString path = posix || m_sFolder.mid(1, 2) == QLatin1String(":\\") ? m_sFolder + sep + text
                                                                      : sep + m_sFolder + sep + text;
    path = ResolveRelativePath(path, winCurrentDirectory());
    // Joining a folder that already ends in a separator doubles it. The replacement repeats
    // because one pass over four in a row still leaves two.
    const QString twice(2, sep);
    while (path.contains(twice)) path.replace(twice, QString(sep));
    m_sReportFile = path;
    // The folder property itself gains the closing separator, so the next call meets the doubled
    // form collapsed above.
    if (!m_sFolder.endsWith(sep)) m_sFolder += sep;
}

} // namespace kuv
