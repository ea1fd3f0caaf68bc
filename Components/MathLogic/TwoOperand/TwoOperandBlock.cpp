/*
 * Computes a float or logic result from two float operands, with the function, the texts and the
 * way of answering requests taken from the module's specification. An operand arrives over a link
 * through RefreshData or as a property through SetFirst and SetSecond; both ways meet in
 * setOperand, which keeps it, and recomputes and sends through contact 3 as the pull variant, the
 * origin and the input's reaction allow. GetUncertainData goes by the same variant, so the two
 * methods must agree on where a result is kept: in the contact record, or in m_result and
 * m_logicResult.
 */
#include "TwoOperandBlock.h"

#include <cmath>

namespace kuv {

CKuvTwoOperandCtrl::CKuvTwoOperandCtrl() : m_spec(twoOperandSpec()) {
    if (!m_spec.persistOwn) {
        // Nothing is persisted: the constructor's reactions are the only defaults.
        m_firstReaction = 1;
        m_secondReaction = 1;
    }
}

const DispatchTable& CKuvTwoOperandCtrl::staticDispatchTable() {
    using C = CKuvTwoOperandCtrl;
    const TwoOperandSpec& s = twoOperandSpec();
    // Persistence is attached by position, so the order of the list must match the indexes 0 to 3.
    // The lambda runs once, while the static table is built.
    auto own = [&]() {
        std::vector<DispEntry> e = {
            property<&C::GetFirstReaction, &C::SetFirstReaction>(1, "FirstReaction").help(QString::fromUtf8(s.reaction1Help)),
            property<&C::GetSecondReaction, &C::SetSecondReaction>(2, QString::fromUtf8(s.secondReactionName))
                .help(QString::fromUtf8(s.reaction2Help)),
            property<&C::GetFirst, &C::SetFirst>(3, "First").help(QString::fromUtf8(s.firstHelp)),
            property<&C::GetSecond, &C::SetSecond>(4, "Second").help(QString::fromUtf8(s.secondHelp)),
        };
        if (s.persistOwn) {
            e[0].persist(QStringLiteral("Реакция на изменение первого операнда"), Variant(std::int32_t(1)));
            e[1].persist(QStringLiteral("Реакция на изменение второго операнда"), Variant(std::int32_t(1)));
            e[2].persist(QStringLiteral("Первый операнд"), Variant(s.operandDefault));
            e[3].persist(QStringLiteral("Второй операнд"), Variant(s.operandDefault));
        }
        return e;
    };
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_D") + QString::fromLatin1(s.module),
                                 own());
    return t;
}

namespace {

// The module's texts of its blocks, converted once.
struct SpecTexts {
    QString title, input1Name, input1Description, input2Name, input2Description, outputDescription;
};

// Built on the first call and shared by the module's blocks; copying a QString shares its data, so
// further blocks need no conversion.
const SpecTexts& specTexts() {
    static const SpecTexts t = [] {
        const TwoOperandSpec& s = twoOperandSpec();
        return SpecTexts{QString::fromUtf8(s.title),      QString::fromUtf8(s.input1Name),
                         QString::fromUtf8(s.input1Description), QString::fromUtf8(s.input2Name),
                         QString::fromUtf8(s.input2Description), QString::fromUtf8(s.outputDescription)};
    }();
    return t;
}

} // namespace

