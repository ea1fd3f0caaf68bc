// The thermocouple thermometer through the test host and the thermocouple
// program: attach at run, the parameter list, Run(0), the service mode,
// temperatures with and without the cold junction, the temperature channel
// announced every 500 ms, muting and the persisted settings.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.TCouple.1");
constexpr char kUnit[] = "KuvTCouple";
enum : DISPID { TYPE = 1, COMPENSATOR = 2, ACTIVATE = 3 };

// Each test gets one block whose temperature (contact 4) arrives at probe contact 2 and whose
// output channel (contact 5) arrives at probe contact 6. The tests compare what the block tells
// the program and what comes back. The order of the served channels matters, because the block
// passes them to the program by position: tc 0, cj 1, tcV 2, tcU 3, tcK 4.
class TCouple : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvTCouple"));
        // Voltages from the published reference tables (reference junction at 0 °C).
        serve({meterChannel(QStringLiteral("tc"), 100, flux::makeConstant(4.096), QStringLiteral("мВ")),
               meterChannel(QStringLiteral("cj"), 10, flux::makeConstant(20.0), QStringLiteral("°C")),
               meterChannel(QStringLiteral("tcV"), 100, flux::makeConstant(0.005269)),
               meterChannel(QStringLiteral("tcU"), 100, flux::makeConstant(10395), QStringLiteral("мкВ")),
               meterChannel(QStringLiteral("tcK"), 100, flux::makeConstant(19.846), QStringLiteral("мВ"))});
        rig = meter(kProgId, {{4, 2}, {5, 6}});
        // Reading the calls also uses them up, so this drops whatever SetUp caused and each test
        // starts with an empty list.
        calls(kUnit);
    }
    Rig rig;
};

} // namespace

TEST_F(TCouple, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Термометр термопары"));
    const auto& c = announced(h(), h().create(kProgId, false));
    ASSERT_EQ(c.size(), 6u);
    const std::tuple<std::int32_t, const char*, std::int32_t, std::int32_t> pins[] = {
        {1, "Канал", IN_POLYSIGNAL, 5}, {2, "КХС", IN_POLYSIGNAL, 5},      {3, "Вкл/Выкл", IN_BOOL, 0},
        {4, "Число(T)", OUT_SIGNAL, 1}, {5, "Канал", OUT_POLYSIGNAL, 5},
    };
    // The table covers the five data contacts; the sixth, the manager contact, is checked
    // separately below.
    for (const auto& [n, name, type, valueKind] : pins) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.at(n).name, QString::fromUtf8(name));
        EXPECT_EQ(c.at(n).contactType, type);
        EXPECT_EQ(c.at(n).valueKind, valueKind);
    }
    EXPECT_EQ(c.at(2).description, QStringLiteral("Канал компенсатора холодного спая"));
    EXPECT_EQ(c.at(6).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 10);
    EXPECT_EQ(h().get(*rig.block, TYPE).toString(), QStringLiteral("R-ТПП (13%родий/платина)"));
    EXPECT_FALSE(h().get(*rig.block, COMPENSATOR).toBool());
    EXPECT_TRUE(h().get(*rig.block, ACTIVATE).toBool());
}

