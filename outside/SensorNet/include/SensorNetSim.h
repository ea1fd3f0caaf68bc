#pragma once
// SIM-SN: a stand-in for the sensor network's device server. It creates the
// shared-memory segments "MyDataS00" and "MyEventChannelsS00" (names carry
// $KUV_SHM_PREFIX), fills the network and sensor tables, answers the mailbox
// (reads, parameter writes, the table refresh) from per-device parameter sets,
// keeps event rings, and publishes the sensors' measured channels into the
// process's simulated data server (outside/Flux).
//
// A test makes one SensorNetSim, adds network devices and sensors, preloads
// parameter sets, starts it, and reads back what clients wrote. A server thread
// looks at the mailbox every servePeriodMs of real time; with autoServe off a
// test answers requests itself with serveOnce(). Faults: no answer, a late
// answer, a mailbox taken over by another client, absent segments.
#include "SimWire.h"

#include <kuv/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kuv::sensornet::sim {

// One measured channel of a simulated sensor as the data server shows it.
struct SimChannel {
    std::string name;               // empty: "<short name> <serial hex> (<node>) <k + 1>"
    double frequency = 10;          // Hz
    double value = 0;               // constant level unless source is set
    std::function<double(double)> source;   // value at t seconds (optional)
    std::int32_t sourceKind = 6;    // 6, 7 or 8
};

struct SimSensor {
    std::int32_t type = 10;                 // SensorDeviceType code
    std::uint64_t serial = 0;
    std::int32_t netIndex = 0;
    std::int32_t nodeIndex = 0;
    // Data-server channels k = 0.. under sensorChannelId(serial, type, k); none
    // published when empty. group: empty gives "<word> <net serial decimal> <serial hex>"
    // with word "kuvs96" for type 5 and "kuvs38" otherwise.
    std::vector<SimChannel> channels;
    std::string group;
};

// One mailbox request the server has answered.
struct MailboxRecord {
    std::int32_t request = 0;       // 1 read, -1 write
    std::int32_t deviceIndex = -1;
    std::int32_t paramTag = -1;
    std::int32_t spare = 0;
    std::uint64_t sequence = 0;     // 1, 2, ... in the order served
};

enum class MailboxFault {
    None,
    NoAnswer,       // requests are never answered (Request stays, Done 0)
    LateAnswer,     // each request is answered only after lateMs of real time
    Steal,          // before answering, another client's request takes the mailbox:
                    // DeviceIndex is changed to stealIndex and that device is answered
};

struct SimOptions {
    bool createData = true;         // false: "MyDataS00" absent
    bool createEvents = true;       // false: "MyEventChannelsS00" absent
    bool autoServe = true;          // a server thread answers the mailbox
    int servePeriodMs = 1;          // real time between looks at the mailbox
    bool publishChannels = true;    // sensors' channels into FluxServer::instance()
};

class KUV_API SensorNetSim {
public:
    SensorNetSim();
    ~SensorNetSim();   // stop()
    SensorNetSim(const SensorNetSim&) = delete;
    SensorNetSim& operator=(const SensorNetSim&) = delete;

    // Creates the segments (replacing stale ones of the same name), writes the
    // tables, publishes channels, starts the server thread. False when a segment
    // could not be made (errno in error()).
    bool start(const SimOptions& options = {});
    // Stops and joins the server thread, removes published channels and the segments.
    void stop();
    bool running() const;
    int error() const;
    std::uint8_t* dataSegment() const;     // null when absent
    std::uint8_t* eventSegment() const;

    // ---- network devices (indexes 0-25; 26 stays empty, it overlaps the sensor table) ----
    int addNetDevice(std::uint64_t serial, std::int16_t state = 1);   // index, -1 when full
    void setNetDevice(int index, std::uint64_t serial, std::int16_t state);
    void setNetState(int index, std::int16_t state);
    std::uint16_t requestedState(int index) const;
    NetRecord netDevice(int index) const;

