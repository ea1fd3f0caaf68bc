// The maths of the array blocks against numpy/scipy vectors (vectors.h, made
// by make_vectors.py): the two-array combiner, the octave series, the running
// mean, the histogram and LSB weight, the interpolators, the least-squares
// fits and the pulse analysis.
#include "vectors.h"
#include "../array_test_helpers.h"

#include <CombineOps.h>
#include <HistogramMath.h>
#include <Interpolation.h>
#include <LeastSquares.h>
#include <OctaveSeries.h>
#include <PulseAnalysis.h>
#include <RunningMean.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

// Calls the numerical routines of the array blocks directly and compares them with reference
// vectors, small cases worked by hand and refused input. combined() adapts the combiner's
// raw-buffer interface for the table tests: it lends an output of KUV_MAX_ARRAY floats, allocated
// once and reused, and copies out as many elements as the returned count. A negative count becomes
// three NaN, which keeps a refusal apart from a valid empty result. The tables compare through
// near(), which has to take NaN as equal to NaN for those markers to match. Other routines return
// their vector or fill buffers that the test sizes beforehand.
std::vector<float> combined(std::int32_t op, const std::vector<float>& x, const std::vector<float>& y) {
    static std::unique_ptr<float[]> out(new float[KUV_MAX_ARRAY]);
    const std::int32_t n = combine::combine(op, x.data(), std::int32_t(x.size()), y.data(), std::int32_t(y.size()),
                                            out.get());
    if (n < 0) return {NAN, NAN, NAN};   // no result: compared as a marker
    return std::vector<float>(out.get(), out.get() + n);
}

} // namespace

// ---- two-array combiner -------------------------------------------------------------------------------

TEST(ArrayMath, CombinerOperationsMatchNumpy) {
    namespace v = vectors::combine;
    // The rows refer to the namespace-level vectors instead of copying them. A tolerance of 0 asks
    // for the exact float; the correlation row is the one with a margin, since its elements are
    // sums of products whose rounding depends on the order of adding.
    struct Case {
        combine::Operation op;
        const std::vector<float>& x;
        const std::vector<float>& y;
        const std::vector<float>& want;
        double tolerance;
    };
    const Case cases[] = {
        {combine::Concatenation, v::x, v::y, v::concat, 0},
        {combine::Sum, v::x, v::y, v::sum, 0},
        {combine::Difference, v::x, v::y, v::difference, 0},
        {combine::Product, v::x, v::y, v::product, 0},
        {combine::Quotient, v::x, v::y, v::quotient, 0},
        {combine::Mean, v::x, v::y, v::mean, 0},
        {combine::Maximum, v::x, v::y, v::maximum, 0},
        {combine::Minimum, v::x, v::y, v::minimum, 0},
        {combine::AbsMaximum, v::x, v::y, v::absMaximum, 0},
        {combine::AbsMinimum, v::x, v::y, v::absMinimum, 0},
        {combine::Correlation, v::corrX, v::corrY, v::correlation, 1e-6},
        {combine::Selection, v::selectFrom, v::selectBy, v::selection, 0},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(combined(c.op, c.x, c.y), c.want, c.tolerance)) << "operation " << c.op;
    // The element-wise forms are symmetric in which array is the longer one.
    EXPECT_TRUE(near(combined(combine::Sum, v::y, v::x), v::sum, 0));
    EXPECT_TRUE(near(combined(combine::Maximum, v::y, v::x), v::maximum, 0));
}

