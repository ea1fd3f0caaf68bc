// Отчет: the report component (see ReportCtrl.h).
#include "ReportCtrl.h"

#include <ScriptHost.h>

#include "ReportDialogs.h"

#include <ComponentModule.h>

#include <kuv/eventlog.h>
#include <kuv/guid.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>

#include <PropExchange.h>

namespace kuv {

using namespace report;

namespace {
// The position in this array is the stored report type: "Microsoft Word (.docx)" is 2. The choice
// list in the ReportType help text below repeats these names in the same order, so change both
// together.
const char* const kTypeTexts[7] = {"Блокнот (.txt)",          "Microsoft Word (.doc)",  "Microsoft Word (.docx)",
                                   "Microsoft Excel (.xls/.xlsm)", "Microsoft Excel (.xlsx)", "Файл результатов (.dtu)",
                                   "HTML-файл (.html)"};
const QString kVariableListProgId = QStringLiteral("Kuv.VariableList.1");
} // namespace

const DispatchTable& CKuvReportCtrl::staticDispatchTable() {
    using C = CKuvReportCtrl;
    // The table chains to the base class's table, so inherited members stay reachable. Automation
    // clients may hold the numeric ids, so an existing number should not be reused for another
    // member.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvReport"), {
        method<&C::AboutBox>(DISPID_ABOUTBOX, "AboutBox").help(QStringLiteral("Дополнительная информация")),
        method<&C::PasteFromBuffer>(1, "PasteFromBuffer").params({QStringLiteral("name")})
            .help(QStringLiteral("Добавить в отчет информацию из буфера обмена")),
        method<&C::ShowReport>(2, "ShowReport").help(QStringLiteral("Показать отчет")),
        property<&C::GetFileTemplateName, &C::SetFileTemplateName>(3, "FileTemplateName")
            .help(QStringLiteral("Имя файла-шаблона для отчета")),
        property<&C::GetShow, &C::SetShow>(4, "Show").help(QStringLiteral("Показать отчет по окончанию его формировки")),
        property<&C::GetReplace, &C::SetReplace>(5, "Replace")
            .help(QStringLiteral("Заменить неиспользованные идентификаторы в отчете")),
        property<&C::GetReset, &C::SetReset>(6, "Reset").help(QStringLiteral("Обнуление базы зафиксированных значений")),
        property<&C::GetPrecision, &C::SetPrecision>(7, "Precision")
            .help(QStringLiteral("Количество знаков после запятой для записи в отчет значений с плавающей запятой")),
        property<&C::GetAutoName, &C::SetAutoName>(8, "AutoName").help(QStringLiteral("Автоматическое присваивание имени отчета")),
        property<&C::GetFolderName, &C::SetFolderName>(9, "FolderName")
            .help(QStringLiteral("Имя директории, куда будут помещаться автоматически сформированные отчеты")),
        property<&C::GetReportType, &C::SetReportType>(10, "ReportType")
            .help(QStringLiteral("Тип отчета:Блокнот (.txt);Microsoft Word (.doc);Microsoft Word (.docx);"
                                 "Microsoft Excel (.xls/.xlsm);Microsoft Excel (.xlsx);Файл результатов (.dtu);"
                                 "HTML-файл (.html);")),
        property<&C::GetBufferVar, &C::SetBufferVar>(11, "BufferVar")
            .help(QStringLiteral("Метка вставки информации из буфера обмена в отчет при формировке отчета")),
        method<&C::ClearReport>(12, "ClearReport").help(QStringLiteral("Очистить базу данных")),
        property<&C::GetDelimeter, &C::SetDelimeter>(13, "Delimeter")
            .help(QStringLiteral("Разделитель целой и дробной части:Запятая;Точка;")),
        property<&C::GetImageFile, &C::SetImageFile>(14, "ImageFile")
            .help(QStringLiteral("Имя файла изображения для замены изображения в отчёте")),
        property<&C::GetReplaceZero, &C::SetReplaceZero>(15, "ReplaceZero")
            .help(QStringLiteral("Заменить нулевые значения на специальный символ")),
    });
    return t;
}

