/*
 * Paints a control's face into an off-screen image and blends that onto its target, for WM_PAINT
 * as well as for the page image. Animation runs on a window timer: StartAnimation sets it, ticks
 * run AnimationStep, and a false result, StopAnimation or closing ends it. Once closed, a control
 * neither invalidates its window nor starts a timer.
 */
#include "DrawnControl.h"

#include <kuv/window.h>

#include <QPainter>

namespace kuv {

namespace {

QImage paintFace(CKuvDrawnControl& c, int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    c.DrawControl(p, QRect(0, 0, w, h));
    return img;
}

bool sizeDrawable(int w, int h) {
    return w > 0 && h > 0 && w <= CKuvDrawnControl::kMaxFaceSide && h <= CKuvDrawnControl::kMaxFaceSide;
}

} // namespace

QImage CKuvDrawnControl::RenderFace(int w, int h) {
    if (!sizeDrawable(w, h)) return QImage();
    QImage img = paintFace(*this, w, h);
    // Painting and blending use premultiplied pixels; only this image, which goes to the caller,
    // is converted to straight alpha.
    if (!img.isNull()) img.convertTo(QImage::Format_ARGB32);
    return img;
}

void CKuvDrawnControl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull()) return;
    if (!sizeDrawable(m_nWidth, m_nHeight)) return;
    const QImage face = paintFace(*this, m_nWidth, m_nHeight);
    if (face.isNull()) return;
    QPainter p(page);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(m_nLeft, m_nTop), face);
}

LRESULT CKuvDrawnControl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        QPainter* target = paintPainter();
        // The message ends here without reaching the base, even when nothing is painted.
        if (!target || m_bOperateView != 1) return 0;
        QRect client;
        if (!GetClientRect(hwnd(), &client) || !sizeDrawable(client.width(), client.height())) return 0;
        const QImage face = paintFace(*this, client.width(), client.height());
        if (face.isNull()) return 0;
        target->save();
        target->setCompositionMode(QPainter::CompositionMode_SourceOver);
        target->drawImage(QPoint(0, 0), face);
        target->restore();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvDrawnControl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    m_bLayoutDirty = true;
    if (m_bOperateView == 1) Repaint();
}

void CKuvDrawnControl::OnClose() {
    StopAnimation();
    m_bClosed = true;
    CKuvBasicOle::OnClose();
}

void CKuvDrawnControl::Repaint() {
    if (hwnd() && !m_bClosed) InvalidateRect(hwnd(), nullptr, false);
}

void CKuvDrawnControl::StartAnimation(unsigned periodMs) {
    // Counted before the checks, so OnTimer also notices a start that sets no timer.
    ++m_animationGeneration;
    if (!hwnd() || m_bClosed) return;
    m_bAnimating = SetTimer(hwnd(), IDT_KUV_ANIMATION, periodMs);
}

void CKuvDrawnControl::StopAnimation() {
    // The exchange lets only the first of repeated stops go on to KillTimer.
    if (!m_bAnimating.exchange(false)) return;
    if (hwnd()) KillTimer(hwnd(), IDT_KUV_ANIMATION);
}

void CKuvDrawnControl::OnTimer(std::uintptr_t id) {
    if (id != IDT_KUV_ANIMATION) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    // Drops a tick that arrives after the animation was stopped or the control closed.
    if (!m_bAnimating || m_bClosed) {
        KillTimer(hwnd(), IDT_KUV_ANIMATION);
        return;
    }
    // Read before the step: if it is 4 and the step restarts the animation, it becomes 5, and a
    // false result no longer stops the timer.
    const std::uint32_t generation = m_animationGeneration;
    const bool more = AnimationStep();
    // A start from inside the step keeps its own timer.
    if (!more && generation == m_animationGeneration) StopAnimation();
}

} // namespace kuv
