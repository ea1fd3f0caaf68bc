// The selective voltmeter through the test host and the selective-voltmeter
// program of the unit service: attach at run, the parameter list, Run(0),
// results of the program's band RMS on the data server's channels, the channel
// choice by name, the on/off input and the persisted settings.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.VoltmeterSel.1");
constexpr char kUnit[] = "KuvVoltmeterSel";
enum : DISPID { AVERAGE_TIME = 1, AUTO_FREQUENCY = 2, FREQUENCY = 3, FREQUENCY_BAR = 4, ACTIVATE = 6 };

// Each test gets one voltmeter wired to a probe and a data server with two channels of known
// tones. calls() hands over what the unit received since it was last read, so every reading also
// sets the starting point for the next check.
class VoltmeterSel : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvVoltmeterSel"));
        // "mix": 1 V at 50 Hz and 0.5 V at 120 Hz; "tone": 2 V at 80 Hz.
        serve({meterChannel(QStringLiteral("mix"), 1000,
                            flux::makeSum({flux::makeSine(50, 1.0), flux::makeSine(120, 0.5)})),
               meterChannel(QStringLiteral("tone"), 1000, flux::makeSine(80, 2.0))});
        // The voltage output, contact 3, arrives at probe input 2, which is why the tests read
        // floatsAt() with 2.
        rig = meter(kProgId, {{3, 2}});
        // Reading and discarding the calls keeps those of the setup out of the first check.
        calls(kUnit);
    }
    Rig rig;
};

} // namespace

TEST_F(VoltmeterSel, RegistersWithItsContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Селективный вольтметр"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    const auto& c = announced(h(), h().create(kProgId, false));
    // The three pins of the table below plus the managing contact 4.
    ASSERT_EQ(c.size(), 4u);
    struct Pin {
        std::int32_t number;
        const char *name, *description;
        float x, y;
        std::int32_t kind, type, valueKind;
        bool f1, f2;
    };
    const Pin pins[] = {
        {1, "Канал", "Измерительный канал", 0, 1.0f / 3, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Вкл/Выкл", "Управление состоянием работы селективного вольтметра", 0, 2.0f / 3, CONTACT_INPUT, IN_BOOL, 0,
         false, false},
        {3, "Напр.", "Измеренные значения напряжения", 1, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.number);
        const AnnouncedContact& a = c.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name));
        EXPECT_EQ(a.description, QString::fromUtf8(p.description));
        EXPECT_FLOAT_EQ(a.x, p.x);
        EXPECT_FLOAT_EQ(a.y, p.y);
        EXPECT_EQ(a.kind, p.kind);
        EXPECT_EQ(a.contactType, p.type);
        EXPECT_EQ(a.valueKind, p.valueKind);
        EXPECT_EQ(a.flag1, p.f1);
        EXPECT_EQ(a.flag2, p.f2);
    }
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 15);
    EXPECT_EQ(h().get(*rig.block, AVERAGE_TIME).toString(), QStringLiteral("1 сек")) << "the stored default";
    EXPECT_FALSE(h().get(*rig.block, AUTO_FREQUENCY).toBool());
    EXPECT_EQ(h().get(*rig.block, FREQUENCY).toFloat(), 0.0f);
    EXPECT_TRUE(h().get(*rig.block, ACTIVATE).toBool());
    // The unit's window is a child with id 1001 and appears only with a run, as the next test
    // shows.
    EXPECT_EQ(GetDlgItem(rig.block->wnd, 1001), HWND(0)) << "no unit before the first run";
}

