/*
 * Implements the value rules of the script language: operators, conversions between types, reading
 * and writing numbers and dates as text, and the errors raised when a value does not fit. An
 * operand first passes through plainValue, which follows references and turns foreign integer and
 * currency types into the few types that kindOf sorts into a Kind. compareValues then sends the
 * pair to the comparison, logical or arithmetic code, where a rank of the operand types decides
 * the result type. Operators and conversions fail by throwing through raise, while the text
 * parsers return false and leave the choice of error to their callers. toCaller turns a caught
 * exception into an HRESULT and its details. Nothing is kept between calls.
 */
#include "ScriptValues.h"

#include <kuv/dispatch.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <cmath>
#include <limits>

namespace kuv::script {

// ---- errors -------------------------------------------------------------------

QString standardDescription(std::int32_t number) {
    // A number without an entry gives an empty text, so an error raised with such a number and no
    // description of its own has no description at all.
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 10: return QStringLiteral("This array is fixed or temporarily locked");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 14: return QStringLiteral("Out of string space");
    case 17: return QStringLiteral("Can't perform requested operation");
    case 28: return QStringLiteral("Out of stack space");
    case 35: return QStringLiteral("Sub or Function not defined");
    case 48: return QStringLiteral("Error in loading DLL");
    case 51: return QStringLiteral("Internal error");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 54: return QStringLiteral("Bad file mode");
    case 55: return QStringLiteral("File already open");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 67: return QStringLiteral("Too many files");
    case 68: return QStringLiteral("Device unavailable");
    case 70: return QStringLiteral("Permission denied");
    case 71: return QStringLiteral("Disk not ready");
    case 74: return QStringLiteral("Can't rename with different drive");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable not set");
    case 92: return QStringLiteral("For loop not initialized");
    case 94: return QStringLiteral("Invalid use of Null");
    case 322: return QStringLiteral("Can't create necessary temporary file");
    case 424: return QStringLiteral("Object required");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 430: return QStringLiteral("Class doesn't support Automation");
    case 432: return QStringLiteral("File name or class name not found during Automation operation");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 440: return QStringLiteral("Automation error");
    case 445: return QStringLiteral("Object doesn't support this action");
    case 446: return QStringLiteral("Object doesn't support named arguments");
    case 447: return QStringLiteral("Object doesn't support current locale setting");
    case 448: return QStringLiteral("Named argument not found");
    case 449: return QStringLiteral("Argument not optional");
    case 450: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case 451: return QStringLiteral("Object not a collection");
    case 453: return QStringLiteral("Specified DLL function not found");
    case 455: return QStringLiteral("Code resource lock error");
    case 457: return QStringLiteral("This key is already associated with an element of this collection");
    case 458: return QStringLiteral("Variable uses an Automation type not supported in VBScript");
    case 462: return QStringLiteral("The remote server machine does not exist or is unavailable");
    case 481: return QStringLiteral("Invalid picture");
    case 500: return QStringLiteral("Variable is undefined");
    case 501: return QStringLiteral("Illegal assignment");
    case 502: return QStringLiteral("Object not safe for scripting");
    case 503: return QStringLiteral("Object not safe for initializing");
    case 504: return QStringLiteral("Object not safe for creating");
    case 505: return QStringLiteral("Invalid or unqualified reference");
    case 506: return QStringLiteral("Class not defined");
    case 507: return QStringLiteral("An exception occurred");
    case kErrTimeout: return QStringLiteral("Script execution was interrupted");
    case 32811: return QStringLiteral("Element not found");
    case 1001: return QStringLiteral("Out of memory");
    case 1002: return QStringLiteral("Syntax error");
    case 1003: return QStringLiteral("Expected ':'");
    case 1005: return QStringLiteral("Expected '('");
    case 1006: return QStringLiteral("Expected ')'");
    case 1007: return QStringLiteral("Expected ']'");
    case 1010: return QStringLiteral("Expected identifier");
    case 1011: return QStringLiteral("Expected '='");
    case 1012: return QStringLiteral("Expected 'If'");
    case 1013: return QStringLiteral("Expected 'To'");
    case 1014: return QStringLiteral("Expected 'End'");
    case 1015: return QStringLiteral("Expected 'Function'");
    case 1016: return QStringLiteral("Expected 'Sub'");
    case 1017: return QStringLiteral("Expected 'Then'");
    case 1018: return QStringLiteral("Expected 'Wend'");
    case 1019: return QStringLiteral("Expected 'Loop'");
    case 1020: return QStringLiteral("Expected 'Next'");
    case 1021: return QStringLiteral("Expected 'Case'");
    case 1022: return QStringLiteral("Expected 'Select'");
    case 1023: return QStringLiteral("Expected expression");
    case 1024: return QStringLiteral("Expected statement");
    case 1025: return QStringLiteral("Expected end of statement");
    case 1026: return QStringLiteral("Expected integer constant");
    case 1027: return QStringLiteral("Expected 'While', 'Until' or end of statement");
    case 1028: return QStringLiteral("Expected 'While', 'Until' or end of statement");
    case 1029: return QStringLiteral("Expected 'While', 'Until' or end of statement");
    case 1030: return QStringLiteral("Too many locals or arguments");
    case 1031: return QStringLiteral("Invalid number");
    case 1032: return QStringLiteral("Invalid character");
    case 1033: return QStringLiteral("Unterminated string constant");
    case 1034: return QStringLiteral("Unterminated comment");
    case 1037: return QStringLiteral("Invalid use of 'Me' keyword");
    case 1038: return QStringLiteral("'loop' without 'do'");
    case 1039: return QStringLiteral("Invalid 'exit' statement");
    case 1040: return QStringLiteral("Invalid 'for' loop control variable");
    case 1041: return QStringLiteral("Name redefined");
    case 1042: return QStringLiteral("Must be first statement on the line");
    case 1043: return QStringLiteral("Cannot assign to non-ByVal argument");
    case 1044: return QStringLiteral("Cannot use parentheses when calling a Sub");
    case 1045: return QStringLiteral("Expected literal constant");
    case 1046: return QStringLiteral("Expected 'In'");
    case 1047: return QStringLiteral("Expected 'Class'");
    case 1048: return QStringLiteral("Must be defined inside a Class");
    case 1049: return QStringLiteral("Expected Let or Set or Get in property declaration");
    case 1050: return QStringLiteral("Expected 'Property'");
    case 1051: return QStringLiteral("Number of arguments must be the same for Property Get, Let and Set");
    case 1052: return QStringLiteral("Cannot have multiple default property/method in a Class");
    case 1053: return QStringLiteral("Class initialize or terminate do not have arguments");
    case 1054: return QStringLiteral("Property set or let must have at least one argument");
    case 1055: return QStringLiteral("Unexpected 'Next'");
    case 1057: return QStringLiteral("A 'Default' member must also be 'Public'");
    case 1058: return QStringLiteral("'Default' is allowed on Property Get only");
    default: return {};
    }
}

