/*
 * Opens a serial port, sends queued bytes from a writer thread and hands received bytes to an
 * owner window from a reader thread. Device access goes through a backend chosen at each Open:
 * plain termios, or one supplied from outside, with a recording variant that remembers what was
 * set. Open applies the line settings and starts the writer, while reading waits for StartReading.
 * Received chunks are copied into a buffer in a process-wide slot table and announced with
 * WM_KUV_COM_DATA on the owner's thread. Close stops both threads before it closes the descriptors
 * they use.
 */
#include "ComPort.h"

#include <kuv/codepage.h>
#include <kuv/oletime.h>
#include <kuv/serialports.h>
#include <kuv/window.h>

#include <QFile>

#include <asm/termbits.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kuvserial {

// ---- termios ----------------------------------------------------------------------------------

namespace {

// Leaves *flag untouched for a size outside 5 to 8, so callers must test the result before using
// it.
bool sizeFlag(short bits, tcflag_t* flag) {
    switch (bits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
    }
}

// The termios2 form carries the speed as a plain number, which setLine needs for rates that have
// no Bxxx constant.
bool getTermios2(int fd, termios2* t) {
    std::memset(t, 0, sizeof *t);
    return ::ioctl(fd, TCGETS2, t) == 0;
}

} // namespace

// stopBits is a code, not a count: 0 means one stop bit and 2 means two. Code 1 is refused,
// because termios has just the one CSTOPB switch to express it with.
bool TermiosBackend::supported(const LineSettings& s) {
    tcflag_t f;
    return s.baudRate > 0 && s.parity >= 0 && s.parity <= 4 && sizeFlag(s.byteSize, &f) &&
           (s.stopBits == 0 || s.stopBits == 2);
}

int TermiosBackend::open(const QByteArray& path) {
    if (path.isEmpty()) return -1;
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process. With
    // O_NONBLOCK reads and writes return at once, and the reader and writer loops do their waiting
    // in poll.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Not shared: one opener at a time, in this process and in others.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Set after close, which may change errno itself; CComPort::Open turns this value into the
        // text the user sees.
        errno = EBUSY;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    termios2 t;
    if (getTermios2(fd, &t)) {
        // Raw input: no CR/LF translation, no stripping to seven bits, no XON/XOFF. Binary data
        // would otherwise be altered, or bytes 0x11 and 0x13 taken as flow control.
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~tcflag_t(OPOST);
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CLOCAL ignores the modem status lines, so a three-wire cable without carrier detect
        // still works. CREAD turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~tcflag_t(CRTSCTS);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::ioctl(fd, TCSETS2, &t);
    }
    return fd;
}

