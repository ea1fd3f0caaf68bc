// The script language through the script control: small programs and their
// results or errors, objects reached through dispatch, runs by name, globals
// kept between runs, interrupt, time-out, statement budget and the limits that
// keep the program safe from deep texts.
#include <ScriptControl.h>

#include <kuv/dispatch_table.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/settings.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::script;

namespace {

// A small component-like object.
class TestObject : public Dispatchable {
    // Declares staticDispatchTable(), defined after the class, which links script names to
    // members. m_ticks, m_interruptAt and m_resetResult are not in that table; the tests set or
    // read them from C++.
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t m_value = 5;
    QString m_text = QStringLiteral("obj");
    // Reached from scripts as Cell(r, c). Getter and setter take indices from 0 up and wrap them
    // at 3 in the same way, so row 4 is row 1 for both.
    double m_cells[3][3] = {};
    int m_ticks = 0;
    // Points at the control without owning it. Tick checks it for null, ResetControl does not, so
    // it must be set before a script calls ResetControl.
    CScriptControl* m_control = nullptr;
    // Number of the Tick call that interrupts the run. m_ticks counts up from 0, so -1 is never
    // reached and means no interrupt.
    int m_interruptAt = -1;

    std::int32_t Minus(std::int32_t a, std::int32_t b) { return a - b; }
    double GetCell(std::int32_t r, std::int32_t c) const { return m_cells[r % 3][c % 3]; }
    void SetCell(std::int32_t r, std::int32_t c, double v) { m_cells[r % 3][c % 3] = v; }
    // The pointer makes this a by-reference argument: after x = 4 and o.Twice x the script's own x
    // is 8, so the control has to write the changed value back.
    void Twice(std::int32_t* x) { *x *= 2; }
    // The exception crosses the dispatch layer and reaches the script as an error with this
    // description, the code E_FAIL and the dispatch table's name as its source.
    void Fail() { throw DispatchException(QStringLiteral("Custom failure")); }
    // Counts its calls and can interrupt the control from inside the running script, which lets a
    // test stop a run at an exact round without a second thread.
    void Tick() {
        ++m_ticks;
        if (m_ticks == m_interruptAt && m_control) m_control->Interrupt();
    }
    // Moves the steady clock instead of waiting, so a loop of o.Advance 10 uses up a time-out of
    // 1000 ms in 100 rounds.
    void Advance(std::int32_t ms) { advanceSteadyTime(std::uint64_t(ms)); }
    IDispatch* Self() { return this; }
    // Keeps what Reset returned while a script was running, so the test can read it after the run
    // is over.
    HRESULT m_resetResult = S_OK;
    void ResetControl() { m_resetResult = m_control->Reset(); }
};

const DispatchTable& TestObject::staticDispatchTable() {
    // Built once, on the first call. The name given here is what scripts see as Err.Source when a
    // member fails. Value has id 0, the id of the default member, which is why "r = o + 1" gives 6
    // with Value at 5. Cell joins a getter and a setter under one name, and Twice relies on its
    // pointer parameter to hand the result back.
    static const DispatchTable t(nullptr, QStringLiteral("_DTestObject"), {
        property<&TestObject::m_value>(0, "Value"),
        property<&TestObject::m_text>(1, "Text"),
        property<&TestObject::GetCell, &TestObject::SetCell>(2, "Cell"),
        method<&TestObject::Minus>(3, "Minus"),
        method<&TestObject::Twice>(4, "Twice"),
        method<&TestObject::Fail>(5, "Fail"),
        method<&TestObject::Tick>(6, "Tick"),
        method<&TestObject::Advance>(7, "Advance"),
        method<&TestObject::Self>(8, "Self"),
        method<&TestObject::ResetControl>(9, "ResetControl"),
    });
    return t;
}

// Booleans and objects get fixed words before toText sees the value, so the tables can expect
// True, Nothing or <object>. An object variant with a null pointer is Nothing.
QString textOf(const Variant& v) {
    if (v.vt() == VT_BOOL) return v.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.vt() == VT_DISPATCH) return v.dispatch() ? QStringLiteral("<object>") : QStringLiteral("Nothing");
    return toText(v);
}

// A control with one TestObject in it under the name o. The object gets its pointer back to the
// control before a program can run, as Tick and ResetControl need it.
struct Fixture {
    CScriptControl sc;
    ComPtr<TestObject> obj = makeObject<TestObject>();
    Fixture() {
        obj->m_control = &sc;
        // With false the object's members need the prefix, as in o.Value.
        // AddMembersMakesTheObjectsMembersGlobal passes true and does without it.
        sc.AddObject(QStringLiteral("o"), obj.get(), false);
    }
    // Runs a program and gives the global r as text, or "error N line L".
    QString result(const char* program) {
        // AddCode compiles the text and runs its top-level statements at once, so r is already set
        // when it returns. On failure the number and line come from Error(), which describes this
        // last call.
        HRESULT hr = sc.AddCode(QString::fromUtf8(program));
        if (FAILED(hr)) return QStringLiteral("error %1 line %2").arg(sc.Error().number).arg(sc.Error().line);
        Variant r;
        if (!sc.GetGlobal(QStringLiteral("r"), &r)) return QStringLiteral("<no r>");
        return textOf(r);
    }
};

// One program and the text expected for its global r; the class table also puts a whole error
// message into expected.
struct Case {
    const char* program;
    const char* expected;
};

