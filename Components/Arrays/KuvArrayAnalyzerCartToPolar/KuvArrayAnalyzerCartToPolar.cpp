// Преобразование координат в полярные: real and imaginary parts to magnitudes and phases (radians).
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>

namespace kuv {

class CKuvArrayAnalyzerCartToPolarCtrl : public CKuvArrayPairCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCartToPolarCtrl() : CKuvArrayPairCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = pairSpec("Преобразование координат в полярные", "Преобр. координат в полярные");
            r.contacts = {
                arrayInputContact(1, "Re(F{ Y })", "Действительные части массива комплексных чисел", 1.0f / 3.0f),
                arrayInputContact(2, "Im(F{ Y })", "Мнимые части массива комплексных чисел", 2.0f / 3.0f),
                arrayOutputContact(3, "Ampl{ Y }", "Выходной массив модулей массива комплексных чисел", 1.0f / 3.0f),
                arrayOutputContact(4, "Phase{ Y }", "Выходной массив фаз массива комплексных чисел", 2.0f / 3.0f),
            };
            return r;
        }();
        return s;
    }

protected:
    void Combine(const float* re, std::int32_t nRe, const float* im, std::int32_t nIm) override {
        const std::int32_t n = std::min(nRe, nIm);
        ippsCartToPolar_32f(re, im, results(0), results(1), n);
        SendResult(3, results(0), n);
        SendResult(4, results(1), n);
    }
};

const DispatchTable& CKuvArrayAnalyzerCartToPolarCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerCartToPolar"),
                                 {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCartToPolarCtrl, "KuvArrayAnalyzerCartToPolar",
                 "{365A2D38-0918-47E1-9EF7-BBE0B84797E0}", "{BBD1BCCF-9943-4941-BABE-746B07BC2279}",
                 "Kuv.ArrayAnalyzerCartToPolar.1", "Преобразование координат в полярные")
