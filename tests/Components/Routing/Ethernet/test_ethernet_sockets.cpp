// The two sides of the TCP exchange against plain socket peers on 127.0.0.1:
// the bytes on the wire, frames in pieces, one peer a listening period, bad
// frames, full queues on both sides, and stops that end every wait at once.
#include "peers.h"

#include <EthernetSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace kuv::ethernet;
using namespace kuv::test;

namespace {

// What a side's worker reported, for the test thread to wait on.
struct Reports {
    // Guards the fields below: the callbacks write them on the side's worker while the test thread
    // reads them.
    std::mutex m;
    std::condition_variable cv;
    // In the order reported: true when a peer is connected, false when connecting failed or the
    // connection ended.
    std::vector<bool> states;
    std::vector<std::size_t> sent;
    // Counts calls and not frames, as several frames may be announced by one call.
    int frameCalls = 0;

    // The callback holds `this`, so the Reports has to stay alive for as long as the side may call
    // it.
    Sender::StateCallback state() {
        return [this](bool s) {
            std::lock_guard l(m);
            states.push_back(s);
            cv.notify_all();
        };
    }
    Sender::SentCallback sentBytes() {
        return [this](std::size_t n) {
            std::lock_guard l(m);
            sent.push_back(n);
            cv.notify_all();
        };
    }
    Receiver::FramesCallback frames() {
        return [this] {
            std::lock_guard l(m);
            ++frameCalls;
            cv.notify_all();
        };
    }
    template <class F>
    bool waitFor(F done, int ms = 5000) {
        // `done` runs with m held. It can read the fields directly but must not call statesNow,
        // which would lock m a second time.
        std::unique_lock l(m);
        // Returns the last value of `done`, so false means the time ran out.
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return done(); });
    }
    // Gives a copy made under the lock, which the test can compare while the worker goes on
    // reporting.
    std::vector<bool> statesNow() {
        std::lock_guard l(m);
        return states;
    }
};

// The values are start, start + 1 and so on; n of them make a frame of 8 + 4 * n bytes.
Bytes frameOf(std::size_t n, float start) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + float(i);
    return encodeFrame(v.data(), v.size());
}

// Frames from a receiver until `count` came (or the time was up).
std::vector<Frame> takeFrames(Receiver& r, Reports& rep, std::size_t count, int ms = 5000) {
    // May give back fewer than `count` when the time is up, or more, since what one take returns
    // is not split. The callers check the size.
    std::vector<Frame> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        for (Frame& f : r.take()) got.push_back(std::move(f));
        // The predicate is never true, so this is a pause of 5 ms. The wait releases m, so the
        // worker can report meanwhile.
        if (got.size() < count) rep.waitFor([&] { return false; }, 5);
    }
    return got;
}

} // namespace

TEST(EthernetSender, ConnectsAndPutsTheFramesOnTheWireAsTheyAre) {
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    ASSERT_TRUE(listener);
    Reports rep;
    Sender s;
    s.start("127.0.0.1", port, rep.state(), rep.sentBytes());
    Fd peer = acceptWithin(listener.fd);
    ASSERT_TRUE(peer);
    // The system completes the connection before the worker has reported it, so an accepted peer
    // alone does not mean that connected() is true yet.
    ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
    EXPECT_EQ(rep.statesNow(), std::vector<bool>{true});
    EXPECT_TRUE(s.connected());
    Bytes want;
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(50000)}) {
        const Bytes f = frameOf(n, float(n));
        want.insert(want.end(), f.begin(), f.end());
        // Yes means the frame was taken into the queue. That it was written is reported later
        // through the sent callback.
        ASSERT_EQ(s.send(f), Sender::Queued::Yes);
    }
    EXPECT_EQ(readExactly(peer.fd, want.size()), want);
    // The peer can have read the last byte before the worker reports it, so the fourth report is
    // waited for. There is one a frame, header included: 0 values give 8 and 1000 give 4008.
    ASSERT_TRUE(rep.waitFor([&] { return rep.sent.size() == 4; }));
    EXPECT_EQ(rep.sent, (std::vector<std::size_t>{8, 12, 4008, 200008}));
    // The large frame's buffer comes back, empty, for the next frame.
    const Bytes again = s.buffer();
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 200008u);
    EXPECT_EQ(s.buffer().capacity(), 0u) << "the small ones are not kept";
    // Nothing but the frames, and the peer sees the close when the side stops.
    s.stop();
    EXPECT_FALSE(s.connected());
    EXPECT_TRUE(closedByPeer(peer.fd));
    // Read after stop has returned, so a false reported by the ending worker would show here.
    EXPECT_EQ(rep.statesNow(), std::vector<bool>{true}) << "a stop reports nothing";
}

