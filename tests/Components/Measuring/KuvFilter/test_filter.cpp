// The filter channel: every setting goes to the host as event 155 (and from
// there, through the host's measuring-program bridge, to the filtering
// program), the input channel is chosen by name, the output channel's name goes
// out on contact 4.
#include "../bridge_rig.h"

#include <Virtual.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Filter.1");
constexpr DISPID kParamEvent = 155;
// The numbers run on from 1 to 11 in this order and are not the parameter numbers carried by event
// 155: ID_LPF_ON is property 2 but parameter 5, and ID_TYPE is property 6 but parameter 2. From
// ID_ENVELOPE_ON, 7, upwards the two agree.
enum : DISPID {
    ID_NAME = 1, ID_LPF_ON, ID_LPF, ID_HPF_ON, ID_HPF, ID_TYPE, ID_ENVELOPE_ON, ID_INTEGRATION, ID_RESONATOR_ON,
    ID_RESONATOR_FREQUENCY, ID_RESONATOR_DECREMENT
};

class FilterChannel : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFilter"));
        filter = &host.create(kProgId);
        // Contact 4, the output channel's name, is wired to the probe's contact 6, which is how
        // announcements() gets to see it.
        rig = withProbe(host, *filter, {{4, 6}});
        // Creation and wiring may already have caused events and messages; both records are
        // emptied so that a test starts from nothing.
        host.clearEvents();
        probe().clear();
    }
    Probe& probe() { return *rig.sink; }
    // The events 155 since the last clearEvents, each checked to carry the component's window.
    std::vector<Declared> declared() { return declaredBy(host, kParamEvent, filter); }
    // Returns the texts gathered since the probe was last cleared and does not clear them itself,
    // so a test that wants just the newest ones must call probe().clear() first.
    std::vector<QString> announcements() {
        std::vector<QString> out;
        for (const Received& r : probe().received) {
            EXPECT_EQ(r.type, VT_KUV_TEXT2);
            out.push_back(r.text);
        }
        return out;
    }
    // The places count from 0 while the identifiers are 5, 6, 7 and 0. As the two never coincide,
    // a test can tell which of them an event carries. The last channel has identifier 0 to show
    // that an unknown name is not taken for it.
    void pushList() {
        host.pushChannels(*filter, {channel(QStringLiteral("Вход А"), 5), channel(QStringLiteral("Вход Б"), 6),
                                    channel(QStringLiteral("Вход В"), 7), channel(QStringLiteral("Пусто"), 0)});
    }

    TestHost host;
    // Points at the component that SetUp creates in host. Tests create further components in the
    // same host and go on using this pointer, so later creations must leave it valid.
    TestHost::Component* filter = nullptr;
    Rig rig;
};

} // namespace

TEST_F(FilterChannel, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Фильтрация"));
    EXPECT_EQ(rec->miscStatus, 0x30191u);
    const auto& pins = announced(host, host.create(kProgId, false));
    // Four channel and signal contacts are in the table below; the fifth is the manager, checked
    // by its kind.
    ASSERT_EQ(pins.size(), 5u);
    const std::vector<std::pair<QString, std::int32_t>> expected = {{QStringLiteral("Канал"), IN_POLYSIGNAL},
                                                                    {QStringLiteral("Част. ФНЧ"), IN_SIGNAL},
                                                                    {QStringLiteral("Част. ФВЧ"), IN_SIGNAL},
                                                                    {QStringLiteral("Ф. канал"), OUT_POLYSIGNAL}};
    // The table counts from 0 and the contacts from 1, hence the added 1.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pins.at(std::int32_t(i) + 1).name, expected[i].first);
        EXPECT_EQ(pins.at(std::int32_t(i) + 1).contactType, expected[i].second);
    }
    EXPECT_EQ(pins.at(5).kind, CONTACT_MANAGER);
    EXPECT_EQ(host.get(*filter, DISPID_KUV_QUEUE).toInt(), 10);
    // The low- and high-pass members answer their old dispatch names too.
    DISPID id = 0;
    ASSERT_EQ(filter->dispatch()->GetIDsOfNames(QStringLiteral("AddFNCH"), &id), S_OK);
    EXPECT_EQ(id, ID_LPF_ON);
}

