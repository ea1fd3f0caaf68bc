#pragma once
// The frames of the TCP exchange between two projects: a u32 magic 0x89ABCDEF,
// a u32 payload byte count L and L bytes of single-precision floats, all
// little-endian, back to back on the stream. The reader takes a stream apart in
// pieces of any size; a frame that cannot be one (wrong magic, a length above
// the limit) fails it, and the connection is then dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kuv::ethernet {

constexpr std::uint32_t kMagic = 0x89ABCDEF;
constexpr std::size_t kHeaderSize = 8;
// The most values a frame may carry: what the receiving block can pass on.
constexpr std::uint32_t kMaxFrameValues = 500000;
constexpr std::uint32_t kMaxPayload = 4 * kMaxFrameValues;

// One received frame: its payload bytes (L of them, L as sent).
struct Frame {
    std::vector<std::uint8_t> payload;
};

// The bytes of one frame carrying count values.
std::vector<std::uint8_t> encodeFrame(const float* values, std::size_t count);
void encodeFrame(const float* values, std::size_t count, std::vector<std::uint8_t>& out);   // appended
// The values of a payload whose size is a multiple of 4 (others carry none), at most capacity.
std::size_t decodeValues(const Frame& frame, float* out, std::size_t capacity);

class FrameReader {
public:
    enum class Status { Ok, BadMagic, TooLong };
    // Where the payload of a frame of some length goes: a buffer to reuse (an
    // empty one does), sized by the reader.
    using BufferSource = std::function<std::vector<std::uint8_t>(std::uint32_t length)>;

    explicit FrameReader(std::uint32_t maxPayload = kMaxPayload, BufferSource source = {})
        : m_maxPayload(maxPayload), m_source(std::move(source)) {}

    // Takes the next bytes of the stream; every frame they complete is appended
    // to out (frames of length 0 carry nothing and are not). After a failure the
    // reader stays failed and takes nothing more.
    Status feed(const std::uint8_t* data, std::size_t size, std::vector<Frame>& out);

    // The rest of the payload of the frame under way (null outside a payload),
    // for a reader of the stream to read straight into; then filled(n).
    std::uint8_t* payloadSpace(std::size_t* room);
    void filled(std::size_t n, std::vector<Frame>& out);

    Status status() const { return m_status; }
    // A frame's magic was read right: the stream comes from a peer of the exchange.
    bool framed() const { return m_framed; }
    // Bytes of a frame begun and not yet complete.
    std::size_t pending() const {
        return m_state == State::Payload  ? kHeaderSize + m_copied
               : m_state == State::Length ? 4 + m_have
                                          : m_have;
    }
    void reset() { *this = FrameReader(m_maxPayload, m_source); }

private:
    enum class State { Magic, Length, Payload };
    void finishFrame(std::vector<Frame>& out);

    std::uint32_t m_maxPayload;
    BufferSource m_source;
    State m_state = State::Magic;
    Status m_status = Status::Ok;
    bool m_framed = false;
    std::uint8_t m_word[4] = {};
    std::size_t m_have = 0;     // bytes of the header word read so far
    std::uint32_t m_length = 0;
    std::size_t m_copied = 0;   // payload bytes of the frame under way
    Frame m_frame;
};

} // namespace kuv::ethernet
