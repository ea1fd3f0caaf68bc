// The signal-function library's vector functions and status codes, against
// results numpy/scipy gave for the same vectors (kuvipp_fixtures.h, written by
// make_fixtures.py).
#include <KuvIpp.h>

#include "kuvipp_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace fixtures;

namespace {

// The shared length of the kX and kY tests, as int because the library takes int lengths. Arrays
// used with it must hold at least this many values. The element-wise tests also expect no warning
// status, so kX must hold no zero, being a divisor there, and kY must be positive for the
// logarithm.
constexpr int kN = int(std::size(kX));

// The length is deduced from the array, so it cannot disagree with the data.
template <std::size_t N>
std::vector<float> vec(const float (&a)[N]) {
    return std::vector<float>(a, a + N);
}

// Element by element within rel of the larger magnitude (abs near zero).
void expectClose(const float* got, const float* want, int n, double rel, const std::string& what, double abs = 1e-30) {
    // An expected NaN needs a NaN, and an expected infinity needs the same infinity with the same
    // sign. These go first because EXPECT_NEAR would subtract them and get NaN, which fails even
    // when both agree.
    for (int i = 0; i < n; ++i) {
        if (std::isnan(want[i]) || std::isinf(want[i])) {
            EXPECT_TRUE(std::isnan(want[i]) ? std::isnan(got[i]) : got[i] == want[i]) << what << " [" << i << "]";
            continue;
        }
        // The allowance is the larger of the two bounds: with rel 2e-7 an expected 1000 may be off
        // by 2e-4, while an expected 0 falls back to abs. A rel of 0 leaves only 1e-30 by default,
        // which for values of ordinary size means exact equality.
        EXPECT_NEAR(got[i], want[i], std::max(abs, rel * std::fabs(want[i]))) << what << " [" << i << "]";
    }
}

// The length comes from got, so want must point to at least that many values.
void expectClose(const std::vector<float>& got, const float* want, double rel, const std::string& what,
                 double abs = 1e-30) {
    expectClose(got.data(), want, int(got.size()), rel, what, abs);
}

// Float buffers from the library's allocator, freed on scope exit.
struct Buf {
    // Owned by this object. Copying is deleted because two owners would free the same memory
    // twice. The allocator's 64-byte alignment is what makes an offset of one float in the FFT
    // test a truly unaligned address.
    float* p;
    explicit Buf(int n) : p(ippsMalloc_32f(n)) {}
    ~Buf() { ippsFree(p); }
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
};

} // namespace

TEST(KuvIpp, MaxAndMinOfAVector) {
    const Ipp32f v[] = {3, -7.5f, 12, 0, 12, -7.5f};
    Ipp32f r = 0;
    EXPECT_EQ(ippInit(), ippStsNoErr);
    EXPECT_EQ(ippsMax_32f(v, 6, &r), ippStsNoErr);
    EXPECT_EQ(r, 12.0f);
    EXPECT_EQ(ippsMin_32f(v, 6, &r), ippStsNoErr);
    EXPECT_EQ(r, -7.5f);
    EXPECT_EQ(ippsMax_32f(v, 1, &r), ippStsNoErr);
    EXPECT_EQ(r, 3.0f) << "only the first element counts";
    // A NaN in the middle is passed over, so the result is 5 and not NaN. A NaN in first place
    // behaves differently and has its own test below.
    const Ipp32f withNan[] = {1, NAN, 5};
    EXPECT_EQ(ippsMax_32f(withNan, 3, &r), ippStsNoErr);
    EXPECT_EQ(r, 5.0f);
}

