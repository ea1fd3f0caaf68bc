// The IIR filter classes: fixed filters, Butterworth sections, the band filter,
// the DC-removing stage and the integration chain, against scipy.signal
// references computed block by block with the state carried over.
#include <IirFiltr.h>
#include <IirFiltrSmartInt.h>

#include "iir_filter_fixtures.h"
#include "iir_simple_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace kuv;

namespace {

// blockwise steps through a source and an output of this length by kBlocks without a bound check,
// so the block lengths have to add up to exactly this count.
constexpr int kLength = int(std::size(kSignal));

// Starting from 0 makes an empty range give 0. A NaN sample is passed over, because comparing it
// with the running maximum is false.
float peak(const float* v, int n) {
    float m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

// Equal to the reference within tol of the reference's peak.
void expectClose(const std::vector<float>& got, const float* ref, int n, double tol = 2e-6) {
    // A fatal assertion in a helper leaves just the helper, so the calling test carries on after a
    // length mismatch.
    ASSERT_EQ(int(got.size()), n);
    // One absolute bound serves the whole signal: with a reference peak of 500 the default
    // tolerance allows 0.001 at each sample, also near zero crossings. The 1e-30 floor keeps the
    // bound above 0 for an all-zero reference.
    const double bound = tol * std::max(1e-30f, peak(ref, n));
    int bad = 0;
    // Reporting stops after five mismatches. The negated <= in the condition also counts a NaN as
    // a mismatch, which a plain > would let through.
    for (int i = 0; i < n && bad < 5; ++i)
        if (!(std::fabs(double(got[std::size_t(i)]) - ref[i]) <= bound)) {
            ADD_FAILURE() << "sample " << i << ": " << got[std::size_t(i)] << " against " << ref[i];
            ++bad;
        }
}

// Runs f(source, destination, count) over the signal block by block.
template <class F>
std::vector<float> blockwise(const float* source, F&& f) {
    // The filler makes samples that no block wrote stand out in expectClose instead of passing for
    // a quiet output.
    std::vector<float> out(std::size_t(kLength), -999.0f);
    int pos = 0;
    for (int m : kBlocks) {
        // The same callable gets every block, so the filter behind it has to carry its delay line
        // across the calls. EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(f(source + pos, out.data() + pos, m));
        pos += m;
    }
    return out;
}

} // namespace

// The base class takes a rate pointer and the type IIR_NONE, yet it never becomes ready, so each
// filtering call and Reinit must return false.
TEST(IirFilters, BaseFilterAcceptsOnlyNoneAndRefusesToFilter) {
    CCustomIirFiltr f;
    // SetParameter gets the address of this variable. The later assignments therefore change the
    // rate a filter sees without another call, which many tests below rely on.
    float rate = -5;
    EXPECT_FALSE(f.SetParameter(&rate)) << "a rate not above 0";
    rate = 0;
    EXPECT_FALSE(f.SetParameter(&rate));
    rate = 25000;
    EXPECT_TRUE(f.SetParameter(&rate)) << "the pointer was kept";
    EXPECT_FALSE(f.SetType(IIR_LOWPASS, 100));
    EXPECT_EQ(f.GetType(), 0u);
    EXPECT_TRUE(f.SetType(IIR_NONE, 0));
    EXPECT_EQ(f.GetType(), std::uint32_t(IIR_NONE));
    EXPECT_FALSE(f.IsReady());
    float v[3] = {1, 2, 3};
    EXPECT_FALSE(f.Filter(v, v, 3));
    EXPECT_FALSE(f.FilterInPlace(v, 3));
    EXPECT_FALSE(f.Reinit());
    // Source and destination were the same buffer, so an unchanged last sample shows that the
    // refused calls did not write into it.
    EXPECT_EQ(v[2], 3.0f);
}

TEST(IirFilters, SimpleFiltersHaveTheirScaledTaps) {
    float rate = 25000;
    // The expected taps are worked out in float from this value because they are compared for
    // exact equality below.
    const float x = rate;
    struct Case {
        std::uint32_t type;
        std::vector<float> taps;
    } cases[] = {
        {IIR_PASS, {1, 0, 1, 0}},
        {IIR_DIFF1, {0.5f * x, 0, -0.5f * x, 1, 0, 0}},
        {IIR_DIFF2, {x * x, -2 * x * x, x * x, 1, 0, 0}},
        {IIR_INTEGRATE, {0.5f / x, 0.5f / x, 1, -1}},
        {IIR_INTEGRATE_G, {4903.5f / x, 4903.5f / x, 1, -1}},
        {IIR_INTEGRATE_MM, {500 / x, 500 / x, 1, -1}},
    };
    // The numerator taps come first, then as many denominator taps. IIR_INTEGRATE reads as y[n] =
    // y[n-1] + (s[n] + s[n-1]) / (2 rate), where 0.5 / 25000 = 0.00002.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CIirFiltrSimple f;
        ASSERT_TRUE(f.SetParameter(&rate));
        // The cut-off of 123 must have no influence: none of the expected taps contains it.
        ASSERT_TRUE(f.SetType(c.type, 123.0f));
        EXPECT_TRUE(f.IsReady());
        EXPECT_EQ(f.GetType(), c.type);
        EXPECT_EQ(std::vector<float>(f.taps(), f.taps() + c.taps.size()), c.taps);
    }
}

