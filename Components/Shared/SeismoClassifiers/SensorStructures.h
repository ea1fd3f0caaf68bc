/*
 * Fixes the binary layout of the seismic records and checks it at compile time. Each structure has
 * an id of matching name in the first enumeration, and the second enumeration names values for the
 * event record. Explicit pad fields fill the gap where an odd number of four-byte fields would
 * stop short of the footer. The assertions at the end pin sizes and chosen offsets, so a change
 * that shifts a pinned field stops the build.
 */
#pragma once
// Layouts of the seismic sensor's structures: configurations, per-second
// peaks, events, faults and the algorithms' results, and the classifiers'
// configurations. Each is a KuvHeader record: the 40-byte header, the fields
// at their natural alignment, the total rounded up to 8, the 8-byte footer.
#include <KuvStructure.h>

#include <cstddef>
#include <cstdint>

namespace kuv::seismo {

// An id belongs to its structure by name only: SSM_CFG_ALGR_POLAR goes with Ssm_cfg_Algr_Polar. A
// new structure needs its id added here by hand. The values are neither sorted nor consecutive.
enum : std::uint32_t {
    SSM_CFG_DETECTOR_SENS = 0x1004A,
    SSM_CFG_DETECTOR_STA = 0x1004B,
    SSM_CFG_DETECTOR_CALC = 0x10049,
    SSM_STR_EVENT_PARAM = 0x10019,
    SSM_STR_FAULT_PARAM = 0x1001A,
    SSM_STR_PEAK_ACCEL = 0x1003B,
    SSM_RES_DETECTOR_STA = 0x1002A,
    SSM_RES_ALGR_CUSTOM = 0x10045,
    SSM_CFG_ALGR_POLAR = 0x1001C,
    SSM_CFG_ALGR_CORRELATION = 0x10023,
    SSM_CFG_ALGR_BROADBANDNOISE = 0x10020,
    SSM_CFG_ALGR_AMPLRATIO = 0x10022,
    SSM_CFG_ALGR_UNIPOLARCLICK = 0x10036,
    SSM_CFG_ALGR_WAVELET = 0x10053,
};

// Event types of Ssm_str_EventParam::typeEvent.
enum SsmEventType : std::int32_t {
    // The signed base type makes room for -1, and a zeroed record reads as SSM_EVENT_NO. The field
    // typeEvent is a plain int32_t, so it can also hold numbers without a name here.
    SSM_EVENT_ERROR = -1,
    SSM_EVENT_NO = 0,
    SSM_EVENT_MINOR = 1,
    SSM_EVENT_STRONG = 2,
    SSM_EVENT_SMALL_TIME = 3,
    SSM_EVENT_LARGE_TIME = 4,
    SSM_EVENT_FALSE_POLAR = 5,
    SSM_EVENT_FALSE = 6,
    SSM_EVENT_START = 7,
    SSM_EVENT_END = 8,
};

// Twelve four-byte fields put the footer at 40 + 48 = 88 without a pad. The four bNeed flags must
// stay 32 bits wide: as one-byte bools they would pack together and move the footer.
struct Ssm_cfg_Detector_Sens {
    KuvHeader header;
    std::uint32_t objectID;
    std::uint32_t bActivate;
    std::uint32_t sensorType;
    float bandFreq_F1;
    float bandFreq_F2;
    float minValueP;
    float maxValueP;
    float maxValueXYZ;
    std::uint32_t bNeedDiagn;
    std::uint32_t bNeedOutputDebug;
    std::uint32_t bNeedDTU;
    std::uint32_t bNeedCopySecStrToLogger;
    KuvFooter footer;
};

struct Ssm_cfg_Detector_STA {
    KuvHeader header;
    std::uint32_t typeDtct;
    float timePreHistory;
    float freqADC;
    float timeSTA;
    float timeLTA;
    float thresholdForSTA_LTA;
    float minDurationEventSTA_LTA;
    float factorSTA_LTA;
    float timeEventForThreshold;
    float thresholdForThreshold;
    float timeEventForTimer;
    // Eleven fields end at offset 84; this word brings the footer to 88, a multiple of 8.
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Detector_Calc {
    KuvHeader header;
    float timeAverTxyz;
    float timeAverZigZag;
    // The level precedes the type here, while Ssm_cfg_Algr_Wavelet has them the other way round.
    // Both are 32-bit integers, so copying the pair as a block would swap them silently.
    std::uint32_t levelFDWT;
    std::uint32_t typeFDWT;
    float bandFreqForMagn_F1;
    float bandFreqForMagn_F2;
    float accelThreshold;
    float numZeroMax;
    KuvFooter footer;
};

// Offsets 40 to 95 match Ssm_str_PeakAccel, with the peaks starting at 48 in the order X, Y, Z, A.
// Only the meaning of the second field differs there: typeEvent here, quality in the other.
struct Ssm_str_EventParam {
    KuvHeader header;
    std::uint32_t objectID;
    std::int32_t typeEvent;
    float peakAccelX, peakAccelY, peakAccelZ, peakAccelA;
    float peakVelocityX, peakVelocityY, peakVelocityZ, peakVelocityA;
    float peakMotionX, peakMotionY, peakMotionZ, peakMotionA;
    float mainPeriodX, mainPeriodY, mainPeriodZ;
    float signalSrcSNR;
    // Eighteen four-byte fields come before, so this double falls at 40 + 72 = 112, a multiple of
    // 8. Add fields above it in pairs to avoid hidden padding.
    double dTps;
    double durationEvent;
    double endEventTimeFlux;
    KuvFooter footer;
};

struct Ssm_str_FaultParam {
    KuvHeader header;
    std::uint32_t objectID;
    std::uint32_t typeFault;
    KuvFooter footer;
};

struct Ssm_str_PeakAccel {
    KuvHeader header;
    std::uint32_t objectID;
    std::int32_t quality;
    float peakAccelX, peakAccelY, peakAccelZ, peakAccelA;
    float peakVelocityX, peakVelocityY, peakVelocityZ, peakVelocityA;
    float peakMotionX, peakMotionY, peakMotionZ, peakMotionA;
    std::uint32_t intensity;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_res_Detector_STA {
    KuvHeader header;
    std::uint32_t objectID;
    float peakSignal;
    float peakStDev;
    float peakEnvelope;
    KuvFooter footer;
};

struct Ssm_res_Algr_Custom {
    KuvHeader header;
    std::uint32_t result;
    float value;
    float valueSNR;
    float valueThreshold;
    // No length is stored beside the text, so a terminated name has room for 63 one-byte
    // characters.
    char name[64];
    KuvFooter footer;
};

struct Ssm_cfg_Algr_AmplRatio {
    KuvHeader header;
    float thresholdAmpl;
    // Gives 40 + 4 + 4 + 8 = 56 bytes, the size Ssm_cfg_Algr_Polar reaches with two real floats.
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Algr_Correlation {
    KuvHeader header;
    float threshold;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Algr_UnipolarClick {
    KuvHeader header;
    float thresholdRatio;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Algr_Polar {
    KuvHeader header;
    float TimeAverArray;
    float TimeAverSignal;
    KuvFooter footer;
};

struct Ssm_cfg_Algr_BroadBandNoise {
    KuvHeader header;
    float threshold;
    float freqStart;
    float freqBoundary;
    std::uint32_t pad;
    KuvFooter footer;
};

struct Ssm_cfg_Algr_Wavelet {
    KuvHeader header;
    std::uint32_t typeFDWT;
    std::uint32_t levelFDWT;
    float thresholdPercent;
    std::uint32_t pad;
    KuvFooter footer;
};

// The message joins both arguments, as in Ssm_str_EventParam::dTps. The macro is undefined again
// below, so it does not reach the files that include this header.
#define KUV_SSM_AT(S, f, off) static_assert(offsetof(S, f) == (off), #S "::" #f)
static_assert(sizeof(Ssm_cfg_Detector_Sens) == 96);
KUV_SSM_AT(Ssm_cfg_Detector_Sens, objectID, 40);
KUV_SSM_AT(Ssm_cfg_Detector_Sens, bandFreq_F1, 52);
KUV_SSM_AT(Ssm_cfg_Detector_Sens, maxValueXYZ, 68);
KUV_SSM_AT(Ssm_cfg_Detector_Sens, bNeedCopySecStrToLogger, 84);
KUV_SSM_AT(Ssm_cfg_Detector_Sens, footer, 88);
static_assert(sizeof(Ssm_cfg_Detector_STA) == 96);
KUV_SSM_AT(Ssm_cfg_Detector_STA, typeDtct, 40);
KUV_SSM_AT(Ssm_cfg_Detector_STA, timePreHistory, 44);
// Nine floats lie between 44 and 80, so one added or removed there fails this check. Their order
// among themselves must be kept by hand.
KUV_SSM_AT(Ssm_cfg_Detector_STA, timeEventForTimer, 80);
KUV_SSM_AT(Ssm_cfg_Detector_STA, footer, 88);
static_assert(sizeof(Ssm_cfg_Detector_Calc) == 80);
KUV_SSM_AT(Ssm_cfg_Detector_Calc, levelFDWT, 48);
KUV_SSM_AT(Ssm_cfg_Detector_Calc, numZeroMax, 68);
KUV_SSM_AT(Ssm_cfg_Detector_Calc, footer, 72);
static_assert(sizeof(Ssm_str_EventParam) == 144);
KUV_SSM_AT(Ssm_str_EventParam, typeEvent, 44);
KUV_SSM_AT(Ssm_str_EventParam, peakAccelX, 48);
KUV_SSM_AT(Ssm_str_EventParam, peakVelocityX, 64);
KUV_SSM_AT(Ssm_str_EventParam, peakMotionX, 80);
KUV_SSM_AT(Ssm_str_EventParam, mainPeriodX, 96);
KUV_SSM_AT(Ssm_str_EventParam, signalSrcSNR, 108);
KUV_SSM_AT(Ssm_str_EventParam, dTps, 112);
KUV_SSM_AT(Ssm_str_EventParam, durationEvent, 120);
KUV_SSM_AT(Ssm_str_EventParam, endEventTimeFlux, 128);
KUV_SSM_AT(Ssm_str_EventParam, footer, 136);
static_assert(sizeof(Ssm_str_FaultParam) == 56);
KUV_SSM_AT(Ssm_str_FaultParam, typeFault, 44);
static_assert(sizeof(Ssm_str_PeakAccel) == 112);
KUV_SSM_AT(Ssm_str_PeakAccel, quality, 44);
KUV_SSM_AT(Ssm_str_PeakAccel, peakMotionA, 92);
KUV_SSM_AT(Ssm_str_PeakAccel, intensity, 96);
KUV_SSM_AT(Ssm_str_PeakAccel, footer, 104);
static_assert(sizeof(Ssm_res_Detector_STA) == 64);
KUV_SSM_AT(Ssm_res_Detector_STA, peakEnvelope, 52);
KUV_SSM_AT(Ssm_res_Detector_STA, footer, 56);
static_assert(sizeof(Ssm_res_Algr_Custom) == 128);
KUV_SSM_AT(Ssm_res_Algr_Custom, result, 40);
KUV_SSM_AT(Ssm_res_Algr_Custom, value, 44);
KUV_SSM_AT(Ssm_res_Algr_Custom, valueSNR, 48);
KUV_SSM_AT(Ssm_res_Algr_Custom, valueThreshold, 52);
KUV_SSM_AT(Ssm_res_Algr_Custom, name, 56);
KUV_SSM_AT(Ssm_res_Algr_Custom, footer, 120);
static_assert(sizeof(Ssm_cfg_Algr_AmplRatio) == 56 && sizeof(Ssm_cfg_Algr_Correlation) == 56 &&
              sizeof(Ssm_cfg_Algr_UnipolarClick) == 56 && sizeof(Ssm_cfg_Algr_Polar) == 56);
static_assert(sizeof(Ssm_cfg_Algr_BroadBandNoise) == 64 && sizeof(Ssm_cfg_Algr_Wavelet) == 64);
KUV_SSM_AT(Ssm_cfg_Algr_AmplRatio, thresholdAmpl, 40);
KUV_SSM_AT(Ssm_cfg_Algr_Correlation, threshold, 40);
KUV_SSM_AT(Ssm_cfg_Algr_UnipolarClick, thresholdRatio, 40);
KUV_SSM_AT(Ssm_cfg_Algr_Polar, TimeAverSignal, 44);
KUV_SSM_AT(Ssm_cfg_Algr_Polar, footer, 48);
KUV_SSM_AT(Ssm_cfg_Algr_BroadBandNoise, freqBoundary, 48);
KUV_SSM_AT(Ssm_cfg_Algr_Wavelet, levelFDWT, 44);
KUV_SSM_AT(Ssm_cfg_Algr_Wavelet, thresholdPercent, 48);
KUV_SSM_AT(Ssm_cfg_Algr_Wavelet, footer, 56);
#undef KUV_SSM_AT

} // namespace kuv::seismo
