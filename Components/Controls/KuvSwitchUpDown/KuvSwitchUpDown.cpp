// Тумблер: a two-position lever flipped by a click; its position goes out on
// contact 1 as a logical signal (1 on, 0 off). The face is built from a table of
// named parts whose coordinates are fractions of the client size.
#include "SwitchParts.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kuv {

// Keeps a position of 0 or 1 and draws a lever for it. A click or SetStatus changes the position;
// RebuildParts then computes the part table from position and size and sends the position out, and
// DrawControl only reads the finished table. Whoever changes the position or size must therefore
// call RebuildParts before Repaint, or the old lever is drawn. The colour is not part of the
// table, so SetColor just repaints.
class CKuvSwitchUpDownCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    // The field initialisers have run by now, so the table is filled for a 70 x 70 lever in the
    // off position, and parts() and DrawControl have something to read before a window exists.
    CKuvSwitchUpDownCtrl() { RebuildParts(); }

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    // No property of its own: Color and Status are kept by the host.
    void ExchangeOwnProperties(PropExchange&) override {}

    std::int32_t GetColor() const { return std::int32_t(m_crHandle); }
    void SetColor(std::int32_t v);
    bool GetStatus() const { return m_nPosition != 0; }
    void SetStatus(bool v);

    // Refers to the live table, whose contents the next RebuildParts replaces; copy what must
    // outlast a click or a resize.
    const SwitchPartTable& parts() const { return m_parts; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Empties the table, fills it for the position and size, then sends the position.
    void RebuildParts();
    void TakeClientSize();
    void TrackHover();
    const std::vector<float>& Part(const char* name) const;

    std::uint8_t m_nPosition = 0;
    std::uint32_t m_crHandle = 0x505050;
    // The same colour as m_crHandle in the byte order used for drawing, with its alpha on top.
    // SetColor keeps the two in step.
    std::uint32_t m_argbHandle = 0xFF505050;
    // The client size last taken; it stays at 70 x 70 until a window reports one.
    int m_nW = 70, m_nH = 70;
    bool m_bPressed = false;
    SwitchPartTable m_parts;
};

int CKuvSwitchUpDownCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Тумблер");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 70, 70, true);
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Выходное значение тумблера"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    TrackHover();
    return 0;
}

void CKuvSwitchUpDownCtrl::SetColor(std::int32_t v) {
    m_crHandle = std::uint32_t(v);
    // Keeps the old alpha and replaces the rest. A COLORREF has red in its low byte, so 0xFF8000
    // (blue FF, green 80, red 00) becomes 0xFF0080FF.
    m_argbHandle = (m_argbHandle & 0xFF000000u) | (ColorFromRef(m_crHandle).rgb() & 0x00FFFFFFu);
    Repaint();
    SetModifiedFlag();
}

void CKuvSwitchUpDownCtrl::SetStatus(bool v) {
    m_nPosition = v ? 1 : 0;
    // Size first, then the table, then the repaint: the parts are computed from m_nW and m_nH.
    // There is no test for an unchanged value, so setting the same position sends it again.
    TakeClientSize();
    RebuildParts();
    Repaint();
    SetModifiedFlag();
}

void CKuvSwitchUpDownCtrl::TakeClientSize() {
    QRect r;
    // Without a window, or when the call fails, the previous size stays in force.
    if (hwnd() && GetClientRect(hwnd(), &r)) {
        m_nW = r.width();
        m_nH = r.height();
    }
}

// Windows drops the request once it has delivered the leave, so each mouse move asks again.
// Without that, WM_MOUSELEAVE would stop coming and a press carried off the lever would stay
// pending.
void CKuvSwitchUpDownCtrl::TrackHover() {
    if (!hwnd()) return;
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = hwnd();
    tme.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&tme);
}

void CKuvSwitchUpDownCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvDrawnControl::OnSize(type, cx, cy);
    // The size is read from the window rather than from cx and cy. RebuildParts sends as well, so
    // a resize repeats the current position on contact 1.
    TakeClientSize();
    RebuildParts();
    Repaint();
    SetModifiedFlag();
}

void CKuvSwitchUpDownCtrl::RebuildParts() {
    m_parts = SwitchParts(m_nW, m_nH, m_nPosition != 0);
    SendRefreshData(1, m_sHelpString, m_nPosition ? 1 : 0, VT_KUV_LONG);
}

