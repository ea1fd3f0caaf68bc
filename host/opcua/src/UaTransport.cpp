/*
 * Builds and reads the binary chunks of an OPC UA TCP connection that uses the None security
 * policy. Each chunk encoded here gets a header whose size is written as zero and patched once the
 * rest is in place. Incoming chunks pass through parseSecureChunk, and the resulting SecureChunk
 * goes to ChunkAssembler::add, which joins bodies by request id until a final chunk arrives.
 * ChunkWriter does the reverse: it splits a body to fit the peer's limits and draws on one running
 * sequence number for open and message chunks alike.
 */
#include <opcua/UaTransport.h>

#include <cstring>

namespace kuv::ua {

namespace {

struct TypeName {
    const char* text;
    MessageType type;
};
constexpr TypeName kTypes[] = {
    {"HEL", MessageType::Hello},   {"ACK", MessageType::Acknowledge}, {"ERR", MessageType::Error},
    {"OPN", MessageType::Open},    {"MSG", MessageType::Message},     {"CLO", MessageType::Close},
    {"RHE", MessageType::ReverseHello},
};

// The text is also the wire form: writeHeader copies exactly three bytes of it, so the table
// entries and the fallback must all be three characters long.
const char* nameOf(MessageType t) {
    for (const TypeName& n : kTypes)
        if (n.type == t) return n.text;
    return "???";
}

void writeHeader(Encoder& e, MessageType type, char chunk) {
    e.writeBytes(nameOf(type), 3);
    e.writeU8(std::uint8_t(chunk));
    e.writeU32(0);   // size, filled in at the end
}

std::string finish(Encoder& e) {
    e.patchU32(4, std::uint32_t(e.size()));
    return e.take();
}

} // namespace

// Reads eight bytes without a length check, so the caller must know they are there. Letters that
// match no table entry leave the type at its default.
MessageHeader parseMessageHeader(const std::uint8_t* bytes) {
    MessageHeader h;
    for (const TypeName& n : kTypes)
        if (std::memcmp(bytes, n.text, 3) == 0) h.type = n.type;
    h.chunk = char(bytes[3]);
    h.size = std::uint32_t(bytes[4]) | std::uint32_t(bytes[5]) << 8 | std::uint32_t(bytes[6]) << 16 |
             std::uint32_t(bytes[7]) << 24;
    return h;
}

std::string encodeHello(const Limits& ours, const std::string& endpointUrl) {
    Encoder e;
    writeHeader(e, MessageType::Hello, 'F');
    e.writeU32(ours.protocolVersion);
    e.writeU32(ours.receiveBufferSize);
    e.writeU32(ours.sendBufferSize);
    e.writeU32(ours.maxMessageSize);
    e.writeU32(ours.maxChunkCount);
    e.writeString(endpointUrl);
    return finish(e);
}

bool decodeAcknowledge(const std::string& body, Limits& theirs) {
    Decoder d(body);
    return d.readU32(theirs.protocolVersion) && d.readU32(theirs.receiveBufferSize) &&
           d.readU32(theirs.sendBufferSize) && d.readU32(theirs.maxMessageSize) && d.readU32(theirs.maxChunkCount);
}

bool decodeError(const std::string& body, std::uint32_t& code, std::string& reason) {
    Decoder d(body, DecodeLimits{4096, 0, 1});
    Text t;
    if (!d.readU32(code) || !d.readText(t)) return false;
    reason = t.null ? std::string() : t.bytes;
    return true;
}

bool parseSecureChunk(const std::string& chunk, SecureChunk& out, std::string* error) {
    auto bad = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (chunk.size() < kMessageHeaderSize) return bad("chunk shorter than its header");
    const MessageHeader h = parseMessageHeader(reinterpret_cast<const std::uint8_t*>(chunk.data()));
    if (h.type != MessageType::Open && h.type != MessageType::Message && h.type != MessageType::Close)
        return bad("not a secure conversation chunk");
    if (h.chunk != 'F' && h.chunk != 'C' && h.chunk != 'A') return bad("unknown chunk type");
    if (h.size != chunk.size()) return bad("chunk size differs from its header");
    Decoder d(chunk.data() + kMessageHeaderSize, chunk.size() - kMessageHeaderSize,
              DecodeLimits{chunk.size(), 0, 1});
    out = SecureChunk();
    out.type = h.type;
    out.chunk = h.chunk;
    if (!d.readU32(out.channelId)) return bad("truncated chunk");
    if (h.type == MessageType::Open) {
        // The certificate and thumbprint are read only to move the decoder past them. An open
        // chunk carries no token id, so tokenId keeps its default.
        Text policy, certificate, thumbprint;
        if (!d.readText(policy) || !d.readText(certificate) || !d.readText(thumbprint))
            return bad(d.ok() ? "truncated chunk" : d.error());
        out.policyUri = policy.null ? std::string() : policy.bytes;
        if (out.policyUri != kSecurityPolicyNoneUri) return bad("another security policy");
    } else if (!d.readU32(out.tokenId)) {
        return bad("truncated chunk");
    }
    if (!d.readU32(out.sequenceNumber) || !d.readU32(out.requestId)) return bad("truncated chunk");
    out.body.assign(chunk.data() + kMessageHeaderSize + d.position(), d.left());
    return true;
}

// The last number before the wrap is 4294966271, which is 2^32 - 1025; the call after it returns
// 1.
std::uint32_t ChunkWriter::takeSequenceNumber() {
    const std::uint32_t n = nextSequenceNumber;
    // Numbers wrap before 2^32 - 1024, starting again below 1024.
    nextSequenceNumber = n >= 4294966271u ? 1 : n + 1;
    return n;
}

std::vector<std::string> ChunkWriter::open(std::uint32_t requestId, const std::string& body) {
    Encoder e;
    writeHeader(e, MessageType::Open, 'F');
    e.writeU32(channelId);
    e.writeString(kSecurityPolicyNoneUri);
    e.writeNull();   // sender certificate
    e.writeNull();   // receiver certificate thumbprint
    e.writeU32(takeSequenceNumber());
    e.writeU32(requestId);
    e.writeBytes(body.data(), body.size());
    if (peer.receiveBufferSize && e.size() > peer.receiveBufferSize) return {};
    return {finish(e)};
}

// All limits are checked before the first sequence number is taken, so a refused message returns
// no chunks and leaves no gap in the numbering. A receive buffer no larger than the symmetric
// header is refused too, and that includes 0.
std::vector<std::string> ChunkWriter::message(MessageType type, std::uint32_t requestId, const std::string& body) {
    if (peer.maxMessageSize && body.size() > peer.maxMessageSize) return {};
    const std::size_t room = peer.receiveBufferSize > kSymmetricHeaderSize ? peer.receiveBufferSize - kSymmetricHeaderSize
                                                                          : 0;
    if (!room) return {};
    // Rounds up: a 250-byte body with room for 100 gives (250 + 99) / 100 = 3 chunks of 100, 100
    // and 50 bytes. An empty body still needs one chunk to carry the request.
    const std::size_t count = body.empty() ? 1 : (body.size() + room - 1) / room;
    if (peer.maxChunkCount && count > peer.maxChunkCount) return {};
    std::vector<std::string> chunks;
    chunks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * room;
        const std::size_t n = std::min(room, body.size() - at);
        Encoder e;
        writeHeader(e, type, i + 1 == count ? 'F' : 'C');
        e.writeU32(channelId);
        e.writeU32(tokenId);
        e.writeU32(takeSequenceNumber());
        e.writeU32(requestId);
        e.writeBytes(body.data() + at, n);
        chunks.push_back(finish(e));
    }
    return chunks;
}

