// The XYZ plotter control "Curveboard.CurveboardCtrl.1".
#include <CurveboardCtrl.h>

#include <ChartDraw.h>
#include <ChartFormat.h>

#include <kuv/registry.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv::curveboard {

namespace {

// This initialiser runs the registration while the library is being loaded, so a host can create
// the control by its ProgID without calling registerCurveboardControl() itself.
const bool g_registered = [] {
    registerCurveboardControl();
    return true;
}();

// Moves each channel linearly from a at f = 0 to b at f = 1 and cuts off the fraction: a channel
// going from 192 to 0 gives 144 at f = 0.25. Alpha is not carried over.
QColor blend(const QColor& a, const QColor& b, double f) {
    return QColor(int(a.red() + (b.red() - a.red()) * f), int(a.green() + (b.green() - a.green()) * f),
                  int(a.blue() + (b.blue() - a.blue()) * f));
}

// Which arrays a coordinate system draws: horizontal, vertical, depth (-1 none; 3 the time).
struct Layout {
    // Indices 0 to 2 select m_data, m_present and m_format. Index 3 has a format but no data
    // array, so code must test for it and use timeOf() before it indexes the data.
    int h, v, d;
};

// System 1 and every number not listed here fall to the default, X against time. A depth of -1
// selects the flat view in draw(); 7 to 10 give the oblique one.
Layout layoutOf(int system) {
    switch (system) {
    case 2: return {3, 1, -1};
    case 3: return {3, 2, -1};
    case 4: return {0, 1, -1};
    case 5: return {0, 2, -1};
    case 6: return {1, 2, -1};
    case 7: return {0, 1, 3};
    case 8: return {0, 2, 3};
    case 9: return {1, 2, 3};
    case 10: return {0, 1, 2};
    default: return {3, 0, -1};
    }
}

// Indexed by the same axis numbers as Layout, so the order must stay X, Y, Z, T.
const char* const kAxisNames[] = {"X", "Y", "Z", "T"};

} // namespace

void registerCurveboardControl() {
    registerStandinClass<CurveboardCtrl>(QString::fromUtf16(CURVEBOARD_PROGID));
    (void)g_registered;
}

const CLSID& CurveboardCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(CURVEBOARD_CLSID));
    return id;
}