TEST(IirFilters, SimpleFiltersDifferentiateAndIntegrate) {
    float rate = 25000;
    CIirFiltrSimple f;
    f.SetParameter(&rate);
    // Trapezoidal integration of 1.0: the first output takes s[-1] = 0.
    ASSERT_TRUE(f.SetType(IIR_INTEGRATE, 0));
    std::vector<float> ones(5, 1.0f), y(5);
    ASSERT_TRUE(f.Filter(ones.data(), y.data(), 5));
    // A full step is 1 / 25000 = 0.00004. The first output is half of that because the sample
    // before it counts as 0, and each later one adds a full step.
    const float expected[] = {0.00002f, 0.00006f, 0.0001f, 0.00014f, 0.00018f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(y[std::size_t(i)], expected[i], 1e-10f) << i;
    // The delay line carries on into the next call.
    ASSERT_TRUE(f.FilterInPlace(ones.data(), 2));
    // The five outputs before ended at 0.00018, and two more full steps of 0.00004 give 0.00026. A
    // restarted delay line would give 0.00006 here.
    EXPECT_NEAR(ones[1], 0.00026f, 1e-10f);
    // Millimetres: a constant c grows by 1000 c / rate per sample.
    rate = 1000;
    // SetType reads the changed rate through the kept pointer and clears the delay line. The first
    // output is 500 / 1000 x (2 + 0) = 1, with nothing left over from the integration before.
    ASSERT_TRUE(f.SetType(IIR_INTEGRATE_MM, 0));
    std::vector<float> c(4, 2.0f);
    ASSERT_TRUE(f.FilterInPlace(c.data(), 4));
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[3] - c[2], 2.0f);
    // The central difference of a ramp 0, 1, 2, ... is the rate.
    ASSERT_TRUE(f.SetType(IIR_DIFF1, 0));
    std::vector<float> ramp = {0, 1, 2, 3, 4};
    ASSERT_TRUE(f.FilterInPlace(ramp.data(), 5));
    // From the third sample on, the taps give 0.5 x 1000 x (s[n] - s[n-2]), here 500 x (4 - 2) =
    // 1000. The first samples still see zeros from the delay line.
    EXPECT_FLOAT_EQ(ramp[4], 1000.0f);
    // Pass-through.
    ASSERT_TRUE(f.SetType(IIR_PASS, 0));
    std::vector<float> same(kSignal, kSignal + 10), out(10);
    ASSERT_TRUE(f.Filter(same.data(), out.data(), 10));
    EXPECT_EQ(out, same);
}

