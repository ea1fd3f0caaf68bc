#pragma once
// The real program in a process of its own on a virtual display of its own:
// started with a scratch settings folder, watched through /proc (CPU seconds,
// resident size) and its window titles (xdotool), given keys, and stopped as a
// termination request stops it (its close box), killed when that takes too long.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kuv::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The folder of the running benchmark (the build's bin folder, where kuvview is).
inline std::string ownFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, std::size_t(n));
    return p.substr(0, p.rfind('/'));
}

// Waits up to ms for pid; true when it ended (its status in *status).
inline bool waitForExit(pid_t pid, int ms, int* status) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks pid to stop (SIGTERM); killed when it has not ended after ms. True when it ended by itself.
inline bool stopProcess(pid_t pid, int ms, int* status = nullptr) {
    int s = 0;
    kill(pid, SIGTERM);
    if (waitForExit(pid, ms, &s)) {
        if (status) *status = s;
        return true;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &s, 0);
    if (status) *status = s;
    return false;
}

// An Xvfb server on a display number it chose itself (-displayfd), ended with the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // never outlives the benchmark
            close(fds[0]);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   "+extension", "GLX", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until && poll(&p, 1, 200) >= 0) {
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            char c;
            const ssize_t got = read(fds[0], &c, 1);
            if (got <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) stopProcess(pid_, 5000);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The output of a shell command (for xdotool and import on the display).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        pclose(f);
    }
    return out;
}

// text as one shell word.
inline std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// text as an extended regular expression matching itself.
inline std::string regexOf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr(".[]{}()\\*+?|^$", c)) out += '\\';
        out += c;
    }
    return out;
}

// One run of the real program.
class RealProgram {
public:
    struct Options {
        std::string program;              // the executable
        std::vector<std::string> args;
        std::string display;              // ":N"
        std::string settingsFolder;       // XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME
        bool gl = true;                   // false: QT_XCB_GL_INTEGRATION=none
    };

    explicit RealProgram(Options o) : o_(std::move(o)) {}
    ~RealProgram() {
        if (pid_ > 0 && !ended_) stopProcess(pid_, 1000);
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    bool start() {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("DISPLAY", o_.display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
                setenv(var, o_.settingsFolder.c_str(), 1);
            if (o_.gl)
                unsetenv("QT_XCB_GL_INTEGRATION");
            else
                setenv("QT_XCB_GL_INTEGRATION", "none", 1);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::vector<char*> argv{const_cast<char*>(o_.program.c_str())};
            for (std::string& a : o_.args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(o_.program.c_str(), argv.data());
            _exit(127);
        }
        return true;
    }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    bool running() {
        if (ended_) return false;
        int s = 0;
        if (waitpid(pid_, &s, WNOHANG) == pid_) {
            ended_ = true;
            status_ = s;
        }
        return !ended_;
    }

    // User plus system CPU seconds of all its threads; -1 once it is gone.
    double cpuSeconds() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // State is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }

    // VmRSS in KiB; -1 once it is gone.
    long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    // Its windows whose title matches the extended regular expression.
    std::vector<std::string> windows(const std::string& titleRegex) const {
        const std::string out = commandOutput("DISPLAY=" + o_.display + " xdotool search --all --pid " +
                                              std::to_string(pid_) + " --name " + shellWord(titleRegex) + " 2>/dev/null");
        std::vector<std::string> ids;
        std::istringstream lines(out);
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }

    // Waits up to ms for a window whose title matches; its id, empty on timeout or exit.
    std::string waitForWindow(const std::string& titleRegex, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && running()) {
            const std::vector<std::string> ids = windows(titleRegex);
            if (!ids.empty()) return ids.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // Waits until the process has used less than quietShare of one core over quietMs
    // (sampled every 20 ms), at most ms; the time the quiet stretch began, or a
    // default time point on timeout. cpuAt: its CPU seconds at that time.
    Clock::time_point waitForIdle(int quietMs, double quietShare, int ms, double* cpuAt = nullptr) {
        struct Sample {
            Clock::time_point at;
            double cpu;
        };
        std::vector<Sample> samples;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && running()) {
            samples.push_back({Clock::now(), cpuSeconds()});
            const Sample& last = samples.back();
            for (std::size_t i = samples.size(); i-- > 0;) {
                const double span = msBetween(samples[i].at, last.at);
                if (span < quietMs) continue;
                if (last.cpu - samples[i].cpu <= quietShare * span / 1000) {
                    if (cpuAt) *cpuAt = samples[i].cpu;
                    return samples[i].at;
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // Keys to its window, focused first (xdotool's key names, "F5").
    bool key(const std::string& window, const std::string& keys) {
        const std::string d = "DISPLAY=" + o_.display + " ";
        commandOutput(d + "xdotool windowfocus --sync " + window + " 2>/dev/null");
        return std::system((d + "xdotool key --clearmodifiers " + keys + " 2>/dev/null").c_str()) == 0;
    }

    // A digest of the window's pixels, to see that a key changed what it shows.
    std::string picture(const std::string& window) const {
        return commandOutput("DISPLAY=" + o_.display + " import -window " + window + " rgb:- 2>/dev/null | md5sum");
    }

    // Stops it as a termination request does (the frame closes as by its close box);
    // killed when it has not ended after ms. True when it ended by itself with status 0.
    bool stop(int ms) {
        if (pid_ <= 0) return false;
        if (!ended_) {
            ended_ = true;
            if (!stopProcess(pid_, ms, &status_)) return false;
        }
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    Options o_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    Clock::time_point started_;
};

} // namespace kuv::bench
