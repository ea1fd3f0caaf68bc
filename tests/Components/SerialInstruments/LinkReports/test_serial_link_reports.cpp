// What a serial instrument tells the user about its line, read from the message pane: a
// port that does not open (the system's reason), a line that hangs up, an instrument that
// does not answer within its time, replies that do not read, a line that takes no bytes.
// One line when the link goes down, with the caption and the reason; nothing while it
// stays down; one line when it comes back, naming the repeats. The meter shares the port
// and the polling frame with every serial instrument (a meter and supplies here, the
// B5-85/1 with its checksummed frames); the PSH-3610 has its own line device, the DS360
// generator its own threads (and no outputs: its replies show it is heard).
#include "../meter_rig.h"

#include <ComPort.h>
#include <ComPortDevice.h>
#include <Ds360Sim.h>
#include <PsuSims.h>
#include <pane_lines.h>
#include <stalling_backend.h>

#include <kuv/settings.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

constexpr DISPID kCaption = 210;
const QString kWho = QStringLiteral("Прибор стенда");
const QString kLost = kWho + QStringLiteral(": нет связи с прибором: ");
const QString kBack = kWho + QStringLiteral(": связь с прибором восстановлена");

struct Instrument {
    const char* module;
    const char* progId;
    RigLinks links;
    std::unique_ptr<serialsim::SerialSim> (*sim)(int com);
};
template <class Sim>
std::unique_ptr<serialsim::SerialSim> simOn(int com) {
    return makeSim<Sim>(com).harness;
}
const Instrument kKeithley{"KuvKeithley2182a", "Kuv.Keithley2182a.1", {{1, 2}}, &simOn<sim::Keithley2182aSim>};
const Instrument kLps{"KuvLPS305", "Kuv.LPS305.1", {{6, 2}}, &simOn<sim::Lps305Sim>};
const Instrument kPsh{"KuvPSH3610", "Kuv.PSH3610.1", {{4, 2}, {5, 4}}, &simOn<sim::Psh3610Sim>};
const Instrument kB5{"KuvB5_85_1", "Kuv.B5_85_1.1", {{3, 2}}, &simOn<sim::B5_85_1Sim>};
const Instrument kDs360{"KuvDS360", "Kuv.DS360.1", {}, &simOn<serialsim::Ds360Sim>};

enum class Outage { PortMissing, HangUp, Silent, Garbled, WriteNotTaken };

using kuv::test::BackendScope;
using kuv::test::StallingBackend;
struct Case {
    const char* name;
    const Instrument* instrument;
    Outage outage;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SerialLink : public MeterTest, public ::testing::WithParamInterface<Case> {
protected:
    SerialLink()
        : MeterTest(QString::fromLatin1(GetParam().instrument->module), QString::fromLatin1(GetParam().instrument->progId),
                    GetParam().instrument->links) {}
    Rig named(int com) {
        Rig r = make(com);
        host.put(*r.block, kCaption, kWho);
        return r;
    }
    std::unique_ptr<serialsim::SerialSim> sim(int com) const { return GetParam().instrument->sim(com); }
    // The pane's lines about this component.
    QStringList ours() const { return pane.matching(kWho + QStringLiteral(": ")); }
    std::string shown() const { return pane.lines().join(QLatin1Char('\n')).toStdString(); }
    // The instrument is heard: values on the outputs, or (without outputs) replies that went out.
    bool heard(const Rig& r, const serialsim::SerialSim& s) const {
        return GetParam().instrument->links.empty() ? !s.replies().isEmpty() : !r.sink->received.empty();
    }
    // Steady time moved on with no simulator to settle on.
    static void advanceBare(std::uint64_t ms) {
        for (std::uint64_t done = 0; done < ms; done += 50) {
            advanceSteadyTime(50);
            waitHandlingSent([] { return false; }, 3);
            processPending();
        }
    }
    PaneLines pane;
};

} // namespace

