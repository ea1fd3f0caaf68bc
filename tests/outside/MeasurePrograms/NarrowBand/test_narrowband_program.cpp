// The narrow-band spectrum program on its own: the records it keeps, the
// transform sizes its settings give, and the results it computes from a
// data-server channel (checked against the spectral tools, which the scipy
// vectors check, and against the tones' known amplitudes).
#include "../../../Components/Measuring/unit_meter_rig.h"

#include <NarrowBandSpectrum.h>
#include <UnitPrograms.h>

#include <kuv/window.h>

#include <cstring>
#include <numbers>

using namespace kuv;
using namespace kuv::test;
namespace sp = kuv::unit::spectral;
using Program = kuv::unit::NarrowBandSpectrumProgram;

namespace {

// Runs the spectrum program by hand on the data server's clock and takes its published results
// apart. A fixture test serves channels, sends the records with start, moves time with stepFor,
// which polls at each step, and then drains the queue with results into one of these structs per
// result. That order matters, since the program computes when polled and a drained result is gone.
// Transform sizes and single blocks are tested through static functions that need no server.
struct Arrays {
    std::uint32_t nfft = 0;
    std::int32_t code = 0;
    std::vector<float> freq, instant, max, mean;
};

class NarrowBand : public UnitMeterTest {
protected:
    // The base set-up runs first, then the host registers the programs so that start can create
    // one by name. The window supplies the handle that bindControl takes.
    void SetUp() override {
        UnitMeterTest::SetUp();
        h();   // the test host registers the measuring programs
        owner.create(0, QRect(), 0, 0, QStringLiteral("program owner"), true);
    }
    // The program is detached and released while the base fixture is still up. The pointer is null
    // in a test that never got as far as creating one.
    void TearDown() override {
        if (program) program->onDetach();
        program.reset();
        UnitMeterTest::TearDown();
    }
    // The program started with one record per parameter list (each ends with its switch).
    void start(const std::vector<std::vector<std::pair<std::int32_t, double>>>& records) {
        std::int32_t code = 0;
        // The cast yields null if the name is registered to another class, which the assertion
        // below reports. A failed assertion leaves this helper but not the calling test.
        program = std::dynamic_pointer_cast<Program>(
            units().create(unit::Kind::Client, QString::fromLatin1(unit::kNarrowBandSpectrum), &code));
        ASSERT_TRUE(program) << "the computing program replaces the plain one";
        program->bindControl(owner.hwnd());
        ASSERT_EQ(program->onAttach(), 0);
        // Parameter -1 gives the number of records and -2 selects the one that the following
        // parameters go to, so both must come before the settings. The switch is sent last so that
        // a record starts with its settings complete.
        program->onParam(-1, double(records.size()));
        for (std::size_t r = 0; r < records.size(); ++r) {
            program->onParam(-2, double(r));
            for (const auto& [i, v] : records[r]) program->onParam(i, v);
        }
    }
    // Server time on in steps; the program polled at each.
    void stepFor(double seconds, double step = 0.25) {
        // The small margin keeps rounding in the summed steps from adding one more step at the
        // end.
        for (double t = 0; t < seconds - 1e-9; t += step) {
            meterServer().advance(step);
            program->poll(meterServer().serverTime());
        }
    }
    std::vector<Arrays> results() {
        std::vector<Arrays> out;
        unit::Result r;
        // Takes results until the queue is empty, so a second call returns just what was published
        // in between.
        while (program->takeResult(&r)) {
            EXPECT_EQ(r.type, 13u);
            // The payload is three 32-bit words followed by count floats in four equal arrays.
            // With 400 bins the count is 1600 and the size 12 + 6400 bytes. The checks are EXPECT
            // because gtest's ASSERT macros need a function returning void.
            std::uint32_t header[3];
            EXPECT_GE(r.payload.size(), 12);
            std::memcpy(header, r.payload.constData(), 12);
            EXPECT_EQ(header[1], r.count);
            EXPECT_EQ(std::size_t(r.payload.size()), 12 + 4 * std::size_t(r.count));
            EXPECT_EQ(r.count % 4, 0u);
            const float* f = reinterpret_cast<const float*>(r.payload.constData() + 12);
            const std::size_t n = r.count / 4;
            Arrays a;
            a.nfft = header[0];
            a.code = r.code();
            a.freq.assign(f, f + n);
            a.instant.assign(f + n, f + 2 * n);
            a.max.assign(f + 2 * n, f + 3 * n);
            a.mean.assign(f + 3 * n, f + 4 * n);
            out.push_back(std::move(a));
        }
        return out;
    }
    std::shared_ptr<Program> program;
    Window owner;
};

} // namespace

