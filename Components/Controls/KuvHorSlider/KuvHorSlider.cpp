// Горизонтальная прокрутка: an analog set value on a horizontal track between two
// arrow buttons, with a linear or logarithmic ruler and an optional read-out; the
// value goes out on contact 1 whenever the operator or the host sets it.
#include <SliderBase.h>

#include <ComponentModule.h>
#include <DrawingHelpers.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace slider;

// m_fValue is the master value; m_nCursorLeft and m_layout are derived from it, the window's size
// and the properties. Handlers that work with pixels therefore refresh the layout first. Presses
// start a chain of timer ticks, and m_phase tells RepeatTick what the next tick has to do.
class CKuvHorSliderCtrl final : public CKuvSliderBase {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;

    void SetCurrentValue(float v);
    void SetDigitFrom(float v);
    void SetDigitTo(float v);
    void SetScrollStep(float v);
    bool GetCurrentValVisible() const { return m_bValueVisible; }
    void SetCurrentValVisible(bool v) { SetCompare(m_bValueVisible, v); }
    void SetCursorUpColor(std::int32_t v) { SetCompare(m_crCursorUp, std::uint32_t(v)); }
    void SetCursorDownColor(std::int32_t v) { SetCompare(m_crCursorDown, std::uint32_t(v)); }
    QString GetLinearOrientation() const { return m_bUp ? QStringLiteral("Up") : QStringLiteral("Down"); }
    // Any text other than "Down" puts the ruler above the track.
    void SetLinearOrientation(const QString& v) { SetStore(m_bUp, v != QStringLiteral("Down")); }
    QString GetScale() const { return m_bLog ? m_sLogName : m_sLinearName; }
    void SetScale(const QString& v);

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnLButtonDblClk(int x, int y) override;
    void OnMouseWheel(int delta, QPoint screen) override;
    void OnMouseLeave() override;
    void OnSetFocus() override { m_bFocused = true; }
    void OnKillFocus() override;
    void RepeatTick() override;

private:
    // The geometry of the last UpdateLayout, shared by drawing, hit tests and dragging so that all
    // of them agree on where things are.
    struct Layout {
        int W = 0, H = 0, We = 0;
        int trackHeight = 5, trackTop = 0;
        bool raised = false;
        QRect track;
        HorScale scale;
    };
    void UpdateLayout(QSize size);
    void UpdateLayout() { UpdateLayout(ClientSize()); }
    // Gives the cursor's left edge, so that its middle stands on the value's pixel. The scale in
    // m_layout must be current.
    void PlaceCursor() { m_nCursorLeft = m_layout.scale.ValueToPixel(m_fValue) - m_nScrollerWidth / 2; }
    void ScaleChanged();
    // The cursor stands out 4 pixels above and below the track.
    QRect CursorRect() const {
        return QRect(m_nCursorLeft, m_layout.trackTop - 4, m_nScrollerWidth, m_layout.trackHeight + 8);
    }
    bool OnCursor(int x, int y) const;
    bool OnLeftButton(int x, int y) const;
    bool OnRightButton(int x, int y) const;
    void Drag(int x);
    void Step(int n, bool up, bool mark);
    // Changes the value and the cursor together but neither sends nor repaints; callers do that.
    void Store(float v) {
        m_fValue = v;
        PlaceCursor();
    }

    // The repeats on the window timer.
    enum class Phase { None, ArrowCheck, ArrowStep, PageFirst, PagePause, PageLoop };
    void StartArrowRepeat(bool up);
    void ArrowLoop();
    void ArrowStep();
    void StartPageRepeat();
    int PointerX() const;
    bool PageStep(int x);
    void PageStepToward(float d, int x, bool up);

    void DrawRuler(QPainter& p, const FaceColors& c, const QFont& font);
    void DrawValueText(QPainter& p, const FaceColors& c);
    void DrawGripDots(QPainter& p, const QRect& cursor, const QRect& span, const FaceColors& c);

    bool m_bValueVisible = false;
    bool m_bUp = true;
    bool m_bLog = false;
    bool m_bHot = false, m_bFocused = false;
    int m_nCursorLeft = 0;
    Layout m_layout;
    QString m_sLinearName = QStringLiteral("Линейный"), m_sLogName = QStringLiteral("Логарифмический");

