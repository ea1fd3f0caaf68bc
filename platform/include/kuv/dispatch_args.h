/*
 * Calls a C++ member function with an array of variants, and packs C++ values into variants for
 * the opposite direction. callWithArgs takes the parameter list from the member pointer and checks
 * the count. It then reads the variants directly when their types match, or goes through one
 * ArgHolder per parameter: load for all, the call, then store for all. toArgVariant and
 * paramTypesOf use the same holders, so packing, calling and type information agree on the
 * VARTYPEs. Holders may point into the argument array, which must therefore stay alive and
 * unchanged until the stores have run.
 */
#pragma once
// Conversion between C++ argument types and variants, shared by the dispatch
// tables (member calls), the event sinks (typed handlers) and the callers.
//
//   int32_t VT_I4, int16_t VT_I2, uint16_t VT_UI2, uint32_t VT_UI4, int64_t VT_I8,
//   uint64_t VT_UI8, int8_t VT_I1, uint8_t VT_UI1, float VT_R4, double VT_R8,
//   bool VT_BOOL, QString VT_BSTR, Variant VT_VARIANT, IDispatch* VT_DISPATCH,
//   Address VT_INT_PTR, OleInt VT_INT, OleUInt VT_UINT, OleDate VT_DATE;
//   T* (T one of the above scalars, QString, Variant) VT_BYREF | VT_x;
//   ComPtr<IDispatch>* VT_BYREF | VT_DISPATCH (the out receives a reference).
#include <kuv/variant.h>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kuv {

// A declaration is enough for the pointers handled here; dispatch.h includes this header after it
// has defined the class.
class IDispatch;

// A pointer-sized value carried where the interfaces pass an address in a long.
struct Address {
    std::intptr_t value = 0;
    Address() = default;
    // Explicit, as is the pointer form, so that a plain integer or pointer never turns into an
    // Address, and so into VT_INT_PTR, unnoticed.
    explicit Address(std::intptr_t v) : value(v) {}
    explicit Address(const void* p) : value(std::intptr_t(p)) {}
    template <class T> T* as() const { return reinterpret_cast<T*>(value); }
    explicit operator bool() const { return value != 0; }
};
// Wrappers are needed because the VARTYPE is chosen by C++ type alone: a bare int32_t already
// means VT_I4, uint32_t VT_UI4 and double VT_R8.
struct OleInt { std::int32_t value = 0; };
struct OleUInt { std::uint32_t value = 0; };
struct OleDate { double value = 0; };

namespace detail {

// On success out must hold exactly vt: the holders check only the HRESULT and then read the
// accessor of that type.
KUV_API HRESULT coerce(const Variant& in, VARTYPE vt, Variant* out);
// The holders preset hr to S_OK and return it without looking at the pointer, so a failure has to
// be reported through hr; a null result alone passes as success.
KUV_API IDispatch* dispatchOf(const Variant& v, HRESULT* hr);
KUV_API Variant dispatchVariant(IDispatch* d);
KUV_API HRESULT storeDispatchRef(const Variant& ref, IDispatch* d);

// The primary template has no definition, so a parameter type without an entry below fails to
// compile instead of getting a wrong VARTYPE.
template <class T> struct ScalarVt;
template <> struct ScalarVt<std::int8_t> { static constexpr VARTYPE vt = VT_I1; };
template <> struct ScalarVt<std::uint8_t> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct ScalarVt<std::int16_t> { static constexpr VARTYPE vt = VT_I2; };
template <> struct ScalarVt<std::uint16_t> { static constexpr VARTYPE vt = VT_UI2; };
template <> struct ScalarVt<std::int32_t> { static constexpr VARTYPE vt = VT_I4; };
template <> struct ScalarVt<std::uint32_t> { static constexpr VARTYPE vt = VT_UI4; };
template <> struct ScalarVt<std::int64_t> { static constexpr VARTYPE vt = VT_I8; };
template <> struct ScalarVt<std::uint64_t> { static constexpr VARTYPE vt = VT_UI8; };
template <> struct ScalarVt<float> { static constexpr VARTYPE vt = VT_R4; };
template <> struct ScalarVt<double> { static constexpr VARTYPE vt = VT_R8; };

// Reads the accessor without converting: the variant must already hold the type that ScalarVt
// gives for T.
template <class T> T scalarFrom(const Variant& v);
template <> inline std::int8_t scalarFrom(const Variant& v) { return v.i1(); }
template <> inline std::uint8_t scalarFrom(const Variant& v) { return v.ui1(); }
template <> inline std::int16_t scalarFrom(const Variant& v) { return v.i2(); }
template <> inline std::uint16_t scalarFrom(const Variant& v) { return v.ui2(); }
template <> inline std::int32_t scalarFrom(const Variant& v) { return v.i4(); }
template <> inline std::uint32_t scalarFrom(const Variant& v) { return v.ui4(); }
template <> inline std::int64_t scalarFrom(const Variant& v) { return v.i8(); }
template <> inline std::uint64_t scalarFrom(const Variant& v) { return v.ui8(); }
template <> inline float scalarFrom(const Variant& v) { return v.r4(); }
template <> inline double scalarFrom(const Variant& v) { return v.r8(); }

} // namespace detail