const Case kPrograms[] = {
    // literals, operators, coercion
    {"r = 1 + 2 * 3", "7"},
    {"r = 7 \\ 2 & \"-\" & 7 Mod 3", "3-1"},
    {"r = 2 ^ 3 ^ 2", "64"},
    {"r = -2 ^ 2", "-4"},
    {"r = \"5\" + 3", "8"},
    {"r = \"5\" & 3", "53"},
    {"r = &HFF + &O10 + &H10&", "279"},
    {"r = &HFFFF", "-1"},
    {"r = 1.5e1 + .5", "15.5"},
    {"r = \"a\"\"b\"", "a\"b"},
    {"d = #2020-01-31#\nr = Year(d) & \"/\" & Day(d)", "2020/31"},
    {"r = TypeName(32767 + 1) & TypeName(2147483647 + 1) & TypeName(1 + 1)", "LongDoubleInteger"},
    {"r = Not 1 = 2 And True", "True"},
    {"r = (1 < 2) Xor (2 < 3)", "False"},
    {"r = IsEmpty(undefinedName) & IsNull(Null + 1)", "TrueTrue"},
    // a comparison with a number or text written in the program takes that side's type;
    // two variables compare as values (a number is less than a text)
    {"x = \"1\" : r = (x = 1)", "True"},
    {"x = \"9\" : r = (x < 10) & (10 > x)", "TrueTrue"},
    {"x = \"-1\" : r = (x = -1)", "True"},
    {"x = 10 : r = (x = \"10\") & (\"10\" = x)", "TrueTrue"},
    {"x = \"1\" : y = 1 : r = (x = y) & (y < x)", "FalseTrue"},
    {"On Error Resume Next\nx = \"a\" : r = (x = 1)\nr = Err.Number", "13"},
    // case, comments, continuation, separators
    {"DIM X: x = 3: R = X ' comment\nRem whole line", "3"},
    {"r = 1 + _\n   2 + _\n   3", "6"},
    // If / Select
    {"x = 5\nIf x > 7 Then\n r = \"big\"\nElseIf x > 3 Then\n r = \"mid\"\nElse\n r = \"small\"\nEnd If", "mid"},
    {"x = 0\nIf x Then r = 1 Else r = 2: r = r * 10", "20"},
    {"x = 1\nIf x Then r = 1: r = r + 1", "2"},
    {"x = 7\nSelect Case x\nCase 1, 2\n r = \"a\"\nCase 3 To 6\n r = \"b\"\nCase Is >= 7\n r = \"c\"\nCase Else\n r = \"d\"\nEnd Select", "c"},
    {"Select Case \"q\"\nCase \"a\"\n r = 1\nCase Else\n r = 2\nEnd Select", "2"},
    {"x = \"2\"\nSelect Case x\nCase 1\n r = \"a\"\nCase 2\n r = \"b\"\nCase Else\n r = \"c\"\nEnd Select", "b"},
    {"x = \"5\"\nSelect Case x\nCase 3 To 6\n r = \"in\"\nCase Else\n r = \"out\"\nEnd Select", "in"},
    {"x = \"9\"\nSelect Case x\nCase Is < 10\n r = \"less\"\nCase Else\n r = \"not\"\nEnd Select", "less"},
    {"x = 7\ny = \"7\"\nSelect Case x\nCase y\n r = \"same\"\nCase Else\n r = \"other\"\nEnd Select", "other"},
    // loops
    {"r = \"\"\nFor i = 10 To 1 Step -3\n r = r & i & \",\"\nNext", "10,7,4,1,"},
    {"r = 0\nFor i = 1 To 10\n If i = 4 Then Exit For\n r = r + i\nNext i", "6"},
    {"r = 0\nFor Each v In Array(1, 2, 3)\n r = r + v\nNext", "6"},
    {"i = 0\nDo While i < 5\n i = i + 1\nLoop\nr = i", "5"},
    {"i = 0\nDo\n i = i + 2\nLoop Until i >= 7\nr = i", "8"},
    {"i = 0\nDo\n i = i + 1\n If i = 3 Then Exit Do\nLoop\nr = i", "3"},
    {"i = 0\nWhile i < 4\n i = i + 1\nWend\nr = i", "4"},
    {"r = 0\nFor i = 1 To 3\n For j = 1 To 3\n  r = r + i * j\n Next\nNext", "36"},
    // procedures
    {"Sub Inc(ByRef a, ByVal b)\n a = a + 1\n b = b + 1\nEnd Sub\nx = 1: y = 1\nInc x, y\nr = x & \",\" & y", "2,1"},
    {"Sub S(a)\n a = 9\nEnd Sub\nx = 1\nS x\ny = 1\nS (y)\nCall S(z)\nr = x & y & z", "919"},
    {"Function F(n)\n If n <= 1 Then\n  F = 1\n Else\n  F = n * F(n - 1)\n End If\nEnd Function\nr = F(10)", "3628800"},
    {"Function G()\n G = 1\n Exit Function\n G = 2\nEnd Function\nr = G() + G", "2"},
    {"Sub T()\n local = 5\nEnd Sub\nT\nr = IsEmpty(local)", "True"},
    {"Dim g\ng = 1\nSub U()\n g = g + 1\nEnd Sub\nU: U\nr = g", "3"},
    {"Private Function Twice(x)\n Twice = x * 2\nEnd Function\nr = Twice(Twice(3))", "12"},
    // arrays
    {"Dim a(2, 3)\na(1, 2) = 5\nr = a(1, 2) + UBound(a, 2) + UBound(a)", "10"},
    {"Dim a()\nReDim a(2)\na(0) = \"x\": a(2) = \"z\"\nReDim Preserve a(4)\nr = a(0) & a(2) & UBound(a)", "xz4"},
    {"Option Explicit\nReDim q(1)\nq(1) = 2\nDim r\nr = q(1)", "2"},
    {"Dim a(1)\na(0) = 1\nb = a\nb(0) = 2\nr = a(0) & b(0)", "12"},
    {"Sub Fill(arr)\n arr(1) = 7\nEnd Sub\nDim a(2)\nFill a\nr = a(1)", "7"},
    {"Sub Bump(x)\n x = x + 1\nEnd Sub\nDim a(2, 2)\na(1, 2) = 4\nBump a(1, 2)\nBump (a(1, 2))\nr = a(1, 2)", "5"},
    {"Dim a(2)\na(1) = 3\nErase a\nr = IsEmpty(a(1)) & UBound(a)", "True2"},
    // constants, Nothing, Is
    {"Const K = 4, L = \"x\"\nr = K * 2 & L", "8x"},
    {"Set p = Nothing\nr = p Is Nothing", "True"},
    {"r = vbCrLf = Chr(13) & Chr(10)", "True"},
    // On Error, Err
    {"On Error Resume Next\nx = 1 / 0\nr = Err.Number & \":\" & Err.Description", "11:Division by zero"},
    {"On Error Resume Next\nErr.Raise 1000, \"Mine\", \"Custom\"\nr = Err.Number & Err.Source & Err.Description", "1000MineCustom"},
    {"On Error Resume Next\nx = 1 / 0\nErr.Clear\nr = Err.Number", "0"},
    {"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nr = Err", "0"},
    {"Sub Bad()\n x = 1 / 0\n r = \"not here\"\nEnd Sub\nOn Error Resume Next\nr = \"start\"\nBad\nr = r & Err.Number", "start11"},
    // objects
    {"o.Value = 7\nr = o.Value + 1", "8"},
    {"r = o.Minus(10, 3)", "7"},
    {"o.Cell(1, 2) = 2.5\nr = o.Cell(1, 2) * 2", "5"},
    {"x = 4\no.Twice x\nr = x", "8"},
    {"r = o + 1", "6"},
    {"With o\n .Value = 3\n r = .Minus(.Value, 1) & .Text\nEnd With", "2obj"},
    {"Set p = o.Self\nr = (p Is o) & p.Text", "Trueobj"},
    {"O.TEXT = \"new\"\nr = o.text", "new"},
    {"On Error Resume Next\no.Fail\nr = Err.Description & \"|\" & Err.Source", "Custom failure|_DTestObject"},
    {"r = TypeName(o) <> \"\"", "True"},
    {"Set p = o\np.Value = 9\nr = o.Value & o.Self.Self.Text", "9obj"},
    {"Function A()\n A = Array(4, 5)\nEnd Function\nr = A()(1)", "5"},
    {"Dim r\nSub S()\n For i = 1 To 3\n  Do\n   r = r & i\n   If i = 2 Then Exit Sub\n   Exit Do\n  Loop\n Next\nEnd Sub\nS", "12"},
};

// Parentheses around an argument pass a copy: of S x, S (y) and Call S(z) the second leaves y at
// 1, hence 919. An error in a procedure without a handler of its own leaves that procedure and is
// caught by the caller's On Error Resume Next; Bad never reaches its second statement, so r stays
// "start" and gets 11 added. Assigning an array copies it, so changing b(0) leaves a(0) alone, but
// passing it to a Sub does not.
TEST(ScriptLanguage, ProgramsGiveTheirResults) {
    for (const Case& c : kPrograms) {
        // Each row starts with a new control, as globals outlive a run and rows such as
        // IsEmpty(undefinedName) need names nobody has set.
        Fixture f;
        EXPECT_EQ(f.result(c.program), QString::fromUtf8(c.expected)) << c.program;
    }
}

TEST(ScriptLanguage, ObjectsSeeTheScriptsChanges) {
    Fixture f;
    ASSERT_EQ(f.sc.AddCode(QStringLiteral("o.Value = 42\no.Cell(2, 1) = 1.25\no.Text = 12")), S_OK);
    EXPECT_EQ(f.obj->m_value, 42);
    EXPECT_EQ(f.obj->m_cells[2][1], 1.25);
    // The script assigned the number 12 to a text property, so the value was converted to the
    // member's type on the way in.
    EXPECT_EQ(f.obj->m_text, QStringLiteral("12"));
}

// What comes with the language besides its statements: the dictionary object,
// program text run while the program runs, references to procedures, and the
// built-ins of its function list. A row gives the global r as text, or the error
// (number, description and line) the program stops with.
struct LibraryCase {
    const char* program;
    const char* expected;       // null: the program ends with the error below
    // Compared both with the error's own number and, wrapped by scriptHresult, with what AddCode
    // returns.
    std::int32_t number = 0;
    const char* description = nullptr;
    int line = 0;
};

#define DICT "Set d = CreateObject(\"Scripting.Dictionary\")\n"

