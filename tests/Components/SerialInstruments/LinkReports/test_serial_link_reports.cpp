// What a serial instrument tells the user about its line, read from the message pane: a
// port that does not open (the system's reason), a line that hangs up, an instrument that
// does not answer within its time, replies that do not read. One line when the link goes
// down, with the caption and the reason; nothing while it stays down; one line when it
// comes back, naming the repeats. The meter shares the port and the polling frame with
// every serial instrument.
#include "../meter_rig.h"

#include <pane_lines.h>

#include <kuv/settings.h>

#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Keithley2182a.1");
constexpr DISPID kCaption = 210;
const QString kWho = QStringLiteral("Вольтметр стенда");
const QString kLost = kWho + QStringLiteral(": нет связи с прибором: ");
const QString kBack = kWho + QStringLiteral(": связь с прибором восстановлена");

class SerialLink : public MeterTest {
protected:
    SerialLink() : MeterTest(QStringLiteral("KuvKeithley2182a"), kProgId, {{1, 2}}) {}
    Rig named(int com) {
        Rig r = make(com);
        host.put(*r.block, kCaption, kWho);
        return r;
    }
    // The pane's lines about this component.
    QStringList ours() const { return pane.matching(kWho + QStringLiteral(": ")); }
    std::string shown() const { return pane.lines().join(QLatin1Char('\n')).toStdString(); }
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

struct Silence {
    const char* name;
    serialsim::Fault fault;
    const char* reason;
};

void PrintTo(const Silence& s, std::ostream* os) { *os << s.name; }

class SerialSilence : public SerialLink, public ::testing::WithParamInterface<Silence> {};

} // namespace

TEST_P(SerialSilence, OneLineWhileItLastsAndOneWhenTheInstrumentReadsAgain) {
    const Silence& c = GetParam();
    auto s = makeSim<sim::Keithley2182aSim>(53);
    Rig r = named(53);
    host.start();
    advance(*s.harness, r.sink, 2000);
    ASSERT_FALSE(r.sink->received.empty());
    EXPECT_TRUE(ours().isEmpty()) << shown();

    s.harness->setFault(c.fault);
    advance(*s.harness, r.sink, 6000);
    ASSERT_EQ(ours().size(), 1) << shown();
    EXPECT_EQ(ours()[0], kLost + QString::fromUtf8(c.reason));
    advance(*s.harness, r.sink, 6000);
    EXPECT_EQ(ours().size(), 1) << shown();

    s.harness->setFault(serialsim::Fault::None);
    r.sink->clear();
    advance(*s.harness, r.sink, 6000);
    ASSERT_EQ(ours().size(), 2) << shown();
    EXPECT_TRUE(ours()[1].startsWith(kBack + QStringLiteral(" (повторов: "))) << shown();
    EXPECT_FALSE(r.sink->received.empty());
    host.stop();
    advance(*s.harness, r.sink, 300, 0);
    EXPECT_EQ(ours().size(), 2) << shown();
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialSilence,
                         ::testing::Values(Silence{"Silent", serialsim::Fault::Silent, "нет ответа за 5000 мс"},
                                           Silence{"Garbled", serialsim::Fault::Garbled, "ответ не разобран"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLink, APortThatDoesNotOpenIsToldOnceWithTheSystemsReason) {
    const QString missing = QStringLiteral("/nonexistent/kuv-tty-57");
    Settings::instance().writeString(QStringLiteral("Kuv\\SerialPorts"), QStringLiteral("COM57"), missing);
    Rig r = named(57);
    host.start();
    ASSERT_EQ(ours().size(), 1) << shown();
    EXPECT_EQ(ours()[0], kLost + QStringLiteral("порт COM57 (%1) не открывается: %2")
                                     .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))));
    advanceBare(12000);   // the queries the closed port refuses add nothing
    host.stop();
    host.start();
    EXPECT_EQ(ours().size(), 1) << shown();
    host.stop();

    auto s = makeSim<sim::Keithley2182aSim>(57);
    host.start();
    advance(*s.harness, r.sink, 2000);
    ASSERT_EQ(ours().size(), 2) << shown();
    EXPECT_EQ(ours()[1], kBack + QStringLiteral(" (повторов: 1)"));
    EXPECT_FALSE(r.sink->received.empty());
    host.stop();
    advance(*s.harness, r.sink, 300, 0);
}

TEST_F(SerialLink, ALineThatHangsUpIsToldOnceAndItsReturnOnce) {
    auto s = makeSim<sim::Keithley2182aSim>(58);
    Rig r = named(58);
    host.start();
    advance(*s.harness, r.sink, 2000);
    ASSERT_FALSE(r.sink->received.empty());
    s.harness.reset();   // the other end goes: the line hangs up
    ASSERT_TRUE(pane.waitFor(QStringLiteral("обрыв линии"))) << shown();
    advanceBare(12000);   // no answer follows, and adds nothing
    ASSERT_EQ(ours().size(), 1) << shown();
    EXPECT_EQ(ours()[0], kLost + QStringLiteral("порт COM58 потерян (обрыв линии)"));
    host.stop();

    s = makeSim<sim::Keithley2182aSim>(58);
    r.sink->clear();
    host.start();
    advance(*s.harness, r.sink, 2000);
    ASSERT_EQ(ours().size(), 2) << shown();
    EXPECT_EQ(ours()[1], kBack);
    EXPECT_FALSE(r.sink->received.empty());
    host.stop();
    advance(*s.harness, r.sink, 300, 0);
}
