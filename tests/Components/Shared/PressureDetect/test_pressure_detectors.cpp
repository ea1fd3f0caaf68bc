#include <PressureDetectors.h>

#include "pressure_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kuv::lds {
namespace {

using P = Param_STA_LTA_Pressure;
namespace pv = pressure_vectors;

Lds_cfg_Detector_PressureProxy block(double f, float pre, float sta, float lta, float threshold = 3.0f) {
    Lds_cfg_Detector_PressureProxy b;
    b.freqADC.SetValue(float(f));
    b.timePreHistory.SetValue(pre);
    b.timeSTA.SetValue(sta);
    b.timeLTA.SetValue(lta);
    b.thresholdForSTA_LTA.SetValue(threshold);
    return b;
}

// Runs a signal through a detector in blocks of f samples; per block the state.
struct Blocks {
    std::vector<int> states;
    std::vector<Lds_res_Detector_Pressure> results;
    std::vector<int> frameLengths;   // per block, 0 without a ready frame
};
Blocks feed(CDetector_Pressure& d, const std::vector<float>& x, int block,
         const std::function<void(const CDetector_Pressure&, int first)>& each = {}) {
    Blocks r;
    for (int first = 0; first + block <= int(x.size()); first += block) {
        EXPECT_TRUE(d.Calculate(x.data() + first, block));
        r.states.push_back(d.m_state);
        r.results.push_back(d.Result());
        r.frameLengths.push_back(d.m_frameReady ? d.m_frameLength : 0);
        if (each) each(d, first);
    }
    return r;
}

void expectNear(double got, double want, double rel, double abs, const char* what, int i) {
    EXPECT_NEAR(got, want, rel * std::fabs(want) + abs) << what << " at sample " << i;
}

// Both statistics against numpy (polyfit per window, window means), sample by
// sample once the detector is filled.
TEST(PressureDetector, StatisticsAgainstNumpy) {
    const std::vector<float> x(std::begin(pv::kInput), std::end(pv::kInput));
    for (std::uint32_t type : {0u, 1u}) {
        auto d = makePressureDetector(type);
        ASSERT_TRUE(d);
        Lds_cfg_Detector_PressureProxy b = block(pv::kFreq, float(pv::kPre / pv::kFreq), float(pv::kSta / pv::kFreq),
                                                 float(pv::kLta / pv::kFreq));
        b.minDurationEventSTA_LTA.SetValue(10);
        ASSERT_TRUE(d->Initialize(b));
        ASSERT_EQ(d->m_nSta, pv::kSta);
        ASSERT_EQ(d->m_nLta, pv::kLta);
        ASSERT_EQ(d->HistoryLength(), pv::kLta + 2 * (pv::kPre + pv::kSta));
        int compared = 0;
        feed(*d, x, int(pv::kFreq), [&](const CDetector_Pressure& det, int first) {
            const P& p = *det.Param();
            const int tail = p.Buf(P::Input).Tail();
            for (int j = 0; j < int(pv::kFreq); ++j) {
                const int i = first + j;
                const int k = i - pv::kFirst;
                auto at = [&](P::Buffer buf) { return double(p.Buf(buf)[tail + j]); };
                if (k < 0) {
                    EXPECT_EQ(at(P::Ratio), 0.0) << i;    // not filled: zeros
                    EXPECT_EQ(at(P::RatioStdDev), 0.0) << i;
                    continue;
                }
                ++compared;
                if (type == 1) {
                    expectNear(at(P::SlopeSta), pv::k_bs[k], 1e-4, 1e-5, "b_short", i);
                    expectNear(at(P::SlopeLta), pv::k_bl[k], 1e-4, 1e-5, "b_long", i);
                    expectNear(at(P::NoiseSta), pv::k_rs[k], 1e-3, 1e-6, "r_short", i);
                    expectNear(at(P::NoiseLta), pv::k_rl[k], 1e-3, 1e-6, "r_long", i);
                    expectNear(at(P::Ratio), pv::k_K[k], 2e-3, 1e-3, "K", i);
                    expectNear(at(P::RatioMean), pv::k_mean[k], 2e-3, 2e-3, "mean K", i);
                    expectNear(at(P::RatioStdDev), pv::k_sd[k], 2e-3, 2e-3, "sd K", i);
                    expectNear(at(P::RatioSlope), pv::k_g[k], 5e-3, 5e-2, "slope K", i);
                } else {
                    expectNear(at(P::Ratio), pv::k_cK[k], 1e-3, 2e-6, "mean difference", i);
                    expectNear(at(P::RatioMean), pv::k_cmean[k], 1e-3, 2e-6, "mean", i);
                    expectNear(at(P::RatioStdDev), pv::k_csd[k], 1e-2, 2e-6, "deviation", i);
                }
            }
        });
        EXPECT_EQ(compared, pv::kTotal - pv::kFirst) << "type " << type;
    }
}

// Pressure on a line at 100 Hz (the defaults): level, drift, noise and an optional
// drop (negative size) or rise starting at a second, over half a second.
std::vector<float> line(int seconds, double noise, double change = 0, double at = 0, unsigned seed = 3) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<float> x(std::size_t(seconds) * 100);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 100;
        double v = 5.0 + 0.0001 * t + noise * n(gen);
        if (change != 0 && t >= at) v += change * std::min((t - at) / 0.5, 1.0);
        x[i] = float(v);
    }
    return x;
}

