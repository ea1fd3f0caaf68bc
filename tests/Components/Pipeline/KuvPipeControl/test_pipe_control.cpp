// The pipe-section control through the test host and the unit service's
// stand-in of the outside "PipeControl" program: contacts numbered 1..15 once
// each, the parameters of a station event and a region result forwarded in
// order, structures of another size, type or checksum ignored, the program's
// results routed by kind and subtype (arrays capped at 500000 values), the
// inputs (wait time, show/hide, clear) and the run-start parameters.
#include <component_rig.h>
#include <test_host.h>

#include <KuvStructure.h>
#include <RegionStructures.h>
#include <Unit.h>

#include <kuv/persist.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace kuv;
using namespace kuv::test;
namespace seis = kuv::algorithm::dsp::seismo;

namespace {

const QString kProgId = QStringLiteral("Kuv.PipeControl.1");
// ID_SAVE reaches the program as parameter 300 and ID_THRESHOLD as 302, as the expected calls
// below show.
enum : DISPID { ID_SAVE = 1, ID_SHOW = 2, ID_THRESHOLD = 3 };

// Adds nothing to the base class: the tests read what the control sent from the service's journal
// and feed answers in through pushResult.
class PipeProgram : public unit::Program {
public:
    explicit PipeProgram(const QString& name) : unit::Program(unit::Kind::Client, name) {}
};

// Builds a valid event in the order the structure helpers need: open with type and size, fill, set
// the time, close. The numbers that get forwarded all differ, so two swapped fields would show up
// in the expected calls.
seis::Ssm_str_EventStation stationEvent() {
    seis::Ssm_str_EventStation e{};
    ktOpenStructure(&e.header, seis::kTypeEventStation, sizeof e);
    std::strcpy(e.shortName, "ST-07");
    e.latitude = 43.25;
    e.longitude = 76.95;
    e.altitude = 850;
    e.peakAccelX = 0.11f;
    e.peakAccelY = 0.12f;
    e.peakAccelZ = 0.13f;
    e.mainPeriodX = 0.21f;
    e.mainPeriodY = 0.22f;
    e.mainPeriodZ = 0.23f;
    e.intensity = 6.5f;
    e.distance = 42.0f;
    e.magnitude = 5.25f;
    e.velocityP = 6.0f;
    e.mileage = 1234.5;
    ktSetStructureTimeLocal(&e.header, 46000.5);
    // Closing comes last because the checksum has to cover the filled fields; a field changed
    // afterwards makes the control ignore the structure, which the badCrc case relies on.
    ktCloseStructure(&e.header);
    return e;
}

// Same open, fill, close order as stationEvent. The four numbers come out as parameters 21 to 24;
// the short name is not among the expected calls.
seis::Ssm_res_Region regionResult() {
    seis::Ssm_res_Region r{};
    ktOpenStructure(&r.header, seis::kTypeResRegion, sizeof r);
    std::strcpy(r.regionShortName, "R1");
    r.hypoLatitude = 43.5;
    r.hypoLongitude = 77.25;
    r.hypoDepth = 12.5;
    r.magnitude = 5.5f;
    ktCloseStructure(&r.header);
    return r;
}

// Holds one control wired to probes. Array outputs get a probe apiece, while the three
// single-value outputs share one and are told apart by the probe's input pin.
class PipeControl : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        // The name must match the one the control asks for at run start, seen in the journal as
        // "StartProgram PipeControl"; program() looks it up by the same name.
        units().registerProgram<PipeProgram>(unit::Kind::Client, QStringLiteral("PipeControl"));
        registerComponentModule(QStringLiteral("KuvPipeControl"));
        c = &host.create(kProgId, true);
        processPending();
        // One probe for each array contact, so a block sent to the wrong contact lands in a
        // different list.
        for (int pin : {2, 3, 4, 5, 6, 14}) {
            TestHost::Component* pc = nullptr;
            arrays[pin] = &host.createProbe(true, 0, &pc);
            host.link(*c, pin, *pc, 8);
        }
        TestHost::Component* pc = nullptr;
        // Contact 7 (end flag) goes to pin 4, contact 8 (progress) to pin 2 and contact 9 (status
        // text) to pin 6; the routing test sorts what it received by these pins.
        values = &host.createProbe(true, 0, &pc);
        host.link(*c, 7, *pc, 4);
        host.link(*c, 8, *pc, 2);
        host.link(*c, 9, *pc, 6);
        // Drops whatever creation and linking left in the journal, so the first calls() of a test
        // sees that test's own actions.
        units().clearJournal();
    }
    void TearDown() override { units().reset(); }

    // The calls that reached a program, "op index value" / "op index text".
    std::vector<QString> calls(bool withProgramOnly = true) {
        // Queued work has to run first, or calls still on their way would be missing from the
        // journal and turn up in the next check.
        processPending(10);
        std::vector<QString> out;
        for (const auto& e : units().journal()) {
            // An entry without a program name is a call that no program took. Tests that act while
            // the control is not running pass false to keep such entries.
            if (withProgramOnly && e.program.isEmpty()) continue;
            const QString& op = e.call.op;
            // Fetching results is not a command to the program, and these entries would upset the
            // exact lists the tests compare.
            if (op == QLatin1String("GetResultSize") || op == QLatin1String("ReadResult")) continue;
            QString s = op;
            // Index first, then text or number: index 3 with value 850 gives "SetParamDouble 3
            // 850". Six significant digits hide float rounding, so 0.11f prints as 0.11, yet still
            // leave 1234.5 whole.
            if (op.startsWith(QLatin1String("SetParam")) || op == QLatin1String("ShowProgram"))
                s += QStringLiteral(" %1").arg(e.call.index);
            if (op == QLatin1String("SetParamText") || op == QLatin1String("StartProgram"))
                s += QStringLiteral(" ") + e.call.text;
            else if (op.startsWith(QLatin1String("SetParam")) || op == QLatin1String("ShowProgram"))
                s += QStringLiteral(" %1").arg(e.call.value, 0, 'g', 6);
            out.push_back(s);
        }
        // Reading empties the journal, so each call returns what happened since the previous one;
        // a bare calls() in a test serves to discard earlier entries.
        units().clearJournal();
        return out;
    }
    // The record carries the address and not the structure, so the caller keeps the structure
    // alive during the send; the tests use locals. A null pointer is passed on as it is.
    void sendStructure(std::int32_t pin, const void* s) {
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = s;
        host.sendRecord(*c, pin, &r);
    }
    std::shared_ptr<unit::Program> program() { return units().program(QStringLiteral("PipeControl")); }
    void push(const unit::Result& r) {
        program()->pushResult(r);
        processPending(10);
    }
    // Packs the float's four raw bytes as the payload of a code result, the form used here for
    // progress and the end flag.
    static unit::Result value(std::uint32_t type, std::uint16_t subtype, float v) {
        QByteArray bytes(4, 0);
        std::memcpy(bytes.data(), &v, 4);
        return unit::Result::withCode(type, subtype, bytes);
    }

    TestHost host;
    TestHost::Component* c = nullptr;
    std::map<int, Probe*> arrays;
    Probe* values = nullptr;
};

} // namespace

