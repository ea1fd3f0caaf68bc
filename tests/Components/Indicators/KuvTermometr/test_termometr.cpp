// The thermometer: its class in the test program for the layout, face and
// glide, and its module through the test host for the registration, names and
// the page image.
#include <TermometrCtrl.h>
#include <component_rig.h>
#include <paint_log.h>

#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.TermometrCtrl.1");
// The identifiers count up from ID_TEXTSIZE = 1 to ID_ANIMATION = 17, so their order is part of
// the contract: inserting a name in the middle would shift those after it away from the control's
// own numbers.
enum : DISPID {
    ID_TEXTSIZE = 1, ID_TEXTSTYLE, ID_TEXTCOLOR, ID_CURRENT, ID_FROM, ID_TO, ID_ACCURACY, ID_UNDERLINE, ID_VISIBLE,
    ID_ORIENTATION, ID_TUBE_LEFT, ID_TUBE_RIGHT, ID_LIQUID_UP, ID_LIQUID_DOWN, ID_ENABLED, ID_MEASURING, ID_ANIMATION
};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The liquid's default colours are red (127 and 244); the glass is grey to black.
bool isLiquid(QRgb c) { return qRed(c) > 90 && qGreen(c) < 60 && qBlue(c) < 60; }
// Grey means nearly equal channels: red and green, and green and blue, each differ by less than
// 12. Black and white pass as well.
bool isGrey(QRgb c) {
    return std::abs(qRed(c) - qGreen(c)) < 12 && std::abs(qGreen(c) - qBlue(c)) < 12;
}
// Counts over the whole image and not just the tube, so any strongly red pixel of the surroundings
// would be included.
int liquidPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += isLiquid(img.pixel(x, y)) ? 1 : 0;
    return n;
}

class Termometr : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvTermometr")); }
    // The stepped clock is a process-wide switch. It is turned off after each test, including
    // those that never turned it on, so that a failed test cannot leave time standing still for
    // the next one.
    void TearDown() override { setSteppedSteadyTime(false); }

    // A thermometer of the test program in the operator view (90 x 500).
    CKuvTermometrCtrl& local(TestHost::Component** c = nullptr) {
        // createLocal builds the class compiled into this program, which makes members such as
        // RenderFace and LayoutFor reachable; host.create goes through the module instead. The
        // host owns the component, so the reference returned here is good only until it is
        // destroyed.
        TestHost::Component* comp = nullptr;
        CKuvTermometrCtrl& t = host.createLocal<CKuvTermometrCtrl>(kProgId, true, 0, &comp);
        if (c) *c = comp;
        return t;
    }
    // Steps the stepped steady clock in 5 ms steps, delivering the timers of each.
    static void runFor(int ms) {
        // Timers are delivered after each 5 ms, so a glide sees time pass evenly and not in one
        // jump. runFor(500) makes 100 steps; a length that is not a multiple of 5 is rounded up.
        for (int t = 0; t < ms; t += 5) {
            advanceSteadyTime(5);
            processPending();
        }
    }

    TestHost host;
};

} // namespace

