#pragma once
// CKuvKnobBase: what the round knobs share: body, cursor, shade and ruler properties
// with their choice texts, the face (halo, body, cursor, ruler), the pointer kept to
// the window while the cursor is dragged, and the turning of the cursor around the
// centre. What differs between the members is in their KnobTraits.
#include "KnobMath.h"

#include <DrawnControl.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QPainter;

namespace kuv {

// How a body form is drawn.
enum class KnobBody { Cylinder, Sphere, GradientCircle };

struct KnobTraits {
    struct Form {
        int code;
        KnobBody body;
        QString text;   // the option text before translation
    };
    std::vector<Form> forms;   // in the order of the choice texts
    int formCode;              // the default body form
    int formForOtherText;      // the code a text that is none of the forms gives
    int formForUnknownCode;    // the code an unknown stored code reads as (and is reset to)
    // The Shade getter: true tests "Темная" (0) first and "Нет" (the page colour) after
    // "Светлая"; false tests "Нет" first.
    bool shadeDarkFirst;
    int rulerTicks;               // ticks 0.3925 rad apart from straight right
    float filledTriangleSpread;   // half the triangle's base angle in the filled style (0.1 in the other)
    // A round gradient cursor: true blends it from the body colour to white (shade 1 on a
    // sphere); false fills it with shade 1.
    bool blendedRoundCursor;
    // The turning centre: true m + d / 2 in halves of a pixel; false whole pixels.
    bool halfPixelCentre;
    // The drag also ends when the pointer leaves the window (else on focus or capture loss).
    bool leaveEndsDrag;
};

class CKuvKnobBase : public CKuvDrawnControl {
public:
    enum : int {
        CursorCircle = 5, CursorTriangle = 6, StyleGradient = 7, StyleFilled = 8, RulerEqual = 9, RulerMixed = 10
    };
    static constexpr int kMargin = 20;   // the knob's left and top

    explicit CKuvKnobBase(const KnobTraits& traits);

    void DrawControl(QPainter& p, const QRect& r) override;
    // Only the base properties are exchanged; the host keeps the rest.
    void ExchangeOwnProperties(PropExchange&) override {}

    // ---- shared properties ------------------------------------------------------------------
    std::int32_t GetGradientBackColor() const { return std::int32_t(m_crBody); }
    void SetGradientBackColor(std::int32_t v);
    QString GetSelectorForm();
    void SetSelectorForm(const QString& v);
    QString GetCursorForm();
    void SetCursorForm(const QString& v);
    std::int32_t GetCursorColor() const { return std::int32_t(m_crCursor); }
    void SetCursorColor(std::int32_t v) { SetStoreOnly(m_crCursor, std::uint32_t(v)); }
    QString GetCursorStyle() const;
    void SetCursorStyle(const QString& v);
    QString GetShade();
    void SetShade(const QString& v);
    bool GetLinearVisible() const { return m_bRulerVisible; }
    void SetLinearVisible(bool v) { SetCompare(m_bRulerVisible, v); }
    QString GetLinearStyle();
    void SetLinearStyle(const QString& v);
    std::int32_t GetLinearColor() const { return std::int32_t(m_crRuler); }
    void SetLinearColor(std::int32_t v) { SetStoreOnly(m_crRuler, std::uint32_t(v)); }
    float GetValueOnLap() const { return m_fValueOnLap; }
    void SetValueOnLap(float v);
    float GetCurrentValue() const { return m_fValue; }
    bool GetStepMove() const { return m_bStepMove; }
    void SetStepMove(bool v);
    float GetValueInStep() const { return m_fStep; }
    void SetValueInStep(float v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnClose() override;
    // The choice texts translated (called from OnCreateComponent).
    void TranslateTexts();
    // A turn of the cursor by the fraction f of a lap while dragging (f is never for the centre).
    virtual void OnTurn(float f) = 0;
    // The face's background (COLORREF).
    virtual std::uint32_t FaceBackground() const = 0;
    // Ends a drag and frees the pointer.
    void EndDrag();

    // Properties (each member sets its defaults in its constructor).
    std::uint32_t m_crBody = 0x373737;
    std::uint32_t m_argbShades[3] = {0xFF464646, 0xFF5A5A5A, 0xFF6E6E6E};
    int m_nForm;
    int m_nCursorForm = CursorCircle, m_nCursorStyle = StyleGradient, m_nRulerStyle = RulerMixed;
    std::uint32_t m_crCursor = 0xFF5E00;
    std::uint32_t m_crShade = 0;
    bool m_bRulerVisible = true;
    std::uint32_t m_crRuler = 0xA4A0A0;
    float m_fValueOnLap = 1.0f, m_fValue = 0.0f, m_fStep = 0.05f;
    bool m_bStepMove = true;
    float m_fAccumulator = 0.0f;

    knob::Dial m_dial;
    bool m_bDragging = false;
    bool m_bClosed = false;

private:
    // Knob size, cursor and triangle sizes and the cursor's hit square for a client of w x h.
    void UpdateGeometry(int w, int h);
    bool UpdateGeometryFromWindow();
    void ConfinePointer();
    void FreePointer();
    void DrawKnob(QPainter& p, int R, int B);
    void DrawCursor(QPainter& p);
    void DrawRuler(QPainter& p);
    KnobBody BodyOf(int code) const;
    const KnobTraits::Form* FormOf(int code) const;
    QColor Shade(int i) const;

    const KnobTraits& m_traits;
    int m_nSize = 110, m_nCursorSize = 10, m_nTriangleSize = 10;
    QRect m_hit = QRect(QPoint(69, 29), QPoint(78, 38));   // (69, 29) to (79, 39), right and bottom outside
    bool m_bConfined = false;
    bool m_bFreeing = false;

    // The body texts of the member, then Треугольник, Окружность, С заливкой, Градиент,
    // Нет, Темная, Светлая, Одной длины, Разной длины.
    QStringList m_texts;
    enum : int { TriangleText, CircleText, FilledText, GradientText, NoneText, DarkText, LightText, EqualText, MixedText };
    const QString& Text(int common) const { return m_texts[int(m_traits.forms.size()) + common]; }

    // The knob without cursor and ruler, kept while its key holds.
    struct KnobKey {
        int w = -1, h = -1, form = 0;
        std::uint32_t back = 0, body = 0, shade = 0;
        bool operator==(const KnobKey&) const = default;
    };
    KnobKey m_knobKey;
    QImage m_knob;
};

} // namespace kuv
