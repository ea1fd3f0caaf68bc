#pragma once
// The definitions of the structures the seismic detector writes, kept by its
// module as structure resources 1001..1014.
#include <cstdint>
#include <vector>

namespace kuv::seismo {

// The definition text of a resource; null for a number without one.
const char* SensorDefinitionText(int resource);
// The binary definition (type with bit 31 set, laid out); empty without one.
const std::vector<std::uint8_t>& SensorDefinitionBytes(int resource);
// The whole size (footer included) the definition lays its structure out to; 0 without one.
std::uint32_t SensorDefinitionLayoutSize(int resource);
// The resources with a definition, in order.
const std::vector<int>& SensorDefinitionResources();

} // namespace kuv::seismo
