#pragma once
// CKuvDrawnControl: the base of the drawn components. DrawControl paints the
// whole face; the window paints it double-buffered in the operator view only,
// and DrawInBuffer paints it into the host's page image at the component's place.
#include <KuvBasicOle.h>

#include <QImage>
#include <QRect>

#include <atomic>
#include <cstdint>

class QPainter;

namespace kuv {

class CKuvDrawnControl : public CKuvBasicOle {
public:
    // Paints the whole face into p for the rectangle r (pixels). The only place a face is drawn.
    virtual void DrawControl(QPainter& p, const QRect& r) = 0;
    // Paints into the page image (Address of a QImage, ARGB32) at m_nLeft, m_nTop, alpha-blended.
    void DrawInBuffer(Address image) override;
    // The face in a fresh transparent ARGB32 image of w x h (tests, benchmarks, DrawInBuffer).
    QImage RenderFace(int w, int h);

    // The window timer of the animation.
    static constexpr std::uintptr_t IDT_KUV_ANIMATION = 0x4B5641;
    // Larger faces are not drawn (a page image or a size from outside).
    static constexpr int kMaxFaceSide = 16384;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override; // WM_PAINT: operator view only, double-buffered
    void OnSize(UINT type, int cx, int cy) override;           // sets m_bLayoutDirty, repaints
    void OnClose() override;                                   // stops the animation timer, then the base's
    void Repaint();                                            // invalidate without erasing (when there is a window)

    // The setter variants (all mark the control modified).
    // Store and repaint only when different.
    template <class T> void SetCompare(T& member, const T& v) {
        if (!(member == v)) {
            member = v;
            Repaint();
        }
        SetModifiedFlag();
    }
    // Store and repaint always.
    template <class T> void SetStore(T& member, const T& v) {
        member = v;
        Repaint();
        SetModifiedFlag();
    }
    // Store, no repaint (the value shows at the next paint).
    template <class T> void SetStoreOnly(T& member, const T& v) {
        member = v;
        SetModifiedFlag();
    }

    // Set by the size handler; a component that keeps a layout computed from the
    // size recomputes it at the next paint and clears the flag.
    bool m_bLayoutDirty = true;

    // Animation: one window timer per control. Each tick calls AnimationStep, which
    // repaints (Repaint) only when the face changed; the timer stops when
    // AnimationStep returns false, at StopAnimation and at close. A newer start
    // supersedes the running one.
    void StartAnimation(unsigned periodMs);   // (re)starts the timer; bumps m_animationGeneration
    void StopAnimation();
    virtual bool AnimationStep() { return false; }
    // The period of the animations' frames (20 a second). Their motion follows the
    // steady clock, so a frame shows where the move is by then, and a one-second
    // move ends on a frame.
    static constexpr unsigned kAnimationFrameMs = 50;
    bool animating() const { return m_bAnimating.load(); }
    std::atomic<std::uint32_t> m_animationGeneration{0};
    void OnTimer(std::uintptr_t id) override; // the animation id goes to AnimationStep, others to the base

private:
    std::atomic<bool> m_bAnimating{false};
    bool m_bClosed = false;
};

} // namespace kuv
