// Наложение маски: number AND mask, both arriving as floats truncated to 32-bit integers.
#include <ComponentModule.h>

#include <kuv/numbers.h>

namespace kuv {

// Masks one number with another and offers the result in two forms: a 0 or 1 word on pin 3 and the
// masked number as a float on pin 4. An input on pin 1 or 2 updates its operand and both results,
// and a reaction flag for that input decides whether they are sent. The properties reach the same
// operands and flags.
class CKuvMaskingCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        const QString title = QStringLiteral("Наложение маски");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        const QString out = QStringLiteral("На выходе результат маскирования");
        AddContact(1, QStringLiteral("Число"), QStringLiteral("На вход подается маскируемое число"), 0.0f, 1.0f / 3.0f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
        AddContact(2, QStringLiteral("Маска"), QStringLiteral("На вход подается маска"), 0.0f, 2.0f / 3.0f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
        AddContact(3, QStringLiteral("Выход"), out, 1.0f, 1.0f / 3.0f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true,
                   true);
        AddContact(4, QStringLiteral("Выход"), out, 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                   true, true);
        AddPropertyManagerContact();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Other pins skip the calculation and go straight to the base class.
        if (pinNum == 1 || pinNum == 2) {
            // NaN and floats beyond 32 bits give INT_MIN, as x86 truncation does.
            (pinNum == 1 ? m_number : m_mask) = x86Trunc(double(bitsFloat(parametr)));
            // With 13.9 and 6.2 the operands are 13 and 6, so the result is 4: pin 3 gets 1 and
            // pin 4 gets 4.0.
            const std::int32_t masked = m_number & m_mask;
            m_logicResult = masked != 0 ? 1 : 0;
            // A float holds 24 significant bits, so a number set as a property can be rounded:
            // 16777217 goes out as 16777216.
            m_maskedValue = float(masked);
            // With the flag off the operand and results are still updated, and they go out when
            // the other input sends.
            if ((pinNum == 1 ? m_firstReaction : m_secondReaction) != 0) send();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    bool GetFirstReaction() const { return m_firstReaction != 0; }
    // True is stored as -1, but the getters test for non-zero, so 1 reads as true too.
    void SetFirstReaction(bool v) { m_firstReaction = v ? -1 : 0; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_secondReaction != 0; }
    void SetSecondReaction(bool v) { m_secondReaction = v ? -1 : 0; SetModifiedFlag(); }
    std::int32_t GetValue() const { return m_number; }
    // Neither recalculates nor sends: the new operand counts from the next value on pin 1 or 2.
    // SetMask works the same way.
    void SetValue(std::int32_t v) { m_number = v; SetModifiedFlag(); }
    std::int32_t GetMask() const { return m_mask; }
    void SetMask(std::int32_t v) { m_mask = v; SetModifiedFlag(); }

private:
    void send() {
        SendRefreshData(3, m_sHelpString, m_logicResult, VT_KUV_LONG);
        // The parameter is a 32-bit integer, so the float travels as its bits with the type beside
        // it.
        SendRefreshData(4, m_sHelpString, floatBits(m_maskedValue), VT_KUV_FLOAT);
    }

    std::int32_t m_logicResult = 0;
    float m_maskedValue = 0;
    std::int32_t m_number = 0;
    std::int32_t m_mask = 0;
    std::int32_t m_firstReaction = 0;
    std::int32_t m_secondReaction = 0;
};

const DispatchTable& CKuvMaskingCtrl::staticDispatchTable() {
    using C = CKuvMaskingCtrl;
    // The reactions persist with a default of 1, while the members start at 0.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMasking"), {
        property<&C::GetFirstReaction, &C::SetFirstReaction>(1, "FirstReaction")
            .persist(QStringLiteral("Реакция на изменение первого операнда"), Variant(std::int32_t(1))),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(2, "SecondReaction")
            .persist(QStringLiteral("Реакция на изменение второго операнда"), Variant(std::int32_t(1))),
        property<&C::GetValue, &C::SetValue>(3, "Value").persist(QStringLiteral("Первый операнд"), Variant(std::int32_t(0))),
        property<&C::GetMask, &C::SetMask>(4, "Mask").persist(QStringLiteral("Второй операнд"), Variant(std::int32_t(0))),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvMaskingCtrl, "KuvMasking", "{69729F13-1327-4DAE-8AE4-3D272DE46A75}", "{24BAD080-60DE-4D6F-A210-90F7D65E117B}", "Kuv.Masking.1", "Наложение маски", 1, 0)
