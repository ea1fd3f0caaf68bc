#pragma once
// Plain socket peers on 127.0.0.1 for the TCP exchange tests, every wait bounded.
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kuv::test {

using Bytes = std::vector<std::uint8_t>;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    explicit operator bool() const { return fd >= 0; }
};

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A listening socket on 127.0.0.1 at a port the system picks.
inline Fd listenLoopback(std::uint16_t* port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    if (!s || ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.fd, 4) != 0) return Fd();
    *port = portOf(s.fd);
    return s;
}

// A port nobody listens on just now.
inline std::uint16_t freePort() {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return portOf(s.fd);
}

inline bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

inline Fd acceptWithin(int listener, int ms = 5000) {
    if (!readable(listener, ms)) return Fd();
    return Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// Connects to 127.0.0.1:port; an invalid Fd and errno when refused.
inline Fd connectLoopback(std::uint16_t port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int one = 1;
    ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
    return s;
}

inline bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}
inline bool writeAll(int fd, const Bytes& b) { return writeAll(fd, b.data(), b.size()); }

// Exactly n bytes, or what came before the peer closed or the time was up.
inline Bytes readExactly(int fd, std::size_t n, int ms = 5000) {
    Bytes out(n);
    std::size_t have = 0;
    QElapsedTimer t;
    t.start();
    while (have < n && t.elapsed() < ms) {
        if (!readable(fd, 50)) continue;
        const ssize_t r = ::recv(fd, out.data() + have, n - have, 0);
        if (r <= 0) break;
        have += std::size_t(r);
    }
    out.resize(have);
    return out;
}

// True once the peer closed its end (within the time).
inline bool closedByPeer(int fd, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    std::uint8_t b[4096];
    while (t.elapsed() < ms) {
        if (!readable(fd, 50)) continue;
        const ssize_t r = ::recv(fd, b, sizeof b, 0);
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

} // namespace kuv::test
