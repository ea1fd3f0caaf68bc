// Формировщик массивов (массив-массив): one array made of the arrays on
// contacts 1 and 2 (joined, element by element, correlated, or picked by index),
// sent on contact 3 when an array arrives on an input whose reaction is on.
#include "CombineOps.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

namespace kuv {

// Turns two input arrays into one and keeps the last result for scripts to read. An arriving array
// goes through RefreshData2, which stores it and, if that contact's reaction is on, runs Calculate
// on the inputs as they then stand. Calculate hands both to combine(), which writes straight into
// result buffer 0; the length goes to m_nResultLength and the array to contact 3. GetArraySize and
// GetValueFromIndex read that same buffer and length, so the two must change together.
class CKuvArrayMakerPolyCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The operation texts in the order of their values.
    static constexpr const char* kFormTypes =
        "Тип формировки:Объединение;Поэлементное сложение;Поэлементное вычитание;Поэлементное умножение;"
        "Поэлементное деление;Взаимная корреляция;Поэлементное среднее;Выборка по индексам;Поэлементный максимум;"
        "Поэлементный минимум;Поэлементный максимум (абс. знач.);Поэлементный минимум (абс. знач.);";

    CKuvArrayMakerPolyCtrl() : CKuvArrayBlock(blockSpec(), 2) { addChoice(m_formType); }

    static const ArrayBlockSpec& blockSpec() {
        // Built on the first call and shared by all blocks of this type; the reference handed to
        // the base constructor stays valid because the object is static.
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Формировщик массивов (массив-массив)";
            r.contacts = {arrayInputContact(1, "{ Y1 }", "Массив 1", 1.0f / 3.0f),
                          arrayInputContact(2, "{ Y2 }", "Массив 2", 2.0f / 3.0f),
                          arrayOutputContact(3, "F{ Y1;Y2 }", "Сформированный массив", 0.5f)};
            r.resultBuffers = 1;
            r.forgetOnRunMode = true;
            r.arrayNotice = false;
            return r;
        }();
        return s;
    }

    void ExchangeOwnProperties(PropExchange& px) override {
        // Each group of properties has its own version gate. Where a gate is closed the members
        // are not touched, so a new block keeps the first operation and both reactions on.
        if (versionsReach(0x10000)) {
            std::int32_t op = m_formType.index();
            px.exchange(QStringLiteral("Способ формировки"), op, std::optional<std::int32_t>(0));
            // The exchange works on a plain integer copy; it goes back into the choice only on
            // load or reset, so saving does not alter the selection.
            if (px.isLoading() || px.isResetting()) m_formType.setIndex(op);
        }
        if (versionsReach(0x10001)) {
            px.exchange(QStringLiteral("Реакция на изменение входа 1"), m_bFirstReaction, std::optional<bool>(true));
            px.exchange(QStringLiteral("Реакция на изменение входа 2"), m_bSecondReaction, std::optional<bool>(true));
        }
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // Floats only: the elements of a string array are no numbers.
        if (!KeepArriving(pinNum, data, count, kind)) return 0;
        // A contact with its reaction off still has its array kept. With reaction 1 off and 2 on,
        // an array on contact 1 waits silently and is used when the next one reaches contact 2.
        if (pinNum == 1 ? m_bFirstReaction : m_bSecondReaction) Calculate();
        return 0;
    }

    bool GetFirstReaction() const { return m_bFirstReaction; }
    void SetFirstReaction(bool v) { m_bFirstReaction = v; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_bSecondReaction; }
    void SetSecondReaction(bool v) { m_bSecondReaction = v; SetModifiedFlag(); }
    QString GetFormType() { return m_formType.text(); }
    // Nothing is recalculated here: the new operation takes effect at the next arrival that
    // triggers Calculate.
    void SetFormType(const QString& text) { m_formType.select(text); SetModifiedFlag(); }
    std::uint32_t GetArraySize() const { return results(0) ? std::uint32_t(m_nResultLength) : 0u; }
    // The index counts from 1. For a result of 3 elements, index 3 reads results(0)[2], while 0
    // and 4 give 0.
    float GetValueFromIndex(std::int32_t index) const {
        return results(0) && index >= 1 && index <= m_nResultLength ? results(0)[index - 1] : 0.0f;
    }

protected:
    void Calculate() override {
        float* out = results(0);
        if (!out) return;
        const ArrayInput& x = input(0);
        const ArrayInput& y = input(1);
        const std::int32_t n = combine::combine(m_formType.index(), x.data(), x.count(), y.data(), y.count(), out);
        // combine() returns -1 before writing anything, so the previous result and its length stay
        // readable. A length of 0, from joining two empty arrays, passes this test and is sent.
        if (n < 0) return;   // no result: nothing is sent, not even the previous one
        m_nResultLength = n;
        SendResult(3, out, n);
    }

private:
    // The index of the chosen text is passed to combine() as the Operation with no mapping
    // between: text 7, the choice by indexes, must stay in step with Selection = 7.
    ChoiceProperty m_formType{kFormTypes, combine::Concatenation};
    bool m_bFirstReaction = true;
    bool m_bSecondReaction = true;
    std::int32_t m_nResultLength = 100;
};

const DispatchTable& CKuvArrayMakerPolyCtrl::staticDispatchTable() {
    using C = CKuvArrayMakerPolyCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayMakerPoly"), {
        property<&C::GetFirstReaction, &C::SetFirstReaction>(1, "FirstReaction").help("Реакция на изменение входа 1"),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(2, "SecondReaction").help("Реакция на изменение входа 2"),
        property<&C::GetFormType, &C::SetFormType>(3, "FormType").help("Тип формировки"),
        method<&C::GetArraySize>(4, "GetArraySize").help("Возвращает размер массива"),
        method<&C::GetValueFromIndex>(5, "GetValueFromIndex")
            .params({QStringLiteral("index")})
            .help("Возвращает элемент по указанному индексу от 1 до GetArraySize"),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayMakerPolyCtrl, "KuvArrayMakerPoly", "{795C76F7-94A7-44F9-9432-3BB3E56A888F}",
                 "{EDB9AF7F-6F94-4AB8-9904-31B11407EE15}", "Kuv.ArrayMakerPoly.1",
                 "Формировщик массивов (массив-массив)")
