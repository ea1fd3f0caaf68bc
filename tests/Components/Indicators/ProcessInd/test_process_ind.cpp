// The horizontal and the vertical progress indicator through the test host and their modules.
#include <PolygonGradient.h>
#include <ProcessIndMath.h>
#include <component_rig.h>
#include <paint_log.h>

#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::processind;

namespace {

// Both are fed in as a maximum, a value or a fill. NaN fails every comparison including with
// itself, so wherever it should come back unchanged the test has to ask std::isnan instead of
// comparing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Colour properties carry red in the lowest byte and blue in bits 16 to 23, the reverse of QRgb.
// Passing a QRgb straight to a put would therefore swap the two colours.
constexpr std::int32_t kRed = 0x000000FF, kBlue = 0x00FF0000;

const QString kHorizontal = QStringLiteral("Kuv.ProcessIndCtrl.1");
const QString kVertical = QStringLiteral("Kuv.VertProcessInCtrl.1");

// The values count up from 1 in this order, so ID_STYLE is 9 and ID_BACKCOLOR is 12. Inserting or
// moving a name shifts every later id and makes the tests write to other properties.
enum : DISPID {
    ID_MAX = 1, ID_CURR, ID_FILL_UP, ID_FILL_DOWN, ID_BACK_UP, ID_BACK_DOWN, ID_FRAME, ID_PROCENT, ID_STYLE,
    ID_ANIMATION, ID_ENABLE, ID_BACKCOLOR
};

// The index is the style number that BarLength, MinimumFill and the drawing test use. The vertical
// indicator accepts the first four; index 4 exists for the horizontal one alone.
const char* const kStyles[] = {"Косые линии", "Раздробленный", "Выпуклый", "Виста", "Объемный"};

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
// Looks at the differences between channels and not at brightness, so black and white count as
// grey too.
bool isGrey(QRgb c) { return std::abs(qRed(c) - qGreen(c)) < 8 && std::abs(qGreen(c) - qBlue(c)) < 8; }

// Each test gets a fresh fixture with its own host. The usual path is to create an indicator, set
// properties or send a value to contact 1, have the component draw into an image, and judge the
// result by pixel colour. The references that create returns belong to the host and must not be
// used after host.destroy.
class ProcessInd : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvProcessInd"));
        registerComponentModule(QStringLiteral("KuvVertProcessInd"));
    }
    // The stepped clock is switched outside the fixture's own members, so it has to be turned off
    // here. TearDown also runs after a failed ASSERT, which keeps a stopped clock out of the next
    // test.
    void TearDown() override { setSteppedSteadyTime(false); }

    // An indicator with a red fill over a blue trough, in "Виста" (flat colours) and without animation.
    TestHost::Component& indicator(const QString& progId, bool animate = false) {
        TestHost::Component& c = host.create(progId);
        // The upper and lower colours are set to the same value, which leaves no gradient between
        // them. isRed and isBlue can then tell fill from trough at any row.
        host.put(c, ID_FILL_UP, Variant(kRed));
        host.put(c, ID_FILL_DOWN, Variant(kRed));
        host.put(c, ID_BACK_UP, Variant(kBlue));
        host.put(c, ID_BACK_DOWN, Variant(kBlue));
        host.put(c, ID_STYLE, Variant(QStringLiteral("Виста")));
        host.put(c, ID_ANIMATION, Variant(animate));
        return c;
    }

    // The page image after DrawInBuffer, and the face cut out of it.
    QImage page(const TestHost::Component& c, QRgb fill = 0xFF102030) {
        // The image is larger than the components placed in it, and the fill colour stays wherever
        // nothing was drawn. DrawInBufferPaintsAtItsPlaceInBothViews relies on that to find the
        // edges of the drawing.
        QImage img(240, 200, QImage::Format_ARGB32);
        img.fill(fill);
        // The image travels as its address in an integer variant. It is a local, so the drawing
        // has to be finished when the call returns.
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img;
    }
    QImage face(const TestHost::Component& c) {
        // Place and size are asked from the component on each call, so the cut stays right after a
        // resize and all pixel positions in the tests count from the component's own corner.
        const int x = host.get(c, DISPID_KUV_LEFT).toInt(), y = host.get(c, DISPID_KUV_TOP).toInt();
        const int w = host.get(c, DISPID_KUV_WIDTH).toInt(), h = host.get(c, DISPID_KUV_HEIGHT).toInt();
        return page(c).copy(x, y, w, h);
    }
    // Horizontal: one past the last red pixel of the middle row. Vertical: the first red row of the middle column.
    static int fillEnd(const QImage& f, bool vertical) {
        if (vertical) {
            for (int y = 0; y < f.height(); ++y)
                if (isRed(f.pixel(f.width() / 2, y))) return y;
            // No red at all gives the height here and 0 in the horizontal branch; both mean an
            // empty bar, since the vertical one grows upwards from the bottom.
            return f.height();
        }
        int end = 0;
        // The scan goes on to the last column instead of stopping at the first pixel that is not
        // red, so a gap inside the fill does not shorten the result.
        for (int x = 0; x < f.width(); ++x)
            if (isRed(f.pixel(x, f.height() / 2))) end = x + 1;
        return end;
    }

    TestHost host;
};

} // namespace

