// Objects of the program's classes: members by dispatch id, Class_Initialize and
// Class_Terminate, and their end with the engine's code.
#include "ScriptClass.h"

#include <algorithm>

namespace kuv::script {

namespace {

constexpr std::int32_t kErrClassNotDefined = 506;

// Puts a value into a variable under the rules of the two assignment forms. A by-reference value
// is followed first. Set insists on an object, while a plain assignment replaces an object with
// what valueOf gives for it, so only Set leaves the object itself in dst.
void storeInto(Variant& dst, Variant value, bool isSet) {
    if (value.isByRef()) value = value.deref();
    if (isSet) {
        if (value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) raiseError(kErrObjectRequired);
    } else if (value.vt() == VT_DISPATCH) {
        value = valueOf(std::move(value));
    }
    Variant old = std::move(dst);   // an object that ends here sees the variable's new value
    dst = std::move(value);
}

// The element of an array variable an index list names; null when the list does not fit.
Variant* elementOf(Variant& v, std::span<const Variant> index) {
    // Null means that v is no array of variants and leaves the choice to the caller. An index list
    // that does not fit such an array raises the subscript error instead.
    if (!v.isArray() || v.array()->elementType() != VT_VARIANT) return nullptr;
    std::vector<std::int32_t> idx;
    for (const Variant& i : index) idx.push_back(toLong(valueOf(i.isByRef() ? i.deref() : i)));
    SafeArray& arr = *v.array();
    if (idx.size() != arr.dims()) raiseError(kErrSubscript);
    const long flat = arr.flatIndex(idx);
    // A negative position means that some index is outside its bounds, so the element storage is
    // not touched.
    if (flat < 0) raiseError(kErrSubscript);
    return &arr.variants()[flat];
}

}  // namespace

// Gives each new object its own storage. Plain fields start Empty; array fields are allocated here
// with lower bound 0, so bounds {3, 4} make 12 elements. An array declared without bounds gets one
// dimension of no elements, so an index on it is a subscript error and not a call with wrong
// arguments.
ClassObject::ClassObject(std::shared_ptr<ClassDef> def) : m_def(std::move(def)) {
    m_fields.resize(std::size_t(m_def->fieldCount));
    for (const ClassDef::Member& m : m_def->members) {
        if (m.field < 0 || !m.isArray) continue;
        std::vector<SafeArray::Bound> b;
        for (std::uint32_t count : m.bounds) b.push_back({count, 0});
        if (b.empty()) b.push_back({0, 0});
        m_fields[std::size_t(m.field)] = Variant(SafeArray(VT_VARIANT, std::move(b)));
    }
    // The list's size before the push is the position this object gets, which the destructor needs
    // to find its entry without a search.
    m_live = m_def->live.size();
    m_def->live.push_back(this);
}

ClassObject::~ClassObject() {
    auto& live = m_def->live;
    // The last object takes the freed place and learns its new position; with A, B, C in the list
    // and A going, C moves to place 0 and the list is C, B. For the last object itself both writes
    // change nothing. The order of the list is therefore not the order of creation.
    live[m_live] = live.back();
    live[m_live]->m_live = m_live;
    live.pop_back();
}

// Objects go one after another, not one inside the other: a long chain of objects
// that hold each other ends without going deep into the C++ stack.
static thread_local std::vector<ClassObject*> tGoing;
static thread_local bool tDraining = false;

void ClassObject::destroy() noexcept {
    tGoing.push_back(this);
    // A nested call, made while another object's fields are being released, only queues its
    // object; the outermost call on this thread does the work in its loop.
    if (tDraining) return;
    tDraining = true;
    while (!tGoing.empty()) {
        ClassObject* o = tGoing.back();
        // Taken off before finish runs, because finish can put further objects, or this same one,
        // at the back of the list.
        tGoing.pop_back();
        o->finish();
    }
    tDraining = false;
}

// Ends an object in up to two passes. The first runs Class_Terminate and gives the reference back;
// if nobody kept the object, it is queued again and the second pass, seeing m_terminated, goes to
// the base class. An object that Class_Terminate stored somewhere lives on, and its later end does
// not run the method again.
void ClassObject::finish() noexcept {
    if (!m_terminated) {
        m_terminated = true;
        if (m_def->eng && m_def->terminate) {
            // The count has run out by now; this reference keeps the object alive while its own
            // method uses it, and stops releases inside the method from ending it early.
            AddRef();
            try {
                m_def->eng->runMethod(m_def->terminate, this);
            } catch (const ScriptException& x) {
                // an error of Class_Terminate ends only Class_Terminate; the log has it
                if (m_def->eng && m_def->eng->m_lostError) m_def->eng->m_lostError(x.error());
            }
            Release();   // comes back here through destroy unless the object was kept
            return;
        }
    }
    Object::destroy();
}

void ClassObject::clearFields() {
    std::vector<Variant> gone;
    // The values are moved out before they are released, so an object that ends here and reaches
    // back to this one finds a full set of Empty fields, not a vector being cleared.
    gone.swap(m_fields);
    m_fields.resize(gone.size());
    gone.clear();
}

HRESULT ClassObject::idOfName(const QString& name, bool withPrivate, DISPID* id) const {
    // Ids start at 1, the member at index 0 having id 1, because id 0 is DISPID_VALUE and stands
    // for the default member. A private member gives the same answer as an unknown name.
    const auto it = m_def->index.constFind(name.toLower());
    if (it == m_def->index.constEnd() || (!withPrivate && !m_def->members[std::size_t(it.value())].isPublic))
        return DISP_E_UNKNOWNNAME;
    *id = DISPID(it.value() + 1);
    return S_OK;
}

HRESULT ClassObject::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    try {
        return invokeDirect(id, flags, params, result);
    } catch (const ScriptException& x) {
        return toCaller(x, excep);
    }
}

