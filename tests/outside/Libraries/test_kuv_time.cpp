// The tools library's time types.
#include <KuvTools.h>

#include <kuv/oletime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The C library keeps the zone it has read, so tzset must follow the change of TZ for local time
// conversions to use it.
void setZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// EXPECT_TRUE is used because the ASSERT macros return without a value and do not compile in a
// function that returns one. A failed conversion is therefore reported, and the test goes on with
// t.
CKuvTime local(int y, int mo, int d, int h, int mi, int s, std::uint32_t ns = 0) {
    CKuvTime t;
    EXPECT_TRUE(CKuvTime::FromLocalFields(y, mo, d, h, mi, s, ns, &t));
    return t;
}

class KuvTime : public ::testing::Test {
protected:
    // POSIX zone texts count westward, so MSK-3 means three hours ahead of UTC, with no daylight
    // saving time. Setting it before each test undoes a zone that another test has chosen.
    void SetUp() override { setZone("MSK-3"); }
};

} // namespace

TEST_F(KuvTime, TextHonoursThePrecision) {
    const CKuvTime t = local(2024, 3, 5, 14, 7, 9, 254600000);
    // The precision sets the number of decimals and the fraction is rounded to them. From 0.2546
    // s, 0.5 and 0.1 give one digit (.3), 0.01 gives .25 and 0.001 gives .255; 1/2500 is 0.0004
    // and needs four digits. Zero and anything from one second up show no fraction.
    struct {
        double precision;
        const char* text;
    } cases[] = {
        {1.0, "2024-03-05 14:07:09"},         {5.0, "2024-03-05 14:07:09"},
        {0.0, "2024-03-05 14:07:09"},         {0.5, "2024-03-05 14:07:09.3"},
        {0.1, "2024-03-05 14:07:09.3"},       {0.01, "2024-03-05 14:07:09.25"},
        {0.001, "2024-03-05 14:07:09.255"},   {1.0 / 2500, "2024-03-05 14:07:09.2546"},
        {1e-6, "2024-03-05 14:07:09.254600"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.ConvertToString(c.precision), QString::fromLatin1(c.text)) << c.precision;

    const QString text = t.ConvertToString(0.01);
    EXPECT_EQ(text.left(10), QStringLiteral("2024-03-05")) << "the date in the first 10 characters";
    EXPECT_EQ(text.mid(11), QStringLiteral("14:07:09.25")) << "the time from the 12th";

    // At two decimals 59.996 s becomes 60.00, and the carry runs through minute, hour, day, month
    // and year.
    EXPECT_EQ(local(2024, 12, 31, 23, 59, 59, 996000000).ConvertToString(0.01),
              QStringLiteral("2025-01-01 00:00:00.00"))
        << "rounding carries into the next day";
    // The last argument leaves the date out, and the text starts with the hour.
    EXPECT_EQ(t.ConvertToString(0.01, {}, true), QStringLiteral("14:07:09.25"));
    // In a caller's format %f stands for the rounded digits alone, so the format supplies its own
    // comma, and %% gives one percent sign.
    EXPECT_EQ(t.ConvertToString(0.001, QStringLiteral("%d.%m.%Y %H-%M-%S,%f %%")),
              QStringLiteral("05.03.2024 14-07-09,255 %"));
}

TEST_F(KuvTime, TextIntoACallersBuffer) {
    const CKuvTime t = local(2024, 3, 5, 14, 7, 9, 254600000);
    // The longest text has 10 + 1 + 8 + 1 + 6 = 26 characters, 27 with the closing zero.
    QChar buffer[32];
    ASSERT_EQ(t.ConvertToString(buffer, 32, 1e-6), 0);
    EXPECT_EQ(QString(buffer), QStringLiteral("2024-03-05 14:07:09.254600")) << "the finest text fits 32 characters";
    // The first character starts as x so that the check below can tell a cleared buffer from an
    // untouched one.
    QChar small[10] = {QLatin1Char('x')};
    EXPECT_EQ(t.ConvertToString(small, 10, 0.01), -1);
    EXPECT_EQ(small[0], QChar(0)) << "too small a buffer gets an empty text";
    char16_t wide[32];
    const char16_t format[] = u"%H:%M";
    ASSERT_EQ(t.ConvertToString(wide, 32, 1.0, format), 0);
    EXPECT_EQ(QString::fromUtf16(wide), QStringLiteral("14:07"));
}

TEST_F(KuvTime, DatesAreLocalAndRoundTrip) {
    const double date = kuv::oleDateFromFields(2024, 3, 5, 14, 7, 9.25);
    const CKuvTime t(date);
    EXPECT_EQ(t.ConvertToString(0.01), QStringLiteral("2024-03-05 14:07:09.25"));
    // The dates count days, so a tolerance of 1e-9 is a little under 0.1 ms.
    EXPECT_NEAR(t.GetDateLocal(), date, 1e-9);
    EXPECT_NEAR(double(t), date, 1e-9);
    EXPECT_NEAR(t.GetDateUTC(), date - 3.0 / 24, 1e-9);
    EXPECT_EQ(t.GetTime(), t.GetSeconds());
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetHour(), 14);
    EXPECT_EQ(t.GetDayOfWeek(), 3) << "a Tuesday; 1 is Sunday";
    EXPECT_EQ(CKuvTime::FromDateUTC(t.GetDateUTC()), t);
    EXPECT_EQ(CKuvTime(std::nan("")), CKuvTime()) << "no date: the zero time";
    EXPECT_EQ(CKuvTime(1e9), CKuvTime()) << "beyond year 9999";

    // The lambda lets the call's status be checked while now stays const.
    const double now = []{ double d = 0; EXPECT_EQ(ktGetCurrentTimeLocal(&d), 0); return d; }();
    // std::time gives whole seconds and is read after the other clock, hence the allowance of two
    // seconds. The three hours turn UTC into the fixture's zone.
    EXPECT_NEAR(now, kuv::oleDateFromUnix(double(std::time(nullptr))) + 3.0 / 24, 2.0 / 86400);
}

TEST_F(KuvTime, LocalToUtcFollowsDaylightSavingTime) {
    // Central European rules: UTC+1 in winter and UTC+2 from the last Sunday of March to the last
    // Sunday of October.
    setZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double summer = kuv::oleDateFromFields(2024, 7, 1, 12, 0, 0);
    const double winter = kuv::oleDateFromFields(2024, 1, 15, 12, 0, 0);
    // The offset is taken from the date being converted, not from today: two hours in July, one in
    // January.
    EXPECT_NEAR(ktTimeLocalToTimeUTC(summer), summer - 2.0 / 24, 1e-9);
    EXPECT_NEAR(ktTimeLocalToTimeUTC(winter), winter - 1.0 / 24, 1e-9);
    EXPECT_NEAR(ktTimeUTCToTimeLocal(ktTimeLocalToTimeUTC(summer)), summer, 1e-9);
    EXPECT_TRUE(std::isnan(ktTimeLocalToTimeUTC(std::nan(""))));
    EXPECT_EQ(ktTimeLocalToTimeUTC(1e9), 1e9) << "a date that cannot be converted comes back as it was";
}

TEST_F(KuvTime, ArithmeticComparisonAndRounding) {
    CKuvTime t(1000, 900000000);
    // 1000.9 s + 0.2 s passes a whole second, so the nanoseconds carry into the seconds. The exact
    // comparison also needs 0.2 to become exactly 200000000 ns.
    t += CKuvTimeSpan(0.2);
    EXPECT_EQ(t, CKuvTime(1001, 100000000));
    // The subtraction has to borrow: 1001.1 s - 1.5 s is 999 s and 600000000 ns.
    const CKuvTime earlier = t - CKuvTimeSpan(1.5);
    EXPECT_EQ(earlier, CKuvTime(999, 600000000));
    EXPECT_TRUE(earlier < t);
    EXPECT_TRUE(t >= earlier);
    EXPECT_FALSE(earlier >= t);
    EXPECT_EQ((t - earlier).GetTotalNanoseconds(), 1500000000);
    EXPECT_DOUBLE_EQ((earlier - t).GetTotalSeconds(), -1.5);
    EXPECT_EQ(CKuvTime(5, 2500000000u), CKuvTime(7, 500000000)) << "nanoseconds carry over";

    CKuvTime up = earlier;
    up.RoundSecondsUp();
    EXPECT_EQ(up, CKuvTime(1000));
    up.RoundSecondsUp();
    EXPECT_EQ(up, CKuvTime(1000)) << "a whole second stays";

    // Down means towards minus infinity, not towards zero, so -1.5 goes down to -2 and up to -1.
    // Whole values stay put both ways.
    struct {
        double seconds;
        double down, up;
    } spans[] = {{1.5, 1, 2}, {-1.5, -2, -1}, {3, 3, 3}, {0.1, 0, 1}};
    for (const auto& s : spans) {
        CKuvTimeSpan d(s.seconds), u(s.seconds);
        d.RoundSecondsDown();
        u.RoundSecondsUp();
        EXPECT_EQ(d.GetTotalSeconds(), s.down) << s.seconds;
        EXPECT_EQ(u.GetTotalSeconds(), s.up) << s.seconds;
    }
    EXPECT_TRUE(CKuvTimeSpan(0.1) < CKuvTimeSpan(1));
    EXPECT_EQ(CKuvTimeSpan(2, 500000000), CKuvTimeSpan(2.5));
    // A negative span keeps its nanoseconds positive and floors its seconds: -1.25 s is -2 s +
    // 0.75 s. Code that reads only GetSeconds gets -2, not -1.
    EXPECT_EQ(CKuvTimeSpan(-1.25).GetSeconds(), -2);
    EXPECT_EQ(CKuvTimeSpan(-1.25).GetNanoseconds(), 750000000u);
    EXPECT_EQ(CKuvTimeSpan(std::nan("")).GetTotalNanoseconds(), 0);
}

TEST_F(KuvTime, IsTheSixteenByteTimeFieldOfAHeader) {
    // The object is laid over raw bytes: seconds at offset 0, nanoseconds at 8 and a reserved word
    // at 12. Adding, widening or reordering fields in CKuvTime would break this.
    unsigned char field[16];
    const std::int64_t seconds = 1700000000;
    const std::uint32_t ns = 123456789, spare = 0xA5A5A5A5;
    std::memcpy(field, &seconds, 8);
    std::memcpy(field + 8, &ns, 4);
    std::memcpy(field + 12, &spare, 4);
    auto* t = reinterpret_cast<CKuvTime*>(field);
    EXPECT_EQ(t->GetSeconds(), seconds);
    EXPECT_EQ(t->GetNanoseconds(), ns);
    *t += CKuvTimeSpan(1.0);
    // The bytes are read back from the array, not through t, to show that the addition wrote into
    // the header field itself.
    std::int64_t back;
    std::memcpy(&back, field, 8);
    EXPECT_EQ(back, seconds + 1);
    std::uint32_t keptSpare;
    std::memcpy(&keptSpare, field + 12, 4);
    EXPECT_EQ(keptSpare, spare) << "the reserved word is left alone";
    // File times count steps of 100 ns. The large number is the Unix epoch on that scale, so the
    // 15 steps above it are 1500 ns.
    EXPECT_EQ(CKuvTime::FromFileTime(116444736000000000ull + 15), CKuvTime(0, 1500));
}
