/*
 * Checks the STA/LTA ratio buffer, the multi-channel trigger detector built on it and the moving
 * average filter. Expected values come from stored vectors, from naive sums over the raw samples
 * or from limits worked out by hand. Samples go in one block at a time: Push and then Calculate on
 * a buffer, which leaves that block's ratios in Ratios(), or a single Process call on the
 * detector, which also yields a code, a position and window messages. History N, block B, short
 * window S and long window L are checked together, so changing one can make another invalid.
 * Ratios stay at 1 until S + L - 1 samples have gone in.
 */
#include <DetectorShiftStaLta.h>
#include <StaLtaBuffer.h>

#include <kuv/window.h>

#include "stalta_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kuv {
namespace {

namespace v = stalta_vectors;

// The generator's LCG and stream (make_stalta_vectors.py).
struct Lcg {
    std::uint64_t s;
    int next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Bits 33 to 48 of the state give 0..65535, shifted to -32768..32767. The unsigned
        // multiply wraps modulo 2^64, which the sequence relies on.
        return int((s >> 33) & 0xFFFF) - 32768;
    }
};

std::vector<std::vector<float>> fixtureStream() {
    std::vector<std::vector<float>> x(v::kChannels, std::vector<float>(v::kSamples));
    Lcg g{12345};
    for (int t = 0; t < v::kSamples; ++t)
        for (int k = 0; k < v::kChannels; ++k) {
            // One value is drawn per channel within each sample, and it is drawn even where the
            // sample is then set to 0. Swapping the loops or skipping draws would shift every
            // later value away from the stored vectors.
            int s = g.next();
            if (t >= 1500 && t < 1525) s *= 8;
            if (t >= 2000 && t < 2300) s *= 8;
            if (t >= 2600 && t < 2900) s = 0;
            if (t >= 3400 && t < 3500 && k == 0) s *= 16;
            // Dividing by 4096, a power of two, is exact in float even for the largest product,
            // 32768 * 16 = 2^19, so no rounding enters the input.
            x[std::size_t(k)][std::size_t(t)] = float(s / 4096.0);
        }
    return x;
}

// Any k other than 0 and 1 selects the third channel's vector.
const float* fixtureRatio(int k) { return k == 0 ? v::kRatio0 : k == 1 ? v::kRatio1 : v::kRatio2; }

TEST(StaLtaBuffer, RatiosMatchNumpy) {
    const auto x = fixtureStream();
    for (int k = 0; k < v::kChannels; ++k) {
        CShiftBufferSTA_LTA c;
        ASSERT_TRUE(c.Create(v::kHistory, v::kBlock, v::kSta, v::kLta));
        int bad = 0;
        for (int b = 0; b < v::kSamples / v::kBlock; ++b) {
            ASSERT_TRUE(c.Push(x[std::size_t(k)].data() + b * v::kBlock));
            c.Calculate();
            for (int i = 0; i < v::kBlock; ++i) {
                const int t = b * v::kBlock + i;
                // The comparison is exact, without a tolerance. bad counts every mismatch, but
                // only the first five are printed.
                if (c.Ratios()[i] != fixtureRatio(k)[t] && bad++ < 5)
                    ADD_FAILURE() << "channel " << k << " sample " << t << ": " << c.Ratios()[i] << " vs "
                                  << fixtureRatio(k)[t];
            }
        }
        EXPECT_EQ(bad, 0);
        EXPECT_TRUE(c.IsWarm());
        EXPECT_EQ(c.BlocksBeforeWarm(), 3); // S + L - 1 = 109 samples: blocks 0..2
    }
}

