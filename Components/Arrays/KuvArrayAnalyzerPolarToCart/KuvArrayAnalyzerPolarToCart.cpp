// Преобразование координат в декартовы: magnitudes and phases (radians) to real and imaginary parts.
#include <ArrayBlocks.h>

namespace kuv {

// Configures the shared coordinates block with the signal library's ippsPolarToCart_32f and the
// names of four contacts. It has no calculation or property of its own; a magnitude of 2 with a
// phase of pi/2 comes out as a real part near 0 and an imaginary part near 2.
class CKuvArrayAnalyzerPolarToCartCtrl : public CKuvArrayCoordinatesCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerPolarToCartCtrl() : CKuvArrayCoordinatesCtrl(blockSpec(), &ippsPolarToCart_32f) {}

    // The contacts are listed in the order of the library function's array arguments: magnitude,
    // phase, real part, imaginary part.
    static const ArrayBlockSpec& blockSpec() {
        // The contact names read exactly so, parentheses included.
        static const ArrayBlockSpec s =
            coordinatesSpec("Преобразование координат в декартовы", "Преобр. координат в декартовы",
                            {{"Ampl{ Y })", "Массив модулей массива комплексных чисел"},
                             {"Phase{ Y }", "Массив фаз массива комплексных чисел"},
                             {"Re(F{ Y }", "Действительные части массива комплексных чисел"},
                             {"Im(F{ Y })", "Мнимые части массива комплексных чисел"}});
        return s;
    }
};

const DispatchTable& CKuvArrayAnalyzerPolarToCartCtrl::staticDispatchTable() {
    // The empty list adds no properties to those of the base table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerPolarToCart"),
                                 {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerPolarToCartCtrl, "KuvArrayAnalyzerPolarToCart",
                 "{B99504CA-CD2F-4C2E-829E-C63F1EB1A197}", "{077DBD40-03D5-4FB3-BC3F-9876EA0A7686}",
                 "Kuv.ArrayAnalyzerPolarToCart.1", "Преобразование координат в декартовы")