// Does not return. The switches in this file rely on that: a case that ends in raise has no break
// and would otherwise run into the next label.
void raise(std::int32_t number, const QString& description) {
    ScriptError e;
    e.number = number;
    e.description = description.isEmpty() ? standardDescription(number) : description;
    // Numbers 1000 to 1099 are reported as compilation errors and the rest as runtime errors, so
    // raising 1002 names the compiler as source and 13 the runtime.
    e.source = number >= 1000 && number < 1100 ? QStringLiteral("Microsoft VBScript compilation error")
                                               : QStringLiteral("Microsoft VBScript runtime error");
    throw ScriptException(std::move(e));
}

namespace {

// An OLE date counts days from 30 December 1899 with the time as the fraction, so these limits are
// day counts and can be compared with a Double directly.
constexpr double kMinDate = -657434.0;              // 1 January 100
constexpr double kMaxDate = 2958465.99999999;       // 31 December 9999, 23:59:59

// A Long when the value fits, else a Double: 2147483647 stays a Long and 2147483648 becomes a
// Double. Beyond 2^53 the Double may no longer hold the exact integer.
Variant integerValue(std::int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(std::int32_t(v));
    return Variant(double(v));
}

// The classes of value the operators tell apart.
enum class Kind { Empty, Null, Bool, Byte, Integer, Long, Single, Double, Date, String, Object, Array, Error };

// Expects a value that went through plainValue. A type without a case here, such as a raw VT_UI4
// or VT_CY, would land in Error and make the operators raise a type mismatch.
Kind kindOf(const Variant& v) {
    // Arrays are told apart before the switch, so the element type of an array is not looked at.
    if (v.isArray()) return Kind::Array;
    switch (v.vt()) {
    case VT_EMPTY: return Kind::Empty;
    case VT_NULL: return Kind::Null;
    case VT_BOOL: return Kind::Bool;
    case VT_UI1: return Kind::Byte;
    case VT_I2: return Kind::Integer;
    case VT_I4: return Kind::Long;
    case VT_R4: return Kind::Single;
    case VT_R8: return Kind::Double;
    case VT_DATE: return Kind::Date;
    case VT_BSTR: return Kind::String;
    case VT_DISPATCH:
    case VT_UNKNOWN: return Kind::Object;
    default: return Kind::Error;
    }
}


// Numeric value of a plain number kind (never a text).
double numberOf(const Variant& v) {
    // True counts as -1, so True + 1 is 0. A kind that is no number gives 0 without an error,
    // which is why callers must sort out Null, text, objects and arrays first.
    switch (v.vt()) {
    case VT_BOOL: return v.boolVal() ? -1.0 : 0.0;
    case VT_UI1: return v.ui1();
    case VT_I2: return v.i2();
    case VT_I4: return v.i4();
    case VT_R4: return v.r4();
    case VT_R8: return v.r8();
    case VT_DATE: return v.date();
    default: return 0;
    }
}

// Exact integer reading for the kinds of rank 0 to 2. A Single, Double or Date would silently give
// 0 here, so callers check the kind or rank before they use it.
std::int64_t integerOf(const Variant& v) {
    switch (v.vt()) {
    case VT_BOOL: return v.boolVal() ? -1 : 0;
    case VT_UI1: return v.ui1();
    case VT_I2: return v.i2();
    case VT_I4: return v.i4();
    default: return 0;
    }
}

// Just space and tab count as blank. A line break or a no-break space stays in the text and makes
// the number and date parsers refuse it.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Returns a view into the characters of s and copies nothing, so the text must outlive the result.
// A text of blanks alone gives an empty view.
QStringView trimmed(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.mid(a, b - a);
}

// The text as a number for arithmetic; "Type mismatch" when it is none.
double textNumber(const QString& s) {
    double d = 0;
    if (!parseNumberText(s, &d)) raise(kErrTypeMismatch);
    return d;
}

// A value brought to a number for the arithmetic operators: Empty -> Integer 0, a text ->
// Double, Null stays; objects, arrays and errors are a type mismatch.
Variant arithmeticOperand(const Variant& v) {
    // After this step the operators meet no Empty and no text. A text becomes a Double even when
    // it looks like an integer, so "2" * 3 is the Double 6. Date and Boolean pass unchanged and
    // keep their say in the result type.
    switch (kindOf(v)) {
    case Kind::Empty: return Variant(std::int16_t(0));
    case Kind::String: return Variant(textNumber(v.bstr()));
    case Kind::Object:
    case Kind::Array:
    case Kind::Error: raise(kErrTypeMismatch);
    default: return v;
    }
}

// Rank of a number kind for the result of + - *: Byte, Integer (Boolean), Long, Single, Double.
int arithmeticRank(Kind k) {
    // Boolean shares the rank of Integer, so True + True gives the Integer -2. The default takes
    // Double, and also Date, which arithmetic deals with before it asks for a rank.
    switch (k) {
    case Kind::Byte: return 0;
    case Kind::Bool:
    case Kind::Integer: return 1;
    case Kind::Long: return 2;
    case Kind::Single: return 3;
    default: return 4;
    }
}

// An integer result in the narrowest type of `rank` or wider that holds it.
Variant integerResult(std::int64_t r, int rank) {
    // The type only grows, it never drops below the rank of the operands. With rank 0, 200 + 100 =
    // 300 leaves Byte and becomes an Integer, and 3 - 5 = -2 does too. With rank 1, 30000 + 30000
    // = 60000 becomes a Long, and past the Long range integerValue gives a Double.
    if (rank <= 0 && r >= 0 && r <= 255) return Variant(std::uint8_t(r));
    if (rank <= 1 && r >= INT16_MIN && r <= INT16_MAX) return Variant(std::int16_t(r));
    return integerValue(r);
}

// Catches infinity and NaN alike, so no operator that ends here hands a non-finite value to the
// script.
Variant doubleResult(double r) {
    if (!std::isfinite(r)) raise(kErrOverflow);
    return Variant(r);
}

// A result too big for a Single but still a finite Double is widened instead of refused: 3E38 * 10
// comes back as the Double 3E39. Overflow is raised only when the Double itself is not finite.
Variant floatResult(double r) {
    if (!std::isfinite(r)) raise(kErrOverflow);
    if (std::fabs(r) > std::numeric_limits<float>::max()) return Variant(r);
    return Variant(float(r));
}

Variant dateResult(double r) {
    // The test is written as a negated range so that a NaN, for which both comparisons are false,
    // raises Overflow too. The small tolerance absorbs rounding from the date arithmetic at the
    // upper end.
    if (!(r >= kMinDate && r <= kMaxDate + 1e-9)) raise(kErrOverflow);
    return Variant::fromDate(r);
}

// + - * of two numbers (no Null, no Empty, no text).
Variant arithmetic(BinaryOp op, const Variant& a, const Variant& b) {
    // Both operands must come from arithmeticOperand. The generic lambda runs the same operator on
    // 64-bit integers or on doubles, depending on what it is given.
    const Kind ka = kindOf(a), kb = kindOf(b);
    auto apply = [op](auto x, auto y) {
        switch (op) {
        case BinaryOp::Add: return x + y;
        case BinaryOp::Sub: return x - y;
        default: return x * y;
        }
    };
    // Date plus or minus a number stays a Date, but the difference of two dates is a count of days
    // and a product has no meaning as a date, so both become a Double.
    if (ka == Kind::Date || kb == Kind::Date) {
        const double r = apply(numberOf(a), numberOf(b));
        if (op == BinaryOp::Mul || (op == BinaryOp::Sub && ka == Kind::Date && kb == Kind::Date))
            return doubleResult(r);
        return dateResult(r);
    }
    const int rank = std::max(arithmeticRank(ka), arithmeticRank(kb));
    // Two Longs multiply to at most 2^62 in size, so the 64-bit calculation cannot overflow and
    // integerResult can widen the exact value afterwards.
    if (rank <= 2) return integerResult(apply(integerOf(a), integerOf(b)), rank);
    const double r = apply(numberOf(a), numberOf(b));
    // Single with Long (or wider) gives Double.
    if (rank == 3 && arithmeticRank(ka) != 2 && arithmeticRank(kb) != 2) return floatResult(r);
    return doubleResult(r);
}

// The integer operands of \, Mod and the logical operators: Byte stays Byte, Boolean and
// Integer are Integer, the rest becomes Long (rounded, "Overflow" outside Long).
struct IntOperand {
    // Held in 64 bits so that dividing the smallest Long by -1 gives 2147483648 instead of
    // overflowing.
    std::int64_t value = 0;
    int rank = 1;       // 0 Byte, 1 Integer, 2 Long
    // Set for a Boolean or for the text of one. logicalResult returns a Boolean only when both
    // operands carry it, so True And 3 is the Integer 3.
    bool boolean = false;
};

IntOperand intOperand(const Variant& v) {
    IntOperand r;
    switch (kindOf(v)) {
    // Empty takes the defaults: value 0 with the rank of an Integer and not marked Boolean, so
    // Empty And True is the Integer 0.
    case Kind::Empty: return r;
    case Kind::Bool: r.value = integerOf(v); r.boolean = true; return r;
    case Kind::Byte: r.value = v.ui1(); r.rank = 0; return r;
    case Kind::Integer: r.value = v.i2(); return r;
    case Kind::Long: r.value = v.i4(); r.rank = 2; return r;
    case Kind::String: {
        const QStringView t = trimmed(v.bstr());
        if (t.compare(u"true", Qt::CaseInsensitive) == 0) { r.value = -1; r.boolean = true; return r; }
        if (t.compare(u"false", Qt::CaseInsensitive) == 0) { r.boolean = true; return r; }
        // toLong also reads date texts, so the logical operators accept more texts than the
        // arithmetic ones do.
        r.value = toLong(v);
        r.rank = 2;
        return r;
    }
    case Kind::Single:
    case Kind::Double:
    case Kind::Date: r.value = toLong(v); r.rank = 2; return r;
    // Null ends here as well and would raise a type mismatch, so logical and logicalNot deal with
    // Null before they call this.
    default: raise(kErrTypeMismatch);
    }
}

Variant integerDivision(BinaryOp op, const Variant& a, const Variant& b) {
    const IntOperand x = intOperand(a), y = intOperand(b);
    if (y.value == 0) raise(kErrDivisionByZero);
    const int rank = std::max(x.rank, y.rank);
    const std::int64_t r = op == BinaryOp::IntDiv ? x.value / y.value : x.value % y.value;
    return integerResult(r, rank);
}

// Bitwise result in the operands' type: Boolean when both are Boolean.
Variant logicalResult(std::int64_t r, const IntOperand& x, const IntOperand& y) {
    // Neither narrowing below loses anything but sign bits, since the operands were sign-extended
    // from the type of their rank. A Byte needs the mask: Not 5 is -6 in 64 bits, and its low
    // eight bits give 250.
    if (x.boolean && y.boolean) return Variant(r != 0);
    const int rank = std::max(x.rank, y.rank);
    if (rank == 0) return Variant(std::uint8_t(r & 0xFF));
    if (rank == 1) return Variant(std::int16_t(r));
    return Variant(std::int32_t(r));
}

// The value with all bits of the operand's type set, which plays the part of True: 255 for a Byte,
// -1 for the wider types.
std::int64_t allOnes(const IntOperand& x) { return x.rank == 0 ? 0xFF : -1; }

Variant logical(BinaryOp op, const Variant& a, const Variant& b) {
    const bool an = a.vt() == VT_NULL, bn = b.vt() == VT_NULL;
    // With Null on one side the result is known only if the other operand settles it alone. False
    // And Null is False and True Or Null is True, but True And Null is Null.
    if (an && bn) return Variant::null();
    if (an || bn) {
        // An object or array beside the Null still raises a type mismatch in intOperand, even if
        // the operator would have given Null.
        const IntOperand o = intOperand(an ? b : a);
        const std::int64_t v = o.value & (o.rank == 0 ? 0xFF : -1);
        const Variant same = o.boolean ? Variant(v != 0) : logicalResult(v, o, o);
        // And is settled by zero, Or by all bits set; Xor and Eqv depend on both sides and give
        // Null. A partly set value is not enough: 5 Or Null is Null, while -1 Or Null is -1.
        switch (op) {
        case BinaryOp::And: return v == 0 ? same : Variant::null();
        case BinaryOp::Or: return v == allOnes(o) ? same : Variant::null();
        case BinaryOp::Imp:
            if (bn) {   // x Imp Null: True when x is False
                if (v == 0) return o.boolean ? Variant(true) : logicalResult(allOnes(o), o, o);
                return Variant::null();
            }
            // Here the Null is on the left. Null Imp y is settled only by a y with all bits set,
            // since the implication then holds whatever the left side is.
            return v == allOnes(o) ? same : Variant::null();
        default: return Variant::null();
        }
    }
    const IntOperand x = intOperand(a), y = intOperand(b);
    std::int64_t r = 0;
    switch (op) {
    case BinaryOp::And: r = x.value & y.value; break;
    case BinaryOp::Or: r = x.value | y.value; break;
    case BinaryOp::Xor: r = x.value ^ y.value; break;
    case BinaryOp::Eqv: r = ~(x.value ^ y.value); break;
    // Imp is the remaining operator: x Imp y is (Not x) Or y, bit by bit.
    default: r = ~x.value | y.value; break;
    }
    return logicalResult(r, x, y);
}

// -1, 0, 1 of two values by the comparison rules; nullopt for Null.
std::optional<int> compareOrder(const Variant& a, const Variant& b, bool aLiteral, bool bLiteral) {
    Kind ka = kindOf(a), kb = kindOf(b);
    // Null is tested before the types, so comparing Null with an object gives Null. The arithmetic
    // in compareValues checks in the opposite order and raises.
    if (ka == Kind::Null || kb == Kind::Null) return std::nullopt;
    if (ka == Kind::Object || ka == Kind::Array || ka == Kind::Error || kb == Kind::Object ||
        kb == Kind::Array || kb == Kind::Error)
        raise(kErrTypeMismatch);
    auto order = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (ka == Kind::Empty && kb == Kind::Empty) return 0;
    if (ka == Kind::String && kb == Kind::String) {
        // Texts compare by character code with case respected, so "B" comes before "a". The result
        // is reduced to -1, 0 or 1.
        const int c = QString::compare(a.bstr(), b.bstr(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Empty adapts to the other side: it equals "" and it equals 0 and False. Against a non-empty
    // text it is always the smaller.
    if (ka == Kind::Empty) return kb == Kind::String ? (b.bstr().isEmpty() ? 0 : -1) : order(0, numberOf(b));
    if (kb == Kind::Empty) return ka == Kind::String ? (a.bstr().isEmpty() ? 0 : 1) : order(numberOf(a), 0);
    // Where one side is a literal of the program, the text is read as the number's
    // kind (a date text against a date); between two values a number is less than a text.
    auto asNumber = [](const QString& text, Kind kind) {
        // toDate tries the date forms first and then a plain number, so a text compared with a
        // date may be written either way.
        if (kind == Kind::Date) return toDate(Variant(text));
        return textNumber(text);
    };
    if (ka == Kind::String) {   // text with a number
        // Applies when exactly one side is a literal, whichever it is. With x holding the text
        // "10", x = 10 is true; with 10 and "9" both in variables the number is simply less than
        // the text. A text that cannot be read as a number raises a type mismatch in the literal
        // case and is never parsed in the other.
        if (aLiteral != bLiteral) return order(asNumber(a.bstr(), kb), numberOf(b));
        return 1;
    }
    if (kb == Kind::String) {
        if (aLiteral != bLiteral) return order(numberOf(a), asNumber(b.bstr(), ka));
        return -1;
    }
    return order(numberOf(a), numberOf(b));
}

Variant comparison(BinaryOp op, const Variant& a, const Variant& b, bool aLiteral, bool bLiteral) {
    // A missing order means that one side was Null, and the comparison is then Null and not False.
    const std::optional<int> c = compareOrder(a, b, aLiteral, bLiteral);
    if (!c) return Variant::null();
    switch (op) {
    case BinaryOp::Eq: return Variant(*c == 0);
    case BinaryOp::Ne: return Variant(*c != 0);
    case BinaryOp::Lt: return Variant(*c < 0);
    case BinaryOp::Gt: return Variant(*c > 0);
    case BinaryOp::Le: return Variant(*c <= 0);
    default: return Variant(*c >= 0);
    }
}

// Must list the same operators that comparison handles, whose default branch takes whatever else
// comes in for >=.
bool isComparison(BinaryOp op) {
    return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
           op == BinaryOp::Le || op == BinaryOp::Ge;
}

QString joinedText(const QString& a, const QString& b) {
    // The length is checked before joining, so an oversized text raises error 14 without being
    // allocated first.
    if (a.size() + b.size() > kMaxTextLength) raise(kErrOutOfStringSpace);
    return a + b;
}

// The value in the concatenation: Empty and Null are "".
QString concatText(const Variant& v) {
    // Null has to be caught here because toText raises "Invalid use of Null" for it.
    if (v.vt() == VT_NULL || v.vt() == VT_EMPTY) return {};
    return toText(v);
}

// The identity of an object for `Is` (the most derived object).
const void* identity(const Variant& v) {
    // The cast to void gives the start of the whole object, so two pointers to different base
    // classes of one object compare equal. A null pointer gives null, which makes Nothing Is
    // Nothing true.
    if (v.vt() == VT_DISPATCH) {
        IDispatch* d = v.dispatch();
        return d ? dynamic_cast<const void*>(static_cast<const Object*>(d)) : nullptr;
    }
    Object* o = v.unknown();
    return o ? dynamic_cast<const void*>(o) : nullptr;
}

}  // namespace

// ---- values -------------------------------------------------------------------

Variant plainValue(const Variant& v) {
    // References are followed recursively until a value is reached, so the types below are always
    // those of the value itself.
    if (v.isByRef()) return plainValue(v.deref());
    switch (v.vt()) {
    // Small types go to the next type that holds their full range: VT_UI2 reaches 65535, too much
    // for an Integer, and so becomes a Long.
    case VT_I1: return Variant(std::int16_t(v.i1()));
    case VT_UI2: return Variant(std::int32_t(v.ui2()));
    case VT_UI4:
    case VT_UINT: return integerValue(std::int64_t(v.ui4()));
    case VT_INT: return Variant(v.i4());
    case VT_I8:
    case VT_INT_PTR: return integerValue(v.i8());
    case VT_UI8:
    // Compared as unsigned, because a value above the signed 64-bit range would turn negative on
    // its way through integerValue.
    case VT_UINT_PTR: return v.ui8() <= std::uint64_t(INT32_MAX) ? Variant(std::int32_t(v.ui8())) : Variant(double(v.ui8()));
    // Currency is a 64-bit integer scaled by 10000, so a stored 123456 is 12.3456. The result is a
    // Double, so very large amounts can lose their last digits.
    case VT_CY: return Variant(double(v.i8()) / 10000.0);
    default: return v;
    }
}

// ---- operators ----------------------------------------------------------------

Variant binaryOp(BinaryOp op, const Variant& a0, const Variant& b0) {
    // Neither operand counts as a literal here, so a number and a text compare by kind and the
    // text is not converted.
    return compareValues(op, a0, b0, false, false);
}

Variant compareValues(BinaryOp op, const Variant& a0, const Variant& b0, bool aLiteral, bool bLiteral) {
    // The literal flags matter to the comparisons alone; the other operators below ignore them.
    const Variant a = plainValue(a0), b = plainValue(b0);
    if (isComparison(op)) return comparison(op, a, b, aLiteral, bLiteral);
    switch (op) {
    case BinaryOp::Concat:
        // One Null joins as an empty text, so Null & "a" is "a"; two of them give Null.
        if (a.vt() == VT_NULL && b.vt() == VT_NULL) return Variant::null();
        return Variant(joinedText(concatText(a), concatText(b)));
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Xor:
    case BinaryOp::Eqv:
    case BinaryOp::Imp: return logical(op, a, b);
    default: break;
    }
    // Arithmetic: Null gives Null, once both operands are of a type that has a value.
    const Kind ka = kindOf(a), kb = kindOf(b);
    // Type errors come before Null, so Null + an object raises. The Null test in turn comes before
    // texts are parsed, so "abc" * Null is Null and not a type mismatch.
    if (ka == Kind::Object || ka == Kind::Array || ka == Kind::Error || kb == Kind::Object || kb == Kind::Array ||
        kb == Kind::Error)
        raise(kErrTypeMismatch);
    if (ka == Kind::Null || kb == Kind::Null) return Variant::null();
    if (op == BinaryOp::Add) {
        // Two texts are joined even if both look like numbers: "1" + "2" is "12". A text and a
        // number are added, so "1" + 2 is the Double 3.
        if (ka == Kind::String && kb == Kind::String) return Variant(joinedText(a.bstr(), b.bstr()));
        if (ka == Kind::Empty && kb == Kind::Empty) return Variant(std::int16_t(0));
        // The other operand comes back unchanged, type included. This must stay ahead of
        // arithmeticOperand, where Empty + "abc" would fail because the text is no number.
        if (ka == Kind::Empty) return b;
        if (kb == Kind::Empty) return a;
    }
    const Variant x = arithmeticOperand(a), y = arithmeticOperand(b);
    switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul: return arithmetic(op, x, y);
    case BinaryOp::Div: {
        const double d = numberOf(y);
        const double n = numberOf(x);
        // Zero divided by zero raises Overflow, any other value divided by zero raises "Division
        // by zero".
        if (d == 0) raise(n == 0 ? kErrOverflow : kErrDivisionByZero);
        const Kind kx = kindOf(x), ky = kindOf(y);
        // Single survives only beside Single, Byte, Integer or Boolean. Long, Double and Date
        // force a Double, as does a text, which arithmeticOperand has already made one.
        const bool single = (kx == Kind::Single || ky == Kind::Single) && kx != Kind::Long && ky != Kind::Long &&
                            kx != Kind::Double && ky != Kind::Double && kx != Kind::Date && ky != Kind::Date;
        return single ? floatResult(n / d) : doubleResult(n / d);
    }
    case BinaryOp::Pow: {
        const double base = numberOf(x), e = numberOf(y);
        // Tested before std::pow, whose infinity for 0 ^ -1 or NaN for (-8) ^ 0.5 would otherwise
        // come out of doubleResult as Overflow instead of "Invalid procedure call or argument". A
        // negative base with a whole exponent is fine: (-2) ^ 3 is -8.
        if (base == 0 && e < 0) raise(kErrInvalidCall);
        if (base < 0 && e != std::floor(e)) raise(kErrInvalidCall);
        return doubleResult(std::pow(base, e));
    }
    case BinaryOp::IntDiv:
    case BinaryOp::Mod: return integerDivision(op, x, y);
    default: raise(kErrInvalidCall);
    }
}

// Negation can change the type: the Byte 200 becomes the Integer -200, True becomes the Integer 1,
// and the Integer -32768 becomes the Long 32768.
Variant negate(const Variant& a0) {
    const Variant a = plainValue(a0);
    switch (kindOf(a)) {
    case Kind::Empty: return Variant(std::int16_t(0));
    case Kind::Null: return Variant::null();
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Integer: return integerResult(-integerOf(a), 1);
    // Widened to 64 bits before the sign changes, since the smallest Long has no positive Long
    // counterpart and comes back as the Double 2147483648.
    case Kind::Long: return integerValue(-std::int64_t(a.i4()));
    case Kind::Single: return Variant(-a.r4());
    case Kind::Double: return Variant(-a.r8());
    case Kind::Date: return dateResult(-a.date());
    case Kind::String: return Variant(-textNumber(a.bstr()));
    default: raise(kErrTypeMismatch);
    }
}

Variant logicalNot(const Variant& a0) {
    const Variant a = plainValue(a0);
    if (a.vt() == VT_NULL) return Variant::null();
    const IntOperand x = intOperand(a);
    // The operand is passed twice so that the result keeps its type: Not True is False, and Not 5
    // is -6.
    return logicalResult(~x.value, x, x);
}

bool sameObject(const Variant& a0, const Variant& b0) {
    const Variant a = plainValue(a0), b = plainValue(b0);
    // Both sides must be objects; Empty or Null raises "Object required" and does not count as
    // Nothing.
    if (kindOf(a) != Kind::Object || kindOf(b) != Kind::Object) raise(kErrObjectRequired);
    return identity(a) == identity(b);
}

// ---- conversions --------------------------------------------------------------

bool parseNumberText(QStringView text, double* out) {
    // Writes to out only on success, so a caller's value survives a refused text. Blanks around
    // the number are ignored, inside it they are refused.
    const QStringView t = trimmed(text);
    if (t.isEmpty()) return false;
    if (t.size() >= 2 && t[0] == u'&') {
        const QChar k = t[1].toUpper();
        int base = 16;
        qsizetype i = 2;
        if (k == u'O') base = 8;
        else if (k != u'H') { base = 8; i = 1; }
        if (i >= t.size()) return false;
        // Up to 32 bits are collected and then read as a signed Long, so "&HFFFFFFFF" is -1 and
        // "&H80000000" is -2147483648.
        std::uint64_t v = 0;
        for (; i < t.size(); ++i) {
            // 99 stands for no digit and exceeds both bases. The test against base also refuses 8
            // and 9 in an octal number.
            const int d = t[i].isDigit() ? t[i].unicode() - u'0'
                          : (t[i].toUpper() >= u'A' && t[i].toUpper() <= u'F') ? t[i].toUpper().unicode() - u'A' + 10
                                                                              : 99;
            if (d >= base) return false;
            v = v * std::uint64_t(base) + std::uint64_t(d);
            // Checked after each digit, which keeps v below 2^32 and the next multiplication well
            // inside 64 bits.
            if (v > 0xFFFFFFFFull) return false;
        }
        *out = double(std::int32_t(std::uint32_t(v)));
        return true;
    }
    qsizetype i = 0;
    if (t[i] == u'+' || t[i] == u'-') ++i;
    bool digits = false;
    // isDigit also accepts digits of other scripts, hence the extra test for ASCII.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { ++i; digits = true; }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { ++i; digits = true; }
    }
    // One digit on either side of the point is enough: ".5" and "5." are numbers, while "." and
    // "-" are not.
    if (!digits) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        bool ed = false;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { ++i; ed = true; }
        // An exponent letter needs at least one digit after it, so "1E" and "1E+" are refused.
        if (!ed) return false;
    }
    // Anything left over makes the whole text invalid: "12abc" does not count as 12.
    if (i != t.size()) return false;
    // Works on a copy because an exponent may be written with D, which is replaced by E before the
    // conversion: "1D3" is 1000.
    QString s = t.toString();
    for (QChar& c : s)
        if (c == u'd' || c == u'D') c = u'E';
    const double d = cStrToD(s);
    // A text such as "1E999" that yields no finite Double is refused, so an arithmetic operator
    // reports a type mismatch for it and not Overflow.
    if (!std::isfinite(d)) return false;
    *out = d;
    return true;
}