    // The action due at the next tick of the repeat timer.
    Phase m_phase = Phase::None;
    bool m_bRepeatUp = false;
    // The press that started the repeat. When m_nPressCounter no longer equals it, a later press
    // has taken over and the old repeat ends.
    int m_nRepeatPress = 0;
    int m_nRepeatInterval = 140;
    int m_nRepeatCount = 1;
    // The change for the next arrow step, worked out by ArrowLoop when it arms the timer and
    // applied by ArrowStep.
    float m_fRepeatStep = 0;
};

// ---- creation, properties -----------------------------------------------------------------------------------------

int CKuvHorSliderCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Горизонтальная прокрутка");
    if (OnCreate(caption) == -1) return -1;
    TrackHover();
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 500, 45, true);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    LoadCursorNames();
    // These names double as the values of the Scale property, which SetScale compares with. The
    // built-in text stays when no translation is found.
    if (const QString s = LoadTranslatedString(7); !s.isEmpty()) m_sLinearName = s;
    if (const QString s = LoadTranslatedString(8); !s.isEmpty()) m_sLogName = s;
    UpdateLayout();
    PlaceCursor();
    return 0;
}

// The order matters: PlaceCursor maps the value through the scale that UpdateLayout has just
// rebuilt.
void CKuvHorSliderCtrl::ScaleChanged() {
    UpdateLayout();
    PlaceCursor();
}

void CKuvHorSliderCtrl::SetCurrentValue(float v) {
    if (std::isnan(v)) return;   // not a value: nothing changes, nothing is sent
    UpdateLayout();
    Store(ClampToRange(v, m_fFrom, m_fTo));
    // The value is noted as asked, before clamping, so that a later change of range can apply it
    // anew when AskedValueAgain hands it back.
    NoteAskedValue(v);
    SendValue(m_fValue);
    Repaint();
    SetModifiedFlag();
}

void CKuvHorSliderCtrl::SetDigitFrom(float v) {
    if (v != m_fFrom) {
        // A logarithmic scale has no place for zero or negative bounds, so such a bound becomes
        // 0.001.
        if (m_bLog && v <= 0) v = 0.001f;
        m_fFrom = v;
        // The step is fitted again because GrowStep depends on the range as well as on the step.
        m_fStep = GrowStep(m_fStep, m_fFrom, m_fTo);
        ScaleChanged();
        Repaint();
        // Comes after the new scale is in place, since SetCurrentValue clamps to the new range and
        // also sends the result.
        if (float asked; AskedValueAgain(&asked)) SetCurrentValue(asked);
    }
    SetModifiedFlag();
}

void CKuvHorSliderCtrl::SetDigitTo(float v) {
    if (v != m_fTo) {
        if (m_bLog && v <= 0) v = 0.001f;
        m_fTo = v;
        m_fStep = GrowStep(m_fStep, m_fFrom, m_fTo);
        ScaleChanged();
        if (float asked; AskedValueAgain(&asked)) SetCurrentValue(asked);
    }
    Repaint();
    SetModifiedFlag();
}

