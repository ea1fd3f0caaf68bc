// The false-event classifiers on synthetic three-component blocks: the
// measures against numpy, each classifier's decision on the block that tells
// it apart, the vote, refused calls leaving zero results, and configurations.
#include <FalseEventClassifiers.h>
#include <KuvTools.h>

#include "classifier_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kuv::algorithm::dsp::seismo;
using namespace kuv::seismo;
namespace cv = classifier_vectors;

namespace {

constexpr int N = cv::kCount, PRE = cv::kPre;
constexpr double kPi = 3.14159265358979323846;

// The values index the reference tables in classifier_vectors.h and also seed the noise in
// fixture, so reordering them breaks the match with the expected numbers.
enum Kind { KNOCK, EQUAL, SAME, CLICK, SINE, BURST, NOISE, QUIET };

// Three axes of equal length; the pointers from x, y and z stay valid only while the block lives
// and its vectors are not resized.
struct Block {
    std::vector<float> a[3];
    const float* x() const { return a[0].data(); }
    const float* y() const { return a[1].data(); }
    const float* z() const { return a[2].data(); }
};

// The same blocks as make_classifier_vectors.py.
Block fixture(int kind, int count = N) {
    // A seed per kind makes each block repeatable and gives different kinds different noise.
    std::uint64_t s = 1000 + kind;
    // A 64-bit linear congruential generator that relies on unsigned wrap-around. Sixteen bits
    // from bit 33 up are shifted to the range -32768 to 32767, so dividing by 32768.0 gives values
    // from -1 to just below 1.
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return int((s >> 33) & 0xFFFF) - 32768;
    };
    Block b;
    for (auto& v : b.a) v.resize(count);
    for (int i = 0; i < count; ++i) {
        const double t = i / 100.0;
        // The axis loop is the inner one, so the random numbers are dealt out x, y, z for each
        // sample. Swapping the loops would give other blocks than the ones behind the reference
        // tables.
        for (int a = 0; a < 3; ++a) {
            // Background noise within 0.01 on every axis; QUIET lowers it to 0.001 and adds
            // nothing else.
            double v = 0.01 * next() / 32768.0;
            if (kind == QUIET) v *= 0.1;
            // This takes a second random number per axis, but only for EQUAL and BURST and only
            // from PRE on. Drawing it unconditionally would shift the sequence for all later
            // samples.
            if ((kind == EQUAL || kind == BURST) && i >= PRE) v += (kind == EQUAL ? 1.0 : 0.5) * next() / 32768.0;
            // A 5 Hz oscillation on the first axis alone, falling by a factor e every 20 samples,
            // or 0.2 s at 100 Hz. One strong axis is what drives the amplitude ratio up.
            if (kind == KNOCK && a == 0 && i >= PRE) v += 5.0 * std::exp(-(i - PRE) / 20.0) * std::sin(2 * kPi * 5 * t);
            // The same 2 Hz sine in phase on all three axes, so the axes are strongly correlated.
            if (kind == SAME && i >= PRE) v += std::sin(2 * kPi * 2 * t);
            // A one-sided pulse on the second axis: it jumps to 2 at sample 500 and decays without
            // crossing zero, apart from the noise. The start is fixed and does not follow PRE or
            // count.
            if (kind == CLICK && a == 1 && i >= 500) v += 2.0 * std::exp(-(i - 500) / 20.0);
            // As SAME, but each axis is shifted by one more radian, and the signal swings to both
            // sides of zero.
            if (kind == SINE && i >= PRE) v += std::sin(2 * kPi * 2 * t + a);
            b.a[a][i] = float(v);
        }
    }
    return b;
}

// Brings a classifier to the state in which Calculate may run. The rate comes first because
// windows and filters are derived from it, and Reinit comes last because it starts from the
// settings made before. The checks are EXPECT because the ASSERT macros need a function returning
// void.
template <class C>
C& prepared(C& c, int pre = PRE) {
    c.SetSamplingFrequency(100.0);
    EXPECT_EQ(c.WriteConfig(45000.0), 0);
    c.SetPreHistory(pre);
    EXPECT_EQ(c.Reinit(), 0);
    return c;
}

// The tolerance is relative to the expected value, with a floor of 1e-6 on its size: want 2 with
// rel 1e-3 allows 0.002, while want 0 still allows 1e-9 instead of demanding exact equality.
void expectNear(float got, float want, double rel, const char* what, int kind) {
    EXPECT_NEAR(got, want, rel * std::max(1e-6, double(std::fabs(want)))) << what << " kind " << kind;
}

