// The power supplies PPE-3323, LPS-305, B5-85/1 and MCA 750-3000 against their
// simulators on pseudo-terminals, on the stepped steady clock: each run's
// start, polling, a setting while running and the stop as a table of commands
// with their ticks; the clamps and text choices; silent, split, garbled, late
// and unterminated replies; a missing port; the line settings.
#include "../psu_rig.h"

#include <ComPort.h>
#include <PsuSims.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::psu;
using serialsim::Fault;
using serialsim::SerialSim;

namespace {

const QString kPpe = QStringLiteral("Kuv.PPE3323.1");
const QString kLps = QStringLiteral("Kuv.LPS305.1");
const QString kB5 = QStringLiteral("Kuv.B5_85_1.1");
const QString kMca = QStringLiteral("KuvPwrSupplyCtrl.1");
// This is the Cyrillic letter, not a Latin V. The texts are compared exactly, so "5V" does not
// select 5 volts in the clamp cases below.
const QString kVolt = QStringLiteral("В");

// The port is property 1 on the four supplies, and the lists below count on from 2. The PPE output
// is therefore 10, the LPS output 7, the MCA output 4 and the B5 current 3; some later tests use
// these numbers directly.
enum : DISPID { kPort = 1 };
namespace ppe { enum : DISPID { V1 = 2, I1, V2, I2, Ovp1, Ovp2, Ocp, Digital, Output }; }
namespace lps { enum : DISPID { V1 = 2, I1, V2, I2, Digital, Output }; }
namespace b5 { enum : DISPID { V = 2, I }; }
namespace mca { enum : DISPID { V = 2, I, Output }; }

// Appends the low byte of the sum of the characters as two upper-case hex digits. For
// "s*05000*00250*" the sum is 733, 733 mod 256 is 221, and the frame ends in DD.
QString b5Frame(const char* head) {
    unsigned sum = 0;
    for (const char* p = head; *p; ++p) sum += static_cast<unsigned char>(*p);
    return QString::fromLatin1(head) + csprintf("%02X", sum & 0xFF);
}

struct Step {
    std::uint64_t at;   // ms after the run start
    QString text;
};

struct Output {
    std::int32_t pin;   // the probe's contact
    float value;
};

// One instrument's run.
struct Scenario {
    const char* name;
    QString progId;
    // A factory and not a ready simulator: the table is copied out of an initializer list, which a
    // unique_ptr member would forbid, and the simulator is wanted only once its turn comes.
    std::function<std::unique_ptr<serialsim::Instrument>()> make;
    // Pairs of the block's output contact and the probe's input contact: {6, 2} sends output 6 to
    // contact 2, where the test expects it under pin 2.
    RigLinks links;                                  // outputs to probe contacts
    // Applied in this order. For the PPE the protection levels come first, since a voltage is
    // limited to its level minus 1.
    std::vector<std::pair<DISPID, Variant>> design;  // settings before the run
    // The last entry's time is also how long the test lets the clock run before it looks at the
    // log.
    std::vector<Step> start;                         // the first commands of the run
    std::vector<Output> outputs;                     // the first values out, in order
    DISPID runningId;                                // a setting while running ...
    Variant runningValue;
    QString runningCommand;                          // ... and the command it gives, next
    // Compared with the whole log of the stop, so a stray query or a repeated command fails the
    // test.
    QStringList stop;                                // the last commands of the stop
    int baud;
};

std::vector<Scenario> scenarios() {
    // The PPE gets its nine settings on one tick, the other supplies one command per tick. The
    // expected outputs are the simulators' answers and not echoes of the settings: PPE channel 1
    // is limited to 1.5 A and reads 1.25 A. One "M*" reply gives three B5 values, so the queries
    // at 300 and 400 make six. The MCA needs a pair, "N0" or "N1" and then "?", for one value. The
    // PPE and LPS status queries add no output.
    return {
        {"PPE-3323",
         kPpe,
         [] { return std::make_unique<sim::Ppe3323Sim>(); },
         {{6, 2}, {7, 4}, {8, 6}, {9, 8}},
         {{ppe::Ovp1, 30.0f}, {ppe::Ovp2, 20.0f}, {ppe::Ocp, true}, {ppe::V1, 12.5f}, {ppe::V2, 5.0f},
          {ppe::I1, 1.5f}, {ppe::I2, 0.25f}, {ppe::Output, true}, {ppe::Digital, QString("5 " + kVolt)}},
         {{100, "OVPSET1 30.00"}, {100, "OVPSET2 20.00"}, {100, "OCP1"}, {100, "VSET1 12.50"}, {100, "VSET2 5.00"},
          {100, "ISET1 1.500"}, {100, "ISET2 0.250"}, {100, "OUT1"}, {100, "VDD5"}, {200, "VOUT1?"},
          {300, "IOUT1?"}, {400, "VOUT2?"}, {500, "IOUT2?"}, {600, "STATUS?"}, {700, "VOUT1?"}},
         {{2, 12.5f}, {4, 1.25f}, {6, 5.0f}, {8, 0.25f}, {2, 12.5f}},
         ppe::V1,
         10.0f,
         "VSET1 10.00",
         {"OUT0"},
         2400},
        {"LPS-305",
         kLps,
         [] { return std::make_unique<sim::Lps305Sim>(); },
         {{6, 2}, {7, 4}, {8, 6}, {9, 8}},
         {{lps::V1, 12.5f}, {lps::V2, 5.0f}, {lps::I1, 1.5f}, {lps::I2, 0.25f}, {lps::Output, true},
          {lps::Digital, QString("3.3 " + kVolt)}},
         {{200, "VSET1 12.50"}, {300, "VSET2 5.00"}, {400, "ISET1 1.500"}, {500, "ISET2 0.250"}, {600, "OUT1"},
          {700, "VDD3"}, {800, "VOUT1"}, {900, "IOUT1"}, {1000, "VOUT2"}, {1100, "IOUT2"}, {1200, "STATUS"},
          {1300, "VOUT1"}},
         {{2, 12.5f}, {4, 1.25f}, {6, 5.0f}, {8, 0.25f}, {2, 12.5f}},
         lps::Digital,
         QStringLiteral("Откл."),
         "VDD0",
         {"OUT0"},
         2400},
        {"B5-85/1",
         kB5,
         [] { return std::make_unique<sim::B5_85_1Sim>(); },
         {{3, 2}, {4, 4}, {5, 6}},
         {{b5::V, 12.5f}, {b5::I, 1.0f}},
         {{100, "Y*"}, {200, b5Frame("s*12500*01000*")}, {300, "M*"}, {400, "M*"}},
         {{2, 12.5f}, {4, 1.0f}, {6, 25.0f}, {2, 12.5f}, {4, 1.0f}, {6, 25.0f}},
         b5::V,
         5.0f,
         b5Frame("s*05000*01000*"),
         {"N*"},
         9600},
        {"MCA 750-3000",
         kMca,
         [] { return std::make_unique<sim::Mca750Sim>(); },
         {{4, 2}, {5, 4}},
         {{mca::V, 1500.0f}, {mca::I, 0.1f}, {mca::Output, true}},
         {{100, "u1500.000000"}, {200, "i0.100000"}, {300, "f1"}, {400, "N0"}, {500, "?"}, {600, "N1"},
          {700, "?"}, {800, "N0"}, {900, "?"}},
         {{2, 1500.0f}, {4, 0.1f}, {2, 1500.0f}},
         mca::I,
         0.5f,
         "i0.500000",
         {"f0", "="},
         9600},
    };
}

class PowerSupplies : public ::testing::Test {
protected:
    // The stepped clock is switched on before a test can start a run, so that no component thread
    // begins on real time.
    void SetUp() override {
        for (const char* m : {"KuvPPE3323", "KuvLPS305", "KuvB5_85_1", "KuvPwrSupply"})
            registerComponentModule(QString::fromLatin1(m));
        setSteppedSteadyTime(true);
    }
    // Also runs after a failed ASSERT. The host stops while its clock is still the stepped one,
    // and the serial backend is taken away last, when the run no longer uses it.
    void TearDown() override {
        host.stop();
        setSteppedSteadyTime(false);
        serialsim::installBackend(nullptr);
    }
    // Uses EXPECT because ASSERT needs a function that returns void. The caller owns the simulator
    // and must keep it for as long as a run talks to that COM number.
    std::unique_ptr<SerialSim> sim(std::unique_ptr<serialsim::Instrument> instrument, int com) {
        auto s = std::make_unique<SerialSim>(std::move(instrument));
        EXPECT_TRUE(s->ok());
        s->mapToCom(com);
        return s;
    }
    // The COM number must match the one given to sim(), or the block finds no instrument; the
    // missing port test relies on just that.
    Rig make(const QString& progId, const RigLinks& links, int com) {
        Rig r = makeRig(host, progId, links);
        host.put(*r.block, kPort, std::int32_t(com));
        return r;
    }
    // A block and its probe leave the page (the next run starts only the next block).
    void drop(Rig& r) {
        host.destroy(*r.block);
        if (r.sinkComponent) host.destroy(*r.sinkComponent);
    }
    // The run starts; the clock moves only once the start-up thread sleeps.
    void run() {
        host.start();
        // Without this wait the test could advance the clock before the thread had begun its first
        // sleep, and the expected ticks would shift.
        ASSERT_TRUE(waitForSteadySleepers(1));
    }
    // Counts entries equal to the whole text, so "VOUT1" does not match "VOUT1?".
    static int count(const QStringList& l, const QString& text) { return int(l.count(text)); }
    TestHost host;
};

} // namespace

