// The PSH-3610 power supply against its simulator on a pseudo-terminal: the
// clamps of its properties, the run's start-up line, the status query and its
// seven answers, a setting while running, the stop; a silent instrument
// (the query asked again only after more than 5 s, the setting sent once),
// garbled answers (nothing sent) and a missing port.
#include "../meter_rig.h"

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.PSH3610.1");
// The numbers follow from kPort = 1, so the voltage is 3 and the output 7. They must stay equal to
// the component's own property ids, because host.put and host.get address it by number alone.
enum : DISPID { kPort = 1, kBaud, kVoltage, kCurrent, kOvp, kOcp, kOutput };
// The first of the seven query items, which occurs once in each poll, so counting it in the log
// counts the polls.
const QString kQuery = QStringLiteral(":chan1:meas:volt?");
// Compared position by position with the logged commands, so the order of the list is itself part
// of the check.
const QStringList kQueryItems = {":chan1:meas:volt?", ":chan1:meas:curr?", ":chan1:curr?", ":chan1:volt?",
                                 ":chan1:prot:curr?", ":chan:prot:volt?",  ":outp:stat?"};

class Psh3610 : public MeterTest {
protected:
    // The second number of each pair is the pin the sink reports: 2 carries the measured voltage
    // and 4 the measured current.
    Psh3610() : MeterTest(QStringLiteral("KuvPSH3610"), kProgId, {{4, 2}, {5, 4}}) {}
    float getF(const Rig& r, DISPID id) { return host.get(*r.block, id).toFloat(); }
};

} // namespace

// The level and the voltage depend on each other: the voltage may not exceed the level - 1. With
// 12 V set, a level of 5 leaves 4 V, and raising the level again to 38 does not bring the 12 V
// back.
TEST_F(Psh3610, PropertiesAreClampedAndTheLevelPullsTheVoltageDown) {
    Rig r = make(1);
    struct Case {
        const char* what;
        DISPID id;
        Variant value;
        float voltage, current, ovp;
        std::int32_t port, baud;
    };
    // Every ordered comparison with NaN is false, so a clamp made only of "too low" and "too high"
    // tests could let it through. The row using it expects the 37 V of the row before.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"voltage within the level", kVoltage, 12.0f, 12, 0, 38, 1, 9600},
        {"a level below voltage + 1 pulls the voltage down", kOvp, 5.0f, 4, 0, 5, 1, 9600},
        {"a level above 38", kOvp, 50.0f, 4, 0, 38, 1, 9600},
        {"a level below 1", kOvp, 0.0f, 0, 0, 1, 1, 9600},
        {"back to 12.5", kOvp, 12.5f, 0, 0, 12.5f, 1, 9600},
        {"11.5 + 1 is not above 12.5", kVoltage, 11.5f, 11.5f, 0, 12.5f, 1, 9600},
        {"the level again", kOvp, 12.5f, 11.5f, 0, 12.5f, 1, 9600},
        {"a voltage above the level - 1", kOvp, 38.0f, 11.5f, 0, 38, 1, 9600},
        {"40 V gives 37", kVoltage, 40.0f, 37, 0, 38, 1, 9600},
        {"not a number keeps the voltage", kVoltage, nan, 37, 0, 38, 1, 9600},
        {"a negative current", kCurrent, -1.0f, 37, 0, 38, 1, 9600},
        {"12 A gives 10", kCurrent, 12.0f, 37, 10, 38, 1, 9600},
        {"port 0", kPort, std::int32_t(0), 37, 10, 38, 1, 9600},
        {"port 250", kPort, std::int32_t(250), 37, 10, 38, 100, 9600},
        {"a rate of the list", kBaud, std::int32_t(2400), 37, 10, 38, 100, 2400},
        {"19200 is not in the list", kBaud, std::int32_t(19200), 37, 10, 38, 100, 9600},
    };
    // All rows work on one block, so each starts from what the rows above left, and moving a row
    // changes the values expected below it. Every property is read after each put to catch side
    // effects on the others. Values out of range must still return S_OK: they are corrected, not
    // refused.
    for (const Case& c : cases) {
        ASSERT_EQ(host.put(*r.block, c.id, c.value), S_OK) << c.what;
        EXPECT_FLOAT_EQ(getF(r, kVoltage), c.voltage) << c.what;
        EXPECT_FLOAT_EQ(getF(r, kCurrent), c.current) << c.what;
        EXPECT_FLOAT_EQ(getF(r, kOvp), c.ovp) << c.what;
        EXPECT_EQ(host.get(*r.block, kPort).toInt(), c.port) << c.what;
        EXPECT_EQ(host.get(*r.block, kBaud).toInt(), c.baud) << c.what;
    }
}