TEST_F(ProcessInd, RegisterWithTheirProgIdsAndNames) {
    struct Case { QString progId, name; };
    for (const Case& c : {Case{kHorizontal, QStringLiteral("Индикатор процесса")},
                          Case{kVertical, QStringLiteral("Вертикальный индикатор процесса")}}) {
        auto rec = ClassRegistry::instance().findProgId(c.progId);
        ASSERT_TRUE(rec) << c.progId.toStdString();
        EXPECT_EQ(rec->displayName, c.name);
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 1);
    }
}

TEST_F(ProcessInd, ArithmeticOfPercentBarAndFill) {
    struct PercentCase { float value, maximum, lowered, percent; };
    // Values are cut from above only: -5 of 10 stays -5 and gives -50 %. A maximum that is 0, NaN
    // or below 1 counts as 1, so 2 of 0.5 becomes 1 of 1, which is 100 %. A NaN value passes
    // LowerToMax unchanged and turns into 0 in Percent.
    const PercentCase percents[] = {
        {50, 100, 50, 50},     {150, 100, 100, 100}, {0.5f, 0, 0.5f, 50},   // a maximum never set counts as 1
        {5, 0, 1, 100},        {-5, 10, -5, -50},    {kInf, 10, 10, 100},
        {kNaN, 10, kNaN, 0},   {3, kNaN, 1, 100},    {2, 0.5f, 1, 100},
    };
    for (const PercentCase& c : percents) {
        const float lowered = LowerToMax(c.value, c.maximum);
        if (std::isnan(c.lowered)) EXPECT_TRUE(std::isnan(lowered));
        else EXPECT_FLOAT_EQ(lowered, c.lowered) << c.value << " / " << c.maximum;
        EXPECT_FLOAT_EQ(Percent(lowered, c.maximum), c.percent) << c.value << " / " << c.maximum;
    }

    struct BarCase { bool vertical; int style, w, h, bar; };
    // Styles 0 and 3 lose 4 pixels of the long side, width or height by orientation. Both style 4
    // rows match w - h / 2 - 1 in whole numbers: 100 - 20 - 1 = 79 and 101 - 20 - 1 = 80.
    const BarCase bars[] = {{false, 0, 100, 40, 96}, {false, 3, 100, 40, 96}, {false, 4, 100, 40, 79},
                            {false, 4, 101, 41, 80}, {true, 0, 40, 100, 96},  {true, 3, 40, 100, 96}};
    for (const BarCase& c : bars) EXPECT_EQ(BarLength(c.vertical, c.style, c.w, c.h), c.bar) << c.style;

    struct FillCase { int style; float fill, drawn; bool atMinimum; };
    // The smallest drawn length is 20 in style 0 and 10 in the others. A fill of exactly the
    // minimum counts as being at it, so 20 in style 0 gives true and 21 gives false. NaN and minus
    // infinity also end at the minimum.
    const FillCase fills[] = {{0, 5, 20, true},   {0, 20, 20, true},  {0, 21, 21, false}, {1, 5, 10, true},
                              {2, 10, 10, true},  {3, 10.5f, 10.5f, false}, {4, -kInf, 10, true}, {2, kNaN, 10, true}};
    for (const FillCase& c : fills) {
        const float drawn = MinimumFill(c.style, c.fill);
        EXPECT_FLOAT_EQ(drawn, c.drawn) << c.style << " " << c.fill;
        EXPECT_EQ(AtMinimum(c.style, drawn), c.atMinimum) << c.style << " " << c.fill;
    }
    // The text shows the stored percent at the minimum, else the drawn length's.
    EXPECT_FLOAT_EQ(ShownPercent(0, 20, 3, 96), 3);
    // A length of 48 on a bar of 96 shows 50 although 75 is stored, so during a move the text
    // follows the bar. With a bar length of 0 there is nothing to divide by and the stored 75 is
    // shown.
    EXPECT_FLOAT_EQ(ShownPercent(2, 48, 75, 96), 50);
    EXPECT_FLOAT_EQ(ShownPercent(2, 48, 75, 0), 75);

    EXPECT_EQ(TroughRadius(false, 40), 10);
    // A side of 15 leaves room for half of it, 7 in whole numbers, where a side of 40 gets the
    // full 10.
    EXPECT_EQ(TroughRadius(false, 15), 7);
    EXPECT_EQ(TroughRadius(true, 15), 7);

    // The move: linear over 1000 ms from where the bar is.
    struct MoveCase { double from, to, ms, fill; };
    // Half way from 10 to 96 is 10 + 86 * 0.5 = 53; a quarter of the way back is 96 - 86 * 0.25 =
    // 74.5. Past 1000 ms the result stays at the target, so a late tick cannot overshoot.
    const MoveCase moves[] = {{10, 96, 0, 10}, {10, 96, 500, 53}, {10, 96, 1000, 96}, {96, 10, 250, 74.5},
                              {10, 96, 5000, 96}};
    for (const MoveCase& c : moves) EXPECT_DOUBLE_EQ(AnimatedFill(c.from, c.to, c.ms), c.fill) << c.ms;
}

