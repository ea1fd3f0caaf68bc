// CPing: the checksum and the echo messages, replies through a fake transport
// (what counts and what is skipped), and real ICMP on loopback: raw in the
// test's network, datagram, time-outs and a loopback that is down inside a
// network namespace the test makes.
#include <Ping.h>

#include <test_netns.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <netdb.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace kuv;
using kuv::test::PrivateNetwork;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is in network byte order, as the socket calls want it, so it can be copied straight
// into a packet header or compared with an address a transport reports.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// RFC 1071 as written there: big-endian words, a zero pad byte; the two bytes to store.
Bytes referenceChecksum(Bytes b) {
    // Worked through for 00 01 F2 03 F4 F5 F6 F7: the words add up to 0x2DDF0, folding the carry
    // gives 0xDDF2, and the complement is 0x220D, stored as 22 0D. An empty message sums to zero
    // and gives FF FF.
    if (b.size() % 2) b.push_back(0);
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) s += std::uint32_t(b[i]) << 8 | b[i + 1];
    while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
    s = ~s & 0xFFFF;
    return {std::uint8_t(s >> 8), std::uint8_t(s)};
}

// The bytes of a checksum in the order they go into a message, low byte first: 0x0D22 becomes 22
// 0D. This makes the result of Checksum comparable with referenceChecksum, which works in
// big-endian words.
Bytes stored(std::uint16_t sum) { return {std::uint8_t(sum), std::uint8_t(sum >> 8)}; }

// Reads a big-endian word. In an ICMP echo message the identifier is at offset 4 and the sequence
// at offset 6.
std::uint16_t word(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

// ---- a fake network behind the transport interface ----

struct Packet {
    // What receive hands out as it stands: a bare ICMP message for a datagram socket, one with its
    // IPv4 header in front for a raw socket.
    Bytes bytes;
    std::uint32_t from = 0;
};

// The state behind the transports of one test. It outlives each transport, so a test can look at
// what was sent after Ping has returned. The queue of pending packets is shared too: a packet one
// request leaves unread is still there for the next transport.
struct FakeNet {
    IcmpTransport::Kind kind = IcmpTransport::Kind::Datagram;
    std::uint16_t identifier = 0x4D2A;
    bool opens = true;
    // An errno value, or 0 for success. While it is set, send returns it and records nothing.
    int sendError = 0;
    // A positive errno value. receive reports it negated, and only once no packet is pending.
    int receiveError = 0;
    // What arrives after a request went out to an address.
    std::function<std::vector<Packet>(const Bytes& request, std::uint32_t to)> answer;
    std::vector<std::pair<Bytes, std::uint32_t>> sent;
    std::deque<Packet> pending;
    // Counts the transports constructed on this net, which shows how many sockets a CPing would
    // have opened.
    int transports = 0;
};

// Never blocks: what arrives is decided inside send, and receive takes from that queue or reports
// its outcome at once. A time-out of 2000 ms therefore costs a test no time.
class FakeTransport final : public IcmpTransport {
public:
    explicit FakeTransport(FakeNet& net) : m_net(net) { ++m_net.transports; }
    bool open(QString* why) override {
        if (!m_net.opens && why) *why = QStringLiteral("refused");
        return m_net.opens;
    }
    Kind kind() const override { return m_net.kind; }
    std::uint16_t identifier() const override { return m_net.identifier; }
    int send(const std::uint8_t* message, std::size_t size, std::uint32_t address) override {
        if (m_net.sendError) return m_net.sendError;
        // The message is copied because the pointer belongs to the caller, while the tests inspect
        // the request after the call.
        Bytes request(message, message + size);
        m_net.sent.emplace_back(request, address);
        // Without an answer function nothing is queued, so the next receive on an empty queue
        // times out.
        if (m_net.answer)
            for (Packet& p : m_net.answer(request, address)) m_net.pending.push_back(std::move(p));
        return 0;
    }
    int receive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t* from, std::uint64_t,
                SocketWaiter& waiter) override {
        // A wake-up is checked before the queue, so a cancel wins even over a reply that has
        // already arrived.
        if (waiter.woken()) return kCancelled;
        if (m_net.pending.empty()) return m_net.receiveError ? -m_net.receiveError : kTimedOut;
        Packet p = std::move(m_net.pending.front());
        m_net.pending.pop_front();
        // A packet larger than the buffer is cut to fit and the rest is lost, since the packet has
        // already left the queue.
        const std::size_t n = std::min(capacity, p.bytes.size());
        std::memcpy(buffer, p.bytes.data(), n);
        *from = p.from;
        return int(n);
    }

private:
    FakeNet& m_net;
};

