/*
 * Holds automation-style values in a tagged union and converts them between types, with arrays
 * kept as SafeArray objects. The tag m_vt decides how m_u is read and who owns its content:
 * strings, object references and by-value arrays belong to the Variant, while a VT_BYREF value
 * only points at storage kept elsewhere. VariantChangeType is the centre, and SafeArray::put,
 * assignThroughRef and getters such as toInt rely on it. Numeric conversions run in two steps,
 * from the source to a Num and from there to the range-checked target. Failures come back as
 * HRESULT codes or, from the getters, as a fallback value.
 */
#include <kuv/variant.h>

#include <kuv/dispatch.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace kuv {

// ---- SafeArray ------------------------------------------------------------------

std::size_t SafeArray::elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_INT_PTR: case VT_UINT_PTR: return 8;
    // Strings and Variants live in containers of their own and have no byte size here. The
    // constructor gives a type of size 0 an empty byte block.
    default: return 0;
    }
}

// Fills one store chosen by element type: m_strings, m_variants or, for fixed-size types, the
// zeroed byte block m_pod. The element count is the product of the bounds, so counts 2 and 3 give
// 6. An array without dimensions, or with a count of 0 in one of them, has no elements.
SafeArray::SafeArray(VARTYPE elementType, std::vector<Bound> bounds) : m_vt(elementType), m_bounds(std::move(bounds)) {
    std::uint64_t total = m_bounds.empty() ? 0 : 1;
    for (const Bound& b : m_bounds) total *= b.count;
    m_total = std::uint32_t(total);
    if (m_vt == VT_BSTR) m_strings.resize(m_total);
    else if (m_vt == VT_VARIANT) m_variants.reset(new Variant[m_total]);
    else m_pod.assign(m_total * elementSize(m_vt), std::byte{0});
}

// Bytes and strings copy as members, but m_variants needs an array of its own, filled element by
// element, so that the two SafeArrays share no Variant.
SafeArray::SafeArray(const SafeArray& o)
    : m_vt(o.m_vt), m_bounds(o.m_bounds), m_total(o.m_total), m_pod(o.m_pod), m_strings(o.m_strings) {
    if (o.m_variants) {
        m_variants.reset(new Variant[m_total]);
        for (std::uint32_t i = 0; i < m_total; ++i) m_variants[i] = o.m_variants[i];
    }
}

SafeArray& SafeArray::operator=(const SafeArray& o) {
    if (this != &o) {
        // The full copy is made before a member changes, so an allocation that throws leaves this
        // array as it was.
        SafeArray copy(o);
        m_vt = copy.m_vt;
        m_bounds = std::move(copy.m_bounds);
        m_total = copy.m_total;
        m_pod = std::move(copy.m_pod);
        m_strings = std::move(copy.m_strings);
        m_variants = std::move(copy.m_variants);
    }
    return *this;
}

SafeArray::~SafeArray() = default;

// Turns one index per dimension into a position in the flat store, with the first dimension
// varying fastest. With bounds (lower 1, count 2) and (lower 0, count 3), the indexes 2 and 1 both
// become 1 relative to their lower bounds, and the result is 1 + 1 * 2 = 3. Returns -1 for a wrong
// number of indexes or one outside its bounds.
long SafeArray::flatIndex(const std::vector<std::int32_t>& idx) const {
    if (idx.size() != m_bounds.size()) return -1;
    long flat = 0, stride = 1;
    for (std::size_t d = 0; d < idx.size(); ++d) {
        long rel = long(idx[d]) - m_bounds[d].lower;
        if (rel < 0 || rel >= long(m_bounds[d].count)) return -1;
        flat += rel * stride;
        stride *= long(m_bounds[d].count);
    }
    return flat;
}

