// How the channel meters pick a channel by name, one table across several of
// the family's modules: the first name of a ";"-list counts; the listener and the
// current level ignore letter case and take the first channel of that name, the
// four-channel synchronizer matches exactly; an unknown or empty name selects
// nothing, also when the host's list holds a channel of identifier 0 at position
// 0, which a name can still select. Each module shows its channel in its own way:
// the level of the channel's constant, the PCM it plays, the time of the first
// sample of a pass (one sample period after the pass's start, by the channel's rate).
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>

#include <kuv/sound.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

struct Chan {
    const char* name;
    std::int32_t id;
    double rate;
    float level;
};
// Position 0 is a channel of identifier 0.
const Chan kChannels[] = {
    {"Ноль", 0, 1000, 5.0f},
    {"Канал А", 11, 1250, 1.0f},
    {"Канал Б", 12, 1600, 2.0f},
    {"КАНАЛ Б", 13, 2000, 3.0f},
};
constexpr float kMaxLevel = 10.0f;

class ChannelSelection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvSynchro4ch", "KuvListener", "KuvCurrenlLevel"})
            registerComponentModule(QString::fromUtf8(m));
        setSteppedSteadyTime(true);
        flux::FluxConfig config;
        for (const Chan& c : kChannels) {
            flux::FluxChannelConfig f;
            f.name = QString::fromUtf8(c.name);
            f.id = 100 + c.id;   // the server's own; the host pushes the identifiers above
            f.frequency = c.rate;
            f.maxLevel = kMaxLevel;
            f.source = flux::makeConstant(c.level);
            config.channels.push_back(f);
        }
        server().setClock(flux::FluxClock::Stepped);   // first: the configuration then starts the clock at 0
        server().configure(config);
        server().advance(1.0);
    }
    void TearDown() override {
        server().configure(flux::FluxConfig::builtIn());
        setSteppedSteadyTime(false);
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }
    void push(const TestHost::Component& c) {
        std::vector<TestHost::Channel> list;
        for (const Chan& k : kChannels)
            list.push_back({QString::fromUtf8(k.name), k.id, QString(), float(k.rate), 1.0f, 0});
        host.pushChannels(c, list);
    }
    // Steady time for the two threads (listener, level) and the window timers: each
    // thread makes one loop.
    static void step(std::uint64_t ms) {
        ASSERT_TRUE(waitForSteadySleepers(2));
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(ms);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
        processPending(10);
    }

    SoundRecorder recorder;
    TestHost host;
};

// The channel (index into kChannels) a level, a PCM sample or a rate shows; -1 none.
int byLevel(float v) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(v - kChannels[i].level) < 1e-3f) return i;
    return -1;
}
int byPcm(std::int16_t s) {
    for (int i = 0; i < 4; ++i)
        if (s == std::int16_t(kChannels[i].level / kMaxLevel * 32768.0f)) return i;
    return -1;
}
int byPeriod(double period) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(period - 1.0 / kChannels[i].rate) < 1e-5) return i;
    return -1;
}

} // namespace

TEST_F(ChannelSelection, OneRuleAcrossTheModules) {
    struct Case {
        const char* text;
        int ignoringCase;   // the channel the listener and the current level take
        int exact;          // the channel the synchronizer takes
    };
    const Case cases[] = {
        {"Канал А", 1, 1},
        {"канал а", 1, -1},
        {"КАНАЛ Б", 2, 3},              // ignoring case, the first channel of that name
        {"Канал Б;Канал А", 2, 2},      // the first name counts
        {"Нет такого;Канал А", -1, -1},
        {"Нет такого", -1, -1},         // not the identifier-0 channel
        {"", -1, -1},
        {"Ноль", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const QString text = QString::fromUtf8(k.text);
        recorder.clear();
        Rig level = makeRig(host, QStringLiteral("KuvCurrenlLevelCtrl.1"), 2, 8);
        Rig synchro = makeRig(host, QStringLiteral("Kuv.Synchro4ch.1"), 6, 8);
        TestHost::Component& listener = host.create(QStringLiteral("Kuv.Listener.1"));
        for (const TestHost::Component* c : {level.block, synchro.block, &listener}) push(*c);
        host.start();
        for (const TestHost::Component* c : {level.block, synchro.block, &listener}) host.sendText(*c, 1, text);
        host.sendFloat(*synchro.block, 2, 0.5f);   // every level crosses at the first sample
        host.sendLong(listener, 4, 1);
        const double start = server().serverTime();
        step(100);   // the listener takes its channel's time as its play position, the synchronizer its names
        host.sendLong(*synchro.block, 4, 1);      // fewer than four names: started by hand
        level.sink->clear();
        synchro.sink->clear();
        server().advance(0.2);
        step(100);

        // The current level: the constant's level, or a bad value without a channel.
        ASSERT_FALSE(level.sink->received.empty());
        const Received& l = level.sink->received.back();
        EXPECT_EQ(l.type == VT_KUV_FLOAT ? byLevel(l.asFloat()) : -1, k.ignoringCase) << "current level";
        // The listener: one block of the constant's PCM, or none.
        int heard = -1;
        for (const SoundEvent& e : recorder.events())
            if (e.kind == SoundEvent::Samples && !e.samples.empty()) heard = byPcm(e.samples[0]);
        EXPECT_EQ(heard, k.ignoringCase) << "listener";
        // The synchronizer: the first sample of the pass comes one sample period after its start.
        int timed = -1;
        for (const Received& r : synchro.sink->received)
            if (r.pin == 8) timed = byPeriod(double(r.asFloat()) - start);
        EXPECT_EQ(timed, k.exact) << "synchronizer";

        host.stop();
        for (TestHost::Component* c : {level.block, level.sinkComponent, synchro.block, synchro.sinkComponent, &listener})
            host.destroy(*c);
    }
}
