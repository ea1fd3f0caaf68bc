// Умножение: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes the multiplication block for the shared CKuvTwoOperandCtrl, in a spec built once on
// the first call. Unlike KuvLogarithm it picks the Store pull variant and also sets a second
// reaction name and an operand default.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvMultiplication";
        s.title = "Умножение";
        s.outputDescription = "На выходе произведение чисел";
        s.compute = &twoop::product;
        s.pull = PullVariant::Store;
        s.secondReactionName = "SecondRection";
        s.operandDefault = 0.0f;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvMultiplication", "{2467739A-DEED-48B2-BAB5-0CFA28835AA2}", "{9F666437-D155-4895-B1E0-CDA023748336}", "Kuv.Multiplication.1", "Умножение", 1, 0)
