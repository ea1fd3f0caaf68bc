#pragma once
// Programs started from an argument list (never through a shell) and watched
// through a pidfd: whether they still run, a signal to them, and reaping.
//
// A started program gets the caller's environment and standard files, no other
// descriptor, an empty signal mask and every signal at its default action.
// A ChildProcess that goes while its program still runs does not wait: it
// hands the program to the process's reaper, a thread that reaps it when it
// ends. The reaper can also be told to kill a program at a moment of steady
// time (tickCount64, so a test's stepped clock drives it).
#include <kuv/types.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <sys/types.h>

namespace kuv {

class KUV_API ChildProcess {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t(0);

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program at a POSIX path as it is (no search) with argv as its
    // arguments (argv[0] included; an empty list gives the path alone), in
    // folder (empty: the caller's). An empty object and *error when it fails.
    static ChildProcess start(const QString& program, const QStringList& argv, const QString& folder,
                              QString* error = nullptr);

    bool valid() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Readable once the program has ended; -1 when none.
    int descriptor() const { return m_pidfd; }

    // The program has ended (it may wait to be reaped); looks without waiting.
    bool ended() const;
    // Waits at most ms (real time; negative: without limit) for the end.
    bool waitForEnd(int ms) const;
    // Reaps an ended program: true, with its wait status, once reaped (the
    // object is empty afterwards); false while it runs.
    bool reap(int* status = nullptr);

    // A signal to the program; false when there is none or it was reaped.
    bool signal(int sig) const;
    bool terminate() const;   // SIGTERM
    bool kill() const;        // SIGKILL

    // Hands the program to the reaper, which reaps it when it ends and sends it
    // SIGKILL once steady time reaches killAtTick. The object is empty afterwards.
    void release(std::uint64_t killAtTick = kNever);

private:
    void clear();
    pid_t m_pid = 0;
    int m_pidfd = -1;
};

// Tests: the programs the reaper holds, and a wait (real time) until it holds
// at most n.
KUV_API std::size_t reaperChildCount();
KUV_API bool waitForReaperChildren(std::size_t n, int timeoutMs = 5000);

} // namespace kuv
