// The DS360 generator component against its simulator on a pty, on stepped steady
// time: the setup line at run start, settings while running one per tick between
// status queries, output off before the port closes at stop, the property clamps
// and text choices, a silent, split, garbled or late instrument (the watchdog
// resumes, nothing is lost or sent twice), a port change while running and a
// missing port. Number texts are checked under a Russian locale.
#include <ComPort.h>
#include <Ds360Sim.h>
#include <SerialSim.h>

#include "../../../support/component_rig.h"

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QThread>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>

using namespace kuv;
using namespace kuv::test;
using serialsim::Fault;

namespace {

const QString kProgId = QStringLiteral("Kuv.DS360.1");
enum : DISPID { PORT = 1, BAUD = 2, SIGNAL = 3, FREQ = 4, AMPL = 5, OFFS = 6, OUTPUT = 7, MODE = 8 };

class Ds360Test : public ::testing::Test {
protected:
    void SetUp() override {
        setSteppedSteadyTime(true);
        registerComponentModule(QStringLiteral("KuvDS360"));
        sim = newSim(3);
        block = &host.create(kProgId);
        host.put(*block, PORT, Variant(std::int32_t(3)));
    }
    void TearDown() override {
        host.stop();
        setSteppedSteadyTime(false);
    }

    static std::unique_ptr<serialsim::SerialSim> newSim(int com) {
        auto s = std::make_unique<serialsim::SerialSim>(std::make_unique<serialsim::Ds360Sim>());
        EXPECT_TRUE(s->ok());
        s->mapToCom(com);
        return s;
    }
    serialsim::Ds360Sim& ds(serialsim::SerialSim& s) { return static_cast<serialsim::Ds360Sim&>(s.instrument()); }

    // Hands the port's chunks to the component: once the driver has read what the
    // simulator sent, the reader gathers for a few ms of real time before it hands over.
    void pump() {
        waitHandlingSent([&] { return sim->pendingToHost() == 0; }, 2000);
        waitHandlingSent([] { return false; }, 30);
    }
    // One 100 ms step of steady time: every sleeping worker wakes, does its pass and sleeps again.
    void tick() {
        const int sleeping = steadySleepersWaiting();
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(100);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + std::uint64_t(sleeping)));
        pump();
    }
    // Run start up to the polling: setup line after 100 ms, reading, sender and watchdog after 200 ms.
    void startRun() {
        host.start();
        ASSERT_TRUE(waitForSteadySleepers(1));
        EXPECT_TRUE(sim->received().isEmpty());   // nothing before the first 100 ms
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(100);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
        advanceSteadyTime(100);
        ASSERT_TRUE(waitForSteadySleepers(2));
        pump();
    }
    // Steps until the simulator logged `n` commands; false after maxTicks.
    bool tickUntil(const std::function<bool()>& done, int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    static QList<QByteArray> settingsOf(const QList<QByteArray>& commands) {
        QList<QByteArray> out;
        for (const QByteArray& c : commands)
            if (c != "STAT?") out << c;
        return out;
    }

    TestHost host;
    std::unique_ptr<serialsim::SerialSim> sim;
    TestHost::Component* block = nullptr;
};

