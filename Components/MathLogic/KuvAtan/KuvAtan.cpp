// Арктангенс: a two-operand block.
#include <ComponentModule.h>
#include <TwoOperandBlock.h>
#include <TwoOperandMath.h>

namespace kuv {

// Describes a two-operand arctangent block for the shared control class registered below; the
// description is filled on the first call and the same static object is returned afterwards.
const TwoOperandSpec& twoOperandSpec() {
    static const TwoOperandSpec spec = [] {
        TwoOperandSpec s;
        s.module = "KuvAtan";
        s.title = "Арктангенс";
        s.outputDescription = "На выходе арктангенс операнда";
        s.compute = &twoop::arctangent;
        s.pull = PullVariant::None;
        // Input 1 is X and input 2 is Y, the reverse of the argument order of std::atan2(y, x).
        // The reaction and default-value texts below follow the same numbering, so they have to
        // change together.
        s.input1Name = "Вход X";
        s.input1Description = "На вход подается координата X";
        s.input2Name = "Вход Y";
        s.input2Description = "На вход подается координата Y";
        s.reaction1Help = "Реакция на изменение данных на входе X";
        s.reaction2Help = "Реакция на изменение данных на входе Y";
        s.firstHelp = "Значение по умолчанию первого операнда (X)";
        s.secondHelp = "Значение по умолчанию второго операнда (Y)";
        s.persistOwn = false;
        s.outputFlag2 = false;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTwoOperandCtrl, "KuvAtan", "{9DAE2AF7-C388-4709-8FA6-569B1F2D0241}", "{FC049320-8619-4018-A2AB-BFF782FFC4F5}", "Kuv.Atan.1", "Арктангенс", 1, 0)