// ArgHolder<T>: loads one argument of C++ type T from a variant, hands it to the
// call, and writes by-reference results back where the caller passed a
// VT_BYREF|VT_VARIANT.
template <class T, class = void> struct ArgHolder;

// S folds long long and unsigned long long onto the fixed-width types, because on platforms where
// int64_t is long they are distinct types and ScalarVt would have no entry for them. bool has its
// own holder.
template <class T>
struct ArgHolder<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    using S = std::conditional_t<std::is_same_v<T, long long>, std::int64_t,
              std::conditional_t<std::is_same_v<T, unsigned long long>, std::uint64_t, T>>;
    static constexpr VARTYPE vt = detail::ScalarVt<S>::vt;
    S val{};
    HRESULT load(const Variant& v) {
        // An exact match skips the temporary and the conversion. For an int32_t parameter, VT_I4
        // is read at once, while a VT_I2 holding 7 is first coerced to VT_I4 and then read as 7.
        if (v.vt() == vt) { val = detail::scalarFrom<S>(v); return S_OK; }
        Variant t;
        HRESULT hr = detail::coerce(v, vt, &t);
        if (FAILED(hr)) return hr;
        val = detail::scalarFrom<S>(t);
        return S_OK;
    }
    T get() { return T(val); }
    void store() {}
    static Variant toVariant(T x) { return Variant(S(x)); }
};

template <> struct ArgHolder<bool> {
    static constexpr VARTYPE vt = VT_BOOL;
    bool val = false;
    HRESULT load(const Variant& v) {
        // Compared with 0 rather than 1, since COM's true is -1.
        if (v.vt() == VT_BOOL) { val = v.boolVal() != 0; return S_OK; }
        Variant t;
        HRESULT hr = detail::coerce(v, VT_BOOL, &t);
        if (FAILED(hr)) return hr;
        val = t.boolVal() != 0;
        return S_OK;
    }
    bool get() { return val; }
    void store() {}
    static Variant toVariant(bool x) { return Variant(x); }
};

template <> struct ArgHolder<QString> {
    static constexpr VARTYPE vt = VT_BSTR;
    // Points at the caller's text when the variant is a VT_BSTR, which saves a copy, and at tmp
    // after a conversion. It is null until load succeeds, so get must not be called before. A
    // copied holder would still point at the first one's tmp.
    const QString* p = nullptr;
    QString tmp;
    HRESULT load(const Variant& v) {
        if (v.vt() == VT_BSTR) { p = &v.bstr(); return S_OK; }
        Variant t;
        HRESULT hr = detail::coerce(v, VT_BSTR, &t);
        if (FAILED(hr)) return hr;
        tmp = t.bstr();
        p = &tmp;
        return S_OK;
    }
    const QString& get() { return *p; }
    void store() {}
    static Variant toVariant(const QString& x) { return Variant(x); }
};