TEST_P(SerialLink, OneLinePerOutageNothingWhileItLastsAndOneWhenItEnds) {
    constexpr int com = 57;
    const QString missing = QStringLiteral("/nonexistent/kuv-tty-57");
    switch (GetParam().outage) {
    case Outage::PortMissing: {
        Settings::instance().writeString(QStringLiteral("Kuv\\SerialPorts"), QStringLiteral("COM57"), missing);
        Rig r = named(com);
        host.start();
        ASSERT_EQ(ours().size(), 1) << shown();
        EXPECT_EQ(ours()[0], kLost + QStringLiteral("порт COM57 (%1) не открывается: %2")
                                         .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))));
        advanceBare(12000);   // the queries the closed port refuses add nothing
        host.stop();
        advanceBare(500);
        host.start();
        advanceBare(500);
        EXPECT_EQ(ours().size(), 1) << shown();
        host.stop();
        advanceBare(500);

        auto s = sim(com);
        host.start();
        advance(*s, r.sink, 2000);
        ASSERT_EQ(ours().size(), 2) << shown();
        EXPECT_EQ(ours()[1], kBack + QStringLiteral(" (повторов: 1)"));
        EXPECT_TRUE(heard(r, *s));
        host.stop();
        advance(*s, r.sink, 300, 0);
        break;
    }
    case Outage::HangUp: {
        auto s = sim(com);
        Rig r = named(com);
        host.start();
        advance(*s, r.sink, 2000);
        ASSERT_TRUE(heard(r, *s));
        s.reset();   // the other end goes: the line hangs up
        ASSERT_TRUE(pane.waitFor(QStringLiteral("обрыв линии"))) << shown();
        advanceBare(12000);   // no answer follows, and adds nothing
        ASSERT_EQ(ours().size(), 1) << shown();
        EXPECT_EQ(ours()[0], kLost + QStringLiteral("порт COM57 потерян (обрыв линии)"));
        host.stop();
        advanceBare(500);

        s = sim(com);
        r.sink->clear();
        host.start();
        advance(*s, r.sink, 2000);
        ASSERT_EQ(ours().size(), 2) << shown();
        EXPECT_EQ(ours()[1], kBack);
        EXPECT_TRUE(heard(r, *s));
        host.stop();
        advance(*s, r.sink, 300, 0);
        break;
    }
    case Outage::Silent:
    case Outage::Garbled: {
        const bool silent = GetParam().outage == Outage::Silent;
        auto s = sim(com);
        Rig r = named(com);
        host.start();
        advance(*s, r.sink, 2000);
        ASSERT_TRUE(heard(r, *s));
        EXPECT_TRUE(ours().isEmpty()) << shown();

        s->setFault(silent ? serialsim::Fault::Silent : serialsim::Fault::Garbled);
        advance(*s, r.sink, 6000);
        ASSERT_EQ(ours().size(), 1) << shown();
        EXPECT_EQ(ours()[0], kLost + (silent ? QStringLiteral("нет ответа за 5000 мс") : QStringLiteral("ответ не разобран")));
        advance(*s, r.sink, 6000);
        EXPECT_EQ(ours().size(), 1) << shown();

        s->setFault(serialsim::Fault::None);
        r.sink->clear();
        s->clearLog();
        advance(*s, r.sink, 6000);
        ASSERT_EQ(ours().size(), 2) << shown();
        EXPECT_TRUE(ours()[1].startsWith(kBack + QStringLiteral(" (повторов: "))) << shown();
        EXPECT_TRUE(heard(r, *s));
        host.stop();
        advance(*s, r.sink, 300, 0);
        EXPECT_EQ(ours().size(), 2) << shown();
        break;
    }
    case Outage::WriteNotTaken: {
        static StallingBackend backend;   // outlives every port that used it
        backend.stalled = false;
        BackendScope scope(&backend);
        auto s = sim(com);
        Rig r = named(com);
        host.start();
        advance(*s, r.sink, 2000);
        ASSERT_TRUE(heard(r, *s));
        EXPECT_TRUE(ours().isEmpty()) << shown();

        backend.stalled = true;
        advance(*s, r.sink, 6000);
        ASSERT_EQ(ours().size(), 1) << shown();
        const int timeoutMs = GetParam().instrument == &kPsh ? CCOMPortDevice::kWriteTimeoutMs : kComDefaultWriteTimeoutMs;
        EXPECT_EQ(ours()[0], kLost + QStringLiteral("порт COM57 не принял запись за %1 мс").arg(timeoutMs));
        advance(*s, r.sink, 6000);   // the queries that stall again, and the silence they bring, add nothing
        EXPECT_EQ(ours().size(), 1) << shown();

        backend.stalled = false;
        r.sink->clear();
        s->clearLog();
        advance(*s, r.sink, 6000);
        ASSERT_EQ(ours().size(), 2) << shown();
        EXPECT_TRUE(ours()[1].startsWith(kBack + QStringLiteral(" (повторов: "))) << shown();
        EXPECT_TRUE(heard(r, *s));
        host.stop();
        advance(*s, r.sink, 300, 0);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Outages, SerialLink,
                         ::testing::Values(Case{"MeterPortMissing", &kKeithley, Outage::PortMissing},
                                           Case{"MeterHangUp", &kKeithley, Outage::HangUp},
                                           Case{"MeterSilent", &kKeithley, Outage::Silent},
                                           Case{"MeterGarbled", &kKeithley, Outage::Garbled},
                                           Case{"MeterWriteNotTaken", &kKeithley, Outage::WriteNotTaken},
                                           Case{"SupplySilent", &kLps, Outage::Silent},
                                           Case{"SupplyGarbled", &kLps, Outage::Garbled},
                                           Case{"FramedSupplyGarbled", &kB5, Outage::Garbled},
                                           Case{"LineDevicePortMissing", &kPsh, Outage::PortMissing},
                                           Case{"LineDeviceHangUp", &kPsh, Outage::HangUp},
                                           Case{"LineDeviceSilent", &kPsh, Outage::Silent},
                                           Case{"LineDeviceGarbled", &kPsh, Outage::Garbled},
                                           Case{"LineDeviceWriteNotTaken", &kPsh, Outage::WriteNotTaken},
                                           Case{"GeneratorSilent", &kDs360, Outage::Silent},
                                           Case{"GeneratorGarbled", &kDs360, Outage::Garbled},
                                           Case{"GeneratorWriteNotTaken", &kDs360, Outage::WriteNotTaken}),
                         [](const auto& info) { return std::string(info.param.name); });
