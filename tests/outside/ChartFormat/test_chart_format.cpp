/*
 * Checks the chart read-out formatter against the C library and pins down what it refuses.
 * Accepted templates are rendered by RenderReadout and by snprintf and must agree, while refused
 * ones must come back unchanged.
 */
#include <ChartFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kuv::chart {
namespace {

// The accepted conversions render as the C library would.
TEST(ChartFormat, AcceptedConversionsMatchTheCLibrary) {
    struct Case { const char* format; double value; };
    const Case cases[] = {
        {"X = %f Hz", 1234.5678},    {"%.0f", 2.5},        {"%.3f", -0.0004},   {"%10.2f|", 3.14159},
        {"%-8.1f|", 2.25},           {"%+.2f", 1.0},       {"% .2f", 1.0},      {"%08.3f", -1.5},
        {"%g", 1e6},                 {"%g", 0.0001234},    {"%.3g", 123456.0},  {"%.0g", 0.5},
        {"%e", 12345.678},           {"%.2e", -0.000123},  {"%d", 42.9},        {"%d", -42.9},
        {"%02d", 7},                 {"%0.2d", 7},         {"% 2d", 9},         {"% 02d", 7},
        {"%5d|", -12},               {"%-5d|", 12},        {"100%% of %d", 3},  {"Угол = %.1f°", 45.25},
    };
    for (const Case& c : cases) {
        char expected[128];
        // A 'd' anywhere in the template selects the int argument, so a %f case must not have that
        // letter in its plain text. The cast cuts towards zero: -42.9 becomes -42.
        if (std::strchr(c.format, 'd'))
            std::snprintf(expected, sizeof expected, c.format, int(c.value));
        else
            std::snprintf(expected, sizeof expected, c.format, c.value);
        EXPECT_EQ(RenderReadout(QString::fromUtf8(c.format), c.value), QString::fromUtf8(expected)) << c.format;
    }
}

TEST(ChartFormat, SeveralValuesAndMissingOnes) {
    const double t[] = {9, 7, 3, 2026, 12, 27};
    EXPECT_EQ(RenderReadout("%d:%02d:%02d %d/%02d/%02d", t), "9:07:03 2026/12/27");
    // The span holds only one value, so the second conversion prints zero.
    EXPECT_EQ(RenderReadout("%f %f", std::span<const double>(t, 1)), "9.000000 0.000000");
    EXPECT_EQ(RenderReadout("%.2f", NAN), "nan");
    // The width applies to infinities too: "-inf" is padded to five places.
    EXPECT_EQ(RenderReadout("%5.1f|", -INFINITY), " -inf|");
}

// Anything outside the accepted set is shown as it stands and never formatted.
TEST(ChartFormat, OtherConversionsAreText) {
    for (const char* text : {"%s", "%n", "%x", "%p", "%*d", "%.*f", "%123f", "%.100f", "%ld", "%", "a %", "%lf", "%c"}) {
        EXPECT_FALSE(ReadoutFormat::parse(text).has_value()) << text;
        EXPECT_EQ(RenderReadout(text, 1.0), QString::fromLatin1(text)) << text;
    }
    // Text without conversions is a valid template, unlike the refused ones above, for which
    // parse() returns nothing.
    const auto plain = ReadoutFormat::parse("no conversions");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->conversions(), 0);
}

} // namespace
} // namespace kuv::chart
