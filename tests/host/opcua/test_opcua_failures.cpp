// What the OPC UA work tells the user, against the node-opcua test server: a
// server that stops and starts again is one line down (with the reason) and
// one line back; a node that does not exist and a write the server refuses are
// one line each with the status code, under the caption of the component that
// names the node; an endpoint that accepts the connection and never answers
// does not hold up the writes to a healthy one.
#include "ua_server.h"

#include <test_peers.h>

#include <opcua/OpcUaWork.h>

#include <kuv/eventlog.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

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

OpcUaNodeKey stringNode(const char* id) { return {1, 1, QString::fromUtf8(id)}; }

// The lines for the user (ReportToUser), as the message pane gets them.
class PaneLines {
public:
    PaneLines() {
        setUserReportReceiver(this, [this](WORD type, const QString& line) {
            std::lock_guard l(m_lock);
            m_lines.push_back({type, line});
        });
    }
    ~PaneLines() { clearUserReportReceiver(this); }
    // The lines of one who, in order.
    QStringList of(const QString& who) const {
        std::lock_guard l(m_lock);
        QStringList out;
        for (const auto& [type, line] : m_lines)
            if (line.startsWith(who + QStringLiteral(": "))) out << line;
        return out;
    }
    std::vector<WORD> typesOf(const QString& who) const {
        std::lock_guard l(m_lock);
        std::vector<WORD> out;
        for (const auto& [type, line] : m_lines)
            if (line.startsWith(who + QStringLiteral(": "))) out.push_back(type);
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<WORD, QString>> m_lines;
};

// Waits for n more passes of an endpoint's worker.
bool passes(const COPCUAWork& work, const QString& endpoint, std::uint64_t n) {
    const std::uint64_t from = work.Passes(endpoint);
    return waitUntil([&] { return work.Passes(endpoint) >= from + n; });
}

int writesTo(UaTestServer& server, const QString& node) {
    int n = 0;
    for (const QString& w : server.writes())
        if (w.startsWith(node + QLatin1Char('='))) ++n;
    return n;
}

} // namespace

TEST(FailuresShown, OpcUaServerStoppedAndStarted) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    PaneLines pane;
    COPCUAWork work({{e, stringNode("Int32"), QStringLiteral("Насос_1")}, {e, stringNode("Double"), QStringLiteral("Насос_2")}});
    work.StartThread();
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));
    ASSERT_TRUE(passes(work, e, 3));
    EXPECT_TRUE(pane.of(e).isEmpty());

    // Down: one line with the reason, however many passes try again.
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 0; }));
    ASSERT_TRUE(passes(work, e, 10));
    QStringList lines = pane.of(e);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    const QString lost = e + QStringLiteral(": нет связи с сервером OPC UA: ");
    EXPECT_TRUE(lines[0].startsWith(lost)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("Bad\\w+ \\(0x[0-9A-F]{8}\\)"))))
        << lines[0].toStdString();
    // The nodes are the endpoint's business now: no line of their own.
    EXPECT_TRUE(pane.of(QStringLiteral("Насос_1")).isEmpty());

    // Back: one line, with the count of the failed tries between.
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }, 30000));
    ASSERT_TRUE(passes(work, e, 5));
    lines = pane.of(e);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[1].contains(QRegularExpression(
        QStringLiteral("^%1: связь с сервером OPC UA восстановлена \\(повторов: \\d+\\)$")
            .arg(QRegularExpression::escape(e)))))
        << lines[1].toStdString();
    EXPECT_EQ(pane.typesOf(e), (std::vector<WORD>{EVENTLOG_ERROR_TYPE, EVENTLOG_INFORMATION_TYPE}));
    // Both are in the event log too.
    int logged = 0;
    for (const EventLogRecord& r : eventLogRecords(QString::fromLatin1(kOpcUaSource)))
        if (r.strings.value(0) == e) ++logged;
    EXPECT_EQ(logged, 2);
    work.StopThread();
}

