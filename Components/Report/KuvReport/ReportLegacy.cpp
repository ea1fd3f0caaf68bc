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

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <chrono>

namespace kuv {

namespace {

// The form the RTF and Excel 97 fillers take; the order of the table is kept.
std::vector<std::pair<QString, QString>> valuePairs(const std::vector<report::ReportVariable>& values) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(values.size());
    for (const report::ReportVariable& v : values) out.emplace_back(v.name, v.value);
    return out;
}

// A file another program does not hold: missing, or opened for reading and writing.
bool fileAccessible(const QString& path) {
    // Opening for reading and writing leaves the content alone but also fails on a file that may
    // not be written, so a read-only template is refused. A missing file passes; OfficeFilesUsable
    // tests the template's existence separately.
    QFile f(toPosix(path));
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadWrite)) return false;
    f.close();
    return true;
}

// The RTF copy's path: the template's name cut at ".docx" (or ".doc") with ".rtf".
QString rtfPathOf(const QString& templatePath) {
    // The copy lands beside the template: "C:\T\act.doc" gives "C:\T\act.rtf". A name with neither
    // ending gives an empty path, which writeDocReport reports as an unreadable template.
    qsizetype cut = templatePath.indexOf(QLatin1String(".docx"), 0, Qt::CaseInsensitive);
    if (cut < 0) cut = templatePath.indexOf(QLatin1String(".doc"), 0, Qt::CaseInsensitive);
    if (cut < 0) return {};
    return templatePath.left(cut) + QStringLiteral(".rtf");
}

// A text as a script expression: string literals joined with the line-break characters.
QString vbsText(const QString& text) {
    // A script string literal cannot run over a line end, so the text is cut there: a, line feed,
    // b becomes "a" & Chr(10) & "b". The closing flush runs even with nothing collected, so an
    // empty text still yields an expression.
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
    // In StripMarkers "Total &sum/& kg" has a = 7 and b = 11 and becomes "Total - kg"; a lone "&"
    // with no "/&" after it ends the loop. The taken list stops endless searches, as when a value
    // contains its own marker. Its "|" on both sides keeps cell 3:2 from matching inside "|13:2|".
    // StripSheet moves on with FindNext because a cell may keep its "&", and a fresh Find could
    // return that same cell.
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
    // These lines land inside the script's For loop, so the calls are written once per variable
    // and run for each sheet. Marker and value both pass through vbsText, as either must be a
    // valid expression.
    for (const report::ReportVariable& v : values)
        l += QStringLiteral("FillMarker Book.Sheets.Item(i).Cells, ") + vbsText(officescripts::marker(v.name)) +
             QStringLiteral(", ") + vbsText(v.value);
    // Comes after the FillMarker lines in the loop, so a sheet's markers that have a value are
    // filled before the rest turn into "-".
    if (removeLeftovers) l += QStringLiteral("StripSheet Book.Sheets.Item(i).Cells");
    // The result is assigned in the last statement; a script that breaks off earlier does not
    // return "ok", which is how WriteXlsReport tells success from failure.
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
    // Created at first use and kept, so later scripts of the window thread share one host. The
    // .doc worker makes its own.
    if (!m_script) m_script = std::make_unique<CScriptHost>(hwnd());
    return *m_script;
}

void CKuvReportCtrl::RunScript(const QString& code, const QString& function) {
    CScriptHost& host = ScriptHost();
    // The code has to be set before the call that looks the function up in it. The function's
    // result is dropped; a caller that needs it uses the host directly, as WriteXlsReport does.
    host.m_sCode = code;
    host.RunFunction(function, QString());
}


// Really starts the program once, since a registered class may still fail to start; the instance
// is released at the end of the inner block. Both writers call this before asking for an output
// file, so the user is not asked in vain.
bool CKuvReportCtrl::OfficeAvailable(const QString& progId, const QString& message) {
    CLSID clsid{};
    const HRESULT found = CLSIDFromProgID(progId, &clsid);
    // When the lookup fails, nothing is created and the message shows the same code twice.
    HRESULT created = found;
    if (found == S_OK) {
        ComPtr<IDispatch> app;
        created = CoCreateInstance(clsid, &app);
    }
    if (found == S_OK && created == S_OK) return true;
    QString text = Translate(message);
    const qsizetype first = text.indexOf(QLatin1String("%d"));
    // The codes appear as signed decimals: 0x800401F3 reads -2147221005. The first "%d" is
    // replaced before the second is searched for, so the order in the text decides which code goes
    // where; a translation without them is shown as it is.
    if (first >= 0) text.replace(first, 2, QString::number(std::int32_t(found)));
    const qsizetype second = text.indexOf(QLatin1String("%d"));
    if (second >= 0) text.replace(second, 2, QString::number(std::int32_t(created)));
    messageBox(widget(), text, GetCaption(), MB_OK);
    return false;
}

