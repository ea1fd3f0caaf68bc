// A running project with OPC UA node pins against the node-opcua test server:
// the pins receive their nodes' values (every pin on a node), changes through
// the subscription, write through event 179 to the server's log, survive a
// server restart (quality 0 once, reconnect, subscribed again), and run stop
// ends the worker.
#include "app_fixture.h"
#include "ua_server.h"

#include <test_peers.h>

#include <test_host.h>

#include <kuv/registry.h>

#include <QRegularExpression>

#include <cstring>
#include <mutex>

using namespace kuv;
using namespace kuv::test;

namespace {

// What reached a sink's inputs: "contact:value" texts (words as integers,
// doubles with a 'd', texts in quotes).
std::vector<QString>& sunk() {
    static std::vector<QString> v;
    return v;
}

QStringList sunkOn(int contact) {
    QStringList out;
    const QString prefix = QString::number(contact) + QLatin1Char(':');
    for (const QString& s : sunk())
        if (s.startsWith(prefix)) out << s.mid(prefix.size());
    return out;
}

// A component with eight inputs that take anything and record what arrives.
class UaSink : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Приёмник")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Приёмник"));
        for (std::int32_t n = 1; n <= 8; ++n)
            AddContact(n, QStringLiteral("In%1").arg(n), QString(), 0.0f, float(n) / 9, CONTACT_INPUT, IN_ALL,
                       VALUE_LONG, true, false, false);
        return 0;
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        sunk().push_back(QStringLiteral("%1:%2").arg(pinNum).arg(
            parametrType == VT_KUV_FLOAT ? QString::number(bitsFloat(parametr)) : QString::number(parametr)));
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override {
        sunk().push_back(QStringLiteral("%1:%2d").arg(pinNum).arg(value));
        return CKuvBasicOle::RefreshData5(sourceWnd, pinNum, helpString, value, type);
    }
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const auto* r = record.as<const ValueRecord>();
        if (r && r->textPointer()) sunk().push_back(QStringLiteral("%1:'%2'").arg(pinNum).arg(*r->textPointer()));
        return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }
};

const DispatchTable& UaSink::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DUaSink"), {});
    return t;
}

class SinkFactory : public IClassFactory {
public:
    explicit SinkFactory(const CLSID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<UaSink>();
        p->setClassId(m_clsid);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

Part pin(const QString& endpoint, const char* caption, const char* type, const char* id, const char* ns = "1") {
    return Part{QStringLiteral("Kuv.OpcUaNode.1"), QString::fromUtf8(caption), false, {},
                {{QStringLiteral("Endpoint"), endpoint}, {QStringLiteral("NamespaceIndex"), QString::fromLatin1(ns)},
                 {QStringLiteral("NodeType"), QString::fromLatin1(type)}, {QStringLiteral("NodeId"), QString::fromUtf8(id)}}};
}

class OpcUaProject : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        registerComponentModule(QStringLiteral("KuvOpcUaNode"));
        const CLSID id = Guid::parse(QStringLiteral("{7A0C4E10-2424-4C1B-9E21-0A6D2B000001}"));
        CoRegisterClassObject(id, makeObject<SinkFactory>(id).get(), QStringLiteral("Kuv.TestUaSink.1"));
        sunk().clear();
    }
    // The pin's input as a partner sends it.
    void send(const char* caption, std::int32_t word, std::int32_t type) {
        Control* c = frame->common().m_components[std::size_t(recordOf(QString::fromUtf8(caption)))].control.get();
        Variant r;
        callMethod(c, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(), word, type);
    }
    void sendText(const char* caption, const QString& text) {
        Control* c = frame->common().m_components[std::size_t(recordOf(QString::fromUtf8(caption)))].control.get();
        const ValueRecord record = ValueRecord::text(&text);
        Variant r;
        callMethod(c, DISPID_KUV_REFRESHDATAU, &r, std::int32_t(0), std::int32_t(1), QString(), Address(&record));
    }
    bool arrived(int contact, const QString& value, int limitMs = 20000) {
        return pumpUntil([&] { return sunkOn(contact).contains(value); }, limitMs);
    }
};

} // namespace

