// The channel listener through the test host on the stepped data-server and
// steady clocks, its sound going to the recorder: the PCM of each block against
// the vectors of make_vectors.py (volume curve, gain, decimation of fast
// channels), slow channels repeated up to the device's lowest rate, the limits
// of volume and gain, the on switch's low byte, and silence with a clear log
// line for a channel that cannot be played.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>

#include <kuv/eventlog.h>
#include <kuv/registry.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Listener.1");
// These are property numbers and differ from the contact numbers used by sendFloat and sendLong:
// volume is property 1 but contact 2, gain is 2 but contact 3, the switch is 3 but contact 4.
enum : DISPID { VOLUME = 1, GAIN = 2, ACTIVATE = 3 };

struct Vectors {
    std::vector<float> samples;
    struct Case {
        float volume, gain;
        double rate;
        float maxLevel;
        std::vector<std::int16_t> pcm;   // for every sample of the table
    };
    std::vector<Case> cases;
};

const Vectors& vectors() {
    static const Vectors v = [] {
        Vectors out;
        QFile f(QStringLiteral(KUV_LISTENER_VECTORS));
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QList<QByteArray> lines = f.readAll().split('\n');
        auto numbers = [](const QByteArray& line) { return line.simplified().split(' '); };
        const int n = numbers(lines[0])[1].toInt();
        for (const QByteArray& x : numbers(lines[1])) out.samples.push_back(x.toFloat());
        const int cases = numbers(lines[2])[1].toInt();
        for (int c = 0; c < cases; ++c) {
            const auto head = numbers(lines[3 + 2 * c]);
            Vectors::Case k{head[0].toFloat(), head[1].toFloat(), head[2].toDouble(), head[3].toFloat(), {}};
            for (const QByteArray& x : numbers(lines[4 + 2 * c])) k.pcm.push_back(std::int16_t(x.toInt()));
            // A case whose PCM count differs from the table size is dropped, so pcm can be indexed
            // by any table position, and the loss shows as fewer than six cases.
            if (int(k.pcm.size()) == n) out.cases.push_back(std::move(k));
        }
        return out;
    }();
    return v;
}

class Listener : public ::testing::Test {
protected:
    // Both clocks stand still unless a test moves them: the steady clock wakes the playback
    // thread, the data server's clock brings new samples. Moving them separately makes the number
    // of played blocks predictable.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvListener"));
        setSteppedSteadyTime(true);
        server().setClock(flux::FluxClock::Stepped);
    }
    void TearDown() override {
        // Blocks go first, while the steady clock is still stepped and the configured channel
        // still exists.
        for (TestHost::Component* c : made) host.destroy(*c);
        server().configure(flux::FluxConfig::builtIn());
        setSteppedSteadyTime(false);
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }

    // One channel playing the vectors' table over and over.
    void configure(double rate, float maxLevel) {
        flux::FluxChannelConfig c;
        c.name = QStringLiteral("Звук");
        c.frequency = rate;
        c.maxLevel = maxLevel;
        // The source keeps this pointer after configure() returns; that works because the table is
        // a static object.
        const std::vector<float>* table = &vectors().samples;
        c.source = flux::makeFunction([table, rate](double t) {
            // Rounding keeps a product just under a whole number from falling back to the sample
            // before it. At 20000 Hz, t = 0.1 gives sample 2000, which is then wrapped to the
            // table's length.
            const std::int64_t n = std::llround(t * rate);
            return double((*table)[std::size_t(n % std::int64_t(table->size()))]);
        });
        flux::FluxConfig config;
        config.channels = {c};
        server().configure(config);
        server().advance(1.0);
    }
    // Returns once a playback thread is asleep on the steady clock. It waits for one sleeper, so
    // it suits tests that have no other block alive.
    TestHost::Component& make() {
        TestHost::Component& c = host.create(kProgId);
        made.push_back(&c);
        host.pushServerChannels(c);
        EXPECT_TRUE(waitForSteadySleepers(1));
        return c;
    }
    // One loop of the playback thread: 30 ms of steady time, until its next sleep begins.
    static void loop() {
        ASSERT_TRUE(waitForSteadySleepers(1));
        // The count is taken before the clock moves. Taken afterwards, it could already include
        // the new sleep, and the wait below would expect one that does not come.
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(30);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    }
    // Closes the last block made (its thread is joined).
    void closeLast() {
        host.destroy(*made.back());
        // Removed from the list so that TearDown does not destroy it a second time.
        made.pop_back();
    }
    // The recorder is not emptied here, so the counts in a test add up from loop to loop until
    // recorder.clear().
    std::vector<SoundEvent> blocks() const {
        std::vector<SoundEvent> out;
        for (SoundEvent& e : recorder.events())
            if (e.kind == SoundEvent::Samples) out.push_back(std::move(e));
        return out;
    }

    // Declared before the host, so it is destroyed after it and outlives the blocks that send it
    // sound.
    SoundRecorder recorder;
    TestHost host;
    std::vector<TestHost::Component*> made;
};

} // namespace