// The from... helpers keep the tag right where two types share a C++ type, as VT_DATE does with
// VT_R8 and VT_BOOL with VT_I2. A position past the end, or an element type without a case, gives
// an empty Variant.
Variant SafeArray::get(std::uint32_t i) const {
    if (i >= m_total) return {};
    switch (m_vt) {
    case VT_BSTR: return Variant(m_strings[i]);
    case VT_VARIANT: return m_variants[i];
    case VT_R4: return Variant(data<float>()[i]);
    case VT_R8: return Variant(data<double>()[i]);
    case VT_DATE: return Variant::fromDate(data<double>()[i]);
    case VT_I4: return Variant(data<std::int32_t>()[i]);
    case VT_INT: return Variant::fromInt(data<std::int32_t>()[i]);
    case VT_UI4: return Variant(data<std::uint32_t>()[i]);
    case VT_UINT: return Variant::fromUInt(data<std::uint32_t>()[i]);
    case VT_I2: return Variant(data<std::int16_t>()[i]);
    case VT_UI2: return Variant(data<std::uint16_t>()[i]);
    case VT_BOOL: return Variant::fromVariantBool(data<std::int16_t>()[i]);
    case VT_I1: return Variant(data<std::int8_t>()[i]);
    case VT_UI1: return Variant(data<std::uint8_t>()[i]);
    case VT_I8: return Variant(static_cast<long long>(data<std::int64_t>()[i]));
    case VT_UI8: return Variant(static_cast<unsigned long long>(data<std::uint64_t>()[i]));
    case VT_ERROR: return Variant::fromError(data<std::int32_t>()[i]);
    default: return {};
    }
}

