// The values of the script language: operators with their coercions and errors,
// conversions, and the built-in functions by family (strings, math, arrays, dates
// on a stepped clock, message boxes answered by the test).
#include <ScriptValues.h>

#include <kuv/dispatch.h>
#include <kuv/module.h>
#include <kuv/msgbox.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace kuv;
using namespace kuv::script;

namespace {

// A value or the error number it raises.
struct Outcome {
    // Left Empty when an error was raised, so the failure text of check can still print it.
    Variant value;
    // Zero means the expression finished without raising.
    std::int32_t error = 0;
};

// Runs the callable and turns a raised ScriptException into data, so that a table row can name
// either a value or an error number. Other exception types pass through and fail the whole test.
// The callable's result has to convert to Variant, which is why callers wrap plain results such as
// toLong(...) in Variant(...).
template <class F>
Outcome outcome(F f) {
    try {
        return {f(), 0};
    } catch (const ScriptException& e) {
        return {Variant(), e.error().number};
    }
}

// One-letter builders keep the tables narrow. The C++ parameter type picks the script type:
// std::int16_t gives an Integer and std::int32_t a Long, so I(5) and L(5) are different operands
// and promotion tests depend on using the right one.
Variant I(std::int16_t v) { return Variant(v); }
Variant L(std::int32_t v) { return Variant(v); }
Variant D(double v) { return Variant(v); }
Variant F(float v) { return Variant(v); }
Variant B(std::uint8_t v) { return Variant(v); }
Variant T(const char* s) { return Variant(QString::fromUtf8(s)); }
Variant Bo(bool b) { return Variant(b); }
Variant Dt(double d) { return Variant::fromDate(d); }
const Variant kEmpty;
const Variant kNull = Variant::null();

// Text for failure messages, such as "Integer 5". Null is handled before the conversion because
// toText raises error 94 on it. A value that has no text prints as "?" after its type name, so
// reporting a failure never raises a second error.
std::string show(const Variant& v) {
    QString t;
    try {
        t = v.vt() == VT_NULL ? QStringLiteral("Null") : toText(v);
    } catch (const ScriptException&) {
        t = QStringLiteral("?");
    }
    return (typeName(v) + u' ' + t).toStdString();
}

// Compares the error number first and the values only if neither side has an error. The {} placed
// in the expected column of an error row is therefore never looked at. EXPECT is used rather than
// ASSERT, so one wrong row does not hide those after it.
void check(const Outcome& o, const Variant& expected, std::int32_t error, const std::string& label) {
    EXPECT_EQ(o.error, error) << label << " gave " << show(o.value);
    if (!error && !o.error) {
        EXPECT_TRUE(o.value == expected) << label << ": " << show(o.value) << " expected " << show(expected);
    }
}

// One row of an operator table. The error comes last with a default of 0, so rows that expect a
// value can leave it out.
struct OpCase {
    BinaryOp op;
    Variant a, b;
    Variant expected;       // when error == 0
    std::int32_t error = 0;
};

// Finds a built-in by name and runs it directly, without comparing the number of arguments with
// minArgs and maxArgs. The context is new on each call, so state kept in it does not carry over;
// the Rnd test holds its own context for that reason.
Variant call(const char* name, std::vector<Variant> args) {
    const Builtin* b = findBuiltin(QString::fromLatin1(name));
    // ADD_FAILURE does not leave the function, and the fatal gtest macros cannot be used where a
    // value is returned. The separate return below keeps the null pointer from being dereferenced.
    if (!b) ADD_FAILURE() << "no built-in " << name;
    if (!b) return {};
    BuiltinContext c;
    return b->function(c, args);
}

// One row for a built-in: its name, its arguments in script order, then the value or the error.
struct CallCase {
    const char* name;
    std::vector<Variant> args;
    Variant expected;
    std::int32_t error = 0;
};

// Rows are labelled by function name only, so two failing rows of the same function are told apart
// by the values printed. Calls nested in a table, such as call("Array", {}), run while the table
// is built, outside outcome, so they must not raise.
void runCalls(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        // The call sits inside the lambda so that it raises within the try block of outcome.
        check(outcome([&] { return call(c.name, c.args); }), c.expected, c.error, c.name);
    }
}

}  // namespace

TEST(ScriptValues, ErrorsCarryStandardDescriptions) {
    EXPECT_EQ(standardDescription(13), u"Type mismatch");
    EXPECT_EQ(standardDescription(11), u"Division by zero");
    EXPECT_EQ(standardDescription(6), u"Overflow");
    EXPECT_EQ(standardDescription(94), u"Invalid use of Null");
    EXPECT_EQ(standardDescription(1002), u"Syntax error");
    // A number without a standard text gives an empty description, not an error.
    EXPECT_TRUE(standardDescription(31999).isEmpty());
    try {
        // The qualified name keeps this apart from the C library's raise(int), which sends a
        // signal.
        kuv::script::raise(9);
        // Reached only if raise returns normally.
        FAIL();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error().number, 9);
        EXPECT_EQ(e.error().description, u"Subscript out of range");
        EXPECT_EQ(e.error().source, u"Microsoft VBScript runtime error");
        // A positive error number is placed in the low half under 0x800A, so 9 becomes 0x800A0009.
        EXPECT_EQ(e.error().hresult(), HRESULT(0x800A0009u));
    }
    // no error is S_OK; an object's own failure code (negative) is its HRESULT as it is
    EXPECT_EQ(ScriptError{}.hresult(), S_OK);
    ScriptError own;
    own.number = std::int32_t(0x80070005u);
    EXPECT_EQ(own.hresult(), HRESULT(0x80070005u));
    try {
        // A description passed in takes the place of the standard one for that number.
        kuv::script::raise(5, QStringLiteral("own text"));
        FAIL();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error().description, u"own text");
    }
}

// Results move to a wider type only when they need to: Byte 200 + 55 stays Byte 255, while 200 +
// 56 becomes Integer 256. In the same way 32767 + 1 becomes a Long and 2147483647 + 1 a Double. A
// Single with an Integer stays Single, but with a Long it becomes a Double. Double is the last
// step, so 1e308 * 10 overflows.
TEST(ScriptValues, ArithmeticCoercionsAndPromotion) {
    using O = BinaryOp;
    const std::vector<OpCase> cases = {
        // Empty, Null
        {O::Add, kEmpty, kEmpty, I(0)},
        {O::Add, kEmpty, T("abc"), T("abc")},
        {O::Add, L(5), kEmpty, L(5)},
        {O::Sub, kEmpty, I(3), I(-3)},
        {O::Mul, kEmpty, D(2.5), D(0)},
        {O::Add, kNull, I(1), kNull},
        {O::Mul, T("x"), kNull, kNull},
        {O::Div, kNull, I(0), kNull},
        // texts
        {O::Add, T("ab"), T("cd"), T("abcd")},
        {O::Add, T("1"), I(1), D(2)},
        {O::Sub, T("10"), T("4"), D(6)},
        {O::Mul, T(" 2.5 "), I(2), D(5)},
        {O::Add, T("abc"), I(1), {}, kErrTypeMismatch},
        {O::Sub, T(""), I(1), {}, kErrTypeMismatch},
        {O::Add, T("&H10"), I(1), D(17)},
        {O::Add, T("1e3"), I(0), D(1000)},
        // Boolean as -1 / 0
        {O::Add, Bo(true), Bo(true), I(-2)},
        {O::Mul, Bo(true), L(7), L(-7)},
        // Byte, Integer, Long, Double promotion
        {O::Add, B(200), B(55), B(255)},
        {O::Add, B(200), B(56), I(256)},
        {O::Sub, B(1), B(2), I(-1)},
        {O::Add, I(32767), I(1), L(32768)},
        {O::Mul, I(300), I(300), L(90000)},
        {O::Sub, I(-32768), I(1), L(-32769)},
        {O::Add, L(2147483647), L(1), D(2147483648.0)},
        {O::Mul, L(65536), L(65536), D(4294967296.0)},
        {O::Add, I(1), D(0.5), D(1.5)},
        {O::Add, F(1.5f), I(1), F(2.5f)},
        {O::Add, F(1.5f), L(1), D(2.5)},
        {O::Mul, D(1e308), D(10), {}, kErrOverflow},
        // dates
        {O::Add, Dt(45000), I(1), Dt(45001)},
        {O::Sub, Dt(45000.5), Dt(45000), D(0.5)},
        {O::Sub, Dt(45000), I(1), Dt(44999)},
        // division
        {O::Div, I(7), I(2), D(3.5)},
        {O::Div, L(1), I(0), {}, kErrDivisionByZero},
        {O::Div, I(0), I(0), {}, kErrOverflow},
        {O::Div, kEmpty, I(4), D(0)},
        {O::Div, I(1), kEmpty, {}, kErrDivisionByZero},
        {O::IntDiv, I(7), I(2), I(3)},
        {O::IntDiv, I(-7), I(2), I(-3)},
        {O::IntDiv, D(7.5), I(2), L(4)},      // 7.5 rounds to 8
        {O::IntDiv, D(6.5), I(2), L(3)},      // 6.5 rounds to 6
        {O::IntDiv, B(10), B(3), B(3)},
        {O::IntDiv, I(-32768), I(-1), L(32768)},
        {O::IntDiv, I(1), I(0), {}, kErrDivisionByZero},
        {O::IntDiv, D(1e10), I(1), {}, kErrOverflow},
        {O::Mod, I(7), I(3), I(1)},
        {O::Mod, I(-7), I(3), I(-1)},
        {O::Mod, D(5.5), I(3), L(0)},         // 6 Mod 3
        {O::Mod, L(10), I(0), {}, kErrDivisionByZero},
        {O::Mod, T("10"), I(4), L(2)},
        // powers
        {O::Pow, I(2), I(10), D(1024)},
        {O::Pow, I(2), I(-1), D(0.5)},
        {O::Pow, D(-8), D(1.0 / 3), {}, kErrInvalidCall},
        {O::Pow, D(10), D(400), {}, kErrOverflow},
        // objects and arrays take no part
        {O::Add, Variant(static_cast<IDispatch*>(nullptr)), I(1), {}, kErrTypeMismatch},
    };
    // The label is the row's zero-based index in the table, so adding a row in the middle
    // renumbers those after it.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OpCase& c = cases[i];
        check(outcome([&] { return binaryOp(c.op, c.a, c.b); }), c.expected, c.error, "case " + std::to_string(i));
    }
}