// A refused SetType switches a working filter off but keeps the old type number. GetType therefore
// does not tell whether the filter can run; IsReady does.
TEST(IirFilters, SimpleFilterRefusesOtherTypes) {
    float rate = 1000;
    CIirFiltrSimple f;
    f.SetParameter(&rate);
    ASSERT_TRUE(f.SetType(IIR_INTEGRATE, 0));
    // The filter is not set up again between the types, so the first one shows the change from
    // ready to not ready and the others show that it stays that way.
    for (std::uint32_t type : {1u, 7u, 13u, 22u}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(f.SetType(type, 0));
        EXPECT_FALSE(f.IsReady());
        EXPECT_EQ(f.GetType(), std::uint32_t(IIR_INTEGRATE)) << "the stored type stays";
        float v[2] = {5, 6};
        EXPECT_FALSE(f.Filter(v, v, 2));
        EXPECT_FALSE(f.FilterInPlace(v, 2));
        // Reinit must not bring the filter back from the stored type, although that type and the
        // rate are both usable.
        EXPECT_FALSE(f.Reinit());
        EXPECT_EQ(v[0], 5.0f);
    }
    CIirFiltrSimple noRate;
    EXPECT_FALSE(noRate.SetType(IIR_INTEGRATE, 0)) << "no rate to read";
}

// Each filter runs over the signal in uneven blocks, once per calling form, against one reference
// for the whole signal. An error in carrying the delay line shows from the second block on.
TEST(IirFilters, SimpleFiltersMatchLfilterBlockByBlockAndReinitRestarts) {
    constexpr int n = int(std::size(kSimpleSignal));
    // The length of the final block, which is run again on its own after Reinit.
    const int last = kSimpleBlocks[std::size(kSimpleBlocks) - 1];
    struct Case {
        std::uint32_t type;
        const float* expected;
        const float* lastFresh;
    } cases[] = {
        {IIR_PASS, kSimpleType0, kSimpleType0Last},
        {IIR_DIFF1, kSimpleType2, kSimpleType2Last},
        {IIR_DIFF2, kSimpleType3, kSimpleType3Last},
        {IIR_INTEGRATE, kSimpleType4, kSimpleType4Last},
        {IIR_INTEGRATE_G, kSimpleType5, kSimpleType5Last},
        {IIR_INTEGRATE_MM, kSimpleType6, kSimpleType6Last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        float rate = 1000;
        CIirFiltrSimple f;
        ASSERT_TRUE(f.SetParameter(&rate));
        ASSERT_TRUE(f.SetType(c.type, 0));
        // Out of place, then in place: both carry the delay line from block to block.
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "in place" : "out of place");
            // Both passes use one filter object, so without this restart the in-place pass would
            // begin with the history of the pass before it.
            ASSERT_TRUE(f.Reinit());
            // The buffer starts as a copy of the signal because the in-place pass needs its input
            // there; the other pass overwrites it.
            std::vector<float> got(kSimpleSignal, kSimpleSignal + n);
            int pos = 0;
            for (int m : kSimpleBlocks) {
                if (inPlace)
                    EXPECT_TRUE(f.FilterInPlace(got.data() + pos, m));
                else
                    EXPECT_TRUE(f.Filter(kSimpleSignal + pos, got.data() + pos, m));
                pos += m;
            }
            expectClose(got, c.expected, n, 1e-6);
        }
        // After Reinit the last block alone gives what a fresh filter gives.
        ASSERT_TRUE(f.Reinit());
        std::vector<float> tail(static_cast<std::size_t>(last));
        // This needs its own reference: the end of the full reference includes the history of the
        // earlier blocks, which a restarted filter does not have.
        ASSERT_TRUE(f.Filter(kSimpleSignal + n - last, tail.data(), last));
        expectClose(tail, c.lastFresh, last, 1e-6);
    }
}

TEST(IirFilters, SimpleFilterRefusesARateThatIsNotAboveZero) {
    for (float bad : {0.0f, -1000.0f, NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        for (std::uint32_t type : {0u, 2u, 3u, 4u, 5u, 6u}) {
            SCOPED_TRACE(type);
            float rate = 1000;
            CIirFiltrSimple f;
            ASSERT_TRUE(f.SetParameter(&rate));
            // A valid design comes first, so that there is a ready state to lose and a known type
            // that has to survive the refusal.
            ASSERT_TRUE(f.SetType(IIR_DIFF1, 0));
            rate = bad;
            // Infinity is the one value here for which bad > 0 holds: SetParameter accepts it, and
            // the refusal comes from SetType. For NaN the comparison is false.
            EXPECT_EQ(f.SetParameter(&rate), bad > 0) << "the pointer is kept all the same";
            EXPECT_FALSE(f.SetType(type, 0));
            EXPECT_FALSE(f.IsReady());
            EXPECT_EQ(f.GetType(), std::uint32_t(IIR_DIFF1));
            float v[2] = {5, 6};
            EXPECT_FALSE(f.Filter(v, v, 2));
            EXPECT_EQ(v[0], 5.0f);
            // A good rate behind the same pointer makes the filter usable again.
            rate = 1000;
            EXPECT_TRUE(f.SetType(type, 0));
            // The taps were just designed for a good rate. Changing the value behind the pointer
            // makes the next Reinit fail and takes the ready state away.
            rate = bad;
            EXPECT_FALSE(f.Reinit()) << "Reinit reads the rate again";
            EXPECT_FALSE(f.IsReady());
        }
    }
    // Bad arguments are refused and leave the delay line as it was.
    float rate = 1000;
    CIirFiltrSimple f;
    f.SetParameter(&rate);
    ASSERT_TRUE(f.SetType(IIR_INTEGRATE, 0));
    float one[1] = {1};
    // This leaves an input of 1 and an output of 0.0005 in the delay line, the state that the
    // refused calls below must not disturb.
    ASSERT_TRUE(f.FilterInPlace(one, 1));
    float w[2] = {3, 4};
    // The samples 3 and 4 differ from the 1 in the delay line, so a refused call that took them in
    // would change the next output.
    EXPECT_FALSE(f.Filter(nullptr, w, 2));
    EXPECT_FALSE(f.Filter(w, nullptr, 2));
    EXPECT_FALSE(f.FilterInPlace(w, 0));
    EXPECT_FALSE(f.FilterInPlace(w, -3));
    EXPECT_FALSE(f.FilterInPlace(nullptr, 2));
    EXPECT_EQ(w[0], 3.0f);
    float next[1] = {1};
    ASSERT_TRUE(f.FilterInPlace(next, 1));
    EXPECT_FLOAT_EQ(next[0], 0.0015f) << "0.0005 + (1 + 1) / 2000";

    CIirFiltrSimple neverSet;
    float v[2] = {1, 2};
    EXPECT_FALSE(neverSet.Filter(v, v, 2));
    EXPECT_FALSE(neverSet.FilterInPlace(v, 2));
    EXPECT_FALSE(neverSet.Reinit());
}

// The cut-off is limited from below by the larger of rate / 25000 and 0.2 / rate, and from above
// by rate / 2 - rate / 25000. At 1000 Hz that gives 0.04 to 499.96 Hz.
TEST(IirFilters, SectionsClampTheCutOffAndChooseTheOrder) {
    struct Case {
        float rate;
        std::uint32_t type;
        float cutoff;
        bool ready;
        float applied;
        int order;
    } cases[] = {
        {25000, IIR_LOWPASS, 100, true, 100, 2},     // the array filter's defaults
        {25000, IIR_HIGHPASS, 10, true, 10, 2},
        {25000, IIR_LOWPASS, 0.5f, true, 1, 2},      // below rate / 25000
        {25000, IIR_LOWPASS, 20000, true, 12499, 2}, // above rate / 2 - rate / 25000
        {1000, IIR_LOWPASS, 100, true, 100, 6},      // d = 0.1 is not above 0.1
        {1000, IIR_LOWPASS, 250, true, 250, 10},
        {1000, IIR_HIGHPASS, 700, true, 499.96f, 2},
        {1000, IIR_HIGHPASS, 20, true, 20, 4},
        {1000, IIR_LOWPASS, 60, true, 60, 6},
        {1000, IIR_LOWPASS, 150, true, 150, 8},
        {100, IIR_HIGHPASS, 1, true, 1, 2},          // d = 0.01 is not above 0.01
        {1, IIR_LOWPASS, 0.1f, true, 0.2f, 8},       // 0.2 / rate is the larger bound
        {1000, IIR_LOWPASS, 0, false, 0, 0},
        {1000, IIR_HIGHPASS, -5, false, 0, 0},
        {1000, IIR_LOWPASS, NAN, false, 0, 0},
        {0, IIR_LOWPASS, 100, false, 0, 0},
        {-1000, IIR_LOWPASS, 100, false, 0, 0},
        {1000, IIR_BANDPASS, 100, false, 0, 0},
    };
    // The order follows the ratio d of applied cut-off to rate. At 1 Hz the request of 0.1 becomes
    // 0.2 and gets order 8, while a ratio of 0.1 gets 6. It does not grow all the way up: close to
    // half the rate it is 2 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, type " << c.type << ", cut-off " << c.cutoff);
        float rate = c.rate;
        CIirFiltrInternal f;
        // The result is not checked here because some rows carry a rate that SetParameter refuses;
        // SetType has to refuse those as well.
        f.SetParameter(&rate);
        EXPECT_EQ(f.SetType(c.type, c.cutoff), c.ready);
        EXPECT_EQ(f.IsReady(), c.ready);
        // The applied cut-off and order in the refused rows are fillers and are not compared.
        if (!c.ready) continue;
        EXPECT_FLOAT_EQ(f.GetFrequency(), c.applied);
        EXPECT_EQ(f.GetOrder(), c.order);
    }
    float rate = 1000;
    CIirFiltrInternal fixed;
    // With automatic order, 250 Hz at 1000 Hz gets order 10 in the table above, so the 2 below
    // comes from this switch.
    fixed.setAutomaticOrder(false);
    fixed.SetParameter(&rate);
    ASSERT_TRUE(fixed.SetType(IIR_LOWPASS, 250));
    EXPECT_EQ(fixed.GetOrder(), 2) << "without automatic order";
}

