#pragma once
// What the tests of the level, instantaneous value, server time and channel
// survey blocks share: a stepped data server with named channels, steps of the
// stepped steady clock that the module threads and window timers run on, and the
// threads of the process by name.
#include <component_rig.h>

#include <Flux.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kuv::test {

inline flux::FluxChannelConfig fluxChannel(const QString& name, double rate,
                                           std::shared_ptr<flux::FluxSource> source = nullptr) {
    flux::FluxChannelConfig c;
    c.name = name;
    c.frequency = rate;
    c.source = std::move(source);
    return c;
}

inline flux::FluxServer& fluxServer() { return flux::FluxServer::instance(); }

// The data server on its stepped clock with these channels, at `at` seconds of server time.
inline void steppedServer(const std::vector<flux::FluxChannelConfig>& channels, double at) {
    flux::FluxConfig cfg;
    cfg.channels = channels;
    fluxServer().setClock(flux::FluxClock::Stepped);
    fluxServer().configure(cfg);
    fluxServer().restart(1.7e9);
    fluxServer().advance(at);
}

inline void releaseServer() {
    fluxServer().clearFaults();
    fluxServer().setClock(flux::FluxClock::RealTime);
}

// Threads of the process that bear a name.
// A joined thread can stay listed for a moment while the kernel finishes its
// exit; those (flag PF_EXITING in their stat line) are not counted.
inline int threadsNamed(const char* name) {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks.filePath(t + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        constexpr unsigned kExiting = 0x4;
        if (fields.size() > 6 && (fields[6].toUInt() & kExiting)) continue;
        ++n;
    }
    return n;
}

// One step of the stepped steady clock: each of `sleepers` worker sleeps ends and
// the worker has begun its next one, then the window thread handles what they
// posted and the timers that came due.
inline void stepSteady(std::uint64_t ms, int sleepers) {
    const std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(ms);
    if (sleepers > 0) {
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + std::uint64_t(sleepers)));
    }
    processPending();
}

// The floats a probe received on one of its contacts, in order.
inline std::vector<float> floatsOn(const Probe& p, std::int32_t pin) {
    std::vector<float> out;
    for (const Received& got : p.received)
        if (got.member == DISPID_KUV_REFRESHDATA && got.pin == pin) out.push_back(got.asFloat());
    return out;
}

// The (value, type) pairs of RefreshData a probe received on one contact.
inline std::vector<std::pair<std::int32_t, std::int32_t>> wordsOn(const Probe& p, std::int32_t pin) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const Received& got : p.received)
        if (got.member == DISPID_KUV_REFRESHDATA && got.pin == pin) out.emplace_back(got.value, got.type);
    return out;
}

} // namespace kuv::test
