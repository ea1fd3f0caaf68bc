// Вертикальный индикатор процесса: a number as the filled part of a vertical bar, filled from the bottom.
#include <ComponentModule.h>
#include <ProcessInd.h>

#include <QPainter>

namespace kuv {

class CKuvVertProcessIndCtrl final : public CKuvProcessIndBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvVertProcessIndCtrl()
        : CKuvProcessIndBase({QStringLiteral("Вертикальный индикатор процесса"), 40, 100, 4, true}) {}

protected:
    void DrawFill(QPainter& p, const QRect& r, float F) override;
};

// Paints the filled part in one of four styles. F is the fill height in pixels counted up from the
// bottom edge B. No brush is given F, so the pattern keeps its place while the level moves.
void CKuvVertProcessIndCtrl::DrawFill(QPainter& p, const QRect& r, float F) {
    const int L = r.left(), T = r.top(), w = r.width(), h = r.height(), B = T + h, m = m_nInnerMargin;
    switch (m_nStyle) {
    case 0: {
        const QBrush brush = AngleBrush(QRectF(L, T, 20, 20), 65, 0.5, 0.6);
        // Height and top cancel out so that the lower edge stays at B - m: with B = 100, m = 4 and
        // F = 50 the box starts at 48, is 48 high and ends at 96.
        RoundBox(p, L + m, B - F - 2, w - 2 * m, F - m + 2, processind::TroughRadius(true, h), 0, nullptr, &brush);
        break;
    }
    case 1: {
        const QBrush brush = StripBrush(QPointF(L, T), QPointF(L + w, T));
        int s = m + 4;
        // Blocks 4 high at a pitch of 6 leave gaps of 2. With m = 4 and F = 50, s runs from 8 to
        // 44 and gives seven blocks; at F - m = 8 or less none is drawn.
        for (; F - m > s; s += 6) RoundBox(p, L + m + 2, B - s - 4, w - 4 * m, 4, 1, 0, nullptr, &brush);
        if (F - m > s)
            RoundBox(p, L + m + 2, B - F + m + 2, w - 4 * m, F - m - s - 2, std::min(int((F - m - s - 2) / 4), 10), 0,
                     nullptr, &brush);
        break;
    }
    case 2: {
        const QBrush brush = StripBrush(QPointF(L, T), QPointF(L + w, T));
        RoundBox(p, L + m + 2, B - F, w - 2 * m - 4, F - m - 2, std::min(int(F / 3), 6), 0, nullptr, &brush);
        break;
    }
    // Any style number other than 0, 1 or 2 ends up here.
    default: {
        const QPolygonF inner({QPointF(L + m, T + m), QPointF(L + m, T + h - m), QPointF(L + w - m, T + h - m),
                               QPointF(L + w - m, T + m)});
        const QBrush brush = FillPathBrush(inner, 0.25);
        RoundBox(p, L + m, B - F - 2, w - 2 * m, F - m + 2, 6, 0, nullptr, &brush);
        const QBrush gloss(Argb(0x64FFFFFF));
        // The translucent white band covers the left third and must follow the fill to lie on top
        // of it.
        RoundBox(p, L + m, B - F - 2, (w - 2 * m) / 3, F - m + 2, 6, 2, nullptr, &gloss);
        break;
    }
    }
}

const DispatchTable& CKuvVertProcessIndCtrl::staticDispatchTable() {
    // The parent is the drawn control's table; the shared properties are supplied by
    // commonEntries.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvVertProcessInd"),
                                 commonEntries(QStringLiteral(
                                     "Стиль прогрессбара:Косые линии;Раздробленный;Выпуклый;Виста;")));
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvVertProcessIndCtrl, "KuvVertProcessInd", "{95C2CA39-03AA-42C4-B2D1-9E5DE1F6D1CF}",
                     "{85483246-EF76-4FF0-9A86-9A494015C4AD}", "Kuv.VertProcessInCtrl.1",
                     "Вертикальный индикатор процесса", 1, 1)
