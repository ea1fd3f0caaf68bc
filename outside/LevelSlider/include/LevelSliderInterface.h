#pragma once
// The level-slider control as its hosts see it: class, dispatch ids with their
// types, events.
#include <kuv/types.h>

namespace kuv::levelslider {

inline constexpr char16_t LEVELSLIDER_PROGID[] = u"LevelSlider.LevelSliderCtrl.1";
inline constexpr char16_t LEVELSLIDER_CLSID[] = u"{729D292B-1070-45B2-A55F-5CF778F02696}";

enum : DISPID {
    LEVELSLIDER_MIN = 12,       // double: value at the left end
    LEVELSLIDER_MAX = 13,       // double: value at the right end
    LEVELSLIDER_VALUE = 14,     // double: the thumb's value (kept as put)
    LEVELSLIDER_STEP = 22,      // double: the move of one key press; moves snap to its multiples (0: no snapping)
};

enum : DISPID {
    LEVELSLIDER_EVENT_CHANGE = 1,   // (double): the value the user moved the slider to
};

} // namespace kuv::levelslider
