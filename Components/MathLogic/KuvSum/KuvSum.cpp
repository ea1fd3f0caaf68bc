// Сложение: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a block whose output is the sum of two numbers: twoop::sum does the arithmetic and
// PullVariant::Store is its pull variant, both fixed in one static spec on the first call.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvSum";
        s.title = "Сложение";
        s.outputDescription = "На выходе сумма чисел";
        s.compute = &twoop::sum;
        s.pull = PullVariant::Store;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvSum", "{1C30490E-196E-488E-AC59-53E09CFB7672}", "{8CB978D2-90C6-4AC9-96D4-387729CEF861}", "Kuv.Sum.1", "Сложение", 1, 0)
