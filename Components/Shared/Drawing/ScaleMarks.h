#pragma once
// A vertical linear scale beside a drawn column (thermometer, flask, vertical
// slider): the value-to-row mapping, the thinning of the numbered marks, the
// label overlap rule, the minor marks between two numbered marks, and their
// painting. The end value (DigitTo) is at the top row, the start value
// (DigitFrom) at the bottom row.
#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace kuv {

// Relative equality of two scale ends: |a - b| <= 5e-5 * |a + b|.
bool ScaleEndsEqual(float a, float b);

// The value limited to the scale: below the smaller end it becomes that end,
// above the larger end the larger one. A NaN value stays NaN (callers refuse it).
float ClampToScale(float value, float from, float to);

// Float to a pixel row: truncation toward zero, saturated to +-2^24; NaN gives 0.
int TruncRow(double v);

// The mapping of one scale onto rows.
struct VerticalScale {
    float from = 0;    // DigitFrom, at `bottom`
    float to = 10;     // DigitTo, at `top`
    int top = 0;
    int bottom = 0;

    // No span to map onto: ends equal (relative), or not both finite with a finite difference.
    bool flat() const;
    // The row of a value: the middle row on a flat scale, else
    // trunc(top + (bottom - top) * (v - to) / (from - to)).
    int ValueToY(float v) const;
    // The value of a row (the inverse mapping): to + (row - top) / (bottom - top) * (from - to);
    // `to` on a flat scale or when top equals bottom.
    float YToValue(int row) const;
    // Rows per tenth of the scale: ValueToY(2 step) - ValueToY(step), step = (from - to) / 10; 0 when flat.
    int pitch() const;
};

// The thinning of the numbered marks: is slot i (0..10) labelled at this pitch?
bool ScaleSlotLabelled(int pitch, int slot);

// Rows of the minor marks between the rows a and b of two numbered marks
// (d = b - a, n = d / 10; none when n < 2; spacing d / n from a, or from
// a + (d - 10 n) / 2 when d > 70; n - 1 marks).
std::vector<int> ScaleMarkRows(int a, int b);

// The column width left beside the ruler: client width - long mark - gap -
// text width - 4 with the ruler, client width - 10 without (no lower limit here).
int ScaleColumnWidth(int clientWidth, bool rulerVisible, int longMark, int gap, int textWidth);

// The size a label takes with the font (advance width, line height).
QSizeF MeasureLabel(const QFont& font, const QString& text);

// How a scale is drawn.
struct ScaleStyle {
    int markX = 0;          // x of the spine; marks run outward from it
    bool leftward = true;   // ruler left of the column: marks and labels run to the left
    int longMark = 7;       // length of a numbered mark
    int minorMark = 3;      // length of a minor mark (long mark - 4)
    bool spine = true;      // the vertical line from the end row to the start row
    int accuracy = 1;       // FormatByAccuracy index of the labels
    QFont font;
    QPen markPen;           // spine and numbered marks
    QPen minorPen;          // minor marks
    QBrush textBrush;
};

// The scale worked out, ready to paint.
struct ScaleLayout {
    struct Label {
        int slot = 0;
        float value = 0;
        QString text;
        QRectF rect;        // where the text is drawn (left, top, width, height)
    };
    int pitch = 0;                  // no scale when <= 0
    int spineTop = 0, spineBottom = 0;
    std::vector<int> markRows;      // the numbered (long) marks
    std::vector<Label> labels;      // the labels that are drawn
    std::vector<int> minorRows;     // every minor mark
    int limitRow = 0;               // labels above the start value's label end above this row
};

// Lays the scale out (11 slots from the end value down to the start value).
// An empty layout (pitch <= 0) on a flat scale or one without rows.
ScaleLayout LayoutScale(const VerticalScale& scale, const ScaleStyle& style);

// Paints a laid-out scale: spine (when on), numbered marks, labels, minor marks.
void DrawScale(QPainter& p, const ScaleLayout& layout, const ScaleStyle& style);

// The minor marks between rows a and b, horizontal lines of style.minorMark from markX outward.
void DrawScaleMarks(QPainter& p, int a, int b, const ScaleStyle& style);

} // namespace kuv
