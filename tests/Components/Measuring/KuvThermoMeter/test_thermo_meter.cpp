// The resistance thermometer through the test host and the thermometer
// program: attach at run, the parameter list, Run(0), temperatures for the five
// types, the temperature channel the program makes and the block publishes,
// the service mode and the reset of stored channel numbers.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests the resistance thermometer block together with its program: the parameters sent, the
// temperature on the number output and the name and identifier of the temperature channel on the
// other. The served channels are constants whose ratio to the reference matches 100 °C for one
// type each, so the expected temperature is known beforehand. As reading the recorded calls
// empties them, the checks within a test depend on their order. The block learns of new channels
// only when the list is pushed again.
const QString kProgId = QStringLiteral("Kuv.ThermoMeter.1");
constexpr char kUnit[] = "KuvThermoMeter";
enum : DISPID { TYPE = 1, CORRECTION = 2, ACTIVATE = 3 };

// W = R(t) / R0 of each type at 100 °C.
constexpr double kW100[] = {1.0 + 3.9690e-3 * 100 - 5.841e-7 * 1e4, 1.0 + 3.9083e-3 * 100 - 5.775e-7 * 1e4, 1.428,
                            1.426, 1.617};

class ThermoMeter : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvThermoMeter"));
        // The reference is 0.1 and channel rt<t> is 0.1 times the ratio of type t, so their
        // quotient is that ratio. For type 1 it is 1 + 0.39083 - 0.005775 = 1.385055. The indexes
        // are ref 0 and rt0 to rt4 1 to 5.
        std::vector<flux::FluxChannelConfig> channels{
            meterChannel(QStringLiteral("ref"), 100, flux::makeConstant(0.1))};
        for (int t = 0; t < 5; ++t)
            channels.push_back(meterChannel(QStringLiteral("rt%1").arg(t), 100, flux::makeConstant(0.1 * kW100[t])));
        serve(channels);
        // Contact 4, the temperature, goes to probe input 2, and contact 5, the channel text, to
        // input 6.
        rig = meter(kProgId, {{4, 2}, {5, 6}});
        calls(kUnit);
    }
    Rig rig;
};

} // namespace

TEST_F(ThermoMeter, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Термометр термосопротивления"));
    const auto& c = announced(h(), h().create(kProgId, false));
    ASSERT_EQ(c.size(), 6u);
    // The two flags at the end of each row are compared as announced. The manage contact has an
    // empty name.
    const std::tuple<std::int32_t, const char*, std::int32_t, bool, bool> pins[] = {
        {1, "Канал 1", IN_POLYSIGNAL, false, false}, {2, "Канал 2", IN_POLYSIGNAL, false, false},
        {3, "Вкл/Выкл", IN_BOOL, true, false},      {4, "Число(Т)", OUT_SIGNAL, true, true},
        {5, "Канал", OUT_POLYSIGNAL, true, true},    {6, "", IN_MANAGE, false, false},
    };
    for (const auto& [n, name, type, f1, f2] : pins) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.at(n).name, QString::fromUtf8(name));
        EXPECT_EQ(c.at(n).contactType, type);
        EXPECT_EQ(c.at(n).flag1, f1);
        EXPECT_EQ(c.at(n).flag2, f2);
    }
    EXPECT_EQ(c.at(5).description, QStringLiteral("Виртуальный канал значений температуры"));
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 10);
    EXPECT_EQ(h().get(*rig.block, TYPE).toString(), QStringLiteral("Pt W = 1.391"));
}

TEST_F(ThermoMeter, RunAttachesSendsTheParametersAndRunsServiceModeRuns) {
    h().sendText(*rig.block, 1, QStringLiteral("rt1"));
    h().sendText(*rig.block, 2, QStringLiteral("ref"));
    put(*rig.block, TYPE, Variant(QStringLiteral("Pt W = 1.385")));
    put(*rig.block, CORRECTION, Variant(1.5f));
    EXPECT_TRUE(calls(kUnit).empty());
    h().start();
    // Parameter 0 is the measuring channel rt1 at index 2, 1 the reference at index 0, 2 the
    // position of the type in its list and 3 the correction.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 2", "1 0", "2 1", "3 1.5"}, true));

    put(*rig.block, TYPE, Variant(QStringLiteral("Cu W = 1.428")));
    EXPECT_TRUE(calls(kUnit).empty()) << "the type waits for the next parameter list";
    put(*rig.block, CORRECTION, Variant(-2.0f));
    // A changed correction sends all four parameters again, and the type set just before goes out
    // with them as 2.
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 2", "SetParam 1 0", "SetParam 2 2", "SetParam 3 -2"}));
    h().sendText(*rig.block, 2, QStringLiteral("rt4"));
    // A new reference does the same; rt4 has index 5.
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 2", "SetParam 1 5", "SetParam 2 2", "SetParam 3 -2"}));

    // SendMessage returns after the window has handled the message, so both Run calls are recorded
    // by the time of the check.
    SendMessage(rig.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    SendMessage(rig.block->wnd, WM_KUV_SERVICE_MODE, 0, 0);
    EXPECT_EQ(calls(kUnit), texts({"Run 1 1", "Run 0 0"}));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
}

TEST_F(ThermoMeter, StoredChannelNumbersOutsideTheListAreResetAtRunStart) {
    PropertyBag bag;
    // Saving first gives a complete bag, in which only the two channel numbers are then replaced.
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    bag.set(QStringLiteral("Порядковый номер канала измерений"), Variant(std::int32_t(6)));
    bag.set(QStringLiteral("Порядковый номер опорного канала"), Variant(std::int32_t(5)));
    ASSERT_EQ(persist(*rig.block)->Load(bag), S_OK);
    h().start();
    // With 6 channels the last index is 5. The stored 6 falls back to 0, while the reference
    // number 5 is just inside and stays.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 0", "1 5", "2 0", "3 0"}, true)) << "6 channels: 6 is none of them";
}

TEST_F(ThermoMeter, PassesOnTheTemperatureOfEachTypeWithItsCorrection) {
    h().sendText(*rig.block, 2, QStringLiteral("ref"));
    h().start();
    const char* types[] = {"Pt W = 1.391", "Pt W = 1.385", "Cu W = 1.428", "Cu W = 1.426", "Nc W = 1.617"};
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        // The type comes first because setting it sends nothing by itself. The channel text that
        // follows sends the full list and takes the type along.
        put(*rig.block, TYPE, Variant(QString::fromLatin1(types[t])));
        h().sendText(*rig.block, 1, QStringLiteral("rt%1").arg(t));
        put(*rig.block, CORRECTION, Variant(float(t) * 0.5f));
        rig.sink->clear();
        measureFor(0.5);
        const std::vector<float> got = floatsAt(*rig.sink, 2);
        ASSERT_FALSE(got.empty());
        // The correction is added to the temperature: type 4 with 2.0 has to read 102.
        EXPECT_NEAR(got.back(), 100.0f + float(t) * 0.5f, 0.01f);
    }
    h().sendLong(*rig.block, 3, 0);
    rig.sink->clear();
    measureFor(0.5);
    EXPECT_TRUE(floatsAt(*rig.sink, 2).empty()) << "switched off";
}