namespace {

// m must be 1 to 12, as it indexes the table. Century years are leap years only when divisible by
// 400: February has 28 days in 1900 and 29 in 2000.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Reads an unsigned decimal of at most maxDigits digits at s[*i].
bool readNumber(QStringView s, qsizetype* i, int maxDigits, int* out, int* digits = nullptr) {
    // Moves *i even when it fails, so the date and time readers pass a local copy and store it
    // back only once their whole part is valid.
    int n = 0, v = 0;
    while (*i < s.size() && s[*i].unicode() >= u'0' && s[*i].unicode() <= u'9' && n < maxDigits) {
        v = v * 10 + (s[*i].unicode() - u'0');
        ++*i;
        ++n;
    }
    // A digit right after the allowed length is a failure and not the start of the next field:
    // "12345" is not read as a four-digit year followed by 5.
    if (n == 0 || (*i < s.size() && s[*i].isDigit())) return false;
    *out = v;
    if (digits) *digits = n;
    return true;
}

void skipBlanks(QStringView s, qsizetype* i) {
    while (*i < s.size() && isBlank(s[*i])) ++*i;
}

// yyyy-mm-dd, yyyy/mm/dd, m/d/yyyy (d/m/yyyy when the first cannot be a month), d.m.yyyy.
bool readDatePart(QStringView s, qsizetype* pos, int* y, int* m, int* d) {
    qsizetype i = *pos;
    // na and nc hold the digit counts of the first and last field, which tell the year-first form
    // from the others and a short year from a full one.
    int a = 0, b = 0, c = 0, na = 0, nc = 0;
    if (!readNumber(s, &i, 4, &a, &na)) return false;
    if (i >= s.size()) return false;
    const QChar sep = s[i];
    if (sep != u'/' && sep != u'-' && sep != u'.') return false;
    ++i;
    if (!readNumber(s, &i, 2, &b)) return false;
    // Both separators must be the same character, so "1/2-2026" is refused.
    if (i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!readNumber(s, &i, 4, &c, &nc)) return false;
    if (na == 4) {
        *y = a; *m = b; *d = c;
        if (nc > 2) return false;
    } else {
        if (nc == 3) return false;
        int year = c;
        // Years of one or two digits below 30 fall in the 2000s, the rest in the 1900s: 29 is 2029
        // and 30 is 1930.
        if (nc <= 2) year += c < 30 ? 2000 : 1900;
        *y = year;
        // Points always mean day first. With other separators the month comes first unless the
        // first number is too big for one: 3/4/2026 is 4 March, 28/12/2026 is 28 December.
        if (sep == u'.') { *d = a; *m = b; }
        else if (a > 12 && b <= 12) { *d = a; *m = b; }
        else { *m = a; *d = b; }
    }
    // The month is checked before daysInMonth runs, which keeps its table index in range. Years
    // below 100 are refused even when written with four digits.
    if (*y < 100 || *y > 9999 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) return false;
    *pos = i;
    return true;
}

// An English month name or its first three letters or more; 0 when none.
int monthFromName(QStringView s, qsizetype* i) {
    static const char* const names[] = {"january", "february", "march", "april", "may", "june",
                                        "july", "august", "september", "october", "november", "december"};
    qsizetype e = *i;
    while (e < s.size() && s[e].isLetter() && s[e].unicode() < 128) ++e;
    const QString word = s.mid(*i, e - *i).toString().toLower();
    // Three letters are the least that tell the twelve names apart: "ma" could be March or May.
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        // The word must be a beginning of the full name, so "sept" is September while "decem"
        // works and "decx" does not.
        if (QString::fromLatin1(names[m]).startsWith(word)) {
            *i = e;
            return m + 1;
        }
    }
    return 0;
}