TEST_F(Termometr, RegistersItsProgIdAndReportsTheOtherOne) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Термометр"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
    // The class is created by "Kuv.TermometrCtrl.1", while the module's own information names
    // "Kuv.Termometr.1". The second name is reported but not registered, and both facts are held
    // fixed here.
    EXPECT_FALSE(ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Termometr.1")));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, QStringLiteral("Kuv.Termometr.1"));
    EXPECT_EQ(name, QStringLiteral("Термометр"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(Termometr, CreationGivesCaptionSizeContactsAndDefaults) {
    TestHost::Component& c = host.create(kProgId, true);
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 90);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 500);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Термометр")));
    TestHost::Component& design = host.create(kProgId, false);
    // The variable is called std, yet std::vector still works below it, because a name in front of
    // :: is looked up only among namespaces, types and templates.
    const std::vector<std::int32_t>& std = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(std.size(), 2u);
    EXPECT_EQ(std[0], 115);
    EXPECT_EQ(std[1], 45);
    const auto& pins = announced(host, design);
    // Asserted before the at() calls, which would throw if the contact had not been announced.
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    ASSERT_TRUE(pins.count(2));
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);

    struct Case { DISPID id; Variant value; };
    // The liquid's colours are COLORREF values with only the red byte set: 0xF4 is 244 and 0x7F is
    // 127, the two reds that isLiquid accepts.
    const Case defaults[] = {
        {ID_TEXTSIZE, Variant(std::int16_t(8))}, {ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleItalic"))},
        {ID_TEXTCOLOR, Variant(std::int32_t(0))}, {ID_CURRENT, Variant(0.0f)}, {ID_FROM, Variant(0.0f)},
        {ID_TO, Variant(10.0f)}, {ID_ACCURACY, Variant(QStringLiteral("0.1"))}, {ID_UNDERLINE, Variant(true)},
        {ID_VISIBLE, Variant(true)}, {ID_ORIENTATION, Variant(QStringLiteral("left"))},
        {ID_TUBE_LEFT, Variant(std::int32_t(0))}, {ID_TUBE_RIGHT, Variant(std::int32_t(0x808080))},
        {ID_LIQUID_UP, Variant(std::int32_t(0xF4))}, {ID_LIQUID_DOWN, Variant(std::int32_t(0x7F))},
        {ID_ENABLED, Variant(true)}, {ID_MEASURING, Variant(QStringLiteral("°C"))}, {ID_ANIMATION, Variant(true)},
    };
    for (const Case& k : defaults) EXPECT_EQ(host.get(c, k.id), k.value) << k.id;
}

TEST_F(Termometr, NameLookupsAnswerTheMapNamesAndTheTypeInformationTheLibraryNames) {
    TestHost::Component& c = host.create(kProgId, true);
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvTermometr"));
    // Each identifier has a name in the dispatch map and one in the type library. They are often
    // the same, but identifiers 1, 2 and 4 to 7 have Russian map names, and for those the library
    // name must not resolve through the dispatch.
    struct Case { DISPID id; const char* map; const char* lib; };
    const Case cases[] = {
        {1, "Размер текста надписей", "TextSize"}, {2, "Стиль текста надписей", "TextStyle"},
        {3, "TextColor", "TextColor"}, {4, "Текущее значение", "CurrentValue"},
        {5, "Начальное значение", "DigitFrom"}, {6, "Конечное значение", "DigitTo"}, {7, "Точность", "Accuracy"},
        {8, "LinearsUnderline", "LinearsUnderline"}, {9, "LinearVisible", "LinearVisible"},
        {10, "LinearOrientation", "LinearOrientation"}, {11, "BackColorUp", "BackColorUp"},
        {12, "BackColorDown", "BackColorDown"}, {13, "LiquidUpColor", "LiquidUpColor"},
        {14, "LiquidDownColor", "LiquidDownColor"}, {15, "Enabled", "Enabled"}, {16, "Measuring", "Measuring"},
        {17, "AnimationEnable", "AnimationEnable"},
    };
    for (const Case& k : cases) {
        DISPID id = 0;
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QString::fromUtf8(k.map), &id), S_OK) << k.map;
        EXPECT_EQ(id, k.id) << k.map;
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(k.id, &name, &doc), S_OK) << k.id;
        EXPECT_EQ(name, QString::fromUtf8(k.lib));
        if (std::string(k.map) != k.lib) {
            EXPECT_NE(c.dispatch()->GetIDsOfNames(QString::fromUtf8(k.lib), &id), S_OK)
                << k.lib << " is a type-library name only";
        }
    }
    DISPID id = 0;
    // One letter away from the real name AnimationEnable: a near match must be refused.
    EXPECT_NE(c.dispatch()->GetIDsOfNames(QStringLiteral("AnimationEnabled"), &id), S_OK);
    QString name, doc;
    ASSERT_EQ(info->GetDocumentation(16, &name, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("Единицы измерения:°C;°F;K;°Ra;°H;°D;°L"));
    ASSERT_EQ(info->GetDocumentation(2, &name, &doc), S_OK);
    EXPECT_TRUE(doc.startsWith(QStringLiteral("Стиль текста: FontStyleRegular;")));
}

