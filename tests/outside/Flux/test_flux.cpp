// The data server through its client control and the CDFlux wrapper, as
// components reach it: channels, decimated samples, clock, output channels,
// devices, events, faults and the no-window rule.
#include <CDFlux.h>
#include <FluxCtrl.h>

#include <KuvDictionary.h>

#include <kuv/eventlog.h>
#include <pane_lines.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

using namespace kuv;
using namespace kuv::flux;

namespace {

// Records the control's events as a container does.
struct Sink : IEventSink {
    struct Ev {
        std::int32_t source;
        DISPID id;
        Variant arg;
    };
    // Kept in order of arrival. SetUp empties it after connecting, so a test sees just the events
    // raised after that point.
    std::vector<Ev> events;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        // An event without arguments is kept with an empty Variant, so args[0] is read only when
        // there is one.
        events.push_back({sourceId, id, p.count ? p.args[0] : Variant()});
    }
    // Returns copies in order of arrival, for tests that count one kind of event and don't care
    // what came between.
    std::vector<Ev> of(DISPID id) const {
        std::vector<Ev> out;
        for (const Ev& e : events)
            if (e.id == id) out.push_back(e);
        return out;
    }
};

// The phase is 0, so the sample at time t is offset + amplitude * sin(2*pi*f*t), which the sine
// test computes for itself. Fields not set here keep the defaults of FluxChannelConfig, and
// ChannelProperties checks several of those: levels of +-10, reference 1, device 1 of type 1.
FluxChannelConfig sineChannel(const QString& name, double rate, double f, double amplitude, double offset = 0) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = QStringLiteral("В");
    c.frequency = rate;
    c.source = makeSine(f, amplitude, 0, offset);
    return c;
}

// A server of known channels on a stepped clock at 10 s, and a client.
class FluxTest : public ::testing::Test {
protected:
    // The server is one object for the whole process, so its channels, faults, clock and time are
    // set afresh here, before the client connects.
    void SetUp() override {
        FluxConfig config;
        config.bufferLength = 20000;
        // The tests address channels by their place in this list: 0 is the 10 Hz sine, 1 the 160
        // Hz sine and 2 the noise.
        config.channels = {sineChannel(QStringLiteral("sine 10"), 1000, 10, 1.5, 0.25),
                           sineChannel(QStringLiteral("sine 160"), 1000, 160, 2.0)};
        FluxChannelConfig noise;
        noise.name = QStringLiteral("noise");
        noise.frequency = 1000;
        noise.source = makeNoise(0.5, 1.0, 7);
        config.channels.push_back(noise);
        // Port 0 has 8 pins, and its inputs read 0x5A until a test changes them.
        config.digitalPorts = {FluxDigitalPort{0, 8, 0x5A}};
        server().clearFaults();
        server().configure(config);
        server().setClock(FluxClock::Stepped);
        server().setServerTime(10.0);
        parent.create(0, QRect(0, 0, 200, 100), 0, 0, QStringLiteral("Компонент"));
        // The control is a child of the parent window, so destroying the parent takes the
        // control's window too. The id 1002 comes back as the source of each event.
        ASSERT_TRUE(client.Create(QString(), WS_CHILD, QRect(), parent.hwnd(), 1002, &sink));
        ASSERT_EQ(client.Connect(), FLUX_OK);
        // Events reach the sink when window messages are handled. Handling them before the list is
        // cleared keeps those of the connection from turning up later in a test.
        processPending();
        sink.events.clear();
    }
    void TearDown() override {
        // The control goes first, so the changes to the server below find no client of this test
        // to report to.
        client.DestroyControl();
        server().clearFaults();
        // Some tests leave another state behind, such as -2 or 1, and the server outlives the
        // fixture.
        server().setServerState(0);
        processPending();
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // Members are destroyed in reverse order: the client goes first, while the sink it reports to
    // and the parent of its window still exist.
    Window parent;
    Sink sink;
    CDFlux client;
};

// Frequency from the rising zero crossings, then mean and amplitude by least
// squares at that frequency over whole periods.
struct SineFit {
    // The zeros are also the answer when the block holds fewer than two rising crossings.
    double amplitude = 0, mean = 0, frequency = 0;
};
SineFit fit(const std::vector<float>& x, double rate) {
    SineFit r;
    double m = 0;
    for (float v : x) m += v;
    // This mean may be a little off when the block doesn't hold whole periods. It just places the
    // zero line for finding crossings; the mean reported is taken again below over whole periods.
    m /= double(x.size());
    std::vector<double> crossings;
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - m, b = x[i] - m;
        // Strict on one side only, so a sample lying exactly on the zero line is counted once.
        if (a < 0 && b >= 0) {
            // Straight-line interpolation between the two samples. With a = -1 and b = 3 the
            // crossing lies -1 / -4 = 0.25 of a step after sample i - 1.
            crossings.push_back((double(i - 1) + a / (a - b)) / rate);
            at.push_back(i);
        }
    }
    if (crossings.size() < 2) return r;
    // N crossings enclose N - 1 periods: 20 crossings 0.1 s apart span 1.9 s, and 19 / 1.9 gives
    // 10 Hz.
    r.frequency = double(crossings.size() - 1) / (crossings.back() - crossings.front());
    // The range runs from the first crossing up to but not including the last, so the sample that
    // starts the next period isn't counted twice. At 10 Hz and 1 kHz each period adds about 100
    // samples.
    const std::size_t from = at.front(), to = at.back();
    double s = 0, c = 0, sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += x[i];
    r.mean = sum / double(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * r.frequency * double(i) / rate;
        s += (x[i] - r.mean) * std::sin(w);
        c += (x[i] - r.mean) * std::cos(w);
    }
    // Over n samples of whole periods a sine of amplitude A gives sums of size A * n / 2, hence
    // the factor 2 / n. Joining the sine and cosine sums with hypot makes the result independent
    // of the phase.
    r.amplitude = 2.0 * std::hypot(s, c) / double(to - from);
    return r;
}

