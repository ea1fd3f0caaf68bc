/*
 * Sends one ICMP echo request and waits for the answer that belongs to it. Ping turns the host
 * into an address, opens a transport from the factory, sends a 40-byte request and reads packets
 * until classify recognises the reply or an error about the request, or the time is up. The mutex
 * is held for the whole call, while Cancel touches just the waiter and so can interrupt it.
 * BindToHost, BuildEchoRequest and ParseEchoReply are helpers that Ping itself does not use.
 */
#include "Ping.h"

#include <kuv/codepage.h>
#include <kuv/oletime.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace kuv {

namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kReplyBuffer = 1500;

// Sequence numbers of the process's requests: every request its own, so that
// replies to other pings of the process (a raw socket sees them all) are told apart.
std::uint16_t nextSequence() {
    // The count starts at a random value and wraps from 65535 to 0, so a number returns only after
    // 65536 requests.
    static std::atomic<std::uint16_t> next{std::uint16_t(std::random_device{}())};
    return next.fetch_add(1);
}

// The checksum sums little-endian words: stored as one it makes the sum come out right.
void storeChecksum(std::uint8_t* message, std::uint16_t sum) {
    // Low byte first: a sum of 0x1234 is stored as 34 12, unlike the other 16-bit fields, which go
    // through write16.
    message[2] = std::uint8_t(sum);
    message[3] = std::uint8_t(sum >> 8);
}

std::uint16_t read16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
void write16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The ICMP message of an IPv4 packet; null when the packet is too short for one.
const std::uint8_t* icmpOfPacket(const std::uint8_t* packet, std::size_t length, std::size_t* icmpLength) {
    if (length < 20 || (packet[0] >> 4) != 4) return nullptr;
    // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes, 0x46
    // gives 24 with options.
    const std::size_t header = std::size_t(packet[0] & 0x0F) * 4;
    // A full ICMP header must follow, so callers can read type, code, identifier and sequence
    // without checking again. icmpLength is written only on success.
    if (header < 20 || length < header + kIcmpHeader) return nullptr;
    *icmpLength = length - header;
    return packet + header;
}

// Takes a positive errno; Ping negates the receive result before it calls this.
std::uint32_t statusOfErrno(int e) {
    switch (e) {
    case ENETUNREACH:
    case ENETDOWN: return IP_STATUS_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN: return IP_STATUS_DEST_HOST_UNREACHABLE;
    case ECONNREFUSED: return IP_STATUS_DEST_PORT_UNREACHABLE;
    case EMSGSIZE:
    case EINVAL: return IP_STATUS_BAD_REQ;
    default: return IP_STATUS_GENERAL_FAILURE;
    }
}

} // namespace

CPing::CPing() : CPing(TransportFactory([] { return makeSystemIcmpTransport(); })) {}

CPing::CPing(TransportFactory factory) : m_factory(std::move(factory)) {}

void CPing::setResolver(Resolver resolver) {
    // Waits for a Ping under way, which may be using the present resolver.
    std::lock_guard lock(m_mutex);
    m_resolver = std::move(resolver);
}

bool CPing::resolveIPv4(const QByteArray& name, std::uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_RAW;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &list) != 0 || !list) return false;
    bool found = false;
    for (const addrinfo* a = list; a && !found; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
        }
    }
    ::freeaddrinfo(list);
    return found;
}

