/*
 * Lets callers reach an object's members by number or name, and describes those members as type
 * information. A DispatchTable merges a class's entries with those of its base, then builds from
 * the merged list the id and name look-ups and the descriptions of members and events.
 * Dispatchable::Invoke() finds the entry for an id there, and runEntry() picks its get, call or
 * put thunk by the flags and turns exceptions into an HRESULT. Events go the other way, from
 * deliverEvent() to the one sink the object holds. A derived table points into its base's entries,
 * so the base table has to live at least as long.
 */
#include <kuv/dispatch_table.h>
#include <kuv/events.h>
#include <kuv/registry.h>

namespace kuv {

Object::~Object() = default;
// Ends the object with delete, so an object relying on this default must have been made with new.
void Object::destroy() noexcept { delete this; }

IEventSink::~IEventSink() = default;
IValueSink::~IValueSink() = default;

// No lock is counted; the request just succeeds.
HRESULT IClassFactory::LockServer(bool) { return S_OK; }

// ---- type information ----------------------------------------------------------

HRESULT TypeInfo::GetDocumentation(DISPID memid, QString* n, QString* doc) const {
    // Functions are searched before variables, and either output may be null. An indexed property
    // has its get and put under one memid; the get comes first and answers for both.
    for (const FuncDesc& f : funcs) {
        if (f.memid == memid) {
            if (n) *n = f.name;
            if (doc) *doc = f.doc;
            return S_OK;
        }
    }
    for (const VarDesc& v : vars) {
        if (v.memid == memid) {
            if (n) *n = v.name;
            if (doc) *doc = v.doc;
            return S_OK;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetIDsOfNames(const QString& n, DISPID* id) const {
    // Names match without regard to case, variables before functions. id must point to a DISPID
    // and is left alone when nothing matches.
    for (const VarDesc& v : vars)
        if (v.name.compare(n, Qt::CaseInsensitive) == 0) { *id = v.memid; return S_OK; }
    for (const FuncDesc& f : funcs)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0) { *id = f.memid; return S_OK; }
    return DISP_E_UNKNOWNNAME;
}

// The result is a C++ type name, such as "LPCOLESTR" for VT_BSTR; a type not listed gives an empty
// string.
QString typeName(VARTYPE vt) {
    switch (vt) {
    case VT_I2: return QStringLiteral("short");
    case VT_I4: return QStringLiteral("long");
    case VT_R4: return QStringLiteral("float");
    case VT_R8: return QStringLiteral("double");
    case VT_BSTR: return QStringLiteral("LPCOLESTR");
    case VT_BOOL: return QStringLiteral("VARIANT_BOOL");
    case VT_UI2: return QStringLiteral("WORD");
    case VT_UI4: return QStringLiteral("DWORD");
    case VT_I8: return QStringLiteral("LONGLONG");
    case VT_UI8: return QStringLiteral("ULONGLONG");
    case VT_INT: return QStringLiteral("int");
    case VT_UINT: return QStringLiteral("UINT");
    case VT_LPSTR: return QStringLiteral("VT_LPSTR");
    case VT_LPWSTR: return QStringLiteral("VT_LPWSTR");
    default: return QString();
    }
}

// ---- IDispatch defaults and callers ----------------------------------------------

HRESULT IDispatch::GetIDsOfNames(const QString& n, DISPID* id) {
    const TypeInfo* ti = GetTypeInfo();
    // An object without type information knows no names, so this is the same answer as for a wrong
    // name.
    if (!ti) return DISP_E_UNKNOWNNAME;
    return ti->GetIDsOfNames(n, id);
}

HRESULT IDispatch::GetClassID(CLSID*) const { return E_NOTIMPL; }

HRESULT invokeArgs(IDispatch* d, DISPID id, WORD flags, Variant* args, unsigned count, Variant* result,
                   ExcepInfo* excep) {
    if (!d) return E_POINTER;
    // The DispParams lives on this stack frame, so the callee must not keep a pointer to it after
    // returning.
    DispParams p{args, count};
    return d->Invoke(id, flags, p, result, excep);
}

namespace detail {

HRESULT coerce(const Variant& in, VARTYPE vt, Variant* out) {
    HRESULT hr = VariantChangeType(out, in, 0, vt);
    // Callers see a single code for a value that does not fit, whether the conversion failed or
    // the type was not convertible.
    if (hr == DISP_E_BADVARTYPE) return DISP_E_TYPEMISMATCH;
    return hr;
}

// A null result has two meanings, told apart by hr: S_OK for empty, null or missing values and for
// an unknown that is no IDispatch, DISP_E_TYPEMISMATCH for other types. The pointer is raw and the
// local copy ends here, so something else must hold the object while the caller uses it.
IDispatch* dispatchOf(const Variant& v, HRESULT* hr) {
    Variant d = v.isByRef() ? v.deref() : v;
    *hr = S_OK;
    if (d.vt() == VT_DISPATCH) return d.dispatch();
    if (d.vt() == VT_EMPTY || d.vt() == VT_NULL || d.isMissing()) return nullptr;
    if (d.vt() == VT_UNKNOWN) return dynamic_cast<IDispatch*>(d.unknown());
    *hr = DISP_E_TYPEMISMATCH;
    return nullptr;
}

Variant dispatchVariant(IDispatch* d) { return Variant(d); }

HRESULT storeDispatchRef(const Variant& ref, IDispatch* d) { return ref.assignThroughRef(Variant(d)); }

} // namespace detail

// ---- DispatchTable ---------------------------------------------------------------

DispatchTable::DispatchTable(const DispatchTable* base, const QString& interfaceName,
                             std::vector<DispEntry> own, std::vector<EventEntry> events) {
    m_typeInfo.name = interfaceName;
    m_eventInfo.name = interfaceName + QStringLiteral("Events");

    // Copies the pointers, not the entries: m_order goes on pointing at entries the base owns.
    // Events are copied by value.
    if (base) {
        m_order = base->m_order;
        m_events = base->m_events;
    }
    for (DispEntry& e : own) {
        // Each entry gets its own allocation, so the pointers kept in m_order stay valid while
        // m_own grows.
        m_own.push_back(std::make_unique<DispEntry>(std::move(e)));
        const DispEntry* p = m_own.back().get();
        bool replaced = false;
        for (const DispEntry*& slot : m_order) {
            // An entry with an inherited id takes over the base's place, so overriding a member
            // does not change the order; a new id goes to the end.
            if (slot->id == p->id) { slot = p; replaced = true; break; }
        }
        if (!replaced) m_order.push_back(p);
    }
    for (EventEntry& e : events) {
        bool replaced = false;
        for (EventEntry& slot : m_events) {
            if (slot.id == e.id) { slot = e; replaced = true; break; }
        }
        if (!replaced) m_events.push_back(std::move(e));
    }

    // Indexed only after the merge, so the name of a replaced base entry is no longer found unless
    // the new entry has it too. Negative and large ids go to the map, the rest straight into the
    // array.
    for (const DispEntry* e : m_order) {
        if (e->id >= 0 && e->id < kDense) m_dense[e->id] = e;
        else m_sparse[e->id] = e;
        // Stored in lower case to match idOfName(); if two entries share a name, the later one
        // wins.
        m_names[e->name.toLower()] = e->id;
    }

    auto paramsOf = [](const std::vector<VARTYPE>& types, const QStringList& names) {
        std::vector<ParamDesc> ps;
        for (std::size_t i = 0; i < types.size(); ++i) {
            ParamDesc pd;
            pd.vt = types[i];
            // Parameters without a name are numbered from 1: three types with the single name "x"
            // give x, p2 and p3.
            pd.name = i < std::size_t(names.size()) ? names[int(i)] : QStringLiteral("p%1").arg(i + 1);
            ps.push_back(pd);
        }
        return ps;
    };

    for (const DispEntry* e : m_order) {
        // Unpublished members are left out of the description only; they were indexed above and
        // can still be called.
        if (!e->published) continue;
        if (!e->isProperty) {
            FuncDesc f;
            f.memid = e->id;
            f.name = e->typeLibName();
            f.invkind = INVOKE_FUNC;
            f.retType = e->vt;
            f.params = paramsOf(e->paramTypes, e->paramNames);
            f.doc = e->helpText;
            m_typeInfo.funcs.push_back(std::move(f));
        } else if (e->indexed) {
            FuncDesc g;
            g.memid = e->id;
            g.name = e->typeLibName();
            g.invkind = INVOKE_PROPERTYGET;
            g.retType = e->vt;
            g.params = paramsOf(e->paramTypes, e->paramNames);
            g.doc = e->helpText;
            m_typeInfo.funcs.push_back(g);
            if (e->put) {
                FuncDesc p = g;
                p.invkind = INVOKE_PROPERTYPUT;
                p.retType = VT_EMPTY;
                ParamDesc value;
                value.name = QStringLiteral("newValue");
                value.vt = e->vt;
                p.params.push_back(value);
                m_typeInfo.funcs.push_back(std::move(p));
            }
        } else {
            VarDesc v;
            v.memid = e->id;
            v.name = e->typeLibName();
            v.vt = e->vt;
            v.doc = e->helpText;
            m_typeInfo.vars.push_back(std::move(v));
        }
    }
    for (const EventEntry& ev : m_events) {
        if (!ev.published) continue;
        FuncDesc f;
        f.memid = ev.id;
        f.name = ev.name;
        f.invkind = INVOKE_FUNC;
        f.params = paramsOf(ev.paramTypes, ev.paramNames);
        f.doc = ev.helpText;
        m_eventInfo.funcs.push_back(std::move(f));
    }
}

DispatchTable::~DispatchTable() = default;

const DispEntry* DispatchTable::findSparse(DISPID id) const {
    auto it = m_sparse.find(id);
    return it == m_sparse.end() ? nullptr : it->second;
}

HRESULT DispatchTable::idOfName(const QString& n, DISPID* id) const {
    auto it = m_names.find(n.toLower());
    if (it == m_names.end()) return DISP_E_UNKNOWNNAME;
    *id = it->second;
    return S_OK;
}

const DispEntry* DispatchTable::findByName(const QString& n) const {
    // id is read only after idOfName() succeeded, as a failed look-up leaves it unset.
    DISPID id;
    return SUCCEEDED(idOfName(n, &id)) ? find(id) : nullptr;
}

const EventEntry* DispatchTable::findEvent(DISPID id) const {
    for (const EventEntry& e : m_events)
        if (e.id == id) return &e;
    return nullptr;
}

// ---- Dispatchable -------------------------------------------------------------------

namespace {

// An exception out of a member: DISP_E_EXCEPTION with its text in excep; any
// other kind goes on to the caller. Apart from the call, so that the call keeps
// only the object and excep alive across it.
[[gnu::noinline, gnu::cold]] HRESULT failedCall(Dispatchable* self, ExcepInfo* excep) {
    try {
        // Rethrows the exception being handled, so this may be called only from inside a catch
        // block.
        throw;
    } catch (const DispatchException& x) {
        if (excep) {
            excep->description = x.description();
            excep->scode = x.scode();
            excep->source = self->dispatchTable().interfaceName();
        }
    } catch (const std::exception& x) {
        if (excep) {
            excep->description = QString::fromUtf8(x.what());
            excep->scode = E_FAIL;
            excep->source = self->dispatchTable().interfaceName();
        }
    }
    return DISP_E_EXCEPTION;
}

// Invoke's body, inlined into both entry points so that a call through the table
// costs one indirect call into the thunk.
[[gnu::always_inline]] inline HRESULT runEntry(Dispatchable* self, const DispEntry& e, WORD flags, DispParams& params,
                                               Variant* result, ExcepInfo* excep) {
    DispEntry::Thunk fn = e.call;
    // A put flag wins if get and put are both set. A put yields no value, so result is cleared
    // before the thunk sees it. A method ignores the put flags and needs the get or method flag to
    // run.
    if (e.isProperty && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
        fn = e.put;
        result = nullptr;
    } else if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Reached for a property without a put thunk, for instance: writing a read-only property
    // reports that there is no such member.
    if (!fn) return DISP_E_MEMBERNOTFOUND;
    try {
        return fn(self, params, result);
    } catch (...) {
        return failedCall(self, excep);
    }
}

// Ids the table keeps in its dense part (the rest: a search).
constexpr DISPID kDenseIds = 1024;

} // namespace

HRESULT Dispatchable::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    // The first call (the table not yet taken) and sparse ids go the long way, so that
    // the usual call makes no other call before the member's.
    const DispatchTable* t = m_table;
    if (!t || id < 0 || id >= kDenseIds) [[unlikely]]
        return [](Dispatchable* self, DISPID id, WORD flags, DispParams& params, Variant* result,
                  ExcepInfo* excep) __attribute__((noinline)) {
            const DispEntry* e = self->table().find(id);
            if (!e) return DISP_E_MEMBERNOTFOUND;
            return runEntry(self, *e, flags, params, result, excep);
        }(this, id, flags, params, result, excep);
    const DispEntry* e = t->find(id);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    return runEntry(this, *e, flags, params, result, excep);
}

// For a caller that already has the entry and can skip the look-up. The thunk is run on this
// object, so e must come from its own table.
HRESULT Dispatchable::invokeEntry(const DispEntry& e, WORD flags, DispParams& params, Variant* result,
                                  ExcepInfo* excep) {
    return runEntry(this, e, flags, params, result, excep);
}

HRESULT Dispatchable::GetIDsOfNames(const QString& n, DISPID* id) {
    if (!id) return E_POINTER;
    return dispatchTable().idOfName(n, id);
}

} // namespace kuv

namespace kuv {
void Dispatchable::deliverEvent(DISPID id, DispParams& params) {
    // Without a sink the event is dropped. m_sinkId goes along so that one sink can tell several
    // senders apart.
    if (m_sink) m_sink->OnEvent(m_sinkId, id, params);
}
} // namespace kuv

namespace kuv {
HRESULT Dispatchable::GetClassID(CLSID* out) const {
    if (!out) return E_POINTER;
    // A null class id means none was set on this object, which is reported as not implemented
    // rather than as a null id.
    if (m_classId.isNull()) return E_NOTIMPL;
    *out = m_classId;
    return S_OK;
}
} // namespace kuv
