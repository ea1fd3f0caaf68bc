// Арксинус: a one-operand trigonometric block.
#include <ComponentModule.h>
#include <TrigonometryBlock.h>
#include <TrigonometryMath.h>

namespace kuv {

// Describes an arcsine block for the shared control class registered below, built once on the
// first call and returned by reference afterwards. The calculation is a pointer to trig::arcsine;
// unknownMeansRadians is not set here and keeps its default.
const TrigonometrySpec& trigonometrySpec() {
    static const TrigonometrySpec spec = [] {
        TrigonometrySpec s;
        s.module = "KuvArcsinus";
        s.title = "Арксинус";
        s.inputName = "Значение";
        s.inputDescription = "Значение арксинуса";
        s.outputName = "Угол";
        s.outputDescription = "Угол для соответствующего значения синуса";
        s.function = &trig::arcsine;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTrigonometryCtrl, "KuvArcsinus", "{83B72C64-865C-4B69-89F5-B92CCFC5938E}", "{F8640AF4-AC12-4F4E-9CD5-632387C93794}", "Kuv.Arcsinus.1", "Арксинус", 1, 0)