// "December 28, 2026", "Dec 28 2026", "28 December 2026", "28-Dec-2026".
bool readNamedDate(QStringView s, qsizetype* pos, int* y, int* m, int* d) {
    qsizetype i = *pos;
    // Skips any mix of these characters, including none, so "28Dec2026" reads the same as "28 Dec,
    // 2026".
    auto separators = [&] {
        while (i < s.size() && (isBlank(s[i]) || s[i] == u',' || s[i] == u'-' || s[i] == u'/' || s[i] == u'.')) ++i;
    };
    // Leaves i in place when there is no month name, so the other branch can read the day from the
    // same position.
    int month = monthFromName(s, &i);
    int day = 0, year = 0, ny = 0;
    if (month) {
        separators();
        if (!readNumber(s, &i, 2, &day)) return false;
        separators();
        if (!readNumber(s, &i, 4, &year, &ny)) return false;
    } else {
        if (!readNumber(s, &i, 2, &day)) return false;
        separators();
        month = monthFromName(s, &i);
        if (!month) return false;
        separators();
        if (!readNumber(s, &i, 4, &year, &ny)) return false;
    }
    // The same year rules as in readDatePart: three digits are refused and one or two get a
    // century.
    if (ny == 3) return false;
    if (ny <= 2) year += year < 30 ? 2000 : 1900;
    if (year < 100 || year > 9999 || day < 1 || day > daysInMonth(year, month)) return false;
    *y = year;
    *m = month;
    *d = day;
    *pos = i;
    return true;
}

