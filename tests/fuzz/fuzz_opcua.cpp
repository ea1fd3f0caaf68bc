// The OPC UA client's decoding of what a server sends: the first byte picks
// what the rest is: a stream of UA-TCP chunks (taken apart, joined within small
// limits, each whole message decoded as every response), a Variant or a
// DataValue (whose canonical encoding must decode and encode to the same
// bytes), or the body of one response.
#include "fuzz_support.h"

#include <opcua/UaServices.h>
#include <opcua/UaTransport.h>

#include <string>

using namespace kuv::ua;

namespace {

// The body goes to each decoder whatever type id it carries, so most calls are expected to refuse
// it. A refusal is a normal outcome and its result is dropped; only the counts checked below can
// fail a decode that succeeded.
void decodeEveryResponse(const std::string& body, const DecodeLimits& limits) {
    OpenSecureChannelResponse open;
    decodeResponse(body, open, limits);
    CreateSessionResponse session;
    decodeResponse(body, session, limits);
    GetEndpointsResponse endpoints;
    decodeResponse(body, endpoints, limits);
    ReadResponse read;
    // A result takes at least one byte on the wire, so an accepted body of 10 bytes cannot hold 11
    // results. An array length believed without the bytes behind it would show here.
    if (decodeResponse(body, read, limits) == Decoded::Ok && read.results.size() > body.size())
        kuv::fuzz::fail("more read results than bytes");
    CreateSubscriptionResponse subscription;
    decodeResponse(body, subscription, limits);
    CreateMonitoredItemsResponse items;
    decodeResponse(body, items, limits);
    PublishResponse publish;
    if (decodeResponse(body, publish, limits) == Decoded::Ok && publish.dataChanges.size() > body.size())
        kuv::fuzz::fail("more values than bytes");
    // These replies share one decoder and differ only in the id passed in. The result object is
    // new for each, so nothing carries over from the one before.
    for (std::uint32_t id : {encoding::ActivateSessionResponse, encoding::WriteResponse,
                             encoding::DeleteSubscriptionsResponse, encoding::CloseSessionResponse}) {
        StatusResults r;
        decodeStatusResponse(body, id, r, limits);
    }
    std::uint32_t type = 0;
    bodyTypeId(body, type);
}

// The input need not be canonical, so it is never compared with an encoding. The first encoding is
// the reference: it must decode with no byte left over and encode to itself. Bytes left after the
// value in the input itself are allowed.
template <class T, class Read, class Write>
void roundTrip(const std::string& bytes, Read read, Write write, const char* what) {
    Decoder d(bytes);
    T value{};
    if (!(d.*read)(value)) return;
    Encoder once;
    (once.*write)(value);
    const std::string canonical = once.bytes();
    Decoder again(canonical);
    T back{};
    if (!(again.*read)(back) || again.left() != 0) kuv::fuzz::fail(what, QStringLiteral("its encoding does not decode"));
    Encoder twice;
    (twice.*write)(back);
    // Comparing bytes and not values means a NaN, which is unequal to itself, needs no special
    // case.
    if (twice.bytes() != canonical) kuv::fuzz::fail(what, QStringLiteral("encodes differently the second time"));
}

void chunkStream(const std::string& bytes) {
    // Our limits, small so that the joining limits are reached.
    ChunkAssembler assembler(Limits{0, 65535, 65535, 4096, 4});
    DecodeLimits limits;
    limits.maxStringLength = 4096;
    limits.maxArrayLength = 1024;
    std::size_t at = 0;
    // The subtraction is unsigned and cannot wrap, because at grows only by sizes already checked
    // against what is left.
    while (bytes.size() - at >= kMessageHeaderSize) {
        const MessageHeader h = parseMessageHeader(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
        // A size of 0 would leave at where it is and loop forever. A size of 24 with 20 bytes left
        // would put at past the end and wrap the loop's subtraction to a huge number.
        if (h.size < kMessageHeaderSize || h.size > bytes.size() - at) break;
        const std::string chunk = bytes.substr(at, h.size);
        // Advanced before decoding, so that each continue below goes on with the next chunk.
        at += h.size;
        if (h.type == MessageType::Acknowledge) {
            Limits theirs;
            decodeAcknowledge(chunk.substr(kMessageHeaderSize), theirs);
            continue;
        }
        if (h.type == MessageType::Error) {
            std::uint32_t code = 0;
            std::string reason;
            decodeError(chunk.substr(kMessageHeaderSize), code, reason);
            continue;
        }
        SecureChunk c;
        // A chunk that does not parse is dropped alone; the stream goes on at the next header, and
        // parts already held by the assembler stay.
        if (!parseSecureChunk(chunk, c, nullptr)) continue;
        SecureChunk whole;
        std::uint32_t abortCode = 0;
        const ChunkAssembler::Result r = assembler.add(std::move(c), &whole, &abortCode);
        if (r == ChunkAssembler::Result::Complete) {
            // The 4096 repeats the figure given to the assembler's limits above, so the two have
            // to change together.
            if (whole.body.size() > 4096) kuv::fuzz::fail("a message above the size limit was joined");
            decodeEveryResponse(whole.body, limits);
        }
        // Checked after every add and not only after a joined message, since messages begun and
        // never finished are the ones that pile up.
        if (assembler.pending() > ChunkAssembler::kMaxPartialMessages) kuv::fuzz::fail("too many messages in parts");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // A first byte of 6 gives 6 % 4 = 2, a DataValue. The selector is not part of the payload,
    // which may be empty.
    switch (data[0] % 4) {
    case 0: chunkStream(rest); break;
    case 1: roundTrip<Variant>(rest, &Decoder::readVariant, &Encoder::writeVariant, "a variant"); break;
    case 2: roundTrip<DataValue>(rest, &Decoder::readDataValue, &Encoder::writeDataValue, "a data value"); break;
    case 3: decodeEveryResponse(rest, DecodeLimits()); break;
    }
    return 0;
}
