#pragma once
// The structure definitions a module carries, in place of resources of type
// 7777: each is a complete definition block (KuvStructure.h) under a number,
// declared once at namespace scope of one of the module's sources:
//   alignas(8) const std::uint8_t kResult[] = {...};
//   KUV_STRUCTURE_DEFINITION(1001, kResult);
// The table belongs to the module (this library is a copy in each module).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv {

constexpr std::int32_t RT_KUV_STRUCTURE = 7777;

struct StructureDefinitionEntry {
    std::int32_t name = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;        // the bytes there are; the definition's own size word must fit
};

// The module's definitions, ordered by number (as the platform lists resource names).
std::vector<StructureDefinitionEntry> ModuleStructureDefinitions();

namespace detail {
struct StructureDefinitionAdder {
    StructureDefinitionAdder(std::int32_t name, const std::uint8_t* bytes, std::size_t size);
};
} // namespace detail

} // namespace kuv

#define KUV_STRUCTURE_DEFINITION(Name, Bytes) \
    static ::kuv::detail::StructureDefinitionAdder kuvStructureDefinition_##Name(Name, Bytes, sizeof(Bytes))