// The 600 Hz row lies above half the rate, so its reference belongs to the limited cut-off of
// 499.96 Hz and not to the requested one.
TEST(IirFilters, SectionTapsAreTheFloatButterworthTaps) {
    struct Case {
        std::uint32_t type;
        float cutoff;
        int order;
        const float* taps;
    } cases[] = {
        {IIR_LOWPASS, 100, kLowpass100Order, kLowpass100},   {IIR_HIGHPASS, 20, kHighpass20Order, kHighpass20},
        {IIR_LOWPASS, 20, kLowpass20Order, kLowpass20},      {IIR_HIGHPASS, 100, kHighpass100Order, kHighpass100},
        {IIR_LOWPASS, 250, kLowpass250Order, kLowpass250},   {IIR_LOWPASS, 600, kLowpass600Order, kLowpass600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.cutoff);
        float rate = 1000;
        CIirFiltrInternal f;
        f.SetParameter(&rate);
        ASSERT_TRUE(f.SetType(c.type, c.cutoff));
        ASSERT_EQ(f.GetOrder(), c.order);
        // A section of order n has n + 1 numerator taps followed by n + 1 denominator taps, 22
        // values for order 10. The tolerance is absolute for taps up to 1 and relative for larger
        // ones, since high orders have large denominator taps.
        for (int i = 0; i < 2 * c.order + 2; ++i)
            EXPECT_NEAR(f.taps()[i], c.taps[i], 1e-6 * std::max(1.0f, std::fabs(c.taps[i]))) << i;
    }
}