TEST_F(FluxTest, SineKeepsFrequencyAndAmplitudeAtDecadesZeroAndOne) {
    struct Case {
        std::int32_t decade;
        std::int32_t count;
    };
    // Both blocks cover 2 s: 2000 samples at 1 kHz, and 200 at the 100 Hz left after decimation by
    // ten.
    for (const Case c : {Case{0, 2000}, Case{1, 200}}) {
        SCOPED_TRACE(c.decade);
        const double rate = 1000.0 / std::pow(10.0, c.decade);
        // The fill lies far outside the signal, so samples the call failed to write would spoil
        // the mean and the amplitude.
        std::vector<float> x(static_cast<std::size_t>(c.count), -99.0f);
        const double end = client.GetChannelTime(0);
        ASSERT_EQ(client.GetChannelData(0, c.decade, end, c.count, x.data()), FLUX_OK);
        const SineFit f = fit(x, rate);
        EXPECT_NEAR(f.frequency, 10.0, 0.01);
        EXPECT_NEAR(f.amplitude, 1.5, 0.01);
        EXPECT_NEAR(f.mean, 0.25, 0.01);
        // The block ends at the time asked for: the newest sample is the one at 10 s.
        EXPECT_NEAR(x.back(), 0.25 + 1.5 * std::sin(2 * std::numbers::pi * 10 * end), 1e-4);
    }
    // What a decade's rate cannot carry is removed, not folded back.
    std::vector<float> y(200);
    // Decade 1 runs at 100 samples/s and carries up to 50 Hz. Plain picking of every tenth sample
    // would show the 160 Hz sine as a false 40 Hz one.
    ASSERT_EQ(client.GetChannelData(1, 1, 10.0, 200, y.data()), FLUX_OK);
    // Maximum and minimum both exactly zero mean that the whole block is zero, not merely small.
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0f);
    EXPECT_EQ(*std::min_element(y.begin(), y.end()), 0.0f);
    std::vector<float> z(1000);
    ASSERT_EQ(client.GetChannelData(1, 0, 10.0, 1000, z.data()), FLUX_OK);
    // Undecimated, 160 Hz is well below the 500 Hz limit. The tolerance is wider than for the 10
    // Hz sine because a period has just 6.25 samples, which makes the interpolated crossings
    // coarser.
    EXPECT_NEAR(fit(z, 1000).frequency, 160.0, 0.2);
    EXPECT_NEAR(fit(z, 1000).amplitude, 2.0, 0.02);
}

TEST_F(FluxTest, NoiseKeepsItsMeanAndLosesPowerWithDecimation) {
    for (std::int32_t decade : {0, 1, 2}) {
        SCOPED_TRACE(decade);
        // The counts fit into the 10 s that exist at this clock: 5000 raw samples for decade 0,
        // and 10000 for decades 1 and 2 (1000 * 10 and 100 * 100).
        const std::int32_t n = decade == 0 ? 5000 : decade == 1 ? 1000 : 100;
        std::vector<float> x(static_cast<std::size_t>(n));
        ASSERT_EQ(client.GetChannelData(2, decade, 10.0, n, x.data()), FLUX_OK);
        double sum = 0, sq = 0;
        for (float v : x) sum += v;
        const double mean = sum / n;
        for (float v : x) sq += (v - mean) * (v - mean);
        const double sigma = std::sqrt(sq / (n - 1));
        // The mean of k independent values has its spread divided by sqrt(k). From 0.5 this gives
        // about 0.158 at decade 1 and 0.05 at decade 2.
        const double expected = 0.5 / std::sqrt(std::pow(10.0, decade));
        // The limit is four standard errors of the mean: at decade 2 with 100 samples, 4 * 0.05 /
        // 10 = 0.02.
        EXPECT_NEAR(mean, 1.0, 4 * expected / std::sqrt(double(n)));
        EXPECT_NEAR(sigma, expected, 0.25 * expected);
    }
    // The same samples on every read.
    std::vector<float> a(100), b(100);
    // Both reads end at the same past time, so any difference would come from generating the noise
    // anew on each call.
    client.GetChannelData(2, 0, 9.0, 100, a.data());
    client.GetChannelData(2, 0, 9.0, 100, b.data());
    EXPECT_EQ(a, b);
}

TEST_F(FluxTest, SteppedClockDecidesWhatCanBeRead) {
    EXPECT_EQ(client.GetServerTime(), 10.0);
    EXPECT_DOUBLE_EQ(client.GetChannelTime(0), 10.0);
    const double start = client.GetStartTime();
    std::vector<float> x(10);
    // A block whose end lies ahead of the clock is refused as a whole, although most of its
    // samples would exist soon after 10 s.
    EXPECT_EQ(client.GetChannelData(0, 0, 10.5, 10, x.data()), FLUX_NOT_YET);
    server().advance(0.25);
    EXPECT_DOUBLE_EQ(client.GetServerTime(), 10.25);
    EXPECT_DOUBLE_EQ(client.GetChannelTime(0), 10.25);
    // At 10.25 s the end at 10.5 s is still ahead; the second step of 0.25 s reaches it exactly,
    // and that is enough.
    EXPECT_EQ(client.GetChannelData(0, 0, 10.5, 10, x.data()), FLUX_NOT_YET);
    server().advance(0.25);
    EXPECT_EQ(client.GetChannelData(0, 0, 10.5, 10, x.data()), FLUX_OK);
    // A time between two samples means the one before it.
    std::vector<float> y(10);
    // At 1 kHz 10.5004 s is sample 10500.4, which is taken down to 10500, the end of the block
    // read before.
    EXPECT_EQ(client.GetChannelData(0, 0, 10.5004, 10, y.data()), FLUX_OK);
    EXPECT_EQ(x, y);
    EXPECT_EQ(client.GetStartTime(), start);

    // Real time goes on from where the stepped clock stood.
    server().setClock(FluxClock::RealTime);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The clock stood at 10.5 s and the sleep lasts at least 30 ms, so 10.52 must be passed. The
    // upper limit is wide so that a slow machine doesn't fail the test, yet it would catch a jump
    // to the time of day.
    EXPECT_GT(client.GetServerTime(), 10.52);
    EXPECT_LT(client.GetServerTime(), 20.0);
    server().setClock(FluxClock::Stepped);
}

