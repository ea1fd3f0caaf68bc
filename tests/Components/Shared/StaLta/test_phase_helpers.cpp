#include <BurstSearch.h>
#include <Displacement.h>
#include <PhaseHelpers.h>

#include "stalta_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kuv {
namespace {

namespace v = stalta_vectors;

struct Lcg {
    std::uint64_t s;
    int next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return int((s >> 33) & 0xFFFF) - 32768;
    }
};

TEST(Polarization, SmallestEigenvalueMatchesNumpy) {
    Lcg g{777};
    const int w = v::kPolWindow;
    CPolarizationEigen reused;
    for (int k = 0; k < v::kPolCount; ++k) {
        std::vector<double> a(w), b(w), c(w);
        for (double& e : a) e = g.next() / 4096.0;
        for (double& e : b) e = g.next() / 4096.0;
        for (double& e : c) e = g.next() / 4096.0;
        std::vector<float> x(w), y(w), z(w);
        for (int i = 0; i < w; ++i) {
            x[std::size_t(i)] = float(a[std::size_t(i)]);
            y[std::size_t(i)] = float(0.5 * a[std::size_t(i)] + b[std::size_t(i)] / double(1u << k));
            z[std::size_t(i)] = float(0.25 * a[std::size_t(i)] - 0.5 * b[std::size_t(i)] +
                                      c[std::size_t(i)] / double(1u << (k + 2)));
        }
        float got = 0, again = 0;
        ASSERT_TRUE(PolarizationEigenvalue(x.data(), y.data(), z.data(), w, &got)) << k;
        ASSERT_TRUE(reused.Compute(x.data(), y.data(), z.data(), w, &again)) << k;
        EXPECT_EQ(got, again);
        EXPECT_NEAR(got, v::kPolEigen[k], 2e-6 * v::kPolEigen[k] + 1e-9) << k;
    }
}

// The degenerate windows are built so that every covariance entry is exact.
TEST(Polarization, DegenerateWindows) {
    const float zero[4] = {0, 0, 0, 0};
    const float line[4] = {1, -1, 1, -1};
    const float ox[4] = {1, -1, 1, -1}, oy[4] = {1, 1, -1, -1}, oz[4] = {1, -1, -1, 1};
    float out = 0;
    // All zero: Q = R = 0, three roots 0.
    EXPECT_FALSE(PolarizationEigenvalue(zero, zero, zero, 4, &out));
    EXPECT_EQ(out, -1.0f);
    // Rectilinear (X = Y = Z): Q^3 = R^2, R < 0: roots 0, 0 and 3.
    out = 0;
    EXPECT_FALSE(PolarizationEigenvalue(line, line, line, 4, &out));
    EXPECT_EQ(out, -1.0f);
    // Isotropic: covariance I, Q = R = 0, the cube-root branch gives 1 three times.
    EXPECT_TRUE(PolarizationEigenvalue(ox, oy, oz, 4, &out));
    EXPECT_EQ(out, 1.0f);
    // Bad arguments.
    EXPECT_FALSE(PolarizationEigenvalue(ox, oy, nullptr, 4, &out));
    EXPECT_FALSE(PolarizationEigenvalue(ox, oy, oz, 0, &out));
    EXPECT_EQ(out, -1.0f);
    // Roots straight from the cubic: a diagonal covariance (3, 2, 1) and one
    // with a negative determinant.
    double r = 0;
    EXPECT_TRUE(SmallestCovarianceRoot(3, 0, 0, 2, 0, 1, &r));
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_FALSE(SmallestCovarianceRoot(1, 2, 0, 1, 0, 1, &r)); // eigenvalues 3, 1, -1
    EXPECT_EQ(r, -1.0);
}

struct PhaseCase {
    const char* what;
    std::vector<float> v;
    int p, m, z, expected;
};

