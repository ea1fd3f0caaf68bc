// Среднеарифметическое значение массива: the arithmetic mean; an array holding a NaN
// is averaged over its finite elements (NaN when there are none).
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>
#include <limits>

namespace kuv {

class CKuvArrayAnalyzerAverageCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerAverageCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Среднее арифметическое значение", {.keepsInputs = false});
        return s;
    }

protected:
    // Fills result and returns whether it is valid; a negative IPP status from the mean makes it
    // false.
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        int order = 0;
        // The order itself is not used: this call is a probe whose status picks the fast IPP mean
        // or the element-by-element loop below.
        if (ippsMaxOrder_32f(x, n, &order) == ippStsNoErr) return ippsMean_32f(x, n, &result, ippAlgHintNone) >= 0;
        // Summing in double keeps small terms that a float sum would round away. For 1, NaN, 3 the
        // sum is 4 over 2 finite elements, so the result is 2.
        double sum = 0;
        std::int32_t finite = 0;
        for (std::int32_t i = 0; i < n; ++i)
            if (std::isfinite(x[i])) {
                sum += x[i];
                ++finite;
            }
        // A zero count yields NaN without dividing, and the call still reports success.
        result = finite ? float(sum / finite) : std::numeric_limits<float>::quiet_NaN();
        return true;
    }
};

const DispatchTable& CKuvArrayAnalyzerAverageCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerAverage"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerAverageCtrl, "KuvArrayAnalyzerAverage",
                 "{AFF36C2C-FF1A-41C7-98D6-9FA4AC06AB50}", "{2E43864C-6CCB-487D-B585-5E482E076C51}",
                 "Kuv.ArrayAnalyzerCtrlAverage.1", "Среднеарифметическое значение массива")
