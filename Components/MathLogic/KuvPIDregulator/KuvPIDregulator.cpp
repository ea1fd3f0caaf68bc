// ПИД регулятор: one regulation step per controlled value while the gate is on.
#include <ComponentModule.h>
#include <PidCommon.h>

#include <QPainter>

namespace kuv {

class CKuvPIDregulatorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void ResetIntegr(std::int32_t v) {
        if (v == 1) m_integral = 0.0;
    }

    float GetValue() const { return m_value; }
    void SetValue(float v) { setFloat(m_value, v); }
    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool v) {
        m_enabled = v;
        SetModifiedFlag();
    }
    float GetPropKoef() const { return m_kp; }
    void SetPropKoef(float v) { setFloat(m_kp, v); }
    float GetIntegrKoef() const { return m_ki; }
    void SetIntegrKoef(float v) { setFloat(m_ki, v); }
    float GetDiffKoef() const { return m_kd; }
    void SetDiffKoef(float v) { setFloat(m_kd, v); }
    float GetMax() const { return m_max; }
    void SetMax(float v) { setFloat(m_max, v); }
    float GetMin() const { return m_min; }
    void SetMin(float v) { setFloat(m_min, v); }

private:
    void setFloat(float& member, float v) {
        if (pid::differs(member, v)) member = v;
        SetModifiedFlag();
    }
    void Regulate();

    bool m_enabled = true;
    float m_value = 0;
    float m_controlled = 0;
    float m_kp = 1.0f, m_ki = 0.0f, m_kd = 0.0f;
    float m_previousError = 0;
    bool m_gate = false;
    double m_integral = 0.0;
    float m_max = 0.0f, m_min = 0.0f;
};

const DispatchTable& CKuvPIDregulatorCtrl::staticDispatchTable() {
    using C = CKuvPIDregulatorCtrl;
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
        if (QPainter* p = paintPainter(); p && !m_bOperateView) pid::drawBlockFace(*p, QRect(0, 0, m_nWidth, m_nHeight));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvPIDregulatorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (m_enabled) {
        switch (pinNum) {
        case 1:
            m_previousError = 0;
            m_integral = 0.0;
            m_gate = parametr != 0;
            Regulate();
            break;
        case 2:
            m_controlled = bitsFloat(parametr);
            Regulate();
            break;
        case 4:
            if (parametr != 0) m_integral = 0.0;
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvPIDregulatorCtrl::Regulate() {
    if (!m_gate || !m_enabled) {
        m_previousError = 0;
        m_integral = 0.0;
        return;
    }
    const float e = m_value - m_controlled;
    pid::accumulate(m_integral, e, 1e10);
    float out = pid::output(m_integral, e, m_previousError, m_kp, m_ki, m_kd);
    m_previousError = e;
    out = pid::clamp(out, m_min, m_max);
    SendRefreshData(3, m_sHelpString, floatBits(out), VT_KUV_FLOAT);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        auto cls = kuv::componentClass<kuv::CKuvPIDregulatorCtrl>(
            "{DE36E95B-E584-48B3-B6BD-A86E7BC7823E}", QStringLiteral("Kuv.PIDregulatorCtrl.1"),
            QStringLiteral("ПИД регулятор"), 1, 0, QStringLiteral("KuvPIDregulator"));
        cls.miscStatus = 0x20591;   // invisible at run time
        return kuv::componentModule(QStringLiteral("KuvPIDregulator"), "{C42E7FF6-07D0-434A-BC88-D07E018168AA}", cls);
    }();
    return def;
}