// h:mm[:ss] [AM|PM] or h AM|PM; seconds of the day.
bool readTimePart(QStringView s, qsizetype* pos, int* seconds) {
    qsizetype i = *pos;
    int h = 0, mi = 0, sec = 0;
    if (!readNumber(s, &i, 2, &h)) return false;
    // Remembers whether minutes were given, as an hour alone counts as a time only with AM or PM.
    bool colon = false;
    if (i < s.size() && s[i] == u':') {
        colon = true;
        ++i;
        if (!readNumber(s, &i, 2, &mi)) return false;
        if (i < s.size() && s[i] == u':') {
            ++i;
            if (!readNumber(s, &i, 2, &sec)) return false;
        }
    }
    // Looks ahead with a second index, so blanks are consumed only when an AM or PM mark really
    // follows them.
    qsizetype j = i;
    skipBlanks(s, &j);
    int half = 0;
    if (j + 1 < s.size() + 1 && j < s.size()) {
        const QStringView rest = s.mid(j);
        auto word = [&](QStringView w) {
            // The mark must end at a blank or at the end of the text, which also keeps "A" from
            // matching the start of "AM".
            return rest.startsWith(w, Qt::CaseInsensitive) &&
                   (rest.size() == w.size() || isBlank(rest[w.size()]));
        };
        if (word(u"AM") || word(u"A")) half = 1;
        else if (word(u"PM") || word(u"P")) half = 2;
        if (half) {
            i = j + ((word(u"AM") || word(u"PM")) ? 2 : 1);
        }
    }
    // A bare number is no time. Without this test the text "10" would be ten o'clock and toDate
    // would never read it as day 10.
    if (!colon && !half) return false;
    if (half) {
        if (h < 1 || h > 12) return false;
        // Twelve wraps to zero before the half day is added: 12 AM is hour 0, 12 PM is 12 and 3 PM
        // is 15.
        h = h % 12 + (half == 2 ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    *seconds = h * 3600 + mi * 60 + sec;
    *pos = i;
    return true;
}

}  // namespace

bool parseDateText(QStringView text, DATE* out) {
    const QStringView s = trimmed(text);
    if (s.isEmpty()) return false;
    qsizetype i = 0;
    int y = 0, m = 0, d = 0, secs = 0;
    // The numeric form is tried first, then the form with a month name, and last the text as a
    // time alone.
    bool hasDate = readDatePart(s, &i, &y, &m, &d);
    if (!hasDate) {
        i = 0;
        hasDate = readNamedDate(s, &i, &y, &m, &d);
    }
    if (!hasDate) i = 0;
    bool hasTime = false;
    if (hasDate) {
        qsizetype j = i;
        skipBlanks(s, &j);
        // A time must be set off from the date by a blank, and whatever follows that blank has to
        // be a valid time or the whole text is refused.
        if (j < s.size() && j > i) {
            i = j;
            hasTime = readTimePart(s, &i, &secs);
            if (!hasTime) return false;
        }
    } else {
        i = 0;
        hasTime = readTimePart(s, &i, &secs);
    }
    if (!hasDate && !hasTime) return false;
    // The parts must use up the whole text, so trailing words make it no date.
    if (i != s.size()) return false;
    double day = hasDate ? oleDateFromFields(y, m, d, 0, 0, 0) : 0.0;
    // Before day 0 the time is subtracted, because an OLE date keeps the time as the size of the
    // fraction: 29 December 1899 at 6:00 is day -1 and fraction 0.25, stored as -1.25. splitDate
    // undoes this.
    const double frac = secs / 86400.0;
    *out = day < 0 ? day - frac : day + frac;
    return true;
}

double toDouble(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Empty: return 0;
    case Kind::Null: raise(kErrInvalidNull);
    case Kind::String: {
        double d = 0;
        // A number is tried before a date, the reverse of toDate. A date text gives its day count,
        // so "12/31/1899" is 1.
        if (parseNumberText(v.bstr(), &d)) return d;
        DATE dt = 0;
        if (parseDateText(v.bstr(), &dt)) return dt;
        raise(kErrTypeMismatch);
    }
    case Kind::Object:
    case Kind::Array:
    case Kind::Error: raise(kErrTypeMismatch);
    default: return numberOf(v);
    }
}

