// Арифметика: one of ten two-operand operations, chosen by the property Operation.
#include <ComponentModule.h>
#include <TwoOperandMath.h>

#include <cmath>

namespace kuv {

namespace {

// Keeps two float operands, combines them by the chosen operation and sends the result on contact
// 3. A value on contact 1 or 2 replaces its operand and recalculates at once, but is followed by a
// send only if the reaction flag of that contact is set. The operation is held as an index that
// the name table, the saved data and the switch in compute() share. Changing an operand or the
// operation through a property neither recalculates nor sends; the new setting takes effect when
// the next operand arrives.
constexpr int kOperations = 10;
// The position of a name is its operation code, which is also what gets saved. Reordering the
// names would change the meaning of stored blocks and break the match with the cases in compute().
const char* const kOperationNames[kOperations] = {"Сложение", "Вычитание", "Умножение", "Деление",  "Степень",
                                                  "Логарифм", "Корень",    "Максимум",  "Минимум", "Модуль"};

// The square is rounded to float before it is returned, so the sum in case 9 is a float sum.
float square(float v) { return float(std::pow(double(v), 2.0)); }

} // namespace

class CKuvCalcCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    QString GetOperation();
    void SetOperation(const QString& name);
    bool GetFirstReaction() const { return m_firstReaction != 0; }
    // True is stored as -1 while the initial value is 1, so the flags have to be tested against
    // zero and not compared with 1.
    void SetFirstReaction(bool v) { m_firstReaction = v ? -1 : 0; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_secondReaction != 0; }
    void SetSecondReaction(bool v) { m_secondReaction = v ? -1 : 0; SetModifiedFlag(); }
    // Runs for both operand properties and only marks the block as modified; m_result stays as it
    // was until an operand arrives on a contact.
    void OnOperandChanged() { SetModifiedFlag(); }

    // Index into kOperationNames, 0 to 9. Loading can put other values here, which GetOperation()
    // and compute() each handle.
    std::int32_t m_operation = 0;
    float m_result = 0;
    float m_first = 1.0f;
    float m_second = 1.0f;
    std::int32_t m_firstReaction = 1;
    std::int32_t m_secondReaction = 1;

private:
    void compute();
    void sendResult() { SendFloat(3, m_result); }
};

const DispatchTable& CKuvCalcCtrl::staticDispatchTable() {
    using C = CKuvCalcCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCalc"), {
        property<&C::GetOperation, &C::SetOperation>(1, "Operation")
            .help("Вариант вычислительной операции:Сложение;Вычитание;Умножение;Деление;Степень;Логарифм;Корень;"
                  "Максимум;Минимум;Модуль;"),
        property<&C::GetFirstReaction, &C::SetFirstReaction>(2, "FirstReaction")
            .help("Реакция на изменение данных на входе №1"),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(3, "SecondRaction")
            .help("Реакция на изменение данных на входе №2"),
        property<&C::m_first, &C::OnOperandChanged>(4, "First").help("Значение по умолчанию первого операнда"),
        property<&C::m_second, &C::OnOperandChanged>(5, "Second").help("Значение по умолчанию второго операнда"),
    });
    return t;
}

int CKuvCalcCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Арифметика");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход 1"), QStringLiteral("На вход подается первое число"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Вход 2"), QStringLiteral("На вход подается второе число"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("Выход"), QStringLiteral("На выходе результат действия над числами"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс в ноль"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvCalcCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) {
        // The code is saved, not the name, and is not range-checked at this point.
        px.exchange(QStringLiteral("Действие"), m_operation, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Реакция на изменение первого операнда"), m_firstReaction,
                    std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Реакция на изменение второго операнда"), m_secondReaction,
                    std::optional<std::int32_t>(1));
    }
    // The operands were added in a later version.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Первый операнд"), m_first, std::optional<float>(1.0f));
        px.exchange(QStringLiteral("Второй операнд"), m_second, std::optional<float>(1.0f));
    }
}

// Not const, because a code outside the table is reset to 0 here. That call returns an empty
// string; the next one returns the name of operation 0.
QString CKuvCalcCtrl::GetOperation() {
    if (m_operation < 0 || m_operation >= kOperations) {
        m_operation = 0;
        return QString();
    }
    return QString::fromUtf8(kOperationNames[m_operation]);
}

// The name must match a table entry exactly. An unknown name selects operation 0, addition.
void CKuvCalcCtrl::SetOperation(const QString& name) {
    m_operation = 0;
    for (int i = 0; i < kOperations; ++i) {
        if (name == QString::fromUtf8(kOperationNames[i])) {
            m_operation = i;
            break;
        }
    }
    SetModifiedFlag();
}

// Works only on the stored operands and writes only m_result, so callers store the new operand
// first and decide about sending afterwards.
void CKuvCalcCtrl::compute() {
    const float a = m_first, b = m_second;
    switch (m_operation) {
    case 0: m_result = b + a; break;
    case 1: m_result = a - b; break;
    case 2: m_result = b * a; break;
    case 3: m_result = twoop::division(a, b); break;
    case 4: m_result = twoop::power(a, b); break;
    case 5: m_result = twoop::logarithm(b, a); break;      // log of the first to base the second
    // Root of degree b, taken as a power: a = 8 and b = 3 give 8 to the power 1/3, about 2. A
    // zero, negative or NaN operand gives 0, which also keeps 1 / b away from division by zero.
    case 6: m_result = a > 0 && b > 0 ? float(std::pow(double(a), double(1.0f / b))) : 0.0f; break;
    // Comparisons with NaN are false, so if either operand is NaN this yields b, while the minimum
    // below yields a.
    case 7: m_result = a >= b ? a : b; break;
    case 8: m_result = a >= b ? b : a; break;
    // Length of the vector (a, b): 3 and 4 give 9 + 16 = 25 and a result of 5.
    case 9: m_result = float(std::pow(double(square(b) + square(a)), 0.5)); break;
    default: break;                                          // an unknown code keeps the result
    }
}

std::int32_t CKuvCalcCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        m_first = bitsFloat(parametr);
        compute();
        // The result is already up to date even when it is not sent. With addition and the first
        // reaction off, 5 on contact 1 stays silent, and 3 on contact 2 then sends 8.
        if (m_firstReaction) sendResult();
        break;
    case 2:
        m_second = bitsFloat(parametr);
        compute();
        if (m_secondReaction) sendResult();
        break;
    case 4:
        // Any value on this contact resets, including 0. Nothing is sent, and the operands exposed
        // as First and Second become 0 too, not their initial 1.
        m_first = m_second = m_result = 0;
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCalcCtrl, "KuvCalc", "{F0B8341A-7702-4BD6-8160-DC4C500715C5}",
                     "{F99687EA-2E47-4B78-AB1D-1998C3830719}", "Kuv.Calc.1", "Арифметика", 1, 0)
