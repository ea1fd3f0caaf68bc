#include "EthernetFrame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kuv::ethernet {

namespace {

void putWord(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

std::uint32_t getWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

void encodeFrame(const float* values, std::size_t count, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + kHeaderSize + 4 * count);
    std::uint8_t* p = out.data() + at;
    putWord(p, kMagic);
    putWord(p + 4, std::uint32_t(4 * count));
    if (!count) return;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p + kHeaderSize, values, 4 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) putWord(p + kHeaderSize + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
    }
}

std::vector<std::uint8_t> encodeFrame(const float* values, std::size_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 4 * count);
    encodeFrame(values, count, out);
    return out;
}

std::size_t decodeValues(const Frame& frame, float* out, std::size_t capacity) {
    if (frame.payload.size() % 4) return 0;
    const std::size_t n = std::min(frame.payload.size() / 4, capacity);
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(out, frame.payload.data(), 4 * n);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = std::bit_cast<float>(getWord(frame.payload.data() + 4 * i));
    }
    return n;
}

FrameReader::Status FrameReader::feed(const std::uint8_t* data, std::size_t size, std::vector<Frame>& out) {
    std::size_t at = 0;
    while (m_status == Status::Ok && at < size) {
        if (m_state == State::Payload) {
            const std::size_t take = std::min(size - at, std::size_t(m_length) - m_frame.payload.size());
            m_frame.payload.insert(m_frame.payload.end(), data + at, data + at + take);
            at += take;
            if (m_frame.payload.size() == m_length) {
                out.push_back(std::move(m_frame));
                m_frame = Frame();
                m_state = State::Magic;
            }
            continue;
        }
        // A header word, whole from the data when it can be, else gathered.
        std::uint32_t word = 0;
        if (m_have == 0 && size - at >= 4) {
            word = getWord(data + at);
            at += 4;
        } else {
            const std::size_t take = std::min(size - at, 4 - m_have);
            std::memcpy(m_word + m_have, data + at, take);
            m_have += take;
            at += take;
            if (m_have < 4) break;
            m_have = 0;
            word = getWord(m_word);
        }
        if (m_state == State::Magic) {
            if (word != kMagic) m_status = Status::BadMagic;
            else m_state = State::Length;
        } else if (word == 0) {
            m_state = State::Magic;   // an empty frame: nothing to deliver
        } else if (word > m_maxPayload) {
            m_status = Status::TooLong;
        } else {
            m_length = word;
            m_frame.payload.reserve(word);
            m_state = State::Payload;
        }
    }
    return m_status;
}

} // namespace kuv::ethernet