TEST(KuvIpp, BadArgumentsGiveTheirStatusAndLeaveTheResult) {
    const Ipp32f v[] = {1, 2};
    // The marker is checked once after the calls that fail, so a write by one of them shows at the
    // end.
    Ipp32f r = 42;
    EXPECT_EQ(ippsMax_32f(nullptr, 2, &r), ippStsNullPtrErr);
    EXPECT_EQ(ippsMin_32f(v, 2, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsMax_32f(v, 0, &r), ippStsSizeErr);
    EXPECT_EQ(ippsMin_32f(v, -3, &r), ippStsSizeErr);
    EXPECT_EQ(r, 42.0f);
    EXPECT_STREQ(ippGetStatusString(ippStsSizeErr), "ippStsSizeErr: Incorrect value for data size");
}

TEST(KuvIpp, ReductionsMatchNumpy) {
    Ipp32f v = 0, mean = 0, sd = 0;
    // Neither starting value is a valid index or one of the orders expected here, so a result that
    // was never written cannot pass.
    int idx = -1, order = -1;
    ASSERT_EQ(ippsMinIndx_32f(kX, kN, &v, &idx), ippStsNoErr);
    EXPECT_EQ(v, kXMin);
    EXPECT_EQ(idx, kXMinIndex);
    ASSERT_EQ(ippsMaxIndx_32f(kX, kN, &v, &idx), ippStsNoErr);
    EXPECT_EQ(v, kXMax);
    EXPECT_EQ(idx, kXMaxIndex) << "the first of two equal maxima";
    // A null index pointer is accepted, while a null value pointer is an error in the minimum and
    // maximum calls.
    EXPECT_EQ(ippsMaxIndx_32f(kX, kN, &v, nullptr), ippStsNoErr) << "the index is optional";
    ASSERT_EQ(ippsSum_32f(kX, kN, &v, ippAlgHintNone), ippStsNoErr);
    // The sum is compared relative to its size, since adding in another order than numpy gives
    // other rounding.
    EXPECT_NEAR(v, kXSum, 1e-6 * std::fabs(kXSum));
    ASSERT_EQ(ippsMean_32f(kX, kN, &v, ippAlgHintNone), ippStsNoErr);
    EXPECT_NEAR(v, kXMean, 1e-6 * std::fabs(kXMean));
    ASSERT_EQ(ippsStdDev_32f(kX, kN, &v, ippAlgHintNone), ippStsNoErr);
    EXPECT_NEAR(v, kXStdDev, 1e-6 * kXStdDev);
    ASSERT_EQ(ippsMeanStdDev_32f(kX, kN, &mean, &sd, ippAlgHintAccurate), ippStsNoErr);
    EXPECT_NEAR(mean, kXMean, 1e-6 * std::fabs(kXMean));
    EXPECT_NEAR(sd, kXStdDev, 1e-6 * kXStdDev);
    ASSERT_EQ(ippsMaxOrder_32f(kX, kN, &order), ippStsNoErr);
    EXPECT_EQ(order, kXMaxOrder);

    // Every length through the lane loops and their tails: index and value of
    // a single extreme placed at each position.
    for (int n = 1; n <= 40; ++n)
        for (int at = 0; at < n; ++at) {
            // A fresh vector of ones for each position, 820 in all (1 + 2 + ... + 40). The same
            // slot is first made the minimum and then the maximum, so both searches are tried at
            // each place.
            std::vector<float> a(static_cast<std::size_t>(n), 1.0f);
            a[std::size_t(at)] = -2.0f;
            ASSERT_EQ(ippsMinIndx_32f(a.data(), n, &v, &idx), ippStsNoErr);
            ASSERT_EQ(idx, at) << n;
            ASSERT_EQ(v, -2.0f);
            a[std::size_t(at)] = 5.0f;
            ASSERT_EQ(ippsMaxIndx_32f(a.data(), n, &v, &idx), ippStsNoErr);
            ASSERT_EQ(idx, at) << n;
            ASSERT_EQ(ippsSum_32f(a.data(), n, &v, ippAlgHintNone), ippStsNoErr);
            // The vector now holds n - 1 ones and a five, so n = 8 gives 12. Such small whole
            // numbers are exact in float, which allows an equality test whatever the order of
            // adding.
            ASSERT_EQ(v, float(n - 1 + 5)) << n;
        }
}

TEST(KuvIpp, ReductionsOverNanAndShortVectors) {
    const float nanFirst[] = {NAN, 3, -1, 4, 1, 5, 9, 2, 6, 5, 3};
    const float nanLater[] = {3, -1, NAN, 4, 1, 5, 9, 2, 6, NAN, 3};
    Ipp32f v = 0;
    int idx = -1, order = -1;
    // The result is that of a search that starts from element 0 and replaces it only when a
    // comparison succeeds. Each comparison with NaN is false, so the NaN at the start stays, with
    // index 0.
    EXPECT_EQ(ippsMaxIndx_32f(nanFirst, 11, &v, &idx), ippStsNoErr);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(idx, 0);
    // Here the search starts from a number and the NaNs at 2 and 9 never win, so the minimum is -1
    // at index 1 and the maximum 9 at index 6.
    EXPECT_EQ(ippsMinIndx_32f(nanLater, 11, &v, &idx), ippStsNoErr);
    EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(ippsMaxIndx_32f(nanLater, 11, &v, &idx), ippStsNoErr);
    EXPECT_EQ(v, 9.0f);
    EXPECT_EQ(idx, 6);
    // A sum takes in each element, so a single NaN makes the mean NaN even where minimum and
    // maximum pass over it.
    EXPECT_EQ(ippsMean_32f(nanLater, 11, &v, ippAlgHintNone), ippStsNoErr);
    EXPECT_TRUE(std::isnan(v));
    // The status is a warning, not an error that stops the work: the order is still written, taken
    // from the values that are numbers. The largest magnitude is 9, above 2^3 = 8 and below 2^4 =
    // 16, so it is 4.
    EXPECT_EQ(ippsMaxOrder_32f(nanLater, 11, &order), ippStsNanArg) << "the mean block's test for NaN";
    EXPECT_EQ(order, 4) << "9 < 2^4";
    const float zeros[] = {0, -0.0f, 0};
    // Zeros of either sign have no power of two to measure, and the order is 0.
    EXPECT_EQ(ippsMaxOrder_32f(zeros, 3, &order), ippStsNoErr);
    EXPECT_EQ(order, 0);
    const float one[] = {-1.0f, 0.5f};
    EXPECT_EQ(ippsMaxOrder_32f(one, 2, &order), ippStsNoErr);
    // The magnitude must lie strictly below the power of two. The largest here is 1, which is not
    // below 2^0, so the order is 1 and not 0.
    EXPECT_EQ(order, 1);
    // With one element the divisor count - 1 would be 0, and the expected 0 rules out a NaN from 0
    // / 0.
    EXPECT_EQ(ippsStdDev_32f(one, 1, &v, ippAlgHintNone), ippStsNoErr);
    EXPECT_EQ(v, 0.0f) << "a single element";
    const float two[] = {2, 4};
    EXPECT_EQ(ippsStdDev_32f(two, 2, &v, ippAlgHintNone), ippStsNoErr);
    // The mean is 3 and the squared distances add up to 2. Divided by 1 that gives the root of 2,
    // about 1.414; dividing by the count would give 1.
    EXPECT_NEAR(v, std::sqrt(2.0f), 1e-6) << "divisor count - 1";
}

TEST(KuvIpp, ElementWiseOperationsMatchNumpy) {
    const std::vector<float> x = vec(kX), y = vec(kY);
    struct Case {
        const char* name;
        std::function<IppStatus(float*)> run;  // writes kN results
        const float* want;
        // Zero asks for the same float as numpy, which fits operations that round once. The
        // logarithm is allowed 2e-7, a little more than one step of float precision.
        double rel;
    };
    // Subtraction and division take the right-hand operand first: Sub(x, y) is y - x and Div(x, y)
    // is y / x. The in-place forms work on their destination, so these rows first copy the
    // left-hand operand into d, y for Sub_I and Div_I. Swapping the arguments would still compile
    // and give the opposite sign or the reciprocal. Normalize subtracts 0.5 and then divides by
    // 2.5, so 3 becomes 1.
    const Case cases[] = {
        {"Add", [&](float* d) { return ippsAdd_32f(x.data(), y.data(), d, kN); }, kXPlusY, 0},
        {"Sub (second minus first)", [&](float* d) { return ippsSub_32f(x.data(), y.data(), d, kN); }, kYMinusX, 0},
        {"Mul", [&](float* d) { return ippsMul_32f(x.data(), y.data(), d, kN); }, kXTimesY, 0},
        {"Div (second over first)", [&](float* d) { return ippsDiv_32f(x.data(), y.data(), d, kN); }, kYOverX, 0},
        {"Add_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsAdd_32f_I(x.data(), d, kN); }, kXPlusY, 0},
        {"Sub_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsSub_32f_I(x.data(), d, kN); }, kYMinusX, 0},
        {"Mul_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsMul_32f_I(x.data(), d, kN); }, kXTimesY, 0},
        {"Div_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsDiv_32f_I(x.data(), d, kN); }, kYOverX, 0},
        {"Sqr", [&](float* d) { return ippsSqr_32f(x.data(), d, kN); }, kXSquared, 0},
        {"Sqr_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsSqr_32f_I(d, kN); }, kXSquared, 0},
        {"Sqrt", [&](float* d) { return ippsSqrt_32f(y.data(), d, kN); }, kSqrtY, 0},
        {"Sqrt_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsSqrt_32f_I(d, kN); }, kSqrtY, 0},
        {"Abs", [&](float* d) { return ippsAbs_32f(x.data(), d, kN); }, kAbsX, 0},
        {"Abs_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsAbs_32f_I(d, kN); }, kAbsX, 0},
        {"Ln", [&](float* d) { return ippsLn_32f(y.data(), d, kN); }, kLnY, 2e-7},
        {"Ln_I", [&](float* d) { std::copy(y.begin(), y.end(), d); return ippsLn_32f_I(d, kN); }, kLnY, 2e-7},
        {"Normalize", [&](float* d) { return ippsNormalize_32f(x.data(), d, kN, 0.5f, 2.5f); }, kXNormalized, 0},
        {"Threshold less", [&](float* d) { return ippsThreshold_32f(x.data(), d, kN, -10, ippCmpLess); },
         kXBelow10Raised, 0},
        {"Threshold greater", [&](float* d) { return ippsThreshold_32f(x.data(), d, kN, 10, ippCmpGreater); },
         kXAbove10Lowered, 0},
        {"Threshold_LT_I",
         [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsThreshold_LT_32f_I(d, kN, -10); },
         kXBelow10Raised, 0},
        {"Threshold_GT", [&](float* d) { return ippsThreshold_GT_32f(x.data(), d, kN, 10); }, kXAbove10Lowered, 0},
    };
    for (const Case& c : cases) {
        // The filler is a value that the results are not expected to hold, so an element that a
        // vector loop or its tail leaves out shows up.
        std::vector<float> d(static_cast<std::size_t>(kN), -1234.0f);
        EXPECT_EQ(c.run(d.data()), ippStsNoErr) << c.name;
        expectClose(d, c.want, c.rel, c.name);
    }

    // The constant forms against the two-vector forms with a constant vector.
    const float C = 2.75f;
    const std::vector<float> cv(std::size_t(kN), C);
    struct ConstCase {
        const char* name;
        std::function<IppStatus(float*)> constant, vector;
    };
    // The vector forms take the right-hand operand first, so SubC, which is x - C, is matched by
    // Sub(cv, x), and SubCRev, C - x, by Sub(x, cv). For x = 1 these are -1.75 and 1.75. DivC and
    // DivCRev pair up in the same way. The in-place rows are held against the two-buffer constant
    // form, so they are only as good as the rows above them.
    const ConstCase constCases[] = {
        {"AddC", [&](float* d) { return ippsAddC_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsAdd_32f(x.data(), cv.data(), d, kN); }},
        {"SubC", [&](float* d) { return ippsSubC_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsSub_32f(cv.data(), x.data(), d, kN); }},
        {"SubCRev", [&](float* d) { return ippsSubCRev_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsSub_32f(x.data(), cv.data(), d, kN); }},
        {"MulC", [&](float* d) { return ippsMulC_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsMul_32f(x.data(), cv.data(), d, kN); }},
        {"DivC", [&](float* d) { return ippsDivC_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsDiv_32f(cv.data(), x.data(), d, kN); }},
        {"DivCRev", [&](float* d) { return ippsDivCRev_32f(x.data(), C, d, kN); },
         [&](float* d) { return ippsDiv_32f(x.data(), cv.data(), d, kN); }},
        {"AddC_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsAddC_32f_I(C, d, kN); },
         [&](float* d) { return ippsAddC_32f(x.data(), C, d, kN); }},
        {"SubC_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsSubC_32f_I(C, d, kN); },
         [&](float* d) { return ippsSubC_32f(x.data(), C, d, kN); }},
        {"SubCRev_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsSubCRev_32f_I(C, d, kN); },
         [&](float* d) { return ippsSubCRev_32f(x.data(), C, d, kN); }},
        {"MulC_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsMulC_32f_I(C, d, kN); },
         [&](float* d) { return ippsMulC_32f(x.data(), C, d, kN); }},
        {"DivC_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsDivC_32f_I(C, d, kN); },
         [&](float* d) { return ippsDivC_32f(x.data(), C, d, kN); }},
        {"DivCRev_I", [&](float* d) { std::copy(x.begin(), x.end(), d); return ippsDivCRev_32f_I(C, d, kN); },
         [&](float* d) { return ippsDivCRev_32f(x.data(), C, d, kN); }},
    };
    for (const ConstCase& c : constCases) {
        std::vector<float> a(static_cast<std::size_t>(kN)), b(static_cast<std::size_t>(kN));
        EXPECT_EQ(c.constant(a.data()), ippStsNoErr) << c.name;
        EXPECT_EQ(c.vector(b.data()), ippStsNoErr) << c.name;
        // Vectors are compared with ==, which demands identical values and would fail on a NaN. A
        // constant form may therefore not take a short cut that rounds differently, such as
        // multiplying by 1 / C instead of dividing.
        EXPECT_EQ(a, b) << c.name;
    }
}

TEST(KuvIpp, WarningsWriteTheirResultsAndErrorsWriteNothing) {
    // One zero and one negative among ordinary values are enough to bring on the division, root
    // and logarithm warnings.
    const float src[] = {4, 0, -1, 9};
    struct Case {
        const char* name;
        std::function<IppStatus(float*)> run;
        IppStatus status;
        // It may also be shorter than the buffer of four, and then only that many elements are
        // compared, as in the logarithm of two values.
        std::vector<float> want;  // empty: the destination stays untouched
    };
    const float inf = INFINITY, nan = NAN;
    // Bad elements and bad arguments are told apart. A zero among the divisors gives a warning and
    // the usual IEEE results: 0 / 0 is NaN and 2 / 0 is infinity, while the other elements are
    // right. A constant divisor of zero is an error, and nothing is written. When the logarithm
    // meets both a zero and a negative number, the status names the negative one; with only the
    // first two elements it names the zero.
    const Case cases[] = {
        {"Div by zero elements", [&](float* d) { return ippsDiv_32f(src, src, d, 4); }, ippStsDivByZero, {1, nan, 1, 1}},
        {"DivCRev by zero elements", [&](float* d) { return ippsDivCRev_32f(src, 2, d, 4); }, ippStsDivByZero,
         {0.5f, inf, -2, 2.0f / 9}},
        {"DivC by zero", [&](float* d) { return ippsDivC_32f(src, 0, d, 4); }, ippStsDivByZeroErr, {}},
        {"Normalize by zero", [&](float* d) { return ippsNormalize_32f(src, d, 4, 1, 0); }, ippStsDivByZeroErr, {}},
        {"Sqrt of a negative", [&](float* d) { return ippsSqrt_32f(src, d, 4); }, ippStsSqrtNegArg, {2, 0, nan, 3}},
        {"Ln of zero and a negative", [&](float* d) { return ippsLn_32f(src, d, 4); }, ippStsLnNegArg,
         {std::log(4.0f), -inf, nan, std::log(9.0f)}},
        {"Ln of zero", [&](float* d) { return ippsLn_32f(src, d, 2); }, ippStsLnZeroArg, {std::log(4.0f), -inf}},
        {"Threshold with another comparison", [&](float* d) { return ippsThreshold_32f(src, d, 4, 1, ippCmpEq); },
         ippStsBadArgErr, {}},
        {"Add of a null source", [&](float* d) { return ippsAdd_32f(src, nullptr, d, 4); }, ippStsNullPtrErr, {}},
        {"Abs into null", [&](float*) { return ippsAbs_32f(src, nullptr, 4); }, ippStsNullPtrErr, {}},
        {"MulC of length 0", [&](float* d) { return ippsMulC_32f(src, 2, d, 0); }, ippStsSizeErr, {}},
        {"Copy of a negative length", [&](float* d) { return ippsCopy_32f(src, d, -1); }, ippStsSizeErr, {}},
        {"Set of a null destination", [&](float*) { return ippsSet_32f(1, nullptr, 4); }, ippStsNullPtrErr, {}},
        {"Median of mask 0", [&](float* d) { return ippsFilterMedian_32f(src, d, 4, 0); }, ippStsMaskSizeErr, {}},
        {"CrossCorr of length 0", [&](float* d) { return ippsCrossCorr_32f(src, 4, src, 0, d, 4, 0); },
         ippStsSizeErr, {}},
        {"Sum with a null result", [&](float*) { return ippsSum_32f(src, 4, nullptr, ippAlgHintNone); },
         ippStsNullPtrErr, {}},
        {"RealToCplx with both sources null",
         [&](float* d) { return ippsRealToCplx_32f(nullptr, nullptr, reinterpret_cast<Ipp32fc*>(d), 2); },
         ippStsNullPtrErr, {}},
    };
    for (const Case& c : cases) {
        // The marker value shows both whether an error left the destination alone and whether a
        // warning still filled it in.
        std::vector<float> d(4, -77.0f);
        EXPECT_EQ(c.run(d.data()), c.status) << c.name;
        if (c.want.empty())
            EXPECT_EQ(d, std::vector<float>(4, -77.0f)) << c.name;
        else
            expectClose(d.data(), c.want.data(), int(c.want.size()), 1e-7, c.name);
    }
    EXPECT_STREQ(ippGetStatusString(ippStsDivByZero), "ippStsDivByZero: Zero value(s) of the divisor in the function Div");
    // A code that the table does not know still gives a readable text and not a null pointer, so
    // callers can print the result directly.
    EXPECT_STREQ(ippGetStatusString(IppStatus(-12345)), "Unknown status");
}

TEST(KuvIpp, MedianFilterMatchesScipyWithEdgesRepeated) {
    const int n = int(std::size(kMedIn));
    struct Case {
        int mask;
        const float* want;
        IppStatus status;
    };
    // An even mask is lowered to the odd number below it and reported with a warning: 6 gives the
    // result of 5, 10 that of 9, and 2 that of 1, which is the input unchanged.
    const Case cases[] = {
        {3, kMed3, ippStsNoErr},
        {5, kMed5, ippStsNoErr},
        {6, kMed5, ippStsEvenMedianMaskSize},
        {9, kMed9, ippStsNoErr},
        {10, kMed9, ippStsEvenMedianMaskSize},
        {1, kMedIn, ippStsNoErr},
        {2, kMedIn, ippStsEvenMedianMaskSize},
    };
    for (const Case& c : cases) {
        // The in-place call starts from a fresh copy for each mask. Each window reaches back over
        // elements that have already been replaced, so the filter must work from the old values to
        // match the two-buffer result.
        std::vector<float> d = vec(kMedIn);
        EXPECT_EQ(ippsFilterMedian_32f_I(d.data(), n, c.mask), c.status) << c.mask;
        expectClose(d, c.want, 0, "median in place, mask " + std::to_string(c.mask));
        std::vector<float> o(static_cast<std::size_t>(n));
        EXPECT_EQ(ippsFilterMedian_32f(kMedIn, o.data(), n, c.mask), c.status) << c.mask;
        expectClose(o, c.want, 0, "median, mask " + std::to_string(c.mask));
    }
    // The wide window (another method inside) over many equal values.
    std::vector<float> w = vec(kMedWideIn);
    EXPECT_EQ(ippsFilterMedian_32f_I(w.data(), int(w.size()), 257), ippStsNoErr);
    expectClose(w, kMed257, 0, "median, mask 257");
    // A mask longer than the vector sees the repeated edges; NaN sorts last.
    const float shortIn[] = {5, 1, 3};
    std::vector<float> s(3);
    EXPECT_EQ(ippsFilterMedian_32f(shortIn, s.data(), 3, 7), ippStsNoErr);
    EXPECT_EQ(s, (std::vector<float>{5, 3, 3})) << "windows 5551355, 5513553, 5135333";
    const float withNan[] = {1, NAN, 2, 3, 4};
    s.resize(5);
    EXPECT_EQ(ippsFilterMedian_32f(withNan, s.data(), 5, 3), ippStsNoErr);
    EXPECT_EQ(s, (std::vector<float>{1, 2, 3, 3, 4})) << "windows 1 1 NaN, 1 NaN 2, NaN 2 3, 2 3 4, 3 4 4";
    std::vector<float> big(2000);
    // A NaN at each seventh place puts 36 or 37 of them into a full window of 255. They sort to
    // the top end, so the median is still taken from the numbers, which is why the middle element
    // checked below must not be NaN.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = i % 7 == 0 ? NAN : float(i % 13);
    std::vector<float> r1(big.size()), r2(big.size());
    EXPECT_EQ(ippsFilterMedian_32f(big.data(), r1.data(), 2000, 255), ippStsNoErr);
    EXPECT_EQ(ippsFilterMedian_32f(big.data(), r2.data(), 2000, 257), ippStsNoErr);
    EXPECT_FALSE(std::isnan(r1[1000]));
}

TEST(KuvIpp, CrossCorrelationMatchesNumpy) {
    const int na = int(std::size(kCorrA)), nb = int(std::size(kCorrB)), count = int(std::size(kCorr));
    std::vector<float> d(static_cast<std::size_t>(count));
    // Result k is the sum of a[i] * b[i + lag] with lag = k + kCorrLowLag, leaving out terms whose
    // index falls outside b. The lowest lag may be negative.
    EXPECT_EQ(ippsCrossCorr_32f(kCorrA, na, kCorrB, nb, d.data(), count, kCorrLowLag), ippStsNoErr);
    expectClose(d, kCorr, 1e-6, "CrossCorr", 1e-6);
    const float a[] = {1, 2};
    float r[4];
    // The lags run from -2 to 1. Nothing overlaps at -2, which gives 0; lag -1 gives 2 * 1 = 2;
    // lag 0 gives 1 + 4 = 5; lag 1 gives 1 * 2 = 2. Reversing the direction would not show in this
    // symmetric case, only in the fixture above.
    EXPECT_EQ(ippsCrossCorr_32f(a, 2, a, 2, r, 4, -2), ippStsNoErr);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0, 2, 5, 2}));

    // Long vectors go through an FFT: the same as the direct sums.
    const int n1 = 1500, n2 = 1200, dst = 3000, low = -1600;
    std::vector<float> x(n1), y(n2), got(dst);
    for (int i = 0; i < n1; ++i) x[std::size_t(i)] = float(std::sin(0.013 * i * i) + 0.25);
    for (int i = 0; i < n2; ++i) y[std::size_t(i)] = float((i * 37) % 101) / 50.0f - 1.0f;
    EXPECT_EQ(ippsCrossCorr_32f(x.data(), n1, y.data(), n2, got.data(), dst, low), ippStsNoErr);
    double worst = 0;
    for (int k = 0; k < dst; ++k) {
        // The direct sum is kept in double, so its own rounding is far below the difference being
        // measured.
        double s = 0;
        for (int i = 0; i < n1; ++i) {
            const int j = i + k + low;
            if (j >= 0 && j < n2) s += double(x[std::size_t(i)]) * y[std::size_t(j)];
        }
        // Only the largest error is kept, so a fault gives one message and not up to 3000.
        worst = std::max(worst, std::fabs(s - got[std::size_t(k)]));
    }
    EXPECT_LT(worst, 2e-3) << "against sums of magnitude up to about 500";
}

TEST(KuvIpp, ComplexVectorsMatchNumpy) {
    const int n = int(std::size(kRe));
    std::vector<float> m(static_cast<std::size_t>(n)), p(static_cast<std::size_t>(n)), re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
    EXPECT_EQ(ippsCartToPolar_32f(kRe, kIm, m.data(), p.data(), n), ippStsNoErr);
    expectClose(m, kMagn, 2e-7, "magnitude");
    expectClose(p, kPhase, 4e-7, "phase");
    // The computed magnitude and phase go back in, so this checks that the two conversions undo
    // each other.
    EXPECT_EQ(ippsPolarToCart_32f(m.data(), p.data(), re.data(), im.data(), n), ippStsNoErr);
    // The extra absolute allowance is for parts near zero: their error follows the size of the
    // whole number, so a purely relative limit would be too strict.
    expectClose(re, kRe, 1e-6, "re back", 1e-6);
    expectClose(im, kIm, 1e-6, "im back", 1e-6);

    std::vector<Ipp32fc> z(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n)), prod(static_cast<std::size_t>(n));
    EXPECT_EQ(ippsRealToCplx_32f(kRe, kIm, z.data(), n), ippStsNoErr);
    EXPECT_EQ(ippsRealToCplx_32f(kRe2, kIm2, w.data(), n), ippStsNoErr);
    // Cleared so that the magnitudes left by the split form cannot pass for the result of the
    // interleaved one.
    std::fill(m.begin(), m.end(), 0.0f);
    EXPECT_EQ(ippsCartToPolar_32fc(z.data(), m.data(), p.data(), n), ippStsNoErr);
    expectClose(m, kMagn, 2e-7, "magnitude of interleaved");
    std::vector<Ipp32fc> back(static_cast<std::size_t>(n));
    EXPECT_EQ(ippsPolarToCart_32fc(m.data(), p.data(), back.data(), n), ippStsNoErr);
    EXPECT_EQ(ippsCplxToReal_32fc(back.data(), re.data(), im.data(), n), ippStsNoErr);
    expectClose(re, kRe, 1e-6, "re back from interleaved", 1e-6);
    // The power, re * re + im * im, has to be taken while z still holds the fixture values, since
    // the in-place product below overwrites z.
    EXPECT_EQ(ippsPowerSpectr_32fc(z.data(), m.data(), n), ippStsNoErr);
    expectClose(m, kPower, 4e-7, "power");
    EXPECT_EQ(ippsPowerSpectr_32f(kRe, kIm, m.data(), n), ippStsNoErr);
    expectClose(m, kPower, 4e-7, "power of split parts");
    EXPECT_EQ(ippsMul_32fc(z.data(), w.data(), prod.data(), n), ippStsNoErr);
    EXPECT_EQ(ippsCplxToReal_32fc(prod.data(), re.data(), im.data(), n), ippStsNoErr);
    expectClose(re, kProdRe, 1e-6, "product re", 1e-6);
    expectClose(im, kProdIm, 1e-6, "product im", 1e-6);
    // The second argument is both factor and destination, so from here on z holds the product.
    EXPECT_EQ(ippsMul_32fc_I(w.data(), z.data(), n), ippStsNoErr);
    // A null pointer for one part means that the part is not wanted. It is not an error, unlike
    // the call with both sources null in the status test above.
    EXPECT_EQ(ippsCplxToReal_32fc(z.data(), re.data(), nullptr, n), ippStsNoErr) << "one part only";
    expectClose(re, kProdRe, 1e-6, "product in place", 1e-6);
    EXPECT_EQ(ippsRealToCplx_32f(kRe, nullptr, z.data(), 2), ippStsNoErr);
    // Element 1 still held a product before this call, so an imaginary part of 0 proves that the
    // null source was written as zeros and not skipped.
    EXPECT_EQ(z[1].re, kRe[1]);
    EXPECT_EQ(z[1].im, 0.0f) << "a null part is zero";
}

TEST(KuvIpp, ComplexSumsQuotientsAndConstants) {
    // The numbers include a zero dividend and, in the last place, a zero divisor. The quotients
    // are therefore taken first over three elements and then over four.
    const std::vector<Ipp32fc> a = {{1, 2}, {-3, 0.5f}, {0, 0}, {4, -1}};
    const std::vector<Ipp32fc> b = {{0.5f, -1}, {2, 2}, {1, 0}, {0, 0}};
    // The expected value comes from a callback taking the index, worked out in double. The limit
    // 1e-6 * (1 + |w|) grows with the value but stays at 1e-6 for an expected 0.
    auto expectEach = [](const std::vector<Ipp32fc>& got, auto want, const char* what) {
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::complex<double> w = want(i);
            EXPECT_NEAR(got[i].re, w.real(), 1e-6 * (1 + std::abs(w))) << what << " " << i;
            EXPECT_NEAR(got[i].im, w.imag(), 1e-6 * (1 + std::abs(w))) << what << " " << i;
        }
    };
    // Widens to double so that the reference is not rounded the way the tested float code is.
    auto c = [](const Ipp32fc& z) { return std::complex<double>(z.re, z.im); };
    std::vector<Ipp32fc> d = a;
    EXPECT_EQ(ippsAdd_32fc_I(b.data(), d.data(), 4), ippStsNoErr);
    expectEach(d, [&](std::size_t i) { return c(a[i]) + c(b[i]); }, "sum");
    d = a;
    EXPECT_EQ(ippsMulC_32fc_I(Ipp32fc{0.5f, -2}, d.data(), 4), ippStsNoErr);
    expectEach(d, [&](std::size_t i) { return c(a[i]) * std::complex<double>(0.5, -2); }, "product with a constant");
    EXPECT_EQ(ippsAddC_32fc(a.data(), Ipp32fc{1, -1}, d.data(), 4), ippStsNoErr);
    expectEach(d, [&](std::size_t i) { return c(a[i]) + std::complex<double>(1, -1); }, "sum with a constant");
    d = a;
    EXPECT_EQ(ippsAddC_32fc_I(Ipp32fc{1, -1}, d.data(), 4), ippStsNoErr);
    expectEach(d, [&](std::size_t i) { return c(a[i]) + std::complex<double>(1, -1); }, "in place");
    // Quotients a / b of the first three; the last divisor is zero: a warning, Inf or NaN there.
    d = a;
    // The divisor comes first and the dividend is replaced. The first quotient is (1 + 2i) / (0.5
    // - i) = (-1.5 + 2i) / 1.25 = -1.2 + 1.6i.
    EXPECT_EQ(ippsDiv_32fc_I(b.data(), d.data(), 3), ippStsNoErr);
    expectEach(std::vector<Ipp32fc>(d.begin(), d.begin() + 3), [&](std::size_t i) { return c(a[i]) / c(b[i]); },
               "quotient");
    std::vector<Ipp32fc> q(4);
    EXPECT_EQ(ippsDiv_32fc(b.data(), a.data(), q.data(), 4), ippStsDivByZero);
    // Depending on how the division by zero is worked out, either part may be infinite or NaN, so
    // the test only asks that they are not both finite.
    EXPECT_FALSE(std::isfinite(q[3].re) && std::isfinite(q[3].im));
    EXPECT_EQ(ippsDiv_32fc_I(nullptr, d.data(), 4), ippStsNullPtrErr);
    EXPECT_EQ(ippsMulC_32fc_I(Ipp32fc{1, 0}, d.data(), 0), ippStsSizeErr);
}

TEST(KuvIpp, FftMatchesNumpyInEveryFormAndFlag) {
    // The set-up takes the base-2 logarithm of the length, so order 5 means 32 points.
    constexpr int order = 5, n = 1 << order;
    // Expected results per flag: forward and inverse scale factors.
    struct Flag {
        int flag;
        double fwd, inv;
    };
    // The fixtures hold the plain sums in both directions, and these factors turn them into what
    // each flag should give. Forward and inverse factors multiply to 1 / 32 for the first three
    // flags, so a round trip gives the signal back; with the last it comes back 32 times as large.
    const Flag flags[] = {{IPP_FFT_DIV_INV_BY_N, 1, 1.0 / n},
                          {IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1},
                          {IPP_FFT_DIV_BY_SQRTN, 1 / std::sqrt(double(n)), 1 / std::sqrt(double(n))},
                          {IPP_FFT_NODIV_BY_ANY, 1, 1}};
    // Buffers with room for an offset of one float, so unaligned arrays are tried too.
    Buf inRe(n + 1), inIm(n + 1), outRe(n + 1), outIm(n + 1);
    std::vector<Ipp32fc> cin(n + 1), cout(n + 1);
    // Twice: with the estimated plans, then with the measured ones (every
    // plan has been used four times by the first pass).
    for (int pass = 0; pass < 2; ++pass) {
        // Called between the passes, so that the second repeats the same comparisons with the
        // measured plans.
        if (pass == 1) kuvIppFinishFftPlans();
        for (const Flag& f : flags) {
            IppsFFTSpec_C_32f* split = nullptr;
            IppsFFTSpec_C_32fc* inter = nullptr;
            ASSERT_EQ(ippsFFTInitAlloc_C_32f(&split, order, f.flag, ippAlgHintNone), ippStsNoErr);
            ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&inter, order, f.flag, ippAlgHintNone), ippStsNoErr);
            for (int dir = 0; dir < 2; ++dir) {
                const float* wantRe = dir == 0 ? kFftRe : kIfftRe;
                const float* wantIm = dir == 0 ? kFftIm : kIfftIm;
                const double s = dir == 0 ? f.fwd : f.inv;
                // The scaled expectation is worked out in double and rounded once, so it adds no
                // noticeable error.
                std::vector<float> eRe(n), eIm(n);
                for (int i = 0; i < n; ++i) {
                    eRe[std::size_t(i)] = float(wantRe[i] * s);
                    eIm[std::size_t(i)] = float(wantIm[i] * s);
                }
                // The limit follows the scale of the results: an unscaled transform may be off by
                // 2e-6 * 32 = 6.4e-5, and one divided by 32 by only 2e-6.
                const double tol = 2e-6 * n * s;
                for (int offset = 0; offset < 2; ++offset)
                    for (int inPlace = 0; inPlace < 2; ++inPlace) {
                        const std::string what = "pass " + std::to_string(pass) + " flag " + std::to_string(f.flag) +
                                                 (dir ? " inverse" : " forward") +
                                                 (offset ? " unaligned" : "") + (inPlace ? " in place" : "");
                        // An offset of 1 moves the pointers four bytes off the allocator's
                        // alignment. The buffers have one element to spare for this.
                        float *sr = inRe.p + offset, *si = inIm.p + offset;
                        float *dr = inPlace ? sr : outRe.p + offset, *di = inPlace ? si : outIm.p + offset;
                        // The source is filled again for each variant, because an in-place run has
                        // replaced it with its result.
                        std::copy(kRe, kRe + n, sr);
                        std::copy(kIm, kIm + n, si);
                        const IppStatus st = inPlace ? (dir == 0 ? ippsFFTFwd_CToC_32f_I(sr, si, split, nullptr)
                                                                 : ippsFFTInv_CToC_32f_I(sr, si, split, nullptr))
                                                     : (dir == 0 ? ippsFFTFwd_CToC_32f(sr, si, dr, di, split, nullptr)
                                                                 : ippsFFTInv_CToC_32f(sr, si, dr, di, split, nullptr));
                        EXPECT_EQ(st, ippStsNoErr) << what;
                        expectClose(dr, eRe.data(), n, 0, "split re " + what, tol);
                        expectClose(di, eIm.data(), n, 0, "split im " + what, tol);
                        // A transform with its own destination must not use the source as working
                        // space, since callers may still need it.
                        if (!inPlace) expectClose(sr, kRe, n, 0, "source kept " + what);

                        Ipp32fc* cs = cin.data() + offset;  // interleaved: an 8-byte offset
                        // For the in-place form the result is read from the input array, so the
                        // same comparison below serves both forms.
                        Ipp32fc* cd = inPlace ? cs : cout.data() + offset;
                        ASSERT_EQ(ippsRealToCplx_32f(kRe, kIm, cs, n), ippStsNoErr);
                        const IppStatus cst = inPlace ? (dir == 0 ? ippsFFTFwd_CToC_32fc_I(cs, inter, nullptr)
                                                                  : ippsFFTInv_CToC_32fc_I(cs, inter, nullptr))
                                                      : (dir == 0 ? ippsFFTFwd_CToC_32fc(cs, cd, inter, nullptr)
                                                                  : ippsFFTInv_CToC_32fc(cs, cd, inter, nullptr));
                        EXPECT_EQ(cst, ippStsNoErr) << what;
                        std::vector<float> gr(n), gi(n);
                        ippsCplxToReal_32fc(cd, gr.data(), gi.data(), n);
                        expectClose(gr, eRe.data(), 0, "interleaved re " + what, tol);
                        expectClose(gi, eIm.data(), 0, "interleaved im " + what, tol);
                    }
            }
            // Split form with only one part in place.
            std::copy(kRe, kRe + n, inRe.p);
            std::copy(kIm, kIm + n, inIm.p);
            // The real part is overwritten while the imaginary part goes elsewhere. The library
            // therefore cannot decide from one pointer whether the whole call is in place.
            EXPECT_EQ(ippsFFTFwd_CToC_32f(inRe.p, inIm.p, inRe.p, outIm.p, split, nullptr), ippStsNoErr);
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(inRe.p[i], kFftRe[i] * f.fwd, 2e-6 * n * f.fwd) << i;
                ASSERT_NEAR(outIm.p[i], kFftIm[i] * f.fwd, 2e-6 * n * f.fwd) << i;
            }
            int size = -1;
            // A size of 0 says that the transform needs no outside work buffer, which is why the
            // calls in these tests can pass nullptr for it. The -1 before the call shows that the
            // answer was written.
            EXPECT_EQ(ippsFFTGetBufSize_C_32f(split, &size), ippStsNoErr);
            EXPECT_EQ(size, 0);
            EXPECT_EQ(ippsFFTFree_C_32f(split), ippStsNoErr);
            EXPECT_EQ(ippsFFTFree_C_32fc(inter), ippStsNoErr);
        }
    }
}