TEST_F(VoltmeterSel, RunAttachesSendsTheParametersAndRunsStopDetaches) {
    put(*rig.block, FREQUENCY, Variant(50.0f));
    put(*rig.block, FREQUENCY_BAR, Variant(10.0f));
    EXPECT_TRUE(calls(kUnit).empty()) << "before the first run nothing is sent";
    h().sendText(*rig.block, 1, QStringLiteral("TONE;mix"));   // names ignore case
    EXPECT_TRUE(calls(kUnit).empty());

    h().start();
    // The start sends everything set so far: "0 1" is the channel "tone" at index 1, "1 1" the
    // default average of 1 second, "2 0" manual frequency, then 50 Hz and the band of 10.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "1 1", "2 0", "3 50", "4 10"}, true));
    EXPECT_NE(GetDlgItem(rig.block->wnd, 1001), HWND(0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(rig.block->wnd, 1001)));

    struct Change {
        DISPID id;
        Variant value;
        std::initializer_list<const char*> params;
    };
    // The rows build on each other, so their order matters. A change of one measuring setting
    // sends all five parameters again, with true going out as -1, while switching off sends the
    // unit nothing.
    const Change changes[] = {
        {AVERAGE_TIME, Variant(QStringLiteral("10 сек")), {"0 1", "1 2", "2 0", "3 50", "4 10"}},
        {AUTO_FREQUENCY, Variant(true), {"0 1", "1 2", "2 -1", "3 50", "4 10"}},
        {FREQUENCY, Variant(120.0f), {"0 1", "1 2", "2 -1", "3 120", "4 10"}},
        {FREQUENCY_BAR, Variant(4.0f), {"0 1", "1 2", "2 -1", "3 120", "4 4"}},
        {ACTIVATE, Variant(false), {}},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.id);
        put(*rig.block, k.id, k.value);
        std::vector<QString> want;
        for (const char* p : k.params) want.push_back(QStringLiteral("SetParam %1").arg(QString::fromLatin1(p)));
        EXPECT_EQ(calls(kUnit), want);
    }
    h().sendText(*rig.block, 1, QStringLiteral("mix"));
    // "mix" is the first channel of the list, hence index 0.
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 0", "SetParam 1 2", "SetParam 2 -1", "SetParam 3 120", "SetParam 4 4"}));

    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    h().sendText(*rig.block, 1, QStringLiteral("tone"));
    EXPECT_TRUE(calls(kUnit).empty()) << "a channel is sent only while running";
    put(*rig.block, FREQUENCY, Variant(60.0f));
    EXPECT_EQ(calls(kUnit).size(), 5u) << "the detached unit still receives the settings";

    h().start();
    // The "0 1" shows that the channel named while stopped was kept and goes out with this start,
    // together with the 60 Hz set meanwhile.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "1 2", "2 -1", "3 60", "4 4"}, true)) << "one unit, again";
}

TEST_F(VoltmeterSel, PassesOnTheBandRmsTheProgramMeasures) {
    struct Case {
        const char* channel;
        bool automatic;
        float frequency, band;
        float rms;
    };
    // A sine of amplitude A has an RMS of A divided by the root of 2, so 1 V gives 0.707 and 0.5 V
    // gives 0.354. Around 85 Hz a band 80 Hz wide spans 45 to 125 Hz and holds both tones; their
    // squares add up, 0.5 + 0.125 = 0.625, and the root is 0.791. A band of 0 still measures the
    // tone at its frequency.
    const Case cases[] = {
        {"mix", false, 50, 10, 1.0f / std::sqrt(2.0f)},
        {"mix", false, 120, 0, 0.5f / std::sqrt(2.0f)},
        {"mix", false, 85, 80, std::sqrt(0.5f + 0.125f)},   // both within the band
        {"mix", false, 300, 20, 0.0f},
        {"tone", true, 0, 6, 2.0f / std::sqrt(2.0f)},      // the frequency found by the program
    };
    h().start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.channel + std::to_string(k.frequency));
        h().sendText(*rig.block, 1, QString::fromLatin1(k.channel));
        put(*rig.block, AUTO_FREQUENCY, Variant(k.automatic));
        put(*rig.block, FREQUENCY, Variant(k.frequency));
        put(*rig.block, FREQUENCY_BAR, Variant(k.band));
        rig.sink->clear();
        measureFor(2.0);
        const std::vector<float> got = floatsAt(*rig.sink, 2);
        // Only the last value is compared, but there must be one, since back() on an empty vector
        // is undefined.
        ASSERT_GE(got.size(), 1u);
        EXPECT_NEAR(got.back(), k.rms, 2e-3);
    }
    EXPECT_EQ(rig.sink->received.back().text, helpOf(h(), *rig.block)) << "sent with the help string";
}