TEST(StaLtaBuffer, SilenceAndWarmUpGiveOne) {
    CShiftBufferSTA_LTA c;
    ASSERT_TRUE(c.Create(50000, 250, 10, 190));
    std::vector<float> zeros(250, 0.0f), loud(250);
    for (int i = 0; i < 250; ++i) loud[std::size_t(i)] = float((i % 7) - 3) * 100.0f + (i % 2 ? 1000.0f : 0.0f);
    // Four blocks make 1000 samples, well past the 199 of the warm-up, so the later ones come from
    // silence itself, where the long sum is 0 and the ratio must still be 1.
    for (int b = 0; b < 4; ++b) {
        c.Push(zeros.data());
        c.Calculate();
        for (int i = 0; i < 250; ++i) ASSERT_EQ(c.Ratios()[i], 1.0f);
    }
    // After a block change the channel is cold again: the first S + L - 1 ratios are 1.
    ASSERT_EQ(c.SetBlock(100), kStaLtaOk);
    EXPECT_FALSE(c.IsWarm());
    std::vector<float> got;
    for (int b = 0; b < 3; ++b) {
        c.Push(loud.data());
        c.Calculate();
        got.insert(got.end(), c.Ratios(), c.Ratios() + 100);
    }
    // S + L - 1 = 10 + 190 - 1 = 199, so indexes 0..198 are held at 1 and index 199, the last of
    // the second block, is the first real ratio.
    for (int i = 0; i < 199; ++i) EXPECT_EQ(got[std::size_t(i)], 1.0f) << i;
    EXPECT_NE(got[199], 1.0f);
}

// Every combination that would read outside the history is refused with its
// code; the boundary S + L + B = N + 1 is accepted and reads only the history
// (the sanitizer build checks), giving the naive ratio.
TEST(StaLtaBuffer, UnsafeCombinationsRefusedWithACode) {
    struct Case {
        // Some rows show which rule is reported first. Block 2000 in a history of 1000 fails
        // divisibility before length, while block 1000 divides it and is too long. S + L must stay
        // below N: 500 + 500 in 1000 is refused, as is 1 + 1 in 2, although there S + L + B = N +
        // 1 holds. The row with two windows of 2147483647 would overflow a plain int sum, and must
        // still be refused.
        int n, block, sta, lta, code;
    } cases[] = {
        {50000, 300, 10, 190, kStaLtaBlockNotDivide}, {50000, 250, 10, 190, kStaLtaOk},
        {1, 1, 1, 1, kStaLtaBadHistory},              {1000, 0, 10, 100, kStaLtaBadBlock},
        {1000, -50, 10, 100, kStaLtaBadBlock},        {1000, 1000, 10, 100, kStaLtaBlockTooLong},
        {1000, 2000, 10, 100, kStaLtaBlockNotDivide}, {1000, 50, 0, 100, kStaLtaBadWindow},
        {1000, 50, 10, -1, kStaLtaBadWindow},         {1000, 50, 500, 500, kStaLtaWindowsTooLong},
        {1000, 50, 900, 200, kStaLtaWindowsTooLong},  {1000, 500, 300, 202, kStaLtaWindowsAndBlock},
        {1000, 500, 300, 201, kStaLtaOk},             {1000, 100, 2, 900, kStaLtaWindowsAndBlock},
        {1000, 100, 1, 900, kStaLtaOk},               {1000, 1, 1, 998, kStaLtaOk},
        {2, 1, 1, 1, kStaLtaWindowsTooLong},          {1000, 50, 2147483647, 2147483647, kStaLtaWindowsTooLong},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckStaLtaLimits(c.n, c.block, c.sta, c.lta), c.code)
            << c.n << " " << c.block << " " << c.sta << " " << c.lta;
        CShiftBufferSTA_LTA b;
        // Create must agree with the free check, and a refused Create leaves the buffer not
        // created.
        EXPECT_EQ(b.Create(c.n, c.block, c.sta, c.lta), c.code == kStaLtaOk);
        EXPECT_EQ(b.IsCreated(), c.code == kStaLtaOk);
    }

    // The boundary case over a long run against a naive recompute.
    const int n = 1000, block = 500, s = 300, l = 201;
    CShiftBufferSTA_LTA b;
    ASSERT_TRUE(b.Create(n, block, s, l));
    std::vector<float> all;
    Lcg g{99};
    for (int blk = 0; blk < 8; ++blk) {
        std::vector<float> x(block);
        for (float& e : x) e = float(g.next() / 4096.0);
        all.insert(all.end(), x.begin(), x.end());
        b.Push(x.data());
        b.Calculate();
        for (int i = 0; i < block; ++i) {
            const long t = long(blk) * block + i;
            // The first 300 + 201 - 1 = 500 samples are warm-up, here exactly block 0, so the
            // comparison begins at t = 500.
            if (t < s + l - 1) continue;
            double sta = 0, lta = 0;
            // The long window ends on the first sample of the short one, so they share one sample.
            // At t = 500 the short window covers 201..500 and the long one 1..201.
            for (long j = t - s + 1; j <= t; ++j) sta += std::fabs(all[std::size_t(j)]);
            for (long j = t - s + 1 - l + 1; j <= t - s + 1; ++j) lta += std::fabs(all[std::size_t(j)]);
            // This is the ratio of the two means, (sta / s) / (lta / l). The float comparison
            // allows a few units in the last place because the sums may be rounded in another
            // order.
            ASSERT_FLOAT_EQ(b.Ratios()[i], float(sta / lta * l / s)) << t;
        }
    }

    // The setters check the same limits and change nothing when refused.
    EXPECT_EQ(b.SetBlock(250), kStaLtaOk);
    EXPECT_EQ(b.Block(), 250);
    // 300 + 451 + 250 = 1001 = N + 1 just fits; a long window of 452 is one too many.
    EXPECT_EQ(b.SetWindows(300, 451), kStaLtaOk);
    EXPECT_EQ(b.SetWindows(300, 452), kStaLtaWindowsAndBlock);
    EXPECT_EQ(b.Lta(), 451);
    EXPECT_EQ(b.SetBlock(300), kStaLtaBlockNotDivide);
    // Block 500 was valid with the long window of 201, but with 451 the sum is 1251, above 1001.
    EXPECT_EQ(b.SetBlock(500), kStaLtaWindowsAndBlock);
    EXPECT_EQ(b.Block(), 250);
    EXPECT_EQ(b.SetHistorySize(900), kStaLtaBlockNotDivide);
    // 750 is a multiple of 250, so this gets past divisibility and fails because S + L = 751 is
    // not below 750.
    EXPECT_EQ(b.SetHistorySize(750), kStaLtaWindowsTooLong);
    EXPECT_EQ(b.HistorySize(), 1000);
    EXPECT_EQ(b.SetHistorySize(2000), kStaLtaOk);
    // Start() is N - B - S: the newest block of ratios sits S samples before the place of the
    // newest raw block.
    EXPECT_EQ(b.Start(), 2000 - 250 - 300);
}

