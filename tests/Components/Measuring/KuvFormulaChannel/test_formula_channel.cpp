// The formula channel: its parameters go to the host as event 160 (a second
// after creation all of them, later one per change) and through the host's
// bridge to the formula program; while running it announces the channel of its
// name once it is in the pushed list.
#include "../bridge_rig.h"

#include <Virtual.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.FormulaChannel.1");
constexpr DISPID kParamEvent = 160;
// The numbers run from 1 to 7, and each property is declared in event 160 under its own number
// less 1: ID_FORMULA is property 5 and parameter 4.
enum : DISPID { ID_NAME = 1, ID_UNIT, ID_MAX, ID_REFERENCE, ID_FORMULA, ID_MIN, ID_FREQUENCY };

class FormulaChannel : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFormulaChannel"));
        // Has to come before the component is created, so that its one-second delay is measured on
        // the stepped time and not on the real clock.
        setSteppedSteadyTime(true);
        formula = &host.create(kProgId);
        rig = withProbe(host, *formula, {{1, 6}});
    }
    // The stepped time is not part of the fixture and would outlast the test. Setting it back here
    // and not in the test bodies makes it happen also when an assertion ends a test early.
    void TearDown() override { setSteppedSteadyTime(false); }
    std::vector<Declared> declared() { return declaredBy(host, kParamEvent, formula); }
    // Moves the time on and then processes what is pending. Without the second call a timer that
    // has come due would not have acted by the time the test looks.
    static void step(unsigned ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    void push(const std::vector<TestHost::Channel>& list) { host.pushChannels(*formula, list); }

    TestHost host;
    TestHost::Component* formula = nullptr;
    Rig rig;
};

// Parameter number, number value and text. Name, unit and formula, parameters 0, 1 and 4, are
// texts and leave the number at 0; the other four are numbers with an empty text.
const std::vector<Declared> kDefaults = {{0, 0, QStringLiteral("Канал")}, {1, 0, QStringLiteral("мВ")}, {2, 1000, {}},
                                         {3, 0.001f, {}}, {4, 0, QStringLiteral("0")}, {5, 0.001f, {}},
                                         {6, 100, {}}};

} // namespace

TEST_F(FormulaChannel, DeclaresItsDefaultsASecondAfterCreation) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Канал формулы"));
    const auto& pins = announced(host, host.create(kProgId, false));
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал"));
    EXPECT_EQ(pins.at(1).contactType, OUT_POLYSIGNAL);
    EXPECT_EQ(host.get(*formula, DISPID_KUV_QUEUE).toInt(), 10);
    // One millisecond short of the delay nothing has gone out; the next step completes the second
    // and brings the seven parameters at once, in order.
    step(999);
    EXPECT_TRUE(declared().empty());
    step(1);
    EXPECT_EQ(declared(), kDefaults);
    host.clearEvents();
    // The delayed sending happens once and does not repeat.
    step(5000);
    EXPECT_TRUE(declared().empty());
}

