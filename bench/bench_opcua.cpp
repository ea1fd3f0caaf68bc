// Our OPC UA client against node-opcua-client (bench/peers/node-opcua/client.js)
// with the same settings on the same node-opcua test server: the median of
// 1,000 Read round trips, and the time from 1,000 value changes on the server
// (one "bump" of 1,000 variables both clients monitor) to the last of them
// delivered to each, the median of several rounds. Prints both and the ratios (aim: ours at
// least as fast). Needs tests/host/opcua/server/install.
#include "bench_host.h"

#include "ua_server.h"

#include <opcua/OpcUaWork.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kuv;
using kuv::test::UaTestServer;

namespace {

// Odd counts such as these 31 rounds have a true middle element, so the median of the rounds is a
// time that was measured, not an average of two.
constexpr int kReads = 1000;
// The server's variable count, the size of a bump, the peer's item count and the count that
// completes a round all come from this one value. If they differed, a round would never be seen as
// complete.
constexpr int kItems = 1000;
constexpr int kRounds = 31;

// Nanoseconds of the steady clock. They are subtracted from stamps that the server and the peer
// send from their own processes, so all three must read a clock with the same origin.
std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes a copy, because the caller still prints its values in round order after the sort. An even
// count gives the upper middle: 1,000 reads use index 500. An empty vector gives 0, which the
// ratio lines below test for.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Polls the condition and tests it before the deadline, so a condition already met succeeds even
// with no time left. The 200 us sleep does not blur the figures, since the callback takes the time
// stamps itself.
bool waitFor(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QCoreApplication app(argc, argv);
    QString why;
    // A machine without the server's packages skips the benchmark with exit code 0, while a server
    // that is there but fails to start gives 1.
    if (!UaTestServer::available(&why)) {
        std::printf("OPC UA benchmark left out: %s\n", qPrintable(why));
        return 0;
    }
    UaTestServer server;
    if (!server.start(kItems)) {
        std::printf("the test server does not start\n");
        return 1;
    }
    const QString endpoint = server.endpoint();

    // ---- ours: Read round trips --------------------------------------------------------------------
    double oursRead = 0;
    {
        // The waiter is declared first so that it outlives the client that uses it. The block
        // destroys both before the peer starts, so this client takes no part in the later
        // measurements.
        ua::Waiter waiter;
        ua::Client client(ua::ClientConfig(), waiter);
        if (!ua::status::isGood(client.connect(endpoint.toStdString()))) {
            std::printf("our client does not connect: %s\n", client.lastError().c_str());
            return 1;
        }
        const std::vector<ua::ReadValueId> node{{ua::NodeId::String(1, "Int32"), ua::kAttributeValue}};
        std::vector<ua::DataValue> out;
        // Results are ignored here; a lasting failure shows up in the timed loop, where each
        // status is checked.
        for (int i = 0; i < 50; ++i) client.read(node, &out);   // warm up
        std::vector<double> times;
        for (int i = 0; i < kReads; ++i) {
            const std::int64_t t0 = monotonicNs();
            if (!ua::status::isGood(client.read(node, &out))) {
                std::printf("a read failed: %s\n", client.lastError().c_str());
                return 1;
            }
            // Nanoseconds over 1e3 are microseconds: 250,000 ns is stored as 250. The argument is
            // computed before the push, so growth of the vector is not in the time.
            times.push_back(double(monotonicNs() - t0) / 1e3);
        }
        oursRead = median(times);
    }

    // ---- the peer's Read round trips, then both subscribed to the same 1,000 variables ------------------
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets node resolve the script's modules from the folder where the test server's packages are
    // installed.
    env.insert(QStringLiteral("NODE_PATH"), UaTestServer::packagesFolder());
    peer.setProcessEnvironment(env);
    peer.setStandardErrorFile(QProcess::nullDevice());
    peer.start(QStringLiteral("node"), {QStringLiteral(KUV_SOURCE_DIR "/bench/peers/node-opcua/client.js"), endpoint,
                                        QString::number(kReads), QString::number(kItems)});
    if (!peer.waitForStarted(10000)) std::printf("the peer does not start\n");
    QByteArray partial;
    // Returns the next JSON line whose event has the wanted name and drops the others, printing
    // those that report an error. An empty object means that time ran out or the peer ended. Text
    // after the last newline stays in partial between calls, so a line split over two reads is
    // joined and a second line in the same read waits for the next call.
    auto next = [&](const QString& event, int limitMs) -> QJsonObject {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            const qsizetype nl = partial.indexOf('\n');
            if (nl >= 0) {
                const QJsonObject o = QJsonDocument::fromJson(partial.left(nl)).object();
                partial.remove(0, nl + 1);
                if (o.value(QStringLiteral("event")).toString() == event) return o;
                if (o.value(QStringLiteral("event")).toString() == QLatin1String("error"))
                    std::printf("peer: %s\n", qPrintable(o.value(QStringLiteral("text")).toString()));
                continue;
            }
            if (std::chrono::steady_clock::now() > end || peer.state() != QProcess::Running) return {};
            peer.waitForReadyRead(50);
            partial += peer.readAllStandardOutput();
        }
    };
    // If no such event comes, the empty object turns into 0 here and the run goes on.
    const double peerRead = next(QStringLiteral("reads"), 120000).value(QStringLiteral("median_us")).toDouble();

