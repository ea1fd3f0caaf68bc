/*
 * Keeps one state per station, fed by event, fault, stationarity and start-mode records, and works
 * out from it whether, where and when the line leaks. The record handlers store and combine; the
 * verdict falls in OnTimerResult, which sorts and ages the events, compares the age of open hdr
 * events with two time limits and has CalcResult locate the leak. Configure must come first and
 * Start after it. OnSrmc leaves time intervals that keep events out of the verdict, and masking
 * drops events and holds back results. Everything leaves through m_sink within the call.
 */
#include "LdsTopLevelCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::lds {

namespace {

QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }

} // namespace

void CLdsTopLevelCore::Debug(double now, const QString& text) {
    m_sink.debug(QStringLiteral("time = %1: %2").arg(num(now, 1), text));
}

// Replaces the station list, so stored events, stationarity and start-mode flags of the previous
// configuration are gone. Station i of the file becomes sensor i + 1 in the records, which makes
// the order of the stations in the file significant.
void CLdsTopLevelCore::Configure(const LdsParamLine& line, double decisionTime) {
    const bool detection = m_bDetection;
    m_line = line;
    m_bDetection = detection;   // kept over loads
    m_dPreliminary = line.topLevel.minDuration;
    m_dDecision = decisionTime;
    m_stations.assign(line.stations.size(), LdsSensorState{});
    for (std::size_t i = 0; i < m_stations.size(); ++i) m_stations[i].station = line.stations[i];
    m_bConfigured = true;
}

// Empties both payloads of a station. Start uses it for a new run and OnTimerResult after a
// decision, so that old events cannot count twice.
void CLdsTopLevelCore::ClearPayloads(LdsSensorState& s) {
    // The statistics mode stays.
    const std::int32_t prsMode = s.prs.statisticsMode, hdrMode = s.hdr.event.statisticsMode;
    s.prs = LdsEventPayload{};
    s.hdr = LdsHdrPayload{};
    s.prs.statisticsMode = prsMode;
    s.hdr.event.statisticsMode = hdrMode;
}

// Resets decisions, payloads, intervals and the remembered outputs, but not the stationarity and
// start-mode flags of the stations, which stay until the sensors send new ones. The start mode is
// sent without a comparison, so receivers get a defined value at each start.
void CLdsTopLevelCore::Start(double now) {
    m_bStationaryOut = false;
    m_bStartModeOut = true;
    m_nEventTypeOut = 0;
    m_intervals.clear();
    m_result = LdsLeakResult{};
    for (LdsSensorState& s : m_stations) {
        s.decision = LDS_DECISION_NONE;
        ClearPayloads(s);
    }
    m_sink.debug(QStringLiteral("time = %1: Start").arg(num(now, 1)));
    m_sink.startMode(m_bStartModeOut);
}

void CLdsTopLevelCore::Restart(double now) {
    Start(now);
    Debug(now, QStringLiteral("Pin_ReStart_Out = 1"));
    m_sink.command(LDS_CMD_CLEAR_COUNTER);
}

// Sensor numbers count from 1. With three stations, 3 gives the last one, while 0 and 4 give
// nullptr, which callers must test for. The pointer is valid until Configure rebuilds the list.
LdsSensorState* CLdsTopLevelCore::StationOf(std::uint32_t sensor) {
    if (sensor == 0 || sensor > m_stations.size()) return nullptr;
    return &m_stations[sensor - 1];
}

// ---- records ----------------------------------------------------------------------------------------