// Built on the first call and shared by all instances. MinSpan is bound without repaint: draw()
// does not read it, and it takes effect at the next Autoscale.
const DispatchTable& CurveboardCtrl::staticDispatchTable() {
    using C = CurveboardCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DCurveboard"), {
        property<&C::m_back, &C::repaint>(CB_BACKCOLOR, "BackColor"),
        property<&C::m_gradStart, &C::repaint>(CB_GRADSTART, "StartGraphColor"),
        property<&C::m_gradEnd, &C::repaint>(CB_GRADEND, "EndGraphColor"),
        property<&C::m_grid, &C::repaint>(CB_GRIDCOLOR, "GridColor"),
        property<&C::m_title, &C::repaint>(CB_TITLECOLOR, "LegendColor"),
        property<&C::m_digits, &C::repaint>(CB_DIGITSCOLOR, "DigitsColor"),
        property<&C::m_cursorColor, &C::repaint>(CB_CURSORCOLOR, "CursorColor"),
        property<&C::m_xLen, &C::repaint>(CB_XLENGTH, "XLength"),
        property<&C::m_xStart, &C::repaint>(CB_XSTART, "XStart"),
        property<&C::m_yLen, &C::repaint>(CB_YLENGTH, "YLength"),
        property<&C::m_yStart, &C::repaint>(CB_YSTART, "YStart"),
        property<&C::m_tLen, &C::repaint>(CB_TLENGTH, "TLength"),
        property<&C::m_tStart, &C::repaint>(CB_TSTART, "TStart"),
        property<&C::m_zLen, &C::repaint>(CB_ZLENGTH, "ZLength"),
        property<&C::m_zStart, &C::repaint>(CB_ZSTART, "ZStart"),
        property<&C::m_points, &C::repaint>(CB_POINTS, "Points"),
        property<&C::m_system, &C::repaint>(CB_COORDSYSTEM, "CoordinateSystem"),
        property<&C::m_gridKind, &C::repaint>(CB_GRID, "Grid"),
        property<&C::m_xMin>(CB_XMIN, "XMin"),
        property<&C::m_xMax>(CB_XMAX, "XMax"),
        property<&C::m_yMin>(CB_YMIN, "YMin"),
        property<&C::m_yMax>(CB_YMAX, "YMax"),
        property<&C::m_tMin, &C::repaint>(CB_TMIN, "TMin"),
        property<&C::m_tMax, &C::repaint>(CB_TMAX, "TMax"),
        property<&C::m_zMin>(CB_ZMIN, "ZMin"),
        property<&C::m_zMax>(CB_ZMAX, "ZMax"),
        property<&C::m_marks, &C::repaint>(CB_MARKS, "Marks"),
        property<&C::m_timeAxis, &C::repaint>(CB_TIMEAXIS, "TimeAxis"),
        property<&C::m_joined, &C::repaint>(CB_JOINED, "Joined"),
        property<&C::m_timeStep, &C::repaint>(CB_TIMESTEP, "TimeStep"),
        property<&C::m_minSpan>(CB_MINSPAN, "MinSpan"),
        method<&C::SetXFormat>(CB_XFORMAT, "SetXFormat"),
        method<&C::SetYFormat>(CB_YFORMAT, "SetYFormat"),
        method<&C::SetTFormat>(CB_TFORMAT, "SetTFormat"),
        method<&C::SetZFormat>(CB_ZFORMAT, "SetZFormat"),
        method<&C::SetX>(CB_SETX, "SetXData"),
        method<&C::SetY>(CB_SETY, "SetYData"),
        method<&C::SetZ>(CB_SETZ, "SetZData"),
        method<&C::Clear>(CB_CLEAR, "ClearData"),
        method<&C::SetXYZ>(CB_SETXYZ, "SetXYZData"),
        method<&C::CopyPicture>(CB_COPYPICTURE, "CopyPicture"),
        method<&C::Autoscale>(CB_AUTOSCALE, "Autoscale"),
        method<&C::CopyData>(CB_COPYDATA, "CopyData"),
    });
    return t;
}

// ---- data -------------------------------------------------------------------------------------------

int CurveboardCtrl::count() const {
    // Points is a wish of the host, not the size of the arrays, so it is first limited to
    // 0..kMaxPoints and then to the shortest array present. With Points at 100, 100 values in X
    // and 80 in Y, the result is 80.
    std::size_t n = std::size_t(std::clamp(m_points, 0, kMaxPoints));
    bool any = false;
    for (int a = 0; a < 3; ++a)
        if (m_present[a]) {
            // Points can be raised after the arrays were copied; this minimum keeps the loops that
            // run to count() inside every array that is present.
            n = std::min(n, m_data[a].size());
            any = true;
        }
    // Without any array there are no points, even with Points set: time alone draws nothing.
    return any ? int(n) : 0;
}

// The address must point to at least n readable floats, so the host has to set Points before it
// hands over an array. The values are copied here, and the host may reuse its buffer after the
// call. Raising Points later does not fetch more values; the array has to be set again.
std::int32_t CurveboardCtrl::take(int axis, Address a) {
    const int n = std::clamp(m_points, 0, kMaxPoints);
    if (!a.value) {
        m_data[axis].clear();
        // An absent array drops out of count(), whereas a present but empty one would hold the
        // count at 0 for the other axes too.
        m_present[axis] = false;
    } else {
        const float* src = reinterpret_cast<const float*>(a.value);
        m_data[axis].assign(src, src + n);
        m_present[axis] = true;
    }
    repaint();
    return 0;
}

