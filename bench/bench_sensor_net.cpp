// The sensor network's shared memory:
// - the mailbox round trip (a read request until Done and the set parsed) against
//   the simulated device server answering on a thread of its own, beside the
//   same set serialised and parsed in memory without the handshake;
// - the scan of the 1000-record sensor table (a lookup by type and serial that
//   finds nothing, so every record is read), beside a memcpy of the 32,000-byte
//   table.
// Prints our figure, the plain one from the same run and the ratio ours/plain.
#include "bench_timing.h"

#include <SensorNet.h>
#include <SensorNetSim.h>

#include <kuv/systemclock.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace kuv;
using namespace kuv::sensornet;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv(kPrefixVariable, QByteArray("kuvbench") + QByteArray::number(QCoreApplication::applicationPid()) + '-');

    // A device with a thermometer-sized set: device, four channels, two calibration entries.
    std::vector<sim::ParamEntry> extra = {sim::ParamEntry::make(sim::wire::kTypeThermocouple, 120),
                                          sim::ParamEntry::make(sim::wire::kTypeAdcCalibration, 200)};
    const sim::ParamSet served = sim::makeParamSet(10, 0xC0FFEE, 3, {"T1", "T2", "T3", "T4"}, extra);
    // The same set on the client side, for the in-memory figure.
    SensorParamSet set;
    {
        std::vector<std::uint8_t> p(kParamAreaSize), v(kValueAreaSize);
        std::size_t pu = 0, vu = 0;
        served.encode(p.data(), p.size(), v.data(), v.size(), &pu, &vu);
        set.parse(p.data(), std::int64_t(pu), v.data(), std::int64_t(vu));
    }

    sim::SensorNetSim server;
    for (int i = 0; i < kSensorRecordCount; ++i)
        server.addSensor({i % 70 + 3, 0x100000 + std::uint64_t(i), i % 26, i % 32, {}, {}});
    server.setParamSet(0, served, 5);
    sim::SimOptions options;
    options.autoServe = false;   // the bench's own thread answers at once
    options.createEvents = false;
    options.publishChannels = false;
    if (!server.start(options)) {
        std::fprintf(stderr, "cannot create the segments (errno %d)\n", server.error());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (!server.serveOnce()) std::this_thread::yield();
    });

    SensorNetMemory mem;
    if (!mem.open()) return 1;
    SteadySleeper sleeper;
    // Done looked at without sleeping, so that the figure is the exchange, not a poll period.
    const MailboxWait spin{0, 0, 100000000, 0};
    SensorParamSet got;
    bool ok = true;
    const double roundTrip = bench::bestMicrosPerCall(
        [&] { ok = ok && mem.readDeviceParams(0, &got, sleeper, spin) == MailboxStatus::Done; }, 5);
    std::vector<std::uint8_t> p(kParamAreaSize), v(kValueAreaSize);
    const double inMemory = bench::bestMicrosPerCall([&] {
        std::size_t pu = 0, vu = 0;
        set.serialize(p.data(), p.size(), v.data(), v.size(), &pu, &vu);
        got.parse(p.data(), std::int64_t(pu), v.data(), std::int64_t(vu));
    }, 5);
    stop = true;
    answering.join();
    if (!ok || got.channelCount != 4) {
        std::fprintf(stderr, "the round trip failed\n");
        return 1;
    }

    // Table scan: a serial that no record has.
    int found = 0;
    const double scan = bench::bestMicrosPerCall([&] {
        for (int i = 0; i < kSensorRecordCount; ++i) {
            const SensorDeviceRecord r = mem.sensorDevice(i);
            if (r.type == 10 && r.serialNumber == 0xFFFFFFFFFFull) ++found;
        }
        benchmark::DoNotOptimize(found);
    }, 7, 60);
    std::vector<std::uint8_t> copy(std::size_t(kSensorRecordCount) * kSensorRecordSize);
    const double memcpyTable = bench::bestMicrosPerCall([&] {
        std::memcpy(copy.data(), mem.base() + kSensorTableOffset, copy.size());
        benchmark::DoNotOptimize(copy.data());
    }, 7, 60);

    std::printf("Mailbox round trip (read request to parsed set, %zu + %zu entries)\n", set.params.size(),
                set.values.size());
    std::printf("  %-40s %10.2f us\n", "against the simulator", roundTrip);
    std::printf("  %-40s %10.2f us\n", "serialise + parse in memory", inMemory);
    std::printf("  %-40s %10.2f\n", "ratio ours/plain", roundTrip / inMemory);
    std::printf("Sensor table scan (1000 records)\n");
    std::printf("  %-40s %10.3f us\n", "scan by type and serial", scan);
    std::printf("  %-40s %10.3f us\n", "memcpy of 32,000 bytes", memcpyTable);
    std::printf("  %-40s %10.2f\n", "ratio ours/plain", scan / memcpyTable);
    server.stop();
    return found == 0 ? 0 : 1;
}
