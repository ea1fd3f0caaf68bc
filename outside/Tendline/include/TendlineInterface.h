#pragma once
// The trend-graph control Tendline as its hosts see it: class and dispatch ids
// (all methods). Times are OLE dates (days). Arrays go by address (VT_INT_PTR)
// with their count; the control copies them during the call.
#include <kuv/types.h>

namespace kuv::tendline {

inline constexpr char16_t TENDLINE_PROGID[] = u"Tendline.TendlineCtrl.1";
inline constexpr char16_t TENDLINE_CLSID[] = u"{14C1B583-E499-4A6D-B220-E0123DD857C1}";

enum : DISPID {
    TL_TIMEAXIS = 2,        // (R8 start, R8 end, R8 step between values) -> I4; shows start to end
    TL_VIEW = 4,            // (R8 from, R8 to) the part of the time axis shown
    TL_LIMITS = 6,          // (R8 start, R8 end) the whole time axis
    TL_GRIDCOLOR = 11,      // (I4 colour)
    TL_BACKCOLOR = 12,      // (I4)
    TL_PANELCOLOR = 13,     // (I4)
    TL_MARKS = 14,          // (I4) non-zero: values drawn with marks
    TL_VALUES = 15,         // (address of floats, I4 count, I4 0 replace / 1 append)
    TL_PLACE = 16,          // (I4 x, I4 y, I4 width, I4 height)
};

} // namespace kuv::tendline
