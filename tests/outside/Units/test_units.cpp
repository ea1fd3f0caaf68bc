// The unit service: simulated programs behind the unit and unit-client controls.
#include <UnitCln.h>
#include <UnitPrograms.h>
#include <Units.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::unit;

namespace {

// A container: a parent window and the sink of the controls' events.
class Owner : public IEventSink {
public:
    // A plain copy of one event, so a test can still compare it after the call that delivered it
    // has returned.
    struct Got {
        std::int32_t source;
        DISPID id;
        std::vector<std::int32_t> args;
        // The thread OnEvent ran on, which is how the cross-thread test tells where an event was
        // delivered.
        DWORD thread;
    };
    // The tests declare their Owner before the controls. Locals are destroyed in reverse order, so
    // the controls go while their parent window and sink still exist.
    Owner() { parent.create(0, QRect(0, 0, 100, 100), 0, 0, QStringLiteral("owner")); }
    // Arguments are stored in the order of p.args, and an event with a count of 0 leaves args
    // empty. The event goes into got before the callback runs, so a handler already finds its own
    // event there.
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        Got g{sourceId, id, {}, GetCurrentThreadId()};
        for (unsigned i = 0; i < p.count; ++i) g.args.push_back(p.args[i].toInt());
        got.push_back(g);
        // The callback is optional, and calling an empty std::function would throw.
        if (onEvent) onEvent(g);
    }
    Window parent;
    std::vector<Got> got;
    std::function<void(const Got&)> onEvent;
};

// Decoding as UTF-8 keeps Cyrillic names whole; read as Latin-1, each Cyrillic letter would become
// two characters.
QString q(const char* s) { return QString::fromUtf8(s); }

} // namespace

// Sends one sequence through the control and compares it with two recordings: the program's own
// call list, which stops at Detach, and the service's journal, which goes on.
TEST(UnitPrograms, ParameterSequenceIsRecordedInOrder) {
    Owner owner;
    CDUnit unit;
    ASSERT_TRUE(unit.Create(owner.parent.hwnd(), 33998, &owner));
    ASSERT_EQ(unit.Attach(q(kFilterUnit)), 0);
    EXPECT_EQ(unit.SetParam(0, 1.0), 0);
    EXPECT_EQ(unit.Run(0), 0);
    EXPECT_EQ(unit.SetParam(11, 0.5), 0);
    EXPECT_EQ(unit.SetParamString(19, q("Фильтр")), 0);
    EXPECT_EQ(unit.SetParamAnsi(72, q("файл.wav")), 0);
    EXPECT_EQ(unit.Detach(), 0);

    // The control still gives out its program after Detach, so the call list can be read at this
    // point. The cast is needed because program() is asked of the concrete unit control.
    auto program = dynamic_cast<UnitCtrl*>(unit.control())->program();
    ASSERT_TRUE(program);
    // Seven calls, each as operation, index, number and text, with the fields an operation does
    // not use left at zero or empty. Attach carries the unit's name in the text field.
    const std::vector<Call> expected = {
        {"Attach", 0, 0, q(kFilterUnit)}, {"SetParam", 0, 1.0, {}}, {"Run", 0, 0, {}},
        {"SetParam", 11, 0.5, {}},       {"SetParamString", 19, 0, q("Фильтр")},
        {"SetParamAnsi", 72, 0, q("файл.wav")}, {"Detach", 0, 0, {}}};
    EXPECT_EQ(program->calls(), expected);
    EXPECT_EQ(program->param(11), 0.5);
    EXPECT_EQ(program->text(19), q("Фильтр")) << "texts kept by index";
    // This eighth call is answered by the control, so the program's list stays at seven entries.
    EXPECT_EQ(unit.SetParam(1, 2.0), UNIT_E_NOT_ATTACHED) << "after Detach nothing reaches the program";
    EXPECT_EQ(program->calls().size(), expected.size());

    const auto journal = UnitService::instance().journal();
    // The seven calls that reached the program plus the one after Detach make 8. The exact count
    // also needs the service's journal to hold nothing from earlier when this test begins.
    ASSERT_EQ(journal.size(), expected.size() + 1);
    EXPECT_EQ(journal.front().controlId, 33998);
    EXPECT_EQ(journal.back().call.op, QStringLiteral("SetParam")) << "the journal keeps calls without a program";
}

