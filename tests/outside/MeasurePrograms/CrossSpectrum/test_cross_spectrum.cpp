// The cross-spectrum program's estimate and arrays against numpy/scipy
// vectors, and the text of its result file.
#include "../cross_spectrum_vectors.h"

#include <CrossSpectrum.h>

#include <Flux.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

namespace cs = kuv::unit::cross;
namespace cv = cross_spectrum_vectors;

namespace {

// Within rel of the array's largest magnitude; bins in skip are not compared.
void expectArray(const std::vector<float>& got, const double* want, std::size_t n, double rel, const char* what,
                 const std::vector<bool>& skip = {}) {
    // A fatal failure here leaves only this helper, not the calling test, so the other arrays of
    // the case are still compared. The sizes must agree before the loop below indexes got by n.
    ASSERT_EQ(got.size(), n) << what;
    // The tolerance hangs on the largest expected magnitude, so a tiny bin beside a strong peak is
    // not held to a relative error of its own.
    double scale = 0;
    for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(want[i]));
    for (std::size_t i = 0; i < n; ++i) {
        if (!skip.empty() && skip[i]) continue;
        // The second term covers rounding to float and governs when rel is tiny: for 100 Hz and
        // rel 1e-12 it allows 2e-5. The last term keeps the tolerance above zero when the whole
        // expected array is zero.
        ASSERT_NEAR(got[i], want[i], rel * scale + 2e-7 * std::fabs(want[i]) + 1e-30) << what << " at bin " << i;
    }
}

} // namespace

TEST(CrossSpectrum, ArraysMatchScipyCsdAndCoherence) {
    for (const cv::Case& c : cv::kCases) {
        SCOPED_TRACE("segment " + std::to_string(c.nperseg) + " window " + std::to_string(c.window) +
                     " processing " + std::to_string(c.processing));
        // The processing is not an input of the estimate; it is applied afterwards, when kindArray
        // derives an array from these spectra.
        const cs::Spectra s =
            cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, c.nperseg, kuv::unit::spectral::windowFromIndex(c.window));
        // This has to be fatal, because the loops below read s.pxx and s.pyy up to c.bins.
        ASSERT_EQ(s.frequencies.size(), c.bins);
        // Segments overlap by half, rounded down, and a tail shorter than one step is dropped.
        // With 1000 samples and a segment of 200 the step is 100, which gives 800 / 100 + 1 = 9
        // segments.
        EXPECT_EQ(s.segments, (cv::kN - c.nperseg) / (c.nperseg - c.nperseg / 2) + 1);
        // Phase and the ratios are compared where the powers are not vanishing
        // (a boxcar's DC bin is 0 after the detrend: the program answers 0 there).
        std::vector<bool> weak(c.bins, false);
        // The peak comes from the expected |Pxy|, so the threshold for weak bins does not shift
        // with the result under test.
        double peak = 0;
        for (std::size_t i = 0; i < c.bins; ++i) peak = std::max(peak, c.abs[i]);
        // A bin is weak if either auto power is practically zero, since the ratios divide by them,
        // or if the cross power is under a billionth of the peak, where rounding decides the
        // phase.
        for (std::size_t i = 0; i < c.bins; ++i)
            weak[i] = s.pxx[i] <= 1e-20 || s.pyy[i] <= 1e-20 || c.abs[i] < 1e-9 * peak;
        // Kinds are numbered 0 to 7. The flag is passed as true only for kind 5, where it selects
        // the self-noise array instead of the coherence.
        const auto kind = [&](int k, bool selfNoise = false) { return cs::kindArray(s, k, c.processing, selfNoise); };
        expectArray(kind(0), c.freq, c.bins, 1e-12, "frequencies");
        expectArray(kind(1), c.abs, c.bins, 1e-6, "|Pxy|");
        expectArray(kind(2), c.re, c.bins, 1e-6, "Re Pxy");
        expectArray(kind(3), c.im, c.bins, 1e-6, "Im Pxy");
        expectArray(kind(4), c.phase, c.bins, 1e-5, "phase", weak);
        expectArray(kind(5), c.coherence, c.bins, 1e-5, "coherence", weak);
        expectArray(kind(5, true), c.selfNoise, c.bins, 1e-5, "self-noise", weak);
        expectArray(kind(6), c.reH, c.bins, 1e-5, "Re H12", weak);
        expectArray(kind(7), c.imH, c.bins, 1e-5, "Im H12", weak);
    }
}

