// The bridge to the outside measuring programs: filter and formula units,
// the programs configured at run start, results routed to their components,
// a lost connection answered by a restart, the stop.
#include "app_fixture.h"

#include <UnitPrograms.h>

#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

namespace {

using Calls = std::vector<QString>;

// Each recorded call becomes one string: the operation, then a space and its text if it has one,
// as in "Attach filtrdiff", or the bare operation, as in "Detach". A null program gives an empty
// list.
Calls callsOf(const std::shared_ptr<unit::Program>& p) {
    Calls out;
    if (!p) return out;
    for (const unit::Call& c : p->calls()) out.push_back(c.text.isEmpty() ? c.op : c.op + QLatin1Char(' ') + c.text);
    return out;
}

// Pairs of parameter index and value, in the order they were sent. A null program gives an empty
// list, so a comparison with the expected pairs fails instead of dereferencing null.
std::vector<std::pair<std::int32_t, double>> params(const std::shared_ptr<unit::Program>& p, const char* op) {
    return p ? p->params(QString::fromLatin1(op)) : std::vector<std::pair<std::int32_t, double>>{};
}

// Fixture that plays both ends of the bridge: the meters' probes fire events into the frame, and
// the unit service hands out the program objects whose recorded calls the tests compare.
class Units : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        // The clock is set to manual at 0 before the frame is made, so the frame starts with time
        // already under the test's control.
        unit::UnitService::instance().setManualClock(0);
        makeFrame();
    }
    // Meters M1..Mn (TestMeter) and filters F1..Fk on one page.
    void project(int meters, int filters = 0, int formulas = 0) {
        std::vector<Part> parts;
        for (int i = 1; i <= meters; ++i) parts.push_back({QStringLiteral("Kuv.TestMeter.1"), QStringLiteral("M%1").arg(i), false, {}, {}});
        for (int i = 1; i <= filters; ++i) parts.push_back({QStringLiteral("Kuv.Filter.1"), QStringLiteral("F%1").arg(i), false, {}, {}});
        for (int i = 1; i <= formulas; ++i)
            parts.push_back({QStringLiteral("Kuv.FormulaChannel.1"), QStringLiteral("R%1").arg(i), false, {}, {}});
        open(ProjectText({parts}));
        // The channel timer armed at creation has run: it resends the DC records.
        pump(150);
        // Whatever the components were called with while opening is dropped, so a test's journal
        // starts after the project is ready.
        journal().clear();
    }
    MeterProbe* meter(int i) { return probeOf<MeterProbe>(frame->common(), recordOf(QStringLiteral("M%1").arg(i))); }
    CDeviceUnits& units() { return frame->units(); }
    // Looked up afresh at each call: null for a program that has not been started, and a different
    // object once a program has been restarted.
    std::shared_ptr<unit::Program> program(const char* name) {
        return unit::UnitService::instance().program(QString::fromLatin1(name));
    }
    // Fires the event from M1 up to the given meter, in that order. The order matters: records are
    // numbered from 0 as they are registered, so M1 owns record 0 and M2 record 1. The last
    // argument is 11 for M1, 12 for M2 and so on.
    void registerAll(DISPID event, int meters) {
        for (int i = 1; i <= meters; ++i) meter(i)->fire(event, std::int32_t(meter(i)->hwnd()), std::int32_t(10 + i));
    }
    // The command is a toggle: sent again during a run, it stops the run.
    void run() {
        frame->OnCommand(ID_RUN_STOP);
        pump();
    }
};

} // namespace

