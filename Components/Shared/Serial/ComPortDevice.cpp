/*
 * Drives a serial port with one background thread and hands the received text out line by line.
 * Open configures the port, arms the first read and starts the thread that runs the io_context.
 * Each read handler passes its bytes through the character table and the line assembler, fires the
 * signal for finished lines, and arms the next read. Close posts the shutdown to that same thread
 * and joins it. Write goes round asio: it works on the raw descriptor, in the caller's thread,
 * until the text is out or the time is up. Failures and recoveries go to the port report.
 */
#include "ComPortDevice.h"
#include "ComPort.h"

#include <kuv/codepage.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/signals2/signal.hpp>

#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace asio = boost::asio;

namespace {

// Byte -> character of the ANSI code page, built once.
const std::array<QChar, 256>& ansiTable() {
    // Initialising a function-local static is thread-safe, so the first lookup may come from any
    // thread.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const QString s = kuv::fromAnsi(QByteArray(1, char(i)));
            // A byte without a character becomes U+FFFD, so every byte still yields exactly one
            // character.
            t[std::size_t(i)] = s.isEmpty() ? QChar(0xfffd) : s.at(0);
        }
        return t;
    }();
    return table;
}

} // namespace

// port and retry are built on io, so io must stay declared before them: members are destroyed in
// reverse order, and the context has to outlive both.
struct CCOMPortDevice::Impl {
    asio::io_context io;
    asio::serial_port port{io};
    asio::steady_timer retry{io};
    std::thread reader;
    // With this combiner an emission without any connected handler is harmless and gives an empty
    // optional.
    boost::signals2::signal<int(QString), boost::signals2::optional_last_value<int>> lines;
    // One buffer is enough because only one read is outstanding at a time.
    std::array<unsigned char, 256> buf{};
    std::atomic<bool> open{false};
    std::atomic<bool> closing{false};
    int fd = -1;
    bool hungUp = false;   // reader thread
    // Set when Write times out, so that only the first whole write after a stall reports the port
    // back.
    std::atomic<bool> writeStalled{false};   // a write was not taken
    kuvserial::PortReport report;
};

CCOMPortDevice::CCOMPortDevice() : d(new Impl) {}

CCOMPortDevice::~CCOMPortDevice() {
    Close();
}

void CCOMPortDevice::SetReportAs(const QString& source, const QString& who) { d->report.setReportAs(source, who); }

void CCOMPortDevice::LinkDown(const QString& why) { d->report.down(why); }

void CCOMPortDevice::LinkUp() { d->report.up(); }

bool CCOMPortDevice::IsOpen() const {
    return d->open.load();
}

boost::signals2::connection CCOMPortDevice::ConnectLineHandler(LineHandler handler) {
    return d->lines.connect(std::move(handler));
}

int CCOMPortDevice::Open() {
    // The thread stays joinable until Close joins it, so a second Open needs a Close in between
    // even if the reader has already ended.
    if (d->open || d->reader.joinable()) return 1;
    const QByteArray path = kuvserial::comDevicePath(m_nPortNumber);
    const QString port = QStringLiteral("порт COM%1 (%2)").arg(m_nPortNumber).arg(QString::fromLocal8Bit(path));
    if (path.isEmpty()) {
        d->report.portDown(QStringLiteral("порт COM%1 не открывается: нет устройства").arg(m_nPortNumber));
        return 1;
    }
    boost::system::error_code ec;
    d->port.open(path.toStdString(), ec);
    if (ec || !d->port.is_open()) {
        d->report.portDown(QStringLiteral("%1 не открывается: %2").arg(port, QString::fromLocal8Bit(ec.message())));
        return 1;
    }
    d->fd = d->port.native_handle();
    // Closes the half-configured port again, so that a later Open starts from a closed one, and
    // returns 1 for the caller to pass on.
    auto failWith = [&](const QString& why) {
        boost::system::error_code ignored;
        d->port.close(ignored);
        d->fd = -1;
        d->report.portDown(why);
        return 1;
    };
    auto fail = [&] { return failWith(QStringLiteral("%1: настройки линии не приняты").arg(port)); };
    // Not shared, as the Windows device is.
    if (::flock(d->fd, LOCK_EX | LOCK_NB) != 0)
        return failWith(QStringLiteral("%1 не открывается: %2").arg(port, QString::fromLocal8Bit(std::strerror(EBUSY))));
    using SP = asio::serial_port_base;
    // A stored rate below 1 becomes 1 before the unsigned conversion; -1 would otherwise turn into
    // 4294967295.
    d->port.set_option(SP::baud_rate(unsigned(std::max(1, m_baudRate))), ec);
    if (ec) return fail();
    // Codes other than 1 (odd) and 2 (even) give no parity.
    d->port.set_option(SP::parity(m_parity == 1 ? SP::parity::odd
                                  : m_parity == 2 ? SP::parity::even
                                                  : SP::parity::none),
                       ec);
    if (ec) return fail();
    d->port.set_option(SP::character_size(unsigned(m_charSize >= 5 && m_charSize <= 8 ? m_charSize : 8)), ec);
    if (ec) return fail();
    d->port.set_option(SP::stop_bits(m_stopBits == 2 ? SP::stop_bits::two
                                     : m_stopBits == 1 ? SP::stop_bits::onepointfive
                                                       : SP::stop_bits::one),
                       ec);
    if (ec) return fail();
    // Must be cleared before the thread starts: the read handler returns without arming again
    // while it is set.
    d->closing = false;
    d->open = true;
    d->hungUp = false;
    d->report.portBack();
    // Close leaves the context stopped; without the restart, run() would return at once on a
    // reopened port.
    d->io.restart();
    // The read is armed before run() starts, since run() returns as soon as the context has no
    // work.
    readLoop();
    d->reader = std::thread([this] { d->io.run(); });
    return 0;
}

