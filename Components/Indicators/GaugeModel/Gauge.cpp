/*
 * Draws a round gauge from separately kept pictures: rim, face, pointer and glass. Layout derives
 * the sizes from the given box, and Draw renders whatever picture is missing and stacks them. The
 * face has to be rendered before the pointer angle is asked for, because Dial::Render stores the
 * step and mark count that AngleOfValue reads. The pointer is drawn lying to the left at angle 0
 * and is turned only when it is painted. A change that shows in a picture therefore takes effect
 * only once that picture is dropped.
 */
#include "Gauge.h"

#include "GaugePaint.h"

#include <DrawingHelpers.h>

#include <kuv/commctrl.h>
#include <kuv/numbers.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv::gauge {

namespace {

constexpr float kMarkRadians = 0.017444f;   // degrees to radians for marks, numbers and the hub
constexpr float kZoneRadians = 0.01744f;    // degrees to radians for the gradient zone

// Truncation toward zero that tells when the value does not fit 32 bits.
bool truncFits(float x, std::int32_t* out) {
    // Written as a negated test so that NaN fails too. On failure *out is left alone, and callers
    // rely on the value they put there beforehand.
    if (!(x > -2147483648.0f && x < 2147483648.0f)) return false;
    *out = std::int32_t(x);
    return true;
}

// Works by repeated squaring: n = 5 multiplies 10 by 10000. From n = 39 on the result is infinite,
// which ScaleOf catches afterwards. Callers pass the magnitude of the exponent, not a negative
// number.
float powerOfTen(std::int32_t n) {
    float result = 1.0f, base = 10.0f;
    for (std::uint32_t e = std::uint32_t(std::min(n, 64)); e; e >>= 1) {
        if (e & 1) result *= base;
        base *= base;
    }
    return result;
}

// Gives a transparent picture, square when no height is passed. The result is null when a side is
// out of range or the image cannot be allocated, so callers test it before painting.
Picture makePicture(std::int32_t side, std::int32_t height = -1) {
    if (height < 0) height = side;
    if (side < 1 || side > kMaxPictureSide || height < 1 || height > kMaxPictureSide) return {};
    auto image = std::make_shared<QImage>(side, height, QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) return {};
    // A font sized in points takes its pixel size from this resolution, so such text does not
    // depend on the screen.
    image->setDotsPerMeterX(3780);   // 96 dpi
    image->setDotsPerMeterY(3780);
    image->fill(Qt::transparent);
    return image;
}

// Lengths from outside, kept where pixel arithmetic cannot overflow (pictures are far smaller).
std::int32_t bounded(std::int32_t v) { return std::clamp(v, -65536, 65536); }

// GDI+ draws a pen of width 0 one pixel wide; widths are kept within reason.
qreal penWidth(qreal w) { return std::clamp<qreal>(w, 1.0, 4096.0); }

QPen pen(std::uint32_t argb, qreal width) {
    QPen p(Argb(argb), penWidth(width));
    // Qt's default square cap would lengthen a line by half its width at both ends; a mark 4 wide
    // would grow by 2 pixels each way.
    p.setCapStyle(Qt::FlatCap);
    return p;
}

QBrush tiled(QLinearGradient g) {
    g.setSpread(QGradient::RepeatSpread);   // GDI+ linear brushes tile outside their rectangle
    return QBrush(g);
}

// Brushes other than linear gradients pass through unchanged.
QBrush tiled(const QBrush& b) {
    if (const QGradient* g = b.gradient(); g && g->type() == QGradient::LinearGradient)
        return tiled(*static_cast<const QLinearGradient*>(g));
    return b;
}

QPainterPath ellipsePath(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// Rotates p about (cx, cy) by deg degrees (clockwise on the screen).
void rotateAbout(QPainter& p, qreal cx, qreal cy, qreal deg) {
    // The painter applies these to a point in reverse order: the centre is moved to the origin,
    // the turn is made, and the centre is moved back.
    p.translate(cx, cy);
    p.rotate(deg);
    p.translate(-cx, -cy);
}

bool agencyPresent() {
    // The answer is settled at the first call; a font that appears later is not noticed.
    static const bool present =
        QGuiApplication::instance() && QFontDatabase::families().contains(QStringLiteral("Agency FB"));
    return present;
}

} // namespace

// ---- scale arithmetic ----------------------------------------------------------------------------

Scale ScaleOf(float from, float to) {
    // Picks the step from the size of the range. For 0 to 100 the step is 10, the first mark 0 and
    // the count 12, so the scale runs on to 110 and a limit line shows where 100 lies. Infinite or
    // NaN ends return the default scale.
    Scale s;
    if (!std::isfinite(from) || !std::isfinite(to)) return s;
    // With an upper end of zero or less, the larger magnitude decides: -50 to -10 gives 50.
    const float top = to > 0.0f ? to : std::max(std::fabs(from), std::fabs(to));
    float step = 1.0f;
    std::int32_t p = 0;
    // For values above 1, adding 0.99 before truncating nearly rounds the exponent up: 100 stays
    // at 2, while 150 becomes 3 and starts with a step of 100.
    if (top > 0.0f && truncFits(std::log10(top) + 0.99f, &p)) {
        step = powerOfTen(p < 0 ? -p : p);
        if (p < 0) step = 1.0f / step;
        step /= 10.0f;
    }
    // An exponent beyond the range of float leaves the step infinite or zero here; 1 takes its
    // place.
    if (!(step > 0.0f) || !std::isfinite(step)) step = 1.0f;
    std::int32_t q = 0;
    // q is the number of whole steps in the range, and fewer than five make the step finer. For 0
    // to 150 the step of 100 fits once, so it becomes 20.
    if (truncFits((to - from) / step, &q)) {
        if (q == 0) step /= 10.0f;
        else if (q == 1) step /= 5.0f;
        else if (q == 2) step *= 0.25f;
        else if (q == 3 || q == 4) step *= 0.5f;
    }
    // A range too wide for its step grows the step tenfold until the marks are countable.
    for (int grow = 0; grow < 80; ++grow, step *= 10.0f) {
        // Growing may overflow the step to infinity; the loop then ends and the default scale is
        // returned.
        if (!(step > 0.0f) || !std::isfinite(step)) break;
        std::int32_t firstIndex = 0, divisions = 0, toIndex = 0;
        // Truncation goes toward zero, so with a step of 10 a start of 25 puts the first mark at
        // 20, but a start of -25 puts it at -20.
        if (!truncFits(from / step, &firstIndex)) continue;
        const float first = float(firstIndex) * step;
        if (!truncFits((to - first) / step, &divisions) || divisions >= kMaxBigMarks) continue;
        std::int32_t count = std::max(divisions + 1, 1);
        // One more mark is added past the last whole division, unless the step equals the upper
        // end within a small tolerance or the upper end is less than one step from zero.
        if (std::fabs(step - to) > std::fabs(to + step) * 0.00005f && truncFits(to / step, &toIndex) && toIndex != 0)
            ++count;
        s.step = step;
        s.first = first;
        s.count = count;
        return s;
    }
    return Scale{};
}

// ---- dial ------------------------------------------------------------------------------------------

Dial::Dial() {
    size = 173;
    left = top = 14;
    pictureSide = 175;
    borderColor = 0xFF787878;
    color = 0xFFA5A5A5;
    border = true;
}

// After this the angle span is not negative, and PointerAngle can clamp a value between the two
// ends.
void Dial::Normalise() {
    if (angleFrom > angleTo) std::swap(angleFrom, angleTo);
    if (valueFrom > valueTo) std::swap(valueFrom, valueTo);
}

float Dial::AngleOfValue(float v) const {
    std::int32_t firstIndex = 0;
    const float first = truncFits(valueFrom / step, &firstIndex) ? float(firstIndex) * step : valueFrom;
    const float denominator = float(bigCount - 1) * step;
    // A single mark or an overflowed product leaves nothing to interpolate, and the start angle is
    // returned.
    if (bigCount < 2 || !(denominator > 0.0f) || !std::isfinite(denominator)) return float(angleFrom);
    const float angle = (v - first) * (float(angleTo) - float(angleFrom)) / denominator + float(angleFrom);
    return std::isfinite(angle) ? angle : float(angleFrom);
}

// Besides making the picture, this stores results that others read: step and bigCount for
// AngleOfValue, and the band and the drawn counts. It paints into its own picture and does not use
// the painter passed in. When no picture can be made those fields stay as they were.
void Dial::Render(QPainter*) {
    picture = makePicture(pictureSide);
    if (!picture || size < 1) {
        picture.reset();
        return;
    }
    const std::int32_t S = size, r = S / 2;
    // These locals hide the members of the same name, so all later offsets use the bounded
    // lengths.
    const std::int32_t bigLength = bounded(this->bigLength), littleLength = bounded(this->littleLength);
    QPainter p(picture.get());
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The replacement is written back to the member, so later renders start with Arial.
    if (fontFamily == QStringLiteral("Agency FB") && !agencyPresent()) fontFamily = QStringLiteral("Arial");
    QFont font = MakeFont(float(std::clamp(fontSize, 1, 500)), fontStyle);
    if (fontFamily != QStringLiteral("Arial")) font.setFamily(fontFamily);
    p.setFont(font);
    const QFontMetricsF metrics(font, picture.get());

    // Face ground.
    const QRectF faceRect(0, 0, S, S);
    const QPainterPath facePath = ellipsePath(faceRect);
    if (style == 1) {
        p.fillPath(facePath, PathGradientBrush(facePath, QPointF(std::trunc(S / 1.3), S), Argb(0xFFFAFAFA),
                                               Argb(color), 0.1, 0.1));
    } else {
        QLinearGradient lg(0, 0, 0, S);
        lg.setColorAt(0, Argb(color));
        lg.setColorAt(1, Argb(0xFFFAFAFA));
        p.fillPath(facePath, tiled(lg));
    }
    p.setPen(pen(borderColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(faceRect);

    // Has to precede ScaleOf and the span below, both of which take the lower end first.
    Normalise();
    const Scale scale = ScaleOf(valueFrom, valueTo);
    step = scale.step;
    bigCount = scale.count;

    // The band of the numbers.
    band = Band{};
    if (digitsVisible) {
        // The logarithm of zero or a negative number is not finite; when that ends up in m,
        // truncFits refuses it and k falls back to 1.
        const float a = std::log10(valueFrom), b = std::log10(valueTo);
        const float m = a > b ? a : b;
        std::int32_t k = 0;
        if (!truncFits(m, &k)) k = 1;
        // The number whose width is measured consists of nines: an upper end of 100 gives k = 1
        // and the number 9.
        k = std::clamp(k, -40, 40) - 1;
        const QString sample = csprintf(kNumberFormat, std::pow(10.0, k) - 1.0);
        band.sampleWidth = float(metrics.horizontalAdvance(sample));
        band.sampleHeight = float(metrics.height());
        // Marks and numbers together may take a quarter of the diameter. With S = 173 the bound is
        // 43.25, so marks of 10 and a sample 30 wide (44 with the gap) are too much. The zero
        // width then also suppresses the numbers further down.
        if (float(std::max(bigLength, littleLength)) + band.sampleWidth + 4 > float(S) * 0.25f) {
            band.sampleWidth = 0;
            band.pad = 0;
        } else {
            band.pad = 8;
        }
    }
    const std::int32_t W = std::int32_t(band.sampleWidth), H = std::int32_t(band.sampleHeight), pad = band.pad;
    // T is the depth set aside for the numbers; with digitsAbove the marks move inward by it.
    band.T = W + H / 3;
    const std::int32_t T = band.T;
    const qreal span = qreal(angleTo) - qreal(angleFrom);

    // Zones on a track of their own.
    if (zoneType >= 1 && zoneType <= 3) {
        // 2 * P + D equals S, so the track is centred on the face.
        const float D = float(S) * 0.6f - 8.0f, P = float(S) * 0.2f + 4.0f;
        // Gauge angles count clockwise from the left, hence the half turn added for arcs here and
        // below.
        const qreal start = qreal(angleFrom) + 180.0;
        const qreal lw = zoneLineWidth;
        const QBrush groove(Argb(0xFF787878)), light(Argb(0xFFFAFAFA)), faceBrush(Argb(color));
        StrokeArc(p, QRectF(P - 3, P - 3, D + 4, D + 4), start, span, groove, penWidth(lw - 2), true, true);
        StrokeArc(p, QRectF(P, P, D + 2, D + 2), start, span, light, penWidth(lw - 2), true, true);
        StrokeArc(p, QRectF(P, P, D - 2, D - 2), start, span, groove, penWidth(lw - 2), true, true);
        StrokeArc(p, QRectF(P + 1, P + 1, D, D), start, span, light, penWidth(lw - 2), true, true);
        const QRectF track(P, P, D, D);
        if (zoneType == 1) {
            // Up to 179 degrees the track only gets the face colour; a wider one gets the
            // six-colour gradient.
            if (span <= 179) {
                StrokeArc(p, track, start, span, faceBrush, penWidth(lw), true, true);
            } else {
                const float R0 = float(S / 2);
                const float zoneSpan = float(span);
                QVector<QPointF> points;
                // Places polygon corners a sixth of the span apart, starting a twelfth before the
                // scale and ending a twelfth after it. Angles 0 to 180 give -15, 15, 45 and so on
                // up to 195. At 1.5 times the radius the corners lie well outside the face, so the
                // polygon covers the whole track.
                for (float psi = float(angleFrom) - zoneSpan / 12; psi <= float(angleTo) + zoneSpan / 12 &&
                                                                   points.size() < 64;
                     psi += zoneSpan / 6)
                    points.append(QPointF(R0 - 1.5f * R0 * std::cos(psi * kZoneRadians),
                                          R0 - 1.5f * R0 * std::sin(psi * kZoneRadians)));
                const QImage gradient =
                    PolygonGradientImage(picture->width(), picture->height(), points,
                                         {0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFFFF00, 0xFFFFA500, 0xFFFF0000},
                                         zoneCentreColor);
                StrokeArc(p, track, start, span, QBrush(gradient), penWidth(lw), true, true);
            }
        } else if (zoneType == 2) {
            // The order matters: each shorter arc covers the start of the one before. With a span
            // of 180, redZone 30 and yellowZone 40, green ends at 110, yellow at 150 and red at
            // 180. The colours are slightly transparent, so those underneath tint the ones above.
            StrokeArc(p, track, start, span, QBrush(Argb(0xE6FF0000)), penWidth(lw), true, true);
            StrokeArc(p, track, start, span - redZone, QBrush(Argb(0xE6FFFF00)), penWidth(lw), true, false);
            StrokeArc(p, track, start, span - redZone - yellowZone, QBrush(Argb(0xE600FF00)), penWidth(lw), true,
                      false);
        } else {
            StrokeArc(p, track, start, span, faceBrush, penWidth(lw), true, true);
            StrokeArc(p, track, qreal(angleTo) - redZone + 180.0, redZone, QBrush(Argb(0xE6FF0000)), penWidth(lw),
                      false, true);
        }
    }

    // Types 4 and 5 colour the marks instead of a track. The tests run from the top of the scale
    // down, so the first match wins: with an end angle of 180, redZone 30 and yellowZone 40, a
    // mark at 145 is yellow.
    auto markColour = [&](float phi, std::uint32_t own) -> std::uint32_t {
        const float A = float(angleTo);
        if (zoneType == 4) {
            if (phi >= A - redZone) return 0xFFFF0000;
            if (phi >= A - redZone - yellowZone) return 0xFFFFFF00;
            if (phi >= A - redZone - yellowZone - greenZone) return 0xFF00FF00;
        } else if (zoneType == 5 && phi >= A - redZone) {
            return 0xFFFF0000;
        }
        return own;
    };
    // A mark is a horizontal line on the left at centre height, turned into place; x1 and x2 are
    // thus distances from the outer edge of the face.
    auto mark = [&](float phi, qreal x1, qreal x2, std::uint32_t colour, qreal width) {
        p.save();
        rotateAbout(p, r, r, phi);
        p.setPen(pen(colour, width));
        p.drawLine(QPointF(x1, r), QPointF(x2, r));
        p.restore();
    };

    // Little marks.
    const bool above = digitsAbove != 0;
    // A single mark has no division, and testing for it avoids dividing by zero.
    const float division = bigCount > 1 ? (float(angleTo) - float(angleFrom)) / float(bigCount - 1) : 0.0f;
    const float littleStep = division / float(std::max(littlePerDivision, 1));
    const qreal bigX1 = above ? pad + 2 + T : 2, bigX2 = above ? pad + 2 + T + bigLength : bigLength + 2;
    // With the numbers outside, little marks end level with the inner ends of the big ones;
    // otherwise both start at the rim.
    const qreal littleX1 = above ? pad + 2 + T + bigLength - littleLength : 2;
    const qreal littleX2 = above ? pad + 2 + T + bigLength : littleLength + 2;
    littleDrawn = 0;
    if (bigCount > 1) {
        for (float phi = float(angleFrom); phi <= float(angleTo) && littleDrawn < kMaxLittleMarks;) {
            mark(phi, littleX1, littleX2, markColour(phi, littleColor), littleWidth);
            ++littleDrawn;
            const float next = phi + littleStep;
            if (!(next > phi)) break;   // no advancing angle: one mark only
            phi = next;
        }
    }

    // Big marks and their numbers.
    numbersDrawn = 0;
    float phi = float(angleFrom);
    for (std::int32_t i = 0; i < bigCount; ++i, phi += division) {
        mark(phi, bigX1, bigX2, markColour(phi, bigColor), bigWidth);
        if (!digitsVisible) continue;
        const float w = band.sampleWidth;
        // False for a width of zero, so numbers found too wide are skipped and the division by w
        // below cannot meet zero.
        if (!(std::fabs(w) > std::fabs(w) * 0.00005f)) continue;
        // Near the top, wide numbers would crowd each other, so between 50 and 110 degrees only
        // even marks keep theirs when the radius is at most five widths: r = 86 and w = 20 give
        // 4.3.
        if (!(float(r) / w > 5 || phi < 50 || phi > 110 || i % 2 == 0)) continue;
        const QString text = csprintf(kNumberFormat, double(scale.first + float(i) * step));
        // rho is the distance from the centre to the middle of a number, outside the marks with
        // digitsAbove and inside them without.
        const std::int32_t rho = above ? r - H / 3 - W / 2 - 2 : r - W / 2 - bigLength - pad - 2;
        const qreal x = r - rho * std::cos(phi * kMarkRadians), y = r - rho * std::sin(phi * kMarkRadians);
        p.setPen(Argb(digitsColor));
        // The large square only centres the text on (x, y) without measuring it.
        p.drawText(QRectF(x - 500, y - 500, 1000, 1000), Qt::AlignCenter, text);
        ++numbersDrawn;
    }

    // Limit lines at value to and (off the marks) at value from.
    const qreal limitX1 = above ? pad + T : 0, limitX2 = above ? bigLength + T + pad + 6 : bigLength + 6;
    auto limit = [&](float value) {
        p.save();
        rotateAbout(p, r, r, AngleOfValue(value));
        p.setPen(pen(limitColor, 1));
        p.drawLine(QLineF(std::trunc(limitX1), r, std::trunc(limitX2), r));
        p.restore();
    };
    // Needs the step and bigCount stored above, since AngleOfValue places the line.
    limit(valueTo);
    std::int32_t fromInt = 0, stepInt = 0;
    const bool fromFits = truncFits(valueFrom, &fromInt), stepFits = truncFits(step, &stepInt);
    // With a step of 1 or more, whole parts are compared: a start of 25 with step 10 leaves 5 and
    // gets a line, while 20 leaves 0 and gets none.
    if (fromFits && stepFits && stepInt != 0)
        limitFromDrawn = fromInt % stepInt != 0;
    else   // a step below 1: the line marks a value from that lies off the big marks
        limitFromDrawn = std::fabs(valueFrom - scale.first) > std::fabs(valueFrom + scale.first) * 0.00005f;
    if (limitFromDrawn) limit(valueFrom);

    // Underline.
    if (underlineVisible) {
        const qreal uw = penWidth(underlineWidth);
        QRectF rect;
        if (!above) {
            // Moved in by half the pen width so that the whole stroke stays inside the face.
            rect = QRectF(1, 1, S - 2, S - 2).adjusted(uw / 2, uw / 2, -uw / 2, -uw / 2);   // inset
        } else {
            // Here the line follows the inner ends of the big marks.
            const std::int32_t o = pad + 2 + T + bigLength;
            rect = QRectF(o + 1, o + 1, S - 2 * o - 3, S - 2 * o - 3);
        }
        StrokeArc(p, rect, qreal(angleFrom) + 180.0, span, QBrush(Argb(underlineColor)), uw, true, true);
    }

    // Multiplier under the centre.
    const QString label = csprintf("x %d", multiplier);
    const qreal W2 = metrics.horizontalAdvance(label), H2 = metrics.height();
    // The label is left out when it is wider than the face divided by 2.5, about 69 pixels for S =
    // 173.
    if (S / 2.5 > W2) {
        p.setPen(Argb(digitsColor));
        p.drawText(QRectF(r - W2 * 0.5, r + S / 6, W2, H2), Qt::AlignCenter, label);
    }
}

// ---- rim -------------------------------------------------------------------------------------------

void BackCircle::Render(QPainter*) {
    // Draws the rim at full size and the inner disc over it, placed by innerOffset and
    // innerDiameter from Layout.
    picture = makePicture(pictureSide);
    if (!picture || size < 1) {
        picture.reset();
        return;
    }
    const std::int32_t S = size, o = innerOffset, d = innerDiameter;
    QPainter p(picture.get());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0, 0, S, S);
    if (style == 1) {
        const QPainterPath path = ellipsePath(outer);
        p.fillPath(path, PathGradientBrush(path, QPointF(0, std::trunc(S * 0.1)), Argb(innerColor), Argb(color), 0.1,
                                           0.1));
        p.setPen(pen(color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer);
        // The inner disc is 5 pixels smaller on each side, so a diameter of 10 or less leaves
        // nothing to fill.
        if (d > 10) {
            const QPainterPath inner = ellipsePath(QRectF(o + 5, o + 5, d - 10, d - 10));
            p.fillPath(inner, PathGradientBrush(inner, QPointF(std::trunc(S / 1.3), S), Argb(innerColor),
                                                Argb(DarkerBy25(color)), 0.1, 0.1));
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Argb(color));
        p.drawEllipse(outer);
        if (d > 0) {
            p.setBrush(Argb(innerColor));
            p.drawEllipse(QRectF(o, o, d, d));
        }
    }
    if (border) {
        p.setPen(pen(borderColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer);
    }
}

// ---- pointer ---------------------------------------------------------------------------------------

Needle::Needle() {
    size = 173;
    left = top = 14;
    pictureSide = 175;
    color = 0xFFB4B4B4;
    border = false;
}

void Needle::DropImages() {
    // While picture is set, body and hub are kept; DropAllPictures calls DropPicture before this.
    if (picture) return;
    body.reset();
    hubPicture.reset();
}

// A divisor below 1 counts as 1. A hub of 30 with a divisor of 5 gives 6.
std::int32_t Needle::HalfWidth() const { return hub / std::max(widthDivisor, 1); }

// Lists the corners in order around a needle that points left from the centre, its tip at c - L.
// Gauge coordinates are used, not those of the cropped body picture.
QVector<QPoint> Needle::OutlinePoints() const {
    const std::int32_t c = size / 2, L = bounded(length), hw = HalfWidth(), t = bounded(tipHalfWidth);
    switch (style) {
    case 1: {
        // The tail reaches two thirds of the hub diameter behind the centre: 20 pixels for a hub
        // of 30, past its radius of 15.
        const std::int32_t base = std::int32_t(std::trunc(hub / 1.5 + c));
        return {{base, c + hw}, {c - L, c + t}, {c - L, c - t}, {base, c - hw}};
    }
    case 2:
    case 5: {
        // The sides stay parallel for five sixths of the length and taper only from there to the
        // tip.
        const std::int32_t shoulder = std::int32_t(std::trunc(c - L / 1.2));
        return {{c, c + hw}, {shoulder, c + hw}, {c - L, c + t}, {c - L, c - t}, {shoulder, c - hw}, {c, c - hw}};
    }
    default:
        return {{c, c + hw}, {c - L, c + t}, {c - L, c - t}, {c, c - hw}};
    }
}

void Needle::Render(QPainter*) {
    if (!body) RenderBody();
    if (!hubPicture) RenderHub();
}

// Paints the needle at angle 0 into a picture cropped to its own area. The outline is stored as
// well.
void Needle::RenderBody() {
    body.reset();
    const std::int32_t c = size / 2, L = bounded(length), hw = HalfWidth();
    outline = OutlinePoints();
    QVector<QPointF> points;
    for (const QPoint& pt : outline) points.append(QPointF(pt));
    QBrush fill(Argb(needleColor));
    qreal tension = 0.05, width = 1;
    QColor line = Argb(color);
    switch (style) {
    case 1: {
        tension = 0.15;
        width = 2;
        const qreal x = c - L - 5, y = c + hw;
        fill = tiled(TriangularBlendGradient(QPointF(x, y), QPointF(x + L + hub + 5, y), Argb(needleColor),
                                             Argb(0xFFFAFAFA), 0.74, 0.8));
        break;
    }
    case 3: {
        // The gradient is hw high and repeats, so the body, twice as high, shows it twice across
        // its width.
        QLinearGradient lg(QPointF(c - L, c + hw), QPointF(c - L, c + hw + hw));
        lg.setColorAt(0, Argb(needleColor));
        lg.setColorAt(1, Argb(0xFFFAFAFA));
        fill = tiled(lg);
        break;
    }
    case 4:
    case 5: {
        QLinearGradient lg(QPointF(c - L - 5, c + hw), QPointF(c, c + hw));
        lg.setColorAt(0, Argb(needleColor));
        lg.setColorAt(1, Argb(0xFFFAFAFA));
        fill = tiled(lg);
        break;
    }
    case 6:
        fill = QBrush(Argb(0x1E7DF9FF));
        width = 1.5;
        // Keeps the needle's colour but replaces its alpha, giving a mostly opaque line around a
        // faint fill.
        line = Argb((needleColor & 0x00FFFFFF) | 0xC8000000u);
        break;
    default:
        break;
    }
    QPainterPath path = ClosedCardinalSpline(points, tension);
    // Where the curved outline overlaps itself, the odd-even rule would leave holes.
    path.setFillRule(Qt::WindingFill);
    // Only the part of the square the body covers (with its outline and smoothing).
    const QRect area = path.boundingRect().toAlignedRect().adjusted(-3, -3, 3, 3) & QRect(0, 0, pictureSide, pictureSide);
    // A needle wholly outside the square has no body; Draw then skips that layer and tries again
    // at the next paint.
    if (area.isEmpty()) return;
    body = makePicture(area.width(), area.height());
    if (!body) return;
    bodyOrigin = area.topLeft();
    QPainter p(body.get());
    p.setRenderHint(QPainter::Antialiasing);
    // Shifts the painter so that gauge coordinates can be used in the cropped picture; Draw adds
    // bodyOrigin back.
    p.translate(-bodyOrigin);
    p.fillPath(path, fill);
    QPen outlinePen(line, width);
    outlinePen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, outlinePen);
}

void Needle::RenderHub() {
    hubPicture.reset();
    const std::int32_t c = size / 2, x0 = c - hub / 2;
    const QRect area = QRect(x0 - 2, x0 - 2, hub + 4, hub + 4) & QRect(0, 0, pictureSide, pictureSide);
    if (hub < 1 || area.isEmpty()) return;
    hubPicture = makePicture(area.width(), area.height());
    if (!hubPicture) return;
    hubOrigin = area.topLeft();
    // Draw turns the hub picture clockwise by the pointer angle, so the same angle is added here
    // the other way round. The highlight thus stays at the upper left (2.35 radians) wherever the
    // pointer stands, which is why a new angle needs a new hub picture.
    const float theta = angle.value_or(0.0f) * kMarkRadians + 2.35f;
    auto centreFor = [&](float radius) {
        return QPointF(std::trunc(std::cos(theta) * radius + c), std::trunc(c - radius * std::sin(theta)));
    };
    QPainter p(hubPicture.get());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-hubOrigin);
    p.setPen(Qt::NoPen);
    p.setBrush(Argb(color));
    p.drawEllipse(QRectF(x0, x0, hub, hub));
    if (border) {
        p.setPen(pen(borderColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x0, x0, hub, hub));
    }
    // The ring is 6 pixels smaller than the hub and the cap below 14 smaller, so small hubs do
    // without them.
    if (hub > 6) {
        const QRectF ring(x0 + 3, x0 + 3, hub - 6, hub - 6);
        const QPainterPath path = ellipsePath(ring);
        const QBrush brush =
            PathGradientBrush(path, centreFor(float(hub / 2)), Argb(0xFFF0F0F0), Argb(needleColor), 0.1, 0.1);
        p.setPen(pen(needleColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        p.fillPath(path, brush);
    }
    if (hub > 14) {
        const QRectF cap(x0 + 7, x0 + 7, hub - 14, hub - 14);
        const QPainterPath path = ellipsePath(cap);
        p.fillPath(path, PathGradientBrush(path, centreFor(float((hub - 6) / 2)), Argb(0xFFF0F0F0), Argb(color),
                                           0.1, 0.1));
        p.setPen(pen(color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(cap);
    }
}

// ---- gauge -----------------------------------------------------------------------------------------

Gauge::Gauge()
    : rim(std::make_shared<BackCircle>()), face(std::make_shared<Dial>()), pointer(std::make_shared<Needle>()) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF holds blue in its high byte and red in its low one, so the two trade places:
    // 0x00C8D0D4 becomes 0xFFD4D0C8.
    fallbackColor = 0xFF000000u | ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
}

Gauge::~Gauge() = default;

void Gauge::SetNeedleStyle(std::int32_t v) {
    pointer->Assign(pointer->style, v);
    // The style decides the outline and the fill, so the images kept for the old style cannot be
    // reused.
    pointer->DropImages();
}

void Gauge::DropAllPictures() {
    rim->DropPicture();
    face->DropPicture();
    pointer->DropPicture();
    pointer->DropImages();
    DropGlass();
}

void Gauge::Layout(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // The same box again leaves everything as it is, so repeated calls do not cost a new
    // rendering.
    if (left == layoutLeft && top == layoutTop && width == layoutWidth && height == layoutHeight) return;
    layoutLeft = left;
    layoutTop = top;
    layoutWidth = width;
    layoutHeight = height;
    // A box of 200 by 200 gives e = 198, c = 189, f = 4, g = 14, s = 169 and a hub of 33. The ring
    // takes at least 5 pixels off the diameter. An empty box gives e = -2 and picture sides below
    // 1, for which no picture is made.
    const std::int32_t e = std::clamp(std::min(width, height), 0, 1 << 20) - 2;
    const std::int32_t c = std::min(e - e / 22, e - 5);
    const std::int32_t f = (e - c) / 2, g = f + 10, s = c - 20, hub = s / 5;
    rim->Assign(rim->size, e);
    rim->Assign(rim->pictureSide, e + 2);
    rim->Assign(rim->innerDiameter, c);
    rim->Assign(rim->innerOffset, f);
    face->Assign(face->left, g);
    face->Assign(face->top, g);
    face->Assign(face->size, s);
    face->Assign(face->pictureSide, s + 2);
    pointer->Assign(pointer->size, s);
    pointer->Assign(pointer->pictureSide, s + 2);
    pointer->Assign(pointer->hub, hub);
    pointer->Assign(pointer->left, g);
    pointer->Assign(pointer->top, g);
    pointer->DropImages();
    DropGlass();
}

float Gauge::PointerAngle() const {
    // NaN stands at the start of the scale, and other values are clamped to its ends. The face
    // must have been rendered, because AngleOfValue reads its step and bigCount.
    float v = std::isnan(value) ? face->valueFrom : value;
    v = std::min(v, face->valueTo);
    v = std::max(v, face->valueFrom);
    return face->AngleOfValue(v);
}

void Gauge::RenderGlass() {
    const std::int32_t E = rim->size, R = E / 2, g = face->left, s = face->size, hub = pointer->hub;
    glass = makePicture(E);
    if (!glass || s < 1) return;
    QPainter p(glass.get());
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pie;
    pie.moveTo(QRectF(g, g, s, s).center());
    // Qt counts angles counterclockwise, so this runs from the left over the top to the right; the
    // clip keeps the shine in the upper half of the face.
    pie.arcTo(QRectF(g, g, s, s), 180, -180);
    pie.closeSubpath();
    p.setClipPath(pie);
    const std::int32_t half = s / 2;
    auto at = [&](double radians) {
        // Here angles run clockwise on the screen: 3.925 is the upper left and 5.495 the upper
        // right.
        return QPointF(std::trunc(R + std::cos(radians) * half), std::trunc(R + std::sin(radians) * half));
    };
    QPainterPath path;
    // One curve follows the top of the face and the other passes just above the centre; the area
    // between them is the shine.
    AddCardinalCurve(path, {QPointF(g, R - hub / 3), at(3.925), QPointF(R, R - half), at(5.495),
                            QPointF(g + s, R - hub / 4)},
                     1.2);
    AddCardinalCurve(path, {QPointF(g, R - hub / 3), QPointF(R, std::trunc(R - hub / 1.2)), QPointF(g + s, R - hub / 4)},
                     0.65, true);
    path.closeSubpath();
    // Fades from fully transparent at the top of the face to stronger white further down.
    QLinearGradient lg(QPointF(g, g), QPointF(g, g + s));
    lg.setColorAt(0, Argb(0x00FFFFFF));
    lg.setColorAt(1, Argb(0x64FFFFFF));
    p.fillPath(path, tiled(lg));
}

void Gauge::Draw(QPainter& g) {
    // Background.
    const std::uint32_t back = backColor ? *backColor : fallbackColor;
    // A fully transparent back colour or an empty box leaves what is already on the painter.
    if ((back >> 24) != 0 && layoutWidth > 0 && layoutHeight > 0) {
        g.fillRect(QRect(0, 0, layoutWidth, layoutHeight), Argb(back));
        // The outline reaches one pixel further right and down than the filled area.
        g.setPen(Argb(back));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRect(0, 0, layoutWidth, layoutHeight));
    }
    const std::int32_t side = Side();
    const qreal centre = side / 2;
    // The rim comes first because the face lies on it. A picture that cannot be made is skipped
    // and tried again at the next paint.
    for (CircleObject* part : {static_cast<CircleObject*>(rim.get()), static_cast<CircleObject*>(face.get())}) {
        if (!part->picture) part->Render(&g);
        if (part->picture) g.drawImage(QRect(part->left, part->top, part->pictureSide, part->pictureSide), *part->picture);
    }

    // Only valid after the loop above, where rendering the face may reorder its ends and change
    // its scale.
    const float angle = PointerAngle();
    // The angle is compared exactly, so a new value at the same angle, such as one beyond the end
    // of the scale, reuses the images.
    if (!pointer->angle || *pointer->angle != angle || !pointer->body || !pointer->hubPicture) {
        pointer->Assign(pointer->angle, std::optional<float>(angle));
        pointer->DropImages();
        pointer->Render(&g);
        ++pointerRenders;
    }
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    rotateAbout(g, centre, centre, angle);
    const QPoint at(pointer->left, pointer->top);
    const bool hubUnder = pointer->style == 1;
    for (int layer = 0; layer < 2; ++layer) {
        // In style 1 the hub is drawn first and the needle over it; in the other styles the hub
        // covers the needle.
        const bool hubLayer = (layer == 0) == hubUnder;
        const Picture& picture = hubLayer ? pointer->hubPicture : pointer->body;
        if (picture) g.drawImage(at + (hubLayer ? pointer->hubOrigin : pointer->bodyOrigin), *picture);
    }
    g.restore();

    if (!glass) RenderGlass();
    if (glass && (!m_glassView || m_glassViewStyle != face->style)) {
        // Turned once here rather than at every paint.
        m_glassView = makePicture(side);
        m_glassViewStyle = face->style;
        if (m_glassView) {
            QPainter v(m_glassView.get());
            v.setRenderHint(QPainter::SmoothPixmapTransform);
            // Style 1 shows the shine turned 20 degrees counterclockwise, so a change of the
            // face's style needs a new view even when the glass is unchanged.
            if (face->style == 1) rotateAbout(v, centre, centre, -20);
            v.drawImage(QRect(0, 0, side, side), *glass);
        }
    }
    if (m_glassView) g.drawImage(QPoint(0, 0), *m_glassView);
}

} // namespace kuv::gauge
