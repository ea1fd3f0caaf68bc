// The Agilent 34401A multimeter against its simulator: measurement and rate
// choices, the run's remote mode, reset and configuration (AC and frequency
// with trigger delay and detector band), READ? polling, a change of
// measurement while running followed by its quiet time, the stop's reset and
// local mode, and a port change while running that moves the exchange.
#include "../meter_rig.h"

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Agilent.1");
// Counts up from kPort, so kBaud is 2 and kType is 3; a new entry in the middle would shift the
// ids behind it.
enum : DISPID { kPort = 1, kBaud, kType };

class Agilent : public MeterTest {
protected:
    Agilent() : MeterTest(QStringLiteral("KuvAgillent"), kProgId, {{1, 2}}) {}
};

} // namespace

TEST_F(Agilent, MeasurementAndRateChoices) {
    Rig r = make(1);
    EXPECT_EQ(host.get(*r.block, kType).toString(), "Постоянное напряжение");
    const char* const names[] = {"Отношение постоянных напряжений", "Переменный ток", "Сопротивление (4 пр.)",
                                 "Испытание диодов"};
    for (const char* n : names) {
        host.put(*r.block, kType, QString::fromUtf8(n));
        EXPECT_EQ(host.get(*r.block, kType).toString(), QString::fromUtf8(n));
    }
    // Not among the accepted names. The choice before it was the diode test, so reading back DC
    // voltage shows a fall to the default, not the old choice kept.
    host.put(*r.block, kType, QStringLiteral("Ёмкость"));
    EXPECT_EQ(host.get(*r.block, kType).toString(), "Постоянное напряжение");
    // Pairs of written and read-back rate. 19200 comes right after 300 and 0 right after 4800, so
    // 9600 in both cases is a substitute and not the previous value left standing.
    const std::pair<std::int32_t, std::int32_t> rates[] = {{300, 300}, {19200, 9600}, {4800, 4800}, {0, 9600}};
    for (const auto& [set, get] : rates) {
        host.put(*r.block, kBaud, set);
        EXPECT_EQ(host.get(*r.block, kBaud).toInt(), get) << set;
    }
}