// Converts to the element type before touching the store, so a failed conversion keeps the old
// element and returns its error code. Putting 300 into a VT_UI1 array fails with DISP_E_OVERFLOW.
HRESULT SafeArray::put(std::uint32_t i, const Variant& v) {
    if (i >= m_total) return DISP_E_BADINDEX;
    // A by-ref value is resolved before it is stored, since the array could outlive the variable
    // it points at.
    if (m_vt == VT_VARIANT) { m_variants[i] = v.isByRef() ? v.deref() : v; return S_OK; }
    Variant t;
    HRESULT hr = VariantChangeType(&t, v, 0, m_vt);
    if (FAILED(hr)) return hr;
    switch (m_vt) {
    case VT_BSTR: m_strings[i] = t.bstr(); break;
    case VT_R4: data<float>()[i] = t.r4(); break;
    case VT_R8: case VT_DATE: data<double>()[i] = t.r8(); break;
    case VT_I4: case VT_INT: case VT_ERROR: data<std::int32_t>()[i] = t.i4(); break;
    case VT_UI4: case VT_UINT: data<std::uint32_t>()[i] = t.ui4(); break;
    case VT_I2: data<std::int16_t>()[i] = t.i2(); break;
    case VT_BOOL: data<std::int16_t>()[i] = t.boolVal(); break;
    case VT_UI2: data<std::uint16_t>()[i] = t.ui2(); break;
    case VT_I1: data<std::int8_t>()[i] = t.i1(); break;
    case VT_UI1: data<std::uint8_t>()[i] = t.ui1(); break;
    case VT_I8: data<std::int64_t>()[i] = t.i8(); break;
    case VT_UI8: data<std::uint64_t>()[i] = t.ui8(); break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// ---- Variant ----------------------------------------------------------------------

Variant::Variant(IDispatch* d) : m_vt(VT_DISPATCH) {
    m_u.ll = 0;
    m_u.obj = d;
    // A Variant with an object holds one reference, which releaseObject gives back. A null object
    // is allowed and keeps the VT_DISPATCH tag.
    if (d) d->AddRef();
}

Variant Variant::fromUnknown(Object* o) {
    Variant r;
    r.m_vt = VT_UNKNOWN;
    r.m_u.obj = o;
    if (o) o->AddRef();
    return r;
}

// The tag combines VT_ARRAY with the element type, which is how operator== and assignThroughRef
// can compare array types by tag alone. The Variant owns a heap copy of the array.
Variant::Variant(const SafeArray& a) : m_vt(VARTYPE(VT_ARRAY | a.elementType())) {
    m_u.ll = 0;
    m_u.arr = new SafeArray(a);
}

// The element type is read in the initializer list, before the body moves from the array.
Variant::Variant(SafeArray&& a) : m_vt(VARTYPE(VT_ARRAY | a.elementType())) {
    m_u.ll = 0;
    m_u.arr = new SafeArray(std::move(a));
}

// Gives null for VT_UNKNOWN even when the object implements IDispatch; that step is left to the
// VT_DISPATCH case of VariantChangeType.
IDispatch* Variant::dispatch() const {
    return m_vt == VT_DISPATCH ? static_cast<IDispatch*>(m_u.obj) : nullptr;
}

// The static string lets callers hold a reference that stays valid after the call.
const QString& Variant::emptyText() {
    static const QString empty;
    return empty;
}

Variant::Variant(const Variant& o) : m_vt(o.m_vt) {
    if (m_vt == VT_BSTR) {
        // The string lives in the raw buffer of the union, so a new QString must be constructed
        // there. Copying its bytes would leave two Variants owning the same string data.
        new (m_u.sbuf) QString(o.str());
        return;
    }
    // The raw slot is enough for numbers and by-ref pointers, which own nothing. Owned pointers
    // need more: an object gets another reference and a by-value array is replaced by a deep copy,
    // or both Variants would release the same thing.
    m_u.ll = o.m_u.ll;
    if ((m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN) && m_u.obj) m_u.obj->AddRef();
    else if ((m_vt & VT_ARRAY) && !(m_vt & VT_BYREF) && m_u.arr) m_u.arr = new SafeArray(*o.m_u.arr);
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // The copy comes first because the source may lie inside the array this Variant owns and
        // would be gone once the old content is released.
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

// The tag must be VT_DISPATCH, VT_UNKNOWN or a by-value array, because everything that is not an
// object goes to delete as an array pointer. The slot is cleared, but m_vt is left to the caller.
void Variant::releaseObject() {
    if (m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN) {
        if (m_u.obj) m_u.obj->Release();
    } else {
        delete m_u.arr;
    }
    m_u.ll = 0;
}

// Reads the variable behind a by-ref value into an independent Variant. A value that is not by-ref
// comes back as a plain copy, and a null pointer gives an empty Variant.
Variant Variant::deref() const {
    if (!(m_vt & VT_BYREF)) return *this;
    if (!m_u.p) return {};
    VARTYPE base = VARTYPE(m_vt & ~VT_BYREF);
    // Arrays must be caught before the switch, since their tag still carries the element type and
    // matches no case there. The whole array is copied.
    if (base & VT_ARRAY) return Variant(*static_cast<SafeArray*>(m_u.p));
    switch (base) {
    case VT_I1: return Variant(*static_cast<std::int8_t*>(m_u.p));
    case VT_UI1: return Variant(*static_cast<std::uint8_t*>(m_u.p));
    case VT_I2: return Variant(*static_cast<std::int16_t*>(m_u.p));
    case VT_UI2: return Variant(*static_cast<std::uint16_t*>(m_u.p));
    case VT_I4: return Variant(*static_cast<std::int32_t*>(m_u.p));
    case VT_UI4: return Variant(*static_cast<std::uint32_t*>(m_u.p));
    case VT_INT: return fromInt(*static_cast<std::int32_t*>(m_u.p));
    case VT_UINT: return fromUInt(*static_cast<std::uint32_t*>(m_u.p));
    case VT_I8: return Variant(static_cast<long long>(*static_cast<std::int64_t*>(m_u.p)));
    case VT_UI8: return Variant(static_cast<unsigned long long>(*static_cast<std::uint64_t*>(m_u.p)));
    case VT_INT_PTR: case VT_UINT_PTR: return fromIntPtr(*static_cast<std::intptr_t*>(m_u.p));
    case VT_R4: return Variant(*static_cast<float*>(m_u.p));
    case VT_R8: return Variant(*static_cast<double*>(m_u.p));
    case VT_DATE: return fromDate(*static_cast<double*>(m_u.p));
    case VT_BOOL: return fromVariantBool(*static_cast<VARIANT_BOOL*>(m_u.p));
    case VT_ERROR: return fromError(*static_cast<SCODE*>(m_u.p));
    case VT_BSTR: return Variant(*static_cast<QString*>(m_u.p));
    // The Variant pointed at may be by-ref itself, so the recursion follows the chain to a real
    // value.
    case VT_VARIANT: return static_cast<Variant*>(m_u.p)->deref();
    // The pointer leads to a ComPtr slot, not to the object, and the new Variant takes a reference
    // of its own.
    case VT_DISPATCH: return Variant(static_cast<ComPtr<IDispatch>*>(m_u.p)->get());
    default: return {};
    }
}

// Stores a value in the variable this Variant points at, converted to that variable's type, so a
// double 2.5 written through a VT_I4 reference stores 2. It can be const because only the target
// changes. A failed conversion returns before the write and the variable keeps its old value.
HRESULT Variant::assignThroughRef(const Variant& v) const {
    if (!(m_vt & VT_BYREF) || !m_u.p) return E_POINTER;
    VARTYPE base = VARTYPE(m_vt & ~VT_BYREF);
    // The source is resolved first so that the target receives a value and not a pointer to
    // another variable.
    if (base == VT_VARIANT) { *static_cast<Variant*>(m_u.p) = v.deref(); return S_OK; }
    if (base == VT_DISPATCH) {
        Variant t;
        HRESULT hr = VariantChangeType(&t, v, 0, VT_DISPATCH);
        if (FAILED(hr)) return hr;
        *static_cast<ComPtr<IDispatch>*>(m_u.p) = t.dispatch();
        return S_OK;
    }
    if (base & VT_ARRAY) {
        // Arrays are not converted element by element: the array types must match exactly, so a
        // VT_I4 array is refused for a VT_R8 target.
        Variant d = v.deref();
        if (d.vt() != base) return DISP_E_TYPEMISMATCH;
        *static_cast<SafeArray*>(m_u.p) = *d.array();
        return S_OK;
    }
    Variant t;
    HRESULT hr = VariantChangeType(&t, v, 0, base);
    if (FAILED(hr)) return hr;
    switch (base) {
    case VT_I1: *static_cast<std::int8_t*>(m_u.p) = t.i1(); break;
    case VT_UI1: *static_cast<std::uint8_t*>(m_u.p) = t.ui1(); break;
    case VT_I2: *static_cast<std::int16_t*>(m_u.p) = t.i2(); break;
    case VT_UI2: *static_cast<std::uint16_t*>(m_u.p) = t.ui2(); break;
    case VT_I4: case VT_INT: case VT_ERROR: *static_cast<std::int32_t*>(m_u.p) = t.i4(); break;
    case VT_UI4: case VT_UINT: *static_cast<std::uint32_t*>(m_u.p) = t.ui4(); break;
    case VT_I8: *static_cast<std::int64_t*>(m_u.p) = t.i8(); break;
    case VT_UI8: *static_cast<std::uint64_t*>(m_u.p) = t.ui8(); break;
    case VT_INT_PTR: case VT_UINT_PTR: *static_cast<std::intptr_t*>(m_u.p) = t.intPtr(); break;
    case VT_R4: *static_cast<float*>(m_u.p) = t.r4(); break;
    case VT_R8: case VT_DATE: *static_cast<double*>(m_u.p) = t.r8(); break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(m_u.p) = t.boolVal(); break;
    case VT_BSTR: *static_cast<QString*>(m_u.p) = t.bstr(); break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Compares without converting, so a VT_I4 of 5 and a VT_I8 of 5 are unequal. Real values follow
// the language rule that NaN does not equal itself.
bool Variant::operator==(const Variant& o) const {
    if (m_vt != o.m_vt) return false;
    switch (m_vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR: return str() == o.str();
    case VT_R4: return m_u.r4 == o.m_u.r4;
    case VT_R8: case VT_DATE: return m_u.r8 == o.m_u.r8;
    // Signed and unsigned types can share the unsigned view of their width, because the tags
    // already match and only the bits matter.
    case VT_I1: case VT_UI1: return m_u.ui1 == o.m_u.ui1;
    case VT_I2: case VT_UI2: case VT_BOOL: return m_u.ui2 == o.m_u.ui2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return m_u.ui4 == o.m_u.ui4;
    case VT_DISPATCH: case VT_UNKNOWN: return m_u.obj == o.m_u.obj;
    default:
        if ((m_vt & VT_ARRAY) && !(m_vt & VT_BYREF)) {
            const SafeArray* a = m_u.arr;
            const SafeArray* b = o.m_u.arr;
            // Two null array pointers are equal, a null and a real array are not.
            if (!a || !b) return a == b;
            if (a->count() != b->count()) return false;
            // Elements come through get and this operator again, so strings and nested Variants
            // compare by content.
            for (std::uint32_t i = 0; i < a->count(); ++i)
                if (!(a->get(i) == b->get(i))) return false;
            return true;
        }
        // What remains is compared as 64 raw bits. For by-ref values this means the same address,
        // not the same content behind it.
        return m_u.ull == o.m_u.ull;
    }
}

// The matching type skips the conversion. VT_EMPTY converts to 0 and so does not give def, while
// VT_NULL, text that is no number and values out of range do.
std::int32_t Variant::toInt(std::int32_t def) const {
    if (m_vt == VT_I4) return m_u.i4;
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_I4)) ? t.i4() : def;
}
std::int64_t Variant::toInt64(std::int64_t def) const {
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_I8)) ? t.i8() : def;
}
double Variant::toDouble(double def) const {
    if (m_vt == VT_R8) return m_u.r8;
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_R8)) ? t.r8() : def;
}
float Variant::toFloat(float def) const {
    if (m_vt == VT_R4) return m_u.r4;
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_R4)) ? t.r4() : def;
}
bool Variant::toBool(bool def) const {
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_BOOL)) ? t.boolVal() != 0 : def;
}
// VT_EMPTY and a failed conversion both end as an empty string, so callers that must tell them
// apart need VariantChangeType itself.
QString Variant::toString() const {
    if (m_vt == VT_BSTR) return str();
    Variant t;
    return SUCCEEDED(VariantChangeType(&t, *this, 0, VT_BSTR)) ? t.bstr() : QString();
}

