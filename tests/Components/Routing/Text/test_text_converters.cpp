// The number and logic converters through the test host: number to text, text to
// number, logic to text and logic to number.
#include "text_rig.h"

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <cmath>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// SetUp registers these before every test, so registering a module again in the same process has
// to be harmless. The registration test loads each module of its own table itself, which is why
// the other ten need no entry here.
const char* const kModules[] = {"KuvFloatToStr", "KuvStrToFloat", "KuvBoolInterpreter", "KuvBoolToFltConv"};

// GoogleTest builds a new fixture for each test, so blocks, contacts and recorded events never
// carry over from one test to the next. Most tests follow one path: makeRig wires a contact of the
// block to a pin of a sink, put sets properties by dispatch id, a send call feeds the input
// contact, and the sink is asked for what arrived. In the pair {2, 6}, 2 is the block's contact
// and 6 the sink's pin, the number later given to last() and textsOn().
class Converters : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    TestHost host;
};

// The help texts of the choice property list the choices after the colon.
QStringList choicesOf(const TestHost::Component& c, DISPID id) {
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    // Section 1 is everything after the first colon, so a second colon would stay inside a choice.
    // Empty parts are dropped, which allows a trailing semicolon: "type:a;b;" gives "a" and "b".
    // Blanks are not trimmed, so a space after the colon or a semicolon would show up in the
    // comparison.
    for (const auto& v : info->vars)
        if (v.memid == id) return v.doc.section(QLatin1Char(':'), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // An id that the type information does not list gives an empty list, which then fails the
    // caller's comparison.
    return {};
}

} // namespace

