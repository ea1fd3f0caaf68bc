// The string-array blocks through the test host: the text splitter, the
// string-array-to-string, float-array-to-string-array and
// string-array-to-float-array converters; the buffers the host lends or not.
#include "text_rig.h"

#include <kuv/persist.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

class StringArrays : public ::testing::Test {
protected:
    // The blocks are created by ProgID, so their modules are registered before each test starts.
    void SetUp() override {
        for (const char* m : {"KuvTextSplitter", "KuvStrArrToStr", "KuvFloatArrToStrArr", "KuvStrArrToFloatArr"})
            registerComponentModule(QString::fromLatin1(m));
    }
    // The buffer address the host wrote into event 148 or 140 of a component (0: none).
    std::intptr_t lentBuffer(const TestHost::Component& c, DISPID event) {
        // The latest matching event counts. The result -1 means that the component never fired the
        // event, while 0 means that it asked and got no buffer; the tests that expect 0 thus also
        // prove that the block asked.
        auto e = host.eventsOf(event, &c);
        return e.empty() ? -1 : e.back()->args[4].intPtr();
    }
    TestHost host;
};

// Decodes UTF-8, so that Cyrillic expectations can be written as plain literals.
std::vector<QString> qstrings(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* s : list) out.push_back(QString::fromUtf8(s));
    return out;
}

} // namespace

// ---- text splitter ------------------------------------------------------------------------------------

TEST_F(StringArrays, SplitterTokens) {
    struct Case {
        const char* delimiter;
        bool special;
        const char* specialName;
        const char* text;
        std::vector<QString> tokens;
    };
    // The delimiter is a set of characters and not a phrase: ", " cuts "x, y,z" at the comma, at
    // the space and at the lone comma. Runs of delimiters give no empty tokens, so ";a;;b;" yields
    // two. An empty delimiter yields no tokens instead of the whole text. With the special flag on
    // the plain delimiter is ignored, which keeps "b;c" in one piece, and an unknown special name
    // works as a tab.
    const Case cases[] = {
        {";", false, "", "a;b;c", qstrings({"a", "b", "c"})},
        {", ", false, "", "x, y,z", qstrings({"x", "y", "z"})},
        {";", false, "", ";a;;b;", qstrings({"a", "b"})},
        {";", false, "", "", {}},
        {";", false, "", ";;;", {}},
        {"", false, "", "a;b", {}},
        {";", false, "", "Насос 1;Насос 2;Задвижка", qstrings({"Насос 1", "Насос 2", "Задвижка"})},
        {"ъ", false, "", "одинъдваъ", qstrings({"один", "два"})},
        {";", true, "Перенос строки", "строка 1\r\n\r\nстрока 2\r\nстрока 3", qstrings({"строка 1", "строка 2", "строка 3"})},
        {";", true, "Пробел", " t = 25,5 °C ", qstrings({"t", "=", "25,5", "°C"})},
        {";", true, "Табуляция", "a\tb;c", qstrings({"a", "b;c"})},
        {";", true, "неизвестный", "a\tb", qstrings({"a", "b"})},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.TextSplitter.1"), {{2, 8}});
        // The block splits on arrival of the text, so the delimiter, the flag and the special name
        // are set first. Each case has a block of its own, so no setting carries over.
        host.put(*r.block, 1, Variant(QString::fromUtf8(c.delimiter)));
        host.put(*r.block, 2, Variant(c.special));
        if (c.special) host.put(*r.block, 3, Variant(QString::fromUtf8(c.specialName)));
        sendTextRecord(*r.block, 1, QString::fromUtf8(c.text));
        const Received* got = r.sink->last(8);
        // Holds for the cases without tokens too: an array with count 0 is sent, so the receiver
        // learns that the old tokens are gone.
        ASSERT_NE(got, nullptr) << c.text;
        EXPECT_EQ(got->member, DISPID_KUV_REFRESHDATA2);
        EXPECT_EQ(got->type, ARRAY_STRING);
        EXPECT_EQ(got->value, std::int32_t(c.tokens.size())) << c.text;
        EXPECT_EQ(got->strings, c.tokens) << c.text;
    }
}

