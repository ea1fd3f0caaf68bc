/*
 * Fixes the byte layout of five records and maps editable parameters onto the two configuration
 * records. The records are plain structures whose sizes and offsets are checked at compile time,
 * so a change that moves a checked field stops the build. Each parameter block hands its base the
 * record's type and size, and its Fields() ties every parameter to the offset of the matching
 * record member. A new configuration field therefore has to be added to the record, the checks,
 * the block and its Fields() list alike.
 */
#pragma once
// The records of the seismic region: the station event it reads, its own
// configuration and result, the hypocentre finder's configuration and result,
// and the parameter blocks over the two configurations. Every record is a
// KuvHeader structure: header, payload from byte 40 at natural alignment, the
// payload end rounded up to 8, then the 8-byte footer.
#include <AlgorithmFramework.h>
#include <KuvStructure.h>

#include <cstddef>
#include <cstdint>

namespace kuv::algorithm::dsp::seismo {

constexpr std::uint32_t kTypeEventStation = 0x1002D;
// This id and kTypeCfgRegion also stand as numbers in the definition texts of
// RegionDefinitions.cpp, and both places must agree.
constexpr std::uint32_t kTypeResRegion = 0x1002F;
constexpr std::uint32_t kTypeCfgRegion = 0x1003D;
constexpr std::uint32_t kTypeCfgFindHypo = 0x10041;
constexpr std::uint32_t kTypeResFindHypo = 0x10043;

// The station event (read by the region and the finder).
struct Ssm_str_EventStation {
    KuvHeader header;
    std::uint32_t objectID;
    // Ends at byte 76, so the compiler leaves 4 bytes before latitude to bring the double to 80.
    char shortName[32];
    double latitude;       // degrees
    double longitude;      // degrees
    double altitude;       // metres above sea level
    std::uint32_t typeEvent;
    std::uint32_t operationCode;
    float velocityP;       // km/s
    float magnitude;
    float distance;        // km, -1 when not computed
    float intensity;
    // The four floats of each peak group lie next to each other, 16 bytes a group: acceleration
    // from 128, velocity from 144, motion from 160.
    float peakAccelX, peakAccelY, peakAccelZ, peakAccelA;
    float peakVelocityX, peakVelocityY, peakVelocityZ, peakVelocityA;
    float peakMotionX, peakMotionY, peakMotionZ, peakMotionA;   // mm
    float mainPeriodX, mainPeriodY, mainPeriodZ;                // s
    float signalSrcSNR;
    double mileage;
    float magn_A;
    float magn_B;
    float magn_C;
    // Names the 4 bytes between the end of magn_C at 212 and the footer at 216, which would
    // otherwise be hidden padding.
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_res_Region {
    KuvHeader header;      // its time is the origin time
    // Its 32 bytes run from 40 to 72, already a multiple of 8, so the doubles follow without a
    // gap.
    char regionShortName[32];
    double hypoLatitude;   // degrees
    double hypoLongitude;  // degrees
    // The sign is the reverse of the depth in Ssm_res_FindHypo: a source 10 km below sea level is
    // 10 here and -10 there, so copying between the two needs a change of sign.
    double hypoDepth;      // km, positive down
    float magnitude;
    // Rounds the payload end from 100 up to 104.
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Region {
    KuvHeader header;
    char regionShortName[32];
    double minLatitude;
    double maxLatitude;
    double minLongitude;
    double maxLongitude;
    // The two 32-bit fields together fill 104 to 112, so this record needs no pad member.
    std::uint32_t eventTimeWindow;   // s
    std::uint32_t bNeedOutputDebug;
    KuvFooter footer;
};

struct Ssm_cfg_FindHypo {
    KuvHeader header;
    float precisionLatitude;
    float precisionLongitude;
    float precisionDepth;
    float precisionT0;
    float residualThreshold;
    // The five floats end at 60; this brings the payload end to 64.
    std::uint32_t pad;
    KuvFooter footer;
};

// The finder's result; its time is the origin time (UTC).
struct Ssm_res_FindHypo {
    KuvHeader header;
    double latitude;
    double longitude;
    // An altitude of -10000 m is stored as -10.
    double depth;          // km, the found altitude / 1000 (negative below sea level)
    float magnitude;
    std::uint32_t pad;
    KuvFooter footer;
};

// Checks one member's offset and names the structure and member in the error message. It is
// undefined again after the checks so that it does not leak into including files.
#define KUV_FIELD_AT(S, f, off) static_assert(offsetof(S, f) == (off), #S "." #f)
// 40 bytes of header, 176 of payload and 8 of footer make 224.
static_assert(sizeof(Ssm_str_EventStation) == 224);
KUV_FIELD_AT(Ssm_str_EventStation, objectID, 40);
KUV_FIELD_AT(Ssm_str_EventStation, shortName, 44);
KUV_FIELD_AT(Ssm_str_EventStation, latitude, 80);
KUV_FIELD_AT(Ssm_str_EventStation, longitude, 88);
KUV_FIELD_AT(Ssm_str_EventStation, altitude, 96);
KUV_FIELD_AT(Ssm_str_EventStation, typeEvent, 104);
KUV_FIELD_AT(Ssm_str_EventStation, operationCode, 108);
KUV_FIELD_AT(Ssm_str_EventStation, velocityP, 112);
KUV_FIELD_AT(Ssm_str_EventStation, magnitude, 116);
KUV_FIELD_AT(Ssm_str_EventStation, distance, 120);
KUV_FIELD_AT(Ssm_str_EventStation, intensity, 124);
// For the axis groups only the first and last members are checked. With X at 128 and A at 140
// there is room for exactly two floats between them, so an inserted or removed member is caught.
KUV_FIELD_AT(Ssm_str_EventStation, peakAccelX, 128);
KUV_FIELD_AT(Ssm_str_EventStation, peakAccelA, 140);
KUV_FIELD_AT(Ssm_str_EventStation, peakVelocityX, 144);
KUV_FIELD_AT(Ssm_str_EventStation, peakVelocityA, 156);
KUV_FIELD_AT(Ssm_str_EventStation, peakMotionX, 160);
KUV_FIELD_AT(Ssm_str_EventStation, peakMotionA, 172);
KUV_FIELD_AT(Ssm_str_EventStation, mainPeriodX, 176);
KUV_FIELD_AT(Ssm_str_EventStation, mainPeriodZ, 184);
KUV_FIELD_AT(Ssm_str_EventStation, signalSrcSNR, 188);
KUV_FIELD_AT(Ssm_str_EventStation, mileage, 192);
KUV_FIELD_AT(Ssm_str_EventStation, magn_A, 200);
KUV_FIELD_AT(Ssm_str_EventStation, magn_B, 204);
KUV_FIELD_AT(Ssm_str_EventStation, magn_C, 208);
KUV_FIELD_AT(Ssm_str_EventStation, footer, 216);

// 40 bytes of header, 64 of payload with the pad, and 8 of footer.
static_assert(sizeof(Ssm_res_Region) == 112);
KUV_FIELD_AT(Ssm_res_Region, regionShortName, 40);
KUV_FIELD_AT(Ssm_res_Region, hypoLatitude, 72);
KUV_FIELD_AT(Ssm_res_Region, hypoLongitude, 80);
KUV_FIELD_AT(Ssm_res_Region, hypoDepth, 88);
KUV_FIELD_AT(Ssm_res_Region, magnitude, 96);
KUV_FIELD_AT(Ssm_res_Region, footer, 104);

static_assert(sizeof(Ssm_cfg_Region) == 120);
KUV_FIELD_AT(Ssm_cfg_Region, regionShortName, 40);
KUV_FIELD_AT(Ssm_cfg_Region, minLatitude, 72);
KUV_FIELD_AT(Ssm_cfg_Region, maxLatitude, 80);
KUV_FIELD_AT(Ssm_cfg_Region, minLongitude, 88);
KUV_FIELD_AT(Ssm_cfg_Region, maxLongitude, 96);
KUV_FIELD_AT(Ssm_cfg_Region, eventTimeWindow, 104);
KUV_FIELD_AT(Ssm_cfg_Region, bNeedOutputDebug, 108);
KUV_FIELD_AT(Ssm_cfg_Region, footer, 112);

// 40 bytes of header, 24 of payload with the pad, and 8 of footer.
static_assert(sizeof(Ssm_cfg_FindHypo) == 72);
KUV_FIELD_AT(Ssm_cfg_FindHypo, precisionLatitude, 40);
KUV_FIELD_AT(Ssm_cfg_FindHypo, precisionLongitude, 44);
KUV_FIELD_AT(Ssm_cfg_FindHypo, precisionDepth, 48);
KUV_FIELD_AT(Ssm_cfg_FindHypo, precisionT0, 52);
KUV_FIELD_AT(Ssm_cfg_FindHypo, residualThreshold, 56);
KUV_FIELD_AT(Ssm_cfg_FindHypo, footer, 64);

static_assert(sizeof(Ssm_res_FindHypo) == 80);
KUV_FIELD_AT(Ssm_res_FindHypo, latitude, 40);
KUV_FIELD_AT(Ssm_res_FindHypo, longitude, 48);
KUV_FIELD_AT(Ssm_res_FindHypo, depth, 56);
KUV_FIELD_AT(Ssm_res_FindHypo, magnitude, 64);
KUV_FIELD_AT(Ssm_res_FindHypo, footer, 72);
#undef KUV_FIELD_AT

// The region's block (what its properties edit).
struct CRegionParameters : CAlgorithmParameterSet {
    // The type and the full record size, header and footer included, describe the record that the
    // offsets in Fields() refer to.
    CRegionParameters() : CAlgorithmParameterSet(kTypeCfgRegion, sizeof(Ssm_cfg_Region)) {}
    CTextParameter32 regionShortName{"Region Short Name", "Region MSK"};
    // The arguments are minimum, maximum, description and default. The limits and defaults of the
    // four coordinates and of the window equal those in the configuration text of
    // RegionDefinitions.cpp. Nothing here compares a minimum with its maximum, as each parameter
    // has only its own range.
    CAlgorithmParameter<double> minLatitude{-90.0, 90.0, "Min region latitude, degree", 50.0};
    CAlgorithmParameter<double> maxLatitude{-90.0, 90.0, "Max region latitude, degree", 60.0};
    CAlgorithmParameter<double> minLongitude{-180.0, 180.0, "Min region longitude, degree", 32.0};
    CAlgorithmParameter<double> maxLongitude{-180.0, 180.0, "Max region longitude, degree", 42.0};
    // The default of 300 is also what SetEventTimeWindow falls back on when it is given NaN.
    CAlgorithmParameter<std::uint32_t> eventTimeWindow{10u, 500u, "Event time window, sec", 300u};
    CAlgorithmParameter<std::uint32_t> bNeedOutputDebug{0u, 0xFFFFFFFFu, "Need OutputDebug data", 0u};

    // Builds a new list at each call. The entries point at members of this object, so a list must
    // not be used after the block is gone. Offsets count from the start of the record, not of the
    // payload: regionShortName is at 40.
    std::vector<Field> Fields() override {
        return {{"regionShortName", offsetof(Ssm_cfg_Region, regionShortName), &regionShortName},
                {"minLatitude", offsetof(Ssm_cfg_Region, minLatitude), &minLatitude},
                {"maxLatitude", offsetof(Ssm_cfg_Region, maxLatitude), &maxLatitude},
                {"minLongitude", offsetof(Ssm_cfg_Region, minLongitude), &minLongitude},
                {"maxLongitude", offsetof(Ssm_cfg_Region, maxLongitude), &maxLongitude},
                {"eventTimeWindow", offsetof(Ssm_cfg_Region, eventTimeWindow), &eventTimeWindow},
                {"bNeedOutputDebug", offsetof(Ssm_cfg_Region, bNeedOutputDebug), &bNeedOutputDebug}};
    }

    // The window property is a float: rounded down before it becomes an unsigned.
    // Negative, NaN and huge values are clamped first (no undefined conversion).
    void SetEventTimeWindow(float seconds);
};

// The finder's block: carried and shown, the searches use fixed steps.
struct CFindHypoParameters : CAlgorithmParameterSet {
    CFindHypoParameters() : CAlgorithmParameterSet(kTypeCfgFindHypo, sizeof(Ssm_cfg_FindHypo)) {}
    // Minimum and maximum are equal, which leaves 0.01 as the one value in range. The depth and
    // time precisions are pinned in the same way, at 1 and 0.1.
    CAlgorithmParameter<float> precisionLatitude{
        0.01f, 0.01f, "The precision of determining the latitude of the earthquake, degree", 0.01f};
    CAlgorithmParameter<float> precisionLongitude{
        0.01f, 0.01f, "The precision of determining the longitude of the earthquake, degree", 0.01f};
    CAlgorithmParameter<float> precisionDepth{1.0f, 1.0f, "The precision of depth the longitude of the earthquake, km",
                                              1.0f};
    CAlgorithmParameter<float> precisionT0{0.1f, 0.1f, "The precision of time beginning of the earthquake, sec", 0.1f};
    // The only one of the five with a real range, 15 to 50.
    CAlgorithmParameter<float> residualThreshold{15.0f, 50.0f, "The threshold value of the residual, km", 20.0f};

    // The same scheme as in the region's block: five floats at offsets 40, 44, 48, 52 and 56, with
    // the pad left out because it carries no parameter.
    std::vector<Field> Fields() override {
        return {{"precisionLatitude", offsetof(Ssm_cfg_FindHypo, precisionLatitude), &precisionLatitude},
                {"precisionLongitude", offsetof(Ssm_cfg_FindHypo, precisionLongitude), &precisionLongitude},
                {"precisionDepth", offsetof(Ssm_cfg_FindHypo, precisionDepth), &precisionDepth},
                {"precisionT0", offsetof(Ssm_cfg_FindHypo, precisionT0), &precisionT0},
                {"residualThreshold", offsetof(Ssm_cfg_FindHypo, residualThreshold), &residualThreshold}};
    }
};

} // namespace kuv::algorithm::dsp::seismo
