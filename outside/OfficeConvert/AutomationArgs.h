#pragma once
// The arguments of the office servers' automation calls: by-reference values
// read through, omitted ones taking their default, and a value of the wrong
// kind raised to the caller as a type mismatch.
#include <kuv/dispatch.h>
#include <kuv/variant.h>

#include <QString>

#include <algorithm>
#include <cstdint>

namespace kuv::office {

inline Variant plain(const Variant& v) { return v.isByRef() ? v.deref() : v; }

inline bool omitted(const Variant& v) {
    const Variant p = plain(v);
    return p.isMissing() || p.isEmpty();
}

inline bool boolArg(const Variant& v, bool def) {
    if (omitted(v)) return def;
    Variant b;
    if (FAILED(VariantChangeType(&b, plain(v), 0, VT_BOOL)))
        throw DispatchException(QStringLiteral("a logical value was expected"), DISP_E_TYPEMISMATCH);
    return b.boolVal() != 0;
}

inline std::int64_t intArg(const Variant& v, std::int64_t def) {
    if (omitted(v)) return def;
    Variant i;
    if (FAILED(VariantChangeType(&i, plain(v), 0, VT_I8)))
        throw DispatchException(QStringLiteral("a number was expected"), DISP_E_TYPEMISMATCH);
    return i.i8();
}

inline QString textArg(const Variant& v) {
    if (omitted(v)) return {};
    Variant s;
    if (FAILED(VariantChangeType(&s, plain(v), 0, VT_BSTR)))
        throw DispatchException(QStringLiteral("a text was expected"), DISP_E_TYPEMISMATCH);
    return s.bstr();
}

// The file name of a Windows or POSIX path.
inline QString fileNameOf(const QString& path) {
    const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(i + 1);
}

}  // namespace kuv::office
