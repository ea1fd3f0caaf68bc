/*
 * Holds a fixed table of structure definitions written as schema text, keyed by resource number,
 * and serves each one as text, as a binary definition or as a layout size. The text is the single
 * source: the bytes and the size are both derived from it through the schema parser, so an edit to
 * a table entry reaches both. Binary forms are built together on first request and then kept,
 * while sizes are worked out anew on each call. Lookups with a number outside the table give a
 * null pointer, an empty vector or zero instead of throwing.
 */
#include "SensorDefinitions.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

#include <map>

namespace kuv::seismo {

namespace {

// Keeping the table as a static inside a function means it is constructed on the first call, so
// code that runs during static initialisation in another source file can use it without depending
// on initialisation order. The values are plain pointers to string literals, which live as long as
// the program, so nobody owns or frees them.
const std::map<int, const char*>& texts() {
    // The key is the resource number callers pass in, and it is unrelated to the hexadecimal
    // structure id after the colon: 1004 selects the text whose id is 0x1001A. Keys must be
    // unique, because a map built from a list keeps just one of two equal keys and reports no
    // error. The def delimiter of the raw strings is needed because descriptions such as the one
    // for bActivate contain a closing parenthesis followed by a quote, which would end a raw
    // string without a delimiter.
    static const std::map<int, const char*> t = {
        {1001, R"def(struct Ssm_cfg_Detector_Sens : 0x1004A {
    title "Sensor configuration"
    u32 objectID { description "ID sensor" default 1 minimum 1 }
    u32 bActivate { description "Work sensor (0 - off, 1 - on)" default 1 list 0, 1 }
    u32 sensorType { description "Type sensor: 0 accsel, 1 velosity, 2 geofon" default 0 }
    f32 bandFreq_F1 { description "Frequency band, low value, Hz" default 1 minimum 0.1 maximum 2 }
    f32 bandFreq_F2 { description "Frequency band, high value, Hz" default 10 minimum 1 maximum 30 }
    f32 minValueP { description "The minimum value of channel power, mV" default 2000 minimum 1000 maximum 4000 }
    f32 maxValueP { description "The maximum value of channel power, mV" default 4000 minimum 3000 maximum 5000 }
    f32 maxValueXYZ { description "The maximum value of channels X, Y, Z, m/c2" default 20 minimum 10 maximum 30 }
    u32 bNeedDiagn { description "Need diagnostic data" default 0 list 0, 1 }
    u32 bNeedOutputDebug { description "Need OutputDebug data" default 0 list 0, 1 }
    u32 bNeedDTU { description "Need DTU-files" default 0 list 0, 1 }
    u32 bNeedCopySecStrToLogger { description "Need copy second struct to logger" default 0 list 0, 1 }
})def"},
        {1002, R"def(struct Ssm_cfg_Detector_STA : 0x1004B {
    title "Detector configuration"
    u32 typeDtct { description "The type of detector (0 - STA/LTA, 1 - threshold, 2 - timer)" default 0 minimum 0 maximum 2 }
    f32 timePreHistory { description "The size of pre-history, sec" default 20 minimum 10 maximum 500 }
    f32 freqADC { description "The frequency of ADC, Hz" default 100 minimum 40 maximum 2500 }
    f32 timeSTA { description "Duration short time, sec" default 10 minimum 1 maximum 200 }
    f32 timeLTA { description "Duration long time, sec" default 190 minimum 20 maximum 4000 }
    f32 thresholdForSTA_LTA { description "The threshold of detector STA/LTA" default 3 minimum 2 maximum 60 }
    f32 minDurationEventSTA_LTA { description "Minimum the event duration of detector STA/LTA, sec" default 20 minimum 10 maximum 99 }
    f32 factorSTA_LTA { description "The factor of detector STA/LTA" default 0.4 minimum 0.2 maximum 0.99 }
    f32 timeEventForThreshold { description "The event size for threshold detector, sec" default 5 minimum 2 maximum 10 }
    f32 thresholdForThreshold { description "The threshold of threshold detector, m/c2" default 0.03 minimum 0.0001 maximum 1 }
    f32 timeEventForTimer { description "The event size for timer detector, sec" default 120 minimum 20 maximum 2000 }
})def"},
        {1003, R"def(struct Ssm_str_EventParam : 0x10019 {
    title "Event parameters"
    u32 objectID { description "ID sensor" default 1 minimum 0 }
    s32 typeEvent { description "The type of event" default 7 minimum -1 }
    f32 peakAccelX { description "The peak value of the X-acceleration of the event, m/c2" default 0 minimum 0 maximum 19 }
    f32 peakAccelY { description "The peak value of the Y-acceleration of the event, m/c2" default 0 minimum 0 maximum 19 }
    f32 peakAccelZ { description "The peak value of the Z-acceleration of the event, m/c2" default 0 minimum 0 maximum 19 }
    f32 peakAccelA { description "The peak value of the Ampl-acceleration of the event, m/c2" default 0 minimum 0 maximum 19 }
    f32 peakVelocityX { description "The peak value of the X-velocity of the event, m/c" default 0 minimum 0 }
    f32 peakVelocityY { description "The peak value of the Y-velocity of the event, m/c" default 0 minimum 0 }
    f32 peakVelocityZ { description "The peak value of the Z-velocity of the event, m/c" default 0 minimum 0 }
    f32 peakVelocityA { description "The peak value of the Ampl-velocity of the event, m/c" default 0 minimum 0 }
    f32 peakMotionX { description "The peak value of the X-motion of the event, mm" default 0 minimum 0 maximum 100 }
    f32 peakMotionY { description "The peak value of the Y-motion of the event, mm" default 0 minimum 0 maximum 100 }
    f32 peakMotionZ { description "The peak value of the Z-motion of the event, mm" default 0 minimum 0 maximum 100 }
    f32 peakMotionA { description "The peak value of the Ampl-motion of the event, mm" default 0 minimum 0 maximum 100 }
    f32 mainPeriodX { description "The main X-period of the event, sec" default 1 minimum 0.01 maximum 100 }
    f32 mainPeriodY { description "The main Y-period of the event, sec" default 1 minimum 0.01 maximum 100 }
    f32 mainPeriodZ { description "The main Z-period of the event, sec" default 1 minimum 0.01 maximum 100 }
    f32 signalSrcSNR { description "The SNR of the source signal" default 1 minimum 0.01 maximum 100 }
    f64 dTps { description "The difference between the time of entry into P- and S-phase, sec" default 0 minimum -1 maximum 100 }
    f64 durationEvent { description "The duration of the event without prehistory, sec" default 0 minimum 0 maximum 250 }
    f64 endEventTimeFlux { description "Time server end of the event, sec" }
})def"},
        {1004, R"def(struct Ssm_str_FaultParam : 0x1001A {
    title "Sensor fault"
    u32 objectID { description "ID sensor" default 1 minimum 1 }
    u32 typeFault { description "The type of fault" }
})def"},
        {1005, R"def(struct Ssm_str_PeakAccel : 0x1003B {
    title "Peak values of a second"
    u32 objectID { description "ID sensor" }
    s32 quality { description "The quality of data" }
    f32 peakAccelX { description "The peak value of the X-acceleration, m/c2" }
    f32 peakAccelY { description "The peak value of the Y-acceleration, m/c2" }
    f32 peakAccelZ { description "The peak value of the Z-acceleration, m/c2" }
    f32 peakAccelA { description "The peak value of the Ampl-acceleration, m/c2" }
    f32 peakVelocityX { description "The peak value of the X-velocity, m/c" }
    f32 peakVelocityY { description "The peak value of the Y-velocity, m/c" }
    f32 peakVelocityZ { description "The peak value of the Z-velocity, m/c" }
    f32 peakVelocityA { description "The peak value of the Ampl-velocity, m/c" }
    f32 peakMotionX { description "The peak value of the X-motion, mm" }
    f32 peakMotionY { description "The peak value of the Y-motion, mm" }
    f32 peakMotionZ { description "The peak value of the Z-motion, mm" }
    f32 peakMotionA { description "The peak value of the Ampl-motion, mm" }
    u32 intensity { description "Intensity, MSK-64" minimum 0 maximum 12 }
})def"},
        {1006, R"def(struct Ssm_cfg_Algr_Polar : 0x1001C {
    title "Polarization algorithm configuration"
    f32 TimeAverArray { description "Time averaging for matrix elements, sec" default 0.2 minimum 0.1 maximum 1 }
    f32 TimeAverSignal { description "Time averaging for signal, sec" default 10 minimum 1 maximum 60 }
})def"},
        {1007, R"def(struct Ssm_cfg_Algr_Correlation : 0x10023 {
    title "Correlation algorithm configuration"
    f32 threshold { description "Threshold of correlation" default 3 minimum 0.1 maximum 10 }
})def"},
        {1008, R"def(struct Ssm_cfg_Algr_BroadBandNoise : 0x10020 {
    title "Broad-band noise algorithm configuration"
    f32 threshold { description "The threshold value of ratio HighPart/LowPart energy" default 2 minimum 0.1 maximum 10 }
    f32 freqStart { description "The start frequency value, Hz" default 1 minimum 0.1 maximum 10 }
    f32 freqBoundary { description "The frequency value at the boundary between the signal and noise, Hz" default 10 minimum 5 maximum 30 }
})def"},
        {1009, R"def(struct Ssm_cfg_Algr_AmplRatio : 0x10022 {
    title "Amplitude ratio algorithm configuration"
    f32 thresholdAmpl { description "The threshold value for amplitude" default 10 minimum 5 maximum 100 }
})def"},
        {1010, R"def(struct Ssm_cfg_Algr_UnipolarClick : 0x10036 {
    title "Unipolar click algorithm configuration"
    f32 thresholdRatio { description "Relation of thresholds" default 3 minimum 1 maximum 100 }
})def"},
        {1011, R"def(struct Ssm_cfg_Algr_Wavelet : 0x10053 {
    title "Wavelet algorithm configuration"
    u32 typeFDWT { description "Type FDWT for wavelet-filtration" default 2 }
    u32 levelFDWT { description "Level FDWT for wavelet-filtration" default 4 }
    f32 thresholdPercent { description "Threshold of number not zero value in percent" default 17 minimum 10 maximum 90 }
})def"},
        {1012, R"def(struct Ssm_res_Detector_STA : 0x1002A {
    title "STA/LTA detector diagnostics"
    u32 objectID { description "ID sensor" }
    f32 peakSignal { description "The peak value of signal" }
    f32 peakStDev { description "The peak value of standard deviation" }
    f32 peakEnvelope { description "The peak value of envelope" }
})def"},
        {1013, R"def(struct Ssm_res_Algr_Custom : 0x10045 {
    title "Tremix. The structure of the result algorithm"
    u32 result { description "Code: 0 - no event, else - an event" }
    f32 value { description "The current value of the algorithm" }
    f32 valueSNR { description "The ratio signal to noise of the algorithm" }
    f32 valueThreshold { description "The threshold value of the algorithm" }
    char name[64] { description "The mame of algorithm" }
})def"},
        {1014, R"def(struct Ssm_cfg_Detector_Calc : 0x10049 {
    title "Calculation configuration"
    f32 timeAverTxyz { description "Time averaging for calculation main periods, sec" default 0.5 minimum 0.1 maximum 2 }
    f32 timeAverZigZag { description "Time zig-zag for determination extremum, sec" default 1 minimum 0.5 maximum 5 }
    u32 levelFDWT { description "Level FDWT for wavelet-filtration" default 4 list 4, 5, 6, 7, 8, 9, 10 }
    u32 typeFDWT { description "Type FDWT for wavelet-filtration: Haar, db1-db10, sym1-sym7, coif1-coif5 (0 .. 22)" default 2 }
    f32 bandFreqForMagn_F1 { description "Frequency band for calculation magnitude, low value, Hz" default 0.2 minimum 0.1 maximum 2 }
    f32 bandFreqForMagn_F2 { description "Frequency band for calculation magnitude, high value, Hz" default 20 minimum 10 maximum 30 }
    f32 accelThreshold { description "The value of acceleration threshold, m/c2" default 0.03 minimum 0.001 maximum 0.3 }
    f32 numZeroMax { description "The allowable number of zero values signal, percent" default 17 minimum 5 maximum 50 }
})def"},
    };
    return t;
}

