/*
 * Builds and strokes elliptical arcs in clockwise degrees and fills a polygon, pixel by pixel,
 * with a gradient from its centroid to its corner colours. StrokeArc takes its path from ArcPath
 * and adds round ends as separate discs, while PolygonGradientImage computes into an image of its
 * own and needs no painter. No state is kept between calls, so the functions can be called in any
 * order.
 */
#include "GaugePaint.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kuv::gauge {

QPainterPath ArcPath(const QRectF& rect, qreal startDeg, qreal sweepDeg) {
    // Qt counts angles counter-clockwise on the screen.
    QPainterPath path;
    // The move comes first because arcTo joins the current point to the arc's start, which would
    // add a line from the origin.
    path.arcMoveTo(rect, -startDeg);
    path.arcTo(rect, -startDeg, -sweepDeg);
    return path;
}

namespace {

// With y growing downwards the plain sine already turns clockwise, in step with ArcPath: 90
// degrees in a 100 x 100 rect at the origin gives (50, 100).
QPointF pointOnEllipse(const QRectF& rect, qreal deg) {
    const qreal a = deg * M_PI / 180.0;
    return {rect.center().x() + rect.width() / 2 * std::cos(a), rect.center().y() + rect.height() / 2 * std::sin(a)};
}

} // namespace

void StrokeArc(QPainter& p, const QRectF& rect, qreal startDeg, qreal sweepDeg, const QBrush& brush, qreal width,
               bool roundStart, bool roundEnd) {
    // The negated comparisons also turn away NaN sizes and widths.
    if (!(rect.width() > 0 && rect.height() > 0) || !(width > 0)) return;
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.strokePath(ArcPath(rect, startDeg, sweepDeg), pen);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    const qreal r = width / 2;
    // A pen has one cap style for both ends, so the stroke is flat and each round end is a disc of
    // half the width.
    if (roundStart) p.drawEllipse(pointOnEllipse(rect, startDeg), r, r);
    if (roundEnd) p.drawEllipse(pointOnEllipse(rect, startDeg + sweepDeg), r, r);
    p.restore();
}

namespace {

struct Rgba {
    float a, r, g, b;
};

Rgba unpack(std::uint32_t c) {
    return {float(c >> 24), float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)};
}

Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return {x.a + (y.a - x.a) * t, x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t};
}

// The cross products sum to twice the signed area, hence the divisor 3 * area; the winding
// direction cancels out. The square (0,0) (2,0) (2,2) (0,2) gives area 8 and cx 24, so x = 24 / 24
// = 1.
QPointF centroid(const QVector<QPointF>& pts) {
    qreal area = 0, cx = 0, cy = 0;
    const int n = int(pts.size());
    for (int i = 0; i < n; ++i) {
        const QPointF& a = pts[i];
        const QPointF& b = pts[(i + 1) % n];
        const qreal cross = a.x() * b.y() - b.x() * a.y();
        area += cross;
        cx += (a.x() + b.x()) * cross;
        cy += (a.y() + b.y()) * cross;
    }
    // Points on one line enclose no area to divide by, so their mean stands in.
    if (std::abs(area) < 1e-9) {
        QPointF sum;
        for (const QPointF& p : pts) sum += p;
        return n ? sum / n : QPointF();
    }
    return {cx / (3 * area), cy / (3 * area)};
}

} // namespace

QImage PolygonGradientImage(int w, int h, const QVector<QPointF>& pts, const QVector<std::uint32_t>& colours,
                            std::uint32_t centreColour) {
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int n = int(pts.size());
    if (n < 3 || colours.isEmpty() || image.isNull()) return image;
    auto colourAt = [&](int i) { return unpack(colours[std::min<int>(i, int(colours.size()) - 1)]); };
    const QPointF c = centroid(pts);
    const Rgba centre = unpack(centreColour);
    // The fan of triangles (centre, point i, point i + 1); barycentric weights
    // give how far out (t) and where along the edge (u) a pixel lies.
    for (int i = 0; i < n; ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % n];
        const Rgba ca = colourAt(i), cb = colourAt((i + 1) % n);
        const qreal det = (a.x() - c.x()) * (b.y() - c.y()) - (b.x() - c.x()) * (a.y() - c.y());
        if (std::abs(det) < 1e-9) continue;
        const int x0 = std::max(0, int(std::floor(std::min({a.x(), b.x(), c.x()}))));
        const int x1 = std::min(image.width() - 1, int(std::ceil(std::max({a.x(), b.x(), c.x()}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y(), b.y(), c.y()}))));
        const int y1 = std::min(image.height() - 1, int(std::ceil(std::max({a.y(), b.y(), c.y()}))));
        for (int y = y0; y <= y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = x0; x <= x1; ++x) {
                const qreal px = x + 0.5 - c.x(), py = y + 0.5 - c.y();
                const qreal wa = (px * (b.y() - c.y()) - (b.x() - c.x()) * py) / det;
                const qreal wb = ((a.x() - c.x()) * py - px * (a.y() - c.y())) / det;
                // The small tolerance lets a pixel on the edge shared by two triangles pass in
                // both, so rounding leaves no gaps.
                if (wa < -1e-9 || wb < -1e-9 || wa + wb > 1 + 1e-9) continue;
                const qreal t = wa + wb;
                const float u = t > 1e-12 ? float(wb / t) : 0.0f;
                const Rgba out = mix(centre, mix(ca, cb, u), float(std::clamp<qreal>(t, 0, 1)));
                line[x] = qRgba(int(out.r + 0.5f), int(out.g + 0.5f), int(out.b + 0.5f), int(out.a + 0.5f));
            }
        }
    }
    return image;
}

// The test precedes the unsigned subtraction, which would wrap below 0: 0xFF102030 becomes
// 0xFF000717.
std::uint32_t DarkerBy25(std::uint32_t argb) {
    auto down = [](std::uint32_t c) { return c < 25 ? 0u : c - 25; };
    return 0xFF000000u | (down((argb >> 16) & 0xFF) << 16) | (down((argb >> 8) & 0xFF) << 8) | down(argb & 0xFF);
}

} // namespace kuv::gauge
