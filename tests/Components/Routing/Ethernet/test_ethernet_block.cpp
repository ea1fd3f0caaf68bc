// The TCP exchange block through the test host: two blocks in one process
// talking over 127.0.0.1, and plain socket peers that check the bytes on the
// wire and send frames of their own, good and bad.
#include "peers.h"

#include <component_rig.h>
#include <pane_lines.h>
#include <test_threads.h>
#include <test_paths.h>

#include <kuv/module.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// Runs the TCP exchange block against a second block and against plain sockets that see and write
// the raw bytes. A test puts the ports and switches first and then starts the run, which makes the
// block connect, listen or both; arrays go in on contact 1 and a pulse on contact 2 sends the one
// last kept. Results come back as values on a probe: received arrays, and 1 or 0 for the state of
// each side. They arrive while events are processed, so tests wait through waitFor rather than
// sleeping. The frame helper builds the expected bytes independently of the block.
const QString kEthernet = QStringLiteral("Kuv.Ethernet.1");
constexpr DISPID IP_ADDRESS = 1, PORT = 2, RECIEVE_PORT = 3, SENDER = 4, RECIEVER = 5;
// The probe's contacts the block's outputs go to.
constexpr std::int32_t ARRAYS = 8, SENDING = 4, LISTENING = 6;

// Checks the condition first and processes pending events only between checks, so the block's
// results can reach the probes while the test waits. The condition is not called again once it has
// held, which lets callers put an action in it, such as a connect that is tried until it succeeds.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        processPending(2);
    }
    return true;
}

