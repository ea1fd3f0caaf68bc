#pragma once
// What the sensor-network device components with worker threads share (the
// thermometers, the charge amplifier, the pulse generator): the workers on
// steady time, the tests on their single-precision settings, serial texts and
// the information texts of a device's parameter set.
#include <SensorNet.h>

#include <kuv/systemclock.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <thread>

namespace kuv::sensornet {

// One worker thread of a component. Its sleeps run on steady time (stepped in
// tests) and end at once when the worker is asked to stop. stop() may be called
// on the window thread while the worker sends values there: the calls it makes
// meanwhile are handled until it has ended, then it is joined.
class DeviceWorker {
public:
    DeviceWorker() = default;
    ~DeviceWorker() { stop(); }
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    // name: at most 15 characters.
    void start(const char* name, std::function<void()> body);
    // Ends the sleeps under way and all later ones (any thread).
    void requestStop() { m_sleeper.stop(); }
    // requestStop, then waits for the end (handling calls sent to this thread) and joins.
    void stop();
    bool running() const { return m_thread.joinable(); }
    bool stopping() const { return m_sleeper.stopping(); }
    // False when the worker was asked to stop before the time passed.
    bool sleep(std::uint64_t ms);
    SteadySleeper& sleeper() { return m_sleeper; }

private:
    std::thread m_thread;
    SteadySleeper m_sleeper;
    std::atomic<bool> m_done{true};
};

// Asks every worker to stop first, so that they wind down together, then stops each.
void stopWorkers(std::initializer_list<DeviceWorker*> workers);

// |c - s| > k·|c + s| in single precision: a setting sent again only when it changed.
bool relChanged(float current, float sent, float k = 5e-4f);
// |v - n| <= t·|v + n| in single precision: a value that matches a nominal one.
bool nearNominal(float v, float nominal, float tolerance);

// The serial number of a text as "%I64x" reads it (optional "0x"); 0 for an
// empty text or one without a hexadecimal number.
std::uint64_t serialFromText(const QString& text);
// Lower-case hexadecimal without prefix or leading zeros ("%llx").
QString serialText(std::uint64_t serial);

// Seconds since 1970 as local time "%Y-%m-%d %H:%M:%S".
QString localDateText(std::uint32_t seconds);
// 8-bit text of at most max bytes, up to its first zero byte, from the ANSI code page.
QString ansiField(const unsigned char* bytes, std::size_t max);

// What a device's parameter set tells about it (the information outputs).
struct DeviceInfo {
    QString name;          // ChannelEntry: 32 bytes of 8-bit text at data offset 16
    QString serial;        // DeviceEntry: u64 at 4, "%llx"
    QString softwareDate;  // DeviceEntry: u32 at 12, local time
    QString hardwareDate;  // DeviceEntry: u32 at 16, local time
    std::uint32_t node = 0;   // DeviceEntry: 32 bits at 20
    bool hasNode = false;
    // Every text "---" and node 0: no device.
    void setAbsent();
};
// Takes what the set's first ChannelEntry and DeviceEntry hold into info; a
// missing entry or a field beyond an entry's data leaves that part unchanged.
void loadDeviceInfo(const SensorParamSet& set, DeviceInfo& info);

// A snapshot of the sensor table and of the first words of the network records.
struct TableSnapshot {
    std::vector<SensorDeviceRecord> sensors;               // empty when unmapped
    std::array<std::int32_t, kNetRecordCount> netWords{};  // first 32-bit word, signed
    void read(const SensorNetMemory& memory);
};
// The device server's mailbox index of sensor r: the sensors (NodeIndex > 0) of the
// network devices whose first word (signed) is above 0 and below that of r's network
// device, plus those of network devices with r's first word and a lower NodeIndex.
// -1 when r's NetIndex is no network record (0-26).
int sensorRank(const TableSnapshot& table, int r);

} // namespace kuv::sensornet
