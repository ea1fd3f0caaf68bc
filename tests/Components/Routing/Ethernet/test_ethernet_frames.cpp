// The frames of the TCP exchange: the bytes a frame is sent as, and the reader
// that takes a stream apart in pieces of any size and fails on a frame that
// cannot be one.
#include <EthernetFrame.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace kuv::ethernet;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The lowest byte goes first and the casts keep the low 8 bits, so word(0x89ABCDEF) gives EF CD AB
// 89 on a host of any byte order.
Bytes word(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// The two must be different vectors: insert must not be given iterators into the vector it grows.
Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header and a payload of `length` bytes of a pattern.
Bytes rawFrame(std::uint32_t length, std::uint8_t seed) {
    // The header is built here by hand and not with encodeFrame, so the reader is tested apart
    // from the encoder.
    Bytes b = word(kMagic);
    b += word(length);
    // The sum wraps at 256. Seed 1 gives 1, 8, 15 and so on, and as 7 is odd the pattern repeats
    // after 256 bytes, so a byte lost or moved shows in the comparison.
    for (std::uint32_t i = 0; i < length; ++i) b.push_back(std::uint8_t(seed + i * 7));
    return b;
}

// Steps of 0.5 are exact in a float at these sizes (the 50,000th value from -3 is 24996.5), so the
// tests can compare with equality.
std::vector<float> values(std::size_t n, float start) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + float(i) * 0.5f;
    return v;
}

// The reader fed in the pieces `cuts` marks (positions), the frames it gave and its status.
std::pair<std::vector<Frame>, FrameReader::Status> readInPieces(const Bytes& stream, std::vector<std::size_t> cuts) {
    FrameReader r;
    std::vector<Frame> out;
    // The end of the stream is the last cut, so an empty `cuts` feeds everything in one call.
    cuts.push_back(stream.size());
    std::size_t at = 0;
    FrameReader::Status s = FrameReader::Status::Ok;
    for (std::size_t cut : cuts) {
        // The random cuts can run past the end of the stream.
        cut = std::min(cut, stream.size());
        // A cut behind the position is skipped. One equal to it still feeds 0 bytes, which must
        // change nothing.
        if (cut < at) continue;
        // The status returned is that of the last feed. It still shows an earlier failure because
        // a failed reader keeps its status.
        s = r.feed(stream.data() + at, cut - at, out);
        at = cut;
    }
    return {std::move(out), s};
}

std::vector<Bytes> payloads(const std::vector<Frame>& frames) {
    std::vector<Bytes> out;
    for (const Frame& f : frames) out.push_back(f.payload);
    return out;
}

} // namespace

// The expected bytes are written out, so both the byte order and the meaning of the length word
// are fixed: it counts payload bytes, 12 for three values. 1.0f is 0x3F800000 and goes out as 00
// 00 80 3F.
TEST(EthernetFrames, TheBytesOfAFrame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        Bytes bytes;
    };
    const Case cases[] = {
        {{}, {0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}},
        {{1.0f}, {0xEF, 0xCD, 0xAB, 0x89, 4, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
        {{-2.5f, 0.0f, -0.0f},
         {0xEF, 0xCD, 0xAB, 0x89, 12, 0, 0, 0, 0x00, 0x00, 0x20, 0xC0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80}},
        {{inf, nan}, {0xEF, 0xCD, 0xAB, 0x89, 8, 0, 0, 0, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0xC0, 0x7F}},
    };
    // Bytes are compared and not floats, since a NaN equals nothing and -0.0f equals 0.0f. The
    // empty case passes a count of 0 and expects the bare 8-byte header.
    for (const Case& c : cases) EXPECT_EQ(encodeFrame(c.values.data(), c.values.size()), c.bytes) << c.values.size();
    // 50,000 values: 8 + 200,000 bytes, the length word 200,000.
    const std::vector<float> big = values(50000, -3.0f);
    const Bytes b = encodeFrame(big.data(), big.size());
    ASSERT_EQ(b.size(), 200008u);
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), word(200000));
    // Value i starts at 8 + 4 * i, so value 12345 takes the bytes from 49388 up to 49392.
    for (std::size_t i : {std::size_t(0), std::size_t(12345), std::size_t(49999)})
        EXPECT_EQ(Bytes(b.begin() + 8 + 4 * i, b.begin() + 12 + 4 * i), word(std::bit_cast<std::uint32_t>(big[i])));
    // Appending keeps what was there.
    Bytes two = encodeFrame(big.data(), 1);
    // The overload with a third argument appends: 12 bytes are there, 12 more come, and the second
    // magic starts at 12.
    encodeFrame(big.data() + 1, 1, two);
    EXPECT_EQ(two.size(), 24u);
    EXPECT_EQ(Bytes(two.begin() + 12, two.begin() + 16), word(kMagic));
}