TEST(NarrowBandSizes, TransformSizeFollowsBandsResolutionAndAnalysis) {
    struct Case { std::int32_t bands; double resolution; std::int32_t analysis; double rate; std::int32_t n; };
    // Analysis 1 takes twice the bands, 400 giving 800, and analysis 0 goes up to a power of two,
    // 1024. A positive resolution overrides the bands: 1000 / 2.0 is 500, and 1000 / 3.0 is about
    // 333, raised to 512. Zero bands count as 400, and extreme settings are held between 16 and
    // 250000 or 262144.
    const Case cases[] = {
        {400, 0, 1, 1000, 800},        {400, 0, 0, 1000, 1024},     {62, 0, 1, 1000, 124},
        {62, 0, 0, 1000, 128},         {0, 0, 1, 1000, 800},        {125000, 0, 1, 1000, 250000},
        {125000, 0, 0, 1000, 262144},  {999999, 0, 1, 1000, 250000}, {400, 2.0, 1, 1000, 500},
        {400, 3.0, 0, 1000, 512},      {400, 1e-9, 0, 1000, 262144}, {400, 1e6, 1, 1000, 16},
    };
    for (const Case& k : cases) {
        Program::Settings s;
        s.bands = k.bands;
        s.resolution = k.resolution;
        s.analysis = k.analysis;
        EXPECT_EQ(Program::transformSize(s, k.rate), k.n) << k.bands << " " << k.resolution << " " << k.analysis;
    }
}

TEST_F(NarrowBand, RecordsKeepTheirSettingsAndSwitches) {
    serve({meterChannel(QStringLiteral("A"), 1000, flux::makeSine(50, 1))});
    // Record 0 is sent values that differ from the defaults checked on record 1: 3 against 2 for
    // the calculation, 12 against 2 for the window, 0 against 1 for the scale. Parameter 255
    // switches a record on and 127 off.
    start({{{26, 0}, {0, 0}, {1, 1}, {3, 2.0}, {4, 3}, {8, 400}, {11, 12}, {14, 0}, {20, 1}, {28, 1}, {255, 0}},
           {{26, 0}, {0, 0}, {127, 0}}});
    const Program::Settings a = program->settings(0), b = program->settings(1);
    EXPECT_TRUE(a.on);
    EXPECT_FALSE(b.on);
    EXPECT_EQ(a.decimation, 1);
    EXPECT_DOUBLE_EQ(a.averageTime, 2.0);
    EXPECT_EQ(a.calcType, 3);
    EXPECT_EQ(a.bands, 400);
    EXPECT_EQ(a.window, 12);
    EXPECT_EQ(a.scale, 0);
    EXPECT_TRUE(a.max);
    EXPECT_EQ(a.averaging, 1);
    // The host's defaults for what was not sent.
    EXPECT_EQ(b.calcType, 2);
    EXPECT_EQ(b.window, 2);
    EXPECT_EQ(b.scale, 1);
    EXPECT_EQ(b.analysis, 1);
    stepFor(3);
    const auto got = results();
    ASSERT_FALSE(got.empty());
    for (const Arrays& r : got) EXPECT_EQ(r.code, 1) << "only record 0 is on";
}

