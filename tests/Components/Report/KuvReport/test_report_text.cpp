// The report's value table and text functions without a component: number
// formats, texts, arrays, variable-list lines, marker filling and removal, and
// the file-name rules.
#include <ReportText.h>
#include <ReportValues.h>

#include <gtest/gtest.h>

#include <bit>
#include <set>

using namespace kuv::report;

namespace {

// RecordValue takes each number as a 32-bit word; a float is handed over as its bit pattern, not
// converted to an integer.
std::int32_t bits(float f) { return std::bit_cast<std::int32_t>(f); }

QString valueOf(const ValueTable& t, const char* name) {
    const QString* v = t.find(QString::fromUtf8(name));
    return v ? *v : QStringLiteral("<none>");
}

// Keeps the table's own order, which lets the tests see whether an entry was replaced in place or
// appended.
QStringList names(const ValueTable& t) {
    QStringList out;
    for (const ReportVariable& v : t.entries()) out << v.name;
    return out;
}

} // namespace

TEST(ReportValues, NumbersFollowPrecisionDelimiterAndZeroText) {
    // Type 0 is an integer and ignores the precision: -17 with precision 3 stays "-17". Type 1 is
    // a float: 2.5 with precision 0 gives "2", the tie going to the even digit. An empty delimiter
    // means a comma. The zero text replaces a word whose bits are all zero, so -0.0, with its sign
    // bit set, is formatted as a number.
    struct Case {
        std::int32_t word, type, precision;
        const char* delimiter;
        const char* zero;
        const char* expected;
    } cases[] = {
        {bits(3.14159f), 1, 2, "", "", "3,14"},
        {bits(3.14159f), 1, 2, ",", "", "3,14"},
        {bits(3.14159f), 1, 2, ".", "", "3.14"},
        {bits(2.5f), 1, 0, ",", "", "2"},
        {bits(-1.25f), 1, 6, ".", "", "-1.250000"},
        {0, 0, 2, ",", "", "0"},
        {0, 0, 2, ",", "-", "-"},
        {0, 1, 2, ",", "0.0", "0,0"},          // the delimiter applies to the zero text too
        {bits(-0.0f), 1, 1, ",", "x", "-0,0"}, // a negative zero is a number
        {-17, 0, 3, ".", "-", "-17"},
        {bits(1234.5f), 1, 9, ".", "", "1234.500000000"},   // a loaded precision is not clamped
    };
    for (const Case& c : cases) {
        ValueTable t;
        t.RecordValue(QStringLiteral("v"), c.word, c.type, {c.precision, QString::fromUtf8(c.delimiter), QString::fromUtf8(c.zero)});
        EXPECT_EQ(valueOf(t, "v"), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(ReportValues, TextsNamesAndReplacementInPlace) {
    ValueTable t;
    const NumberFormat f;
    // Type 4 carries its text in the name, as value, "&", name: "25&Temp" stores "25" under Temp.
    // Without an "&" the whole is the name and the value is empty, as for Alone.
    t.RecordValue(QStringLiteral("25&Temp"), 0, 4, f);
    t.RecordValue(QStringLiteral("Alone"), 0, 4, f);
    t.RecordValue(QString(), 5, 0, f);                 // no name: nothing
    t.RecordValue(QStringLiteral("x"), 5, 7, f);       // other types: nothing
    // RecordText drops each "&" from the name, so "&Te&mp" is Temp: its 25 becomes 26 and it keeps
    // its first place in the table.
    t.RecordText(QStringLiteral("&Te&mp"), QStringLiteral("26"));
    t.RecordValue(QStringLiteral("a&b&c"), 0, 4, f);   // split at the first "&"
    EXPECT_EQ(names(t), (QStringList{QStringLiteral("Temp"), QStringLiteral("Alone"), QStringLiteral("b&c")}));
    EXPECT_EQ(valueOf(t, "Temp"), QStringLiteral("26"));
    EXPECT_EQ(valueOf(t, "Alone"), QString());
    EXPECT_EQ(valueOf(t, "b&c"), QStringLiteral("a"));
    t.RecordValue(QStringLiteral("temp"), 1, 0, f);    // names are case-sensitive
    // Temp, Alone, b&c and temp: the unnamed value and the one of type 7 left no entry.
    EXPECT_EQ(t.size(), 4u);
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.find(QStringLiteral("Temp")), nullptr);
}

TEST(ReportValues, ArraysReplaceOnlyTheirOwnNumberedEntries) {
    ValueTable t;
    const NumberFormat f{1, QStringLiteral("."), QString()};
    // Three names that resemble entries of array x but are not a number followed by "_x"; removing
    // the array's entries must leave them alone.
    t.Store(QStringLiteral("a_xy"), QStringLiteral("keep"));
    t.Store(QStringLiteral("x_1"), QStringLiteral("keep"));
    t.Store(QStringLiteral("12_xx"), QStringLiteral("keep"));
    const float three[] = {1.0f, 2.0f, 3.0f};
    t.RemoveArrayEntries(QStringLiteral("x"));
    t.RecordFloatArray(three, 3, QStringLiteral("x"), f);
    // Elements are numbered from 1 and placed before the array's name. The plain name x follows
    // them and holds the last element, here 3.0.
    EXPECT_EQ(names(t), (QStringList{QStringLiteral("a_xy"), QStringLiteral("x_1"), QStringLiteral("12_xx"),
                                     QStringLiteral("1_x"), QStringLiteral("2_x"), QStringLiteral("3_x"),
                                     QStringLiteral("x")}));
    EXPECT_EQ(valueOf(t, "x"), QStringLiteral("3.0"));
    const float two[] = {7.0f, 8.0f};
    t.RemoveArrayEntries(QStringLiteral("x"));
    t.RecordFloatArray(two, 2, QStringLiteral("x"), f);
    // The plain x is not among the removed entries, so it keeps its place and now stands before
    // the new 1_x and 2_x. Without the removal, 3_x would have stayed with its old value from the
    // longer array.
    EXPECT_EQ(names(t), (QStringList{QStringLiteral("a_xy"), QStringLiteral("x_1"), QStringLiteral("12_xx"),
                                     QStringLiteral("x"), QStringLiteral("1_x"), QStringLiteral("2_x")}));
    EXPECT_EQ(valueOf(t, "x"), QStringLiteral("8.0"));
    EXPECT_EQ(valueOf(t, "2_x"), QStringLiteral("8.0"));

    const QString words[] = {QStringLiteral("alpha"), QStringLiteral("v&w")};
    t.RecordTextArray(words, 2, QStringLiteral("s"), f);
    EXPECT_EQ(valueOf(t, "1_s"), QStringLiteral("alpha"));
    // The element "v&w" goes in as "v&w&2_s" and is split at the first "&", which leaves the value
    // v under the name "w&2_s". The plain name s is changed in the same way.
    EXPECT_EQ(valueOf(t, "w&2_s"), QStringLiteral("v"));   // an element with "&" splits like any text
    EXPECT_EQ(valueOf(t, "w&s"), QStringLiteral("v"));
    const std::size_t before = t.size();
    // A null pointer or a count of 0 adds nothing, not even the plain name y.
    t.RecordFloatArray(nullptr, 3, QStringLiteral("y"), f);
    t.RecordFloatArray(three, 0, QStringLiteral("y"), f);
    EXPECT_EQ(t.size(), before);
}

TEST(ReportValues, VariableListLines) {
    ValueTable t;
    const NumberFormat f{2, QStringLiteral(","), QString()};
    // A line counts only if it starts with "&", so "plain" is skipped. A value within a pair of
    // quotes is text; anything else is read as a number with a dot and written in the given
    // format, 3.5 becoming "3,50". Hence an unclosed quote, a single quote or a bare word gives
    // "0,00", while an empty pair gives an empty text.
    t.AddValuesFromText(QStringLiteral("&n\t3.5\n&t\t\"abc\"\n&q\t\"abc\nplain\t4\n\n&bad\n&after\t1\t\"ignored\"\n"
                                       "&word\tabc\n&one\t\"\n&e\t\"\""),
                        f);
    EXPECT_EQ(valueOf(t, "n"), QStringLiteral("3,50"));
    EXPECT_EQ(valueOf(t, "t"), QStringLiteral("abc"));
    EXPECT_EQ(valueOf(t, "q"), QStringLiteral("0,00"));
    EXPECT_EQ(valueOf(t, "plain"), QStringLiteral("<none>"));
    EXPECT_EQ(valueOf(t, "bad"), QString()) << "a line without a value gives an empty value";
    EXPECT_EQ(valueOf(t, "after"), QStringLiteral("1,00")) << "the lines after it are recorded";
    EXPECT_EQ(valueOf(t, "word"), QStringLiteral("0,00"));
    EXPECT_EQ(valueOf(t, "one"), QStringLiteral("0,00"));
    EXPECT_EQ(valueOf(t, "e"), QString());
}

TEST(ReportText, FillingAndLeftoverMarkers) {
    // A value holding its own marker is inserted once; later variables are still filled in it.
    const std::vector<ReportVariable> values{{QStringLiteral("S"), QStringLiteral("&S/&&A/&")},
                                             {QStringLiteral("A"), QStringLiteral("5")}};
    // Values are applied in list order. S puts in "&S/&&A/&" and is not searched for again; A then
    // fills its marker everywhere, also inside the inserted text, which leaves "&S/&5". The order
    // of the list therefore matters.
    EXPECT_EQ(FillMarkers(QStringLiteral("&A/& and &A/&, &S/&"), values), QStringLiteral("5 and 5, &S/&5"));
    // A marker runs from the nearest "&" before a "/&", so "&&x/&" loses only "&x/&" and its first
    // "&" stays. An empty name counts as a marker too.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x &B/& y", "x - y"},
        {"A & B &x/&", "A & B -"},                  // a stray "&" stays, the marker goes
        {"a & b", "a & b"},
        {"&a/& tail &", "- tail &"},
        {"&/&", "-"},
        {"&a\nb/& &c/&", "&a\nb/& -"},               // no marker across a line break
        {"&&x/&", "&-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveLeftoverMarkers(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The last argument chooses between the first marker only and all of them. Inserted text is
    // not searched again; otherwise a replacement holding its own marker, as here, would never
    // come to an end.
    EXPECT_EQ(ReplaceMarker(QStringLiteral("&c/& &c/&"), QStringLiteral("c"), QStringLiteral("&c/&!"), false),
              QStringLiteral("&c/&! &c/&"));
    EXPECT_EQ(ReplaceMarker(QStringLiteral("&c/& &c/&"), QStringLiteral("c"), QStringLiteral("&c/&"), true),
              QStringLiteral("&c/& &c/&"));
}

TEST(ReportText, FileNamesUseTheNamesLastDot) {
    // Only a dot after the last separator counts, whether that is a backslash or a slash, and the
    // extension keeps its case. A name ending in a dot has an extension, though an empty one.
    EXPECT_EQ(FileExtension(QStringLiteral("C:\\data.old\\t.txt")), QStringLiteral("txt"));
    EXPECT_EQ(FileExtension(QStringLiteral("report.TXT")), QStringLiteral("TXT"));
    EXPECT_EQ(FileExtension(QStringLiteral("a.tar.html")), QStringLiteral("html"));
    EXPECT_EQ(FileExtension(QStringLiteral("C:\\my.dir\\report")), QString());
    EXPECT_EQ(FileExtension(QStringLiteral("/tmp/x.y/t.dtu")), QStringLiteral("dtu"));
    EXPECT_FALSE(HasExtension(QStringLiteral("C:\\my.dir\\report")));
    EXPECT_TRUE(HasExtension(QStringLiteral("C:\\dir\\report.")));

    // Numbering starts at (2) and goes up until the name is free: with report(2).txt taken, the
    // result is report(3).txt. The number goes before the last dot, or at the end if there is no
    // extension. The lookup is passed in, so no file is needed.
    std::set<QString> present{QStringLiteral("C:\\r\\report(2).txt")};
    auto exists = [&](const QString& p) { return present.count(p) != 0; };
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("C:\\r\\report.txt"), exists), QStringLiteral("C:\\r\\report(3).txt"));
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("C:\\r\\a.b.txt"), exists), QStringLiteral("C:\\r\\a.b(2).txt"));
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("C:\\my.dir\\report"), exists), QStringLiteral("C:\\my.dir\\report(2)"));
}