TEST_F(Termometr, LayoutAndValueToYFollowTheSizeAndTheScale) {
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    host.put(*c, ID_VISIBLE, Variant(false));   // W = width - 10, no font in the sums
    struct Case {
        int w, h;
        bool rulerLeft;
        int column, bottom, x0, u, tubeX, tubeWidth, top, scaleBottom;
    };
    // The sums start from the column. At 90 x 500 it is 80, so u = 80 / 6 = 13, the tube is 80 / 2
    // - 4 = 36 wide, the scale's top is 14 + 2 * 13 = 40 and its bottom 500 - 4 * 13 - 5 = 443. At
    // 200 x 60, u is 31 and the bottom becomes 60 - 124 - 5 = -69, above the top at 76.
    const Case cases[] = {
        {90, 500, true, 80, 500, 5, 13, 27, 36, 40, 443},
        {90, 500, false, 80, 500, 5, 13, 27, 36, 40, 443},
        {150, 300, true, 140, 300, 5, 23, 42, 66, 60, 203},
        {150, 300, false, 140, 300, 5, 23, 42, 66, 60, 203},
        {15, 50, true, 10, 50, 0, 1, 4, 1, 16, 41},        // W at least 10
        {200, 60, true, 190, 190, 5, 31, 54, 91, 76, -69},  // B' = W; the scale's rows invert
    };
    for (const Case& k : cases) {
        host.put(*c, ID_ORIENTATION, Variant(QString::fromLatin1(k.rulerLeft ? "left" : "right")));
        const CKuvTermometrCtrl::Layout l = t.LayoutFor(k.w, k.h);
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << (k.rulerLeft ? " left" : " right"));
        EXPECT_EQ(l.column, k.column);
        EXPECT_EQ(l.bottom, k.bottom);
        // With the ruler on the left the column is pushed to the right edge, less 5. Both sides
        // give 5 as long as the column is the width less 10; at width 15 the column is held at 10
        // and the left case gives 15 - 10 - 5 = 0.
        EXPECT_EQ(l.x0, k.rulerLeft ? k.w - k.column - 5 : 5);
        EXPECT_EQ(l.u, k.u);
        // The conversion cuts the fraction off: a column of 190 gives 5 + 47.5 + 2 = 54.5, which
        // becomes 54.
        EXPECT_EQ(l.tubeX, int(l.x0 + k.column * 0.25 + 2));
        EXPECT_EQ(l.tubeWidth, k.tubeWidth);
        EXPECT_EQ(l.scale.top, k.top);
        EXPECT_EQ(l.scale.bottom, k.scaleBottom);
    }

    // ValueToY at 90 x 500 (top 40, bottom 443) for plain, inverted and flat scales.
    struct Row { float from, to, value; int row; };
    // Rows grow downward, so the start value sits at 443 and the end value at 40, 403 rows apart.
    // 2.5 on 0 to 10 gives 443 - 100.75 = 342.25, cut to 342. On the inverted scale 10 to 0 it
    // lies three quarters of the way up: 443 - 302.25 = 140.75, cut to 140.
    const Row rows[] = {
        {0, 10, 10, 40},  {0, 10, 0, 443}, {0, 10, 5, 241},  {0, 10, 2.5f, 342},
        {10, 0, 0, 40},   {10, 0, 10, 443}, {10, 0, 2.5f, 140},
        {5, 5, 5, 241},   {5, 5, 99, 241},  {1000, 1000.01f, 1000, 241},  // equal within 5e-5: the middle
        {-50, 50, 0, 241}, {-50, 50, 50, 40},
    };
    const CKuvTermometrCtrl::Layout l = t.LayoutFor(90, 500);
    for (const Row& r : rows) {
        // Works on a copy: top and bottom stay those of the 90 x 500 layout and only the two ends
        // of the range vary.
        VerticalScale s = l.scale;
        s.from = r.from;
        s.to = r.to;
        EXPECT_EQ(s.ValueToY(r.value), r.row) << r.from << ".." << r.to << " at " << r.value;
    }
}

TEST_F(Termometr, AValueOnContactOneChangesTheColumn) {
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    // With the animation off a value is shown at once, so the faces can be compared without moving
    // the clock.
    host.put(*c, ID_ANIMATION, Variant(false));
    const CKuvTermometrCtrl::Layout l = t.LayoutFor(90, 500);
    const int x = l.tubeX + l.tubeWidth / 2;
    // A row between the two levels is empty at 2 and filled at 8, because the liquid reaches from
    // its level down to the bottom. The small offsets such as y2 + 3 keep the other probes clear
    // of the edge itself.
    const int y2 = l.scale.ValueToY(2), y8 = l.scale.ValueToY(8), between = (y2 + y8) / 2;
    host.sendFloat(*c, 1, 2.0f);
    QImage low = t.RenderFace(90, 500);
    EXPECT_FLOAT_EQ(t.shownValue(), 2.0f);
    EXPECT_FALSE(isLiquid(low.pixel(x, between)));
    EXPECT_TRUE(isLiquid(low.pixel(x, y2 + 3)));
    host.sendFloat(*c, 1, 8.0f);
    QImage high = t.RenderFace(90, 500);
    EXPECT_TRUE(isLiquid(high.pixel(x, between)));
    EXPECT_TRUE(isLiquid(high.pixel(x, y8 + 2)));
    EXPECT_FALSE(isLiquid(high.pixel(x, y8 - 3)));

    // Beyond the scale: a full column and an empty one (the liquid's top at the bottom mark).
    host.sendFloat(*c, 1, 12.0f);
    // The shown value is limited to the scale: 12 stops at the end value 10, and -3 below stops at
    // the start value 0.
    EXPECT_FLOAT_EQ(t.shownValue(), 10.0f);
    EXPECT_TRUE(isLiquid(t.RenderFace(90, 500).pixel(x, l.scale.top + 2)));
    host.sendFloat(*c, 1, -3.0f);
    EXPECT_FLOAT_EQ(t.shownValue(), 0.0f);
    const QImage empty = t.RenderFace(90, 500);
    EXPECT_FALSE(isLiquid(empty.pixel(x, l.scale.bottom - 3)));

    // Another contact, or a disabled control, takes nothing.
    host.sendFloat(*c, 2, 7.0f);
    EXPECT_FLOAT_EQ(t.shownValue(), 0.0f);
    host.put(*c, ID_ENABLED, Variant(false));
    // The value differs from the shown 0, so a disabled control that still took it would be
    // noticed.
    host.sendFloat(*c, 1, 7.0f);
    EXPECT_FLOAT_EQ(t.shownValue(), 0.0f);
    const QImage grey = t.RenderFace(90, 500);
    EXPECT_EQ(liquidPixels(grey), 0) << "a disabled thermometer is grey";
    // Two rows below the scale's bottom there is liquid even at the start value, so this pixel
    // shows that the liquid itself has turned grey and not merely that the column is empty.
    EXPECT_TRUE(isGrey(grey.pixel(x, l.scale.bottom + 2)));

    // The word is a float's bits whatever the type code.
    host.put(*c, ID_ENABLED, Variant(true));
    host.sendValue(*c, 1, floatBits(6.0f), VT_KUV_LONG);
    EXPECT_FLOAT_EQ(t.shownValue(), 6.0f);
}

