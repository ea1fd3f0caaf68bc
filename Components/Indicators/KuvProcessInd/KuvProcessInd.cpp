// Индикатор процесса: a number as the filled part of a horizontal bar.
#include <ComponentModule.h>
#include <ProcessInd.h>

#include <QPainter>
#include <QPainterPath>

namespace kuv {

// Paints the filled part of a horizontal progress bar in one of five looks. DrawFill gets the
// painter, the bar's rectangle and the fill length F in pixels, and m_nStyle selects the look.
// Four looks are rounded boxes drawn on the spot; the remaining one goes to DrawBox, which builds
// a solid box from three faces and may outline it. Both methods only read the control's settings,
// and F arrives already computed.
class CKuvProcessIndCtrl final : public CKuvProcessIndBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvProcessIndCtrl() : CKuvProcessIndBase({QStringLiteral("Индикатор процесса"), 100, 40, 5, false}) {}

protected:
    void DrawFill(QPainter& p, const QRect& r, float F) override;

private:
    void DrawBox(QPainter& p, const QRect& r, float F);
};

void CKuvProcessIndCtrl::DrawFill(QPainter& p, const QRect& r, float F) {
    const int L = r.left(), T = r.top(), w = r.width(), h = r.height(), m = m_nInnerMargin;
    switch (m_nStyle) {
    case 0: {
        // The brush rectangle is 20 pixels wide whatever F is, so the pattern does not stretch as
        // the bar grows.
        const QBrush brush = AngleBrush(QRectF(L, T, 20, h), 150, 0.5, 0.6);
        RoundBox(p, L + m, T + m, F, h - 2 * m, processind::TroughRadius(false, h), 0, nullptr, &brush);
        break;
    }
    case 1: {
        const QBrush brush = StripBrush(QPointF(L, T), QPointF(L, T + h));
        // Blocks 4 wide at a step of 6 leave gaps of 2. With L = 0, m = 2 and F = 54 they start at
        // 6, 12 and so on to 42; x ends at 48, and the last box fills the remaining 2 pixels.
        int x = L + m + 4;
        for (; x < int(F) - m - 4; x += 6) RoundBox(p, x, T + m + 2, 4, h - 4 * m, 1, 0, nullptr, &brush);
        if (F - m > x)
            RoundBox(p, x, T + m + 2, F - m - x - 2, h - 4 * m, std::min((int(F) - x - m - 2) / 4, 10), 0, nullptr,
                     &brush);
        break;
    }
    case 2: {
        const QBrush brush = StripBrush(QPointF(L, T), QPointF(L, T + h));
        // The corner radius grows with the fill, so a short bar is not all corner: F = 9 gives 3,
        // and from 18 on it stays 6.
        RoundBox(p, L + m + 2, T + m + 2, F - m - 2, h - 2 * m - 4, std::min(int(F) / 3, 6), 0, nullptr, &brush);
        break;
    }
    case 3: {
        // The gradient is laid over the whole trough, not the filled part, so its colours stay in
        // place while F changes.
        const QPolygonF inner({QPointF(L + m, T + m), QPointF(L + m, T + h - m), QPointF(L + w - m, T + h - m),
                               QPointF(L + w - m, T + m)});
        const QBrush brush = FillPathBrush(inner, 0.25);
        RoundBox(p, L + m, T + m, F, h - 2 * m, 6, 0, nullptr, &brush);
        const QBrush gloss(Argb(0x64FFFFFF));
        // Translucent white over the upper third; it has to follow the main fill to tint it.
        RoundBox(p, L + m, T + m, F, (h - 2 * m) / 3, 6, 3, nullptr, &gloss);
        break;
    }
    // Style 4 and any value outside 0..3 end up here.
    default:
        DrawBox(p, r, F);
        break;
    }
}

// "Объемный": the filled part of a box in oblique projection.
void CKuvProcessIndCtrl::DrawBox(QPainter& p, const QRect& r, float F) {
    // k is both the height of the top face and its shift to the right. For w = 100, h = 40 at the
    // origin, the front spans x 0..79 and y 20..39; F = 30 puts the end face between x 30 and 50.
    const int L = r.left(), T = r.top(), w = r.width(), h = r.height(), k = h / 2, f = int(F);
    // addPolygon leaves the outline open; without closeSubpath a stroke would miss the last side.
    auto closed = [](const QPolygonF& poly) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(poly);
        path.closeSubpath();
        return path;
    };
    // Front face.
    const QPolygonF front({QPointF(L, T + h - 1), QPointF(L + w - k - 1, T + h - 1), QPointF(L + w - k - 1, T + k),
                           QPointF(L, T + k)});
    p.fillRect(QRectF(L, T + h * 0.5, f, h * 0.5 - 1), FillPathBrush(front, 0.4));
    // Top face of the filled part, in the gradient of the whole box's top.
    const QPolygonF topAll({QPointF(L - 1, T + k + 1), QPointF(L + k - 1, T + 1), QPointF(L + w - 1, T + 1),
                            QPointF(L + w - k - 1, T + k + 1)});
    const QBrush topBrush = FillPathBrush(topAll, 0.4);
    const QPainterPath top = closed(QPolygonF({QPointF(L - 1, T + k + 1), QPointF(L + k - 1, T + 1),
                                               QPointF(L + f + k - 1, T + 1), QPointF(L + f - 1, T + k + 1)}));
    p.strokePath(top, QPen(topBrush, 1));
    p.fillPath(top, topBrush);
    // End face of the filled part.
    const int half = int(h * 0.5);
    const QPolygonF endFace({QPointF(L + f, T + h - 1), QPointF(int(L + f + h * 0.5), int(T + h * 0.5)),
                             QPointF(int(L + f + h * 0.5), T + 1), QPointF(L + f, int(T + h * 0.5))});
    const QBrush endBrush = FillPathBrush(endFace, 0.4);
    const QPainterPath end = closed(endFace);
    p.strokePath(end, QPen(endBrush, 1));
    p.fillPath(end, endBrush);
    // The frame goes over the finished faces. It outlines the whole box, plus the end face at the
    // current fill.
    if (!m_bFrameVisible) return;
    const QPen framePen(Argb(0x96000000), 1);
    p.strokePath(end, framePen);
    p.strokePath(closed(front), framePen);
    p.strokePath(closed(topAll), framePen);
    // Only the right side's two outer edges are left to draw. Closing this path would add a
    // diagonal across that side.
    QPainterPath open;
    open.moveTo(int(L + w - h * 0.5), T + h - 1);
    open.lineTo(L + w - 1, T + half);
    open.lineTo(L + w - 1, T + 1);
    p.strokePath(open, framePen);
}

// The style names stand in the order of the cases in DrawFill, with the box last; keep the two in
// step.
const DispatchTable& CKuvProcessIndCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvProcessInd"),
                                 commonEntries(QStringLiteral(
                                     "Стиль прогрессбара:Косые линии;Раздробленный;Выпуклый;Виста;Объемный;")));
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvProcessIndCtrl, "KuvProcessInd", "{BD3591F0-3072-4F2B-A44A-21417A027B89}",
                     "{198DCA49-EE01-4247-9134-9F2C0CB55F81}", "Kuv.ProcessIndCtrl.1", "Индикатор процесса", 1, 1)
