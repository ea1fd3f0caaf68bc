// The vertical scale shared by the thermometer, the flask and the vertical
// slider: mapping, thinning, minor marks, label overlap and painting.
#include <DrawingHelpers.h>
#include <ScaleMarks.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;

namespace {

// Non-finite ends or values reach the scale as ordinary floats, so the cases below pin an answer
// for them as well.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The value `from` belongs to the row `bottom` and `to` to the row `top`, since rows grow
// downward: 0 to 10 over rows 27 to 471 puts 10 on row 27. Passing from > to gives the inverted
// scale.
VerticalScale scale(float from, float to, int top, int bottom) {
    VerticalScale s;
    s.from = from;
    s.to = to;
    s.top = top;
    s.bottom = bottom;
    return s;
}

// Both pens start out equal, so a test that must tell minor marks from long ones replaces minorPen
// itself.
ScaleStyle style(int markX, bool leftward, float points = 8) {
    ScaleStyle st;
    st.markX = markX;
    st.leftward = leftward;
    st.font = MakeFont(points, 2);
    st.markPen = QPen(Qt::black, 1);
    st.minorPen = st.markPen;
    st.textBrush = QBrush(Qt::black);
    return st;
}

} // namespace

TEST(ScaleMarks, ValueToYAndItsInverse) {
    struct Case { float from, to; int top, bottom; float value; int row; };
    // Rows are rounded from the exact proportion: 9 lies 444 * 1/10 = 44.4 rows below row 27, at
    // 71.4, so row 71. Ends that are equal, nearly equal or not finite give the middle row, (27 +
    // 471) / 2 = 249, whatever the value. A NaN value on a good scale gives the top row. Values
    // outside the ends are not held to the scale; only a huge one stops, at 2^24 rows.
    const Case cases[] = {
        {0, 10, 27, 471, 10, 27},   {0, 10, 27, 471, 0, 471},  {0, 10, 27, 471, 5, 249},
        {0, 10, 27, 471, 9, 71},    {0, 10, 27, 471, 7, 160},  {10, 0, 27, 471, 10, 471},
        {10, 0, 27, 471, 3, 160},   {-1, 1, 0, 100, 0, 50},    {-1, 1, 0, 100, -1, 100},
        {2, 2, 27, 471, 2, 249},    {2, 2, 27, 471, -50, 249}, {1000, 1000.01f, 0, 100, 1000, 50},
        {kNaN, 10, 0, 100, 3, 50},  {0, kInf, 0, 100, 3, 50},  {-3e38f, 3e38f, 0, 100, 0, 50},
        {0, 10, 40, 40, 5, 40},     {0, 10, 0, 100, kNaN, 0},  {0, 10, 0, 100, 1e30f, -(1 << 24)},
    };
    for (const Case& k : cases) {
        const VerticalScale s = scale(k.from, k.to, k.top, k.bottom);
        EXPECT_EQ(s.ValueToY(k.value), k.row) << k.from << ".." << k.to << " rows " << k.top << "-" << k.bottom
                                              << " value " << k.value;
    }
    const VerticalScale s = scale(0, 10, 27, 471);
    EXPECT_FLOAT_EQ(s.YToValue(27), 10.0f);
    EXPECT_FLOAT_EQ(s.YToValue(471), 0.0f);
    EXPECT_FLOAT_EQ(s.YToValue(249), 5.0f);
    EXPECT_FLOAT_EQ(scale(10, 0, 0, 100).YToValue(25), 2.5f);
    EXPECT_FLOAT_EQ(scale(3, 3, 0, 100).YToValue(70), 3.0f) << "a flat scale answers its end";
    EXPECT_FLOAT_EQ(scale(0, 10, 50, 50).YToValue(70), 10.0f) << "no rows: no division by zero";
    // The pitch is the whole number of rows between numbered marks: 444 / 10 = 44. Equal ends or a
    // single row give 0, which callers can read as nothing to lay out.
    EXPECT_EQ(s.pitch(), 44);
    EXPECT_EQ(scale(2, 2, 0, 500).pitch(), 0);
    EXPECT_EQ(scale(0, 10, 60, 60).pitch(), 0);
}

