#pragma once
// The XYZ plotter control Curveboard as its hosts see it: class and dispatch ids
// with their types. Arrays go by address (VT_INT_PTR); the control copies the
// number of points (id 19) from each during the call.
#include <kuv/types.h>

namespace kuv::curveboard {

inline constexpr char16_t CURVEBOARD_PROGID[] = u"Curveboard.CurveboardCtrl.1";
inline constexpr char16_t CURVEBOARD_CLSID[] = u"{376525A0-3440-49BC-AD04-C810AF37F7F8}";

// Properties.
enum : DISPID {
    CB_BACKCOLOR = 7,        // UI4 colours (0x00BBGGRR)
    CB_GRADSTART = 8,        //   the curve's colour at its first point
    CB_GRADEND = 9,          //   ... at its last point
    CB_GRIDCOLOR = 10,
    CB_TITLECOLOR = 11,      //   the read-out line
    CB_DIGITSCOLOR = 12,     //   axis labels
    CB_CURSORCOLOR = 31,
    CB_XLENGTH = 13,         // R4 shown ranges: length and start
    CB_XSTART = 14,
    CB_YLENGTH = 15,
    CB_YSTART = 16,
    CB_TLENGTH = 17,
    CB_TSTART = 18,
    CB_ZLENGTH = 50,
    CB_ZSTART = 51,
    CB_POINTS = 19,          // I4 points per array
    CB_COORDSYSTEM = 20,     // I4 1 XT, 2 YT, 3 ZT, 4 XY, 5 XZ, 6 YZ, 7 XYT, 8 XZT, 9 YZT, 10 XYZ
    CB_GRID = 21,            // I4 0 none, 1 X, 2 Y, 3 both
    CB_XMIN = 25,            // R4 limits of the operator's zooming
    CB_XMAX = 26,
    CB_YMIN = 27,
    CB_YMAX = 28,
    CB_TMIN = 29,            // R4 the time of the first point
    CB_TMAX = 30,
    CB_MARKS = 32,           // BOOL points drawn as marks
    CB_TIMEAXIS = 33,        // BOOL the time axis labelled in seconds
    CB_JOINED = 34,          // BOOL (kept)
    CB_TIMESTEP = 36,        // R4 time between two points
    CB_MINSPAN = 42,         // R4 the smallest length of a range
    CB_ZMIN = 52,
    CB_ZMAX = 53,
};

// Methods.
enum : DISPID {
    CB_XFORMAT = 1,          // (BSTR) -> I4 read-out templates ("X = %f V")
    CB_YFORMAT = 2,
    CB_TFORMAT = 3,
    CB_ZFORMAT = 49,
    CB_SETX = 5,             // (address of floats) -> I4
    CB_SETY = 6,
    CB_SETZ = 45,
    CB_CLEAR = 24,           // () -> I4 nothing to show
    CB_SETXYZ = 46,          // (three addresses) -> I4
    CB_COPYPICTURE = 54,     // () picture to the clipboard
    CB_AUTOSCALE = 55,       // () ranges fitted to the data
    CB_COPYDATA = 63,        // () points as text to the clipboard
};

} // namespace kuv::curveboard