template <> struct ArgHolder<Variant> {
    static constexpr VARTYPE vt = VT_VARIANT;
    const Variant* p = nullptr;
    // Never converts or fails: the member sees the variant as passed, with a by-reference one
    // still by reference.
    HRESULT load(const Variant& v) { p = &v; return S_OK; }
    const Variant& get() { return *p; }
    void store() {}
    static Variant toVariant(const Variant& x) { return x; }
};

// Hands over a bare pointer and holds no reference of its own; the caller's variant has to keep
// the object alive during the call. The ComPtr holder below keeps one for as long as the holder
// lives.
template <> struct ArgHolder<IDispatch*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    IDispatch* val = nullptr;
    HRESULT load(const Variant& v) { HRESULT hr = S_OK; val = detail::dispatchOf(v, &hr); return hr; }
    IDispatch* get() { return val; }
    void store() {}
    static Variant toVariant(IDispatch* x) { return detail::dispatchVariant(x); }
};

template <> struct ArgHolder<ComPtr<IDispatch>> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    ComPtr<IDispatch> val;
    HRESULT load(const Variant& v) { HRESULT hr = S_OK; val = detail::dispatchOf(v, &hr); return hr; }
    ComPtr<IDispatch> get() { return val; }
    void store() {}
    static Variant toVariant(const ComPtr<IDispatch>& x) { return detail::dispatchVariant(x.get()); }
};

template <> struct ArgHolder<Address> {
    static constexpr VARTYPE vt = VT_INT_PTR;
    Address val;
    HRESULT load(const Variant& v) {
        // Both pointer-sized types are read directly, so an unsigned address does not pass through
        // a conversion to the signed type.
        if (v.vt() == VT_INT_PTR || v.vt() == VT_UINT_PTR) { val.value = v.intPtr(); return S_OK; }
        Variant t;
        HRESULT hr = detail::coerce(v, VT_INT_PTR, &t);
        if (FAILED(hr)) return hr;
        val.value = t.intPtr();
        return S_OK;
    }
    Address get() { return val; }
    void store() {}
    static Variant toVariant(Address x) { return Variant::fromIntPtr(x.value); }
};

// V selects both the accessor used by load and the factory used by toVariant, so a new wrapper
// type needs a branch in each. There is no shortcut for a matching type: every value goes through
// coerce.
template <class W, VARTYPE V, class R>
struct WrappedHolder {
    static constexpr VARTYPE vt = V;
    W val{};
    HRESULT load(const Variant& v) {
        Variant t;
        HRESULT hr = detail::coerce(v, V, &t);
        if (FAILED(hr)) return hr;
        if constexpr (V == VT_DATE) val.value = t.date();
        else if constexpr (V == VT_INT) val.value = t.i4();
        else val.value = t.ui4();
        return S_OK;
    }
    W get() { return val; }
    void store() {}
    // The named factories keep the tag: for OleInt the value inside is an int32_t, whose own
    // holder stands for VT_I4, not VT_INT.
    static Variant toVariant(W x) {
        if constexpr (V == VT_DATE) return Variant::fromDate(x.value);
        else if constexpr (V == VT_INT) return Variant::fromInt(x.value);
        else return Variant::fromUInt(x.value);
    }
};
template <> struct ArgHolder<OleInt> : WrappedHolder<OleInt, VT_INT, std::int32_t> {};
template <> struct ArgHolder<OleUInt> : WrappedHolder<OleUInt, VT_UINT, std::uint32_t> {};
template <> struct ArgHolder<OleDate> : WrappedHolder<OleDate, VT_DATE, double> {};