// One Points value applies to all three arrays, and a null address removes the array of that axis.
std::int32_t CurveboardCtrl::SetXYZ(Address x, Address y, Address z) {
    take(0, x);
    take(1, y);
    take(2, z);
    return 0;
}

std::int32_t CurveboardCtrl::Clear() {
    for (int a = 0; a < 3; ++a) {
        m_data[a].clear();
        m_present[a] = false;
    }
    // Back to following the last point. take() leaves the cursor alone, so a picked index survives
    // new data but not a clear.
    m_cursor = -1;
    repaint();
    return 0;
}

double CurveboardCtrl::startOf(int axis) const {
    switch (axis) {
    case 0: return m_xStart;
    case 1: return m_yStart;
    case 2: return m_zStart;
    default: return m_tStart;
    }
}

// The result is positive and finite whatever the host has put: a length of 0, a negative one or
// NaN counts as 1, so that an axis is not built with an empty or reversed range.
double CurveboardCtrl::lengthOf(int axis) const {
    double len;
    switch (axis) {
    case 0: len = m_xLen; break;
    case 1: len = m_yLen; break;
    case 2: len = m_zLen; break;
    default: len = m_tLen; break;
    }
    return std::isfinite(len) && len > 0 ? len : 1.0;
}

// Fits start and length of each present array to its finite values with a margin of 5 percent on
// both sides. Values from 10 to 30 have a span of 20 and a margin of 1, which gives start 9 and
// length 22. Without points the ranges stay as they are.
void CurveboardCtrl::Autoscale() {
    const int n = count();
    if (n > 0) {
        float* starts[] = {&m_xStart, &m_yStart, &m_zStart};
        float* lens[] = {&m_xLen, &m_yLen, &m_zLen};
        for (int a = 0; a < 3; ++a) {
            if (!m_present[a]) continue;
            // The limits start out reversed, so if no finite value follows, lo <= hi stays false
            // and the axis keeps its old range.
            float lo = INFINITY, hi = -INFINITY;
            for (int i = 0; i < n; ++i) {
                const float v = m_data[a][std::size_t(i)];
                // A single NaN or infinity would otherwise spoil the range of the whole axis.
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (!(lo <= hi)) continue;
            float span = hi - lo;
            // A constant curve has no span to take a share of, so the margin comes from its value,
            // at least 0.5. A constant 4 gives start 3.5 and length 1; a constant 100 gives start
            // 95 and length 10.
            const float margin = span > 0 ? span * 0.05f : std::max(std::fabs(lo) * 0.05f, 0.5f);
            lo -= margin;
            // The start has moved down by one margin, so the length grows by two. If MinSpan is
            // larger still, the extra length lies at the upper end, because the start is not moved
            // again.
            span += 2 * margin;
            *starts[a] = lo;
            *lens[a] = std::max(span, std::max(m_minSpan, 1e-6f));
        }
        // Time gets no margin: the range runs from the first point to the last. With one point the
        // difference is 0 and the smallest allowed span takes its place.
        m_tStart = float(timeOf(0));
        m_tLen = std::max(float(timeOf(n - 1) - timeOf(0)), std::max(m_minSpan, 1e-6f));
    }
    repaint();
}

int CurveboardCtrl::cursor() const {
    const int n = count();
    if (n == 0) return -1;
    // The stored index is checked on every read and never corrected. A cursor at 90 shows point 49
    // while there are 50 points, and point 90 again once there are enough.
    return m_cursor < 0 || m_cursor >= n ? n - 1 : m_cursor;
}

// One part for each axis of the current layout, in the order horizontal, vertical, depth. In
// system 4 without templates, X 1.5 and Y 2 read "X = 1.5    Y = 2".
QString CurveboardCtrl::readout() const {
    const int i = cursor();
    if (i < 0) return {};
    const Layout l = layoutOf(m_system);
    QStringList parts;
    for (int axis : {l.h, l.v, l.d}) {
        if (axis < 0) continue;
        // The 0.0 only keeps an absent array from being indexed; the next line then leaves that
        // axis out.
        const double value = axis == 3 ? timeOf(i) : (m_present[axis] ? double(m_data[axis][std::size_t(i)]) : 0.0);
        if (axis < 3 && !m_present[axis]) continue;
        const QString& f = m_format[axis];
        parts << (f.isEmpty() ? QStringLiteral("%1 = %2").arg(QLatin1String(kAxisNames[axis])).arg(value)
                              : chart::RenderReadout(f, value).trimmed());
    }
    return parts.join(QStringLiteral("    "));
}

// Each line holds the time and then every present array in the order X, Y, Z, whether or not the
// coordinate system draws it. An absent array leaves no empty column: with X and Z only, Z is the
// third column.
QString CurveboardCtrl::dataText() const {
    QString out;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        out += QString::number(timeOf(i), 'f', 6);
        for (int a = 0; a < 3; ++a)
            if (m_present[a]) out += u'\t' + QString::number(double(m_data[a][std::size_t(i)]), 'f', 6);
        out += QStringLiteral("\r\n");
    }
    return out;
}

