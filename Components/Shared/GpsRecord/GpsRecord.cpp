/*
 * Turns a receiver's record into display values: the time becomes a text and an OLE date from one
 * set of local fields, the rest is narrowed to float.
 */
#include "GpsRecord.h"

#include <kuv/oletime.h>

#include <cmath>

namespace kuv {

namespace {
// Beyond this the seconds do not fit the local-time conversion.
constexpr double kTimeLimit = 1e15;
} // namespace

GpsReading ReadGpsRecord(const GpsRecord& r) {
    GpsReading out;
    // Tested before the cast below, because converting NaN or an out-of-range double to an integer
    // is undefined.
    bool ok = std::isfinite(r.time) && std::fabs(r.time) < kTimeLimit;
    LocalTimeFields f;
    if (ok) f = localFieldsFromUnix(std::int64_t(std::trunc(r.time)), &ok);
    if (ok) {
        out.hasTime = true;
        out.timeText = QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                                         f.second);
        out.date = oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
    }
    out.latitude = float(r.latitude);
    out.longitude = float(r.longitude);
    out.altitude = float(r.altitude);
    out.satellites = float(r.satellites);
    out.speed = float(r.speed);
    return out;
}

} // namespace kuv