const LibraryCase kLibrary[] = {
    // Scripting.Dictionary
    {DICT "d.Add \"a\", 1\nd.Add \"b\", 2\nr = d.Count & d(\"a\") & d.Item(\"b\")", "212"},
    {DICT "d.Add \"a\", 1\nd(\"a\") = 5\nd.Item(\"c\") = 7\nr = d(\"a\") & d(\"c\") & d.Count", "572"},
    {DICT "x = d(\"zz\")\nr = d.Count & IsEmpty(x) & d.Exists(\"zz\")", "1TrueTrue"},
    {DICT "d.Add \"a\", 1\nr = d.Exists(\"a\") & d.Exists(\"A\") & d.CompareMode", "TrueFalse0"},
    {DICT "d.Add \"a\", 1\nd.Add \"b\", 2\nd.Remove \"a\"\nr = d.Count & d.Exists(\"a\")\nd.RemoveAll\nr = r & d.Count",
     "1False0"},
    {DICT "d.Add \"x\", 10\nd.Add \"y\", 20\nr = Join(d.Keys, \",\") & \"|\" & Join(d.Items, \",\") & \"|\" & UBound(d.Keys)",
     "x,y|10,20|1"},
    {DICT "r = UBound(d.Keys) & IsArray(d.Items)", "-1True"},
    {DICT "d.CompareMode = vbTextCompare\nd.Add \"Key\", 1\nr = d.Exists(\"KEY\") & d(\"kEy\") & d.Count & d.CompareMode",
     "True111"},
    {DICT "d.Add \"a\", 1\nd.Key(\"a\") = \"b\"\nr = d.Exists(\"a\") & d(\"b\") & d.Keys()(0)", "False1b"},
    {DICT "d.Add \"x\", 1\nd.Add \"y\", 2\nFor Each k In d\n r = r & k & \"=\" & d(k) & \";\"\nNext", "x=1;y=2;"},
    {DICT "d.Add 1, \"one\"\nr = d.Exists(1.0) & d.Exists(CLng(1)) & d.Exists(\"1\") & TypeName(d)", "TrueTrueFalseDictionary"},
    {DICT "Set e = CreateObject(\"Scripting.Dictionary\")\nSet d(\"o\") = o\nd.Add \"e\", e\ne.Add 1, 2\n"
          "r = d(\"o\").Value & d(\"e\").Count & IsObject(d(\"o\"))",
     "51True"},
    {DICT "For i = 1 To 100 : d.Add i, i * 2 : Next\nFor i = 1 To 90 : d.Remove i : Next\nd.Add \"z\", 0\n"
          "r = d.Count & \"|\" & Join(d.Keys, \",\") & \"|\" & d(95) & d.Exists(50) & UBound(d.Items)",
     "11|91,92,93,94,95,96,97,98,99,100,z|190False10"},
    {DICT "d.Add \"a\", 1\nd.Remove \"a\"\nd.CompareMode = 1\nd.Add \"A\", 2\nd.RemoveAll\nd.CompareMode = 0\nr = d.CompareMode & d.Count",
     "00"},
    {DICT "d.Add \"a\", 1\nd.Add \"a\", 2", nullptr, 457,
     "This key is already associated with an element of this collection", 3},
    {DICT "d.Add \"a\", 1\nd.Add \"b\", 1\nd.Key(\"a\") = \"b\"", nullptr, 457,
     "This key is already associated with an element of this collection", 4},
    {DICT "d.Remove \"nope\"", nullptr, 32811, "Element not found", 2},
    {DICT "d.Key(\"nope\") = \"x\"", nullptr, 32811, "Element not found", 2},
    {DICT "d.Add \"a\", 1\nd.CompareMode = 1", nullptr, 5, "Invalid procedure call or argument", 3},
    {"Set x = CreateObject(\"No.Such.Thing\")", nullptr, 429, "ActiveX component can't create object", 1},
    // Eval, Execute, ExecuteGlobal, GetRef
    {"r = Eval(\"1+2\")", "3"},
    {"a = 1 : b = 1\nr = Eval(\"a = b\") & a", "True1"},
    {"Function F(x)\n Dim y\n y = 10\n F = Eval(\"x * y + z\")\nEnd Function\nz = 2\nr = F(4)", "42"},
    {"Dim r\nSub S()\n Dim n\n n = 1\n Execute \"n = n + 40 : n = n + 1\"\n r = n\nEnd Sub\nS", "42"},
    {"x = 1\nSub S()\n Dim x\n Execute \"x = 5\"\nEnd Sub\nS\nr = x", "1"},
    {"x = 1\nSub S()\n Dim x\n ExecuteGlobal \"x = 5\"\nEnd Sub\nS\nr = x", "5"},
    {"ExecuteGlobal \"Function Sq(v)\" & vbCrLf & \"Sq = v * v\" & vbCrLf & \"End Function\"\nr = Sq(7)", "49"},
    {"Execute \"For i = 1 To 3\" & vbLf & \"r = r & i\" & vbLf & \"Next\"", "123"},
    {"Function Add2(a, b)\n Add2 = a + b\nEnd Function\nSet f = GetRef(\"Add2\")\nr = f(2, 3) & TypeName(f)", "5Object"},
    {"Dim r\nSub Hit(v)\n r = r & v\nEnd Sub\nSet h = GetRef(\"Hit\")\nh \"a\"\nCall h(\"b\")", "ab"},
    {"Set f = GetRef(\"Nowhere\")", nullptr, 5, "Invalid procedure call or argument", 1},
    {"x = 1\nr = Eval(\"1 +\")", nullptr, 1023, "Expected expression", 2},
    {"x = 0\n\ny = Eval(\"1 / x\")", nullptr, 11, "Division by zero", 3},
    {"Sub S()\n Execute \"y = 1 / 0\"\nEnd Sub\nx = 1\nS", nullptr, 11, "Division by zero", 2},
    {"s = \"ExecuteGlobal s\"\nExecuteGlobal s", nullptr, 28, "Out of stack space", 2},
    {"On Error Resume Next\nr = Eval(\"1 / 0\")\nr = r & Err.Number", "11"},
    // built-ins of the function list that were missing
    {"r = CCur(1.23456) & \"|\" & CCur(\"2.5\") & \"|\" & CCur(0.00005)", "1.2346|2.5|0"},
    {"x = CCur(1E20)", nullptr, 6, "Overflow", 1},
    {"r = FormatCurrency(1234.5) & \"|\" & FormatCurrency(-3) & \"|\" & FormatCurrency(-3, 0, , False)",
     "$1,234.50|($3.00)|-$3"},
    {"r = FormatPercent(0.256) & \"|\" & FormatPercent(0.5, 0) & \"|\" & FormatPercent(-0.1, 1, , True)",
     "25.60%|50%|(10.0%)"},
    {"s = \"a b&\" & ChrW(252) & ChrW(8364) & \"@*_+-./\"\nr = Escape(s) & \"|\" & (Unescape(Escape(s)) = s)",
     "a%20b%26%FC%u20AC@*_+-./|True"},
    {"r = Unescape(\"%41%u0042%zz%4\") & IsNull(Escape(Null))", "AB%zz%4True"},
    {"r = ScriptEngine & ScriptEngineMajorVersion & \".\" & ScriptEngineMinorVersion & (ScriptEngineBuildVersion > 0)",
     "VBScript5.8True"},
    {"r = GetLocale & \"|\" & SetLocale(\"en-us\") & \"|\" & SetLocale(0)", "1033|1033|1033"},
    {"x = SetLocale(1049)", nullptr, 5, "Invalid procedure call or argument", 1},
    // the byte functions: a text as its UTF-16 bytes, low byte first
    {"r = LenB(\"abc\") & \"|\" & AscB(\"A\") & AscB(ChrW(&H1234)) & \"|\" & IsNull(LenB(Null))", "6|6552|True"},
    {"s = \"Pump\"\nr = LeftB(s, 4) & \"|\" & RightB(s, 2) & \"|\" & MidB(s, 3, 4) & \"|\" & MidB(s, 5) & \"|\" & MidB(s, 20) & \"|\" & LeftB(s, 99)",
     "Pu|p|um|mp||Pump"},
    {"r = InStrB(\"Pump\", \"m\") & InStrB(4, \"Pump\", \"m\") & InStrB(\"Pump\", \"x\") & InStrB(1, \"PUMP\", \"m\", vbTextCompare) & "
     "InStrB(\"ab\", \"\") & InStrB(ChrW(&H4100) & ChrW(0), \"A\")", "550512"},
    {"x = LeftB(\"abc\", 3)", nullptr, 5, "Invalid procedure call or argument", 1},
    {"x = 1\nx = MidB(\"abc\", 2)", nullptr, 5, "Invalid procedure call or argument", 2},
    {"x = AscB(\"\")", nullptr, 5, "Invalid procedure call or argument", 1},
    // GetObject: a new object for an empty path name; no running objects, no files as objects
    {"Set d = GetObject(\"\", \"Scripting.Dictionary\")\nd.Add 1, 2\nr = TypeName(d) & d.Count", "Dictionary1"},
    {"Set x = GetObject(, \"Scripting.Dictionary\")", nullptr, 429, "ActiveX component can't create object", 1},
    {"Set x = GetObject(\"/var/plant.xls\")", nullptr, 432, "File name or class name not found during Automation operation", 1},
};

#undef DICT

