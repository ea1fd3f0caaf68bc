// Сравнение: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes an equality test for the shared two-operand control, filled once and returned by
// reference. The function goes into computeLogic, as for a yes-or-no result, and no pull variant
// is used; queOnRun keeps its default.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvEqual";
        s.title = "Сравнение";
        s.outputDescription = "На выходе результат сравнения чисел";
        s.computeLogic = &twoop::equal;
        s.pull = PullVariant::None;
        s.firstHelp = "Значение по умолчанию второго операнда";
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvEqual", "{1BB2E423-C3C2-42E4-A699-7E099A784EB4}", "{E5BA2D28-855B-417F-8880-56577D254823}", "Kuv.Equal.1", "Сравнение", 1, 0)