TEST_F(Psh3610, ARunSendsItsSettingsPollsAndSwitchesTheOutputOffAtStop) {
    RussianLocale ru;   // numbers still go out with a decimal point
    auto s = makeSim<sim::Psh3610Sim>(5);
    Rig r = make(5);
    // A level of 20.5 admits voltages up to 19.5, so the 12 V set next passes unclamped and both
    // numbers appear unchanged in the start-up line.
    host.put(*r.block, kOvp, 20.5f);
    host.put(*r.block, kVoltage, 12.0f);
    host.put(*r.block, kCurrent, 1.0f);
    host.put(*r.block, kOcp, true);
    host.put(*r.block, kOutput, true);
    const std::uint64_t t0 = tickCount64();
    host.start();
    advance(*s.harness, r.sink, 100);
    // The list fixes the order too: reset first, then both protections, then the set values, and
    // the output switched on only after everything else is in place.
    EXPECT_EQ(commandTexts(*s.harness),
              (QStringList{"*rst", "*cls", ":chan1:prot:volt 20.50", ":chan1:prot:curr 1", ":chan1:volt 12.00",
                           ":chan1:curr 1.00", ":outp:stat 1"}));
    int baud = 0;
    // Starts as the opposite of the expected value, as the zero rate does, so a call that filled
    // in nothing could not pass.
    bool two = true;
    ASSERT_TRUE(s.harness->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 9600);
    EXPECT_FALSE(two);

    showLog("PSH-3610 start-up", *s.harness);
    // The status query 100 ms later; its answers give the measured voltage and current.
    s.harness->clearLog();
    advance(*s.harness, r.sink, 100);
    const std::vector<Logged> query = loggedCommands(*s.harness);
    ASSERT_EQ(query.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(query[std::size_t(i)].text, kQueryItems[i]);
    EXPECT_EQ(query[0].tick - t0, 200u);
    // Seven answers arrive but only the two measured ones become output values; the set values,
    // protections and output state are not passed on.
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].pin, 2);
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 12.0f);
    EXPECT_EQ(r.sink->received[1].pin, 4);
    EXPECT_FLOAT_EQ(r.sink->received[1].asFloat(), 0.5f);

    // Two sets within one period: only the second goes, before the next query.
    s.harness->clearLog();
    host.put(*r.block, kVoltage, 5.0f);
    host.put(*r.block, kVoltage, 6.0f);
    advance(*s.harness, r.sink, 200);
    QStringList got = commandTexts(*s.harness);
    // One setting and seven query items make eight; the check also keeps the indexing below within
    // the list.
    ASSERT_GE(got.size(), 8);
    EXPECT_EQ(got[0], ":chan1:volt 6.00");
    EXPECT_EQ(got[1], kQuery);
    EXPECT_EQ(got.count(":chan1:volt 5.00"), 0);
    EXPECT_DOUBLE_EQ(s.sim->state().volt, 6.0);

    // An input of 0.5 on the switch contact counts as on.
    s.harness->clearLog();
    // The word carries the float's bit pattern with its type. Cut down to an integer, 0.5 would
    // become 0 and switch the output off, so this value tells a test for nonzero from a
    // conversion.
    sendWord(*r.block, 3, floatBits(0.5f), VT_KUV_FLOAT);
    advance(*s.harness, r.sink, 200);
    EXPECT_EQ(commandTexts(*s.harness).value(0), ":outp:stat 1");

    showLog("PSH-3610 polling and a setting", *s.harness);
    // Stop: the output off, then the port closes; nothing more reaches the supply.
    s.harness->clearLog();
    r.sink->clear();
    host.stop();
    advance(*s.harness, r.sink, 300, 0);
    got = commandTexts(*s.harness);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.last(), ":outp:stat 0");
    EXPECT_EQ(s.sim->state().output, 0);
    // The byte count is taken once the stop has finished; in the 1000 ms that follow, polling left
    // alive would run several times and raise it.
    const qsizetype after = s.harness->received().size();
    advance(*s.harness, r.sink, 1000, 0);
    EXPECT_EQ(s.harness->received().size(), after);
    EXPECT_TRUE(r.sink->received.empty()) << "no value after the stop";
    EXPECT_TRUE(host.get(*r.block, kOutput).toBool()) << "the setting stays for the next run";
    showLog("PSH-3610 stop", *s.harness);
}

