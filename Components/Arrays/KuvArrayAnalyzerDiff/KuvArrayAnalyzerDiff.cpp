// Дифференцирование массива: the differences x[i+1] - x[i] (one element fewer).
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        // At least two elements are required because a single one has no neighbour and would leave
        // an empty result.
        static const ArrayBlockSpec s =
            elementwiseSpec("Дифференцирование массива", {.keepsInputs = false, .minimumCount = 2});
        return s;
    }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        // y first receives the array shifted by one and then has the original subtracted in place:
        // 1, 4, 9 becomes 4, 9 and then 3, 5.
        ippsCopy_32f(x + 1, y, n - 1);
        ippsSub_32f_I(x, y, n - 1);
        // The shorter length must be returned, since y holds only n - 1 results.
        return n - 1;
    }
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerDiff", "{B2C371F1-88DB-4576-A8FC-E4E42E546835}",
                 "{50D359FA-936E-48E1-9D30-E6C583CD86E7}", "Kuv.ArrayAnalyzerDiff.1", "Дифференцирование массива")
