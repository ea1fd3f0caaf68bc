// ПИД регулятор: one regulation step per controlled value while the gate is on.
#include <ComponentModule.h>
#include <PidBlock.h>

#include <QPainter>

namespace kuv {

// Drives a controlled value towards a setpoint. Messages enter through RefreshData by pin number;
// pins 1 and 2 lead to Regulate, which passes the error to the inherited Step and sends the output
// on pin 3. Setpoint, gate and last controlled value are kept here, while coefficients, limits and
// the integral sum come from the base class. Steps are driven by these messages, not by a timer in
// this class, and values on pin 2 have no output until pin 1 has opened the gate.
class CKuvPIDregulatorCtrl : public CKuvPidCtrl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetValue() const { return m_value; }
    void SetValue(float v) { setFloat(m_value, v); }
    bool GetEnabled() const { return m_enabled; }
    // Sends nothing and leaves m_gate alone. Inputs that arrive while disabled are not recorded,
    // so after enabling again regulation resumes with the gate and controlled value seen last
    // before.
    void SetEnabled(bool v) {
        m_enabled = v;
        SetModifiedFlag();
    }

private:
    void Regulate();

    bool m_enabled = true;
    float m_value = 0;
    float m_controlled = 0;
    bool m_gate = false;
};

const DispatchTable& CKuvPIDregulatorCtrl::staticDispatchTable() {
    using C = CKuvPIDregulatorCtrl;
    // Clients may bind by number, so an id must stay with its property; number 4 is not used.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPIDregulator"), {
        method<&C::RefreshData>(DISPID_KUV_REFRESHDATA, "RefreshData").hidden()
            .params({"sourceWHND", "pinNum", "helpString", "parametr", "parametrType"}),
        property<&C::GetValue, &C::SetValue>(1, "Value").help("Значение"),
        property<&C::GetEnabled, &C::SetEnabled>(2, "Enabled").help("Вкл/Выкл"),
        property<&C::GetPropKoef, &C::SetPropKoef>(3, "PropKoef").help("Коэффициент пропорционального слагаемого"),
        property<&C::GetIntegrKoef, &C::SetIntegrKoef>(5, "IntegrKoef").help("Коэффициент интегрального слагаемого"),
        property<&C::GetDiffKoef, &C::SetDiffKoef>(6, "DiffKoef").help("Коэффициент дифференциального слагаемого"),
        property<&C::GetMax, &C::SetMax>(7, "MaxCurrentValue").help("Максимальное значение выходного ПИД сигнала"),
        property<&C::GetMin, &C::SetMin>(8, "MinCurrentValue").help("Минимальное значение выходного ПИД сигнала"),
        method<&C::ResetIntegr>(240, "ResetIntegr").help("Сброс интегральной составляющей"),
    });
    return t;
}

int CKuvPIDregulatorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("ПИД-регулятор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("На вход подается импульс"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Контроль"), QStringLiteral("Контроль значения"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("ПИД сигнал"), QStringLiteral("На выходе отрегулированное значение"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс интегральной составляющей"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

LRESULT CKuvPIDregulatorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        // The message counts as handled even when there is no painter or the block is in operate
        // view; the face is then simply not drawn.
        if (QPainter* p = paintPainter(); p && !m_bOperateView) DrawBlockFace(*p, QRect(0, 0, m_nWidth, m_nHeight));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvPIDregulatorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (m_enabled) {
        switch (pinNum) {
        case 1:
            // The reset comes before the gate is read, so a repeated non-zero pulse also restarts
            // regulation from a fresh state. Regulate then takes a first step at once, with the
            // controlled value already held.
            ResetRegulation();
            m_gate = parametr != 0;
            Regulate();
            break;
        case 2:
            // The message word carries the bit pattern of a float, not a number to convert:
            // 0x3F800000 is 1.0.
            m_controlled = bitsFloat(parametr);
            Regulate();
            break;
        case 4:
            // Clears the integral sum alone; the gate stays open and no output is sent until the
            // next step.
            if (parametr != 0) m_integral = 0.0;
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvPIDregulatorCtrl::Regulate() {
    // A closed gate sends nothing on pin 3, not even a zero.
    if (!m_gate || !m_enabled) {
        ResetRegulation();
        return;
    }
    // The error is positive while the controlled value is below the setpoint: with 10 wanted and
    // 7.5 measured, Step gets 2.5.
    const float out = Step(m_value - m_controlled, 1e10);
    SendRefreshData(3, m_sHelpString, floatBits(out), VT_KUV_FLOAT);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The lambda runs on the first call only; later calls return the same definition.
    static const kuv::ModuleDefinition def = [] {
        auto cls = kuv::componentClass<kuv::CKuvPIDregulatorCtrl>(
            "{DE36E95B-E584-48B3-B6BD-A86E7BC7823E}", QStringLiteral("Kuv.PIDregulatorCtrl.1"),
            QStringLiteral("ПИД регулятор"), 1, 0, QStringLiteral("KuvPIDregulator"));
        cls.miscStatus = 0x20591;   // invisible at run time
        return kuv::componentModule(QStringLiteral("KuvPIDregulator"), "{C42E7FF6-07D0-434A-BC88-D07E018168AA}", cls);
    }();
    return def;
}