void TermiosBackend::close(int fd) {
    if (fd < 0) return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Fills *out only on success, so the caller's settings survive a failed query.
bool TermiosBackend::getLine(int fd, LineSettings* out) {
    termios2 t;
    if (!getTermios2(fd, &t)) return false;
    LineSettings s;
    s.baudRate = int(t.c_ospeed);
    // Parity codes are 0 none, 1 odd, 2 even, 3 mark, 4 space. With CMSPAR set, PARODD selects
    // mark instead of odd; setLine writes the same mapping in reverse.
    if (!(t.c_cflag & PARENB)) s.parity = 0;
    else if (t.c_cflag & CMSPAR) s.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else s.parity = (t.c_cflag & PARODD) ? 1 : 2;
    switch (t.c_cflag & CSIZE) {
    case CS5: s.byteSize = 5; break;
    case CS6: s.byteSize = 6; break;
    case CS7: s.byteSize = 7; break;
    default: s.byteSize = 8; break;
    }
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    *out = s;
    return true;
}

// Changes just the speed and framing bits of the state read from the driver, so the raw mode set
// up in open stays in force.
bool TermiosBackend::setLine(int fd, const LineSettings& s) {
    tcflag_t size;
    if (!supported(s) || !sizeFlag(s.byteSize, &size)) return false;
    termios2 t;
    if (!getTermios2(fd, &t)) return false;
    // BOTHER in both the output and the input speed field makes the kernel take the numbers from
    // c_ospeed and c_ispeed. A rate such as 250000 can thus be asked for directly.
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(s.baudRate);
    t.c_ospeed = speed_t(s.baudRate);
    // All framing bits are cleared first; going from mark to even parity would otherwise leave
    // PARODD and CMSPAR behind.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size;
    switch (s.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    // TCSETS2 takes effect at once and does not wait for output still in the driver to drain.
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

// Drops bytes received but not yet read; output waiting to be sent is left alone.
bool TermiosBackend::purgeInput(int fd) {
    return ::ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

long TermiosBackend::readSome(int fd, void* buf, std::size_t n) {
    return long(::read(fd, buf, n));
}

long TermiosBackend::writeSome(int fd, const void* buf, std::size_t n) {
    return long(::write(fd, buf, n));
}

TermiosBackend& termiosBackend() {
    static TermiosBackend backend;
    return backend;
}

// ---- recording --------------------------------------------------------------------------------

int RecordingBackend::open(const QByteArray& path) {
    const int fd = TermiosBackend::open(path);
    if (fd >= 0) {
        // Remembers which path belongs to the descriptor, since getLine and setLine get just the
        // descriptor but record by path.
        std::lock_guard lock(m_mutex);
        m_open.emplace_back(fd, path);
    }
    return fd;
}

void RecordingBackend::close(int fd) {
    {
        // The entry goes before the descriptor is closed. Afterwards the system may give the same
        // number to another open, and erasing then could remove the new entry.
        std::lock_guard lock(m_mutex);
        std::erase_if(m_open, [fd](const auto& e) { return e.first == fd; });
    }
    TermiosBackend::close(fd);
}

bool RecordingBackend::getLine(int fd, LineSettings* out) {
    QByteArray path;
    {
        // The lock covers the lookup only and is taken again after the ioctl, so a slow device
        // does not hold up other users of the records.
        std::lock_guard lock(m_mutex);
        if (m_failGet) return false;
        for (const auto& e : m_open)
            if (e.first == fd) path = e.second;
    }
    if (!TermiosBackend::getLine(fd, out)) return false;
    std::lock_guard lock(m_mutex);
    for (const auto& c : m_current)
        if (c.first == path) {
            // What the pty does not keep, as it was set.
            out->parity = c.second.parity;
            out->byteSize = c.second.byteSize;
        }
    return true;
}

// A refused rate fails before the device is touched, and a setting is recorded only once the
// device has accepted it.
bool RecordingBackend::setLine(int fd, const LineSettings& s) {
    QByteArray path;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_refusedBaud.begin(), m_refusedBaud.end(), s.baudRate) != m_refusedBaud.end()) return false;
        for (const auto& e : m_open)
            if (e.first == fd) path = e.second;
    }
    if (!TermiosBackend::setLine(fd, s)) return false;
    std::lock_guard lock(m_mutex);
    // m_applied is a history and m_current holds the latest per path: two accepted calls on one
    // port add two entries here but leave one there.
    m_applied.push_back({path, s});
    bool found = false;
    for (auto& c : m_current)
        if (c.first == path) {
            c.second = s;
            found = true;
        }
    if (!found) m_current.emplace_back(path, s);
    return true;
}

std::vector<RecordingBackend::Applied> RecordingBackend::applied() const {
    std::lock_guard lock(m_mutex);
    return m_applied;
}

// Gives default-constructed settings for a path on which nothing has been set since the last
// clear.
LineSettings RecordingBackend::current(const QByteArray& path) const {
    std::lock_guard lock(m_mutex);
    for (const auto& c : m_current)
        if (c.first == path) return c.second;
    return {};
}

// m_open is kept, because ports that are still open need their path for later calls.
void RecordingBackend::clear() {
    std::lock_guard lock(m_mutex);
    m_applied.clear();
    m_current.clear();
    m_refusedBaud.clear();
    m_failGet = false;
}

// The refusal lasts until clear; adding the same rate twice does no harm.
void RecordingBackend::refuseBaud(int rate) {
    std::lock_guard lock(m_mutex);
    m_refusedBaud.push_back(rate);
}

void RecordingBackend::failGetLine(bool on) {
    std::lock_guard lock(m_mutex);
    m_failGet = on;
}

SerialBackend& currentBackend() {
    using Override = SerialBackend* (*)();
    // Looks for an exported function of this name in the running process and uses its backend if
    // it returns one. An open port keeps a pointer to the backend it was opened with, so that
    // object must outlive the port's Close.
    if (auto fn = reinterpret_cast<Override>(::dlsym(RTLD_DEFAULT, "kuvSerialBackendOverride")))
        if (SerialBackend* b = fn()) return *b;
    return termiosBackend();
}

// COM numbers start at 1 and ttyS numbers at 0, so without a mapping COM3 becomes /dev/ttyS2. A
// number below 1 gives an empty path, which TermiosBackend::open rejects.
QByteArray comDevicePath(int portNumber) {
    if (portNumber < 1) return {};
    QString path = kuv::comPortDevice(portNumber);
    if (path.isEmpty()) path = QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
    return QFile::encodeName(path);
}

} // namespace kuvserial

