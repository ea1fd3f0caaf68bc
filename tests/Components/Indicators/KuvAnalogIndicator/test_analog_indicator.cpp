// The analog pointer indicator: its arithmetic, the stepped approach of the
// pointer, the painted face and its persistence, through the test host.
#include <AnalogPointer.h>
#include <component_rig.h>
#include <paint_log.h>

#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::analog;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const QString kProgId = QStringLiteral("Kuv.AnalogIndicator.1");

// The values are the component's dispatch ids and count up from 1, so ID_UNIT is 13. A name
// inserted or moved would shift all those after it and make the tests address other properties.
enum : DISPID {
    ID_DIVCOUNT = 1, ID_TEXTSIZE, ID_MAX, ID_VALUE, ID_BACKCOLOR, ID_ENABLE, ID_DIGITS, ID_ARROWCOLOR, ID_TEXTSTYLE,
    ID_ARROWWIDTH, ID_AMPLIFYER, ID_HAVEARROW, ID_UNIT
};

double degrees(double radians) { return radians * 180.0 / kPi; }

// Pointer red at alpha 120 over the dial: clearly more red than green and blue.
bool isPointer(QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60; }

class AnalogIndicator : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvAnalogIndicator")); }
    // The stepped clock is shared by the whole process. Switching it off here, also after a failed
    // test, keeps later tests from waiting on a clock that nobody advances.
    void TearDown() override { setSteppedSteadyTime(false); }

    // An indicator in the operator view with a red pointer on a blue dial.
    TestHost::Component& indicator() {
        TestHost::Component& c = host.create(kProgId);
        // Colours hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue, the
        // reverse of a QRgb.
        host.put(c, ID_ARROWCOLOR, Variant(std::int32_t(0x0000FF)));
        host.put(c, ID_BACKCOLOR, Variant(std::int32_t(0xFF0000)));
        return c;
    }
    // Reads what the pointer shows at the moment, not the value it is heading for, which is why
    // the tests can follow an approach tick by tick.
    float value(const TestHost::Component& c) { return host.get(c, ID_VALUE).toFloat(); }
    // One tick of the pointer's timer on the stepped clock.
    static void tick() {
        // Time has to move first, so that the timer is due when the pending messages are handled.
        // In the other order the tick would be seen one call late.
        advanceSteadyTime(tickMs());
        processPending();
    }
    static std::uint64_t tickMs() { return kTickMs; }

    // The page image after DrawInBuffer, and the face cut out of it.
    QImage page(const TestHost::Component& c, QRgb fill = 0xFF204060) {
        QImage img(320, 300, QImage::Format_ARGB32);
        img.fill(fill);
        // The component receives the bare address of the image and paints into it during the call,
        // so img has to stay in place until the call returns.
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img;
    }
    QImage face(const TestHost::Component& c) {
        // The position is asked from the component rather than assumed, so the cut fits wherever
        // the host has placed it on the page.
        const int x = host.get(c, DISPID_KUV_LEFTX).toInt(), y = host.get(c, DISPID_KUV_LEFTY).toInt();
        const int w = host.get(c, DISPID_KUV_COMPWIDTH).toInt(), h = host.get(c, DISPID_KUV_COMPHEIGHT).toInt();
        return page(c).copy(x, y, w, h);
    }
    // Is the pointer painted in the direction of the angle (radians), at 30 % of the arc size from the centre?
    static bool pointerAt(const QImage& f, double theta) {
        // For a 200 x 200 face the centre is 99, D is 130 and the probe lies 39 pixels out. Angles
        // grow clockwise from the right here, so 270 degrees is up and 120 degrees is the lower
        // left.
        const int cx = (f.width() - 1) / 2, cy = (f.height() - 1) / 2;
        const double D = std::min(int(0.65 * f.width()), int(0.65 * f.height()));
        return isPointer(f.pixel(int(cx + 0.3 * D * std::cos(theta)), int(cy + 0.3 * D * std::sin(theta))));
    }

    TestHost host;
};

} // namespace

TEST_F(AnalogIndicator, RegistersWithItsProgIdAndName) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Стрелочный индикатор"));
    TestHost::Component& c = host.create(kProgId);
    const auto& pins = announced(host, host.create(kProgId, false));
    // Fatal, because the next line would throw from at(1) if the contact were missing.
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Данные"));
    EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 0);
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPWIDTH).toInt(), 200);
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPHEIGHT).toInt(), 200);
}

