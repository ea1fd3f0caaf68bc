// Значение элемента массива (числовой): the element at an index, the index set by
// the property or by a value on contact 2.
#include <ArrayBlocks.h>

#include <kuv/numbers.h>

namespace kuv {

class CKuvArrayAnalyzerValueCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerValueCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = reductionSpec("Значение элемента массива");
            r.caption = "Значение элемента массива (числовой)";
            ArrayContactSpec index = arrayInputContact(2, "Индекс", "Индекс требуемого элемента", 2.0f / 3.0f, true);
            index.contactType = IN_SIGNAL;
            index.valueKind = VALUE_LONG;
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив", 1.0f / 3.0f, true), index,
                          floatOutputContact(3, "Число(Yn)", "Выходное значение", 0.5f)};
            return r;
        }();
        return s;
    }

    // Contact 2: the index, the word read as a float and truncated.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 2) {
            m_index = x86Trunc(double(bitsFloat(parametr)));
            if (m_bSecondReaction) Calculate();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    float GetIndexOfValue() const { return float(m_index); }
    void SetIndexOfValue(float v) {
        m_index = x86Trunc(double(v));
        if (m_bRunning && m_bSecondReaction) Calculate();
        SetModifiedFlag();
    }
    bool GetFirstReaction() const { return m_bFirstReaction; }
    void SetFirstReaction(bool v) { m_bFirstReaction = v; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_bSecondReaction; }
    void SetSecondReaction(bool v) { m_bSecondReaction = v; SetModifiedFlag(); }

protected:
    bool EvaluatesOnArrival() const override { return m_bFirstReaction; }
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        if (m_index < 0 || m_index >= n) return false;
        result = x[m_index];
        return true;
    }

private:
    std::int32_t m_index = 0;
    bool m_bFirstReaction = true;
    bool m_bSecondReaction = true;
};

const DispatchTable& CKuvArrayAnalyzerValueCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerValueCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerValue"), {
        property<&C::GetIndexOfValue, &C::SetIndexOfValue>(1, "IndexOfValue")
            .help("Индекс требуемого элемента массива")
            .persist("Индекс требуемого элемента", Variant(std::int32_t(0))),
        property<&C::GetFirstReaction, &C::SetFirstReaction>(2, "FirstReaction")
            .help("Реакция на изменение данных на входе №1")
            .persist("Реакция на изменение первого операнда", Variant(std::int32_t(1))),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(3, "SecondReaction")
            .help("Реакция на изменение данных на входе №2")
            .persist("Реакция на изменение второго операнда", Variant(std::int32_t(1))),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerValueCtrl, "KuvArrayAnalyzerValue", "{3B0881CD-11F0-4E9C-A159-7566A005488A}",
                 "{0F5BEC86-3CB0-44F4-A916-8781F3556671}", "Kuv.ArrayAnalyzerCtrlValue.1",
                 "Значение элемента массива")
