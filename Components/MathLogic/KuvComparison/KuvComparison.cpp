// Сравнение: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a greater-or-equal comparison for the shared two-operand control, filled once and
// returned by reference. The function goes into computeLogic, not compute, and the block selects
// PullVariant::Comparison and sets queOnRun to 2.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvComparison";
        s.title = "Сравнение";
        s.outputDescription = "На выходе результат сравнения чисел";
        s.computeLogic = &twoop::greaterOrEqual;
        s.pull = PullVariant::Comparison;
        s.queOnRun = 2;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvComparison", "{22E1DB07-CF27-4DCF-A172-21EA4D588E0C}", "{93A3DED2-2810-4C54-AA7C-CE58D8865088}", "Kuv.Comparison.1", "Сравнение", 1, 0)
