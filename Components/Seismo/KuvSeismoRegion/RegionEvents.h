#pragma once
// What the region keeps of the station events: the records taken from its
// partners (checked, inside the rectangle), by operation code and station, and
// the group a new event makes with the nearest event of every station of its
// code within the time window. Events that can no longer join one are
// forgotten; what partners can make it keep is bounded.
#include <RegionStructures.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kuv {

class RegionEvents {
public:
    using Event = algorithm::dsp::seismo::Ssm_str_EventStation;

    static constexpr std::size_t kMaxEventsPerStation = 1000;
    static constexpr std::size_t kMaxStationsPerCode = 256;
    static constexpr std::size_t kMaxOperationCodes = 64;

    // A station event from a partner: true with its copy when the record is a
    // valid station event (type and size read first, nothing read past its 224
    // bytes) inside the rectangle, bounds included.
    static bool Take(const void* record, const algorithm::dsp::seismo::Ssm_cfg_Region& config, Event* out);

    enum class Added { Dropped, Grouped };
    // Keeps e and puts into group the nearest event (whole seconds, the earliest
    // on ties) of each station of its operation code closer than window seconds,
    // in station-name order, that one source can explain together with e and the
    // events already in (their times differ by no more than the stations'
    // distance over the P velocity, and a little). Dropped (group empty) when a bound refuses e; why says which.
    Added Add(const Event& e, std::uint32_t windowSeconds, std::vector<Event>& group, std::string* why = nullptr);
    void Clear() { m_events.clear(); }
    std::size_t EventCount() const;

    static std::string NameOf(const Event& e);

private:
    void Forget(const CKuvTime& t, std::uint32_t windowSeconds);

    std::map<std::uint32_t, std::map<std::string, std::vector<Event>>> m_events;
};

} // namespace kuv
