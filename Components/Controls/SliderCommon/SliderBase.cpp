/*
 * Implements the input routing, repeat timing and painting shared by the sliders derived from this
 * class. windowProc unpacks mouse messages and hands them to the virtual handlers, while ArmRepeat
 * starts a timer whose expiry OnTimer turns into a single RepeatTick. ConfinePointer must be
 * matched by FreePointer, or the pointer stays clipped to the window. For painting, Colors comes
 * first, then track and buttons, then arrows and cursor, since the later shapes lie on top of the
 * earlier ones.
 */
#include "SliderBase.h"

#include <DrawingHelpers.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kuv {

// ---- properties ---------------------------------------------------------------------------------------------------

void CKuvSliderBase::SetTextSize(std::int16_t v) {
    SetCompare(m_nTextSize, std::max<std::int16_t>(v, 5));
}

QString CKuvSliderBase::GetAccuracy() const { return AccuracyName(m_nAccuracy); }

void CKuvSliderBase::SetAccuracy(const QString& v) { SetStore(m_nAccuracy, AccuracyIndexFromName(v)); }

QString CKuvSliderBase::GetCursorForm() const {
    // An index outside the list falls back to the first name.
    const int i = m_nCursorForm >= 0 && m_nCursorForm < m_cursorNames.size() ? m_nCursorForm : 0;
    return m_cursorNames.value(i);
}

void CKuvSliderBase::SetCursorForm(const QString& v) {
    // The match is exact and against the names now loaded, so a name from another language gives
    // -1 and selects form 0.
    const int i = int(m_cursorNames.indexOf(v));
    SetStore(m_nCursorForm, i < 0 ? 0 : i);
}

void CKuvSliderBase::LoadCursorNames() {
    // Resource 3 + i names form i. An empty translation leaves the built-in name, so the form can
    // still be selected by name.
    for (int i = 0; i < 4; ++i)
        if (const QString s = LoadTranslatedString(3 + i); !s.isEmpty()) m_cursorNames[i] = s;
}

QSize CKuvSliderBase::ClientSize() const {
    QRect r;
    if (hwnd() && GetClientRect(hwnd(), &r)) return r.size();
    return QSize(m_nWidth, m_nHeight);
}

QFont CKuvSliderBase::LabelFont(float sizeDelta) const {
    // sizeDelta may be negative: size 5 with a delta of -6 is raised to 1 point.
    return MakeFont(std::max(1.0f, float(m_nTextSize) + sizeDelta), FontStyleFromName(m_sTextStyle, FontItalic));
}

int CKuvSliderBase::MeasureText(const QFont& font, const QString& text) const {
    // This is the width of the bounding rectangle, which can differ from the text's advance width.
    return QFontMetrics(font).boundingRect(text).width();
}

// ---- the repeat timer -----------------------------------------------------------------------------------------------

void CKuvSliderBase::ArmRepeat(unsigned ms) {
    // After OnClose the closed flag refuses new timers, even when a handler still asks for one.
    if (!hwnd() || m_bClosed) return;
    // The fixed id means a running repeat is restarted, not doubled. A failed SetTimer leaves the
    // flag false.
    m_bRepeating = SetTimer(hwnd(), IDT_SLIDER_REPEAT, ms);
}

void CKuvSliderBase::StopRepeat() {
    if (!m_bRepeating) return;
    // With the flag cleared, an expiry that was already on its way is dropped by OnTimer.
    m_bRepeating = false;
    if (hwnd()) KillTimer(hwnd(), IDT_SLIDER_REPEAT);
}

void CKuvSliderBase::NewPress() {
    StopRepeat();
    m_nPressCounter = m_nPressCounter >= 100 ? 1 : m_nPressCounter + 1;
}

void CKuvSliderBase::ConfinePointer() {
    QRect r;
    if (!hwnd() || !GetWindowRect(hwnd(), &r)) return;
    ClipCursor(&r);
    // Records that the clip was set here, so FreePointer does not lift one it did not set.
    m_bConfined = true;
    SetCapture(hwnd());
}

void CKuvSliderBase::FreePointer() {
    if (m_bConfined) {
        ClipCursor(nullptr);
        m_bConfined = false;
    }
    // Capture is released only while this window holds it, so another window's capture is left
    // alone.
    if (hwnd() && GetCapture() == hwnd()) ReleaseCapture();
}

void CKuvSliderBase::TrackHover() {
    if (!hwnd()) return;
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = hwnd();
    tme.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&tme);
}

