/*
 * Holds the station's structure definitions as schema text and turns them into binary definitions.
 * StationDefinitionText picks a text by resource number, and StationDefinitionBytes builds the
 * whole set through build on its first call, then serves the stored bytes. The texts are parsed at
 * run time, so a slip in their syntax does not stop compilation but shows up as an empty byte
 * vector.
 */
#include "StationDefinitions.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

#include <map>

namespace kuv::algorithm::dsp::seismo {

namespace {

// The layout is computed from the fields as listed, so inserting, reordering or resizing one
// shifts those behind it. Several fields steer CStationCore directly: timeLiveSecStructure goes to
// the collector with each peak record, bNeedCopySecStrToLogger sets the logger flag of the merged
// seconds, and bNeedOutputDebug gates the debug lines. magn_A has equal minimum and maximum, which
// leaves 2 as its only value in range. With the default velocity_P of 6.8 and ratio_PS of 1.74,
// the S phase travels at about 3.9 km/s.
const char* const kConfigText = R"(struct Ssm_cfg_Station : 0x10024 {
    title "Station configuration"
    u32 objectID { description "Station ID" default 1 minimum 0 maximum 4294967295 }
    char shortName[32] { description "Station Short Name" default "Station 1" }
    group "Station coordinates"
    f64 latitude { description "Station Latitude, degrees" default 55.59 minimum -90 maximum 90 }
    f64 longitude { description "Station Longitude, degrees" default 37.13 minimum -180 maximum 180 }
    f64 altitude { description "Station Altitude, meters above sea level" default 150 minimum -417.5 maximum 8848 }
    f64 mileage { description "Station pipe mileage, kilometers  " default 0 minimum 0 maximum 10000 }
    u32 work_mode { description "Code of sesmostation operation mode: 0-обнаружение, 1-моделированиеб 2-проверка датчиков, 3-отключена" default 0 minimum 0 maximum 3 }
    group "The coefficients for calculating the magnitude"
    f32 magn_A { description "multiplikatiynfy factor for calculating the magnitude" default 2 minimum 2 maximum 2 }
    f32 magn_B { description "additive factor for calculating the magnitude" default 2.3 minimum 2.1 maximum 2.5 }
    f32 magn_C { description "correction factor for calculating the magnitude" default 0 minimum -2 maximum 2 }
    group "The coefficients for calculating distance"
    f32 velocity_P { description "velocity of P-phase of seismic wave" default 6.8 minimum 5.5 maximum 7.5 }
    f32 ratio_PS { description "ratio of velocity of P and S phases of sesmic wave" default 1.74 minimum 1.65 maximum 1.85 }
    f32 threshold { description "threshold of seismic type: strog or weak" default 0.03 minimum 0.001 maximum 8 }
    u32 bNeedOutputDebug { description "Need OutputDebug data" default 0 list 0, 1 }
    u32 bNeedCopySecStrToLogger { description "Need copy second struct to logger" default 0 list 0, 1 }
    f32 timeLiveSecStructure { description "Lifetime every second structures" default 10 minimum 5 maximum 100 }
})";

// typeDetector decides how CStationCore drives the detector: with the external trigger it
// calculates and classifies on every merged second, otherwise only event records lead to a
// calculation. nameTopObject has no default because ApplyConfiguration fills it from the station's
// short name, whose 32 characters fit into the 64 here. Both times are in seconds, so the default
// lifetime of 600 is ten minutes and the maximum of 3600 one hour.
const char* const kDetectorText = R"(struct Ssm_cfg_EventDetector_Station : 0x10032 {
    title "Event detector CFG"
    description "Tremix. Event detector configuration"
    u32 typeDetector { description "Type detector: 0 - by event, 1 - external trigger" default 0 minimum 0 maximum 1 }
    f32 thresholdPercent { description "The value of threshold, percent" default 49 minimum 0 maximum 100 }
    f64 timeLiveEvent { description "The time live of event, sec" default 600 minimum 10 maximum 3600 }
    f64 durationTimeWindow { description "The duration time window, sec" default 10 minimum 1 maximum 60 }
    char nameTopObject[64] { description "The mame of top object" }
})";