// By-reference outs of scalars, texts and variants.
template <class T>
struct ArgHolder<T*, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, ComPtr<IDispatch>> &&
                                      !std::is_same_v<std::remove_cv_t<T>, char>>> {
    using U = std::remove_cv_t<T>;
    // Pointers to IDispatch and to ComPtr<IDispatch> have full specializations, which win over
    // this one. char is excluded because a char pointer is a text, not an out.
    static constexpr VARTYPE baseVt = ArgHolder<U>::vt;
    static constexpr VARTYPE vt = VARTYPE(VT_BYREF | baseVt);
    U* p = nullptr;
    // Value-initialised, so a member that reads its out before writing finds 0, false or an empty
    // value when no input could be loaded.
    U tmp{};
    // Set only for a by-reference variant, and the sole sign to store that something must be
    // written back. It points at the argument itself.
    const Variant* back = nullptr;
    HRESULT load(const Variant& v) {
        // The member writes straight into the caller's variable, so store has nothing to do.
        if (v.vt() == vt) { p = v.ref<U>(); return S_OK; }
        // The current value seeds tmp, so in-out parameters work. For int32_t* and a referenced
        // VT_I2 holding 12, tmp starts at 12; if the member sets 15, store hands back a VT_I4 of
        // 15, the parameter's type rather than the old one.
        if (v.vt() == (VT_BYREF | VT_VARIANT)) {
            back = &v;
            if constexpr (!std::is_same_v<U, Variant>) {
                ArgHolder<U> h;
                Variant cur = v.deref();
                // A value that does not convert is no error here: it is only a seed, and tmp keeps
                // its default.
                if (!cur.isEmpty() && SUCCEEDED(h.load(cur))) tmp = h.get();
            } else {
                tmp = v.deref();
            }
            p = &tmp;
            return S_OK;
        }
        // The member still gets a valid pointer and need not test for null; what it writes is
        // dropped with the holder.
        if (v.isEmpty() || v.isMissing()) { p = &tmp; return S_OK; }   // caller does not want it
        // The types must match exactly: through an int32_t* a member would write four bytes into
        // the two of a VT_BYREF | VT_I2 variable.
        if (v.isByRef()) return DISP_E_TYPEMISMATCH;
        ArgHolder<U> h;
        // A plain value serves as input only, and the member's change to it is lost. If it does
        // not convert, the call goes ahead with the default in tmp.
        if (SUCCEEDED(h.load(v))) tmp = h.get();
        p = &tmp;
        return S_OK;
    }
    T* get() { return p; }
    void store() {
        if (back) {
            if constexpr (std::is_same_v<U, Variant>) back->assignThroughRef(tmp);
            else back->assignThroughRef(ArgHolder<U>::toVariant(tmp));
        }
    }
};

template <> struct ArgHolder<ComPtr<IDispatch>*> {
    static constexpr VARTYPE vt = VARTYPE(VT_BYREF | VT_DISPATCH);
    ComPtr<IDispatch>* p = nullptr;
    ComPtr<IDispatch> tmp;
    const Variant* back = nullptr;
    HRESULT load(const Variant& v) {
        if (v.vt() == vt) { p = v.ref<ComPtr<IDispatch>>(); return S_OK; }
        // Unlike the scalar outs, tmp is not seeded: the member finds a null pointer, not the
        // object the variant refers to now.
        if (v.vt() == (VT_BYREF | VT_VARIANT)) { back = &v; p = &tmp; return S_OK; }
        if (v.isEmpty() || v.isMissing()) { p = &tmp; return S_OK; }
        // A plain object or value is refused too, as this parameter is purely an out.
        return DISP_E_TYPEMISMATCH;
    }
    ComPtr<IDispatch>* get() { return p; }
    // tmp still holds its reference while the pointer is stored.
    void store() { if (back) detail::storeDispatchRef(*back, tmp.get()); }
};

// Strips reference and const, so QString and const QString& share one holder. The const of a
// pointer's target stays and is removed inside the pointer holder.
template <class T>
using HolderOf = ArgHolder<std::remove_cv_t<std::remove_reference_t<T>>>;

