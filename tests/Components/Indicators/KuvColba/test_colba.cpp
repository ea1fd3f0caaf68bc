// The flask: its class in the test program for the layout, face and glide, and
// its module through the test host for the registration, names and page image.
#include <ColbaCtrl.h>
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

const QString kProgId = QStringLiteral("Kuv.ColbaCtrl.1");
// Properties are addressed by these numbers in get and put. They run without gaps from 1 to 16, so
// the tests treat 17 as the first unknown id and copy exactly the range 1 to 16.
enum : DISPID {
    ID_TEXTSIZE = 1, ID_TEXTSTYLE, ID_TEXTCOLOR, ID_CURRENT, ID_FROM, ID_TO, ID_ACCURACY, ID_UNDERLINE, ID_VISIBLE,
    ID_ORIENTATION, ID_GLASS_LEFT, ID_GLASS_RIGHT, ID_LIQUID_UP, ID_LIQUID_DOWN, ID_ENABLED, ID_ANIMATION
};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The liquid's default colours are blues (0xFFF400 and 0xFF7F00 as COLORREF).
bool isLiquid(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) > 90; }
// Neighbouring channels may differ by up to 11, so slightly uneven greys still pass while the blue
// liquid, with its red far below its blue, fails.
bool isGrey(QRgb c) { return std::abs(qRed(c) - qGreen(c)) < 12 && std::abs(qGreen(c) - qBlue(c)) < 12; }

// Tests that need geometry, the shown value or counters ask the control object got from local(),
// while properties and contact values still go through the host. Tests about registration, names
// and the page image create the component by its ProgID instead. Google Test builds a fresh
// fixture for each test, so components do not carry over.
class Colba : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvColba")); }
    // TearDown also runs after a failed ASSERT, so a test that switched to the stepped clock
    // cannot leave it on for the next one.
    void TearDown() override { setSteppedSteadyTime(false); }

    // A flask of the test program in the operator view (150 x 250).
    CKuvColbaCtrl& local(TestHost::Component** c) { return host.createLocal<CKuvColbaCtrl>(kProgId, true, 0, c); }
    // Moves the stepped clock on in slices of 5 ms and handles pending events after each, so
    // timers fall due one by one as they would in real time. One big jump would skip the frames in
    // between. runFor(250) makes 50 slices; a time that is not a multiple of 5 is rounded up. Call
    // setSteppedSteadyTime(true) first, as both users do.
    static void runFor(int ms) {
        for (int t = 0; t < ms; t += 5) {
            advanceSteadyTime(5);
            processPending();
        }
    }

    TestHost host;
};

} // namespace

TEST_F(Colba, RegistersWithItsProgIdNameAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Колба"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
    std::shared_ptr<Module> m;
    QString error;
    // Loads the module by the path in its registry record and asks it directly, so the record and
    // the module's own answer are checked separately. The ASSERT matters because m is used right
    // after it.
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);

    TestHost::Component& c = host.create(kProgId, true);
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 150);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 250);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Колба")));
    EXPECT_EQ(host.get(c, ID_CURRENT).toFloat(), 5.0f);
    EXPECT_EQ(host.get(c, ID_LIQUID_UP).toInt(), 0xFFF400);
    EXPECT_EQ(host.get(c, ID_LIQUID_DOWN).toInt(), 0xFF7F00);
    EXPECT_EQ(host.get(c, ID_ANIMATION), Variant(true));
    // The contacts are read from a second component created with false, not from the running one
    // above.
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    // The count is asserted first because at() throws when the contact is absent.
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    ASSERT_TRUE(pins.count(2));
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
}

// The two lookups use different names for the same id: GetIDsOfNames takes the names of the map,
// partly Russian, while GetDocumentation returns the Latin names of the type information. For ids
// 15 and 16 both are the same.
TEST_F(Colba, NameLookupsAnswerTheMapNamesAndTheTypeInformationTheLibraryNames) {
    TestHost::Component& c = host.create(kProgId, true);
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvColba"));
    struct Case { DISPID id; const char* map; const char* lib; };
    const Case cases[] = {
        {1, "Размер текста надписей", "TextSize"}, {2, "Стиль текста надписей", "TextStyle"},
        {4, "Текущее значение", "CurrentValue"}, {5, "Начальное значение", "DigitFrom"},
        {6, "Конечное значение", "DigitTo"}, {7, "Точность", "Accuracy"}, {15, "Enabled", "Enabled"},
        {16, "AnimationEnabled", "AnimationEnabled"},
    };
    for (const Case& k : cases) {
        DISPID id = 0;
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QString::fromUtf8(k.map), &id), S_OK) << k.map;
        EXPECT_EQ(id, k.id);
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(k.id, &name, &doc), S_OK);
        EXPECT_EQ(name, QString::fromUtf8(k.lib));
    }
    DISPID id = 0;
    // A name cut short by one letter must not match, so the lookup compares whole names.
    EXPECT_NE(c.dispatch()->GetIDsOfNames(QStringLiteral("AnimationEnable"), &id), S_OK);
    EXPECT_NE(c.dispatch()->GetIDsOfNames(QStringLiteral("Measuring"), &id), S_OK);
    QString name, doc;
    // 16 is the last property of the flask, so 17 has no entry.
    EXPECT_NE(info->GetDocumentation(17, &name, &doc), S_OK);
}