// The factory keeps a reference, so the FakeNet must be declared before the CPing that uses it and
// outlive it.
CPing::TransportFactory fakeFactory(FakeNet& net) {
    return [&net] { return std::make_unique<FakeTransport>(net); };
}

// The echo reply a host gives to a request, changed by `edit` before its checksum.
Bytes replyTo(const Bytes& request, const std::function<void(Bytes&)>& edit = {}) {
    // Starting from a copy keeps the identifier, sequence and data of the request; only the type
    // changes, from 8 to 0 for an echo reply.
    Bytes r = request;
    r[0] = 0;
    // The edit comes before the checksum so that an altered reply still carries a correct sum. A
    // test that expects it to be refused then depends on the altered field and not on a bad
    // checksum.
    if (edit) edit(r);
    // The sum is taken with its own field at zero; the old checksum of the request would otherwise
    // be counted in.
    r[2] = r[3] = 0;
    CPing p(nullptr);
    const std::uint16_t sum = p.Checksum(r.data(), r.size());
    // Low byte first, the same order as in stored().
    r[2] = std::uint8_t(sum);
    r[3] = std::uint8_t(sum >> 8);
    return r;
}

// An ICMP message in an IPv4 packet, as a raw socket receives it.
Bytes inIp(const Bytes& icmp, std::uint32_t from, std::size_t optionWords = 0) {
    Bytes p(20 + 4 * optionWords, 0);
    // Version 4 in the high half, the header length in 32-bit words in the low half. Two option
    // words give 0x47, a header of 28 bytes, so the ICMP message starts at offset 28 instead of
    // 20. The field has room for 10 option words at most.
    p[0] = std::uint8_t(0x40 | (5 + optionWords));
    // Protocol 1 is ICMP.
    p[9] = 1;
    // The source address lies at offset 12. The remaining header fields, total length and
    // destination among them, stay zero.
    std::memcpy(&p[12], &from, 4);
    p.insert(p.end(), icmp.begin(), icmp.end());
    return p;
}

// A destination-unreachable error about a request, as a router sends it.
Bytes unreachable(const Bytes& request, std::uint8_t code, std::uint32_t to) {
    // Type 3 with the given code, then an eight-byte header whose checksum is left at zero.
    Bytes e = {3, code, 0, 0, 0, 0, 0, 0};
    // An ICMP error quotes the IP header and the first 8 bytes of the packet it is about. Those 8
    // bytes hold the identifier and sequence, which tie the error to a request. The request must
    // be at least that long.
    const Bytes quoted = inIp(Bytes(request.begin(), request.begin() + 8), ip("127.0.0.1"));
    Bytes inner = quoted;
    // The quoted header names the pinged host as its destination, at offset 16. The error itself
    // may come from some other address.
    std::memcpy(&inner[16], &to, 4);
    e.insert(e.end(), inner.begin(), inner.end());
    return e;
}

} // namespace

