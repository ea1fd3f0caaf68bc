// The D24 component against the simulated D24: readings and GPS flag, a failed
// information record, registration mode, a device that does not open, the
// contacts of older versions and the device index.
#include "../kadc_test.h"

#include <pane_lines.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Pulses on contacts 1 and 7 drive the component against one simulated device, and a single probe
// records everything its outputs send. Contact 1 asks for the readings and the GPS flag, contact 7
// for registration mode. The responder behind d24() holds the replies a test sets before a pulse
// and the counters it checks afterwards. Injected faults make chosen library calls fail a set
// number of times, and the last test follows what the message pane says about them.
constexpr std::int32_t T = KADC_TYPE_M60;

class D24 : public KadcComponentTest {
protected:
    void SetUp() override {
        KadcComponentTest::SetUp();
        registerComponentModule(QStringLiteral("KuvD24"));
        kadcsim::addDevice(kadcDevice(T, 0, "KuvD24", 240, "d24"));
    }
    kadcsim::D24Responder& d24() {
        auto* d = dynamic_cast<kadcsim::D24Responder*>(kadcsim::responder(T, 0));
        EXPECT_NE(d, nullptr);
        return *d;
    }
    TestHost::Component& make() {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.KuvD24.1"));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        // All six outputs lead to the same probe contact, so received keeps the order across
        // outputs: indexes 0 to 4 are the readings and 5 is the flag.
        for (std::int32_t out : {2, 3, 4, 5, 6, 8}) host.link(c, out, *pc, 8);
        return c;
    }
    // Null until make() has run.
    Probe* probe = nullptr;
};

TEST_F(D24, PulseSendsFiveReadingsInOrderAndTheGpsFlag) {
    TestHost::Component& c = make();
    d24().readings = {1.5f, -2.25f, 3.0f, 4.125f, 36.6f};
    struct Case {
        std::uint8_t byte;
        std::int32_t flag;
    };
    // Only the top bit counts, and it is sent as its value: 0xFF gives 128, while 0x7F, with every
    // other bit set, gives 0.
    for (const Case& k : {Case{0x80, 128}, Case{0x7F, 0}, Case{0xFF, 128}, Case{0x00, 0}}) {
        d24().gpsByte = k.byte;
        probe->received.clear();
        pulse(c, 1);
        ASSERT_EQ(probe->received.size(), 6u);
        const float expected[] = {1.5f, -2.25f, 3.0f, 4.125f, 36.6f};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(probe->received[std::size_t(i)].asFloat(), expected[i]);
            EXPECT_EQ(probe->received[std::size_t(i)].type, VT_KUV_FLOAT);
        }
        EXPECT_EQ(probe->received[5].value, k.flag) << int(k.byte);
        EXPECT_EQ(probe->received[5].type, VT_KUV_LONG);
    }
    // A failed information record reads as not synchronised.
    d24().gpsByte = 0x80;
    // The last number is how many calls fail. The byte is still 0x80, so the 0 below comes from
    // the failed call, and the five readings are sent all the same.
    kadcsim::injectFault({"KGetInfo", T, 0, KADC_ERR_FAULT, 0, 1});
    probe->received.clear();
    pulse(c, 1);
    ASSERT_EQ(probe->received.size(), 6u);
    EXPECT_EQ(probe->received[5].value, 0);
}

TEST_F(D24, RegistrationModeAndAFailedOpen) {
    TestHost::Component& c = make();
    host.valueEvents(c, true);
    pulse(c, 7);
    EXPECT_EQ(d24().registratorModes, 1);
    // A pulse with the value 0 is no command: neither the mode counter nor the read counter moves.
    pulse(c, 7, 0);
    pulse(c, 1, 0);
    EXPECT_EQ(d24().registratorModes, 1);
    EXPECT_EQ(d24().reads, 0);

    // A device that does not open: no outputs and no echo.
    kadcsim::injectFault({"KOpen", T, 0, KADC_ERR_FAULT, 0, 2});
    // Events from the earlier pulses would otherwise be taken for an echo of the failed ones.
    host.clearEvents();
    // Each of these two pulses uses up one of the two KOpen faults.
    pulse(c, 1);
    pulse(c, 7);
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(d24().registratorModes, 1);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, &c).empty());
}

TEST_F(D24, IndexOutsideTheListDoesNothingAndMenuSelectsOnlyListed) {
    kadcsim::addDevice(kadcDevice(T, 1, "KuvD24", 241, "d24"));
    TestHost::Component& c = make();
    for (const char* index : {"-1", "2", "77"}) {
        // Any index is accepted when it is put; the list is consulted at the pulse. With two
        // devices the valid positions are 0 and 1, so 2 is the first one past the end.
        EXPECT_EQ(host.put(c, 1, Variant(QString::fromLatin1(index))), S_OK);
        pulse(c, 1);
        pulse(c, 7);
    }
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(d24().reads + d24().registratorModes, 0);

    // Command 1001 picks position 1, the second entry, and replaces the stored 77; 1060 below has
    // no entry and changes nothing.
    const PopupMenuRequest m = showMenu(c, 1001);
    ASSERT_EQ(m.menu.items.size(), 2u);
    EXPECT_EQ(m.menu.items[1].text, QStringLiteral("KuvD24 № 241"));
    EXPECT_EQ(host.get(c, 1).toString(), QStringLiteral("1"));
    SendMessage(c.wnd, WM_COMMAND, 1060, 0);
    EXPECT_EQ(host.get(c, 1).toString(), QStringLiteral("1"));
}

TEST_F(D24, ANewComponentHasEveryContact) {
    TestHost::Component& c = host.create(QStringLiteral("Kuv.KuvD24.1"), false);
    std::vector<std::int32_t> numbers;
    for (const auto& [n, contact] : announced(host, c)) numbers.push_back(n);
    // Contact 9 takes no part in the other tests, so only this list would show its loss.
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

} // namespace

// A read it cannot make is said once per reason, with the component's caption: a
// stored position past the list (naming it and the count found), a device that does
// not open; the next read that works says so.
TEST_F(D24, ADeviceItCannotUseIsSaidOnceAndItsReturnToo) {
    TestHost::Component& c = make();
    PaneLines pane;
    const QString caption = host.get(c, DISPID_KUV_CAPTION).toString();
    ASSERT_EQ(host.put(c, 1, Variant(QStringLiteral("3"))), S_OK);
    // Contacts 1 and 7 share the memory of what was said: these three pulses and the one on
    // contact 7 give one line together.
    for (int i = 0; i < 3; ++i) pulse(c, 1);
    pulse(c, 7);
    EXPECT_EQ(pane.lines(),
              QStringList{caption + QStringLiteral(": устройство недоступно: выбрано устройство 3, найдено устройств: 1")});

    ASSERT_EQ(host.put(c, 1, Variant(QStringLiteral("0"))), S_OK);
    // A different reason is said anew, without a line about a return in between, because no read
    // has worked yet. Two pulses use up the faults and the third gets through, hence one read.
    kadcsim::injectFault({"KOpen", T, 0, KADC_ERR_FAULT, 0, 2});
    pulse(c, 1);
    pulse(c, 1);
    ASSERT_EQ(pane.lines().size(), 2);
    EXPECT_TRUE(pane.lines()[1].contains(QStringLiteral("устройство не открывается"))) << pane.lines()[1].toStdString();
    pulse(c, 1);
    EXPECT_EQ(d24().reads, 1);
    ASSERT_EQ(pane.lines().size(), 3);
    EXPECT_TRUE(pane.lines()[2].startsWith(caption + QStringLiteral(": устройство доступно"))) << pane.lines()[2].toStdString();
}
