/*
 * Moves frames over TCP with one worker thread for each side, the owner's thread and the worker
 * meeting at a queue guarded by a mutex. When sending, send() queues, run() swaps the whole queue
 * out and sendBatch() writes it without the lock. When receiving, run() accepts a peer, read()
 * feeds a FrameReader, hand() queues the frames and the owner fetches them with take(). A stop has
 * to end two kinds of wait, so it sets m_stop for the condition variable and wakes the
 * SocketWaiter for the sockets. Callbacks are replaced only while no worker runs, as the worker
 * reads them without the lock.
 */
#include "EthernetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kuv::ethernet {

namespace {

// The most frames given to one sendmsg, which the system limits too. A batch of 600 goes out as
// groups of 256, 256 and 88.
constexpr std::size_t kMaxIov = 256;
// What a queued frame costs besides its bytes, so that many small frames are bounded too.
constexpr std::size_t kEntryCost = 64;

// Sets the descriptor to -1, so a second call does nothing and cannot close a number the system
// has since given to something else.
void closeSocket(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

// TCP_NODELAY sends a small frame at once instead of holding it back to join later ones;
// SO_OOBINLINE leaves urgent data in its place in the ordinary stream.
void setDataSocketOptions(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
}

// ---- sending side ----

void Sender::start(const QByteArray& address, std::int32_t port, StateCallback onState, SentCallback onSent) {
    // Joins the previous worker first, since the callbacks below are read by it without a lock.
    stop();
    m_onState = std::move(onState);
    m_onSent = std::move(onSent);
    // stop() left the waiter woken; without the reset the new worker's first wait would end at
    // once.
    m_waiter.reset();
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_queue.clear();
        m_queued = 0;
    }
    m_worker = std::thread([this, address, port] { run(address, port); });
}

Sender::Queued Sender::send(std::vector<std::uint8_t> frame) {
    if (!m_connected.load()) return Queued::NotConnected;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t cost = frame.size() + kEntryCost;
        // An empty queue takes a frame of any size, so one larger than the limit can still be
        // sent. A refused frame is not kept.
        if (m_queued + cost > m_limit && !m_queue.empty()) return Queued::Full;
        m_queued += cost;
        m_queue.push_back(std::move(frame));
    }
    // Notified after the lock is released, so the worker does not wake only to wait for the mutex.
    m_wake.notify_one();
    return Queued::Yes;
}

std::vector<std::uint8_t> Sender::buffer() {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) return {};
    std::vector<std::uint8_t> b = std::move(m_spare.back());
    m_spare.pop_back();
    // Clearing keeps the capacity, which is what makes the buffer worth reusing.
    b.clear();
    return b;
}

// Must not be called from the callbacks, which run on the worker: the thread would join itself.
// Frames still queued are discarded, while the spare buffers stay for the next start.
void Sender::stop() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, or the worker could test the condition, miss the notification and
        // sleep on.
        m_stop = true;
    }
    m_wake.notify_all();
    m_waiter.wake();
    // A worker that ended by itself, as after a failed connect, is still joinable and is joined
    // here.
    if (m_worker.joinable()) m_worker.join();
    m_connected.store(false);
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_queued = 0;
}

int Sender::connectTo(const QByteArray& address, std::int32_t port) {
    if (port < 1 || port > 65535) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    if (::inet_pton(AF_INET, address.constData(), &to.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    setDataSocketOptions(fd);
    // Waits as long as the system's connect does, unless stopped.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // A non-blocking connect normally reports EINPROGRESS, and the socket becomes writable
        // when the attempt is over, whether it succeeded or not.
        if (errno != EINPROGRESS || m_waiter.wait(fd, SocketWaitFor::Write) != SocketWaitResult::Ready) {
            closeSocket(fd);
            return -1;
        }
        int error = 0;
        socklen_t len = sizeof error;
        // Being writable does not mean connected; SO_ERROR holds the outcome. closeSocket() sets
        // fd to -1, so the return below reports the failure.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) closeSocket(fd);
    }
    return fd;
}

void Sender::run(QByteArray address, std::int32_t port) {
    int fd = connectTo(address, port);
    if (fd < 0) {
        if (!m_waiter.woken() && m_onState) m_onState(false);
        return;
    }
    // Set before the callback, so that send() already accepts frames from inside it.
    m_connected.store(true);
    if (m_onState) m_onState(true);
    bool failed = false;
    std::deque<std::vector<std::uint8_t>> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // A stop wins over waiting frames: what is still queued is not sent.
            if (m_stop) break;
            // The batch is empty here, since sendBatch() returns true only when it has sent
            // everything; the swap therefore leaves an empty queue, and sending needs no lock.
            batch.swap(m_queue);
            // Only waiting frames count toward the limit, not the batch being sent, so new ones
            // can queue meanwhile.
            m_queued = 0;
        }
        if (!sendBatch(fd, batch)) {
            failed = !m_waiter.woken();
            break;
        }
    }
    // Cleared before the callback, so send() answers NotConnected by the time the owner hears of
    // the failure.
    m_connected.store(false);
    closeSocket(fd);
    if (failed && m_onState) m_onState(false);
}

