#pragma once
// The station's false-event classifiers: a station event is false when the
// picked sensor events disagree too much in size. Each classifier takes one
// peak field of the events and reports the largest ratio between two positive
// peaks; result 1 (a false event) when it reaches thresholdRatio.
#include <StationStructures.h>

#include <cstdint>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

// What a result of 1 means in the station's vote.
enum : int {
    STATION_KIND_NONE = 0,
    STATION_KIND_TRUE_EVENT = 1,
    STATION_KIND_FALSE_EVENT = 2,
};

class CCustomFalseEventStation : public CCustomAlgorithm {
public:
    ~CCustomFalseEventStation() override;
    CCustomFalseEventStation(const CCustomFalseEventStation&) = delete;
    CCustomFalseEventStation& operator=(const CCustomFalseEventStation&) = delete;

    // A structure that is invalid, of another type or too short changes nothing
    // and returns its code; otherwise the block takes it and UpdateConfig(time) runs.
    int SetConfig(const KuvHeader* config, double time) override;
    // 0 with two or more events, else -1; the decision is Result().result.
    virtual int Classify(const std::vector<Ssm_str_EventParam>& events);
    // The block into the own structure, the threshold into the result; the stamp's code.
    virtual int UpdateConfig(double time);

    virtual CAlgorithmParameterSet& Block() = 0;
    const KuvHeader* ConfigStructure() const { return m_config.Header(); }
    const Ssm_res_Algr_Custom& Result() const { return m_result; }
    Ssm_res_Algr_Custom& Result() { return m_result; }
    const std::vector<float>& Values() const { return m_values; }

    bool m_bEnabled = true;
    int m_nKind = STATION_KIND_NONE;

protected:
    CCustomFalseEventStation();

    CAlgorithmStructure m_config;
    Ssm_res_Algr_Custom m_result{};
    std::vector<float> m_values;
};

// The peak-ratio test over one field of Ssm_str_EventParam.
class CFalseEventStationPeak : public CCustomFalseEventStation {
public:
    int Classify(const std::vector<Ssm_str_EventParam>& events) override;
    int UpdateConfig(double time) override;
    CAlgorithmParameterSet& Block() override { return m_block; }
    float Threshold() const { return m_block.thresholdRatio.GetValue(); }

    CAlgrStationParameters m_block;

protected:
    CFalseEventStationPeak(std::uint32_t type, const char* parameterName, const char* resultName,
                           float Ssm_str_EventParam::*field, bool clearSnr);

private:
    float Ssm_str_EventParam::*m_field;
    bool m_bClearSnr;
};

class CFalseEventStationAccel : public CFalseEventStationPeak {
public:
    CFalseEventStationAccel();
};
class CFalseEventStationVelocity : public CFalseEventStationPeak {
public:
    CFalseEventStationVelocity();
};
class CFalseEventStationMotion : public CFalseEventStationPeak {
public:
    CFalseEventStationMotion();
};

// The station's vote over its classifiers (in list order) on the picked events.
// Enabled classifiers run on a non-empty list; with an empty list their result
// and value become 0. Returns whether the station event stands.
struct StationVote {
    bool bTrueEvent = true;
    bool bFalseEvent = false;
    bool bEvent = false;
};
StationVote VoteStationClassifiers(const std::vector<CCustomFalseEventStation*>& classifiers,
                                   const std::vector<Ssm_str_EventParam>& events);

} // namespace kuv::algorithm::dsp::seismo
