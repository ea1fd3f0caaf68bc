#pragma once
// The definitions of the pressure detector's structures the module carries
// (resources 1001 sensor configuration, 1002 detector configuration, 1003
// per-block result), built once from their text; the logger layer registers
// them at the first run start.
#include <cstdint>
#include <vector>

namespace kuv::lds {

// The definition's text; null for another number.
const char* LdsDefinitionText(int resource);
// Its bytes (empty for another number or text that does not build).
const std::vector<std::uint8_t>& LdsDefinitionBytes(int resource);

} // namespace kuv::lds
