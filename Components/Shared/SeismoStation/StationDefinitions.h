#pragma once
// The definitions the station library keeps as structure resources: 1001
// Ssm_cfg_Station, 1002 Ssm_cfg_EventDetector_Station, 1003..1005 the peak
// classifiers' configurations, 1008 Ssm_str_EventStation (text and binary).
#include <cstdint>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

enum : int {
    kStationDefinitionConfig = 1001,
    kStationDefinitionDetector = 1002,
    kStationDefinitionAccel = 1003,
    kStationDefinitionVelocity = 1004,
    kStationDefinitionMotion = 1005,
    kStationDefinitionEvent = 1008,
};

// The definition text of a resource; null for a number without one here.
const char* StationDefinitionText(int resource);
// The binary definition (type with bit 31 set, laid out); empty without one.
const std::vector<std::uint8_t>& StationDefinitionBytes(int resource);

} // namespace kuv::algorithm::dsp::seismo
