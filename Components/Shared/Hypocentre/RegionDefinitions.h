#pragma once
// The definitions the region library keeps as structure resources: 1001
// Ssm_cfg_Region, 1002 Ssm_res_Region (their text and the binary definition).
#include <cstdint>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

constexpr int kRegionDefinitionConfig = 1001;
constexpr int kRegionDefinitionResult = 1002;

// The definition text of resource 1001 or 1002; null for any other number.
const char* RegionDefinitionText(int resource);
// The binary definition (type with bit 31 set, laid out); empty for any other number.
const std::vector<std::uint8_t>& RegionDefinitionBytes(int resource);

} // namespace kuv::algorithm::dsp::seismo