// Turns one schema text into its binary definition by parsing it, marking the header type,
// computing the layout and serialising the result. Every failure that is checked here, from a null
// text to a failed write, comes out as an empty vector, so an empty result is the sole error
// signal and carries no reason.
std::vector<std::uint8_t> build(const char* text) {
    std::vector<std::uint8_t> out;
    schema::SchemaTextParser parser;
    std::vector<schema::SchemaStruct> list;
    // The order of the tests matters: the null check guards the parser, and the check for an empty
    // list guards the front() call below, which is undefined on an empty vector. A parse can
    // succeed and still leave nothing to use.
    if (!text || !parser.Parse(text, list) || list.empty()) return out;
    // Only the first structure is used, so a second one in the same text would be ignored. This is
    // a reference into list, and the steps below change that element in place.
    schema::SchemaStruct& s = list.front();
    // The header type becomes the structure's own id with the definition bit set, which lets a
    // definition be told apart from a data record that carries the plain id. Using OR keeps the
    // other bits of the id intact.
    s.SetHeaderType(s.StructId() | KT_DEFINITION_BIT);
    s.ComputeLayout();
    // Clearing on failure drops anything the writer may have appended before it gave up, so a
    // caller never receives a partial definition.
    if (!schema::WriteSchemaDefinition(s, out)) out.clear();
    return out;
}

} // namespace