TEST_F(Psh3610, ASilentSupplyIsAskedAgainAfterMoreThanFiveSecondsAndNothingIsLost) {
    auto s = makeSim<sim::Psh3610Sim>(6);
    Rig r = make(6);
    // Set before the start, so the very first query already goes unanswered. The simulator still
    // logs and carries out what it receives.
    s.harness->setFault(serialsim::Fault::Silent);
    host.put(*r.block, kOutput, true);
    host.put(*r.block, kVoltage, 3.0f);
    const std::uint64_t t0 = tickCount64();
    host.start();
    advance(*s.harness, r.sink, 200);
    ASSERT_EQ(commandTexts(*s.harness).count(kQuery), 1);
    host.put(*r.block, kVoltage, 7.0f);   // waits while the query is outstanding

    advance(*s.harness, r.sink, 4900);   // t0 + 5100: the watchdog's pass
    std::vector<Logged> log = loggedCommands(*s.harness);
    int queries = 0;
    // Adds 1 for each entry equal to the first query item, so one poll of seven commands counts as
    // one query.
    for (const Logged& l : log) queries += l.text == kQuery;
    EXPECT_EQ(queries, 1) << "not asked again within 5 s";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, ":chan1:volt 7.00") << "the waiting setting goes once the query is given up";
    EXPECT_EQ(log.back().tick - t0, 5100u);

    // Lifted before the next pass, so the repeated query at t0 + 5200, 100 ms after the waiting
    // setting, gets its answers.
    s.harness->setFault(serialsim::Fault::None);
    advance(*s.harness, r.sink, 100);
    log = loggedCommands(*s.harness);
    EXPECT_EQ(log.back().text, ":outp:stat?");
    EXPECT_EQ(log.back().tick - t0, 5200u);
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 7.0f);
    int sets = 0;
    // The space at the end of the prefix keeps the query ":chan1:volt?" out of the count, leaving
    // 3.00 from the start-up line and 7.00 from the waiting setting.
    for (const Logged& l : log) sets += l.text.startsWith(":chan1:volt ");
    EXPECT_EQ(sets, 2) << "the start-up line's and the waiting one, neither twice";
    showLog("PSH-3610 silent for 5 s", *s.harness);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}

TEST_F(Psh3610, GarbledAnswersSendNothingAndTheCycleGoesOn) {
    auto s = makeSim<sim::Psh3610Sim>(7);
    Rig r = make(7);
    s.harness->setFault(serialsim::Fault::Garbled);
    host.start();
    advance(*s.harness, r.sink, 400);
    // The first query goes at 200 ms, so a second one by 400 ms means the garbled lines ended the
    // first; waiting for the watchdog would have taken about 5 s.
    EXPECT_GE(commandTexts(*s.harness).count(kQuery), 2) << "seven garbled lines still complete the query";
    EXPECT_TRUE(r.sink->received.empty());
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}

TEST_F(Psh3610, AMissingPortLeavesTheSupplySilent) {
    auto s = makeSim<sim::Psh3610Sim>(8);   // on COM8; the component asks for COM77
    Rig r = make(77);
    host.start();
    advance(*s.harness, r.sink, 600);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    // A second start after the failed one shows that the first left nothing behind that blocks or
    // hangs the next run.
    host.start();
    advance(*s.harness, r.sink, 300);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_TRUE(s.harness->received().isEmpty());
}

TEST_F(Psh3610, APortChangeWhileRunningMovesThePollingAndClosingEndsTheRun) {
    auto first = makeSim<sim::Psh3610Sim>(9);
    auto second = makeSim<sim::Psh3610Sim>(10);
    Rig r = make(9);
    host.put(*r.block, kOutput, true);
    host.start();
    advance(*first.harness, r.sink, 300);
    ASSERT_TRUE(commandTexts(*first.harness).contains(kQuery));
    host.put(*r.block, kPort, std::int32_t(10));
    advance(*second.harness, r.sink, 300);
    EXPECT_TRUE(commandTexts(*second.harness).contains(kQuery)) << "polling goes on over the new port";
    // Taken after the polling has moved, so the last check proves that closing the block writes
    // nothing more to the port it left.
    const qsizetype old = first.harness->received().size();

    // Closed while running: the output is switched off and every thread has ended.
    host.destroy(*r.block);
    settle(*second.harness, nullptr, 0);
    EXPECT_EQ(commandTexts(*second.harness).last(), ":outp:stat 0");
    EXPECT_EQ(second.sim->state().output, 0);
    EXPECT_EQ(first.harness->received().size(), old);
}

TEST_F(Psh3610, ACommandLeftWaitingAtStopDoesNotUndoTheNextRunsSettings) {
    auto s = makeSim<sim::Psh3610Sim>(11);
    Rig r = make(11);
    s.harness->setFault(serialsim::Fault::Silent);
    host.start();
    advance(*s.harness, r.sink, 300);
    host.put(*r.block, kVoltage, 6.0f);   // waits behind the unanswered query
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    host.put(*r.block, kVoltage, 8.0f);   // design: stored only
    s.harness->setFault(serialsim::Fault::None);
    // Cleared only after the stop has run out, so the checks below see the second run's commands
    // alone.
    s.harness->clearLog();
    host.start();
    advance(*s.harness, r.sink, 400);
    const QStringList got = commandTexts(*s.harness);
    EXPECT_TRUE(got.contains(":chan1:volt 8.00"));
    EXPECT_FALSE(got.contains(":chan1:volt 6.00")) << got.join(' ').toStdString();
    // Had the waiting 6 V survived the stop, it would have followed the start-up line and left the
    // supply at 6 V instead of 8 V.
    EXPECT_DOUBLE_EQ(s.sim->state().volt, 8.0);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}