int CKuvTwoOperandCtrl::OnCreateComponent() {
    const SpecTexts& texts = specTexts();
    if (OnCreate(texts.title) == -1) return -1;
    // For 3 the call is left out and the setting already in place stands.
    if (m_spec.queOnRun != 3) SetQueOnRun(m_spec.queOnRun);
    SetIndexedCaption(texts.title);
    const bool logic = isLogic();
    AddContact(1, texts.input1Name, texts.input1Description, 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT,
               true, false, true);
    AddContact(2, texts.input2Name, texts.input2Description, 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT,
               true, false, true);
    // The contact's kind must match what sendResult sends: a long for a logic member, else the
    // bits of a float.
    AddContact(3, QStringLiteral("Выход"), texts.outputDescription, 1.0f, 0.5f, CONTACT_OUTPUT,
               logic ? OUT_BOOL : OUT_SIGNAL, logic ? VALUE_LONG : VALUE_FLOAT, true, m_spec.outputFlag2, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvTwoOperandCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (m_spec.persistOwn) CKuvBasicOle::ExchangeOwnProperties(px);
}

// False comes only from a logic member whose function reports no result; a float result always
// counts.
bool CKuvTwoOperandCtrl::recompute() {
    if (isLogic()) return m_spec.computeLogic(m_first, m_second, &m_logicResult);
    m_result = m_spec.compute(m_first, m_second);
    return true;
}

void CKuvTwoOperandCtrl::sendResult() {
    if (isLogic()) {
        SendRefreshData(3, m_sHelpString, m_logicResult, VT_KUV_LONG);
    } else {
        SendRefreshData(3, m_sHelpString, floatBits(m_result), VT_KUV_FLOAT);
    }
}

// With the reaction off the result is still written to the record of contact 3, from which
// GetUncertainData answers; only the sending is left out. A property value on a block that is not
// running is stored without computing.
std::int32_t CKuvTwoOperandCtrl::comparisonOperand(int input, float v, const QString& helpString, bool fromLink) {
    StoreContactValue(std::size_t(input), v, helpString);
    if ((fromLink || m_bRunning) && recompute()) {
        StoreContactLong(2, m_logicResult, m_sHelpString);
        if (reacts(input) && fromLink) return PassOn(3, m_sHelpString, m_logicResult, VT_KUV_LONG);
        if (reacts(input)) sendResult();
    }
    return 0;
}

// Input is the zero-based operand, 0 or 1, and belongs to contact Input + 1. Store and Comparison
// also write the value to that contact's record; the other variants set only m_first or m_second
// here.
template <int Input>
std::int32_t CKuvTwoOperandCtrl::setOperand(float v, const QString& helpString, bool fromLink) {
    // the reaction is read where needed, not kept across calls: the usual way keeps only this
    (Input == 0 ? m_first : m_second) = v;
    switch (m_spec.pull) {
    case PullVariant::Store:
        StoreContactValue(Input, v, m_sHelpString);
        if (!fromLink) return 0;   // the property keeps it for the next pull
        break;
    case PullVariant::Comparison:
        return comparisonOperand(Input, v, helpString, fromLink);
    default:
        if (!fromLink) {   // through the property only a running logic member passes its result on
            // recompute() stands before reacts(), so m_logicResult is brought up to date even when
            // nothing is sent.
            if (isLogic() && m_bRunning && recompute() && reacts(Input)) sendResult();
            return 0;
        }
        break;
    }
    if (!reacts(Input)) {
        // Refreshes the kept result without sending it; the Ask variant later sends it as it
        // stands.
        recompute();
        return 0;
    }
    // recompute() and the send in place: the send is the last call, and a value's way
    // through a chain of blocks takes no frame of its own here
    if (isLogic()) {
        if (!m_spec.computeLogic(m_first, m_second, &m_logicResult)) return 0;
        return PassOn(3, m_sHelpString, m_logicResult, VT_KUV_LONG);
    }
    m_result = m_spec.compute(m_first, m_second);
    return PassOn(3, m_sHelpString, floatBits(m_result), VT_KUV_FLOAT);
}

std::int32_t CKuvTwoOperandCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    // the base only raises the value events: without them nothing is left to do after the operand
    if (m_bValueEvents) [[unlikely]] return refreshWithEvents(sourceWnd, pinNum, helpString, parametr, parametrType);
    if (pinNum == 1) return setOperand<0>(bitsFloat(parametr), helpString, true);
    if (pinNum == 2) return setOperand<1>(bitsFloat(parametr), helpString, true);
    return 0;
}

std::int32_t CKuvTwoOperandCtrl::refreshWithEvents(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, std::int32_t parametr,
                                                   std::int32_t parametrType) {
    // The operand is handled first, so a result is passed on before the base raises the value
    // events.
    if (pinNum == 1) setOperand<0>(bitsFloat(parametr), helpString, true);
    if (pinNum == 2) setOperand<1>(bitsFloat(parametr), helpString, true);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvTwoOperandCtrl::SetFirst(float v) {
    setOperand<0>(v, m_sHelpString, false);
    SetModifiedFlag();
}

void CKuvTwoOperandCtrl::SetSecond(float v) {
    setOperand<1>(v, m_sHelpString, false);
    SetModifiedFlag();
}

void CKuvTwoOperandCtrl::SetFirstReaction(bool v) {
    // True is -1 here but 1 from the constructor, so compare with 0, not with 1. Switching the
    // reaction computes and sends nothing by itself.
    m_firstReaction = v ? -1 : 0;
    SetModifiedFlag();
}

void CKuvTwoOperandCtrl::SetSecondReaction(bool v) {
    m_secondReaction = v ? -1 : 0;
    SetModifiedFlag();
}

std::int32_t CKuvTwoOperandCtrl::GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                                  std::int32_t ownContact) {
    switch (m_spec.pull) {
    case PullVariant::None:
        return CKuvBasicOle::GetUncertainData(requesterWnd, requesterContact, ownContact);
    case PullVariant::Ask:
        if (inputHasValue(0) && inputHasValue(1)) {
            // Sends the kept result without computing. If a value is missing, this variant only
            // asks, and leaves the sending to RefreshData when the value arrives.
            sendResult();
        } else {
            if (!inputHasValue(0)) RequestContactData(0);
            if (!inputHasValue(1)) RequestContactData(1);
        }
        return 0;
    case PullVariant::Store: {
        if (!inputHasValue(0)) RequestContactData(0);
        if (!inputHasValue(1)) RequestContactData(1);
        // Only an input that is linked but has no value yet blocks the answer; an unlinked one
        // counts with the operand it has. With 5 received on input 1 and Second set to 2 on an
        // unlinked input 2, the result comes from 5 and 2.
        auto ready = [&](int i) { return (inputHasValue(i) && inputLinked(i)) || !inputLinked(i); };
        if (ready(0) && ready(1)) {
            recompute();
            sendResult();
        }
        return 0;
    }
    case PullVariant::Comparison:
        if (inputLinked(0) && !inputHasValue(0)) RequestContactData(0);
        if (inputLinked(1) && !inputHasValue(1)) RequestContactData(1);
        if (inputHasValue(0) && inputHasValue(1) && m_contacts.size() > 2) {
            // Sends the stored comparison instead of computing it again; the size test above
            // guards index 2.
            const ContactPin& out = m_contacts[2];
            SendRefreshData(ownContact, out.valueHelpText, out.longValue, VT_KUV_LONG);
        }
        return 0;
    }
    return 0;
}

} // namespace kuv
