/*
 * Turns packed colours, style names, point sizes and accuracy indices into Qt values, and builds
 * the outlines, frames, gradients and splines that faces are drawn with. The functions keep no
 * state apart from the name lists and the chosen font family, which are built on first use and
 * then reused. Widths are measured on text from the same formatter that writes it, so the two
 * agree. Both path gradients order their stops from the centre outwards and end in one routine,
 * which fits a radial gradient to the path's bounds.
 */
#include "DrawingHelpers.h"

#include <kuv/numbers.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kuv {

QColor ColorFromRef(std::uint32_t c) {
    // The lowest byte is red, the reverse of Argb: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), 255);
}

QColor Argb(std::uint32_t c) {
    // The top byte is the alpha, so 0x00FFFFFF is fully transparent; an opaque colour needs 0xFF
    // there.
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24));
}

const QStringList& FontStyleNames() {
    static const QStringList names{QStringLiteral("FontStyleRegular"),    QStringLiteral("FontStyleBold"),
                                   QStringLiteral("FontStyleItalic"),     QStringLiteral("FontStyleBoldItalic"),
                                   QStringLiteral("FontStyleUnderline"),  QStringLiteral("FontStyleStrikeout")};
    return names;
}

int FontStyleFromName(const QString& name, int unknownResult) {
    // Runs parallel to FontStyleNames, so a change to one list needs the same change in the other.
    // Position 3 is bold plus italic (1 | 2); position 5 is strikeout, whose bit is 8.
    static const int styles[] = {0, 1, 2, 3, 4, 8};
    const int i = int(FontStyleNames().indexOf(name));
    return i < 0 ? unknownResult : styles[i];
}

QString ArialFamily() {
    // The search runs once, so fonts installed later are not noticed. The first call needs a
    // running QGuiApplication, because QFontDatabase depends on it.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* f : {"Arial", "Liberation Sans", "DejaVu Sans"})
            if (families.contains(QLatin1String(f), Qt::CaseInsensitive)) return QString::fromLatin1(f);
        return QFont(QString()).defaultFamily();
    }();
    return family;
}

QFont MakeFont(float points, int gdiStyle) {
    QFont f(ArialFamily());
    f.setStyleHint(QFont::SansSerif);
    // 9 points give 12 pixels and 10 points give 13.33, rounded to 13, whatever the screen's own
    // resolution.
    double px = double(points) * 96.0 / 72.0;
    // NaN and both infinities end up as 1 pixel, not at the upper limit; setPixelSize does not
    // accept zero or less.
    if (!std::isfinite(px) || px < 1) px = 1;
    f.setPixelSize(int(std::lround(std::min(px, 4096.0))));
    f.setBold(gdiStyle & FontBold);
    f.setItalic(gdiStyle & FontItalic);
    f.setUnderline(gdiStyle & FontUnderline);
    f.setStrikeOut(gdiStyle & FontStrikeout);
    return f;
}

QString FormatByAccuracy(float value, int index) {
    const double v = double(value);
    switch (index) {
    case 0: return csprintf("%.0f", v);
    case 1: return csprintf("%.1f", v);
    case 2: return csprintf("%.2f", v);
    case 3: return csprintf("%.3f", v);
    case 4: return csprintf("%.4f", v);
    case 5: return csprintf("%.5f", v);
    default: return csprintf("%f", v);
    }
}

const QStringList& AccuracyNames() {
    static const QStringList names{QStringLiteral("1"),     QStringLiteral("0.1"),    QStringLiteral("0.01"),
                                   QStringLiteral("0.001"), QStringLiteral("0.0001"), QStringLiteral("0.00001"),
                                   QStringLiteral("0.000001")};
    return names;
}

int AccuracyIndexFromName(const QString& name) {
    const int i = int(AccuracyNames().indexOf(name));
    // The same fallback entry as in AccuracyName, so an unknown name comes back as "0.1" after a
    // round trip.
    return i < 0 ? 1 : i;
}

QString AccuracyName(int index) {
    return index >= 0 && index < AccuracyNames().size() ? AccuracyNames()[index] : QStringLiteral("0.1");
}

std::uint32_t DarkenColor(std::uint32_t c, int percent) {
    // Only the low byte counts: 256 acts as 0 and -1 as 255.
    const int p = int(std::uint32_t(percent) & 0xFF);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int((c >> shift) & 0xFF);
        // 200 at 25 percent gives 200 - 50 = 150. Above 100 percent the result goes negative and
        // the mask wraps it: 200 at 150 percent is -100, stored as 156.
        out |= (std::uint32_t(v - v * p / 100) & 0xFF) << shift;
    }
    return out;
}

