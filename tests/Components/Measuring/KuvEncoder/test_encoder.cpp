// The encoder front-end with the encoder program of the unit service: the
// parameters it sends and when, the reset, and the displacement and speed
// channels the program makes from simulated quadrature signals, announced on
// contacts 7 and 8 once the host's list holds them.
#include <component_rig.h>

#include <Flux.h>
#include <Virtual.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.Encoder.1");
enum : DISPID {
    ID_A = 1, ID_B, ID_MARK, ID_B_ON, ID_MARK_ON, ID_PATH_ON, ID_SPEED_ON, ID_UNITS, ID_RESOLUTION, ID_AUTO, ID_LOW,
    ID_HIGH, ID_INVERT
};
using Params = std::vector<std::pair<std::int32_t, double>>;

// A square wave of 100 marks a second at 1000 Hz, 0 and 5, starting at delay.
FluxChannelConfig square(const QString& name, double delay, std::int32_t id) {
    FluxChannelConfig c;
    c.name = name;
    c.frequency = 1000;
    c.id = id;
    c.source = flux::makePulse(0.01, 0.005, 5, 0, delay);
    return c;
}

class QuadratureEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvEncoder"));
        units();
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        // Phase B a quarter period behind A (forwards) and one a quarter ahead (backwards).
        cfg.channels = {square(QStringLiteral("Фаза A"), 0, 0x201), square(QStringLiteral("Фаза Б"), 0.0025, 0x202),
                        square(QStringLiteral("Назад"), 0.0075, 0x203)};
        FluxChannelConfig mark;
        mark.name = QStringLiteral("Метка");
        mark.frequency = 1000;
        mark.id = 0x204;
        mark.source = flux::makePulse(0.25, 0.001, 5, 0, 0.1005);
        cfg.channels.push_back(mark);
        server().configure(cfg);
        server().setServerTime(1.0);
        encoder = &host.create(kProgId);
        rig = withProbe(host, *encoder, {{7, 6}, {8, 4}});
        host.pushServerChannels(*encoder);
        processPending();
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }
    std::shared_ptr<unit::EncoderProgram> program() {
        return unit::UnitService::instance().program<unit::EncoderProgram>(QString::fromLatin1(unit::kEncoderProgram));
    }
    Params sent() { return program() ? program()->params(QStringLiteral("SetParam")) : Params{}; }
    // The last value sent of each parameter.
    std::map<std::int32_t, double> sentMap() {
        std::map<std::int32_t, double> m;
        for (const auto& [n, v] : sent()) m[n] = v;
        return m;
    }
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*encoder, id, v), S_OK) << id; }
    // The server's clock and the window timers move on by ms; the program takes what came.
    void step(unsigned ms) {
        server().advance(ms / 1000.0);
        advanceSteadyTime(ms);
        processPending();
        unit::UnitService::instance().pollAll();
    }
    // The newest sample of a channel of the server.
    static float newest(const QString& name) {
        const std::int32_t i = server().indexOf(name);
        float v = std::numeric_limits<float>::quiet_NaN();
        if (i >= 0) server().readData(i, 0, server().channelTime(i), 1, &v);
        return v;
    }
    // The usual set-up: phases A and B, displacement and speed in mm at 100 marks per mm, running.
    void run(const QString& phaseB = QStringLiteral("Фаза Б")) {
        put(ID_A, Variant(QStringLiteral("Фаза A")));
        put(ID_B, Variant(phaseB));
        put(ID_RESOLUTION, Variant(std::int32_t(100)));
        put(ID_MARK_ON, Variant(false));
        step(500);
        host.start();
    }

    TestHost host;
    TestHost::Component* encoder = nullptr;
    Rig rig;
};

const Params kOrder = {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0},
                       {0, 0}, {1, 0}};

std::vector<std::int32_t> numbers(const Params& p) {
    std::vector<std::int32_t> out;
    for (const auto& [n, v] : p) out.push_back(n);
    return out;
}

} // namespace

TEST_F(QuadratureEncoder, RegistersWithItsContactsAndStoredDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Энкодер"));
    const auto& pins = announced(host, host.create(kProgId, false));
    ASSERT_EQ(pins.size(), 9u);
    const char* names[] = {"Канал A", "Канал Б", "Канал Б", "Метка", "Метка", "Сброс", "Канал x", "Канал V"};
    const std::int32_t types[] = {IN_POLYSIGNAL, IN_POLYSIGNAL, IN_BOOL, IN_POLYSIGNAL, IN_BOOL, IN_BOOL,
                                  OUT_POLYSIGNAL, OUT_POLYSIGNAL};
    for (std::int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pins.at(i + 1).name, QString::fromUtf8(names[i]));
        EXPECT_EQ(pins.at(i + 1).contactType, types[i]);
    }
    EXPECT_EQ(pins.at(9).kind, CONTACT_MANAGER);
    // A new encoder holds the stored defaults.
    EXPECT_EQ(host.get(*encoder, ID_RESOLUTION).toInt(), 250);
    EXPECT_EQ(host.get(*encoder, ID_LOW).toFloat(), -2000.0f);
    EXPECT_EQ(host.get(*encoder, ID_HIGH).toFloat(), 2000.0f);
    EXPECT_TRUE(host.get(*encoder, ID_AUTO).toBool());
    EXPECT_TRUE(host.get(*encoder, ID_B_ON).toBool());
    EXPECT_FALSE(host.get(*encoder, ID_INVERT).toBool());
    EXPECT_EQ(host.get(*encoder, ID_UNITS).toString(), QStringLiteral("мм"));
}

