#pragma once
// Drawing pieces of the gauge that the shared drawing helpers do not have:
// arcs in scale angles with separate end caps and a path gradient over a
// polygon with one surround colour per point.
#include <QBrush>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <cstdint>

class QPainter;

namespace kuv::gauge {

// An arc of the ellipse in rect from startDeg sweeping sweepDeg, both clockwise
// from the 3 o'clock direction.
QPainterPath ArcPath(const QRectF& rect, qreal startDeg, qreal sweepDeg);

// Strokes an arc with flat joins; a round end gets a round cap of the pen's width.
void StrokeArc(QPainter& p, const QRectF& rect, qreal startDeg, qreal sweepDeg, const QBrush& brush, qreal width,
               bool roundStart, bool roundEnd);

// A picture of size w x h filled by the path gradient of the closed polygon
// points: colours[i] at points[i] (the last colour for points beyond the list),
// centreColour at the polygon's centroid, linear in between; transparent outside.
QImage PolygonGradientImage(int w, int h, const QVector<QPointF>& points, const QVector<std::uint32_t>& colours,
                            std::uint32_t centreColour);

// The 25-darker rim colour: red, green and blue each less 25 (0 below), alpha 0xFF.
std::uint32_t DarkerBy25(std::uint32_t argb);

} // namespace kuv::gauge
