/*
 * Waits with poll() until a socket is ready, a due tick has come or another thread calls wake().
 * The public waits build a poll list and hand it to run(), which adds the wake event and looks
 * again in slices. A wake lasts until reset(), so one that comes before the wait ends that wait at
 * once.
 */
#include <kuv/socketwait.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kuv {

namespace {
// On a stepped clock the due tick moves only when a test steps it: look again soon.
constexpr std::uint64_t kSteppedSliceMs = 2;
// Without an eventfd a wake is seen at the next look.
constexpr std::uint64_t kNoEventSliceMs = 50;
// Also keeps the slice well inside the int that poll() takes.
constexpr std::uint64_t kLongestSliceMs = 60000;
} // namespace

SocketWaiter::SocketWaiter() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketWaiter::~SocketWaiter() {
    if (m_event >= 0) ::close(m_event);
}

// The flag is set before the event, and it is enough by itself when there is no eventfd.
void SocketWaiter::wake() {
    m_woken.store(true);
    if (m_event >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_event, &one, sizeof one);
    }
}

// Empties the counter, or the next poll() would report the old wake. The descriptor is
// non-blocking, so reading a zero counter does not hang.
void SocketWaiter::reset() {
    m_woken.store(false);
    if (m_event >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_event, &count, sizeof count);
    }
}

SocketWaitResult SocketWaiter::waitFor(int fd, SocketWaitFor what, int timeoutMs) {
    return wait(fd, what, timeoutMs < 0 ? kForever : tickCount64() + std::uint64_t(timeoutMs));
}

SocketWaitResult SocketWaiter::wait(int fd, SocketWaitFor what, std::uint64_t dueTick) {
    if (fd < 0) return SocketWaitResult::Failed;
    std::vector<pollfd> fds{{fd, short(what == SocketWaitFor::Read ? POLLIN : POLLOUT), 0}};
    return run(fds, dueTick, nullptr);
}

// Waits for reading. On Ready, the index of the first ready socket goes to *ready if that is not
// null.
SocketWaitResult SocketWaiter::waitAny(const std::vector<int>& sockets, std::uint64_t dueTick, std::size_t* ready) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    for (int fd : sockets) fds.push_back({fd, POLLIN, 0});
    return run(fds, dueTick, ready);
}

SocketWaitResult SocketWaiter::run(std::vector<pollfd>& fds, std::uint64_t dueTick, std::size_t* ready) {
    const std::size_t n = fds.size();
    // Added last, so that indexes below n match the caller's list.
    if (m_event >= 0) fds.push_back({m_event, POLLIN, 0});
    for (;;) {
        if (m_woken.load()) return SocketWaitResult::Woken;
        std::uint64_t slice = kLongestSliceMs;
        bool last = false;   // the time is up: one look at what is there already
        if (dueTick != kForever) {
            const std::uint64_t now = tickCount64();
            last = now >= dueTick;
            // Once the time is up poll() gets 0, so a socket that is ready already still wins over
            // TimedOut.
            slice = last ? 0 : steadyTimeStepped() ? kSteppedSliceMs : std::min(dueTick - now, kLongestSliceMs);
        }
        if (m_event < 0 && !last) slice = std::min(slice, kNoEventSliceMs);
        for (pollfd& p : fds) p.revents = 0;
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), int(slice));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return SocketWaitResult::Failed;
        }
        // Looked at before the sockets: a wake beats data that arrives together with it.
        if (m_event >= 0 && (fds[n].revents & POLLIN)) return SocketWaitResult::Woken;
        for (std::size_t i = 0; i < n; ++i) {
            if (fds[i].revents & POLLNVAL) return SocketWaitResult::Failed;
            // An error or hang-up counts as ready too; the caller's next read or write will report
            // it.
            if (fds[i].revents) {
                if (ready) *ready = i;
                return SocketWaitResult::Ready;
            }
        }
        if (last) return SocketWaitResult::TimedOut;
    }
}

} // namespace kuv
