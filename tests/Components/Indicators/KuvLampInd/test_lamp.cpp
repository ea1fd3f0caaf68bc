// The lamp through the test host and its module.
#include <LampMath.h>
#include <component_rig.h>

#include <kuv/registry.h>

#include <QImage>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::lamp;

namespace {

// Checks a lamp whose colour follows a logic value, an enable flag and three colour properties.
// The pure colour lift is tested first; the other tests create the control, change it by contact
// or property and classify pixels of the face drawn into a page image. State set by one step
// carries over to the next, so many expectations depend on what came just before. The final test
// saves the properties to a bag and loads them under the present and the first version.
const QString kProgId = QStringLiteral("Kuv.LampInd.1");
// The numbers run from 1 to 7 without a gap and are the dispatch ids the control answers to, so
// the order of the names matters.
enum : DISPID { ID_DISABLE = 1, ID_CURRENT, ID_ON, ID_OFF, ID_ENABLE, ID_STATUS, ID_FIGURE };

enum class Hue { Green, Red, Grey };
// The body is a gradient, so the tests ask for the dominant channel and not for an exact colour. A
// channel has to lead both others by more than 40; the disabled 0xC0C0C0 has no leader and counts
// as Grey, as would yellow, where red and green tie.
Hue hueOf(QRgb c) {
    if (qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40) return Hue::Green;
    if (qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40) return Hue::Red;
    return Hue::Grey;
}

class Lamp : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvLampInd")); }

    TestHost::Component& lamp() { return host.create(kProgId, true, 0, QRect(10, 10, 50, 50)); }

    QImage face(const TestHost::Component& c) {
        QImage img(120, 100, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        // Cuts out the rectangle used in lamp(), so the centre of the face is at (25, 25).
        return img.copy(10, 10, 50, 50);
    }
    Hue centre(const TestHost::Component& c) { return hueOf(face(c).pixel(25, 25)); }

    TestHost host;
};

} // namespace

TEST_F(Lamp, LiftRaisesOnlyFullChannels) {
    struct Case { std::uint8_t c, once, four; };
    // The change starts at exactly 255: 254 stays as it is, while 255 becomes 99 after one lift
    // and 243 after four.
    const Case cases[] = {{0, 0, 0}, {100, 100, 100}, {200, 200, 200}, {254, 254, 254}, {255, 99, 243}};
    for (const Case& k : cases) {
        EXPECT_EQ(LiftOnce(k.c), k.once) << int(k.c);
        EXPECT_EQ(LiftFourTimes(k.c), k.four) << int(k.c);
    }
    EXPECT_EQ(LiftColor(0x0000FF00, false), 0x00006300u);
    EXPECT_EQ(LiftColor(0x0000FF00, true), 0x0000F300u);
    // Channels are lifted one by one: both 0xFF bytes become 0x63, which is 99, and the 0x80
    // between them stays.
    EXPECT_EQ(LiftColor(0x00FF80FF, false), 0x00638063u);
}

TEST_F(Lamp, CreationGivesContactsSizeAndDefaults) {
    TestHost::Component& c = lamp();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 50);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 50);
    EXPECT_EQ(host.get(c, DISPID_KUV_QUEONRUN).toInt(), 3);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 115);
    EXPECT_EQ(standard[1], 45);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_TRUE(pins.count(2));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("\"Выключатель\", состояния истина, ложь"));
    EXPECT_EQ(pins.at(1).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_LONG);
    EXPECT_EQ(host.get(c, ID_FIGURE).toString(), QStringLiteral("Круг"));
    EXPECT_EQ(host.get(c, ID_CURRENT).toInt(), -1) << "the exchange's default state";
    EXPECT_EQ(host.get(c, ID_ENABLE).toInt(), -1);
    EXPECT_EQ(host.get(c, ID_ON).toInt(), 0x0000FF00);
    EXPECT_EQ(host.get(c, ID_OFF).toInt(), 0x000000FF);
    EXPECT_EQ(host.get(c, ID_DISABLE).toInt(), 0x00C0C0C0);
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Световой индикатор"));
}

