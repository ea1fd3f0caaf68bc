// The colour-scale control "Huebar.HuebarCtrl.1".
#include <HuebarCtrl.h>

#include <ChartDraw.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuv::huebar {

namespace {

// Draws a vertical colour bar with a tick scale and lets the mouse change the two levels it spans.
// Window messages and dispatch calls both end in the same level and mode fields, and each change
// asks for a repaint that reads them back. Mouse changes are also reported to the host by events,
// while the property setters fire none. A drag lives from button down to button up in the drag
// fields. This initialiser registers the class when the library loads.
const bool g_registered = [] {
    registerHuebarControl();
    return true;
}();

} // namespace

void registerHuebarControl() {
    registerStandinClass<HuebarCtrl>(QString::fromUtf16(HUEBAR_PROGID));
    (void)g_registered;
}

const CLSID& HuebarCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(HUEBAR_CLSID));
    return id;
}

const DispatchTable& HuebarCtrl::staticDispatchTable() {
    using C = HuebarCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DHuebar"), {
        property<&C::GetLowLevel, &C::SetLowLevel>(HUEBAR_LOWLEVEL, "LowLevel"),
        property<&C::GetHighLevel, &C::SetHighLevel>(HUEBAR_HIGHLEVEL, "HighLevel"),
        method<&C::Redraw>(HUEBAR_REDRAW, "Redraw"),
        property<&C::GetMode, &C::SetMode>(HUEBAR_MODE, "Mode"),
    }, {
        event(HUEBAR_EVENT_CHANGE, "Change"),
        event(HUEBAR_EVENT_MOUSEUP, "MouseUp", {VT_I2, VT_I2, VT_I4, VT_I4}).params({"Button", "Shift", "x", "y"}),
    });
    return t;
}

// Stored as given, even if equal to or above the upper level or not finite; paintFace then leaves
// the scale out where it cannot divide by the difference.
void HuebarCtrl::SetLowLevel(double v) { m_low = v; repaint(); }
void HuebarCtrl::SetHighLevel(double v) { m_high = v; repaint(); }
void HuebarCtrl::SetMode(std::int32_t v) { m_mode = v; repaint(); }

std::int32_t HuebarCtrl::Redraw() {
    repaint();
    return 0;
}

// Must match the bar computed in paintFace, or drags would not fit what is drawn. A 90 by 200
// client gives x 4, y 10, width 30, height 168; the minimums keep a tiny window's bar from being
// empty.
QRect HuebarCtrl::barRect() const {
    QRect client;
    if (!hwnd() || !GetClientRect(hwnd(), &client)) return {};
    return QRect(4, 10, std::max(6, client.width() / 3), std::max(1, client.height() - 32));
}

void HuebarCtrl::fireMouseUp(std::int16_t button, WPARAM keys, LPARAM pos) {
    // Bit 1 is Shift and bit 2 is Ctrl, so both together give 3.
    std::int16_t shift = 0;
    if (keys & MK_SHIFT) shift |= 1;
    if (keys & MK_CONTROL) shift |= 2;
    fireEvent(HUEBAR_EVENT_MOUSEUP, button, shift, std::int32_t(GET_X_LPARAM(pos)), std::int32_t(GET_Y_LPARAM(pos)));
}

