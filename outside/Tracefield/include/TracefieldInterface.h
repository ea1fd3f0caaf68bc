#pragma once
// The chart control Tracefield as its hosts see it: class, dispatch ids with
// their types, events. Graph-wide settings are plain properties; the graph
// addressed by TF_SELECTED takes the per-graph ones (colour, shown, line width,
// data, read-out format).
#include <kuv/types.h>

namespace kuv::tracefield {

inline constexpr char16_t TRACEFIELD_PROGID[] = u"Tracefield.TracefieldCtrl.1";
inline constexpr char16_t TRACEFIELD_CLSID[] = u"{6B0C5E41-3D7A-4F0E-9C2B-8E15A7D4C9F3}";

// At most this many graphs and points per graph.
inline constexpr int TRACEFIELD_MAX_GRAPHS = 1024;
inline constexpr int TRACEFIELD_MAX_POINTS = 500000;

enum : DISPID {
    TF_BACKCOLOR = 1,       // unsigned long (OLE colour): the background
    TF_GRAPHCOLOR = 2,      // unsigned long: colour of the selected graph
    TF_GRIDCOLOR = 3,       // unsigned long: grid lines
    TF_CURSORCOLOR = 4,     // unsigned long: the cursor line
    TF_TEXTCOLOR = 5,       // unsigned long: axes, marks and labels
    TF_MARKCOLOR = 6,       // unsigned long: the cursor's read-out frame
    TF_POINTS = 7,          // long: points per graph (what the data calls read)
    TF_GRAPHS = 8,          // long: number of graphs
    TF_LINETYPE = 9,        // long: 0 steps, 1 straight lines
    TF_ALTFILL = 10,        // long: 1 fills below and above zero in two shades
    TF_XFIRST = 11,         // double: X of the first point (point numbers and uniform X)
    TF_XLAST = 12,          // double: X after the last point
    TF_XSTART = 13,         // double: shown X start
    TF_XLENGTH = 14,        // double: shown X length
    TF_YSTART = 15,         // double: shown Y start (in the Y scale's units: log10 of values, or dB)
    TF_YLENGTH = 16,        // double: shown Y length (the same units)
    TF_CURSOR = 17,         // long: cursor position (point index)
    TF_SELECTED = 18,       // long: the graph the per-graph calls address
    TF_SHOWN = 20,          // long: selected graph shown (1) or hidden (0)
    TF_OPTION21 = 21,       // long
    TF_POINTS2 = 25,        // long: points per graph (kept with TF_POINTS)
    TF_XSCALE = 36,         // long: X scale 0 uniform, 1 logarithmic, 2 fractional-octave
    TF_YSCALE = 37,         // long: Y scale 0 uniform, 1 logarithmic, 2 decibel
    TF_FILLTYPE = 38,       // long: 0 none, 1 positive, 2 alternating
    TF_LINEWIDTH = 39,      // long: line width of the selected graph
    TF_OPTION42 = 42,       // long
    TF_DBREFERENCE = 43,    // double: reference of decibel levels
    TF_YUNIT = 45,          // text
    TF_XUNIT = 46,          // text
    TF_OPTION51 = 51,       // long
    TF_XMODE = 48,          // long: 0 point numbers or uniform X, 1 explicit X values, 2 date-time X values
    TF_HEADERINDEX = 59,    // long: result-file header slot (0 to 5)
    TF_HEADERTEXT = 60,     // text of that slot
    TF_OPTION62 = 62,       // BOOL
    TF_OPTION77 = 77,       // BOOL
};

enum : DISPID {
    TF_NODATA = 27,         // () -> short: nothing to draw
    TF_SETDATA = 28,        // (address of TF_POINTS floats) -> long: data of the selected graph, copied
    TF_SETXFORMAT = 30,     // (text) -> long: X read-out template
    TF_SETYFORMAT = 31,     // (text) -> long: Y read-out template of the selected graph
    TF_SETXVALUES = 32,     // (address of TF_POINTS floats): explicit X values, copied
    TF_COPYPICTURE = 33,    // (): the picture to the clipboard
    TF_SETXTIMES = 52,      // (address of TF_POINTS doubles, OLE dates): date-time X values, copied
    TF_COPYDATA = 56,       // (): the data as tab-separated text to the clipboard
    TF_AUTOSCALEY = 58,     // (): Y range fitted to the shown data
    TF_WRITEFILE = 61,      // (text full name) -> long: result file with the header slots; 0 on success
    TF_SAVEPICTURE = 67,    // (text name) -> long: the picture as a BMP file; 0 on success
};

enum : DISPID {
    TF_EVENT_RANGE = 1,         // (): the operator changed the shown range
    TF_EVENT_COLORS = 2,        // (): the operator changed a graph's colour
    TF_EVENT_MOUSEUP = -607,    // standard MouseUp (short button, short shift, long x, long y)
};

} // namespace kuv::tracefield
