// The serial driver on a pseudo-terminal pair:
// - a 1 MiB burst written to the pty in 4 KiB writes, delivered to the owner
//   window in WM_KUV_COM_DATA chunks, against a plain blocking read() loop on
//   the same kind of pair (bytes/s, delivered/sent);
// - the query round trip (Write, echoed reply handled by the window) with the
//   20 ms gather and without it, against a raw write()/read() on the slave;
// - Close with a silent peer (reader and writer stopped and joined), against
//   the 100 ms grace a forced stop would wait.
// Prints our figure, the plain one from the same run and the ratio ours/plain.
#include <ComPort.h>
#include <SerialSim.h>

#include <kuv/window.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBurst = 1 << 20;
// Must divide kBurst exactly, here 1,048,576 / 4096 = 256 writes. With a remainder the writer
// would send more than the kBurst that the delivered/sent figure divides by.
constexpr int kWrite = 4096;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Counts bytes only: w is taken as the chunk's length and the contents are not compared, so the
// figures tell how much arrived, not whether it arrived intact.
class Owner : public kuv::Window {
public:
    Owner() { create(0, QRect(), 0, 0, {}, true); }
    // Called here rather than left to the base destructor, because windowProc still dispatches to
    // Owner and bytes still exists at this point.
    ~Owner() override { destroy(); }
    std::atomic<long long> bytes{0};
    kuv::LRESULT windowProc(kuv::UINT msg, kuv::WPARAM w, kuv::LPARAM l) override {
        if (msg == WM_KUV_COM_DATA) {
            bytes += static_cast<long long>(w);
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
};

void writeAll(int fd, const char* p, int n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, std::size_t(n));
        if (w > 0) {
            p += w;
            n -= int(w);
            continue;
        }
        // A full non-blocking descriptor makes write() give -1. Waiting for room avoids a busy
        // loop, and the 100 ms limit means the write is tried again in any case.
        pollfd q = {fd, POLLOUT, 0};
        ::poll(&q, 1, 100);
    }
}

// The pty's master side written in 4 KiB pieces from a thread of its own.
std::thread burstWriter(int master) {
    return std::thread([master] {
        std::vector<char> chunk(kWrite);
        // 31 is odd, so each run of 256 bytes holds every byte value once (i = 9 gives 279, stored
        // as 23). Control characters are among them, which a line not in raw mode would act on or
        // alter.
        for (int i = 0; i < kWrite; ++i) chunk[std::size_t(i)] = char(i * 31);
        for (int sent = 0; sent < kBurst; sent += kWrite) writeAll(master, chunk.data(), kWrite);
    });
}

// A terminal in its default canonical mode would hold bytes back from read() until a newline and
// echo input to the master, so the plain loops need this before any traffic.
void rawMode(int fd) {
    // The driver's own raw setup, borrowed through the back end.
    kuvserial::LineSettings s;
    s.baudRate = 115200;
    kuvserial::termiosBackend().setLine(fd, s);
}

struct Burst {
    double rate = 0, delivered = 0;
};

Burst oursBurst() {
    serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>());
    sim.mapToCom(7);
    sim.pauseReading(true);
    Owner owner;
    CComPort port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(7);
    if (port.Open() != 0) return {};
    port.StartReading();
    const auto t0 = Clock::now();
    std::thread writer = burstWriter(sim.masterFd());
    // The wait ends at the full burst or after 30 s; in the second case the rate is low and
    // delivered stays below 1. The clock is read before join and Close, so neither counts.
    kuv::waitHandlingSent([&] { return owner.bytes.load() >= kBurst; }, 30000);
    const auto t1 = Clock::now();
    writer.join();
    port.Close();
    return {double(owner.bytes.load()) / seconds(t0, t1), double(owner.bytes.load()) / kBurst};
}

Burst plainBurst() {
    serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>());
    sim.pauseReading(true);
    const int fd = ::open(sim.slavePath().constData(), O_RDWR | O_NOCTTY);
    rawMode(fd);
    std::vector<char> buf(16 * kComBufferSize);   // as much per read() as the driver takes per pass
    long long got = 0;
    const auto t0 = Clock::now();
    std::thread writer = burstWriter(sim.masterFd());
    // A blocking read returns what is there, often less than buf holds, so the sizes are summed.
    // End of file or an error stops the loop and shows as delivered below 1.
    while (got < kBurst) {
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r <= 0) break;
        got += r;
    }
    const auto t1 = Clock::now();
    writer.join();
    ::close(fd);
    return {double(got) / seconds(t0, t1), double(got) / kBurst};
}

constexpr int kQueries = 100;

