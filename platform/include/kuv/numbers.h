#pragma once
// Number formatting and parsing, always in the C numeric locale whatever the
// process locale is (Qt sets the user's locale at start-up; printf and strtod
// would then use a decimal comma under ru_RU). No process-wide setlocale.
#include <kuv/types.h>
#include <QByteArray>
#include <QString>
#include <climits>
#include <cmath>
#include <cstdarg>

namespace kuv {

// printf into a QString in the C locale. "%s" takes a const char* (UTF-8);
// use csprintfQ for QString arguments.
KUV_API QString csprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
KUV_API QString vcsprintf(const char* fmt, va_list ap);
KUV_API std::string csprintfStd(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// strtod/strtol/strtoll/strtoull in the C locale. *consumed gets the number of
// characters used (0 when no number starts the text), like the C end pointer.
KUV_API double cStrToD(const QString& s, int* consumed = nullptr);
KUV_API long long cStrToLL(const QString& s, int base = 10, int* consumed = nullptr);
KUV_API unsigned long long cStrToULL(const QString& s, int base = 10, int* consumed = nullptr);
KUV_API double cStrToD(const char* s, char** end);

// Leading-number semantics of atoi/atof/_wtol: leading blanks skipped, the longest
// valid prefix read, 0 for a text that is not a number. atoi saturates like strtol
// to 32 bits.
KUV_API std::int32_t cAtoi(const QString& s);
KUV_API long long cAtoll(const QString& s);
KUV_API double cAtof(const QString& s);

// A whole-text number: true only when the text (blanks around allowed) is a number.
KUV_API bool cParseDouble(const QString& s, double* out);
KUV_API bool cParseInt64(const QString& s, long long* out);

// The leading number of a text as sscanf "%lf", "%f" or "%lld" reads it: leading blanks
// skipped, the longest valid prefix taken. False, *out untouched, when no number starts the
// text. Out of range gives what strtod/strtof/strtoll give (+-HUGE_VAL, saturated integers).
// *used gets the characters read (bytes for the char overloads).
KUV_API bool cScanNumber(const char* s, double* out, int* used = nullptr);
KUV_API bool cScanNumber(const char* s, float* out, int* used = nullptr);
KUV_API bool cScanNumber(const char* s, long long* out, int* used = nullptr);
KUV_API bool cScanNumber(const QByteArray& s, double* out, int* used = nullptr);
KUV_API bool cScanNumber(const QByteArray& s, float* out, int* used = nullptr);
KUV_API bool cScanNumber(const QByteArray& s, long long* out, int* used = nullptr);
KUV_API bool cScanNumber(const QString& s, double* out, int* used = nullptr);
KUV_API bool cScanNumber(const QString& s, long long* out, int* used = nullptr);

// Float to integer as x86 does it (cvttsd2si): truncation toward zero; NaN and
// values outside the range give INT_MIN (the "integer indefinite" value).
inline std::int32_t x86Trunc(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT_MIN;
    return std::int32_t(d);
}
// Rounding conversion (cvtsd2si, round half to even), same out-of-range rule.
inline std::int32_t x86Round(double d) {
    if (!(d > -2147483648.5 && d < 2147483647.5)) return INT_MIN;
    return std::int32_t(std::nearbyint(d));
}
inline std::int64_t x86Trunc64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return std::int64_t(d);
}
inline std::int64_t x86Round64(double d) {
    double r = std::nearbyint(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
    return std::int64_t(r);
}

} // namespace kuv
