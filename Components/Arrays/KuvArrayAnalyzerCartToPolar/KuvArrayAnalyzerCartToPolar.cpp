// Преобразование координат в полярные: real and imaginary parts to magnitudes and phases (radians).
#include <ArrayBlocks.h>

namespace kuv {

class CKuvArrayAnalyzerCartToPolarCtrl : public CKuvArrayCoordinatesCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The conversion is handed to the base as a function pointer, so this class has no calculation
    // of its own. The IPP function takes real parts, imaginary parts, magnitudes, phases and the
    // length; the pair 3, 4 gives magnitude 5 and phase about 0.927.
    CKuvArrayAnalyzerCartToPolarCtrl() : CKuvArrayCoordinatesCtrl(blockSpec(), &ippsCartToPolar_32f) {}

    static const ArrayBlockSpec& blockSpec() {
        // The four name and help pairs stand in the same order as the function's array parameters;
        // swapping two of them would mislabel the data.
        static const ArrayBlockSpec s =
            coordinatesSpec("Преобразование координат в полярные", "Преобр. координат в полярные",
                            {{"Re(F{ Y })", "Действительные части массива комплексных чисел"},
                             {"Im(F{ Y })", "Мнимые части массива комплексных чисел"},
                             {"Ampl{ Y }", "Выходной массив модулей массива комплексных чисел"},
                             {"Phase{ Y }", "Выходной массив фаз массива комплексных чисел"}});
        return s;
    }
};

// The empty list means that the block adds no properties to those of CKuvBasicOle.
const DispatchTable& CKuvArrayAnalyzerCartToPolarCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerCartToPolar"),
                                 {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCartToPolarCtrl, "KuvArrayAnalyzerCartToPolar",
                 "{365A2D38-0918-47E1-9EF7-BBE0B84797E0}", "{BBD1BCCF-9943-4941-BABE-746B07BC2279}",
                 "Kuv.ArrayAnalyzerCartToPolar.1", "Преобразование координат в полярные")
