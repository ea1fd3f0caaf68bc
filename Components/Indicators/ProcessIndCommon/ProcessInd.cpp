/*
 * Turns a number into a percentage and a bar length and paints what does not depend on the kind of
 * fill. Input comes through RefreshData or SetCurrValue, and both use TakeValue. With animation on
 * and a window present, TakeValue can start a timed move that AnimationStep carries on in m_fFill;
 * otherwise the next paint computes the length. While m_bLayoutDirty is set, DrawControl derives
 * m_fFill again from m_fPercent. DrawControl paints the background, the trough, the derived
 * class's DrawFill and the percentage text, in that order.
 */
#include "ProcessInd.h"

#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kuv {

using namespace processind;

namespace {

constexpr std::uint32_t kFramePen = 0x96000000;   // black at alpha 150
constexpr std::uint32_t kGreyEdge = 0xFF808080;
// Besides standing in for colours while disabled, this grey fills the frame box of the styles
// other than 0, also while enabled.
constexpr std::uint32_t kGreyInside = 0xFFC0C0C0;
} // namespace

CKuvProcessIndBase::CKuvProcessIndBase(const Traits& traits) : m_traits(traits) {
    // The position in this list is the style number. With a styleCount of 4 the fifth name is cut
    // off, so SetStyle cannot find it.
    m_styleNames = untranslatedStyles().mid(0, traits.styleCount);
}

const QStringList& CKuvProcessIndBase::untranslatedStyles() {
    static const QStringList names = {QStringLiteral("Косые линии"), QStringLiteral("Раздробленный"),
                                      QStringLiteral("Выпуклый"), QStringLiteral("Виста"), QStringLiteral("Объемный")};
    return names;
}

std::vector<DispEntry> CKuvProcessIndBase::commonEntries(const QString& styleHelp) {
    using C = CKuvProcessIndBase;
    return {
        property<&C::GetMaxValue, &C::SetMaxValue>(1, "maxValue"),
        property<&C::GetCurrValue, &C::SetCurrValue>(2, "currValue"),
        property<&C::GetFillColorUp, &C::SetFillColorUp>(3, "fillColorUp"),
        property<&C::GetFillColorDown, &C::SetFillColorDown>(4, "fillColorDown"),
        property<&C::GetBackColorUp, &C::SetBackColorUp>(5, "backColorUp"),
        property<&C::GetBackColorDown, &C::SetBackColorDown>(6, "backColorDown"),
        property<&C::GetFrameVisible, &C::SetFrameVisible>(7, "FrameVisible"),
        property<&C::GetProcentVisible, &C::SetProcentVisible>(8, "ProcentVisible"),
        property<&C::GetStyle, &C::SetStyle>(9, "Style").help(styleHelp),
        property<&C::GetAnimationEnable, &C::SetAnimationEnable>(10, "AnimationEnable"),
        property<&C::GetEnable, &C::SetEnable>(11, "Enable"),
        property<&C::GetBackColor, &C::SetBackColor>(12, "BackColor"),
    };
}

