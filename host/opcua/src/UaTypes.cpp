/*
 * Supplies value comparison for Variant, the conversion from Unix seconds to OPC UA time, and
 * readable text for status codes. The pieces are independent of each other, apart from the current
 * time going through the same conversion as any other time.
 */
#include <opcua/UaTypes.h>

#include <kuv/systemclock.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace kuv::ua {

bool Variant::operator==(const Variant& o) const {
    if (type != o.type || array != o.array || arrayLength != o.arrayLength || dimensions != o.dimensions) return false;
    // A nested DataValue is held by shared pointer, and comparing the pointers would call two
    // equal copies different. The contents are compared instead; if either pointer is null, the
    // two are equal only when both are.
    const auto* a = get<std::shared_ptr<const DataValue>>();
    const auto* b = o.get<std::shared_ptr<const DataValue>>();
    if (a && b) return (*a && *b) ? **a == **b : *a == *b;
    return value == o.value;
}

// Counts 100-nanosecond units since 1601, so 0 seconds gives 116444736000000000. For present-day
// times the sum is near 1.3e10, where neighbouring doubles lie about 1.9 microseconds apart, so
// the result is coarser than its unit.
std::int64_t dateTimeFromUnixSeconds(double seconds) {
    constexpr double kEpochDifference = 11644473600.0;   // 1601-01-01 to 1970-01-01
    return std::int64_t(std::llround((seconds + kEpochDifference) * 1e7));
}

std::int64_t dateTimeNow() { return dateTimeFromUnixSeconds(systemTimeNow()); }

std::string status::text(std::uint32_t code) {
    // The severity and the sub-code name the status; the low bits are flags.
    static const std::map<std::uint32_t, const char*> names = {
        {0x00000000, "Good"},
        {0x80010000, "BadUnexpectedError"},
        {0x80020000, "BadInternalError"},
        {0x80030000, "BadOutOfMemory"},
        {0x80040000, "BadResourceUnavailable"},
        {0x80050000, "BadCommunicationError"},
        {0x80060000, "BadEncodingError"},
        {0x80070000, "BadDecodingError"},
        {0x80080000, "BadEncodingLimitsExceeded"},
        {0x800A0000, "BadTimeout"},
        {0x800B0000, "BadServiceUnsupported"},
        {0x800C0000, "BadShutdown"},
        {0x800D0000, "BadServerNotConnected"},
        {0x800E0000, "BadServerHalted"},
        {0x800F0000, "BadNothingToDo"},
        {0x80100000, "BadTooManyOperations"},
        {0x801F0000, "BadUserAccessDenied"},
        {0x80200000, "BadIdentityTokenInvalid"},
        {0x80220000, "BadSecureChannelIdInvalid"},
        {0x80250000, "BadSessionIdInvalid"},
        {0x80260000, "BadSessionClosed"},
        {0x80330000, "BadNodeIdInvalid"},
        {0x80340000, "BadNodeIdUnknown"},
        {0x80350000, "BadAttributeIdInvalid"},
        {0x803A0000, "BadNotReadable"},
        {0x803B0000, "BadNotWritable"},
        {0x803C0000, "BadOutOfRange"},
        {0x803D0000, "BadNotSupported"},
        {0x80740000, "BadTypeMismatch"},
        {0x80780000, "BadTooManyPublishRequests"},
        {0x80790000, "BadNoSubscription"},
        {0x807E0000, "BadTcpMessageTypeInvalid"},
        {0x80800000, "BadTcpMessageTooLarge"},
        {0x80810000, "BadTcpNotEnoughResources"},
        {0x80820000, "BadTcpInternalError"},
        {0x80830000, "BadTcpEndpointUrlInvalid"},
        {0x808A0000, "BadNotConnected"},
        {0x80AB0000, "BadInvalidArgument"},
        {0x80AC0000, "BadConnectionRejected"},
        {0x80AD0000, "BadDisconnect"},
        {0x80AE0000, "BadConnectionClosed"},
        {0x80B80000, "BadRequestTooLarge"},
        {0x80B90000, "BadResponseTooLarge"},
    };
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", code);
    // Only the upper 16 bits are looked up, but the whole code is printed, so flags stay visible:
    // 0x800A0001 gives "BadTimeout (0x800A0001)". A code without an entry gives just the number.
    const auto it = names.find(code & 0xFFFF0000u);
    return it == names.end() ? std::string(number) : std::string(it->second) + " (" + number + ")";
}

} // namespace kuv::ua
