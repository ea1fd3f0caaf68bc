/*
 * Turns the number arriving on contact 1 into the level of a column and moves that level over one
 * second. RefreshData either starts a glide or hands the value to the derived class.
 * StartLevelAnimation converts the shown and the target value into pixel rows, and AnimationStep
 * moves between those rows and converts back, so m_fShown follows the glide. The rows depend on
 * the size last given to notePaintSize. The rest of the face is drawn into m_staticFace and can be
 * copied from there for as long as its FaceKey stays equal.
 */
#include "LevelColumn.h"

#include <DrawingHelpers.h>

#include <kuv/oletime.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kuv {

CKuvLevelColumnCtrl::CKuvLevelColumnCtrl(float shown, float target) : m_fShown(shown), m_fTarget(target) {}

void CKuvLevelColumnCtrl::AddLevelContacts() {
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("На выходе управляющий сигнал"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
}

std::int32_t CKuvLevelColumnCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // Contact 1 is taken only while the control is enabled, and a NaN is dropped before it can
    // become a row. A value that is to glide is limited to the scale first: with ends 0 and 10, an
    // input of 14 makes the target 10.
    if (pinNum == 1 && m_bEnabled) {
        // The word is a float's bit pattern whatever the type code.
        const float v = bitsFloat(parametr);
        if (!std::isnan(v)) {
            if (m_bAnimation) {
                m_fTarget = ClampToScale(v, m_fFrom, m_fTo);
                StartLevelAnimation();
            } else {
                SetCurrentValue(v);
            }
        }
    }
    // Calls for another contact, with a NaN or to a disabled control are passed on as well, with
    // the word unchanged.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

VerticalScale CKuvLevelColumnCtrl::currentScale() {
    if (m_paintW >= 0) return ScaleFor(m_paintW, m_paintH);
    return ScaleFor(m_nWidth, m_nHeight);
}

// Built at the first use after SetTextSize or SetTextStyle has reset it. A reset destroys the
// font, so the returned reference must not be kept across these setters.
const QFont& CKuvLevelColumnCtrl::textFont() {
    if (!m_font) m_font = MakeFont(float(m_nTextSize), FontStyleFromName(m_sTextStyle, 2));
    return *m_font;
}

int CKuvLevelColumnCtrl::MeasureScaleText(int w) {
    const int text = MeasureScaleTextWidth(&textFont(), m_fFrom, m_fTo, m_nAccuracy);
    return ScaleColumnWidth(w, m_bRulerVisible, kLongMark, kMarkGap, text);
}

CKuvLevelColumnCtrl::FaceKey CKuvLevelColumnCtrl::faceKey(int w, int h, const QString& text) const {
    FaceKey k;
    k.w = w;
    k.h = h;
    k.textSize = m_nTextSize;
    k.textStyle = m_sTextStyle;
    k.text = text;
    // Another property that changes the static face has to enter the key as well, or the old image
    // would stay in use after it changes.
    const std::uint32_t colors[6] = {m_crText, m_crTubeLeft, m_crTubeRight, m_crLiquidUp, m_crLiquidDown, m_crBack};
    std::copy(std::begin(colors), std::end(colors), k.colors);
    // Compared as bits, a NaN equals itself; compared as floats, it would make the key differ at
    // each paint and the face would be drawn anew each time.
    k.from = floatBits(m_fFrom);
    k.to = floatBits(m_fTo);
    k.accuracy = m_nAccuracy;
    k.underline = m_bUnderline;
    k.ruler = m_bRulerVisible;
    k.left = m_bRulerLeft;
    k.enabled = m_bEnabled;
    return k;
}

// False means either that the kept image still fits or that no image could be made, as for a width
// of zero; hasStaticFace tells the two apart.
bool CKuvLevelColumnCtrl::EnsureStaticFace(const FaceKey& key, int w, int h,
                                           const std::function<void(QPainter&)>& draw) {
    if (key == m_faceKey && !m_staticFace.isNull()) return false;
    // The key is cleared first and set only after the drawing, so a failed image is not taken for
    // a finished one.
    m_faceKey = FaceKey();
    m_staticFace = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (m_staticFace.isNull()) return false;
    // A new QImage has undefined pixels, so it has to be filled before anything is drawn on it.
    m_staticFace.fill(Qt::transparent);
    {
        QPainter p(&m_staticFace);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        draw(p);
    }
    m_faceKey = key;
    ++m_nFaceBuilds;
    return true;
}

void CKuvLevelColumnCtrl::DrawStaticFace(QPainter& p) const {
    p.save();
    // Source mode replaces the pixels below, even where the image is transparent, so moving parts
    // have to be drawn after this copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), m_staticFace);
    p.restore();
}

void CKuvLevelColumnCtrl::DrawLevelScale(QPainter& p, const VerticalScale& scale, int markX) {
    // Emptied before the ruler test, so a hidden ruler does not leave the layout of an earlier
    // paint behind.
    m_lastScale = ScaleLayout();
    m_lastMarkX = markX;
    if (!m_bRulerVisible) return;
    ScaleStyle style;
    style.markX = markX;
    style.leftward = m_bRulerLeft;
    style.longMark = kLongMark;
    // 7 - 4 gives minor marks 3 pixels long.
    style.minorMark = kLongMark - 4;
    style.spine = m_bUnderline;
    style.accuracy = m_nAccuracy;
    style.font = textFont();
    style.markPen = QPen(m_bEnabled ? Argb(0xFF000000) : Argb(0xFF808080), 1);
    style.minorPen = style.markPen;
    style.textBrush = QBrush(m_bEnabled ? ColorFromRef(m_crText) : Argb(0xFF808080));
    m_lastScale = LayoutScale(scale, style);
    DrawScale(p, m_lastScale, style);
}

void CKuvLevelColumnCtrl::SetTextSize(std::int16_t v) {
    // A size of 3 becomes 5. An unchanged size keeps the font and asks for no repaint, but the
    // modified flag is set either way.
    v = std::max<std::int16_t>(v, 5);
    if (v != m_nTextSize) {
        m_nTextSize = v;
        m_font.reset();
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvLevelColumnCtrl::SetTextStyle(const QString& v) {
    if (v != m_sTextStyle) {
        m_sTextStyle = v;
        m_font.reset();
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvLevelColumnCtrl::SetTextColor(std::int32_t v) { SetCompare(m_crText, std::uint32_t(v)); }

QString CKuvLevelColumnCtrl::GetAccuracy() const {
    return AccuracyName(m_nAccuracy);
}

void CKuvLevelColumnCtrl::SetAccuracy(const QString& v) { SetStore(m_nAccuracy, AccuracyIndexFromName(v)); }

QString CKuvLevelColumnCtrl::GetLinearOrientation() const {
    return m_bRulerLeft ? QStringLiteral("left") : QStringLiteral("right");
}

// Only the exact text "left" selects the left side; any other text, "Left" included, selects the
// right.
void CKuvLevelColumnCtrl::SetLinearOrientation(const QString& v) { SetStore(m_bRulerLeft, v == QLatin1String("left")); }

void CKuvLevelColumnCtrl::PlaceLevel(float v) {
    // Stopped first, so that no later step of a running glide overwrites the value placed here.
    StopAnimation();
    m_fShown = v;
    m_fTarget = v;
    Repaint();
}

void CKuvLevelColumnCtrl::StartLevelAnimation() {
    const int jumpWithin = JumpRows();
    const VerticalScale scale = currentScale();
    const int target = scale.ValueToY(m_fTarget);
    // Taken from the value shown now, so a glide that replaces a running one goes on from where
    // the level stands.
    const int start = scale.ValueToY(m_fShown);
    // A level already on the target's row (the shown value is taken from the row
    // it stands on) stays as drawn: no glide, no repaint.
    const bool there = target == start || scale.YToValue(target) == m_fShown;
    // With JumpRows at 2, a move from row 100 to row 102 is placed at once and one to row 103
    // glides.
    if (there || (jumpWithin >= 0 && std::abs(target - start) <= jumpWithin)) {
        StopAnimation();
        // The value of the row is stored and not m_fTarget, so the same input arriving again at
        // the same scale counts as already there.
        m_fShown = scale.YToValue(target);
        if (!there) Repaint();
        return;
    }
    m_animFromRow = start;
    m_animToRow = target;
    m_animRow = start;
    m_animStart = tickCount64();
    StartAnimation(kAnimationFrameMs);
    // Without a timer (no window, or closed) the level goes to its target at once.
    if (!animating()) m_fShown = scale.YToValue(target);
}

bool CKuvLevelColumnCtrl::AnimationStep() {
    const std::uint64_t elapsed = std::min<std::uint64_t>(tickCount64() - m_animStart, kAnimationMs);
    // The product is formed in 64 bits and the division truncates toward zero: from row 200 to row
    // 50 after 250 ms it is -150 * 250 / 1000 = -37, which gives row 163. Because the time is
    // capped at 1000, the last step lands exactly on the target row.
    const std::int64_t move = std::int64_t(m_animToRow - m_animFromRow) * std::int64_t(elapsed) / kAnimationMs;
    const int row = m_animFromRow + int(move);
    m_fShown = currentScale().YToValue(row);
    // A short move has many steps that stay on one row; they look the same and need no repaint.
    if (row != m_animRow) Repaint();
    m_animRow = row;
    return elapsed < std::uint64_t(kAnimationMs);
}

const DispatchTable& CKuvLevelColumnCtrl::staticDispatchTable() {
    using C = CKuvLevelColumnCtrl;
    // Built once, at the first call, and linked to the table of the base class by its address.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvLevelColumn"), {
        property<&C::GetTextSize, &C::SetTextSize>(1, QStringLiteral("Размер текста надписей")).libname("TextSize"),
        property<&C::GetTextStyle, &C::SetTextStyle>(2, QStringLiteral("Стиль текста надписей"))
            .libname("TextStyle")
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; "
                                 "FontStyleBoldItalic; FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetTextColor, &C::SetTextColor>(3, "TextColor"),
        property<&C::GetCurrentValue, &C::SetCurrentValue>(4, QStringLiteral("Текущее значение")).libname("CurrentValue"),
        property<&C::GetDigitFrom, &C::SetDigitFrom>(5, QStringLiteral("Начальное значение")).libname("DigitFrom"),
        property<&C::GetDigitTo, &C::SetDigitTo>(6, QStringLiteral("Конечное значение")).libname("DigitTo"),
        property<&C::GetAccuracy, &C::SetAccuracy>(7, QStringLiteral("Точность")).libname("Accuracy"),
        property<&C::GetLinearsUnderline, &C::SetLinearsUnderline>(8, "LinearsUnderline"),
        property<&C::GetLinearVisible, &C::SetLinearVisible>(9, "LinearVisible"),
        property<&C::GetLinearOrientation, &C::SetLinearOrientation>(10, "LinearOrientation"),
        property<&C::GetBackColorUp, &C::SetBackColorUp>(11, "BackColorUp"),
        property<&C::GetBackColorDown, &C::SetBackColorDown>(12, "BackColorDown"),
        property<&C::GetLiquidUpColor, &C::SetLiquidUpColor>(13, "LiquidUpColor"),
        property<&C::GetLiquidDownColor, &C::SetLiquidDownColor>(14, "LiquidDownColor"),
        property<&C::GetEnabled, &C::SetEnabled>(15, "Enabled"),
    });
    return t;
}

} // namespace kuv
