// The polar chart control "POLAR.POLARCtrl.1".
#include <PolarCtrl.h>

#include <ChartFormat.h>
#include <ChartDraw.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kuv::polar {

namespace {

// Draws a polar chart and lets the operator pick a point on it with the mouse. Scripts reach the
// control through the dispatch table; most setters store their value and request a repaint, and
// per-graph calls act on the graph chosen by the selected index, so the index has to be set first.
// Painting and hit testing share frameOf and use opposite forms of one angle mapping, so a change
// to either must be made in both. Window painting and exported pictures go through the same
// paintFace. Registration runs from this constant's initialiser during static initialisation.
const bool g_registered = [] {
    registerPolarControl();
    return true;
}();

struct Frame {
    QPointF centre;
    double radius = 1;
};

// Fits the circle into the client area, leaving 30 pixels for labels or 6 without them. With
// labels the centre also moves 6 pixels down. A 300 by 300 client with labels gives radius 120 and
// centre (150, 156). The radius never drops below 4, so tiny windows still get a positive one.
Frame frameOf(const QRect& client, bool labels) {
    const double margin = labels ? 30 : 6;
    const double r = std::max(4.0, std::min(client.width(), client.height()) / 2.0 - margin);
    return {QPointF(client.left() + client.width() / 2.0, client.top() + client.height() / 2.0 + (labels ? 6 : 0)), r};
}

} // namespace

void registerPolarControl() {
    registerStandinClass<PolarCtrl>(QString::fromUtf16(POLAR_PROGID));
    (void)g_registered;
}

const CLSID& PolarCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(POLAR_CLSID));
    return id;
}

const DispatchTable& PolarCtrl::staticDispatchTable() {
    using C = PolarCtrl;
    // Built once, on the first call, and shared by every instance. DataText is bound to a getter
    // alone, so it has no setter here.
    static const DispatchTable t(nullptr, QStringLiteral("_DPOLAR"), {
        property<&C::GetAngleStart, &C::SetAngleStart>(POLAR_ANGLESTART, "AngleStart"),
        property<&C::GetAngleSpan, &C::SetAngleSpan>(POLAR_ANGLESPAN, "AngleSpan"),
        property<&C::GetPoints, &C::SetPoints>(POLAR_POINTS, "Points"),
        property<&C::GetGrid, &C::SetGrid>(POLAR_GRID, "Grid"),
        property<&C::GetLabels, &C::SetLabels>(POLAR_LABELS, "Labels"),
        property<&C::GetGraph, &C::SetGraph>(POLAR_GRAPH, "Graph"),
        property<&C::GetBackColor, &C::SetBackColor>(POLAR_BACKCOLOR, "BackColor"),
        property<&C::GetRadiusSpan, &C::SetRadiusSpan>(POLAR_RADIUSSPAN, "RadiusSpan"),
        property<&C::GetRadiusStart, &C::SetRadiusStart>(POLAR_RADIUSSTART, "RadiusStart"),
        property<&C::GetCursorColor, &C::SetCursorColor>(POLAR_CURSORCOLOR, "CursorColor"),
        property<&C::GetTextColor, &C::SetTextColor>(POLAR_TEXTCOLOR, "TextColor"),
        property<&C::GetGridColor, &C::SetGridColor>(POLAR_GRIDCOLOR, "GridColor"),
        property<&C::GetZeroAngle, &C::SetZeroAngle>(POLAR_ZEROANGLE, "ZeroAngle"),
        property<&C::GetDirection, &C::SetDirection>(POLAR_DIRECTION, "Direction"),
        property<&C::GetGraphCount, &C::SetGraphCount>(POLAR_GRAPHCOUNT, "GraphCount"),
        property<&C::GetGraphColor, &C::SetGraphColor>(POLAR_GRAPHCOLOR, "GraphColor"),
        method<&C::SetValueFormat>(POLAR_VALUEFORMAT, "SetValueFormat").params({"Template"}),
        method<&C::SetAngleFormat>(POLAR_ANGLEFORMAT, "SetAngleFormat").params({"Template"}),
        method<&C::SetValues>(POLAR_VALUES, "SetValues").params({"Values"}),
        method<&C::CopyPicture>(POLAR_COPYPICTURE, "CopyPicture"),
        method<&C::CopyData>(POLAR_COPYDATA, "CopyData"),
        property<&C::GetDataText>(POLAR_DATATEXT, "DataText"),
    });
    return t;
}