// Forward: a significant maximum, then the index after a significant minimum.
TEST(PhasePicking, FindPhaseEndTable) {
    const std::vector<float> vee = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
    const PhaseCase cases[] = {
        {"Z 0: first maximum, first minimum", vee, 0, 10, 0, 7},
        {"Z 2 confirms both", vee, 0, 10, 2, 7},
        {"Z 3: the check of the maximum meets the rise", vee, 0, 10, 3, 0},
        {"falls at once", {3, 2, 1, 2, 3}, 0, 5, 0, 3},
        {"the last candidate when m comes", {3, 2, 1, 2, 1, 0, -1}, 0, 7, 1, 3},
        {"a flat check is not significant", {0, 1, 2, 1, 1, 1, 0, 1, 2}, 0, 9, 2, 0},
        {"m stops the scan", vee, 0, 6, 0, 0},
        {"p past the curve", vee, 9, 10, 0, 0},
        {"checks cut at the end of the curve", {0, 1, 2, 1, 0, 1, 2}, 0, 7, 5, 0},
        {"m beyond n is bounded", {0, 1, 2, 1, 0, 1, 2}, 0, 1000, 1, 5},
    };
    for (const PhaseCase& c : cases) {
        // An exact-size heap copy: the sanitizer build sees any read past the end.
        std::vector<float> heap(c.v);
        EXPECT_EQ(FindPhaseEnd(heap.data(), int(heap.size()), c.p, c.m, c.z), c.expected) << c.what;
    }
}

// Backward: the mirror; it returns the index just below the minimum.
TEST(PhasePicking, FindPhaseStartIsTheMirror) {
    const std::vector<float> vee = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
    for (int z : {0, 1, 2, 3}) {
        std::vector<float> mirrored(vee.rbegin(), vee.rend());
        const int forward = FindPhaseEnd(vee.data(), 10, 0, 10, z);
        const int backward = FindPhaseStart(mirrored.data(), 10, 9, 0, z);
        EXPECT_EQ(backward, forward ? 9 - forward : 0) << z;
    }
    std::vector<float> w = {3, 2, 1, 0, 1, 2, 3, 2, 1, 0};
    EXPECT_EQ(FindPhaseStart(w.data(), 10, 9, 0, 0), 2);
    // Checks near the first sample never read below it.
    std::vector<float> edge = {2, 1, 0, 1, 2, 1, 0};
    EXPECT_EQ(FindPhaseStart(edge.data(), 7, 6, 0, 6), 0);
    EXPECT_EQ(FindPhaseStart(edge.data(), 7, 7, 0, 0), 0); // m outside the curve
}