TEST(ArrayMath, CombinerSmallCasesAndRefusals) {
    const std::vector<float> none;
    const std::vector<float> marker = {NAN, NAN, NAN};
    struct Case {
        combine::Operation op;
        std::vector<float> x, y, want;
    };
    // Lengths are handled per operation. Difference stops at the shorter array, {5, 6, 7} - {1, 1}
    // = {4, 5}, while Sum keeps the tail of the longer one, {1, 2, 3} + {10} = {11, 2, 3}.
    // Selection takes y as indices into x, cut towards zero: 1.9 picks index 1, which is 20, and
    // 5, -1 or NaN pick nothing and give 0. Correlation needs equal lengths.
    const Case cases[] = {
        {combine::Concatenation, {1, 2}, {3}, {1, 2, 3}},
        {combine::Concatenation, {1, 2}, {}, {1, 2}},
        {combine::Concatenation, {}, {}, {}},
        {combine::Difference, {5, 6, 7}, {1, 1}, {4, 5}},
        {combine::Quotient, {1, 2}, {4, 4}, {0.25f, 0.5f}},
        {combine::Quotient, {1, -1, 0}, {0, 0, 0}, {INFINITY, -INFINITY, NAN}},
        {combine::Correlation, {1, 2}, {1, 2}, {0, 2, 5, 2}},
        {combine::Correlation, {1, 2}, {1, 2, 3}, marker},
        {combine::Selection, {10, 20, 30}, {2, 0, 5, -1, 1.9f}, {30, 10, 0, 0, 20}},
        {combine::Selection, {10, 20, 30}, {NAN, 1}, {0, 20}},
        {combine::Maximum, {1, 7}, {3, 2, 9}, {3, 7, 9}},
        {combine::Minimum, {1, 7}, {3, 2, 9}, {1, 2, 9}},
        {combine::AbsMaximum, {1, -5}, {-3, 5}, {-3, 5}},
        {combine::AbsMinimum, {1, -5}, {-3, 5}, {1, 5}},
        {combine::AbsMaximum, {NAN, 2, NAN}, {4, NAN, NAN}, {4, 2, NAN}},
        {combine::AbsMinimum, {-2, 3, 1}, {2}, {-2, 3, 1}},   // x is the longer: its element stays on a tie
        {combine::Sum, {1, 2, 3}, {10}, {11, 2, 3}},
        {combine::Product, {2}, {3, 4}, {6, 4}},
        {combine::Mean, {2, 4, 6}, {4}, {3, 4, 6}},
        {combine::Sum, {1}, {}, marker},
        {combine::Selection, {}, {0}, marker},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(combined(c.op, c.x, c.y), c.want, 0)) << "operation " << c.op;
    // The cast lets a number outside the operations tabled above reach combine(); it has to come
    // back as a refusal, not run as some other operation.
    EXPECT_TRUE(near(combined(combine::Operation(12), {1}, {1}), marker, 0));
}

TEST(ArrayMath, CombinerStaysWithinTheOutputBuffer) {
    // Joined, the two arrays have 600000 elements, more than the output holds. Concatenation keeps
    // the first array whole and cuts the tail of the second, so indices 299999 and 300000 lie on
    // either side of the seam.
    std::vector<float> big(300000, 1.0f), other(300000, 2.0f);
    std::vector<float> joined = combined(combine::Concatenation, big, other);
    ASSERT_EQ(joined.size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(joined[299999], 1.0f);
    EXPECT_EQ(joined[300000], 2.0f);
    EXPECT_TRUE(std::isnan(combined(combine::Correlation, big, other)[0])) << "2n lags would not fit";
    // An impulse correlated with itself is 1 at lag 0 and 0 elsewhere, so it shows where lag 0 is
    // stored: at index n of the 2n results. In the small case {1, 2} with itself, n is 2 and index
    // 2 holds 1*1 + 2*2 = 5. This is also the longest input that is accepted, and it fills the
    // output exactly.
    std::vector<float> half(combine::kMaxCorrelated, 0.0f);
    half[0] = 1;
    std::vector<float> lags = combined(combine::Correlation, half, half);
    ASSERT_EQ(lags.size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(lags[std::size_t(combine::kMaxCorrelated)], 1.0f) << "lag 0";
}

// ---- octave series --------------------------------------------------------------------------------------

TEST(ArrayMath, OctaveSeriesNominalValues) {
    struct Case {
        std::int32_t part;
        float start, end;
        std::vector<float> want;
    };
    // Part 1 gives octaves and part 3 third octaves; 6 gives an empty series, as do a start above
    // the end and a range with no nominal value in it, such as 600 to 900. Both ends are
    // inclusive: 31.5 to 31.5 yields one value. The comparison is exact, so the series must hold
    // the rounded nominal values (31.5, 63, 315) and not computed powers.
    const Case cases[] = {
        {1, 125, 2000, {125, 250, 500, 1000, 2000}},
        {3, 125, 2000, {125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000}},
        {1, 20, 100, {31.5f, 63}},
        {3, 20, 100, {20, 25, 31.5f, 40, 50, 63, 80, 100}},
        {1, 31.5f, 31.5f, {31.5f}},
        {3, 0.1f, 0.2f, {0.1f, 0.125f, 0.16f, 0.2f}},
        {1, 2000, 125, {}},
        {1, 600, 900, {}},
        {6, 125, 2000, {}},
        {3, 6e9f, 1e10f, {6.3e9f, 8e9f}},
    };
    for (const Case& c : cases) EXPECT_EQ(octave::series(c.part, c.start, c.end), c.want) << c.part << " " << c.start;
    // The end value 1000000 belongs to the series, while the start 0.1 lies between two octaves,
    // so the first value is the next one up, 0.125.
    const std::vector<float> all = octave::series(1, 0.1f, 1000000);
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), 0.125f);
    EXPECT_EQ(all.back(), 1000000.0f);
    // A start of 0 is allowed although halving would go on for ever: the series has a lowest
    // member, so the count stays finite.
    EXPECT_EQ(octave::series(1, 0, 1e10f).size(), 40u);
    EXPECT_EQ(octave::series(3, 0, 1e10f).size(), 110u);
}

