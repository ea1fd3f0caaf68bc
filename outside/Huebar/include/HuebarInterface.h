#pragma once
// The colour-scale control Huebar as its hosts see it: class, dispatch ids with
// their types, events, and the colour ramp that it and the picture beside it share.
#include <kuv/types.h>

#include <QColor>

#include <algorithm>
#include <cmath>

namespace kuv::huebar {

inline constexpr char16_t HUEBAR_PROGID[] = u"Huebar.HuebarCtrl.1";
inline constexpr char16_t HUEBAR_CLSID[] = u"{B263299C-EB45-4D2E-AD9E-8E3A043CDFF2}";

enum : DISPID {
    HUEBAR_LOWLEVEL = 1,    // double: the value at the bottom of the scale
    HUEBAR_HIGHLEVEL = 2,   // double: the value at the top
    HUEBAR_REDRAW = 4,      // method () -> long 0
    HUEBAR_MODE = 8,        // long: 0 the operator's levels, 1 the levels follow the picture
};

enum : DISPID {
    HUEBAR_EVENT_CHANGE = 1,       // (): the operator moved the levels (wheel)
    HUEBAR_EVENT_MOUSEUP = -607,   // standard MouseUp (short button, short shift, long x, long y)
};

// The ramp: t from 0 (lowest) to 1 (highest), dark blue - cyan - yellow - red;
// grey from black to white in black-and-white mode. NaN counts as 0.
inline QColor rampColor(double t, bool grey = false) {
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    if (grey) {
        const int g = int(std::lround(t * 255));
        return QColor(g, g, g);
    }
    struct Stop { double t; int r, g, b; };
    static constexpr Stop stops[] = {
        {0.00, 0, 0, 96}, {0.20, 0, 40, 220}, {0.40, 0, 200, 230},
        {0.60, 120, 230, 40}, {0.80, 250, 210, 0}, {1.00, 200, 0, 0},
    };
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        if (t > stops[i].t) continue;
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const double f = (t - a.t) / (b.t - a.t);
        auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
        return QColor(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    }
    return QColor(stops[std::size(stops) - 1].r, stops[std::size(stops) - 1].g, stops[std::size(stops) - 1].b);
}

} // namespace kuv::huebar