TEST(IirFilters, SectionReinitRestartsAndFollowsTheRate) {
    float rate = 1000;
    CIirFiltrInternal f;
    f.SetParameter(&rate);
    ASSERT_TRUE(f.SetType(IIR_LOWPASS, 100));
    std::vector<float> a(100), b(100);
    ASSERT_TRUE(f.Filter(kSignal, a.data(), 100));
    ASSERT_TRUE(f.Filter(kSignal, b.data(), 100));
    EXPECT_NE(a, b) << "the second call goes on from the delay line";
    ASSERT_TRUE(f.Reinit());
    ASSERT_TRUE(f.Filter(kSignal, b.data(), 100));
    // Exact equality is fair here: the same taps run over the same samples from the same zero
    // state.
    EXPECT_EQ(a, b) << "Reinit starts from a zero delay line";
    rate = 2000;
    // Reinit designs the section anew instead of just clearing it: the ratio falls from 0.1 to
    // 0.05 and the order from 6 to 4.
    ASSERT_TRUE(f.Reinit());
    EXPECT_EQ(f.GetOrder(), 4) << "100 Hz at 2000 Hz";
    rate = 0;
    // The failed design costs the ready state, and restoring the rate afterwards does not let
    // Reinit recover it.
    EXPECT_FALSE(f.Reinit());
    EXPECT_FALSE(f.IsReady());
    rate = 1000;
    EXPECT_FALSE(f.Reinit()) << "a section that is not ready stays so";
}

// The first limit sets the high-pass and the second the low-pass; a limit of 0 or below leaves
// that section out. With 100 and 20 in parallel, what passes lies above 100 Hz and below 20 Hz.
// With neither section the signal must come out unchanged.
TEST(IirFilters, BandFilterMatchesScipyBlockByBlock) {
    struct Case {
        const char* name;
        float fMin, fMax;
        std::int32_t kind;
        const float* expected;
    } cases[] = {
        {"series 20..100", 20, 100, IIR_BANDPASS, kBandSeries},
        {"parallel 100, 20", 100, 20, IIR_BANDSTOP, kBandParallel},
        {"low-pass only", 0, 100, IIR_BANDPASS, kBandLowOnly},
        {"high-pass only", 20, -1, IIR_BANDSTOP, kBandHighOnly},
        {"neither", 0, 0, IIR_BANDPASS, kSignal},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (inPlace ? ", in place" : ""));
            float rate = 1000;
            // A new band for each pass starts with zero delay lines, so both calling forms can be
            // held against the same reference.
            CIirFiltrBand band(&rate);
            ASSERT_TRUE(band.SetBand(c.fMin, c.fMax));
            band.SetKind(c.kind);
            EXPECT_EQ(band.HasHighPass(), c.fMin > 0);
            EXPECT_EQ(band.HasLowPass(), c.fMax > 0);
            std::vector<float> out = blockwise(kSignal, [&](const float* s, float* d, int m) {
                // The in-place form works on a copy, since the shared signal is constant and other
                // tests read it too.
                if (!inPlace) return band.Filter(s, d, m);
                std::copy(s, s + m, d);
                return band.Filter(d, m);
            });
            expectClose(out, c.expected, kLength);
        }
    }
}

TEST(IirFilters, BandFilterRestartsWithItsSections) {
    float rate = 1000;
    CIirFiltrBand band(&rate);
    ASSERT_TRUE(band.SetBand(20, 100));
    std::vector<float> out = blockwise(kSignal, [&](const float* s, float* d, int m) { return band.Filter(s, d, m); });
    expectClose(out, kBandSeries, kLength);
    // Both sections designed again: the last block from zero delay lines.
    const int last = kBlocks[std::size(kBlocks) - 1];
    const float* lastBlock = kSignal + kLength - last;
    // Both sections have to be restarted: history left in either one would show up in the block
    // that follows.
    ASSERT_TRUE(band.HighPass()->Reinit());
    ASSERT_TRUE(band.LowPass()->Reinit());
    std::vector<float> again(static_cast<std::size_t>(last));
    ASSERT_TRUE(band.Filter(lastBlock, again.data(), last));
    expectClose(again, kBandSeriesLastFresh, last);
    // The reference for this block starts from zero, so SetBand must also restart the high-pass,
    // although its cut-off of 20 Hz stays the same.
    ASSERT_TRUE(band.SetBand(20, 150));
    ASSERT_TRUE(band.Filter(lastBlock, again.data(), last));
    expectClose(again, kBand150LastFresh, last);
}