// Checks shared by both writers after the output file is chosen; false stops the writer.
bool CKuvReportCtrl::OfficeFilesUsable(const QString& templatePath) {
    // A missing template passes this test, because fileAccessible accepts missing files, and is
    // caught by the existence test at the end with its own message.
    if (!fileAccessible(templatePath)) {
        Message(QStringLiteral("Не удается открыть файл шаблона"));
        return false;
    }
    // The report file may be missing, the normal case for a new report; the check stops the writer
    // when an existing one cannot be opened for writing.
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

// Runs the questions and checks on the window thread, then queues the slow part. True from any
// early exit means no report is coming, so GenerateReport sends the impulse at once; false after
// the push leaves the impulse to the worker's message.
bool CKuvReportCtrl::WriteDocReport(const QString& templatePath) {
    if (!OfficeAvailable(QStringLiteral("Word.Application"),
                         QStringLiteral("Невозможно вызвать приложение Microsoft Word!\nПоиск CSLID в реестре вернул "
                                        "%d.\nСоздание экземпляра приложения %d.")))
        return true;
    const bool docxTemplate = templatePath.contains(QLatin1String(".docx"), Qt::CaseInsensitive);
    const int choice = ChooseOutputFile(docxTemplate ? QStringLiteral(".docx") : QStringLiteral(".doc"),
                                        QStringLiteral("Файл отчета (*.doc;*.docx)|*.doc; *.docx|Все файлы (*.*)|*.*|"));
    const QString output = CheckedOutputFile(templatePath, choice);
    if (output.isEmpty() || !OfficeFilesUsable(templatePath)) return true;

    // The conversions take seconds: the rest runs on the .doc worker, with copies.
    DocReportJob job;
    job.templatePath = templatePath;
    job.rtfPath = rtfPathOf(templatePath);
    job.reportFile = m_sReportFile;
    job.output = output;
    // With a numbered output the existing report has to stay, so its removal is tied to REPLACE.
    job.removeReportFile = choice == REPLACE;
    job.replace = m_nReplace != 0;
    job.bufferVar = m_sBufferVar;
    // The closing script's format number: 12 for a report name containing ".docx", 0 for any
    // other.
    job.format = m_sReportFile.contains(QLatin1String(".docx"), Qt::CaseInsensitive) ? 12 : 0;
    // A copy, because new values may reach m_values on the window thread while the report waits in
    // the queue.
    job.values = m_values.entries();
    // Translated here, since the worker has no access to the control and takes its texts, caption
    // and window handle from the job.
    job.unreadableText = UnreadableTemplateText();
    job.unwrittenText = UnwrittenReportText();
    job.source = moduleName();
    job.caption = GetCaption();
    job.owner = hwnd();
    job.show = m_nShow != 0;
    m_sLastReport = output;
    // The queue exists from the first .doc report on; PasteIntoOfficeReport relies on the null
    // pointer to know there is nothing to wait for.
    if (!m_docReports) m_docReports = std::make_unique<DocReportQueue>();
    m_docReports->push(std::move(job));
    return false;
}

namespace {

// One .doc report on the worker: the template saved as RTF by the word processor,
// filled here, and saved by it in the output format. True when the output was
// written; otherwise one pane line says why.
bool writeDocReport(const DocReportJob& job) {
    using namespace officescripts;
    const auto tell = [&](const QString& text) { ReportToUser(job.source, EVENTLOG_ERROR_TYPE, job.caption, text); };
    // A host of the worker's own: m_script belongs to the window thread.
    CScriptHost host(job.owner);
    QString scriptError;
    // Keeps the script's message instead of showing it, so that it can become the reason in the
    // pane line.
    host.m_errorReceiver = [&](const QString& message) { scriptError = message; };
    const auto run = [&](const QString& code, const QString& function) {
        host.m_sCode = code;
        host.RunFunction(function, QString());
    };
    const QString rtf = toPosix(job.rtfPath);
    if (!job.rtfPath.isEmpty()) {
        // A copy left by an earlier report is never filled in place of this template's.
        QFile::remove(rtf);
        run(makeRtfFile(job.templatePath, job.rtfPath), QStringLiteral("MakeRTFFile"));
    }
    // No RTF copy: nothing to fill, nothing written.
    rtf::RtfDocument doc;
    QString error;
    // The tests run in order: with no path nothing is loaded, and a copy that loads but is empty
    // counts as a failure too.
    if (job.rtfPath.isEmpty() || !doc.load(rtf, &error) || doc.isEmpty()) {
        if (!job.rtfPath.isEmpty()) QFile::remove(rtf);
        // The script's error replaces the loader's, as a failed conversion is the cause and the
        // unreadable copy its result. The fixed text serves when neither gave a reason.
        if (!scriptError.isEmpty()) error = scriptError;
        if (error.isEmpty()) error = QStringLiteral("no RTF copy of the template");
        tell(CKuvReportCtrl::FailureLine(job.unreadableText, toPosix(job.templatePath), error));
        return false;
    }
    // Fill first, then clear leftovers, for the same reason as in the text reports: clearing first
    // would remove the markers that still have values.
    rtf::fillMarkers(doc, valuePairs(job.values));
    if (job.replace) rtf::removeLeftoverMarkers(doc, job.bufferVar);
    // Saved over the same copy, which the closing script then converts to the report.
    if (!doc.save(rtf, &error)) {
        QFile::remove(rtf);
        tell(CKuvReportCtrl::FailureLine(job.unwrittenText, toPosix(job.output), error));
        return false;
    }
    // The old report is deleted this late so that a template that cannot be converted, read or
    // filled leaves it in place. It must also go before the script runs, because the existence
    // test afterwards takes a file at the output path as proof of success.
    if (job.removeReportFile && kfFileExistsW(job.reportFile) == 1) QFile::remove(toPosix(job.reportFile));
    if (kfFileExistsW(job.output) != 1) kfCreatePath(job.output);
    // Forgets any message of the first script, so a failure below is not explained by it.
    scriptError.clear();
    run(closeRtfFile(job.rtfPath, job.bufferVar, job.output, job.format), QStringLiteral("CloseRTFFile"));
    // Removed before the result is tested, so the copy goes whether or not the report was written.
    QFile::remove(rtf);
    if (kfFileExistsW(job.output) != 1) {
        const QString why = scriptError.isEmpty() ? QStringLiteral("the word processor wrote no file") : scriptError;
        tell(CKuvReportCtrl::FailureLine(job.unwrittenText, toPosix(job.output), why));
        return false;
    }
    return true;
}

} // namespace

void DocReportQueue::push(DocReportJob job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // True for a new queue and again after finish() has joined the worker, so the queue can be
    // used anew; both flags are reset for the new thread. The thread starts while the lock is held
    // and waits for it, then finds the job already queued.
    if (!m_thread.joinable()) {
        m_stop = false;
        m_ended = false;
        m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void DocReportQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The condition is tested before sleeping, so a job pushed or a stop set while the worker
        // was writing is not missed.
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // A stop with jobs still queued does not end the loop, which is what lets finish() promise
        // that queued reports are written.
        if (m_jobs.empty()) break;   // stopped, nothing left
        DocReportJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The lock is not held during the conversion, which takes seconds; otherwise push and
        // takeWritten would block the window thread for that long.
        lock.unlock();
        const bool written = writeDocReport(job);
        lock.lock();
        if (written) {
            // Stored before the message is posted, so the window finds the file when it handles
            // it. A failed report does neither, which keeps files and messages paired one to one.
            m_written.push_back(job.output);
            PostMessage(job.owner, CKuvReportCtrl::WM_KUV_REPORT_DONE, job.show ? 1 : 0, 1);
        }
    }
    // Set with the lock held, as the loop is left right after the wait; finish() reads it under
    // the same lock.
    m_ended = true;
}

QString DocReportQueue::takeWritten() {
    std::lock_guard lock(m_mutex);
    // An empty string when there is no file waiting. Files leave in the order they were added,
    // which is also the order of the posted messages.
    if (m_written.empty()) return {};
    QString file = std::move(m_written.front());
    m_written.pop_front();
    return file;
}

void DocReportQueue::finish() {
    std::unique_lock lock(m_mutex);
    // Nothing was started, or an earlier call has joined the worker already; the destructor's call
    // after an explicit finish() ends here.
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_wake.notify_all();
    // Polls instead of joining at once: a worker waiting for a call onto this thread would never
    // end if the thread sat in join. The lock is given up on each pass, since the worker needs it
    // to take jobs and to set m_ended.
    while (!m_ended) {
        lock.unlock();
        // The worker may be waiting for this thread (the clipboard).
        if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        // A short sleep between passes keeps the wait from using a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
    lock.unlock();
    // The worker has nothing left to do after setting m_ended, so this join is short. It also
    // makes the thread unjoinable, which push reads as "start a new one".
    m_thread.join();
}

// Works entirely on the window thread. True lets the impulse follow, including the exits where the
// program is missing, the user keeps the file or a check fails; false, after a failed fill, load
// or save, holds it back.
bool CKuvReportCtrl::WriteXlsReport(const QString& templatePath) {
    const QString ext = report::FileExtension(templatePath);
    if (!OfficeAvailable(QStringLiteral("Excel.Application"),
                         QStringLiteral("Невозможно вызвать приложение Microsoft Excel!\nПоиск CSLID в реестре вернул "
                                        "%d.\nСоздание экземпляра приложения %d.")))
        return true;
    // The report takes the template's own extension by default: a template "plan.xlsm" offers
    // ".xlsm".
    const int choice = ChooseOutputFile(QLatin1Char('.') + ext,
                                        QStringLiteral("Файл отчета (*.xls/*.xlsm;*.xlsx)|*.xls/*.xlsm; *.xlsx|Все файлы (*.*)|*.*|"));
    const QString output = CheckedOutputFile(templatePath, choice);
    if (output.isEmpty() || !OfficeFilesUsable(templatePath)) return true;

    if (ext != QLatin1String("xls")) {
        // Not an Excel 97 file: the spreadsheet fills it.
        if (kfFileExistsW(output) != 1) kfCreatePath(output);
        CScriptHost& host = ScriptHost();
        host.m_sCode = fillWorkbookScript(templatePath, output, m_values.entries(), m_nReplace != 0);
        // An existing output needs no removal on this path: the script switches the program's
        // alerts off, so SaveAs replaces the file without a question.
        if (host.RunFunction(QStringLiteral("FillWorkbook"), QString()).toString() != QLatin1String("ok")) {
            ReportOutputUnwritten(output, QStringLiteral("the spreadsheet did not fill the template %1").arg(templatePath));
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
        ReportTemplateUnreadable(templatePath, error);
        return false;
    }
    // Leftover markers are handled in the same call here, steered by the last argument.
    xls::fillMarkers(book, valuePairs(m_values.entries()), m_nReplace != 0);
    // The old report goes after the template has loaded, so an unreadable template does not cost
    // the user the existing file. With a numbered output it stays.
    if (choice == REPLACE && kfFileExistsW(m_sReportFile) == 1) QFile::remove(toPosix(m_sReportFile));
    if (kfFileExistsW(output) != 1) kfCreatePath(output);
    if (!book.save(toPosix(output), &error)) {
        ReportOutputUnwritten(output, error);
        return false;
    }
    m_sLastReport = output;
    if (m_nShow) OpenReportFile(output);
    return true;
}

// Works on m_sReportFile, the file chosen for the latest report, and does nothing before one was
// chosen. The scripts get the show setting and run on the window thread.
void CKuvReportCtrl::PasteIntoOfficeReport(const QString& name, bool workbook) {
    using namespace officescripts;
    if (m_sReportFile.isEmpty()) return;
    // A .doc report still being written is finished first.
    if (!workbook && m_docReports) m_docReports->finish();
    // For a .doc report the finish() above has blocked until the whole queue was written, so the
    // script does not meet a half-made file; the next push starts the worker again.
    if (workbook)
        RunScript(pasteFromBufferExcel(m_sReportFile, name, m_nShow != 0), QStringLiteral("PasteFromBufferExcel"));
    else
        RunScript(pasteFromBufferWord(m_sReportFile, name, m_nShow != 0), QStringLiteral("PasteFromBufferWord"));
}

} // namespace kuv
