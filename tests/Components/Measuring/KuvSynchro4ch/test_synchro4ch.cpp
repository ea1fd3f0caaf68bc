// The four-channel synchronizer through the test host on the stepped data-server
// and steady clocks: its contacts, the first crossing of each channel per pass
// (raw samples, and ten-sample sums of absolute values cut at the block's end),
// channels that are not found stay silent, the pulse, and what it persists.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>

#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Synchro4ch.1");
constexpr double kRate = 1000.0;
enum : DISPID { SYNCHRO_IMPULSE = 1, ABS_INPUT = 2, JUST_FIRST = 3, REQUEST_TIME = 4 };

// A level that switches from `before` to `after` at sample `at` of a 1000 Hz channel.
std::shared_ptr<flux::FluxSource> stepAt(std::int64_t at, double before, double after) {
    return flux::makeFunction([=](double t) { return std::llround(t * kRate) >= at ? after : before; });
}

flux::FluxChannelConfig channel(const char* name, std::shared_ptr<flux::FluxSource> source) {
    flux::FluxChannelConfig c;
    c.name = QString::fromUtf8(name);
    c.frequency = kRate;
    c.source = std::move(source);
    return c;
}

class Synchro4ch : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSynchro4ch"));
        setSteppedSteadyTime(true);
        server().setClock(flux::FluxClock::Stepped);
    }
    void TearDown() override {
        server().configure(flux::FluxConfig::builtIn());
        setSteppedSteadyTime(false);
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }

    // The block with a probe on its pulse (5 -> 4) and the four time contacts (6-9 -> 8).
    Rig make(const std::vector<flux::FluxChannelConfig>& channels) {
        flux::FluxConfig config;
        config.channels = channels;
        server().configure(config);
        server().advance(1.0);
        Rig r = makeRig(host, kProgId, {{5, 4}, {6, 8}, {7, 8}, {8, 8}, {9, 8}});
        host.pushServerChannels(*r.block);
        return r;
    }
    void steady(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 10) {
            advanceSteadyTime(10);
            processPending();
        }
    }
    TestHost host;
};

// What reached probe contact 8, in order: (value as float, type).
std::vector<float> floatsAt(const Probe& p, std::int32_t pin) {
    std::vector<float> out;
    for (const Received& v : p.received)
        if (v.pin == pin && v.member == 227) out.push_back(v.asFloat());
    return out;
}

} // namespace

