#pragma once
// The synchronisation record of a GPS receiver as the host passes it (312
// bytes, little-endian), and what a GPS component makes of it: the local time
// as text and date, position, altitude, satellites and speed.
#include <kuv/types.h>

#include <QString>

#include <cstddef>
#include <cstdint>

namespace kuv {

struct GpsRecord {
    char16_t port[128];         // the receiver's port name, zero-terminated
    std::uint8_t reserved1[8];
    double time;                // seconds since 1970 (UTC)
    double latitude;            // degrees
    double longitude;           // degrees
    double altitude;            // m
    double speed;               // km/h
    std::int32_t satellites;
    std::uint8_t reserved2[4];
};
static_assert(sizeof(GpsRecord) == 312 && offsetof(GpsRecord, time) == 264 && offsetof(GpsRecord, satellites) == 304);

struct GpsReading {
    bool hasTime = false;       // false when the time has no local-time form (NaN, out of range)
    QString timeText;           // "dd.MM.yyyy hh:mm:ss" in local time
    DATE date = 0;              // the same local time as an OLE date
    float latitude = 0, longitude = 0, altitude = 0, satellites = 0, speed = 0;
};

// The time cut to whole seconds, broken down by the zone in effect (TZ).
GpsReading ReadGpsRecord(const GpsRecord& record);

} // namespace kuv