// Goes from the program id to the class record and from there, through its libid, to the type
// library, so a class that points to the wrong library shows up as a wrong version. The version in
// the table belongs to the library; the program ids end in .1 whatever it is.
TEST_F(Converters, EveryTextBlockRegistersWithItsNameAndTypeLibraryVersion) {
    struct { const char* module; const char* progId; const char* name; WORD major, minor; } expected[] = {
        {"KuvFloatToStr", "Kuv.FloatToStr.1", "Конвертер (число - строка)", 3, 2},
        {"KuvStrToFloat", "Kuv.StrToFloat.1", "Конвертер (строка - число)", 1, 0},
        {"KuvBoolInterpreter", "Kuv.BoolInterpreter.1", "Интерпретатор", 3, 2},
        {"KuvBoolToFltConv", "Kuv.BoolToFltConv.1", "Конвертер", 3, 0},
        {"KuvStrSum", "Kuv.StrSum.1", "Сложение строк", 3, 0},
        {"KuvFindSubString", "Kuv.FindSubStringCtrl.1", "Поиск слова в строке", 3, 0},
        {"KuvTextDemultiplexer", "Kuv.TextDemultiplexer.1", "Разделитель строки", 3, 1},
        {"KuvTextSplitter", "Kuv.TextSplitter.1", "Разделитель строки на подстроки", 3, 0},
        {"KuvStrArrToStr", "Kuv.StrArrToStr.1", "Конвертер (стр. мас. - строка)", 1, 0},
        {"KuvFloatArrToStrArr", "Kuv.FloatArrToStrArr.1", "Конвертер (числ. мас. - стр. мас.)", 1, 0},
        {"KuvStrArrToFloatArr", "Kuv.StrArrToFloatArr.1", "Конвертер (стр. мас. - числ. мас.)", 1, 0},
        {"KuvConverterDATEtoStr", "Kuv.ConverterDATEtoStr.1", "Конвертер (DATE - строка)", 1, 0},
        {"KuvDate", "Kuv.Date.1", "Информация о дате", 3, 0},
        {"KuvTextLogQualMark", "Kuv.TextLogQualMark.1", "Маркер качества", 3, 0},
    };
    // The two sets collect the ids of all blocks. insert().second is false when the id is already
    // there, so an id copied from one block to another fails at the later of the two and prints
    // its program id.
    std::set<CLSID> clsids;
    std::set<Guid> libids;
    for (const auto& e : expected) {
        registerComponentModule(QString::fromLatin1(e.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        // Has to stop the test on failure, because the lines below dereference the record. The
        // same holds for the library.
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        EXPECT_TRUE(rec->modulePath.endsWith(QString::fromLatin1(e.module) + QStringLiteral(".so")));
        auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->major, e.major) << e.progId;
        EXPECT_EQ(lib->minor, e.minor) << e.progId;
        EXPECT_TRUE(clsids.insert(rec->clsid).second) << e.progId;
        EXPECT_TRUE(libids.insert(rec->libid).second) << e.progId;
        // Every block can be created in both views.
        auto& design = host.create(QString::fromLatin1(e.progId), false);
        auto& operate = host.create(QString::fromLatin1(e.progId), true);
        EXPECT_TRUE(IsWindow(design.wnd) && IsWindow(operate.wnd));
    }
}

// ---- number to text -------------------------------------------------------------------------------

TEST_F(Converters, NumberToTextInEveryForm) {
    // One row holds the properties of the block, one input and the text due. keepZeros decides
    // whether the fraction is padded to the precision: with 3 digits 1.5 gives "1.500", otherwise
    // "1.5". The length counts only when limit is set: 3.14159 cut to 4 characters is "3.14" and
    // cut to 0 is empty, while the rows with limit off have length 0 and keep their whole text.
    struct Case {
        const char* type;
        std::int32_t precision;
        bool keepZeros, limit;
        std::int32_t length;
        float value;
        const char* text;
    };
    // Decimal rounds, but octal and hexadecimal truncate toward zero first: 2.7 with no digits is
    // "3", while 8.9 becomes 8 and prints as octal "10". Negative numbers show their 32-bit two's
    // complement, so -1.5 becomes -1 and prints as 37777777777. 5e9 is 0x12A05F200, of which the
    // low 32 bits remain. A limit keeps the left end of the text, so "ff" cut to 1 is "f".
    const Case cases[] = {
        {"Десятичный", 3, false, false, 0, 1.5f, "1.5"},
        {"Десятичный", 3, false, false, 0, 2.0f, "2"},
        {"Десятичный", 3, false, false, 0, -0.25f, "-0.25"},
        {"Десятичный", 3, true, false, 0, 1.5f, "1.500"},
        {"Десятичный", 3, true, false, 0, 2.0f, "2.000"},
        {"Десятичный", 3, true, false, 0, -0.25f, "-0.250"},
        {"Десятичный", 0, false, false, 0, 100.0f, "100"},
        {"Десятичный", 6, false, false, 0, 100.0f, "100"},
        {"Десятичный", 0, false, false, 0, 2.7f, "3"},
        {"Десятичный", 6, false, true, 4, 3.14159f, "3.14"},
        {"Десятичный", 6, false, true, 0, 3.14159f, ""},
        {"Десятичный", 6, false, true, 4, INFINITY, "***"},     // never cut
        {"Десятичный", 6, false, false, 0, std::nanf(""), "***"},
        {"Восьмеричный", 6, false, false, 0, 8.9f, "10"},
        {"Восьмеричный", 6, false, false, 0, -1.5f, "37777777777"},
        {"Шестнадцатеричный", 6, false, false, 0, 255.99f, "ff"},
        {"Шестнадцатеричный", 6, false, false, 0, -1.0f, "ffffffff"},
        {"Шестнадцатеричный", 6, false, false, 0, 5e9f, "2a05f200"},   // the low 32 bits
        // From 2^63 on the truncation has no exact result: the x86 "integer
        // indefinite", whose low 32 bits are 0 (as those of the exact value).
        {"Шестнадцатеричный", 6, false, false, 0, 1e19f, "0"},
        {"Шестнадцатеричный", 6, false, false, 0, -1e30f, "0"},
        {"Восьмеричный", 6, false, false, 0, 3e38f, "0"},
        {"Шестнадцатеричный", 6, false, true, 1, 255.0f, "f"},
    };
    for (const Case& c : cases) {
        // A new block for each row keeps the properties and the last value of one row out of the
        // next.
        Rig r = makeRig(host, QStringLiteral("Kuv.FloatToStr.1"), {{2, 6}});
        host.put(*r.block, 1, Variant(QString::fromUtf8(c.type)));
        host.put(*r.block, 3, Variant(c.precision));
        host.put(*r.block, 5, Variant(c.keepZeros));
        host.put(*r.block, 6, Variant(c.limit));
        host.put(*r.block, 4, Variant(c.length));
        host.sendFloat(*r.block, 1, c.value);
        const Received* got = r.sink->last(6);
        // An empty text is still a message: the row with length 0 needs a record here, with
        // nothing in its text. A null pointer means that the block sent nothing at all.
        ASSERT_NE(got, nullptr) << c.type << " " << c.value;
        EXPECT_EQ(got->member, DISPID_KUV_REFRESHDATAU);
        EXPECT_EQ(got->record.type, RECORD_TEXT);
        EXPECT_EQ(got->text, QString::fromLatin1(c.text)) << c.type << " " << c.value;
    }
}

TEST_F(Converters, NumberTextsStayInTheCLocaleUnderARussianUser) {
    UserLocale ru("ru_RU.UTF-8");
    ASSERT_TRUE(ru.ok());
    // Makes sure that the comma is really in force. Without this check the test would also pass in
    // the C locale and prove nothing.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    Rig r = makeRig(host, QStringLiteral("Kuv.FloatToStr.1"), {{2, 6}});
    // With two digits the number is -1234.50; the zero goes because keeping zeros was not asked
    // for, and neither a comma nor a group separator may appear.
    host.put(*r.block, 3, Variant(std::int32_t(2)));
    host.sendFloat(*r.block, 1, -1234.5f);
    ASSERT_NE(r.sink->last(6), nullptr);
    EXPECT_EQ(r.sink->last(6)->text, QStringLiteral("-1234.5"));
}

TEST_F(Converters, NumberToTextRepeatFilterAndEchoes) {
    Rig r = makeRig(host, QStringLiteral("Kuv.FloatToStr.1"), {{2, 6}});
    host.valueEvents(*r.block, true);
    // False turns the filter on: a number equal to the last one within the tolerance is then
    // dropped. The last value starts as 0.0, so even the first input can be dropped.
    host.put(*r.block, 2, Variant(false));
    host.sendFloat(*r.block, 1, 0.0f);
    host.sendFloat(*r.block, 1, 5e-8f);
    EXPECT_TRUE(r.sink->received.empty()) << "within 1e-7 of the starting 0.0";
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, r.block).empty()) << "a filtered value is not echoed";
    host.sendFloat(*r.block, 1, 5.0f);
    host.sendFloat(*r.block, 1, 5.0f);
    EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{QStringLiteral("5")});
    // Non-finite values leave the last value alone: 5 is still filtered after them.
    host.sendFloat(*r.block, 1, INFINITY);
    // Had the infinity replaced the last value, this 5 would count as new and a third text would
    // follow "***".
    host.sendFloat(*r.block, 1, 5.0f);
    EXPECT_EQ(textsOn(*r.sink, 6), (std::vector<QString>{QStringLiteral("5"), QStringLiteral("***")}));
    // The text to the host and the echo of the input.
    const auto strings = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, r.block);
    // One event for each text that was sent, "5" and "***". Argument 1 is the contact number and
    // argument 2 the value.
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0]->args[1].toInt(), 2);
    EXPECT_EQ(strings[0]->args[2].toString(), QStringLiteral("5"));
    // Six numbers went in, but only the first 5 and the infinity passed the filter, and only those
    // two are echoed.
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, r.block).size(), 2u);

    // With repeats allowed the same 5 goes out once more and becomes the third text.
    host.put(*r.block, 2, Variant(true));
    host.sendFloat(*r.block, 1, 5.0f);
    EXPECT_EQ(textsOn(*r.sink, 6).size(), 3u);
    EXPECT_EQ(r.sink->last(6)->source, r.block->wnd);
    EXPECT_EQ(r.sink->last(6)->record.payload.pointer != nullptr, true);
}

