#pragma once
// The digit-display control Dialface as its hosts see it: class, dispatch ids
// with their types, events.
#include <kuv/types.h>

namespace kuv::dialface {

inline constexpr char16_t DIALFACE_PROGID[] = u"Dialface.DialfaceCtrl.1";
inline constexpr char16_t DIALFACE_CLSID[] = u"{1C88ECD4-EA7C-41AC-BD5A-A184CBBED1F5}";

enum : DISPID {
    DIALFACE_FORECOLOR = 5,     // unsigned long (OLE colour): the digits
    DIALFACE_BACKCOLOR = 6,     // unsigned long (OLE colour): the background
    DIALFACE_MAX = 10,          // float: upper limit of the operator's changes
    DIALFACE_MIN = 11,          // float: lower limit
    DIALFACE_VALUE = 12,        // float: the value shown
    DIALFACE_DIGITS = 14,       // 16-bit integer: digits before plus after the point
    DIALFACE_DECIMALS = 15,     // 16-bit integer: digits after the point
};

enum : DISPID {
    DIALFACE_EVENT_CHANGE = 1,        // (double): the value the operator set
    DIALFACE_EVENT_MOUSEMOVE = -606,  // standard MouseMove (short button, short shift, long x, long y)
};

} // namespace kuv::dialface
