// The line-picker control "Linepick.LinepickCtrl.1".
#include <LinepickCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace kuv::linepick {

namespace {

// Implements a horizontal or vertical scale on which the operator picks a double, m_value. axis
// derives the line's end points from the window size, and pointOf and valueAt convert along that
// line in opposite directions, so the marker and hit testing agree. windowProc turns mouse, wheel
// and key input into calls of pick, which limits, snaps, stores, repaints and fires the event. The
// property setters skip that path, so host values stay unsnapped and fire nothing. Snapping and
// painting share the same bounded division counts, so picks land on the marks of the scale.
const bool g_registered = [] {
    registerLinepickControl();
    return true;
}();

QColor colorOf(std::int32_t ref) {
    // Red is in the lowest byte, so 0x0000FF is pure red; the top byte is ignored.
    const auto c = std::uint32_t(ref);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

constexpr int kMargin = 14;      // from the window's edge to the scale's ends
constexpr int kMinPitch = 3;     // marks closer than this many pixels are left out

} // namespace

void registerLinepickControl() {
    registerStandinClass<LinepickCtrl>(QString::fromUtf16(LINEPICK_PROGID));
    (void)g_registered;
}

const CLSID& LinepickCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(LINEPICK_CLSID));
    return id;
}

const DispatchTable& LinepickCtrl::staticDispatchTable() {
    using C = LinepickCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DLinepick"), {
        property<&C::GetStatus, &C::SetStatus>(LINEPICK_STATUS, "Status"),
        property<&C::GetFix, &C::SetFix>(LINEPICK_FIX, "Fix"),
        property<&C::GetValue, &C::SetValue>(LINEPICK_VALUE, "Value"),
        property<&C::GetMin, &C::SetMin>(LINEPICK_MIN, "Min"),
        property<&C::GetMax, &C::SetMax>(LINEPICK_MAX, "Max"),
        property<&C::GetScaleKind, &C::SetScaleKind>(LINEPICK_SCALE_KIND, "ScaleKind"),
        property<&C::GetMark, &C::SetMark>(LINEPICK_MARK, "Mark"),
        property<&C::GetLine, &C::SetLine>(LINEPICK_LINE, "Line"),
        property<&C::GetPoint, &C::SetPoint>(LINEPICK_POINT, "Point"),
        property<&C::GetFontSize, &C::SetFontSize>(LINEPICK_FONT_SIZE, "FontSize"),
        property<&C::GetFontName, &C::SetFontName>(LINEPICK_FONT_NAME, "FontName"),
        property<&C::GetUnit, &C::SetUnit>(LINEPICK_UNIT, "Unit"),
        property<&C::GetBackColor, &C::SetBackColor>(LINEPICK_BACK_COLOR, "BackColor"),
        property<&C::GetColor, &C::SetColor>(LINEPICK_COLOR, "Color"),
    }, {
        event(LINEPICK_EVENT_PICK, "Pick", {VT_R8}).params({"value"}),
    });
    return t;
}

// ---- the scale ----------------------------------------------------------------------------------

int LinepickCtrl::mainDivisions() const { return std::clamp(int(m_mark), 1, kMaxMain); }
// Both counts are at least 1, so their product can be a divisor in step and paint; the upper
// bounds limit the paint loop to 2000 divisions.
int LinepickCtrl::intermediateDivisions() const { return std::clamp(int(m_line), 1, kMaxIntermediate); }

// With the defaults this is 10 / (10 * 5) = 0.2; limits of 10..0 give -0.2.
double LinepickCtrl::step() const { return (m_max - m_min) / double(mainDivisions() * intermediateDivisions()); }

LinepickCtrl::Axis LinepickCtrl::axis() const {
    QRect c;
    if (!hwnd() || !GetClientRect(hwnd(), &c)) c = QRect();
    if (vertical()) {
        const int x = std::max(kMargin, c.width() / 3);
        // The lower limit is at the bottom, so start has the larger y. In a window too small for
        // the margins both ends meet in one point.
        return {QPoint(x, std::max(kMargin, c.height() - kMargin)), QPoint(x, kMargin)};
    }
    const int y = c.height() / 2;
    return {QPoint(kMargin, y), QPoint(std::max(kMargin, c.width() - kMargin), y)};
}

// The value within the scale's range (the range as given, in either order).
double LinepickCtrl::held(double value) const {
    const double lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    // Infinities go to the lower limit as well, not to the nearer end.
    if (!std::isfinite(value)) return m_min;
    return std::clamp(value, lo, hi);
}

