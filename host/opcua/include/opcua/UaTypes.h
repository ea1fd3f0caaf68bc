#pragma once
// The OPC UA built-in types the client reads and writes. Texts (String,
// ByteString, XmlElement) are byte strings: UTF-8 for String; each may be null.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kuv::ua {

// Built-in type ids (the encoding's type numbers).
enum class BuiltIn : std::uint8_t {
    Null = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7, Int64 = 8,
    UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14, ByteString = 15, XmlElement = 16,
    NodeId = 17, ExpandedNodeId = 18, StatusCode = 19, QualifiedName = 20, LocalizedText = 21,
    ExtensionObject = 22, DataValue = 23, Variant = 24, DiagnosticInfo = 25,
};
constexpr int kLastBuiltIn = 25;

// Status codes the client gives or looks at.
namespace status {
constexpr std::uint32_t Good = 0;
constexpr std::uint32_t BadUnexpectedError = 0x80010000;
constexpr std::uint32_t BadInternalError = 0x80020000;
constexpr std::uint32_t BadCommunicationError = 0x80050000;
constexpr std::uint32_t BadEncodingError = 0x80060000;
constexpr std::uint32_t BadDecodingError = 0x80070000;
constexpr std::uint32_t BadEncodingLimitsExceeded = 0x80080000;
constexpr std::uint32_t BadTimeout = 0x800A0000;
constexpr std::uint32_t BadShutdown = 0x800C0000;
constexpr std::uint32_t BadNothingToDo = 0x800F0000;
constexpr std::uint32_t BadIdentityTokenInvalid = 0x80200000;
constexpr std::uint32_t BadSecureChannelIdInvalid = 0x80220000;
constexpr std::uint32_t BadSessionIdInvalid = 0x80250000;
constexpr std::uint32_t BadSessionClosed = 0x80260000;
constexpr std::uint32_t BadTypeMismatch = 0x80740000;
constexpr std::uint32_t BadTooManyPublishRequests = 0x80780000;
constexpr std::uint32_t BadNoSubscription = 0x80790000;
constexpr std::uint32_t BadTcpMessageTypeInvalid = 0x807E0000;
constexpr std::uint32_t BadTcpMessageTooLarge = 0x80800000;
constexpr std::uint32_t BadTcpEndpointUrlInvalid = 0x80830000;
constexpr std::uint32_t BadNotConnected = 0x808A0000;
constexpr std::uint32_t BadConnectionClosed = 0x80AE0000;
constexpr std::uint32_t BadRequestTooLarge = 0x80B80000;
constexpr std::uint32_t BadResponseTooLarge = 0x80B90000;
// Good is 00 in the two top bits, uncertain 01, bad 1x.
constexpr bool isGood(std::uint32_t code) { return (code & 0xC0000000u) == 0; }
constexpr bool isBad(std::uint32_t code) { return (code & 0x80000000u) != 0; }
// "BadNodeIdUnknown (0x80340000)": the code's name where it is known, and its number.
std::string text(std::uint32_t code);
} // namespace status

// A String, ByteString or XmlElement: its bytes, or null.
struct Text {
    std::string bytes;
    bool null = true;
    Text() = default;
    Text(std::string b) : bytes(std::move(b)), null(false) {}   // NOLINT: a text from its bytes
    Text(const char* b) : bytes(b), null(false) {}              // NOLINT
    bool operator==(const Text&) const = default;
};

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const Guid&) const = default;
};

struct NodeId {
    enum class Kind : std::uint8_t { Numeric, String, Guid, Opaque };
    std::uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    std::uint32_t numeric = 0;
    std::string bytes;     // String (UTF-8) or Opaque identifier
    ua::Guid guid;

    static NodeId Numeric(std::uint16_t ns, std::uint32_t id) {
        NodeId n;
        n.ns = ns;
        n.numeric = id;
        return n;
    }
    static NodeId String(std::uint16_t ns, std::string id) {
        NodeId n;
        n.ns = ns;
        n.kind = Kind::String;
        n.bytes = std::move(id);
        return n;
    }
    bool isNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
    bool operator==(const NodeId&) const = default;
};

struct ExpandedNodeId {
    NodeId node;
    Text namespaceUri;          // present when not null
    std::uint32_t serverIndex = 0;
    bool operator==(const ExpandedNodeId&) const = default;
};

struct QualifiedName {
    std::uint16_t ns = 0;
    Text name;
    bool operator==(const QualifiedName&) const = default;
};

struct LocalizedText {
    std::optional<Text> locale, text;
    bool operator==(const LocalizedText&) const = default;
};

// A structure the decoder keeps as bytes: its encoding's type id and body.
struct ExtensionObject {
    enum class Body : std::uint8_t { None = 0, Binary = 1, Xml = 2 };
    NodeId typeId;
    Body body = Body::None;
    std::string bytes;
    bool operator==(const ExtensionObject&) const = default;
};

struct DataValue;

// A Variant. A scalar keeps its value; an array is skipped by the decoder
// and kept only as its element type, length and dimensions (unsupported).
struct Variant {
    using Value = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                               std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double, Text, Guid,
                               NodeId, ExpandedNodeId, QualifiedName, LocalizedText, ExtensionObject,
                               std::shared_ptr<const DataValue>>;
    BuiltIn type = BuiltIn::Null;
    Value value;                      // DateTime: int64 ticks; StatusCode: uint32
    bool array = false;
    std::int32_t arrayLength = 0;     // -1 for a null array
    std::vector<std::int32_t> dimensions;

    Variant() = default;
    template <class T>
    Variant(BuiltIn t, T v) : type(t), value(std::move(v)) {}

    bool isEmpty() const { return type == BuiltIn::Null && !array; }
    bool isScalar() const { return !array && type != BuiltIn::Null; }
    template <class T>
    const T* get() const { return std::get_if<T>(&value); }
    bool operator==(const Variant& o) const;
};

struct DataValue {
    std::optional<Variant> value;
    std::optional<std::uint32_t> status;
    std::optional<std::int64_t> sourceTimestamp, serverTimestamp;
    std::optional<std::uint16_t> sourcePicoseconds, serverPicoseconds;
    // The status that counts: a missing one is Good.
    std::uint32_t statusCode() const { return status.value_or(status::Good); }
    bool operator==(const DataValue&) const = default;
};

// 100 ns ticks since 1601-01-01 (UTC) of seconds since 1970.
std::int64_t dateTimeFromUnixSeconds(double seconds);
// The current time as a DateTime.
std::int64_t dateTimeNow();

} // namespace kuv::ua