void CKuvHorSliderCtrl::SetScrollStep(float v) {
    if (std::fabs(v) != m_fStep) {
        // The sign is dropped, and zero is kept as zero: it means no step, so that dragging is
        // continuous.
        m_fStep = v == 0 ? 0.0f : GrowStep(std::fabs(v), m_fFrom, m_fTo);
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvHorSliderCtrl::SetScale(const QString& v) {
    // Any text other than the logarithmic name selects the linear scale.
    const bool log = v == m_sLogName;
    if (log != m_bLog) {
        m_bLog = log;
        if (m_bLog) {
            // The bounds must be positive before ScaleChanged computes the ratio. Switching back
            // to linear does not restore the bounds replaced here.
            if (m_fFrom <= 0) m_fFrom = 0.001f;
            if (m_fTo <= 0) m_fTo = 0.001f;
        }
        ScaleChanged();
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvHorSliderCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvSliderBase::OnSize(type, cx, cy);
    ScaleChanged();
}

// ---- geometry -------------------------------------------------------------------------------------------------------

void CKuvHorSliderCtrl::UpdateLayout(QSize size) {
    Layout& l = m_layout;
    l.W = size.width();
    l.H = size.height();
    const int SW = m_nWidthSideRects, TS = m_nTextSize;
    // With neither ruler nor read-out the track takes the height less 10: 35 of 45 pixels, leaving
    // 5 above and 5 below. The other cases also give up room for the ruler, the text or both.
    if (!m_bLinearVisible && !m_bValueVisible) l.trackHeight = l.H - 10;
    else if (m_bLinearVisible && !m_bValueVisible) l.trackHeight = l.H - 2 * TS - m_nLinearsHeight - m_nLinearGap;
    else if (!m_bLinearVisible) l.trackHeight = l.H - 2 * TS - m_nLinearGap;
    else l.trackHeight = l.H - 2 * TS - m_nLinearsHeight - m_nLinearGap - 20;
    l.raised = l.trackHeight <= 4;
    // When the texts and strokes leave 4 pixels or fewer, or even a negative height, the track is
    // still given 5.
    if (l.raised) l.trackHeight = 5;
    // At least the room of both side parts, so the track's width cannot become negative in a very
    // narrow window.
    l.We = std::max(l.W, 2 * (M + SW));
    // With the ruler above, the track sits 5 pixels from the bottom edge; with it below, 5 from
    // the top.
    l.trackTop = m_bUp ? l.H - l.trackHeight - 5 : 5;
    l.track = QRect(M + SW, l.trackTop, l.We - 2 * (M + SW), l.trackHeight);
    l.scale.from = m_fFrom;
    l.scale.to = m_fTo;
    l.scale.log = m_bLog;
    l.scale.left = M + SW;
    l.scale.length = l.W - 2 * (M + SW) - 2;
    // Called last, once the bounds, the kind of scale and the length it works from are set.
    l.scale.UpdateRatio();
}

bool CKuvHorSliderCtrl::OnCursor(int x, int y) const {
    const QRect c = CursorRect();
    // Both far edges count as hits, one pixel more than QRect::right() and bottom() would allow,
    // as those return left + width - 1 and top + height - 1.
    return x >= c.left() && x <= c.left() + c.width() && y >= c.top() && y <= c.top() + c.height();
}

bool CKuvHorSliderCtrl::OnLeftButton(int x, int y) const {
    const int SW = m_nWidthSideRects, top = m_layout.trackTop;
    return x >= M && x <= M + SW && y >= top && y <= top + m_layout.trackHeight;
}

bool CKuvHorSliderCtrl::OnRightButton(int x, int y) const {
    const int SW = m_nWidthSideRects, top = m_layout.trackTop, W = m_layout.W;
    // Measured from the right edge of the window, the mirror of the left button.
    return x >= W - SW - M && x <= W - M && y >= top && y <= top + m_layout.trackHeight;
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

void CKuvHorSliderCtrl::OnMouseMove(int x, int y) {
    TrackHover();
    if (!m_bEnabled) return;
    UpdateLayout();
    // For a button being held, alpha becomes 100 with the pointer on it and 255 with the pointer
    // off it. This is more than looks: ArrowLoop reads 100 as "pointer on the button" and pauses
    // the repeat otherwise.
    auto feedback = [&](bool held, bool on, int& alpha) {
        if (!held) return;
        const int a = on ? 100 : 255;
        if (a != alpha) {
            alpha = a;
            Repaint();
        }
    };
    feedback(m_bHeldA, OnLeftButton(x, y), m_nAlphaA);
    feedback(m_bHeldB, OnRightButton(x, y), m_nAlphaB);
    // The hand also stays while a press lasts, even when the pointer has left the cursor during a
    // drag.
    const bool hand = OnCursor(x, y) || OnLeftButton(x, y) || OnRightButton(x, y) || m_bPressed;
    SetWindowCursor(hwnd(), hand ? IDC_HAND : IDC_ARROW);
    if (m_bPressed && m_bDragging) Drag(x);
    if (!m_bHot) {
        m_bHot = true;
        Repaint();
    }
}

void CKuvHorSliderCtrl::Drag(int x) {
    const HorScale& s = m_layout.scale;
    const int sw = m_nScrollerWidth, before = m_nCursorLeft;
    // Beyond either end the pointer is moved onto the pixel of that bound, so a fast drag past the
    // track still reaches the end.
    if (x <= s.left) x = s.ValueToPixel(m_fFrom);
    else if (x >= s.right()) x = s.ValueToPixel(m_fTo);
    const int c = x - sw / 2;
    float v = s.PixelToValue(c, sw);
    if (!m_bLog) {
        // Without a step the cursor follows the pointer's pixel directly. Going through Store
        // would place it from the value again, and rounding could shift it.
        if (m_fStep == 0) {
            if (m_nCursorLeft != c) {
                m_nCursorLeft = c;
                m_fValue = v;
            }
        } else {
            // Cut towards zero to a multiple of the step: with a step of 5, 13.7 becomes 10 and
            // -13.7 becomes -10. Clamping follows, so a bound that is no multiple of the step can
            // still be the result.
            v = std::trunc(v / m_fStep) * m_fStep;
            Store(ClampToRange(v, m_fFrom, m_fTo));
        }
    } else {
        // Near an end the value snaps to the bound, the margin being a thousandth of that bound:
        // from 1 to 1000, values up to 1.001 become 1 and values from 999 become 1000. Between
        // them the value is rounded.
        if (v - m_fFrom / 1000 <= m_fFrom) Store(m_fFrom);
        else if (v + m_fTo / 1000 < m_fTo) Store(RoundToSignificant(v, 1));
        else Store(m_fTo);
    }
    // Sent for each move of a drag, while the repaint waits until the cursor's pixel differs from
    // the one before.
    SendValue(m_fValue);
    if (s.ValueToPixel(m_fValue) - sw / 2 != before) Repaint();
}

void CKuvHorSliderCtrl::OnLButtonDown(int x, int y) {
    if (!m_bEnabled) return;
    ConfinePointer();
    UpdateLayout();
    // The cursor is tested first, so where it overlaps a button the press starts a drag and not a
    // step.
    if (OnCursor(x, y)) {
        m_bDragging = true;
    } else {
        m_bDragging = false;
        if (OnLeftButton(x, y)) {
            // The first step is taken at once. NewPress then has to come before StartArrowRepeat,
            // which records the press number that its ticks are checked against.
            Step(10, false, true);
            NewPress();
            StartArrowRepeat(false);
        } else {
            m_bHeldA = false;
            if (OnRightButton(x, y)) {
                Step(10, true, true);
                NewPress();
                StartArrowRepeat(true);
            } else {
                m_bHeldB = false;
                // A press on the bare track pages only while the control has the focus.
                if (m_bFocused) {
                    NewPress();
                    StartPageRepeat();
                }
            }
        }
    }
    // Set after the repeat has been started; the page ticks, which come later from the timer,
    // require it and stop once it is cleared.
    m_bPressed = true;
    Repaint();
}

void CKuvHorSliderCtrl::OnLButtonUp(int, int) {
    m_bPressed = false;
    // The timer is stopped and the phase cleared together, so no tick of this press is left to
    // act.
    StopRepeat();
    m_phase = Phase::None;
    m_nAlphaA = m_nAlphaB = 255;
    m_bHeldA = m_bHeldB = false;
    FreePointer();
    Repaint();
}

// The timer is not stopped here, but a tick already due finds the flags cleared and does not arm
// another.
void CKuvHorSliderCtrl::OnMouseLeave() {
    m_bPressed = false;
    m_nAlphaA = m_nAlphaB = 255;
    m_bHot = false;
    m_bHeldA = m_bHeldB = false;
    Repaint();
}

void CKuvHorSliderCtrl::OnKillFocus() {
    m_bFocused = false;
    m_bHot = false;
    m_bPressed = false;
    Repaint();
}

void CKuvHorSliderCtrl::OnLButtonDblClk(int x, int y) {
    UpdateLayout();
    // The second press of a double click arrives here and not in OnLButtonDown, so it must step
    // too, or quick clicking on a button would lose every other click. No repeat is started.
    if (OnLeftButton(x, y)) {
        Step(10, false, true);
        Repaint();
    } else if (OnRightButton(x, y)) {
        Step(10, true, true);
        Repaint();
    } else if (m_nCursorLeft != x - m_nScrollerWidth / 2) {
        // Elsewhere the value jumps to the pointer, rounded. Nothing happens when the cursor is
        // already centred there.
        SetCurrentValue(RoundToSignificant(m_layout.scale.ValueAtPixel(x), 1));
    }
}

void CKuvHorSliderCtrl::OnMouseWheel(int delta, QPoint screen) {
    if (!m_bFocused) return;
    const QPoint p = ScreenToClient(hwnd(), screen);
    const QSize size = ClientSize();
    // The wheel counts only with the pointer over the control, even when it has the focus.
    if (p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height()) return;
    UpdateLayout();
    // A wheel notch is 120: a delta of 240 makes 2 steps, and anything under 120 makes none. A
    // negative delta raises the value.
    const int n = std::abs(delta / 120);
    Step(n, delta < 0, false);
    Repaint();
}

void CKuvHorSliderCtrl::Step(int n, bool up, bool mark) {
    // The step is sized once, at the present value, and used n times: with a step of 0.1, n = 10
    // moves 5 to 6.
    const float s = ButtonStep(m_fValue, up, m_fFrom, m_fTo);
    const float v = up ? m_fValue + float(n) * s : m_fValue - float(n) * s;
    Store(ClampToRange(v, m_fFrom, m_fTo));
    SendValue(m_fValue);
    // Marks the button as held and lit, which ArrowLoop requires before it goes on repeating; the
    // wheel passes false because no button is down.
    if (mark) {
        (up ? m_bHeldB : m_bHeldA) = true;
        (up ? m_nAlphaB : m_nAlphaA) = 100;
    }
}

// ---- repeats --------------------------------------------------------------------------------------------------------

void CKuvHorSliderCtrl::StartArrowRepeat(bool up) {
    m_bRepeatUp = up;
    m_nRepeatPress = m_nPressCounter;
    m_nRepeatInterval = 140;
    m_nRepeatCount = 1;
    m_phase = Phase::ArrowCheck;
    ArmRepeat(500);
}

// Each phase arms the timer for the next one itself, so leaving a case without arming ends the
// repeat. Paging steps about 200 ms after the press, pauses, steps again at about 900 ms and then
// every 200 ms.
void CKuvHorSliderCtrl::RepeatTick() {
    switch (m_phase) {
    case Phase::ArrowCheck:
        ArrowLoop();
        break;
    case Phase::ArrowStep:
        ArrowStep();
        break;
    case Phase::PageFirst:
        // PageStep is reached only while the press lasts; it returns false when the cursor already
        // stands at the pointer, and paging ends there.
        if (!m_bPressed || !PageStep(PointerX())) break;
        m_phase = Phase::PagePause;
        ArmRepeat(500);
        break;
    case Phase::PagePause:
        if (!m_bPressed || m_nPressCounter != m_nRepeatPress) break;
        m_phase = Phase::PageLoop;
        ArmRepeat(200);
        break;
    case Phase::PageLoop:
        // The pointer is read anew at each tick, so paging follows it and can even turn back while
        // the button is held.
        if (!PageStep(PointerX())) break;
        if (!m_bPressed || m_nPressCounter != m_nRepeatPress) break;
        ArmRepeat(200);
        break;
    case Phase::None:
        break;
    }
}

// Before each repeat step: the button still held by this press, the pointer on it.
void CKuvHorSliderCtrl::ArrowLoop() {
    const bool held = m_bRepeatUp ? m_bHeldB : m_bHeldA;
    const int alpha = m_bRepeatUp ? m_nAlphaB : m_nAlphaA;
    if (!held || m_nPressCounter != m_nRepeatPress) return;
    // The button is held but the pointer has slipped off it: look again every 20 ms without
    // stepping, so the repeat resumes when the pointer returns.
    if (alpha != 100) {
        m_phase = Phase::ArrowCheck;
        ArmRepeat(20);
        return;
    }
    // Sized at the present value before each step, so the repeat adapts as the value moves.
    m_fRepeatStep = 10 * ButtonStep(m_fValue, m_bRepeatUp, m_fFrom, m_fTo);
    m_phase = Phase::ArrowStep;
    ArmRepeat(unsigned(std::max(m_nRepeatInterval, 0)));
}

void CKuvHorSliderCtrl::ArrowStep() {
    UpdateLayout();
    // The tenth step, and every ninth after it, lengthens the interval by half: 140 ms becomes
    // 210, then 315, up to an hour at most. The value is rounded at the same time, before the step
    // is added.
    if (m_nRepeatCount > 9) {
        m_nRepeatCount = 1;
        m_nRepeatInterval = int(std::min(double(m_nRepeatInterval) * 1.5, 3600000.0));
        m_fValue = RoundToSignificant(m_fValue, 1);
    }
    const float v = m_bRepeatUp ? m_fValue + m_fRepeatStep : m_fValue - m_fRepeatStep;
    Store(ClampToRange(v, m_fFrom, m_fTo));
    ++m_nRepeatCount;
    SendValue(m_fValue);
    Repaint();
    const int centre = m_nCursorLeft + m_nScrollerWidth / 2;
    if (m_bRepeatUp) {
        // Going up, the repeat ends by position, once the cursor's middle reaches the right end of
        // the scale.
        if (centre >= m_layout.scale.right()) return;
    } else if (m_fStep != 0) {
        // Clamping stores the bound itself, so an exact comparison is enough to notice the end.
        if (m_fValue == m_fFrom || m_fValue == m_fTo) return;
    } else if (centre <= m_layout.scale.left) {
        // Several values share one pixel, so the cursor can reach the left end before the value
        // does. On a linear scale the rest is then made up by storing and sending the bound.
        if (!m_bLog && m_fValue != m_fFrom) {
            Store(m_fFrom);
            SendValue(m_fValue);
            Repaint();
        }
        return;
    }
    // Not at an end yet: check the button again and arm the timer for the next step.
    ArrowLoop();
}

void CKuvHorSliderCtrl::StartPageRepeat() {
    m_nRepeatPress = m_nPressCounter;
    m_phase = Phase::PageFirst;
    ArmRepeat(200);
}

int CKuvHorSliderCtrl::PointerX() const { return ScreenToClient(hwnd(), GetCursorPos()).x(); }

namespace {

// 10^trunc(e) in single precision; 0 when the exponent is not a number.
float PowerOfTen(double e) {
    // The logarithm of zero or a negative value is passed in as minus infinity and ends up here as
    // 0.
    if (!std::isfinite(e)) return 0;
    // The exponent is cut towards zero, not downwards: 1.7 gives 10, and -0.5 gives 1.
    return float(std::pow(10.0, std::trunc(e)));
}

} // namespace

// Makes one page step towards the pointer at x; false when the pointer is exactly at the cursor's
// middle and there is nowhere to go.
bool CKuvHorSliderCtrl::PageStep(int x) {
    UpdateLayout();
    const float v = m_fValue;
    const int centre = m_nCursorLeft + m_nScrollerWidth / 2;
    const double lv = v > 0 ? std::log10(double(v)) : -HUGE_VAL;
    float d;
    bool up;
    if (x > centre) {
        up = true;
        d = 100 * DecadeStep(v, true);
        if (m_fFrom > m_fTo) d = -d;
        // A step up stops at a power of ten: for 50 the exponent is 1.70 + 1, cut to 2, so the
        // limit is 100 and the step at most 50.
        const float e = PowerOfTen(lv + 1);
        if (v + d > e) d = e - v;
    } else if (x < centre) {
        up = false;
        d = 100 * DecadeStep(v, false);
        if (m_fFrom > m_fTo) d = -d;
        // Going down, the power of ten below is the limit: for 50 the exponent is 1.70 - 0.5, cut
        // to 1, so the value goes no lower than 10 in one step.
        const float c = v <= 1 ? PowerOfTen(lv - 1) : PowerOfTen(lv - 0.5);
        if (c > v - d) d = v - c;
    } else {
        return false;
    }
    // At a value of 0 going up, the limit is 0 as well and cuts the step to nothing; a share of
    // the range is used so that paging can leave zero.
    if (d == 0) d = RangeHundredth(m_fFrom, m_fTo);
    PageStepToward(d, x, up);
    return true;
}

void CKuvHorSliderCtrl::PageStepToward(float d, int x, bool up) {
    const HorScale& s = m_layout.scale;
    const int sw = m_nScrollerWidth, cl = m_nCursorLeft;
    // If that share is zero too, the step is the change in value over a tenth of the track.
    if (d == 0) {
        d = up ? s.PixelToValue(cl + s.length / 10, sw) - s.PixelToValue(cl, sw)
               : s.PixelToValue(cl, sw) - s.PixelToValue(cl - s.length / 10, sw);
    }
    float v = m_fValue;
    // The value the slider would have with the cursor centred under the pointer.
    const float under = s.PixelToValue(x - sw / 2, sw);
    // A full step is made only if it does not pass the pointer: from 20 with a step of 10, a
    // pointer at 70 gives 30, while one at 25 gives 25.
    if (up) v = s.ValueAtPixel(x) >= v + d ? v + d : under;
    else v = under <= v - d ? v - d : under;
    // Rounded, and kept in the range also where a rounded value would leave it.
    v = ClampToRange(RoundToSignificant(ClampToRange(v, m_fFrom, m_fTo), 1), m_fFrom, m_fTo);
    Store(v);
    SendValue(m_fValue);
    Repaint();
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvHorSliderCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // Uses the size of the area being painted, and the hit tests that follow see the same
    // geometry.
    UpdateLayout(r.size());
    const Layout& l = m_layout;
    p.fillRect(QRect(0, 0, l.We, l.H), backColor());
    // Placed again here because some setters, such as that of the ruler's side, store a property
    // without refreshing the layout.
    PlaceCursor();
    const FaceColors c = Colors(m_bHot, m_crCursorUp, m_crCursorDown);
    const QFont font = LabelFont();
    if (m_bValueVisible) DrawValueText(p, c);
    const int SW = m_nWidthSideRects;
    const QRect cursor = CursorRect();
    // The order sets what covers what: the cursor goes over the track and its arrows, and the dots
    // over the cursor.
    DrawTrackAndButtons(p, c, l.track, M, l.W - M - SW, SW, cursor, m_nAlphaA, m_nAlphaB);
    DrawArrows(p, c, l.track, M, l.W - M - SW, SW);
    DrawCursorShape(p, c, cursor, cursor, m_bUp);
    DrawGripDots(p, cursor, cursor, c);
    if (m_bLinearVisible) DrawRuler(p, c, font);
}

void CKuvHorSliderCtrl::DrawRuler(QPainter& p, const FaceColors& c, const QFont& font) {
    const Layout& l = m_layout;
    const HorRuler ruler =
        LayoutHorRuler(l.scale, m_nAccuracy, [&](const QString& text) { return MeasureText(font, text); });
    // Without a positive pitch there is nothing to space the marks by, so no ruler is drawn.
    if (ruler.pitch <= 0) return;
    const int TT = l.trackTop, TH = l.trackHeight, LH = m_nLinearsHeight, LG = m_nLinearGap, TS = m_nTextSize;
    // The line the strokes start from, on the ruler's side of the track; dir makes them grow away
    // from the track, so one set of calls serves both sides.
    const int base = m_bUp ? TT - LG : TT + TH + LG;
    const int dir = m_bUp ? -1 : 1;
    p.save();
    // Smoothing would blur the one-pixel strokes over neighbouring pixels; save and restore bring
    // it back for later drawing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(c.pen, 1));
    if (m_bUnderline) p.drawLine(ruler.baselineFrom, base, ruler.baselineTo, base);
    p.setFont(font);
    for (const HorRuler::Mark& m : ruler.marks) {
        if (!m.drawn) continue;
        p.setPen(QPen(c.pen, 1));
        p.drawLine(m.x, base, m.x, base + dir * LH);
        // A mark may keep its stroke but carry no label.
        if (!m.labelled) continue;
        const int y = m_bUp ? TT - TS / 2 - TS - LH - LG : TT + TH + LH + LG;
        p.setPen(QPen(c.text, 1));
        p.drawText(QRectF(m.x - m.textWidth / 2, y, m.textWidth + 4, TS * 3),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, m.text);
    }
    p.setPen(QPen(c.pen, 1));
    // Minor strokes are 4 pixels shorter than the labelled ones.
    for (int x : ruler.minorX) p.drawLine(x, base, x, base + dir * (LH - 4));
    p.restore();
}

void CKuvHorSliderCtrl::DrawValueText(QPainter& p, const FaceColors& c) {
    const Layout& l = m_layout;
    // Six decimals whatever the accuracy set for the ruler: 2.5 reads "2.500000".
    const QString text = QString::asprintf("%f", double(m_fValue));
    const int n = int(text.size()), TS = m_nTextSize;
    const int y = m_bLinearVisible ? l.trackTop - 2 * TS - 10 - m_nLinearsHeight - m_nLinearGap
                                   : l.trackTop - m_nLinearGap - TS;
    p.save();
    p.setFont(LabelFont(-1));
    p.setPen(QPen(c.text, 1));
    // The box allows 32 pixels per character around the middle of the control, 256 for eight
    // characters, so centring in it centres the text.
    p.drawText(QRectF(l.We / 2 - 16 * n, y, 32 * n, TS + 5), Qt::AlignCenter | Qt::TextDontClip, text);
    p.restore();
}

void CKuvHorSliderCtrl::DrawGripDots(QPainter& p, const QRect& cursor, const QRect& span, const FaceColors& c) {
    const int X = cursor.left(), Y = cursor.top(), w = cursor.width(), h = cursor.height();
    const int form = m_nCursorForm;
    const bool pointed = form == 0 || form == 3;
    // The spacing of the dots: a fifth of the width above 24 pixels, 6 for a width of 30, and
    // otherwise 4. On a low cursor it is cut to half the height.
    int b = w > 24 ? w / 5 : 4;
    if (b / 2 >= h / 3) b = h / 2;
    // Cursors too small for dots are left plain. The test for b < 2 also protects the code below,
    // which divides by b and advances its loops by it.
    if (b < 2 || (w <= 24 && h <= 14) || (pointed && h <= w / 3)) return;
    int top, bottom;
    if (form == 0) {
        top = m_bUp ? Y + h / 2 : Y + h / 4 + b / 2;
        bottom = m_bUp ? Y + h - b / 2 - h / 4 : Y + h / 2;
    } else if (form == 3) {
        top = m_bUp ? Y + h / 2 : Y + b;
        bottom = m_bUp ? Y + h - b : Y + h / 2;
    } else {
        // Forms without a point get their dots in the middle third of the height.
        top = Y + h / 3;
        bottom = int(Y + h / 1.5);
    }
    // The length is kept at 1 or more so that the gradient's two points never coincide.
    const QBrush dot = TriangularBlendGradient(QPointF(0, span.top()), QPointF(0, span.top() + std::max(1, span.height())),
                                               c.cursorEdge, c.cursorMiddle, 0.5, 0.9);
    const QBrush shadow(Argb(0xFF44444E));
    p.save();
    p.setPen(Qt::NoPen);
    // The shadow goes first, one pixel right and down, so the dot covers all but its edge.
    auto put = [&](qreal x, qreal y, qreal d) {
        p.setBrush(shadow);
        p.drawEllipse(QRectF(x + 1, y + 1, d, d));
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, y, d, d));
    };
    // A cursor this narrow gets a single column of small dots along its middle.
    if (w <= 10) {
        for (int y = top; y < bottom; y += b) put(X + w / 2 - 2, y, 2);
        p.restore();
        return;
    }
    // For a width of 30 and a spacing of 6, n is 3 and end lies 24 pixels from the left, so a
    // pointed form has columns at 6, 12 and 18.
    const int n = (w - 2 * b) / b, end = X + (n + 1) * b;
    // About two thirds of the rows: with the ruler above, these first rows lie near the tip; with
    // it below, the rows after them do.
    const int q = int(int((bottom - top) / b) / 1.5);
    int row = 0;
    for (int y = top; y < bottom; y += b) {
        ++row;
        const bool nearTip = pointed && (m_bUp ? row <= q : row > q);
        for (int x = pointed ? X + b : X + b / 2; x < end; x += b) {
            // Near the tip the outer columns would fall outside the narrowing shape, so the first
            // and last are left out; of columns 6, 12 and 18 only 12 remains.
            if (nearTip && (x == X + (w - n * b) / 2 || x + b >= end)) continue;
            put(pointed ? x + b / 6 : x, y, b / 2);
        }
    }
    p.restore();
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvHorSliderCtrl::staticDispatchTable() {
    using C = CKuvHorSliderCtrl;
    // The first seven properties have Russian names and give their Latin ones through libname; the
    // others have one Latin name for both.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvHorSlider"), {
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
        property<&C::GetCurrentValVisible, &C::SetCurrentValVisible>(13, QStringLiteral("CurrentValVisible"))
            .help(QStringLiteral("Отображение текущего значения")),
        property<&C::GetTextColor, &C::SetTextColor>(14, QStringLiteral("TextColor")).help(QStringLiteral("Цвет текста")),
        property<&C::GetBackColorUp, &C::SetBackColorUp>(15, QStringLiteral("backColorUp"))
            .help(QStringLiteral("Верхний цвет фона")),
        property<&C::GetBackColorDown, &C::SetBackColorDown>(16, QStringLiteral("backColorDown"))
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
            .help(QStringLiteral("Сторона отображения линейки: Up; Down;")),
        property<&C::GetEnabled, &C::SetEnabled>(24, QStringLiteral("Enabled")).help(QStringLiteral("Вкл/Выкл")),
        property<&C::GetScale, &C::SetScale>(25, QStringLiteral("Scale"))
            .help(QStringLiteral("Масштаб:Линейный;Логарифмический;")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, at the first call. Strings 7 and 8 in its table are the scale names that
    // OnCreateComponent loads, and they match the choices listed in the help of the Scale
    // property.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvHorSlider"), "{C866C34F-A19A-4318-9E03-8F54D6A54A4C}",
        kuv::componentClass<kuv::CKuvHorSliderCtrl>("{34976838-9556-421B-A6B9-E802F82B836B}",
                                                    QStringLiteral("Kuv.HorSliderCtrl.1"),
                                                    QStringLiteral("Горизонтальная прокрутка"), 1, 1,
                                                    QStringLiteral("KuvHorSlider")),
        {{3, QStringLiteral("Стрелка")}, {4, QStringLiteral("Эллипс")}, {5, QStringLiteral("Прямоугольник")},
         {6, QStringLiteral("Треугольник")}, {7, QStringLiteral("Линейный")}, {8, QStringLiteral("Логарифмический")}});
    return def;
}
