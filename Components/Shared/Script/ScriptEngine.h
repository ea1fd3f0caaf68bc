#pragma once
// The engine behind CScriptControl: the tree the parser builds and the
// interpreter that walks it. Internal to the script library.
#include "ScriptValues.h"

#include <kuv/dispatch.h>
#include <kuv/object.h>
#include <kuv/variant.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kuv::script {

class Engine;
struct Procedure;
struct ClassDef;
class ClassObject;

// Run-time state of one procedure call (or of a unit's top-level code).
struct Ctx {
    Engine& eng;
    Variant** frame;          // locals: each points at its storage or at the caller's variable
    Procedure* proc;          // null for top-level code
    bool resumeNext = false;  // On Error Resume Next is in force
    ClassObject* self = nullptr;  // the object of a class's method (Me)
};

enum class Flow : std::uint8_t { Normal, ExitDo, ExitFor, ExitProc };

struct Expr {
    int line = 0;
    int column = 0;
    int height = 1;           // tree height below and including this node (bounded by the parser)
    virtual ~Expr() = default;
    virtual Variant eval(Ctx& c) = 0;
    // The variable's own storage when the expression is a plain variable (no side effects).
    virtual const Variant* peek(Ctx&) { return nullptr; }
    // Stores a value (Let, or Set when isSet); 501 for what cannot be assigned.
    virtual void assign(Ctx& c, Variant&& value, bool isSet);
    // Runs the expression as a call statement (the result is dropped).
    virtual void callStatement(Ctx& c) { eval(c); }
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
    int line = 0;
    int column = 0;
    virtual ~Stmt() = default;
    virtual Flow exec(Ctx& c) = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Procedure {
    QString name;             // as written
    bool isFunction = false;
    int line = 0;
    std::vector<bool> byRef;  // one per parameter
    int slotCount = 0;        // parameters first, then the result, locals and hidden frame
    int resultSlot = -1;
    bool inClass = false;     // a method of a class: runs with its object
    Block body;
    QHash<QString, int> localSlots;     // declared locals by lower-case name (Eval, Execute)
    QHash<QString, int> implicitSlots;  // names used without Dim
};

// One AddCode text: its procedures and its top-level code.
struct Unit {
    std::vector<std::unique_ptr<Procedure>> procedures;
    Block topLevel;
    std::vector<std::shared_ptr<ClassDef>> classes;
    int topSlots = 0;
    bool optionExplicit = false;
};

// The Err object of the language.
class ErrObject : public IDispatch {
public:
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) override;
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override;
    void set(const ScriptError& e) {
        m_number = e.number;
        m_description = e.description;
        m_source = e.source;
    }
    void clear() {
        m_number = 0;
        m_description.clear();
        m_source.clear();
    }
    std::int32_t number() const { return m_number; }

private:
    std::int32_t m_number = 0;
    QString m_description;
    QString m_source;
};

class Engine {
public:
    Engine();
    ~Engine();

    void reset();
    void addObject(const QString& name, IDispatch* object, bool addMembers);
    // These throw ScriptException with line, source and number filled in.
    void addCode(const QString& code);
    // Registers a compiled unit's procedures and names; the engine takes the unit when asked
    // to keep it or when it has procedures (else it stays with the caller).
    Unit& adopt(std::unique_ptr<Unit>& unit, const QStringList& globals, const QStringList& constants, bool keep);
    // Alive while the code added since the last reset is (references to its procedures check it).
    std::weak_ptr<const bool> codeLife() const { return m_codeLife; }
    Variant run(const QString& name, std::span<const Variant> args);
    Variant evalText(const QString& expression);

    bool global(const QString& name, Variant* value) const;
    bool hasProcedure(const QString& name) const;
    bool running() const { return m_runDepth > 0; }

    // ---- used by the tree ----
    struct GlobalSlot {
        Variant value;
        bool readOnly = false;
    };
    int findGlobal(const QString& lowerName) const { return m_globalIndex.value(lowerName, -1); }
    int addGlobal(const QString& lowerName, bool readOnly);
    GlobalSlot& globalSlot(int index) { return m_globals[std::size_t(index)]; }
    Procedure* findProcedure(const QString& lowerName) const { return m_procs.value(lowerName, nullptr); }
    // An object registered with addMembers that knows the name.
    IDispatch* memberOwner(const QString& name, DISPID* id) const;