TEST_F(OpcUaProject, NodePinsReadSubscribeWriteAndSurviveARestart) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    makeFrame();
    // Sink contacts: 1 A's value, 2 A's quality, 3 C's value (the same node as A), 4 D's value (DateTime),
    // 5 D's quality, 6 B's value (numeric "1006abc": Int32 1006), 7 S's value (String).
    open(ProjectText({{pin(e, "A", "String", "Int16"), pin(e, "B", "string", "1006abc"), pin(e, "C", "String", "Int16"),
                       pin(e, "D", "String", "DateTime"), pin(e, "S", "String", "String"),
                       Part{QStringLiteral("Kuv.TestUaSink.1"), QStringLiteral("Sink"), false, {}, {}}}},
                     {{0, 3, 5, 1}, {0, 4, 5, 2}, {2, 3, 5, 3}, {3, 3, 5, 4}, {3, 4, 5, 5}, {1, 3, 5, 6}, {4, 3, 5, 7}}));
    ASSERT_EQ(records(QStringLiteral("Kuv.OpcUaNode.1")).size(), 5u);
    frame->OnRunStop();
    ASSERT_TRUE(frame->isRunning());
    ASSERT_NE(frame->opcUaWorker(), nullptr);

    // The first values, with good quality; a second pin on the node gets them too.
    ASSERT_TRUE(arrived(1, QStringLiteral("-1234")));
    ASSERT_TRUE(arrived(2, QStringLiteral("1")));
    ASSERT_TRUE(arrived(3, QStringLiteral("-1234")));
    ASSERT_TRUE(arrived(6, QStringLiteral("-100000")));
    ASSERT_TRUE(arrived(7, QStringLiteral("'Насос'")));
    // A DateTime node is subscribed, but its values arrive empty with quality 0.
    ASSERT_TRUE(arrived(5, QStringLiteral("0")));
    EXPECT_FALSE(sunkOn(5).contains(QStringLiteral("1")));
    EXPECT_EQ(sunkOn(4).filter(QRegularExpression(QStringLiteral("^0$"))), sunkOn(4));

    // Changes on the server come through the subscription.
    server.command(QStringLiteral("set ns=1;s=Int16 7"));
    ASSERT_TRUE(arrived(1, QStringLiteral("7")));
    ASSERT_TRUE(arrived(3, QStringLiteral("7")));

    // Writes through the pins, converted by the node's type.
    send("A", floatBits(2.7f), VT_KUV_FLOAT);
    sendText("B", QStringLiteral("1"));          // a text to an Int32 node: not written
    sendText("S", QStringLiteral("Задвижка 3"));
    ASSERT_TRUE(server.waitFor([](const QJsonObject& o) { return o.value("node").toString() == "ns=1;s=String"; }));
    send("C", floatBits(-2.5f), VT_KUV_FLOAT);
    ASSERT_TRUE(server.waitFor([](const QJsonObject& o) { return o.value("value").toVariant().toString() == "-3"; }));
    QStringList writes = server.writes();
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes.takeLast(), QStringLiteral("ns=1;s=Int16=-3"));
    writes.sort();
    EXPECT_EQ(writes, (QStringList{QStringLiteral("ns=1;s=Int16=2"), QStringLiteral("ns=1;s=String=Задвижка 3")}));

    // The written value comes back through the subscription.
    ASSERT_TRUE(arrived(1, QStringLiteral("-3")));

    // The server stops: quality 0 once for each pin with the last value, then its restart brings the
    // values back, subscribed again.
    sunk().clear();
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(arrived(2, QStringLiteral("0")));
    pump(600);   // several passes of the worker, each trying to connect
    EXPECT_EQ(sunkOn(2), QStringList{QStringLiteral("0")});
    EXPECT_EQ(sunkOn(1), QStringList{QStringLiteral("-3")});   // the last value, once
    sunk().clear();
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(arrived(2, QStringLiteral("1"), 30000));
    server.command(QStringLiteral("set ns=1;s=Int16 11"));
    ASSERT_TRUE(arrived(1, QStringLiteral("11")));
    ASSERT_TRUE(arrived(3, QStringLiteral("11")));

    // Run stop ends the worker: no more values reach the pins.
    frame->OnRunStop();
    EXPECT_FALSE(frame->isRunning());
    EXPECT_EQ(frame->opcUaWorker(), nullptr);
    pump(50);
    sunk().clear();
    server.command(QStringLiteral("set ns=1;s=Int16 12"));
    pump(1500);
    EXPECT_TRUE(sunkOn(1).isEmpty());
}

