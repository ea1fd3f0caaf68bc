#pragma once
// The line-picker control Linepick as its hosts see it: class, dispatch ids
// with their types, events.
#include <kuv/types.h>

namespace kuv::linepick {

inline constexpr char16_t LINEPICK_PROGID[] = u"Linepick.LinepickCtrl.1";
inline constexpr char16_t LINEPICK_CLSID[] = u"{BDA0E49F-2B2B-463F-AA26-71CDBCB47F1E}";

enum : DISPID {
    LINEPICK_STATUS = 1,        // long: 0 lets nothing be picked
    LINEPICK_FIX = 2,           // long: non-zero makes picks snap to the nearest division mark
    LINEPICK_VALUE = 3,         // double: the marker's value
    LINEPICK_MIN = 4,           // double: value at the scale's start
    LINEPICK_MAX = 5,           // double: value at the scale's end
    LINEPICK_SCALE_KIND = 6,    // long: 2 vertical (start at the bottom), else horizontal (start at the left)
    LINEPICK_MARK = 7,          // long: main divisions
    LINEPICK_LINE = 8,          // long: intermediate divisions in each main one
    LINEPICK_POINT = 9,         // long: non-zero draws small marks between the intermediate ones
    LINEPICK_FONT_SIZE = 11,    // long: points
    LINEPICK_FONT_NAME = 12,    // text
    LINEPICK_UNIT = 13,         // text: drawn at the scale's end
    LINEPICK_BACK_COLOR = 14,   // long (COLORREF)
    LINEPICK_COLOR = 15,        // long (COLORREF): scale, texts and marker
};

enum : DISPID {
    LINEPICK_EVENT_PICK = 1,    // (double): the value the operator picked
};

} // namespace kuv::linepick