// Runs a table of names through one unit and one client. For each control the refused names come
// before the accepted one, so attached() being false in a refused row means that nothing was ever
// attached. A refused row added after an accepted one would meet a control that already has a
// program.
TEST(UnitPrograms, UnknownAndRefusedNamesDoNotAttach) {
    Owner owner;
    CDUnit unit;
    CDUnitCln client;
    ASSERT_TRUE(unit.Create(owner.parent.hwnd(), 1001, &owner));
    ASSERT_TRUE(client.Create(owner.parent.hwnd(), 1000, &owner));
    // The answer also gives the expected attachment: 0 means attached, and any other value means
    // the control must stay without a program.
    struct Case {
        bool client;
        const char* name;
        std::int32_t answer;
    } cases[] = {
        {false, "nosuch", UNIT_E_UNKNOWN},
        {false, "", UNIT_E_UNKNOWN},
        {false, "KuvVoltmeterDC", UNIT_E_UNKNOWN},        // a client program is no unit
        {false, "C:\\KuvLab\\writer", UNIT_E_UNKNOWN},
        {true, "corr.exe; rm -rf ~", UNIT_E_UNKNOWN},
        {true, "/usr/bin/KuvVoltmeterDC", UNIT_E_UNKNOWN},
        {true, "writer", UNIT_E_UNKNOWN},                 // a unit is no client program
        {false, "WRITER", 0},                             // names compare case-insensitively
        {true, "kuvvoltmeterdc.EXE", 0},                  // with or without ".exe"
    };
    for (const Case& c : cases) {
        // Both kinds answer with the same codes, so one column of the table serves Attach and
        // StartProgram alike.
        const std::int32_t r = c.client ? client.StartProgram(q(c.name)) : unit.Attach(q(c.name));
        EXPECT_EQ(r, c.answer) << c.name;
        // The two branches need a common type, so the first is cast to the base class and the
        // second converts to it.
        UnitControlBase* ctrl = c.client ? static_cast<UnitControlBase*>(dynamic_cast<UnitClnCtrl*>(client.control()))
                                         : dynamic_cast<UnitCtrl*>(unit.control());
        EXPECT_EQ(ctrl->attached(), c.answer == 0) << c.name;
        if (c.answer != 0) {
            // A refused name must leave the control unusable as well. For "nosuch" the first
            // answer is UNIT_E_UNKNOWN, and the parameter call after it gives UNIT_E_NOT_ATTACHED.
            EXPECT_EQ(c.client ? client.SetParamLong(0, 1) : unit.SetParam(0, 1), UNIT_E_NOT_ATTACHED) << c.name;
        }
    }

    // Refusal is a state of the service kept by name, and it has its own code, so a host can tell
    // a known program that will not start from a name that does not exist. It lasts until
    // clearFaults, after which the same Attach succeeds.
    UnitService::instance().refuse(q(kWriter));
    EXPECT_EQ(unit.Attach(q(kWriter)), UNIT_E_REFUSED) << "an injected failure of a known name";
    UnitService::instance().clearFaults();
    EXPECT_EQ(unit.Attach(q(kWriter)), 0);

    // The factory is handed a name and builds the program from it. Registration has to come before
    // StartProgram, which looks the name up in the table.
    UnitService::instance().registerProgram(Kind::Client, QStringLiteral("corr.exe"), [](const QString& n) {
        return std::make_shared<RecordTableProgram>(Kind::Client, n);
    });
    EXPECT_EQ(client.StartProgram(QStringLiteral("corr.exe")), 0) << "the table is open to later programs";
    // Registered with ".exe" and found without it, so the lookup treats both spellings as one
    // name.
    EXPECT_TRUE(UnitService::instance().program(QStringLiteral("corr")));
}

