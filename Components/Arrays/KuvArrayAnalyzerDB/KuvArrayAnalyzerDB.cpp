// Расчет уровня в дБ: factor * log10(x / Referense) for every element.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = elementwiseSpec("Расчет уровня в дБ", {.persistFrom = 0});
        return s;
    }

    float GetReferense() const { return m_reference; }
    // The reference is stored as given and is used as a divisor in Transform.
    void SetReferense(float v) { m_reference = v; RecalculateWhenRunning(); SetModifiedFlag(); }
    float GetFactor() const { return m_factor; }
    void SetFactor(float v) { m_factor = v; RecalculateWhenRunning(); SetModifiedFlag(); }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        // This is 1 / ln 10, about 0.4343, which turns a natural logarithm into a decimal one; it
        // is computed once for all calls.
        static const float invLn10 = float(1.0 / double(float(std::log(10.0))));
        // The input is const, so it is copied first and the remaining steps work in place on y.
        ippsCopy_32f(x, y, n);
        // With the default reference 0.001 and factor 20, an element of 1 becomes 1000, then about
        // 6.908 after the logarithm, 3 after invLn10 and finally 60 dB.
        ippsMulC_32f_I(1.0f / m_reference, y, n);
        // A ratio of 0 gives minus infinity and a negative one NaN; the array is still passed on
        // at full length.
        ippsLn_32f_I(y, n);
        ippsMulC_32f_I(invLn10, y, n);
        // A factor of 20 suits amplitudes, 10 suits powers.
        ippsMulC_32f_I(m_factor, y, n);
        return n;
    }

private:
    // Both defaults are repeated in the persist entries below and must be changed together with
    // them.
    float m_reference = 0.001f;
    float m_factor = 20.0f;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetReferense, &C::SetReferense>(1, "Referense")
            .help("Значение для расчет уровня в дБ")
            .persist("Значение для расчета уровня в дБ", Variant(0.001f)),
        property<&C::GetFactor, &C::SetFactor>(2, "factor")
            .help("Множитель для расчета в дБ")
            .persist("Множитель для расчета в дБ", Variant(20.0f)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerDB", "{A88DCED1-EF02-45CC-9D3C-3F55C73B4461}",
                 "{7B8BAFC9-6FC0-43F8-B428-EB980A658FFF}", "Kuv.ArrayAnalyzerDB.1", "Расчет уровня в дБ")