TEST_F(Listener, RegistersWithItsContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Прослушивание канала"));
    TestHost::Component& block = host.create(kProgId, false);
    made.push_back(&block);
    const auto& c = announced(host, block);
    ASSERT_EQ(c.size(), 5u);
    const char* names[] = {"Канал", "Громкость", "Усиление", "Вкл/Выкл"};
    const std::int32_t types[] = {IN_POLYSIGNAL, IN_SIGNAL, IN_SIGNAL, IN_BOOL};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.at(i + 1).name, QString::fromUtf8(names[i]));
        EXPECT_EQ(c.at(i + 1).contactType, types[i]);
        EXPECT_FLOAT_EQ(c.at(i + 1).y, 0.2f * float(i + 1));
    }
    EXPECT_EQ(c.at(1).description, QStringLiteral("ID сигнального канала"));
    EXPECT_EQ(c.at(5).contactType, IN_MANAGE);
    EXPECT_FLOAT_EQ(host.get(block, VOLUME).toFloat(), 50.0f);
    EXPECT_NEAR(host.get(block, GAIN).toFloat(), 0.0f, 1e-6);
    EXPECT_FALSE(host.get(block, ACTIVATE).toBool());
}

TEST_F(Listener, VolumeAndGainAreLimitedAndNotANumberIsRefused) {
    TestHost::Component& block = make();
    struct Case {
        DISPID id;
        float in, stored;
    };
    // The order of the rows matters: a NaN is accepted with S_OK but leaves the value of the row
    // before it, 75 for the volume and 6 for the gain.
    const Case cases[] = {
        {VOLUME, 150, 100}, {VOLUME, -3, 0}, {VOLUME, 75, 75}, {VOLUME, std::nanf(""), 75},
        {GAIN, 150, 100},   {GAIN, -60, -50}, {GAIN, 6, 6},   {GAIN, std::nanf(""), 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.in);
        ASSERT_EQ(host.put(block, k.id, Variant(k.in)), S_OK);
        EXPECT_NEAR(host.get(block, k.id).toFloat(), k.stored, 1e-3);
    }
    // The on switch takes the low byte: the integer 1 switches on, the float 1.0 off.
    host.sendLong(block, 4, 1);
    EXPECT_TRUE(host.get(block, ACTIVATE).toBool());
    // As a float, 1.0 has the bits 0x3F800000, whose low byte is 0; the integer 0x101 below has
    // the low byte 1 and switches on.
    host.sendFloat(block, 4, 1.0f);
    EXPECT_FALSE(host.get(block, ACTIVATE).toBool());
    host.sendLong(block, 4, 0x101);
    EXPECT_TRUE(host.get(block, ACTIVATE).toBool());
}

TEST_F(Listener, BlocksAreThePcmOfTheFormula) {
    const Vectors& v = vectors();
    ASSERT_EQ(v.cases.size(), 6u) << "listener_vectors.txt";
    const std::int64_t n = std::int64_t(v.samples.size());
    for (const Vectors::Case& k : v.cases) {
        SCOPED_TRACE(testing::Message() << k.volume << " % " << k.gain << " dB " << k.rate << " Hz");
        recorder.clear();
        configure(k.rate, k.maxLevel);
        TestHost::Component& block = make();
        host.runMode(block, true);
        host.sendFloat(block, 2, k.volume);
        host.sendFloat(block, 3, k.gain);
        host.sendLong(block, 4, 1);
        host.sendText(block, 1, QStringLiteral("Звук"));
        loop();                               // selects the channel: the play position is its time
        // Taken before the server moves on, because the block is expected to end at the play
        // position set by the first loop and not at the samples that arrive later.
        const std::int64_t newest = std::llround(server().serverTime() * k.rate);
        loop();
        EXPECT_TRUE(blocks().empty()) << "the channel has not moved on";
        server().advance(0.1);
        loop();
        const std::vector<SoundEvent> got = blocks();
        ASSERT_EQ(got.size(), 1u);
        // Above 40000 Hz only every step-th sample is played: 100000 Hz gives step 4 and a device
        // rate of 25000 Hz, so 0.1 s shrinks from 10000 samples to 2500. At 40000 Hz or less
        // nothing is skipped.
        const int step = k.rate > 40000 ? int(k.rate / 25000) : 1;
        const std::int64_t count = std::int64_t(k.rate * 0.1);
        EXPECT_EQ(got[0].sampleRate, std::uint32_t(std::lround(k.rate / step)));
        ASSERT_EQ(std::int64_t(got[0].samples.size()), count / step);
        // The block covers the 0.1 s up to and including the newest sample: at 20000 Hz with
        // newest = 20000, count is 2000 and first is 18001.
        const std::int64_t first = newest - count + 1;
        for (std::size_t i = 0; i < got[0].samples.size(); ++i) {
            // The remainder is made positive because % keeps the sign of a negative first number:
            // with a table of 8, sample -3 becomes 5.
            const std::int64_t at = ((first + std::int64_t(i) * step) % n + n) % n;
            ASSERT_EQ(got[0].samples[i], k.pcm[std::size_t(at)]) << "sample " << i;
        }
        // The next case needs a fresh block, and loop() counts the sleeps of a single thread.
        closeLast();
    }
}

