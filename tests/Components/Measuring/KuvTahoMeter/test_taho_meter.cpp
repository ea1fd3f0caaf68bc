// The tachometer through the test host and the tachometer program: attach at
// run, the parameter list, setters sending their own parameter while running,
// the reset, speeds and revolution counts from a pulse channel, result kinds.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests the tachometer block from two sides: the commands it sends to the measuring program and
// the values it puts on its two outputs. The fixture serves simulated channels and wires the
// outputs to separate probe inputs. A test then picks a channel by text on contact 1, changes
// properties, starts the host and lets measuring time pass. Reading the recorded calls also
// empties them, so a comparison covers just what happened since the one before, and the order of
// the checks matters.
const QString kProgId = QStringLiteral("Kuv.TahoMeter.1");
constexpr char kUnit[] = "KuvTahoMeter";
// These property numbers are not the program's parameter numbers. DRIVE1 to HIGH_LEVEL, 1 to 9, go
// out as parameters 3 to 11. ACTIVATE has no parameter, and after it the order changes: RPS 11 is
// sent as 13, VIRT_CHAN_REVS 12 as 14 and AMPLIFY 13 as 12.
enum : DISPID {
    DRIVE1 = 1, DRIVE2, DRIVE3, DRIVEN1, DRIVEN2, DRIVEN3, AUTO_LEVEL, LOW_LEVEL, HIGH_LEVEL, ACTIVATE, RPS,
    VIRT_CHAN_REVS, AMPLIFY
};

class TahoMeter : public UnitMeterTest {
protected:
    // The order of the served channels fixes their indexes: quiet 0, pulse 1, shaft 2. The
    // expected calls contain these indexes as the value of parameter 0, so a new channel belongs
    // at the end.
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvTahoMeter"));
        // 20 pulses a second of 5 V over 0.5 V.
        serve({meterChannel(QStringLiteral("quiet"), 1000, flux::makeConstant(0.5)),
               meterChannel(QStringLiteral("pulse"), 1000, flux::makePulse(0.05, 0.01, 5.0, 0.5)),
               // 2238 pulses a minute, not a whole number of samples apart.
               meterChannel(QStringLiteral("shaft"), 1000, flux::makeSine(2238.0 / 60.0, 2.0, 0, 2.5))});
        // Output contact 4 goes to probe input 2 and contact 5 to input 4, which are the inputs
        // speeds() and counts() read.
        rig = meter(kProgId, {{4, 2}, {5, 4}});
        // Drops the calls recorded during set-up, so that a test's first comparison starts from
        // nothing.
        calls(kUnit);
    }
    std::vector<float> speeds() { return floatsAt(*rig.sink, 2); }
    std::vector<float> counts() { return floatsAt(*rig.sink, 4); }
    Rig rig;
};

// The speed against the pulse rate it was made from.
class RightNumbers : public TahoMeter {};

} // namespace

TEST_F(TahoMeter, RegistersWithItsContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Тахометр"));
    const auto& c = announced(h(), h().create(kProgId, false));
    ASSERT_EQ(c.size(), 6u);
    // The y values space the contacts evenly on their side: three inputs at n/4, two outputs at
    // n/3. The sixth contact is checked by its type alone, further down.
    const std::tuple<std::int32_t, const char*, std::int32_t, float> pins[] = {
        {1, "Канал", IN_POLYSIGNAL, 0.25f}, {2, "Сброс", IN_BOOL, 0.5f},     {3, "Вкл/выкл", IN_BOOL, 0.75f},
        {4, "Скорость", OUT_SIGNAL, 1.0f / 3}, {5, "Обороты", OUT_SIGNAL, 2.0f / 3},
    };
    for (const auto& [n, name, type, y] : pins) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.at(n).name, QString::fromUtf8(name));
        EXPECT_EQ(c.at(n).contactType, type);
        EXPECT_FLOAT_EQ(c.at(n).y, y);
    }
    EXPECT_EQ(c.at(4).description, QStringLiteral("Измеренное значение скорости вращения, об./мин."));
    EXPECT_EQ(c.at(6).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 15);
    for (DISPID id : {DRIVE1, DRIVE2, DRIVE3, DRIVEN1, DRIVEN2, DRIVEN3, AMPLIFY})
        EXPECT_EQ(h().get(*rig.block, id).toInt(), 1) << id;
    EXPECT_FALSE(h().get(*rig.block, AUTO_LEVEL).toBool());
    EXPECT_TRUE(h().get(*rig.block, ACTIVATE).toBool());
    EXPECT_EQ(h().get(*rig.block, RPS).toInt(), 0);
}