TEST(ScriptLanguage, LibraryProgramsGiveTheirResultsOrErrors) {
    for (const LibraryCase& c : kLibrary) {
        // The byte functions count two bytes per character: in "Pump" the m starts at byte 5,
        // which InStrB returns. ChrW(&H4100) is stored as 00 41, so with the zero character after
        // it "A", which is 41 00, is found at byte 2. AscB of ChrW(&H1234) gives the low byte, 52.
        // LeftB with 3 bytes would cut a character in half and is an error.
        Fixture f;
        const HRESULT hr = f.sc.AddCode(QString::fromUtf8(c.program));
        const ScriptError& e = f.sc.Error();
        if (c.expected) {
            EXPECT_EQ(hr, S_OK) << c.program << "\n -> " << e.number << " " << e.description.toStdString()
                                << " line " << e.line;
            Variant r;
            // Reports the missing r and moves on, as an ASSERT would leave the test and skip the
            // remaining rows.
            if (!f.sc.GetGlobal(QStringLiteral("r"), &r)) ADD_FAILURE() << "no r: " << c.program;
            else EXPECT_EQ(textOf(r), QString::fromUtf8(c.expected)) << c.program;
            // A success row has no description or number of its own, so it must not reach the
            // error checks below.
            continue;
        }
        // The failure is visible in two places, the returned HRESULT and the control's Error(),
        // and both must carry the same number.
        EXPECT_EQ(hr, scriptHresult(c.number)) << c.program;
        EXPECT_EQ(e.number, c.number) << c.program << "\n -> " << e.description.toStdString();
        EXPECT_EQ(e.description, QString::fromUtf8(c.description)) << c.program;
        EXPECT_EQ(e.line, c.line) << c.program;
    }
}

struct ErrorCase {
    const char* program;
    std::int32_t number;
    // Where the error is found, which may differ from where its cause stands: a block left open at
    // the end of the text is reported on the last line, even when that line is empty.
    int line;
    // Chooses the expected source text: true for errors found before the program runs, false for
    // those raised while it runs.
    bool compile;
};

const ErrorCase kErrors[] = {
    {"x = 1\ny = 1 / 0", 11, 2, false},
    {"Option Explicit\nDim a\na = 1\nb = 2", 500, 4, false},
    {"Dim a(2)\na(5) = 1", 9, 2, false},
    {"x = \"abc\" * 2", 13, 1, false},
    {"Set p = Nothing\np.Foo", 424, 2, false},
    {"x = 5\n\nx.Foo", 424, 3, false},
    {"x = Foo(1)", 13, 1, false},
    {"Sub S(a)\nEnd Sub\nS 1, 2", 450, 3, false},
    {"o.Nope = 1", 438, 1, false},
    {"Set x = 5", 424, 1, false},
    {"Const K = 1\nK = 2", 501, 2, false},
    {"Function F()\n F = 1 / 0\nEnd Function\nx = 1\ny = F()", 11, 2, false},
    {"For Each v In 5\nNext", 451, 1, false},
    {"x = \"abc", 1033, 1, true},
    {"x = (1 + 2", 1006, 1, true},
    {"x = 1\nIf x Then\n y = 2\n", 1014, 4, true},
    {"Do\n x = 1\n", 1019, 3, true},
    {"x = 1\nSub A()\nEnd Function", 1016, 3, true},
    {"Exit Do", 1039, 1, true},
    {"Dim a, a", 1041, 1, true},
    {"x = 1 +", 1023, 1, true},
    {"x = 1 2", 1025, 1, true},
};

// A reference a host keeps and calls after the run: the procedure runs, its error comes
// back as the language's, and once the code is reset the reference refuses.
TEST(ScriptLanguage, ProcedureReferenceCallsFromOutsideTheRunUntilTheCodeIsReset) {
    CScriptControl sc;
    // The procedure is declared as Half and looked up as "half", so GetRef does not care about
    // case.
    ASSERT_EQ(sc.AddCode(QStringLiteral("Function Half(v)\n Half = 1 / v\nEnd Function\nSet f = GetRef(\"half\")")), S_OK);
    Variant f;
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("f"), &f));
    ASSERT_EQ(f.vt(), VT_DISPATCH);
    // A reference held by the host itself. It must outlast f.clear() and the Reset below, since
    // the last call is made through it.
    ComPtr<IDispatch> ref(f.dispatch());
    Variant arg(std::int32_t(4));
    // Holds the address of arg, so giving arg a new value changes the argument of the next call
    // without building params again.
    DispParams params{&arg, 1};
    Variant r;
    EXPECT_EQ(ref->Invoke(DISPID_VALUE, DISPATCH_METHOD, params, &r), S_OK);
    EXPECT_EQ(toDouble(r), 0.25);
    arg = Variant(std::int32_t(0));
    ExcepInfo ex;
    // Called from outside, the error arrives in the COM manner: a general DISP_E_EXCEPTION as the
    // result, with the script's own code and description in ExcepInfo. 1 / 4 gave 0.25 before, the
    // argument 0 now fails.
    EXPECT_EQ(ref->Invoke(DISPID_VALUE, DISPATCH_METHOD, params, &r, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, scriptHresult(11));
    EXPECT_EQ(ex.description, QStringLiteral("Division by zero"));
    f.clear();
    EXPECT_EQ(sc.Reset(), S_OK);
    // Back to 4, a value that worked before, so the failure below comes from the reset and not
    // from a division by zero.
    arg = Variant(std::int32_t(4));
    EXPECT_TRUE(FAILED(ref->Invoke(DISPID_VALUE, DISPATCH_METHOD, params, &r)));
}

TEST(ScriptLanguage, ErrorsGiveNumberLineAndSource) {
    for (const ErrorCase& c : kErrors) {
        Fixture f;
        const HRESULT hr = f.sc.AddCode(QString::fromUtf8(c.program));
        EXPECT_EQ(hr, scriptHresult(c.number)) << c.program;
        const ScriptError& e = f.sc.Error();
        EXPECT_EQ(e.number, c.number) << c.program << " / " << e.description.toStdString();
        EXPECT_EQ(e.line, c.line) << c.program;
        // The table holds no descriptions, so the check stops at there being one; the wording is
        // compared in the library and class tables.
        EXPECT_FALSE(e.description.isEmpty()) << c.program;
        EXPECT_EQ(e.source, c.compile ? QStringLiteral("Microsoft VBScript compilation error")
                                      : QStringLiteral("Microsoft VBScript runtime error"))
            << c.program;
    }
}

TEST(ScriptLanguage, CompileErrorKeepsTheLineTextAndNothingOfTheCode) {
    CScriptControl sc;
    EXPECT_EQ(sc.AddCode(QStringLiteral("Sub A()\nEnd Sub\nx = (1 +\n")), scriptHresult(1023));
    EXPECT_EQ(sc.Error().line, 3);
    // The text of the faulty line is kept without its line feed, so a host can show it next to the
    // message.
    EXPECT_EQ(sc.Error().text, QStringLiteral("x = (1 +"));
    EXPECT_FALSE(sc.HasProcedure(QStringLiteral("A")));
    // still usable
    ASSERT_EQ(sc.AddCode(QStringLiteral("Function A()\nA = 3\nEnd Function")), S_OK);
    Variant r;
    EXPECT_EQ(sc.Run(QStringLiteral("a"), SafeArray(VT_VARIANT, 0), &r), S_OK);
    EXPECT_EQ(toLong(r), 3);
    // A successful call clears the error of the earlier one, so a number other than 0 belongs to
    // the last call.
    EXPECT_EQ(sc.Error().number, 0);
}

TEST(ScriptLanguage, RaisedErrorsKeepTheirNumberAndSource) {
    CScriptControl sc;
    // A number the program raises itself is wrapped by scriptHresult like one of the language's
    // own, but its source and description are those given to Err.Raise.
    EXPECT_EQ(sc.AddCode(QStringLiteral("x = 1\nErr.Raise 1000, \"Mine\", \"Custom\"")), scriptHresult(1000));
    EXPECT_EQ(sc.Error().source, QStringLiteral("Mine"));
    EXPECT_EQ(sc.Error().description, QStringLiteral("Custom"));
    EXPECT_EQ(sc.Error().line, 2);
    // an application's own number (vbObjectError based) is its HRESULT as it is
    EXPECT_EQ(sc.AddCode(QStringLiteral("Err.Raise vbObjectError + 7")), HRESULT(0x80040007u));
    // vbObjectError is 0x80040000, so adding 7 gives 0x80040007. That is already a failure HRESULT
    // and is passed on unwrapped, as a negative 32-bit number.
    EXPECT_EQ(sc.Error().number, std::int32_t(0x80040007u));
    EXPECT_EQ(sc.Error().hresult(), HRESULT(0x80040007u));
}

