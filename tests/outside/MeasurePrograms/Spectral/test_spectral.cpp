// The spectrum programs' spectral tools against numpy/scipy vectors.
#include "../spectral_vectors.h"

#include <Spectral.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace sp = kuv::unit::spectral;
namespace sv = spectral_vectors;

namespace {

// The tolerance is relative to the largest magnitude in the whole reference table, so a bin near
// zero is judged against the peak and not against itself. The 1e-15 keeps the bound above zero
// when the table is all zeros or rel is 0. The size is asserted first because the loop indexes got
// up to n. A failed ASSERT here returns only from this helper; the calling test goes on.
void expectNear(const std::vector<double>& got, const double* want, std::size_t n, double rel, const char* what) {
    ASSERT_EQ(got.size(), n) << what;
    double scale = 0;
    for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(want[i]));
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(got[i], want[i], rel * scale + 1e-15) << what << " at " << i;
}

} // namespace

TEST(Spectral, WindowsMatchScipyInAnalyzerOrder) {
    const std::pair<std::size_t, const double*> sets[] = {{1, sv::kWindows1}, {7, sv::kWindows7}, {16, sv::kWindows16}};
    for (auto [n, table] : sets) {
        // Each table holds the windows one after another, n values apiece, so for n = 7 window 2
        // starts at element 14. The tables must therefore keep the same order as windowFromIndex.
        for (std::int32_t w = 0; w < sp::kWindowCount; ++w) {
            const auto got = sp::makeWindow(sp::windowFromIndex(w), n);
            expectNear(got, table + std::size_t(w) * n, n, 1e-12, ("window " + std::to_string(w)).c_str());
        }
    }
    // Both 13 and -1 come back as Hann instead of failing.
    EXPECT_EQ(sp::windowFromIndex(13), sp::Window::Hann);
    EXPECT_EQ(sp::windowFromIndex(-1), sp::Window::Hann);
    EXPECT_TRUE(sp::makeWindow(sp::Window::FlatTop, 0).empty());
}

TEST(Spectral, WindowCorrections) {
    // With all 64 weights at one the mean is 1, and the noise bandwidth n * sum(w^2) / sum(w)^2 is
    // 64 * 64 / 64^2 = 1 bin.
    const auto rect = sp::windowCorrection(sp::makeWindow(sp::Window::Rectangular, 64));
    EXPECT_DOUBLE_EQ(rect.coherentGain, 1.0);
    EXPECT_DOUBLE_EQ(rect.enbwBins, 1.0);
    const auto hann = sp::windowCorrection(sp::makeWindow(sp::Window::Hann, 1024));
    // These values hold to 1e-12 only for the periodic Hann: a symmetric one of 1024 points would
    // have a mean of 1023 / 2048, about 0.4995. From a mean of 0.5 and a mean square of 0.375
    // follow the bandwidth 0.375 / 0.25 = 1.5 and the amplitude factor 1 / 0.5 = 2.
    EXPECT_NEAR(hann.coherentGain, 0.5, 1e-12);
    EXPECT_NEAR(hann.enbwBins, 1.5, 1e-12);
    EXPECT_NEAR(hann.amplitude, 2.0, 1e-12);
    EXPECT_NEAR(hann.energy, std::sqrt(1.0 / 0.375), 1e-12);
    const auto flat = sp::windowCorrection(sp::makeWindow(sp::Window::FlatTop, 4096));
    EXPECT_NEAR(flat.enbwBins, 3.77, 0.01);
    // An empty window must give 0 here, not the NaN of a 0 / 0.
    EXPECT_EQ(sp::windowCorrection({}).enbwBins, 0.0);
}

TEST(Spectral, WelchCsdCoherenceMatchScipy) {
    for (const auto& c : sv::kWelchCases) {
        sp::WelchOptions o;
        o.nperseg = c.nperseg;
        o.noverlap = c.noverlap;
        o.window = sp::windowFromIndex(c.window);
        o.scaling = c.density ? sp::Scaling::Density : sp::Scaling::Spectrum;
        o.detrend = c.detrend ? sp::Detrend::Constant : sp::Detrend::None;
        // A real segment has a one-sided spectrum, with DC and, for an even length, the Nyquist
        // bin included: 256 points give 129 bins.
        const std::size_t bins = c.nperseg / 2 + 1;
        SCOPED_TRACE(testing::Message() << "nperseg " << c.nperseg << " window " << c.window);
        const auto pxx = sp::welch(sv::kX, sv::kN, sv::kFs, o);
        expectNear(pxx.values, c.pxx, bins, 1e-10, "Pxx");
        EXPECT_DOUBLE_EQ(pxx.frequencies[1], sv::kFs / double(c.nperseg));
        const auto pxy = sp::csd(sv::kX, sv::kY, sv::kN, sv::kFs, o);
        // expectNear takes real vectors, so the parts are compared separately, each against its
        // own largest value.
        std::vector<double> re, im;
        for (auto v : pxy.values) {
            re.push_back(v.real());
            im.push_back(v.imag());
        }
        expectNear(re, c.pxyRe, bins, 1e-10, "Re Pxy");
        expectNear(im, c.pxyIm, bins, 1e-10, "Im Pxy");
        // Coherence divides the squared cross spectrum by both power spectra, which magnifies
        // rounding where those are small, hence 1e-9 where the spectra themselves get 1e-10.
        const auto cxy = sp::coherence(sv::kX, sv::kY, sv::kN, sv::kFs, o);
        expectNear(cxy.values, c.cxy, bins, 1e-9, "Cxy");
        // The float entry point gives the same within float rounding of the input.
        std::vector<float> xf(sv::kX, sv::kX + sv::kN);
        expectNear(sp::welch(xf.data(), xf.size(), sv::kFs, o).values, c.pxx, bins, 1e-5, "Pxx float");
    }
}