TEST(ScriptValues, ConcatenationAndComparison) {
    using O = BinaryOp;
    // Concat treats a single Null as empty text and gives Null only if both sides are Null;
    // comparisons give Null if either side is. A number and a text held in values are ordered by
    // type, not content, so 1000 < "1" is True and "1" = 1 is False. The row giving "0.11E+20" is
    // "0.1" followed by "1E+20".
    const std::vector<OpCase> cases = {
        {O::Concat, T("a"), I(1), T("a1")},
        {O::Concat, kNull, T("b"), T("b")},
        {O::Concat, kNull, kNull, kNull},
        {O::Concat, kEmpty, Bo(true), T("True")},
        {O::Concat, D(0.1), D(1e20), T("0.11E+20")},
        {O::Eq, I(1), D(1.0), Bo(true)},
        {O::Eq, kEmpty, I(0), Bo(true)},
        {O::Eq, kEmpty, T(""), Bo(true)},
        {O::Eq, kEmpty, kEmpty, Bo(true)},
        {O::Lt, kEmpty, T("a"), Bo(true)},
        {O::Eq, kNull, kNull, kNull},
        {O::Ne, I(1), kNull, kNull},
        {O::Lt, T("a"), T("b"), Bo(true)},
        {O::Lt, T("B"), T("a"), Bo(true)},       // binary: upper case first
        {O::Eq, T("a"), T("A"), Bo(false)},
        {O::Lt, I(1000), T("1"), Bo(true)},      // a number is less than a text
        {O::Gt, T("1"), I(1000), Bo(true)},
        {O::Eq, T("1"), I(1), Bo(false)},
        {O::Eq, Bo(true), I(-1), Bo(true)},
        {O::Ge, Dt(45000), L(45000), Bo(true)},
        {O::Le, D(2.5), I(2), Bo(false)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OpCase& c = cases[i];
        check(outcome([&] { return binaryOp(c.op, c.a, c.b); }), c.expected, c.error, "case " + std::to_string(i));
    }
    // Against a literal of the program, the text is read as a number.
    EXPECT_TRUE(compareValues(O::Eq, T("1"), I(1), false, true) == Bo(true));
    // The two flags tell whether the left and the right operand are literals of the program. With
    // exactly one of them set, the text is converted before comparing, here "10" to 10.
    EXPECT_TRUE(compareValues(O::Lt, I(2), T("10"), false, true) == Bo(true));
    // A text that cannot be converted raises an error here; it does not simply compare as unequal.
    EXPECT_EQ(outcome([&] { return compareValues(O::Eq, T("x"), I(1), false, true); }).error, kErrTypeMismatch);
    // The type of the other operand decides the conversion: beside a Date the text is parsed as a
    // date.
    EXPECT_TRUE(compareValues(O::Eq, Dt(oleDateFromFields(2026, 12, 28, 0, 0, 0)), T("12/28/2026"), false, true) == Bo(true));
    // By the rule for plain values a number comes before a text, so "1" < 1000 is False.
    // Converting the text would have given 1 < 1000, which is True.
    EXPECT_TRUE(compareValues(O::Lt, T("1"), I(1000), true, true) == Bo(false));   // both literals: as values
}

TEST(ScriptValues, LogicalOperatorsWithNull) {
    using O = BinaryOp;
    // The operators work on bits, and True is -1 with all bits set, so True And 6 is 6. Null means
    // unknown: the result is known only when the other side decides it alone. False And Null is
    // False, True Or Null is True and False Imp Null is True, but True And Null stays Null. Xor
    // and Eqv depend on both sides, so Null remains Null there.
    const std::vector<OpCase> cases = {
        {O::And, Bo(true), Bo(false), Bo(false)},
        {O::Or, Bo(true), Bo(false), Bo(true)},
        {O::Xor, Bo(true), Bo(true), Bo(false)},
        {O::Eqv, Bo(false), Bo(false), Bo(true)},
        {O::Imp, Bo(true), Bo(false), Bo(false)},
        {O::Imp, Bo(false), Bo(false), Bo(true)},
        {O::And, I(12), I(10), I(8)},
        {O::Or, I(12), I(3), I(15)},
        {O::Xor, L(5), I(1), L(4)},
        {O::And, Bo(true), I(6), I(6)},
        {O::And, B(0xF0), B(0x3C), B(0x30)},
        {O::And, D(6.5), I(3), L(2)},            // 6.5 rounds to 6
        {O::And, T("True"), Bo(true), Bo(true)},
        {O::And, T("abc"), Bo(true), {}, kErrTypeMismatch},
        {O::And, kNull, Bo(false), Bo(false)},
        {O::And, kNull, Bo(true), kNull},
        {O::And, Bo(false), kNull, Bo(false)},
        {O::Or, kNull, Bo(true), Bo(true)},
        {O::Or, kNull, Bo(false), kNull},
        {O::Xor, kNull, Bo(true), kNull},
        {O::Eqv, Bo(true), kNull, kNull},
        {O::Imp, Bo(false), kNull, Bo(true)},
        {O::Imp, Bo(true), kNull, kNull},
        {O::Imp, kNull, Bo(true), Bo(true)},
        {O::Imp, kNull, Bo(false), kNull},
        {O::Or, kEmpty, I(5), I(5)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OpCase& c = cases[i];
        check(outcome([&] { return binaryOp(c.op, c.a, c.b); }), c.expected, c.error, "case " + std::to_string(i));
    }
    EXPECT_TRUE(logicalNot(Bo(true)) == Bo(false));
    // Not inverts the bits, and 0 with all bits inverted is -1. Empty behaves as the Integer 0.
    EXPECT_TRUE(logicalNot(I(0)) == I(-1));
    EXPECT_TRUE(logicalNot(kEmpty) == I(-1));
    EXPECT_TRUE(logicalNot(kNull).vt() == VT_NULL);
    // 1.4 is first rounded to the Long 1, whose inverted bits are -2.
    EXPECT_TRUE(logicalNot(D(1.4)) == L(-2));
    // A Byte keeps its eight bits; widening first would have given a negative number instead of
    // 0xF0.
    EXPECT_TRUE(logicalNot(B(0x0F)) == B(0xF0));
}

TEST(ScriptValues, NegationAndIdentity) {
    EXPECT_TRUE(negate(I(5)) == I(-5));
    // 32768 is one above the Integer maximum, so the result becomes a Long. The next line does the
    // same at the Long limit, where the result becomes a Double.
    EXPECT_TRUE(negate(I(-32768)) == L(32768));
    EXPECT_TRUE(negate(L(INT32_MIN)) == D(2147483648.0));
    EXPECT_TRUE(negate(kEmpty) == I(0));
    EXPECT_TRUE(negate(kNull).vt() == VT_NULL);
    // True counts as -1, so its negation is the Integer 1 and no longer a Boolean.
    EXPECT_TRUE(negate(Bo(true)) == I(1));
    EXPECT_TRUE(negate(T("2.5")) == D(-2.5));
    EXPECT_EQ(outcome([] { return negate(T("z")); }).error, kErrTypeMismatch);

    // A null object pointer is the value Nothing. The cast is needed to select the object
    // constructor of Variant.
    const Variant nothing(static_cast<IDispatch*>(nullptr));
    EXPECT_TRUE(sameObject(nothing, nothing));
    // Identity is defined for objects only, so a number raises an error instead of giving False.
    EXPECT_EQ(outcome([&] { return Variant(sameObject(I(1), nothing)); }).error, kErrObjectRequired);
}

TEST(ScriptValues, Conversions) {
    EXPECT_EQ(toText(Bo(true)), u"True");
    EXPECT_EQ(toText(Bo(false)), u"False");
    EXPECT_EQ(toText(kEmpty), u"");
    // Doubles are written with 15 significant digits, which hides the binary remainder of
    // 0.30000000000000004.
    EXPECT_EQ(toText(D(0.1 + 0.2)), u"0.3");
    EXPECT_EQ(toText(D(1.0 / 3)), u"0.333333333333333");
    EXPECT_EQ(toText(D(123456789012345678.0)), u"1.23456789012346E+17");
    // Plain notation ends where 15 digits no longer suffice: 1e15 needs 16 and switches to an
    // exponent, while 1e14 on the next line needs 15 and is written out.
    EXPECT_EQ(toText(D(1e15)), u"1E+15");
    EXPECT_EQ(toText(D(100000000000000.0)), u"100000000000000");
    EXPECT_EQ(toText(D(0.0001)), u"0.0001");
    EXPECT_EQ(toText(D(0.00001)), u"1E-05");
    EXPECT_EQ(toText(D(-2.5)), u"-2.5");
    // The sign of negative zero is dropped.
    EXPECT_EQ(toText(D(-0.0)), u"0");
    // A Single is formatted with its own, shorter precision. Widened to a Double, 0.1f would show
    // as 0.100000001490116.
    EXPECT_EQ(toText(F(0.1f)), u"0.1");
    EXPECT_EQ(toText(I(-7)), u"-7");
    EXPECT_EQ(toText(Dt(oleDateFromFields(2026, 12, 28, 0, 0, 0))), u"12/28/2026");
    EXPECT_EQ(toText(Dt(oleDateFromFields(2026, 12, 28, 13, 5, 9))), u"12/28/2026 1:05:09 PM");
    // A value on day 0 is taken as a bare time, so 0.5 prints as noon without a date, and 0 prints
    // as midnight.
    EXPECT_EQ(toText(Dt(0.5)), u"12:00:00 PM");
    EXPECT_EQ(toText(Dt(oleDateFromFields(122, 8, 6, 0, 0, 0))), u"8/6/0122");   // reads back as the year 122
    EXPECT_EQ(toText(Dt(0)), u"12:00:00 AM");
    EXPECT_EQ(outcome([] { return Variant(toText(kNull)); }).error, 94);

    // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4 and -2.5 to -2. Adding 0.5 and
    // truncating would break the first of these.
    EXPECT_EQ(toLong(D(2.5)), 2);
    EXPECT_EQ(toLong(D(3.5)), 4);
    EXPECT_EQ(toLong(D(-2.5)), -2);
    EXPECT_EQ(toLong(T(" 12 ")), 12);
    EXPECT_EQ(toLong(Bo(true)), -1);
    // 3e9 lies above the Long maximum of 2147483647.
    EXPECT_EQ(outcome([] { return Variant(toLong(D(3e9))); }).error, kErrOverflow);
    // Surrounding blanks are accepted, but the rest of the text must be a number as a whole; a
    // numeric prefix is not enough.
    EXPECT_EQ(outcome([] { return Variant(toLong(T("1x"))); }).error, kErrTypeMismatch);
    EXPECT_EQ(outcome([] { return Variant(toLong(kNull)); }).error, 94);
    EXPECT_DOUBLE_EQ(toDouble(T("-1.5e-3")), -0.0015);
    EXPECT_DOUBLE_EQ(toDouble(T("&HFF")), 255);
    // Octal 17 is 1 * 8 + 7 = 15.
    EXPECT_DOUBLE_EQ(toDouble(T("&o17")), 15);
    EXPECT_DOUBLE_EQ(toDouble(kEmpty), 0);

    EXPECT_TRUE(conditionValue(I(2)));
    EXPECT_FALSE(conditionValue(kEmpty));
    EXPECT_TRUE(conditionValue(T("true")));
    EXPECT_FALSE(conditionValue(T("0")));
    // A text is accepted as a condition if it is a Boolean word or a number; other words raise a
    // type mismatch.
    EXPECT_EQ(outcome([] { return Variant(conditionValue(T("yes"))); }).error, kErrTypeMismatch);
    EXPECT_FALSE(conditionValue(kNull));      // x = Null is Null, and so False
    // A comparison with Null gives Null, which a condition takes as False. Both x = Null and x <>
    // Null therefore skip their branch.
    EXPECT_FALSE(conditionValue(binaryOp(BinaryOp::Ne, I(1), kNull)));

    EXPECT_EQ(typeName(I(1)), u"Integer");
    EXPECT_EQ(typeName(L(1)), u"Long");
    EXPECT_EQ(typeName(D(1)), u"Double");
    EXPECT_EQ(typeName(F(1)), u"Single");
    EXPECT_EQ(typeName(B(1)), u"Byte");
    EXPECT_EQ(typeName(Bo(true)), u"Boolean");
    EXPECT_EQ(typeName(T("")), u"String");
    EXPECT_EQ(typeName(Dt(1)), u"Date");
    EXPECT_EQ(typeName(kEmpty), u"Empty");
    EXPECT_EQ(typeName(kNull), u"Null");
    EXPECT_EQ(typeName(Variant(static_cast<IDispatch*>(nullptr))), u"Nothing");
    EXPECT_EQ(typeName(call("Array", {I(1)})), u"Variant()");
    // foreign integer types are seen as the language's own
    EXPECT_EQ(typeName(Variant(std::uint32_t(7))), u"Long");
    // A signed 8-bit value becomes an Integer because the language's Byte holds 0 to 255 and has
    // no room for negative numbers.
    EXPECT_EQ(typeName(Variant(std::int8_t(7))), u"Integer");
    // The Variant refers to this variable instead of holding a number, so cell must stay alive
    // while it is used. The operator reads 41 through the pointer and adds 1.
    std::int32_t cell = 41;
    EXPECT_TRUE(binaryOp(BinaryOp::Add, Variant::byRef(&cell), I(1)) == L(42));
}

TEST(ScriptValues, CommonBuiltins) {
    // Positions count from 1, so Mid at 0 is an error, while a start past the end gives "".
    // Replace with a start drops the text before it: from 3, "a-b-c" becomes "b+c". A compare
    // argument of 1 ignores case. Int rounds down and Fix cuts toward zero, so -2.5 gives -3 and
    // -2. CInt and Round send halves to the even number. Null passes through functions such as Len
    // and Abs, but CStr raises error 94 on it.
    runCalls({
        {"Len", {T("hello")}, L(5)},
        {"Len", {I(123)}, L(3)},
        {"Len", {kNull}, kNull},
        {"Len", {kEmpty}, L(0)},
        {"Left", {T("hello"), I(2)}, T("he")},
        {"Left", {T("hi"), I(5)}, T("hi")},
        {"Left", {T("hi"), I(-1)}, {}, kErrInvalidCall},
        {"Left", {kNull, I(1)}, kNull},
        {"Right", {T("hello"), I(3)}, T("llo")},
        {"Mid", {T("hello"), I(2), I(3)}, T("ell")},
        {"Mid", {T("hello"), I(4)}, T("lo")},
        {"Mid", {T("hello"), I(9)}, T("")},
        {"Mid", {T("hello"), I(0)}, {}, kErrInvalidCall},
        {"InStr", {T("hello"), T("l")}, L(3)},
        {"InStr", {I(4), T("hello"), T("l")}, L(4)},
        {"InStr", {T("hello"), T("z")}, L(0)},
        {"InStr", {T("hello"), T("")}, L(1)},
        {"InStr", {I(1), T("HeLLo"), T("ll"), I(1)}, L(3)},
        {"InStr", {I(1), T("HeLLo"), T("ll"), I(0)}, L(0)},
        {"InStr", {I(0), T("a"), T("a")}, {}, kErrInvalidCall},
        {"InStr", {kNull, T("a")}, kNull},
        {"Replace", {T("a-b-c"), T("-"), T("+")}, T("a+b+c")},
        {"Replace", {T("a-b-c"), T("-"), T("+"), I(3)}, T("b+c")},
        {"Replace", {T("a-b-c"), T("-"), T(""), I(1), I(1)}, T("ab-c")},
        {"Replace", {T("aXbxc"), T("x"), T("_"), I(1), I(-1), I(1)}, T("a_b_c")},
        {"Trim", {T("  a b  ")}, T("a b")},
        {"LCase", {T("AbC")}, T("abc")},
        {"UCase", {T("AbC")}, T("ABC")},
        {"CStr", {D(2.5)}, T("2.5")},
        {"CStr", {kNull}, {}, 94},
        {"CInt", {D(2.5)}, I(2)},
        {"CInt", {D(2.6)}, I(3)},
        {"CInt", {L(40000)}, {}, kErrOverflow},
        {"CLng", {T("123456")}, L(123456)},
        {"CDbl", {T("1.25")}, D(1.25)},
        {"CSng", {D(1.5)}, F(1.5f)},
        {"CSng", {D(1e300)}, {}, kErrOverflow},
        {"CBool", {I(0)}, Bo(false)},
        {"CBool", {T("False")}, Bo(false)},
        {"CBool", {T("x")}, {}, kErrTypeMismatch},
        {"CByte", {I(255)}, B(255)},
        {"CByte", {I(256)}, {}, kErrOverflow},
        {"CByte", {I(-1)}, {}, kErrOverflow},
        {"Abs", {I(-3)}, I(3)},
        {"Abs", {D(-2.5)}, D(2.5)},
        {"Abs", {kNull}, kNull},
        {"Abs", {I(-32768)}, L(32768)},
        {"Int", {D(-2.5)}, D(-3)},
        {"Fix", {D(-2.5)}, D(-2)},
        {"Int", {I(7)}, I(7)},
        {"Int", {T("2.7")}, D(2)},
        {"Round", {D(2.5)}, D(2)},
        {"Round", {D(3.5)}, D(4)},
        {"Round", {D(1.2345), I(2)}, D(1.23)},
        {"Round", {D(1.235), I(-1)}, {}, kErrInvalidCall},
        {"Round", {I(5)}, I(5)},
    });
}

TEST(ScriptValues, Arrays) {
    // Used again after the table to read an element directly.
    const Variant arr = call("Array", {I(1), T("two"), D(3)});
    // Bounds start at 0, so three elements give an upper bound of 2 and an empty array gives -1.
    // Asking for dimension 2 of a one-dimensional array is a subscript error, whereas a value that
    // is no array is a type mismatch. Join uses a blank when no separator is given.
    runCalls({
        {"UBound", {arr}, L(2)},
        {"LBound", {arr}, L(0)},
        {"UBound", {call("Array", {})}, L(-1)},
        {"UBound", {arr, I(2)}, {}, kErrSubscript},
        {"UBound", {I(1)}, {}, kErrTypeMismatch},
        {"IsArray", {arr}, Bo(true)},
        {"IsArray", {T("a")}, Bo(false)},
        {"Join", {arr, T(",")}, T("1,two,3")},
        {"Join", {arr}, T("1 two 3")},
        {"Join", {T("x")}, {}, kErrTypeMismatch},
    });
    ASSERT_TRUE(arr.isArray());
    EXPECT_TRUE(arr.array()->get(1) == T("two"));

    // The second dimension runs from 1 to 5, which shows that LBound reports the real lower bound
    // and not a fixed 0. Dimensions are numbered from 1, so asking for 0 raises a subscript error.
    SafeArray grid(VT_VARIANT, {{3, 0}, {5, 1}});
    const Variant g(grid);
    runCalls({{"UBound", {g, I(2)}, L(5)}, {"LBound", {g, I(2)}, L(1)}, {"UBound", {g, I(0)}, {}, kErrSubscript}});

    // Two separators in a row produce an empty element, here at index 2; it is not skipped.
    const Variant parts = call("Split", {T("a,b,,c"), T(",")});
    ASSERT_TRUE(parts.isArray());
    EXPECT_EQ(parts.array()->count(), 4u);
    EXPECT_TRUE(parts.array()->get(3) == T("c"));
    EXPECT_TRUE(parts.array()->get(2) == T(""));
    // A missing value stands for an argument left out between commas, so the separator falls back
    // to a blank. With a limit of 2, the last element keeps the unsplit rest, "b c".
    const Variant limited = call("Split", {T("a b c"), kuv::Variant::missing(), I(2)});
    ASSERT_EQ(limited.array()->count(), 2u);
    EXPECT_TRUE(limited.array()->get(1) == T("b c"));
    // Splitting an empty text gives an array without elements, not an array holding one empty
    // text.
    const Variant none = call("Split", {T("")});
    EXPECT_EQ(none.array()->ubound(), -1);
    // The limit -1 means no limit, and compare mode 1 lets the separator x match X as well, which
    // makes three parts.
    const Variant folded = call("Split", {T("1x2X3"), T("x"), I(-1), I(1)});
    EXPECT_EQ(folded.array()->count(), 3u);
}

TEST(ScriptValues, MessageBoxesGoThroughTheAnswerer) {
    std::vector<MessageBoxRequest> seen;
    // The answerer refers to seen, so it has to be taken out again before seen goes out of scope.
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return IDNO;
    });
    // The buttons and the icon are added into one number, and 4 + 32 reaches the box as type 36.
    // IDNO comes back to the script as the Integer 7.
    EXPECT_TRUE(call("MsgBox", {T("Save?"), L(4 + 32), T("Title")}) == I(7));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"Save?");
    EXPECT_EQ(seen[0].caption, u"Title");
    EXPECT_EQ(seen[0].type, 36u);
    // The prompt can be a value of another type and is converted to text; without a second
    // argument the type is 0.
    call("MsgBox", {D(1.5)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, u"1.5");
    EXPECT_EQ(seen[1].type, 0u);
    setMessageBoxAnswerer(nullptr);

    // Captured by reference, so changing this variable changes the next reply. An empty optional
    // stands for a cancelled box.
    std::optional<QString> answer = QStringLiteral("typed");
    QString offered;
    setInputBoxAnswerer([&](const MessageBoxRequest& r) {
        offered = r.defaultText;
        return answer;
    });
    EXPECT_TRUE(call("InputBox", {T("Name?"), T("T"), T("def")}) == T("typed"));
    EXPECT_EQ(offered, u"def");
    // The script cannot tell a cancelled box from an empty entry: both give "".
    answer.reset();
    EXPECT_TRUE(call("InputBox", {T("Name?")}) == T(""));
    setInputBoxAnswerer(nullptr);
}

