#pragma once
// The decision core of the leak-detection top level: the state of every
// station of the line, the merging of the stations' event records into it,
// the expiry of old events and operator intervals, and the result timer's
// decision on a preliminary message or a leak with its time, place and
// intensity. It runs on the component's window thread; what it decides goes
// out through an LdsTopLevelSink.
//
// Records arrive by pointer and are checked by their size and type words
// before anything is read; those of another kind, and those naming no
// configured station, are ignored. A record is copied before use.
#include <LdsConfig.h>
#include <LdsSensorCommands.h>
#include <LdsStructures.h>

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace kuv::lds {

// Decision states of a station.
enum : std::int32_t {
    LDS_DECISION_NONE = 0,
    LDS_DECISION_EVENT = 3,
    LDS_DECISION_PRELIMINARY = 7,
    LDS_DECISION_INTERVAL1 = 9,
    LDS_DECISION_INTERVAL2 = 10,
    LDS_DECISION_INTERVAL3 = 5,
    LDS_DECISION_INTERVAL4 = 6,
};

// Event types of the result (contact "Событие").
enum : std::int32_t { LDS_RESULT_NONE = 0, LDS_RESULT_LEAK = 4, LDS_RESULT_PRELIMINARY = 7 };

// The Hdr part of a station's state: the event payload and the three values.
struct LdsHdrPayload {
    LdsEventPayload event;
    float firstMaximum;
    float minimum;
    float secondMaximum;
};

struct LdsSensorState {
    bool stationStartMode = false;
    bool hdrStartMode = false;
    bool prsStartMode = false;
    std::int32_t stationarity = 0;
    std::int32_t decision = LDS_DECISION_NONE;
    LdsParamSS station;            // a copy of the station's parameters
    LdsEventPayload prs{};
    LdsHdrPayload hdr{};
};

struct SrmcInterval {
    std::int32_t type = 0;
    double begin = 0;
    double end = 0;
};

struct LdsLeakResult {
    std::int32_t eventType = LDS_RESULT_NONE;
    float intensity = 0;   // m3/h
    float coordinate = 0;  // km
    double leakTime = 0;   // data-server seconds
};

// What the core sends; the component maps each call to a contact.
class LdsTopLevelSink {
public:
    virtual ~LdsTopLevelSink() = default;
    virtual void command(std::int32_t value) = 0;               // to the stations
    virtual void eventType(std::int32_t type) = 0;
    virtual void leak(const LdsLeakResult& result) = 0;         // time, coordinate, intensity
    virtual void faultChannel(const QString& name) = 0;
    virtual void faultType(std::int32_t code) = 0;
    virtual void stationary(bool value) = 0;
    virtual void startMode(bool value) = 0;
    virtual void debug(const QString& line) = 0;                // one line, without its prefix
};

class CLdsTopLevelCore {
public:
    // Operator intervals kept at most (the oldest goes first).
    static constexpr std::size_t kMaxIntervals = 4096;

    explicit CLdsTopLevelCore(LdsTopLevelSink& sink) : m_sink(sink) {}

    // Takes the loaded configuration: the line's parameters, one cleared state
    // per station, the preliminary time (MinDuration) and the decision time.
    void Configure(const LdsParamLine& line, double decisionTime);
    bool configured() const { return m_bConfigured; }
    // No configuration to act on: records and the result timer are ignored.
    void Unconfigure() { m_bConfigured = false; }

    void Start(double now);
    void Restart(double now);

    // Contact inputs; now is the data-server time read by the caller.
    void OnEventRecord(const void* record, double now);
    void OnFaultRecord(const void* record, double now);
    void OnStationaryRecord(const void* record, double now);
    void OnStartModeRecord(const void* record, double now);
    void NewFault(std::uint32_t sensor, std::uint32_t kind, std::int32_t code, double now);
    void OnSrmc(std::int32_t raw, std::int32_t type, double now);
    void OnMasking(std::int32_t raw, double now);
    void OnRestartInput(std::int32_t raw, std::int32_t type, double now);

    // The result timer fired; returns the period the timer takes next.
    double OnTimerResult(double now);

    // The command of a value: a float + 0.5 truncated, a long as it is; false
    // for other value kinds and floats out of the integer range.
    static bool CommandOf(std::int32_t raw, std::int32_t type, std::int32_t* command);

    const std::vector<LdsSensorState>& stations() const { return m_stations; }
    const std::deque<SrmcInterval>& intervals() const { return m_intervals; }
    const LdsLeakResult& result() const { return m_result; }
    LdsParamTopLevel& topLevel() { return m_line.topLevel; }
    const LdsParamTopLevel& topLevel() const { return m_line.topLevel; }
    bool masking() const { return m_bMasking; }
    bool detectionEnabled() const { return m_bDetection; }
    bool stationaryOut() const { return m_bStationaryOut; }
    bool startModeOut() const { return m_bStartModeOut; }
    std::int32_t eventTypeOut() const { return m_nEventTypeOut; }
    double preliminaryTime() const { return m_dPreliminary; }
    void setPreliminaryTime(double v) { m_dPreliminary = v; }
    double decisionTime() const { return m_dDecision; }
    void setDecisionTime(double v) { m_dDecision = v; }

private:
    LdsSensorState* StationOf(std::uint32_t sensor);
    void NewDataEventHdr(LdsSensorState& s, const LdsHdrEvent& r, double now);
    void NewDataEventPrs(LdsSensorState& s, const LdsSensorEvent& r, double now);
    void DeleteOldEvents(double now);
    bool FindSrmcInterval(double t, std::int32_t* type) const;
    bool CalcResult(double now);
    // The qualifying stations' {mileage, start}; the largest intensity among them.
    struct Pair {
        double mileage;
        double start;
    };
    std::vector<Pair> Pairs(float* intensity) const;
    bool SimpleSolution(double now);
    bool AlgrWave(double now);
    void SendEventType(double now);
    void SendLeakResult(double now);
    void ClearPayloads(LdsSensorState& s);
    void Debug(double now, const QString& text);

    LdsTopLevelSink& m_sink;
    bool m_bConfigured = false;
    LdsParamLine m_line;
    std::vector<LdsSensorState> m_stations;
    std::deque<SrmcInterval> m_intervals;
    LdsLeakResult m_result;
    bool m_bMasking = false;
    bool m_bDetection = false;    // the line's detection flag: set by a 2048 fault record
    bool m_bStationaryOut = true;
    bool m_bStartModeOut = false;
    std::int32_t m_nEventTypeOut = 0;
    double m_dPreliminary = 0;
    double m_dDecision = 0;
    // Copies of the last records taken.
    LdsSensorEvent m_lastPrs{};
    LdsHdrEvent m_lastHdr{};
    LdsSensorValue m_lastFault{}, m_lastStationary{}, m_lastStartMode{};
};

} // namespace kuv::lds