// Covers the way back from program to host: the program sets its state and fires an event, and the
// host then fetches the values with GetState.
TEST(UnitPrograms, StateEventCarriesTheStatusAndGetStateCopiesTheBlock) {
    Owner owner;
    CDUnit unit;
    ASSERT_TRUE(unit.Create(owner.parent.hwnd(), 33994, &owner));
    ASSERT_EQ(unit.Attach(q(kVibrometerUnit)), 0);
    // Negative indexes steer the record table: -1 sets the number of records to 2 and -2 selects
    // record 1, counted from 0. The order matters, because parameter 7 goes to the record selected
    // at that moment, here record 1.
    unit.SetParam(-1, 2);
    unit.SetParam(-2, 1);
    unit.SetParam(7, 25.0);
    auto vib = UnitService::instance().program<VibrometerProgram>(q(kVibrometerUnit));
    ASSERT_TRUE(vib);
    EXPECT_EQ(vib->recordCount(), 2);
    EXPECT_EQ(vib->recordParam(1, 7), 25.0);
    // With two records the valid selections are 0 and 1, so 2 is just past the end.
    EXPECT_EQ(unit.SetParam(-2, 2), UNIT_E_FAILED) << "no record 2";

    float values[3] = {};
    std::int32_t count = 0, record = -1;
    // The handler writes into the locals above by reference, so events have to arrive while those
    // are in scope.
    owner.onEvent = [&](const Owner::Got& g) {
        if (g.id == 1) unit.GetState(&count, values, &record);   // the host reads the state in the handler
    };
    // The event is delivered before measure returns, since both run on this thread. That is why
    // the checks can follow at once without a message loop.
    vib->measure(1, 0.5f, 1.5f, 2.5f);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].source, 33994);
    EXPECT_EQ(owner.got[0].args, std::vector<std::int32_t>{1});
    EXPECT_EQ(count, 3);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(values[2], 2.5f);

    // A caller that tells its room gets no more than that.
    vib->setState({12, std::vector<float>(12, 9.0f), 0});
    // The fourth element is a guard: the call below allows 3 values, so -1 has to survive there
    // although the state holds 12.
    float small[4] = {0, 0, 0, -1};
    EXPECT_EQ(unit.GetState(&count, small, &record, 3), 0);
    EXPECT_EQ(small[2], 9.0f);
    EXPECT_EQ(small[3], -1.0f) << "nothing written past the room given";
    // The count is that of the whole state and not of the copied part: 12 values exist and 3 were
    // written. A caller must not use it as the number of valid elements in its own array.
    EXPECT_EQ(count, 12);
}

TEST(UnitPrograms, EventsFromAnotherThreadArriveOnTheControlsThread) {
    Owner owner;
    CDUnitCln client;
    ASSERT_TRUE(client.Create(owner.parent.hwnd(), 1000, &owner));
    ASSERT_EQ(client.StartProgram(q(kSpectrum)), 0);
    auto spectrum = UnitService::instance().program<SpectrumProgram>(q(kSpectrum));
    ASSERT_TRUE(spectrum);
    // Written by the worker and read by the waiting thread, hence atomic. It becomes true only
    // after the spectrum call has returned.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        spectrum->spectrum(0, {1.0f, 2.0f});
        done = true;
    });
    // The event has to be delivered on this thread, so this thread must go on handling sent calls
    // while the worker fires it. Joining first would block the very thread the delivery needs. The
    // wait gives up after 5000 ms.
    EXPECT_TRUE(waitHandlingSent([&] { return done.load(); }, 5000));
    worker.join();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].thread, GetCurrentThreadId());
    EXPECT_TRUE(owner.got[0].args.empty()) << "unit-client events carry no arguments";
}

