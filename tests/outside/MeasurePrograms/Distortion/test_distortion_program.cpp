// The distortion program's figures against numpy/scipy (distortion_vectors.h,
// made by make_distortion_vectors.py), and the blocks it refuses to measure.
#include "../distortion_vectors.h"
#include "../vector_noise.h"

#include <Distortion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace kuv::unit;
namespace v = kuv::test::distortion_vectors;

namespace {

// The case's signal exactly as the script makes it.
std::vector<float> signalOf(const v::Case& c) {
    // The noise is fully determined by the seed, so the samples agree with those behind the
    // expected figures.
    const std::vector<double> noise = kuv::test::splitmixNoiseSeries(c.seed, std::size_t(c.n));
    std::vector<float> x(static_cast<std::size_t>(c.n));
    const double w = 2 * std::numbers::pi * c.frequency;
    for (int i = 0; i < c.n; ++i) {
        const double t = double(i) / c.rate;
        double s = c.offset + c.amplitude * std::sin(w * t);
        for (int h = 0; h < c.harmonicCount; ++h)
            s += c.amplitude * c.harmonics[h].relative * std::sin(c.harmonics[h].order * w * t + c.harmonics[h].phase);
        if (c.noise > 0) s += c.noise * noise[std::size_t(i)];
        // Quantising comes last, so offset, harmonics and noise are all rounded together. With 12
        // bits and a full scale of 10, q is 2048 / 10 = 204.8 steps per unit, a step of about
        // 0.0049.
        if (c.bits > 0) {
            const double q = std::pow(2.0, c.bits - 1) / c.fullScale;
            s = std::nearbyint(s * q) / q;
        }
        x[std::size_t(i)] = float(s);
    }
    return x;
}

// The order must follow the figure indices, because the loop below uses one index for the name,
// the result and the expected value.
const char* const kNames[] = {"frequency", "THD", "THD+N", "SFDR", "SNR", "SINAD", "ENOB", "FS", "ENOBFS"};

} // namespace

TEST(DistortionProgram, FiguresMatchNumpyAndScipy) {
    for (const v::Case& c : v::kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = signalOf(c);
        const auto linear = distortion::Analyse(x.data(), x.size(), c.rate, c.fullScale, false);
        const auto db = distortion::Analyse(x.data(), x.size(), c.rate, c.fullScale, true);
        ASSERT_TRUE(linear && db);
        for (std::size_t i = 0; i < distortion::FIGURE_COUNT; ++i) {
            SCOPED_TRACE(kNames[i]);
            // The fixed part of the tolerance takes over for figures near zero, where a relative
            // bound would allow almost nothing.
            EXPECT_NEAR((*linear)[i], c.linear[i], 2e-5 * std::fabs(c.linear[i]) + 1e-6);
            EXPECT_NEAR((*db)[i], c.decibels[i], 2e-5 * std::fabs(c.decibels[i]) + 1e-4);
        }
    }
}

TEST(DistortionProgram, FiguresOfKnownSignals) {
    // A whole number of periods: 1 % second and 0.5 % third harmonic, faint noise.
    const v::Case& c = v::kCases[0];
    // The case is picked by position, so inserting or reordering cases in the table changes what
    // this test measures.
    const std::vector<float> x = signalOf(c);
    const auto f = distortion::Analyse(x.data(), x.size(), c.rate, c.fullScale, false);
    ASSERT_TRUE(f);
    EXPECT_NEAR((*f)[distortion::FUNDAMENTAL], 50.0f, 1e-4f);
    // The linear THD is in percent and adds the harmonics as root of squares: 100 * sqrt(0.01² +
    // 0.005²) is about 1.118.
    EXPECT_NEAR((*f)[distortion::THD], 100 * std::hypot(0.01, 0.005), 0.01);
    // In linear form this is a plain amplitude ratio, 1 / 0.01 = 100.
    EXPECT_NEAR((*f)[distortion::SFDR], 100.0f, 1.0f) << "the second harmonic is the largest spur";
    EXPECT_NEAR((*f)[distortion::FS], 10.0f, 0.01f) << "amplitude 1 in a ±10 range";
    // Using a tenth of the range costs log2(10), about 3.32 bits, and that is the gap between the
    // two figures.
    EXPECT_NEAR((*f)[distortion::ENOBFS] - (*f)[distortion::ENOB], std::log2(10.0), 1e-3);
    // The 12-bit quantised full-scale sine has about 12 effective bits.
    const v::Case& q = v::kCases[3];
    const std::vector<float> y = signalOf(q);
    const auto g = distortion::Analyse(y.data(), y.size(), q.rate, q.fullScale, true);
    ASSERT_TRUE(g);
    EXPECT_NEAR((*g)[distortion::ENOB], 12.0f, 0.05f);
    // The rule for an ideal converter gives 6.02 * 12 + 1.76 = 74 dB.
    EXPECT_NEAR((*g)[distortion::SINAD], 6.02f * 12 + 1.76f, 0.3f);
}

