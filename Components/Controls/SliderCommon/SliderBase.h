#pragma once
// CKuvSliderBase: what the horizontal and the vertical slider share: the common
// properties and their setters, the press state of the arrow buttons, the one
// repeat timer of a control, and the pieces of the face (track, buttons,
// arrows, cursor) drawn in horizontal coordinates; the vertical slider draws
// them through a transposing transform.
#include "SliderMath.h"

#include <DrawnControl.h>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>

#include <cstdint>

class QPainter;

namespace kuv {

class CKuvSliderBase : public CKuvDrawnControl {
public:
    // The window timer of the repeat (arrow repeat, paging, glide).
    static constexpr std::uintptr_t IDT_SLIDER_REPEAT = 0x4B5352;
    static constexpr int M = 2;   // outer margin

    // ---- common properties ----------------------------------------------------------------
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v);
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetCompare(m_sTextStyle, v); }
    QString GetAccuracy() const;
    void SetAccuracy(const QString& v);
    std::int16_t GetLinearGap() const { return m_nLinearGap; }
    void SetLinearGap(std::int16_t v) { SetStore(m_nLinearGap, v); }
    std::int16_t GetLinearsHeight() const { return m_nLinearsHeight; }
    void SetLinearsHeight(std::int16_t v) { SetStore(m_nLinearsHeight, v); }
    bool GetLinearsUnderline() const { return m_bUnderline; }
    void SetLinearsUnderline(bool v) { SetStore(m_bUnderline, v); }
    std::int16_t GetScrollerWidth() const { return m_nScrollerWidth; }
    void SetScrollerWidth(std::int16_t v) { SetCompare(m_nScrollerWidth, v); }
    std::int16_t GetWidthSideRects() const { return m_nWidthSideRects; }
    void SetWidthSideRects(std::int16_t v) { SetStore(m_nWidthSideRects, v); }
    std::int32_t GetTextColor() const { return std::int32_t(m_crText); }
    void SetTextColor(std::int32_t v) { SetCompare(m_crText, std::uint32_t(v)); }
    std::int32_t GetBackColorUp() const { return std::int32_t(m_crBackUp); }
    void SetBackColorUp(std::int32_t v) { SetCompare(m_crBackUp, std::uint32_t(v)); }
    std::int32_t GetBackColorDown() const { return std::int32_t(m_crBackDown); }
    void SetBackColorDown(std::int32_t v) { SetCompare(m_crBackDown, std::uint32_t(v)); }
    std::int32_t GetSideRectsUpColor() const { return std::int32_t(m_crSideUp); }
    void SetSideRectsUpColor(std::int32_t v) { SetCompare(m_crSideUp, std::uint32_t(v)); }
    std::int32_t GetSideRectsDownColor() const { return std::int32_t(m_crSideDown); }
    void SetSideRectsDownColor(std::int32_t v) { SetCompare(m_crSideDown, std::uint32_t(v)); }
    std::int32_t GetCursorUpColor() const { return std::int32_t(m_crCursorUp); }
    std::int32_t GetCursorDownColor() const { return std::int32_t(m_crCursorDown); }
    QString GetCursorForm() const;
    void SetCursorForm(const QString& v);
    bool GetLinearVisible() const { return m_bLinearVisible; }
    void SetLinearVisible(bool v) { SetCompare(m_bLinearVisible, v); }
    bool GetEnabled() const { return m_bEnabled; }
    void SetEnabled(bool v) { SetCompare(m_bEnabled, v); }
    float GetCurrentValue() const { return m_fValue; }
    float GetDigitFrom() const { return m_fFrom; }
    float GetDigitTo() const { return m_fTo; }
    float GetScrollStep() const { return m_fStep; }

    // The repeat timer's state, for tests.
    bool repeating() const { return m_bRepeating; }

