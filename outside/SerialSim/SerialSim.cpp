#include "SerialSim.h"

#include <kuv/oletime.h>
#include <kuv/settings.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace serialsim {

namespace {

const QString kPortsKey = QStringLiteral("Kuv\\SerialPorts");
std::atomic<kuvserial::SerialBackend*> g_backend{nullptr};

// Raw mode on a pty side: no echo, no line editing, no translation.
void makeRaw(int fd) {
    termios2 t;
    std::memset(&t, 0, sizeof t);
    if (::ioctl(fd, TCGETS2, &t) != 0) return;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::ioctl(fd, TCSETS2, &t);
}

} // namespace

Instrument::~Instrument() = default;

// ---- text instruments -------------------------------------------------------------------------

LineInstrument::LineInstrument(QByteArray terminator, char separator, QByteArray replyTerminator)
    : m_terminator(std::move(terminator)), m_separator(separator), m_replyTerminator(std::move(replyTerminator)) {}

void LineInstrument::onBytes(const QByteArray& bytes, Port& port) {
    m_pending += bytes;
    for (;;) {
        const qsizetype at = m_pending.indexOf(m_terminator);
        if (at < 0) break;
        const QByteArray line = m_pending.left(at);
        m_pending.remove(0, at + m_terminator.size());
        const QList<QByteArray> items = m_separator ? line.split(m_separator) : QList<QByteArray>{line};
        for (const QByteArray& item : items) {
            if (item.trimmed().isEmpty()) continue;
            // Logged once handled, so that whoever waits for the command sees its effect.
            const QByteArray answer = handle(item);
            port.command(item);
            if (!answer.isEmpty()) port.reply(answer);
        }
    }
    if (m_pending.size() > maxLine) m_pending.clear();
}

void RawPeer::onBytes(const QByteArray& bytes, Port& port) {
    port.raw(bytes);
    if (m_echo) port.reply(bytes);
}

// ---- the harness ------------------------------------------------------------------------------

struct SerialSim::Impl : Port {
    std::unique_ptr<Instrument> instrument;
    int master = -1;
    int slave = -1;
    int wake = -1;
    QByteArray slavePath;
    std::thread thread;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    mutable std::mutex m;
    mutable std::condition_variable cv;
    std::vector<LogEntry> log;
    QByteArray received;
    std::vector<QByteArray> held;
    Fault fault = Fault::None;
    int splitGapMs = 60;
    QByteArray strayPrefix = QByteArrayLiteral("\x13\xff#");
    QByteArray outbox;   // bytes for the host, written by the simulator thread
    int kick = -1;       // eventfd: the outbox has bytes
    std::atomic<bool> paused{false};
    std::atomic<bool> stop{false};
    std::mutex writeMutex;

    struct Mapped {
        int com;
        bool hadPrevious;
        QString previous;
    };
    std::vector<Mapped> mapped;   // restored in reverse at destruction

    void add(LogEntry::Kind kind, const QByteArray& bytes) {
        LogEntry e;
        e.kind = kind;
        e.tick = kuv::tickCount64();
        e.realMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        e.bytes = bytes;
        {
            std::lock_guard lock(m);
            log.push_back(std::move(e));
        }
        cv.notify_all();
    }

    // Replies go out behind what the outbox already holds.
    bool writeAll(const QByteArray& bytes) {
        queueOut(bytes);
        flushOutbox();
        return true;
    }

