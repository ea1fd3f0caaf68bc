// The CA150 calibrator against its simulator: the text choices of its
// functions and ranges (an unknown range text keeps the range in force), the
// run's set-up commands 100 ms apart, the "OD" polling, source values from
// contact 1 sent in order before the next query, range changes sent only for
// the function in force, the stop; a silent calibrator asked again after more
// than 1 s, late answers counted once, the bounded queue while stopped.
#include "../meter_rig.h"

#include <ComPort.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.YokogawaCA150.1");
// The ids run from 1 to 17 in this order. Both range groups list the functions in the same
// sequence, which is also the sequence of the function numbers sent: resistance comes third and
// goes out as "SF2".
enum : DISPID {
    kPort = 1, kSignalFunction, kMeasureFunction, kSignalOutput, kMeasureOutput,
    kSignalDCV, kSignalDCA, kSignalR, kSignalTC, kSignalRTD, kSignalPulse,
    kMeasureDCV, kMeasureDCA, kMeasureR, kMeasureTC, kMeasureRTD, kMeasurePulse
};

class Ca150 : public MeterTest {
protected:
    // Only contact 2, the measured value, is linked to the sink; source values go in through
    // contact 1 with sendWord.
    Ca150() : MeterTest(QStringLiteral("KuvYokogawaCA150"), kProgId, {{2, 2}}) {}
    QString text(const Rig& r, DISPID id) { return host.get(*r.block, id).toString(); }
};

// Commands logged from position `from` on.
QStringList from(const serialsim::SerialSim& sim, int first) { return commandTexts(sim).mid(first); }

} // namespace

// The two kinds of text fail differently. An unknown function falls back to DC voltage, even after
// a thermocouple was chosen, while an unknown range leaves the last valid one: "40 В" after "10 В"
// still reads "10 В".
TEST_F(Ca150, FunctionAndRangeTextsChooseTheirIndexAndUnknownRangesKeepTheirs) {
    Rig r = make(1);
    struct Case {
        DISPID id;
        const char* set;
        const char* get;
    };
    // The rows share one block and their order matters: a row with an unknown range expects the
    // text set by the row above it.
    const Case cases[] = {
        {kSignalFunction, "Термопара", "Термопара"},
        {kSignalFunction, "Что-то", "Постоянное напряжение"},
        {kMeasureFunction, "Частотный сигнал", "Частотный сигнал"},
        {kSignalDCV, "", "100 мВ"},   // the default before any set
        {kSignalDCV, "10 В", "10 В"},
        {kSignalDCV, "40 В", "10 В"},
        {kSignalDCV, "10В", "10 В"},
        {kSignalDCA, "4-20 мА", "4-20 мА"},
        {kSignalDCA, "4-20", "4-20 мА"},
        {kSignalR, "50 кОм", "50 кОм"},
        {kSignalR, "5 Ом", "50 кОм"},
        {kSignalTC, "N", "N"},
        {kSignalRTD, "JPT100", "JPT100"},
        {kSignalPulse, "1000 CPM", "1000 CPM"},
        {kSignalPulse, "CPM", "1000 CPM"},
        {kMeasureDCV, "35 В", "35 В"},
        {kMeasureDCA, "100 мА", "100 мА"},
        {kMeasureR, "5 кОм", "5 кОм"},
        {kMeasureTC, "U", "U"},
        {kMeasureRTD, "PT100", "PT100"},
        {kMeasurePulse, "CPH", "CPH"},
    };
    for (const Case& c : cases) {
        if (*c.set) {
            // The narrow literals hold Cyrillic as UTF-8 bytes, so they must be decoded as such; a
            // Latin-1 conversion would match no choice.
            ASSERT_EQ(host.put(*r.block, c.id, QString::fromUtf8(c.set)), S_OK) << c.set;
        }
        EXPECT_EQ(text(r, c.id), QString::fromUtf8(c.get)) << c.id << " " << c.set;
    }
    EXPECT_EQ(host.get(*r.block, kPort).toInt(), 1);
    // Port numbers are held within 1 to 100, so 0 reads back as 1 and 101 as 100.
    host.put(*r.block, kPort, std::int32_t(0));
    EXPECT_EQ(host.get(*r.block, kPort).toInt(), 1);
    host.put(*r.block, kPort, std::int32_t(101));
    EXPECT_EQ(host.get(*r.block, kPort).toInt(), 100);
}

