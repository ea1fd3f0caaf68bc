#pragma once
// The dispatch interface of the data-server control "Flux.FluxCtrl.1", shared by
// the control (kuvflux) and its client wrapper (CDFlux): dispatch ids, result
// codes, event numbers and the two records the control writes into caller memory.
#include <kuv/types.h>

#include <cstddef>
#include <cstdint>

namespace kuv::flux {

inline constexpr char16_t FLUX_PROGID[] = u"Flux.FluxCtrl.1";
inline constexpr char16_t FLUX_CLSID[] = u"{68B25821-C517-498F-BE4D-7052BDBC7438}";

enum FluxDispid : DISPID {
    FLUX_CONNECT = 2,
    FLUX_DISCONNECT = 3,
    FLUX_GET_CHANNEL_FREQUENCY = 4,
    FLUX_GET_BUFFER_SIZE = 5,
    FLUX_GET_CHANNEL_COUNT = 7,
    FLUX_GET_CHANNEL_NAME = 9,
    FLUX_GET_CHANNEL_UNIT = 10,
    FLUX_GET_CHANNEL_MAX_LEVEL = 11,
    FLUX_GET_CHANNEL_MIN_LEVEL = 12,
    FLUX_GET_CHANNEL_REFERENCE = 13,
    FLUX_GET_CURRENT_LEVEL = 14,
    FLUX_GET_CHANNEL_DEVICE_TYPE = 24,
    FLUX_GET_CHANNEL_DEVICE_NUMBER = 25,
    FLUX_POLL = 27,
    FLUX_GET_CHANNEL_TIME = 32,
    FLUX_GET_CHANNEL_DATA = 33,
    FLUX_PUT_CHANNEL_DATA = 36,
    FLUX_RELEASE_OUTPUT_CHANNELS = 37,
    FLUX_RESERVE_OUTPUT_CHANNELS = 39,
    FLUX_GET_CHANNEL_OFFSET = 40,
    FLUX_GET_CHANNEL_INFO_FILE = 41,
    FLUX_CREATE_OUTPUT_CHANNEL = 42,
    FLUX_SET_DIGITAL_DIRECTION = 44,
    FLUX_GET_DIGITAL_DIRECTION = 45,
    FLUX_GET_DIGITAL_INPUT = 46,
    FLUX_GET_DIGITAL_OUTPUT = 47,
    FLUX_SET_DIGITAL_OUTPUT = 48,
    FLUX_GET_DAC_OUTPUT_COUNT = 51,
    FLUX_GET_INSTANCE_NUMBER = 55,
    FLUX_GET_CHANNEL_ID = 63,
    FLUX_GET_OUTPUT_CHANNEL_ID = 64,
    FLUX_GET_CHANNEL_SENSITIVITY = 70,
    FLUX_GET_START_TIME = 78,
    FLUX_GET_SERVER_TIME = 82,
    FLUX_GET_CHANNEL_GROUP_NAME = 83,
    FLUX_GET_DIGITAL_PIN_COUNT = 91,
    FLUX_GET_CHANNEL_SOURCE_KIND = 95,
    FLUX_GET_BUFFER_LENGTH = 96,
    FLUX_SET_ICP_POWER = 99,
    FLUX_GET_EVENT_WINDOW_INFO = 107,
    FLUX_GET_EVENT_WINDOW = 109,
    FLUX_QUERY_CHANNEL = 115,
    FLUX_GET_CHANNEL_RECORD = 118,
    FLUX_GET_CHANNEL_STATUS = 120,
};

// Results of the control's calls (0 = success). The wrapper answers
// FLUX_NO_WINDOW without calling when its control has no window.
enum FluxResult : std::int32_t {
    FLUX_OK = 0,
    FLUX_GONE = -1,            // the server is gone (Poll: also a channel number past the list)
    FLUX_BAD_CHANNEL = -2,     // no channel, slot, device or window with that number
    FLUX_BAD_ARGUMENT = -3,    // count, decade, buffer, mode or size not acceptable
    FLUX_NOT_YET = -4,         // the time asked for lies after the channel's newest sample; no event window
    FLUX_TOO_OLD = -5,         // the samples asked for are no longer kept
    FLUX_READ_ERROR = -6,      // the device failed to deliver (injected)
    FLUX_NOT_WORKING = -7,     // the channel's state does not allow reading (4, 5, 7)
    FLUX_TOO_SMALL = -8,       // the caller's capacity is below the event window's length
    FLUX_PARTIAL = -14,        // delivered, but the oldest samples had no data and are NaN
    FLUX_NO_WINDOW = -101,
};

// Events of the control (to its container's sink under its control id).
enum FluxEvent : DISPID {
    FLUX_EVENT_CHANNELS = 1,   // long: the channel count after the channel set changed
    FLUX_EVENT_STATE = 2,      // long: the channel whose state changed, -1 for the server's own state
    FLUX_EVENT_RESTART = 3,    // long: the server's state after a restart (new start time, time from 0)
    FLUX_EVENT_TIME = 4,       // float: the server time after it was set
};

// The channel state values that make a channel unreadable.
constexpr bool fluxStateReadable(std::int32_t state) { return state != 4 && state != 5 && state != 7; }

// The 16-byte channel key written by QueryChannel (115) and held in the channel record.
struct FluxChannelKey {
    std::uint32_t identifier = 0;
    std::int32_t deviceType = 0;
    std::int32_t deviceNumber = 0;
    std::int32_t sourceKind = 0;
    bool operator==(const FluxChannelKey&) const = default;
};
static_assert(sizeof(FluxChannelKey) == 16);

// The 880-byte channel record written by GetChannelRecord (118).
struct FluxChannelRecord {
    std::uint32_t size = sizeof(FluxChannelRecord);
    std::int32_t state = 0;
    FluxChannelKey key;
    char16_t name[200] = {};        // zero-terminated UTF-16
    char16_t unit[200] = {};
    double frequency = 0;           // Hz
    double maxLevel = 0;
    double minLevel = 0;
    double reference = 0;
    double sensitivity = 0;
    double offset = 0;
    double bufferSeconds = 0;       // what the decade-0 buffer holds, s
};
static_assert(sizeof(FluxChannelRecord) == 880);
static_assert(offsetof(FluxChannelRecord, name) == 24);
static_assert(offsetof(FluxChannelRecord, unit) == 424);
static_assert(offsetof(FluxChannelRecord, frequency) == 824);

// Channel status word (GetChannelStatus): quality figures 0 (none) to 3 (best).
constexpr std::int32_t fluxStatusWord(int sync, int power, int data) {
    return (sync & 3) | ((power & 3) << 4) | ((data & 3) << 6);
}

} // namespace kuv::flux