TEST(ScriptLanguage, ObjectErrorsKeepTheirSourceAndDescription) {
    Fixture f;
    const HRESULT hr = f.sc.AddCode(QStringLiteral("x = 1\no.Fail"));
    // The number is E_FAIL itself and not a wrapped script number, which lets a host tell an
    // object's failure from one of the language.
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(f.sc.Error().number, E_FAIL);
    EXPECT_EQ(f.sc.Error().hresult(), E_FAIL) << "an object's own code is its HRESULT as it is";
    EXPECT_EQ(f.sc.Error().description, QStringLiteral("Custom failure"));
    EXPECT_EQ(f.sc.Error().source, QStringLiteral("_DTestObject"));
    EXPECT_EQ(f.sc.Error().line, 2);
}

TEST(ScriptLanguage, RunCallsByNameWithArgumentsAndKeepsGlobals) {
    CScriptControl sc;
    ASSERT_EQ(sc.AddCode(QStringLiteral(
                  "Dim n\n"
                  "Function Add(a, b)\n Add = a + b\nEnd Function\n"
                  "Sub Inc(by)\n n = n + by\nEnd Sub\n"
                  "Sub Fails(x)\n\n y = x / 0\nEnd Sub\n")),
              S_OK);
    SafeArray args(VT_VARIANT, 2);
    args.variants()[0] = Variant(std::int32_t(2));
    // One argument is text on purpose: + adds when the other side is a number, so 2 + "3" is 5 and
    // not "23".
    args.variants()[1] = Variant(QStringLiteral("3"));
    Variant r;
    ASSERT_EQ(sc.Run(QStringLiteral("ADD"), args, &r), S_OK);
    EXPECT_EQ(toLong(r), 5);

    SafeArray one(VT_VARIANT, 1);
    one.variants()[0] = Variant(std::int32_t(4));
    EXPECT_EQ(sc.Run(QStringLiteral("Inc"), one, &r), S_OK);
    EXPECT_EQ(sc.Run(QStringLiteral("Inc"), one, &r), S_OK);
    // Inc is a Sub and returns nothing. r still held 5 from Add, so this also shows that Run
    // overwrites the old result.
    EXPECT_TRUE(r.isEmpty());
    Variant n;
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("N"), &n));
    // n was never given a start value; Empty counts as 0, and two runs with 4 make 8. The global
    // is kept between the runs.
    EXPECT_EQ(toLong(n), 8);

    // wrong argument count, a run-time error inside, an unknown name
    EXPECT_EQ(sc.Run(QStringLiteral("Inc"), SafeArray(VT_VARIANT, 0), &r), scriptHresult(450));
    EXPECT_EQ(sc.Run(QStringLiteral("Fails"), one, &r), scriptHresult(11));
    EXPECT_EQ(sc.Error().line, 10);
    EXPECT_EQ(sc.Error().source, QStringLiteral("Microsoft VBScript runtime error"));
    // An unknown procedure is refused before script code runs, so the error has a description but
    // no source, unlike the run-time error above.
    EXPECT_EQ(sc.Run(QStringLiteral("Missing"), one, &r), scriptHresult(35));
    EXPECT_TRUE(sc.Error().source.isEmpty());
    EXPECT_FALSE(sc.Error().description.isEmpty());

    // the engine goes on after errors
    EXPECT_EQ(sc.Run(QStringLiteral("Inc"), one, &r), S_OK);
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("n"), &n));
    // 8 + 4: the failed calls in between neither changed n nor stopped later runs.
    EXPECT_EQ(toLong(n), 12);

    // Reset drops code, globals and objects
    EXPECT_EQ(sc.Reset(), S_OK);
    EXPECT_FALSE(sc.HasProcedure(QStringLiteral("Add")));
    EXPECT_FALSE(sc.GetGlobal(QStringLiteral("n"), &n));
    EXPECT_EQ(sc.Run(QStringLiteral("Add"), args, &r), scriptHresult(35));
}

TEST(ScriptLanguage, ResetDropsObjectsAndTheirReferences) {
    CScriptControl sc;
    ComPtr<TestObject> obj = makeObject<TestObject>();
    // AddRef returns the count after adding, so one less is the count before the call. The Release
    // on the next line takes the extra reference back, and the pair is repeated after the reset.
    const auto refsBefore = obj->AddRef() - 1;
    obj->Release();
    sc.AddObject(QStringLiteral("Thing"), obj.get(), false);
    // "Set keep = Thing" gives the script a second way to hold the object, besides the control's
    // own list. Reset has to let go of both for the count to return to its old value.
    ASSERT_EQ(sc.AddCode(QStringLiteral("Set keep = Thing\nr = thing.Minus(5, 1)")), S_OK);
    Variant r;
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("r"), &r));
    EXPECT_EQ(toLong(r), 4);
    r.clear();
    sc.Reset();
    EXPECT_EQ(obj->AddRef() - 1, refsBefore);
    obj->Release();
    // Option Explicit turns the forgotten name into error 500. Without it Thing would be a new
    // Empty variable and the statement would fail for another reason.
    EXPECT_EQ(sc.AddCode(QStringLiteral("Option Explicit\nx = Thing.Value")), scriptHresult(500));
}

TEST(ScriptLanguage, AddMembersMakesTheObjectsMembersGlobal) {
    CScriptControl sc;
    ComPtr<TestObject> obj = makeObject<TestObject>();
    sc.AddObject(QStringLiteral("Host"), obj.get(), true);
    // Value and Minus are found without a prefix. The assignment must reach the object and not
    // create a script variable named Value, which the check of m_value proves.
    ASSERT_EQ(sc.AddCode(QStringLiteral("Value = 11\nr = Minus(Value, 1)")), S_OK);
    Variant r;
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("r"), &r));
    EXPECT_EQ(toLong(r), 10);
    EXPECT_EQ(obj->m_value, 11);
}

TEST(ScriptLanguage, InterruptStopsTheRunAndOnErrorDoesNotCatchIt) {
    Fixture f;
    f.obj->m_interruptAt = 50;
    // On Error Resume Next is active and the loop has no end, so a run that treated the interrupt
    // as an ordinary error would never come back.
    const HRESULT hr = f.sc.AddCode(QStringLiteral("On Error Resume Next\nDo\n o.Tick\nLoop"));
    EXPECT_EQ(hr, scriptHresult(kErrTimeout));
    // Exactly the 50th call asked for the stop, and no further Tick ran: the request is noticed
    // before the loop's body starts again.
    EXPECT_EQ(f.obj->m_ticks, 50);
    EXPECT_EQ(f.sc.Error().line, 2);   // the loop's next round
    // while set, a run stops at once; Reset clears it
    EXPECT_EQ(f.sc.AddCode(QStringLiteral("x = 1")), scriptHresult(kErrTimeout));
    // The request stays set after the run it stopped, so without this Reset each further AddCode
    // would end with the time-out error.
    f.sc.Reset();
    EXPECT_EQ(f.sc.AddCode(QStringLiteral("x = 1")), S_OK);
}

TEST(ScriptLanguage, ResetFromInsideARunStopsItInsteadOfDroppingItsCode) {
    Fixture f;
    ASSERT_EQ(f.sc.AddCode(QStringLiteral("Sub Go()\n o.ResetControl\n n = 1\nEnd Sub")), S_OK);
    Variant r;
    // Go asks for a reset while its own code is running. The run ends with the same error as an
    // interrupt, Reset itself reports failure through m_resetResult, and the procedure is still
    // there, as its code may not vanish under the running call.
    EXPECT_EQ(f.sc.Run(QStringLiteral("Go"), SafeArray(VT_VARIANT, 0), &r), scriptHresult(kErrTimeout));
    EXPECT_TRUE(FAILED(f.obj->m_resetResult));
    EXPECT_TRUE(f.sc.HasProcedure(QStringLiteral("Go")));
    // With no run active the same call succeeds, drops the code and also lifts the stop, so new
    // code runs again.
    EXPECT_EQ(f.sc.Reset(), S_OK);
    EXPECT_FALSE(f.sc.HasProcedure(QStringLiteral("Go")));
    EXPECT_EQ(f.sc.AddCode(QStringLiteral("x = 1")), S_OK);
}

TEST(ScriptLanguage, TimeOutEndsALongRunOnTheSteppedClock) {
    // On the stepped clock time passes through advanceSteadyTime, so the result does not depend on
    // how fast the machine is.
    setSteppedSteadyTime(true);
    Fixture f;
    f.sc.SetTimeoutMs(1000);
    const HRESULT hr = f.sc.AddCode(QStringLiteral("Do\n o.Advance 10\n n = n + 1\nLoop"));
    // The real clock is put back before the first check, because a failing ASSERT leaves the test
    // and would hand the stepped clock to the tests after it.
    setSteppedSteadyTime(false);
    EXPECT_EQ(hr, scriptHresult(kErrTimeout));
    Variant n;
    ASSERT_TRUE(f.sc.GetGlobal(QStringLiteral("n"), &n));
    // the clock is looked at every so many statements: the run ends soon after the limit
    EXPECT_GE(toLong(n), 100);
    // The limit of 1000 ms is reached after 100 rounds of 10 ms. The clock is not read at every
    // statement, so up to 1024 rounds more are allowed before the stop.
    EXPECT_LE(toLong(n), 100 + 1024);
    // no time-out: the next run is not limited by the old one
    f.sc.SetTimeoutMs(0);
    // 5000 rounds of 10 ms make 50000 ms, far beyond the old limit of 1000, so a limit that was
    // still active would show.
    EXPECT_EQ(f.sc.AddCode(QStringLiteral("For i = 1 To 5000: o.Advance 10: Next")), S_OK);
}

