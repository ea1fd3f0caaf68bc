// Размах значений массива: the largest element minus the smallest.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

// Reduces an array to the distance between its extremes through the Reduce hook, using two signal
// library searches over the same elements.
class CKuvArrayAnalyzerSweepCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerSweepCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Разброс значений массива", {.keepsInputs = false});
        return s;
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        float hi = 0, lo = 0;
        // Both searches have to succeed before the difference is taken; result is untouched when
        // either reports an error.
        if (ippsMax_32f(x, n, &hi) < 0 || ippsMin_32f(x, n, &lo) < 0) return false;
        // {-2, 5, 1} gives 5 - (-2) = 7; a single element gives 0.
        result = hi - lo;
        return true;
    }
};

const DispatchTable& CKuvArrayAnalyzerSweepCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerSweep"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerSweepCtrl, "KuvArrayAnalyzerSweep", "{A28592D5-99FD-45AA-9A10-EC8139D8C8F7}",
                 "{8E9A2AA4-917A-4656-A815-D905898D7F48}", "Kuv.ArrayAnalyzerCtrlSweep.1", "Размах значений массива")