CKuvReportCtrl::CKuvReportCtrl() = default;
CKuvReportCtrl::~CKuvReportCtrl() = default;

// ---- creation ---------------------------------------------------------------------------------------------------------

int CKuvReportCtrl::OnCreateComponent() {
    m_bScriptNaming = true;
    const QString title = QStringLiteral("Отчет");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(180, 100, 0, 0, true);
    // The two fractions place a contact: inputs sit at x = 0, the output at x = 1. The numbers do
    // not follow the height: from 1/6 to 5/6 the inputs come in the order 1, 5, 2, 3, 4.
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("Запись значения"), 0.0f, 1.0f / 6.0f, CONTACT_INPUT,
               IN_ALL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Имя"), QStringLiteral("Имя отчета"), 0.0f, 0.5f, CONTACT_INPUT, IN_STRING, VALUE_LONG,
               false, false, true);
    AddContact(3, QStringLiteral("Импульс"), QStringLiteral("Сформировать отчет"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Показ"), QStringLiteral("Показать последний отчет"), 0.0f, 5.0f / 6.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Показ"), QStringLiteral("Показать текущие значения"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Импульс"), QStringLiteral("Импульс после формировки отчета"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_values.clear();
    for (int i = 0; i < 7; ++i) m_typeTexts[std::size_t(i)] = QString::fromUtf8(kTypeTexts[i]);
    // Only the entries with Russian words go through translation; the Microsoft names stay as they
    // are. SetReportType compares with these translated texts, so they must be ready before a type
    // is set by name.
    for (int i : {0, 5, 6}) m_typeTexts[std::size_t(i)] = Translate(m_typeTexts[std::size_t(i)]);
    m_sComma = Translate(QStringLiteral("Запятая"));
    m_sPoint = Translate(QStringLiteral("Точка"));
    m_nReportType = TXT;
    if (versionsReach(0x30000)) m_sDelimiter = QStringLiteral(",");
    m_job.owner = hwnd();
    return 0;
}

// The worker's lambda uses this object and m_job, so both report workers are ended before the base
// class closes. Destroying a std::thread that is still joinable would also terminate the program.
void CKuvReportCtrl::OnClose() {
    JoinWorker();
    if (m_docReports) m_docReports->finish();
    CKuvBasicOle::OnClose();
}

// ---- persistence ------------------------------------------------------------------------------------------------------

void CKuvReportCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Имя шаблона"), m_sTemplate, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Показать отчет"), m_nShow, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Заменить переменные"), m_nReplace, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Сбросить записанные значения"), m_nReset, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Точность"), m_nPrecision, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Автоматическое присваивание имени отчету"), m_nAutoName, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя директории для автоматического присваивания имени отчету"), m_sFolder);
    if (versionsReach(0x10001))
        px.exchange(QStringLiteral("Имя переменной для вставки из буфера обмена в момент формировки отчета"),
                    m_sBufferVar, std::optional<QString>(QString()));
}

// ---- choice properties ------------------------------------------------------------------------------------------------

QString CKuvReportCtrl::GetReportType() {
    if (m_nReportType < TXT || m_nReportType > HTML) m_nReportType = TXT;
    return m_typeTexts[std::size_t(m_nReportType)];
}

// The type is first set to TXT, so a text that matches no entry selects plain text instead of
// keeping the former type.
void CKuvReportCtrl::SetReportType(const QString& v) {
    m_nReportType = TXT;
    for (int i = 0; i < 7; ++i)
        if (v == m_typeTexts[std::size_t(i)]) m_nReportType = i;
    SetModifiedFlag();
}

QString CKuvReportCtrl::GetDelimeter() { return m_sDelimiter == QLatin1String(",") ? m_sComma : m_sPoint; }

// Anything other than the translated word for comma, an empty string included, selects the point.
// The member holds the character itself, while the getter answers with the word.
void CKuvReportCtrl::SetDelimeter(const QString& v) {
    m_sDelimiter = v == m_sComma ? QStringLiteral(",") : QStringLiteral(".");
    SetModifiedFlag();
}

// ---- messages and values ----------------------------------------------------------------------------------------------

