// The strict definition reader (SchemaReader): its failure texts, the refusal of
// oversized fields and of records past the declared size, the routing of
// properties, the layout examples and byte-exact round trips of writer output.
#include <StructureSchema.h>
#include <KuvStructure.h>
#include <StructureDefinition.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>

using namespace kuv::schema;

namespace {

using Buf = std::vector<std::uint8_t>;

// Appends low byte first, the byte order of the words in a definition: 0x80010056 becomes 56 00 01
// 80.
void put32(Buf& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Overwrites four bytes in place, so the buffer must already reach `at + 4`; nothing here grows it
// or checks the range.
void set32(Buf& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Frames one property as a 16-bit length, a 16-bit id and the value. The length counts its own
// four header bytes: the name "a" has a value of 2 bytes ('a' and the zero), so the property
// starts 06 00 01 00. A value must stay below 65532 bytes to fit the length.
Buf prop(std::uint16_t id, const Buf& value) {
    const std::size_t n = 4 + value.size();
    Buf b(n);
    b[0] = std::uint8_t(n);
    b[1] = std::uint8_t(n >> 8);
    b[2] = std::uint8_t(id);
    b[3] = std::uint8_t(id >> 8);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!value.empty()) std::memcpy(b.data() + 4, value.data(), value.size());
    return b;
}
// Each text keeps its terminating zero, which is the only separator between texts: {"one", "",
// "two"} gives nine bytes with two zeros in a row after "one".
Buf text(std::initializer_list<const char*> texts) {
    Buf b;
    for (const char* t : texts) {
        b.insert(b.end(), t, t + std::strlen(t));
        b.push_back(0);
    }
    return b;
}
Buf u32s(std::initializer_list<std::uint32_t> vs) {
    Buf b;
    for (std::uint32_t v : vs) put32(b, v);
    return b;
}
// A record has the same frame as a property, with whole properties as its body. The low byte of
// the id is the field type and the high byte the count code, the power of two of the element
// count: 0x1D0B is type 0x0B (f64) with 2^29 elements. Id 0 is a metadata record, and count code
// 0xFF marks a member of the trailing variable group.
Buf record(std::uint16_t id, std::initializer_list<Buf> props) {
    Buf body;
    for (const Buf& p : props) body.insert(body.end(), p.begin(), p.end());
    const std::size_t n = 4 + body.size();
    Buf b(n);
    b[0] = std::uint8_t(n);
    b[1] = std::uint8_t(n >> 8);
    b[2] = std::uint8_t(id);
    b[3] = std::uint8_t(id >> 8);
    if (!body.empty()) std::memcpy(b.data() + 4, body.data(), body.size());
    return b;
}

// Header, records, `pad` zero bytes (or to a multiple of 8 when pad < 0), size and CRC.
Buf definition(std::uint32_t type, std::initializer_list<Buf> records, int pad = -1) {
    // The 40 header bytes are the size at 0, the type at 4, sixteen identifier bytes at 8 and
    // zeros from 24 on. Both words are patched in later, the size only once the records are in.
    Buf b(40, 0);
    set32(b, 4, type);
    for (int i = 8; i < 24; ++i) b[i] = 0xFF;
    for (const Buf& r : records) b.insert(b.end(), r.begin(), r.end());
    if (pad < 0) {
        while (b.size() % 8) b.push_back(0);
    } else {
        b.insert(b.end(), std::size_t(pad), 0);
    }
    // The size goes in before the checksum is taken, because the CRC covers it. The 8 added here
    // is the footer still to come, and the same sum is repeated as the footer's first word: an
    // empty definition stores 48 in both places.
    set32(b, 0, std::uint32_t(b.size() + 8));
    put32(b, std::uint32_t(b.size() + 8));
    put32(b, Crc32Update(b.data(), b.size()));
    return b;
}
// Makes an edited definition consistent again so that a test reaches the checks behind the
// checksum. It goes by the size in the header and not by the buffer's length, so bytes appended
// after the footer stay outside the CRC. The header size must be at least 8 and within the buffer.
void reseal(Buf& b) {
    // The top byte is widened to unsigned before the shift, since as an int a value of 0x80 or
    // more would be shifted into the sign bit.
    const std::uint32_t size = std::uint32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
    set32(b, size - 8, size);
    set32(b, size - 4, Crc32Update(b.data(), size - 4));
}

const Buf kName = prop(PropName, text({"Ssm_str_res_Decrement"}));

} // namespace

TEST(SchemaReader, EachFailureTextAndTheOutputEmptied) {
    // Name record of 30 bytes plus field record of 10 bring the header's 40 to 80, so no padding
    // is needed and the whole definition has 88 bytes. The cases below are edits of this one or
    // small definitions with a single defect.
    const Buf good = definition(0x80010056u, {record(0, {kName}), record(TypeF32, {prop(PropName, text({"a"}))})});
    struct Case {
        const char* what;
        Buf bytes;
        const char* error;
    };
    std::vector<Case> cases;
    // One byte less than the smallest definition, a 40-byte header and an 8-byte footer.
    cases.push_back({"47 bytes", Buf(good.begin(), good.begin() + 47), "size too small for header and footer"});
    {
        Buf b = good;
        b.resize(b.size() - 8);   // the header names more than is given
        cases.push_back({"cut", b, "structure size is too small"});
    }
    {
        Buf b = good;
        set32(b, 0, 40);   // below 48
        cases.push_back({"size 40", b, "structure size is too small"});
    }
    {
        Buf b = good;
        // 84 is above the minimum and within the 88 bytes given, so the multiple-of-8 rule is the
        // first one it breaks. The checksum no longer matches either, which shows that the
        // alignment is checked earlier.
        set32(b, 0, std::uint32_t(b.size() - 4));
        cases.push_back({"size not a multiple of 8", b, "structure size has invalid alignment"});
    }
    {
        Buf b = good;
        set32(b, 4, 0x10056u);   // a data structure, CRC now wrong too
        cases.push_back({"bit 31 clear", b, "structure is not schema"});
    }
    {
        Buf b = good;
        // The last byte belongs to the stored CRC itself; the content it covers is unchanged.
        b.back() ^= 0x01;
        cases.push_back({"CRC bit", b, "checksum mismatch"});
    }
    {
        Buf b = definition(0x80000001u, {record(TypeF32, {})});
        // Offset 40 is the low byte of the first record's length. A length of 2 cannot even cover
        // the record's own four-byte header.
        b[40] = 2;   // record length 2
        reseal(b);
        cases.push_back({"record length 2", b, "invalid block size"});
    }
    {
        Buf b = definition(0x80000001u, {record(TypeF32, {})});
        // A record from 40 to 240 in a definition whose footer starts at 48.
        b[40] = 200;   // beyond the footer
        reseal(b);
        cases.push_back({"record past the footer", b, "size too small for block"});
    }
    {
        Buf r = record(TypeF32, {prop(PropName, text({"a"}))});
        // Byte 4 of the record is the low byte of the first property's length, 6 before the edit.
        // The record is damaged before definition() computes the CRC, so no reseal is needed.
        r[4] = 40;   // property longer than its record
        cases.push_back({"property past the record", definition(0x80000001u, {r}), "invalid property size"});
    }
    {
        Buf r = record(TypeF32, {prop(PropName, text({"a"}))});
        r[4] = 3;
        cases.push_back({"property length 3", definition(0x80000001u, {r}), "invalid property size"});
    }
    // 2^29 elements of 8 bytes are 2^32 bytes, exactly one more than 32 bits can hold, so this is
    // the smallest f64 count that must be refused.
    cases.push_back({"f64 of 2^29 elements", definition(0x80000001u, {record(0x1D0B, {})}), "field size overflow"});
    cases.push_back({"u64 of 2^31 elements", definition(0x80000001u, {record(0x1F08, {})}), "field size overflow"});
    // Each field alone still fits with 2^31 bytes; only their sum overflows, hence the error about
    // the structure and not the field.
    cases.push_back({"two u8 fields of 2^31 bytes", definition(0x80000001u, {record(0x1F02, {}), record(0x1F02, {})}),
                     "structure size overflow"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemaReader reader;
        SchemaStruct out;
        // The output is filled by a successful read first, so the comparison with an empty
        // SchemaStruct below proves that the failing read clears it and does not merely leave it
        // untouched. The same reader is used twice, so its error must also come from the second
        // read.
        ASSERT_TRUE(reader.Read(&out, good));
        ASSERT_FALSE(out.fields.empty());
        EXPECT_FALSE(reader.Read(&out, c.bytes));
        EXPECT_EQ(reader.ErrorText(), c.error);
        EXPECT_EQ(reader.ErrorPosition(), 0u);
        EXPECT_EQ(out, SchemaStruct());
        // The output may be null when only the verdict is wanted.
        EXPECT_FALSE(SchemaReader().Read(nullptr, c.bytes));
    }
    // One u8 field of 2^31 bytes still fits a 32-bit size.
    SchemaStruct big;
    ASSERT_TRUE(SchemaReader().Read(&big, definition(0x80000001u, {record(0x1F02, {})})));
    EXPECT_EQ(big.fields[0].size, 0x80000000u);
    EXPECT_EQ(big.totalSize, 40u + 0x80000000u + 8u);
}

TEST(SchemaReader, RecordsEndAtTheDeclaredSizeNotAtTheInputsEnd) {
    // Trailing bytes after the declared footer are not read at all.
    Buf b = definition(0x80000001u, {record(TypeU32, {prop(PropName, text({"x"}))})});
    // The record of 10 bytes is padded from 50 to 56 and the footer makes it 64. The second field
    // appended after that is well formed, so it would turn up in the result if the reader went on
    // to the end of the input.
    const std::size_t declared = b.size();
    const Buf tail = record(TypeF64, {prop(PropName, text({"y"}))});
    b.insert(b.end(), tail.begin(), tail.end());
    b.resize(b.size() + 16, 0);
    SchemaStruct s;
    ASSERT_TRUE(SchemaReader().Read(&s, b));
    ASSERT_EQ(s.fields.size(), 1u);
    EXPECT_EQ(s.fields[0].name, "x");

    // A record that reaches into the declared footer is refused although the input holds its bytes.
    Buf c = definition(0x80000001u, {record(TypeU32, {prop(PropName, text({"xyz1234"}))})}, 0);
    // The 64 zeros bring the input to 128 bytes. A record of length 64 starting at 40 ends at 104:
    // within the input, but past the footer that starts at 56. Only a bound taken from the
    // declared size refuses it.
    c.insert(c.end(), 64, 0);
    c[40] = std::uint8_t(declared);   // record length up to the end of the declared size
    reseal(c);
    SchemaReader r;
    EXPECT_FALSE(r.Read(&s, c));
    EXPECT_EQ(r.ErrorText(), "size too small for block");
}

TEST(SchemaReader, EmptyDefinitionAndPaddingEndTheRecords) {
    SchemaStruct s;
    const Buf empty = definition(0x80000007u, {});
    ASSERT_EQ(empty.size(), 48u);
    ASSERT_TRUE(SchemaReader().Read(&s, empty));
    EXPECT_TRUE(s.name.empty());
    EXPECT_TRUE(s.properties.empty());
    EXPECT_TRUE(s.fields.empty());
    EXPECT_EQ(s.totalSize, 48u);
    EXPECT_EQ(s.HeaderType(), 0x80000007u);

    // A record of 9 bytes is followed by 7 zero bytes; of 12 by 4; of 13 by 3; of 15 by 1.
    for (const char* name : {"abc", "abcdef1", "abcdefg1", "abcdefghi1"}) {
        SCOPED_TRACE(name);
        // The names make records of 12, 16, 17 and 19 bytes, followed by 4, 0, 7 and 5 zeros up to
        // the footer. Where four or more zeros follow, they look like a record header of length 0,
        // which must end the walk and not count as an invalid block.
        const Buf b = definition(0x80000001u, {record(TypeU8, {prop(PropName, text({name}))})});
        SchemaReader r;
        ASSERT_TRUE(r.Read(&s, b));
        EXPECT_TRUE(r.ErrorText().empty());
        ASSERT_EQ(s.fields.size(), 1u);
        EXPECT_EQ(s.fields[0].name, name);
    }
}

TEST(SchemaReader, PropertyRouting) {
    // Seven records give five fields. The first only describes the structure itself, and the
    // fourth is left with nothing of its own once its const 12 is dropped, so neither appears in
    // the field list.
    const Buf b = definition(
        0x80000002u,
        {record(0, {prop(PropTitle, text({"Заголовок"})), prop(PropName, text({"first"})), prop(PropName, text({"Head"})),
                    prop(PropDescription, text({"one", "", "two"})), prop(PropHidden, u32s({1}))}),
         // a constant: name, const u32, its values and their names
         record(0, {prop(PropName, text({"Mode"})), prop(PropList, u32s({1, 2, 3})), prop(PropConst, u32s({6})),
                    prop(PropStringList, text({"off", "slow", "fast"}))}),
         // const 0 and 12 are dropped: the records are no constants
         record(0, {prop(PropConst, u32s({0})), prop(PropUnit, text({"m"}))}),
         record(0, {prop(PropConst, u32s({12})), prop(PropList, u32s({5}))}),
         record(TypeF32, {prop(PropName, text({"a"})), prop(PropName, text({"b"})), prop(PropDefault, u32s({0x3F800000})),
                          prop(PropUnit, text({"g"})), prop(PropUnit, text({"m/s2"}))}),
         record(0x00FF, {prop(PropGroup, text({"main"}))}),
         record(0x000C, {prop(PropName, text({"odd"}))})});
    SchemaStruct s;
    SchemaReader r;
    ASSERT_TRUE(r.Read(&s, b)) << r.ErrorText();
    EXPECT_EQ(s.name, "Head");   // the second name wins
    ASSERT_NE(s.Property(PropName), nullptr);
    EXPECT_EQ(s.Property(PropName)->FirstAsText(), "Head");
    EXPECT_EQ(s.Property(PropTitle)->FirstAsText(), "Заголовок");
    // The empty text between the two others is dropped on reading, so the list has two entries and
    // not three.
    EXPECT_EQ(s.Property(PropDescription)->values.Texts(), (std::vector<Bytes>{"one", "two"}));
    EXPECT_EQ(s.Property(PropHidden)->values.FirstAsNumber(), 1);
    EXPECT_EQ(s.Property(PropGroup)->FirstAsText(), "main");   // from the type-255 record

    // Fields: the constant, the record with "unit" (no constant), the f32, the 255 and the 12 records.
    ASSERT_EQ(s.fields.size(), 5u);
    const SchemaField& c = s.fields[0];
    EXPECT_TRUE(c.IsConst());
    EXPECT_EQ(c.name, "Mode");
    ASSERT_NE(c.Property(PropList), nullptr);
    // The const value 6 is the type code of u32 and decides how the list's bytes are read. In the
    // record the list stands before the const property, so the type cannot be applied until the
    // whole record is known.
    EXPECT_EQ(c.Property(PropList)->values.Type(), TypeU32);
    EXPECT_EQ(c.Property(PropList)->values.Count(), 3u);
    EXPECT_EQ(c.Property(PropList)->values.UnsignedAt(2), 3u);
    EXPECT_EQ(c.Property(PropStringList)->values.Texts(), (std::vector<Bytes>{"off", "slow", "fast"}));
    EXPECT_EQ(c.offset, 0u);
    EXPECT_FALSE(s.fields[1].IsConst());
    EXPECT_EQ(s.fields[1].Property(PropUnit)->FirstAsText(), "m");
    const SchemaField& f = s.fields[2];
    EXPECT_EQ(f.name, "b");
    EXPECT_EQ(f.Property(PropUnit)->FirstAsText(), "m/s2");   // a later property replaces an earlier one
    // 0x3F800000 is the bit pattern of 1.0 as f32; the default takes its type from the field.
    EXPECT_EQ(f.Property(PropDefault)->FirstAsText(), "1");
    EXPECT_EQ(f.offset, 40u);
    EXPECT_EQ(s.fields[3].type, TypeNone);
    EXPECT_EQ(s.fields[4].type, 12);
    EXPECT_EQ(s.fields[4].name, "odd");
    EXPECT_EQ(s.fields[4].size, 0u);
    // Constants and records of other types take no room and do not count.
    EXPECT_EQ(s.laidOutCount, 1u);
    // The single f32 ends at 44, which is rounded up to 48, and the footer adds 8.
    EXPECT_EQ(s.totalSize, 56u);
}

TEST(SchemaReader, LayoutExamplesAndCountCodes) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> ids;
        std::vector<std::uint32_t> offsets;
        std::uint32_t size;
    };
    // In the second case the pair of f32 takes 8 bytes, so the next field is at 48, and the u32 at
    // 84 ends at 88, or 96 with the footer. In the last case the f64 skips from 41 to 48 to keep
    // its alignment of 8.
    const Case cases[] = {
        {"ten f32", std::vector<std::uint16_t>(10, TypeF32), {40, 44, 48, 52, 56, 60, 64, 68, 72, 76}, 88},
        {"f32x2, six f32, f32x2, f32, u32",
         {0x010A, TypeF32, TypeF32, TypeF32, TypeF32, TypeF32, TypeF32, 0x010A, TypeF32, TypeU32},
         {40, 48, 52, 56, 60, 64, 68, 72, 80, 84},
         96},
        {"count code 32 is one element", {TypeU8, 0x200A}, {40, 44}, 56},
        {"u8, f64, u16x4", {TypeU8, TypeF64, 0x0204}, {40, 48, 56}, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record count varies at run time, which the initializer list of definition() cannot
        // express, so the frame is put together by hand here. The identifier bytes stay zero and
        // the reader accepts that.
        std::vector<Buf> rs;
        for (std::uint16_t id : c.ids) rs.push_back(record(id, {}));
        Buf b(40, 0);
        set32(b, 4, 0x80000003u);
        for (const Buf& r : rs) b.insert(b.end(), r.begin(), r.end());
        while (b.size() % 8) b.push_back(0);
        set32(b, 0, std::uint32_t(b.size() + 8));
        // Makes room for the footer only; reseal() then writes its size and CRC words.
        b.resize(b.size() + 8);
        reseal(b);
        SchemaStruct s;
        ASSERT_TRUE(SchemaReader().Read(&s, b));
        ASSERT_EQ(s.fields.size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(s.fields[i].offset, c.offsets[i]) << i;
            EXPECT_EQ(s.fields[i].index, i);
        }
        EXPECT_EQ(s.totalSize, c.size);
    }
    SchemaStruct s;
    ASSERT_TRUE(SchemaReader().Read(&s, definition(0x80000001u, {record(0x010A, {}), record(0x200A, {})})));
    EXPECT_EQ(s.fields[0].ElementCount(), 2u);
    EXPECT_EQ(s.fields[0].size, 8u);
    // Count code 0x20 is beyond the largest exponent, 31, and is read as exponent 0, a single
    // element.
    EXPECT_EQ(s.fields[1].countExponent, 0u);
    EXPECT_EQ(s.fields[1].size, 4u);
}

TEST(SchemaReader, TrailingGroupLayout) {
    // u16, then the group u8, f64, u16 (stride 24, aligned 8).
    SchemaStruct s;
    ASSERT_TRUE(SchemaReader().Read(
        &s, definition(0x80000001u, {record(TypeU16, {}), record(0xFF02, {}), record(0xFF0B, {}), record(0xFF04, {})})));
    // The u16 ends at 42, but the group starts at the next multiple of its widest member's
    // alignment, 8 for the f64.
    EXPECT_EQ(s.fields[1].offset, 48u);
    EXPECT_EQ(s.fields[2].offset, 56u);
    EXPECT_EQ(s.fields[3].offset, 64u);
    EXPECT_EQ(s.variableCount, 3u);
    // The members end at 66, 18 bytes after the group's start at 48. The stride is rounded up to
    // 24 so that the f64 of every following group element stays aligned too.
    EXPECT_EQ(s.variableRecordSize, 24u);
    EXPECT_EQ(s.variableAlignment, 8u);
    EXPECT_EQ(s.laidOutCount, 4u);
    EXPECT_EQ(s.totalSize, 56u);   // the fixed part up to the group's start, footer included
}

TEST(SchemaReader, WriterOutputReadsBackToTheSameBytes) {
    // The properties in each record already stand in the order in which the writer puts them out;
    // otherwise the byte comparison below would fail on equal content. Property 40 with three raw
    // bytes must survive without being interpreted.
    const Buf b = definition(
        0x80010056u,
        {record(0, {prop(PropTitle, text({"Декремент"})), kName, prop(PropDescription, text({"d1", "d2"}))}),
         record(0, {prop(PropName, text({"Kind"})), prop(PropConst, u32s({6})), prop(PropList, u32s({1, 2})),
                    prop(PropStringList, text({"a", "b"}))}),
         record(TypeF64, {prop(PropName, text({"decrement"})), prop(PropMinimum, Buf(8, 0)), prop(PropUnit, text({"1"}))}),
         record(0x020A, {prop(PropName, text({"peaks"})), prop(PropControl, u32s({1}))}),
         record(0xFF06, {prop(PropName, text({"count"}))}),
         record(0xFF0A, {prop(PropName, text({"value"})), prop(40, Buf{1, 2, 3})})});
    SchemaStruct s;
    ASSERT_TRUE(SchemaReader().Read(&s, b));
    Buf w;
    ASSERT_TRUE(WriteSchemaDefinition(s, w));
    // The equal size comes first, as the loop below indexes both buffers. The bytes are compared
    // as int so that a failure prints numbers, not characters.
    ASSERT_EQ(w.size(), b.size());
    for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(int(w[i]), int(b[i])) << "byte " << i;
    SchemaStruct back;
    ASSERT_TRUE(SchemaReader().Read(&back, w));
    EXPECT_EQ(back, s);

    // A tree built in memory: written, read, written again to the same bytes.
    SchemaStruct t;
    // Given without bit 31, which marks a definition; the type read back below has it set.
    t.SetHeaderType(0x10099u);
    SchemaProperty title;
    title.Reset(PropTitle, TypeNone);
    title.values.AppendText("T");
    t.properties[PropTitle] = title;
    for (std::uint8_t type : {TypeChar, TypeS16, TypeU64, TypeF32}) {
        SchemaField f;
        f.type = type;
        // The type has to be assigned before this call, because the field's size is computed from
        // it. Exponent 5 gives the char field 32 elements; the others have one.
        f.SetCountExponent(type == TypeChar ? 5 : 0);
        SchemaProperty dflt;
        dflt.Reset(PropDefault, type);
        ASSERT_TRUE(dflt.values.AppendFromText(type == TypeChar ? "x" : "7"));
        f.properties[PropDefault] = dflt;
        t.fields.push_back(f);
    }
    // The offsets and total are only valid after this call. Here the char field takes 40 to 72,
    // s16 is at 72, u64 at 80 and f32 at 88, which ends at 92 and gives 96 + 8 = 104 in all.
    t.ComputeLayout();
    Buf w1, w2;
    WriteSchemaDefinition(t, w1);
    SchemaStruct r1;
    ASSERT_TRUE(SchemaReader().Read(&r1, w1));
    EXPECT_EQ(r1.HeaderType(), 0x80010099u);
    EXPECT_EQ(r1.totalSize, t.totalSize);
    WriteSchemaDefinition(r1, w2);
    EXPECT_EQ(w2, w1);
    // The writer's header: identifiers all ones, zero time stamp, size twice.
    for (int i = 8; i < 24; ++i) EXPECT_EQ(w1[i], 0xFF);
    for (int i = 24; i < 40; ++i) EXPECT_EQ(w1[i], 0);
}

TEST(SchemaReader, ToolsLibraryClosesWhatTheReaderAccepts) {
    // A definition framed by ktOpenStructure/ktCloseStructure passes the reader's
    // check, and a written definition passes ktIsStructureValid: one CRC.
    Buf b = definition(0x80000001u, {record(TypeU32, {prop(PropName, text({"n"}))})});
    // Breaks the stored CRC only. ktIsStructureValid returns 0 for a valid structure, so a nonzero
    // result is the expected refusal here.
    b[b.size() - 1] ^= 0xFF;
    EXPECT_NE(ktIsStructureValid(reinterpret_cast<const KuvHeader*>(b.data())), 0);
    ASSERT_EQ(ktCloseStructure(reinterpret_cast<KuvHeader*>(b.data())), 0);
    EXPECT_EQ(ktIsStructureValid(reinterpret_cast<const KuvHeader*>(b.data())), 0);
    // The CRC run over a definition including its own stored CRC gives the same constant whatever
    // the content, so the whole buffer can be checked in one pass.
    EXPECT_EQ(Crc32Update(b.data(), b.size()), KT_CRC_RESIDUE);
    EXPECT_EQ(ktCRC32Bytes("123456789", 9), 0xCBF43926u);
    SchemaStruct s;
    EXPECT_TRUE(SchemaReader().Read(&s, b));
}

TEST(SchemaTree, PropertyBelongsToStructAndValueAccess) {
    SchemaField data, meta, constant, other;
    data.type = TypeU16;
    meta.type = TypeMetadata;
    constant.type = TypeMetadata;
    // The mere presence of this property turns a metadata field into a constant, even with no
    // value in it.
    constant.properties[PropConst].Reset(PropConst, TypeMetadata);
    other.type = TypeNone;
    const std::uint16_t ids[] = {0, 1, 2, 3, 13, 14, 20};
    const bool metaWant[] = {true, true, true, false, true, true, false};
    // Differs from the plain metadata row only at id 1, the name: a constant keeps its name for
    // itself, while a name in another metadata record is the structure's.
    const bool constWant[] = {true, false, true, false, true, true, false};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_FALSE(PropertyBelongsToStruct(data, ids[i]));
        EXPECT_TRUE(PropertyBelongsToStruct(other, ids[i]));
        EXPECT_EQ(PropertyBelongsToStruct(meta, ids[i]), metaWant[i]);
        EXPECT_EQ(PropertyBelongsToStruct(constant, ids[i]), constWant[i]);
    }

