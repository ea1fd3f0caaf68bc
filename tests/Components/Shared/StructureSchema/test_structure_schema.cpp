// The structure schema library: typed values, the layout, the text schema
// language (reader, writer, round trips, error texts) and the binary definition
// (writer, reader, checksum, bounded block walk).
#include <StructureSchema.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kuv::schema;

namespace {

// The parts of a field that the layout depends on or produces. Properties are left out, so tests
// that need them equal compare them separately.
struct FieldShape {
    std::uint8_t type;
    std::uint8_t exponent;
    Bytes name;
    std::uint32_t size, offset, index;
};

std::vector<FieldShape> shapes(const SchemaStruct& s) {
    std::vector<FieldShape> r;
    for (const SchemaField& f : s.fields) r.push_back({f.type, f.countExponent, f.name, f.size, f.offset, f.index});
    return r;
}

// A fatal failure in here leaves only this helper; the calling test goes on. The count check must
// stay fatal, since the loop indexes both vectors by the size of the first.
void expectSameShape(const SchemaStruct& a, const SchemaStruct& b) {
    const auto x = shapes(a), y = shapes(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].type, y[i].type);
        EXPECT_EQ(x[i].exponent, y[i].exponent);
        EXPECT_EQ(x[i].name, y[i].name);
        EXPECT_EQ(x[i].size, y[i].size);
        EXPECT_EQ(x[i].offset, y[i].offset);
        EXPECT_EQ(x[i].index, y[i].index);
    }
    EXPECT_EQ(a.totalSize, b.totalSize);
    EXPECT_EQ(a.laidOutCount, b.laidOutCount);
    EXPECT_EQ(a.variableCount, b.variableCount);
    EXPECT_EQ(a.variableRecordSize, b.variableRecordSize);
    EXPECT_EQ(a.variableAlignment, b.variableAlignment);
    EXPECT_EQ(a.StructId(), b.StructId());
    EXPECT_EQ(a.name, b.name);
}

// Uses EXPECT because the ASSERT macros need a function returning void. After a failed parse an
// empty structure is returned, so the list is not indexed when it has no entry.
SchemaStruct parseOne(const std::string& text) {
    SchemaTextParser p;
    std::vector<SchemaStruct> list;
    EXPECT_TRUE(p.Parse(text, list)) << p.ErrorText();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? SchemaStruct() : list[0];
}

// SetCountExponent computes the size from the type, so the type has to be set before it. An f32
// with exponent 3 comes back with 32 bytes without any layout run.
SchemaField field(std::uint8_t type, const char* name, std::uint8_t exponent = 0) {
    SchemaField f;
    f.type = type;
    f.name = name;
    f.SetCountExponent(exponent);
    return f;
}

// Copies the bytes instead of casting the pointer, so `at` need not be a multiple of 4. The value
// is read in the byte order of the host, which must be little-endian to match a definition.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Restores a valid CRC after an edit (to reach the checks behind the checksum).
void reseal(std::vector<std::uint8_t>& b) {
    // The size comes from the header, so a test that changes the size word must keep it within the
    // buffer. Only the CRC is rewritten; the copy of the size in the footer stays as it is.
    const std::uint32_t size = u32At(b, 0);
    const std::uint32_t crc = Crc32Update(b.data(), size - 4);
    std::memcpy(b.data() + size - 4, &crc, 4);
}

} // namespace