bool CPing::Ping(const QString& host, EchoResult* result, std::int32_t timeoutMs) {
    std::lock_guard lock(m_mutex);
    if (!m_factory) {
        m_lastError = PING_ERROR_CALL_NOT_IMPLEMENTED;
        return false;
    }
    // A wake lasts, so a cancelled object fails here before any lookup or socket. The error equals
    // that of a real time-out; cancelled() tells the two apart.
    if (m_waiter.woken()) {
        m_lastError = IP_STATUS_REQ_TIMED_OUT;
        return false;
    }
    try {
        // A dotted address as it is, else the name's first address.
        const QByteArray name = toAnsi(host);
        in_addr dotted{};
        std::uint32_t address = 0;
        // inet_pton takes only the full four-part form, so "10.1" goes on to the resolver. An
        // empty name fails without asking it.
        if (::inet_pton(AF_INET, name.constData(), &dotted) == 1) address = dotted.s_addr;
        else if (name.isEmpty() || !(m_resolver ? m_resolver(name, &address) : resolveIPv4(name, &address))) {
            m_lastError = PING_ERROR_HOST_NOT_FOUND;
            return false;
        }

        // The transport lives for this call only; every return below destroys it.
        std::unique_ptr<IcmpTransport> transport = m_factory();
        QString why;
        if (!transport || !transport->open(&why)) {
            m_lastError = PING_ERROR_UNEXP_NET_ERR;
            return false;
        }

        // The request as the system's echo call sends it: 32 filler bytes of data.
        std::uint8_t request[kIcmpHeader + kRequestData];
        const std::uint16_t identifier = transport->identifier();
        const std::uint16_t sequence = nextSequence();
        // Code and checksum must be zero before the sum is taken, since Checksum runs over those
        // bytes too.
        std::memset(request, 0, sizeof request);
        request[0] = kEchoRequest;
        write16(request + 4, identifier);
        write16(request + 6, sequence);
        std::memset(request + kIcmpHeader, kFiller, kRequestData);
        storeChecksum(request, Checksum(request, sizeof request));

        const std::uint64_t start = tickCount64();
        // One deadline serves the whole receive loop, so packets that are not ours cannot prolong
        // the wait. A negative timeout counts as 0.
        const std::uint64_t due = start + std::uint64_t(std::max(timeoutMs, std::int32_t(0)));
        if (const int e = transport->send(request, sizeof request, address); e != 0) {
            m_lastError = statusOfErrno(e);
            return false;
        }
        std::uint8_t packet[kReplyBuffer];
        for (;;) {
            std::uint32_t from = 0;
            const int n = transport->receive(packet, sizeof packet, &from, due, m_waiter);
            // kCancelled is negative as well, so it has to be sorted out before the test for errno
            // values below.
            if (n == IcmpTransport::kTimedOut || n == IcmpTransport::kCancelled) {
                m_lastError = IP_STATUS_REQ_TIMED_OUT;
                return false;
            }
            if (n < 0) {
                m_lastError = statusOfErrno(-n);
                return false;
            }
            const std::uint8_t* icmp = packet;
            std::size_t length = std::size_t(n);
            // Raw packets begin with the IP header, which is stripped here; both kinds then reach
            // classify with at least 8 bytes.
            if (transport->kind() == IcmpTransport::Kind::Raw) {
                icmp = icmpOfPacket(packet, length, &length);
                if (!icmp) continue;
            } else if (length < kIcmpHeader) {
                continue;
            }
            std::uint32_t status = 0;
            const Match m = classify(icmp, length, identifier, sequence, &status);
            if (m == Match::NotOurs) continue;
            // Handled before the sender is compared, because an error may come from a router on
            // the way and not from the pinged address.
            if (m == Match::Failure) {
                m_lastError = status;
                return false;
            }
            if (from != address) continue;   // an answer to the same numbers from elsewhere
            // Only a reply that carries our data back counts.
            for (std::size_t i = kIcmpHeader; i < length; ++i) {
                if (icmp[i] != kFiller) {
                    m_lastError = PING_ERROR_UNEXP_NET_ERR;
                    return false;
                }
            }
            // Filled only on success; a failed Ping leaves the caller's struct as it was.
            if (result) {
                result->address = from;
                result->roundTrip = std::uint32_t(tickCount64() - start);
                result->status = IP_STATUS_SUCCESS;
            }
            m_lastError = 0;
            return true;
        }
    } catch (const std::bad_alloc&) {
        m_lastError = PING_ERROR_OUTOFMEMORY;
        return false;
    }
}