int MeasureScaleTextWidth(const QFont* font, float from, float to, int accuracy) {
    const float v = std::max(std::fabs(from), std::fabs(to));
    // NaN is tested separately because std::max keeps or drops it depending on the argument order.
    // The sign is gone by now: -100 to 50 at accuracy 1 is measured as "100.0".
    const QString text = FormatByAccuracy(std::isnan(from) || std::isnan(to) ? NAN : v, accuracy);
    const QFontMetricsF fm(font ? *font : QFont());
    return int(std::ceil(fm.boundingRect(text).width()));
}

QPainterPath RoundRectPath(const QRectF& r, qreal radius, int corners) {
    QPainterPath path;
    if (corners > 4) return path;
    if (corners < 0) corners = 0;
    // A mode rounds the two corners of its side and leaves the other two square: mode 1 rounds br
    // and bl.
    const bool tl = corners == 0 || corners == 2 || corners == 3;
    const bool tr = corners == 0 || corners == 3 || corners == 4;
    const bool br = corners == 0 || corners == 1 || corners == 4;
    const bool bl = corners == 0 || corners == 1 || corners == 2;
    const qreal d = 2 * std::max<qreal>(radius, 0);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Clockwise from the top edge.
    if (tl) path.arcMoveTo(x, y, d, d, 90);
    else path.moveTo(x, y);
    // Qt counts angles counter-clockwise, so the negative sweep runs clockwise. arcTo first draws
    // a straight line from the current point to the start of the arc, which supplies the edges
    // between corners.
    if (tr) path.arcTo(x + w - d, y, d, d, 90, -90);
    else path.lineTo(x + w, y);
    if (br) path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    else path.lineTo(x + w, y + h);
    if (bl) path.arcTo(x, y + h - d, d, d, 270, -90);
    else path.lineTo(x, y + h);
    // Ends where arcMoveTo started, so closing the path adds no slanted line.
    if (tl) path.arcTo(x, y, d, d, 180, -90);
    path.closeSubpath();
    return path;
}

void DrawRoundRect(QPainter& p, const QRectF& r, qreal radius, const QPen* pen, const QBrush* brush, int corners) {
    const QPainterPath path = RoundRectPath(r, radius, corners);
    if (path.isEmpty()) return;
    // The order matters: the fill covers the inner half of the outline, so with an opaque brush a
    // pen 4 wide shows only its outer 2.
    if (pen) p.strokePath(path, *pen);
    if (brush) p.fillPath(path, *brush);
}

void DrawEtchedFrame(QPainter& p, const QRect& r) {
    if (r.width() < 2 || r.height() < 2) return;
    const QColor shadow(0x80, 0x80, 0x80), light(0xFF, 0xFF, 0xFF);
    // x1 and y1 are the last column and row inside r: left 10 and width 5 give 14.
    const int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width() - 1, y1 = r.top() + r.height() - 1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    auto line = [&](const QColor& c, int ax, int ay, int bx, int by) {
        p.fillRect(QRect(QPoint(ax, ay), QPoint(bx, by)), c);
    };
    // Outer edge sunken: shadow top and left, light bottom and right.
    line(shadow, x0, y0, x1 - 1, y0);
    line(shadow, x0, y0, x0, y1 - 1);
    line(light, x0, y1, x1, y1);
    line(light, x1, y0, x1, y1);
    // Inner edge raised: light top and left, shadow bottom and right.
    if (r.width() > 3 && r.height() > 3) {
        // Needs at least 4 pixels each way; at 3 the inner light and shadow lines would fall on
        // the same pixels.
        line(light, x0 + 1, y0 + 1, x1 - 2, y0 + 1);
        line(light, x0 + 1, y0 + 1, x0 + 1, y1 - 2);
        line(shadow, x0 + 1, y1 - 1, x1 - 1, y1 - 1);
        line(shadow, x1 - 1, y0 + 1, x1 - 1, y1 - 1);
    }
    p.restore();
}

