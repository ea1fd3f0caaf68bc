// The step table's texts and the conversion of parameter texts into arguments.
#include <StepTable.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::assistant;

namespace {

// Takes the count from ArgumentCount on the same type list, so tests that use this helper check
// counting and conversion together. The cap on the count is checked further down by calling
// ConvertArguments directly.
std::vector<Variant> args(const char* types, const char* values) {
    const QString t = QString::fromUtf8(types);
    return ConvertArguments(t, QString::fromUtf8(values), ArgumentCount(t));
}

} // namespace

TEST(StepTable, ScriptTextLinesAndFields) {
    // A full line has seven tab-separated fields. The first line ends in a tab, so its seventh
    // field is there but empty. The third line has only three fields, and the parser accepts it
    // and leaves the others empty. Writing back always gives six tabs a line, so "A\tA\tF" returns
    // as "A\tA\tF\t\t\t\t": the round trip keeps the steps, not the exact text.
    const QString text = QStringLiteral("Процесс\tThis\tWait\tmethod\tlong\t5000\t\n\nA\tA\tF\n");
    const auto steps = ParseScriptText(text + QStringLiteral("B\tb\tG\tmethod\tvoid\t\t"));   // no line feed: ignored
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].sCaption, QStringLiteral("Процесс"));
    EXPECT_EQ(steps[0].sScriptName, kThis);
    EXPECT_EQ(steps[0].sFunction, QStringLiteral("Wait"));
    EXPECT_EQ(steps[0].sArgTypes, QStringLiteral("long"));
    EXPECT_EQ(steps[0].sParams, QStringLiteral("5000"));
    EXPECT_TRUE(steps[1].sCaption.isEmpty() && steps[1].sFunction.isEmpty()) << "an empty line is an empty step";
    EXPECT_EQ(steps[2].sFunction, QStringLiteral("F"));
    EXPECT_TRUE(steps[2].sKind.isEmpty());
    EXPECT_EQ(WriteScriptText(steps), QStringLiteral("Процесс\tThis\tWait\tmethod\tlong\t5000\t\n\t\t\t\t\t\t\nA\tA\tF\t\t\t\t\n"));
    // Each line feed alone would be an empty step, so 100000 of them must stop at the limit
    // instead of growing the table.
    EXPECT_EQ(ParseScriptText(QString(100000, QLatin1Char('\n'))).size(), kMaxSteps);
}