TEST_F(StringArrays, SplitterWorksOnTheHostsBufferOrItsOwn) {
    // Design view: the host lends the buffer and the array lives in it; strings
    // after the tokens are empty again.
    Rig d = makeRig(host, QStringLiteral("Kuv.TextSplitter.1"), {{2, 8}}, false, false);
    // Asked for when the block is made, before any text arrives.
    const std::intptr_t lent = lentBuffer(*d.block, EVENT_KUV_ALLOC_STRING_BUFFER);
    ASSERT_GT(lent, 0);
    sendTextRecord(*d.block, 1, QStringLiteral("a;b;c"));
    // The shorter second text is the point of the test: "b" and "c" of the first would stay in
    // places 1 and 2 if the splitter did not empty them.
    sendTextRecord(*d.block, 1, QStringLiteral("x"));
    // The receiver gets the lent address itself and no copy, which lets the test look past the
    // announced count.
    ASSERT_EQ(d.sink->last(8)->address.value, lent);
    const QString* buffer = reinterpret_cast<const QString*>(lent);
    EXPECT_EQ(buffer[0], QStringLiteral("x"));
    EXPECT_TRUE(buffer[1].isEmpty());
    EXPECT_TRUE(buffer[2].isEmpty());

    // Operate view: the host lends nothing; the splitter works on a buffer of its own.
    Rig o = makeRig(host, QStringLiteral("Kuv.TextSplitter.1"), {{2, 8}}, true);
    // Zero and not -1, so the block did ask for a buffer before using its own.
    EXPECT_EQ(lentBuffer(*o.block, EVENT_KUV_ALLOC_STRING_BUFFER), 0);
    sendTextRecord(*o.block, 1, QStringLiteral("Уставка;Факт"));
    const Received* got = o.sink->last(8);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got->address.value, 0);
    EXPECT_EQ(got->strings, qstrings({"Уставка", "Факт"}));
}

TEST_F(StringArrays, SplitterLimitsAndOtherRecords) {
    Rig r = makeRig(host, QStringLiteral("Kuv.TextSplitter.1"), {{2, 8}});
    // Turns on the value events that the two event checks below count.
    host.valueEvents(*r.block, true);
    QString many;
    many.reserve(1200000);
    // Makes 600000 tokens out of 1200000 characters, more than the array limit; the surplus tokens
    // are cut off and the array is still sent.
    for (int i = 0; i < 600000; ++i) many += QStringLiteral("a;");
    sendTextRecord(*r.block, 1, many);
    ASSERT_NE(r.sink->last(8), nullptr);
    EXPECT_EQ(r.sink->last(8)->value, KUV_MAX_ARRAY);
    // A record that is not a text sends an empty array.
    ValueRecord other;
    other.type = RECORD_STAMPED_VALUE;
    sendRecord(*r.block, 1, &other);
    EXPECT_EQ(r.sink->last(8)->value, 0);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).empty()) << "no array event for string arrays";
    // Two records came in and one echo went out, so the record that is not a text is not echoed.
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, r.block).size(), 1u) << "the echo of the text";

    EXPECT_EQ(host.get(*r.block, 3).toString(), QStringLiteral("Табуляция"));
    host.put(*r.block, 3, Variant(QStringLiteral("Пробел")));
    EXPECT_EQ(host.get(*r.block, 3).toString(), QStringLiteral("Пробел"));
    // An unknown name is not kept: the property reads back as the tab, the same as before anything
    // was set.
    host.put(*r.block, 3, Variant(QStringLiteral("x")));
    EXPECT_EQ(host.get(*r.block, 3).toString(), QStringLiteral("Табуляция"));

    auto* persist = dynamic_cast<IPersistPropertyBag*>(r.block->control.get());
    host.put(*r.block, 2, Variant(true));
    PropertyBag bag;
    persist->Save(bag);
    // This test never sets the delimiter, so the saved ";" is the block's initial value.
    EXPECT_EQ(bag.find(QStringLiteral("Разделитель столбца"))->toString(), QStringLiteral(";"));
    ASSERT_TRUE(bag.contains(QString())) << "the flag's stored name is empty";
    EXPECT_NE(bag.find(QString())->boolVal(), 0);
}

// ---- string array to string ------------------------------------------------------------------------------