// ---- graphs ---------------------------------------------------------------------------------------

void PolarCtrl::SetPoints(std::int32_t v) {
    // Keeps the count within 1 to kMaxPoints, so divisions by it are defined. Stored graph values
    // are not cut: lowering the count only hides the tail, and raising it again shows it.
    m_points = std::clamp(v, 1, kMaxPoints);
    // The cursor is a point index, so one past the new count is removed rather than moved to
    // another point.
    if (m_cursor >= m_points) m_cursor = -1;
    repaint();
}

void PolarCtrl::SetGraphCount(std::int32_t v) {
    // Graphs below the new count keep their data and added ones start with the defaults of Graph.
    // The selected index is left alone and may now point past the end.
    m_graphs.resize(std::size_t(std::clamp(v, 0, kMaxGraphs)));
    repaint();
}

// The selected index is stored unchecked by SetGraph, so the range test happens here at each use.
// The pointer goes into the vector and must not be kept across SetGraphCount, which can reallocate
// it.
PolarCtrl::Graph* PolarCtrl::selected() {
    return m_selected >= 0 && std::size_t(m_selected) < m_graphs.size() ? &m_graphs[std::size_t(m_selected)] : nullptr;
}

std::uint32_t PolarCtrl::GetGraphColor() const {
    return m_selected >= 0 && std::size_t(m_selected) < m_graphs.size() ? m_graphs[std::size_t(m_selected)].color : 0;
}

void PolarCtrl::SetGraphColor(std::uint32_t v) {
    if (Graph* g = selected()) g->color = v;
    repaint();
}

std::int32_t PolarCtrl::SetValueFormat(const QString& text) {
    Graph* g = selected();
    if (!g) return -1;
    g->valueFormat = text;
    repaint();
    return 0;
}

std::int32_t PolarCtrl::SetAngleFormat(const QString& text) {
    Graph* g = selected();
    if (!g) return -1;
    g->angleFormat = text;
    repaint();
    return 0;
}

std::int32_t PolarCtrl::SetValues(const Variant& values) {
    Graph* g = selected();
    if (!g) return -1;
    std::vector<float> v;
    // Parsing into a local vector first means a rejected argument returns -1 and leaves the
    // graph's previous values in place.
    if (!floatsOfArgument(values, &v, std::size_t(kMaxPoints))) return -1;
    g->values = std::move(v);
    repaint();
    return 0;
}

// Divides the span by the number of points, not by the intervals between them, so a full circle
// does not place its last point on its first. Four points over 360 from 0 lie at 0, 90, 180 and
// 270.
double PolarCtrl::angleOf(int point) const { return m_angleStart + double(point) * m_angleSpan / std::max(1, m_points); }

QString PolarCtrl::GetDataText() const {
    std::size_t rows = 0;
    // The row count is that of the longest graph, capped at the point count. Shorter graphs still
    // write their tab below, which keeps the columns aligned.
    for (const Graph& g : m_graphs) rows = std::max(rows, std::min(g.values.size(), std::size_t(m_points)));
    QString out;
    out.reserve(qsizetype(rows * (12 + 12 * m_graphs.size())));
    for (std::size_t i = 0; i < rows; ++i) {
        out += QString::asprintf("%f", angleOf(int(i)));
        for (const Graph& g : m_graphs) {
            out += u'\t';
            if (i < g.values.size()) out += QString::asprintf("%f", double(g.values[i]));
        }
        out += u'\n';
    }
    return out;
}

void PolarCtrl::CopyPicture() {
    // Size used when the control has no window to measure.
    QRect client(0, 0, 300, 300);
    if (hwnd()) GetClientRect(hwnd(), &client);
    // The clipboard needs a QGuiApplication. With a plain QCoreApplication or none at all the cast
    // gives null and nothing is copied.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setImage(render(client.width(), client.height()));
}

void PolarCtrl::CopyData() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(GetDataText());
}

// ---- cursor ----------------------------------------------------------------------------------------

