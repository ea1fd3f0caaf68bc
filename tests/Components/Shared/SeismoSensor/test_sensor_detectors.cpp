/*
 * Runs the sensor's event detectors over generated signals, block by block, and checks state,
 * window and diagnostics after each Process call. The STA/LTA detector is compared with reference
 * values computed elsewhere for the same signal, so the generator and settings here must match
 * that fixture exactly. The threshold and timer detectors are made through CreateDetector and
 * checked against hand-countable block numbers. In each case Setup comes first and a warm-up of
 * WarmLength samples must pass before a detector counts as initialized. The last test covers the
 * shift buffer alone.
 */
#include <SensorDetectors.h>

#include "detector_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kuv::seismo {
namespace {

namespace v = detector_vectors;

struct Lcg {
    std::uint64_t s;
    int next()
    {
        // Relies on 64-bit wraparound. The result is bits 33 to 48 of the state, moved to -32768
        // to 32767.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return int((s >> 33) & 0xFFFF) - 32768;
    }
};

// The generator's signal (make_detector_vectors.py), axis-major.
std::vector<std::vector<float>> fixtureSignal()
{
    std::vector<float> amp(v::kSamples, 0.001f);
    for (const auto& b : v::kBursts)
        for (int i = b[0]; i < b[0] + b[1]; ++i)
            amp[i] = 0.02f;
    // Written after the bursts, so the ramp wins where they overlap. It grows by 0.2 % a sample:
    // 0.001 reaches about 0.0074 after 1000 samples.
    for (int k = 0; k < v::kRamp[1]; ++k)
        amp[v::kRamp[0] + k] = float(0.001 * std::pow(1.002, k));
    std::vector<std::vector<float>> x(3, std::vector<float>(v::kSamples));
    Lcg g{v::kSeed};
    // One generator feeds the three axes in turn, sample by sample. Swapping the loops would hand
    // out the draws differently and break the match with the references.
    for (int i = 0; i < v::kSamples; ++i)
        for (int a = 0; a < 3; ++a)
            x[a][i] = float(g.next()) / 32768.0f * amp[i];
    return x;
}

Ssm_cfg_Detector_STA fixtureConfig()
{
    auto c = DefaultDetectorConfig();
    // The fixture counts in samples and the settings in seconds; dividing by the rate lets Setup
    // arrive at the same counts again.
    c.freqADC = float(v::kRate);
    c.timeSTA = float(v::kSta) / v::kRate;
    c.timeLTA = float(v::kLta) / v::kRate;
    c.timePreHistory = float(v::kPre) / v::kRate;
    c.minDurationEventSTA_LTA = float(v::kMin) / v::kRate;
    return c;
}

TEST(SensorDetectors, StaLtaAgreesWithTheNumpyReferenceBlockByBlock)
{
    const auto x = fixtureSignal();
    CDetector_STA_LTA d;
    ASSERT_TRUE(d.Setup(fixtureConfig()));
    EXPECT_EQ(d.Sta(), v::kSta);
    EXPECT_EQ(d.Lta(), v::kLta);
    EXPECT_EQ(d.WarmLength(), v::kLta + v::kPre + v::kSta);
    EXPECT_EQ(d.HistoryLength(), v::kLta + 2 * v::kPre + 2 * v::kSta);
    // Counts blocks per state, indexed by the state value, to show that the fixture really reaches
    // the outcomes checked below.
    int seen[6] = {};
    const int blocks = v::kSamples / v::kBlock;
    for (int b = 0; b < blocks; ++b) {
        const int off = b * v::kBlock;
        ASSERT_TRUE(d.Process(&x[0][off], &x[1][off], &x[2][off], v::kBlock, false));
        const auto& ref = v::kBlocks[b];
        ASSERT_EQ(d.State(), ref.state) << "block " << b;
        ++seen[ref.state];
        EXPECT_EQ(d.WindowReady(), ref.total > 0) << "block " << b;
        if (ref.total > 0) {
            EXPECT_EQ(d.Window().totalLength, ref.total);
            EXPECT_EQ(d.Window().preHistory, v::kPre);
            EXPECT_EQ(d.Window().blockLength, v::kBlock);
        }
        // Absolute near zero and relative for large values: a peak of 100 may differ by 0.00101.
        EXPECT_NEAR(d.Diagnostics().peakSignal, ref.peakSignal, 1e-5 * (1 + std::fabs(ref.peakSignal)));
        EXPECT_NEAR(d.Diagnostics().peakStDev, ref.peakStDev, 1e-5 * (1 + ref.peakStDev));
        EXPECT_NEAR(d.Diagnostics().peakEnvelope, ref.peakEnvelope, 1e-4 * (1 + ref.peakEnvelope));
    }
    // The fixture holds a complete event, one too short and one too long.
    EXPECT_GT(seen[STATE_END], 0);
    EXPECT_GT(seen[STATE_TOO_SHORT], 0);
    EXPECT_GT(seen[STATE_TOO_LONG], 0);
    // The event starts within one block of the first burst.
    int first = -1;
    for (int b = 0; b < blocks && first < 0; ++b)
        if (v::kBlocks[b].state == STATE_START)
            first = b;
    // The search reads the reference states, which stand for the detector's own because the loop
    // above asserted them equal.
    EXPECT_EQ(first, v::kBursts[0][0] / v::kBlock);
}

TEST(SensorDetectors, StaLtaWithDefaultsReportsNothingDuringWarmUp)
{
    CDetector_STA_LTA d;
    auto c = DefaultDetectorConfig();
    ASSERT_TRUE(d.Setup(c));
    EXPECT_EQ(d.WarmLength(), 22000);
    EXPECT_EQ(d.MinEvent(), 2000);
    std::vector<float> block(100);
    Lcg g{7};
    // 219 blocks of 100 are 21900 samples, one block short of the 22000 needed; the call after the
    // loop completes them.
    for (int b = 0; b < 219; ++b) {
        for (auto& s : block)
            s = float(g.next()) * 1e-5f;
        ASSERT_TRUE(d.Process(block.data(), block.data(), block.data(), 100, false));
        EXPECT_FALSE(d.Initialized()) << b;
    }
    ASSERT_TRUE(d.Process(block.data(), block.data(), block.data(), 100, false));
    EXPECT_TRUE(d.Initialized());
    EXPECT_EQ(d.SampleCount(), 22000);
}

TEST(SensorDetectors, NaNOnOneAxisNeverReachesTheRatio)
{
    auto c = fixtureConfig();
    CDetector_STA_LTA d;
    ASSERT_TRUE(d.Setup(c));
    const auto x = fixtureSignal();
    std::vector<float> nan(v::kBlock, std::nanf(""));
    for (int b = 0; b < 40; ++b) {
        const int off = b * v::kBlock;
        // The blocks after 35 matter as well: a NaN that had entered a running sum would still
        // spoil them.
        const float* ax = b == 35 ? nan.data() : &x[0][off];
        ASSERT_TRUE(d.Process(ax, &x[1][off], &x[2][off], v::kBlock, true));
        EXPECT_TRUE(std::isfinite(d.Diagnostics().peakSignal)) << b;
        EXPECT_TRUE(std::isfinite(d.Diagnostics().peakStDev)) << b;
        EXPECT_TRUE(std::isfinite(d.PeakX())) << b;
    }
    EXPECT_FALSE(d.Process(nullptr, &x[1][0], &x[2][0], v::kBlock, false));
    EXPECT_FALSE(d.Process(&x[0][0], &x[1][0], &x[2][0], 0, false));
    // A block longer than the history is refused.
    std::vector<float> huge(std::size_t(d.HistoryLength()), 0.0f);
    // Equal length is already too long; a block has to be shorter than the history.
    EXPECT_FALSE(d.Process(huge.data(), huge.data(), huge.data(), d.HistoryLength(), false));
}

TEST(SensorDetectors, ThresholdReportsItsWindowFiveBlocksAfterTheStart)
{
    auto c = DefaultDetectorConfig();
    c.typeDtct = DETECTOR_THRESHOLD;
    c.timeEventForThreshold = 5;
    c.timePreHistory = 2;
    c.thresholdForThreshold = 0.03f;
    std::unique_ptr<CCustomDetector> d(CreateDetector(c.typeDtct));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->Setup(c));
    // 5 s and 2 s become 500 and 200 samples, and the warm-up is their sum, 700. Six blocks of 100
    // are not enough, hence the b < 6 check below.
    EXPECT_EQ(d->EventSize(), 500);
    EXPECT_EQ(d->WarmLength(), 700);
    std::vector<float> quiet(100, 0.001f), loud(100, 0.001f), zero(100, 0.0f);
    loud[50] = 0.03f; // exactly the threshold
    int start = -1, window = -1;
    for (int b = 0; b < 20; ++b) {
        // The second loud block must not start a new event: start would then end up as 11 instead
        // of 10.
        const auto& blk = b == 10 || b == 11 ? loud : quiet;
        ASSERT_TRUE(d->Process(blk.data(), zero.data(), zero.data(), 100, true));
        if (b < 6) {
            EXPECT_FALSE(d->Initialized());
        }
        if (d->State() == STATE_START)
            start = b;
        if (d->WindowReady()) {
            // Still -1 here means that the window is reported only once. Its length is the
            // pre-history, the event and one block, 800 samples.
            EXPECT_EQ(window, -1);
            window = b;
            EXPECT_EQ(d->Window().totalLength, 200 + 500 + 100);
        }
    }
    EXPECT_EQ(start, 10);
    EXPECT_EQ(window, 15);
    // The peak belongs to the latest block, a quiet one, not to the event.
    EXPECT_FLOAT_EQ(d->PeakAmplitude(), 0.001f);
}