// Serves a call by id with arguments already evaluated. Variables are read or written in place,
// with any arguments taken as array indexes; other members run the procedure that fits the flags.
// Script errors leave as exceptions, which Invoke turns into an HRESULT.
HRESULT ClassObject::invokeDirect(DISPID id, WORD flags, DispParams& params, Variant* result) {
    ClassDef& d = *m_def;
    // The engine clears this pointer when it lets its code go; an object still held from outside
    // then refuses calls, since its procedures can no longer run.
    if (!d.eng) return E_UNEXPECTED;
    // A class without a default member has -1 here, which the range check below turns into member
    // not found.
    const int m = id == DISPID_VALUE ? d.defaultMember : int(id) - 1;
    if (m < 0 || m >= int(d.members.size())) return DISP_E_MEMBERNOTFOUND;
    const ClassDef::Member& mem = d.members[std::size_t(m)];
    const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const bool isSet = flags & DISPATCH_PROPERTYPUTREF;
    // The called code may drop the last outside reference to this object; this one keeps it and
    // its fields in place until the call returns.
    ComPtr<ClassObject> keep(this);
    const std::span<const Variant> args(params.args, params.count);
    if (mem.field >= 0) {
        Variant& f = field(mem.field);
        if (isPut && mem.isConst)
            raiseError(kErrIllegalAssign, standardDescription(kErrIllegalAssign) + QStringLiteral(": '") + mem.name + u'\'');
        if (isPut) {
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            // The new value is the last argument and the indexes stand before it: obj.a(1, 2) = 5
            // arrives as 1, 2, 5, and the first two pick the element.
            Variant* dst = args.size() == 1 ? &f : elementOf(f, args.first(args.size() - 1));
            if (!dst) return DISP_E_BADPARAMCOUNT;
            storeInto(*dst, args.back(), isSet);
            return S_OK;
        }
        Variant* src = args.empty() ? &f : elementOf(f, args);
        if (!src) {
            if (f.vt() != VT_DISPATCH) return DISP_E_BADPARAMCOUNT;
            // obj.field(i) with an object in the field: that object's default member
            if (!f.dispatch()) raiseError(kErrObjectNotSet);
            return invokeAny(f.dispatch(), DISPID_VALUE, flags, params, result, nullptr);
        }
        if (result) *result = *src;
        return S_OK;
    }
    Procedure* p = nullptr;
    // A Sub or Function cannot be assigned to, so a put on it finds no procedure and ends as
    // member not found.
    if (mem.method) p = isPut ? nullptr : mem.method;
    else if (isPut) p = isSet ? mem.set : mem.let;
    else p = mem.get;
    if (!p) return DISP_E_MEMBERNOTFOUND;
    Ctx top{*d.eng, nullptr, nullptr};
    Variant r = d.eng->callProcedure(top, p, nullptr, args, this);
    if (result) *result = std::move(r);
    return S_OK;
}

Variant ClassObject::get(Ctx& c, int member, std::vector<ExprPtr>* args) {
    const ClassDef::Member& mem = m_def->members[std::size_t(member)];
    Procedure* p = mem.method ? mem.method : mem.get;
    if (!p) raiseError(kErrNoSuchMember, standardDescription(kErrNoSuchMember) + QStringLiteral(": '") + mem.name + u'\'');
    ComPtr<ClassObject> keep(this);
    return c.eng.callProcedure(c, p, args, {}, this);
}

