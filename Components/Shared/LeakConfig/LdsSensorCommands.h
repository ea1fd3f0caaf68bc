#pragma once
// The command long the top level sends to the pressure-sensor stations (their
// restart contact). Bits 0-15 command, bits 16-23 addressing flag (the
// channel kind: 1 pressure, 2 Hdr), bits 24-31 target station. A sensor takes
// a command when bits 16-31 are all 0 (every sensor), or when the flag is 1
// and the target is 0 or its own number. Packed in unsigned arithmetic: a
// station number of 128 and above gives a long with the sign bit set.
//
// What the stations send to the top level are the records of LdsStructures.h:
// LdsSensorEvent (0x10010, 72 bytes) on the event contact, LdsSensorFault
// (0x10012), LdsSensorStationarity (0x10013) and LdsSensorStartMode (0x10014),
// 24 bytes each, on their own contacts, each by a value record of kind 26 whose
// time is -1.0.
#include <cstdint>

namespace kuv::lds {

enum LdsSensorCommand : std::uint16_t {
    LDS_CMD_CLEAR_COUNTER = 1,      // clear the block counter
    LDS_CMD_RECOMPUTE = 2,          // recompute the band at the next full window
    LDS_CMD_COUNT_THROUGH = 3,      // clear the counter and count on through events
    LDS_CMD_HOT_RESTART = 4,        // hot restart (only while active)
    LDS_CMD_PUMP_STOPPED = 5,       // the pump-start warm-up ends
    LDS_CMD_PUMP_STARTED = 6,       // the pump-start warm-up begins
};

inline constexpr std::uint8_t kLdsAddressPressure = 1;
inline constexpr std::uint8_t kLdsAddressHdr = 2;

// command + kind x 65536 + station x 16777216, as the long the contact carries.
constexpr std::int32_t ldsPackCommand(std::uint16_t command, std::uint8_t kind = 0, std::uint8_t station = 0) {
    return std::int32_t(std::uint32_t(command) | (std::uint32_t(kind) << 16) | (std::uint32_t(station) << 24));
}

constexpr std::uint16_t ldsCommandCode(std::int32_t packed) { return std::uint16_t(std::uint32_t(packed) & 0xFFFFu); }
constexpr std::uint8_t ldsCommandKind(std::int32_t packed) { return std::uint8_t((std::uint32_t(packed) >> 16) & 0xFFu); }
constexpr std::uint8_t ldsCommandTarget(std::int32_t packed) { return std::uint8_t(std::uint32_t(packed) >> 24); }

// Whether the pressure sensor with that number takes the packed command.
constexpr bool ldsCommandIsFor(std::int32_t packed, std::uint8_t sensor) {
    if ((std::uint32_t(packed) >> 16) == 0) return true;
    const std::uint8_t target = ldsCommandTarget(packed);
    return ldsCommandKind(packed) == kLdsAddressPressure && (target == 0 || target == sensor);
}

static_assert(ldsPackCommand(2, 1, 200) == std::int32_t(0xC8010002u));
static_assert(ldsCommandIsFor(0x00010004, 7) && ldsCommandIsFor(4, 7) && !ldsCommandIsFor(ldsPackCommand(4, 1, 3), 7));
static_assert(!ldsCommandIsFor(ldsPackCommand(2, kLdsAddressHdr, 7), 7));

} // namespace kuv::lds
