// The vertical-graph control "Stackview.StackviewCtrl.1".
#include <StackviewCtrl.h>

#include <ChartDraw.h>

#include <kuv/registry.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv::stackview {

namespace {

// Draws an array of samples as a line, value across and position down, with a cursor that reads
// the curve. Automation calls arrive through the dispatch table and change the control's members;
// painting later reads those members to work out the whole picture afresh. VerticalAxis spreads
// the samples over positions while YRange picks the positions in view, and neither adjusts the
// other. The class registers itself during static initialisation, so loading the module is enough.
const bool g_registered = [] {
    registerStackviewControl();
    return true;
}();

// Labels that stay readable on the panel.
QColor inkOn(const QColor& panel) { return panel.lightness() < 110 ? QColor(235, 235, 235) : QColor(20, 20, 20); }

} // namespace

void registerStackviewControl() {
    registerStandinClass<StackviewCtrl>(QString::fromUtf16(STACKVIEW_PROGID));
    (void)g_registered;
}

const CLSID& StackviewCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(STACKVIEW_CLSID));
    return id;
}

const DispatchTable& StackviewCtrl::staticDispatchTable() {
    using C = StackviewCtrl;
    // Built once, on the first call. The quoted names belong to the automation side and often
    // differ from the C++ names, so renaming a method here must leave its string alone.
    static const DispatchTable t(nullptr, QStringLiteral("_DStackview"), {
        method<&C::TimeRange>(SV_TIMERANGE, "SetTimeRange"),
        method<&C::VerticalAxis>(SV_VERTICALAXIS, "SetVerticalAxis"),
        method<&C::XRange>(SV_XRANGE, "SetXRange"),
        method<&C::YRange>(SV_YRANGE, "SetYRange"),
        method<&C::GridColor>(SV_GRIDCOLOR, "SetGridColor"),
        method<&C::BackColor>(SV_BACKCOLOR, "SetBackColor"),
        method<&C::PanelColor>(SV_PANELCOLOR, "SetPanelColor"),
        method<&C::ShowCursor>(SV_SHOWCURSOR, "ShowCursor"),
        method<&C::Values>(SV_VALUES, "SetValues"),
        method<&C::Cursor>(SV_CURSOR, "SetCursor"),
        method<&C::AutoscaleX>(SV_AUTOSCALEX, "AutoscaleX"),
        method<&C::Place>(SV_PLACE, "Place"),
    });
    return t;
}

std::int32_t StackviewCtrl::TimeRange(double start, double end, double step) {
    m_tStart = start;
    m_tEnd = end;
    m_tStep = step;
    return 0;
}

// Returns the distance between neighbouring points, computed from the clamped count: 0 to 40 over
// 5 points gives 10. Fewer than two points have no spacing and give 0.
double StackviewCtrl::VerticalAxis(double first, double last, std::int32_t points) {
    m_first = first;
    m_last = last;
    m_axisPoints = std::clamp(points, 0, kMaxPoints);
    repaint();
    return m_axisPoints > 1 ? (last - first) / (m_axisPoints - 1) : 0.0;
}

void StackviewCtrl::XRange(double lo, double hi) {
    m_xLo = lo;
    m_xHi = hi;
    repaint();
}

void StackviewCtrl::YRange(double lo, double hi) {
    m_yLo = lo;
    m_yHi = hi;
    repaint();
}

void StackviewCtrl::Values(Address data, std::int32_t count, std::int32_t mode) {
    takeSamples(m_values, data, count, mode != 0, kMaxPoints);
    repaint();
}