TEST(SensorDetectors, TimerReportsEveryBlockOnceWarm)
{
    auto c = DefaultDetectorConfig();
    c.typeDtct = DETECTOR_TIMER;
    c.timeEventForTimer = 3;
    c.timePreHistory = 1;
    std::unique_ptr<CCustomDetector> d(CreateDetector(c.typeDtct));
    ASSERT_TRUE(d->Setup(c));
    EXPECT_EQ(d->WarmLength(), 400);
    std::vector<float> blk(100, 0.5f);
    for (int b = 0; b < 8; ++b) {
        ASSERT_TRUE(d->Process(blk.data(), blk.data(), blk.data(), 100, true));
        // Warm-up takes 100 + 300 samples, so the fourth block is the first to report. The state
        // stays STATE_NONE even while windows are ready.
        EXPECT_EQ(d->WindowReady(), b >= 3) << b;
        EXPECT_EQ(d->State(), STATE_NONE);
    }
    EXPECT_EQ(d->Window().totalLength, 100 + 300);
    // The amplitude is the vector length over the axes: sqrt(3 * 0.25).
    EXPECT_NEAR(d->PeakAmplitude(), std::sqrt(0.75f), 1e-6);
    EXPECT_EQ(CreateDetector(3), nullptr);
}

TEST(SensorDetectors, HistoryPageShiftRefusals)
{
    CShiftBufferArbitraryPage p;
    p.SetSize(10);
    for (int i = 0; i < 10; ++i)
        p.Data()[i] = float(i);
    // Refused are a first argument of 0, a negative second one, and a pair that together reaches
    // the size, 5 + 5 = 10.
    EXPECT_FALSE(p.Shift(0, 0));
    EXPECT_FALSE(p.Shift(3, -1));
    EXPECT_FALSE(p.Shift(5, 5));
    // Values 3 to 7 move to the front and writing resumes right behind them, at 5. What lies
    // beyond is not cleared.
    ASSERT_TRUE(p.Shift(3, 2));
    EXPECT_EQ(p.WritePos(), 5u);
    EXPECT_EQ(p.Data()[0], 3.0f);
    EXPECT_EQ(p.Data()[4], 7.0f);
    EXPECT_EQ(p.Data()[8], 8.0f); // the tail stays
}

} // namespace
} // namespace kuv::seismo