    // A pause the stop ends early.
    void gap(int ms) {
        pollfd p = {wake, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    void command(const QByteArray& text) override { add(LogEntry::Command, text); }
    void raw(const QByteArray& bytes) override { add(LogEntry::Raw, bytes); }

    void reply(const QByteArray& bytes) override {
        Fault f;
        int gapMs;
        QByteArray prefix;
        {
            std::lock_guard lock(m);
            f = fault;
            gapMs = splitGapMs;
            prefix = strayPrefix;
        }
        const QByteArray term = instrument->replyTerminator();
        switch (f) {
        case Fault::None:
            writeAll(bytes);
            add(LogEntry::Reply, bytes);
            break;
        case Fault::Silent:
            add(LogEntry::Dropped, bytes);
            break;
        case Fault::Split: {
            const qsizetype half = std::max<qsizetype>(1, bytes.size() / 2);
            writeAll(bytes.left(half));
            gap(gapMs);
            writeAll(bytes.mid(half));
            add(LogEntry::Reply, bytes);
            break;
        }
        case Fault::StrayPrefix:
            writeAll(prefix + bytes);
            add(LogEntry::Reply, prefix + bytes);
            break;
        case Fault::Garbled: {
            const QByteArray junk = QByteArrayLiteral("#?!") + (bytes.endsWith(term) && !term.isEmpty() ? term : QByteArray());
            writeAll(junk);
            add(LogEntry::Reply, junk);
            break;
        }
        case Fault::NoTerminator: {
            const QByteArray cut = (!term.isEmpty() && bytes.endsWith(term)) ? bytes.chopped(term.size()) : bytes;
            writeAll(cut);
            add(LogEntry::Reply, cut);
            break;
        }
        case Fault::Late:
            {
                std::lock_guard lock(m);
                held.push_back(bytes);
            }
            add(LogEntry::Held, bytes);
            break;
        }
    }

    // Writes what the outbox holds without blocking; false on a lasting error.
    void flushOutbox() {
        std::lock_guard w(writeMutex);
        for (;;) {
            QByteArray chunk;
            {
                std::lock_guard lock(m);
                if (outbox.isEmpty()) return;
                chunk = outbox.left(4096);
            }
            const ssize_t n = ::write(master, chunk.constData(), std::size_t(chunk.size()));
            if (n <= 0) return;
            {
                std::lock_guard lock(m);
                outbox.remove(0, n);
            }
            cv.notify_all();
        }
    }

    void queueOut(const QByteArray& bytes) {
        {
            std::lock_guard lock(m);
            outbox += bytes;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(kick, &one, sizeof one);
    }

    void run() {
        char buf[4096];
        while (!stop) {
            bool pending;
            {
                std::lock_guard lock(m);
                pending = !outbox.isEmpty();
            }
            short events = short((paused ? 0 : POLLIN) | (pending ? POLLOUT : 0));
            pollfd p[3] = {{master, events, 0}, {wake, POLLIN, 0}, {kick, POLLIN, 0}};
            const int r = ::poll(p, 3, paused ? 10 : -1);
            if (r < 0 && errno != EINTR) break;
            if (p[1].revents & POLLIN) break;
            if (p[2].revents & POLLIN) {
                std::uint64_t v;
                [[maybe_unused]] ssize_t x = ::read(kick, &v, sizeof v);
            }
            if (p[0].revents & POLLOUT) flushOutbox();
            if (paused || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                // No opener on the slave side for the moment (EIO): look again shortly.
                if (n < 0 && errno != EAGAIN && errno != EINTR) gap(5);
                continue;
            }
            const QByteArray bytes(buf, n);
            {
                std::lock_guard lock(m);
                received += bytes;
            }
            cv.notify_all();
            instrument->onBytes(bytes, *this);
        }
    }
};

SerialSim::SerialSim(std::unique_ptr<Instrument> instrument) : d(new Impl) {
    d->instrument = std::move(instrument);
    d->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0) return;
    char name[128] = {};
    if (::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0 || ::ptsname_r(d->master, name, sizeof name) != 0) {
        ::close(d->master);
        d->master = -1;
        return;
    }
    d->slavePath = QByteArray(name);
    // Held open so the master never sees a hang-up between the driver's opens.
    d->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    makeRaw(d->slave >= 0 ? d->slave : d->master);
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);
    d->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->kick = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->thread = std::thread([this] { d->run(); });
}

SerialSim::~SerialSim() {
    d->stop = true;
    if (d->wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(d->wake, &one, sizeof one);
    }
    if (d->thread.joinable()) d->thread.join();
    kuv::Settings& settings = kuv::Settings::instance();
    for (auto it = d->mapped.rbegin(); it != d->mapped.rend(); ++it) {
        const QString name = QStringLiteral("COM%1").arg(it->com);
        if (it->hadPrevious) settings.writeString(kPortsKey, name, it->previous);
        else settings.removeValue(kPortsKey, name);
    }
    if (d->slave >= 0) ::close(d->slave);
    if (d->master >= 0) ::close(d->master);
    if (d->wake >= 0) ::close(d->wake);
    if (d->kick >= 0) ::close(d->kick);
}

bool SerialSim::ok() const { return d->master >= 0 && d->wake >= 0 && d->kick >= 0; }
QByteArray SerialSim::slavePath() const { return d->slavePath; }
int SerialSim::masterFd() const { return d->master; }
Instrument& SerialSim::instrument() { return *d->instrument; }

void SerialSim::mapToCom(int n) {
    kuv::Settings& s = kuv::Settings::instance();
    const QString name = QStringLiteral("COM%1").arg(n);
    const bool known = std::any_of(d->mapped.begin(), d->mapped.end(), [n](const Impl::Mapped& m) { return m.com == n; });
    if (!known) d->mapped.push_back({n, s.hasValue(kPortsKey, name), s.readString(kPortsKey, name)});
    s.writeString(kPortsKey, name, QString::fromLocal8Bit(d->slavePath));
}

void SerialSim::setFault(Fault f) {
    std::lock_guard lock(d->m);
    d->fault = f;
}

Fault SerialSim::fault() const {
    std::lock_guard lock(d->m);
    return d->fault;
}

void SerialSim::setSplitGapMs(int ms) {
    std::lock_guard lock(d->m);
    d->splitGapMs = std::max(0, ms);
}

void SerialSim::setStrayPrefix(const QByteArray& bytes) {
    std::lock_guard lock(d->m);
    d->strayPrefix = bytes;
}

void SerialSim::releaseHeld() {
    std::vector<QByteArray> out;
    {
        std::lock_guard lock(d->m);
        out.swap(d->held);
    }
    for (const QByteArray& b : out) {
        d->queueOut(b);
        d->add(LogEntry::Reply, b);
    }
}

int SerialSim::heldCount() const {
    std::lock_guard lock(d->m);
    return int(d->held.size());
}

bool SerialSim::sendRaw(const QByteArray& bytes) {
    if (!ok()) return false;
    d->queueOut(bytes);
    return true;
}

int SerialSim::pendingToHost() const {
    int queued = 0;
    if (d->slave >= 0) ::ioctl(d->slave, FIONREAD, &queued);
    std::lock_guard lock(d->m);
    return int(d->outbox.size()) + queued;
}

bool SerialSim::waitOutboxEmpty(int timeoutMs) const {
    std::unique_lock lock(d->m);
    return d->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->outbox.isEmpty(); });
}

