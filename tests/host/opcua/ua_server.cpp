#include "ua_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuv::test {

namespace {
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
        if (why) *why = QStringLiteral("node is not installed: the OPC UA server tests need Node 18 or newer");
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
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();   // the server stops and ends on the end of its input
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    if (!m_pki.isEmpty()) QDir(m_pki).removeRecursively();
}

QString UaTestServer::endpoint() const { return QStringLiteral("opc.tcp://127.0.0.1:%1/UA/KuvTest").arg(m_port); }

bool UaTestServer::start(int benchNodes) {
    m_port = freeLoopbackPort();
    if (!m_port) return false;
    m_pki = QDir::tempPath() + QStringLiteral("/kuv-opcua-pki-%1-%2").arg(::getpid()).arg(m_port);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), packagesFolder());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral(KUV_OPCUA_SERVER_SCRIPT), QStringLiteral("--port"), QString::number(m_port),
                     QStringLiteral("--pki"), m_pki};
    if (benchNodes > 0) args << QStringLiteral("--bench") << QString::number(benchNodes);
    m_process.start(QStringLiteral("node"), args);
    if (!m_process.waitForStarted(10000)) return false;
    return waitForEvent(QStringLiteral("ready"), 60000);
}

void UaTestServer::command(const QString& line) {
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(5000);
}

void UaTestServer::collect(int waitMs) {
    if (m_process.bytesAvailable() == 0 && m_process.state() == QProcess::Running) m_process.waitForReadyRead(waitMs);
    m_partial += m_process.readAllStandardOutput();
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
        for (; m_seen < m_events.size(); ++m_seen)
            if (pred(m_events[m_seen])) {
                ++m_seen;
                return true;
            }
        if (clock.elapsed() > timeoutMs || m_process.state() != QProcess::Running) return false;
        collect(50);
    }
}

bool UaTestServer::waitForEvent(const QString& event, int timeoutMs) {
    return waitFor([&](const QJsonObject& o) { return o.value(QStringLiteral("event")).toString() == event; }, timeoutMs);
}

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