TEST_F(Units, NewFilterAndFormulaRecordsHoldTheirDefaultsAndAttachTheUnits) {
    project(0, 1, 1);
    ASSERT_EQ(units().filters().size(), 1u);
    const CDeviceUnits::FilterRecord& f = units().filters()[0];
    EXPECT_EQ(f.name, QStringLiteral("Filter"));
    EXPECT_EQ(f.longs[0], 0);
    EXPECT_EQ(f.longs[1], 0);
    for (float v : f.floats) EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(f.last, 0.1f);
    for (auto flag : f.flags) EXPECT_EQ(flag, 0);
    const CDeviceUnits::FormulaRecord r = units().formulas().at(0);
    EXPECT_EQ(r.text0, QString());
    EXPECT_EQ(r.text1, QString());
    EXPECT_FLOAT_EQ(r.f2, 1000.0f);
    EXPECT_FLOAT_EQ(r.f3, 0.001f);
    EXPECT_EQ(r.text4, QStringLiteral("0"));
    EXPECT_FLOAT_EQ(r.f5, 0.001f);
    EXPECT_FLOAT_EQ(r.f6, 100.0f);
    EXPECT_EQ(callsOf(program(unit::kFilterUnit)).front(), QStringLiteral("Attach filtrdiff"));
    // Adding the only filter sends a single number, the count of filters under index 0. The
    // record's own fields are not sent at this point.
    EXPECT_EQ(params(program(unit::kFilterUnit), "SetParam"), (std::vector<std::pair<std::int32_t, double>>{{0, 1.0}}));
}

TEST_F(Units, RemovingAFilterResendsTheOthersAndTheLastDetaches) {
    project(0, 3);
    auto unitProgram = program(unit::kFilterUnit);
    ASSERT_TRUE(unitProgram);
    // Drops the calls made while three filters were added, so the first SetParam below belongs to
    // the deletion.
    unitProgram->clearCalls();
    CCommon& c = frame->common();
    c.m_selection = {std::uint32_t(recordOf(QStringLiteral("F2")))};
    c.DeleteSelection();
    const auto sent = params(unitProgram, "SetParam");
    ASSERT_FALSE(sent.empty());
    // Index 0 carries the new count: three filters less F2 leaves 2.
    EXPECT_EQ(sent.front(), std::make_pair(std::int32_t(0), 2.0));
    std::vector<std::int32_t> indices;
    for (std::size_t i = 1; i < sent.size(); ++i) indices.push_back(sent[i].first);
    // The remaining filters are numbered by their place: the first uses 10 to 17, the second 20 to
    // 27. F3 has moved up into second place, so it goes out under the twenties. The loop above
    // starts at 1 to skip the count.
    EXPECT_EQ(indices, (std::vector<std::int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27}));
    std::vector<std::int32_t> texts;
    for (const unit::Call& call : unitProgram->calls("SetParamString")) texts.push_back(call.index);
    // Each filter's text travels separately, under the last index of its ten: 19 and 29.
    EXPECT_EQ(texts, (std::vector<std::int32_t>{19, 29}));
    // Down to one, then none: the unit is detached.
    c.m_selection = {std::uint32_t(recordOf(QStringLiteral("F1")))};
    c.DeleteSelection();
    c.m_selection = {std::uint32_t(recordOf(QStringLiteral("F3")))};
    c.DeleteSelection();
    EXPECT_TRUE(units().filters().empty());
    EXPECT_EQ(callsOf(unitProgram).back(), QStringLiteral("Detach"));
}