std::int32_t toLong(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long: return std::int32_t(integerOf(v));
    default: break;
    }
    const double d = toDouble(v);
    // Limits lie half a unit outside the Long range so that 2147483647.4 still rounds into it,
    // while 2147483647.5 is refused. Being negated, the test also stops NaN before the cast.
    if (!(d > -2147483648.5 && d < 2147483647.5)) raise(kErrOverflow);
    // nearbyint rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2 and
    // 3.5 gives 4.
    return std::int32_t(std::nearbyint(d));
}

std::int16_t toInteger(const Variant& v) {
    const double d = toDouble(v);
    // As in toLong, the limits are checked before rounding, so 32767.4 is accepted and 32767.5
    // raises Overflow.
    if (!(d > -32768.5 && d < 32767.5)) raise(kErrOverflow);
    return std::int16_t(std::nearbyint(d));
}

std::uint8_t toByte(const Variant& v) {
    const double d = toDouble(v);
    // -0.4 rounds to 0 and is accepted, while -0.5 and 255.5 raise Overflow.
    if (!(d > -0.5 && d < 255.5)) raise(kErrOverflow);
    return std::uint8_t(std::nearbyint(d));
}

float toSingle(const Variant& v) {
    const double d = toDouble(v);
    // Only the size is checked. Digits beyond the precision of a Single are lost without an error.
    if (std::fabs(d) > double(std::numeric_limits<float>::max())) raise(kErrOverflow);
    return float(d);
}

