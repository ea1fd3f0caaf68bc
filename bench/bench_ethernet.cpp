// The TCP exchange over loopback, frames of 1, 1,000 and 50,000 values:
// - the exchange's two sides (the sending side's queue and worker, the receiving
//   side's worker and frame reader, the values taken out as the block does);
// - two blocks end to end (array and pulse into one, every frame out of the other);
// against a plain blocking send/recv loop of the same frames (header read, then
// the payload) and a memcpy of the same bytes.
// Prints frames/s and MB/s (frame bytes) for each and the ratio ours/plain loop.
#include "bench_host.h"

#include <EthernetSocket.h>

#include <kuv/window.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kuv;
using namespace kuv::ethernet;
using Clock = std::chrono::steady_clock;

namespace {

// Both rates stay at 0 in a default Rate, which serves as the starting point in best and as the
// result of a run that couldn't start.
struct Rate {
    double frames = 0, mb = 0;
};

// MB here is 1e6 bytes, not MiB, and counts the header with the payload. For example, 300,000
// frames of 12 bytes in 0.5 s give 600,000 frames/s and 7.2 MB/s.
Rate rate(std::size_t frames, std::size_t frameBytes, double seconds) {
    return {double(frames) / seconds, double(frames) * double(frameBytes) / seconds / 1e6};
}

// Rounds are compared by frames/s alone; this also picks the best MB/s as long as run sends frames
// of one size. A round that returns a zero Rate never replaces another.
template <class F>
Rate best(int rounds, F run) {
    Rate r;
    for (int i = 0; i < rounds; ++i) {
        const Rate x = run();
        if (x.frames > r.frames) r = x;
    }
    return r;
}

// Port 0 asks the system to choose a free port; the caller then reads the number back with
// getsockname.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Lets the system choose a port, notes its number and closes the socket again, so that the
// receiving block can bind that number itself.
std::uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// TCP keeps no frame borders and recv may return fewer bytes than asked, so this loops until n
// bytes are in. False means an error or a connection closed by the peer, with p possibly filled in
// part; n = 0 succeeds without touching the socket.
bool recvAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<std::uint8_t*>(p);
    while (n) {
        const ssize_t r = ::recv(fd, b, n, 0);
        if (r <= 0) return false;
        b += r;
        n -= std::size_t(r);
    }
    return true;
}

bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error return; without it
        // SIGPIPE would end the process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// The plain loop: one blocking send per frame; the reader takes the header, then the payload.
Rate plainLoop(const std::vector<float>& values, std::size_t frames) {
    const std::vector<std::uint8_t> frame = encodeFrame(values.data(), values.size());
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const int out = ::socket(AF_INET, SOCK_STREAM, 0);
    // TCP_NODELAY on both ends keeps the system from holding back small frames to join them, which
    // would distort the run with 1 value per frame. connect can precede accept on this one thread
    // because the listen backlog completes the connection.
    const int one = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int in = ::accept(listener, nullptr, nullptr);
    ::setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<float> received(values.size() + 1);
    const auto t0 = Clock::now();
    std::thread reader([&] {
        // The second header word is used as the payload's length in bytes, so the reader needs two
        // receives per frame.
        std::uint32_t header[2];
        for (std::size_t i = 0; i < frames; ++i) {
            if (!recvAll(in, header, sizeof header) || !recvAll(in, received.data(), header[1])) return;
        }
    });
    for (std::size_t i = 0; i < frames; ++i)
        if (!sendAll(out, frame.data(), frame.size())) break;
    // The clock is read after the join, so the time covers the receipt of the last frame and not
    // just its sending.
    reader.join();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(out);
    ::close(in);
    ::close(listener);
    return rate(frames, frame.size(), s);
}

