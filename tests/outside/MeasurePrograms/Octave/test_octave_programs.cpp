// The fractional-octave programs: band centres and edges, weightings and band
// powers against numpy/scipy vectors, and what "dspectr" and "dvspectr"
// publish from data-server channels.
#include "../../../Components/Measuring/unit_meter_rig.h"
#include "../octave_vectors.h"
#include "../vector_noise.h"

#include <OctaveSpectrum.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <numbers>

using namespace kuv;
using namespace kuv::test;
namespace oct = kuv::unit::octave;

namespace {

// Tests the octave calculations first as plain functions and then as running programs. In the
// first part a signal goes through Welch to densities and through SumBands to band powers, which
// are compared with stored references or with known powers. In the second part a fixture attaches
// a program to a window, sends its parameters, and moves the server clock while polling. The
// published values are one flat list of arrays, one element per band, so the tests work out the
// band count from its length and find a band by its centre.
std::vector<float> makeSignal(const std::vector<octave_vectors::Sine>& sines, double noise, std::uint64_t seed,
                              double rate, int n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (const auto& s : sines)
            v += s.amplitude * std::sin(2 * std::numbers::pi * s.frequency * (double(i) / rate) +
                                        s.phaseDeg * std::numbers::pi / 180);
        // The noise depends on just the seed and the sample number, so the same signal can be
        // rebuilt in any order and x and y can have their own noise.
        if (noise != 0) v += noise * splitmixNoise(seed, std::uint64_t(i));
        out[std::size_t(i)] = float(v);
    }
    return out;
}

// The tolerance follows the largest value of the array, because a band that is nearly empty holds
// little but rounding error. The tiny constant covers an array of zeros. The loop runs over got,
// so callers must check the band count beforehand.
void expectClose(const double* want, const std::vector<double>& got, double scale, const char* what) {
    for (std::size_t j = 0; j < got.size(); ++j)
        EXPECT_NEAR(got[j], want[j], 1e-7 * scale + 1e-15) << what << " band " << j;
}

double maxAbs(const double* v, int n) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

} // namespace