// Every kind gets new classifier objects, so no filter history or earlier result reaches the next
// block. The tolerances differ by measure, from 1e-6 for the amplitude ratio to 2e-3 for the
// broad-band one.
TEST(SeismoClassifiers, MeasuresAgreeWithNumpy) {
    for (int k = 0; k < cv::kKinds; ++k) {
        const Block b = fixture(k);
        CAmplRatio ar;
        ASSERT_EQ(prepared(ar).Calculate(b.x(), b.y(), b.z(), N), 0);
        expectNear(ar.Result().value, cv::kAmplRatio[k].value, 1e-6, "ampl value", k);
        expectNear(ar.Result().valueSNR, cv::kAmplRatio[k].snr, 1e-6, "ampl snr", k);
        EXPECT_EQ(ar.Result().result, cv::kAmplRatio[k].result) << k;

        CFalseEventCorrelation co;
        ASSERT_EQ(prepared(co).Calculate(b.x(), b.y(), b.z(), N), 0);
        expectNear(co.Result().value, cv::kCorrelation[k].value, 1e-3, "corr value", k);
        expectNear(co.Result().valueSNR, cv::kCorrelation[k].snr, 1e-3, "corr snr", k);
        EXPECT_EQ(co.Result().result, cv::kCorrelation[k].result) << k;

        CUnipolarClick cl;
        ASSERT_EQ(prepared(cl).Calculate(b.x(), b.y(), b.z(), N), 0);
        expectNear(cl.Result().value, cv::kClick[k].value, 1e-5, "click value", k);
        expectNear(cl.Result().valueSNR, cv::kClick[k].snr, 1e-5, "click snr", k);
        EXPECT_EQ(cl.Result().result, cv::kClick[k].result) << k;

        CBroadBandNoise bb;
        ASSERT_EQ(prepared(bb).Calculate(b.x(), b.y(), b.z(), N), 0);
        expectNear(bb.Result().value, cv::kBroadBand[k].value, 2e-3, "band value", k);
        expectNear(bb.Result().valueSNR, cv::kBroadBand[k].snr, 2e-3, "band snr", k);
        EXPECT_EQ(bb.Result().result, cv::kBroadBand[k].result) << k;

        CFalseEventPolarization po;
        ASSERT_EQ(prepared(po).Calculate(b.x(), b.y(), b.z(), N), 0);
        const auto& want = cv::kPolar[k];
        expectNear(po.Result().value, want.value, 1e-4, "polar value", k);
        expectNear(po.Result().valueSNR, want.snr, 1e-4, "polar snr", k);
        // The threshold is compared per block too, since the reference table holds one for each
        // kind.
        expectNear(po.Result().valueThreshold, want.threshold, 1e-4, "polar threshold", k);
        // The decision only where it is not a matter of rounding.
        if (std::fabs(want.value - want.threshold) > 1e-3 * want.threshold) {
            // With a threshold of 10, for example, the decision is compared only when the expected
            // value is more than 0.01 away from it; closer than that, float rounding could tip it
            // either way.
            EXPECT_EQ(po.Result().result, want.result) << k;
        }
    }
}

TEST(SeismoClassifiers, PolarizationSeriesIsTheLargestEigenvalue) {
    const Block b = fixture(BURST);
    CFalseEventPolarization po;
    // Read before prepared runs, so these two checks pin the lengths of a newly made object.
    ASSERT_EQ(po.Window(), 20);
    ASSERT_EQ(po.SmoothingLength(), 1000);
    ASSERT_EQ(prepared(po).Calculate(b.x(), b.y(), b.z(), N), 0);
    ASSERT_EQ(po.Series().size(), std::size_t(N));
    // The tolerance below has a relative part and an absolute 1e-3, because near-zero values in
    // the quiet part could not meet a purely relative bound.
    for (int i = 0; i < N; ++i)
        ASSERT_NEAR(po.Series()[i], cv::kBurstSeries[i], 1e-4 * cv::kBurstSeries[i] + 1e-3) << i;
}

