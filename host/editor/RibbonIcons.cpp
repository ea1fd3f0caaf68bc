// The ribbon's pictures, drawn on a 32-unit grid and scaled to the size asked.
#include "Ribbon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <tuple>

namespace kuv {

namespace {

// Paints the command pictures with QPainter and hands them out as cached icons. RibbonIcon() looks
// up id, image and size; on a miss it scales a painter over a transparent pixmap and calls draw(),
// which picks the shapes by command id and passes the alignment commands to align(). Coordinates
// run from 0 to 32 with y pointing down. The painter's pen and brush carry over from one helper to
// the next, so a step that follows a helper must set what it needs.
const QColor kInk(0x2b, 0x3f, 0x5c);
const QColor kPaper(0xfd, 0xfd, 0xfd);
const QColor kBlue(0x2f, 0x6f, 0xc9);
const QColor kGreen(0x2e, 0x9e, 0x3c);
const QColor kRed(0xc8, 0x3a, 0x2e);
const QColor kYellow(0xf0, 0xc0, 0x3a);
const QColor kGrey(0x8a, 0x96, 0xa6);

// Draws a page with its top right corner turned down. For the new page, 19 wide from (7, 3), the
// fold is 5.7, so the cut runs from (20.3, 3) to (26, 8.7). The opaque fill lets a later sheet
// cover an earlier one, and the ink pen and paper brush stay set for the caller.
void sheet(QPainter& p, QRectF r) {
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(kPaper);
    p.drawPath(path);
    // These two lines draw the turned flap; without them the corner would only look cut off.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void folder(QPainter& p) {
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1.6));
    p.setBrush(kYellow);
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(28, 11);
    back.lineTo(28, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xf7, 0xd8, 0x6c));
    QPainterPath front;
    // The front shares the back's lower edge but its top is shifted 3 to the right, which makes
    // the folder look open. It must be drawn second to cover the back.
    front.moveTo(6, 15);
    front.lineTo(31, 15);
    front.lineTo(28, 26);
    front.lineTo(3, 26);
    front.closeSubpath();
    p.drawPath(front);
}

void floppy(QPainter& p, const QColor& body) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(QColor(0xd8, 0xdf, 0xe8));
    p.drawRect(QRectF(8, 18, 16, 10));
}

// The head always reaches back 5 units, whatever the length. From (14, 16) with length 15 the tip
// is at (29, 16) and its strokes end at (24, 11) and (24, 21).
void arrowRight(QPainter& p, QPointF from, qreal length, const QColor& c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, from + QPointF(length, 0));
    p.drawLine(from + QPointF(length, 0), from + QPointF(length - 5, -5));
    p.drawLine(from + QPointF(length, 0), from + QPointF(length - 5, 5));
}

