// The sliders' arithmetic: steps, rounding, the horizontal scale and its ruler.
#include <SliderMath.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv::slider;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Labels 6 pixels per character.
int measure(const QString& text) { return int(text.size()) * 6; }

// The scale of a 500 pixel wide slider with the default 25 pixel buttons.
HorScale scale500(float from, float to, bool log) {
    // The scale runs from pixel 27 to 27 + 444 = 471. UpdateRatio() comes last because the ratio
    // depends on the ends and the length; whoever changes those afterwards on a logarithmic scale
    // has to call it again.
    HorScale s;
    s.from = from;
    s.to = to;
    s.log = log;
    s.left = 27;
    s.length = 444;
    s.UpdateRatio();
    return s;
}

std::vector<float> markValues(const HorRuler& r) {
    std::vector<float> v;
    for (const HorRuler::Mark& m : r.marks) v.push_back(m.value);
    return v;
}

} // namespace

TEST(SliderMath, RoundToOneSignificantDigit) {
    struct Case { float in, out; };
    // A positive half goes up (150 to 200), and rounding may carry into a new digit (9.6 to 10). A
    // negative number moves toward zero: -3.7 gives -3, as adding a half and cutting does.
    // Infinite and undefined input gives 0, while values close to the limits of a float keep their
    // size.
    const Case cases[] = {{53, 50},     {150, 200},  {0.73f, 0.7f}, {0.099f, 0.1f}, {9.6f, 10}, {-3.7f, -3},
                          {7.297f, 7},  {12.39f, 10}, {1, 1},       {10, 10},        {0, 0},    {kInf, 0},
                          {-kInf, 0},   {kNaN, 0},    {1e-30f, 1e-30f}, {3.4e38f, 3e38f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(RoundToSignificant(c.in, 1), c.out) << c.in;
}

TEST(SliderMath, DecadeStepDownAndUp) {
    struct Case { float v, down, up; };
    // The step is a tenth of the decade the value lies in: 5 gives 0.1. Exactly on a power of ten
    // the direction decides, since the values below belong to the smaller decade: from 10 it is
    // 0.1 downward but 1 upward.
    const Case cases[] = {{10, 0.1f, 1},     {5, 0.1f, 0.1f},       {0.5f, 0.01f, 0.01f}, {1, 0.01f, 0.1f},
                          {4, 0.1f, 0.1f},    {0.9f, 0.01f, 0.01f},  {100, 1, 10},         {0.02f, 0.001f, 0.001f},
                          // No exponent for these: the step is 0, explicitly.
                          {0, 0, 0},          {-5, 0, 0},            {kInf, 0, 0},         {kNaN, 0, 0},
                          {-kInf, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DecadeStep(c.v, false), c.down) << c.v;
        EXPECT_FLOAT_EQ(DecadeStep(c.v, true), c.up) << c.v;
    }
}

// Where the decade step is 0, for zero and negative values, one per cent of the range takes its
// place: 20 wide gives 0.2. The sign follows the direction of the range, so on 50 to 0 the step
// upward from 0 is -0.5.
TEST(SliderMath, ButtonStepsFallBackToTheRangeAndFollowItsDirection) {
    EXPECT_FLOAT_EQ(ButtonStep(5, false, 0, 10), 0.1f);
    EXPECT_FLOAT_EQ(ButtonStep(5, false, 10, 0), -0.1f);
    EXPECT_FLOAT_EQ(ButtonStep(0, true, 0, 10), 0.1f) << "1 % of the range at 0";
    EXPECT_FLOAT_EQ(ButtonStep(-3, true, -10, 10), 0.2f);
    EXPECT_FLOAT_EQ(ButtonStep(0, true, 50, 0), -0.5f);
}

TEST(SliderMath, GrowingTheStep) {
    struct Case { float step, from, to, out; };
    // A step below a billionth of the range grows: 0.00001 over 5000000 becomes 0.01, and 1e-12
    // over 2010 becomes 1e-5. A step of 0 stays 0, and the tolerance of that row is 0 too, so it
    // must match exactly.
    const Case cases[] = {{0.00001f, 0, 5000000, 0.01f}, {0, 0, 5000000, 0}, {0.5f, 0, 10, 0.5f},
                          {1e-12f, -2000, 10, 1e-5f}};
    for (const Case& c : cases) EXPECT_NEAR(GrowStep(c.step, c.from, c.to), c.out, c.out * 1e-5) << c.step;
    // Ends that are not finite end the growth too.
    EXPECT_TRUE(std::isinf(GrowStep(1, 0, kInf)) || GrowStep(1, 0, kInf) > 1e30f);
    // Comparisons with a NaN limit are false, so the step is left as it was.
    EXPECT_FLOAT_EQ(GrowStep(1, 0, kNaN), 1);
}

TEST(SliderMath, LinearScaleOfWidth500) {
    const HorScale s = scale500(0, 10, false);
    EXPECT_EQ(s.right(), 471);
    struct Case { float v; int x; };
    // Pixels are cut, not rounded: 9 lies at 27 + 399.6 and gives 426. Values outside the range
    // are not held back: 20 gives 915 and -5 gives -195, so a caller that needs a place on the
    // scale has to clamp first.
    for (const Case& c : {Case{0, 27}, Case{5, 249}, Case{10, 471}, Case{1, 71}, Case{3, 160}, Case{9, 426},
                          Case{-5, -195}, Case{20, 915}})
        EXPECT_EQ(s.ValueToPixel(c.v), c.x) << c.v;
    EXPECT_EQ(s.ValueToPixel(5) - 20 / 2, 239) << "the cursor of width 20 starts at 239";
    // The value under the cursor centre.
    struct Back { int c; float v; };
    // PixelToValue() takes the left edge of the cursor and its width: edge 128 with width 20 has
    // its centre at 138, and 111 / 444 x 10 is 2.5.
    for (const Back& b : {Back{239, 5}, Back{17, 0}, Back{461, 10}, Back{128, 2.5f}})
        EXPECT_NEAR(s.PixelToValue(b.c, 20), b.v, 1e-5f) << b.c;
    // Equal ends: the middle, whatever the value.
    const HorScale flat = scale500(3, 3, false);
    // With equal ends there is nothing to divide by; the answer is 27 + 444 / 2 = 249.
    for (float v : {-100.0f, 3.0f, 1e9f}) EXPECT_EQ(flat.ValueToPixel(v), 249);
}

TEST(SliderMath, LogarithmicScaleKeepsItsTwoLengths) {
    const HorScale s = scale500(1, 1000, true);
    struct Case { float v; int exact; };
    for (const Case& c : {Case{1, 27}, Case{10, 175}, Case{100, 323}, Case{1000, 471}})
        EXPECT_NEAR(s.ValueToPixel(c.v), c.exact, 1) << c.v;
    // The pixel ratio spans N - 1 pixels, ValueToPixel N: the value at R is above the end.
    EXPECT_NEAR(s.ratio, std::exp(std::log(1000.0) / 443), 1e-6);
    // 471 is 444 steps of the ratio away from the start, one more than the 443 that lead to 1000,
    // so it yields about 1015.7. Pixel 470 gives 1000.
    EXPECT_NEAR(s.ValueAtPixel(471), std::pow(1000.0, 444.0 / 443.0), 0.05);
    EXPECT_NEAR(s.ValueAtPixel(470), 1000.0, 0.05);
    EXPECT_FLOAT_EQ(s.ValueAtPixel(27), 1);
}

TEST(SliderMath, ShortScalesDivideByNothing) {
    // At a length of 1 the N - 1 of the ratio becomes 0, and below that it turns negative. A ratio
    // of 1 keeps the logarithmic values finite in these cases.
    for (int n : {1, 0, -3}) {
        EXPECT_FLOAT_EQ(HorScale::PixelRatio(1, 1000, n), 1) << n;
        HorScale s = scale500(1, 1000, true);
        s.length = n;
        s.UpdateRatio();
        EXPECT_TRUE(std::isfinite(s.ValueAtPixel(40))) << n;
        EXPECT_EQ(s.ValueToPixel(10), n <= 0 ? 27 : s.ValueToPixel(10));
        s.log = false;
        // Without any length, each linear pixel stands for the start of the range.
        if (n <= 0) EXPECT_FLOAT_EQ(s.ValueAtPixel(40), 1);
    }
}

TEST(SliderMath, LinearRulerOfWidth500) {
    const HorRuler r = LayoutHorRuler(scale500(0, 10, false), 1, measure);
    EXPECT_EQ(r.intervals, 10);
    EXPECT_EQ(r.pitch, 44);
    // Marks are placed from their values and not by adding up the pitch: the fourth is at 160,
    // while 27 + 3 x 44 would be 159, and the last would miss 471 by four pixels.
    const int xs[] = {27, 71, 115, 160, 204, 249, 293, 337, 382, 426, 471};
    ASSERT_EQ(r.marks.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        const HorRuler::Mark& m = r.marks[std::size_t(i)];
        EXPECT_EQ(m.x, xs[i]) << i;
        EXPECT_TRUE(m.drawn);
        EXPECT_TRUE(m.labelled) << i;
        EXPECT_EQ(m.text, QString::asprintf("%.1f", double(i))) << i;
    }
    ASSERT_EQ(r.minorX.size(), 30u);
    // Three minor lines follow each mark but the last, at a quarter of the pitch: 44 / 4 = 11
    // pixels apart.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.minorX[std::size_t(3 * i + k)], xs[i] + 11 * (k + 1)) << i << " " << k;
    EXPECT_EQ(r.baselineFrom, 27);
    EXPECT_EQ(r.baselineTo, 471);
}

TEST(SliderMath, LabelsThatStickOutAreLeftOutButTheEndLabel) {
    // 60 pixels a label: the first sticks out on the left, the ninth reaches into the last.
    const HorRuler r = LayoutHorRuler(scale500(0, 10, false), 1, [](const QString&) { return 60; });
    // Labels are centred, so half a width counts on each side. The first would begin at 27 - 30 =
    // -3. The label of the last mark is kept and sets the limit of 441 for those before it; 426 +
    // 30 = 456 passes that.
    EXPECT_EQ(r.labelLimit, 471 - 30);
    EXPECT_FALSE(r.marks[0].labelled);
    EXPECT_TRUE(r.marks[1].labelled);
    EXPECT_FALSE(r.marks[9].labelled) << "426 + 30 passes the limit";
    EXPECT_TRUE(r.marks[10].labelled);
}

TEST(SliderMath, RulerThinning) {
    struct Case { int length; int pitch; std::vector<int> drawn; };
    // The pitch is a tenth of the length, cut to whole pixels. At 11 each mark is drawn, at 10
    // every second, at 5 every fifth, at 1 only the two ends, and at 0 there is no ruler.
    const Case cases[] = {
        {110, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {100, 10, {0, 2, 4, 6, 8, 10}},
        {50, 5, {0, 5, 10}},
        {15, 1, {0, 10}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        HorScale s = scale500(0, 10, false);
        s.length = c.length;
        const HorRuler r = LayoutHorRuler(s, 1, measure);
        EXPECT_EQ(r.pitch, c.pitch);
        std::vector<int> drawn;
        // Marks that are thinned out stay in the list with drawn false, so the index tells which
        // ones are left.
        for (const HorRuler::Mark& m : r.marks)
            if (m.drawn) drawn.push_back(m.index);
        EXPECT_EQ(drawn, c.drawn) << c.length;
        if (c.pitch <= 0) EXPECT_TRUE(r.marks.empty() && r.minorX.empty());
    }
}

TEST(SliderMath, LogarithmicRulers) {
    struct Case {
        float from, to;
        int intervals;
        std::vector<float> marks, minors;
    };
    // Major marks are the two ends and powers of ten between them. Minor ones are the multiples 2
    // to 9 of each power, as far as the range goes, and they include an end that is such a
    // multiple: in 2 to 50 both 2 and 50 appear in both lists.
    const Case cases[] = {
        {1, 1000, 3, {1, 10, 100, 1000},
         {2, 3, 4, 5, 6, 7, 8, 9, 20, 30, 40, 50, 60, 70, 80, 90, 200, 300, 400, 500, 600, 700, 800, 900}},
        {0.5f, 100, 2, {0.5f, 10, 100}, {2, 3, 4, 5, 6, 7, 8, 9, 20, 30, 40, 50, 60, 70, 80, 90}},
        {2, 50, 2, {2, 10, 50}, {2, 3, 4, 5, 6, 7, 8, 9, 20, 30, 40, 50}},
    };
    for (const Case& c : cases) {
        const HorRuler r = LayoutHorRuler(scale500(c.from, c.to, true), 1, measure);
        EXPECT_EQ(r.intervals, c.intervals) << c.from << ".." << c.to;
        const std::vector<float> marks = markValues(r);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.from;
        for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], c.marks[i], c.marks[i] * 1e-5) << i;
        ASSERT_EQ(r.minorValues.size(), c.minors.size()) << c.from;
        for (std::size_t i = 0; i < c.minors.size(); ++i)
            EXPECT_NEAR(r.minorValues[i], c.minors[i], c.minors[i] * 1e-5) << c.from << " minor " << i;
    }
}

TEST(SliderMath, RulerEndsThatAreNotNumbersDrawNothing) {
    for (float to : {kInf, kNaN, -kInf}) {
        for (bool log : {false, true}) {
            const HorRuler r = LayoutHorRuler(scale500(1, to, log), 1, measure);
            EXPECT_TRUE(r.marks.empty()) << to << " log " << log;
            // A pitch of 0 or less goes with an empty ruler.
            EXPECT_LE(r.pitch, 0);
        }
    }
    // The widest finite range ends, with every decade a mark.
    const HorRuler wide = LayoutHorRuler(scale500(1e-30f, 3e38f, true), 1, measure);
    // From 1e-30 to 3e38 there are close to seventy decades, which has to stay within the cap on
    // intervals.
    EXPECT_LE(wide.intervals, kMaxRulerIntervals);
    EXPECT_GT(wide.marks.size(), 2u);
    // Compared exactly: the last mark carries the end of the range itself, not a power of ten
    // multiplied up to it.
    EXPECT_EQ(wide.marks.back().value, 3e38f);
}
