#pragma once
// What the power-supply tests share: the stepped steady clock moved on in
// 100 ms steps (the sender's tick), after each step a wait until a worker has
// gone back to sleep and then until nothing moves (the simulator's log, the
// probe's values, the workers' sleeps) for a quiet spell of real time, while
// the messages the port's reader sends are handled.
#include "../../support/component_rig.h"

#include <SerialSim.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QElapsedTimer>
#include <QStringList>

#include <clocale>
#include <tuple>

namespace kuv::test::psu {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kQuiet = 120;
#else
constexpr int kQuiet = 40;
#endif

// Until nothing moves for quietMs (at most 5 s of real time).
inline void settle(const serialsim::SerialSim& sim, const Probe* probe, int quietMs = kQuiet) {
    auto snapshot = [&] {
        return std::make_tuple(sim.log().size(), probe ? probe->received.size() : std::size_t(0), steadySleepsBegun());
    };
    auto last = snapshot();
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    while (total.elapsed() < 5000) {
        waitHandlingSent([] { return false; }, 5);
        processPending();
        const auto now = snapshot();
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            break;
        }
    }
}

// Moves the clock on by ms in 100 ms steps. With workers, each step waits
// first until a sleep has begun again (a worker woke and did its pass).
inline void advance(const serialsim::SerialSim& sim, const Probe* probe, std::uint64_t ms, int quietMs = kQuiet,
                    bool workers = true) {
    for (std::uint64_t done = 0; done < ms; done += 100) {
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(std::min<std::uint64_t>(100, ms - done));
        if (workers) waitHandlingSent([begun] { return steadySleepsBegun() > begun; }, 2000);
        settle(sim, probe, quietMs);
    }
}

// The clock jumps while nothing answers: every worker wakes once.
inline void jump(const serialsim::SerialSim& sim, const Probe* probe, std::uint64_t ms, int quietMs = kQuiet) {
    const std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(ms);
    waitHandlingSent([begun] { return steadySleepsBegun() > begun; }, 2000);
    settle(sim, probe, quietMs);
}

struct Logged {
    QString text;
    std::uint64_t tick = 0;
};
inline std::vector<Logged> loggedCommands(const serialsim::SerialSim& sim) {
    std::vector<Logged> out;
    for (const serialsim::LogEntry& e : sim.log())
        if (e.kind == serialsim::LogEntry::Command) out.push_back({QString::fromLatin1(e.bytes), e.tick});
    return out;
}
inline QStringList commandTexts(const serialsim::SerialSim& sim) {
    QStringList out;
    for (const Logged& l : loggedCommands(sim)) out << l.text;
    return out;
}

// A Russian numeric locale (decimal comma) for the length of a test.
struct RussianLocale {
    RussianLocale() {
        const char* got = std::setlocale(LC_ALL, "ru_RU.UTF-8");
        if (!got) got = std::setlocale(LC_ALL, "ru_RU.utf8");
        active = got != nullptr;
    }
    ~RussianLocale() { std::setlocale(LC_ALL, "C"); }
    bool active = false;
};

} // namespace kuv::test::psu
