#pragma once
// VARIANT-like values with the Windows type codes, SAFEARRAYs and the
// VariantChangeType rules (overflow and type-mismatch errors included).
// Text is QString wherever the interfaces have BSTR.
#include <kuv/object.h>
#include <QString>
#include <QStringList>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

namespace kuv {

class IDispatch;

enum : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6,
    VT_DATE = 7, VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11,
    VT_VARIANT = 12, VT_UNKNOWN = 13, VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17,
    VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27, VT_USERDEFINED = 29,
    VT_LPSTR = 30, VT_LPWSTR = 31,
    // Pointer-sized integers: every address the interfaces pass "in a long" travels as this.
    VT_INT_PTR = 37, VT_UINT_PTR = 38,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0x0FFF
};

// Flags of VariantChangeType.
enum : std::uint16_t { VARIANT_NOVALUEPROP = 0x01, VARIANT_ALPHABOOL = 0x02 };

// The SCODE an omitted optional argument carries (VT_ERROR).
constexpr SCODE DISP_E_PARAMNOTFOUND_SCODE = DISP_E_PARAMNOTFOUND;

class Variant;

// A SAFEARRAY of R4, R8, I4, UI1, BSTR or VARIANT elements, one or more dimensions.
class KUV_API SafeArray {
public:
    struct Bound { std::uint32_t count = 0; std::int32_t lower = 0; };

    SafeArray(VARTYPE elementType, std::vector<Bound> bounds);
    SafeArray(VARTYPE elementType, std::uint32_t count, std::int32_t lower = 0)
        : SafeArray(elementType, std::vector<Bound>{{count, lower}}) {}
    SafeArray(const SafeArray&);
    SafeArray& operator=(const SafeArray&);
    ~SafeArray();

    VARTYPE elementType() const { return m_vt; }
    unsigned dims() const { return unsigned(m_bounds.size()); }
    const std::vector<Bound>& bounds() const { return m_bounds; }
    std::uint32_t count() const { return m_total; }      // all elements
    std::int32_t lbound(unsigned dim = 0) const { return m_bounds.at(dim).lower; }
    std::int32_t ubound(unsigned dim = 0) const { return m_bounds.at(dim).lower + std::int32_t(m_bounds.at(dim).count) - 1; }

    // Flat index from indices (first index varies fastest, as in SAFEARRAY); -1 when out of range.
    long flatIndex(const std::vector<std::int32_t>& idx) const;

    // Typed views for the plain element types.
    template <class T> T* data() { return reinterpret_cast<T*>(m_pod.data()); }
    template <class T> const T* data() const { return reinterpret_cast<const T*>(m_pod.data()); }
    QString* strings() { return m_strings.data(); }
    const QString* strings() const { return m_strings.data(); }
    Variant* variants() { return m_variants.get(); }
    const Variant* variants() const { return m_variants.get(); }

    // Element as a variant (a copy) and element assignment with conversion.
    Variant get(std::uint32_t flat) const;
    HRESULT put(std::uint32_t flat, const Variant& v);

    static std::size_t elementSize(VARTYPE vt);

private:
    VARTYPE m_vt;
    std::vector<Bound> m_bounds;
    std::uint32_t m_total = 0;
    std::vector<std::byte> m_pod;
    std::vector<QString> m_strings;
    std::unique_ptr<Variant[]> m_variants;
};

