// The input-channel generator through the test host: identity and contacts; the
// run-start set (number or device address); the input channel by name and its
// re-finding after a new channel list; gain and on/off by contact and property,
// contact values converted by their type; hosted mode (codes 56 to 58, nothing
// to the unit); the number menu; the channel report on contact 1; start and stop
// leave no unit attached; and the replayed channel read back from the data
// server as the gain times the input, sample by sample.
#include "../generator_rig.h"

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GeneratorInput.1");

enum : DISPID { KOEFFICIENT = 1, ACTIVATE = 2, NUMBER = 3, DEVICE_TYPE = 4, SERIAL_NUMBER = 5 };

bool noUnitBound() {
    for (const auto& p : units().programs(QString::fromLatin1(unit::dac::kDacUnit)))
        if (p->isBound()) return false;
    return true;
}

class InputGen : public GeneratorTest {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        registerComponentModule(QStringLiteral("KuvGeneratorInput"));
    }
    TestHost::Component& place() {
        gen = &h().create(kProgId);
        return *gen;
    }
    // The pushed list A, B, C (identifiers 11, 22, 33), or another order.
    void pushList(std::vector<TestHost::Channel> list = {{QStringLiteral("A"), 11}, {QStringLiteral("B"), 22},
                                                          {QStringLiteral("C"), 33}}) {
        h().pushChannels(*gen, list);
    }
    bool modified() { return h().get(*gen, DISPID_KUV_IDENTMODIFY).toInt() != 0; }
    TestHost::Component* gen = nullptr;
};

TEST_F(InputGen, IdentityContactsAndRegistration) {
    gen = &h().create(kProgId, false);
    const PinSpec pins[] = {
        {1, "Канал", "Выход - канал генератора", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true},
        {2, "Канал", "Входной канал", 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {3, "Коэфф.", "Коэффициент усиления/ослабления сигнала", 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {4, "Вкл/Выкл", "Включение генератора", 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, 0, false, false},
    };
    expectContacts(h(), *gen, pins);
    EXPECT_EQ(h().get(*gen, DISPID_KUV_CAPTION).toString(), QStringLiteral("Входной канал_1"));
    EXPECT_EQ(h().get(*gen, DISPID_KUV_QUEUE).toInt(), 5);
    EXPECT_EQ(h().get(*gen, DEVICE_TYPE).toString(), QString());
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(kProgId + QLatin1Char('\t'))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvGeneratorInput.so\tВходной канал\t1\t0"))) << listed.toStdString();
}

TEST_F(InputGen, RunStartSendsKindNumberChannelGainAndSwitchThenStopDetaches) {
    place();
    h().put(*gen, NUMBER, Variant(std::int32_t(1)));
    h().put(*gen, KOEFFICIENT, Variant(2.5f));
    ops();
    h().start();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Attach"), QStringLiteral("Run"), QStringLiteral("SetParam"),
                                           QStringLiteral("SetParam"), QStringLiteral("SetParam"),
                                           QStringLiteral("SetParam"), QStringLiteral("SetParam"),
                                           QStringLiteral("SetParam")}));
    h().stop();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    EXPECT_TRUE(noUnitBound());

    h().put(*gen, ACTIVATE, Variant(true));
    h().start();
    EXPECT_EQ(params(), seq("(0, 12) (126, 1) (43, 0) (44, 2.5) (256, 0) (255, 0)"));
    h().stop();
    // With a device type and a serial number the device's address selects the generator.
    h().put(*gen, DEVICE_TYPE, Variant(QStringLiteral("Kuv D22")));
    h().put(*gen, SERIAL_NUMBER, Variant(std::int32_t(5)));
    h().put(*gen, NUMBER, Variant(std::int32_t(2)));
    EXPECT_EQ(h().get(*gen, DEVICE_TYPE).toString(), QStringLiteral("Kuv D22"));
    h().put(*gen, DEVICE_TYPE, Variant(QStringLiteral("Kuv D99")));   // unknown: kept
    EXPECT_EQ(h().get(*gen, DEVICE_TYPE).toString(), QStringLiteral("Kuv D22"));
    params();
    h().start();
    EXPECT_EQ(params(), seq("(0, 12) (125, 331878) (43, 0) (44, 2.5) (256, 0) (255, 0)"));
    h().stop();
    EXPECT_TRUE(noUnitBound());
    // A unit that does not answer gets no parameters.
    units().refuse(QString::fromLatin1(unit::dac::kDacUnit));
    h().start();
    EXPECT_EQ(params(), std::vector<QString>{});
    h().stop();
}