TEST_F(PowerSupplies, EachRunStartsPollsTakesASettingAndStops) {
    RussianLocale ru;   // the numbers still go out and come in with a decimal point
    int com = 10;
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        // Incremented first, so the four runs use COM11 to COM14 and none meets the port of the
        // run before it.
        auto s = sim(sc.make(), ++com);
        Rig r = make(sc.progId, sc.links, com);
        for (const auto& [id, value] : sc.design) ASSERT_EQ(host.put(*r.block, id, value), S_OK);
        // Taken before the start. Time stands still until advance(), so the logged ticks minus t0
        // are the milliseconds of the table.
        const std::uint64_t t0 = tickCount64();
        run();
        advance(*s, r.sink, sc.start.back().at);

        std::cout << sc.name << ": the run's start and polling\n" << formatLog(s->log()).toStdString();
        const std::vector<Logged> log = loggedCommands(*s);
        // Further commands are allowed, but fewer would make the indexing below run past the end.
        ASSERT_GE(log.size(), sc.start.size()) << formatLog(s->log()).toStdString();
        for (std::size_t i = 0; i < sc.start.size(); ++i) {
            EXPECT_EQ(log[i].text, sc.start[i].text) << i;
            EXPECT_EQ(log[i].tick - t0, sc.start[i].at) << sc.start[i].text.toStdString();
        }
        // The same guard for the values: the probe may hold more than the table lists, but not
        // fewer.
        ASSERT_GE(r.sink->received.size(), sc.outputs.size());
        for (std::size_t i = 0; i < sc.outputs.size(); ++i) {
            EXPECT_EQ(r.sink->received[i].pin, sc.outputs[i].pin) << i;
            EXPECT_FLOAT_EQ(r.sink->received[i].asFloat(), sc.outputs[i].value) << i;
        }
        // Both start at values the test does not accept, so a call that reported success without
        // filling them in would still fail.
        int baud = 0;
        bool two = true;
        ASSERT_TRUE(s->lineSettings(&baud, &two));
        EXPECT_EQ(baud, sc.baud);
        EXPECT_FALSE(two);

        // A setting while running goes out once, ahead of the next query.
        s->clearLog();
        ASSERT_EQ(host.put(*r.block, sc.runningId, sc.runningValue), S_OK);
        // Four ticks give the polling time to go on, so the count of 1 below also shows that the
        // setting is not sent again with later queries.
        advance(*s, r.sink, 400);
        const QStringList later = commandTexts(*s);
        // value(0) gives an empty string for an empty list, so a missing command is a failed
        // comparison and not a crash.
        EXPECT_EQ(later.value(0), sc.runningCommand) << later.join(" | ").toStdString();
        EXPECT_EQ(count(later, sc.runningCommand), 1);

        // The stop: the instrument's safe state, then the port closes and nothing follows.
        s->clearLog();
        r.sink->clear();
        // Measures real time, as the stepped clock does not move by itself: the stop must finish
        // without the test advancing it.
        QElapsedTimer stopping;
        stopping.start();
        host.stop();
        EXPECT_LT(stopping.elapsed(), 3000);
        settle(*s, r.sink);
        std::cout << sc.name << ": the stop\n" << formatLog(s->log()).toStdString();
        EXPECT_EQ(commandTexts(*s), sc.stop);
        const qsizetype sent = s->received().size();
        // Numbers ended by CR and by CR LF, an "OK" and an open fragment: a port still being read
        // would find something here to answer or to pass on.
        s->sendRaw("1.0\r1.0\r\nOK\r\n1.0VN");
        advance(*s, r.sink, 1000, kQuiet, false);
        EXPECT_EQ(s->received().size(), sent) << "nothing reaches the instrument after the stop";
        EXPECT_TRUE(r.sink->received.empty()) << "no value after the stop";
        EXPECT_TRUE(host.get(*r.block, sc.runningId) == sc.runningValue) << "the setting stays for the next run";
        drop(r);
    }
}

