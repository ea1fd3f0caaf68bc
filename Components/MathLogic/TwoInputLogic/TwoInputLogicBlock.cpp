/*
 * Combines two logic words with the compute function of the member descriptor and sends the result
 * through contact 3. RefreshData stores a word in the record of its input; if that input's
 * reaction is on and both inputs hold values, computeAndSend works from the records, not from the
 * call's arguments. GetUncertainData answers from the record of contact 3, so that record must be
 * written with each new result.
 */
#include "TwoInputLogicBlock.h"

namespace kuv {

CKuvTwoInputLogicCtrl::CKuvTwoInputLogicCtrl() : m_member(twoInputLogicMember()) {}

const DispatchTable& CKuvTwoInputLogicCtrl::staticDispatchTable() {
    using C = CKuvTwoInputLogicCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_D") + QString::fromLatin1(twoInputLogicMember().module),
                                 {
                                     property<&C::GetFirstReaction, &C::SetFirstReaction>(1, "FirstReaction"),
                                     property<&C::GetSecondReaction, &C::SetSecondReaction>(2, "SecondReaction"),
                                 });
    return t;
}

int CKuvTwoInputLogicCtrl::OnCreateComponent() {
    const QString prefix = QString::fromUtf8(m_member.captionPrefix);
    // A failed creation ends here, before any contact is added.
    if (OnCreate(prefix) == -1) return -1;
    SetQueOnRun(2);
    SetIndexedCaption(prefix);
    AddContact(1, QString::fromUtf8(m_member.input1Name), QString::fromUtf8(m_member.input1Description), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QString::fromUtf8(m_member.input2Name), QString::fromUtf8(m_member.input2Description), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QString::fromUtf8(m_member.outputName), QString::fromUtf8(m_member.outputDescription), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

bool CKuvTwoInputLogicCtrl::inputsHoldValues() const {
    return m_contacts.size() >= 2 && m_contacts[0].hasValue && m_contacts[1].hasValue;
}

// Callers must check inputsHoldValues first, as indexes 0 and 1 are used unchecked.
void CKuvTwoInputLogicCtrl::computeAndSend() {
    m_result = m_member.compute(m_contacts[0].longValue, m_contacts[1].longValue);
    StoreContactLong(2, m_result, m_sHelpString);
    SendRefreshData(3, m_sHelpString, m_result, VT_KUV_LONG);
}

std::int32_t CKuvTwoInputLogicCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 1 || pinNum == 2) {
        if (m_member.echoInputs && m_bValueEvents)
            fireEvent(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(m_hOwnWnd), pinNum, parametr);
        // Stored even with the reaction off: a word taken in silently on input 1 is used when
        // input 2 next reacts.
        StoreContactLong(std::size_t(pinNum - 1), parametr, helpString);
        const bool react = (pinNum == 1 ? m_firstReaction : m_secondReaction) != 0;
        if (react && inputsHoldValues()) computeAndSend();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTwoInputLogicCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownContact) {
    // An unlinked input is not asked, as it has no partner to answer.
    for (std::size_t i = 0; i < 2 && i < m_contacts.size(); ++i)
        if (m_contacts[i].linked && !m_contacts[i].hasValue) RequestContactData(i);
    if (inputsHoldValues() && m_contacts.size() > 2) {
        const ContactPin& out = m_contacts[2];
        // Repeats the last stored result without computing; the answer goes out through the
        // contact that was asked.
        SendRefreshData(ownContact, out.valueHelpText, out.longValue, VT_KUV_LONG);
    }
    return 0;
}

void CKuvTwoInputLogicCtrl::SetFirstReaction(bool v) {
    m_firstReaction = v ? -1 : 0;
    // Switching on catches up at once with words that came in while the reaction was off.
    if (v && inputsHoldValues()) computeAndSend();
    SetModifiedFlag();
}

void CKuvTwoInputLogicCtrl::SetSecondReaction(bool v) {
    m_secondReaction = v ? -1 : 0;
    if (v && inputsHoldValues()) computeAndSend();
    SetModifiedFlag();
}

} // namespace kuv