TEST(KuvIpp, FftOfLongSignalsAndTheRoundTrip) {
    // A cosine at bin k0 gives N/2 at k0 and N - k0 and nothing elsewhere.
    for (int order : {0, 1, 10, 16}) {
        // The bin is 131 for 1024 points and 8195 for 65536, away from bin 0 and from half the
        // length, so the two peaks stay apart. Lengths 1 and 2 have no room for that and use bin
        // 0, a constant signal.
        const int n = 1 << order, k0 = n > 2 ? n / 8 + 3 : 0;
        IppsFFTSpec_C_32f* spec = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_32f(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
        std::vector<float> re(n), im(n, 0.0f), fr(n), fi(n);
        for (int i = 0; i < n; ++i) re[std::size_t(i)] = float(std::cos(2 * std::numbers::pi * k0 * double(i) / n));
        ASSERT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), fr.data(), fi.data(), spec, nullptr), ippStsNoErr);
        for (int k = 0; k < n; ++k) {
            // For 1024 points this expects 512 at bins 131 and 893 and zero elsewhere. With bin 0
            // the two peaks fall together, so the whole sum n is expected there: 2 for two points.
            // The remainder brings n - 0 back to bin 0.
            const double want = n == 1 ? 1 : (k == k0 || k == (n - k0) % n) ? (k0 == 0 ? n : n / 2.0) : 0.0;
            ASSERT_NEAR(fr[std::size_t(k)], want, 1e-6 * n + 1e-6) << "order " << order << " bin " << k;
            ASSERT_NEAR(fi[std::size_t(k)], 0.0, 1e-6 * n + 1e-6) << "order " << order << " bin " << k;
        }
        ippsFFTFree_C_32f(spec);
    }
    // Forward then inverse with the inverse divided by N gives the signal back.
    constexpr int order = 18, n = 1 << order;
    IppsFFTSpec_C_32fc* spec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
    std::vector<Ipp32fc> x(n), f(n), back(n);
    // The real part runs from -1 to 0.998 and the imaginary part takes 0, 1 and 2, so an absolute
    // limit suits both.
    for (int i = 0; i < n; ++i) x[std::size_t(i)] = {float((i * 7919) % 1000) / 500.0f - 1.0f, float(i % 3)};
    ASSERT_EQ(ippsFFTFwd_CToC_32fc(x.data(), f.data(), spec, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsFFTInv_CToC_32fc(f.data(), back.data(), spec, nullptr), ippStsNoErr);
    double worst = 0;
    for (int i = 0; i < n; ++i)
        worst = std::max({worst, double(std::fabs(back[std::size_t(i)].re - x[std::size_t(i)].re)),
                          double(std::fabs(back[std::size_t(i)].im - x[std::size_t(i)].im))});
    EXPECT_LT(worst, 1e-5);
    ippsFFTFree_C_32fc(spec);
}

