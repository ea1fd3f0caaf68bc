// Демультиплексор: a value on the data input goes to the output the address
// selects at that moment.
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

class CKuvDemultiplexerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::int32_t kMaxOutputs = 50;

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    std::int32_t GetOutput() const { return m_output; }
    void SetOutput(std::int32_t n);
    std::int32_t GetState() const { return m_state; }
    void SetState(std::int32_t s);

private:
    static std::int32_t bounded(std::int32_t n) { return std::clamp(n, std::int32_t(0), kMaxOutputs); }
    bool addressValid() const { return m_state >= 1 && m_state <= m_output; }
    std::int32_t selectedContact() const { return m_state + 2; }
    std::size_t selectedPosition() const { return std::size_t(m_state + 1); }
    void addContacts(bool atCreation);
    void RebuildContacts();

    std::int32_t m_output = 1;
    std::int32_t m_built = 1;
    std::int32_t m_state = 1;
    // The last value taken from the data input.
    QString m_name;
    std::int32_t m_value = 0;
    std::int32_t m_type = 0;
    double m_double = 0;
};

const DispatchTable& CKuvDemultiplexerCtrl::staticDispatchTable() {
    using C = CKuvDemultiplexerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDemultiplexer"), {
        property<&C::GetOutput, &C::SetOutput>(1, "Output").help("Количество выходов"),
        property<&C::GetState, &C::SetState>(2, "State").help("Состояние демультиплексора"),
    });
    return t;
}

void CKuvDemultiplexerCtrl::addContacts(bool atCreation) {
    AddContact(1, QStringLiteral("Адрес"), QStringLiteral("Состояние демультиплексора"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_ALL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Вход"), QStringLiteral("Вход демультиплексора"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_ALL, VALUE_LONG, true, false, true);
    const std::int32_t n = m_output;
    for (std::int32_t k = 1; k <= n; ++k) {
        // One output at creation sits at the middle; more are spread as when rebuilt.
        const float y = atCreation && n == 1 ? 0.5f : float(k) / float(n + 1);
        AddContact(k + 2, QStringLiteral("Выход %1").arg(k), QStringLiteral("Выход демультиплексора"), 1.0f, y,
                   CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, false);
    }
}

int CKuvDemultiplexerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Демультиплексор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    addContacts(true);
    m_built = m_output;
    return 0;
}

void CKuvDemultiplexerCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Количество выходов"), m_output, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Состояние"), m_state, std::optional<std::int32_t>(1));
    m_output = bounded(m_output);
    if (hwnd() && m_built != m_output) {
        RebuildContacts();
        m_built = m_output;
    }
}

void CKuvDemultiplexerCtrl::RebuildContacts() {
    m_contacts.clear();
    addContacts(false);
    const std::int32_t height = m_output > 2 ? 16 * m_output + 20 : 52;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    for (std::int32_t number = m_output; number <= m_built + 2 && m_built > m_output; ++number) {
        fireEvent(EVENT_KUV_CONTACT_PIN_INFORMATION, m_nUniqueIdent, number, QString(), QString(), 0.0f, 0.0f,
                  std::int32_t(0), std::int32_t(0), std::int32_t(0), false, false);
    }
    OnGetContacts(0, 0);
}

void CKuvDemultiplexerCtrl::SetOutput(std::int32_t n) {
    m_output = bounded(n);
    RebuildContacts();
    m_built = m_output;
    QRect r;
    if (!hwnd() || !GetWindowRect(hwnd(), &r)) r = QRect(0, 0, m_nWidth, m_nHeight);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, r.width(), r.height());
    SetModifiedFlag();
}

void CKuvDemultiplexerCtrl::SetState(std::int32_t s) {
    m_state = s;
    SetModifiedFlag();
}

std::int32_t CKuvDemultiplexerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 1) {
        if (parametrType == VT_KUV_FLOAT) m_state = x86Trunc(bitsFloat(parametr));
        else if (parametrType == VT_KUV_LONG) m_state = parametr;
        StoreContactLong(0, m_state, helpString);
    } else if (pinNum == 2 && addressValid()) {
        switch (parametrType) {
        case VT_KUV_LONG:
        case VT_KUV_TEXT2:
            StoreContactLong(1, parametr, helpString);
            break;
        case VT_KUV_FLOAT:
        case VT_KUV_FLOAT_BAD:
        case VT_KUV_FLOAT_UNCERTAIN:
            StoreContactValue(1, bitsFloat(parametr), helpString);
            break;
        default:
            break;
        }
        m_name = helpString;
        m_value = parametr;
        m_type = parametrType;
        switch (parametrType) {
        case VT_KUV_LONG:
            StoreContactLong(selectedPosition(), parametr, m_sHelpString);
            SendRefreshData(selectedContact(), m_sHelpString, parametr, parametrType);
            break;
        case VT_KUV_FLOAT:
        case VT_KUV_FLOAT_BAD:
        case VT_KUV_FLOAT_UNCERTAIN:
            StoreContactValue(selectedPosition(), bitsFloat(parametr), m_sHelpString);
            SendRefreshData(selectedContact(), m_sHelpString, parametr, parametrType);
            break;
        case VT_KUV_TEXT2:
            StoreContactLong(selectedPosition(), parametr, m_sHelpString);
            SendRefreshData(selectedContact(), m_name + m_sHelpString, parametr, VT_KUV_TEXT2);
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvDemultiplexerCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                 Address data, std::int32_t count, std::int32_t) {
    if (pinNum != 2 || !addressValid()) return 0;
    // Passed on during the sender's call; the block keeps no reference to it.
    m_name = helpString;
    m_type = ARRAY_FLOAT;
    SendRefreshData2(selectedContact(), m_sHelpString, data.as<const float>(), count);
    return 0;
}

std::int32_t CKuvDemultiplexerCtrl::RefreshData5(std::int32_t, std::int32_t, const QString& helpString, double value,
                                                 std::int32_t type) {
    if (!addressValid()) return 0;
    if (type == VT_KUV_FLOAT || type == VT_KUV_FLOAT_BAD || type == VT_KUV_FLOAT_UNCERTAIN)
        StoreContactDouble(1, value, helpString);
    m_name = helpString;
    m_double = value;
    m_type = type;
    if (type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN) {
        StoreContactDouble(selectedPosition(), value, m_sHelpString);
        SendRefreshData5(selectedContact(), m_sHelpString, m_type, m_double);
    }
    return 0;
}

std::int32_t CKuvDemultiplexerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (m_bRunning && pinNum == 2 && addressValid() && r && r->type == RECORD_TEXT && r->payload.pointer) {
        // The record and its text copy live for this call.
        const QString text = *r->textPointer();
        StoreContactString(selectedPosition(), text, m_sHelpString);
        const ValueRecord out = ValueRecord::text(&text);
        SendRefreshDataU(selectedContact(), m_name, &out);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvDemultiplexerCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    if (m_contacts.size() > 0 && !m_contacts[0].hasValue) RequestContactData(0);
    if (m_contacts.size() > 1 && !m_contacts[1].hasValue) RequestContactData(1);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDemultiplexerCtrl, "KuvDemultiplexer", "{114262E0-A625-4861-AFF4-47CA94C0E131}",
                     "{2EF1083F-09C9-43B0-8664-36AC1B126E93}", "Kuv.Demultiplexer.1", "Демультиплексор", 1, 0)