TEST_F(Colba, LayoutFollowsTheSizeWithItsLowerLimits) {
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    // Hiding the ruler takes the label width out of the sum, so the expected numbers below depend
    // on the size alone.
    host.put(*c, ID_VISIBLE, Variant(false));   // W = width - 10
    struct Case { int w, h; bool left; int height, column, x0, u, top, bottom; };
    // The rows can be worked out by hand. For 150 x 250 the column is 150 - 10 = 140, u is 140 / 3
    // = 46, top is 46 / 2 + 2 = 25 and bottom is 250 - 25 - 2 = 223. A height of 30 is raised to
    // 44. A width of 12 would leave a column of 2, which is raised to 5; x0 is then 12 - 5 - 5 = 2
    // with "left" but stays 5 with "right".
    const Case cases[] = {
        {150, 250, true, 250, 140, 5, 46, 25, 223},  {150, 250, false, 250, 140, 5, 46, 25, 223},
        {60, 250, true, 250, 50, 5, 16, 10, 238},    {150, 30, true, 44, 140, 5, 46, 25, 17},
        {12, 100, true, 100, 5, 2, 1, 2, 96},        {12, 100, false, 100, 5, 5, 1, 2, 96},
    };
    for (const Case& k : cases) {
        host.put(*c, ID_ORIENTATION, Variant(QString::fromLatin1(k.left ? "left" : "right")));
        const CKuvColbaCtrl::Layout l = f.LayoutFor(k.w, k.h);
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << (k.left ? " left" : " right"));
        EXPECT_EQ(l.height, k.height);
        EXPECT_EQ(l.column, k.column);
        EXPECT_EQ(l.x0, k.x0);
        EXPECT_EQ(l.u, k.u);
        EXPECT_EQ(l.scale.top, k.top);
        EXPECT_EQ(l.scale.bottom, k.bottom);
    }
    // With the ruler the column never falls below 5, however long the labels.
    host.put(*c, ID_VISIBLE, Variant(true));
    // A value of ten digits with six decimals needs far more than the 60 pixels available, so the
    // lower limit of the column has to step in, and the face must still render.
    host.put(*c, ID_TO, Variant(1e9f));
    host.put(*c, ID_ACCURACY, Variant(QStringLiteral("0.000001")));
    EXPECT_EQ(f.LayoutFor(60, 250).column, 5);
    ASSERT_FALSE(f.RenderFace(60, 250).isNull());
}