TEST_F(Ca150, ARunSetsUpPollsSendsSourceValuesInOrderAndSwitchesOffAtStop) {
    RussianLocale ru;
    auto s = makeSim<sim::Ca150Sim>(11);
    Rig r = make(11);
    // Only the source function is chosen; the measuring function keeps its default, DC voltage,
    // which is why "MF0" and the DC voltage range "MR1" are expected below.
    host.put(*r.block, kSignalFunction, QStringLiteral("Сопротивление"));
    host.put(*r.block, kSignalR, QStringLiteral("5 кОм"));
    host.put(*r.block, kMeasureDCV, QStringLiteral("5 В"));
    host.put(*r.block, kSignalOutput, true);
    host.put(*r.block, kMeasureOutput, true);
    s.sim->setMeasured(1.25);
    const std::uint64_t t0 = tickCount64();
    host.start();
    advance(*s.harness, r.sink, 700);
    const std::vector<Logged> setup = loggedCommands(*s.harness);
    const char* const expected[] = {"SF2", "SR1", "MF0", "MR1", "SO1", "MO1", "OD"};
    ASSERT_EQ(setup.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(setup[i].text, QLatin1String(expected[i]));
        // One command per 100 ms: "SF2" at 100 ms and the first "OD" at 700 ms, exactly where the
        // advance above ends.
        EXPECT_EQ(setup[i].tick - t0, 100 * (i + 1)) << expected[i];
    }
    int baud = 0;
    bool two = false;
    ASSERT_TRUE(s.harness->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 9600);
    EXPECT_TRUE(two);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_FLOAT_EQ(r.sink->received[0].asFloat(), 1.25f);

    // Three source values at once: three commands 100 ms apart, then the next query.
    advance(*s.harness, r.sink, 200);   // within the 500 ms after the query
    // Position in the log before the values are sent. The first query went at 700 ms and the time
    // is now 900 ms, so the three commands at 100 ms spacing fit in before the next query.
    const int mark = int(commandTexts(*s.harness).size());
    sendWord(*r.block, 1, floatBits(1.5f), VT_KUV_FLOAT);
    sendWord(*r.block, 1, floatBits(2.5f), VT_KUV_FLOAT);
    sendWord(*r.block, 1, floatBits(-0.125f), VT_KUV_FLOAT);
    advance(*s.harness, r.sink, 700);
    std::vector<Logged> log = loggedCommands(*s.harness);
    const QStringList next = from(*s.harness, mark);
    ASSERT_GE(next.size(), 4);
    // Values go out with six decimals and a point, whatever the locale, and none is replaced by a
    // later one: unlike a setting, each source value counts.
    EXPECT_EQ(next.mid(0, 4), (QStringList{"SD1.500000", "SD2.500000", "SD-0.125000", "OD"}));
    EXPECT_EQ(log[std::size_t(mark) + 1].tick - log[std::size_t(mark)].tick, 100u);
    EXPECT_EQ(log[std::size_t(mark) + 2].tick - log[std::size_t(mark) + 1].tick, 100u);

    // A range change goes only while its function is the one in force.
    const int before = int(commandTexts(*s.harness).size());
    // The source is in resistance and the measurement in DC voltage, so of these three changes
    // only the second concerns a function in force.
    host.put(*r.block, kSignalDCV, QStringLiteral("1 В"));
    host.put(*r.block, kSignalR, QStringLiteral("50 кОм"));
    host.put(*r.block, kMeasureR, QStringLiteral("50 кОм"));
    advance(*s.harness, r.sink, 700);
    const QStringList changes = from(*s.harness, before);
    EXPECT_EQ(changes.count("SR2"), 1);
    // Counts range commands of both kinds together, so a single match means that neither of the
    // other two changes was sent.
    EXPECT_EQ(changes.filter(QRegularExpression("^(SR|MR)")).size(), 1) << changes.join(' ').toStdString();

    // Stop: source and measurement off, then nothing more.
    r.sink->clear();
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    const QStringList last = commandTexts(*s.harness);
    ASSERT_GE(last.size(), 2);
    EXPECT_EQ(last.mid(last.size() - 2), (QStringList{"SO0", "MO0"}));
    const qsizetype after = s.harness->received().size();
    advance(*s.harness, r.sink, 1000, 0);
    EXPECT_EQ(s.harness->received().size(), after);
    EXPECT_TRUE(r.sink->received.empty());
    // "SO0" switches the instrument off but leaves the stored property on, so the next run
    // switches the source on again.
    EXPECT_TRUE(host.get(*r.block, kSignalOutput).toBool());
    showLog("CA150 run", *s.harness);
}

