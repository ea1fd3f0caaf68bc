#pragma once
// A GDI+ path gradient over a convex polygon, exactly: position 0 on the
// outline, 1 at the centre; a point's position is 1 minus the scale of the
// polygon (shrunk about the centre) whose outline passes through it, and its
// colour is interpolated from the stops. Outside the polygon: position 0.
// (PathGradientStops approximates any path by the ellipse of its bounds.)
#include <QBrush>
#include <QGradientStops>
#include <QPolygonF>

namespace kuv {

// The centre is the mean of the points, as GDI+ takes it for a path gradient.
QBrush PolygonGradientBrush(const QPolygonF& polygon, const QGradientStops& stops);
// The position (0 outline .. 1 centre) of p in that gradient.
double PolygonGradientPosition(const QPolygonF& polygon, QPointF p);

} // namespace kuv