TEST(SeismoClassifiers, EigenvalueCases) {
    // Eigenvalues takes the three diagonal elements first, then the three off-diagonal ones, and
    // writes three roots here.
    double e[3];
    // diag(3, 2, 1): three distinct roots.
    ASSERT_TRUE(CFalseEventPolarization::Eigenvalues(3, 2, 1, 0, 0, 0, e));
    // The order of distinct roots is not part of the contract, so they are sorted before
    // comparing.
    std::sort(e, e + 3);
    EXPECT_NEAR(e[0], 1, 1e-12);
    EXPECT_NEAR(e[1], 2, 1e-12);
    EXPECT_NEAR(e[2], 3, 1e-12);
    // diag(4, 1, 1): Q^3 = R^2 exactly, the equal roots by the cube root.
    ASSERT_TRUE(CFalseEventPolarization::Eigenvalues(4, 1, 1, 0, 0, 0, e));
    // The characteristic polynomial is x^3 - 6x^2 + 9x - 4, which gives Q = 1 and R = -1. The
    // roots are then 2 + 2 = 4 and, twice, 2 - 1 = 1. They are not sorted here, so the test also
    // fixes that the single root comes first.
    EXPECT_DOUBLE_EQ(e[0], 4);
    EXPECT_DOUBLE_EQ(e[1], 1);
    EXPECT_DOUBLE_EQ(e[2], 1);
    // Rank one: the measure is 0 since not all eigenvalues are above 0.
    ASSERT_TRUE(CFalseEventPolarization::Eigenvalues(4, 0, 0, 0, 0, 0, e));
    std::sort(e, e + 3);
    EXPECT_DOUBLE_EQ(e[2], 4);
    // The smallest root may miss zero by rounding, hence the small allowance above it.
    EXPECT_LE(e[0], 0.0 + 1e-12);
    // Motion on one axis only has a single non-zero eigenvalue, so this window falls under the
    // same rule and measures 0.
    const float one[4] = {1, -1, 1, -1}, zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(CFalseEventPolarization::WindowMeasure(one, zero, zero, 0, 4), 0.0);
}

// Each classifier on the block that tells it apart: result 1 on the first, 0 on the second.
TEST(SeismoClassifiers, DecisionsOnDiscriminatingBlocks) {
    // One row per classifier. make is a plain function pointer, which the capture-free lambdas
    // convert to, so that every pass can build its own object.
    struct Case {
        const char* name;
        std::unique_ptr<CCustomFalseEvent> (*make)();
        int one, zero;
        // Used only for the second block; rows that leave them out get the usual N and PRE.
        int zeroCount = N, zeroPre = PRE;   // the block of the 0 case
    };
    // A result of 1 does not mean the same for all: for AmplRatio and UnipolarClick it marks a
    // false event, for the other four it confirms a real one. That is why SAME is the 0 block of
    // Correlation but the 1 block of BroadBandNoise.
    const Case cases[] = {
        {"AmplRatio", [] { return std::unique_ptr<CCustomFalseEvent>(new CAmplRatio); }, KNOCK, EQUAL},
        {"Correlation", [] { return std::unique_ptr<CCustomFalseEvent>(new CFalseEventCorrelation); }, EQUAL, SAME},
        {"UnipolarClick", [] { return std::unique_ptr<CCustomFalseEvent>(new CUnipolarClick); }, CLICK, SINE},
        {"Polarization", [] { return std::unique_ptr<CCustomFalseEvent>(new CFalseEventPolarization); }, BURST, QUIET},
        {"BroadBandNoise", [] { return std::unique_ptr<CCustomFalseEvent>(new CBroadBandNoise); }, SAME, NOISE},
        {"Wavelet", [] { return std::unique_ptr<CCustomFalseEvent>(new CFalseEventWavelet); }, BURST, NOISE, 3000, 2000},
    };
    for (const Case& c : cases) {
        // Pass 0 uses the block that must give 1, pass 1 the block that must give 0, each with a
        // newly made classifier so the first cannot influence the second.
        for (int pass = 0; pass < 2; ++pass) {
            auto cl = c.make();
            EXPECT_STREQ(cl->Name(), c.name);
            const int count = pass == 0 ? N : c.zeroCount;
            const Block b = fixture(pass == 0 ? c.one : c.zero, count);
            cl->SetSamplingFrequency(100.0);
            ASSERT_EQ(cl->WriteConfig(45000.0), 0) << c.name;
            // The pre-history has to fit the block of this pass: the wavelet's noise block has
            // 3000 samples, of which 2000 come before the event part.
            cl->SetPreHistory(pass == 0 ? PRE : c.zeroPre);
            ASSERT_EQ(cl->Reinit(), 0) << c.name;
            ASSERT_EQ(cl->Calculate(b.x(), b.y(), b.z(), count), 0) << c.name << " pass " << pass;
            EXPECT_EQ(cl->Result().result, pass == 0 ? 1u : 0u)
                << c.name << " pass " << pass << " value " << cl->Result().value << " threshold "
                << cl->Result().valueThreshold;
        }
    }
}

