#pragma once
// The pipeline leak-detection records: the pressure detector's KuvHeader
// structures (configuration of a sensor and of a detector, the per-block
// result, the event result) and the plain records the pressure-sensor
// stations send to the top level (event, Hdr event, fault, stationarity,
// start mode). Records arrive by pointer; a receiver checks the size and type
// words before it reads a field.
#include <KuvStructure.h>

#include <QString>

#include <cstddef>
#include <cstdint>

namespace kuv::lds {

// ---- the pressure detector's structures -----------------------------------------------------------

inline constexpr std::uint32_t kTypeCfgPressureSensor = 0x10090;
inline constexpr std::uint32_t kTypeCfgDetectorPressure = 0x10091;
inline constexpr std::uint32_t kTypeResDetectorPressure = 0x10092;
inline constexpr std::uint32_t kTypeEventResult = 0x10093;

struct Lds_cfg_Pressure_Sensor {
    static constexpr std::uint32_t kType = kTypeCfgPressureSensor;
    KuvHeader header;
    std::uint32_t objectID;
    std::uint32_t bActivate;
    float coordinate;
    float minValue;
    float maxValue;
    std::uint32_t bNeedDiagn;
    std::uint32_t bNeedOutputDebug;
    std::uint32_t bNeedDTU;
    std::uint32_t bNeedCopySecStrToLogger;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Lds_cfg_Detector_Pressure {
    static constexpr std::uint32_t kType = kTypeCfgDetectorPressure;
    KuvHeader header;
    std::uint32_t typeDtct;
    float timePreHistory;
    float freqADC;
    float timeSTA;
    float timeLTA;
    float thresholdForSTA_LTA;
    float minDurationEventSTA_LTA;
    float factorSTA_LTA;
    KuvFooter footer;
};

struct Lds_res_Detector_Pressure {
    static constexpr std::uint32_t kType = kTypeResDetectorPressure;
    KuvHeader header;
    std::uint32_t objectID;
    float peakSignal;
    float valueSta;
    float valueLta;
    float stdDevSta;
    float stdDevLta;
    float peakStDev;
    float peakEnvelope;
    float peakStaLtaDiff;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Lds_res_Detector_Event {
    static constexpr std::uint32_t kType = kTypeEventResult;
    KuvHeader header;
    std::uint32_t objectID;
    std::uint32_t direction;   // 1 when the combined value was >= 0 at the start
    KuvFooter footer;
};

// Zeroes s and opens it with its own type and size.
template <class S>
int openLdsStructure(S* s) {
    static_assert(sizeof(S) % 8 == 0);
    *s = S{};
    return ktOpenStructure(&s->header, S::kType, std::uint32_t(sizeof(S)));
}

// The structure of the type S when the header's size and type words say so
// and the footer and CRC agree; null otherwise.
template <class S>
const S* ldsStructureAs(const KuvHeader* h) {
    if (!h || h->size != sizeof(S) || h->type != S::kType) return nullptr;
    return ktIsStructureValid(h) == KT_OK ? reinterpret_cast<const S*>(h) : nullptr;
}

// ---- the stations' records ------------------------------------------------------------------------

inline constexpr std::uint32_t kTypeSensorEvent = 0x10010;
inline constexpr std::uint32_t kTypeHdrEvent = 0x10011;
inline constexpr std::uint32_t kTypeSensorFault = 0x10012;
inline constexpr std::uint32_t kTypeSensorStationarity = 0x10013;
inline constexpr std::uint32_t kTypeSensorStartMode = 0x10014;

// Byte 0 sensor number, 1 sensor kind (1 pressure), 2 line ID, 3 pipe ID.
struct LdsSensorIdentity {
    std::uint8_t sensor;
    std::uint8_t kind;
    std::uint8_t line;
    std::uint8_t pipe;
};

// The payload of an event (from offset 24).
struct LdsEventPayload {
    std::int32_t statisticsMode;
    float average;       // MPa
    float peak;          // MPa
    float intensity;
    std::uint32_t blocks;
    std::int32_t state;  // 0 none, 1 started, 2 continues, 3 ended
    std::uint8_t reserved[8];
    double start;        // data-server seconds
    double end;
};

struct LdsSensorEvent {
    static constexpr std::uint32_t kType = kTypeSensorEvent;
    static constexpr std::uint32_t kSize = 72;
    std::uint32_t size;
    std::uint32_t type;
    double time;         // date of the block
    LdsSensorIdentity identity;
    std::uint32_t reserved;
    LdsEventPayload event;
};

struct LdsHdrEvent {
    static constexpr std::uint32_t kType = kTypeHdrEvent;
    static constexpr std::uint32_t kSize = 88;
    std::uint32_t size;
    std::uint32_t type;
    double time;
    LdsSensorIdentity identity;
    std::uint32_t reserved;
    LdsEventPayload event;
    float firstMaximum;
    float minimum;
    float secondMaximum;
    std::uint32_t reserved2;
};

// Fault, stationarity and start-mode records share one layout.
struct LdsSensorValue {
    static constexpr std::uint32_t kSize = 24;
    std::uint32_t size;
    std::uint32_t type;
    double time;
    LdsSensorIdentity identity;
    std::int32_t value;   // fault bits; stationarity -1/0/+1; start mode 1/0 (-1 at first)
};
struct LdsSensorFault : LdsSensorValue {
    static constexpr std::uint32_t kType = kTypeSensorFault;
};
struct LdsSensorStationarity : LdsSensorValue {
    static constexpr std::uint32_t kType = kTypeSensorStationarity;
};
struct LdsSensorStartMode : LdsSensorValue {
    static constexpr std::uint32_t kType = kTypeSensorStartMode;
};

// Fault bits of LdsSensorFault.
enum : std::int32_t {
    LDS_FAULT_SOURCE_BACK = 0x02,
    LDS_FAULT_NO_DATA = 0x08,
    LDS_FAULT_BLOCK_STATUS = 0x10,
    LDS_FAULT_BELOW_LIMIT = 0x60,
    LDS_FAULT_ABOVE_LIMIT = 0xA0,
    LDS_FAULT_CONFIG = 0x100,
    LDS_FAULT_SOURCE_STATE = 0x200,
    LDS_FAULT_DETECTION_OFF = 0x400,
    LDS_FAULT_DETECTION_ON = 0x800,
};

enum class LdsRecordKind { None, SensorEvent, HdrEvent, Fault, Stationarity, StartMode };

// The kind of a record by its size and type words; None for a null pointer or
// any other pair.
LdsRecordKind ldsRecordKind(const void* record);

// The record as R when its size and type words are R's; null otherwise.
template <class R>
const R* ldsRecordAs(const void* record) {
    if (!record) return nullptr;
    const auto* w = static_cast<const std::uint32_t*>(record);
    return w[0] == R::kSize && w[1] == R::kType ? static_cast<const R*>(record) : nullptr;
}

// Fills a station record: zero, size, type.
template <class R>
void initLdsRecord(R* r) {
    *r = R{};
    r->size = R::kSize;
    r->type = R::kType;
}

// ---- counts the components hold -------------------------------------------------------------------

// The pressure detector's sensors: its contacts are numbered from the sensor
// count up, and the host keeps contact numbers 1..100.
inline constexpr std::int32_t kMaxDetectorSensors = 94;

// The sensor count a request or a stored value gives: 0 gives 1, anything
// above 94 gives 94 (with a message), below 0 keeps the current count (with a
// message). message is cleared when the request is taken as it is.
std::int32_t boundSensorQuantity(std::int32_t requested, std::int32_t current, QString* message);

// ---- layout checks --------------------------------------------------------------------------------

#define KUV_LDS_AT(S, f, off) static_assert(offsetof(S, f) == (off), #S "." #f)
static_assert(sizeof(Lds_cfg_Pressure_Sensor) == 88);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, objectID, 40);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, bActivate, 44);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, coordinate, 48);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, minValue, 52);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, maxValue, 56);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, bNeedDiagn, 60);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, bNeedOutputDebug, 64);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, bNeedDTU, 68);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, bNeedCopySecStrToLogger, 72);
KUV_LDS_AT(Lds_cfg_Pressure_Sensor, footer, 80);