TEST_F(AnalogIndicator, ApproachSequences) {
    struct Case {
        const char* what;
        float from, to, max;
        std::vector<float> shown;   // displayed after each tick; the last one is the snap
    };
    // Each tick covers 1 / 2.5 of the remaining way, and the pointer snaps once the rest is within
    // 3 % of the target. Towards 10 it moves from 9.53344, still 0.467 away, to 9.720064. That is
    // 0.28 away, under 0.3, so the next tick shows 10. Towards 1 the limit is only 0.03, so
    // 1.046656 still takes a normal step.
    const Case cases[] = {
        {"0 to 10", 0, 10, 10, {4, 6.4f, 7.84f, 8.704f, 9.2224f, 9.53344f, 9.720064f, 10}},
        // A target of 0 snaps within 3 % of the scale instead of dividing by it.
        {"10 to 0", 10, 0, 10, {6, 3.6f, 2.16f, 1.296f, 0.7776f, 0.46656f, 0.279936f, 0}},
        {"within 3 %", 5, 5.1f, 10, {5.1f}},
        {"2 to 1", 2, 1, 10, {1.6f, 1.36f, 1.216f, 1.1296f, 1.07776f, 1.046656f, 1.0279936f, 1}},
        {"scale without length", 3, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        // All fields start at the same value, a pointer at rest. Only the target is then changed,
        // through the same limit that incoming values pass.
        Pointer p{c.from, c.from, c.from};
        p.target = ClampTarget(c.to, c.max);
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            const bool snapped = ApproachStep(p, c.max);
            EXPECT_NEAR(p.displayed, c.shown[i], 1e-4) << c.what << ", tick " << i + 1;
            // The step must report the snap on the last tick and not earlier, since a caller can
            // use the result to end the approach.
            EXPECT_EQ(snapped, i + 1 == c.shown.size()) << c.what << ", tick " << i + 1;
        }
        EXPECT_TRUE(ApproachStep(p, c.max)) << c.what << ": stays snapped";
        EXPECT_EQ(p.displayed, p.target) << c.what;
    }
}

TEST_F(AnalogIndicator, TargetLimitsAndAngles) {
    struct Limit { float v, max, target; };
    // A value beyond the scale is held at the nearer end, infinity included. A Max that is 0, NaN
    // or infinite leaves no scale, and every target becomes 0.
    for (const Limit& l : {Limit{-1, 10, 0}, Limit{5, 10, 5}, Limit{10, 10, 10}, Limit{12, 10, 10},
                           Limit{kInf, 10, 10}, Limit{-kInf, 10, 0}, Limit{3, 0, 0},
                           Limit{3, kNaN, 0}, Limit{3, kInf, 0}})
        EXPECT_EQ(ClampTarget(l.v, l.max), l.target) << l.v << " / " << l.max;

    struct Angle { float shown, max; double deg; };
    // The scale starts at 120 degrees and sweeps 300, so half of Max gives 120 + 150 = 270. Unlike
    // in ClampTarget, an infinite value goes to the start here and not to the end, as does
    // anything on a scale without length.
    const Angle angles[] = {{0, 10, 120},   {5, 10, 270},     {10, 10, 420}, {2.5f, 5, 270},
                            {3, 0, 120},    {kNaN, 10, 120},  {1, kNaN, 120}, {kInf, 10, 120}};
    for (const Angle& a : angles)
        EXPECT_NEAR(degrees(PointerAngle(a.shown, a.max)), a.deg, 1e-3) << a.shown << " / " << a.max;

    EXPECT_NEAR(degrees(MarkAngle(0, 20)), 120, 1e-9);
    // With 20 divisions each mark is 300 / 20 = 15 degrees further on, so the tenth stands
    // straight up, where the pointer stands at half of Max.
    EXPECT_NEAR(degrees(MarkAngle(10, 20)), 270, 1e-9);
    EXPECT_NEAR(degrees(MarkAngle(20, 20)), 420, 1e-9);
    EXPECT_EQ(DrawnDivisions(0), 0);
    EXPECT_EQ(DrawnDivisions(-3), 0);
    EXPECT_EQ(DrawnDivisions(10), 10);
    // The stored count may be any number, but the marks drawn are capped so that a huge one cannot
    // hold up a paint.
    EXPECT_EQ(DrawnDivisions(2000000000), kMaxDivisions);
}

