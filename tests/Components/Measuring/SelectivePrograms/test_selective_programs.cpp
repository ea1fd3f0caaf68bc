// The selective meters' programs on their own: the measurements they make of
// sample blocks, and what a program does with a channel it cannot use (one log
// line, no result, results again once the channel is usable).
#include "../unit_meter_rig.h"

#include <kuv/window.h>

#include <pane_lines.h>

#include <numbers>
#include <random>

using namespace kuv;
using namespace kuv::test;
namespace m = kuv::unit::measure;

namespace {

// Feeds computed sample blocks straight to the measuring functions, and separately drives whole
// programs against a stepped data server. For a program test the channels are served first, then
// attach() creates the program, binds it to a hidden window and sends its parameters, and step()
// moves server time and polls. Results are judged by the count of published values, the current
// value, the warnings caught in g_warnings and the lines of the pane. Expected numbers come from
// closed formulas, such as A²/2 for the mean square of a tone.
std::vector<float> sine(double frequency, double amplitude, double phaseDeg, double rate, std::size_t n,
                        double offset = 0) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(offset + amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate +
                                                   phaseDeg * std::numbers::pi / 180));
    return x;
}

// Global because a Qt message handler is a plain function and cannot carry a fixture pointer;
// SetUp empties it so that one test's warnings don't count in the next.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) g_warnings << text;
}

// A program attached to a plain window, measured by hand.
class ProgramTest : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        g_warnings.clear();
        previous = qInstallMessageHandler(&collect);
        owner.create(0, QRect(), 0, 0, QStringLiteral("program owner"), true);
    }
    // The program is detached and released while the collecting handler is still installed and the
    // base fixture is still up; only then is the former handler put back.
    void TearDown() override {
        if (program) program->onDetach();
        program.reset();
        qInstallMessageHandler(previous);
        UnitMeterTest::TearDown();
    }
    void attach(const char* name, std::initializer_list<std::pair<std::int32_t, double>> params) {
        std::int32_t code = 0;
        program = std::dynamic_pointer_cast<unit::ChannelMeterProgram>(
            units().create(unit::Kind::Unit, QString::fromLatin1(name), &code));
        ASSERT_TRUE(program);
        program->bindControl(owner.hwnd());
        program->onAttach();
        for (const auto& [i, v] : params) program->onParam(i, v);
    }
    void step(double seconds) {
        // Repeated addition of 0.1 is inexact: ten additions give 0.9999999999999999, which is
        // still below 1.0 and would cause an eleventh poll. The small margin keeps step(1.0) at
        // ten polls and step(0.3) at three, and the counts expected below rest on that.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            meterServer().advance(0.1);
            program->poll(meterServer().serverTime());
        }
    }
    std::shared_ptr<unit::ChannelMeterProgram> program;
    Window owner;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(SelectiveMeasurements, CrossingFrequency) {
    struct Case {
        double frequency, rate, seconds;
    };
    const Case cases[] = {{50, 1000, 1}, {37.3, 1000, 1}, {1.25, 100, 10}, {400, 1000, 0.1}, {3, 48000, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frequency);
        const auto x = sine(k.frequency, 2, 17, k.rate, std::size_t(k.rate * k.seconds), 0.7);
        EXPECT_NEAR(m::CrossingFrequency(x.data(), x.size(), k.rate), k.frequency, k.frequency * 1e-4);
    }
    const std::vector<float> flat(1000, 3.0f);
    EXPECT_EQ(m::CrossingFrequency(flat.data(), flat.size(), 1000), 0) << "no crossings";
    // 600 samples at 1000 Hz hold only 0.6 of a 1 Hz period, so no two crossings in the same
    // direction lie inside the block and there is no period to measure.
    const auto one = sine(1, 1, 90, 1000, 600);
    EXPECT_EQ(m::CrossingFrequency(one.data(), one.size(), 1000), 0) << "a single rising crossing";
    EXPECT_EQ(m::CrossingFrequency(one.data(), 2, 1000), 0);
    EXPECT_EQ(m::CrossingFrequency(one.data(), one.size(), 0), 0) << "no rate";
}

