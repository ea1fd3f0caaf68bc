// The spectrum family's readers of texts and values: on/off by type, the
// decimation texts, the output names of a help string and the choice words.
#include <SpectrumFamily.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::spectrum;

// The type picks the argument that counts: float types read the bits of value as a float,
// VT_KUV_LONG takes the integer, and the text types go by the text alone, so 7 with the text "0"
// is off. SwitchValue returns the sign, and IsOn holds for either sign.
TEST(SpectrumFamily, AnyNonzeroValueByItsTypeIsOn) {
    struct Case {
        std::int32_t value, type;
        const char* text;
        std::int32_t expected;
    };
    // Negative zero has a nonzero bit pattern and must still be off, so testing the raw word would
    // fail. 0.25 must give 1, so the float may not be truncated first. NaN and text that is no
    // number are off.
    const Case cases[] = {
        {floatBits(1.0f), VT_KUV_FLOAT, "", 1},
        {floatBits(-1.0f), VT_KUV_FLOAT, "", -1},
        {floatBits(0.0f), VT_KUV_FLOAT, "", 0},
        {floatBits(-0.0f), VT_KUV_FLOAT, "", 0},
        {floatBits(0.25f), VT_KUV_FLOAT_BAD, "", 1},
        {floatBits(std::numeric_limits<float>::quiet_NaN()), VT_KUV_FLOAT_UNCERTAIN, "", 0},
        {1, VT_KUV_LONG, "", 1},
        {-1, VT_KUV_LONG, "", -1},
        {256, VT_KUV_LONG, "", 1},   // a low byte of 0 is still on
        {0, VT_KUV_LONG, "", 0},
        {0, VT_KUV_TEXT, "1", 1},
        {0, VT_KUV_TEXT2, " -2,5 ", -1},
        {7, VT_KUV_TEXT, "0", 0},
        {7, VT_KUV_TEXT, "вкл", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " type " + std::to_string(c.type) + " " + c.text);
        EXPECT_EQ(SwitchValue(c.value, c.type, QString::fromUtf8(c.text)), c.expected);
        EXPECT_EQ(IsOn(c.value, c.type, QString::fromUtf8(c.text)), c.expected != 0);
    }
}

TEST(SpectrumFamily, DecimationTextsAndExponents) {
    // The exponent is log10 rounded to the nearest whole number: 30 gives 1.48 and so 1, 31.7
    // gives 1.501 and so 2, 0.5 gives -0.3 and so 0. Results outside 0 to 9 are refused, as with
    // 0.01 (-2) and 1e10 (10).
    const std::pair<const char*, std::optional<std::int32_t>> exponents[] = {
        {"1", 0}, {"10", 1}, {"100", 2}, {"1000", 3}, {"10000", 4}, {"30", 1}, {"31.7", 2}, {"3,2", 1},
        {" 100 ", 2}, {"0", std::nullopt}, {"-10", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt}, {"1e9", 9}, {"1e10", std::nullopt},
        {"0.5", 0}, {"0.01", std::nullopt},
    };
    for (const auto& [text, k] : exponents) EXPECT_EQ(DecimationExponent(QString::fromUtf8(text)), k) << text;
    EXPECT_EQ(DecimationText(0), QStringLiteral("1"));
    EXPECT_EQ(DecimationText(3), QStringLiteral("1000"));
    EXPECT_EQ(DecimationText(40), QStringLiteral("1000000000")) << "a stored exponent beyond 9 reads as 9";
    EXPECT_EQ(DecimationText(-2), QStringLiteral("1"));
    // NaN fails every comparison, so a plain clamp would let it through; here it has to become the
    // lower bound.
    EXPECT_EQ(ClampFloat(std::numeric_limits<float>::quiet_NaN(), 0.1f, 10.0f), 0.1f);
    EXPECT_EQ(ClampFloat(20.0f, 0.1f, 10.0f), 10.0f);
    EXPECT_EQ(ClampLong(-5, 50, 25000), 50);
}

TEST(SpectrumFamily, OutputNamesAreTheHelpStringsPieces) {
    // Empty pieces are dropped, yet blanks inside a piece belong to the name: " a ; b" keeps them
    // on both names.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"Спектр_1", {QStringLiteral("Спектр_1")}},
        {"a;b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a;;b;", {QStringLiteral("a"), QStringLiteral("b")}},
        {";;", {}},
        {" a ; b", {QStringLiteral(" a "), QStringLiteral(" b")}},
    };
    for (const auto& [help, names] : cases) EXPECT_EQ(SplitNames(QString::fromUtf8(help)), names) << help;
}

TEST(SpectrumFamily, ChoiceWordsCompareTrimmedAndFallBack) {
    const ChoiceWords words{"Прямоугольная", "Ханна", "Блэкмана-Харриса (4)"};
    EXPECT_EQ(words.size(), 3);
    EXPECT_EQ(words.find(QStringLiteral("Ханна")), 1);
    EXPECT_EQ(words.find(QStringLiteral(" Блэкмана-Харриса (4)")), 2);
    EXPECT_EQ(words.find(QStringLiteral("ханна")), -1) << "case counts";
    EXPECT_EQ(words.find(QString()), -1);
    EXPECT_EQ(words.match(QStringLiteral("x"), 2, 1), 1) << "fallback";
    EXPECT_EQ(words.match(QStringLiteral("x"), 2, -1), 2) << "a negative fallback keeps the value";
    // get takes the index by reference and corrects it in place, so the caller's stored value is
    // repaired along with the word returned.
    std::int32_t index = 7;
    EXPECT_EQ(words.get(index, 1), QStringLiteral("Ханна"));
    EXPECT_EQ(index, 1) << "an index outside the list is reset";
    index = -3;
    EXPECT_EQ(words.get(index, 99), QStringLiteral("Блэкмана-Харриса (4)")) << "a fallback beyond the list stays inside";
    // An empty list has no entry to fall back to, so even index 0 must yield an empty string.
    const ChoiceWords none;
    std::int32_t i = 0;
    EXPECT_EQ(none.get(i, 0), QString());
}