// VARTYPE of a C++ parameter type.
template <class T>
constexpr VARTYPE vartypeOf() {
    // Tested first because void has no holder to ask.
    if constexpr (std::is_void_v<T>) return VT_EMPTY;
    else return HolderOf<T>::vt;
}

// A C++ value as a call argument: pointers become by-reference variants.
template <class T>
Variant toArgVariant(T&& x) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    // Passed on unchanged, so a caller can build a by-reference variant itself and hand it in.
    if constexpr (std::is_same_v<U, Variant>) return x;
    else if constexpr (std::is_same_v<U, ComPtr<IDispatch>*>) return Variant::byRef(VT_DISPATCH, x);
    else if constexpr (std::is_pointer_v<U> && !std::is_same_v<U, IDispatch*> &&
                       !std::is_same_v<U, const char*> && !std::is_same_v<U, const char16_t*>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        // The variant refers to the caller's variable, which must outlive the call. The const is
        // dropped, so pass only a variable the receiver may write.
        return Variant::byRef(ArgHolder<P>::vt, const_cast<P*>(x));
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, const char16_t*>)
        return Variant(x);
    else return HolderOf<U>::toVariant(std::forward<T>(x));
}

// ---- calling a member function with variant arguments -------------------------

template <class F> struct MemFnTraits;
template <class C, class R, class... A> struct MemFnTraits<R (C::*)(A...)> {
    using Class = C; using Ret = R; using Args = std::tuple<A...>; static constexpr std::size_t arity = sizeof...(A);
};
// const and noexcept are part of a member pointer's type, so each combination needs its own match;
// all take their members from the plain form.
template <class C, class R, class... A> struct MemFnTraits<R (C::*)(A...) const> : MemFnTraits<R (C::*)(A...)> {};
template <class C, class R, class... A> struct MemFnTraits<R (C::*)(A...) noexcept> : MemFnTraits<R (C::*)(A...)> {};
template <class C, class R, class... A> struct MemFnTraits<R (C::*)(A...) const noexcept> : MemFnTraits<R (C::*)(A...)> {};

namespace detail {

// Parameters a variant of exactly their type hands over without a holder: the
// scalars and texts (by value or const reference).
template <class T>
constexpr bool kDirectParam = std::is_same_v<std::remove_cv_t<std::remove_reference_t<T>>, QString> ||
                              (std::is_arithmetic_v<std::remove_cv_t<std::remove_reference_t<T>>> &&
                               !std::is_same_v<std::remove_cv_t<std::remove_reference_t<T>>, bool> &&
                               !std::is_reference_v<T>);

// The variant must already have T's VARTYPE, which callWithArgsImpl checks. decltype(auto) keeps
// the kind of result bstr() gives, so a reference to the text is passed on without a copy.
template <class T>
decltype(auto) directArg(const Variant& v) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, QString>) return v.bstr();
    else return U(scalarFrom<typename HolderOf<U>::S>(v));
}

// Stores a member's result.
template <class R>
void storeResult(Variant* result, R&& r) {
    using U = std::remove_cv_t<std::remove_reference_t<R>>;
    // The member has already run by now; a caller without a result variant just loses the value.
    if (!result) return;
    if constexpr (std::is_same_v<U, std::int32_t>) result->setI4(r);
    else *result = HolderOf<U>::toVariant(std::forward<R>(r));
}

