// Интегратор: a running sum of the values received, with a logic reset.
#include <ComponentModule.h>

namespace kuv {

// Adds each float from pin 1 to a sum and sends the sum on pin 3 at once, so 2, 3 and -1 give 2, 5
// and 4. The word 1 on pin 2 clears the sum, and so does each run mode change. Each call is then
// passed to the base class.
class CKuvIntegratorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float m_sum = 0;
};

const DispatchTable& CKuvIntegratorCtrl::staticDispatchTable() {
    // Adds no properties of its own, so the sum cannot be read or set through this table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvIntegrator"), {});
    return t;
}

int CKuvIntegratorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Интегратор");
    // On failure no caption is set and no contacts are added.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается значение"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Сброс"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Выход"), QStringLiteral("На выходе результат интегрирования"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

LRESULT CKuvIntegratorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Runs whatever w holds, so a sum does not carry over from one run to the next.
    m_sum = 0;
    return 0;
}

std::int32_t CKuvIntegratorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        // The word holds the bits of a float, not an integer. A NaN stays in the sum until a
        // reset.
        m_sum += bitsFloat(parametr);
        SendFloat(3, m_sum);
        break;
    case 2:
        // Only the word 1 resets (a float 1.0 has other bits).
        if (parametr == 1) m_sum = 0;
        // The reset sends nothing: the output shows it with the next input value.
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvIntegratorCtrl, "KuvIntegrator", "{F2656B99-734D-4979-AF20-79B1D3243E88}",
                     "{72690890-17CA-4A1D-B062-DB485E00CCE2}", "Kuv.Integrator.1", "Интегратор", 1, 0)
