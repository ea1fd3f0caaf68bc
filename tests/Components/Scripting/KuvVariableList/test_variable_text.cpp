// The variable list as text: a variable's line found only as a whole first field,
// replacement in place, appending, values of the data input by type, array
// element names, the lines of a list file, and the many-lines editor agreeing
// with line-by-line setting.
#include <VariableText.h>

#include <kuv/variant.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::varlist;

namespace {

// One row of the table for setting a variable: the list before, the name and value to set, and the
// whole text expected after it. The label is printed when a check fails.
struct SetCase {
    const char* what;
    QString list;
    QString name;
    QString value;
    QString expected;
};

TEST(VariableText, SetLineMatchesAWholeNameAtALineStart) {
    const std::vector<SetCase> cases = {
        {"an empty list gets the line", "", "&speed", "5", "&speed\t5\n"},
        {"the value is replaced in place, the order kept", "&a\t1\n&speed\t5\n&b\t2\n", "&speed", "7",
         "&a\t1\n&speed\t7\n&b\t2\n"},
        {"the first line of the name", "&x\t1\n&x\t2\n", "&x", "9", "&x\t9\n&x\t2\n"},
        // The name of a longer name's line does not match it: "&a" gets a line of its own.
        {"a name inside a longer name", "&ab\t1\n", "&a", "5", "&ab\t1\n&a\t5\n"},
        {"a name inside a value", "&x\t&a\n", "&a", "5", "&x\t&a\n&a\t5\n"},
        {"a name at the end of another name", "x&a\t1\n", "&a", "5", "x&a\t1\n&a\t5\n"},
        {"a line without a tab is no variable", "&a\n", "&a", "5", "&a\n&a\t5\n"},
        {"a last line without a line feed keeps its value to the end", "&b\t1\n&a\t2", "&a", "33", "&b\t1\n&a\t33"},
        {"an unended last line is ended before a new line", "&b\t1", "&a", "2", "&b\t1\n&a\t2\n"},
        {"an empty value", "&a\t1\n", "&a", "", "&a\t\n"},
        {"tabs and line feeds become blanks", "", "&a\tb", "1\n&c\t2", "&a b\t1 &c 2\n"},
        {"a case that differs is another name", "&A\t1\n", "&a", "2", "&A\t1\n&a\t2\n"},
    };
    // Each case runs through SetLine and through ListEditor, so the two cannot drift apart. In the
    // case with tabs in its name and value, "1\n&c\t2" becomes "1 &c 2"; kept as it is, it would
    // add a second variable "&c".
    for (const SetCase& c : cases) {
        // SetLine changes the string it is given, so it works on a copy and the case's own list is
        // left for the editor.
        QString list = c.list;
        EXPECT_TRUE(SetLine(list, c.name, c.value)) << c.what;
        EXPECT_EQ(list, c.expected) << c.what;
        // The many-lines editor gives the same text.
        ListEditor editor(c.list);
        EXPECT_TRUE(editor.set(c.name, c.value)) << c.what;
        EXPECT_EQ(editor.text(), c.expected) << c.what;
    }
    QString list = QStringLiteral("&a\t1\n");
    // An empty name is refused and the text stays as it was, which lets callers pass on the empty
    // result of ArrayElementName.
    EXPECT_FALSE(SetLine(list, QString(), QStringLiteral("1"))) << "an empty name sets nothing";
    EXPECT_EQ(list, QStringLiteral("&a\t1\n"));
}

TEST(VariableText, FindLineAndValueOf) {
    const QString list = QStringLiteral("&ab\t1\nx&a\t2\n&a\t3\n&c\t");
    // The result is the offset where the line starts, 12 here: "&ab\t1\n" and "x&a\t2\n" take six
    // characters each, and neither counts as a line of "&a".
    EXPECT_EQ(FindLine(list, QStringLiteral("&a")), list.indexOf(QStringLiteral("&a\t3")));
    EXPECT_EQ(ValueOf(list, QStringLiteral("&a")), QStringLiteral("3"));
    EXPECT_EQ(ValueOf(list, QStringLiteral("&ab")), QStringLiteral("1"));
    // "&c" has its tab but nothing after it, so it is found with an empty value, while the missing
    // "&b" below gives no value at all.
    EXPECT_EQ(ValueOf(list, QStringLiteral("&c")), QString());
    EXPECT_EQ(ValueOf(list, QStringLiteral("&b")), std::nullopt);
    EXPECT_EQ(FindLine(list, QString()), -1);
}

TEST(VariableText, TheListIsBounded) {
    // One long line without a tab, so it is no variable. With its line feed it leaves 9
    // characters; "&a\t1\n" takes 5 of them, and 4 remain.
    QString list(kMaxListChars - 10, QLatin1Char('x'));
    list += QLatin1Char('\n');
    EXPECT_TRUE(SetLine(list, QStringLiteral("&a"), QStringLiteral("1")));
    const QString full = list;
    // The new line would need 10 characters where 4 are left. The longer value for "&a" below
    // would add 8 and is refused for the same reason.
    EXPECT_FALSE(SetLine(list, QStringLiteral("&bbb"), QStringLiteral("1234"))) << "it would pass the limit";
    EXPECT_FALSE(SetLine(list, QStringLiteral("&a"), QStringLiteral("123456789")));
    EXPECT_EQ(list, full) << "a refused line changes nothing";
    ListEditor editor(full);
    EXPECT_FALSE(editor.set(QStringLiteral("&bbb"), QStringLiteral("1234")));
    // A value of the same length still fits in a nearly full list, and a success after a refusal
    // leaves the count of refused lines at 1.
    EXPECT_TRUE(editor.set(QStringLiteral("&a"), QStringLiteral("2")));
    EXPECT_EQ(editor.refused(), 1u);
    EXPECT_EQ(editor.text().size(), full.size());
}

// One input on the data contact: its text, its word and its type code. An expected value of
// nullopt means that the input sets no variable.
struct ValueCase {
    const char* what;
    QString text;
    std::int32_t word;
    std::int32_t type;
    std::optional<std::pair<QString, QString>> expected;   // name, value
};

TEST(VariableText, ValuesOfTheDataInput) {
    using P = std::pair<QString, QString>;
    // Type 0 is a long and type 1 a float, both in the word; type 4 is a text, whose value comes
    // from the string so that the word does not matter. Types 5 and 7 give nothing even with a "&"
    // present.
    const std::vector<ValueCase> cases = {
        {"a long from the first &", "x&speed", 5, 0, P{"&speed", "5"}},
        {"a negative long", "&n", -12, 0, P{"&n", "-12"}},
        {"the name runs to the end, later & included", "a&b&c", 1, 0, P{"&b&c", "1"}},
        {"a float as %f", "&f", floatBits(2.5f), 1, P{"&f", "2.500000"}},
        {"a small float", "&f", floatBits(-0.001f), 1, P{"&f", "-0.001000"}},
        {"a text: value before the &", "12.7&temp", 0, 4, P{"&temp", "12.7"}},
        {"a text with an empty value", "&temp", 0, 4, P{"&temp", ""}},
        {"no & sets nothing", "speed", 5, 0, std::nullopt},
        {"no & in a text", "12.7", 0, 4, std::nullopt},
        {"type 5", "1&a", 0, 5, std::nullopt},
        {"type 7", "&a", floatBits(1.0f), 7, std::nullopt},
    };
    for (const ValueCase& c : cases) {
        const auto a = FromValue(c.text, c.word, c.type);
        // ASSERT stops the test when only one side has a value, so expected can be read below once
        // a is known to be set.
        ASSERT_EQ(a.has_value(), c.expected.has_value()) << c.what;
        if (!a) continue;
        EXPECT_EQ(a->name, c.expected->first) << c.what;
        EXPECT_EQ(a->value, c.expected->second) << c.what;
    }
    // The number is put after the name taken from the first "&", so "p&arr" with 12 gives
    // "&arr_12". Without a "&" the name comes out empty.
    EXPECT_EQ(ArrayElementName(QStringLiteral("&arr"), 1), QStringLiteral("&arr_1"));
    EXPECT_EQ(ArrayElementName(QStringLiteral("p&arr"), 12), QStringLiteral("&arr_12"));
    EXPECT_EQ(ArrayElementName(QStringLiteral("arr"), 1), QString());
}

TEST(VariableText, TheLinesOfAListFile) {
    // Both vectors start with an entry, to show that ParseText appends to them and keeps names and
    // values in step.
    std::vector<QString> names{QStringLiteral("kept")}, values{QStringLiteral("0")};
    const QString text = QStringLiteral("&a\t1\n\n&b\n&c\t3\textra\r\n\t4\n&d\t5");
    // The return value is the offset where reading stopped, which is the full length when every
    // line was taken.
    EXPECT_EQ(ParseText(text, names, values, 100), text.size());
    EXPECT_EQ(names, (std::vector<QString>{"kept", "&a", "&b", "&c", "", "&d"})) << "appended after what was there";
    EXPECT_EQ(values, (std::vector<QString>{"0", "1", "", "3", "4", "5"}));
    // A limit stops at the start of the first line not taken.
    names.clear();
    values.clear();
    // With a limit of 2 only "&a" and "&b" are taken; the empty line between them does not count.
    // The offset returned lets the caller go on with the rest.
    const qsizetype stop = ParseText(text, names, values, 2);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(text.mid(stop), QStringLiteral("&c\t3\textra\r\n\t4\n&d\t5"));
    QString out = QStringLiteral("x\t1\n");
    // From the rest, "&c" loses its third field, the line without a name is dropped, and "&d" gets
    // the line feed it lacked.
    AppendCompleteLines(out, text.mid(stop));
    EXPECT_EQ(out, QStringLiteral("x\t1\n&c\t3\n&d\t5\n")) << "lines without a name or a value are dropped";
}

TEST(VariableText, TheEditorAgreesWithSetLineOverManyLines) {
    // The seed holds the awkward cases: "&arr_2" is the beginning of "&arr_20", a foreign line
    // stands between them, and the last line has no line feed.
    QString one = QStringLiteral("&arr_2\t0\nz\t1\n&arr_20\t9");
    ListEditor many(one);
    // The first round replaces the two seeded elements and appends the other 28; the second finds
    // all 30 and replaces them in place.
    for (int round = 0; round < 2; ++round)
        for (std::int32_t i = 1; i <= 30; ++i) {
            const QString name = ArrayElementName(QStringLiteral("&arr"), i);
            // The value doubles in the second round, so "&arr_2" ends at 2 * 2 = 4 and "&arr_20"
            // at 20 * 2 = 40.
            const QString value = FloatText(float(i * (round + 1)));
            EXPECT_TRUE(SetLine(one, name, value));
            EXPECT_TRUE(many.set(name, value));
        }
    EXPECT_EQ(many.text(), one);
    EXPECT_EQ(ValueOf(one, QStringLiteral("&arr_2")), QStringLiteral("4.000000"));
    // The seeded lines keep their places, and "&arr_1", the first one appended, follows them once
    // the open last line has been ended.
    EXPECT_TRUE(one.startsWith(QStringLiteral("&arr_2\t4.000000\nz\t1\n&arr_20\t40.000000\n&arr_1\t")));
}

} // namespace
