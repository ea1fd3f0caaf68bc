// The Keithley 2182A nanovolt meter against its simulator: the text choices
// (both forms of the ratio channel's text), the allowed rates, the run's reset
// and key presses with their pauses, READ? polling with the readings in
// order, a range change while running, the stop; a reading split in two
// chunks read once.
#include "../meter_rig.h"

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Keithley2182a.1");
enum : DISPID { kPort = 1, kBaud, kChannel, kRange, kRate };

class Keithley : public MeterTest {
protected:
    Keithley() : MeterTest(QStringLiteral("KuvKeithley2182a"), kProgId, {{1, 2}}) {}
};

} // namespace

TEST_F(Keithley, ChannelRangeRateAndBaudRateChoices) {
    Rig r = make(1);
    struct Case {
        DISPID id;
        Variant set;
        Variant get;
    };
    const Case cases[] = {
        {kChannel, "DCV1", "DCV1"},
        {kChannel, "V1/V2", "V1/V22"},   // the help list's text
        {kChannel, "DCV1", "DCV1"},
        {kChannel, "V1/V22", "V1/V22"},  // as older projects hold it
        {kChannel, "DCV3", "DCV2"},
        {kRange, "1 В", "1 В"},
        {kRange, "100 мВ", "100 мВ"},
        {kRange, "5 В", "10 мВ"},
        {kRate, "Slow", "Slow"},
        {kRate, "Medium", "Medium"},
        {kRate, "slow", "Fast"},
        {kBaud, std::int32_t(19200), std::int32_t(19200)},
        {kBaud, std::int32_t(38400), std::int32_t(9600)},
        {kBaud, std::int32_t(300), std::int32_t(300)},
        {kPort, std::int32_t(-3), std::int32_t(1)},
        {kPort, std::int32_t(1000), std::int32_t(100)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host.put(*r.block, c.id, c.set), S_OK);
        EXPECT_EQ(host.get(*r.block, c.id).toString(), c.get.toString()) << c.set.toString().toStdString();
    }
}

TEST_F(Keithley, ARunResetsPressesItsKeysPollsAndPressesLocalAtStop) {
    RussianLocale ru;
    auto s = makeSim<sim::Keithley2182aSim>(31);
    Rig r = make(31);
    host.put(*r.block, kRate, QStringLiteral("Slow"));
    host.put(*r.block, kChannel, QStringLiteral("DCV1"));
    host.put(*r.block, kRange, QStringLiteral("100 мВ"));
    host.put(*r.block, kBaud, std::int32_t(19200));
    s.sim->setReadings({1.5e-3, -2e-6, 3.25});
    const std::uint64_t t0 = tickCount64();
    host.start();
    advance(*s.harness, r.sink, 1550);
    struct Step {
        const char* command;
        std::uint64_t at;
    };
    const Step steps[] = {{"SYST:PRES", 100},   {"*RST", 100},         {"*CLS", 100},
                          {"SYST:KEY 31", 200}, {"SYST:KEY 31", 350},  {"SYST:KEY 31", 500},
                          {"SYST:KEY 2", 650},  {"SENS:VOLT:RANG 0.1", 750}, {"READ?", 1550}};
    std::vector<Logged> log = loggedCommands(*s.harness);
    ASSERT_GE(log.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(log[i].text, QLatin1String(steps[i].command));
        EXPECT_EQ(log[i].tick - t0, steps[i].at) << steps[i].command;
    }
    int baud = 0;
    bool two = true;
    ASSERT_TRUE(s.harness->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 19200);
    EXPECT_FALSE(two);

    advance(*s.harness, r.sink, 200);
    ASSERT_EQ(floatsOf(*r.sink), (std::vector<float>{1.5e-3f, -2e-6f, 3.25f}));

    // A range change goes before the next reading; a rate change sends nothing.
    const int mark = int(loggedCommands(*s.harness).size());
    host.put(*r.block, kRange, QStringLiteral("1 В"));
    host.put(*r.block, kRate, QStringLiteral("Fast"));
    advance(*s.harness, r.sink, 200);
    const QStringList after = commandTexts(*s.harness).mid(mark);
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after[0], "SENS:VOLT:RANG 1");
    EXPECT_EQ(after[1], "READ?");
    EXPECT_EQ(after.filter("SYST:KEY").size(), 0);

    r.sink->clear();
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    EXPECT_EQ(commandTexts(*s.harness).last(), "SYST:KEY 17");
    const qsizetype bytes = s.harness->received().size();
    advance(*s.harness, r.sink, 500, 0);
    EXPECT_EQ(s.harness->received().size(), bytes);
    EXPECT_TRUE(r.sink->received.empty());
    showLog("Keithley 2182A run", *s.harness);
}

TEST_F(Keithley, AReadingInTwoChunksIsReadOnce) {
    auto s = makeSim<sim::Keithley2182aSim>(32);
    Rig r = make(32);
    s.sim->setReadings({0.25, 0.5});
    s.harness->setSplitGapMs(60);   // longer than the driver gathers
    s.harness->setFault(serialsim::Fault::Split);
    host.start();
    advance(*s.harness, r.sink, 1850, 1, std::max(120, kQuietMs));
    // Each reading whole (a half would read as another number), one per query.
    const std::vector<float> got = floatsOf(*r.sink);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 0.25f);
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], 0.5f) << i;
    EXPECT_LE(got.size(), std::size_t(commandTexts(*s.harness).count("READ?")));
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}

TEST_F(Keithley, AMissingPortLeavesTheMeterSilent) {
    auto s = makeSim<sim::Keithley2182aSim>(33);
    Rig r = make(79);
    host.start();
    advance(*s.harness, r.sink, 1800);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_TRUE(s.harness->received().isEmpty());
}