TEST_F(FilterChannel, EverySetterDeclaresItsParameter) {
    struct Case {
        DISPID property;
        Variant value;
        // The expected event as parameter number, number value and text; a text setting leaves the
        // number at 0, and a numeric one leaves the text empty.
        Declared event;
        Variant readBack;
    };
    // The third row gives a type name in the wrong case. It is not recognised, so the filter goes
    // to the linear type, value 0, and reads back "Линейный". The row before it sets another type,
    // so the fallback is a visible change and not just the starting state.
    const std::vector<Case> cases = {
        {ID_TYPE, Variant(QStringLiteral("Интегрирующий 2")), {2, 4, {}}, Variant(QStringLiteral("Интегрирующий 2"))},
        {ID_TYPE, Variant(QStringLiteral("Дифференцирующий 1")), {2, 1, {}}, Variant(QStringLiteral("Дифференцирующий 1"))},
        {ID_TYPE, Variant(QStringLiteral("интегрирующий 1")), {2, 0, {}}, Variant(QStringLiteral("Линейный"))},
        {ID_LPF_ON, Variant(true), {5, 1, {}}, Variant(true)},
        {ID_LPF, Variant(250.0f), {6, 250, {}}, Variant(250.0f)},
        {ID_HPF_ON, Variant(true), {3, 1, {}}, Variant(true)},
        {ID_HPF, Variant(12.5f), {4, 12.5f, {}}, Variant(12.5f)},
        {ID_ENVELOPE_ON, Variant(true), {7, 1, {}}, Variant(true)},
        {ID_INTEGRATION, Variant(40.0f), {8, 40, {}}, Variant(40.0f)},
        {ID_RESONATOR_ON, Variant(false), {9, 0, {}}, Variant(false)},
        {ID_RESONATOR_FREQUENCY, Variant(50.0f), {10, 50, {}}, Variant(50.0f)},
        {ID_RESONATOR_DECREMENT, Variant(0.25f), {11, 0.25f, {}}, Variant(0.25f)},
        {ID_NAME, Variant(QStringLiteral("Фильтр 1")), {0, 0, QStringLiteral("Фильтр 1")}, Variant(QStringLiteral("Фильтр 1"))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.property);
        // Cleared in each round, so that the comparison below also proves that a setter sends one
        // event and no second one.
        host.clearEvents();
        ASSERT_EQ(host.put(*filter, k.property, k.value), S_OK);
        EXPECT_EQ(declared(), std::vector<Declared>{k.event});
        EXPECT_EQ(host.get(*filter, k.property), k.readBack);
    }
    // The name setter also announces the output channel.
    EXPECT_EQ(announcements(), std::vector<QString>{QStringLiteral("Фильтр 1;")});
}