// Call it from a thread other than the reader: line handlers run on the reader, and a thread
// cannot join itself.
int CCOMPortDevice::Close() {
    if (!d->reader.joinable()) return 0;
    // Set before the job is posted, so a chunk being handed out stops at its next byte instead of
    // running to its end.
    d->closing = true;
    // Asio objects must not be used from two threads at once, so the reader thread itself cancels
    // and closes.
    asio::post(d->io, [this] {
        boost::system::error_code ec;
        d->retry.cancel();
        d->port.cancel(ec);
        d->port.close(ec);
        d->io.stop();
    });
    d->reader.join();
    // Covers a posted job that never ran because run() had already returned; after the join the
    // reader no longer uses the port.
    if (d->port.is_open()) {
        boost::system::error_code ec;
        d->port.close(ec);
    }
    d->open = false;
    d->fd = -1;
    return 0;
}

// Arms the next read; its handler takes the bytes one by one and arms again.
void CCOMPortDevice::readLoop() {
    d->port.async_read_some(asio::buffer(d->buf), [this](const boost::system::error_code& ec, std::size_t n) {
        if (d->closing || ec == asio::error::operation_aborted) return;
        if (ec || n == 0) {
            // The exchange reports an outage once, not at every 20 ms retry.
            if (!std::exchange(d->hungUp, true))
                d->report.portDown(QStringLiteral("порт COM%1 потерян (обрыв линии)").arg(m_nPortNumber));
            // An error with the port still open (a pty without its other side): retry shortly, do not spin.
            d->retry.expires_after(std::chrono::milliseconds(20));
            // Cancelling the timer in Close arrives here as an error, which ends the chain.
            d->retry.async_wait([this](const boost::system::error_code& e) {
                if (!e && !d->closing) readLoop();
            });
            return;
        }
        if (std::exchange(d->hungUp, false)) d->report.portBack();
        for (std::size_t i = 0; i < n && !d->closing; ++i) byteIn(d->buf[i]);
        if (!d->closing) readLoop();
    });
}

namespace kuvserial {

// With the delimiter "\r\n", pushing A, \r, \n grows the text to three characters; chopping two
// leaves "A". A delimiter alone returns false and leaves *line untouched.
bool LineAssembler::push(QChar c, const QString& delimiter, QString* line) {
    m_line += c;
    // A delimiter can only have just been completed at the end.
    if (!delimiter.isEmpty() && m_line.endsWith(delimiter)) {
        m_line.chop(delimiter.size());
        const bool any = !m_line.isEmpty();
        if (any) *line = m_line;
        m_line.clear();
        return any;
    }
    // With the limit at 4096, the 4097th character drops all of them and counts one; the
    // characters after it start a new text.
    if (m_line.size() > m_maxLine) {
        // No delimiter in sight: the line is dropped rather than grown without bound.
        m_line.clear();
        ++m_dropped;
    }
    return false;
}

} // namespace kuvserial