TEST_F(Converters, NumberToTextPropertiesAndPersistence) {
    auto& b = host.create(QStringLiteral("Kuv.FloatToStr.1"), false);
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("Десятичный"));
    EXPECT_EQ(choicesOf(b, 1), (QStringList{QStringLiteral("Восьмеричный"), QStringLiteral("Десятичный"),
                                            QStringLiteral("Шестнадцатеричный")}));
    // The precision is held to 0 to 6 and the length to 0 to 24. Values outside are moved to the
    // nearer bound instead of being refused, and 12 shows that a value inside is kept.
    struct { DISPID id; Variant in; std::int32_t out; } clamps[] = {
        {3, Variant(std::int32_t(9)), 6}, {3, Variant(std::int32_t(-1)), 0}, {4, Variant(std::int32_t(-3)), 0},
        {4, Variant(std::int32_t(30)), 24}, {4, Variant(std::int32_t(12)), 12},
    };
    for (const auto& c : clamps) {
        host.put(b, c.id, c.in);
        EXPECT_EQ(host.get(b, c.id).toInt(), c.out);
    }
    host.put(b, 1, Variant(QStringLiteral("Шестнадцатеричный")));
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("Шестнадцатеричный"));
    // Differs from the valid name only in the case of its first letter. The property held
    // hexadecimal before, so reading decimal back shows that an unknown name changes the type and
    // does not leave the old one.
    host.put(b, 1, Variant(QStringLiteral("шестнадцатеричный")));
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("Десятичный")) << "exact comparison, else decimal";
    EXPECT_EQ(host.get(b, 2).vt(), VT_BOOL);
    EXPECT_EQ(host.get(b, 2).boolVal(), VARIANT_TRUE);

    // The conversion type and the repeat flag are stored under their Russian names.
    auto* persist = dynamic_cast<IPersistPropertyBag*>(b.control.get());
    ASSERT_NE(persist, nullptr);
    host.put(b, 2, Variant(false));
    host.put(b, 1, Variant(QStringLiteral("Восьмеричный")));
    PropertyBag bag;
    ASSERT_EQ(persist->Save(bag), S_OK);
    ASSERT_TRUE(bag.contains(QStringLiteral("Тип преобразования")));
    // The type is stored as a number, not as its name: octal, the first of the three choices, is
    // 0.
    EXPECT_EQ(bag.find(QStringLiteral("Тип преобразования"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на повторные данные"))->boolVal(), 0);
    EXPECT_FALSE(bag.contains(QStringLiteral("Precision")));
    // A stored type outside the list reads back as decimal.
    bag.set(QStringLiteral("Тип преобразования"), Variant(std::int32_t(7)));
    // Load succeeds although the stored type is 7; a number out of range is replaced, not reported
    // as an error.
    ASSERT_EQ(persist->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("Десятичный"));
}

TEST_F(Converters, NumberToTextContacts) {
    auto& b = host.create(QStringLiteral("Kuv.FloatToStr.1"), false);
    // The host files contacts under the block's window handle, cut to 32 bits, and numbers them
    // from 1.
    const auto& c = host.contacts[std::int32_t(b.wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Число"));
    EXPECT_EQ(c.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Строка"));
    EXPECT_EQ(c.at(2).contactType, OUT_STRING);
    EXPECT_TRUE(c.at(2).flag2);
    EXPECT_EQ(c.at(3).contactType, IN_MANAGE);
    // Only the start is compared, which leaves open what follows the underscore in the caption.
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Конвертер (число - строка)_")));
}

// ---- text to number -------------------------------------------------------------------------------

namespace {
// The table below serves two tests, so the same number is due in the C locale and under a Russian
// user. Point and comma both separate the fraction. Reading stops at the first character that no
// longer fits: "7.1.2" is 7.1 and "-12,5 В" is -12.5. A text that does not begin with a number
// gives 0, even if digits follow later, as in "абв.5".
struct NumberCase {
    const char* text;
    float expected;
};
// Texts as users and other blocks write them, Russian ones among them.
const NumberCase kNumberTexts[] = {
    {"12,05", 12.05f}, {"-0.5", -0.5f}, {"3.000", 3.0f}, {"7.1.2", 7.1f}, {"", 0.0f}, {"1e3", 1000.0f},
    {"0.007", 0.007f}, {"2,5", 2.5f}, {"2.5", 2.5f}, {".5", 0.5f}, {"5.", 5.0f}, {"+1.25", 1.25f},
    {"-12,5 В", -12.5f}, {"Температура", 0.0f}, {"абв.5", 0.0f}, {"25 °C", 25.0f}, {"0,0050", 0.005f},
    // An exponent after the point, and a sign after blanks, are read as numbers.
    {"1.5e3", 1500.0f}, {" -0.5", -0.5f}, {"\t-3,25", -3.25f},
    // Parts beyond the 32-bit range: the whole text is read.
    {"12345678901.5", 12345678901.5f}, {"1.99999999999", 1.99999999999f}, {"-3000000000,25", -3000000000.25f},
};
} // namespace

TEST_F(Converters, TextToNumber) {
    Rig r = makeRig(host, QStringLiteral("Kuv.StrToFloat.1"), {{2, 2}});
    for (const NumberCase& c : kNumberTexts) {
        // Cleared before each text, so that last(2) cannot return the number of the text before.
        r.sink->clear();
        sendTextRecord(*r.block, 1, QString::fromUtf8(c.text));
        const Received* got = r.sink->last(2);
        ASSERT_NE(got, nullptr) << c.text;
        EXPECT_EQ(got->member, DISPID_KUV_REFRESHDATA);
        EXPECT_EQ(got->type, VT_KUV_FLOAT);
        // The expected values are floats as well, so the long texts are compared after rounding:
        // 1.99999999999 is 2 as a float. What those rows catch is a wrong whole part, such as one
        // cut to 32 bits.
        EXPECT_FLOAT_EQ(got->asFloat(), c.expected) << "'" << c.text << "'";
        // A number arrives with a text beside it, here the help string of the block that sent it.
        EXPECT_EQ(got->text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
    }
}

TEST_F(Converters, TextToNumberUnderUserLocales) {
    // The block is created before any locale is set and outlives both, so every text has to be
    // read correctly under whatever locale is in force at that moment.
    Rig r = makeRig(host, QStringLiteral("Kuv.StrToFloat.1"), {{2, 2}});
    {
        UserLocale ru("ru_RU.UTF-8");
        ASSERT_TRUE(ru.ok());
        for (const NumberCase& c : kNumberTexts) {
            r.sink->clear();
            sendTextRecord(*r.block, 1, QString::fromUtf8(c.text));
            ASSERT_NE(r.sink->last(2), nullptr);
            EXPECT_FLOAT_EQ(r.sink->last(2)->asFloat(), c.expected) << "'" << c.text << "' under ru_RU";
        }
        r.sink->clear();
        sendTextRecord(*r.block, 1, QStringLiteral("1,5e3"));
        EXPECT_FLOAT_EQ(r.sink->last(2)->asFloat(), 1500.0f) << "read in the C locale, not as 1,5";
    }
    {
        // A locale whose decimal separator is neither a point nor a comma (U+066B).
        UserLocale ps("ps_AF.UTF-8");
        ASSERT_TRUE(ps.ok());
        r.sink->clear();
        // A reader that knew only the point and the comma would stop at this separator and return
        // 2.
        sendTextRecord(*r.block, 1, QString::fromUtf8("2٫5"));
        ASSERT_NE(r.sink->last(2), nullptr);
        EXPECT_FLOAT_EQ(r.sink->last(2)->asFloat(), 2.5f);
    }
    // Leaving the inner scopes has to bring the point back, or later tests in the same process
    // would run under a foreign locale.
    EXPECT_STREQ(localeconv()->decimal_point, ".");
}

TEST_F(Converters, TextToNumberTakesOnlyTextRecords) {
    Rig r = makeRig(host, QStringLiteral("Kuv.StrToFloat.1"), {{2, 2}});
    host.valueEvents(*r.block, true);
    // Four inputs follow that must be dropped without a message: a record of another type, a text
    // record with a null text, a null record, and a plain string sent outside a record.
    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    sendRecord(*r.block, 1, &stamped);
    const ValueRecord noText = ValueRecord::text(nullptr);
    sendRecord(*r.block, 1, &noText);
    sendRecord(*r.block, 1, nullptr);
    host.sendText(*r.block, 1, QStringLiteral("5"));     // texts come only as records
    EXPECT_TRUE(r.sink->received.empty());
    // Drops whatever events the refused inputs may have caused, so the counts of one below belong
    // to the single valid text.
    host.clearEvents();
    sendTextRecord(*r.block, 1, QStringLiteral("4,5"));
    ASSERT_EQ(r.sink->received.size(), 1u);
    // The number to the host, and the echo of the text.
    const auto floats = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, r.block);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0]->args[1].toInt(), 2);
    EXPECT_DOUBLE_EQ(floats[0]->args[2].toDouble(), 4.5);
    const auto strings = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, r.block);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0]->args[2].toString(), QStringLiteral("4,5"));
}

