// The OPC UA work of a running project: node ids and write conversions, and
// against the node-opcua test server the worker's passes: reads and
// subscriptions reported through the callback, queued writes converted by the
// node's type, a server stop (one report per node, retries) and restart
// (reconnect, re-subscribe), and a stop that ends the worker while a connect
// blocks.
#include "ua_server.h"

#include <test_peers.h>

#include <opcua/OpcUaWork.h>

#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kuv;
using kuv::test::SilentListener;
using kuv::test::waitUntil;
using kuv::test::UaTestServer;

namespace {

OpcUaNodeKey stringNode(const char* id, std::uint32_t ns = 1) { return {ns, 1, QString::fromUtf8(id)}; }
OpcUaNodeKey numericNode(const char* id, std::uint32_t ns = 1) { return {ns, 0, QString::fromUtf8(id)}; }

// What the callback reported, in order.
struct Reports {
    struct Report {
        QString endpoint;
        OpcUaNodeKey key;
        ua::Variant value;
    };
    mutable std::mutex lock;
    std::vector<Report> all;
    OpcUaValueCallback callback() {
        return [this](const QString& e, const OpcUaNodeKey& k, const ua::Variant& v) {
            std::lock_guard l(lock);
            all.push_back({e, k, v});
        };
    }
    std::vector<Report> of(const OpcUaNodeKey& key) const {
        std::lock_guard l(lock);
        std::vector<Report> out;
        for (const Report& r : all)
            if (r.key == key) out.push_back(r);
        return out;
    }
    std::size_t size() const {
        std::lock_guard l(lock);
        return all.size();
    }
};

template <class T>
bool holds(const ua::Variant& v, T x) {
    const T* p = v.get<T>();
    return p && *p == x;
}

} // namespace

TEST(OpcUaWork, NodeIdsFromTheirTexts) {
    struct Case {
        OpcUaNodeKey key;
        ua::NodeId id;
    };
    const Case cases[] = {
        {numericNode("2262", 0), ua::NodeId::Numeric(0, 2262)},
        {numericNode("12a"), ua::NodeId::Numeric(1, 12)},           // the leading digits
        {numericNode("abc"), ua::NodeId::Numeric(1, 0)},            // none: 0
        {numericNode("4294967295"), ua::NodeId::Numeric(1, 4294967295u)},
        {numericNode("4294967296"), ua::NodeId()},                  // beyond 32 bits: no node
        {stringNode("Насос"), ua::NodeId::String(1, "Насос")},
        {stringNode("x", 65536), ua::NodeId()},                     // no such namespace index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.identifier.toStdString());
        EXPECT_TRUE(BuildNodeId(c.key) == c.id);
    }
    bool fits = true;
    EXPECT_EQ(OpcUaNumericId(QStringLiteral("007x"), &fits), 7u);
    EXPECT_TRUE(fits);
    // Keys order by namespace, then type, then the text's UTF-16 code units.
    EXPECT_LT(stringNode("b", 0), numericNode("a", 1));
    EXPECT_LT(numericNode("z"), stringNode("a"));
    EXPECT_LT(stringNode("B"), stringNode("a"));
}