TEST_F(Synchro4ch, RegistersWithItsContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Синхронизатор 4-х канальный"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);

    auto& block = host.create(kProgId, false);
    const auto& c = announced(host, block);
    struct Pin {
        std::int32_t number;
        const char* name;
        std::int32_t kind, type;
        float x, y;
    };
    const Pin pins[] = {
        {1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0.2f},   {2, "Ц.полосы", CONTACT_INPUT, IN_SIGNAL, 0, 0.4f},
        {3, "Ш.полосы", CONTACT_INPUT, IN_SIGNAL, 0, 0.6f},    {4, "Вкл/выкл", CONTACT_INPUT, IN_BOOL, 0, 0.8f},
        {5, "Импульс", CONTACT_OUTPUT, OUT_BOOL, 1, 0.125f},   {6, "Время", CONTACT_OUTPUT, OUT_SIGNAL, 1, 0.25f},
        {7, "Время", CONTACT_OUTPUT, OUT_SIGNAL, 1, 0.375f},   {8, "Время", CONTACT_OUTPUT, OUT_SIGNAL, 1, 0.5f},
        {9, "Время", CONTACT_OUTPUT, OUT_SIGNAL, 1, 0.625f},   {10, "Данные", CONTACT_OUTPUT, OUT_PARRAY, 1, 0.75f},
        {11, "t данных", CONTACT_OUTPUT, OUT_PARRAY, 1, 0.875f}, {12, "", CONTACT_MANAGER, IN_MANAGE, 0.5f, 1.0f},
    };
    ASSERT_EQ(c.size(), std::size(pins));
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(c.at(p.number).name, QString::fromUtf8(p.name));
        EXPECT_EQ(c.at(p.number).kind, p.kind);
        EXPECT_EQ(c.at(p.number).contactType, p.type);
        EXPECT_FLOAT_EQ(c.at(p.number).x, p.x);
        EXPECT_FLOAT_EQ(c.at(p.number).y, p.y);
    }
    EXPECT_EQ(c.at(5).description, QStringLiteral("На выходе получаем импульс\nДа - больше.\nНет - меньше."));
    EXPECT_EQ(c.at(10).valueKind, 101);

    EXPECT_FALSE(host.get(block, ABS_INPUT).toBool());
    EXPECT_FALSE(host.get(block, JUST_FIRST).toBool());
    EXPECT_EQ(host.get(block, REQUEST_TIME).toInt(), 0);
    EXPECT_EQ(SendMessage(block.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);

    PropertyBag bag;
    ASSERT_EQ(persist(block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Ширина полосы"))->toFloat(), 0.05f);
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 1);
    for (const char* name : {"Центральное значение полосы", "Тип фронта", "Брать входные данные по модулю",
                             "Синхронизироваться только по первому значению"})
        EXPECT_TRUE(bag.find(QString::fromUtf8(name))) << name;
}

TEST_F(Synchro4ch, EachChannelSendsTheTimeOfItsFirstSampleAtTheBandCentre) {
    // Server time 1.0 s (sample 1000) when the comparison starts; the first pass reads
    // samples 1001 to 1100. a steps to 1 at 1020, b to 2 at 1050, c to -1 at 1090, d is 0.2.
    struct Case {
        bool abs;
        float centre;
        std::vector<float> times;   // in channel order, silent channels left out
    };
    const Case cases[] = {
        {false, 0.5f, {1.020f, 1.050f}},            // raw samples: c goes the wrong way, d stays below
        {true, 5.0f, {1.015f, 1.043f, 1.085f}},     // ten absolute samples: 5 ones, 3 twos; d sums to 2
        {true, 1.5f, {1.012f, 1.041f, 1.082f, 1.001f}},    // two ones, one two; d sums to 2.0
        {false, 3.0f, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.abs << " " << k.centre);
        Rig r = make({channel("a", stepAt(1020, 0, 1)), channel("b", stepAt(1050, 0, 2)),
                      channel("c", stepAt(1090, 0, -1)), channel("d", flux::makeConstant(0.2))});
        ASSERT_EQ(host.put(*r.block, ABS_INPUT, Variant(k.abs)), S_OK);
        host.runMode(*r.block, true);
        host.sendFloat(*r.block, 2, k.centre);
        host.sendText(*r.block, 1, QStringLiteral("a;b;c;d"));
        steady(20);   // all four found: the comparison starts at 100 ms
        server().advance(0.1);
        steady(100);
        const std::vector<float> got = floatsAt(*r.sink, 8);
        ASSERT_EQ(got.size(), k.times.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.times[i], 1e-6) << i;
        host.runMode(*r.block, false);
        host.destroy(*r.block);
    }
}

TEST_F(Synchro4ch, TenSampleSumsStopAtTheEndOfTheBlockAndUnfoundChannelsStaySilent) {
    // a: all ones; b: ones only in the last three samples of the second pass; c is not on the server.
    Rig r = make({channel("a", flux::makeConstant(1)), channel("b", stepAt(1198, 0, 1)),
                  channel("d", flux::makeConstant(1))});
    ASSERT_EQ(host.put(*r.block, ABS_INPUT, Variant(true)), S_OK);
    host.start();
    host.sendFloat(*r.block, 2, 5.0f);
    host.sendText(*r.block, 1, QStringLiteral("a;b;c;d"));
    steady(20);
    host.sendLong(*r.block, 4, 1);   // three of four found: the comparator is started by hand
    server().advance(0.1);
    steady(100);
    std::vector<float> first = floatsAt(*r.sink, 8);
    ASSERT_EQ(first.size(), 2u) << "a and d; b below, c not found";
    EXPECT_NEAR(first[0], 1.001, 1e-6) << "the first sample of the block";

    // Pass 2 ends with three ones on b: a sum cut at the block's end stays at 3.
    r.sink->clear();
    server().advance(0.1);
    steady(100);
    EXPECT_EQ(floatsAt(*r.sink, 8).size(), 2u);
    // Pass 3: b's sum reaches 5 at its first sample (ones from 1198 on).
    r.sink->clear();
    server().advance(0.1);
    steady(100);
    std::vector<float> third = floatsAt(*r.sink, 8);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_NEAR(third[1], 1.201, 1e-6);
}

TEST_F(Synchro4ch, ThePulseCarriesTheFirstChannelsTime) {
    Rig r = make({channel("a", flux::makeConstant(0)), channel("b", flux::makeConstant(0))});
    ASSERT_EQ(host.call(*r.block, SYNCHRO_IMPULSE, {}), S_OK);
    EXPECT_TRUE(r.sink->received.empty()) << "no channel yet";
    host.start();
    host.sendText(*r.block, 1, QStringLiteral("b"));
    steady(20);
    ASSERT_EQ(host.call(*r.block, SYNCHRO_IMPULSE, {}), S_OK);
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].pin, 4);
    EXPECT_EQ(r.sink->received[0].value, 1);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(r.sink->received[1].pin, 8);
    EXPECT_NEAR(r.sink->received[1].asFloat(), 1.0, 1e-6);
    EXPECT_EQ(r.sink->received[1].type, VT_KUV_FLOAT);
}