// The frames in order, many to one system call; false when the connection failed or the side was stopped.
bool Sender::sendBatch(int fd, std::deque<std::vector<std::uint8_t>>& batch) {
    while (!batch.empty()) {
        iovec iov[kMaxIov];
        std::size_t n = 0;
        for (auto it = batch.begin(); it != batch.end() && n < kMaxIov; ++it, ++n) {
            iov[n].iov_base = it->data();
            iov[n].iov_len = it->size();
        }
        // The first frame may be partly sent: its iovec starts past what went.
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = n;
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) total += iov[i].iov_len;
        std::size_t done = 0;
        std::size_t first = 0;   // first iovec not yet wholly sent
        while (done < total) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the process.
            const ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                // The socket's send buffer is full: wait until it drains. A stop ends this wait
                // too, and run() tells the two apart by woken().
                if (m_waiter.wait(fd, SocketWaitFor::Write) != SocketWaitResult::Ready) return false;
                continue;
            }
            done += std::size_t(sent);
            std::size_t left = std::size_t(sent);
            // Steps over the frames that went out whole. With frames of 100, 200 and 300 bytes and
            // 150 sent, first becomes 1 and left 50, so the second entry then starts 50 bytes in
            // with 150 to go.
            while (first < n && left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                ++first;
            }
            if (first < n) {
                iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
            msg.msg_iov = iov + first;
            msg.msg_iovlen = n - first;
        }
        // Reached only when the whole group has gone out; if the connection fails within a group,
        // none of its frames is reported as sent.
        for (std::size_t i = 0; i < n; ++i) {
            if (m_onSent) m_onSent(batch.front().size());
            // Small buffers are cheap to allocate and are simply freed. The size was reported
            // above, before the move empties the vector.
            if (batch.front().capacity() >= kSpareFrom) {
                std::lock_guard lock(m_mutex);
                if (m_spare.size() < kSpareBuffers) m_spare.push_back(std::move(batch.front()));
            }
            batch.pop_front();
        }
    }
    return true;
}

// ---- receiving side ----

namespace {

// A listening socket (backlog 1) on every address at the port; -1 with the reason when the port cannot be had.
int listenOn(std::uint16_t port, QString* why) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // A port whose last connection lingers in TIME_WAIT can be listened on again at once.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 1) != 0) {
        // The reason is read before the socket is closed, because close may change errno.
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        closeSocket(fd);
    }
    return fd;
}

} // namespace

bool Receiver::bind(std::int32_t port, QString* why) {
    stop();
    closeSocket(m_listen);
    m_port = 0;
    if (port < 0 || port > 65535) {
        if (why) *why = QStringLiteral("no such port: %1").arg(port);
        return false;
    }
    m_listen = listenOn(std::uint16_t(port), why);
    if (m_listen < 0) return false;
    sockaddr_in any{};
    socklen_t len = sizeof any;
    // Port 0 lets the system choose one, so the real number is read back; listening again later
    // uses it too.
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&any), &len) == 0) m_port = ntohs(any.sin_port);
    return true;
}

// bind() comes first: with no listening socket the worker only reports false and ends.
void Receiver::start(StateCallback onState, FramesCallback onFrames, DroppedCallback onDropped) {
    if (m_worker.joinable()) {
        m_waiter.wake();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        // The old worker has to be gone before its callbacks are replaced.
        m_worker.join();
    }
    m_onState = std::move(onState);
    m_onFrames = std::move(onFrames);
    m_onDropped = std::move(onDropped);
    m_waiter.reset();
    m_readerStatus.store(FrameReader::Status::Ok);
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_queue.clear();
        m_queued = 0;
    }
    m_worker = std::thread([this] { run(); });
}

std::vector<Frame> Receiver::take() {
    std::vector<Frame> out;
    {
        std::lock_guard lock(m_mutex);
        // Takes the whole queue at once and leaves it empty, which is what makes hand() announce
        // the next frames again.
        out.swap(m_queue);
        m_queued = 0;
    }
    // The worker may be waiting in hand() for room.
    m_room.notify_all();
    return out;
}

void Receiver::recycle(std::vector<Frame>& frames) {
    std::lock_guard lock(m_mutex);
    for (Frame& f : frames)
        if (f.payload.capacity() >= kSpareFrom && m_spare.size() < kSpareBuffers) m_spare.push_back(std::move(f.payload));
    frames.clear();
}

// A kept buffer for a large payload; it keeps its size, so that sizing it for
// the next payload fills nothing.
std::vector<std::uint8_t> Receiver::spare(std::uint32_t length) {
    if (length < kSpareFrom) return {};
    std::lock_guard lock(m_mutex);
    // Searched from the back, so the buffer returned last is tried first; one with too little
    // capacity is passed over, since it would have to be allocated anew.
    for (std::size_t i = m_spare.size(); i-- > 0;) {
        if (m_spare[i].capacity() < length) continue;
        std::vector<std::uint8_t> b = std::move(m_spare[i]);
        m_spare.erase(m_spare.begin() + std::ptrdiff_t(i));
        return b;
    }
    return {};
}

