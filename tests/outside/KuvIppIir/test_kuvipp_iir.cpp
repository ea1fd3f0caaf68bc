// The IIR functions of the signal-function library against scipy.signal:
// designs, states carried across blocks, delay lines and status codes.
#include <KuvIpp.h>

#include "iir_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Every loop over a result or reference array runs to this count, so kSignal64, kOut32, kOut64,
// kOutBiquad and kOutFirst need at least as many elements as kSignal.
constexpr int kSignalLength = int(std::size(kSignal));

// Gives the scale for a relative tolerance. It returns 0 for n = 0, and a NaN among the values is
// passed over, because std::max keeps m when the comparison with NaN is false.
double maxAbs(const double* v, int n) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

} // namespace

TEST(KuvIppIir, DesignsMatchScipy) {
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << (c.highpass ? "high-pass" : "low-pass") << (c.chebyshev ? " Chebyshev" : "")
                                        << " order " << c.order << " at " << c.rFreq);
        // Order 12 is the highest accepted one and fills 2 * 13 = 26 taps; the 27th element is
        // there for the overrun check.
        double taps[27];
        std::fill(std::begin(taps), std::end(taps), 99.0);
        const IppsIIRFilterType type = c.chebyshev ? ippChebyshev1 : ippButterworth;
        const IppStatus st = c.highpass ? ippsIIRGenHighpass_64f(c.rFreq, c.ripple, c.order, taps, type)
                                        : ippsIIRGenLowpass_64f(c.rFreq, c.ripple, c.order, taps, type);
        ASSERT_EQ(st, ippStsNoErr);
        // The taps lie as n values of b followed by n values of a. For order 2, b is in 0..2, a in
        // 3..5, and index 6 must still hold the 99.0 fill.
        const int n = c.order + 1;
        // b and a each to the rounding of their largest coefficient.
        for (int part = 0; part < 2; ++part) {
            const double* ref = c.taps + part * n;
            // b and a get separate tolerances because their sizes can be far apart: one shared
            // scale taken from large a values would let errors in tiny b values pass.
            const double tol = 1e-12 * maxAbs(ref, n);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(taps[part * n + i], ref[i], tol) << (part ? "a" : "b") << i;
        }
        // Compared exactly, since the loop above would also accept a leading a coefficient that is
        // merely close to 1.
        EXPECT_EQ(taps[c.order + 1], 1.0) << "A0 is 1";
        EXPECT_EQ(taps[2 * n], 99.0) << "nothing written past 2 (order + 1) taps";
    }
}

TEST(KuvIppIir, BadDesignArgumentsGiveTheirStatusAndWriteNothing) {
    struct Case {
        double r, ripple;
        int order;
        int type;
        IppStatus expected;
    } cases[] = {
        {0.1, 0, 0, ippButterworth, ippStsIIRGenOrderErr},
        {0.1, 0, 13, ippButterworth, ippStsIIRGenOrderErr},
        {0.0, 0, 2, ippButterworth, ippStsFilterFrequencyErr},
        {0.5, 0, 2, ippButterworth, ippStsFilterFrequencyErr},
        {-0.1, 0, 2, ippButterworth, ippStsFilterFrequencyErr},
        {NAN, 0, 2, ippButterworth, ippStsFilterFrequencyErr},
        {0.1, 0, 2, ippChebyshev1, ippStsIIRPassbandRippleErr},
        {0.1, 29.5, 2, ippChebyshev1, ippStsIIRPassbandRippleErr},
        {0.1, 0, 2, 7, ippStsBadArgErr},
    };
    // Each row goes through both designers, so they must agree on the status. The frequency limits
    // 0 and 0.5 are themselves refused. A ripple of 0 is refused for Chebyshev, while the
    // Butterworth designs above take their ripple from the same argument.
    for (const Case& c : cases) {
        double taps[26];
        std::fill(std::begin(taps), std::end(taps), 99.0);
        EXPECT_EQ(ippsIIRGenLowpass_64f(c.r, c.ripple, c.order, taps, IppsIIRFilterType(c.type)), c.expected);
        EXPECT_EQ(ippsIIRGenHighpass_64f(c.r, c.ripple, c.order, taps, IppsIIRFilterType(c.type)), c.expected);
        // One buffer serves both calls, so a single tap written by either of them shows up here.
        EXPECT_TRUE(std::all_of(std::begin(taps), std::end(taps), [](double v) { return v == 99.0; }));
    }
    EXPECT_EQ(ippsIIRGenLowpass_64f(0.1, 0, 2, nullptr, ippButterworth), ippStsNullPtrErr);
    double taps[6];
    // Together with the refused 29.5 in the table this pins the upper ripple limit as inclusive at
    // 29.
    EXPECT_EQ(ippsIIRGenLowpass_64f(0.2, 29.0, 2, taps, ippChebyshev1), ippStsNoErr) << "29 dB is the top";
}