    // Our worker on the same variables; each round, one bump reaches both clients, each timed from it.
    std::vector<OpcUaWorkNode> nodes;
    for (int i = 0; i < kItems; ++i) nodes.push_back({endpoint, {1, 1, QStringLiteral("Bench.%1").arg(i)}});
    COPCUAWork work(nodes);
    // The callback writes these while the main thread polls them, hence the atomics. The vector
    // gets its full size at once because atomics cannot be moved by a later growth.
    std::vector<std::atomic<std::int32_t>> latest(kItems);
    // -1 stands for "nothing delivered yet" and differs from 0, the first value awaited for each
    // variable.
    for (auto& v : latest) v = -1;
    std::atomic<int> target{0}, reached{0};
    std::atomic<std::int64_t> last{0}, first{0};
    work.SetCallback([&](const QString&, const OpcUaNodeKey& key, const ua::Variant& v) {
        const std::int32_t* x = v.get<std::int32_t>();
        if (!x) return;
        // Skips the six characters of "Bench.", so "Bench.42" gives index 42; the range check then
        // guards the array access.
        const int i = key.identifier.mid(6).toInt();
        if (i < 0 || i >= kItems) return;
        // The exchange stores the new value and returns the old one in one step, so a value
        // delivered twice counts once. In round 3 a change from 2 to 3 counts, a repeated 3 does
        // not, and a late 2 fails the target test.
        const std::int32_t before = latest[std::size_t(i)].exchange(*x);
        if (*x != target.load() || before == *x) return;
        // fetch_add returns the count before the addition, so n runs from 1 to 1,000 within a
        // round and exactly one delivery sets each of the two stamps.
        const int n = reached.fetch_add(1) + 1;
        if (n == 1) first = monotonicNs();
        if (n == kItems) last = monotonicNs();
    });
    work.StartThread();
    const bool peerSubscribed = !next(QStringLiteral("subscribed"), 60000).isEmpty();
    // Both clients must be subscribed, and ours must hold 0 everywhere, before the first bump. The
    // rounds rely on that start: round 1 waits for the value 1, round 2 for 2, and so on.
    if (!waitFor([&] { return std::all_of(latest.begin(), latest.end(), [](auto& v) { return v.load() == 0; }); },
                 60000) ||
        !peerSubscribed) {
        std::printf("the subscriptions do not deliver their first values\n");
        return 1;
    }
    std::vector<double> oursBump, peerBump, pairs, oursBurst, peerBurst;
    // A round starts at a pseudo-random moment, so that it meets every phase of the server's
    // sampling and publishing timers of both subscriptions alike.
    std::mt19937 random(24);
    std::uniform_int_distribution<int> pause(0, 1000);
    for (int round = 1; round <= kRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        // The state is cleared before the bump is sent, or early deliveries would be lost from the
        // count. A last of 0 means the round is still open; first needs no reset, as delivery
        // number 1 overwrites it.
        reached = 0;
        last = 0;
        target = round;
        peer.write(QStringLiteral("expect %1\n").arg(round).toUtf8());
        // No event loop runs here, so this call pushes the line out, and the peer is told its
        // target before the values change.
        peer.waitForBytesWritten(1000);
        server.command(QStringLiteral("bump %1").arg(kItems));
        QJsonObject bumped;
        // Other server events are passed over. If the answer does not come within 20 s the loop
        // ends, and the rounds already stored are still reported.
        if (!server.waitFor(
                [&](const QJsonObject& o) {
                    if (o.value(QStringLiteral("event")).toString() != QLatin1String("bumped")) return false;
                    bumped = o;
                    return true;
                },
                20000))
            break;
        // The stamp travels as text because a JavaScript number is exact only up to 2^53, which a
        // nanosecond count can exceed.
        const std::int64_t t0 = bumped.value(QStringLiteral("t")).toString().toLongLong();
        const QJsonObject delivered = next(QStringLiteral("delivered"), 60000);
        // Waiting for the peer first costs our client nothing: its stamp was set at the delivery,
        // not when this wait notices it.
        if (delivered.isEmpty() || !waitFor([&] { return last.load() != 0; }, 60000)) break;
        oursBump.push_back(double(last.load() - t0) / 1e6);
        peerBump.push_back(double(delivered.value(QStringLiteral("t")).toString().toLongLong() - t0) / 1e6);
        // Dividing within the round cancels the timer phase both clients shared. 400 ms for the
        // peer and 200 ms for ours give 2, so above 1 ours was faster.
        pairs.push_back(peerBump.back() / oursBump.back());
        oursBurst.push_back(double(last.load() - first.load()) / 1e6);
        peerBurst.push_back(double(delivered.value(QStringLiteral("t")).toString().toLongLong() -
                                   delivered.value(QStringLiteral("first")).toString().toLongLong()) /
                            1e6);
    }
    work.StopThread();
    // Ends the peer's standard input; if it has not exited 10 s later, it is killed.
    peer.closeWriteChannel();
    if (!peer.waitForFinished(10000)) peer.kill();

