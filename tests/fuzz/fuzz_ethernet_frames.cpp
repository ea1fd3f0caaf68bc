// The TCP exchange's frame reader on any bytes: the stream read whole and in
// pieces of sizes the input picks gives the same frames and the same end,
// every frame within the limit and not empty, nothing taken after a failure,
// and frames of whole values read back the same once written again.
#include "fuzz_support.h"

#include <EthernetFrame.h>

#include <algorithm>

using namespace kuv::ethernet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t seed = data[0];
    const std::uint32_t limit = data[1] ? std::uint32_t(data[1]) * 16 : kMaxPayload;
    data += 2;
    size -= 2;

    FrameReader whole(limit);
    std::vector<Frame> a;
    const FrameReader::Status sa = whole.feed(data, size, a);

    FrameReader pieces(limit);
    std::vector<Frame> b;
    FrameReader::Status sb = FrameReader::Status::Ok;
    std::uint32_t state = seed | 1u;
    for (std::size_t at = 0; at < size;) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(size - at, 1 + (state >> 16) % 23);
        sb = pieces.feed(data + at, n, b);
        at += n;
    }
    if (sa != sb) kuv::fuzz::fail("the pieces end otherwise than the whole");
    if (a.size() != b.size()) kuv::fuzz::fail("the pieces give another number of frames");
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].payload != b[i].payload) kuv::fuzz::fail("the pieces give another frame", QString::number(i));
    if (sa == FrameReader::Status::Ok && whole.pending() != pieces.pending())
        kuv::fuzz::fail("the pieces leave another part frame");
    // A stream is a peer's from its first magic on (a junk connection is dropped before that).
    const std::uint8_t magic[] = {0xEF, 0xCD, 0xAB, 0x89};
    const bool startsRight = size >= 4 && std::equal(magic, magic + 4, data);
    if (whole.framed() != startsRight || pieces.framed() != startsRight)
        kuv::fuzz::fail("a stream taken for a peer's otherwise than by its first magic");

    std::size_t read = 0;
    for (const Frame& f : a) {
        if (f.payload.empty() || f.payload.size() > limit) kuv::fuzz::fail("a frame outside the limit");
        read += kHeaderSize + f.payload.size();
    }
    if (read > size) kuv::fuzz::fail("more frame bytes than were fed");
    if (sa != FrameReader::Status::Ok) {
        std::vector<Frame> more;
        const std::uint8_t good[] = {0xEF, 0xCD, 0xAB, 0x89, 4, 0, 0, 0, 1, 2, 3, 4};
        if (whole.feed(good, sizeof good, more) != sa || !more.empty()) kuv::fuzz::fail("read on after a failure");
    }

    // Whole values written again read back as the same frames.
    std::vector<std::uint8_t> again;
    std::vector<Frame> expected;
    for (const Frame& f : a) {
        if (f.payload.size() % 4) continue;
        std::vector<float> v(f.payload.size() / 4);
        if (decodeValues(f, v.data(), v.size()) != v.size()) kuv::fuzz::fail("values of a payload lost");
        encodeFrame(v.data(), v.size(), again);
        expected.push_back(f);
    }
    FrameReader back(limit);
    std::vector<Frame> c;
    if (back.feed(again.data(), again.size(), c) != FrameReader::Status::Ok || c.size() != expected.size())
        kuv::fuzz::fail("frames written again do not read");
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i].payload != expected[i].payload) kuv::fuzz::fail("a frame written again reads otherwise");
    return 0;
}
