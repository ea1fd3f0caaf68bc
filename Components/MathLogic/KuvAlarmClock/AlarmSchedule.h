#pragma once
// When the alarm clock triggers: the first moment after arming and the moment
// after each trigger, by the zone rules of local time.
#include <cstdint>
#include <optional>

namespace kuv::alarm {

enum Periodicity : std::int32_t { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4, Interval = 5 };

struct Settings {
    std::int32_t periodicity = Weekly;
    bool afterDelay = false;            // first trigger DelaySeconds after arming
    std::int32_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double delaySeconds = 5;
    double intervalSeconds = 5;
};

// The armed timer: the next due moment (seconds since 1970) and how it goes on.
struct Schedule {
    std::int32_t periodicity = Once;
    double due = 0;
    double step = 0;                    // Hourly and Interval: seconds between triggers
    int hour = 0, minute = 0, second = 0;   // Daily, Weekly, Monthly: the local time of day
};

// The schedule armed at `now`; none when the first moment cannot be converted.
// Periodic kinds whose first moment is not in the future start at the first of
// their periods after now; daily kinds keep their local time of day across
// daylight-saving changes, hourly and interval kinds keep their spacing.
std::optional<Schedule> arm(const Settings& s, double now);

// After a trigger at `now`: the next due moment after now; false for Once.
bool advance(Schedule& s, double now);

} // namespace kuv::alarm