TEST_F(TCouple, RunAttachesSendsTheParametersAndRuns) {
    h().sendText(*rig.block, 1, QStringLiteral("tcV"));
    h().sendText(*rig.block, 2, QStringLiteral("cj"));
    // Channel names chosen before a run are only remembered; the program hears of them at the
    // start.
    EXPECT_TRUE(calls(kUnit).empty());
    h().start();
    // Parameter 0 is the position of the measuring channel, 1 that of the cold junction channel, 2
    // the thermocouple type and 3 the compensation flag. Here tcV gives 2 and cj gives 1.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 2", "1 1", "2 0", "3 0"}, true));
    struct Change {
        DISPID id;
        Variant value;
        const char* type;
        const char* compensator;
        const char* reads;
    };
    // The rows build on each other, so the flag set in the second row stays -1 in the later ones.
    // The third row shows that type names are matched with case: the lower-case spelling is
    // unknown and falls back to type 0, the R couple.
    const Change changes[] = {
        {TYPE, Variant(QStringLiteral("K-ТХА (хромель/алюмель)")), "2 6", "3 0", "K-ТХА (хромель/алюмель)"},
        {COMPENSATOR, Variant(true), "2 6", "3 -1", nullptr},
        {TYPE, Variant(QStringLiteral("k-тха (хромель/алюмель)")), "2 0", "3 -1", "R-ТПП (13%родий/платина)"},
        {TYPE, Variant(QStringLiteral("L-ТХК (хромель/копель)")), "2 9", "3 -1", "L-ТХК (хромель/копель)"},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.type);
        put(*rig.block, k.id, k.value);
        // Any one change sends the whole list of four parameters again, in the same order.
        EXPECT_EQ(calls(kUnit), (std::vector<QString>{QStringLiteral("SetParam 0 2"), QStringLiteral("SetParam 1 1"),
                                                      QStringLiteral("SetParam %1").arg(QString::fromLatin1(k.type)),
                                                      QStringLiteral("SetParam %1").arg(QString::fromLatin1(k.compensator))}));
        if (k.reads) EXPECT_EQ(h().get(*rig.block, TYPE).toString(), QString::fromUtf8(k.reads));
    }
    put(*rig.block, ACTIVATE, Variant(false));
    // Clearing ACTIVATE during the run makes no call to the program by itself.
    EXPECT_TRUE(calls(kUnit).empty());
    h().sendText(*rig.block, 2, QStringLiteral("tc"));
    // Naming tc as the cold junction changes parameter 1 to position 0; type 9 and the flag are
    // repeated as they stand.
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 2", "SetParam 1 0", "SetParam 2 9", "SetParam 3 -1"}));
    SendMessage(rig.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    SendMessage(rig.block->wnd, WM_KUV_SERVICE_MODE, 0, 0);
    // Entering and leaving the service mode cause one Run call each and no new parameters.
    EXPECT_EQ(calls(kUnit), texts({"Run 1 1", "Run 0 0"}));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
}

TEST_F(TCouple, PassesOnTheTemperatureTheProgramComputes) {
    struct Case {
        const char* channel;
        const char* type;
        bool compensated;
        float temperature;
    };
    // The voltages reach the program in different units: mV, µV, and for tcV no stated unit, where
    // 0.005269 is taken as volts. With compensation the channel holds the table voltage less that
    // of the cold junction at 20 °C: 20.644 - 0.798 = 19.846 mV, and 10.506 - 0.111 = 10.395 mV,
    // served as 10395 µV.
    const Case cases[] = {
        {"tc", "K-ТХА (хромель/алюмель)", false, 100.0f},        // K 100 °C: 4.096 mV
        {"tcK", "K-ТХА (хромель/алюмель)", true, 500.0f},        // 20.644 - 0.798 (K 20 °C) mV
        {"tcV", "J-ТЖК (железо/контантан)", false, 100.0f},      // J 100 °C: 5.269 mV
        {"tcU", "R-ТПП (13%родий/платина)", true, 1000.0f},      // 10.506 - 0.111 (R 20 °C) mV
    };
    h().sendText(*rig.block, 2, QStringLiteral("cj"));
    h().start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.channel);
        h().sendText(*rig.block, 1, QString::fromLatin1(k.channel));
        put(*rig.block, TYPE, Variant(QString::fromUtf8(k.type)));
        // The flag is set in every row, since the block keeps the value from the row before.
        put(*rig.block, COMPENSATOR, Variant(k.compensated));
        rig.sink->clear();
        measureFor(0.5);
        const std::vector<float> got = floatsAt(*rig.sink, 2);
        ASSERT_FALSE(got.empty());
        // Only the last value is compared, so readings taken before the new settings took hold do
        // not matter.
        EXPECT_NEAR(got.back(), k.temperature, 0.15f) << "half a table microvolt";
    }
    // Contact 3 mutes the output during the run; a 1 brings it back with the settings unchanged.
    h().sendLong(*rig.block, 3, 0);
    rig.sink->clear();
    measureFor(0.5);
    EXPECT_TRUE(floatsAt(*rig.sink, 2).empty()) << "switched off";
    h().sendLong(*rig.block, 3, 1);
    h().sendText(*rig.block, 1, QStringLiteral("nosuch"));
    measureFor(0.3);
    // The last row's channel and type are still in force, hence 1000 °C again.
    EXPECT_NEAR(floatsAt(*rig.sink, 2).back(), 1000.0f, 0.15f) << "an unknown name changes nothing";
    rig.sink->clear();
    h().sendText(*rig.block, 1, QString());
    // The zero arrives at once, without any measuring time in between.
    EXPECT_EQ(floatsAt(*rig.sink, 2).front(), 0.0f) << "an empty text sets the output to 0";
}