// Follows results through the queue: none waiting, one that does not fit, one read and consumed,
// and one skipped.
TEST(UnitClient, ScriptedResultIsReadIntoTheCallersRecord) {
    Owner owner;
    CDUnitCln client;
    ASSERT_TRUE(client.Create(owner.parent.hwnd(), 33995, &owner));
    ASSERT_EQ(client.StartProgram(q(kVoltmeterDC)), 0);
    // The argument works both ways: it brings the size the caller wants and returns the size to
    // use.
    std::uint32_t max = 24;
    EXPECT_EQ(client.GetMaxResultSize(&max), 0);
    EXPECT_EQ(max, 24u) << "never below what the caller asks";
    // The client's parameters follow the same scheme as the unit's: two records, record 1
    // selected, then parameters 0 and 1 of that record. The value 0.25 is exact in binary, so the
    // float compares equal to the double below.
    client.SetParamLong(-1, 2);
    client.SetParamLong(-2, 1);
    client.SetParamLong(0, 7);
    client.SetParamFloat(1, 0.25f);
    auto dc = UnitService::instance().program<MeasuringProgram>(q(kVoltmeterDC));
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->recordParam(1, 0), 7.0);
    EXPECT_EQ(dc->recordParam(1, 1), 0.25);
    // The list is filtered by operation name, so the SetParamFloat call is not in it.
    EXPECT_EQ(dc->params(QStringLiteral("SetParamLong")),
              (std::vector<std::pair<std::int32_t, double>>{{-1, 2}, {-2, 1}, {0, 7}}));

    CUnitResult r;
    // Starts at a value the call would not give, so the 0 below proves that the size is written
    // even when no result is waiting.
    std::uint32_t size = 99;
    EXPECT_EQ(client.GetResultSize(&size), UNIT_NO_RESULT);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(client.ReadResult(&r), UNIT_NO_RESULT);

    dc->measure(1, 1234567890123LL, 77, 2.5f);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].id, 1);

    // Too small a buffer: the header tells the size, the result stays waiting.
    ASSERT_EQ(r.Reserve(4), 0);
    // The result needs 16 bytes and there is room for 4. The failed read still fills in r.size, so
    // the caller learns how much to reserve, and the result is not lost.
    EXPECT_EQ(client.ReadResult(&r), UNIT_E_BUFFER);
    EXPECT_EQ(r.size, 16u);
    EXPECT_EQ(dc->pendingResults(), 1u);

    // Takes the same r that had room for only 4 bytes and succeeds, so this call sees to the room
    // itself, which ReadResult leaves to the caller.
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    EXPECT_EQ(r.type, 10u);
    EXPECT_EQ(r.code(), 101);
    // The code is taken apart by 100: 101 % 100 is 1 and 101 / 100 is 1.
    EXPECT_EQ(r.code() % 100, 1);
    EXPECT_EQ(r.code() / 100, 1);
    std::int64_t stamp;
    std::uint32_t word;
    float value;
    // The block holds 8 bytes of stamp, 4 of word and 4 of value at offsets 0, 8 and 12, which
    // gives the 16 bytes reported above. Copying the bytes makes no demand on the alignment of
    // r.data.
    std::memcpy(&stamp, r.data, 8);
    std::memcpy(&word, static_cast<char*>(r.data) + 8, 4);
    std::memcpy(&value, static_cast<char*>(r.data) + 12, 4);
    EXPECT_EQ(stamp, 1234567890123LL);
    EXPECT_EQ(word, 77u);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(dc->pendingResults(), 0u);
    EXPECT_EQ(client.ReadNextResult(&r), UNIT_NO_RESULT);

    // A result the caller refuses is skipped without reading it; the next one comes.
    dc->measure(1, 1, 1, 1.0f);
    dc->measure(1, 2, 2, 2.0f);
    ASSERT_EQ(dc->pendingResults(), 2u);
    // Results leave in the order they came: the skip drops the one stamped 1, and the next read
    // returns the one stamped 2.
    EXPECT_EQ(client.SkipResult(), 0);
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    std::memcpy(&stamp, r.data, 8);
    EXPECT_EQ(stamp, 2);
    EXPECT_EQ(client.SkipResult(), UNIT_NO_RESULT);
}

