/*
 * Decides whether enough sensors of a station felt the same shock, and condenses their readings
 * into one station record. Sensors have to be registered through SetSensorState before
 * Calculation, since events of unknown sensors are passed over. AddEvent fills a shared event
 * list. Calculation indexes that list per sensor for a window centred on its time, then picks one
 * event per sensor for ComputeStationEvent to average and maximise. CSecondCollector works apart
 * from this, merging queued per-second peaks. Times are in days throughout, so settings in seconds
 * are divided by 86400.
 */
#include "StationEventDetector.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kuv::algorithm::dsp::seismo {

std::uint32_t PeakMsk64Points(float peak) {
    // The plainly widened value stays in use for infinities and NaN, and whenever the text
    // conversion fails.
    double value = peak;
    if (std::isfinite(peak)) {
        char text[32];
        // Without a precision argument to_chars writes the shortest text that reads back as the
        // same float, so 0.150000006 becomes "0.15" and then the double 0.15.
        const auto written = std::to_chars(text, text + sizeof text, peak);
        if (written.ec == std::errc()) std::from_chars(text, written.ptr, value);
    }
    return AccelToMsk64Points(value);
}

using kuv::seismo::SSM_RES_ALGR_CUSTOM;
using kuv::seismo::SSM_STR_EVENT_PARAM;
using kuv::seismo::SSM_STR_PEAK_ACCEL;

CEventDetector::CEventDetector() {
    ktOpenStructure(&m_result.header, SSM_RES_ALGR_CUSTOM, sizeof m_result);
    ktCloseStructure(&m_result.header);
    // Derives the limits from the block's defaults, so the detector can be used before any
    // SetConfig.
    UpdateConfig(0.0);
}

int CEventDetector::SetConfig(const KuvHeader* config, double time) {
    // A refused structure returns here, before m_cfg and the derived limits are touched.
    if (const int rc = m_block.LoadValues(config); rc != KT_OK) return rc;
    return UpdateConfig(time);
}

// Also the call to make after editing m_block directly: the percentage, window and lifetime used
// by the detector are copies and change only here.
int CEventDetector::UpdateConfig(double time) {
    const int w = m_block.WriteStructure(&m_cfg.header, sizeof m_cfg);
    if (w != KT_OK) return w;
    m_thresholdPercent = m_cfg.thresholdPercent;
    // Seconds to days: 10 s becomes about 0.000116.
    m_window = m_cfg.durationTimeWindow / 86400.0;
    m_lifetime = m_cfg.timeLiveEvent / 86400.0;
    const int rc = ktSetStructureTimeLocal(&m_cfg.header, time);
    ktCloseStructure(&m_cfg.header);
    return rc;
}

// Registers an unknown sensor as well as changing a known one, because operator[] inserts the
// missing entry.
void CEventDetector::SetSensorState(std::uint32_t sensor, std::int16_t state) { m_sensors[sensor].state = state; }

std::uint32_t CEventDetector::ActiveSensorCount() const {
    std::uint32_t n = 0;
    for (const auto& [id, s] : m_sensors) n += s.state == 1;
    return n;
}

std::vector<std::uint32_t> CEventDetector::ActiveSensorIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, s] : m_sensors)
        if (s.state == 1) ids.push_back(id);
    return ids;
}

// The type and size are checked before the copy, which reads a full Ssm_str_EventParam from the
// pointer.
int CEventDetector::AddEvent(const KuvHeader* event) {
    if (!event) return KT_E_ARGUMENT;
    if (const int rc = ktIsStructureValid(event); rc != KT_OK) return rc;
    if (event->type != SSM_STR_EVENT_PARAM || event->size != sizeof(Ssm_str_EventParam)) return STATION_E_TYPE;
    double t = 0;
    // A NaN time would compare false in every age test and, once at the front, would stop
    // RemoveOldEvents from expiring anything behind it.
    if (ktGetStructureTimeLocal(event, &t) != KT_OK || !std::isfinite(t)) return STATION_E_TIME;
    StructEventAndTime rec;
    rec.time = t;
    std::memcpy(static_cast<void*>(&rec.event), event, sizeof rec.event);
    // Age is measured against the new event's own time, not the clock. With a 600 s lifetime, an
    // event 601 s older at the front leaves now.
    RemoveOldEvents(t);
    while (m_events.size() >= kMaxEvents) m_events.pop_front();
    m_events.push_back(rec);
    return KT_OK;
}