TEST_F(NarrowBand, ToneAmplitudesInEveryPresentation) {
    // 2.0 at 50 Hz on 0.5 at 1000 Hz; 800 points give 1.25 Hz bins (50 Hz is bin 40).
    serve({meterChannel(QStringLiteral("A"), 1000, flux::makeSine(50, 2.0, 30, 0.5))});
    struct Case { std::int32_t calc, scale; double tone, dc; };
    const double rmsTone = 2.0 / std::numbers::sqrt2;
    // The constant part is not divided by the square root of 2, so bin 0 is 0.5 for both peak and
    // RMS. In dB the RMS and power forms agree: 3.01 for the tone and -6.02 for the constant.
    const Case cases[] = {
        {3, 0, 2.0, 0.5},                                      // peak
        {2, 0, rmsTone, 0.5},                                  // RMS
        {1, 0, rmsTone * rmsTone, 0.25},                       // power
        {2, 1, 20 * std::log10(rmsTone), 20 * std::log10(0.5)},   // RMS in dB
        {1, 1, 10 * std::log10(2.0), 10 * std::log10(0.25)},      // power in dB
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.calc * 10 + k.scale);
        // 800 points at 1000 Hz last 0.8 s, which is 40 whole periods of the tone, so its peak
        // falls exactly on a bin.
        start({{{0, 0}, {3, 1.0}, {4, k.calc}, {8, 400}, {10, 1}, {11, 12}, {13, 2}, {14, k.scale}, {255, 0}}});
        stepFor(2.5);
        const auto got = results();
        ASSERT_GE(got.size(), 2u);
        const Arrays& r = got.back();
        EXPECT_EQ(r.nfft, 800u);
        ASSERT_EQ(r.freq.size(), 400u);
        EXPECT_FLOAT_EQ(r.freq[1], 1.25f);
        EXPECT_FLOAT_EQ(r.freq[40], 50.0f);
        EXPECT_NEAR(r.instant[40], k.tone, 2e-3 * std::max(1.0, std::fabs(k.tone)));
        EXPECT_NEAR(r.instant[0], k.dc, 2e-3 * std::max(1.0, std::fabs(k.dc)));
        // Off: max and mean are zeros.
        EXPECT_EQ(r.max, std::vector<float>(400, 0.0f));
        EXPECT_EQ(r.mean, std::vector<float>(400, 0.0f));
        // The next pass puts a new program into the same pointer, so this one is detached first.
        program->onDetach();
    }
}

TEST_F(NarrowBand, InstantSpectrumIsTheWelchMeanOfTheNewSegments) {
    serve({meterChannel(QStringLiteral("N"), 1000, flux::makeSum({flux::makeNoise(1.0, 0.0, 5), flux::makeSine(120, 0.7)}))});
    // 200-point DFT with Hann; 1 s of new samples a result: 9 half-overlapping segments.
    start({{{0, 0}, {3, 1.0}, {4, 1}, {8, 100}, {10, 1}, {11, 1}, {14, 0}, {255, 0}}});
    meterServer().advance(1.0);
    program->poll(meterServer().serverTime());   // schedules the first result a second on
    meterServer().advance(1.0);
    program->poll(meterServer().serverTime());
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    // Reads back the second of samples the program has just used. The server clock must not move
    // between the last poll and this read, or the blocks would differ.
    std::vector<float> samples(1000);
    ASSERT_EQ(meterServer().readData(0, 0, meterServer().channelTime(0), 1000, samples.data()), flux::FLUX_OK);
    sp::WelchOptions o;
    o.nperseg = 200;
    o.noverlap = 100;
    o.window = sp::Window::Hann;
    o.scaling = sp::Scaling::Spectrum;
    o.detrend = sp::Detrend::None;
    const sp::Spectrum want = sp::welch(samples.data(), samples.size(), 1000, o);
    // A 200-point transform has 101 one-sided bins; the program leaves out the one at half the
    // rate.
    ASSERT_EQ(got[0].instant.size(), 100u);
    for (std::size_t k = 0; k < 100; ++k) EXPECT_NEAR(got[0].instant[k], want.values[k], 1e-5 * want.values[k] + 1e-9) << k;
}

TEST_F(NarrowBand, MaximumAndMeanRunOverTheResults) {
    serve({meterChannel(QStringLiteral("N"), 1000, flux::makeNoise(1.0, 0.0, 9))});
    start({{{0, 0}, {3, 0.5}, {4, 1}, {8, 50}, {10, 0}, {11, 0}, {14, 0}, {20, 1}, {21, 1}, {22, 100}, {255, 0}}});
    stepFor(5.0);
    const auto got = results();
    ASSERT_GE(got.size(), 8u);
    const Arrays& last = got.back();
    EXPECT_EQ(last.nfft, 128u);   // FFT: the power of two at or above 100
    ASSERT_EQ(last.instant.size(), 64u);
    // The reference is built from every result since the start, so the queue must not be drained
    // earlier. Zero is a valid start for the maximum because linear power is not negative.
    std::vector<double> mean(64, 0.0), max(64, 0.0);
    for (const Arrays& r : got)
        for (std::size_t k = 0; k < 64; ++k) {
            mean[k] += r.instant[k] / double(got.size());
            max[k] = std::max(max[k], double(r.instant[k]));
        }
    for (std::size_t k = 0; k < 64; ++k) {
        EXPECT_NEAR(last.max[k], max[k], 1e-6 * max[k]) << k;
        EXPECT_NEAR(last.mean[k], mean[k], 1e-5 * mean[k]) << k;
    }
}

