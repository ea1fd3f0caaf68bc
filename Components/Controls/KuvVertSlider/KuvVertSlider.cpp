// Вертикальная прокрутка: the slider turned upright: the value grows upward, the
// arrow buttons lie above and below the track, the ruler stands beside it, and a
// held button glides the cursor pixel by pixel.
#include <SliderBase.h>

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <ScaleMarks.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace slider;

// The value and the cursor row are each worked out from the other. PlaceCursor goes from value to
// row; a drag without a step and the glide go from row to value and then call KeepCursor, so that
// the next paint leaves the row alone. m_nCursorTop is the cursor's upper edge, while the scale
// works with its centre, m_nScrollerWidth / 2 lower.
class CKuvVertSliderCtrl final : public CKuvSliderBase {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;

    void SetCurrentValue(float v);
    void SetDigitFrom(float v) { SetStore(m_fFrom, v); RangeChanged(); }
    void SetDigitTo(float v) { SetStore(m_fTo, v); RangeChanged(); }
    // The sign is dropped, as the direction comes from the button pressed. 0 means free dragging
    // and, for a button, a hundredth of the range.
    void SetScrollStep(float v) { SetStore(m_fStep, std::fabs(v)); }
    void SetCursorUpColor(std::int32_t v) { SetStoreOnly(m_crCursorUp, std::uint32_t(v)); }
    void SetCursorDownColor(std::int32_t v) { SetStoreOnly(m_crCursorDown, std::uint32_t(v)); }
    QString GetLinearOrientation() const { return m_bLeft ? QStringLiteral("left") : QStringLiteral("right"); }
    // Any text other than "left" puts the ruler on the right.
    void SetLinearOrientation(const QString& v) { SetStore(m_bLeft, v == QStringLiteral("left")); }

protected:
    void OnMouseMove(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnMouseLeave() override;
    void OnKillFocus() override;
    void RepeatTick() override;

private:
    // T and B, the top and bottom ends of the scale, for the client height.
    VerticalScale Scale() const;
    int ValueToPixelY(float v) const { return Scale().ValueToY(v); }
    // Takes the cursor's upper edge, not its centre, and adds the half width itself.
    float PixelToValueY(int cursorTop) const { return Scale().YToValue(cursorTop + m_nScrollerWidth / 2); }
    void PlaceCursor() {
        m_nCursorTop = ValueToPixelY(m_fValue) - m_nScrollerWidth / 2;
        KeepCursor();
    }
    // After a change of either end: the cursor placed again, a value the old range clamped set again.
    void RangeChanged();
    // What the cursor row was worked out for; a paint places it again only when that changed,
    // so a row set by the glide or the drag does not drift through the value's round trip.
    struct Placement {
        float value, from, to;
        int height, side, width;
        bool operator==(const Placement&) const = default;
    };
    // The height is a parameter because DrawControl works with the height of the rectangle it
    // paints, the mouse code with the client height.
    Placement Current(int height) const {
        return {m_fValue, m_fFrom, m_fTo, height, m_nWidthSideRects, m_nScrollerWidth};
    }
    // Declares the present row right for the present value, range and sizes. Code that sets
    // m_nCursorTop directly has to call it, otherwise the next paint finds a difference and moves
    // the cursor.
    void KeepCursor() { m_placed = Current(ClientSize().height()); }
    // Track width and left for the client width.
    void UpdateTrack(int W);
    // The cursor stands out 4 pixels on each side of the track: a track at 30, 20 wide, gives a
    // cursor at 26, 28 wide.
    QRect CursorRect() const { return QRect(m_nTrackLeft - 4, m_nCursorTop, m_nTrackWidth + 8, m_nScrollerWidth); }
    // Both edges count: left 5 and width 20 accept x from 5 to 25, one pixel more than
    // QRect::right() gives.
    bool Inside(const QRect& r, int x, int y) const {
        return x >= r.left() && x <= r.left() + r.width() && y >= r.top() && y <= r.top() + r.height();
    }
    QRect TopButton() const { return QRect(m_nTrackLeft, M, m_nTrackWidth, m_nWidthSideRects); }
    QRect BottomButton() const {
        return QRect(m_nTrackLeft, ClientSize().height() - m_nWidthSideRects - M, m_nTrackWidth, m_nWidthSideRects);
    }
    void Drag(int y);
    void DrawGripDots(QPainter& p, const QRect& cursor, const QBrush& dot);

    // Which method the next repeat tick calls: Check leads to GlideLoop, Move to GlideMove, None
    // to neither.
    enum class Phase { None, Check, Move };
    void GlideLoop();
    void GlideMove();

    bool m_bLeft = true;
    int m_nTrackWidth = 5, m_nTrackLeft = 5, m_nCursorTop = 0;
    Phase m_phase = Phase::None;
    bool m_bGlideUp = false;
    // m_nGlidePress is the press the glide belongs to; m_nGlideMoves counts its moves and sets the
    // speed.
    int m_nGlidePress = 0, m_nGlideMoves = 0;
    Placement m_placed{};
};

int CKuvVertSliderCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Вертикальная прокрутка");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 55, 500, true);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    LoadCursorNames();
    // The track and the cursor depend on the client size, so they are worked out after
    // ApplyStandardSize.
    UpdateTrack(ClientSize().width());
    PlaceCursor();
    return 0;
}