// One client and one result object go through four programs in turn, so each read must replace
// what the previous program left in r.
TEST(UnitClient, HostResultCodesOfTheMeasuringPrograms) {
    Owner owner;
    CDUnitCln client;
    ASSERT_TRUE(client.Create(owner.parent.hwnd(), 33988, &owner));
    CUnitResult r;

    ASSERT_EQ(client.StartProgram(q(kTensometer)), 0);
    UnitService::instance().program<MeasuringProgram>(q(kTensometer))->measure(2, 0, 0, 1.0f);
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    // The scale of the code depends on the program: measure(2) gives 2001 here, while measure(1)
    // of the DC voltmeter gives 101. Dividing by 100 does not suit every program.
    EXPECT_EQ(r.code(), 2001);

    ASSERT_EQ(client.StartProgram(q(kWattmeter)), 0) << "a second start leaves the first program";
    UnitService::instance().program<WattmeterProgram>(q(kWattmeter))->measure(1, QByteArray(30, 'x'));
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    EXPECT_EQ(r.type, 15u);
    // The spectrum below answers with 301 too. Only the type, 15 here and 13 there, keeps the two
    // apart, so a reader has to look at both.
    EXPECT_EQ(r.code(), 301);
    EXPECT_EQ(r.size, 24u) << "the wattmeter's block is at most 24 bytes";

    ASSERT_EQ(client.StartProgram(q(kNarrowBandSpectrum)), 0);
    UnitService::instance().program<SpectrumProgram>(q(kNarrowBandSpectrum))->spectrum(3, {1, 2, 3}, 5, 9);
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    EXPECT_EQ(r.type, 13u);
    EXPECT_EQ(r.code(), 301);
    float out[3] = {};
    ArrayDescriptor d;
    // The caller supplies the room for the values, here three floats. The call fills it and puts
    // the header words into the descriptor.
    d.data = out;
    ASSERT_EQ(r.GetArrayWithHeader(&d), 0);
    EXPECT_EQ(d.word0, 5u);
    EXPECT_EQ(d.word2, 9u);
    EXPECT_EQ(out[2], 3.0f);

    ASSERT_EQ(client.StartProgram(q(kSynchronization)), 0);
    client.SetParamText(0, QStringLiteral("COM3"));
    auto sync = UnitService::instance().program<SynchronizationProgram>(q(kSynchronization));
    EXPECT_EQ(sync->text(0), QStringLiteral("COM3")) << "without a record selection the parameters are the program's";
    sync->gps(QStringLiteral("COM3"), 1.7e9, 55.75, 37.62, 150.0, 4.0, 9);
    ASSERT_EQ(client.ReadNextResult(&r), 0);
    EXPECT_EQ(r.size, 312u);
    // The text is read up to its terminating zero, as no length is passed.
    EXPECT_EQ(QString::fromUtf16(static_cast<const char16_t*>(r.data)), QStringLiteral("COM3"));
    double latitude;
    // The latitude lies at byte 272 of the 312. The value 55.75 is exact in binary, so it can be
    // compared without a tolerance.
    std::memcpy(&latitude, static_cast<char*>(r.data) + 272, 8);
    EXPECT_EQ(latitude, 55.75);
}

TEST(UnitClient, LostConnectionFiresEventTwoAndAnswersUntilRestarted) {
    Owner owner;
    CDUnitCln client;
    ASSERT_TRUE(client.Create(owner.parent.hwnd(), 33993, &owner));
    ASSERT_EQ(client.StartProgram(q(kVoltmeterAC)), 0);
    // Kept until the end of the test, where the restarted program is compared with it.
    auto ac = UnitService::instance().program(q(kVoltmeterAC));
    ac->loseConnection();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].id, 2);
    // The loss lasts: parameter calls and result queries alike answer UNIT_E_LOST. StopProgram
    // still answers 0, which leaves a way to start again.
    EXPECT_EQ(client.SetParamLong(-1, 1), UNIT_E_LOST);
    std::uint32_t size = 0;
    EXPECT_EQ(client.GetResultSize(&size), UNIT_E_LOST);
    EXPECT_EQ(client.StopProgram(), 0);
    EXPECT_EQ(client.StartProgram(q(kVoltmeterAC)), 0);
    EXPECT_EQ(client.SetParamLong(-1, 1), 0) << "a restart gets a new program";
    EXPECT_NE(UnitService::instance().program(q(kVoltmeterAC)), ac);
}