const std::vector<float>& CKuvSwitchUpDownCtrl::Part(const char* name) const {
    // A missing name yields this shared empty list, which the drawing code skips by its size
    // checks. A reference to a found part holds only until RebuildParts replaces the table, so
    // don't keep one across that call.
    static const std::vector<float> none;
    const auto it = m_parts.find(QString::fromLatin1(name));
    return it == m_parts.end() ? none : it->second;
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

LRESULT CKuvSwitchUpDownCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        m_bPressed = true;
        break;
    case WM_LBUTTONUP: {
        // A release outside the client area is no click (the press was carried out of it);
        // a window without a size (the design view's hidden one) has no outside.
        QRect r;
        // The order matters: r is read only after GetClientRect has filled it. In a client area 70
        // wide, x = 69 still counts as inside and x = 70 does not.
        const bool inside = !hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty() ||
                            r.contains(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        // The press must have begun here and not have been dropped by a leave. From position 0 the
        // flip gives 1, which RebuildParts sends at once.
        if (m_bPressed && inside) {
            m_nPosition = m_nPosition ? 0 : 1;
            RebuildParts();
            Repaint();
        }
        m_bPressed = false;
        break;
    }
    case WM_MOUSELEAVE:
        // No repaint, because the face does not show a held press.
        m_bPressed = false;
        break;
    case WM_MOUSEMOVE:
        TrackHover();
        SetWindowCursor(hwnd(), IDC_HAND);
        break;
    default:
        break;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

namespace {

// i is the index of the x value, with y right behind it; a pair that runs past the end gives the
// origin.
QPointF Pt(const std::vector<float>& v, std::size_t i) {
    return i + 1 < v.size() ? QPointF(v[i], v[i + 1]) : QPointF();
}

void AddLine(QPainterPath& path, const std::vector<float>& v) {
    // Needs two points. A shorter list adds nothing, and the outline simply runs on to the next
    // part. A segment that is not the first is joined to the current point by a straight line, so
    // the order of the calls shapes the outline.
    if (v.size() < 4) return;
    if (path.elementCount() == 0) path.moveTo(Pt(v, 0));
    else path.lineTo(Pt(v, 0));
    path.lineTo(Pt(v, 2));
}

void AddBezier(QPainterPath& path, const std::vector<float>& v) {
    if (v.size() < 8) return;
    if (path.elementCount() == 0) path.moveTo(Pt(v, 0));
    else path.lineTo(Pt(v, 0));
    path.cubicTo(Pt(v, 2), Pt(v, 4), Pt(v, 6));
}

// GDI+ angles run clockwise on the screen, Qt's counter-clockwise.
QRectF ArcBox(const std::vector<float>& v) { return v.size() >= 4 ? QRectF(v[0], v[1], v[2], v[3]) : QRectF(); }

} // namespace

void CKuvSwitchUpDownCtrl::DrawControl(QPainter& p, const QRect& r) {
    const int W = m_nW, H = m_nH;
    p.setRenderHint(QPainter::Antialiasing, true);
    // One pixel wider on every side, so smoothed edges leave no trace at the border.
    p.fillRect(QRect(r.left() - 1, r.top() - 1, W + 2, H + 2), backColor());
    const QColor handle = Argb(m_argbHandle);

    // Bushing.
    const std::vector<float>& b = Part("part_1");
    if (b.size() >= 4) {
        const QRectF box(b[0], b[1], b[2], b[3]);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, Argb(0xFFE1E1E1));
        g.setColorAt(1, handle);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(box);
    }

    // Shadow.
    {
        QPainterPath path;
        AddLine(path, Part("part_6"));
        AddBezier(path, Part("part_7"));
        AddLine(path, Part("part_8"));
        path.closeSubpath();
        // Whole pixels: at 70 x 70 the centre is (41, 46), from 41.2 and 46.7. The shadow is
        // painted before the lever, which then covers it where they overlap.
        const QPointF centre(std::trunc(W / 1.7), std::trunc(H / 1.5));
        p.fillPath(path, PathGradientBrush(path, centre, Argb(0x82808080), Argb(0x1EBBBBBB), 0, 0));
    }

    // Lever.
    {
        const std::vector<float>& l2 = Part("part_2");
        const std::vector<float>& l3 = Part("part_3");
        QPainterPath path;
        AddLine(path, l2);
        if (l3.size() >= 6) {
            const QRectF box = ArcBox(l3);
            // Both start and sweep change sign. A GDI+ start of 90 points down; Qt gets -90, which
            // is also down. arcTo first draws a line from the current point to the start of the
            // arc.
            path.arcTo(box, -l3[4], -l3[5]);
            // A path of its own, begun with arcMoveTo, so that only the arc gets the dark line and
            // not the sides of the lever.
            QPainterPath edge;
            edge.arcMoveTo(box, -l3[4]);
            edge.arcTo(box, -l3[4], -l3[5]);
            p.strokePath(edge, QPen(Argb(0xFF050505), 1));
        }
        AddLine(path, Part("part_4"));
        AddBezier(path, Part("part_5"));
        path.closeSubpath();
        if (l2.size() >= 4) {
            const bool on = m_nPosition != 0;
            // The light spot moves with the lever and is measured from the first line of the
            // outline. If that line starts at (30, 25), the spot is at (33, 10) when on; when off,
            // it is at x = 36, level with the line's second point.
            const QPointF centre = on ? QPointF(std::trunc(1.1 * l2[0]), std::trunc(l2[1] / 2.5))
                                      : QPointF(std::trunc(1.2 * l2[0]), std::trunc(l2[3]));
            p.fillPath(path, PathGradientBrush(path, centre, Argb(0xFFE1E1E1), handle, on ? 0.4 : 0.2,
                                               on ? 0.1 : 0.6));
        }
    }
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvSwitchUpDownCtrl::staticDispatchTable() {
    using C = CKuvSwitchUpDownCtrl;
    // Writing Status by program goes through SetStatus and so sends on contact 1 just as a click
    // does.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvSwitchUpDown"), {
        property<&C::GetColor, &C::SetColor>(1, QStringLiteral("Color")).help(QStringLiteral("Цвет ручки тумблера")),
        property<&C::GetStatus, &C::SetStatus>(2, QStringLiteral("Status"))
            .help(QStringLiteral("Положение тумблера (включен (true)/выключен (false))")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSwitchUpDownCtrl, "KuvSwitchUpDown", "{0FFB24DB-ACC7-413F-AAF6-2E7B2DEDFCFE}",
                     "{68ED6DC0-2BEF-463E-A187-F43D3CD88E84}", "Kuv.SwitchUpDown.1", "Тумблер №1", 1, 1)