TEST(Extrema, RunsReportTheirMiddleAndPlateausCount) {
    struct Case {
        const char* what;
        std::vector<float> v;
        int start, dir, kind;
        bool ok;
        int index, foundKind;
    } cases[] = {
        {"plain maximum", {0, 1, 3, 1, 0, -1}, 0, 1, 0, true, 2, 1},
        {"plateau maximum: middle of the run", {0, 1, 2, 2, 2, 1, 0}, 0, 1, 0, true, 3, 1},
        {"plateau before a minimum", {0, 2, 2, 2, -1, 5, 6}, 0, 1, 0, true, 2, 1},
        {"the minimum right after the plateau", {0, 2, 2, 2, -1, 5, 6}, 0, 1, -1, true, 4, -1},
        {"backward", {6, 5, -1, 2, 2, 2, 0}, 6, -1, 0, true, 4, 1},
        {"monotonic: none", {0, 1, 2, 3, 4, 5}, 0, 1, 0, false, 0, 0},
        {"a run to the end fails", {0, 1, 2, 2, 2, 2}, 0, 1, 0, false, 0, 0},
        {"start outside", {0, 1, 0}, 3, 1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> heap(c.v);
        int index = -7, kind = 0;
        float value = 0;
        EXPECT_EQ(FindNextExtremum(heap.data(), int(heap.size()), c.start, c.dir, c.kind, &index, &value, &kind),
                  c.ok)
            << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(kind, c.foundKind) << c.what;
    }
    // NextDistinctSample: the position moves to the run's last sample.
    std::vector<float> run = {5, 1, 1, 1, 1, 0, 3};
    int pos = 0, index = 0;
    float value = 0;
    ASSERT_TRUE(NextDistinctSample(run.data(), 7, &pos, 1, &index, &value));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(value, 1.0f);
    ASSERT_TRUE(NextDistinctSample(run.data(), 7, &pos, 1, &index, &value));
    EXPECT_EQ(index, 5);
    EXPECT_EQ(pos, 5);
    EXPECT_FALSE(NextDistinctSample(run.data(), 7, &pos, 1, &index, &value)); // the last sample
    pos = 6;
    EXPECT_FALSE(NextDistinctSample(run.data(), 7, &pos, 1, &index, &value));
    pos = 0;
    EXPECT_FALSE(NextDistinctSample(run.data(), 7, &pos, -1, &index, &value));
}

TEST(MainPeriod, SwingsOfASmoothedCurve) {
    // A 0.4 s oscillation at 100 Hz whose amplitude peaks at sample 500.
    const int n = 1000;
    const double fs = 100;
    std::vector<float> a(n), b(n), c(n);
    for (int i = 0; i < n; ++i) {
        const double env = std::exp(-std::pow((i - 500) / 150.0, 2));
        a[std::size_t(i)] = float(env * std::sin(2 * M_PI * i / 40.0));
        b[std::size_t(i)] = float(env * std::sin(2 * M_PI * i / 20.0));
        c[std::size_t(i)] = float(i);                       // no extremum: keeps its period
    }
    const float* curves[3] = {a.data(), b.data(), c.data()};
    double periods[3] = {0, 0, -9};
    std::vector<float> smoothed;
    ASSERT_TRUE(ComputeMainPeriods(curves, n, 500, fs, 0.03, periods, &smoothed));
    EXPECT_NEAR(periods[0], 0.4, 0.011);
    EXPECT_NEAR(periods[1], 0.2, 0.011);
    EXPECT_EQ(periods[2], -9);
    EXPECT_EQ(smoothed.size(), std::size_t(3 * n));
    // No smoothing window: nothing is done.
    EXPECT_FALSE(ComputeMainPeriods(curves, n, 500, fs, 0.02, periods, nullptr));
    EXPECT_FALSE(ComputeMainPeriods(curves, n, 500, 0, 1, periods, nullptr));
    // A curve too short for the window keeps its period.
    double shortPeriods[3] = {1, 2, 3};
    ASSERT_TRUE(ComputeMainPeriods(curves, 3, 1, fs, 0.05, shortPeriods, nullptr));
    EXPECT_EQ(shortPeriods[0], 1);
}

} // namespace
} // namespace kuv

namespace kuv {
namespace {

// Quiet noise with a burst: the denoising zeroes the quiet part, so the energy
// starts at the burst and its largest value lies inside it.
TEST(BurstSearch, FindsTheBurstAfterTheNoiseAndRefusesBadArguments) {
    const int n = 4096, noise = 1000, from = 2048, to = 2300;
    std::vector<float> c[3];
    Lcg g{4242};
    for (auto& v : c) {
        v.resize(n);
        for (int i = 0; i < n; ++i) {
            const float s = float(g.next()) / 32768.0f * 0.01f;
            v[std::size_t(i)] = i >= from && i < to ? s * 300.0f + float(std::sin(i * 0.3)) : s;
        }
    }
    const float* in[3] = {c[0].data(), c[1].data(), c[2].data()};
    std::vector<float> o[3];
    for (auto& v : o) v.assign(n, -5.0f);
    float* out[3] = {o[0].data(), o[1].data(), o[2].data()};
    int first = -1, last = -1;
    ASSERT_TRUE(FindBurstAfterNoise(in, out, n, noise, &first, &last));
    EXPECT_GE(first, from - 64);
    EXPECT_LE(first, from + 8);
    EXPECT_GT(last, first);
    EXPECT_LT(last, to + 64);
    for (int i = 0; i < from - 64; ++i) ASSERT_EQ(o[0][std::size_t(i)], 0.0f) << i; // quiet part zeroed
    // Without output arrays the same indexes.
    int first2 = -1, last2 = -1;
    ASSERT_TRUE(FindBurstAfterNoise(in, nullptr, n, noise, &first2, &last2));
    EXPECT_EQ(first2, first);
    EXPECT_EQ(last2, last);
    // Only the first index asked for.
    int only = -1;
    EXPECT_TRUE(FindBurstAfterNoise(in, nullptr, n, noise, &only, nullptr));
    EXPECT_EQ(only, first);

    const float* missing[3] = {c[0].data(), nullptr, c[2].data()};
    EXPECT_FALSE(FindBurstAfterNoise(missing, nullptr, n, noise, &first, &last));
    EXPECT_FALSE(FindBurstAfterNoise(in, nullptr, n, 0, &first, &last));
    EXPECT_FALSE(FindBurstAfterNoise(in, nullptr, n, n, &first, &last));
    EXPECT_FALSE(FindBurstAfterNoise(in, nullptr, n, noise, nullptr, nullptr));

    // Noise everywhere: everything is zeroed, no burst.
    std::vector<float> q[3];
    for (auto& v : q) {
        v.resize(n);
        for (int i = 0; i < n; ++i) v[std::size_t(i)] = float(g.next()) / 32768.0f * 0.01f;
    }
    const float* quiet[3] = {q[0].data(), q[1].data(), q[2].data()};
    EXPECT_FALSE(FindBurstAfterNoise(quiet, nullptr, n, 3000, &first, nullptr));
}

} // namespace
} // namespace kuv