// Form 0 filters the whole signal at once, form 1 goes by blocks from kSignal into y, and form 2
// goes by blocks within y. All three must meet the same reference, which only works if the state
// keeps its delay line between calls.
TEST(KuvIppIir, SinglePrecisionStateCarriesAcrossBlocks) {
    // The same signal in one call, block by block, and in place block by block.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        IppsIIRState_32f* state = nullptr;
        ASSERT_EQ(ippsIIRInitAlloc_32f(&state, kTaps32, 4, nullptr), ippStsNoErr);
        // Starts as a copy of the signal because form 2 uses y as its input; the other two forms
        // simply overwrite it.
        std::vector<float> y(kSignal, kSignal + kSignalLength);
        if (form == 0) {
            ASSERT_EQ(ippsIIR_32f(kSignal, y.data(), kSignalLength, state), ippStsNoErr);
        } else {
            int pos = 0;
            // The blocks have to add up to kSignalLength: a larger sum would run past both
            // buffers, a smaller one would leave unfiltered input at the end of y.
            for (int m : kBlocks) {
                ASSERT_EQ(form == 1 ? ippsIIR_32f(kSignal + pos, y.data() + pos, m, state)
                                    : ippsIIR_32f_I(y.data() + pos, m, state),
                          ippStsNoErr);
                pos += m;
            }
        }
        // The tolerance is relative above 1 and absolute below: a reference of 5 allows 1e-5, one
        // of 0.01 still allows 2e-6.
        for (int i = 0; i < kSignalLength; ++i) EXPECT_NEAR(y[i], kOut32[i], 2e-6f * std::max(1.0f, std::fabs(kOut32[i]))) << i;
        EXPECT_EQ(ippsIIRFree_32f(state), ippStsNoErr);
    }
}

TEST(KuvIppIir, DoublePrecisionStateNormalisesByA0AndCarriesAcrossBlocks) {
    IppsIIRState_64f* state = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_64f(&state, kTaps64, 3, nullptr), ippStsNoErr);
    // The signal is filtered in place, so y holds input ahead of pos and output behind it.
    std::vector<double> y(kSignal64, kSignal64 + kSignalLength);
    int pos = 0;
    for (int m : kBlocks) {
        ASSERT_EQ(ippsIIR_64f_I(y.data() + pos, m, state), ippStsNoErr);
        pos += m;
    }
    for (int i = 0; i < kSignalLength; ++i) EXPECT_NEAR(y[i], kOut64[i], 1e-12) << i;
    EXPECT_EQ(ippsIIRFree_64f(state), ippStsNoErr);
}