// The lines of a running project in the frame's message pane: a pin's missing node under the
// pin's caption, the server's outage and return under the endpoint, once each.
using FailuresShown = OpcUaProject;

TEST_F(FailuresShown, OpcUaLinesReachTheMessagePane) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    makeFrame();
    open(ProjectText({{pin(e, "Насос", "String", "Int16"), pin(e, "Датчик", "String", "NoSuchNode")}}));
    auto pane = [&] {
        QStringList out;
        for (const LogMessage& m : frame->log().messages()) out << m.text;
        return out;
    };
    frame->OnRunStop();
    const QString missing = QStringLiteral("Датчик: нет значения узла OPC UA: ns=1;s=NoSuchNode: BadNodeIdUnknown (0x80340000)");
    ASSERT_TRUE(pumpUntil([&] { return pane().contains(missing); }, 20000)) << pane().join('\n').toStdString();
    ASSERT_TRUE(server.stop());
    const QString lost = e + QStringLiteral(": нет связи с сервером OPC UA: ");
    ASSERT_TRUE(pumpUntil([&] { return !pane().filter(lost).isEmpty(); }, 20000));
    pump(500);
    EXPECT_EQ(pane().filter(lost).size(), 1);
    ASSERT_TRUE(server.restart());
    const QString back = e + QStringLiteral(": связь с сервером OPC UA восстановлена");
    ASSERT_TRUE(pumpUntil([&] { return !pane().filter(back).isEmpty(); }, 30000));
    pump(300);
    EXPECT_EQ(pane().filter(lost).size(), 1);
    EXPECT_EQ(pane().filter(back).size(), 1);
    EXPECT_EQ(pane().count(missing), 1);
    EXPECT_TRUE(pane().filter(QStringLiteral("Насос: ")).isEmpty());
    frame->OnRunStop();
}

TEST_F(OpcUaProject, PinsWithoutAServerGetQualityZeroAndRunStopEndsTheirWorker) {
    const QString nowhere = QStringLiteral("opc.tcp://127.0.0.1:%1").arg(freeLoopbackPort());
    makeFrame();
    open(ProjectText({{pin(nowhere, "A", "Numeric", "5"), pin(QString(), "Empty", "Numeric", "5"),
                       Part{QStringLiteral("Kuv.TestUaSink.1"), QStringLiteral("Sink"), false, {}, {}}}},
                     {{0, 3, 2, 1}, {0, 4, 2, 2}, {1, 4, 2, 3}}));
    frame->OnRunStop();
    ASSERT_NE(frame->opcUaWorker(), nullptr);
    // The endpoint refuses: the pin hears quality 0 once; the pin without an endpoint is not served.
    ASSERT_TRUE(arrived(2, QStringLiteral("0")));
    pump(500);
    EXPECT_EQ(sunkOn(2), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(sunkOn(3).isEmpty());
    frame->OnRunStop();
    EXPECT_EQ(frame->opcUaWorker(), nullptr);
    // A project without node pins runs no worker.
    frame->OnRunStop();
    frame->OnRunStop();
    open(ProjectText({{Part{QStringLiteral("Kuv.TestUaSink.1"), QStringLiteral("Sink"), false, {}, {}}}}),
         QStringLiteral("other.kvx"));
    frame->OnRunStop();
    EXPECT_EQ(frame->opcUaWorker(), nullptr);
    frame->OnRunStop();
}