void CLdsTopLevelCore::OnEventRecord(const void* record, double now) {
    // Events that arrive while masking is on or detection is off are dropped, not queued, so they
    // are missing from later results too.
    if (!m_bConfigured || !record || m_bMasking || !m_bDetection) return;
    if (const auto* prs = ldsRecordAs<LdsSensorEvent>(record)) {
        // The record is copied into a member first, and everything after that works on the copy.
        // The kind must fit the record type, 1 here and 2 for the hdr record, and both the station
        // and that sensor must be switched on.
        std::memcpy(&m_lastPrs, prs, sizeof m_lastPrs);
        LdsSensorState* s = StationOf(m_lastPrs.identity.sensor);
        if (s && s->station.on && m_lastPrs.identity.kind == 1 && s->station.prs.on) NewDataEventPrs(*s, m_lastPrs, now);
    } else if (const auto* hdr = ldsRecordAs<LdsHdrEvent>(record)) {
        std::memcpy(&m_lastHdr, hdr, sizeof m_lastHdr);
        LdsSensorState* s = StationOf(m_lastHdr.identity.sensor);
        if (s && s->station.on && m_lastHdr.identity.kind == 2 && s->station.hdr.on) NewDataEventHdr(*s, m_lastHdr, now);
    }
}

namespace {

// The continuation average: the new record weighs by its age, the stored
// event by its duration.
float mergedAverage(float stored, double storedStart, double storedEnd, float taken, double takenStart, double now) {
    // A stored average of 2 over 100 to 130 weighs 30; a new one of 5 that began at 140 weighs 10
    // at time 150. The result is (5 * 10 + 2 * 30) / 40 = 2.75. A start later than now weighs 0
    // instead of a negative amount.
    const double wNew = std::max(0.0, now - takenStart);
    const double wOld = std::fabs(storedEnd - storedStart);
    const double w = wNew + wOld;
    // With no weight at all, or one that is not finite, the division would be meaningless, so the
    // plain mean of the two averages is taken.
    if (!(w > 0) || !std::isfinite(w)) return float((double(stored) + double(taken)) / 2);
    return float((double(taken) * wNew + double(stored) * wOld) / w);
}

} // namespace

// Stores an hdr record, or joins it to an ended event (state 3) when the pause between them is
// short enough. With maxPause 30 and an end at 200, a record that begins at 225 continues the
// event and one that begins at 240 replaces it. Records for an event that has not ended also just
// replace the payload.
void CLdsTopLevelCore::NewDataEventHdr(LdsSensorState& s, const LdsHdrEvent& r, double now) {
    const QString id = QString::number(r.identity.sensor);
    Debug(now, QStringLiteral("NewDataEventHdr: id = %1, average = %2, intensity = %3, status = %4")
                   .arg(id, num(r.event.average, 6), num(r.event.intensity, 6))
                   .arg(r.event.state));
    LdsHdrPayload& h = s.hdr;
    if (h.event.state == 3 && r.event.start - h.event.end <= m_line.topLevel.maxPause) {
        Debug(now, QStringLiteral("NewDataEventHdr: id = %1, ongoing event").arg(id));
        h.event.average = mergedAverage(h.event.average, h.event.start, h.event.end, r.event.average, r.event.start, now);
        // Reopens the stored event. Its start and intensity stay, so the age tested in
        // OnTimerResult still counts from the first part, and the extremes below cover both parts.
        h.event.end = 0;
        h.event.state = 2;
        h.minimum = std::min(h.minimum, r.minimum);
        h.firstMaximum = std::max(h.firstMaximum, r.firstMaximum);
        h.secondMaximum = std::max(h.secondMaximum, r.secondMaximum);
    } else {
        if (h.event.state == 3) Debug(now, QStringLiteral("NewDataEventHdr: id = %1, event end, new event").arg(id));
        h.event = r.event;
        h.firstMaximum = r.firstMaximum;
        h.minimum = r.minimum;
        h.secondMaximum = r.secondMaximum;
    }
    if (h.event.state == 1)
        Debug(now, QStringLiteral("NewDataEventHdr: id = %1, timeStart = %2").arg(id, num(h.event.start, 1)));
}

