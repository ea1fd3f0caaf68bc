// Термометр: a number as the height of a liquid column in a glass tube with a
// bulb, beside a labelled scale, with the unit above the tube.
#include "TermometrCtrl.h"

#include <DrawingHelpers.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv {

CKuvTermometrCtrl::CKuvTermometrCtrl() : CKuvLevelColumnCtrl(5.0f, 0.0f) {}

int CKuvTermometrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Термометр");
    // A failed creation ends here, before any size or contact is set up.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 90, 500, true);
    AddLevelContacts();
    return 0;
}

// Derives all positions from the column width W and the height. With W = 60, h = 400 and the ruler
// on the right, x0 is 5, u is 10, the tube starts at 22 with width 26, and the scale runs from row
// 34 to row 355.
CKuvTermometrCtrl::Layout CKuvTermometrCtrl::LayoutFor(int w, int h) {
    Layout l;
    // At the minimum of 10, u and tubeWidth both still come out as 1, so the tube never loses its
    // width.
    l.column = std::max(MeasureScaleText(w), 10);
    const int W = l.column;
    l.bottom = std::max(h, W);
    l.x0 = m_bRulerLeft ? w - W - 5 : 5;
    l.u = int(W * 0.5 / 3);
    // The liquid is inset 2 pixels on either side of the glass, which leaves a rim of glass
    // visible beside it.
    l.tubeX = int(l.x0 + W * 0.25 + 2);
    l.tubeWidth = int(W * 0.5 - 4);
    l.scale.from = m_fFrom;
    l.scale.to = m_fTo;
    l.scale.top = kTopMargin + 2 * l.u;
    l.scale.bottom = h - 4 * l.u - kBottomMargin;
    return l;
}

VerticalScale CKuvTermometrCtrl::ScaleFor(int w, int h) { return LayoutFor(w, h).scale; }

QBrush CKuvTermometrCtrl::LiquidBrush(const Layout& l) const {
    const int W = l.column;
    // The gradient spans the full glass width, the same span DrawGlass uses, and not the narrower
    // liquid.
    const QPointF gl(int(l.x0 + W * 0.25), 0), gr(int(l.x0 + W * 0.25) + int(W * 0.5), 0);
    if (m_bEnabled)
        return TriangularBlendGradient(gl, gr, ColorFromRef(m_crLiquidDown), ColorFromRef(m_crLiquidUp), 0.7, 0.9);
    return TriangularBlendGradient(gl, gr, Argb(0xFF808080), Argb(0xFFC0C0C0), 0.7, 0.9);
}

void CKuvTermometrCtrl::DrawControl(QPainter& p, const QRect& r) {
    const int w = r.width(), h = r.height();
    notePaintSize(w, h);
    if (w <= 0 || h <= 0) return;
    const Layout l = LayoutFor(w, h);
    // The liquid is the only part that moves and nothing drawn after it overlaps
    // it: the rest is drawn once per key, the liquid copied from its strip.
    if (EnsureStaticFace(faceKey(w, h, m_sMeasuring), w, h, [&](QPainter& face) { DrawGlass(face, l, w, h); })) {
        // The strip shares the layout and colours of the face, so both are renewed together.
        // Clearing it first leaves a null image when no strip can be made, and the copy further
        // down is then skipped.
        m_liquidStrip = QImage();
        if (l.tubeWidth > 0) {
            m_liquidStrip = QImage(l.tubeWidth, h, QImage::Format_ARGB32_Premultiplied);
            if (!m_liquidStrip.isNull()) {
                QPainter strip(&m_liquidStrip);
                // A new QImage has undefined pixels, so the fill has to replace them and not blend
                // with them.
                strip.setCompositionMode(QPainter::CompositionMode_Source);
                // Shifting by tubeX lets the strip be painted in face coordinates, which keeps the
                // gradient aligned with the tube.
                strip.translate(-l.tubeX, 0);
                strip.fillRect(QRect(l.tubeX, 0, l.tubeWidth, h), LiquidBrush(l));
            }
        }
    }
    if (!hasStaticFace()) return;
    p.save();
    p.translate(r.topLeft());
    DrawStaticFace(p);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const int liquidTop = std::clamp(l.scale.ValueToY(m_fShown), 0, h);
    // The extra row makes the lower bound exclusive, so a level resting at the start value still
    // shows one row when that row lies within the face.
    const int liquidBottom = std::clamp(l.scale.ValueToY(m_fFrom) + 1, 0, h);
    // Source and target rows are equal because the strip is as tall as the face; only the column
    // differs.
    if (liquidBottom > liquidTop && !m_liquidStrip.isNull())
        p.drawImage(QPoint(l.tubeX, liquidTop), m_liquidStrip, QRect(0, liquidTop, l.tubeWidth, liquidBottom - liquidTop));
    p.restore();
}