TEST(Spectral, WelchRefusesBadSegmentsAndShortInput) {
    sp::WelchOptions o;
    o.nperseg = 256;
    // An overlap as long as the segment leaves a step of 256 - 256 = 0, so the segments would
    // never advance.
    o.noverlap = 256;
    EXPECT_THROW(sp::welch(sv::kX, sv::kN, sv::kFs, o), std::invalid_argument);
    o.nperseg = 0;
    o.noverlap = 0;
    EXPECT_THROW(sp::welch(sv::kX, sv::kN, sv::kFs, o), std::invalid_argument);
    // Here welch answers with an empty result and does not throw, so a caller has to check for
    // that before it indexes the bins.
    o.nperseg = 4096;
    EXPECT_TRUE(sp::welch(sv::kX, sv::kN, sv::kFs, o).values.empty());
}

TEST(Spectral, RealFftMatchesDftAndCachesPlans) {
    // The lengths take in the single point, an odd one, a power of two and a composite that is not
    // one.
    for (std::size_t n : {1u, 2u, 15u, 64u, 1000u}) {
        sp::RealFft f(n);
        std::vector<std::complex<double>> out(f.bins());
        f.forward(sv::kX + 1, out.data()); // unaligned input goes through the scratch
        for (std::size_t k = 0; k < f.bins(); ++k) {
            // The plain DFT sum has a negative exponent and no scaling, so forward must not divide
            // by n. It reads from kX + 1 as the transform does, and the tolerance grows with n
            // because the sum has n terms.
            std::complex<double> s = 0;
            for (std::size_t i = 0; i < n; ++i)
                s += sv::kX[i + 1] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * i) / double(n));
            ASSERT_NEAR(std::abs(out[k] - s), 0.0, 1e-9 * double(n)) << n << " bin " << k;
        }
    }
    // The loop has already transformed 64 points, so a second object of that length must find its
    // plan in the cache and leave the count as it was.
    const std::size_t plans = sp::cachedPlanCount();
    sp::RealFft again(64);
    EXPECT_EQ(sp::cachedPlanCount(), plans);
    EXPECT_THROW(sp::RealFft(0), std::invalid_argument);
}

TEST(Spectral, PresentationsOfATone) {
    // A 3.0 amplitude tone on bin 32 of 1024 points plus a DC of 0.5, rectangular window.
    const std::size_t n = 1024;
    // With the rate equal to n the bins are 1 Hz apart and the tone makes 32 whole cycles, so
    // nothing leaks into other bins and density equals power.
    const double fs = 1024.0;
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = 0.5 + 3.0 * std::sin(2 * std::numbers::pi * 32.0 * double(i) / double(n));
    sp::Periodogram pg(n, sp::Window::Rectangular, fs, sp::Scaling::Spectrum, sp::Detrend::None);
    std::vector<double> p(pg.bins());
    pg.power(s.data(), p.data());
    EXPECT_NEAR(p[32], 4.5, 1e-9); // A^2 / 2
    // DC is 0.5^2, without the doubling that folds the negative frequencies into the other bins.
    EXPECT_NEAR(p[0], 0.25, 1e-9);
    struct Case { sp::CalcType type; double tone, dc; };
    // From the power of 4.5 the RMS is its root, about 2.121, and the peak is sqrt(2 * 4.5) = 3.
    // DC has no such factor of two and reads 0.5 in both.
    const Case cases[] = {{sp::CalcType::Power, 4.5, 0.25},
                          {sp::CalcType::Density, 4.5, 0.25}, // ENBW of 1 Hz
                          {sp::CalcType::Rms, 3.0 / std::sqrt(2.0), 0.5},
                          {sp::CalcType::Peak, 3.0, 0.5}};
    for (const auto& c : cases) {
        // presentPower works in place, so each type starts from a fresh copy of the power.
        auto v = p;
        sp::presentPower(v, c.type, pg.correction(), fs, n);
        EXPECT_NEAR(v[32], c.tone, 1e-9) << int(c.type);
        EXPECT_NEAR(v[0], c.dc, 1e-9) << int(c.type);
    }
    // Hann: the density is the power over fs * 1.5 / n.
    sp::Periodogram hann(n, sp::Window::Hann, 2048.0, sp::Scaling::Spectrum, sp::Detrend::None);
    hann.power(s.data(), p.data());
    auto d = p;
    sp::presentPower(d, sp::CalcType::Density, hann.correction(), 2048.0, n);
    // The divisor is 2048 * 1.5 / 1024 = 3 Hz, so the density is a third of the power.
    EXPECT_NEAR(d[32], p[32] / (2048.0 * 1.5 / double(n)), 1e-9);
    EXPECT_TRUE(sp::isPowerLike(sp::CalcType::Density));
    EXPECT_FALSE(sp::isPowerLike(sp::CalcType::Peak));
}

