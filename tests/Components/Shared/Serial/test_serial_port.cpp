#include <ComPort.h>
#include <ComPortDevice.h>
#include <SerialSim.h>

#include <kuv/codepage.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include "../../../support/stalling_backend.h"
#include "../../../support/test_threads.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using serialsim::SerialSim;

// The owner window: keeps every chunk it is handed.
class Owner : public kuv::Window {
public:
    Owner() { create(0, QRect(), 0, 0, {}, true); }
    ~Owner() override { destroy(); }
    CComPort* port = nullptr;
    std::vector<QByteArray> chunks;
    std::function<void()> onChunk;   // runs inside the handler
    bool portOpenInHandler = true;
    kuv::LRESULT windowProc(kuv::UINT msg, kuv::WPARAM w, kuv::LPARAM l) override {
        if (msg == WM_KUV_COM_DATA && port) {
            chunks.emplace_back(reinterpret_cast<const char*>(port->ReadBuffer()), int(w));
            portOpenInHandler = portOpenInHandler && port->IsOpen();
            if (onChunk) onChunk();
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    QByteArray all() const {
        QByteArray out;
        for (const QByteArray& c : chunks) out += c;
        return out;
    }
    // Handles what the reader sends until `bytes` have come (real time, bounded).
    bool waitBytes(int bytes, int timeoutMs = 5000) {
        return kuv::waitHandlingSent([&] { return all().size() >= bytes; }, timeoutMs);
    }
};

std::unique_ptr<SerialSim> rawSim(int com) {
    auto sim = std::make_unique<SerialSim>(std::make_unique<serialsim::RawPeer>());
    EXPECT_TRUE(sim->ok());
    sim->mapToCom(com);
    return sim;
}

using kuv::test::BackendScope;
using kuv::test::StallingBackend;

QByteArray pattern(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char((i * 7 + i / 256) & 0xff);   // NUL and high bytes included
    return b;
}

TEST(ComPort, OpenCloseResultsAndAMissingPortStaysSilent) {
    Owner owner;
    CComPort port;
    owner.port = &port;
    port.SetOwnerWindow(owner.hwnd());

    port.SetPortNumber(97);   // /dev/ttyS96 does not exist
    EXPECT_EQ(port.Open(), kComOpenFailed);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write(QStringLiteral("x\n")), kComWriteNotOpen);
    port.StartReading();
    EXPECT_FALSE(port.IsReading());
    EXPECT_EQ(port.Close(), -1);

    auto sim = rawSim(3);
    port.SetPortNumber(3);
    ASSERT_EQ(port.Open(), kComOk);
    EXPECT_EQ(port.DevicePath(), sim->slavePath());
    EXPECT_EQ(port.Open(), kComAlreadyOpen);   // the first stays in use
    EXPECT_TRUE(port.IsOpen());

    CComPort second;   // the same COM number from a second object
    second.SetPortNumber(3);
    EXPECT_EQ(second.Open(), kComOpenFailed);

    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.Close(), -1);
    EXPECT_EQ(second.Open(), kComOk);   // free again
    EXPECT_EQ(second.Close(), 0);
}

TEST(ComPort, SlotsAreGivenBackAndRunOutCleanly) {
    const int before = CComPort::SlotsInUse();
    std::vector<std::unique_ptr<CComPort>> ports;
    for (int i = before; i < kComSlotCount; ++i) ports.push_back(std::make_unique<CComPort>());
    for (const auto& p : ports) {
        EXPECT_GE(p->Slot(), 0);
        EXPECT_LT(p->Slot(), kComSlotCount);
    }
    CComPort extra;
    EXPECT_EQ(extra.Slot(), -1);
    EXPECT_EQ(extra.Open(), kComNoSlot);
    EXPECT_EQ(extra.Write(QStringLiteral("x")), kComWriteNotOpen);
    EXPECT_NE(extra.ReadBuffer(), nullptr);

    const int freed = ports.back()->Slot();
    ports.pop_back();
    CComPort again;
    EXPECT_EQ(again.Slot(), freed);
}