TEST_F(PowerSupplies, ClampsAndTextChoices) {
    // No run is started here, so the four blocks can share port 1 and need no simulator.
    Rig ppeRig = make(kPpe, {}, 1), lpsRig = make(kLps, {}, 1), b5Rig = make(kB5, {}, 1), mcaRig = make(kMca, {}, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        TestHost::Component* block;
        // Set and read are separate because one setting can move another: a new protection level
        // may pull the voltage down.
        DISPID set;
        Variant value;
        DISPID read;
        Variant expected;
    };
    // The order matters, since the cases share their blocks. V1 is first held at 33 by the level
    // of 34, and then the level 10 pulls it to 9. The level 0 becomes 1, which leaves 1 - 1 = 0 V
    // for the next case. The current limited to 3 A is the value that the not-a-number case must
    // keep, and the 5 volt choice before "5V" makes the fall to 3.3 visible.
    const Case cases[] = {
        {"PPE port 0", ppeRig.block, kPort, std::int32_t(0), kPort, std::int32_t(1)},
        {"PPE port 101", ppeRig.block, kPort, std::int32_t(101), kPort, std::int32_t(100)},
        {"PPE 40 V under a 34 V level", ppeRig.block, ppe::V1, 40.0f, ppe::V1, 33.0f},
        {"PPE level 10 under 33 V pulls the voltage to 9", ppeRig.block, ppe::Ovp1, 10.0f, ppe::V1, 9.0f},
        {"PPE level 50", ppeRig.block, ppe::Ovp1, 50.0f, ppe::Ovp1, 34.0f},
        {"PPE level 0", ppeRig.block, ppe::Ovp2, 0.0f, ppe::Ovp2, 1.0f},
        {"PPE the level 1 leaves 0 V", ppeRig.block, ppe::V2, 5.0f, ppe::V2, 0.0f},
        {"PPE 5 A", ppeRig.block, ppe::I2, 5.0f, ppe::I2, 3.0f},
        {"PPE not a number keeps the current", ppeRig.block, ppe::I2, nan, ppe::I2, 3.0f},
        {"PPE 5 V", ppeRig.block, ppe::Digital, QString("5 " + kVolt), ppe::Digital, QString("5 " + kVolt)},
        {"PPE any other text", ppeRig.block, ppe::Digital, QString("5V"), ppe::Digital, QString("3.3 " + kVolt)},
        {"PPE output 1", ppeRig.block, ppe::Output, true, ppe::Output, true},
        {"LPS 35 V", lpsRig.block, lps::V2, 35.0f, lps::V2, 32.0f},
        {"LPS -1 A", lpsRig.block, lps::I1, -1.0f, lps::I1, 0.0f},
        {"LPS 3.3 V", lpsRig.block, lps::Digital, QString("3.3 " + kVolt), lps::Digital, QString("3.3 " + kVolt)},
        {"LPS 5 V", lpsRig.block, lps::Digital, QString("5 " + kVolt), lps::Digital, QString("5 " + kVolt)},
        {"LPS off", lpsRig.block, lps::Digital, QString("Откл."), lps::Digital, QString("Откл.")},
        {"LPS any other text is off", lpsRig.block, lps::Digital, QString("12 В"), lps::Digital, QString("Откл.")},
        {"B5 150 V", b5Rig.block, b5::V, 150.0f, b5::V, 99.999f},
        {"B5 -2 A", b5Rig.block, b5::I, -2.0f, b5::I, 0.0f},
        {"B5 12.5 V", b5Rig.block, b5::V, 12.5f, b5::V, 12.5f},
        {"MCA 5000 V", mcaRig.block, mca::V, 5000.0f, mca::V, 3000.0f},
        {"MCA 1 A", mcaRig.block, mca::I, 1.0f, mca::I, 0.75f},
        {"MCA -0.1 A", mcaRig.block, mca::I, -0.1f, mca::I, 0.0f},
        {"MCA port 250", mcaRig.block, kPort, std::int32_t(250), kPort, std::int32_t(100)},
    };
    for (const Case& c : cases) {
        // A value out of range is limited and still accepted: the put must return S_OK in these
        // cases as well.
        ASSERT_EQ(host.put(*c.block, c.set, c.value), S_OK) << c.what;
        const Variant got = host.get(*c.block, c.read);
        // Floats are compared with a small tolerance, which 99.999 and 0.75 need after rounding;
        // the port, the texts and the switch must be equal.
        if (c.expected.vt() == VT_R4) EXPECT_FLOAT_EQ(got.toFloat(), c.expected.toFloat()) << c.what;
        else EXPECT_TRUE(got == c.expected) << c.what << ": " << got.toString().toStdString();
    }
}