TEST_F(AnalogIndicator, ScaleNumbersFollowPrecisionAndMultiplier) {
    struct Case { int i, n; float max; std::int32_t amp; int digits; const char* text; };
    // A label is i / n of Max, divided by the multiplier: 1 / 10 of 10 over 2 is 0.5. Without
    // decimals the fraction is dropped, not rounded, so 7 / 4 = 1.75 reads 1. A digit count
    // outside the list, such as 9, gives one decimal.
    const Case cases[] = {
        {0, 10, 10, 2, 1, "0.0"},   {1, 10, 10, 2, 1, "0.5"},   {10, 10, 10, 2, 1, "5.0"},
        {3, 10, 10, 1, 0, "3"},     {7, 10, 10, 4, 0, "1"},     {1, 3, 1, 1, 3, "0.333"},
        {1, 3, 1, 1, 6, "0.333333"}, {5, 10, 10, 1, 9, "5.0"},   {4, 10, 0, 1, 2, "0.00"},
        {1, 10, 10, 0, 1, "1.0"},   // a multiplier below 1 counts as 1
        {2, 10, std::numeric_limits<float>::quiet_NaN(), 1, 1, "0.0"},   // a Max that is no number: no length
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleLabel(c.i, c.n, c.max, c.amp, c.digits), QString::fromLatin1(c.text))
            << c.i << "/" << c.n << " digits " << c.digits;
}

TEST_F(AnalogIndicator, PointerApproachesOnTheSteppedClock) {
    // Switched on before the component exists, so that its timer runs on the stepped clock from
    // the start.
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator();
    host.start();
    processPending();
    host.sendFloat(c, 1, 10);
    const float expected[] = {4, 6.4f, 7.84f, 8.704f, 9.2224f, 9.53344f, 9.720064f, 10};
    EXPECT_EQ(value(c), 0) << "nothing moves before the first tick";
    for (float e : expected) {
        tick();
        EXPECT_NEAR(value(c), e, 1e-4);
    }
    tick();
    EXPECT_EQ(value(c), 10) << "snapped and settled";

    // A newer value takes over the approach from its running value (a snap leaves that where it was).
    float running = 9.720064f;
    host.sendFloat(c, 1, 0);
    tick();
    running += (0 - running) / 2.5f;
    EXPECT_NEAR(value(c), running, 1e-4);
    host.sendFloat(c, 1, 5);
    tick();
    running += (5 - running) / 2.5f;
    EXPECT_NEAR(value(c), running, 1e-4);

    // Out of range and bad inputs.
    host.sendFloat(c, 1, kNaN);
    tick();
    EXPECT_FALSE(std::isnan(value(c)));
    host.sendFloat(c, 1, 25);
    // Twenty ticks are ample, since the whole way from 0 to 10 takes eight. The exact comparison
    // afterwards works because the approach ends with a snap.
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(value(c), 10) << "at or above Max shows Max";
    host.sendFloat(c, 1, -4);
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(value(c), 0) << "below 0 shows 0";
}

TEST_F(AnalogIndicator, APointerAtItsValueRepaintsNothingAndAnApproachOnlyItsRectangle) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator();
    host.start();
    processPending();
    // The log starts after the pending messages are handled, so the paints from creation and start
    // are not counted.
    PaintLog log(c.wnd);
    ASSERT_TRUE(log.watching());
    host.sendFloat(c, 1, 10);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(value(c), 10);
    // The approach takes 8 of the 10 ticks. The lower limit leaves room for repaints that are
    // merged, and the upper one allows one paint a tick at most.
    EXPECT_GE(log.paints, 5) << "the pointer moves";
    EXPECT_LE(log.paints, 10);
    EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
    // The same value again and again: the pointer stands, nothing repaints.
    log.reset();
    for (int i = 0; i < 5; ++i) {
        // A repeated value must not restart the approach: the unsnapped running value lies below
        // 10, and working from it again would make the pointer twitch at every sample.
        host.sendFloat(c, 1, 10);
        tick();
        tick();
    }
    EXPECT_EQ(log.paints, 0);
    EXPECT_EQ(value(c), 10);
}