// ---- slots ------------------------------------------------------------------------------------

namespace {

// Index i in each array belongs to the same port. The mutex guards used; owner is atomic because
// reader threads look it up without the lock.
struct SlotTable {
    std::mutex mutex;
    std::array<bool, kComSlotCount> used{};
    std::array<std::atomic<kuv::HWND>, kComSlotCount> owner{};
    // Written and read on the owner's window thread only.
    std::array<std::array<unsigned char, kComBufferSize>, kComSlotCount> readBuffer{};
};

SlotTable& slotTable() {
    static SlotTable table;
    return table;
}

// Takes the lowest free slot and wipes what its previous user left, so a new port starts with no
// owner and a zeroed buffer. Returns -1 when the table is full.
int takeSlot() {
    SlotTable& t = slotTable();
    std::lock_guard lock(t.mutex);
    for (int i = 0; i < kComSlotCount; ++i)
        if (!t.used[i]) {
            t.used[i] = true;
            t.owner[i] = 0;
            t.readBuffer[i].fill(0);
            return i;
        }
    return -1;
}

void giveBackSlot(int i) {
    if (i < 0) return;
    SlotTable& t = slotTable();
    std::lock_guard lock(t.mutex);
    t.used[i] = false;
    t.owner[i] = 0;
}

// Adds one to an eventfd counter. The loops here only poll it and do not read it, so it stays
// readable and a signal sent before the thread reaches poll is not lost.
void signalFd(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(fd, &one, sizeof one);
}

} // namespace

int CComPort::SlotsInUse() {
    SlotTable& t = slotTable();
    std::lock_guard lock(t.mutex);
    int n = 0;
    for (bool u : t.used) n += u ? 1 : 0;
    return n;
}

// With no free slot the object can still be used, but Open then answers kComNoSlot.
CComPort::CComPort() : m_slot(takeSlot()) {}

CComPort::~CComPort() {
    // The reader copies into this slot's buffer, so the port is closed before another one can take
    // the slot.
    Close();
    giveBackSlot(m_slot);
}

void CComPort::SetOwnerWindow(kuv::HWND hwnd) {
    if (m_slot >= 0) slotTable().owner[m_slot] = hwnd;
}

kuv::HWND CComPort::OwnerWindow() const {
    return m_slot >= 0 ? slotTable().owner[m_slot].load() : 0;
}

