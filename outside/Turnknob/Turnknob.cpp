#include <Turnknob.h>

#include <StandinControl.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kuv::turnknob {

namespace {

ProcessJournal g_journal;
std::atomic<int> g_live{0};

const bool g_registered = [] {
    registerTurnknobControl();
    return true;
}();

// The scale runs clockwise from 225° (lower left, the lower limit) to -45° (lower right).
constexpr double kStartDeg = 225.0, kSweepDeg = 270.0;

// The text line under the knob and the knob's centre above it.
int textHeightOf(QSize size) { return std::max(10, size.height() / 6); }
QPointF centreOf(QSize size) { return QPointF(size.width() / 2.0, (size.height() - textHeightOf(size)) / 2.0); }

QColor colorOf(std::uint32_t cr) { return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF)); }

double fractionOf(int position, int low, int high) {
    if (high <= low) return 0.0;
    return std::clamp(double(position - low) / double(high - low), 0.0, 1.0);
}

} // namespace

void registerTurnknobControl() {
    registerStandinClass<TurnknobCtrl>(QString::fromLatin1(kTurnknobProgId));
    (void)g_registered;
}

void revokeTurnknobControl() { CoRevokeClassObject(TurnknobCtrl::classId()); }

const CLSID& TurnknobCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromLatin1(kTurnknobClsid));
    return id;
}

const DispatchTable& TurnknobCtrl::staticDispatchTable() {
    using C = TurnknobCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DTurnknob"), {
        property<&C::GetMin, &C::SetMin>(TURNKNOB_MIN, QStringLiteral("Min")),
        property<&C::GetMax, &C::SetMax>(TURNKNOB_MAX, QStringLiteral("Max")),
        property<&C::GetPosition, &C::SetPosition>(TURNKNOB_POSITION, QStringLiteral("Position")),
        property<&C::GetUnit, &C::SetUnit>(TURNKNOB_UNIT, QStringLiteral("Unit")),
        property<&C::GetScale, &C::SetScale>(TURNKNOB_SCALE, QStringLiteral("Scale")),
        property<&C::GetBackColor, &C::SetBackColor>(TURNKNOB_BACKCOLOR, QStringLiteral("BackColor")),
    }, {
        event(TURNKNOB_EVENT_CHANGE, QStringLiteral("Change"), {VT_I2}),
    });
    return t;
}

TurnknobCtrl::TurnknobCtrl() { ++g_live; }
TurnknobCtrl::~TurnknobCtrl() { --g_live; }

int TurnknobCtrl::liveCount() { return g_live.load(); }

std::vector<ControlCall> TurnknobCtrl::journal() { return g_journal.calls(); }

void TurnknobCtrl::clearJournal() { g_journal.clear(); }

HRESULT TurnknobCtrl::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    g_journal.record(hwnd(), id, flags, params);
    return Control::Invoke(id, flags, params, result, excep);
}

void TurnknobCtrl::SetMin(std::int16_t v) { m_nMin = v; repaint(); }
void TurnknobCtrl::SetMax(std::int16_t v) { m_nMax = v; repaint(); }
void TurnknobCtrl::SetPosition(std::int16_t v) { m_nPosition = v; repaint(); }
void TurnknobCtrl::SetUnit(const QString& v) { m_sUnit = v; repaint(); }
void TurnknobCtrl::SetScale(float v) { m_fScale = v; repaint(); }
void TurnknobCtrl::SetBackColor(std::uint32_t v) { m_crBack = v & 0xFFFFFFu; repaint(); }

void TurnknobCtrl::repaint() {
    if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
}

int TurnknobCtrl::positionAt(QPoint p, QSize size, int low, int high) {
    const QPointF c = centreOf(size);
    const double cx = c.x(), cy = c.y();
    double deg = std::atan2(-(p.y() - cy), p.x() - cx) * 180.0 / std::numbers::pi;   // counter-clockwise from east
    if (deg < -90.0) deg += 360.0;                                                    // now -90 .. 270
    double t = (kStartDeg - deg) / kSweepDeg;
    if (deg > kStartDeg) t = 0.0;               // the gap's left half: the lower limit
    t = std::clamp(t, 0.0, 1.0);                // the gap's right half: the upper limit
    if (high <= low) return low;
    return low + int(std::lround(t * (high - low)));
}

