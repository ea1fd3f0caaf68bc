#pragma once
// The IDispatch of this system: Invoke by dispatch id for methods, property get
// and put (by-reference outs included), GetIDsOfNames on the dispatch-map names,
// and type information with the type-library names.
//
// Arguments are passed in natural order (first argument first), unlike the
// reversed rgvarg of COM; a property put carries the new value as its last
// argument, after any index arguments.
#include <kuv/guid.h>
#include <kuv/variant.h>
#include <QString>
#include <vector>

namespace kuv {

enum : WORD {
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
    DISPATCH_PROPERTYPUTREF = 0x8,
};

constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_ABOUTBOX = -552;

struct DispParams {
    Variant* args = nullptr;     // natural order
    unsigned count = 0;
    Variant& operator[](unsigned i) const { return args[i]; }
};

struct ExcepInfo {
    WORD code = 0;
    QString source;
    QString description;
    SCODE scode = 0;
};

// Thrown by dispatch members to report an error to the caller (DISP_E_EXCEPTION
// with this description, or the given code). It crosses module boundaries, so it
// holds only Qt's shared heap (no block of the thrower's counting allocator).
class DispatchException : public std::exception {
public:
    explicit DispatchException(QString description, SCODE scode = E_FAIL)
        : m_description(std::move(description)), m_scode(scode), m_what(m_description.toUtf8()) {}
    const QString& description() const { return m_description; }
    SCODE scode() const { return m_scode; }
    const char* what() const noexcept override { return m_what.constData(); }
private:
    QString m_description;
    SCODE m_scode;
    QByteArray m_what;
};

// ---- type information --------------------------------------------------------

enum InvokeKind : int {
    INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8
};

struct ParamDesc {
    QString name;
    VARTYPE vt = VT_EMPTY;      // VT_BYREF | x for outs
};

struct FuncDesc {
    DISPID memid = 0;
    QString name;               // type-library name
    int invkind = INVOKE_FUNC;
    VARTYPE retType = VT_EMPTY; // VT_EMPTY for void
    std::vector<ParamDesc> params;
    QString doc;
};

struct VarDesc {
    DISPID memid = 0;
    QString name;               // type-library name
    VARTYPE vt = VT_EMPTY;
    QString doc;
};

class KUV_API TypeInfo {
public:
    QString name;               // interface name
    Guid guid;
    QString doc;
    std::vector<FuncDesc> funcs;
    std::vector<VarDesc> vars;

    // Index-based access as ITypeInfo gives it; null past the end.
    const FuncDesc* GetFuncDesc(unsigned index) const { return index < funcs.size() ? &funcs[index] : nullptr; }
    const VarDesc* GetVarDesc(unsigned index) const { return index < vars.size() ? &vars[index] : nullptr; }
    // Name and documentation string of a member id (TYPE_E_ELEMENTNOTFOUND when unknown).
    HRESULT GetDocumentation(DISPID memid, QString* name, QString* doc) const;
    // Member id of a type-library name (case-insensitive); DISP_E_UNKNOWNNAME when unknown.
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) const;
};

// The type-name vocabulary that every part comparing property types uses.
KUV_API QString typeName(VARTYPE vt);

// ---- the interface ------------------------------------------------------------

class KUV_API IDispatch : public Object {
public:
    virtual HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result,
                           ExcepInfo* excep = nullptr) = 0;
    // Dispatch-map names, case-insensitive.
    virtual HRESULT GetIDsOfNames(const QString& name, DISPID* id);
    // Type information of the default interface; null when the object has none.
    virtual const TypeInfo* GetTypeInfo() const { return nullptr; }
    // Class of the object (IPersist::GetClassID); E_NOTIMPL when unknown.
    virtual HRESULT GetClassID(CLSID* out) const;
};

// The direct way in for a scalar value between components of this process: the
// same receiver a DISPID_KUV_REFRESHDATA call through Invoke reaches, without
// packing variants. Only for a caller on the receiver's window thread.
class KUV_API IValueSink {
public:
    virtual std::int32_t ReceiveValue(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t value, std::int32_t type) = 0;

protected:
    virtual ~IValueSink();
};

// ---- calling helpers ----------------------------------------------------------

// Invoke with arguments built from C++ values (pointers become by-reference outs).
KUV_API HRESULT invokeArgs(IDispatch* d, DISPID id, WORD flags, Variant* args, unsigned count,
                           Variant* result, ExcepInfo* excep = nullptr);

template <class... A>
HRESULT callMethod(IDispatch* d, DISPID id, Variant* result, A&&... a);
template <class... A>
HRESULT getProperty(IDispatch* d, DISPID id, Variant* result, A&&... index);
template <class... A>
HRESULT putProperty(IDispatch* d, DISPID id, A&&... indexAndValue);

} // namespace kuv

#include <kuv/dispatch_args.h>

namespace kuv {

template <class... A>
HRESULT callMethod(IDispatch* d, DISPID id, Variant* result, A&&... a) {
    if constexpr (sizeof...(A) == 0) {
        return invokeArgs(d, id, DISPATCH_METHOD, nullptr, 0, result);
    } else {
        Variant args[] = {toArgVariant(std::forward<A>(a))...};
        return invokeArgs(d, id, DISPATCH_METHOD, args, sizeof...(A), result);
    }
}

template <class... A>
HRESULT getProperty(IDispatch* d, DISPID id, Variant* result, A&&... index) {
    if constexpr (sizeof...(A) == 0) {
        return invokeArgs(d, id, DISPATCH_PROPERTYGET, nullptr, 0, result);
    } else {
        Variant args[] = {toArgVariant(std::forward<A>(index))...};
        return invokeArgs(d, id, DISPATCH_PROPERTYGET, args, sizeof...(A), result);
    }
}

template <class... A>
HRESULT putProperty(IDispatch* d, DISPID id, A&&... indexAndValue) {
    static_assert(sizeof...(A) > 0, "a put needs a value");
    Variant args[] = {toArgVariant(std::forward<A>(indexAndValue))...};
    return invokeArgs(d, id, DISPATCH_PROPERTYPUT, args, sizeof...(A), nullptr);
}

} // namespace kuv
