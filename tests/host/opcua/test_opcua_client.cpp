// The OPC UA client against the node-opcua test server: connection, channel,
// session, reads of every value type, writes confirmed by the server's log,
// subscriptions with publishing, the channel's renewal, a server that goes
// away, refused endpoints, and a wake that ends a blocked connect.
#include "ua_server.h"

#include <test_peers.h>

#include <opcua/UaClient.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kuv;
using namespace kuv::ua;
using kuv::test::UaTestServer;

namespace {

// String id in namespace 1, where the test server keeps its nodes: ns1("Int16") stands for
// ns=1;s=Int16.
NodeId ns1(const char* id) { return NodeId::String(1, id); }

// A started server and a client connected to it. The client is declared last and so destroyed
// first, while the waiter it was given and the server still exist.
struct Connected {
    Waiter waiter;
    UaTestServer server;
    std::unique_ptr<Client> client;
    // False means that the server did not start or the connect failed. The second also records a
    // failure with the client's error text, so a test only has to assert the result.
    bool open(ClientConfig config = {}) {
        if (!server.start()) return false;
        client = std::make_unique<Client>(config, waiter);
        const std::uint32_t code = client->connect(server.endpoint().toStdString());
        EXPECT_EQ(code, status::Good) << client->lastError();
        return code == status::Good;
    }
    // Reads the value attribute of one node. Only a failed service call counts as a failure here;
    // a bad status of the node itself comes back inside the DataValue, as the check of a missing
    // node needs.
    DataValue read(const NodeId& node) {
        std::vector<DataValue> out;
        EXPECT_EQ(client->read({{node, kAttributeValue}}, &out), status::Good) << client->lastError();
        return out.empty() ? DataValue() : out[0];
    }
};

// Pumps the client until pred holds or about timeoutMs of real time pass.
bool pumpUntil(Client& c, const std::function<bool()>& pred, int timeoutMs = 10000) {
    // Measures real time even in a test that steps the steady clock, so the limit holds there as
    // well.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // A lost connection ends the wait early, since no further notification can arrive on it.
        if (t.elapsed() > timeoutMs || !c.isConnected()) return false;
        // Each notification uses up one publish request, so the supply is renewed in every round;
        // without that the deliveries would stop after the first few.
        c.publish();
        // The argument is a point in time, not a duration. Slices of 50 ms let the condition and
        // the limit be looked at in between.
        c.pump(tickCount64() + 50);
    }
    return true;
}

} // namespace