// Joins or replaces by the same rule as the hdr variant, without the extremes. These payloads are
// stored and aged out, but OnTimerResult and Pairs look at the hdr payload alone.
void CLdsTopLevelCore::NewDataEventPrs(LdsSensorState& s, const LdsSensorEvent& r, double now) {
    const QString id = QString::number(r.identity.sensor);
    Debug(now, QStringLiteral("NewDataEventPrs: id = %1, average = %2, intensity = %3, status = %4")
                   .arg(id, num(r.event.average, 6), num(r.event.intensity, 6))
                   .arg(r.event.state));
    LdsEventPayload& p = s.prs;
    if (p.state == 3 && r.event.start - p.end <= m_line.topLevel.maxPause) {
        Debug(now, QStringLiteral("NewDataEventPrs: id = %1, ongoing event").arg(id));
        p.average = mergedAverage(p.average, p.start, p.end, r.event.average, r.event.start, now);
        p.end = 0;
        p.state = 2;
    } else {
        if (p.state == 3) Debug(now, QStringLiteral("NewDataEventPrs: id = %1, event end, new event").arg(id));
        p = r.event;
    }
    if (p.state == 1) Debug(now, QStringLiteral("NewDataEventPrs: id = %1, timeStart = %2").arg(id, num(p.start, 1)));
}

// Neither masking nor detection is tested here. With a detection test the code that turns
// detection on again could not get through.
void CLdsTopLevelCore::OnFaultRecord(const void* record, double now) {
    if (!m_bConfigured) return;
    const auto* r = ldsRecordAs<LdsSensorFault>(record);
    if (!r) return;
    std::memcpy(&m_lastFault, r, sizeof m_lastFault);
    if (!StationOf(m_lastFault.identity.sensor)) return;
    NewFault(m_lastFault.identity.sensor, m_lastFault.identity.kind, m_lastFault.value, now);
}

void CLdsTopLevelCore::NewFault(std::uint32_t sensor, std::uint32_t kind, std::int32_t code, double now) {
    // These two codes are switches, not faults, and do not reach the fault outputs. One station
    // with its pressure sensor on is enough to switch event intake for the whole line.
    if (code == LDS_FAULT_DETECTION_OFF || code == LDS_FAULT_DETECTION_ON) {
        const bool on = code == LDS_FAULT_DETECTION_ON;
        const LdsSensorState* s = StationOf(sensor);
        if (s && s->station.on && s->station.prs.on) {
            Debug(now, QStringLiteral("Prs id = %1, bDetecr = %2").arg(sensor).arg(on ? 1 : 0));
            m_bDetection = on;
        }
        return;
    }
    // The channel goes out before the code, so a receiver that acts on the code already has the
    // name. For a channel X the name is X-1D for kind 2 and X-1S otherwise; an unknown sensor
    // sends no name.
    if (const LdsSensorState* s = StationOf(sensor))
        m_sink.faultChannel(s->station.channelName + QStringLiteral("-1") +
                            (kind == 2 ? QStringLiteral("D") : QStringLiteral("S")));
    if (kind == 1 || kind == 2)
        Debug(now, QStringLiteral("%1 id = %2, Pin_Fault_Type = %3")
                       .arg(kind == 1 ? QStringLiteral("Prs") : QStringLiteral("Hdr"))
                       .arg(sensor)
                       .arg(code));
    m_sink.faultType(code);
}

void CLdsTopLevelCore::OnStationaryRecord(const void* record, double now) {
    if (!m_bConfigured) return;
    const auto* r = ldsRecordAs<LdsSensorStationarity>(record);
    if (!r) return;
    std::memcpy(&m_lastStationary, r, sizeof m_lastStationary);
    LdsSensorState* s = StationOf(m_lastStationary.identity.sensor);
    if (!s) return;
    s->stationarity = m_lastStationary.value;
    Debug(now, QStringLiteral("NewStationary[%1] = %2").arg(m_lastStationary.identity.sensor).arg(s->stationarity));
    // The line is stationary when each enabled pressure sensor reports exactly 1; 0 and -1 both
    // count against it. Stations that are switched off are passed over, so with none enabled the
    // result is true. Only a change is sent.
    bool line = true;
    for (const LdsSensorState& t : m_stations)
        if (t.station.on && t.station.prs.on && t.stationarity != 1) line = false;
    if (line != m_bStationaryOut) {
        m_bStationaryOut = line;
        Debug(now, QStringLiteral("Pin_Stationary_Out = %1").arg(line ? 1 : 0));
        m_sink.stationary(line);
    }
}

