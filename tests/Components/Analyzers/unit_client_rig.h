#pragma once
// What the tests of the front-ends that start a program through a unit-client
// control share: the fixture with its host and the stand-in units, the calls
// the controls made, results pushed from the program, and what probes heard.
#include "analyzer_rig.h"

#include <Flux.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kuv::test {

// Calls as "StartProgram \"x\"" and "SetParamLong index value", split at '|'.
inline std::vector<QString> parts(const char* text) {
    const QStringList l = QString::fromUtf8(text).split(u'|');
    return {l.begin(), l.end()};
}

// The newest array a probe received on one contact (RefreshData2).
inline std::vector<float> newestArray(const Probe& p, std::int32_t pin) {
    for (auto it = p.received.rbegin(); it != p.received.rend(); ++it)
        if (it->member == DISPID_KUV_REFRESHDATA2 && it->pin == pin) return it->floats;
    return {};
}

// The floats a probe received on one contact (RefreshData), in order.
inline std::vector<float> floatsAt(const Probe& p, std::int32_t pin) {
    std::vector<float> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATA && r.pin == pin) out.push_back(r.asFloat());
    return out;
}

// The module registered, the stand-in units fresh and the data server with no
// channels (the program measures nothing unless a test serves some).
class UnitClientTest : public ::testing::Test {
protected:
    UnitClientTest(QString module, QString programName)
        : m_module(std::move(module)), m_program(std::move(programName)) {}

    void SetUp() override {
        units().reset();
        registerComponentModule(m_module);
        flux::FluxServer::instance().configure(flux::FluxConfig{});
    }
    void TearDown() override {
        host.reset();
        units().reset();
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    TestHost& h() {
        if (!host) host = std::make_unique<TestHost>();
        return *host;
    }
    // The calls made to the unit-client controls since the last look, reads left out.
    std::vector<QString> calls() {
        processPending(5);
        std::vector<QString> out;
        for (const auto& e : units().journal()) {
            const unit::Call& c = e.call;
            if (c.op == QLatin1String("ReadResult") || c.op == QLatin1String("GetResultSize")) continue;
            QString s = c.op;
            if (!c.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(c.text);
            if (c.op.startsWith(QLatin1String("SetParam")) || c.op == QLatin1String("ShowProgram"))
                s += QStringLiteral(" %1 %2").arg(c.index).arg(c.value);
            out.push_back(s);
        }
        units().clearJournal();
        return out;
    }
    std::shared_ptr<unit::Program> program() { return units().program(m_program); }
    void push(const unit::Result& r) {
        program()->pushResult(r);
        processPending(5);
    }

    std::unique_ptr<TestHost> host;

private:
    QString m_module;
    QString m_program;
};

} // namespace kuv::test
