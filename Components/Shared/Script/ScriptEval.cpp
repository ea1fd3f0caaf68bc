// Eval, Execute, ExecuteGlobal and GetRef: program text compiled and run while
// the program runs, and references to its procedures.
#include "ScriptTree.h"

namespace kuv::script {

namespace {

using Args = std::span<const Variant>;

Ctx& scopeOf(BuiltinContext& bc) {
    if (!bc.scope) raise(kErrInvalidCall);
    return *bc.scope;
}

QString textOf(Args a) {
    const Variant v = plainValue(a[0]);
    if (v.vt() == VT_NULL) raise(kErrInvalidNull);
    return toText(v);
}

// An error of the text is reported at the statement that ran it. A text that runs
// text again counts as a call (its depth and the stack are bounded as calls are).
template <class F>
auto atCaller(Ctx& c, F f) {
    c.eng.enterCall();
    struct Leave {
        Engine& e;
        ~Leave() { e.leaveCall(); }
    } leave{c.eng};
    try {
        return f();
    } catch (ScriptException& x) {
        x.error().line = 0;
        x.error().column = 0;
        x.error().text.clear();
        throw;
    }
}

// Runs a text's statements; with a procedure, in its frame (the text's own slots after it).
void runText(Ctx& c, const QString& text, bool global) {
    const Procedure* scope = global ? nullptr : c.proc;
    QStringList globals, constants;
    std::unique_ptr<Unit> unit = compileUnit(c.eng, text, &globals, &constants, scope);
    Unit& u = c.eng.adopt(unit, globals, constants, false);
    const int outer = scope ? scope->slotCount : 0;
    std::vector<Variant> store(std::size_t(std::max(u.topSlots, 0)));
    std::vector<Variant*> frame(store.size());
    for (std::size_t i = 0; i < store.size(); ++i) frame[i] = int(i) < outer ? c.frame[i] : &store[i];
    Ctx inner{c.eng, frame.data(), global ? nullptr : c.proc};
    execBlock(inner, u.topLevel);
}

// A procedure called through its reference: the value member runs it with the arguments.
class ProcedureRef : public IDispatch {
public:
    ProcedureRef(Engine& eng, Procedure* p) : m_eng(eng), m_proc(p), m_life(eng.codeLife()) {}

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) override {
        if (id != DISPID_VALUE || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) return DISP_E_MEMBERNOTFOUND;
        if (m_life.expired()) return E_UNEXPECTED;   // the code was reset away
        std::vector<Variant> args(params.count);
        for (unsigned i = 0; i < params.count; ++i) args[i] = params[i].isByRef() ? params[i].deref() : params[i];
        if (m_eng.running()) {
            // inside a run its errors go on as the run's own
            Ctx top{m_eng, nullptr, nullptr};
            Variant r = m_eng.callProcedure(top, m_proc, nullptr, args);
            if (result) *result = std::move(r);
            return S_OK;
        }
        try {
            Variant r = m_eng.run(m_proc->name, args);
            if (result) *result = std::move(r);
            return S_OK;
        } catch (const ScriptException& x) {
            return toCaller(x, excep);
        }
    }
    HRESULT GetIDsOfNames(const QString&, DISPID*) override { return DISP_E_UNKNOWNNAME; }

private:
    Engine& m_eng;
    Procedure* m_proc;
    std::weak_ptr<const bool> m_life;
};

}  // namespace

Variant fnEval(BuiltinContext& bc, Args a) {
    Ctx& c = scopeOf(bc);
    const QString text = textOf(a);
    return atCaller(c, [&] {
        Unit holder;
        ExprPtr e = compileExpression(c.eng, text, holder, c.proc);
        return e->eval(c);
    });
}

Variant fnExecute(BuiltinContext& bc, Args a) {
    Ctx& c = scopeOf(bc);
    const QString text = textOf(a);
    atCaller(c, [&] { runText(c, text, false); return 0; });
    return {};
}

Variant fnExecuteGlobal(BuiltinContext& bc, Args a) {
    Ctx& c = scopeOf(bc);
    const QString text = textOf(a);
    atCaller(c, [&] { runText(c, text, true); return 0; });
    return {};
}

Variant fnGetRef(BuiltinContext& bc, Args a) {
    Ctx& c = scopeOf(bc);
    Procedure* p = c.eng.findProcedure(textOf(a).trimmed().toLower());
    if (!p) raise(kErrInvalidCall);
    return Variant(static_cast<IDispatch*>(makeObject<ProcedureRef>(c.eng, p).get()));
}

}  // namespace kuv::script