// Returns null for a number that is not in the table, so callers must test the result before using
// it as a string. For example, 1014 yields the Ssm_cfg_Detector_Calc text, while 1015 yields null.
const char* SensorDefinitionText(int resource) {
    const auto it = texts().find(resource);
    return it == texts().end() ? nullptr : it->second;
}

// Returns a reference to a cached vector that stays valid until static objects are destroyed at
// program exit. An empty vector means either an unknown number or a text that could not be built,
// and the two cases look the same here.
const std::vector<std::uint8_t>& SensorDefinitionBytes(int resource) {
    // The lambda runs once, on the first call, and converts the whole table, so that call bears
    // the full parsing cost whichever resource it asks for. Initialisation of a local static is
    // thread-safe, and the map is const afterwards, so concurrent lookups need no lock.
    static const std::map<int, std::vector<std::uint8_t>> built = [] {
        std::map<int, std::vector<std::uint8_t>> m;
        // A text that fails to build is still stored, with an empty vector, so it is not tried
        // again later.
        for (const auto& [r, text] : texts()) m[r] = build(text);
        return m;
    }();
    // It must be static because the function returns a reference, and a local vector would be gone
    // by the time the caller read it.
    static const std::vector<std::uint8_t> none;
    const auto it = built.find(resource);
    return it == built.end() ? none : it->second;
}

// Parses the text again on every call and does not touch the cached bytes, so callers that need
// the size often should keep it. Zero stands for an unknown number, a failed parse or a text
// without structures.
std::uint32_t SensorDefinitionLayoutSize(int resource) {
    schema::SchemaTextParser parser;
    std::vector<schema::SchemaStruct> list;
    const char* text = SensorDefinitionText(resource);
    if (!text || !parser.Parse(text, list) || list.empty()) return 0;
    // totalSize is read only after the layout has been computed. The header type is left alone
    // here, unlike in build, since nothing is serialised.
    list.front().ComputeLayout();
    return list.front().totalSize;
}

// Lists the table's keys in ascending order, because a map iterates in key order: 1001 first and
// 1014 last. The list is taken from the table itself, so a new entry appears here without further
// edits, and it is filled once and then shared by reference.
const std::vector<int>& SensorDefinitionResources() {
    static const std::vector<int> r = [] {
        std::vector<int> v;
        for (const auto& [n, text] : texts()) v.push_back(n);
        return v;
    }();
    return r;
}

} // namespace kuv::seismo
