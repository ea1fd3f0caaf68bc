#pragma once
// What the serial instrument tests share: an instrument simulator on a
// pseudo-terminal mapped to a COM number, the stepped steady clock moved in
// 50 ms steps, and after each step a wait (handling what the port's reader
// sends and the component posts) until the simulator's log, the probe's
// values and the workers' sleeps have stopped moving.
#include "serial_rig.h"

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
    settleQuiet(sim, probe, sleepers, quietMs);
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

// A meter test: its module registered and the stepped clock on for each test;
// make() creates the component with its probe links and sets its port
// (property 1) to a COM number.
class MeterTest : public ::testing::Test {
protected:
    MeterTest(QString module, QString progId, RigLinks links)
        : m_module(std::move(module)), m_progId(std::move(progId)), m_links(std::move(links)) {}
    void SetUp() override {
        registerComponentModule(m_module);
        setSteppedSteadyTime(true);
    }
    void TearDown() override { setSteppedSteadyTime(false); }
    Rig make(int com) {
        Rig r = makeRig(host, m_progId, m_links);
        host.put(*r.block, 1, std::int32_t(com));
        return r;
    }
    TestHost host;

private:
    QString m_module, m_progId;
    RigLinks m_links;
};

// The simulator's log as a table of commands and replies with their ticks (test output).
inline void showLog(const char* title, const serialsim::SerialSim& sim) {
    std::cout << "---- " << title << "\n" << serialsim::formatLog(sim.log()).toStdString() << std::flush;
}

} // namespace kuv::test
