// The acoustic modem component against the simulated modem: the read, the
// clock and surfacing set, sleep and reset, byte retries up to 70, a silent
// modem, the UART switch, the status contact and the device index.
#include "../kadc_test.h"

#include <ModemProtocol.h>

#include <kuv/systemclock.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::kadc;

namespace {

constexpr std::int32_t T = KADC_TYPE_M60;
using Time = kadcsim::ModemResponder::Time;

class AcousticModem : public KadcComponentTest {
protected:
    void SetUp() override {
        KadcComponentTest::SetUp();
        registerComponentModule(QStringLiteral("KuvAcousticModem"));
        kadcsim::addDevice(kadcDevice(T, 0, "Modem", 12, "modem"));
    }
    // Stepped time is put back here, so a test that turns it on need not do so itself, even when
    // an ASSERT ends it early.
    void TearDown() override {
        setSteppedSteadyTime(false);
        KadcComponentTest::TearDown();
    }
    // Looks at device 0 only, also in a test that adds a second modem.
    kadcsim::ModemResponder& modem() {
        auto* m = dynamic_cast<kadcsim::ModemResponder*>(kadcsim::responder(T, 0));
        EXPECT_NE(m, nullptr);
        return *m;
    }
    TestHost::Component& make() {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.AcousticModem.1"));
        outs = watch(c, {4, 5, 9});
        return c;
    }
    // The marker keeps an output that never sent anything apart from one that sent an empty text.
    QString last(std::int32_t contact) {
        return outs[contact]->received.empty() ? QStringLiteral("<none>") : outs[contact]->received.back().text;
    }
    // Filled by make(), so last() may be called only after it, and only for contacts 4, 5 and 9.
    std::map<std::int32_t, Probe*> outs;
};

TEST(ModemTexts, ParseAndYearBytes) {
    ModemTime t;
    ASSERT_TRUE(parseModemTime(QStringLiteral("2017-06-05 07:30:15"), &t));
    EXPECT_EQ(t, (ModemTime{2017, 6, 5, 7, 30, 15}));
    // 2017 + 48 = 2065 = 0x811, whose low byte is 0x11 = 17, so a four-digit year survives the
    // addition.
    EXPECT_EQ(modemYearByte(2017), 17);
    EXPECT_EQ(modemYearByte(17), 65);   // 48 is added before the low byte is taken
    for (const char* bad : {"2017-06-05", "2017-06-05 07:30", "2017-06 07:30:15", "2017-06-05 07:30:15 x", ""})
        EXPECT_FALSE(parseModemTime(QString::fromLatin1(bad), &t)) << bad;
    // A two-digit year is printed in the 2000s; an all-zero time therefore reads 2000-00-00
    // 00:00:00, the text expected below after a failed read.
    EXPECT_EQ(modemTimeText(ModemTime{17, 6, 5, 7, 30, 15}), QStringLiteral("2017-06-05 07:30:15"));
}

TEST_F(AcousticModem, ReadEchoesEveryByteAndReportsTheModem) {
    // Time runs from seconds up to the year: 15 s, 30 min, 7 h, day 5, month 6, year 17.
    modem().clock = Time{15, 30, 7, 5, 6, 17};
    modem().surfacing = Time{0, 0, 8, 6, 6, 17};
    TestHost::Component& c = make();
    setSteppedSteadyTime(true);
    host.start();
    pulse(c, 3);
    EXPECT_EQ(last(4), QStringLiteral("2017-06-05 07:30:15"));
    EXPECT_EQ(last(5), QStringLiteral("2017-06-06 08:00:00"));
    EXPECT_EQ(modem().badEchoes, 0);
    EXPECT_EQ(modem().taken.size(), 13u);   // "R" and twelve echoes
    // The clock moves only by this step, so the status on contact 9 is checked without a real
    // wait; processPending delivers what came due.
    advanceSteadyTime(150);
    processPending();
    ASSERT_FALSE(outs[9]->received.empty());
    EXPECT_EQ(outs[9]->received.back().value, 1);
    EXPECT_EQ(outs[9]->received.back().type, VT_KUV_LONG);
    host.stop();
}

TEST_F(AcousticModem, SetSendsClockAndSurfacingWithoutSeconds) {
    TestHost::Component& c = make();
    sendText(c, 1, QStringLiteral("2017-06-05 07:30:15"));
    sendText(c, 2, QStringLiteral("17-06-05 07:30:00"));
    pulse(c, 6);
    // The clock goes first, between two 'S' bytes, then 'A' with the surfacing time. The 15
    // seconds are not sent, so the modem's clock ends at 0 s. The year typed as 17 goes out as 65,
    // the one typed as 2017 as 17.
    const std::vector<std::uint8_t> expected = {'S', 30, 7, 1, 5, 6, 17, 'S', 'A', 30, 7, 5, 6, 65};
    EXPECT_EQ(modem().taken, expected);
    EXPECT_EQ(modem().clock, (Time{0, 30, 7, 5, 6, 17}));
    EXPECT_EQ(modem().surfacing, (Time{0, 30, 7, 5, 6, 65}));

    // The texts were used up: another set with nothing read does nothing.
    modem().taken.clear();
    pulse(c, 6);
    EXPECT_TRUE(modem().taken.empty());

    // After a read, a set without texts sends the surfacing time that was read (no clock).
    modem().surfacing = Time{0, 45, 9, 1, 2, 18};
    pulse(c, 3);
    modem().taken.clear();
    pulse(c, 6);
    // The year read as 18 goes back as 18, not as the 66 that a two-digit year typed in a text
    // would give.
    EXPECT_EQ(modem().taken, (std::vector<std::uint8_t>{'A', 45, 9, 1, 2, 18}));
}

TEST_F(AcousticModem, EveryByteIsTriedSeventyTimes) {
    TestHost::Component& c = make();
    modem().clock = Time{1, 2, 3, 4, 5, 6};
    struct Case {
        std::int32_t readDelay, writeDelay;
        bool found;
    };
    // 69 fruitless tries leave the seventieth to succeed; 70 use them all up. The failing cases
    // follow good reads on the same component, so the zeros also show that an earlier time is not
    // kept.
    for (const Case& k : {Case{69, 0, true}, Case{0, 69, true}, Case{70, 0, false}, Case{0, 70, false}}) {
        modem().readDelay = k.readDelay;
        modem().writeDelay = k.writeDelay;
        modem().resetModem();
        pulse(c, 3);
        EXPECT_EQ(last(4), k.found ? QStringLiteral("2006-05-04 03:02:01") : QStringLiteral("2000-00-00 00:00:00"))
            << k.readDelay << " " << k.writeDelay;
    }
}

TEST_F(AcousticModem, ASilentModemGivesZerosAndNoSet) {
    TestHost::Component& c = make();
    modem().silent = true;
    // Cleared after the component is made, so the count below covers the read alone.
    kadcsim::clearLog();
    pulse(c, 3);
    EXPECT_EQ(last(4), QStringLiteral("2000-00-00 00:00:00"));
    EXPECT_EQ(last(5), QStringLiteral("2000-00-00 00:00:00"));
    EXPECT_EQ(kadcsim::callCount("KReadFromUART"), 1 + 70);   // the drain, then one byte tried 70 times
    sendText(c, 1, QStringLiteral("2017-06-05 07:30:15"));
    sendText(c, 2, QStringLiteral("2017-06-05 07:30:00"));
    modem().taken.clear();
    pulse(c, 6);
    EXPECT_EQ(modem().taken, std::vector<std::uint8_t>{'S'});   // no echo: neither time is set
    EXPECT_EQ(modem().surfacingSets, 0);
}

TEST_F(AcousticModem, SleepResetAndUartSwitch) {
    modem().clock = Time{1, 2, 3, 4, 5, 6};
    TestHost::Component& c = make();
    pulse(c, 7);
    EXPECT_TRUE(modem().asleep);
    pulse(c, 3);
    EXPECT_EQ(last(4), QStringLiteral("2000-00-00 00:00:00"));
    pulse(c, 8);
    EXPECT_EQ(modem().resets, 1);
    EXPECT_FALSE(modem().asleep);
    pulse(c, 3);
    EXPECT_EQ(last(4), QStringLiteral("2006-05-04 03:02:01"));

    host.call(c, 6, {Variant(std::uint8_t(1))});
    EXPECT_TRUE(modem().uartOn);
    host.call(c, 6, {Variant(std::uint8_t(0))});
    EXPECT_FALSE(modem().uartOn);
    EXPECT_EQ(modem().uartSwitches, 2);
    bool sawFlags = false;
    for (const auto& r : kadcsim::callLog())
        if (r.function == "KSwitchUART") sawFlags = r.args.find("flags=1") != std::string::npos;
    EXPECT_TRUE(sawFlags);

    // Zero values do nothing of the modem's.
    modem().taken.clear();
    for (std::int32_t pin : {3, 6, 7, 8}) pulse(c, pin, 0);
    EXPECT_TRUE(modem().taken.empty());
    EXPECT_EQ(modem().resets, 1);
}

TEST_F(AcousticModem, DeviceIndexOutsideTheListIsIgnoredAndMenuSelectsOnlyListed) {
    kadcsim::addDevice(kadcDevice(T, 1, "Modem2", 13, "modem"));
    TestHost::Component& c = make();
    // With two devices listed, 2 is the first index past the end. The put still returns S_OK.
    for (std::int32_t index : {-1, 2, 1000}) {
        EXPECT_EQ(host.put(c, 5, Variant(index)), S_OK);
        modem().taken.clear();
        pulse(c, 3);   // the outputs follow, nothing reaches a modem
        pulse(c, 7);
        pulse(c, 8);
        host.call(c, 6, {Variant(std::uint8_t(1))});
        EXPECT_TRUE(modem().taken.empty()) << index;
        EXPECT_EQ(last(4), QStringLiteral("2000-00-00 00:00:00"));
    }
    LRESULT result = 0;
    // Command ids start at 1000 for index 0, so 1001 picks the second modem; 999 and 1002 below
    // lie just outside the two entries and leave the index at 1.
    const PopupMenuRequest m = showMenu(c, 1001, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(m.menu.items.size(), 2u);
    EXPECT_EQ(m.menu.items[0].text, QStringLiteral("Modem № 12"));
    EXPECT_EQ(host.get(c, 5).toInt(), 1);
    SendMessage(c.wnd, WM_COMMAND, 999, 0);
    SendMessage(c.wnd, WM_COMMAND, 1002, 0);
    EXPECT_EQ(host.get(c, 5).toInt(), 1);
    SendMessage(c.wnd, WM_COMMAND, 1000, 0);
    EXPECT_EQ(host.get(c, 5).toInt(), 0);
}

} // namespace
