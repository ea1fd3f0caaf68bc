/*
 * Renders a polygon's gradient pixel by pixel into an image and returns it as a texture brush. The
 * edges are reduced to normals and distances from the centre, the largest ratio among them gives a
 * point's position, and the stops give its colour. Stops must ascend by position, outline first.
 */
#include "PolygonGradient.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kuv {

namespace {

constexpr int kMaxSide = 4096;   // larger brushes are drawn in one colour

struct Edge {
    double nx, ny, d;   // (p - centre) . n / d is the scale at which the edge passes p
};

QPointF centreOf(const QPolygonF& poly) {
    QPointF c;
    for (const QPointF& p : poly) c += p;
    return poly.isEmpty() ? c : c / qreal(poly.size());
}

std::vector<Edge> edgesOf(const QPolygonF& poly, QPointF c) {
    std::vector<Edge> edges;
    const int n = int(poly.size());
    for (int i = 0; i < n; ++i) {
        const QPointF a = poly[i], b = poly[(i + 1) % n];
        double nx = b.y() - a.y(), ny = a.x() - b.x();
        double d = (a.x() - c.x()) * nx + (a.y() - c.y()) * ny;
        // Turns the normal away from the centre, so either winding of the polygon works.
        if (d < 0) {
            nx = -nx;
            ny = -ny;
            d = -d;
        }
        // Drops edges in line with the centre and zero-length edges between duplicate points,
        // which would make positionOf divide by zero.
        if (d > 1e-9) edges.push_back({nx, ny, d});
    }
    return edges;
}

double positionOf(const std::vector<Edge>& edges, QPointF c, double x, double y) {
    double s = 0;
    // In a square from 0 to 10, the point (7.5, 5) is halfway from the centre to the right edge: s
    // = 0.5, position 0.5. Outside, s exceeds 1 and the clamp gives 0.
    for (const Edge& e : edges) s = std::max(s, ((x - c.x()) * e.nx + (y - c.y()) * e.ny) / e.d);
    return std::clamp(1.0 - s, 0.0, 1.0);
}

QRgb colourAt(const QGradientStops& stops, double t) {
    if (t <= stops.front().first) return stops.front().second.rgba();
    for (int i = 1; i < stops.size(); ++i) {
        const auto& [t1, c1] = stops[i];
        if (t > t1) continue;
        const auto& [t0, c0] = stops[i - 1];
        const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
        auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
        return qRgba(mix(c0.red(), c1.red()), mix(c0.green(), c1.green()), mix(c0.blue(), c1.blue()),
                     mix(c0.alpha(), c1.alpha()));
    }
    return stops.back().second.rgba();
}

bool finiteRect(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

double PolygonGradientPosition(const QPolygonF& polygon, QPointF p) {
    const QPointF c = centreOf(polygon);
    return positionOf(edgesOf(polygon, c), c, p.x(), p.y());
}

QBrush PolygonGradientBrush(const QPolygonF& polygon, const QGradientStops& stops) {
    if (stops.isEmpty()) return QBrush();
    const QRectF bounds = polygon.boundingRect();
    const bool finitePoints = std::all_of(polygon.begin(), polygon.end(), [](QPointF p) {
        return std::isfinite(p.x()) && std::isfinite(p.y());
    });
    if (polygon.size() < 3 || !finitePoints || !finiteRect(bounds)) return QBrush(stops.front().second);
    const QRect box = bounds.toAlignedRect();
    // The limit bounds the image at 4096 x 4096 x 4 bytes, 64 MiB; beyond it the outline colour is
    // used flat.
    if (box.isEmpty() || box.width() > kMaxSide || box.height() > kMaxSide) return QBrush(stops.front().second);
    const QPointF c = centreOf(polygon);
    const std::vector<Edge> edges = edgesOf(polygon, c);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The added 0.5 samples at pixel centres. Colours are mixed with straight alpha and
        // premultiplied afterwards, as the image format requires.
        for (int x = 0; x < box.width(); ++x)
            row[x] = qPremultiply(colourAt(stops, positionOf(edges, c, box.left() + x + 0.5, box.top() + y + 0.5)));
    }
    QBrush brush(image);
    // A texture starts at the origin; the shift puts its first pixel at the top left of the box.
    brush.setTransform(QTransform::fromTranslate(box.left(), box.top()));
    return brush;
}

} // namespace kuv
