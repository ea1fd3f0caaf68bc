// Интегрирование массива: the running trapezoidal integral, optionally without its mean.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

// Transform turns each array into a running sum that starts again from zero, so nothing carries
// over from one array to the next. The step and the mean flag are the only state it reads. Their
// setters, reached through the dispatch table, just store the value and mark the control modified,
// so a change shows from the next Transform on.
class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Интегрирование массива", {.keepsInputs = false});
            r.contacts[1].y = 1.0f / 3.0f;
            return r;
        }();
        return s;
    }

    float GetDTime() const { return m_dTime; }
    // NaN fails the comparison as well, so it also ends as 2e-6 and the stored step stays above
    // zero.
    void SetDTime(float v) { m_dTime = v > 0 ? v : 2e-6f; SetModifiedFlag(); }
    bool GetMeanSubstruction() const { return m_bMeanSubstruction; }
    void SetMeanSubstruction(bool v) { m_bMeanSubstruction = v; SetModifiedFlag(); }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        y[0] = 0;
        // With step 1, x = 2, 4, 6 gives y = 0, 3, 8. y must not share memory with x, since x[i]
        // is read again after y[i] is written.
        for (std::int32_t i = 1; i < n; ++i) y[i] = y[i - 1] + (x[i - 1] + x[i]) * m_dTime * 0.5f;
        if (m_bMeanSubstruction) {
            float mean = 0;
            ippsMean_32f(y, n, &mean, ippAlgHintNone);
            // The mean is that of the integral, not of x: 0, 3, 8 becomes about -3.67, -0.67,
            // 4.33, so y no longer starts at 0.
            ippsSubC_32f_I(mean, y, n);
        }
        return n;
    }

private:
    float m_dTime = 1.0f;
    bool m_bMeanSubstruction = false;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetDTime, &C::SetDTime>(1, "dTime").help("Интервал между отсчетами (сек)"),
        property<&C::GetMeanSubstruction, &C::SetMeanSubstruction>(2, "MeanSubstruction")
            .help("Вычитание постоянной составляющей"),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerInteg", "{8A61F0E0-C1DE-4722-BE85-56067DB66B4D}",
                 "{1C258CE6-6A9D-462F-8C46-FC0F6D585B42}", "Kuv.ArrayAnalyzerInteg.1", "Интегрирование массива")