TEST(SeismoClassifiers, WaveletOnsetAndShare) {
    const Block b = fixture(BURST);
    CFalseEventWavelet w;
    ASSERT_EQ(prepared(w).Calculate(b.x(), b.y(), b.z(), N), 0);
    // The onset lies close to the burst's start, and most event samples survive.
    EXPECT_GE(w.Onset(), PRE - 40);
    // The accepted range is wider before the start than after it: 40 samples early, 20 late, or
    // 0.4 s and 0.2 s at 100 Hz.
    EXPECT_LE(w.Onset(), PRE + 20);
    EXPECT_GT(w.Result().value, 50.0f);
    // The SNR field carries the value divided by 17 here, so a value of 51 would be stored as 3.
    EXPECT_FLOAT_EQ(w.Result().valueSNR, w.Result().value / 17.0f);
    // An unknown wavelet type runs as Haar.
    CFalseEventWavelet haar;
    // Set before prepared, so that WriteConfig and Reinit already work with the unknown type.
    haar.m_block.typeFDWT.SetValue(40);
    ASSERT_EQ(prepared(haar).Calculate(b.x(), b.y(), b.z(), N), 0);
    EXPECT_EQ(haar.Result().result, 1u);
    // Reinit forgets the onset and the denoised axes.
    ASSERT_EQ(w.Reinit(), 0);
    // Calculate has just left an onset near PRE, so 0 can only come from Reinit.
    EXPECT_EQ(w.Onset(), 0);
    for (int a = 0; a < 3; ++a)
        for (float v : w.Denoised(a)) ASSERT_EQ(v, 0.0f);
}

TEST(SeismoClassifiers, BroadBandNoiseValues) {
    CBroadBandNoise bb;
    const Block sine = fixture(SAME);
    ASSERT_EQ(prepared(bb).Calculate(sine.x(), sine.y(), sine.z(), N), 0);
    EXPECT_GT(bb.Result().value, 20.0f);
    EXPECT_FLOAT_EQ(bb.Result().valueThreshold, 2.0f);
    const Block noise = fixture(NOISE);
    // The same object is used for three blocks; Reinit between them starts each one from a clean
    // state.
    ASSERT_EQ(bb.Reinit(), 0);
    ASSERT_EQ(bb.Calculate(noise.x(), noise.y(), noise.z(), N), 0);
    EXPECT_LT(bb.Result().value, 1.0f);
    // A pre-history of zeros fails the first segment: value and SNR 0, -9.
    Block z = fixture(SAME);
    // Only the part before PRE is silenced. The event itself is unchanged, so the failure below
    // comes from the pre-history alone.
    for (auto& a : z.a) std::fill(a.begin(), a.begin() + PRE, 0.0f);
    ASSERT_EQ(bb.Reinit(), 0);
    EXPECT_EQ(bb.Calculate(z.x(), z.y(), z.z(), N), FE_E_STEP);
    // The noise block left its own result in the object, so these zeros show that a failing
    // Calculate clears it.
    EXPECT_EQ(bb.Result().value, 0.0f);
    EXPECT_EQ(bb.Result().valueSNR, 0.0f);
    EXPECT_EQ(bb.Result().result, 0u);
}