void ClassObject::put(Ctx& c, int member, std::vector<ExprPtr>* args, Variant&& value, bool isSet) {
    const ClassDef::Member& mem = m_def->members[std::size_t(member)];
    // Set prefers Property Set and falls back to Property Let; a plain assignment looks only at
    // Property Let.
    Procedure* p = isSet && mem.set ? mem.set : mem.let;
    if (!p || mem.method) raiseError(kErrIllegalAssign, standardDescription(kErrIllegalAssign) + QStringLiteral(": '") + mem.name + u'\'');
    if (!isSet && value.vt() == VT_DISPATCH) value = valueOf(std::move(value));
    std::vector<Variant> values;
    if (args) {
        // An argument left out between commas has no expression and is passed on as missing, so
        // the later ones keep their positions.
        for (ExprPtr& a : *args) values.push_back(a ? a->eval(c) : Variant::missing());
    }
    values.push_back(std::move(value));
    ComPtr<ClassObject> keep(this);
    c.eng.callProcedure(c, p, nullptr, values, this);
}

Variant NewExpr::eval(Ctx& c) {
    const auto it = c.eng.m_classes.constFind(key);
    if (it == c.eng.m_classes.constEnd())
        raiseError(kErrClassNotDefined, QStringLiteral("Class not defined: '") + name + u'\'');
    ComPtr<ClassObject> obj = makeObject<ClassObject>(it.value());
    // The constants are filled in before Class_Initialize runs, so that method can already read
    // them.
    for (const auto& [f, value] : it.value()->constants) obj->field(f) = valueOf(value->eval(c));
    if (Procedure* init = it.value()->initialize) {
        try {
            c.eng.callProcedure(c, init, nullptr, {}, obj.get());
        } catch (...) {
            obj->m_terminated = true;   // never initialized: no Class_Terminate
            throw;
        }
    }
    return Variant(static_cast<IDispatch*>(obj.get()));
}

// ---- the engine's side ---------------------------------------------------------

ClassDef* Engine::findClass(const QString& lowerName) const { return m_classes.value(lowerName).get(); }

// Runs a method as a run of its own only when none is in progress. Inside a run, as when an
// assignment ends an object, it belongs to that run and beginRun is not called again. End closes
// an own run on an exception too.
void Engine::runMethod(Procedure* p, ClassObject* self) {
    const bool outside = m_runDepth == 0;
    if (outside) beginRun();
    struct End {
        Engine& e;
        bool outside;
        ~End() {
            if (outside) e.endRun();
        }
    } end{*this, outside};
    Ctx top{*this, nullptr, nullptr};
    callProcedure(top, p, nullptr, {}, self);
}

void Engine::releaseObjects() {
    if (m_classes.isEmpty()) return;
    // the program's variables in their order, while the code is still there
    for (std::size_t i = 0; i < m_globals.size(); ++i) {
        if (m_globals[i].readOnly) continue;
        Variant& v = m_globals[i].value;
        if (v.vt() != VT_DISPATCH && !v.isArray()) continue;
        // The copy holds the object while the variable is emptied, so a Class_Terminate started by
        // the next clear finds the global already Empty.
        Variant gone = v;
        v.clear();
        gone.clear();
    }
    // what is left (objects that hold each other): Class_Terminate, then their variables go
    std::vector<ComPtr<ClassObject>> left;
    // References are collected first because the methods run below can create and end objects,
    // which changes the live lists.
    for (const std::shared_ptr<ClassDef>& def : std::as_const(m_classes))
        for (ClassObject* o : def->live) left.emplace_back(o);
    for (ComPtr<ClassObject>& o : left) {
        if (o->m_terminated) continue;
        // Set before the method runs, and also for classes without one, so the final release does
        // not start Class_Terminate a second time.
        o->m_terminated = true;
        if (!o->def().terminate) continue;
        try {
            runMethod(o->def().terminate, o.get());
        } catch (const ScriptException& x) {
            if (m_lostError) m_lostError(x.error());
        }
    }
    // From here finish runs no more script code and invokeDirect refuses calls. This has to come
    // before the fields are cleared, as that ends further objects.
    for (const std::shared_ptr<ClassDef>& def : std::as_const(m_classes)) def->eng = nullptr;
    // Emptying the fields breaks the circles of references; only then can dropping the references
    // in left end those objects.
    for (ComPtr<ClassObject>& o : left) o->clearFields();
    left.clear();
    m_classes.clear();
}

}  // namespace kuv::script