TEST(SelectiveMeasurements, BandRmsAndPhase) {
    const double rate = 1000;
    std::vector<float> x = sine(50, 1, 0, rate, 1000);
    const auto y = sine(200, 3, 40, rate, 1000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
    struct Case {
        double frequency, band, rms;
    };
    // A 200 Hz band centred on 120 Hz runs from 20 to 220 Hz and holds both tones, hence the root
    // of 0.5 + 4.5. The band at 499 Hz holds neither, and a centre of zero or NaN must give 0
    // rather than NaN.
    const Case cases[] = {{50, 0, std::sqrt(0.5)}, {200, 5, 3 / std::sqrt(2.0)}, {120, 200, std::sqrt(0.5 + 4.5)},
                          {499, 10, 0},              {0, 10, 0},                {std::nan(""), 10, 0},
                          {50, 1e12, std::sqrt(0.5 + 4.5)}};   // a band beyond reason: the whole spectrum
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frequency);
        EXPECT_NEAR(m::BandRms(x.data(), x.size(), rate, k.frequency, k.band), k.rms, 1e-4);
    }
    const double pi = std::numbers::pi;
    const std::pair<double, double> phases[] = {{60, 15}, {15, 60}, {170, -170}, {-170, 170}, {0, 0}};
    for (const auto& [a, b] : phases) {
        SCOPED_TRACE(a);
        // The second signal swings by 0.2 around a level of 5 and never reaches zero, so the phase
        // must not depend on level or size. At 7.3 Hz the 2 s block holds 14.6 periods, not a
        // whole number.
        const auto pa = sine(7.3, 1, a, rate, 2000), pb = sine(7.3, 0.2, b, rate, 2000, 5);
        double want = (a - b) * pi / 180;
        // Brings the difference into the range above -π up to and including π: 170 - (-170) = 340
        // degrees becomes -20, and -340 becomes 20.
        if (want > pi) want -= 2 * pi;
        if (want <= -pi) want += 2 * pi;
        EXPECT_NEAR(m::PhaseDifference(pa.data(), pb.data(), pa.size(), rate, 7.3), want, 1e-5);
    }
}

TEST(SelectiveMeasurements, ThermometerTypesAndArithmetic) {
    for (std::int32_t type = 0; type < 2; ++type)
        for (double t : {-50.0, 0.0, 100.0, 420.0}) {
            // The coefficients of W = 1 + a·t + b·t², from which the ratio is built and then
            // turned back into t. For type 1 at 100 °C, W = 1 + 0.39083 - 0.005775 = 1.385055.
            const double a = type == 0 ? 3.9690e-3 : 3.9083e-3, b = type == 0 ? -5.841e-7 : -5.775e-7;
            EXPECT_NEAR(m::ResistanceTemperature(type, 1 + a * t + b * t * t), t, 1e-6) << type << " " << t;
        }
    EXPECT_NEAR(m::ResistanceTemperature(2, 1.428), 100, 1e-9);
    EXPECT_NEAR(m::ResistanceTemperature(4, 1.0), 0, 1e-9);
    // With b negative the curve has a peak at 1 + a²/(4·|b|), about 7.74 for type 0, so no
    // temperature gives a ratio of 10.
    EXPECT_TRUE(std::isnan(m::ResistanceTemperature(0, 10.0))) << "beyond the platinum curve";
    EXPECT_TRUE(std::isnan(m::ResistanceTemperature(7, 1.0))) << "no such type";
    EXPECT_EQ(m::ThermocoupleSensitivity(6), 41.0);
    EXPECT_EQ(m::ThermocoupleSensitivity(10), 0.0);

    // The index is the operation number. For 6 and -2 all nine results differ, so two operations
    // that changed places would show up.
    const float results[] = {4, 8, -12, -3, 6, -2, 2, std::hypot(6.0f, 2.0f), std::sqrt(12.0f)};
    for (std::int32_t op = 0; op < 9; ++op) EXPECT_FLOAT_EQ(m::Combine(op, 6, -2), results[op]) << op;
    EXPECT_EQ(m::Combine(3, 5, 0), 0.0f) << "no division by zero";
    EXPECT_EQ(m::Combine(-1, 5, 1), 6.0f);
    const std::pair<std::int32_t, const char*> names[] = {{0, "А+  ch"}, {1, "А-  ch"}, {3, "А: ch"},
                                                          {8, "СГ ch"},  {9, "А+  ch"}, {-4, "А+  ch"}};
    for (const auto& [op, name] : names) EXPECT_EQ(m::ArithmeticName(op, QStringLiteral("ch")), QString::fromUtf8(name));
}