// Lowest byte first, whatever the byte order of the machine: 2000004 is 0x1E8484 and becomes 84 84
// 1E 00.
Bytes word(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// A frame is four fixed magic bytes, the length of the values in bytes, then the values as 32-bit
// floats, all lowest byte first. Two values make 8 + 8 = 16 bytes with a length field of 8; no
// values make the bare 8-byte header.
Bytes frame(const std::vector<float>& v) {
    Bytes b = {0xEF, 0xCD, 0xAB, 0x89};
    const Bytes len = word(std::uint32_t(4 * v.size()));
    b.insert(b.end(), len.begin(), len.end());
    for (float f : v) {
        std::uint32_t bits;
        // Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&bits, &f, 4);
        const Bytes w = word(bits);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

// The left side is taken by value and extended, so the operands stay intact and several frames can
// be chained into one write.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every value differs from its neighbours, so a lost, doubled or shifted value shows up in the
// comparison.
std::vector<float> ramp(std::size_t n, float start) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + float(i);
    return v;
}

// Shared setup and helpers for the block tests. The static helpers read the probe's log from the
// start of the test and never clear it, so sizes and state lists are totals and include everything
// that came before.
class EthernetBlock : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvEthernet")); }

    // A block whose outputs 3, 5 and 6 go to a probe.
    Rig block(bool operate = true) { return makeRig(host, kEthernet, {{3, ARRAYS}, {5, SENDING}, {6, LISTENING}}, operate); }
    // Only sets properties and connects nothing by itself: that takes a run start or a 1 on
    // contact 4.
    void sender(const Rig& r, std::uint16_t port, const QString& address = QStringLiteral("127.0.0.1")) {
        host.put(*r.block, IP_ADDRESS, Variant(address));
        host.put(*r.block, PORT, Variant(std::int32_t(port)));
        host.put(*r.block, SENDER, Variant(true));
    }
    void receiver(const Rig& r, std::uint16_t port) {
        host.put(*r.block, RECIEVE_PORT, Variant(std::int32_t(port)));
        host.put(*r.block, RECIEVER, Variant(true));
    }
    // The block keeps the array but does not send it; a pulse has to follow.
    static void sendValues(const Rig& r, const std::vector<float>& v) {
        sendArray(*r.block, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // Contact 2 sends the kept array, 4 connects or disconnects the sending side, and 7 asks for
    // listening.
    static void pulse(const Rig& r, std::int32_t pin = 2, std::int32_t value = 1) {
        sendWord(*r.block, pin, value, VT_KUV_LONG);
    }
    // The values a probe contact got, in order.
    static std::vector<std::int32_t> states(const Rig& r, std::int32_t pin) {
        std::vector<std::int32_t> out;
        for (const Received& g : r.sink->received)
            if (g.pin == pin && g.member == DISPID_KUV_REFRESHDATA) out.push_back(g.value);
        return out;
    }
    // Arrays are told from plain values by the member they arrive through, so states() and
    // arrays() never pick up each other's entries.
    static std::vector<std::vector<float>> arrays(const Rig& r) {
        std::vector<std::vector<float>> out;
        for (const Received& g : r.sink->received)
            if (g.pin == ARRAYS && g.member == DISPID_KUV_REFRESHDATA2) out.push_back(g.floats);
        return out;
    }
    // False while nothing has been reported, so waiting for 0 really waits for a reported 0.
    static bool lastStateIs(const Rig& r, std::int32_t pin, std::int32_t v) {
        const auto s = states(r, pin);
        return !s.empty() && s.back() == v;
    }

    TestHost host;
};

} // namespace

TEST_F(EthernetBlock, PropertiesContactsAndWhatIsSaved) {
    Rig r = block(false);
    EXPECT_EQ(host.get(*r.block, IP_ADDRESS).toString(), QString());
    EXPECT_EQ(host.get(*r.block, PORT).toInt(), 0);
    EXPECT_EQ(host.get(*r.block, RECIEVE_PORT).toInt(), 0);
    EXPECT_FALSE(host.get(*r.block, SENDER).toBool());
    EXPECT_FALSE(host.get(*r.block, RECIEVER).toBool());
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 2);
    EXPECT_EQ(helpOf(host, *r.block), QStringLiteral("Локальная сеть_1"));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, r.block).size(), 1u);
    struct Want {
        std::int32_t n;
        const char* name;
        const char* description;
        float x, y;
        std::int32_t type, kind;
        bool flags;
    };
    const Want want[] = {
        {1, "Посылка", "Входной массив отправляемых байт", 0, 0.2f, IN_PARRAY, ARRAY_FLOAT, false},
        {2, "Импульс", "Сигнал для отправки пакета", 0, 0.4f, IN_BOOL, VALUE_LONG, false},
        {3, "Приёмка", "Выходной массив принимаемых байт", 1, 0.25f, OUT_PARRAY, ARRAY_FLOAT, true},
        {4, "Соединить", "Сигнал для соединения/отсоединения с удалённым компьютером", 0, 0.6f, IN_BOOL, VALUE_LONG,
         false},
        {5, "Отправляет", "Состояние порта отправляющего пакеты", 1, 0.5f, OUT_BOOL, VALUE_LONG, true},
        {6, "Слушает", "Состояние порта принимающего пакеты", 1, 0.75f, OUT_BOOL, VALUE_LONG, true},
        {7, "Слушать", "Сигнал для включения/выключения прослушивания", 0, 0.8f, IN_BOOL, VALUE_LONG, false},
    };
    const auto& c = announced(host, *r.block);
    // The seven contacts of the table and the IN_MANAGE contact, number 8.
    ASSERT_EQ(c.size(), 8u);
    for (const Want& w : want) {
        const AnnouncedContact& a = c.at(w.n);
        EXPECT_EQ(a.name, QString::fromUtf8(w.name)) << w.n;
        EXPECT_EQ(a.description, QString::fromUtf8(w.description)) << w.n;
        EXPECT_FLOAT_EQ(a.x, w.x) << w.n;
        EXPECT_FLOAT_EQ(a.y, w.y) << w.n;
        EXPECT_EQ(a.contactType, w.type) << w.n;
        EXPECT_EQ(a.valueKind, w.kind) << w.n;
        EXPECT_EQ(a.flag1, w.flags) << w.n;
        EXPECT_EQ(a.flag2, w.flags) << w.n;
    }
    EXPECT_EQ(c.at(8).contactType, IN_MANAGE);

    // The receiving switch is left off on purpose: after loading, one switch must read true and
    // the other false, so a mix-up of the two would show.
    host.put(*r.block, IP_ADDRESS, Variant(QStringLiteral("10.0.0.7")));
    host.put(*r.block, PORT, Variant(std::int32_t(5001)));
    host.put(*r.block, RECIEVE_PORT, Variant(std::int32_t(5002)));
    host.put(*r.block, SENDER, Variant(true));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The four in their order; the address has no saved name.
    const QStringList names = {QStringLiteral("Номер принимающего порта на принимающем компьютере"),
                               QStringLiteral("Номер порта прослушивания"),
                               QStringLiteral("Выполнять подключение к удалённому компьютеру для отправки данных"),
                               QStringLiteral("Прослушивать порт для получения данных")};
    // Notes where each name stands in the bag; the positions must rise in the order of the list
    // above, so a reordering of the saved properties fails the test.
    std::vector<std::ptrdiff_t> at;
    for (const QString& n : names) {
        const auto& items = bag.items();
        const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == n; });
        ASSERT_NE(it, items.end()) << n.toStdString();
        at.push_back(it - items.begin());
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    // Looks at every saved value, since an address saved under some other name would otherwise go
    // unnoticed.
    for (const auto& [name, value] : bag.items()) EXPECT_NE(value.toString(), QStringLiteral("10.0.0.7")) << name.toStdString();
    auto& other = host.create(kEthernet, false);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, PORT).toInt(), 5001);
    EXPECT_EQ(host.get(other, RECIEVE_PORT).toInt(), 5002);
    EXPECT_TRUE(host.get(other, SENDER).toBool());
    EXPECT_FALSE(host.get(other, RECIEVER).toBool());
    EXPECT_EQ(host.get(other, IP_ADDRESS).toString(), QString());
}

