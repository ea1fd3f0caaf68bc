// The generator rules that need no family control: device types and addresses,
// the put tolerance, safe codes, contact values, the number menu and the channel report.
#include "GeneratorRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kuv::generator {

// ---- helpers ---------------------------------------------------------------------------------------

const std::vector<std::pair<const char*, std::int32_t>>& DeviceTypeList() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Both lookups below scan this one table, so a new type needs a text and a code not yet
    // used.
    static const std::vector<std::pair<const char*, std::int32_t>> list = {
        {"Kuv D21", 10}, {"Kuv D22", 16}, {"Kuv D23", 17}, {"Kuv D24", 19}, {"KuvM50-U2", 15}, {"KuvM50-U4/8", 14},
    };
    return list;
}

std::optional<std::int32_t> DeviceTypeCode(const QString& text) {
    // Case counts and nothing is trimmed: "Kuv D21" gives 10, "kuv d21" gives no code.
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
    // Number 2, serial 5 and code 10 give 2 + 327680 + 2560 + 100 = 330342. The factors are
    // widened first because a serial from 32768 up, times 65536, exceeds 32 bits.
    return std::int64_t(number) + std::int64_t(serial) * 65536 + std::int64_t(code) * 256 + 100;
}

bool FloatPutChanges(float oldValue, float newValue) {
    // volatile makes each result round to float before the comparison. From 100, a put of 100.005
    // differs by 0.005 against a bound of about 0.01 and is no change; 100.02 is one.
    const volatile float diff = std::fabs(oldValue - newValue);
    const volatile float bound = std::fabs(oldValue + newValue) * 5e-5f;
    return diff > bound;
}

float ContactFloat(std::int32_t word, std::int32_t type, const QString& text, bool* ok) {
    *ok = true;
    switch (type) {
    case VT_KUV_LONG: return float(word);
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN: return bitsFloat(word);
    case VT_KUV_TEXT:
    case VT_KUV_TEXT2: {
        // Only one trailing semicolon is dropped. A text that does not parse returns 0 with *ok
        // false.
        QString t = text.trimmed();
        if (t.endsWith(QLatin1Char(';'))) t.chop(1);
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return t.toFloat(ok);
    }
    default:
        *ok = false;
        return 0;
    }
}

Menu NumberMenu(std::int32_t count, std::int32_t checkedIndex, const QString& prefix) {
    Menu menu;
    const std::int32_t n = std::min(count, kMaxMenuItems);
    for (std::int32_t i = 1; i <= n; ++i) {
        const UINT id = kFirstMenuCommand + UINT(i);
        // The index counts from 0: index 2 checks id 1003, the item numbered 3. The 64-bit sum
        // keeps a huge index from overflowing.
        const bool checked = std::int64_t(id) == std::int64_t(checkedIndex) + 1001;
        menu.append(MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, prefix + QString::number(i));
    }
    return menu;
}

Menu GeneratorMenu(std::int32_t count, std::int32_t checkedIndex, const QString& word) {
    return NumberMenu(count, checkedIndex, word + QLatin1Char(' '));
}

std::int32_t GeneratorCount(CKuvBasicOle& control) {
    std::int32_t count = 0;
    control.fireEvent(EVENT_KUV_GET_MAX_QUAN_DAC, &count);
    return count;
}

void TrackNumberMenu(CKuvBasicOle& control, const Menu& menu) {
    std::int32_t y = 0, x = 0;
    control.fireEvent(EVENT_KUV_GET_SCROLL_POSITION, &y, &x);
    QRect page;
    GetWindowRect(control.m_hParentWnd, &page);
    // Page position minus scroll plus the parent window's origin gives screen coordinates; the
    // added height puts the menu at the control's lower edge.
    const int px = control.m_nLeft - x + page.left();
    const int py = control.m_nTop + control.m_nHeight - y + page.top();
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, px, py, control.hwnd());
}

std::optional<QString> GeneratorChannelText(const QString& word, float channel) {
    // Checked before the cast, since converting NaN or an oversized float to int is undefined.
    // Channel 2.6 gives int(3.1) + 1 = 4.
    if (!std::isfinite(channel) || channel < -0.5f || channel > 1.0e6f) return std::nullopt;
    const int k = int(channel + 0.5f) + 1;
    return word + QLatin1Char(' ') + QString::number(k);
}

std::optional<std::int32_t> FindChannelId(const std::vector<ChannelRequest>& list, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    for (const ChannelRequest& c : list)
        if (c.name == name) return c.id;
    return std::nullopt;
}

std::int32_t UnitSafeCode(double v) {
    // NaN would fail both comparisons below and reach the cast, so it is caught first.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

} // namespace kuv::generator
