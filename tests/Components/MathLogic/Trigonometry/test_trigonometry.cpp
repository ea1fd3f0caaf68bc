// The arcsine, cosine and arccosine blocks through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the arcsine, cosine and arccosine blocks as a host program would and checks what comes
// out. The fixture registers the modules in the shared class registry before each test, and a test
// then creates blocks by ProgID in its own TestHost. A value sent to input contact 1 is computed
// in the unit held by property 1, and the result leaves on contact 2, where a linked probe records
// it. The remaining tests cover the unit property, its persistence, the declared contacts and the
// pull at run start.
constexpr DISPID kAngleType = 1;
// Module names do not follow the ProgIDs one to one: Kuv.Cosinus.1 is served by KuvSinus, which
// the registration test checks through modulePath.
const char* const kModules[] = {"KuvArcsinus", "KuvSinus", "KuvArccosinus"};
const QString kDegrees = QStringLiteral("градусы");
const QString kRadians = QStringLiteral("радианы");

class Trigonometry : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    // An empty angleType leaves the unit the block was created with. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    Rig rig(const QString& progId, const QString& angleType = QString()) {
        Rig r = makeRig(host, progId, 2, 2);
        if (!angleType.isEmpty()) EXPECT_EQ(host.put(*r.block, kAngleType, Variant(angleType)), S_OK);
        return r;
    }
    TestHost host;
};

} // namespace

TEST_F(Trigonometry, EveryBlockRegistersWithItsProgIdAndName) {
    struct { const char* progId; const char* name; } expected[] = {
        {"Kuv.Arcsinus.1", "Арксинус"}, {"Kuv.Cosinus.1", "Косинус"}, {"Kuv.Arccosinus.1", "Арккосинус"}};
    std::set<CLSID> clsids;
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        // insert reports false for a CLSID already in the set, so two blocks sharing a class fail
        // here.
        EXPECT_TRUE(clsids.insert(rec->clsid).second);
    }
    EXPECT_TRUE(ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Cosinus.1"))->modulePath.endsWith(
        QStringLiteral("KuvSinus.so")));
}

TEST_F(Trigonometry, TheFunctionsInDegreesAndRadians) {
    struct Case { const char* progId; const QString& unit; float input, expected; };
    const float nan = std::nanf("");
    // Results are compared exactly, so the expected numbers carry single-precision rounding: the
    // cosine of 60 degrees is 0.49999997, not 0.5. For the inverse functions an input beyond the
    // range -1 to 1 counts as the nearest limit: -7 becomes -1 and gives -90, and 1.5 becomes 1
    // and gives an arccosine of 0.
    const Case cases[] = {
        {"Kuv.Arcsinus.1", kDegrees, 0.5f, 30},
        {"Kuv.Arcsinus.1", kDegrees, 2, 90},          // clamped to 1
        {"Kuv.Arcsinus.1", kDegrees, -7, -90},
        {"Kuv.Arcsinus.1", kDegrees, nan, nan},       // a NaN is not clamped
        {"Kuv.Arcsinus.1", kRadians, 1, 1.5707964f},
        {"Kuv.Arcsinus.1", kRadians, 0, 0},
        {"Kuv.Arccosinus.1", kDegrees, -1, 180},
        {"Kuv.Arccosinus.1", kDegrees, 1.5f, 0},
        {"Kuv.Arccosinus.1", kDegrees, 0.5f, 60},
        {"Kuv.Arccosinus.1", kRadians, -1, 3.1415927f},
        {"Kuv.Cosinus.1", kDegrees, 60, 0.49999997f},
        {"Kuv.Cosinus.1", kDegrees, 180, -1},
        {"Kuv.Cosinus.1", kRadians, 0, 1},
        {"Kuv.Cosinus.1", kRadians, 720, float(std::cos(720.0))},   // no clamping
    };
    for (const Case& c : cases) {
        // A new block and probe for each case keep last(2) from returning the result of the case
        // before.
        Rig r = rig(QString::fromLatin1(c.progId), c.unit);
        host.sendFloat(*r.block, 1, c.input);
        const Received* got = r.sink->last(2);
        ASSERT_NE(got, nullptr) << c.progId;
        EXPECT_EQ(got->type, VT_KUV_FLOAT);
        EXPECT_EQ(got->text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
        const float v = got->asFloat();
        // NaN never equals itself, so the NaN case needs the second half of the condition.
        EXPECT_TRUE(v == c.expected || (std::isnan(v) && std::isnan(c.expected)))
            << c.progId << " " << c.unit.toStdString() << " " << c.input << " gave " << v << " not " << c.expected;
    }
}

TEST_F(Trigonometry, AngleTypeChoosesByTheTranslatedNames) {
    struct Case { const char* progId; bool unknownIsRadians; };
    for (const Case& c : {Case{"Kuv.Arcsinus.1", false}, Case{"Kuv.Cosinus.1", false}, Case{"Kuv.Arccosinus.1", true}}) {
        auto& b = host.create(QString::fromLatin1(c.progId));
        EXPECT_EQ(host.get(b, kAngleType).toString(), kDegrees) << "a new block works in degrees";
        host.put(b, kAngleType, Variant(kRadians));
        EXPECT_EQ(host.get(b, kAngleType).toString(), kRadians);
        host.put(b, kAngleType, Variant(kDegrees));
        EXPECT_EQ(host.get(b, kAngleType).toString(), kDegrees);
        // Differs from the known name only in its capital letter, which is enough to make it
        // unknown. The block holds degrees at this point, so radians read back from the arccosine
        // come from this put.
        host.put(b, kAngleType, Variant(QStringLiteral("Радианы")));
        EXPECT_EQ(host.get(b, kAngleType).toString(), c.unknownIsRadians ? kRadians : kDegrees) << c.progId;
        QString name, doc;
        b.dispatch()->GetTypeInfo()->GetDocumentation(kAngleType, &name, &doc);
        EXPECT_EQ(doc, QStringLiteral("Единицы измерения угла:градусы;радианы;"));
    }
}

TEST_F(Trigonometry, AStoredUnknownUnitComputesInRadiansUntilRead) {
    Rig r = rig(QStringLiteral("Kuv.Arcsinus.1"));
    PropertyBag bag;
    // The unit is stored under this key, with 1 for radians; 5 matches neither unit.
    bag.set(QStringLiteral("Реакция на изменение первого операнда"), Variant(std::int32_t(5)));
    ASSERT_EQ(persist(*r.block)->Load(bag), S_OK);
    host.sendFloat(*r.block, 1, 1);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 1.5707964f);
    // Reading the property changes the block's state, so the order matters: the same input 1 gives
    // pi/2 before this read and 90 after it.
    EXPECT_EQ(host.get(*r.block, kAngleType).toString(), kDegrees) << "the getter stores degrees";
    host.sendFloat(*r.block, 1, 1);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 90.0f);
}