// One block sends and the other receives, with nothing in between, through single arrays, a burst,
// an oversized array and a refused type. The expected totals run on: 1, then 202 after the repeat
// and the burst, then 203 and 204.
TEST_F(EthernetBlock, TwoBlocksCarryArraysFromOneToTheOther) {
    Rig a = block(), b = block();
    const std::uint16_t port = freePort();
    receiver(b, port);
    sender(a, port);
    host.runMode(*b.block, true);   // listening before the other connects: no second try
    host.runMode(*a.block, true);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 1) && lastStateIs(b, LISTENING, 1); }));
    EXPECT_EQ(states(a, LISTENING), std::vector<std::int32_t>{}) << "a does not listen";
    // A fraction, a negative and a large value; the comparison is exact because the bits travel
    // unchanged.
    const std::vector<float> v = {1.5f, -2.0f, 3e10f};
    sendValues(a, v);
    pulse(a);
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 1; }));
    EXPECT_EQ(arrays(b)[0], v);
    // The text that comes with the array is the name of the receiving block, not of the sender.
    EXPECT_EQ(b.sink->received.back().text, helpOf(host, *b.block));
    pulse(a);   // the same array again
    // A long burst: every frame arrives, in order, however many came in one read.
    for (int i = 0; i < 200; ++i) {
        sendValues(a, {float(i)});
        pulse(a);
    }
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 202; }));
    EXPECT_EQ(arrays(b)[1], v);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(arrays(b)[std::size_t(2 + i)], std::vector<float>{float(i)}) << i;
    // An array longer than the send buffer goes out cut to its 50,000 values.
    const std::vector<float> longer = ramp(60000, 0.0f);
    sendValues(a, longer);
    pulse(a);
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 203; }));
    EXPECT_EQ(arrays(b).back(), std::vector<float>(longer.begin(), longer.begin() + 50000));
    // Only float arrays are kept: a string array leaves the last one.
    const QString texts[] = {QStringLiteral("a"), QStringLiteral("b")};
    sendArray(*a.block, 1, texts, 2, ARRAY_STRING);
    pulse(a);
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 204; }));
    // The array kept is still the one of 60,000 values, so the repeated frame is again cut to
    // 50,000.
    EXPECT_EQ(arrays(b).back().size(), 50000u);
    host.runMode(*a.block, false);
    host.runMode(*b.block, false);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 0) && lastStateIs(b, LISTENING, 0); }));
}