// Records the trigger messages.
class Owner : public Window {
public:
    std::vector<std::pair<UINT, WPARAM>> log;
    std::vector<LPARAM> lparams;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_TRIGGER_ON || msg == WM_KUV_TRIGGER_OFF) {
            log.emplace_back(msg, w);
            lparams.push_back(l);
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    // The window is destroyed while the log vectors and this windowProc override still exist. Once
    // this body ends, the members go and virtual calls resolve to the base class.
    ~Owner() override { destroy(); }
};

class DetectorFixture : public testing::TestWithParam<bool> {};

TEST_P(DetectorFixture, MatchesNumpy) {
    const bool suppress = GetParam();
    const float* combined = suppress ? v::kCombinedSuppressed : v::kCombinedPlain;
    const int* codes = suppress ? v::kCodesSuppressed : v::kCodesPlain;
    const int* positions = suppress ? v::kPositionsSuppressed : v::kPositionsPlain;
    // The expected messages are stored in groups of three ints, the message first and its WPARAM
    // second, hence the 3 * m indexing below.
    const int* messages = suppress ? v::kMessagesSuppressed : v::kMessagesPlain;
    const int messageCount = suppress ? v::kMessageCountSuppressed : v::kMessageCountPlain;

    Owner owner;
    ASSERT_TRUE(owner.create(0, QRect(), 0, 0, {}, true));
    CDetectorShiftSTA_LTA d;
    ASSERT_TRUE(d.Create(3, v::kHistory, v::kBlock, v::kSta, v::kLta, owner.hwnd()));
    d.SetSingleChannelSuppression(suppress);
    EXPECT_EQ(d.MaxEventLength(), v::kSta + v::kLta);
    const auto x = fixtureStream();
    int bad = 0;
    for (int b = 0; b < v::kSamples / v::kBlock; ++b) {
        const float* blocks[3] = {x[0].data() + b * v::kBlock, x[1].data() + b * v::kBlock,
                                  x[2].data() + b * v::kBlock};
        // Reset for each block, so a position left by an earlier block cannot pass as this one's.
        int pos = -1;
        EXPECT_EQ(d.Process(blocks, &pos), codes[b]) << "block " << b;
        EXPECT_EQ(pos, positions[b]) << "block " << b;
        // The combined curve is laid out like the channels' ratios, so channel 0's Start() locates
        // its newest block too.
        const float* c = d.Combined()->data() + d.Channel(0)->Start();
        for (int i = 0; i < v::kBlock; ++i)
            if (c[i] != combined[b * v::kBlock + i] && bad++ < 5)
                ADD_FAILURE() << "sample " << b * v::kBlock + i << ": " << c[i] << " vs "
                              << combined[b * v::kBlock + i];
    }
    EXPECT_EQ(bad, 0);
    // Messages still queued reach windowProc only when they are processed, so the log is read
    // after this call.
    processPending();
    ASSERT_EQ(owner.log.size(), std::size_t(messageCount));
    for (int m = 0; m < messageCount; ++m) {
        EXPECT_EQ(owner.log[std::size_t(m)].first, UINT(messages[3 * m])) << m;
        EXPECT_EQ(owner.log[std::size_t(m)].second, WPARAM(messages[3 * m + 1])) << m;
        EXPECT_EQ(owner.lparams[std::size_t(m)], 0); // no address travels
    }
}