TEST(EthernetFrames, AStreamReadsTheSameInPiecesOfAnySize) {
    // Frames back to back: empty ones carry nothing and are not delivered; a
    // length that is not whole values is still a frame.
    const std::vector<std::uint32_t> lengths = {4, 0, 4000, 7, 200000, 0, 12, 2000000};
    Bytes stream;
    std::vector<Bytes> want;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The index is the seed, so payloads of different frames differ from their first byte on.
        const Bytes f = rawFrame(lengths[i], std::uint8_t(i));
        stream += f;
        if (lengths[i]) want.emplace_back(f.begin() + 8, f.end());
    }
    {
        SCOPED_TRACE("whole");
        auto [frames, status] = readInPieces(stream, {});
        EXPECT_EQ(status, FrameReader::Status::Ok);
        EXPECT_EQ(payloads(frames), want);
    }
    {
        SCOPED_TRACE("every header byte alone");
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i < 40; ++i) cuts.push_back(i);   // inside the first frames' magic and length
        for (std::size_t at = 4012, i = 0; i < 16; ++i) cuts.push_back(at + i);
        auto [frames, status] = readInPieces(stream, cuts);
        EXPECT_EQ(status, FrameReader::Status::Ok);
        EXPECT_EQ(payloads(frames), want);
    }
    // The seed is fixed and the standard defines the numbers of mt19937, so a failing round can be
    // run again with the same cuts.
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < stream.size();) {
            // The 1 + keeps the loop moving. The first ten rounds use pieces of 1 to 13 bytes,
            // which often split a header; the later ones go up to 300,000, so that a piece can
            // hold several frames.
            at += 1 + rng() % (round < 10 ? 13 : 300000);
            cuts.push_back(at);
        }
        auto [frames, status] = readInPieces(stream, cuts);
        EXPECT_EQ(status, FrameReader::Status::Ok);
        ASSERT_EQ(payloads(frames), want);
    }
}

// The frame is 16 bytes, 8 of header and 8 of payload. The count includes the header bytes (12
// means 4 payload bytes are in) and falls to 0 when the frame is delivered.
TEST(EthernetFrames, PendingCountsTheFrameBegun) {
    FrameReader r;
    std::vector<Frame> out;
    const Bytes f = rawFrame(8, 1);
    const std::size_t steps[] = {2, 3, 2, 5, 4};   // inside the magic, into the length, into the payload, to its end
    const std::size_t pending[] = {2, 5, 7, 12, 0};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        r.feed(f.data() + at, steps[i], out);
        at += steps[i];
        EXPECT_EQ(r.pending(), pending[i]) << i;
    }
    ASSERT_EQ(out.size(), 1u);
}

// Each stream is fed in pieces of 1 byte, of 3 bytes and whole. The loop goes on feeding after the
// failure, so the final status also shows that later bytes do not clear it.
TEST(EthernetFrames, AFrameThatCannotBeOneFailsTheStream) {
    struct Case {
        const char* what;
        Bytes stream;
        std::size_t delivered;
        FrameReader::Status status;
    };
    Bytes afterGood = rawFrame(4, 1);
    // One bit off the magic: the first byte sent is EE and not EF. The good frame behind it must
    // not be delivered, so the count stays 1.
    afterGood += word(0x89ABCDEE);
    afterGood += rawFrame(4, 2);
    Bytes tooLong = rawFrame(8, 3);
    tooLong += word(kMagic);
    // No payload follows, so the length word alone has to fail the stream.
    tooLong += word(kMaxPayload + 1);
    Bytes huge = word(kMagic);
    // The largest value the word can hold. Added to the 8 header bytes in 32 bits it would wrap to
    // 7 and look small.
    huge += word(0xFFFFFFFF);
    Bytes byteSwapped = {0x89, 0xAB, 0xCD, 0xEF, 4, 0, 0, 0, 1, 2, 3, 4};
    const Case cases[] = {
        {"a wrong magic first", byteSwapped, 0, FrameReader::Status::BadMagic},
        {"a wrong magic after a good frame", afterGood, 1, FrameReader::Status::BadMagic},
        {"a length above the limit", tooLong, 1, FrameReader::Status::TooLong},
        {"the largest length", huge, 0, FrameReader::Status::TooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), c.stream.size()}) {
            FrameReader r;
            std::vector<Frame> out;
            FrameReader::Status s = FrameReader::Status::Ok;
            for (std::size_t at = 0; at < c.stream.size(); at += piece)
                s = r.feed(c.stream.data() + at, std::min(piece, c.stream.size() - at), out);
            EXPECT_EQ(s, c.status) << piece;
            EXPECT_EQ(out.size(), c.delivered) << piece;
            // Failed for good: a good frame after it is not read.
            const Bytes good = rawFrame(4, 9);
            EXPECT_EQ(r.feed(good.data(), good.size(), out), c.status);
            EXPECT_EQ(out.size(), c.delivered);
        }
    }
    // A smaller limit of the reader's own.
    FrameReader small(16);
    std::vector<Frame> out;
    const Bytes ok = rawFrame(16, 1), over = rawFrame(20, 1);
    EXPECT_EQ(small.feed(ok.data(), ok.size(), out), FrameReader::Status::Ok);
    EXPECT_EQ(small.feed(over.data(), over.size(), out), FrameReader::Status::TooLong);
    EXPECT_EQ(out.size(), 1u);
}

