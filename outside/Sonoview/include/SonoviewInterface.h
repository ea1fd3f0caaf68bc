#pragma once
// The time-frequency picture control Sonoview as its hosts see it: class and
// dispatch ids with their types. Arrays travel as SAFEARRAYs of R4.
#include <kuv/types.h>

namespace kuv::sonoview {

inline constexpr char16_t SONOVIEW_PROGID[] = u"Sonoview.SonoviewCtrl.1";
inline constexpr char16_t SONOVIEW_CLSID[] = u"{DF59C444-479F-43FA-B427-5D7DBED02944}";

enum : DISPID {
    SONOVIEW_XSTART = 1,         // double: X value at the left edge of the picture
    SONOVIEW_XEND = 2,           // double: X value at the right edge
    SONOVIEW_BLACKWHITE = 3,     // long: grey instead of colours
    SONOVIEW_LINEINTERVAL = 6,   // double: Y distance between two lines
    SONOVIEW_XSCALESTART = 9,    // double: first X value shown
    SONOVIEW_XSCALESPAN = 10,    // double: X range shown
    SONOVIEW_YSCALESTART = 11,   // double: first Y value shown
    SONOVIEW_YSCALESPAN = 12,    // double: Y range shown
    SONOVIEW_POINTS = 13,        // long: values per line
    SONOVIEW_ADDLINE = 14,       // method (float array) -> long: a new line on top
    SONOVIEW_LEVELMODE = 19,     // long: 100 = the levels follow the picture when applied
    SONOVIEW_NONUNIFORM = 24,    // long: the X values of method 39 place the columns
    SONOVIEW_LINES = 25,         // long: lines kept
    SONOVIEW_READOUT = 26,       // method (text): read-out template, values X, Y, Z
    SONOVIEW_CLEAR = 28,         // method (): no lines
    SONOVIEW_TEXTINDEX = 29,     // long: the file text line that 30 addresses
    SONOVIEW_TEXT = 30,          // text: that text line
    SONOVIEW_SAVE = 31,          // method (path) -> long: 0 when the ".gru" file was written
    SONOVIEW_APPLYLEVELS = 33,   // method () -> long
    SONOVIEW_CURSORCOLUMN = 34,  // long, read only
    SONOVIEW_CURSORROW = 35,     // long, read only (0 the newest line)
    SONOVIEW_XVALUES = 39,       // method (float array): X of each column
    SONOVIEW_LOWLEVEL = 40,      // float
    SONOVIEW_HIGHLEVEL = 41,     // float
    SONOVIEW_LOADPICTURE = 46,   // method (float array, long points, long lines) -> long: the whole picture
    SONOVIEW_ALLOWPICTURE = 47,  // long: show the picture of file 48
    SONOVIEW_PICTUREFILE = 48,   // text: a ".gru" file
    SONOVIEW_COPYPICTURE = 50,   // method (): the picture to the clipboard
    SONOVIEW_LINEVALUES = 51,    // method (long line, long count) -> float array (empty for no such line)
    SONOVIEW_DATETIME = 52,      // bool: Y labels as the lines' times of day
    SONOVIEW_STAMPLINE = 53,     // method (double seconds since 1970): time of the newest line
};

} // namespace kuv::sonoview
