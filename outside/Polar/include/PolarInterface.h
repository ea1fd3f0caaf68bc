#pragma once
// The polar chart control POLAR as its hosts see it: class and dispatch ids
// with their types. Arrays travel as SAFEARRAYs of R4.
#include <kuv/types.h>

namespace kuv::polar {

inline constexpr char16_t POLAR_PROGID[] = u"POLAR.POLARCtrl.1";
inline constexpr char16_t POLAR_CLSID[] = u"{498044E8-2BB5-4736-A221-0EF37AC06CD7}";

enum : DISPID {
    POLAR_ANGLESTART = 3,    // float: angle of point 0, degrees
    POLAR_ANGLESPAN = 4,     // float: angles the points spread over (360: the full circle)
    POLAR_POINTS = 6,        // long: points per graph
    POLAR_GRID = 8,          // long: rings and spokes drawn
    POLAR_LABELS = 9,        // long: angle and radius labels drawn
    POLAR_GRAPH = 10,        // long: the graph the following calls address
    POLAR_BACKCOLOR = 11,    // unsigned long (OLE colour)
    POLAR_RADIUSSPAN = 12,   // float: values from the start to the outer ring
    POLAR_RADIUSSTART = 13,  // float: the value at the centre
    POLAR_CURSORCOLOR = 18,  // unsigned long (OLE colour)
    POLAR_TEXTCOLOR = 19,    // unsigned long (OLE colour)
    POLAR_GRIDCOLOR = 20,    // unsigned long (OLE colour)
    POLAR_ZEROANGLE = 21,    // float: where angle 0 lies, degrees clockwise from the top
    POLAR_DIRECTION = 23,    // long: 0 angles grow clockwise, else counter-clockwise
    POLAR_GRAPHCOUNT = 27,   // long: graphs
    POLAR_GRAPHCOLOR = 28,   // unsigned long (OLE colour) of the selected graph
    POLAR_VALUEFORMAT = 29,  // method (text) -> long: value read-out template of the selected graph
    POLAR_ANGLEFORMAT = 30,  // method (text) -> long: angle read-out template of the selected graph
    POLAR_VALUES = 32,       // method (float array) -> long: values of the selected graph
    POLAR_COPYPICTURE = 40,  // method (): the picture to the clipboard
    POLAR_COPYDATA = 41,     // method (): the data text to the clipboard
    POLAR_DATATEXT = 42,     // text, read only: the data text that 41 copies
};

} // namespace kuv::polar
