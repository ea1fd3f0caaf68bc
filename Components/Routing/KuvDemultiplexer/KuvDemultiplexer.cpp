// Демультиплексор: a value on the data input goes to the output the address
// selects at that moment.
#include <ComponentModule.h>
#include <SwitchBlock.h>

namespace kuv {

// The line count, the address m_state and the contact list are inherited; this class adds the
// contact layout, the routing and the last data value. Contact numbers start at 1 while positions
// in m_contacts start at 0: the address is contact 1 at position 0, the data input contact 2 at
// position 1, and output k contact k + 2 at position k + 1.
class CKuvDemultiplexerCtrl : public CKuvSwitchCtrl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override { return CreateSwitch(QStringLiteral("Демультиплексор")); }
    void ExchangeOwnProperties(PropExchange& px) override { ExchangeLines(px, QStringLiteral("Количество выходов")); }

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

    // Changes the address and marks the block modified, but sends nothing: the new output gets a
    // value only with the next one on the data input.
    void SetState(std::int32_t s) {
        m_state = s;
        SetModifiedFlag();
    }

protected:
    void addContacts(bool atCreation) override;
    // Up to two lines share the fixed height of 52, which is also what the formula gives for two
    // (16 * 2 + 20), so the height grows without a jump: three lines give 68.
    std::int32_t rebuiltHeight() const override { return m_lines > 2 ? 16 * m_lines + 20 : 52; }

private:
    // The address counts outputs from 1: address 1 is contact 3, the first output. Meaningful only
    // while addressValid() holds, which the callers test first.
    std::int32_t selectedContact() const { return m_state + 2; }
    // The same output as selectedContact(), as a position: always one less than the contact
    // number, so address 2 gives contact 4 and position 3. Mixing the two up would reach the
    // neighbouring output.
    std::size_t selectedPosition() const { return std::size_t(m_state + 1); }

    // The last value taken from the data input.
    QString m_name;
    // RefreshData fills m_value and RefreshData5 fills m_double; m_type is set by both and by
    // RefreshData2, so it belongs to whichever came last. Text records change none of these
    // fields.
    std::int32_t m_value = 0;
    std::int32_t m_type = 0;
    double m_double = 0;
};

const DispatchTable& CKuvDemultiplexerCtrl::staticDispatchTable() {
    using C = CKuvDemultiplexerCtrl;
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The table links to that of CKuvBasicOle as its parent.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDemultiplexer"), {
        property<&C::GetLines, &C::SetLines>(1, "Output").help("Количество выходов"),
        property<&C::GetState, &C::SetState>(2, "State").help("Состояние демультиплексора"),
    });
    return t;
}

void CKuvDemultiplexerCtrl::addContacts(bool atCreation) {
    AddContact(1, QStringLiteral("Адрес"), QStringLiteral("Состояние демультиплексора"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_ALL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Вход"), QStringLiteral("Вход демультиплексора"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_ALL, VALUE_LONG, true, false, true);
    // The outputs must follow the two inputs in this order, since selectedContact() and
    // selectedPosition() compute their place from it. With three outputs they sit at 0.25, 0.5 and
    // 0.75 of the height.
    const std::int32_t n = m_lines;
    for (std::int32_t k = 1; k <= n; ++k) {
        // One output at creation sits at the middle; more are spread as when rebuilt.
        const float y = atCreation && n == 1 ? 0.5f : float(k) / float(n + 1);
        AddContact(k + 2, QStringLiteral("Выход %1").arg(k), QStringLiteral("Выход демультиплексора"), 1.0f, y,
                   CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, false);
    }
}

std::int32_t CKuvDemultiplexerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 1) {
        // A new address is only taken in here; the value last seen on the data input is not sent
        // again from this branch.
        TakeAddress(parametr, parametrType, helpString);
    } else if (pinNum == 2 && addressValid()) {
        // Position 1 is the data input itself, so its contact shows the value as well as the
        // output. Without a valid address neither is stored, though the base class still gets the
        // call.
        StoreWord(1, parametr, parametrType, helpString);
        m_name = helpString;
        m_value = parametr;
        m_type = parametrType;
        PassOnWord(selectedPosition(), selectedContact(), m_name, parametr, parametrType);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvDemultiplexerCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                 Address data, std::int32_t count, std::int32_t) {
    // Unlike RefreshData, this does not go on to the base class; an array on another pin, or
    // without a valid address, ends here.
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
    if (isFloat(type)) StoreContactDouble(1, value, helpString);
    m_name = helpString;
    m_double = value;
    m_type = type;
    if (isDouble(type)) {
        StoreContactDouble(selectedPosition(), value, m_sHelpString);
        SendRefreshData5(selectedContact(), m_sHelpString, m_type, m_double);
    }
    return 0;
}

std::int32_t CKuvDemultiplexerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // The null test on r has to come before its fields are read. Only a text record with a
    // non-null pointer is routed, and only while the block runs; the base class gets the original
    // record in any case.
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
    // The address is asked for before the data, because data that arrives without a valid address
    // is not passed on. The size tests cover a contact list that is not built yet.
    if (m_contacts.size() > 0 && !m_contacts[0].hasValue) RequestContactData(0);
    if (m_contacts.size() > 1 && !m_contacts[1].hasValue) RequestContactData(1);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDemultiplexerCtrl, "KuvDemultiplexer", "{114262E0-A625-4861-AFF4-47CA94C0E131}",
                     "{2EF1083F-09C9-43B0-8664-36AC1B126E93}", "Kuv.Demultiplexer.1", "Демультиплексор", 1, 0)
