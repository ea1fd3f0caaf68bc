// The digit logic of the liquid-crystal indicator: segments, places and change flags.
#include <LcdDigits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace kuv::lcd;

namespace {

// Joins the characters of the places in use, index 0 first. The length comes from the count held
// in d, so that count must lie within the array; a fraction count of 0 gives an empty string.
std::string places(const Digits& d, bool fraction) {
    std::string s;
    const int n = fraction ? d.fractionCount : d.integerCount;
    for (int i = 0; i < n; ++i) s += char((fraction ? d.fraction : d.integer)[i].unicode());
    return s;
}

// Turns the change flags into text that lines up with places(): a bool added to '0' gives '0' or
// '1', so a change in the first of two places reads "10".
std::string flags(const Digits& d, bool fraction) {
    std::string s;
    const int n = fraction ? d.fractionCount : d.integerCount;
    for (int i = 0; i < n; ++i) s += char('0' + (fraction ? d.fractionChanged : d.integerChanged)[i]);
    return s;
}

} // namespace

TEST(LcdDigits, SegmentTable) {
    struct Case { char ch; std::set<int> lit; };
    const Case cases[] = {
        {'0', {0, 1, 2, 3, 4, 5, 6, 7}},
        {'1', {2, 3, 10}},
        {'2', {0, 1, 2, 4, 5, 6, 11, 12}},
        {'3', {0, 1, 2, 3, 4, 5, 11, 12}},
        {'4', {2, 3, 7, 11, 12}},
        {'5', {0, 1, 3, 4, 5, 7, 11, 12}},
        {'6', {0, 1, 3, 4, 5, 6, 7, 11, 12}},
        {'7', {0, 1, 2, 3}},
        {'8', {0, 1, 2, 3, 4, 5, 6, 7, 11, 12}},
        {'9', {0, 1, 2, 3, 4, 5, 7, 11, 12}},
        {'*', {8, 9, 10, 11, 12, 14, 15}},
        {'-', {11, 12}},
        {'.', {}},
        {'n', {}},
        {' ', {}},
    };
    for (const Case& c : cases) {
        // Runs from one below the first segment up to kSegmentCount itself, so that the indexes at
        // both borders are asked too; -1 is in none of the sets and must answer unlit.
        for (int s = -1; s <= kSegmentCount; ++s)
            EXPECT_EQ(SegmentLit(s, QLatin1Char(c.ch)), c.lit.count(s) == 1) << "'" << c.ch << "' segment " << s;
        EXPECT_EQ(OtherDiagonalLit(QLatin1Char(c.ch)), c.ch == '*') << c.ch;
    }
}

TEST(LcdDigits, CountsClampToTheTables) {
    // The two clamps differ at the low end: a stored 0 becomes one integer place but no fraction
    // place. At the high end both stop at 6.
    struct Case { std::int32_t stored; int integer; int fraction; };
    const Case cases[] = {
        {-2147483647 - 1, 1, 0}, {-1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {3, 3, 3}, {6, 6, 6}, {7, 6, 6}, {2147483647, 6, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampIntegerCount(c.stored), c.integer) << c.stored;
        EXPECT_EQ(ClampFractionCount(c.stored), c.fraction) << c.stored;
    }
}

TEST(LcdDigits, UpdatesPlacesAndFlagsChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Step { float value; const char* integer; const char* fraction; const char* intFlags; const char* fracFlags; };
    struct Case { const char* what; int ni, nf; std::vector<Step> steps; };
    // The steps of a case run on one Digits object, so flags compare with the step before: 5.25 to
    // 5.75 turns "25" into "75", which flags only the first fraction place, "10". Digits come from
    // the rounded text: 0.96 with one fraction place reads 1.0, so the integer places show 001.
    const std::vector<Case> cases = {
        {"a moving fraction, then a moving last integer place", 3, 2,
         {{5.25f, "005", "25", "111", "11"}, {5.75f, "005", "75", "000", "10"}, {6.75f, "006", "75", "001", "00"}}},
        {"negative below 100: the first place shows the sign", 3, 2, {{-5.25f, "-05", "25", "111", "11"}}},
        {"negative with every place used", 3, 2, {{-123.4f, "123", "40", "111", "11"}}},
        {"steady negative below 10 re-flags the first place", 2, 1,
         {{-5.0f, "-5", "0", "11", "1"}, {-5.0f, "-5", "0", "10", "0"}, {-5.0f, "-5", "0", "10", "0"}}},
        {"no fraction places: rounded by the format", 3, 0, {{5.6f, "006", "", "111", ""}}},
        {"integer part from the rounded text", 3, 1, {{0.96f, "001", "0", "111", "1"}}},
        {"more integer digits than places: the leading ones", 3, 2, {{1234567.0f, "123", "00", "111", "11"}}},
        {"six and six", 6, 6, {{654321.5f, "654321", "500000", "111111", "111111"}}},
        {"zero", 1, 2, {{0.0f, "0", "00", "1", "11"}}},
        {"the largest float", 6, 6, {{3.4028235e38f, "340282", "000000", "111111", "111111"}}},
        {"not a number shows dashes", 3, 2, {{5.25f, "005", "25", "111", "11"}, {nan, "---", "--", "111", "11"},
                                             {nan, "---", "--", "000", "00"}, {1.5f, "001", "50", "111", "11"}}},
        {"infinities show dashes", 6, 6, {{inf, "------", "------", "000000", "000000"},
                                          {-inf, "------", "------", "000000", "000000"}}},
    };
    for (const Case& c : cases) {
        // A fresh object per case already shows dashes. That is why a finite first value flags
        // every place, while an infinity, which is drawn as dashes again, flags none.
        Digits d;
        d.integerCount = c.ni;
        d.fractionCount = c.nf;
        int n = 0;
        for (const Step& s : c.steps) {
            d.update(s.value);
            const std::string at = std::string(c.what) + ", step " + std::to_string(n++);
            EXPECT_EQ(places(d, false), s.integer) << at;
            EXPECT_EQ(places(d, true), s.fraction) << at;
            EXPECT_EQ(flags(d, false), s.intFlags) << at;
            EXPECT_EQ(flags(d, true), s.fracFlags) << at;
        }
    }
}

// Leaves the counts at their initial 3 and 2 places. Going back to dashes replaces digits, yet
// reset() must leave the flags clear instead of reporting those places as changed.
TEST(LcdDigits, ResetShowsDashesAndClearsFlags) {
    Digits d;
    d.update(12.5f);
    d.reset();
    EXPECT_EQ(places(d, false), "---");
    EXPECT_EQ(places(d, true), "--");
    EXPECT_EQ(flags(d, false), "000");
    EXPECT_EQ(flags(d, true), "00");
    d.update(-1.0f);     // "-01": the sign place is flagged for its "0", then shows "-"
    EXPECT_EQ(places(d, false), "-01");
    EXPECT_EQ(flags(d, false), "111");
}

TEST(LcdDigits, CountsOutsideTheTablesNeverLeaveThem) {
    Digits d;
    d.integerCount = 40;
    d.fractionCount = -3;
    d.update(123.25f);
    // A count of 40 is held to the six places of the table, so 123.25 fills them as 000123. The
    // array is read directly because places() would go by the stored counts.
    for (int i = 0; i < kMaxPlaces; ++i) EXPECT_EQ(d.integer[i], QLatin1Char("000123"[i])) << i;
}