TEST_F(FluxTest, SamplesNoLongerOrNotYetKept) {
    // Filled with 1, so a NaN found later was written by the call.
    std::vector<float> x(30000, 1.0f);
    // The buffer keeps 20000 samples (20 s at 1 kHz): at 10 s all since 0 are there.
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10001, x.data()), FLUX_OK);
    // Older than the start: NaN in front, and the read says so.
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10005, x.data()), FLUX_PARTIAL);
    // At 1 kHz, 10001 samples ending at 10 s are samples 0 to 10000. Asking for 10005 starts at
    // sample -4, so elements 0 to 3 are NaN and element 4 is sample 0.
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[3]));
    EXPECT_FALSE(std::isnan(x[4]));
    server().advance(30.0);
    // At 40 s the buffer holds samples 20001 to 40000. One more reaches back to sample 20000,
    // which has just been dropped, and a block ending at 15 s is gone entirely, so it is an error
    // and not a partial read.
    EXPECT_EQ(client.GetChannelData(0, 0, 40.0, 20000, x.data()), FLUX_OK);
    EXPECT_EQ(client.GetChannelData(0, 0, 40.0, 20001, x.data()), FLUX_PARTIAL);
    EXPECT_EQ(client.GetChannelData(0, 0, 15.0, 100, x.data()), FLUX_TOO_OLD);
    EXPECT_EQ(client.GetBufferSize(), 20000);
    // The argument is a decade: 3 is the last one accepted, here as in GetChannelData, and 4 is
    // refused.
    EXPECT_EQ(client.GetBufferLength(3), 20000);
    EXPECT_EQ(client.GetBufferLength(4), FLUX_BAD_ARGUMENT);
    // Arguments that cannot be served.
    EXPECT_EQ(client.GetChannelData(0, 4, 40.0, 1, x.data()), FLUX_BAD_ARGUMENT);
    EXPECT_EQ(client.GetChannelData(0, 0, 40.0, 0, x.data()), FLUX_BAD_ARGUMENT);
    EXPECT_EQ(client.GetChannelData(0, 0, 40.0, 1, nullptr), FLUX_BAD_ARGUMENT);
    EXPECT_EQ(client.GetChannelData(7, 0, 40.0, 1, x.data()), FLUX_BAD_CHANNEL);
    // NaN is neither early nor late in any comparison, yet the answer is a bad argument and not
    // FLUX_NOT_YET or FLUX_TOO_OLD.
    EXPECT_EQ(client.GetChannelData(0, 0, std::nan(""), 1, x.data()), FLUX_BAD_ARGUMENT);
}

TEST_F(FluxTest, TheBufferGoesAsAnAddressOrAFloatByReference) {
    float a[4] = {}, b[4] = {};
    Variant r;
    // These calls go through the control's dispatch interface instead of the wrapper. S_OK says
    // that the call was delivered; the server's own code comes back in r.
    ASSERT_EQ(callMethod(client.control(), FLUX_GET_CHANNEL_DATA, &r, std::int32_t(0), std::int32_t(0), 10.0,
                         std::int32_t(4), Address(a)), S_OK);
    EXPECT_EQ(r.toInt(), FLUX_OK);
    // A reference to a single float stands for the start of the buffer, and the count says how
    // many floats follow it.
    ASSERT_EQ(callMethod(client.control(), FLUX_GET_CHANNEL_DATA, &r, std::int32_t(0), std::int32_t(0), 10.0,
                         std::int32_t(4), &b[0]), S_OK);
    EXPECT_EQ(r.toInt(), FLUX_OK);
    EXPECT_TRUE(std::equal(a, a + 4, b));
    // Two untouched arrays would also be equal. The first of the four samples lies 3 ms before 10
    // s and is about -0.03, so a zero here would mean that nothing was written.
    EXPECT_NE(a[0], 0.0f);
    // An address in a 32-bit long is refused rather than followed.
    ASSERT_EQ(callMethod(client.control(), FLUX_GET_CHANNEL_DATA, &r, std::int32_t(0), std::int32_t(0), 10.0,
                         std::int32_t(4), std::int32_t(1234)), S_OK);
    // The refusal shows in the result, not in the HRESULT: the call itself still succeeds.
    EXPECT_EQ(r.toInt(), FLUX_BAD_ARGUMENT);
}

TEST_F(FluxTest, ChannelProperties) {
    EXPECT_EQ(client.GetChannelCount(), 3);
    EXPECT_EQ(client.GetChannelName(1), QStringLiteral("sine 160"));
    EXPECT_EQ(client.GetChannelUnit(0), QStringLiteral("В"));
    EXPECT_FLOAT_EQ(client.GetChannelFrequency(0), 1000.0f);
    EXPECT_FLOAT_EQ(client.GetChannelMaxLevel(0), 10.0f);
    EXPECT_FLOAT_EQ(client.GetChannelMinLevel(0), -10.0f);
    EXPECT_FLOAT_EQ(client.GetChannelReference(0), 1.0f);
    EXPECT_EQ(client.GetChannelDeviceType(0), 1);
    EXPECT_EQ(client.GetChannelDeviceNumber(0), 1);
    EXPECT_EQ(client.GetChannelSourceKind(0), 0);
    EXPECT_EQ(client.GetChannelStatus(0), fluxStatusWord(3, 3, 3));
    std::int32_t id = 0;
    EXPECT_EQ(client.GetChannelId(2, &id), FLUX_OK);
    // Module (device) number in bits 16-31, device type in 8-15, place on the device below.
    EXPECT_EQ(id, (1 << 16) | (1 << 8) | 2);
    // The cast comes before the shift because a device number of 0x8000 or more makes the signed
    // id negative, and shifting that would drag the sign bit down.
    EXPECT_EQ(std::uint32_t(id) >> 16, 1u);
    EXPECT_EQ(client.FindChannelByIdentifier(id), 2);
    // A sine of amplitude 2 has an RMS of 2/sqrt(2).
    EXPECT_NEAR(client.GetCurrentLevel(1), std::sqrt(2.0), 0.01);

    // Past the list: nothing written, -2.
    id = 77;
    EXPECT_EQ(client.GetChannelId(3, &id), FLUX_BAD_CHANNEL);
    EXPECT_EQ(id, 77);
    // A string getter has no room for an error code, so a bad index gives an empty string. The
    // float getters return the code itself as a number.
    EXPECT_EQ(client.GetChannelName(3), QString());
    EXPECT_FLOAT_EQ(client.GetChannelFrequency(-1), float(FLUX_BAD_CHANNEL));

    FluxChannelKey key;
    EXPECT_EQ(client.QueryChannel(2, &key), FLUX_OK);
    EXPECT_EQ(key.identifier, std::uint32_t((1 << 16) | (1 << 8) | 2));
    FluxChannelRecord rec;
    // The caller passes the size of its buffer. The record takes 880 bytes, so the 879 further
    // down is the nearest size that must be refused.
    EXPECT_EQ(client.GetChannelRecord(0, &rec, sizeof rec), FLUX_OK);
    EXPECT_EQ(rec.size, 880u);
    // Without a length fromUtf16 reads up to the terminating zero, so this also checks that the
    // name is terminated inside the record.
    EXPECT_EQ(QString::fromUtf16(rec.name), QStringLiteral("sine 10"));
    EXPECT_EQ(QString::fromUtf16(rec.unit), QStringLiteral("В"));
    EXPECT_EQ(rec.frequency, 1000.0);
    EXPECT_EQ(rec.key.identifier, std::uint32_t((1 << 16) | (1 << 8) | 0));
    // The length in seconds follows from the samples kept and the channel's rate: 20000 / 1000 =
    // 20.
    EXPECT_DOUBLE_EQ(rec.bufferSeconds, 20.0);
    // A buffer shorter than the record is not written.
    rec.size = 1;
    EXPECT_EQ(client.GetChannelRecord(0, &rec, 879), FLUX_BAD_ARGUMENT);
    EXPECT_EQ(rec.size, 1u);

    EXPECT_EQ(client.GetInstanceNumber(), 1);
    EXPECT_EQ(client.GetDacOutputCount(), 2);
}

