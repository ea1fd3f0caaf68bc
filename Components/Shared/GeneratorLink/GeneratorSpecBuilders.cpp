// The spec builders of the generator family's descriptions.
#include "GeneratorLink.h"

#include <utility>

namespace kuv::generator {

// The other parameter builders start from this one and then change the kind. The second slot keeps
// kNoIndex and kNoCode until slot2 is called. Texts are held as pointers, so they must outlive the
// spec, as literals do.
ParamSpec floatParam(const char* name, DISPID id, const char* help, float def, std::int32_t index, std::int32_t code) {
    ParamSpec p;
    p.name = name;
    p.dispid = id;
    p.kind = ParamKind::Float;
    p.help = help;
    p.def = def;
    p.index[0] = index;
    p.code[0] = code;
    return p;
}

ParamSpec boolParam(const char* name, DISPID id, const char* help, bool def, std::int32_t index, std::int32_t code) {
    ParamSpec p = floatParam(name, id, help, def ? 1.0f : 0.0f, index, code);
    p.kind = ParamKind::Bool;
    return p;
}

ParamSpec onParam(DISPID id, std::int32_t code) {
    ParamSpec p = boolParam("Activate", id, "Наличие сигнала", false, kOnPair, code);
    p.isOn = true;
    // Both slots switch by the on pair, while code[1] stays kNoCode. A later slot2 call would
    // overwrite this index.
    p.index[1] = kOnPair;
    return p;
}

ParamSpec namedParam(const char* name, DISPID id, const char* help, std::vector<const char*> names, std::int32_t def,
                     std::int32_t index, std::int32_t code) {
    // The default is a position in names, kept as a float: 2 selects the third name.
    ParamSpec p = floatParam(name, id, help, float(def), index, code);
    p.kind = ParamKind::Named;
    p.names = std::move(names);
    return p;
}

ParamSpec textParam(const char* name, DISPID id, const char* help, std::int32_t index, std::int32_t code) {
    ParamSpec p = floatParam(name, id, help, 0.0f, index, code);
    p.kind = ParamKind::Text;
    return p;
}

SendStep sendParam(int param) {
    SendStep s;
    s.kind = SendStep::Param;
    s.param = param;
    return s;
}

SendStep sendValue(std::int32_t index, double value) {
    SendStep s;
    s.kind = SendStep::Value;
    s.index = index;
    s.value = value;
    return s;
}

// derive is a plain function pointer, so a lambda passed here cannot capture; its input is the
// parameter record alone.
SendStep sendDerived(std::int32_t index, double (*derive)(const GeneratorParams&)) {
    SendStep s;
    s.kind = SendStep::Derived;
    s.index = index;
    s.derive = derive;
    return s;
}

} // namespace kuv::generator