// A 50 kPa drop within half a second at 150 s on a noisy line starts an event in
// that second (the Const variant with the defaults but a 10 s minimum duration;
// the Gradient one with a 60 s long window: with the default STA = LTA its two
// slopes are the same and K is 0 throughout); a rise of the same size does not.
TEST(PressureDetector, ADropOfKnownSizeAndTimeStartsAnEventRisesDoNot) {
    for (std::uint32_t type : {0u, 1u}) {
        for (double change : {-0.05, 0.05}) {
            auto d = makePressureDetector(type);
            Lds_cfg_Detector_PressureProxy b;
            b.minDurationEventSTA_LTA.SetValue(10);
            if (type == 1) b.timeLTA.SetValue(60);
            ASSERT_TRUE(d->Initialize(b));
            ASSERT_EQ(d->HistoryLength(), (type == 1 ? 6000 : 1000) + 2 * (2000 + 1000));
            const Blocks r = feed(*d, line(300, 0.0005, change, 150.0), 100);
            int start = -1;
            for (int s = 145; s < 170; ++s)
                if (r.states[s] == 1) {
                    start = s;
                    break;
                }
            if (change > 0) {
                EXPECT_EQ(start, -1) << "type " << type << ": a rise started an event";
                continue;
            }
            ASSERT_GE(start, 0) << "type " << type;
            EXPECT_GE(start, 150) << "type " << type;
            EXPECT_LE(start, 152) << "type " << type;
            EXPECT_LT(r.results[start].peakSignal, -3.0f) << "type " << type;
            // The event ends: the Const one as a frame that fits the history, the
            // Gradient one (its K settles within the short window) at least as too short.
            int frame = 0, end = -1;
            for (int s = start; s < int(r.states.size()) && end < 0; ++s) {
                frame = std::max(frame, r.frameLengths[s]);
                if (r.states[s] == 3 || r.states[s] == 4 || r.states[s] == 5) end = s;
            }
            ASSERT_GT(end, start) << "type " << type;
            EXPECT_NE(r.states[end], 5) << "type " << type;
            if (type == 0) {
                EXPECT_EQ(r.states[end], 3);
                EXPECT_EQ(frame, (end - start + 1) * 100 + d->m_nPre + d->m_nSta);
                EXPECT_LE(frame, d->HistoryLength());
            }
        }
    }
}