LRESULT CKuvReportCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // w tells whether to open the report and l which worker finished. The output impulse follows
    // in either case, even when nothing is opened. A failed document job posts no message, so it
    // gives no impulse.
    if (msg == WM_KUV_REPORT_DONE) {
        // From the document worker (0), or the .doc worker (1), which goes on with the next report.
        const QString written = l == 0 ? m_sLastReport : m_docReports ? m_docReports->takeWritten() : QString();
        // Only l == 0 concerns m_worker; the .doc worker's thread is not collected here.
        if (l == 0) JoinWorker();
        if (w && !written.isEmpty()) OpenReportFile(written);
        SendOutputImpulse();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// A change of run mode ends the .doc worker and drops the recorded values, so values from one run
// do not carry over into the next.
LRESULT CKuvReportCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_docReports) m_docReports->finish();
    m_values.clear();
    return 0;
}

// Gives two answers: the result says whether the sender is a variable list, and linked whether it
// is a partner on one of this component's links at all. Callers need both, since a list sends text
// with many values, another linked sender a single value, and an unlinked one is ignored.
bool CKuvReportCtrl::SenderIsVariableList(std::int32_t sourceWnd, bool* linked) {
    *linked = false;
    for (const ContactLink& link : m_links) {
        if (link.partnerWnd != HWND(sourceWnd) || !link.partnerDispatch) continue;
        CLSID clsid;
        // A partner whose class id cannot be read is passed over and does not count as linked.
        if (FAILED(link.partnerDispatch->GetClassID(&clsid))) continue;
        *linked = true;
        QString progId;
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId == kVariableListProgId) return true;
    }
    return false;
}