    SchemaValueList u8(TypeU8), s16(TypeS16), f32(TypeF32), u64(TypeU64), texts(TypeChar), none;
    ASSERT_TRUE(u8.AppendFromText("65"));
    ASSERT_TRUE(s16.AppendFromText("-0x10"));
    ASSERT_TRUE(f32.AppendFromText("3.75"));
    ASSERT_TRUE(u64.AppendFromText("0x123456789"));
    ASSERT_TRUE(texts.AppendFromText("abc"));
    // FirstAsText shows a u8 as the character with that code, so 65 is "A"; ToText gives the
    // digits.
    EXPECT_EQ(u8.FirstAsText(), "A");
    EXPECT_EQ(s16.FirstAsText(), "-16");
    EXPECT_EQ(f32.FirstAsText(), "3.75");
    EXPECT_EQ(texts.FirstAsText(), "abc");
    EXPECT_EQ(none.FirstAsText(), "");
    EXPECT_EQ(std::uint32_t(u64.FirstAsNumber()), 0x23456789u);   // cut to the low 32 bits
    EXPECT_EQ(std::uint32_t(f32.FirstAsNumber()), 3u);
    // The sign is carried into the upper bits: -16 becomes 0xFFFFFFF0.
    EXPECT_EQ(std::uint32_t(s16.FirstAsNumber()), 0xFFFFFFF0u);
    EXPECT_EQ(texts.FirstAsNumber(), 0);