void Receiver::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    m_waiter.wake();
    if (m_worker.joinable()) m_worker.join();
    // Closed only after the join, because the worker uses m_listen without a lock. A new bind() is
    // needed before the next start.
    closeSocket(m_listen);
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_queued = 0;
}

// Into the queue, once there is room; false when stopped meanwhile.
bool Receiver::hand(std::vector<Frame>& frames) {
    std::size_t bytes = 0;
    for (const Frame& f : frames) bytes += f.payload.size() + kEntryCost;
    bool first = false;
    {
        std::unique_lock lock(m_mutex);
        // An empty queue takes a lot of any size; otherwise one larger than the limit would wait
        // forever. While this waits nothing is read from the socket.
        m_room.wait(lock, [&] { return m_stop || m_queue.empty() || m_queued + bytes <= m_limit; });
        if (m_stop) return false;
        first = m_queue.empty();
        m_queued += bytes;
        // The queue is empty in this case, so the swap moves no single frame.
        if (first) m_queue.swap(frames);
        else std::move(frames.begin(), frames.end(), std::back_inserter(m_queue));
    }
    frames.clear();
    // Called only when the queue goes from empty to filled, so the owner must take everything
    // waiting. The lock is released by then, and take() may be called from the callback.
    if (first && m_onFrames) m_onFrames();
    return true;
}

void Receiver::run() {
    if (m_listen < 0) {
        if (m_onState) m_onState(false);
        return;
    }
    for (;;) {
        QString address;
        const int fd = accept(&address);
        if (fd < 0) {
            closeSocket(m_listen);
            // A woken waiter means stop(), which is not reported as a failure.
            if (!m_waiter.woken() && m_onState) m_onState(false);
            return;
        }
        // One peer a listening period: the listening socket goes with the accept.
        closeSocket(m_listen);
        setDataSocketOptions(fd);
        // Reported before a byte is read, so the owner also hears true for a connection that
        // proves to be junk; onDropped follows then, and another true with the next peer.
        if (m_onState) m_onState(true);
        const PeerEnd end = read(fd);
        ::close(fd);
        if (end == PeerEnd::Junk) {
            // Not the peer: the same port is listened on again.
            m_listen = listenOn(m_port, nullptr);
            if (m_onDropped) m_onDropped(address);
            // If the port cannot be had again, the side ends and reports false below.
            if (m_listen >= 0) continue;
        }
        if (end != PeerEnd::Stopped && m_onState) m_onState(false);
        return;
    }
}

// The next connection (its address in *address); -1 when stopped or the listening socket failed.
int Receiver::accept(QString* address) {
    for (;;) {
        if (m_waiter.wait(m_listen, SocketWaitFor::Read) != SocketWaitResult::Ready) return -1;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            char text[INET_ADDRSTRLEN] = {};
            *address = ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) ? QString::fromLatin1(text) : QString();
            return fd;
        }
        // These errors mean no connection is ready or it went away before it was accepted, so the
        // wait starts over.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return -1;
    }
}

// Frames from one connection until it ends; a connection whose first frame has
// a wrong magic is junk.
Receiver::PeerEnd Receiver::read(int fd) {
    std::vector<std::uint8_t> buffer(kReceiveBuffer);
    FrameReader reader(kMaxPayload, [this](std::uint32_t length) { return spare(length); });
    std::vector<Frame> frames;
    for (;;) {
        const SocketWaitResult w = m_waiter.wait(fd, SocketWaitFor::Read);
        if (w == SocketWaitResult::Woken) return PeerEnd::Stopped;
        if (w != SocketWaitResult::Ready) return PeerEnd::Failed;
        // The rest of a large payload straight into its frame, else through the buffer.
        std::size_t room = 0;
        std::uint8_t* direct = reader.payloadSpace(&room);
        // Direct reading saves a copy. For a payload of 2,000,000 bytes, a full first read of
        // 1,048,576 holds the header and 1,048,568 payload bytes; the remaining 951,432 are above
        // kSpareFrom and go straight in. A short rest goes through the buffer, which can take
        // following frames in the same call.
        if (room < kSpareFrom) direct = nullptr;
        const ssize_t n = ::recv(fd, direct ? direct : buffer.data(), direct ? room : buffer.size(), 0);
        if (n == 0) return PeerEnd::Failed;   // the peer closed
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return PeerEnd::Failed;
        }
        if (direct) reader.filled(std::size_t(n), frames);
        const FrameReader::Status status = direct ? reader.status() : reader.feed(buffer.data(), std::size_t(n), frames);
        // Handed over before the status is looked at, so frames completed ahead of a bad header
        // still reach the owner.
        if (!frames.empty() && !hand(frames)) return PeerEnd::Stopped;
        // Once a right magic has been seen, a wrong one is a failure of the peer and ends the side
        // instead of listening again.
        if (status == FrameReader::Status::BadMagic && !reader.framed()) return PeerEnd::Junk;
        if (status != FrameReader::Status::Ok) {
            // Stored before run() reports false, so the owner can read the cause in that callback.
            m_readerStatus.store(status);
            return PeerEnd::Failed;
        }
    }
}

} // namespace kuv::ethernet
