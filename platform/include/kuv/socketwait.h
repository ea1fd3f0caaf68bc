#pragma once
// A wait for one socket (any file descriptor) to become readable or writable
// that another thread can end at once. On Linux close() does not wake a thread
// blocked in poll, accept or recv on that socket; wake() does: the wait polls
// the socket together with an eventfd. Time limits are in steady time
// (tickCount64), so a test's stepped clock drives them.
#include <kuv/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct pollfd;

namespace kuv {

enum class SocketWaitFor { Read, Write };

enum class SocketWaitResult {
    Ready,      // readable or writable as asked, or an error or hang-up the next call reports
    Woken,      // wake() came first
    TimedOut,   // steady time reached the due tick
    Failed,     // no socket, or poll failed
};

class KUV_API SocketWaiter {
public:
    static constexpr std::uint64_t kForever = ~std::uint64_t(0);

    SocketWaiter();
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    // Until fd is ready, wake(), or tickCount64() reaches dueTick (readiness
    // there already is reported after the time is up too).
    SocketWaitResult wait(int fd, SocketWaitFor what, std::uint64_t dueTick = kForever);
    // The same with a time limit in ms from now; a negative one waits without limit.
    SocketWaitResult waitFor(int fd, SocketWaitFor what, int timeoutMs);
    // Until one of fds is readable (*ready is its index), wake(), or the due tick.
    SocketWaitResult waitAny(const std::vector<int>& fds, std::uint64_t dueTick, std::size_t* ready);

    // Ends the wait under way and every later one (Woken) until reset(). Any thread.
    void wake();
    void reset();
    bool woken() const { return m_woken.load(); }

private:
    SocketWaitResult run(std::vector<::pollfd>& fds, std::uint64_t dueTick, std::size_t* ready);
    int m_event = -1;   // eventfd, readable while woken
    std::atomic<bool> m_woken{false};
};

} // namespace kuv