bool toBoolean(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Empty: return false;
    case Kind::Null: raise(kErrInvalidNull);
    case Kind::Bool: return v.boolVal() != 0;
    case Kind::String: {
        const QStringView t = trimmed(v.bstr());
        if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
        double d = 0;
        if (parseNumberText(t, &d)) return d != 0;
        raise(kErrTypeMismatch);
    }
    case Kind::Object:
    case Kind::Array:
    case Kind::Error: raise(kErrTypeMismatch);
    default: return numberOf(v) != 0;
    }
}

// An expression holding Null is Null, and Null as a condition is False.
bool conditionValue(const Variant& v) {
    const Variant p = plainValue(v);
    // Null is tested first because toBoolean raises for it. Other values that are no Boolean, such
    // as the text "abc", still raise here.
    return p.vt() != VT_NULL && toBoolean(p);
}

DATE toDate(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Null: raise(kErrInvalidNull);
    case Kind::String: {
        DATE d = 0;
        // The date forms come first, then a plain number as a day count, so "2.5" is noon on 1
        // January 1900.
        if (parseDateText(v.bstr(), &d)) return d;
        double n = 0;
        if (parseNumberText(v.bstr(), &n)) {
            if (!(n >= kMinDate && n <= kMaxDate)) raise(kErrOverflow);
            return n;
        }
        raise(kErrTypeMismatch);
    }
    case Kind::Object:
    case Kind::Array:
    case Kind::Error: raise(kErrTypeMismatch);
    default: {
        const double n = v.vt() == VT_EMPTY ? 0.0 : numberOf(v);
        // Empty becomes day 0, midnight on 30 December 1899. Numbers outside the calendar raise
        // Overflow, and so does NaN because the test is negated.
        if (!(n >= kMinDate && n <= kMaxDate + 1e-9)) raise(kErrOverflow);
        return n;
    }
    }
}

