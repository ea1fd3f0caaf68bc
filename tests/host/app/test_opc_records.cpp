// The OPC connection records: defaults, lookups and writes, the delivery rule
// of DA values, OPC UA value conversion, node equality and the value callback.
#include "app_fixture.h"

#include <kuv/protocol.h>

#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

// Checks the OPC records without a server: their defaults, the lookup from host through group to
// item, the delivery rule, the conversion of raw OPC UA values and the value callback. The fake
// worker answers from two switches, and valueOf wraps a local variable as typed bytes. The
// callback tests follow one order: reset sets the watched nodes, OnValue takes a value in, and the
// result is read from the queue or, in the last test, from what the component received through the
// frame.
struct FakeWorker : IOpcUaWorker {
    // Both answers start as yes, so a test has to switch one off to see a value graded down.
    bool connected = true;
    bool monitoring = true;
    bool isConnected(const QString&) const override { return connected; }
    bool monitors(const QString&, const OpcUaNodeRecord&) const override { return monitoring; }
    void write(const QString&, const OpcUaNodeRecord&, const Variant&, std::uint8_t) override {}
};

// Passes the address and size of x, not a copy. A temporary such as 1.5f lives only to the end of
// the full expression, so the result must be used within the same statement.
template <class T>
OpcUaValue valueOf(OpcUaType type, const T& x) {
    return {type, &x, sizeof x};
}

} // namespace

TEST(OpcRecords, NewRecordsHoldTheirDefaults) {
    OpcServerInfo host(QStringLiteral("pc"));
    EXPECT_FALSE(host.hasThread());
    EXPECT_EQ(host.hostState, OLE_E_NOCACHE);
    OpcGroupInfo group(QStringLiteral("Srv"));
    EXPECT_EQ(group.connected, 0);
    EXPECT_EQ(group.thirdWord, 1);
    EXPECT_EQ(group.groupState, 0);
    OpcItemInfo item(QStringLiteral("tag"), 0);
    EXPECT_EQ(item.quality, 64);
    EXPECT_TRUE(item.value.isEmpty());
    // -1 stands for no earlier source. Zero would not do, as it is a valid index: the delivery
    // test below uses 0, 0, 0 for the first item.
    EXPECT_EQ(item.previousHost, -1);
    EXPECT_EQ(item.previousGroup, -1);
    EXPECT_EQ(item.previousItem, -1);
    EXPECT_EQ(item.lastSource + item.delivered + item.writePending + item.alwaysWrite, 0);
}

TEST(OpcRecords, AHostThreadIsStoppedAndJoinedWhenItsRecordGoes) {
    // The thread spins until it is told to stop, so a join without requestStop before it would
    // never return. The flag is kept outside the object, because the object is gone by the time
    // the test reads it.
    struct Thread : OpcHostThread {
        std::atomic<bool> stop{false};
        std::thread t;
        bool* joined;
        explicit Thread(bool* j) : joined(j) {
            t = std::thread([this] {
                while (!stop) std::this_thread::yield();
            });
        }
        void requestStop() override { stop = true; }
        void join() override {
            t.join();
            *joined = true;
        }
    };
    bool joined = false;
    {
        // The inner scope ends the record's life, so its destructor has run before the flag is
        // checked.
        OpcServerInfo host(QStringLiteral("pc"));
        host.thread = std::make_unique<Thread>(&joined);
    }
    EXPECT_TRUE(joined);
}

TEST(OpcRecords, WritesFindHostServerAndTagExactly) {
    OpcHostTable table;
    table.push_back(std::make_unique<OpcServerInfo>(QStringLiteral("pc")));
    table[0]->groups.push_back(std::make_unique<OpcGroupInfo>(QStringLiteral("Srv")));
    table[0]->groups[0]->items.push_back(std::make_unique<OpcItemInfo>(QStringLiteral("Tag"), 0));
    OpcItemInfo& item = *table[0]->groups[0]->items[0];
    // Each of the three refused writes is wrong in letter case only: first the tag, then the
    // server, then the host.
    EXPECT_FALSE(WriteOpcDaValue(table, Variant(1), 192, QStringLiteral("Srv"), QStringLiteral("tag"), QStringLiteral("pc")));
    EXPECT_FALSE(WriteOpcDaValue(table, Variant(1), 192, QStringLiteral("srv"), QStringLiteral("Tag"), QStringLiteral("pc")));
    EXPECT_FALSE(WriteOpcDaValue(table, Variant(1), 192, QStringLiteral("Srv"), QStringLiteral("Tag"), QStringLiteral("PC")));
    EXPECT_EQ(item.writePending, 0);
    // Writes 7 where the refused calls had 1, so the stored value can only come from this call.
    // The write stores the value and marks it pending.
    EXPECT_TRUE(WriteOpcDaValue(table, Variant(7), 192, QStringLiteral("Srv"), QStringLiteral("Tag"), QStringLiteral("pc")));
    EXPECT_EQ(item.writePending, 1);
    EXPECT_EQ(item.value.toInt(), 7);
    EXPECT_EQ(FindOpcServer(table, QStringLiteral("nobody")), nullptr);
}