TEST_F(Colba, AValueOnContactOneChangesTheLevel) {
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    // Without animation a contact value takes effect at once, so the face rendered right after
    // sendFloat already shows the final level.
    host.put(*c, ID_ANIMATION, Variant(false));
    const CKuvColbaCtrl::Layout l = f.LayoutFor(150, 250);
    const int x = l.x0 + l.column / 2;
    // y grows downwards, so y8 lies above y2 and the point halfway between is empty at 2 and
    // filled at 8. The other probes keep l.u, a third of the column, away from the level so that
    // they do not hit the edge of the liquid.
    const int y2 = l.scale.ValueToY(2), y8 = l.scale.ValueToY(8), between = (y2 + y8) / 2;
    host.sendFloat(*c, 1, 2.0f);
    const QImage low = f.RenderFace(150, 250);
    EXPECT_FALSE(isLiquid(low.pixel(x, between)));
    EXPECT_TRUE(isLiquid(low.pixel(x, y2 + l.u)));
    host.sendFloat(*c, 1, 8.0f);
    const QImage high = f.RenderFace(150, 250);
    EXPECT_TRUE(isLiquid(high.pixel(x, between)));
    EXPECT_FALSE(isLiquid(high.pixel(x, y8 - l.u)));
    // Two renders with different levels share one build of the static face; the level is drawn
    // over it. Anything the static part depends on has to trigger a rebuild, as the next step
    // shows.
    EXPECT_EQ(f.staticFaceBuilds(), 1) << "only the level moved";
    // -0.0f == 0.0f is true, so deciding on a rebuild with a plain float comparison would miss
    // this change and keep the old label.
    host.put(*c, ID_FROM, Variant(-0.0f));
    f.RenderFace(150, 250);
    EXPECT_EQ(f.staticFaceBuilds(), 2) << "a label of -0 differs from one of 0";

    // Disabled: a grey vessel and grey labels; values on contact 1 are ignored.
    host.put(*c, ID_ENABLED, Variant(false));
    host.sendFloat(*c, 1, 1.0f);
    EXPECT_FLOAT_EQ(f.shownValue(), 8.0f);
    const QImage grey = f.RenderFace(150, 250);
    // Samples every third pixel in both directions, 4200 points, and stops at the first coloured
    // one to keep the output short.
    for (int y = 0; y < 250; y += 3)
        for (int xx = 0; xx < 150; xx += 3) ASSERT_TRUE(isGrey(grey.pixel(xx, y))) << xx << "," << y;

    // The page image through the module: the face at its place.
    TestHost::Component& m = host.create(kProgId, true);
    // The second component keeps its default size of 150 x 250, so x and between from the first
    // layout still apply once the offset of 20 and 10 is added.
    host.put(m, DISPID_KUV_LEFT, Variant(std::uint32_t(20)));
    host.put(m, DISPID_KUV_TOP, Variant(std::uint32_t(10)));
    host.put(m, ID_ANIMATION, Variant(false));
    auto page = [&] {
        QImage img(200, 300, QImage::Format_ARGB32);
        // Opaque red is neither liquid nor grey, so pixels the component did not paint stay
        // recognisable.
        img.fill(0xFFFF0000);
        // The image travels as an address in an integer, so it must stay alive, with its size and
        // format unchanged, until the call returns.
        host.call(m, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img;
    };
    host.sendFloat(m, 1, 1.0f);
    const QImage a = page();
    host.sendFloat(m, 1, 9.0f);
    const QImage b = page();
    EXPECT_TRUE(isLiquid(b.pixel(20 + x, 10 + between)));
    EXPECT_FALSE(isLiquid(a.pixel(20 + x, 10 + between)));
    // The component covers x from 20 to 169. Columns 19 and 170 are its direct neighbours and must
    // keep the red of the page.
    EXPECT_EQ(b.pixel(19, 100), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(170, 100), 0xFFFF0000u);
}

TEST_F(Colba, ARulerOnTheRightPutsTheLabelsRightOfTheVessel) {
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    host.put(*c, ID_ORIENTATION, Variant(QStringLiteral("right")));
    // Rendering comes first because lastMarkX and lastScaleLayout are read back from a finished
    // render; after the switch to "left" the face is rendered again for the same reason.
    f.RenderFace(150, 250);
    const CKuvColbaCtrl::Layout l = f.LayoutFor(150, 250);
    EXPECT_EQ(l.x0, 5);
    // The marks start 4 pixels beyond the right edge of the vessel and the labels another 7
    // further on. With the ruler on the left the same gap of 4 is measured from x0.
    EXPECT_EQ(f.lastMarkX(), l.x0 + l.column + 4);
    ASSERT_FALSE(f.lastScaleLayout().labels.empty());
    for (const auto& label : f.lastScaleLayout().labels) EXPECT_DOUBLE_EQ(label.rect.left(), l.x0 + l.column + 4 + 7);
    host.put(*c, ID_ORIENTATION, Variant(QStringLiteral("left")));
    f.RenderFace(150, 250);
    EXPECT_EQ(f.lastMarkX(), f.LayoutFor(150, 250).x0 - 4);
}

TEST_F(Colba, CurrentValueJumpsAndContactValuesGlideInOneSecond) {
    // Set before the control is created, so it runs on stepped time from the start.
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    // One copy of the scale serves the whole test, because neither the range nor the size changes
    // here.
    const VerticalScale s = f.currentScale();
    host.put(*c, ID_CURRENT, Variant(2.0f));
    EXPECT_FLOAT_EQ(f.shownValue(), 2.0f) << "CurrentValue never animates";
    host.put(*c, ID_CURRENT, Variant(3.0f));
    EXPECT_FLOAT_EQ(f.shownValue(), 3.0f);
    EXPECT_FALSE(f.gliding());

    host.sendFloat(*c, 1, 9.0f);
    EXPECT_FLOAT_EQ(f.shownValue(), 3.0f);
    EXPECT_FLOAT_EQ(f.targetValue(), 9.0f);
    runFor(250);
    // The glide is linear over 1000 ms, so after 250 ms a quarter of the way from 3 to 9 is done,
    // which is a value near 4.5. The comparison is made in pixels with a tolerance of 1, since
    // levels are whole pixels.
    EXPECT_NEAR(s.ValueToY(f.shownValue()), s.ValueToY(3) + (s.ValueToY(9) - s.ValueToY(3)) / 4, 1);
    runFor(750);
    EXPECT_NEAR(s.ValueToY(f.shownValue()), s.ValueToY(9), 1);
    EXPECT_FALSE(f.gliding());

    // A small move glides too (no jump), and CurrentValue during a glide ends it.
    host.sendFloat(*c, 1, 8.9f);
    EXPECT_TRUE(f.gliding());
    // Sends a new target while the glide to 8.9 is still running. CurrentValue then cuts in after
    // 300 ms, and the further second proves that the abandoned target 1 does not come back.
    host.sendFloat(*c, 1, 1.0f);
    runFor(300);
    host.put(*c, ID_CURRENT, Variant(6.0f));
    EXPECT_FALSE(f.gliding());
    runFor(1000);
    EXPECT_FLOAT_EQ(f.shownValue(), 6.0f) << "the newer value stays";

    // Closing with a glide running: nothing moves afterwards.
    ComPtr<CKuvColbaCtrl> keep(&f);
    host.sendFloat(*c, 1, 0.0f);
    runFor(100);
    ASSERT_TRUE(f.gliding());
    const float before = f.shownValue();
    host.destroy(*c);
    runFor(1000);
    EXPECT_FLOAT_EQ(f.shownValue(), before);
}

TEST_F(Colba, AGlideDrawsAtMostThirtyFramesASecondInItsRectangleAndAStandingValueNone) {
    setSteppedSteadyTime(true);
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    PaintLog log(c->wnd);
    ASSERT_TRUE(log.watching());
    // Lets the paints caused by creation run out before counting begins.
    runFor(100);
    host.sendFloat(*c, 1, 9.0f);
    log.reset();
    // Covers the glide of one second plus 100 ms. At 30 frames a second that is 33 frames, and the
    // limit of 34 leaves room for one at the border. The lower limit of 15 catches a level that
    // jumps instead of gliding.
    runFor(1100);
    EXPECT_FALSE(f.gliding());
    EXPECT_GE(log.paints, 15) << "the level moves";
    EXPECT_LE(log.paints, 34) << "at most 30 frames a second";
    EXPECT_EQ(log.beyond, 0) << "only its own rectangle";
    // The same value again and again: no glide of nothing, no repaint.
    log.reset();
    // The glide has ended at 9, so target and shown value agree. Five repeats over one second must
    // start no timer work that paints.
    for (int i = 0; i < 5; ++i) {
        host.sendFloat(*c, 1, 9.0f);
        EXPECT_FALSE(f.gliding());
        runFor(200);
    }
    EXPECT_EQ(log.paints, 0);
}

TEST_F(Colba, SettersAndBadValues) {
    TestHost::Component* c = nullptr;
    CKuvColbaCtrl& f = local(&c);
    // DigitFrom and DigitTo store unconditionally and re-apply the shown value.
    host.put(*c, ID_CURRENT, Variant(9.0f));
    host.put(*c, ID_TO, Variant(4.0f));
    EXPECT_FLOAT_EQ(f.shownValue(), 4.0f);
    host.put(*c, ID_TO, Variant(10.0f));
    EXPECT_FLOAT_EQ(f.shownValue(), 4.0f);
    host.put(*c, ID_TEXTSIZE, Variant(std::int16_t(-7)));
    EXPECT_EQ(host.get(*c, ID_TEXTSIZE), Variant(std::int16_t(5)));
    host.put(*c, ID_ACCURACY, Variant(QStringLiteral("nonsense")));
    EXPECT_EQ(host.get(*c, ID_ACCURACY).toString(), QStringLiteral("0.1"));
    // Writing back the value just read still marks the control as modified; the setter does not
    // compare first.
    f.SetModifiedFlag(false);
    host.put(*c, ID_TEXTCOLOR, host.get(*c, ID_TEXTCOLOR));
    EXPECT_TRUE(f.modified());

    struct Case { const char* what; float from, to, value, shown; bool middle; };
    const Case cases[] = {
        {"NaN keeps the level", 0, 10, kNaN, 4.0f, false},
        {"+inf is the top", 0, 10, kInf, 10.0f, false},
        {"-inf is the bottom", 0, 10, -kInf, 0.0f, false},
        {"equal ends", 6, 6, 1, 6.0f, true},
        {"an infinite end", -kInf, 10, 3, 3.0f, true},
    };
    // Each row starts again from the range 0 to 10 and the value 4, so the extreme ends of the row
    // before have no effect and "NaN keeps the level" has a known level to keep. The ends are put
    // before the value because the value is clamped to them.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host.put(*c, ID_FROM, Variant(0.0f));
        host.put(*c, ID_TO, Variant(10.0f));
        host.put(*c, ID_CURRENT, Variant(4.0f));
        host.put(*c, ID_FROM, Variant(k.from));
        host.put(*c, ID_TO, Variant(k.to));
        host.put(*c, ID_CURRENT, Variant(k.value));
        EXPECT_FLOAT_EQ(f.shownValue(), k.shown);
        ASSERT_FALSE(f.RenderFace(150, 250).isNull());
        const CKuvColbaCtrl::Layout l = f.LayoutFor(150, 250);
        // With equal or infinite ends the position of a value within the range cannot be computed,
        // so the level is drawn halfway between top and bottom.
        if (k.middle) EXPECT_EQ(l.scale.ValueToY(f.shownValue()), (l.scale.top + l.scale.bottom) / 2);
    }
    // The last row left -inf behind; a plain 0 is stored first so that a refused NaN can be
    // recognised by the 0 that remains.
    host.put(*c, ID_FROM, Variant(0.0f));
    host.put(*c, ID_FROM, Variant(kNaN));
    EXPECT_FLOAT_EQ(host.get(*c, ID_FROM).toFloat(), 0.0f) << "a NaN end is refused";
    // Sizes far below the layout limits have no expected picture; the step only requires that
    // rendering returns.
    for (QSize size : {QSize(1, 1), QSize(3, 20), QSize(400, 2)}) f.RenderFace(size.width(), size.height());
}