TEST_F(FormulaChannel, EachSetterDeclaresOneParameter) {
    // Lets the delayed defaults go out first. The clearEvents in the loop then drops them, so that
    // each case sees the event of its own setter.
    step(1000);
    struct Case {
        DISPID property;
        Variant value;
        Declared event;
    };
    const std::vector<Case> cases = {
        {ID_NAME, Variant(QStringLiteral("Сумма")), {0, 0, QStringLiteral("Сумма")}},
        {ID_UNIT, Variant(QStringLiteral("Па")), {1, 0, QStringLiteral("Па")}},
        {ID_MAX, Variant(50.0f), {2, 50, {}}},
        {ID_REFERENCE, Variant(2e-5f), {3, 2e-5f, {}}},
        {ID_FORMULA, Variant(QStringLiteral("Вход А + Вход Б")), {4, 0, QStringLiteral("Вход А + Вход Б")}},
        {ID_MIN, Variant(-50.0f), {5, -50, {}}},
        {ID_FREQUENCY, Variant(500.0f), {6, 500, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.property);
        host.clearEvents();
        ASSERT_EQ(host.put(*formula, k.property, k.value), S_OK);
        EXPECT_EQ(declared(), std::vector<Declared>{k.event});
        // The value reads back just as it was put, also the small reference 2e-5, so nothing is
        // rounded or limited on the way.
        EXPECT_EQ(host.get(*formula, k.property), k.value);
    }
}

TEST_F(FormulaChannel, AnnouncesItsChannelOnceItIsInTheListWhileRunning) {
    // The trailing ";" is part of the test: the component looks for "Сумма" in the list and
    // announces "Сумма;" with one separator, not two.
    ASSERT_EQ(host.put(*formula, ID_NAME, Variant(QStringLiteral("Сумма;"))), S_OK);
    // Design mode: never.
    push({channel(QStringLiteral("Сумма"), 77)});
    step(3000);
    EXPECT_TRUE(rig.sink->received.empty());

    // This list replaces the one pushed at design. Were the old one kept, identifier 77 would be
    // found as soon as the run starts.
    push({channel(QStringLiteral("сумма"), 76), channel(QStringLiteral("Другой"), 5)});
    host.start();
    step(1000);
    step(1000);
    EXPECT_TRUE(rig.sink->received.empty());    // a name differing in case is another channel
    // The channel at the first place of the list, the name's ";" removed.
    push({channel(QStringLiteral("Сумма"), 77), channel(QStringLiteral("сумма"), 76)});
    step(1000);
    ASSERT_EQ(rig.sink->received.size(), 1u);
    EXPECT_EQ(rig.sink->received[0].text, QStringLiteral("Сумма;"));
    // The value is the identifier of the exact match, 77, not the 76 of the lower-case name next
    // to it.
    EXPECT_EQ(rig.sink->received[0].value, 77);
    EXPECT_EQ(rig.sink->received[0].type, VT_KUV_TEXT2);
    step(3000);
    EXPECT_EQ(rig.sink->received.size(), 1u);    // once per run
    // A new start allows the announcement again, and the list pushed earlier is still good for it.
    host.stop();
    host.start();
    step(1000);
    EXPECT_EQ(rig.sink->received.size(), 2u);
}

TEST_F(FormulaChannel, ParametersReachTheFormulaProgramThroughTheHost) {
    ProgramBridge programs;
    ASSERT_TRUE(programs.create());
    CDeviceUnits& bridge = programs.bridge;
    // The bridge must know the component's window before its events are forwarded.
    bridge.UpdateFormulaUnit(std::int32_t(formula->wnd), 0, 0);
    auto program = unit::UnitService::instance().program(QString::fromLatin1(unit::kFormulaUnit));
    ASSERT_TRUE(program);
    program->clearCalls();
    host.clearEvents();
    // Brings out the seven defaults, so together with the formula set next there are eight events
    // to forward.
    step(1000);
    ASSERT_EQ(host.put(*formula, ID_FORMULA, Variant(QStringLiteral("2*x"))), S_OK);
    programs.forward(host, kParamEvent, formula, &CDeviceUnits::OnFormulaParamChanged);
    // Record 0: parameter k is program parameter 10 + k; texts by SetParamString.
    EXPECT_EQ(program->params(QStringLiteral("SetParam")),
              (std::vector<std::pair<std::int32_t, double>>{{12, 1000.0}, {13, double(0.001f)}, {15, double(0.001f)},
                                                            {16, 100.0}}));
    // Index 14, the formula, comes twice: the default "0" and then "2*x". The events are passed on
    // one by one in their order, not merged to the last value.
    std::vector<std::pair<std::int32_t, QString>> texts;
    for (const unit::Call& c : program->calls(QStringLiteral("SetParamString"))) texts.emplace_back(c.index, c.text);
    EXPECT_EQ(texts, (std::vector<std::pair<std::int32_t, QString>>{{10, QStringLiteral("Канал")},
                                                                    {11, QStringLiteral("мВ")},
                                                                    {14, QStringLiteral("0")},
                                                                    {14, QStringLiteral("2*x")}}));
    // The bridge also keeps the texts in its own record, where the later formula has replaced the
    // default.
    EXPECT_EQ(bridge.formulas().at(0).text4, QStringLiteral("2*x"));
    bridge.UpdateFormulaUnit(std::int32_t(formula->wnd), 1, 0);
    bridge.Destroy();
}

TEST(FormulaText, ParsesAndEvaluatesOrSaysWhy) {
    struct Case {
        const char* text;
        double value;          // with [a] = 2, [b c] = 5, t = 0.5
        const char* error;     // the start of the reason; empty when it parses
    };
    // The minus binds weaker than the power, so -[a] ^ 2 is -(2 ^ 2) = -4, and powers group from
    // the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512. Error positions count from 1, and a missing value at
    // the end is reported just behind the text: "1 +" has three characters and fails at 4.
    const std::vector<Case> cases = {
        {"0", 0, ""},
        {"1 + 2 * 3", 7, ""},
        {"(1 + 2) * 3", 9, ""},
        {"-[a] ^ 2", -4, ""},
        {"2 ^ 3 ^ 2", 512, ""},
        {"[a] * 2 + [b c] / [a]", 6.5, ""},
        {"sqrt(16) + abs(-1) + t", 5.5, ""},
        {"1.5e1 - .5", 14.5, ""},
        {"", 0, "a value is missing at 1"},
        {"1 +", 0, "a value is missing at 4"},
        {"(1", 0, "\")\" is missing"},
        {"[a", 0, "\"]\" is missing"},
        {"[]", 0, "a channel name is missing"},
        {"foo(1)", 0, "unknown name \"foo\" at 1"},
        {"1 2", 0, "unexpected \"2\" at 3"},
        {"1 ; 2", 0, "unexpected \";\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        unit::Formula f;
        QString error;
        const bool ok = f.parse(QString::fromUtf8(k.text), &error);
        // An empty error text in the table means that the formula must parse.
        EXPECT_EQ(ok, *k.error == 0);
        if (!ok) {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(k.error))) << error.toStdString();
            // A formula that failed to parse can still be evaluated; it gives NaN and not a number
            // that might pass for a result.
            EXPECT_TRUE(std::isnan(f.evaluate({}, 0)));
            continue;
        }
        std::vector<double> values;
        // The values are handed over in the order of channels(), so they are built from that list
        // and not in the order of the table's comment.
        for (const QString& name : f.channels()) values.push_back(name == QStringLiteral("a") ? 2.0 : 5.0);
        EXPECT_DOUBLE_EQ(f.evaluate(values, 0.5), k.value);
    }
    // Deep nesting is refused, not a crash.
    unit::Formula deep;
    QString error;
    // The brackets are balanced, so depth is the sole reason to refuse this text. The row of minus
    // signs below shows that nesting without brackets is limited too.
    EXPECT_FALSE(deep.parse(QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')')), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("nested too deep")));
    EXPECT_FALSE(deep.parse(QString(100000, QLatin1Char('-')) + QStringLiteral("1"), &error));
}