TEST(SchemaValues, TextToValueByType) {
    // The numbers follow C notation: "010" is octal 8 and "0xFF" is 255, and text after a valid
    // number is ignored, so "12abc" gives 12. A minus sign is refused for the unsigned types up to
    // 32 bits, but u64 takes "-1" as 2^64 - 1. Values outside the type's range are refused, not
    // cut. ToText shows floating values with six significant digits.
    struct Case {
        std::uint8_t type;
        const char* text;
        bool ok;
        const char* back;   // ToText(0) after a successful set
    } cases[] = {
        {TypeU8, "256", false, ""},        {TypeU8, "255", true, "255"},   {TypeU8, "0xFF", true, "255"},
        {TypeU8, "010", true, "8"},        {TypeU8, "-1", false, ""},      {TypeU16, "-1", false, ""},
        {TypeU32, "-1", false, ""},        {TypeU64, "-1", true, "18446744073709551615"},
        {TypeS8, "-129", false, ""},       {TypeS8, "-128", true, "-128"}, {TypeU32, "12abc", true, "12"},
        {TypeU32, "abc", false, ""},       {TypeU64, "99999999999999999999", false, ""},
        {TypeS32, "2147483648", false, ""}, {TypeS32, "-2147483648", true, "-2147483648"},
        {TypeF64, "1.5", true, "1.5"},     {TypeF64, "0.123456789", true, "0.123457"},
        {TypeF64, "1e20", true, "1e+20"},  {TypeF64, "1e999", false, ""},  {TypeF32, "x", false, ""},
        {TypeF32, "0x10", true, "16"},     {TypeChar, "any text", true, "any text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + c.text);
        SchemaValueList l(c.type);
        // Puts a value in first, so that Count() being 0 after a refused text shows that
        // SetFromText empties the list. The type survives either way.
        l.AppendFromText("7");
        EXPECT_EQ(l.SetFromText(c.text), c.ok);
        EXPECT_EQ(l.Count(), c.ok ? 1u : 0u);
        EXPECT_EQ(l.ToText(0), c.back);
        EXPECT_EQ(l.Type(), c.type);
    }
}

TEST(SchemaValues, AppendKeepsListOnFailureAndNumbersConvert) {
    SchemaValueList l(TypeS16);
    ASSERT_TRUE(l.AppendFromText("-5"));
    // 40000 is above the s16 limit of 32767. Unlike SetFromText, a failed append leaves the
    // earlier values alone.
    EXPECT_FALSE(l.AppendFromText("40000"));
    ASSERT_EQ(l.Count(), 1u);
    EXPECT_EQ(l.FirstAsNumber(), -5);

    SchemaValueList f(TypeF64);
    f.SetFromText("-2.7");
    // Conversion cuts towards zero; rounding down would give -3.
    EXPECT_EQ(f.FirstAsNumber(), -2);
    SchemaValueList empty(TypeU8);
    // An index past the end gives an empty text and no error.
    EXPECT_EQ(empty.ToText(0), "");
    EXPECT_EQ(empty.FirstAsNumber(), 0);
    SchemaValueList ch(TypeU8);
    ch.SetFromText("65");
    EXPECT_EQ(ch.ToText(0), "65");

    SchemaValueList i(TypeU16);
    // SetFromInteger keeps the low bits that fit and still reports success: 0x12345 becomes 0x2345
    // in a u16. SetFromText would refuse the same value.
    EXPECT_TRUE(i.SetFromInteger(0x12345));
    EXPECT_EQ(i.UnsignedAt(0), 0x2345u);
    SchemaValueList t(TypeChar);
    t.SetFromInteger(42);
    EXPECT_EQ(t.ToText(0), "42");
    // On a text list a byte is stored as a flag, not as its number: 3 reads back as "1".
    t.SetFromByte(3);
    EXPECT_EQ(t.ToText(0), "1");
    SchemaValueList d(TypeF32);
    // 4000000000 is above the signed 32-bit range, so the value must be converted as unsigned; as
    // a signed int it would come out negative.
    d.SetFromInteger(4000000000u);
    EXPECT_FLOAT_EQ(float(d.DoubleAt(0)), 4e9f);
    // A list without a type cannot hold a value, so setting one fails and the list stays empty.
    SchemaValueList none;
    EXPECT_FALSE(none.SetFromText("1"));
    EXPECT_EQ(none.Count(), 0u);
}

TEST(SchemaNames, Tables) {
    EXPECT_EQ(FieldTypeSize(TypeF64), 8u);
    // 12 is not a field type. Its size of 0 lets such a field stand in a structure without taking
    // room.
    EXPECT_EQ(FieldTypeSize(12), 0u);
    EXPECT_STREQ(FieldTypeName(12), "undefined_type");
    EXPECT_STREQ(FieldTypeName(TypeF32), "f32");
    // Ids without a name keep their number in the text, so two unknown properties remain
    // distinguishable in messages.
    EXPECT_EQ(PropertyName(16), "undefined_property(16)");
    EXPECT_EQ(PropertyName(300), "undefined_property(300)");
    EXPECT_EQ(PropertyName(PropStringList), "string_list");
    // 255 is the value type given for a property the table does not know.
    EXPECT_EQ(PropertyValueType(300), 255);
    EXPECT_STREQ(ControlName(5), "undefined_control");
    EXPECT_EQ(ControlCode("device_channel"), 11);
    // -1 means no such control, as 0 and up are possible codes.
    EXPECT_EQ(ControlCode("nothing"), -1);
    EXPECT_STREQ(UserTypeName(5), "mac");
    EXPECT_EQ(UserTypeCode("timestamp"), 2);
    EXPECT_TRUE(IsSchemaIdentifier("_a1"));
    EXPECT_FALSE(IsSchemaIdentifier("1a"));
    EXPECT_FALSE(IsSchemaIdentifier(""));
    EXPECT_FALSE(IsSchemaIdentifier("a-b"));
}

TEST(SchemaModel, LayoutExamples) {
    // In the first case u8 at 40 leaves a gap so that u32 lies at 44; the two f64 take 48 to 64,
    // and the footer makes 72. In the third the fixed part ends at 44, where the variable f32
    // begins, and is rounded up to 48 before the footer is added: 56. A structure without variable
    // fields has a variable alignment of 1, not 0.
    struct Case {
        std::vector<SchemaField> fields;
        std::vector<std::uint32_t> offsets;
        std::uint32_t total;
        std::uint32_t varCount, varRecord, varAlign;
    } cases[] = {
        {{field(TypeU8, "a"), field(TypeU32, "b"), field(TypeF64, "c", 1)}, {40, 44, 48}, 72, 0, 0, 1},
        {{field(TypeU16, "a")}, {40}, 56, 0, 0, 1},
        {{field(TypeU32, "n"), field(TypeF32, "v", ExponentVariable)}, {40, 44}, 56, 1, 4, 4},
        {{field(TypeChar, "name", 4), field(TypeU8, "flag"), field(TypeU64, "stamp")}, {40, 56, 64}, 80, 0, 0, 1},
        // a variable record of u8 and f64: aligned to 8, the fixed field after it is not laid out
        {{field(TypeU8, "k"), field(TypeU8, "a", ExponentVariable), field(TypeF64, "b", ExponentVariable),
          field(TypeU32, "late")},
         {40, 48, 56, 0}, 56, 2, 16, 8},
    };
    for (const Case& c : cases) {
        SchemaStruct s;
        for (const SchemaField& f : c.fields) {
            s.fields.push_back(f);
            // Run after each field and not once at the end, so the result must depend on the
            // fields alone: leftovers of an earlier run, such as the variable count, would add up
            // and show in the checks below.
            s.ComputeLayout();
        }
        SCOPED_TRACE(s.fields[0].name);
        for (std::size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(s.fields[i].offset, c.offsets[i]) << i;
        EXPECT_EQ(s.totalSize, c.total);
        EXPECT_EQ(s.variableCount, c.varCount);
        EXPECT_EQ(s.variableRecordSize, c.varRecord);
        EXPECT_EQ(s.variableAlignment, c.varAlign);
    }
    SchemaField f = field(TypeF32, "x", 3);
    EXPECT_EQ(f.size, 32u);
    // A variable field has no fixed size, so it counts as 0 bytes until the number of elements is
    // known.
    f.SetCountExponent(ExponentVariable);
    EXPECT_EQ(f.size, 0u);
    // Exponents outside the valid range fall back to 0, one element, so the size is that of a
    // single f32.
    f.SetCountExponent(40);
    EXPECT_EQ(f.countExponent, 0);
    EXPECT_EQ(f.size, 4u);

    // sizes beyond 32 bits neither wrap nor make the layout wrap
    SchemaStruct huge;
    // 2^31 elements of 8 bytes are 2^34 bytes. The model caps the size at the largest 32-bit
    // value, the next offset stays at that cap, and the total is the largest multiple of 8 that 32
    // bits hold. A wrapped value would look like a small, valid layout.
    huge.fields = {field(TypeF64, "big", 31), field(TypeU8, "after")};
    huge.ComputeLayout();
    EXPECT_EQ(huge.fields[0].size, 0xFFFFFFFFu);
    EXPECT_EQ(huge.fields[1].offset, 0xFFFFFFFFu);
    EXPECT_EQ(huge.totalSize, 0xFFFFFFF8u);

    SchemaStruct s;
    // A structure that was never filled already reports the size of an empty definition, 40 + 8.
    EXPECT_EQ(s.HeaderSize(), 48u);
    s.SetHeaderType(0x80000abcu);
    EXPECT_EQ(s.DisplayName(), "_structure80000abc");
    SchemaField bad = field(TypeU32, "9lives");
    // "9lives" starts with a digit and so is no identifier; the display name is then built from
    // the index.
    bad.index = 3;
    EXPECT_EQ(bad.DisplayName(), "_field3");
}

namespace {
// Covers the syntax in one piece: both comment forms, escapes, block and bare properties,
// constants, groups, raw properties and a variable field. The single "}" after the const line
// closes the constant, not the structure, which is why tail can still follow. The raw bytes mix
// upper and lower case on purpose of no difference: both are read as hex.
const char* kSample = R"(# a sample
struct sample : 0x10 {
    title "Sample \"quoted\" \\ path"
    description "two\nlines"
    hidden false
    u8 flags { default 3 minimum 0 maximum 7 control checkbox }
    u32 count
    // a block comment follows
    /* f32 skipped
       more */
    f64 values[4] { unit "V" resolution 0.001 }
    group "Extra"
    char label[16] { default "none" string_list "a", "b" }
    s16 mode { list 1, -2, 3 exclude 2 type timestamp }
    end_group
    const u16 limits = 10, 20, 0x30
    }
    f32 tail[] { inaccuracy property 300 <0a0B> }
}
struct second : 7 {
    u64 stamp
}
)";
} // namespace

