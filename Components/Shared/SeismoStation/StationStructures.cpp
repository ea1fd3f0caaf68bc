/*
 * Ties each editable parameter to its place in the binary configuration record. The three Fields
 * methods return rows of name, byte offset and address of the live parameter, through which the
 * base parameter set can move values between a block and its structure, as LoadValues and
 * WriteStructure do for the detector.
 */
#include "StationStructures.h"

namespace kuv::algorithm::dsp::seismo {

// The rows hold pointers into this object, so they must not outlive it. A field added to
// Ssm_cfg_Station needs its own row here besides its parameter.
std::vector<CAlgorithmParameterSet::Field> CStationParameters::Fields() {
    using S = Ssm_cfg_Station;
    return {{"objectID", offsetof(S, objectID), &objectID},
            {"shortName", offsetof(S, shortName), &shortName},
            {"latitude", offsetof(S, latitude), &latitude},
            {"longitude", offsetof(S, longitude), &longitude},
            {"altitude", offsetof(S, altitude), &altitude},
            {"mileage", offsetof(S, mileage), &mileage},
            {"work_mode", offsetof(S, work_mode), &work_mode},
            {"magn_A", offsetof(S, magn_A), &magn_A},
            {"magn_B", offsetof(S, magn_B), &magn_B},
            {"magn_C", offsetof(S, magn_C), &magn_C},
            {"velocity_P", offsetof(S, velocity_P), &velocity_P},
            {"ratio_PS", offsetof(S, ratio_PS), &ratio_PS},
            {"threshold", offsetof(S, threshold), &threshold},
            {"bNeedOutputDebug", offsetof(S, bNeedOutputDebug), &bNeedOutputDebug},
            {"bNeedCopySecStrToLogger", offsetof(S, bNeedCopySecStrToLogger), &bNeedCopySecStrToLogger},
            {"timeLiveSecStructure", offsetof(S, timeLiveSecStructure), &timeLiveSecStructure}};
}

// The offsets come from offsetof, so rows follow a moved field, but the parameter's type must
// still match the field's.
std::vector<CAlgorithmParameterSet::Field> CEventDetectorStationParameters::Fields() {
    using S = Ssm_cfg_EventDetector_Station;
    return {{"typeDetector", offsetof(S, typeDetector), &typeDetector},
            {"thresholdPercent", offsetof(S, thresholdPercent), &thresholdPercent},
            {"timeLiveEvent", offsetof(S, timeLiveEvent), &timeLiveEvent},
            {"durationTimeWindow", offsetof(S, durationTimeWindow), &durationTimeWindow},
            {"nameTopObject", offsetof(S, nameTopObject), &nameTopObject}};
}

// One table serves all three classifiers because they share one layout; the padding has no row.
std::vector<CAlgorithmParameterSet::Field> CAlgrStationParameters::Fields() {
    return {{"thresholdRatio", offsetof(Ssm_cfg_AlgrStation_Peak, thresholdRatio), &thresholdRatio}};
}

} // namespace kuv::algorithm::dsp::seismo