INSTANTIATE_TEST_SUITE_P(StaLta, DetectorFixture, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleChannelSuppressed" : "Plain"; });

TEST(ShiftDetector, CreateAndSettersRefuseUnsafeValuesAndChangeNothing) {
    CDetectorShiftSTA_LTA d;
    EXPECT_TRUE(d.Create(3, 100000, 32, 40, 400, 0));
    EXPECT_FALSE(d.Create(3, 50000, 32, 40, 400, 0)); // 50000 is not a multiple of 32
    EXPECT_EQ(d.LastLimit(), kStaLtaBlockNotDivide);
    EXPECT_EQ(d.HistorySize(), 100000);                // the refused Create kept the detector
    EXPECT_FALSE(d.Create(0, 1000, 50, 10, 100, 0));
    EXPECT_FALSE(d.Create(CDetectorShiftSTA_LTA::kMaxChannels + 1, 1000, 50, 10, 100, 0));

    ASSERT_TRUE(d.Create(3, 1000, 50, 10, 100, 0));
    // The base is N 1000, B 50, S 10, L 100. Short 852 and long 942 each bring the sum to 1002,
    // one over N + 1. Size 110 breaks divisibility and the window limit at once, and divisibility
    // is reported. SetBufferSize returns only success or failure, so its lambdas fetch the code
    // from LastLimit().
    struct Case {
        const char* what;
        int (*call)(CDetectorShiftSTA_LTA&);
        int result;
    } cases[] = {
        {"short 0", [](CDetectorShiftSTA_LTA& x) { return x.SetShortWindow(0); }, kStaLtaBadWindow},
        {"short 900", [](CDetectorShiftSTA_LTA& x) { return x.SetShortWindow(900); }, kStaLtaWindowsTooLong},
        {"short 852", [](CDetectorShiftSTA_LTA& x) { return x.SetShortWindow(852); }, kStaLtaWindowsAndBlock},
        {"long -3", [](CDetectorShiftSTA_LTA& x) { return x.SetLongWindow(-3); }, kStaLtaBadWindow},
        {"long 942", [](CDetectorShiftSTA_LTA& x) { return x.SetLongWindow(942); }, kStaLtaWindowsAndBlock},
        {"step 0", [](CDetectorShiftSTA_LTA& x) { return x.SetStep(0); }, kStaLtaBadBlock},
        {"step 300", [](CDetectorShiftSTA_LTA& x) { return x.SetStep(300); }, kStaLtaBlockNotDivide},
        {"step 1000", [](CDetectorShiftSTA_LTA& x) { return x.SetStep(1000); }, kStaLtaBlockTooLong},
        {"size 110", [](CDetectorShiftSTA_LTA& x) { return x.SetBufferSize(110) ? 0 : x.LastLimit(); }, kStaLtaBlockNotDivide},
        {"size 150", [](CDetectorShiftSTA_LTA& x) { return x.SetBufferSize(150) ? 0 : x.LastLimit(); }, kStaLtaWindowsAndBlock},
        {"size 0", [](CDetectorShiftSTA_LTA& x) { return x.SetBufferSize(0) ? 0 : x.LastLimit(); }, kStaLtaBadHistory},
    };
    for (const Case& c : cases) {
        // All rows run on the same detector, so each depends on the refusals before it having
        // changed nothing.
        EXPECT_EQ(c.call(d), c.result) << c.what;
        EXPECT_EQ(d.LastLimit(), c.result) << c.what;
        EXPECT_EQ(d.Sta(), 10) << c.what;
        EXPECT_EQ(d.Lta(), 100) << c.what;
        EXPECT_EQ(d.Block(), 50) << c.what;
        EXPECT_EQ(d.HistorySize(), 1000) << c.what;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.Channel(k)->Sta(), 10);
            EXPECT_EQ(d.Channel(k)->Lta(), 100);
            EXPECT_EQ(d.Channel(k)->Block(), 50);
        }
    }
    // Accepted values reach every channel.
    EXPECT_EQ(d.SetShortWindow(20), 120);
    EXPECT_EQ(d.SetLongWindow(200), kStaLtaOk);
    EXPECT_EQ(d.MaxEventLength(), 220);
    EXPECT_EQ(d.SetStep(250), kStaLtaOk);
    EXPECT_TRUE(d.SetBufferSize(2000));
    EXPECT_TRUE(d.SetChannelCount(2));
    EXPECT_FALSE(d.SetChannelCount(0));
    EXPECT_EQ(d.ChannelCount(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d.Channel(k)->Sta(), 20);
        EXPECT_EQ(d.Channel(k)->Lta(), 200);
        EXPECT_EQ(d.Channel(k)->Block(), 250);
        EXPECT_EQ(d.Channel(k)->HistorySize(), 2000);
        EXPECT_EQ(d.Channel(k)->Start(), 2000 - 250 - 20);
    }
    EXPECT_EQ(d.Channel(2), nullptr);
    // A missing block is refused without touching the histories.
    const float* blocks[2] = {nullptr, nullptr};
    EXPECT_EQ(d.Process(blocks, nullptr), 0);
    EXPECT_EQ(d.Process(nullptr, nullptr), 0);
}

