#pragma once
// The vertical-graph control Stackview as its hosts see it: class and dispatch
// ids (all methods). Arrays go by address (VT_INT_PTR) with their count; the
// control copies them during the call.
#include <kuv/types.h>

namespace kuv::stackview {

inline constexpr char16_t STACKVIEW_PROGID[] = u"Stackview.StackviewCtrl.1";
inline constexpr char16_t STACKVIEW_CLSID[] = u"{F5E52001-5525-49FE-9C58-2C065D599519}";

enum : DISPID {
    SV_TIMERANGE = 2,       // (R8 start, R8 end, R8 step) -> I4
    SV_VERTICALAXIS = 3,    // (R8 first, R8 last, I4 points) -> R8 the step between points
    SV_XRANGE = 4,          // (R8 minimum, R8 maximum) visible values
    SV_YRANGE = 5,          // (R8 minimum, R8 maximum) visible positions (top, bottom)
    SV_GRIDCOLOR = 11,      // (UI4)
    SV_BACKCOLOR = 12,      // (UI4)
    SV_PANELCOLOR = 13,     // (UI4)
    SV_SHOWCURSOR = 14,     // (I4) non-zero: the cursor line is drawn
    SV_VALUES = 15,         // (address of floats, I4 count, I4 0 replace / 1 append)
    SV_CURSOR = 16,         // (I4) the cursor's position on the vertical axis
    SV_AUTOSCALEX = 17,     // () visible values fitted to the data
    SV_PLACE = 18,          // (I4 x, I4 y, I4 width, I4 height)
};

} // namespace kuv::stackview
