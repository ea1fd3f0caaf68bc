/*
 * Paints small vector pictures with QPainter, chosen by an integer resource number. DrawIcon maps
 * a 100 x 100 drawing box onto the target rectangle and runs one drawing function there, between a
 * save and a restore of the painter. The drawing functions set their own pens and brushes and
 * mostly leave them changed, relying on that outer restore. Shapes are layered back to front, so
 * the order of draw calls decides what stays visible. Common parts such as rounded boxes, the
 * clock face and the folder come from shared helpers.
 */
#include "IconArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace kuv::iconart {

namespace {

// Every picture is drawn in a 100 x 100 box.
const QColor kInk(40, 40, 48);

QPen ink(qreal w = 3, QColor c = kInk) {
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The outline is centred on the edge of r, so it reaches w / 2 beyond it. The pen and brush stay
// set afterwards, so callers must set their own before drawing anything else.
void box(QPainter& p, const QRectF& r, QColor fill, qreal radius = 4, qreal w = 3) {
    p.setPen(ink(w));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

void calculator(QPainter& p) {
    box(p, QRectF(22, 8, 56, 84), QColor(90, 98, 112), 6);
    box(p, QRectF(30, 16, 40, 16), QColor(200, 230, 200), 2, 2);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            // The last key, bottom right at (58, 76), gets the accent colour.
            const bool equals = row == 3 && col == 2;
            box(p, QRectF(30 + col * 14, 40 + row * 12, 10, 8), equals ? QColor(240, 140, 30) : QColor(225, 225, 230),
                1.5, 1.5);
        }
}

void clockFace(QPainter& p, QColor rim) {
    p.setPen(ink(5, rim));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 54), 36, 36);
    p.setPen(ink(3));
    for (int i = 0; i < 12; ++i) {
        // Angles run clockwise from twelve o'clock, hence sin for x and minus cos for y, which
        // grows downwards. For i = 3 the tick goes from (80, 54) to (84, 54), the three o'clock
        // mark.
        const double a = i * M_PI / 6;
        p.drawLine(QPointF(50 + 30 * std::sin(a), 54 - 30 * std::cos(a)),
                   QPointF(50 + 34 * std::sin(a), 54 - 34 * std::cos(a)));
    }
}

void clock(QPainter& p) {
    clockFace(p, QColor(30, 90, 170));
    p.setPen(ink(5));
    p.drawLine(QPointF(50, 54), QPointF(50, 32));
    p.drawLine(QPointF(50, 54), QPointF(70, 54));
}

void floppy(QPainter& p, QColor body) {
    QPainterPath shape;
    shape.moveTo(14, 12);
    shape.lineTo(76, 12);
    shape.lineTo(88, 24);
    shape.lineTo(88, 88);
    shape.lineTo(14, 88);
    shape.closeSubpath();
    p.setPen(ink(3));
    p.setBrush(body);
    p.drawPath(shape);
    box(p, QRectF(30, 12, 38, 24), QColor(200, 204, 210), 1, 2);
    // Painting the slot in the body colour makes it look like a hole in the metal plate. fillRect
    // draws no outline, whatever pen is set.
    p.fillRect(QRectF(56, 16, 7, 16), body);
    box(p, QRectF(24, 50, 54, 38), Qt::white, 2, 2);
}

void document(QPainter& p) {
    QPainterPath page;
    page.moveTo(22, 8);
    page.lineTo(62, 8);
    page.lineTo(80, 26);
    page.lineTo(80, 92);
    page.lineTo(22, 92);
    page.closeSubpath();
    p.setPen(ink(3));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 214, 222));
    // The folded corner fits the cut between (62, 8) and (80, 26), so these points must change
    // together with the page outline.
    p.drawPolygon(QPolygonF({QPointF(62, 8), QPointF(62, 26), QPointF(80, 26)}));
    p.setPen(ink(3, QColor(120, 130, 150)));
    // The last of the five lines is shorter, like the end of a paragraph.
    for (int y = 40; y <= 80; y += 10) p.drawLine(QPointF(32, y), QPointF(y == 80 ? 54 : 70, y));
}

void parameters(QPainter& p) {
    const qreal knob[3] = {34, 66, 46};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 24 + i * 26;
        p.setPen(ink(6, QColor(70, 80, 96)));
        p.drawLine(QPointF(14, y), QPointF(86, y));
        p.setPen(ink(3));
        p.setBrush(QColor(40, 150, 230));
        // knob[i] is the knob's centre on x. It is drawn after its track so that it covers the
        // line.
        p.drawRoundedRect(QRectF(knob[i] - 7, y - 11, 14, 22), 3, 3);
    }
}

void printer(QPainter& p) {
    box(p, QRectF(28, 10, 44, 30), Qt::white, 1, 2.5);
    // The body hides the lower edge of the sheet behind it, while the second sheet is drawn later
    // and lies in front.
    box(p, QRectF(10, 34, 80, 36), QColor(150, 156, 166), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 220, 80));
    p.drawEllipse(QPointF(78, 44), 4, 4);
    box(p, QRectF(26, 58, 48, 32), Qt::white, 1, 2.5);
    p.setPen(ink(2.5, QColor(120, 130, 150)));
    p.drawLine(QPointF(34, 70), QPointF(66, 70));
    p.drawLine(QPointF(34, 80), QPointF(58, 80));
}