TEST(ComPort, LineSettingsReachThePortAndRefusedOnesReportMinusFour) {
    auto sim = rawSim(4);
    kuvserial::RecordingBackend recorder;
    BackendScope scope(&recorder);

    CComPort port;
    port.SetPortNumber(4);
    std::int32_t rate = 0;
    std::int16_t v = 0;
    // Closed: stored and echoed, nothing on the device.
    EXPECT_EQ(port.SetBaudRate(19200, &rate), 0);
    EXPECT_EQ(rate, 19200);
    EXPECT_EQ(port.SetStopBits(2, &v), 0);
    EXPECT_TRUE(recorder.applied().empty());

    ASSERT_EQ(port.Open(), kComOk);
    int baud = 0;
    bool two = false;
    ASSERT_TRUE(sim->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 19200);
    EXPECT_TRUE(two);

    // Open: at once, as the driver holds it afterwards.
    struct Case {
        const char* what;
        int field;   // 0 baud, 1 parity, 2 size, 3 stop
        int value;
        int result;
    };
    const Case cases[] = {
        {"rate without a B constant", 0, 250000, 0},
        {"common rate", 0, 9600, 0},
        {"odd parity", 1, 1, 0},
        {"mark parity", 1, 3, 0},
        {"space parity", 1, 4, 0},
        {"seven bits", 2, 7, 0},
        {"five bits", 2, 5, 0},
        {"one stop bit", 3, 0, 0},
        {"two stop bits", 3, 2, 0},
        {"one and a half stop bits", 3, 1, kComSetStateFailed},
        {"four data bits", 2, 4, kComSetStateFailed},
        {"nine data bits", 2, 9, kComSetStateFailed},
        {"parity code 5", 1, 5, kComSetStateFailed},
        {"rate 0", 0, 0, kComSetStateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!port.IsOpen()) ASSERT_EQ(port.Open(), kComOk) << "reopen";
        std::int32_t r = -1;
        std::int16_t s = -1;
        int result = 0;
        switch (c.field) {
        case 0: result = port.SetBaudRate(c.value, &r); break;
        case 1: result = port.SetParity(std::int16_t(c.value), &s); break;
        case 2: result = port.SetByteSize(std::int16_t(c.value), &s); break;
        default: result = port.SetStopBits(std::int16_t(c.value), &s); break;
        }
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_TRUE(port.IsOpen());
            EXPECT_EQ(c.field == 0 ? r : s, c.value);
            const kuvserial::LineSettings now = recorder.current(sim->slavePath());
            const int held = c.field == 0 ? now.baudRate : c.field == 1 ? now.parity : c.field == 2 ? now.byteSize : now.stopBits;
            EXPECT_EQ(held, c.value);
            ASSERT_TRUE(sim->lineSettings(&baud, &two));
            if (c.field == 0) EXPECT_EQ(baud, c.value);
            if (c.field == 3) EXPECT_EQ(two, c.value == 2);
        } else {
            EXPECT_FALSE(port.IsOpen());   // the port is closed on a refusal
            // The refused value stays in the object: restore a good one for the next case.
            if (c.field == 0) port.SetBaudRate(9600, &r);
            if (c.field == 1) port.SetParity(0, &s);
            if (c.field == 2) port.SetByteSize(8, &s);
            if (c.field == 3) port.SetStopBits(0, &s);
        }
    }

    // A refusal at Open closes the port again.
    port.Close();
    recorder.refuseBaud(600);
    port.SetBaudRate(600, &rate);
    EXPECT_EQ(port.Open(), kComSetStateFailed);
    EXPECT_FALSE(port.IsOpen());
    recorder.failGetLine(true);
    port.SetBaudRate(1200, &rate);
    EXPECT_EQ(port.Open(), kComGetStateFailed);
    EXPECT_FALSE(port.IsOpen());
    recorder.failGetLine(false);
    EXPECT_EQ(port.Open(), kComOk);

    // Without the recorder the pty itself keeps the rate and the stop bits.
    port.Close();
    serialsim::installBackend(nullptr);
    port.SetBaudRate(4800, &rate);
    port.SetStopBits(2, &v);
    ASSERT_EQ(port.Open(), kComOk);
    ASSERT_TRUE(sim->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 4800);
    EXPECT_TRUE(two);
    port.Close();
}

TEST(ComPort, BurstsArriveWholeAndInOrder) {
    auto sim = rawSim(5);
    Owner owner;
    CComPort port;
    owner.port = &port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(5);
    ASSERT_EQ(port.Open(), kComOk);
    port.StartReading();
    ASSERT_TRUE(port.IsReading());

    for (int size : {1, 511, 512, 513, 1024, 1100, 70000}) {
        SCOPED_TRACE(size);
        owner.chunks.clear();
        const QByteArray burst = pattern(size);
        ASSERT_TRUE(sim->sendRaw(burst));
        ASSERT_TRUE(owner.waitBytes(size));
        EXPECT_EQ(owner.all(), burst);
        for (const QByteArray& c : owner.chunks) {
            EXPECT_GE(c.size(), 1);
            EXPECT_LE(c.size(), kComBufferSize);
        }
    }
    EXPECT_TRUE(owner.portOpenInHandler);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsReading());
}

