// The instruments read through their measuring programs (PSM-2010 power supply,
// HLE_ID micrometer, BP05MC scales) against the simulated programs: the calls
// each makes at run start, on changes and at stop, nothing while no unit is
// attached, the readings on their contacts, and two instances side by side.
#include <component_rig.h>

#include <Instruments.h>
#include <MeasurePrograms.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// The SetParam and Run calls a program got, as "SetParam i v" / "Run f".
std::vector<QString> paramCalls(const std::shared_ptr<unit::Program>& p) {
    std::vector<QString> out;
    if (!p) return out;
    for (const unit::Call& c : p->calls())
        if (c.op == QLatin1String("SetParam") || c.op == QLatin1String("Run"))
            out.push_back(QStringLiteral("%1 %2 %3").arg(c.op).arg(c.index).arg(c.value, 0, 'g', 12));
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

class UnitInstruments : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvPSM2010", "KuvHLE_ID", "KuvBP05MC"}) registerComponentModule(QString::fromLatin1(m));
        units().reset();
        units().setManualClock(0);
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        setSteppedSteadyTime(false);
        units().reset();
    }
    // Steady time and the service clock move on by ms; due timers and programs run.
    void step(unsigned ms) {
        advanceSteadyTime(ms);
        service().advance(ms / 1000.0);
        processPending();
        service().pollAll();
        processPending();
    }
    // (units() registers the measuring programs again; this does not)
    static unit::UnitService& service() { return unit::UnitService::instance(); }
    static std::shared_ptr<unit::Program> newest(const char* name) {
        return unit::UnitService::instance().program(QString::fromLatin1(name));
    }
    TestHost host;
};

} // namespace

TEST_F(UnitInstruments, RegisterWithTheirContacts) {
    struct Case {
        const char* progId;
        const char* display;
        std::vector<std::int32_t> types;   // contact types in order; the manager contact last when present
        bool manager;
    };
    const Case cases[] = {
        {"Kuv.PSM2010.1", "Источник питания PSM-2010", {IN_SIGNAL, IN_SIGNAL, IN_BOOL, OUT_SIGNAL, OUT_SIGNAL}, true},
        {"Kuv.HLE_ID.1", "Микрометр HLE-ID", {OUT_SIGNAL}, false},
        {"Kuv.BP05MC.1", "Весы BP05mc", {OUT_SIGNAL}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(c.progId));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(c.display));
        const auto& pins = announced(host, host.create(QString::fromLatin1(c.progId), false));
        ASSERT_EQ(pins.size(), c.types.size() + (c.manager ? 1 : 0));
        for (std::size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(pins.at(std::int32_t(i + 1)).contactType, c.types[i]);
        if (c.manager) EXPECT_EQ(pins.at(std::int32_t(c.types.size() + 1)).kind, CONTACT_MANAGER);
    }
}

TEST_F(UnitInstruments, PowerSupplySendsWaitingParametersInOrderAndOnlyChangesWhileRunning) {
    TestHost::Component& psu = host.create(QStringLiteral("Kuv.PSM2010.1"));
    // Before any run the value waits: no unit is attached.
    host.sendFloat(psu, 1, 12.5f);
    EXPECT_FALSE(newest(unit::kPsm2010Program));
    host.start();
    auto p = newest(unit::kPsm2010Program);
    ASSERT_TRUE(p);
    EXPECT_EQ(paramCalls(p), list({"SetParam 0 12.5", "SetParam 1 0", "SetParam 2 0", "SetParam 13 1", "Run 0 0"}));

    struct Change {
        const char* what;
        std::function<void()> act;
        std::vector<QString> calls;
    };
    const Change changes[] = {
        {"current limit", [&] { host.sendFloat(psu, 2, 0.75f); }, list({"SetParam 1 0.75"})},
        {"switch as a logic value", [&] { host.sendLong(psu, 3, 1); }, list({"SetParam 2 1"})},
        // The raw bits of a float reach the program as an integer.
        {"switch as a float", [&] { host.sendFloat(psu, 3, 1.0f); }, list({"SetParam 2 1065353216"})},
        {"survey off", [&] { host.put(psu, 1, Variant(false)); }, list({"SetParam 13 0"})},
        {"survey on", [&] { host.put(psu, 1, Variant(true)); }, list({"SetParam 13 -1"})},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        p->clearCalls();
        c.act();
        EXPECT_EQ(paramCalls(p), c.calls);
    }
    EXPECT_TRUE(host.get(psu, 1).toBool());

    // After a stop every parameter goes out again, with the values last set.
    host.stop();
    host.start();
    p = newest(unit::kPsm2010Program);
    EXPECT_EQ(paramCalls(p),
              list({"SetParam 0 12.5", "SetParam 1 0.75", "SetParam 2 1065353216", "SetParam 13 -1", "Run 0 0"}));
    host.stop();
}

TEST_F(UnitInstruments, PowerSupplyReadingsReachItsOutputs) {
    TestHost::Component& psu = host.create(QStringLiteral("Kuv.PSM2010.1"));
    Rig rig = withProbe(host, psu, {{4, 1}, {5, 2}});
    host.sendFloat(psu, 1, 5.0f);
    host.sendFloat(psu, 2, 1.0f);
    host.sendLong(psu, 3, 1);
    host.start();
    auto p = std::dynamic_pointer_cast<unit::Psm2010Program>(newest(unit::kPsm2010Program));
    ASSERT_TRUE(p);
    p->setLoad(10.0);
    step(600);
    ASSERT_TRUE(rig.sink->last(1));
    ASSERT_TRUE(rig.sink->last(2));
    EXPECT_FLOAT_EQ(rig.sink->last(1)->asFloat(), 5.0f);
    EXPECT_FLOAT_EQ(rig.sink->last(2)->asFloat(), 0.5f);
    // A load the current limit holds: the voltage falls.
    p->setLoad(2.0);
    step(600);
    EXPECT_FLOAT_EQ(rig.sink->last(1)->asFloat(), 2.0f);
    EXPECT_FLOAT_EQ(rig.sink->last(2)->asFloat(), 1.0f);
    host.stop();
}