// Looks at the front only. The list is in order of arrival, so an old event that came late stays
// until those ahead of it have gone; Calculation therefore tests each time itself.
void CEventDetector::RemoveOldEvents(double t) {
    while (!m_events.empty() && m_events.front().time < t - m_lifetime) m_events.pop_front();
}

// The choice must not be empty, as its size is the divisor. Times 0, 2 and 4 have mean 2 and
// squares summing to 8, giving sqrt(8/3), about 1.63.
double CEventDetector::spread(const std::vector<std::size_t>& choice) const {
    // Population standard deviation of the chosen events' times (days).
    double mean = 0;
    for (std::size_t i : choice) mean += m_events[i].time;
    mean /= double(choice.size());
    double ss = 0;
    for (std::size_t i : choice) ss += (m_events[i].time - mean) * (m_events[i].time - mean);
    return std::sqrt(ss / double(choice.size()));
}

bool CEventDetector::Calculation(double t, std::vector<Ssm_str_EventParam>& out) {
    // Cleared first, so a call that detects nothing reports 0 and 0 rather than the previous
    // outcome.
    m_result.result = 0;
    m_result.value = 0;
    out.clear();
    bool detected = false;
    // Half the window lies on each side of t: with 10 s, events from 5 s before to 5 s after take
    // part, both ends included.
    const double start = t - m_window / 2, end = t + m_window / 2;
    if (t > 0 && !m_events.empty() && !m_sensors.empty() && start > 0) {
        // The windows hold indices into m_events, which go stale when events are added or removed,
        // so they are rebuilt on each pass.
        for (auto& [id, s] : m_sensors) s.window.clear();
        for (std::size_t i = 0; i < m_events.size(); ++i) {
            const double et = m_events[i].time;
            if (et < start || et > end) continue;
            // find, not operator[], so that an event of an unknown sensor does not register it.
            auto it = m_sensors.find(m_events[i].event.objectID);
            if (it != m_sensors.end()) it->second.window.push_back(i);
        }
        // Counts sensors, not events: five events from one sensor still count once.
        std::uint32_t nEvents = 0;
        for (const auto& [id, s] : m_sensors) nEvents += !s.window.empty();
        const std::uint32_t nActive = ActiveSensorCount();
        if (nEvents && nActive) {
            // With four active sensors, two having events give 50 percent, which passes a
            // threshold of 49; one gives 25 and does not.
            const float percent = float(nEvents) / float(nActive) * 100.0f;
            m_result.value = percent;
            if (percent >= m_thresholdPercent) {
                detected = true;
                m_result.result = 1;
                pick(out);
            }
        }
    }
    // Stamped and closed on every call, detected or not.
    ktSetStructureTimeLocal(&m_result.header, t);
    ktCloseStructure(&m_result.header);
    return detected;
}