TEST(ScaleMarks, ClampEqualityAndColumnWidth) {
    struct Clamp { float v, from, to, out; };
    // The ends may come in either order: 12 on a 10 to 0 scale still becomes 10. Infinities stop
    // at the nearer end.
    const Clamp clamps[] = {{12, 0, 10, 10}, {-3, 0, 10, 0}, {12, 10, 0, 10}, {-3, 10, 0, 0}, {4, 0, 10, 4},
                            {kInf, 0, 10, 10}, {-kInf, 0, 10, 0}, {7, 3, 3, 3}};
    for (const Clamp& k : clamps) EXPECT_FLOAT_EQ(ClampToScale(k.v, k.from, k.to), k.out) << k.v;
    // NaN passes through the clamp unchanged and needs isnan, because NaN compares unequal even to
    // itself.
    EXPECT_TRUE(std::isnan(ClampToScale(kNaN, 0, 10)));

    EXPECT_TRUE(ScaleEndsEqual(0, 0));
    // The tolerance grows with the size of the ends: 0.01 counts as equal near 1000, while a
    // millionth away from 0 does not.
    EXPECT_TRUE(ScaleEndsEqual(1000, 1000.01f));
    EXPECT_FALSE(ScaleEndsEqual(0, 1e-6f));
    EXPECT_FALSE(ScaleEndsEqual(10, kInf));
    // Two equal infinities need to match directly; their difference is NaN and would fail a
    // tolerance test.
    EXPECT_TRUE(ScaleEndsEqual(kInf, kInf));

    struct Width { int client; bool ruler; int longMark, gap, text, out; };
    // With the ruler, the text, the long mark and two gaps are taken off: 90 - 20 - 7 - 2 * 4 =
    // 55. The result is not held at zero, so a client area of 20 gives -25 and the caller has to
    // cope with a negative width.
    const Width widths[] = {{90, true, 7, 4, 20, 55}, {90, false, 7, 4, 20, 80}, {20, true, 7, 4, 30, -25}};
    for (const Width& k : widths)
        EXPECT_EQ(ScaleColumnWidth(k.client, k.ruler, k.longMark, k.gap, k.text), k.out) << k.client;
}