// The minimum of 2 keeps the test meaningful: two equal peaks have a ratio of 1, and fewer than
// two positive peaks give 0, so within this range neither can be judged a false event. At the
// default of 10, peaks of 0.2 and 1.8 (ratio 9) pass, while 0.2 and 2.4 (ratio 12) do not.
const char* const kAccelText = R"(struct Ssm_cfg_AlgrStation_Accel : 0x10027 {
    title "Peak accel algorithm configuration"
    description "Tremix. The configuration value of algorithm of classification station event by accel peak value"
    f32 thresholdRatio { description "The threshold value for ratio accel peak value" default 10 minimum 2 maximum 100 }
})";

// The field's description is the same text, capital R included, that the constructor of
// CFalseEventStationVelocity passes as its parameter name; an edit here needs the same edit there
// to keep the two equal.
const char* const kVelocityText = R"(struct Ssm_cfg_AlgrStation_Velocity : 0x10028 {
    title "Peak velocity algorithm configuration"
    description "Tremix. The configuration value of algorithm of classification station event by velocity peak value"
    f32 thresholdRatio { description "The threshold value for Ratio velocity peak value" default 10 minimum 2 maximum 100 }
})";

// Has the same single field and range as the acceleration and velocity definitions but its own
// structure id, so each of the three thresholds is configured separately. A ratio has no unit,
// which is why one range suits peaks measured in different units.
const char* const kMotionText = R"(struct Ssm_cfg_AlgrStation_Motion : 0x10029 {
    title "Peak motion algorithm configuration"
    description "Tremix. The configuration value of algorithm of classification station event by motion peak value"
    f32 thresholdRatio { description "The threshold value for Ratio motion peak value" default 10 minimum 2 maximum 100 }
})";

// The record repeats the station's name, coordinates and magnitude coefficients beside the
// computed values, so one event can be read without the configuration at hand. Peaks come per axis
// and, with the suffix A, for the amplitude. In the descriptions "m/c" and "m/c2" mean metres per
// second and per second squared, while motion is in millimetres, so the three groups of peaks
// cannot be compared directly. Peaks, periods and the SNR carry neither a default nor a range.
const char* const kEventText = R"(struct Ssm_str_EventStation : 0x1002D {
    title "Station event parameters"
    u32 objectID { description "ID station" default 1 minimum 0 }
    char shortName[32] { description "Station Short Name" default "Station 1" }
    group "Station coordinates"
    f64 latitude { description "Station Latitude, degrees" default 55.59 minimum -90 maximum 90 }
    f64 longitude { description "Station Longitude, degrees" default 37.13 minimum -180 maximum 180 }
    f64 altitude { description "Station Altitude, meters above sea level" default 150 minimum -417.5 maximum 8848 }
    u32 typeEvent { description "Event Code" string_list "Low", "Strong" }
    u32 operationCode { description "Station Operation Code" string_list "Normal", "Simulation", "TestSensors" }
    f32 velocityP { description "VelocityP, km/s" default 6.8 minimum 6.8 maximum 6.8 }
    f32 magnitude { description "The value of magnitude of the earthquake, unit Richter scale" default 0 minimum 0 maximum 9 }
    f32 distance { description "The value of distance to hypocenter, km" default 0 }
    f32 intensity { description "Intensity, MSK-64" default 0 minimum 0 maximum 12 }
    f32 peakAccelX { description "The peak value of the X-acceleration of the event, m/c2" }
    f32 peakAccelY { description "The peak value of the Y-acceleration of the event, m/c2" }
    f32 peakAccelZ { description "The peak value of the Z-acceleration of the event, m/c2" }
    f32 peakAccelA { description "The peak value of the Ampl-acceleration of the event, m/c2" }
    f32 peakVelocityX { description "The peak value of the X-velocity of the event, m/c" }
    f32 peakVelocityY { description "The peak value of the Y-velocity of the event, m/c" }
    f32 peakVelocityZ { description "The peak value of the Z-velocity of the event, m/c" }
    f32 peakVelocityA { description "The peak value of the Ampl-velocity of the event, m/c" }
    f32 peakMotionX { description "The peak value of the X-motion of the event, mm" }
    f32 peakMotionY { description "The peak value of the Y-motion of the event, mm" }
    f32 peakMotionZ { description "The peak value of the Z-motion of the event, mm" }
    f32 peakMotionA { description "The peak value of the Ampl-motion of the event, mm" }
    f32 mainPeriodX { description "The main X-period of the event, sec" }
    f32 mainPeriodY { description "The main Y-period of the event, sec" }
    f32 mainPeriodZ { description "The main Z-period of the event, sec" }
    f32 signalSrcSNR { description "The SNR of the source signal" }
    f64 mileage { description "Station pipe mileage, kilometers  " default 0 minimum 0 maximum 10000 }
    group "The coefficients for calculating the magnitude"
    f32 magn_A { description "multiplikatiynfy factor for calculating the magnitude" default 2 minimum 2 maximum 2 }
    f32 magn_B { description "additive factor for calculating the magnitude" default 2.3 minimum 2.1 maximum 2.5 }
    f32 magn_C { description "correction factor for calculating the magnitude" default 0 minimum -2 maximum 2 }
})";

