// The IIR filters of the seismic families: Butterworth taps against
// scipy.signal.butter at the order table's boundaries, band and band-stop
// filtering against lfilter in the filter's own precision, the fixed filters
// by their difference equations, and refusals that leave the data alone.
#include <IirFiltrDouble.h>

#include "seismo_filter_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace kuv;

namespace {

// The largest absolute value, or 0 for n = 0; it serves as the scale for the relative tolerances
// below.
template <class T>
double peak(const T* v, std::size_t n) {
    double m = 0;
    for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(double(v[i])));
    return m;
}

// Compares with one bound for the whole signal, taken from the reference's peak: a peak of 2 and
// tol 5e-7 allow 1e-6 at every sample, so samples near zero are not judged too strictly. ref must
// hold at least as many values as got.
template <class T, class R>
void expectClose(const std::vector<T>& got, const R* ref, double tol, const char* what) {
    const double bound = tol * std::max(1e-30, peak(ref, got.size()));
    int bad = 0;
    // Stops after five reports to keep the output readable. The condition below is a negated "less
    // or equal", so a NaN, which compares false with everything, counts as a failure.
    for (std::size_t i = 0; i < got.size() && bad < 5; ++i)
        if (!(std::fabs(double(got[i]) - double(ref[i])) <= bound)) {
            ADD_FAILURE() << what << " sample " << i << ": " << got[i] << " against " << ref[i];
            ++bad;
        }
}

// The block lengths in kBandBlocks must add up to this: fewer would leave a tail unfiltered, more
// would run past the end of the vectors.
constexpr std::size_t kBandLength = std::size(kBandInput);

} // namespace

TEST(SeismoIir, DoubleButterworthTapsEqualScipyAtTheOrderBoundaries) {
    for (const ButterCase& c : kButterDouble) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.cutoff << " Hz at " << c.rate << " Hz");
        // The filter keeps the address and reads the rate again later, so this variable has to
        // outlive the filter.
        double fs = c.rate;
        CIirFiltrInternalDouble f;
        ASSERT_TRUE(f.SetParameter(&fs));
        ASSERT_TRUE(f.SetType(c.type, c.cutoff));
        EXPECT_TRUE(f.IsReady());
        EXPECT_EQ(f.GetOrder(), c.order);
        // The cut-off in use can differ from the requested one because it is clamped to the rate.
        EXPECT_DOUBLE_EQ(f.GetParameter(), c.applied);
        // A filter of order n has n + 1 taps in the numerator and n + 1 in the denominator, so
        // order 6 means 14 values. The table is flat and c.first is where this case starts.
        const int n = 2 * c.order + 2;
        // The error is measured against the largest tap of the case, since the taps of one filter
        // can differ by many orders of magnitude.
        const double scale = peak(kButterDoubleTaps + c.first, std::size_t(n));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(f.taps()[i], kButterDoubleTaps[c.first + i], 1e-11 * scale) << "tap " << i;
    }
}

TEST(SeismoIir, SingleButterworthTapsEqualScipyAtTheOrderBoundaries) {
    for (const ButterCase& c : kButterSingle) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.cutoff << " Hz at " << c.rate << " Hz");
        float fs = float(c.rate);
        CIirFiltrInternal f;
        ASSERT_TRUE(f.SetParameter(&fs));
        ASSERT_TRUE(f.SetType(c.type, float(c.cutoff)));
        EXPECT_EQ(f.GetOrder(), c.order);
        // Exact equality: the applied cut-off is expected to be the reference rounded to float.
        EXPECT_EQ(f.GetFrequency(), float(c.applied));
        const int n = 2 * c.order + 2;
        const double scale = peak(kButterSingleTaps + c.first, std::size_t(n));
        // The bound below is between two and three float epsilons of the largest tap.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(f.taps()[i], kButterSingleTaps[c.first + i], 3e-7 * scale) << "tap " << i;
    }
}

