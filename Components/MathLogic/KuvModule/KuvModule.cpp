// Модуль: passes on the absolute value of every value received.
#include <ComponentModule.h>

#include <cmath>

namespace kuv {

// Takes the absolute value of each float on pin 1 and sends it on pin 2, so -2.5 gives 2.5. Input
// and result are also kept in the contact records, and the call ends in the base class.
class CKuvModuleCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float m_result = 0;
};

const DispatchTable& CKuvModuleCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvModule"), {});
    return t;
}

int CKuvModuleCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Модуль");
    // Contacts exist only after a successful creation.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается операнд"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выходе модуль числа"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvModuleCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // Record 0 belongs to pin 1. The input is stored first because the calculation reads it
        // back from there.
        StoreContactValue(0, bitsFloat(parametr), helpString);
        // Without a record that holds a value, nothing is computed or sent.
        if (!m_contacts.empty() && m_contacts[0].hasValue) {
            // The way through double loses nothing: a float converts to double and back exactly.
            m_result = float(std::fabs(double(m_contacts[0].floatValue)));
            // Kept in the output record, so that a pull gets it again.
            StoreContactValue(1, m_result, m_sHelpString);
            SendFloat(2, m_result);
        }
    }
    // Runs for pin 1 as well, after the result has gone out.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvModuleCtrl, "KuvModule", "{E5F4B8FF-574C-4B15-89F6-29EF0B1658C8}",
                     "{0E6BFF90-7521-4A06-8696-1CEA216FA10D}", "Kuv.Module.1", "Модуль", 1, 0)
