#include <kuv/numbers.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace kuv {

namespace {

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Switches the calling thread to the C locale for one scope.
struct CLocaleScope {
    locale_t old;
    CLocaleScope() : old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(old); }
};

std::string vformat(const char* fmt, va_list ap) {
    CLocaleScope scope;
    char buf[256];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) { va_end(ap2); return {}; }
    if (std::size_t(n) < sizeof buf) { va_end(ap2); return std::string(buf, std::size_t(n)); }
    std::string out(std::size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    va_end(ap2);
    out.resize(std::size_t(n));
    return out;
}

} // namespace

QString vcsprintf(const char* fmt, va_list ap) {
    return QString::fromStdString(vformat(fmt, ap));
}

QString csprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    QString s = vcsprintf(fmt, ap);
    va_end(ap);
    return s;
}

std::string csprintfStd(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

double cStrToD(const char* s, char** end) {
    return strtod_l(s, end, cLocale());
}

double cStrToD(const QString& s, int* consumed) {
    QByteArray a = s.toUtf8();
    char* end = nullptr;
    double d = strtod_l(a.constData(), &end, cLocale());
    if (consumed) *consumed = int(QString::fromUtf8(a.constData(), int(end - a.constData())).size());
    return d;
}

long long cStrToLL(const QString& s, int base, int* consumed) {
    QByteArray a = s.toUtf8();
    char* end = nullptr;
    long long v = strtoll_l(a.constData(), &end, base, cLocale());
    if (consumed) *consumed = int(QString::fromUtf8(a.constData(), int(end - a.constData())).size());
    return v;
}

unsigned long long cStrToULL(const QString& s, int base, int* consumed) {
    QByteArray a = s.toUtf8();
    char* end = nullptr;
    unsigned long long v = strtoull_l(a.constData(), &end, base, cLocale());
    if (consumed) *consumed = int(QString::fromUtf8(a.constData(), int(end - a.constData())).size());
    return v;
}

std::int32_t cAtoi(const QString& s) {
    long long v = cStrToLL(s, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return std::int32_t(v);
}

long long cAtoll(const QString& s) { return cStrToLL(s, 10); }

double cAtof(const QString& s) { return cStrToD(s); }

bool cParseDouble(const QString& s, double* out) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    int used = 0;
    double d = cStrToD(t, &used);
    if (used != t.size()) return false;
    *out = d;
    return true;
}

bool cParseInt64(const QString& s, long long* out) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    QByteArray a = t.toUtf8();
    char* end = nullptr;
    errno = 0;
    long long v = strtoll_l(a.constData(), &end, 10, cLocale());
    if (errno == ERANGE || end != a.constData() + a.size()) return false;
    *out = v;
    return true;
}

namespace {

template <class T, class F>
bool scanLeading(const char* s, T* out, int* used, F convert) {
    if (!s) return false;
    char* end = nullptr;
    const T v = convert(s, &end);
    if (!end || end == s) return false;
    *out = v;
    if (used) *used = int(end - s);
    return true;
}

// The QString forms read UTF-8 and count the characters used.
template <class T>
bool scanLeadingText(const QString& s, T* out, int* used) {
    const QByteArray a = s.toUtf8();
    int bytes = 0;
    if (!cScanNumber(a, out, &bytes)) return false;
    if (used) *used = int(QString::fromUtf8(a.constData(), bytes).size());
    return true;
}

} // namespace

bool cScanNumber(const char* s, double* out, int* used) {
    return scanLeading(s, out, used, [](const char* p, char** e) { return strtod_l(p, e, cLocale()); });
}
bool cScanNumber(const char* s, float* out, int* used) {
    return scanLeading(s, out, used, [](const char* p, char** e) { return strtof_l(p, e, cLocale()); });
}
bool cScanNumber(const char* s, long long* out, int* used) {
    return scanLeading(s, out, used, [](const char* p, char** e) { return strtoll_l(p, e, 10, cLocale()); });
}
bool cScanNumber(const QByteArray& s, double* out, int* used) { return cScanNumber(s.constData(), out, used); }
bool cScanNumber(const QByteArray& s, float* out, int* used) { return cScanNumber(s.constData(), out, used); }
bool cScanNumber(const QByteArray& s, long long* out, int* used) { return cScanNumber(s.constData(), out, used); }
bool cScanNumber(const QString& s, double* out, int* used) { return scanLeadingText(s, out, used); }
bool cScanNumber(const QString& s, long long* out, int* used) { return scanLeadingText(s, out, used); }

} // namespace kuv
