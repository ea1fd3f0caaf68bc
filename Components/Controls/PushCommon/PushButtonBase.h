#pragma once
// CKuvPushButtonBase: what the push buttons share. The pointer state (pressed,
// hover), leave and hover tracking, a release that counts only over the client
// area, the hover fade on the frame's animation timer, and the glossy face:
// page-coloured background, rounded body, white-to-colour inner gradient, gloss
// over its upper half, centred caption.
#include <DrawnControl.h>

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace kuv {

// One glossy face, in the control's pixels.
struct ButtonFace {
    QRectF outer;                          // the rounded body
    QPen outerPen = QPen(Qt::NoPen);
    QBrush outerFill = QBrush(Qt::NoBrush);
    bool strokeThenFill = false;           // outlines drawn under the fills (else over them)
    QRectF inner;                          // the inner face
    QRectF gradient;                       // the extent of its gradient (white at the top, `bottom` at the bottom)
    QColor bottom;
    enum Edge { NoEdge, SolidEdge, GradientEdge } innerEdge = NoEdge;   // outline of `bottom` or of the gradient
    QColor gloss;                          // over the upper `glossHeight` rows of the inner face
    qreal glossHeight = 0;
    qreal radius = 4;
};

class CKuvPushButtonBase : public CKuvDrawnControl {
public:
    // Each of red, green and blue c becomes c + (255 - c) * (percent mod 256) / 100; the top byte is cleared.
    static std::uint32_t LightenColor(std::uint32_t colorref, int percent);

    // Fills (0, 0, right, bottom) with the page colour, then draws the face.
    void DrawButtonFace(QPainter& p, int right, int bottom, const ButtonFace& face) const;
    // The caption centred in (2, 2, right - 4, bottom - 4): "Arial" of `points`, style by TextStyle name.
    static void DrawButtonCaption(QPainter& p, int right, int bottom, const QString& text, float points,
                                  const QString& style, bool enabled);

protected:
    // Asks for WM_MOUSELEAVE and WM_MOUSEHOVER (default hover time).
    void TrackHover();
    // Whether a button-up at l is over the client area; a window without a size
    // (the design view's hidden one) has no outside.
    bool ReleasedInside(LPARAM l) const;

    // The hover fade: m_crAnimated is FadeBase() lightened by `fromPercent` at once,
    // then one percent nearer `toPercent` for each periodMs of the steady clock,
    // ending there; the face repaints at most once a frame (kAnimationFrameMs).
    void StartFade(int fromPercent, int toPercent, unsigned periodMs);
    // The colour the fade lightens, read at each step.
    virtual std::uint32_t FadeBase() const { return 0; }
    bool AnimationStep() override;

    bool m_bPressed = false;
    bool m_bHover = false;
    std::uint32_t m_crAnimated = 0;        // COLORREF of the fade's current step

private:
    int m_nFadeStep = -1;                  // the percent shown by the fade, -1 when none runs
    int m_nFadeFrom = 0, m_nFadeTo = 0;
    unsigned m_nFadeStepMs = 1;
    std::uint64_t m_fadeStart = 0;
};

} // namespace kuv