// Chooses one event per sensor so that the chosen times lie as close together as possible.
// Calculation calls it only when at least one window is filled, so n is never 0. The output
// follows ascending sensor number, the order of the map.
void CEventDetector::pick(std::vector<Ssm_str_EventParam>& out) {
    std::vector<std::vector<std::size_t>*> lists;
    for (auto& [id, s] : m_sensors) {
        if (s.window.empty()) continue;
        // Only the latest events of a sensor take part.
        if (s.window.size() > kMaxEventsPerSensor)
            s.window.erase(s.window.begin(), s.window.end() - std::ptrdiff_t(kMaxEventsPerSensor));
        lists.push_back(&s.window);
    }
    const std::size_t n = lists.size();
    m_best.assign(n, 0);
    if (n == 1) {
        // A single sensor has no spread to minimise, so its last added event is taken.
        m_best[0] = lists[0]->back();
    } else {
        std::size_t combinations = 1;
        bool several = false;
        for (auto* l : lists) {
            several |= l->size() > 1;
            // Capped at 4097 on every step, so the product cannot overflow however many sensors
            // there are. Three sensors with 16 events each make 4096 and are searched in full; a
            // fourth with two events leads to the descent.
            combinations = std::min(combinations * l->size(), kMaxCombinations + 1);
        }
        // Already the answer when each sensor has one event; otherwise the descent's start, and
        // the fallback if no combination has a finite spread.
        for (std::size_t k = 0; k < n; ++k) m_best[k] = lists[k]->front();
        if (several && combinations <= kMaxCombinations) {
            // Every combination, the last sensor varying fastest; strictly smaller wins.
            std::vector<std::size_t> pos(n, 0);
            m_choice.assign(n, 0);
            m_bestDev = DBL_MAX;
            for (;;) {
                for (std::size_t k = 0; k < n; ++k) m_choice[k] = (*lists[k])[pos[k]];
                const double d = spread(m_choice);
                if (std::isfinite(d) && d < m_bestDev) {
                    m_bestDev = d;
                    m_best = m_choice;
                }
                // Counts like an odometer. With list sizes 2 and 3, position (0,2) rolls over to
                // (1,0); after (1,2) both digits roll over, k reaches 0 and the search ends.
                std::size_t k = n;
                while (k > 0 && ++pos[k - 1] == lists[k - 1]->size()) pos[--k] = 0;
                if (k == 0) break;
            }
        } else if (several) {
            // Too many combinations: from each sensor's event nearest the mean of all,
            // re-pick the nearest to the picks' mean until nothing changes (the spread
            // never grows on the way).
            m_times.clear();
            double mean = 0;
            std::size_t count = 0;
            for (auto* l : lists)
                for (std::size_t i : *l) mean += m_events[i].time, ++count;
            mean /= double(count);
            for (int round = 0; round < 64; ++round) {
                bool changed = false;
                for (std::size_t k = 0; k < n; ++k) {
                    // Starting from the present pick with a strict comparison keeps it on a tie,
                    // so equal distances cannot make the picks alternate.
                    std::size_t bestI = m_best[k];
                    for (std::size_t i : *lists[k])
                        if (std::fabs(m_events[i].time - mean) < std::fabs(m_events[bestI].time - mean)) bestI = i;
                    changed |= bestI != m_best[k];
                    m_best[k] = bestI;
                }
                double m = 0;
                for (std::size_t i : m_best) m += m_events[i].time;
                mean = m / double(n);
                // The first round measured against the mean of all events, so no change there does
                // not prove the picks settled around their own mean; one more round is needed.
                if (!changed && round > 0) break;
            }
            m_bestDev = spread(m_best);
        }
    }
    for (std::size_t i : m_best) out.push_back(m_events[i].event);
}

// In the two silent modes `out` is left untouched. Missing readings never block the record: each
// averaged value falls back separately.
int ComputeStationEvent(const Ssm_cfg_Station& cfg, const std::vector<Ssm_str_EventParam>& events,
                        double latestDataTime, Ssm_str_EventStation& out) {
    if (cfg.work_mode == STATION_MODE_TEST_SENSORS || cfg.work_mode == STATION_MODE_OFF) return 1;
    double sumTime = 0, sumTps = 0;
    int nTime = 0, nTps = 0;
    double sumPer[3] = {0, 0, 0};
    int nPer[3] = {0, 0, 0};
    float peaks[12] = {};
    for (const auto& e : events) {
        double t = 0;
        if (ktGetStructureTimeLocal(&e.header, &t) == KT_OK) {
            sumTime += t, ++nTime;
            // A negative dTps means no value and is left out; zero counts. An event with an
            // unreadable time gives no dTps either, though its periods and peaks still count.
            if (e.dTps >= 0) sumTps += e.dTps, ++nTps;
        }
        const float per[3] = {e.mainPeriodX, e.mainPeriodY, e.mainPeriodZ};
        for (int k = 0; k < 3; ++k)
            if (per[k] > 0) sumPer[k] += per[k], ++nPer[k];
        // Reads twelve consecutive floats starting at peakAccelX, so the order and packing of
        // those fields in the record matter here and in the copies back.
        const float* p = &e.peakAccelX;
        for (int k = 0; k < 12; ++k) peaks[k] = std::max(peaks[k], p[k]);
    }
    out = {};
    ktOpenStructure(&out.header, kTypeEventStation, sizeof out);
    out.objectID = cfg.objectID;
    std::memcpy(out.shortName, cfg.shortName, sizeof out.shortName);
    // A source name filling all 32 bytes would otherwise have no terminator.
    out.shortName[sizeof out.shortName - 1] = 0;
    out.latitude = cfg.latitude;
    out.longitude = cfg.longitude;
    out.altitude = cfg.altitude;
    out.mileage = cfg.mileage;
    out.operationCode = cfg.work_mode;
    out.velocityP = cfg.velocity_P;
    out.magn_A = cfg.magn_A;
    out.magn_B = cfg.magn_B;
    out.magn_C = cfg.magn_C;
    std::memcpy(&out.peakAccelX, peaks, sizeof peaks);
    float period[3];
    for (int k = 0; k < 3; ++k) period[k] = nPer[k] ? float(sumPer[k] / nPer[k]) : 0.0f;
    out.mainPeriodX = period[0];
    out.mainPeriodY = period[1];
    out.mainPeriodZ = period[2];
    // 0 without an acceleration peak, 1 below the threshold, 2 from the threshold up: at 0.03, a
    // peak of 0.02 gives 1.
    out.typeEvent = out.peakAccelA <= 0 ? 0u : out.peakAccelA >= cfg.threshold ? 2u : 1u;
    out.intensity = float(PeakMsk64Points(out.peakAccelA));
    // The slower wave's lag grows with distance by (ratio - 1) / velocity, inverted here. A mean
    // of 10 with 6.8 and 1.74 gives 10 * 6.8 / 0.74, about 91.9. -1 stands for unknown.
    out.distance = nTps ? float(sumTps / nTps * cfg.velocity_P / (cfg.ratio_PS - 1.0)) : -1.0f;
    // The vertical period is preferred, then Y, then X; 0 remains if none was measured.
    const float T = period[2] > 0 ? period[2] : period[1] > 0 ? period[1] : period[0];
    // Keeps zero and negative values out of the logarithms and the division by T.
    if (out.distance > 0 && T > 0 && out.peakMotionA > 0) {
        // At distance 111.135 the first term vanishes; motion 0.01 and T 1 give log10(10) = 1, so
        // the default 2.3 and 0 make 3.3. The clamp to 0..9 keeps real results apart from the -1
        // marker.
        const double m = cfg.magn_A * std::log10(out.distance / 111.135) +
                         std::log10(double(out.peakMotionA) * 1000.0 / T) + cfg.magn_B + cfg.magn_C;
        // Overflowing inputs give no magnitude rather than NaN.
        out.magnitude = std::isnan(m) ? -1.0f : float(std::clamp(m, 0.0, 9.0));
    } else {
        out.magnitude = -1.0f;
    }
    const double time = nTime ? sumTime / nTime : latestDataTime;
    const int rc = ktSetStructureTimeLocal(&out.header, time);
    ktCloseStructure(&out.header);
    return rc;
}

