// The calibration component against simulated devices: the reference cases
// (made by make_kadc_vectors.py), zero divisors, design view only, channel
// clamping, store and defaults, failed reads, device changes and the menu.
#include "../kadc_test.h"
#include "../kadc_vectors.h"

#include <pane_lines.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Each test sets up a simulated device, sends the component its input values, pulses a command and
// then compares the constants in the device with those sent on. Contacts 1 to 4 take channel,
// reference, measured value and offset for the ADC, and contact 5 runs the calibration; contacts 6
// to 10 do the same for the DAC. Contact 11 stores the calibration and contact 12 restores the
// defaults. Factor and additive constant leave on contacts 13 and 14 for the ADC, and on 15 and 16
// for the DAC.
class DeviceCalibration : public KadcComponentTest {
protected:
    void SetUp() override {
        KadcComponentTest::SetUp();
        registerComponentModule(QStringLiteral("KuvDeviceCalibration"));
    }
    // The design view is the default because the commands do nothing outside it. A second call
    // points outs at the probes of the newer component.
    TestHost::Component& make(bool operate = false) {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.DeviceCalibration.1"), operate);
        outs = watch(c, {13, 14, 15, 16});
        return c;
    }
    static kadcsim::DeviceSpec spec(std::int32_t type, std::int32_t revision, std::int32_t bits) {
        kadcsim::DeviceSpec d = kadcDevice(type, 0, "Dev", 5);
        d.revision = revision;
        // Both converters get the same width, so one spec serves ADC and DAC cases alike.
        d.bitsAdc = bits;
        d.bitsDac = bits;
        d.softAtten = 1;   // the attenuation can be read
        return d;
    }
    std::map<std::int32_t, Probe*> outs;
};

TEST_F(DeviceCalibration, ConstantsFollowTheReferenceCases) {
    for (const auto& k : kadc_vectors::kCalibration) {
        // Without the reset, the device of the previous case would still be in the simulator and
        // could be the one calibrated.
        kadcsim::reset();
        kadcsim::DeviceSpec d = spec(k.type, k.revision, k.bits);
        if (k.dac) {
            d.atten[0] = k.gainOrAtten;
            d.dacCalibration[0] = {k.k, k.b};
        } else {
            d.channelGain[0] = k.gainOrAtten;
            d.adcCalibration[0] = {k.k, k.b};
        }
        kadcsim::addDevice(d);
        TestHost::Component& c = make();
        // The DAC contacts lie five above those of the ADC: the measured value goes to 3 for the
        // ADC and to 3 + 5 = 8 for the DAC.
        const std::int32_t base = k.dac ? 5 : 0;
        // Channels count from 1 at the contact and from 0 in the device, so 1 here addresses the
        // entries [0] set above.
        sendFloatValue(c, 1 + base, 1.0f);
        sendFloatValue(c, 2 + base, k.reference);
        sendFloatValue(c, 3 + base, k.measured);
        sendFloatValue(c, 4 + base, k.offset);
        pulse(c, 5 + base);
        const auto now = kadcsim::device(k.type, 0);
        ASSERT_TRUE(now);
        const kadcsim::Calibration got = k.dac ? now->dacCalibration[0] : now->adcCalibration[0];
        EXPECT_DOUBLE_EQ(got.factor, k.factor) << k.type << " " << k.dac;
        EXPECT_DOUBLE_EQ(got.offset, k.additive) << k.type << " " << k.dac;
        const std::int32_t out = k.dac ? 15 : 13;
        ASSERT_EQ(outs[out]->received.size(), 1u);
        // The device keeps doubles but the contact carries a float, so the reference is narrowed
        // before the exact comparison.
        EXPECT_EQ(outs[out]->received[0].asFloat(), float(k.factor));
        ASSERT_EQ(outs[out + 1]->received.size(), 1u);
        EXPECT_EQ(outs[out + 1]->received[0].asFloat(), float(k.additive));
        host.destroy(c);
    }
}

TEST_F(DeviceCalibration, ZeroDivisorsWriteAndSendNothing) {
    kadcsim::DeviceSpec d = spec(KADC_TYPE_MXX_U2, 1, 16);
    d.channelGain[0] = 10.0;   // the other way: divides by the reference
    d.atten[0] = 1.0;          // the usual way: divides by the generator
    kadcsim::addDevice(d);
    TestHost::Component& c = make();
    sendFloatValue(c, 2, 0.0f);
    pulse(c, 5);
    sendFloatValue(c, 8, 0.0f);
    pulse(c, 10);
    // Only the writing calls are counted; the component may read the device before it finds the
    // divisor to be zero.
    EXPECT_EQ(kadcsim::callCount("KSetCalibrDataADC") + kadcsim::callCount("KSetCalibrDataDAC"), 0);
    for (const auto& [n, p] : outs) EXPECT_TRUE(p->received.empty()) << n;
}