TEST(OctaveBands, CentresAndEdgesFollowTheBaseTenSeries) {
    // 1/3 octave: ten bands a decade, so every tenth centre is a power of ten.
    EXPECT_NEAR(oct::MidBand(3, 0), 1000.0, 1e-9);
    EXPECT_NEAR(oct::MidBand(3, -10), 100.0, 1e-9);
    EXPECT_NEAR(oct::MidBand(3, 10), 10000.0, 1e-7);
    EXPECT_NEAR(oct::MidBand(3, 1), 1258.925412, 1e-6);
    // Octaves: 1000 G^x; even fractions sit half a band off 1 kHz.
    EXPECT_NEAR(oct::MidBand(1, -1), 501.187234, 1e-6);
    // For an even fraction the exponent is (2x + 1) / (2b): band 0 of 1/24 octave lies 1/48 above
    // 1 kHz, and band -1 of 1/12 octave lies 1/24 below it.
    EXPECT_NEAR(oct::MidBand(24, 0), 1000.0 * std::pow(oct::kG, 1.0 / 48), 1e-9);
    EXPECT_NEAR(oct::MidBand(12, -1), 1000.0 * std::pow(oct::kG, -1.0 / 24), 1e-9);
    for (int b : {1, 3, 12, 24})
        for (int x : {-30, -1, 0, 5}) {
            SCOPED_TRACE(b * 100 + x);
            EXPECT_NEAR(oct::UpperEdge(b, x), oct::LowerEdge(b, x + 1), 1e-9 * oct::MidBand(b, x)) << "bands touch";
            // The centre is the geometric mean of the edges, so their product is its square.
            EXPECT_NEAR(oct::LowerEdge(b, x) * oct::UpperEdge(b, x), oct::MidBand(b, x) * oct::MidBand(b, x),
                        1e-9 * oct::MidBand(b, x) * oct::MidBand(b, x));
        }
    // Nominal one-third-octave frequencies round the exact ones (within 1.5 %).
    const double nominal[] = {25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
                              1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    // The list starts at band -16, whose exact centre is 25.12 Hz, and reaches 1000 Hz at index
    // 16.
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(oct::MidBand(3, i - 16) / nominal[i], 1.0, 0.015) << nominal[i];
    // These are the codes of the fraction setting, not fractions. A code outside 0 to 3 falls back
    // to one-third octave.
    EXPECT_EQ(oct::BandsPerOctave(0), 1);
    EXPECT_EQ(oct::BandsPerOctave(1), 3);
    EXPECT_EQ(oct::BandsPerOctave(2), 12);
    EXPECT_EQ(oct::BandsPerOctave(3), 24);
    EXPECT_EQ(oct::BandsPerOctave(9), 3);
}

TEST(OctaveBands, RangeIsBoundedByNyquistResolutionAndRoom) {
    // Bins are 3.9 Hz apart and a band must be at least two bins wide, 7.8 Hz. The band at 31.6 Hz
    // is 7.3 Hz wide and drops out, while the one at 39.8 Hz is 9.2 Hz wide and is the first. At
    // the top, the band at 3162 Hz ends at 3548 Hz, and the next would pass 4000 Hz.
    const oct::BandRange r = oct::Bands(3, 8000, 8000.0 / 2048, 407);
    EXPECT_GT(r.count, 0);
    EXPECT_LE(oct::UpperEdge(3, r.first + r.count - 1), 4000.0);
    EXPECT_GT(oct::UpperEdge(3, r.first + r.count), 4000.0) << "the highest band that fits";
    EXPECT_GE(oct::UpperEdge(3, r.first) - oct::LowerEdge(3, r.first), 2 * 8000.0 / 2048);
    EXPECT_LT(oct::UpperEdge(3, r.first - 1) - oct::LowerEdge(3, r.first - 1), 2 * 8000.0 / 2048);
    const oct::BandRange cut = oct::Bands(24, 100000, 1.0, 50);
    EXPECT_EQ(cut.count, 50) << "at most the room";
    EXPECT_EQ(cut.first + cut.count - 1, oct::Bands(24, 100000, 1.0, 407).first + oct::Bands(24, 100000, 1.0, 407).count - 1)
        << "the highest bands are kept";
    // A zero or NaN rate, a zero bin spacing, and a spacing of 60 Hz against a half rate of 50 Hz
    // leave no usable band, so the range is empty.
    for (const auto& [rate, df] : std::vector<std::pair<double, double>>{{0, 1}, {1000, 0}, {std::nan(""), 1}, {100, 60}})
        EXPECT_EQ(oct::Bands(3, rate, df, 407).count, 0) << rate << " " << df;
    // A block under 16 samples is one segment as it stands. Longer ones get a power of two from 16
    // up to 65536.
    EXPECT_EQ(oct::SegmentLength(10), 10u);
    EXPECT_EQ(oct::SegmentLength(100), 16u);
    EXPECT_EQ(oct::SegmentLength(16000), 2048u);
    EXPECT_EQ(oct::SegmentLength(100000000), 65536u);
}

TEST(OctaveBands, WeightingsMatchTheReferenceAndTheStandardTables) {
    const int n = int(std::size(octave_vectors::weighting_f));
    // The order is that of the weighting codes: 1 is A, 2 is B, 3 is C and 4 is D.
    const double* tables[] = {octave_vectors::weighting_A, octave_vectors::weighting_B, octave_vectors::weighting_C,
                              octave_vectors::weighting_D};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(oct::Weighting(k + 1, octave_vectors::weighting_f[i]), tables[k][i], 1e-9)
                << "weighting " << k + 1 << " at " << octave_vectors::weighting_f[i];
    // IEC 61672-1 Table 3 (A and C at the exact mid-band frequencies, to 0.1 dB).
    struct Row {
        int x;
        double a, c;
    };
    // The standard rounds to 0.1 dB, so an exact value may differ by 0.05, and the tolerance adds
    // a little to that.
    const Row rows[] = {{-15, -39.4, -3.0}, {-12, -26.2, -0.8}, {-9, -16.1, -0.2}, {-6, -8.6, 0.0}, {-3, -3.2, 0.0},
                        {0, 0.0, 0.0},      {3, 1.2, -0.2},     {6, 1.0, -0.8},    {9, -1.1, -3.0}, {12, -6.6, -8.5}};
    for (const Row& r : rows) {
        EXPECT_NEAR(oct::Weighting(1, oct::MidBand(3, r.x)), r.a, 0.051) << r.x;
        EXPECT_NEAR(oct::Weighting(3, oct::MidBand(3, r.x)), r.c, 0.051) << r.x;
    }
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(oct::Weighting(k, 1000.0), 0.0, 0.01) << k;
    // Code 0 and unknown codes mean no weighting, 0 dB. At 0 Hz the gain is zero and has no
    // logarithm, so the floor value is returned.
    EXPECT_EQ(oct::Weighting(0, 100.0), 0.0);
    EXPECT_EQ(oct::Weighting(7, 100.0), 0.0);
    EXPECT_EQ(oct::Weighting(1, 0.0), oct::kFloorDb);
}

TEST(OctaveBands, BandPowersMatchScipyWelchAndCsd) {
    for (const auto& c : octave_vectors::cases) {
        SCOPED_TRACE(c.name);
        const auto x = makeSignal(c.x, c.xNoise, c.xSeed, c.rate, c.n);
        // A case without a pyy table has one channel. Welch then gets a null second signal, and
        // the comparisons of pyy and pxy are skipped.
        const bool cross = c.pyy != nullptr;
        const auto y = cross ? makeSignal(c.y, c.yNoise, c.ySeed, c.rate, c.n) : std::vector<float>();
        ASSERT_EQ(oct::SegmentLength(std::size_t(c.n)), std::size_t(c.nperseg));
        const oct::Densities d =
            oct::Welch(x.data(), cross ? y.data() : nullptr, x.size(), c.rate, std::size_t(c.nperseg));
        const oct::BandPowers p =
            oct::SumBands(d, c.b, c.order, cross ? oct::kMaxCrossBands : oct::kMaxSpectrumBands);
        EXPECT_EQ(p.first, c.first);
        // Must stop the test on a mismatch, as expectClose would otherwise index the reference by
        // the wrong length.
        ASSERT_EQ(int(p.centre.size()), c.count);
        expectClose(c.centre, p.centre, maxAbs(c.centre, c.count), "centre");
        expectClose(c.pxx, p.pxx, maxAbs(c.pxx, c.count), "pxx");
        if (!cross) continue;
        expectClose(c.pyy, p.pyy, maxAbs(c.pyy, c.count), "pyy");
        std::vector<double> re, im;
        for (const auto& v : p.pxy) {
            re.push_back(v.real());
            im.push_back(v.imag());
        }
        // Both parts share one scale. With a phase near 0 or 90 degrees one part is almost
        // nothing, and its own scale would demand agreement in rounding error.
        const double scale = std::max(maxAbs(c.re, c.count), maxAbs(c.im, c.count));
        expectClose(c.re, re, scale, "re");
        expectClose(c.im, im, scale, "im");
    }
}

TEST(OctaveBands, BandPowersKeepTheSignalsPower) {
    // A sine in the middle of the range: its whole power in its band and the bands next to it.
    const auto x = makeSignal({{1000, std::sqrt(2.0), 0}}, 0, 0, 8000, 16000);
    // 16000 samples give segments of 2048 and bins of 3.90625 Hz, so 1000 Hz is exactly bin 256.
    // An amplitude of sqrt 2 has power 1.
    const oct::Densities d = oct::Welch(x.data(), nullptr, x.size(), 8000, oct::SegmentLength(x.size()));
    const oct::BandPowers p = oct::SumBands(d, 3, 0, 407);
    double total = 0, at = 0;
    for (std::size_t j = 0; j < p.centre.size(); ++j) {
        total += p.pxx[j];
        if (std::fabs(p.centre[j] - 1000) < 1) at = p.pxx[j];
    }
    EXPECT_NEAR(total, 1.0, 1e-6);
    EXPECT_NEAR(at, 1.0, 1e-3);
    EXPECT_TRUE(oct::Welch(x.data(), nullptr, 10, 8000, 16).pxx.empty()) << "a segment longer than the block";
    EXPECT_TRUE(oct::SumBands(oct::Densities{}, 3, 0, 407).centre.empty());
    // Codes 0 to 4 stand for orders 2 down to -2, where positive differentiates and negative
    // integrates. A code outside the range leaves the signal as it is.
    EXPECT_EQ(oct::IntegrationOrder(0), 2);
    EXPECT_EQ(oct::IntegrationOrder(2), 0);
    EXPECT_EQ(oct::IntegrationOrder(4), -2);
    EXPECT_EQ(oct::IntegrationOrder(5), 0);
    EXPECT_NEAR(oct::Decibels(10, 1), 20, 1e-12);
    EXPECT_NEAR(oct::Decibels(2e-4, 2e-5), 20, 1e-9);
    // With the last argument set the values are powers and the factor is 10: 10 log10(100) is 20,
    // as 20 log10(10) is for amplitudes.
    EXPECT_NEAR(oct::Decibels(100, 1, true), 20, 1e-12);
    EXPECT_EQ(oct::Decibels(0, 1), oct::kFloorDb) << "no log of zero";
    EXPECT_EQ(oct::Decibels(-1, 1), oct::kFloorDb);
    EXPECT_NEAR(oct::Decibels(10, 0), 20, 1e-12) << "no reference counts as 1";
}

namespace {

// A program attached to a plain window, stepped by hand on the data server's clock.
class OctaveProgramTest : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        owner.create(0, QRect(), 0, 0, QStringLiteral("program owner"), true);
    }
    // Detaches and frees the program before the base fixture is taken down.
    void TearDown() override {
        if (program) program->onDetach();
        program.reset();
        UnitMeterTest::TearDown();
    }
    template <class P>
    std::shared_ptr<P> attach(const char* name, std::initializer_list<std::pair<std::int32_t, double>> params) {
        std::int32_t code = 0;
        auto p = std::dynamic_pointer_cast<P>(units().create(unit::Kind::Unit, QString::fromLatin1(name), &code));
        EXPECT_TRUE(p);
        // The function returns a value, so it cannot use ASSERT. It returns null and the tests
        // assert on that.
        if (!p) return p;
        // Keeps the program under its base type as well, which step, next and TearDown work
        // through.
        program = p;
        p->bindControl(owner.hwnd());
        p->onAttach();
        for (const auto& [i, v] : params) p->onParam(i, v);
        return p;
    }
    void step(double seconds) {
        // Ten additions of 0.1 come to just under 1, so without the margin a step of one second
        // would poll eleven times.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            meterServer().advance(0.1);
            program->poll(meterServer().serverTime());
        }
    }
    // Steps until the program publishes again (at most 20 s); its values.
    std::vector<float> next() {
        // Waits on the publication counter, since two results may hold equal values. If nothing
        // comes within the limit, a failure is recorded and the old values are returned.
        const std::int32_t before = program->published();
        for (int i = 0; i < 200 && program->published() == before; ++i) step(0.1);
        EXPECT_GT(program->published(), before);
        return program->state().values;
    }
    // The value of array k (of n) at the band of centre f.
    static float at(const std::vector<float>& v, std::size_t k, std::size_t n, double f, std::size_t centres) {
        // Both array k and the array of centres must fit in the result before either is read.
        // Matching within 1 % picks out one band even at 1/24 octave, where centres lie about 3 %
        // apart.
        if ((std::max(k, centres) + 1) * n > v.size()) {
            ADD_FAILURE() << "a result of " << v.size() << " floats";
            return 0;
        }
        for (std::size_t j = 0; j < n; ++j)
            if (std::fabs(v[centres * n + j] - f) < f * 0.01) return v[k * n + j];
        ADD_FAILURE() << "no band at " << f;
        return 0;
    }
    std::shared_ptr<unit::ChannelMeterProgram> program;
    Window owner;
};

} // namespace