TEST_F(Lamp, NameLookupsAndTypeInformation) {
    TestHost::Component& c = lamp();
    DISPID id = 0;
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("Color"), &id), S_OK);
    // Id 1 has two names: the lookup accepts "Color", while the type information below calls the
    // same member DisableColor.
    EXPECT_EQ(id, 1);
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvLampInd"));
    QString name, doc;
    ASSERT_EQ(info->GetDocumentation(1, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("DisableColor"));
    EXPECT_EQ(doc, QStringLiteral("Цвет в неактивном состоянии"));
    struct Case { DISPID id; const char* name; };
    for (const Case& k : {Case{2, "currentStatus"}, Case{3, "onColor"}, Case{4, "offColor"}, Case{5, "Enable"},
                          Case{6, "status"}, Case{7, "Figure"}}) {
        // Each member is checked both ways, from id to name and from name back to id, so the two
        // tables cannot drift apart unnoticed.
        ASSERT_EQ(info->GetDocumentation(k.id, &name, &doc), S_OK);
        EXPECT_EQ(name, QString::fromLatin1(k.name));
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QString::fromLatin1(k.name), &id), S_OK);
        EXPECT_EQ(id, k.id);
    }
}

TEST_F(Lamp, ALogicValueOnContactOneSwitchesTheLamp) {
    TestHost::Component& c = lamp();
    EXPECT_EQ(centre(c), Hue::Green);
    struct Step { std::int32_t value, type; Hue hue; std::int32_t state; };
    // The order makes ignored values visible. The float 1.0 comes while the lamp is off and must
    // not light it; the float and text zeros come while it is on and must not put it out. For the
    // long type every non-zero value tried, -7 included, means on and reads back as -1.
    const Step steps[] = {
        {0, VT_KUV_LONG, Hue::Red, 0},           {1, VT_KUV_LONG, Hue::Green, -1},
        {0, VT_KUV_LONG, Hue::Red, 0},           {floatBits(1.0f), VT_KUV_FLOAT, Hue::Red, 0},
        {-7, VT_KUV_LONG, Hue::Green, -1},       {0, VT_KUV_FLOAT, Hue::Green, -1},
        {0, VT_KUV_TEXT, Hue::Green, -1},
    };
    for (const Step& s : steps) {
        host.sendValue(c, 1, s.value, s.type, QStringLiteral("ключ"));
        EXPECT_EQ(centre(c), s.hue) << s.value << " type " << s.type;
        EXPECT_EQ(host.get(c, ID_CURRENT).toInt(), s.state);
    }
    // A long 0 on contact 1 would switch the lamp off, so green shows that contact 2 is not taken
    // for it.
    host.sendValue(c, 2, 0, VT_KUV_LONG);
    EXPECT_EQ(centre(c), Hue::Green) << "another contact";
}

TEST_F(Lamp, StatusAliasesAndTheDisabledColour) {
    TestHost::Component& c = lamp();
    host.put(c, ID_STATUS, Variant(false));
    EXPECT_EQ(host.get(c, ID_CURRENT).toInt(), 0);
    EXPECT_EQ(centre(c), Hue::Red);
    // Written through one id and read through the other: both properties stand for a single state.
    host.put(c, ID_CURRENT, Variant(true));
    EXPECT_EQ(host.get(c, ID_STATUS).toInt(), -1);
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_EQ(centre(c), Hue::Grey);
    host.put(c, ID_STATUS, Variant(false));
    EXPECT_EQ(centre(c), Hue::Grey) << "disabled whatever the state";
    host.put(c, ID_DISABLE, Variant(std::int32_t(0x000000FF)));
    EXPECT_EQ(centre(c), Hue::Red);
    // The state is still false from the step above, so after enabling, the centre shows the off
    // colour, which is then made green.
    host.put(c, ID_ENABLE, Variant(true));
    host.put(c, ID_OFF, Variant(std::int32_t(0x0000FF00)));
    EXPECT_EQ(centre(c), Hue::Green);
}

