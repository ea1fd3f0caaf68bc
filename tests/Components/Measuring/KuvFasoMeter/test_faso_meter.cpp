// The phase meter through the test host and the phase-meter program: attach at
// run, the parameter list, Run(0), phase differences in degrees and radians,
// the phase channel published at run start and on a new first channel.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

#include <numbers>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.FasoMeter.1");
constexpr char kUnit[] = "KuvFasoMeter";
// These are property numbers for put and get, counted apart from the contact numbers: contact 3
// also switches the meter, but it is reached by sendLong, not through ACTIVATE.
enum : DISPID { AVERAGE_TIME = 1, MEASURE_TYPE = 2, ACTIVATE = 3 };

class FasoMeter : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvFasoMeter"));
        // The phases 60, 15 and -150 degrees are picked for their differences: p1 against p2 gives
        // 45, p1 against p3 gives 210 and so needs wrapping. The amplitudes differ, so a result
        // that depended on amplitude would show up in the phase tests.
        serve({meterChannel(QStringLiteral("p1"), 1000, flux::makeSine(20, 1.0, 60)),
               meterChannel(QStringLiteral("p2"), 1000, flux::makeSine(20, 0.3, 15, 0.2)),
               meterChannel(QStringLiteral("p3"), 1000, flux::makeSine(20, 2.0, -150))});
        // Contact 4, the phase values, goes to the sink's contact 2, and contact 5, the phase
        // channel, to its contact 6. floatsAt and announcementsAt below must ask for these same
        // sink numbers.
        rig = meter(kProgId, {{4, 2}, {5, 6}});
        // Reading the call log also empties it, so this drops whatever creation sent to the
        // program. The tests then compare just what happened since the last read.
        calls(kUnit);
    }
    Rig rig;
};

} // namespace

TEST_F(FasoMeter, RegistersWithItsContactsAndTexts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Фазометр"));
    const auto& c = announced(h(), h().create(kProgId, false));
    // Five contacts are in the table below; the sixth is the managing one, checked after the loop.
    ASSERT_EQ(c.size(), 6u);
    const std::tuple<std::int32_t, const char*, const char*, std::int32_t, bool, bool> pins[] = {
        {1, "Канал 1", "Измерительный канал 1", IN_POLYSIGNAL, false, false},
        {2, "Канал 2", "Измерительный канал 2", IN_POLYSIGNAL, false, false},
        {3, "Вкл/выкл", "Управление состоянием работы фазометра", IN_BOOL, true, false},
        {4, "Фаза", "Измеренные значения разности фаз", OUT_SIGNAL, true, true},
        {5, "Канал", "Виртуальный канал измеренных значений разности фаз", OUT_POLYSIGNAL, true, true},
    };
    for (const auto& [n, name, description, type, f1, f2] : pins) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.at(n).name, QString::fromUtf8(name));
        EXPECT_EQ(c.at(n).description, QString::fromUtf8(description));
        EXPECT_EQ(c.at(n).contactType, type);
        EXPECT_EQ(c.at(n).flag1, f1);
        EXPECT_EQ(c.at(n).flag2, f2);
    }
    EXPECT_EQ(c.at(6).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 10);
    EXPECT_EQ(h().get(*rig.block, AVERAGE_TIME).toString(), QStringLiteral("1 сек"));
    EXPECT_EQ(h().get(*rig.block, MEASURE_TYPE).toString(), QStringLiteral("Градусы"));
    // The names are matched with their case: "радианы" is unknown and falls back to degrees. It
    // follows a valid "Радианы" so that the fallback can be told from simply keeping the old
    // value.
    const std::pair<const char*, const char*> types[] = {
        {"Радианы", "Радианы"}, {"радианы", "Градусы"}, {"Радианы", "Радианы"}, {"Градусы", "Градусы"}};
    for (const auto& [set, get] : types) {
        put(*rig.block, MEASURE_TYPE, Variant(QString::fromUtf8(set)));
        EXPECT_EQ(h().get(*rig.block, MEASURE_TYPE).toString(), QString::fromUtf8(get)) << set;
    }
}