TEST_F(PowerSupplies, SettingsWhileRunningGiveTheirExactCommands) {
    auto ppeSim = sim(std::make_unique<sim::Ppe3323Sim>(), 21);
    auto b5Sim = sim(std::make_unique<sim::B5_85_1Sim>(), 22);
    Rig p = make(kPpe, {}, 21), b = make(kB5, {}, 22);
    host.put(*p.block, ppe::V1, 12.0f);
    run();
    advance(*ppeSim, nullptr, 300);
    // Both supplies share one clock. advance() follows the PPE simulator, and settle() lets the B5
    // exchange finish before both logs are cleared.
    settle(*b5Sim, nullptr);
    ppeSim->clearLog();
    b5Sim->clearLog();
    // The level below the voltage + 1 sets both in one line; an input contact as a property.
    host.put(*p.block, ppe::Ovp1, 10.0f);
    sendWord(*p.block, 4, floatBits(2.5f), VT_KUV_FLOAT);   // current 2, 3 A at most
    // The word 1 on this contact switches the output on, which shows as "OUT1" below.
    sendWord(*p.block, 5, 1, VT_KUV_LONG);
    host.put(*p.block, ppe::Digital, QString("5 " + kVolt));
    // Two B5 settings within one tick: one frame with both.
    host.put(*b.block, b5::V, 5.0f);
    host.put(*b.block, b5::I, 0.25f);
    advance(*ppeSim, nullptr, 800);
    settle(*b5Sim, nullptr);
    // The raw bytes are needed because commandTexts() lists the two halves of a joined line
    // separately; only the wire shows that voltage and level left together, with the voltage
    // first.
    const QByteArray wire = ppeSim->received();
    EXPECT_TRUE(wire.contains("VSET1 9.00;OVPSET1 10.00\n")) << wire.toStdString();
    const QStringList got = commandTexts(*ppeSim);
    for (const char* c : {"VSET1 9.00", "OVPSET1 10.00", "ISET2 2.500", "OUT1", "VDD5"})
        EXPECT_EQ(count(got, c), 1) << c;
    auto* ppeState = static_cast<sim::Ppe3323Sim*>(&ppeSim->instrument());
    // The state arrays count from 0: vset[0] is channel 1 and iset[1] is channel 2.
    EXPECT_DOUBLE_EQ(ppeState->state().vset[0], 9.0);
    EXPECT_DOUBLE_EQ(ppeState->state().iset[1], 2.5);
    EXPECT_DOUBLE_EQ(ppeState->state().vdd, 5.0);
    EXPECT_TRUE(ppeState->unknown().empty());
    // Polling puts "M*" into the same log, so the setting frames are picked out first. Equality
    // with a one-element list then proves a single frame: 5 V goes out as 05000 and 0.25 A as
    // 00250, in thousandths.
    const QStringList frames = commandTexts(*b5Sim).filter(QRegularExpression("^s\\*"));
    EXPECT_EQ(frames, QStringList{b5Frame("s*05000*00250*")});
    auto* b5 = static_cast<sim::B5_85_1Sim*>(&b5Sim->instrument());
    EXPECT_EQ(b5->state().millivolts, 5000);
    EXPECT_EQ(b5->state().milliamps, 250);
    EXPECT_TRUE(b5->unknown().empty());
    host.stop();
}

