// Среднеквадратичное значение: the RMS of the array, taken over whole half-periods
// (between the first crossing of the mid level and the last crossing back) when
// that part is longer than a third of the array, else over the whole array.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>
#include <vector>

namespace kuv {

class CKuvArrayAnalyzerRMSCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerRMSCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s =
            reductionSpec("Среднеквадратичное значение", {.keepsInputs = false, .minimumCount = 2});
        return s;
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        float hi = 0, lo = 0;
        if (ippsMax_32f(x, n, &hi) < 0 || ippsMin_32f(x, n, &lo) < 0) return false;
        const float mid = (lo + hi) * 0.5f;
        auto state = [&](std::int32_t i) { return x[i] > mid; };
        // The first change of state, and the state it enters.
        std::int32_t start = -1;
        bool entered = state(0);
        for (std::int32_t i = 1; i < n; ++i)
            if (state(i) != state(0)) {
                start = i;
                entered = state(i);
                break;
            }
        // The last element in that state before a change out of it.
        std::int32_t end = -1;
        for (std::int32_t j = n - 2; j >= 0; --j)
            if (state(j) == entered && state(j + 1) != entered) {
                end = j;
                break;
            }
        std::int32_t from = 0, used = n;
        if (end - start > n / 3) {
            from = start;
            used = end - start;
        }
        m_work.assign(x + from, x + from + used);
        float sum = 0;
        if (ippsSqr_32f_I(m_work.data(), used) < 0 || ippsSum_32f(m_work.data(), used, &sum, ippAlgHintNone) < 0)
            return false;
        result = float(std::sqrt(double(sum / float(used))));
        return true;
    }

private:
    std::vector<float> m_work;
};

const DispatchTable& CKuvArrayAnalyzerRMSCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerRMS"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerRMSCtrl, "KuvArrayAnalyzerRMS", "{8DA976A3-19E8-462B-8D34-872BA2A0DB3A}",
                 "{23F4FF9A-7791-4DAF-83C0-C1A001DD7CB7}", "Kuv.ArrayAnalyzerCtrlRMS.1",
                 "Среднеквадратичное значение")
