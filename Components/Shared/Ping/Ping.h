#pragma once
// CPing: one ICMP echo request to an IPv4 host and its reply, over an ICMP
// transport: the system's (an unprivileged datagram socket where the system
// allows it, a raw socket otherwise) or one a test supplies.
#include <kuv/socketwait.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kuv {

// The system's error numbers that CPing::lastError gives.
constexpr std::uint32_t PING_ERROR_OUTOFMEMORY = 14;
constexpr std::uint32_t PING_ERROR_UNEXP_NET_ERR = 59;
constexpr std::uint32_t PING_ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr std::uint32_t PING_ERROR_HOST_NOT_FOUND = 11001;

// IP status of an echo.
constexpr std::uint32_t IP_STATUS_SUCCESS = 0;
constexpr std::uint32_t IP_STATUS_DEST_NET_UNREACHABLE = 11002;
constexpr std::uint32_t IP_STATUS_DEST_HOST_UNREACHABLE = 11003;
constexpr std::uint32_t IP_STATUS_DEST_PROT_UNREACHABLE = 11004;
constexpr std::uint32_t IP_STATUS_DEST_PORT_UNREACHABLE = 11005;
constexpr std::uint32_t IP_STATUS_REQ_TIMED_OUT = 11010;
constexpr std::uint32_t IP_STATUS_BAD_REQ = 11011;
constexpr std::uint32_t IP_STATUS_TTL_EXPIRED_TRANSIT = 11013;
constexpr std::uint32_t IP_STATUS_GENERAL_FAILURE = 11050;

// What the reply to one echo request told.
struct EchoResult {
    std::uint32_t address = 0;     // the replying host, IPv4 in network byte order
    std::uint32_t roundTrip = 0;   // ms
    std::uint32_t status = 0;      // IP status, 0 = success
};

// An ICMP socket: echo requests go out, ICMP messages come in.
class IcmpTransport {
public:
    enum class Kind { Datagram, Raw };
    // receive() results besides a byte count.
    static constexpr int kTimedOut = 0;
    static constexpr int kCancelled = -1000000;

    virtual ~IcmpTransport() = default;
    // False (with the reason) when no socket can be had.
    virtual bool open(QString* why) = 0;
    virtual Kind kind() const = 0;
    // The identifier the replies to our requests carry: on a datagram socket
    // the kernel's, which it writes into every request it sends.
    virtual std::uint16_t identifier() const = 0;
    // One ICMP message (header and data) to an IPv4 address (network byte
    // order); 0, or the errno of the failure.
    virtual int send(const std::uint8_t* message, std::size_t size, std::uint32_t address) = 0;
    // The next packet that arrives before steady time reaches dueTick, or a
    // wake of the waiter: its size (a raw socket's begin with the IP header, a
    // datagram socket's with the ICMP header), kTimedOut, kCancelled or -errno.
    virtual int receive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t* from, std::uint64_t dueTick,
                        SocketWaiter& waiter) = 0;
};

enum class IcmpSocketChoice { Auto, DatagramOnly, RawOnly };
// The system's transport: a datagram ICMP socket (net.ipv4.ping_group_range
// must hold the process's group), else (Auto) a raw one (CAP_NET_RAW).
std::unique_ptr<IcmpTransport> makeSystemIcmpTransport(IcmpSocketChoice choice = IcmpSocketChoice::Auto);

class CPing {
public:
    using TransportFactory = std::function<std::unique_ptr<IcmpTransport>()>;
    // A name to an IPv4 address in network byte order; false when it does not resolve.
    using Resolver = std::function<bool(const QByteArray& name, std::uint32_t* address)>;

    // The filler byte of every echo payload.
    static constexpr std::uint8_t kFiller = 0x61;
    static constexpr std::size_t kRequestData = 32;

    // With the system's transport.
    CPing();
    // With the transports a factory makes, one per Ping; an empty factory
    // stands for a system without ICMP.
    explicit CPing(TransportFactory factory);
    virtual ~CPing() = default;
    CPing(const CPing&) = delete;
    CPing& operator=(const CPing&) = delete;

    // One echo request to host (a dotted IPv4 address or a name), waiting up to
    // timeoutMs for its reply. True when the host answered with our data; the
    // result then holds the reply's address, round-trip time and status.
    bool Ping(const QString& host, EchoResult* result, std::int32_t timeoutMs);

    virtual bool BindToHost(int socket, const QString& host);
    // type 8, code 0, identifier, sequence, the low 32 bits of the tick count,
    // the filler up to size; the checksum over size bytes goes into bytes 2-3
    // and is returned. Identifier and sequence are in network byte order.
    virtual std::uint16_t BuildEchoRequest(std::uint8_t* buffer, std::size_t size, std::uint16_t sequence,
                                           std::uint16_t identifier);
    // 1 for our echo reply in an IP packet (identifier: the low 16 bits of the
    // process id); retry set when the packet is another's.
    virtual int ParseEchoReply(const std::uint8_t* packet, std::size_t length, const void* unused,
                               std::uint16_t sequence, int* retry);
    // The Internet checksum (RFC 1071) of the bytes as little-endian words,
    // stored as such it makes the message's sum come out right.
    virtual std::uint16_t Checksum(const std::uint8_t* data, std::size_t length);

    // The error of the last failure (the system's numbers above, or an IP status).
    std::uint32_t lastError() const { return m_lastError; }
    // Names resolve through getaddrinfo unless a resolver is given (tests).
    void setResolver(Resolver resolver);
    // Ends the Ping under way, and makes every later one fail at once. Any thread.
    void Cancel() { m_waiter.wake(); }
    bool cancelled() const { return m_waiter.woken(); }

    static bool resolveIPv4(const QByteArray& name, std::uint32_t* address);

private:
    enum class Match { NotOurs, Reply, Failure };
    // Our reply or an error about our request, in an ICMP message (no IP header).
    Match classify(const std::uint8_t* icmp, std::size_t length, std::uint16_t identifier, std::uint16_t sequence,
                   std::uint32_t* status) const;

    std::mutex m_mutex;   // one Ping at a time
    TransportFactory m_factory;
    Resolver m_resolver;
    SocketWaiter m_waiter;
    std::uint32_t m_lastError = 0;
};

} // namespace kuv