TEST(DistortionProgram, BlocksItCannotMeasureGiveNothing) {
    std::vector<float> sine(1000);
    // The sine makes 0.2 periods per sample, or 200 Hz at a rate of 1000, so it is measurable by
    // itself and each spoiled copy differs from it in a single sample.
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = float(std::sin(2 * std::numbers::pi * 0.2 * double(i)));
    std::vector<float> nan = sine;
    nan[500] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> inf = sine;
    inf[3] = std::numeric_limits<float>::infinity();
    // A constant has no content left once its mean is taken away, so there is no fundamental to
    // relate anything to.
    const std::vector<float> silence(1000, 0.25f);
    const std::vector<float> huge(distortion::kMaxSamples + 1, 0.0f);
    struct Case {
        const char* what;
        const float* x;
        std::size_t n;
        double rate;
    };
    const double inf64 = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"null samples", nullptr, 1000, 1000},
        {"too few samples", sine.data(), distortion::kMinSamples - 1, 1000},
        {"too many samples", huge.data(), huge.size(), 1000},
        {"a NaN sample", nan.data(), nan.size(), 1000},
        {"an infinite sample", inf.data(), inf.size(), 1000},
        {"rate 0", sine.data(), sine.size(), 0},
        {"negative rate", sine.data(), sine.size(), -1000},
        {"infinite rate", sine.data(), sine.size(), inf64},
        {"no signal but its mean", silence.data(), silence.size(), 1000},
    };
    for (const Case& c : cases) EXPECT_FALSE(distortion::Analyse(c.x, c.n, c.rate, 10, false)) << c.what;
    // Together with the row for one sample fewer, this pins the lower limit as inclusive.
    EXPECT_TRUE(distortion::Analyse(sine.data(), distortion::kMinSamples, 1000, 10, false)) << "the fewest it takes";
}

// A sine with a second harmonic of 1 % (THD 1 % by definition): measured within 2 % of that
// with enough periods in the block; below kMinPeriods no figures, and a reason for the user.
TEST(RightNumbers, DistortionNeedsEnoughPeriods) {
    struct Case {
        double periods;
        bool measured;
    };
    // The period counts are fractional on purpose, so the block does not hold whole periods and
    // the estimate has to cope with that. The limit lies between 10.4 and 12.3 periods.
    const Case cases[] = {{1.7, false}, {5.5, false}, {10.4, false}, {12.3, true}, {40.7, true}};
    const std::size_t n = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periods);
        std::vector<float> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * c.periods * double(i) / double(n);
            x[i] = float(std::sin(t) + 0.01 * std::sin(2 * t));
        }
        QString why;
        // At a rate of 4096 the block lasts one second, so the frequency in hertz equals the
        // number of periods. The full scale is given as 0 here, and the THD must still come out.
        const auto f = distortion::Analyse(x.data(), n, 4096, 0, false, &why);
        ASSERT_EQ(f.has_value(), c.measured) << (f ? (*f)[distortion::THD] : 0.0f);
        if (c.measured) {
            EXPECT_NEAR((*f)[distortion::THD], 1.0, 0.02);
            EXPECT_TRUE(why.isEmpty());
        } else {
            // The reason is matched by a fragment of its Russian wording, so rephrasing that
            // message means changing this line as well.
            EXPECT_TRUE(why.contains(QStringLiteral("периода основной частоты"))) << why.toStdString();
        }
    }
}