TEST(OpcRecords, DaValuesAreDeliveredByQualityUnlessAnEarlierSourceWasDelivered) {
    OpcHostTable table;
    table.push_back(std::make_unique<OpcServerInfo>(QStringLiteral("pc")));
    table[0]->groups.push_back(std::make_unique<OpcGroupInfo>(QStringLiteral("Srv")));
    auto& items = table[0]->groups[0]->items;
    items.push_back(std::make_unique<OpcItemInfo>(QStringLiteral("first"), 0));
    items.push_back(std::make_unique<OpcItemInfo>(QStringLiteral("second"), 0));
    OpcItemInfo& first = *items[0];
    OpcItemInfo& second = *items[1];
    // The three indices lead to the first item, and hostTable is the table they are looked up in.
    second.previousHost = 0;
    second.previousGroup = 0;
    second.previousItem = 0;
    second.hostTable = &table;
    second.lastSource = 1;
    EXPECT_FALSE(OpcDaShouldDeliver(first));            // quality 64
    // 0xC0 is 192, the good quality of OPC; the 64 a new item starts with is not enough to be
    // delivered.
    first.quality = 0xC0;
    EXPECT_TRUE(OpcDaShouldDeliver(first));
    EXPECT_TRUE(OpcDaShouldDeliver(second));            // the last source goes whatever its quality
    // Nothing about the second item changes here. The mark on its earlier source alone turns the
    // answer from true to false.
    first.delivered = 1;
    EXPECT_FALSE(OpcDaShouldDeliver(second));
}

