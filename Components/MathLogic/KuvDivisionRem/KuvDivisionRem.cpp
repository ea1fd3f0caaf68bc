// Остаток от деления: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a remainder block for the shared two-operand control, filled once and returned by
// reference. It supplies twoop::remainder through compute and no pull variant; input names and
// help texts keep their defaults.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvDivisionRem";
        s.title = "Остаток от деления";
        s.outputDescription = "На выходе остаток от деления чисел";
        s.compute = &twoop::remainder;
        s.pull = PullVariant::None;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvDivisionRem", "{A1B7461B-21B3-4D9E-988A-AA3D07AC73BA}", "{9810204C-657D-40B3-9731-C71CF65C9C10}", "Kuv.DivisionRem.1", "Остаток от деления", 1, 0)
