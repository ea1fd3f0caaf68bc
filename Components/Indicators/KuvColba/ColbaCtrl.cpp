// Колба: a liquid level in a glass cylinder with an elliptic rim, surface and
// bottom, beside a labelled scale.
#include "ColbaCtrl.h"

#include <DrawingHelpers.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// A linear gradient over r at `degrees` (clockwise from the x axis) with a triangular blend.
QBrush angledGradient(const QRectF& r, qreal degrees, const QColor& c1, const QColor& c2, qreal focus, qreal scale) {
    QPointF from, to;
    GradientLine(r, degrees, &from, &to);
    return TriangularBlendGradient(from, to, c1, c2, focus, scale);
}

} // namespace

// The two liquid colours set here are the ones BrushesFor reads for an enabled control; a disabled
// one is drawn in fixed greys instead.
CKuvColbaCtrl::CKuvColbaCtrl() : CKuvLevelColumnCtrl(5.0f, 5.0f) {
    m_crLiquidUp = 0xFFF400;
    m_crLiquidDown = 0xFF7F00;
}

// A failed OnCreate returns -1 at once, before the caption, size and contacts are set up.
int CKuvColbaCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Колба");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 150, 250, true);
    AddLevelContacts();
    return 0;
}

// Turns the face size into the geometry that drawing and scale share. With a text width of 30 and
// h = 100, u is 10 and the scale runs from y = 7 to y = 91. A face lower than kMinHeight is still
// laid out at 44, so its lower part falls outside the given height.
CKuvColbaCtrl::Layout CKuvColbaCtrl::LayoutFor(int w, int h) {
    Layout l;
    l.height = std::max(h, kMinHeight);
    l.column = std::max(MeasureScaleText(w), 5);
    // With the ruler on the left the vessel moves to the right edge, 5 pixels in: w = 150 and a
    // column of 30 give x0 = 115.
    l.x0 = m_bRulerLeft ? w - l.column - 5 : 5;
    l.u = l.column / 3;
    l.scale.from = m_fFrom;
    l.scale.to = m_fTo;
    // The top of the scale is the middle of the rim ellipse; the bottom stays 2 pixels above the
    // middle of the bottom ellipse.
    l.scale.top = kMargin + l.u / 2;
    l.scale.bottom = l.height - kMargin - l.u / 2 - 2;
    return l;
}

VerticalScale CKuvColbaCtrl::ScaleFor(int w, int h) { return LayoutFor(w, h).scale; }

CKuvColbaCtrl::Brushes CKuvColbaCtrl::BrushesFor(const Layout& l, int liquidTop) const {
    const int W = l.column, u = l.u, x0 = l.x0, B = l.height;
    const QRect body(x0, kMargin + u / 2, W, B - 2 * kMargin - u);
    // This must stay the same rectangle as the surface ellipse in DrawControl, or the gradient
    // would no longer fit it.
    const QRect surface(x0 + 1, liquidTop - u / 2, W - 2, u);
    // Both points have y = 0, so the blend runs straight across the vessel. The right end is left
    // + width because QRect::right() is one pixel less.
    const QPointF bl(body.left(), 0), br(body.left() + body.width(), 0);
    Brushes b;
    if (m_bEnabled) {
        b.glass = TriangularBlendGradient(bl, br, ColorFromRef(m_crTubeLeft), ColorFromRef(m_crTubeRight), 0.4, 0.6);
        b.liquid = TriangularBlendGradient(bl, br, ColorFromRef(m_crLiquidDown), ColorFromRef(m_crLiquidUp), 0.7, 0.9);
        b.surface = angledGradient(surface, 135, ColorFromRef(m_crLiquidDown), ColorFromRef(m_crLiquidUp), 0.5, 0.6);
        b.column = QPen(ColorFromRef(m_crTubeLeft), 1);
        b.rimCentre = ColorFromRef(m_crTubeLeft);
        b.rimCentre.setAlpha(150);
        b.rimSurround = ColorFromRef(m_crTubeRight);
        b.rimSurround.setAlpha(150);
    } else {
        // The greys keep the roles of the enabled colours, light for left and up, dark for right
        // and down. Alpha 0x96 is the 150 used above.
        b.glass = TriangularBlendGradient(bl, br, Argb(0xFFC0C0C0), Argb(0xFF808080), 0.4, 0.6);
        b.liquid = TriangularBlendGradient(bl, br, Argb(0xFF808080), Argb(0xFFC0C0C0), 0.7, 0.9);
        b.surface = angledGradient(surface, 135, Argb(0xFF808080), Argb(0xFFC0C0C0), 0.5, 0.6);
        b.column = QPen(Argb(0xFFC0C0C0), 1);
        b.rimCentre = Argb(0x96C0C0C0);
        b.rimSurround = Argb(0x96808080);
    }
    return b;
}