TEST(SeismoClassifiers, RefusedCallsLeaveZeroResults) {
    const Block b = fixture(KNOCK), burst = fixture(BURST);
    auto all = MakeFalseEventClassifiers();
    for (auto& c : all) {
        prepared(*c);
        // A decided event first, so that a refusal must clear it.
        c->Calculate(burst.x(), burst.y(), burst.z(), N);
        c->Calculate(b.x(), b.y(), b.z(), N);
        // The classifiers check their arguments in different ways, so the code expected for a bad
        // count depends on the type: the polarization reports its window, the wavelet the count,
        // the other four a plain argument error.
        const bool polar = dynamic_cast<CFalseEventPolarization*>(c.get()) != nullptr;
        const bool wavelet = dynamic_cast<CFalseEventWavelet*>(c.get()) != nullptr;
        struct Call {
            const float *x, *y, *z;
            int count, code;
        };
        // Null pointers come with a valid count and bad counts with valid pointers, so each call
        // has a single reason to be refused.
        const Call calls[] = {
            {b.x(), b.y(), nullptr, N, FE_E_ARGUMENT},
            {nullptr, b.y(), b.z(), N, FE_E_ARGUMENT},
            {b.x(), b.y(), b.z(), 0, polar ? FE_E_WINDOW : wavelet ? FE_E_COUNT : FE_E_ARGUMENT},
            {b.x(), b.y(), b.z(), -5, polar ? FE_E_WINDOW : wavelet ? FE_E_COUNT : FE_E_ARGUMENT},
        };
        for (const Call& k : calls) {
            // Repeated before every refused call. Otherwise the results would already be zero from
            // the previous refusal and the checks below would prove nothing.
            c->Calculate(burst.x(), burst.y(), burst.z(), N);
            EXPECT_EQ(c->Calculate(k.x, k.y, k.z, k.count), k.code) << c->Name();
            EXPECT_EQ(c->Result().result, 0u) << c->Name();
            EXPECT_EQ(c->Result().value, 0.0f) << c->Name();
            EXPECT_EQ(c->Result().valueSNR, 0.0f) << c->Name();
        }
    }
    // The wavelet with a pre-history as long as the block: -9 and a cleared result.
    CFalseEventWavelet w;
    // With the pre-history equal to N, no sample is left for the event.
    prepared(w, N);
    EXPECT_EQ(w.Calculate(b.x(), b.y(), b.z(), N), FE_E_STEP);
    EXPECT_EQ(w.Result().result, 0u);
    // A block no longer than the polarization window: 0 and a cleared result.
    CFalseEventPolarization p;
    prepared(p, 10);
    // The block is exactly as long as the default window of 20, the largest length that still
    // counts as too short. It is not an error: the call returns 0 but gives no measure.
    EXPECT_EQ(p.Calculate(b.x(), b.y(), b.z(), 20), 0);
    EXPECT_EQ(p.Result().result, 0u);
    EXPECT_EQ(p.Result().valueThreshold, 0.0f);
    // A pre-history longer than the block stays inside it.
    CAmplRatio ar;
    prepared(ar, 5000);
    EXPECT_EQ(ar.Calculate(b.x(), b.y(), b.z(), N), 0);
    // With the whole block taken as pre-history there is no event part, so the value is 0 although
    // the call succeeds.
    EXPECT_EQ(ar.Result().value, 0.0f);
}

// The same signal on several axes makes the expected ratio known without reference data: identical
// axes give exactly 1.
TEST(SeismoClassifiers, AmplRatioEdges) {
    std::vector<float> s(N), silent(N, 0.0f);
    for (int i = 0; i < N; ++i) s[i] = float(std::sin(i * 0.3));
    CAmplRatio ar;
    prepared(ar);
    ASSERT_EQ(ar.Calculate(s.data(), s.data(), s.data(), N), 0);
    EXPECT_FLOAT_EQ(ar.Result().value, 1.0f);
    EXPECT_EQ(ar.Result().result, 0u);
    // Two of the three axis pairs contain the silent axis and would divide by zero; they are left
    // out, and the pair of equal axes remains with a ratio of 1.
    ASSERT_EQ(ar.Calculate(s.data(), s.data(), silent.data(), N), 0);
    EXPECT_FLOAT_EQ(ar.Result().value, 1.0f);   // only the pair without the silent axis
    // A pre-history of zeros: no ratio to divide by, SNR 0 instead of infinity.
    std::vector<float> late = s;
    std::fill(late.begin(), late.begin() + PRE, 0.0f);
    std::vector<float> late2 = late;
    // The first axis is 20 times the other two, so the pairs have ratios 20, 20 and 1, and the
    // largest is the value.
    for (float& v : late2) v *= 20.0f;
    ASSERT_EQ(ar.Calculate(late2.data(), late.data(), late.data(), N), 0);
    EXPECT_FLOAT_EQ(ar.Result().value, 20.0f);
    EXPECT_EQ(ar.Result().result, 1u);
    // The decision still stands at 1; only the SNR, which needs the pre-history, falls back to 0.
    EXPECT_EQ(ar.Result().valueSNR, 0.0f);
    // The correlation fails its pre-history segment then: 0 with a cleared result.
    CFalseEventCorrelation co;
    prepared(co);
    // The same input that AmplRatio can still judge gives no correlation. The call returns 0, so a
    // caller cannot tell this case from the return code.
    EXPECT_EQ(co.Calculate(late2.data(), late.data(), late.data(), N), 0);
    EXPECT_EQ(co.Result().value, 0.0f);
}

