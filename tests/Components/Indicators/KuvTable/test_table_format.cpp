// The number formats of the digital indicator and its reading of value records.
#include <TableFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace kuv;
using namespace kuv::table;

TEST(TableFormat, FormatsByFormatAndPrecision) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double shown; int format; int precision; const char* text; };
    // Octal and hexadecimal drop the fraction first and then check the 32-bit range: 2147483647.9
    // becomes 2147483647 and shows 7fffffff, while 2147483648.0 is outside and shows 80000000.
    // -2147483648.9 truncates to the lowest value that still fits. 1.25 is an exact tie in binary,
    // and at one place it goes to the even digit, 1.2.
    const Case cases[] = {
        {3.14159, FormatDecimal, 2, "3.14"},
        {3.14159, FormatDecimal, 0, "3"},
        {3.14159, FormatDecimal, 6, "3.141590"},
        {2.5, FormatDecimal, 1, "2.5"},
        {-0.25, FormatDecimal, 3, "-0.250"},
        {1e10, FormatDecimal, 1, "10000000000.0"},
        {3.9, FormatOctal, 2, "3"},
        {8.0, FormatOctal, 1, "10"},
        {-1.5, FormatHex, 1, "ffffffff"},
        {-1.0, FormatOctal, 1, "37777777777"},
        {255.9, FormatHex, 4, "ff"},
        {1e10, FormatHex, 1, "80000000"},
        {1e10, FormatOctal, 1, "20000000000"},
        {-1e10, FormatHex, 1, "80000000"},
        {2147483647.9, FormatHex, 1, "7fffffff"},
        {2147483648.0, FormatHex, 1, "80000000"},
        {-2147483648.9, FormatHex, 1, "80000000"},
        {1e300, FormatOctal, 1, "20000000000"},
        {nan, FormatDecimal, 1, "***"},
        {inf, FormatHex, 1, "***"},
        {-inf, FormatOctal, 1, "***"},
        {1.25, 7, 2, "1.25"},               // an unknown format is decimal
        {1.25, FormatDecimal, 9, "1.2"},     // a precision outside the list: one place
        {1.25, FormatDecimal, -1, "1.2"},
    };
    // The integer arguments are 0 and false, so the text comes from the shown value alone.
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.shown, 0, false, c.format, c.precision), QString::fromLatin1(c.text))
            << c.shown << " format " << c.format << " precision " << c.precision;
}

TEST(TableFormat, FormatsTheSixtyFourBitInteger) {
    struct Case { std::int64_t value; int format; const char* text; };
    // Here -1 fills 64 bits, not 32: sixteen f digits, and in octal a leading 1 for the top bit
    // followed by 21 sevens. Format 5 is unknown and falls back to decimal, as it does for
    // doubles.
    const Case cases[] = {
        {std::int64_t(1) << 40, FormatDecimal, "1099511627776"},
        {std::int64_t(1) << 40, FormatOctal, "20000000000000"},
        {std::int64_t(1) << 40, FormatHex, "10000000000"},
        {-1, FormatDecimal, "-1"},
        {-1, FormatHex, "ffffffffffffffff"},
        {-1, FormatOctal, "1777777777777777777777"},
        {std::numeric_limits<std::int64_t>::min(), FormatDecimal, "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), FormatHex, "7fffffffffffffff"},
        {12345, 5, "12345"},
    };
    // The shown value 7.5 and precision 3 would give "7.500" if the integer flag were ignored,
    // which none of the expected texts match.
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(7.5, c.value, true, c.format, 3), QString::fromLatin1(c.text)) << c.value;
    // The precision does not touch the integer; a shown value that is not finite still shows "***".
    EXPECT_EQ(FormatValue(std::nan(""), 5, true, FormatDecimal, 1), QStringLiteral("***"));
}

namespace {

// A structure of exactly n bytes (the sanitizer build sees any read past it).
std::unique_ptr<unsigned char[]> structure(std::uint32_t n, std::uint32_t sizeWord, std::uint32_t mark, float value) {
    auto s = std::make_unique<unsigned char[]>(n);
    std::memset(s.get(), 0, n);
    // Each field is written only if it fits in n bytes, so short structures simply lack the mark
    // or the value. The float at byte 16 needs n to be at least 20.
    if (n >= 4) std::memcpy(s.get(), &sizeWord, 4);
    if (n >= 8) std::memcpy(s.get() + 4, &mark, 4);
    if (n >= 20) std::memcpy(s.get() + 16, &value, 4);
    return s;
}

} // namespace