// All values are fetched in a single read, so the results must also come back in the order of the
// request.
TEST(UaClient, ConnectsAndReadsEveryValueType) {
    KUV_REQUIRE_UA_SERVER();
    Connected t;
    ASSERT_TRUE(t.open());
    EXPECT_TRUE(t.client->isConnected());
    EXPECT_NE(t.client->channelId(), 0u);
    struct Case {
        const char* id;
        BuiltIn type;
        Variant::Value value;
    };
    // Several values would change if sign or width were lost: 200 read as a signed byte is -56,
    // 4000000000 read as Int32 is -294967296, and 5000000000 does not fit in 32 bits at all.
    const Case cases[] = {
        {"Boolean", BuiltIn::Boolean, true},
        {"SByte", BuiltIn::SByte, std::int8_t(-5)},
        {"Byte", BuiltIn::Byte, std::uint8_t(200)},
        {"Int16", BuiltIn::Int16, std::int16_t(-1234)},
        {"UInt16", BuiltIn::UInt16, std::uint16_t(54321)},
        {"Int32", BuiltIn::Int32, std::int32_t(-100000)},
        {"UInt32", BuiltIn::UInt32, std::uint32_t(4000000000u)},
        {"Int64", BuiltIn::Int64, std::int64_t(-2)},
        {"UInt64", BuiltIn::UInt64, std::uint64_t(5000000000ull)},
        {"Float", BuiltIn::Float, 1.5f},
        {"Double", BuiltIn::Double, 2.25},
        {"String", BuiltIn::String, Text("Насос")},
        // 2024-01-02 03:04:05 UTC
        {"DateTime", BuiltIn::DateTime, dateTimeFromUnixSeconds(1704164645.0)},
    };
    std::vector<ReadValueId> ids;
    for (const Case& c : cases) ids.push_back({ns1(c.id), kAttributeValue});
    // The server has the same 13 values again under the numeric ids 1001 to 1013, in the order of
    // the table. That makes 26 results, and i % 13 finds the case: result 14 is id 1002 and case
    // 1, SByte.
    for (std::uint32_t i = 0; i < 13; ++i) ids.push_back({NodeId::Numeric(1, 1001 + i), kAttributeValue});
    std::vector<DataValue> values;
    ASSERT_EQ(t.client->read(ids, &values), status::Good) << t.client->lastError();
    ASSERT_EQ(values.size(), 26u);
    for (std::size_t i = 0; i < 26; ++i) {
        const Case& c = cases[i % 13];
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(values[i].value.has_value());
        EXPECT_EQ(values[i].statusCode(), status::Good);
        EXPECT_EQ(values[i].value->type, c.type);
        EXPECT_TRUE(values[i].value->value == c.value);
    }
    // The server's current time and product uri, and the types the client does not take.
    const DataValue now = t.read(NodeId::Numeric(0, 2258));
    ASSERT_TRUE(now.value);
    EXPECT_EQ(now.value->type, BuiltIn::DateTime);
    const DataValue product = t.read(NodeId::Numeric(0, 2262));
    ASSERT_TRUE(product.value);
    EXPECT_EQ(product.value->type, BuiltIn::String);
    const DataValue text = t.read(ns1("LocalizedText"));
    ASSERT_TRUE(text.value);
    EXPECT_EQ(text.value->type, BuiltIn::LocalizedText);
    // An array reports the type of its elements, so only the array flag tells it from a single
    // Double.
    const DataValue array = t.read(ns1("DoubleArray"));
    ASSERT_TRUE(array.value);
    EXPECT_TRUE(array.value->array);
    EXPECT_EQ(array.value->type, BuiltIn::Double);
    EXPECT_EQ(array.value->arrayLength, 3);
    // A node that does not exist: a bad status, the connection stays.
    const DataValue missing = t.read(ns1("NoSuchNode"));
    EXPECT_TRUE(status::isBad(missing.statusCode()));
    EXPECT_TRUE(t.client->isConnected());
    // A host name is looked up (its addresses tried in turn).
    Client byName(ClientConfig(), t.waiter);
    EXPECT_EQ(byName.connect("opc.tcp://localhost:" + std::to_string(t.server.port()) + "/UA/KuvTest"), status::Good)
        << byName.lastError();
    EXPECT_TRUE(byName.isConnected());
}

TEST(UaClient, WritesReachTheServerAsTheirTypes) {
    KUV_REQUIRE_UA_SERVER();
    Connected t;
    ASSERT_TRUE(t.open());
    std::vector<WriteValue> w(3);
    w[0].node = ns1("Int16");
    w[0].value.value = Variant(BuiltIn::Int16, std::int16_t(-3));
    // 1012 is 1001 + 11, the place of String in the table of the read test.
    w[1].node = NodeId::Numeric(1, 1012);   // the String of the numeric ids
    w[1].value.value = Variant(BuiltIn::String, Text("Задвижка 2"));
    w[2].node = ns1("Double");
    w[2].value.value = Variant(BuiltIn::Double, 0.125);
    std::vector<std::uint32_t> results;
    ASSERT_EQ(t.client->write(w, &results), status::Good) << t.client->lastError();
    EXPECT_EQ(results, (std::vector<std::uint32_t>{0, 0, 0}));
    // The log reaches the test by another way than the write's answer and may lag behind it.
    // Waiting for the last of the three nodes makes sure that the whole list is there before it is
    // compared.
    ASSERT_TRUE(t.server.waitFor([](const QJsonObject& o) { return o.value("node").toString() == "ns=1;s=Double"; }));
    EXPECT_EQ(t.server.writes(),
              (QStringList{"ns=1;s=Int16=-3", QStringLiteral("ns=1;i=1012=Задвижка 2"), "ns=1;s=Double=0.125"}));
    // Read back from the server, so the check does not rest on the log alone.
    const DataValue back = t.read(ns1("Int16"));
    ASSERT_TRUE(back.value);
    EXPECT_TRUE(back.value->value == Variant::Value(std::int16_t(-3)));
    // A value of another type is refused by the server, one result per node.
    w.resize(1);
    w[0].value.value = Variant(BuiltIn::String, Text("x"));
    // The call as a whole succeeds; the refusal stands only in the result of the node. A caller
    // that looks at the return code alone would miss it.
    ASSERT_EQ(t.client->write(w, &results), status::Good);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(status::isBad(results[0]));
}