TEST_F(ProcessInd, PathGradientRunsFromTheOutlineToTheCentre) {
    struct Case { QPointF p; double position; };
    const QPolygonF rect({QPointF(0, 0), QPointF(0, 40), QPointF(100, 40), QPointF(100, 0)});
    // The position is 1 minus the share of the way from the centre to the outline. For (90, 35)
    // the offsets from (50, 20) are 40 of 50 and 15 of 20; the larger share, 0.8, decides and
    // leaves 0.2. A point outside gives 0.
    const Case inRect[] = {{{50, 20}, 1.0}, {{0, 20}, 0.0},  {{50, 0}, 0.0},   {{25, 20}, 0.5},
                           {{50, 10}, 0.5}, {{-10, 20}, 0.0}, {{90, 35}, 0.2}, {{5, 5}, 0.1}};
    for (const Case& c : inRect)
        EXPECT_NEAR(PolygonGradientPosition(rect, c.p), c.position, 1e-9) << c.p.x() << "," << c.p.y();
    // A slanted face (the top of the box in style 4): the outline is 0 on every edge.
    const QPolygonF slanted({QPointF(0, 20), QPointF(20, 0), QPointF(100, 0), QPointF(80, 20)});
    // At height 10 the left edge lies at x = 10 and the centre at x = 50, so x = 30 is half way
    // and gives 0.5. Measuring against the bounding rectangle instead would give 0.6.
    const Case inSlanted[] = {{{50, 10}, 1.0}, {{10, 10}, 0.0}, {{90, 10}, 0.0}, {{50, 0}, 0.0}, {{30, 10}, 0.5}};
    for (const Case& c : inSlanted)
        EXPECT_NEAR(PolygonGradientPosition(slanted, c.p), c.position, 1e-9) << c.p.x() << "," << c.p.y();

    // Stops: red on the outline, blue from a quarter inwards.
    const QBrush brush = PolygonGradientBrush(rect, {{0.0, Qt::red}, {0.25, Qt::blue}, {1.0, Qt::blue}});
    const QImage tex = brush.textureImage();
    // The texture has the size of the polygon's bounds. This must hold before pixels are read,
    // because the points below are chosen for 100 by 40.
    ASSERT_EQ(tex.size(), QSize(100, 40));
    EXPECT_TRUE(isBlue(tex.pixel(50, 20)));
    // x = 80 is 30 of 50 away from the centre, a position of about 0.4. That is already past the
    // stop at 0.25, so it must be plain blue.
    EXPECT_TRUE(isBlue(tex.pixel(80, 20)));
    EXPECT_TRUE(isRed(tex.pixel(0, 20)));
    EXPECT_TRUE(isRed(tex.pixel(50, 0)));
    // Degenerate, not finite or huge polygons give the outline colour.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QPolygonF& bad : {QPolygonF({QPointF(0, 0), QPointF(5, 0)}),
                                 QPolygonF({QPointF(0, 0), QPointF(5, 0), QPointF(5, 0)}),
                                 QPolygonF({QPointF(0, 0), QPointF(nan, 0), QPointF(5, 5)}),
                                 QPolygonF({QPointF(0, 0), QPointF(1e9, 0), QPointF(5, 5)})})
        EXPECT_EQ(PolygonGradientBrush(bad, {{0.0, Qt::red}, {1.0, Qt::blue}}).color(), QColor(Qt::red));
}