TEST(ShiftDetector, ConstantInputThresholdResetAndTimes) {
    CDetectorShiftSTA_LTA d;
    ASSERT_TRUE(d.Create(3, 1000, 50, 10, 100, 0));
    std::vector<float> constant(50, 2.5f), loud(50);
    for (int i = 0; i < 50; ++i) loud[std::size_t(i)] = i % 2 ? 4000.0f : -4000.0f;
    const float* c3[3] = {constant.data(), constant.data(), constant.data()};
    // A constant input: ratio 1 on every channel, combined 1, no trigger, even
    // with the threshold at exactly 1 (only above it triggers).
    d.SetThreshold(1.0f);
    // Ten blocks are 500 samples against a warm-up of 109, so from the third block on the 1 is a
    // computed ratio and not the warm-up value.
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(d.Process(c3, nullptr), 0);
        for (int i = 0; i < 50; ++i) EXPECT_EQ(d.Combined()->data()[d.Channel(0)->Start() + i], 1.0f);
    }
    EXPECT_FALSE(d.IsTriggered());

    // After Reset the combined history is 1 (not garbage) and no trigger can
    // fire for S + L - 1 samples, however loud.
    d.SetThreshold(3.0f);
    d.Reset();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(d.Combined()->data()[i], 1.0f);
    const float* l3[3] = {loud.data(), loud.data(), constant.data()};
    // Two blocks are 100 samples, still short of the 109 of the warm-up.
    EXPECT_EQ(d.Process(l3, nullptr), 0);
    EXPECT_EQ(d.Process(l3, nullptr), 0);
    // Warm on a quiet history, a loud block triggers at its first sample; the
    // onset time comes from the time source at that position.
    CShiftBuffer<double> times;
    ASSERT_TRUE(times.Create(1000, 50));
    for (int i = 0; i < 1000; ++i) times.data()[i] = 100.0 + i;
    d.SetTimeSource(&times);
    d.Reset();
    // Small but not zero, so the long mean is 0.01 and the loud block gives a large finite ratio
    // instead of the value for silence.
    std::vector<float> quiet(50, 0.01f);
    const float* q3[3] = {quiet.data(), quiet.data(), quiet.data()};
    for (int b = 0; b < 4; ++b) EXPECT_EQ(d.Process(q3, nullptr), 0);
    int pos = -1;
    // At the first loud sample the short mean is (9 * 0.01 + 4000) / 10, about 400, while the long
    // window still holds only quiet samples. The ratio is about 40000, far above the threshold of
    // 3.
    EXPECT_EQ(d.Process(l3, &pos), CDetectorShiftSTA_LTA::kTriggerOn);
    // The position indexes the raw history, where the newest block starts at 1000 - 50 = 950; the
    // matching combined value is at Start() = 940. The time source has the same size, so 950 reads
    // 100 + 950 = 1050.
    EXPECT_EQ(pos, 950);
    EXPECT_DOUBLE_EQ(d.OnsetTime(), 1050.0);
    EXPECT_TRUE(d.IsTriggered());
}