// ---- VariantChangeType --------------------------------------------------------------

namespace {

// Carries a number between source and target type. Only the member that kind names is meaningful.
// Separate signed and unsigned integers keep 64-bit values exact, where a double would round many
// of those above 2^53.
struct Num {
    enum Kind { Int, UInt, Real } kind = Int;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
};

// The digits are significant digits: callers pass 7 for float and 15 for double, which hides
// binary noise. The float 0.1 widens to about 0.10000000149 and still prints as 0.1, and 1e20
// prints as 1E+20. NaN and infinities are handled first to fix their spelling, and std::to_chars
// does not depend on the locale.
QString formatReal(double d, int digits) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    return s.replace(u'e', u'E');
}

QString formatDate(DATE d) {
    int y, mo, da, h, mi;
    double s;
    if (!oleDateToFields(d, &y, &mo, &da, &h, &mi, &s)) return {};
    int sec = int(s);
    bool hasDate = std::trunc(d) != 0;
    bool hasTime = (h | mi | sec) != 0;
    QString out;
    // A value with a zero whole part is taken as a time alone, so 0.5 prints as 12:00:00 while 1.5
    // prints date and time. Exactly 0 has neither part and prints its date, since the text would
    // be empty otherwise.
    if (hasDate || !hasTime) out = csprintf("%02d.%02d.%04d", da, mo, y);
    if (hasTime) {
        if (!out.isEmpty()) out += u' ';
        out += csprintf("%d:%02d:%02d", h, mi, sec);
    }
    return out;
}

