/*
 * Packs float arrays into frames for a byte stream and takes such a stream apart again. The reader
 * is a small state machine that goes from magic to length to payload and back, keeping partial
 * words and payloads between calls. Payload bytes enter either through feed(), which copies them,
 * or straight into the buffer given by payloadSpace() and confirmed by filled(); both ways end in
 * finishFrame(). A failed status is final until reset().
 */
#include "EthernetFrame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kuv::ethernet {

namespace {

// Lowest byte first whatever the machine's own order: kMagic goes out as EF CD AB 89.
void putWord(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

std::uint32_t getWord(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

void encodeFrame(const float* values, std::size_t count, std::vector<std::uint8_t>& out) {
    std::uint8_t header[kHeaderSize];
    putWord(header, kMagic);
    // The length counts payload bytes, not values: three floats give 12 and a frame of 20 bytes.
    // The count is not checked here, and a reader with the default limit fails a frame of more
    // than kMaxFrameValues.
    putWord(header + 4, std::uint32_t(4 * count));
    out.reserve(out.size() + kHeaderSize + 4 * count);
    out.insert(out.end(), header, header + kHeaderSize);
    // With no values the frame is the header alone, and the values pointer is never touched, so it
    // may be null.
    if (!count) return;
    if constexpr (std::endian::native == std::endian::little) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
        out.insert(out.end(), bytes, bytes + 4 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t w[4];
            putWord(w, std::bit_cast<std::uint32_t>(values[i]));
            out.insert(out.end(), w, w + 4);
        }
    }
}

std::vector<std::uint8_t> encodeFrame(const float* values, std::size_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 4 * count);
    encodeFrame(values, count, out);
    return out;
}

std::size_t decodeValues(const Frame& frame, float* out, std::size_t capacity) {
    // A payload of 10 bytes yields nothing rather than two values and a remainder; one of 12 bytes
    // with a capacity of 2 yields the first two.
    if (frame.payload.size() % 4) return 0;
    const std::size_t n = std::min(frame.payload.size() / 4, capacity);
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(out, frame.payload.data(), 4 * n);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = std::bit_cast<float>(getWord(frame.payload.data() + 4 * i));
    }
    return n;
}

std::uint8_t* FrameReader::payloadSpace(std::size_t* room) {
    // *room is left as it was when null is returned, so the caller sets it beforehand.
    if (m_status != Status::Ok || m_state != State::Payload) return nullptr;
    *room = m_length - m_copied;
    return m_frame.payload.data() + m_copied;
}

void FrameReader::filled(std::size_t n, std::vector<Frame>& out) {
    // Call only after payloadSpace() gave a pointer. The count is cut to what the payload still
    // lacks, so m_copied cannot pass m_length.
    m_copied += std::min(n, std::size_t(m_length) - m_copied);
    if (m_copied == m_length) finishFrame(out);
}

void FrameReader::finishFrame(std::vector<Frame>& out) {
    out.push_back(std::move(m_frame));
    // The moved-from frame is replaced so that the next payload starts from a known empty buffer.
    m_frame = Frame();
    m_copied = 0;
    m_state = State::Magic;
}

FrameReader::Status FrameReader::feed(const std::uint8_t* data, std::size_t size, std::vector<Frame>& out) {
    std::size_t at = 0;
    while (m_status == Status::Ok && at < size) {
        if (m_state == State::Payload) {
            // Takes no more than this frame still needs; bytes after it are the next header, read
            // on the next turn of the loop.
            const std::size_t take = std::min(size - at, std::size_t(m_length) - m_copied);
            std::memcpy(m_frame.payload.data() + m_copied, data + at, take);
            m_copied += take;
            at += take;
            if (m_copied == m_length) finishFrame(out);
            continue;
        }
        // A header word, whole from the data when it can be, else gathered.
        std::uint32_t word = 0;
        // With pieces of 3 and 5 bytes, the first leaves m_have at 3, the second adds one byte to
        // finish the word, and its other four are then read whole.
        if (m_have == 0 && size - at >= 4) {
            word = getWord(data + at);
            at += 4;
        } else {
            const std::size_t take = std::min(size - at, 4 - m_have);
            std::memcpy(m_word + m_have, data + at, take);
            m_have += take;
            at += take;
            // Fewer than four bytes means the data ran out; m_word and m_have keep the part for
            // the next call.
            if (m_have < 4) break;
            m_have = 0;
            word = getWord(m_word);
        }
        if (m_state == State::Magic) {
            if (word != kMagic) {
                m_status = Status::BadMagic;
            } else {
                m_state = State::Length;
                // Set at the first right magic and not cleared by later frames, so a later bad
                // magic can be told from a stream that was wrong from the start.
                m_framed = true;
            }
        } else if (word == 0) {
            m_state = State::Magic;   // an empty frame: nothing to deliver
        } else if (word > m_maxPayload) {
            m_status = Status::TooLong;
        } else {
            m_length = word;
            if (m_source) m_frame.payload = m_source(word);
            m_frame.payload.resize(word);   // a buffer given back keeps its size: no fill
            m_copied = 0;
            m_state = State::Payload;
        }
    }
    return m_status;
}

} // namespace kuv::ethernet