TEST(ScriptValues, Constants) {
    EXPECT_TRUE(*findConstant(u"vbCrLf") == T("\r\n"));
    // Constant names are matched without regard to case.
    EXPECT_TRUE(*findConstant(u"VBCRLF") == T("\r\n"));
    EXPECT_TRUE(*findConstant(u"vbYesNo") == L(4));
    // The value has its top bit set, so as a signed Long it is negative.
    EXPECT_TRUE(*findConstant(u"vbObjectError") == L(std::int32_t(0x80040000u)));
    // Blue sits in the highest of the three colour bytes and red in the lowest, the same layout
    // that RGB produces.
    EXPECT_TRUE(*findConstant(u"vbBlue") == L(0xFF0000));
    EXPECT_TRUE(*findConstant(u"vbArray") == L(8192));
    // Checked by length because T builds from a C string and would stop at the NUL, giving an
    // empty text to compare with.
    EXPECT_EQ(findConstant(u"vbNullChar")->bstr().size(), 1);
    EXPECT_FALSE(findConstant(u"vbNoSuch").has_value());
    EXPECT_TRUE(findBuiltin(u"ubound") != nullptr);
    EXPECT_TRUE(findBuiltin(u"NoSuch") == nullptr);
}

TEST(ScriptValues, MoreStringFunctions) {
    // Unlike InStr, InStrRev takes its start as the third argument and searches backwards from it:
    // in "a.b.c" a start of 3 finds the dot at 2, and -1 means from the end. Results still count
    // from the left. String repeats the first character of a text or the character of a code, so
    // 66 gives "BB". Chr stops at 255 and ChrW at 16 bits, so 70000 is refused. Null passes
    // through StrComp but raises error 94 in StrReverse and Split.
    runCalls({
        {"InStrRev", {T("a.b.c"), T(".")}, L(4)},
        {"InStrRev", {T("a.b.c"), T("."), I(3)}, L(2)},
        {"InStrRev", {T("a.b.c"), T("x")}, L(0)},
        {"InStrRev", {T("abc"), T(""), I(2)}, L(2)},
        {"InStrRev", {T("aXbx"), T("X"), I(-1), I(1)}, L(4)},
        {"InStrRev", {T("abc"), T("a"), I(0)}, {}, kErrInvalidCall},
        {"StrComp", {T("a"), T("b")}, I(-1)},
        {"StrComp", {T("b"), T("a")}, I(1)},
        {"StrComp", {T("A"), T("a")}, I(-1)},
        {"StrComp", {T("A"), T("a"), I(1)}, I(0)},
        {"StrComp", {kNull, T("a")}, kNull},
        {"StrReverse", {T("abc")}, T("cba")},
        {"StrReverse", {kNull}, {}, 94},
        {"Chr", {I(65)}, T("A")},
        {"Chr", {I(256)}, {}, kErrInvalidCall},
        {"Chr", {I(-1)}, {}, kErrInvalidCall},
        {"ChrW", {L(0x416)}, Variant(QStringLiteral("Ж"))},
        {"ChrW", {L(70000)}, {}, kErrInvalidCall},
        {"Asc", {T("A")}, I(65)},
        {"Asc", {T("")}, {}, kErrInvalidCall},
        {"AscW", {Variant(QStringLiteral("Ж"))}, I(0x416)},
        {"Space", {I(3)}, T("   ")},
        {"Space", {I(-1)}, {}, kErrInvalidCall},
        {"String", {I(3), T("xyz")}, T("xxx")},
        {"String", {I(2), I(66)}, T("BB")},
        {"String", {I(2), T("")}, {}, kErrInvalidCall},
        {"LTrim", {T("  a  ")}, T("a  ")},
        {"RTrim", {T("  a  ")}, T("  a")},
        {"Trim", {T("\ta ")}, T("\ta")},   // only blanks go
        {"Split", {kNull}, {}, 94},
    });
}