// The moving average against a direct reading of its rule; short inputs stay
// inside the curve.
TEST(MovingAverage, CentredWindowsAndEdges) {
    CMovingAverageFiltr f;
    std::vector<float> x(40);
    for (int i = 0; i < 40; ++i) x[std::size_t(i)] = float(i * i % 17) - 3.0f;
    EXPECT_FALSE(f.Filter(x.data(), 40));      // not set
    EXPECT_FALSE(f.Set(0));
    ASSERT_TRUE(f.Set(4));
    // An even width of 4 becomes 5, so that the window has a centre with 2 samples on each side.
    EXPECT_EQ(f.Window(), 5);
    EXPECT_EQ(f.Half(), 2);
    EXPECT_FALSE(f.Filter(x.data(), 5));       // n <= window
    ASSERT_TRUE(f.Filter(x.data(), 40));
    auto mean = [&](int from, int count) {
        double s = 0;
        for (int j = from; j < from + count; ++j) s += x[std::size_t(j)];
        return float(s / count);
    };
    const int n = 40, w = 5, h = 2;
    // At the head the window grows: output 0 averages samples 0..2 and output 1 averages 0..3.
    for (int i = 0; i < h; ++i) EXPECT_FLOAT_EQ(f.Output()[i], mean(0, h + i + 1)) << i;
    for (int i = h; i < n - w; ++i) EXPECT_FLOAT_EQ(f.Output()[i], mean(i - h, w)) << i;
    // Tail windows all start at sample 40 - 5 - 2 = 33 and shrink from the right: output 35
    // averages 33..36, output 38 is sample 33 alone, and output 39, with a count of 0, repeats
    // output 38.
    for (int i = n - w, c = w - 1; i < n; ++i, --c)
        EXPECT_FLOAT_EQ(f.Output()[i], c > 0 ? mean(n - w - h, c) : f.Output()[i - 1]) << i;

    // n - window - half below 0: the tail starts at the first sample.
    ASSERT_TRUE(f.Set(9));
    // A separate copy of exactly 11 samples, so a read past either end does not land in the rest
    // of x.
    std::vector<float> shortx(x.begin(), x.begin() + 11);
    ASSERT_TRUE(f.Filter(shortx.data(), 11));
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(std::isfinite(f.Output()[i]));
}

} // namespace
} // namespace kuv
