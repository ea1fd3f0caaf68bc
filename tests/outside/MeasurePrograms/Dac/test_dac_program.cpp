// The generator unit "DAC_OCX": every signal kind's samples against numpy and
// scipy.signal, the noise's statistics, files played through the determinate
// array reader, and the program's output channel (the kinds switched in, their
// origins, the sum, stop and detach) on a stepped data server.
#include "dac_vectors.h"

#include <Dac.h>
#include <KuvFile.h>

#include <kuv/codepage.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace kuv;
using namespace kuv::unit::dac;

namespace {

// Only the parameters listed in the case are set; the others stay absent from the map. If an index
// is listed twice, the later value wins.
KindParams paramsOf(const dac_vectors::Case& c) {
    KindParams p;
    for (int i = 0; i < c.paramCount; ++i) p.values[c.params[i].index] = c.params[i].value;
    return p;
}

// Both helpers copy the value's bytes in the machine's own order, so they give the little-endian
// fields RIFF needs on a little-endian host.
QByteArray le16(std::int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray le32(std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

// Builds a mono 16-bit PCM file in memory, with the 44-byte header laid out field by field; the
// order of the appends is the file format.
QByteArray wave16(std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    QByteArray data;
    for (std::int16_t s : samples) data += le16(s);
    QByteArray w("RIFF");
    // The RIFF size counts all that follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for
    // the data chunk's header, then the samples. Four samples give 36 + 8 = 44.
    w += le32(36 + std::uint32_t(data.size()));
    w += "WAVEfmt ";
    w += le32(16);
    w += le16(1);
    w += le16(1);
    w += le32(rate);
    // One mono sample takes 2 bytes, so the byte rate is twice the sample rate and the block size
    // below is 2.
    w += le32(rate * 2);
    w += le16(2);
    w += le16(16);
    w += "data";
    w += le32(std::uint32_t(data.size()));
    return w + data;
}

// Makes the text header that accompanies an .ana sample file. Only the sampling rate line varies;
// the text is converted to the ANSI code page and each line ends with CR LF.
QByteArray anp(const char* frq) {
    const char* lines[] = {"Канал COMMENT", "GAIN 1", "ABSVOLT 1", frq, "TMI 0", "FRL 0", "FRH 500", "FORMAT f2",
                           "START  10:00:00.000", "DATE  01.02.2020", "MAXLEVEL 10", "SENSE 1", "CONVERT ADC-16",
                           "AMPL 1", "REFER 0", "DC 0"};
    QByteArray out;
    for (const char* l : lines) out += toAnsi(QString::fromUtf8(l)) + "\r\n";
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A partial write counts as a failure. The file is closed when f goes out of scope, so the
    // bytes are on disk before a caller reads them back.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The mean is not removed, so a constant offset would count as level. The input must not be empty,
// as the sum is divided by its size.
double rms(const std::vector<double>& x) {
    double s = 0;
    for (double v : x) s += v * v;
    return std::sqrt(s / double(x.size()));
}

// The amplitude of the component at f (a single-bin DFT over whole samples).
double amplitudeAt(const std::vector<double>& x, double f, double rate) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        re += x[i] * std::cos(2 * M_PI * f * double(i) / rate);
        im += x[i] * std::sin(2 * M_PI * f * double(i) / rate);
    }
    // Over whole periods a sine of amplitude A sums to A * N / 2 against its own sine, and the
    // factor 2 / N turns that back into A.
    return 2 * std::hypot(re, im) / double(x.size());
}

} // namespace

TEST(DacSynthesis, EveryKindAgreesWithNumpyAndScipy) {
    for (const auto& c : dac_vectors::cases) {
        const KindParams p = paramsOf(c);
        for (int i = 0; i < c.n; ++i) {
            const double want = c.samples[i];
            // The sample number is absolute and no state is carried over, so a case may begin at
            // any c.first without computing the samples before it.
            const double got = KindSample(c.kind, p, c.first + i, kDacRate);
            // The tolerance is absolute near zero and relative for large values: 1e-9 at 0, 4e-9
            // at 3.
            ASSERT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << c.name << " sample " << c.first + i;
        }
    }
}

TEST(DacSynthesis, NoiseHasItsLevelAndBand) {
    const double a = 0.5;
    for (int type = 0; type < 4; ++type) {
        KindParams p;
        // Parameter 12 is the level as an RMS value, 13 and 14 are the band edges in hertz and 15
        // is the noise type.
        p.values = {{12, a}, {13, 200.0}, {14, 1500.0}, {15, double(type)}};
        std::vector<double> x(20000);
        for (std::size_t j = 0; j < x.size(); ++j) x[j] = KindSample(3, p, std::int64_t(j), kDacRate, 7);
        const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
        EXPECT_NEAR(mean, 0.0, 0.02) << type;
        // For a level of 0.5 the RMS must lie between 0.485 and 0.515, whichever type is chosen.
        EXPECT_NEAR(rms(x), a, 0.03 * a) << type;
        // Type 0 is white noise and has no band to check. For the others 50 Hz is a quarter of the
        // lower edge and 3000 Hz twice the upper one; at most 0.005 may remain there.
        if (type == 0) continue;
        // Band kinds: nothing well below or above the band.
        EXPECT_LT(amplitudeAt(x, 50.0, kDacRate), 0.01 * a) << type;
        EXPECT_LT(amplitudeAt(x, 3000.0, kDacRate), 0.01 * a) << type;
    }
    // White noise is the same for the same seed and sample, and differs with the seed.
    KindParams white;
    white.values = {{12, 1.0}, {15, 0.0}};
    EXPECT_EQ(KindSample(3, white, 123, kDacRate, 5), KindSample(3, white, 123, kDacRate, 5));
    EXPECT_NE(KindSample(3, white, 123, kDacRate, 5), KindSample(3, white, 123, kDacRate, 6));
}

TEST(DacSynthesis, ParametersWithoutASignalGiveSilence) {
    struct Case {
        const char* name;
        std::int32_t kind;
        std::map<std::int32_t, double> values;
    };
    // Each row either leaves out a parameter the kind needs or gives one that has no meaning, such
    // as a logarithm starting at 0 Hz. The answer must be zero rather than NaN or a failure.
    const Case cases[] = {
        {"sweep of zero speed", 4, {{1, 10}, {6, 100}, {2, 1}, {4, 0}}},
        {"logarithmic sweep from 0 Hz", 5, {{1, 0}, {6, 1000}, {2, 1}, {4, 1}}},
        {"radio without a fill frequency", 2, {{9, 1}, {10, 1}, {11, 1}}},
        {"saw without a frequency", 11, {{32, 1}}},
        {"non-finite level", 1, {{1, 50}, {2, std::nan("")}}},
        {"kind 13", 13, {{37, 1}}},
        {"no kind", 0, {{1, 1}}},
    };
    for (const Case& c : cases) {
        KindParams p;
        p.values = c.values;
        // Later samples are tried as well as the first, because many signals are zero at their
        // origin anyway. A NaN would fail too, since it does not equal 0.
        for (std::int64_t j : {0, 1, 77, 5000}) EXPECT_EQ(KindSample(c.kind, p, j, kDacRate), 0.0) << c.name;
    }
}

TEST(DacSynthesis, FilesPlayAtTheirRateWithGainOnceOrCyclic) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    // Samples of 16 bits are scaled by 32768, so 16384 plays as 0.5 and 8192 as 0.25.
    ASSERT_TRUE(writeBytes(wav, wave16(1000, {0, 16384, -16384, 8192})));
    std::vector<float> samples = {0.5f, -1.0f, 2.0f};
    // The header and the samples share a base name in one folder; the .ana path is the one opened,
    // and its rate of 2500 Hz comes from this header.
    ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("sig0001.anp")), anp("FRQ  2500")));
    ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("sig0001.ana")),
                           QByteArray(reinterpret_cast<const char*>(samples.data()), 12)));
    const QString dtu = dir.filePath(QStringLiteral("table.dtu"));
    // The table carries no rate of its own. It follows from the time column: a step of 0.002 s
    // means 500 Hz.
    ASSERT_EQ(kfWriteFileTextW(dtu, QStringLiteral("t\tU\n0\t1\n0.002\t3\n0.004\t-2\n")), 0);

    struct Case {
        QString path;
        double rate;
        std::vector<double> values;
    };
    const Case cases[] = {
        {wav, 1000, {0, 0.5, -0.5, 0.25}},
        {dir.filePath(QStringLiteral("sig0001.ana")), 2500, {0.5, -1.0, 2.0}},
        {dtu, 500, {1, 3, -2}},
    };
    for (const Case& c : cases) {
        FileSignal f;
        QString why;
        ASSERT_TRUE(ReadPlayFile(c.path, &f, &why)) << c.path.toStdString() << ": " << why.toStdString();
        EXPECT_NEAR(f.rate, c.rate, 1e-6 * c.rate);
        // Each file sample is held for this many output samples, so the rates in the table must
        // divide the output rate evenly.
        const std::int64_t per = std::int64_t(std::llround(kDacRate / c.rate));   // output samples a file sample
        const std::int64_t n = std::int64_t(c.values.size());
        KindParams cyclic, once;
        // Parameter 70 is the gain and 71 chooses between repeating the file and playing it once.
        cyclic.values = {{70, 2.0}, {71, 1.0}};
        once.values = {{70, -1.0}, {71, 0.0}};
        // Three passes show both behaviours: the cyclic signal wraps twice, while the single one
        // is silent from n * per on. With n = 4 and per = 5, sample 23 gives 23 / 5 = 4, and 4 % 4
        // = 0 is the first value again.
        for (std::int64_t j = 0; j < 3 * n * per; ++j) {
            const double x = c.values[std::size_t((j / per) % n)];
            ASSERT_NEAR(FileSample(f, cyclic, j, kDacRate), 2 * x, 1e-6) << c.path.toStdString() << " " << j;
            ASSERT_NEAR(FileSample(f, once, j, kDacRate), j < n * per ? -x : 0.0, 1e-6) << c.path.toStdString() << " " << j;
        }
    }
    FileSignal f;
    QString why;
    EXPECT_FALSE(ReadPlayFile(dir.filePath(QStringLiteral("missing.wav")), &f, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(ReadPlayFile(QString(), &f, &why));
    KindParams p;
    // No file was read into f, so it has no samples, and playing it has to give silence.
    EXPECT_EQ(FileSample(f, p, 10, kDacRate), 0.0);
}

class DacOutput : public ::testing::Test {
protected:
    // The server starts with no channels at all, so a generator channel found by name can only
    // come from the test's program.
    void SetUp() override {
        flux::FluxServer::instance().configure(flux::FluxConfig{});
        flux::FluxServer::instance().setClock(flux::FluxClock::Stepped);
    }
    // The program goes first, while the channels it used still exist; then the shared server gets
    // back its clock and built-in channels for later tests.
    void TearDown() override {
        program.reset();
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    // The newest n samples of the output channel.
    std::vector<float> newest(std::int32_t n) {
        flux::FluxServer& s = flux::FluxServer::instance();
        const std::int32_t index = s.indexOf(program->outputName());
        // This function returns a value, so the fatal ASSERT macros, which return nothing, cannot
        // be used in it.
        EXPECT_GE(index, 0);
        std::vector<float> out(static_cast<std::size_t>(n));
        EXPECT_EQ(s.readData(index, 0, s.channelTime(index), n, out.data()), 0);
        return out;
    }
    void step(double seconds) {
        // The clock has to advance before the poll, since the poll writes the output up to the new
        // time. The argument is the same 0 on each call, so progress comes from the server's clock
        // alone.
        flux::FluxServer::instance().advance(seconds);
        program->poll(0);
    }
    void set(std::initializer_list<std::pair<std::int32_t, double>> params) {
        // Order matters: index 0 selects a kind, the following values go to that kind, and 256
        // switches it into the output. 255 starts the output and 127 stops it.
        for (const auto& [i, v] : params) program->onParam(i, v);
    }
    std::unique_ptr<DacProgram> program = std::make_unique<DacProgram>(QString::fromLatin1(kDacUnit));
};

TEST_F(DacOutput, WritesTheSumOfTheKindsSwitchedInFromTheirOrigins) {
    // Sine 1 on and a saw on, then the output started: channel 3 from 126.
    set({{126, 2}, {0, 1}, {1, 50}, {2, 1}, {5, 0.5}, {256, 0}, {0, 11}, {31, 25}, {32, 0.5}, {34, 2}, {256, 0}});
    // Switching kinds in does not open a channel yet; its name appears only once 255 has started
    // the output.
    EXPECT_EQ(program->outputName(), QString());
    set({{255, 0}});
    EXPECT_EQ(program->outputName(), QStringLiteral("Генератор 3"));
    EXPECT_EQ(program->state().status, 1);
    // The channel number counts from 0 and the name from 1, so channel 2 is shown as 3.
    EXPECT_EQ(program->state().values, (std::vector<float>{2.0f}));
    const std::int64_t origin = program->origin(1);
    // Both kinds were already switched in when the output started, so they share one origin and a
    // single sample number serves both below.
    EXPECT_EQ(program->origin(11), origin);
    step(0.2);
    const std::int64_t last = program->lastSample();
    const std::vector<float> got = newest(1000);
    const KindParams sine = program->kindParams(1), saw = program->kindParams(11);
    for (std::int32_t i = 0; i < 1000; ++i) {
        // The last element, i = 999, is sample number last. Subtracting the origin gives the
        // sample number counted from the kind's own start, which KindSample expects.
        const std::int64_t j = last - 999 + i - origin;
        const double want = KindSample(1, sine, j, kDacRate) + KindSample(11, saw, j, kDacRate);
        ASSERT_NEAR(got[std::size_t(i)], want, 1e-5) << i;
    }
    // The saw switched out; then the output stopped gives zeros.
    set({{0, 11}, {128, 0}});
    step(0.1);
    // Only the newest 500 samples are read, so that the block lies wholly after the saw was
    // switched out. The sine keeps its old origin and runs on without a jump in phase.
    const std::vector<float> sineOnly = newest(500);
    const std::int64_t last2 = program->lastSample();
    for (std::int32_t i = 0; i < 500; ++i)
        ASSERT_NEAR(sineOnly[std::size_t(i)], KindSample(1, sine, last2 - 499 + i - origin, kDacRate), 1e-5) << i;
    set({{127, 0}});
    step(0.1);
    for (float v : newest(500)) ASSERT_EQ(v, 0.0f);
    // A new start: the kinds still in the output begin again from the new origin.
    set({{255, 0}});
    // The clock moved on since the first start, so the new origin must be a later sample number.
    EXPECT_GT(program->origin(1), origin);
    program->onDetach();
    EXPECT_LT(flux::FluxServer::instance().indexOf(QStringLiteral("Генератор 3")), 0);
}

TEST_F(DacOutput, ParametersGoToTheSelectedKindAndTheAddressNamesTheChannel) {
    // Index 1 is the sine's frequency and the linear sweep's start frequency.
    set({{0, 1}, {1, 100}, {0, 4}, {1, 20}});
    // Each kind keeps its own set of values, so index 1 can hold 100 for the sine and 20 for the
    // sweep at once.
    EXPECT_EQ(program->kindParams(1).get(1), 100);
    EXPECT_EQ(program->kindParams(4).get(1), 20);
    // Address 2 + 5 * 65536 + 16 * 256 + 100: channel 2.
    set({{125, 331878}, {255, 0}});
    EXPECT_EQ(program->channel(), 2);
    EXPECT_EQ(program->outputName(), QStringLiteral("Генератор 3"));
    // Kinds outside 1 to 13 and texts for them change nothing.
    set({{0, 99}, {1, 5}});
    EXPECT_EQ(program->onText(72, QStringLiteral("x")), 0);
    EXPECT_EQ(program->kindParams(1).get(1), 100);
}

TEST_F(DacOutput, AFileThatCannotBeReadIsSilentAndSaysWhy) {
    set({{0, 7}, {70, 1}});
    program->onText(72, QStringLiteral("/nonexistent/a.wav"));
    // The file is read as soon as its name arrives, so the reason is available before the output
    // is started.
    EXPECT_FALSE(program->fileError().isEmpty());
    set({{256, 0}, {255, 0}});
    step(0.05);
    for (float v : newest(100)) ASSERT_EQ(v, 0.0f);
}

TEST_F(DacOutput, ReplaysAnInputChannelWithItsGain) {
    flux::FluxServer& s = flux::FluxServer::instance();
    flux::FluxChannelConfig in;
    in.name = QStringLiteral("Вход 1");
    in.frequency = 1000;
    in.source = flux::makeSine(13.0, 2.0);
    // The index returned here is what the program is given as its input channel, as a number in a
    // parameter.
    const std::int32_t index = s.addChannel(in);
    // The input-channel generator's indices (43, 44) and the superposition's (35, 36).
    for (const auto& [channelIndex, gainIndex] : {std::pair{43, 44}, std::pair{35, 36}}) {
        // A new program for each pair ensures that the indices set in the first pass cannot serve
        // the second.
        program = std::make_unique<DacProgram>(QString::fromLatin1(kDacUnit));
        // The input gets some samples before the generator starts, so there is something to replay
        // from the first output sample.
        s.advance(0.05);
        set({{0, 12}, {channelIndex, double(index)}, {gainIndex, -1.5}, {256, 0}, {255, 0}});
        step(0.1);
        const std::int64_t last = program->lastSample();
        const std::vector<float> got = newest(800);
        for (std::int32_t i = 0; i < 800; ++i) {
            // The input's newest sample at or before each output instant.
            const std::int64_t n = last - 799 + i;
            // Input and output count samples from the same zero of server time. The small addition
            // keeps a quotient that rounding left just under a whole number, such as
            // 122.9999999999, from falling to the sample before.
            const std::int64_t k = std::int64_t(std::floor(double(n) / kDacRate * 1000.0 + 1e-9));
            const double want = -1.5 * 2.0 * std::sin(2 * M_PI * 13.0 * double(k) / 1000.0);
            ASSERT_NEAR(got[std::size_t(i)], want, 1e-4) << channelIndex << " " << i;
        }
        // Detaching removes the output channel before the next pass opens one of its own.
        program->onDetach();
    }
}
