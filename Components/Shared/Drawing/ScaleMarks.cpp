/*
 * Maps scale values to pixel rows and turns a scale into a painted ruler in two stages.
 * LayoutScale does the measuring and decides which marks and labels survive, taking its rows from
 * ValueToY; DrawScale then paints the finished ScaleLayout, so both must be given the same
 * ScaleStyle. A flat scale, or one whose bottom is not below its top, yields a pitch of 0 or less,
 * and both stages stop on it. Nothing is kept between calls.
 */
#include "ScaleMarks.h"

#include "DrawingHelpers.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kuv {

bool ScaleEndsEqual(float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
    // Computed in double so that the sum of two large floats cannot overflow. For 1000 and 1000.05
    // the limit is about 0.1, so they count as equal; 1000 and 1000.2 do not.
    return std::fabs(double(a) - double(b)) <= 5e-5 * std::fabs(double(a) + double(b));
}

float ClampToScale(float value, float from, float to) {
    const float lo = std::fmin(from, to), hi = std::fmax(from, to);
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

int TruncRow(double v) {
    constexpr double limit = double(1 << 24);
    // NaN and range are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v >= limit) return 1 << 24;
    if (v <= -limit) return -(1 << 24);
    return int(v);
}

bool VerticalScale::flat() const {
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(from - to)) return true;
    return ScaleEndsEqual(to, from);
}

// With top 10, bottom 110, from 0 and to 10, the value 7.5 gives 10 + 100 * (-2.5) / (-10), row
// 35.
int VerticalScale::ValueToY(float v) const {
    if (flat()) return (bottom + top) / 2;
    // The arithmetic in single precision, as the members are kept.
    const float row = float(top) + float(bottom - top) * (v - to) / (from - to);
    return TruncRow(row);
}

float VerticalScale::YToValue(int row) const {
    if (flat() || bottom == top) return to;
    return to + float(row - top) / float(bottom - top) * (from - to);
}

int VerticalScale::pitch() const {
    if (flat()) return 0;
    const float step = (from - to) / 10.0f;
    // The two values may lie outside the scale; the mapping is linear, so their distance holds
    // there too, give or take a row of truncation.
    return ValueToY(2.0f * step) - ValueToY(step);
}

bool ScaleSlotLabelled(int pitch, int slot) {
    // Above 10 rows per slot every slot is marked, from 6 to 10 the even ones, from 2 to 5 slots
    // 0, 5 and 10, below that just the two ends.
    return pitch > 10 || (pitch > 5 && slot % 2 == 0) || (pitch > 1 && slot % 5 == 0) || slot == 0 || slot == 10;
}

std::vector<int> ScaleMarkRows(int a, int b) {
    std::vector<int> rows;
    const int d = b - a;
    const int n = d / 10;
    if (n < 2) return rows;
    const int spacing = d / n;
    // The remainder of a long gap is split between both sides: d = 75 gives n = 7, spacing 10 and
    // a start at a + 2, so the rows are a + 12 to a + 62.
    const int first = d <= 70 ? a : a + (d - 10 * n) / 2;
    rows.reserve(std::size_t(n - 1));
    for (int k = 1; k < n; ++k) rows.push_back(first + k * spacing);
    return rows;
}

int ScaleColumnWidth(int clientWidth, bool rulerVisible, int longMark, int gap, int textWidth) {
    return rulerVisible ? clientWidth - longMark - gap - textWidth - 4 : clientWidth - 10;
}

QSizeF MeasureLabel(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    return {fm.horizontalAdvance(text), fm.height()};
}

ScaleLayout LayoutScale(const VerticalScale& scale, const ScaleStyle& style) {
    ScaleLayout l;
    l.pitch = scale.pitch();
    if (l.pitch <= 0) return l;
    const float step = (scale.from - scale.to) / 10.0f;
    l.spineTop = scale.ValueToY(scale.to);
    l.spineBottom = scale.ValueToY(scale.from);
    const qreal startHeight = MeasureLabel(style.font, FormatByAccuracy(scale.from, style.accuracy)).height();
    const qreal limit = qreal(scale.ValueToY(scale.from)) - startHeight / 2;
    l.limitRow = TruncRow(limit);
    qreal lastBottom = 0;
    float v = scale.to;
    for (int i = 0; i <= 10; ++i) {
        const int y = scale.ValueToY(v);
        if (ScaleSlotLabelled(l.pitch, i)) {
            l.markRows.push_back(y);
            ScaleLayout::Label label;
            label.slot = i;
            label.value = v;
            label.text = FormatByAccuracy(v, style.accuracy);
            const QSizeF size = MeasureLabel(style.font, label.text);
            const qreal x = style.leftward ? qreal(style.markX - style.longMark) - size.width()
                                           : qreal(style.markX + style.longMark);
            label.rect = QRectF(x, qreal(y) - size.height() / 2, size.width(), size.height());
            // Labels are taken greedily from the top: one that overlaps the last kept label, or
            // reaches into the start value's label, is dropped while its mark stays. Slot 10 skips
            // the test, so the start value is labelled whatever was kept above it.
            if (i == 10 || (label.rect.top() >= lastBottom && label.rect.bottom() <= limit)) {
                lastBottom = label.rect.bottom();
                l.labels.push_back(std::move(label));
            }
        }
        if (i < 10) {
            const std::vector<int> minor = ScaleMarkRows(y, scale.ValueToY(v + step));
            l.minorRows.insert(l.minorRows.end(), minor.begin(), minor.end());
        }
        v += step;
    }
    return l;
}

namespace {

// A horizontal mark of `length` from x outward, on the whole pixel row y.
void markLine(QPainter& p, int x, int y, int length, bool leftward) {
    const qreal yc = y + 0.5;
    p.drawLine(QPointF(x + 0.5, yc), QPointF(x + 0.5 + (leftward ? -length : length), yc));
}

} // namespace

void DrawScaleMarks(QPainter& p, int a, int b, const ScaleStyle& style) {
    p.setPen(style.minorPen);
    for (int y : ScaleMarkRows(a, b)) markLine(p, style.markX, y, style.minorMark, style.leftward);
}

void DrawScale(QPainter& p, const ScaleLayout& l, const ScaleStyle& style) {
    if (l.pitch <= 0) return;
    p.save();
    p.setPen(style.markPen);
    if (style.spine)
        p.drawLine(QPointF(style.markX + 0.5, l.spineTop + 0.5), QPointF(style.markX + 0.5, l.spineBottom + 0.5));
    for (int y : l.markRows) markLine(p, style.markX, y, style.longMark, style.leftward);
    p.setPen(style.minorPen);
    for (int y : l.minorRows) markLine(p, style.markX, y, style.minorMark, style.leftward);
    p.setFont(style.font);
    p.setPen(QPen(style.textBrush, 1));
    for (const ScaleLayout::Label& label : l.labels)
        p.drawText(label.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, label.text);
    p.restore();
}

} // namespace kuv