// A number from text: integers exactly, else a real.
HRESULT parseNumber(const QString& text, Num* n) {
    QString t = text.trimmed();
    if (t.isEmpty()) return DISP_E_TYPEMISMATCH;
    long long ll;
    // Signed parsing goes first, so a number that fits 64 signed bits has kind Int, whatever its
    // sign.
    if (cParseInt64(t, &ll)) { n->kind = Num::Int; n->i = ll; return S_OK; }
    // Plain digits too large for a signed value are tried as unsigned, which keeps
    // 9223372036854775808 exact instead of rounding it through a double.
    if (!t.startsWith(u'-')) {
        int used = 0;
        unsigned long long ull = cStrToULL(t, 10, &used);
        bool digitsOnly = true;
        for (QChar c : t.mid(t.startsWith(u'+') ? 1 : 0))
            if (!c.isDigit()) { digitsOnly = false; break; }
        if (used == t.size() && digitsOnly) {
            // The maximum can be the number itself or the mark of a text that did not fit, and
            // only the text tells which. So 18446744073709551616 is reported as an overflow and
            // does not turn into a rounded real.
            if (ull == std::numeric_limits<unsigned long long>::max() && t != QStringLiteral("18446744073709551615"))
                return DISP_E_OVERFLOW;
            n->kind = Num::UInt; n->u = ull; return S_OK;
        }
    }
    double d;
    if (!cParseDouble(t, &d)) return DISP_E_TYPEMISMATCH;
    if (std::isinf(d)) return DISP_E_OVERFLOW;
    n->kind = Num::Real;
    n->d = d;
    return S_OK;
}

