// Попадание в диапазон: whether the input lies in [fRangeStart, fRangeEnd], as a logic value.
#include <ComponentModule.h>

#include <cmath>

namespace kuv {

// Compares the last input with two inclusive bounds and sends 1 or 0 on pin 2. The test runs from
// two sides: RefreshData calls it for a new input, and the bound setters call it through
// boundChanged while the scheme is running. Both use the stored m_value, so a changed bound needs
// no new input to take effect.
class CKuvRangeCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30002; }
    std::uint32_t persistThreshold() const override { return 0x30002; }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetRangeStart() const { return m_rangeStart; }
    void SetRangeStart(float v) { m_rangeStart = v; boundChanged(); }
    float GetRangeEnd() const { return m_rangeEnd; }
    void SetRangeEnd(float v) { m_rangeEnd = v; boundChanged(); }

    float m_rangeStart = 0;
    float m_rangeEnd = 0;
    // Starts at zero, so a bound changed in a running scheme before the first input tests 0.
    float m_value = 0;

private:
    void boundChanged();
    // With bounds 2 and 5, an input of 5 gives 1 and 5.1 gives 0. If the start lies above the end,
    // no value passes.
    void sendResult() { SendLong(2, m_value >= m_rangeStart && m_rangeEnd >= m_value ? 1 : 0); }
};

const DispatchTable& CKuvRangeCtrl::staticDispatchTable() {
    using C = CKuvRangeCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRange"), {
        property<&C::GetRangeStart, &C::SetRangeStart>(1, "fRangeStart").help("Начало диапазона")
            .persist(QStringLiteral("Начало диапазона"), Variant(0.0f)),
        property<&C::GetRangeEnd, &C::SetRangeEnd>(2, "fRangeEnd").help("Конец диапазона")
            .persist(QStringLiteral("Конец диапазона"), Variant(0.0f)),
    });
    return t;
}

int CKuvRangeCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Попадание в диапазон");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("Значение на проверку попадания в диапазон"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Результат"), QStringLiteral("Результат проверки на попадание в диапазон"), 1.0f,
               0.5f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvRangeCtrl::boundChanged() {
    // While running a new bound re-evaluates the last value (a NaN gives 0).
    if (m_bRunning) sendResult();
    SetModifiedFlag();
}

std::int32_t CKuvRangeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        m_value = bitsFloat(parametr);
        // The value is stored before this test, so a NaN or infinite input sends nothing now but
        // is still what the next bound change evaluates.
        if (std::isfinite(m_value) && std::isfinite(m_rangeStart) && std::isfinite(m_rangeEnd)) sendResult();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRangeCtrl, "KuvRange", "{F1E4961F-E2A2-43E2-9B79-DA488DEF966B}",
                     "{1FD6DBA6-FA95-412C-A406-AB283A5CD0E9}", "Kuv.Range.1", "Попадание в диапазон", 1, 0)
