// The sliding window of whole steps: layout, shifting, resizing and refusals.
#include <ShiftBuffer.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using kuv::CShiftBuffer;

namespace {

// The copy spans size() elements rather than usedBytes(), so a tail that belongs to no whole step
// is compared as well.
std::vector<float> contents(const CShiftBuffer<float>& b) { return {b.data(), b.data() + b.size()}; }

std::vector<float> iota(int n, float first) {
    std::vector<float> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), first);
    return v;
}

} // namespace

TEST(ShiftBuffer, LayoutFollowsSizeAndStep) {
    // When the step does not divide the size, the byte counts follow whole steps while the last
    // step is anchored to the end of the window. Size 10 with step 4 gives 10 / 4 = 2 steps, 2 * 4
    // * 4 = 32 used bytes and (2 - 1) * 16 = 16 bytes to shift, yet the last step starts at 10 - 4
    // = 6, not at 4.
    struct Case {
        int size, step, count, shiftBytes, usedBytes, lastStep;
    } cases[] = {
        {25000, 2500, 10, 90000, 100000, 22500},
        {10, 4, 2, 16, 32, 6},
        {10, 10, 1, 0, 40, 0},
        {7, 1, 7, 24, 28, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " by " << c.step);
        CShiftBuffer<float> b;
        ASSERT_TRUE(b.Create(c.size, c.step));
        EXPECT_EQ(b.stepCount(), c.count);
        EXPECT_EQ(b.lastStepIndex(), c.count - 1);
        EXPECT_EQ(b.stepBytes(), 4 * c.step);
        EXPECT_EQ(b.shiftBytes(), c.shiftBytes);
        EXPECT_EQ(b.usedBytes(), c.usedBytes);
        EXPECT_EQ(b.secondStep() - b.data(), c.step);
        EXPECT_EQ(b.lastStep() - b.data(), c.lastStep);
        EXPECT_EQ(b.lastElement() - b.data(), c.size - 1);
        // Zeros are checked over the used bytes only: for size 10 and step 4 that is 32 / 4 = 8
        // elements, not 10.
        const std::vector<float> zeros(static_cast<std::size_t>(c.usedBytes / 4), 0.0f);
        EXPECT_EQ(std::vector<float>(b.data(), b.data() + c.usedBytes / 4), zeros);
    }
}

TEST(ShiftBuffer, ShiftSlidesTheWindowByOneStep) {
    CShiftBuffer<float> b;
    ASSERT_TRUE(b.Create(6, 2));
    // Four steps go into a window that holds three, so the first pair, 1 and 2, must fall out at
    // the front.
    for (float first : {1.0f, 3.0f, 5.0f, 7.0f}) {
        const std::vector<float> step = iota(2, first);
        ASSERT_TRUE(b.Shift(step.data()));
    }
    EXPECT_EQ(contents(b), (std::vector<float>{3, 4, 5, 6, 7, 8}));
    // A null step is refused before anything moves; otherwise the window would already have slid
    // by two elements.
    EXPECT_FALSE(b.Shift(nullptr));
    EXPECT_EQ(contents(b), (std::vector<float>{3, 4, 5, 6, 7, 8}));

    // Size 10, step 4: elements 4..7 move to 0..3 and the new step lands at 6..9.
    CShiftBuffer<float> odd;
    ASSERT_TRUE(odd.Create(10, 4));
    std::vector<float> before = iota(10, 0);
    std::copy(before.begin(), before.end(), odd.data());
    const std::vector<float> step = {100, 101, 102, 103};
    ASSERT_TRUE(odd.Shift(step.data()));
    // Elements 4 and 5 lie outside both copies and keep their values, so they appear twice. The
    // old 6 to 9 are overwritten by the new step; 8 and 9 never reach the front.
    EXPECT_EQ(contents(odd), (std::vector<float>{4, 5, 6, 7, 4, 5, 100, 101, 102, 103}));
}

TEST(ShiftBuffer, SetSizeAndSetShiftReapplyTheLayoutAndClear) {
    CShiftBuffer<float> b;
    ASSERT_TRUE(b.Create(8, 2));
    const std::vector<float> filled = iota(8, 1);
    std::copy(filled.begin(), filled.end(), b.data());
    ASSERT_TRUE(b.SetSize(8));
    EXPECT_EQ(contents(b), filled) << "the same size keeps the contents";

    ASSERT_TRUE(b.SetSize(12));
    EXPECT_EQ(b.size(), 12);
    EXPECT_EQ(b.step(), 2);
    EXPECT_EQ(b.stepCount(), 6);
    EXPECT_EQ(b.lastStep() - b.data(), 10);
    EXPECT_EQ(contents(b), std::vector<float>(12, 0.0f));

    // Non-zero data goes in again so that the clearing done by SetShift can be seen. The new step
    // of 3 gives 12 / 3 = 4 steps and 3 * 3 * 4 = 36 bytes to shift.
    std::copy(filled.begin(), filled.end(), b.data());
    ASSERT_TRUE(b.SetShift(3));
    EXPECT_EQ(b.stepCount(), 4);
    EXPECT_EQ(b.shiftBytes(), 36);
    EXPECT_EQ(contents(b), std::vector<float>(12, 0.0f));
}

TEST(ShiftBuffer, BadSizesAndStepsAreRefusedAndChangeNothing) {
    CShiftBuffer<float> fresh;
    EXPECT_FALSE(fresh.SetShift(2)) << "no window yet";
    EXPECT_FALSE(fresh.SetSize(10));
    // The temporary vector lives until the end of the full expression, so its pointer is valid
    // during the call.
    EXPECT_FALSE(fresh.Shift(iota(2, 0).data()));
    for (auto [size, step] : {std::pair{0, 1}, {-5, 1}, {10, 0}, {10, -2}, {10, 11},
                              {CShiftBuffer<float>::kMaxSize + 1, 1}}) {
        SCOPED_TRACE(testing::Message() << size << " by " << step);
        EXPECT_FALSE(fresh.Create(size, step));
        EXPECT_EQ(fresh.data(), nullptr);
    }

    CShiftBuffer<float> b;
    ASSERT_TRUE(b.Create(10, 5));
    const std::vector<float> filled = iota(10, 1);
    std::copy(filled.begin(), filled.end(), b.data());
    // Keeping the pointer lets the test show that a refused call leaves the storage in place as
    // well as the values.
    const float* data = b.data();
    for (int step : {0, -1, 11}) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(b.SetShift(step));
    }
    // Size 4 is positive but smaller than the current step of 5, so it is refused instead of the
    // step being reduced.
    for (int size : {0, -3, 4, CShiftBuffer<float>::kMaxSize + 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(b.SetSize(size)) << "also a size the current step does not fit in";
    }
    EXPECT_FALSE(b.Create(3, 4));
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b.size(), 10);
    EXPECT_EQ(b.step(), 5);
    EXPECT_EQ(b.shiftBytes(), 20);
    EXPECT_EQ(contents(b), filled);

    // A second Create replaces the window.
    ASSERT_TRUE(b.Create(4, 2));
    EXPECT_EQ(b.size(), 4);
    EXPECT_EQ(contents(b), std::vector<float>(4, 0.0f));
}