// Fits the value range to the finite samples only. A NaN or infinity is passed over, so it cannot
// spoil the limits.
void StackviewCtrl::AutoscaleX() {
    float lo = INFINITY, hi = -INFINITY;
    for (float v : m_values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // With no finite sample, lo stays above hi and the old range is kept.
    if (lo <= hi) {
        // Samples from 2 to 10 get a margin of 0.4, so 1.6 to 10.4. Equal samples would give a
        // range of zero width, so the margin comes from the value itself: 100 gives 95 to 105, and
        // 0 gives -0.5 to 0.5.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(double(lo)) * 0.05, 0.5);
        m_xLo = lo - margin;
        m_xHi = hi + margin;
    }
    repaint();
}

void StackviewCtrl::Place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { placeWindow(x, y, w, h); }

// With an axis of 0 to 40 over 5 points, sample 2 lies at 20, and a sample past the last point
// carries on at the same spacing. Without a usable axis the samples sit one unit apart from
// m_first.
double StackviewCtrl::positionOf(std::size_t i) const {
    if (m_axisPoints > 1) return m_first + (m_last - m_first) * double(i) / double(m_axisPoints - 1);
    return m_first + double(i);
}

QImage StackviewCtrl::render(QSize size) const {
    return filledFaceImage(size, QSize(220, 480), QColor(Qt::white), [this](QPainter& p, QSize s) { draw(p, s); });
}

void StackviewCtrl::draw(QPainter& p, QSize size) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0, 0, size.width(), size.height());
    const QColor panel = chart::colorOf(m_panel), ink = inkOn(panel);
    // The click handler in windowProc builds its box from the same four insets. Change both
    // together, or clicks land beside the drawn positions.
    const QRectF box = chart::plotBoxIn(face, 46, 8, 22, 10);
    chart::Axis ax, ay;
    ax.lo = m_xLo;
    ax.hi = m_xHi;
    ay.lo = m_yLo;
    ay.hi = m_yHi;
    ay.reversed = true;   // depth grows downwards
    // The value labels go on top: draw the box with its labels, then move the X labels up.
    chart::BoxColors colors{chart::colorOf(m_back), panel, chart::colorOf(m_grid), ink, ink};
    p.fillRect(face, panel);
    p.fillRect(box, colors.back);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    QPen gridPen(colors.grid, 1, Qt::DotLine);
    // Asks for about one tick per 50 pixels, at least two: a box 300 pixels wide asks for 6.
    const auto tx = chart::niceTicks(ax.lo, ax.hi, std::max(2, int(box.width() / 50)));
    const auto ty = chart::niceTicks(ay.lo, ay.hi, std::max(2, int(box.height() / 30)));
    const double sx = tx.size() > 1 ? tx[1] - tx[0] : 0, sy = ty.size() > 1 ? ty[1] - ty[0] : 0;
    for (double v : tx) {
        const double px = ax.map(v, box.left(), box.right());
        p.setPen(gridPen);
        p.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        p.setPen(ink);
        p.drawText(QRectF(px - 30, box.top() - 17, 60, 14), Qt::AlignCenter, chart::tickText(v, sx));
    }
    for (double v : ty) {
        const double py = ay.map(v, box.bottom(), box.top());
        p.setPen(gridPen);
        p.drawLine(QPointF(box.left(), py), QPointF(box.right(), py));
        p.setPen(ink);
        p.drawText(QRectF(1, py - 7, box.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter, chart::tickText(v, sy));
    }
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);

    p.save();
    // Samples and cursor may lie outside the ranges in view; the clip keeps them off the labels
    // until restore.
    p.setClipRect(box);
    if (!m_values.empty()) {
        QPainterPath path;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            const QPointF pt(ax.map(double(m_values[i]), box.left(), box.right()),
                             ay.map(positionOf(i), box.bottom(), box.top()));
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.setPen(QPen(QColor(0, 70, 200), 1.6));
        p.drawPath(path);
    }
    if (m_showCursor) {
        const double py = ay.map(double(m_cursor), box.bottom(), box.top());
        p.setPen(QPen(QColor(220, 30, 30), 1.2, Qt::DashLine));
        p.drawLine(QPointF(box.left(), py), QPointF(box.right(), py));
        QString text = QString::number(m_cursor);
        if (!m_values.empty()) {
            // The value at the point nearest the cursor.
            std::size_t best = 0;
            double bestD = INFINITY;
            // Scans every sample, so it also works when positions run downwards. The strict
            // comparison keeps the earlier of two equally near points: with positions 0, 10 and
            // 20, a cursor at 15 reads the one at 10.
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                const double d = std::fabs(positionOf(i) - m_cursor);
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            text += QStringLiteral(": ") + QString::number(double(m_values[best]), 'g', 5);
        }
        p.setPen(QColor(220, 30, 30));
        p.drawText(QRectF(box.left() + 4, py - 15, box.width() - 8, 14), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    p.restore();
}

LRESULT StackviewCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) { draw(p, client.size()); });
        return 0;
    case WM_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd())) return 0;
        QRect client;
        GetClientRect(hwnd(), &client);
        const QRectF box = chart::plotBoxIn(QRectF(client), 46, 8, 22, 10);
        // The top of the box is m_yLo, matching the reversed axis in draw. In a view of 0 to 40, a
        // click a quarter of the way down gives 10. Clicks outside the box extrapolate beyond the
        // range. The floor of 1.0 avoids dividing by zero in a collapsed window.
        const double f = (GET_Y_LPARAM(l) - box.top()) / std::max(1.0, box.height());
        const double v = m_yLo + f * (m_yHi - m_yLo);
        // The cursor is a whole number, so 12.7 becomes 12. The finite test and the clamp keep the
        // conversion within what an int can hold; otherwise its result would be undefined.
        if (std::isfinite(v)) m_cursor = int(std::clamp(v, -2.0e9, 2.0e9));
        m_showCursor = true;
        repaint();
        return 0;
    }
    default:
        return Control::windowProc(msg, w, l);
    }
}

} // namespace kuv::stackview