void CKuvSliderBase::OnTimer(std::uintptr_t id) {
    if (id != IDT_SLIDER_REPEAT) {
        CKuvDrawnControl::OnTimer(id);
        return;
    }
    // One expiry, one step: the tick arms the timer again when the repeat goes on.
    KillTimer(hwnd(), IDT_SLIDER_REPEAT);
    // Reached when the expiry arrives after StopRepeat or OnClose; no step is taken.
    if (!m_bRepeating || m_bClosed) {
        m_bRepeating = false;
        return;
    }
    // Must be cleared before RepeatTick, which may call ArmRepeat and set it again. Clearing it
    // afterwards would hide the new timer from StopRepeat.
    m_bRepeating = false;
    RepeatTick();
}

void CKuvSliderBase::OnClose() {
    StopRepeat();
    // Set before the pointer is freed and the base class closes, so nothing called from there can
    // arm the repeat again.
    m_bClosed = true;
    FreePointer();
    CKuvDrawnControl::OnClose();
}

// ---- messages -------------------------------------------------------------------------------------------------------

LRESULT CKuvSliderBase::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Mouse cases break out of the switch, so the base class sees the message after the handler
    // has run. The wheel is the exception: it returns 0 and does not reach the base.
    switch (msg) {
    case WM_MOUSEMOVE:
        OnMouseMove(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        break;
    case WM_MOUSEWHEEL:
        OnMouseWheel(GET_WHEEL_DELTA_WPARAM(w), QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case WM_SETFOCUS:
        // For both focus messages the base class goes first, so the handler runs after the base
        // has processed the change.
        CKuvDrawnControl::windowProc(msg, w, l);
        OnSetFocus();
        return 0;
    case WM_KILLFOCUS:
        CKuvDrawnControl::windowProc(msg, w, l);
        OnKillFocus();
        return 0;
    case WM_CLOSE:
        StopRepeat();
        break;
    default:
        break;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

CKuvSliderBase::FaceColors CKuvSliderBase::Colors(bool lit, std::uint32_t cursorUp, std::uint32_t cursorDown) const {
    FaceColors c;
    // The disabled greys ignore lit, the cursor arguments and the colour properties.
    if (!m_bEnabled) {
        c.trackEdge = Argb(0xFFC0C0C0);
        c.trackMiddle = Argb(0xFF808080);
        c.buttonEdge = c.cursorEdge = Argb(0xFF808080);
        c.buttonMiddle = c.cursorMiddle = Argb(0xFFC0C0C0);
        c.text = c.pen = Argb(0xFF808080);
        return c;
    }
    // Only the track, buttons and cursor are darkened when not lit; text and pen stay the same.
    auto colour = [&](std::uint32_t ref) { return ColorFromRef(lit ? ref : DarkenColor(ref, 20)); };
    c.trackEdge = colour(m_crBackUp);
    c.trackMiddle = colour(m_crBackDown);
    // Buttons and cursor take their Down colour at the edge and Up in the middle, the reverse of
    // the track above.
    c.buttonEdge = colour(m_crSideDown);
    c.buttonMiddle = colour(m_crSideUp);
    c.cursorEdge = colour(cursorDown);
    c.cursorMiddle = colour(cursorUp);
    c.text = ColorFromRef(m_crText);
    c.pen = Argb(0xFF000000);
    return c;
}

namespace {

// A vertical blend over the span: the edge colour at top and bottom, the middle
// colour reached to `scale` halfway.
QBrush Blend(const QRect& span, QColor edge, QColor middle, qreal scale, int alpha = 255) {
    edge.setAlpha(alpha);
    middle.setAlpha(alpha);
    // The end is top + height, one more than QRect::bottom(): top 10 and height 6 run from 10 to
    // 16. The minimum of 1 keeps the gradient from having zero length.
    const qreal top = span.top(), bottom = span.top() + std::max(1, span.height());
    return TriangularBlendGradient(QPointF(0, top), QPointF(0, bottom), edge, middle, 0.5, scale);
}

} // namespace

void CKuvSliderBase::DrawTrackAndButtons(QPainter& p, const FaceColors& c, const QRect& track, int leftX, int rightX,
                                         int buttonWidth, const QRect& span, int alphaLeft, int alphaRight) {
    const QBrush trackBrush = Blend(track, c.trackEdge, c.trackMiddle, 0.6);
    const qreal innerRadius = track.height() <= 5 ? 4 : 6;
    p.setPen(Qt::NoPen);
    // The outer shape in the track's gradient forms a one-pixel rim round the inner face. Alpha
    // applies to the inner face alone, so a lower value lets the track's gradient show through
    // while the rim stays opaque.
    auto button = [&](int x, int corners, int alpha) {
        const QRectF outer(x, track.top(), buttonWidth, track.height());
        p.fillPath(RoundRectPath(outer, 4, corners), trackBrush);
        const QRectF inner(x + 1, track.top() + 1, buttonWidth - 2, track.height() - 2);
        if (inner.width() > 0 && inner.height() > 0)
            p.fillPath(RoundRectPath(inner, innerRadius, 0), Blend(span, c.buttonEdge, c.buttonMiddle, 0.9, alpha));
    };
    button(leftX, 2, alphaLeft);
    button(rightX, 4, alphaRight);
    // Filled after the buttons, so the track covers any part of them that overlaps it.
    p.fillRect(track, trackBrush);
}

void CKuvSliderBase::DrawArrows(QPainter& p, const FaceColors& c, const QRect& track, int leftX, int rightX,
                                int sw) {
    const QBrush brush = Blend(track, c.trackEdge, c.trackMiddle, 0.6);
    // A track at top 0 with height 22 gives y1 = 1 and h = 20, so yTop = trunc(21 - 18.18) = 2,
    // yBottom = 19 and yTip = 11.
    const int y1 = track.top() + 1, h = track.height() - 2;
    const qreal yTop = std::trunc(y1 + h - h / 1.1), yBottom = y1 + h - h / 10;
    const qreal yTip = y1 + h / 2;
    QPolygonF left;
    // Integer division sets the points: with sw = 25 the tip is at leftX + 8 and the base at leftX
    // + 17. The right arrow mirrors this, with its tip at rightX + 17 and base at rightX + 8.
    left << QPointF(leftX + sw / 3, yTip) << QPointF(leftX + sw / 5 + sw / 2, yBottom)
         << QPointF(leftX + sw / 5 + sw / 2, yTop);
    QPolygonF right;
    right << QPointF(rightX + sw - sw / 3, yTip) << QPointF(rightX + sw - sw / 2 - sw / 5, yBottom)
          << QPointF(rightX + sw - sw / 2 - sw / 5, yTop);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPolygon(left);
    p.drawPolygon(right);
}

void CKuvSliderBase::DrawCursorShape(QPainter& p, const FaceColors& c, const QRect& cursor, const QRect& span,
                                     bool up) {
    const qreal X = cursor.left(), Y = cursor.top(), w = cursor.width(), h = cursor.height();
    const QBrush brush = Blend(span, c.cursorEdge, c.cursorMiddle, 0.9);
    const QPen pen(c.pen, 1);
    QPolygonF poly;
    switch (m_nCursorForm) {
    case 1:
        // The ellipse and the rectangle look the same in both directions, so they ignore up, and
        // they draw the outline over the fill.
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawEllipse(QRectF(X, Y + 3, w, h - 6));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(X, Y + 3, w, h - 6));
        return;
    case 2:
        p.fillRect(QRectF(X, Y + 2, w, h - 4), brush);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(X, Y + 2, w, h - 4));
        return;
    case 3:
        if (up) poly << QPointF(X, Y + h - 2) << QPointF(X + int(w) / 2, Y + 2) << QPointF(X + w, Y + h - 2);
        else poly << QPointF(X, Y + 2) << QPointF(X + int(w) / 2, Y + h - 2) << QPointF(X + w, Y + 2);
        break;
    default:
        // Form 0 and any unknown index give an arrow with a notched base. At X = Y = 0, w = 20, h
        // = 16 and up set, the points are (0,16), (10,0), (20,16) and the notch (10,12).
        if (up)
            poly << QPointF(X, Y + h) << QPointF(X + int(w) / 2, Y) << QPointF(X + w, Y + h)
                 << QPointF(X + int(w) / 2, Y + h - int(h) / 4);
        else
            poly << QPointF(X, Y) << QPointF(X + int(w) / 2, Y + h) << QPointF(X + w, Y)
                 << QPointF(X + int(w) / 2, Y + int(h) / 4);
        break;
    }
    // Polygons are stroked first and filled second, so the fill covers the inner part of the
    // outline.
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(poly);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPolygon(poly);
}

} // namespace kuv