// ---- logic to text ---------------------------------------------------------------------------------------

TEST_F(Converters, LogicToTextSequences) {
    // pin is the input contact, 1 for the logic value and 3 for the on/off switch. The value goes
    // in as a raw 32-bit integer, which is how a case can send the bit pattern of the float 1.0.
    struct Step { std::int32_t pin, value; };
    struct Case {
        const char* what;
        bool repeat;
        std::vector<Step> steps;
        std::vector<const char*> texts;
    };
    // The first pair are the default texts for the two logic values; the second pair the block
    // sends itself when contact 3 switches it on or off.
    const char* T = "Логическая 1";
    const char* F = "Логический 0";
    const char* on = "Компонент в активном состоянии";
    const char* off = "Компонент в неактивном состоянии";
    // In "switching" the block is already on, so the first 1 sends nothing, the second 0 is no
    // change, and 5 switches on because any nonzero value does, unlike on contact 1. In the last
    // case 1 is sent, the block goes off, the 0 is dropped, and the block comes on again. The next
    // 1 equals the kept value and is filtered, and only the final 0 gives a text.
    const Case cases[] = {
        {"repeats sent", true, {{1, 1}, {1, 1}, {1, 0}}, {T, T, F}},
        {"repeats filtered", false, {{1, 1}, {1, 1}, {1, 0}, {1, 0}}, {T, F}},
        {"the first value is always sent", false, {{1, 0}}, {F}},
        {"only exactly 1 is true", true, {{1, 2}, {1, -1}, {1, 0x3F800000}}, {F, F, F}},
        {"switching", true, {{3, 1}, {3, 0}, {3, 0}, {3, 5}}, {off, on}},
        {"disabled inputs are dropped and the last value kept", false,
         {{1, 1}, {3, 0}, {1, 0}, {3, 1}, {1, 1}, {1, 0}}, {T, off, on, F}},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.BoolInterpreter.1"), {{2, 6}});
        host.put(*r.block, 3, Variant(c.repeat));
        for (const Step& s : c.steps) host.sendLong(*r.block, s.pin, s.value);
        std::vector<QString> expected;
        for (const char* t : c.texts) expected.push_back(QString::fromUtf8(t));
        EXPECT_EQ(textsOn(*r.sink, 6), expected) << c.what;
    }
}

