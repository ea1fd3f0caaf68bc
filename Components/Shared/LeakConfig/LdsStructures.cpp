/*
 * Identifies a station record by trying each record type's size and type words in turn, and bounds
 * a requested sensor count to 1..94.
 */
#include "LdsStructures.h"

namespace kuv::lds {

// Both words must match: type 0x10010 with size 88 gives None. A non-null pointer must lead to at
// least eight readable bytes.
LdsRecordKind ldsRecordKind(const void* record) {
    if (ldsRecordAs<LdsSensorEvent>(record)) return LdsRecordKind::SensorEvent;
    if (ldsRecordAs<LdsHdrEvent>(record)) return LdsRecordKind::HdrEvent;
    if (ldsRecordAs<LdsSensorFault>(record)) return LdsRecordKind::Fault;
    if (ldsRecordAs<LdsSensorStationarity>(record)) return LdsRecordKind::Stationarity;
    if (ldsRecordAs<LdsSensorStartMode>(record)) return LdsRecordKind::StartMode;
    return LdsRecordKind::None;
}

// message may be null, and 0 becomes 1 without a message. With current 10, a request of -3 gives
// 10 and 200 gives 94.
std::int32_t boundSensorQuantity(std::int32_t requested, std::int32_t current, QString* message) {
    if (message) message->clear();
    if (requested == 0) return 1;
    if (requested < 0) {
        if (message)
            *message = QStringLiteral("Количество датчиков %1 меньше 0: оставлено %2").arg(requested).arg(current);
        return current;
    }
    if (requested > kMaxDetectorSensors) {
        if (message)
            *message = QStringLiteral("Количество датчиков %1 больше %2: принято %2")
                           .arg(requested).arg(kMaxDetectorSensors);
        return kMaxDetectorSensors;
    }
    return requested;
}

} // namespace kuv::lds
