// Цикл while: next-pass pulses until a value reported by the body crosses the threshold.
#include <ComponentModule.h>
#include <LoopBlock.h>

namespace kuv {

class CKuvCycleWhileCtrl : public CKuvLoopCtrl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetValue() const { return m_value; }
    void SetValue(float v) {
        m_value = v;
        SetModifiedFlag();
    }
    QString GetStop();
    void SetStop(const QString& text);

protected:
    void Tick() override { SendRefreshData(4, m_sHelpString, 1, VT_KUV_LONG); }

private:
    void Next(float value);
    void Break();

    // 0: the loop ends when the value reaches the threshold; 1: when it falls to it.
    std::int32_t m_mode = 0;
    float m_value = 0;
    float m_last = 0;
    QString m_textAbove = QStringLiteral("По превышению порога");
    QString m_textBelow = QStringLiteral("По принижению порога");
};

const DispatchTable& CKuvCycleWhileCtrl::staticDispatchTable() {
    using C = CKuvCycleWhileCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCycleWhile"), {
        property<&C::GetValue, &C::SetValue>(1, "Value").help("Порог окончания цикла"),
        property<&C::GetDelay, &C::SetDelay>(2, "Delay").help("Задержка выполнения следующего такта цикла"),
        property<&C::GetStop, &C::SetStop>(3, "Stop").help("Остановка цикла:По превышению порога;По принижению порога;"),
    });
    return t;
}

int CKuvCycleWhileCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Цикл WHILE");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    m_textAbove = Translate(QStringLiteral("По превышению порога"));
    m_textBelow = Translate(QStringLiteral("По принижению порога"));
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс начала цикла"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Значение"), QStringLiteral("Входное значение переменной цикла"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddBreakInput();
    AddContact(4, QStringLiteral("Импульс"), QStringLiteral("Импульс начала следующего такта цикла"), 1.0f,
               1.0f / 3.0f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddEndOutput();
    AddPropertyManagerContact();
    return 0;
}

void CKuvCycleWhileCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x30000)) return;
    px.exchange(QStringLiteral("Порог окончания цикла"), m_value, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Задержка выполнения следующего такта цикла"), m_delay, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Остановка цикла"), m_mode, std::optional<std::int32_t>(0));
    if (m_delay < 0) m_delay = 0;
}

QString CKuvCycleWhileCtrl::GetStop() {
    if (m_mode != 0 && m_mode != 1) m_mode = 0;
    return m_mode == 1 ? m_textBelow : m_textAbove;
}

void CKuvCycleWhileCtrl::SetStop(const QString& text) {
    m_mode = text == m_textBelow ? 1 : 0;
    SetModifiedFlag();
}

LRESULT CKuvCycleWhileCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning && !m_active) return 0;
    // Leaving run always ends the loop with its end pulse.
    Break();
    return 0;
}

void CKuvCycleWhileCtrl::Next(float value) {
    m_last = value;
    ContinueOrEnd(m_mode == 1 ? value > m_value : value < m_value);
}

void CKuvCycleWhileCtrl::Break() {
    m_last = 0;
    EndLoop();
}

std::int32_t CKuvCycleWhileCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) {
        switch (pinNum) {
        case 1:
            if (parametr == 1 && !m_active) StartLoop();
            break;
        case 2:
            if (m_waiting) Next(bitsFloat(parametr));
            break;
        case 3:
            if (parametr != 0) Break();
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCycleWhileCtrl, "KuvCycleWhile", "{59BB271B-6C47-4FAF-9705-22ED07DCDC1E}",
                     "{32D14A96-C14B-42E2-8490-1C1D1DE396C4}", "Kuv.CycleWhile.1", "Цикл while", 1, 0)