TEST(EthernetFrames, ValuesOfAPayload) {
    const std::vector<float> v = values(10, 1.0f);
    const Bytes b = encodeFrame(v.data(), v.size());
    Frame f{Bytes(b.begin() + 8, b.end())};
    std::vector<float> out(10, -1.0f);
    EXPECT_EQ(decodeValues(f, out.data(), out.size()), 10u);
    EXPECT_EQ(out, v);
    // The values run from 1.0 to 5.5, so a -1 left in `out` marks a place that was not written.
    std::fill(out.begin(), out.end(), -1.0f);
    EXPECT_EQ(decodeValues(f, out.data(), 4), 4u) << "no more than there is room for";
    EXPECT_EQ(out[3], v[3]);
    EXPECT_EQ(out[4], -1.0f);
    // 39 bytes remain. The nine whole values in them are not decoded either; the result is 0.
    f.payload.pop_back();
    EXPECT_EQ(decodeValues(f, out.data(), out.size()), 0u) << "not whole values";
}

TEST(EthernetFrames, PayloadsReadStraightIntoTheirFrameAndIntoBuffersGivenBack) {
    std::vector<Bytes> given;
    given.emplace_back(100000, 0xAA);   // larger than the payload: sized down, nothing filled
    // Moving a vector hands over its storage, so this address still identifies the buffer after it
    // has gone through the callback, the reader and the frame.
    const std::uint8_t* givenData = given.back().data();
    int asked = 0;
    // The reader asks once a frame, with the payload length from the header. An empty vector
    // returned here means there is nothing to reuse, and the reader provides the memory.
    FrameReader r(kMaxPayload, [&](std::uint32_t length) {
        ++asked;
        EXPECT_EQ(length, 40000u);
        Bytes b;
        if (!given.empty()) {
            b = std::move(given.back());
            given.pop_back();
        }
        return b;
    });
    const Bytes f = rawFrame(40000, 5);
    std::vector<Frame> out;
    std::size_t room = 0;
    EXPECT_EQ(r.payloadSpace(&room), nullptr) << "no payload before a header";
    // The header and the first 1000 payload bytes go through feed, which leaves 39,000 to be
    // written straight into the payload.
    ASSERT_EQ(r.feed(f.data(), 8 + 1000, out), FrameReader::Status::Ok);
    std::uint8_t* space = r.payloadSpace(&room);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(room, 39000u);
    std::memcpy(space, f.data() + 1008, 20000);
    // filled tells the reader how much was written at `space`. It may be less than the room:
    // 39,000 - 20,000 leaves 19,000, and nothing is delivered yet.
    r.filled(20000, out);
    EXPECT_TRUE(out.empty());
    space = r.payloadSpace(&room);
    EXPECT_EQ(room, 19000u);
    // 21008 is 8 of header, 1000 fed and 20,000 copied before.
    std::memcpy(space, f.data() + 21008, 19000);
    r.filled(19000, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, Bytes(f.begin() + 8, f.end()));
    EXPECT_EQ(out[0].payload.data(), givenData) << "the buffer given back was used";
    EXPECT_EQ(r.payloadSpace(&room), nullptr);
    // The next frame without a buffer to reuse gets its own.
    ASSERT_EQ(r.feed(f.data(), f.size(), out), FrameReader::Status::Ok);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].payload, out[0].payload);
    EXPECT_EQ(asked, 2);
}