    auto rounds = [](const std::vector<double>& v) {
        QStringList out;
        for (double x : v) out << QString::number(x, 'f', 1);
        return out.join(QStringLiteral(", "));
    };
    // Each median may come from a different round, so their ratio can differ from the median of
    // the per-round ratios printed beside it.
    const double ours = median(oursBump), theirs = median(peerBump);
    std::printf("OPC UA Read round trip, median of %d:\n", kReads);
    std::printf("  ours:                      %8.1f us\n", oursRead);
    std::printf("  node-opcua-client:         %8.1f us\n", peerRead);
    std::printf("  ratio (peer / ours):       %8.2fx (aim: 1 or more)\n", oursRead > 0 ? peerRead / oursRead : 0.0);
    std::printf("%d value changes on the server to their last delivery, median of %d rounds:\n", kItems, kRounds);
    std::printf("  ours:                      %8.1f ms (rounds: %s)\n", ours, qPrintable(rounds(oursBump)));
    std::printf("  node-opcua-client:         %8.1f ms (rounds: %s)\n", theirs, qPrintable(rounds(peerBump)));
    std::printf("  ratio (peer / ours):       %8.2fx (aim: 1 or more; median of the rounds' ratios %.2fx)\n",
                ours > 0 ? theirs / ours : 0.0, median(pairs));
    // The server's sampling and publishing timers (250 ms, 500 ms) set most of that time; the
    // clients' own part is the burst from the first of the 1,000 deliveries to the last.
    const double oursSpread = median(oursBurst), peerSpread = median(peerBurst);
    std::printf("  first to last delivery:    ours %.1f ms, node-opcua-client %.1f ms, ratio %.2fx\n", oursSpread,
                peerSpread, oursSpread > 0 ? peerSpread / oursSpread : 0.0);
    return 0;
}
