#pragma once
// The serial-port driver of the COM-port instrument components.
//
// A CComPort owns one of the ten slots of its module's table (given back when
// the object goes; with all ten taken the object has no slot and every Open
// fails with kComNoSlot). Open maps "COMn" to a device file through the
// settings (kuv::comPortDevice; default /dev/ttyS<n-1>) and configures it
// through a SerialBackend (termios unless a test installs another).
//
// Reception: a reader thread polls the port and an event descriptor; every
// chunk of 1..512 bytes is handed to the owner window with WM_KUV_COM_DATA
// (sent, not posted: the handler reads ReadBuffer() in place). Chunks arrive
// whole and in order. Close wakes the reader at once; a chunk not yet handled
// when Close begins is dropped, and nothing follows Close.
//
// Sending: Write and WriteBytes queue the bytes for the port's writer thread
// (up to kComWriteQueueDepth writes waiting); a full queue refuses the write
// with kComQueueFull. A write the port does not take within its time-out is
// abandoned (counted in WriteTimeouts(), and the line is reported down until a
// write goes whole again) and the next one goes.
#include "PortReport.h"

#include <kuv/types.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// wParam = number of valid bytes at the start of CComPort::ReadBuffer() (1..512), lParam = 0.
constexpr kuv::UINT WM_KUV_COM_DATA = 1124;

constexpr int kComSlotCount = 10;
constexpr int kComBufferSize = 512;
constexpr int kComWriteQueueDepth = 16;
// Write time-out when the port's own write time-outs are both 0.
constexpr int kComDefaultWriteTimeoutMs = 2000;

// Results of Open and of the line-setting family.
enum : int {
    kComOk = 0,
    kComAlreadyOpen = -1,
    kComOpenFailed = -2,
    kComGetStateFailed = -3,
    kComSetStateFailed = -4,
    kComTimeoutsFailed = -5,
    kComQueuesFailed = -6,
    kComPurgeFailed = -7,
    kComNoSlot = -8,
};
// Results of Write and WriteBytes.
enum : int {
    kComWriteNotOpen = -1,
    kComQueueFull = -2,
    kComWriteBadArgs = -3,
};

namespace kuvserial {

// Line settings in the DCB codes: parity 0 none, 1 odd, 2 even, 3 mark, 4 space;
// stop bits 0 one, 1 one and a half, 2 two.
struct LineSettings {
    int baudRate = 2400;
    short parity = 0;
    short byteSize = 8;
    short stopBits = 0;
    bool operator==(const LineSettings&) const = default;
};

// What the driver needs of a device. Descriptors are pollable and non-blocking.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // The device opened for reading and writing, exclusive; -1 when it does not open.
    virtual int open(const QByteArray& path) = 0;
    virtual void close(int fd) = 0;
    // False: the device's settings could not be read (-3) / were refused (-4).
    virtual bool getLine(int fd, LineSettings* out) = 0;
    virtual bool setLine(int fd, const LineSettings& s) = 0;
    // Drops pending input (-7 when false).
    virtual bool purgeInput(int fd) = 0;
    // As read(2) / write(2) on the descriptor.
    virtual long readSome(int fd, void* buf, std::size_t n) = 0;
    virtual long writeSome(int fd, const void* buf, std::size_t n) = 0;
};

// termios on the device file: any rate through termios2/BOTHER, mark/space
// through CMSPAR; 1.5 stop bits and sizes outside 5..8 are refused.
class TermiosBackend : public SerialBackend {
public:
    int open(const QByteArray& path) override;
    void close(int fd) override;
    bool getLine(int fd, LineSettings* out) override;
    bool setLine(int fd, const LineSettings& s) override;
    bool purgeInput(int fd) override;
    long readSome(int fd, void* buf, std::size_t n) override;
    long writeSome(int fd, const void* buf, std::size_t n) override;
    // The validity test of setLine, without a device.
    static bool supported(const LineSettings& s);
};
TermiosBackend& termiosBackend();

// Passes everything to termios but keeps the line settings as they were set
// (a pseudo-terminal forces 8 bits without parity) and records each applied
// setting. Values in refuseBaud/refuseParity/... are refused as a driver would.
class RecordingBackend : public TermiosBackend {
public:
    struct Applied {
        QByteArray path;
        LineSettings line;
    };
    int open(const QByteArray& path) override;
    void close(int fd) override;
    bool getLine(int fd, LineSettings* out) override;
    bool setLine(int fd, const LineSettings& s) override;

    std::vector<Applied> applied() const;   // every accepted setLine, in order
    LineSettings current(const QByteArray& path) const;   // last accepted for that device
    void clear();
    // Refused values (besides what termios refuses).
    void refuseBaud(int rate);
    void failGetLine(bool on);

private:
    mutable std::mutex m_mutex;
    std::vector<Applied> m_applied;
    std::vector<std::pair<int, QByteArray>> m_open;   // fd -> path
    std::vector<std::pair<QByteArray, LineSettings>> m_current;
    std::vector<int> m_refusedBaud;
    bool m_failGet = false;
};

// The back end new ports use: the one a test installed (outside/SerialSim's
// kuvSerialBackendOverride, found at run time, also from inside a module),
// else termios.
SerialBackend& currentBackend();

// "COMn" -> device file (1..100 and beyond: kuv::comPortDevice, else /dev/ttyS<n-1>).
QByteArray comDevicePath(int portNumber);

} // namespace kuvserial