TEST(SeismoIir, BandAndBandStopEqualLfilterInTheirPrecision) {
    // 1..10 Hz at 100 Hz, block by block with the history carried over.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "band-stop" : "band-pass");
        double fs = 100;
        CIirFiltrBandDouble band;
        ASSERT_TRUE(band.SetParameter(&fs));
        ASSERT_TRUE(band.SetBand(1, 10));
        // The order follows from cut-off and rate: 1 Hz at 100 Hz gives 6 in double precision, but
        // only 2 for the single-precision filter further down. The two therefore need separate
        // references.
        EXPECT_EQ(band.HighPass()->GetOrder(), 6);
        EXPECT_EQ(band.LowPass()->GetOrder(), 10);
        // The kind is switched after SetBand and the same two sections are kept; no new setup is
        // needed.
        if (stop) band.SetKind(IIR_BANDSTOP);
        std::vector<double> y(kBandInput, kBandInput + kBandLength);
        std::size_t pos = 0;
        // Uneven blocks compared with one continuous reference: a history lost between calls would
        // show as a jump at a block border.
        for (int m : kBandBlocks) {
            ASSERT_TRUE(band.Filter(y.data() + pos, m));
            pos += std::size_t(m);
        }
        // The sixth-order 1 Hz section in direct form moves by 1e-7 for taps 1e-14 apart
        // (lfilter itself is 2e-8 off the cascade of second-order sections).
        expectClose(y, stop ? kBandStopDouble : kBandDouble, 5e-7, "double");

        float fsf = 100;
        CIirFiltrBand bandf;
        ASSERT_TRUE(bandf.SetParameter(&fsf));
        ASSERT_TRUE(bandf.SetBand(1, 10));
        EXPECT_EQ(bandf.HighPass()->GetOrder(), 2);
        EXPECT_EQ(bandf.LowPass()->GetOrder(), 6);
        if (stop) bandf.SetKind(IIR_BANDSTOP);
        std::vector<float> yf(kBandLength);
        for (std::size_t i = 0; i < kBandLength; ++i) yf[i] = float(kBandInput[i]);
        pos = 0;
        for (int m : kBandBlocks) {
            ASSERT_TRUE(bandf.Filter(yf.data() + pos, m));
            pos += std::size_t(m);
        }
        // float32 lfilter rounds every step; ours rounds only the outputs.
        expectClose(yf, stop ? kBandStopSingle : kBandSingle, 2e-5, "single");
    }
}

TEST(SeismoIir, BandWithoutAnEdgeUsesOneSectionOrNone) {
    double fs = 100;
    // The reference comes from a single low-pass section fed with the same input.
    std::vector<double> ref(kBandInput, kBandInput + kBandLength);
    CIirFiltrInternalDouble low;
    low.SetParameter(&fs);
    ASSERT_TRUE(low.SetType(IIR_LOWPASS, 10));
    ASSERT_TRUE(low.FilterInPlace(ref.data(), int(ref.size())));

    CIirFiltrBandDouble band;
    ASSERT_TRUE(band.SetParameter(&fs));
    // A lower edge of 0 means no high-pass section, not a high-pass at 0 Hz, which SetType would
    // refuse.
    ASSERT_TRUE(band.SetBand(0, 10));
    EXPECT_FALSE(band.HasHighPass());
    std::vector<double> y(kBandInput, kBandInput + kBandLength);
    ASSERT_TRUE(band.Filter(y.data(), int(y.size())));
    // Exact equality is possible because the band does the same arithmetic as the lone section.
    EXPECT_EQ(y, ref) << "a plain 10 Hz low-pass";

    ASSERT_TRUE(band.SetBand(0, 0));
    // Having no section is a valid setup here, unlike a failed one: the filter is ready and
    // succeeds without changing anything.
    EXPECT_TRUE(band.IsReady());
    std::vector<double> same(kBandInput, kBandInput + kBandLength);
    ASSERT_TRUE(band.Filter(same.data(), int(same.size())));
    EXPECT_TRUE(std::equal(same.begin(), same.end(), kBandInput)) << "both edges 0 pass the data unchanged";
}