LRESULT HuebarCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Without a window this is false and input is ignored, whereas paintFace treats a missing
    // window as enabled so that render draws the normal face.
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) { paintFace(p, client); });
        return 0;
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN: {
        if (!enabled) return 0;
        const QRect bar = barRect();
        const int y = GET_Y_LPARAM(l);
        // Only the height of the press counts, so a press beside the bar starts a drag too.
        m_drag = y < bar.center().y() ? 2 : 1;
        m_dragY = y;
        m_dragLow = m_low;
        m_dragHigh = m_high;
        // Capture keeps the moves and the release coming here when the pointer leaves the window.
        SetCapture(hwnd());
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!enabled || !m_drag) return 0;
        const QRect bar = barRect();
        // Equal or non-finite starting levels give a span of 1, so the drag still has a scale to
        // work with.
        const double span = std::isfinite(m_dragHigh - m_dragLow) && m_dragHigh != m_dragLow ? m_dragHigh - m_dragLow : 1.0;
        // Measured from the press, not from the last move, so rounding does not add up. With
        // levels 0 and 1 and a bar 100 high, moving up 10 pixels gives +0.1.
        const double delta = double(m_dragY - GET_Y_LPARAM(l)) / std::max(1, bar.height()) * span;
        // The moved level stops 1% of the starting span short of the other, so levels in rising
        // order cannot meet or cross.
        if (m_drag == 2) m_high = std::max(m_dragHigh + delta, m_low + span * 0.01);
        else m_low = std::min(m_dragLow + delta, m_high - span * 0.01);
        repaint();
        return 0;
    }
    case WM_LBUTTONUP:
        if (!m_drag) return 0;
        // The drag ends and capture is released even if the control was disabled meanwhile; only
        // the event is held back.
        m_drag = 0;
        ReleaseCapture();
        if (enabled) fireMouseUp(1, w, l);
        return 0;
    case WM_RBUTTONUP:
        if (!enabled) return 0;
        // Switched before the event, so a host reading Mode in its MouseUp handler gets the new
        // value.
        m_mode = m_mode == 1 ? 0 : 1;
        repaint();
        fireMouseUp(2, w, l);
        return 0;
    case WM_MOUSEWHEEL: {
        if (!enabled) return 0;
        // Parts of a notch are carried over: three deltas of 50 make 150, which is one notch with
        // 30 left.
        m_wheelRest += GET_WHEEL_DELTA_WPARAM(w);
        const int notches = m_wheelRest / 120;
        m_wheelRest -= notches * 120;
        if (notches == 0) return 0;
        const double span = std::isfinite(m_high - m_low) && m_high != m_low ? m_high - m_low : 1.0;
        // Both levels move by 5% of the span per notch, so their distance stays: 0 and 1 become
        // 0.05 and 1.05. One Change event covers all notches of a message.
        m_low += notches * span * 0.05;
        m_high += notches * span * 0.05;
        repaint();
        fireEvent(HUEBAR_EVENT_CHANGE);
        return 0;
    }
    default:
        return Control::windowProc(msg, w, l);
    }
}

QImage HuebarCtrl::render(int width, int height) const {
    return faceImage(width, height, [this](QPainter& p, const QRect& client) { paintFace(p, client); });
}

void HuebarCtrl::paintFace(QPainter& p, const QRect& client) const {
    const bool enabled = !hwnd() || IsWindowEnabled(hwnd());
    p.fillRect(client, QColor(244, 244, 244));
    const QRect bar(client.left() + 4, client.top() + 10, std::max(6, client.width() / 3),
                    std::max(1, client.height() - 32));
    // The ramp from the lower level at the bottom to the upper one at the top.
    for (int y = 0; y < bar.height(); ++y) {
        // The top row gets 1 and the bottom row 0; a bar one row high takes the middle colour
        // instead of dividing by zero.
        const double t = bar.height() > 1 ? 1.0 - double(y) / (bar.height() - 1) : 0.5;
        p.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), rampColor(t));
    }
    p.setPen(enabled ? QColor(60, 60, 60) : QColor(150, 150, 150));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    const double lo = m_low, hi = m_high;
    if (std::isfinite(lo) && std::isfinite(hi) && hi != lo) {
        // About one tick per 28 pixels, at least two requested: a bar 168 high asks for 6.
        const std::vector<double> ticks = chart::niceTicks(lo, hi, std::max(2, bar.height() / 28));
        const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : std::fabs(hi - lo);
        for (double v : ticks) {
            // The lower level falls on the bar's last row and the upper one on its first, in line
            // with the ramp.
            const int y = bar.bottom() - int(std::lround((v - lo) / (hi - lo) * (bar.height() - 1)));
            p.drawLine(bar.right() + 1, y, bar.right() + 4, y);
            p.drawText(QRect(bar.right() + 6, y - 7, client.width() - bar.right() - 6, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       chart::tickText(v, step));
        }
    }
    if (m_mode == 1) p.drawText(QRect(client.left() + 2, bar.bottom() + 4, client.width() - 4, 12), Qt::AlignLeft | Qt::AlignVCenter,
                                QStringLiteral("авто"));
}

} // namespace kuv::huebar
