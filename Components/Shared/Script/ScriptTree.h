#pragma once
// The nodes of the parsed program. The parser fills them; their eval/exec
// bodies are the interpreter (ScriptInterp.cpp).
#include "ScriptEngine.h"

#include <optional>

namespace kuv::script {

// Per-node cache of a member's dispatch id, keyed by the object.
struct DispCache {
    IDispatch* object = nullptr;
    const std::type_info* type = nullptr;
    DISPID id = DISPID_UNKNOWN;
    std::uint32_t byRefMask = 0;     // parameters the member takes by reference
    bool own = false;                // looked up from the object's own methods (private members too)
};

struct Literal : Expr {
    Variant value;
    explicit Literal(Variant v) : value(std::move(v)) {}
    Variant eval(Ctx&) override { return value; }
    const Variant* peek(Ctx&) override { return &value; }
};

// A name: resolved on first use (locals already by the parser).
struct NameExpr : Expr {
    // Field, Method (slot: the member) and Self (Me): names inside a class's methods
    enum Kind : std::uint8_t { Unresolved, Local, Global, Proc, Constant, BuiltinFn, Member, Implicit, Field, Method, Self };
    QString name;                 // as written
    QString key;                  // lower case
    Kind kind = Unresolved;
    bool readOnly = false;        // a constant or a registered object
    bool resultSlot = false;      // the function's own name inside it
    bool explicitOnly = false;    // Option Explicit of its unit
    bool inProcedure = false;
    int slot = -1;                // Local: frame slot; Implicit: the frame slot it falls back to
    Variant* global = nullptr;    // Global: the storage
    std::uint64_t generation = 0; // Implicit: the engine's generation it was checked at
    Procedure* proc = nullptr;
    const Builtin* builtin = nullptr;
    Variant constant;
    IDispatch* owner = nullptr;   // Member
    DISPID memberId = 0;

    Variant eval(Ctx& c) override;
    const Variant* peek(Ctx& c) override { return variable(c); }
    void assign(Ctx& c, Variant&& value, bool isSet) override;
    void callStatement(Ctx& c) override;

    // The variable's storage, or null when the name is no variable.
    Variant* variable(Ctx& c) {
        if (kind == Local) return c.frame[slot];
        if (kind == Global) return global;
        if (kind == Implicit && !explicitOnly && generation == c.eng.generation()) return c.frame[slot];
        return variableSlow(c);
    }
    Variant* variableSlow(Ctx& c);
    void resolve(Ctx& c);
};

struct ArgList {
    std::vector<ExprPtr> items;   // null item: an omitted argument
    bool parens = false;
};

// name(args): an array element, a procedure or built-in call, or an object's default member.
struct CallExpr : Expr {
    std::unique_ptr<NameExpr> target;
    ArgList args;
    DispCache cache;
    Variant eval(Ctx& c) override;
    void assign(Ctx& c, Variant&& value, bool isSet) override;
    void callStatement(Ctx& c) override;
};

// value(args) on anything else (a call's result indexed again).
struct IndexExpr : Expr {
    ExprPtr target;
    ArgList args;
    DispCache cache;
    Variant eval(Ctx& c) override;
};

// object.member(args); a null object: the With object in slot withSlot.
struct MemberExpr : Expr {
    ExprPtr object;
    int withSlot = -1;
    QString member;
    ArgList args;
    DispCache cache;
    Variant eval(Ctx& c) override;
    void assign(Ctx& c, Variant&& value, bool isSet) override;
    void callStatement(Ctx& c) override;
    IDispatch* target(Ctx& c, Variant& holder);
};

struct ParenExpr : Expr {
    ExprPtr inner;
    Variant eval(Ctx& c) override { return inner->eval(c); }
};

struct UnaryExpr : Expr {
    bool isNot = false;           // Not; else negation
    ExprPtr operand;
    Variant eval(Ctx& c) override;
};

struct BinaryExpr : Expr {
    BinaryOp op;
    ExprPtr left, right;
    bool leftLiteral = false, rightLiteral = false;   // an operand written as a constant value
    Variant eval(Ctx& c) override;
};

// A number or text written in the program (a negated number too): comparisons
// with one convert the other side to its type.
inline bool isLiteral(const Expr* e) {
    if (const auto* u = dynamic_cast<const UnaryExpr*>(e)) {
        if (u->isNot) return false;
        const auto* l = dynamic_cast<const Literal*>(u->operand.get());
        return l && l->value.vt() != VT_BSTR;
    }
    return dynamic_cast<const Literal*>(e) != nullptr;
}

struct IsExpr : Expr {
    ExprPtr left, right;
    Variant eval(Ctx& c) override;
};

// ---- statements ---------------------------------------------------------------

struct ExprStmt : Stmt {          // a call statement
    ExprPtr expr;
    Flow exec(Ctx& c) override { expr->callStatement(c); return Flow::Normal; }
};

struct AssignStmt : Stmt {
    ExprPtr target, value;
    bool isSet = false;
    Flow exec(Ctx& c) override;
};

struct DimItem {
    std::unique_ptr<NameExpr> name;
    std::vector<ExprPtr> bounds;  // upper bounds; empty with hasParens: a dynamic array
    bool hasParens = false;
};

struct DimStmt : Stmt {           // Dim with arrays, ReDim [Preserve]
    std::vector<DimItem> items;
    bool redim = false;
    bool preserve = false;
    Flow exec(Ctx& c) override;
};

struct ConstStmt : Stmt {
    std::vector<std::pair<std::unique_ptr<NameExpr>, ExprPtr>> items;
    Flow exec(Ctx& c) override;
};

struct EraseStmt : Stmt {
    std::vector<std::unique_ptr<NameExpr>> names;
    Flow exec(Ctx& c) override;
};

struct IfStmt : Stmt {
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block elseBlock;
    Flow exec(Ctx& c) override;
};

struct CaseItem {
    enum Kind : std::uint8_t { Value, Range, Compare } kind = Value;
    BinaryOp op = BinaryOp::Eq;
    ExprPtr a, b;
    bool aLiteral = false, bLiteral = false;
};

struct SelectStmt : Stmt {
    ExprPtr subject;
    bool subjectLiteral = false;
    struct Case {
        std::vector<CaseItem> items;
        Block body;
    };
    std::vector<Case> cases;
    Block elseBlock;
    bool hasElse = false;
    Flow exec(Ctx& c) override;
};

struct ForStmt : Stmt {
    std::unique_ptr<NameExpr> counter;
    ExprPtr from, to, step;
    Block body;
    Flow exec(Ctx& c) override;
};

struct ForEachStmt : Stmt {
    std::unique_ptr<NameExpr> var;
    ExprPtr collection;
    Block body;
    Flow exec(Ctx& c) override;
};

struct DoStmt : Stmt {
    enum Test : std::uint8_t { None, While, Until };
    Test preTest = None, postTest = None;
    ExprPtr preCond, postCond;
    Block body;
    Flow exec(Ctx& c) override;
};

struct ExitStmt : Stmt {
    Flow flow = Flow::ExitProc;
    Flow exec(Ctx&) override { return flow; }
};

struct WithStmt : Stmt {
    int slot = -1;
    ExprPtr object;
    Block body;
    Flow exec(Ctx& c) override;
};

struct OnErrorStmt : Stmt {
    bool resume = false;
    Flow exec(Ctx& c) override;
};

struct RandomizeStmt : Stmt {
    ExprPtr seed;
    Flow exec(Ctx& c) override;
};

}  // namespace kuv::script