TEST(IirFilters, BandFilterThatIsNotReadyWritesNothing) {
    float rate = 1000;
    CIirFiltrBand band(&rate);
    std::vector<float> v(8, 3.0f);
    EXPECT_FALSE(band.Filter(v.data(), v.data(), 8)) << "before SetBand";
    // The constructor kept the address of the rate, so SetBand sees this 0 without a call to
    // SetParameter.
    rate = 0;
    EXPECT_FALSE(band.SetBand(20, 100));
    EXPECT_FALSE(band.IsReady());
    EXPECT_FALSE(band.Filter(kSignal, v.data(), 8));
    EXPECT_EQ(v, std::vector<float>(8, 3.0f));
    // A rate refused by SetParameter leaves the band without sections.
    EXPECT_FALSE(band.SetParameter(&rate));
    EXPECT_EQ(band.HighPass(), nullptr);
    rate = 1000;
    // Putting a good value behind the pointer is not enough once SetParameter has refused it: the
    // sections are gone until a later SetParameter succeeds.
    EXPECT_FALSE(band.SetBand(20, 100));
    EXPECT_TRUE(band.SetBand(0, 0)) << "no section used";
    ASSERT_TRUE(band.SetParameter(&rate));
    EXPECT_TRUE(band.SetBand(20, 100));
    // The band is ready at this point, so it is the length of 0 that is refused.
    EXPECT_FALSE(band.Filter(v.data(), v.data(), 0));
}

// This filter is designed through SetMode and not through SetType, whose high-pass request it
// refuses. Reinit repeats the design at the current rate and clears the delay line.
TEST(IirFilters, DcRemovalIsAFourthOrderHighPassInDouble) {
    float rate = 1000;
    CIirFiltrNoDC f;
    f.SetParameter(&rate);
    EXPECT_FALSE(f.SetType(IIR_HIGHPASS, 1)) << "the base's types only";
    EXPECT_FALSE(f.SetMode(0));
    EXPECT_FALSE(f.IsReady());
    ASSERT_TRUE(f.SetMode(1));
    // A tolerance of 1e-15 is far below what float taps near 1 could hold, so the design has to
    // stay in double.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(f.taps()[i], kNoDcTaps[i], 1e-15) << i;
    std::vector<float> out = blockwise(kSignal, [&](const float* s, float* d, int m) { return f.Filter(s, d, m); });
    expectClose(out, kNoDc, kLength);
    // Reinit starts again from zero.
    ASSERT_TRUE(f.Reinit());
    std::vector<float> head(kSignal, kSignal + 50);
    ASSERT_TRUE(f.FilterInPlace(head.data(), 50));
    // The first 50 reference samples serve again because a filter's output depends on earlier
    // input alone. The bound is taken from the peak of these 50 samples.
    expectClose(head, kNoDc, 50);
    // A rate not above 0 designs nothing.
    rate = 0;
    EXPECT_FALSE(f.Reinit());
    EXPECT_FALSE(f.Filter(kSignal, head.data(), 50));
    rate = -1000;
    EXPECT_FALSE(f.SetMode(1));
}

// A chain for n integrations holds n integrators and n + 1 DC-removing stages, so two integrations
// need three such stages.
TEST(IirFilters, IntegrationChainsMatchScipy) {
    struct Case {
        int integrations;
        std::int32_t kind;
        const float* expected;
    } cases[] = {{1, 7, kBandIntegrated}, {2, 10, kBandIntegrated2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integrations);
        float rate = 1000;
        CIirFiltrSmartInt chain;
        ASSERT_TRUE(chain.SetParameter(&rate));
        ASSERT_TRUE(chain.Configure(c.integrations));
        EXPECT_EQ(chain.GetKind(), c.kind);
        EXPECT_EQ(chain.noDcCount(), c.integrations + 1);
        EXPECT_EQ(chain.integratorCount(), c.integrations);
        for (int i = 0; i < c.integrations; ++i) EXPECT_EQ(chain.integrator(i)->GetType(), std::uint32_t(IIR_INTEGRATE));
        // The band filter's output is the chain's input, filtered in place as the array filter does.
        std::vector<float> out = blockwise(kBandSeries, [&](const float* s, float* d, int m) {
            std::copy(s, s + m, d);
            return chain.Filter(d, d, m);
        });
        expectClose(out, c.expected, kLength);
        // Reinit: every section from zero again.
        ASSERT_TRUE(chain.Reinit());
        std::vector<float> head(kBandSeries, kBandSeries + 100);
        ASSERT_TRUE(chain.Filter(head.data(), head.data(), 100));
        expectClose(head, c.expected, 100);
    }
}

