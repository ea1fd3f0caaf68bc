// Конвертер (логика - число): while the project runs, a logic value on contact 1
// goes out on contact 2 as one of two numbers.
#include <TextModule.h>

namespace kuv {

// Maps a logic input to one of two configurable floating-point numbers. RefreshData does the work:
// it compares the value with m_nLast, picks m_fTrue or m_fFalse and sends the number on before
// passing the call to the base class. m_bRepeatData decides whether an unchanged value is sent
// again. The contacts come from OnCreateComponent, the numbers from the property exchange or the
// setters.
class CKuvBoolToFltConvCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    // Version 3.0 as high and low word, matching the 3, 0 of the module entry at the end.
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetTrue() const { return m_fTrue; }
    void SetTrue(float v) { m_fTrue = v; SetModifiedFlag(); }
    float GetFalse() const { return m_fFalse; }
    void SetFalse(float v) { m_fFalse = v; SetModifiedFlag(); }
    bool GetRepeatData() const { return m_bRepeatData; }
    // Each write resets m_nLast, even one that leaves the mode as it was, so the next input goes
    // out in any case.
    void SetRepeatData(bool v) { m_nLast = 2; m_bRepeatData = v; SetModifiedFlag(); }

    // Zero is just the starting value; the default of 1.0 for true comes from
    // ExchangeOwnProperties.
    float m_fTrue = 0.0f;
    float m_fFalse = 0.0f;
    bool m_bRepeatData = false;
    std::int32_t m_nLast = 2;          // 2: no value yet
};

const DispatchTable& CKuvBoolToFltConvCtrl::staticDispatchTable() {
    using C = CKuvBoolToFltConvCtrl;
    // Created at the first call and shared by all instances; lookups can go on to the base class's
    // table given as its parent.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBoolToFltConv"), {
        property<&C::GetTrue, &C::SetTrue>(1, "TrueConvertion").help("Число, соответствующее Истине"),
        property<&C::GetFalse, &C::SetFalse>(2, "FalseConvertion").help("Число, соответствующее Лжи"),
        property<&C::GetRepeatData, &C::SetRepeatData>(3, "RepeatData").help("Реакция на повторное сообщение"),
    });
    return t;
}

int CKuvBoolToFltConvCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (логика - число)");
    // Leaves without contacts when the base creation fails.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Bool"), QStringLiteral("Истина или ложь"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Float"), QStringLiteral("Соответствующее входному значению число"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvBoolToFltConvCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Число, соответствующее Истине"), m_fTrue, std::optional<float>(1.0f));
        px.exchange(QStringLiteral("Число, соответствующее Лжи"), m_fFalse, std::optional<float>(0.0f));
    }
    // The default here is true although the member starts as false, so a block without a stored
    // setting repeats values once this exchange has run.
    if (versionsReach(0x10001))
        px.exchange(QStringLiteral("Реакция на повторные данные"), m_bRepeatData, std::optional<bool>(true));
}

std::int32_t CKuvBoolToFltConvCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t parametr, std::int32_t parametrType) {
    // Outside a run the value is neither sent nor remembered, so it cannot suppress the same value
    // after the start. With repeats off, 1, 1, 0 sends m_fTrue, nothing, then m_fFalse.
    if (m_bRunning && pinNum == 1 && (m_bRepeatData || parametr != m_nLast)) {
        m_nLast = parametr;
        // Exactly 1 selects the true number; any other value, not just 0, selects the false one.
        const float number = parametr == 1 ? m_fTrue : m_fFalse;
        // The parameter is an integer, so the float travels as its bit pattern: 1.0 goes as
        // 0x3F800000, not as 1. The type given last tells the receiver to read it back that way,
        // and both must change together.
        SendRefreshData(2, m_sHelpString, floatBits(number), VT_KUV_FLOAT);
    }
    // Runs for dropped values and other pins too, so the base class sees each call.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvBoolToFltConvCtrl, "KuvBoolToFltConv", "{5D55AB4A-F0A6-421A-AF4C-81FA1278C53A}",
                "{4BF744C8-B0B7-4F1C-8BB8-AD58BE3CF1B3}", "Kuv.BoolToFltConv.1", "Конвертер", 3, 0)