TEST(StepTable, ScenarioTextRoundTripAndBadLines) {
    std::vector<ChosenObjectS> steps(3);
    // The scenario text has its own field order: caption, kind, function, argument types,
    // parameters, comment. The script name "generator" is not written, so a reader has to find the
    // object again by its caption.
    steps[0] = {0, QStringLiteral("Генератор"), QStringLiteral("generator"), nullptr, QStringLiteral("Record"), kMethod,
                QStringLiteral("long, LPCOLESTR"), QStringLiteral("5,\"abc\""), false, false, 0, QStringLiteral("первый")};
    steps[1].sCaption = QStringLiteral("gone");
    // A deleted step is left out when writing, so three steps give two lines and back[1] below
    // corresponds to steps[2].
    steps[1].bDeleted = true;
    steps[2] = {0, QStringLiteral("Сценарий_1"), kThis, nullptr, QStringLiteral("Wait"), kMethod, QStringLiteral("long"),
                QStringLiteral("&t"), false, false, 0, QString()};
    const QString text = WriteScenarioText(steps);
    EXPECT_EQ(text, QStringLiteral("Генератор\tmethod\tRecord\tlong, LPCOLESTR\t5,\"abc\"\tпервый\r\n"
                                   "Сценарий_1\tmethod\tWait\tlong\t&t\t\r\n"));
    // Starts at a value that cannot be right, so the zero below proves that ParseScenarioText sets
    // the count and does not leave it alone or add to it.
    std::size_t skipped = 9;
    const auto back = ParseScenarioText(text, &skipped);
    EXPECT_EQ(skipped, 0u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].sCaption, steps[0].sCaption);
    EXPECT_EQ(back[0].sKind, kMethod);
    EXPECT_EQ(back[0].sFunction, QStringLiteral("Record"));
    EXPECT_EQ(back[0].sArgTypes, steps[0].sArgTypes);
    EXPECT_EQ(back[0].sParams, steps[0].sParams);
    EXPECT_EQ(back[0].sComment, steps[0].sComment);
    // The text has no field for this flag; the parser itself sets it on the steps it reads.
    EXPECT_TRUE(back[0].bOwnBinding);
    EXPECT_EQ(back[1].sParams, QStringLiteral("&t"));

    // Four lines: three fields, empty, two fields, five fields. The empty line is passed over
    // without being counted, so only the first and third make up the 2. Five fields are enough
    // because the sixth, the comment, may be missing.
    const auto mixed = ParseScenarioText(QStringLiteral("a\tb\tc\n\nshort\tline\nx\tmethod\tF\tvoid\t\n"), &skipped);
    EXPECT_EQ(skipped, 2u) << "lines of fewer than five fields";
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].sCaption, QStringLiteral("x"));
    EXPECT_TRUE(mixed[0].sComment.isEmpty());
    // The length 19 must be given, since the text contains a NUL at which a conversion without a
    // length would stop. The line has no line feed and is still read, unlike in ParseScriptText.
    EXPECT_EQ(ParseScenarioText(QString::fromUtf8("a\0b\tmethod\tF\tvoid\t1", 19)).at(0).sCaption, QStringLiteral("ab"))
        << "NUL characters are dropped";
}