TEST(KuvIpp, SplitFftOfRealSignalsAgreesWithTheComplexForm) {
    // Long split transforms whose other part is all zero take a shorter way
    // inside; results, scaling and the in-place form are those of the
    // interleaved transform of the same values.
    for (int order : {12, 13}) {
        const int n = 1 << order;
        IppsFFTSpec_C_32f* split = nullptr;
        IppsFFTSpec_C_32fc* inter = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_32f(&split, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), ippStsNoErr);
        ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&inter, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), ippStsNoErr);
        // The zero vector is shared by both directions, first as the imaginary and then as the
        // real source, so it must still be all zero after the first pass.
        std::vector<float> x(n), zero(n, 0.0f), re(n), im(n), cr(n), ci(n);
        for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(std::sin(0.37 * i) + ((i * 13) % 7) * 0.1);
        std::vector<Ipp32fc> c(n), out(n);
        for (int dir = 0; dir < 2; ++dir) {
            const bool fwd = dir == 0;
            // Forward of (x, 0); inverse of (0, x).
            const float* sr = fwd ? x.data() : zero.data();
            const float* si = fwd ? zero.data() : x.data();
            // The interleaved transform of the same values is the reference, so this test needs no
            // fixture but relies on that form being right, which the tests above check.
            ASSERT_EQ(ippsRealToCplx_32f(sr, si, c.data(), n), ippStsNoErr);
            ASSERT_EQ(fwd ? ippsFFTFwd_CToC_32fc(c.data(), out.data(), inter, nullptr)
                          : ippsFFTInv_CToC_32fc(c.data(), out.data(), inter, nullptr),
                      ippStsNoErr);
            ippsCplxToReal_32fc(out.data(), cr.data(), ci.data(), n);
            ASSERT_EQ(fwd ? ippsFFTFwd_CToC_32f(sr, si, re.data(), im.data(), split, nullptr)
                          : ippsFFTInv_CToC_32f(sr, si, re.data(), im.data(), split, nullptr),
                      ippStsNoErr);
            // The inverse is not scaled under this flag, so its values and its rounding error are
            // larger by the length: the limit is about 0.0082 for order 12 against 2e-6 for the
            // forward.
            const double tol = fwd ? 2e-6 : 2e-6 * n;  // the forward is divided by N
            expectClose(re, cr.data(), 0, "split re, order " + std::to_string(order), tol);
            expectClose(im, ci.data(), 0, "split im, order " + std::to_string(order), tol);
            // Working on copies keeps x and zero intact: the in-place call overwrites both parts,
            // the one that was all zero included.
            std::vector<float> ir(sr, sr + n), ii(si, si + n);
            ASSERT_EQ(fwd ? ippsFFTFwd_CToC_32f_I(ir.data(), ii.data(), split, nullptr)
                          : ippsFFTInv_CToC_32f_I(ir.data(), ii.data(), split, nullptr),
                      ippStsNoErr);
            expectClose(ir, cr.data(), 0, "in place re, order " + std::to_string(order), tol);
            expectClose(ii, ci.data(), 0, "in place im, order " + std::to_string(order), tol);
        }
        ippsFFTFree_C_32f(split);
        ippsFFTFree_C_32fc(inter);
    }
}

