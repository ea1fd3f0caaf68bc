#pragma once
// The two sides of the TCP exchange, each with one worker thread. The sending
// side connects to an IPv4 address and then sends the frames queued to it, in
// order; the receiving side listens on a port, accepts one peer and hands over
// every frame it completes (a connection whose first frame has a wrong magic is
// no peer: it is dropped and the side listens on). Every wait of a worker is a socket wait that stop()
// ends at once; stop() joins the worker before it returns. Both queues are
// bounded: a sender whose peer does not read refuses more frames, a receiver
// whose owner does not take its frames stops reading (the peer then waits).
#include "EthernetFrame.h"

#include <kuv/socketwait.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kuv::ethernet {

constexpr std::size_t kReceiveBuffer = 1 << 20;
constexpr std::size_t kQueueLimit = 64 << 20;   // bytes waiting in either queue, at most
// Large frame buffers are used again rather than allocated anew: at most this many kept.
constexpr std::size_t kSpareBuffers = 16;
constexpr std::size_t kSpareFrom = 64 << 10;

// TCP_NODELAY and SO_OOBINLINE on a data socket.
void setDataSocketOptions(int fd);

class Sender {
public:
    // On the worker: true once connected; false when the connect or a send
    // failed (the worker then ends). Not called for what stop() ends.
    using StateCallback = std::function<void(bool connected)>;
    // On the worker, after each frame went out whole (its size in bytes).
    using SentCallback = std::function<void(std::size_t bytes)>;
    enum class Queued { Yes, NotConnected, Full };

    explicit Sender(std::size_t queueLimit = kQueueLimit) : m_limit(queueLimit) {}
    ~Sender() { stop(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Connects to a dotted IPv4 address (no name lookup) on a worker; a
    // running worker is stopped first. A port outside 1-65535 fails the connect.
    void start(const QByteArray& address, std::int32_t port, StateCallback onState, SentCallback onSent = {});
    Queued send(std::vector<std::uint8_t> frame);
    // An empty buffer to build the next frame in (one sent before, when large).
    std::vector<std::uint8_t> buffer();
    void stop();
    bool active() const { return m_worker.joinable(); }
    bool connected() const { return m_connected.load(); }

private:
    void run(QByteArray address, std::int32_t port);
    int connectTo(const QByteArray& address, std::int32_t port);
    bool sendBatch(int fd, std::deque<std::vector<std::uint8_t>>& batch);

    std::size_t m_limit;
    StateCallback m_onState;
    SentCallback m_onSent;
    SocketWaiter m_waiter;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<std::uint8_t>> m_queue;
    std::size_t m_queued = 0;   // bytes in the queue
    std::vector<std::vector<std::uint8_t>> m_spare;
    bool m_stop = false;
    std::atomic<bool> m_connected{false};
    std::thread m_worker;
};

class Receiver {
public:
    // On the worker: true once a peer was accepted; false when the side ends by
    // itself (no listening socket, the peer closed, a socket error, a bad
    // frame). Not called for what stop() ends.
    using StateCallback = std::function<void(bool accepted)>;
    // On the worker, when frames begin to wait in the queue (take() them).
    using FramesCallback = std::function<void()>;
    // On the worker, when a connection was dropped for a wrong magic before any
    // frame of its own (the peer's address); the side listens on.
    using DroppedCallback = std::function<void(const QString& address)>;

    explicit Receiver(std::size_t queueLimit = kQueueLimit) : m_limit(queueLimit) {}
    ~Receiver() { stop(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // A listening socket (backlog 1) on every address at the port, on the
    // caller's thread; false with the reason when the port cannot be had. A
    // running side is stopped first.
    bool bind(std::int32_t port, QString* why = nullptr);
    std::uint16_t boundPort() const { return m_port; }
    // The worker: accepts one peer, closes the listening socket and reads
    // frames from the peer until it goes. A connection dropped for a wrong magic
    // before any frame of its own is no peer: the port is listened on again.
    void start(StateCallback onState, FramesCallback onFrames, DroppedCallback onDropped = {});
    // The frames waiting, oldest first.
    std::vector<Frame> take();
    // Frames taken and done with: their large buffers are used again.
    void recycle(std::vector<Frame>& frames);
    void stop();
    bool active() const { return m_worker.joinable(); }
    // How the reading ended (a bad frame), once the worker ended.
    FrameReader::Status readerStatus() const { return m_readerStatus.load(); }

private:
    void run();
    int accept(QString* address);
    enum class PeerEnd { Stopped, Failed, Junk };
    PeerEnd read(int fd);
    bool hand(std::vector<Frame>& frames);
    std::vector<std::uint8_t> spare(std::uint32_t length);

    std::size_t m_limit;
    StateCallback m_onState;
    FramesCallback m_onFrames;
    DroppedCallback m_onDropped;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    SocketWaiter m_waiter;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::vector<Frame> m_queue;
    std::size_t m_queued = 0;
    std::vector<std::vector<std::uint8_t>> m_spare;
    bool m_stop = false;
    std::atomic<FrameReader::Status> m_readerStatus{FrameReader::Status::Ok};
    std::thread m_worker;
};

} // namespace kuv::ethernet
