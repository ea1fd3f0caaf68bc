// Источник питания PSM-2010: the power supply driven by its measuring program
// "PSM2010" through the component's own unit control. The limits and the
// output switch come from the input contacts, the status poll from Survey;
// each waits while no unit is attached and goes out once it is. The measured
// voltage and current come back on the unit's data event.
#include <ComponentModule.h>
#include <UnitFrontEnd.h>

#include <kuv/protocol.h>

namespace kuv {

namespace {

// Passes limits, an output switch and a polling flag to a separate measuring unit and hands its
// readings on to two output contacts. Contacts, the Survey property and loaded settings all write
// into m_params, which is the one store of values for the unit. SendParamsToUnit passes them on,
// and OnRunMode attaches or releases the unit and marks everything for sending again. In the other
// direction the unit raises an event, OnEvent filters it, and OnUnitData reads the result array
// and sends the first two values out.
constexpr char kUnitName[] = "PSM2010";
// These numbers are the keys of m_params, and the same store is handed to the unit, so they must
// agree with the numbering the unit's program uses.
enum : std::int32_t { PARAM_VOLTAGE = 0, PARAM_CURRENT = 1, PARAM_OUTPUT = 2, PARAM_SURVEY = 13 };
constexpr std::int32_t kResultFloats = 13;

} // namespace

class CKuvPSM2010Ctrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        // Events with another id, or from a source that is not this component's own unit, are
        // ignored.
        if (id == 1 && IsOwnUnitEvent(m_unit, sourceId)) OnUnitData();
    }

    bool GetSurvey() const { return m_params.Value(PARAM_SURVEY) != 0; }
    void SetSurvey(bool v) {
        // True is stored as -1, while a loaded setting or the default may be 1; the getter
        // therefore tests for nonzero instead of a fixed value.
        m_params.Set(PARAM_SURVEY, v ? -1 : 0);
        // Outside a run the new value just stays in m_params until a later send.
        if (m_bRunning) SendParamsToUnit();
        SetModifiedFlag();
    }

private:
    void SendParamsToUnit() { m_params.Send(m_unit); }
    void OnUnitData();

    CsetParamS m_unit;
    // Limits and output start at zero, and polling starts switched on.
    PendingParams m_params{{PARAM_VOLTAGE, 0.0}, {PARAM_CURRENT, 0.0}, {PARAM_OUTPUT, 0.0}, {PARAM_SURVEY, 1.0}};
    float m_result[kResultFloats] = {};
};

const DispatchTable& CKuvPSM2010Ctrl::staticDispatchTable() {
    using C = CKuvPSM2010Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPSM2010"), {
        property<&C::GetSurvey, &C::SetSurvey>(1, "Survey").help("Периодический опрос статуса прибора"),
    });
    return t;
}

int CKuvPSM2010Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания PSM-2010");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("U"), QStringLiteral("Ограничение по напряжению канала"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("I"), QStringLiteral("Ограничение по току канала"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Напр."), QStringLiteral("Текущее значение напряжения по каналу"), 1.0f, 1.0f / 3,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Ток"), QStringLiteral("Текущее значение по току по каналу"), 1.0f, 2.0f / 3,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    // Needs the window made by OnCreate, and passes this object as the sink whose OnEvent receives
    // the unit's events.
    m_unit.SetParent(hwnd(), this);
    AddPropertyManagerContact();
    return 0;
}

void CKuvPSM2010Ctrl::OnClose() {
    // The unit's window is destroyed before the base class closes the component that is its
    // parent.
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvPSM2010Ctrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Answered here, so the base class does not see this message.
    if (msg == WM_KUV_SHOW_SETTINGS) return 1;
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvPSM2010Ctrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // The exchange works on local copies, which are written back only when loading; saving leaves
    // m_params untouched. The output switch is not among the stored values, so loading a saved
    // component does not turn the output on.
    float voltage = float(m_params.Value(PARAM_VOLTAGE)), current = float(m_params.Value(PARAM_CURRENT));
    std::int32_t survey = std::int32_t(m_params.Value(PARAM_SURVEY));
    px.exchange(QStringLiteral("Ограничение по напряжения на канале"), voltage, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Ограничение по току на канале"), current, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Периодический опрос статуса прибора"), survey, std::optional<std::int32_t>(1));
    if (!px.isSaving()) {
        m_params.Set(PARAM_VOLTAGE, voltage);
        m_params.Set(PARAM_CURRENT, current);
        m_params.Set(PARAM_SURVEY, survey);
    }
}

std::int32_t CKuvPSM2010Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    // The integer carries the bits of a float: 0x41200000 arrives as 10.0.
    case 1: m_params.Set(PARAM_VOLTAGE, bitsFloat(parametr)); break;
    case 2: m_params.Set(PARAM_CURRENT, bitsFloat(parametr)); break;
    // The raw 32 bits as an integer, whatever the type (a float's bit pattern included).
    case 3: m_params.Set(PARAM_OUTPUT, parametr); break;
    default: break;
    }
    // Runs for every contact number, including those the switch ignores, and does not depend on
    // the run state.
    SendParamsToUnit();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

LRESULT CKuvPSM2010Ctrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (w == 1) {
        // Parameters go to the unit before Run, so it starts with the current limits. If attaching
        // fails, all of them are marked so that a later send includes each one.
        if (m_unit.Attach(1)) {
            SendParamsToUnit();
            m_unit.Run(0);
        } else {
            m_params.MarkAll();
        }
    } else if (w == 0) {
        // After the unit is released everything is marked again, because the next one attached
        // needs the full set and not just later changes. Values of w other than 0 and 1 reach only
        // the base class.
        m_unit.Attach(0);
        m_params.MarkAll();
    }
    return 0;
}

void CKuvPSM2010Ctrl::OnUnitData() {
    // When the state cannot be read, nothing is sent and the contacts get no new value. Otherwise
    // element 0 goes to contact 4 as voltage and element 1 to contact 5 as current; the other
    // eleven are not used here.
    if (!ReadUnitState(m_unit, m_result, kResultFloats)) return;
    SendFloat(4, m_result[0]);
    SendFloat(5, m_result[1]);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPSM2010Ctrl, "KuvPSM2010", "{10112C6A-F228-4B0F-B8A9-0EFC424A208D}",
                     "{AC0C5D70-BB6D-488D-9638-4B218A3D2403}", "Kuv.PSM2010.1", "Источник питания PSM-2010", 1, 0)