TEST(UaClient, SubscriptionsDeliverTheFirstValueAndEveryChange) {
    KUV_REQUIRE_UA_SERVER();
    Connected t;
    ASSERT_TRUE(t.open());
    std::vector<std::pair<std::uint32_t, std::int32_t>> seen;
    // Values that are missing or not an Int32 are left out, so each entry of seen is a handle with
    // a real number.
    t.client->setDataChangeHandler([&](std::uint32_t handle, const DataValue& v) {
        if (v.value && v.value->get<std::int32_t>()) seen.emplace_back(handle, *v.value->get<std::int32_t>());
    });
    std::uint32_t sub = 0;
    ASSERT_EQ(t.client->createSubscription(SubscriptionParameters(), &sub), status::Good);
    std::vector<MonitoredItemRequest> items(2);
    items[0].item.node = ns1("Int32");
    // The client chooses this handle and gets it back with every change. It is separate from the
    // monitoredItemId, which the server assigns.
    items[0].clientHandle = 7;
    items[1].item.node = ns1("NoSuchNode");
    items[1].clientHandle = 8;
    std::vector<MonitoredItemResult> results;
    // One unknown node does not fail the call: the results follow the order of the request, and
    // only the second is bad.
    ASSERT_EQ(t.client->createMonitoredItems(sub, items, &results), status::Good);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, status::Good);
    EXPECT_NE(results[0].monitoredItemId, 0u);
    EXPECT_TRUE(status::isBad(results[1].status));
    // Publish requests are sent ahead of need, and the server holds them until it has something to
    // report.
    ASSERT_EQ(t.client->publish(), status::Good);
    EXPECT_EQ(t.client->outstandingPublishes(), 2u);   // never more than the few configured
    ASSERT_TRUE(pumpUntil(*t.client, [&] { return !seen.empty(); }));
    // This value arrives without any change, because a new monitored item first reports what the
    // node holds.
    EXPECT_EQ(seen.front(), std::make_pair(7u, -100000));
    // The server changes the value itself, so the notification cannot be an echo of a write by
    // this client.
    t.server.command("set ns=1;s=Int32 42");
    // seen has at least one entry since the wait above, so back() is valid from the first look.
    ASSERT_TRUE(pumpUntil(*t.client, [&] { return seen.back().second == 42; }));
    EXPECT_EQ(seen.back().first, 7u);
    EXPECT_LE(t.client->outstandingPublishes(), 3u);
    ASSERT_EQ(t.client->deleteSubscriptions({sub}), status::Good);
}

TEST(UaClient, TheChannelIsRenewedBeforeItsLifetimeEnds) {
    KUV_REQUIRE_UA_SERVER();
    // Switched before the client connects, so the lifetime of the channel is counted on the
    // stepped clock from its start.
    setSteppedSteadyTime(true);
    Connected t;
    ASSERT_TRUE(t.open());
    const std::uint32_t channel = t.client->channelId();
    const std::uint32_t token = t.client->tokenId();
    advanceSteadyTime(300000);   // less than three quarters of the lifetime: the same token
    // A read after each step gives the client a call in which it can renew the channel.
    t.read(NodeId::Numeric(0, 2258));
    EXPECT_EQ(t.client->tokenId(), token);
    // Both steps together make 500000 ms: past 450000, three quarters of the lifetime, but short
    // of its end at 600000. The old token is therefore still valid when the new one is asked for.
    advanceSteadyTime(200000);   // past three quarters of 600000 ms
    const DataValue now = t.read(NodeId::Numeric(0, 2258));
    EXPECT_TRUE(now.value);
    // The same channel with another token shows a renewal; a new connection would have brought a
    // new channel.
    EXPECT_EQ(t.client->channelId(), channel);
    EXPECT_NE(t.client->tokenId(), token);
    EXPECT_TRUE(t.client->isConnected());
    setSteppedSteadyTime(false);
}