std::int32_t CKuvReportCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: {
        bool linked = false;
        const bool list = SenderIsVariableList(sourceWnd, &linked);
        if (list) m_values.AddValuesFromText(helpString, numberFormat());
        else if (linked) m_values.RecordValue(helpString, parametr, parametrType, numberFormat());
        break;
    }
    case 3:
        // A second impulse that arrives while GenerateReport is still running is dropped, not
        // queued. As the word is compared, a float 1.0, whose bits are 0x3F800000, starts nothing.
        if (parametr == 1 && !m_bGenerating) {   // the word 1: a float 1.0 is another word
            m_bGenerating = true;
            GenerateReport();
            if (m_nReset && !m_values.empty()) m_values.clear();
            // Sends 0 back on the same contact, after generation, so that the sender's state
            // returns from 1 and a further impulse can be given.
            SendRefreshData(3, QStringLiteral("setStatus"), 0, VT_KUV_LONG);
            m_bGenerating = false;
        }
        break;
    case 4:
        if (parametr == 1) {
            ShowReport();
            SendRefreshData(4, QStringLiteral("setStatus"), 0, VT_KUV_LONG);
        }
        break;
    case 5:
        if (parametr == 1) {
            // The contact is reset before the dialog, as the dialog is modal and the reset would
            // otherwise wait until the user closes it.
            SendRefreshData(5, QStringLiteral("setStatus"), 0, VT_KUV_LONG);
            ShowValueDialog();
        }
        break;
    default:
        break;
    }
    // The base class gets every refresh, also those handled above and those for unknown pins.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvReportCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    const QString* text = r ? r->textPointer() : nullptr;
    if (text) {
        // The record is the sender's and valid only now: its text is copied at once.
        const QString copy = *text;
        // On pin 1 a variable list's text holds the values itself, so helpString is not used; for
        // another linked sender helpString names the value. On pin 2 the text becomes the report
        // name, but only with automatic naming on.
        if (pinNum == 1) {
            bool linked = false;
            const bool list = SenderIsVariableList(sourceWnd, &linked);
            if (list) m_values.AddValuesFromText(copy, numberFormat());
            else if (linked) m_values.RecordText(helpString, copy);
        } else if (pinNum == 2 && m_nAutoName) {
            SetReportName(copy);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvReportCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString, Address data,
                                          std::int32_t count, std::int32_t kind) {
    if (pinNum != 1 || helpString.isEmpty()) return 0;
    // Null data counts as an empty array and a negative count as 0; larger counts are cut to
    // KUV_MAX_ARRAY.
    const std::int32_t n = data ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
    // The sender's array is read now and kept only as texts.
    m_values.RemoveArrayEntries(helpString);
    // The old entries are already gone here, so a resend of 4 elements after 10 leaves no
    // leftovers from the longer array. An empty array or another kind therefore just removes the
    // name's entries.
    if (kind == ARRAY_FLOAT) m_values.RecordFloatArray(data.as<const float>(), n, helpString, numberFormat());
    else if (kind == ARRAY_STRING) m_values.RecordTextArray(data.as<const QString>(), n, helpString, numberFormat());
    return 0;
}

void CKuvReportCtrl::SendOutputImpulse() { SendRefreshData(6, m_sHelpString, 1, VT_KUV_LONG); }

// ---- the document worker ----------------------------------------------------------------------------------------------

bool CKuvReportCtrl::StartDocumentJob(const QString& templatePath, const QString& output, DocumentFill fill) {
    if (m_job.busy.load()) return false;
    // A finished thread stays joinable until joined, and assigning a new std::thread over a
    // joinable one terminates the program.
    JoinWorker();
    m_job.replace = m_nReplace != 0;
    m_job.reset = m_nReset != 0;
    m_job.show = m_nShow != 0;
    // The worker gets file-system paths: the drive mapping is read here, on the window thread.
    m_job.templatePath = toPosix(templatePath);
    m_job.output = toPosix(output);
    m_job.image = m_sImageFile.isEmpty() ? QString() : toPosix(m_sImageFile);
    m_job.values = m_values.entries();
    m_job.owner = hwnd();
    // JoinWorker may just have set this flag for the previous thread, so it has to be cleared
    // after that call and before the new thread starts.
    m_job.stop.store(false);
    m_job.unreadableText = UnreadableTemplateText();
    m_job.unwrittenText = UnwrittenReportText();
    // Keeps the path as given, not the converted one, for windowProc to open later. It is set
    // before the report exists.
    m_sLastReport = output;
    m_job.busy.store(true);
    // Caption and module name are fetched here and captured by value, so the worker does not ask
    // the control for them.
    const QString caption = GetCaption();
    const QString source = moduleName();
    m_worker = std::thread([this, fill = std::move(fill), caption, source] {
        QString line;
        const bool written = fill(m_job, &line);
        // Show and owner are read before busy is cleared: from that moment StartDocumentJob may
        // refill m_job for the next report.
        const bool show = m_job.show;
        const HWND owner = m_job.owner;
        m_job.busy.store(false);
        if (!written) {
            kuv::ReportToUser(source, EVENTLOG_ERROR_TYPE, caption, line);
            return;
        }
        PostMessage(owner, WM_KUV_REPORT_DONE, show ? 1 : 0, 0);
    });
    return true;
}

// Asks the worker to stop and blocks until it has ended, so a long fill holds up the calling
// thread unless it heeds the flag. Without a thread to join it does nothing and leaves the flag
// alone.
void CKuvReportCtrl::JoinWorker() {
    if (!m_worker.joinable()) return;
    m_job.stop.store(true);
    m_worker.join();
}

// ---- the value dialog -------------------------------------------------------------------------------------------------

void CKuvReportCtrl::ShowValueDialog() {
    // The dialog gets translation as a callback, so it needs no knowledge of the control.
    CCurrentValueDlg dlg(m_values, [this](const QString& t) { return Translate(t); });
    dlg.DoModal(hwnd());
}

// Translates the text itself, so callers pass it untranslated; the caption is used as it stands.
int CKuvReportCtrl::Message(const QString& text) { return messageBox(widget(), Translate(text), GetCaption(), MB_OK); }

} // namespace kuv

// The identifiers here should stay stable: components recognise each other by ProgID, as
// SenderIsVariableList does with its partners.
KUV_COMPONENT_MODULE(kuv::CKuvReportCtrl, "KuvReport", "{C30270F0-A3A4-4A90-B7F8-B548A7C294F8}", "{5C1D8F5D-88DB-4004-8506-D578E5F2ED8C}", "Kuv.Report.1", "Отчет", 1, 0)
