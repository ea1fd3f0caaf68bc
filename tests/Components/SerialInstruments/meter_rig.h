#pragma once
// What the serial instrument tests share: an instrument simulator on a
// pseudo-terminal mapped to a COM number, the stepped steady clock moved in
// 50 ms steps, and after each step a wait (handling what the port's reader
// sends and the component posts) until the simulator's log, the probe's
// values and the workers' sleeps have stopped moving.
#include "../../support/component_rig.h"

#include <MeterSims.h>
#include <SerialSim.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <clocale>
#include <iostream>
#include <memory>
#include <tuple>

namespace kuv::test {

// Real time without movement that counts as settled: the driver gathers a
// chunk for 20 ms, and sanitizer builds run several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kQuietMs = 150;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kQuietMs = 150;
#else
constexpr int kQuietMs = 40;
#endif
#else
constexpr int kQuietMs = 40;
#endif

template <class Sim>
struct SimOn {
    std::unique_ptr<serialsim::SerialSim> harness;
    Sim* sim = nullptr;
    int com = 0;
};

template <class Sim>
SimOn<Sim> makeSim(int com) {
    SimOn<Sim> s;
    auto instrument = std::make_unique<Sim>();
    s.sim = instrument.get();
    s.harness = std::make_unique<serialsim::SerialSim>(std::move(instrument));
    s.harness->mapToCom(com);
    s.com = com;
    return s;
}

// Waits until nothing moves for quietMs of real time and at least `sleepers`
// workers sleep on steady time (at most 5 s).
inline void settle(const serialsim::SerialSim& sim, const Probe* probe, int sleepers = 1, int quietMs = kQuietMs) {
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

// Moves the stepped clock on by ms, 50 ms at a time, settling after each step
// (sleepers: the component's workers that sleep between steps; 0 once stopped).
inline void advance(const serialsim::SerialSim& sim, const Probe* probe, std::uint64_t ms, int sleepers = 1,
                    int quietMs = kQuietMs) {
    settle(sim, probe, sleepers, quietMs);   // workers just started sleep from the current time
    for (std::uint64_t done = 0; done < ms; done += 50) {
        advanceSteadyTime(std::min<std::uint64_t>(50, ms - done));
        settle(sim, probe, sleepers, quietMs);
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

// The simulator's log as a table of commands and replies with their ticks (test output).
inline void showLog(const char* title, const serialsim::SerialSim& sim) {
    std::cout << "---- " << title << "\n" << serialsim::formatLog(sim.log()).toStdString() << std::flush;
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
