/*
 * Runs the worker threads of device components and turns raw parameter-set and sensor-table data
 * into texts and mailbox indexes. A worker's body ends its loops when sleep() returns false, and
 * stop() sets off that end, waits for m_done and joins. The single-precision tests compare against
 * the sum of both values instead of a fixed step. loadDeviceInfo fills a DeviceInfo from the
 * parameter set's entries, while sensorRank works on a TableSnapshot that read() has filled
 * beforehand.
 */
#include "SensorDevice.h"

#include <kuv/codepage.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <QByteArray>

#include <cmath>
#include <cstring>

#include <pthread.h>

namespace kuv::sensornet {

void DeviceWorker::start(const char* name, std::function<void()> body) {
    if (m_thread.joinable()) return;
    // Both resets come before the thread exists. A stop left from the last run would end the first
    // sleep at once, and clearing m_done later could overwrite the body's true and leave stop()
    // waiting forever.
    m_sleeper.reset();
    m_done = false;
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        m_done = true;
    });
    pthread_setname_np(m_thread.native_handle(), name);
}

void DeviceWorker::stop() {
    m_sleeper.stop();
    if (!m_thread.joinable()) return;
    // A thread cannot join itself, so a worker calling this is just asked to end; running() stays
    // true until another thread joins it.
    if (m_thread.get_id() == std::this_thread::get_id()) return;
    // Values the worker sends run on this thread: handle them until it has ended.
    waitHandlingSent([this] { return m_done.load(); });
    m_thread.join();
}

void stopWorkers(std::initializer_list<DeviceWorker*> workers) {
    for (DeviceWorker* w : workers) w->requestStop();
    for (DeviceWorker* w : workers) w->stop();
}

bool DeviceWorker::sleep(std::uint64_t ms) {
    if (m_sleeper.stopping()) return false;
    m_sleeper.sleepFor(ms);
    return !m_sleeper.stopping();
}

bool relChanged(float current, float sent, float k) {
    const float d = std::fabs(current - sent);
    const float s = std::fabs(current + sent);
    // The sum is about twice the value: with sent = 100 and k = 5e-4 the limit is near 0.1. Two
    // zeros give 0 > 0, unchanged.
    return d > s * k;
}

bool nearNominal(float v, float nominal, float tolerance) {
    return std::fabs(v - nominal) <= std::fabs(v + nominal) * tolerance;
}

std::uint64_t serialFromText(const QString& text) {
    return parseSerial(text.toStdString()).value_or(0);
}

QString serialText(std::uint64_t serial) { return QString::number(qulonglong(serial), 16); }

QString localDateText(std::uint32_t seconds) {
    const LocalTimeFields f = localFieldsFromUnix(std::int64_t(seconds));
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString ansiField(const unsigned char* bytes, std::size_t max) {
    if (!bytes) return {};
    std::size_t len = 0;
    while (len < max && bytes[len] != 0) ++len;
    return fromAnsi(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(len)));
}

void DeviceInfo::setAbsent() {
    const QString none = QStringLiteral("---");
    name = serial = softwareDate = hardwareDate = none;
    node = 0;
    hasNode = false;
}

void loadDeviceInfo(const SensorParamSet& set, DeviceInfo& info) {
    if (const SensorParamEntry* ch = set.findEntry(kChannelEntry)) {
        unsigned char field[32] = {};
        if (ch->read(16, field, sizeof field)) info.name = ansiField(field, sizeof field);
    }
    if (const SensorParamEntry* dev = set.findEntry(kDeviceEntry)) {
        if (auto s = dev->u64(4)) info.serial = serialText(*s);
        if (auto t = dev->u32(12)) info.softwareDate = localDateText(*t);
        if (auto t = dev->u32(16)) info.hardwareDate = localDateText(*t);
        if (auto n = dev->u32(20)) {
            info.node = *n;
            info.hasNode = true;
        }
    }
}

void TableSnapshot::read(const SensorNetMemory& memory) {
    sensors.clear();
    netWords.fill(0);
    if (!memory.isOpen()) return;
    sensors.reserve(kSensorRecordCount);
    for (int i = 0; i < kSensorRecordCount; ++i) sensors.push_back(memory.sensorDevice(i));
    for (int i = 0; i < kNetRecordCount; ++i) netWords[std::size_t(i)] = std::int32_t(memory.netFirstWord(i));
}

int sensorRank(const TableSnapshot& table, int r) {
    if (r < 0 || std::size_t(r) >= table.sensors.size()) return -1;
    const SensorDeviceRecord& own = table.sensors[std::size_t(r)];
    if (own.netIndex < 0 || own.netIndex >= kNetRecordCount) return -1;
    const std::int32_t w = table.netWords[std::size_t(own.netIndex)];
    int count = 0;
    for (const SensorDeviceRecord& s : table.sensors) {
        if (s.nodeIndex <= 0 || s.netIndex < 0 || s.netIndex >= kNetRecordCount) continue;
        const std::int32_t ws = table.netWords[std::size_t(s.netIndex)];
        if (ws <= 0) continue;
        // Sensor r never counts itself, as its NodeIndex is not below its own. With r at word 7
        // and node 3, two sensors under word 5 and one at word 7, node 1 give rank 3.
        if (ws < w || (ws == w && s.nodeIndex < own.nodeIndex)) ++count;
    }
    return count;
}

} // namespace kuv::sensornet