TEST_F(FilterChannel, TheInputChannelIsChosenByName) {
    // Gives the output channel a name to announce; the event and the announcement this causes are
    // cleared before the input is sent.
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("Ф"))), S_OK);
    // Before any channel list: only the announcement.
    host.clearEvents();
    probe().clear();
    host.sendText(*filter, 1, QStringLiteral("Вход Б;"));
    // The event needs the input's place in the channel list, and there is no list yet to look it
    // up in.
    EXPECT_TRUE(declared().empty());
    EXPECT_EQ(announcements(), std::vector<QString>{QStringLiteral("Ф;")});

    pushList();
    struct Case {
        const char* text;
        std::vector<Declared> events;
        std::vector<QString> sent;
    };
    // The event carries the channel's zero-based place in the list, not its identifier. "вход
    // в;Вход А" is cut at the first ";" and matched without regard to case, so it finds "Вход В"
    // at place 2, identifier 7. An empty name, also one that is empty once cut, declares nothing
    // but announces a bare ";", and an unknown name neither declares nor announces.
    const std::vector<Case> cases = {
        {"вход в;Вход А", {{1, 2, {}}}, {QStringLiteral("Ф;")}},
        {"Вход А", {{1, 0, {}}}, {QStringLiteral("Ф;")}},
        {"", {}, {QStringLiteral(";")}},
        {";;", {}, {QStringLiteral(";")}},
        {"Нет такого", {}, {}},     // selects nothing, also with an identifier-0 channel in the list
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        host.clearEvents();
        probe().clear();
        host.sendText(*filter, 1, QString::fromUtf8(k.text));
        EXPECT_EQ(declared(), k.events);
        EXPECT_EQ(announcements(), k.sent);
    }
}

TEST_F(FilterChannel, CutOffInputsDeclareTheirParameterOnly) {
    // Contact 2 stands for parameter 6 and contact 3 for parameter 4, the same parameters that the
    // ID_LPF and ID_HPF setters declare.
    host.sendFloat(*filter, 2, 250.0f);
    host.sendValue(*filter, 3, floatBits(30.0f), VT_KUV_LONG);    // the type is not looked at
    EXPECT_EQ(declared(), (std::vector<Declared>{{6, 250, {}}, {4, 30, {}}}));
    // A cut-off arriving on a contact changes the frequency but does not switch its stage on.
    EXPECT_EQ(host.get(*filter, ID_LPF_ON).toBool(), false);
    EXPECT_EQ(host.get(*filter, ID_LPF).toFloat(), 250.0f);
    EXPECT_EQ(host.get(*filter, ID_HPF).toFloat(), 30.0f);
}

TEST_F(FilterChannel, RunAndStopDeclareParametersZeroToEight) {
    // Gives parameter 10 a value of its own before the run. The start still declares just 0 to 8,
    // so the resonator's parameters 9 to 11 are not repeated by it; they go out when they are set.
    ASSERT_EQ(host.put(*filter, ID_RESONATOR_FREQUENCY, Variant(7.0f)), S_OK);
    host.clearEvents();
    host.start();
    std::vector<Declared> run = declared();
    // Asserted, not just expected, because the loop below indexes nine entries.
    ASSERT_EQ(run.size(), 9u);
    for (std::int32_t i = 0; i < 9; ++i) EXPECT_EQ(run[std::size_t(i)].param, i);
    host.clearEvents();
    host.stop();
    EXPECT_EQ(declared().size(), 9u);
}

TEST_F(FilterChannel, PersistsItsStagesButNotItsNameOrType) {
    ASSERT_EQ(host.put(*filter, ID_LPF_ON, Variant(true)), S_OK);
    ASSERT_EQ(host.put(*filter, ID_LPF, Variant(321.0f)), S_OK);
    ASSERT_EQ(host.put(*filter, ID_RESONATOR_DECREMENT, Variant(0.5f)), S_OK);
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("Не хранится"))), S_OK);
    ASSERT_EQ(host.put(*filter, ID_TYPE, Variant(QStringLiteral("Интегрирующий 1"))), S_OK);
    PropertyBag bag;
    ASSERT_EQ(persist(*filter)->Save(bag), S_OK);
    // Loads into a second component, so the values read below can have come from the bag alone and
    // not from what the first one still holds.
    TestHost::Component& other = host.create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_LPF_ON).toBool(), true);
    EXPECT_EQ(host.get(other, ID_LPF).toFloat(), 321.0f);
    EXPECT_EQ(host.get(other, ID_RESONATOR_DECREMENT).toFloat(), 0.5f);
    EXPECT_EQ(host.get(other, ID_HPF).toFloat(), 100.0f);   // the stored default
    // Name and type were set on the first component before saving, yet the second one shows the
    // empty name and the linear type: neither travels in the bag.
    EXPECT_EQ(host.get(other, ID_NAME).toString(), QString());
    EXPECT_EQ(host.get(other, ID_TYPE).toString(), QStringLiteral("Линейный"));
}