TEST(PingChecksum, InternetChecksumOfRfc1071) {
    CPing p(nullptr);
    const std::vector<Bytes> cases = {
        {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7},   // the RFC's own example: 22 0D
        {0x00, 0x01, 0xF2},                                 // odd: the last byte padded
        {},
        {0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xAB},          // carries folded back twice
    };
    EXPECT_EQ(stored(p.Checksum(cases[0].data(), cases[0].size())), (Bytes{0x22, 0x0D}));
    for (const Bytes& c : cases) EXPECT_EQ(stored(p.Checksum(c.data(), c.size())), referenceChecksum(c));
    // Random messages: the reference's bytes, and a message carrying its checksum sums to zero.
    std::srand(7);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 8 to 127, odd and even, and are long enough for the checksum field at
        // bytes 2 and 3. The fixed seed repeats the same messages on each run of the same C
        // library.
        Bytes m(8 + std::size_t(std::rand() % 120));
        for (auto& b : m) b = std::uint8_t(std::rand());
        m[2] = m[3] = 0;
        const Bytes want = referenceChecksum(m);
        const Bytes got = stored(p.Checksum(m.data(), m.size()));
        ASSERT_EQ(got, want) << "length " << m.size();
        m[2] = got[0];
        m[3] = got[1];
        // With the checksum in place the words add up to 0xFFFF, whose complement is 0. A receiver
        // can check a message this way without taking the field out.
        ASSERT_EQ(p.Checksum(m.data(), m.size()), 0) << "length " << m.size();
    }
}

TEST(PingMessages, EchoRequestLayout) {
    CPing p(nullptr);
    Bytes m(40, 0);
    // The sequence is passed before the identifier, but in the message the identifier comes first.
    // Two different values show that they are not swapped.
    const std::uint16_t sum = p.BuildEchoRequest(m.data(), m.size(), 0x0102, 0xA0B1);
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(stored(sum), (Bytes{m[2], m[3]}));
    EXPECT_EQ(word(m, 4), 0xA0B1);
    EXPECT_EQ(word(m, 6), 0x0102);
    std::uint32_t ticks = 0;
    std::memcpy(&ticks, &m[8], 4);
    // The stamp is read back in the machine's own byte order. The unsigned difference stays right
    // when the tick counter wraps between building and checking.
    EXPECT_LE(std::uint32_t(tickCount() - ticks), 10000u);
    for (std::size_t i = 12; i < m.size(); ++i) ASSERT_EQ(m[i], CPing::kFiller) << i;
    EXPECT_EQ(p.Checksum(m.data(), m.size()), 0);
    // The eight-byte header and the four-byte tick stamp need 12 bytes, so 11 is the largest size
    // that must be refused.
    Bytes tiny(11, 0xEE);
    EXPECT_EQ(p.BuildEchoRequest(tiny.data(), tiny.size(), 1, 1), 0);
    EXPECT_EQ(tiny, Bytes(11, 0xEE)) << "a buffer too small for the stamp is left alone";
}

TEST(PingMessages, ParseEchoReplyOfAnIpPacket) {
    CPing p(nullptr);
    // ParseEchoReply is given no identifier here, so a packet counts as ours when it carries the
    // low 16 bits of the process id.
    const std::uint16_t me = std::uint16_t(::getpid() & 0xFFFF);
    auto packet = [&](std::uint8_t type, std::uint16_t id, std::uint16_t seq, std::size_t options) {
        Bytes icmp = {type, 0, 0, 0, std::uint8_t(id >> 8), std::uint8_t(id), std::uint8_t(seq >> 8), std::uint8_t(seq),
                      1, 2, 3, 4};
        return inIp(icmp, ip("127.0.0.1"), options);
    };
    // For the short packet: one option word makes a header of 24 bytes, plus 12 is 36, so a cut to
    // 35 is one byte too few.
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        // A result of 0 has two meanings, told apart by retry: 1 says the packet belongs to
        // someone else and reading should go on, 0 says the wait is over with an error.
        int result, retry;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"our reply", packet(0, me, 9, 0), 1, 0, 0},
        {"our reply after IP options", packet(0, me, 9, 2), 1, 0, 0},
        {"another's identifier", packet(0, std::uint16_t(me + 1), 9, 0), 0, 1, 0},
        {"another sequence", packet(0, me, 10, 0), 0, 1, 0},
        {"ours but no reply", packet(3, me, 9, 0), 0, 0, PING_ERROR_UNEXP_NET_ERR},
        {"shorter than header + 12", cut(packet(0, me, 9, 1), 35), 0, 0, PING_ERROR_UNEXP_NET_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that is neither answer, so a call that leaves retry unset fails the
        // comparison.
        int retry = -1;
        EXPECT_EQ(p.ParseEchoReply(c.bytes.data(), c.bytes.size(), nullptr, 9, &retry), c.result);
        EXPECT_EQ(retry, c.retry);
        if (c.error) {
            EXPECT_EQ(p.lastError(), c.error);
        }
    }
}