TEST(UaClient, AServerThatGoesAwayEndsTheConnection) {
    KUV_REQUIRE_UA_SERVER();
    Connected t;
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(t.server.stop());
    std::vector<DataValue> out;
    // The client learns of the loss through this request. The exact code depends on how the
    // connection ends, so only its being bad is checked.
    std::uint32_t code = t.client->read({{NodeId::Numeric(0, 2258), kAttributeValue}}, &out);
    EXPECT_TRUE(status::isBad(code));
    EXPECT_FALSE(t.client->isConnected());
    EXPECT_FALSE(t.client->lastError().empty());
    // Once the loss is known, a call fails with this fixed code and no longer tries the socket.
    EXPECT_EQ(t.client->read({{NodeId::Numeric(0, 2258), kAttributeValue}}, &out), status::BadNotConnected);
    // Connecting again while it is down fails at once; after its restart it works.
    EXPECT_TRUE(status::isBad(t.client->connect(t.server.endpoint().toStdString())));
    ASSERT_TRUE(t.server.restart());
    // The same client object connects again; nothing of the lost connection may stand in its way.
    EXPECT_EQ(t.client->connect(t.server.endpoint().toStdString()), status::Good) << t.client->lastError();
    EXPECT_TRUE(t.read(NodeId::Numeric(0, 2258)).value);
}

TEST(UaClient, EndpointsThatAreNoneAreRefusedBeforeAnyConnection) {
    Waiter waiter;
    Client c(ClientConfig(), waiter);
    // With this host the URL is longer than the 4096 bytes that the OPC UA hello message allows
    // for it.
    const std::string longHost(5000, 'a');
    // Port 0 and 70000 lie outside 1 to 65535, 12a must not be read as 12, and a colon with
    // nothing after it does not mean the default port.
    for (const std::string& url : {std::string(), std::string("http://127.0.0.1:4840"), std::string("opc.tcp://"),
                                   std::string("opc.tcp://:4840"), std::string("opc.tcp://host:0"),
                                   std::string("opc.tcp://host:70000"), std::string("opc.tcp://host:12a"),
                                   std::string("opc.tcp://[::1"), std::string("opc.tcp://host:"),
                                   std::string("opc.tcp://") + longHost}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(c.connect(url), status::BadTcpEndpointUrlInvalid);
        EXPECT_FALSE(c.isConnected());
    }
    EndpointUrl e;
    // The scheme is matched without regard to case, and the path is no part of the host.
    ASSERT_TRUE(parseEndpointUrl("OPC.TCP://localhost/UA/Server", e));
    EXPECT_EQ(e.host, "localhost");
    EXPECT_EQ(e.port, 4840);   // the default port
    ASSERT_TRUE(parseEndpointUrl("opc.tcp://[::1]:16665", e));
    // The brackets only mark off an IPv6 address: they are dropped from the host but stay in the
    // URL.
    EXPECT_EQ(e.host, "::1");
    EXPECT_EQ(e.port, 16665);
    EXPECT_EQ(e.url, "opc.tcp://[::1]:16665");
    // Nothing listens on the port: refused at once.
    const int port = kuv::test::freeLoopbackPort();
    EXPECT_TRUE(status::isBad(c.connect("opc.tcp://127.0.0.1:" + std::to_string(port))));
    EXPECT_FALSE(c.lastError().empty());
}

namespace {

// A TCP listener on a free loopback port whose peer is scripted: it reads
// what the client sends and answers with the bytes a test gives.
struct FakeServer {
    int listener = -1;
    int port = 0;
    FakeServer() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, so bind picks a free one and getsockname tells which. Tests
        // running side by side cannot collide on it.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    // Closes only the listener; an accepted socket belongs to the code that accepted it.
    ~FakeServer() { ::close(listener); }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port) + "/fake"; }
};

// Least significant byte first, as OPC UA binary encoding wants it: 65535 becomes FF FF 00 00.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(v >> (8 * i));
    return s;
}

// The size counts the 8 bytes of the header as well: the 20 bytes of an acknowledgement's body
// give 28. The chunk letter F marks a final chunk.
std::string message(const char* type, const std::string& body, char chunk = 'F') {
    return std::string(type, 3) + chunk + u32(std::uint32_t(8 + body.size())) + body;
}

// The fields are the protocol version, the receive and send buffer sizes, and the limits for
// message size and chunk count, where 0 means no limit.
std::string acknowledge(std::uint32_t receive = 65535, std::uint32_t send = 65535) {
    return message("ACK", u32(0) + u32(receive) + u32(send) + u32(0) + u32(0));
}