TEST(ScriptValues, MathFunctions) {
    // Hex and Oct of a negative number depend on its type: -1 is FFFF as an Integer and FFFFFFFF
    // as a Long. A fraction is rounded first, so 10.5 becomes 10 and prints as A. RGB cuts parts
    // above 255 down to 255 but refuses negative ones. RGB(1, 2, 3) is 1 + 2 * 256 + 3 * 65536, or
    // 0x030201. Sqr raises an error on Null, whereas Hex, Int and Fix return Null for it or treat
    // Empty as 0.
    runCalls({
        {"Sqr", {I(16)}, D(4)},
        {"Sqr", {I(-1)}, {}, kErrInvalidCall},
        {"Sin", {I(0)}, D(0)},
        {"Cos", {I(0)}, D(1)},
        {"Tan", {I(0)}, D(0)},
        {"Atn", {I(1)}, D(std::atan(1.0))},
        {"Exp", {I(0)}, D(1)},
        {"Exp", {I(1000)}, {}, kErrOverflow},
        {"Log", {I(1)}, D(0)},
        {"Log", {I(0)}, {}, kErrInvalidCall},
        {"Sqr", {kNull}, {}, 94},
        {"Sgn", {D(-2.5)}, I(-1)},
        {"Sgn", {I(0)}, I(0)},
        {"Sgn", {T("3")}, I(1)},
        {"Hex", {I(255)}, T("FF")},
        {"Hex", {I(-1)}, T("FFFF")},
        {"Hex", {L(-1)}, T("FFFFFFFF")},
        {"Hex", {D(10.5)}, T("A")},
        {"Hex", {kNull}, kNull},
        {"Hex", {kEmpty}, T("0")},
        {"Oct", {I(8)}, T("10")},
        {"Oct", {I(-1)}, T("177777")},
        {"RGB", {I(1), I(2), I(3)}, L(0x030201)},
        {"RGB", {I(300), I(0), I(0)}, L(255)},
        {"RGB", {I(-1), I(0), I(0)}, {}, kErrInvalidCall},
        {"Round", {D(-2.5)}, D(-2)},
        {"Round", {F(2.75f), I(1)}, F(2.8f)},
        {"Fix", {kNull}, kNull},
        {"Int", {kEmpty}, I(0)},
    });
}

