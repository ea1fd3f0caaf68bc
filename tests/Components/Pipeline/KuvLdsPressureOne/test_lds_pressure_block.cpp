// The block calculation of the XML-configured pressure sensor driven
// directly with constant blocks (no filter): the peak rules, the window's
// extremes, the event reports of a 25-block excursion, the band edge, a band
// of zero width, the warm-up's end at the fifth band, block faults, and the
// onset estimate on a history with a step of known sample.
#include "PressureBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kuv::lds {
namespace {

struct Posted {
    unsigned msg;
    std::int32_t value;
};

class PressureBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        job.post = [this](unsigned m, std::int32_t v) { posted.push_back({m, v}); };
        job.frequency = 10;
        job.resultWord = 3;
    }
    // One block of n equal samples at time t; the calculation's answer.
    int block(float value, double t, std::int32_t status = 0, std::int32_t n = 10) {
        std::vector<float> s(std::size_t(n), value);
        PressureBlockIn in;
        in.samples = s.data();
        in.count = n;
        in.status = status;
        in.time = t;
        return CalculateBlock(job, in);
    }
    // The window filled with the means 2.0 ± 0.001 and the band computed.
    void learn() {
        for (int i = 0; i < 300; ++i) ASSERT_EQ(block(2.0f + (i % 2 ? 0.001f : -0.001f), 1 + i), 3);
        ASSERT_TRUE(job.state.thresholdsReady);
        clock = 301;
    }
    std::vector<std::int32_t> values(unsigned msg) const {
        std::vector<std::int32_t> out;
        for (const Posted& p : posted)
            if (p.msg == msg) out.push_back(p.value);
        return out;
    }

    PressureJob job;
    std::vector<Posted> posted;
    double clock = 0;
};

TEST(DeviationStatsTest, DropsDominateThePeak) {
    struct Case {
        std::vector<float> xs;
        float peak;
    } cases[] = {
        {{-0.1f, -0.3f, -0.2f}, -0.3f}, // a negative peak only goes lower
        {{0.2f, 0.5f, 0.1f}, 0.5f},     // a positive peak rises
        {{0.5f, -0.1f, 0.9f}, -0.1f},   // a drop replaces a rise and keeps its place
        {{0.0f, 0.3f}, 0.3f},           // a zero peak takes the next value
        {{-0.2f, 0.0f, 0.4f}, -0.2f},
    };
    for (const Case& k : cases) {
        DeviationStats s;
        for (float x : k.xs) s.Add(x);
        EXPECT_FLOAT_EQ(s.peak, k.peak);
        EXPECT_EQ(s.count, k.xs.size());
    }
    DeviationStats s;
    s.Add(-1);
    s.Add(-3);
    EXPECT_FLOAT_EQ(s.average, -2);
    s.intensity = 7;
    s.count = 0;   // a new event: the average restarts, the intensity is cleared
    s.Add(-4);
    EXPECT_FLOAT_EQ(s.average, -4);
    EXPECT_FLOAT_EQ(s.intensity, 0);
}

TEST(StationarityWindowTest, ExtremesFollowOverwrittenSlots) {
    StationarityWindow w;
    w.length = 4;
    w.values.assign(4, 0.0f);
    std::int32_t state = 0;
    bool changed = false;
    for (float v : {5.0f, 1.0f, 3.0f, 4.0f}) ASSERT_TRUE(w.Add(v, &state, &changed));
    EXPECT_TRUE(w.full);
    EXPECT_EQ(state, 0);   // not armed
    EXPECT_FLOAT_EQ(w.maximum, 5);
    EXPECT_FLOAT_EQ(w.minimum, 1);
    w.Add(2.0f, &state, &changed);   // overwrites the maximum 5
    EXPECT_FLOAT_EQ(w.maximum, 4);
    w.Add(3.5f, &state, &changed);   // overwrites the minimum 1
    EXPECT_FLOAT_EQ(w.minimum, 2);
    w.armed = true;
    w.limit = 2.0f;
    w.Add(3.0f, &state, &changed);   // 2, 3.5, 3, 4: range 2
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(changed);
    w.Add(9.0f, &state, &changed);
    EXPECT_EQ(state, -1);
    EXPECT_TRUE(changed);
    w.Add(9.0f, &state, &changed);
    EXPECT_FALSE(changed);
    w.length = 0;
    EXPECT_FALSE(w.Add(1.0f, &state, &changed));
}

