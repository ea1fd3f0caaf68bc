#pragma once
// The node-opcua test server (server/server.js) as a child process on a free
// loopback port: its JSON lines (ready, write, stopped, ...) are collected,
// commands go to its standard input. The process and its pipes are plain
// fork, exec, read and write, which ThreadSanitizer follows (QProcess's
// reads and writes leave this thread's locks unseen by it). The packages come from the cache folder
// that server/install fills; without them (or without node) available() is
// false and the tests skip, or fail under CI.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kuv::test {

class UaTestServer {
public:
    UaTestServer();
    ~UaTestServer();

    // Whether node and the pinned packages are there; *why says what is missing.
    static bool available(QString* why = nullptr);
    static QString packagesFolder();

    // Starts the server (with `benchNodes` variables "Bench.i"); true once it listens.
    bool start(int benchNodes = 0);
    int port() const { return m_port; }
    QString endpoint() const;

    // Sends a command line ("stop", "start", "set ns=1;s=Int16 5", ...).
    void command(const QString& line);
    // Collects lines until one satisfies pred (true) or timeoutMs pass (false).
    bool waitFor(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs = 20000);
    bool waitForEvent(const QString& event, int timeoutMs = 20000);
    // Stops listening ("stop") and waits for the confirmation; start again with restart().
    bool stop();
    bool restart();
    // Every line so far (collects what has arrived).
    const std::vector<QJsonObject>& events();
    // The write lines so far, as "node=value" texts.
    QStringList writes();

private:
    void collect(int waitMs);
    bool running();
    int m_pid = -1;
    int m_commandFd = -1;   // the server's standard input
    int m_outputFd = -1;    // its standard output
    int m_port = 0;
    QByteArray m_partial;
    std::vector<QJsonObject> m_events;
    std::size_t m_seen = 0;
    QString m_pki;
};

// A free TCP port on 127.0.0.1 (bound once and let go).
int freeLoopbackPort();

// Polls pred every 10 ms of real time; false when it still fails after timeoutMs.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An endpoint on 127.0.0.1 that accepts connections through its backlog and never answers.
struct SilentListener {
    int fd = -1;
    int port = 0;
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
    QString endpoint() const { return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(port); }
};

} // namespace kuv::test

// Ends the test when the server cannot run here: a failure under CI, a skip elsewhere
// (KUV_PEER_MISSING of test_peers.h, which the test includes).
#define KUV_REQUIRE_UA_SERVER()                                                                    \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!::kuv::test::UaTestServer::available(&why_)) KUV_PEER_MISSING(why_.toStdString());    \
    } while (0)