TEST_F(Units, FilterFieldsFollowTheirKinds) {
    project(0, 1);
    // Changes are addressed by the record's identifier, not by its place in the list.
    const std::int32_t id = units().filters()[0].identifier;
    auto unitProgram = program(unit::kFilterUnit);
    unitProgram->clearCalls();
    struct Case {
        std::int32_t field;
        float x;
        std::int32_t parameter;   // -1: nothing sent
        double sent;
    };
    // The value is converted by the kind of field: field 1 is cut to a whole number (2.9 goes out
    // as 2), fields 3 and 9 become a 1 (from 0.5 and 3.0), fields 4, 10 and 11 pass unchanged.
    // Field 12 is accepted, with the usual return of 1, yet sends nothing.
    const Case cases[] = {{1, 2.9f, 10, 2}, {3, 0.5f, 12, 1}, {4, 2.5f, 13, 2.5}, {9, 3.0f, 1012, 1},
                          {10, 7.0f, 1013, 7}, {11, 0.25f, 1015, 0.25}, {12, 5.0f, -1, 0}};
    for (const Case& k : cases) {
        unitProgram->clearCalls();
        EXPECT_EQ(units().OnFilterParamChanged(id, k.field, k.x, QString()), 1);
        const auto sent = params(unitProgram, "SetParam");
        if (k.parameter < 0) {
            EXPECT_TRUE(sent.empty()) << k.field;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << k.field;
        EXPECT_EQ(sent[0].first, k.parameter) << k.field;
        EXPECT_DOUBLE_EQ(sent[0].second, k.sent) << k.field;
    }
    // Field 0 is the text: it is taken from the string argument and goes out through
    // SetParamString.
    units().OnFilterParamChanged(id, 0, 0, QStringLiteral("ФНЧ"));
    EXPECT_EQ(unitProgram->calls("SetParamString").back().text, QStringLiteral("ФНЧ"));
}

TEST_F(Units, RunStartConfiguresEachProgramWithItsRecords) {
    project(3);
    registerAll(165, 2);                         // two DC voltmeters
    // Changes record 0, which is M1's, so its 250 must show up only in the first record's block
    // below.
    meter(1)->fire(166, std::int32_t(0), std::int32_t(250));
    meter(3)->fire(183, std::int32_t(meter(3)->hwnd()), std::int32_t(1));   // one spectrum
    meter(3)->fire(194, std::int32_t(0), std::int32_t(1));
    run();
    auto dc = program(unit::kVoltmeterDC);
    ASSERT_TRUE(dc);
    EXPECT_EQ(callsOf(dc).front(), QStringLiteral("StartProgram KuvVoltmeterDC"));
    // Index -1 gives the number of records and -2 selects the record that the following values
    // belong to. Record 0 gets -1 and 250, then record 1 gets -1 and 0, the values it has when no
    // event has changed them.
    EXPECT_EQ(params(dc, "SetParamLong"), (std::vector<std::pair<std::int32_t, double>>{
                                               {-1, 2}, {-2, 0}, {0, -1}, {1, 250}, {-2, 1}, {0, -1}, {1, 0}}));
    auto spectrum = program(unit::kNarrowBandSpectrum);
    ASSERT_TRUE(spectrum);
    std::vector<std::int32_t> longs;
    for (const auto& [index, value] : params(spectrum, "SetParamLong")) longs.push_back(index);
    // Parameter 27 is 0, so parameter 8 goes instead; the enabled record ends with 255.
    EXPECT_EQ(longs, (std::vector<std::int32_t>{-1, -2, 26, 0, 1, 4, 8, 10, 11, 13, 14, 20, 21, 28, 255}));
    std::vector<std::int32_t> floats;
    for (const auto& [index, value] : params(spectrum, "SetParamFloat")) floats.push_back(index);
    EXPECT_EQ(floats, (std::vector<std::int32_t>{3, 22}));
    // Programs without records are not started.
    EXPECT_FALSE(program(unit::kWattmeter));

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_EQ(callsOf(dc).back(), QStringLiteral("StopProgram"));
}

TEST_F(Units, ResultsReachTheComponentOfTheirRecord) {
    project(3);
    registerAll(165, 2);
    registerAll(198, 2);
    registerAll(217, 3);
    registerAll(183, 2);
    meter(1)->fire(168, std::int32_t(meter(1)->hwnd()), std::int32_t(1));
    meter(2)->fire(168, std::int32_t(meter(2)->hwnd()), std::int32_t(2));
    run();
    // Cleared after the start, so the journal below holds results only.
    journal().clear();
    // The first argument is the record number from 0: record 1 belongs to M2. The same rule holds
    // for the other programs.
    std::dynamic_pointer_cast<unit::MeasuringProgram>(program(unit::kVoltmeterDC))->measure(1, 1234, 5, 2.5f);
    pump();
    // With all bytes equal to 1, the expected line can be worked out: eight bytes read as an
    // integer give 72340172838076673, four give 16843009, and four read as a float give
    // 2.36943e-38.
    std::dynamic_pointer_cast<unit::WattmeterProgram>(program(unit::kWattmeter))->measure(1, QByteArray(24, '\x01'));
    pump();
    auto tenzo = std::dynamic_pointer_cast<unit::MeasuringProgram>(program(unit::kTensometer));
    tenzo->measure(2, 99, 7, 1.5f);
    // This extra result leaves no entry: the list below has just one line for the tensometer,
    // M3's.
    tenzo->pushResult(unit::Result::measurement(10, 2101, 1, 1, 1.0f));
    pump();
    std::dynamic_pointer_cast<unit::SpectrumProgram>(program(unit::kNarrowBandSpectrum))->spectrum(0, {1, 2, 3}, 4, 6);
    pump();
    std::dynamic_pointer_cast<unit::VibrometerProgram>(program(unit::kVibrometerUnit))->measure(1, 0.5f, 1.5f, 2.5f);
    pump();
    // The exact list also proves that no result reached a second component. The spectrum line
    // holds the number of values, the two bounds in brackets, then the values.
    EXPECT_EQ(journalOf(QStringLiteral("call")),
              (QStringList{"call M2 4 1234 5 2.5", "call M2 10 72340172838076673 16843009 2.36943e-38", "call M3 13 99 7 1.5",
                           "call M1 15 3 [4 6] 1 2 3", "call M2 6 0.5 1.5 2.5"}));
}

TEST_F(Units, ALostConnectionIsLoggedAndTheProgramRestartedWithItsRecords) {
    project(2);
    registerAll(165, 2);
    run();
    // Holding this pointer keeps the old program alive after the restart, so the new one cannot
    // get the same address and the inequality below is meaningful.
    auto dc = program(unit::kVoltmeterDC);
    ASSERT_TRUE(dc);
    dc->loseConnection();
    pump();
    bool logged = false;
    for (const LogMessage& m : frame->log().messages())
        logged = logged || m.text == LoadTranslatedString(IDS_UNIT_CONNECTION_LOST) + QStringLiteral(" VoltmeterDC");
    EXPECT_TRUE(logged);
    auto again = program(unit::kVoltmeterDC);
    ASSERT_TRUE(again);
    EXPECT_NE(again, dc);
    // The new program receives the full configuration again, count first, exactly as at a run
    // start with two untouched records.
    EXPECT_EQ(params(again, "SetParamLong"), (std::vector<std::pair<std::int32_t, double>>{
                                                  {-1, 2}, {-2, 0}, {0, -1}, {1, 0}, {-2, 1}, {0, -1}, {1, 0}}));
    EXPECT_TRUE(again->calls(QStringLiteral("GetMaxResultSize")).empty());
}

TEST_F(Units, DcMetersGetTheirChannelAgainAfterEachChannelPush) {
    project(1);
    registerAll(165, 1);
    // Sets record 0's value under index 0 to 4 in place of the initial -1.
    meter(1)->fire(167, std::int32_t(0), std::int32_t(4));
    run();
    auto dc = program(unit::kVoltmeterDC);
    // Removes the configuration sent at the start, leaving only what the timer causes.
    dc->clearCalls();
    // SendMessage returns after the message has been handled, so the calls can be compared without
    // pumping. The tick selects record 0 and sends its channel, 4, without repeating the count or
    // the value under index 1.
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_CHANNELS, 0);
    EXPECT_EQ(params(dc, "SetParamLong"), (std::vector<std::pair<std::int32_t, double>>{{-2, 0}, {0, 4}}));
}