// The host's bridge takes the events to the filtering program, as the main program does.
TEST_F(FilterChannel, SettingsReachTheFilteringProgramThroughTheHost) {
    ProgramBridge programs;
    ASSERT_TRUE(programs.create());
    CDeviceUnits& bridge = programs.bridge;
    // Registers the filter with the bridge under its window, which is also what its events carry.
    // This has to come before the events are forwarded; the same call with 1 in the second place,
    // at the end, takes the filter out again.
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 0, 0);
    auto program = unit::UnitService::instance().program(QString::fromLatin1(unit::kFilterUnit));
    ASSERT_TRUE(program);
    // Drops the calls that registration made, so the lists compared below come from the forwarded
    // events.
    program->clearCalls();
    // Hands the recorded events to the bridge and then empties the record, so a further call would
    // not deliver the same events twice.
    auto forward = [&] {
        programs.forward(host, kParamEvent, filter, &CDeviceUnits::OnFilterParamChanged);
        host.clearEvents();
    };
    host.clearEvents();
    // The settings that follow declare parameters 2, 6, 10, 1 and 0 in that order, and they arrive
    // as program parameters 11, 15, 1013, 10 and 19. Parameters 1, 2 and 6 are shifted by 9; the
    // name and the resonator have places of their own, so one offset would not do for all of them.
    ASSERT_EQ(host.put(*filter, ID_TYPE, Variant(QStringLiteral("Дифференцирующий 2"))), S_OK);
    ASSERT_EQ(host.put(*filter, ID_LPF, Variant(250.0f)), S_OK);
    ASSERT_EQ(host.put(*filter, ID_RESONATOR_FREQUENCY, Variant(60.0f)), S_OK);
    // Has to come before the input is chosen, or the name would find no place to declare. "Вход В"
    // is at place 2, which gives the pair {10, 2.0}.
    pushList();
    host.sendText(*filter, 1, QStringLiteral("Вход В"));
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("ФНЧ 1"))), S_OK);
    forward();
    // Record 0: parameter k of the component is program parameter 10 + its place.
    EXPECT_EQ(program->params(QStringLiteral("SetParam")),
              (std::vector<std::pair<std::int32_t, double>>{{11, 2.0}, {15, 250.0}, {1013, 60.0}, {10, 2.0}}));
    const auto texts = program->calls(QStringLiteral("SetParamString"));
    // The name is a text and goes by SetParamString, so it is missing from the SetParam list
    // above.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].index, 19);
    EXPECT_EQ(texts[0].text, QStringLiteral("ФНЧ 1"));
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 1, 0);
    bridge.Destroy();
}

