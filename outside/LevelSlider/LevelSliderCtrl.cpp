// The level-slider control "LevelSlider.LevelSliderCtrl.1".
#include <LevelSliderCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kuv::levelslider {

namespace {

// Implements a horizontal slider whose position is a single double, m_value. Mouse, wheel and key
// messages reach windowProc, become a proposed value and go through moveTo, which limits and snaps
// it, stores it, repaints and fires the change event. The host's property setters bypass moveTo,
// so their values are neither snapped nor announced. xOf and valueAt convert between values and
// pixels over the same track rectangle, which keeps drawing and hit testing in agreement.
const bool g_registered = [] {
    registerLevelSliderControl();
    return true;
}();

constexpr int kMargin = 8;       // from the window's edge to the track's ends
constexpr int kPageSteps = 10;

} // namespace

void registerLevelSliderControl() {
    registerStandinClass<LevelSliderCtrl>(QString::fromUtf16(LEVELSLIDER_PROGID));
    (void)g_registered;
}

const CLSID& LevelSliderCtrl::classId() {
    // Built on the first call, so it is ready even when asked for during static initialisation.
    static const CLSID id = Guid::parse(QString::fromUtf16(LEVELSLIDER_CLSID));
    return id;
}

const DispatchTable& LevelSliderCtrl::staticDispatchTable() {
    using C = LevelSliderCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DLevelSlider"), {
        property<&C::GetMin, &C::SetMin>(LEVELSLIDER_MIN, "Min"),
        property<&C::GetMax, &C::SetMax>(LEVELSLIDER_MAX, "Max"),
        property<&C::GetValue, &C::SetValue>(LEVELSLIDER_VALUE, "Value"),
        property<&C::GetStep, &C::SetStep>(LEVELSLIDER_STEP, "Step"),
    }, {
        event(LEVELSLIDER_EVENT_CHANGE, "Change", {VT_R8}).params({"value"}),
    });
    return t;
}

// ---- the track ----------------------------------------------------------------------------------

double LevelSliderCtrl::held(double v) const {
    // The limits may be given in either order, so they are sorted before comparing.
    const double lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    // The ends are always reachable; between them moves go by whole steps.
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    if (std::isfinite(m_step) && m_step > 0) {
        const double steps = std::round(v / m_step);
        // Multiples are counted from zero, not from m_min: with range 5..100 and step 10, 17
        // becomes 20. The clamp catches a multiple past the end: with 0..98, 96 rounds to 100 and
        // is cut to 98.
        if (std::isfinite(steps)) v = std::clamp(steps * m_step, lo, hi);
    }
    return v;
}

bool LevelSliderCtrl::canMove() const {
    return hwnd() && IsWindowEnabled(hwnd()) && std::isfinite(m_min) && std::isfinite(m_max);
}

bool LevelSliderCtrl::moveTo(double value) {
    // NaN would pass both end comparisons in held, be stored, and differ from m_value on every
    // later move, firing each time.
    if (!std::isfinite(value) || !std::isfinite(m_min) || !std::isfinite(m_max)) return false;
    const double v = held(value);
    if (v == m_value) return false;
    // Stored before the event fires, so a handler that reads the value gets the new one; nothing
    // is written afterwards that could undo a value the handler puts.
    m_value = v;
    repaint();
    fireEvent(LEVELSLIDER_EVENT_CHANGE, v);
    return true;
}

QRect LevelSliderCtrl::track() const {
    QRect c;
    if (!hwnd() || !GetClientRect(hwnd(), &c)) c = QRect();
    // In a window narrower than two margins both ends fall on the same x; valueAt then answers
    // m_min instead of dividing by zero.
    const int right = std::max(kMargin, c.width() - kMargin);
    return QRect(QPoint(kMargin, c.height() / 2 - 2), QPoint(right, c.height() / 2 + 2));
}

int LevelSliderCtrl::xOf(double value) const {
    const QRect t = track();
    const double span = m_max - m_min;
    if (span == 0 || !std::isfinite(span) || !std::isfinite(value)) return t.left();
    const double lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    // The signed span also handles reversed limits: for 100..0, value 25 gives -75 / -100 = 0.75,
    // three quarters to the right.
    const double f = (std::clamp(value, lo, hi) - m_min) / span;
    return t.left() + int(std::lround(f * (t.right() - t.left())));
}