namespace {

QColor mix(const QColor& a, const QColor& b, qreal t) {
    auto ch = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Gradient stops in the radial gradient's order: 0 at the centre point, 1 on the outline.
QBrush radialOverPath(const QPainterPath& path, QPointF centre, QGradientStops stops) {
    const QRectF b = path.boundingRect();
    if (stops.isEmpty()) return QBrush();
    // Written as negated comparisons so that a NaN size is caught too. The last stop is the
    // outline colour, which then fills the path flat.
    if (!(b.width() > 0) || !(b.height() > 0) || !finite(centre) || !finite(b.center()))
        return QBrush(stops.last().second);
    const qreal rx = b.width() / 2, ry = b.height() / 2;
    const QPointF c = b.center();
    // In the unit circle; the outline is approximated by the ellipse of the path's bounds.
    QPointF f((centre.x() - c.x()) / rx, (centre.y() - c.y()) / ry);
    const qreal len = std::hypot(f.x(), f.y());
    // A focal point on or beyond the circle is pulled just inside it, keeping its direction.
    if (len > 0.999) f *= 0.999 / len;
    QRadialGradient g(QPointF(0, 0), 1.0, f);
    g.setStops(stops);
    g.setSpread(QGradient::PadSpread);
    QBrush brush(g);
    // Stretches the unit circle to the bounds: its point (1, 0) lands on the middle of the right
    // edge.
    brush.setTransform(QTransform(rx, 0, 0, ry, c.x(), c.y()));
    return brush;
}

} // namespace

QBrush TriangularBlendGradient(QPointF from, QPointF to, QColor c1, QColor c2, qreal focus, qreal scale) {
    if (!std::isfinite(focus)) focus = 0.5;
    if (!std::isfinite(scale)) scale = 1;
    focus = std::clamp<qreal>(focus, 0, 1);
    scale = std::clamp<qreal>(scale, 0, 1);
    if (!finite(from) || !finite(to) || from == to) return QBrush(c1);
    const QColor peak = mix(c1, c2, scale);
    QLinearGradient g(from, to);
    QGradientStops stops;
    // An end stop is left out when the peak sits on that end, as both would claim the same
    // position. With focus 1 the colour runs one way, from c1 to the peak.
    if (focus > 0) stops << QGradientStop(0, c1);
    stops << QGradientStop(focus, peak);
    if (focus < 1) stops << QGradientStop(1, c1);
    g.setStops(stops);
    g.setSpread(QGradient::RepeatSpread);
    return QBrush(g);
}

void GradientLine(const QRectF& r, qreal angleDeg, QPointF* from, QPointF* to) {
    const qreal a = qDegreesToRadians(std::isfinite(angleDeg) ? angleDeg : 0);
    const QPointF d(std::cos(a), std::sin(a));
    const QPointF c = r.center();
    // The farthest corner along d sets the reach; the corners lie symmetrically about c, so it
    // holds both ways. A 100 x 50 rectangle gives 50 at 0 degrees and 25 at 90.
    qreal ext = 0;
    for (QPointF k : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        ext = std::max(ext, QPointF::dotProduct(k - c, d));
    if (from) *from = c - d * ext;
    if (to) *to = c + d * ext;
}

QBrush PathGradientBrush(const QPainterPath& path, QPointF centre, QColor centreColor, QColor surround, qreal focusX,
                         qreal focusY) {
    // A radial gradient has a single focus extent, so the two scales are averaged: 0.2 and 0.4
    // hold the centre colour up to 0.3. The cap at 0.999 keeps that stop apart from the surround
    // at 1.
    qreal f = (focusX + focusY) / 2;
    if (!std::isfinite(f)) f = 0;
    f = std::clamp<qreal>(f, 0, 0.999);
    QGradientStops stops;
    stops << QGradientStop(0, centreColor);
    if (f > 0) stops << QGradientStop(f, centreColor);
    stops << QGradientStop(1, surround);
    return radialOverPath(path, centre, stops);
}

QBrush PathGradientStops(const QPainterPath& path, QPointF centre, const QGradientStops& stops) {
    QGradientStops inverted;
    // Position 0.25 from the outline becomes 0.75 from the centre. Walking backwards keeps
    // ascending stops ascending after the flip.
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        inverted << QGradientStop(std::clamp<qreal>(1 - it->first, 0, 1), it->second);
    return radialOverPath(path, centre, inverted);
}

namespace {

constexpr qreal kTensionFactor = 0.3;   // the control-point distance per unit of tension

void cardinalSegments(QPainterPath& path, const QVector<QPointF>& pts, qreal tension, bool closed) {
    const int n = int(pts.size());
    const qreal k = (std::isfinite(tension) ? tension : 0) * kTensionFactor;
    // Neighbours beyond the ends: a closed curve wraps round (with 4 points, -1 is point 3), an
    // open one repeats its end point.
    auto at = [&](int i) -> QPointF {
        if (closed) return pts[((i % n) + n) % n];
        return pts[std::clamp(i, 0, n - 1)];
    };
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // Each control point lies parallel to the chord between its point's neighbours, so
        // adjoining segments meet without a kink. At tension 0.5, k is 0.15, and neighbours 100
        // apart put it 15 away. The path must already stand at p1, hence the callers' move to
        // points[0].
        path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
    }
}

} // namespace

QPainterPath ClosedCardinalSpline(const QVector<QPointF>& points, qreal tension) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points[0]);
    if (points.size() > 1) cardinalSegments(path, points, tension, true);
    path.closeSubpath();
    return path;
}

void AddCardinalCurve(QPainterPath& path, const QVector<QPointF>& points, qreal tension, bool join) {
    if (points.isEmpty()) return;
    // An empty path has no point to join from, so join then starts a new figure.
    if (join && path.elementCount() > 0) path.lineTo(points[0]);
    else path.moveTo(points[0]);
    if (points.size() > 1) cardinalSegments(path, points, tension, false);
}

} // namespace kuv