// The block sends to a plain listening socket, so the layout of its frames is checked byte by byte
// and not just by another block that could share the same mistake.
TEST_F(EthernetBlock, TheBytesOnTheWire) {
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    Rig a = block();
    sender(a, port);
    host.start();
    Fd peer = acceptWithin(listener.fd);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 1); }));
    pulse(a);   // before any array: a frame of no values
    EXPECT_EQ(readExactly(peer.fd, 8), (Bytes{0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}));
    sendValues(a, {1.0f, -0.5f});
    pulse(a);
    // 8 header bytes and two values: 1.0 is 0x3F800000 and -0.5 is 0xBF000000, each lowest byte
    // first.
    EXPECT_EQ(readExactly(peer.fd, 16),
              (Bytes{0xEF, 0xCD, 0xAB, 0x89, 8, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF}));
    const std::vector<float> v = ramp(1000, -7.25f);
    sendValues(a, v);
    pulse(a);
    // 1000 values of 4 bytes and the 8-byte header.
    EXPECT_EQ(readExactly(peer.fd, 4008), frame(v));
    // Contact 4 at 0 ends the connection and forgets the array; at 1 it connects again.
    pulse(a, 4, 0);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 0); }));
    EXPECT_TRUE(closedByPeer(peer.fd));
    pulse(a, 4, 1);
    // Assigning the new connection closes the old descriptor; the listening socket stays the same,
    // so the block returns to the same port.
    peer = acceptWithin(listener.fd);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 1); }));
    // An empty frame shows that the disconnect dropped the array of 1000 values.
    pulse(a);
    EXPECT_EQ(readExactly(peer.fd, 8), frame({}));
    EXPECT_FALSE(readable(peer.fd, 20)) << "nothing but the frames";
}

TEST_F(EthernetBlock, FramesFromAPeerInAnyPieces) {
    Rig b = block();
    const std::uint16_t port = freePort();
    receiver(b, port);
    host.start();
    Fd peer;
    // Listening begins on a worker, so the first tries may be refused; the connect is repeated
    // until one is accepted.
    ASSERT_TRUE(waitFor([&] { return bool(peer = connectLoopback(port)); }));
    ASSERT_TRUE(waitFor([&] { return lastStateIs(b, LISTENING, 1); }));
    // Two frames, an empty one and a frame of 6 bytes (not whole values) in one write.
    Bytes odd = {0xEF, 0xCD, 0xAB, 0x89, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    // Five values' worth of trouble in one write: the empty frame and the 6-byte one yield no
    // array, yet they must be skipped by exactly their length or frame({3}) would be misread. Two
    // arrays are left.
    ASSERT_TRUE(writeAll(peer.fd, frame({1, 2}) + frame({}) + odd + frame({3})));
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 2; }));
    // One frame split inside its magic, its length and its values.
    const Bytes split = frame(ramp(300, 1));
    std::size_t from = 0;
    // The frame has 8 + 300 * 4 = 1208 bytes. The pieces end after 2 bytes of the magic, 2 bytes
    // of the length, 1 byte of the first value, in the middle of the values, and at the end.
    for (std::size_t cut : {std::size_t(2), std::size_t(6), std::size_t(9), std::size_t(600), split.size()}) {
        ASSERT_TRUE(writeAll(peer.fd, split.data() + from, cut - from));
        from = cut;
        // Gives the receiver time to read each piece by itself before the next one is written.
        processPending(5);
    }
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 3; }));
    // A short extra wait, so that an array too many would still arrive before the count is
    // checked.
    processPending(20);
    const auto got = arrays(b);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (std::vector<float>{1, 2}));
    EXPECT_EQ(got[1], std::vector<float>{3});
    EXPECT_EQ(got[2], ramp(300, 1));
    // The peer leaves: the side ends and does not listen again by itself.
    peer.reset();
    ASSERT_TRUE(waitFor([&] { return lastStateIs(b, LISTENING, 0); }));
    EXPECT_FALSE(connectLoopback(port));
}