// The exchange's sides as the block drives them: a frame built from the send
// buffer at each pulse, the values of each frame taken out into the output buffer.
Rate sides(const std::vector<float>& values, std::size_t frames) {
    Receiver receiver;
    if (!receiver.bind(0)) return {};
    std::mutex m;
    std::condition_variable cv;
    bool accepted = false, waiting = false;
    // The callbacks do no more than set a flag under m and wake the waiters; the frames are taken
    // out by the consumer thread below.
    receiver.start(
        [&](bool ok) {
            std::lock_guard l(m);
            accepted = ok;
            cv.notify_all();
        },
        [&] {
            std::lock_guard l(m);
            waiting = true;
            cv.notify_all();
        });
    Sender sender;
    bool connected = false;
    sender.start("127.0.0.1", receiver.boundPort(), [&](bool ok) {
        std::lock_guard l(m);
        connected = ok;
        cv.notify_all();
    });
    {
        // Both ends must be up before the clock starts: a send that returns NotConnected would end
        // the sending loop.
        std::unique_lock l(m);
        cv.wait(l, [&] { return connected && accepted; });
    }
    std::vector<float> output(kMaxFrameValues);
    const std::size_t frameBytes = kHeaderSize + 4 * values.size();
    const auto t0 = Clock::now();
    std::thread consumer([&] {
        std::size_t got = 0;
        while (got < frames) {
            {
                std::unique_lock l(m);
                cv.wait(l, [&] { return waiting; });
                // The flag is cleared before take, not after. A notice that comes during or after
                // take then sets it again; cleared afterwards, that notice would be lost and the
                // thread could sleep with frames still queued. One wake may cover several frames,
                // hence the loop over all taken.
                waiting = false;
            }
            std::vector<Frame> taken = receiver.take();
            for (const Frame& f : taken) {
                decodeValues(f, output.data(), output.size());
                ++got;
            }
            receiver.recycle(taken);
        }
    });
    // i moves on only when a frame was queued. On Full the frame has already been moved into send,
    // so the next turn gets a buffer and encodes the same frame again; that work counts in the
    // measured time.
    for (std::size_t i = 0; i < frames;) {
        std::vector<std::uint8_t> frame = sender.buffer();
        encodeFrame(values.data(), values.size(), frame);
        switch (sender.send(std::move(frame))) {
        case Sender::Queued::Yes: ++i; break;
        case Sender::Queued::Full: std::this_thread::yield(); break;
        case Sender::Queued::NotConnected: i = frames; break;
        }
    }
    consumer.join();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return rate(frames, frameBytes, s);
}

// Two blocks: the array once, then a pulse per frame; frames counted by the
// receiving block's array notices.
struct Blocks : bench::Host {
    // Set to 0 by blocks at the start of each round, so it holds the frames of the current round.
    std::size_t arrays = 0;
    void OnEvent(std::int32_t id, DISPID event, DispParams& p) override {
        if (event == EVENT_KUV_CONTACT_VALUE_ARRAY) ++arrays;
        bench::Host::OnEvent(id, event, p);
    }
};