TEST(SchemaText, ReadsTheLanguage) {
    SchemaTextParser p;
    std::vector<SchemaStruct> list;
    ASSERT_TRUE(p.Parse(kSample, list)) << p.ErrorText();
    ASSERT_EQ(list.size(), 2u);
    const SchemaStruct& s = list[0];
    EXPECT_EQ(s.name, "sample");
    EXPECT_EQ(s.HeaderType(), 0x80000010u);
    EXPECT_EQ(s.Property(PropTitle)->values.ToText(0), "Sample \"quoted\" \\ path");
    EXPECT_EQ(s.Property(PropDescription)->values.ToText(0), "two\nlines");
    EXPECT_EQ(s.Property(PropHidden)->values.UnsignedAt(0), 0u);
    EXPECT_EQ(s.Property(PropName)->values.ToText(0), "sample");

    std::vector<Bytes> names;
    // Entries that are no fields are shown by their type number, so "<0>" stands for metadata: the
    // group, the end of the group and the constant. They keep their place among the fields, which
    // preserves the source order.
    for (const SchemaField& f : s.fields) names.push_back(f.IsField() ? f.name : "<" + std::to_string(f.type) + ">");
    EXPECT_EQ(names, (std::vector<Bytes>{"flags", "count", "values", "<0>", "label", "mode", "<0>", "<0>", "tail"}));
    const SchemaField& flags = s.fields[0];
    // The default takes the type of its field, here u8, so its range check is that of the field.
    EXPECT_EQ(flags.Property(PropDefault)->values.Type(), TypeU8);
    EXPECT_EQ(flags.Property(PropControl)->values.UnsignedAt(0), 2u);
    // flags is at 40 and count at 44, so the f64 array begins at 48. Its 32 bytes end at 80, where
    // label follows.
    EXPECT_EQ(s.fields[2].offset, 48u);
    EXPECT_EQ(s.fields[2].size, 32u);
    EXPECT_EQ(s.fields[3].Property(PropGroup)->values.ToText(0), "Extra");
    EXPECT_EQ(s.fields[4].offset, 80u);
    EXPECT_EQ(s.fields[5].Property(PropList)->values.Count(), 3u);
    EXPECT_EQ(s.fields[5].Property(PropList)->values.SignedAt(1), -2);
    EXPECT_EQ(s.fields[5].Property(PropType)->values.UnsignedAt(0), 2u);
    // end_group is stored as a group property without a value; that is the only thing that tells
    // it from the start of a group.
    EXPECT_EQ(s.fields[6].Property(PropGroup)->values.Count(), 0u);
    const SchemaField& c = s.fields[7];
    EXPECT_EQ(c.name, "limits");
    // The const property holds the type code of the constant, while its values sit in the list
    // property.
    EXPECT_EQ(c.Property(PropConst)->values.UnsignedAt(0), TypeU16);
    EXPECT_EQ(c.Property(PropList)->values.UnsignedAt(2), 0x30u);
    const SchemaField& tail = s.fields[8];
    EXPECT_TRUE(tail.IsVariable());
    // label ends at 96 and mode at 98, so the f32 tail is aligned to 100. The fixed part is then
    // rounded up to 104, and with the footer the total is 112.
    EXPECT_EQ(tail.offset, 100u);
    EXPECT_TRUE(tail.HasProperty(PropInaccuracy));
    const SchemaProperty* raw = tail.Property(300);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->values.DataSize(), 2u);
    EXPECT_EQ(raw->values.Data()[0], 10);
    EXPECT_EQ(raw->values.Data()[1], 11);
    EXPECT_EQ(s.totalSize, 112u);
    // The second structure starts again at 40; nothing is carried over from the one before.
    EXPECT_EQ(list[1].fields[0].offset, 40u);
}

