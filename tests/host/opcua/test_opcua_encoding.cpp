// The OPC UA binary encoding against byte fixtures encoded by node-opcua
// (make_fixtures.js): every built-in type, node id forms, data values,
// diagnostics, the requests the client sends and the responses it reads; and
// the refusal of truncated, oversized, unknown and too deeply nested input,
// and of chunks that break the transport's limits.
#include <opcua/UaServices.h>
#include <opcua/UaTransport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv::ua;

namespace {

// Takes two hex digits a step, so "02fb" gives the bytes 0x02 and 0xfb. The loop tests both
// characters before it uses them, so a single digit left at the end is dropped. std::stoi throws
// on a pair that does not start with a hex digit.
std::string bytes(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(char(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// The reverse of bytes(), in lower case. Results are compared with the fixtures as text, so a
// fixture that is encoded again has to be written in lower case too.
std::string hexOf(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char a byte such as 0xfb would shift to a negative
    // index into digits.
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// 2024-01-02 03:04:05 UTC
const std::int64_t kDate = dateTimeFromUnixSeconds(1704164645.0);

// One value in both forms: the hex is the complete variant, type byte included, and value is what
// it must decode to and be encoded from.
struct VariantCase {
    const char* name;
    const char* hex;
    Variant value;
};

// The first three fields travel little-endian and the last eight bytes as they stand, so
// 0x72962B91 is 912b9672 in the fixtures while 8D28B404DC7DAF63 keeps its order.
Guid guid() {
    return {0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
}

std::vector<VariantCase> scalarVariants() {
    LocalizedText text;
    text.locale = Text("ru");
    text.text = Text("Текст");
    return {
        {"Boolean", "0101", Variant(BuiltIn::Boolean, true)},
        {"SByte", "02fb", Variant(BuiltIn::SByte, std::int8_t(-5))},
        {"Byte", "03c8", Variant(BuiltIn::Byte, std::uint8_t(200))},
        {"Int16", "042efb", Variant(BuiltIn::Int16, std::int16_t(-1234))},
        {"UInt16", "0531d4", Variant(BuiltIn::UInt16, std::uint16_t(54321))},
        {"Int32", "066079feff", Variant(BuiltIn::Int32, std::int32_t(-100000))},
        {"UInt32", "0700286bee", Variant(BuiltIn::UInt32, std::uint32_t(4000000000u))},
        {"Int64", "08feffffffffffffff", Variant(BuiltIn::Int64, std::int64_t(-2))},
        {"UInt64", "0900f2052a01000000", Variant(BuiltIn::UInt64, std::uint64_t(5000000000ull))},
        {"Float", "0a0000c03f", Variant(BuiltIn::Float, 1.5f)},
        {"Double", "0b0000000000000240", Variant(BuiltIn::Double, 2.25)},
        {"String", "0c0a000000d09dd0b0d181d0bed181", Variant(BuiltIn::String, Text("Насос"))},
        {"DateTime", "0d80c04858283dda01", Variant(BuiltIn::DateTime, kDate)},
        {"Guid", "0e912b967275fae64a8d28b404dc7daf63", Variant(BuiltIn::Guid, guid())},
        {"ByteString", "0f03000000010203", Variant(BuiltIn::ByteString, Text(std::string("\x01\x02\x03")))},
        {"XmlElement", "10040000003c612f3e", Variant(BuiltIn::XmlElement, Text("<a/>"))},
        {"NodeId", "110301000400000050756d70", Variant(BuiltIn::NodeId, NodeId::String(1, "Pump"))},
        {"StatusCode", "1300003480", Variant(BuiltIn::StatusCode, std::uint32_t(0x80340000))},
        {"QualifiedName", "1402000100000051", Variant(BuiltIn::QualifiedName, QualifiedName{2, Text("Q")})},
        {"LocalizedText", "15030200000072750a000000d0a2d0b5d0bad181d182", Variant(BuiltIn::LocalizedText, text)},
        {"NullString", "0cffffffff", Variant(BuiltIn::String, Text())},
    };
}

struct Fixture {
    const char* name;
    const char* hex;
};

// Every fixture: its prefixes are all refused.
const Fixture kAllFixtures[] = {
    {"Boolean", "0101"},
    {"SByte", "02fb"},
    {"Byte", "03c8"},
    {"Int16", "042efb"},
    {"UInt16", "0531d4"},
    {"Int32", "066079feff"},
    {"UInt32", "0700286bee"},
    {"Int64", "08feffffffffffffff"},
    {"UInt64", "0900f2052a01000000"},
    {"Float", "0a0000c03f"},
    {"Double", "0b0000000000000240"},
    {"String", "0c0a000000d09dd0b0d181d0bed181"},
    {"DateTime", "0d80c04858283dda01"},
    {"Guid", "0e912b967275fae64a8d28b404dc7daf63"},
    {"ByteString", "0f03000000010203"},
    {"XmlElement", "10040000003c612f3e"},
    {"NodeId", "110301000400000050756d70"},
    {"StatusCode", "1300003480"},
    {"QualifiedName", "1402000100000051"},
    {"LocalizedText", "15030200000072750a000000d0a2d0b5d0bad181d182"},
    {"NullString", "0cffffffff"},
    {"DoubleArray", "8b03000000000000000000f03f00000000000000400000000000000840"},
    {"Int32Matrix", "c60400000001000000020000000300000004000000020000000200000002000000"},
    {"StringArray", "8c030000000100000061ffffffff020000006263"},
    {"ns=0;i=5", "0005"},
    {"ns=1;i=1001", "0101e903"},
    {"ns=300;i=70000", "022c0170110100"},
    {"ns=1;s=Насос", "0301000a000000d09dd0b0d181d0bed181"},
    {"ns=2;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", "040200912b967275fae64a8d28b404dc7daf63"},
    {"ns=3;b=AQID", "05030003000000010203"},
    {"expanded", "c20000e90300000500000075726e3a7805000000"},
    {"DataValueAll", "3f06070000000000924080c04858283dda0101000057e158283dda010200"},
    {"DataValueEmpty", "00"},
    {"DiagnosticInfo", "7f01000000020000000300000004000000040000006d6f726500000a801005000000696e6e6572"},
    {"ReadRequest", "010077020100921080c04858283dda0105000000000000000000000088130000000000000000000000000002000000020000000100d2080d000000ffffffff0000ffffffff03010005000000496e7431360d000000ffffffff0000ffffffff"},
    {"WriteRequest", "0100a1020100921080c04858283dda01050000000000000000000000881300000000000100000003010005000000496e7431360d000000ffffffff01040200"},
    {"CreateSubscriptionRequest", "010013030100921080c04858283dda01050000000000000000000000881300000000000000000000407f4010270000010000000a0000000100"},
    {"CreateMonitoredItemsRequest", "0100ef020100921080c04858283dda01050000000000000000000000881300000000000300000002000000010000000101ee030d000000ffffffff0000ffffffff02000000090000000000000000406f400000000100000001"},
    {"PublishRequest", "01003a030100921080c04858283dda0105000000000000000000000088130000000000010000000300000011000000"},
    {"DeleteSubscriptionsRequest", "01004f030100921080c04858283dda01050000000000000000000000881300000000000100000003000000"},
    {"CloseSessionRequest", "0100d9010100921080c04858283dda010500000000000000000000008813000000000001"},
    {"OpenSecureChannelRequest", "0100be01000080c04858283dda010500000000000000000000008813000000000000000000000000000100000000000000c0270900"},
    {"ActivateSessionRequest", "0100d3010100921080c04858283dda0105000000000000000000000088130000000000ffffffffffffffff000000000000000001004101010d00000009000000616e6f6e796d6f7573ffffffffffffffff"},
    {"Hello", "48454c463b00000000000000ffff0000ffff000000000001001000001b0000006f70632e7463703a2f2f3132372e302e302e313a343834302f5541"},
    {"ReadResponse", "01007a0280c04858283dda01050000000000000010040000006469616701000000030000006f6e6500000002000000050b000000000000044080c04858283dda01020000348000000000"},
    {"PublishResponse", "01003d0380c04858283dda01050000000000000010040000006469616701000000030000006f6e65000000030000000100000011000000011100000080c04858283dda0102000000010034030105000000000000000001002b03011e000000020000000900000001062a0000000a000000010c02000000cea900000000010000000000000000000000"},
    {"ServiceFault", "01008d0180c04858283dda01050000000000258010040000006469616701000000030000006f6e65000000"},
};

// Decodes a fixture as what its name says; true when the decoder took it whole.
bool decodeAs(const std::string& name, const std::string& data) {
    // Used by the branches that read a single value; the response branches hand the bytes to
    // decodeResponse instead. The names are tested from special to general, and one that matches
    // nothing here is read as a variant.
    Decoder d(data);
    if (name.rfind("ns=", 0) == 0) {
        NodeId n;
        // A successful read is not enough: left() must be 0, so a decoder that stops short of the
        // end counts as a failure.
        return d.readNodeId(n) && d.left() == 0;
    }
    if (name == "expanded") {
        ExpandedNodeId n;
        return d.readExpandedNodeId(n) && d.left() == 0;
    }
    // The prefix covers both DataValueAll and DataValueEmpty.
    if (name.rfind("DataValue", 0) == 0) {
        DataValue v;
        return d.readDataValue(v) && d.left() == 0;
    }
    if (name == "DiagnosticInfo") return d.skipDiagnosticInfo() && d.left() == 0;
    // Looks at the message header alone. The size test comes first because the header takes 8
    // bytes. Its size field counts the whole message, header included: 3b000000 is 59, made of 8
    // header bytes, five 4-byte numbers, a 4-byte length and 27 bytes of url.
    if (name == "Hello") return data.size() >= 8 && parseMessageHeader(reinterpret_cast<const std::uint8_t*>(data.data())).size == data.size();
    if (name == "ReadResponse") {
        ReadResponse r;
        return decodeResponse(data, r) == Decoded::Ok;
    }
    if (name == "PublishResponse") {
        PublishResponse r;
        return decodeResponse(data, r) == Decoded::Ok;
    }
    if (name == "ServiceFault") {
        ReadResponse r;
        // Here Fault is the success: the bytes were read whole and recognised as a fault. A cut
        // one must come back as something else.
        return decodeResponse(data, r) == Decoded::Fault;
    }
    // True for whatever bytes are given, so callers must not expect a cut request to be refused
    // here.
    if (name.find("Request") != std::string::npos) return true;   // ours to send, compared byte for byte
    Variant v;
    return d.readVariant(v) && d.left() == 0;
}

// The values behind the request fixtures; a change to one of them breaks the byte comparisons. The
// token 4242 is 0x1092 and appears as 01009210, the handle 5 as 05000000 and the timeout 5000 as
// 88130000.
RequestHeader fixtureHeader() {
    RequestHeader h;
    h.authenticationToken = NodeId::Numeric(0, 4242);
    h.timestamp = kDate;
    h.requestHandle = 5;
    h.timeoutHint = 5000;
    return h;
}

const char* fixture(const char* name) {
    for (const Fixture& f : kAllFixtures)
        if (std::string(f.name) == name) return f.hex;
    // A fatal assertion needs a function returning void, so an unknown name is recorded as a
    // failure and the caller goes on with a string that can still be read.
    ADD_FAILURE() << "no fixture " << name;
    return "";
}

} // namespace

TEST(UaEncoding, EveryScalarTypeDecodesAndEncodesAsTheFixture) {
    for (const VariantCase& c : scalarVariants()) {
        SCOPED_TRACE(c.name);
        const std::string data = bytes(c.hex);
        Decoder d(data);
        Variant v;
        ASSERT_TRUE(d.readVariant(v)) << d.error();
        EXPECT_EQ(d.left(), 0u);
        EXPECT_TRUE(v == c.value);
        Encoder e;
        // Encodes the expected value and not the decoded v, so a mistake in the decoder cannot be
        // cancelled by the same mistake in the encoder.
        e.writeVariant(c.value);
        EXPECT_EQ(hexOf(e.bytes()), c.hex);
    }
}

// Arrays are checked by their type, length and dimensions, and by where the decoder stands
// afterwards; their elements are not looked at.
TEST(UaEncoding, ArraysAreSkippedAndMarked) {
    struct Case {
        const char* name;
        BuiltIn type;
        std::int32_t length;
        std::vector<std::int32_t> dimensions;
    };
    // The type byte carries flags above the built-in type: 8b is 0x80 (array) plus 11 for Double,
    // and c6 adds 0x40 for dimensions to 6 for Int32. The matrix has four elements, then a count
    // of two dimensions, 2 and 2. In the string array the middle element is null (length -1) and
    // still counts towards the 3.
    for (const Case& c : {Case{"DoubleArray", BuiltIn::Double, 3, {}}, Case{"Int32Matrix", BuiltIn::Int32, 4, {2, 2}},
                          Case{"StringArray", BuiltIn::String, 3, {}}}) {
        SCOPED_TRACE(c.name);
        const std::string data = bytes(fixture(c.name)) + "\x01";   // a byte after it stays
        Decoder d(data);
        Variant v;
        ASSERT_TRUE(d.readVariant(v)) << d.error();
        // Exactly the appended byte remains: skipping too little would leave more, too much would
        // leave none or fail.
        EXPECT_EQ(d.left(), 1u);
        EXPECT_TRUE(v.array);
        EXPECT_FALSE(v.isScalar());
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.arrayLength, c.length);
        EXPECT_EQ(v.dimensions, c.dimensions);
    }
}

TEST(UaEncoding, NodeIdsInEveryForm) {
    // The Guid and opaque forms are put together field by field: kind says which of the value
    // fields counts.
    NodeId guidNode;
    guidNode.ns = 2;
    guidNode.kind = NodeId::Kind::Guid;
    guidNode.guid = guid();
    NodeId opaque;
    opaque.ns = 3;
    opaque.kind = NodeId::Kind::Opaque;
    opaque.bytes = std::string("\x01\x02\x03");
    const std::pair<const char*, NodeId> cases[] = {
        {"ns=0;i=5", NodeId::Numeric(0, 5)},           // two bytes
        {"ns=1;i=1001", NodeId::Numeric(1, 1001)},     // four bytes
        {"ns=300;i=70000", NodeId::Numeric(300, 70000)},
        {"ns=1;s=Насос", NodeId::String(1, "Насос")},
        {"ns=2;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", guidNode},
        {"ns=3;b=AQID", opaque},
    };
    for (const auto& [name, node] : cases) {
        SCOPED_TRACE(name);
        const std::string data = bytes(fixture(name));
        Decoder d(data);
        NodeId n;
        ASSERT_TRUE(d.readNodeId(n)) << d.error();
        EXPECT_TRUE(n == node);
        Encoder e;
        // The encoder has to choose the same form as the fixture. The id 5 in namespace 0 fits the
        // two-byte form, 0005. 1001 in namespace 1 needs the four-byte form, 0101e903. Namespace
        // 300 does not fit that form's single namespace byte, nor 70000 its 16-bit id, so the full
        // numeric form 022c0170110100 follows.
        e.writeNodeId(node);
        EXPECT_EQ(hexOf(e.bytes()), fixture(name));
    }
    // The expanded form with a namespace uri and a server index.
    const std::string data = bytes(fixture("expanded"));
    // The first byte, c2, is the numeric form 2 with the flags 0x80 for a namespace uri and 0x40
    // for a server index; both follow after the node id.
    Decoder d(data);
    ExpandedNodeId x;
    ASSERT_TRUE(d.readExpandedNodeId(x)) << d.error();
    EXPECT_TRUE(x.node == NodeId::Numeric(0, 1001));
    EXPECT_EQ(x.namespaceUri, Text("urn:x"));
    EXPECT_EQ(x.serverIndex, 5u);
    Encoder e;
    e.writeExpandedNodeId(x);
    // Compared by value after a second decoding, not by bytes: the fixture spells 1001 in the full
    // numeric form, and a shorter form for the same id exists.
    Decoder again(e.bytes());
    ExpandedNodeId y;
    ASSERT_TRUE(again.readExpandedNodeId(y));
    EXPECT_TRUE(y == x);
    EXPECT_TRUE(NodeId().isNull());
    // Namespace 0 alone does not make an id null; the identifier counts too.
    EXPECT_FALSE(NodeId::Numeric(0, 1).isNull());
}

TEST(UaEncoding, DataValuesWithEveryFieldAndDiagnostics) {
    const std::string data = bytes(fixture("DataValueAll"));
    Decoder d(data);
    DataValue v;
    // The mask 3f sets six bits, one per field: value, status, source time, server time and the
    // picoseconds of both. On the wire each picoseconds field comes right after its own timestamp,
    // which the distinct values 1 and 2 below would show if they were swapped.
    ASSERT_TRUE(d.readDataValue(v)) << d.error();
    ASSERT_TRUE(v.value);
    EXPECT_TRUE(*v.value == Variant(BuiltIn::Int32, std::int32_t(7)));
    EXPECT_EQ(v.statusCode(), 0x40920000u);   // uncertain
    // The top two bits of a status give its severity: 00 good, 01 uncertain, 10 bad. 0x40920000
    // starts with 01, so it is neither good nor bad, and code that tests only one of the two must
    // not infer the other.
    EXPECT_FALSE(status::isGood(v.statusCode()));
    EXPECT_FALSE(status::isBad(v.statusCode()));
    EXPECT_EQ(v.sourceTimestamp, kDate);
    // Times count in units of 100 ns, so 10000000 is one second later.
    EXPECT_EQ(v.serverTimestamp, kDate + 10000000);
    EXPECT_EQ(v.sourcePicoseconds, 1);
    EXPECT_EQ(v.serverPicoseconds, 2);
    Encoder e;
    e.writeDataValue(v);
    EXPECT_EQ(hexOf(e.bytes()), fixture("DataValueAll"));
    // Nothing set: no value, a good status.
    const std::string emptyValue = bytes(fixture("DataValueEmpty"));
    Decoder empty(emptyValue);
    DataValue none;
    ASSERT_TRUE(empty.readDataValue(none));
    EXPECT_FALSE(none.value);
    // A status missing from the bytes reads as Good, so callers need not tell it from one that was
    // sent.
    EXPECT_EQ(none.statusCode(), status::Good);
    // A data value inside a variant.
    Encoder nested;
    // The variant holds a data value through a shared pointer to const, and get() below asks for
    // exactly that type.
    nested.writeVariant(Variant(BuiltIn::DataValue, std::shared_ptr<const DataValue>(std::make_shared<DataValue>(v))));
    Decoder back(nested.bytes());
    Variant inner;
    ASSERT_TRUE(back.readVariant(inner));
    ASSERT_TRUE(inner.get<std::shared_ptr<const DataValue>>());
    // The first star reaches the shared pointer, the second the data value. The comparison is by
    // content, since decoding made a new object.
    EXPECT_TRUE(**inner.get<std::shared_ptr<const DataValue>>() == v);
    // Diagnostics (with an inner one) are skipped whole.
    const std::string diagnostics = bytes(fixture("DiagnosticInfo")) + "\x07";
    Decoder skip(diagnostics);
    // The mask 7f announces all seven fields, the last an inner diagnostic with its own mask, 10,
    // and one string. The skipper has to descend into it to find the end; the byte 07 behind it
    // must remain.
    ASSERT_TRUE(skip.skipDiagnosticInfo()) << skip.error();
    EXPECT_EQ(skip.left(), 1u);
}

TEST(UaEncoding, RequestsAreTheBytesTheServerExpects) {
    const RequestHeader h = fixtureHeader();
    // 2258 is 0x08d2 and fits the four-byte node id form, 0100d208. The string node next to it
    // makes the same request cover a second form.
    ReadValueId now{NodeId::Numeric(0, 2258), kAttributeValue};
    ReadValueId int16{NodeId::String(1, "Int16"), kAttributeValue};
    WriteValue write;
    write.node = NodeId::String(1, "Int16");
    // Only the value is set, so the data value is written with the mask 01 and neither status nor
    // times.
    write.value.value = Variant(BuiltIn::Int16, std::int16_t(2));
    // Fields left unset here reach the bytes with their defaults: the fixture holds a sampling
    // interval of 250.0 and a queue size of 1. Changing a default in the type therefore fails this
    // test, as it does for SubscriptionParameters() with its interval of 500.0.
    MonitoredItemRequest item;
    item.item.node = NodeId::Numeric(1, 1006);
    item.clientHandle = 9;
    RequestHeader open = h;
    // A channel is opened before there is a session, so its token is the null node id, written as
    // 0000.
    open.authenticationToken = NodeId();
    const std::pair<const char*, std::string> cases[] = {
        {"ReadRequest", encodeRead(h, {now, int16})},
        {"WriteRequest", encodeWrite(h, {write})},
        {"CreateSubscriptionRequest", encodeCreateSubscription(h, SubscriptionParameters())},
        {"CreateMonitoredItemsRequest", encodeCreateMonitoredItems(h, 3, {item})},
        {"PublishRequest", encodePublish(h, {{3, 17}})},
        {"DeleteSubscriptionsRequest", encodeDeleteSubscriptions(h, {3})},
        {"CloseSessionRequest", encodeCloseSession(h, true)},
        {"OpenSecureChannelRequest", encodeOpenSecureChannel(open, false, 600000)},
        {"ActivateSessionRequest", encodeActivateSession(h, "anonymous")},
        {"Hello", encodeHello(Limits{0, 65535, 65535, 16u << 20, 4096}, "opc.tcp://127.0.0.1:4840/UA")},
    };
    for (const auto& [name, encoded] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hexOf(encoded), fixture(name));
    }
}

TEST(UaEncoding, ResponsesDecodeWithTheirResults) {
    ReadResponse read;
    ASSERT_EQ(decodeResponse(bytes(fixture("ReadResponse")), read), Decoded::Ok);
    EXPECT_EQ(read.header.requestHandle, 5u);
    EXPECT_EQ(read.header.timestamp, kDate);
    // Fatal, because the lines below index the results.
    ASSERT_EQ(read.results.size(), 2u);
    ASSERT_TRUE(read.results[0].value);
    EXPECT_TRUE(*read.results[0].value == Variant(BuiltIn::Double, 2.5));
    EXPECT_EQ(read.results[0].sourceTimestamp, kDate);
    // The second result has the mask 02, a status and nothing else; it must come out without a
    // value and not as a failed response.
    EXPECT_FALSE(read.results[1].value);
    EXPECT_EQ(read.results[1].statusCode(), 0x80340000u);

    PublishResponse publish;
    ASSERT_EQ(decodeResponse(bytes(fixture("PublishResponse")), publish), Decoded::Ok);
    EXPECT_EQ(publish.subscriptionId, 3u);
    EXPECT_EQ(publish.availableSequenceNumbers, std::vector<std::uint32_t>{17});
    EXPECT_TRUE(publish.moreNotifications);
    EXPECT_EQ(publish.sequenceNumber, 17u);
    // The two counts of 2 here are different things: this one counts notification blocks,
    // dataChanges counts the items inside the data change block. The status change comes first in
    // the bytes, so it has to be passed over by its stated length of 5 before the data changes can
    // be found.
    EXPECT_EQ(publish.notificationCount, 2u);   // the status change is counted, not decoded
    ASSERT_EQ(publish.dataChanges.size(), 2u);
    EXPECT_EQ(publish.dataChanges[0].clientHandle, 9u);
    EXPECT_TRUE(*publish.dataChanges[0].value.value == Variant(BuiltIn::Int32, std::int32_t(42)));
    EXPECT_EQ(publish.dataChanges[1].clientHandle, 10u);
    EXPECT_TRUE(*publish.dataChanges[1].value.value == Variant(BuiltIn::String, Text("Ω")));
    EXPECT_EQ(publish.results, std::vector<std::uint32_t>{0});

    // A fault in place of any response, and a response of another service.
    for (const char* name : {"ServiceFault"}) {
        ReadResponse r;
        EXPECT_EQ(decodeResponse(bytes(fixture(name)), r), Decoded::Fault);
        // A fault still fills in the response header, which is where the caller finds the reason.
        EXPECT_EQ(r.header.serviceResult, status::BadSessionIdInvalid);
        PublishResponse p;
        // The fault carries its own type id, so it is recognised whichever response was awaited.
        EXPECT_EQ(decodeResponse(bytes(fixture(name)), p), Decoded::Fault);
    }
    CreateSubscriptionResponse other;
    // A well-formed body with another type id is Wrong, distinct from a fault and from broken
    // bytes.
    EXPECT_EQ(decodeResponse(bytes(fixture("ReadResponse")), other), Decoded::Wrong);
    std::uint32_t id = 0;
    ASSERT_TRUE(bodyTypeId(bytes(fixture("PublishResponse")), id));
    EXPECT_EQ(id, encoding::PublishResponse);
}

TEST(UaEncoding, TruncatedInputIsRefusedAtEveryLength) {
    for (const Fixture& f : kAllFixtures) {
        const std::string data = bytes(f.hex);
        SCOPED_TRACE(f.name);
        // The whole fixture must decode first; otherwise the refusals of its prefixes would prove
        // nothing.
        ASSERT_TRUE(decodeAs(f.name, data));
        // decodeAs accepts any bytes for a request, so its prefixes would not be refused.
        if (std::string(f.name).find("Request") != std::string::npos || std::string(f.name) == "Hello") continue;
        // Starts with no bytes at all and ends one byte short. For DataValueEmpty, a single byte,
        // only the empty input is tried.
        for (std::size_t n = 0; n < data.size(); ++n)
            EXPECT_FALSE(decodeAs(f.name, data.substr(0, n))) << "length " << n;
    }
}

TEST(UaEncoding, OversizedUnknownAndDeepInputIsRefused) {
    struct Case {
        const char* what;
        std::string data;
    };
    std::string deep;
    // In each round 17 is the type DataValue and 01 the mask for a value alone. An Int32 closes
    // the 40 rounds, so the nesting is the only thing to refuse.
    for (int i = 0; i < 40; ++i) deep += "\x17\x01";   // a variant holding a data value holding a variant ...
    deep += "\x06\x01\x00\x00\x00";
    // The mask 40 says that only an inner diagnostic follows, so each byte opens one more level.
    std::string deepDiagnostics(40, '\x40');
    // Appended as a character: the literal "\0" would be taken for an empty string and add
    // nothing.
    deepDiagnostics += '\0';
    // Each entry breaks one rule. In the first, a string claims 0x10, or 16, bytes and has 3. The
    // length feffffff is -2, while -1 would be a valid null string. Null elements take no bytes,
    // so the message size could not bound the length of such an array. 1a is 26, one above the
    // last built-in type, 25.
    const Case variants[] = {
        {"a string longer than the message", bytes("0c10000000") + "abc"},
        {"a string of 2 GiB", bytes("0cffffff7f")},
        {"a negative length", bytes("0cfeffffff")},
        {"an array longer than the message", bytes("8b0000100000000000")},
        {"a negative array length", bytes("86feffffff")},
        {"an array of null values", bytes("8001000000")},
        {"a type beyond the built-in ones", bytes("1a00")},
        {"dimensions without an array", bytes("4600000000")},
        {"a variant as a scalar", bytes("1800")},
        {"unknown data value bits", bytes("1740")},
        {"unknown localized text bits", bytes("1504")},
        {"unknown node id form", bytes("1106")},
        {"expanded flags in a node id", bytes("1182")},
        {"an unknown extension object body", bytes("16000003")},
        {"nesting deeper than the limit", deep},
        {"dimensions longer than the message", bytes("c6000000000a000000")},
    };
    for (const Case& c : variants) {
        SCOPED_TRACE(c.what);
        Decoder d(c.data);
        Variant v;
        EXPECT_FALSE(d.readVariant(v));
        EXPECT_FALSE(d.ok());
        EXPECT_STRNE(d.error(), "");
        // The first failure sticks.
        std::uint8_t b = 0;
        // Even where bytes remain, a decoder that has failed gives no more, so callers may read
        // several fields and check once at the end.
        EXPECT_FALSE(d.readU8(b));
    }
    Decoder d(deepDiagnostics);
    EXPECT_FALSE(d.skipDiagnosticInfo());
    // The limits given by the caller.
    DecodeLimits small;
    small.maxStringLength = 2;
    small.maxArrayLength = 2;
    // A string of 3 bytes and an array of 3 booleans, each one above the limit of 2, although
    // their bytes are all there. The short array has exactly 2, which the limit still allows.
    const std::string longText = bytes("0c03000000616263"), longArray = bytes("8103000000010101"),
                      shortArray = bytes("8102000000010101");
    Decoder text(longText, small);
    Variant v;
    EXPECT_FALSE(text.readVariant(v));
    Decoder array(longArray, small);
    EXPECT_FALSE(array.readVariant(v));
    // The same within the limits.
    Decoder fine(shortArray, small);
    EXPECT_TRUE(fine.readVariant(v));
}

TEST(UaTransport, ChunksAreSplitAndJoinedWithinTheLimits) {
    ChunkWriter w;
    w.channelId = 7;
    w.tokenId = 9;
    // Bounds a whole chunk, headers included. These take 24 bytes, which leaves 8168 for the body;
    // two chunks hold 16336 of the 20000 bytes, so a third is needed.
    w.peer.receiveBufferSize = 8192;
    std::string body(20000, '\0');
    // 31 is odd, so the pattern repeats only after 256 bytes, and parts joined in the wrong order
    // would show.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 31);
    const std::vector<std::string> chunks = w.message(MessageType::Message, 42, body);
    ASSERT_EQ(chunks.size(), 3u);
    ChunkAssembler a(Limits{0, 65535, 65535, 1u << 20, 16});
    SecureChunk whole;
    std::uint32_t expectedSequence = 1;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].size(), 8192u);
        SecureChunk c;
        std::string why;
        ASSERT_TRUE(parseSecureChunk(chunks[i], c, &why)) << why;
        // F marks the final chunk of a message, C one with more to follow.
        EXPECT_EQ(c.chunk, i + 1 == chunks.size() ? 'F' : 'C');
        EXPECT_EQ(c.channelId, 7u);
        EXPECT_EQ(c.tokenId, 9u);
        EXPECT_EQ(c.requestId, 42u);
        // Sequence numbers belong to the writer and run on from chunk to chunk, starting at 1,
        // while the request id stays the same for the message.
        EXPECT_EQ(c.sequenceNumber, expectedSequence++);
        // The chunk is moved in; whole is read only once the result is Complete.
        const auto r = a.add(std::move(c), &whole);
        EXPECT_EQ(r, i + 1 == chunks.size() ? ChunkAssembler::Result::Complete : ChunkAssembler::Result::Partial);
    }
    EXPECT_EQ(whole.body, body);
    EXPECT_EQ(a.pending(), 0u);
    // The peer's message size and chunk count are kept.
    w.peer.maxChunkCount = 2;
    // The body needs three chunks and the peer takes two. An empty result means that nothing is to
    // be sent, not even the first chunks.
    EXPECT_TRUE(w.message(MessageType::Message, 43, body).empty());
    // Zero means no limit. It is put back so that the next refusal can come from the message size
    // alone, 20000 against 10000.
    w.peer.maxChunkCount = 0;
    w.peer.maxMessageSize = 10000;
    EXPECT_TRUE(w.message(MessageType::Message, 44, body).empty());
    // Ours: a message above our size or chunk count ends that message.
    ChunkAssembler tight(Limits{0, 65535, 65535, 10000, 0});
    // The peer's limit must go first, or the writer would refuse the message and the assembler
    // would get no chunk.
    w.peer.maxMessageSize = 0;
    std::vector<std::string> big = w.message(MessageType::Message, 45, body);
    ChunkAssembler::Result last = ChunkAssembler::Result::Partial;
    for (std::string& chunk : big) {
        SecureChunk c;
        ASSERT_TRUE(parseSecureChunk(chunk, c, nullptr));
        last = tight.add(std::move(c), &whole);
        // Stops at the first result other than Partial, so last holds the answer to the chunk that
        // passed the limit.
        if (last != ChunkAssembler::Result::Partial) break;
    }
    EXPECT_EQ(last, ChunkAssembler::Result::TooLarge);
    ChunkAssembler few(Limits{0, 65535, 65535, 0, 2});
    for (std::string& chunk : w.message(MessageType::Message, 46, body)) {
        SecureChunk c;
        ASSERT_TRUE(parseSecureChunk(chunk, c, nullptr));
        // No early stop is needed: the limit is two chunks, and the third, which breaks it, is
        // also the last.
        last = few.add(std::move(c), &whole);
    }
    EXPECT_EQ(last, ChunkAssembler::Result::TooLarge);
    // Only a few messages may be under way in parts at once, however small.
    ChunkAssembler many;
    ChunkAssembler::Result r = ChunkAssembler::Result::Partial;
    for (std::uint32_t id = 1; id <= ChunkAssembler::kMaxPartialMessages + 1; ++id) {
        SecureChunk c;
        c.chunk = 'C';
        // A new request id each time starts another message, and the C above keeps it unfinished.
        // The one past kMaxPartialMessages is refused though the chunks have no body.
        c.requestId = id;
        r = many.add(std::move(c), &whole);
        if (id <= ChunkAssembler::kMaxPartialMessages) EXPECT_EQ(r, ChunkAssembler::Result::Partial);
    }
    EXPECT_EQ(r, ChunkAssembler::Result::TooLarge);
}

