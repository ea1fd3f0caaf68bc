// The histogram program's columns, fits and statistics against numpy.histogram
// and scipy.stats, its refusals and the ADC codes.
#include "../histogram_vectors.h"

#include <Histogram.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv::unit::histogram;

namespace {

void expectColumns(const std::vector<float>& got, const double* want, int n, const char* what, const char* name) {
    ASSERT_EQ(got.size(), std::size_t(n)) << name << " " << what;
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(got[std::size_t(i)], want[i], 2e-6 * (1 + std::fabs(want[i]))) << name << " " << what << " " << i;
}

} // namespace

TEST(HistogramAnalysis, AgreesWithNumpyAndScipy) {
    for (const auto& c : histogram_vectors::cases) {
        Settings s;
        s.width = c.width;
        s.presentation = c.presentation;
        s.degrees = c.degrees;
        s.normal = s.harmonic = s.chiSquare = true;
        Analysis a;
        ASSERT_TRUE(Analyse(std::vector<double>(c.x, c.x + c.n), s, &a)) << c.name;
        expectColumns(a.axis, c.axis, c.columns, "axis", c.name);
        expectColumns(a.histogram, c.histogram, c.columns, "histogram", c.name);
        expectColumns(a.normal, c.normal, c.columns, "normal", c.name);
        expectColumns(a.harmonic, c.harmonic, c.columns, "harmonic", c.name);
        expectColumns(a.chiSquare, c.chiSquare, c.columns, "chi-square", c.name);
        for (int i = 0; i < kStatistics; ++i)
            EXPECT_NEAR(a.statistics[std::size_t(i)], c.statistics[i], 2e-6 * (1 + std::fabs(c.statistics[i])))
                << c.name << " statistic " << i;
        // The fits that are off give no columns and a distance of 0.
        s.normal = s.harmonic = s.chiSquare = false;
        ASSERT_TRUE(Analyse(std::vector<double>(c.x, c.x + c.n), s, &a));
        EXPECT_TRUE(a.normal.empty() && a.harmonic.empty() && a.chiSquare.empty());
        EXPECT_EQ(a.statistics[8], 0.0f);
        EXPECT_EQ(a.statistics[10], 0.0f);
    }
}

TEST(HistogramAnalysis, KnownShapesGiveTheirCoefficients) {
    // The entropic coefficient: sqrt(2 pi e) / 2 = 2.066 for a normal sample, sqrt 3 for a uniform one.
    const auto& normal = histogram_vectors::cases[0];
    const auto& uniform = histogram_vectors::cases[4];
    Settings s;
    Analysis a;
    s.width = normal.width;
    ASSERT_TRUE(Analyse(std::vector<double>(normal.x, normal.x + normal.n), s, &a));
    EXPECT_NEAR(a.statistics[12], std::sqrt(2 * M_PI * M_E) / 2, 0.05);
    s.width = uniform.width;
    ASSERT_TRUE(Analyse(std::vector<double>(uniform.x, uniform.x + uniform.n), s, &a));
    EXPECT_NEAR(a.statistics[12], std::sqrt(3.0), 0.05);
    // A value on a column edge goes to the upper column; the last column holds the maximum.
    s.width = 1.0;
    ASSERT_TRUE(Analyse({0.0, 1.0, 1.0, 2.0}, s, &a));
    ASSERT_EQ(a.histogram.size(), 3u);
    EXPECT_EQ(a.histogram, (std::vector<float>{1, 2, 1}));
    EXPECT_EQ(a.axis, (std::vector<float>{0.5f, 1.5f, 2.5f}));
}

TEST(HistogramAnalysis, RefusesWhatHasNoHistogram) {
    struct Case {
        std::vector<double> x;
        double width;
    };
    const Case cases[] = {
        {{}, 1.0},
        {{1, 2}, 0.0},
        {{1, 2}, -1.0},
        {{1, 2}, std::nan("")},
        {{0, 1e9}, 1.0},                   // more columns than an output holds
        {{0, std::nan("")}, 1.0},
    };
    for (const Case& c : cases) {
        Analysis a;
        QString why;
        EXPECT_FALSE(Analyse(c.x, Settings{0, c.width}, &a, &why)) << c.width;
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(a.histogram.empty());
    }
    // A constant sample: one column, no spread, no coefficient (no division by zero).
    Analysis a;
    ASSERT_TRUE(Analyse({3.0, 3.0, 3.0}, Settings{}, &a));
    EXPECT_EQ(a.histogram, std::vector<float>{3});
    EXPECT_EQ(a.statistics[1], 0.0f);
    EXPECT_EQ(a.statistics[12], 0.0f);
}

TEST(HistogramAnalysis, AdcCodesOfASixteenBitConverter) {
    EXPECT_EQ(AdcCode(-10, -10, 10), -32768);
    EXPECT_EQ(AdcCode(0, -10, 10), 0);
    EXPECT_EQ(AdcCode(10, -10, 10), 32767);
    EXPECT_EQ(AdcCode(20, -10, 10), 32767);
    EXPECT_EQ(AdcCode(10.0 / 32768, -10, 10), 1);
    EXPECT_EQ(AdcCode(1, 5, 5), 0);   // no range
}