TEST_F(TCouple, TheTemperatureChannelIsAnnouncedEvery500Ms) {
    h().sendText(*rig.block, 1, QStringLiteral("tc"));
    // Value events are switched on for the event check further down.
    h().valueEvents(*rig.block, true);
    h().start();
    measureFor(0.3);
    EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty());
    // 0.3 s and 250 ms make 550 ms, just past the first 500 ms period, so exactly one announcement
    // is due.
    settle(250);
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Темп. tc;"), 0, 5}}))
        << "not in the list yet: identifier 0, as type 5";
    // The server knows the channel without the closing semicolon that the announcement carries.
    const std::int32_t index = meterServer().indexOf(QStringLiteral("Темп. tc"));
    ASSERT_GE(index, 0) << "the program made its channel";
    const std::int32_t id = meterServer().channel(index)->config.id;
    // The block learns the new channel's identifier from this list; until it is pushed, it
    // announces 0.
    h().pushServerChannels(*rig.block);
    rig.sink->clear();
    h().clearEvents();
    // One more second covers two periods, so the same announcement comes twice.
    settle(1000);
    EXPECT_EQ(announcementsAt(*rig.sink, 6),
              (std::vector<Announcement>{{QStringLiteral("Темп. tc;"), id, 5}, {QStringLiteral("Темп. tc;"), id, 5}}));
    const auto texts = h().eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, rig.block);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back()->args[2].toString(), QStringLiteral("Темп. tc;"));

    h().stop();
    // A fresh list is pushed after the stop, so that the block sees the temperature channel is no
    // longer there.
    h().pushServerChannels(*rig.block);
    rig.sink->clear();
    settle(500);
    EXPECT_EQ(announcementsAt(*rig.sink, 6).size(), 1u) << "after the first run the announcement goes on";
    EXPECT_EQ(announcementsAt(*rig.sink, 6)[0].value, 0) << "the channel released and gone from the list: identifier 0";
}

TEST_F(TCouple, SettingsArePersistedUnderTheirNames) {
    h().sendText(*rig.block, 1, QStringLiteral("tcU"));
    h().sendText(*rig.block, 2, QStringLiteral("cj"));
    put(*rig.block, COMPENSATOR, Variant(true));
    put(*rig.block, ACTIVATE, Variant(false));
    // A type other than the default is chosen, so its absence from the bag cannot be put down to
    // an unchanged value.
    put(*rig.block, TYPE, Variant(QStringLiteral("N-ТНН (нихросил/нисил)")));
    PropertyBag bag;
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    // Channels are saved by position in the server's list, counted from 0, and the measuring
    // channel by name as well.
    EXPECT_EQ(bag.find(QStringLiteral("Номер измерительного канала"))->toInt(), 3);
    EXPECT_EQ(bag.find(QStringLiteral("Номер канала компенсатора"))->toInt(), 1);
    EXPECT_TRUE(bag.find(QStringLiteral("Поправка от ТП ХС"))->toBool());
    EXPECT_FALSE(bag.find(QStringLiteral("Запущено ли устройство"))->toBool());
    EXPECT_EQ(bag.find(QStringLiteral("Имя измерительного канала"))->toString(), QStringLiteral("tcU"));
    EXPECT_FALSE(bag.contains(QStringLiteral("Тип"))) << "the type is not persisted";
    TestHost::Component& other = h().create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    // Both loaded flags are the opposite of a new block's defaults, so they can only have come
    // from the bag.
    EXPECT_TRUE(h().get(other, COMPENSATOR).toBool());
    EXPECT_FALSE(h().get(other, ACTIVATE).toBool());
    h().start();
    const auto sent = describeCalls(units().journal(), QString::fromLatin1(kUnit));
    EXPECT_NE(std::find(sent.begin(), sent.end(), QStringLiteral("SetParam 3 -1")), sent.end())
        << "the loaded flag goes out as the VARIANT_BOOL number";
}
