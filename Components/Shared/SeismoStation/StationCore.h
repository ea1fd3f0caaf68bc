#pragma once
// The station's work on its input records, without the component around it:
// sensor states and the station fault, the per-second collector, the event
// detector, the classifiers' vote and the station event. Every produced
// record goes to the sink with its logger flag and output pin.
#include <StationClassifiers.h>
#include <StationEventDetector.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

class CStationCore {
public:
    static constexpr std::uint32_t kModuleId = 0x10001;
    enum : int { PIN_NONE = 0, PIN_SECOND = 4, PIN_EVENT = 5, PIN_TRAINER = 6 };
    // Distinct sensors the station keeps; records of further sensors are refused.
    static constexpr std::size_t kMaxSensors = 4096;
    using Sink = std::function<void(const KuvHeader* record, bool toLogger, int pin)>;
    // Debug lines of the detection and the vote (only while bNeedOutputDebug is set).
    using DebugSink = std::function<void(const std::string& line)>;

    CStationCore();
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    void SetDebugSink(DebugSink sink) { m_debug = std::move(sink); }

    // The blocks into the configurations (run start and reset also clear sensors,
    // events, queues and the latest data time).
    void ApplyConfiguration();
    void Reset();
    // One record from the input pin (valid records only; others change nothing).
    // Returns false for a record that is not a valid structure or that comes from
    // a sensor beyond the first kMaxSensors.
    bool Receive(const KuvHeader* record);
    // The station's, the detector's and each classifier's configuration, stamped
    // with the latest data time, to the sink for the logger only (no pin).
    void SendConfigurations();

    CStationParameters m_block;
    CEventDetector m_detector;
    CFalseEventStationAccel m_accel;
    CFalseEventStationVelocity m_velocity;
    CFalseEventStationMotion m_motion;
    std::vector<CCustomFalseEventStation*> Classifiers() { return {&m_accel, &m_velocity, &m_motion}; }

    const Ssm_cfg_Station& Config() const { return m_cfg; }
    std::uint32_t ActiveSensors() const { return m_activeCount; }
    double LatestDataTime() const { return m_latest; }
    const std::vector<Ssm_str_EventParam>& Chosen() const { return m_chosen; }
    const CSecondCollector& Collector() const { return m_collector; }

private:
    void updateSensorCount();
    void processPeakAccel(const Ssm_str_PeakAccel& rec);
    void classify(bool detected);
    void output(KuvHeader* record, bool toLogger, int pin);

    void debug(const std::string& line) const {
        if (m_debug && m_cfg.bNeedOutputDebug) m_debug(line);
    }

    Sink m_sink;
    DebugSink m_debug;
    Ssm_cfg_Station m_cfg{};
    CSecondCollector m_collector;
    std::map<std::uint32_t, std::uint32_t> m_queueIndex;   // sensor id -> queue
    std::vector<Ssm_str_EventParam> m_chosen;
    Ssm_str_EventStation m_event{};
    Ssm_str_FaultParam m_fault{};
    Ssm_str_PeakAccel m_second{};
    std::uint32_t m_activeCount = 0;
    double m_latest = 0;
};

} // namespace kuv::algorithm::dsp::seismo