// A refusing filter must return false and not touch the buffer. That is why y is compared with
// input again after each group of calls instead of being refilled.
TEST(SeismoIir, FailedSetupsLeaveTheDataUnchanged) {
    const std::vector<double> input(kBandInput, kBandInput + 64);
    double fs = 100;
    // Each filter works first, then a failed SetType makes it refuse.
    CIirFiltrInternalDouble section;
    section.SetParameter(&fs);
    ASSERT_TRUE(section.SetType(IIR_LOWPASS, 10));
    EXPECT_FALSE(section.SetType(IIR_LOWPASS, 0)) << "a cut-off of 0";
    EXPECT_FALSE(section.IsReady());
    std::vector<double> y = input;
    EXPECT_FALSE(section.FilterInPlace(y.data(), 64));
    // Here y is the output buffer, and it too must stay as it was.
    EXPECT_FALSE(section.Filter(input.data(), y.data(), 64));
    EXPECT_FALSE(section.Reinit());
    EXPECT_EQ(y, input);
    // A valid SetType brings the section back into use, which also makes the next failure start
    // from a working filter.
    ASSERT_TRUE(section.SetType(IIR_HIGHPASS, 1));
    EXPECT_FALSE(section.SetType(IIR_BANDPASS, 1)) << "a code of the band filter";
    EXPECT_FALSE(section.FilterInPlace(y.data(), 64));
    EXPECT_EQ(y, input);

    CIirFiltrSimpleDouble simple;
    simple.SetParameter(&fs);
    for (std::uint32_t bad : {1u, 7u, 12u, 13u, 17u, 21u, 22u}) {
        // Repeated for each bad code, so that the refusal below is caused by that code and not by
        // the one before.
        ASSERT_TRUE(simple.SetType(IIR_INTEGRATE, 0));
        EXPECT_FALSE(simple.SetType(bad, 0)) << bad;
        EXPECT_FALSE(simple.FilterInPlace(y.data(), 64)) << bad;
        EXPECT_EQ(y, input) << bad;
    }

    CIirFiltrBandDouble band;
    ASSERT_TRUE(band.SetParameter(&fs));
    ASSERT_TRUE(band.SetBand(1, 10));
    // Only the variable changes; the band sees it through the stored pointer when SetBand runs
    // again, and the sections that worked before must no longer filter.
    fs = 0;
    EXPECT_FALSE(band.SetBand(1, 10)) << "no rate";
    EXPECT_FALSE(band.Filter(y.data(), 64));
    EXPECT_EQ(y, input);
    fs = 100;
    CIirFiltrBandDouble noSections;
    double zero = 0;
    EXPECT_FALSE(noSections.SetParameter(&zero));
    // A failed SetParameter creates no sections, so a caller has to expect a null pointer here.
    EXPECT_EQ(noSections.HighPass(), nullptr);
    EXPECT_FALSE(noSections.SetBand(1, 10));
    EXPECT_FALSE(noSections.Filter(y.data(), 64));
    EXPECT_EQ(y, input);

    // The single-precision family alike.
    const std::vector<float> inputf(input.begin(), input.end());
    std::vector<float> yf = inputf;
    float fsf = 100;
    CIirFiltrInternal sectionf;
    sectionf.SetParameter(&fsf);
    ASSERT_TRUE(sectionf.SetType(IIR_HIGHPASS, 1));
    EXPECT_FALSE(sectionf.SetType(IIR_HIGHPASS, -1));
    EXPECT_FALSE(sectionf.FilterInPlace(yf.data(), 64));
    CIirFiltrSimple simplef;
    simplef.SetParameter(&fsf);
    ASSERT_TRUE(simplef.SetType(IIR_DIFF1, 0));
    EXPECT_FALSE(simplef.SetType(9, 0));
    EXPECT_FALSE(simplef.FilterInPlace(yf.data(), 64));
    CIirFiltrBand bandf;
    ASSERT_TRUE(bandf.SetParameter(&fsf));
    ASSERT_TRUE(bandf.SetBand(1, 10));
    fsf = 0;
    EXPECT_FALSE(bandf.SetBand(1, 10));
    EXPECT_FALSE(bandf.Filter(yf.data(), 64));
    EXPECT_EQ(yf, inputf);

    CCustomIirFiltrDouble base;
    EXPECT_FALSE(base.SetType(IIR_LOWPASS, 10));
    // The base class accepts IIR_NONE as a type, yet still has nothing to filter with, so both
    // later calls return false.
    EXPECT_TRUE(base.SetType(IIR_NONE, 0));
    EXPECT_FALSE(base.FilterInPlace(y.data(), 64));
    EXPECT_FALSE(base.Reinit()) << "type 22";
    EXPECT_EQ(y, input);
}

TEST(SeismoIir, CutoffsAreClampedToTheRate) {
    double fs = 1000;
    CIirFiltrInternalDouble f;
    f.SetParameter(&fs);
    ASSERT_TRUE(f.SetType(IIR_LOWPASS, 800));
    // A low-pass above half the rate is pulled down to fs/2 - fs/500000, here 500 - 0.002 =
    // 499.998 Hz. The lower limit checked next is fs/500000 = 0.002 Hz.
    EXPECT_DOUBLE_EQ(f.GetParameter(), 500 - 1000 / 500000.0);
    ASSERT_TRUE(f.SetType(IIR_HIGHPASS, 1e-9));
    EXPECT_DOUBLE_EQ(f.GetParameter(), 1000 / 500000.0);
    // Negative cut-offs are refused, not clamped, and the former value is reset to 0.
    EXPECT_FALSE(f.SetType(IIR_HIGHPASS, -3));
    EXPECT_EQ(f.GetParameter(), 0.0);
}