double oursRoundTrip(int gatherMs, int baud) {
    serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>(true));
    sim.mapToCom(8);
    Owner owner;
    CComPort port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetGatherMs(gatherMs);
    port.SetPortNumber(8);
    std::int32_t applied = 0;
    port.SetBaudRate(baud, &applied);
    if (port.Open() != 0) return 0;
    port.StartReading();
    const auto t0 = Clock::now();
    for (int i = 0; i < kQueries; ++i) {
        // Taken before Write, so that an echo counted while Write still runs is not missed. With
        // nothing lost the target goes 6, 12 and so on up to 600.
        const long long want = owner.bytes.load() + 6;
        port.Write(QStringLiteral("STAT?\n"));
        kuv::waitHandlingSent([&] { return owner.bytes.load() >= want; }, 5000);
    }
    const auto t1 = Clock::now();
    port.Close();
    return seconds(t0, t1) / kQueries * 1e6;
}

double plainRoundTrip() {
    serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>(true));
    const int fd = ::open(sim.slavePath().constData(), O_RDWR | O_NOCTTY);
    rawMode(fd);
    char buf[64];
    const auto t0 = Clock::now();
    for (int i = 0; i < kQueries; ++i) {
        writeAll(fd, "STAT?\n", 6);
        int got = 0;
        while (got < 6) {
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0) break;
            got += int(r);
        }
    }
    const auto t1 = Clock::now();
    ::close(fd);
    return seconds(t0, t1) / kQueries * 1e6;
}

void closeLatency(double* meanUs, double* maxUs) {
    serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>());
    sim.mapToCom(9);
    Owner owner;
    CComPort port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(9);
    double sum = 0, worst = 0;
    constexpr int n = 50;
    // The port is opened again in each pass so that Close has a reader and a writer to stop. The
    // count of 50 is repeated as plain text in main's heading.
    for (int i = 0; i < n; ++i) {
        port.Open();
        port.StartReading();
        port.Write(QStringLiteral("OUTE 0\n"));
        const auto t0 = Clock::now();
        port.Close();
        const double us = seconds(t0, Clock::now()) * 1e6;
        sum += us;
        worst = std::max(worst, us);
    }
    *meanUs = sum / n;
    *maxUs = worst;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application object exists, so that configuration looked up through this
    // variable lands in the temporary directory, which home removes at the end.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    Burst ours, plain;
    // Ours and plain take turns, so a slow spell of the machine can touch both. The delivered
    // figure kept is that of the fastest run.
    for (int i = 0; i < 3; ++i) {
        const Burst o = oursBurst(), p = plainBurst();
        if (o.rate > ours.rate) ours = o;
        if (p.rate > plain.rate) plain = p;
    }
    std::printf("1 MiB burst on a pty in 4 KiB writes (best of 3)\n");
    std::printf("  %-34s %10.1f MB/s  delivered/sent %.3f\n", "CComPort -> WM_KUV_COM_DATA", ours.rate / 1e6,
                ours.delivered);
    std::printf("  %-34s %10.1f MB/s  delivered/sent %.3f\n", "blocking read() loop", plain.rate / 1e6, plain.delivered);
    // Rates are compared here, so above 1 means ours is faster; the ratios further down compare
    // times, where above 1 means slower.
    std::printf("  %-34s %10.2f\n", "ratio ours/plain", plain.rate > 0 ? ours.rate / plain.rate : 0.0);

    // A pty does not pace bytes by its baud rate, so a gap between the 9600 and 115200 figures
    // comes from the driver's own timing, not from the line.
    const double slow = oursRoundTrip(20, 9600), fast = oursRoundTrip(20, 115200), direct = oursRoundTrip(0, 115200),
                 raw = plainRoundTrip();
    std::printf("Query round trip, %d queries of 6 bytes echoed\n", kQueries);
    std::printf("  %-34s %10.1f us  ratio %.2f\n", "CComPort, gather, 9600 bit/s", slow, slow / raw);
    std::printf("  %-34s %10.1f us  ratio %.2f\n", "CComPort, gather, 115200 bit/s", fast, fast / raw);
    std::printf("  %-34s %10.1f us  ratio %.2f\n", "CComPort, no gather", direct, direct / raw);
    std::printf("  %-34s %10.1f us\n", "raw write()/read()", raw);

    double mean = 0, worst = 0;
    closeLatency(&mean, &worst);
    std::printf("Close with a silent peer, 50 times\n");
    std::printf("  %-34s %10.1f us mean, %.1f us max\n", "CComPort::Close", mean, worst);
    std::printf("  %-34s %10.1f us\n", "forced stop's grace", 100000.0);
    std::printf("  %-34s %10.4f\n", "ratio ours/grace (mean)", mean / 100000.0);
    return 0;
}