TEST_F(InputGen, InputChannelByNameAndAfterANewChannelList) {
    place();
    pushList();
    h().start();
    params();
    struct Case {
        const char* text;
        const char* sends;
    };
    const Case cases[] = {
        {"B;", "(43, 1)"},
        {"c;A;", "(43, 2)"},     // the first name counts, ignoring case
        {"Нет такого;", ""},     // not in the list: nothing changes
        {"", ""},
    };
    for (const Case& c : cases) {
        h().sendText(*gen, 2, QString::fromUtf8(c.text));
        EXPECT_EQ(params(), seq(c.sends)) << c.text;
    }
    // A long on the channel contact is no name.
    h().sendLong(*gen, 2, 1);
    EXPECT_EQ(params(), std::vector<QString>{});
    // The list again with C elsewhere: its new position goes out; the same place sends nothing.
    pushList({{QStringLiteral("C"), 33}, {QStringLiteral("A"), 11}});
    EXPECT_EQ(params(), seq("(43, 0)"));
    pushList({{QStringLiteral("C"), 33}, {QStringLiteral("B"), 22}});
    EXPECT_EQ(params(), std::vector<QString>{});
    pushList({{QStringLiteral("A"), 11}});   // gone: the index stays
    EXPECT_EQ(params(), std::vector<QString>{});
    h().stop();
    // In design mode the index is kept and goes out with the next run start.
    pushList();
    h().sendText(*gen, 2, QStringLiteral("B;"));
    EXPECT_EQ(params(), std::vector<QString>{});
    h().start();
    EXPECT_EQ(params(), seq("(0, 12) (126, 0) (43, 1) (44, 0) (128, 0) (127, 0)"));
}