TEST_F(NarrowBand, LargestSettingsStayWithinTheResultBound) {
    serve({meterChannel(QStringLiteral("F"), 50000, flux::makeSine(1000, 1.0))}, 6.0);
    start({{{0, 0}, {3, 0.5}, {8, 125000}, {10, 0}, {255, 0}}});
    stepFor(1.0, 0.5);
    const auto got = results();
    ASSERT_FALSE(got.empty());
    // 262144 points at 50000 Hz span 5.24 s, far more than the second stepped here, so the channel
    // must already hold older samples.
    EXPECT_EQ(got[0].nfft, 262144u);
    EXPECT_EQ(got[0].instant.size(), std::size_t(Program::kMaxBins));
    // Four arrays of 4-byte floats make 16 bytes a bin, plus the 12-byte header: 131072 bins need
    // 2097164 bytes.
    EXPECT_LE(12 + 16 * std::uint32_t(Program::kMaxBins), program->maxResultSize());
}

TEST_F(NarrowBand, AChannelItCannotUseGivesNoResult) {
    serve({meterChannel(QStringLiteral("A"), 1000, flux::makeSine(50, 1))});
    start({{{0, 7}, {3, 0.5}, {8, 100}, {255, 0}}});
    stepFor(2.0);
    EXPECT_TRUE(results().empty());
    EXPECT_TRUE(program->problem().contains(QStringLiteral("no channel 7")));
    // Switched to a channel that is there: results again.
    program->onParam(-2, 0);
    // The record's channel is changed while the program runs. Results must resume and the problem
    // text must clear without a new attach.
    program->onParam(0, 0);
    stepFor(2.0);
    EXPECT_FALSE(results().empty());
    EXPECT_TRUE(program->problem().isEmpty());
}

TEST(NarrowBandBlocks, ABlockGivesTheProgramsResultAndABadBlockNone) {
    Program::Settings s;
    s.bands = 100;        // DFT: 200 points
    s.calcType = 1;       // power
    s.scale = 0;
    s.window = 4;         // Blackman
    // Segments of 200 points that step by 100 fill 1000 samples with nine, since (1000 - 200) /
    // 100 + 1 is 9. The remaining 50 show which end of the block is dropped.
    std::vector<float> x(1050);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(0.3 * double(i)) + 0.01 * double(i % 7));
    std::uint32_t nfft = 0;
    const std::vector<float> r = Program::blockSpectrum(s, x.data(), x.size(), 1000, &nfft);
    EXPECT_EQ(nfft, 200u);
    ASSERT_EQ(r.size(), 400u);
    // The newest nine segments (50 older samples left out), as Welch has them.
    sp::WelchOptions o;
    o.nperseg = 200;
    o.noverlap = 100;
    o.window = sp::Window::Blackman;
    o.scaling = sp::Scaling::Spectrum;
    o.detrend = sp::Detrend::None;
    const sp::Spectrum want = sp::welch(x.data() + 50, 1000, 1000, o);
    for (std::size_t k = 0; k < 100; ++k) EXPECT_NEAR(r[100 + k], want.values[k], 1e-5 * want.values[k] + 1e-9) << k;
    // A block shorter than the transform makes it smaller; one shorter than 16 gives none.
    EXPECT_EQ(Program::blockSpectrum(s, x.data(), 120, 1000, &nfft).size(), 4u * 60u);
    EXPECT_EQ(nfft, 120u);
    EXPECT_TRUE(Program::blockSpectrum(s, x.data(), 15, 1000).empty());
    // One NaN inside the block spoils the whole result. The last check below uses just the first
    // 100 samples, so there it is the zero rate that is refused.
    x[500] = std::nanf("");
    EXPECT_TRUE(Program::blockSpectrum(s, x.data(), x.size(), 1000).empty());
    EXPECT_TRUE(Program::blockSpectrum(s, x.data(), 100, 0).empty());
}