TEST(OpcUaValues, ConvertByTheBuiltInType) {
    bool ok = false;
    // Any nonzero byte has to count as true, and the result must be VARIANT_TRUE itself, not the 2
    // that came in.
    const std::uint8_t two = 2;
    Variant v = OpcUaToVariant(valueOf(OpcUaType::Boolean, two), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v.vt(), VT_BOOL);
    EXPECT_EQ(v.boolVal(), VARIANT_TRUE);
    struct Case {
        OpcUaType type;
        VARTYPE vt;
    };
    // One buffer of eight bytes serves all the integer types. More bytes than the type needs are
    // accepted, and only the resulting type is compared.
    const std::int64_t big = -5;
    for (const Case& c : {Case{OpcUaType::SByte, VT_I1}, {OpcUaType::Byte, VT_UI1}, {OpcUaType::Int16, VT_I2},
                          {OpcUaType::UInt16, VT_UI2}, {OpcUaType::Int32, VT_I4}, {OpcUaType::UInt32, VT_UI4},
                          {OpcUaType::Int64, VT_I8}, {OpcUaType::UInt64, VT_UI8}}) {
        v = OpcUaToVariant(valueOf(c.type, big), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(v.vt(), c.vt);
    }
    EXPECT_EQ(OpcUaToVariant(valueOf(OpcUaType::Float, 1.5f), &ok).vt(), VT_R4);
    EXPECT_EQ(OpcUaToVariant(valueOf(OpcUaType::Double, 2.5), &ok).toDouble(), 2.5);
    // The length of a string is its count of UTF-8 bytes, which for Cyrillic text is larger than
    // its count of characters.
    const QByteArray text = QStringLiteral("Насос №1").toUtf8();
    v = OpcUaToVariant({OpcUaType::String, text.constData(), std::size_t(text.size())}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v.toString(), QStringLiteral("Насос №1"));
    const double date = 1.0;
    // DateTime is not converted: ok turns false and the variant stays empty. The callback test
    // below relies on this for its third value.
    v = OpcUaToVariant(valueOf(OpcUaType::DateTime, date), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(v.isEmpty());
    // Too few bytes for the type: not converted.
    v = OpcUaToVariant({OpcUaType::Int32, &two, 1}, &ok);
    EXPECT_FALSE(ok);
}

TEST(OpcUaValues, NodesAreEqualOnlyInAllFourFields) {
    const OpcUaNodeRecord a(QStringLiteral("opc.tcp://h"), QStringLiteral("n"), 1, 2);
    // The unequal nodes that follow differ from a in a single field each: the third number, the
    // case of the name, the last number.
    EXPECT_EQ(a, OpcUaNodeRecord(QStringLiteral("opc.tcp://h"), QStringLiteral("n"), 1, 2));
    EXPECT_NE(a, OpcUaNodeRecord(QStringLiteral("opc.tcp://h"), QStringLiteral("n"), 0, 2));
    EXPECT_NE(a, OpcUaNodeRecord(QStringLiteral("opc.tcp://h"), QStringLiteral("N"), 1, 2));
    EXPECT_NE(a, OpcUaNodeRecord(QStringLiteral("opc.tcp://h"), QStringLiteral("n"), 1, 3));
}

TEST(OpcUaValues, CallbackStoresQueuesAndGradesTheValue) {
    OpcUaValues values;
    OpcUaValueRecord r;
    r.node = OpcUaNodeRecord(QStringLiteral("e"), QStringLiteral("n"), 1, 0);
    // Not a real window. The number is only carried through to the delivered entry, where it is
    // compared.
    r.componentWindow = 42;
    values.reset({r});
    FakeWorker worker;
    const std::int32_t x = 5;
    const OpcUaNodeRecord node(QString(), QStringLiteral("n"), 1, 0);
    // Two refusals come first: no worker, then a node whose third field is 0 instead of 1. Neither
    // may leave anything in the queue.
    EXPECT_FALSE(values.OnValue(nullptr, QStringLiteral("e"), node, valueOf(OpcUaType::Int32, x)));
    EXPECT_FALSE(values.OnValue(&worker, QStringLiteral("e"), OpcUaNodeRecord(QString(), QStringLiteral("n"), 0, 0),
                                valueOf(OpcUaType::Int32, x)));
    EXPECT_TRUE(values.OnValue(&worker, QStringLiteral("e"), node, valueOf(OpcUaType::Int32, x)));
    worker.connected = false;
    EXPECT_TRUE(values.OnValue(&worker, QStringLiteral("e"), node, valueOf(OpcUaType::Int32, x)));
    worker.connected = true;
    const double date = 0;
    EXPECT_TRUE(values.OnValue(&worker, QStringLiteral("e"), node, valueOf(OpcUaType::DateTime, date)));
    const auto delivered = values.take();
    // Five calls, three accepted. A lost connection keeps the value 5 but lowers its quality from
    // 192 to 0; a value that cannot be converted is queued empty, also with quality 0.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].quality, 192);
    EXPECT_EQ(delivered[0].value.toInt(), 5);
    EXPECT_EQ(delivered[0].window, HWND(42));
    EXPECT_EQ(delivered[1].quality, 0);
    EXPECT_EQ(delivered[1].value.toInt(), 5);
    EXPECT_EQ(delivered[2].quality, 0);
    EXPECT_TRUE(delivered[2].value.isEmpty());
    // take hands over the queue and empties it, so no value is delivered twice.
    EXPECT_TRUE(values.take().empty());
}

TEST_F(AppTest, OpcUaValuesFromAnotherThreadReachTheComponentThroughTheFrame) {
    makeFrame();
    open(ProjectText({{Part{QStringLiteral("Kuv.TestMeter.1"), QStringLiteral("M"), false, {}, {}}}}));
    OpcUaValueRecord r;
    r.node = OpcUaNodeRecord(QStringLiteral("e"), QStringLiteral("n"), 0, 0);
    // Here the window must be the component's real one, since the frame delivers the value to it.
    r.componentWindow = frame->common().m_components[std::size_t(recordOf(QStringLiteral("M")))].control->hwnd();
    frame->opcUaValues().reset({r});
    FakeWorker worker;
    // The main thread waits in join, so OnValue must return without waiting for it. The variable d
    // ends with the lambda, so the value has to be converted during the call.
    std::thread t([&] {
        const double d = 3.25;
        frame->opcUaValues().OnValue(&worker, QStringLiteral("e"), r.node, valueOf(OpcUaType::Double, d));
    });
    t.join();
    // The value reaches the component only while this thread handles messages, hence the pump
    // after the join.
    ASSERT_TRUE(pumpUntil([] { return !journalOf(QStringLiteral("ua")).isEmpty(); }));
    EXPECT_EQ(journalOf(QStringLiteral("ua")), QStringList{QStringLiteral("ua M 3.25 192")});
}
