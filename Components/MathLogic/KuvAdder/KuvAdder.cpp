// Сумматор: adds the values of N inputs in rounds; N is the property Input.
#include <ComponentModule.h>

#include <algorithm>

namespace kuv {

// Keeps one slot per input and sends a sum only once each input has delivered a value since the
// last sum. Two counts are held because they can differ for a while: m_inputCount is the wanted
// number of inputs, m_builtCount the number the contacts were last brought in line with. Whoever
// rebuilds the contacts must then update m_builtCount and reset the slots, in that order after the
// rebuild.
class CKuvAdderCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The number of inputs is kept within these bounds (the contacts, the slots
    // and the withdrawal events all follow it): the host keeps contacts 1 to 100,
    // the output and at most 99 inputs.
    static constexpr std::int32_t kMinInputs = 0;
    static constexpr std::int32_t kMaxInputs = 99;

    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;

    std::int32_t GetInput() const { return m_inputCount; }
    void SetInput(std::int32_t n);

private:
    // The last value of an input and whether it arrived in the current round.
    struct Slot {
        float value = 0;
        bool received = false;
    };
    // The lower bound also matters for resetSlots, where a negative count would turn into a huge
    // unsigned size.
    static std::int32_t bounded(std::int32_t n) { return std::clamp(n, kMinInputs, kMaxInputs); }
    void addOutput();
    void rebuildContacts();
    void resetSlots() { m_slots.assign(std::size_t(m_inputCount), Slot{}); }

    std::int32_t m_inputCount = 0;
    std::int32_t m_builtCount = 0;
    std::vector<Slot> m_slots;
};

const DispatchTable& CKuvAdderCtrl::staticDispatchTable() {
    using C = CKuvAdderCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvAdder"), {
        property<&C::GetInput, &C::SetInput>(1, "Input").help("Количество входов"),
    });
    return t;
}

void CKuvAdderCtrl::addOutput() {
    AddContact(1, QStringLiteral("Выход"), QStringLiteral("Выход сумматора"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
}

int CKuvAdderCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Сумматор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    addOutput();
    AddContact(2, QStringLiteral("Вход 1"), QStringLiteral("Вход сумматора"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    m_builtCount = m_inputCount;
    resetSlots();
    return 0;
}

void CKuvAdderCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Количество входов"), m_inputCount, std::optional<std::int32_t>(1));
    // A stored count is bounded like a set one; the contacts follow at the next link.
    m_inputCount = bounded(m_inputCount);
}

// Needs m_builtCount to still hold the earlier count, so callers update it only afterwards. Going
// from 5 inputs to 3 builds contacts 1 to 4 and withdraws 5 and 6; going up withdraws nothing.
void CKuvAdderCtrl::rebuildContacts() {
    const std::int32_t n = m_inputCount;
    m_contacts.clear();
    addOutput();
    for (std::int32_t i = 1; i <= n; ++i) {
        // Inputs are spread evenly down the left side: three of them sit at 0.25, 0.5 and 0.75.
        AddContact(i + 1, QStringLiteral("Вход ") + QString::number(i), QStringLiteral("Вход сумматора"), 0.0f,
                   float(i) / float(n + 1), CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    }
    // 0 or 1 input gives 40, 2 give 52 and 3 give 68.
    const std::int32_t height = n < 2 ? 40 : 16 * n + 20;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // Contact numbers that no longer exist are withdrawn with empty announcements.
    for (std::int32_t number = n + 2; number <= m_builtCount + 1; ++number) {
        WithdrawContact(number);
    }
    OnGetContacts(0, 0);
}

void CKuvAdderCtrl::SetInput(std::int32_t n) {
    m_inputCount = bounded(n);
    rebuildContacts();
    m_builtCount = m_inputCount;
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, m_nWidth, m_nHeight);
    // Values already received belong to the earlier set of inputs, so a change of the count starts
    // a new round.
    resetSlots();
    SetModifiedFlag();
}

std::int32_t CKuvAdderCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                           std::int32_t partnerContact) {
    CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // Once the counts agree, later links skip this and leave a round in progress alone.
    if (m_builtCount != m_inputCount) {
        // The count was loaded after the contacts were built.
        rebuildContacts();
        m_builtCount = m_inputCount;
        resetSlots();
    }
    return 0;
}

LRESULT CKuvAdderCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Values left from an unfinished round must not be mixed into the next run.
    resetSlots();
    return 0;
}

std::int32_t CKuvAdderCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum >= 2) {
        // The pin is at least 2 here, so the unsigned index cannot wrap. An input beyond the slots
        // throws before the base class sees the data.
        const std::size_t k = std::size_t(pinNum - 2);
        if (k >= m_slots.size())
            throw DispatchException(QStringLiteral("Нет входа %1").arg(pinNum), E_INVALIDARG);
        // A second value on the same input within a round replaces the first. With three inputs, 1
        // and 2 on the first two, then 5 on the first and 4 on the third send 5 + 2 + 4 = 11.
        m_slots[k] = Slot{bitsFloat(parametr), true};
        const std::size_t n = std::size_t(m_inputCount);
        // After loading, the count can be larger than the slots until the next link; this test
        // keeps the loop below within the vector.
        bool complete = m_slots.size() >= n;
        for (std::size_t i = 0; complete && i < n; ++i) complete = m_slots[i].received;
        if (complete) {
            float sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += m_slots[i].value;
                // Clearing only the flag is enough to open the next round, since an old value is
                // overwritten before it can be summed again.
                m_slots[i].received = false;
            }
            SendFloat(1, sum);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvAdderCtrl, "KuvAdder", "{0E337619-351C-47F2-AFC7-16085DBF7FF0}",
                     "{A3DB592F-763A-4D93-BBE5-5B2A27DB83FB}", "Kuv.Adder.1", "Сумматор", 1, 0)