TEST(ScriptValues, RndFollowsTheDocumentedGenerator) {
    const Builtin* rnd = findBuiltin(u"Rnd");
    ASSERT_TRUE(rnd);
    // The generator keeps its state in the context, so the draws below have to share this one for
    // the sequence to advance.
    BuiltinContext c;
    const std::vector<Variant> none;
    const float first = rnd->function(c, none).r4();
    const float second = rnd->function(c, none).r4();
    EXPECT_NEAR(first, 0.7055475, 1e-6);
    EXPECT_NEAR(second, 0.533424, 1e-6);
    // Exact equality is right here because an argument of 0 returns the stored number without a
    // new step.
    EXPECT_EQ(rnd->function(c, std::vector<Variant>{I(0)}).r4(), second);   // the last number again
    // a negative argument gives the same number every time
    const float a = rnd->function(c, std::vector<Variant>{I(-1)}).r4();
    // The seed is derived from the argument itself, so the earlier draws have no influence.
    const float b = rnd->function(c, std::vector<Variant>{I(-1)}).r4();
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a, 0.224007, 1e-6);
    // Randomize with a number repeats its sequence after the same reset
    BuiltinContext x, y;
    // Both contexts are brought to the same state before Randomize. The two sequences are then
    // compared with each other, so no particular value is fixed here.
    rnd->function(x, std::vector<Variant>{I(-1)});
    rnd->function(y, std::vector<Variant>{I(-1)});
    randomize(x, I(7));
    randomize(y, I(7));
    EXPECT_EQ(rnd->function(x, none).r4(), rnd->function(y, none).r4());
    // This context had no reset, so only the range is checked: 0 is allowed and 1 is not.
    BuiltinContext z;
    randomize(z, I(8));
    const float r = rnd->function(z, none).r4();
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
}