// ---- running mean ----------------------------------------------------------------------------------------

TEST(ArrayMath, RunningMeanOfArraysOfAnyLength) {
    namespace v = vectors::averaging;
    // Pointers, because the arrays differ in length and the loop pairs each input with the mean
    // expected right after it.
    const std::vector<float>* in[] = {&v::in0, &v::in1, &v::in2, &v::in3, &v::in4, &v::in5};
    const std::vector<float>* want[] = {&v::mean0, &v::mean1, &v::mean2, &v::mean3, &v::mean4, &v::mean5};
    // Prefilled with 99, so the 0 found in the last element proves that attach() clears the whole
    // buffer it is given. From then on the mean lives in this buffer; there is no call to fetch
    // it, so the buffer must outlive its use by the mean.
    std::vector<float> buffer(16, 99.0f);
    RunningMean mean;
    mean.attach(buffer.data(), 16);
    EXPECT_EQ(buffer[15], 0.0f);
    for (int k = 0; k < v::count; ++k) {
        // Only as many elements as this array has are compared below. Elements past its end still
        // hold the mean of earlier, longer arrays.
        mean.add(in[k]->data(), std::int32_t(in[k]->size()));
        EXPECT_EQ(mean.arrays(), std::uint32_t(k + 1));
        EXPECT_TRUE(near(std::vector<float>(buffer.begin(), buffer.begin() + std::ptrdiff_t(in[k]->size())), *want[k],
                         2e-6))
            << "after array " << k;
    }
    // An element reached by a later, longer array is that array's value, not a share of it.
    mean.reset();
    const float two[] = {2}, fours[] = {4, 4};
    mean.add(two, 1);
    mean.add(fours, 2);
    EXPECT_EQ(buffer[0], 3.0f);
    EXPECT_EQ(buffer[1], 4.0f);
    // The short array in the middle counts for element 0 alone: (2 + 4 + 2) / 3 = 8 / 3. Elements
    // 1 and 2 stay at 2, so an array that does not reach an element must not pull its mean towards
    // 0. This needs a count per element, not one for all.
    const float twos[] = {2, 2, 2};
    mean.reset();
    mean.add(twos, 3);
    mean.add(fours, 1);
    mean.add(twos, 3);
    EXPECT_FLOAT_EQ(buffer[0], 8.0f / 3.0f);
    EXPECT_EQ(buffer[1], 2.0f);
    EXPECT_EQ(buffer[2], 2.0f);
}

// ---- histogram and LSB weight --------------------------------------------------------------------------

