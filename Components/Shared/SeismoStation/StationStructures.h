/*
 * Fixes the binary layout of the station's configuration records and pairs each with a parameter
 * block holding ranges, descriptions and defaults. A block passes its type code and structure size
 * to the base set and lists its members through Fields, which links them to offsets in the record.
 * The static_asserts pin those offsets at compile time, so a changed record stops the build
 * instead of being misread. Record, assert, block and Fields row have to change together.
 */
#pragma once
// The seismic station's configuration records and their parameter blocks.
// The station event (Ssm_str_EventStation) is the region's record
// (RegionStructures.h); the sensor's records come from SensorStructures.h.
#include <AlgorithmFramework.h>
#include <KuvStructure.h>
#include <RegionStructures.h>
#include <SensorStructures.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

using kuv::seismo::Ssm_res_Algr_Custom;
using kuv::seismo::Ssm_str_EventParam;
using kuv::seismo::Ssm_str_FaultParam;
using kuv::seismo::Ssm_str_PeakAccel;

// These codes identify the records by type. The three classifier records share one C++ layout, so
// only the code tells them apart.
constexpr std::uint32_t kTypeCfgStation = 0x10024;
constexpr std::uint32_t kTypeCfgAlgrStationAccel = 0x10027;
constexpr std::uint32_t kTypeCfgAlgrStationVelocity = 0x10028;
constexpr std::uint32_t kTypeCfgAlgrStationMotion = 0x10029;
constexpr std::uint32_t kTypeCfgEventDetectorStation = 0x10032;

// Operation modes (work_mode) and detector types (typeDetector).
enum : std::uint32_t {
    // Modes 0 and 1 both let ComputeStationEvent produce an event, which carries the mode as its
    // operationCode; 2 and 3 make it return 1 with no event.
    STATION_MODE_DETECTION = 0,
    STATION_MODE_SIMULATION = 1,
    STATION_MODE_TEST_SENSORS = 2,
    STATION_MODE_OFF = 3,
};
enum : std::uint32_t {
    // CEventDetector carries this choice in its configuration but does not branch on it.
    STATION_DETECTOR_BY_EVENT = 0,
    STATION_DETECTOR_EXTERNAL = 1,
};

// The order and types of the fields are the binary format. The name ends at byte 76, so the
// compiler leaves 4 bytes before latitude to align the double at 80.
struct Ssm_cfg_Station {
    KuvHeader header;
    std::uint32_t objectID;
    // 32 bytes including the terminator; the same size is copied into the station event.
    char shortName[32];
    double latitude;
    double longitude;
    double altitude;
    double mileage;
    std::uint32_t work_mode;
    float magn_A;
    float magn_B;
    float magn_C;
    float velocity_P;
    float ratio_PS;
    // Compared with the peak acceleration; a peak equal to it already counts as the stronger type.
    float threshold;
    std::uint32_t bNeedOutputDebug;
    std::uint32_t bNeedCopySecStrToLogger;
    float timeLiveSecStructure;   // s
    KuvFooter footer;
};

// Needs no padding: two 4-byte fields fill bytes 40 to 47, so the doubles start aligned at 48.
struct Ssm_cfg_EventDetector_Station {
    KuvHeader header;
    std::uint32_t typeDetector;
    // Share of active sensors, 0 to 100, not a fraction of 1.
    float thresholdPercent;
    double timeLiveEvent;         // s
    // Full width of the window; half of it lies on each side of the calculated time.
    double durationTimeWindow;    // s
    char nameTopObject[64];
    KuvFooter footer;
};

// One layout for the accel, velocity and motion classifiers' configurations.
struct Ssm_cfg_AlgrStation_Peak {
    KuvHeader header;
    float thresholdRatio;
    // Fills bytes 44 to 47, so the footer's start at 48 is spelled out rather than left to
    // alignment.
    std::uint32_t pad;
    KuvFooter footer;
};
using Ssm_cfg_AlgrStation_Accel = Ssm_cfg_AlgrStation_Peak;
using Ssm_cfg_AlgrStation_Velocity = Ssm_cfg_AlgrStation_Peak;
using Ssm_cfg_AlgrStation_Motion = Ssm_cfg_AlgrStation_Peak;

// Stringizes its arguments, so a failed check names the structure and field that moved. Undefined
// again after the last check to keep it out of including files.
#define KUV_STATION_AT(S, f, off) static_assert(offsetof(S, f) == (off), #S "." #f)
// The footer starts at 152 and takes the last 8 bytes.
static_assert(sizeof(Ssm_cfg_Station) == 160);
KUV_STATION_AT(Ssm_cfg_Station, objectID, 40);
KUV_STATION_AT(Ssm_cfg_Station, shortName, 44);
KUV_STATION_AT(Ssm_cfg_Station, latitude, 80);
KUV_STATION_AT(Ssm_cfg_Station, longitude, 88);
KUV_STATION_AT(Ssm_cfg_Station, altitude, 96);
KUV_STATION_AT(Ssm_cfg_Station, mileage, 104);
KUV_STATION_AT(Ssm_cfg_Station, work_mode, 112);
KUV_STATION_AT(Ssm_cfg_Station, magn_A, 116);
KUV_STATION_AT(Ssm_cfg_Station, magn_B, 120);
KUV_STATION_AT(Ssm_cfg_Station, magn_C, 124);
KUV_STATION_AT(Ssm_cfg_Station, velocity_P, 128);
KUV_STATION_AT(Ssm_cfg_Station, ratio_PS, 132);
KUV_STATION_AT(Ssm_cfg_Station, threshold, 136);
KUV_STATION_AT(Ssm_cfg_Station, bNeedOutputDebug, 140);
KUV_STATION_AT(Ssm_cfg_Station, bNeedCopySecStrToLogger, 144);
KUV_STATION_AT(Ssm_cfg_Station, timeLiveSecStructure, 148);
KUV_STATION_AT(Ssm_cfg_Station, footer, 152);
// The 64-byte name runs from 64 to 128, where the footer begins, and 8 more bytes make 136.
static_assert(sizeof(Ssm_cfg_EventDetector_Station) == 136);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, typeDetector, 40);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, thresholdPercent, 44);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, timeLiveEvent, 48);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, durationTimeWindow, 56);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, nameTopObject, 64);
KUV_STATION_AT(Ssm_cfg_EventDetector_Station, footer, 128);
static_assert(sizeof(Ssm_cfg_AlgrStation_Peak) == 56);
KUV_STATION_AT(Ssm_cfg_AlgrStation_Peak, thresholdRatio, 40);
KUV_STATION_AT(Ssm_cfg_AlgrStation_Peak, footer, 48);
#undef KUV_STATION_AT