TEST_F(VoltmeterSel, AChannelIsSelectedByNameAndAnEmptyTextMutes) {
    h().start();
    // The calls of the start are dropped so that the next check sees only what the channel text
    // causes.
    calls(kUnit);
    h().sendText(*rig.block, 1, QStringLiteral("nosuch"));
    EXPECT_TRUE(calls(kUnit).empty()) << "an unknown name selects nothing";
    measureFor(1.5);
    EXPECT_TRUE(rig.sink->received.empty()) << "no channel name yet: results are held back";

    h().sendText(*rig.block, 1, QStringLiteral("mix"));
    EXPECT_EQ(calls(kUnit).front(), QStringLiteral("SetParam 0 0"));
    measureFor(1.5);
    EXPECT_FALSE(rig.sink->received.empty());

    rig.sink->clear();
    h().sendText(*rig.block, 1, QString());
    // The zero is there before any measuring time passes, so it comes from the text itself and not
    // from a result.
    EXPECT_EQ(floatsAt(*rig.sink, 2), std::vector<float>{0.0f}) << "an empty text sends 0.0 once";
    measureFor(2.5);
    EXPECT_EQ(floatsAt(*rig.sink, 2).size(), 1u) << "and mutes the results";

    h().sendText(*rig.block, 1, QStringLiteral("mix"));
    h().sendLong(*rig.block, 2, 0);
    // Cleared after the switch-off, so only what arrives while switched off counts.
    rig.sink->clear();
    // Silence is checked over 2.5 seconds, longer than the 1.5 in which a working voltmeter
    // delivers a result.
    measureFor(2.5);
    EXPECT_TRUE(rig.sink->received.empty()) << "switched off";
    h().sendLong(*rig.block, 2, 1);
    measureFor(1.5);
    EXPECT_FALSE(rig.sink->received.empty()) << "switched on again";
}

TEST_F(VoltmeterSel, TakesOneValueOfTheUnitsStateAndDropsFailedReads) {
    h().sendText(*rig.block, 1, QStringLiteral("mix"));
    h().start();
    // The program is fetched after the start because the unit does not exist before the first run.
    auto p = program<unit::Program>(kUnit);
    ASSERT_TRUE(p);
    rig.sink->clear();
    // Six values are published and only the first, 4.5, may reach the output.
    p->publishState({6, {4.5f, 1, 2, 3, 4, 5}, 0});
    processPending(5);
    EXPECT_EQ(floatsAt(*rig.sink, 2), std::vector<float>{4.5f}) << "room for one value only";
    p->loseConnection();
    p->publishState({1, {7.0f}, 0});
    processPending(5);
    // The count stays at the one value from before, so the 7.0 published after the lost connection
    // never arrived.
    EXPECT_EQ(floatsAt(*rig.sink, 2).size(), 1u) << "a GetState that fails is ignored";
}

TEST_F(VoltmeterSel, AverageTimeTextsAndPersistedSettings) {
    struct Case {
        const char* set;
        const char* get;
    };
    // The number may stand behind other text, as in "x10 ", and the unit may be left out. A text
    // that matches nothing selects 1 second instead of keeping the previous choice: "2 min" comes
    // right after "10 сек".
    const Case cases[] = {{"0.1 сек", "0.1 сек"}, {"1 сек", "1 сек"}, {"10 сек", "10 сек"},
                          {"2 min", "1 сек"},     {"x10 ", "10 сек"}, {"0.1 ", "0.1 сек"}, {"5 сек", "1 сек"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        put(*rig.block, AVERAGE_TIME, Variant(QString::fromUtf8(k.set)));
        EXPECT_EQ(h().get(*rig.block, AVERAGE_TIME).toString(), QString::fromUtf8(k.get));
    }
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("10 сек")));
    put(*rig.block, AUTO_FREQUENCY, Variant(true));
    put(*rig.block, FREQUENCY, Variant(42.5f));
    put(*rig.block, FREQUENCY_BAR, Variant(3.0f));
    put(*rig.block, ACTIVATE, Variant(false));
    h().sendText(*rig.block, 1, QStringLiteral("tone"));
    PropertyBag bag;
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    // The average is stored as its index, 2 for 10 seconds, and the switches as -1 or 0. The
    // channel is stored both as index 1 and by name.
    const std::pair<const char*, Variant> stored[] = {
        {"Усреднение", Variant(std::int32_t(2))},       {"Канал измерений", Variant(std::int32_t(1))},
        {"Ручной или автоматический выбор частоты", Variant(std::int32_t(-1))},
        {"Частота", Variant(42.5f)},                    {"Полоса", Variant(3.0f)},
        {"Состояние", Variant(std::int32_t(0))},        {"Имя канала", Variant(QStringLiteral("tone"))},
    };
    for (const auto& [name, value] : stored) {
        SCOPED_TRACE(name);
        const Variant* v = bag.find(QString::fromUtf8(name));
        ASSERT_TRUE(v);
        // Values are compared as text, so a difference in the stored type alone would not show
        // here.
        EXPECT_EQ(v->toString(), value.toString());
    }
    // A fresh voltmeter starts with 1 second, 0 Hz and switched on, so the values read below can
    // only come from the bag.
    TestHost::Component& other = h().create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(h().get(other, AVERAGE_TIME).toString(), QStringLiteral("10 сек"));
    EXPECT_EQ(h().get(other, FREQUENCY).toFloat(), 42.5f);
    EXPECT_FALSE(h().get(other, ACTIVATE).toBool());
}
