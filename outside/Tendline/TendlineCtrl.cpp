// The trend-graph control "Tendline.TendlineCtrl.1".
#include <TendlineCtrl.h>

#include <ChartDraw.h>

#include <kuv/oletime.h>
#include <kuv/registry.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv::tendline {

namespace {

// Draws evenly spaced samples as a curve over a time axis of OLE dates, on screen and into images.
// Dispatch calls reach the setters, which store what they are given and ask for a repaint; Place
// moves the window instead. WM_PAINT and render() both end in draw(), which works out ticks, value
// range and pixel positions afresh from the stored members. The initialiser here registers the
// class while the library loads, so that a host can create it by its progId.
const bool g_registered = [] {
    registerTendlineControl();
    return true;
}();

QColor inkOn(const QColor& panel) { return panel.lightness() < 110 ? QColor(235, 235, 235) : QColor(20, 20, 20); }

// Clock time of an OLE date, with seconds when the ticks are closer than a minute.
QString clockText(double date, double stepDays) {
    int y, mo, d, h, mi;
    double s;
    if (!oleDateToFields(date, &y, &mo, &d, &h, &mi, &s)) return QString::number(date, 'f', 4);
    // Rounding can give 60, as 59.7 does; it is held at 59 because the minute is already split off
    // and would not be carried.
    const int sec = std::clamp(int(std::lround(s)), 0, 59);
    if (stepDays < 1.0 / 1440)
        return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QChar(u'0')).arg(mi, 2, 10, QChar(u'0')).arg(sec, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(mi, 2, 10, QChar(u'0'));
}

// Ticks of a time axis in days at round clock steps.
std::vector<double> timeTicks(double from, double to, int maxTicks) {
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    std::vector<double> out;
    if (!std::isfinite(from) || !std::isfinite(to) || !(to > from) || maxTicks < 1) return out;
    const double spanSec = (to - from) * 86400;
    double step = steps[std::size(steps) - 1];
    // The first step that fits wins, so the table must stay in rising order. One hour with
    // maxTicks 4: 600 s would give 6 stretches, 900 s gives exactly 4 and is taken; the 1e-6 lets
    // such an exact fit pass despite rounding.
    for (double s : steps)
        if (spanSec / s <= maxTicks + 1e-6) {
            step = s;
            break;
        }
    // Spans too long even for day steps are divided evenly: 100 days with maxTicks 5 exceed 20 day
    // steps, so the ticks come 20 days apart. Ten days keep their day steps.
    if (spanSec / step > 4.0 * maxTicks) step = spanSec / maxTicks;
    const double stepDays = step / 86400;
    // Ticks are whole multiples of the step counted from day 0, not from the left edge, which puts
    // them on round clock times: with 10-minute steps, an axis starting at 45000.51 (12:14:24)
    // begins with 12:20.
    const double first = std::ceil(from / stepDays - 1e-9) * stepDays;
    for (int i = 0; i < 4 * maxTicks + 4; ++i) {
        const double v = first + i * stepDays;
        if (v > to + 1e-12) break;
        out.push_back(v);
    }
    return out;
}

} // namespace

void registerTendlineControl() {
    registerStandinClass<TendlineCtrl>(QString::fromUtf16(TENDLINE_PROGID));
    (void)g_registered;
}

const CLSID& TendlineCtrl::classId() {
    // Parsed on first use: registration calls this during static initialisation, when a constant
    // at file level might not be built yet.
    static const CLSID id = Guid::parse(QString::fromUtf16(TENDLINE_CLSID));
    return id;
}

const DispatchTable& TendlineCtrl::staticDispatchTable() {
    using C = TendlineCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DTendline"), {
        method<&C::TimeAxis>(TL_TIMEAXIS, "SetTimeAxis"),
        method<&C::View>(TL_VIEW, "SetView"),
        method<&C::Limits>(TL_LIMITS, "SetLimits"),
        method<&C::GridColor>(TL_GRIDCOLOR, "SetGridColor"),
        method<&C::BackColor>(TL_BACKCOLOR, "SetBackColor"),
        method<&C::PanelColor>(TL_PANELCOLOR, "SetPanelColor"),
        method<&C::Marks>(TL_MARKS, "ShowMarks"),
        method<&C::Values>(TL_VALUES, "SetValues"),
        method<&C::Place>(TL_PLACE, "Place"),
    });
    return t;
}