TEST(IirFilters, IntegrationChainThatIsNotReadyWritesNothing) {
    float rate = 1000;
    CIirFiltrSmartInt chain;
    chain.SetParameter(&rate);
    std::vector<float> v(4, 1.0f);
    EXPECT_FALSE(chain.Filter(v.data(), v.data(), 4)) << "never configured";
    EXPECT_FALSE(chain.Configure(0));
    EXPECT_FALSE(chain.IsReady());
    EXPECT_FALSE(chain.Reinit());
    ASSERT_TRUE(chain.Configure(2));
    // The chain is configured and ready here, so this refusal is due to the length alone.
    EXPECT_FALSE(chain.Filter(v.data(), v.data(), 0));
    rate = 0;
    EXPECT_FALSE(chain.Reinit());
    EXPECT_FALSE(chain.IsReady()) << "a section that failed its design";
    EXPECT_FALSE(chain.Filter(v.data(), v.data(), 4));
    float bad = -1;
    EXPECT_FALSE(chain.SetParameter(&bad));
    // The rates behind both pointers, 0 and -1, are unusable, so this fails whichever of the two
    // the chain now reads.
    EXPECT_FALSE(chain.Configure(1));
    // All the refused Filter calls above were given this one buffer, so a single comparison at the
    // end covers them.
    EXPECT_EQ(v, std::vector<float>(4, 1.0f));
}

TEST(IirFilters, DoubleIntegrationOfASineIsMinusItOverOmegaSquared) {
    float rate = 1000;
    const double f = 50, w = 2 * 3.14159265358979323846 * f;
    const int n = 20000;
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(std::sin(w * i / rate));
    CIirFiltrSmartInt chain;
    chain.SetParameter(&rate);
    ASSERT_TRUE(chain.Configure(2));
    ASSERT_TRUE(chain.Filter(x.data(), y.data(), n));
    // Trapezoidal integration has the gain (wT/2) / tan(wT/2) per integration; the
    // DC-removing stages turn the phase by a few hundredths of a radian.
    const double half = w / rate / 2, gain = std::pow(half / std::tan(half), 2) / (w * w);
    double xx = 0, yy = 0, xy = 0;
    // The last 2000 samples are 2 s, or 100 whole periods, taken after 18 s so that the starting
    // transient has died away. Whole periods keep the sums free of a partial cycle.
    for (int i = n - 2000; i < n; ++i) {
        const double a = x[std::size_t(i)], b = y[std::size_t(i)];
        xx += a * a;
        yy += b * b;
        xy += a * b;
    }
    EXPECT_NEAR(std::sqrt(yy / xx), gain, 0.01 * gain);
    // The normalised correlation of two sines is the cosine of their phase difference. A value
    // below -0.995 puts it within about 0.1 radian of half a turn.
    EXPECT_LT(xy / std::sqrt(xx * yy), -0.995) << "the opposite sign";
    // A constant decays towards 0.
    std::vector<float> c(static_cast<std::size_t>(n), 1.0f);
    ASSERT_TRUE(chain.Configure(2));
    ASSERT_TRUE(chain.Filter(c.data(), c.data(), n));
    // The limit is relative to the output's own peak: the last sample must be below 2 percent of
    // the largest value the constant caused.
    EXPECT_LT(std::fabs(c[std::size_t(n - 1)]), 0.02f * peak(c.data(), n));
}
