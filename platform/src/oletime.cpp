#include <kuv/oletime.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

namespace kuv {

namespace {
constexpr qint64 kOleEpochJulian = 2415019;   // Julian day of 1899-12-30

} // namespace

DATE oleDateFromFields(int year, int month, int day, int hour, int minute, double second) {
    QDate date(year, month, day);
    if (!date.isValid()) return 0;
    double days = double(date.toJulianDay() - kOleEpochJulian);
    double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    if (days < 0) return days - frac;   // the fraction always counts forward from midnight
    return days + frac;
}

bool oleDateToFields(DATE d, int* year, int* month, int* day, int* hour, int* minute, double* second) {
    if (!std::isfinite(d) || d > 2958465.99999 || d < -657434.0) return false;
    double whole = std::trunc(d);
    double frac = std::fabs(d - whole);
    double secs = frac * 86400.0;
    // Round to the millisecond so that 0.5 s boundaries land where they were written.
    secs = std::round(secs * 1000.0) / 1000.0;
    if (secs >= 86400.0) {
        secs -= 86400.0;
        whole += (d < 0 ? -1 : 1);
    }
    QDate date = QDate::fromJulianDay(qint64(whole) + kOleEpochJulian);
    if (year) *year = date.year();
    if (month) *month = date.month();
    if (day) *day = date.day();
    int s = int(secs);
    if (hour) *hour = s / 3600;
    if (minute) *minute = (s / 60) % 60;
    if (second) *second = secs - (s / 60) * 60;
    return true;
}

DATE oleDateFromDateTime(const QDateTime& dt) {
    QDate d = dt.date();
    QTime t = dt.time();
    return oleDateFromFields(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

QDateTime dateTimeFromOleDate(DATE d, Qt::TimeSpec spec) {
    int y, mo, da, h, mi;
    double s;
    if (!oleDateToFields(d, &y, &mo, &da, &h, &mi, &s)) return {};
    int whole = int(s);
    int ms = int(std::lround((s - whole) * 1000.0));
    if (ms >= 1000) ms = 999;
    return QDateTime(QDate(y, mo, da), QTime(h, mi, whole, ms), spec);
}

DATE oleDateFromUnix(double seconds) { return 25569.0 + seconds / 86400.0; }

double unixFromOleDate(DATE d) {
    // Undo the OLE fraction rule for negative dates first.
    double whole = std::trunc(d);
    double frac = std::fabs(d - whole);
    double linear = whole + frac;   // midnight of day `whole` plus the time of day
    return (linear - 25569.0) * 86400.0;
}

static_assert(sizeof(std::time_t) >= 8, "64-bit time_t");

LocalTimeFields localFieldsFromUnix(std::int64_t seconds, bool* ok) {
    if (ok) *ok = false;
    tzset();
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    const long long year = tm.tm_year + 1900LL;
    if (year > INT_MAX) return {};
    LocalTimeFields f;
    f.year = int(year);
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.dayOfWeek = tm.tm_wday;
    f.dst = tm.tm_isdst > 0;
    f.utcOffset = tm.tm_gmtoff;
    if (ok) *ok = true;
    return f;
}

std::int64_t unixFromLocalFields(int year, int month, int day, int hour, int minute, int second, bool* ok) {
    if (ok) *ok = false;
    const long long tmYear = year - 1900LL;
    if (tmYear < INT_MIN || tmYear > INT_MAX || month == INT_MIN) return -1;
    std::tm tm{};
    tm.tm_year = int(tmYear);
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1;   // mktime sets it only on success (-1 is a valid result)
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1) && tm.tm_wday == -1) return -1;
    if (ok) *ok = true;
    return std::int64_t(t);
}

std::uint64_t fileTimeFromUnix(double seconds) {
    return std::uint64_t(std::llround((seconds + 11644473600.0) * 1e7));
}

double unixFromFileTime(std::uint64_t ft) { return double(ft) / 1e7 - 11644473600.0; }

} // namespace kuv
