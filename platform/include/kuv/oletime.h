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

// FILETIME: 100-ns intervals since 1601-01-01 UTC.
KUV_API std::uint64_t fileTimeFromUnix(double seconds);
KUV_API double unixFromFileTime(std::uint64_t ft);

// Milliseconds from a steady clock (GetTickCount64); never clock().
KUV_API std::uint64_t tickCount64();
inline std::uint32_t tickCount() { return std::uint32_t(tickCount64()); }

} // namespace kuv