// Holds the latest chunk, whose length comes in the message's WPARAM. The next chunk overwrites
// it, so a handler must copy what it wants to keep. Without a slot the result is a zeroed array
// rather than null.
const unsigned char* CComPort::ReadBuffer() const {
    static const std::array<unsigned char, kComBufferSize> none{};
    return m_slot >= 0 ? slotTable().readBuffer[m_slot].data() : none.data();
}

bool CComPort::IsOpen() const {
    return m_fd >= 0;
}

bool CComPort::IsReading() const {
    return m_readerRunning.load();
}

QByteArray CComPort::DevicePath() const {
    return m_fd >= 0 ? m_path : QByteArray();
}

// Works on local variables until every step has succeeded; m_fd is set near the end, so a failed
// Open leaves the port closed.
int CComPort::Open() {
    if (m_slot < 0) return kComNoSlot;
    if (m_fd >= 0) return kComAlreadyOpen;
    kuvserial::SerialBackend& backend = kuvserial::currentBackend();
    const QByteArray path = kuvserial::comDevicePath(m_portNumber);
    // A backend can fail without setting errno, as with an empty path; a stale value would then
    // show up as the reason, while zero gives the "нет устройства" text.
    errno = 0;
    const int fd = backend.open(path);
    const QString port = QStringLiteral("порт COM%1 (%2)").arg(m_portNumber).arg(QString::fromLocal8Bit(path));
    if (fd < 0) {
        const int err = errno;
        m_report.portDown(QStringLiteral("%1 не открывается: %2")
                     .arg(port, err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("нет устройства")));
        return kComOpenFailed;
    }
    // Each failure after the device is open leaves through here, so the descriptor is given back.
    auto fail = [&](int code) {
        backend.close(fd);
        m_report.portDown(QStringLiteral("%1: настройки линии не приняты").arg(port));
        return code;
    };
    kuvserial::LineSettings line;
    if (!backend.getLine(fd, &line)) return fail(kComGetStateFailed);
    if (!backend.setLine(fd, m_line)) return fail(kComSetStateFailed);
    // Read again because a driver may round or ignore a setting; m_line then holds what is really
    // in force.
    if (!backend.getLine(fd, &line)) return fail(kComSetStateFailed);
    // Bytes that came in before the settings were applied may have been decoded at the wrong speed
    // or framing.
    if (!backend.purgeInput(fd)) return fail(kComPurgeFailed);
    m_report.portBack();
    const int readerWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int writerWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (readerWake < 0 || writerWake < 0) {
        if (readerWake >= 0) ::close(readerWake);
        if (writerWake >= 0) ::close(writerWake);
        return fail(kComQueuesFailed);
    }
    m_line = line;
    m_gatherBaud = line.baudRate;
    // The time-outs as they were at Open; changes wait for the next one.
    m_openWriteConstant = WriteTotalTimeoutConstant;
    m_openWriteMultiplier = WriteTotalTimeoutMultiplier;
    m_backend = &backend;
    m_fd = fd;
    m_path = path;
    m_wakeFd = readerWake;
    m_writerWakeFd = writerWake;
    // stopThreads left this set at the last Close, and deliver drops every chunk while it is.
    m_closing = false;
    // Comes last because the writer thread uses m_backend, m_fd and m_writerWakeFd as soon as it
    // runs.
    startWriter();
    return kComOk;
}

void CComPort::startWriter() {
    {
        // A previous Close leaves m_writerStop set, which would end the new writer at once.
        std::lock_guard lock(m_writeMutex);
        m_writeQueue.clear();
        m_writeBusy = false;
        m_writerStop = false;
    }
    m_writer = std::thread([this] { writerLoop(); });
}

void CComPort::StartReading() {
    if (m_fd < 0 || m_readerRunning) return;
    // Assigning over a thread that is still joinable would terminate the program.
    if (m_reader.joinable()) m_reader.join();
    m_readerRunning = true;
    m_readerDone = false;
    // Each reader carries its own number. One retired from inside a handler sees a different
    // number and ends, even if m_readerRunning is true again for its successor.
    const std::uint64_t gen = ++m_readerGen;
    m_currentGen = gen;
    m_reader = std::thread([this, gen] { readerLoop(gen); });
}