TEST(ScriptLanguage, TimeOutComesFromTheSetting) {
    EXPECT_EQ(CScriptControl().timeoutMs(), 10000);
    // The control takes its time-out from the setting when it is made, so each check builds a new
    // one: 10000 applies without the setting, 250 after it is written.
    Settings::instance().writeDword(QStringLiteral("Kuv\\KuvView\\Script"), QStringLiteral("TimeoutMs"), 250);
    EXPECT_EQ(CScriptControl().timeoutMs(), 250);
}

// A message box the user leaves open for longer than the time-out is not the run's time:
// the run goes on after it, and ends by the time-out only for its own statements.
TEST(NothingLost, TheTimeInAMessageBoxDoesNotCountTowardsTheTimeOut) {
    setSteppedSteadyTime(true);
    // Answers the box in the user's place after letting 5000 ms pass, five times the time-out set
    // below.
    setMessageBoxAnswerer([](const MessageBoxRequest&) {
        advanceSteadyTime(5000);
        return IDOK;
    });
    Fixture f;
    f.sc.SetTimeoutMs(1000);
    // The 5000 ms of the box would end this run if they counted. The loop after it is long enough
    // for the clock to be looked at, so the success means that the time was left out.
    const HRESULT hr = f.sc.AddCode(QStringLiteral("MsgBox \"wait\"\nFor i = 1 To 5000: n = n + 1: Next"));
    // Counterpart to the run above: after the box the loop spends 10 ms a round of its own, and
    // the time-out must still end it.
    const HRESULT endless = f.sc.AddCode(QStringLiteral("MsgBox \"wait\"\nDo\n o.Advance 10\nLoop"));
    setMessageBoxAnswerer(nullptr);
    setSteppedSteadyTime(false);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(endless, scriptHresult(kErrTimeout));
}

TEST(ScriptLanguage, StatementBudgetEndsEveryLoop) {
    CScriptControl sc;
    sc.SetStatementBudget(5000);
    // The loop has no statement in its body, yet its rounds use up the budget; otherwise it would
    // run for ever.
    EXPECT_EQ(sc.AddCode(QStringLiteral("Do\nLoop")), scriptHresult(kErrTimeout));
    // The first run used up the whole budget, so this success shows that each run starts with a
    // full one.
    EXPECT_EQ(sc.AddCode(QStringLiteral("For i = 1 To 10\nNext\nr = i")), S_OK);
}

TEST(ScriptLanguage, DeepRecursionIsOutOfStackSpace) {
    CScriptControl sc;
    ASSERT_EQ(sc.AddCode(QStringLiteral(
                  "Function Down(n)\n If n > 0 Then Down = Down(n - 1) + 1 Else Down = 0\nEnd Function\n"
                  "Function Forever(n)\n Forever = Forever(n + 1)\nEnd Function")),
              S_OK);
    SafeArray one(VT_VARIANT, 1);
    // 300 nested calls are within the limit and return 300, as each level adds 1 on the way back.
    one.variants()[0] = Variant(std::int32_t(300));
    Variant r;
    ASSERT_EQ(sc.Run(QStringLiteral("Down"), one, &r), S_OK);
    EXPECT_EQ(toLong(r), 300);
    EXPECT_EQ(sc.Run(QStringLiteral("Forever"), one, &r), scriptHresult(28));
    EXPECT_EQ(sc.Error().line, 5);
    // and the engine is still there
    ASSERT_EQ(sc.Run(QStringLiteral("Down"), one, &r), S_OK);
}

TEST(ScriptLanguage, DeeplyNestedTextsAreSyntaxErrors) {
    CScriptControl sc;
    // Each parenthesis is one level deeper for the parser. 20000 of them must end in a syntax
    // error before the C++ stack runs out.
    const QString parens = QStringLiteral("r = ") + QString(20000, u'(') + u'1' + QString(20000, u')');
    EXPECT_EQ(sc.AddCode(parens), scriptHresult(kErrSyntax));
    // A plain sum has no brackets, but grouped from the left it is a tree 20000 levels deep, so
    // long chains need a limit as well.
    QString sum = QStringLiteral("r = 1");
    for (int i = 0; i < 20000; ++i) sum += QStringLiteral(" + 1");
    EXPECT_EQ(sc.AddCode(sum), scriptHresult(kErrSyntax));
    // Nested blocks are the third way to depth. The blocks are never closed, but the text must be
    // rejected for its nesting while it is being read.
    QString ifs;
    for (int i = 0; i < 5000; ++i) ifs += QStringLiteral("If 1 Then\n");
    EXPECT_EQ(sc.AddCode(ifs), scriptHresult(kErrSyntax));
    // A row of minus signs nests one operand inside the other without brackets or binary
    // operators.
    QString nots = QStringLiteral("r = ") + QString(20000, u'-') + u'1';
    EXPECT_EQ(sc.AddCode(nots), scriptHresult(kErrSyntax));
    // moderate nesting is fine
    EXPECT_EQ(sc.AddCode(QStringLiteral("r = ") + QString(50, u'(') + u'1' + QString(50, u')')), S_OK);
}

TEST(ScriptLanguage, ErrorsGoToTheMessageLogOnceUnderTheUsersName) {
    CScriptControl sc;
    // Marks the end of the log before the run. Reading the records after this id leaves out what
    // earlier tests wrote, so the count of 1 means that the error was logged once.
    std::uint32_t before = eventLogNewestId();
    sc.AddCode(QStringLiteral("x = 1 / 0"));
    auto records = eventLogRecordsAfter(before, 100);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, QStringLiteral("KUV"));
    EXPECT_TRUE(records[0].strings.join(u' ').contains(QStringLiteral("Division by zero")));

    // From here on the records carry this name in place of the default KUV, so the user can tell
    // which program failed.
    sc.SetLogSource(QStringLiteral("Pump program"));
    ASSERT_EQ(sc.AddCode(QStringLiteral("Sub Fill()\n x = 1\n o.Missing\nEnd Sub")), S_OK);
    before = eventLogNewestId();
    // No object named o was added to this control, so o is Empty and o.Missing fails with 424. Run
    // is called here with an empty span and no place for a result.
    EXPECT_TRUE(FAILED(sc.Run(QStringLiteral("Fill"), std::span<const Variant>(), nullptr)));
    records = eventLogRecordsAfter(before, 100);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, QStringLiteral("Pump program"));
    const QString line = records[0].strings.join(u' ');
    // 424 is 0x1A8, and script errors are placed on 0x800A0000, which gives 800a01a8.
    EXPECT_TRUE(line.contains(QStringLiteral("(800a01a8)"))) << line.toStdString();   // 424 Object required
    EXPECT_TRUE(line.contains(QStringLiteral(" line 3"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("in Fill"))) << line.toStdString();
}

TEST(ScriptLanguage, EvalAndLanguage) {
    CScriptControl sc;
    EXPECT_EQ(sc.language(), QStringLiteral("VBScript"));
    ASSERT_EQ(sc.AddCode(QStringLiteral("Dim k\nk = 6")), S_OK);
    Variant r;
    // The expression is evaluated against the globals left by AddCode, so k is 6 and the result
    // 42.
    ASSERT_EQ(sc.Eval(QStringLiteral("k * 7"), &r), S_OK);
    EXPECT_EQ(toLong(r), 42);
    // Code is refused as long as an unsupported language is set. The name is compared without
    // regard to case, so "vbscript" makes the control work again.
    sc.putLanguage(QStringLiteral("JScript"));
    EXPECT_TRUE(FAILED(sc.AddCode(QStringLiteral("x = 1"))));
    sc.putLanguage(QStringLiteral("vbscript"));
    EXPECT_EQ(sc.AddCode(QStringLiteral("x = 1")), S_OK);
}

// ---- classes ---------------------------------------------------------------------