TEST(OpcUaWork, WritesConvertByTheNodesType) {
    using B = ua::BuiltIn;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Variant in;
        B target;
        bool written;
        ua::Variant out;
    };
    const Case cases[] = {
        {"2.7 to Int16", Variant(2.7), B::Int16, true, ua::Variant(B::Int16, std::int16_t(2))},
        {"-2.5 to Int16", Variant(-2.5), B::Int16, true, ua::Variant(B::Int16, std::int16_t(-3))},
        {"a float to Byte", Variant(7.9f), B::Byte, true, ua::Variant(B::Byte, std::uint8_t(7))},
        {"0.0 to Boolean", Variant(0.0), B::Boolean, true, ua::Variant(B::Boolean, false)},
        {"-0.1 to Boolean", Variant(-0.1), B::Boolean, true, ua::Variant(B::Boolean, true)},
        {"an integer to Boolean", Variant(std::int32_t(5)), B::Boolean, true, ua::Variant(B::Boolean, true)},
        {"an integer to SByte", Variant(std::int32_t(-128)), B::SByte, true, ua::Variant(B::SByte, std::int8_t(-128))},
        {"an integer to UInt32", Variant(std::int32_t(7)), B::UInt32, true, ua::Variant(B::UInt32, std::uint32_t(7))},
        {"a negative integer to Int64", Variant(std::int32_t(-7)), B::Int64, true, ua::Variant(B::Int64, std::int64_t(-7))},
        {"an integer to Float", Variant(std::int32_t(3)), B::Float, true, ua::Variant(B::Float, 3.0f)},
        {"an integer to Double", Variant(std::int32_t(3)), B::Double, true, ua::Variant(B::Double, 3.0)},
        {"a double to Float", Variant(0.5), B::Float, true, ua::Variant(B::Float, 0.5f)},
        {"a double to UInt64", Variant(1e15 + 0.5), B::UInt64, true, ua::Variant(B::UInt64, std::uint64_t(1e15))},
        {"a text to String", Variant(QStringLiteral("Ω")), B::String, true, ua::Variant(B::String, ua::Text("Ω"))},
        // not written
        {"a text to Double", Variant(QStringLiteral("1")), B::Double, false, {}},
        {"an integer to String", Variant(std::int32_t(1)), B::String, false, {}},
        {"a double to String", Variant(1.0), B::String, false, {}},
        {"to DateTime", Variant(1.0), B::DateTime, false, {}},
        {"a logic value", Variant(true), B::Boolean, false, {}},
        {"300 to Byte", Variant(std::int32_t(300)), B::Byte, false, {}},
        {"-1 to UInt16", Variant(std::int32_t(-1)), B::UInt16, false, {}},
        {"-1 to UInt64", Variant(std::int32_t(-1)), B::UInt64, false, {}},
        {"40000.0 to Int16", Variant(40000.0), B::Int16, false, {}},
        {"-0.5 to UInt32", Variant(-0.5), B::UInt32, false, {}},
        {"2^63 to Int64", Variant(9223372036854775808.0), B::Int64, false, {}},
        {"NaN to Int32", Variant(nan), B::Int32, false, {}},
        {"NaN to Boolean", Variant(nan), B::Boolean, false, {}},
        {"1e39 to Float", Variant(1e39), B::Float, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ua::Variant out;
        EXPECT_EQ(ConvertOpcUaWrite(c.in, c.target, &out), c.written);
        if (c.written) EXPECT_TRUE(out == c.out);
    }
    // NaN stays NaN for a floating point node.
    ua::Variant out;
    ASSERT_TRUE(ConvertOpcUaWrite(Variant(nan), B::Double, &out));
    EXPECT_TRUE(std::isnan(*out.get<double>()));
}

TEST(OpcUaWork, NodesAreReadSubscribedAndWritten) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    const OpcUaNodeKey int16 = stringNode("Int16"), int32 = numericNode("1006"), text = stringNode("String"),
                       date = stringNode("DateTime"), boolean = stringNode("Boolean"), localized = stringNode("LocalizedText"),
                       missing = stringNode("NoSuchNode"), doubled = numericNode("1011abc");
    COPCUAWork work({{e, int16}, {e, int32}, {e, text}, {e, date}, {e, boolean}, {e, localized}, {e, missing},
                     {e, doubled}, {e, int16}});
    Reports reports;
    work.SetCallback(reports.callback());
    work.SetCallback([](const QString&, const OpcUaNodeKey&, const ua::Variant&) { FAIL() << "a second callback"; });
    work.StartThread();
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));
    EXPECT_TRUE(work.IsConnected(e));
    EXPECT_FALSE(work.IsConnected(QStringLiteral("opc.tcp://other:4840")));
    // Readable nodes have values; the others never do.
    for (const OpcUaNodeKey& k : {int16, int32, text, date, boolean, doubled}) EXPECT_TRUE(work.HasValue(e, k));
    for (const OpcUaNodeKey& k : {localized, missing}) EXPECT_FALSE(work.HasValue(e, k));
    // The change to state 1 reports every node once, with its value or empty.
    ASSERT_TRUE(waitUntil([&] { return !reports.of(int16).empty() && !reports.of(missing).empty(); }));
    EXPECT_TRUE(holds(reports.of(int16).front().value, std::int16_t(-1234)));
    EXPECT_TRUE(holds(reports.of(int32).front().value, std::int32_t(-100000)));
    EXPECT_TRUE(holds(reports.of(doubled).front().value, 2.25));
    EXPECT_EQ(reports.of(date).front().value.type, ua::BuiltIn::DateTime);   // subscribed like the others
    EXPECT_TRUE(reports.of(missing).front().value.isEmpty());
    EXPECT_TRUE(reports.of(localized).front().value.isEmpty());
    EXPECT_EQ(reports.of(int16).front().endpoint, e);

    // A change on the server arrives through the subscription.
    server.command(QStringLiteral("set ns=1;i=1006 77"));
    ASSERT_TRUE(waitUntil([&] { return holds(reports.of(int32).back().value, std::int32_t(77)); }));

    // Writes, converted by each node's type.
    work.Write(e, int16, Variant(2.7));
    work.Write(e, boolean, Variant(0.0));
    work.Write(e, text, Variant(QStringLiteral("Насос 2")));
    work.Write(e, int32, Variant(QStringLiteral("1")));   // not written: a text to Int32
    work.Write(e, missing, Variant(std::int32_t(1)));     // not written: the node has no value
    work.Write(QStringLiteral("opc.tcp://other:4840"), int16, Variant(1.0));   // no such connection
    ASSERT_TRUE(server.waitFor([](const QJsonObject& o) { return o.value("node").toString() == "ns=1;s=String"; }));
    work.Write(e, int16, Variant(-2.5));
    ASSERT_TRUE(server.waitFor([](const QJsonObject& o) { return o.value("value").toVariant().toString() == "-3"; }));
    QStringList writes = server.writes();
    ASSERT_EQ(writes.size(), 4);
    EXPECT_EQ(writes.takeLast(), "ns=1;s=Int16=-3");
    writes.sort();
    EXPECT_EQ(writes, (QStringList{"ns=1;s=Boolean=false", "ns=1;s=Int16=2", QStringLiteral("ns=1;s=String=Насос 2")}));
    work.StopThread();
    EXPECT_FALSE(work.IsRunning());
}