TEST_F(UnitInstruments, MissingProgramLeavesEachSilent) {
    for (const char* name : {unit::kPsm2010Program, unit::kHleIdProgram, unit::kBp05mcProgram})
        service().unregisterProgram(unit::Kind::Unit, QString::fromLatin1(name));
    TestHost::Component& psu = host.create(QStringLiteral("Kuv.PSM2010.1"));
    TestHost::Component& mic = host.create(QStringLiteral("Kuv.HLE_ID.1"));
    TestHost::Component& scales = host.create(QStringLiteral("Kuv.BP05MC.1"));
    Rig a = withProbe(host, psu, {{4, 1}});
    Rig b = withProbe(host, mic, {{1, 1}});
    Rig c = withProbe(host, scales, {{1, 1}});
    host.start();
    host.sendFloat(psu, 1, 3.0f);
    host.put(mic, 1, Variant(std::int32_t(4)));
    step(4000);
    // No program ran, and the probes got no reading (only the answers to their own pulls, zeros).
    for (const char* name : {unit::kPsm2010Program, unit::kHleIdProgram, unit::kBp05mcProgram})
        EXPECT_TRUE(service().programs(QString::fromLatin1(name)).empty()) << name;
    for (Rig* r : {&a, &b, &c})
        for (const Received& v : r->sink->received) EXPECT_EQ(v.value, 0);
    host.stop();
    // The program back: the waiting value goes out at the next run.
    units().restoreBuiltInPrograms();
    unit::registerMeasurePrograms(units());
    host.start();
    EXPECT_EQ(paramCalls(newest(unit::kPsm2010Program)).front(), QStringLiteral("SetParam 0 3"));
    host.stop();
}

TEST_F(UnitInstruments, MicrometerSendsItsPortAtRunAndOnEachSetWhileAttached) {
    TestHost::Component& mic = host.create(QStringLiteral("Kuv.HLE_ID.1"));
    Rig rig = withProbe(host, mic, {{1, 1}});
    host.put(mic, 1, Variant(std::int32_t(-2)));    // any number, unchecked; nothing goes out yet
    host.put(mic, 1, Variant(std::int32_t(1)));
    host.start();
    auto p = newest(unit::kHleIdProgram);
    ASSERT_TRUE(p);
    EXPECT_EQ(paramCalls(p), list({"SetParam 1 0", "SetParam 0 1", "SetParam 1 1", "Run 0 0"}));
    p->clearCalls();
    host.put(mic, 1, Variant(std::int32_t(3)));
    EXPECT_EQ(paramCalls(p), list({"SetParam 1 0", "SetParam 0 3", "SetParam 1 1"}));
    EXPECT_EQ(host.get(mic, 1).toInt(), 3);
    std::dynamic_pointer_cast<unit::SingleReadingProgram>(p)->setValue(7.25f);
    step(300);
    ASSERT_TRUE(rig.sink->last(1));
    EXPECT_FLOAT_EQ(rig.sink->last(1)->asFloat(), 7.25f);
    host.stop();
}

TEST_F(UnitInstruments, ScalesStartTheirUnitThreeSecondsAfterTheRunOnce) {
    TestHost::Component& scales = host.create(QStringLiteral("Kuv.BP05MC.1"));
    Rig rig = withProbe(host, scales, {{1, 1}});
    host.start();
    auto p = newest(unit::kBp05mcProgram);
    ASSERT_TRUE(p);
    step(2999);
    EXPECT_TRUE(paramCalls(p).empty());
    step(1);
    EXPECT_EQ(paramCalls(p), list({"Run 0 0"}));
    step(3000);
    EXPECT_EQ(paramCalls(p).size(), 1u);
    ASSERT_TRUE(rig.sink->last(1));
    EXPECT_FLOAT_EQ(rig.sink->last(1)->asFloat(), 0.25f);
    host.stop();

    // A stop before the start disarms it: no Run reaches the detached unit.
    host.start();
    p = newest(unit::kBp05mcProgram);
    step(1000);
    host.stop();
    step(5000);
    EXPECT_TRUE(paramCalls(p).empty());
}

TEST_F(UnitInstruments, TwoInstancesEachTakeTheirOwnUnitsData) {
    TestHost::Component& first = host.create(QStringLiteral("Kuv.HLE_ID.1"));
    TestHost::Component& second = host.create(QStringLiteral("Kuv.HLE_ID.1"));
    Rig a = withProbe(host, first, {{1, 1}});
    Rig b = withProbe(host, second, {{1, 1}});
    host.start();
    const auto programs = service().programs(QString::fromLatin1(unit::kHleIdProgram));
    ASSERT_EQ(programs.size(), 2u);
    std::dynamic_pointer_cast<unit::SingleReadingProgram>(programs[0])->setValue(1.5f);
    std::dynamic_pointer_cast<unit::SingleReadingProgram>(programs[1])->setValue(2.5f);
    step(300);
    ASSERT_TRUE(a.sink->last(1));
    ASSERT_TRUE(b.sink->last(1));
    // Each probe got exactly one value per publication, from its own program.
    std::vector<float> av, bv;
    for (const Received& r : a.sink->received) av.push_back(r.asFloat());
    for (const Received& r : b.sink->received) bv.push_back(r.asFloat());
    EXPECT_EQ(av, std::vector<float>({1.5f}));
    EXPECT_EQ(bv, std::vector<float>({2.5f}));
    host.stop();
}
