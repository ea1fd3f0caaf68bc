// Деление: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a division block for the shared two-operand control, filled once and returned by
// reference. It supplies twoop::division and no pull variant, and leaves the input names and help
// texts at their defaults.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvDivision";
        s.title = "Деление";
        s.outputDescription = "На выходе частное чисел";
        s.compute = &twoop::division;
        s.pull = PullVariant::None;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvDivision", "{2357DBD2-8F95-4C45-98EB-BADB3AB3385E}", "{BBF0F6E6-7F49-492D-9660-AAD6910135C0}", "Kuv.Division.1", "Деление", 1, 0)
