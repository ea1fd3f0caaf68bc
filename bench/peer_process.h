#pragma once
// A peer timed in a process of its own. FFTW's planner state (wisdom, time
// limit) belongs to the process, so a peer forked before our library plans
// anything makes its plans with nothing of ours: FFTW_MEASURE without a limit.
// The tasks are given before the fork; the child prepares a task on its first
// request and answers microseconds per call over rounds of a least length, so
// that ours and the peer's rounds can be taken in turns within one run.
#include "bench_timing.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace kuv::bench {

class PeerProcess {
public:
    struct Task {
        std::function<void()> prepare;  // in the child, before the first round
        std::function<void()> run;      // one call
    };

    // Call before anything of ours touches FFTW.
    explicit PeerProcess(std::vector<Task> tasks) {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) {
            std::perror("peer pipe");
            std::exit(2);
        }
        pid_ = fork();
        if (pid_ < 0) {
            std::perror("peer fork");
            std::exit(2);
        }
        if (pid_ == 0) {
            close(toChild[1]);
            close(toParent[0]);
            serve(tasks, toChild[0], toParent[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() {
        close(out_);
        close(in_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // Microseconds per call of task over one round of at least ms; the first
    // request of a task prepares it (its planning is not timed).
    double micros(int task, double ms) {
        const Request r{task, ms};
        double us = -1;
        if (write(out_, &r, sizeof r) != sizeof r || read(in_, &us, sizeof us) != sizeof us) {
            std::fprintf(stderr, "peer process gone\n");
            std::exit(2);
        }
        return us;
    }

private:
    struct Request {
        int task;
        double ms;
    };

    static void serve(std::vector<Task>& tasks, int in, int out) {
        std::vector<bool> prepared(tasks.size(), false);
        Request r{};
        while (read(in, &r, sizeof r) == sizeof r) {
            double us = -1;
            if (r.task >= 0 && std::size_t(r.task) < tasks.size()) {
                Task& t = tasks[std::size_t(r.task)];
                if (!prepared[std::size_t(r.task)]) {
                    if (t.prepare) t.prepare();
                    prepared[std::size_t(r.task)] = true;
                    t.run();
                }
                us = microsPerCall(t.run, r.ms);
            }
            if (write(out, &us, sizeof us) != sizeof us) break;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
};

// Microseconds per call of ours and of a peer task: the best of `rounds` rounds of `ms`
// milliseconds each, in turns, both warmed first.
template <class F>
std::pair<double, double> timeAgainstPeer(F ours, PeerProcess& peer, int task, int rounds, double ms) {
    ours();
    peer.micros(task, 1);
    double a = 1e300, b = 1e300;
    for (int r = 0; r < rounds; ++r) {
        a = std::min(a, microsPerCall(ours, ms));
        b = std::min(b, peer.micros(task, ms));
    }
    return {a, b};
}

} // namespace kuv::bench
