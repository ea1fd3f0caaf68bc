/*
 * Checks the numeric helpers and the resizable buffer of the sensor code: resizing, decimal
 * rounding, the mapping of acceleration to MSK-64 points, and the checks on sample blocks. The
 * cases are independent and call the helpers directly, with many inputs at the edges, such as
 * values equal to a bound, NaN, null pointers and empty blocks. The process locale is the one
 * state that could outlast a case, so the rounding case puts it back.
 */
#include <SensorHelpers.h>
#include <SensorStructures.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace kuv::seismo {
namespace {

TEST(SensorHelpers, DataBufferKeepsTheBlockWhenShrinkingAndReplacesItWhenGrowing)
{
    CDataBuffer<float> b;
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
    ASSERT_TRUE(b.Resize(100));
    for (int i = 0; i < 100; ++i)
        b[i] = float(i);
    const float* block = b.Data();
    ASSERT_TRUE(b.Resize(50));
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(b.Size(), 50u);
    EXPECT_EQ(b.Capacity(), 100u);
    EXPECT_EQ(b[49], 49.0f);
    // Growth is to the exact request, with no spare room: the capacity becomes 200.
    ASSERT_TRUE(b.Resize(200));
    EXPECT_EQ(b.Size(), 200u);
    EXPECT_EQ(b.Capacity(), 200u);

    // Requests at the limit fail and leave an empty buffer.
    EXPECT_FALSE(b.Resize(CDataBuffer<float>::kLimit));
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
    CDataBuffer<double> d;
    // 2^29 doubles of 8 bytes make 2^32 bytes, a size that 32 bits cannot hold.
    EXPECT_FALSE(d.Resize(1ull << 29));

    const float src[3] = {1, 2, 3};
    EXPECT_TRUE(b.Assign(src, 3));
    EXPECT_EQ(b.Size(), 3u);
    EXPECT_EQ(b[2], 3.0f);
    // A null source counts as an empty assignment: it succeeds and drops the three values,
    // although the count is 5.
    EXPECT_TRUE(b.Assign(nullptr, 5));
    EXPECT_EQ(b.Size(), 0u);
}

TEST(SensorHelpers, RoundToDigitsUsesAPointWhateverTheLocale)
{
    // A locale with a decimal comma, when the system has one.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because later setlocale calls may overwrite the string behind the returned pointer.
    std::string saved = old ? old : "C";
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    struct Case { double in; int n; bool ok; double out; };
    // Zero or negative digit counts return false and leave the value alone. The expected -0.0
    // compares equal to 0.0, so the sign of the rounded -0.0025 is not tested.
    const Case cases[] = {
        {1.23456, 3, true, 1.235}, {1.23456, 0, false, 1.23456}, {-2.5e-3, 2, true, -0.0},
        {12345.678, 1, true, 12345.7}, {1e300, 2, true, 1e300}, {0.125, -1, false, 0.125},
    };
    for (const auto& c : cases) {
        double v = c.in;
        EXPECT_EQ(RoundToDigits(v, c.n), c.ok) << c.in;
        EXPECT_DOUBLE_EQ(v, c.out) << c.in << " " << c.n;
        float f = float(c.in);
        if (std::fabs(c.in) < 1e30) {
            EXPECT_EQ(RoundToDigits(f, c.n), c.ok);
            EXPECT_FLOAT_EQ(f, float(c.out));
        }
    }
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(RoundToDigits(nan, 2));
    EXPECT_TRUE(std::isnan(nan));
    // More decimals than the text form takes: refused, unchanged.
    double big = 1e300;
    EXPECT_FALSE(RoundToDigits(big, 400));
    EXPECT_EQ(big, 1e300);
    std::setlocale(LC_NUMERIC, saved.c_str());
    (void)comma;
}

TEST(SensorHelpers, SentStructuresAreRoundedPerQuantity)
{
    // Accelerations, periods and times keep two decimals, motion three and velocity four, so
    // 0.123456 becomes 0.12, 0.123 or 0.1235 depending on the field.
    Ssm_str_EventParam e{};
    e.peakAccelX = 0.123456f;
    e.peakVelocityA = 0.123456f;
    e.peakMotionZ = 0.123456f;
    e.mainPeriodY = 1.23456f;
    e.signalSrcSNR = std::nanf("");
    e.dTps = 3.14159;
    e.endEventTimeFlux = 12345.6789;
    RoundOutputValues(e);
    EXPECT_FLOAT_EQ(e.peakAccelX, 0.12f);
    EXPECT_FLOAT_EQ(e.peakVelocityA, 0.1235f);
    EXPECT_FLOAT_EQ(e.peakMotionZ, 0.123f);
    EXPECT_FLOAT_EQ(e.mainPeriodY, 1.23f);
    EXPECT_TRUE(std::isnan(e.signalSrcSNR));
    EXPECT_DOUBLE_EQ(e.dTps, 3.14);
    EXPECT_DOUBLE_EQ(e.endEventTimeFlux, 12345.68);
    Ssm_str_PeakAccel p{};
    // A float cannot hold 1.005 exactly, so the tolerance of 0.011 below accepts both 1.00 and
    // 1.01.
    p.peakAccelA = 1.005f;
    p.peakVelocityX = 0.00004f;
    p.peakMotionA = 2.0006f;
    RoundOutputValues(p);
    EXPECT_FLOAT_EQ(p.peakVelocityX, 0.0f);
    EXPECT_FLOAT_EQ(p.peakMotionA, 2.001f);
    EXPECT_NEAR(p.peakAccelA, 1.0f, 0.011f);
}

TEST(SensorHelpers, Msk64PointsTakeTheBoundAValueEquals)
{
    struct Case { double a; unsigned points; };
    // From 0.02 up, a value equal to a bound stays in the lower class: 19.2 gives 11 and 19.3
    // gives 12. The lowest bound works the other way, as 0.01 already gives 1. Negative values and
    // NaN give 0, and 12 is the top.
    const Case cases[] = {{0.0, 0}, {0.0099, 0}, {0.01, 1}, {0.02, 1}, {0.0201, 2}, {0.075, 3}, {0.15, 4},
                          {0.3, 5}, {0.6, 6}, {1.2, 7}, {2.4, 8}, {4.8, 9}, {9.6, 10}, {19.2, 11},
                          {19.3, 12}, {1e9, 12}, {-1.0, 0}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AccelToMsk64Points(c.a), c.points) << c.a;
}

TEST(SensorHelpers, RangeCheckAndMagnitude)
{
    const float block[4] = {1, -20, 20, 3};
    int fault = -1;
    // Both limits are inclusive, and success resets the fault code to 0.
    EXPECT_TRUE(RangeCheck(block, 4, -20, 20, fault));
    EXPECT_EQ(fault, 0);
    EXPECT_FALSE(RangeCheck(block, 4, -19.5f, 20, fault));
    EXPECT_EQ(fault, 0x60);
    EXPECT_FALSE(RangeCheck(block, 4, -20, 19.5f, fault));
    EXPECT_EQ(fault, 0xA0);
    EXPECT_FALSE(RangeCheck(block, 4, -1, 1, fault));
    // The codes for too low and too high are combined when one block breaks both limits.
    EXPECT_EQ(fault, 0x60 | 0xA0);
    EXPECT_TRUE(RangeCheck(block, 4, kNoMinimum, kNoMaximum, fault));
    EXPECT_TRUE(RangeCheck(block, 4, kNoMinimum, 20, fault));
    EXPECT_FALSE(RangeCheck(nullptr, 4, -1, 1, fault));
    // A null block and a zero count share the code 8.
    EXPECT_EQ(fault, 8);
    EXPECT_FALSE(RangeCheck(block, 0, -1, 1, fault));
    EXPECT_EQ(fault, 8);
    const float withNan[2] = {0, std::nanf("")};
    EXPECT_FALSE(RangeCheck(withNan, 2, -20, 20, fault));

    const double x[2] = {3, 0}, y[2] = {4, 0}, z[2] = {0, 2};
    double r[2] = {-1, -1};
    EXPECT_TRUE(VectorMagnitude(x, y, z, 2, r));
    EXPECT_DOUBLE_EQ(r[0], 5);
    EXPECT_DOUBLE_EQ(r[1], 2);
    EXPECT_FALSE(VectorMagnitude(x, nullptr, z, 2, r));
    // Failure also clears the output, so the 5 from the previous call does not linger.
    EXPECT_EQ(r[0], 0);
    const float m[3] = {std::nanf(""), -4, 2};
    EXPECT_EQ(MaxAbsFinite(m, 3), 4.0f);
}

} // namespace
} // namespace kuv::seismo
