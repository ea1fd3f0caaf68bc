/*
 * Checks value conversion, by-reference access, typed arrays and the number helpers that go with
 * them. A table drives most conversions through VariantChangeType, each row giving the expected
 * result code and, on success, the expected value. The tests after it cover flags, dates and
 * locale-independent text, then floats carried as 32-bit integers. Assignment through a reference
 * and storing an array element also convert to the target's type and report the same kind of
 * result codes. One test changes the process-wide numeric locale and restores it; the others build
 * their own values and can run in any order.
 */
#include <kuv/numbers.h>
#include <kuv/variant.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace kuv;

namespace {

// One conversion: in goes to type to. The field out is compared only when hr is S_OK, so failing
// rows leave it as an empty Variant.
struct Case {
    Variant in;
    VARTYPE to;
    HRESULT hr;
    Variant out;
};

// Adds the type number because values of different types can print the same text, such as the
// integer 12 and the string "12".
std::string describe(const Variant& v) { return v.toString().toStdString() + " vt=" + std::to_string(v.vt()); }

} // namespace

TEST(VariantChangeType, TableOfConversions) {
    const Case cases[] = {
        // BOOL is -1/0 both ways
        {Variant(true), VT_I4, S_OK, Variant(std::int32_t(-1))},
        {Variant(false), VT_I4, S_OK, Variant(std::int32_t(0))},
        {Variant(std::int32_t(5)), VT_BOOL, S_OK, Variant(true)},
        {Variant(0.0), VT_BOOL, S_OK, Variant(false)},
        {Variant(true), VT_BSTR, S_OK, Variant("-1")},
        {Variant("True"), VT_BOOL, S_OK, Variant(true)},
        {Variant("false"), VT_BOOL, S_OK, Variant(false)},
        {Variant("0"), VT_BOOL, S_OK, Variant(false)},
        {Variant("maybe"), VT_BOOL, DISP_E_TYPEMISMATCH, Variant()},
        // reals round half to even
        {Variant(2.5), VT_I4, S_OK, Variant(std::int32_t(2))},
        {Variant(3.5), VT_I4, S_OK, Variant(std::int32_t(4))},
        {Variant(-2.5), VT_I2, S_OK, Variant(std::int16_t(-2))},
        {Variant(1.49f), VT_I4, S_OK, Variant(std::int32_t(1))},
        // overflow
        {Variant(2147483648.0), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant(-2147483648.0), VT_I4, S_OK, Variant(std::int32_t(INT32_MIN))},
        {Variant(std::nan("")), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int32_t(70000)), VT_I2, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int32_t(-1)), VT_UI4, DISP_E_OVERFLOW, Variant()},
        {Variant::fromUInt(70000), VT_UI2, DISP_E_OVERFLOW, Variant()},
        {Variant::fromUInt(65535), VT_UI2, S_OK, Variant(std::uint16_t(65535))},
        {Variant(std::uint32_t(0x80000000u)), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant(1e39), VT_R4, DISP_E_OVERFLOW, Variant()},
        {Variant(static_cast<long long>(5000000000LL)), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant(static_cast<long long>(5000000000LL)), VT_UI4, DISP_E_OVERFLOW, Variant()},
        {Variant(static_cast<long long>(5000000000LL)), VT_UI8, S_OK, Variant(static_cast<unsigned long long>(5000000000ULL))},
        // integers among themselves
        {Variant(std::int16_t(-3)), VT_I8, S_OK, Variant(static_cast<long long>(-3))},
        {Variant::fromInt(12), VT_I4, S_OK, Variant(std::int32_t(12))},
        // text, C locale, blanks allowed
        {Variant(" 42 "), VT_I4, S_OK, Variant(std::int32_t(42))},
        {Variant("1.5"), VT_R8, S_OK, Variant(1.5)},
        {Variant("2.5"), VT_I4, S_OK, Variant(std::int32_t(2))},
        {Variant("1,5"), VT_R8, DISP_E_TYPEMISMATCH, Variant()},
        {Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(""), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant("9223372036854775807"), VT_I8, S_OK, Variant(static_cast<long long>(INT64_MAX))},
        {Variant("99999999999"), VT_I4, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int32_t(-17)), VT_BSTR, S_OK, Variant("-17")},
        {Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
        {Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
        {Variant(1e20), VT_BSTR, S_OK, Variant("1E+20")},
        // empty, null, error
        {Variant(), VT_I4, S_OK, Variant(std::int32_t(0))},
        {Variant(), VT_BSTR, S_OK, Variant(QString())},
        {Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant::missing(), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        // pointer-sized values
        {Variant::fromIntPtr(std::intptr_t(0x123456789ALL)), VT_I8, S_OK, Variant(static_cast<long long>(0x123456789ALL))},
        {Variant::fromIntPtr(std::intptr_t(0x123456789ALL)), VT_I4, DISP_E_OVERFLOW, Variant()},
    };
    for (const Case& c : cases) {
        // A sentinel that no row expects as a result, so a target touched by a failed conversion
        // shows up against its copy in before.
        Variant out(std::int32_t(123456));
        Variant before = out;
        HRESULT hr = VariantChangeType(&out, c.in, 0, c.to);
        EXPECT_EQ(hr, c.hr) << describe(c.in) << " -> " << c.to;
        // gtest's macros may stand as an unbraced if branch, so the else belongs to this if.
        if (c.hr == S_OK) EXPECT_TRUE(out == c.out) << describe(c.in) << " -> " << describe(out);
        else EXPECT_TRUE(out == before) << "failure leaves the target unchanged";
    }
}

TEST(VariantChangeType, AlphaBoolAndDates) {
    Variant out;
    // The flag selects the word; with flags 0 the same conversion gives "-1" in the table above.
    ASSERT_EQ(VariantChangeType(&out, Variant(true), VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(out.bstr(), QStringLiteral("True"));
    // Dates count days from 30 December 1899 with the time as the fraction: 45000 is 15 March 2023
    // and .5 is noon.
    ASSERT_EQ(VariantChangeType(&out, Variant::fromDate(45000.5), 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.bstr(), QStringLiteral("15.03.2023 12:00:00"));
    ASSERT_EQ(VariantChangeType(&out, Variant::fromDate(45000.5), 0, VT_R8), S_OK);
    EXPECT_EQ(out.r8(), 45000.5);
}

TEST(VariantChangeType, TextParsingIgnoresTheProcessLocale) {
    // Qt's application object has set the user's locale; try a decimal-comma one.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    // setlocale returns null and changes nothing when a locale is not installed, hence the second
    // name.
    if (!setlocale(LC_NUMERIC, "ru_RU.UTF-8")) setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Variant out;
    // A parser that followed a decimal-comma locale would stop at the point and see only 3.
    EXPECT_EQ(VariantChangeType(&out, Variant("3.25"), 0, VT_R8), S_OK);
    EXPECT_EQ(out.r8(), 3.25);
    EXPECT_EQ(Variant(0.5).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(csprintf("%f", 1.5), QStringLiteral("1.500000"));
    // cAtof takes the leading number and ignores the rest, whereas VariantChangeType refuses "1,5"
    // as a whole.
    EXPECT_EQ(cAtof(QStringLiteral("2.75xyz")), 2.75);
    // The locale belongs to the whole process. The checks above are EXPECT, not ASSERT, so a
    // failure still reaches this line.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Variant, FloatBitsTravelInLongs) {
    // Edge patterns: a lone sign bit, the largest finite float, the smallest subnormal and
    // infinity.
    const float values[] = {1.5f, -0.0f, 3.4028235e38f, 1e-45f, std::numeric_limits<float>::infinity()};
    for (float f : values) {
        std::int32_t bits = floatBits(f);
        Variant carried(bits);
        EXPECT_EQ(carried.vt(), VT_I4);
        float back = bitsFloat(carried.i4());
        // Compares bytes because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0);
    }
    // 1.5 has the biased exponent 127, giving 0x3F800000, and the top fraction bit 0x00400000.
    EXPECT_EQ(floatBits(1.5f), 0x3FC00000);
    float nan = std::nanf("");
    // NaN is unequal even to itself, so the check asks only whether it is still a NaN.
    EXPECT_TRUE(std::isnan(bitsFloat(floatBits(nan))));
}

TEST(Variant, ByRefReadsAndWritesTheCallersStorage) {
    std::int32_t l = 5;
    Variant r = Variant::byRef(&l);
    EXPECT_EQ(r.vt(), VT_BYREF | VT_I4);
    EXPECT_EQ(r.deref().i4(), 5);
    EXPECT_EQ(r.toInt(), 5);
    // The value is converted to the type referred to before it is stored, so 2.6 rounds to 3.
    ASSERT_EQ(r.assignThroughRef(Variant(2.6)), S_OK);
    EXPECT_EQ(l, 3);
    // 1e12 does not fit 32 bits, and a failed assignment must leave the caller's variable at 3.
    EXPECT_EQ(r.assignThroughRef(Variant(1e12)), DISP_E_OVERFLOW);
    EXPECT_EQ(l, 3);

    QString s;
    ASSERT_EQ(Variant::byRef(&s).assignThroughRef(Variant(std::int32_t(9))), S_OK);
    EXPECT_EQ(s, QStringLiteral("9"));

    // A referenced Variant has no fixed element type, so it takes on the type of the value
    // assigned.
    Variant inner;
    ASSERT_EQ(Variant::byRef(&inner).assignThroughRef(Variant("x")), S_OK);
    EXPECT_EQ(inner.vt(), VT_BSTR);
}

TEST(SafeArray, TypedStorageCopiesDeep) {
    SafeArray a(VT_R4, 3);
    a.data<float>()[0] = 1.f;
    a.data<float>()[2] = 3.f;
    Variant v(a);
    EXPECT_EQ(v.vt(), VT_ARRAY | VT_R4);
    // Copying a Variant copies the elements too: writing 9 into the copy must leave 1 in v.
    Variant copy = v;
    copy.array()->data<float>()[0] = 9.f;
    EXPECT_EQ(v.array()->data<float>()[0], 1.f);

    SafeArray s(VT_BSTR, 2);
    // put converts to the element type, so the integer 12 is stored as text.
    ASSERT_EQ(s.put(1, Variant(std::int32_t(12))), S_OK);
    EXPECT_EQ(s.strings()[1], QStringLiteral("12"));
    EXPECT_EQ(s.put(2, Variant("x")), DISP_E_BADINDEX);

    // Each pair is an element count and a lower bound: the first index runs 1 to 2, the second 0
    // to 2, six elements in all.
    SafeArray m(VT_VARIANT, {{2, 1}, {3, 0}});
    EXPECT_EQ(m.count(), 6u);
    // The last element in either storage order: 1 + 2 * 2 or 1 * 3 + 2. In the next check the
    // first index 0 lies below its lower bound 1, which gives -1.
    EXPECT_EQ(m.flatIndex({2, 2}), 5);
    EXPECT_EQ(m.flatIndex({0, 0}), -1);
    ASSERT_EQ(m.put(5, Variant("last")), S_OK);
    EXPECT_EQ(m.get(5).bstr(), QStringLiteral("last"));

    SafeArray d(VT_R8, 2);
    EXPECT_EQ(d.put(0, Variant("abc")), DISP_E_TYPEMISMATCH);
}

TEST(Numbers, X86FloatToIntegerRules) {
    // INT32_MIN stands both for itself and for every input that has no 32-bit result, so callers
    // cannot tell the two apart from the value.
    struct { double in; std::int32_t trunc; std::int32_t round; } cases[] = {
        {std::nan(""), INT32_MIN, INT32_MIN},
        {INFINITY, INT32_MIN, INT32_MIN},
        {-INFINITY, INT32_MIN, INT32_MIN},
        {2147483648.0, INT32_MIN, INT32_MIN},          // 2^31
        {-2147483648.0, INT32_MIN, INT32_MIN},         // -2^31 is representable
        {-2147483649.0, INT32_MIN, INT32_MIN},         // -2^31-1
        {2147483647.4, 2147483647, 2147483647},
        {-1.9, -1, -2},
        {2.5, 2, 2},
        {3.5, 3, 4},
    };
    for (const auto& c : cases) {
        // Truncation goes towards zero, -1.9 to -1; rounding goes to the nearest integer with ties
        // to even, 2.5 to 2 but 3.5 to 4.
        EXPECT_EQ(x86Trunc(c.in), c.trunc) << c.in;
        EXPECT_EQ(x86Round(c.in), c.round) << c.in;
    }
}