// Needs at least 8 bytes, otherwise the length of the quoted packet would wrap below zero. status
// is written only for Failure.
CPing::Match CPing::classify(const std::uint8_t* icmp, std::size_t length, std::uint16_t identifier,
                             std::uint16_t sequence, std::uint32_t* status) const {
    const std::uint8_t type = icmp[0];
    if (type == kEchoReply)
        return read16(icmp + 4) == identifier && read16(icmp + 6) == sequence ? Match::Reply : Match::NotOurs;
    if (type != kDestUnreachable && type != kTimeExceeded) return Match::NotOurs;   // our own request on loopback too
    // An error carries the IP header and the first 8 bytes of the request it is about.
    std::size_t innerLength = 0;
    // The quoted packet needs its own 20-byte IP header and 8 ICMP bytes, so an error message
    // shorter than 36 bytes is never ours.
    const std::uint8_t* inner = icmpOfPacket(icmp + kIcmpHeader, length - kIcmpHeader, &innerLength);
    if (!inner || inner[0] != kEchoRequest || read16(inner + 4) != identifier || read16(inner + 6) != sequence)
        return Match::NotOurs;
    // Every time-exceeded code gives the same status. Of the unreachable codes 0, 2 and 3 have
    // their own; the rest, such as 1 or 4, count as host unreachable.
    if (type == kTimeExceeded) *status = IP_STATUS_TTL_EXPIRED_TRANSIT;
    else if (icmp[1] == 0) *status = IP_STATUS_DEST_NET_UNREACHABLE;
    else if (icmp[1] == 2) *status = IP_STATUS_DEST_PROT_UNREACHABLE;
    else if (icmp[1] == 3) *status = IP_STATUS_DEST_PORT_UNREACHABLE;
    else *status = IP_STATUS_DEST_HOST_UNREACHABLE;
    return Match::Failure;
}

// An empty host binds to any local address. False means an unresolved name or a failed bind;
// m_lastError is not touched by either.
bool CPing::BindToHost(int socket, const QString& host) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!host.isEmpty()) {
        const QByteArray name = toAnsi(host);
        in_addr dotted{};
        std::uint32_t address = 0;
        if (::inet_pton(AF_INET, name.constData(), &dotted) == 1) address = dotted.s_addr;
        else if (!(m_resolver ? m_resolver(name, &address) : resolveIPv4(name, &address))) return false;
        local.sin_addr.s_addr = address;
    }
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

std::uint16_t CPing::BuildEchoRequest(std::uint8_t* buffer, std::size_t size, std::uint16_t sequence,
                                      std::uint16_t identifier) {
    // The 8 header bytes and 4 tick bytes must fit; otherwise nothing is written.
    if (!buffer || size < 12) return 0;
    std::memset(buffer, kFiller, size);
    buffer[0] = kEchoRequest;
    buffer[1] = 0;
    buffer[2] = buffer[3] = 0;
    write16(buffer + 4, identifier);
    write16(buffer + 6, sequence);
    const std::uint32_t ticks = tickCount();
    // The ticks replace the first four filler bytes in the machine's own byte order. Ping's reply
    // check expects filler from byte 8 on, so it builds its request itself.
    std::memcpy(buffer + 8, &ticks, sizeof ticks);
    const std::uint16_t sum = Checksum(buffer, size);
    storeChecksum(buffer, sum);
    return sum;
}

int CPing::ParseEchoReply(const std::uint8_t* packet, std::size_t length, const void*, std::uint16_t sequence,
                          int* retry) {
    if (retry) *retry = 0;
    // With a first byte of 0x45 the packet must have at least 20 + 12 = 32 bytes.
    const std::size_t header = packet && length ? std::size_t(packet[0] & 0x0F) * 4 : 0;
    if (!packet || length < header + 12) {
        m_lastError = PING_ERROR_UNEXP_NET_ERR;
        return 0;
    }
    const std::uint8_t* icmp = packet + header;
    // Numbers of another ping ask the caller to read on and leave m_lastError alone; our numbers
    // with a type other than echo reply are an error.
    if (read16(icmp + 4) != std::uint16_t(::getpid() & 0xFFFF) || read16(icmp + 6) != sequence) {
        if (retry) *retry = 1;
        return 0;
    }
    if (icmp[0] != kEchoReply) {
        m_lastError = PING_ERROR_UNEXP_NET_ERR;
        return 0;
    }
    return 1;
}

// For the bytes 08 00 00 00 the words add up to 0x0008 and the result is 0xFFF7, stored as F7 FF;
// summing again then gives 0xFFFF.
std::uint16_t CPing::Checksum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) sum += std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8;
    // An odd last byte counts as a word whose high byte is zero.
    if (i < length) sum += data[i];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

} // namespace kuv