TEST(PingFake, RepliesThatCountAndOnesThatAreSkipped) {
    const std::uint32_t host = ip("127.0.0.1");
    // The error is compared only for cases that are not answered.
    struct Case {
        const char* what;
        IcmpTransport::Kind kind;
        std::function<std::vector<Packet>(const Bytes&, std::uint32_t)> answer;
        bool answered;
        std::uint32_t error;
    };
    // Puts the message into the form its kind of socket delivers, with an IPv4 header for raw and
    // bare for datagram.
    auto wrap = [](IcmpTransport::Kind kind, Bytes icmp, std::uint32_t from) {
        return Packet{kind == IcmpTransport::Kind::Raw ? inIp(icmp, from) : std::move(icmp), from};
    };
    using K = IcmpTransport::Kind;
    const Case cases[] = {
        {"a reply with our data", K::Datagram, [&](const Bytes& r, std::uint32_t to) {
             return std::vector<Packet>{{replyTo(r), to}};
         }, true, 0},
        {"a raw reply after our own request", K::Raw, [&](const Bytes& r, std::uint32_t to) {
             // A raw socket on the loopback also receives the outgoing request. It has the right
             // identifier and sequence but type 8, and must be passed over.
             return std::vector<Packet>{wrap(K::Raw, r, to), wrap(K::Raw, replyTo(r), to)};
         }, true, 0},
        {"a reply without data", K::Datagram, [&](const Bytes& r, std::uint32_t to) {
             // Only the eight-byte header comes back, with a checksum made for that length. A
             // reply with no data at all counts, unlike one whose data differs.
             return std::vector<Packet>{{replyTo(Bytes(r.begin(), r.begin() + 8)), to}};
         }, true, 0},
        {"a reply whose data differs", K::Datagram, [&](const Bytes& r, std::uint32_t to) {
             // Byte 20 lies in the data, which fills bytes 8 to 39. The expected error is not a
             // time-out: a reply that matches the request but has wrong data ends the ping, it is
             // not skipped.
             return std::vector<Packet>{{replyTo(r, [](Bytes& b) { b[20] ^= 1; }), to}};
         }, false, PING_ERROR_UNEXP_NET_ERR},
        {"a reply with data added", K::Raw, [&](const Bytes& r, std::uint32_t to) {
             return std::vector<Packet>{wrap(K::Raw, replyTo(r, [](Bytes& b) { b.push_back(0); }), to)};
         }, false, PING_ERROR_UNEXP_NET_ERR},
        {"replies to other requests, then ours", K::Raw, [&](const Bytes& r, std::uint32_t to) {
             // Five packets that must be skipped stand before the good one. If one of them ended
             // the wait, the ping would fail and the case with it.
             return std::vector<Packet>{
                 wrap(K::Raw, replyTo(r, [](Bytes& b) { b[7] ^= 1; }), to),          // another sequence
                 wrap(K::Raw, replyTo(r, [](Bytes& b) { b[5] ^= 1; }), to),          // another identifier
                 wrap(K::Raw, replyTo(r), ip("10.1.2.3")),                           // from elsewhere
                 Packet{Bytes{0x45, 0, 0}, to},                                      // cut short
                 Packet{Bytes(28, 0x60), to},                                        // not IPv4
                 wrap(K::Raw, replyTo(r), to)};
         }, true, 0},
        {"only a reply from elsewhere", K::Datagram, [&](const Bytes& r, std::uint32_t) {
             return std::vector<Packet>{{replyTo(r), ip("10.1.2.3")}};
         }, false, IP_STATUS_REQ_TIMED_OUT},
        {"no reply", K::Raw, nullptr, false, IP_STATUS_REQ_TIMED_OUT},
        {"host unreachable", K::Raw, [&](const Bytes& r, std::uint32_t to) {
             return std::vector<Packet>{wrap(K::Raw, unreachable(r, 1, to), ip("10.0.0.1"))};
         }, false, IP_STATUS_DEST_HOST_UNREACHABLE},
        {"an unreachable error about another request", K::Raw, [&](const Bytes& r, std::uint32_t to) {
             Bytes other = r;
             // One bit of the sequence in the quoted request is changed, so the error no longer
             // concerns this ping and the wait runs out.
             other[7] ^= 1;
             return std::vector<Packet>{wrap(K::Raw, unreachable(other, 1, to), ip("10.0.0.1"))};
         }, false, IP_STATUS_REQ_TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNet net;
        net.kind = c.kind;
        net.answer = c.answer;
        CPing p(fakeFactory(net));
        EchoResult r;
        // An arbitrary mark that a failed ping must leave in place.
        r.status = 77;
        EXPECT_EQ(p.Ping(QStringLiteral("127.0.0.1"), &r, 2000), c.answered);
        // Skipped packets lead to further reads, not to a second request.
        ASSERT_EQ(net.sent.size(), 1u);
        const Bytes& req = net.sent[0].first;
        EXPECT_EQ(net.sent[0].second, host);
        // The request: type 8 with the transport's identifier and 32 filler bytes.
        ASSERT_EQ(req.size(), 40u);
        EXPECT_EQ(req[0], 8);
        EXPECT_EQ(word(req, 4), net.identifier);
        // Here the filler starts right after the header; the tick stamp that BuildEchoRequest
        // writes at offset 8 is absent.
        EXPECT_EQ(Bytes(req.begin() + 8, req.end()), Bytes(32, CPing::kFiller));
        CPing sums(nullptr);
        EXPECT_EQ(sums.Checksum(req.data(), req.size()), 0);
        if (c.answered) {
            EXPECT_EQ(r.address, host);
            EXPECT_EQ(r.status, 0u);
        } else {
            EXPECT_EQ(p.lastError(), c.error);
            EXPECT_EQ(r.status, 77u) << "the result is left alone";
        }
    }
}

TEST(PingFake, EachRequestHasItsOwnSequence) {
    FakeNet net;
    net.answer = [](const Bytes& r, std::uint32_t to) { return std::vector<Packet>{{replyTo(r), to}}; };
    CPing p(fakeFactory(net));
    EchoResult r;
    ASSERT_TRUE(p.Ping(QStringLiteral("127.0.0.1"), &r, 100));
    ASSERT_TRUE(p.Ping(QStringLiteral("127.0.0.1"), &r, 100));
    ASSERT_EQ(net.sent.size(), 2u);
    // The transport gives both requests the same identifier, so the sequence is what tells a late
    // reply to the first from a reply to the second.
    EXPECT_NE(word(net.sent[0].first, 6), word(net.sent[1].first, 6));
    EXPECT_EQ(net.transports, 2) << "a socket per request";
}

TEST(PingFake, FailuresBeforeAnyReply) {
    {
        // An empty factory means there is nothing to make a socket with, and Ping reports that as
        // an error instead of calling it.
        CPing none(CPing::TransportFactory{});
        EchoResult r;
        EXPECT_FALSE(none.Ping(QStringLiteral("127.0.0.1"), &r, 100));
        EXPECT_EQ(none.lastError(), PING_ERROR_CALL_NOT_IMPLEMENTED);
    }
    {
        FakeNet net;
        net.opens = false;
        CPing p(fakeFactory(net));
        // The result pointer is null here and in the cases below: a failing ping has to cope with
        // a caller that wants no result.
        EXPECT_FALSE(p.Ping(QStringLiteral("127.0.0.1"), nullptr, 100));
        EXPECT_TRUE(net.sent.empty());
    }
    struct SendCase {
        int error;
        std::uint32_t status;
    };
    // Each errno from send must come out as the matching IP status, the same codes an ICMP error
    // would give.
    for (const SendCase& c : {SendCase{ENETUNREACH, IP_STATUS_DEST_NET_UNREACHABLE},
                              SendCase{EHOSTUNREACH, IP_STATUS_DEST_HOST_UNREACHABLE},
                              SendCase{EPERM, IP_STATUS_GENERAL_FAILURE}}) {
        FakeNet net;
        net.sendError = c.error;
        CPing p(fakeFactory(net));
        EXPECT_FALSE(p.Ping(QStringLiteral("127.0.0.1"), nullptr, 100));
        EXPECT_EQ(p.lastError(), c.status) << c.error;
    }
    {
        FakeNet net;
        // The error arrives on the receiving side after a successful send, and must be mapped to a
        // status as well.
        net.receiveError = ECONNREFUSED;
        CPing p(fakeFactory(net));
        EXPECT_FALSE(p.Ping(QStringLiteral("127.0.0.1"), nullptr, 100));
        EXPECT_EQ(p.lastError(), IP_STATUS_DEST_PORT_UNREACHABLE);
    }
}

TEST(PingFake, NamesGoThroughTheResolver) {
    FakeNet net;
    net.answer = [](const Bytes& r, std::uint32_t to) { return std::vector<Packet>{{replyTo(r), to}}; };
    CPing p(fakeFactory(net));
    QList<QByteArray> asked;
    // The resolver fills in the address in network byte order and returns whether it knew the
    // name.
    p.setResolver([&](const QByteArray& name, std::uint32_t* address) {
        asked << name;
        if (name != "plant-server") return false;
        *address = ip("127.0.0.9");
        return true;
    });
    EchoResult r;
    EXPECT_TRUE(p.Ping(QStringLiteral("plant-server"), &r, 100));
    EXPECT_EQ(r.address, ip("127.0.0.9"));
    EXPECT_FALSE(p.Ping(QStringLiteral("nowhere"), &r, 100));
    EXPECT_EQ(p.lastError(), PING_ERROR_HOST_NOT_FOUND);
    // An empty host fails before the resolver is asked, which is why the list below holds two
    // names only.
    EXPECT_FALSE(p.Ping(QString(), &r, 100));
    EXPECT_TRUE(p.Ping(QStringLiteral("127.0.0.5"), &r, 100));
    EXPECT_EQ(asked, (QList<QByteArray>{"plant-server", "nowhere"})) << "dotted addresses are not looked up";
    ASSERT_EQ(net.sent.size(), 2u) << "nothing is sent for a name that does not resolve";
    EXPECT_EQ(net.sent[1].second, ip("127.0.0.5"));
}

TEST(PingFake, BindToHost) {
    CPing p(nullptr);
    // This resolver knows nothing, so the bind that succeeds below can only come from reading the
    // dotted address directly.
    p.setResolver([](const QByteArray&, std::uint32_t*) { return false; });
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    EXPECT_FALSE(p.BindToHost(s, QStringLiteral("no-such-host")));
    EXPECT_TRUE(p.BindToHost(s, QStringLiteral("127.0.0.1")));
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    EXPECT_EQ(a.sin_addr.s_addr, ip("127.0.0.1"));
    // The system has picked a free port, which shows that the socket really was bound.
    EXPECT_NE(a.sin_port, 0);
    ::close(s);
}

// ---- real ICMP, loopback only ----

namespace {

// A ping on a thread of its own (started from the calling thread, so in its network).
struct PingRun {
    std::future<bool> done;
    EchoResult result;
    explicit PingRun(CPing& p, std::int32_t timeoutMs, const char* host = "127.0.0.1") {
        done = std::async(std::launch::async,
                          [&p, this, timeoutMs, host] { return p.Ping(QString::fromLatin1(host), &result, timeoutMs); });
    }
    // Waits in real time, so it also works while steady time is stepped by the test.
    bool endsWithin(int ms) { return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; }
};

// Polls with real sleeps of 2 ms and counts those, so the limit is approximate and does not depend
// on stepped time.
bool waitUntil(const std::function<bool()>& f, int ms = 5000) {
    for (int waited = 0; !f(); waited += 2) {
        if (waited > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool rawAvailable(QString* why) {
    // The transport is a temporary, opened as a probe and destroyed at the end of the statement;
    // the pings make their own.
    return makeSystemIcmpTransport(IcmpSocketChoice::RawOnly)->open(why);
}

class PingInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!net.ok()) GTEST_SKIP() << net.reason().toStdString();
        // The range covers the group ids that may open an ICMP datagram socket, so the process's
        // own group is included.
        if (!PrivateNetwork::set("ipv4/ping_group_range", "0 2147483647"))
            GTEST_SKIP() << "the namespace's ping_group_range cannot be set";
    }
    // Steady time is shared by the whole process. Resetting it here also covers a test that an
    // ASSERT ended early.
    void TearDown() override { setSteppedSteadyTime(false); }
    PrivateNetwork net;
};

} // namespace

// A raw-socket echo of the loopback, by address or by a name the system resolves.
static void expectLoopbackAnswers(const char* host) {
    // Forcing the raw kind keeps a datagram socket from answering in its place.
    CPing p([] { return makeSystemIcmpTransport(IcmpSocketChoice::RawOnly); });
    EchoResult r;
    EXPECT_TRUE(p.Ping(QString::fromLatin1(host), &r, 2000)) << host << " error " << p.lastError();
    EXPECT_EQ(r.address, ip("127.0.0.1"));
    EXPECT_EQ(r.status, 0u);
}

TEST(PingLoopback, RawSocketAnswersFromLoopback) {
    QString why;
    if (!rawAvailable(&why)) KUV_PEER_MISSING(why.toStdString() + " (raw ICMP sockets need CAP_NET_RAW)");
    expectLoopbackAnswers("127.0.0.1");
}

TEST(PingLoopback, ANameIsResolvedFirst) {
    QString why;
    if (!rawAvailable(&why)) KUV_PEER_MISSING(why.toStdString() + " (raw ICMP sockets need CAP_NET_RAW)");
    addrinfo hints{};
    // Only an IPv4 result is of use, as the expected address is 127.0.0.1. The lookup is a probe:
    // a system without the name skips the test instead of failing it.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) GTEST_SKIP() << "this system resolves no \"localhost\"";
    freeaddrinfo(found);
    expectLoopbackAnswers("localhost");
}

TEST(PingLoopback, DatagramSocketWhereTheSystemAllowsIt) {
    QString why;
    if (!makeSystemIcmpTransport(IcmpSocketChoice::DatagramOnly)->open(&why))
        GTEST_SKIP() << why.toStdString() << " (net.ipv4.ping_group_range does not hold the process's group)";
    CPing p([] { return makeSystemIcmpTransport(IcmpSocketChoice::DatagramOnly); });
    EchoResult r;
    EXPECT_TRUE(p.Ping(QStringLiteral("127.0.0.1"), &r, 2000)) << "error " << p.lastError();
    EXPECT_EQ(r.address, ip("127.0.0.1"));
}

TEST_F(PingInNamespace, DatagramSocketAnswersFromLoopback) {
    CPing p([] { return makeSystemIcmpTransport(IcmpSocketChoice::DatagramOnly); });
    EchoResult r;
    ASSERT_TRUE(p.Ping(QStringLiteral("127.0.0.1"), &r, 2000)) << "error " << p.lastError();
    EXPECT_EQ(r.address, ip("127.0.0.1"));
    // The system's choice takes the datagram socket once the group may have one.
    CPing automatic;
    EXPECT_TRUE(automatic.Ping(QStringLiteral("127.0.0.1"), &r, 2000));
    // The counter belongs to the fixture's own network, so two means one request for each of the
    // two pings.
    EXPECT_EQ(PrivateNetwork::outEchos(), 2);
}

TEST_F(PingInNamespace, WithoutAnAnswerTheRequestTimesOutOnSteadyTime) {
    // The kernel drops echo requests without a reply, so a request goes out and nothing answers
    // it.
    ASSERT_TRUE(PrivateNetwork::set("ipv4/icmp_echo_ignore_all", "1"));
    setSteppedSteadyTime(true);
    QString why;
    const bool raw = rawAvailable(&why);
    for (IcmpSocketChoice choice : {IcmpSocketChoice::DatagramOnly, IcmpSocketChoice::RawOnly}) {
        if (choice == IcmpSocketChoice::RawOnly && !raw) continue;   // the raw socket also sees its own request
        SCOPED_TRACE(choice == IcmpSocketChoice::RawOnly ? "raw" : "datagram");
        CPing p([choice] { return makeSystemIcmpTransport(choice); });
        // The counter keeps rising over both rounds, so each round compares with its own starting
        // value.
        const long before = PrivateNetwork::outEchos();
        PingRun run(p, 1000);
        // Time is stepped only after the request is out; a step made before the ping began would
        // not count towards its time-out.
        ASSERT_TRUE(waitUntil([&] { return PrivateNetwork::outEchos() > before; })) << "no request went out";
        // At 999 of 1000 ms the ping must still be waiting, and the single step below brings it
        // exactly to its limit.
        advanceSteadyTime(999);
        EXPECT_FALSE(run.endsWithin(30)) << "ended before its time-out";
        advanceSteadyTime(1);
        ASSERT_TRUE(run.endsWithin(5000));
        EXPECT_FALSE(run.done.get());
        EXPECT_EQ(p.lastError(), IP_STATUS_REQ_TIMED_OUT);
    }
}

TEST_F(PingInNamespace, ACancelEndsTheWaitAtOnce) {
    ASSERT_TRUE(PrivateNetwork::set("ipv4/icmp_echo_ignore_all", "1"));
    CPing p([] { return makeSystemIcmpTransport(IcmpSocketChoice::DatagramOnly); });
    const long before = PrivateNetwork::outEchos();
    // Ten minutes, far beyond the 5 seconds allowed below, so only the cancel can end the wait in
    // time.
    PingRun run(p, 600000);
    ASSERT_TRUE(waitUntil([&] { return PrivateNetwork::outEchos() > before; }));
    p.Cancel();
    ASSERT_TRUE(run.endsWithin(5000)) << "the cancel did not end the wait";
    EXPECT_FALSE(run.done.get());
    EchoResult r;
    EXPECT_FALSE(p.Ping(QStringLiteral("127.0.0.1"), &r, 1000)) << "a cancelled CPing pings no more";
    // One request in all: the second ping failed before anything was sent.
    EXPECT_EQ(PrivateNetwork::outEchos(), before + 1);
}

TEST(PingDown, ALoopbackNeverUpFailsAtOnceOneTakenDownTimesOut) {
    // The argument leaves the loopback down, unlike in the fixture's network.
    PrivateNetwork net(false);
    if (!net.ok()) GTEST_SKIP() << net.reason().toStdString();
    ASSERT_TRUE(PrivateNetwork::set("ipv4/ping_group_range", "0 2147483647"));
    setSteppedSteadyTime(true);   // a wait for the time-out ends only when the test steps
    CPing p([] { return makeSystemIcmpTransport(IcmpSocketChoice::DatagramOnly); });
    {
        PingRun run(p, 1000);
        // Nothing has advanced the stepped time, so an end here means that the send itself failed
        // and no wait for a reply took place.
        ASSERT_TRUE(run.endsWithin(5000)) << "it waited for a reply";
        EXPECT_FALSE(run.done.get());
        EXPECT_EQ(p.lastError(), IP_STATUS_DEST_NET_UNREACHABLE);
    }
    // Once up and down again the kernel keeps the local route and drops what goes out.
    ASSERT_TRUE(net.setLoopback(true));
    ASSERT_TRUE(net.setLoopback(false));
    const long before = PrivateNetwork::outEchos();
    PingRun run(p, 1000);
    // The request is still counted as sent although the interface is down, which separates this
    // case from the one above.
    ASSERT_TRUE(waitUntil([&] { return PrivateNetwork::outEchos() > before; }));
    EXPECT_FALSE(run.endsWithin(30));
    advanceSteadyTime(1000);
    ASSERT_TRUE(run.endsWithin(5000));
    EXPECT_FALSE(run.done.get());
    EXPECT_EQ(p.lastError(), IP_STATUS_REQ_TIMED_OUT);
    setSteppedSteadyTime(false);
}
