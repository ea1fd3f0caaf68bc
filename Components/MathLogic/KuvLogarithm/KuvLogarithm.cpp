// Логарифм: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes the logarithm block for the shared CKuvTwoOperandCtrl: its texts, its compute function
// and its pull variant. The spec is built once, on the first call. KuvMultiplication defines the
// same function, so the two cannot share a binary.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvLogarithm";
        s.title = "Логарифм";
        s.outputDescription = "На выходе логарифм второго операнда по основанию первого";
        s.compute = &twoop::logarithm;
        s.pull = PullVariant::None;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvLogarithm", "{96FB55B3-FC65-46B4-A3FC-0B9F8DE3C292}", "{9DFC0533-A5E7-4C39-99EB-B93682D0DD17}", "Kuv.Logarithm.1", "Логарифм", 1, 0)
