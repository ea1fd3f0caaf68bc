// The dial gauge model: layout, the step rule, the pointer angle and outline,
// what a paint rebuilds, and that bad scales draw in bounded time.
#include <Gauge.h>

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

using namespace kuv::gauge;

namespace {

// Filling before drawing gives every untouched pixel a known colour. With the transparent default,
// a test can tell by alpha alone whether the gauge painted a spot.
QImage paint(Gauge& g, int w = 260, int h = 260, QColor ground = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(ground);
    QPainter p(&image);
    g.Draw(p);
    return image;
}

// Places the gauge at 0, 0 so that its coordinates are also those of the image from paint(). The
// defaults match the image size there, and the expected numbers in many tests hold only for this
// 260 square.
Gauge& laidOut(Gauge& g, int w = 260, int h = 260) {
    g.Layout(0, 0, w, h);
    return g;
}

// The point at a radius from the pointer's pivot in the direction of a scale angle.
QPoint along(const Gauge& g, float angleDeg, double radius) {
    // Scale angles start at the left and grow clockwise on screen: 0 points left, 90 up, -40 to
    // the lower left and 220 to the lower right. Both coordinates therefore subtract from the
    // centre. For side 260, angle 82.91 and radius 45 the point is (124, 85).
    const double c = g.Side() / 2, a = angleDeg * M_PI / 180.0;
    return QPoint(int(std::lround(c - radius * std::cos(a))), int(std::lround(c - radius * std::sin(a))));
}

// Needs a strong red that also leads green and blue by more than 80, so white and grey, whose
// channels are equal, never count however bright they are.
bool reddish(QRgb c) { return qRed(c) > 190 && qRed(c) - qGreen(c) > 80 && qRed(c) - qBlue(c) > 80; }

} // namespace