TEST_F(QuadratureEncoder, RunAttachesTheProgramAndSendsEveryParameterInItsOrder) {
    put(ID_A, Variant(QStringLiteral("фаза a")));        // found ignoring case at run
    put(ID_MARK, Variant(QStringLiteral("Метка")));
    put(ID_UNITS, Variant(QStringLiteral("оборот")));
    EXPECT_FALSE(program());                              // nothing before the run
    host.start();
    ASSERT_TRUE(program());
    const std::vector<unit::Call> calls = program()->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().op, QStringLiteral("Attach"));
    EXPECT_EQ(calls.front().text, QString::fromLatin1(unit::kEncoderProgram));
    EXPECT_EQ(calls.back().op, QStringLiteral("Run"));
    const Params p = sent();
    EXPECT_EQ(numbers(p), numbers(kOrder));
    const std::map<std::int32_t, double> m = sentMap();
    EXPECT_EQ(m.at(0), 0.0);      // phase A is channel 0
    EXPECT_EQ(m.at(1), -1.0);     // no phase B named: no channel
    EXPECT_EQ(m.at(2), 3.0);      // the mark
    EXPECT_EQ(m.at(3), -1.0);     // enabled (stored as -1)
    EXPECT_EQ(m.at(5), 4.0);
    EXPECT_EQ(m.at(6), 250.0);
    EXPECT_EQ(m.at(12), 2000.0);
    EXPECT_EQ(m.at(13), -2000.0);
    host.stop();
    EXPECT_EQ(program()->calls().back().op, QStringLiteral("Detach"));
}