TEST_F(Ca150, ASilentCalibratorIsAskedAgainAfterMoreThanOneSecondAndLateAnswersCountOnce) {
    auto s = makeSim<sim::Ca150Sim>(12);
    Rig r = make(12);
    host.put(*r.block, kMeasureOutput, true);
    s.sim->setMeasured(3.0);
    // Late holds the answers back until releaseHeld, so the calibrator looks silent although it
    // has received each query.
    s.harness->setFault(serialsim::Fault::Late);
    host.start();
    advance(*s.harness, r.sink, 700);
    std::vector<Logged> log = loggedCommands(*s.harness);
    ASSERT_EQ(log.back().text, "OD");
    const std::uint64_t asked = log.back().tick;
    advance(*s.harness, r.sink, 1000);
    EXPECT_EQ(commandTexts(*s.harness).count("OD"), 1) << "not asked again within 1 s";
    // Together with the 1000 ms above this makes 1500 ms since the first "OD", enough for one
    // repeat but not for two.
    advance(*s.harness, r.sink, 500);
    log = loggedCommands(*s.harness);
    EXPECT_EQ(commandTexts(*s.harness).count("OD"), 2);
    EXPECT_GT(log.back().tick - asked, 1000u);

    // The first answer comes late, after the query was given up and asked again.
    s.sim->setMeasured(4.0);
    // The fault is lifted before the held answers are let go, so later queries are answered at
    // once with 4.0 while the late answers come from the time of 3.0.
    s.harness->setFault(serialsim::Fault::None);
    s.harness->releaseHeld();
    advance(*s.harness, r.sink, 100);
    ASSERT_LE(r.sink->received.size(), 1u) << "one answer per query, never two";
    advance(*s.harness, r.sink, 1500);
    ASSERT_FALSE(r.sink->received.empty());
    // Only the newest value is checked, because an earlier one may still be the late 3.0.
    EXPECT_FLOAT_EQ(r.sink->received.back().asFloat(), 4.0f);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}

TEST_F(Ca150, SourceValuesWhileStoppedAreBoundedAndTheNewestStillGoesOut) {
    auto s = makeSim<sim::Ca150Sim>(13);
    Rig r = make(13);
    for (int i = 1; i <= 100; ++i) sendWord(*r.block, 1, floatBits(float(i)), VT_KUV_FLOAT);
    host.start();
    // 700 ms cover the set-up and the first query; the other 1700 ms leave room for 16 source
    // commands at 100 ms each.
    advance(*s.harness, r.sink, 700 + 1700);
    QStringList sd = commandTexts(*s.harness).filter(QRegularExpression("^SD"));
    EXPECT_LE(sd.size(), 16);
    EXPECT_GE(sd.size(), 1);
    // When the queue overflows the newest value must survive, since it is the one the source has
    // to end at.
    EXPECT_TRUE(sd.contains("SD100.000000")) << sd.join(' ').toStdString();
    // removeDuplicates returns how many entries it took out, so 0 means that all were different.
    EXPECT_EQ(sd.removeDuplicates(), 0) << "none twice";
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
}

TEST_F(Ca150, AMissingPortLeavesTheCalibratorSilent) {
    auto s = makeSim<sim::Ca150Sim>(14);
    Rig r = make(78);
    host.start();
    advance(*s.harness, r.sink, 1200);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_TRUE(s.harness->received().isEmpty());
}

TEST_F(Ca150, TheLineRunsAt9600EightBitsNoParityTwoStopBits) {
    auto s = makeSim<sim::Ca150Sim>(15);
    kuvserial::RecordingBackend recorder;   // a pseudo-terminal keeps neither size nor parity
    // Installed before the start, so that the port is opened through the recorder and its settings
    // are seen.
    serialsim::installBackend(&recorder);
    Rig r = make(15);
    host.start();
    advance(*s.harness, r.sink, 100);
    const kuvserial::LineSettings line = recorder.current(s.harness->slavePath());
    EXPECT_EQ(line.baudRate, 9600);
    EXPECT_EQ(line.byteSize, 8);
    EXPECT_EQ(line.parity, 0);
    EXPECT_EQ(line.stopBits, 2);
    host.stop();
    advance(*s.harness, r.sink, 200, 0);
    // The recorder is local to this test, so the default backend returns only after the stop has
    // closed the port and before the recorder goes out of scope. The checks above are EXPECTs,
    // which let a failing test still reach this line.
    serialsim::installBackend(nullptr);
}

TEST_F(Ca150, ClosedWhileRunningItSwitchesOffAndEndsItsThreads) {
    auto s = makeSim<sim::Ca150Sim>(16);
    Rig r = make(16);
    host.put(*r.block, kSignalOutput, true);
    host.start();
    advance(*s.harness, r.sink, 900);
    host.destroy(*r.block);
    settle(*s.harness, nullptr, 0);
    const QStringList all = commandTexts(*s.harness);
    ASSERT_GE(all.size(), 2);
    // "MO0" is expected although the measurement output was never switched on here: closing sends
    // both commands whatever the settings were, in the same order as a stop.
    EXPECT_EQ(all.mid(all.size() - 2), (QStringList{"SO0", "MO0"}));
    EXPECT_EQ(s.sim->state().so, 0);
}