TEST(GaugeModel, LayoutTable) {
    struct Case {
        int w, h;
        // The columns depend on each other in every row: offset is (rim - inner) / 2, facePos is
        // offset + 10, faceSize is inner - 20 and hub is faceSize / 5, all in whole numbers. For
        // 260 that gives 11 / 2 = 5, 15, 227 and 45.
        int rim, rimSide, inner, offset, facePos, faceSize, hub;
    };
    // The 300 x 200 and 200 x 300 rows expect the same numbers because only the shorter side sets
    // the size of the dial.
    const Case cases[] = {
        {260, 260, 258, 260, 247, 5, 15, 227, 45},
        {300, 200, 198, 200, 189, 4, 14, 169, 33},
        {200, 300, 198, 200, 189, 4, 14, 169, 33},
        {100, 100, 98, 100, 93, 2, 12, 73, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Gauge g;
        g.Layout(0, 0, c.w, c.h);
        EXPECT_EQ(g.rim->size, c.rim);
        EXPECT_EQ(g.rim->pictureSide, c.rimSide);
        EXPECT_EQ(g.rim->innerDiameter, c.inner);
        EXPECT_EQ(g.rim->innerOffset, c.offset);
        // In a rectangle wider than high the dial stays at the left edge and is not centred.
        // BackgroundColour relies on this when it probes the strip to the right.
        EXPECT_EQ(g.rim->left, 0);
        EXPECT_EQ(g.face->left, c.facePos);
        EXPECT_EQ(g.face->top, c.facePos);
        EXPECT_EQ(g.face->size, c.faceSize);
        EXPECT_EQ(g.face->pictureSide, c.faceSize + 2);
        EXPECT_EQ(g.pointer->size, c.faceSize);
        EXPECT_EQ(g.pointer->left, c.facePos);
        EXPECT_EQ(g.pointer->hub, c.hub);
    }
}

TEST(GaugeModel, LayoutOfTheSameRectangleKeepsThePictures) {
    Gauge g;
    laidOut(g);
    paint(g);
    // The handles are kept from before the second Layout, so equality afterwards means that the
    // same picture survived, not merely that some picture exists.
    const Picture rim = g.rim->picture, face = g.face->picture, glass = g.glass;
    ASSERT_TRUE(rim && face && glass);
    g.Layout(0, 0, 260, 260);
    EXPECT_EQ(g.rim->picture, rim);
    EXPECT_EQ(g.face->picture, face);
    EXPECT_EQ(g.glass, glass);
    // The glass follows the whole rectangle, while rim and face follow only the square of the
    // shorter side, which is still 260 here.
    g.Layout(0, 0, 261, 260);   // the same square: the parts stay, the glass is made again
    EXPECT_EQ(g.rim->picture, rim);
    EXPECT_FALSE(g.glass);
    // Now the shorter side changes as well, so every picture made for the old size has to go, the
    // pointer's body included. A kept one would be painted at the wrong scale.
    g.Layout(0, 0, 300, 300);
    EXPECT_FALSE(g.rim->picture);
    EXPECT_FALSE(g.face->picture);
    EXPECT_FALSE(g.pointer->body);
}

TEST(GaugeModel, StepRuleTable) {
    struct Case {
        float from, to;
        float step;
        int count;
        float first;
    };
    // In each row the last mark, first + (count - 1) * step, lies beyond the value to. For 0 to
    // 0.5 that is 0 + 6 * 0.1 = 0.6. For 5 to 100 the first mark moves down to 0, a multiple of
    // the step, and the twelfth is 110.
    const Case cases[] = {
        {0, 260, 25, 12, 0},      // numbered 0, 25, ..., 275
        {0, 100, 10, 12, 0},      // 0 to 110
        {0, 2, 0.25f, 10, 0},     // p = 1, step 1, q = 2
        {0, 1, 0.1f, 12, 0},
        {0, 0.5f, 0.1f, 7, 0},
        {0, 1000, 100, 12, 0},
        {10, 50, 5, 10, 10},
        {-50, 50, 10, 12, -50},
        {5, 100, 10, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to);
        const Scale s = ScaleOf(c.from, c.to);
        // Steps such as 0.1 have no exact binary form, so step and first are compared with a
        // tolerance of a few units in the last place, but the count must be exact.
        EXPECT_FLOAT_EQ(s.step, c.step);
        EXPECT_EQ(s.count, c.count);
        EXPECT_FLOAT_EQ(s.first, c.first);
    }
}

TEST(GaugeModel, StepRuleOfBadRangesStaysBounded) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float from, to;
    };
    // The rows cover empty and reversed-sign ranges, NaN and infinity at either end, a denormal
    // end (1e-40), a span too large for a float (-3e38 to 3e38), and -1e9 to 1, where a step
    // fitting the value 1 would ask for an enormous number of marks.
    const Case cases[] = {{0, 0},       {-100, -10}, {-5, 0},     {-1e9f, 1},  {nan, 5},  {0, nan}, {0, inf},
                          {-inf, 0},    {0, 1e-40f}, {0, 3e38f},  {-3e38f, 3e38f}, {7, 7}, {-1e-30f, 1e-30f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to);
        const Scale s = ScaleOf(c.from, c.to);
        // A zero, negative or non-finite step would never carry a loop over the marks to its end,
        // so step and count are both checked for every bad range.
        EXPECT_TRUE(std::isfinite(s.step) && s.step > 0);
        EXPECT_TRUE(std::isfinite(s.first));
        EXPECT_GE(s.count, 1);
        EXPECT_LE(s.count, kMaxBigMarks + 1);
    }
    // A value to not above 0 takes its decade from the larger end.
    const Scale negative = ScaleOf(-100, -10);
    // With step 10 the marks run from -100 to 0. The mark at -10 is the tenth and one more follows
    // it, which makes 11.
    EXPECT_FLOAT_EQ(negative.step, 10);
    EXPECT_FLOAT_EQ(negative.first, -100);
    EXPECT_EQ(negative.count, 11);
}

TEST(GaugeModel, PointerAngleForValues) {
    struct Case {
        float from, to, value, angle;
    };
    // The 260 degrees from -40 to 220 are shared over the marks, not over the range. For 0 to 260
    // the last mark is 275, so value 130 stands at -40 + 130 / 275 * 260 = 82.91. NaN has no place
    // on the scale and goes to the start, while infinity is held at value to.
    const Case cases[] = {
        {0, 260, 260, 205.82f},   // the scale runs on to 275
        {0, 260, 300, 205.82f},   // held at value to
        {0, 260, 0, -40},
        {0, 260, -5, -40},        // held at value from
        {0, 260, 130, 82.91f},
        {0, 100, 100, 220 - 260.0f / 11},   // one division short of the end
        {0, 100, std::numeric_limits<float>::quiet_NaN(), -40},
        {0, 100, std::numeric_limits<float>::infinity(), 220 - 260.0f / 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to << " value " << c.value);
        Gauge g;
        laidOut(g);
        // The fields can be written directly because nothing is painted yet. After a first paint a
        // change to the face also needs DropPicture, as in MarksAndNumbers.
        g.face->valueFrom = c.from;
        g.face->valueTo = c.to;
        g.value = c.value;
        paint(g);
        EXPECT_NEAR(g.PointerAngle(), c.angle, 0.01);
        // The pointer also keeps the angle it was painted at. It must agree with PointerAngle(),
        // or the picture would show a value other than the one computed.
        ASSERT_TRUE(g.pointer->angle.has_value());
        EXPECT_NEAR(*g.pointer->angle, c.angle, 0.01);
    }
}