TEST_F(Trigonometry, ContactsOfEveryMember) {
    struct Case { const char* progId; const char* in, *inDesc, *out, *outDesc; };
    const Case cases[] = {
        {"Kuv.Arcsinus.1", "Значение", "Значение арксинуса", "Угол", "Угол для соответствующего значения синуса"},
        {"Kuv.Cosinus.1", "Угол", "Значение угла", "Выход", "Значение косинуса угла"},
        {"Kuv.Arccosinus.1", "Значение", "Значение арккосинуса", "Угол",
         "Угол для соответствующего значения косинуса"},
    };
    for (const Case& c : cases) {
        auto& b = host.create(QString::fromLatin1(c.progId), false);
        const auto& k = host.contacts[std::int32_t(b.wnd)];
        // Contacts are keyed from 1, so a size of 3 goes with keys 1 to 3; the assert stops the
        // test before at() is asked for a missing one.
        ASSERT_EQ(k.size(), 3u) << c.progId;
        EXPECT_EQ(k.at(1).name, QString::fromUtf8(c.in));
        EXPECT_EQ(k.at(1).description, QString::fromUtf8(c.inDesc));
        EXPECT_EQ(k.at(1).contactType, IN_SIGNAL);
        EXPECT_EQ(k.at(2).name, QString::fromUtf8(c.out));
        EXPECT_EQ(k.at(2).description, QString::fromUtf8(c.outDesc));
        EXPECT_EQ(k.at(2).contactType, OUT_SIGNAL);
        EXPECT_TRUE(k.at(2).flag2);
        EXPECT_EQ(k.at(3).contactType, IN_MANAGE);
    }
    auto& cosine = host.create(QStringLiteral("Kuv.Cosinus.1"));
    EXPECT_TRUE(host.get(cosine, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Косинус_")));
}

TEST_F(Trigonometry, AValueWithNothingLinkedStillReachesTheHost) {
    auto& b = host.create(QStringLiteral("Kuv.Arcsinus.1"));
    host.valueEvents(b, true);
    host.sendFloat(b, 1, 0.5f);
    auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &b);
    // One input value raises two events, the result on contact 2 first and then the input on
    // contact 1. args[1] holds the contact number and args[2] the value.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->args[1].toInt(), 2);
    EXPECT_EQ(events[0]->args[2].toFloat(), 30.0f);
    EXPECT_EQ(events[1]->args[1].toInt(), 1) << "the input echo follows";
}

TEST_F(Trigonometry, PersistenceUnderTheFlagName) {
    auto& b = host.create(QStringLiteral("Kuv.Arccosinus.1"));
    host.put(b, kAngleType, Variant(kRadians));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на изменение первого операнда"))->toInt(), 1);
    auto& other = host.create(QStringLiteral("Kuv.Arccosinus.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kAngleType).toString(), kRadians);
    // The block holds radians from the Load above, so reading degrees afterwards shows that
    // InitNew resets the unit.
    ASSERT_EQ(persist(other)->InitNew(), S_OK);
    EXPECT_EQ(host.get(other, kAngleType).toString(), kDegrees);
}

TEST_F(Trigonometry, APullSendsNothingAndRunStartAsksTheInput) {
    Probe& src = host.createProbe();
    Rig r = rig(QStringLiteral("Kuv.Cosinus.1"));
    host.link(host.componentOf(src), 1, *r.block, 1);
    src.StoreContactValue(0, 0, QString());
    host.start();
    // The list must hold exactly one entry: the start pulls the source once, on its contact 1. The
    // stored 0 then gives a cosine of 1.
    EXPECT_EQ(src.pullsAnswered, std::vector<std::int32_t>{1});
    ASSERT_NE(r.sink->last(2), nullptr);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 1.0f);
    // Drops the result of the start, so that anything received later could only come from the pull
    // below.
    r.sink->clear();
    Variant res;
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(0), std::int32_t(2),
               std::int32_t(2));
    EXPECT_TRUE(r.sink->received.empty());
}