bool PolarCtrl::placeCursor(QPoint p) {
    QRect client(0, 0, 0, 0);
    if (hwnd()) GetClientRect(hwnd(), &client);
    const Frame f = frameOf(client, m_labels != 0);
    const double dx = p.x() - f.centre.x(), dy = p.y() - f.centre.y();
    // Accepts clicks up to 4 pixels outside the rim, and refuses a zero or non-finite span, which
    // would give no usable step below. On refusal the cursor stays where it was.
    if (std::hypot(dx, dy) > f.radius + 4 || !(m_angleSpan != 0) || !std::isfinite(m_angleSpan)) return false;
    double screen = std::atan2(dx, -dy) * 180 / std::numbers::pi;   // clockwise from the top
    // Inverse of screenAngle in paintFace: takes off the zero angle, then flips the sign for a
    // non-zero direction. With zero angle 0, a click to the right is 90 on screen and becomes 90,
    // or -90 when reversed.
    double a = (screen - m_zeroAngle) * (m_direction == 0 ? 1 : -1);
    a = std::fmod(a - m_angleStart, 360.0);
    // fmod keeps the sign of its operand, so negative results are lifted into the range 0 to 360;
    // -90 becomes 270.
    if (a < 0) a += 360;
    const double step = double(m_angleSpan) / m_points;
    long long i = std::llround(a / step);
    // Rounding can reach the point count. With four points over 360, a click at 350 gives 3.9,
    // rounds to 4 and wraps to point 0. On a partial arc there is no wrap and the last point is
    // taken.
    if (i >= m_points) i = std::fabs(m_angleSpan) >= 360 ? 0 : m_points - 1;
    m_cursor = int(std::clamp<long long>(i, 0, m_points - 1));
    repaint();
    return true;
}

// The angle line uses the first graph's angle template, whichever graph is selected. A graph with
// no value at the cursor adds no line.
QStringList PolarCtrl::readoutLines() const {
    QStringList out;
    if (m_cursor < 0 || m_graphs.empty()) return out;
    out << chart::RenderReadout(m_graphs.front().angleFormat, angleOf(m_cursor));
    for (const Graph& g : m_graphs)
        if (std::size_t(m_cursor) < g.values.size()) out << chart::RenderReadout(g.valueFormat, double(g.values[std::size_t(m_cursor)]));
    return out;
}

