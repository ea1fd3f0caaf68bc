// The level scale through the test host and its module.
#include <HuebarMath.h>
#include <component_rig.h>

#include <kuv/registry.h>

#include <QImage>

#include <gtest/gtest.h>

#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::huebar;

namespace {

// Checks a level scale in two layers: the pure functions for colour, bar length and overload hold,
// then the control built on them. Control tests send a value to contact 1, have the face drawn
// into a page image and compare single pixels with what the functions give. The overload box
// depends on earlier values, so the order of sends and clicks within a test matters. The last test
// carries the level, activity and inactive colour through a property bag.
const QString kProgId = QStringLiteral("Kuv.HuebarCtrl.1");
constexpr DISPID ID_ENABLE = 1, ID_INACTIVE = 2;

// Swaps the byte order: a COLORREF keeps red in the low byte, a QRgb keeps it above green and
// blue. For example 0xFFB400 becomes qRgb(0x00, 0xB4, 0xFF).
QRgb rgbOf(std::uint32_t ref) { return qRgb(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

class Huebar : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvHuebar")); }

    TestHost::Component& scale() { return host.create(kProgId, true, 0, QRect(10, 10, 100, 20)); }

    // The 100 x 20 face out of the page image.
    QImage face(const TestHost::Component& c) {
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(0xFF203040);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        // The cut must match the rectangle given in scale(), since the control draws at its own
        // place on the page. Pixel (3, 10) of the result is (13, 20) of the page.
        return img.copy(10, 10, 100, 20);
    }
    void level(const TestHost::Component& c, float v, std::int32_t type = VT_KUV_FLOAT) {
        // The word holds the float's bits whatever type is named, so a test can send the same
        // level under another type tag.
        host.sendValue(c, 1, floatBits(v), type);
    }
    // Column 80 lies beyond the longest bar, whose last pixel is 72, so red here can come from the
    // box but not from the bar.
    static bool overloadBox(const QImage& f) { return f.pixel(80, 5) == 0xFFFF0000u; }

    TestHost host;
};

} // namespace

TEST_F(Huebar, LevelColorRunsFromBlueToRed) {
    struct Case { double t; std::uint32_t ref; };
    // The values are COLORREFs, so 0xFF0000 at 1 is blue and 0x0000FF at 5 is red. A negative
    // position gives the same black as 0.
    const Case cases[] = {
        {0, 0x000000},    {0.25, 0x7F0000}, {1, 0xFF0000},    {1.5, 0xFFB400}, {2, 0xFFFF00}, {2.5, 0xB4FF00},
        {3, 0x00FF00},    {3.5, 0x00FFB4},  {4, 0x00FFFF},    {4.5, 0x00B4FF}, {5, 0x0000FF}, {-1, 0x000000},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelColor(c.t), c.ref) << c.t;
}

TEST_F(Huebar, BarFractionAndGeometry) {
    struct Case { double shown; bool log; double x; };
    // The logarithmic values fit 1 + log10(shown) / 4 with a floor of 0.1: 0.01 gives 1 - 2/4 =
    // 0.5, and 1e-4 would give 0 but is held at 0.1. Zero, which has no logarithm, lands on the
    // floor too, and the linear scale has the same floor.
    const Case cases[] = {{1, true, 1},      {0.01, true, 0.5},  {0.1, true, 0.75},   {1e-4, true, 0.1},
                          {1e-5, true, 0.1}, {0, true, 0.1},     {0.5, false, 0.5},   {0.05, false, 0.1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(BarFraction(c.shown, c.log), c.x) << c.shown;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Shown { float level; double shown; };
    // A level is clamped to 0..1, and NaN has to become 0 here, since it would pass through
    // ordinary comparisons unordered.
    for (const Shown& s : {Shown{0.5f, 0.5}, Shown{2, 1}, Shown{-3, 0}, Shown{nan, 0}, Shown{inf, 1}, Shown{-inf, 0}})
        EXPECT_DOUBLE_EQ(ShownLevel(s.level), s.shown) << s.level;
    EXPECT_EQ(BarAreaWidth(99), 75);
    EXPECT_EQ(BarAreaWidth(100), 75);
    EXPECT_EQ(BarEnd(0, 99, 1.0), 76);
    // The end is 1 + trunc(75 x): for x = 0.5 that is 1 + trunc(37.5) = 38.
    EXPECT_EQ(BarEnd(0, 99, 0.5), 38);
}

TEST_F(Huebar, OverloadHoldLatchesAndIsClearedByZero) {
    // Levels arriving one after the other, with 0 for a click.
    struct Step { double level; bool click; double hold; };
    // The limit lies between 0.93, which is held as it is, and 0.931, which is held as 1. Below
    // the limit the hold follows the level down, but once it is 1 a lower level does not change
    // it. A level of 0 leaves 1e-6, so an exact 0 marks a click.
    const Step steps[] = {{0.2, false, 0.2}, {0.95, false, 1}, {0.2, false, 1}, {0, true, 0},
                          {0.2, false, 0.2}, {0, false, 1e-6}, {0.93, false, 0.93}, {0.931, false, 1}};
    double hold = 0.5;
    for (const Step& s : steps) {
        hold = s.click ? 0 : NextHold(hold, s.level);
        EXPECT_DOUBLE_EQ(hold, s.hold) << s.level;
    }
    EXPECT_TRUE(Overloaded(1.0));
    EXPECT_TRUE(Overloaded(1.00001));
    EXPECT_FALSE(Overloaded(0.99));
}

TEST_F(Huebar, CreationGivesContactsAndSize) {
    TestHost::Component& c = scale();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 20);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 115);
    EXPECT_EQ(standard[1], 40);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_TRUE(pins.count(2));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Уровень"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Текущий уровень"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Индикатор уровня"));
}

TEST_F(Huebar, ALevelOnContactOneMovesAndColoursTheBar) {
    TestHost::Component& c = scale();
    struct Case { float level; int lastBarPixel; std::uint32_t colour; };
    // Bar body from x = 3 to bar end - 3m + 3 (row 10); bar end = 1 + trunc(75 x).
    const Case cases[] = {
        {1, 72, 0x0000FF},  {0.01f, 34, LevelColor(2.5)}, {1e-4f, 4, LevelColor(0.5)}, {0, 4, LevelColor(0.5)},
        {0.1f, 53, LevelColor(3.75)}, {std::numeric_limits<float>::quiet_NaN(), 4, LevelColor(0.5)},
    };
    for (const Case& k : cases) {
        level(c, k.level);
        const QImage f = face(c);
        EXPECT_EQ(f.pixel(3, 10), rgbOf(k.colour) | 0xFF000000u) << k.level;
        EXPECT_EQ(f.pixel(k.lastBarPixel, 10), rgbOf(k.colour) | 0xFF000000u) << k.level;
        EXPECT_EQ(f.pixel(k.lastBarPixel + 1, 10), 0xFF000000u) << k.level << ": background beyond the bar";
    }
    // Other contacts change nothing.
    level(c, 1);
    // Had contact 2 been taken as the level, the bar would shrink to pixel 4 and column 60 would
    // turn black.
    host.sendValue(c, 2, floatBits(0.0f), VT_KUV_FLOAT);
    EXPECT_EQ(face(c).pixel(60, 10), 0xFFFF0000u);
}

TEST_F(Huebar, OverloadLatchesWhenTheValueArrivesAndAClickClearsIt) {
    TestHost::Component& c = scale();
    level(c, 0.5f);
    EXPECT_FALSE(overloadBox(face(c)));
    // An overload replaced before any paint still latches.
    level(c, 0.95f);
    // No face is drawn between the two sends, so the latch has to be made on arrival; made while
    // painting, the 0.95 would be lost.
    level(c, 0.2f);
    QImage f = face(c);
    EXPECT_TRUE(overloadBox(f));
    EXPECT_NE(f.pixel(86, 9), 0xFFFF0000u) << "the black \"!\" in the box";
    // The position is the top left corner, away from the box, so the click need not hit the box to
    // clear it.
    SendMessage(c.wnd, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(overloadBox(face(c)));
    level(c, 0.5f);
    EXPECT_FALSE(overloadBox(face(c)));
    level(c, 1.0f);
    EXPECT_TRUE(overloadBox(face(c)));
}

TEST_F(Huebar, ValueTypesSwitchActiveAndInactive) {
    TestHost::Component& c = scale();
    host.put(c, ID_INACTIVE, Variant(std::int32_t(0x00C0C0C0)));
    level(c, 1.0f, VT_KUV_FLOAT_BAD);
    QImage f = face(c);
    EXPECT_FALSE(host.get(c, ID_ENABLE).toBool());
    EXPECT_EQ(f.pixel(90, 18), 0xFFC0C0C0u) << "inactive background";
    // 0xC0 is 192, and 70 % of it is 134.4; the expected 0x87 is 135. In the active state the same
    // pixel shows the bar's red.
    EXPECT_EQ(f.pixel(10, 10), 0xFF878787u) << "the left quarter darkened by 30 %";
    EXPECT_EQ(f.pixel(50, 10), 0xFFFF0000u) << "the bar still moves";
    level(c, 1.0f, VT_KUV_FLOAT_UNCERTAIN);
    EXPECT_FALSE(host.get(c, ID_ENABLE).toBool());
    // Sent while the control is inactive, so a type that wrongly counted as good would show up as
    // TRUE.
    level(c, 1.0f, VT_KUV_LONG);
    EXPECT_FALSE(host.get(c, ID_ENABLE).toBool()) << "other types leave the state";
    level(c, 1.0f);
    EXPECT_TRUE(host.get(c, ID_ENABLE).toBool());
    EXPECT_EQ(face(c).pixel(10, 10), 0xFFFF0000u);
    // Enable reads back as -1 / 0.
    host.put(c, ID_ENABLE, Variant(std::int32_t(5)));
    EXPECT_EQ(host.get(c, ID_ENABLE).toInt(), -1);
    host.put(c, ID_ENABLE, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(c, ID_ENABLE).toInt(), 0);
}

TEST_F(Huebar, PersistenceRoundTrip) {
    TestHost::Component& a = scale();
    host.put(a, ID_INACTIVE, Variant(std::int32_t(0x00112233)));
    // One send sets both saved values: the level 0.01 and, through the bad type, the inactive
    // state.
    level(a, 0.01f, VT_KUV_FLOAT_BAD);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Текущий уровень"))->toFloat(), 0.01f);
    EXPECT_FALSE(bag.find(QStringLiteral("Активность"))->toBool(true));
    EXPECT_EQ(bag.find(QStringLiteral("Цвет текста в неактивном состоянии"))->toInt(), 0x00112233);

    TestHost::Component& b = scale();
    EXPECT_TRUE(host.get(b, ID_ENABLE).toBool()) << "reset defaults";
    EXPECT_EQ(host.get(b, ID_INACTIVE).toInt(), 0x00C0C0C0);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(b, ID_ENABLE).toBool());
    EXPECT_EQ(host.get(b, ID_INACTIVE).toInt(), 0x00112233);
    const QImage f = face(b);
    EXPECT_EQ(f.pixel(34, 10), rgbOf(LevelColor(2.5)) | 0xFF000000u) << "the loaded level is drawn";

    // A state of the first version keeps the defaults for the later group.
    PropertyBag older = bag;
    // The later keys are still in the bag with changed values, so it is the version number and not
    // a missing key that keeps the defaults.
    older.set(QStringLiteral("_Version"), Variant(std::int32_t(0xFFFF)));
    TestHost::Component& old = scale();
    ASSERT_EQ(persist(old)->Load(older), S_OK);
    EXPECT_TRUE(host.get(old, ID_ENABLE).toBool());
    EXPECT_EQ(host.get(old, ID_INACTIVE).toInt(), 0x00C0C0C0);
}