    // ---- sensors (table indexes 0-999) -----------------------------------------------------------
    // Appends the sensor to the table; its index, which is also its mailbox device
    // index unless setParamSet is given another. Channels go to the data server
    // (at once when running).
    int addSensor(const SimSensor& sensor);
    // Writes a table record as it stands (tests that need odd records).
    void setSensorRecord(int index, const SensorRecord& record);
    // Clears the table record and withdraws the sensor's channels (device lost).
    void removeSensor(int index);
    // Puts a removed sensor back (record and channels).
    void restoreSensor(int index);
    SensorRecord sensorRecord(int index) const;
    // Data-server channel indexes of the sensor's published channels (current order).
    std::vector<std::int32_t> fluxChannels(int index) const;
    // An event window on channel k of the sensor (what data-server ids 107/109 give); its id, -1 when none.
    std::int32_t addEventWindow(int index, int k, double time, std::vector<float> samples);

    // ---- parameter sets (by mailbox device index) -------------------------------------------------
    // What a read of that device answers. paramTag is what the server leaves in ParamTag.
    void setParamSet(std::int32_t deviceIndex, const ParamSet& set, std::int32_t paramTag = 0);
    // Raw area contents answered instead (malformed sets); the lengths written in
    // ParamBytes / ValueBytes may differ from the bytes given.
    void setRawAreas(std::int32_t deviceIndex, std::vector<std::uint8_t> paramArea, std::vector<std::uint8_t> valueArea,
                     std::int32_t paramBytes, std::int32_t valueBytes, std::int32_t paramTag = 0);
    // The device's set as it stands (after writes).
    ParamSet paramSet(std::int32_t deviceIndex) const;
    bool hasParamSet(std::int32_t deviceIndex) const;
    // Writes received for a device, each as parsed from the mailbox.
    std::vector<ParamSet> writes(std::int32_t deviceIndex) const;
    std::vector<MailboxRecord> mailboxLog() const;
    void clearLogs();
    // Called on the server thread for every write before the set is stored (a node
    // model may change what it keeps and answers). It runs under the simulator's
    // lock: it must not call the simulator.
    void setWriteHook(std::function<void(std::int32_t deviceIndex, ParamSet& set)> hook);
    // Called on the server thread at every look at the mailbox (command queues, models),
    // outside the simulator's lock. Returns an id for removeTickHook; a hook removed
    // may still finish a call under way.
    int addTickHook(std::function<void(SensorNetSim&)> hook);
    void removeTickHook(int id);

    // ---- mailbox faults ----------------------------------------------------------------------------
    // count: how many requests a late answer or a takeover hits (-1 all); NoAnswer
    // holds every request until the fault is cleared (None) or serveOnce answers.
    void setMailboxFault(MailboxFault fault, int count = -1, int lateMs = 0, std::int32_t stealIndex = -1);
    // Answers a pending request at once (autoServe off or a fault holding it); true when one was.
    bool serveOnce();
    // Real-time wait until n requests were served in all (tests); false on time-out.
    bool waitServed(std::uint64_t n, int timeoutMs = 5000) const;
    std::uint64_t servedCount() const;

    // ---- event rings (records 0-19) ----------------------------------------------------------------
    int addEventChannel(std::int32_t netIndex, std::int32_t node, std::int32_t channelCount);   // record, -1 full
    // Appends an event (slot written, its number stored, then EventCount and WrapPos).
    std::int64_t pushEvent(int record, std::uint32_t seconds, std::int32_t microseconds,
                           const std::vector<float>& values);
    // Moves the ring to as if `count` events numbered 0..count-1 had been written,
    // filling only the slots' numbers and a time stamp (seconds = base + number).
    void fastForward(int record, std::uint64_t count, std::uint32_t baseSeconds = 1700000000);
    void setActivity(int record, int k, std::uint8_t value);
    void setEventHeader(int record, const EventHeader& header);   // raw

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A set as a device answers it: a DeviceEntry (type, serial, two dates, node
// address) and one ChannelEntry per name (rate word at data offset 4), each in
// both lists so that all are matched; extra entries follow in both lists.
KUV_API ParamSet makeParamSet(std::int32_t type, std::uint64_t serial, std::int32_t nodeAddress,
                                    const std::vector<std::string>& channelNames,
                                    const std::vector<ParamEntry>& extra = {});

// Runs a simulator as its own process (the executable kuvsensornetd) with a
// configuration file; see SensorNetSimDaemon.cpp for the file format.
KUV_API int runSensorNetDaemon(int argc, char** argv);

} // namespace kuv::sensornet::sim