TEST(StepTable, Variables) {
    // Five variables result: the empty line gives none, the third field "extra" is ignored, the
    // line without a name is kept with an empty name, and the second "&a" is kept as an entry of
    // its own.
    const auto vars = ParseVariables(QStringLiteral("&a\t1\n&ab\t2\textra\n\n&t\t1500\r\n\tnameless\n&a\tdup"));
    ASSERT_EQ(vars.size(), 5u);
    EXPECT_EQ(vars[1].sValue, QStringLiteral("2"));
    EXPECT_EQ(vars[2].sValue, QStringLiteral("1500\r")) << "carriage returns stay part of the value";
    EXPECT_EQ(vars[4].sName, QStringLiteral("&a"));
    struct Case {
        const char* params;
        const char* result;
    };
    // The list holds "&a" twice, with 1 and "dup"; the result "1+&a" shows that the earlier entry
    // supplies the value. In "x&abc" both "&a" and "&ab" occur, and taking the shorter one would
    // give "x1bc".
    const Case cases[] = {
        {"&ab", "2"},          // the longest name that occurs, not the first in list order
        {"&a+&a", "1+&a"},     // only the first occurrence
        {"x&abc", "x2c"},
        {"none", "none"},
        {"", ""},              // the nameless variable matches nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubstituteVariables(QString::fromUtf8(c.params), vars), QString::fromUtf8(c.result)) << c.params;
}

TEST(StepTable, ScalarArguments) {
    struct Case {
        const char* type;
        const char* value;
        Variant expected;
    };
    // Only a lowercase 0x is a hexadecimal prefix, so "0X10" gives 0. "&HFFFFFFFF" fills all 32
    // bits and reads as -1. In "10--3" the second minus is a sign: 10 - (-3) = 13. In "2+1e-3" the
    // minus belongs to the exponent and does not split the expression. Whole numbers wrap to the
    // width of the type: 40000 - 65536 = -25536 for short. A division by zero gives 0 instead of
    // an error.
    const Case cases[] = {
        {"long", "0x1F", Variant(std::int32_t(31))},
        {"long", "&H10", Variant(std::int32_t(16))},
        {"long", "0X10", Variant(std::int32_t(0))},
        {"long", "&HFFFFFFFF", Variant(std::int32_t(-1))},
        {"long", "-5", Variant(std::int32_t(-5))},
        {"long", " 7 + 3", Variant(std::int32_t(10))},
        {"long", "10--3", Variant(std::int32_t(13))},
        {"long", "2147483647+1", Variant(std::int32_t(INT32_MIN))},
        {"long", "abc", Variant(std::int32_t(0))},
        {"DWORD", "6*7", Variant(std::int32_t(42))},
        {"short", "7/0", Variant(std::int16_t(0))},
        {"short", "40000", Variant(std::int16_t(-25536))},
        {"int", "9/2", Variant::fromInt(4)},
        {"LONGLONG", "9223372036854775807+1", Variant(static_cast<long long>(INT64_MIN))},
        {"double", "1.5*2", Variant(3.0)},
        {"double", "1e-3", Variant(0.001)},
        {"double", "-2.5e+2", Variant(-250.0)},
        {"double", "2+1e-3", Variant(2.0 + 1e-3)},
        {"double", "1/0", Variant(0.0)},
        {"float", "0.5-1", Variant(-0.5f)},
        {"unknown", "5", Variant()},
    };
    // The type is compared as well as the text, because a short 0 and a long 0 print alike but are
    // different arguments for the called method. An unknown type name gives an empty Variant.
    for (const Case& c : cases) {
        const Variant v = ConvertScalarArgument(QString::fromUtf8(c.type), QString::fromUtf8(c.value));
        EXPECT_EQ(v.vt(), c.expected.vt()) << c.type << " " << c.value;
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.type << " " << c.value;
    }
}

TEST(StepTable, ArgumentListsInNaturalOrder) {
    auto a = args("long, LPCOLESTR", "5,\"abc\"");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].vt(), VT_I4);
    EXPECT_EQ(a[0].toInt(), 5);
    EXPECT_EQ(a[1].vt(), VT_BSTR);
    EXPECT_EQ(a[1].toString(), QStringLiteral("abc"));

    // Only "true" and "1" count as true here; another word such as "yes" is false and not an
    // error.
    a = args("VARIANT_BOOL, bool, bool, bool", "True,1, false ,yes");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].boolVal(), VARIANT_TRUE) << "True in any case is true";
    EXPECT_EQ(a[1].boolVal(), VARIANT_TRUE);
    EXPECT_EQ(a[2].boolVal(), VARIANT_FALSE);
    EXPECT_EQ(a[3].boolVal(), VARIANT_FALSE);

    // The values are cut at the comma although a quote stands before it: the first is a lone
    // quote, the second is "x" in quotes. The third type has no value left and gets 0.
    a = args("LPCOLESTR, LPCOLESTR, long", "\",\"x\"");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].toString(), QString()) << "a single quote is the empty text";
    EXPECT_EQ(a[1].toString(), QStringLiteral("x"));
    EXPECT_EQ(a[2].toInt(), 0) << "a missing value";
    // A void list still yields one argument, of type VT_NULL, and not an empty vector.
    EXPECT_EQ(args("void", "").at(0).vt(), VT_NULL);
    // 500 commas separate 501 types and the caller asks for 501, yet the result stops at
    // kMaxArguments.
    EXPECT_EQ(ConvertArguments(QString(500, QLatin1Char(',')), QString(), 501).size(), std::size_t(kMaxArguments));
    // Leading blanks, the fraction and trailing letters do not matter: " 2000.9ms" is cut to 2000,
    // not rounded to 2001. Negative and oversized times become 0, so neither can turn into a long
    // wait.
    EXPECT_EQ(WaitMilliseconds(QStringLiteral(" 2000.9ms")), 2000);
    EXPECT_EQ(WaitMilliseconds(QStringLiteral("-5")), 0);
    EXPECT_EQ(WaitMilliseconds(QStringLiteral("1e30")), 0);
    EXPECT_EQ(TypeLabel(8), QStringLiteral("LPCOLESTR"));
    EXPECT_EQ(TypeLabel(26), QStringLiteral("VARIANT(& or *)"));
    EXPECT_EQ(TypeLabel(15), QString());
}