struct RussianLocale {
    RussianLocale() {
        previous = std::setlocale(LC_ALL, nullptr);
        ok = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        comma = std::string(text) == "1,5";   // printf itself would write a decimal comma now
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    ~RussianLocale() {
        std::setlocale(LC_ALL, previous.c_str());
        QLocale::setDefault(QLocale::c());
    }
    std::string previous;
    bool ok = false, comma = false;
};

TEST_F(Ds360Test, StartSettingsPollingAndStop) {
    RussianLocale ru;
    if (!ru.ok) std::printf("ru_RU.UTF-8 is not installed: the number texts are checked in the C locale only\n");
    else EXPECT_TRUE(ru.comma);
    host.put(*block, FREQ, Variant(1234.5f));
    host.put(*block, AMPL, Variant(0.5f));
    host.put(*block, OFFS, Variant(-0.25f));
    host.put(*block, SIGNAL, Variant(QStringLiteral("Меандр")));
    host.put(*block, MODE, Variant(QStringLiteral("Балансный")));
    host.put(*block, OUTPUT, Variant(true));
    startRun();
    EXPECT_TRUE(sim->received().startsWith("*RST;*CLS;FUNC 1;FREQ 1234.500;AMPL 0.500000VR;OFFS -0.25000;OUTE 1;OUTM 1\nSTAT?\n"))
        << serialsim::escaped(sim->received()).toStdString();

    struct Step {
        const char* what;
        std::function<void()> act;
        QByteArray command;
    };
    const Step steps[] = {
        {"Frequency 500000", [&] { host.put(*block, FREQ, Variant(500000.0f)); }, "FREQ 200000.000"},
        {"Frequency 0", [&] { host.put(*block, FREQ, Variant(0.0f)); }, "FREQ 0.001"},
        {"Amplitude -1", [&] { host.put(*block, AMPL, Variant(-1.0f)); }, "AMPL 0.0VR"},
        {"Amplitude 0.5", [&] { host.put(*block, AMPL, Variant(0.5f)); }, "AMPL 0.500000VR"},
        {"Offset 1.5", [&] { host.put(*block, OFFS, Variant(1.5f)); }, "OFFS 1.50000"},
        {"SignalType Синус", [&] { host.put(*block, SIGNAL, Variant(QStringLiteral("Синус"))); }, "FUNC 0"},
        {"OutputMode other", [&] { host.put(*block, MODE, Variant(QStringLiteral("x"))); }, "OUTM 0"},
        {"OutputStatus off", [&] { host.put(*block, OUTPUT, Variant(false)); }, "OUTE 0"},
        {"contact 1", [&] { host.sendFloat(*block, 1, 2500.25f); }, "FREQ 2500.250"},
        {"contact 2", [&] { host.sendFloat(*block, 2, 1.25f); }, "AMPL 1.250000VR"},
        {"contact 3", [&] { host.sendFloat(*block, 3, -0.125f); }, "OFFS -0.12500"},
        {"contact 4 nonzero", [&] { host.sendLong(*block, 4, 7); }, "OUTE 1"},
        {"contact 4 zero", [&] { host.sendLong(*block, 4, 0); }, "OUTE 0"},
    };
    QList<QByteArray> expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        expected << s.command;
        ASSERT_TRUE(tickUntil([&] { return settingsOf(sim->commands()).size() > 8 + expected.size() - 1; }, 5));
        EXPECT_EQ(settingsOf(sim->commands()).mid(8), expected);   // once each, in order
    }
    // Status queries keep going while nothing is queued.
    const qsizetype queries = sim->commands().count("STAT?");
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_GE(sim->commands().count("STAT?"), queries + 2);

    // A rate from the list reaches the open port at once; one outside it becomes 9600.
    host.put(*block, BAUD, Variant(std::int32_t(4800)));
    int baud = 0;
    ASSERT_TRUE(sim->lineSettings(&baud, nullptr));
    EXPECT_EQ(baud, 4800);

    // Stop: the last thing on the line is output off, then the port is closed (the
    // simulator reads its line on a thread of its own).
    host.stop();
    for (int i = 0; i < 100 && sim->commands().last() != QByteArray("OUTE 0"); ++i) {
        QThread::msleep(10);
        pump();
    }
    EXPECT_EQ(sim->commands().last(), QByteArray("OUTE 0"));
    const qsizetype atStop = sim->commands().size();
    for (int i = 0; i < 3; ++i) {
        advanceSteadyTime(100);
        pump();
    }
    EXPECT_EQ(sim->commands().size(), atStop);
    const serialsim::Ds360Sim::State st = ds(*sim).state();
    EXPECT_TRUE(st.errors.isEmpty()) << st.errors.join(' ').toStdString();
    EXPECT_EQ(st.oute, 0);
    EXPECT_DOUBLE_EQ(st.freq, 2500.25);
    std::printf("%s", qPrintable(serialsim::formatLog(sim->log())));
}