// Both frames follow a good one, which matters: once the peer has sent a valid frame, a bad one
// ends the whole listening side and not just the connection.
TEST_F(EthernetBlock, ABadFrameDropsTheConnectionUntilListeningIsAskedAgain) {
    const Bytes badMagic = {0xEF, 0xCD, 0xAB, 0x00, 4, 0, 0, 0, 1, 2, 3, 4};
    // 2,000,004 is a whole number of floats (500,001), so the size alone is the reason for
    // refusing it.
    const Bytes tooLong = Bytes{0xEF, 0xCD, 0xAB, 0x89} + word(2000004);
    for (const Bytes& bad : {badMagic, tooLong}) {
        Rig b = block();
        const std::uint16_t port = freePort();
        receiver(b, port);
        host.start();
        Fd peer;
        ASSERT_TRUE(waitFor([&] { return bool(peer = connectLoopback(port)); }));
        // The 6 after the bad frame must never arrive: the receiver does not search for the next
        // magic but gives up the connection.
        ASSERT_TRUE(writeAll(peer.fd, frame({5}) + bad + frame({6})));
        ASSERT_TRUE(waitFor([&] { return lastStateIs(b, LISTENING, 0); }));
        EXPECT_EQ(states(b, LISTENING), (std::vector<std::int32_t>{1, 0}));
        EXPECT_EQ(arrays(b), std::vector<std::vector<float>>{{5}}) << "the frame before the bad one only";
        EXPECT_TRUE(closedByPeer(peer.fd));
        EXPECT_FALSE(connectLoopback(port)) << "it listens again only when asked";
        // A 1 on contact 7 starts listening again within the same run, on the same port.
        pulse(b, 7, 1);
        ASSERT_TRUE(waitFor([&] { return bool(peer = connectLoopback(port)); }));
        ASSERT_TRUE(waitFor([&] { return lastStateIs(b, LISTENING, 1); }));
        ASSERT_TRUE(writeAll(peer.fd, frame({7})));
        ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 2; }));
        EXPECT_EQ(arrays(b)[1], std::vector<float>{7});
        host.stop();
        // The host serves both rounds, so the block is removed to give the next bad frame a new
        // block and an empty log.
        host.destroy(*b.block);
    }
}