TEST(OpcUaWork, AServerRestartIsReportedRetriedAndSubscribedAgain) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    const OpcUaNodeKey a = stringNode("Int32"), b = stringNode("Double");
    COPCUAWork work({{e, a}, {e, b}});
    Reports reports;
    work.SetCallback(reports.callback());
    work.StartThread();
    // Reported at the change to state 1 and by the subscription's first notification.
    ASSERT_TRUE(waitUntil([&] { return reports.of(a).size() == 2 && reports.of(b).size() == 2; }));

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 0; }));
    EXPECT_FALSE(work.IsConnected(e));
    EXPECT_FALSE(work.HasValue(e, a));   // forgotten with the connection
    // Each node is reported once at the change (with its last value), then not again while it is down.
    const std::uint64_t passes = work.Passes();
    ASSERT_TRUE(waitUntil([&] { return work.Passes() >= passes + 5; }));   // connects tried on every pass
    ASSERT_EQ(reports.of(a).size(), 3u);
    EXPECT_TRUE(holds(reports.of(a).back().value, std::int32_t(-100000)));
    EXPECT_EQ(reports.of(b).size(), 3u);

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));
    EXPECT_TRUE(work.HasValue(e, a));
    // Subscribed again: a change after the restart arrives.
    server.command(QStringLiteral("set ns=1;s=Int32 5"));
    ASSERT_TRUE(waitUntil([&] { return holds(reports.of(a).back().value, std::int32_t(5)); }));
    work.StopThread();
}

TEST(OpcUaWork, StopEndsTheWorkerWhileAConnectBlocks) {
    SilentListener silent;
    setSteppedSteadyTime(true);   // the connect's time-out never ends it: the stop has to
    COPCUAWork work({{silent.endpoint(), numericNode("1")}});
    work.StartThread();
    const int peer = ::accept(silent.fd, nullptr, nullptr);   // the worker is in its connect
    char hello[64];
    EXPECT_GT(::recv(peer, hello, sizeof hello, 0), 0);
    work.StopThread();   // returns only once the worker is joined
    EXPECT_FALSE(work.IsRunning());
    EXPECT_NE(work.Connection(silent.endpoint())->State(), 1);
    ::close(peer);
    setSteppedSteadyTime(false);
}

TEST(OpcUaWork, AnEndpointThatIsDownDoesNotStopTheOthers) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString down = QStringLiteral("opc.tcp://127.0.0.1:%1").arg(kuv::test::freeLoopbackPort());
    const QString bad = QStringLiteral("http://nowhere");
    const QString e = server.endpoint();
    COPCUAWork work({{down, numericNode("1")}, {bad, numericNode("1")}, {e, stringNode("Byte")}});
    Reports reports;
    work.SetCallback(reports.callback());
    work.StartThread();
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return work.Connection(down)->State() == 0 && work.Connection(bad)->State() == 0; }));
    EXPECT_FALSE(work.IsConnected(down));
    EXPECT_TRUE(work.IsConnected(e));
    server.command(QStringLiteral("set ns=1;s=Byte 3"));
    ASSERT_TRUE(waitUntil([&] { return holds(reports.of(stringNode("Byte")).back().value, std::uint8_t(3)); }));
    // The endpoints that are down were reported once each (state -1 to 0).
    EXPECT_EQ(reports.of(numericNode("1")).size(), 2u);
    work.StopThread();
}