TEST_F(FluxTest, EveryCallAnswersMinus101WithoutAWindow) {
    // This wrapper never gets a window, so the checks cover calls made before Create.
    CDFlux never;
    std::int32_t id = 5;
    // The 7s, like the 5 in id, show below that a refused call leaves the caller's memory alone.
    float buffer[2] = {7, 7};
    EXPECT_EQ(never.Connect(), FLUX_NO_WINDOW);
    EXPECT_EQ(never.GetChannelCount(), -101);
    // The code is returned in the method's own type, and -101 is exact in both float and double,
    // so these compare without a tolerance.
    EXPECT_EQ(never.GetChannelTime(0), -101.0);
    EXPECT_EQ(never.GetServerTime(), -101.0);
    EXPECT_EQ(never.GetStartTime(), -101.0);
    EXPECT_EQ(never.GetChannelFrequency(0), -101.0f);
    EXPECT_EQ(never.GetChannelName(0), QString());
    EXPECT_EQ(never.GetChannelGroupName(0), QString());
    EXPECT_EQ(never.Poll(0), -101);
    EXPECT_EQ(never.GetChannelData(0, 0, 10.0, 2, buffer), -101);
    EXPECT_EQ(never.GetChannelId(0, &id), -101);
    // The one numeric answer here that isn't -101: a search without a window just finds nothing.
    EXPECT_EQ(never.FindChannelByIdentifier(id), -1);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(buffer[0], 7.0f);

    // A control whose window went with its owner's.
    parent.destroy();
    // The wrapper was connected and working until its parent went. It must notice the loss by
    // itself, since nothing called DestroyControl on it.
    EXPECT_FALSE(client.isWindow());
    EXPECT_EQ(client.GetChannelCount(), -101);
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 2, buffer), -101);
    EXPECT_EQ(client.GetDigitalInput(0), -101);
    EXPECT_EQ(client.GetChannelUnit(0), QString());
}

TEST_F(FluxTest, EventsReportChannelSetStateRestartAndTime) {
    // Added at the end, so it gets index 3 and the event carries the new count of 4.
    const std::int32_t added = server().addChannel(sineChannel(QStringLiteral("added"), 500, 5, 1));
    EXPECT_EQ(added, 3);
    // Removing index 0 moves the others down: the 160 Hz sine becomes 0, the noise 1 and the added
    // channel 2. The returned configuration keeps the identifier that is looked up at the end.
    auto removed = server().removeChannel(0);
    ASSERT_TRUE(removed);
    // Index 1 is the noise by now, as the shortened list counts.
    server().setChannelState(1, 5);
    server().setServerState(1);
    server().restart(1.7e9);
    server().setServerTime(42.5);
    // Nothing reaches the container before its window handles its messages.
    EXPECT_TRUE(sink.events.empty());
    processPending();
    // One event for each of the six calls above, in the order of the calls, so the positions
    // checked below are fixed.
    ASSERT_EQ(sink.events.size(), 6u);
    for (const auto& e : sink.events) EXPECT_EQ(e.source, 1002);
    EXPECT_EQ(sink.events[0].id, FLUX_EVENT_CHANNELS);
    EXPECT_EQ(sink.events[0].arg.toInt(), 4);
    EXPECT_EQ(sink.events[1].id, FLUX_EVENT_CHANNELS);
    EXPECT_EQ(sink.events[1].arg.toInt(), 3);
    EXPECT_EQ(sink.events[2].id, FLUX_EVENT_STATE);
    // The state event carries the index of the channel it concerns; -1, two lines on, stands for
    // the server as a whole.
    EXPECT_EQ(sink.events[2].arg.toInt(), 1);
    EXPECT_EQ(sink.events[3].id, FLUX_EVENT_STATE);
    EXPECT_EQ(sink.events[3].arg.toInt(), -1);
    EXPECT_EQ(sink.events[4].id, FLUX_EVENT_RESTART);
    EXPECT_EQ(sink.events[5].id, FLUX_EVENT_TIME);
    EXPECT_EQ(sink.events[5].arg.vt(), VT_R4);
    // The event carries the time as a float. 42.5 is exact in one, but 1.7e9 is not in general
    // safe to compare that way, so the start time is read through the double getter.
    EXPECT_FLOAT_EQ(sink.events[5].arg.toFloat(), 42.5f);
    EXPECT_EQ(client.GetStartTime(), 1.7e9);
    EXPECT_EQ(client.GetServerTime(), 42.5);
    EXPECT_EQ(client.Poll(0), 1);

    // A channel in state 5 cannot be read; its index follows the list.
    std::vector<float> x(4);
    EXPECT_EQ(client.GetChannelName(1), QStringLiteral("noise"));
    // 42.0 is behind the clock at 42.5, so the refusal comes from the channel's state and not from
    // the time.
    EXPECT_EQ(client.GetChannelData(1, 0, 42.0, 4, x.data()), FLUX_NOT_WORKING);
    // The removed channel comes back (here at the end) and is found by its identifier.
    std::int32_t id = removed->id;
    server().addChannel(*removed);
    // It had index 0 before and has 3 now. The identifier stays with a channel, while the index is
    // merely its present place.
    EXPECT_EQ(client.FindChannelByIdentifier(id), 3);
    EXPECT_EQ(client.GetChannelData(3, 0, 42.0, 4, x.data()), FLUX_OK);
}