    // The second argument is the number of bytes the caller needs. The result points into the
    // list's own storage, so it must not outlive the list.
    EXPECT_EQ(ValueBytesAt(u64, 8), u64.Data());
    EXPECT_EQ(*ValueBytesAt(u8, 1), 65);
    EXPECT_THROW(ValueBytesAt(u8, 2), std::out_of_range);
    EXPECT_THROW(ValueBytesAt(none, 1), std::out_of_range);
    try {
        ValueBytesAt(SchemaValueList(TypeU32), 4);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The exact wording is part of what is tested, not just the exception type.
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

// A definition too large for the 32-bit sizes of a structure is refused by every
// reader of definitions, text and binary, with the strict reader's reason, and
// reaches no component as a capped layout.
TEST(NothingLost, OversizedDefinitionsAreRefusedByEveryReader) {
    struct Case {
        const char* what;
        const char* text;
        Buf binary;
        const char* reason;
    };
    const Buf a = prop(PropName, text({"a"})), b = prop(PropName, text({"b"}));
    // The text and the binary of a case describe the same fields: u32 b[1073741824] is id 0x1E06,
    // 2^30 elements of 4 bytes, again exactly 2^32.
    const Case cases[] = {
        {"u64 of 2^31 elements", "struct big: 1 {\n\tu64 big[2147483648]\n}\n",
         definition(0x80000001u, {record(0x1F08, {prop(PropName, text({"big"}))})}), "field size overflow"},
        {"f64 of 2^29 elements", "struct big: 1 {\n\tf64 a[536870912]\n}\n", definition(0x80000001u, {record(0x1D0B, {a})}),
         "field size overflow"},
        {"u32 of 2^30 elements after a field", "struct big: 1 {\n\tu8 a\n\tu32 b[1073741824]\n}\n",
         definition(0x80000001u, {record(TypeU8, {a}), record(0x1E06, {b})}), "field size overflow"},
        {"two u8 fields of 2^31 bytes", "struct big: 1 {\n\tu8 a[2147483648]\n\tu8 b[2147483648]\n}\n",
         definition(0x80000001u, {record(0x1F02, {a}), record(0x1F02, {b})}), "structure size overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemaReader strict;
        EXPECT_FALSE(strict.Read(nullptr, c.binary));
        EXPECT_EQ(strict.ErrorText(), c.reason);

        SchemaBinaryReader binary;
        SchemaStruct out;
        EXPECT_FALSE(binary.Read(c.binary, out));
        EXPECT_EQ(binary.ErrorText(), c.reason);
        EXPECT_EQ(out, SchemaStruct());

        SchemaTextParser parser;
        // Starts with one entry so that the empty list after the failure is a real effect of
        // Parse.
        std::vector<SchemaStruct> list(1);
        EXPECT_FALSE(parser.Parse(c.text, list));
        // rfind with position 0 tests for a prefix; the text parser may add to the reason, while
        // the binary reader gives it alone.
        EXPECT_EQ(parser.ErrorText().rfind(c.reason, 0), 0u) << parser.ErrorText();
        EXPECT_TRUE(list.empty());

        // The components' reading of a definition file names the reason.
        kuv::structdef::Definition d;
        QString why;
        EXPECT_FALSE(kuv::structdef::readDefinition(QByteArray(c.text), kuv::structdef::Form::Text, &d, &why));
        EXPECT_TRUE(why.startsWith(QString::fromLatin1(c.reason))) << why.toStdString();
        // Cleared so that the text form's message cannot stand in for the binary one.
        why.clear();
        // The length is passed explicitly because a definition contains zero bytes, already in its
        // size word, and a plain C string would end there.
        const QByteArray bytes(reinterpret_cast<const char*>(c.binary.data()), qsizetype(c.binary.size()));
        EXPECT_FALSE(kuv::structdef::readDefinition(bytes, kuv::structdef::Form::Binary, &d, &why));
        EXPECT_EQ(why, QString::fromLatin1(c.reason));
        EXPECT_TRUE(d.fields.empty());
    }
}