double LinepickCtrl::snapped(double value) const {
    if (!m_fix) return value;
    const double s = step();
    // Equal limits make the step zero; answering here avoids dividing by it.
    if (s == 0 || !std::isfinite(s)) return m_min;
    // Marks are counted from m_min: on 0..10 with step 0.2, 3.33 is 16.65 steps, rounds to 17 and
    // gives 3.4. The outer held trims a rounding error beyond a limit.
    return held(m_min + std::round((value - m_min) / s) * s);
}

QPoint LinepickCtrl::pointOf(double value) const {
    const Axis a = axis();
    const double span = m_max - m_min;
    // The signed span makes reversed limits work: for 10..0, value 2.5 gives -7.5 / -10 = 0.75 of
    // the way to the end.
    const double t = span == 0 || !std::isfinite(span) ? 0.0 : (held(value) - m_min) / span;
    return a.start + (a.end - a.start) * t;
}

double LinepickCtrl::valueAt(QPoint p) const {
    const Axis a = axis();
    // Length and distance carry the same sign along the line. For a vertical scale from y 186 up
    // to 14, a press at 100 gives -86 / -172 = 0.5.
    const double length = vertical() ? a.end.y() - a.start.y() : a.end.x() - a.start.x();
    const double along = vertical() ? p.y() - a.start.y() : p.x() - a.start.x();
    const double t = length == 0 ? 0.0 : std::clamp(along / length, 0.0, 1.0);
    return snapped(held(m_min + t * (m_max - m_min)));
}

bool LinepickCtrl::canPick() const {
    return m_status != 0 && hwnd() && IsWindowEnabled(hwnd()) && std::isfinite(m_min) && std::isfinite(m_max);
}

bool LinepickCtrl::pick(double value) {
    // Limiting comes first, so that snapping starts from a finite value on the scale.
    const double v = snapped(held(value));
    if (v == m_value) return false;
    m_value = v;
    repaint();
    // Fired last, when m_value already holds the pick, so a handler reading the value sees the new
    // one.
    fireEvent(LINEPICK_EVENT_PICK, v);
    return true;
}

// ---- window ---------------------------------------------------------------------------------------

LRESULT LinepickCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Taken from every message but used only for the button and move messages, whose lParam holds
    // client coordinates.
    const QPoint at(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    switch (msg) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ENABLE:
        if (!w) m_dragging = false;
        repaint();
        return 0;
    case WM_LBUTTONDOWN:
        if (!canPick()) return 0;
        SetFocus(hwnd());
        // With the capture, a drag goes on outside the window, and valueAt holds it at the nearer
        // end.
        SetCapture(hwnd());
        m_dragging = true;
        pick(valueAt(at));
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging && canPick()) pick(valueAt(at));
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) ReleaseCapture();
        m_dragging = false;
        return 0;
    case WM_CAPTURECHANGED: case WM_KILLFOCUS:
        m_dragging = false;
        return 0;
    case WM_MOUSEWHEEL: {
        if (!canPick()) return 0;
        m_wheelRest += GET_WHEEL_DELTA_WPARAM(w);
        const int notches = m_wheelRest / 120;
        // The remainder keeps its sign: -150 gives one notch down and leaves -30 for the next
        // message.
        m_wheelRest -= notches * 120;
        // step is signed, so turning up goes toward the upper limit even when that is the smaller
        // number.
        if (notches) pick(m_value + notches * step());
        return 0;
    }
    case WM_KEYDOWN: {
        if (!canPick()) return 0;
        const double s = step(), page = s * intermediateDivisions();
        switch (w) {
        // Without fixation the value keeps its offset from the marks: 3.33 becomes 3.53 with step
        // 0.2. With fixation it then snaps to 3.6.
        case VK_RIGHT: case VK_UP: pick(m_value + s); break;
        case VK_LEFT: case VK_DOWN: pick(m_value - s); break;
        case VK_PRIOR: pick(m_value + page); break;
        case VK_NEXT: pick(m_value - page); break;
        case VK_HOME: pick(m_min); break;
        case VK_END: pick(m_max); break;
        default: break;
        }
        return 0;
    }
    default:
        return Control::windowProc(msg, w, l);
    }
}