TEST_F(StringArrays, JoinedWithTheSeparatorAfterEveryElement) {
    struct Case {
        std::vector<QString> elements;
        const char* separator;
        bool special;
        const char* specialName;
        const char* expected;
    };
    // The separator also follows the last element, so "a" and "b" give "a;b;". The special flag
    // overrides the plain separator. An unknown special name means a space here, whereas the
    // splitter falls back to a tab. An empty array still sends a text, an empty one.
    const Case cases[] = {
        {qstrings({"a", "b"}), ";", false, "", "a;b;"},
        {qstrings({"a", "b"}), "", false, "", "ab"},
        {qstrings({"a", "b", "c"}), ";", true, "Перенос строки", "a\r\nb\r\nc\r\n"},
        {qstrings({"Насос", "вкл"}), ";", true, "Пробел", "Насос вкл "},
        {qstrings({"t", "25,5"}), ";", true, "Табуляция", "t\t25,5\t"},
        {qstrings({"x"}), ";", true, "нет такого", "x "},
        {{}, ";", false, "", ""},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.StrArrToStr.1"), {{2, 6}});
        host.put(*r.block, 1, Variant(QString::fromUtf8(c.separator)));
        host.put(*r.block, 2, Variant(c.special));
        if (c.special) host.put(*r.block, 3, Variant(QString::fromUtf8(c.specialName)));
        // Joining happens when the array arrives, so the three properties have to be in place by
        // now.
        sendStrings(*r.block, 1, c.elements);
        ASSERT_NE(r.sink->last(6), nullptr);
        EXPECT_EQ(r.sink->last(6)->member, DISPID_KUV_REFRESHDATAU);
        EXPECT_EQ(r.sink->last(6)->text, QString::fromUtf8(c.expected));
    }
}

TEST_F(StringArrays, JoinTakesOnlyStringArrays) {
    Rig r = makeRig(host, QStringLiteral("Kuv.StrArrToStr.1"), {{2, 6}});
    host.valueEvents(*r.block, true);
    const std::vector<float> floats = {1, 2, 3};
    sendArray(*r.block, 1, floats.data(), 3, ARRAY_FLOAT);
    // An array of the wrong type produces no output at all, not even an empty text. The type has
    // to be checked before the data is touched, because floats read as QString objects would be
    // wild pointers.
    EXPECT_TRUE(r.sink->received.empty()) << "floats are not read as strings";
    // The right type with a null address is treated as an empty array, although the count says 3,
    // and sends an empty text.
    sendArray(*r.block, 1, nullptr, 3, ARRAY_STRING);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->last(6)->text, QString());
    std::vector<QString> big(600000, QStringLiteral("a"));
    sendStrings(*r.block, 1, big);
    // No separator was set in this test and none is added: 500000 elements of one character give
    // exactly 500000 characters.
    EXPECT_EQ(r.sink->last(6)->text.size(), KUV_MAX_ARRAY) << "cut at 500000 elements";
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).empty());
    // Contact 2 is the output, so an array sent to it is ignored and the count stays at the two
    // texts received before.
    sendStrings(*r.block, 2, qstrings({"a"}));
    EXPECT_EQ(r.sink->received.size(), 2u);

    EXPECT_EQ(host.get(*r.block, 3).toString(), QStringLiteral("Пробел"));
    host.put(*r.block, 3, Variant(QStringLiteral("Табуляция")));
    EXPECT_EQ(host.get(*r.block, 3).toString(), QStringLiteral("Табуляция"));
}

// ---- float array to string array --------------------------------------------------------------------------

TEST_F(StringArrays, FloatsToTexts) {
    struct Case {
        std::int32_t precision;
        const char* type;
        std::vector<float> values;
        std::vector<QString> texts;
    };
    // Precision is held within 0 to 6, so 9 gives 0.333333 and -2 works as 0, turning 1.6 into
    // "2". Trailing zeros are dropped, and a rounded -0.4 keeps its sign as "-0". In character
    // mode the fraction is cut, 97.9 giving "a", and the low byte is used: 272 is 256 + 16 and
    // gives "\x10". Codes above 127 follow Windows-1251, where 192 is the Cyrillic А. NaN and 3e9,
    // which exceeds 32 bits signed, give empty strings. An unknown type name means text mode.
    const Case cases[] = {
        {0, "Текстовый", {2.7f, 10.0f, -0.4f}, qstrings({"3", "10", "-0"})},
        {6, "Текстовый", {0.1f, 2.5f, 1e6f}, qstrings({"0.1", "2.5", "1000000"})},
        {3, "Текстовый", {2.5f, 3.0f, -12.3456f}, qstrings({"2.5", "3", "-12.346"})},
        {9, "Текстовый", {1.0f / 3.0f}, qstrings({"0.333333"})},
        {-2, "Текстовый", {1.6f}, qstrings({"2"})},
        {0, "Символьный", {65.0f, 97.9f, 272.0f, 192.0f, 185.0f}, qstrings({"A", "a", "\x10", "А", "№"})},
        {0, "Символьный", {std::nanf(""), 3e9f}, qstrings({"", ""})},
        {0, "непонятный", {65.0f}, qstrings({"65"})},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.FloatArrToStrArr.1"), {{2, 8}});
        host.put(*r.block, 1, Variant(c.precision));
        host.put(*r.block, 2, Variant(QString::fromUtf8(c.type)));
        sendFloats(*r.block, 1, c.values);
        const Received* got = r.sink->last(8);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->type, ARRAY_STRING);
        EXPECT_EQ(got->strings, c.texts) << c.type << " " << c.precision;
    }
}