TEST_F(OctaveProgramTest, OneChannelGivesBandsLevelsAndTheirRunningFigures) {
    // 1 kHz at RMS 1 until 23.5 s, then RMS 2; 100 Hz at RMS 0.5 throughout.
    const auto fn = [](double t) {
        const double a = t < 23.5 ? 1.0 : 2.0;
        return a * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 1000 * t) +
               0.5 * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 100 * t);
    };
    serve({meterChannel(QStringLiteral("mic"), 8000, flux::makeFunction(fn))});
    auto p = attach<unit::OctaveSpectrumProgram>(unit::kOctaveSpectrumUnit,
                                                 {{0, 0}, {1, 1.0}, {7, 0}, {9, 0}, {8, 1}, {2, 100}, {15, 0}, {16, 0}});
    ASSERT_TRUE(p);
    step(2.0);
    EXPECT_EQ(p->published(), 0) << "off until switched on";
    p->onParam(255, 0);
    EXPECT_TRUE(p->running());
    step(1.0);
    ASSERT_EQ(p->published(), 1);
    std::vector<float> v = p->state().values;
    // The layout is five arrays of n bands, namely spectrum, centres, maximum, minimum and mean,
    // followed by the unweighted and the weighted overall level.
    ASSERT_EQ((v.size() - 2) % 5, 0u);
    std::size_t n = (v.size() - 2) / 5;
    EXPECT_EQ(p->state().count, std::int32_t(v.size()));
    EXPECT_NEAR(at(v, 0, n, 1000, 1), 1.0, 0.01);
    EXPECT_NEAR(at(v, 0, n, 100, 1), 0.5, 0.01);
    // Powers add up, not amplitudes: 1 + 0.25 is 1.25, whose root is 1.118.
    EXPECT_NEAR(v[5 * n], std::sqrt(1.25), 0.01) << "the level of all bands";
    EXPECT_FLOAT_EQ(v[5 * n + 1], v[5 * n]) << "no weighting";

    step(3.0);   // one more block of RMS 1, one mixed, one of RMS 2
    v = p->state().values;
    EXPECT_NEAR(at(v, 0, n, 1000, 1), 2.0, 0.02);
    EXPECT_NEAR(at(v, 2, n, 1000, 1), 2.0, 0.02) << "maximum";
    EXPECT_NEAR(at(v, 3, n, 1000, 1), 1.0, 0.01) << "minimum";
    const float mean = at(v, 4, n, 1000, 1);
    EXPECT_GT(mean, 1.0f);
    EXPECT_LT(mean, 2.0f);
    p->onParam(16, 0);   // the running figures start again
    // Exactly one block of RMS 2 follows the restart, so the minimum rises from 1 to 2.
    step(1.0);
    v = p->state().values;
    EXPECT_NEAR(at(v, 3, n, 1000, 1), 2.0, 0.02);

    // dB, peak, A weighting: 100 Hz is 19.1 dB down.
    p->onParam(7, 1);
    p->onParam(9, 1);
    p->onParam(15, 1);
    step(1.0);
    v = p->state().values;
    n = (v.size() - 2) / 5;
    EXPECT_NEAR(at(v, 0, n, 1000, 1), 20 * std::log10(2 * std::sqrt(2.0)), 0.05);
    // The peak of the 100 Hz tone is 0.707, or -3.0 dB, and the weighting takes it to about -22.1
    // dB.
    EXPECT_NEAR(at(v, 0, n, 100, 1), 20 * std::log10(0.5 * std::sqrt(2.0)) + oct::Weighting(1, 100.0), 0.1);
    EXPECT_NEAR(oct::Weighting(1, 100.0), -19.1, 0.05);
    // The total power is 4 + 0.25, and peak values double it: the root of 8.5 is 9.3 dB.
    EXPECT_NEAR(v[5 * n], 20 * std::log10(std::sqrt(2.0 * 4.25)), 0.05) << "without the weighting";

    p->onParam(127, 0);
    const auto before = p->published();
    step(2.0);
    EXPECT_EQ(p->published(), before) << "off";
}