void CLdsTopLevelCore::OnStartModeRecord(const void* record, double now) {
    if (!m_bConfigured) return;
    const auto* r = ldsRecordAs<LdsSensorStartMode>(record);
    if (!r) return;
    std::memcpy(&m_lastStartMode, r, sizeof m_lastStartMode);
    LdsSensorState* s = StationOf(m_lastStartMode.identity.sensor);
    if (!s) return;
    const bool flag = m_lastStartMode.value == 1;
    const bool prs = m_lastStartMode.identity.kind == 1;
    Debug(now, QStringLiteral("%1 id = %2 BadParam = %3")
                   .arg(prs ? QStringLiteral("Prs") : QStringLiteral("Hdr"))
                   .arg(m_lastStartMode.identity.sensor)
                   .arg(flag ? 1 : 0));
    (prs ? s->prsStartMode : s->hdrStartMode) = flag;
    // A station is in start mode when it is off or when each of its enabled sensors is flagged.
    // With both sensors on and only the hdr one flagged, the station is out of start mode, and
    // this single station then takes the whole line out of it.
    s->stationStartMode = !s->station.on || ((!s->station.hdr.on || s->hdrStartMode) &&
                                             (!s->station.prs.on || s->prsStartMode));
    bool line = true;
    for (const LdsSensorState& t : m_stations)
        if (!t.stationStartMode) line = false;
    if (line != m_bStartModeOut) {
        m_bStartModeOut = line;
        Debug(now, QStringLiteral("Pin_BadParam_Out = %1").arg(line ? 1 : 0));
        m_sink.startMode(line);
    }
}

// ---- operator inputs -------------------------------------------------------------------------------

bool CLdsTopLevelCore::CommandOf(std::int32_t raw, std::int32_t type, std::int32_t* command) {
    // Type 0 is a plain integer and type 1 the bit pattern of a float, which is rounded to the
    // nearest integer: 1.4 gives 1 and 2.6 gives 3. On failure the output is left untouched.
    if (type == 0) {
        *command = raw;
        return true;
    }
    if (type != 1) return false;
    float f = 0;
    std::memcpy(&f, &raw, sizeof f);
    const double v = std::trunc(double(f) + 0.5);
    // The negated range test also rejects NaN, for which both comparisons are false. Converting
    // such a value, or one beyond 32 bits, would be undefined behaviour.
    if (!(v >= double(std::numeric_limits<std::int32_t>::min()) && v <= double(std::numeric_limits<std::int32_t>::max())))
        return false;
    *command = std::int32_t(v);
    return true;
}

void CLdsTopLevelCore::OnSrmc(std::int32_t raw, std::int32_t type, double now) {
    std::int32_t c = 0;
    // The second zero test is needed for floats: 0.3 has non-zero bits but rounds to command 0.
    if (!m_bConfigured || raw == 0 || !CommandOf(raw, type, &c) || c == 0) return;
    if (m_intervals.size() >= kMaxIntervals) m_intervals.pop_front();
    // The interval reaches back before the command because the pressure wave may start before the
    // command arrives. With 60 before and 120 after, a command at 1000 covers events that begin
    // from 940 to 1120. Above kMaxIntervals the oldest interval gives way.
    m_intervals.push_back({c, now - m_line.topLevel.timeSrmcBefore, now + m_line.topLevel.timeSrmcAfter});
    Debug(now, QStringLiteral("Pin_SRMC = %1").arg(c));
    if (c == 1) {
        Debug(now, QStringLiteral("Send all command PumpStart"));
        m_sink.command(LDS_CMD_PUMP_STARTED);
    } else if (c == 2) {
        Debug(now, QStringLiteral("Send all command PumpStop"));
        m_sink.command(LDS_CMD_PUMP_STOPPED);
    }
}