namespace kuv {
namespace {

// A 2 Hz acceleration in g becomes a displacement of A * 9807 / (2 pi f)^2 mm.
TEST(Displacement, DoubleIntegrationOfAnAccelerationSine) {
    const int n = 3000;
    const double fs = 100, f = 2;
    std::vector<float> x(n), y(n), z(n), cx(n), cy(n), cz(n), mag(n);
    for (int i = 0; i < n; ++i) {
        const double s = std::sin(2 * M_PI * f * i / fs);
        x[std::size_t(i)] = float(0.01 * s);
        y[std::size_t(i)] = float(0.02 * s);   // the largest: the peak index is on it
        z[std::size_t(i)] = float(0.005 * s);
    }
    const std::vector<float> x0 = x;
    float* raw[3] = {x.data(), y.data(), z.data()};
    float* copies[3] = {cx.data(), cy.data(), cz.data()};
    DisplacementSetup setup;
    setup.fs = fs;
    setup.fmin = 0.5f;
    setup.fmax = 10.0f;
    setup.unitIsG = true;
    setup.pFrom = 2000;
    setup.pTo = 2500;
    setup.sFrom = 2500;
    setup.sTo = 999999;                     // bounded by the arrays
    DisplacementResult r;
    ASSERT_TRUE(ComputeDisplacement(setup, raw, n, copies, nullptr, mag.data(), &r));
    EXPECT_EQ(cx, x0);
    const double expected = 9807.0 / std::pow(2 * M_PI * f, 2); // per g
    float late = 0;
    for (int i = 2000; i < n; ++i) late = std::max(late, std::fabs(y[std::size_t(i)]));
    EXPECT_NEAR(late, 0.02 * expected, 0.1 * 0.02 * expected);
    const double m = std::sqrt(0.01 * 0.01 + 0.02 * 0.02 + 0.005 * 0.005) * expected;
    EXPECT_NEAR(r.dp, m, 0.1 * m);
    EXPECT_NEAR(r.ds, m, 0.1 * m);
    EXPECT_GT(r.peakSquares[1], r.peakSquares[0]);
    EXPECT_NEAR(std::sqrt(r.peakSquares[1]), std::fabs(y[std::size_t(r.peakIndex)]), 1e-6);
    // In m/s² the first integration is times 1000 (the same x on all three here).
    std::vector<float> a(x0), b(x0), c(x0);
    float* raw2[3] = {a.data(), b.data(), c.data()};
    setup.unitIsG = false;
    DisplacementResult r2;
    ASSERT_TRUE(ComputeDisplacement(setup, raw2, n, nullptr, nullptr, nullptr, &r2));
    EXPECT_NEAR(r2.dp / r.dp * std::sqrt(0.01 * 0.01 + 0.02 * 0.02 + 0.005 * 0.005) / (0.01 * std::sqrt(3.0)),
                1000.0 / 9807.0, 0.01);

    float* missing[3] = {x.data(), nullptr, z.data()};
    r2.peakIndex = 7;
    EXPECT_FALSE(ComputeDisplacement(setup, missing, n, nullptr, nullptr, nullptr, &r2));
    EXPECT_EQ(r2.peakIndex, 0);
    setup.fs = 0;
    EXPECT_FALSE(ComputeDisplacement(setup, raw, n, nullptr, nullptr, nullptr, &r2));
}

} // namespace
} // namespace kuv