TEST(CrossSpectrum, TheTransferFunctionAndCoherenceShowTheLink) {
    // y is x's 50 Hz tone doubled and 30 degrees ahead: H12 = 2 at +30 degrees there.
    const cs::Spectra s = cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, 200, kuv::unit::spectral::Window::Hann);
    // A one-sided spectrum of 200 samples has 200 / 2 + 1 = 101 bins. The fixed bin numbers used
    // below depend on this segment length.
    ASSERT_EQ(s.frequencies.size(), 101u);
    const std::size_t bin = 10;   // 5 Hz bins
    // Processing 2 leaves the values unprocessed, so the transfer function can be compared
    // directly with the gain in the signal.
    const std::vector<float> re = cs::kindArray(s, 6, 2, false), im = cs::kindArray(s, 7, 2, false);
    // The gain is the magnitude of the complex value, so both parts are needed: at +30 degrees the
    // real part alone would be about 1.73.
    EXPECT_NEAR(std::hypot(re[bin], im[bin]), 2.0, 0.05);
    EXPECT_NEAR(cs::kindArray(s, 4, 2, false)[bin], 30.0, 2.0);
    EXPECT_GT(cs::kindArray(s, 5, 2, false)[bin], 0.99);
    // Bin 24 is 24 * 5 = 120 Hz.
    EXPECT_LT(cs::kindArray(s, 5, 2, false)[24], 0.5) << "the 120 Hz tone is in x only";
}

TEST(CrossSpectrum, TooFewSamplesOrAnUnknownKindGiveNothing) {
    // One hundred samples do not fill a single segment of 128, so there is nothing to average.
    EXPECT_TRUE(cs::estimate(cv::kX, cv::kY, 100, cv::kFs, 128, kuv::unit::spectral::Window::Hann).empty());
    EXPECT_TRUE(cs::estimate(nullptr, cv::kY, cv::kN, cv::kFs, 128, kuv::unit::spectral::Window::Hann).empty());
    EXPECT_TRUE(cs::estimate(cv::kX, cv::kY, cv::kN, 0.0, 128, kuv::unit::spectral::Window::Hann).empty());
    const cs::Spectra s = cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, 128, kuv::unit::spectral::Window::Hann);
    // The valid kinds run from 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_TRUE(cs::kindArray(s, 8, 2, false).empty());
    EXPECT_TRUE(cs::kindArray(s, -1, 2, false).empty());
    EXPECT_EQ(cs::kindArray(s, 1, 99, false), cs::kindArray(s, 1, 2, false)) << "an unknown processing is none";
}

TEST(CrossSpectrum, TheResultFileHasTheCommonLayout) {
    // The slot number is the kind. Slots left empty get no column, so only the spectrum and the
    // coherence appear beside the frequencies.
    std::vector<std::vector<float>> arrays(8);
    arrays[0] = {0.0f, 10.0f, 20.0f};
    arrays[1] = {1.0f, 2.0f, 3.5f};
    arrays[5] = {0.25f, 0.5f, 1.0f};
    arrays[6] = {9.0f};   // of another length: left out
    const QByteArray bytes = cs::resultText(arrays, 500.0);
    // The check is fatal because the next step drops exactly these three bytes of the UTF-8 byte
    // order mark before decoding.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Взаимный узкополосный спектр"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("Частотный диапазон - от 0Гц до 500.000000Гц"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Дата:   \\d\\d-\\d\\d-\\d{4}$")).match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Время:  [ \\d]\\d:\\d\\d:\\d\\d$")).match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("Частота, Гц\tСпектр\tКоэф."));
    EXPECT_EQ(lines[6], QStringLiteral("0.000000\t1.000000\t0.250000"));
    EXPECT_EQ(lines[8], QStringLiteral("20.000000\t3.500000\t1.000000"));
    EXPECT_EQ(lines[9], QString()) << "the last line ends with a line feed";
}

