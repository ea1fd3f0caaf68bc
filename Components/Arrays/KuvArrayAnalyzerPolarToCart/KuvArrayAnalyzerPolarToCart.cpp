// Преобразование координат в декартовы: magnitudes and phases (radians) to real and imaginary parts.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>

namespace kuv {

class CKuvArrayAnalyzerPolarToCartCtrl : public CKuvArrayPairCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerPolarToCartCtrl() : CKuvArrayPairCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = pairSpec("Преобразование координат в декартовы", "Преобр. координат в декартовы");
            // The contact names read exactly so, parentheses included.
            r.contacts = {
                arrayInputContact(1, "Ampl{ Y })", "Массив модулей массива комплексных чисел", 1.0f / 3.0f),
                arrayInputContact(2, "Phase{ Y }", "Массив фаз массива комплексных чисел", 2.0f / 3.0f),
                arrayOutputContact(3, "Re(F{ Y }", "Действительные части массива комплексных чисел", 1.0f / 3.0f),
                arrayOutputContact(4, "Im(F{ Y })", "Мнимые части массива комплексных чисел", 2.0f / 3.0f),
            };
            return r;
        }();
        return s;
    }

protected:
    void Combine(const float* magnitude, std::int32_t nMagnitude, const float* phase, std::int32_t nPhase) override {
        const std::int32_t n = std::min(nMagnitude, nPhase);
        ippsPolarToCart_32f(magnitude, phase, results(0), results(1), n);
        SendResult(3, results(0), n);
        SendResult(4, results(1), n);
    }
};

const DispatchTable& CKuvArrayAnalyzerPolarToCartCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerPolarToCart"),
                                 {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerPolarToCartCtrl, "KuvArrayAnalyzerPolarToCart",
                 "{B99504CA-CD2F-4C2E-829E-C63F1EB1A197}", "{077DBD40-03D5-4FB3-BC3F-9876EA0A7686}",
                 "Kuv.ArrayAnalyzerPolarToCart.1", "Преобразование координат в декартовы")