ChunkAssembler::Result ChunkAssembler::add(SecureChunk&& chunk, SecureChunk* message, std::uint32_t* abortCode) {
    const auto it = m_partial.find(chunk.requestId);
    if (chunk.chunk == 'A') {
        if (it != m_partial.end()) m_partial.erase(it);
        if (abortCode) {
            std::string reason;
            *abortCode = status::BadUnexpectedError;
            decodeError(chunk.body, *abortCode, reason);
        }
        *message = std::move(chunk);
        return Result::Aborted;
    }
    // The limit covers the held bodies of all unfinished requests together: with a limit of 1000
    // and 600 bytes held, a 500-byte chunk is refused, whichever request it belongs to. A
    // maxMessageSize of 0 means no limit.
    std::size_t held = 0;
    for (const auto& [id, p] : m_partial) held += p.first.body.size();
    const std::size_t limit = m_ours.maxMessageSize ? m_ours.maxMessageSize : std::size_t(-1);
    if (it == m_partial.end()) {
        if (chunk.body.size() > limit || held + chunk.body.size() > limit) return Result::TooLarge;
        // Only a chunk with more to follow takes a slot; a message that fits in one final chunk
        // still completes when all slots are in use.
        if (chunk.chunk == 'C' && m_partial.size() >= kMaxPartialMessages) return Result::TooLarge;
        if (chunk.chunk == 'F') {
            *message = std::move(chunk);
            return Result::Complete;
        }
        Partial p;
        p.first = std::move(chunk);
        p.chunks = 1;
        m_partial.emplace(p.first.requestId, std::move(p));
        return Result::Partial;
    }
    Partial& p = it->second;
    if (held + chunk.body.size() > limit || (m_ours.maxChunkCount && p.chunks + 1 > m_ours.maxChunkCount)) {
        m_partial.erase(it);
        return Result::TooLarge;
    }
    p.first.body += chunk.body;
    ++p.chunks;
    if (chunk.chunk == 'C') return Result::Partial;
    // The joined body moves into the last chunk, so the finished message carries that chunk's
    // sequence number. This has to happen before the erase, because p refers into the erased
    // entry.
    chunk.body = std::move(p.first.body);
    m_partial.erase(it);
    *message = std::move(chunk);
    return Result::Complete;
}

} // namespace kuv::ua