// The filtering program makes the channel of the filter's name from its input.
TEST_F(FilterChannel, TheFilteringProgramMakesTheFilteredChannel) {
    flux::FluxChannelConfig ramp;
    ramp.name = QStringLiteral("Вход А");
    ramp.unit = QStringLiteral("мм");
    ramp.frequency = 100;
    // A straight line suits both checks: its derivative is the constant 3, and a first-order
    // low-pass just shifts it in time.
    ramp.source = flux::makeFunction([](double t) { return 3.0 * t + 1.0; });
    flux::FluxServer& server = steppedFlux({ramp}, 10.0);

    ProgramBridge programs;
    ASSERT_TRUE(programs.create());
    CDeviceUnits& bridge = programs.bridge;
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 0, 0);
    auto forward = [&] {
        programs.forward(host, kParamEvent, filter, &CDeviceUnits::OnFilterParamChanged);
        host.clearEvents();
    };
    // Gives the filter the server's real channel list, so the place declared for "Вход А" is its
    // place there.
    host.pushServerChannels(*filter);
    host.clearEvents();
    host.sendText(*filter, 1, QStringLiteral("Вход А"));
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("Скорость А"))), S_OK);
    ASSERT_EQ(host.put(*filter, ID_TYPE, Variant(QStringLiteral("Дифференцирующий 1"))), S_OK);
    forward();
    // The stepped clock moves in these calls, so the program gets one second of input in two
    // portions; the seam between them must not disturb the derivative.
    runPrograms(0.5);
    runPrograms(0.5);
    const std::int32_t out = server.indexOf(QStringLiteral("Скорость А"));
    ASSERT_GE(out, 0);
    // The output takes over the input's frequency and also its unit, which stays "мм" even for a
    // derivative.
    EXPECT_EQ(server.channel(out)->config.frequency, 100.0);
    EXPECT_EQ(server.channel(out)->config.unit, QStringLiteral("мм"));
    // The derivative of 3 t + 1: 3 everywhere after the first sample.
    std::vector<float> y(40);
    // Forty samples at 100 Hz are the last 0.4 s, which keeps the first sample, where there is no
    // earlier value to subtract, out of the comparison.
    ASSERT_EQ(server.readData(out, 0, server.channelTime(out), 40, y.data()), 0);
    for (float v : y) EXPECT_NEAR(v, 3.0f, 1e-3f);
    // A low-pass of 1 Hz on the linear type lags the ramp by about 1 / (2 pi) s.
    ASSERT_EQ(host.put(*filter, ID_TYPE, Variant(QStringLiteral("Линейный"))), S_OK);
    ASSERT_EQ(host.put(*filter, ID_LPF, Variant(1.0f)), S_OK);
    ASSERT_EQ(host.put(*filter, ID_LPF_ON, Variant(true)), S_OK);
    forward();
    // Five seconds are about thirty time constants of a 1 Hz low-pass (1 / (2 pi) = 0.159 s), so
    // the change of type and stage has died away.
    for (int i = 0; i < 10; ++i) runPrograms(0.5);
    float last = 0;
    server.readData(out, 0, server.channelTime(out), 1, &last);
    const double t = server.channelTime(out);
    // With a slope of 3, a lag of 0.159 s puts the output about 0.48 below the ramp. That is far
    // more than the tolerance of 0.05, so an unfiltered ramp would fail here.
    EXPECT_NEAR(last, 3.0 * (t - 1.0 / (2 * 3.14159265)) + 1.0, 0.05);
    // The name changes the channel's name; the last filter's removal takes the channel away.
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("Сглаженный"))), S_OK);
    forward();
    runPrograms(0.1);
    EXPECT_GE(server.indexOf(QStringLiteral("Сглаженный")), 0);
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 1, 0);
    EXPECT_EQ(server.indexOf(QStringLiteral("Сглаженный")), -1);
    bridge.Destroy();
    // steppedFlux put the server on a stepped clock; this sets it running in real time again for
    // whatever uses it next.
    server.setClock(flux::FluxClock::RealTime);
}

