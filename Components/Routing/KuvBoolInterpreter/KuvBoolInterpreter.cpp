// Интерпретатор: a logic value on contact 1 goes out as one of two texts on
// contact 2; contact 3 switches the block on and off, each switch with a text of its own.
#include <TextBlocks.h>
#include <TextModule.h>

namespace kuv {

// Turns logic values into texts and can be switched on and off while in use. Input arrives in
// RefreshData: pin 1 picks one of two texts, pin 3 goes to setEnable, and both paths reach the
// output through send. m_nEnable gates pin 1, and m_nLast holds the last value passed on, so that
// repeats can be dropped when m_bRepeatData is off. The Enable property shares setEnable with pin
// 3, so setting it from outside can send a text as well. OnCreateComponent must have added the
// contacts before values flow.
class CKuvBoolInterpreterCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    // High word 3, low word 2: the same version the module entry at the end gives as 3, 2, so the
    // two change together.
    std::uint32_t componentVersion() const override { return 0x30002; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetTrueString() const { return m_sTrue; }
    void SetTrueString(const QString& s) { m_sTrue = s; SetModifiedFlag(); }
    QString GetFalseString() const { return m_sFalse; }
    void SetFalseString(const QString& s) { m_sFalse = s; SetModifiedFlag(); }
    bool GetRepeatData() const { return m_bRepeatData; }
    void SetRepeatData(bool v);
    bool GetEnable() const { return m_nEnable != 0; }
    // Goes through setEnable and not straight to the member, so a change made as a property is
    // announced on contact 2 like one from pin 3.
    void SetEnable(bool v) { setEnable(v ? 1 : 0); }
    QString GetInactiveText() const { return m_sInactive; }
    void SetInactiveText(const QString& s) { m_sInactive = s; SetModifiedFlag(); }
    QString GetActiveText() const { return m_sActive; }
    void SetActiveText(const QString& s) { m_sActive = s; SetModifiedFlag(); }

    void setEnable(std::int32_t state);
    void send(const QString& text);

    QString m_sFalse, m_sTrue, m_sInactive, m_sActive;
    bool m_bRepeatData = true;
    std::int32_t m_nLast = 2;          // 2: no value yet
    // Kept to 0 or 1 by its writers; setEnable relies on that when it compares states and picks
    // the text.
    std::int32_t m_nEnable = 1;
    // Holds the text being sent, because m_output lives on after the call and may still point at
    // it. A property changed by a receiver meanwhile does not touch it.
    QString m_sending;
    ValueRecord m_output;
};

const DispatchTable& CKuvBoolInterpreterCtrl::staticDispatchTable() {
    using C = CKuvBoolInterpreterCtrl;
    // Built once, at the first call, on top of the base class's table. The numbers 1 to 6 identify
    // the properties to callers, so a new property needs a new number.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBoolInterpreter"), {
        property<&C::GetTrueString, &C::SetTrueString>(1, "TrueString").help("Строка, соответствующая логической единице"),
        property<&C::GetFalseString, &C::SetFalseString>(2, "FalseString").help("Строка, соответствующая логическому нулю"),
        property<&C::GetRepeatData, &C::SetRepeatData>(3, "RepeatData").help("Реакция на повторное сообщение"),
        property<&C::GetEnable, &C::SetEnable>(4, "Enable").help("Состояние компонента"),
        property<&C::GetInactiveText, &C::SetInactiveText>(5, "InactiveText").help("Текст при переходе в неактивное состояние"),
        property<&C::GetActiveText, &C::SetActiveText>(6, "ActiveText").help("Текст при переходе в активное состояние"),
    });
    return t;
}

int CKuvBoolInterpreterCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (логика - строка)");
    // Stops before any contact is added when the base window could not be made.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Значение"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("Интерпретация значения"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    // The switch contact depends on this version test, while RefreshData handles pin 3 without
    // one.
    if (versionsReach(0x30002))
        AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 2.0f / 3.0f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    if (versionsReach(0x10000)) {
        m_sFalse = Translate(QStringLiteral("Логический 0"));
        m_sTrue = Translate(QStringLiteral("Логическая 1"));
    }
    if (versionsReach(0x10002)) {
        m_sInactive = Translate(QStringLiteral("Компонент в неактивном состоянии"));
        m_sActive = Translate(QStringLiteral("Компонент в активном состоянии"));
    }
    // Set once here, as send uses the same record for each text.
    m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvBoolInterpreterCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10001))
        px.exchange(QStringLiteral("Реакция на повторные данные"), m_bRepeatData, std::optional<bool>(true));
    if (versionsReach(0x10002)) {
        // The exchange works on a bool while the member is an integer. The result is written
        // straight to m_nEnable, past setEnable, so restoring a saved state sends no text.
        bool enable = m_nEnable != 0;
        px.exchange(QStringLiteral("Состояние компонента"), enable, std::optional<bool>(true));
        m_nEnable = enable ? 1 : 0;
    }
}

void CKuvBoolInterpreterCtrl::SetRepeatData(bool v) {
    if (v != m_bRepeatData) {
        // Forgets the last value on a real change of mode, so the next input goes out even if it
        // equals the one before. Setting the same mode again keeps it.
        m_nLast = 2;
        m_bRepeatData = v;
    }
    SetModifiedFlag();
}

void CKuvBoolInterpreterCtrl::send(const QString& text) {
    m_sending = text;
    text::sendTextRecord(*this, 2, m_sending, m_output);
}

void CKuvBoolInterpreterCtrl::setEnable(std::int32_t state) {
    // Only a change of state sends a text: switching on a block that is already on stays silent
    // but still marks it as modified.
    if (state != m_nEnable) {
        // Stored before the text goes out, so a receiver that asks for the state during the send
        // sees the new one.
        m_nEnable = state;
        send(state == 1 ? m_sActive : m_sInactive);
    }
    SetModifiedFlag();
}

std::int32_t CKuvBoolInterpreterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    if (pinNum == 1) {
        // With repeats off, the inputs 1, 1, 0 send the true text, nothing, then the false text.
        // While the block is off m_nLast stays untouched, and values arriving then are not sent
        // later when it is switched on.
        if (m_nEnable && (m_bRepeatData || parametr != m_nLast)) {
            m_nLast = parametr;
            // Exactly 1 counts as true here; any other number gives the false text.
            send(parametr == 1 ? m_sTrue : m_sFalse);
        }
    } else if (pinNum == 3) {
        // Any non-zero value means on. Reducing it to 1 keeps a 5 after a 1 from looking like a
        // change of state.
        setEnable(parametr != 0 ? 1 : 0);
    }
    // The base class gets the call with its arguments unchanged, also when the value was dropped
    // or the pin is another one.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvBoolInterpreterCtrl, "KuvBoolInterpreter", "{68002440-054E-45B7-A2BB-775790EA7D82}",
                "{7BDE98C9-BB00-4582-8B01-0C3E5AD7EE22}", "Kuv.BoolInterpreter.1", "Интерпретатор", 3, 2)