TEST(ScriptValues, InspectionAndConversionFunctions) {
    const Variant nothing(static_cast<IDispatch*>(nullptr));
    // Empty and Booleans count as numeric, but Null and dates do not. VarType of an array is 8192
    // plus the element type, so an array of Variants gives 8192 + 12 = 8204. CDate reads the month
    // first, yet "28/12/2026" still gives December 28 because 28 cannot be a month. A day that
    // does not exist, such as February 30, is refused and not moved into March. A bare time is a
    // fraction of a day: 3:05 PM is 905 / 1440.
    runCalls({
        {"IsNumeric", {T(" 12.5 ")}, Bo(true)},
        {"IsNumeric", {T("12a")}, Bo(false)},
        {"IsNumeric", {kEmpty}, Bo(true)},
        {"IsNumeric", {kNull}, Bo(false)},
        {"IsNumeric", {Bo(true)}, Bo(true)},
        {"IsNumeric", {Dt(1)}, Bo(false)},
        {"IsEmpty", {kEmpty}, Bo(true)},
        {"IsEmpty", {T("")}, Bo(false)},
        {"IsNull", {kNull}, Bo(true)},
        {"IsNull", {kEmpty}, Bo(false)},
        {"IsObject", {nothing}, Bo(true)},
        {"IsObject", {I(1)}, Bo(false)},
        {"IsDate", {T("12/28/2026")}, Bo(true)},
        {"IsDate", {T("28.12.2026 10:30")}, Bo(true)},
        {"IsDate", {T("2026-02-30")}, Bo(false)},
        {"IsDate", {T("hello")}, Bo(false)},
        {"IsDate", {Dt(5)}, Bo(true)},
        {"VarType", {kEmpty}, I(0)},
        {"VarType", {kNull}, I(1)},
        {"VarType", {I(1)}, I(2)},
        {"VarType", {L(1)}, I(3)},
        {"VarType", {D(1)}, I(5)},
        {"VarType", {T("")}, I(8)},
        {"VarType", {nothing}, I(9)},
        {"VarType", {Bo(true)}, I(11)},
        {"VarType", {B(1)}, I(17)},
        {"VarType", {call("Array", {})}, I(8204)},
        {"TypeName", {D(1)}, T("Double")},
        {"CDate", {T("2026-12-28 13:30:00")}, Dt(oleDateFromFields(2026, 12, 28, 13, 30, 0))},
        {"CDate", {T("12/28/2026")}, Dt(oleDateFromFields(2026, 12, 28, 0, 0, 0))},
        {"CDate", {T("28/12/2026")}, Dt(oleDateFromFields(2026, 12, 28, 0, 0, 0))},
        {"CDate", {T("December 28, 2026")}, Dt(oleDateFromFields(2026, 12, 28, 0, 0, 0))},
        {"CDate", {T("28-Dec-2026 7:00")}, Dt(oleDateFromFields(2026, 12, 28, 7, 0, 0))},
        {"CDate", {T("Feb 30 2026")}, {}, kErrTypeMismatch},
        {"CDate", {T("3:05 PM")}, Dt((15 * 60 + 5) / 1440.0)},
        {"CDate", {T("12:00 AM")}, Dt(0)},
        {"CDate", {D(45000.25)}, Dt(45000.25)},
        {"CDate", {T("not a date")}, {}, kErrTypeMismatch},
        {"CDate", {D(1e9)}, {}, kErrOverflow},
        {"CDate", {kNull}, {}, 94},
        {"CByte", {D(2.5)}, B(2)},
    });
}

namespace {

// The local zone is UTC and the platform's clock stands still for the test.
class ScriptValuesClock : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The old TZ is copied into a std::string because setenv
    // may invalidate the pointer that getenv returned.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        setenv("TZ", "UTC", 1);
        // The C library picks up a changed TZ for local time only after tzset, so both SetUp and
        // TearDown end with it.
        tzset();
    }
    // gtest also calls this after a fatal assertion, so later tests get their zone and clock back
    // even then.
    void TearDown() override {
        setSteppedSystemTime(std::nan(""));
        // An unset TZ is not the same as an empty one: unset selects the system's default zone.
        // The variable is therefore removed again if it did not exist before.
        if (m_hadTz) setenv("TZ", m_tz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Sets the clock from calendar fields. They are converted without a zone offset, so the script
    // sees the same fields only because SetUp makes the local zone UTC.
    static void at(int y, int mo, int d, int h, int mi, double s) {
        setSteppedSystemTime(unixFromOleDate(oleDateFromFields(y, mo, d, h, mi, s)));
    }
    // Records that TZ existed, since an empty m_tz alone could also mean that it was set to an
    // empty text.
    bool m_hadTz = false;
    std::string m_tz;
};

// Expected dates are built from whole seconds, with midnight as the default time.
DATE ymd(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return oleDateFromFields(y, m, d, h, mi, s); }

}  // namespace

TEST_F(ScriptValuesClock, NowDateTimeAndTimerFollowTheClock) {
    // The quarter second shows the difference between the functions: Now and Time drop it, while
    // Timer keeps it.
    at(2026, 12, 28, 13, 45, 30.25);
    EXPECT_TRUE(call("Now", {}) == Dt(ymd(2026, 12, 28, 13, 45, 30)));
    EXPECT_TRUE(call("Date", {}) == Dt(ymd(2026, 12, 28)));
    EXPECT_TRUE(call("Time", {}) == Dt((13 * 3600 + 45 * 60 + 30) / 86400.0));
    // Timer gives seconds since midnight as a Single. Near 49530 such a number is only exact to a
    // few thousandths, hence the tolerance.
    EXPECT_NEAR(call("Timer", {}).r4(), 13 * 3600 + 45 * 60 + 30.25, 0.01);
    // Moving the clock past New Year shows that the functions read it anew on each call.
    at(2027, 1, 1, 0, 0, 1);
    EXPECT_TRUE(call("Date", {}) == Dt(ymd(2027, 1, 1)));
    EXPECT_NEAR(call("Timer", {}).r4(), 1.0, 0.01);
    EXPECT_EQ(toText(call("Now", {})), u"1/1/2027 12:00:01 AM");
}

TEST_F(ScriptValuesClock, DateParts) {
    const Variant d = Dt(ymd(2026, 12, 28, 13, 45, 30));   // a Monday
    // Weekday counts from Sunday as 1, so a Monday is 2; with 2 as the first day of the week the
    // same Monday becomes 1. Text arguments are parsed as dates or times first. The value
    // 0.99999999 is less than a millisecond short of midnight, so its second is 0 and not 59.
    runCalls({
        {"Year", {d}, I(2026)},
        {"Month", {d}, I(12)},
        {"Day", {d}, I(28)},
        {"Hour", {d}, I(13)},
        {"Minute", {d}, I(45)},
        {"Second", {d}, I(30)},
        {"Weekday", {d}, I(2)},
        {"Weekday", {d, I(2)}, I(1)},          // weeks from Monday
        {"Weekday", {Dt(ymd(2026, 12, 27))}, I(1)},
        {"Year", {T("2001-02-03")}, I(2001)},
        {"Hour", {T("7:15 PM")}, I(19)},
        {"Year", {kNull}, kNull},
        {"Month", {T("x")}, {}, kErrTypeMismatch},
        {"Second", {Dt(0.99999999)}, I(0)},    // rounds up to the next midnight
    });
}

