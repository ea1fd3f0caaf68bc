// Минимальное значение массива: the smallest element of the array, or the index of its first occurrence.
#include <ArrayBlocks.h>

namespace kuv {

// Configures the shared extremum block to look for a minimum, handing it the block description,
// the choice text and the signal library's ippsMinIndx_32f, which finds the value and its index in
// one call. The inherited GetType and SetType are published as the MinType property.
class CKuvArrayAnalyzerMinCtrl : public CKuvArrayExtremumCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // Shared by the base constructor and the property help; the order of the choices, value then
    // index, has to stay the same for both.
    static constexpr const char* kTypeHelp =
        "Вариант искомой величины при поиске минимума в массиве:Значение;Индекс в массиве;";

    CKuvArrayAnalyzerMinCtrl() : CKuvArrayExtremumCtrl(blockSpec(), kTypeHelp, &ippsMinIndx_32f) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Минимальное значение массива");
        return s;
    }
};

const DispatchTable& CKuvArrayAnalyzerMinCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerMinCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerMin"), {
        property<&C::GetType, &C::SetType>(1, "MinType").help(QString::fromUtf8(kTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerMinCtrl, "KuvArrayAnalyzerMin", "{752B7878-585A-4CFF-B0DA-CD8F2C2BD847}",
                 "{6E8B89AF-4A4C-45CD-8AB1-A3302C7166DE}", "Kuv.ArrayAnalyzerCtrlMin.1",
                 "Минимальное значение массива")
