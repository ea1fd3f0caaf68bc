#pragma once
// What the power-supply tests share: the stepped steady clock moved on in
// 100 ms steps (the sender's tick), after each step a wait until a worker has
// gone back to sleep and then until nothing moves (the simulator's log, the
// probe's values, the workers' sleeps) for a quiet spell of real time, while
// the messages the port's reader sends are handled.
#include "serial_rig.h"

#include <algorithm>

namespace kuv::test::psu {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kQuiet = 120;
#else
constexpr int kQuiet = 40;
#endif

// Until nothing moves for quietMs (at most 5 s of real time).
inline void settle(const serialsim::SerialSim& sim, const Probe* probe, int quietMs = kQuiet) {
    settleQuiet(sim, probe, 0, quietMs);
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

} // namespace kuv::test::psu