TEST_F(Listener, PlaysOnlyWhileRunningAndOnAndCatchesUpAfterHalfASecond) {
    configure(20000, 1.0f);
    TestHost::Component& block = make();
    host.sendText(block, 1, QStringLiteral("звук"));   // letter case does not count
    host.sendLong(block, 4, 1);
    loop();
    server().advance(0.1);
    loop();
    EXPECT_TRUE(blocks().empty()) << "design mode";
    // The position was not moved on in design mode, so the 0.1 s that arrived meanwhile is still
    // there to be played now.
    host.runMode(block, true);
    loop();
    EXPECT_EQ(blocks().size(), 1u);
    host.sendLong(block, 4, 0);
    server().advance(0.1);
    loop();
    EXPECT_EQ(blocks().size(), 1u) << "switched off";
    // One second behind: a block, then the position jumps to the channel's time.
    host.sendLong(block, 4, 1);
    server().advance(1.0);
    loop();
    // Without the jump this second loop would play a third block, as far more than 0.1 s was left
    // after the first.
    loop();
    EXPECT_EQ(blocks().size(), 2u) << "after the jump the channel has not moved on";
    host.sendText(block, 1, QStringLiteral("Нет такого"));
    // Enough new signal for another block, so the silence comes from the unknown name.
    server().advance(0.2);
    loop();
    EXPECT_EQ(blocks().size(), 2u) << "an unknown name selects nothing";
}

TEST_F(Listener, ChannelsThatCannotBePlayedStaySilentWithALogLine) {
    struct Case {
        double rate;
        float maxLevel;
        const char* log;   // part of the event-log line; empty: plays
    };
    // At 5 Hz, 0.1 s holds half a sample, which rounds down to none. At 1000 Hz it holds 100
    // samples, and repeating each 8 times gives 800 at 8000 Hz.
    const Case cases[] = {
        {20000, 0.0f, "максимальный уровень"},
        {20000, -2.0f, "максимальный уровень"},
        {20000, std::nanf(""), "максимальный уровень"},
        {5, 1.0f, "частота"},   // under one sample in 0.1 s
        {1000, 1.0f, ""},      // slow: each sample repeated up to 8000 Hz
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rate << " Hz " << k.maxLevel);
        recorder.clear();
        clearEventLog();
        configure(k.rate, k.maxLevel);
        TestHost::Component& block = make();
        host.runMode(block, true);
        host.sendLong(block, 4, 1);
        host.sendText(block, 1, QStringLiteral("Звук"));
        loop();
        server().advance(0.1);
        loop();
        processPending();
        const auto log = eventLogRecords(QStringLiteral("KUV"));
        if (*k.log) {
            EXPECT_TRUE(blocks().empty());
            // Two loops have run by now, yet one line is expected: the message must not be
            // repeated on every pass.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].strings.join(QString()).contains(QString::fromUtf8(k.log)));
        } else {
            EXPECT_TRUE(log.empty());
            const auto got = blocks();
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].sampleRate, 8000u);
            ASSERT_EQ(got[0].samples.size(), 800u);
            for (std::size_t i = 0; i < 800; i += 8)
                for (std::size_t r = 1; r < 8; ++r) ASSERT_EQ(got[0].samples[i + r], got[0].samples[i]) << i;
        }
        closeLast();
    }
}

TEST_F(Listener, EachInstancePlaysOnItsOwnThreadJoinedAtClose) {
    configure(20000, 1.0f);
    TestHost::Component& a = make();
    // Not added to the list of made blocks, because this test destroys it itself.
    TestHost::Component& b = host.create(kProgId);
    host.pushServerChannels(b);
    for (TestHost::Component* c : {&a, &b}) {
        host.runMode(*c, true);
        host.sendLong(*c, 4, 1);
        host.sendText(*c, 1, QStringLiteral("Звук"));
    }
    ASSERT_TRUE(waitForSteadySleepers(2));
    std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(30);
    // Two new sleeps are needed, one from each thread. loop() waits for one and could return while
    // the other thread is still working.
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
    server().advance(0.1);
    begun = steadySleepsBegun();
    advanceSteadyTime(30);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
    EXPECT_EQ(blocks().size(), 2u);
    host.destroy(b);   // joined before its window goes
    EXPECT_TRUE(waitForSteadySleepers(1));
    // The count is exactly one: the thread of b has ended and that of a is still running.
    EXPECT_EQ(steadySleepersWaiting(), 1);
}