void CLdsTopLevelCore::OnMasking(std::int32_t raw, double now) {
    if (!m_bConfigured) return;
    // Only the integer 1 masks; any other value unmasks. Events stored earlier stay and keep
    // ageing.
    m_bMasking = raw == 1;
    Debug(now, QStringLiteral("Pin_MaskingEvents = %1").arg(raw));
}

void CLdsTopLevelCore::OnRestartInput(std::int32_t raw, std::int32_t type, double now) {
    std::int32_t c = 0;
    if (!m_bConfigured || !CommandOf(raw, type, &c)) return;
    // An integer command is cut to its low 16 bits, so 0x00050002 is handled as 2. Values that
    // match no case are ignored.
    if (type == 0) c &= 0xFFFF;
    Debug(now, QStringLiteral("Pin_ReStart_Inp, param = %1").arg(c));
    switch (c) {
    case LDS_CMD_CLEAR_COUNTER: m_sink.command(LDS_CMD_CLEAR_COUNTER); break;
    case LDS_CMD_RECOMPUTE: m_sink.command(LDS_CMD_RECOMPUTE); break;
    // Restart clears the core and itself sends the clear-counter command, so the sensors receive
    // that one first and the hot restart after it.
    case LDS_CMD_HOT_RESTART:
        Restart(now);
        m_sink.command(LDS_CMD_HOT_RESTART);
        break;
    default: break;
    }
}

// ---- the result timer ------------------------------------------------------------------------------

bool CLdsTopLevelCore::FindSrmcInterval(double t, std::int32_t* type) const {
    // Both ends belong to the interval and an empty one matches nothing. Where intervals overlap,
    // the oldest wins because the search runs in order of arrival.
    for (const SrmcInterval& i : m_intervals)
        if (std::fabs(i.end - i.begin) > 0 && i.begin <= i.end && i.begin <= t && t <= i.end) {
            *type = i.type;
            return true;
        }
    return false;
}

void CLdsTopLevelCore::DeleteOldEvents(double now) {
    for (LdsSensorState& s : m_stations) {
        if (s.hdr.event.state == 0) continue;
        // The decision is set anew on each tick. This returns a preliminary station to plain
        // event, without which OnTimerResult would skip it from then on, and it lets a command
        // that arrived after the event still reclassify it.
        s.decision = LDS_DECISION_EVENT;
        std::int32_t type = 0;
        if (!FindSrmcInterval(s.hdr.event.start, &type)) continue;
        switch (type) {
        case 1: s.decision = LDS_DECISION_INTERVAL1; break;
        case 2: s.decision = LDS_DECISION_INTERVAL2; break;
        case 3: s.decision = LDS_DECISION_INTERVAL3; break;
        case 4: s.decision = LDS_DECISION_INTERVAL4; break;
        default: break;
        }
        Debug(now, QStringLiteral("DeleteOldEvents: SS id = %1, event starting in %2 have type %3")
                       .arg(s.station.id)
                       .arg(num(s.hdr.event.start, 6))
                       .arg(s.decision));
    }
    // Intervals are appended as commands arrive, so the oldest is in front and the loop stops at
    // the first one that is still needed. Pruning follows the classification above, which may use
    // an interval for the last time.
    const double life = m_line.topLevel.lifeTime;
    while (!m_intervals.empty() && now - life > m_intervals.front().end) m_intervals.pop_front();
    for (LdsSensorState& s : m_stations) {
        // An event still open after lifeTime is taken off the list: with a life of 3600 at time
        // 5000, one that began before 1400 goes. The recompute command is addressed to this one
        // sensor, so the others keep their thresholds.
        if (s.prs.state == 2 && s.prs.start < now - life) {
            Debug(now, QStringLiteral("DeleteOldEvents: Prs id = %1, close event, which began at %2 and there is still")
                           .arg(s.station.id)
                           .arg(num(s.prs.start, 6)));
            const std::int32_t mode = s.prs.statisticsMode;
            s.prs = LdsEventPayload{};
            s.prs.statisticsMode = mode;
            m_sink.command(ldsPackCommand(LDS_CMD_RECOMPUTE, kLdsAddressPressure, s.station.id));
        }
        if (s.hdr.event.state == 2 && s.hdr.event.start < now - life) {
            Debug(now, QStringLiteral("DeleteOldEvents: Hdr id = %1, close event, which began at %2 and there is still")
                           .arg(s.station.id)
                           .arg(num(s.hdr.event.start, 6)));
            const std::int32_t mode = s.hdr.event.statisticsMode;
            s.hdr = LdsHdrPayload{};
            s.hdr.event.statisticsMode = mode;
            m_sink.command(ldsPackCommand(LDS_CMD_RECOMPUTE, kLdsAddressHdr, s.station.id));
        }
    }
}