TEST_F(Ds360Test, PropertyClampsAndTextChoices) {
    struct Case {
        DISPID id;
        Variant set;
        Variant get;
    };
    const Case cases[] = {
        {FREQ, Variant(500000.0f), Variant(200000.0f)},
        {FREQ, Variant(0.0f), Variant(0.001f)},
        {FREQ, Variant(std::nanf("")), Variant(0.001f)},           // no number: the setting stays
        {FREQ, Variant(50.0f), Variant(50.0f)},
        {AMPL, Variant(-1.0f), Variant(0.0f)},
        {AMPL, Variant(INFINITY), Variant(0.0f)},
        {AMPL, Variant(2.5f), Variant(2.5f)},
        {OFFS, Variant(-3.0f), Variant(-3.0f)},
        {BAUD, Variant(std::int32_t(115200)), Variant(std::int32_t(9600))},
        {BAUD, Variant(std::int32_t(4800)), Variant(std::int32_t(4800))},
        {PORT, Variant(std::int32_t(0)), Variant(std::int32_t(1))},
        {PORT, Variant(std::int32_t(250)), Variant(std::int32_t(100))},
        {SIGNAL, Variant(QStringLiteral("Меандр")), Variant(QStringLiteral("Меандр"))},
        {SIGNAL, Variant(QStringLiteral("Пила")), Variant(QStringLiteral("Синус"))},
        {MODE, Variant(QStringLiteral("Балансный")), Variant(QStringLiteral("Балансный"))},
        {MODE, Variant(QStringLiteral("")), Variant(QStringLiteral("Небалансный"))},
        {OUTPUT, Variant(true), Variant(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(host.put(*block, c.id, c.set), S_OK);
        const Variant got = host.get(*block, c.id);
        if (c.get.vt() == VT_R4) EXPECT_FLOAT_EQ(got.toFloat(), c.get.toFloat());
        else EXPECT_EQ(got.toString(), c.get.toString());
    }
    // Changes while not running are only stored; the next setup line carries them.
    host.put(*block, PORT, Variant(std::int32_t(3)));
    host.put(*block, AMPL, Variant(0.0f));
    EXPECT_TRUE(sim->received().isEmpty());
    startRun();
    EXPECT_TRUE(sim->received().startsWith("*RST;*CLS;FUNC 0;FREQ 50.000;AMPL 0.0VR;OFFS -3.00000;OUTE 1;OUTM 0\n"))
        << serialsim::escaped(sim->received()).toStdString();
}

TEST_F(Ds360Test, FaultyInstrumentTheWatchdogResumesNothingLostOrTwice) {
    startRun();
    struct Case {
        Fault fault;
        bool answered;   // the wait ends at the reply's line feed
    };
    const Case cases[] = {
        {Fault::Split, true},   {Fault::StrayPrefix, true}, {Fault::Garbled, true},
        {Fault::Silent, false}, {Fault::NoTerminator, false}, {Fault::Late, false},
    };
    float freq = 100.0f;
    int settingsSent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        sim->setFault(c.fault);
        // The first query under the fault.
        const qsizetype before = sim->commands().size();
        ASSERT_TRUE(tickUntil([&] { return sim->commands().mid(before).contains("STAT?"); }, 60));
        const qsizetype queryAt = sim->commands().size();
        // A setting queued meanwhile.
        freq += 1.0f;
        host.put(*block, FREQ, Variant(freq));
        const QByteArray freqCommand = QByteArray("FREQ ") + QByteArray::number(double(freq), 'f', 3);
        if (c.answered) {
            ASSERT_TRUE(tickUntil([&] { return sim->commands().contains(freqCommand); }, 4));
        } else {
            // Nothing goes while the reply is awaited, then the watchdog lets the queued command go.
            for (int i = 0; i < 45; ++i) tick();
            EXPECT_EQ(sim->commands().size(), queryAt);
            ASSERT_TRUE(tickUntil([&] { return sim->commands().contains(freqCommand); }, 10));
            if (c.fault == Fault::Late) {
                EXPECT_EQ(sim->heldCount(), 1);
                sim->releaseHeld();   // the late line ends whatever wait is under way, nothing else
            }
        }
        ++settingsSent;
        sim->setFault(Fault::None);
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_EQ(sim->commands().count(freqCommand), 1);
        EXPECT_EQ(settingsOf(sim->commands()).size(), 8 + settingsSent);
    }
    EXPECT_TRUE(ds(*sim).state().errors.isEmpty());
}

TEST_F(Ds360Test, PortChangeWhileRunningAndAMissingPort) {
    auto second = newSim(4);
    startRun();
    const qsizetype before = sim->commands().size();
    host.put(*block, PORT, Variant(std::int32_t(4)));
    // The old port's output goes off (the simulator reads its line on a thread of its own).
    EXPECT_TRUE(tickUntil([&] { return sim->commands().mid(before).contains(QByteArray("OUTE 0")); }, 5));
    ASSERT_TRUE(tickUntil([&] { return second->commands().size() >= 9; }, 5));
    EXPECT_EQ(second->commands().first(), QByteArray("*RST"));
    EXPECT_EQ(second->commands().at(8), QByteArray("STAT?"));
    host.put(*block, PORT, Variant(std::int32_t(4)));   // the same number: nothing happens
    EXPECT_NE(second->commands().last(), QByteArray("OUTE 0"));

    // A port with no device: silent, nothing shown, the program goes on.
    host.put(*block, PORT, Variant(std::int32_t(90)));
    host.clearEvents();
    for (int i = 0; i < 60; ++i) {
        advanceSteadyTime(100);
        processPending(0);
    }
    host.put(*block, FREQ, Variant(10.0f));
    host.stop();
    EXPECT_TRUE(host.events.empty());
    host.start();
    host.stop();
}

} // namespace