TEST(SchemaText, TextModelTextModelRoundTrip) {
    SchemaTextParser p;
    std::vector<SchemaStruct> first;
    ASSERT_TRUE(p.Parse(kSample, first)) << p.ErrorText();
    SchemaTextWriter w;
    for (const SchemaStruct& s : first) {
        Bytes text;
        ASSERT_TRUE(w.ToText(s, &text));
        std::vector<SchemaStruct> again;
        ASSERT_TRUE(p.Parse(text, again)) << p.ErrorText() << "\n" << text;
        ASSERT_EQ(again.size(), 1u);
        expectSameShape(s, again[0]);
        // expectSameShape does not look at properties, so they are compared here and for each
        // field below.
        EXPECT_EQ(s.properties, again[0].properties);
        for (std::size_t i = 0; i < s.fields.size(); ++i) EXPECT_EQ(s.fields[i].properties, again[0].fields[i].properties) << i;
        Bytes text2;
        w.ToText(again[0], &text2);
        // Writing the text that was read back must change nothing more, so one pass through the
        // writer already gives the settled form.
        EXPECT_EQ(text, text2);
    }
    Bytes text;
    w.ToText(first[0], &text);
    EXPECT_NE(text.find("\ttitle \"Sample \\\"quoted\\\" \\\\ path\"\n"), Bytes::npos) << text;
    // The source has minimum and maximum between default and control; the writer uses its own
    // order and puts control right after default.
    EXPECT_NE(text.find("\tu8 flags {\n\t\tdefault 3\n\t\tcontrol checkbox\n"), Bytes::npos) << text;
    // The source's 0x30 comes out as decimal 48, and below, the raw bytes come out in lower case.
    // Values survive the round trip, their spelling does not.
    EXPECT_NE(text.find("\tconst u16 limits = 10, 20, 48\n"), Bytes::npos) << text;
    EXPECT_NE(text.find("\t\tproperty 300 <0a0b>\n"), Bytes::npos) << text;
    EXPECT_EQ(text.rfind("struct sample: 0x10 {\n", 0), 0u) << text;
}

TEST(SchemaText, FloatsReadBackExactly) {
    // The f64 default needs 13 digits, more than the six ToText gives, so the writer must print
    // enough digits for the exact value. The f32 is compared as float, because 0.1f widened to
    // double is not the double 0.1.
    const SchemaStruct s = parseOne("struct f : 1 { f64 x { default 0.1234567890123 } f32 y { default 0.1 } }");
    Bytes text;
    SchemaTextWriter().ToText(s, &text);
    const SchemaStruct back = parseOne(text);
    EXPECT_EQ(back.fields[0].Property(PropDefault)->values.DoubleAt(0), 0.1234567890123);
    EXPECT_EQ(float(back.fields[1].Property(PropDefault)->values.DoubleAt(0)), 0.1f);
}