// Returns the period the caller should use from now on: fast while an event is under judgement,
// slow otherwise. With limits of 60 and 300, an event that began at 1000 is preliminary at 1070
// and leads to a decision at 1310.
double CLdsTopLevelCore::OnTimerResult(double now) {
    const LdsParamTopLevel& t = m_line.topLevel;
    if (!m_bConfigured) return t.timerResultSlow;
    Debug(now, QStringLiteral("OnTimer_Result"));
    DeleteOldEvents(now);
    if (m_stations.empty()) {
        m_result.eventType = LDS_RESULT_NONE;
        SendEventType(now);
        return t.timerResultSlow;
    }
    bool preliminary = false, decision = false;
    for (LdsSensorState& s : m_stations) {
        // Only open events outside the OnSrmc intervals can trigger a result; an ended event
        // cannot, though Pairs may still use it.
        if (s.hdr.event.state != 2 || s.decision != LDS_DECISION_EVENT) continue;
        const double age = now - s.hdr.event.start;
        if (age > m_dPreliminary) {
            s.decision = LDS_DECISION_PRELIMINARY;
            preliminary = true;
        }
        if (age > m_dDecision) decision = true;
    }
    if (!preliminary && !decision) {
        m_result.eventType = LDS_RESULT_NONE;
        SendEventType(now);
        return t.timerResultSlow;
    }
    // A decision takes precedence over a preliminary result found in the same tick, and one old
    // enough event triggers it for the line.
    if (decision) {
        if (CalcResult(now)) {
            m_result.eventType = LDS_RESULT_LEAK;
            SendLeakResult(now);
        } else {
            m_result.eventType = LDS_RESULT_NONE;
            SendEventType(now);
        }
        Debug(now, QStringLiteral("OnTimer_Result: Send NewThresholds for all"));
        m_sink.command(LDS_CMD_RECOMPUTE);
        // Runs after the result is sent, because CalcResult reads these payloads. All stations are
        // cleared whether or not a leak was found, so the next verdict needs new event records.
        for (LdsSensorState& s : m_stations) {
            s.decision = LDS_DECISION_NONE;
            ClearPayloads(s);
        }
    } else {
        m_result.eventType = LDS_RESULT_PRELIMINARY;
        SendEventType(now);
    }
    return t.timerResultFast;
}

// The wave method has priority. The simple solution is chosen directly only when both method flags
// are off.
bool CLdsTopLevelCore::CalcResult(double now) {
    Debug(now, QStringLiteral("CalcResult"));
    if (m_line.topLevel.waveOn) return AlgrWave(now);
    if (!m_line.topLevel.profileOn) return SimpleSolution(now);
    return false;
}

// Collects mileage and event start of each enabled hdr station whose event was not assigned to an
// interval, in station order. The intensity returned is the largest one, or 0 if none is positive.
std::vector<CLdsTopLevelCore::Pair> CLdsTopLevelCore::Pairs(float* intensity) const {
    std::vector<Pair> pairs;
    float most = 0;
    for (const LdsSensorState& s : m_stations) {
        if (!s.station.on || !s.station.hdr.on) continue;
        if (s.decision != LDS_DECISION_EVENT && s.decision != LDS_DECISION_PRELIMINARY) continue;
        pairs.push_back({double(s.station.mileage), s.hdr.event.start});
        if (s.hdr.event.intensity > most) most = s.hdr.event.intensity;
    }
    *intensity = most;
    return pairs;
}

