// What the sensor-network device components read out of a device's parameter
// set and out of the sensor table: the first bytes are ParamBytes, then the
// areas (the same bytes serve both, so entries match); the information texts
// stay within their fields. The rest fills a sensor table and the first words
// of the network records: every place in the server's order is -1 or below the
// number of sensors.
#include "fuzz_support.h"

#include <SensorDevice.h>

#include <cstring>
#include <memory>

using namespace kuv::sensornet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::int32_t bytes = loadLE<std::int32_t>(data);
    data += 4;
    size -= 4;
    const std::size_t n = std::min(size, kParamAreaSize);
    auto area = std::make_unique<std::uint8_t[]>(n + 1);
    std::memcpy(area.get(), data, n);
    SensorParamSet set;
    set.parse(area.get(), std::min<std::int64_t>(bytes, std::int64_t(n)), area.get(),
              std::min<std::int64_t>(bytes, std::int64_t(n)));
    DeviceInfo info;
    info.setAbsent();
    loadDeviceInfo(set, info);
    if (info.name.size() > 32) kuv::fuzz::fail("channel name longer than its field");
    if (info.serial.size() > 16) kuv::fuzz::fail("serial text longer than 16 digits");

    TableSnapshot table;
    const std::size_t records = std::min<std::size_t>(size / kSensorRecordSize, kSensorRecordCount);
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* r = data + i * kSensorRecordSize;
        table.sensors.push_back({loadLE<std::int32_t>(r + kSensorType), loadLE<std::uint64_t>(r + kSensorSerial),
                                 loadLE<std::int32_t>(r + kSensorNetIndex), loadLE<std::int32_t>(r + kSensorNodeIndex)});
    }
    for (std::size_t i = 0; i < table.netWords.size() && 4 * i + 4 <= size; ++i)
        table.netWords[i] = loadLE<std::int32_t>(data + size - 4 * i - 4);
    for (std::size_t i = 0; i < table.sensors.size(); ++i) {
        const int rank = sensorRank(table, int(i));
        if (rank < -1 || rank >= int(table.sensors.size())) kuv::fuzz::fail("place outside the table");
    }
    return 0;
}