TEST(StepTable, ListsOfTheInstallation) {
    // Two of the five records pass. ROOT is no component, the flag 0 excludes the table, and the
    // record "Кусок" ends before its third field. The blank in "< 1>" does no harm, and records
    // need no line feed between them. The closing "." is there to be the dropped last character;
    // without it the final <end> would lose its ">" and the record would not count, as the next
    // check shows.
    const QString ids = QStringLiteral("<begin><1><Группа><ROOT><end>\n<begin><1><Генератор><Kuv.Gen.1><x><end>\n"
                                       "<begin><0><Таблица><Kuv.Table.1><end>\n<begin><1><Кусок><end><begin>< 1><n><Kuv.Last.1><end>.");
    EXPECT_EQ(ParseExcludedProgIds(ids), (std::vector<QString>{QStringLiteral("Kuv.Gen.1"), QStringLiteral("Kuv.Last.1")}));
    EXPECT_TRUE(ParseExcludedProgIds(QStringLiteral("<begin><1><a><Kuv.X.1><end>")).empty()) << "the last character is dropped";

    std::vector<LibPage> pages;
    std::vector<LibComponent> comps;
    // The Page without a root attribute is neither listed nor numbered, so "Сценарии" is page 2
    // and its component refers to 2. The Other element is passed over, while a Component without a
    // ProgID is still listed, with an empty progId.
    const QByteArray xml = "<?xml version=\"1.0\"?><Library><Page root=\"Генераторы\"><Component ProgID=\"Kuv.Gen.1\" "
                           "name=\"Генератор\"/><Other/></Page><Page/><Page root=\"Сценарии\"><Component name=\"x\"/>"
                           "</Page></Library>";
    ASSERT_TRUE(ParseLibraryInfo(xml, &pages, &comps));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].name, QStringLiteral("Сценарии"));
    EXPECT_EQ(pages[1].number, 2);
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[0].progId, QStringLiteral("Kuv.Gen.1"));
    EXPECT_EQ(comps[1].page, 2);
    EXPECT_TRUE(comps[1].progId.isEmpty());
    // Text that breaks off inside a tag is reported as a failure by the return value.
    EXPECT_FALSE(ParseLibraryInfo("<Library><Page", &pages, &comps));
}

TEST(StepTable, EditorTexts) {
    // The choices start right after the colon, so the first keeps its leading blank. A choice is
    // taken when a semicolon ends it; "Авто" has none and is not in the result.
    EXPECT_EQ(PropertyValueChoices(QStringLiteral("Режим: Выкл;Вкл;Авто")),
              (std::vector<QString>{QStringLiteral(" Выкл"), QStringLiteral("Вкл")}));
    EXPECT_TRUE(PropertyValueChoices(QStringLiteral("Режим")).empty());
    EXPECT_EQ(QuoteTextParameter(QStringLiteral("abc")), QStringLiteral("\"abc\""));
    EXPECT_EQ(QuoteTextParameter(QStringLiteral("\"abc\"")), QStringLiteral("\"abc\""));
    // Only the missing quote is added, so quoting a text twice changes nothing. An empty text
    // becomes a single quote, which ConvertArguments reads back as the empty text.
    EXPECT_EQ(QuoteTextParameter(QStringLiteral("\"abc")), QStringLiteral("\"abc\""));
    EXPECT_EQ(QuoteTextParameter(QString()), QStringLiteral("\""));
    // The whole text must be the type name; a list that merely contains it does not match.
    EXPECT_TRUE(IsTextArgumentType(QStringLiteral("LPCOLESTR")));
    EXPECT_FALSE(IsTextArgumentType(QStringLiteral("long, LPCOLESTR")));
}