void LinepickCtrl::paint() {
    QPainter* p = paintPainter();
    QRect client;
    if (!p || !GetClientRect(hwnd(), &client) || client.isEmpty()) return;
    p->fillRect(client, colorOf(m_backColor));
    const QColor ink = IsWindowEnabled(hwnd()) && m_status ? colorOf(m_color) : QColor(128, 128, 128);
    QFont font(m_fontName);
    // Converts points to pixels at 96 per inch: size 10 gives 13. The lower bound keeps a zero or
    // negative size from reaching the font.
    font.setPixelSize(std::clamp(int(m_fontSize) * 96 / 72, 4, 200));
    p->setFont(font);
    const QFontMetrics fm(font);
    const Axis a = axis();
    p->setPen(QPen(ink, 1));
    p->drawLine(a.start, a.end);

    const int mains = mainDivisions(), inter = intermediateDivisions();
    // The pixel vector of one intermediate division, kept fractional so that rounding does not add
    // up along the scale.
    const QPointF along = QPointF(a.end - a.start) / double(mains * inter);
    const double pitch = std::hypot(along.x(), along.y());
    const QPointF across = vertical() ? QPointF(1, 0) : QPointF(0, 1);
    // When intermediate marks are too close, only those on main marks remain: 100 pixels for 50
    // divisions is a pitch of 2, so interEvery becomes 5. If the main marks are too close as well,
    // only the two ends are drawn.
    const int interEvery = pitch >= kMinPitch ? 1 : inter;
    const int mainEvery = pitch * inter >= kMinPitch ? 1 : mains;
    auto labelOf = [&](int j) { return QString::number(m_min + (m_max - m_min) * double(j) / double(mains), 'g', 6); };
    // Labels far enough apart not to touch: every labelEvery-th main mark, the end one when it has room.
    double extent = fm.height();
    // Side by side, labels are limited by the widest text; stacked vertically, by the font height
    // alone.
    if (!vertical())
        for (int j = 0; j <= mains; ++j) extent = std::max(extent, double(fm.horizontalAdvance(labelOf(j))));
    const double mainPitch = pitch * inter;
    // With labels 30 pixels wide and main marks 10 apart, ceil(34 / 10) labels every fourth mark.
    // A zero pitch must not reach the division.
    const int labelEvery = mainPitch > 0 ? std::max(1, int(std::ceil((extent + 4) / mainPitch))) : mains;
    auto labelled = [&](int j) {
        if (j % labelEvery == 0) return true;
        // The remainder is the distance in marks from the last regular label. In that example mark
        // 10 is 2 marks, or 20 pixels, past mark 8, so it stays without a label.
        return j == mains && (mains % labelEvery) * mainPitch >= extent + 4;
    };
    for (int i = 0; i <= mains * inter; ++i) {
        const bool main = i % inter == 0;
        if (main ? (i / inter) % mainEvery != 0 && i != mains * inter : i % interEvery != 0) continue;
        const QPointF at = QPointF(a.start) + along * double(i);
        p->drawLine(at, at + across * (main ? 8.0 : 4.0));
        // The dot lies halfway to the next mark, so the last mark has none.
        if (m_point && i < mains * inter && pitch >= 2 * kMinPitch) {
            p->setBrush(ink);
            p->drawEllipse(at + along * 0.5 + across * 2.0, 1.0, 1.0);
        }
        if (!main || !labelled(i / inter)) continue;
        const QString label = labelOf(i / inter);
        const QPointF anchor = at + across * 10.0;
        const QRectF box = vertical() ? QRectF(anchor.x(), anchor.y() - fm.height() / 2.0, fm.horizontalAdvance(label) + 2, fm.height())
                                      : QRectF(anchor.x() - 40, anchor.y(), 80, fm.height());
        p->drawText(box, vertical() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop, label);
    }
    if (!m_unit.isEmpty()) {
        // On a horizontal scale the text ends 22 pixels above the line, clear of the marker, which
        // reaches up 9.
        const QRectF box = vertical() ? QRectF(a.end.x() + 10, 0, client.width(), kMargin)
                                      : QRectF(0, a.end.y() - 10 - fm.height() - 12, client.width() - 2, fm.height());
        p->drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_unit);
    }

    // The marker: a triangle pointing at the value from the other side of the line.
    p->setRenderHint(QPainter::Antialiasing, true);
    // pointOf limits the position only: a host value outside the scale is drawn at the nearer end
    // while m_value stays as put.
    const QPoint m = pointOf(m_value);
    QPolygon tri;
    if (vertical()) tri << m << m + QPoint(-9, -5) << m + QPoint(-9, 5);
    else tri << m << m + QPoint(-5, -9) << m + QPoint(5, -9);
    p->setPen(QPen(ink.darker(160), 1));
    p->setBrush(ink);
    p->drawPolygon(tri);
}

} // namespace kuv::linepick