TEST(Writer, RecordsForPreamblePlusDurationOnTheServiceClock) {
    UnitService& service = UnitService::instance();
    // With the manual clock, time moves only through advance, so the end of the recording can be
    // hit exactly. It is set before the recording starts, so the whole recording runs on it.
    service.setManualClock(100.0);
    Owner owner;
    CDUnit unit;
    ASSERT_TRUE(unit.Create(owner.parent.hwnd(), 1001, &owner));
    ASSERT_EQ(unit.Attach(q(kWriter)), 0);
    unit.Run(1);
    // Repeated calls on index 3 build up the channel selection. The sign decides: -2 and -3 become
    // skipped channels and 1 a recorded one.
    for (double f : {-2.0, -3.0, 1.0}) unit.SetParamDouble(3, f);
    // The two times add up to 12 seconds, so a recording started at 100 ends at 112. Index 5 at 0
    // keeps it limited in time, and index 255 starts it, so that call has to come last.
    unit.SetParamDouble(1, 2.0);
    unit.SetParamDouble(2, 10.0);
    unit.SetParamDouble(5, 0.0);
    unit.SetParamDouble(255, 0.0);
    auto writer = service.program<WriterProgram>(q(kWriter));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->recording());
    EXPECT_TRUE(writer->visible());
    EXPECT_EQ(writer->recordedChannels(), std::vector<std::int32_t>{1});
    EXPECT_EQ(writer->skippedChannels(), (std::vector<std::int32_t>{2, 3}));

    service.advance(11.5);
    EXPECT_TRUE(owner.got.empty()) << "still inside preamble + duration";
    // The first step reached 111.5. This one reaches exactly 112, where the event is due.
    service.advance(0.5);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].id, 1);
    std::int32_t count = 0, state = 0;
    // One float is passed without telling the room, so this relies on the writer's state holding
    // no more than one value. The -1 shows that the 0 is really written.
    float value = -1;
    EXPECT_EQ(unit.GetState(&count, &value, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(writer->recording());

    // A new selection replaces the old one; continuous recording never ends by itself.
    unit.SetParamDouble(3, 2.0);
    unit.SetParamDouble(5, 1.0);
    unit.SetParamDouble(255, 0.0);
    EXPECT_EQ(writer->recordedChannels(), std::vector<std::int32_t>{2});
    // Far more than the 12 seconds that ended the first recording, yet the event count stays at 1.
    service.advance(1000);
    EXPECT_EQ(owner.got.size(), 1u);
    writer->channelListChanged();
    ASSERT_EQ(owner.got.size(), 2u);
    unit.GetState(&count, &value, &state);
    // Both causes arrive as events, and the state tells them apart: 1 for a finished recording, 2
    // for a changed channel list.
    EXPECT_EQ(state, 2);
    // Index 127 ends the recording by command, the only way shown here to end a continuous one.
    unit.SetParamDouble(127, 0.0);
    EXPECT_FALSE(writer->recording());
    // The service is one instance for the whole process, so the manual clock must not stay behind
    // for the next test.
    service.reset();
}

TEST(UnitControls, CreationFailureLeavesNoWindow) {
    Owner owner;
    // Set before Create, because the fault acts while the control is being made.
    UnitService::instance().setCreationFails(true);
    CDUnit unit;
    EXPECT_FALSE(unit.Create(owner.parent.hwnd(), 1001, &owner));
    EXPECT_FALSE(unit.isWindow());
    // Without a window the wrapper has no control to ask, so it answers with a code of its own.
    EXPECT_EQ(unit.Attach(q(kWriter)), CDUnit::kNoWindow);
    UnitService::instance().clearFaults();
    // The same object can be created again after a failure.
    EXPECT_TRUE(unit.Create(owner.parent.hwnd(), 1001, &owner));
}

TEST(UnitControls, ClosingTheWindowReleasesTheProgramWithoutDetach) {
    Owner owner;
    // Held by pointer so that it can be destroyed in the middle of the test, while the owner and
    // the program live on.
    auto unit = std::make_unique<CDUnit>();
    ASSERT_TRUE(unit->Create(owner.parent.hwnd(), 1001, &owner));
    ASSERT_EQ(unit->Attach(q(kFormulaUnit)), 0);
    // Fetched before the unit goes, as the checks below look at the program after its control has
    // been destroyed.
    auto program = UnitService::instance().program(q(kFormulaUnit));
    unit.reset();
    EXPECT_FALSE(program->isBound());
    // Destruction unbinds the program without a Detach call, so code that waits for Detach in the
    // call list will not see this ending.
    EXPECT_TRUE(program->calls(QStringLiteral("Detach")).empty());
    EXPECT_EQ(program->workState(), -2.0);
    program->notify(1, {0});   // nobody left: nothing happens
    EXPECT_TRUE(owner.got.empty());
}
