// Вычитание: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a block whose output is the difference of two numbers, pairing its texts with
// twoop::subtraction and PullVariant::Ask; the static spec is built on the first call and returned
// by reference from then on.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvSubtraction";
        s.title = "Вычитание";
        s.outputDescription = "На выходе разность чисел";
        s.compute = &twoop::subtraction;
        s.pull = PullVariant::Ask;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvSubtraction", "{F2AC4705-62C1-49BB-B164-531F7BE5763A}", "{D8D40EE1-5AAA-4B74-86B0-092859730E7F}", "Kuv.Subtraction.1", "Вычитание", 1, 0)