TEST_F(DeviceCalibration, CommandsRunOnlyInTheDesignViewAndOnlyWhenSet) {
    kadcsim::addDevice(spec(KADC_TYPE_M60, 1, 24));
    // The first component gets real pulses in the wrong view, the second gets zero values in the
    // right one; either condition alone has to block all four commands.
    TestHost::Component& operate = make(true);
    for (std::int32_t pin : {5, 10, 11, 12}) pulse(operate, pin);
    TestHost::Component& design = make(false);
    for (std::int32_t pin : {5, 10, 11, 12}) pulse(design, pin, 0);
    for (const char* f : {"KGetInputGainAdc", "KGetAttenDAC", "KSaveCalibrData", "KSetDefaultCalibrData"})
        EXPECT_EQ(kadcsim::callCount(f), 0) << f;
}

TEST_F(DeviceCalibration, StoreDefaultsAndFailedReadsCloseTheDevice) {
    kadcsim::DeviceSpec d = spec(KADC_TYPE_M60, 1, 24);
    d.adcCalibrationDefault[0] = {1.0, 0.0};
    // The current constants differ from the defaults, so a factor of 1.0 after contact 12 can only
    // come from the restore.
    d.adcCalibration[0] = {1.2, 0.1};
    kadcsim::addDevice(d);
    TestHost::Component& c = make();
    pulse(c, 11);
    EXPECT_EQ(kadcsim::device(KADC_TYPE_M60, 0)->calibrationSaves, 1);
    pulse(c, 12);
    EXPECT_DOUBLE_EQ(kadcsim::device(KADC_TYPE_M60, 0)->adcCalibration[0].factor, 1.0);

    // The faults hit a calibration at its gain read, its constant read and its write, and then the
    // store, which is why the last one is pulsed on contact 11.
    for (const char* f : {"KGetInputGainAdc", "KGetCalibrDataADC", "KSetCalibrDataADC", "KSaveCalibrData"}) {
        kadcsim::injectFault({f, KADC_TYPE_M60, 0, KADC_ERR_FAULT, 0, 1});
        pulse(c, std::string(f) == "KSaveCalibrData" ? 11 : 5);
        kadcsim::clearFaults();
        // The balance is open calls less close calls: a path that returns early on an error must
        // still close the device.
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0) << f;
    }
}

TEST_F(DeviceCalibration, ChannelsAreClampedToTheDevice) {
    TestHost::Component& c = make();
    // No device: the truncated value is kept until a device comes.
    sendFloatValue(c, 1, 7.9f);
    kadcsim::addDevice(spec(KADC_TYPE_M60, 1, 24));   // 4 ADC and 2 DAC channels
    // The component learns of the new device from this message, and the kept channel 7 is then cut
    // to the device's 4, seen as ch=3 in the call.
    SendMessage(c.wnd, WM_KUV_DEVICE_ADDED, 0, 0);
    auto channelOf = [](const char* function) {
        int ch = -1;
        // The whole log is walked, so the last matching call wins; -1 means the function was not
        // called and cannot be mistaken for channel 0.
        for (const auto& r : kadcsim::callLog())
            if (r.function == function) ch = std::stoi(r.args.substr(r.args.find("ch=") + 3));
        return ch;
    };
    pulse(c, 5);
    EXPECT_EQ(channelOf("KSetCalibrDataADC"), 3);
    struct Case {
        float value;
        int adcChannel, dacChannel;
    };
    // The same value goes to both sides but the limits differ: 99 becomes ADC channel 4 and DAC
    // channel 2. Values below 1 become 1, and 2.7 is truncated to 2.
    for (const Case& k : {Case{0.0f, 1, 1}, Case{-3.0f, 1, 1}, Case{99.0f, 4, 2}, Case{2.7f, 2, 2}}) {
        sendFloatValue(c, 1, k.value);
        sendFloatValue(c, 6, k.value);
        // Calls from the previous case must not answer for this one.
        kadcsim::clearLog();
        pulse(c, 5);
        pulse(c, 10);
        EXPECT_EQ(channelOf("KSetCalibrDataADC"), k.adcChannel - 1) << k.value;
        EXPECT_EQ(channelOf("KSetCalibrDataDAC"), k.dacChannel - 1) << k.value;
    }
}

