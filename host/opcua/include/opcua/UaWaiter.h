#pragma once
// The waits of the OPC UA worker: for one of several sockets to become
// readable (or one writable), until a due tick of steady time (tickCount64, so
// a test's stepped clock drives the time limits), or until another thread
// wakes it. A wake ends the wait under way and every later one until reset(),
// so a stopping worker leaves a blocked connect at once.
#include <atomic>
#include <cstdint>
#include <vector>

struct pollfd;

namespace kuv::ua {

class Waiter {
public:
    static constexpr std::uint64_t kForever = ~std::uint64_t(0);
    enum class Result { Ready, Woken, TimedOut, Failed };

    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Until fd is readable (or writable), woken, or the due tick.
    Result wait(int fd, bool forWrite, std::uint64_t dueTick);
    // Until one of fds is readable; *ready is its index.
    Result waitAny(const std::vector<int>& fds, std::uint64_t dueTick, std::size_t* ready);

    void wake();     // any thread
    void reset();
    bool woken() const { return m_woken.load(); }

private:
    Result run(std::vector<::pollfd>& fds, std::uint64_t dueTick, std::size_t* ready);
    int m_event = -1;
    std::atomic<bool> m_woken{false};
};

} // namespace kuv::ua