TEST_F(Converters, LogicToTextProperties) {
    Rig r = makeRig(host, QStringLiteral("Kuv.BoolInterpreter.1"), {{2, 6}});
    host.put(*r.block, 1, Variant(QStringLiteral("Насос включён")));
    host.put(*r.block, 2, Variant(QStringLiteral("Pump off / насос выключен")));
    host.put(*r.block, 3, Variant(false));
    host.sendLong(*r.block, 1, 1);
    host.sendLong(*r.block, 1, 1);
    // Changing the repeat flag lets the next equal value through.
    host.put(*r.block, 3, Variant(true));
    // True and back to false leaves the filter on, yet the next 1 passes. The four values after
    // the setup thus give three texts: 1 is sent, 1 is filtered, 1 is sent after the change, and 0
    // is sent.
    host.put(*r.block, 3, Variant(false));
    host.sendLong(*r.block, 1, 1);
    host.sendLong(*r.block, 1, 0);
    EXPECT_EQ(textsOn(*r.sink, 6), (std::vector<QString>{QStringLiteral("Насос включён"), QStringLiteral("Насос включён"),
                                                          QStringLiteral("Pump off / насос выключен")}));
    // Enable through dispatch sends its texts as contact 3 does.
    r.sink->clear();
    host.put(*r.block, 4, Variant(false));
    EXPECT_EQ(host.get(*r.block, 4).boolVal(), 0);
    // Any nonzero number switches the block on, and the property reads back as VARIANT_TRUE, which
    // is -1 and not 7.
    host.put(*r.block, 4, Variant(std::int32_t(7)));
    EXPECT_EQ(host.get(*r.block, 4).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(textsOn(*r.sink, 6), (std::vector<QString>{QStringLiteral("Компонент в неактивном состоянии"),
                                                          QStringLiteral("Компонент в активном состоянии")}));

    auto& d = host.create(QStringLiteral("Kuv.BoolInterpreter.1"), false);
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(3).y, 2.0f / 3.0f);
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    // The caption does not begin with the registered display name, which for this block is
    // "Интерпретатор".
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Конвертер (логика - строка)_")));
}

