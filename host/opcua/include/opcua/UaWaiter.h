#pragma once
// The waits of the OPC UA worker: for one of several sockets to become
// readable (or one writable), until a due tick of steady time (tickCount64, so
// a test's stepped clock drives the time limits), or until another thread
// wakes it. A wake ends the wait under way and every later one until reset(),
// so a stopping worker leaves a blocked connect at once. The platform's socket
// wait does the waiting.
#include <kuv/socketwait.h>

#include <cstdint>
#include <vector>

namespace kuv::ua {

class Waiter {
public:
    static constexpr std::uint64_t kForever = SocketWaiter::kForever;
    using Result = SocketWaitResult;

    // Until fd is readable (or writable), woken, or the due tick.
    Result wait(int fd, bool forWrite, std::uint64_t dueTick) {
        return m_wait.wait(fd, forWrite ? SocketWaitFor::Write : SocketWaitFor::Read, dueTick);
    }
    // Until one of fds is readable; *ready is its index.
    Result waitAny(const std::vector<int>& fds, std::uint64_t dueTick, std::size_t* ready) {
        return m_wait.waitAny(fds, dueTick, ready);
    }

    void wake() { m_wait.wake(); }     // any thread
    void reset() { m_wait.reset(); }
    bool woken() const { return m_wait.woken(); }

private:
    SocketWaiter m_wait;
};

} // namespace kuv::ua
