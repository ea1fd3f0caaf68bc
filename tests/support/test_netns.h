#pragma once
// A network of the test's own: the calling thread (and every thread it starts
// afterwards) moves into a new network namespace, with its own loopback and its
// own ICMP settings (its loopback up unless asked otherwise), and goes back
// when the object goes. Needs CAP_SYS_ADMIN;
// where the namespace cannot be made, reason() says why and the test skips.
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuv::test {

class PrivateNetwork {
public:
    explicit PrivateNetwork(bool loopbackUp = true) {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_home < 0) {
            m_reason = failure("the current network namespace cannot be kept");
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_reason = failure("no network namespace of its own (unshare)");
            return;
        }
        m_entered = true;
        if (loopbackUp && !setLoopback(true)) m_reason = failure("the loopback of the namespace does not come up");
    }
    ~PrivateNetwork() {
        if (m_entered) ::setns(m_home, CLONE_NEWNET);
        if (m_home >= 0) ::close(m_home);
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool ok() const { return m_reason.isEmpty(); }
    const QString& reason() const { return m_reason; }

    bool setLoopback(bool up) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        ifreq r{};
        std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
        bool done = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
        if (done) {
            r.ifr_flags = short(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
            done = ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
        }
        ::close(s);
        return done;
    }
    // A setting of the namespace under /proc/sys/net.
    static bool set(const char* name, const char* value) {
        QFile f(QStringLiteral("/proc/sys/net/") + QString::fromLatin1(name));
        if (!f.open(QIODevice::WriteOnly)) return false;
        return f.write(value) == qint64(std::strlen(value)) && f.flush();
    }
    // The echo requests sent in the namespace so far (OutEchos of /proc/net/snmp).
    static long outEchos() {
        QFile f(QStringLiteral("/proc/thread-self/net/snmp"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (!lines[i].startsWith("Icmp: ") || !lines[i + 1].startsWith("Icmp: ")) continue;
            const QList<QByteArray> names = lines[i].simplified().split(' ');
            const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
            const qsizetype at = names.indexOf("OutEchos");
            if (at > 0 && at < values.size()) return values[at].toLong();
        }
        return -1;
    }

private:
    static QString failure(const char* what) {
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    }

    int m_home = -1;
    bool m_entered = false;
    QString m_reason;
};

} // namespace kuv::test