TEST_F(QuadratureEncoder, SettersSendTheParametersOnlyWhenSomethingChanged) {
    host.start();
    struct Case {
        const char* what;
        DISPID property;
        Variant value;
        std::int32_t param;     // -1: nothing is sent
        double expected;
    };
    const std::vector<Case> cases = {
        {"unit градус", ID_UNITS, Variant(QStringLiteral("градус")), 5, 3},
        {"an unknown unit", ID_UNITS, Variant(QStringLiteral("дюйм")), 5, 0},
        {"a new resolution", ID_RESOLUTION, Variant(std::int32_t(500)), 6, 500},
        {"the same resolution", ID_RESOLUTION, Variant(std::int32_t(500)), -1, 0},
        {"a low threshold within 5e-5", ID_LOW, Variant(-2000.05f), -1, 0},
        {"a new low threshold", ID_LOW, Variant(-1.5f), 13, -1.5},
        {"a new high threshold", ID_HIGH, Variant(1.5f), 12, 1.5},
        {"inversion on", ID_INVERT, Variant(true), 10, -1},
        {"inversion on again", ID_INVERT, Variant(true), -1, 0},
        {"automatic threshold off", ID_AUTO, Variant(false), 11, 0},
        {"speed channel off", ID_SPEED_ON, Variant(false), 9, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        program()->clearCalls();
        put(k.property, k.value);
        const Params p = sent();
        if (k.param < 0) {
            EXPECT_TRUE(p.empty());
            continue;
        }
        ASSERT_EQ(numbers(p), numbers(kOrder));
        EXPECT_EQ(sentMap().at(k.param), k.expected);
    }
    // The enable contacts take the word as it comes; the reset goes at once.
    program()->clearCalls();
    host.sendLong(*encoder, 3, 0);
    EXPECT_EQ(sentMap().at(3), 0.0);
    program()->clearCalls();
    host.sendLong(*encoder, 6, 5);
    EXPECT_EQ(sent(), (Params{{7, 0.0}}));
    // Not attached: the reset has no effect and nothing breaks.
    host.stop();
    program()->clearCalls();
    host.sendLong(*encoder, 6, 1);
    EXPECT_TRUE(program()->calls().empty());
}

TEST_F(QuadratureEncoder, ANewPhaseAChannelIsResolvedHalfASecondLater) {
    host.start();
    put(ID_A, Variant(QStringLiteral("Фаза A")));
    program()->clearCalls();
    step(499);
    EXPECT_TRUE(sent().empty());
    step(1);
    EXPECT_EQ(sentMap().at(0), 0.0);
    // The same name again starts no timer; a name the list lacks changes nothing.
    put(ID_B, Variant(QStringLiteral("Назад")));
    step(500);
    program()->clearCalls();
    host.sendText(*encoder, 2, QStringLiteral("Назад;"));
    host.sendText(*encoder, 4, QStringLiteral("Нет такого"));
    step(500);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(host.get(*encoder, ID_MARK).toString(), QStringLiteral("Нет такого"));
}

TEST_F(QuadratureEncoder, TheProgramMakesTheDerivedChannelsAndTheyAreAnnounced) {
    run();
    auto p = program();
    ASSERT_TRUE(p);
    step(20);
    // Not in the host's list yet: nothing announced.
    step(100);
    EXPECT_TRUE(rig.sink->received.empty());
    EXPECT_GE(server().indexOf(QStringLiteral("Перемещение Фаза A")), 0);
    host.pushServerChannels(*encoder);
    step(100);
    ASSERT_EQ(rig.sink->received.size(), 2u);
    std::map<std::int32_t, Received> byPin;
    for (const Received& r : rig.sink->received) byPin[r.pin] = r;
    const std::int32_t pathId = server().channel(server().indexOf(QStringLiteral("Перемещение Фаза A")))->config.id;
    const std::int32_t speedId = server().channel(server().indexOf(QStringLiteral("Скорость Фаза A")))->config.id;
    EXPECT_EQ(byPin.at(6).text, QStringLiteral("Перемещение Фаза A;"));
    EXPECT_EQ(byPin.at(6).value, pathId);
    EXPECT_EQ(byPin.at(6).type, VT_KUV_TEXT2);
    EXPECT_EQ(byPin.at(4).text, QStringLiteral("Скорость Фаза A;"));
    EXPECT_EQ(byPin.at(4).value, speedId);
    step(1000);
    EXPECT_EQ(rig.sink->received.size(), 2u);    // once each

    // 100 marks a second at 100 marks per mm: 1 mm a second.
    const std::int64_t before = p->count();
    for (int i = 0; i < 10; ++i) step(100);
    EXPECT_EQ(p->count() - before, 100);
    EXPECT_NEAR(newest(QStringLiteral("Перемещение Фаза A")), float(p->count()) / 100.0f, 1e-4f);
    EXPECT_NEAR(newest(QStringLiteral("Скорость Фаза A")), 1.0f, 0.11f);
    EXPECT_EQ(server().channel(server().indexOf(QStringLiteral("Скорость Фаза A")))->config.unit, QStringLiteral("мм/с"));
    // The reset starts the count again.
    host.sendLong(*encoder, 6, 1);
    EXPECT_EQ(p->count(), 0);
}

TEST_F(QuadratureEncoder, DirectionFollowsPhaseBAndTheInversion) {
    struct Case {
        const char* phaseB;
        bool invert;
        std::int64_t marks;
    };
    for (const Case& k : {Case{"Фаза Б", false, 50}, Case{"Назад", false, -50}, Case{"Назад", true, 50}}) {
        SCOPED_TRACE(std::string(k.phaseB) + (k.invert ? " inverted" : ""));
        run(QString::fromUtf8(k.phaseB));
        put(ID_INVERT, Variant(k.invert));
        step(20);
        step(100);    // the automatic thresholds have learnt the signal's range
        const std::int64_t before = program()->count();
        for (int i = 0; i < 5; ++i) step(100);
        EXPECT_EQ(program()->count() - before, k.marks);
        host.stop();
    }
}

TEST_F(QuadratureEncoder, TheMarkSetsTheCountToZero) {
    put(ID_MARK, Variant(QStringLiteral("Метка")));
    run();
    put(ID_MARK_ON, Variant(true));
    step(20);
    // Marks at 0.1005 + k/4 s of server time (from 1.0: at 1.1005, 1.3505, ...).
    while (server().serverTime() < 1.3) step(20);
    EXPECT_LT(program()->count(), 25);
}

TEST_F(QuadratureEncoder, ADisabledDerivedChannelIsNotAwaited) {
    run();
    put(ID_SPEED_ON, Variant(false));
    step(20);
    step(100);
    host.pushServerChannels(*encoder);
    step(100);
    step(100);
    ASSERT_EQ(rig.sink->received.size(), 1u);
    EXPECT_EQ(rig.sink->received[0].pin, 6);
    EXPECT_EQ(server().indexOf(QStringLiteral("Скорость Фаза A")) >= 0, true);   // the program still makes it
}

TEST_F(QuadratureEncoder, ManualThresholdsDecideWhatAMarkIs) {
    struct Case {
        float low, high;
        std::int64_t marks;
    };
    // The square wave goes from 0 to 5: a low threshold below 0 or a high one above 5 finds no edge.
    for (const Case& k : {Case{1, 4, 50}, Case{0.5f, 4.9f, 50}, Case{-1, 4, 0}, Case{6, 7, 0}}) {
        SCOPED_TRACE(testing::Message() << k.low << " " << k.high);
        run();
        put(ID_AUTO, Variant(false));
        put(ID_LOW, Variant(k.low));
        put(ID_HIGH, Variant(k.high));
        EXPECT_EQ(program()->lowThreshold(), k.low);
        EXPECT_EQ(program()->highThreshold(), k.high);
        step(20);
        step(100);
        const std::int64_t before = program()->count();
        for (int i = 0; i < 5; ++i) step(100);
        EXPECT_EQ(program()->count() - before, k.marks);
        host.stop();
    }
}