TEST_F(OctaveProgramTest, BandFractionsAndIntegrationChangeTheBands) {
    serve({meterChannel(QStringLiteral("acc"), 10000, flux::makeSine(500, std::sqrt(2.0)))});
    auto p = attach<unit::OctaveSpectrumProgram>(unit::kOctaveSpectrumUnit, {{0, 0}, {1, 2.0}, {7, 0}, {8, 0}, {255, 0}});
    ASSERT_TRUE(p);
    std::vector<float> v = next();
    ASSERT_GE(v.size(), 7u);
    const std::size_t octaves = (v.size() - 2) / 5;
    // The 500 Hz tone lies in the octave band centred at 501.187 Hz, which is the centre to look
    // for.
    EXPECT_NEAR(at(v, 0, octaves, 501.187, 1), 1.0, 0.01);
    p->onParam(8, 3);   // 1/24 octave
    v = next();
    const std::size_t narrow = (v.size() - 2) / 5;
    // There are 24 bands to an octave, but the narrow ones at low frequencies fail the two-bin
    // rule, so the count grows by less than 24 times.
    EXPECT_GT(narrow, 10 * octaves);
    EXPECT_LE(narrow, std::size_t(oct::kMaxSpectrumBands));
    p->onParam(8, 0);
    p->onParam(14, 3);   // integrated: divided by 2 pi f
    v = next();
    // Dividing by 2 pi 500 gives 3.18e-4. The tone's own frequency counts here, not the band's
    // centre.
    EXPECT_NEAR(at(v, 0, octaves, 501.187, 1), 1.0 / (2 * std::numbers::pi * 500), 1e-5);
    p->onParam(14, 0);   // twice differentiated
    v = next();
    // The factor is about 9.87e6, so the ratio is compared with 1 to keep the tolerance relative.
    EXPECT_NEAR(at(v, 0, octaves, 501.187, 1) / std::pow(2 * std::numbers::pi * 500, 2), 1.0, 0.01);
}