TEST(SchemaText, WrittenTextsReadBackInAwkwardPlaces) {
    // a constant as the last entry, an f32 constant beyond the float range,
    // texts with every character the writer escapes
    const char* sources[] = {
        "struct a : 1 { u64 t const u16 k = 1, 2 } }",
        "struct a : 1 { const f32 k = 1e52, -1e52 } }",
        "struct a : 1 { u8 x { unit \"\\\"\\\\\\n\\r\\t\" check \"\\\\\" } }",
        "struct a : 1 { f64 x { default nan } f32 y { maximum inf } }",
        // a keyword's id given in the raw form with bytes its keyword does not take there
        "struct a : 1 { u8 x property 0 <0b> } u32 y { property 2 <41> property 3 <07> } }",
    };
    for (const char* src : sources) {
        SCOPED_TRACE(src);
        const SchemaStruct s = parseOne(src);
        Bytes text;
        SchemaTextWriter().ToText(s, &text);
        const SchemaStruct back = parseOne(text);
        ASSERT_EQ(back.fields.size(), s.fields.size()) << text;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            const auto& a = s.fields[i].properties;
            const auto& b = back.fields[i].properties;
            // Equal counts together with at(), which throws for a missing id, prove that both
            // fields have exactly the same property ids.
            ASSERT_EQ(a.size(), b.size()) << text;
            for (const auto& [id, p] : a) {
                const SchemaValueList& x = p.values;
                const SchemaValueList& y = b.at(id).values;
                ASSERT_EQ(x.Count(), y.Count());
                for (std::size_t k = 0; k < x.Count(); ++k) {
                    // A NaN is unequal even to itself, so the default of nan needs its own branch.
                    if (x.Type() == TypeChar) EXPECT_EQ(x.ToText(k), y.ToText(k));
                    else if (std::isnan(x.DoubleAt(k))) EXPECT_TRUE(std::isnan(y.DoubleAt(k)));
                    else EXPECT_EQ(x.DoubleAt(k), y.DoubleAt(k));
                }
            }
        }
    }
    // the structure's own property given raw goes behind the structure's other property lines
    const SchemaStruct own = parseOne("struct a : 1 { description \"d\" property 0 <ff> u8 x }");
    // Title is normally a text, but the raw form keeps the bytes as u8, so the writer cannot use
    // the keyword and has to write `property 0 <ff>` again.
    ASSERT_TRUE(own.Property(PropTitle));
    EXPECT_EQ(own.Property(PropTitle)->values.Type(), TypeU8);
    Bytes ownText;
    SchemaTextWriter().ToText(own, &ownText);
    // The raw line must stand before the first field: placed after u8 x it would be taken as a
    // property of x.
    EXPECT_EQ(ownText, "struct a: 0x1 {\n\tdescription \"d\"\n\tproperty 0 <ff>\n\n\tu8 x\n}\n\n");
    EXPECT_EQ(parseOne(ownText).properties, own.properties);
    EXPECT_EQ(QuoteSchemaText("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

TEST(SchemaText, AcceptedEdgeCases) {
    SchemaTextParser p;
    std::vector<SchemaStruct> list;
    // A text without any structure is valid and gives an empty list; success therefore does not
    // promise an entry.
    EXPECT_TRUE(p.Parse("", list));
    EXPECT_TRUE(p.Parse("  # only a comment\n /* and this */ \n", list));
    EXPECT_TRUE(list.empty());

    // Id 0 is allowed. Bit 31 is added by the parser, as the mark of a definition.
    EXPECT_EQ(parseOne("struct z : 0 { }").HeaderType(), 0x80000000u);
    // [1] gives exponent 0, the same as no brackets, while empty brackets make the field variable.
    EXPECT_EQ(parseOne("struct a : 1 { u8 x[1] }").fields[0].countExponent, 0);
    EXPECT_EQ(parseOne("struct a : 1 { u8 x[] }").fields[0].countExponent, ExponentVariable);
    // Behind a field type a keyword is an ordinary name.
    EXPECT_EQ(parseOne("struct a : 1 { u32 title }").fields[0].name, "title");
    const SchemaStruct aliases = parseOne("struct a : 1 { float x double y }");
    EXPECT_EQ(aliases.fields[0].type, TypeF32);
    EXPECT_EQ(aliases.fields[1].type, TypeF64);
    // apostrophes group digits
    const SchemaStruct grouped = parseOne("struct a : 1'000 { u32 x[1'024] { default 1'000'000 } const f64 k = 2'500.5 } }");
    EXPECT_EQ(grouped.StructId(), 1000u);
    EXPECT_EQ(grouped.fields[0].countExponent, 10);
    EXPECT_EQ(grouped.fields[0].Property(PropDefault)->values.UnsignedAt(0), 1000000u);
    EXPECT_EQ(grouped.fields[1].Property(PropList)->values.DoubleAt(0), 2500.5);
    // A description written after a field without braces goes to the structure, not to the field
    // before it.
    const SchemaStruct d = parseOne("struct a : 1 { u32 x description \"of the struct\" }");
    EXPECT_FALSE(d.fields[0].HasProperty(PropDescription));
    EXPECT_EQ(d.Property(PropDescription)->values.ToText(0), "of the struct");
    // A number in quotes is converted like a bare one.
    EXPECT_EQ(parseOne("struct a : 1 { u32 x { default \"12\" } }").fields[0].Property(PropDefault)->values.UnsignedAt(0), 12u);
    // a raw property right after a field stays with the field: its "}" is the field's
    EXPECT_EQ(parseOne("struct a : 1 { u32 x property 65535 <00> } }").fields[0].properties.size(), 1u);
    // The first "}" ends the constant, the second the structure. With only one the structure would
    // still be open at the end of the text.
    EXPECT_EQ(parseOne("struct a : 1 { u8 x const u8 k = 1 } }").fields.size(), 2u);
    // a structure appended behind those already in the list
    list.clear();
    // Unlike a failed parse, a successful one leaves what the list already holds and adds to it.
    ASSERT_TRUE(p.Parse("struct a : 1 { }", list));
    ASSERT_TRUE(p.Parse("struct b : 2 { }", list));
    EXPECT_EQ(list.size(), 2u);
}

TEST(SchemaText, ErrorTexts) {
    // Line and column count from 0 and mostly name the token that is wrong: in the first case the
    // id starts at column 11. Where a value list is at fault after it was read, the position is
    // that of the token behind it, as with `property 3 <0a0b>`, where column 38 is the closing
    // brace. The first id is refused because it uses bit 31, which is reserved for the definition
    // mark.
    struct Case {
        const char* text;
        const char* error;
        std::size_t line, column;
    } cases[] = {
        {"struct a : 0x80000000 { }", "invalid struct id \"0x80000000\"", 0, 11},
        {"struct a : 1 { u8 x[3] }", "field elements count is not a power of 2 \"3\"", 0, 20},
        {"struct a : 1 { u8 x { title \"t\" } }", "property title cannot be placed inside field", 0, 22},
        {"struct a : 1 { u8 x { hidden maybe } }", "property hidden got invalid value \"maybe\"", 0, 29},
        {"struct a : 1 { u8 x { default 300 } }", "property default got invalid value \"300\"", 0, 30},
        {"struct a : 1 {\n  u8 x const u8 k = 1 }", "expected field type or property name", 1, 23},
        {"struct a : 1 { const char k = 1 } }", "invalid const type \"char\"", 0, 21},
        {"struct a : 1 { u8 x property 3 <0a0b> }", "property default requires single value", 0, 38},
        {"\xEF\xBB\xBFstruct a : 1 { }", "invalid character", 0, 0},
        {"struct a : 1 { u8 x default 1 }", "property default cannot be placed inside struct", 0, 20},
        {"struct a : 1 { u8 x u16 x }", "duplicate field \"x\"", 0, 24},
        {"struct a : 1 { u8 x { default 1 default 2 } }", "duplicate property \"default\"", 0, 32},
        {"struct a : 1 { title \"a\" title \"b\" }", "duplicate global property \"title\"", 0, 25},
        {"struct a : 1 { name \"x\" }", "property name cannot be defined explicitly", 0, 15},
        {"struct a : 1 { foo }", "unknown option \"foo\"", 0, 15},
        {"struct a : 1 { u8 x { unit \"V } }", "expected double quotes \"V } }\"", 0, 27},
        {"struct a : 1 { u8 x { unit \"a\\qb\" } }", "invalid escape sequence", 0, 27},
        {"struct a : 1 { u8 x { default 1,2 } }", "property default got too many values", 0, 32},
        {"struct a : 1 { u8 x { inaccuracy 1 } }", "property inaccuracy cannot have values", 0, 33},
        {"struct a : 1 { u8 x { list } }", "property list requires at least one value", 0, 27},
        {"struct a : 1 { u8 x { control knob } }", "property control got invalid value \"knob\"", 0, 30},
        {"struct a : 1 { u8 x { list 1, } }", "expected next property value", 0, 30},
        {"struct a : 1 { const u8 = 1 }", "expected const name", 0, 24},
        {"struct a : 1 { const u8 k = x }", "expected const value", 0, 28},
        {"struct a : 1 { u8 x property 300 <0a0> }", "invalid binary string \"0a0\"", 0, 33},
        {"struct a : 1 { u8 x property 300 <0g> }", "invalid binary string \"0\"", 0, 33},
        {"struct a : 1 { u8 x property 300 <0a", "expected '>' \"0a\"", 0, 33},
        {"struct a : 1 { u8 x property 70000 <0a> }", "invalid property id \"70000\"", 0, 29},
        {"struct a : 1 { u8 x[0x] }", "invalid number \"0x\"", 0, 20},
        {"struct a : 1 { u8 x { default 1.e } }", "invalid number \"1.e\"", 0, 30},
        {"struct a : 1 { u8 x / }", "unknown token", 0, 20},
        {"u8 x", "expected struct", 0, 0},
        {"struct a 1", "unexpected token \"1\"", 0, 9},
        {"struct a : 1 { u8 9x }", "unexpected token \"9\"", 0, 18},
        {"struct a : 1 { u8 x[4 }", "unexpected token \"}\"", 0, 22},
        {"struct a : 1 { description \"x\" property 5 <01> }", "constant name is not defined", 0, 47},
        {"struct a : 1 { property 300 <01> }", "property undefined_property(300) is outside of structure", 0, 33},
        {"struct a : 1 { u8 x \x80\xC3( }", "unknown character", 0, 20},
        {"struct a : 1 { u8 x \xD0\x96 }", "invalid character", 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemaTextParser p;
        // One entry is present beforehand, so an empty list afterwards is the parser's doing.
        std::vector<SchemaStruct> list(1);   // a failure empties what the list held
        EXPECT_FALSE(p.Parse(c.text, list));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(p.ErrorText(), c.error);
        EXPECT_EQ(p.ErrorPosition().line, c.line);
        EXPECT_EQ(p.ErrorPosition().column, c.column);
    }
}

TEST(SchemaBinary, WriterLayoutByteForByte) {
    // The own block is 11 bytes long: 4 of header and a name property of 7. The field blocks have
    // 10 each, and b's id bytes 6, 1 are the u32 type and exponent 1 for two elements. Together
    // they are 31 bytes, so one zero pads them to 32 and the definition has 80.
    SchemaStruct s = parseOne("struct ab : 5 { u8 a u32 b[2] }");
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(SchemaBinaryWriter().Write(s, &b));
    // header, struct block (name "ab"), block u8 "a", block u32[2] "b", padding, footer
    const std::vector<std::uint8_t> payload = {
        11, 0, 0, 0, 7, 0, 1, 0, 'a', 'b', 0,   // own properties: name
        10, 0, 2, 0, 6, 0, 1, 0, 'a', 0,        // u8 a
        10, 0, 6, 1, 6, 0, 1, 0, 'b', 0,        // u32 b[2]
        0,                                       // padding to 8
    };
    ASSERT_EQ(b.size(), 40 + payload.size() + 8);
    EXPECT_EQ(u32At(b, 0), b.size());
    EXPECT_EQ(u32At(b, 4), 0x80000005u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(u32At(b, 8 + 4 * i), 0xFFFFFFFFu);
    for (int i = 24; i < 40; ++i) EXPECT_EQ(b[i], 0) << i;
    // Cuts off header and footer, which are checked on their own, and leaves the blocks with their
    // padding.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 40, b.end() - 8), payload);
    EXPECT_EQ(u32At(b, b.size() - 8), b.size());
    EXPECT_EQ(u32At(b, b.size() - 4), Crc32Update(b.data(), b.size() - 4));
    // The CRC over data that ends in its own CRC is this constant for any content. The next check
    // is the standard check value of CRC-32, which pins the polynomial and bit order independently
    // of the writer.
    EXPECT_EQ(Crc32Update(b.data(), b.size()), 0x2144DF1Cu);
    EXPECT_EQ(Crc32Update("123456789", 9), 0xCBF43926u);
}

TEST(SchemaBinary, ModelBinaryModelRoundTrip) {
    SchemaTextParser p;
    std::vector<SchemaStruct> list;
    ASSERT_TRUE(p.Parse(kSample, list)) << p.ErrorText();
    for (const SchemaStruct& s : list) {
        std::vector<std::uint8_t> b;
        SchemaBinaryWriter().Write(s, &b);
        SchemaStruct back;
        SchemaBinaryReader r;
        ASSERT_TRUE(r.Read(b, back)) << r.ErrorText();
        EXPECT_EQ(r.ErrorText(), "");
        expectSameShape(s, back);
        // The model keeps the definition's header as read, so its HeaderSize is the size of the
        // whole binary and not of the laid out data.
        EXPECT_EQ(back.HeaderSize(), b.size());
        // header is copied into a vector because u32At takes one.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(u32At(std::vector<std::uint8_t>(back.header.begin(), back.header.end()), 8 + 4 * i), 0xFFFFFFFFu);
        for (int i = 24; i < 40; ++i) EXPECT_EQ(back.header[std::size_t(i)], 0);
        EXPECT_EQ(s.properties, back.properties);
        for (std::size_t i = 0; i < s.fields.size(); ++i) EXPECT_EQ(s.fields[i].properties, back.fields[i].properties) << i;
        // and once more through the text form
        Bytes t1, t2;
        SchemaTextWriter().ToText(s, &t1);
        SchemaTextWriter().ToText(back, &t2);
        EXPECT_EQ(t1, t2);
    }
}

TEST(SchemaBinary, EmptyTextsAreLostOnTheWay) {
    // In the binary, texts are separated only by their zeros, and the reader skips empty ones.
    // Three entries become two and "y" moves from index 2 to 1, so positions in a string list are
    // not kept when it contains an empty text.
    SchemaStruct s = parseOne("struct a : 1 { char c[4] { string_list \"x\", \"\", \"y\" } }");
    std::vector<std::uint8_t> b;
    SchemaBinaryWriter().Write(s, &b);
    SchemaStruct back;
    ASSERT_TRUE(SchemaBinaryReader().Read(b, back));
    EXPECT_EQ(back.fields[0].Property(PropStringList)->values.Texts(), (std::vector<Bytes>{"x", "y"}));
}

TEST(SchemaBinary, HeaderErrors) {
    std::vector<std::uint8_t> good;
    // The three blocks of 10 bytes end at 70, are padded to 72 and get the footer, 80 bytes in
    // all.
    SchemaBinaryWriter().Write(parseOne("struct a : 1 { u16 x u32 y }"), &good);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 47), "size too small for header and footer"});
    cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 8), "structure size is too small"});
    auto big = good;
    // A multiple of 8, so the alignment rule cannot be what refuses it. It is close enough to the
    // 32-bit limit that adding to it in 32 bits could wrap to a small number; the reader has to
    // compare it with the input's length as it is.
    std::uint32_t huge = 0xFFFFFFF8u;
    std::memcpy(big.data(), &huge, 4);
    cases.push_back({"oversized", big, "structure size is too small"});
    auto odd = good;
    // The extra byte makes the input as long as the 81 bytes its header names, so the length check
    // passes and the alignment is what fails.
    odd.push_back(0);
    const std::uint32_t oddSize = std::uint32_t(good.size() + 1);
    std::memcpy(odd.data(), &oddSize, 4);
    cases.push_back({"alignment", odd, "structure size has invalid alignment"});
    auto data = good;
    // Byte 7 is the top byte of the type word, so this clears bit 31. The checksum is made valid
    // again, which leaves the missing mark as the only defect.
    data[7] = 0;
    reseal(data);
    cases.push_back({"data structure", data, "structure is not schema"});
    for (std::size_t i = 0; i < good.size(); ++i) {
        if (i < 8) continue;   // the size and type words fail earlier checks
        auto flipped = good;
        // Changes one bit per case, in the identifiers, the blocks and both footer words. A
        // changed size copy in the footer is reported as a checksum mismatch as well, since the
        // CRC covers it.
        flipped[i] ^= 0x20;
        cases.push_back({"flipped", flipped, "checksum mismatch"});
    }
    // The storage matches the cut exactly, so a read past the end leaves the allocation and a
    // memory checker can see it.
    for (std::size_t n = 0; n < good.size(); ++n)   // every cut, each in storage of exactly its length
        cases.push_back({"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)),
                         n < 48 ? "size too small for header and footer" : "structure size is too small"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand, so that the comparison with an empty structure shows the failure
        // clears it.
        SchemaStruct out = parseOne("struct keep : 3 { u8 k }");
        SchemaBinaryReader r;
        EXPECT_FALSE(r.Read(c.bytes, out));
        EXPECT_EQ(r.ErrorText(), c.error);
        EXPECT_TRUE(out.fields.empty());
        EXPECT_EQ(out, SchemaStruct());
    }
}