// A program's r as text, or its error as "error N: description, line L".
QString outcome(CScriptControl& sc, const char* program) {
    if (FAILED(sc.AddCode(QString::fromUtf8(program))))
        return QStringLiteral("error %1: %2, line %3").arg(sc.Error().number).arg(sc.Error().description).arg(sc.Error().line);
    Variant r;
    if (!sc.GetGlobal(QStringLiteral("r"), &r)) return QStringLiteral("<no r>");
    return textOf(r);
}

// In the row with p, Set p = New T puts the new object into p before the old one terminates, so
// log gets T and 1. That Class_Terminate sets p = 5, which drops the new object too; its turn adds
// Integer and an empty id. With TypeName(p) at the end this makes T1IntegerInteger. In the row
// with nxt, True counts as -1, so 3 + IsEmpty(a.v) is 2. In the row with Tw, s = 3 gives 6 and 3p,
// and Me.P = 4 then changes s, hence 63p4.
const Case kClassPrograms[] = {
    // Class … End Class with public variables, New and member access
    {"Class Point\n Public X, Y\nEnd Class\nSet p = New Point\np.X = 3: p.Y = 4\nr = p.X * p.Y", "12"},
    // Dim in a class: a public variable
    {"Class A\n Dim v\nEnd Class\nSet a = New A\na.v = \"x\"\nr = a.v", "x"},
    // a private variable is not reached from outside
    {"Class A\n Private s\nEnd Class\nSet a = New A\nr = a.s",
     "error 438: Object doesn't support this property or method: 's', line 5"},
    {"Class A\n Private Sub Hid()\n End Sub\nEnd Class\nSet a = New A\na.Hid",
     "error 438: Object doesn't support this property or method: 'Hid', line 6"},
    {"Class A\nEnd Class\nSet a = New A\na.Nope 1",
     "error 438: Object doesn't support this property or method: 'Nope', line 4"},
    // methods see the object's variables and each other, private ones too
    {"Class Counter\n Private n\n Public Sub Add(k)\n  n = n + Twice(k)\n End Sub\n Private Function Twice(k)\n  Twice = k * 2\n End Function\n"
     " Public Function Total()\n  Total = n\n End Function\nEnd Class\nSet c = New Counter\nc.Add 2\nc.Add(3)\nr = c.Total()", "10"},
    // ByRef parameters of a method
    {"Class C\n Sub Inc(n)\n  n = n + 1\n End Sub\n Sub Keep(ByVal n)\n  n = 0\n End Sub\nEnd Class\nSet c = New C\nx = 1\nc.Inc x\nc.Keep x\nr = x", "2"},
    // recursion inside a class
    {"Class M\n Function Fact(n)\n  If n <= 1 Then\n   Fact = 1\n  Else\n   Fact = n * Fact(n - 1)\n  End If\n End Function\nEnd Class\nSet m = New M\nr = m.Fact(6)", "720"},
    // Property Get / Let, Exit Property
    {"Class T\n Private m\n Public Property Get V\n  V = m * 2\n End Property\n Public Property Let V(x)\n  If x < 0 Then Exit Property\n  m = x\n End Property\n"
     "End Class\nSet t = New T\nt.V = 5\nt.V = -1\nr = t.V", "10"},
    // Property Get with an index, Property Let with the index first
    {"Class Grid\n Private cells(3)\n Property Get Cell(i)\n  Cell = cells(i)\n End Property\n Property Let Cell(i, v)\n  cells(i) = v\n End Property\nEnd Class\n"
     "Set g = New Grid\ng.Cell(2) = \"z\"\nr = g.Cell(2) & UBound(Array(g.Cell(1)))", "z0"},
    // Property Set
    {"Class H\n Private o\n Public Property Set Item(x)\n  Set o = x\n End Property\n Public Property Get Item\n  Set Item = o\n End Property\nEnd Class\n"
     "Set h = New H\nSet h.Item = New H\nr = TypeName(h.Item) & (h.Item Is h)", "HFalse"},
    // Class_Initialize
    {"Class I\n Public v\n Private Sub Class_Initialize\n  v = \"ready\"\n End Sub\nEnd Class\nSet i = New I\nr = i.v", "ready"},
    // Class_Terminate when the last reference goes
    {"Dim log\nClass T\n Sub Class_Terminate\n  log = log & \"T\"\n End Sub\nEnd Class\nSet a = New T\nSet b = a\nSet a = Nothing\nr = log & \"|\"\n"
     "Set b = Nothing\nr = r & log", "|T"},
    {"Dim log\nClass T\n Sub Class_Terminate\n  log = log & \"x\"\n End Sub\nEnd Class\nSub S\n Dim t\n Set t = New T\nEnd Sub\nS\nS\nr = log", "xx"},
    // a long chain of objects goes without a deep C++ stack
    {"Class L\n Public nxt\nEnd Class\nSet h = Nothing\nFor i = 1 To 100000\n Set n = New L\n Set n.nxt = h\n Set h = n\nNext\nSet n = Nothing\nSet h = Nothing\nr = \"gone\"", "gone"},
    // Class_Terminate sees the variable that held its object already changed, and may change it again
    {"Dim log\nClass T\n Public id\n Sub Class_Terminate\n  log = log & TypeName(p) & id\n  p = 5\n End Sub\nEnd Class\nSet p = New T\np.id = 1\n"
     "Set p = New T\nr = log & TypeName(p)", "T1IntegerInteger"},
    // Me
    {"Class N\n Public v\n Function Self\n  Set Self = Me\n End Function\n Sub SetV(x)\n  Me.v = x\n End Sub\nEnd Class\nSet n = New N\nn.SetV 4\nr = (n.Self Is n) & n.v", "True4"},
    // Me reaches the object's private members, variables, methods and properties; another object's stay hidden
    {"Dim r\nClass A\n Private s\n Private Function Tw(x)\n  Tw = x * 2\n End Function\n Private Property Get P\n  P = s & \"p\"\n End Property\n"
     " Private Property Let P(v)\n  s = v\n End Property\n Sub Go\n  Me.s = 3\n  r = Me.Tw(Me.s) & Me.P\n  Me.P = 4\n  r = r & s\n End Sub\nEnd Class\n"
     "Set a = New A\na.Go", "63p4"},
    {"Dim r\nClass A\n Private s\n Sub Go\n  With Me\n   .s = \"w\"\n   r = .s\n  End With\n End Sub\nEnd Class\nSet a = New A\na.Go", "w"},
    {"Class A\n Private s\n Function Peek(o)\n  Peek = o.s\n End Function\nEnd Class\nSet a = New A\nSet b = New A\nr = b.Peek(a)",
     "error 438: Object doesn't support this property or method: 's', line 4"},
    {"Class A\n Private s\n Function Self\n  Set Self = Me\n End Function\nEnd Class\nSet a = New A\nr = a.Self.s",
     "error 438: Object doesn't support this property or method: 's', line 8"},
    // Const in a class body: literals its code reads; Public ones are read from outside too, nobody assigns them
    {"Class C\n Private Const Limit = 10, Name = \"pump\"\n Public Const Unit = -2.5\n Const Flag = True\n Function Show\n  Show = Name & Limit & Me.Limit & Flag\n End Function\nEnd Class\n"
     "Set c = New C\nr = c.Show & c.Unit & c.Flag", "pump1010True-2.5True"},
    {"Class C\n Private Const Limit = 10\nEnd Class\nSet c = New C\nr = c.Limit",
     "error 438: Object doesn't support this property or method: 'Limit', line 5"},
    {"Class C\n Const K = 1\n Sub S\n  K = 2\n End Sub\nEnd Class\nSet c = New C\nc.S", "error 501: Illegal assignment: 'K', line 4"},
    {"Class C\n Public Const K = 1\nEnd Class\nSet c = New C\nc.K = 2", "error 501: Illegal assignment: 'K', line 5"},
    {"Class C\n Const K = 1\n Sub S\n  Me.K = 2\n End Sub\nEnd Class\nSet c = New C\nc.S", "error 501: Illegal assignment: 'K', line 4"},
    {"Class C\n Const K = 1 + 2\nEnd Class", "error 1045: Expected literal constant, line 2"},
    {"Class C\n Const K = Chr(65)\nEnd Class", "error 1045: Expected literal constant, line 2"},
    {"Class C\n Dim K\n Const K = 1\nEnd Class", "error 1041: Name redefined, line 3"},
    // Set gives a reference: two variables, one object
    {"Class B\n Public v\nEnd Class\nSet a = New B\nSet b = a\nb.v = 7\nr = a.v & (a Is b) & (New B Is a)", "7TrueFalse"},
    {"Class B\n Public v\nEnd Class\nSub Change(x)\n x.v = 9\nEnd Sub\nSet a = New B\nChange a\nr = a.v", "9"},
    // an object in a variable of an object
    {"Class L\n Public nxt, v\nEnd Class\nSet a = New L\nSet a.nxt = New L\na.nxt.v = 3\nr = a.nxt.v + IsEmpty(a.v)", "2"},
    // a variable declared as an array
    {"Class A\n Public items(2)\nEnd Class\nSet a = New A\na.items(1) = 5\nr = a.items(1) + UBound(a.items)", "7"},
    // Nothing and Is
    {"Class B\nEnd Class\nDim x\nSet x = New B\nr = (x Is Nothing)\nSet x = Nothing\nr = r & (x Is Nothing)", "FalseTrue"},
    {"Class B\nEnd Class\nDim x\nSet x = Nothing\nx = Nothing", "error 91: Object variable not set, line 5"},
    {"Class B\n Public v\nEnd Class\nDim x\nr = x.v", "error 424: Object required, line 5"},
    {"Class B\nEnd Class\nSet x = New B\nr = 1 Is x", "error 424: Object required, line 4"},
    {"Class B\nEnd Class\nDim b", "error 1041: Name redefined, line 3"},
    // default members
    {"Class D\n Public Default Property Get Val\n  Val = 42\n End Property\nEnd Class\nSet d = New D\nx = d\nr = d + 1 & \",\" & x", "43,42"},
    {"Class F\n Public Default Function At(i)\n  At = i * 10\n End Function\nEnd Class\nSet f = New F\nr = f(3) + f.At(1)", "40"},
    {"Class B\nEnd Class\nx = New B",
     "error 438: Object doesn't support this property or method, line 3"},
    // TypeName and IsObject
    {"Class Pt\nEnd Class\nSet p = New Pt\nr = TypeName(p) & IsObject(p) & IsObject(5) & TypeName(Nothing)", "PtTrueFalseNothing"},
    // With on an object
    {"Class W\n Public a, b\nEnd Class\nSet w = New W\nWith w\n .a = 1\n .b = 2\nEnd With\nr = w.a + w.b", "3"},
    // a run-time error in a method: its own line; On Error of the caller catches it
    {"Class E\n Function F()\n  F = 1 / 0\n End Function\nEnd Class\nSet e = New E\nr = e.F()", "error 11: Division by zero, line 3"},
    {"Class E\n Function F()\n  F = 1 / 0\n End Function\nEnd Class\nSet e = New E\nOn Error Resume Next\nx = e.F()\nr = Err.Number", "11"},
    {"Set x = New Nope", "error 506: Class not defined: 'Nope', line 1"},
    // redefinitions are compile errors with their line
    {"Class A\n Dim x\n Dim x\nEnd Class", "error 1041: Name redefined, line 3"},
    {"Class A\n Sub S\n End Sub\n Function S\n End Function\nEnd Class", "error 1041: Name redefined, line 4"},
    {"Class A\n Property Get P\n End Property\n Property Get P\n End Property\nEnd Class", "error 1041: Name redefined, line 4"},
    {"Class A\nEnd Class\nClass A\nEnd Class", "error 1041: Name redefined, line 3"},
    {"Class A\n Sub S\n End Sub\n", "error 1014: Expected 'End', line 4"},
};