void CKuvColbaCtrl::DrawControl(QPainter& p, const QRect& r) {
    const int w = r.width(), h = r.height();
    notePaintSize(w, h);
    if (w <= 0 || h <= 0) return;
    const Layout l = LayoutFor(w, h);
    const int W = l.column, u = l.u, x0 = l.x0, B = l.height;
    const int liquidTop = l.scale.ValueToY(m_fShown);
    const Brushes b = BrushesFor(l, liquidTop);
    const QRect rim(x0, kMargin, W, u);

    // What does not move (background, glass, rim, bottom, scale) once per key; the
    // scale stands beside the vessel, so drawing it first changes no pixel.
    EnsureStaticFace(faceKey(w, h, QString()), w, h, [&](QPainter& face) {
        face.fillRect(QRect(0, 0, w, h), backColor());
        face.setPen(Qt::NoPen);
        face.fillRect(QRect(x0, kMargin + u / 2, W, B - 2 * kMargin - u), b.glass);
        face.setBrush(b.glass);
        face.drawEllipse(rim);
        // The bottom is always filled with liquid, even at the lowest level. It can be part of the
        // static face because b.liquid does not depend on liquidTop, unlike b.surface.
        QPainterPath bottom;
        bottom.addEllipse(QRectF(x0 + 1, B - kMargin - u, W - 2, u));
        face.fillPath(bottom, b.liquid);
        face.strokePath(bottom, b.column);
        const int markX = m_bRulerLeft ? x0 - kMarkGap : x0 + W + kMarkGap;
        DrawLevelScale(face, l.scale, markX);
    });
    if (!hasStaticFace()) return;
    p.save();
    p.translate(r.topLeft());
    DrawStaticFace(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    // The liquid body and its surface.
    const int liquidHeight = l.scale.ValueToY(m_fFrom) - liquidTop;
    if (liquidHeight > 0 && W > 2) p.fillRect(QRect(x0 + 1, liquidTop, W - 2, liquidHeight), b.liquid);
    p.setBrush(b.surface);
    // The surface is drawn even when the body has no height, so an empty vessel still shows it.
    p.drawEllipse(QRect(x0 + 1, liquidTop - u / 2, W - 2, u));

    // The glass rim over it.
    QPainterPath rimPath;
    rimPath.addEllipse(QRectF(rim));
    // The centre colour sits about 80% across, at the rim's lower edge: x0 = 5 and W = 30 give x =
    // 29.
    p.fillPath(rimPath, PathGradientBrush(rimPath, QPointF(int(x0 + W / 1.25), kMargin + u), b.rimCentre,
                                          b.rimSurround, 0, 0));
    p.strokePath(rimPath, b.column);
    p.restore();
}

// A NaN leaves the level where it is but still marks the control modified.
void CKuvColbaCtrl::SetCurrentValue(float v) {
    if (!std::isnan(v)) PlaceLevel(ClampToScale(v, m_fFrom, m_fTo));
    SetModifiedFlag();
}

void CKuvColbaCtrl::SetScaleEnd(float& end, float v) {
    if (!std::isnan(v)) {
        end = v;
        Repaint();
    }
    // Puts the shown level through ClampToScale again, now against the new ends, and sets the
    // modified flag, also after a NaN that left the end unchanged.
    SetCurrentValue(m_fShown);
}

const DispatchTable& CKuvColbaCtrl::staticDispatchTable() {
    using C = CKuvColbaCtrl;
    static const DispatchTable t(&CKuvLevelColumnCtrl::staticDispatchTable(), QStringLiteral("_DKuvColba"), {
        property<&C::GetAnimationEnabled, &C::SetAnimationEnabled>(16, "AnimationEnabled"),
    });
    return t;
}

} // namespace kuv