// Ends both threads so that Close can release the descriptors. A call from within a delivery must
// not join the reader, since that reader is waiting for the call to return.
void CComPort::stopThreads() {
    // Reader first: from here on no chunk reaches the owner.
    m_closing = true;
    // Called from a WM_KUV_COM_DATA handler, the reader waits for this very call to
    // return: it is told to end and joined later, it touches neither the port nor the
    // wake descriptor again.
    const bool nested = m_deliveringOn.load() == kuv::GetCurrentThreadId();
    if (m_reader.joinable() && nested) {
        m_readerRunning = false;
        ++m_readerGen;
        m_retired.push_back(std::move(m_reader));
    } else if (!nested) {
        for (std::thread& t : m_retired) t.join();
        m_retired.clear();
    }
    if (m_reader.joinable()) {
        m_readerRunning = false;
        ++m_readerGen;
        // The reader sits in poll without a time limit, so clearing the flags alone would not wake
        // it.
        signalFd(m_wakeFd);
        // The reader may wait for this thread to take a chunk: keep handling what is sent here.
        for (;;) {
            kuv::waitHandlingSent([this] { return m_readerDone.load(); }, 0);
            std::unique_lock lock(m_readerMutex);
            if (m_readerCv.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_readerDone.load(); })) break;
        }
        m_reader.join();
    }
    m_readerRunning = false;
    if (m_writer.joinable()) {
        {
            // Let what was just written go out; bounded, a silent or stuck peer does not hold Close.
            std::unique_lock lock(m_writeMutex);
            m_writeCv.wait_for(lock, std::chrono::milliseconds(50),
                               [this] { return m_writeQueue.empty() && !m_writeBusy; });
            m_writerStop = true;
        }
        // The writer may be waiting in either of two places: the condition variable when the queue
        // is empty, or poll when the line is full. Both are woken.
        m_writeCv.notify_all();
        signalFd(m_writerWakeFd);
        m_writer.join();
    }
    // Writes that did not go out in the time allowed are dropped, so they cannot appear on the
    // next connection.
    std::lock_guard lock(m_writeMutex);
    m_writeQueue.clear();
    m_writeBusy = false;
}

// May be called on a closed port, in which case it returns -1. The wake descriptors are closed
// only after stopThreads, as the threads poll them.
int CComPort::Close() {
    stopThreads();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    if (m_writerWakeFd >= 0) ::close(m_writerWakeFd);
    m_wakeFd = m_writerWakeFd = -1;
    const int fd = m_fd.exchange(-1);
    if (fd < 0) return -1;
    // Uses the backend that opened the descriptor, which may differ from what currentBackend would
    // give now.
    m_backend->close(fd);
    m_backend = nullptr;
    return 0;
}

// An open port is closed and reopened under the new number, and reading resumes if it was on. The
// result of that Open is not passed on, so IsOpen tells whether the new port is there.
int CComPort::SetPortNumber(int portNumber) {
    if (m_fd < 0) {
        m_portNumber = portNumber;
        return 0;
    }
    const bool wasReading = m_readerRunning.load();
    Close();
    m_portNumber = portNumber;
    Open();
    if (wasReading && m_fd >= 0) StartReading();
    return 0;
}

