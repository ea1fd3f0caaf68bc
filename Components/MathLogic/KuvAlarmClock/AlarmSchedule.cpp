#include "AlarmSchedule.h"

#include <kuv/oletime.h>

#include <cmath>

namespace kuv::alarm {

namespace {

// The time of day on a local date (fields may carry over, as mktime does).
std::optional<double> atTimeOfDay(int year, int month, int day, const Schedule& s) {
    bool ok = false;
    const std::int64_t t = unixFromLocalFields(year, month, day, s.hour, s.minute, s.second, &ok);
    if (!ok) return std::nullopt;
    return double(t);
}

// The first moment at the schedule's time of day on a day after the one of
// `after` that is later than now.
std::optional<double> nextDaily(const Schedule& s, double after, double now) {
    bool ok = false;
    const LocalTimeFields a = localFieldsFromUnix(std::int64_t(std::floor(after)), &ok);
    if (!ok) return std::nullopt;
    std::optional<double> t = atTimeOfDay(a.year, a.month, a.day + 1, s);
    if (!t) return std::nullopt;
    if (*t > now) return t;
    // Late by more than a day: today's or tomorrow's moment.
    const LocalTimeFields n = localFieldsFromUnix(std::int64_t(std::floor(now)), &ok);
    if (!ok) return std::nullopt;
    t = atTimeOfDay(n.year, n.month, n.day, s);
    if (t && *t <= now) t = atTimeOfDay(n.year, n.month, n.day + 1, s);
    return t;
}

bool isDaily(std::int32_t p) { return p == Daily || p == Weekly || p == Monthly; }

} // namespace

std::optional<Schedule> arm(const Settings& set, double now) {
    Schedule s;
    s.periodicity = set.periodicity;
    if (set.periodicity == Hourly) s.step = 3600.0;
    if (set.periodicity == Interval) s.step = set.intervalSeconds;
    double first = 0;
    if (set.afterDelay) {
        first = now + set.delaySeconds;
        bool ok = false;
        const LocalTimeFields f = localFieldsFromUnix(std::int64_t(std::floor(first)), &ok);
        if (!ok) return std::nullopt;
        s.hour = f.hour;
        s.minute = f.minute;
        s.second = f.second;
    } else {
        bool ok = false;
        const std::int64_t t =
            unixFromLocalFields(set.year, set.month, set.day, set.hour, set.minute, set.second, &ok);
        if (!ok) return std::nullopt;
        first = double(t);
        s.hour = set.hour;
        s.minute = set.minute;
        s.second = set.second;
    }
    s.due = first;
    if (s.periodicity != Once && !(s.due > now)) {
        if (!advance(s, now)) return std::nullopt;
    }
    return s;
}

bool advance(Schedule& s, double now) {
    if (isDaily(s.periodicity)) {
        const std::optional<double> t = nextDaily(s, s.due, now);
        if (!t) return false;
        s.due = *t;
        return true;
    }
    if ((s.periodicity == Hourly || s.periodicity == Interval) && s.step > 0) {
        if (s.due <= now) s.due += (std::floor((now - s.due) / s.step) + 1.0) * s.step;
        while (s.due <= now) s.due += s.step;   // rounding at a boundary
        return true;
    }
    return false;
}

} // namespace kuv::alarm