TEST_F(ProgramTest, AChannelItCannotUseGivesOneLogLineAndNoResult) {
    serve({meterChannel(QStringLiteral("good"), 1000, flux::makeSine(20, 1)),
           meterChannel(QStringLiteral("nan"), 1000, flux::makeConstant(std::nan("")))});
    PaneLines pane;
    attach(unit::kFrequencyMeterUnit, {{0, 1}, {1, 0}});
    step(1.0);
    EXPECT_EQ(program->published(), 0);
    // Non-finite samples are a refused result: one pane line, no log line.
    EXPECT_EQ(pane.matching(QStringLiteral("результат не выдан")).size(), 1) << pane.lines().join(u'\n').toStdString();
    EXPECT_EQ(g_warnings.size(), 0) << g_warnings.join(QLatin1Char('\n')).toStdString();

    // Parameter 0 is the channel number, and changing it on the attached program is enough to move
    // it to another channel.
    program->onParam(0, 99);
    step(1.0);
    EXPECT_EQ(program->published(), 0);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings.back().contains(QStringLiteral("no channel 99"))) << g_warnings.back().toStdString();

    program->onParam(0, 0);
    step(0.5);
    EXPECT_GE(program->published(), 4);
    EXPECT_NEAR(program->state().values.at(0), 20.0f, 0.01f);

    // Three errors cover the three polls of the next step(0.3), so the step after it already reads
    // good data.
    meterServer().injectReadErrors(3, flux::FLUX_READ_ERROR, 0);
    const std::int32_t before = program->published();
    step(0.3);
    EXPECT_EQ(program->published(), before) << "failed reads publish nothing";
    step(0.3);
    EXPECT_GT(program->published(), before) << "and measuring goes on";
    // One warning came from channel 99, so the three failed reads together added just one.
    EXPECT_EQ(g_warnings.size(), 2);
    // Results come back twice in this test, after channel 99 and after the failed reads, yet the
    // pane reports it once in all.
    EXPECT_EQ(pane.matching(QStringLiteral("результаты снова выдаются")).size(), 1);
}

