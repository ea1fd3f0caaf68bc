#pragma once
// Отчет: keeps the values that arrive on its value pin in a table of named texts
// and, on an impulse, writes a copy of a template in which every marker
// "&name/&" holds its value: text, result-file and HTML reports on the window
// thread; the Word and Excel kinds go to their writers.
#include <ReportText.h>
#include <ReportValues.h>

#include <KuvBasicOle.h>

#include <memory>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kuv {

class CScriptHost;

// What a document worker gets: copies made before it starts. busy and stop are the
// only fields both threads touch; the window thread leaves the rest alone while busy.
struct ReportJob {
    std::atomic<bool> busy{false};
    std::atomic<bool> stop{false};
    bool replace = false;
    bool reset = false;
    bool show = false;
    QString templatePath;
    QString output;
    QString image;
    std::vector<report::ReportVariable> values;
    HWND owner = 0;
    // The pane lines' texts ("...: %1: %2", file and reason), translated on the window thread.
    QString unreadableText, unwrittenText;
};

// A .doc report handed to its worker: copies made on the window thread. The paths
// are Windows paths, as the word processor's scripts take them.
struct DocReportJob {
    QString templatePath, rtfPath, reportFile, output;
    bool removeReportFile = false;   // the existing file is replaced
    bool replace = false;
    QString bufferVar;
    int format = 0;
    std::vector<report::ReportVariable> values;
    QString unreadableText, unwrittenText;
    QString source, caption;
    HWND owner = 0;
    bool show = false;
};

// The .doc reports' worker: the word processor's conversions run here, one report
// after another in the order they came; each written report posts WM_KUV_REPORT_DONE.
class DocReportQueue {
public:
    ~DocReportQueue() { finish(); }
    void push(DocReportJob job);
    // Lets every queued report finish and joins the worker (window thread; the
    // worker's calls onto this thread, the clipboard's, are served meanwhile).
    void finish();
    // The written reports' files in order, one per WM_KUV_REPORT_DONE.
    QString takeWritten();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<DocReportJob> m_jobs;
    std::deque<QString> m_written;
    bool m_stop = false;
    bool m_ended = false;
    std::thread m_thread;
};

// A document writer run on the worker: fills job.templatePath into job.output.
// False, with the pane line, when nothing was written (the template cannot be opened).
using DocumentFill = std::function<bool(const ReportJob& job, QString* error)>;

class CKuvReportCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr UINT WM_KUV_REPORT_DONE = WM_USER + 1;
    enum ReportType : std::int32_t { TXT = 0, DOC = 1, DOCX = 2, XLS = 3, XLSX = 4, DTU = 5, HTML = 6 };
    // Output-file choices when the file exists.
    enum Choice : int { REPLACE = 0, KEEP = 1, NUMBERED = 2 };

    CKuvReportCtrl();
    ~CKuvReportCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- dispatch members ----
    void PasteFromBuffer(const QString& name);
    void ShowReport();
    void ClearReport() { m_values.clear(); }
    QString GetFileTemplateName() const { return m_sTemplate; }
    void SetFileTemplateName(const QString& v) { m_sTemplate = v; SetModifiedFlag(); }
    bool GetShow() const { return m_nShow != 0; }
    void SetShow(bool v) { m_nShow = v ? -1 : 0; SetModifiedFlag(); }
    bool GetReplace() const { return m_nReplace != 0; }
    void SetReplace(bool v) { m_nReplace = v ? -1 : 0; SetModifiedFlag(); }
    bool GetReset() const { return m_nReset != 0; }
    void SetReset(bool v) { m_nReset = v ? -1 : 0; SetModifiedFlag(); }
    std::int32_t GetPrecision() const { return m_nPrecision; }
    void SetPrecision(std::int32_t v) { m_nPrecision = std::clamp(v, 0, 6); SetModifiedFlag(); }
    bool GetAutoName() const { return m_nAutoName != 0; }
    void SetAutoName(bool v) { m_nAutoName = v ? -1 : 0; SetModifiedFlag(); }
    QString GetFolderName() const { return m_sFolder; }
    void SetFolderName(const QString& v) { m_sFolder = v; SetModifiedFlag(); }
    QString GetReportType();
    void SetReportType(const QString& v);
    QString GetBufferVar() const { return m_sBufferVar; }
    void SetBufferVar(const QString& v) { m_sBufferVar = v; SetModifiedFlag(); }
    QString GetDelimeter();
    void SetDelimeter(const QString& v);
    QString GetImageFile() const { return m_sImageFile; }
    void SetImageFile(const QString& v) { m_sImageFile = v; SetModifiedFlag(); }
    QString GetReplaceZero() const { return m_sZeroText; }
    void SetReplaceZero(const QString& v) { m_sZeroText = v; SetModifiedFlag(); }

    // ---- the reports ----
    void GenerateReport();
    // REPLACE, KEEP or NUMBERED with the report file path set (or emptied); -1 stops the writer.
    int ChooseOutputFile(const QString& defaultExt, const QString& filter);
    // The template, report file and choice checks every writer makes; the output file or empty to stop.
    QString CheckedOutputFile(const QString& templatePath, int choice);
    void WriteTextReport(const QString& templatePath, const QString& defaultExt, const QString& filter);
    void PasteIntoTextReport(const QString& name, bool all);
    // Report types 2 and 4: the template filled on the document worker.
    void WriteOfficeXmlReport(const QString& templatePath, bool workbook);
    // Report type 1: true when the writer ended here (the impulse follows now), false when
    // the report went to the .doc worker (a written report brings the impulse later).
    bool WriteDocReport(const QString& templatePath);
    // Report type 3: false when the template could not be opened (no impulse follows).
    bool WriteXlsReport(const QString& templatePath);
    void PasteIntoOfficeReport(const QString& name, bool workbook);
    void OpenReportFile(const QString& path);
    void SendOutputImpulse();
    // Hands the job to the worker (a second report while one runs is refused
    // silently); the worker's end posts WM_KUV_REPORT_DONE, a failure puts its
    // line in the message pane and sends no impulse.
    bool StartDocumentJob(const QString& templatePath, const QString& output, DocumentFill fill);
    void JoinWorker();
    // A pane line from its text ("...: %1: %2"), the file and the reason (a reason that
    // names the file first loses that name).
    static QString FailureLine(const QString& text, const QString& file, const QString& why);
    void SetReportName(const QString& text);
    void ShowValueDialog();

    // ---- state, read by the dialogs and the tests ----
    const report::ValueTable& values() const { return m_values; }
    report::NumberFormat numberFormat() const { return {m_nPrecision, m_sDelimiter, m_sZeroText}; }
    const QString& reportFilePath() const { return m_sReportFile; }
    const QString& lastReportPath() const { return m_sLastReport; }
    bool busy() const { return m_job.busy.load(); }

private:
    bool SenderIsVariableList(std::int32_t sourceWnd, bool* linked);
    int Message(const QString& text);
    bool OfficeAvailable(const QString& progId, const QString& message);
    bool OfficeFilesUsable(const QString& templatePath);
    CScriptHost& ScriptHost();
    void RunScript(const QString& code, const QString& function);
    // The pane lines of a template that cannot be read or used and of a report not written.
    QString UnreadableTemplateText();
    QString UnwrittenReportText();
    void ReportTemplateUnreadable(const QString& file, const QString& why);
    void ReportOutputUnwritten(const QString& file, const QString& why);
    static QString fileLibraryReason(int code);

    QString m_sTemplate;
    std::int32_t m_nShow = 0;
    std::int32_t m_nReplace = 0;
    std::int32_t m_nReset = 0;
    std::int32_t m_nPrecision = 0;
    std::int32_t m_nAutoName = 0;
    QString m_sFolder;
    std::int32_t m_nReportType = TXT;
    QString m_sBufferVar;
    QString m_sDelimiter;
    QString m_sImageFile;
    QString m_sZeroText;
    QString m_sReportFile;
    QString m_sLastReport;
    QString m_sReportName;
    report::ValueTable m_values;
    ReportJob m_job;
    std::thread m_worker;
    std::unique_ptr<DocReportQueue> m_docReports;
    std::unique_ptr<CScriptHost> m_script;
    bool m_bGenerating = false;
    std::array<QString, 7> m_typeTexts;
    QString m_sComma, m_sPoint;
};

} // namespace kuv