TEST_F(PowerSupplies, ASilentSupplyIsAskedAgainAfterMoreThanFiveSecondsWithNothingLostOrTwice) {
    auto s = sim(std::make_unique<sim::Ppe3323Sim>(), 31);
    Rig r = make(kPpe, {{6, 2}, {7, 4}}, 31);
    host.put(*r.block, ppe::V1, 12.5f);
    host.put(*r.block, ppe::I1, 1.5f);
    host.put(*r.block, ppe::Output, true);
    // Set before the run, so the very first query already goes unanswered.
    s->setFault(Fault::Silent);
    const std::uint64_t t0 = tickCount64();
    run();
    advance(*s, r.sink, 300);                      // VOUT1? at 200, unanswered
    host.put(*r.block, ppe::V1, 10.0f);            // waits while the query is awaited
    // The query left at 200, so 5200 is the last moment at which it is still awaited. One query
    // and no setting up to here show that the limit must be passed, not just reached.
    jump(*s, r.sink, 4900);                        // t0 + 5200: exactly 5 s waited
    QStringList got = commandTexts(*s);
    EXPECT_EQ(count(got, "VOUT1?"), 1);
    EXPECT_EQ(count(got, "VSET1 10.00"), 0);
    s->setFault(Fault::None);
    advance(*s, r.sink, 400);                      // given up at 5300; a quiet pass; the setting; VOUT1?
    // Both lists are taken without moving the clock in between, so an index found in one is valid
    // in the other.
    const std::vector<Logged> log = loggedCommands(*s);
    got = commandTexts(*s);
    EXPECT_EQ(count(got, "VSET1 10.00"), 1);
    EXPECT_EQ(count(got, "VOUT1?"), 2);
    const qsizetype set = got.indexOf("VSET1 10.00");
    // indexOf gives -1 when the text is absent, and the result is used as an index just below.
    ASSERT_GT(set, 0);
    // The wait is given up at 5300, so 5400 means that at least one more tick passes before
    // anything is sent.
    EXPECT_GE(log[std::size_t(set)].tick - t0, 5400u) << formatLog(s->log()).toStdString();
    // The unanswered query itself is repeated; going on to "IOUT1?" would lose a voltage reading.
    EXPECT_EQ(got.value(set + 1), "VOUT1?");
    ASSERT_FALSE(r.sink->received.empty());
    // The setting went out ahead of the repeated query, so the first value is already the new 10
    // V.
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 10.0f);
}