// Returns an empty vector on any failure, so callers need no separate error code. Only the first
// structure of a text is used; a second one in the same text would be ignored.
std::vector<std::uint8_t> build(const char* text) {
    std::vector<std::uint8_t> out;
    schema::SchemaTextParser parser;
    std::vector<schema::SchemaStruct> list;
    if (!parser.Parse(text, list) || list.empty()) return out;
    schema::SchemaStruct& s = list.front();
    // The definition bit marks the bytes as the description of a structure, distinct from a data
    // record carrying the plain id. Type and layout are both set before the definition is written,
    // since the writer works from this object.
    s.SetHeaderType(s.StructId() | KT_DEFINITION_BIT);
    s.ComputeLayout();
    // A failed write may have left part of the definition in the buffer; clearing it keeps the
    // rule that bytes are either complete or absent.
    if (!schema::WriteSchemaDefinition(s, out)) out.clear();
    return out;
}

} // namespace

// The returned pointer refers to constant text that lives as long as the program, so the caller
// must not free it. An unknown number gives null, which has to be checked before the text is used.
const char* StationDefinitionText(int resource) {
    switch (resource) {
    case kStationDefinitionConfig: return kConfigText;
    case kStationDefinitionDetector: return kDetectorText;
    case kStationDefinitionAccel: return kAccelText;
    case kStationDefinitionVelocity: return kVelocityText;
    case kStationDefinitionMotion: return kMotionText;
    case kStationDefinitionEvent: return kEventText;
    default: return nullptr;
    }
}

const std::vector<std::uint8_t>& StationDefinitionBytes(int resource) {
    // The language runs this initialiser once, even if several threads make the first call
    // together, and the map is only read afterwards. References handed out therefore stay valid
    // until the program's statics are destroyed.
    static const std::map<int, std::vector<std::uint8_t>> built = [] {
        std::map<int, std::vector<std::uint8_t>> m;
        // A definition added to the switch above must be listed here as well, or its text can be
        // fetched while its bytes stay empty.
        for (int r : {1001, 1002, 1003, 1004, 1005, 1008}) m[r] = build(StationDefinitionText(r));
        return m;
    }();
    static const std::vector<std::uint8_t> none;
    const auto it = built.find(resource);
    // An unknown number and a definition that failed to build look the same to the caller: both
    // give an empty vector.
    return it == built.end() ? none : it->second;
}

} // namespace kuv::algorithm::dsp::seismo