static_assert(sizeof(Lds_cfg_Detector_Pressure) == 80);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, typeDtct, 40);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, timePreHistory, 44);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, freqADC, 48);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, timeSTA, 52);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, timeLTA, 56);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, thresholdForSTA_LTA, 60);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, minDurationEventSTA_LTA, 64);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, factorSTA_LTA, 68);
KUV_LDS_AT(Lds_cfg_Detector_Pressure, footer, 72);

static_assert(sizeof(Lds_res_Detector_Pressure) == 88);
KUV_LDS_AT(Lds_res_Detector_Pressure, objectID, 40);
KUV_LDS_AT(Lds_res_Detector_Pressure, peakSignal, 44);
KUV_LDS_AT(Lds_res_Detector_Pressure, valueSta, 48);
KUV_LDS_AT(Lds_res_Detector_Pressure, valueLta, 52);
KUV_LDS_AT(Lds_res_Detector_Pressure, stdDevSta, 56);
KUV_LDS_AT(Lds_res_Detector_Pressure, stdDevLta, 60);
KUV_LDS_AT(Lds_res_Detector_Pressure, peakStDev, 64);
KUV_LDS_AT(Lds_res_Detector_Pressure, peakEnvelope, 68);
KUV_LDS_AT(Lds_res_Detector_Pressure, peakStaLtaDiff, 72);
KUV_LDS_AT(Lds_res_Detector_Pressure, footer, 80);

