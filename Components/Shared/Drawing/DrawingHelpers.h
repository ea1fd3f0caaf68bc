#pragma once
// Helpers of the drawn components: colours, fonts, number texts, and the
// gradients and curves the faces are made of.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

class QPainter;

namespace kuv {

// A COLORREF (0x00BBGGRR) as an opaque colour; the top byte is ignored.
QColor ColorFromRef(std::uint32_t colorref);
// A fixed 0xAARRGGBB colour.
QColor Argb(std::uint32_t aarrggbb);

// Style bits of a font: 1 bold, 2 italic, 4 underline, 8 strikeout.
enum FontStyleBits : int { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeout = 8 };
// The style of a TextStyle name ("FontStyleRegular" 0 ... "FontStyleStrikeout" 8);
// any other text (compared exactly) gives unknownResult.
int FontStyleFromName(const QString& name, int unknownResult);
// The TextStyle names in list order.
const QStringList& FontStyleNames();
// "Arial" in points (points * 96 / 72 pixels, at least 1), falling back to
// "Liberation Sans", then "DejaVu Sans", then the default sans-serif family.
QFont MakeFont(float points, int gdiStyle);
// The family MakeFont uses for "Arial".
QString ArialFamily();

// The value (widened to double) with 0..5 decimals by index, six ("%f") for any other index.
QString FormatByAccuracy(float value, int index);
const QStringList& AccuracyNames();                   // "1", "0.1", ..., "0.000001"
int AccuracyIndexFromName(const QString& name);       // unknown -> 1
QString AccuracyName(int index);                      // outside -> "0.1"

// Each of red, green and blue c becomes (c - c * (percent mod 256) / 100) mod 256; the top byte is cleared.
std::uint32_t DarkenColor(std::uint32_t colorref, int percent);

// The bounding width (pixels, rounded up) of the larger of |from| and |to| as
// FormatByAccuracy writes it, in the font (the default font when null).
int MeasureScaleTextWidth(const QFont* font, float from, float to, int accuracy);

// Corner modes of a rounded box: 0 (and negative) all, 1 bottom, 2 left, 3 top, 4 right; above 4 nothing.
QPainterPath RoundRectPath(const QRectF& r, qreal radius, int corners = 0);
// The rounded box outlined with the pen (when given), then filled with the brush (when given).
void DrawRoundRect(QPainter& p, const QRectF& r, qreal radius, const QPen* pen, const QBrush* brush, int corners = 0);

// An etched frame over r (the sunken outer and raised inner edges of a group frame).
void DrawEtchedFrame(QPainter& p, const QRect& r);

// A tiled linear gradient from c1 at `from` to c2 at `to` with a triangular blend:
// c1 at both ends, c1 + scale * (c2 - c1) at the fraction `focus`.
QBrush TriangularBlendGradient(QPointF from, QPointF to, QColor c1, QColor c2, qreal focus, qreal scale);
// The gradient line of a linear gradient over r at angleDeg (clockwise from the x axis, y down):
// the ends of r's extent along that direction, through r's centre.
void GradientLine(const QRectF& r, qreal angleDeg, QPointF* from, QPointF* to);
// A path gradient over the path (fill the path with it): the surround colour on the
// outline, the centre colour at the centre point and, with focus scales, over the
// path shrunk by them around the centre; colours blend along the rays from the centre.
QBrush PathGradientBrush(const QPainterPath& path, QPointF centre, QColor centreColor, QColor surround, qreal focusX,
                         qreal focusY);
// The same with interpolation colours: positions 0 (the outline) to 1 (the centre).
QBrush PathGradientStops(const QPainterPath& path, QPointF centre, const QGradientStops& stops);
// A closed cardinal spline through the points (tension 0: straight edges).
QPainterPath ClosedCardinalSpline(const QVector<QPointF>& points, qreal tension);
// An open cardinal curve through the points, appended to path (a new figure unless join).
void AddCardinalCurve(QPainterPath& path, const QVector<QPointF>& points, qreal tension, bool join = false);

} // namespace kuv