TEST_F(InputGen, GainAndSwitchByContactAndProperty) {
    place();
    h().start();
    params();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* sends;
    };
    const Step steps[] = {
        {"gain 0 -> 0", [&] { h().put(*gen, KOEFFICIENT, Variant(0.0f)); }, ""},
        {"gain put", [&] { h().put(*gen, KOEFFICIENT, Variant(2.0f)); }, "(44, 2)"},
        {"within 5e-5", [&] { h().put(*gen, KOEFFICIENT, Variant(2.00015f)); }, ""},
        {"float contact", [&] { h().sendFloat(*gen, 3, 0.5f); }, "(44, 0.5)"},
        {"long contact is its value", [&] { h().sendLong(*gen, 3, 3); }, "(44, 3)"},
        {"text contact", [&] { h().sendText(*gen, 3, QStringLiteral("1,5")); }, "(44, 1.5)"},
        {"no number", [&] { h().sendText(*gen, 3, QStringLiteral("x")); }, ""},
        {"not finite", [&] { h().sendFloat(*gen, 3, INFINITY); }, ""},
        {"switch on by contact", [&] { h().sendLong(*gen, 4, 1); }, "(256, 0) (255, 0)"},
        {"on again", [&] { h().sendLong(*gen, 4, 7); }, ""},
        {"off by a float 0", [&] { h().sendFloat(*gen, 4, 0.0f); }, "(128, 0) (127, 0)"},
        {"on by a float", [&] { h().sendFloat(*gen, 4, 0.5f); }, "(256, 0) (255, 0)"},
        {"off by property", [&] { h().put(*gen, ACTIVATE, Variant(false)); }, "(128, 0) (127, 0)"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(params(), seq(s.sends)) << s.what;
    }
    EXPECT_FLOAT_EQ(h().get(*gen, KOEFFICIENT).toFloat(), 1.5f);
    EXPECT_FALSE(h().get(*gen, ACTIVATE).toBool());
    // Puts mark the control modified, also when nothing changes; contact values do not.
    h().put(*gen, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    h().sendFloat(*gen, 3, 4.0f);
    EXPECT_FALSE(modified());
    h().put(*gen, KOEFFICIENT, Variant(4.0f));
    EXPECT_TRUE(modified());
    EXPECT_EQ(params(), seq("(44, 4)"));
    h().stop();
    // In design mode changes are kept and nothing goes out.
    h().sendFloat(*gen, 3, 6.0f);
    h().sendLong(*gen, 4, 1);
    EXPECT_EQ(params(), std::vector<QString>{});
    EXPECT_FLOAT_EQ(h().get(*gen, KOEFFICIENT).toFloat(), 6.0f);
}

TEST_F(InputGen, HostedModeSendsCodesAndLeavesTheUnitAlone) {
    place();
    Probe& super = h().createProbe();
    TestHost::Component& sc = h().componentOf(super);
    pushList();
    h().sendText(*gen, 2, QStringLiteral("C;"));
    h().put(*gen, KOEFFICIENT, Variant(0.75f));
    h().put(*gen, ACTIVATE, Variant(true));
    h().link(*gen, 1, sc, 13);
    Variant r;
    // Entering hosted mode: the re-send to the partner at contact 13.
    h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(std::int32_t(100)), Variant(1.0f), Variant(QString())});
    auto events = hostedEvents(*gen);
    ASSERT_EQ(events.size(), 3u);
    const std::int32_t target = std::int32_t(sc.wnd);
    const std::pair<std::int32_t, float> want[] = {{56, 2.0f}, {57, 0.75f}, {58, 1.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].target, target);
        EXPECT_EQ(events[i].code, want[i].first);
        EXPECT_FLOAT_EQ(events[i].value, want[i].second);
    }
    h().clearEvents();
    ops();
    // Run start sends nothing; changes go to the host target.
    h().start();
    h().put(*gen, KOEFFICIENT, Variant(3.0f));
    h().sendLong(*gen, 4, 0);
    h().sendText(*gen, 2, QStringLiteral("A;"));
    h().put(*gen, NUMBER, Variant(std::int32_t(4)));   // ignored while hosted
    events = hostedEvents(*gen);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, 57);
    EXPECT_FLOAT_EQ(events[0].value, 3.0f);
    EXPECT_EQ(events[1].code, 58);
    EXPECT_FLOAT_EQ(events[1].value, 0.0f);
    EXPECT_EQ(events[2].code, 56);
    EXPECT_FLOAT_EQ(events[2].value, 0.0f);
    EXPECT_EQ(h().get(*gen, NUMBER).toInt(), 0);
    h().stop();
    EXPECT_EQ(ops(), std::vector<QString>{});
    // Leaving hosted mode: the unit again at the next run start; other codes change nothing.
    h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(std::int32_t(57)), Variant(9.0f), Variant(QString())});
    h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(std::int32_t(100)), Variant(0.0f), Variant(QString())});
    h().clearEvents();
    h().start();
    EXPECT_EQ(params(), seq("(0, 12) (126, 0) (43, 0) (44, 3) (128, 0) (127, 0)"));
    EXPECT_TRUE(hostedEvents(*gen).empty());
    h().stop();
    // Hosted with no link to a contact 13: no target, no events.
    h().unlink(*gen, 1, sc, 13);
    h().clearEvents();
    h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(std::int32_t(100)), Variant(1.0f), Variant(QString())});
    h().put(*gen, KOEFFICIENT, Variant(5.0f));
    const auto untargeted = hostedEvents(*gen);
    ASSERT_EQ(untargeted.size(), 1u);
    EXPECT_EQ(untargeted[0].target, 0);
    (void)r;
}