QString numberText(double d) {
    // Covers negative zero too, which would otherwise be printed with its sign.
    if (d == 0) return QStringLiteral("0");
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fifteen significant digits hide the rounding noise of a Double: 0.1 + 0.2 prints as 0.3.
    return csprintf("%.15G", d);
}

namespace {

QString singleText(float f) {
    if (f == 0) return QStringLiteral("0");
    if (!std::isfinite(f)) return numberText(f);
    // Seven digits are what a Single can hold reliably. Printed like a Double, 0.1 would show as
    // 0.100000001490116.
    return csprintf("%.7G", double(f));
}

// Day and seconds of the day of a date, rounded to the second; for negative dates the
// time counts forward from midnight of the day, as OLE does.
void splitDate(DATE d, double* day, int* seconds) {
    // Truncating toward zero fits the OLE layout of negative dates: -1.25 is day -1 with a quarter
    // of a day after midnight, so 6:00 on 29 December 1899.
    double whole = std::trunc(d);
    double secs = std::nearbyint(std::fabs(d - whole) * 86400.0);
    // Rounding can reach a full day, as with 2.999999, and the time then becomes midnight of the
    // next day. Adding 1 is right for negative days too, since the time runs forward there as
    // well.
    if (secs >= 86400.0) {
        whole += 1;
        secs = 0;
    }
    *day = whole;
    *seconds = int(secs);
}

}  // namespace

QString dateText(DATE d) {
    if (!(d >= kMinDate && d <= kMaxDate + 1)) return numberText(d);   // no calendar date
    double day = 0;
    int secs = 0;
    splitDate(d, &day, &secs);
    int y = 0, mo = 0, da = 0, h = 0, mi = 0;
    double sec = 0;
    // Only the whole day goes in; the time is taken from the rounded seconds, so it cannot
    // disagree with a day that splitDate moved on.
    if (!oleDateToFields(day, &y, &mo, &da, &h, &mi, &sec)) return {};
    h = secs / 3600;
    mi = secs / 60 % 60;
    const int s = secs % 60;
    const QString time = csprintf("%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, s, h < 12 ? "AM" : "PM");
    const QString date = csprintf("%d/%d/%04d", mo, da, y);
    // Midnight is left out after a date, and day 0 is left out before a time. 1.25 gives
    // "12/31/1899 6:00:00 AM", 1 gives "12/31/1899", 0.5 gives "12:00:00 PM" and 0 gives "12:00:00
    // AM".
    if (day != 0 && secs != 0) return date + u' ' + time;
    if (day != 0) return date;
    return time;
}

QString toText(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Empty: return {};
    case Kind::Null: raise(kErrInvalidNull);
    case Kind::Bool: return v.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long: return QString::number(integerOf(v));
    case Kind::Single: return singleText(v.r4());
    case Kind::Double: return numberText(v.r8());
    case Kind::Date: return dateText(v.date());
    case Kind::String: return v.bstr();
    case Kind::Error:
        // Shows the low 16 bits alone, so an error code of 0x800A000D reads "Error 13". Other
        // types that share the Error kind raise a type mismatch.
        if (v.vt() == VT_ERROR) return QStringLiteral("Error ") + QString::number(v.scode() & 0xFFFF);
        raise(kErrTypeMismatch);
    default: raise(kErrTypeMismatch);
    }
}

bool isNumericValue(const Variant& v0) {
    const Variant v = plainValue(v0);
    switch (kindOf(v)) {
    case Kind::Empty:
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::Single:
    case Kind::Double: return true;
    case Kind::String: {
        double d = 0;
        return parseNumberText(v.bstr(), &d);
    }
    default: return false;
    }
}

QString typeName(const Variant& v0) {
    const Variant v = plainValue(v0);
    if (v.isArray()) return QStringLiteral("Variant()");
    switch (v.vt()) {
    case VT_EMPTY: return QStringLiteral("Empty");
    case VT_NULL: return QStringLiteral("Null");
    case VT_I2: return QStringLiteral("Integer");
    case VT_I4: return QStringLiteral("Long");
    case VT_R4: return QStringLiteral("Single");
    case VT_R8: return QStringLiteral("Double");
    case VT_CY: return QStringLiteral("Currency");
    case VT_DATE: return QStringLiteral("Date");
    case VT_BSTR: return QStringLiteral("String");
    case VT_BOOL: return QStringLiteral("Boolean");
    case VT_UI1: return QStringLiteral("Byte");
    case VT_ERROR: return QStringLiteral("Error");
    case VT_DECIMAL: return QStringLiteral("Decimal");
    case VT_DISPATCH: {
        IDispatch* d = v.dispatch();
        // An object variable without an object has a type of its own and must be caught before the
        // pointer is used.
        if (!d) return QStringLiteral("Nothing");
        if (const TypeInfo* ti = d->GetTypeInfo(); ti && !ti->name.isEmpty()) {
            QString n = ti->name;
            // the interface name of a class ("_DKuvScript", "IKuvUnit") without its prefix
            if (n.startsWith(QLatin1String("_D"))) n = n.mid(2);
            else if (n.startsWith(u'_')) n = n.mid(1);
            return n;
        }
        return QStringLiteral("Object");
    }
    case VT_UNKNOWN: return v.unknown() ? QStringLiteral("Unknown") : QStringLiteral("Nothing");
    default: return QStringLiteral("Unknown");
    }
}

std::int32_t varType(const Variant& v0) {
    const Variant v = plainValue(v0);
    // Arrays report the array flag 0x2000 plus their element type, so an array of Variants is
    // 0x200C, or 8204.
    if (v.isArray()) return 0x2000 | std::int32_t(v.vt() & VT_TYPEMASK);
    return std::int32_t(v.vt());
}

HRESULT toCaller(const ScriptException& x, ExcepInfo* excep) {
    // excep may be null. The caller then learns from the returned code that the script failed, but
    // not why.
    if (excep) {
        excep->scode = x.error().hresult();
        excep->source = x.error().source;
        excep->description = x.error().description;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace kuv::script
