// Арккосинус: a one-operand trigonometric block.
#include <ComponentModule.h>
#include <TrigonometryBlock.h>
#include <TrigonometryMath.h>

namespace kuv {

// Describes an arccosine block for the shared control class registered below: the first call fills
// one static TrigonometrySpec, and later calls return the same object. The calculation is passed
// as a pointer to trig::arccosine, and unknownMeansRadians is switched on.
const TrigonometrySpec& trigonometrySpec() {
    static const TrigonometrySpec spec = [] {
        TrigonometrySpec s;
        s.module = "KuvArccosinus";
        s.title = "Арккосинус";
        s.inputName = "Значение";
        s.inputDescription = "Значение арккосинуса";
        s.outputName = "Угол";
        s.outputDescription = "Угол для соответствующего значения косинуса";
        s.function = &trig::arccosine;
        s.unknownMeansRadians = true;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTrigonometryCtrl, "KuvArccosinus", "{095A5FFA-C8F1-4BFF-97D9-876275CD8778}", "{5C7AC95D-88C7-4E20-8423-77A5D36D953F}", "Kuv.Arccosinus.1", "Арккосинус", 1, 0)
