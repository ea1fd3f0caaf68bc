#pragma once
// GeneratorRules: the generator rules that need no family control, for every
// component that drives a "DAC_OCX" generator channel (the family, the
// superposition, the input channel). CMakeLists: LIBS kuvgeneratorrules.
// - codes and ids: event 151, hosted code 100, the sine's slot code 101, the
//   Unit control ids, the number menu's command ids and cap;
// - DeviceTypeCode / DeviceTypeText / DeviceTypeList, DeviceAddress;
// - FloatPutChanges (the 5e-5 put tolerance), UnitSafeCode, ContactFloat;
// - the number menu: NumberMenu / GeneratorMenu, GeneratorCount, TrackNumberMenu;
// - the channel report: GeneratorChannelText, ReportedChannelText, FindChannelId.
#include <ComponentModule.h>

#include <kuv/commdlg.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kuv::generator {

constexpr std::int32_t kCodeHosted = 100;   // enter (nonzero) or leave (0) hosted mode
constexpr std::int32_t kCodeSineSlot = 101; // the sine's slot
constexpr DISPID kEventInvokeComponent = 151;

constexpr int kFirstUnitId = 1001;
constexpr int kLastUnitId = 1101;
constexpr UINT kFirstMenuCommand = 1000;
constexpr UINT kLastMenuCommand = 1060;
constexpr int kMaxMenuItems = 60;

// The help texts of the Number, DeviceType and SerialNumber properties.
inline constexpr const char* kNumberHelp = "Номер генератора в системе, начиная с нулевого";
inline constexpr const char* kDeviceTypeHelp = "Тип устройства:Kuv D21;Kuv D22;Kuv D23;Kuv D24;KuvM50-U2;KuvM50-U4/8;";
inline constexpr const char* kSerialHelp = "Серийный номер устройства";

const std::vector<std::pair<const char*, std::int32_t>>& DeviceTypeList();
// The code of an exact text; nullopt for any other text.
std::optional<std::int32_t> DeviceTypeCode(const QString& text);
// The text of a code; empty for any other code.
QString DeviceTypeText(std::int32_t code);
// number + serial * 65536 + code * 256 + 100 when serial > 0 and code > 0, else 0.
std::int64_t DeviceAddress(std::int32_t number, std::int32_t serial, std::int32_t code);
// |old - new| > |old + new| * 5e-5 in single precision.
bool FloatPutChanges(float oldValue, float newValue);
// A float truncated towards zero, clamped to the int range; NaN gives 0.
std::int32_t UnitSafeCode(double v);
// A contact value converted by its type: a long as its value, a float from its bits, a text
// parsed ("1,5;" reads 1.5); *ok false for any other type or a text that is no number.
float ContactFloat(std::int32_t word, std::int32_t type, const QString& text, bool* ok);

// The number menu: min(count, 60) items prefix + n with ids 1000 + n, the checked index's one checked.
Menu NumberMenu(std::int32_t count, std::int32_t checkedIndex, const QString& prefix);
// The same with the items "word n".
Menu GeneratorMenu(std::int32_t count, std::int32_t checkedIndex, const QString& word);
// The number of generator channels in the system (event 120).
std::int32_t GeneratorCount(CKuvBasicOle& control);
// Shows the menu below the control (scroll position from event 159) with the right-button flag.
void TrackNumberMenu(CKuvBasicOle& control, const Menu& menu);

// word + " " + ((int)(channel + 0.5) + 1); nullopt for a channel that is no usable number.
std::optional<QString> GeneratorChannelText(const QString& word, float channel);
// The channel text of the unit's generator channel when GetState answers 0 with state 1.
template <class Unit>
std::optional<QString> ReportedChannelText(Unit& unit, const QString& word) {
    std::int32_t count = 0, state = 0;
    float channel = 0;
    if (unit.GetState(&count, &channel, &state, 1) != 0 || state != 1) return std::nullopt;
    return GeneratorChannelText(word, channel);
}
// The id of the listed channel of that name; nullopt for an empty name or one not listed.
std::optional<std::int32_t> FindChannelId(const std::vector<ChannelRequest>& list, const QString& name);

} // namespace kuv::generator