TEST_F(PowerSupplies, WhatARunLeftUnsentIsNotSentByTheNext) {
    auto s = sim(std::make_unique<sim::Ppe3323Sim>(), 33);
    auto b = sim(std::make_unique<sim::B5_85_1Sim>(), 34);
    Rig p = make(kPpe, {}, 33), f = make(kB5, {}, 34);
    // With both instruments silent, the settings made during the run cannot be sent and are still
    // waiting when it stops.
    s->setFault(Fault::Silent);
    b->setFault(Fault::Silent);
    run();
    advance(*s, nullptr, 400);                     // both wait for a reply that never comes
    settle(*b, nullptr);
    host.put(*p.block, ppe::V1, 10.0f);            // queued behind the awaited reply
    host.put(*f.block, b5::V, 10.0f);              // pending behind it
    host.stop();
    settle(*s, nullptr);
    host.put(*p.block, ppe::V1, 5.0f);             // changed between the runs
    host.put(*f.block, b5::V, 5.0f);
    s->setFault(Fault::None);
    b->setFault(Fault::None);
    // Cleared before the second start, so the first run's commands cannot be mistaken for those of
    // the next.
    s->clearLog();
    b->clearLog();
    run();
    advance(*s, nullptr, 600);
    settle(*b, nullptr);
    const QStringList got = commandTexts(*s);
    // Exactly one: the new run sends the present property, and the leftover 10 V must not come
    // before or after it.
    EXPECT_EQ(count(got, "VSET1 5.00"), 1) << got.join(" | ").toStdString();
    EXPECT_EQ(count(got, "VSET1 10.00"), 0);
    EXPECT_DOUBLE_EQ(static_cast<sim::Ppe3323Sim*>(&s->instrument())->state().vset[0], 5.0);
    const QStringList frames = commandTexts(*b).filter(QRegularExpression("^s\\*"));
    // The current was not set in this test, hence 00000. A leftover setting would show as a second
    // frame with 10000.
    EXPECT_EQ(frames, QStringList{b5Frame("s*05000*00000*")});
    host.stop();
}

TEST_F(PowerSupplies, ALateReplyAfterTheWatchdogIsNotTakenForTheNextQuery) {
    auto s = sim(std::make_unique<sim::Ppe3323Sim>(), 32);
    Rig r = make(kPpe, {{6, 2}, {7, 4}}, 32);
    host.put(*r.block, ppe::V1, 12.5f);
    host.put(*r.block, ppe::I1, 1.5f);
    host.put(*r.block, ppe::Output, true);
    s->setFault(Fault::Late);
    run();
    advance(*s, r.sink, 300);                      // VOUT1? at 200, its reply held
    // Changing the voltage from 12.5 to 10 makes the two replies distinguishable: the held one
    // says 12.5, a fresh one 10.
    host.put(*r.block, ppe::V1, 10.0f);
    jump(*s, r.sink, 4900);
    advance(*s, r.sink, 100);                      // t0 + 5300: given up
    // One held reply means that just one query was sent during the whole wait.
    ASSERT_EQ(s->heldCount(), 1);
    s->setFault(Fault::None);
    // Released after the query was given up and before the clock moves again, the moment at which
    // a leftover could be taken for the answer to the next query.
    s->releaseHeld();                              // "12.500" comes now, late
    settle(*s, r.sink);
    advance(*s, r.sink, 500);
    ASSERT_GE(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].pin, 2);
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 10.0f) << "the fresh voltage, not the late one";
    EXPECT_EQ(r.sink->received[1].pin, 4);
    // If the late voltage had been paired with the repeated query, the replies would be one place
    // off, and this contact would get 10 V in place of 1 A.
    EXPECT_FLOAT_EQ(r.sink->received[1].asFloat(), 1.0f) << "the current on its own contact";
}

