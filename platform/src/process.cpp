/*
 * Starts child programs with posix_spawn and tracks each by its pid and, where the kernel gives
 * one, a pidfd, until it is reaped. A ChildProcess owns both until reap() succeeds or release()
 * hands them to the Reaper, a singleton whose thread starts with the first adoption. That thread
 * sleeps in poll on the pidfds and an eventfd, reaps what has ended and sends SIGKILL once an
 * entry's tick is reached. One mutex guards the entries, and the thread drops it while it sleeps.
 */
#include <kuv/process.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kuv {

namespace {

// Without a pidfd (an old kernel) an end is seen at the next look.
constexpr int kNoPidfdSliceMs = 100;
// On a stepped clock a kill moment moves only when a test steps it: look again soon.
constexpr int kSteppedSliceMs = 20;
// Keeps the distance to a far kill tick within poll's int timeout; the loop then wakes, works it
// out again and sleeps on.
constexpr int kLongestSliceMs = 60000;

// The system calls themselves: some C libraries' <sys/pidfd.h> declares them without C linkage.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0u)); }
int pidfdSendSignal(int fd, int sig) { return int(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u)); }

// waitpid without waiting: 1 reaped (or no longer ours to reap), 0 still running.
int tryReap(pid_t pid, int* status) {
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status) *status = st;
            return 1;
        }
        if (r == 0) return 0;
        if (errno == EINTR) continue;
        if (status) *status = 0;   // ECHILD: reaped elsewhere or SIGCHLD ignored
        return 1;
    }
}

// A negative ms waits without limit and 0 only looks. After EINTR the poll begins again with the
// full ms.
bool pollReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true;   // a pidfd that cannot be polled: take it as ended
    }
}

// WNOWAIT leaves the ended child unreaped, so a later reap() still gets its status. waitid also
// returns 0 when nothing has ended, and then si_pid stays 0.
bool endedWithoutPidfd(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid != 0;
}

// The process's reaper: programs nobody waits for any more, reaped when they
// end, killed when their moment comes.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper r;
        return r;
    }

    // Takes over pid and fd, so the caller must forget both. The wake makes a poll that was set up
    // without this entry return and build its list anew.
    void adopt(pid_t pid, int fd, std::uint64_t killAt) {
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({pid, fd, killAt, false});
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        wake();
    }

    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    bool waitForCount(std::size_t n, int ms) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_entries.size() <= n; });
    }

    // The wake is needed because poll may be sleeping without a timeout. After the join no other
    // thread touches m_entries, so the loop below takes no lock.
    ~Reaper() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        wake();
        if (m_thread.joinable()) m_thread.join();
        // What was asked to end goes now; what runs on its own is left to run.
        for (Entry& e : m_entries) {
            // A set kill tick counts as a request to end, even if that tick has not come yet.
            if (e.killAt != ChildProcess::kNever) {
                signalEntry(e, SIGKILL);
                if (e.fd >= 0) pollReadable(e.fd, 1000);
                tryReap(e.pid, nullptr);
            }
            if (e.fd >= 0) ::close(e.fd);
        }
        if (m_event >= 0) ::close(m_event);
    }

private:
    // fd is -1 without a pidfd, killAt is a tickCount64() value or kNever, and killed keeps run()
    // from sending SIGKILL on every pass.
    struct Entry {
        pid_t pid;
        int fd;
        std::uint64_t killAt;
        bool killed;
    };

    // EFD_NONBLOCK lets run() read the eventfd after each poll, even when a pidfd or the timeout
    // ended it.
    Reaper() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake() {
        if (m_event < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_event, &one, sizeof one);
    }

    static void signalEntry(const Entry& e, int sig) {
        if (e.fd >= 0) pidfdSendSignal(e.fd, sig);
        else ::kill(e.pid, sig);
    }

    void run() {
        std::unique_lock lock(m_mutex);
        std::vector<pollfd> fds;
        while (!m_stop) {
            const std::uint64_t now = tickCount64();
            std::uint64_t nextKill = ChildProcess::kNever;
            bool blind = m_event < 0;
            const std::size_t before = m_entries.size();
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                // Reaping comes before the kill check, so no signal goes to a pid that this pass
                // has just reaped.
                if (tryReap(it->pid, nullptr)) {
                    if (it->fd >= 0) ::close(it->fd);
                    it = m_entries.erase(it);
                    continue;
                }
                if (!it->killed && it->killAt != ChildProcess::kNever) {
                    if (now >= it->killAt) {
                        signalEntry(*it, SIGKILL);
                        it->killed = true;
                    } else {
                        nextKill = std::min(nextKill, it->killAt);
                    }
                }
                if (it->fd < 0) blind = true;
                ++it;
            }
            if (m_entries.size() != before) m_changed.notify_all();

            // -1 sleeps until a descriptor is ready. With a kill 250 ms away the timeout is 250,
            // and an entry without a pidfd lowers it to 100; on a stepped clock it is 20.
            int timeout = -1;
            if (nextKill != ChildProcess::kNever)
                timeout = steadyTimeStepped() ? kSteppedSliceMs
                                              : int(std::min<std::uint64_t>(nextKill - now, kLongestSliceMs));
            if (blind) timeout = timeout < 0 ? kNoPidfdSliceMs : std::min(timeout, kNoPidfdSliceMs);

            fds.clear();
            if (m_event >= 0) fds.push_back({m_event, POLLIN, 0});
            for (const Entry& e : m_entries)
                if (e.fd >= 0) fds.push_back({e.fd, POLLIN, 0});
            // adopt() and count() can get in during the sleep. The polled descriptors stay open,
            // since only this thread closes them, or the destructor after the join.
            lock.unlock();
            ::poll(fds.data(), nfds_t(fds.size()), timeout);
            // Reading sets the counter back to zero; otherwise every later poll would return at
            // once.
            if (m_event >= 0) {
                std::uint64_t n = 0;
                [[maybe_unused]] const ssize_t r = ::read(m_event, &n, sizeof n);
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    bool m_stop = false;
    int m_event = -1;
    std::thread m_thread;
};

} // namespace