TEST_F(Agilent, ARunConfiguresPollsReconfiguresAndReturnsToLocalAtStop) {
    RussianLocale ru;
    auto s = makeSim<sim::Agilent34401aSim>(41);
    Rig r = make(41);
    // Set before the start, so the first configuration already carries it; frequency is one of the
    // measurements that need the delay and band commands.
    host.put(*r.block, kType, QStringLiteral("Частота"));
    s.sim->setReadings({1.23456789, 50.0});
    // Taken before the start, so the logged ticks minus t0 are milliseconds into the run.
    const std::uint64_t t0 = tickCount64();
    host.start();
    advance(*s.harness, r.sink, 1200);
    struct Step {
        const char* command;
        std::uint64_t at;
    };
    // The second number is the offset from t0: three commands share 100, the next three follow 100
    // ms apart, and READ? waits 800 ms after the band command (400 to 1200).
    const Step steps[] = {{"SYST:REM", 100},   {"*RST", 100},         {"*CLS", 100},  {"CONF:FREQ", 200},
                          {"TRIG:DEL 1", 300}, {"DET:BAND MIN", 400}, {"READ?", 1200}};
    std::vector<Logged> log = loggedCommands(*s.harness);
    // Must stop the test here, since the loop indexes the log; more commands than the listed ones
    // are allowed.
    ASSERT_GE(log.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(log[i].text, QLatin1String(steps[i].command));
        EXPECT_EQ(log[i].tick - t0, steps[i].at) << steps[i].command;
    }
    EXPECT_TRUE(s.sim->state().remote);
    advance(*s.harness, r.sink, 100);
    // Both readings arrive in order, each narrowed from double to float.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{1.23456789f, 50.0f}));

    // AC current: configure, delay and band 100 ms apart, then at least 600 ms of quiet.
    const std::size_t mark = loggedCommands(*s.harness).size();
    host.put(*r.block, kType, QStringLiteral("Переменный ток"));
    advance(*s.harness, r.sink, 1000);
    log = loggedCommands(*s.harness);
    // mark is the command count before the change, so log[mark] is the first command sent because
    // of it.
    ASSERT_GE(log.size(), mark + 4);
    const char* const reconf[] = {"CONF:CURR:AC", "TRIG:DEL 1", "DET:BAND MIN", "READ?"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(log[mark + i].text, QLatin1String(reconf[i]));
    EXPECT_EQ(log[mark + 1].tick - log[mark].tick, 100u);
    EXPECT_EQ(log[mark + 2].tick - log[mark + 1].tick, 100u);
    EXPECT_GE(log[mark + 3].tick - log[mark + 2].tick, 600u);
    EXPECT_EQ(s.sim->state().function, "CONF:CURR:AC");

    // Two-wire resistance has no extra commands.
    const std::size_t mark2 = log.size();
    host.put(*r.block, kType, QStringLiteral("Сопротивление (2 пр.)"));
    advance(*s.harness, r.sink, 800);
    log = loggedCommands(*s.harness);
    ASSERT_GE(log.size(), mark2 + 2);
    // READ? directly behind CONF:RES is what proves that no delay or band command went between.
    EXPECT_EQ(log[mark2].text, "CONF:RES");
    EXPECT_EQ(log[mark2 + 1].text, "READ?");

    // Emptied before the stop, so the check at the end covers whatever the component delivers from
    // the stop on.
    r.sink->clear();
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    const QStringList all = commandTexts(*s.harness);
    EXPECT_EQ(all.mid(all.size() - 3), (QStringList{"*RST", "*CLS", "SYST:LOC"}));
    EXPECT_FALSE(s.sim->state().remote);
    // Counts raw bytes, not commands, so even an unfinished command sent after the stop would
    // show.
    const qsizetype bytes = s.harness->received().size();
    advance(*s.harness, r.sink, 500, 0);
    EXPECT_EQ(s.harness->received().size(), bytes);
    EXPECT_TRUE(r.sink->received.empty());
    showLog("Agilent 34401A run", *s.harness);
}

TEST_F(Agilent, APortChangeWhileRunningMovesTheExchangeWithoutLeavingRunMode) {
    auto first = makeSim<sim::Agilent34401aSim>(42);
    auto second = makeSim<sim::Agilent34401aSim>(43);
    Rig r = make(42);
    host.start();
    advance(*first.harness, r.sink, 1300);
    // Polling must be under way on the first port, or the change below would not test a move in
    // mid-exchange.
    ASSERT_TRUE(commandTexts(*first.harness).contains("READ?"));

    host.put(*r.block, kPort, std::int32_t(43));
    advance(*second.harness, r.sink, 1300);
    const QStringList old = commandTexts(*first.harness);
    EXPECT_EQ(old.mid(old.size() - 3), (QStringList{"*RST", "*CLS", "SYST:LOC"}));
    const QStringList now = commandTexts(*second.harness);
    ASSERT_GE(now.size(), 5);
    // DC voltage, the default, goes without delay and band commands, so four commands make the
    // whole setup; the fifth required above is whatever follows it.
    EXPECT_EQ(now.mid(0, 4), (QStringList{"SYST:REM", "*RST", "*CLS", "CONF:VOLT:DC"}));
    EXPECT_TRUE(now.contains("READ?"));

    // Still running: a new measurement is queued and sent on the new port.
    host.put(*r.block, kType, QStringLiteral("Период"));
    // Long enough for the configuration command only; no READ? is expected within it.
    advance(*second.harness, r.sink, 300);
    EXPECT_TRUE(commandTexts(*second.harness).contains("CONF:PER"));
    EXPECT_FALSE(commandTexts(*first.harness).contains("CONF:PER"));
    host.stop();
    advance(*second.harness, r.sink, 200, 0);
    // The stop's closing commands go to the port in use now, not to the one the run began on.
    EXPECT_EQ(commandTexts(*second.harness).last(), "SYST:LOC");
}

TEST_F(Agilent, AMissingPortLeavesTheMeterSilent) {
    // Mapped to a port the component is never given: its empty log at the end shows that no other
    // port is tried instead.
    auto s = makeSim<sim::Agilent34401aSim>(44);
    Rig r = make(80);
    host.start();
    advance(*s.harness, r.sink, 1500);
    host.put(*r.block, kPort, std::int32_t(81));   // a restart on another missing port
    advance(*s.harness, r.sink, 1500);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_TRUE(s.harness->received().isEmpty());
}