TEST_F(Colba, PropertiesRoundTripThroughTheTypeInformation) {
    TestHost::Component& a = host.create(kProgId, false);
    // The current value comes after the ends because it is clamped to them: 0.25 fits into -1 to 1
    // and is stored unchanged.
    const std::vector<std::pair<DISPID, Variant>> set = {
        {ID_TEXTSIZE, Variant(std::int16_t(10))}, {ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleUnderline"))},
        {ID_TEXTCOLOR, Variant(std::int32_t(0x0000FF))}, {ID_FROM, Variant(-1.0f)}, {ID_TO, Variant(1.0f)},
        {ID_CURRENT, Variant(0.25f)}, {ID_ACCURACY, Variant(QStringLiteral("0.01"))},
        {ID_UNDERLINE, Variant(false)}, {ID_VISIBLE, Variant(true)}, {ID_ORIENTATION, Variant(QStringLiteral("right"))},
        {ID_GLASS_LEFT, Variant(std::int32_t(0x101010))}, {ID_GLASS_RIGHT, Variant(std::int32_t(0x202020))},
        {ID_LIQUID_UP, Variant(std::int32_t(0x00FF00))}, {ID_LIQUID_DOWN, Variant(std::int32_t(0x008000))},
        {ID_ENABLED, Variant(false)}, {ID_ANIMATION, Variant(false)},
    };
    for (const auto& [id, v] : set) ASSERT_EQ(host.put(a, id, v), S_OK) << id;
    TestHost::Component& b = host.create(kProgId, false);
    for (const VarDesc& v : a.dispatch()->GetTypeInfo()->vars) {
        // The type information also lists ids outside 1 to 16, which are not the flask's own and
        // are left out of the copy.
        if (v.memid < 1 || v.memid > 16) continue;
        EXPECT_EQ(host.put(b, v.memid, host.get(a, v.memid)), S_OK) << v.name.toStdString();
    }
    // Compares with the values first written and not with component a, so a value lost on the way
    // into a would show up as well.
    for (const auto& [id, v] : set) EXPECT_EQ(host.get(b, id), v) << id;
    host.put(a, DISPID_KUV_ISSOURCE, Variant(std::int32_t(1)));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    // Saving writes the width but none of the flask's own properties probed here; those reach
    // another component only through the copying shown above.
    EXPECT_NE(bag.find(QStringLiteral("Ширина")), nullptr);
    for (const char* own : {"Размер текста надписей", "Текущее значение", "AnimationEnabled"})
        EXPECT_EQ(bag.find(QString::fromUtf8(own)), nullptr) << own;
}