TEST(ReportText, RelativePathsAgainstTheCurrentDirectory) {
    // Each leading ".." takes one folder off the current directory, and those beyond the root are
    // dropped: four of them from C:\A\B end at C:\x.txt. A bare file name is joined to the
    // directory, while "t\a.txt", absolute paths and an empty string come back unchanged.
    const QString cur = QStringLiteral("C:\\A\\B");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"..\\t\\a.txt", "C:\\A\\t\\a.txt"},
        {"a.txt", "C:\\A\\B\\a.txt"},
        {"t\\a.txt", "t\\a.txt"},
        {"..\\..\\..\\..\\x.txt", "C:\\x.txt"},
        {"D:\\x\\y.txt", "D:\\x\\y.txt"},
        {"/tmp/y.txt", "/tmp/y.txt"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(QString::fromUtf8(c.in), cur), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReportText, ScriptStringsDoubleEveryQuote) {
    // Only the quotes inside are doubled; the enclosing ones are not added, so the caller has to
    // supply them.
    EXPECT_EQ(ScriptString(QStringLiteral("C:\\a\"b\".doc")), QStringLiteral("C:\\a\"\"b\"\".doc"));
    EXPECT_TRUE(HasForbiddenNameChar(QStringLiteral("a?b")));
    // The check is meant for a bare file name, not a path: a backslash is forbidden, while spaces,
    // dots and Cyrillic letters pass.
    EXPECT_TRUE(HasForbiddenNameChar(QStringLiteral("a\\b")));
    EXPECT_FALSE(HasForbiddenNameChar(QStringLiteral("отчет 1.txt")));
}
