// The generator link's rules that need no control: the spec builders, device
// types and addresses, the put tolerance, the number menu and safe codes.
#include "GeneratorLink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kuv::generator {

// ---- spec builders ---------------------------------------------------------------------------------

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
    p.index[1] = kOnPair;
    return p;
}

ParamSpec namedParam(const char* name, DISPID id, const char* help, std::vector<const char*> names, std::int32_t def,
                     std::int32_t index, std::int32_t code) {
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

SendStep sendDerived(std::int32_t index, double (*derive)(const GeneratorParams&)) {
    SendStep s;
    s.kind = SendStep::Derived;
    s.index = index;
    s.derive = derive;
    return s;
}

// ---- helpers ---------------------------------------------------------------------------------------

const std::vector<std::pair<const char*, std::int32_t>>& DeviceTypeList() {
    static const std::vector<std::pair<const char*, std::int32_t>> list = {
        {"Kuv D21", 10}, {"Kuv D22", 16}, {"Kuv D23", 17}, {"Kuv D24", 19}, {"KuvM50-U2", 15}, {"KuvM50-U4/8", 14},
    };
    return list;
}

std::optional<std::int32_t> DeviceTypeCode(const QString& text) {
    for (const auto& [name, code] : DeviceTypeList())
        if (text == QLatin1String(name)) return code;
    return std::nullopt;
}

QString DeviceTypeText(std::int32_t code) {
    for (const auto& [name, c] : DeviceTypeList())
        if (c == code) return QString::fromLatin1(name);
    return {};
}

std::int64_t DeviceAddress(std::int32_t number, std::int32_t serial, std::int32_t code) {
    if (serial <= 0 || code <= 0) return 0;
    return std::int64_t(number) + std::int64_t(serial) * 65536 + std::int64_t(code) * 256 + 100;
}

bool FloatPutChanges(float oldValue, float newValue) {
    const volatile float diff = std::fabs(oldValue - newValue);
    const volatile float bound = std::fabs(oldValue + newValue) * 5e-5f;
    return diff > bound;
}

Menu GeneratorMenu(std::int32_t count, std::int32_t checkedIndex, const QString& word) {
    Menu menu;
    const std::int32_t n = std::min(count, kMaxMenuItems);
    for (std::int32_t i = 1; i <= n; ++i) {
        const UINT id = kFirstMenuCommand + UINT(i);
        const bool checked = std::int64_t(id) == std::int64_t(checkedIndex) + 1001;
        menu.append(MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, word + QLatin1Char(' ') + QString::number(i));
    }
    return menu;
}

std::optional<QString> GeneratorChannelText(const QString& word, float channel) {
    if (!std::isfinite(channel) || channel < -0.5f || channel > 1.0e6f) return std::nullopt;
    const int k = int(channel + 0.5f) + 1;
    return word + QLatin1Char(' ') + QString::number(k);
}

std::int32_t UnitSafeCode(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

} // namespace kuv::generator