// The station's block (what its properties edit).
struct CStationParameters : CAlgorithmParameterSet {
    // The type and size given here describe the record that the block reads and writes. Each
    // numeric member below lists minimum, maximum, description and default, in that order.
    CStationParameters() : CAlgorithmParameterSet(kTypeCfgStation, sizeof(Ssm_cfg_Station)) {}
    CAlgorithmParameter<std::uint32_t> objectID{0u, 0xFFFFFFFFu, "Station ID", 1u};
    CTextParameter32 shortName{"Station Short Name", "Station 1"};
    CAlgorithmParameter<double> latitude{-90.0, 90.0, "Station Latitude, degrees", 55.59};
    CAlgorithmParameter<double> longitude{-180.0, 180.0, "Station Longitude, degrees", 37.13};
    CAlgorithmParameter<double> altitude{-417.5, 8848.0, "Station Altitude, meters above sea level", 150.0};
    CAlgorithmParameter<double> mileage{0.0, 10000.0, "Station pipe mileage, kilometers  ", 0.0};
    // The range matches the four STATION_MODE values, so a new mode needs a wider maximum too.
    CAlgorithmParameter<std::uint32_t> work_mode{
        0u, 3u,
        "Code of sesmostation operation mode: 0-обнаружение, 1-моделированиеб 2-проверка датчиков, 3-отключена", 0u};
    // Both bounds are 2.0, which leaves a single value in range.
    CAlgorithmParameter<float> magn_A{2.0f, 2.0f, "multiplikatiynfy factor for calculating the magnitude", 2.0f};
    CAlgorithmParameter<float> magn_B{2.1f, 2.5f, "additive factor for calculating the magnitude", 2.3f};
    CAlgorithmParameter<float> magn_C{-2.0f, 2.0f, "correction factor for calculating the magnitude", 0.0f};
    CAlgorithmParameter<float> velocity_P{5.5f, 7.5f, "velocity of P-phase of seismic wave", 6.8f};
    // The distance divides by this ratio minus 1; the lower bound of 1.65 keeps that divisor at
    // 0.65 or more.
    CAlgorithmParameter<float> ratio_PS{1.65f, 1.85f, "ratio of velocity of P and S phases of sesmic wave", 1.74f};
    CAlgorithmParameter<float> threshold{0.001f, 8.0f, "threshold of seismic type: strog or weak", 0.03f};
    CAlgorithmParameter<std::uint32_t> bNeedOutputDebug{0u, 0xFFFFFFFFu, "Need OutputDebug data", 0u};
    CAlgorithmParameter<std::uint32_t> bNeedCopySecStrToLogger{0u, 0xFFFFFFFFu, "Need copy second struct to logger",
                                                               0u};
    CAlgorithmParameter<float> timeLiveSecStructure{5.0f, 100.0f, "Lifetime every second structures", 10.0f};

    std::vector<Field> Fields() override;
};

// The station event detector's block.
struct CEventDetectorStationParameters : CAlgorithmParameterSet {
    // CEventDetector owns one of these as m_block; edits take effect there only after its
    // UpdateConfig.
    CEventDetectorStationParameters()
        : CAlgorithmParameterSet(kTypeCfgEventDetectorStation, sizeof(Ssm_cfg_EventDetector_Station)) {}
    CAlgorithmParameter<std::uint32_t> typeDetector{0u, 1u, "Type detector: 0 - by event, 1 - external trigger", 0u};
    // Even at 0 a detection needs at least one sensor with an event, because Calculation tests for
    // that first.
    CAlgorithmParameter<float> thresholdPercent{0.0f, 100.0f, "The value of threshold, percent", 49.0f};
    // Given in seconds like the window below; the detector converts both to days.
    CAlgorithmParameter<double> timeLiveEvent{10.0, 3600.0, "The time live of event, sec", 600.0};
    CAlgorithmParameter<double> durationTimeWindow{1.0, 60.0, "The duration time window, sec", 10.0};
    CTextParameter64 nameTopObject{"The mame of top object"};

    std::vector<Field> Fields() override;
};

// The block of one peak classifier (type 0x10027, 0x10028 or 0x10029).
struct CAlgrStationParameters : CAlgorithmParameterSet {
    // The caller supplies the type code and the description, the two things in which the
    // classifiers differ; range 2 to 100 and default 10 are common to them.
    CAlgrStationParameters(std::uint32_t type, const char* name)
        : CAlgorithmParameterSet(type, sizeof(Ssm_cfg_AlgrStation_Peak)), thresholdRatio{2.0f, 100.0f, name, 10.0f} {}
    CAlgorithmParameter<float> thresholdRatio;

    std::vector<Field> Fields() override;
};

} // namespace kuv::algorithm::dsp::seismo