// A child that has ended is reaped here; one still running goes to the Reaper, so destruction does
// not wait for its end.
ChildProcess::~ChildProcess() {
    if (valid() && !reap()) release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid), m_pidfd(other.m_pidfd) {
    other.m_pid = 0;
    other.m_pidfd = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must be reaped or handed over first, or its pid and pidfd would be
        // lost.
        if (valid() && !reap()) release();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        other.m_pid = 0;
        other.m_pidfd = -1;
    }
    return *this;
}

ChildProcess ChildProcess::start(const QString& program, const QStringList& argv, const QString& folder,
                                 QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return ChildProcess();
    };
    if (program.isEmpty()) return fail(QStringLiteral("no program named"));
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args;
    // argv includes argument zero: the program's path stands in only when the list is empty and is
    // not put in front of a given list.
    if (argv.isEmpty()) args.push_back(path);
    for (const QString& a : argv) args.push_back(a.toLocal8Bit());
    std::vector<char*> pointers;
    // These pointers go into the buffers of args, so args must be complete before this loop and
    // outlive the spawn.
    for (QByteArray& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const QByteArray dir = QFile::encodeName(folder);
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // The child keeps only descriptors 0 to 2, whatever else is open here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would pass on to the new program, so it gets an empty mask and
    // default actions.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // There is no PATH search, and a relative program path is resolved after the change of folder.
    // The error comes back as the result, not in errno.
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(rc)));

    ChildProcess c;
    c.m_pid = pid;
    // Nobody else reaps our children, so the pid still names this one.
    c.m_pidfd = pidfdOpen(pid);
    if (error) error->clear();
    return c;
}

bool ChildProcess::ended() const {
    if (!valid()) return true;
    if (m_pidfd >= 0) return pollReadable(m_pidfd, 0);
    return endedWithoutPidfd(m_pid);
}

// Leaves the child unreaped, so reap() must still follow. A negative ms waits without limit.
bool ChildProcess::waitForEnd(int ms) const {
    if (!valid()) return true;
    if (m_pidfd >= 0) return pollReadable(m_pidfd, ms < 0 ? -1 : ms);
    const std::uint64_t due = ms < 0 ? kNever : tickCount64() + std::uint64_t(ms);
    // The end is tested before the deadline, so a wait of 0 ms still reports a child that has
    // already ended.
    while (!endedWithoutPidfd(m_pid)) {
        if (due != kNever && tickCount64() >= due) return false;
        ::usleep(10000);
    }
    return true;
}

// False means either an empty object or a child still running. After success the object is empty
// and can be reused.
bool ChildProcess::reap(int* status) {
    if (!valid() || !tryReap(m_pid, status)) return false;
    if (m_pidfd >= 0) ::close(m_pidfd);
    clear();
    return true;
}

bool ChildProcess::signal(int sig) const {
    if (!valid()) return false;
    if (m_pidfd >= 0) return pidfdSendSignal(m_pidfd, sig) == 0;
    return ::kill(m_pid, sig) == 0;
}

bool ChildProcess::terminate() const { return signal(SIGTERM); }
bool ChildProcess::kill() const { return signal(SIGKILL); }

// killAtTick is a point on the tickCount64() scale, not a delay. The pidfd is not closed here
// because the Reaper now owns it.
void ChildProcess::release(std::uint64_t killAtTick) {
    if (!valid()) return;
    Reaper::instance().adopt(m_pid, m_pidfd, killAtTick);
    clear();
}

void ChildProcess::clear() {
    m_pid = 0;
    m_pidfd = -1;
}

std::size_t reaperChildCount() { return Reaper::instance().count(); }

bool waitForReaperChildren(std::size_t n, int timeoutMs) { return Reaper::instance().waitForCount(n, timeoutMs); }

} // namespace kuv
