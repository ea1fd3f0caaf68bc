/*
 * Folds the words of many logic inputs into one AND or OR result, as the member descriptor
 * chooses. RefreshData stores an incoming word, and compute then runs over the contact records,
 * where index 0 is the output and the inputs start at index 1. The number of inputs can change
 * while the block exists: m_input is the wanted count, m_appliedInputs the count last laid out,
 * and rebuildContacts brings the contacts, the height and the host into line.
 */
#include "ManyInputLogicBlock.h"

#include <algorithm>

namespace kuv {

CKuvManyInputLogicCtrl::CKuvManyInputLogicCtrl() : m_member(manyInputLogicMember()) {}

const DispatchTable& CKuvManyInputLogicCtrl::staticDispatchTable() {
    using C = CKuvManyInputLogicCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_D") + QString::fromLatin1(manyInputLogicMember().module),
                                 {
                                     property<&C::GetInput, &C::SetInput>(1, "Input"),
                                 });
    return t;
}

int CKuvManyInputLogicCtrl::OnCreateComponent() {
    if (OnCreate(QString::fromUtf8(m_member.createTitle)) == -1) return -1;
    SetQueOnRun(2);
    SetIndexedCaption(QString::fromUtf8(m_member.captionPrefix));
    AddContact(1, QStringLiteral("Выход"), QString::fromUtf8(m_member.outputDescription), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(2, QStringLiteral("Вход"), QStringLiteral("Операнд"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Вход"), QStringLiteral("Операнд"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    // Two inputs stand here whatever the count is; if m_input changes later, for instance by
    // loading, ConnectionInfo sees the difference and lays the contacts out anew.
    m_appliedInputs = m_input;
    return 0;
}

void CKuvManyInputLogicCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Количество входов"), m_input, std::optional<std::int32_t>(2));
    // A stored count beyond the host's contacts is taken at the bound.
    m_input = std::min(m_input, kMaxInputs);
}

// Works on bits, not on truth values. AND starts from 1, so only bit 0 can survive: 3 and 1 give
// 1, 2 and 1 give 0. OR starts from 0 and keeps every bit: 2 and 1 give 3. hasValue is not looked
// at here.
std::int32_t CKuvManyInputLogicCtrl::compute() const {
    std::int32_t r = m_member.conjunction ? 1 : 0;
    for (std::size_t i = 1; i < m_contacts.size(); ++i) {
        if (m_member.conjunction) r &= m_contacts[i].longValue;
        else r |= m_contacts[i].longValue;
    }
    return r;
}

std::int32_t CKuvManyInputLogicCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, std::int32_t parametr,
                                                 std::int32_t parametrType) {
    // The lower bound keeps pinNum - 1 from wrapping round as an unsigned index. A number out of
    // range stores nothing, yet the result is still computed and sent.
    if (pinNum >= 1 && std::size_t(pinNum) <= m_contacts.size())
        StoreContactLong(std::size_t(pinNum - 1), parametr, helpString);
    m_result = compute();
    if (!m_contacts.empty()) StoreContactLong(0, m_result, m_sHelpString);
    SendRefreshData(1, m_sHelpString, m_result, VT_KUV_LONG);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvManyInputLogicCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    for (std::size_t i = 1; i < m_contacts.size(); ++i)
        if (!m_contacts[i].hasValue) RequestContactData(i);
    // Counted only after the requests, so that a value delivered during them is included. With two
    // of three inputs filled, OR answers and AND stays silent.
    std::size_t filled = 0;
    for (std::size_t i = 1; i < m_contacts.size(); ++i)
        if (m_contacts[i].hasValue) ++filled;
    const std::size_t inputs = m_contacts.empty() ? 0 : m_contacts.size() - 1;
    if (m_member.conjunction) {
        if (inputs == 0) SendRefreshData(1, m_sHelpString, 1, VT_KUV_LONG);
        else if (filled == inputs) SendRefreshData(1, m_sHelpString, compute(), VT_KUV_LONG);
    } else if (filled > 0) {
        SendRefreshData(1, m_sHelpString, compute(), VT_KUV_LONG);
    }
    return 0;
}

std::int32_t CKuvManyInputLogicCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact,
                                                    std::int32_t partnerWnd, std::int32_t partnerContact) {
    CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    if (m_appliedInputs != m_input) {
        rebuildContacts();
        m_appliedInputs = m_input;
    }
    return 0;
}

void CKuvManyInputLogicCtrl::SetInput(std::int32_t n) {
    n = std::clamp(n, 2, kMaxInputs);
    // A count not yet set, or one equal to the present, leaves the contacts alone. The clamp has
    // already turned 1 into 2 and 150 into 99.
    if (m_input <= 0 || m_input == n) {
        SetModifiedFlag();
        return;
    }
    m_input = n;
    for (ContactPin& c : m_contacts) c.hasValue = false;
    rebuildContacts();
    // Set only after rebuildContacts, which needs the old count to find the contacts to withdraw.
    m_appliedInputs = m_input;
    QRect r;
    GetWindowRect(hwnd(), &r);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, r.width(), r.height());
    SetModifiedFlag();
}

void CKuvManyInputLogicCtrl::rebuildContacts() {
    m_contacts.clear();
    AddContact(1, QStringLiteral("Выход"), QString::fromUtf8(m_member.outputDescription), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    for (std::int32_t n = 2; n <= m_input + 1; ++n) {
        // Spaces the inputs evenly: three of them get 1/4, 2/4 and 3/4.
        AddContact(n, QStringLiteral("Вход"), QStringLiteral("Операнд"), 0.0f, float(n - 1) / float(m_input + 1),
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    }
    // Two inputs give 52, three give 68.
    const std::int32_t height = m_input < 2 ? 40 : m_input * 16 + 20;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // The host blanks the numbers that went away; the real contacts reported next overwrite the rest.
    if (m_appliedInputs > m_input) {
        // Going from 5 inputs to 3 withdraws 2 to 6; 2 to 4 still exist, so OnGetContacts must
        // follow.
        for (std::int32_t n = m_input - 1; n <= m_appliedInputs + 1; ++n)
            WithdrawContact(n);
    }
    OnGetContacts(0, 0);
}

} // namespace kuv