QPoint TurnknobCtrl::pointFor(int position, QSize size, int low, int high) {
    const QPointF c = centreOf(size);
    const double cx = c.x(), cy = c.y();
    const double r = std::max(2.0, std::min(cx, cy) / 2.0);
    const double deg = kStartDeg - fractionOf(position, low, high) * kSweepDeg;
    const double a = deg * std::numbers::pi / 180.0;
    return QPoint(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy - r * std::sin(a))));
}

void TurnknobCtrl::operatorSet(int position) {
    const int p = std::clamp(position, low(), high());
    if (p == m_nPosition) return;
    m_nPosition = std::int16_t(p);
    repaint();
    fireEvent(TURNKNOB_EVENT_CHANGE, m_nPosition);
}

LRESULT TurnknobCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    const bool enabled = IsWindowEnabled(hwnd());
    QRect client;
    GetClientRect(hwnd(), &client);
    switch (msg) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        if (!enabled) return 0;
        m_bTurning = true;
        SetCapture(hwnd());
        SetFocus(hwnd());
        operatorSet(positionAt(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)), client.size(), low(), high()));
        return 0;
    case WM_MOUSEMOVE:
        if (m_bTurning && enabled && (w & MK_LBUTTON))
            operatorSet(positionAt(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)), client.size(), low(), high()));
        return 0;
    case WM_LBUTTONUP:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
        if (m_bTurning) {
            m_bTurning = false;
            if (msg != WM_CAPTURECHANGED) ReleaseCapture();
        }
        break;
    case WM_KEYDOWN:
        if (!enabled) return 0;
        if (w == VK_UP || w == VK_RIGHT) operatorSet(m_nPosition + 1);
        else if (w == VK_DOWN || w == VK_LEFT) operatorSet(m_nPosition - 1);
        else if (w == VK_HOME) operatorSet(low());
        else if (w == VK_END) operatorSet(high());
        return 0;
    case WM_MOUSEWHEEL:
        if (!enabled) return 0;
        if (const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA) operatorSet(m_nPosition + notches);
        return 0;
    case WM_ENABLE:
        repaint();
        break;
    default:
        break;
    }
    return Control::windowProc(msg, w, l);
}

void TurnknobCtrl::paint() {
    QPainter* p = paintPainter();
    if (!p) return;
    QRect r;
    GetClientRect(hwnd(), &r);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillRect(r, colorOf(m_crBack));
    const bool enabled = IsWindowEnabled(hwnd());
    const int textH = textHeightOf(r.size());
    const QRectF dial = QRectF(r.adjusted(4, 4, -4, -4 - textH));
    const double side = std::max(4.0, std::min(dial.width(), dial.height()));
    const QPointF c = centreOf(r.size());
    const double radius = side / 2.0;

    // Scale marks over the sweep, one per position up to 20 of them.
    const int span = high() - low();
    const int marks = span <= 0 ? 1 : std::min(span, 20);
    p->setPen(QPen(enabled ? QColor(40, 40, 40) : QColor(130, 130, 130), 1));
    for (int i = 0; i <= marks; ++i) {
        const double a = (kStartDeg - kSweepDeg * i / marks) * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(a), -std::sin(a));
        p->drawLine(c + dir * radius * 0.82, c + dir * radius);
    }

    // The body.
    const double body = radius * 0.72;
    QRadialGradient g(c - QPointF(body / 3, body / 3), body * 1.6);
    g.setColorAt(0, QColor(235, 235, 235));
    g.setColorAt(1, QColor(90, 90, 95));
    p->setPen(QPen(QColor(30, 30, 30), 1));
    p->setBrush(g);
    p->drawEllipse(c, body, body);

    // The pointer.
    const double a = (kStartDeg - fractionOf(m_nPosition, low(), high()) * kSweepDeg) * std::numbers::pi / 180.0;
    const QPointF dir(std::cos(a), -std::sin(a));
    p->setPen(QPen(enabled ? QColor(220, 40, 20) : QColor(150, 150, 150), std::max(2.0, body / 6), Qt::SolidLine,
                   Qt::RoundCap));
    p->drawLine(c + dir * body * 0.25, c + dir * body * 0.9);

    // The value with its unit.
    QFont f = p->font();
    f.setPixelSize(textH);
    p->setFont(f);
    p->setPen(enabled ? Qt::black : Qt::gray);
    const QString text = QStringLiteral("%1 %2").arg(double(m_nPosition) * double(m_fScale), 0, 'g', 6).arg(m_sUnit);
    p->drawText(QRect(r.left(), r.bottom() - textH - 2, r.width(), textH + 2), Qt::AlignCenter, text.trimmed());
}

} // namespace kuv::turnknob