// Sets one field of the line. On a closed port the value is just stored for the next Open. On an
// open one the driver's state is read, changed in this field, written and read back, so *applied
// gets the value in force. Any failure closes the port, and *applied is then left as it was.
template <class T>
static int setField(CComPort* port, kuvserial::LineSettings& line, T kuvserial::LineSettings::*field, T value,
                    T* applied, int fd, kuvserial::SerialBackend* backend) {
    if (fd < 0) {
        line.*field = value;
        if (applied) *applied = value;
        return 0;
    }
    kuvserial::LineSettings now;
    if (!backend->getLine(fd, &now)) {
        port->Close();
        return kComGetStateFailed;
    }
    now.*field = value;
    line.*field = value;
    if (!backend->setLine(fd, now)) {
        port->Close();
        return kComSetStateFailed;
    }
    if (!backend->getLine(fd, &now)) {
        port->Close();
        return kComGetStateFailed;
    }
    line.*field = now.*field;
    if (applied) *applied = now.*field;
    return 0;
}

void CComPort::noteLine() {
    // The reader takes its quiet time from this copy, so it does not have to read m_line while
    // another thread changes it.
    m_gatherBaud = m_line.baudRate;
}

int CComPort::SetBaudRate(std::int32_t rate, std::int32_t* applied) {
    int v = rate;
    int out = 0;
    const int r = setField<int>(this, m_line, &kuvserial::LineSettings::baudRate, v, &out, m_fd, m_backend);
    if (r == 0 && applied) *applied = out;
    noteLine();
    return r;
}

int CComPort::SetParity(std::int16_t code, std::int16_t* applied) {
    return setField<short>(this, m_line, &kuvserial::LineSettings::parity, code, applied, m_fd, m_backend);
}

int CComPort::SetByteSize(std::int16_t bits, std::int16_t* applied) {
    return setField<short>(this, m_line, &kuvserial::LineSettings::byteSize, bits, applied, m_fd, m_backend);
}

int CComPort::SetStopBits(std::int16_t code, std::int16_t* applied) {
    return setField<short>(this, m_line, &kuvserial::LineSettings::stopBits, code, applied, m_fd, m_backend);
}

// ---- writing ----------------------------------------------------------------------------------

int CComPort::queueWrite(QByteArray bytes) {
    if (m_fd < 0) return kComWriteNotOpen;
    if (bytes.isEmpty()) return 0;
    {
        std::lock_guard lock(m_writeMutex);
        if (m_writerStop) return kComWriteNotOpen;
        // The item being sent stays in the queue until it is finished, so it counts towards the
        // depth as well.
        if (int(m_writeQueue.size()) >= kComWriteQueueDepth) return kComQueueFull;
        m_writeQueue.push_back(std::move(bytes));
    }
    m_writeCv.notify_all();
    return 0;
}

int CComPort::Write(const QString& text) {
    QByteArray bytes = kuv::toAnsi(text.left(kComBufferSize));
    // A code page may need more than one byte per character, so the limit is applied again to the
    // bytes.
    if (bytes.size() > kComBufferSize) bytes.truncate(kComBufferSize);
    return queueWrite(std::move(bytes));
}

int CComPort::WriteBytes(const std::int32_t* values, int count) {
    if (count < 0 || (count > 0 && !values)) return kComWriteBadArgs;
    count = std::min(count, kComBufferSize);
    QByteArray bytes(count, '\0');
    // Only the low eight bits go out: 321 is sent as 65 and -1 as 255.
    for (int i = 0; i < count; ++i) bytes[i] = char(values[i] & 0xff);
    return queueWrite(std::move(bytes));
}

int CComPort::WriteRaw(const QByteArray& bytes) {
    return queueWrite(bytes.left(kComBufferSize));
}

int CComPort::PendingWrites() const {
    std::lock_guard lock(m_writeMutex);
    return int(m_writeQueue.size());
}

bool CComPort::WriteBusy() const {
    std::lock_guard lock(m_writeMutex);
    return m_writeBusy;
}

// True once the queue is empty, which includes the item in progress. Items given up after a
// time-out or device error leave the queue too, so true does not prove that the bytes were sent.
bool CComPort::WaitWritesDone(int timeoutMs) const {
    std::unique_lock lock(m_writeMutex);
    return m_writeCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_writeQueue.empty(); });
}