TEST(ComPort, CloseIsPromptAndNothingFollowsIt) {
    auto sim = rawSim(6);
    Owner owner;
    CComPort port;
    owner.port = &port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(6);
    const int before = kuv::test::threadCount();
    ASSERT_EQ(port.Open(), kComOk);
    port.StartReading();

    // A silent peer: the reader waits for bytes that never come.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(port.Close(), 0);
    EXPECT_LT(t.elapsed(), 1000);   // generous: it does not wait out any time-out
    EXPECT_EQ(kuv::test::threadCount(), before);

    // A talking peer: bytes keep coming while Close runs, and none is handed over after it.
    ASSERT_EQ(port.Open(), kComOk);
    port.StartReading();
    std::atomic<bool> talk{true};
    std::thread talker([&] {
        while (talk) sim->sendRaw(pattern(300));
    });
    ASSERT_TRUE(owner.waitBytes(3000));
    // The reader is now blocked on this thread's window with a chunk: Close must not deadlock on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    t.restart();
    EXPECT_EQ(port.Close(), 0);
    EXPECT_LT(t.elapsed(), 1000);
    const std::size_t atClose = owner.chunks.size();
    kuv::waitHandlingSent([] { return false; }, 100);
    kuv::processPending(50);
    EXPECT_EQ(owner.chunks.size(), atClose);
    talk = false;
    talker.join();
    EXPECT_TRUE(owner.portOpenInHandler);
    EXPECT_EQ(kuv::test::threadCount(), before);

    // An owner that forgets Close: the destructor stops and joins all the same.
    {
        CComPort forgotten;
        forgotten.SetOwnerWindow(owner.hwnd());
        forgotten.SetPortNumber(6);
        ASSERT_EQ(forgotten.Open(), kComOk);
        forgotten.StartReading();
        forgotten.Write(QStringLiteral("bye\n"));
    }
    EXPECT_EQ(kuv::test::threadCount(), before);
}

