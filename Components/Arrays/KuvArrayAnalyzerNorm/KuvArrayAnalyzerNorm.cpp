// Нормализация массива: every element divided by the (signed) maximum; a maximum
// of zero or NaN sends nothing.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>

namespace kuv {

// Scales an array by its own largest element through the Transform hook of the map block. The
// maximum is found and checked before the division, and -1 reports that there is no result.
class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = elementwiseSpec("Нормализация массива", {.keepsInputs = false});
        return s;
    }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        float max = 0;
        int index = 0;
        if (ippsMaxIndx_32f(x, n, &max, &index) < 0) return -1;
        // Zero fails as 0 > 0, infinity as inf > inf, and NaN fails every comparison; any other
        // maximum passes.
        if (!(std::fabs(max) > 0.0005f * std::fabs(max))) return -1;   // zero, NaN or infinite
        // Computes (x - 0) / max: {1, -2, 4} gives {0.25, -0.5, 1}. An all-negative {-4, -2} is
        // divided by -2 and gives {2, 1}, so signs and order flip.
        if (ippsNormalize_32f(x, y, n, 0.0f, max) < 0) return -1;
        return n;
    }
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerNorm", "{22FE9804-59C2-4EA8-888F-2A411C4ABA4E}",
                 "{94ADF7B9-FA4F-498C-A83E-F9ED82503070}", "Kuv.ArrayAnalyzerNorm.1", "Нормализация массива")
