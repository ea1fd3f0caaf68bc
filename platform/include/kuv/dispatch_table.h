#pragma once
// Declarative dispatch tables. One table per class lists its dispatch members
// and events; the table drives Invoke, GetIDsOfNames, the type information and
// (through the persist fields) the property persistence of the components.
//
//   const kuv::DispatchTable& CMyCtrl::staticDispatchTable() {
//       static const kuv::DispatchTable t(&Base::staticDispatchTable(), "_DMy", {
//           kuv::property<&CMyCtrl::m_nMode>(1, "Mode").help("Режим"),
//           kuv::property<&CMyCtrl::GetValue, &CMyCtrl::SetValue>(2, "Value"),
//           kuv::method<&CMyCtrl::Reset>(3, "Reset"),
//       }, {
//           kuv::event(1, "Changed", {VT_I4}),
//       });
//       return t;
//   }
#include <kuv/dispatch.h>
#include <map>
#include <memory>

namespace kuv {

class Dispatchable;

struct DispEntry {
    using Thunk = HRESULT (*)(Dispatchable*, DispParams&, Variant*);

    DISPID id = 0;
    QString name;                // dispatch-map name (GetIDsOfNames)
    QString libName;             // type-library name; empty = the map name
    QString helpText;
    bool isProperty = false;
    bool published = true;       // appears in the type information
    bool indexed = false;        // property with index arguments (accessor functions in the type information)
    VARTYPE vt = VT_EMPTY;       // property type or method result
    std::vector<VARTYPE> paramTypes;
    QStringList paramNames;
    Thunk call = nullptr;        // method call or property get
    Thunk put = nullptr;         // property put (null: read-only)

    // Persistence of a component property (the property exchange of the component base).
    QString persistName;
    Variant persistDefault;
    bool hasPersistDefault = false;

    QString typeLibName() const { return libName.isEmpty() ? name : libName; }

    DispEntry& help(const QString& h) { helpText = h; return *this; }
    DispEntry& libname(const QString& n) { libName = n; return *this; }
    DispEntry& hidden() { published = false; return *this; }
    DispEntry& params(const QStringList& names) { paramNames = names; return *this; }
    // Persisted under this name; the default is applied when the control is reset.
    DispEntry& persist(const QString& n) { persistName = n; return *this; }
    DispEntry& persist(const QString& n, const Variant& def) {
        persistName = n; persistDefault = def; hasPersistDefault = true; return *this;
    }
};

struct EventEntry {
    DISPID id = 0;
    QString name;
    std::vector<VARTYPE> paramTypes;
    QStringList paramNames;
    QString helpText;
    bool published = true;
    EventEntry& help(const QString& h) { helpText = h; return *this; }
    EventEntry& hidden() { published = false; return *this; }
    EventEntry& params(const QStringList& n) { paramNames = n; return *this; }
};

inline EventEntry event(DISPID id, const QString& name, std::vector<VARTYPE> params = {}) {
    EventEntry e;
    e.id = id;
    e.name = name;
    e.paramTypes = std::move(params);
    return e;
}

class KUV_API DispatchTable {
public:
    DispatchTable(const DispatchTable* base, const QString& interfaceName,
                  std::vector<DispEntry> own, std::vector<EventEntry> events = {});
    ~DispatchTable();
    DispatchTable(const DispatchTable&) = delete;
    DispatchTable& operator=(const DispatchTable&) = delete;

    const DispEntry* find(DISPID id) const {
        if (id >= 0 && id < kDense) return m_dense[id];
        return findSparse(id);
    }
    HRESULT idOfName(const QString& mapName, DISPID* id) const;     // case-insensitive
    const DispEntry* findByName(const QString& mapName) const;

    // Members in table order: the base's first, then the own ones (an own entry
    // with a base entry's id takes its place).
    const std::vector<const DispEntry*>& entries() const { return m_order; }
    const std::vector<EventEntry>& events() const { return m_events; }
    const EventEntry* findEvent(DISPID id) const;

    const TypeInfo& typeInfo() const { return m_typeInfo; }
    const TypeInfo& eventTypeInfo() const { return m_eventInfo; }
    const QString& interfaceName() const { return m_typeInfo.name; }

private:
    static constexpr int kDense = 1024;
    const DispEntry* findSparse(DISPID id) const;

    std::vector<std::unique_ptr<DispEntry>> m_own;
    std::vector<const DispEntry*> m_order;
    const DispEntry* m_dense[kDense] = {};
    std::map<DISPID, const DispEntry*> m_sparse;
    std::map<QString, DISPID> m_names;     // lower-cased map names
    std::vector<EventEntry> m_events;
    TypeInfo m_typeInfo;
    TypeInfo m_eventInfo;
};

class IEventSink;

// An object whose IDispatch is driven by its class's table, and which fires its
// events into one sink.
class KUV_API Dispatchable : public IDispatch {
public:
    // Connects the sink that receives the events; sourceId is how the sink knows
    // this object (a control id). Null disconnects.
    void Advise(IEventSink* sink, std::int32_t sourceId) { m_sink = sink; m_sinkId = sourceId; }
    IEventSink* eventSink() const { return m_sink; }
    std::int32_t eventSourceId() const { return m_sinkId; }

