#pragma once
// The values of the script language: run-time errors, the operators with their
// coercions of Variant, the conversions the statements need, and the table of
// built-in functions and constants. The engine keeps every value as a Variant;
// objects reach these functions already resolved to their default value where
// the language asks for one (the engine does that), so an object here is a
// "Type mismatch" or an "Object required" as the function says.
#include <kuv/types.h>
#include <kuv/variant.h>

#include <QString>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>

namespace kuv {
struct ExcepInfo;
}

namespace kuv::script {

// Error numbers of the language (HRESULT 0x800A0000 | number).
enum ErrorNumber : std::int32_t {
    kErrInvalidCall = 5,            // "Invalid procedure call or argument"
    kErrOverflow = 6,               // "Overflow"
    kErrOutOfMemory = 7,            // "Out of memory"
    kErrSubscript = 9,              // "Subscript out of range"
    kErrArrayFixed = 10,            // "This array is fixed or temporarily locked"
    kErrDivisionByZero = 11,        // "Division by zero"
    kErrTypeMismatch = 13,          // "Type mismatch"
    kErrOutOfStringSpace = 14,      // "Out of string space"
    kErrOutOfStack = 28,            // "Out of stack space"
    kErrNotDefinedSub = 35,         // "Sub or Function not defined"
    kErrObjectNotSet = 91,          // "Object variable not set"
    kErrInvalidNull = 94,           // "Invalid use of Null"
    kErrObjectRequired = 424,       // "Object required"
    kErrCannotCreate = 429,         // "ActiveX component can't create object"
    kErrNoSuchMember = 438,         // "Object doesn't support this property or method"
    kErrWrongArgCount = 450,        // "Wrong number of arguments or invalid property assignment"
    kErrNotCollection = 451,        // "Object not a collection"
    kErrUndefined = 500,            // "Variable is undefined"
    kErrIllegalAssign = 501,        // "Illegal assignment"
    kErrTimeout = 0x7FFF,           // a run stopped by the time-out or an interrupt (own number)
    kErrSyntax = 1002,              // "Syntax error"
    kErrExpectedLParen = 1005,      // "Expected '('"
    kErrExpectedRParen = 1006,      // "Expected ')'"
    kErrExpectedIdentifier = 1010,  // "Expected identifier"
    kErrExpectedEqual = 1011,       // "Expected '='"
    kErrExpectedIf = 1012,          // "Expected 'If'"
    kErrExpectedTo = 1013,          // "Expected 'To'"
    kErrExpectedEnd = 1014,         // "Expected 'End'"
    kErrExpectedFunction = 1015,    // "Expected 'Function'"
    kErrExpectedSub = 1016,         // "Expected 'Sub'"
    kErrExpectedThen = 1017,        // "Expected 'Then'"
    kErrExpectedWend = 1018,        // "Expected 'Wend'"
    kErrExpectedLoop = 1019,        // "Expected 'Loop'"
    kErrExpectedNext = 1020,        // "Expected 'Next'"
    kErrExpectedCase = 1021,        // "Expected 'Case'"
    kErrExpectedSelect = 1022,      // "Expected 'Select'"
    kErrExpectedExpression = 1023,  // "Expected expression"
    kErrExpectedStatement = 1024,   // "Expected statement"
    kErrExpectedEndOfStatement = 1025, // "Expected end of statement"
    kErrExpectedInteger = 1026,     // "Expected integer constant"
    kErrExpectedWhileUntil = 1027,  // "Expected 'While', 'Until' or end of statement"
    kErrUnterminatedString = 1033,  // "Unterminated string constant"
    kErrNameRedefined = 1041,       // "Name redefined"
    kErrExpectedLiteral = 1045,     // "Expected literal constant"
    kErrInvalidExit = 1039,         // "Invalid 'exit' statement"
};

// The longest text the operators and built-ins make (characters); a longer one is
// error 14 "Out of string space" rather than an allocation that takes the process down.
constexpr qsizetype kMaxTextLength = qsizetype(1) << 25;

// HRESULT of a language error.
constexpr HRESULT scriptHresult(std::int32_t number) {
    return HRESULT(0x800A0000u | (std::uint32_t(number) & 0xFFFFu));
}

// The standard English description of an error number ("" for an unknown one).
QString standardDescription(std::int32_t number);

// A run-time error on its way out of a built-in, an operator or the engine.
// Line and column are filled in by the engine where the statement is known.
struct ScriptError {
    std::int32_t number = 0;
    QString description;
    QString source;       // "Microsoft VBScript runtime error" and the like; an object's own
    std::int32_t line = 0;
    std::int32_t column = 0;
    QString text;         // the source line of a compile error
    // A language number as 0x800A0000|n; a negative number is an object's own
    // failure code (an HRESULT) and stays as it is.
    HRESULT hresult() const { return number < 0 ? HRESULT(number) : number ? scriptHresult(number) : S_OK; }
};

class ScriptException : public std::exception {
public:
    explicit ScriptException(ScriptError e) : m_error(std::move(e)) {}
    const ScriptError& error() const { return m_error; }
    ScriptError& error() { return m_error; }
    const char* what() const noexcept override { return "script error"; }
private:
    ScriptError m_error;
};

// A script error handed to an IDispatch caller: its code, source and description in
// `excep` (when given); returns DISP_E_EXCEPTION.
HRESULT toCaller(const ScriptException& x, ExcepInfo* excep);

// Throws the run-time error number (its standard description when none is given).
[[noreturn]] void raise(std::int32_t number, const QString& description = {});

// Operators. Operands are values (never by reference); the result follows the
// language's promotion rules (Integer -> Long -> Double on overflow, Empty as 0
// or "", Null propagating, a text that is a number taking part as a number).
enum class BinaryOp {
    Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
    Eq, Ne, Lt, Gt, Le, Ge,
    And, Or, Xor, Eqv, Imp,
};
Variant binaryOp(BinaryOp op, const Variant& a, const Variant& b);
Variant negate(const Variant& a);
Variant logicalNot(const Variant& a);
// `Is`: both operands objects (or Nothing); true when they are the same object.
bool sameObject(const Variant& a, const Variant& b);

// Conversions as the statements use them.
bool conditionValue(const Variant& v);      // If/While/Until: Null is False; a non-number text is an error
double toDouble(const Variant& v);          // CDbl rules, raises on failure
std::int32_t toLong(const Variant& v);      // CLng rules (round half to even), raises on overflow
QString toText(const Variant& v);           // CStr rules
bool isNumericValue(const Variant& v);      // IsNumeric
QString typeName(const Variant& v);         // TypeName

// Further conversions the built-ins and the engine share (each raises like its C* function).
// A value as the language sees it: BYREF followed, the integer types the language has no
// name for brought to Integer, Long or Double, Currency to Double.
Variant plainValue(const Variant& v);
std::int16_t toInteger(const Variant& v);   // CInt
std::uint8_t toByte(const Variant& v);      // CByte
float toSingle(const Variant& v);           // CSng
bool toBoolean(const Variant& v);           // CBool
DATE toDate(const Variant& v);              // CDate
// A text that is a number as the language reads one (blanks around, sign, decimals,
// exponent, &H and &O); false otherwise.
bool parseNumberText(QStringView text, double* out);
// A text that is a date, a time or both (m/d/yyyy, d.m.yyyy, yyyy-mm-dd, h:mm[:ss] [AM|PM]).
bool parseDateText(QStringView text, DATE* out);
QString numberText(double d);               // CStr of a Double (15 significant digits)
QString dateText(DATE d);                   // CStr of a Date
// VarType code of a value (vbArray + element code for arrays).
std::int32_t varType(const Variant& v);

// A comparison where one operand is a literal of the program: a text compared with a
// number, one of them the literal, is converted and compared as a number (as a date
// against a date), as the language does it; binaryOp compares values only (a number
// is less than a text). Both flags alike is binaryOp.
Variant compareValues(BinaryOp op, const Variant& a, const Variant& b, bool aLiteral, bool bLiteral);

// Built-in functions. Arguments arrive as values; an omitted optional argument is
// Variant::missing(). A function raises through `raise`.
struct Ctx;
struct BuiltinContext {
    HWND owner = 0;                    // parent of MsgBox and InputBox
    Ctx* scope = nullptr;              // the calling code's scope (Eval, Execute, GetRef)
    std::uint32_t rndSeed = 0x50000;   // Rnd's state (Randomize changes it)
    float lastRnd = 0;
    std::uint64_t waitedMs = 0;        // time the run spent in MsgBox and InputBox (not counted by the time-out)
};
using BuiltinFunction = Variant (*)(BuiltinContext& context, std::span<const Variant> args);
struct Builtin {
    const char* name;     // as the language spells it ("UBound", "MsgBox"); looked up case-insensitively
    int minArgs;
    int maxArgs;          // -1: any number (Array)
    BuiltinFunction function;
};
const Builtin* findBuiltin(QStringView name);
std::span<const Builtin> builtins();

// The Randomize statement: a seed from the number given, or from Timer when it is missing.
void randomize(BuiltinContext& context, const Variant& seed = Variant::missing());

// Named constants (vbCrLf, vbOKOnly, vbString...), case-insensitively.
std::optional<Variant> findConstant(QStringView name);

}  // namespace kuv::script
