#include "RegionEvents.h"

#include <FindHypo.h>
#include <KuvStructure.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kuv {

namespace seismo = algorithm::dsp::seismo;

namespace {

// a - b in nanoseconds (structure times from outside may be anywhere: no overflow).
__extension__ typedef __int128 Wide;
Wide nanosecondsBetween(const CKuvTime& a, const CKuvTime& b) {
    return (Wide(a.GetSeconds()) - Wide(b.GetSeconds())) * 1000000000 +
           (std::int64_t(a.GetNanoseconds()) - std::int64_t(b.GetNanoseconds()));
}

// Whole seconds between two structure times (the fraction dropped).
Wide wholeSecondsBetween(const CKuvTime& a, const CKuvTime& b) {
    const Wide ns = nanosecondsBetween(a, b);
    return (ns < 0 ? -ns : ns) / 1000000000;
}

// Arrival times of one source differ by at most the stations' distance over
// the slower P velocity; this much more allows for the pick.
constexpr double kPickSlackSeconds = 2.0;

// Whether one source can give both events: |ta - tb| <= D / v + slack. A
// station without a usable position or velocity is no constraint (the finder
// leaves it out anyway).
bool oneSourceCanExplain(const RegionEvents::Event& a, const RegionEvents::Event& b) {
    const double v = std::min(double(a.velocityP), double(b.velocityP));
    if (!(v > 0) || !std::isfinite(v)) return true;
    double pa[3], pb[3];
    if (!seismo::GeodeticToEcef(a.latitude, a.longitude, a.altitude, pa) ||
        !seismo::GeodeticToEcef(b.latitude, b.longitude, b.altitude, pb))
        return true;
    const double km = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                                (pa[2] - pb[2]) * (pa[2] - pb[2])) /
                      1000.0;
    const double dt = double(nanosecondsBetween(a.header.time, b.header.time)) / 1e9;
    return std::fabs(dt) <= km / v + kPickSlackSeconds;
}

} // namespace

std::string RegionEvents::NameOf(const Event& e) {
    const void* end = std::memchr(e.shortName, 0, sizeof e.shortName);
    return std::string(e.shortName, end ? std::size_t(static_cast<const char*>(end) - e.shortName) : sizeof e.shortName);
}

bool RegionEvents::Take(const void* record, const seismo::Ssm_cfg_Region& config, Event* out) {
    if (!record) return false;
    KuvHeader h;
    std::memcpy(static_cast<void*>(&h), record, 8);
    if (h.type != seismo::kTypeEventStation || h.size != sizeof(Event)) return false;
    if (ktIsStructureValidN(record, sizeof(Event)) != KT_OK) return false;
    Event e;
    std::memcpy(static_cast<void*>(&e), record, sizeof e);
    // NaN fails every comparison: outside.
    if (!(e.latitude >= config.minLatitude && e.latitude <= config.maxLatitude && e.longitude >= config.minLongitude &&
          e.longitude <= config.maxLongitude))
        return false;
    *out = e;
    return true;
}

RegionEvents::Added RegionEvents::Add(const Event& e, std::uint32_t windowSeconds, std::vector<Event>& group,
                                      std::string* why) {
    group.clear();
    const std::string name = NameOf(e);
    auto code = m_events.find(e.operationCode);
    if (code == m_events.end()) {
        if (m_events.size() >= kMaxOperationCodes) {
            if (why) *why = "too many operation codes";
            return Added::Dropped;
        }
        code = m_events.emplace(e.operationCode, std::map<std::string, std::vector<Event>>()).first;
    }
    auto& stations = code->second;
    auto station = stations.find(name);
    if (station == stations.end()) {
        if (stations.size() >= kMaxStationsPerCode) {
            if (why) *why = "too many stations";
            return Added::Dropped;
        }
        station = stations.emplace(name, std::vector<Event>()).first;
    }
    std::vector<Event>& list = station->second;
    if (list.size() >= kMaxEventsPerStation) list.erase(list.begin());
    list.push_back(e);

    const CKuvTime t = e.header.time;
    const Wide window = windowSeconds;
    for (const auto& [stationName, events] : stations) {
        const Event* best = nullptr;
        Wide bestDt = 0;
        for (const Event& x : events) {
            const Wide dt = wholeSecondsBetween(t, x.header.time);
            if (dt >= window || (best && dt >= bestDt)) continue;
            // Only an event that one source can explain together with the new one and those already in.
            if (stationName != name &&
                !(oneSourceCanExplain(e, x) &&
                  std::all_of(group.begin(), group.end(), [&](const Event& g) { return oneSourceCanExplain(g, x); })))
                continue;
            best = &x;
            bestDt = dt;
        }
        if (best) group.push_back(*best);
    }
    Forget(t, windowSeconds);
    return Added::Grouped;
}

// Events older than t by more than the window can join no group with t or later.
void RegionEvents::Forget(const CKuvTime& t, std::uint32_t windowSeconds) {
    const Wide window = Wide(windowSeconds) * 1000000000;
    for (auto code = m_events.begin(); code != m_events.end();) {
        for (auto station = code->second.begin(); station != code->second.end();) {
            auto& list = station->second;
            std::erase_if(list, [&](const Event& x) { return nanosecondsBetween(t, x.header.time) > window; });
            station = list.empty() ? code->second.erase(station) : std::next(station);
        }
        code = code->second.empty() ? m_events.erase(code) : std::next(code);
    }
}

std::size_t RegionEvents::EventCount() const {
    std::size_t n = 0;
    for (const auto& [code, stations] : m_events)
        for (const auto& [name, list] : stations) n += list.size();
    return n;
}

} // namespace kuv