TEST_F(DeviceCalibration, OnlyTypes14To19AreProbedAndTheMenuSelectsOnlyListed) {
    kadcsim::addDevice(kadcDevice(KADC_TYPE_D21, 0, "D21", 1));
    kadcsim::addDevice(kadcDevice(KADC_TYPE_M50, 0, "M50", 2));
    kadcsim::addDevice(kadcDevice(KADC_TYPE_M60, 0, "M60", 3));
    TestHost::Component& c = make();
    host.setScrollPosition(0, 30, 20);
    // Starting at 1 makes sure that the 0 checked below was put there by the menu call.
    LRESULT result = 1;
    const PopupMenuRequest m = showMenu(c, 1001, &result);
    EXPECT_EQ(result, 0);
    // The D21 is left out, so M50 has position 0 and M60 position 1, and command 1001 selects the
    // M60.
    ASSERT_EQ(m.menu.items.size(), 2u);
    EXPECT_EQ(m.menu.items[0].text, QStringLiteral("M50 №2"));
    EXPECT_EQ(host.get(c, 1).toInt(), 1);
    // With two entries only 1000 and 1001 are valid: 999 lies just below them and 1002 just above.
    for (WPARAM id : {999, 1002, 1100, 1101}) SendMessage(c.wnd, WM_COMMAND, id, 0);
    EXPECT_EQ(host.get(c, 1).toInt(), 1);
    // The property is clamped to the list.
    host.put(c, 1, Variant(std::int32_t(9)));
    EXPECT_EQ(host.get(c, 1).toInt(), 1);
    host.put(c, 1, Variant(std::int32_t(-4)));
    EXPECT_EQ(host.get(c, 1).toInt(), 0);
}

} // namespace

// A calibration the device does not carry out, or that the values cannot give, is said
// in the message pane with its reason, once while the reason stands; a factor the
// device did not take is not sent on; the next calibration that works is said too.
TEST_F(DeviceCalibration, ACalibrationThatDoesNotHappenIsSaidOnce) {
    kadcsim::DeviceSpec d = spec(KADC_TYPE_M60, 1, 24);
    kadcsim::addDevice(d);
    TestHost::Component& c = make();
    PaneLines pane;
    struct Case {
        const char* fault;   // empty: the values give no factor
        std::int32_t pin;
        const char* said;
    };
    const Case cases[] = {
        {"KOpen", 5, "не открывается"},
        {"KGetCalibrDataADC", 5, "не выдало калибровку АЦП, канал 1"},
        {"KSetCalibrDataADC", 5, "не приняло калибровку АЦП"},
        {"KGetAttenDAC", 10, "не выдало калибровку ЦАП"},
        {"KSaveCalibrData", 11, "не сохранило калибровку"},
        {"", 5, "калибровка АЦП не вычисляется"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.said);
        const qsizetype before = pane.lines().size();
        // Two failing calls cover both pulses below, so the single line shows that the repeat was
        // held back and not that the second pulse worked.
        if (*k.fault) kadcsim::injectFault({k.fault, KADC_TYPE_M60, 0, KADC_ERR_FAULT, 0, 2});
        else for (std::int32_t pin : {2, 3}) sendFloatValue(c, pin, 0.0f);
        // The working calibration at the end of the previous case left its factors in the probes.
        for (const auto& [n, p] : outs) p->received.clear();
        pulse(c, k.pin);
        pulse(c, k.pin);
        // A fault that was not used up would also hit the calibration that is meant to work.
        kadcsim::clearFaults();
        ASSERT_EQ(pane.lines().size(), before + 1) << pane.lines().join(u'\n').toStdString();
        EXPECT_TRUE(pane.lines().back().contains(QString::fromUtf8(k.said))) << pane.lines().back().toStdString();
        for (const auto& [n, p] : outs) EXPECT_TRUE(p->received.empty()) << n;
        // the device works again: said once
        for (std::int32_t pin : {2, 3}) sendFloatValue(c, pin, 1.0f);
        // Contact 5 serves for every case: a working ADC calibration also ends a reason given by
        // the DAC or by the store. The next case then starts with nothing outstanding, so its
        // reason is said again.
        pulse(c, 5);
        ASSERT_EQ(pane.lines().size(), before + 2) << pane.lines().join(u'\n').toStdString();
        EXPECT_TRUE(pane.lines().back().contains(QStringLiteral("устройство доступно")));
    }
}