TEST(Spectral, AveragingMaxDbIntegration) {
    // The default is the plain mean, element by element: (1 + 3 + 5) / 3 = 3 and (2 + 6 + 10) / 3
    // = 6.
    sp::Averager lin;
    lin.add({1, 2});
    lin.add({3, 6});
    lin.add({5, 10});
    EXPECT_EQ(lin.value(), (std::vector<double>{3, 6}));
    // The first spectrum is taken whole; after that a constant of 4 keeps three quarters of the
    // old value, so 8 goes to 6 and then 4.5.
    sp::Averager ex(sp::Averaging::Exponential, 4.0);
    ex.add({8});
    ex.add({0});
    ex.add({0});
    EXPECT_DOUBLE_EQ(ex.value()[0], 8.0 * 0.75 * 0.75);
    ex.add({1, 2}); // another length starts again
    EXPECT_EQ(ex.count(), 1u);

    // An empty vector takes on the first spectrum; from then on each bin keeps its own maximum.
    std::vector<double> m;
    sp::runningMax(m, {1, 5});
    sp::runningMax(m, {3, 2});
    EXPECT_EQ(m, (std::vector<double>{3, 5}));

    // Power uses 10 * log10, so 100 gives 20 dB. Zero and negative values have no logarithm and
    // get the floor, as does 1e-40, which would be -400 dB.
    std::vector<double> db{100, 0.01, 0, -1, 1e-40};
    sp::toDb(db, true);
    EXPECT_EQ(db, (std::vector<double>{20, -20, sp::kDbFloor, sp::kDbFloor, sp::kDbFloor}));
    std::vector<double> amp{10, 2};
    sp::toDb(amp, false, 2.0);
    EXPECT_NEAR(amp[0], 20 * std::log10(5.0), 1e-12);
    EXPECT_EQ(amp[1], 0.0);

    const std::vector<double> f{0, 1, 2};
    const double w1 = 2 * std::numbers::pi, w2 = 4 * std::numbers::pi;
    struct Case { int order; bool power; std::vector<double> want; };
    // Bin k is multiplied by (2 pi f)^order, with the exponent doubled for power, so order -2 on
    // power gives w^-4. Bin 0 becomes 0 for any nonzero order tried here, which also avoids
    // dividing by zero; order 0 leaves it alone.
    const Case cases[] = {{1, false, {0, w1, w2}}, {2, false, {0, w1 * w1, w2 * w2}},
                          {-1, false, {0, 1 / w1, 1 / w2}}, {-2, true, {0, std::pow(w1, -4), std::pow(w2, -4)}},
                          {0, true, {1, 1, 1}}};
    for (const auto& c : cases) {
        std::vector<double> v{1, 1, 1};
        sp::integrateDifferentiate(v, f, c.order, c.power);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(v[k], c.want[k], 1e-12 * c.want[k] + 1e-15) << c.order;
    }
}

TEST(Spectral, MedianFilterMatchesScipy) {
    const std::vector<double> in(sv::kMedianIn, sv::kMedianIn + 40);
    const std::pair<std::size_t, const double*> cases[] = {
        {1, sv::kMedian1}, {3, sv::kMedian3}, {5, sv::kMedian5}, {9, sv::kMedian9}};
    // A median picks one of its inputs and rounds nothing, so the relative tolerance is 0 and only
    // the 1e-15 is left.
    for (auto [k, want] : cases) expectNear(sp::medianFilter(in, k), want, 40, 0, "medfilt");
    // An even kernel is taken as the next odd one.
    EXPECT_EQ(sp::medianFilter(in, 4), sp::medianFilter(in, 5));
    EXPECT_TRUE(sp::medianFilter({}, 3).empty());
}