// A failed connect is reported as a single 0, and a pulse without a connection as another. Neither
// leads to a new try while the test watches.
TEST_F(EthernetBlock, ConnectsThatFailAndPulsesWithoutAConnection) {
    struct Case {
        const char* what;
        QString address;
        bool listen;
    };
    const Case cases[] = {{"nobody listens", QStringLiteral("127.0.0.1"), false},
                          {"a host name is not looked up", QStringLiteral("localhost"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t port = 0;
        Fd listener = c.listen ? listenLoopback(&port) : Fd();
        Rig a = block();
        sender(a, c.listen ? port : freePort(), c.address);
        host.start();
        ASSERT_TRUE(waitFor([&] { return !states(a, SENDING).empty(); }));
        processPending(20);
        EXPECT_EQ(states(a, SENDING), std::vector<std::int32_t>{0});
        pulse(a);   // not connected: not sent, and said so
        ASSERT_TRUE(waitFor([&] { return states(a, SENDING).size() == 2; }));
        EXPECT_EQ(states(a, SENDING), (std::vector<std::int32_t>{0, 0}));
        if (c.listen) {
            // Nothing waits at the listener, so no connection was attempted for the host name.
            EXPECT_FALSE(readable(listener.fd, 0));
        }
        host.stop();
        host.destroy(*a.block);
    }
}

// Takes the conditions for connecting one at a time: a run, the sending switch, and exactly 1 on
// contact 4. The listener tells at each step whether a connection was tried.
TEST_F(EthernetBlock, OutsideARunNothingConnectsAndControlValuesOtherThanZeroOrOneDoNothing) {
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    Rig a = block();
    sender(a, port);
    pulse(a, 4, 1);   // design mode: no connect
    pulse(a);         // still tries to send: contact 5 goes to 0
    ASSERT_TRUE(waitFor([&] { return !states(a, SENDING).empty(); }));
    EXPECT_EQ(states(a, SENDING), std::vector<std::int32_t>{0});
    EXPECT_FALSE(readable(listener.fd, 20));
    // Running without the Sender switch: nothing connects, not even on contact 4.
    host.put(*a.block, SENDER, Variant(false));
    host.start();
    pulse(a, 4, 1);
    processPending(30);
    EXPECT_FALSE(readable(listener.fd, 20));
    // Turning the switch on during the run does not connect by itself either, as the listener
    // stays quiet until the 1 further down.
    host.put(*a.block, SENDER, Variant(true));
    for (std::int32_t v : {2, -1}) pulse(a, 4, v);
    processPending(30);
    EXPECT_FALSE(readable(listener.fd, 20)) << "contact 4 acts on 1 only";
    pulse(a, 4, 1);
    Fd peer = acceptWithin(listener.fd);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(waitFor([&] { return lastStateIs(a, SENDING, 1); }));
    // Any other value than 0 must leave an existing connection alone, even one that is not 1.
    pulse(a, 4, 7);
    processPending(30);
    EXPECT_TRUE(lastStateIs(a, SENDING, 1)) << "contact 4 disconnects on 0 only";
}

// Counts the threads of the process to show that each side has one worker while connected and none
// after a stop. The first count is taken before the block exists.
TEST_F(EthernetBlock, StoppingWithIdlePeersEndsBothSidesAtOnce) {
    const int threads = threadCount();
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    Rig x = block();
    const std::uint16_t own = freePort();
    sender(x, port);
    receiver(x, own);
    host.start();
    Fd toX = acceptWithin(listener.fd);
    Fd fromPeer;
    ASSERT_TRUE(waitFor([&] { return bool(fromPeer = connectLoopback(own)); }));
    ASSERT_TRUE(waitFor([&] { return lastStateIs(x, SENDING, 1) && lastStateIs(x, LISTENING, 1); }));
    EXPECT_EQ(threadCount(), threads + 2) << "a worker for each side";
    host.stop();   // both peers idle: every wait ends on the stop
    ASSERT_TRUE(waitFor([&] { return lastStateIs(x, SENDING, 0) && lastStateIs(x, LISTENING, 0); }));
    // Checked without waiting: once both sides have reported 0, their workers must already be
    // gone.
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(closedByPeer(toX.fd));
    EXPECT_TRUE(closedByPeer(fromPeer.fd));
    // A run again connects again; closing the block joins its workers.
    host.start();
    Fd again = acceptWithin(listener.fd);
    ASSERT_TRUE(again);
    // Destroyed in the middle of a run, with a connection open. The thread count is read right
    // afterwards, so the workers have to be joined before destroy returns.
    host.destroy(*x.block);
    EXPECT_EQ(threadCount(), threads);
}

// The port is held by a socket bound to all addresses, since the zeroed address means any, and it
// is listening, so the block cannot take it on whichever address it tries.
TEST_F(EthernetBlock, APortInUseSaysTheSideDoesNotListen) {
    std::uint16_t port = 0;
    Fd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(holder.fd, 1), 0);
    port = portOf(holder.fd);
    Rig b = block();
    receiver(b, port);
    host.start();
    ASSERT_TRUE(waitFor([&] { return !states(b, LISTENING).empty(); }));
    processPending(20);
    // A single 0, with no 1 before it: the side never claimed to listen.
    EXPECT_EQ(states(b, LISTENING), std::vector<std::int32_t>{0});
}

namespace {

// The receiving side's failures as the user sees them in the message pane.
class FailuresShown : public EthernetBlock {
protected:
    PaneLines pane;
};

} // namespace

// The counterpart of the bad-frame test: as long as no valid frame has come, a wrong magic costs
// only that connection and the port stays open. The test sends junk twice, then a real peer, then
// junk from that peer, and follows the messages along the way.
TEST_F(FailuresShown, AJunkConnectionIsDroppedAndTheSideListensOnForItsPeer) {
    const QString dropped = QStringLiteral("сброшено соединение с неверной сигнатурой кадра: 127.0.0.1");
    Rig b = block();
    const std::uint16_t port = freePort();
    receiver(b, port);
    host.start();
    // Two connections that are no peer of the exchange: something else speaks first.
    const Bytes junk = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '0', '\r', '\n', '\r', '\n'};
    // Each round adds a 1 when the connection is taken and a 0 when it is dropped, so round i ends
    // with 2 * (i + 1) states. The second connect succeeds without a pulse on contact 7.
    for (int i = 0; i < 2; ++i) {
        Fd other;
        ASSERT_TRUE(waitFor([&] { return bool(other = connectLoopback(port)); }));
        ASSERT_TRUE(writeAll(other.fd, junk));
        EXPECT_TRUE(closedByPeer(other.fd)) << "dropped";
        ASSERT_TRUE(waitFor([&] { return states(b, LISTENING).size() == std::size_t(2 * (i + 1)); }));
    }
    EXPECT_EQ(states(b, LISTENING), (std::vector<std::int32_t>{1, 0, 1, 0})) << "no peer after either";
    QStringList lines = pane.lines();
    ASSERT_EQ(lines.size(), 1) << "one line, the repeat counted: " << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Локальная сеть"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(dropped)) << lines[0].toStdString();

    // The peer still finds the port listening, and its frames arrive.
    Fd peer = connectLoopback(port);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(writeAll(peer.fd, frame({1, 2, 3}) + frame({4})));
    ASSERT_TRUE(waitFor([&] { return arrays(b).size() == 2; }));
    EXPECT_EQ(arrays(b), (std::vector<std::vector<float>>{{1, 2, 3}, {4}}));
    EXPECT_TRUE(lastStateIs(b, LISTENING, 1));
    ASSERT_TRUE(pane.waitFor(QStringLiteral("кадры принимаются")));
    lines = pane.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    // Two drops make one written line and one counted repeat, and the count is given in the line
    // that reports the recovery.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": кадры принимаются (повторов: 1)"))) << lines[1].toStdString();
    EXPECT_FALSE(connectLoopback(port)) << "one peer a listening period";

    // Once the peer has sent a frame, a wrong magic ends the side as before.
    ASSERT_TRUE(writeAll(peer.fd, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(waitFor([&] { return lastStateIs(b, LISTENING, 0); }));
    EXPECT_TRUE(closedByPeer(peer.fd));
    EXPECT_FALSE(connectLoopback(port));
    // Still two lines: the end of a side whose peer had already sent frames adds no message of its
    // own here.
    EXPECT_EQ(pane.lines().size(), 2);
}

// Looks at the registration inside the process and then through the separate tool, whose listing
// must show the same display name and the same pair 1 and 0.
TEST(EthernetModule, RegistersWithItsTypeLibraryAndTheToolListsIt) {
    registerComponentModule(QStringLiteral("KuvEthernet"));
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Ethernet.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Локальная сеть"));
    EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
    auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
    ASSERT_TRUE(lib);
    EXPECT_EQ((std::pair{lib->major, lib->minor}), (std::pair{WORD(3), WORD(0)}));
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Ethernet.1\t"))) << listed.toStdString();
    // The fields are separated by tabs and have to stand next to each other in this order, so a
    // changed column in the listing fails here.
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvEthernet.so\tЛокальная сеть\t1\t0"))) << listed.toStdString();
}
