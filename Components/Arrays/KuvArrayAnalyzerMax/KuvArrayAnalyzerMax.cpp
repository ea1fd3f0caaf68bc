// Максимальное значение массива: the largest element of the array, or the index of its first occurrence.
#include <ArrayBlocks.h>

namespace kuv {

// Configures the shared extremum block to look for a maximum: the base receives the block
// description, the text naming the two possible results, and the signal library's ippsMaxIndx_32f,
// which finds the value and its index in one call. The inherited GetType and SetType are published
// as the MaxType property.
class CKuvArrayAnalyzerMaxCtrl : public CKuvArrayExtremumCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // Goes both to the base constructor and to the property help, so the two list the choices in
    // the same order: value, then index.
    static constexpr const char* kTypeHelp =
        "Вариант искомой величины при поиске максимума в массиве:Значение;Индекс в массиве;";

    CKuvArrayAnalyzerMaxCtrl() : CKuvArrayExtremumCtrl(blockSpec(), kTypeHelp, &ippsMaxIndx_32f) {}

    // Static because the constructor calls it before the base part of the object exists.
    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s =
            reductionSpec("Максимальное значение массива", {.inputDescription = "Входной массив для поиска максимума"});
        return s;
    }
};

const DispatchTable& CKuvArrayAnalyzerMaxCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerMaxCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerMax"), {
        property<&C::GetType, &C::SetType>(1, "MaxType").help(QString::fromUtf8(kTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerMaxCtrl, "KuvArrayAnalyzerMax", "{6F14ADE4-CA0A-4A5B-92A7-78DCDB6F5C80}",
                 "{F39152CC-3871-4CDF-BBA0-37E46961510A}", "Kuv.ArrayAnalyzerCtrlMax.1",
                 "Максимальное значение массива")
