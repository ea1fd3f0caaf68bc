// The engine's state: globals, procedures, registered objects and the Err object.
#include "ScriptClass.h"

namespace kuv::script {

namespace {

enum ErrMember : DISPID { kNumber = 0, kDescription = 1, kSource = 2, kRaise = 3, kClear = 4, kHelpFile = 5,
                          kHelpContext = 6 };

}  // namespace

// The position of a name in the table is its DISPID, so the table must keep the order of
// ErrMember. "raise" matches index 3 whatever its case, and Invoke then sees kRaise.
HRESULT ErrObject::GetIDsOfNames(const QString& name, DISPID* id) {
    static const char* const names[] = {"Number", "Description", "Source", "Raise", "Clear", "HelpFile",
                                        "HelpContext"};
    for (DISPID i = 0; i < DISPID(std::size(names)); ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            *id = i;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

// Serves reads, writes and the two methods through one switch. The conversions of arguments can
// throw ScriptException; the catch at the end turns that into an HRESULT with the details in
// excep, so the error reaches a dispatch caller in the usual form.
HRESULT ErrObject::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    auto arg = [&](unsigned i) { return params[i].isByRef() ? params[i].deref() : params[i]; };
    try {
        switch (id) {
        case kNumber:
            if (put) {
                if (params.count != 1) return DISP_E_BADPARAMCOUNT;
                m_number = toLong(valueOf(arg(0)));
                return S_OK;
            }
            if (params.count) return DISP_E_BADPARAMCOUNT;
            if (result) *result = Variant(m_number);
            return S_OK;
        case kDescription:
        case kSource:
            if (put) {
                if (params.count != 1) return DISP_E_BADPARAMCOUNT;
                (id == kDescription ? m_description : m_source) = toText(valueOf(arg(0)));
                return S_OK;
            }
            if (params.count) return DISP_E_BADPARAMCOUNT;
            if (result) *result = Variant(id == kDescription ? m_description : m_source);
            return S_OK;
        case kHelpFile:
        case kHelpContext:
            // Writes to these two are accepted and dropped; reads give an empty string and 0.
            if (put) return S_OK;
            if (result) *result = id == kHelpFile ? Variant(QString()) : Variant(std::int32_t(0));
            return S_OK;
        case kClear:
            if (put) return DISP_E_MEMBERNOTFOUND;
            clear();
            if (result) result->clear();
            return S_OK;
        case kRaise: {
            if (put) return DISP_E_MEMBERNOTFOUND;
            if (params.count < 1 || params.count > 5) return DISP_E_BADPARAMCOUNT;
            const std::int32_t n = toLong(valueOf(arg(0)));
            if (n == 0) return DISP_E_EXCEPTION;
            QString source = params.count > 1 && !arg(1).isMissing() ? toText(valueOf(arg(1))) : QString();
            QString description = params.count > 2 && !arg(2).isMissing() ? toText(valueOf(arg(2))) : QString();
            // Empty texts get defaults: the run-time source, then the standard description for 1
            // to 65535, then a general text. Err.Raise 11 thus takes the standard text of error
            // 11.
            if (source.isEmpty()) source = runtimeSource();
            if (description.isEmpty() && n > 0 && n < 65536) description = standardDescription(n);
            if (description.isEmpty()) description = QStringLiteral("Unknown runtime error");
            m_number = n;
            m_source = source;
            m_description = description;
            if (excep) {
                // Numbers from 1 to 65535 are packed by scriptHresult; a number outside that range
                // goes out unchanged as the SCODE.
                excep->scode = n > 0 && n < 65536 ? scriptHresult(n) : SCODE(n);
                excep->source = source;
                excep->description = description;
            }
            return DISP_E_EXCEPTION;
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    } catch (const ScriptException& x) {
        return toCaller(x, excep);
    }
}


Engine::Engine() { reset(); }

Engine::~Engine() { releaseObjects(); }

// Objects end first, while the procedures their Class_Terminate may run still exist.
void Engine::reset() {
    releaseObjects();
    // procedures and trees go after the globals that may hold objects of the code's making
    m_globals.clear();
    m_globalIndex.clear();
    m_procs.clear();
    m_units.clear();
    m_memberObjects.clear();
    // Replacing the token expires the weak pointers that procedure references hold. ProcedureRef
    // tests its pointer before touching its Procedure, which the lines above have freed.
    m_codeLife = std::make_shared<const bool>(true);
    ++m_generation;
    m_builtins = BuiltinContext{};
    m_builtins.owner = m_owner;
    m_interrupt.store(false);
    m_err = makeObject<ErrObject>();
    const int e = addGlobal(QStringLiteral("err"), true);
    m_globals[std::size_t(e)].value = Variant(static_cast<IDispatch*>(m_err.get()));
}

// Returns the existing slot when the name is known, leaving its value and its readOnly flag alone;
// callers that need the flag set it themselves. Slots live in a deque because NameExpr keeps
// pointers to them, and push_back does not move deque elements.
int Engine::addGlobal(const QString& lowerName, bool readOnly) {
    auto it = m_globalIndex.find(lowerName);
    if (it != m_globalIndex.end()) return it.value();
    const int index = int(m_globals.size());
    m_globals.push_back(GlobalSlot{Variant(), readOnly});
    m_globalIndex.insert(lowerName, index);
    // A new generation makes names taken as implicit locals look themselves up again, since one of
    // them may now be this global.
    ++m_generation;
    return index;
}

// Objects are asked in the order they were added, so the first one that knows a name hides later
// ones.
IDispatch* Engine::memberOwner(const QString& name, DISPID* id) const {
    for (const ComPtr<IDispatch>& o : m_memberObjects)
        if (SUCCEEDED(o->GetIDsOfNames(name, id))) return o.get();
    return nullptr;
}

// Registering a name again replaces the object in its slot, but the name of a procedure is
// refused, as is an empty one.
void Engine::addObject(const QString& name, IDispatch* object, bool addMembers) {
    const QString key = name.toLower();
    if (key.isEmpty() || m_procs.contains(key)) raiseError(kErrNameRedefined);
    const int g = addGlobal(key, true);
    m_globals[std::size_t(g)].readOnly = true;
    m_globals[std::size_t(g)].value = Variant(object);
    if (addMembers && object) m_memberObjects.emplace_back(object);
    ++m_generation;
}

// A text that fails to compile throws before adopt is reached. Procedures are registered before
// the top-level code runs, so that code can call them.
void Engine::addCode(const QString& code) {
    QStringList globals, constants;
    std::unique_ptr<Unit> unit = compileUnit(*this, code, &globals, &constants);
    runTopLevel(adopt(unit, globals, constants, true));
}

Unit& Engine::adopt(std::unique_ptr<Unit>& unit, const QStringList& globals, const QStringList& constants,
                    bool keep) {
    // The map holds bare pointers into the unit, so a unit with procedures has to be kept below. A
    // later procedure of the same name replaces the earlier entry.
    for (const std::unique_ptr<Procedure>& p : unit->procedures) m_procs.insert(p->name.toLower(), p.get());
    for (const std::shared_ptr<ClassDef>& k : unit->classes) {
        k->eng = this;
        m_classes.insert(k->name.toLower(), k);
    }
    for (const QString& g : globals) addGlobal(g, false);
    for (const QString& k : constants) m_globals[std::size_t(addGlobal(k, true))].readOnly = true;
    ++m_generation;
    // The reference is taken before the move; it stays good because moving a unique_ptr does not
    // move the object it points to.
    Unit& u = *unit;
    if (keep || !unit->procedures.empty()) m_units.push_back(std::move(unit));
    return u;
}

// value may be null when the caller asks just whether the name exists.
bool Engine::global(const QString& name, Variant* value) const {
    const int g = findGlobal(name.toLower());
    if (g < 0) return false;
    if (value) *value = m_globals[std::size_t(g)].value;
    return true;
}

bool Engine::hasProcedure(const QString& name) const { return m_procs.contains(name.toLower()); }

}  // namespace kuv::script