TEST_F(AnalogIndicator, ValuesCountOnlyWhileRunningAndEnabled) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator();
    // A value that arrives while the project is stopped is dropped, not kept for the start. The
    // later checks from 0 depend on that.
    host.sendFloat(c, 1, 8);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(value(c), 0) << "not running";

    host.start();
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_EQ(host.get(c, ID_ENABLE).toInt(), 0);
    host.sendFloat(c, 1, 8);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(value(c), 0) << "disabled";

    host.put(c, ID_ENABLE, Variant(true));
    // A true boolean property reads as -1, the automation form of true, so a comparison with 1
    // would fail.
    EXPECT_EQ(host.get(c, ID_ENABLE).toInt(), -1);
    host.sendFloat(c, 1, 8);
    tick();
    // 8 / 2.5 = 3.2 is the first step from 0, which shows that the values sent while stopped or
    // disabled left no progress behind.
    EXPECT_NEAR(value(c), 3.2f, 1e-4);
    host.stop();
    for (int i = 0; i < 10; ++i) tick();
    // Stopping freezes the pointer in the middle of its way. It neither jumps to the target 8 nor
    // falls back to 0.
    EXPECT_NEAR(value(c), 3.2f, 1e-4) << "the pointer stands while the project does not run";

    // The Value property moves the pointer at once.
    host.put(c, ID_VALUE, Variant(7.5f));
    EXPECT_EQ(value(c), 7.5f);
    host.put(c, ID_VALUE, Variant(kNaN));
    EXPECT_EQ(value(c), 7.5f) << "a value without a place on the scale is refused";
}

TEST_F(AnalogIndicator, ClosingDuringAnApproachLeavesNothingRunning) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator();
    host.start();
    host.sendFloat(c, 1, 10);
    tick();
    // The component goes while its approach is unfinished and its timer is due again. The ticks
    // after it would reach a timer that had outlived its owner.
    host.destroy(c);
    for (int i = 0; i < 10; ++i) tick();
    // Nothing is left to compare, so reaching this point without a crash is the result.
    SUCCEED();
}

TEST_F(AnalogIndicator, AValueOnContactOneTurnsThePaintedPointer) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = indicator();
    const double up = 3 * kPi / 2, start = 2 * kPi / 3;
    QImage f = face(c);
    ASSERT_EQ(f.width(), 200);
    // The pointer must be found at one angle and missed at the other, before and after the turn. A
    // face that was reddish all over would otherwise pass.
    EXPECT_TRUE(pointerAt(f, start));
    EXPECT_FALSE(pointerAt(f, up));

    host.start();
    host.sendFloat(c, 1, 5);    // Max / 2: straight up
    for (int i = 0; i < 10; ++i) tick();
    f = face(c);
    EXPECT_TRUE(pointerAt(f, up));
    EXPECT_FALSE(pointerAt(f, start));

    // Disabled: the pointer turns grey at the next paint.
    host.put(c, ID_ENABLE, Variant(false));
    f = face(c);
    EXPECT_FALSE(pointerAt(f, up));
    // This is the probe that pointerAt makes, 39 pixels from the centre. Here the pixel itself is
    // needed, to tell a grey pointer from one that is missing.
    const QRgb grey = f.pixel(int(99 + 0.3 * 130 * std::cos(up)), int(99 + 0.3 * 130 * std::sin(up)));
    EXPECT_LT(std::abs(qRed(grey) - qBlue(grey)), 30);
}

TEST_F(AnalogIndicator, DrawInBufferComposesAtItsPlace) {
    TestHost::Component& c = indicator();
    const int x = host.get(c, DISPID_KUV_LEFTX).toInt(), y = host.get(c, DISPID_KUV_LEFTY).toInt();
    const QImage img = page(c, 0xFF204060);
    // One pixel before the top left corner and the first column past the right edge are checked,
    // so an offset of a single pixel in either direction shows.
    EXPECT_EQ(img.pixel(x - 1, y - 1), 0xFF204060u) << "outside the component the page stays";
    EXPECT_EQ(img.pixel(x + 200, y + 100), 0xFF204060u);
    // The point 5, 5 is in a corner that the round dial does not reach, so it shows the plain
    // background.
    EXPECT_EQ(img.pixel(x + 5, y + 5), 0xFFEFEFEFu) << "the face's background is the component colour";
}