TEST(FailuresShown, ASilentEndpointDoesNotSlowAHealthyOne) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    SilentListener silent;
    const QString e = server.endpoint();
    const OpcUaNodeKey node = stringNode("Int32");
    PaneLines pane;
    COPCUAWork work({{silent.endpoint(), stringNode("Int32"), QStringLiteral("Тихий")}, {e, node, QStringLiteral("Насос")}});
    EXPECT_EQ(work.Workers(), 2u);
    work.StartThread();
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));

    // For three seconds a new value every 50 ms. One worker for both would spend them in the
    // silent endpoint's connect (5 s before it gives up) and write at most once; its own worker
    // writes on every pass (every 100 ms), the newest value each time.
    QElapsedTimer window;
    window.start();
    for (std::int32_t i = 1; window.elapsed() < 3000; ++i) {
        work.Write(e, node, Variant(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(passes(work, e, 2));
    const int written = writesTo(server, QStringLiteral("ns=1;s=Int32"));
    EXPECT_GE(written, 10) << "writes in 3 s";
    EXPECT_LE(written, 60);   // one write per value at most
    EXPECT_TRUE(pane.of(e).isEmpty());

    // The silent endpoint is told once, when its connect gives up.
    ASSERT_TRUE(waitUntil([&] { return !pane.of(silent.endpoint()).isEmpty(); }, 20000));
    const QStringList lines = pane.of(silent.endpoint());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(silent.endpoint() + QStringLiteral(": нет связи с сервером OPC UA: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("BadTimeout"))) << lines[0].toStdString();

    // The stop ends both workers, the one in its connect included.
    QElapsedTimer stop;
    stop.start();
    work.StopThread();
    EXPECT_FALSE(work.IsRunning());
    EXPECT_LT(stop.elapsed(), 4000);
}

TEST(FailuresShown, OpcUaNodeMissingAndWriteRefused) {
    KUV_REQUIRE_UA_SERVER();
    UaTestServer server;
    ASSERT_TRUE(server.start());
    const QString e = server.endpoint();
    const OpcUaNodeKey missing = stringNode("NoSuchNode"), readOnly = stringNode("ReadOnly"), good = stringNode("Int16");
    PaneLines pane;
    COPCUAWork work({{e, missing, QStringLiteral("Датчик_1")},
                     {e, readOnly, QStringLiteral("Задвижка_2")},
                     {e, good, QStringLiteral("Насос_3")},
                     {e, missing, QStringLiteral("Датчик_4")}});
    work.StartThread();
    ASSERT_TRUE(waitUntil([&] { return work.Connection(e)->State() == 1; }));

    // The missing node: one line under the captions of its components, though every pass reads it again.
    const QString sensors = QStringLiteral("Датчик_1, Датчик_4");
    ASSERT_TRUE(waitUntil([&] { return !pane.of(sensors).isEmpty(); }));
    ASSERT_TRUE(passes(work, e, 10));
    EXPECT_EQ(pane.of(sensors), QStringList{sensors + QStringLiteral(": нет значения узла OPC UA: ns=1;s=NoSuchNode: "
                                                                     "BadNodeIdUnknown (0x80340000)")});

    // A refused write: one line with the status, and one again only after a write went through.
    work.Write(e, readOnly, Variant(std::int32_t(5)));
    work.Write(e, good, Variant(std::int32_t(6)));
    ASSERT_TRUE(waitUntil([&] { return !pane.of(QStringLiteral("Задвижка_2")).isEmpty(); }));
    for (std::int32_t v = 10; v < 13; ++v) {
        work.Write(e, readOnly, Variant(v));
        ASSERT_TRUE(passes(work, e, 2));
    }
    const QStringList refused = pane.of(QStringLiteral("Задвижка_2"));
    ASSERT_EQ(refused.size(), 1) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Задвижка_2: запись в узел OPC UA отклонена: ns=1;s=ReadOnly: Bad")))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[0].contains(QRegularExpression(QStringLiteral("\\(0x80[0-9A-F]{6}\\)$")))) << refused[0].toStdString();
    EXPECT_EQ(writesTo(server, QStringLiteral("ns=1;s=ReadOnly")), 0);
    // The write the server took says nothing.
    ASSERT_TRUE(waitUntil([&] { return writesTo(server, QStringLiteral("ns=1;s=Int16")) == 1; }));
    EXPECT_TRUE(pane.of(QStringLiteral("Насос_3")).isEmpty());
    // A value that does not convert to the node's type is told as well (a warning).
    work.Write(e, good, Variant(QStringLiteral("семь")));
    ASSERT_TRUE(waitUntil([&] { return !pane.of(QStringLiteral("Насос_3")).isEmpty(); }));
    EXPECT_EQ(pane.of(QStringLiteral("Насос_3")),
              QStringList{QStringLiteral("Насос_3: запись в узел OPC UA отклонена: ns=1;s=Int16: значение не приводится к типу узла")});
    EXPECT_EQ(pane.typesOf(QStringLiteral("Насос_3")), std::vector<WORD>{EVENTLOG_WARNING_TYPE});
    // The endpoint itself is well.
    EXPECT_TRUE(pane.of(e).isEmpty());
    work.StopThread();
}