static_assert(sizeof(Lds_res_Detector_Event) == 56);
KUV_LDS_AT(Lds_res_Detector_Event, objectID, 40);
KUV_LDS_AT(Lds_res_Detector_Event, direction, 44);
KUV_LDS_AT(Lds_res_Detector_Event, footer, 48);

static_assert(sizeof(LdsSensorEvent) == LdsSensorEvent::kSize);
KUV_LDS_AT(LdsSensorEvent, time, 8);
KUV_LDS_AT(LdsSensorEvent, identity, 16);
KUV_LDS_AT(LdsSensorEvent, event.statisticsMode, 24);
KUV_LDS_AT(LdsSensorEvent, event.average, 28);
KUV_LDS_AT(LdsSensorEvent, event.peak, 32);
KUV_LDS_AT(LdsSensorEvent, event.intensity, 36);
KUV_LDS_AT(LdsSensorEvent, event.blocks, 40);
KUV_LDS_AT(LdsSensorEvent, event.state, 44);
KUV_LDS_AT(LdsSensorEvent, event.start, 56);
KUV_LDS_AT(LdsSensorEvent, event.end, 64);

static_assert(sizeof(LdsHdrEvent) == LdsHdrEvent::kSize);
KUV_LDS_AT(LdsHdrEvent, identity, 16);
KUV_LDS_AT(LdsHdrEvent, event.average, 28);
KUV_LDS_AT(LdsHdrEvent, event.start, 56);
KUV_LDS_AT(LdsHdrEvent, firstMaximum, 72);
KUV_LDS_AT(LdsHdrEvent, minimum, 76);
KUV_LDS_AT(LdsHdrEvent, secondMaximum, 80);

static_assert(sizeof(LdsSensorFault) == LdsSensorValue::kSize);
static_assert(sizeof(LdsSensorStartMode) == LdsSensorValue::kSize);
KUV_LDS_AT(LdsSensorValue, identity, 16);
KUV_LDS_AT(LdsSensorValue, value, 20);
#undef KUV_LDS_AT

} // namespace kuv::lds