TEST_F(ProcessInd, CreationGivesContactsSizesAndStyles) {
    struct Case { QString progId; int w, h; QStringList styles; };
    const Case cases[] = {
        {kHorizontal, 100, 40, {"Косые линии", "Раздробленный", "Выпуклый", "Виста", "Объемный"}},
        {kVertical, 40, 100, {"Косые линии", "Раздробленный", "Выпуклый", "Виста"}},
    };
    for (const Case& c : cases) {
        TestHost::Component& comp = host.create(c.progId);
        EXPECT_EQ(host.get(comp, DISPID_KUV_WIDTH).toInt(), c.w);
        EXPECT_EQ(host.get(comp, DISPID_KUV_HEIGHT).toInt(), c.h);
        EXPECT_EQ(host.get(comp, DISPID_KUV_QUEONRUN).toInt(), 3);
        // The second argument false creates the component in the design view, which is where the
        // standard sizes and the contacts are looked up; the running one serves the property
        // checks.
        TestHost::Component& design = host.create(c.progId, false);
        const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
        ASSERT_GE(standard.size(), 2u);
        EXPECT_EQ(standard[0], 115);
        EXPECT_EQ(standard[1], 45);
        const auto& pins = announced(host, design);
        ASSERT_TRUE(pins.count(1));
        EXPECT_TRUE(pins.count(2));
        EXPECT_EQ(pins.at(1).name, QStringLiteral("Число"));
        EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
        EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
        EXPECT_FLOAT_EQ(pins.at(1).y, 0.5f);
        EXPECT_EQ(host.get(comp, ID_STYLE).toString(), QStringLiteral("Выпуклый"));
        for (const QString& s : c.styles) {
            // The loop ends on the last style of the list, not on the default. The first unknown
            // name after it therefore shows a real return to the default and not just an unchanged
            // value.
            host.put(comp, ID_STYLE, Variant(s));
            EXPECT_EQ(host.get(comp, ID_STYLE).toString(), s);
        }
        // Unknown names (the horizontal fifth style included for the vertical one) select "Выпуклый".
        for (const QString& s : {QStringLiteral("Объемный "), QStringLiteral("виста"), QString()}) {
            // Names are matched exactly: a trailing space or a lower-case first letter is enough
            // to miss.
            host.put(comp, ID_STYLE, Variant(s));
            EXPECT_EQ(host.get(comp, ID_STYLE).toString(), QStringLiteral("Выпуклый")) << s.toStdString();
        }
        if (c.progId == kVertical) {
            host.put(comp, ID_STYLE, Variant(QStringLiteral("Объемный")));
            EXPECT_EQ(host.get(comp, ID_STYLE).toString(), QStringLiteral("Выпуклый"));
        }
        // The maximum is kept at 1 or more.
        EXPECT_EQ(host.get(comp, ID_MAX).toFloat(), 0.0f);
        // The limit of 1 acts on writing. A maximum that was never written still reads 0, while
        // 0.5 and NaN are both stored as 1.
        host.put(comp, ID_MAX, Variant(0.5f));
        EXPECT_EQ(host.get(comp, ID_MAX).toFloat(), 1.0f);
        host.put(comp, ID_MAX, Variant(kNaN));
        EXPECT_EQ(host.get(comp, ID_MAX).toFloat(), 1.0f);
    }
}