TEST_F(FluxTest, WatchdogPollSeesTheServerGo) {
    // Shared between the two threads, hence atomic. EXPECT_FALSE below reads sawGone while the
    // watchdog is still running.
    std::atomic<bool> sawGone{false};
    std::atomic<int> polls{0};
    std::atomic<bool> stop{false};
    // The host's watchdog polls from its own thread.
    std::thread watchdog([&] {
        while (!stop) {
            // The main thread handles no window messages during this loop, so Poll has to answer
            // without waiting for them.
            const std::int32_t r = client.Poll(0);
            ++polls;
            if (r == FLUX_GONE) {
                sawGone = true;
                return;
            }
            EXPECT_EQ(r, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (polls < 5) std::this_thread::yield();
    // At least five polls have been answered by now, so this proves that a running server isn't
    // taken for a gone one.
    EXPECT_FALSE(sawGone);
    server().setGone(true);
    // Waits until the watchdog has noticed, for about a second at least before giving up, instead
    // of trusting one fixed delay.
    for (int i = 0; i < 1000 && !sawGone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Needed if the watchdog never saw the server go: without it the loop would not end and join
    // would wait forever.
    stop = true;
    watchdog.join();
    EXPECT_TRUE(sawGone);
    std::vector<float> x(1);
    // The time 1.0 could be read from a running server, so the code comes from the server being
    // gone.
    EXPECT_EQ(client.GetChannelData(0, 0, 1.0, 1, x.data()), FLUX_GONE);
    EXPECT_EQ(client.Connect(), FLUX_GONE);
    EXPECT_EQ(client.GetChannelCount(), FLUX_GONE);
    // Back again: the clients hear of a restart and a new channel list.
    server().setGone(false);
    processPending();
    // These are the first messages handled since SetUp, so the single restart and the single
    // channel event cover both the going and the coming back.
    EXPECT_EQ(sink.of(FLUX_EVENT_RESTART).size(), 1u);
    EXPECT_EQ(sink.of(FLUX_EVENT_CHANNELS).size(), 1u);
    EXPECT_EQ(client.Poll(0), 0);
    // A channel number past the list polls -1; other states are not "gone".
    EXPECT_EQ(client.Poll(3), FLUX_GONE);
    EXPECT_EQ(client.Poll(2), 0);
    server().setServerState(-2);
    // A negative state is passed on as it is; FLUX_GONE is the value -1 alone.
    EXPECT_EQ(client.Poll(0), -2);
}

TEST_F(FluxTest, TwoThreadsReadWhileAChannelIsRemovedAndAddedAgain) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, bad{0};
    // Each thread reads one index, the first at decade 0 and the second at decade 1, so plain and
    // decimated reads both meet the changing list.
    auto reader = [&](std::int32_t channel) {
        std::vector<float> x(500);
        while (!stop) {
            // The time and the data are two separate calls, and the list may change between them.
            // The index can then name another channel, or one whose time isn't there yet, so
            // FLUX_BAD_CHANNEL and FLUX_NOT_YET are accepted below.
            const std::int32_t r = client.GetChannelData(channel, channel % 2, client.GetChannelTime(channel), 500,
                                                         x.data());
            client.GetChannelName(channel);
            client.GetChannelCount();
            // The sines stay within 1.75 and 2.0, and 3.5 is five standard deviations above the
            // noise's mean of 1. The test is written as not-less-or-equal so that a NaN counts as
            // bad too.
            if (r == FLUX_OK) {
                // Whichever channel the index names now, its samples are whole.
                for (float v : x)
                    if (!(std::fabs(v) <= 3.5f)) ++bad;
            } else if (r != FLUX_BAD_CHANNEL && r != FLUX_NOT_YET) {
                ++bad;
            }
            ++reads;
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    for (int i = 0; i < 50; ++i) {
        auto cfg = server().removeChannel(0);
        // An ASSERT would leave the function while both threads are still joinable, and destroying
        // such a thread ends the process. Breaking out reaches the joins.
        if (!cfg) {
            ADD_FAILURE() << "channel 0 could not be removed";
            break;
        }
        server().advance(0.01);
        // Put back at index 0, not at the end, so the list has its old order after each round and
        // the name checked last is that of the first sine.
        server().addChannel(*cfg, 0);
        // Leaves the readers some time with the full list before the next removal.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (reads < 200) std::this_thread::yield();
    stop = true;
    a.join();
    b.join();
    // Read after both joins, so no reader can still add to it.
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(client.GetChannelCount(), 3);
    EXPECT_EQ(client.GetChannelName(0), QStringLiteral("sine 10"));
}

TEST_F(FluxTest, OutputChannelsAppearAsChannels) {
    Window writerParent;
    writerParent.create(0, QRect(), 0, 0, QStringLiteral("Виртуальный канал"));
    // A second client of the same server. What it creates must show up at the fixture's client.
    CDFlux writer;
    ASSERT_TRUE(writer.Create(QString(), WS_CHILD, QRect(), writerParent.hwnd(), 1000));
    EXPECT_EQ(writer.ReserveOutputChannels(1), FLUX_OK);
    QString name = QStringLiteral("Выход"), unit = QStringLiteral("мВ");
    // One channel was reserved, so 0 is the only index that can be described.
    EXPECT_EQ(writer.CreateOutputChannel(1, &name, &unit, 100, 10, -10, 1), FLUX_BAD_CHANNEL);
    EXPECT_EQ(writer.CreateOutputChannel(0, &name, &unit, 100, 10, -10, 1), FLUX_OK);
    processPending();
    // Neither the reservation nor the refused call announces anything; the one event comes from
    // the channel that was created.
    ASSERT_EQ(sink.of(FLUX_EVENT_CHANNELS).size(), 1u);
    EXPECT_EQ(sink.of(FLUX_EVENT_CHANNELS)[0].arg.toInt(), 4);
    ASSERT_EQ(client.GetChannelCount(), 4);
    EXPECT_EQ(client.GetChannelName(3), name);
    EXPECT_EQ(client.GetChannelUnit(3), unit);
    EXPECT_FLOAT_EQ(client.GetChannelFrequency(3), 100.0f);
    std::int32_t outId = 0, listed = 0;
    EXPECT_EQ(writer.GetOutputChannelId(0, &outId), FLUX_OK);
    EXPECT_EQ(client.GetChannelId(3, &listed), FLUX_OK);
    EXPECT_EQ(outId, listed);
    EXPECT_EQ(client.FindChannelByIdentifier(outId), 3);
    // Nothing written yet.
    std::vector<float> back(20);
    // The server's clock has reached 10 s, but an output channel goes as far as its writer has
    // got, and nothing has been written.
    EXPECT_EQ(client.GetChannelData(3, 0, 10.0, 20, back.data()), FLUX_NOT_YET);

    // Two blocks of 0.1 s; the time of a block is that of its last sample.
    std::vector<float> block(10);
    for (int i = 0; i < 10; ++i) block[std::size_t(i)] = float(i);
    // At 100 Hz a block of ten whose last sample is at 10.09 starts at 10.00, which is sample
    // 1000. The next block continues at 1010, so the two join without a gap.
    EXPECT_EQ(writer.PutChannelData(0, 10.09, 10, block.data()), FLUX_OK);
    for (int i = 0; i < 10; ++i) block[std::size_t(i)] = float(10 + i);
    EXPECT_EQ(writer.PutChannelData(0, 10.19, 10, block.data()), FLUX_OK);
    // Past the server's 10 s: the channel's time comes from the last block written and not from
    // the stepped clock.
    EXPECT_DOUBLE_EQ(client.GetChannelTime(3), 10.19);
    ASSERT_EQ(client.GetChannelData(3, 0, 10.19, 20, back.data()), FLUX_OK);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(back[std::size_t(i)], float(i));
    // Decade 1: means of ten, at the instants 10.10 (samples 1001-1010) and 10.00.
    float dec[2];
    // 10.19 is sample 1019, and the last decimated instant not after it is 1010. Samples 1001 to
    // 1010 hold 1 to 10, whose mean is 55 / 10 = 5.5.
    ASSERT_EQ(client.GetChannelData(3, 1, 10.19, 1, dec), FLUX_OK);
    EXPECT_FLOAT_EQ(dec[0], 5.5f);    // samples 1.0 .. 10.0 hold 1 ... 10
    EXPECT_EQ(client.GetChannelData(3, 1, 10.10, 2, dec), FLUX_OK);
    EXPECT_TRUE(std::isnan(dec[0]));  // 10.00 needs samples before the first written
    EXPECT_FLOAT_EQ(dec[1], 5.5f);
    // A gap between blocks reads as NaN.
    EXPECT_EQ(writer.PutChannelData(0, 10.29, 5, block.data()), FLUX_OK);
    // The five samples end at 10.29 and so are 1025 to 1029, while the block before ended at 1019.
    // Reading 1020 to 1029 gives five NaN and then the values, starting with the 10 still in
    // block[0].
    ASSERT_EQ(client.GetChannelData(3, 0, 10.29, 10, back.data()), FLUX_OK);
    EXPECT_TRUE(std::isnan(back[0]) && std::isnan(back[4]));
    EXPECT_EQ(back[5], 10.0f);

    // Describing it again changes it in place; releasing removes it.
    QString renamed = QStringLiteral("Выход 2");
    EXPECT_EQ(writer.CreateOutputChannel(0, &renamed, &unit, 100, 10, -10, 1), FLUX_OK);
    EXPECT_EQ(client.GetChannelName(3), renamed);
    EXPECT_EQ(writer.ReleaseOutputChannels(), FLUX_OK);
    EXPECT_EQ(client.GetChannelCount(), 3);
    EXPECT_EQ(writer.PutChannelData(0, 10.39, 5, block.data()), FLUX_BAD_CHANNEL);

    // A client that goes takes its output channels with it.
    writer.ReserveOutputChannels(2);
    // Two are reserved but just the second is described, and the count grows by one: a reservation
    // alone makes no channel.
    writer.CreateOutputChannel(1, &name, &unit, 50, 1, -1, 1);
    EXPECT_EQ(client.GetChannelCount(), 4);
    writer.DestroyControl();
    EXPECT_EQ(client.GetChannelCount(), 3);
}

TEST_F(FluxTest, InjectedFaults) {
    std::vector<float> x(10);
    // The arguments are the number of reads to fail, the code and the channel. The read of channel
    // 1 next succeeds and doesn't use up one of the two failures.
    server().injectReadErrors(2, FLUX_READ_ERROR, 0);
    EXPECT_EQ(client.GetChannelData(1, 0, 10.0, 10, x.data()), FLUX_OK);
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10, x.data()), FLUX_READ_ERROR);
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10, x.data()), FLUX_READ_ERROR);
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10, x.data()), FLUX_OK);
    // A count of -1 fails reads until clearFaults, and without a channel the fault applies to all
    // three. The code -9 is passed through unchanged.
    server().injectReadErrors(-1, -9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.GetChannelData(i, 0, 10.0, 10, x.data()), -9);
    server().clearFaults();
    EXPECT_EQ(client.GetChannelData(0, 0, 10.0, 10, x.data()), FLUX_OK);
    server().setConnectResult(-4);
    EXPECT_EQ(client.Connect(), -4);
    server().setConnectResult(0);
    EXPECT_EQ(client.Connect(), 0);
}

TEST_F(FluxTest, DigitalPortsIcpAndEventWindows) {
    EXPECT_EQ(client.GetDigitalPinCount(0), 8);
    EXPECT_LT(client.GetDigitalPinCount(9), 0);
    EXPECT_EQ(client.GetDigitalInput(0), 0x5A);
    EXPECT_EQ(client.SetDigitalDirection(0, 0x10F), FLUX_OK);
    // 0x10F has bits 0 to 3 and bit 8 set. An 8-pin port has no bit 8, so 0x0F is kept and pins 0
    // to 3 become outputs.
    EXPECT_EQ(client.GetDigitalDirection(0), 0x0F);          // only the port's 8 pins
    EXPECT_EQ(client.SetDigitalOutput(0, 0x33), FLUX_OK);
    EXPECT_EQ(client.GetDigitalOutput(0), 0x33);
    // Output pins read back what is written to them, input pins what they get.
    EXPECT_EQ(client.GetDigitalInput(0), 0x53);
    server().setDigitalInput(0, 0xF0);
    EXPECT_EQ(client.GetDigitalInput(0), 0xF3);
    EXPECT_EQ(client.SetDigitalOutput(3, 1), FLUX_BAD_CHANNEL);

    EXPECT_EQ(client.SetIcpPower(1, 4, 2), FLUX_OK);
    EXPECT_EQ(client.SetIcpPower(1, 4, 0), FLUX_OK);
    // Modes 2 and 0 are accepted and 1 is not. The refused call isn't logged either, as the last
    // entry is still mode 0.
    EXPECT_EQ(client.SetIcpPower(1, 4, 1), FLUX_BAD_ARGUMENT);
    const auto icp = server().icpLog();
    // The log may hold entries from before this test, so its end is checked and not its full size.
    ASSERT_GE(icp.size(), 2u);
    EXPECT_EQ(icp[icp.size() - 2].mode, 2);
    EXPECT_EQ(icp.back().mode, 0);

    double t = 0;
    // The count goes in as the room the caller has and comes back as the length of the window, 4
    // below.
    std::int32_t count = 25000, id = 0;
    EXPECT_EQ(client.GetEventWindowInfo(0, &t, &count, &id), FLUX_NOT_YET);
    const std::int32_t w = server().addEventWindow(0, 9.5, {1, 2, 3, 4});
    EXPECT_EQ(client.GetEventWindowInfo(0, &t, &count, &id), FLUX_OK);
    EXPECT_EQ(id, w);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(t, 9.5);
    float samples[4] = {};
    t = 0;
    count = 3;
    // With room for three of four samples the call fills those three, leaves the fourth alone and
    // reports that the window was cut.
    EXPECT_EQ(client.GetEventWindow(0, id, &t, &count, samples), FLUX_TOO_SMALL);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(samples[2], 3.0f);
    EXPECT_EQ(samples[3], 0.0f);
    count = 4;
    EXPECT_EQ(client.GetEventWindow(0, id, &t, &count, samples), FLUX_OK);
    EXPECT_EQ(t, 9.5);
    // An id that isn't held is answered with FLUX_TOO_OLD, even one just above the latest.
    EXPECT_EQ(client.GetEventWindow(0, id + 1, &t, &count, samples), FLUX_TOO_OLD);
}

TEST_F(FluxTest, CommandsAreLoggedInOrder) {
    // SetUp has already connected, and that would otherwise be among the entries counted.
    server().clearCommandLog();
    client.Connect();
    client.ReserveOutputChannels(1);
    client.SetDigitalOutput(0, 3);
    client.Disconnect();
    const auto log = server().commandLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].startsWith(u"Connect "));
    EXPECT_TRUE(log[1].startsWith(u"ReserveOutputChannels "));
    // The port and the value follow the name. For the other commands just the name and the space
    // after it are checked.
    EXPECT_EQ(log[2], QStringLiteral("SetDigitalOutput 0 3"));
    EXPECT_TRUE(log[3].startsWith(u"Disconnect "));
}