TEST_F(ProgramTest, ADataServerThatIsGoneGivesNoResultUntilItIsBack) {
    serve({meterChannel(QStringLiteral("a"), 100, flux::makeConstant(0.1)),
           meterChannel(QStringLiteral("b"), 100, flux::makeConstant(0.2))});
    attach(unit::kArithmeticUnit, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
    step(0.3);
    const std::int32_t before = program->published();
    EXPECT_GT(before, 0);
    meterServer().setGone(true);
    step(0.5);
    EXPECT_EQ(program->published(), before);
    EXPECT_EQ(g_warnings.size(), 1) << g_warnings.join(QLatin1Char('\n')).toStdString();
    meterServer().setGone(false);
    step(0.3);
    EXPECT_GT(program->published(), before);
    EXPECT_NEAR(program->state().values.at(0), 0.3f, 1e-6f);
}

TEST_F(ProgramTest, AThermometerWithoutReferenceVoltageIsRefused) {
    serve({meterChannel(QStringLiteral("rt"), 100, flux::makeConstant(0.1385)),
           meterChannel(QStringLiteral("zero"), 100, flux::makeConstant(0))});
    attach(unit::kResistanceThermometerUnit, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    step(0.5);
    EXPECT_EQ(program->published(), 0);
    EXPECT_EQ(program->outputName(), QString()) << "no channel without a temperature";
    EXPECT_EQ(g_warnings.size(), 1);
    program->onParam(1, 0);   // the reference is the channel itself: W = 1
    step(0.3);
    EXPECT_GT(program->published(), 0);
    EXPECT_NEAR(program->state().values.at(0), 0.0f, 1e-4f);
    EXPECT_EQ(program->outputName(), QStringLiteral("Темп. rt"));
    EXPECT_GE(program->outputIndex(), 0);
    // TearDown detaches the same program again, so onDetach has to bear a second call.
    program->onDetach();
    EXPECT_LT(meterServer().indexOf(QStringLiteral("Темп. rt")), 0);
}

TEST_F(ProgramTest, AfterAPauseTheGridStartsAgainWithOneResult) {
    serve({meterChannel(QStringLiteral("good"), 1000, flux::makeSine(20, 1))});
    attach(unit::kSelectiveVoltmeterUnit, {{0, 0}, {1, 0}, {2, 0}, {3, 20}, {4, 0}});
    step(1.0);
    const std::int32_t before = program->published();
    EXPECT_GE(before, 9);
    // Time jumps 30 s in one go, unlike step(). Catching up at the pace of the first second would
    // publish some 300 results; instead two polls at the same server time must add exactly one.
    meterServer().advance(30);
    program->poll(meterServer().serverTime());
    program->poll(meterServer().serverTime());
    EXPECT_EQ(program->published(), before + 1) << "no burst of results after 30 s";
}

// ---- right numbers: closed-form references ---------------------------------------------------

namespace {

std::vector<float> tones(std::initializer_list<std::pair<double, double>> parts, double rate, std::size_t n) {
    std::vector<float> x(n, 0.0f);
    for (const auto& [f, a] : parts) {
        const auto y = sine(f, a, 0, rate, n);
        for (std::size_t i = 0; i < n; ++i) x[i] += y[i];
    }
    return x;
}

// Takes the block by value, so the caller's clean signal stays as it was and can be reused for the
// next seed.
std::vector<float> withNoise(std::vector<float> x, double sigma, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (float& v : x) v = float(v + noise(gen));
    return x;
}

// Measurements and programs against references made apart from the code.
class RightNumbers : public ProgramTest {};

} // namespace

// The band's RMS is the root of the sum of the tones' mean squares A²/2 inside it.
TEST_F(RightNumbers, SelectiveBandIsSummedInFull) {
    struct Case {
        const char* what;
        std::vector<float> x;
        double rate, centre, band, rms;
    };
    const double rate = 10000;
    const Case cases[] = {
        {"500 Hz (1) and 1500 Hz (2), 1800 Hz band at 1000 Hz, 1 s", tones({{500, 1}, {1500, 2}}, rate, 10000), rate,
         1000, 1800, std::sqrt(0.5 + 2.0)},
        {"500 Hz (1) and 640 Hz (2), 300 Hz band at 500 Hz, 1 s", tones({{500, 1}, {640, 2}}, rate, 10000), rate, 500,
         300, std::sqrt(0.5 + 2.0)},
        {"a tone 20 Hz off the centre of a 100 Hz band, 10 s", tones({{1020, 1}}, rate, 100000), rate, 1000, 100,
         std::sqrt(0.5)},
        {"up to the Nyquist frequency", tones({{100, 1}, {4900, 3}}, rate, 10000), rate, 2500, 5000,
         std::sqrt(0.5 + 4.5)},
        {"band 0: the centre line and one on each side", tones({{501, 1}, {503, 1}}, rate, 10000), rate, 500, 0,
         std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(m::BandRms(c.x.data(), c.x.size(), c.rate, c.centre, c.band), c.rms, 1e-4 * c.rms) << c.what;
    }
}

// 123.4 Hz at 10 kHz over 1 s: noise of sigma 0.3 (7.5 dB SNR) within 0.1 %, a second harmonic
// of 0.9 at any phase exactly; with sigma 1 either the frequency or no reading, never a multiple.
TEST_F(RightNumbers, FrequencyOfNoisyAndHarmonicSignals) {
    const double rate = 10000, f = 123.4;
    const auto clean = sine(f, 1, 0, rate, 10000);
    EXPECT_NEAR(m::CrossingFrequency(clean.data(), clean.size(), rate), f, 1e-4) << "clean";
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const auto x = withNoise(clean, 0.3, seed);
        EXPECT_NEAR(m::CrossingFrequency(x.data(), x.size(), rate), f, f * 1e-3) << "sigma 0.3, seed " << seed;
    }
    // The harmonic can add crossings: at phase 0 the sum also rises through zero at half a period,
    // where the slopes -1 and +1.8 add to +0.8. Counting those would give 246.8 Hz.
    for (double phase = 0; phase < 360; phase += 45) {
        std::vector<float> x = clean;
        const auto h = sine(2 * f, 0.9, phase, rate, x.size());
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += h[i];
        EXPECT_NEAR(m::CrossingFrequency(x.data(), x.size(), rate), f, 1e-3) << "second harmonic at " << phase;
    }
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const auto x = withNoise(clean, 1.0, seed);
        const double got = m::CrossingFrequency(x.data(), x.size(), rate);
        // Zero stands for no reading and is accepted here; a nonzero answer must still be right to
        // 0.1 %.
        if (got != 0) EXPECT_NEAR(got, f, f * 1e-3) << "sigma 1, seed " << seed;
    }
}

// A reading the signal cannot support is not published and says so once; good readings
// again say so once too.
TEST_F(RightNumbers, NoisyChannelIsRefusedOnce) {
    serve({meterChannel(QStringLiteral("noisy"), 10000,
                        flux::makeSum({flux::makeSine(123.4, 1), flux::makeNoise(1.0, 0, 7)})),
           meterChannel(QStringLiteral("clean"), 10000, flux::makeSine(123.4, 1))});
    PaneLines pane;
    attach(unit::kFrequencyMeterUnit, {{0, 0}, {1, 1}});
    step(4.0);
    EXPECT_EQ(program->published(), 0) << program->state().values.at(0);
    EXPECT_EQ(pane.matching(QStringLiteral("результат не выдан")).size(), 1) << pane.lines().join(u'\n').toStdString();
    program->onParam(0, 1);
    step(2.0);
    EXPECT_GT(program->published(), 0);
    EXPECT_NEAR(program->state().values.at(0), 123.4f, 0.01f);
    EXPECT_EQ(pane.matching(QStringLiteral("результаты снова выдаются")).size(), 1);
    // Forty polls on the noisy channel and twenty on the clean one leave two lines in all, one for
    // the refusal and one for the return.
    EXPECT_EQ(pane.lines().size(), 2) << pane.lines().join(u'\n').toStdString();
}