Rate blocks(Blocks& host, Control* a, Control* b, const std::vector<float>& values, std::size_t frames) {
    Variant r;
    callMethod(a, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QString(), Address(values.data()),
               std::int32_t(values.size()), std::int32_t(ARRAY_FLOAT));
    host.arrays = 0;
    // Limits the frames under way to about 16 MiB, reckoned at 4 bytes a value plus 72 per frame,
    // but never below 16 frames. This gives 220,752 frames for 1 value, 4,120 for 1,000 and 83 for
    // 50,000.
    const std::size_t window = std::max<std::size_t>(16, (16u << 20) / (4 * values.size() + 8 + 64));   // well inside the queue
    const auto t0 = Clock::now();
    std::size_t sent = 0;
    while (host.arrays < frames) {
        while (sent < frames && sent - host.arrays < window) {
            callMethod(a, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(2), QString(), std::int32_t(1),
                       std::int32_t(VT_KUV_LONG));
            ++sent;
        }
        // Pending messages must be handled between bursts so that array notices can raise
        // host.arrays and open the window for more pulses.
        processPending(0);
        if (Clock::now() - t0 > std::chrono::seconds(120)) break;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // Uses the frames that arrived, not those asked for, so a round cut off at 120 s still gives a
    // true rate.
    return rate(host.arrays, kHeaderSize + 4 * values.size(), s);
}

Rate copies(const std::vector<float>& values, std::size_t frames) {
    const std::vector<std::uint8_t> frame = encodeFrame(values.data(), values.size());
    std::vector<std::uint8_t> into(frame.size());
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(into.data(), frame.data(), frame.size());
        // The empty asm makes the compiler assume the copied bytes are read; otherwise it could
        // drop the repeated copies.
        asm volatile("" : : "r"(into.data()) : "memory");
    }
    return rate(frames, frame.size(), std::chrono::duration<double>(Clock::now() - t0).count());
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvEthernet"))) return 1;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    Blocks host;
    if (!host.add(QStringLiteral("Kuv.Ethernet.1"), page.hwnd()) || !host.add(QStringLiteral("Kuv.Ethernet.1"), page.hwnd()))
        return 1;
    // The first block added sends and the second receives. Both get the same port below, and b
    // enters run mode first so that the accepting side starts ahead of the connecting one.
    Control* a = host.blocks[0].get();
    Control* b = host.blocks[1].get();
    const std::uint16_t port = freePort();
    putProperty(b, 3, std::int32_t(port));
    putProperty(b, 5, true);
    putProperty(a, 1, QStringLiteral("127.0.0.1"));
    putProperty(a, 2, std::int32_t(port));
    putProperty(a, 4, true);
    SendMessage(b->hwnd(), WM_KUV_VALUE_EVENTS, 0, 1);
    SendMessage(b->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    SendMessage(a->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    for (int i = 0; i < 500; ++i) processPending(2);   // connected and accepted

    std::printf("TCP exchange over loopback (best of 3 rounds)\n");
    std::printf("  %-7s %-22s %12s %10s %8s\n", "values", "path", "frames/s", "MB/s", "ratio");
    std::vector<std::size_t> counts = {1, 1000, 50000};
    if (argc > 1) {   // other counts of values, for a closer look at one
        counts.clear();
        // Text that is no number parses as 0 and is raised to 1, as are negative counts, so a
        // frame has at least one value.
        for (int i = 1; i < argc; ++i) counts.push_back(std::size_t(std::max(1L, std::strtol(argv[i], nullptr, 10))));
    }
    for (std::size_t n : counts) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = float(i) * 0.25f;
        // Aims at 100 MB per round within limits: 1 value would need 8,333,333 frames and is cut
        // to 300,000, 1,000 values give 24,950, and 50,000 values would give 499 and are raised to
        // 2,000.
        const std::size_t frames = std::clamp<std::size_t>(100000000 / (8 + 4 * n), 2000, 300000);
        const Rate plain = best(3, [&] { return plainLoop(v, frames); });
        const Rate ours = best(3, [&] { return sides(v, frames); });
        // Single-value frames run a third as many, 100,000, through the blocks, and the memcpy
        // runs ten times as many. The results stay comparable because they are rates.
        const Rate whole = best(3, [&] { return blocks(host, a, b, v, frames / (n == 1 ? 3 : 1)); });
        const Rate mem = best(3, [&] { return copies(v, frames * 10); });
        auto row = [&](const char* path, const Rate& r, bool ratio) {
            std::printf("  %-7zu %-22s %12.0f %10.1f", n, path, r.frames, r.mb);
            // The frame size is the same for both paths, so the ratio of frames/s is also that of
            // MB/s.
            if (ratio) std::printf(" %8.2f", r.frames / plain.frames);
            std::printf("\n");
        };
        row("exchange sides", ours, true);
        row("two blocks", whole, true);
        row("plain send/recv loop", plain, false);
        row("memcpy", mem, false);
    }
    SendMessage(a->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    SendMessage(b->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    // The windows are destroyed while host.blocks still holds the controls; a and b are plain
    // pointers into it and must not be used after the clear.
    for (auto& c : host.blocks) DestroyWindow(c->hwnd());
    host.blocks.clear();
    return 0;
}