void CSecondCollector::SetQueueCount(std::uint32_t count) {
    if (count == 0 || count > kMaxQueues) return;
    m_queues.assign(count, {});
}

bool CSecondCollector::Push(std::uint32_t index, const Ssm_str_PeakAccel& record, double time, double lifetimeSec) {
    if (index >= m_queues.size()) return false;
    auto& q = m_queues[index];
    q.push_back({time, 0u, record});
    // In seconds with a millisecond's slack: whole-second records 10 s apart stay.
    while (q.size() > 1 && (q.back().time - q.front().time) * 86400.0 > lifetimeSec + 1e-3) q.pop_front();
    return true;
}

// Returns false without removing anything until every queue has a head. With heads at 10, 10 and
// 11 the result is stamped 10 and the first two leave; the third adds its peaks and stays for the
// next call.
bool CSecondCollector::TakeSecond(Ssm_str_PeakAccel& out, std::uint32_t stationId, double& time) {
    if (m_queues.empty()) return false;
    for (const auto& q : m_queues)
        if (q.empty()) return false;
    time = m_queues.front().front().time;
    for (const auto& q : m_queues) time = std::min(time, q.front().time);
    float peaks[12] = {};
    for (const auto& q : m_queues) {
        const float* p = &q.front().record.peakAccelX;
        for (int k = 0; k < 12; ++k) peaks[k] = std::max(peaks[k], p[k]);
    }
    // Exact comparison works because `time` was copied from one of these heads.
    for (auto& q : m_queues)
        if (q.front().time == time) q.pop_front();
    out = {};
    ktOpenStructure(&out.header, SSM_STR_PEAK_ACCEL, sizeof out);
    out.objectID = stationId;
    out.quality = 0;
    std::memcpy(&out.peakAccelX, peaks, sizeof peaks);
    // Taken from the unrounded peak, so rounding the output cannot move it across a bound.
    out.intensity = PeakMsk64Points(out.peakAccelA);
    RoundOutputValues(out, 2, 4, 3);
    ktSetStructureTimeLocal(&out.header, time);
    ktCloseStructure(&out.header);
    return true;
}

} // namespace kuv::algorithm::dsp::seismo
