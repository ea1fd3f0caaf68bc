// The simulated D24 device's readings and information record.
#include "KadcDeviceSims.h"

namespace kadcsim {

bool D24Responder::readUT(float values[5], std::int32_t& result) {
    for (int i = 0; i < 5; ++i) values[i] = readings[std::size_t(i)];
    ++reads;
    result = KADC_OK;
    return true;
}

bool D24Responder::getInfo(std::uint8_t* record, std::int32_t& result) {
    std::memset(record, 0, KADC_INFO_SIZE);
    std::memcpy(record, "D24I", 4);
    for (int k = 0; k < 4; ++k) record[4 + k] = std::uint8_t(std::uint32_t(serial) >> (8 * k));
    record[KADC_INFO_GPS_BYTE] = gpsByte;
    result = KADC_OK;
    return true;
}

std::int32_t D24Responder::registratorMode() {
    ++registratorModes;
    return KADC_OK;
}

static ResponderRegistration d24Kind("d24", [] { return std::make_unique<D24Responder>(); });

} // namespace kadcsim