// DateAdd keeps the day of the month if it can and otherwise uses the last day, so January 31 plus
// one month is February 28 and plus a quarter is April 30. Subtracting 601 minutes from 10:00 goes
// back 10 hours and 1 minute, to 23:59 the day before. A result outside the allowed years is an
// error: 2026 - 1950 gives year 76 and 2026 + 9000 gives 11026.
TEST_F(ScriptValuesClock, DateArithmeticFunctions) {
    const Variant d = Dt(ymd(2026, 1, 31, 10, 0, 0));
    // DateDiff counts boundaries crossed, not elapsed time: 10:59 to 11:00 is one hour, and
    // December 31 to January 1 is one year. The exception is "w", which counts whole weeks, so 13
    // days give 1, while "ww" counts the Sundays passed. DateSerial carries parts that are out of
    // range: month 14 is February of the next year, and day 0 is the last day of the month before.
    // Two-digit years are completed, 26 to 2026 and 99 to 1999.
    runCalls({
        {"DateAdd", {T("m"), I(1), d}, Dt(ymd(2026, 2, 28, 10, 0, 0))},
        {"DateAdd", {T("yyyy"), I(-1), d}, Dt(ymd(2025, 1, 31, 10, 0, 0))},
        {"DateAdd", {T("q"), I(1), d}, Dt(ymd(2026, 4, 30, 10, 0, 0))},
        {"DateAdd", {T("d"), I(1), d}, Dt(ymd(2026, 2, 1, 10, 0, 0))},
        {"DateAdd", {T("ww"), I(2), d}, Dt(ymd(2026, 2, 14, 10, 0, 0))},
        {"DateAdd", {T("h"), I(15), d}, Dt(ymd(2026, 2, 1, 1, 0, 0))},
        {"DateAdd", {T("n"), I(-601), d}, Dt(ymd(2026, 1, 30, 23, 59, 0))},
        {"DateAdd", {T("s"), I(30), d}, Dt(ymd(2026, 1, 31, 10, 0, 30))},
        {"DateAdd", {T("x"), I(1), d}, {}, kErrInvalidCall},
        {"DateAdd", {T("d"), D(1.6), d}, Dt(ymd(2026, 2, 2, 10, 0, 0))},   // rounded to a whole number
        {"DateAdd", {T("m"), I(1), T("31-Jan-10")}, Dt(ymd(2010, 2, 28))},
        {"DateAdd", {T("M"), I(-1), T("31-Jan-10")}, Dt(ymd(2009, 12, 31))},
        {"DateAdd", {T("yyyy"), I(-1950), T("1/1/2026")}, {}, kErrInvalidCall},
        {"DateAdd", {T("yyyy"), L(9000), d}, {}, kErrInvalidCall},
        {"DateDiff", {T("d"), Dt(ymd(2026, 1, 1)), Dt(ymd(2026, 3, 1))}, L(59)},
        {"DateDiff", {T("m"), Dt(ymd(2026, 1, 31)), Dt(ymd(2026, 2, 1))}, L(1)},
        {"DateDiff", {T("yyyy"), Dt(ymd(2026, 12, 31)), Dt(ymd(2027, 1, 1))}, L(1)},
        {"DateDiff", {T("h"), Dt(ymd(2026, 1, 1, 10, 59, 0)), Dt(ymd(2026, 1, 1, 11, 0, 0))}, L(1)},
        {"DateDiff", {T("n"), Dt(ymd(2026, 1, 1, 11, 0, 0)), Dt(ymd(2026, 1, 1, 10, 0, 0))}, L(-60)},
        {"DateDiff", {T("s"), Dt(ymd(2026, 1, 1)), Dt(ymd(2026, 1, 2))}, L(86400)},
        {"DateDiff", {T("q"), Dt(ymd(2026, 3, 31)), Dt(ymd(2026, 4, 1))}, L(1)},
        {"DateDiff", {T("w"), Dt(ymd(2026, 1, 1)), Dt(ymd(2026, 1, 14))}, L(1)},
        {"DateDiff", {T("ww"), Dt(ymd(2026, 12, 26)), Dt(ymd(2026, 12, 27))}, L(1)},   // Saturday to Sunday
        {"DateDiff", {T("d"), kNull, d}, kNull},
        {"DateSerial", {I(2026), I(12), I(28)}, Dt(ymd(2026, 12, 28))},
        {"DateSerial", {I(2026), I(14), I(1)}, Dt(ymd(2027, 2, 1))},
        {"DateSerial", {I(2026), I(3), I(0)}, Dt(ymd(2026, 2, 28))},
        {"DateSerial", {I(2026), I(0), I(1)}, Dt(ymd(2025, 12, 1))},
        {"DateSerial", {I(26), I(1), I(1)}, Dt(ymd(2026, 1, 1))},
        {"DateSerial", {I(99), I(1), I(1)}, Dt(ymd(1999, 1, 1))},
        {"DateSerial", {L(10000), I(1), I(1)}, {}, kErrInvalidCall},
        {"TimeSerial", {I(13), I(30), I(15)}, Dt((13 * 3600 + 30 * 60 + 15) / 86400.0)},
        {"TimeSerial", {I(0), I(90), I(0)}, Dt(1.5 / 24)},
        {"TimeSerial", {I(25), I(0), I(0)}, Dt(1 + 1.0 / 24)},
    });
    // a time before midnight of day 0 is the day before
    const Variant before = call("TimeSerial", {I(-1), I(0), I(0)});
    // Day 0 is 12/30/1899. In OLE dates the fraction counts forward within the day even when the
    // day is negative, so this moment is stored as about -1.9583 and not as -0.0417.
    EXPECT_EQ(toText(before), u"12/29/1899 11:00:00 PM");
}

TEST_F(ScriptValuesClock, Formatting) {
    const Variant d = Dt(ymd(2026, 12, 28, 13, 5, 9));
    // The arguments after the digits switch the leading zero, the parentheses and the grouping: -1
    // is on, 0 is off and -2 takes the default. Halves are rounded away from zero, so 2.5 gives 3
    // here although Round gives 2. A negative number that rounds to zero loses its minus sign, and
    // 999.995 carries into a new group as 1,000.00.
    runCalls({
        {"FormatNumber", {D(1234.567)}, T("1,234.57")},
        {"FormatNumber", {D(1234.567), I(0)}, T("1,235")},
        {"FormatNumber", {D(2.5), I(0)}, T("3")},
        {"FormatNumber", {D(-0.5), I(2)}, T("-0.50")},
        {"FormatNumber", {D(0.5), I(2), I(0)}, T(".50")},
        {"FormatNumber", {D(-3), I(1), I(-2), I(-1)}, T("(3.0)")},
        {"FormatNumber", {D(1234567), I(0), I(-2), I(-2), I(0)}, T("1234567")},
        {"FormatNumber", {D(-0.001), I(2)}, T("0.00")},
        {"FormatNumber", {D(999.995), I(2)}, T("1,000.00")},
        {"FormatNumber", {T("x")}, {}, kErrTypeMismatch},
        {"FormatNumber", {kNull}, {}, 94},
        {"FormatDateTime", {d}, T("12/28/2026 1:05:09 PM")},
        {"FormatDateTime", {d, I(1)}, T("Monday, December 28, 2026")},
        {"FormatDateTime", {d, I(2)}, T("12/28/2026")},
        {"FormatDateTime", {d, I(3)}, T("1:05:09 PM")},
        {"FormatDateTime", {d, I(4)}, T("13:05")},
        {"FormatDateTime", {d, I(9)}, {}, kErrInvalidCall},
    });
}

namespace {

// The smallest object a script can hold. It refuses each member call, as the test needs only its
// identity and its type name.
class Probe : public IDispatch {
public:
    HRESULT Invoke(DISPID, WORD, DispParams&, Variant*, ExcepInfo*) override { return DISP_E_MEMBERNOTFOUND; }
    const TypeInfo* GetTypeInfo() const override {
        // Static, because the caller receives a bare pointer that must stay valid after the call.
        // The lambda fills it once, on first use.
        static const TypeInfo info = [] {
            TypeInfo t;
            t.name = QStringLiteral("_DProbe");
            return t;
        }();
        return &info;
    }
};

// Makes a new Probe on each request, which is what lets the test tell two created objects apart.
class ProbeFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        *out = makeObject<Probe>();
        return S_OK;
    }
};

}  // namespace

TEST(ScriptValues, CreateObjectByProgId) {
    // Ties the factory to a ProgID under a newly made class id; scripts know only the ProgID.
    CoRegisterClassObject(Guid::create(), makeObject<ProbeFactory>().get(), QStringLiteral("Kuv.ScriptProbe.1"));
    const Variant a = call("CreateObject", {T("Kuv.ScriptProbe.1")});
    // These assertions stop the test before the pointer is used below.
    ASSERT_EQ(a.vt(), VT_DISPATCH);
    ASSERT_TRUE(a.dispatch() != nullptr);
    EXPECT_NE(dynamic_cast<Probe*>(a.dispatch()), nullptr);
    EXPECT_EQ(typeName(a), u"Probe");   // the class's interface name without its prefix
    EXPECT_TRUE(call("IsObject", {a}) == Bo(true));
    EXPECT_TRUE(call("VarType", {a}) == I(9));
    const Variant b = call("CreateObject", {T("Kuv.ScriptProbe.1")});
    EXPECT_TRUE(sameObject(a, a));
    // A second creation under the same ProgID is a different object, although its type and name
    // are equal.
    EXPECT_FALSE(sameObject(a, b));
    // An unknown ProgID and an empty one raise the same script error.
    EXPECT_EQ(outcome([] { return call("CreateObject", {T("Kuv.NoSuchThing.1")}); }).error, kErrCannotCreate);
    EXPECT_EQ(outcome([] { return call("CreateObject", {T("")}); }).error, kErrCannotCreate);
}