TEST(GaugeModel, OutlinePointsByStyle) {
    Gauge g;
    laidOut(g);   // c = 113, hub 45, half-width 45 / 6 = 7, length 74, tip 1
    struct Case {
        int style;
        QVector<QPoint> points;
    };
    // All outlines point left, the direction of scale angle 0. The tip is at x = 113 - 74 = 39
    // with y = 113 ± 1, and the wide edges at 113 ± 7. Style 1 begins 30 behind the pivot, at 143,
    // and styles 2 and 5 keep their full width up to x = 51 and narrow only over the last 12.
    const Case cases[] = {
        {0, {{113, 120}, {39, 114}, {39, 112}, {113, 106}}},
        {1, {{143, 120}, {39, 114}, {39, 112}, {143, 106}}},
        {2, {{113, 120}, {51, 120}, {39, 114}, {39, 112}, {51, 106}, {113, 106}}},
        {3, {{113, 120}, {39, 114}, {39, 112}, {113, 106}}},
        {5, {{113, 120}, {51, 120}, {39, 114}, {39, 112}, {51, 106}, {113, 106}}},
        {6, {{113, 120}, {39, 114}, {39, 112}, {113, 106}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        g.SetNeedleStyle(c.style);
        EXPECT_EQ(g.pointer->OutlinePoints(), c.points);
    }
    // A width divisor of 0 is taken as 1: the body as wide as the hub, no division by zero.
    g.pointer->widthDivisor = 0;
    EXPECT_EQ(g.pointer->HalfWidth(), 45);
    // A negative divisor is held at 1 too; otherwise the half-width would turn negative and the
    // outline would flip over.
    g.pointer->widthDivisor = -3;
    EXPECT_EQ(g.pointer->HalfWidth(), 45);
}

TEST(GaugeModel, PaintedPointerFollowsTheValue) {
    // Solid pointer: probe along the direction of the value and of another one.
    struct Case {
        float value, angle;
    };
    // Each angle follows from the scale that ends at 275. For 75 it is -40 + 75 / 275 * 260 =
    // 30.91.
    const Case cases[] = {{0, -40}, {130, 82.91f}, {260, 205.82f}, {75, 30.91f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Gauge g;
        laidOut(g);
        g.SetNeedleStyle(0);
        // The default zones turn red towards the end of the track and could be mistaken for the
        // pointer, so they are switched off here.
        g.face->zoneType = 0;
        g.value = c.value;
        const QImage image = paint(g);
        // The three radii lie within the pointer's length of 74. Several probes along one line
        // show its direction, which a single red spot would not.
        for (double radius : {35.0, 45.0, 55.0}) {
            const QPoint at = along(g, c.angle, radius);
            EXPECT_TRUE(reddish(image.pixel(at))) << radius << ": " << std::hex << image.pixel(at);
            // A quarter turn away, the body, at most 7 wide to each side, cannot reach a probe 35
            // or more from the pivot.
            const QPoint away = along(g, c.angle + 90, radius);
            EXPECT_FALSE(reddish(image.pixel(away))) << radius;
        }
    }
}

TEST(GaugeModel, NewValueRebuildsOnlyThePointer) {
    Gauge g;
    laidOut(g);
    paint(g);
    const Picture rim = g.rim->picture, face = g.face->picture, glass = g.glass;
    const Picture body = g.pointer->body;
    // The counter is read after the first paint, so the checks below count only the renders that
    // this test causes.
    const auto renders = g.pointerRenders;
    g.value = 120;
    paint(g);
    EXPECT_EQ(g.rim->picture, rim);
    EXPECT_EQ(g.face->picture, face);
    EXPECT_EQ(g.glass, glass);
    EXPECT_NE(g.pointer->body, body);
    EXPECT_EQ(g.pointerRenders, renders + 1);
    // Values at the same angle cost no render: 300 and 400 are both held at 260.
    g.value = 300;
    paint(g);
    g.value = 400;
    paint(g);
    EXPECT_EQ(g.pointerRenders, renders + 2);
    // A style change drops both pointer pictures; the next paint makes both.
    g.SetNeedleStyle(4);
    EXPECT_FALSE(g.pointer->body);
    EXPECT_FALSE(g.pointer->hubPicture);
    paint(g);
    EXPECT_TRUE(g.pointer->body && g.pointer->hubPicture);
    // Body and hub are both made anew, yet the counter rises by one only, since it counts a
    // rebuild of the pointer and not its pictures.
    EXPECT_EQ(g.pointerRenders, renders + 3);
}

TEST(GaugeModel, SwappedRangesDrawTheSameScale) {
    Gauge a, b;
    laidOut(a);
    laidOut(b);
    b.face->angleFrom = 220;
    b.face->angleTo = -40;
    b.face->valueFrom = 260;
    b.face->valueTo = 0;
    const QImage ia = paint(a), ib = paint(b);
    // Painting puts each swapped pair in rising order and writes it back into the fields, so a
    // caller that reads them after a paint finds them exchanged.
    EXPECT_EQ(b.face->angleFrom, -40);
    EXPECT_EQ(b.face->angleTo, 220);
    EXPECT_FLOAT_EQ(b.face->valueFrom, 0);
    EXPECT_FLOAT_EQ(b.face->valueTo, 260);
    EXPECT_EQ(ia, ib);
}

TEST(GaugeModel, MarksAndNumbers) {
    Gauge g;
    laidOut(g);
    paint(g);
    // 11 divisions of 10 little marks from -40 to 220 (the last may fall just past the end).
    EXPECT_GE(g.face->littleDrawn, 110);
    EXPECT_LE(g.face->littleDrawn, 111);
    EXPECT_EQ(g.face->numbersDrawn, 12);
    EXPECT_FALSE(g.face->limitFromDrawn);
    // The fallback to Arial can be checked only on a machine without the preferred font, so the
    // check depends on what is installed.
    if (!QFontDatabase::families().contains(QStringLiteral("Agency FB"))) {
        EXPECT_EQ(g.face->fontFamily, QStringLiteral("Arial"));
    }

    // A sample number too wide for the band removes the numbers; the marks keep H / 3.
    g.face->valueTo = 1e30f;
    // The face was painted above and a paint keeps an existing picture. Without this call the new
    // value to would have no effect on the band.
    g.face->DropPicture();
    paint(g);
    EXPECT_EQ(g.face->band.sampleWidth, 0);
    EXPECT_EQ(g.face->band.pad, 0);
    // The height is cut to a whole number before the whole-number division by 3, so 20.7 would
    // give 20 / 3 = 6. The test repeats both cuts to match exactly.
    EXPECT_EQ(g.face->band.T, int(g.face->band.sampleHeight) / 3);
    EXPECT_EQ(g.face->numbersDrawn, 0);
}

TEST(GaugeModel, NarrowFaceDrawsOnlyEvenNumbersNearTheTop) {
    Gauge g;
    laidOut(g);
    g.face->bigLength = g.face->littleLength = 1;
    g.face->valueTo = 1e5f;   // sample "9999"; step 10000, 12 big marks
    paint(g);
    const float W = g.face->band.sampleWidth;
    ASSERT_GT(W, 0);
    // The rule for even numbers applies only when half the face, 113, is at most five sample
    // widths, which needs a sample at least 22.6 wide. The assertion is fatal because the count
    // below means nothing with a narrower font.
    ASSERT_LE(float(g.face->size / 2) / W, 5) << "sample narrower than this font gives";
    ASSERT_EQ(g.face->bigCount, 12);
    int expected = 0;
    for (int i = 0; i < 12; ++i) {
        const float phi = -40 + i * 260.0f / 11;
        // Marks 4, 5 and 6 fall between 50 and 110 degrees, at about 54.5, 78.2 and 101.8. Only 5
        // is odd, so 11 of the 12 numbers remain.
        if (phi < 50 || phi > 110 || i % 2 == 0) ++expected;
    }
    EXPECT_EQ(g.face->numbersDrawn, expected);
}

TEST(GaugeModel, LimitLineAtValueFrom) {
    struct Case {
        float from, to;
        bool drawn;
    };
    // The line appears only when value from is not on a mark: 5 lies between the marks 0 and 10,
    // while 0 and 20 coincide with one. The last two rows have a step below 1, where a
    // whole-number remainder cannot decide.
    const Case cases[] = {
        {0, 100, false}, {5, 100, true}, {20, 100, false},
        {0, 2, false},                   // the integer part of step 0.25 is 0: no modulo by zero
        {0.25f, 1.25f, true},            // step 0.2, the value from lies off the marks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to);
        Gauge g;
        laidOut(g);
        g.face->valueFrom = c.from;
        g.face->valueTo = c.to;
        paint(g);
        EXPECT_EQ(g.face->limitFromDrawn, c.drawn);
    }
}

TEST(GaugeModel, ZonesOnTheTrack) {
    // The track's middle radius about the face centre; probe near the start and the end.
    struct Case {
        int type;
        bool redAtEnd;
    };
    const Case cases[] = {{0, false}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gauge g;
        laidOut(g);
        g.SetZoneDialType(c.type);
        const QImage image = paint(g);
        // The face gives a centre of 15 + 113.5 = 128.5 and a radius of (227 * 0.6 - 8) / 2 =
        // 64.1. The angle 210 is 10 degrees before the end of the scale, well inside the last
        // zone.
        const double centre = g.face->left + g.face->size / 2.0, radius = (g.face->size * 0.6 - 8) / 2;
        const double a = 210 * M_PI / 180;
        const QRgb end = image.pixel(int(centre - radius * std::cos(a)), int(centre - radius * std::sin(a)));
        EXPECT_EQ(reddish(end), c.redAtEnd) << std::hex << end;
    }
    // The gradient runs from blue at the start to red at the end.
    Gauge g;
    laidOut(g);
    const QImage image = paint(g);
    const double centre = g.face->left + g.face->size / 2.0, radius = (g.face->size * 0.6 - 8) / 2;
    auto at = [&](double deg) {
        const double a = deg * M_PI / 180;
        return image.pixel(int(centre - radius * std::cos(a)), int(centre - radius * std::sin(a)));
    };
    // No zone type is set for this gauge, so the gradient is what a new gauge shows. The probes
    // sit 10 degrees inside each end.
    EXPECT_GT(qBlue(at(-30)), qRed(at(-30)));
    EXPECT_GT(qRed(at(210)), qBlue(at(210)));
}

TEST(GaugeModel, BackgroundColour) {
    struct Case {
        bool set;
        std::uint32_t colour;
        QRgb expected;
    };
    const Case cases[] = {
        {true, 0xFF336699, 0xFF336699},
        {true, 0x00FFFFFF, 0xFF0000FF},   // alpha 0: the ground stays
        {false, 0, 0},                    // the fallback colour
    };
    for (const Case& c : cases) {
        Gauge g;
        g.Layout(0, 0, 300, 200);
        if (c.set) g.SetBackColor(c.colour);
        const QImage image = paint(g, 300, 200, QColor(0, 0, 255));
        // x = 250 is to the right of the 200 square, where only the background can paint. The
        // second probe, in the bottom row, shows that the fill reaches the edge of the rectangle.
        EXPECT_EQ(image.pixel(250, 100), c.set ? c.expected : g.fallbackColor);
        EXPECT_EQ(image.pixel(250, 199), c.set ? c.expected : g.fallbackColor);
    }
}

TEST(GaugeModel, WithoutLayoutDrawsTheDefaultGeometry) {
    Gauge g;
    const QImage image = paint(g);
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 255);   // inside the 201 rim
    // This point is inside the square around the rim but about 113 from its centre, beyond the
    // radius of roughly 100, so it shows that the corners stay clear.
    EXPECT_EQ(qAlpha(image.pixel(180, 20)), 0);      // outside it
    EXPECT_EQ(qAlpha(image.pixel(230, 230)), 0);
    // The pointer turns about the centre of the rim.
    g.SetNeedleStyle(0);
    g.value = 130;
    const QImage turned = paint(g);
    EXPECT_TRUE(reddish(turned.pixel(along(g, 82.91f, 45))));
}

TEST(GaugeModel, BadFieldsDrawInBoundedTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        void (*apply)(Gauge&);
        // The limit for the little marks is per case: a count per division of 0 or below acts as
        // 1, which gives 11 divisions and a closing mark, 12 in all.
        int maxLittle;
    };
    const Case cases[] = {
        {"value to 0", [](Gauge& g) { g.face->valueTo = 0; }, kMaxLittleMarks},
        {"value to negative", [](Gauge& g) { g.face->valueFrom = -50; g.face->valueTo = -5; }, kMaxLittleMarks},
        {"equal angles", [](Gauge& g) { g.face->angleFrom = g.face->angleTo = 90; }, 1},
        {"little marks 0", [](Gauge& g) { g.face->littlePerDivision = 0; }, 12},
        {"little marks negative", [](Gauge& g) { g.face->littlePerDivision = -7; }, 12},
        {"little marks huge", [](Gauge& g) { g.face->littlePerDivision = 2000000000; }, kMaxLittleMarks},
        {"angles far apart", [](Gauge& g) { g.face->angleFrom = -2000000000; g.face->angleTo = 2000000000; },
         kMaxLittleMarks},
        {"one big mark", [](Gauge& g) { g.face->valueFrom = 0; g.face->valueTo = 0; }, 0},
        {"width divisor 0", [](Gauge& g) { g.pointer->widthDivisor = 0; }, kMaxLittleMarks},
        {"range wide for its step", [](Gauge& g) { g.face->valueFrom = -1e9f; g.face->valueTo = 1; }, kMaxLittleMarks},
        {"value not a number", [](Gauge& g) { g.value = std::numeric_limits<float>::quiet_NaN(); }, kMaxLittleMarks},
        {"range not a number", [](Gauge& g) { g.face->valueTo = std::numeric_limits<float>::quiet_NaN(); },
         kMaxLittleMarks},
        {"infinite range", [](Gauge& g) { g.face->valueTo = std::numeric_limits<float>::infinity(); },
         kMaxLittleMarks},
        {"huge font and widths",
         [](Gauge& g) {
             g.face->fontSize = 2000000000;
             g.face->bigWidth = g.face->zoneLineWidth = g.face->underlineWidth = 2000000000;
             g.face->underlineVisible = true;
         },
         kMaxLittleMarks},
        {"huge lengths",
         [](Gauge& g) {
             g.face->bigLength = g.face->littleLength = 2000000000;
             g.pointer->length = g.pointer->tipHalfWidth = 2000000000;
             // With value 220 at the other end the span still fits an int. The case with both
             // angles far apart spans 4000000000, which does not.
             g.face->angleFrom = -2000000000;
         },
         kMaxLittleMarks},
        {"negative lengths",
         [](Gauge& g) {
             g.face->bigLength = g.face->littleLength = -500;
             g.pointer->length = -1000;
             g.pointer->tipHalfWidth = -9;
         },
         kMaxLittleMarks},
    };
    (void)nan;
    (void)inf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int style = 0; style < 7; ++style) {
            Gauge g;
            laidOut(g);
            c.apply(g);
            // Every bad field meets all seven needle styles, because each style may use the
            // lengths and widths differently. Zone type and number side vary along with the style
            // rather than in every combination.
            g.SetNeedleStyle(style);
            g.SetZoneDialType(style % 6);
            g.face->digitsAbove = style % 2;
            const auto t0 = std::chrono::steady_clock::now();
            paint(g);
            // Five seconds is far more than one paint needs. The limit is there to catch a loop
            // that runs with the size of a field, not to measure speed.
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
            EXPECT_LE(g.face->littleDrawn, c.maxLittle);
            EXPECT_LE(g.face->bigCount, kMaxBigMarks + 1);
            EXPECT_TRUE(std::isfinite(g.PointerAngle()));
        }
    }
    // One big mark: the pointer stands at the start of the scale.
    Gauge g;
    laidOut(g);
    g.face->valueTo = 0;
    g.value = 5;
    paint(g);
    // With one mark there are no divisions, so the angle cannot come from a division by count - 1.
    // The pointer has to take the start angle exactly.
    EXPECT_EQ(g.face->bigCount, 1);
    EXPECT_EQ(g.PointerAngle(), -40);
}

TEST(GaugeModel, DegenerateLayoutsDrawSafely) {
    // The sizes include ones too small for the margins, since the face is 20 less than the inner
    // rim, negative ones, and INT_MIN, where subtracting a margin would overflow. At 100000 a full
    // picture of 4 bytes a pixel would need 40 GB.
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {3, 3}, {12, 40}, {-50, 20}, {100000, 100000}, {INT_MAX, INT_MAX},
                         {INT_MIN, 5}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Gauge g;
        g.Layout(0, 0, w, h);
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        g.Draw(p);
        EXPECT_TRUE(std::isfinite(g.PointerAngle()));
    }
}