// ---- clipboard ----------------------------------------------------------------------------------

void CurveboardCtrl::CopyPicture() {
    // The picture is drawn anew from the current properties, not taken from the screen.
    if (QClipboard* c = QApplication::clipboard()) c->setImage(render());
}

void CurveboardCtrl::CopyData() {
    if (QClipboard* c = QApplication::clipboard()) c->setText(dataText());
}

// ---- face ---------------------------------------------------------------------------------------

QImage CurveboardCtrl::render(QSize size) const {
    // The window and the copied picture both go through draw(), so a change there shows in both.
    return filledFaceImage(size, QSize(320, 240), chart::colorOf(m_back), [this](QPainter& p, QSize s) { draw(p, s); });
}

// Draws the flat or the oblique view first and the read-out line last, so that the text lies on
// top. It takes everything from the members and the given size and changes no state, which lets
// render() use it for any size.
void CurveboardCtrl::draw(QPainter& p, QSize size) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0, 0, size.width(), size.height());
    const QColor back = chart::colorOf(m_back);
    const QColor panel = back.darker(104);
    const Layout l = layoutOf(m_system);
    const int n = count();
    const QColor c0 = chart::colorOf(m_gradStart), c1 = chart::colorOf(m_gradEnd);
    chart::BoxColors colors{back, panel, chart::colorOf(m_grid), chart::colorOf(m_digits), chart::colorOf(m_digits)};
    // Grid 1 sets only gridH, 2 only gridV, 0 neither; 3 and any value outside 0..3 set both.
    const bool gridH = m_gridKind == 1 || m_gridKind == 3 || m_gridKind < 0 || m_gridKind > 3;
    const bool gridV = m_gridKind == 2 || m_gridKind == 3 || m_gridKind < 0 || m_gridKind > 3;
    // Call this only when drawable holds and with i below count(): it indexes the array without
    // checking that it is present.
    auto valueOf = [&](int axis, int i) {
        return axis == 3 ? timeOf(i) : double(m_data[axis][std::size_t(i)]);
    };
    auto axisOf = [&](int axis) {
        chart::Axis a;
        a.lo = startOf(axis);
        a.hi = a.lo + lengthOf(axis);
        return a;
    };
    // Every axis of the layout needs data or must be the time. Otherwise the axes and labels are
    // still drawn, but no curve and no cursor.
    const bool drawable = n > 0 && (l.h == 3 || m_present[l.h]) && (l.v == 3 || m_present[l.v]) &&
                          (l.d < 0 || l.d == 3 || m_present[l.d]);
    // The read-out line at the top.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);

    if (l.d < 0) {
        // pickCursor() builds its box with the same margins. Change them in both places, or clicks
        // will select points away from where they are drawn.
        const QRectF box = chart::plotBoxIn(face, 56, 22, 20, 12);
        const chart::Axis ax = axisOf(l.h), ay = axisOf(l.v);
        chart::drawPlotBox(p, box, ax, ay, gridH, gridV, colors, face);
        p.setPen(colors.digits);
        p.drawText(QRectF(box.right() - 30, box.bottom() - 16, 28, 14), Qt::AlignRight,
                   QLatin1String(kAxisNames[l.h]));
        p.drawText(QRectF(box.left() + 3, box.top() + 2, 28, 14), Qt::AlignLeft, QLatin1String(kAxisNames[l.v]));
        if (drawable) {
            // Points outside the axis ranges may map outside the box, so the curve is clipped to
            // it. The restore at the end lifts the clip again for the read-out line above the box.
            p.save();
            p.setClipRect(box);
            // A path has one pen colour, so the gradient is made of up to 64 pieces, each with its
            // own colour.
            const int pieces = std::min(n, 64);
            for (int k = 0; k < pieces; ++k) {
                // Each piece ends where the next begins, so every point belongs to exactly one.
                // With 100 points and 64 pieces, piece 0 holds point 0 and piece 1 holds points 1
                // and 2.
                const int from = int(std::int64_t(n) * k / pieces), to = int(std::int64_t(n) * (k + 1) / pieces);
                QPainterPath path;
                // Every piece but the first starts at the last point of the one before; without
                // this there would be gaps between the colours.
                for (int i = std::max(0, from - 1); i < to; ++i) {
                    const QPointF pt(ax.map(valueOf(l.h, i), box.left(), box.right()),
                                     ay.map(valueOf(l.v, i), box.bottom(), box.top()));
                    if (i == std::max(0, from - 1)) path.moveTo(pt);
                    else path.lineTo(pt);
                }
                // A single piece takes the end colour, which also avoids dividing by zero.
                const QColor c = blend(c0, c1, pieces > 1 ? double(k) / (pieces - 1) : 1.0);
                p.setPen(QPen(c, 1.3));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                // A lone point makes no line, so it gets a dot even with Marks off. The dots start
                // at from, not one earlier, so that none is drawn twice.
                if (m_marks || n == 1) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(c);
                    const double r = n > 200 ? 1.3 : 2.5;
                    for (int i = from; i < to; ++i)
                        p.drawEllipse(QPointF(ax.map(valueOf(l.h, i), box.left(), box.right()),
                                              ay.map(valueOf(l.v, i), box.bottom(), box.top())), r, r);
                }
            }
            const int ci = cursor();
            const QPointF cp(ax.map(valueOf(l.h, ci), box.left(), box.right()),
                             ay.map(valueOf(l.v, ci), box.bottom(), box.top()));
            p.setPen(QPen(chart::colorOf(m_cursorColor), 1, Qt::DashLine));
            p.drawLine(QPointF(cp.x(), box.top()), QPointF(cp.x(), box.bottom()));
            p.setPen(QPen(chart::colorOf(m_cursorColor), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(cp, 4, 4);
            p.restore();
        }
    } else {
        // Three axes in an oblique view: depth runs up to the right.
        p.fillRect(face, panel);
        const QRectF area = face.adjusted(40, 24, -20, -26);
        // Depth takes 32 percent of the area each way and the front face keeps the rest: an area
        // of 400 by 300 gives a depth of 128 by 96 and a front of 272 by 204.
        const double depthX = area.width() * 0.32, depthY = area.height() * 0.32;
        const QRectF front(area.left(), area.top() + depthY, area.width() - depthX, area.height() - depthY);
        const chart::Axis ax = axisOf(l.h), ay = axisOf(l.v), ad = axisOf(l.d);
        // Each value becomes a share of its axis. The first two place the point on the front face,
        // and the depth share then shifts it right and up, by the full depthX and depthY at the
        // far end.
        auto project = [&](double a, double b, double c) {
            const double fx = ax.map(a, 0, 1), fy = ay.map(b, 0, 1), fd = ad.map(c, 0, 1);
            return QPointF(front.left() + fx * front.width() + fd * depthX, front.bottom() - fy * front.height() - fd * depthY);
        };
        // The three back walls.
        QPolygonF back3{project(ax.lo, ay.lo, ad.hi), project(ax.hi, ay.lo, ad.hi), project(ax.hi, ay.hi, ad.hi),
                        project(ax.lo, ay.hi, ad.hi)};
        QPolygonF floor{project(ax.lo, ay.lo, ad.lo), project(ax.hi, ay.lo, ad.lo), project(ax.hi, ay.lo, ad.hi),
                        project(ax.lo, ay.lo, ad.hi)};
        QPolygonF side{project(ax.lo, ay.lo, ad.lo), project(ax.lo, ay.lo, ad.hi), project(ax.lo, ay.hi, ad.hi),
                       project(ax.lo, ay.hi, ad.lo)};
        p.setPen(QPen(colors.frame, 1));
        // The walls are filled, so they must come before the grid, the labels and the curve.
        for (const QPolygonF& wall : {back3, floor, side}) {
            p.setBrush(back);
            p.drawPolygon(wall);
        }
        QPen gridPen(colors.grid, 1, Qt::DotLine);
        const auto tx = chart::niceTicks(ax.lo, ax.hi, 5), ty = chart::niceTicks(ay.lo, ay.hi, 5),
                   td = chart::niceTicks(ad.lo, ad.hi, 4);
        // tickText() gets the distance between neighbouring marks with each value; 0 stands for an
        // axis with fewer than two marks.
        const double sx = tx.size() > 1 ? tx[1] - tx[0] : 0, sy = ty.size() > 1 ? ty[1] - ty[0] : 0,
                     sd = td.size() > 1 ? td[1] - td[0] : 0;
        font.setPixelSize(10);
        p.setFont(font);
        for (double v : tx) {
            // The lines of a horizontal mark run back along the floor and then up the back wall.
            // The labels are drawn whether or not the grid is on.
            if (gridH) {
                p.setPen(gridPen);
                p.drawLine(project(v, ay.lo, ad.lo), project(v, ay.lo, ad.hi));
                p.drawLine(project(v, ay.lo, ad.hi), project(v, ay.hi, ad.hi));
            }
            p.setPen(colors.digits);
            const QPointF q = project(v, ay.lo, ad.lo);
            p.drawText(QRectF(q.x() - 30, q.y() + 2, 60, 12), Qt::AlignHCenter, chart::tickText(v, sx));
        }
        for (double v : ty) {
            if (gridV) {
                p.setPen(gridPen);
                p.drawLine(project(ax.lo, v, ad.lo), project(ax.lo, v, ad.hi));
                p.drawLine(project(ax.lo, v, ad.hi), project(ax.hi, v, ad.hi));
            }
            p.setPen(colors.digits);
            const QPointF q = project(ax.lo, v, ad.lo);
            p.drawText(QRectF(q.x() - 40, q.y() - 6, 37, 12), Qt::AlignRight | Qt::AlignVCenter, chart::tickText(v, sy));
        }
        for (double v : td) {
            // Depth has no grid setting of its own; its lines appear when either of the other two
            // is on.
            if (gridH || gridV) {
                p.setPen(gridPen);
                p.drawLine(project(ax.lo, ay.lo, v), project(ax.hi, ay.lo, v));
                p.drawLine(project(ax.lo, ay.lo, v), project(ax.lo, ay.hi, v));
            }
            p.setPen(colors.digits);
            const QPointF q = project(ax.hi, ay.lo, v);
            p.drawText(QRectF(q.x() + 3, q.y() - 6, 50, 12), Qt::AlignLeft | Qt::AlignVCenter, chart::tickText(v, sd));
        }
        p.setPen(colors.digits);
        const QPointF ex = project(ax.hi, ay.lo, ad.lo), ey = project(ax.lo, ay.hi, ad.lo), ed = project(ax.hi, ay.lo, ad.hi);
        p.drawText(QRectF(ex.x() - 14, ex.y() + 12, 14, 12), Qt::AlignRight, QLatin1String(kAxisNames[l.h]));
        p.drawText(QRectF(ey.x() - 14, ey.y() - 14, 14, 12), Qt::AlignRight, QLatin1String(kAxisNames[l.v]));
        p.drawText(QRectF(ed.x() + 4, ed.y() - 16, 14, 12), Qt::AlignLeft, QLatin1String(kAxisNames[l.d]));
        if (drawable) {
            // Same division and one-point overlap as in the flat view, but Marks has no effect
            // here.
            const int pieces = std::min(n, 64);
            for (int k = 0; k < pieces; ++k) {
                const int from = int(std::int64_t(n) * k / pieces), to = int(std::int64_t(n) * (k + 1) / pieces);
                QPainterPath path;
                for (int i = std::max(0, from - 1); i < to; ++i) {
                    const QPointF pt = project(valueOf(l.h, i), valueOf(l.v, i), valueOf(l.d, i));
                    if (i == std::max(0, from - 1)) path.moveTo(pt);
                    else path.lineTo(pt);
                }
                p.setPen(QPen(blend(c0, c1, pieces > 1 ? double(k) / (pieces - 1) : 1.0), 1.3));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            const int ci = cursor();
            p.setPen(QPen(chart::colorOf(m_cursorColor), 1.5));
            // The ring stays open because the last piece left the painter without a brush.
            p.drawEllipse(project(valueOf(l.h, ci), valueOf(l.v, ci), valueOf(l.d, ci)), 4, 4);
        }
    }
    // The oblique view has set the font to 10 pixels, so the size is set again for both views.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(chart::colorOf(m_title));
    p.drawText(QRectF(6, 2, face.width() - 12, 16), Qt::AlignLeft | Qt::AlignVCenter, readout());
}

void CurveboardCtrl::pickCursor(QPoint pos) {
    const int n = count();
    const Layout l = layoutOf(m_system);
    // Clicks move the cursor in flat layouts only; in the oblique ones it stays where it was.
    if (n == 0 || l.d >= 0) return;
    QRect client;
    GetClientRect(hwnd(), &client);
    const QRectF box = chart::plotBoxIn(QRectF(client), 56, 22, 20, 12);
    chart::Axis ax, ay;
    ax.lo = startOf(l.h);
    ax.hi = ax.lo + lengthOf(l.h);
    ay.lo = startOf(l.v);
    ay.hi = ay.lo + lengthOf(l.v);
    double best = INFINITY;
    int pick = -1;
    for (int i = 0; i < n; ++i) {
        const double hv = l.h == 3 ? timeOf(i) : double(m_data[l.h][std::size_t(i)]);
        const double vv = l.v == 3 ? timeOf(i) : double(m_data[l.v][std::size_t(i)]);
        const double dx = ax.map(hv, box.left(), box.right()) - pos.x();
        const double dy = ay.map(vv, box.bottom(), box.top()) - pos.y();
        // The distance is measured in pixels, so the pick matches what the operator sees however
        // different the axis scales are. The square is enough for comparing.
        const double d = dx * dx + dy * dy;
        // Of points equally near, the first wins. A NaN distance fails the comparison, and if no
        // point passes, the cursor is left unchanged.
        if (d < best) {
            best = d;
            pick = i;
        }
    }
    if (pick >= 0) {
        m_cursor = pick;
        repaint();
    }
}

LRESULT CurveboardCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) { draw(p, client.size()); });
        return 0;
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN:
        // A disabled window ignores the click, yet the message still counts as handled and does
        // not reach the base class.
        if (hwnd() && IsWindowEnabled(hwnd())) pickCursor(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

} // namespace kuv::curveboard