TEST_F(ProcessInd, AValueOnContactOneMovesTheFill) {
    // Fill end (horizontal: x past the last red pixel; vertical: first red row) = 2 + F or 100 - F - 2.
    struct Case { float value; float fill; };
    // With a maximum of 100 and a bar of 96, the fill is 0.96 times the value, so 25 gives 24 and
    // the horizontal end lies at 26, the vertical one at 74. Below 10 the minimum length takes
    // over, as for 0, -5 and NaN.
    const Case cases[] = {{0, 10}, {25, 24}, {50, 48}, {100, 96}, {150, 96}, {-5, 10},
                          {kNaN, 10}, {kInf, 96}, {-kInf, 10}};
    for (bool vertical : {false, true}) {
        TestHost::Component& c = indicator(vertical ? kVertical : kHorizontal);
        host.put(c, ID_MAX, Variant(100.0f));
        const QImage before = face(c);
        // No value has been sent yet, so the bar is at its minimum and the point at three quarters
        // of both sides lies in the trough in either orientation.
        EXPECT_TRUE(isBlue(before.pixel(before.width() * 3 / 4, before.height() * 3 / 4))) << "the trough";
        for (const Case& k : cases) {
            host.sendFloat(c, 1, k.value);
            const QImage f = face(c);
            const int expected = vertical ? 100 - int(k.fill) - 2 : 2 + int(k.fill);
            EXPECT_NEAR(fillEnd(f, vertical), expected, 1) << (vertical ? "vertical " : "horizontal ") << k.value;
        }
        // Another contact or type, and values while disabled, leave the bar.
        host.sendFloat(c, 1, 50);
        host.sendFloat(c, 2, 100);
        // The bits are those of the float 100. If the indicator ignored the value's type, the bar
        // would go to the full length and the check for 50 below would fail.
        host.sendValue(c, 1, floatBits(100), VT_KUV_LONG);
        host.sendValue(c, 1, floatBits(100), VT_KUV_FLOAT_BAD);
        host.put(c, ID_ENABLE, Variant(false));
        host.sendFloat(c, 1, 100);
        EXPECT_FLOAT_EQ(host.get(c, ID_CURR).toFloat(), 50);
        const QImage grey = face(c);
        EXPECT_TRUE(isGrey(grey.pixel(grey.width() / 2, grey.height() / 2))) << "disabled: greys";
        // currValue still moves it.
        host.put(c, ID_CURR, Variant(100.0f));
        host.put(c, ID_ENABLE, Variant(true));
        EXPECT_NEAR(fillEnd(face(c), vertical), vertical ? 2 : 98, 1);
    }
}

TEST_F(ProcessInd, TheContactKeepsTheValueAsReceived) {
    TestHost::Component& c = indicator(kHorizontal);
    host.put(c, ID_MAX, Variant(10.0f));
    Probe& source = sourceProbe(host, c, 1, 1);
    host.sendFloat(c, 1, 25, QStringLiteral("источник"));
    // The current value is cut to the maximum of 10, while the contact goes on holding the 25 that
    // arrived. The two must stay separate for the answer below.
    EXPECT_FLOAT_EQ(host.get(c, ID_CURR).toFloat(), 10);
    // Asked for contact 1, the indicator answers the value as it came, with its text.
    source.clear();
    // The third argument names the contact. The answer arrives at the probe connected to it, which
    // is cleared beforehand so that exactly one entry can be expected.
    host.call(c, DISPID_KUV_GETUNCERTAINDATA, {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(1))});
    ASSERT_EQ(source.received.size(), 1u);
    EXPECT_FLOAT_EQ(source.received[0].asFloat(), 25);
    EXPECT_EQ(source.received[0].text, QStringLiteral("источник"));
    // currValue records the lowered value under the help string.
    host.put(c, ID_CURR, Variant(30.0f));
    source.clear();
    host.call(c, DISPID_KUV_GETUNCERTAINDATA, {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(1))});
    ASSERT_EQ(source.received.size(), 1u);
    EXPECT_FLOAT_EQ(source.received[0].asFloat(), 10);
    // A maximum below the current value lowers it.
    host.put(c, ID_MAX, Variant(4.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_CURR).toFloat(), 4);
}