TEST_F(FasoMeter, RunAttachesSendsTheParametersPublishesAndRuns) {
    h().sendText(*rig.block, 1, QStringLiteral("p2"));
    h().sendText(*rig.block, 2, QStringLiteral("p3"));
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("0.1 сек")));
    put(*rig.block, MEASURE_TYPE, Variant(QStringLiteral("Радианы")));
    // Settings made at design reach the program only when the run starts.
    EXPECT_TRUE(calls(kUnit).empty());
    EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty()) << "nothing is published at design";
    h().start();
    // The parameters are pairs of index and value. The channels go as zero-based places in the
    // served list, p2 as 1 and p3 as 2; "0.1 сек" is choice 0 and radians is choice 1.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "1 2", "2 0", "3 1"}, true));
    // The channel is named after the first input. Its identifier is 0 here, as the program has not
    // yet made a channel of that name.
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Фаза p2;"), 0, 0}}));

    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("10 сек")));
    // One changed property sends the whole list of four again; just parameter 2 differs, now 2 for
    // "10 сек".
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 1", "SetParam 1 2", "SetParam 2 2", "SetParam 3 1"}));
    // Switching off is not passed to the program, which stays attached until the stop below.
    put(*rig.block, ACTIVATE, Variant(false));
    EXPECT_TRUE(calls(kUnit).empty());
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
}

TEST_F(FasoMeter, PassesOnThePhaseDifference) {
    struct Case {
        const char *first, *second;
        bool radians;
        float phase;
    };
    const float pi = std::numbers::pi_v<float>;
    // The expected phase is the first channel's minus the second's, so swapping the inputs turns
    // 45 into -45, and equal inputs give 0.
    const Case cases[] = {
        {"p1", "p2", false, 45.0f},
        {"p2", "p1", false, -45.0f},
        {"p1", "p3", false, -150.0f},   // 210 wrapped
        {"p1", "p2", true, pi / 4},
        {"p2", "p2", true, 0.0f},
    };
    // The run starts before the inputs are chosen, so each case also shows that a change made
    // while running takes effect.
    h().start();
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("0.1 сек")));
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.first) + k.second);
        h().sendText(*rig.block, 1, QString::fromLatin1(k.first));
        h().sendText(*rig.block, 2, QString::fromLatin1(k.second));
        put(*rig.block, MEASURE_TYPE, Variant(k.radians ? QStringLiteral("Радианы") : QStringLiteral("Градусы")));
        // Drops the values of the previous case, so an empty result below means that this case
        // produced nothing.
        rig.sink->clear();
        measureFor(0.5);
        const std::vector<float> got = floatsAt(*rig.sink, 2);
        ASSERT_FALSE(got.empty());
        // The last value is taken because earlier ones may still belong to the former settings.
        // The two tolerances are nearly equal: 0.1 degree is about 1.7e-3 radians.
        EXPECT_NEAR(got.back(), k.phase, k.radians ? 2e-3f : 0.1f);
    }
    h().sendLong(*rig.block, 3, 0);
    // Cleared after the switch-off, so that values sent before it do not count.
    rig.sink->clear();
    measureFor(0.5);
    EXPECT_TRUE(floatsAt(*rig.sink, 2).empty()) << "switched off";
}

TEST_F(FasoMeter, APhaseChannelTheProgramMadeIsPublishedWithItsIdentifier) {
    h().sendText(*rig.block, 1, QStringLiteral("p1"));
    h().sendText(*rig.block, 2, QStringLiteral("p2"));
    h().start();
    measureFor(1.5);
    const std::int32_t id = servedChannelId(QStringLiteral("Фаза p1"));
    ASSERT_GT(id, 0) << "the program made its channel";
    // The component learns the identifier from the pushed list; without this it could not know the
    // channel that the program made after the start.
    h().pushServerChannels(*rig.block);
    rig.sink->clear();
    // The same name as before still publishes, this time with the real identifier in place of 0.
    h().sendText(*rig.block, 1, QStringLiteral("p1"));
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Фаза p1;"), id, 0}}))
        << "published at once";
    h().sendText(*rig.block, 2, QStringLiteral("p3"));
    // The sink was not cleared in between, so the one entry is the announcement from the first
    // input.
    EXPECT_EQ(announcementsAt(*rig.sink, 6).size(), 1u) << "the second channel publishes nothing";
}
