/*
 * Works out round tick positions and paints a plot box with its grid, labels and frame.
 * drawPlotBox takes the ticks for each axis from niceTicks, places them with Axis::map and labels
 * them through the axis's own function or tickText. It leaves its font, pen and brush set on the
 * painter.
 */
#include <ChartDraw.h>

#include <QFont>

#include <algorithm>
#include <cmath>

namespace kuv::chart {

std::vector<double> niceTicks(double lo, double hi, int maxTicks) {
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi) || maxTicks < 1) return out;
    if (lo > hi) std::swap(lo, hi);
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span)) return out;
    const double raw = span / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    // Takes the first round step not below raw: for 3 to 97 with 5 ticks, raw is 18.8 and mag 10,
    // so the step is 20 and the ticks are 20, 40, 60 and 80.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * mag;
        if (step >= raw) break;
    }
    if (!(step > 0)) return out;
    // The small tolerance keeps a tick that rounding has pushed just past either end of the range.
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i < 4 * maxTicks + 4; ++i) {
        const double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

QString tickText(double value, double step) {
    int decimals = 0;
    // A step of 0.05 gives ceil(1.30) = 2 decimals and a step of 20 gives none. The 1e-9 stops
    // rounding in the logarithm from adding a decimal at exact powers of ten.
    if (step > 0 && std::isfinite(step)) decimals = std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 9);
    if (std::fabs(value) >= 1e7 || (value != 0 && std::fabs(value) < 1e-6)) return QString::number(value, 'g', 4);
    return QString::number(value, 'f', decimals);
}

// A range of zero width maps to the middle instead of dividing by zero. Values outside the range
// are not clamped and land beyond from or to.
double Axis::map(double v, double from, double to) const {
    const double span = hi - lo;
    double f = span != 0 && std::isfinite(span) ? (v - lo) / span : 0.5;
    if (reversed) f = 1 - f;
    return from + f * (to - from);
}

QRectF plotBoxIn(const QRectF& face, int leftRoom, int bottomRoom, int topRoom, int rightRoom) {
    QRectF r = face.adjusted(leftRoom, topRoom, -rightRoom, -bottomRoom);
    // A face too small for the labels gives up their room: at 60 pixels wide, the default margins
    // would leave -4, so the box becomes 56 wide.
    if (r.width() < 10 || r.height() < 10) r = face.adjusted(2, 2, -2, -2);
    return r;
}

void drawPlotBox(QPainter& p, const QRectF& box, const Axis& x, const Axis& y, bool gridX, bool gridY,
                 const BoxColors& colors, const QRectF& whole) {
    p.fillRect(whole, colors.panel);
    p.fillRect(box, colors.back);
    QFont font = p.font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    const int maxX = std::max(2, int(box.width() / 60));
    const int maxY = std::max(2, int(box.height() / 30));
    const std::vector<double> tx = niceTicks(x.lo, x.hi, maxX), ty = niceTicks(y.lo, y.hi, maxY);
    const double sx = tx.size() > 1 ? tx[1] - tx[0] : 0, sy = ty.size() > 1 ? ty[1] - ty[0] : 0;
    QPen gridPen(colors.grid, 1, Qt::DotLine);
    for (double v : tx) {
        const double px = x.map(v, box.left(), box.right());
        if (gridX) {
            p.setPen(gridPen);
            p.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        }
        p.setPen(colors.digits);
        const QString t = x.label ? x.label(v, sx) : tickText(v, sx);
        p.drawText(QRectF(px - 40, box.bottom() + 3, 80, 14), Qt::AlignHCenter | Qt::AlignTop, t);
    }
    for (double v : ty) {
        // Pixel rows grow downwards, so mapping from bottom to top puts the larger values higher
        // up.
        const double py = y.map(v, box.bottom(), box.top());
        if (gridY) {
            p.setPen(gridPen);
            p.drawLine(QPointF(box.left(), py), QPointF(box.right(), py));
        }
        p.setPen(colors.digits);
        const QString t = y.label ? y.label(v, sy) : tickText(v, sy);
        p.drawText(QRectF(whole.left() + 1, py - 7, box.left() - whole.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter, t);
    }
    p.setPen(QPen(colors.frame, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

} // namespace kuv::chart