TEST(ScaleMarks, ThinningOfTheNumberedMarks) {
    struct Case { int pitch; std::vector<int> labelled; };
    // The cases sit on both sides of each threshold: from 11 rows every slot is labelled, from 6
    // the even slots and the middle one, from 2 the ends and the middle, and below that the ends
    // alone. Slots 0 and 10 are labelled at every pitch here, even a negative one.
    const Case cases[] = {
        {44, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {10, {0, 2, 4, 5, 6, 8, 10}}, {6, {0, 2, 4, 5, 6, 8, 10}}, {5, {0, 5, 10}}, {2, {0, 5, 10}},
        {1, {0, 10}}, {0, {0, 10}}, {-4, {0, 10}},
    };
    for (const Case& k : cases) {
        std::vector<int> got;
        for (int i = 0; i <= 10; ++i)
            if (ScaleSlotLabelled(k.pitch, i)) got.push_back(i);
        EXPECT_EQ(got, k.labelled) << "pitch " << k.pitch;
    }
}

TEST(ScaleMarks, MinorMarkRows) {
    struct Case { int a, b; std::vector<int> rows; };
    // A gap under 20 rows gets no minor marks, 20 to 29 one in the middle, 44 and 45 three at
    // quarters. Wider gaps step by 10 and share the remainder between both ends: 75 rows leave 5
    // over, so the first mark is at 100 + 10 + 2 = 112 and the last at 162, 13 rows short of the
    // end.
    const Case cases[] = {
        {0, 44, {11, 22, 33}}, {0, 45, {11, 22, 33}}, {100, 119, {}}, {0, 20, {10}}, {0, 29, {14}},
        {0, 70, {10, 20, 30, 40, 50, 60}}, {100, 175, {112, 122, 132, 142, 152, 162}}, {0, 95, {12, 22, 32, 42, 52, 62, 72, 82}},
        {50, 40, {}}, {5, 5, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(ScaleMarkRows(k.a, k.b), k.rows) << k.a << "-" << k.b;
}

TEST(ScaleMarks, LayoutOfAFullScale) {
    const ScaleLayout l = LayoutScale(scale(0, 10, 27, 471), style(60, true));
    EXPECT_EQ(l.pitch, 44);
    EXPECT_EQ(l.spineTop, 27);
    EXPECT_EQ(l.spineBottom, 471);
    // Each row is mapped from its own value, not added up from the pitch: slot 3 is at 160, where
    // three pitches of 44 would give 159.
    EXPECT_EQ(l.markRows, (std::vector<int>{27, 71, 115, 160, 204, 249, 293, 337, 382, 426, 471}));
    ASSERT_EQ(l.labels.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        const auto& label = l.labels[std::size_t(i)];
        // Slot 0 is the top row, so the texts count down from the value of `to`.
        EXPECT_EQ(label.text, FormatByAccuracy(float(10 - i), 1));
        EXPECT_NEAR(label.rect.center().y(), l.markRows[std::size_t(i)], 0.01);
        EXPECT_NEAR(label.rect.right(), 60 - 7, 0.01) << "left of the mark";
    }
    // Ten gaps of 44 or 45 rows hold three minor marks each.
    EXPECT_EQ(l.minorRows.size(), 30u);
    EXPECT_EQ(std::vector<int>(l.minorRows.begin(), l.minorRows.begin() + 3), (std::vector<int>{38, 49, 60}));

    // Ruler on the right: labels start at the mark's end; the inverted scale runs 0 to 10 downward.
    const ScaleLayout r = LayoutScale(scale(10, 0, 27, 471), style(20, false));
    ASSERT_EQ(r.labels.size(), 11u);
    EXPECT_EQ(r.labels.front().text, QStringLiteral("0.0"));
    EXPECT_EQ(r.labels.back().text, QStringLiteral("10.0"));
    // 20 + 7: the label begins where the 7-pixel long mark ends.
    for (const auto& label : r.labels) EXPECT_DOUBLE_EQ(label.rect.left(), 27.0);
    EXPECT_EQ(r.markRows, l.markRows);

    // Flat scales and scales without rows lay out nothing.
    EXPECT_EQ(LayoutScale(scale(3, 3, 27, 471), style(60, true)).pitch, 0);
    EXPECT_TRUE(LayoutScale(scale(0, kNaN, 27, 471), style(60, true)).markRows.empty());
    EXPECT_TRUE(LayoutScale(scale(0, 10, 80, 60), style(60, true)).labels.empty());
}

TEST(ScaleMarks, OverlappingLabelsAreSkippedAndTheStartLabelStays) {
    // 20-point labels (about 30 pixels high) on a 20-pixel pitch.
    const ScaleLayout l = LayoutScale(scale(0, 100, 40, 240), style(100, true, 20));
    // At this pitch thinning would label all the slots, so any label missing below was dropped for
    // overlap.
    ASSERT_EQ(l.pitch, 20);
    EXPECT_EQ(l.markRows.size(), 11u) << "every slot keeps its long mark";
    ASSERT_GE(l.labels.size(), 2u);
    EXPECT_LT(l.labels.size(), 11u);
    EXPECT_EQ(l.labels.front().slot, 0);
    // Slot 10 is the `from` end. Its label is kept at the cost of its neighbours: the loop below
    // checks that the labels between the ends stop at limitRow, with one pixel of tolerance.
    EXPECT_EQ(l.labels.back().slot, 10);
    for (std::size_t i = 1; i < l.labels.size(); ++i) {
        EXPECT_GE(l.labels[i].rect.top(), l.labels[i - 1].rect.bottom() - 1e-9) << l.labels[i].slot;
        if (i + 1 < l.labels.size()) EXPECT_LE(l.labels[i].rect.bottom(), l.limitRow + 1) << l.labels[i].slot;
    }
    // A label cut by the top of the image (its top above row 0) is not drawn.
    const ScaleLayout top = LayoutScale(scale(0, 10, 0, 440), style(100, true));
    EXPECT_NE(top.labels.front().slot, 0);
}

TEST(ScaleMarks, PaintsSpineMarksAndLabels) {
    QImage img(120, 500, QImage::Format_ARGB32);
    img.fill(Qt::white);
    ScaleStyle st = style(80, true);
    st.minorPen = QPen(Qt::blue, 1);
    const ScaleLayout l = LayoutScale(scale(0, 10, 27, 471), st);
    {
        QPainter p(&img);
        DrawScale(p, l, st);
    }
    // Pure blue also counts as dark here, with a gray of 255 * 5 / 32 = 39, so the minor mark's
    // colour is compared exactly instead.
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 100; };
    EXPECT_TRUE(dark(80, 100)) << "spine";
    EXPECT_TRUE(dark(76, 71)) << "long mark";
    // Row 100 falls between the minor marks at 93 and 104, so nothing but the spine can colour it.
    EXPECT_FALSE(dark(70, 100)) << "nothing beside the spine between marks";
    EXPECT_EQ(img.pixel(78, 38), QColor(Qt::blue).rgb()) << "minor mark";
    EXPECT_FALSE(dark(74, 38)) << "minor marks are 3 pixels";
    int ink = 0;
    // Columns stop at 71, short of the long mark that starts 7 pixels left of the spine, so only
    // label text is counted.
    for (int y = 63; y < 80; ++y)
        for (int x = 0; x < 72; ++x) ink += dark(x, y) ? 1 : 0;
    EXPECT_GT(ink, 5) << "the label of 9.0 beside its mark";
    // Without the spine only the marks.
    QImage bare(120, 500, QImage::Format_ARGB32);
    bare.fill(Qt::white);
    st.spine = false;
    {
        QPainter p(&bare);
        // The same layout is painted again: the spine is switched by the style at painting time
        // and needs no new layout.
        DrawScale(p, l, st);
    }
    EXPECT_GT(qGray(bare.pixel(80, 100)), 200);
}