TEST_F(TahoMeter, RunSendsTheParameterListAndSettersTheirOwnParameter) {
    h().sendText(*rig.block, 1, QStringLiteral("pulse"));
    put(*rig.block, DRIVE2, Variant(std::int32_t(3)));
    put(*rig.block, HIGH_LEVEL, Variant(4.0f));
    // A reset at design time is not made up for later: the start list below has no parameter 2.
    h().sendLong(*rig.block, 2, 1);
    EXPECT_TRUE(calls(kUnit).empty()) << "at design everything is only stored";

    h().start();
    // The values set at design time arrive here: the channel pulse as index 1, DRIVE2 as "4 3" and
    // HIGH_LEVEL as "11 4". The rest are the defaults.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "3 1", "4 3", "5 1", "6 1", "7 1", "8 1", "9 0", "10 0", "11 4",
                                               "12 1", "13 0", "14 0"},
                                      false))
        << "no Run";
    struct Change {
        DISPID id;
        Variant value;
        const char* sent;
    };
    // A null text means that no call may follow: ACTIVATE stays inside the block. AUTO_LEVEL is
    // set twice, on and then off, so the read after the loop has to give the later value.
    const Change changes[] = {
        {DRIVE1, Variant(std::int32_t(5)), "SetParam 3 5"},   {DRIVE3, Variant(std::int32_t(6)), "SetParam 5 6"},
        {DRIVEN1, Variant(std::int32_t(2)), "SetParam 6 2"},  {DRIVEN3, Variant(std::int32_t(7)), "SetParam 8 7"},
        {AUTO_LEVEL, Variant(true), "SetParam 9 1"},          {LOW_LEVEL, Variant(1.5f), "SetParam 10 1.5"},
        {HIGH_LEVEL, Variant(3.5f), "SetParam 11 3.5"},       {AMPLIFY, Variant(std::int32_t(4)), "SetParam 12 4"},
        {RPS, Variant(std::int32_t(1)), "SetParam 13 1"},     {VIRT_CHAN_REVS, Variant(std::int32_t(1)), "SetParam 14 1"},
        {AUTO_LEVEL, Variant(false), "SetParam 9 0"},         {ACTIVATE, Variant(false), nullptr},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.id);
        put(*rig.block, k.id, k.value);
        EXPECT_EQ(calls(kUnit), k.sent ? texts({k.sent}) : std::vector<QString>{});
    }
    EXPECT_FALSE(h().get(*rig.block, AUTO_LEVEL).toBool()) << "AutoLevel reads back what was set";

    h().sendLong(*rig.block, 2, 0);
    EXPECT_TRUE(calls(kUnit).empty()) << "0 on the reset contact";
    h().sendLong(*rig.block, 2, 1);
    EXPECT_EQ(calls(kUnit), texts({"SetParam 2 0"}));
    // The name is matched without regard to case, so QUIET finds channel 0. A name that is not in
    // the list sends nothing, and the program is left with the channel it had.
    h().sendText(*rig.block, 1, QStringLiteral("QUIET"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 0"}));
    h().sendText(*rig.block, 1, QStringLiteral("nosuch"));
    EXPECT_TRUE(calls(kUnit).empty());
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    // After the detach a reset has no program to go to and must not be recorded as a call.
    h().sendLong(*rig.block, 2, 1);
    EXPECT_TRUE(calls(kUnit).empty());
}

TEST_F(TahoMeter, ThePulseChannelGivesTheSpeedOfTheDrivenShaft) {
    struct Case {
        bool automatic;
        float low, high;
        std::int32_t drive2, driven3, amplify, rps;
        float speed;
    };
    // The expected speed is pulses per second times the drive ratio times AMPLIFY, and times 60
    // unless RPS is set: 20 * 60 = 1200, 20 * 2 / 4 * 60 = 600, and 20 * 3 = 60 with RPS.
    const Case cases[] = {
        {false, 1, 4, 1, 1, 1, 0, 1200},   // 20 pulses a second
        {true, 0, 0, 1, 1, 1, 0, 1200},    // thresholds of the program
        {false, 1, 4, 2, 4, 1, 0, 600},    // ratio 2 / 4
        {false, 1, 4, 1, 1, 3, 1, 60},     // per second, times 3
        {false, 6, 7, 1, 1, 1, 0, 0},      // above the pulses: no speed
    };
    h().sendText(*rig.block, 1, QStringLiteral("pulse"));
    h().start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        // Each round writes all seven settings, so no value is left over from the case before.
        put(*rig.block, AUTO_LEVEL, Variant(k.automatic));
        put(*rig.block, LOW_LEVEL, Variant(k.low));
        put(*rig.block, HIGH_LEVEL, Variant(k.high));
        put(*rig.block, DRIVE2, Variant(k.drive2));
        put(*rig.block, DRIVEN3, Variant(k.driven3));
        put(*rig.block, AMPLIFY, Variant(k.amplify));
        put(*rig.block, RPS, Variant(k.rps));
        // Cleared after the last setting, so results from half-changed settings are not kept. Only
        // the last speed of the two seconds is compared.
        rig.sink->clear();
        measureFor(2.0);
        ASSERT_FALSE(speeds().empty());
        // One part in a thousand, which is 1.2 at 1200. The small constant leaves some room when
        // the expected speed is 0.
        EXPECT_NEAR(speeds().back(), k.speed, k.speed * 1e-3 + 1e-6);
        EXPECT_EQ(speeds().size(), counts().size()) << "each result carries both kinds";
    }
}

