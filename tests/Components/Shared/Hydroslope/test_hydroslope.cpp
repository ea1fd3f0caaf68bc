#include <HydroslopeFilter.h>

#include "hydroslope_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kuv::lds {
namespace {

namespace v = hydroslope_vectors;

struct Case {
    const char* name;
    int points, arrays;
    double fs, fc1, fc2;
    std::vector<int> resets;
    const float* input;
    const std::int8_t* valid;
    const float* output;
};

#define KUV_CASE(n) \
    Case { #n, v::n::kPoints, v::n::kArrays, v::n::kInputFrequency, v::n::kCutoff1, v::n::kCutoff2, \
           {std::begin(v::n::kResets), std::end(v::n::kResets)}, v::n::kInput, v::n::kValid, v::n::kOutput }

// Both banks, priming at the first array and at a reset, against scipy's
// butter + lfilter started from lfilter_zi; a low input rate (orders 6 and 4)
// and the top one (orders 8 and 12).
TEST(Hydroslope, DifferenceOfTwoBanksMatchesScipy) {
    for (const Case& c : {KUV_CASE(slow), KUV_CASE(fast)}) {
        SCOPED_TRACE(c.name);
        CHydroslopeFilter f;
        f.SetPointsNumber(c.points);
        f.SetInputFrequency(c.fs);
        f.SetCutoffFrequency1(c.fc1);
        f.SetCutoffFrequency2(c.fc2);
        std::vector<float> out(std::size_t(c.points));
        for (int t = 0; t < c.arrays; ++t) {
            if (std::find(c.resets.begin(), c.resets.end(), t) != c.resets.end()) f.Reprime();
            std::fill(out.begin(), out.end(), -99.0f);
            const bool sent = f.Process(c.input + t * c.points, c.points, out.data());
            ASSERT_EQ(sent, c.valid[t] != 0) << "array " << t;
            if (!sent) {
                EXPECT_EQ(out[0], -99.0f) << "nothing written while priming";
                continue;
            }
            for (int i = 0; i < c.points; ++i) {
                const double ref = c.output[t * c.points + i];
                ASSERT_NEAR(out[std::size_t(i)], ref, 2e-5 + 1e-4 * std::fabs(ref)) << "array " << t << " point " << i;
            }
        }
    }
}

TEST(Hydroslope, PropertiesAreLimited) {
    CHydroslopeFilter f;
    EXPECT_EQ(f.PrimingSteps1(), 10000) << "the default cut-off primes from the start";
    EXPECT_TRUE(f.SetPointsNumber(1));
    EXPECT_EQ(f.PointsNumber(), 2);
    EXPECT_FALSE(f.SetPointsNumber(2)) << "the same count changes nothing";
    EXPECT_TRUE(f.SetPointsNumber(25));
    EXPECT_EQ(f.PointsNumber(), 20);

    f.SetCutoffFrequency1(0.0);
    EXPECT_EQ(f.CutoffFrequency1(), 0.0001);
    EXPECT_EQ(f.PrimingSteps1(), 10000);
    f.SetCutoffFrequency2(std::nan(""));
    EXPECT_EQ(f.CutoffFrequency2(), 0.0001);
    f.SetCutoffFrequency2(0.3);
    EXPECT_EQ(f.PrimingSteps2(), 3);

    f.SetInputFrequency(100.0);
    EXPECT_EQ(f.InputFrequency(), 10.0);
    f.SetInputFrequency(-1.0);
    EXPECT_EQ(f.InputFrequency(), 0.0001);
}

TEST(Hydroslope, LengthMismatchAndEqualCutoffs) {
    CHydroslopeFilter f;
    std::vector<float> x = {1.5f, -2.0f, 3.25f}, out(3, 7.0f);
    EXPECT_FALSE(f.Process(x.data(), 3, out.data())) << "no point count yet";
    f.SetPointsNumber(3);
    f.SetCutoffFrequency1(0.05);
    f.SetCutoffFrequency2(0.05);
    EXPECT_FALSE(f.Process(x.data(), 2, out.data())) << "another length is ignored";
    EXPECT_TRUE(f.reprimePending()) << "and does not prime";
    EXPECT_FALSE(f.Process(x.data(), 3, out.data())) << "the first array primes";
    EXPECT_EQ(out[0], 7.0f);
    for (int t = 0; t < 50; ++t) {
        x[1] += 0.1f;
        ASSERT_TRUE(f.Process(x.data(), 3, out.data()));
        for (float d : out) ASSERT_EQ(d, 0.0f);
    }
    // a new point count starts again from priming
    EXPECT_TRUE(f.SetPointsNumber(4));
    x.push_back(0.0f);
    out.assign(4, 7.0f);
    EXPECT_FALSE(f.Process(x.data(), 4, out.data()));
    EXPECT_TRUE(f.Process(x.data(), 4, out.data()));
}

// Primed to a constant level the difference stays well below the level; from
// a zero state it would swing by the whole level.
TEST(Hydroslope, PrimingStartsTheDifferenceNearZero) {
    CHydroslopeFilter f;
    f.SetPointsNumber(2);
    f.SetCutoffFrequency1(0.05);
    f.SetCutoffFrequency2(0.01);
    const float x[2] = {50.0f, -20.0f};
    float out[2];
    EXPECT_FALSE(f.Process(x, 2, out));
    float worst = 0.0f;
    for (int t = 0; t < 1000; ++t) {
        ASSERT_TRUE(f.Process(x, 2, out));
        worst = std::max({worst, std::fabs(out[0]) / 50.0f, std::fabs(out[1]) / 20.0f});
    }
    EXPECT_LT(worst, 0.4f);
    EXPECT_LT(std::fabs(out[0]), 1e-3f) << "settled";
}

// A constant input after the priming (first array or reset): each low-pass
// filter of gain 1 at 0 Hz is in its steady state, so the difference is 0 from
// the first output on, whatever the cut-offs and the input rate.
TEST(RightNumbers, HydroslopeConstantInputGivesNoDeltaAfterPriming) {
    struct Setting {
        double fs, fc1, fc2;
    };
    const Setting settings[] = {{1.0, 0.05, 0.01}, {1.0, 0.001, 0.0001}, {10.0, 0.3, 1.5}, {0.1, 0.002, 0.02}};
    for (const Setting& c : settings) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, cut-offs " << c.fc1 << " and " << c.fc2);
        CHydroslopeFilter f;
        f.SetPointsNumber(3);
        f.SetInputFrequency(c.fs);
        f.SetCutoffFrequency1(c.fc1);
        f.SetCutoffFrequency2(c.fc2);
        for (const float level : {50.0f, -20.0f}) {   // the second level after a reset
            const float x[3] = {level, 2 * level, 0.001f};
            float out[3];
            f.Reprime();
            ASSERT_FALSE(f.Process(x, 3, out));
            for (int t = 0; t < 200; ++t) {
                ASSERT_TRUE(f.Process(x, 3, out));
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(out[i], 0.0f, 1e-6 * std::fabs(x[i])) << "output " << t << " point " << i;
            }
        }
    }
}

}  // namespace
}  // namespace kuv::lds
