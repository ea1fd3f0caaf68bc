#pragma once
// OLE DATE (days since 1899-12-30, fraction = time of day), FILETIME and
// monotonic tick counts.
#include <kuv/types.h>
#include <QDateTime>

namespace kuv {

// Calendar fields <-> OLE DATE. For negative dates the fraction counts forward
// from midnight of the day, as OLE does.
KUV_API DATE oleDateFromFields(int year, int month, int day, int hour, int minute, double second);
KUV_API bool oleDateToFields(DATE d, int* year, int* month, int* day, int* hour, int* minute, double* second);
KUV_API DATE oleDateFromDateTime(const QDateTime& dt);     // wall-clock fields of dt
KUV_API QDateTime dateTimeFromOleDate(DATE d, Qt::TimeSpec spec = Qt::LocalTime);
// Seconds since 1970 (UTC) <-> OLE DATE of the same instant in UTC.
KUV_API DATE oleDateFromUnix(double seconds);
KUV_API double unixFromOleDate(DATE d);

// Local time by the zone rules in effect (TZ; call tzset() after changing it).
struct LocalTimeFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0;    // 0 = Sunday
    bool dst = false;
    long utcOffset = 0;   // seconds east of UTC
};
// Seconds since 1970 (UTC) to local fields; all zeros when out of range.
KUV_API LocalTimeFields localFieldsFromUnix(std::int64_t seconds, bool* ok = nullptr);
// Local fields to seconds since 1970, the zone deciding on DST (mktime with
// tm_isdst = -1; out-of-range fields carry over as there). -1 and *ok false on failure.
KUV_API std::int64_t unixFromLocalFields(int year, int month, int day, int hour, int minute, int second,
                                         bool* ok = nullptr);

// FILETIME: 100-ns intervals since 1601-01-01 UTC.
KUV_API std::uint64_t fileTimeFromUnix(double seconds);
KUV_API double unixFromFileTime(std::uint64_t ft);

// Milliseconds from a steady clock (GetTickCount64); never clock().
KUV_API std::uint64_t tickCount64();
inline std::uint32_t tickCount() { return std::uint32_t(tickCount64()); }

} // namespace kuv