double LevelSliderCtrl::valueAt(int x) const {
    const QRect t = track();
    const int length = t.right() - t.left();
    // A pointer dragged past either end of the track counts as being at that end.
    const double f = length <= 0 ? 0.0 : std::clamp(double(x - t.left()) / length, 0.0, 1.0);
    return m_min + f * (m_max - m_min);
}

// ---- window ---------------------------------------------------------------------------------------

LRESULT LevelSliderCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ENABLE:
        if (!w) m_dragging = false;
        repaint();
        return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS:
        if (msg == WM_KILLFOCUS) m_dragging = false;
        repaint();
        return 0;
    case WM_LBUTTONDOWN:
        if (!canMove()) return 0;
        SetFocus(hwnd());
        // Capture keeps the mouse moves coming while the pointer is outside the window.
        SetCapture(hwnd());
        m_dragging = true;
        moveTo(valueAt(GET_X_LPARAM(l)));
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging && canMove()) moveTo(valueAt(GET_X_LPARAM(l)));
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) ReleaseCapture();
        m_dragging = false;
        return 0;
    case WM_CAPTURECHANGED:
        m_dragging = false;
        return 0;
    case WM_MOUSEWHEEL: {
        if (!canMove()) return 0;
        m_wheelRest += GET_WHEEL_DELTA_WPARAM(w);
        const int notches = m_wheelRest / 120;
        // Deltas smaller than a notch add up: three of 40 make one move, and 150 makes one move
        // and leaves 30.
        m_wheelRest -= notches * 120;
        if (notches) moveTo(m_value + notches * m_step);
        return 0;
    }
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move the focus to another control.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        if (!canMove()) return 0;
        const double s = std::isfinite(m_step) && m_step > 0 ? m_step : (m_max - m_min) / 100.0;
        const double dir = m_max >= m_min ? 1.0 : -1.0;
        switch (w) {
        // Key moves snap too: from 7 with step 5, Right proposes 12 and lands on 10.
        case VK_RIGHT: case VK_UP: moveTo(m_value + dir * s); break;
        case VK_LEFT: case VK_DOWN: moveTo(m_value - dir * s); break;
        case VK_PRIOR: moveTo(m_value + dir * s * kPageSteps); break;
        case VK_NEXT: moveTo(m_value - dir * s * kPageSteps); break;
        case VK_HOME: moveTo(m_min); break;
        case VK_END: moveTo(m_max); break;
        default: break;
        }
        return 0;
    }
    default:
        return Control::windowProc(msg, w, l);
    }
}

void LevelSliderCtrl::paint() {
    paintClient([&](QPainter& p, const QRect& client) {
        const bool enabled = IsWindowEnabled(hwnd());
        p.fillRect(client, widget() ? widget()->palette().window().color() : QColor(0xF0, 0xF0, 0xF0));
        const QRect t = track();
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRect(t);
        const int x = xOf(m_value);
        p.fillRect(QRect(QPoint(t.left() + 1, t.top() + 1), QPoint(std::max(t.left() + 1, x), t.bottom() - 1)),
                   enabled ? QColor(0x33, 0x7A, 0xCC) : QColor(0xB0, 0xB0, 0xB0));
        p.setRenderHint(QPainter::Antialiasing, true);
        // Nine pixels wide and centred on x; in a low window it shrinks to leave one pixel free
        // above and below.
        const QRect thumb(x - 4, std::max(1, client.height() / 2 - 8), 9, std::min(16, client.height() - 2));
        p.setPen(QColor(0x50, 0x50, 0x50));
        // The focus shows only in this tint, which is why the focus messages repaint.
        p.setBrush(GetFocus() == hwnd() ? QColor(0xD8, 0xE8, 0xFF) : QColor(0xE6, 0xE6, 0xE6));
        p.drawRoundedRect(thumb, 2, 2);
    });
}

} // namespace kuv::levelslider