// Orders 1 and 2 run side by side over the same blocks, one in double and one in single precision,
// each with its own state.
TEST(KuvIppIir, FirstAndSecondOrderStatesCarryAcrossBlocks) {
    IppsIIRState_32f* biquad = nullptr;
    IppsIIRState_64f* first = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&biquad, kTapsBiquad, 2, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsIIRInitAlloc_64f(&first, kTapsFirst, 1, nullptr), ippStsNoErr);
    std::vector<float> y(kSignal, kSignal + kSignalLength);
    std::vector<double> z(kSignal64, kSignal64 + kSignalLength);
    int pos = 0;
    for (int m : kBlocks) {
        ASSERT_EQ(ippsIIR_32f_I(y.data() + pos, m, biquad), ippStsNoErr);
        // Source and destination are the same pointer here, so the two-buffer function must also
        // work when its buffers coincide.
        ASSERT_EQ(ippsIIR_64f(z.data() + pos, z.data() + pos, m, first), ippStsNoErr);
        pos += m;
    }
    for (int i = 0; i < kSignalLength; ++i) {
        EXPECT_NEAR(y[i], kOutBiquad[i], 2e-6f * std::max(1.0f, std::fabs(kOutBiquad[i]))) << i;
        EXPECT_NEAR(z[i], kOutFirst[i], 1e-12) << i;
    }
    // The delay line a second-order state leaves is the transposed form's.
    float dly[2];
    // Read after the last block and before the next sample, as any further filtering would move
    // biquad on and the copy would start from an older point.
    ASSERT_EQ(ippsIIRGetDlyLine_32f(biquad, dly), ippStsNoErr);
    float next = 0.75f;
    IppsIIRState_32f* copy = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&copy, kTapsBiquad, 2, dly), ippStsNoErr);
    // Two variables are needed because both calls below overwrite their argument with the output.
    float a = next, b = next;
    ippsIIR_32f_I(&a, 1, biquad);
    ippsIIR_32f_I(&b, 1, copy);
    EXPECT_NEAR(a, b, 1e-6f);
    // In the transposed form the output is b0 * x + d0. With b0 = 0.2 and d0 = 0.1, the input 0.75
    // gives 0.15 + 0.1 = 0.25. b0 is used undivided, so this holds for taps whose A0 is 1.
    EXPECT_NEAR(b, kTapsBiquad[0] * next + dly[0], 1e-6f);
    ippsIIRFree_32f(biquad);
    ippsIIRFree_32f(copy);
    ippsIIRFree_64f(first);
}

TEST(KuvIppIir, DelayLineContinuesAndRestartsAState) {
    IppsIIRState_32f* first = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&first, kTaps32, 4, nullptr), ippStsNoErr);
    std::vector<float> y(kSignalLength);
    // Has to stay below kSignalLength, because the second part must not be empty: a length of 0
    // gives ippStsSizeErr.
    const int half = 250;
    ASSERT_EQ(ippsIIR_32f(kSignal, y.data(), half, first), ippStsNoErr);
    // A new state started from the first one's delay line goes on where it stopped.
    float dly[4];
    // A state of order 4 hands out four values, so dly must have room for as many elements as the
    // order.
    ASSERT_EQ(ippsIIRGetDlyLine_32f(first, dly), ippStsNoErr);
    IppsIIRState_32f* second = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&second, kTaps32, 4, dly), ippStsNoErr);
    ASSERT_EQ(ippsIIR_32f(kSignal + half, y.data() + half, kSignalLength - half, second), ippStsNoErr);
    for (int i = 0; i < kSignalLength; ++i) EXPECT_NEAR(y[i], kOut32[i], 2e-6f * std::max(1.0f, std::fabs(kOut32[i]))) << i;
    // A zeroed delay line makes the state a fresh one.
    ASSERT_EQ(ippsIIRSetDlyLine_32f(first, nullptr), ippStsNoErr);
    std::vector<float> again(kSignalLength);
    // The first state has already filtered 250 samples. Without the reset, their remainder would
    // show in the first outputs of this run.
    ASSERT_EQ(ippsIIR_32f(kSignal, again.data(), kSignalLength, first), ippStsNoErr);
    for (int i = 0; i < kSignalLength; ++i) EXPECT_NEAR(again[i], kOut32[i], 2e-6f * std::max(1.0f, std::fabs(kOut32[i])));
    ippsIIRFree_32f(first);
    ippsIIRFree_32f(second);

    IppsIIRState_64f* d = nullptr;
    const double dlyIn[3] = {0.25, -0.5, 0.125};
    ASSERT_EQ(ippsIIRInitAlloc_64f(&d, kTaps64, 3, dlyIn), ippStsNoErr);
    double dlyOut[3];
    ASSERT_EQ(ippsIIRGetDlyLine_64f(d, dlyOut), ippStsNoErr);
    // Exact equality is right here: the values are only stored and handed back, with no filtering
    // in between.
    EXPECT_EQ(std::vector<double>(dlyOut, dlyOut + 3), std::vector<double>(dlyIn, dlyIn + 3));
    // With a zero input the first output is the delay line's head.
    double x = 0;
    ASSERT_EQ(ippsIIR_64f(&x, &x, 1, d), ippStsNoErr);
    EXPECT_EQ(x, 0.25);
    ippsIIRFree_64f(d);
}