TEST_F(StringArrays, FloatTextsUnderARussianUserAndTheBuffers) {
    // Russian writes decimals with a comma; the texts must keep the point, or the string-to-float
    // converter would lose the fraction.
    UserLocale ru("ru_RU.UTF-8");
    // Without the locale on the machine the test fails here instead of passing for the wrong
    // reason.
    ASSERT_TRUE(ru.ok());
    Rig o = makeRig(host, QStringLiteral("Kuv.FloatArrToStrArr.1"), {{2, 8}}, true);
    host.put(*o.block, 1, Variant(std::int32_t(2)));
    EXPECT_EQ(lentBuffer(*o.block, EVENT_KUV_ALLOC_STRING_BUFFER), 0) << "the operate view lends nothing";
    sendFloats(*o.block, 1, {2.5f, -1234.567f});
    ASSERT_NE(o.sink->last(8), nullptr);
    EXPECT_EQ(o.sink->last(8)->strings, qstrings({"2.5", "-1234.57"}));

    Rig d = makeRig(host, QStringLiteral("Kuv.FloatArrToStrArr.1"), {{2, 8}}, false, false);
    const std::intptr_t lent = lentBuffer(*d.block, EVENT_KUV_ALLOC_STRING_BUFFER);
    ASSERT_GT(lent, 0);
    sendFloats(*d.block, 1, {7.0f});
    // As with the splitter, the array is sent at the lent address.
    EXPECT_EQ(d.sink->last(8)->address.value, lent);
}

TEST_F(StringArrays, FloatArrayCountsAndNoPulls) {
    Rig r = makeRig(host, QStringLiteral("Kuv.FloatArrToStrArr.1"), {{2, 8}});
    TestHost::Component* source = nullptr;
    Probe& src = host.createProbe(true, 0, &source);
    // Linked before the start, so that a block which asks its sources for values at run start
    // would be noticed by the probe.
    host.link(*source, 1, *r.block, 1);
    host.start();
    EXPECT_TRUE(src.pullsAnswered.empty()) << "no value is asked for at run start";
    Variant result;
    // Asking the block directly for its value must not make it send anything either.
    host.call(*r.block, DISPID_KUV_GETUNCERTAINDATA, {Variant(std::int32_t(0)), Variant(std::int32_t(1)),
                                                      Variant(std::int32_t(2))}, &result);
    EXPECT_TRUE(r.sink->received.empty());

    struct Case { std::int32_t count; bool data; std::int32_t sent; };
    // Each case sends exactly one array, even with nothing to convert: zero, a negative count and
    // a null address all become count 0, while 600000 is cut to the limit.
    const Case cases[] = {{0, true, 0}, {-5, true, 0}, {3, false, 0}, {600000, true, KUV_MAX_ARRAY}};
    std::vector<float> values(600000, 1.0f);
    for (const Case& c : cases) {
        r.sink->clear();
        sendArray(*r.block, 1, c.data ? values.data() : nullptr, c.count, ARRAY_FLOAT);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(r.sink->last(8)->value, c.sent) << c.count;
    }
    // Relies on the order of the cases: the big array came last, and its final element must be
    // converted like the first.
    EXPECT_EQ(r.sink->last(8)->strings.back(), QStringLiteral("1"));
    // The limit is applied when the property is set, so 8 reads back as 6.
    host.put(*r.block, 1, Variant(std::int32_t(8)));
    EXPECT_EQ(host.get(*r.block, 1).toInt(), 6);
    host.put(*r.block, 2, Variant(QStringLiteral("Символьный")));
    EXPECT_EQ(host.get(*r.block, 2).toString(), QStringLiteral("Символьный"));
}