namespace {

// The program on a stepped data server with channels a and b (1000 Hz) and c (500 Hz).
class CrossSpectrumProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        kuv::flux::FluxConfig cfg;
        const auto channel = [](const char* name, double rate, std::shared_ptr<kuv::flux::FluxSource> source) {
            kuv::flux::FluxChannelConfig c;
            c.name = QString::fromLatin1(name);
            c.frequency = rate;
            c.source = std::move(source);
            return c;
        };
        // The order fixes the channel indices: a is 0, b is 1 and c is 2. Parameters 0 and 1 of
        // the program refer to channels by these numbers.
        cfg.channels = {
            channel("a", 1000, kuv::flux::makeSum({kuv::flux::makeSine(50, 1.0), kuv::flux::makeNoise(0.3, 0, 11)})),
            channel("b", 1000, kuv::flux::makeSum({kuv::flux::makeSine(50, 0.5, -45), kuv::flux::makeNoise(0.3, 0, 12)})),
            channel("c", 500, kuv::flux::makeSine(20, 1.0)),
        };
        server().setClock(kuv::flux::FluxClock::Stepped);
        server().configure(cfg);
        // Ten seconds exist before the program attaches, so a 2 s average can be filled although
        // only one period has passed since the start.
        server().advance(10.0);
        ASSERT_EQ(program.onAttach(), 0);
        // The settings come first and 255, which starts the measurement, comes last. Parameter 3
        // is the averaging time of 2 s, 7 the averaging kind, 5 the window, and 8 = 200 leads to
        // segments of 200 samples at 1000 Hz.
        for (auto [index, value] : std::initializer_list<std::pair<std::int32_t, double>>{
                 {0, 0}, {1, 1}, {2, 0}, {3, 2.0}, {5, 1}, {7, 0}, {8, 200}, {17, -1}, {255, 0}})
            program.onParam(index, value);
        program.poll(server().serverTime());   // the first poll starts the period
    }
    // The server is one instance shared by the whole process, so the clock is put back for tests
    // that run later.
    void TearDown() override { server().setClock(kuv::flux::FluxClock::RealTime); }
    static kuv::flux::FluxServer& server() { return kuv::flux::FluxServer::instance(); }
    // Polls at the server's time after it went on by seconds.
    void step(double seconds) {
        // Time moves only here, so a test decides exactly when a period ends. A step of 0 just
        // polls again at the same instant.
        server().advance(seconds);
        program.poll(server().serverTime());
    }
    // Welch's estimate of the newest n samples of a and b, as the program reads them.
    cs::Spectra newest(std::int32_t n) {
        std::vector<float> fx(static_cast<std::size_t>(n)), fy(static_cast<std::size_t>(n));
        // The earlier of the two channel times is used, so both blocks end at the same instant and
        // neither asks for samples that do not exist yet.
        const double t = std::min(server().channelTime(0), server().channelTime(1));
        EXPECT_EQ(server().readData(0, 0, t, n, fx.data()), kuv::flux::FLUX_OK);
        EXPECT_EQ(server().readData(1, 0, t, n, fy.data()), kuv::flux::FLUX_OK);
        const std::vector<double> x(fx.begin(), fx.end()), y(fy.begin(), fy.end());
        // The rate, segment length and window repeat what SetUp gives the program. Change them
        // together, or the exact comparisons in the tests fail.
        return cs::estimate(x.data(), y.data(), x.size(), 1000.0, 200, kuv::unit::spectral::Window::Hann);
    }

    kuv::unit::CrossSpectrumProgram program{QStringLiteral("vspectr")};
};

} // namespace

TEST_F(CrossSpectrumProgramTest, LinearAveragingIsTheWelchMeanOfTheNewestAveragingTime) {
    // Half a period is not enough; the second half completes it.
    step(0.5);
    EXPECT_EQ(program.published(), 0) << "the first result comes one period after the start";
    step(0.5);
    ASSERT_EQ(program.published(), 1);
    const auto last = program.lastArrays();
    ASSERT_EQ(last.size(), 8u);
    // Exact equality is possible because the same samples go through the same estimate. The 2000
    // samples reach back one second before the measurement started.
    EXPECT_EQ(last[1], cs::kindArray(newest(2000), 1, 2, false)) << "2 s of samples";
    EXPECT_EQ(last[5], cs::kindArray(newest(2000), 5, 2, false));
    EXPECT_TRUE(last[2].empty()) << "the real part is off";
    EXPECT_TRUE(last[6].empty()) << "the transfer function is off";
}