// Private members are open to bare names and to Me, not to other references. b.Peek(a) fails
// although a is of the same class, and a.Self.s fails although Self returned Me, because the
// access is made from outside.
TEST(ScriptLanguage, ClassesGiveTheirResultsAndErrors) {
    for (const Case& c : kClassPrograms) {
        // A new control per row, since many rows declare a class with the same name and objects
        // left over could still run their Class_Terminate.
        CScriptControl sc;
        sc.SetTimeoutMs(60000);   // the long chain below, in a sanitizer build too
        EXPECT_EQ(outcome(sc, c.program).toStdString(), c.expected) << c.program;
    }
}

// Class_Terminate runs for the objects still there when the code goes (Reset or the
// end of the control), objects that hold each other included.
TEST(ScriptLanguage, ClassTerminateRunsWhenTheCodeGoes) {
    // Each Class_Terminate shifts o.Value by one decimal place and adds its id, so the number
    // records both how many ran and in which order. a and b refer to each other, so setting their
    // variables to Nothing does not free them; c is still held by its variable.
    const char* program = "Class T\n Public other, id\n Sub Class_Terminate\n  o.Value = o.Value * 10 + id\n End Sub\nEnd Class\n"
                          "Set a = New T : a.id = 1\nSet b = New T : b.id = 2\nSet a.other = b : Set b.other = a\nSet a = Nothing : Set b = Nothing\n"
                          "Set c = New T : c.id = 3";
    for (bool reset : {true, false}) {
        // Made outside the block of the control, so its value can still be read after the control
        // has ended.
        ComPtr<TestObject> obj = makeObject<TestObject>();
        obj->m_value = 0;
        {
            CScriptControl sc;
            sc.AddObject(QStringLiteral("o"), obj.get(), false);
            ASSERT_EQ(sc.AddCode(QString::fromUtf8(program)), S_OK);
            // Nothing has terminated yet, not even a and b, whose variables are already Nothing.
            EXPECT_EQ(obj->m_value, 0);
            if (reset) {
                sc.Reset();
                // The order is c, a, b: 0 * 10 + 3 = 3, then 31, then 312. The object held by a
                // variable goes first, followed by the pair that kept each other alive.
                EXPECT_EQ(obj->m_value, 312);
                obj->m_value = 0;
                // the control is usable again and its classes are gone
                EXPECT_EQ(sc.AddCode(QStringLiteral("Set x = New T")), scriptHresult(506));
            }
        }
        if (!reset) {
            // Here no Reset was called, so the end of the block and with it the control's
            // destructor ran the three procedures, in the same order.
            EXPECT_EQ(obj->m_value, 312);
        }
    }
}

// An object the host keeps past the control's end answers, without its code.
TEST(ScriptLanguage, ClassObjectKeptByTheHostOutlivesTheControl) {
    // Declared outside the block, so this reference to the script object outlasts the control that
    // made it.
    Variant kept;
    {
        CScriptControl sc;
        ASSERT_EQ(sc.AddCode(QStringLiteral("Class K\n Public v\nEnd Class\nSet r = New K\nr.v = 5")), S_OK);
        ASSERT_TRUE(sc.GetGlobal(QStringLiteral("r"), &kept));
        ASSERT_EQ(kept.vt(), VT_DISPATCH);
        DISPID id = 0;
        ASSERT_EQ(kept.dispatch()->GetIDsOfNames(QStringLiteral("V"), &id), S_OK);
        Variant v;
        ASSERT_EQ(getProperty(kept.dispatch(), id, &v), S_OK);
        // While the control lives the host reads the object like any other: the name is looked up
        // without regard to case, then the value is fetched by its id.
        EXPECT_EQ(toLong(v), 5);
    }
    DISPID id = 0;
    // The name is still known after the control has gone, but reading the value must fail cleanly,
    // as the code behind the object no longer exists.
    ASSERT_EQ(kept.dispatch()->GetIDsOfNames(QStringLiteral("v"), &id), S_OK);
    Variant v;
    EXPECT_TRUE(FAILED(getProperty(kept.dispatch(), id, &v)));
}

// An error in Class_Terminate ends only Class_Terminate and goes to the message log once.
TEST(ScriptLanguage, ClassTerminateErrorGoesToTheLog) {
    CScriptControl sc;
    sc.SetLogSource(QStringLiteral("Pump program"));
    const std::uint32_t before = eventLogNewestId();
    // Set t = Nothing runs Class_Terminate in the middle of the program. Its division by zero must
    // not stop the outer statements: AddCode succeeds and r is set by the statement after it.
    ASSERT_EQ(sc.AddCode(QStringLiteral("Class T\n Sub Class_Terminate\n  x = 1 / 0\n End Sub\nEnd Class\n"
                                        "Set t = New T\nSet t = Nothing\nr = \"on\"")), S_OK);
    Variant r;
    ASSERT_TRUE(sc.GetGlobal(QStringLiteral("r"), &r));
    EXPECT_EQ(toText(r), QStringLiteral("on"));
    const auto records = eventLogRecordsAfter(before, 100);
    // The caller sees no error, so the log is the one place where this failure shows, and it must
    // appear there once, with the line inside the class.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, QStringLiteral("Pump program"));
    const QString line = records[0].strings.join(u' ');
    EXPECT_TRUE(line.contains(QStringLiteral("Division by zero"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" line 3"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("in Class_Terminate"))) << line.toStdString();
}

}  // namespace