// ---- string array to float array ---------------------------------------------------------------------------

TEST_F(StringArrays, TextsToFloats) {
    Rig r = makeRig(host, QStringLiteral("Kuv.StrArrToFloatArr.1"), {{2, 2}});
    host.valueEvents(*r.block, true);
    // A number is read from the start of the text as far as it goes: leading blanks are skipped,
    // "-7.25 В" loses its unit and "1,5" stops at the comma and gives 1. A text that does not
    // begin with a number gives 0, even "Уровень 3" with its digit at the end. Exponents and
    // hexadecimal count, so "0x10" is 16.
    const std::vector<QString> texts = qstrings({"1.5", "abc", "", "2e3", "1,5", "  -7.25 В", "Уровень 3", "0x10"});
    sendStrings(*r.block, 1, texts);
    const Received* got = r.sink->last(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->type, ARRAY_FLOAT);
    EXPECT_EQ(got->floats, (std::vector<float>{1.5f, 0, 0, 2000, 1, -7.25f, 0, 16}));
    // The output here is a float array, and it does fire the array event that the string-array
    // blocks leave out; its third argument is the element count.
    const auto arrays = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block);
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0]->args[2].toInt(), std::int32_t(texts.size()));
    {
        UserLocale ru("ru_RU.UTF-8");
        ASSERT_TRUE(ru.ok());
        // The comma must stay a stop even where the user's locale makes it the decimal sign, so
        // "1,5" still gives 1.
        sendStrings(*r.block, 1, qstrings({"1.5", "1,5"}));
        EXPECT_EQ(r.sink->last(2)->floats, (std::vector<float>{1.5f, 1.0f})) << "the point whatever the user's locale";
    }
    // Only string arrays are read as strings; counts are cut to the buffer.
    r.sink->clear();
    const std::vector<float> floats = {1, 2};
    sendArray(*r.block, 1, floats.data(), 2, ARRAY_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    std::vector<QString> big(600000, QStringLiteral("2"));
    sendStrings(*r.block, 1, big);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->last(2)->value, KUV_MAX_ARRAY);
    // A null address with the right type sends an empty array, in contrast to the float array
    // above, which sent nothing.
    sendArray(*r.block, 1, nullptr, 4, ARRAY_STRING);
    EXPECT_EQ(r.sink->last(2)->value, 0);
    EXPECT_EQ(lentBuffer(*r.block, EVENT_KUV_ALLOC_SHARED_BUFFER), 0) << "operate view: a buffer of its own";
}

TEST_F(StringArrays, AChainOfConverters) {
    // Text -> tokens -> floats, and floats -> texts -> one text, in both views.
    for (bool operate : {false, true}) {
        auto& splitter = host.create(QStringLiteral("Kuv.TextSplitter.1"), operate);
        auto& toFloats = host.create(QStringLiteral("Kuv.StrArrToFloatArr.1"), operate);
        auto& toTexts = host.create(QStringLiteral("Kuv.FloatArrToStrArr.1"), operate);
        auto& join = host.create(QStringLiteral("Kuv.StrArrToStr.1"), operate);
        TestHost::Component* pc = nullptr;
        Probe& p = host.createProbe(operate, 0, &pc);
        // The floats fan out to the next converter and to contact 2 of the probe, so the middle of
        // the chain is seen as well as its end on contact 6.
        host.link(splitter, 2, toFloats, 1);
        host.link(toFloats, 2, toTexts, 1);
        host.link(toFloats, 2, *pc, 2);
        host.link(toTexts, 2, join, 1);
        host.link(join, 2, *pc, 6);
        host.put(toTexts, 1, Variant(std::int32_t(2)));
        host.put(join, 1, Variant(QStringLiteral(" | ")));
        // One text drives the whole chain, and the results are read straight after the call. The
        // piece "-2,25" stops at the comma and becomes -2, "текст" becomes 0, and the joined text
        // ends with a separator.
        sendTextRecord(splitter, 1, QStringLiteral("1.5;-2,25;текст;10"));
        ASSERT_NE(p.last(2), nullptr);
        EXPECT_EQ(p.last(2)->floats, (std::vector<float>{1.5f, -2.0f, 0.0f, 10.0f}));
        ASSERT_NE(p.last(6), nullptr);
        EXPECT_EQ(p.last(6)->text, QStringLiteral("1.5 | -2 | 0 | 10 | ")) << (operate ? "operate" : "design");
    }
}