TEST_F(PressureBlockTest, AnEventOf25BlocksIsReportedAtItsStartAt10And20AndAtItsEnd) {
    // Before the window is full: no deviation, no event.
    EXPECT_EQ(block(2.0f, 1), 3);
    EXPECT_TRUE(std::isnan(job.state.deviation));
    for (int i = 1; i < 299; ++i) block(2.0f + (i % 2 ? 0.001f : -0.001f), 1 + i);
    EXPECT_FALSE(job.state.thresholdsReady);
    EXPECT_TRUE(values(WM_KUV_LDS_THRESHOLDS).empty());
    block(2.0f, 300);
    ASSERT_TRUE(job.state.thresholdsReady);
    EXPECT_EQ(values(WM_KUV_LDS_THRESHOLDS).size(), 1u);
    EXPECT_FLOAT_EQ(job.state.centre, 2.0f);
    EXPECT_NEAR(job.state.half, 0.002f, 1e-6);

    std::vector<std::pair<std::int32_t, std::uint32_t>> reports;   // state, count
    auto run = [&](float v, double t) {
        block(v, t);
        if (job.state.report) {
            reports.emplace_back(job.state.eventState, job.state.stats.count);
            job.state.report = false;   // taken by the window
        }
    };
    for (int i = 0; i < 25; ++i) run(1.9f, 301 + i);
    run(2.0f, 326);
    run(2.0f, 327);
    const std::vector<std::pair<std::int32_t, std::uint32_t>> want = {{1, 1}, {2, 10}, {2, 20}, {3, 0}};
    EXPECT_EQ(reports, want);
    EXPECT_EQ(job.state.eventState, 0);
    EXPECT_DOUBLE_EQ(job.state.eventStart, 300.5);   // no history: half a block before the block's end
    EXPECT_DOUBLE_EQ(job.state.eventEnd, 325.0);
    EXPECT_NEAR(job.state.stats.average, -0.1f, 1e-5);
    EXPECT_NEAR(job.state.stats.intensity, 130.0f, 1e-2);   // -1300 x the average
    // The band is not relearnt during the event.
    EXPECT_EQ(values(WM_KUV_LDS_THRESHOLDS).size(), 1u);
}

TEST_F(PressureBlockTest, BandEdgesCountAsInsideAndAZeroBandAsOutside) {
    learn();
    const float upper = job.state.upper, lower = job.state.lower;
    block(upper, clock++);
    EXPECT_EQ(job.state.eventState, 0);
    block(lower, clock++);
    EXPECT_EQ(job.state.eventState, 0);
    block(std::nextafter(lower, 0.0f), clock++);
    EXPECT_EQ(job.state.eventState, 1);

    job.state.lower = job.state.upper = job.state.centre;
    job.state.eventState = 0;
    block(job.state.centre, clock++);
    EXPECT_EQ(job.state.eventState, 1) << "a band of zero width holds nothing";
}