void CKuvVertSliderCtrl::RangeChanged() {
    PlaceCursor();
    // With a range of 0 to 100, a request for 150 is held as 100; when DigitTo becomes 200, 150 is
    // set again. asked has no value unless the call returns true.
    if (float asked; AskedValueAgain(&asked)) SetCurrentValue(asked);
}

void CKuvVertSliderCtrl::SetCurrentValue(float v) {
    // A NaN fails every comparison, so a range check could not be relied on to stop it.
    if (std::isnan(v)) return;   // not a value: nothing changes
    m_fValue = ClampToRange(v, m_fFrom, m_fTo);
    // Notes the value as asked, not the clamped one, since RangeChanged needs it when the range
    // widens. No SendValue follows here; the mouse methods send.
    NoteAskedValue(v);
    PlaceCursor();
    Repaint();
    SetModifiedFlag();
}

// The scale starts at the lower edge of the top button and ends 2 pixels above the bottom button.
// DrawControl works out the same ends from its own rectangle, so a change here has to be made
// there too.
VerticalScale CKuvVertSliderCtrl::Scale() const {
    VerticalScale s;
    s.from = m_fFrom;
    s.to = m_fTo;
    s.top = M + m_nWidthSideRects;
    s.bottom = ClientSize().height() - M - m_nWidthSideRects - 2;
    return s;
}