// ---- CreateFluxControl and its reports --------------------------------------------------------------

TEST(CreateFluxControl, ReportsConnectErrorsInTheEventLog) {
    struct Case {
        std::int32_t result;
        const char* text;     // null: nothing reported
    };
    // Two codes share one text, and -5 and -6 are failures that are deliberately expected to leave
    // no report.
    const Case cases[] = {
        {-4, "Сервер не загружен на компьютере"},
        {-1, "Сервер не загружен на компьютере"},
        {-2, "На компьютере не загружается сервер"},
        {-7, "Мало оперативной памяти или дискового пространства"},
        {-5, nullptr},
        {-6, nullptr},
        {0, nullptr},
    };
    Window owner;
    owner.create(0, QRect(), 0, 0, QStringLiteral("Таймер"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        clearEventLog();
        // Set before the control is made, because CreateFluxControl connects as part of its work.
        FluxServer::instance().setConnectResult(c.result);
        CDFlux wrapper;
        // True even when the connection fails: the result tells whether the control exists, and
        // the connect error goes to the event log alone.
        EXPECT_TRUE(CreateFluxControl(wrapper, owner.hwnd()));
        EXPECT_TRUE(wrapper.isWindow());
        EXPECT_EQ(GetParent(wrapper.hwnd()), owner.hwnd());
        const auto records = eventLogRecords(QStringLiteral("KUV"));
        if (!c.text) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, EVENTLOG_ERROR_TYPE);
        EXPECT_EQ(records[0].category, 0);
        EXPECT_EQ(records[0].eventId, 0xC0020008u);
        ASSERT_EQ(records[0].strings.size(), 1);
        // The report is one string: the program's name, the title of the owner window and then the
        // text.
        EXPECT_EQ(records[0].strings[0], QStringLiteral("test_flux: Таймер: ") + QString::fromUtf8(c.text));
    }
    // The result stays in the shared server until it is set again, so it is put back for whatever
    // connects next.
    FluxServer::instance().setConnectResult(0);
}