TEST_F(PipeControl, ContactsAreNumberedOnceAndPropertiesPersistByName) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Контроль трубопровода"));
    TestHost::Component& d = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, d);
    // Fifteen entries with lowest key 1 and highest 15 leave no room for a gap in the numbering.
    ASSERT_EQ(pins.size(), 15u);
    EXPECT_EQ(pins.begin()->first, 1);
    EXPECT_EQ(pins.rbegin()->first, 15);
    EXPECT_EQ(pins.at(11).name, QStringLiteral("Seismo data"));
    EXPECT_EQ(pins.at(11).contactType, 28);
    EXPECT_EQ(pins.at(12).name, QStringLiteral("Epicenter"));
    EXPECT_EQ(pins.at(15).kind, CONTACT_MANAGER);
    EXPECT_EQ(pins.at(14).name, QStringLiteral("Envelope"));
    EXPECT_EQ(pins.at(9).contactType, OUT_STRING);
    EXPECT_TRUE(host.get(*c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Контроль трубных секций_")));

    // A new control starts with saving on (the run-start test sees 300 sent as 1), so the false
    // read back after Load must have come from the bag.
    host.put(*c, ID_SAVE, Variant(false));
    host.put(*c, ID_THRESHOLD, Variant(0.05f));
    PropertyBag bag;
    ASSERT_EQ(persist(*c)->Save(bag), S_OK);
    // The bag is keyed by these exact texts; changing one would leave previously saved bags
    // without a match for that property.
    EXPECT_TRUE(bag.contains(QStringLiteral("Сохранять результаты расчёта на диск")));
    EXPECT_TRUE(bag.contains(QStringLiteral("Показать результаты расчёта после сохранения")));
    EXPECT_TRUE(bag.contains(QStringLiteral("Порог ускорения")));
    TestHost::Component& other = host.create(kProgId, true);
    processPending();
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(other, ID_SAVE).toBool());
    EXPECT_TRUE(host.get(other, ID_SHOW).toBool());
    EXPECT_FLOAT_EQ(host.get(other, ID_THRESHOLD).toFloat(), 0.05f);
}

