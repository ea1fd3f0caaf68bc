// Степень: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a power block for the shared two-operand control, filled once and returned by
// reference. Input 1 is named as the base and input 2 as the exponent; since the operation is not
// symmetric, these texts must keep to the operand order of twoop::power.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvDegree";
        s.title = "Степень";
        s.outputDescription = "На выходе первый операнд в степени второго";
        s.compute = &twoop::power;
        s.pull = PullVariant::None;
        s.input1Name = "Число";
        s.input1Description = "На вход подается число, возводимое в степень";
        s.input2Name = "Степень";
        s.input2Description = "На вход подается степень, в которую будет возводиться число";
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvDegree", "{6B4C46EC-0850-4C96-8597-2EA613E06520}", "{B6468E12-AC30-431B-95A0-955C28A7C27A}", "Kuv.Degree.1", "Степень", 1, 0)
