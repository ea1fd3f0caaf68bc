// Косинус: a one-operand trigonometric block (the module keeps its old name KuvSinus).
#include <ComponentModule.h>
#include <TrigonometryBlock.h>
#include <TrigonometryMath.h>

namespace kuv {

// Describes a block that yields the cosine of one angle: the spec pairs the texts for its input
// and output with trig::cosine, is filled on the first call, and is the same static object for
// later callers.
const TrigonometrySpec& trigonometrySpec() {
    static const TrigonometrySpec spec = [] {
        TrigonometrySpec s;
        s.module = "KuvSinus";
        s.title = "Косинус";
        s.inputName = "Угол";
        s.inputDescription = "Значение угла";
        s.outputName = "Выход";
        s.outputDescription = "Значение косинуса угла";
        s.function = &trig::cosine;
        return s;
    }();
    return spec;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTrigonometryCtrl, "KuvSinus", "{58A98C6F-954E-45E7-A3C9-0B3F9B9BB87B}", "{2716075A-C99F-4D71-B46A-DEB6960651FD}", "Kuv.Cosinus.1", "Косинус", 1, 0)