TEST_F(Lamp, FigureAndTheLiftedBody) {
    TestHost::Component& c = lamp();
    struct Case { QString figure; bool square; };
    // The match is exact and case matters: the lower-case square, the empty text and the unknown
    // figure are all drawn as a circle, yet the property returns the text as it was put.
    const Case cases[] = {{QStringLiteral("Квадрат"), true}, {QStringLiteral("Круг"), false},
                          {QStringLiteral("круг"), false},   {QString(), false},
                          {QStringLiteral("квадрат"), false}, {QStringLiteral("Треугольник"), false}};
    for (const Case& k : cases) {
        host.put(c, ID_FIGURE, Variant(k.figure));
        EXPECT_EQ(host.get(c, ID_FIGURE).toString(), k.figure);
        const QImage f = face(c);
        // The corner pixel tells the shapes apart: (3, 3) is about 31 pixels from the centre,
        // outside a circle of radius 25 but inside the square.
        EXPECT_EQ(hueOf(f.pixel(3, 3)) == Hue::Green, k.square) << k.figure.toStdString();
        EXPECT_EQ(hueOf(f.pixel(25, 25)), Hue::Green);
    }
    // Near the end of the body gradient: the lifted green (99), not the full one.
    host.put(c, ID_FIGURE, Variant(QStringLiteral("Квадрат")));
    const QRgb end = face(c).pixel(47, 47);
    // The bounds leave room for the gradient around 99, and the unlifted 255 would fail the upper
    // one.
    EXPECT_GT(qGreen(end), 90);
    EXPECT_LT(qGreen(end), 130);
    EXPECT_LT(qRed(end), 30);
}

TEST_F(Lamp, PersistenceRoundTripAndTheFirstVersion) {
    TestHost::Component& a = lamp();
    // Every value put here differs from its default, so a property left out of saving or loading
    // would show.
    host.put(a, ID_ON, Variant(std::int32_t(0x00123456)));
    host.put(a, ID_OFF, Variant(std::int32_t(0x00654321)));
    host.put(a, ID_STATUS, Variant(false));
    host.put(a, ID_ENABLE, Variant(false));
    host.put(a, ID_DISABLE, Variant(std::int32_t(0x00ABCDEF)));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Цвет в включенном состоянии"))->toInt(), 0x00123456);
    EXPECT_EQ(bag.find(QStringLiteral("Цвет в выключенном состоянии"))->toInt(), 0x00654321);
    EXPECT_FALSE(bag.find(QStringLiteral("Состояние"))->toBool(true));
    EXPECT_FALSE(bag.find(QStringLiteral("Активность"))->toBool(true));
    EXPECT_EQ(bag.find(QStringLiteral("Цвет в неактивном состоянии"))->toInt(), 0x00ABCDEF);

    TestHost::Component& b = lamp();
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ID_ON).toInt(), 0x00123456);
    EXPECT_EQ(host.get(b, ID_OFF).toInt(), 0x00654321);
    EXPECT_EQ(host.get(b, ID_STATUS).toInt(), 0);
    EXPECT_EQ(host.get(b, ID_ENABLE).toInt(), 0);
    EXPECT_EQ(host.get(b, ID_DISABLE).toInt(), 0x00ABCDEF);

    // Version 0x10000 carries no activity and disabled colour: those keep their values.
    PropertyBag first = bag;
    // The bag still holds the activity and the disabled colour, so the loader has to go by the
    // version to leave them out.
    first.set(QStringLiteral("_Version"), Variant(std::int32_t(0x10000)));
    TestHost::Component& old = lamp();
    ASSERT_EQ(persist(old)->Load(first), S_OK);
    EXPECT_EQ(host.get(old, ID_ON).toInt(), 0x00123456);
    EXPECT_EQ(host.get(old, ID_ENABLE).toInt(), -1);
    EXPECT_EQ(host.get(old, ID_DISABLE).toInt(), 0x00C0C0C0);
}