TEST_F(InputGen, NumberMenu) {
    place();
    struct Case {
        std::int32_t count, number;
        std::size_t items;
        std::int32_t numberAfter;
    };
    const Case cases[] = {
        {4, 6, 4, 3},     // the number itself comes down to count - 1
        {4, 1, 4, 1},
        {0, 2, 0, 0},     // no generators: never below 0
        {70, 65, 60, 65}, // at most 60 items
    };
    for (const Case& c : cases) {
        flux::FluxServer::instance().setDacOutputCount(c.count);
        h().put(*gen, NUMBER, Variant(c.number));
        SCOPED_TRACE(testing::Message() << c.count);
        expectNumberMenu(openNumberMenu(gen->wnd).menu, c.items, QStringLiteral("Generator "), c.numberAfter);
        EXPECT_EQ(h().get(*gen, NUMBER).toInt(), c.numberAfter) << c.count;
    }
    // A choice sets the number and sends nothing, also while running.
    flux::FluxServer::instance().setDacOutputCount(4);
    h().start();
    params();
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 1002; });
    h().put(*gen, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    SendMessage(gen->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    processPending(5);
    EXPECT_EQ(h().get(*gen, NUMBER).toInt(), 1);
    EXPECT_EQ(params(), std::vector<QString>{});
    EXPECT_TRUE(modified());   // the choice is kept with the project
    // The service mode goes to the unit.
    ops();
    SendMessage(gen->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(ops(), std::vector<QString>{QStringLiteral("Run")});
    // While hosted there is no menu.
    h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(std::int32_t(100)), Variant(1.0f), Variant(QString())});
    clearPopupMenuLog();
    EXPECT_EQ(SendMessage(gen->wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
    EXPECT_TRUE(popupMenuLog().empty());
}

TEST_F(InputGen, ChannelReportOnContactOne) {
    place();
    Probe& probe = h().createProbe();
    h().link(*gen, 1, h().componentOf(probe), 2);
    h().pushChannels(*gen, {{QStringLiteral("A"), 11}, {QStringLiteral("Генератор 2"), 77}});
    h().put(*gen, NUMBER, Variant(std::int32_t(1)));
    h().put(*gen, ACTIVATE, Variant(true));
    h().start();   // the unit reports its channel once switched on
    processPending(5);
    const Received* got = probe.last(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->text, QStringLiteral("Генератор 2;"));
    EXPECT_EQ(got->type, VT_KUV_TEXT2);
    EXPECT_EQ(got->value, 77);
    h().stop();
    // A channel the list does not hold goes with no identifier.
    probe.clear();
    h().pushChannels(*gen, {{QStringLiteral("A"), 11}});
    h().start();
    processPending(5);
    got = probe.last(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->text, QStringLiteral("Генератор 2;"));
    EXPECT_EQ(got->value, 0);
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

TEST_F(InputGen, ReplaysTheInputChannelTimesTheGain) {
    flux::FluxConfig cfg;
    flux::FluxChannelConfig in;
    in.name = QStringLiteral("Вход");
    in.id = 501;
    in.frequency = unit::dac::kDacRate;
    in.source = flux::makeSine(50.0, 2.0, 30.0, 0.25);
    cfg.channels = {flux::FluxChannelConfig{QStringLiteral("Другой"), {}, 500}, in};
    flux::FluxServer& server = flux::FluxServer::instance();
    server.configure(cfg);
    server.setClock(flux::FluxClock::Stepped);
    place();
    h().pushServerChannels(*gen);
    h().sendText(*gen, 2, QStringLiteral("Вход;"));
    h().put(*gen, KOEFFICIENT, Variant(-1.5f));
    h().put(*gen, ACTIVATE, Variant(true));
    server.advance(0.1);
    h().start();
    EXPECT_EQ(params(), seq("(0, 12) (126, 0) (43, 1) (44, -1.5) (256, 0) (255, 0)"));
    server.advance(0.3);
    units().pollAll();
    const std::int32_t out = server.indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(out, 0);
    const std::int32_t n = 1000;
    const double end = server.channelTime(out);
    std::vector<float> got(n), input(n);
    ASSERT_EQ(server.readData(out, 0, end, n, got.data()), 0);
    ASSERT_EQ(server.readData(server.indexOf(QStringLiteral("Вход")), 0, end, n, input.data()), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        const double t = end - double(n - 1 - i) / unit::dac::kDacRate;
        const double want = -1.5 * (2.0 * std::sin(2 * M_PI * 50.0 * t + M_PI / 6) + 0.25);
        ASSERT_NEAR(got[std::size_t(i)], want, 1e-4) << i;
        ASSERT_NEAR(got[std::size_t(i)], -1.5 * input[std::size_t(i)], 1e-5) << i;
    }
    // Switched off: silence.
    h().put(*gen, ACTIVATE, Variant(false));
    server.advance(0.1);
    units().pollAll();
    ASSERT_EQ(server.readData(out, 0, server.channelTime(out), 200, got.data()), 0);
    for (std::int32_t i = 0; i < 200; ++i) ASSERT_EQ(got[std::size_t(i)], 0.0f) << i;
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

} // namespace