TEST(ScriptValues, EveryNamedConstantOfTheLanguage) {
    const char* names[] = {
        "Empty", "False", "True", "Nothing", "Null", "vbBlack", "vbRed", "vbGreen", "vbYellow", "vbBlue", "vbMagenta",
        "vbCyan", "vbWhite", "vbBinaryCompare", "vbTextCompare", "vbDatabaseCompare", "vbGeneralDate", "vbLongDate",
        "vbShortDate", "vbLongTime", "vbShortTime", "vbSunday", "vbMonday", "vbTuesday", "vbWednesday", "vbThursday",
        "vbFriday", "vbSaturday", "vbFirstJan1", "vbFirstFourDays", "vbFirstFullWeek", "vbUseSystem",
        "vbUseSystemDayOfWeek", "vbObjectError", "vbOKOnly", "vbOKCancel", "vbAbortRetryIgnore", "vbYesNoCancel",
        "vbYesNo", "vbRetryCancel", "vbCritical", "vbQuestion", "vbExclamation", "vbInformation", "vbDefaultButton1",
        "vbDefaultButton2", "vbDefaultButton3", "vbDefaultButton4", "vbApplicationModal", "vbSystemModal", "vbCr",
        "vbCrLf", "vbFormFeed", "vbLf", "vbNewLine", "vbNullChar", "vbNullString", "vbTab", "vbVerticalTab", "vbEmpty",
        "vbNull", "vbInteger", "vbLong", "vbSingle", "vbDouble", "vbCurrency", "vbDate", "vbString", "vbObject",
        "vbError", "vbBoolean", "vbVariant", "vbDataObject", "vbDecimal", "vbByte", "vbArray"};
    // A missing name is reported and the loop goes on, so one run lists the whole set of gaps.
    for (const char* n : names) EXPECT_TRUE(findConstant(QString::fromLatin1(n)).has_value()) << n;
    // Weekday constants match the default numbering of Weekday, from Sunday as 1 to Saturday as 7.
    EXPECT_TRUE(*findConstant(u"vbSaturday") == L(7));
    EXPECT_TRUE(*findConstant(u"vbSystemModal") == L(4096));
    EXPECT_TRUE(*findConstant(u"vbDefaultButton4") == L(768));
    EXPECT_TRUE(*findConstant(u"vbExclamation") == L(48));
    EXPECT_TRUE(*findConstant(u"vbFirstFullWeek") == L(3));
    EXPECT_TRUE(*findConstant(u"vbTab") == T("\t"));
    EXPECT_TRUE(findConstant(u"Null")->vt() == VT_NULL);
    EXPECT_TRUE(findConstant(u"nothing")->vt() == VT_DISPATCH);
    // message box answers
    EXPECT_TRUE(*findConstant(u"vbYes") == L(IDYES));
    // The answer constants equal the platform's button ids, so a script can compare the result of
    // MsgBox with them directly.
    EXPECT_TRUE(*findConstant(u"vbCancel") == L(IDCANCEL));
    // every built-in is found by its name in any case
    for (const Builtin& b : builtins()) {
        // Comparing addresses also catches two entries whose names differ only in case, since the
        // lookup would return the same one for both.
        EXPECT_EQ(findBuiltin(QString::fromLatin1(b.name).toUpper()), &b) << b.name;
        // A negative maxArgs means that the number of arguments is open, so a large bound takes
        // its place in the comparison.
        EXPECT_LE(b.minArgs, b.maxArgs < 0 ? 1000 : b.maxArgs);
    }
}

TEST(ScriptValues, TextsStayWithinTheirLimit) {
    // One character more than half the limit: each operand is allowed by itself, but two together
    // are too long.
    const Variant half(QString(kMaxTextLength / 2 + 1, u'x'));
    EXPECT_EQ(outcome([&] { return binaryOp(BinaryOp::Concat, half, half); }).error, 14);
    // Add joins two texts just as Concat does, so it has to keep the same limit.
    EXPECT_EQ(outcome([&] { return binaryOp(BinaryOp::Add, half, half); }).error, 14);
    // Each x becomes two characters, which doubles the length and takes the result over the limit.
    EXPECT_EQ(outcome([&] { return call("Replace", {half, T("x"), T("yy")}); }).error, 14);
    runCalls({
        {"Space", {L(std::int32_t(kMaxTextLength) + 1)}, {}, 14},
        {"String", {L(std::int32_t(kMaxTextLength) + 1), T("a")}, {}, 14},
    });
    // a date value no calendar holds still has a text
    EXPECT_FALSE(toText(Dt(std::nan(""))).isEmpty());
    EXPECT_FALSE(toText(Dt(1e300)).isEmpty());
    // Turning such a date into text has a fallback, but reading a calendar part from it has none
    // and raises an overflow.
    EXPECT_EQ(outcome([] { return Variant(call("Year", {Dt(1e300)})); }).error, kErrOverflow);
}

TEST_F(ScriptValuesClock, DatePartsByIntervalAndNames) {
    const Variant d = Dt(ymd(2026, 12, 28, 13, 5, 9));   // a Monday
    // December 28 is day 365 - 3 = 362. By default week 1 is the one holding January 1 and weeks
    // begin on Sunday. The optional arguments change the first day of the week and the rule for
    // week 1: with rule 2 it needs four days in the year, with rule 3 all seven. Days before week
    // 1 belong to the last week of the previous year, so January 1, 2021 is in week 53.
    // WeekdayName counts from the given first day, so 1 with weeks from Monday is "Mon".
    runCalls({
        {"DatePart", {T("yyyy"), d}, L(2026)},
        {"DatePart", {T("q"), d}, L(4)},
        {"DatePart", {T("m"), d}, L(12)},
        {"DatePart", {T("y"), d}, L(362)},
        {"DatePart", {T("d"), d}, L(28)},
        {"DatePart", {T("w"), d}, L(2)},
        {"DatePart", {T("w"), d, I(2)}, L(1)},
        {"DatePart", {T("h"), d}, L(13)},
        {"DatePart", {T("n"), d}, L(5)},
        {"DatePart", {T("s"), d}, L(9)},
        {"DatePart", {T("ww"), Dt(ymd(2026, 1, 1))}, L(1)},
        {"DatePart", {T("ww"), Dt(ymd(2026, 1, 4))}, L(2)},               // the first Sunday starts week 2
        {"DatePart", {T("ww"), d, I(2), I(2)}, L(53)},                     // weeks from Monday, four days
        {"DatePart", {T("ww"), Dt(ymd(2021, 1, 1)), I(2), I(2)}, L(53)},   // still the last week of 2020
        {"DatePart", {T("ww"), Dt(ymd(2026, 1, 1)), I(1), I(3)}, L(52)},   // the first full week is later
        {"DatePart", {T("z"), d}, {}, kErrInvalidCall},
        {"DatePart", {T("d"), kNull}, kNull},
        {"DateValue", {T("12/28/2026 1:05:09 PM")}, Dt(ymd(2026, 12, 28))},
        {"TimeValue", {T("12/28/2026 1:05:09 PM")}, Dt((13 * 3600 + 5 * 60 + 9) / 86400.0)},
        {"MonthName", {I(2)}, T("February")},
        {"MonthName", {I(2), Bo(true)}, T("Feb")},
        {"MonthName", {I(13)}, {}, kErrInvalidCall},
        {"WeekdayName", {I(1)}, T("Sunday")},
        {"WeekdayName", {I(1), Bo(true), I(2)}, T("Mon")},
        {"WeekdayName", {I(8)}, {}, kErrInvalidCall},
    });
    const Variant list = call("Array", {T("apple"), T("Banana"), T("cherry")});
    // Filter keeps the elements that contain the text anywhere, not only those equal to it. The
    // result is a new array counted from 0.
    const Variant withA = call("Filter", {list, T("an")});
    ASSERT_TRUE(withA.isArray());
    ASSERT_EQ(withA.array()->count(), 1u);
    EXPECT_TRUE(withA.array()->get(0) == T("Banana"));
    // False keeps the elements without a match, and compare mode 1 ignores case. "A" is then found
    // in both apple and Banana, which leaves cherry.
    const Variant without = call("Filter", {list, T("A"), Bo(false), I(1)});
    ASSERT_EQ(without.array()->count(), 1u);
    EXPECT_TRUE(without.array()->get(0) == T("cherry"));
    EXPECT_EQ(outcome([] { return call("Filter", {T("x"), T("a")}); }).error, kErrTypeMismatch);
}
