// The tree-walking interpreter of the script language.
#include "ScriptClass.h"
#include "ScriptDictionary.h"
#include "ScriptTree.h"

#include <kuv/oletime.h>
#include <kuv/window.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::script {

namespace {

// Procedure calls and texts run by Eval or Execute count together towards this depth; enterCall
// refuses the next one with kErrOutOfStack.
constexpr int kMaxCallDepth = 1000;
// 4,194,304 elements over all dimensions together; makeArray refuses more.
constexpr std::uint32_t kMaxArrayElements = 4u * 1024u * 1024u;
// Up to this many arguments or slots sit in arrays on the C++ stack; larger calls allocate theirs
// on the heap.
constexpr int kInlineSlots = 8;

QString quoted(const QString& standard, const QString& name) {
    return standard + QStringLiteral(": '") + name + QLatin1Char('\'');
}

[[noreturn]] void raiseNamed(std::int32_t number, const QString& name) {
    raiseError(number, quoted(standardDescription(number), name));
}

// Stores a value into a variable: Set takes an object, Let takes an object's default value.
void storeValue(Variant& dst, Variant&& value, bool isSet) {
    // Set takes the object itself and refuses plain values. A Let of an object stores its default
    // value instead, which may run code of that object.
    if (isSet) {
        if (value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) raiseError(kErrObjectRequired);
    } else if (value.vt() == VT_DISPATCH) {
        value = valueOf(std::move(value));
    }
    if (dst.vt() == VT_DISPATCH) {
        // the old object may end here (Class_Terminate): only once the variable holds the new value
        Variant old = std::move(dst);
        dst = std::move(value);
        return;
    }
    dst = std::move(value);
}

// Null is not singled out here but goes to conditionValue, unlike in truthy. If and Do use this
// one, Select Case the other.
bool isTrue(const Variant& v) {
    if (v.vt() == VT_BOOL) return v.boolVal() != 0;
    return conditionValue(v);
}

bool truthy(const Variant& v) {   // comparison results: Null counts as false
    if (v.vt() == VT_BOOL) return v.boolVal() != 0;
    if (v.vt() == VT_NULL) return false;
    return conditionValue(v);
}

// The comparisons of two numbers of one C type; false for another operator.
template <class T>
inline bool fastCompare(BinaryOp op, T x, T y, Variant& out) {
    switch (op) {
    case BinaryOp::Eq: out = Variant(x == y); return true;
    case BinaryOp::Ne: out = Variant(x != y); return true;
    case BinaryOp::Lt: out = Variant(x < y); return true;
    case BinaryOp::Gt: out = Variant(x > y); return true;
    case BinaryOp::Le: out = Variant(x <= y); return true;
    case BinaryOp::Ge: out = Variant(x >= y); return true;
    default: return false;
    }
}

// Fast paths of the operators for Integer, Long and Double operands; the
// results follow the same promotion rules as binaryOp.
inline bool fastBinary(BinaryOp op, const Variant& a, const Variant& b, Variant& out) {
    const VARTYPE ta = a.vt(), tb = b.vt();
    const bool ia = ta == VT_I2 || ta == VT_I4, ib = tb == VT_I2 || tb == VT_I4;
    // Two whole operands are worked out in 64 bits. The largest product of two Longs has a size of
    // 2^62, so the sum, difference or product cannot overflow before its type is chosen below.
    if (ia && ib) {
        const std::int64_t x = ta == VT_I2 ? a.i2() : a.i4();
        const std::int64_t y = tb == VT_I2 ? b.i2() : b.i4();
        const bool small = ta == VT_I2 && tb == VT_I2;
        std::int64_t r;
        switch (op) {
        case BinaryOp::Add: r = x + y; break;
        case BinaryOp::Sub: r = x - y; break;
        case BinaryOp::Mul: r = x * y; break;
        default: return fastCompare(op, x, y, out);
        }
        // The result takes the smallest fitting type, but Integer only if both operands were
        // Integer. 300 * 200 of two Integers gives 60000 as a Long; 100000 * 100000 of two Longs
        // gives 10000000000 as a Double.
        if (small && r >= -32768 && r <= 32767) out = Variant(std::int16_t(r));
        else if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
            out = Variant(std::int32_t(r));
        else out = Variant(double(r));
        return true;
    }
    const bool da = ta == VT_R8 || ia, db = tb == VT_R8 || ib;
    // At least one side is a Double here and the other may be whole: Integer 2 + Double 0.5 gives
    // Double 2.5.
    if (da && db && (ta == VT_R8 || tb == VT_R8)) {
        const double x = ta == VT_R8 ? a.r8() : ta == VT_I2 ? a.i2() : a.i4();
        const double y = tb == VT_R8 ? b.r8() : tb == VT_I2 ? b.i2() : b.i4();
        double r;
        switch (op) {
        case BinaryOp::Add: r = x + y; break;
        case BinaryOp::Sub: r = x - y; break;
        case BinaryOp::Mul: r = x * y; break;
        default: return fastCompare(op, x, y, out);
        }
        if (!std::isfinite(r)) return false;   // binaryOp reports the overflow
        out = Variant(r);
        return true;
    }
    // Other types (text, Null, dates, objects and so on) are left to the general path in
    // applyBinary.
    return false;
}

// aLiteral/bLiteral: the operand is written in the program as a number or text.
Variant applyBinary(BinaryOp op, const Variant& a, const Variant& b, bool aLiteral = false, bool bLiteral = false) {
    // Tries the number fast path first. Otherwise objects are replaced by their default values and
    // compareValues does the operator, with the literal flags that matter to its rules.
    Variant out;
    if (fastBinary(op, a, b, out)) return out;
    if (a.vt() == VT_DISPATCH || b.vt() == VT_DISPATCH)
        return compareValues(op, a.vt() == VT_DISPATCH ? valueOf(a) : a, b.vt() == VT_DISPATCH ? valueOf(b) : b,
                             aLiteral, bLiteral);
    return compareValues(op, a, b, aLiteral, bLiteral);
}

// ---- dispatch calls -----------------------------------------------------------

[[noreturn]] void dispatchFailure(HRESULT hr, const ExcepInfo& ex, const QString& member) {
    // Turns a failed Invoke into the script error that a statement sees. DISP_E_EXCEPTION carries
    // the callee's own number and texts; other codes are mapped to the language's numbers.
    ScriptError e;
    e.source = runtimeSource();
    if (hr == DISP_E_EXCEPTION) {
        const SCODE sc = ex.scode ? ex.scode : E_FAIL;
        // Script errors travel as 0x800A in the upper half and the number in the lower: 0x800A01A8
        // becomes 424. Another code is kept whole, so a failure HRESULT shows up as a negative
        // number.
        if ((std::uint32_t(sc) & 0xFFFF0000u) == 0x800A0000u) e.number = sc & 0xFFFF;
        else e.number = sc;
        e.description = ex.description;
        if (e.description.isEmpty() && e.number > 0) e.description = standardDescription(e.number);
        if (!ex.source.isEmpty()) e.source = ex.source;
        throw ScriptException(std::move(e));
    }
    std::int32_t n;
    switch (hr) {
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND: n = kErrNoSuchMember; break;
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_PARAMNOTFOUND: n = kErrWrongArgCount; break;
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE: n = kErrTypeMismatch; break;
    case DISP_E_OVERFLOW: n = kErrOverflow; break;
    case DISP_E_BADINDEX: n = kErrSubscript; break;
    case DISP_E_DIVBYZERO: n = kErrDivisionByZero; break;
    case E_NOTIMPL: n = 445; break;
    default:
        // A code without a counterpart in the language stays the error number itself, and its text
        // shows it in hex.
        e.number = hr;
        e.description = QStringLiteral("Error 0x%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0'));
        throw ScriptException(std::move(e));
    }
    e.number = n;
    e.description = standardDescription(n);
    if (n == 445 && e.description.isEmpty()) e.description = QStringLiteral("Object doesn't support this action");
    if (!member.isEmpty()) e.description = quoted(e.description, member);
    throw ScriptException(std::move(e));
}

// Looks up a member's DISPID and remembers it in the cache of the calling expression. The name is
// not part of the cache test, so one cache must serve one member name.
DISPID memberId(Ctx& c, IDispatch* d, DispCache& cache, const QString& name) {
    const std::type_info* type = &typeid(*d);
    // the object of the running method reaches its own private members too
    const bool own = c.self && d == static_cast<IDispatch*>(c.self);
    // The type is compared along with the address because a new object of another class can come
    // to lie where the old one was. The own flag matters since a method's view of its object
    // includes private members that others must not reach.
    if (cache.object == d && cache.type == type && cache.own == own) return cache.id;
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = own ? c.self->idOfName(name, true, &id) : d->GetIDsOfNames(name, &id);
    if (FAILED(hr)) raiseNamed(kErrNoSuchMember, name);
    // Bit j is set when parameter j is taken by reference: parameters 0 and 2 give binary 101,
    // which is 5. An object without type information leaves the mask 0, so its arguments go by
    // value; parameters past the 32nd do too.
    std::uint32_t mask = 0;
    if (const TypeInfo* ti = d->GetTypeInfo()) {
        for (const FuncDesc& f : ti->funcs) {
            if (f.memid != id || f.invkind != INVOKE_FUNC) continue;
            for (std::size_t j = 0; j < f.params.size() && j < 32; ++j)
                if (f.params[j].vt & VT_BYREF) mask |= 1u << j;
            break;
        }
    }
    cache.object = d;
    cache.type = type;
    cache.id = id;
    cache.own = own;
    cache.byRefMask = mask;
    return id;
}

// Calls a member; puts carry the value after the index arguments.
Variant invokeMember(Ctx& c, IDispatch* d, DISPID id, std::uint32_t byRefMask, WORD flags, ArgList* args,
                     Variant* putValue, const QString& member) {
    // Evaluates the arguments left to right into argv, calls the member, then copies by-reference
    // arguments back to their variables. A null args means no arguments; a non-null putValue makes
    // the call a store and is moved from.
    const std::size_t n = args ? args->items.size() : 0;
    const std::size_t total = n + (putValue ? 1 : 0);
    Variant inlineArgs[kInlineSlots];
    Variant inlineTemps[kInlineSlots];
    std::unique_ptr<Variant[]> heapArgs, heapTemps;
    Variant* argv = inlineArgs;
    Variant* temps = inlineTemps;
    if (total > kInlineSlots) {
        heapArgs = std::make_unique<Variant[]>(total);
        heapTemps = std::make_unique<Variant[]>(total);
        argv = heapArgs.get();
        temps = heapTemps.get();
    }
    Variant* backs[kInlineSlots] = {};
    std::vector<Variant*> heapBacks;
    Variant** back = backs;
    // back must have room for n entries whenever the mask is set, because the loop after the call
    // reads it by argument index.
    if (byRefMask && n > kInlineSlots) {
        heapBacks.assign(n, nullptr);
        back = heapBacks.data();
    }
    for (std::size_t i = 0; i < n; ++i) {
        Expr* a = args->items[i].get();
        // An argument left out between commas is passed as the missing marker, not as Empty.
        if (!a) {
            argv[i] = Variant::missing();
            continue;
        }
        // A writable variable goes to the object through a temporary, so its own storage is not
        // exposed during the call. Expressions and read-only names fall through to a plain value,
        // and what the object writes to those is lost.
        if (byRefMask && i < 32 && (byRefMask & (1u << i))) {
            if (auto* name = dynamic_cast<NameExpr*>(a)) {
                if (Variant* v = name->variable(c); v && !name->readOnly) {
                    temps[i] = *v;
                    argv[i] = Variant::byRef(&temps[i]);
                    back[i] = v;
                    continue;
                }
            }
        }
        argv[i] = a->eval(c);
    }
    // The stored value takes the last place: obj.Item(1) = 5 sends 1 and then 5.
    if (putValue) argv[n] = std::move(*putValue);
    DispParams params{argv, unsigned(total)};
    ExcepInfo ex;
    Variant result;
    const HRESULT hr = invokeAny(d, id, flags, params, putValue ? nullptr : &result, &ex);
    // Done before the result code is tested, so changes the object made to its arguments arrive
    // even if the call failed.
    if (byRefMask) {
        for (std::size_t i = 0; i < n && i < 32; ++i)
            if (back[i]) *back[i] = std::move(temps[i]);
    }
    if (FAILED(hr)) dispatchFailure(hr, ex, member);
    if (result.isByRef()) result = result.deref();
    return result;
}

// An empty member name means the default member: DISPID_VALUE is used directly, without the cache
// and with the arguments by value.
Variant callObject(Ctx& c, IDispatch* d, DispCache& cache, const QString& member, WORD flags, ArgList* args) {
    const DISPID id = member.isEmpty() ? DISPID_VALUE : memberId(c, d, cache, member);
    return invokeMember(c, d, id, member.isEmpty() ? 0 : cache.byRefMask, flags, args, nullptr, member);
}

// Stores into a member, or into the default member when the name is empty. Set needs an object;
// Let replaces an object by its default value first.
void putObject(Ctx& c, IDispatch* d, DispCache& cache, const QString& member, ArgList* args, Variant&& value,
               bool isSet) {
    const DISPID id = member.isEmpty() ? DISPID_VALUE : memberId(c, d, cache, member);
    if (isSet) {
        if (value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) raiseError(kErrObjectRequired);
        // Set tries the by-reference form first and falls back to a plain put when the object has
        // no such member. The copy is needed because invokeMember moves the value away, and the
        // second try still has to send it. Errors other than kErrNoSuchMember are passed on.
        Variant copy = value;
        try {
            invokeMember(c, d, id, 0, DISPATCH_PROPERTYPUTREF, args, &copy, member);
            return;
        } catch (const ScriptException& x) {
            if (x.error().number != kErrNoSuchMember) throw;
        }
    } else if (value.vt() == VT_DISPATCH) {
        value = valueOf(std::move(value));
    }
    invokeMember(c, d, id, 0, DISPATCH_PROPERTYPUT, args, &value, member);
}

// Gives the object inside a value, or raises kErrObjectRequired for a plain value or an empty
// reference. The pointer is borrowed, so the caller has to keep v while using it.
IDispatch* objectOf(const Variant& v, const QString& name) {
    if (v.vt() == VT_DISPATCH) {
        if (IDispatch* d = v.dispatch()) return d;
        raiseError(kErrObjectRequired, name.isEmpty() ? QString() : quoted(standardDescription(kErrObjectRequired), name));
    }
    if (v.vt() == VT_UNKNOWN) {
        if (auto* d = dynamic_cast<IDispatch*>(v.unknown())) return d;
    }
    raiseError(kErrObjectRequired, name.isEmpty() ? QString() : quoted(standardDescription(kErrObjectRequired), name));
}

// ---- arrays -------------------------------------------------------------------

std::vector<std::int32_t> evalIndices(Ctx& c, ArgList& args) {
    // All indices are evaluated before the array is touched, since an index can be a function call
    // that changes the array. Values are converted with toLong, and a left-out index is an error.
    std::vector<std::int32_t> idx(args.items.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        if (!args.items[i]) raiseError(kErrSubscript);
        idx[i] = toLong(valueOf(args.items[i]->eval(c)));
    }
    return idx;
}

std::uint32_t flatOf(const SafeArray& arr, const std::vector<std::int32_t>& idx) {
    // The number of indices must equal the number of dimensions. A negative flat index stands for
    // one outside the bounds.
    if (idx.size() != arr.dims()) raiseError(kErrSubscript);
    const long flat = arr.flatIndex(idx);
    if (flat < 0) raiseError(kErrSubscript);
    return std::uint32_t(flat);
}

Variant readElement(const SafeArray& arr, std::uint32_t flat) {
    if (arr.elementType() == VT_VARIANT) return arr.variants()[flat];
    return arr.get(flat);
}

void writeElement(SafeArray& arr, std::uint32_t flat, Variant&& value, bool isSet) {
    // A Variant array follows the Set and Let rules of a variable. A typed array takes plain
    // values through put, and a failed put is reported as a type mismatch.
    if (arr.elementType() == VT_VARIANT) {
        storeValue(arr.variants()[flat], std::move(value), isSet);
        return;
    }
    if (value.vt() == VT_DISPATCH) value = valueOf(std::move(value));
    if (FAILED(arr.put(flat, value))) raiseError(kErrTypeMismatch);
}

SafeArray makeArray(Ctx& c, const std::vector<ExprPtr>& bounds) {
    // Bounds are upper bounds with the lower one fixed at 0: (4) gives 5 elements, (-1) gives
    // none, and anything lower is an error.
    std::vector<SafeArray::Bound> b;
    std::uint64_t total = 1;
    for (const ExprPtr& e : bounds) {
        const std::int32_t ub = toLong(valueOf(e->eval(c)));
        if (ub < -1) raiseError(kErrSubscript);
        const std::uint32_t count = std::uint32_t(std::int64_t(ub) + 1);
        // An empty dimension counts as 1, so that a zero does not hide the size of the others.
        // (2047, 2047) makes exactly 4194304 elements and passes; (2048, 2047) is refused. Testing
        // after each factor keeps the product well within 64 bits.
        total *= std::max<std::uint64_t>(count, 1);
        if (total > kMaxArrayElements) raiseError(kErrOutOfMemory);
        b.push_back({count, 0});
    }
    // Empty parentheses give an array with one dimension and no elements, ready for a later ReDim.
    if (b.empty()) b.push_back({0, 0});
    return SafeArray(VT_VARIANT, std::move(b));
}

// These functions look at or keep the argument itself. Were an object replaced by its default
// value first, IsObject and TypeName would answer for the wrong thing.
bool builtinKeepsObjects(const Builtin* b) {
    static const char* const names[] = {"IsObject", "TypeName", "VarType", "IsEmpty", "IsNull",
                                        "IsArray", "IsNumeric", "Array"};
    for (const char* n : names)
        if (qstricmp(n, b->name) == 0) return true;
    return false;
}

Variant callBuiltin(Ctx& c, const Builtin* b, ArgList* args) {
    // Checks the argument count, evaluates the arguments and calls the C++ function. A negative
    // maxArgs means there is no upper limit.
    const int n = args ? int(args->items.size()) : 0;
    if (n < b->minArgs || (b->maxArgs >= 0 && n > b->maxArgs))
        raiseNamed(kErrWrongArgCount, QString::fromLatin1(b->name));
    const bool keep = n > 0 && builtinKeepsObjects(b);
    Variant inlineArgs[kInlineSlots];
    std::unique_ptr<Variant[]> heap;
    Variant* argv = inlineArgs;
    if (n > kInlineSlots) {
        heap = std::make_unique<Variant[]>(std::size_t(n));
        argv = heap.get();
    }
    for (int i = 0; i < n; ++i) {
        Expr* a = args->items[std::size_t(i)].get();
        if (!a) {
            argv[i] = Variant::missing();
            continue;
        }
        argv[i] = a->eval(c);
        if (!keep && argv[i].vt() == VT_DISPATCH) argv[i] = valueOf(std::move(argv[i]));
    }
    BuiltinContext& bc = c.eng.builtinContext();
    bc.owner = c.eng.m_owner;
    // The function sees the calling context through bc.scope; Eval and Execute use it to find the
    // caller's variables. Calls can nest, as when an Eval text calls another built-in, so the
    // previous scope is put back on return and on an exception alike.
    struct Scope {
        BuiltinContext& bc;
        Ctx* saved;
        ~Scope() { bc.scope = saved; }
    } scope{bc, bc.scope};
    bc.scope = &c;
    return b->function(bc, std::span<const Variant>(argv, std::size_t(n)));
}

// A value indexed or called with arguments: an array element or an object's default member.
Variant indexValue(Ctx& c, const Variant& v, ArgList& args, DispCache& cache, const QString& name) {
    // Arrays give an element and objects their default member. A plain value passes through
    // unchanged with empty parentheses and is a type mismatch with arguments.
    if (v.isArray()) {
        std::vector<std::int32_t> idx = evalIndices(c, args);
        return readElement(*v.array(), flatOf(*v.array(), idx));
    }
    if (v.vt() == VT_DISPATCH) {
        IDispatch* d = objectOf(v, name);
        return callObject(c, d, cache, QString(), DISPATCH_METHOD | DISPATCH_PROPERTYGET, &args);
    }
    if (args.items.empty()) return v;
    raiseNamed(kErrTypeMismatch, name);
}

// Variables of one call. Code reaches a variable through ptrs, which start at the frame's own
// store and may be redirected to the caller's variable for a ByRef parameter. The pointers lead
// into the object itself, so a frame must stay where it was built.
struct SlotFrame {
    Variant inlineStore[kInlineSlots];
    Variant* inlinePtrs[kInlineSlots];
    std::unique_ptr<Variant[]> heapStore;
    std::unique_ptr<Variant*[]> heapPtrs;
    Variant* store;
    Variant** ptrs;
    explicit SlotFrame(int n) {
        if (n <= kInlineSlots) {
            store = inlineStore;
            ptrs = inlinePtrs;
        } else {
            heapStore = std::make_unique<Variant[]>(std::size_t(n));
            heapPtrs = std::make_unique<Variant*[]>(std::size_t(n));
            store = heapStore.get();
            ptrs = heapPtrs.get();
        }
        for (int i = 0; i < n; ++i) ptrs[i] = &store[i];
    }
};

}  // namespace

// ---- shared helpers -------------------------------------------------------------

void raiseError(std::int32_t number, const QString& description) {
    // Leaves the position to execBlock, which knows the running statement. An empty description is
    // replaced by the standard one for the number.
    ScriptError e;
    e.number = number;
    e.description = description.isEmpty() ? standardDescription(number) : description;
    e.source = runtimeSource();
    throw ScriptException(std::move(e));
}

// Reads an object's default member without arguments; other values come back as they are. An empty
// reference raises kErrObjectNotSet. A default value that is an object again is a type mismatch
// and is not followed further.
Variant valueOf(Variant v) {
    if (v.vt() != VT_DISPATCH) return v;
    IDispatch* d = v.dispatch();
    if (!d) raiseError(kErrObjectNotSet);
    DispParams none;
    ExcepInfo ex;
    Variant result;
    const HRESULT hr = invokeAny(d, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, &ex);
    if (FAILED(hr)) dispatchFailure(hr, ex, QString());
    if (result.isByRef()) result = result.deref();
    if (result.vt() == VT_DISPATCH) raiseError(kErrTypeMismatch);
    return result;
}

void resolveInPlace(Variant& v) {
    if (v.vt() == VT_DISPATCH) v = valueOf(std::move(v));
}

void Expr::assign(Ctx&, Variant&&, bool) { raiseError(kErrIllegalAssign); }

Flow execBlock(Ctx& c, const Block& block) {
    for (const StmtPtr& s : block) {
        try {
            // Inside the try, so that a stop or time-out raised here also gets the statement's
            // line.
            c.eng.tick();
            const Flow f = s->exec(c);
            if (f != Flow::Normal) return f;
        } catch (ScriptException& x) {
            ScriptError& e = x.error();
            if (e.line == 0) {
                e.line = s->line;
                e.column = s->column;
            }
            if (e.source.isEmpty()) e.source = runtimeSource();
            if (e.description.isEmpty()) e.description = standardDescription(e.number);
            // Goes on with the next statement of this block. An error that a called procedure does
            // not handle is taken at the caller's call statement. kErrTimeout is left out, or On
            // Error Resume Next would keep a stopped script running.
            if (c.resumeNext && e.number != kErrTimeout) {
                c.eng.err().set(e);
                continue;
            }
            throw;
        }
    }
    return Flow::Normal;
}

// ---- names ----------------------------------------------------------------------

void NameExpr::resolve(Ctx& c) {
    // The order decides what a name means: procedure, global, constant, built-in function, then
    // member of a registered object. A script's own global thus hides a built-in of the same name.
    Engine& e = c.eng;
    if (Procedure* p = e.findProcedure(key)) {
        kind = Proc;
        proc = p;
        readOnly = true;
        return;
    }
    if (const int g = e.findGlobal(key); g >= 0) {
        Engine::GlobalSlot& s = e.globalSlot(g);
        kind = Global;
        global = &s.value;
        readOnly = s.readOnly;
        return;
    }
    if (std::optional<Variant> k = findConstant(key)) {
        kind = Constant;
        constant = std::move(*k);
        readOnly = true;
        return;
    }
    if (const Builtin* b = findBuiltin(key)) {
        kind = BuiltinFn;
        builtin = b;
        readOnly = true;
        return;
    }
    DISPID id = 0;
    if (IDispatch* o = e.memberOwner(name, &id)) {
        kind = Member;
        owner = o;
        memberId = id;
        return;
    }
    // An unknown name inside a procedure is an implicit local. The generation is noted so that
    // variableSlow looks again once globals or procedures have been added.
    if (inProcedure) {
        kind = Implicit;
        generation = e.generation();
        return;
    }
    kind = Unresolved;
}

Variant* NameExpr::variableSlow(Ctx& c) {
    // Gives the storage behind a name, resolving it first when needed, or null when the name is
    // not a variable. Callers ask for this first and then switch on kind, because kind is not
    // settled before.
    if (kind == Unresolved || (kind == Implicit && generation != c.eng.generation())) resolve(c);
    switch (kind) {
    case Local: return c.frame[slot];
    case Global: return global;
    case Implicit:
        if (explicitOnly) raiseNamed(kErrUndefined, name);
        return c.frame[slot];
    case Field: return &c.self->field(slot);
    // At top level the first use of an unknown name creates a global, unless explicitOnly demands
    // a declaration. From then on the node points straight at the slot.
    case Unresolved: {
        if (explicitOnly) raiseNamed(kErrUndefined, name);
        const int g = c.eng.addGlobal(key, false);
        kind = Global;
        global = &c.eng.globalSlot(g).value;
        readOnly = false;
        return global;
    }
    default: return nullptr;
    }
}

Variant NameExpr::eval(Ctx& c) {
    // A variable gives a copy of its value. A procedure, built-in or member named without
    // parentheses is called without arguments.
    if (Variant* v = variable(c)) return *v;
    switch (kind) {
    case Proc: return c.eng.callProcedure(c, proc, nullptr, {});
    case Constant: return constant;
    case BuiltinFn: return callBuiltin(c, builtin, nullptr);
    case Member: return invokeMember(c, owner, memberId, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, nullptr, name);
    case Method: return c.self->get(c, slot, nullptr);
    case Self: return Variant(static_cast<IDispatch*>(c.self));
    default: raiseNamed(kErrUndefined, name);
    }
}

void NameExpr::assign(Ctx& c, Variant&& value, bool isSet) {
    // Called even when the name turns out to be a member, because this is the call that resolves
    // kind.
    Variant* v = variable(c);
    if (kind == Member && !readOnly) {
        if (isSet) {
            Variant copy = value;
            invokeMember(c, owner, memberId, 0, DISPATCH_PROPERTYPUTREF, nullptr, &copy, name);
            return;
        }
        if (value.vt() == VT_DISPATCH) value = valueOf(std::move(value));
        invokeMember(c, owner, memberId, 0, DISPATCH_PROPERTYPUT, nullptr, &value, name);
        return;
    }
    if (kind == Method) {
        c.self->put(c, slot, nullptr, std::move(value), isSet);
        return;
    }
    // Procedures, constants and built-ins end here, as do read-only globals such as err or a
    // registered object.
    if (!v || readOnly) raiseNamed(kErrIllegalAssign, name);
    storeValue(*v, std::move(value), isSet);
}

void NameExpr::callStatement(Ctx& c) {
    Variant* v = variable(c);
    if (v) {
        // Inside a function its own name is the result variable, but standing alone as a statement
        // it calls the function again.
        if (resultSlot && c.proc) {
            c.eng.callProcedure(c, c.proc, nullptr, {});
            return;
        }
        if (v->vt() == VT_DISPATCH) {
            // The empty member name bypasses the cache, so a throwaway one will do.
            DispCache none;
            callObject(c, objectOf(*v, name), none, QString(), DISPATCH_METHOD, nullptr);
            return;
        }
        raiseNamed(kErrTypeMismatch, name);
    }
    switch (kind) {
    case Proc: c.eng.callProcedure(c, proc, nullptr, {}); return;
    case BuiltinFn: callBuiltin(c, builtin, nullptr); return;
    case Member: invokeMember(c, owner, memberId, 0, DISPATCH_METHOD, nullptr, nullptr, name); return;
    case Method: c.self->get(c, slot, nullptr); return;
    default: raiseNamed(kErrTypeMismatch, name);
    }
}

// ---- name(args) -----------------------------------------------------------------

Variant CallExpr::eval(Ctx& c) {
    NameExpr& n = *target;
    Variant* v = n.variable(c);
    // Inside function f, f(x) calls f again, while f() with empty parentheses falls through to the
    // result variable.
    if (v && n.resultSlot && c.proc && !args.items.empty()) return c.eng.callProcedure(c, c.proc, &args.items, {});
    if (v) {
        if (v->isArray()) {
            std::vector<std::int32_t> idx = evalIndices(c, args);
            // Tested again because evaluating the indices can run code that assigns something else
            // to the variable.
            if (!v->isArray()) raiseError(kErrSubscript);
            return readElement(*v->array(), flatOf(*v->array(), idx));
        }
        if (v->vt() == VT_DISPATCH) {
            // The copy holds a reference to the object. The call may assign to the variable, and
            // without the copy the object could end in the middle of its own method.
            Variant holder = *v;
            return callObject(c, objectOf(holder, n.name), cache, QString(), DISPATCH_METHOD | DISPATCH_PROPERTYGET, &args);
        }
        if (args.items.empty()) return *v;
        raiseNamed(kErrTypeMismatch, n.name);
    }
    switch (n.kind) {
    case NameExpr::Proc: return c.eng.callProcedure(c, n.proc, &args.items, {});
    case NameExpr::BuiltinFn: return callBuiltin(c, n.builtin, &args);
    case NameExpr::Member:
        return invokeMember(c, n.owner, n.memberId, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &args, nullptr, n.name);
    case NameExpr::Constant:
        return indexValue(c, n.constant, args, cache, n.name);
    case NameExpr::Method: return c.self->get(c, n.slot, &args.items);
    case NameExpr::Self: return indexValue(c, Variant(static_cast<IDispatch*>(c.self)), args, cache, n.name);
    default: raiseNamed(kErrTypeMismatch, n.name);
    }
}

void CallExpr::callStatement(Ctx& c) {
    NameExpr& n = *target;
    Variant* v = n.variable(c);
    // As a statement, even f() without arguments calls the function again, unlike in an
    // expression.
    if (v && n.resultSlot && c.proc) {
        c.eng.callProcedure(c, c.proc, &args.items, {});
        return;
    }
    if (v && v->vt() == VT_DISPATCH) {
        Variant holder = *v;
        callObject(c, objectOf(holder, n.name), cache, QString(), DISPATCH_METHOD, &args);
        return;
    }
    if (!v && n.kind == NameExpr::Member) {
        invokeMember(c, n.owner, n.memberId, 0, DISPATCH_METHOD, &args, nullptr, n.name);
        return;
    }
    // Other kinds behave as in an expression, with the result dropped.
    eval(c);
}

void CallExpr::assign(Ctx& c, Variant&& value, bool isSet) {
    NameExpr& n = *target;
    Variant* v = n.variable(c);
    if (v && v->isArray()) {
        // The new value is already computed at this point; AssignStmt evaluates the right side
        // before the indices on the left.
        std::vector<std::int32_t> idx = evalIndices(c, args);
        if (!v->isArray()) raiseError(kErrSubscript);
        SafeArray& arr = *v->array();
        writeElement(arr, flatOf(arr, idx), std::move(value), isSet);
        return;
    }
    if (v && v->vt() == VT_DISPATCH) {
        Variant holder = *v;
        putObject(c, objectOf(holder, n.name), cache, QString(), &args, std::move(value), isSet);
        return;
    }
    if (!v && n.kind == NameExpr::Member) {
        if (!isSet && value.vt() == VT_DISPATCH) value = valueOf(std::move(value));
        invokeMember(c, n.owner, n.memberId, 0, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &args,
                     &value, n.name);
        return;
    }
    if (!v && n.kind == NameExpr::Method) {
        c.self->put(c, n.slot, &args.items, std::move(value), isSet);
        return;
    }
    // A variable holding a plain value cannot be indexed. A name that is no variable at all cannot
    // be assigned to.
    if (v) raiseNamed(kErrTypeMismatch, n.name);
    raiseNamed(kErrIllegalAssign, n.name);
}

Variant IndexExpr::eval(Ctx& c) {
    Variant v = target->eval(c);
    return indexValue(c, v, args, cache, QString());
}

// ---- object.member ----------------------------------------------------------------

IDispatch* MemberExpr::target(Ctx& c, Variant& holder) {
    // A member with a leading dot takes the object that WithStmt left in its hidden slot. holder
    // belongs to the caller and keeps the object alive while the returned pointer is in use.
    if (withSlot >= 0) holder = *c.frame[withSlot];
    else holder = object->eval(c);
    return objectOf(holder, QString());
}

Variant MemberExpr::eval(Ctx& c) {
    Variant holder;
    IDispatch* d = target(c, holder);
    return callObject(c, d, cache, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &args);
}

void MemberExpr::callStatement(Ctx& c) {
    Variant holder;
    IDispatch* d = target(c, holder);
    // Both flags are passed, so a statement may also name a property, whose value is then dropped.
    callObject(c, d, cache, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &args);
}

void MemberExpr::assign(Ctx& c, Variant&& value, bool isSet) {
    Variant holder;
    IDispatch* d = target(c, holder);
    putObject(c, d, cache, member, &args, std::move(value), isSet);
}

// ---- operators -----------------------------------------------------------------

Variant UnaryExpr::eval(Ctx& c) {
    Variant v = operand->eval(c);
    if (v.vt() == VT_DISPATCH) v = valueOf(std::move(v));
    if (isNot) return logicalNot(v);
    // The smallest Long, -2147483648, has no positive counterpart in 32 bits, so it is left to
    // negate along with the other types.
    if (v.vt() == VT_I4 && v.i4() != std::numeric_limits<std::int32_t>::min()) return Variant(std::int32_t(-v.i4()));
    if (v.vt() == VT_R8) return Variant(-v.r8());
    return negate(v);
}

Variant BinaryExpr::eval(Ctx& c) {
    // Long chains such as a & b & c build deep trees that recurse here. Trees up to height 32 skip
    // the test, which keeps ordinary expressions cheap.
    if (height > 32) c.eng.checkStack();
    // Plain variables are read in place, which saves copying their values. The shortcut depends on
    // the right side having no side effects, since it is peeked before the left side runs.
    if (const Variant* r = right->peek(c)) {
        Variant lt;
        const Variant* l = left->peek(c);
        if (!l) {
            lt = left->eval(c);
            l = &lt;
            // Evaluating the left side may have run code that changed the right variable, so its
            // storage is asked for again.
            r = right->peek(c);
        }
        return applyBinary(op, *l, *r, leftLiteral, rightLiteral);
    }
    Variant lt = left->eval(c);
    Variant rt = right->eval(c);
    return applyBinary(op, lt, rt, leftLiteral, rightLiteral);
}

Variant IsExpr::eval(Ctx& c) {
    Variant l = left->eval(c);
    Variant r = right->eval(c);
    const auto isObj = [](const Variant& v) { return v.vt() == VT_DISPATCH || v.vt() == VT_UNKNOWN; };
    // Is compares identities, so both sides must be objects; plain values are an error, not False.
    if (!isObj(l) || !isObj(r)) raiseError(kErrObjectRequired);
    return Variant(sameObject(l, r));
}

// ---- statements ----------------------------------------------------------------

Flow AssignStmt::exec(Ctx& c) {
    // The right side is evaluated before the target looks at its indices or its object, so in a(i)
    // = f() the function runs first and may change i.
    target->assign(c, value->eval(c), isSet);
    return Flow::Normal;
}

Flow DimStmt::exec(Ctx& c) {
    for (DimItem& item : items) {
        if (!item.hasParens) continue;
        // The bounds are evaluated before the variable is looked up, because they can call code
        // that changes it. A Dim without parentheses has nothing to do at run time.
        SafeArray fresh = makeArray(c, item.bounds);
        Variant* v = item.name->variable(c);
        if (!v || item.name->readOnly) raiseNamed(kErrIllegalAssign, item.name->name);
        if (redim && preserve && v->isArray()) {
            const SafeArray& old = *v->array();
            // Preserve keeps elements by their indices. The number of dimensions must stay the
            // same, while the size of each may change.
            if (old.dims() != fresh.dims()) raiseError(kErrSubscript);
            std::vector<std::int32_t> idx(old.dims());
            for (std::uint32_t f = 0; f < old.count(); ++f) {
                // Turns a flat position into indices, first dimension fastest. With bounds (2, 1),
                // which is 3 by 2 elements, position 4 gives 4 % 3 = 1 with 4 / 3 = 1 left over,
                // so the indices are (1, 1).
                std::uint32_t rest = f;
                for (unsigned d = 0; d < old.dims(); ++d) {
                    const std::uint32_t cnt = old.bounds()[d].count;
                    idx[d] = old.bounds()[d].lower + std::int32_t(cnt ? rest % cnt : 0);
                    rest = cnt ? rest / cnt : 0;
                }
                const long nf = fresh.flatIndex(idx);
                // A negative position means that the new array has no such element, and the old
                // value is dropped.
                if (nf >= 0) fresh.variants()[nf] = readElement(old, f);
            }
        }
        *v = Variant(std::move(fresh));
    }
    return Flow::Normal;
}

Flow ConstStmt::exec(Ctx& c) {
    for (auto& [name, value] : items) {
        Variant v = valueOf(value->eval(c));
        Variant* slot = nullptr;
        // Writes straight into the storage. NameExpr::assign would refuse, since a constant's name
        // is read-only for the rest of the program.
        if (name->kind == NameExpr::Local) slot = c.frame[name->slot];
        else if (const int g = c.eng.findGlobal(name->key); g >= 0) slot = &c.eng.globalSlot(g).value;
        if (!slot) raiseNamed(kErrIllegalAssign, name->name);
        *slot = std::move(v);
    }
    return Flow::Normal;
}

Flow EraseStmt::exec(Ctx& c) {
    for (auto& name : names) {
        Variant* v = name->variable(c);
        if (!v || name->readOnly) raiseNamed(kErrIllegalAssign, name->name);
        if (!v->isArray()) raiseNamed(kErrTypeMismatch, name->name);
        // Erase keeps the element type and the bounds and resets the elements, so the array can be
        // used again without a ReDim.
        SafeArray fresh(v->array()->elementType(), v->array()->bounds());
        *v = Variant(std::move(fresh));
    }
    return Flow::Normal;
}

Flow IfStmt::exec(Ctx& c) {
    for (auto& [cond, block] : branches) {
        // Later conditions are not evaluated once a branch is taken.
        if (isTrue(valueOf(cond->eval(c)))) return execBlock(c, block);
    }
    return execBlock(c, elseBlock);
}

Flow SelectStmt::exec(Ctx& c) {
    // The subject is evaluated once, however many cases it is compared with.
    const Variant s = valueOf(subject->eval(c));
    for (Case& k : cases) {
        bool hit = false;
        for (CaseItem& item : k.items) {
            const Variant a = valueOf(item.a->eval(c));
            switch (item.kind) {
            // A comparison with Null gives Null, which truthy counts as no match, so the search
            // goes on.
            case CaseItem::Value: hit = truthy(applyBinary(BinaryOp::Eq, s, a, subjectLiteral, item.aLiteral)); break;
            case CaseItem::Compare: hit = truthy(applyBinary(item.op, s, a, subjectLiteral, item.aLiteral)); break;
            case CaseItem::Range: {
                // Both ends are evaluated before either is compared. For Case 1 To 5 a subject of
                // 3 passes 3 >= 1 and 3 <= 5; the ends themselves belong to the range.
                const Variant b = valueOf(item.b->eval(c));
                hit = truthy(applyBinary(BinaryOp::Ge, s, a, subjectLiteral, item.aLiteral)) &&
                      truthy(applyBinary(BinaryOp::Le, s, b, subjectLiteral, item.bLiteral));
                break;
            }
            }
            if (hit) break;
        }
        if (hit) return execBlock(c, k.body);
    }
    return hasElse ? execBlock(c, elseBlock) : Flow::Normal;
}

Flow ForStmt::exec(Ctx& c) {
    // Start, end and step are evaluated once, so changing a variable used in them does not affect
    // a running loop.
    Variant start = valueOf(from->eval(c));
    const Variant end = valueOf(to->eval(c));
    const Variant stepValue = step ? valueOf(step->eval(c)) : Variant(std::int16_t(1));
    const double stepD = toDouble(stepValue);
    // The results are dropped: these calls make a bound that cannot be converted fail before the
    // counter is assigned.
    toDouble(end);
    toDouble(start);
    counter->assign(c, std::move(start), false);
    // A step of 0 counts as upward, so such a loop runs until the body leaves it, moves the
    // counter or the run is stopped.
    const bool up = stepD >= 0;
    const bool intEnd = end.vt() == VT_I2 || end.vt() == VT_I4;
    const std::int64_t endI = end.vt() == VT_I2 ? end.i2() : end.vt() == VT_I4 ? end.i4() : 0;
    const double endD = toDouble(end);
    for (;;) {
        // Ticks once per pass, because an empty body has no statements to tick and could not be
        // stopped.
        c.eng.tick();
        // The counter is read anew from its variable, so an assignment in the body changes how the
        // loop goes on.
        Variant* v = counter->variable(c);
        if (!v) raiseNamed(kErrIllegalAssign, counter->name);
        bool more;
        if (intEnd && (v->vt() == VT_I2 || v->vt() == VT_I4)) {
            const std::int64_t x = v->vt() == VT_I2 ? v->i2() : v->i4();
            more = up ? x <= endI : x >= endI;
        } else {
            const double x = toDouble(valueOf(*v));
            more = up ? x <= endD : x >= endD;
        }
        // The test comes after the step, so the counter ends past the limit: For i = 1 To 3 leaves
        // 4. If the start is already past the end, the body does not run at all.
        if (!more) break;
        const Flow f = execBlock(c, body);
        if (f == Flow::ExitFor) break;
        // Exit Do and a procedure exit are meant for something further out, so they are handed on.
        if (f != Flow::Normal) return f;
        v = counter->variable(c);
        // a number counter steps in place (applyBinary's own first try, without the copy valueOf makes)
        Variant next;
        // An Integer counter at 32767 goes on as Long 32768 through the widening in fastBinary.
        if (v->vt() != VT_DISPATCH && fastBinary(BinaryOp::Add, *v, stepValue, next)) *v = std::move(next);
        else *v = applyBinary(BinaryOp::Add, valueOf(*v), stepValue);
    }
    return Flow::Normal;
}

Flow ForEachStmt::exec(Ctx& c) {
    Variant coll = collection->eval(c);
    if (coll.vt() == VT_DISPATCH && coll.dispatch()) {
        // a collection object gives its elements as an array (a dictionary its keys)
        DispParams none;
        ExcepInfo ex;
        Variant items;
        const HRESULT hr = coll.dispatch()->Invoke(kDispidNewEnum, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &items, &ex);
        // An error raised by the object itself is reported as it is. Other failures, or a result
        // that is no array, mean that the value is not a collection.
        if (hr == DISP_E_EXCEPTION) dispatchFailure(hr, ex, QString());
        if (FAILED(hr) || !items.isArray()) raiseError(kErrNotCollection);
        coll = std::move(items);
    }
    if (!coll.isArray()) raiseError(kErrNotCollection);
    const SafeArray& arr = *coll.array();
    for (std::uint32_t i = 0; i < arr.count(); ++i) {
        c.eng.tick();
        Variant* v = var->variable(c);
        // The variable is looked up on each pass, since the body can run code that changes what
        // its name stands for.
        if (!v || var->readOnly) raiseNamed(kErrIllegalAssign, var->name);
        *v = readElement(arr, i);
        const Flow f = execBlock(c, body);
        if (f == Flow::ExitFor) break;
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Flow DoStmt::exec(Ctx& c) {
    for (;;) {
        // Gives Do loops with an empty body a point at which they can be stopped.
        c.eng.tick();
        if (preTest != None) {
            const bool t = isTrue(valueOf(preCond->eval(c)));
            // While leaves the loop when the condition is false, Until when it is true. A test
            // here can skip the body altogether; the one after it lets the body run at least once.
            if (preTest == While ? !t : t) break;
        }
        const Flow f = execBlock(c, body);
        if (f == Flow::ExitDo) break;
        if (f != Flow::Normal) return f;
        if (postTest != None) {
            const bool t = isTrue(valueOf(postCond->eval(c)));
            if (postTest == While ? !t : t) break;
        }
    }
    return Flow::Normal;
}

Flow WithStmt::exec(Ctx& c) {
    *c.frame[slot] = object->eval(c);
    // Empties the hidden slot however the block is left, by an error or an Exit as well, so the
    // object is not held until the procedure ends.
    struct Clear {
        Variant* v;
        ~Clear() { v->clear(); }
    } clear{c.frame[slot]};
    return execBlock(c, body);
}

Flow OnErrorStmt::exec(Ctx& c) {
    // Applies to the current call alone: callProcedure starts a called procedure with resumeNext
    // off, and the caller's setting is in force again on return. Both forms of the statement clear
    // Err.
    c.resumeNext = resume;
    c.eng.err().clear();
    return Flow::Normal;
}

Flow RandomizeStmt::exec(Ctx& c) {
    BuiltinContext& bc = c.eng.builtinContext();
    // Without a seed the tick count within a span of 86400000 is used, divided by 1000.
    double d = seed ? toDouble(valueOf(seed->eval(c))) : double(tickCount64() % 86400000u) / 1000.0;
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::uint32_t t = std::uint32_t(bits >> 32);
    t ^= t >> 16;
    // Replaces bits 8 to 23 of the seed and keeps the low byte, so the sequence still depends on
    // the earlier state. Randomize 1 has the upper half 0x3FF00000, folded to 0x3FF03FF0; its low
    // 16 bits make the new seed 0x3FF000 plus the old low byte.
    bc.rndSeed = (bc.rndSeed & 0xFFu) | ((t & 0xFFFFu) << 8);
    return Flow::Normal;
}

// ---- calls --------------------------------------------------------------------

Variant Engine::callProcedure(Ctx& caller, Procedure* p, std::vector<ExprPtr>* args, std::span<const Variant> values,
                              ClassObject* self) {
    // Arguments come either as expressions, evaluated in the caller's context, or as ready values
    // from a host or a reference. The parameters fill the first slots of a new frame, and their
    // number must match exactly.
    const std::size_t argc = args ? args->size() : values.size();
    if (argc != p->byRef.size()) raiseNamed(kErrWrongArgCount, p->name);
    // Comes before the guard: when enterCall throws, it has not raised the depth, so leaveCall
    // must not lower it.
    enterCall();
    struct Leave {
        Engine& e;
        ~Leave() { e.leaveCall(); }
    } leave{*this};
    SlotFrame frame(p->slotCount);
    struct ElementBack {
        NameExpr* name;
        std::vector<std::int32_t> indices;
        std::size_t slot;
    };
    std::vector<ElementBack> backs;
    for (std::size_t i = 0; i < argc; ++i) {
        if (args) {
            Expr* a = (*args)[i].get();
            if (!a) {
                frame.store[i] = Variant::missing();
                continue;
            }
            if (p->byRef[i]) {
                if (auto* name = dynamic_cast<NameExpr*>(a)) {
                    if (Variant* v = name->variable(caller); v && !name->readOnly) {
                        // The parameter becomes another name for the caller's variable, so the
                        // procedure's writes reach it at once.
                        frame.ptrs[i] = v;
                        continue;
                    }
                } else if (auto* call = dynamic_cast<CallExpr*>(a); call && !call->target->resultSlot) {
                    // an array element: passed as a copy that goes back after the call
                    Variant* v = call->target->variable(caller);
                    if (v && v->isArray()) {
                        std::vector<std::int32_t> idx = evalIndices(caller, call->args);
                        if (!v->isArray()) raiseError(kErrSubscript);
                        frame.store[i] = readElement(*v->array(), flatOf(*v->array(), idx));
                        // The element is remembered by its indices and not by address, because the
                        // procedure may resize the array while it runs.
                        backs.push_back({call->target.get(), std::move(idx), i});
                        continue;
                    }
                }
            }
            // ByVal parameters and arguments without storage of their own get a copy that ends
            // with the frame.
            frame.store[i] = a->eval(caller);
        } else if (p->inClass && p->byRef[i] && values[i].vt() == (VT_VARIANT | VT_BYREF)) {
            frame.ptrs[i] = values[i].ref<Variant>();   // a method's ByRef parameter called through dispatch
        } else {
            frame.store[i] = values[i];
        }
    }
    // An explicit self wins. Otherwise a method called by name from another method runs on the
    // caller's object, and an ordinary procedure has none.
    Ctx c{*this, frame.ptrs, p, false, self ? self : p->inClass ? caller.self : nullptr};
    // The returned flow is dropped, so Exit Sub and Exit Function stop here. An error leaves from
    // this line, and then no array elements are copied back.
    execBlock(c, p->body);
    for (ElementBack& b : backs) {
        // The variable is looked up anew. If it no longer holds an array, or the indices no longer
        // fit after a ReDim, the value is dropped without an error.
        Variant* v = b.name->variable(caller);
        if (!v || !v->isArray()) continue;
        const long flat = v->array()->flatIndex(b.indices);
        if (flat < 0) continue;
        Variant value = frame.store[b.slot];
        // An object goes back as Set does; a Let would store its default value in the element.
        const bool isObject = value.vt() == VT_DISPATCH;
        writeElement(*v->array(), std::uint32_t(flat), std::move(value), isObject);
    }
    if (!p->isFunction) return Variant();
    // The result slot comes after the parameters, so it lies in the frame's own store and can be
    // moved out.
    return std::move(frame.store[p->resultSlot]);
}

// Both tests come before the count is raised, so a refused call leaves m_depth as it was. Each
// successful call needs one leaveCall.
void Engine::enterCall() {
    if (m_depth >= kMaxCallDepth) raiseError(kErrOutOfStack);
    checkStack();
    ++m_depth;
}

void Engine::checkStack() {
    // The stack grows downwards, so an address below the limit means too little room is left. A
    // limit of 0 means the stack's bounds are unknown, and then the call depth alone is bounded.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (m_stackLimit && here < m_stackLimit) raiseError(kErrOutOfStack);
}

namespace {

constexpr std::uint64_t kFirstAnswerMs = 300;   // a run this long lets the windows answer
constexpr std::uint64_t kAnswerEveryMs = 100;

}  // namespace

bool Engine::stopDue() {
    // Outside a run there is nothing to stop. Inside one this also lets the windows answer, at
    // intervals, and then tells whether the run is due to end; it does not raise the error itself.
    if (m_runDepth == 0) return false;
    const std::uint64_t now = tickCount64();
    if (now >= m_nextAnswer) {
        keepAnswering();
        // The clock is read again because answering takes time, and the interval is to start after
        // it.
        m_nextAnswer = tickCount64() + kAnswerEveryMs;
    }
    // the time spent in message and input boxes is the user's, not the run's
    const bool due = m_interrupt.load(std::memory_order_relaxed) || stopRequests() != m_stopMark ||
                     (m_deadline && now >= m_deadline + m_builtins.waitedMs);
    // Makes the next tick enter slowTick, which finds the cause and raises the error at a
    // statement.
    if (due) m_countdown = 0;
    return due;
}

void Engine::slowTick() {
    // The flag is not cleared here, so further ticks fail as well and the whole run unwinds.
    if (m_interrupt.load(std::memory_order_relaxed)) {
        m_stopCause = StopCause::Interrupt;
        raiseError(kErrTimeout, QStringLiteral("The script was stopped"));
    }
    if (m_countdown <= 0) {
        if (m_budget > 0) {
            // Statements are charged a chunk at a time. A budget of 2500 runs in chunks of 1024,
            // 1024 and 452, and the last one brings the rest to 0 and ends the run.
            m_stepsLeft -= m_chunk;
            if (m_stepsLeft <= 0) {
                // With the countdown at 1 the next tick comes back here and raises again, so code
                // that still runs while the error unwinds is stopped too.
                m_countdown = 1;
                m_stopCause = StopCause::Budget;
                raiseError(kErrTimeout, QStringLiteral("The script ran more statements than it may"));
            }
        }
        // Called so that the windows can answer; its result is not needed, as the tests below tell
        // the causes apart. A stop request that comes in meanwhile is seen right after.
        stopDue();
        if (stopRequests() != m_stopMark) {
            m_countdown = 1;
            m_stopCause = StopCause::Request;
            raiseError(kErrTimeout, QStringLiteral("The script was stopped on request"));
        }
        // Time spent in boxes moves the deadline: with a limit of 5000 ms and 3000 ms of waiting,
        // the run may last 8000 ms.
        if (m_deadline && tickCount64() >= m_deadline + m_builtins.waitedMs) {
            m_countdown = 1;
            m_stopCause = StopCause::TimeOut;
            raiseError(kErrTimeout, QStringLiteral("The script ran longer than its time limit"));
        }
        m_chunk = m_budget > 0 ? int(std::min<std::int64_t>(1024, m_stepsLeft)) : 1024;
        m_countdown = m_chunk;
    }
}

void Engine::beginRun() {
    // A nested run, such as one started by an object the script calls, shares the limits of the
    // outermost one and must not restart its clock or budget.
    if (m_runDepth++ > 0) return;
    m_depth = 0;
    const std::uint64_t now = tickCount64();
    m_deadline = m_timeoutMs > 0 ? now + std::uint64_t(m_timeoutMs) : 0;
    // Requests are compared with this mark, so one made before the run does not end it.
    m_stopMark = stopRequests();
    m_nextAnswer = now + kFirstAnswerMs;
    m_builtins.waitedMs = 0;
    m_stopCause = StopCause::None;
    m_stepsLeft = m_budget;
    m_chunk = m_budget > 0 ? int(std::min<std::int64_t>(1024, m_budget)) : 1024;
    m_countdown = m_chunk;
    // the lowest address the calls may reach, with room left for the C++ below them
    m_stackLimit = 0;
    // Asked at the start of each outermost run, as that run may be on another thread with another
    // stack. If the query fails, the limit stays 0 and checkStack does nothing.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size) {
            // Keeps a quarter of the stack free, but at least 256 KB and at most half of it. A
            // stack of 8 MB keeps 2 MB; one of 256 KB keeps 128 KB.
            const std::size_t margin = std::min<std::size_t>(std::max<std::size_t>(size / 4, 256 * 1024), size / 2);
            m_stackLimit = reinterpret_cast<std::uintptr_t>(addr) + margin;
        }
        pthread_attr_destroy(&attr);
    }
}

void Engine::endRun() {
    if (--m_runDepth == 0) m_depth = 0;
}

// Top-level code has no procedure, but its unit may need slots of its own, so it gets a frame. The
// guard ends the run on an error too and keeps beginRun and endRun paired.
void Engine::runTopLevel(Unit& unit) {
    beginRun();
    struct End {
        Engine& e;
        ~End() { e.endRun(); }
    } end{*this};
    SlotFrame frame(unit.topSlots);
    Ctx c{*this, frame.ptrs, nullptr};
    execBlock(c, unit.topLevel);
}

Variant Engine::run(const QString& name, std::span<const Variant> args) {
    Procedure* p = findProcedure(name.toLower());
    // Raised before beginRun, so no run has to be ended.
    if (!p) {
        ScriptError e;
        e.number = kErrNotDefinedSub;
        e.description = standardDescription(kErrNotDefinedSub);
        throw ScriptException(std::move(e));   // no source: the name is not in the code
    }
    beginRun();
    struct End {
        Engine& e;
        ~End() { e.endRun(); }
    } end{*this};
    // The context needs no frame: the arguments are ready values, so no expression is evaluated in
    // it.
    Ctx top{*this, nullptr, nullptr};
    try {
        return callProcedure(top, p, nullptr, args);
    } catch (ScriptException& x) {
        // An error raised outside the statements, such as a wrong number of arguments, has no line
        // yet and gets that of the procedure.
        if (x.error().line == 0) x.error().line = p->line;
        if (x.error().source.isEmpty()) x.error().source = runtimeSource();
        throw;
    }
}

Variant Engine::evalText(const QString& text) {
    Unit holder;
    // Compiled before the run begins, so a syntax error leaves the run state untouched.
    ExprPtr e = compileExpression(*this, text, holder);
    beginRun();
    struct End {
        Engine& en;
        ~End() { en.endRun(); }
    } end{*this};
    Ctx c{*this, nullptr, nullptr};
    try {
        // An expression has no statement loop around it, so this is its one check for a stop
        // before it starts. Procedures it calls tick for themselves.
        tick();
        return e->eval(c);
    } catch (ScriptException& x) {
        if (x.error().line == 0) x.error().line = 1;
        if (x.error().source.isEmpty()) x.error().source = runtimeSource();
        throw;
    }
}

}  // namespace kuv::script
