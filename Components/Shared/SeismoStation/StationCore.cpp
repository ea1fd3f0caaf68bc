/*
 * Turns incoming sensor records into sensor states, merged seconds, station faults and station
 * events. Receive first updates the sender's state and the queue numbering, then passes peak
 * records to the collector and event records to the detector. The detector's Calculation gets
 * m_chosen, which classify then hands to the vote and to the station event. m_latest, the newest
 * data time seen, stamps faults and configurations, and every produced record leaves through
 * output.
 */
#include "StationCore.h"

#include <cmath>
#include <cstring>

namespace kuv::algorithm::dsp::seismo {

using namespace kuv::seismo;

CStationCore::CStationCore() {
    ktOpenStructure(&m_fault.header, SSM_STR_FAULT_PARAM, sizeof m_fault);
    ApplyConfiguration();
}

void CStationCore::ApplyConfiguration() {
    m_block.WriteStructure(&m_cfg.header, sizeof m_cfg);
    CEventDetectorStationParameters& d = m_detector.m_block;
    // The detector takes the station's short name as its top object; this has to precede
    // UpdateConfig so that the name is in the configuration written there.
    d.nameTopObject.SetValue(m_block.shortName.GetValue());
    m_detector.UpdateConfig(m_latest);
    for (CCustomFalseEventStation* c : Classifiers()) c->UpdateConfig(m_latest);
}

void CStationCore::Reset() {
    // Cleared before ApplyConfiguration, which stamps the detector and classifier configurations
    // with this time.
    m_latest = 0;
    // With the count back at zero, the next working sensor counts as a change: updateSensorCount
    // sets up the queues again and sends a record with typeFault 0.
    m_activeCount = 0;
    ApplyConfiguration();
    m_detector.ClearSensors();
    m_detector.ClearEvents();
    m_queueIndex.clear();
    m_chosen.clear();
}

bool CStationCore::Receive(const KuvHeader* record) {
    if (!record || ktIsStructureValid(record) != KT_OK) return false;
    // A new sensor is taken only while the map has room.
    if (record->size >= sizeof(KuvHeader) + sizeof(std::uint32_t) &&
        (record->type == SSM_STR_PEAK_ACCEL || record->type == SSM_STR_FAULT_PARAM ||
         record->type == SSM_STR_EVENT_PARAM)) {
        // The sensor id directly follows the header in these three record types; the size test
        // above makes sure it is there before it is read.
        std::uint32_t sensor = 0;
        std::memcpy(&sensor, reinterpret_cast<const std::uint8_t*>(record) + sizeof(KuvHeader), sizeof sensor);
        // Sensors already known still pass when the map is full; only a new id is refused, before
        // it can change the time or any state.
        if (!m_detector.HasSensor(sensor) && m_detector.SensorCount() >= kMaxSensors) return false;
    }
    double t = 0;
    const bool timed = ktGetStructureTimeLocal(record, &t) == KT_OK && std::isfinite(t);
    // The time only moves forward: after 100.0 and 101.0, a late record of 100.5 leaves it at
    // 101.0. Valid records of other types advance it too.
    if (timed && t > m_latest) m_latest = t;
    // The exact size match keeps the copy within both the record and the local structure; a record
    // of another size changes no sensor state.
    if (record->type == SSM_STR_PEAK_ACCEL && record->size == sizeof(Ssm_str_PeakAccel)) {
        Ssm_str_PeakAccel rec;
        std::memcpy(static_cast<void*>(&rec), record, sizeof rec);
        m_detector.SetSensorState(rec.objectID, 1);
        // The queue numbering must be current before processPeakAccel looks the sensor up, or the
        // first record of a new sensor would find no queue and be dropped.
        updateSensorCount();
        processPeakAccel(rec);
    } else if (record->type == SSM_STR_FAULT_PARAM && record->size == sizeof(Ssm_str_FaultParam)) {
        Ssm_str_FaultParam f;
        std::memcpy(static_cast<void*>(&f), record, sizeof f);
        m_detector.SetSensorState(f.objectID, f.typeFault ? -1 : 1);
        updateSensorCount();
    } else if (record->type == SSM_STR_EVENT_PARAM && record->size == sizeof(Ssm_str_EventParam)) {
        Ssm_str_EventParam e;
        std::memcpy(static_cast<void*>(&e), record, sizeof e);
        m_detector.SetSensorState(e.objectID, 1);
        updateSensorCount();
        if ((e.typeEvent == SSM_EVENT_MINOR || e.typeEvent == SSM_EVENT_STRONG) && timed &&
            m_detector.AddEvent(record) == KT_OK) {
            const bool detected = m_detector.Calculation(t, m_chosen);
            debug("SS " + std::to_string(m_cfg.objectID) + ", m_EventDetector.Calculation = " +
                  std::to_string(int(detected)) + "\n");
            if (detected) classify(true);
        }
    }
    return true;
}

// Runs after each single change of a sensor's state, and does nothing while the number of working
// sensors stays the same.
void CStationCore::updateSensorCount() {
    const std::uint32_t n = m_detector.ActiveSensorCount();
    if (n == m_activeCount) return;
    const std::uint32_t before = m_activeCount;
    m_activeCount = n;
    m_collector.SetQueueCount(n);
    // Queues by ascending id among the working sensors.
    m_queueIndex.clear();
    std::uint32_t index = 0;
    // Working sensors 3, 7 and 12 get queues 0, 1 and 2; when 3 fails, 7 moves to 0 and 12 to 1,
    // which is why the index is rebuilt from scratch.
    for (std::uint32_t id : m_detector.ActiveSensorIds()) m_queueIndex[id] = index++;
    // Only crossing zero is reported: 1 to 0 sends a fault, 0 to 1 clears it, and 2 to 1 sends
    // nothing.
    if ((before == 0) != (n == 0)) {
        m_fault.objectID = m_cfg.objectID;
        m_fault.typeFault = n == 0 ? 1u : 0u;
        ktSetStructureTimeLocal(&m_fault.header, m_latest);
        output(&m_fault.header, true, PIN_SECOND);
    }
}

void CStationCore::processPeakAccel(const Ssm_str_PeakAccel& rec) {
    const auto it = m_queueIndex.find(rec.objectID);
    double t = 0;
    if (it == m_queueIndex.end() || ktGetStructureTimeLocal(&rec.header, &t) != KT_OK) return;
    m_collector.Push(it->second, rec, t, m_cfg.timeLiveSecStructure);
    double secondTime = 0;
    if (!m_collector.TakeSecond(m_second, m_cfg.objectID, secondTime)) return;
    output(&m_second.header, m_cfg.bNeedCopySecStrToLogger != 0, PIN_SECOND);
    if (m_detector.Config().typeDetector == STATION_DETECTOR_EXTERNAL) {
        // The classifiers' results go out every second; a station event only on a detection.
        const bool detected = m_detector.Calculation(secondTime, m_chosen);
        output(&m_detector.Result().header, m_cfg.bNeedCopySecStrToLogger == 1, PIN_TRAINER);
        classify(detected);
    }
}

// With the external detector this runs for every merged second, detected or not, so that the
// classifiers' results keep flowing; the flag then only decides about the station event.
void CStationCore::classify(bool detected) {
    const bool external = m_detector.Config().typeDetector == STATION_DETECTOR_EXTERNAL;
    const bool toLogger = !external || m_cfg.bNeedCopySecStrToLogger == 1;
    // The vote fills the results that the loop below sends, so it has to come first.
    const StationVote v = VoteStationClassifiers(Classifiers(), m_chosen);
    if (external)
        for (CCustomFalseEventStation* c : Classifiers())
            if (c->m_bEnabled) output(&c->Result().header, toLogger, PIN_TRAINER);
    if (detected && v.bEvent && ComputeStationEvent(m_cfg, m_chosen, m_latest, m_event) == KT_OK)
        output(&m_event.header, true, PIN_EVENT);
    debug("SS " + std::to_string(m_cfg.objectID) + ", Classification, bTrueEvent = " +
          std::to_string(int(v.bTrueEvent)) + ", bFalseEvent = " + std::to_string(int(v.bFalseEvent)) +
          ", bEvent = " + std::to_string(int(v.bEvent)) + "\n");
}

void CStationCore::SendConfigurations() {
    // Copies, so that the running configurations keep their own stamps.
    auto send = [this](const KuvHeader* h) {
        if (!h || h->size < sizeof(KuvHeader) || h->size > 1024) return;
        std::vector<std::uint8_t> bytes(h->size);
        std::memcpy(bytes.data(), h, h->size);
        auto* copy = reinterpret_cast<KuvHeader*>(bytes.data());
        // A copy that cannot be stamped is dropped alone; the remaining configurations are still
        // sent.
        if (ktSetStructureTimeLocal(copy, m_latest) != KT_OK) return;
        output(copy, true, PIN_NONE);
    };
    send(&m_cfg.header);
    send(&m_detector.Config().header);
    for (CCustomFalseEventStation* c : Classifiers()) send(c->ConfigStructure());
}

// Closes the record once for the fields the caller has changed and again after the module values
// have altered the header. If those values cannot be set, nothing is sent.
void CStationCore::output(KuvHeader* record, bool toLogger, int pin) {
    ktCloseStructure(record);
    if (ktSetModuleValuesInHeader(record, kModuleId, std::uint16_t(m_cfg.objectID), true) != KT_OK) return;
    ktCloseStructure(record);
    // The pointer refers to a member that is rewritten later or to a temporary copy, so a sink
    // that needs the record after returning must copy it.
    if (m_sink) m_sink(record, toLogger, pin);
}

} // namespace kuv::algorithm::dsp::seismo