    std::uint64_t generation() const { return m_generation; }
    BuiltinContext& builtinContext() { return m_builtins; }
    ErrObject& err() { return *m_err; }

    // Statement boundary: interrupt, budget, time-out and stop requests (every so many
    // statements; a long run on the GUI thread lets the windows answer meanwhile).
    void tick() {
        if (m_interrupt.load(std::memory_order_relaxed) || --m_countdown <= 0) slowTick();
    }
    void slowTick();
    // For a method that waits inside a run: true when the run is to end (it then ends at its
    // next statement).
    bool stopDue();
    void enterCall();
    void leaveCall() { --m_depth; }
    void checkStack();        // deep expressions and calls: keeps the C++ stack safe

    Variant callProcedure(Ctx& caller, Procedure* p, std::vector<ExprPtr>* args, std::span<const Variant> values,
                          ClassObject* self = nullptr);

    // Classes of the code (ScriptClass.cpp).
    ClassDef* findClass(const QString& lowerName) const;
    // A method of an object outside the statements (Class_Terminate when the last reference goes).
    void runMethod(Procedure* p, ClassObject* self);
    // Ends the code's objects (Class_Terminate) while the code is still there.
    void releaseObjects();
    QHash<QString, std::shared_ptr<ClassDef>> m_classes;
    // Where an error goes that no statement can take (one in Class_Terminate).
    std::function<void(const ScriptError&)> m_lostError;

    // Why the last run ended with kErrTimeout.
    enum class StopCause : std::uint8_t { None, Interrupt, Request, TimeOut, Budget };
    StopCause m_stopCause = StopCause::None;

    // Settings.
    std::atomic<bool> m_interrupt{false};
    int m_timeoutMs = 0;
    std::int64_t m_budget = 0;
    HWND m_owner = 0;

private:
    void beginRun();
    void endRun();
    void runTopLevel(Unit& unit);

    std::deque<GlobalSlot> m_globals;
    QHash<QString, int> m_globalIndex;
    QHash<QString, Procedure*> m_procs;
    std::vector<std::unique_ptr<Unit>> m_units;
    std::vector<ComPtr<IDispatch>> m_memberObjects;
    std::uint64_t m_generation = 1;
    BuiltinContext m_builtins;
    ComPtr<ErrObject> m_err;
    std::shared_ptr<const bool> m_codeLife;

    int m_runDepth = 0;
    int m_depth = 0;
    int m_countdown = 0;
    int m_chunk = 1024;
    std::int64_t m_stepsLeft = 0;
    std::uint64_t m_deadline = 0;
    std::uint64_t m_stopMark = 0;     // stop requests before the run began
    std::uint64_t m_nextAnswer = 0;   // when the windows are let answer next
    std::uintptr_t m_stackLimit = 0;
};

// Compiles a text into a unit (throws ScriptException: a compile error with line and text).
// With a scope, the procedure's locals are seen (its frame comes first in the unit's frame).
std::unique_ptr<Unit> compileUnit(Engine& eng, const QString& code, QStringList* newGlobals,
                                  QStringList* newConstants, const Procedure* scope = nullptr);
// Compiles one expression.
ExprPtr compileExpression(Engine& eng, const QString& text, Unit& holder, const Procedure* scope = nullptr);

// Runs a block: the statement loop with its error handling.
Flow execBlock(Ctx& c, const Block& block);

// An object's default value where the language needs a value.
Variant valueOf(Variant v);
void resolveInPlace(Variant& v);

[[noreturn]] void raiseError(std::int32_t number, const QString& description = {});

inline const QString& runtimeSource() {
    static const QString s = QStringLiteral("Microsoft VBScript runtime error");
    return s;
}
inline const QString& compileSource() {
    static const QString s = QStringLiteral("Microsoft VBScript compilation error");
    return s;
}

}  // namespace kuv::script