TEST_F(ThermoMeter, PublishesTheProgramsTemperatureChannel) {
    h().sendText(*rig.block, 2, QStringLiteral("ref"));
    put(*rig.block, TYPE, Variant(QStringLiteral("Pt W = 1.385")));
    h().start();
    measureFor(0.6);
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Темп. ref;"), 0, 0}}))
        << "no name selected: the list's first channel; not in the list yet: identifier 0";
    // The channel is on the server although the block announced identifier 0, as its own list was
    // pushed before the program made the channel.
    const std::int32_t made = servedChannelId(QStringLiteral("Темп. ref"));
    EXPECT_GT(made, 0) << "the program made its channel";

    rig.sink->clear();
    // The list now holds the channel made for ref but not yet the one for rt1, which the program
    // creates during the measuring below.
    h().pushServerChannels(*rig.block);
    h().sendText(*rig.block, 1, QStringLiteral("rt1"));
    measureFor(0.6);
    const std::int32_t id = servedChannelId(QStringLiteral("Темп. rt1"));
    EXPECT_GT(id, 0);
    // With the new channel in the list, the same name is sent again so that the block publishes
    // the identifier it can now find. The probe is not emptied in between and collects both
    // announcements.
    h().pushServerChannels(*rig.block);
    h().sendText(*rig.block, 1, QStringLiteral("rt1"));
    settle(600);
    const auto got = announcementsAt(*rig.sink, 6);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Announcement{QStringLiteral("Темп. rt1;"), 0, 0})) << "no match yet: the previous identifier";
    EXPECT_EQ(got[1], (Announcement{QStringLiteral("Темп. rt1;"), id, 0}));
    std::vector<float> samples(3);
    const std::int32_t index = meterServer().indexOf(QStringLiteral("Темп. rt1"));
    // Reads the three samples that end at the channel's own time; 0 means the read worked.
    ASSERT_EQ(meterServer().readData(index, 0, meterServer().channelTime(index), 3, samples.data()), 0);
    for (float v : samples) EXPECT_NEAR(v, 100.0f, 0.01f) << "the channel holds the temperatures";

    h().stop();
    EXPECT_LT(meterServer().indexOf(QStringLiteral("Темп. rt1")), 0) << "the detached program releases its channel";
}

TEST_F(ThermoMeter, TypeTextsAndAnEmptyListPublishTheBarePrefix) {
    // The order shows that an unknown text selects the first type and does not keep the one
    // before: the lower-case text follows 1.385 and the empty one follows 1.617, yet both read
    // back as 1.391.
    const std::pair<const char*, const char*> cases[] = {{"Pt W = 1.385", "Pt W = 1.385"},
                                                         {"pt w = 1.385", "Pt W = 1.391"},
                                                         {"Nc W = 1.617", "Nc W = 1.617"},
                                                         {"", "Pt W = 1.391"}};
    for (const auto& [set, get] : cases) {
        put(*rig.block, TYPE, Variant(QString::fromLatin1(set)));
        EXPECT_EQ(h().get(*rig.block, TYPE).toString(), QString::fromLatin1(get)) << set;
    }
    // This block is never pushed a channel list here, so there is no first channel to fall back on
    // and the name after the prefix stays empty.
    Rig bare = makeRig(h(), kProgId, {{5, 6}});
    h().start();
    settle(600);
    EXPECT_EQ(announcementsAt(*bare.sink, 6), (std::vector<Announcement>{{QStringLiteral("Темп. ;"), 0, 0}}));
}