// Constant plus multiplier per byte: 100 and 2 give 200 ms for 50 bytes. Both at zero select the
// default, and the cap of 24 hours (86,400,000 ms) keeps the result within an int.
int CComPort::writeTimeoutMs(std::size_t bytes) const {
    const std::uint64_t t = std::uint64_t(m_openWriteConstant) + std::uint64_t(m_openWriteMultiplier) * bytes;
    if (m_openWriteConstant == 0 && m_openWriteMultiplier == 0) return kComDefaultWriteTimeoutMs;
    return int(std::min<std::uint64_t>(t, 24u * 3600u * 1000u));
}

// Sends one item at a time and holds the lock only to look at the queue, so callers can go on
// queueing while the line is slow.
void CComPort::writerLoop() {
    bool stalled = false;   // this writer told a write the line did not take
    for (;;) {
        QByteArray item;
        {
            std::unique_lock lock(m_writeMutex);
            m_writeCv.wait(lock, [this] { return m_writerStop || !m_writeQueue.empty(); });
            // Tested before the queue is looked at, so a stop wins over items still waiting.
            if (m_writerStop) break;
            // A copy; the original stays at the front until the item is done, which is what lets
            // WaitWritesDone go by the queue alone.
            item = m_writeQueue.front();
            m_writeBusy = true;
        }
        const int timeoutMs = writeTimeoutMs(std::size_t(item.size()));
        // One deadline for the whole item; partial progress does not extend it.
        const std::uint64_t due = kuv::tickCount64() + std::uint64_t(timeoutMs);
        qsizetype done = 0;
        bool stop = false;
        while (done < item.size()) {
            const long n = m_backend->writeSome(m_fd, item.constData() + done, std::size_t(item.size() - done));
            if (n > 0) {
                done += n;
                m_bytesWritten += std::uint64_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;   // the device went
            // Gives up the rest of this item and goes on with the next; stalled makes the first
            // item that goes out completely report the port as back.
            if (kuv::tickCount64() >= due) {
                ++m_writeTimeouts;
                stalled = true;
                m_report.portDown(QStringLiteral("порт COM%1 не принял запись за %2 мс").arg(m_portNumber).arg(timeoutMs));
                break;
            }
            // The short wait brings the loop back to the deadline check about every 10 ms, and the
            // wake descriptor cuts it short when the port closes.
            pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_writerWakeFd, POLLIN, 0}};
            ::poll(p, 2, 10);
            if (p[1].revents & POLLIN) {
                stop = true;
                break;
            }
        }
        if (done == item.size() && std::exchange(stalled, false)) m_report.portBack();
        {
            std::lock_guard lock(m_writeMutex);
            if (!m_writeQueue.empty()) m_writeQueue.pop_front();
            m_writeBusy = false;
        }
        // Wakes WaitWritesDone as well as a Close that is giving the last writes time to go out.
        m_writeCv.notify_all();
        if (stop) break;
    }
}

// ---- reading ----------------------------------------------------------------------------------