TEST_F(PowerSupplies, FaultyRepliesSendNothingAndTheCycleGoesOn) {
    struct Case {
        const char* what;
        QString progId;
        std::function<std::unique_ptr<serialsim::Instrument>()> make;
        Fault fault;
        std::uint64_t runMs;
        QString query;
        // Follows from the normal timing: the PPE asks "VOUT1?" at 200 and 700, so 700 ms must
        // show two if the cycle goes on.
        int minQueries;   // asked at least this often within runMs
        std::vector<float> values;   // what the first contact gets
        int quietMs;
        QByteArray prefix = {};      // the stray bytes (the harness's own when empty)
    };
    const auto ppeSim = [] { return std::make_unique<sim::Ppe3323Sim>(); };
    const auto lpsSim = [] { return std::make_unique<sim::Lps305Sim>(); };
    const auto b5Sim = [] { return std::make_unique<sim::B5_85_1Sim>(); };
    const auto mcaSim = [] { return std::make_unique<sim::Mca750Sim>(); };
    // The halves of a split reply arrive with a pause between them, so these cases wait three
    // times as long for silence before the clock moves on.
    const int q = kQuiet, split = 3 * kQuiet;
    // What a fault does depends on the protocol. The PPE and the MCA drop a line with stray bytes
    // and go on asking; the B5 searches for its frame and still gets the values. A garbled PPE
    // line still ends, so polling continues, while the LPS waits for its "OK". The 1500 ms without
    // a terminator stay well below the five-second watchdog.
    const Case cases[] = {
        {"PPE split replies", kPpe, ppeSim, Fault::Split, 700, "VOUT1?", 2, {12.5f, 12.5f}, split},
        {"PPE garbled replies", kPpe, ppeSim, Fault::Garbled, 700, "VOUT1?", 2, {}, q},
        {"PPE a stray prefix", kPpe, ppeSim, Fault::StrayPrefix, 700, "VOUT1?", 2, {}, q},
        {"PPE no terminator: one query until the watchdog", kPpe, ppeSim, Fault::NoTerminator, 1500, "VOUT1?", 1, {},
         q},
        {"LPS split replies", kLps, lpsSim, Fault::Split, 1400, "VOUT1", 2, {12.5f, 12.5f}, split},
        {"LPS garbled: no OK, stalls", kLps, lpsSim, Fault::Garbled, 1400, "VOUT1", 1, {}, q},
        {"B5 split frames", kB5, b5Sim, Fault::Split, 500, "M*", 2, {12.5f, 12.5f}, split},
        {"B5 a stray prefix is slid past", kB5, b5Sim, Fault::StrayPrefix, 500, "M*", 2, {12.5f, 12.5f}, q},
        {"B5 a burst of 600 stray bytes first", kB5, b5Sim, Fault::StrayPrefix, 500, "M*", 2, {12.5f, 12.5f}, q,
         QByteArray(600, '#')},
        {"B5 garbled: no frame", kB5, b5Sim, Fault::Garbled, 500, "M*", 1, {}, q},
        {"MCA split replies", kMca, mcaSim, Fault::Split, 900, "N0", 2, {12.5f, 12.5f}, split},
        {"MCA a stray prefix", kMca, mcaSim, Fault::StrayPrefix, 900, "N0", 2, {}, q},
    };
    int com = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = sim(c.make(), ++com);
        s->setSplitGapMs(kQuiet - 10);   // two chunks, within one settling
        if (!c.prefix.isEmpty()) s->setStrayPrefix(c.prefix);
        // Chooses the contact of the first voltage output: 6 for the two-channel supplies, 3 for
        // the B5 and 4 for the MCA.
        const bool two = c.progId == kPpe || c.progId == kLps;
        Rig r = make(c.progId, {{two ? 6 : c.progId == kB5 ? 3 : 4, 2}}, com);
        host.put(*r.block, 2, 12.5f);                          // the (first) voltage
        // The output switch is property 10, 7 or 4. The B5 has none in its list, so property 3
        // gets a current of 1 A.
        host.put(*r.block, c.progId == kMca ? 4 : two ? (c.progId == kPpe ? 10 : 7) : 3,
                 c.progId == kB5 ? Variant(1.0f) : Variant(true));   // output on (B5: 1 A)
        // Set after the properties and before the start, so the replies to the start-up commands
        // are faulty as well.
        s->setFault(c.fault);
        run();
        advance(*s, r.sink, c.runMs, c.quietMs);
        const QStringList got = commandTexts(*s);
        EXPECT_GE(count(got, c.query), c.minQueries) << got.join(" | ").toStdString();
        // An upper bound too: a bad reply must not make the component ask faster. One extra query
        // is allowed.
        if (c.fault == Fault::NoTerminator || c.fault == Fault::Garbled) EXPECT_LE(count(got, c.query), c.minQueries + 1);
        const std::vector<float> v = floatsOf(*r.sink);
        // Compares as many values as the case lists; later polls may add more. The minimum keeps
        // the range valid when fewer have arrived, and the comparison then fails by length.
        EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + std::min(v.size(), c.values.size())), c.values);
        // With no values expected, the line above compares two empty vectors and proves nothing,
        // so silence is checked on its own.
        if (c.values.empty()) EXPECT_TRUE(v.empty());
        host.stop();
        settle(*s, r.sink);
        drop(r);
    }
}

