// The signal-function library's vector functions and status codes.
#include <KuvIpp.h>

#include <gtest/gtest.h>

#include <cmath>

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
    const Ipp32f withNan[] = {1, NAN, 5};
    EXPECT_EQ(ippsMax_32f(withNan, 3, &r), ippStsNoErr);
    EXPECT_EQ(r, 5.0f);
}

TEST(KuvIpp, BadArgumentsGiveTheirStatusAndLeaveTheResult) {
    const Ipp32f v[] = {1, 2};
    Ipp32f r = 42;
    EXPECT_EQ(ippsMax_32f(nullptr, 2, &r), ippStsNullPtrErr);
    EXPECT_EQ(ippsMin_32f(v, 2, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsMax_32f(v, 0, &r), ippStsSizeErr);
    EXPECT_EQ(ippsMin_32f(v, -3, &r), ippStsSizeErr);
    EXPECT_EQ(r, 42.0f);
    EXPECT_STREQ(ippGetStatusString(ippStsSizeErr), "ippStsSizeErr: Incorrect value for data size");
}