int CKuvProcessIndBase::OnCreateComponent() {
    // A failed creation ends here, before any contact is added or the size is set.
    if (OnCreate(m_traits.caption) == -1) return -1;
    SetQueOnRun(3);
    SetModifiedFlag();
    SetIndexedCaption(m_traits.caption);
    ApplyStandardSize(115, 45, m_traits.operateW, m_traits.operateH, true);
    AddContact(1, QStringLiteral("Число"), QStringLiteral("Данные для отображения"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    // Translated in place from the untranslated name at the same position, so the style numbers
    // stay valid and a second run would not translate a translation.
    for (int i = 0; i < m_styleNames.size(); ++i) m_styleNames[i] = Translate(untranslatedStyles()[i]);
    if (!m_traits.vertical) m_nStyle = kSteadyStyle;
    return 0;
}

// ---- values --------------------------------------------------------------------------------

std::int32_t CKuvProcessIndBase::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    // Unlike a plain bit copy, this accepts the word only when its type code says float; other
    // types go no further than the base class.
    if (pinNum == 1 && parametrType == VT_KUV_FLOAT && m_bEnable) {
        const float v = bitsFloat(parametr);
        StoreContactValue(0, v, helpString);
        TakeValue(v);
    }
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvProcessIndBase::SetCurrValue(float v) {
    TakeValue(v);
    // Stored after TakeValue, so the contact gets the lowered value: with a maximum of 100,
    // setting 150 stores 100 here, while the same number arriving in RefreshData is stored as 150.
    StoreContactValue(0, m_fCurrent, m_sHelpString);
    SetModifiedFlag();
}

void CKuvProcessIndBase::SetMaxValue(float v) {
    // Values up to 1 become 1, and so does a NaN, because its comparison is false. After this call
    // the maximum is therefore at least 1.
    m_fMax = v > 1.0f ? v : 1.0f;
    // The current value stays at or below the maximum.
    m_fCurrent = LowerToMax(m_fCurrent, m_fMax);
    m_fPercent = Percent(m_fCurrent, m_fMax);
    // A running move aims at a length from the old percentage, so it is stopped and the next paint
    // takes the length from the new one.
    m_bLayoutDirty = true;
    StopAnimation();
    Repaint();
    SetModifiedFlag();
}

// Lowered to the maximum, the percent, then a move of the bar or a repaint.
void CKuvProcessIndBase::TakeValue(float v) {
    const float oldPercent = m_fPercent;
    m_fCurrent = LowerToMax(v, m_fMax);
    m_fPercent = Percent(m_fCurrent, m_fMax);
    if (m_bAnimationEnable && hwnd()) {
        const QSize c = clientSize();
        // Starts from the length the bar has now, so a value arriving during a move continues from
        // there. A length that is not finite would spoil each later step and counts as 0.
        const double from = std::isfinite(m_fFill) ? m_fFill : 0.0;
        double to = FillFor(barLength(c.width(), c.height()), m_fPercent);
        if (!std::isfinite(to)) to = 0;
        // A bar already at its length does not move; only a new percentage text repaints.
        if (!m_bLayoutDirty && RelEqual(from, to)) {
            StopAnimation();
            // Written as a negated equality so that a NaN percentage also counts as changed.
            if (!(m_fPercent == oldPercent)) Repaint();
            return;
        }
        m_animFrom = from;
        m_animTo = to;
        // A new value restarts the clock too, so a move that replaces another one gets its full
        // time.
        m_animStart = tickCount64();
        StartAnimation(kAnimationFrameMs);
        return;
    }
    // Without a running move the next paint takes the length from the percent.
    if (m_bAnimationEnable) m_bLayoutDirty = true;
    Repaint();
}

bool CKuvProcessIndBase::AnimationStep() {
    const double elapsed = double(tickCount64() - m_animStart);
    const float fill = float(AnimatedFill(m_animFrom, m_animTo, elapsed));
    if (!(fill == m_fFill)) Repaint();
    m_fFill = fill;
    // The move ends after 1000 ms or once the length is reached. m_fFill is a float and m_animTo a
    // double, so an exact comparison could miss the target through rounding alone.
    return !(elapsed >= 1000.0 || RelEqual(m_fFill, m_animTo));
}

// Without a window, or when its rectangle cannot be read, the stored size of the control is used.
QSize CKuvProcessIndBase::clientSize() const {
    QRect r;
    if (hwnd() && GetClientRect(hwnd(), &r)) return r.size();
    return QSize(m_nWidth, m_nHeight);
}

// ---- style ---------------------------------------------------------------------------------

QString CKuvProcessIndBase::GetStyle() {
    // A number outside the list is corrected in the member itself, which is why this getter is not
    // const.
    if (m_nStyle < 0 || m_nStyle >= m_styleNames.size()) m_nStyle = kSteadyStyle;
    return m_styleNames[m_nStyle];
}

void CKuvProcessIndBase::SetStyle(const QString& text) {
    m_sStyle = text;
    // Compared with the names as they stand now, translated once the component is created. A text
    // not in the list selects kSteadyStyle, while m_sStyle keeps the text as given.
    const int i = int(m_styleNames.indexOf(text));
    // The bar length depends on the style, so it has to be computed again.
    m_bLayoutDirty = true;
    SetStore(m_nStyle, std::int32_t(i >= 0 ? i : kSteadyStyle));
}

// ---- drawing -------------------------------------------------------------------------------

void CKuvProcessIndBase::RoundBox(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal radius, int corners,
                                  const QPen* pen, const QBrush* brush) {
    // Nothing for an empty or not finite box; the corners never overlap.
    if (!(w > 0) || !(h > 0) || !std::isfinite(x + y + w + h)) return;
    // A radius of 6 in a box 8 wide and 20 high becomes 4, half the shorter side.
    const qreal r = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(w, h) / 2) : 0.0;
    DrawRoundRect(p, QRectF(x, y, w, h), r, pen, brush, corners);
}

QColor CKuvProcessIndBase::fillUp() const { return m_bEnable ? ColorFromRef(m_crFillUp) : Argb(kGreyEdge); }
QColor CKuvProcessIndBase::fillDown() const { return m_bEnable ? ColorFromRef(m_crFillDown) : Argb(kGreyInside); }

QBrush CKuvProcessIndBase::TroughBrush(const QRect& r) const {
    const QColor up = m_bEnable ? ColorFromRef(m_crBackUp) : Argb(kGreyEdge);
    const QColor down = m_bEnable ? ColorFromRef(m_crBackDown) : Argb(kGreyInside);
    const QPointF from = r.topLeft();
    // The gradient runs across the bar: left to right when vertical, top to bottom otherwise.
    // Width and height are added because QRect::right() and bottom() lie one pixel short: left 0
    // and width 45 give 45, not 44.
    const QPointF to = m_traits.vertical ? QPointF(r.left() + r.width(), r.top()) : QPointF(r.left(), r.top() + r.height());
    return TriangularBlendGradient(from, to, up, down, 0.9, 0.8);
}

// A gradient over a rectangle at an angle (degrees clockwise from the x axis).
QBrush CKuvProcessIndBase::AngleBrush(const QRectF& over, qreal degrees, qreal focus, qreal scale) const {
    QPointF from, to;
    // GradientLine supplies the two end points for the angle; the colours come from fillUp and
    // fillDown, so a disabled indicator turns grey here too.
    GradientLine(over, degrees, &from, &to);
    return TriangularBlendGradient(from, to, fillUp(), fillDown(), focus, scale);
}

QBrush CKuvProcessIndBase::StripBrush(QPointF from, QPointF to) const {
    return TriangularBlendGradient(from, to, fillUp(), fillDown(), 0.3, 0.9);
}

// Path gradient: fillColorUp on the outline, fillColorDown from downFrom to the centre.
QBrush CKuvProcessIndBase::FillPathBrush(const QPolygonF& polygon, qreal downFrom) const {
    return PolygonGradientBrush(polygon, {{0.0, fillUp()}, {downFrom, fillDown()}, {1.0, fillDown()}});
}

void CKuvProcessIndBase::DrawTrough(QPainter& p, const QRect& r, int radius) {
    const int L = r.left(), T = r.top(), w = r.width(), h = r.height(), m = m_nInnerMargin;
    const QPen framePen(Argb(kFramePen), 1);
    if (m_bFrameVisible) {
        if (m_nStyle == 0) {
            const QBrush shade(Argb(kFramePen));
            RoundBox(p, L + 1, T + 1, w - 2 * m, h - 2 * m, radius, 0, &framePen, &shade);
            RoundBox(p, L + m, T + m, w - 2 * m, h - 2 * m, radius, 0, &framePen, nullptr);
        } else {
            const QBrush grey(Argb(kGreyInside));
            RoundBox(p, L, T, w - 1, h - 1, 6, 0, &framePen, &grey);
        }
    }
    const QBrush trough = TroughBrush(r);
    // Drawn last and without a pen, over the middle of the frame boxes, so that only their rim
    // stays visible. With a margin of 3, a face of 115 x 45 gets a trough of 109 x 39.
    RoundBox(p, L + m, T + m, w - 2 * m, h - 2 * m, m_nStyle == 0 ? radius : 6, 0, nullptr, &trough);
}

void CKuvProcessIndBase::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = r.width(), h = r.height();
    const QColor back = ColorFromRef(m_crBackground);
    p.fillRect(r, back);
    p.setPen(QPen(back, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0, 0, r.right() + 1, r.bottom() + 1));

    const int bar = barLength(w, h);
    // With animation on and a clean layout, m_fFill is left as AnimationStep set it; computing it
    // here would make the bar jump to its end.
    if (!m_bAnimationEnable || m_bLayoutDirty) {
        m_fFill = FillFor(bar, m_fPercent);
        m_bLayoutDirty = false;
    }
    m_fFill = MinimumFill(m_nStyle, m_fFill);
    // Corrected before the trough and the fill are chosen by style number.
    if (m_nStyle < 0 || m_nStyle >= m_traits.styleCount) m_nStyle = kSteadyStyle;

    // Style 4 gets no trough, so its fill is drawn straight onto the background.
    if (m_nStyle <= 3) DrawTrough(p, r, TroughRadius(m_traits.vertical, h));
    DrawFill(p, r, m_fFill);

    if (!m_bProcentVisible) return;
    const float shown = ShownPercent(m_nStyle, m_fFill, m_fPercent, bar);
    const QString text = csprintf("%0.1f %%", double(shown));
    const QFont font = MakeFont(12, 0);
    const QFontMetricsF fm(font);
    QSizeF size(fm.horizontalAdvance(text), fm.height());
    // The turned line needs a box with its sides exchanged: a text of 48 x 18 gets a bubble based
    // on 18 x 48.
    if (m_traits.vertical) size.transpose();
    // The page colour at alpha 100 of 255 lifts the text off the bar and still lets the bar show
    // through.
    const QColor bubble = QColor(back.red(), back.green(), back.blue(), 100);
    const QBrush bubbleBrush(bubble);
    RoundBox(p, w / 2 - size.width() / 2 - 1, h / 2 - size.height() / 2 - 1, size.width() + 2, size.height() + 2, 5,
             0, nullptr, &bubbleBrush);
    p.setFont(font);
    p.setPen(Argb(0xFF3C3C3C));
    // One pixel is left free on each side: for a face 115 wide that starts at 0, the layout goes
    // from 1 to 114.
    const QRectF layout(1, 1, r.right() + 1 - 2, r.bottom() + 1 - 2);
    if (!m_traits.vertical) {
        p.drawText(layout, Qt::AlignCenter, text);
        return;
    }
    // Vertical text direction: the line turned a quarter clockwise about the layout's centre.
    p.save();
    p.translate(layout.center());
    p.rotate(90);
    // The origin is now the centre of the layout, so the rectangle is centred on it with width and
    // height exchanged: a layout of 43 x 113 is drawn as 113 x 43 from (-56.5, -21.5).
    p.drawText(QRectF(-layout.height() / 2, -layout.width() / 2, layout.height(), layout.width()), Qt::AlignCenter, text);
    p.restore();
}

} // namespace kuv