TEST(UaTransport, AbortedAndMalformedChunks) {
    ChunkWriter w;
    w.channelId = 1;
    w.peer.receiveBufferSize = 8192;
    const std::string body(10000, 'x');
    // 10000 bytes make two chunks: the first starts the message that is aborted below, the second
    // serves as the valid chunk to spoil.
    std::vector<std::string> chunks = w.message(MessageType::Message, 5, body);
    ChunkAssembler a;
    SecureChunk c, whole;
    ASSERT_TRUE(parseSecureChunk(chunks[0], c, nullptr));
    EXPECT_EQ(a.add(std::move(c), &whole), ChunkAssembler::Result::Partial);
    // An abort chunk ends the message with its code.
    Encoder abort;
    abort.writeBytes("MSGA", 4);
    // A placeholder for the size, filled in once the length is known.
    abort.writeU32(0);
    abort.writeU32(1);
    abort.writeU32(0);
    abort.writeU32(99);
    // The request id of the message begun above; the abort finds what it ends by this number.
    abort.writeU32(5);
    abort.writeU32(status::BadTimeout);
    abort.writeString("slow");
    std::string abortChunk = abort.take();
    // The size is little-endian at offset 4. The chunk has 36 bytes (24 of headers, 4 of status, 8
    // of string), so the lowest byte is enough and the other three stay zero.
    abortChunk[4] = char(abortChunk.size());
    ASSERT_TRUE(parseSecureChunk(abortChunk, c, nullptr));
    std::uint32_t code = 0;
    EXPECT_EQ(a.add(std::move(c), &whole, &code), ChunkAssembler::Result::Aborted);
    EXPECT_EQ(code, status::BadTimeout);
    // The part already received is dropped with the abort and does not go on counting as pending.
    EXPECT_EQ(a.pending(), 0u);
    // Chunks that are not ones.
    const std::string good = chunks[1];
    std::string why;
    // 20 bytes are fewer than the 24 of the headers, and fewer than the size the chunk states.
    EXPECT_FALSE(parseSecureChunk(good.substr(0, 20), c, &why));
    std::string wrongSize = good;
    // The stated size must equal the bytes given; one off is refused.
    wrongSize[4] = char(wrongSize[4] + 1);
    EXPECT_FALSE(parseSecureChunk(wrongSize, c, &why));
    std::string wrongType = good;
    wrongType[3] = 'X';
    EXPECT_FALSE(parseSecureChunk(wrongType, c, &why));
    std::string hello = good;
    // HEL is a message type of the transport, but it has no secure channel headers, so it is not
    // accepted as a secure chunk.
    hello.replace(0, 3, "HEL");
    EXPECT_FALSE(parseSecureChunk(hello, c, &why));
    EXPECT_FALSE(why.empty());
    // A channel opening of policy None goes whole in one chunk.
    const std::vector<std::string> open = w.open(3, encodeOpenSecureChannel(fixtureHeader(), false, 600000));
    ASSERT_EQ(open.size(), 1u);
    ASSERT_TRUE(parseSecureChunk(open[0], c, &why)) << why;
    EXPECT_EQ(c.type, MessageType::Open);
    // An opening chunk names its security policy where an ordinary message has the token id.
    EXPECT_EQ(c.policyUri, kSecurityPolicyNoneUri);
    EXPECT_EQ(c.requestId, 3u);
    std::uint32_t type = 0;
    ASSERT_TRUE(bodyTypeId(c.body, type));
    EXPECT_EQ(type, encoding::OpenSecureChannelRequest);
}

