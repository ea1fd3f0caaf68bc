// The system's ICMP sockets: a datagram ICMP socket where the system lets the
// process have one (net.ipv4.ping_group_range), else a raw one.
#include "Ping.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuv {

namespace {

// Owns one socket descriptor and closes it when destroyed. open() must succeed before send() or
// receive(), as m_fd is -1 until then.
class SystemIcmpTransport final : public IcmpTransport {
public:
    explicit SystemIcmpTransport(IcmpSocketChoice choice) : m_choice(choice) {}
    ~SystemIcmpTransport() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool open(QString* why) override {
        // A second call keeps the open socket and its identifier.
        if (m_fd >= 0) return true;
        int datagramError = 0;
        if (m_choice != IcmpSocketChoice::RawOnly) {
            m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            // Creating the socket is not enough: without the bind there is no identifier, so a
            // failed bind counts as having no datagram socket.
            if (m_fd >= 0 && bindDatagram()) {
                m_kind = Kind::Datagram;
                return true;
            }
            // Saved before close() and the raw attempt can overwrite errno.
            datagramError = errno;
            if (m_fd >= 0) ::close(m_fd);
            m_fd = -1;
        }
        if (m_choice != IcmpSocketChoice::DatagramOnly) {
            m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (m_fd >= 0) {
                m_kind = Kind::Raw;
                // The kernel assigns no identifier to a raw socket, so the low 16 bits of the
                // process id serve: 70000 gives 4464.
                m_identifier = std::uint16_t(::getpid() & 0xFFFF);
                return true;
            }
        }
        if (why) {
            const int rawError = errno;
            *why = m_choice == IcmpSocketChoice::RawOnly
                       ? QStringLiteral("no raw ICMP socket: %1").arg(QString::fromLocal8Bit(std::strerror(rawError)))
                   : m_choice == IcmpSocketChoice::DatagramOnly
                       ? QStringLiteral("no datagram ICMP socket: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(datagramError)))
                       : QStringLiteral("no datagram ICMP socket (%1) and no raw one (%2)")
                             .arg(QString::fromLocal8Bit(std::strerror(datagramError)),
                                  QString::fromLocal8Bit(std::strerror(rawError)));
        }
        return false;
    }

    Kind kind() const override { return m_kind; }
    std::uint16_t identifier() const override { return m_identifier; }

    // Returns 0 or a positive errno. The address is in network byte order, as it goes into
    // sockaddr_in unchanged.
    int send(const std::uint8_t* message, std::size_t size, std::uint32_t address) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        for (;;) {
            const ssize_t n = ::sendto(m_fd, message, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                                       sizeof to);
            if (n == ssize_t(size)) return 0;
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? errno : EMSGSIZE;
        }
    }

    // Returns the number of bytes received, kCancelled, kTimedOut or a negated errno. The same
    // dueTick goes into each wait, however often the loop runs.
    int receive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t* from, std::uint64_t dueTick,
                SocketWaiter& waiter) override {
        for (;;) {
            switch (waiter.wait(m_fd, SocketWaitFor::Read, dueTick)) {
            case SocketWaitResult::Ready: break;
            case SocketWaitResult::Woken: return kCancelled;
            case SocketWaitResult::TimedOut: return kTimedOut;
            case SocketWaitResult::Failed: return -EBADF;
            }
            sockaddr_in src{};
            socklen_t len = sizeof src;
            // MSG_DONTWAIT leaves all waiting to the waiter: if the datagram is gone after Ready,
            // the call gives EAGAIN instead of blocking where neither a wake-up nor the due time
            // could end it.
            const ssize_t n = ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return -errno;
            }
            // An empty datagram is skipped, so it is not returned as a length of 0.
            if (n == 0) continue;
            if (from) *from = src.sin_addr.s_addr;
            return int(n);
        }
    }

private:
    // A datagram socket gets its identifier from the port the kernel binds it to.
    bool bindDatagram() {
        // Port 0 lets the kernel pick a free one; getsockname() then overwrites this address with
        // the choice.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return false;
        socklen_t len = sizeof any;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&any), &len) != 0) return false;
        // The port arrives in network byte order, while identifier() gives it in host order.
        m_identifier = ntohs(any.sin_port);
        return true;
    }

    IcmpSocketChoice m_choice;
    int m_fd = -1;
    Kind m_kind = Kind::Datagram;
    std::uint16_t m_identifier = 0;
};

} // namespace

// Opens no socket yet; the caller has to call open() and check its result.
std::unique_ptr<IcmpTransport> makeSystemIcmpTransport(IcmpSocketChoice choice) {
    return std::make_unique<SystemIcmpTransport>(choice);
}

} // namespace kuv