TEST_F(AnalogIndicator, BadScalesDrawSafely) {
    // The corner flag is off only where the painted hub is expected to cover the corner. That case
    // checks merely that an image comes back.
    struct Case { const char* what; DISPID id; Variant v; bool corner = true; };
    const Case cases[] = {
        {"Max 0", ID_MAX, Variant(0.0f)},
        {"Max NaN", ID_MAX, Variant(kNaN)},
        {"Max negative", ID_MAX, Variant(-5.0f)},
        {"DivCount 0", ID_DIVCOUNT, Variant(std::int32_t(0))},
        {"DivCount negative", ID_DIVCOUNT, Variant(std::int32_t(-7))},
        {"DivCount huge", ID_DIVCOUNT, Variant(std::int32_t(2000000000))},
        {"TextSize 0", ID_TEXTSIZE, Variant(std::int32_t(0))},
        {"TextSize negative", ID_TEXTSIZE, Variant(std::int32_t(-12))},
        {"ArrowWidth negative", ID_ARROWWIDTH, Variant(std::int32_t(-9))},
        {"ArrowWidth huge", ID_ARROWWIDTH, Variant(std::int32_t(2000000000)), false},   // the hub covers the face
    };
    setSteppedSteadyTime(true);
    for (const Case& k : cases) {
        TestHost::Component& c = indicator();
        host.put(c, ID_HAVEARROW, Variant(true));
        // These properties accept bad numbers and deal with them when they are used, unlike Value,
        // which refuses NaN.
        ASSERT_EQ(host.put(c, k.id, k.v), S_OK) << k.what;
        host.start();
        host.sendFloat(c, 1, 3);
        // The second value replaces the first before any tick. The approach therefore ends at 0,
        // the target for which the snap limit comes from the scale, which is the bad part here.
        host.sendFloat(c, 1, 0);
        for (int i = 0; i < 12; ++i) tick();
        EXPECT_FALSE(std::isnan(value(c))) << k.what;
        const QImage f = face(c);
        if (k.corner) EXPECT_EQ(f.pixel(5, 5), 0xFFEFEFEFu) << k.what;
        else EXPECT_FALSE(f.isNull()) << k.what;
        host.stop();
    }
    // Max 0: every value is 0 and the pointer stays at the start.
    TestHost::Component& c = indicator();
    host.put(c, ID_MAX, Variant(0.0f));
    host.start();
    host.sendFloat(c, 1, 4);
    tick();
    EXPECT_EQ(value(c), 0);
    // With no length to divide by, the pointer has to stand at 120 degrees, the start of the
    // scale.
    EXPECT_TRUE(pointerAt(face(c), 2 * kPi / 3));
}

TEST_F(AnalogIndicator, ChoicePropertiesAndMultiplier) {
    TestHost::Component& c = indicator();
    EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QStringLiteral("0.1"));
    host.put(c, ID_DIGITS, Variant(QStringLiteral("0.001")));
    EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QStringLiteral("0.001"));
    // A text outside the list does not leave the earlier 0.001 in place but returns to the default
    // 0.1.
    host.put(c, ID_DIGITS, Variant(QStringLiteral("0,5")));
    EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QStringLiteral("0.1"));
    host.put(c, ID_TEXTSTYLE, Variant(QStringLiteral("bold")));
    EXPECT_EQ(host.get(c, ID_TEXTSTYLE).toString(), QStringLiteral("bold"));
    // A multiplier divides the scale numbers, so anything below 1 is stored as 1 and also reads
    // back as 1.
    for (std::int32_t a : {0, -3}) {
        host.put(c, ID_AMPLIFYER, Variant(a));
        EXPECT_EQ(host.get(c, ID_AMPLIFYER).toInt(), 1) << a;
    }
    host.put(c, ID_AMPLIFYER, Variant(std::int32_t(2)));
    EXPECT_EQ(host.get(c, ID_AMPLIFYER).toInt(), 2);
    EXPECT_EQ(host.get(c, ID_UNIT).toString(), QStringLiteral("мВ"));
    EXPECT_EQ(host.get(c, ID_HAVEARROW).toInt(), 0);
}