TEST_F(ProcessInd, EveryStyleDrawsTheFillAtItsPlace) {
    // Per style: a point inside a 75 % fill, and one beyond it that is not fill colour.
    for (bool vertical : {false, true}) {
        const int styles = vertical ? 4 : 5;
        for (int s = 0; s < styles; ++s) {
            TestHost::Component& c = indicator(vertical ? kVertical : kHorizontal);
            host.put(c, ID_STYLE, Variant(QString::fromUtf8(kStyles[s])));
            host.put(c, ID_FRAME, Variant(true));
            host.put(c, ID_MAX, Variant(4.0f));
            // 3 of 4 fills 72 of the 96 pixels, so the horizontal bar ends at about x = 74 and the
            // vertical one starts at about row 26. In style 4 the bar is 79 long and the fill
            // about 59, hence the nearer point at x = 70.
            host.sendFloat(c, 1, 3);
            const QImage f = face(c);
            const QPoint inside = vertical ? QPoint(20, 60) : QPoint(s == 1 ? 43 : 40, s == 4 ? 32 : 21);
            const QPoint beyond = vertical ? QPoint(20, 12) : QPoint(s == 4 ? 70 : 90, s == 4 ? 32 : 20);
            EXPECT_TRUE(isRed(f.pixel(inside))) << "style " << s << (vertical ? " vertical" : "") << std::hex << " "
                                                << f.pixel(inside);
            EXPECT_FALSE(isRed(f.pixel(beyond))) << "style " << s << (vertical ? " vertical" : "");
            host.destroy(c);
        }
    }
}

TEST_F(ProcessInd, StyleFourShowsOnlyTheOutlineBeyondTheFill) {
    TestHost::Component& c = indicator(kHorizontal);
    host.put(c, ID_STYLE, Variant(QStringLiteral("Объемный")));
    host.put(c, ID_BACKCOLOR, Variant(std::int32_t(0x00FFFFFF)));
    host.put(c, ID_MAX, Variant(10.0f));
    // 2 of 10 fills about 16 of the 79 pixels, so x = 60 lies well beyond the fill. The trough
    // colours are still blue, so a white pixel there shows the background.
    host.sendFloat(c, 1, 2);
    QImage f = face(c);
    EXPECT_EQ(f.pixel(60, 30), 0xFFFFFFFFu) << "no trough in style 4";
    host.put(c, ID_FRAME, Variant(true));
    f = face(c);
    EXPECT_EQ(f.pixel(60, 30), 0xFFFFFFFFu);
    // The front face's outline runs along the bottom row.
    EXPECT_LT(qRed(f.pixel(60, 39)), 200);
}

TEST_F(ProcessInd, ThePercentageTextAppearsWhenOn) {
    for (bool vertical : {false, true}) {
        TestHost::Component& c = indicator(vertical ? kVertical : kHorizontal);
        host.put(c, ID_MAX, Variant(100.0f));
        host.sendFloat(c, 1, 60);
        auto textPixels = [&] {
            const QImage f = face(c);
            int n = 0;
            for (int y = 0; y < f.height(); ++y)
                for (int x = 0; x < f.width(); ++x)
                    if (qRed(f.pixel(x, y)) < 110 && qGreen(f.pixel(x, y)) < 110 && qBlue(f.pixel(x, y)) < 110) ++n;
            return n;
        };
        EXPECT_EQ(textPixels(), 0);
        host.put(c, ID_PROCENT, Variant(true));
        EXPECT_GT(textPixels(), 20) << (vertical ? "vertical" : "horizontal");
    }
}

TEST_F(ProcessInd, AnimationIsSupersededByANewerValue) {
    setSteppedSteadyTime(true);
    for (bool vertical : {false, true}) {
        TestHost::Component& c = indicator(vertical ? kVertical : kHorizontal, true);
        host.put(c, ID_MAX, Variant(100.0f));
        auto end = [&] { return fillEnd(face(c), vertical); };
        auto at = [&](float fill) { return vertical ? 100 - int(fill) - 2 : 2 + int(fill); };
        auto step = [](int ms) {
            for (int t = 0; t < ms; t += 5) {
                advanceSteadyTime(5);
                processPending();
            }
        };
        processPending();
        const int start = end();
        EXPECT_NEAR(start, at(10), 1);
        host.sendFloat(c, 1, 100);
        EXPECT_NEAR(end(), start, 1) << "the bar starts where it was";
        step(500);
        EXPECT_NEAR(end(), at(53), 2) << "half way after 500 ms";
        // A newer value: from where the bar is to the new target, the older move stops.
        host.sendFloat(c, 1, 0);
        step(250);
        // The target of a value of 0 is a length of 0; the paint keeps the minimum of 10.
        EXPECT_NEAR(end(), at(53 - 53 * 0.25), 2);
        step(1000);
        EXPECT_NEAR(end(), at(10), 1);
        step(500);
        EXPECT_NEAR(end(), at(10), 1) << "nothing of the older move is left";
        // One step as long as the whole move ends it.
        host.sendFloat(c, 1, 50);
        advanceSteadyTime(5000);
        processPending();
        EXPECT_NEAR(end(), at(48), 1);
        host.destroy(c);
    }
}

