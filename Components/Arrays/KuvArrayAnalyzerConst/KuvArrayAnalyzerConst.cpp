// Операция с константой: an arithmetic operation of every element with a constant,
// the constant set by the property or by a value on contact 3.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>

namespace kuv {

class CKuvArrayAnalyzerConstCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The options after the colon are listed in the order of the cases in Transform, so reordering
    // one without the other would change which operation a text selects.
    static constexpr const char* kOperationHelp =
        "Вариант арифметического действия над массивом:Сложение;Вычитание;Умножение;Деление;"
        "Константа в степени элементов массива;Элементы массива в степени константы;"
        "Логарифм элементов массива по основанию константы;";

    // The choice is registered in the constructor body because the member does not exist yet while
    // the base is being constructed.
    CKuvArrayAnalyzerConstCtrl() : CKuvArrayMapCtrl(blockSpec()) { addChoice(m_operation); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Операция с константой");
            ArrayContactSpec constant = arrayInputContact(3, "Константа", "Значение константы", 2.0f / 3.0f, true);
            constant.contactType = IN_SIGNAL;
            constant.valueKind = VALUE_FLOAT;
            // The whole contact list is replaced, which places the constant after the input and
            // output as contact 3, the number RefreshData tests.
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив", 1.0f / 3.0f, true),
                          arrayOutputContact(2, "A{ Y }", "Выходной массив", 0.5f), constant};
            return r;
        }();
        return s;
    }

    // Contact 3: the constant, the word read as a float; the last array is recomputed at once.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 3) {
            m_constant = bitsFloat(parametr);
            // Unlike the property setter, a value from the contact recalculates without the
            // running check and does not mark the control modified.
            Calculate();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    float GetConstant() const { return m_constant; }
    // The value is stored unchecked; what zero, one or a negative constant gives depends on the
    // operation in Transform.
    void SetConstant(float v) { m_constant = v; RecalculateWhenRunning(); SetModifiedFlag(); }
    QString GetOperationType() const { return m_operation.text(); }
    void SetOperationType(const QString& text) { m_operation.select(text); RecalculateWhenRunning(); SetModifiedFlag(); }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        // One copy of the constant serves the whole array.
        const float c = m_constant;
        switch (m_operation.index()) {
        case 0: ippsAddC_32f(x, c, y, n); break;
        case 1: ippsSubC_32f(x, c, y, n); break;
        case 2: ippsMulC_32f(x, c, y, n); break;
        // Division multiplies by the reciprocal, so the last bit can differ from a true x / c.
        // With a constant of 0 the factor is infinite: 5 becomes infinity and 0 becomes NaN.
        case 3: ippsMulC_32f(x, 1.0f / c, y, n); break;
        // The constant is the base here and the exponent in the next case: with constant 2 and
        // element 3 this gives 8 and the next gives 9. Both work in double and round to float at
        // the end.
        case 4: for (std::int32_t i = 0; i < n; ++i) y[i] = float(std::pow(double(c), double(x[i]))); break;
        // A negative element with a fractional constant gives NaN.
        case 5: for (std::int32_t i = 0; i < n; ++i) y[i] = float(std::pow(double(x[i]), double(c))); break;
        // Takes the last option, the logarithm, and any index without a case of its own.
        default: {
            // The change of base needs the constant's logarithm only once. For constant 2 and
            // element 8 it is about 0.903 / 0.301 = 3; an element of 0 gives an infinity, a
            // negative one NaN.
            const float base = float(std::log10(double(c)));
            for (std::int32_t i = 0; i < n; ++i) y[i] = float(std::log10(double(x[i]))) / base;
            break;
        }
        }
        return n;
    }

private:
    // The same default is repeated in the persist entry of the property table, and the two should
    // stay equal.
    float m_constant = 0.0f;
    ChoiceProperty m_operation{kOperationHelp};
};

const DispatchTable& CKuvArrayAnalyzerConstCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerConstCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerConst"), {
        property<&C::GetConstant, &C::SetConstant>(1, "Constant")
            .help("Константа для арифметических действий над массивом")
            .persist("Константа для арифметических действий", Variant(0.0f)),
        property<&C::GetOperationType, &C::SetOperationType>(2, "OperationType")
            .help(QString::fromUtf8(kOperationHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerConstCtrl, "KuvArrayAnalyzerConst", "{AE94042A-9AB7-407B-AD23-02105F36378F}",
                 "{14064B07-C80F-46D4-9281-DE64B41AE464}", "Kuv.ArrayAnalyzerConst.1", "Операция с константой")
