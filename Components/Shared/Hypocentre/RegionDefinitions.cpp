/*
 * Holds two structure definitions as text and turns them into binary form on request. One lookup
 * returns the raw text; the other returns bytes that build() makes by parsing the text, marking
 * the type as a definition, computing the layout and serialising it. The bytes are made once, for
 * both resources together, and then shared by later calls.
 */
#include "RegionDefinitions.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

namespace kuv::algorithm::dsp::seismo {

namespace {

// The id, field order and field types mirror Ssm_cfg_Region in RegionStructures.h, and the
// coordinate and window limits and defaults are repeated in CRegionParameters; change them
// together.
const char* const kConfigText = R"(struct Ssm_cfg_Region : 0x1003D {
    title "Region configuration"
    char regionShortName[32] { description "Region Short Name" default "Region MSK" }
    group "Region coordinates"
    f64 minLatitude { description "Min region latitude, degree" default 50 minimum -90 maximum 90 }
    f64 maxLatitude { description "Max region latitude, degree" default 60 minimum -90 maximum 90 }
    f64 minLongitude { description "Min region longitude, degree" default 32 minimum -180 maximum 180 }
    f64 maxLongitude { description "Max region longitude, degree" default 42 minimum -180 maximum 180 }
    u32 eventTimeWindow { description "Event time window, sec" default 300 minimum 10 maximum 500 }
    u32 bNeedOutputDebug { description "Need OutputDebug data" default 0 list 0, 1 }
})";

const char* const kResultText = R"(struct Ssm_res_Region : 0x1002F {
    title "Region event parameters"
    char regionShortName[32] { description "Region Short Name" }
    group "Hypocenter coordinates"
    f64 hypoLatitude { description "Hypocenter Latitude, degree" }
    f64 hypoLongitude { description "Hypocenter Longitude, degree" }
    f64 hypoDepth { description "Hypocenter Depth, km" }
    f32 magnitude { description "Magnitude, Richter scale" }
})";

// An empty vector stands for failure, whether in parsing, an empty list or writing. Only the first
// structure of the text is used.
std::vector<std::uint8_t> build(const char* text) {
    std::vector<std::uint8_t> out;
    schema::SchemaTextParser parser;
    std::vector<schema::SchemaStruct> list;
    if (!parser.Parse(text, list) || list.empty()) return out;
    schema::SchemaStruct& s = list.front();
    // Marks the type as a definition while keeping the id: 0x1003D becomes 0x8001003D.
    s.SetHeaderType(s.StructId() | KT_DEFINITION_BIT);
    s.ComputeLayout();
    // A failed write may leave partial output, so it is dropped.
    if (!schema::WriteSchemaDefinition(s, out)) out.clear();
    return out;
}

} // namespace

const char* RegionDefinitionText(int resource) {
    return resource == kRegionDefinitionConfig ? kConfigText : resource == kRegionDefinitionResult ? kResultText : nullptr;
}

const std::vector<std::uint8_t>& RegionDefinitionBytes(int resource) {
    // Built on the first call, whatever its number. Being static, the vectors outlive every
    // returned reference, and none gives unknown numbers something to refer to.
    static const std::vector<std::uint8_t> config = build(kConfigText), result = build(kResultText), none;
    return resource == kRegionDefinitionConfig ? config : resource == kRegionDefinitionResult ? result : none;
}

} // namespace kuv::algorithm::dsp::seismo