// The vote reads only the stored results, roles and enabled flags, so the table below can set them
// directly without any signal.
TEST(SeismoClassifiers, Vote) {
    auto list = MakeFalseEventClassifiers();
    ASSERT_EQ(list.size(), 6u);
    // The order of the factory's list matters here: the rows' results and mask bits are given by
    // position.
    const char* names[] = {"Wavelet", "Polarization", "AmplRatio", "UnipolarClick", "BroadBandNoise", "Correlation"};
    const int roles[] = {1, 1, 2, 2, 1, 1};
    const int selectors[] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(list[i]->Name(), names[i]);
        EXPECT_EQ(list[i]->m_nRole, roles[i]);
        EXPECT_EQ(list[i]->m_nSignalSelector, selectors[i]);
    }
    // The vote takes plain pointers that own nothing; list keeps the objects and must outlive
    // them.
    std::vector<const CCustomFalseEvent*> ptrs;
    for (auto& c : list) ptrs.push_back(c.get());
    // Results (W, P, A, U, B, C), enabled mask, seismic.
    struct Row {
        unsigned results[6];
        unsigned enabled;   // bit i = classifier i
        bool seismic;
    };
    // An event is seismic when at least one classifier is enabled, every enabled one of role 1
    // gives 1 and no enabled one of role 2 does. For example 0x3D clears bit 1, so the
    // Polarization's 0 no longer counts, while 0x0C leaves just AmplRatio and UnipolarClick.
    const Row rows[] = {
        {{1, 1, 0, 0, 1, 1}, 0x3F, true},    // all confirm, no false
        {{1, 1, 1, 0, 1, 1}, 0x3F, false},   // the amplitude ratio finds a false event
        {{1, 0, 0, 0, 1, 1}, 0x3F, false},   // one role-1 classifier does not confirm
        {{1, 0, 0, 0, 1, 1}, 0x3D, true},    // ... but it is disabled
        {{0, 0, 0, 0, 0, 0}, 0x0C, true},    // only role 2, none found a false event
        {{0, 0, 0, 1, 0, 0}, 0x0C, false},   // only role 2, a click
        {{1, 1, 0, 0, 1, 1}, 0x33, true},    // only role 1, all confirm
        {{1, 1, 1, 1, 1, 1}, 0x00, false},   // none enabled: a false event
    };
    for (const Row& r : rows) {
        for (int i = 0; i < 6; ++i) {
            // Result gives write access to the stored result, which stays until the next row
            // overwrites it.
            list[i]->Result().result = r.results[i];
            list[i]->m_bEnabled = (r.enabled >> i) & 1;
        }
        const FalseEventVote v = VoteFalseEvent(ptrs.data(), ptrs.size());
        EXPECT_EQ(v.seismic, r.seismic) << std::hex << r.enabled;
        EXPECT_EQ(VoteEventType(v), r.seismic ? SSM_EVENT_END : SSM_EVENT_FALSE);
    }
}

// Storage for one configuration structure of up to 64 bytes, the largest size used here. The
// 64-bit words give the alignment needed to view it as a KuvHeader, and a plain copy is a
// complete, independent structure.
struct Config {
    std::uint64_t words[8] = {};
    KuvHeader* h() { return reinterpret_cast<KuvHeader*>(words); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(words); }
};

// Builds a valid structure: open it, write the floats one after another from byte 40, close it.
// Size must not exceed 64, and the values must fit in it: a size of 56 has room for 4 floats, 64
// for 6.
Config makeConfig(std::uint32_t type, std::uint32_t size, std::initializer_list<float> values) {
    Config c;
    EXPECT_EQ(ktOpenStructure(c.h(), type, size), 0);
    int at = 40;
    for (float v : values) {
        std::memcpy(c.bytes() + at, &v, 4);
        at += 4;
    }
    // Closing comes after the values are written; a byte changed later makes the structure
    // invalid, as the broken copy in the Configuration test shows.
    EXPECT_EQ(ktCloseStructure(c.h()), 0);
    return c;
}