// Each tooth takes four points, two on the outer radius and two on the inner. With 8 teeth there
// are 32 points, 11.25 degrees apart.
QPainterPath gear(QPointF c, qreal outer, qreal inner, int teeth) {
    QPainterPath path;
    const int n = teeth * 4;
    for (int i = 0; i < n; ++i) {
        const double a = i * 2 * M_PI / n;
        const qreal r = (i % 4 < 2) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    // The circle is a second subpath inside the first. The path's default odd-even fill leaves it
    // empty, which makes the axle hole.
    path.addEllipse(c, inner * 0.4, inner * 0.4);
    return path;
}

void configuration(QPainter& p) {
    p.setPen(ink(2.5));
    p.setBrush(QColor(120, 126, 138));
    p.drawPath(gear(QPointF(40, 40), 30, 22, 8));
    p.setBrush(QColor(230, 170, 40));
    p.drawPath(gear(QPointF(70, 72), 20, 14, 6));
}

// Fills the box from y = 48 downwards, leaving the space above for the caller's own picture.
void standBase(QPainter& p, QColor body) {
    box(p, QRectF(14, 70, 72, 20), body, 3);
    box(p, QRectF(40, 56, 20, 14), QColor(160, 166, 176), 1, 2.5);
    box(p, QRectF(20, 48, 60, 10), QColor(200, 204, 212), 2, 2.5);
}

void vibrostand1(QPainter& p) {
    standBase(p, QColor(60, 70, 90));
    QPainterPath wave;
    for (int x = 14; x <= 86; ++x) {
        // A period is 24 units, so the 72 units of width hold exactly three waves. y swings
        // between 14 and 38, clear of the plate at 48.
        const QPointF pt(x, 26 + 12 * std::sin((x - 14) * 2 * M_PI / 24));
        if (x == 14) wave.moveTo(pt);
        else wave.lineTo(pt);
    }
    p.setPen(ink(5, QColor(220, 40, 40)));
    // Without this the open path would be filled with the brush left by standBase.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void vibrostand2(QPainter& p) {
    standBase(p, QColor(110, 50, 130));
    box(p, QRectF(38, 22, 24, 26), QColor(240, 150, 30), 2);
    p.setPen(ink(4, QColor(220, 40, 40)));
    for (qreal x : {20.0, 80.0}) {
        p.drawLine(QPointF(x, 12), QPointF(x, 40));
        p.drawLine(QPointF(x - 6, 18), QPointF(x, 12));
        p.drawLine(QPointF(x + 6, 18), QPointF(x, 12));
        p.drawLine(QPointF(x - 6, 34), QPointF(x, 40));
        p.drawLine(QPointF(x + 6, 34), QPointF(x, 40));
    }
}

void information(QPainter& p) {
    p.setPen(ink(3, QColor(20, 60, 140)));
    p.setBrush(QColor(40, 110, 220));
    p.drawEllipse(QPointF(50, 50), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 28), 7, 7);
    p.drawRoundedRect(QRectF(43, 42, 14, 36), 3, 3);
}

void timer(QPainter& p) {
    box(p, QRectF(42, 6, 16, 10), QColor(120, 126, 138), 2, 2.5);
    clockFace(p, QColor(230, 120, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 150));
    // drawPie counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 90 and sweeping -120 covers twelve to four o'clock, and the hand below lies along the
    // closing edge.
    p.drawPie(QRectF(26, 30, 48, 48), 90 * 16, -120 * 16);
    p.setPen(ink(5, QColor(200, 40, 30)));
    p.drawLine(QPointF(50, 54), QPointF(71, 66));
}

// Draws a 140 degree arc counter-clockwise from startDeg, ending in an arrow head. The ring has
// its centre at (50, 50) and a radius of 32.
void arcArrow(QPainter& p, qreal startDeg, QColor c) {
    const QRectF ring(18, 18, 64, 64);
    QPainterPath arc;
    arc.arcMoveTo(ring, startDeg);
    arc.arcTo(ring, startDeg, 140);
    p.setPen(ink(9, c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // The head at the arc's end, along its direction.
    const double end = (startDeg + 140) * M_PI / 180;
    // This is the middle of the head's base, not its point, which lies 14 units further along. For
    // startDeg = 20 the arc ends at 160 degrees, about (20, 39), and the head points down.
    const QPointF tip(50 + 32 * std::cos(end), 50 - 32 * std::sin(end));
    const QPointF along(-std::sin(end), -std::cos(end));   // the direction of travel (counter-clockwise)
    const QPointF across(std::cos(end), -std::sin(end));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip + along * 14, tip + across * 12, tip - across * 12}));
}

void refresh(QPainter& p) {
    // The two arcs start 180 degrees apart and cover 20 to 160 and 200 to 340, leaving gaps for
    // the heads.
    arcArrow(p, 20, QColor(30, 160, 60));
    arcArrow(p, 200, QColor(30, 160, 60));
}