TEST(SchemaBinary, BlockErrorsStayInsideTheBytes) {
    // a hand-made definition: struct block, one u32 field block, then a damaged block
    auto make = [](std::vector<std::uint8_t> blocks, std::size_t extra = 0) {
        std::vector<std::uint8_t> b(40, 0);
        b.insert(b.end(), blocks.begin(), blocks.end());
        while (b.size() % 8) b.push_back(0);
        // The footer's 8 bytes are counted before they exist; the resize below adds them and the
        // size and CRC are written into them.
        const std::uint32_t size = std::uint32_t(b.size() + 8);
        std::memcpy(b.data(), &size, 4);
        const std::uint32_t type = 0x80000009u;
        std::memcpy(b.data() + 4, &type, 4);
        b.resize(size);
        std::memcpy(b.data() + size - 8, &size, 4);
        const std::uint32_t crc = Crc32Update(b.data(), size - 4);
        std::memcpy(b.data() + size - 4, &crc, 4);
        // Done after the CRC, so these bytes are outside both the size and the checksum. A walk
        // bounded by the input's length would run into them.
        b.resize(size + extra, 0xEE);   // bytes beyond the size the header names
        return b;
    };
    // Length 10, type 6 (u32) with exponent 0, then a name property of 6 bytes holding "v".
    const std::vector<std::uint8_t> fieldBlock = {10, 0, 6, 0, 6, 0, 1, 0, 'v', 0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blocks;
        std::size_t extra;
        const char* error;
        // The number of fields expected to be kept, the damaged one included where its header
        // could still be read.
        std::size_t fields;
    };
    std::vector<Case> cases;
    auto with = [&](std::vector<std::uint8_t> tail) {
        auto v = fieldBlock;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // A length of 2 is less than the block's own header, so the walk stops without making a field,
    // and only "v" remains.
    cases.push_back({"block size 2", with({2, 0, 2, 0}), 0, "invalid block size", 1});
    // Here the header is whole and only the length is wrong, so the field is kept although the
    // error is set.
    cases.push_back({"block past footer", with({200, 0, 2, 0, 6, 0, 1, 0, 'w', 0}), 0, "size too small for block", 2});
    cases.push_back({"block past footer, bytes beyond", with({200, 0, 2, 0, 6, 0, 1, 0, 'w', 0}), 64,
                     "size too small for block", 2});
    // The property claims 50 bytes in a block of 12; in the next case it claims 1, less than its
    // own four-byte header.
    cases.push_back({"property too large", with({12, 0, 2, 0, 50, 0, 1, 0, 'w', 0, 0, 0}), 0, "invalid property size", 2});
    cases.push_back({"property size 1", with({12, 0, 4, 0, 1, 0, 0, 0, 6, 0, 1, 0}), 0, "invalid property size", 2});
    // The blocks fill exactly 16 bytes, so the footer follows at once and no zero length ends the
    // walk; the end of the block area has to. The two zeros left in the last block are too few for
    // a property header and are passed over without an error.
    cases.push_back({"no padding", with({6, 0, 2, 0, 0, 0}), 0, "", 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = make(c.blocks, c.extra);
        SchemaStruct out;
        SchemaBinaryReader r;
        // Damage in the blocks is no failure for this reader: it returns true, keeps the fields
        // found so far and reports through ErrorText. A caller that needs a whole definition must
        // check that text too. SchemaReader returns false for the same kinds of damage.
        EXPECT_TRUE(r.Read(bytes, out));
        EXPECT_EQ(r.ErrorText(), c.error);
        EXPECT_EQ(out.fields.size(), c.fields);
        EXPECT_EQ(out.fields[0].name, "v");
        EXPECT_EQ(out.fields[0].offset, 40u);
    }
}

TEST(SchemaBinary, RawPropertiesAndConstantsSurvive) {
    // The raw property belongs to x, and the word group ends the constant's values, so no "}" is
    // needed for the constant here.
    SchemaStruct s = parseOne("struct a : 1 { u8 x property 300 <0a0b> const f32 k = 1.5, 2 group \"g\" }");
    std::vector<std::uint8_t> b;
    SchemaBinaryWriter().Write(s, &b);
    SchemaStruct back;
    ASSERT_TRUE(SchemaBinaryReader().Read(b, back));
    ASSERT_EQ(back.fields.size(), 3u);
    const SchemaProperty* raw = back.fields[0].Property(300);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->values.DataSize(), 2u);
    EXPECT_EQ(back.fields[1].name, "k");
    // The binary holds only the list's bytes; the type f32 is recovered from the const property
    // beside it.
    EXPECT_EQ(back.fields[1].Property(PropList)->values.Type(), TypeF32);
    EXPECT_EQ(back.fields[1].Property(PropList)->values.DoubleAt(0), 1.5);
    EXPECT_EQ(back.fields[2].Property(PropGroup)->values.ToText(0), "g");
}
