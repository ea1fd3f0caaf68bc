/*
 * Turns three schema texts held as string constants into binary definitions and serves them by
 * resource number. The first request for bytes runs every text through one pass: parse, mark the
 * struct's id as a definition, compute the layout, serialise. Later requests are plain lookups in
 * the finished map, so callers need no set-up call and share one copy. Failure is signalled by
 * emptiness alone; no error is raised or logged here.
 */
#include "LdsDefinitions.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

#include <map>

namespace kuv::lds {

namespace {

// The limits travel with the definition: objectID starts at 1, so 0 is outside its range, and its
// maximum 4294967295 is the largest u32.
const char* const kSensorText = R"DEF(struct Lds_cfg_Pressure_Sensor : 0x10090 {
    title "Pressure sensor configuration"
    u32 objectID { description "ID sensor" default 1 minimum 1 maximum 4294967295 }
    u32 bActivate { description "Work sensor (0 - off, 1 - on)" default 1 list 0, 1 }
    f32 coordinate { description "Coordinate, m" default 0 minimum 0 maximum 1e+07 }
    f32 minValue { description "The minimum value of channel pressure, kPa" default 0 minimum 0 maximum 100000 }
    f32 maxValue { description "The maximum value of channel pressure, kPa" default 0 minimum 0 maximum 100000 }
    u32 bNeedDiagn { description "Need diagnostic data" default 0 list 0, 1 }
    u32 bNeedOutputDebug { description "Need OutputDebug data" default 0 list 0, 1 }
    u32 bNeedDTU { description "Need DTU-files" default 0 list 0, 1 }
    u32 bNeedCopySecStrToLogger { description "Need copy second struct to logger" default 1 list 0, 1 }
})DEF";

// Durations are in seconds and the rate in Hz, so a sample count is their product: the default
// pre-history is 20 s * 100 Hz = 2000 samples, and the limits allow up to 500 * 2500 = 1250000.
const char* const kDetectorText = R"DEF(struct Lds_cfg_Detector_Pressure : 0x10091 {
    title "Pressure detector configuration"
    u32 typeDtct { description "The type of detector (0 - Const, 1 - Gradient)" default 0 minimum 0 maximum 2 }
    f32 timePreHistory { description "The size of pre-history, sec" default 20 minimum 10 maximum 500 }
    f32 freqADC { description "The frequency of ADC, Hz" default 100 minimum 40 maximum 2500 }
    f32 timeSTA { description "Duration short time, sec" default 10 minimum 1 maximum 3600 }
    f32 timeLTA { description "Duration long time, sec" default 10 minimum 1 maximum 3600 }
    f32 thresholdForSTA_LTA { description "The threshold of detector STA/LTA" default 3 minimum 0 maximum 60 }
    f32 minDurationEventSTA_LTA { description "Minimum the event duration of detector STA/LTA, sec" default 20 minimum 10 maximum 99 }
    f32 factorSTA_LTA { description "The factor of detector STA/LTA" default 0.4 minimum 0.2 maximum 0.99 }
})DEF";

const char* const kResultText = R"DEF(struct Lds_res_Detector_Pressure : 0x10092 {
    title "Pressure detector result"
    u32 objectID { description "ID sensor" }
    f32 peakSignal { description "The peak value of signal" }
    f32 valueSta { description "The peak value of STA" }
    f32 valueLta { description "The peak value of LTA" }
    f32 stdDevSta { description "The peak value of standart deviation STA" }
    f32 stdDevLta { description "The peak value of standart deviation LTA" }
    f32 peakStDev { description "The peak value of standard deviation" }
    f32 peakEnvelope { description "The peak value of envelope" }
    f32 peakStaLtaDiff { description "The peak value of StaLta diff" }
})DEF";

// Only the first struct of a text is used. The header type and layout are set on it before
// writing, since the writer takes them from the struct.
std::vector<std::uint8_t> build(const char* text) {
    std::vector<std::uint8_t> out;
    schema::SchemaTextParser parser;
    std::vector<schema::SchemaStruct> list;
    if (!text || !parser.Parse(text, list) || list.empty()) return out;
    schema::SchemaStruct& s = list.front();
    s.SetHeaderType(s.StructId() | KT_DEFINITION_BIT);
    s.ComputeLayout();
    // A failed write may leave partial bytes, so they are dropped and callers see all or nothing.
    if (!schema::WriteSchemaDefinition(s, out)) out.clear();
    return out;
}

} // namespace

const char* LdsDefinitionText(int resource) {
    switch (resource) {
    case 1001: return kSensorText;
    case 1002: return kDetectorText;
    case 1003: return kResultText;
    default: return nullptr;
    }
}

// Initialisation of the local static is thread-safe in C++. The returned reference stays valid for
// later calls, because neither the map nor the shared empty vector changes afterwards.
const std::vector<std::uint8_t>& LdsDefinitionBytes(int resource) {
    static const std::map<int, std::vector<std::uint8_t>> built = [] {
        std::map<int, std::vector<std::uint8_t>> m;
        // A new resource number must be added both here and to the switch above.
        for (int r : {1001, 1002, 1003}) m[r] = build(LdsDefinitionText(r));
        return m;
    }();
    static const std::vector<std::uint8_t> none;
    const auto it = built.find(resource);
    return it == built.end() ? none : it->second;
}

} // namespace kuv::lds
