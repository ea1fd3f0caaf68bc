/*
 * Gives derived push buttons their hover tracking, timed colour fade and glossy face drawing.
 * StartFade records the range and the start tick and starts the animation; AnimationStep then
 * works out the percent from the elapsed time instead of counting its calls, so late frames do not
 * slow the fade. DrawButtonCaption has to follow DrawButtonFace, whose background fill would cover
 * the text.
 */
#include "PushButtonBase.h"

#include <DrawingHelpers.h>

#include <kuv/commctrl.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kuv {

// At 20 percent a channel of 100 becomes 100 + 155 * 20 / 100 = 131. From 0 to 100 percent the sum
// stays within 255; above that it can pass 255 and only its low 8 bits are kept.
std::uint32_t CKuvPushButtonBase::LightenColor(std::uint32_t c, int percent) {
    const int p = int(std::uint32_t(percent) & 0xFF);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int((c >> shift) & 0xFF);
        out |= (std::uint32_t(v + (255 - v) * p / 100) & 0xFF) << shift;
    }
    return out;
}

void CKuvPushButtonBase::TrackHover() {
    if (!hwnd()) return;
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = hwnd();
    tme.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&tme);
}

bool CKuvPushButtonBase::ReleasedInside(LPARAM l) const {
    QRect r;
    return !hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty() || r.contains(GET_X_LPARAM(l), GET_Y_LPARAM(l));
}

void CKuvPushButtonBase::StartFade(int fromPercent, int toPercent, unsigned periodMs) {
    m_nFadeFrom = fromPercent;
    m_nFadeStep = fromPercent;
    m_nFadeTo = toPercent;
    // AnimationStep divides by this, so a period of 0 is raised to 1.
    m_nFadeStepMs = std::max(1u, periodMs);
    m_fadeStart = tickCount64();
    m_crAnimated = LightenColor(FadeBase(), fromPercent);
    // The timer does not tick faster than a frame; with a shorter period one step covers several
    // percent.
    StartAnimation(std::max(periodMs, kAnimationFrameMs));
}

bool CKuvPushButtonBase::AnimationStep() {
    if (m_nFadeStep < 0) return false;
    // The percent the clock has reached: one per period since the start, at most to the end.
    const std::uint64_t periods = (tickCount64() - m_fadeStart) / m_nFadeStepMs;
    // The cap stops a late step at the target. Fading from 40 to 0 with a 10 ms period, 250 ms
    // gives 25 periods and percent 15; after 1000 ms the 100 periods are cut to 40, giving 0.
    const int done = int(std::min<std::uint64_t>(periods, std::uint64_t(std::abs(m_nFadeTo - m_nFadeFrom))));
    const int percent = m_nFadeFrom + (m_nFadeTo < m_nFadeFrom ? -done : done);
    const std::uint32_t colour = LightenColor(FadeBase(), percent);
    if (colour != m_crAnimated) Repaint();
    m_crAnimated = colour;
    if (percent == m_nFadeTo) {
        // Marks the fade as finished, so a further call returns at the first check.
        m_nFadeStep = -1;
        return false;
    }
    m_nFadeStep = percent;
    return true;
}

void CKuvPushButtonBase::DrawButtonFace(QPainter& p, int R, int B, const ButtonFace& f) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(backColor(), 1));
    p.setBrush(backColor());
    p.drawRect(QRect(0, 0, R, B));

    const QPen* outerPen = f.outerPen.style() == Qt::NoPen ? nullptr : &f.outerPen;
    const QBrush* outerFill = f.outerFill.style() == Qt::NoBrush ? nullptr : &f.outerFill;
    if (f.strokeThenFill) {
        DrawRoundRect(p, f.outer, f.radius, outerPen, outerFill, 0);
    } else {
        DrawRoundRect(p, f.outer, f.radius, nullptr, outerFill, 0);
        DrawRoundRect(p, f.outer, f.radius, outerPen, nullptr, 0);
    }

    // An empty inner face also skips the gloss, which is laid out from the same rectangle.
    if (f.inner.width() <= 0 || f.inner.height() <= 0) return;
    QLinearGradient g(f.gradient.topLeft(), f.gradient.bottomLeft());
    g.setColorAt(0, Argb(0xFFFFFFFF));
    g.setColorAt(1, f.bottom);
    const QBrush fill(g);
    QPen edge(Qt::NoPen);
    if (f.innerEdge == ButtonFace::SolidEdge) edge = QPen(f.bottom, 1);
    else if (f.innerEdge == ButtonFace::GradientEdge) edge = QPen(fill, 1);
    const QPen* innerPen = edge.style() == Qt::NoPen ? nullptr : &edge;
    if (f.strokeThenFill) {
        DrawRoundRect(p, f.inner, f.radius, innerPen, &fill, 0);
    } else {
        DrawRoundRect(p, f.inner, f.radius, nullptr, &fill, 0);
        DrawRoundRect(p, f.inner, f.radius, innerPen, nullptr, 0);
    }
    // Painted last so that it tints both the gradient and the inner outline.
    const QBrush gloss(f.gloss);
    DrawRoundRect(p, QRectF(f.inner.left(), f.inner.top(), f.inner.width(), f.glossHeight), f.radius, nullptr, &gloss,
                  3);
}

void CKuvPushButtonBase::DrawButtonCaption(QPainter& p, int R, int B, const QString& text, float points,
                                           const QString& style, bool enabled) {
    p.setFont(MakeFont(std::max(1.0f, points), FontStyleFromName(style, 0)));
    p.setPen(enabled ? Argb(0xFF000000) : Argb(0xFF646464));
    p.drawText(QRectF(2, 2, R - 4, B - 4), Qt::AlignCenter, text);
}

} // namespace kuv