TEST_F(OctaveProgramTest, TheFileNameWritesTheResultTable) {
    QTemporaryDir dir;
    serve({meterChannel(QStringLiteral("mic"), 8000, flux::makeSine(1000, 1))});
    auto p = attach<unit::OctaveSpectrumProgram>(unit::kOctaveSpectrumUnit, {{0, 0}, {1, 1.0}, {255, 0}});
    ASSERT_TRUE(p);
    const QString name = dir.filePath(QStringLiteral("d.dtu"));
    p->onText(13, name);
    EXPECT_TRUE(p->writtenFiles().isEmpty()) << "written with the first result";
    next();
    ASSERT_EQ(p->writtenFiles(), QStringList{name});
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const std::size_t n = (p->state().values.size() - 2) / 5;
    // Four heading lines come first, then one row per band with the centre in front, although the
    // published values start with the spectrum.
    ASSERT_EQ(std::size_t(lines.size()), 4 + n);
    EXPECT_EQ(lines[0], QStringLiteral("Долеоктавный спектр"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Дата:   ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Время:  ")));
    EXPECT_EQ(lines[3], QStringLiteral("Частота, Гц\tСпектр\tМаксимум\tМинимум\tСреднее"));
    EXPECT_EQ(lines[4].split(QLatin1Char('\t')).size(), 5);
    p->onText(13, dir.filePath(QStringLiteral("no/such/folder/e.dtu")));
    EXPECT_EQ(p->writtenFiles().size(), 1) << "a file it cannot make is not written";
}

TEST_F(OctaveProgramTest, TwoChannelsGiveCrossSpectrumPhaseAndCoherence) {
    // The little noise on the second channel gives the bands away from 1 kHz some content
    // unrelated to the first, which the coherence check at 250 Hz needs. The slow channel serves
    // the last check.
    serve({meterChannel(QStringLiteral("x"), 8000, flux::makeSine(1000, 1)),
           meterChannel(QStringLiteral("y"), 8000,
                        flux::makeSum({flux::makeSine(1000, 2, 90), flux::makeNoise(0.05, 0, 4)})),
           meterChannel(QStringLiteral("slow"), 1000, flux::makeSine(100, 1))});
    auto p = attach<unit::OctaveCrossSpectrumProgram>(unit::kOctaveCrossSpectrumUnit,
                                                      {{5, 0}, {0, 0}, {1, 1}, {2, 1.0}, {11, 1}, {12, 0}, {255, 0}});
    ASSERT_TRUE(p);
    const std::vector<float> v = next();
    ASSERT_EQ(p->published(), 1);
    // Six arrays of n bands: centres, cross-spectrum magnitude, real part, imaginary part, phase
    // in degrees and coherence. Amplitudes 1 and 2 give 1 * 2 / 2 = 1, and at 90 degrees all of it
    // is imaginary.
    ASSERT_EQ(v.size() % 6, 0u);
    const std::size_t n = v.size() / 6;
    EXPECT_NEAR(at(v, 1, n, 1000, 0), 1.0, 0.01) << "|Pxy| = A B / 2";
    EXPECT_NEAR(at(v, 2, n, 1000, 0), 0.0, 0.01);
    EXPECT_NEAR(at(v, 3, n, 1000, 0), 1.0, 0.01);
    EXPECT_NEAR(at(v, 4, n, 1000, 0), 90.0, 0.5) << "the second channel leads";
    EXPECT_NEAR(at(v, 5, n, 1000, 0), 1.0, 0.01);
    EXPECT_LT(at(v, 5, n, 250, 0), 0.9f) << "noise alone is not coherent";

    p->onParam(12, 1);
    EXPECT_NEAR(at(next(), 1, n, 1000, 0), 0.0, 0.05) << "dB of the cross power";

    // The second channel now runs at 1000 Hz against 8000 Hz for the first. Their samples do not
    // pair up, so nothing more is published.
    p->onParam(1, 2);   // channels of different rates
    const auto before = p->published();
    step(2.0);
    EXPECT_EQ(p->published(), before);
}