TEST(CreateFluxControl, TranslatesReportsInItsSection) {
    kdAddTranslation(QStringLiteral("Rill.ocx"), QStringLiteral("Сервер не загружен на компьютере"),
                     QStringLiteral("The server is not loaded"));
    Window owner;
    owner.create(0, QRect(), 0, 0, QStringLiteral("Delay"));
    clearEventLog();
    // -8 isn't among the codes listed in the test above; it gets the same general text as -1 and
    // -4.
    FluxServer::instance().setConnectResult(-8);
    CDFlux wrapper;
    EXPECT_TRUE(CreateFluxControl(wrapper, owner.hwnd()));
    // Put back before the first ASSERT, which could otherwise leave the test with the error still
    // set.
    FluxServer::instance().setConnectResult(0);
    const auto records = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strings[0], QStringLiteral("test_flux: Delay: The server is not loaded"));
    // The wrapper keeps the translated text by itself, without the program and the window title
    // that the log adds.
    EXPECT_EQ(wrapper.m_sBuffer, QStringLiteral("The server is not loaded"));
    kdClearTranslations();
}

TEST(CreateFluxControl, AnUnregisteredControlIsReportedOnce) {
    Window owner;
    owner.create(0, QRect(), 0, 0, QStringLiteral("Канал"));
    clearEventLog();
    // With the class object withdrawn the control can't be created, which is the failure this test
    // needs.
    CoRevokeClassObject(FluxCtrl::classId());
    CDFlux wrapper;
    EXPECT_FALSE(CreateFluxControl(wrapper, owner.hwnd()));
    // Registered again before the checks, so a failing ASSERT can't leave the process without the
    // control.
    registerFluxControl();
    EXPECT_FALSE(wrapper.isWindow());
    EXPECT_EQ(wrapper.GetChannelCount(), -101);
    const auto records = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_EQ(records.size(), 1u);
    // This report names no owner window, although the owner has a title, unlike the connect
    // errors.
    EXPECT_EQ(records[0].strings[0], QStringLiteral("test_flux: Невозможно создать экземпляр компонента Server"));
    // Registered again, it can be made by ProgID from anywhere in the process.
    ComPtr<Control> c;
    EXPECT_EQ(CreateControl(QStringLiteral("flux.fluxctrl.1"), WS_CHILD, QRect(), owner.hwnd(), 5, nullptr, &c), S_OK);
}

// ---- configuration ---------------------------------------------------------------------------------------

TEST(FluxConfig, BuiltInSet) {
    const FluxConfig c = FluxConfig::builtIn();
    ASSERT_GE(c.channels.size(), 6u);
    for (const auto& ch : c.channels) {
        EXPECT_FALSE(ch.name.isEmpty());
        EXPECT_GT(ch.frequency, 0);
        EXPECT_TRUE(ch.source);
    }
    EXPECT_FALSE(c.digitalPorts.empty());
}