TEST(SeismoIir, SimpleDoubleFiltersFollowTheirDifferenceEquations) {
    const double fs = 250;
    // The constant is a float widened to double, as the filter needs it: 9.807 written as a double
    // differs by about 1.6e-8 relative, far more than the 1e-12 allowed below.
    const double g = 1000.0 * double(9.807f);
    // y[n] from x[n], x[n-1], x[n-2] and y[n-1].
    struct Case {
        std::uint32_t type;
        double (*step)(double fs, double g, double x0, double x1, double x2, double y1);
    };
    // DIFF1 is a central difference over two samples, so a signal rising by 1 per sample at 250 Hz
    // gives 250. The integrators weight the new sample with 0.875 and the previous one with 0.125,
    // which add up to 1, and differ only in the factor g or 1000.
    const Case cases[] = {
        {IIR_PASS, [](double, double, double x0, double, double, double) { return x0; }},
        {IIR_DIFF1, [](double f, double, double x0, double, double x2, double) { return f * (x0 - x2) / 2; }},
        {IIR_DIFF2,
         [](double f, double, double x0, double x1, double x2, double) { return f * f * (x0 - 2 * x1 + x2); }},
        {IIR_INTEGRATE,
         [](double f, double, double x0, double x1, double, double y1) { return y1 + (0.875 * x0 + 0.125 * x1) / f; }},
        {IIR_INTEGRATE_G,
         [](double f, double gg, double x0, double x1, double, double y1) {
             return y1 + gg * (0.875 * x0 + 0.125 * x1) / f;
         }},
        {IIR_INTEGRATE_MM,
         [](double f, double, double x0, double x1, double, double y1) {
             return y1 + 1000 * (0.875 * x0 + 0.125 * x1) / f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        double rate = fs;
        CIirFiltrSimpleDouble f;
        ASSERT_TRUE(f.SetParameter(&rate));
        ASSERT_TRUE(f.SetType(c.type, 0));
        std::vector<double> y(kBandInput, kBandInput + kBandLength);
        std::size_t pos = 0;
        for (int m : kBandBlocks) {
            ASSERT_TRUE(f.FilterInPlace(y.data() + pos, m));
            pos += std::size_t(m);
        }
        std::vector<double> ref(kBandLength);
        // Zero history is the state a filter starts from, so the first outputs are checked as
        // well.
        double x1 = 0, x2 = 0, y1 = 0;
        for (std::size_t i = 0; i < kBandLength; ++i) {
            // Computed from the original input, because y has been overwritten in place.
            ref[i] = c.step(fs, g, kBandInput[i], x1, x2, y1);
            // x2 has to take the old x1 before x1 is replaced.
            x2 = x1;
            x1 = kBandInput[i];
            y1 = ref[i];
        }
        expectClose(y, ref.data(), 1e-12, "simple");
    }

    // A constant c integrated in mm: 875 c / fs at first, then 1000 c / fs per sample.
    double rate = 100;
    CIirFiltrSimpleDouble mm;
    mm.SetParameter(&rate);
    ASSERT_TRUE(mm.SetType(IIR_INTEGRATE_MM, 0));
    std::vector<double> c(50, 2.0);
    ASSERT_TRUE(mm.FilterInPlace(c.data(), 50));
    // The first sample has no predecessor and counts with 0.875 only: 17.5. Each later one adds
    // the full 1000 * 2 / 100 = 20, so the second is 37.5.
    EXPECT_NEAR(c[0], 875 * 2.0 / 100, 1e-12);
    for (int i = 1; i < 50; ++i) EXPECT_NEAR(c[std::size_t(i)] - c[std::size_t(i) - 1], 20.0, 1e-9);
}

TEST(SeismoIir, ReinitRestartsTheHistoryAtTheCurrentRate) {
    double fs = 100;
    CIirFiltrInternalDouble f;
    f.SetParameter(&fs);
    ASSERT_TRUE(f.SetType(IIR_HIGHPASS, 1));
    // b is copied before a is filtered, so both runs start from the same input.
    std::vector<double> a(kBandInput, kBandInput + 200), b = a;
    ASSERT_TRUE(f.FilterInPlace(a.data(), 200));
    ASSERT_TRUE(f.Reinit());
    ASSERT_TRUE(f.FilterInPlace(b.data(), 200));
    // Identical results to the last bit show that no history of the first run is left.
    EXPECT_EQ(a, b);
    // Changing the variable alone is not enough; Reinit reads the new rate and designs the filter
    // again, so the taps and the order can change.
    fs = 1000;
    ASSERT_TRUE(f.Reinit());
    EXPECT_EQ(f.GetOrder(), 4) << "r = 0.001 at the new rate";
}