void CCOMPortDevice::byteIn(unsigned char byte) {
    QString line;
    const bool done = m_assembler.push(ansiTable()[byte], m_sDelimiter, &line);
    // The assembler belongs to the reader thread; the atomic copy lets other threads read the
    // count.
    m_dropped = m_assembler.dropped();
    if (done) d->lines(line);
}

int CCOMPortDevice::Write(const QString& text) {
    if (!d->open || d->fd < 0) return EBADF;
    const QByteArray bytes = kuv::toAnsi(text);
    // One deadline covers the whole text, however many pieces it goes out in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    // Through the back end the ports use (a test's in place of termios).
    kuvserial::SerialBackend& backend = kuvserial::currentBackend();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const long n = backend.writeSome(d->fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // Would-block and interruption lead to another try. Other errors end the write, with EIO
        // standing in for a zero errno so that the result is never 0.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return errno ? errno : EIO;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // Bytes already taken by the port stay sent; the time-out gives up only the remainder.
        if (left <= 0) {
            d->writeStalled = true;
            d->report.portDown(QStringLiteral("порт COM%1 не принял запись за %2 мс").arg(m_nPortNumber).arg(kWriteTimeoutMs));
            return ETIMEDOUT;
        }
        // Waits at most 50 ms at a time; the result of poll is not needed, as the next writeSome
        // shows whether there is room.
        pollfd p = {d->fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<long long>(left, 50)));
    }
    if (d->writeStalled.exchange(false)) d->report.portBack();
    return 0;
}

// On an open port the rate in force is read first, so a refused rate still leaves *out with the
// port's own value, and a rate of 0 or less only queries. On a closed port the value is kept for
// Open.
int CCOMPortDevice::SetBaudRate(std::int32_t rate, std::int32_t* out) {
    if (d->open) {
        using SP = asio::serial_port_base;
        boost::system::error_code ec;
        SP::baud_rate now;
        d->port.get_option(now, ec);
        if (!ec) m_baudRate = std::int32_t(now.value());
        if (rate > 0) {
            d->port.set_option(SP::baud_rate(unsigned(rate)), ec);
            if (!ec) {
                d->port.get_option(now, ec);
                if (!ec) m_baudRate = std::int32_t(now.value());
            }
        }
    } else {
        m_baudRate = rate;
    }
    if (out) *out = m_baudRate;
    return 0;
}

int CCOMPortDevice::SetParity(std::int16_t, std::int16_t* out) {
    using SP = asio::serial_port_base;
    if (d->open) {
        boost::system::error_code ec;
        SP::parity p;
        d->port.get_option(p, ec);
        d->port.set_option(SP::parity(SP::parity::none), ec);
        if (!ec) d->port.get_option(p, ec);
        // Asio numbers parity none 0, odd 1 and even 2, the same codes Open tests. After a failure
        // the member keeps its old value.
        if (!ec) m_parity = std::int16_t(p.value());
    } else {
        m_parity = 0;
    }
    if (out) *out = m_parity;
    return 0;
}

int CCOMPortDevice::SetCharacterSize(std::int16_t, std::int16_t* out) {
    using SP = asio::serial_port_base;
    if (d->open) {
        boost::system::error_code ec;
        SP::character_size c;
        d->port.get_option(c, ec);
        d->port.set_option(SP::character_size(8), ec);
        if (!ec) d->port.get_option(c, ec);
        if (!ec) m_charSize = std::int16_t(c.value());
    } else {
        m_charSize = 8;
    }
    if (out) *out = m_charSize;
    return 0;
}

int CCOMPortDevice::SetStopBits(std::int16_t, std::int16_t* out) {
    using SP = asio::serial_port_base;
    if (d->open) {
        boost::system::error_code ec;
        SP::stop_bits s;
        d->port.get_option(s, ec);
        d->port.set_option(SP::stop_bits(SP::stop_bits::one), ec);
        if (!ec) d->port.get_option(s, ec);
        // The codes again match those in Open: one 0, one and a half 1, two 2.
        if (!ec) m_stopBits = std::int16_t(s.value());
    } else {
        m_stopBits = 0;
    }
    if (out) *out = m_stopBits;
    return 0;
}
