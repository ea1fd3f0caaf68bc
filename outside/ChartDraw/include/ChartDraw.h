#pragma once
// What the chart stand-ins share for drawing: colours from COLORREF words, tick
// positions at round steps, and a plot box with its grid and axis labels.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kuv::chart {

// 0x00BBGGRR as an opaque colour.
inline QColor colorOf(std::uint32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// Tick values at a round step (1, 2 or 5 times a power of ten) inside [lo, hi],
// at most about maxTicks of them; none for an empty or not finite range.
std::vector<double> niceTicks(double lo, double hi, int maxTicks);
// A tick's text with as many decimals as the step needs.
QString tickText(double value, double step);

// One axis of a plot box: the shown range and how its ticks read.
struct Axis {
    double lo = 0, hi = 1;
    bool reversed = false;                 // lo at the far end (top of a vertical axis: false)
    std::function<QString(double, double)> label;   // value, step -> text (tickText when empty)
    // The pixel of a value along [from, to].
    double map(double v, double from, double to) const;
};

struct BoxColors {
    QColor back, panel, grid, digits, frame;
};

// Fills the panel, the box and draws the grid lines (gridX: vertical lines at
// the horizontal ticks, gridY: horizontal lines) and the labels around the box.
void drawPlotBox(QPainter& p, const QRectF& box, const Axis& x, const Axis& y, bool gridX, bool gridY,
                 const BoxColors& colors, const QRectF& whole);

// The plot box inside a face of the given size, room left for the labels.
QRectF plotBoxIn(const QRectF& face, int leftRoom = 52, int bottomRoom = 22, int topRoom = 20, int rightRoom = 12);

} // namespace kuv::chart
