// The oscilloscope program's measures against numpy's IEEE 181 vectors and on
// waveforms whose answers are known, and its parameter selectors.
#include "../scope_vectors.h"

#include <Scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv::unit;
using namespace kuv::unit::scope;

TEST(ScopeMeasures, AgreeWithTheNumpyReference) {
    for (const auto& c : scope_vectors::cases) {
        for (std::int32_t p = 0; p < kMeasureCount; ++p) {
            const double got = Measure(p, c.x, c.other, std::size_t(c.n), c.rate);
            const double want = c.expected[p];
            EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << c.name << ", parameter " << p;
        }
    }
}

TEST(ScopeMeasures, TrapezoidGivesItsDrawnEdgesAndLevels) {
    // Case 0: low -1, high 3, edges of 10 and 20 samples, 80 high and 90 low, at 10 kHz.
    const auto& c = scope_vectors::cases[0];
    const auto m = [&](std::int32_t p) { return Measure(p, c.x, c.other, std::size_t(c.n), c.rate); };
    EXPECT_NEAR(m(13), 3.0, 1e-6);
    EXPECT_NEAR(m(14), -1.0, 1e-6);
    EXPECT_NEAR(m(7), 0.8 * 10 / c.rate, 1e-9);    // 10 % to 90 % of a linear edge
    EXPECT_NEAR(m(8), 0.8 * 20 / c.rate, 1e-9);
    EXPECT_NEAR(m(9), 95 / c.rate, 1e-9);          // mesial to mesial: 5 + 80 + 10 samples
    EXPECT_NEAR(m(10), 105 / c.rate, 1e-9);
    EXPECT_NEAR(m(1), 0.02, 1e-9);
    EXPECT_NEAR(m(0), 50.0, 1e-6);
    // A lagging sine 60 degrees behind: +60 against it, -60 the other way round.
    const auto& s = scope_vectors::cases[2];
    EXPECT_NEAR(Measure(15, s.x, s.other, std::size_t(s.n), s.rate), 60.0, 0.1);
    EXPECT_NEAR(Measure(15, s.other, s.x, std::size_t(s.n), s.rate), -60.0, 0.1);
}

TEST(ScopeMeasures, DegenerateInputGivesZeroNotGarbage) {
    const float one[] = {2.5f};
    EXPECT_EQ(Measure(0, one, one, 1, 1000.0), 0.0);
    EXPECT_EQ(Measure(7, one, one, 1, 1000.0), 0.0);
    EXPECT_EQ(Measure(2, one, one, 1, 1000.0), 2.5);
    EXPECT_EQ(Measure(3, nullptr, nullptr, 0, 1000.0), 0.0);
    EXPECT_EQ(Measure(99, one, one, 1, 1000.0), 0.0);
    EXPECT_EQ(Measure(2, one, one, 1, 0.0), 0.0);                     // no rate
    EXPECT_EQ(Measure(15, one, nullptr, 1, 1000.0), 0.0);             // no other channel
}

TEST(ScopeProgramParams, SelectorsOutOfRangeChangeNothing) {
    ScopeProgram p(QString::fromLatin1(kScopeProgram));
    struct Step {
        std::int32_t index;
        double value;
        std::int32_t answer;
    };
    const Step steps[] = {
        {0, 2, 0},   {2, 0.5, 0},  {3, 1, 0},   {5, -1, 0},     // channel 2: 0.5 V, AC, inverted
        {0, 3, UNIT_E_FAILED},     {2, 9, UNIT_E_FAILED},        // no channel 3; the value goes nowhere
        {41, 4, 0},  {42, 1, 0},   {43, 15, 0},                  // slot 4: channel 2, phase
        {43, 16, UNIT_E_FAILED},   {42, 2, UNIT_E_FAILED},       // no parameter 16, no channel 2 (0-based)
        {41, 5, UNIT_E_FAILED},    {43, 3, UNIT_E_FAILED},
        {21, 0, UNIT_E_FAILED},    {21, 0.001, 0},  {29, 9, 0},  // a time base must be positive
    };
    for (const Step& s : steps) EXPECT_EQ(p.onParam(s.index, s.value), s.answer) << s.index << " " << s.value;
    const ScopeProgram::Settings s = p.settings();
    EXPECT_FLOAT_EQ(s.inputs[1].resolution, 0.5f);
    EXPECT_FLOAT_EQ(s.inputs[0].resolution, 5.0f);
    EXPECT_EQ(s.inputs[1].coupling, 1);
    EXPECT_EQ(s.inputs[1].inversion, 1);
    EXPECT_EQ(s.slotChannel[4], 1);
    EXPECT_EQ(s.slotParameter[4], 15);
    EXPECT_EQ(s.timeBase, 0.001);
    EXPECT_EQ(s.averaging, 4);
    EXPECT_EQ(p.params(QString()).size(), 0u) << "the hooks record nothing themselves";
}
