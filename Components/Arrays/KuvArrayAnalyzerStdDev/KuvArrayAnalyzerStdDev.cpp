// Среднеквадратическое отклонение: the sample standard deviation (divisor count - 1).
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

// Reduces an array to its sample standard deviation with a single signal library call, through the
// Reduce hook of the reduction block.
class CKuvArrayAnalyzerStdDevCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerStdDevCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        // One element would make the divisor count - 1 zero, hence the minimum of 2.
        static const ArrayBlockSpec s =
            reductionSpec("Среднеквадратическое отклонение", {.keepsInputs = false, .minimumCount = 2});
        return s;
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        // Negative statuses are errors and give no result; warnings are positive and pass. For {1,
        // 2, 3, 4} the squared deviations sum to 5, and the root of 5 / 3 is about 1.29.
        return ippsStdDev_32f(x, n, &result, ippAlgHintNone) >= 0;
    }
};

const DispatchTable& CKuvArrayAnalyzerStdDevCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerStdDev"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerStdDevCtrl, "KuvArrayAnalyzerStdDev",
                 "{573FAF22-61C9-45C0-96B9-BF4B0F49877B}", "{017E5FEB-9D26-46AB-827E-E1A9A8D78BCB}",
                 "Kuv.ArrayAnalyzerCtrlStdDev.1", "Среднеквадратическое отклонение")