TEST(TableFormat, ReadsValueRecords) {
    // A record can give a shown value, an integer or neither. The numbers are compared only where
    // their flag is expected, so what the unused field holds does not matter.
    struct Case {
        const char* what;
        ValueRecord record;
        bool hasShown;
        double shown;
        bool hasInteger;
        std::int64_t integer;
    };
    // The type is set first and the callback then fills the payload member that belongs to it.
    auto rec = [](std::uint32_t type, auto set) { ValueRecord r; r.type = type; set(r); return r; };
    // 1e100 is beyond the range of a float, so a double that passed through one would come out
    // wrong. The 64-bit row sets the integer and leaves hasShown false, so the caller's shown
    // value can stay as it was. Type 77 carries a payload, yet nothing is taken from it.
    const Case cases[] = {
        {"long", rec(RECORD_LONG, [](ValueRecord& r) { r.payload.raw = 0; r.payload.i32 = -7; }), true, -7, false, 0},
        {"stamped long", rec(RECORD_STAMPED_LONG, [](ValueRecord& r) { r.payload.i32 = 12; }), true, 12, false, 0},
        {"float", rec(RECORD_FLOAT, [](ValueRecord& r) { r.payload.f32 = 2.5f; }), true, 2.5, false, 0},
        {"stamped value", rec(RECORD_STAMPED_VALUE, [](ValueRecord& r) { r.payload.f32 = -0.5f; }), true, -0.5, false, 0},
        {"double", rec(RECORD_DOUBLE, [](ValueRecord& r) { r.payload.f64 = 1e100; }), true, 1e100, false, 0},
        {"stamped double", rec(RECORD_STAMPED_DOUBLE, [](ValueRecord& r) { r.payload.f64 = 0.125; }), true, 0.125, false, 0},
        {"64-bit integer", rec(RECORD_INT64, [](ValueRecord& r) { r.payload.i64 = std::int64_t(1) << 40; }), false, 0,
         true, std::int64_t(1) << 40},
        {"text", rec(RECORD_TEXT, [](ValueRecord& r) { r.payload.pointer = nullptr; }), false, 0, false, 0},
        {"list", rec(RECORD_STAMPED_LIST, [](ValueRecord& r) { r.payload.pointer = nullptr; }), false, 0, false, 0},
        {"unknown", rec(77, [](ValueRecord& r) { r.payload.f64 = 1; }), false, 0, false, 0},
        {"structure without address", rec(RECORD_POINTER, [](ValueRecord& r) { r.payload.pointer = nullptr; }), false,
         0, false, 0},
    };
    for (const Case& c : cases) {
        const RecordValue v = ReadRecord(c.record);
        EXPECT_EQ(v.hasShown, c.hasShown) << c.what;
        if (c.hasShown) { EXPECT_EQ(v.shown, c.shown) << c.what; }
        EXPECT_EQ(v.hasInteger, c.hasInteger) << c.what;
        if (c.hasInteger) { EXPECT_EQ(v.integer, c.integer) << c.what; }
    }
}

TEST(TableFormat, StructureRecordsAreReadInsideTheirSize) {
    struct Case { const char* what; std::uint32_t bytes, sizeWord, mark; bool read; };
    // The size word must be exactly 20 or 24, not merely large enough: 28 has the right mark and
    // room for the float but is refused. In the huge row the mark is also right, so the size word
    // alone has to stop the read.
    const Case cases[] = {
        {"20 bytes", 20, 20, 0x777, true},
        {"24 bytes", 24, 24, 0x777, true},
        {"another mark", 24, 24, 0x776, false},
        {"size 16: byte 16 is outside", 16, 16, 0x777, false},
        {"size 8", 8, 8, 0x777, false},
        {"size 4: only the size word", 4, 4, 0x777, false},
        {"size 0", 4, 0, 0x777, false},
        {"size 28 is not one of the two", 28, 28, 0x777, false},
        {"huge size", 24, 0xFFFFFFFFu, 0x777, false},
    };
    for (const Case& c : cases) {
        // The record holds a bare pointer into this buffer, so the buffer must stay alive until
        // ReadRecord has returned.
        auto s = structure(c.bytes, c.sizeWord, c.mark, 6.5f);
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = s.get();
        const RecordValue v = ReadRecord(r);
        EXPECT_EQ(v.hasShown, c.read) << c.what;
        if (c.read) { EXPECT_EQ(v.shown, 6.5) << c.what; }
        // A structure can supply a shown value only. Even when it is accepted, it does not switch
        // the indicator to the integer path.
        EXPECT_FALSE(v.hasInteger) << c.what;
    }
}