void SerialSim::pauseReading(bool on) { d->paused = on; }

std::vector<LogEntry> SerialSim::log() const {
    std::lock_guard lock(d->m);
    return d->log;
}

QList<QByteArray> SerialSim::commands() const {
    std::lock_guard lock(d->m);
    QList<QByteArray> out;
    for (const LogEntry& e : d->log)
        if (e.kind == LogEntry::Command) out << e.bytes;
    return out;
}

QList<QByteArray> SerialSim::replies() const {
    std::lock_guard lock(d->m);
    QList<QByteArray> out;
    for (const LogEntry& e : d->log)
        if (e.kind == LogEntry::Reply) out << e.bytes;
    return out;
}

QByteArray SerialSim::received() const {
    std::lock_guard lock(d->m);
    return d->received;
}

void SerialSim::clearLog() {
    std::lock_guard lock(d->m);
    d->log.clear();
    d->received.clear();
}

bool SerialSim::waitFor(const std::function<bool(const std::vector<LogEntry>&)>& done, int timeoutMs) const {
    std::unique_lock lock(d->m);
    return d->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(d->log); });
}

bool SerialSim::waitForCommands(int n, int timeoutMs) const {
    return waitFor(
        [n](const std::vector<LogEntry>& log) {
            int c = 0;
            for (const LogEntry& e : log) c += e.kind == LogEntry::Command ? 1 : 0;
            return c >= n;
        },
        timeoutMs);
}

bool SerialSim::waitForReceived(int bytes, int timeoutMs) const {
    std::unique_lock lock(d->m);
    return d->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->received.size() >= bytes; });
}

bool SerialSim::lineSettings(int* baud, bool* twoStopBits) const {
    termios2 t;
    std::memset(&t, 0, sizeof t);
    const int fd = d->slave >= 0 ? d->slave : d->master;
    if (fd < 0 || ::ioctl(fd, TCGETS2, &t) != 0) return false;
    if (baud) *baud = int(t.c_ospeed);
    if (twoStopBits) *twoStopBits = (t.c_cflag & CSTOPB) != 0;
    return true;
}

QString escaped(const QByteArray& bytes) {
    QString out;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') out += QStringLiteral("\\n");
        else if (c == '\r') out += QStringLiteral("\\r");
        else if (c == '\t') out += QStringLiteral("\\t");
        else if (c == '\\') out += QStringLiteral("\\\\");
        else if (c < 0x20 || c >= 0x7f) out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else out += QLatin1Char(char(c));
    }
    return out;
}

QString formatLog(const std::vector<LogEntry>& log) {
    static const char* const kinds[] = {"cmd", "reply", "dropped", "held", "raw"};
    QString out;
    const std::uint64_t t0 = log.empty() ? 0 : log.front().tick;
    for (const LogEntry& e : log)
        out += QStringLiteral("%1 ms  %2  %3\n")
                   .arg(e.tick - t0, 8)
                   .arg(QLatin1String(kinds[e.kind]), -7)
                   .arg(escaped(e.bytes));
    return out;
}

void installBackend(kuvserial::SerialBackend* backend) { g_backend = backend; }

} // namespace serialsim

extern "C" kuvserial::SerialBackend* kuvSerialBackendOverride() {
    return serialsim::g_backend.load();
}