TEST_F(AnalogIndicator, PersistenceKeepsBothPrecisionEntriesInOrder) {
    TestHost::Component& a = indicator();
    // The values set here differ from the defaults, so a property that was not saved or not loaded
    // shows up as a difference in the last loop.
    host.put(a, ID_MAX, Variant(250.0f));
    host.put(a, ID_DIVCOUNT, Variant(std::int32_t(5)));
    host.put(a, ID_TEXTSIZE, Variant(std::int32_t(14)));
    host.put(a, ID_BACKCOLOR, Variant(std::int32_t(0x123456)));
    host.put(a, ID_ARROWCOLOR, Variant(std::int32_t(0x00FF00)));
    host.put(a, ID_ARROWWIDTH, Variant(std::int32_t(7)));
    host.put(a, ID_DIGITS, Variant(QStringLiteral("0.001")));
    host.put(a, ID_ENABLE, Variant(false));
    host.put(a, ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleItalic")));
    host.put(a, ID_AMPLIFYER, Variant(std::int32_t(3)));
    host.put(a, ID_HAVEARROW, Variant(true));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);

    // "Точность" twice: the pointer width first, then the precision index.
    std::vector<std::int32_t> precision;
    for (const auto& [name, v] : bag.items())
        if (name == QStringLiteral("Точность")) precision.push_back(v.toInt());
    // Both entries have the same name and only their order tells them apart. 7 is the pointer
    // width and 3 the index of 0.001; exchanged, they would load as width 3 and a precision
    // outside the list.
    EXPECT_EQ(precision, (std::vector<std::int32_t>{7, 3}));

    TestHost::Component& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    // The comparison goes through text, so one loop covers numbers, flags and strings alike.
    for (DISPID id : {ID_MAX, ID_DIVCOUNT, ID_TEXTSIZE, ID_BACKCOLOR, ID_ARROWCOLOR, ID_ARROWWIDTH, ID_DIGITS,
                      ID_ENABLE, ID_TEXTSTYLE, ID_AMPLIFYER, ID_HAVEARROW})
        EXPECT_EQ(host.get(b, id).toString(), host.get(a, id).toString()) << "dispid " << id;
}

TEST_F(AnalogIndicator, LoadsTheLegacyOrderAndBoundsStoredValues) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::int32_t first, second, amplifyer;   // the two "Точность" entries, "Усиление"
        std::int32_t arrowWidth;
        const char* digits;
        std::int32_t amp;
        float max;
    };
    // The index counts decimals: 4 reads 0.0001 and 0 reads 1. An index of 9 falls back to 0.1
    // without harming the other entries. An older version has all its entries ignored, so even Max
    // stays at 10 although the bag says 50.
    const Case cases[] = {
        {"current version", 0x30000, 6, 4, 2, 6, "0.0001", 2, 50},
        {"precision outside the list", 0x30000, 6, 9, 2, 6, "0.1", 2, 50},
        {"multiplier 0", 0x30000, 6, 0, 0, 6, "1", 1, 50},
        {"older version: defaults", 0x10000, 6, 4, 2, 4, "0.1", 1, 10},
    };
    for (const Case& k : cases) {
        PropertyBag bag;
        bag.set(QStringLiteral("_Version"), Variant(k.version));
        bag.set(QStringLiteral("property Max"), Variant(50.0f));
        // The last argument tells the two entries of the same name apart: 0 is the pointer width
        // and 1 the precision. Without it the second could not be stored beside the first.
        bag.set(QStringLiteral("Точность"), Variant(k.first), 0);
        bag.set(QStringLiteral("Точность"), Variant(k.second), 1);
        bag.set(QStringLiteral("Усиление"), Variant(k.amplifyer));
        TestHost::Component& c = host.create(kProgId);
        ASSERT_EQ(persist(c)->Load(bag), S_OK) << k.what;
        EXPECT_EQ(host.get(c, ID_ARROWWIDTH).toInt(), k.arrowWidth) << k.what;
        EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QString::fromLatin1(k.digits)) << k.what;
        EXPECT_EQ(host.get(c, ID_AMPLIFYER).toInt(), k.amp) << k.what;
        EXPECT_EQ(host.get(c, ID_MAX).toFloat(), k.max) << k.what;
        EXPECT_EQ(host.get(c, ID_DIVCOUNT).toInt(), 10) << k.what << ": missing entries take the default";
    }
}