// ---- logic to number -----------------------------------------------------------------------------------

TEST_F(Converters, LogicToNumber) {
    Rig r = makeRig(host, QStringLiteral("Kuv.BoolToFltConv.1"), {{2, 2}});
    EXPECT_FLOAT_EQ(host.get(*r.block, 1).toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(host.get(*r.block, 2).toFloat(), 0.0f);
    EXPECT_EQ(host.get(*r.block, 3).boolVal(), VARIANT_TRUE);
    // No runMode call has been made yet, so the value is dropped. The other three converters are
    // tested without such a call and send at once.
    host.sendLong(*r.block, 1, 1);
    EXPECT_TRUE(r.sink->received.empty()) << "nothing in design mode";

    host.runMode(*r.block, true);
    host.put(*r.block, 1, Variant(100.5f));
    host.put(*r.block, 2, Variant(-7.25f));
    host.put(*r.block, 3, Variant(false));
    // Traced with the filter on: 1 gives 100.5, the second 1 is dropped, 0 gives -7.25, the second
    // 0 is dropped, 2 gives -7.25 again and 1 gives 100.5. The filter therefore compares the
    // incoming integers and not the numbers sent, or the 2 would be dropped as well.
    for (std::int32_t v : {1, 1, 0, 0, 2, 1}) host.sendLong(*r.block, 1, v);
    std::vector<float> got;
    for (const Received& x : r.sink->received) got.push_back(x.asFloat());
    EXPECT_EQ(got, (std::vector<float>{100.5f, -7.25f, -7.25f, 100.5f})) << "2 is false, and differs from 0";
    // Setting the repeat flag, even to the same value, lets the next equal value through.
    host.put(*r.block, 3, Variant(false));
    // The last value was also 1, so without the write to the flag this one would be filtered and
    // the count would stay at four.
    host.sendLong(*r.block, 1, 1);
    EXPECT_EQ(r.sink->received.size(), 5u);
    EXPECT_EQ(r.sink->received.back().type, VT_KUV_FLOAT);
}