// An empty value counts as 0 and a true boolean as -1, whatever nonzero bits it holds. Dates pass
// as their day number. VT_NULL, errors, objects and arrays are not numbers and end in the default
// case.
HRESULT toNum(const Variant& v, Num* n) {
    switch (v.vt()) {
    case VT_EMPTY: n->kind = Num::Int; n->i = 0; return S_OK;
    case VT_I1: n->kind = Num::Int; n->i = v.i1(); return S_OK;
    case VT_I2: n->kind = Num::Int; n->i = v.i2(); return S_OK;
    case VT_I4: case VT_INT: n->kind = Num::Int; n->i = v.i4(); return S_OK;
    case VT_I8: case VT_INT_PTR: n->kind = Num::Int; n->i = v.i8(); return S_OK;
    case VT_BOOL: n->kind = Num::Int; n->i = v.boolVal() ? -1 : 0; return S_OK;
    case VT_UI1: n->kind = Num::UInt; n->u = v.ui1(); return S_OK;
    case VT_UI2: n->kind = Num::UInt; n->u = v.ui2(); return S_OK;
    case VT_UI4: case VT_UINT: n->kind = Num::UInt; n->u = v.ui4(); return S_OK;
    case VT_UI8: case VT_UINT_PTR: n->kind = Num::UInt; n->u = v.ui8(); return S_OK;
    case VT_R4: n->kind = Num::Real; n->d = v.r4(); return S_OK;
    case VT_R8: case VT_DATE: n->kind = Num::Real; n->d = v.r8(); return S_OK;
    case VT_BSTR: return parseNumber(v.bstr(), n);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Integer target in [lo, hi] (signed) or [0, uhi] (unsigned): reals round half to even.
HRESULT toSigned(const Num& n, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
    switch (n.kind) {
    case Num::Int:
        if (n.i < lo || n.i > hi) return DISP_E_OVERFLOW;
        *out = n.i; return S_OK;
    case Num::UInt:
        // There is no test against lo because the callers pass a lower limit below zero.
        if (n.u > std::uint64_t(hi)) return DISP_E_OVERFLOW;
        *out = std::int64_t(n.u); return S_OK;
    case Num::Real: {
        if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
        // The range test follows the rounding: for VT_I1, 127.4 becomes 127 and fits, while 127.5
        // becomes 128 and overflows. With the default rounding mode 2.5 becomes 2 and 3.5 becomes
        // 4.
        double r = std::nearbyint(n.d);
        if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;   // I8 reals are handled by the caller
        *out = std::int64_t(r); return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT toUnsigned(const Num& n, std::uint64_t hi, std::uint64_t* out) {
    switch (n.kind) {
    case Num::Int:
        // The sign is tested before the cast, since -1 would turn into the largest unsigned value
        // and pass when hi is that value.
        if (n.i < 0 || std::uint64_t(n.i) > hi) return DISP_E_OVERFLOW;
        *out = std::uint64_t(n.i); return S_OK;
    case Num::UInt:
        if (n.u > hi) return DISP_E_OVERFLOW;
        *out = n.u; return S_OK;
    case Num::Real: {
        if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
        double r = std::nearbyint(n.d);
        // UINT64_MAX as a double is 2^64, so the test against hi alone would let 2^64 reach a cast
        // that cannot hold it. A value such as -0.4 rounds to negative zero, which is not below 0,
        // and gives 0.
        if (r < 0 || r >= 18446744073709551616.0 || r > double(hi)) return DISP_E_OVERFLOW;
        *out = std::uint64_t(r); return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

double numToDouble(const Num& n) {
    switch (n.kind) {
    case Num::Int: return double(n.i);
    case Num::UInt: return double(n.u);
    default: return n.d;
    }
}

// Tries the words first, then a number, so "0.0" is false and "2" is true. A number that overflows
// is reported as a type mismatch like other unusable text.
HRESULT boolFromText(const QString& text, bool* out) {
    QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t.compare(u"#TRUE#", Qt::CaseInsensitive) == 0 ||
        t.compare(u"Истина", Qt::CaseInsensitive) == 0) { *out = true; return S_OK; }
    if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t.compare(u"#FALSE#", Qt::CaseInsensitive) == 0 ||
        t.compare(u"Ложь", Qt::CaseInsensitive) == 0) { *out = false; return S_OK; }
    Num n;
    HRESULT hr = parseNumber(t, &n);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    *out = numToDouble(n) != 0;
    return S_OK;
}

} // namespace

// Converts srcIn to type vt and writes dst only on success; on failure dst keeps its value. The
// checks run from the general to the special: same type, arrays, objects with a default value,
// then null and error values, and last the switch over the target type.
HRESULT VariantChangeType(Variant* dst, const Variant& srcIn, std::uint16_t flags, VARTYPE vt) {
    if (!dst) return E_POINTER;
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    // Working on a copy lets dst be the same Variant as srcIn.
    Variant src = srcIn.isByRef() ? srcIn.deref() : srcIn;

    // Equal types must pass before the refusals below, or VT_NULL to VT_NULL and an array to its
    // own type would fail.
    if (vt == VT_VARIANT || src.vt() == vt) { *dst = std::move(src); return S_OK; }
    if ((vt & VT_ARRAY) || src.isArray()) return DISP_E_TYPEMISMATCH;

    // An object stands for its default property, which is fetched and converted in its place.
    // VARIANT_NOVALUEPROP turns this off, and an error from the call is reported as a type
    // mismatch.
    if (src.vt() == VT_DISPATCH && vt != VT_UNKNOWN) {
        IDispatch* d = src.dispatch();
        if (!d || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
        Variant value;
        DispParams none;
        HRESULT hr = d->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, none, &value);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        // A default value that is an object again is refused, which keeps the recursion from
        // following a chain of objects.
        if (value.vt() == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        return VariantChangeType(dst, value, flags, vt);
    }

    if (src.vt() == VT_NULL || src.vt() == VT_ERROR) return DISP_E_TYPEMISMATCH;

    Variant out;
    switch (vt) {
    case VT_EMPTY:
        // The result stays the empty Variant that out began as.
        break;
    case VT_NULL:
        return DISP_E_TYPEMISMATCH;
    case VT_DISPATCH: {
        if (src.vt() != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // A null VT_UNKNOWN becomes a null VT_DISPATCH; only a real object without the interface
        // gives E_NOINTERFACE.
        IDispatch* d = dynamic_cast<IDispatch*>(src.unknown());
        if (!d && src.unknown()) return E_NOINTERFACE;
        out = Variant(d);
        break;
    }
    case VT_UNKNOWN:
        if (src.vt() != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        out = Variant::fromUnknown(src.dispatch());
        break;
    case VT_ERROR:
        return DISP_E_TYPEMISMATCH;
    case VT_BSTR: {
        switch (src.vt()) {
        case VT_EMPTY: out = Variant(QString()); break;
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) out = Variant(src.boolVal() ? QStringLiteral("True") : QStringLiteral("False"));
            else out = Variant(src.boolVal() ? QStringLiteral("-1") : QStringLiteral("0"));
            break;
        // A float is formatted from its own case because toNum would widen it and the 15 digits
        // would show the noise.
        case VT_R4: out = Variant(formatReal(src.r4(), 7)); break;
        case VT_R8: out = Variant(formatReal(src.r8(), 15)); break;
        case VT_DATE: out = Variant(formatDate(src.date())); break;
        default: {
            Num n;
            HRESULT hr = toNum(src, &n);
            if (FAILED(hr)) return hr;
            if (n.kind == Num::Int) out = Variant(QString::number(n.i));
            else if (n.kind == Num::UInt) out = Variant(QString::number(n.u));
            else out = Variant(formatReal(n.d, 15));
        }
        }
        break;
    }
    case VT_BOOL: {
        bool b = false;
        if (src.vt() == VT_BSTR) {
            HRESULT hr = boolFromText(src.bstr(), &b);
            if (FAILED(hr)) return hr;
        } else {
            Num n;
            HRESULT hr = toNum(src, &n);
            if (FAILED(hr)) return hr;
            // Tests the member that kind names, so 0.4 is true although it would round to 0 as an
            // integer.
            b = n.kind == Num::Int ? n.i != 0 : n.kind == Num::UInt ? n.u != 0 : n.d != 0;
        }
        out = Variant(b);
        break;
    }
    case VT_R4: case VT_R8: case VT_DATE: {
        Num n;
        HRESULT hr = toNum(src, &n);
        if (FAILED(hr)) return hr;
        double d = numToDouble(n);
        if (vt == VT_R4) {
            // Only finite values can overflow here; infinities and NaN pass on to the float
            // unchanged.
            if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX)) return DISP_E_OVERFLOW;
            out = Variant(float(d));
        } else if (vt == VT_R8) {
            out = Variant(d);
        } else {
            // The upper limit is open so that times within the last day still fit: 2958465.75
            // passes and 2958466 does not. The negated form also refuses NaN, for which both
            // comparisons are false.
            if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
            out = Variant::fromDate(d);
        }
        break;
    }
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8: case VT_INT_PTR: {
        Num n;
        HRESULT hr = toNum(src, &n);
        if (FAILED(hr)) return hr;
        std::int64_t lo, hi;
        switch (vt) {
        case VT_I1: lo = INT8_MIN; hi = INT8_MAX; break;
        case VT_I2: lo = INT16_MIN; hi = INT16_MAX; break;
        case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; break;
        default: lo = INT64_MIN; hi = INT64_MAX; break;
        }
        std::int64_t v = 0;
        // INT64_MAX as a double is 2^63, which does not fit, so toSigned's inclusive test would
        // accept one value too many. The open upper limit here refuses it. Integers for these
        // targets still go through toSigned.
        if (n.kind == Num::Real && (vt == VT_I8 || vt == VT_INT_PTR)) {
            if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
            double r = std::nearbyint(n.d);
            if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return DISP_E_OVERFLOW;
            v = std::int64_t(r);
        } else {
            hr = toSigned(n, lo, hi, &v);
            if (FAILED(hr)) return hr;
        }
        // The value is in range by now, so the narrowing casts lose nothing. VT_INT needs fromInt
        // because it shares std::int32_t with VT_I4.
        switch (vt) {
        case VT_I1: out = Variant(std::int8_t(v)); break;
        case VT_I2: out = Variant(std::int16_t(v)); break;
        case VT_I4: out = Variant(std::int32_t(v)); break;
        case VT_INT: out = Variant::fromInt(std::int32_t(v)); break;
        case VT_I8: out = Variant(static_cast<long long>(v)); break;
        default: out = Variant::fromIntPtr(std::intptr_t(v)); break;
        }
        break;
    }
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: case VT_UINT_PTR: {
        Num n;
        HRESULT hr = toNum(src, &n);
        if (FAILED(hr)) return hr;
        std::uint64_t hi;
        switch (vt) {
        case VT_UI1: hi = UINT8_MAX; break;
        case VT_UI2: hi = UINT16_MAX; break;
        case VT_UI4: case VT_UINT: hi = UINT32_MAX; break;
        default: hi = UINT64_MAX; break;
        }
        std::uint64_t v = 0;
        // Every source kind goes through toUnsigned, which handles reals up to the 64-bit limit
        // itself, so no special branch is needed as for VT_I8.
        hr = toUnsigned(n, hi, &v);
        if (FAILED(hr)) return hr;
        switch (vt) {
        case VT_UI1: out = Variant(std::uint8_t(v)); break;
        case VT_UI2: out = Variant(std::uint16_t(v)); break;
        case VT_UI4: out = Variant(std::uint32_t(v)); break;
        case VT_UINT: out = Variant::fromUInt(std::uint32_t(v)); break;
        case VT_UI8: out = Variant(static_cast<unsigned long long>(v)); break;
        default: out = Variant::fromIntPtr(std::intptr_t(v)); break;
        }
        break;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
    *dst = std::move(out);
    return S_OK;
}

// Types without a case, by-ref and array combinations among them, are written as their decimal tag
// value.
QString vartypeName(VARTYPE vt) {
    switch (vt) {
    case VT_I2: return QStringLiteral("VT_I2");
    case VT_I4: return QStringLiteral("VT_I4");
    case VT_R4: return QStringLiteral("VT_R4");
    case VT_R8: return QStringLiteral("VT_R8");
    case VT_BSTR: return QStringLiteral("VT_BSTR");
    case VT_BOOL: return QStringLiteral("VT_BOOL");
    case VT_UI2: return QStringLiteral("VT_UI2");
    case VT_UI4: return QStringLiteral("VT_UI4");
    case VT_I8: return QStringLiteral("VT_I8");
    case VT_UI8: return QStringLiteral("VT_UI8");
    case VT_INT: return QStringLiteral("VT_INT");
    case VT_UINT: return QStringLiteral("VT_UINT");
    default: return QString::number(vt);
    }
}

} // namespace kuv