TEST(ArrayMath, HistogramMatchesNumpy) {
    namespace v = vectors::histogram;
    // Both outputs must have one element per band before the call, since histogram() gets bare
    // pointers and no buffer size. The counts are floats because the normed call below writes
    // fractions into the same place.
    std::vector<float> counts(v::quantity), centres(v::quantity);
    hist::histogram(v::values.data(), std::int32_t(v::values.size()), v::start, v::finish, v::quantity, false,
                    counts.data(), centres.data());
    EXPECT_TRUE(near(counts, v::counts, 0));
    EXPECT_TRUE(near(centres, v::centres, 1e-6));
    hist::histogram(v::values.data(), std::int32_t(v::values.size()), v::start, v::finish, v::quantity, true,
                    counts.data(), centres.data());
    EXPECT_TRUE(near(counts, v::normed, 1e-6));
}

TEST(ArrayMath, HistogramBandsAndEnds) {
    // Ten bands of width 1. 0.5 goes to band 0 and 1.5 twice to band 1; 9.9 and also 10 go to band
    // 9, since the last band includes its upper end. -0.1, 10.1 and NaN are left out.
    const float values[] = {0.5f, 1.5f, 1.5f, 9.9f, 10, -0.1f, 10.1f, NAN};
    std::vector<float> counts(10), centres(10);
    hist::histogram(values, 8, 0, 10, 10, false, counts.data(), centres.data());
    EXPECT_EQ(counts, (std::vector<float>{1, 2, 0, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(centres[0], 0.5f);
    EXPECT_EQ(centres[9], 9.5f);
    // The norm divides by the five values that were counted, not by the eight passed in: 1 / 5 =
    // 0.2 and 2 / 5 = 0.4.
    hist::histogram(values, 8, 0, 10, 10, true, counts.data(), centres.data());
    EXPECT_TRUE(near(counts, {0.2f, 0.4f, 0, 0, 0, 0, 0, 0, 0, 0.4f}, 1e-7));
    // No value in the range: the counts stay 0, also with the norm.
    const float outside[] = {-5, -6, 20, 30};
    // With nothing counted the norm would be 0 / 0, so NaN here would mean that the division is
    // not guarded.
    hist::histogram(outside, 4, 0, 10, 2, true, counts.data(), centres.data());
    EXPECT_EQ(counts[0], 0.0f);
    EXPECT_EQ(counts[1], 0.0f);
    // An infinite range puts every value in a band without a wild index.
    const float any[] = {-1e30f, 0, 5, 1e30f};
    // The band width is infinite here, so a band index worked out from it can be NaN, and
    // converting that to an integer is undefined. The test asks just that all four values are
    // counted somewhere, not in which band.
    hist::histogram(any, 4, -INFINITY, INFINITY, 3, false, counts.data(), centres.data());
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 4.0f);
}

TEST(ArrayMath, LsbWeightOfConverterCodes) {
    namespace v = vectors::histogram;
    // The smallest step a converter can have: the reference over 2^(bits - 1), for 16 bits 7620 /
    // 32768 = 0.23254395. It is worked out in double and rounded to float once.
    const auto lmin = [](int bits, float uref) { return float(double(uref) / std::pow(2.0, bits - 1)); };
    std::vector<float> work;
    struct Case {
        const std::vector<float>& values;
        float step;
        int bits;
    };
    const Case cases[] = {{v::lsb16, v::lsb16Step, v::lsb16Bits}, {v::lsbOdd, v::lsbOddStep, v::lsbOddBits},
                          {v::lsb24, v::lsb24Step, v::lsb24Bits}};
    for (const Case& c : cases) {
        // The smallest step serves as lower limit of the search, and a two-hundredth of it as the
        // tolerance for a remainder to count as 0. The result is held to that same tolerance.
        const float l = lmin(c.bits, 7620);
        const float got = hist::lsbWeight(c.values.data(), std::int32_t(c.values.size()), l, l / 200, work);
        EXPECT_NEAR(got, c.step, l / 200) << c.step;
    }
    const float l16 = lmin(16, 7620);
    EXPECT_FLOAT_EQ(l16, 0.23254395f);
    struct Small {
        std::vector<float> values;
        float want;
    };
    // The weight is the largest step that divides the values, whatever their sign: {0.5, 1, 1.5,
    // -2} gives 0.5. -1 means that no step was found, as with all zeros. Equal values give the
    // value itself, and an infinity among the values does not spoil the result.
    const Small small[] = {
        {{0.5f, 1.0f, 1.5f, -2.0f}, 0.5f},
        {{0, 0, 0, 0}, -1},
        {{0.1f, 0.2f, 0.3f, 0.4f}, -1},   // the step 0.1 is below the smallest LSB
        {{NAN, 1, 2, 3}, -1},             // the maximum of a NaN first is no number
        {{1, 2, INFINITY, 4}, 1},
        {{3, 3, 3, 3}, 3},
    };
    for (const Small& s : small)
        EXPECT_FLOAT_EQ(hist::lsbWeight(s.values.data(), std::int32_t(s.values.size()), l16, l16 / 200, work), s.want);
    // A tolerance that underflowed to 0 ends too: no remainder is below it.
    const float codes[] = {1, 2.5f, 3.25f, 7};
    EXPECT_EQ(hist::lsbWeight(codes, 4, 1e-45f, 0.0f, work), -1.0f);
}

// ---- interpolation --------------------------------------------------------------------------------------

TEST(ArrayMath, InterpolatorsMatchNumpyAndScipy) {
    namespace v = vectors::interp;
    struct Case {
        std::int32_t method;
        const std::vector<float>& x1;
        const std::vector<float>& y1;
        const std::vector<float>& x2;
        const std::vector<float>& want;
        double tolerance;
    };
    // Each method has its own margin; the spline's is the widest.
    const Case cases[] = {
        {MethodLinear, v::x1, v::y1, v::x2, v::linear, 2e-6},
        {MethodSpline, v::x1, v::y1, v::x2, v::spline, 2e-4},
        {MethodLogarithm, v::logX1, v::logY1, v::logX2, v::logarithmic, 2e-5},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCustomInterpolation<float>> interpolator;
        if (c.method == MethodLinear) interpolator = std::make_unique<CLinearInterpolation<float>>();
        else if (c.method == MethodSpline) interpolator = std::make_unique<CSplineInterpolation<float>>();
        else interpolator = std::make_unique<CLogarithmInterpolation<float>>();
        // The number has to suit the class built above: a spline object refuses MethodLinear, as
        // the small-table test shows, and does not interpolate after that.
        ASSERT_TRUE(interpolator->SetMethod(c.method));
        std::vector<float> y2(c.x2.size());
        ASSERT_TRUE(interpolator->Interpolate(c.x1.data(), c.y1.data(), std::int32_t(c.x1.size()), c.x2.data(),
                                              y2.data(), std::int32_t(y2.size())));
        EXPECT_TRUE(near(y2, c.want, c.tolerance)) << "method " << c.method;
    }
}

TEST(ArrayMath, InterpolatorsOnSmallTables) {
    CLinearInterpolation<float> linear;
    CLogarithmInterpolation<float> logarithm;
    CSplineInterpolation<float> spline;
    // The result is prefilled with -99 and the return value of Interpolate() is dropped, so a
    // refused call can be seen by its untouched outputs.
    const auto run = [](CCustomInterpolation<float>& in, std::vector<float> x1, std::vector<float> y1,
                        std::vector<float> x2) {
        std::vector<float> y2(x2.size(), -99.0f);
        in.Interpolate(x1.data(), y1.data(), std::int32_t(x1.size()), x2.data(), y2.data(), std::int32_t(x2.size()));
        return y2;
    };
    // Outside the table the end values are held: 0 gives 10 and 5 gives 0. Inside, 3 lies halfway
    // between 20 and 0 and gives 10.
    EXPECT_EQ(run(linear, {1, 2, 4}, {10, 20, 0}, {0, 1, 1.5f, 2, 3, 4, 5}),
              (std::vector<float>{10, 10, 15, 20, 10, 0, 0}));
    // NaN in X1 is passed over by the search (its piece is no number); a NaN abscissa gives the last value.
    EXPECT_TRUE(near(run(linear, {NAN, 1, 3}, {7, 10, 30}, {0, 2, NAN}), {NAN, 20, 30}, 0));
    // Descending X1 is not validated: the first element not below x is taken.
    EXPECT_EQ(run(linear, {5, 1, 7}, {50, 10, 70}, {3, 6}), (std::vector<float>{50, 60}));
    // Points on y = 3 x^2 are reproduced between the nodes; near a node its value is taken.
    const std::vector<float> px = {1, 2, 4, 8}, py = {3, 12, 48, 192};
    // The pieces are straight in log-log coordinates, so a power law is met exactly: between 1 and
    // 2 the exponent is log(12 / 3) / log(2 / 1) = 2, and 1.5 gives 3 * 2.25 = 6.75. Outside the
    // table the end values 3 and 192 are held.
    EXPECT_TRUE(near(run(logarithm, px, py, {1.5f, 3, 6, 0.5f, 9}), {6.75f, 27, 108, 3, 192}, 1e-5));
    // The curve itself would give 3 * 3.999^2 = 47.976; the exact 48 is the value of the node at
    // 4, which is close enough to be taken as it stands.
    EXPECT_EQ(run(logarithm, px, py, {3.999f})[0], 48.0f);
    // This fixes the end condition as the natural one, with no curvature at the ends. The second
    // derivative at the middle node is then -3, and the value at 0.5 is 0.5 + 0.1875 = 0.6875. A
    // single parabola through the three points would give 0.75.
    EXPECT_EQ(run(spline, {0, 1, 2}, {0, 1, 0}, {0.5f})[0], 0.6875f);
    // Unlike the other two interpolators, the spline goes on past its ends: on the line y = 2x +
    // 1, -1 gives -1 and 5 gives 11.
    EXPECT_TRUE(near(run(spline, {0, 1, 3, 4}, {1, 3, 7, 9}, {-1, 0.5f, 2, 5}), {-1, 2, 5, 11}, 1e-6)) << "a line";
    EXPECT_TRUE(near(run(spline, {2, 4}, {1, 5}, {0, 3, 5}), {-3, 3, 7}, 1e-6)) << "two points: the line";
    EXPECT_EQ(run(spline, {2}, {1}, {0}), (std::vector<float>{-99})) << "one point writes nothing";
    std::vector<float> y2(1, -99.0f);
    const float one[] = {1};
    EXPECT_FALSE(spline.Interpolate(one, one, 1, one, y2.data(), 1));
    EXPECT_TRUE(spline.SetMethod(MethodSpline));
    // A refused number also cancels the MethodSpline accepted just before, so the object is
    // unusable until a fitting number is set.
    EXPECT_FALSE(spline.SetMethod(MethodLinear));
    EXPECT_FALSE(spline.Interpolate(px.data(), py.data(), 4, one, y2.data(), 1)) << "not ready";
}

// ---- least-squares fit ----------------------------------------------------------------------------------

TEST(ArrayMath, FitsMatchNumpyPolyfit) {
    namespace v = vectors::fit;
    struct Case {
        lsfit::Dependency dependency;
        const std::vector<float>& y;
        const std::vector<float>& fitted;
        float k, b;
    };
    const Case cases[] = {
        {lsfit::Linear, v::linearY, v::linearFitted, v::linearK, v::linearB},
        {lsfit::Power, v::powerY, v::powerFitted, v::powerK, v::powerB},
        {lsfit::Exponential, v::exponentialY, v::exponentialFitted, v::exponentialK, v::exponentialB},
        {lsfit::FractionalLinear, v::fractionalLinearY, v::fractionalLinearFitted, v::fractionalLinearK,
         v::fractionalLinearB},
        {lsfit::FractionalRational, v::fractionalRationalY, v::fractionalRationalFitted, v::fractionalRationalK,
         v::fractionalRationalB},
        {lsfit::Logarithmic, v::logarithmicY, v::logarithmicFitted, v::logarithmicK, v::logarithmicB},
        {lsfit::Hyperbolic, v::hyperbolicY, v::hyperbolicFitted, v::hyperbolicK, v::hyperbolicB},
    };
    for (const Case& c : cases) {
        std::vector<float> fitted(v::x.size());
        const lsfit::Coefficients kb = lsfit::fit(c.dependency, v::x.data(), c.y.data(), std::int32_t(v::x.size()),
                                                  fitted.data());
        // The margin is absolute for coefficients near 0 and grows with large ones: for k = 2 it
        // is 3e-4.
        EXPECT_NEAR(kb.k, c.k, 1e-4 * (1 + std::fabs(c.k))) << "dependency " << c.dependency;
        EXPECT_NEAR(kb.b, c.b, 1e-4 * (1 + std::fabs(c.b))) << "dependency " << c.dependency;
        EXPECT_TRUE(near(fitted, c.fitted, 1e-4)) << "dependency " << c.dependency;
    }
}

TEST(ArrayMath, FitsOfExactModelsAndBadData) {
    const std::vector<float> x = {0.5f, 1, 2, 3, 4.5f};
    struct Case {
        lsfit::Dependency dependency;
        float (*model)(float);
        float k, b;
    };
    // The rows show what k and b stand for in each form, which is not uniform: in Power k is the
    // factor and b the exponent, while in Exponential k is the rate in the exponent and b the
    // factor. The two fractional forms both have k * v + b as denominator. The x values are all
    // above 0, as the logarithm, the fractional power and 1 / v need.
    const Case cases[] = {
        {lsfit::Linear, [](float v) { return 2 * v + 3; }, 2, 3},
        {lsfit::Power, [](float v) { return 3 * std::pow(v, 1.5f); }, 3, 1.5f},
        {lsfit::Exponential, [](float v) { return 2 * std::exp(0.5f * v); }, 0.5f, 2},
        {lsfit::FractionalLinear, [](float v) { return 1 / (2 * v + 1); }, 2, 1},
        {lsfit::FractionalRational, [](float v) { return v / (2 * v + 1); }, 2, 1},
        {lsfit::Logarithmic, [](float v) { return -1.5f * std::log(v) + 4; }, -1.5f, 4},
        {lsfit::Hyperbolic, [](float v) { return 3 / v - 2; }, 3, -2},
    };
    std::vector<float> fitted(x.size());
    for (const Case& c : cases) {
        std::vector<float> y;
        for (float v : x) y.push_back(c.model(v));
        const lsfit::Coefficients kb = lsfit::fit(c.dependency, x.data(), y.data(), 5, fitted.data());
        EXPECT_NEAR(kb.k, c.k, 2e-5 * (1 + std::fabs(c.k))) << c.dependency;
        EXPECT_NEAR(kb.b, c.b, 2e-5 * (1 + std::fabs(c.b))) << c.dependency;
        EXPECT_TRUE(near(fitted, y, 2e-5)) << c.dependency;
    }
    // A zero or negative y in the logarithmic forms, and a single point of the line, give no numbers.
    const std::vector<float> bad = {1, 0, 2, -1, 3};
    // These forms are fitted through log(y) or 1 / y, where the 0 or the -1 gives an infinity or
    // NaN that spreads through the sums. It is enough that one coefficient is not finite, so
    // callers have to test both.
    for (lsfit::Dependency d : {lsfit::Power, lsfit::Exponential, lsfit::FractionalLinear, lsfit::FractionalRational}) {
        const lsfit::Coefficients kb = lsfit::fit(d, x.data(), bad.data(), 5, fitted.data());
        EXPECT_FALSE(std::isfinite(kb.k) && std::isfinite(kb.b)) << d;
    }
    const float one = 2, value = 5;
    // One point leaves the slope undefined: the usual denominator n * sum(x^2) - sum(x)^2 is 1 * 4
    // - 2 * 2 = 0.
    const lsfit::Coefficients single = lsfit::fit(lsfit::Linear, &one, &value, 1, fitted.data());
    EXPECT_FALSE(std::isfinite(single.k));
}

// ---- pulse analysis ----------------------------------------------------------------------------------------

TEST(ArrayMath, PulseWidthsEdgesAndDurations) {
    using namespace pulses;
    const std::vector<float> train = {0, 0, 1, 1, 1, 0, 0, 1, 0};
    const std::vector<float> ramp = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f};
    const std::vector<float> fall = {1, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0.5f, 1, 1, 0};
    const std::vector<float> flat = {0, 0, 0, 0};
    const std::vector<float> high = {1, 1, 0, 0};
    // p may refer to a braced list written in a row, because aggregate initialisation extends the
    // life of that temporary to the life of the table. Giving Case a constructor would end this
    // and leave p dangling.
    struct Case {
        const std::vector<float>& p;
        std::int32_t direction, quantity;
        float level, width;
        std::vector<float> want;
    };
    // Widths and durations are in samples. In train the signal rises at index 2, falls at 5 and
    // rises at 7, so the rising width is 5 - 2 = 3 and the falling one 7 - 5 = 2. A count without
    // edges is {0}, while widths and durations without edges give an empty result.
    const Case cases[] = {
        {train, Rising, PulseWidth, 0.5f, 0.2f, {3}},
        {train, Falling, PulseWidth, 0.5f, 0.2f, {2}},
        {train, Rising, EdgeCount, 0.5f, 0.2f, {2}},
        {train, Falling, EdgeCount, 0.5f, 0.2f, {2}},
        {flat, Rising, EdgeCount, 0.5f, 0.2f, {0}},
        {flat, Rising, PulseWidth, 0.5f, 0.2f, {}},
        {flat, Rising, EdgeDuration, 0.5f, 0.2f, {}},
        {high, Rising, EdgeCount, 0.5f, 0, {0}},      // a start above the band is no rising edge
        {high, Falling, EdgeCount, 0.5f, 0, {1}},
        {ramp, Rising, EdgeDuration, 0.5f, 0, {5}},
        {fall, Falling, EdgeDuration, 0.5f, 0, {5}},    // from the last sample above 0.9 to the first below 0.09
        {fall, Rising, EdgeDuration, 0.5f, 0, {3}},    // the rise from index 7 to index 10
        {{0, 0, 1, 1, 1}, Rising, EdgeDuration, 0.5f, 0, {2}},   // the far level is looked for after the crossing sample
        {train, Rising, PulseWidth, 0.5f, 2.5f, {}},   // a band wider than the signal: no edge
        {{0.5f}, Rising, EdgeCount, 0, 0, {0}},
        {{0.5f}, Rising, EdgeDuration, 0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analyse(c.p.data(), std::int32_t(c.p.size()), c.direction, c.quantity, c.level, c.width), c.want)
            << "quantity " << c.quantity << " direction " << c.direction;
    // No data gives an empty result even for EdgeCount, which sets it apart from a signal without
    // edges, where the answer is {0}.
    EXPECT_TRUE(analyse(nullptr, 4, Rising, EdgeCount, 0, 0).empty());
    EXPECT_TRUE(analyse(train.data(), 0, Rising, EdgeCount, 0, 0).empty());
}

TEST(ArrayMath, EdgeDurationsOfAPulseTrain) {
    // Ramps of known lengths: rising over r samples from 0 to 1, held, falling back.
    std::vector<float> p;
    const int rises[] = {4, 7, 3};
    for (int r : rises) {
        for (int i = 0; i < 5; ++i) p.push_back(0);
        // Pushes r - 1 samples between the levels. For r = 4 these are 0.25, 0.5 and 0.75, so it
        // takes four steps from the last 0 to the first 1.
        for (int i = 1; i < r; ++i) p.push_back(float(i) / float(r));
        for (int i = 0; i < 5; ++i) p.push_back(1);
    }
    p.push_back(0);
    const std::vector<float> got = pulses::analyse(p.data(), std::int32_t(p.size()), pulses::Rising,
                                                   pulses::EdgeDuration, 0.5f, 0);
    // From the last zero before the ramp to the first sample at 1 after it: r samples.
    EXPECT_EQ(got, (std::vector<float>{4, 7, 3}));
}
