/*
 * Applies one function from the module's specification to the float on input 1 and sends the
 * result through output 2. The angle unit is a number inside, 0 for degrees, but a translated name
 * to the outside; GetAngleType and SetAngleType convert between the two. Changing the unit sends
 * nothing, so it takes effect with the next incoming value.
 */
#include "TrigonometryBlock.h"

namespace kuv {

CKuvTrigonometryCtrl::CKuvTrigonometryCtrl() : m_spec(trigonometrySpec()) {}

const DispatchTable& CKuvTrigonometryCtrl::staticDispatchTable() {
    using C = CKuvTrigonometryCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_D") + QString::fromLatin1(trigonometrySpec().module), {
        property<&C::GetAngleType, &C::SetAngleType>(1, "AngleType").help("Единицы измерения угла:градусы;радианы;"),
    });
    return t;
}

int CKuvTrigonometryCtrl::OnCreateComponent() {
    const QString title = QString::fromUtf8(m_spec.title);
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QString::fromUtf8(m_spec.inputName), QString::fromUtf8(m_spec.inputDescription), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QString::fromUtf8(m_spec.outputName), QString::fromUtf8(m_spec.outputDescription), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // SetAngleType compares with these texts, so they must be filled before a unit name arrives.
    m_degreesName = Translate(QStringLiteral("градусы"));
    m_radiansName = Translate(QStringLiteral("радианы"));
    return 0;
}

void CKuvTrigonometryCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Stored under the name of a reaction flag: projects depend on it.
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Реакция на изменение первого операнда"), m_angleType,
                    std::optional<std::int32_t>(0));
}

QString CKuvTrigonometryCtrl::GetAngleType() {
    if (m_angleType == 1) return m_radiansName;
    m_angleType = 0;
    return m_degreesName;
}

void CKuvTrigonometryCtrl::SetAngleType(const QString& name) {
    // The degrees name is tested first, so unknownMeansRadians cannot override it.
    if (name == m_degreesName) m_angleType = 0;
    else if (m_spec.unknownMeansRadians) m_angleType = 1;
    else m_angleType = name == m_radiansName ? 1 : 0;
    SetModifiedFlag();
}

std::int32_t CKuvTrigonometryCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // The parameter is read as the bits of a float whatever parametrType says.
        m_input = bitsFloat(parametr);
        m_result = m_spec.function(m_input, m_angleType == 0);
        SendFloat(2, m_result);
    }
    // Every pin goes on to the base class, also those not handled above.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv
