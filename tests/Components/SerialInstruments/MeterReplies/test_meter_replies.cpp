// Reply lines of the meters and the PSH-3610 read as scanf's "%f" and "%d"
// would in the C locale, also under a Russian locale; what a float cannot
// hold, or no number at all, reads as nothing.
#include <MeterReplies.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>

using namespace kuvserial;

namespace {

// Makes the comma the decimal separator for the guard's scope. The destructor also runs when an
// ASSERT returns early, so later tests in the process are back in "C".
struct RussianNumbers {
    RussianNumbers() { std::setlocale(LC_ALL, "ru_RU.UTF-8"); }
    ~RussianNumbers() { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST(MeterReplies, FloatsAreReadInTheCLocale) {
    RussianNumbers ru;
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // 1e39 has a plain number's form but lies above the largest float, about 3.4e38, so it must
    // read as nothing and not as infinity.
    const Case cases[] = {
        {"+1.234567E-03", 1.234567e-3f},
        {"+1.23456789E+00\r", 1.23456789f},
        {"  -0.5 V", -0.5f},
        {"12,5", 12.0f},   // the comma ends the number
        {"1e39", std::nullopt},
        {"nan", std::nullopt},
        {"-inf", std::nullopt},
        {"", std::nullopt},
        {"OK", std::nullopt},
        {"\x13\xff#1.0", std::nullopt},   // a stray prefix is no number
    };
    for (const Case& c : cases) {
        const auto got = scanFloat(QString::fromLatin1(c.text));
        // Stops here on a mismatch, because the next line dereferences both optionals.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got) EXPECT_FLOAT_EQ(*got, *c.value) << c.text;
        // The same text with a line feed added goes through the whole-line reader; here just the
        // presence of a value is compared.
        const auto line = readMeterReply(QByteArray(c.text) + '\n');
        EXPECT_EQ(line.has_value(), c.value.has_value()) << c.text;
    }
}

TEST(MeterReplies, IntegersStayWithin32Bits) {
    EXPECT_EQ(scanInt(QStringLiteral(" 1\n")), 1);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int literal.
    EXPECT_EQ(scanInt(QStringLiteral("-2147483648")), std::int32_t(-2147483647 - 1));
    EXPECT_EQ(scanInt(QStringLiteral("2147483648")), std::nullopt);
    // Twenty digits overflow 64 bits too, so a reader that narrows a wider integer afterwards
    // would not be enough.
    EXPECT_EQ(scanInt(QStringLiteral("99999999999999999999")), std::nullopt);
    EXPECT_EQ(scanInt(QStringLiteral("+")), std::nullopt);
    // Reading stops at the point, which leaves 0.
    EXPECT_EQ(scanInt(QStringLiteral("0.000")), 0);
}

TEST(MeterReplies, TheSevenStatusAnswersAndTheEndOfALine) {
    const PshAnswer::Kind kinds[] = {PshAnswer::MeasuredVoltage, PshAnswer::MeasuredCurrent, PshAnswer::CurrentSetting,
                                     PshAnswer::VoltageSetting,  PshAnswer::Flag,            PshAnswer::OvpLevel,
                                     PshAnswer::Flag};
    for (int i = 0; i < 7; ++i) {
        const PshAnswer a = readPshAnswer(i, QStringLiteral("1.5"));
        EXPECT_EQ(a.kind, kinds[i]) << i;
        EXPECT_EQ(a.last, i == 6) << i;
        ASSERT_TRUE(a.value) << i;
        // The flag answers, at 4 and 6, are read as integers, so "1.5" gives 1 there and 1.5
        // elsewhere.
        EXPECT_FLOAT_EQ(*a.value, a.kind == PshAnswer::Flag ? 1.0f : 1.5f) << i;
    }
    EXPECT_EQ(readPshAnswer(7, QStringLiteral("1")).kind, PshAnswer::Beyond);
    EXPECT_EQ(readPshAnswer(-1, QStringLiteral("1")).kind, PshAnswer::Beyond);
    EXPECT_FALSE(readPshAnswer(0, QStringLiteral("junk")).value);

    EXPECT_EQ(meterLineCheck(QByteArray("1.0")), ReplyScan::More);
    // A carriage return alone does not end a line; the line feed does.
    EXPECT_EQ(meterLineCheck(QByteArray("1.0\r")), ReplyScan::More);
    EXPECT_EQ(meterLineCheck(QByteArray("1.0\r\n")), ReplyScan::Complete);
}