TEST_F(PowerSupplies, AnUnterminatedReplyIsDroppedAtTheWatchdogAndTheNextOneCounts) {
    auto s = sim(std::make_unique<sim::Ppe3323Sim>(), 51);
    Rig r = make(kPpe, {{6, 2}}, 51);
    host.put(*r.block, ppe::V1, 12.5f);
    host.put(*r.block, ppe::Output, true);
    s->setFault(Fault::NoTerminator);
    run();
    advance(*s, r.sink, 300);                      // "12.500" without CR
    // Brings the time to 5200, still within the wait; the 400 ms after it cover the giving up at
    // 5300 and the repeated query.
    jump(*s, r.sink, 4900);
    s->setFault(Fault::None);
    advance(*s, r.sink, 400);
    ASSERT_FALSE(r.sink->received.empty()) << formatLog(s->log()).toStdString();
    // If the old bytes were kept, the joined text would be read up to its second point as
    // 12.50012, which is outside the tolerance of this comparison.
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 12.5f) << "not \"12.50012.500\"";
}

TEST_F(PowerSupplies, AMissingPortLeavesEachSupplySilent) {
    for (const QString& progId : {kPpe, kLps, kB5, kMca}) {
        SCOPED_TRACE(progId.toStdString());
        // The peer records what it receives, so bytes sent to a wrong port would show up here.
        auto s = sim(std::make_unique<serialsim::RawPeer>(), 60);   // on COM60; the component asks for COM97
        Rig r = make(progId, {{progId == kB5 ? 3 : progId == kMca ? 4 : 6, 2}}, 97);
        host.put(*r.block, 2, 5.0f);
        run();
        advance(*s, r.sink, 600);
        // Longer than the five-second watchdog, so a repeated attempt would also have had its
        // chance to send something.
        jump(*s, r.sink, 6000);
        advance(*s, r.sink, 300);
        host.stop();
        settle(*s, r.sink);
        EXPECT_TRUE(r.sink->received.empty());
        EXPECT_TRUE(s->received().isEmpty());
        EXPECT_FLOAT_EQ(host.get(*r.block, 2).toFloat(), 5.0f) << "the component still answers";
        drop(r);
    }
}

TEST_F(PowerSupplies, TheLineSettingsReachThePort) {
    kuvserial::RecordingBackend rec;
    // Must be in place before the run opens the ports, since it is read back below for the
    // settings they were given.
    serialsim::installBackend(&rec);
    auto ppeSim = sim(std::make_unique<sim::Ppe3323Sim>(), 71);
    auto b5Sim = sim(std::make_unique<sim::B5_85_1Sim>(), 72);
    // The returned rigs are not needed: the blocks stay with the host and take part in the run.
    make(kPpe, {}, 71);
    make(kB5, {}, 72);
    run();
    advance(*ppeSim, nullptr, 200);
    // Looked up by the path of the simulator's terminal, so the two ports cannot be confused: 2400
    // baud for the PPE and 9600 for the B5, as in the scenario table.
    EXPECT_EQ(rec.current(ppeSim->slavePath()), (kuvserial::LineSettings{2400, 0, 8, 0}));
    EXPECT_EQ(rec.current(b5Sim->slavePath()), (kuvserial::LineSettings{9600, 0, 8, 0}));
    host.stop();
    // The recorder is a local object and TearDown runs after it is gone, so it is taken out here,
    // once the stopped run no longer needs it.
    serialsim::installBackend(nullptr);
}
