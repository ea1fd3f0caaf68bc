// The frequency meter through the test host and the frequency-meter program:
// attach without Run, the two parameters, measured frequencies, the channel
// found again by name when the list changes, muting.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Freqmetr.1");
constexpr char kUnit[] = "KuvFreqmetr";
// The averaging time is set by its display text but reaches the unit as a number: the tests expect
// "0.1 сек" to be sent as 0, "1 сек" as 1 and "10 сек" as 2.
enum : DISPID { AVERAGE_TIME = 1, ACTIVATE = 2 };

class Freqmetr : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvFreqmetr"));
        // The order of this list matters, because the unit is told a channel's position and not
        // its name: a is 0, b is 1, slow is 2. Expected calls such as "SetParam 0 2" depend on it.
        serve({meterChannel(QStringLiteral("a"), 1000, flux::makeSine(37.5, 1.0, 30)),
               meterChannel(QStringLiteral("b"), 2000, flux::makeSine(250, 0.2, 0, 1.5)),
               meterChannel(QStringLiteral("slow"), 100, flux::makeSine(2.5, 3.0))});
        // Contact 3, the measured frequency, is wired to pin 2 of the probe, which is why the
        // tests read floatsAt(*rig.sink, 2).
        rig = meter(kProgId, {{3, 2}});
        // Reading the calls also empties the journal, so calls made during the set-up cannot turn
        // up in a test's first comparison.
        calls(kUnit);
    }
    Rig rig;
};

} // namespace

TEST_F(Freqmetr, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Частотомер"));
    const auto& c = announced(h(), h().create(kProgId, false));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Канал"));
    EXPECT_EQ(c.at(1).contactType, IN_POLYSIGNAL);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вкл/выкл"));
    EXPECT_EQ(c.at(2).description, QStringLiteral("Управление состоянием работы частотомера"));
    EXPECT_EQ(c.at(2).contactType, IN_BOOL);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Частота"));
    EXPECT_EQ(c.at(3).description, QStringLiteral("Измеренные значения частоты"));
    EXPECT_EQ(c.at(3).contactType, OUT_SIGNAL);
    EXPECT_TRUE(c.at(3).flag1 && c.at(3).flag2);
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 20) << "the base's load order";
}

TEST_F(Freqmetr, RunAttachesWithoutRunAndSettersSendOnlyTheirParameter) {
    h().sendText(*rig.block, 1, QStringLiteral("slow"));
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("10 сек")));
    EXPECT_TRUE(calls(kUnit).empty());
    h().start();
    // Starting sends both settings stored at design: channel position 2 for "slow" and averaging 2
    // for ten seconds.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 2", "1 2"}, false));
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("0.1 сек")));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 1 0"}));
    // The capital letter still finds channel b, at position 1.
    h().sendText(*rig.block, 1, QStringLiteral("B"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 1"}));
    put(*rig.block, ACTIVATE, Variant(false));
    h().sendText(*rig.block, 1, QStringLiteral("none"));
    EXPECT_TRUE(calls(kUnit).empty()) << "Activate and an unknown name send nothing";
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    put(*rig.block, AVERAGE_TIME, Variant(QStringLiteral("1 сек")));
    EXPECT_TRUE(calls(kUnit).empty()) << "at design the averaging is only stored";
}

TEST_F(Freqmetr, PassesOnTheMeasuredFrequency) {
    struct Case {
        const char* channel;
        const char* average;
        double seconds;
        float frequency;
    };
    // Every measuring time is longer than its averaging time, for example 22 s against 10 s for
    // "slow", so a full average fits in.
    const Case cases[] = {
        {"a", "1 сек", 2.5, 37.5f},
        {"b", "0.1 сек", 0.5, 250.0f},
        {"slow", "10 сек", 22, 2.5f},
    };
    h().start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.channel);
        h().sendText(*rig.block, 1, QString::fromLatin1(k.channel));
        put(*rig.block, AVERAGE_TIME, Variant(QString::fromUtf8(k.average)));
        // Cleared after both settings are made, so that values heard during the previous case
        // cannot satisfy this one.
        rig.sink->clear();
        measureFor(k.seconds);
        const std::vector<float> got = floatsAt(*rig.sink, 2);
        ASSERT_FALSE(got.empty());
        EXPECT_NEAR(got.back(), k.frequency, k.frequency * 1e-3);
    }
}

TEST_F(Freqmetr, AnEmptyTextOnlyMutesAndAChangedListFindsTheChannelAgain) {
    h().start();
    h().sendText(*rig.block, 1, QStringLiteral("b"));
    calls(kUnit);
    h().sendText(*rig.block, 1, QString());
    EXPECT_TRUE(rig.sink->received.empty()) << "no 0.0 on an empty text";
    measureFor(1.5);
    EXPECT_TRUE(rig.sink->received.empty()) << "muted without a channel name";

    h().sendText(*rig.block, 1, QStringLiteral("b"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 1"}));
    // Inserting at 0 moves a to 1, b to 2 and slow to 3. The old position 1 now belongs to a, so a
    // block that kept it would measure the wrong channel.
    meterServer().addChannel(meterChannel(QStringLiteral("new"), 1000), 0);
    h().pushServerChannels(*rig.block);
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 2"})) << "b moved to position 2";
    settle(1100);
    measureFor(1.5);
    const std::vector<float> got = floatsAt(*rig.sink, 2);
    ASSERT_FALSE(got.empty());
    EXPECT_NEAR(got.back(), 250.0f, 0.25f) << "the program measures b at its new position";
}

TEST_F(Freqmetr, AStoredChannelNameIsFoundInTheNextList) {
    h().sendText(*rig.block, 1, QStringLiteral("slow"));
    PropertyBag bag;
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Канал"))->toInt(), 2);
    EXPECT_EQ(bag.find(QStringLiteral("Имя канала"))->toString(), QStringLiteral("slow"));
    EXPECT_EQ(bag.find(QStringLiteral("Усреднение"))->toInt(), 1);
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 1);

    meterServer().addChannel(meterChannel(QStringLiteral("first"), 1000), 0);
    Rig other = meter(kProgId, {{3, 2}});
    // The saved state is loaded before the channel list is pushed, so the name waits to be looked
    // up. After the insertion the saved position 2 is b while "slow" is at 3; "SetParam 0 3"
    // therefore proves that the name decides.
    ASSERT_EQ(persist(*other.block)->Load(bag), S_OK);
    h().pushServerChannels(*other.block);
    h().start();
    // The averaging follows the channel when a run starts, so it is the last call in the journal.
    EXPECT_EQ(describeCalls(units().journal(), QString::fromLatin1(kUnit)).back(), QStringLiteral("SetParam 1 1"));
    const auto all = describeCalls(units().journal(), QString::fromLatin1(kUnit));
    EXPECT_NE(std::find(all.begin(), all.end(), QStringLiteral("SetParam 0 3")), all.end())
        << "the loaded block measures \"slow\" at its new position";
}
