// Station-event records from partners through the seismic region's checks and
// grouping: whatever the bytes (sizes, types, CRCs, times anywhere, NaN
// positions, many names and codes), nothing is read past a record, every group
// holds events of one operation code, one per station, and what is kept stays bounded.
#include <RegionEvents.h>

#include <KuvStructure.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using kuv::RegionEvents;
namespace seismo = kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    seismo::Ssm_cfg_Region config{};
    config.minLatitude = -90;
    config.maxLatitude = 90;
    config.minLongitude = -180;
    config.maxLongitude = 180;
    const std::uint32_t window = 10u + data[0] * 2u;
    // Second byte: whether the records are closed (valid CRC) before they are offered.
    const bool close = data[1] & 1;
    data += 2;
    size -= 2;
    RegionEvents events;
    std::vector<seismo::Ssm_str_EventStation> group;
    constexpr std::size_t n = sizeof(seismo::Ssm_str_EventStation);
    for (std::size_t at = 0; at < size; at += 64) {
        // A record of exactly its bytes, so a read past it is seen.
        const std::size_t take = std::min(n, size - at);
        std::vector<std::uint8_t> bytes(data + at, data + at + take);
        if (take < n) bytes.resize(n, 0);
        auto* record = static_cast<std::uint8_t*>(std::malloc(n));
        std::memcpy(record, bytes.data(), n);
        if (close && take >= 8) {
            const std::uint32_t type = seismo::kTypeEventStation, sz = std::uint32_t(n);
            std::memcpy(record, &sz, 4);
            std::memcpy(record + 4, &type, 4);
            ktCloseStructure(reinterpret_cast<KuvHeader*>(record));
        }
        seismo::Ssm_str_EventStation e;
        if (RegionEvents::Take(record, config, &e)) {
            events.Add(e, window, group);
            std::set<std::string> names;
            for (const auto& g : group) {
                if (g.operationCode != e.operationCode) std::abort();
                if (!names.insert(RegionEvents::NameOf(g)).second) std::abort();
            }
            if (group.size() > RegionEvents::kMaxStationsPerCode) std::abort();
        }
        std::free(record);
        if (events.EventCount() > RegionEvents::kMaxEventsPerStation * RegionEvents::kMaxStationsPerCode *
                                      RegionEvents::kMaxOperationCodes)
            std::abort();
    }
    return 0;
}