TEST(SeismoClassifiers, Configuration) {
    CBroadBandNoise bb;
    // Defaults, the own structure, the threshold in the result.
    ASSERT_NE(bb.ConfigStructure(), nullptr);
    EXPECT_EQ(ktIsStructureValid(bb.ConfigStructure()), 0);
    EXPECT_EQ(bb.ConfigStructure()->type, SSM_CFG_ALGR_BROADBANDNOISE);
    EXPECT_EQ(bb.ConfigStructure()->size, 64u);
    EXPECT_FLOAT_EQ(bb.Result().valueThreshold, 2.0f);
    // A structure of its type is taken through the own limits.
    Config good = makeConfig(SSM_CFG_ALGR_BROADBANDNOISE, 64, {5.0f, 0.01f, 12.0f});
    EXPECT_EQ(bb.SetConfig(good.h(), 45000.5), 0);
    EXPECT_FLOAT_EQ(bb.m_block.threshold.GetValue(), 5.0f);
    // The given 0.01 lies below the lower limit and is raised to 0.1, while the other two values
    // pass unchanged. A value out of range is therefore clamped and does not refuse the structure.
    EXPECT_FLOAT_EQ(bb.m_block.freqStart.GetValue(), 0.1f);
    EXPECT_FLOAT_EQ(bb.m_block.freqBoundary.GetValue(), 12.0f);
    EXPECT_FLOAT_EQ(bb.Result().valueThreshold, 5.0f);
    // Kept as a pointer on purpose: it is read again after the refused calls to see that the
    // structure itself was not rewritten.
    const auto* own = reinterpret_cast<const Ssm_cfg_Algr_BroadBandNoise*>(bb.ConfigStructure());
    EXPECT_FLOAT_EQ(own->freqBoundary, 12.0f);
    double when = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(bb.ConfigStructure(), &when), 0);
    EXPECT_NEAR(when, 45000.5, 1e-6);
    // Another structure type, a broken one: refused, nothing changes.
    Config other = makeConfig(SSM_CFG_ALGR_WAVELET, 64, {1.0f, 1.0f, 1.0f});
    EXPECT_NE(bb.SetConfig(other.h(), 45001.0), 0);
    Config broken = good;
    // Flips one bit of the first value after closing, leaving type and size correct, so only the
    // integrity check can refuse it.
    broken.bytes()[40] ^= 1;
    EXPECT_NE(bb.SetConfig(broken.h(), 45001.0), 0);
    EXPECT_NE(bb.SetConfig(nullptr, 45001.0), 0);
    EXPECT_FLOAT_EQ(bb.m_block.threshold.GetValue(), 5.0f);
    EXPECT_FLOAT_EQ(bb.m_block.freqBoundary.GetValue(), 12.0f);
    EXPECT_FLOAT_EQ(own->freqBoundary, 12.0f);
    // Polarization: the window follows the configuration and the rate.
    CFalseEventPolarization po;
    // The rate is set before the configuration because the lengths are counted in samples: 0.5 at
    // 200 Hz gives a window of 100, and 2 gives a smoothing length of 400.
    po.SetSamplingFrequency(200.0);
    Config pc = makeConfig(SSM_CFG_ALGR_POLAR, 56, {0.5f, 2.0f});
    ASSERT_EQ(po.SetConfig(pc.h(), 45000.0), 0);
    EXPECT_EQ(po.Window(), 100);
    EXPECT_EQ(po.SmoothingLength(), 400);
    // The event stage's pre-history rule.
    CAmplRatio ar;
    // The limit lies between 100 and 101 samples. A refused value leaves the former pre-history of
    // 2000 in place.
    EXPECT_FALSE(ar.AdoptPreHistory(100));
    EXPECT_EQ(ar.PreHistory(), 2000);
    EXPECT_TRUE(ar.AdoptPreHistory(101));
    EXPECT_EQ(ar.PreHistory(), 101);
    // The base class's own operations.
    EXPECT_EQ(ar.Spare(), FE_E_NOTIMPL);
}