std::int32_t TendlineCtrl::TimeAxis(double start, double end, double step) {
    // A new time axis also resets the view to its whole length, so a host that wants a part of it
    // calls SetView afterwards.
    m_start = m_viewFrom = start;
    m_end = m_viewTo = end;
    m_step = step;
    repaint();
    return 0;
}

void TendlineCtrl::Values(Address data, std::int32_t count, std::int32_t mode) {
    // The cap covers the values already stored: appending to 499,990 takes 10 more at most and
    // drops the rest.
    takeSamples(m_values, data, count, mode != 0, kMaxPoints);
    repaint();
}

void TendlineCtrl::Place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { placeWindow(x, y, w, h); }

QImage TendlineCtrl::render(QSize size) const {
    return filledFaceImage(size, QSize(350, 300), QColor(Qt::white), [this](QPainter& p, QSize s) { draw(p, s); });
}

void TendlineCtrl::draw(QPainter& p, QSize size) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0, 0, size.width(), size.height());
    const QColor panel = chart::colorOf(m_panel), ink = inkOn(panel);
    const QRectF box = chart::plotBoxIn(face, 50, 22, 10, 12);
    chart::Axis ax, ay;
    ax.lo = m_viewFrom;
    ax.hi = m_viewTo;
    // The value axis fits the data shown.
    float lo = INFINITY, hi = -INFINITY;
    for (float v : m_values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Without a finite value lo stays above hi and the axis becomes 0 to 1. Otherwise 8 % is added
    // at both ends (0 to 10 becomes -0.8 to 10.8); flat data has no span, so a constant 50 takes a
    // tenth of itself and gives 45 to 55.
    if (lo <= hi) {
        const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(std::fabs(double(lo)) * 0.1, 1.0);
        ay.lo = lo - margin;
        ay.hi = hi + margin;
    } else {
        ay.lo = 0;
        ay.hi = 1;
    }
    const chart::BoxColors colors{chart::colorOf(m_back), panel, chart::colorOf(m_grid), ink, ink};
    p.fillRect(face, panel);
    p.fillRect(box, colors.back);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    QPen gridPen(colors.grid, 1, Qt::DotLine);
    const auto tx = timeTicks(ax.lo, ax.hi, std::max(2, int(box.width() / 70)));
    const double stepDays = tx.size() > 1 ? tx[1] - tx[0] : 1;
    for (double v : tx) {
        const double px = ax.map(v, box.left(), box.right());
        p.setPen(gridPen);
        p.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        p.setPen(ink);
        // Labels at the ends stay inside the face.
        const double left = std::clamp(px - 35, 0.0, std::max(0.0, face.width() - 70));
        const int align = left > px - 35 ? Qt::AlignLeft : left < px - 35 ? Qt::AlignRight : Qt::AlignHCenter;
        p.drawText(QRectF(left, box.bottom() + 3, 70, 14), align | Qt::AlignVCenter, clockText(v, stepDays));
    }
    const auto ty = chart::niceTicks(ay.lo, ay.hi, std::max(2, int(box.height() / 30)));
    const double sy = ty.size() > 1 ? ty[1] - ty[0] : 0;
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
    if (m_values.empty()) return;
    p.save();
    p.setClipRect(box);
    QPainterPath path;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // X comes from the index and the time axis, not from the view: samples outside the view
        // land outside the box, where the clip hides them.
        const QPointF pt(ax.map(m_start + double(i) * m_step, box.left(), box.right()),
                         ay.map(double(m_values[i]), box.bottom(), box.top()));
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    p.setPen(QPen(QColor(200, 40, 30), 1.6));
    p.drawPath(path);
    // Marks end after 2000 values, which bounds the ellipses a long series costs; the line still
    // runs to its end.
    if (m_marks)
        for (std::size_t i = 0; i < m_values.size() && i < 2000; ++i) {
            p.setBrush(QColor(200, 40, 30));
            p.drawEllipse(QPointF(ax.map(m_start + double(i) * m_step, box.left(), box.right()),
                                  ay.map(double(m_values[i]), box.bottom(), box.top())), 2, 2);
        }
    p.restore();
}

LRESULT TendlineCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        paintClient([this](QPainter& p, const QRect& client) { draw(p, client.size()); });
        return 0;
    }
    return Control::windowProc(msg, w, l);
}

} // namespace kuv::tendline