TEST_F(PressureBlockTest, WarmUpEndsAtTheFifthBand) {
    job.state.warmUpLimit = 4;
    ApplySensorCommand(job.state, 6);
    EXPECT_TRUE(job.state.warmUp);
    int bands = 0;
    for (int i = 0; i < 300 * 6 && job.state.warmUp; ++i) {
        const std::uint32_t before = job.state.blockCounter;
        block(2.0f, 1 + i);
        if (job.state.thresholdsReady && job.state.blockCounter == 0 && before > 0) ++bands;
    }
    EXPECT_FALSE(job.state.warmUp);
    EXPECT_EQ(bands, 5);
    EXPECT_EQ(values(WM_KUV_LDS_THRESHOLDS).size(), 1u);
    // Commands 1, 3 and 5.
    job.state.blockCounter = 9;
    ApplySensorCommand(job.state, 3);
    EXPECT_EQ(job.state.blockCounter, 0u);
    EXPECT_TRUE(job.state.countThrough);
    ApplySensorCommand(job.state, 6);
    ApplySensorCommand(job.state, 5);
    EXPECT_FALSE(job.state.warmUp);
    EXPECT_EQ(job.state.warmUpCount, 0u);
    ApplySensorCommand(job.state, 77);   // unknown: nothing
}

TEST_F(PressureBlockTest, BadBlocksAreFaultsWithoutAResult) {
    learn();
    const std::size_t before = job.state.window.position;
    struct Case {
        float value;
        std::int32_t status;
        std::int32_t count;
        std::int32_t fault;
    } cases[] = {
        {2.0f, 1, 10, 0x10},
        {2.0f, 2, 10, 0x08},
        {2.0f, 0, 0, 0x08},
        {4.5f, 0, 10, 0xA0},
        {NAN, 0, 10, 0x08},
    };
    for (const Case& k : cases) {
        posted.clear();
        EXPECT_EQ(block(k.value, clock++, k.status, k.count), kNoResult);
        EXPECT_EQ(values(WM_KUV_LDS_FAULT), (std::vector<std::int32_t>{k.fault})) << k.value << " " << k.status;
    }
    EXPECT_EQ(std::size_t(job.state.window.position), before) << "no bad block reaches the window";
    std::int32_t fault = 0;
    const float both[] = {-1.0f, 9.0f};
    EXPECT_FALSE(CheckSignalRange(both, 2, 0.0f, 5.0f, &fault));
    EXPECT_EQ(fault, 0xE0);
    EXPECT_TRUE(CheckSignalRange(both, 2, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), &fault));
    // A station switched off: no result, no fault.
    job.params.stationOn = false;
    posted.clear();
    EXPECT_EQ(block(9.0f, clock++), kNoResult);
    EXPECT_TRUE(posted.empty());
}

TEST_F(PressureBlockTest, OnsetOfAStepInTheHistory) {
    // 10 blocks of 100 samples at 100 Hz ending at 50 s, a 0.05 MPa drop at a
    // known sample of the last two blocks (or of the ninth): the first rebuilt
    // sample lies within the support of the level-4 wavelet before the drop.
    job.frequency = 100;
    const int n = 100;
    std::vector<float> s(std::size_t(n), 2.0f);
    PressureBlockIn in;
    in.samples = s.data();
    in.count = n;
    in.time = 50.0;
    double start = 0;
    for (int at : {805, 870, 905, 930, 960, 990}) {
        job.readHistory = [at](double, std::int32_t count, float* out) {
            for (std::int32_t i = 0; i < count; ++i)
                out[i] = 2.0f + 0.0005f * float(std::sin(0.9 * i) + std::sin(2.3 * i + 1)) - (i >= at ? 0.05f : 0.0f);
            return true;
        };
        ASSERT_TRUE(EstimateEventStart(job, in, &start)) << at;
        const double drop = 40.0 + at / 100.0;
        EXPECT_LE(start, drop) << at;
        EXPECT_GE(start, drop - 0.5) << at;
    }
    // A history that cannot be read, or holds a NaN: no estimate.
    job.readHistory = [](double, std::int32_t, float*) { return false; };
    EXPECT_FALSE(EstimateEventStart(job, in, &start));
    job.readHistory = [](double, std::int32_t count, float* out) {
        for (std::int32_t i = 0; i < count; ++i) out[i] = i == 5 ? NAN : 2.0f;
        return true;
    };
    EXPECT_FALSE(EstimateEventStart(job, in, &start));
}

} // namespace
} // namespace kuv::lds