TEST_F(Termometr, TheFaceWithoutTheLiquidIsKeptWhileOnlyTheLevelMoves) {
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    host.put(*c, ID_ANIMATION, Variant(false));
    const CKuvTermometrCtrl::Layout l = t.LayoutFor(90, 500);
    const int x = l.tubeX + l.tubeWidth / 2;
    for (float v : {1.0f, 3.0f, 9.5f, 0.0f, 10.0f}) {
        host.sendFloat(*c, 1, v);
        const QImage face = t.RenderFace(90, 500);
        // The edge is checked to the exact row: liquid at the level's own row and none in the row
        // above. For 10 the level is the scale's top, and the row above it is not looked at.
        const int top = l.scale.ValueToY(v);
        EXPECT_TRUE(isLiquid(face.pixel(x, top))) << v;
        if (top > l.scale.top) EXPECT_FALSE(isLiquid(face.pixel(x, top - 1))) << v;
    }
    // Five faces with five levels were drawn, yet the part without the liquid was built once. Only
    // the column may depend on the level; anything else tied to it would be drawn from a stale
    // face.
    EXPECT_EQ(t.staticFaceBuilds(), 1);
    // A colour that is only stored shows at the next paint; so do the base colour and the size.
    host.put(*c, ID_LIQUID_UP, Variant(std::int32_t(0x00FF00)));
    // Both ends of the colour run are the same pure green, so any mixture of them has a green
    // channel of exactly 255.
    host.put(*c, ID_LIQUID_DOWN, Variant(std::int32_t(0x00FF00)));
    EXPECT_EQ(qGreen(t.RenderFace(90, 500).pixel(x, l.scale.bottom)), 255);
    EXPECT_EQ(t.staticFaceBuilds(), 2);
    // Written straight to the member, past any setter, so the next RenderFace has to notice the
    // new colour by itself. The value is a COLORREF and appears as red.
    t.m_crBack = 0x0000FF;
    EXPECT_EQ(t.RenderFace(90, 500).pixel(1, 1), QColor(255, 0, 0).rgb());
    t.RenderFace(91, 500);
    // Each cause costs one build: the two liquid colours together make the second, the base colour
    // the third and the width of 91 the fourth.
    EXPECT_EQ(t.staticFaceBuilds(), 4);
}

TEST_F(Termometr, TheModuleDrawsIntoThePageImageAtItsPlace) {
    TestHost::Component& c = host.create(kProgId, true);
    host.put(c, DISPID_KUV_LEFT, Variant(std::uint32_t(30)));
    host.put(c, DISPID_KUV_TOP, Variant(std::uint32_t(20)));
    host.put(c, ID_ANIMATION, Variant(false));
    auto page = [&] {
        // Filled with opaque green, which isLiquid does not accept, so pixels of the page are not
        // counted as liquid and an untouched pixel can be compared exactly.
        QImage img(200, 600, QImage::Format_ARGB32);
        img.fill(0xFF00FF00);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img;
    };
    host.sendFloat(c, 1, 1.0f);
    const QImage low = page();
    host.sendFloat(c, 1, 9.0f);
    const QImage high = page();
    EXPECT_GT(liquidPixels(high), liquidPixels(low) + 1000);
    // The face covers x 30 to 119 and y 20 to 519. Each point lies one pixel beyond one of the
    // four sides, which catches a rectangle that is off by one.
    for (const QPoint& outside : {QPoint(29, 100), QPoint(120, 100), QPoint(50, 19), QPoint(50, 520)}) {
        EXPECT_EQ(high.pixel(outside), 0xFF00FF00u) << outside.x() << "," << outside.y();
    }
    EXPECT_NE(high.pixel(31, 21), 0xFF00FF00u) << "the face is opaque";
}

