#pragma once
// What the serial instrument and power-supply tests share: a wait until the
// simulator's log, the probe's values and the workers' sleeps stop moving, the
// commands the simulator logged, and a Russian numeric locale.
#include "../../support/component_rig.h"

#include <SerialSim.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QElapsedTimer>
#include <QStringList>

#include <clocale>
#include <tuple>
#include <vector>

namespace kuv::test {

// Handles what the port's reader sends and the component posts until nothing
// moves for quietMs of real time and at least `sleepers` workers sleep on
// steady time (at most 5 s).
inline void settleQuiet(const serialsim::SerialSim& sim, const Probe* probe, int sleepers, int quietMs) {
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
        } else if (quiet.elapsed() >= quietMs && steadySleepersWaiting() >= sleepers) {
            break;
        }
    }
}

// The commands the simulator logged, as text, with the steady tick of each.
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

} // namespace kuv::test