TEST(FluxConfig, ReadsChannelsAndReportsWhatItSkips) {
    // Seven channels, of which the one without a name and the one with a negative rate are
    // dropped. An unknown source kind and a value of "nan" don't cost a channel its place.
    const QByteArray json = R"({
        "instance": 3, "bufferLength": 4096, "dacOutputs": 4,
        "channels": [
            {"name": "X", "unit": "m/s", "frequency": 200, "id": 4294901761, "deviceType": 9,
             "deviceNumber": 65535, "sourceKind": 6, "group": "S-1 42", "state": 0, "status": 3,
             "source": [{"kind": "sine", "frequency": 2, "amplitude": 3}, {"kind": "constant", "value": 1}]},
            {"name": "", "frequency": 100},
            {"name": "bad rate", "frequency": -5},
            {"name": "odd", "frequency": 100, "source": {"kind": "chirp"}},
            {"name": "nan", "frequency": 100, "source": {"kind": "constant", "value": "nan"}},
            {"name": "quake", "frequency": 100,
             "source": {"kind": "burst", "frequency": 5, "amplitude": 2, "delay": 10, "duration": 4, "period": 30}},
            {"name": "shifted", "frequency": 100,
             "source": {"kind": "burst", "frequency": 5, "amplitude": 2, "duration": 4, "phase": 90}}
        ],
        "digitalPorts": [{"device": 2, "pins": 4}, {"device": 3, "pins": 40}]
    })";
    QString error;
    auto c = FluxConfig::fromJson(json, &error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->instance, 3);
    EXPECT_EQ(c->bufferLength, 4096);
    EXPECT_EQ(c->dacOutputs, 4);
    ASSERT_EQ(c->channels.size(), 5u);
    // 4294901761 is 0xFFFF0001, more than a signed 32-bit integer holds. The bits are kept, so the
    // id is negative, and an id given in the file isn't rebuilt from the device type and number
    // beside it.
    EXPECT_EQ(c->channels[0].id, std::int32_t(0xFFFF0001u));
    EXPECT_EQ(c->channels[0].deviceNumber, 65535);
    EXPECT_EQ(c->channels[0].group, QStringLiteral("S-1 42"));
    float v[1];
    // Sample 25 at 200 Hz is 0.125 s, where the sine is at its peak of 3. The entries of a source
    // list are added, so the constant 1 makes it 4.
    c->channels[0].source->fill(0, 25, 1, 200, v);    // a quarter period of 2 Hz at 200 Hz
    EXPECT_NEAR(v[0], 4.0f, 1e-5);
    EXPECT_FALSE(c->channels[1].source);               // unknown kind: zeros
    c->channels[2].source->fill(0, 0, 1, 100, v);
    EXPECT_TRUE(std::isnan(v[0]));
    // The burst: silent before its delay and after its duration, a decaying tone
    // inside, again a period later.
    const auto& quake = *c->channels[3].source;
    // Sample 999 at 100 Hz is 9.99 s, the last one before the delay of 10 s is over.
    EXPECT_EQ(quake.value(999, 100), 0.0);
    EXPECT_NEAR(quake.value(1005, 100), 2.0 * std::exp(-3.0 * 0.05 / 4), 1e-9);   // a quarter period in
    // Sample 1400 is 14 s, exactly delay plus duration, so the end of the burst no longer belongs
    // to it.
    EXPECT_EQ(quake.value(1400, 100), 0.0);
    EXPECT_NEAR(quake.value(4005, 100), quake.value(1005, 100), 1e-9);
    // 3.05 s into the burst the envelope is 2 * exp(-2.2875), about 0.2, and the tone can't exceed
    // it whatever its phase.
    EXPECT_LT(std::abs(quake.value(1305, 100)), 2.0 * std::exp(-3.0 * 3.05 / 4) + 1e-9);
    EXPECT_NEAR(c->channels[4].source->value(0, 100), 2.0, 1e-9) << "a quarter turn on";
    // The port with 4 pins is kept and the one with 40 is dropped.
    ASSERT_EQ(c->digitalPorts.size(), 1u);
    // Entries are numbered from 0, so the nameless second channel is channel 1. The one text
    // collects the reports of all the skipped or changed entries.
    EXPECT_TRUE(error.contains(u"channel 1"));
    EXPECT_TRUE(error.contains(u"bad rate"));
    EXPECT_TRUE(error.contains(u"chirp"));
    EXPECT_TRUE(error.contains(u"digital port 1"));

    // Text that isn't JSON gives no configuration at all, unlike single bad entries, which still
    // leave the rest usable.
    EXPECT_FALSE(FluxConfig::fromJson("{\"channels\": [", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FailuresShown, ABrokenChannelFileSaysWhyAndThatTheBuiltInChannelsAreUsed) {
    const QString path = FluxConfig::defaultFilePath();
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The doubled comma is on the third line of the text, which is the line the message must name.
    f.write("{\n  \"channels\": [\n    {\"name\": \"a\",, \"frequency\": 50}\n  ]\n}\n");
    f.close();
    // Made before the server is first used, since the message appears while the server is being
    // constructed.
    test::PaneLines pane;
    FluxServer& s = FluxServer::instance();   // the first use reads the file
    // Holds if nothing in this process has used the server before, as the file is read on first
    // use.
    EXPECT_EQ(s.channelCount(), std::int32_t(FluxConfig::builtIn().channels.size()));
    QStringList lines = pane.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QString prefix = QStringLiteral("Сервер данных: файл каналов ") + path + QStringLiteral(": not JSON (");
    EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" at line 3, offset "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("); используются встроенные каналы"))) << lines[0].toStdString();

    // Read again: a good file says nothing, one that cannot be read keeps the channels and says why.
    pane.clear();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"channels": [{"name": "один", "frequency": 50}]})");
    f.close();
    EXPECT_TRUE(s.reloadConfig());
    EXPECT_TRUE(pane.lines().isEmpty());
    const QString folder = QFileInfo(path).path();
    EXPECT_FALSE(s.reloadConfig(folder)) << "a folder is no file";
    // The channel from the good file is still there. A failed reload doesn't fall back to the
    // built-in set, so the message ends differently from the one at first use.
    EXPECT_EQ(s.channelCount(), 1);
    lines = pane.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Сервер данных: файл каналов ") + folder + QStringLiteral(": ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("; каналы остаются прежними"))) << lines[0].toStdString();
}

TEST(FluxConfig, TheServerReadsTheFileOfTheConfigFolder) {
    const QString path = FluxConfig::defaultFilePath();
    // The file at this path is overwritten and then removed, so XDG_CONFIG_HOME has to name a
    // folder set aside for the tests.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"channels": [{"name": "только один", "frequency": 50}]})");
    f.close();
    FluxServer& s = FluxServer::instance();
    // The server may exist already, so the file is read by an explicit reload and not left to the
    // first use.
    EXPECT_TRUE(s.reloadConfig());
    EXPECT_EQ(s.channelCount(), 1);
    EXPECT_EQ(s.channel(0)->config.name, QStringLiteral("только один"));
    // A broken file changes nothing and says why.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ broken");
    f.close();
    EXPECT_FALSE(s.reloadConfig());
    EXPECT_EQ(s.channelCount(), 1);
    EXPECT_TRUE(s.configError().contains(path));
    // No file: the built-in set.
    QFile::remove(path);
    // A missing file counts as success and replaces the channels, whereas a broken one fails and
    // leaves them.
    EXPECT_TRUE(s.reloadConfig());
    EXPECT_EQ(s.channelCount(), std::int32_t(FluxConfig::builtIn().channels.size()));
}

} // namespace