TEST_F(ProcessInd, AMoveDrawsAtMostThirtyFramesASecondInItsRectangleAndAStandingValueNone) {
    setSteppedSteadyTime(true);
    auto step = [](int ms) {
        for (int t = 0; t < ms; t += 5) {
            advanceSteadyTime(5);
            processPending();
        }
    };
    for (bool vertical : {false, true}) {
        TestHost::Component& c = indicator(vertical ? kVertical : kHorizontal, true);
        host.put(c, ID_MAX, Variant(100.0f));
        PaintLog log(c.wnd);
        ASSERT_TRUE(log.watching());
        step(100);
        host.sendFloat(c, 1, 80);
        log.reset();
        step(1100);
        EXPECT_GE(log.paints, 15) << "the bar moves";
        EXPECT_LE(log.paints, 34) << "at most 30 frames a second";
        EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
        EXPECT_NEAR(fillEnd(face(c), vertical), vertical ? 100 - 77 - 2 : 2 + 77, 1);
        // The same value again and again: the bar stands, nothing repaints.
        log.reset();
        for (int i = 0; i < 5; ++i) {
            host.sendFloat(c, 1, 80);
            step(200);
        }
        EXPECT_EQ(log.paints, 0) << (vertical ? "vertical" : "horizontal");
        host.destroy(c);
    }
}

TEST_F(ProcessInd, ClosingDuringAMoveLeavesNothingRunning) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator(kHorizontal, true);
    host.put(c, ID_MAX, Variant(100.0f));
    host.sendFloat(c, 1, 100);
    advanceSteadyTime(100);
    processPending();
    host.destroy(c);
    advanceSteadyTime(2000);
    processPending();
    SUCCEED();
}

TEST_F(ProcessInd, WithoutAnimationAResizeFollowsAtTheNextPaint) {
    TestHost::Component& c = indicator(kHorizontal);
    host.put(c, ID_MAX, Variant(100.0f));
    host.sendFloat(c, 1, 50);
    EXPECT_NEAR(fillEnd(face(c), false), 50, 1);
    MoveWindow(c.wnd, 10, 10, 200, 40, true);
    processPending();
    EXPECT_NEAR(fillEnd(face(c), false), 2 + 98, 1);
}

TEST_F(ProcessInd, DrawInBufferPaintsAtItsPlaceInBothViews) {
    for (bool operate : {true, false}) {
        TestHost::Component& c = host.create(kHorizontal, operate, 0, QRect(30, 50, 100, 40));
        // The design view keeps the size the host gives.
        host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(100)));
        host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(40)));
        const QImage img = page(c);
        const int w = host.get(c, DISPID_KUV_WIDTH).toInt(), h = host.get(c, DISPID_KUV_HEIGHT).toInt();
        EXPECT_EQ(img.pixel(29, 60), 0xFF102030u);
        EXPECT_EQ(img.pixel(30 + w, 60), 0xFF102030u);
        EXPECT_EQ(img.pixel(60, 49), 0xFF102030u);
        EXPECT_EQ(img.pixel(60, 50 + h), 0xFF102030u);
        EXPECT_EQ(img.pixel(30, 50), 0xFFFFFFFFu) << "the white background at the corner";
        host.destroy(c);
    }
}

TEST_F(ProcessInd, OnlyTheBasePropertiesArePersisted) {
    TestHost::Component& a = indicator(kHorizontal);
    host.put(a, DISPID_KUV_CAPTION, Variant(QStringLiteral("Бак 1")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    for (const auto& [name, value] : bag.items()) EXPECT_NE(name, QStringLiteral("Style"));
    TestHost::Component& b = host.create(kHorizontal);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ID_STYLE).toString(), QStringLiteral("Выпуклый"));
    EXPECT_TRUE(host.get(b, ID_ANIMATION).toBool());
    EXPECT_TRUE(host.get(b, ID_ENABLE).toBool());
    EXPECT_EQ(host.get(b, ID_FILL_UP).toInt(), 0x00E8A200);
}