// Runs the client's connect against a peer that answers the hello with `reply`.
std::uint32_t connectAgainst(const std::string& reply, std::string* error = nullptr) {
    FakeServer fake;
    std::thread peer([&] {
        const int fd = ::accept(fake.listener, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4096];
        [[maybe_unused]] const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // MSG_NOSIGNAL keeps a client that has already closed from ending the test process with
        // SIGPIPE. An empty reply sends nothing, and the client then sees only the end of the
        // stream.
        [[maybe_unused]] const ssize_t m = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Reads on until the client closes. Closing a socket with unread data makes TCP send a
        // reset, which could discard the reply before the client has read it.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}
        ::close(fd);
    });
    Waiter waiter;
    Client c(ClientConfig(), waiter);
    const std::uint32_t code = c.connect(fake.url());
    if (error) *error = c.lastError();
    EXPECT_FALSE(c.isConnected());
    // Must come before the join: the peer's loop ends only when the client's side is closed, and
    // the join would otherwise wait for it.
    c.close();
    peer.join();
    return code;
}

} // namespace

TEST(UaClient, ABadAnswerDropsTheConnection) {
    // An error body is the code, then the length of the reason and its text; "no way" has 6 bytes.
    const std::string errorBody = u32(status::BadTcpEndpointUrlInvalid) + u32(6) + "no way";
    // After the channel id come the policy with its length 4, an empty certificate and thumbprint,
    // then the sequence number and the request id. The chunk is well formed, so the policy is what
    // the client has to object to.
    const std::string openChunk = message("OPN", u32(1) + u32(4) + "http" + u32(0) + u32(0) + u32(1) + u32(1));
    struct Case {
        const char* what;
        std::string reply;
        std::uint32_t code;
    };
    // A reply that begins with a default acknowledge() gets past the hello, so it tests the
    // opening of the channel; the others fail at the first answer.
    const Case cases[] = {
        {"an error instead of the acknowledgement", message("ERR", errorBody), status::BadTcpEndpointUrlInvalid},
        {"buffers below 8192 bytes", acknowledge(1024, 1024), status::BadCommunicationError},
        {"a truncated acknowledgement", message("ACK", u32(0) + u32(65535)), status::BadTcpMessageTypeInvalid},
        {"an unknown message type", message("XYZ", u32(0)), status::BadTcpMessageTypeInvalid},
        {"a size below the header", "ACKF" + u32(4), status::BadTcpMessageTypeInvalid},
        {"a chunk above the receive buffer", "ACKF" + u32(70000) + std::string(64, '\0'), status::BadTcpMessageTooLarge},
        {"a secure channel of another policy", acknowledge() + openChunk, status::BadDecodingError},
        {"the connection closed without an answer", std::string(), status::BadConnectionClosed},
        {"the channel answer cut short", acknowledge() + message("MSG", u32(1) + u32(1)), status::BadDecodingError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(connectAgainst(c.reply, &error), c.code) << error;
        // Each refusal has to leave a text for the user besides its code.
        EXPECT_FALSE(error.empty());
    }
}

TEST(UaClient, AWakeEndsAConnectThatWaitsForItsAnswer) {
    FakeServer fake;   // accepts (through its backlog) and never answers
    setSteppedSteadyTime(true);   // the time-out cannot end the wait: only the wake can
    Waiter waiter;
    Client c(ClientConfig(), waiter);
    std::uint32_t code = status::Good;
    // The thread writes code, and the test reads it only after the join, so the two never touch it
    // at once.
    std::thread worker([&] { code = c.connect(fake.url()); });
    const int peer = ::accept(fake.listener, nullptr, nullptr);   // the hello is on its way
    char buffer[256];
    // Bytes of the hello show that the client is past the TCP connect and has only the answer to
    // wait for. The wake may come just before that wait begins, which does no harm because it
    // holds until reset.
    EXPECT_GT(::recv(peer, buffer, sizeof buffer, 0), 0);
    waiter.wake();
    worker.join();
    EXPECT_EQ(code, status::BadShutdown);
    // A connect ended by a wake leaves no half-open connection behind.
    EXPECT_FALSE(c.isConnected());
    ::close(peer);
    // Woken, every later wait ends at once until reset.
    EXPECT_EQ(c.connect(fake.url()), status::BadShutdown);
    setSteppedSteadyTime(false);
}
