/*
 * Waits for sockets to become ready, with a deadline and a way for another thread to break the
 * wait. Both wait forms end in run, which polls the sockets together with an event descriptor. A
 * wake is remembered in a flag as well as in the descriptor, so it also ends later waits until
 * reset clears both.
 */
#include <opcua/UaWaiter.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kuv::ua {

namespace {
constexpr std::uint64_t kSteppedSliceMs = 2;     // a stepped clock moves only when a test steps it
// Keeps the timeout within poll's int, and bounds how long a wake goes unnoticed if the event
// descriptor could not be created.
constexpr std::uint64_t kLongestSliceMs = 60000;
} // namespace

Waiter::Waiter() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waiter::~Waiter() {
    if (m_event >= 0) ::close(m_event);
}

void Waiter::wake() {
    m_woken.store(true);
    if (m_event >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_event, &one, sizeof one);
    }
}

void Waiter::reset() {
    m_woken.store(false);
    if (m_event >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_event, &count, sizeof count);
    }
}

Waiter::Result Waiter::wait(int fd, bool forWrite, std::uint64_t dueTick) {
    if (fd < 0) return Result::Failed;
    std::vector<pollfd> fds{{fd, short(forWrite ? POLLOUT : POLLIN), 0}};
    return run(fds, dueTick, nullptr);
}

Waiter::Result Waiter::waitAny(const std::vector<int>& sockets, std::uint64_t dueTick, std::size_t* ready) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    for (int fd : sockets) fds.push_back({fd, POLLIN, 0});
    return run(fds, dueTick, ready);
}

Waiter::Result Waiter::run(std::vector<pollfd>& fds, std::uint64_t dueTick, std::size_t* ready) {
    const std::size_t n = fds.size();
    if (m_event >= 0) fds.push_back({m_event, POLLIN, 0});
    for (;;) {
        if (m_woken.load()) return Result::Woken;
        std::uint64_t slice = kLongestSliceMs;
        bool last = false;   // the time is up: one look at what is there already
        if (dueTick != kForever) {
            const std::uint64_t now = tickCount64();
            // A deadline already past still gets one poll with zero timeout, so a ready socket
            // wins over TimedOut. With 100000 ms left on a running clock, the slices are 60000 and
            // then 40000.
            last = now >= dueTick;
            slice = last ? 0 : steadyTimeStepped() ? kSteppedSliceMs : std::min(dueTick - now, kLongestSliceMs);
        }
        for (pollfd& p : fds) p.revents = 0;
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), int(slice));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return Result::Failed;
        }
        if (m_event >= 0 && (fds[n].revents & POLLIN)) return Result::Woken;
        for (std::size_t i = 0; i < n; ++i) {
            if (fds[i].revents & POLLNVAL) return Result::Failed;
            // Errors and hang-ups count as ready too, so the caller meets them in its next read or
            // write.
            if (fds[i].revents) {
                if (ready) *ready = i;
                return Result::Ready;
            }
        }
        if (last) return Result::TimedOut;
    }
}

} // namespace kuv::ua
