// Сумма элементов массива: the sum of the array's elements.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

// Reduces an array to the sum of its elements with a single signal library call, through the
// Reduce hook of the reduction block.
class CKuvArrayAnalyzerSumCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerSumCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Сумма элементов массива", {.keepsInputs = false});
        return s;
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        // The library writes the sum directly into result, {0.5, 1.5, 2} giving 4. A negative
        // status is an error and returns false; a warning, being positive, still counts as a
        // result.
        return ippsSum_32f(x, n, &result, ippAlgHintNone) >= 0;
    }
};

const DispatchTable& CKuvArrayAnalyzerSumCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerSum"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerSumCtrl, "KuvArrayAnalyzerSum", "{38B21FA9-ED64-41AE-8B36-08FF6A072190}",
                 "{F70458AE-7A34-4BC5-A834-7AFD445143AA}", "Kuv.ArrayAnalyzerCtrlSum.1", "Сумма элементов массива")