LRESULT PolarCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) { paintFace(p, client); });
        return 0;
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN:
        if (!enabled) return 0;
        // The mouse is captured only when the press placed the cursor, so a drag begun on the
        // chart keeps reporting moves beyond the window.
        if (placeCursor(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)))) SetCapture(hwnd());
        return 0;
    case WM_MOUSEMOVE:
        if (enabled && (w & MK_LBUTTON)) placeCursor(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_LBUTTONUP:
        // Done without testing the enabled state, so a control disabled in mid-drag still lets go
        // of the mouse.
        ReleaseCapture();
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

// ---- drawing ---------------------------------------------------------------------------------------

QImage PolarCtrl::render(int width, int height) const {
    return faceImage(width, height, [this](QPainter& p, const QRect& client) { paintFace(p, client); });
}

void PolarCtrl::paintFace(QPainter& p, const QRect& client) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(client, chart::colorOf(m_back));
    const Frame f = frameOf(client, m_labels != 0);
    const QColor gridColor = chart::colorOf(m_gridColor), textColor = chart::colorOf(m_textColor);
    // A radius span that is zero, negative or not finite is replaced by 1, because every radius
    // below is divided by it.
    const double rs = m_radiusStart, rw = std::isfinite(m_radiusSpan) && m_radiusSpan > 0 ? m_radiusSpan : 1.0;
    // Turns a chart angle into radians clockwise from the top.
    auto screenAngle = [&](double a) { return (m_zeroAngle + (m_direction == 0 ? a : -a)) * std::numbers::pi / 180; };
    auto at = [&](double a, double r) {
        const double t = screenAngle(a);
        // Sine goes to x and negated cosine to y because angle 0 points up while client y grows
        // downwards; a screen angle of 90 lands to the right of the centre.
        return QPointF(f.centre.x() + r * std::sin(t), f.centre.y() - r * std::cos(t));
    };
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    p.setFont(font);

    // Rings on round values of the radius, spokes every 30 degrees.
    const int wanted = std::max(2, int(f.radius / 30));
    // Asks for about one ring per 30 pixels of radius and at least two; radius 120 asks for four.
    const std::vector<double> rings = chart::niceTicks(rs, rs + rw, wanted);
    // With fewer than two rings there is no spacing to measure, so the whole span serves as the
    // step for the label text.
    const double ringStep = rings.size() > 1 ? rings[1] - rings[0] : rw;
    if (m_grid) {
        p.setPen(QPen(gridColor, 1));
        p.setBrush(Qt::NoBrush);
        for (double v : rings) {
            const double r = (v - rs) / rw * f.radius;
            // Skips rings at or below the radius start, which would be a dot or have a negative
            // radius.
            if (r > 0.5) p.drawEllipse(f.centre, r, r);
        }
        // The rim is drawn separately, as the round values need not include the end of the span.
        p.drawEllipse(f.centre, f.radius, f.radius);
        for (int a = 0; a < 360; a += 30) p.drawLine(f.centre, at(a, f.radius));
    }
    if (m_labels) {
        p.setPen(textColor);
        for (int a = 0; a < 360; a += 30) {
            const QPointF q = at(a, f.radius + 14);
            p.drawText(QRectF(q.x() - 20, q.y() - 7, 40, 14), Qt::AlignCenter, QStringLiteral("%1°").arg(a));
        }
        for (double v : rings) {
            const double r = (v - rs) / rw * f.radius;
            if (r < 0 || r > f.radius + 0.5) continue;
            // Ring labels run along 15 degrees, midway between the spokes at 0 and 30, so the
            // lines do not cross their anchor points.
            const QPointF q = at(15, r);
            p.drawText(QRectF(q.x() + 2, q.y() - 12, 60, 12), Qt::AlignLeft | Qt::AlignBottom, chart::tickText(v, ringStep));
        }
    }

    // The graphs.
    p.save();
    p.setClipRect(client);
    const bool closed = std::fabs(m_angleSpan) >= 360;
    for (const Graph& g : m_graphs) {
        const std::size_t n = std::min(g.values.size(), std::size_t(m_points));
        if (n == 0) continue;
        QPainterPath path;
        bool pen = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = g.values[i];
            // A value that is not finite lifts the pen, leaving a gap: for 1, NaN, 3, 4 the line
            // restarts at 3 and is not joined to 1.
            if (!std::isfinite(v)) {
                pen = false;
                continue;
            }
            // Values outside the radius range are held at the centre or the rim. With start 10 and
            // span 20, the value 20 lies halfway out and 35 on the rim.
            const QPointF q = at(angleOf(int(i)), std::clamp((v - rs) / rw, 0.0, 1.0) * f.radius);
            if (pen) path.lineTo(q);
            else path.moveTo(q);
            pen = true;
        }
        // Joins the last point to the first only on a full circle with a value for every point and
        // both ends finite. An explicit line to point 0 is used because closing the subpath would
        // return to the start of the latest piece after a gap.
        if (closed && n == std::size_t(m_points) && n > 2 && pen && std::isfinite(g.values[0]))
            path.lineTo(at(angleOf(0), std::clamp((g.values[0] - rs) / rw, 0.0, 1.0) * f.radius));
        p.setPen(QPen(chart::colorOf(g.color), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Ends the clip set for the graphs and brings back the earlier pen and brush.
    p.restore();

    // The cursor and the read-out.
    if (m_cursor >= 0) {
        p.setPen(QPen(chart::colorOf(m_cursorColor), 1, Qt::DashLine));
        // The line follows the point's current angle, so changing the start, span or point count
        // moves it while the index stays the same.
        p.drawLine(f.centre, at(angleOf(m_cursor), f.radius));
        p.setPen(textColor);
        int y = client.top() + 2;
        // Empty when there are no graphs; the cursor line is then drawn without any text.
        const QStringList lines = readoutLines();
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0 && std::size_t(i - 1) < m_graphs.size()) p.setPen(chart::colorOf(m_graphs[std::size_t(i - 1)].color));
            p.drawText(QRect(client.left() + 4, y, client.width() - 8, 12), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
            y += 12;
        }
    }
}

} // namespace kuv::polar