TEST(KuvIppIir, BadStateArgumentsGiveTheirStatus) {
    const float taps[] = {1, 0.5f, 0, 0};    // A0 = 0
    const float good[] = {1, 0.5f, 1, 0};
    // A non-null value that points to no state. It is only compared, never dereferenced or freed,
    // and shows whether a failed allocation touches the caller's pointer.
    IppsIIRState_32f* state = reinterpret_cast<IppsIIRState_32f*>(std::uintptr_t(0x10));
    IppsIIRState_32f* const sentinel = state;
    EXPECT_EQ(ippsIIRInitAlloc_32f(nullptr, good, 1, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIRInitAlloc_32f(&state, nullptr, 1, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIRInitAlloc_32f(&state, good, 0, nullptr), ippStsIIROrderErr);
    // For order 1 the taps are b0, b1, a0, a1, so the zero at index 2 is the divisor of the
    // normalisation.
    EXPECT_EQ(ippsIIRInitAlloc_32f(&state, taps, 1, nullptr), ippStsDivByZeroErr);
    EXPECT_EQ(state, sentinel) << "the slot keeps what it held";

    // From here on the slot holds a real state, which the calls below need in order to reach their
    // other argument checks.
    ASSERT_EQ(ippsIIRInitAlloc_32f(&state, good, 1, nullptr), ippStsNoErr);
    float v[2] = {1, 2};
    EXPECT_EQ(ippsIIR_32f(v, v, 0, state), ippStsSizeErr);
    EXPECT_EQ(ippsIIR_32f(nullptr, v, 2, state), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIR_32f_I(v, 2, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIRGetDlyLine_32f(state, nullptr), ippStsNullPtrErr);
    // A single-precision state is no double-precision one.
    double dv[2] = {1, 2};
    auto* wrong = reinterpret_cast<IppsIIRState_64f*>(state);
    EXPECT_EQ(ippsIIR_64f_I(dv, 2, wrong), ippStsContextMatchErr);
    // The refused free must leave the state alive, as the matching free on the next line still has
    // to succeed.
    EXPECT_EQ(ippsIIRFree_64f(wrong), ippStsContextMatchErr);
    EXPECT_EQ(ippsIIRFree_32f(state), ippStsNoErr);
    EXPECT_EQ(ippsIIRFree_32f(nullptr), ippStsNullPtrErr);
    EXPECT_EQ(dv[0], 1.0);
}

TEST(KuvIppIir, ConversionsAndDoubleAddition) {
    const double wide[] = {1.5, -0.1, 1e300, -1e300, 3.0000000001};
    float narrow[5];
    ASSERT_EQ(ippsConvert_64f32f(wide, narrow, 5), ippStsNoErr);
    EXPECT_EQ(narrow[0], 1.5f);
    EXPECT_EQ(narrow[1], -0.1f);
    // 1e300 is far above the largest float, about 3.4e38. Out-of-range values become infinity with
    // their sign kept, not the largest finite float.
    EXPECT_EQ(narrow[2], INFINITY);
    EXPECT_EQ(narrow[3], -INFINITY);
    EXPECT_EQ(narrow[4], 3.0f);
    double back[5];
    ASSERT_EQ(ippsConvert_32f64f(narrow, back, 5), ippStsNoErr);
    // Widening is exact, so the result is the float nearest to -0.1, not the double -0.1 that the
    // test started from.
    EXPECT_EQ(back[1], double(-0.1f));
    double sum[2] = {1, 2};
    // Adds into the second argument: 1 + 1.5 = 2.5 and 2 - 0.1 = 1.9. Only the first two elements
    // of wide take part.
    ASSERT_EQ(ippsAdd_64f_I(wide, sum, 2), ippStsNoErr);
    EXPECT_EQ(sum[0], 2.5);
    EXPECT_EQ(sum[1], 1.9);
    EXPECT_EQ(ippsConvert_64f32f(wide, nullptr, 5), ippStsNullPtrErr);
    EXPECT_EQ(ippsConvert_32f64f(narrow, back, 0), ippStsSizeErr);
    EXPECT_EQ(ippsAdd_64f_I(nullptr, sum, 2), ippStsNullPtrErr);
}