class KUV_API Variant {
public:
    Variant() noexcept : m_vt(VT_EMPTY) { m_u.ll = 0; }
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept : m_vt(o.m_vt) { takeFrom(o); }
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            release();
            m_vt = o.m_vt;
            takeFrom(o);
        }
        return *this;
    }
    ~Variant() { release(); }

    // Typed construction; the C++ type decides the VARTYPE.
    Variant(std::int8_t v) : m_vt(VT_I1) { m_u.ll = std::uint8_t(v); }
    Variant(std::uint8_t v) : m_vt(VT_UI1) { m_u.ll = v; }
    Variant(std::int16_t v) : m_vt(VT_I2) { m_u.ll = std::uint16_t(v); }
    Variant(std::uint16_t v) : m_vt(VT_UI2) { m_u.ll = v; }
    Variant(std::int32_t v) : m_vt(VT_I4) { m_u.ll = std::uint32_t(v); }
    Variant(std::uint32_t v) : m_vt(VT_UI4) { m_u.ll = v; }
    Variant(long long v) : m_vt(VT_I8) { m_u.ll = v; }
    Variant(long v) : m_vt(VT_I8) { m_u.ll = v; }
    Variant(unsigned long long v) : m_vt(VT_UI8) { m_u.ull = v; }
    Variant(unsigned long v) : m_vt(VT_UI8) { m_u.ull = v; }
    Variant(float v) : m_vt(VT_R4) { m_u.ll = 0; m_u.r4 = v; }
    Variant(double v) : m_vt(VT_R8) { m_u.r8 = v; }
    Variant(bool v) : m_vt(VT_BOOL) { m_u.ll = 0; m_u.b = v ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(const QString& s) : m_vt(VT_BSTR) { new (m_u.sbuf) QString(s); }
    Variant(QString&& s) : m_vt(VT_BSTR) { new (m_u.sbuf) QString(std::move(s)); }
    Variant(const char16_t* s) : Variant(QString::fromUtf16(s)) {}
    Variant(const char* s) : Variant(QString::fromUtf8(s)) {}
    Variant(IDispatch* d);                         // VT_DISPATCH, holds a reference
    Variant(const SafeArray& a);                   // VT_ARRAY | element type, deep copy
    Variant(SafeArray&& a);

    // Named constructors for the codes a C++ type cannot pick.
    static Variant fromInt(std::int32_t v) { Variant r; r.m_vt = VT_INT; r.m_u.i4 = v; return r; }
    static Variant fromUInt(std::uint32_t v) { Variant r; r.m_vt = VT_UINT; r.m_u.ui4 = v; return r; }
    static Variant fromDate(DATE d) { Variant r; r.m_vt = VT_DATE; r.m_u.r8 = d; return r; }
    static Variant fromError(SCODE sc) { Variant r; r.m_vt = VT_ERROR; r.m_u.i4 = sc; return r; }
    static Variant missing() { return fromError(DISP_E_PARAMNOTFOUND); }   // omitted argument
    static Variant null() { Variant r; r.m_vt = VT_NULL; return r; }
    static Variant fromUnknown(Object* o);
    static Variant fromPointer(const void* p) { Variant r; r.m_vt = VT_INT_PTR; r.m_u.ll = std::intptr_t(p); return r; }
    static Variant fromIntPtr(std::intptr_t p) { Variant r; r.m_vt = VT_INT_PTR; r.m_u.ll = p; return r; }
    static Variant fromVariantBool(VARIANT_BOOL b) { Variant r; r.m_vt = VT_BOOL; r.m_u.b = b ? VARIANT_TRUE : VARIANT_FALSE; return r; }
    // A VT_BYREF variant that points at the caller's storage (by-reference outs).
    static Variant byRef(VARTYPE vt, void* p) { Variant r; r.m_vt = VARTYPE(vt | VT_BYREF); r.m_u.p = p; return r; }
    static Variant byRef(std::int32_t* p) { return byRef(VT_I4, p); }
    static Variant byRef(std::int16_t* p) { return byRef(VT_I2, p); }
    static Variant byRef(float* p) { return byRef(VT_R4, p); }
    static Variant byRef(double* p) { return byRef(VT_R8, p); }
    static Variant byRef(QString* p) { return byRef(VT_BSTR, p); }
    static Variant byRef(Variant* p) { return byRef(VT_VARIANT, p); }

    VARTYPE vt() const { return m_vt; }
    bool isEmpty() const { return m_vt == VT_EMPTY; }
    bool isByRef() const { return (m_vt & VT_BYREF) != 0; }
    bool isArray() const { return (m_vt & VT_ARRAY) != 0; }
    bool isMissing() const { return m_vt == VT_ERROR && m_u.i4 == DISP_E_PARAMNOTFOUND; }
    void clear() { release(); m_vt = VT_EMPTY; m_u.ll = 0; }

    // Raw access by type code; the caller knows vt().
    std::int8_t i1() const { return m_u.i1; }
    std::uint8_t ui1() const { return m_u.ui1; }
    std::int16_t i2() const { return m_u.i2; }
    std::uint16_t ui2() const { return m_u.ui2; }
    std::int32_t i4() const { return m_u.i4; }
    std::uint32_t ui4() const { return m_u.ui4; }
    std::int64_t i8() const { return m_u.ll; }
    std::uint64_t ui8() const { return m_u.ull; }
    float r4() const { return m_u.r4; }
    double r8() const { return m_u.r8; }
    DATE date() const { return m_u.r8; }
    VARIANT_BOOL boolVal() const { return m_u.b; }
    SCODE scode() const { return m_u.i4; }
    std::intptr_t intPtr() const { return std::intptr_t(m_u.ll); }
    template <class T> T* pointer() const { return reinterpret_cast<T*>(std::intptr_t(m_u.ll)); }
    // The text of a VT_BSTR (an empty text for any other type).
    const QString& bstr() const { return m_vt == VT_BSTR ? str() : emptyText(); }
    IDispatch* dispatch() const;       // VT_DISPATCH (not referenced)
    Object* unknown() const { return m_u.obj; }
    SafeArray* array() const { return m_u.arr; }
    void* byref() const { return m_u.p; }
    template <class T> T* ref() const { return static_cast<T*>(m_u.p); }

    // Converted reads (VariantChangeType); the default is given when conversion fails.
    std::int32_t toInt(std::int32_t def = 0) const;
    std::int64_t toInt64(std::int64_t def = 0) const;
    double toDouble(double def = 0) const;
    float toFloat(float def = 0) const;
    bool toBool(bool def = false) const;
    QString toString() const;     // empty on failure

    // The value a BYREF variant points at, as a plain variant (VariantCopyInd).
    Variant deref() const;
    // Stores v through a BYREF variant, converting to the pointed type.
    HRESULT assignThroughRef(const Variant& v) const;

    bool operator==(const Variant& o) const;   // same type and value (deep)

    // In-place stores for results (no temporary variant).
    void setI4(std::int32_t v) { release(); m_vt = VT_I4; m_u.ll = 0; m_u.i4 = v; }
    void setR4(float v) { release(); m_vt = VT_R4; m_u.ll = 0; m_u.r4 = v; }
    void setR8(double v) { release(); m_vt = VT_R8; m_u.r8 = v; }

private:
    QString& str() { return *std::launder(reinterpret_cast<QString*>(m_u.sbuf)); }
    const QString& str() const { return *std::launder(reinterpret_cast<const QString*>(m_u.sbuf)); }
    static const QString& emptyText();
    // Frees what the variant holds (text, object reference, array); the type stays.
    void release() {
        if (ownsNothing()) [[likely]] return;
        if (m_vt == VT_BSTR) str().~QString();
        else releaseObject();
    }
    // Neither text nor object nor array to free (one test for the numbers, the usual arguments).
    bool ownsNothing() const {
        if (m_vt < VT_BSTR) [[likely]] return true;
        constexpr std::uint32_t owning = (1u << VT_BSTR) | (1u << VT_DISPATCH) | (1u << VT_UNKNOWN);
        return m_vt < 32 ? ((owning >> m_vt) & 1u) == 0 : (m_vt & (VT_ARRAY | VT_BYREF)) != VT_ARRAY;
    }
    bool holdsObject() const {
        // VT_DISPATCH 9, VT_UNKNOWN 13, or an array held by value
        return (m_vt < 16 && ((1u << m_vt) & ((1u << VT_DISPATCH) | (1u << VT_UNKNOWN)))) ||
               (m_vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY;
    }
    void releaseObject();
    // Moves o's value into this (m_vt already set) and leaves o empty.
    void takeFrom(Variant& o) noexcept {
        if (m_vt == VT_BSTR) {
            new (m_u.sbuf) QString(std::move(o.str()));
            o.str().~QString();
        } else {
            m_u.ll = o.m_u.ll;
        }
        o.m_vt = VT_EMPTY;
        o.m_u.ll = 0;
    }
    friend KUV_API HRESULT VariantChangeType(Variant* dst, const Variant& src, std::uint16_t flags, VARTYPE vt);

    VARTYPE m_vt;
    union {
        std::int8_t i1; std::uint8_t ui1; std::int16_t i2; std::uint16_t ui2;
        std::int32_t i4; std::uint32_t ui4; long long ll; unsigned long long ull;
        float r4; double r8; VARIANT_BOOL b; void* p; Object* obj; SafeArray* arr;
        alignas(QString) unsigned char sbuf[sizeof(QString)];
    } m_u;
};

// Converts src to type vt into *dst (dst may be &src). Errors: DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, DISP_E_BADVARTYPE; *dst is unchanged on failure.
KUV_API HRESULT VariantChangeType(Variant* dst, const Variant& src, std::uint16_t flags, VARTYPE vt);

// Name of a type code as the diagnostics print it ("VT_I4", ...; others the decimal number).
KUV_API QString vartypeName(VARTYPE vt);

// R4 bit patterns carried in 32-bit integers (the value type codes 1, 7, 8).
inline std::int32_t floatBits(float f) { std::int32_t i; std::memcpy(&i, &f, 4); return i; }
inline float bitsFloat(std::int32_t i) { float f; std::memcpy(&f, &i, 4); return f; }

} // namespace kuv