// The width depends on the labels of both range ends, so the mouse methods call this before they
// test positions. With W = 55 and a track 20 wide, a ruler on the left puts the track at 55 - 20 -
// 5 = 30; a ruler on the right puts it at 5.
void CKuvVertSliderCtrl::UpdateTrack(int W) {
    const QFont font = LabelFont();
    const int text = MeasureScaleTextWidth(&font, m_fFrom, m_fTo, m_nAccuracy);
    m_nTrackWidth = std::max(5, ScaleColumnWidth(W, m_bLinearVisible, m_nLinearsHeight, m_nLinearGap, text));
    m_nTrackLeft = m_bLeft ? W - m_nTrackWidth - 5 : 5;
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

void CKuvVertSliderCtrl::OnMouseMove(int x, int y) {
    if (!m_bEnabled) return;
    UpdateTrack(ClientSize().width());
    // Acts only on a button that is held: 100 while the pointer is on it, 255 once it slides off.
    // GlideLoop reads the same number to pause the glide. The repaint comes only on a change, not
    // on every mouse move.
    auto feedback = [&](bool held, bool on, int& alpha) {
        if (!held) return;
        const int a = on ? 100 : 255;
        if (a != alpha) {
            alpha = a;
            Repaint();
        }
    };
    const bool onTop = Inside(TopButton(), x, y), onBottom = Inside(BottomButton(), x, y);
    feedback(m_bHeldA, onTop, m_nAlphaA);
    feedback(m_bHeldB, onBottom, m_nAlphaB);
    SetWindowCursor(hwnd(), Inside(CursorRect(), x, y) || onTop || onBottom || m_bPressed ? IDC_HAND : IDC_ARROW);
    // m_bDragging is set only by a press that began on the cursor, so a press elsewhere that moves
    // onto it does not drag.
    if (m_bPressed && m_bDragging) Drag(y);
}

void CKuvVertSliderCtrl::Drag(int y) {
    const VerticalScale s = Scale();
    const int sw = m_nScrollerWidth;
    // From the scale's ends outward the row is that of the end value, with DigitTo at the top.
    if (y <= s.top) y = s.ValueToY(m_fTo);
    else if (y >= s.bottom) y = s.ValueToY(m_fFrom);
    if (m_fStep == 0) {
        // The cursor stays on the pointer's row and the value follows from it; PlaceCursor here
        // could shift the row by rounding.
        m_nCursorTop = y - sw / 2;
        m_fValue = PixelToValueY(m_nCursorTop);
        KeepCursor();
    } else {
        // Steps are counted from zero and cut toward zero: with a step of 10, 37.9 gives 30 and
        // -37.9 gives -30. The result can fall outside the range, hence the clamp: with DigitFrom
        // 5, 7 gives 0 and then 5.
        const float v = std::trunc(PixelToValueY(y - sw / 2) / m_fStep) * m_fStep;
        m_fValue = ClampToRange(v, m_fFrom, m_fTo);
        PlaceCursor();
    }
    SendValue(m_fValue);
    Repaint();
}

void CKuvVertSliderCtrl::OnLButtonDown(int x, int y) {
    if (!m_bEnabled) return;
    ConfinePointer();
    UpdateTrack(ClientSize().width());
    // The cursor is tested before the buttons: at an end of the scale it overlaps one of them, and
    // there the press starts a drag.
    m_bDragging = Inside(CursorRect(), x, y);
    if (!m_bDragging) {
        const bool top = Inside(TopButton(), x, y);
        if (top || Inside(BottomButton(), x, y)) {
            // One step toward DigitTo (top) or DigitFrom (bottom).
            const float step = m_fStep != 0 ? m_fStep : std::fabs(m_fTo - m_fFrom) / 100.0f;
            // For a range of 100 to 0, the top button has to lower the value: top is true, m_fTo
            // >= m_fFrom is false, so the step is subtracted. The bottom button then adds it.
            const bool increase = top == (m_fTo >= m_fFrom);
            m_fValue = ClampToRange(increase ? m_fValue + step : m_fValue - step, m_fFrom, m_fTo);
            PlaceCursor();
            SendValue(m_fValue);
            (top ? m_nAlphaA : m_nAlphaB) = 100;
            (top ? m_bHeldA : m_bHeldB) = true;
            NewPress();
            m_bGlideUp = top;
            // Read after NewPress, so it identifies this press; GlideLoop gives up when the
            // counter has moved on.
            m_nGlidePress = m_nPressCounter;
            m_nGlideMoves = 0;
            m_phase = Phase::Check;
            // The first wait is far longer than the 20 and 10 used later, so a short click makes a
            // single step and no glide.
            ArmRepeat(500);
        }
    }
    m_bPressed = true;
    Repaint();
}

// Does not ask m_bEnabled, so a press is ended and the pointer freed even if the control was
// disabled meanwhile.
void CKuvVertSliderCtrl::OnLButtonUp(int, int) {
    m_bPressed = false;
    m_nAlphaA = m_nAlphaB = 255;
    m_bHeldA = m_bHeldB = false;
    StopRepeat();
    m_phase = Phase::None;
    FreePointer();
    Repaint();
}

void CKuvVertSliderCtrl::OnKillFocus() {
    m_bPressed = false;
    Repaint();
}

// Clearing the held flags is what ends a glide here: GlideLoop then returns without arming the
// repeat again.
void CKuvVertSliderCtrl::OnMouseLeave() {
    m_bPressed = false;
    m_nAlphaA = m_nAlphaB = 255;
    m_bHeldA = m_bHeldB = false;
    Repaint();
}

// ---- the glide ------------------------------------------------------------------------------------------------------

void CKuvVertSliderCtrl::RepeatTick() {
    if (m_phase == Phase::Check) GlideLoop();
    else if (m_phase == Phase::Move) GlideMove();
}

// Decides whether the glide goes on. If the button was let go or another press has begun, nothing
// is armed. With the pointer off the button it stays in Check and looks again after 20, so the
// glide resumes when the pointer returns; otherwise the next tick moves the cursor.
void CKuvVertSliderCtrl::GlideLoop() {
    const bool held = m_bGlideUp ? m_bHeldA : m_bHeldB;
    const int alpha = m_bGlideUp ? m_nAlphaA : m_nAlphaB;
    if (!held || m_nPressCounter != m_nGlidePress) return;
    m_phase = alpha != 100 ? Phase::Check : Phase::Move;
    ArmRepeat(alpha != 100 ? 20 : 10);
}

void CKuvVertSliderCtrl::GlideMove() {
    const VerticalScale s = Scale();
    const int half = m_nScrollerWidth / 2;
    // The first 99 moves go 2 pixels each, 198 in all, and later ones 5.
    const int g = m_nGlideMoves < 99 ? 2 : 5;
    ++m_nGlideMoves;
    const int centre = m_nCursorTop + half;
    bool end;
    if (m_bGlideUp) {
        // A move that would pass the end stops on it: with the top at 100 and the centre at 101,
        // 101 - 2 = 99 is too far, so the centre becomes 100.
        m_nCursorTop = centre - g < s.top ? s.top - half : m_nCursorTop - g;
        end = m_nCursorTop + half <= s.top;
    } else {
        m_nCursorTop = centre + g > s.bottom ? s.bottom - half : m_nCursorTop + g;
        end = m_nCursorTop + half >= s.bottom;
    }
    // The value comes from the row and is not rounded to m_fStep.
    m_fValue = PixelToValueY(m_nCursorTop);
    KeepCursor();
    SendValue(m_fValue);
    Repaint();
    // At the end of the scale no further tick is armed.
    if (!end) GlideLoop();
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvVertSliderCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const int W = r.width(), H = r.height(), SW = m_nWidthSideRects;
    p.fillRect(QRect(0, 0, W, H), backColor());
    UpdateTrack(W);
    // Keeps the track length below from going negative when the control is lower than its two
    // buttons together; it is then 0.
    const int He = std::max(H, 2 * (M + SW));
    VerticalScale s;
    s.from = m_fFrom;
    s.to = m_fTo;
    s.top = M + SW;
    s.bottom = H - M - SW - 2;
    // True after a resize, for example; after a drag or glide KeepCursor has made the two equal.
    if (!(m_placed == Current(H))) {
        m_nCursorTop = s.ValueToY(m_fValue) - m_nScrollerWidth / 2;
        m_placed = Current(H);
    }
    const FaceColors c = Colors(true, m_crCursorUp, m_crCursorDown);

    // Track, buttons, arrows and cursor are the horizontal pieces, transposed.
    const QRect track(M + SW, m_nTrackLeft, He - 2 * (M + SW), m_nTrackWidth);
    // CursorRect with x and y exchanged, for the transform below; a change to one has to be made
    // in the other.
    const QRect cursor(m_nCursorTop, m_nTrackLeft - 4, m_nScrollerWidth, m_nTrackWidth + 8);
    p.save();
    // The matrix exchanges the coordinates: a point at (100, 30) is painted at (30, 100). It is
    // combined with the painter's own transform, and restore removes it again.
    p.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
    DrawTrackAndButtons(p, c, track, M, H - SW - M, SW, track, m_nAlphaA, m_nAlphaB);
    DrawArrows(p, c, track, M, H - SW - M, SW);
    DrawCursorShape(p, c, cursor, track, m_bLeft);
    p.restore();
    if (m_nCursorForm == 1 || m_nCursorForm == 2) {
        QColor edge = c.cursorEdge, middle = c.cursorMiddle;
        const QBrush dot = TriangularBlendGradient(QPointF(m_nTrackLeft, 0), QPointF(m_nTrackLeft + m_nTrackWidth, 0),
                                                   edge, middle, 0.5, 0.9);
        // Drawn after restore, so in ordinary, not exchanged, coordinates.
        DrawGripDots(p, CursorRect(), dot);
    }

    if (!m_bLinearVisible) return;
    ScaleStyle style;
    style.leftward = m_bLeft;
    // Marks start on the track's ruler side: a track at 30, 20 wide, with a gap of 3 gives 27 on
    // the left or 53 on the right.
    style.markX = m_bLeft ? m_nTrackLeft - m_nLinearGap : m_nTrackLeft + m_nTrackWidth + m_nLinearGap;
    style.longMark = m_nLinearsHeight;
    style.minorMark = m_nLinearsHeight - 4;
    style.spine = m_bUnderline;
    style.accuracy = m_nAccuracy;
    style.font = LabelFont();
    style.markPen = QPen(c.pen, 1);
    style.minorPen = QPen(Argb(0xFF000000), 1);
    style.textBrush = QBrush(c.text);
    // Without smoothing, the one-pixel marks stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawScale(p, LayoutScale(s, style), style);
}

void CKuvVertSliderCtrl::DrawGripDots(QPainter& p, const QRect& cursor, const QBrush& dot) {
    const int sw = m_nScrollerWidth, cw = cursor.width(), X = cursor.left(), top = cursor.top();
    // Spacing of the dots, which are half as wide: a cursor 40 high gives 8 and dots of 4, one 20
    // high gives 4 and dots of 2.
    int b = sw > 24 ? sw / 5 : 4;
    // Narrows the spacing for a slim cursor: 40 high and 13 wide, 8 / 2 reaches 13 / 3 = 4, so it
    // becomes 6.
    if (b / 2 >= cw / 3) b = cw / 2;
    // Too small a cursor gets no dots. The test also keeps the spacing from being 0, which would
    // divide by zero and never end the loops below.
    if (b < 2 || (sw <= 24 && cw <= 14) || sw < 2) return;
    const int bandLeft = X + cw / 3, bandRight = int(X + cw / 1.5);
    p.save();
    p.setPen(Qt::NoPen);
    // Each dot lies on a black one shifted by a pixel, which looks like its shadow, so the black
    // one is drawn first.
    auto put = [&](qreal x, qreal y, qreal d) {
        p.setBrush(QBrush(Argb(0xFF000000)));
        p.drawEllipse(QRectF(x + 1, y + 1, d, d));
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, y, d, d));
    };
    // A low cursor has room for one row only, with dots of 2 in the middle third of its width.
    if (sw <= 10) {
        for (int x = bandLeft; x < bandRight; x += b) put(x, top + sw / 2 - 2, 2);
        p.restore();
        return;
    }
    // Whole columns and rows that fit, centred by the loops. A cursor 40 high and 60 wide has
    // spacing 8 and a band of 20, so 2 columns and (40 - 16) / 8 = 3 rows, at 8, 16 and 24 below
    // its top.
    const int k = (bandRight - bandLeft) / b, n = (sw - 2 * b) / b;
    for (int y = top + (sw - n * b) / 2; y < top + (n + 1) * b; y += b)
        for (int x = X + cw / 2 - (k * b) / 2; x < X + cw / 2 + (k * b) / 2; x += b) put(x, y, b / 2);
    p.restore();
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvVertSliderCtrl::staticDispatchTable() {
    using C = CKuvVertSliderCtrl;
    // Chained to the table of CKuvDrawnControl, so the slider properties are all listed here.
    // Their numbers run from 1 to 24 without 13.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvVertSlider"), {
        property<&C::GetTextSize, &C::SetTextSize>(1, QStringLiteral("Размер текста надписей"))
            .libname(QStringLiteral("TextSize")).help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(2, QStringLiteral("Стиль текста надписей"))
            .libname(QStringLiteral("TextStyle"))
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                                 "FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetCurrentValue, &C::SetCurrentValue>(3, QStringLiteral("Текущее значение"))
            .libname(QStringLiteral("CurrentValue")).help(QStringLiteral("Текущее значение")),
        property<&C::GetDigitFrom, &C::SetDigitFrom>(4, QStringLiteral("Начальное значение"))
            .libname(QStringLiteral("DigitFrom")).help(QStringLiteral("Начальное значение")),
        property<&C::GetDigitTo, &C::SetDigitTo>(5, QStringLiteral("Конечное значение"))
            .libname(QStringLiteral("DigitTo")).help(QStringLiteral("Конечное значение")),
        property<&C::GetScrollStep, &C::SetScrollStep>(6, QStringLiteral("Шаг курсора"))
            .libname(QStringLiteral("ScrollStep")).help(QStringLiteral("Шаг курсора")),
        property<&C::GetAccuracy, &C::SetAccuracy>(7, QStringLiteral("Точность"))
            .libname(QStringLiteral("Accuracy")).help(QStringLiteral("Точность:0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetLinearGap, &C::SetLinearGap>(8, QStringLiteral("LinearGap"))
            .help(QStringLiteral("Отступ линейки от полосы прокрутки")),
        property<&C::GetLinearsHeight, &C::SetLinearsHeight>(9, QStringLiteral("LinearsHeight"))
            .help(QStringLiteral("Размер больших штрихов линейки")),
        property<&C::GetLinearsUnderline, &C::SetLinearsUnderline>(10, QStringLiteral("LinearsUnderline"))
            .help(QStringLiteral("Подчеркивание линейки")),
        property<&C::GetScrollerWidth, &C::SetScrollerWidth>(11, QStringLiteral("ScrollerWidth"))
            .help(QStringLiteral("Ширина указателя")),
        property<&C::GetWidthSideRects, &C::SetWidthSideRects>(12, QStringLiteral("WidthSideRects"))
            .help(QStringLiteral("Ширина боковых прямоугольников")),
        property<&C::GetTextColor, &C::SetTextColor>(14, QStringLiteral("TextColor")).help(QStringLiteral("Цвет текста")),
        property<&C::GetBackColorUp, &C::SetBackColorUp>(15, QStringLiteral("BackColorUp"))
            .help(QStringLiteral("Верхний цвет фона")),
        property<&C::GetBackColorDown, &C::SetBackColorDown>(16, QStringLiteral("BackColorDown"))
            .help(QStringLiteral("Нижний цвет фона")),
        property<&C::GetSideRectsUpColor, &C::SetSideRectsUpColor>(17, QStringLiteral("SideRectsUpColor"))
            .help(QStringLiteral("Верхний цвет градиента боковых прямоугольников")),
        property<&C::GetSideRectsDownColor, &C::SetSideRectsDownColor>(18, QStringLiteral("SideRectsDownColor"))
            .help(QStringLiteral("Нижний цвет градиента боковых прямоугольников")),
        property<&C::GetCursorUpColor, &C::SetCursorUpColor>(19, QStringLiteral("CursorUpColor"))
            .help(QStringLiteral("Верхний цвет градиента курсора")),
        property<&C::GetCursorDownColor, &C::SetCursorDownColor>(20, QStringLiteral("CursorDownColor"))
            .help(QStringLiteral("Нижний цвет градиента курсора")),
        property<&C::GetCursorForm, &C::SetCursorForm>(21, QStringLiteral("CursorForm"))
            .help(QStringLiteral("Форма курсора:Стрелка;Эллипс;Прямоугольник;Треугольник;")),
        property<&C::GetLinearVisible, &C::SetLinearVisible>(22, QStringLiteral("LinearVisible"))
            .help(QStringLiteral("Видимость линейки")),
        property<&C::GetLinearOrientation, &C::SetLinearOrientation>(23, QStringLiteral("LinearOrientation"))
            .help(QStringLiteral("Сторона отображения линейки: left; right;")),
        property<&C::GetEnabled, &C::SetEnabled>(24, QStringLiteral("Enabled")).help(QStringLiteral("Вкл/Выкл")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call and kept. The four shape names at its end stand in the same order as
    // in the help text of CursorForm.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvVertSlider"), "{5742FF62-8BA9-407A-A9AE-0CD42BEA2DC7}",
        kuv::componentClass<kuv::CKuvVertSliderCtrl>("{3EFEE510-1B5A-4ACE-9E38-5843E80A1282}",
                                                     QStringLiteral("Kuv.VertSliderCtrl.1"),
                                                     QStringLiteral("Вертикальная прокрутка"), 1, 1,
                                                     QStringLiteral("KuvVertSlider")),
        {{3, QStringLiteral("Стрелка")}, {4, QStringLiteral("Эллипс")}, {5, QStringLiteral("Прямоугольник")},
         {6, QStringLiteral("Треугольник")}});
    return def;
}