TEST(EthernetSender, ConnectsThatFail) {
    struct Case {
        const char* what;
        QByteArray address;
        // Wider than a port, so that 65616 reaches the sender whole; cut to 16 bits it would be
        // port 80.
        std::int32_t port;   // -1: the listener's
    };
    const Case cases[] = {
        {"nobody listens", "127.0.0.1", freePort()},
        {"a name (no lookup)", "localhost", -1},
        {"no address", "", -1},
        {"port 0", "127.0.0.1", 0},
        {"a port above 65535", "127.0.0.1", 65536 + 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t port = 0;
        // Each case gets a listener, also those that do not aim at it, so that the last check can
        // show that no connection arrived there.
        Fd listener = listenLoopback(&port);
        Reports rep;
        Sender s;
        EXPECT_EQ(s.send(frameOf(1, 0)), Sender::Queued::NotConnected);
        s.start(c.address, c.port < 0 ? port : c.port, rep.state());
        // A failed connect comes through the state callback like a lost peer, but as a single
        // false with no true before it.
        ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
        EXPECT_EQ(rep.statesNow(), std::vector<bool>{false});
        EXPECT_EQ(s.send(frameOf(1, 0)), Sender::Queued::NotConnected);
        // A connection waiting to be accepted makes a listening socket readable.
        EXPECT_FALSE(readable(listener.fd, 0)) << "nobody connected to the listener";
    }
}

TEST(EthernetSender, APeerThatDoesNotReadFillsTheQueueAndStopStillEndsAtOnce) {
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    Reports rep;
    // The queue may hold 1 MiB, about five of the 200,008-byte frames. Full comes only after the
    // socket buffers have filled as well, since the worker keeps moving frames into them.
    Sender s(1 << 20);
    s.start("127.0.0.1", port, rep.state());
    Fd peer = acceptWithin(listener.fd);
    ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
    const Bytes f = frameOf(50000, 1);
    Sender::Queued q = Sender::Queued::Yes;
    int sent = 0;
    // 2000 frames are 400 MB, the point at which the test gives up. The refused frame is counted
    // in `sent` too.
    for (; sent < 2000 && q == Sender::Queued::Yes; ++sent) {
        q = s.send(f);
        // The short sleeps give the worker time to pass frames to the socket.
        if (sent % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(q, Sender::Queued::Full) << "after " << sent << " frames of 200 kB";
    // stop runs on a thread of its own, so the wait for it can have a limit. The worker is then
    // held up by a peer that reads nothing.
    auto stopped = std::async(std::launch::async, [&] { s.stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stop waited for the peer";
    EXPECT_EQ(rep.statesNow(), std::vector<bool>{true});
}

TEST(EthernetSender, ALostPeerFailsTheSide) {
    std::uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    Reports rep;
    Sender s;
    s.start("127.0.0.1", port, rep.state());
    Fd peer = acceptWithin(listener.fd);
    ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
    peer.reset();
    // On TCP a write can still succeed after the peer has closed; the error comes once its reset
    // is back. So frames are sent until the loss is reported, for up to 500 waits of 10 ms.
    for (int i = 0; i < 500 && rep.statesNow().size() < 2; ++i) {
        // The result depends on whether the worker has noticed the loss yet, so it is not checked.
        s.send(frameOf(1000, 0));
        rep.waitFor([&] { return rep.states.size() > 1; }, 10);
    }
    EXPECT_EQ(rep.statesNow(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(s.send(frameOf(1, 0)), Sender::Queued::NotConnected);
}

TEST(EthernetReceiver, FramesInAnyPiecesFromOnePeer) {
    Reports rep;
    Receiver r;
    // Port 0 lets the system pick a free one, which boundPort then tells.
    ASSERT_TRUE(r.bind(0));
    const std::uint16_t port = r.boundPort();
    ASSERT_NE(port, 0);
    r.start(rep.state(), rep.frames());
    Fd peer = connectLoopback(port);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
    EXPECT_EQ(rep.statesNow(), std::vector<bool>{true});
    // A second peer finds nobody listening: one peer a listening period.
    EXPECT_FALSE(connectLoopback(port));
    // Two frames and an empty one in one write; then one in pieces of a byte.
    Bytes two = frameOf(3, 1);
    const Bytes empty = frameOf(0, 0), second = frameOf(2, 10);
    two.insert(two.end(), empty.begin(), empty.end());
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(writeAll(peer.fd, two));
    const Bytes pieces = frameOf(1000, 5);
    // The first 16 bytes go singly: the header and two values. Then come pieces of 997, which is
    // no multiple of 4, so they end inside values; the last piece has the 4 bytes left after 4004.
    for (std::size_t i = 0; i < pieces.size(); i += (i < 16 ? 1 : 997))
        ASSERT_TRUE(writeAll(peer.fd, pieces.data() + i, std::min<std::size_t>(i < 16 ? 1 : 997, pieces.size() - i)));
    // Four frames were written but three are expected, as the empty one is not delivered.
    std::vector<Frame> got = takeFrames(r, rep, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].payload, Bytes(two.begin() + 8, two.begin() + 20));
    EXPECT_EQ(got[1].payload, Bytes(second.begin() + 8, second.end()));
    EXPECT_EQ(got[2].payload, Bytes(pieces.begin() + 8, pieces.end()));
    EXPECT_GE(rep.frameCalls, 1);
    // The peer leaves: the side ends by itself.
    peer.reset();
    ASSERT_TRUE(rep.waitFor([&] { return rep.states.size() == 2; }));
    EXPECT_EQ(rep.statesNow(), (std::vector<bool>{true, false}));
    // The end of the connection does not open the port again: the listening period is over.
    EXPECT_FALSE(connectLoopback(port));
}

TEST(EthernetReceiver, ABadFrameDropsThePeerAfterTheGoodOnes) {
    struct Case {
        const char* what;
        Bytes bad;
        FrameReader::Status status;
    };
    // The last byte is 88 where a frame has 89. Here the highest byte of the magic is wrong, so
    // all four have to be compared.
    const Bytes magicWrong = {0xEF, 0xCD, 0xAB, 0x88, 4, 0, 0, 0, 1, 2, 3, 4};
    const Bytes tooLong = {0xEF, 0xCD, 0xAB, 0x89, 0x81, 0x84, 0x1E, 0x00};   // 2,000,001 bytes
    const Case cases[] = {{"a wrong magic", magicWrong, FrameReader::Status::BadMagic},
                          {"a length above 500,000 values", tooLong, FrameReader::Status::TooLong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports rep;
        Receiver r;
        ASSERT_TRUE(r.bind(0));
        r.start(rep.state(), rep.frames());
        Fd peer = connectLoopback(r.boundPort());
        // The good frame, the bad one and another good one go out in a single write of at most 44
        // bytes, so the receiver can find them all in one read.
        Bytes stream = frameOf(2, 1);
        stream.insert(stream.end(), c.bad.begin(), c.bad.end());
        const Bytes after = frameOf(2, 7);
        stream.insert(stream.end(), after.begin(), after.end());
        ASSERT_TRUE(writeAll(peer.fd, stream));
        // The side has ended before the frames are taken, so a frame already queued must outlive
        // the connection.
        ASSERT_TRUE(rep.waitFor([&] { return rep.states.size() == 2; }));
        EXPECT_EQ(rep.statesNow(), (std::vector<bool>{true, false}));
        EXPECT_EQ(r.readerStatus(), c.status);
        EXPECT_EQ(r.take().size(), 1u) << "the frame before the bad one is delivered, none after it";
        EXPECT_TRUE(closedByPeer(peer.fd));
    }
}

// The two rounds stop the worker in its two waits: for a connection, and for data from a peer that
// sends nothing.
TEST(EthernetReceiver, StopEndsTheWaitForAPeerAndForData) {
    for (bool withPeer : {false, true}) {
        SCOPED_TRACE(withPeer ? "an idle peer" : "no peer yet");
        Reports rep;
        Receiver r;
        ASSERT_TRUE(r.bind(0));
        r.start(rep.state(), rep.frames());
        Fd peer;
        if (withPeer) {
            peer = connectLoopback(r.boundPort());
            ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
        }
        auto stopped = std::async(std::launch::async, [&] { r.stop(); });
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(rep.statesNow().size(), withPeer ? 1u : 0u) << "a stop reports nothing";
        EXPECT_FALSE(r.active());
        if (withPeer) {
            EXPECT_TRUE(closedByPeer(peer.fd));
        }
    }
}

TEST(EthernetReceiver, AnOwnerThatDoesNotTakeStopsTheReading) {
    // 262,144 bytes, which six payloads of 40,000 fit into and a seventh does not.
    constexpr std::size_t kLimit = 256 << 10;
    constexpr int kFrames = 400;   // 16 MB in all, well above what the socket buffers hold
    Reports rep;
    Receiver r(kLimit);
    ASSERT_TRUE(r.bind(0));
    r.start(rep.state(), rep.frames());
    Fd peer = connectLoopback(r.boundPort());
    const Bytes f = frameOf(10000, 3);
    // Writes on another thread because writeAll blocks once the socket buffers are full. It uses
    // `peer` and `f` by reference; the future is declared after them, so its destructor waits for
    // the thread before they go.
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < kFrames; ++i)
            if (!writeAll(peer.fd, f)) return false;
        return true;
    });
    ASSERT_TRUE(rep.waitFor([&] { return rep.frameCalls > 0; }));
    EXPECT_NE(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::ready)
        << "the peer wrote everything while nothing was taken";
    std::size_t total = 0;
    for (int round = 0; round < 5000 && total < std::size_t(kFrames); ++round) {
        const std::vector<Frame> got = r.take();
        std::size_t bytes = 0;
        for (const Frame& g : got) bytes += g.payload.size();
        // The queue may pass its limit by at most kReceiveBuffer bytes.
        ASSERT_LE(bytes, kLimit + kReceiveBuffer) << "the queue went past its bound";
        total += got.size();
        if (got.empty()) rep.waitFor([&] { return false; }, 2);
    }
    // Holding back the peer must not lose or repeat a frame: all 400 arrive once the taking
    // starts.
    EXPECT_EQ(total, std::size_t(kFrames));
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(writer.get());
}

TEST(EthernetReceiver, APortInUseCannotBeBound) {
    Fd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zeroed, so the address is any and the port 0, for which the system picks one.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    // The holder has to listen: a socket that is bound but not listening could leave the port open
    // to another that sets SO_REUSEADDR.
    ASSERT_EQ(::listen(holder.fd, 1), 0);
    Receiver r;
    QString why;
    EXPECT_FALSE(r.bind(portOf(holder.fd), &why));
    EXPECT_FALSE(why.isEmpty());
    // Above 65535. Cut to 16 bits it would be 4464, a valid port, and the bind could succeed.
    EXPECT_FALSE(r.bind(70000, &why));
    Reports rep;
    r.start(rep.state(), rep.frames());   // without a listening socket it fails at once
    ASSERT_TRUE(rep.waitFor([&] { return !rep.states.empty(); }));
    EXPECT_EQ(rep.statesNow(), std::vector<bool>{false});
}