TEST(KuvIpp, FftSetUpErrors) {
    // The pointer starts as some address other than null and is never followed. Finding it null
    // afterwards proves that a failed set-up clears it, so a caller cannot go on to use a stale
    // one.
    IppsFFTSpec_C_32f* spec = reinterpret_cast<IppsFFTSpec_C_32f*>(&spec);
    EXPECT_EQ(ippsFFTInitAlloc_C_32f(&spec, -1, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsFftOrderErr);
    EXPECT_EQ(spec, nullptr);
    EXPECT_EQ(ippsFFTInitAlloc_C_32f(&spec, 28, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsFftOrderErr);
    IppsFFTSpec_C_32fc* cspec = nullptr;
    // The flag must be exactly one of the four scaling choices. Zero, combinations and unknown
    // values are refused instead of falling back to a default.
    for (int flag : {0, 3, 5, 16, -1})
        EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&cspec, 4, flag, ippAlgHintNone), ippStsFftFlagErr) << flag;
    EXPECT_EQ(ippsFFTInitAlloc_C_32f(nullptr, 4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNullPtrErr);
    // Order 3 means 8 points, the size of the arrays below, so only the null pointers can be the
    // reason for the errors that follow.
    ASSERT_EQ(ippsFFTInitAlloc_C_32f(&spec, 3, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
    float a[8] = {}, b[8] = {};
    EXPECT_EQ(ippsFFTFwd_CToC_32f(a, nullptr, a, b, spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32f(a, b, a, b, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc_I(nullptr, cspec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFree_C_32f(spec), ippStsNoErr);
    // Freeing a null set-up is reported as an error, whereas ippsFree takes a null pointer
    // quietly.
    EXPECT_EQ(ippsFFTFree_C_32f(nullptr), ippStsNullPtrErr);
    EXPECT_STREQ(ippGetStatusString(ippStsFftOrderErr), "ippStsFftOrderErr: Invalid value for the FFT order parameter");
}

TEST(KuvIpp, FftSetUpsServeSeveralThreadsAtOnce) {
    // Threads sharing set-ups of several lengths, each planned on first use,
    // give the results one thread gives.
    const int orders[] = {6, 8, 9, 10};
    std::vector<IppsFFTSpec_C_32fc*> specs;
    std::vector<std::vector<Ipp32fc>> inputs, expected;
    for (int order : orders) {
        IppsFFTSpec_C_32fc* s = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&s, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), ippStsNoErr);
        specs.push_back(s);
        const int n = 1 << order;
        std::vector<Ipp32fc> in(n), out(n);
        for (int i = 0; i < n; ++i) in[std::size_t(i)] = {float(i % 17) - 8.0f, float(i % 5)};
        // The reference: a plain DFT in double.
        for (int k = 0; k < n; ++k) {
            std::complex<double> acc = 0;
            // The product k * i is reduced modulo n before it becomes an angle. A full turn
            // changes nothing, and keeping the angle below one turn keeps the reference exact to
            // double precision.
            for (int i = 0; i < n; ++i)
                acc += std::complex<double>(in[std::size_t(i)].re, in[std::size_t(i)].im) *
                       std::polar(1.0, -2 * std::numbers::pi * double((long(k) * i) % n) / n);
            // Divided by n because the set-ups use IPP_FFT_DIV_FWD_BY_N.
            out[std::size_t(k)] = {float(acc.real() / n), float(acc.imag() / n)};
        }
        inputs.push_back(in);
        expected.push_back(out);
    }
    // Each thread writes only to its own element, so no lock is needed, and the checks by gtest
    // stay on the main thread.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Threads in the same round use different lengths, and each thread goes through
                // the four in turn. They do not wait for one another, so they may also meet on one
                // set-up, including at its first use.
                const std::size_t j = std::size_t((t + round) % 4);
                const int n = 1 << orders[j];
                // One element more than the transform writes leaves room for the shifted
                // destination. For a given length a thread always has the same alignment, since
                // both follow from the round: length 64 is aligned in threads 0 and 2 and shifted
                // in 1 and 3. Each length thus sees both.
                std::vector<Ipp32fc> out(static_cast<std::size_t>(n) + 1);
                Ipp32fc* dst = out.data() + (round % 2);  // aligned and unaligned plans
                if (ippsFFTFwd_CToC_32fc(inputs[j].data(), dst, specs[j], nullptr) != ippStsNoErr) ++failures[t];
                // The loop stops at the first wrong value, so a bad result adds one failure for
                // the round and not up to 1024.
                for (int k = 0; k < n; ++k)
                    if (std::fabs(dst[k].re - expected[j][std::size_t(k)].re) > 1e-4 ||
                        std::fabs(dst[k].im - expected[j][std::size_t(k)].im) > 1e-4) {
                        ++failures[t];
                        break;
                    }
            }
        });
    // The threads must be joined before the counts are read and the set-ups freed, since they use
    // these through references until they end.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    for (auto* s : specs) ippsFFTFree_C_32fc(s);
}

TEST(KuvIpp, MemoryAndConversion) {
    // Lengths of 1 and 3 are no multiple of a vector width, so they show that the alignment does
    // not depend on the size and that short fills reach the last element.
    for (int n : {1, 3, 1000}) {
        Ipp32f* p = ippsMalloc_32f(n);
        Ipp32fc* c = ippsMalloc_32fc(n);
        Ipp64f* d = ippsMalloc_64f(n);
        Ipp8u* b = ippsMalloc_8u(n);
        for (const void* q : {static_cast<const void*>(p), static_cast<const void*>(c), static_cast<const void*>(d),
                              static_cast<const void*>(b)}) {
            ASSERT_NE(q, nullptr);
            // The 64-byte alignment holds for each element type, bytes included.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 64, 0u);
        }
        EXPECT_EQ(ippsSet_32f(2.5f, p, n), ippStsNoErr);
        EXPECT_EQ(p[n - 1], 2.5f);
        EXPECT_EQ(ippsZero_32f(p, n), ippStsNoErr);
        EXPECT_EQ(p[n - 1], 0.0f);
        EXPECT_EQ(ippsZero_32fc(c, n), ippStsNoErr);
        EXPECT_EQ(c[n - 1].im, 0.0f);
        EXPECT_EQ(ippsZero_64f(d, n), ippStsNoErr);
        EXPECT_EQ(d[n - 1], 0.0);
        // The one free function takes memory from each of the typed allocators.
        ippsFree(p);
        ippsFree(c);
        ippsFree(d);
        ippsFree(b);
    }
    // A length of zero or less gives null and no block, so a caller must check the pointer before
    // using it.
    EXPECT_EQ(ippsMalloc_32f(0), nullptr);
    EXPECT_EQ(ippsMalloc_32f(-5), nullptr);
    ippsFree(nullptr);

    // Overlapping copies in both directions (the sliding-window shift).
    std::vector<float> v = {0, 1, 2, 3, 4, 5};
    // The values move down by one place and the last 5 stays where it was, since only five of the
    // six elements are written.
    EXPECT_EQ(ippsCopy_32f(v.data() + 1, v.data(), 5), ippStsNoErr);
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5, 5}));
    // Here the destination lies ahead of the source. Copying one element at a time from the front
    // would read values already overwritten and give 1, 2, 1, 2, 1, 2 instead.
    EXPECT_EQ(ippsMove_32f(v.data(), v.data() + 2, 4), ippStsNoErr);
    EXPECT_EQ(v, (std::vector<float>{1, 2, 1, 2, 3, 4}));
    std::vector<double> dv = {1, 2, 3};
    // The double version must cope with the same overlap: a plain copy from the front would give
    // 1, 1, 1.
    EXPECT_EQ(ippsCopy_64f(dv.data(), dv.data() + 1, 2), ippStsNoErr);
    EXPECT_EQ(dv, (std::vector<double>{1, 1, 2}));
    std::vector<Ipp32s> iv = {7, 8};
    EXPECT_EQ(ippsZero_32s(iv.data(), 2), ippStsNoErr);
    EXPECT_EQ(iv, (std::vector<Ipp32s>{0, 0}));

    const Ipp8u u8[] = {0, 1, 128, 255};
    const Ipp16s s16[] = {0, -1, 32767, -32768};
    // Float has 24 bits of precision, so 16777217 (2^24 + 1) has no exact value and becomes
    // 16777216, and 2147483647 becomes 2147483648. The smallest int is written as a difference
    // because 2147483648 itself does not fit an int.
    const Ipp32s s32[] = {-7, 16777217, 2147483647, -2147483647 - 1};
    float out[4];
    EXPECT_EQ(ippsConvert_8u32f(u8, out, 4), ippStsNoErr);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 1, 128, 255}));
    EXPECT_EQ(ippsConvert_16s32f(s16, out, 4), ippStsNoErr);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, -1, 32767, -32768}));
    EXPECT_EQ(ippsConvert_32s32f(s32, out, 4), ippStsNoErr);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{-7, 16777216, 2147483648.0f, -2147483648.0f}))
        << "rounded to the nearest float";
    EXPECT_EQ(ippsConvert_16s32f(nullptr, out, 4), ippStsNullPtrErr);
}