// No default setting divides by zero: a flat line (K and its deviation 0), a
// noiseless ramp (zero residual noise), a drifting line and a noisy quiet line
// give no event frame (a start on noise ends as too short), and every figure
// of every block is finite.
TEST(PressureDetector, QuietLinesAndTheDefaultsNeverDivideByZero) {
    std::vector<float> flat(30000, 5.0f), ramp(30000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(5.0 + 1e-4 * double(i));
    const std::vector<float> drifting = line(300, 0.0), quiet = line(600, 0.0005);
    struct Case {
        const char* name;
        const std::vector<float>* x;
    } cases[] = {{"flat", &flat}, {"ramp", &ramp}, {"drifting", &drifting}, {"noisy", &quiet}};
    for (std::uint32_t type : {0u, 1u})
        for (const Case& c : cases) {
            auto d = makePressureDetector(type);
            ASSERT_TRUE(d->Initialize(Lds_cfg_Detector_PressureProxy{}));
            const Blocks r = feed(*d, *c.x, 100);
            EXPECT_TRUE(d->m_filled);
            for (std::size_t s = 0; s < r.states.size(); ++s) {
                ASSERT_EQ(r.frameLengths[s], 0) << c.name << " type " << type << " block " << s;
                ASSERT_NE(r.states[s], 5) << c.name << " type " << type << " block " << s;
                if (c.x == &flat) {
                    ASSERT_EQ(r.states[s], 0) << c.name << " type " << type << " block " << s;
                }
                const Lds_res_Detector_Pressure& res = r.results[s];
                for (float v : {res.peakSignal, res.valueSta, res.valueLta, res.stdDevSta, res.stdDevLta,
                                res.peakStDev, res.peakEnvelope, res.peakStaLtaDiff})
                    ASSERT_TRUE(std::isfinite(v)) << c.name << " type " << type << " block " << s;
            }
            const P& p = *d->Param();
            for (int b = 0; b < P::kBuffers; ++b)
                for (int i = 0; i < p.Size(); ++i) ASSERT_TRUE(std::isfinite(p.Buf(P::Buffer(b))[i]));
            for (int i = 0; i < d->Envelope().Size(); ++i) ASSERT_TRUE(std::isfinite(d->Envelope()[i]));
        }
}

TEST(PressureDetector, RefusedBlocksAndTheConfiguration) {
    auto d = makePressureDetector(1);
    Lds_cfg_Detector_PressureProxy b;
    b.timePreHistory.SetValue(1.0f);       // clamped to 10 s
    b.freqADC.SetValue(1e6f);              // clamped to 2500 Hz
    b.factorSTA_LTA.SetValue(NAN);         // the default
    EXPECT_FLOAT_EQ(b.timePreHistory.GetValue(), 10.0f);
    EXPECT_FLOAT_EQ(b.freqADC.GetValue(), 2500.0f);
    EXPECT_FLOAT_EQ(b.factorSTA_LTA.GetValue(), 0.4f);
    EXPECT_EQ(makePressureDetector(2), nullptr);

    ASSERT_TRUE(d->Initialize(Lds_cfg_Detector_PressureProxy{}));
    const int L = d->HistoryLength();
    std::vector<float> x(std::size_t(L) + 1, 5.0f);
    EXPECT_FALSE(d->Calculate(nullptr, 100));
    EXPECT_FALSE(d->Calculate(x.data(), 0));
    EXPECT_FALSE(d->Calculate(x.data(), -3));
    EXPECT_EQ(d->m_received, 0);
    EXPECT_FALSE(d->Calculate(x.data(), L));  // a block as long as the history
    EXPECT_EQ(d->m_received, L);             // counted, nothing else
    EXPECT_EQ(d->Param()->Buf(P::Input)[L - 1], 0.0f);
    // A block longer than the windows leave room for is refused too.
    EXPECT_FALSE(d->Calculate(x.data(), L - 1000));
    EXPECT_TRUE(d->Calculate(x.data(), 100));
    EXPECT_EQ(d->Param()->Buf(P::Input)[L - 1], 5.0f);
    d->Reset();
    EXPECT_FALSE(d->m_filled);
    EXPECT_EQ(d->m_received, 0);
    EXPECT_EQ(d->Param()->Buf(P::Input)[L - 1], 0.0f);
}

} // namespace
} // namespace kuv::lds
