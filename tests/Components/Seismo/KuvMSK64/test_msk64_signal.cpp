// The MSK-64 arithmetic without the component: the rating of float peaks at
// the table's bounds, the group decision, and blocks the signal path refuses.
#include <Msk64Signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv::msk64;

TEST(Msk64Signal, RatingOfFloatPeaksAtTheBounds) {
    struct Case {
        float peak;
        std::int32_t correction, points;
    };
    const Case cases[] = {
        {0.15f, 0, 4},     // the float lies above 0.15 but reads 0.15
        {0.1501f, 0, 5},   {0.0099f, 0, 0}, {0.01f, 0, 1}, {19.2f, 0, 11}, {25.0f, 0, 12},
        {0.15f, 2, 6},     {25.0f, 10, 12}, // never above 12
        {std::numeric_limits<float>::infinity(), 0, 12},
        {std::numeric_limits<float>::quiet_NaN(), 3, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Rating(c.peak, c.correction), c.points) << c.peak << " + " << c.correction;
}

TEST(Msk64Signal, GroupDecision) {
    struct Case {
        std::vector<float> peaks;
        std::vector<std::uint8_t> decisions;
        int principle;
        bool decision;
        float peak;
    };
    const Case cases[] = {
        {{0.5f, 0.1f, 0.2f}, {1, 1, 0}, 0, true, 0.2f},                      // two of three: the second smallest
        {{0.5f, 0.1f, 0.2f}, {1, 1, 0}, 1, false, float((0.5 + 0.1 + 0.2) / 3)},   // all: the mean
        {{0.5f, 0.1f, 0.2f}, {1, 0, 0}, 0, false, 0.2f},
        {{0.5f, 0.1f, 0.2f}, {1, 1, 1}, 1, true, float((0.5 + 0.1 + 0.2) / 3)},
        {{0.3f}, {0}, 0, true, 0.3f},   // one member: the one that may be missing
        {{0.3f}, {0}, 1, false, 0.3f},
        {{}, {}, 0, false, 0.0f},
        {{}, {}, 1, false, 0.0f},
    };
    for (const Case& c : cases) {
        const GroupDecision g = DecideGroup(c.peaks.data(), c.decisions.data(), c.peaks.size(), c.principle);
        EXPECT_EQ(g.decision, c.decision) << c.peaks.size() << " members, principle " << c.principle;
        EXPECT_FLOAT_EQ(g.peak, c.peak) << c.peaks.size() << " members, principle " << c.principle;
    }
}

TEST(Msk64Signal, RefusedBlocksLeaveTheFiltersAsTheyWere) {
    SignalPath a, b;
    ASSERT_TRUE(a.Restart(100, 1, 10));
    ASSERT_TRUE(b.Restart(100, 1, 10));
    BlockOptions o;
    o.rotate = true;
    o.cosBearing = std::cos(0.7);
    o.sinBearing = std::sin(0.7);
    auto fill = [](SignalPath& p, int second, float bad) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < p.BlockLength(); ++i)
                p.Block(c)[i] = float(std::sin(0.25 * (second * 100 + i) + c));
        if (bad != 0) p.Block(1)[17] = bad;
    };
    BlockPeaks pa, pb;
    for (int second = 0; second < 6; ++second) {
        // a also sees blocks with a bad sample, b only the good ones.
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            fill(a, second, bad);
            EXPECT_FALSE(a.Process(o, pa));
        }
        fill(a, second, 0);
        fill(b, second, 0);
        ASSERT_TRUE(a.Process(o, pa));
        ASSERT_TRUE(b.Process(o, pb));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pa.axis[c], pb.axis[c]);
        EXPECT_EQ(pa.combined, pb.combined);
    }
    // The largest floats turned by the bearing stay numbers.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < a.BlockLength(); ++i) a.Block(c)[i] = i % 2 ? 3.4e38f : -3.4e38f;
    ASSERT_TRUE(a.Process(o, pa));
    for (float v : pa.axis) EXPECT_FALSE(std::isnan(v));
    EXPECT_FALSE(std::isnan(pa.combined));
}