// The formula program makes the channel of the component's name; once the host lists it, it is announced.
TEST_F(FormulaChannel, TheFormulaProgramMakesTheChannelThatIsThenAnnounced) {
    flux::FluxChannelConfig a;
    a.name = QStringLiteral("Вход А");
    a.frequency = 1000;
    a.source = flux::makeFunction([](double t) { return t; });
    flux::FluxServer& server = steppedFlux({a}, 5.0);

    ProgramBridge programs;
    ASSERT_TRUE(programs.create());
    CDeviceUnits& bridge = programs.bridge;
    bridge.UpdateFormulaUnit(std::int32_t(formula->wnd), 0, 0);
    host.clearEvents();
    step(1000);    // the defaults
    ASSERT_EQ(host.put(*formula, ID_NAME, Variant(QStringLiteral("Удвоенный"))), S_OK);
    // The channel name contains a space and is therefore written in square brackets.
    ASSERT_EQ(host.put(*formula, ID_FORMULA, Variant(QStringLiteral("[Вход А] * 2 + 1"))), S_OK);
    ASSERT_EQ(host.put(*formula, ID_FREQUENCY, Variant(50.0f)), S_OK);
    programs.forward(host, kParamEvent, formula, &CDeviceUnits::OnFormulaParamChanged);
    host.start();
    for (int i = 0; i < 5; ++i) runPrograms(0.2);
    const std::int32_t out = server.indexOf(QStringLiteral("Удвоенный"));
    ASSERT_GE(out, 0);
    // The output runs at the frequency set on the component, not at the input's 1000 Hz.
    EXPECT_EQ(server.channel(out)->config.frequency, 50.0);
    // At 50 Hz each sample is 2 t + 1 of its own instant.
    std::vector<float> y(20);
    const double end = server.channelTime(out);
    ASSERT_EQ(server.readData(out, 0, end, 20, y.data()), 0);
    // The last sample, j = 19, belongs to the end time, and each one before it lies 1/50 s
    // earlier; y[0] is thus 0.38 s before the end.
    for (int j = 0; j < 20; ++j) EXPECT_NEAR(y[std::size_t(j)], 2.0 * (end - (19 - j) / 50.0) + 1.0, 1e-3) << j;
    // The channel exists on the server and the component is running, but its own list has not been
    // pushed yet, so it has nothing to announce.
    EXPECT_TRUE(rig.sink->received.empty());
    host.pushServerChannels(*formula);
    step(1000);
    ASSERT_EQ(rig.sink->received.size(), 1u);
    EXPECT_EQ(rig.sink->received[0].text, QStringLiteral("Удвоенный;"));
    // The announcement carries the server's identifier for the channel, not its place in the list.
    EXPECT_EQ(rig.sink->received[0].value, server.channel(out)->config.id);
    host.stop();
    bridge.UpdateFormulaUnit(std::int32_t(formula->wnd), 1, 0);
    bridge.Destroy();
    server.setClock(flux::FluxClock::RealTime);
}