// Alignment: bars of two lengths against a line.
void align(QPainter& p, UINT id) {
    p.setPen(QPen(kRed, 2));
    // Both bars start at x 8 and are moved to 6 for the left case, where they touch the red line,
    // 2 wide around x 5.
    const QRectF a(8, 7, 12, 7), b(8, 18, 18, 7);
    // Leaves the ink pen and the light blue fill set. The cases below therefore choose their red
    // pen after calling it, and the two spread cases draw their third bar with what it left.
    auto bars = [&](QRectF x, QRectF y) {
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(QColor(0x9c, 0xc3, 0xf0));
        p.drawRect(x);
        p.drawRect(y);
    };
    switch (id) {
    case 32857:   // left
        bars(a.translated(-2, 0), b.translated(-2, 0));
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(5, 3), QPointF(5, 29));
        break;
    case 32861:   // right
        // Both bars end at x 27: 15 + 12 and 9 + 18.
        bars(QRectF(15, 7, 12, 7), QRectF(9, 18, 18, 7));
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(28, 3), QPointF(28, 29));
        break;
    case 32860:   // centre, vertical line
        // Both bars are centred on the dashed line at x 16: 10 + 6 and 7 + 9.
        bars(QRectF(10, 7, 12, 7), QRectF(7, 18, 18, 7));
        p.setPen(QPen(kRed, 2, Qt::DashLine));
        p.drawLine(QPointF(16, 3), QPointF(16, 29));
        break;
    case 32858:   // top
        bars(QRectF(7, 6, 7, 12), QRectF(18, 6, 7, 18));
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(3, 4), QPointF(29, 4));
        break;
    case 32862:   // bottom
        bars(QRectF(7, 14, 7, 12), QRectF(18, 8, 7, 18));
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(3, 28), QPointF(29, 28));
        break;
    case 32859:   // centre, horizontal line
        bars(QRectF(7, 10, 7, 12), QRectF(18, 7, 7, 18));
        p.setPen(QPen(kRed, 2, Qt::DashLine));
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        break;
    case 32863:   // same width
        // Equal bars from x 6 to 26, with the line at y 16 midway between them (13 and 19).
        bars(QRectF(6, 6, 20, 7), QRectF(6, 19, 20, 7));
        p.setPen(QPen(kRed, 1.6));
        p.drawLine(QPointF(4, 16), QPointF(28, 16));
        break;
    case 32864:   // same height
        bars(QRectF(6, 6, 7, 20), QRectF(19, 6, 7, 20));
        p.setPen(QPen(kRed, 1.6));
        p.drawLine(QPointF(16, 4), QPointF(16, 28));
        break;
    case 32865:   // spread horizontally
        // Together with the middle bar these cover x 3 to 9, 13 to 19 and 23 to 29, so both gaps
        // are 4.
        bars(QRectF(3, 10, 6, 12), QRectF(23, 10, 6, 12));
        p.drawRect(QRectF(13, 10, 6, 12));
        break;
    // Reached only with 32866, as draw() lets no other id past the cases above.
    default:      // spread vertically
        bars(QRectF(10, 3, 12, 6), QRectF(10, 23, 12, 6));
        p.drawRect(QRectF(10, 13, 12, 6));
        break;
    }
}

