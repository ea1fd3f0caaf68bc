// Проверка конфигурации: has the checking program compare the measuring system
// with a configuration file. It starts the program through a unit-client
// control while the project runs, passes it the file's name, forwards check
// requests from its pulse inputs and sends the verdicts and messages the
// program answers. It shows nothing.
#include "ConfigAnswer.h"

#include <ComponentModule.h>
#include <MeterCommon.h>

#include <kuv/eventlog.h>

#include <memory>

namespace kuv {

namespace {
// The same id is given to Create in OnCreateComponent and to the event map in OnEvent. If the two
// differed, the control's result events would not reach OnUnitResult.
constexpr int kClientId = 1000;
constexpr std::uint32_t kMaxResultBytes = 1u << 20;   // a verdict or a message; anything larger is refused
const QString kProgramName = QStringLiteral("KuvConfigCheck");

// PARAM_FILE carries a text, the file's name. The two check parameters are sent with the value 0,
// because sending them is itself the request.
enum : std::int32_t { PARAM_FILE = 0, PARAM_CHECK_CONFIGURATION = 1, PARAM_CHECK_CHANNELS = 2 };

} // namespace

class CKuvConfigControlCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30002; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    // The map is built once and shared by all instances; passing this to dispatch makes the
    // handler run on the instance that received the event.
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        static const EventSinkMap<CKuvConfigControlCtrl> sinks = {
            onEvent<&CKuvConfigControlCtrl::OnUnitResult>(1, kClientId)};
        sinks.dispatch(this, sourceId, id, params);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetConfigFileName() const { return m_configFileName; }
    // The name is kept even while there is no control. OnRunMode sends the stored name at each
    // start, so a change made before then still reaches the program.
    void SetConfigFileName(const QString& v) {
        m_configFileName = v;
        if (m_client) m_client->SetParamText(PARAM_FILE, m_configFileName);
        SetModifiedFlag();
    }

    void OnUnitResult();

private:
    // Owned here and present only from OnCreateComponent to OnClose. The other methods test it for
    // null before use.
    std::unique_ptr<CDUnitCln> m_client;
    QString m_configFileName;
    std::int32_t m_lastNumber = 0;
    // A member rather than a local because the record sent in OnUnitResult carries a pointer to
    // it, which stays valid after that method returns.
    QString m_statusText;
};

const DispatchTable& CKuvConfigControlCtrl::staticDispatchTable() {
    using C = CKuvConfigControlCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvConfigControl"), {
        property<&C::GetConfigFileName, &C::SetConfigFileName>(1, "ConfigFileName")
            .help("Конфигурационный файл для проверки текущего состояния системы"),
    });
    return t;
}

int CKuvConfigControlCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Проверка конфигурации");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The numbers are fixed by other code: RefreshData reads contacts 1 and 2, and ReadAnswer
    // chooses among outputs 3 to 6. Renumbering a contact means changing those places as well.
    AddContact(1, QStringLiteral("Проверка"), QStringLiteral("Проверка конфигурации: устройства, каналы, программы"),
               0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Время"), QStringLiteral("Проверка работоспособности каналов"), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Результат"), QStringLiteral("Результат проверки конфигурации"), 1.0f, 0.2f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(4, QStringLiteral("Сообщение"), QStringLiteral("Сообщение о состоянии системы"), 1.0f, 0.4f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(5, QStringLiteral("Результат"), QStringLiteral("Результат проверки состояния каналов"), 1.0f, 0.6f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(6, QStringLiteral("Сообщение"), QStringLiteral("Сообщение о состоянии каналов"), 1.0f, 0.8f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    // The control gets this object as its event sink, so it must not outlive the component;
    // OnClose takes it down.
    m_client = std::make_unique<CDUnitCln>();
    m_client->Create(hwnd(), kClientId, this);
    return 0;
}

void CKuvConfigControlCtrl::OnClose() {
    // The window is destroyed before the object is released, and both before the base class
    // closes. After the reset, a late request or result finds a null pointer and does nothing
    // here.
    if (m_client) {
        m_client->DestroyWindow();
        m_client.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvConfigControlCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_client) return 0;
    // The branch follows m_bRunning, read after the base class has handled the mode change, and
    // not w itself.
    if (m_bRunning) {
        // A failed start is reported in the event log, and the two calls below are made either
        // way.
        if (m_client->StartProgram(kProgramName) != 0)
            meter::ReportModuleEvent(Translate(QStringLiteral("Не удалось запустить программу проверки")) + QStringLiteral(" ") +
                     kProgramName);
        m_client->ShowProgram(0);
        // Sent at each start, since the program begins a new run and needs the name before a check
        // is requested.
        m_client->SetParamText(PARAM_FILE, m_configFileName);
    } else {
        m_client->StopProgram();
    }
    return 0;
}

std::int32_t CKuvConfigControlCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t parametr, std::int32_t parametrType) {
    // Only the value 1 asks for a check. A pulse 0, 1, 0 on contact 1 therefore sends one
    // configuration request, and its return to 0 sends none. The base class receives every
    // refresh, whether or not it led to a request.
    if (m_client && parametr == 1) {
        if (pinNum == 1) m_client->SetParamLong(PARAM_CHECK_CONFIGURATION, 0);
        else if (pinNum == 2) m_client->SetParamLong(PARAM_CHECK_CHANNELS, 0);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Takes one result in fixed steps: ask its size, check the limit, reserve, read, decode. A step
// that fails ends the method, and nothing goes out on the contacts.
void CKuvConfigControlCtrl::OnUnitResult() {
    if (!m_client) return;
    std::uint32_t size = 0;
    if (m_client->GetResultSize(&size) != 0) return;
    // Tested before Reserve, so that a size given by the other program cannot cause a huge
    // allocation. A result of exactly 1048576 bytes still passes; one of 1048577 is reported and
    // dropped.
    if (size > kMaxResultBytes) {
        meter::ReportModuleEvent(Translate(QStringLiteral("Слишком большой результат программы проверки, байт:")) +
                 QStringLiteral(" %1").arg(size));
        return;
    }
    CUnitResult result;
    if (result.Reserve(size) != 0) return;
    if (m_client->ReadResult(&result) != 0) return;
    const configcheck::Answer a = configcheck::ReadAnswer(result);
    // A result of type 3 with code 1 and first word 7 sends 7 on contact 3; with code 3 the same
    // word goes to contact 5. An answer of kind None matches neither branch and is dropped
    // silently.
    if (a.kind == configcheck::Answer::Verdict) {
        m_lastNumber = a.number;
        SendRefreshData(a.contact, m_sHelpString, m_lastNumber, VT_KUV_LONG);
    } else if (a.kind == configcheck::Answer::Message) {
        m_statusText = a.text;
        ValueRecord record;
        record.type = RECORD_TEXT;
        record.stamp = -1.0;
        // The record points at the member text and not at the local answer, which is gone when the
        // method returns.
        record.payload.pointer = &m_statusText;
        SendRefreshDataU(a.contact, m_sHelpString, &record);
    }
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built by the lambda on the first call; later calls return the same object.
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d = kuv::componentModule(
            QStringLiteral("KuvConfigControl"), "{639751C3-C7A9-4C05-97F4-70DB82A5E327}",
            kuv::componentClass<kuv::CKuvConfigControlCtrl>("{0BB86AD5-729D-40E6-8871-6ACE4B2A5A75}",
                                                            QStringLiteral("Kuv.ConfigControl.1"),
                                                            QStringLiteral("Проверка конфигурации оборудования"), 1, 0,
                                                            QStringLiteral("KuvConfigControl")));
        d.libMajor = 3;
        d.libMinor = 2;
        return d;
    }();
    return def;
}
