/*
 * Runs a Node OPC UA server as a child process and talks to it over two pipes: command lines go
 * in, JSON lines come back. start() forks the child and waits for its "ready" event; after that
 * command() writes and the wait methods read. collect() is the one place that reads the pipe,
 * turning complete lines into entries of m_events, which waitFor() walks with the cursor m_seen
 * and writes() scans from the beginning. There is no reader thread, so output is picked up only
 * while one of these calls runs.
 */
#include "ua_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cstring>
#include <vector>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kuv::test {

namespace {
// Part of the cache folder's name, so a change here makes available() look for a different
// installation.
constexpr char kVersion[] = "2.182.0";
}

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    // The port in the zeroed address is 0, which lets the kernel pick a free one; getsockname
    // reads it back. On failure the result stays 0, which start() treats as an error.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

QString UaTestServer::packagesFolder() {
    QString cache = qEnvironmentVariable("KUV_PEER_CACHE");
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache/kuvview-peers");
    return cache + QStringLiteral("/node-opcua-") + QLatin1String(kVersion) + QStringLiteral("/node_modules");
}

bool UaTestServer::available(QString* why) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        if (why)
            *why = QStringLiteral("node is not installed: the OPC UA server tests need Node 18 or newer "
                                  "(apt-get install nodejs npm, then run tests/host/opcua/server/install)");
        return false;
    }
    if (!QFileInfo::exists(packagesFolder() + QStringLiteral("/node-opcua-server/package.json"))) {
        if (why)
            *why = QStringLiteral("node-opcua %1 is not installed in %2 (run tests/host/opcua/server/install)")
                       .arg(QLatin1String(kVersion), packagesFolder());
        return false;
    }
    return true;
}

UaTestServer::UaTestServer() = default;

UaTestServer::~UaTestServer() {
    if (m_commandFd >= 0) ::close(m_commandFd);   // the server stops and ends on the end of its input
    if (m_pid > 0) {
        // Up to 1000 waits of 10 ms, about 10 s, for a voluntary exit before the kill.
        for (int i = 0; i < 1000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_outputFd >= 0) ::close(m_outputFd);
    if (!m_pki.isEmpty()) QDir(m_pki).removeRecursively();
}

// Also reaps the child: once waitpid returns anything but 0 the pid is forgotten, so the
// destructor cannot signal a number the system may have given to another process.
bool UaTestServer::running() {
    if (m_pid <= 0) return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
}

QString UaTestServer::endpoint() const { return QStringLiteral("opc.tcp://127.0.0.1:%1/UA/KuvTest").arg(m_port); }

bool UaTestServer::start(int benchNodes) {
    m_port = freeLoopbackPort();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (!m_port || node.isEmpty()) return false;
    m_pki = QDir::tempPath() + QStringLiteral("/kuv-opcua-pki-%1-%2").arg(::getpid()).arg(m_port);
    // Everything the child needs is made before the fork: it only duplicates, opens and executes.
    std::vector<QByteArray> args{node.toLocal8Bit(), QByteArrayLiteral(KUV_OPCUA_SERVER_SCRIPT), "--port",
                                 QByteArray::number(m_port), "--pki", m_pki.toLocal8Bit()};
    if (benchNodes > 0) {
        args.push_back("--bench");
        args.push_back(QByteArray::number(benchNodes));
    }
    // Our NODE_PATH goes in first and an inherited one is dropped, so the child sees exactly one.
    std::vector<QByteArray> env{"NODE_PATH=" + packagesFolder().toLocal8Bit()};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "NODE_PATH=", 10) != 0) env.emplace_back(*e);
    // These arrays only borrow the bytes of args and env, which must stay unchanged until execve;
    // both need the closing null pointer.
    std::vector<char*> argv, envp;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Close-on-exec keeps the raw pipe ends out of the new program, while the dup2 copies on 0 and
    // 1 survive. If the child kept its own copy of in[1], closing m_commandFd would never give it
    // an end of input.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    const int pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    m_pid = pid;
    m_commandFd = in[1];
    m_outputFd = out[0];
    // On a timeout or an early exit the members stay set, and the destructor cleans up.
    return waitForEvent(QStringLiteral("ready"), 60000);
}

void UaTestServer::command(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    // A pipe may take only part of the line, so the loop goes on from `done`. An interrupted write
    // is retried; another error drops the rest without a report.
    while (m_commandFd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_commandFd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0) done += n;
        else if (n < 0 && errno != EINTR) break;
    }
}

void UaTestServer::collect(int waitMs) {
    if (m_outputFd < 0) return;
    pollfd p{m_outputFd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0) {
        char buffer[65536];
        const ssize_t n = ::read(m_outputFd, buffer, sizeof buffer);
        if (n > 0) m_partial.append(buffer, qsizetype(n));
    }
    // One read can hold several lines or end inside one; the unfinished tail waits in m_partial
    // for the next call. Lines that are not JSON objects are dropped.
    for (;;) {
        const qsizetype end = m_partial.indexOf('\n');
        if (end < 0) break;
        const QByteArray line = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject()) m_events.push_back(doc.object());
    }
}

bool UaTestServer::waitFor(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Events that do not match are passed for good: waiting for "stopped" skips an earlier
        // "write", which a later wait will not find but writes() still does.
        for (; m_seen < m_events.size(); ++m_seen)
            if (pred(m_events[m_seen])) {
                ++m_seen;
                return true;
            }
        if (clock.elapsed() > timeoutMs || !running()) return false;
        // Short waits let the loop notice a timeout or a dead child soon.
        collect(50);
    }
}

bool UaTestServer::waitForEvent(const QString& event, int timeoutMs) {
    return waitFor([&](const QJsonObject& o) { return o.value(QStringLiteral("event")).toString() == event; }, timeoutMs);
}

// The process and its pipes stay open, so restart() can bring the server back on the same port.
bool UaTestServer::stop() {
    command(QStringLiteral("stop"));
    return waitForEvent(QStringLiteral("stopped"));
}

bool UaTestServer::restart() {
    command(QStringLiteral("start"));
    return waitForEvent(QStringLiteral("ready"), 60000);
}

const std::vector<QJsonObject>& UaTestServer::events() {
    collect(0);
    return m_events;
}

QStringList UaTestServer::writes() {
    QStringList out;
    for (const QJsonObject& o : events())
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("write"))
            out << o.value(QStringLiteral("node")).toString() + QLatin1Char('=') +
                       o.value(QStringLiteral("value")).toVariant().toString();
    return out;
}

} // namespace kuv::test