TEST_F(CrossSpectrumProgramTest, ExponentialAveragingBlendsEachPeriodIn) {
    program.onParam(7, 1);   // exponential, averaging 2 s, period 1 s: weight 0.5
    step(0.0);               // a new averaging kind starts the period again
    step(1.0);
    ASSERT_EQ(program.published(), 1);
    // Exponential averaging reads only one period for each result, 1 s or 1000 samples, not the 2
    // s used by linear averaging.
    cs::Spectra average = newest(1000);
    EXPECT_EQ(program.lastArrays()[1], cs::kindArray(average, 1, 2, false)) << "the first period as it is";
    step(1.0);
    ASSERT_EQ(program.published(), 2);
    const cs::Spectra next = newest(1000);
    // The weight is period / averaging time = 1 / 2, so a power of 4 followed by 2 becomes 3. The
    // complex cross-spectrum is blended before its magnitude is taken; averaging magnitudes would
    // give another result when the phase changes.
    for (std::size_t i = 0; i < average.frequencies.size(); ++i) {
        average.pxx[i] += 0.5 * (next.pxx[i] - average.pxx[i]);
        average.pyy[i] += 0.5 * (next.pyy[i] - average.pyy[i]);
        average.pxy[i] += 0.5 * (next.pxy[i] - average.pxy[i]);
    }
    const auto last = program.lastArrays();
    const std::vector<float> want = cs::kindArray(average, 1, 2, false);
    ASSERT_EQ(last[1].size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(last[1][i], want[i]) << i;
    // A new window restarts the average.
    program.onParam(5, 3);
    // This poll only starts the new period, although a full second has passed, so the count stays
    // at 2 until the next step.
    step(1.0);
    EXPECT_EQ(program.published(), 2) << "one period after the restart";
    step(1.0);
    EXPECT_EQ(program.published(), 3);
}

TEST_F(CrossSpectrumProgramTest, TheLaterOfBandsAndResolutionSetsTheSegment) {
    EXPECT_EQ(program.segmentLength(1000), 200u);
    program.onParam(21, 2.5);
    // 1000 / 2.5 = 400 samples; this setting arrived after the 200 bands and therefore replaces
    // them.
    EXPECT_EQ(program.segmentLength(1000), 400u) << "fs / resolution";
    program.onParam(8, 1000);
    EXPECT_EQ(program.segmentLength(1000), 1000u);
    program.onParam(8, 3);
    // Requests outside the permitted range are clamped to its ends rather than refused.
    EXPECT_EQ(program.segmentLength(1000), cs::kMinSegment);
    program.onParam(8, 1e9);
    EXPECT_EQ(program.segmentLength(1000), cs::kMaxSegment) << "at most 25001 bins go out";
    program.onParam(21, 0);
    EXPECT_EQ(program.segmentLength(1000), 2000u) << "no usable resolution";
}

TEST_F(CrossSpectrumProgramTest, NothingIsPublishedOffOrWithoutTwoAlikeChannels) {
    // Two steps are made for each setting: one poll may only start a period, and the next would
    // then publish if anything could be published.
    program.onParam(127, 0);
    step(1.0);
    step(1.0);
    EXPECT_EQ(program.published(), 0) << "off";
    program.onParam(255, 0);
    program.onParam(1, 2);   // 500 Hz against 1000 Hz
    step(1.0);
    step(1.0);
    EXPECT_EQ(program.published(), 0) << "channels of two rates";
    // The server has the channels 0 to 2, so 7 lies past the end; -1 below stands for no channel
    // at all.
    program.onParam(1, 7);   // no such channel
    step(1.0);
    step(1.0);
    EXPECT_EQ(program.published(), 0);
    program.onParam(1, -1);
    step(1.0);
    step(1.0);
    EXPECT_EQ(program.published(), 0);
    // Returning to a valid pair is enough to resume; 255 is not sent again.
    program.onParam(1, 1);
    step(1.0);
    step(1.0);
    EXPECT_GE(program.published(), 1);
    // A file name before any result writes nothing; after one it writes the result.
    kuv::unit::CrossSpectrumProgram fresh{QStringLiteral("vspectr")};
    // This program has not been polled and holds no result. The second call below goes to one that
    // has a result, so there the missing folder is what stops the write.
    fresh.onText(19, QStringLiteral("/nonexistent-folder/x.dtu"));
    EXPECT_FALSE(fresh.lastFileWritten());
    program.onText(19, QStringLiteral("/nonexistent-folder/x.dtu"));
    EXPECT_FALSE(program.lastFileWritten()) << "a folder that is not there";
}
