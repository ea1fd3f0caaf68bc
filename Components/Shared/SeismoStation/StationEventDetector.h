#pragma once
// The station's reasoning over its sensors: the event detector (enough
// sensors with events inside one window, one event picked per sensor), the
// station event computed from the picked events, and the collector that
// turns the sensors' per-second records into the station's second.
#include <SensorHelpers.h>
#include <StationStructures.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

// Refusals of AddEvent beside the tools library's codes.
enum : int {
    STATION_E_TYPE = -30,   // not an Ssm_str_EventParam of 144 bytes
    STATION_E_TIME = -31,   // its time cannot be read
};

// The sensor's helpers: MSK-64 points of a peak acceleration, fixed-point rounding.
using kuv::seismo::AccelToMsk64Points;
using kuv::seismo::RoundOutputValues;
using kuv::seismo::RoundToDigits;

// The MSK-64 points of a float peak taken as the decimal it prints as, so that a
// peak of 0.15 (0.150000006 as a float) is on the bound and takes the bound's point.
std::uint32_t PeakMsk64Points(float peak);

struct StructEventAndTime {
    virtual ~StructEventAndTime() = default;
    double time = 0;   // local, days
    Ssm_str_EventParam event{};
};

class CEventDetector : public CCustomAlgorithm {
public:
    // The picking keeps at most this many events per sensor (the latest ones in the
    // window); beyond this many combinations the search descends from a start instead.
    static constexpr std::size_t kMaxEventsPerSensor = 16;
    static constexpr std::size_t kMaxCombinations = 4096;
    // The event list never holds more (the oldest leave first).
    static constexpr std::size_t kMaxEvents = 65536;

    CEventDetector();

    int SetConfig(const KuvHeader* config, double time) override;
    int UpdateConfig(double time);

    void SetSensorState(std::uint32_t sensor, std::int16_t state);
    std::uint32_t ActiveSensorCount() const;
    // The sensors in state 1, ascending.
    std::vector<std::uint32_t> ActiveSensorIds() const;
    void ClearSensors() { m_sensors.clear(); }
    bool HasSensor(std::uint32_t sensor) const { return m_sensors.count(sensor) != 0; }
    std::size_t SensorCount() const { return m_sensors.size(); }
    void ClearEvents() { m_events.clear(); }
    std::size_t EventCount() const { return m_events.size(); }

    // Copies a valid event structure with its time; refused codes leave the list alone.
    int AddEvent(const KuvHeader* event);
    void RemoveOldEvents(double time);
    // True when a station event is detected at t (days); out gets the picked events.
    bool Calculation(double time, std::vector<Ssm_str_EventParam>& out);

    CEventDetectorStationParameters m_block;
    const Ssm_cfg_EventDetector_Station& Config() const { return m_cfg; }
    const Ssm_res_Algr_Custom& Result() const { return m_result; }
    Ssm_res_Algr_Custom& Result() { return m_result; }
    double WindowDays() const { return m_window; }
    double LifetimeDays() const { return m_lifetime; }

private:
    struct Sensor {
        std::int16_t state = 1;
        std::vector<std::size_t> window;   // indices into m_events
    };
    void pick(std::vector<Ssm_str_EventParam>& out);
    double spread(const std::vector<std::size_t>& choice) const;

    std::vector<std::size_t> m_choice, m_best;
    std::vector<double> m_times;
    double m_bestDev = 0;
    Ssm_cfg_EventDetector_Station m_cfg{};
    double m_window = 10.0 / 86400.0;
    double m_lifetime = 600.0 / 86400.0;
    std::deque<StructEventAndTime> m_events;
    std::map<std::uint32_t, Sensor> m_sensors;
    float m_thresholdPercent = 49.0f;
    Ssm_res_Algr_Custom m_result{};
};

// The station event from the picked events. Returns 1 when the work mode emits
// nothing (2, 3), 0 when `out` holds a stamped, closed event, else the stamp's code.
int ComputeStationEvent(const Ssm_cfg_Station& cfg, const std::vector<Ssm_str_EventParam>& events,
                        double latestDataTime, Ssm_str_EventStation& out);

// One queue of per-second records per active sensor (1..271 queues).
class CSecondCollector {
public:
    static constexpr std::uint32_t kMaxQueues = 271;

    // 1..271 clears every queue and sets the count; 0 or more leaves them.
    void SetQueueCount(std::uint32_t count);
    std::uint32_t QueueCount() const { return std::uint32_t(m_queues.size()); }
    std::size_t QueueSize(std::uint32_t index) const { return index < m_queues.size() ? m_queues[index].size() : 0; }
    // Appends a record at time (days); then drops the queue's oldest while the queue
    // spans more than lifetimeSec. False for an index without a queue.
    bool Push(std::uint32_t index, const Ssm_str_PeakAccel& record, double time, double lifetimeSec);
    // When every queue holds a record: the station second of their heads (stamped
    // at the smallest head time, closed), the heads at that time removed.
    bool TakeSecond(Ssm_str_PeakAccel& out, std::uint32_t stationId, double& time);

private:
    struct Entry {
        double time;
        std::uint32_t flag;
        Ssm_str_PeakAccel record;
    };
    std::vector<std::deque<Entry>> m_queues;
};

} // namespace kuv::algorithm::dsp::seismo