void CKuvTermometrCtrl::DrawGlass(QPainter& p, const Layout& l, int w, int h) {
    p.fillRect(QRect(0, 0, w, h), backColor());

    const QFont& font = textFont();
    const QColor text = m_bEnabled ? ColorFromRef(m_crText) : Argb(0xFF808080);
    const int W = l.column, u = l.u, x0 = l.x0, B = l.bottom;

    // The glass, the bulb and the column pen.
    const QRect g(int(x0 + W * 0.25), kTopMargin + 2 * u, int(W * 0.5), B - kTopMargin - kBottomMargin - 6 * u);
    const QPointF gl(g.left(), 0), gr(g.left() + g.width(), 0);
    QBrush glass;
    QColor bulbCentre, bulbSurround;
    QPen column;
    if (m_bEnabled) {
        glass = TriangularBlendGradient(gl, gr, ColorFromRef(m_crTubeLeft), ColorFromRef(m_crTubeRight), 0.4, 0.6);
        column = QPen(ColorFromRef(m_crTubeLeft), 2);
        bulbCentre = ColorFromRef(m_crLiquidUp);
        bulbSurround = ColorFromRef(m_crLiquidDown);
    } else {
        glass = TriangularBlendGradient(gl, gr, Argb(0xFF808080), Argb(0xFFC0C0C0), 0.4, 0.6);
        column = QPen(Argb(0xFF808080), 2);
        bulbCentre = Argb(0xFFC0C0C0);
        bulbSurround = Argb(0xFF808080);
    }

    // Tube top.
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    // The ellipse is centred on the glass's top row, at 14 + 20 = 34 for u = 10. The glass painted
    // later covers its lower half, leaving a dome.
    p.drawEllipse(QRectF(x0 + W * 0.25, kTopMargin + u * 0.5, W * 0.5, 3.0 * u));

    // Bulb.
    const QRect e(int(x0 + W * 0.5 - W * 0.375), int(B - kBottomMargin - 4.5 * u), int(W * 0.75), 4 * u);
    QPainterPath bulb;
    bulb.addEllipse(QRectF(e));
    p.fillPath(bulb, PathGradientBrush(bulb, QPointF(x0 + W / 1.5, B - kBottomMargin - 1.5 * u), bulbCentre,
                                       bulbSurround, 0, 0));
    p.strokePath(bulb, column);

    // Glass (the liquid goes over it).
    p.fillRect(g, glass);

    // Unit above the tube.
    if (!m_sMeasuring.isEmpty()) {
        // The text box ends at the left edge of the glass and sits above its top row, so its
        // position depends on the measured size.
        const QSizeF size = MeasureLabel(font, m_sMeasuring);
        const QPointF at(x0 + W * 0.25 - size.width(), kTopMargin + 2 * u - size.height() - m_nTextSize / 5);
        p.setFont(font);
        p.setPen(QPen(text, 1));
        p.drawText(QRectF(at, size), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                   m_sMeasuring);
    }

    // Scale.
    const int markX = m_bRulerLeft ? int(x0 + W * 0.25 - kMarkGap) : int(x0 + W * 0.75 + kMarkGap);
    DrawLevelScale(p, l.scale, markX);
}

// During an animation this reports where the level is heading, not the row currently drawn.
float CKuvTermometrCtrl::GetCurrentValue() const { return m_bAnimation ? m_fTarget : m_fShown; }

// Clamps the value to the scale, then either places the level at once or starts an animation
// towards it. NaN leaves the level alone, though the modified flag is still set.
void CKuvTermometrCtrl::SetCurrentValue(float v) {
    if (!std::isnan(v)) {
        v = ClampToScale(v, m_fFrom, m_fTo);
        const double d = std::fabs(double(v) - double(m_fShown));
        // The tolerance is relative to the sum of both values: from 100 the limit is about 0.01,
        // so 100.005 is ignored and 100.02 is taken. Two zeros give 0 > 0 and are ignored as well.
        if (d > 5e-5 * std::fabs(double(v) + double(m_fShown))) {
            // The first accepted value is placed directly, even with animation on. A value ignored
            // above leaves m_bFirstPending set.
            if (!m_bAnimation || m_bFirstPending) {
                m_bFirstPending = false;
                PlaceLevel(v);
            } else {
                m_fTarget = v;
                StartLevelAnimation();
            }
        }
    }
    SetModifiedFlag();
}

// Works on whichever scale end the caller passes by reference.
void CKuvTermometrCtrl::SetScaleEnd(float& end, float v) {
    if (!std::isnan(v) && !ScaleEndsEqual(end, v)) {
        end = v;
        Repaint();
    }
    // The new end has to be stored before this call, which clamps the shown level to the changed
    // scale and sets the modified flag.
    SetCurrentValue(m_fShown);
}

void CKuvTermometrCtrl::SetMeasuring(const QString& v) { SetStoreOnly(m_sMeasuring, v); }

const DispatchTable& CKuvTermometrCtrl::staticDispatchTable() {
    using C = CKuvTermometrCtrl;
    // Built on the first call and shared by all instances; it takes the base control's table as
    // its first argument.
    static const DispatchTable t(&CKuvLevelColumnCtrl::staticDispatchTable(), QStringLiteral("_DKuvTermometr"), {
        property<&C::GetMeasuring, &C::SetMeasuring>(16, "Measuring")
            .help(QStringLiteral("Единицы измерения:°C;°F;K;°Ra;°H;°D;°L")),
        property<&C::GetAnimationEnabled, &C::SetAnimationEnabled>(17, "AnimationEnable"),
    });
    return t;
}

} // namespace kuv