class CComPort {
public:
    CComPort();
    ~CComPort();   // closes the port and joins its threads if the owner did not
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // COMMTIMEOUTS as the RS-232 component sets them; stored, applied at Open:
    // the write time-out is WriteTotalTimeoutConstant + Multiplier x bytes (ms)
    // when either is nonzero, else kComDefaultWriteTimeoutMs. The read ones have
    // no counterpart on Linux (the reader delivers what arrives).
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;

    void SetOwnerWindow(kuv::HWND hwnd);
    kuv::HWND OwnerWindow() const;

    int Open();
    int Close();   // 0, or -1 when the port was not open (a flagged reader is stopped all the same)
    void StartReading();
    int SetPortNumber(int portNumber);

    int SetBaudRate(std::int32_t rate, std::int32_t* applied);
    int SetParity(std::int16_t code, std::int16_t* applied);
    int SetByteSize(std::int16_t bits, std::int16_t* applied);
    int SetStopBits(std::int16_t code, std::int16_t* applied);

    // 0 when queued; kComWriteNotOpen, kComQueueFull. At most 512 characters, ANSI code page.
    int Write(const QString& text);
    // The low byte of each value; count 0..512 (more is cut to 512).
    int WriteBytes(const std::int32_t* values, int count);
    // Raw bytes (at most 512).
    int WriteRaw(const QByteArray& bytes);

    // The slot's read buffer; valid while WM_KUV_COM_DATA is handled.
    const unsigned char* ReadBuffer() const;

    int Slot() const { return m_slot; }   // 0..9, -1 without a slot
    bool IsOpen() const;
    bool IsReading() const;
    int PortNumber() const { return m_portNumber; }
    kuvserial::LineSettings Line() const { return m_line; }
    QByteArray DevicePath() const;   // of the open port (empty when closed)

    // Reception gathers bytes that arrive within this many ms into one chunk
    // (default 20; the gather ends early when the line is quiet for about five
    // characters at the line's rate, at least 2 ms; 0 hands over what is there at once).
    void SetGatherMs(int ms) { m_gatherMs = ms < 0 ? 0 : ms; }
    // Counters for tests and diagnostics.
    std::uint64_t WriteTimeouts() const { return m_writeTimeouts.load(); }
    std::uint64_t BytesWritten() const { return m_bytesWritten.load(); }
    std::uint64_t BytesDelivered() const { return m_bytesDelivered.load(); }
    // Writes queued or in progress; whether the writer holds one now.
    int PendingWrites() const;
    bool WriteBusy() const;
    // Blocks (up to timeoutMs, real time) until every queued write has gone or was abandoned.
    bool WaitWritesDone(int timeoutMs) const;

    // Tests: the number of slots in use in this module.
    static int SlotsInUse();

    // The link as the user is told it (one line when it goes down, with the reason, one when
    // it comes back): a port that does not open (the system's reason), a line that hangs up,
    // a write the line does not take within its time-out, and what the owner adds (no answer,
    // replies that do not read). The source is fixed by the first call; `who` is copied here
    // on the window thread, so the port's and the owner's threads never read the caption.
    // Without a call nothing is reported. While the port itself is down (not open, hung up,
    // not taking writes) the owner's reasons add no line.
    void SetReportAs(const QString& source, const QString& who);
    void LinkDown(const QString& why);
    void LinkUp();

private:
    void noteLine();
    void readerLoop(std::uint64_t gen);
    void deliver(const unsigned char* bytes, int n, std::uint64_t gen);
    void writerLoop();
    void stopThreads();
    void startWriter();
    int queueWrite(QByteArray bytes);
    int writeTimeoutMs(std::size_t bytes) const;

    int m_slot = -1;
    int m_portNumber = 1;
    kuvserial::LineSettings m_line;
    int m_gatherMs = 20;
    std::uint32_t m_openWriteConstant = 0;     // the write time-outs taken at Open
    std::uint32_t m_openWriteMultiplier = 0;
    std::atomic<int> m_gatherBaud{2400};   // the rate the reader's quiet time follows
    kuvserial::SerialBackend* m_backend = nullptr;   // of the open port
    std::atomic<int> m_fd{-1};   // read by Write on a worker thread
    int m_wakeFd = -1;         // eventfd that stops the reader
    int m_writerWakeFd = -1;   // eventfd that stops the writer
    QByteArray m_path;
    std::atomic<bool> m_readerRunning{false};
    std::atomic<bool> m_readerDone{true};
    std::mutex m_readerMutex;
    std::condition_variable m_readerCv;
    std::atomic<bool> m_closing{false};
    std::thread m_reader;
    std::atomic<std::uint64_t> m_readerGen{0};   // a reader runs while its generation is current
    std::atomic<std::uint64_t> m_currentGen{0};  // the generation of m_reader
    std::atomic<kuv::DWORD> m_deliveringOn{0};   // the thread handing chunks over now
    std::vector<std::thread> m_retired;          // readers ended from inside a hand-over
    std::thread m_writer;

    mutable std::mutex m_writeMutex;
    mutable std::condition_variable m_writeCv;
    std::deque<QByteArray> m_writeQueue;
    bool m_writeBusy = false;
    bool m_writerStop = false;

    kuvserial::PortReport m_report;

    std::atomic<std::uint64_t> m_writeTimeouts{0};
    std::atomic<std::uint64_t> m_bytesWritten{0};
    std::atomic<std::uint64_t> m_bytesDelivered{0};
};