// The image number matters for 32776 alone; for the other ids it changes nothing in the picture.
// An id without a drawing leaves the pixmap transparent.
void draw(QPainter& p, UINT id, int image) {
    switch (id) {
    case 57600:   // new page
        sheet(p, QRectF(7, 3, 19, 26));
        // sheet() left its thin ink pen set, so the plus needs its own.
        p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 21), QPointF(30, 21));
        p.drawLine(QPointF(26, 17), QPointF(26, 25));
        break;
    case 57601: folder(p); break;
    case 324:     // merge
        sheet(p, QRectF(3, 3, 15, 20));
        sheet(p, QRectF(13, 9, 15, 20));
        break;
    case 32811: floppy(p, kBlue); break;
    case 32854:
        floppy(p, kBlue);
        p.setPen(QPen(kYellow.darker(130), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 28), QPointF(30, 14));
        break;
    case 32814:   // close all
        sheet(p, QRectF(4, 3, 16, 22));
        sheet(p, QRectF(10, 7, 16, 22));
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 15), QPointF(22, 23));
        p.drawLine(QPointF(22, 15), QPointF(14, 23));
        break;
    case 32856:
    case 57665:   // exit
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0xc9, 0x9a, 0x61));
        p.drawRect(QRectF(5, 3, 14, 26));
        arrowRight(p, QPointF(14, 16), 15, kRed);
        break;
    case 57637:   // paste
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0xc9, 0x9a, 0x61));
        p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
        p.setBrush(kGrey);
        p.drawRect(QRectF(9, 2, 10, 6));
        // Drawn last so that the sheet covers part of the board and clip.
        sheet(p, QRectF(14, 12, 15, 18));
        break;
    case 57634:   // copy
        sheet(p, QRectF(4, 3, 16, 21));
        sheet(p, QRectF(12, 9, 16, 21));
        break;
    case 32772:   // operator interface: a screen
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0x1d, 0x2b, 0x3d));
        p.drawRoundedRect(QRectF(3, 4, 26, 18), 2, 2);
        p.setPen(QPen(QColor(0x6c, 0xe0, 0x7a), 1.8));
        p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(11, 11), QPointF(15, 15), QPointF(20, 8), QPointF(26, 13)}));
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(kGrey);
        p.drawRect(QRectF(13, 22, 6, 4));
        p.drawRect(QRectF(8, 26, 16, 3));
        break;
    case 32776:
        // Any image but 13 gives the triangle, including the -1 that quick-access buttons pass.
        if (image == 13) {   // compile to an executable: a gear
            p.setPen(QPen(kInk, 1.6));
            p.setBrush(kGrey);
            QPainterPath gear;
            // Sixteen corners, 22.5 degrees apart, alternate between radius 13 and 9, which makes
            // eight teeth. Corner 0 is at (29, 16), corner 1 at about (24.3, 19.4).
            for (int i = 0; i < 16; ++i) {
                const qreal a = i * 3.14159265 / 8;
                const qreal r = (i % 2) ? 9 : 13;
                const QPointF pt(16 + r * std::cos(a), 16 + r * std::sin(a));
                if (i == 0) gear.moveTo(pt);
                else gear.lineTo(pt);
            }
            gear.closeSubpath();
            p.drawPath(gear);
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(16, 16), 4, 4);
        } else {             // run: a green triangle
            p.setPen(QPen(kGreen.darker(140), 1.6));
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(28, 16), QPointF(8, 28)}));
        }
        break;
    case 32847:   // zoom to fit: a magnifier in a frame
        p.setPen(QPen(kGrey, 1.4, Qt::DashLine));
        // Set explicitly so that the frame stays see-through.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, 28, 28));
        p.setPen(QPen(kInk, 2.2));
        p.setBrush(QColor(0xd6, 0xe8, 0xfb));
        p.drawEllipse(QPointF(13, 13), 7, 7);
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
        // Starts about where the lens's rim lies on the diagonal: 13 + 7 * 0.707 is roughly 17.95.
        p.drawLine(QPointF(18, 18), QPointF(26, 26));
        break;
    case 32872:   // OPC tags: nodes on a net
        p.setPen(QPen(kInk, 1.6));
        // The net is drawn first so that the circles hide the line ends.
        p.drawLine(QPointF(16, 8), QPointF(7, 24));
        p.drawLine(QPointF(16, 8), QPointF(25, 24));
        p.drawLine(QPointF(7, 24), QPointF(25, 24));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(16, 8), 5, 5);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(7, 24), 5, 5);
        p.setBrush(kYellow);
        p.drawEllipse(QPointF(25, 24), 5, 5);
        break;
    case 32838:   // configuration: sliders
        p.setPen(QPen(kInk, 2));
        // The tracks lie at y 8, 16 and 24; the knobs below are 6 high and start 3 above their
        // track.
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5, 8 + i * 8), QPointF(27, 8 + i * 8));
        p.setBrush(kBlue);
        p.drawRect(QRectF(17, 5, 5, 6));
        p.drawRect(QRectF(8, 13, 5, 6));
        p.drawRect(QRectF(20, 21, 5, 6));
        break;
    case 32849:   // save the configuration
        floppy(p, kGreen);
        break;
    case 57664:   // help
        p.setPen(QPen(kBlue.darker(130), 1.6));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Qt::white));
        {
            QFont f = p.font();
            // A pixel size follows the painter's scale, so the mark is 11 pixels at icon size 16.
            // A point size would also depend on the device's resolution.
            f.setPixelSize(22);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
        }
        break;
    default:
        if (id >= 32857 && id <= 32866) align(p, id);
        break;
    }
}

} // namespace

QIcon RibbonIcon(UINT id, int image, int size) {
    // Entries live as long as the program and nothing locks the map; QPixmap ties the function to
    // the GUI thread as it is. Size belongs to the key because each size is painted afresh rather
    // than scaled from another.
    static std::map<std::tuple<UINT, int, int>, QIcon> cache;
    auto key = std::make_tuple(id, image, size);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is made into an icon.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 16 the factor is 0.5, so a pen of 1.6 comes out 0.8 pixels wide.
        p.scale(size / 32.0, size / 32.0);
        draw(p, id, image);
    }
    QIcon icon(pm);
    cache.emplace(key, icon);
    return icon;
}

} // namespace kuv