bool CLdsTopLevelCore::SimpleSolution(double now) {
    Debug(now, QStringLiteral("SimpleSolution"));
    m_result.intensity = 0;
    std::vector<Pair> pairs = Pairs(&m_result.intensity);
    Debug(now, QStringLiteral("SimpleSolution, size of vect = %1").arg(pairs.size()));
    if (pairs.empty()) return false;
    if (pairs.size() == 1) {
        m_result.leakTime = pairs[0].start;
        m_result.coordinate = float(pairs[0].mileage);
        return true;
    }
    // Only the two earliest arrivals count. Starts of 105, 100 and 110 at mileages 10, 30 and 50
    // give the leak time 100 and the coordinate (30 + 10) / 2 = 20. The stable sort keeps station
    // order for equal starts, so the result is repeatable.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.start < b.start; });
    m_result.leakTime = pairs[0].start;
    m_result.coordinate = float((pairs[0].mileage + pairs[1].mileage) / 2);
    return true;
}

bool CLdsTopLevelCore::AlgrWave(double now) {
    Debug(now, QStringLiteral("AlgrWave"));
    float intensity = 0;
    const std::vector<Pair> pairs = Pairs(&intensity);
    Debug(now, QStringLiteral("SimpleSolution, size of vect = %1").arg(pairs.size()));
    const double v = double(m_line.constLine.soundSpeed);
    if (pairs.empty()) return true;
    // One pair, three or more, or no usable wave speed: the simple solution.
    if (pairs.size() != 2 || !(v > 0) || !std::isfinite(v)) {
        // SimpleSolution collects the pairs again and sets the intensity itself, which is why the
        // local value is stored only after this branch.
        SimpleSolution(now);
        return true;
    }
    m_result.intensity = intensity;
    // The wave front reached the first station d km after it left the leak;
    // the leak lies d km from that station towards the other.
    const Pair& first = pairs[0].start <= pairs[1].start ? pairs[0] : pairs[1];
    // first is a reference into pairs, so comparing addresses tells which element is left.
    const Pair& other = &first == &pairs[0] ? pairs[1] : pairs[0];
    const double span = std::fabs(other.mileage - first.mileage);
    // With stations at 10 and 40, starts at 100 and 110 and a speed of 1 per second, d is (30 -
    // 10) / 2 = 10, the leak is at 20 and began at 90. Mileage and speed must use the same unit of
    // length.
    double d = (span - std::fabs(other.start - first.start) * v) / 2;
    // A time difference longer than the wave needs for the whole span makes d negative; it is then
    // held at 0, which puts the leak at the first station.
    d = std::isfinite(d) ? std::clamp(d, 0.0, span) : 0.0;
    m_result.leakTime = first.start - d / v;
    m_result.coordinate = float(first.mileage + (other.mileage >= first.mileage ? d : -d));
    return true;
}

void CLdsTopLevelCore::SendEventType(double now) {
    // While masked, the remembered type is not updated either, so a type that still differs after
    // unmasking goes out on the next tick.
    if (m_bMasking || m_result.eventType == m_nEventTypeOut) return;
    m_nEventTypeOut = m_result.eventType;
    Debug(now, QStringLiteral("Pin_Event_Type = %1").arg(m_nEventTypeOut));
    m_sink.eventType(m_nEventTypeOut);
}

// The type precedes the values. If the type is unchanged it is not repeated, but the new time,
// coordinate and intensity are still sent. A leak found under masking is not sent later.
void CLdsTopLevelCore::SendLeakResult(double now) {
    SendEventType(now);
    if (m_bMasking) return;
    m_sink.leak(m_result);
}

} // namespace kuv::lds