TEST_F(Termometr, TheScaleLabelsThinOutAndKeepTheStartLabel) {
    TestHost::Component* comp = nullptr;
    CKuvTermometrCtrl& t = local(&comp);
    TestHost::Component& c = *comp;
    // Labels are laid out while drawing, so the face is rendered first and the layout read
    // afterwards. Slots count from the top: 0 is the end value and 10 the start value.
    auto slotsAt = [&](int h) {
        t.RenderFace(90, h);
        std::vector<int> got;
        for (const auto& label : t.lastScaleLayout().labels) got.push_back(label.slot);
        return got;
    };
    EXPECT_EQ(slotsAt(500), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const ScaleLayout& full = t.lastScaleLayout();
    EXPECT_EQ(full.labels.front().text, QStringLiteral("10.0"));
    EXPECT_EQ(full.labels.back().text, QStringLiteral("0.0"));
    EXPECT_EQ(full.markRows.size(), 11u);
    EXPECT_GT(full.minorRows.size(), 0u);
    // Labels stand left of the marks with the ruler on the left.
    const int markX = t.lastMarkX();
    // The labels end at least 7 pixels left of the mark. The 0.01 allows for rounding in the
    // floating-point rectangles.
    for (const auto& label : full.labels) EXPECT_LE(label.rect.right(), markX - 7 + 0.01);

    // Pitch 6 to 10: even slots only; 2 to 5: the ends and the middle; 1 or less: the ends.
    const int u = t.LayoutFor(90, 500).u;
    // Solves the layout for the height: 14 + 2u lie above the scale and 4u + 5 below it, which
    // leaves ten slots of the wanted pitch. With u = 13, for example, a pitch of 8 needs 80 + 14 +
    // 26 + 52 + 5 = 177 rows. u comes from the width, so it holds for each height tried.
    auto heightForPitch = [&](int pitch) { return 10 * pitch + 14 + 2 * u + 4 * u + 5; };
    const std::vector<int> even = slotsAt(heightForPitch(8));
    for (int s : even) EXPECT_TRUE(s % 2 == 0 || s == 5) << s;
    EXPECT_EQ(even.back(), 10);
    const std::vector<int> fifths = slotsAt(heightForPitch(4));
    for (int s : fifths) EXPECT_TRUE(s == 0 || s == 5 || s == 10) << s;
    EXPECT_EQ(fifths.back(), 10);
    // The marks thin out together with the labels: three at pitch 4, for the ends and the middle,
    // and two at pitch 1.
    EXPECT_EQ(t.lastScaleLayout().markRows.size(), 3u);
    slotsAt(heightForPitch(1));
    EXPECT_EQ(t.lastScaleLayout().markRows.size(), 2u);
    EXPECT_EQ(t.lastScaleLayout().labels.back().slot, 10) << "the start value's label is always drawn";
    // Overlapping labels are skipped: none reaches into the one before it.
    slotsAt(heightForPitch(12));
    const auto& labels = t.lastScaleLayout().labels;
    // The last label is left out of the comparison, because the start value is drawn even where it
    // would overlap its neighbour.
    for (std::size_t i = 1; i + 1 < labels.size(); ++i) EXPECT_GE(labels[i].rect.top(), labels[i - 1].rect.bottom());

    // Accuracy "0.001": three decimals; an unknown text selects "0.1".
    host.put(c, ID_ACCURACY, Variant(QStringLiteral("0.001")));
    // A new face is needed after the property changes; the layout read next is that of the latest
    // drawing.
    t.RenderFace(90, 500);
    EXPECT_EQ(t.lastScaleLayout().labels.front().text, QStringLiteral("10.000"));
    host.put(c, ID_ACCURACY, Variant(QStringLiteral("0,01")));
    EXPECT_EQ(host.get(c, ID_ACCURACY).toString(), QStringLiteral("0.1"));

    // "Left" in another case puts the ruler on the right: labels right of the marks.
    host.put(c, ID_ORIENTATION, Variant(QStringLiteral("Left")));
    // Only the exact text "left" selects the left side. Any difference in case falls to the other
    // side, and the getter then answers the normalised word.
    EXPECT_EQ(host.get(c, ID_ORIENTATION).toString(), QStringLiteral("right"));
    t.RenderFace(90, 500);
    const CKuvTermometrCtrl::Layout l = t.LayoutFor(90, 500);
    // The right ruler stands at three quarters of the column plus 4 pixels, cut to a whole pixel,
    // and its labels begin 7 pixels further right.
    EXPECT_EQ(t.lastMarkX(), int(l.x0 + l.column * 0.75 + 4));
    for (const auto& label : t.lastScaleLayout().labels) EXPECT_DOUBLE_EQ(label.rect.left(), t.lastMarkX() + 7);
    // Without the ruler, no scale at all.
    host.put(c, ID_VISIBLE, Variant(false));
    t.RenderFace(90, 500);
    EXPECT_TRUE(t.lastScaleLayout().markRows.empty());
}

TEST_F(Termometr, SettersNormaliseAndMarkModified) {
    TestHost::Component* comp = nullptr;
    CKuvTermometrCtrl& t = local(&comp);
    TestHost::Component& c = *comp;
    struct Case { DISPID id; Variant put, got; };
    // Rows run on one control, so their order counts: "x" comes after "0.000001" and reads back
    // "0.1", which shows a fixed fallback and not the earlier value. A text size of 3 is raised to
    // 5.
    const Case cases[] = {
        {ID_TEXTSIZE, Variant(std::int16_t(3)), Variant(std::int16_t(5))},
        {ID_TEXTSIZE, Variant(std::int16_t(12)), Variant(std::int16_t(12))},
        {ID_TEXTSTYLE, Variant(QStringLiteral("bold")), Variant(QStringLiteral("bold"))},
        {ID_ACCURACY, Variant(QStringLiteral("0.000001")), Variant(QStringLiteral("0.000001"))},
        {ID_ACCURACY, Variant(QStringLiteral("x")), Variant(QStringLiteral("0.1"))},
        {ID_ORIENTATION, Variant(QStringLiteral("right")), Variant(QStringLiteral("right"))},
        {ID_ORIENTATION, Variant(QStringLiteral("left")), Variant(QStringLiteral("left"))},
        {ID_MEASURING, Variant(QStringLiteral("K")), Variant(QStringLiteral("K"))},
        {ID_LIQUID_UP, Variant(std::int32_t(0x123456)), Variant(std::int32_t(0x123456))},
    };
    for (const Case& k : cases) {
        // Cleared before each write, so that a set flag can only come from the setter being tried.
        t.SetModifiedFlag(false);
        EXPECT_EQ(host.put(c, k.id, k.put), S_OK);
        EXPECT_EQ(host.get(c, k.id), k.got) << k.id;
        EXPECT_TRUE(t.modified()) << k.id;
    }
    // The same value again still marks the control modified.
    t.SetModifiedFlag(false);
    host.put(c, ID_TUBE_LEFT, host.get(c, ID_TUBE_LEFT));
    EXPECT_TRUE(t.modified());
}

TEST_F(Termometr, CurrentValuePlacesTheFirstValueAndGlidesToLaterOnes) {
    // Turned on before the control exists, so that its timing runs on the stepped clock from the
    // start. From here on time passes only inside runFor.
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    const VerticalScale s = t.currentScale();
    EXPECT_TRUE(t.firstValuePending());
    host.put(*c, ID_CURRENT, Variant(2.0f));
    EXPECT_FLOAT_EQ(t.shownValue(), 2.0f) << "the first value is placed at once";
    EXPECT_FALSE(t.firstValuePending());
    host.put(*c, ID_CURRENT, Variant(8.0f));
    // No time has passed since the write, so the level still stands at 2 although the getter below
    // already answers the target.
    EXPECT_FLOAT_EQ(t.shownValue(), 2.0f);
    EXPECT_FLOAT_EQ(host.get(*c, ID_CURRENT).toFloat(), 8.0f) << "the getter answers the target while animating";
    runFor(500);
    // A glide takes 1000 ms and moves evenly in rows, so after 500 ms the level is halfway between
    // the two rows. One row of tolerance covers the rounding between value and row.
    const int half = s.ValueToY(2) + (s.ValueToY(8) - s.ValueToY(2)) / 2;
    EXPECT_NEAR(s.ValueToY(t.shownValue()), half, 1);
    runFor(500);
    EXPECT_NEAR(s.ValueToY(t.shownValue()), s.ValueToY(8), 1);
    EXPECT_NEAR(t.shownValue(), 8.0f, 0.05f);
    EXPECT_FALSE(t.gliding());

    // A move of at most 10 rows jumps.
    const float near = s.YToValue(s.ValueToY(8) - 8);
    host.put(*c, ID_CURRENT, Variant(near));
    EXPECT_NEAR(s.ValueToY(t.shownValue()), s.ValueToY(near), 1);
    EXPECT_FALSE(t.gliding());
    // With the animation off every value is placed.
    host.put(*c, ID_ANIMATION, Variant(false));
    host.put(*c, ID_CURRENT, Variant(1.0f));
    EXPECT_FLOAT_EQ(t.shownValue(), 1.0f);
    EXPECT_FLOAT_EQ(host.get(*c, ID_CURRENT).toFloat(), 1.0f);
}

TEST_F(Termometr, ANewerValueSupersedesTheRunningGlide) {
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    const VerticalScale s = t.currentScale();
    host.sendFloat(*c, 1, 9.0f);   // contact values glide from the first on
    // The level of a new control stands in the middle of the 0 to 10 scale. Unlike CurrentValue, a
    // first value from the contact does not jump but starts its glide from there.
    EXPECT_FLOAT_EQ(t.shownValue(), 5.0f);
    runFor(400);
    // The row reached after 400 of 1000 ms, four tenths of the way from 5 to 9, is kept because
    // the next glide has to start from it.
    const int at = s.ValueToY(t.shownValue());
    EXPECT_NEAR(at, s.ValueToY(5) + (s.ValueToY(9) - s.ValueToY(5)) * 4 / 10, 1);
    host.sendFloat(*c, 1, 1.0f);
    // The new glide has its own full 1000 ms and does not inherit the 600 ms left of the old one,
    // so 500 ms bring it half the way from that row to 1.
    runFor(500);
    EXPECT_NEAR(s.ValueToY(t.shownValue()), at + (s.ValueToY(1) - at) / 2, 1) << "from where it stood, toward 1";
    runFor(500);
    EXPECT_NEAR(s.ValueToY(t.shownValue()), s.ValueToY(1), 1);
    // Runs well past the time at which the first glide would have ended, so that a timer left over
    // from it would have moved the level by now.
    runFor(1000);
    EXPECT_NEAR(s.ValueToY(t.shownValue()), s.ValueToY(1), 1) << "the older glide to 9 never comes back";
    EXPECT_FALSE(t.gliding());
}

TEST_F(Termometr, AGlideDrawsAtMostThirtyFramesASecondInItsRectangleAndAStandingValueNone) {
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    PaintLog log(c->wnd);
    ASSERT_TRUE(log.watching());
    // Lets the paints that follow creation pass before counting starts.
    runFor(100);
    host.sendFloat(*c, 1, 9.0f);
    // Reset after the value is sent, so what is counted are the frames of the glide itself.
    log.reset();
    runFor(1100);
    EXPECT_FALSE(t.gliding());
    EXPECT_GE(log.paints, 15) << "the level moves";
    // 1100 ms at 30 frames a second are 33 frames, plus one for the frame at the start. The lower
    // bound of 15 excludes a glide that only jumps to its end.
    EXPECT_LE(log.paints, 34) << "at most 30 frames a second";
    EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
    // The same value again and again: the level stands, nothing repaints.
    log.reset();
    // Repeats the target that is already shown, with 200 ms after each send. If an equal value
    // started a new glide, its frames would be counted here.
    for (int i = 0; i < 5; ++i) {
        host.sendFloat(*c, 1, 9.0f);
        runFor(200);
    }
    EXPECT_EQ(log.paints, 0);
    EXPECT_FALSE(t.gliding());
}

TEST_F(Termometr, NothingMovesAfterClose) {
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    // Holds a reference of its own, because the host lets go of the component in destroy() and t
    // is still read after that.
    ComPtr<CKuvTermometrCtrl> keep(&t);
    // From the middle of the scale to 0, a move long enough to glide. After 200 ms it is still
    // under way, which the assertion below makes sure of before closing.
    host.sendFloat(*c, 1, 0.0f);
    runFor(200);
    ASSERT_TRUE(t.gliding());
    const float before = t.shownValue();
    host.destroy(*c);
    EXPECT_FALSE(t.gliding());
    // Runs for a whole glide's length after closing, so a timer that had survived would have had
    // time to move the level.
    runFor(1000);
    EXPECT_FLOAT_EQ(t.shownValue(), before);
}

TEST_F(Termometr, BadValuesDrawSafely) {
    TestHost::Component* c = nullptr;
    CKuvTermometrCtrl& t = local(&c);
    host.put(*c, ID_ANIMATION, Variant(false));
    host.put(*c, ID_CURRENT, Variant(4.0f));
    struct Case {
        const char* what;
        float from, to, value;
        float shown;    // NaN: any
        bool middle;    // the liquid's top in the middle row
    };
    // The shown value and the row are separate matters. On 3 to 3 the value 7 is limited to 3; on
    // 0 to infinity the value 5 is kept; on -3e38 to 3e38 the difference of 6e38 exceeds the
    // largest float, about 3.4e38. In these three the row cannot be worked out from the range, so
    // the liquid stands in the middle.
    const Case cases[] = {
        {"NaN value keeps the shown one", 0, 10, kNaN, 4.0f, false},
        {"+inf value is the top end", 0, 10, kInf, 10.0f, false},
        {"-inf value is the bottom end", 0, 10, -kInf, 0.0f, false},
        {"equal ends", 3, 3, 7, 3.0f, true},
        {"infinite end", 0, kInf, 5, 5.0f, true},
        {"ends whose difference overflows", -3e38f, 3e38f, 1, 1.0f, true},
        {"inverted", 10, 0, 12, 10.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from the plain scale 0 to 10 with 4 shown. The range has to come back
        // before the value, or the 4 would be limited by the ends left from the case before; the
        // NaN row depends on finding exactly this 4.
        host.put(*c, ID_FROM, Variant(0.0f));
        host.put(*c, ID_TO, Variant(10.0f));
        host.put(*c, ID_CURRENT, Variant(4.0f));
        host.put(*c, ID_FROM, Variant(k.from));
        host.put(*c, ID_TO, Variant(k.to));
        host.sendFloat(*c, 1, k.value);
        if (!std::isnan(k.shown)) EXPECT_FLOAT_EQ(t.shownValue(), k.shown);
        const QImage face = t.RenderFace(90, 500);
        ASSERT_FALSE(face.isNull());
        const CKuvTermometrCtrl::Layout l = t.LayoutFor(90, 500);
        if (k.middle) {
            EXPECT_EQ(l.scale.ValueToY(t.shownValue()), (l.scale.top + l.scale.bottom) / 2);
            EXPECT_TRUE(t.lastScaleLayout().markRows.empty()) << "no scale on a flat one";
        }
    }
    // A NaN end is refused; the scale keeps its end.
    host.put(*c, ID_FROM, Variant(0.0f));
    host.put(*c, ID_TO, Variant(10.0f));
    // Comes after a valid 10, so that the getter's answer shows the refused write left the earlier
    // end in place.
    host.put(*c, ID_TO, Variant(kNaN));
    EXPECT_FLOAT_EQ(host.get(*c, ID_TO).toFloat(), 10.0f);
    // Tiny and empty faces.
    for (QSize size : {QSize(1, 1), QSize(5, 300), QSize(300, 5), QSize(0, 0)}) t.RenderFace(size.width(), size.height());
}

TEST_F(Termometr, PropertiesRoundTripThroughTheTypeInformationAndTheBaseExchange) {
    TestHost::Component& a = host.create(kProgId, false);
    // ID_ENABLED becomes false before the value is written last, so the CurrentValue setter has to
    // work on a disabled control. 5.5 lies inside both the default scale 0 to 10 and the new one
    // -20 to 120, so it is not limited whichever is written first on the second control.
    const std::vector<std::pair<DISPID, Variant>> set = {
        {ID_TEXTSIZE, Variant(std::int16_t(11))}, {ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleBold"))},
        {ID_TEXTCOLOR, Variant(std::int32_t(0x102030))}, {ID_FROM, Variant(-20.0f)}, {ID_TO, Variant(120.0f)},
        {ID_ACCURACY, Variant(QStringLiteral("0.01"))}, {ID_UNDERLINE, Variant(false)},
        {ID_VISIBLE, Variant(false)}, {ID_ORIENTATION, Variant(QStringLiteral("right"))},
        {ID_TUBE_LEFT, Variant(std::int32_t(0x111111))}, {ID_TUBE_RIGHT, Variant(std::int32_t(0x222222))},
        {ID_LIQUID_UP, Variant(std::int32_t(0x333333))}, {ID_LIQUID_DOWN, Variant(std::int32_t(0x444444))},
        {ID_ENABLED, Variant(false)}, {ID_MEASURING, Variant(QStringLiteral("°F"))},
        {ID_ANIMATION, Variant(false)}, {ID_CURRENT, Variant(5.5f)},
    };
    for (const auto& [id, v] : set) ASSERT_EQ(host.put(a, id, v), S_OK) << id;
    // As the project file does it: every variable of the type information read and written back.
    TestHost::Component& b = host.create(kProgId, false);
    const TypeInfo* info = a.dispatch()->GetTypeInfo();
    for (const VarDesc& v : info->vars) {
        // Leaves out members outside the thermometer's own range 1 to 17, so this loop copies only
        // the properties compared below.
        if (v.memid < 1 || v.memid > 17) continue;
        EXPECT_EQ(host.put(b, v.memid, host.get(a, v.memid)), S_OK) << v.name.toStdString();
    }
    // Enabled FALSE takes no value on contact 1 but CurrentValue still sets it.
    for (const auto& [id, v] : set) EXPECT_EQ(host.get(b, id), v) << id;

    // The base exchange writes the base properties only; the own ones live in the project's attributes.
    host.put(a, DISPID_KUV_CAPTION, Variant(QStringLiteral("Котёл")));
    host.put(a, DISPID_KUV_ISSOURCE, Variant(std::int32_t(1)));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    // The stored key has a Latin z among its Cyrillic letters. The bag is searched by exact name,
    // so the odd letter must stay; the correctly spelled word would be a different key.
    const Variant* caption = bag.find(QStringLiteral("Назва") + QLatin1Char('z') + QStringLiteral("ние"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->toString(), QStringLiteral("Котёл"));
    // Tries names from the dispatch map as well as from the type library, since an own property
    // could have been written under either.
    for (const char* own : {"Размер текста надписей", "Текущее значение", "Точность", "TextSize", "Measuring"})
        EXPECT_EQ(bag.find(QString::fromUtf8(own)), nullptr) << own;
}