// The general way: each argument converted by its holder, by-reference outs written back
// (apart, so that the holders stay off the frame of the direct way).
template <class Obj, class Fn, class... A, std::size_t... I>
[[gnu::noinline]] HRESULT callThroughHolders(Obj* obj, Fn fn, Variant* args, Variant* result, std::tuple<A...>*,
                           std::index_sequence<I...>) {
    using R = typename MemFnTraits<Fn>::Ret;
    std::tuple<HolderOf<A>...> h;
    // The fold runs left to right and stops loading at the first failure: if the second of three
    // arguments fails, the third is not loaded and hr is the second's error.
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<I>(h).load(args[I]) : hr), ...);
    // Returning before the call means that the member has not run and no out has been written
    // back.
    if (FAILED(hr)) return hr;
    // Nothing is caught here: if the member throws, the exception goes to the caller, the result
    // is not set and the stores are skipped. Outs of exactly matching type may already have been
    // changed by the member.
    if constexpr (std::is_void_v<R>) {
        (obj->*fn)(std::get<I>(h).get()...);
        // Cleared so that a void member does not leave an earlier value looking like its result.
        if (result) result->clear();
    } else if constexpr (std::is_same_v<R, std::int32_t>) {
        R r = (obj->*fn)(std::get<I>(h).get()...);
        if (result) result->setI4(r);
    } else {
        R r = (obj->*fn)(std::get<I>(h).get()...);
        if (result) *result = HolderOf<R>::toVariant(r);
    }
    (std::get<I>(h).store(), ...);
    return S_OK;
}

template <class Obj, class Fn, class... A, std::size_t... I>
HRESULT callWithArgsImpl(Obj* obj, Fn fn, Variant* args, unsigned count, Variant* result,
                         std::tuple<A...>*, std::index_sequence<I...>, std::size_t skip) {
    using R = typename MemFnTraits<Fn>::Ret;
    constexpr std::size_t n = sizeof...(A);
    // The count must match exactly, since C++ default arguments are not part of a member pointer's
    // type: two variants for three parameters fail before any is read. To omit an out, pass an
    // empty variant in its place.
    if (count != n) return DISP_E_BADPARAMCOUNT;
    (void)skip;
    // Every argument already of its parameter's type (the usual call): straight from the
    // variants, without holders. The types are compared all at once, with one branch.
    if constexpr (n > 0 && (kDirectParam<A> && ...)) {
        // For (int32_t, const QString&), VT_I4 with VT_BSTR goes direct, while VT_I2 with VT_BSTR
        // takes the holders. A single bool, pointer or Variant parameter rules this way out at
        // compile time. The n > 0 test is needed because a fold over & may not be empty.
        if (((args[I].vt() == HolderOf<A>::vt) & ...)) [[likely]] {
            if constexpr (std::is_void_v<R>) {
                (obj->*fn)(directArg<A>(args[I])...);
                if (result) result->clear();
            } else {
                storeResult(result, (obj->*fn)(directArg<A>(args[I])...));
            }
            // No store step is due, because no pointer parameter gets this far.
            return S_OK;
        }
    }
    // The null tuple pointer only carries the parameter types for deduction and is never
    // dereferenced.
    return callThroughHolders(obj, fn, args, result, static_cast<std::tuple<A...>*>(nullptr),
                              std::index_sequence<I...>{});
}

} // namespace detail

// Calls obj->*fn with the variants converted to its parameter types; the result
// (if any) goes into *result. DISP_E_BADPARAMCOUNT and conversion errors as COM.
template <class Obj, class Fn>
HRESULT callWithArgs(Obj* obj, Fn fn, Variant* args, unsigned count, Variant* result) {
    using Args = typename MemFnTraits<Fn>::Args;
    return detail::callWithArgsImpl(obj, fn, args, count, result, static_cast<Args*>(nullptr),
                                    std::make_index_sequence<std::tuple_size_v<Args>>{}, 0);
}

// Parameter VARTYPEs of a member function (for the type information).
template <class Fn>
std::vector<VARTYPE> paramTypesOf() {
    using Args = typename MemFnTraits<Fn>::Args;
    // The list follows the parameter order: (int32_t*, const QString&) gives VT_BYREF | VT_I4,
    // then VT_BSTR. A member without parameters gives an empty list.
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<VARTYPE>{vartypeOf<std::tuple_element_t<I, Args>>()...};
    }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

} // namespace kuv