TEST_F(TahoMeter, RevolutionsAreCountedUntilAResetAndMayFillAChannel) {
    h().sendText(*rig.block, 1, QStringLiteral("pulse"));
    put(*rig.block, LOW_LEVEL, Variant(1.0f));
    put(*rig.block, HIGH_LEVEL, Variant(4.0f));
    put(*rig.block, VIRT_CHAN_REVS, Variant(std::int32_t(1)));
    h().start();
    measureFor(2.05);
    ASSERT_FALSE(counts().empty());
    const float before = counts().back();
    // 20 pulses a second make about 41 in 2.05 s. The bound accepts 39 to 41, so a pulse near
    // either end may be missed.
    EXPECT_NEAR(before, 40.0f, 1.0f);
    const std::int32_t index = meterServer().indexOf(QStringLiteral("Обороты pulse"));
    ASSERT_GE(index, 0) << "the revolutions channel";
    float stored = 0;
    // Reads the one sample that ends at the channel's own time. It must equal the last count on
    // the output exactly, since both carry the same number.
    ASSERT_EQ(meterServer().readData(index, 0, meterServer().channelTime(index), 1, &stored), 0);
    EXPECT_EQ(stored, before);

    h().sendLong(*rig.block, 2, 1);
    // The count from before the reset must not be taken for a new one, so the probe is emptied
    // before measuring goes on.
    rig.sink->clear();
    measureFor(1.0);
    ASSERT_FALSE(counts().empty());
    EXPECT_NEAR(counts().back(), 20.0f, 1.0f) << "counted again from 0";
    put(*rig.block, VIRT_CHAN_REVS, Variant(std::int32_t(0)));
    // The program needs some running time after the switch before the channel is gone.
    measureFor(0.6);
    EXPECT_LT(meterServer().indexOf(QStringLiteral("Обороты pulse")), 0) << "the channel goes when switched off";
}

TEST_F(TahoMeter, ResultsNeedAChannelAndActivationAndOnlyTwoKindsPass) {
    h().start();
    measureFor(1.5);
    EXPECT_TRUE(rig.sink->received.empty()) << "no channel name: nothing passes";
    h().sendText(*rig.block, 1, QStringLiteral("pulse"));
    auto p = program<unit::Program>(kUnit);
    ASSERT_TRUE(p);
    rig.sink->clear();
    // The last field is the kind of result: 0 goes to the speed output, 1 to the revolutions
    // output. Of the three values in the fourth state only the first, 44, comes through.
    p->publishState({1, {11.0f}, 0});
    p->publishState({1, {22.0f}, 1});
    p->publishState({1, {33.0f}, 2});
    p->publishState({3, {44.0f, 1, 2}, 0});
    processPending(5);
    EXPECT_EQ(speeds(), (std::vector<float>{11.0f, 44.0f}));
    EXPECT_EQ(counts(), std::vector<float>{22.0f}) << "kind 2 is ignored";

    h().sendLong(*rig.block, 3, 0);
    rig.sink->clear();
    // The state is published by hand and the program also measures for a second, so the probe
    // stays empty because the block holds results back, not because there are none.
    p->publishState({1, {11.0f}, 0});
    measureFor(1.0);
    EXPECT_TRUE(rig.sink->received.empty()) << "switched off; the program keeps measuring";
    EXPECT_GT(std::dynamic_pointer_cast<unit::ChannelMeterProgram>(p)->published(), 0);

    h().sendLong(*rig.block, 3, 1);
    // The probe was emptied while the block was off, so the single 0 on each output comes from the
    // empty text and switching on again adds nothing.
    h().sendText(*rig.block, 1, QString());
    EXPECT_EQ(speeds(), std::vector<float>{0.0f}) << "an empty text sets both outputs to 0";
    EXPECT_EQ(counts(), std::vector<float>{0.0f});
    measureFor(1.0);
    EXPECT_EQ(speeds().size(), 1u) << "and empties the channel";
}

// Each edge is timed where the samples pass the threshold, between two samples: 2238 rpm
// (26.81 samples a pulse) reads 2238 within 0.02 % on every result, not 2240.66 / 2235.29.
TEST_F(RightNumbers, TachometerTimesEdgesBetweenSamples) {
    // Both ways of finding the thresholds must reach the same accuracy. The levels are written in
    // both rounds but matter for the second, and the stop at the end lets the next round attach
    // afresh.
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        h().sendText(*rig.block, 1, QStringLiteral("shaft"));
        put(*rig.block, AUTO_LEVEL, Variant(automatic));
        put(*rig.block, LOW_LEVEL, Variant(1.5f));
        put(*rig.block, HIGH_LEVEL, Variant(3.1f));
        h().start();
        // The results of the first second are dropped, because the check below applies to every
        // remaining value and not just to the last.
        measureFor(1.0);
        rig.sink->clear();
        measureFor(3.0);
        const std::vector<float> got = speeds();
        ASSERT_GE(got.size(), 5u);
        // The bound is about 0.45 rpm, while whole-sample timing would be off by more than 2.
        for (float v : got) EXPECT_NEAR(v, 2238.0f, 2238.0f * 2e-4f);
        h().stop();
    }
}