TEST(ComPort, WritesGoInOrderAndAFullQueueIsRefusedNotDropped) {
    kuv::setSteppedSteadyTime(true);
    auto sim = rawSim(7);
    StallingBackend backend;
    BackendScope scope(&backend);
    CComPort port;
    port.SetPortNumber(7);
    ASSERT_EQ(port.Open(), kComOk);

    // Cut to 512 characters; ANSI code page.
    const QString longText(600, QLatin1Char('a'));
    EXPECT_EQ(port.Write(longText), 0);
    ASSERT_TRUE(sim->waitForReceived(512));
    EXPECT_TRUE(port.WaitWritesDone(2000));
    EXPECT_EQ(sim->received(), QByteArray(512, 'a'));
    sim->clearLog();
    EXPECT_EQ(port.Write(QStringLiteral("Частота\n")), 0);
    ASSERT_TRUE(sim->waitForReceived(8));
    EXPECT_EQ(sim->received(), kuv::toAnsi(QStringLiteral("Частота\n")));
    sim->clearLog();

    const std::int32_t bytes[] = {0, 255, 256 + 65, -1};
    EXPECT_EQ(port.WriteBytes(bytes, 4), 0);
    ASSERT_TRUE(sim->waitForReceived(4));
    EXPECT_EQ(sim->received(), QByteArray("\x00\xff\x41\xff", 4));
    EXPECT_EQ(port.WriteBytes(nullptr, 3), kComWriteBadArgs);
    EXPECT_TRUE(port.WaitWritesDone(2000));
    sim->clearLog();

    // A line that takes nothing: writes wait in the queue, the one past its depth is refused.
    backend.stalled = true;
    QByteArray expected;
    for (int i = 0; i < kComWriteQueueDepth; ++i) {
        const QString line = QStringLiteral("CMD %1\n").arg(i);
        EXPECT_EQ(port.Write(line), 0) << i;
        expected += line.toLatin1();
    }
    EXPECT_EQ(port.Write(QStringLiteral("ONE TOO MANY\n")), kComQueueFull);
    EXPECT_EQ(port.PendingWrites(), kComWriteQueueDepth);
    backend.stalled = false;
    ASSERT_TRUE(sim->waitForReceived(int(expected.size())));
    EXPECT_TRUE(port.WaitWritesDone(2000));
    EXPECT_EQ(sim->received(), expected);   // all of them, once each, in order
    EXPECT_EQ(port.WriteTimeouts(), 0u);
    sim->clearLog();

    // A write the line never takes is abandoned at its time-out (steady time), and the next goes.
    backend.stalled = true;
    EXPECT_EQ(port.Write(QStringLiteral("LOST\n")), 0);
    EXPECT_EQ(port.Write(QStringLiteral("NEXT\n")), 0);
    for (int i = 0; i < 1000 && !port.WriteBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(port.WriteBusy());   // the writer holds LOST, its time-out counted from now
    kuv::advanceSteadyTime(kComDefaultWriteTimeoutMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(port.WriteTimeouts(), 0u);
    kuv::advanceSteadyTime(2);
    for (int i = 0; i < 500 && port.WriteTimeouts() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(port.WriteTimeouts(), 1u);
    backend.stalled = false;
    ASSERT_TRUE(sim->waitForReceived(5));
    EXPECT_TRUE(port.WaitWritesDone(2000));
    EXPECT_EQ(sim->received(), QByteArray("NEXT\n"));

    // Close with a stalled write does not wait for it.
    backend.stalled = true;
    EXPECT_EQ(port.Write(QStringLiteral("STUCK\n")), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(port.Close(), 0);
    EXPECT_LT(t.elapsed(), 1000);
    kuv::setSteppedSteadyTime(false);
}

TEST(ComPort, PortNumberMovesAnOpenReadingPort) {
    auto a = rawSim(8);
    auto b = rawSim(9);
    Owner owner;
    CComPort port;
    owner.port = &port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(8);
    ASSERT_EQ(port.Open(), kComOk);
    port.StartReading();

    EXPECT_EQ(port.SetPortNumber(9), 0);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.IsReading());
    EXPECT_EQ(port.DevicePath(), b->slavePath());
    b->sendRaw("hello");
    ASSERT_TRUE(owner.waitBytes(5));
    EXPECT_EQ(owner.all(), QByteArray("hello"));

    EXPECT_EQ(port.SetPortNumber(96), 0);   // no such device
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsReading());
    EXPECT_EQ(port.Close(), -1);
}

TEST(ComPort, CloseAndPortChangeFromInsideTheHandler) {
    auto a = rawSim(12);
    auto b = rawSim(13);
    Owner owner;
    CComPort port;
    owner.port = &port;
    port.SetOwnerWindow(owner.hwnd());
    port.SetPortNumber(12);
    ASSERT_EQ(port.Open(), kComOk);
    port.StartReading();
    const int before = kuv::test::threadCount();

    // The first chunk moves the port to COM13 from inside its own hand-over.
    owner.onChunk = [&] {
        owner.onChunk = nullptr;
        port.SetPortNumber(13);
    };
    a->sendRaw(QByteArray(3000, 'a'));   // more than one chunk waits behind the first
    ASSERT_TRUE(owner.waitBytes(1));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.IsReading());
    EXPECT_EQ(port.DevicePath(), b->slavePath());
    owner.chunks.clear();
    b->sendRaw("from b");
    ASSERT_TRUE(owner.waitBytes(6));
    EXPECT_EQ(owner.all(), QByteArray("from b"));   // nothing more of the old port's burst

    // Close from inside the handler.
    owner.onChunk = [&] { EXPECT_EQ(port.Close(), 0); };
    b->sendRaw(QByteArray(2000, 'b'));
    ASSERT_TRUE(owner.waitBytes(7));
    EXPECT_FALSE(port.IsOpen());
    const std::size_t atClose = owner.chunks.size();
    kuv::waitHandlingSent([] { return false; }, 50);
    EXPECT_EQ(owner.chunks.size(), atClose);
    owner.onChunk = nullptr;
    EXPECT_EQ(port.Open(), kComOk);   // the device was let go
    EXPECT_EQ(port.Close(), 0);       // and the readers ended inside are joined
    EXPECT_EQ(kuv::test::threadCount(), before - 2);
}

// ---- the asio line device -----------------------------------------------------------------

struct Lines {
    std::mutex m;
    std::vector<QString> got;
    int count() {
        std::lock_guard lock(m);
        return int(got.size());
    }
    std::vector<QString> take() {
        std::lock_guard lock(m);
        return got;
    }
};

bool waitCount(Lines& lines, int n, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (lines.count() < n && t.elapsed() < timeoutMs) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return lines.count() >= n;
}

TEST(ComPortDevice, LinesAreAssembledAtTheDelimiter) {
    auto sim = rawSim(10);
    CCOMPortDevice dev;
    dev.m_sDelimiter = QStringLiteral("\n");
    Lines lines;
    dev.ConnectLineHandler([&](QString s) {
        std::lock_guard lock(lines.m);
        lines.got.push_back(s);
        return 0;
    });
    dev.m_nPortNumber = 10;
    ASSERT_EQ(dev.Open(), 0);
    EXPECT_EQ(dev.Open(), 1);   // already open; the first reader keeps running
    std::int32_t rate = 0;
    std::int16_t v = 0;
    EXPECT_EQ(dev.SetBaudRate(9600, &rate), 0);
    EXPECT_EQ(rate, 9600);
    EXPECT_EQ(dev.SetBaudRate(14400, &rate), 0);   // refused: the old rate stays and is reported
    EXPECT_EQ(rate, 9600);
    EXPECT_EQ(dev.SetParity(2, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(dev.SetCharacterSize(5, &v), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(dev.SetStopBits(2, &v), 0);
    EXPECT_EQ(v, 0);

    // Table: bytes sent, then a marker "#\n" -> lines delivered (bytes after the last
    // delimiter wait for the next one, so they lead the marker's line).
    struct Case {
        QByteArray bytes;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"12.5\n", {QStringLiteral("12.5"), QStringLiteral("#")}},
        {"\n\n", {QStringLiteral("#")}},
        {"1.0\r\n", {QStringLiteral("1.0\r"), QStringLiteral("#")}},
        {"ab", {QStringLiteral("ab#")}},
        {"c\nd\n", {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("#")}},
        {"\xd7\xe0\xf1\n", {QStringLiteral("Час"), QStringLiteral("#")}},
    };
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(serialsim::escaped(c.bytes).toStdString());
        sim->sendRaw(c.bytes + "#\n");
        total += int(c.lines.size());
        ASSERT_TRUE(waitCount(lines, total));
        const auto got = lines.take();
        ASSERT_EQ(int(got.size()), total);
        EXPECT_EQ(std::vector<QString>(got.end() - int(c.lines.size()), got.end()), c.lines);
    }

    // A line without a delimiter is capped, not grown without bound.
    sim->sendRaw(QByteArray(CCOMPortDevice::kMaxLine + 10, 'x'));
    sim->sendRaw("ok\n");
    ASSERT_TRUE(waitCount(lines, total + 1));
    EXPECT_EQ(dev.DroppedLines(), 1u);
    EXPECT_EQ(lines.take().back(), QString(9, QLatin1Char('x')) + QStringLiteral("ok"));   // what came after the cap
    ++total;

    EXPECT_EQ(dev.Write(QStringLiteral("VOLT 1.5\n")), 0);
    ASSERT_TRUE(sim->waitForReceived(9));
    EXPECT_EQ(sim->received(), QByteArray("VOLT 1.5\n"));

    EXPECT_EQ(dev.Close(), 0);
    const int atClose = lines.count();
    sim->sendRaw("late\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lines.count(), atClose);   // nothing after Close
    EXPECT_EQ(dev.Close(), 0);
}

TEST(ComPortDevice, MissingPortAndClosedFormatOperations) {
    CCOMPortDevice dev;
    dev.m_nPortNumber = 95;
    EXPECT_EQ(dev.Open(), 1);
    EXPECT_NE(dev.Write(QStringLiteral("x")), 0);
    EXPECT_EQ(dev.Close(), 0);
    std::int16_t p = -1, c = -1, s = -1;
    std::int32_t r = -1;
    EXPECT_EQ(dev.SetParity(2, &p), 0);
    EXPECT_EQ(dev.SetCharacterSize(5, &c), 0);
    EXPECT_EQ(dev.SetStopBits(2, &s), 0);
    EXPECT_EQ(dev.SetBaudRate(4800, &r), 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(c, 8);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(r, 4800);

    // Two devices on one port: the second does not open.
    auto sim = rawSim(11);
    CCOMPortDevice a, b;
    a.m_nPortNumber = b.m_nPortNumber = 11;
    EXPECT_EQ(a.Open(), 0);
    EXPECT_EQ(b.Open(), 1);
    // The destructor closes and joins.
}

} // namespace