void folder(QPainter& p, bool open) {
    p.setPen(ink(3));
    p.setBrush(QColor(220, 170, 40));
    QPainterPath back;
    back.moveTo(10, 26);
    back.lineTo(36, 26);
    back.lineTo(42, 34);
    back.lineTo(88, 34);
    back.lineTo(88, 84);
    back.lineTo(10, 84);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(250, 210, 80));
    // The open front is slanted and reaches past the back on the right, while the closed one is a
    // plain rectangle of the same width as the back.
    if (open) p.drawPolygon(QPolygonF({QPointF(24, 46), QPointF(96, 46), QPointF(82, 84), QPointF(10, 84)}));
    else p.drawRect(QRectF(10, 42, 78, 42));
}

void chooseFolder(QPainter& p) {
    folder(p, false);
    p.setPen(ink(7, QColor(30, 150, 50)));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(32, 62), QPointF(44, 74), QPointF(68, 50)}));
}

void save(QPainter& p) {
    floppy(p, QColor(60, 64, 72));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 170, 60));
    p.drawPolygon(QPolygonF({QPointF(43, 54), QPointF(59, 54), QPointF(59, 66), QPointF(68, 66), QPointF(51, 84),
                             QPointF(34, 66), QPointF(43, 66)}));
}

// At 0 the arrow points right, and positive angles turn it clockwise, so -90 points up. Its points
// are centred on the origin, so it turns about the middle of the box.
void arrow(QPainter& p, qreal rotationDeg) {
    p.save();
    p.translate(50, 50);
    p.rotate(rotationDeg);
    p.setPen(ink(3, QColor(20, 60, 140)));
    p.setBrush(QColor(40, 120, 230));
    p.drawPolygon(QPolygonF({QPointF(-38, -12), QPointF(4, -12), QPointF(4, -32), QPointF(38, 0), QPointF(4, 32),
                             QPointF(4, 12), QPointF(-38, 12)}));
    p.restore();
}

void start(QPainter& p) {
    p.setPen(ink(3, QColor(20, 100, 30)));
    p.setBrush(QColor(40, 190, 60));
    p.drawPolygon(QPolygonF({QPointF(26, 12), QPointF(84, 50), QPointF(26, 88)}));
}

void stop(QPainter& p) {
    p.setPen(ink(3, QColor(120, 20, 20)));
    p.setBrush(QColor(220, 30, 30));
    p.drawRoundedRect(QRectF(18, 18, 64, 64), 8, 8);
}

void clear(QPainter& p) {
    p.save();
    p.translate(50, 52);
    p.rotate(-35);
    p.setPen(ink(3));
    p.setBrush(QColor(240, 130, 160));
    p.drawRect(QRectF(-34, -16, 36, 32));
    p.setBrush(QColor(70, 110, 200));
    p.drawRect(QRectF(2, -16, 34, 32));
    p.restore();
    // The painter is restored first so that this line stays level and is not tilted with the shape
    // above.
    p.setPen(ink(3, QColor(150, 150, 160)));
    p.drawLine(QPointF(12, 90), QPointF(88, 90));
}

} // namespace

// Returns false without touching the painter when r is empty or the number is unknown, so the
// caller can tell that nothing was drawn.
bool DrawIcon(QPainter& p, int resource, const QRectF& r) {
    if (r.width() <= 0 || r.height() <= 0) return false;
    void (*draw)(QPainter&) = nullptr;
    switch (resource) {
    case 216: draw = calculator; break;
    case 203: draw = clock; break;
    // Lambdas without captures convert to the plain function pointer, which lets helpers with
    // extra parameters share the same call.
    case 218: draw = [](QPainter& q) { floppy(q, QColor(35, 64, 142)); }; break;
    case 220: draw = document; break;
    case 205: draw = parameters; break;
    case 214: draw = printer; break;
    case 207: draw = configuration; break;
    case 212: draw = vibrostand1; break;
    case 224: draw = vibrostand2; break;
    case 222: draw = information; break;
    case 210: draw = timer; break;
    case 226: draw = refresh; break;
    case 228: draw = chooseFolder; break;
    case 230: draw = save; break;
    case 232: draw = [](QPainter& q) { folder(q, true); }; break;
    case 233: draw = [](QPainter& q) { arrow(q, 0); }; break;
    case 235: draw = [](QPainter& q) { arrow(q, 180); }; break;
    case 237: draw = [](QPainter& q) { arrow(q, -90); }; break;
    case 239: draw = start; break;
    case 241: draw = stop; break;
    case 243: draw = clear; break;
    default: return false;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Translation must come before scaling, otherwise the offset would be scaled too. A 32 x 32
    // target gives a factor of 0.32, so a pen of 3 becomes about one unit wide. A target that is
    // not square stretches the picture.
    p.translate(r.topLeft());
    p.scale(r.width() / 100.0, r.height() / 100.0);
    draw(p);
    p.restore();
    return true;
}

} // namespace kuv::iconart
