// Цикл for: Quantity passes; the body sees start, start + Increment, ...
#include <ComponentModule.h>
#include <LoopBlock.h>

namespace kuv {

class CKuvCycleForCtrl final : public CKuvLoopCtrl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // The direct way in: this class's RefreshData, called as such.
    std::int32_t ReceiveValue(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, std::int32_t value,
                              std::int32_t type) override {
        return RefreshData(sourceWnd, pinNum, helpString, value, type);
    }
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    std::int32_t GetQuantity() const { return m_quantity; }
    void SetQuantity(std::int32_t n) {
        m_quantity = n <= 0 ? 1 : n;
        SetModifiedFlag();
    }
    float GetIncrement() const { return m_increment; }
    void SetIncrement(float v) {
        m_increment = v;
        SetModifiedFlag();
    }

protected:
    void Tick() override { PassOn(4, m_sHelpString, floatBits(m_variable), VT_KUV_FLOAT); }
    void OnStarted() override { SendEnd(0); }

private:
    // A value on an input while running. 0, for RefreshData to return.
    std::int32_t takeInput(std::int32_t pinNum, std::int32_t parametr) {
        if (pinNum == 2) [[likely]] {   // the body's report: the usual value, a flag set for the next pass
            if (m_waiting) Next();
            return 0;
        }
        return takeOtherInput(pinNum, parametr);
    }
    // takeInput for the start and break inputs.
    [[gnu::noinline]] std::int32_t takeOtherInput(std::int32_t pinNum, std::int32_t parametr);
    // RefreshData while the value events are on: the input, then the base's events.
    [[gnu::noinline]] std::int32_t refreshWithEvents(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, std::int32_t parametr,
                                                     std::int32_t parametrType);
    void Next() {
        m_variable += m_increment;
        ++m_counter;
        ContinueOrEnd(m_counter < m_quantity);
    }
    void Break();

    std::int32_t m_quantity = 1;
    float m_increment = 0;
    float m_variable = 0;
    std::int32_t m_counter = 0;
};

const DispatchTable& CKuvCycleForCtrl::staticDispatchTable() {
    using C = CKuvCycleForCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCycleFor"), {
        property<&C::GetQuantity, &C::SetQuantity>(1, "Quantity").help("Количество циклов"),
        property<&C::GetIncrement, &C::SetIncrement>(2, "Increment").help("Инкремент входного значения"),
        property<&C::GetDelay, &C::SetDelay>(3, "Delay").help("Задержка выполнения следующего такта цикла"),
    });
    return t;
}

int CKuvCycleForCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Цикл FOR");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("Начальное значение переменной цикла"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Импульс"), QStringLiteral("Импульс окончания такта цикла"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, true);
    AddBreakInput();
    AddContact(4, QStringLiteral("Выход"), QStringLiteral("Выходная переменная в тело цикла"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddEndOutput();
    AddPropertyManagerContact();
    return 0;
}

void CKuvCycleForCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x30000)) return;
    px.exchange(QStringLiteral("Количество циклов"), m_quantity, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Инкремент входного значения"), m_increment, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Задержка выполнения следующего такта цикла"), m_delay, std::optional<float>(0.0f));
    if (m_quantity <= 0) m_quantity = 1;
    if (m_delay < 0) m_delay = 0;
}

LRESULT CKuvCycleForCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    m_variable = 0;
    StopLoop();
    return 0;
}

void CKuvCycleForCtrl::Break() {
    m_variable = 0;
    EndLoop();
}

std::int32_t CKuvCycleForCtrl::takeOtherInput(std::int32_t pinNum, std::int32_t parametr) {
    switch (pinNum) {
    case 1:
        if (!m_active) {
            m_variable = bitsFloat(parametr);
            m_counter = 0;
            StartLoop();
        }
        break;
    case 3:
        if (parametr != 0) Break();
        break;
    default:
        break;
    }
    return 0;
}

std::int32_t CKuvCycleForCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    // the base only raises the value events: without them nothing is left to do after the input
    if (m_bValueEvents) [[unlikely]] return refreshWithEvents(sourceWnd, pinNum, helpString, parametr, parametrType);
    if (!m_bRunning) return 0;
    return takeInput(pinNum, parametr);
}

std::int32_t CKuvCycleForCtrl::refreshWithEvents(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) takeInput(pinNum, parametr);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvCycleForCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address record) {
    if (m_bRunning && pinNum == 2 && m_waiting) Next();
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCycleForCtrl, "KuvCycleFor", "{3ECD262A-84E1-44E7-B0D4-B041360BC922}",
                     "{AE721E98-1E5F-4E6D-8061-29E178FAB65F}", "Kuv.CycleFor.1", "Цикл for", 1, 0)