// Each stage of the filtering program on a 10 Hz sine of amplitude 2: the amplitude that comes out.
TEST_F(FilterChannel, TheFilterStagesShapeASine) {
    flux::FluxChannelConfig sine;
    sine.name = QStringLiteral("Синус");
    sine.frequency = 1000;
    sine.source = flux::makeSine(10, 2);
    flux::FluxServer& server = steppedFlux({sine}, 1.0);

    ProgramBridge programs;
    ASSERT_TRUE(programs.create());
    CDeviceUnits& bridge = programs.bridge;
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 0, 0);
    host.pushServerChannels(*filter);
    host.sendText(*filter, 1, QStringLiteral("Синус"));
    // The name is set once for the whole test; each case changes the stages behind the same output
    // channel.
    ASSERT_EQ(host.put(*filter, ID_NAME, Variant(QStringLiteral("Выход"))), S_OK);

    struct Case {
        const char* what;
        QString type;
        bool hpf, envelope, resonator;
        float hpfFrequency, integrationMs, resonatorFrequency;
        double amplitude, tolerance;    // (max - min) / 2 of the last half second
    };
    const QString linear = QStringLiteral("Линейный");
    // The expected amplitudes follow from the 10 Hz sine of amplitude 2. A first-order high-pass
    // at 100 Hz passes 10 / sqrt(10² + 100²) = 0.0995 of it. One integration divides by 2 pi 10,
    // giving 0.032, and two derivatives multiply by its square, giving about 7896, with 2 %
    // allowed. The resonator keeps the sine at its own frequency and nearly removes it at 50 Hz.
    // The envelope is almost flat, hence amplitude 0.
    const std::vector<Case> cases = {
        {"linear", linear, false, false, false, 0, 0, 0, 2.0, 0.01},
        {"high-pass at 100 Hz", linear, true, false, false, 100, 0, 0, 2.0 * 0.0995, 0.01},
        {"single integral", QStringLiteral("Интегрирующий 1"), false, false, false, 0, 0, 0, 2.0 / (2 * 3.14159265 * 10),
         0.001},
        {"second derivative", QStringLiteral("Дифференцирующий 2"), false, false, false, 0, 0, 0,
         2.0 * std::pow(2 * 3.14159265 * 10, 2), 2 * 0.02 * std::pow(2 * 3.14159265 * 10, 2)},
        {"resonator on the sine", linear, false, false, true, 0, 0, 10, 2.0, 0.1},
        {"resonator five times higher", linear, false, false, true, 0, 0, 50, 0.0, 0.05},
        {"envelope over 200 ms", linear, false, true, false, 0, 200, 0, 0.0, 0.1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case sets the type, both switchable stages and the resonator anew, so nothing is
        // left over from the case before. The low-pass and the decrement are not touched and keep
        // their defaults.
        ASSERT_EQ(host.put(*filter, ID_TYPE, Variant(k.type)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_HPF, Variant(k.hpfFrequency)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_HPF_ON, Variant(k.hpf)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_INTEGRATION, Variant(k.integrationMs)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_ENVELOPE_ON, Variant(k.envelope)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_RESONATOR_FREQUENCY, Variant(k.resonatorFrequency)), S_OK);
        ASSERT_EQ(host.put(*filter, ID_RESONATOR_ON, Variant(k.resonator)), S_OK);
        programs.forward(host, kParamEvent, filter, &CDeviceUnits::OnFilterParamChanged);
        host.clearEvents();
        // Eight seconds let the stages settle after the switch, as the same output channel still
        // holds the previous case's signal.
        for (int i = 0; i < 16; ++i) runPrograms(0.5);
        const std::int32_t out = server.indexOf(QStringLiteral("Выход"));
        ASSERT_GE(out, 0);
        // 500 samples at 1000 Hz hold five full periods of the sine, so both the highest and the
        // lowest point are among them.
        std::vector<float> y(500);
        ASSERT_EQ(server.readData(out, 0, server.channelTime(out), 500, y.data()), 0);
        const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
        // Half the span ignores a constant offset, such as an integral may carry along.
        EXPECT_NEAR((*hi - *lo) / 2.0, k.amplitude, k.tolerance);
        // The envelope stands near the rectified sine's mean, 2 * 2 / pi.
        if (k.envelope) {
            // A flat output alone would also be met by a dead channel, so the level is checked as
            // well: 4 / pi is about 1.27.
            EXPECT_NEAR((*hi + *lo) / 2.0, 4.0 / 3.14159265, 0.05);
        }
    }
    bridge.UpdateFilterUnit(std::int32_t(filter->wnd), 1, 0);
    bridge.Destroy();
    server.setClock(flux::FluxClock::RealTime);
}