// Run start: the program, hidden, with 300/301/302; a station event and a
// region result go out in the order the program expects; a threshold changed
// while running waits for the next start, a protocol flag goes at once.
TEST_F(PipeControl, ForwardsStationEventAndRegionResultInOrder) {
    // Set before the start because the threshold is sent with the run-start parameters.
    host.put(*c, ID_THRESHOLD, Variant(0.25f));
    host.start();
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("StartProgram PipeControl"),
                                              QStringLiteral("ShowProgram 0 0"), QStringLiteral("SetParamLong 300 1"),
                                              QStringLiteral("SetParamLong 301 1"),
                                              QStringLiteral("SetParamFloat 302 0.25")}));
    const auto e = stationEvent();
    sendStructure(11, &e);
    const std::vector<QString> station = calls();
    // One text plus fourteen numbers. The name has index 14 but is sent first, which is why the
    // list below jumps from 13 to 15 and is compared from station[1] on.
    ASSERT_EQ(station.size(), 15u);
    EXPECT_EQ(station[0], QStringLiteral("SetParamText 14 ST-07"));
    const char* want[] = {"SetParamDouble 1 43.25", "SetParamDouble 2 76.95", "SetParamDouble 3 850",
                          "SetParamFloat 4 0.11",   "SetParamFloat 5 0.12",   "SetParamFloat 6 0.13",
                          "SetParamFloat 7 0.21",   "SetParamFloat 8 0.22",   "SetParamFloat 9 0.23",
                          "SetParamFloat 10 6.5",   "SetParamFloat 11 42",    "SetParamFloat 12 5.25",
                          "SetParamFloat 13 6",     "SetParamDouble 15 1234.5"};
    for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(station[i + 1], QString::fromLatin1(want[i])) << i;

    // The region's four numbers are followed by parameter 200 with value 0, which a station event
    // does not send.
    const auto r = regionResult();
    sendStructure(12, &r);
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("SetParamDouble 21 43.5"),
                                              QStringLiteral("SetParamDouble 22 77.25"),
                                              QStringLiteral("SetParamDouble 23 12.5"),
                                              QStringLiteral("SetParamFloat 24 5.5"),
                                              QStringLiteral("SetParamLong 200 0")}));

    // Records that are not what their contact takes: nothing goes out.
    auto wrongType = e;
    // Closed again after the change, so the checksum is right and the type alone can cause the
    // rejection.
    wrongType.header.type = seis::kTypeResRegion;
    ktCloseStructure(&wrongType.header);
    // The opposite case: type and size stay right and just the checksum no longer fits.
    auto badCrc = e;
    badCrc.latitude = 1;   // changed after closing
    sendStructure(11, &wrongType);
    sendStructure(11, &badCrc);
    sendStructure(12, &e);          // a station event on the region's contact
    sendStructure(11, nullptr);
    ValueRecord text = ValueRecord::text(nullptr);
    host.sendRecord(*c, 11, &text);
    EXPECT_TRUE(calls().empty());

    // Two properties change but one call is expected: the threshold is held back until the restart
    // below sends 0.5 as 302, the last of the start parameters.
    host.put(*c, ID_THRESHOLD, Variant(0.5f));
    host.put(*c, ID_SAVE, Variant(false));
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("SetParamLong 300 0")}));
    host.stop();
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("StopProgram")}));
    host.start();
    const std::vector<QString> again = calls();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), QStringLiteral("SetParamFloat 302 0.5"));
    host.stop();

    // Before the run the event is still handed on (no program takes it then).
    units().clearJournal();
    // The control is stopped, so the entries carry no program name and calls(false) is needed to
    // see them.
    sendStructure(11, &e);
    const std::vector<QString> design = calls(false);
    ASSERT_EQ(design.size(), 15u);
    EXPECT_EQ(design[0], QStringLiteral("SetParamText 14 ST-07"));
}