void CComPort::readerLoop(std::uint64_t gen) {
    // What one pass reads; handed over in chunks of at most 512 bytes.
    std::array<unsigned char, 16 * kComBufferSize> buf;
    // Copies for the life of the loop, since Close resets these members.
    const int fd = m_fd;
    const int wake = m_wakeFd;
    kuvserial::SerialBackend* backend = m_backend;
    bool hungUp = false;
    while (m_readerRunning && m_readerGen.load() == gen) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the data, so a stop is not delayed by a peer that keeps sending.
        if (p[1].revents & POLLIN) break;
        long n = backend->readSome(fd, buf.data(), buf.size());
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Reported once per loss; the flag is cleared when bytes arrive again.
            if (!hungUp) {
                hungUp = true;
                m_report.portDown(QStringLiteral("порт COM%1 потерян (обрыв линии)").arg(m_portNumber));
            }
            // Hang-up or error (a pty without its other side): wait for the stop, do not spin.
            pollfd w = {wake, POLLIN, 0};
            ::poll(&w, 1, 50);
            continue;
        }
        // Gather what arrives within the next few ms into the same chunk: up to the gather
        // time, ended early when the line stays quiet for about five characters.
        if (m_gatherMs > 0 && n < long(kComBufferSize)) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_gatherMs);
            const int baud = std::max(1, m_gatherBaud.load());
            // Five characters of about ten bits are 50 bits, so the time is 50000 / baud in ms,
            // rounded up and at least 2. 9600 baud gives 6 ms; 115200 gives 1, raised to 2.
            const int idleMs = std::max(2, int((50000LL + baud - 1) / baud));
            bool stopped = false;
            while (n < long(kComBufferSize)) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
                if (left <= 0) break;
                pollfd q[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                const int r = ::poll(q, 2, int(std::min<long long>(left, idleMs)));
                if (r == 0) break;   // quiet: hand over what came
                if (r < 0) continue;
                if (q[1].revents & POLLIN) {
                    stopped = true;
                    break;
                }
                // Appends behind what is already there. A read may take n past one chunk, and
                // deliver then splits it.
                const long more = backend->readSome(fd, buf.data() + n, buf.size() - std::size_t(n));
                if (more > 0) n += more;
                else if (!(more < 0 && (errno == EAGAIN || errno == EINTR))) break;
            }
            if (stopped) break;
        }
        if (std::exchange(hungUp, false)) m_report.portBack();
        deliver(buf.data(), int(n), gen);
    }
    // A reader ended from inside a hand-over is only joined; the done flag is the current one's.
    if (m_currentGen.load() != gen) return;
    {
        // Set under the mutex, so stopThreads cannot miss the notification between testing the
        // flag and starting to wait.
        std::lock_guard lock(m_readerMutex);
        m_readerDone = true;
    }
    m_readerCv.notify_all();
}

// Runs on the reader thread and hands the bytes over on the owner's thread. Without an owner
// window the bytes are dropped.
void CComPort::deliver(const unsigned char* bytes, int n, std::uint64_t gen) {
    const kuv::HWND owner = OwnerWindow();
    if (!owner || n <= 0) return;
    const int slot = m_slot;
    // On the owner's thread, one visit for every chunk of this pass: Close sets m_closing
    // there, so a chunk that waited for the owner while Close began is dropped rather than
    // delivered after it.
    kuv::runOnWindowThread(owner, [&] {
        // Marks the thread that is inside a delivery, which is how stopThreads recognises a nested
        // call. The former value is put back afterwards, so a delivery within another does not
        // erase the outer mark.
        const kuv::DWORD outer = m_deliveringOn.exchange(kuv::GetCurrentThreadId());
        // With chunks of 512 bytes, 1200 bytes arrive as 512, 512 and 176.
        for (int at = 0; at < n; at += kComBufferSize) {
            // Tested before each chunk because the handler of the previous one may have closed the
            // port or started a new reader.
            if (m_closing || !m_readerRunning || m_readerGen.load() != gen) break;
            const int len = std::min(kComBufferSize, n - at);
            std::memcpy(slotTable().readBuffer[slot].data(), bytes + at, std::size_t(len));
            m_bytesDelivered += std::uint64_t(len);
            kuv::SendMessage(owner, WM_KUV_COM_DATA, kuv::WPARAM(len), 0);
        }
        m_deliveringOn = outer;
    });
}

// ---- the link as the user is told it ---------------------------------------------------------------

void CComPort::SetReportAs(const QString& source, const QString& who) { m_report.setReportAs(source, who); }

// Lets the caller report trouble it sees itself, through the same m_report that the port's own
// messages use.
void CComPort::LinkDown(const QString& why) { m_report.down(why); }

void CComPort::LinkUp() { m_report.up(); }
