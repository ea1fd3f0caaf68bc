#pragma once
// The module's icon pictures, drawn by number into a rectangle (the icon stretched
// over it as an icon resource loaded at that size would be).
#include <QRectF>

class QPainter;

namespace kuv::iconart {

// Draws icon `resource`; false (nothing drawn) for a number without a picture.
bool DrawIcon(QPainter& p, int resource, const QRectF& r);

} // namespace kuv::iconart
