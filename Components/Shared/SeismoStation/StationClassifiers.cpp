/*
 * Compares the peak sizes of the picked sensor events and votes on whether the station event
 * stands. UpdateConfig copies a classifier's parameter block into its configuration structure and
 * the threshold into its result; Classify then leaves the ratio and the verdict in that same
 * result. VoteStationClassifiers runs the enabled classifiers and joins their verdicts by kind.
 * The result belongs to the classifier and is overwritten by the next vote, so it has to be sent
 * or copied before then.
 */
#include "StationClassifiers.h"

#include <cstring>

namespace kuv::algorithm::dsp::seismo {

namespace {
void openResult(Ssm_res_Algr_Custom& r) {
    r = Ssm_res_Algr_Custom{};
    ktOpenStructure(&r.header, kuv::seismo::SSM_RES_ALGR_CUSTOM, sizeof r);
    ktCloseStructure(&r.header);
}
} // namespace

CCustomFalseEventStation::CCustomFalseEventStation() { openResult(m_result); }
CCustomFalseEventStation::~CCustomFalseEventStation() = default;

int CCustomFalseEventStation::SetConfig(const KuvHeader* config, double time) {
    if (const int rc = Block().LoadValues(config); rc != KT_OK) return rc;
    return UpdateConfig(time);
}

int CCustomFalseEventStation::Classify(const std::vector<Ssm_str_EventParam>&) { return -1; }
int CCustomFalseEventStation::UpdateConfig(double) { return -1; }

// The UpdateConfig call in this constructor runs the version of this class, since overrides of a
// derived class are not yet in effect during base construction.
CFalseEventStationPeak::CFalseEventStationPeak(std::uint32_t type, const char* parameterName, const char* resultName,
                                               float Ssm_str_EventParam::*field, bool clearSnr)
    : m_block(type, parameterName), m_field(field), m_bClearSnr(clearSnr) {
    m_nKind = STATION_KIND_FALSE_EVENT;
    // Copying at most size - 1 characters keeps the last byte zero, as openResult cleared the
    // whole record before.
    std::strncpy(m_result.name, resultName, sizeof m_result.name - 1);
    m_result.valueThreshold = m_block.thresholdRatio.GetValue();
    ktCloseStructure(&m_result.header);
    UpdateConfig(0.0);
}

// The return code counts the events, while the ratio counts only positive peaks: events with peaks
// 5 and 0 return 0 with a value of 0.
int CFalseEventStationPeak::Classify(const std::vector<Ssm_str_EventParam>& events) {
    m_result.result = 0;
    if (m_bClearSnr) m_result.valueSNR = 0;
    m_values.clear();
    for (const auto& e : events) m_values.push_back(e.*m_field);
    // The largest ratio over pairs of positive peaks: the largest over the smallest.
    float lo = 0, hi = 0;
    // Zero in lo means no positive peak yet, which works because only positive values are stored;
    // NaN fails v > 0 and is skipped too. Peaks 0.5, 0 and 6 give lo = 0.5, hi = 6 and a ratio of
    // 12, a false event at a threshold of 10.
    for (float v : m_values) {
        if (!(v > 0)) continue;
        if (lo == 0 || v < lo) lo = v;
        if (v > hi) hi = v;
    }
    std::size_t positive = 0;
    for (float v : m_values) positive += v > 0;
    // The count guards the division: without a positive peak it would be 0 / 0.
    m_result.value = positive >= 2 ? hi / lo : 0.0f;
    m_result.result = m_result.value >= m_block.thresholdRatio.GetValue() ? 1u : 0u;
    ktCloseStructure(&m_result.header);
    return m_values.size() >= 2 ? 0 : -1;
}

int CFalseEventStationPeak::UpdateConfig(double time) {
    m_config.words = m_block.WriteStructure();
    m_result.valueThreshold = m_block.thresholdRatio.GetValue();
    ktCloseStructure(&m_result.header);
    KuvHeader* h = m_config.Header();
    if (!h) return KT_E_SIZE;
    // The code is kept until the structure is closed again, so a failed stamp still leaves it
    // closed.
    const int rc = ktSetStructureTimeLocal(h, time);
    ktCloseStructure(h);
    return rc;
}

CFalseEventStationAccel::CFalseEventStationAccel()
    : CFalseEventStationPeak(kTypeCfgAlgrStationAccel, "The threshold value for ratio accel peak value", "Accel",
                             &Ssm_str_EventParam::peakAccelA, false) {}
CFalseEventStationVelocity::CFalseEventStationVelocity()
    : CFalseEventStationPeak(kTypeCfgAlgrStationVelocity, "The threshold value for Ratio velocity peak value",
                             "Velocity", &Ssm_str_EventParam::peakVelocityA, true) {}
CFalseEventStationMotion::CFalseEventStationMotion()
    : CFalseEventStationPeak(kTypeCfgAlgrStationMotion, "The threshold value for Ratio motion peak value", "Motion",
                             &Ssm_str_EventParam::peakMotionA, true) {}

StationVote VoteStationClassifiers(const std::vector<CCustomFalseEventStation*>& classifiers,
                                   const std::vector<Ssm_str_EventParam>& events) {
    StationVote v;
    bool haveFalseTest = false, haveTrueTest = false;
    for (CCustomFalseEventStation* c : classifiers) {
        // A disabled classifier does not count as a test either, so with all of them disabled the
        // vote ends with bEvent false.
        if (!c || !c->m_bEnabled) continue;
        haveFalseTest |= c->m_nKind == STATION_KIND_FALSE_EVENT;
        haveTrueTest |= c->m_nKind == STATION_KIND_TRUE_EVENT;
        if (events.empty()) {
            c->Result().result = 0;
            c->Result().value = 0;
            ktCloseStructure(&c->Result().header);
            continue;
        }
        c->Classify(events);
        const bool r = c->Result().result != 0;
        // One false-event verdict is enough to set bFalseEvent, whereas bTrueEvent survives only
        // if every true-event test agrees.
        if (c->m_nKind == STATION_KIND_FALSE_EVENT) v.bFalseEvent = v.bFalseEvent || r;
        else if (c->m_nKind == STATION_KIND_TRUE_EVENT) v.bTrueEvent = v.bTrueEvent && r;
    }
    if (haveTrueTest) v.bEvent = haveFalseTest ? (v.bTrueEvent && !v.bFalseEvent) : v.bTrueEvent;
    else v.bEvent = haveFalseTest && !v.bFalseEvent;
    return v;
}

} // namespace kuv::algorithm::dsp::seismo