protected:
    // Loads the cursor-form names (string resources 3 to 6).
    void LoadCursorNames();
    const QStringList& cursorNames() const { return m_cursorNames; }

    // The client size (the stored size while there is no window).
    QSize ClientSize() const;
    // The label font (TextSize points, TextStyle; an unknown style is italic).
    QFont LabelFont(float sizeDelta = 0) const;
    int MeasureText(const QFont& font, const QString& text) const;

    // ---- the repeat timer ---------------------------------------------------------------
    // (Re)arms the one repeat timer of the control; each expiry calls RepeatTick once.
    void ArmRepeat(unsigned ms);
    void StopRepeat();
    virtual void RepeatTick() = 0;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;
    // A new press: the running repeat ends and the press counter advances (1 after 100).
    void NewPress();
    // The pointer kept to the window's rectangle and the mouse captured until the button goes up.
    void ConfinePointer();
    void FreePointer();
    // Hover and leave notifications (again) for the window.
    void TrackHover();

    // ---- messages -------------------------------------------------------------------------
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    virtual void OnMouseMove(int x, int y) = 0;
    virtual void OnLButtonDown(int x, int y) = 0;
    virtual void OnLButtonUp(int x, int y) = 0;
    virtual void OnLButtonDblClk(int, int) {}
    virtual void OnMouseWheel(int, QPoint) {}
    virtual void OnMouseLeave() = 0;
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() = 0;
    // Sends the value on contact 1 (a float, type 1, the help string as name).
    void SendValue(float v) { SendFloat(1, v); }

    // The host restores the properties in dispatch order, the value before its range: a value
    // outside the range it met is clamped, and set again once the range changes, unless the
    // operator or the host has moved the slider meanwhile.
    void NoteAskedValue(float asked) {
        m_fAsked = asked;
        m_fAskedClamped = m_fValue;
        m_bAskedClamped = asked != m_fValue;
    }
    // The value to set again after a change of the range; false when there is none or the
    // range still clamps it to the value shown.
    bool AskedValueAgain(float* asked) {
        if (m_fValue != m_fAskedClamped) m_bAskedClamped = false;
        if (!m_bAskedClamped || slider::ClampToRange(m_fAsked, m_fFrom, m_fTo) == m_fValue) return false;
        *asked = m_fAsked;
        return true;
    }

    // ---- the face ---------------------------------------------------------------------------
    struct FaceColors {
        QColor trackEdge, trackMiddle;       // scale 0.6
        QColor buttonEdge, buttonMiddle;     // scale 0.9, alpha per button
        QColor cursorEdge, cursorMiddle;     // scale 0.9
        QColor text, pen;
    };
    // The colours for the state: greys when disabled; darkened by a fifth unless lit.
    FaceColors Colors(bool lit, std::uint32_t cursorUp, std::uint32_t cursorDown) const;
    // In horizontal coordinates: the two arrow buttons, the track, the arrows and the cursor.
    // gradientSpan: the rectangle the button and cursor gradients span.
    void DrawTrackAndButtons(QPainter& p, const FaceColors& c, const QRect& track, int leftX, int rightX,
                             int buttonWidth, const QRect& gradientSpan, int alphaLeft, int alphaRight);
    void DrawArrows(QPainter& p, const FaceColors& c, const QRect& track, int leftX, int rightX, int buttonWidth);
    // The cursor shape of the form; up: it points toward smaller y.
    void DrawCursorShape(QPainter& p, const FaceColors& c, const QRect& cursor, const QRect& gradientSpan, bool up);

    // ---- state ----------------------------------------------------------------------------------
    std::int16_t m_nTextSize = 8;
    QString m_sTextStyle = QStringLiteral("FontStyleItalic");
    float m_fValue = 0, m_fFrom = 0, m_fTo = 10, m_fStep = 0;
    int m_nAccuracy = 1;
    std::int16_t m_nLinearGap = 4, m_nLinearsHeight = 7;
    bool m_bUnderline = true;
    std::int16_t m_nScrollerWidth = 20, m_nWidthSideRects = 25;
    std::uint32_t m_crText = 0x000000, m_crBackUp = 0x000000, m_crBackDown = 0x808080;
    std::uint32_t m_crSideUp = 0x0000F4, m_crSideDown = 0x00007F;
    std::uint32_t m_crCursorUp = 0xFFF400, m_crCursorDown = 0xFF7F00;
    int m_nCursorForm = 0;
    bool m_bLinearVisible = true;
    bool m_bEnabled = true;

    // Input: a press on the control, on the cursor, on either arrow button.
    bool m_bPressed = false, m_bDragging = false, m_bHeldA = false, m_bHeldB = false;
    int m_nAlphaA = 255, m_nAlphaB = 255;
    int m_nPressCounter = 0;

private:
    QStringList m_cursorNames = {QStringLiteral("Стрелка"), QStringLiteral("Эллипс"), QStringLiteral("Прямоугольник"),
                                 QStringLiteral("Треугольник")};
    bool m_bRepeating = false;
    bool m_bClosed = false;
    float m_fAsked = 0, m_fAskedClamped = 0;
    bool m_bAskedClamped = false;
    bool m_bConfined = false;
};

} // namespace kuv
