#pragma once
// UA-TCP: the connection messages (HEL, ACK, ERR) and the chunks of the secure
// conversation (OPN, MSG, CLO) with policy None, and the reassembly of
// messages sent in several chunks. Every size is checked against what was
// negotiated.
#include <opcua/UaBinary.h>

#include <map>

namespace kuv::ua {

constexpr std::size_t kMessageHeaderSize = 8;
// Message type (3 bytes), chunk type, size, secure channel id, token id or
// security header, sequence number, request id.
constexpr std::size_t kSymmetricHeaderSize = 24;
constexpr std::size_t kMaxEndpointUrlLength = 4096;
constexpr char kSecurityPolicyNoneUri[] = "http://opcfoundation.org/UA/SecurityPolicy#None";

enum class MessageType { Hello, Acknowledge, Error, Open, Message, Close, ReverseHello, Unknown };

struct MessageHeader {
    MessageType type = MessageType::Unknown;
    char chunk = 0;           // 'F' final, 'C' more follow, 'A' abort
    std::uint32_t size = 0;   // the whole chunk, header included
};

// The header at the start of 8 bytes (type Unknown when they are not one).
MessageHeader parseMessageHeader(const std::uint8_t* bytes);

struct Limits {   // one side's limits from HEL or ACK
    std::uint32_t protocolVersion = 0;
    std::uint32_t receiveBufferSize = 65535;
    std::uint32_t sendBufferSize = 65535;
    std::uint32_t maxMessageSize = 0;     // 0: no limit
    std::uint32_t maxChunkCount = 0;      // 0: no limit
};

std::string encodeHello(const Limits& ours, const std::string& endpointUrl);
// The body after the 8-byte header.
bool decodeAcknowledge(const std::string& body, Limits& theirs);
bool decodeError(const std::string& body, std::uint32_t& code, std::string& reason);

// One chunk of the secure conversation, taken apart.
struct SecureChunk {
    MessageType type = MessageType::Unknown;
    char chunk = 'F';
    std::uint32_t channelId = 0;
    std::uint32_t tokenId = 0;          // MSG and CLO
    std::string policyUri;              // OPN
    std::uint32_t sequenceNumber = 0;
    std::uint32_t requestId = 0;
    std::string body;
};

// A whole chunk (header included) of type OPN, MSG or CLO; false with the reason.
bool parseSecureChunk(const std::string& chunk, SecureChunk& out, std::string* error);

// The chunks of one message: OPN always in one chunk, MSG and CLO split so
// that no chunk exceeds the peer's receive buffer. Empty when the message
// would exceed the peer's message size or chunk count.
struct ChunkWriter {
    std::uint32_t channelId = 0;
    std::uint32_t tokenId = 0;
    std::uint32_t nextSequenceNumber = 1;
    Limits peer;                        // the peer's limits (its receive buffer, message size, chunks)
    std::vector<std::string> open(std::uint32_t requestId, const std::string& body);
    std::vector<std::string> message(MessageType type, std::uint32_t requestId, const std::string& body);

private:
    std::uint32_t takeSequenceNumber();
};

// Joins the chunks of the messages that arrive, by request id. A message that
// exceeds the limits, or an abort chunk, ends that message; anything else
// malformed is an error of the connection.
class ChunkAssembler {
public:
    // Answers arrive for the few requests under way: more messages in parts at once are refused.
    static constexpr std::size_t kMaxPartialMessages = 16;
    explicit ChunkAssembler(Limits ours = {}) : m_ours(ours) {}
    void setLimits(const Limits& ours) { m_ours = ours; }

    enum class Result { Partial, Complete, Aborted, TooLarge };
    // On Complete, *message holds the whole body and the last chunk's fields.
    Result add(SecureChunk&& chunk, SecureChunk* message, std::uint32_t* abortCode = nullptr);
    std::size_t pending() const { return m_partial.size(); }

private:
    struct Partial {
        SecureChunk first;
        std::size_t chunks = 0;
    };
    Limits m_ours;
    std::map<std::uint32_t, Partial> m_partial;
};

} // namespace kuv::ua