TEST(SeismoClassifiers, PolarizationSmoothing) {
    CFalseEventPolarization po;
    po.SetSamplingFrequency(10.0);
    // At 10 Hz the 0.5 becomes 5 samples and the 1 becomes 10, small enough to recompute the
    // smoothing by hand below.
    Config pc = makeConfig(SSM_CFG_ALGR_POLAR, 56, {0.5f, 1.0f});   // window 5, smoothing 10
    ASSERT_EQ(po.SetConfig(pc.h(), 45000.0), 0);
    const Block b = fixture(BURST, 60);
    po.SetPreHistory(30);
    ASSERT_EQ(po.Calculate(b.x(), b.y(), b.z(), 60), 0);
    // A copy, because SmoothSeries overwrites the series in place.
    const std::vector<float> raw = po.Series();
    ASSERT_TRUE(po.SmoothSeries());
    double first = 0;
    for (int i = 0; i < 10; ++i) first += raw[i];
    // The first ten samples have no full window behind them, so they all get the mean of samples 0
    // to 9.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(po.Series()[i], first / 10, 1e-3 * first / 10);
    for (int i = 10; i < 60; ++i) {
        double m = 0;
        // From there on it is the mean of the sample and the nine before it: sample 10 averages
        // raw 1 to 10. Later samples are never used.
        for (int j = i - 9; j <= i; ++j) m += raw[j];
        EXPECT_NEAR(po.Series()[i], m / 10, 1e-3 * m / 10 + 1e-6) << i;
    }
    // A smoothing length not below the series length: refused.
    ASSERT_EQ(po.Calculate(b.x(), b.y(), b.z(), 10), 0);
    EXPECT_FALSE(po.SmoothSeries());
}

} // namespace

namespace {

// Tries every structure type on every classifier, 36 pairs, of which only the six matching ones
// may be accepted.
TEST(SeismoClassifiers, EachTakesOnlyItsOwnStructure) {
    const std::uint32_t types[] = {SSM_CFG_ALGR_WAVELET,       SSM_CFG_ALGR_POLAR,          SSM_CFG_ALGR_AMPLRATIO,
                                   SSM_CFG_ALGR_UNIPOLARCLICK, SSM_CFG_ALGR_BROADBANDNOISE, SSM_CFG_ALGR_CORRELATION};
    // Same order as the types above and as the factory's list; all sizes are multiples of 8, so
    // the copy below covers whole structures.
    const std::uint32_t sizes[] = {64, 56, 56, 56, 64, 56};
    auto list = MakeFalseEventClassifiers();
    for (int i = 0; i < 6; ++i) {
        CCustomFalseEvent& c = *list[i];
        ASSERT_EQ(c.ConfigStructure()->type, types[i]) << c.Name();
        ASSERT_EQ(c.ConfigStructure()->size, sizes[i]) << c.Name();
        for (int j = 0; j < 6; ++j) {
            const auto* own = reinterpret_cast<const std::uint64_t*>(c.ConfigStructure());
            // Taken anew for each attempt, because the accepted call at i == j changes the
            // structure and an older copy would no longer match.
            const std::vector<std::uint64_t> before(own, own + sizes[i] / 8);
            // Field values the own limits clamp (a large number, then 1).
            Config other = makeConfig(types[j], sizes[j], {1e6f, 1.0f});
            const int rc = c.SetConfig(other.h(), 45000.0);
            if (i == j) {
                EXPECT_EQ(rc, 0) << c.Name();
            } else {
                EXPECT_NE(rc, 0) << c.Name() << " took type " << std::hex << types[j];
                EXPECT_EQ(std::memcmp(c.ConfigStructure(), before.data(), sizes[i]), 0) << c.Name();
            }
        }
    }
}

TEST(SeismoClassifiers, ClickFiltersRestartOnReinit) {
    const Block b = fixture(CLICK);
    CUnipolarClick c;
    prepared(c);
    ASSERT_EQ(c.Calculate(b.x(), b.y(), b.z(), N), 0);
    const float first = c.Result().value;
    // Without Reinit the filters carry the last block's history into the next.
    ASSERT_EQ(c.Calculate(b.y(), b.y(), b.y(), N), 0);
    ASSERT_EQ(c.Reinit(), 0);
    ASSERT_EQ(c.Calculate(b.x(), b.y(), b.z(), N), 0);
    // Compared exactly: the same input from the same starting state repeats the same arithmetic,
    // so any difference means history was left over.
    EXPECT_EQ(c.Result().value, first);
    // A filter that was never set up (no rate) makes Reinit fail.
    CUnipolarClick bad;
    bad.SetSamplingFrequency(0.0);
    bad.WriteConfig(45000.0);
    EXPECT_EQ(bad.Reinit(), -1);
    // After a failed Reinit the classifier refuses to calculate instead of running filters that
    // have no coefficients.
    EXPECT_EQ(bad.Calculate(b.x(), b.y(), b.z(), N), FE_E_STEP);
    EXPECT_EQ(bad.Result().result, 0u);
}

} // namespace