TEST_F(PipeControl, InputsWaitTimeShowAndClear) {
    // The fraction is cut toward zero: 12.7 becomes 12, and -3.9 further down becomes -3, not -4.
    host.sendFloat(*c, 1, 12.7f);
    host.sendLong(*c, 1, 5);       // only a float is a wait time
    host.sendLong(*c, 10, 1);      // not running: nothing
    EXPECT_EQ(calls(false), (std::vector<QString>{QStringLiteral("SetParamLong 1000 12")}));
    host.start();
    calls();
    host.sendFloat(*c, 1, -3.9f);
    // On contact 10 the value 1 shows the window, while 2 and 0 both hide it. The two values sent
    // to contact 13 produce a single clear, "SetParamLong 100 0".
    host.sendLong(*c, 10, 1);
    host.sendLong(*c, 10, 2);
    host.sendLong(*c, 10, 0);
    host.sendLong(*c, 13, 0);
    host.sendLong(*c, 13, 1);
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("SetParamLong 1000 -3"), QStringLiteral("ShowProgram 1 1"),
                                              QStringLiteral("ShowProgram 0 0"), QStringLiteral("ShowProgram 0 0"),
                                              QStringLiteral("SetParamLong 100 0")}));
    host.stop();
}

// Results by kind and subtype: arrays to their contacts (capped), the status
// text with the identifier text and as a record, progress, the end flag
// followed by a clear; anything else is dropped.
TEST_F(PipeControl, RoutesTheProgramsResults) {
    host.start();
    // Discards the run-start calls so that later checks see only what the results trigger.
    calls();
    struct Route {
        std::uint16_t subtype;
        int pin;
    };
    // Subtypes 0 to 4 map to contacts 2 to 6 in order; subtype 8 goes to contact 14.
    const Route routes[] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {8, 14}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.pin);
        // The first sample repeats the subtype, so blocks of different routes cannot be mistaken
        // for each other.
        const std::vector<float> v = {float(r.subtype), 1.5f, 2.5f};
        push(unit::Result::floats(7, r.subtype, 0, v));
        ASSERT_EQ(arrays[r.pin]->received.size(), 1u);
        EXPECT_EQ(arrays[r.pin]->received.back().floats, v);
        for (const Route& o : routes)
            if (o.pin != r.pin) EXPECT_LE(arrays[o.pin]->received.size(), 1u);
    }
    // The samples equal their indices, so the last value shows which part survives: 499999 means
    // the first 500000 are kept and the tail is cut. Floats hold whole numbers of this size
    // exactly.
    std::vector<float> big(600000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = float(i);
    push(unit::Result::floats(7, 1, 0, big));
    ASSERT_EQ(arrays[3]->received.size(), 2u);
    ASSERT_EQ(arrays[3]->received.back().floats.size(), 500000u);
    EXPECT_EQ(arrays[3]->received.back().floats.back(), 499999.0f);

    push(unit::Result::floats(7, 5, 0, {1.0f}));   // no contact for subtype 5
    push(unit::Result::floats(6, 0, 0, {1.0f}));   // another kind
    // Contact 3 rightly holds two blocks by now, its route block and the capped one, hence the
    // limit of two.
    for (const Route& r : routes) EXPECT_LE(arrays[r.pin]->received.size(), 2u);

    values->clear();
    // The status text is expected with this text appended, so it is fetched from the control
    // instead of being written out here.
    const QString help = helpOf(host, *c);
    push(unit::Result::text(7, 0, QStringLiteral("Расчёт НДС")));
    push(unit::Result::text(3, 0, QStringLiteral("не статус")));
    push(value(4, 6, 42.5f));
    push(value(4, 5, 7.0f));       // progress has subtype 6
    // Checked before the end flag is pushed, so that the clear seen next can be put down to that
    // flag alone.
    EXPECT_TRUE(calls().empty());
    push(value(3, 5, 1.0f));
    EXPECT_EQ(calls(), (std::vector<QString>{QStringLiteral("SetParamLong 100 0")}));
    std::vector<QString> texts, records;
    std::vector<float> progress;
    std::vector<std::int32_t> ends;
    // The status arrives twice on pin 6: as a record through DISPID_KUV_REFRESHDATAU with the bare
    // text, and otherwise with the help text added. Dropped results would appear as extra entries
    // in these lists.
    for (const Received& r : values->received) {
        if (r.pin == 6 && r.member == DISPID_KUV_REFRESHDATAU) records.push_back(r.text);
        else if (r.pin == 6) texts.push_back(r.text);
        else if (r.pin == 2) progress.push_back(r.asFloat());
        else if (r.pin == 4) ends.push_back(r.value);
    }
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Расчёт НДС") + help}));
    EXPECT_EQ(records, (std::vector<QString>{QStringLiteral("Расчёт НДС")}));
    EXPECT_EQ(progress, (std::vector<float>{42.5f}));
    EXPECT_EQ(ends, (std::vector<std::int32_t>{1}));
    host.stop();
}