    // Fires event id with the C++ values as arguments (pointers become by-reference
    // outs that the sink may write). Does nothing without a sink.
    template <class... A>
    void fireEvent(DISPID id, A&&... a) {
        if (!m_sink) return;
        if constexpr (sizeof...(A) == 0) {
            DispParams p;
            deliverEvent(id, p);
        } else {
            Variant args[] = {toArgVariant(std::forward<A>(a))...};
            DispParams p{args, unsigned(sizeof...(A))};
            deliverEvent(id, p);
        }
    }

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result,
                   ExcepInfo* excep = nullptr) override;
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override;
    const TypeInfo* GetTypeInfo() const override { return &dispatchTable().typeInfo(); }
    HRESULT GetClassID(CLSID* out) const override;
    // The class the object was created as; set by the class factory.
    void setClassId(const CLSID& clsid) { m_classId = clsid; }

    virtual const DispatchTable& dispatchTable() const = 0;

protected:
    // Hands one event to the sink; controls override it to deliver on their thread.
    virtual void deliverEvent(DISPID id, DispParams& params);
    // Runs one table entry on the calling thread (Invoke's body; overrides of
    // Invoke that marshal onto another thread end here).
    HRESULT invokeEntry(const DispEntry& e, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep);

    const DispatchTable& table() const {
        if (!m_table) m_table = &dispatchTable();
        return *m_table;
    }

private:
    mutable const DispatchTable* m_table = nullptr;
    CLSID m_classId;
    IEventSink* m_sink = nullptr;
    std::int32_t m_sinkId = 0;
};

// Declares the table accessors in a class body.
#define KUV_DECLARE_DISPATCH()                                                   \
public:                                                                          \
    static const ::kuv::DispatchTable& staticDispatchTable();                    \
    const ::kuv::DispatchTable& dispatchTable() const override { return staticDispatchTable(); }

// ---- entry builders -----------------------------------------------------------

namespace detail {

template <auto Fn>
HRESULT methodThunk(Dispatchable* self, DispParams& p, Variant* result) {
    using C = typename MemFnTraits<decltype(Fn)>::Class;
    return callWithArgs(static_cast<C*>(self), Fn, p.args, p.count, result);
}

template <auto M>
struct MemberOf;
template <class C, class T, T C::*M>
struct MemberOf<M> { using Class = C; using Type = T; };

template <auto M>
HRESULT memberGetThunk(Dispatchable* self, DispParams& p, Variant* result) {
    using C = typename MemberOf<M>::Class;
    using T = typename MemberOf<M>::Type;
    if (p.count != 0) return DISP_E_BADPARAMCOUNT;
    if (result) *result = HolderOf<T>::toVariant(static_cast<C*>(self)->*M);
    return S_OK;
}

template <auto M, auto Notify>
HRESULT memberPutThunk(Dispatchable* self, DispParams& p, Variant*) {
    using C = typename MemberOf<M>::Class;
    using T = typename MemberOf<M>::Type;
    if (p.count != 1) return DISP_E_BADPARAMCOUNT;
    HolderOf<T> h;
    HRESULT hr = h.load(p.args[0]);
    if (FAILED(hr)) return hr;
    C* obj = static_cast<C*>(self);
    obj->*M = T(h.get());
    if constexpr (!std::is_same_v<decltype(Notify), std::nullptr_t>) {
        using NC = typename MemFnTraits<decltype(Notify)>::Class;
        (static_cast<NC*>(self)->*Notify)();
    }
    return S_OK;
}

} // namespace detail

// A method: its parameters and result come from the member function's signature.
template <auto Fn>
DispEntry method(DISPID id, const QString& name) {
    DispEntry e;
    e.id = id;
    e.name = name;
    e.isProperty = false;
    e.vt = vartypeOf<typename MemFnTraits<decltype(Fn)>::Ret>();
    e.paramTypes = paramTypesOf<decltype(Fn)>();
    e.call = &detail::methodThunk<Fn>;
    return e;
}

// A property. Either a data member (optionally with a change notification:
// property<&C::m_x, &C::OnXChanged>) or a getter/setter pair
// (property<&C::GetX, &C::SetX>; setter nullptr for read-only). Getters with
// parameters make an indexed property; its setter takes the indices, then the value.
template <auto G, auto S = nullptr>
DispEntry property(DISPID id, const QString& name) {
    DispEntry e;
    e.id = id;
    e.name = name;
    e.isProperty = true;
    if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
        using T = typename detail::MemberOf<G>::Type;
        e.vt = vartypeOf<T>();
        e.call = &detail::memberGetThunk<G>;
        e.put = &detail::memberPutThunk<G, S>;
    } else {
        using GT = MemFnTraits<decltype(G)>;
        e.vt = vartypeOf<typename GT::Ret>();
        e.paramTypes = paramTypesOf<decltype(G)>();
        e.indexed = GT::arity > 0;
        e.call = &detail::methodThunk<G>;
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) e.put = &detail::methodThunk<S>;
    }
    return e;
}

// A data-member property that cannot be written through dispatch.
template <auto M>
DispEntry readOnlyProperty(DISPID id, const QString& name) {
    DispEntry e = property<M>(id, name);
    e.put = nullptr;
    return e;
}

} // namespace kuv
