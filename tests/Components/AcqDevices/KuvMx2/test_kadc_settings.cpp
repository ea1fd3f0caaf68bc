// The ADC/DAC settings components (Mx2, D21, D22, D23, Mx4/Mx8) against the
// simulated devices: each member's type code, the channel at contact 1 with
// the gain at 6 and the data-server channel at 9, gains with the bounded
// repeat, rates that the device decides, FreqADC/FreqDAC on empty lists, the
// serial number at 5, the reset at 10, the settings sheet and its device
// choice, persistence, and a device unplugged mid-run.
#include "../kadc_settings_rig.h"

#include <kuv/persist.h>

using namespace kuv;
using namespace kuv::test;

namespace {

enum : DISPID { Amplify = 1, FreqADC = 2, FreqDAC = 3 };

struct Member {
    const char* module;
    const char* progId;
    std::int32_t type;
    bool timerAtEveryRunChange;
};
const Member kMembers[] = {
    {"KuvMx2", "Kuv.KuvMx2.1", KADC_TYPE_MXX_U2, true},
    {"KuvD21", "Kuv.KuvD21.1", KADC_TYPE_D21, true},
    {"KuvD22", "Kuv.KuvD22.1", KADC_TYPE_D22, true},
    {"KuvD23", "Kuv.KuvD23.1", KADC_TYPE_D23, true},
    {"InputGainAdc", "Kuv.Kuv_Mx4Mx8.1", KADC_TYPE_M50, false},
};

class KadcSettings : public KadcSettingsTest {
protected:
    void SetUp() override {
        KadcSettingsTest::SetUp();
        for (const Member& m : kMembers) registerComponentModule(QString::fromLatin1(m.module));
    }
    static kadcsim::DeviceSpec device(const Member& m, std::int32_t number, std::int32_t serial) {
        kadcsim::DeviceSpec d = kadcsim::makeDevice(m.type, number, "Dev", serial);
        d.adcChannels = 3;
        d.channelGain = {1.0, 100.0, 10.0};
        d.inputOn = {1, 1, 1};
        return d;
    }
    TestHost::Component& make(const Member& m) { return host.create(QString::fromLatin1(m.progId)); }
};

} // namespace

TEST_F(KadcSettings, EveryMemberDrivesItsOwnTypeCode) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.module);
        kadcsim::reset();
        kadcsim::addDevice(device(m, 0, 4711));
        // A device of another type with the same number must not be touched.
        kadcsim::addDevice(kadcsim::makeDevice(m.type == KADC_TYPE_D21 ? KADC_TYPE_D22 : KADC_TYPE_D21, 0, "Other", 1));
        serverChannels({{m.type, 0, "A0"}, {m.type, 1, "B0"}, {m.type, 0, "A1"}, {99, 0, "X"}, {m.type, 0, "A2"}});
        TestHost::Component& c = make(m);
        auto out = watch(c, {5, 6, 7, 8, 9});
        EXPECT_EQ(host.get(c, FreqADC).toDouble(), 10000.0);
        EXPECT_EQ(host.get(c, FreqDAC).toDouble(), 10000.0);

        value(c, 1, 2.7f); // channel 2: gain 100, the second data-server channel of this device
        EXPECT_EQ(floats(*out[6]), std::vector<float>{100.0f});
        EXPECT_EQ(texts(*out[9]), QStringList{QStringLiteral("A1;")});
        value(c, 1, 0.9f);
        value(c, 1, 4.0f);
        value(c, 1, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(out[6]->received.size(), 1u); // ignored
        value(c, 1, 3.0f);
        EXPECT_EQ(texts(*out[9]), (QStringList{QStringLiteral("A1;"), QStringLiteral("A2;")}));

        value(c, 3, 3000.0f); // between 2000 and 5000: the device takes 2000
        EXPECT_EQ(floats(*out[7]), std::vector<float>{2000.0f});
        EXPECT_EQ(host.get(c, FreqADC).toDouble(), 2000.0);
        value(c, 4, 90000.0f);
        EXPECT_EQ(floats(*out[8]), std::vector<float>{100000.0f});

        for (auto [channel, gain] : std::vector<std::pair<std::int32_t, double>>{{1, 1.0}, {2, 100.0}, {0, 0.0}, {4, 0.0}}) {
            Variant v;
            EXPECT_EQ(host.call(c, Amplify, {Variant(channel)}, &v), S_OK);
            EXPECT_EQ(v.toDouble(), gain) << channel;
        }
        value(c, 2, 1000.0f); // channel 3 takes 1000
        EXPECT_EQ(floats(*out[6]).back(), 1000.0f);
        EXPECT_EQ(kadcsim::device(m.type, 0)->channelGain[2], 1000.0);

        // The serial number goes out only while running.
        timer(c, 1);
        EXPECT_TRUE(out[5]->received.empty());
        host.start();
        timer(c, 1);
        EXPECT_EQ(floats(*out[5]), std::vector<float>{4711.0f});
        host.stop();
        for (const auto& r : kadcsim::callLog()) EXPECT_EQ(r.type, m.type) << r.function;
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
        host.destroy(c);
    }
}

TEST_F(KadcSettings, WithoutADeviceNothingHappensAndRatesReadZero) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.module);
        kadcsim::reset();
        TestHost::Component& c = make(m);
        auto out = watch(c, {5, 6, 7, 8, 9});
        // Every member reads 0.0 on an empty list (no dispatch exception).
        Variant v;
        EXPECT_EQ(host.call(c, FreqADC, {}, &v), S_OK);
        EXPECT_EQ(host.get(c, FreqADC).toDouble(), 0.0);
        EXPECT_EQ(host.get(c, FreqDAC).toDouble(), 0.0);
        host.start();
        for (std::int32_t pin : {1, 2, 3, 4, 10}) value(c, pin, 1.0f);
        timer(c, 1);
        host.stop();
        for (const auto& [pin, p] : out) EXPECT_TRUE(p->received.empty()) << pin;
        host.destroy(c);
    }
}

TEST_F(KadcSettings, GainRepeatsOnlyForListedGainsAndStopsAtItsBound) {
    const Member& m = kMembers[0];
    struct Case {
        kadcsim::SetMode mode;
        float gain;
        std::int32_t sets; // KSetInputGainAdc calls
        float sent;        // contact 6
    };
    const Case cases[] = {
        {kadcsim::SetMode::Nearest, 10.0f, 1, 10.0f},  // taken as asked: once
        {kadcsim::SetMode::Nearest, 7.0f, 1, 10.0f},   // not listed: once, the taken gain shown
        {kadcsim::SetMode::Never, 100.0f, 11, 0.0f},   // listed, never reached: 1 + 10 repeats
        {kadcsim::SetMode::Never, 30.0f, 1, 0.0f},     // not listed: no repeat
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.gain);
        kadcsim::reset();
        kadcsim::DeviceSpec d = device(m, 0, 1);
        d.gainMode = k.mode;
        kadcsim::addDevice(d);
        TestHost::Component& c = make(m);
        auto out = watch(c, {6});
        kadcsim::clearLog();
        value(c, 2, k.gain); // channel 1
        EXPECT_EQ(kadcsim::callCount("KSetInputGainAdc"), k.sets);
        // Half of 100 and of 30 is no listed gain within 5 %: the channel keeps its index (gain 1).
        EXPECT_EQ(floats(*out[6]), std::vector<float>{k.sent == 0.0f ? 1.0f : k.sent});
        host.destroy(c);
    }
}

TEST_F(KadcSettings, ResetRereadsTheDeviceAndTheSheetChoosesAnother) {
    const Member& m = kMembers[2]; // the D22: its sheet probe leaves nothing open either
    kadcsim::addDevice(device(m, 0, 10));
    kadcsim::DeviceSpec second = device(m, 1, 20);
    second.adcRates = {500.0, 1000.0};
    second.adcRate = 1000.0;
    kadcsim::addDevice(second);
    TestHost::Component& c = make(m);
    auto out = watch(c, {5});

    withSheet(c, [&](kadc::KadcSettingsSheet& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Kuv D22 - настройка параметров"));
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kDevices),
                  (QStringList{QStringLiteral("Dev №10"), QStringLiteral("Dev №20")}));
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kDevices), 0);
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kAdcRates).size(), 6);
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kAdcRates)[3], QStringLiteral("10000.000000"));
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kAdcRates), 3);
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kChannels), (QStringList{"1", "2", "3"}));
        s.choose(kadc::KadcSettingsSheet::kChannels, 1);
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kGains), 2); // channel 2's gain 100
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
        s.choose(kadc::KadcSettingsSheet::kDevices, 1);
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kAdcRates),
                  (QStringList{QStringLiteral("500.000000"), QStringLiteral("1000.000000")}));
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kAdcRates), 1);
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kDevices), 1);
        s.choose(kadc::KadcSettingsSheet::kAdcRates, 0);
        EXPECT_TRUE(s.pageModified());
        EXPECT_EQ(kadcsim::device(m.type, 1)->adcRate, 1000.0); // the list only shows
    });
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 1000.0);

    // The device number persists; a new component reads that device's lists.
    PropertyBag bag;
    persist(c)->Save(bag);
    TestHost::Component& copy = make(m);
    persist(copy)->Load(bag);
    EXPECT_EQ(host.get(copy, FreqADC).toDouble(), 1000.0);

    // Contact 10 reads the lists again and arms the serial report.
    kadcsim::updateDevice(m.type, 1, [](kadcsim::DeviceSpec& d) {
        d.adcRates = {1000.0, 8000.0};
        d.adcRate = 8000.0;
    });
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 1000.0);
    value(c, 10, 0.0f);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 8000.0);
    host.start();
    timer(c, 1);
    EXPECT_EQ(floats(*out[5]), std::vector<float>{20.0f});
    host.stop();
}

TEST_F(KadcSettings, ADeviceUnpluggedMidRunChangesNothing) {
    const Member& m = kMembers[1];
    kadcsim::addDevice(device(m, 0, 3));
    TestHost::Component& c = make(m);
    auto out = watch(c, {5, 6, 7});
    host.start();
    kadcsim::unplug(m.type, 0, 1); // the next open works, then the device is gone
    value(c, 3, 2000.0f);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 10000.0); // the set failed: the list keeps its index
    EXPECT_EQ(floats(*out[7]), std::vector<float>{10000.0f});
    value(c, 2, 10.0f);
    timer(c, 1);
    EXPECT_TRUE(out[5]->received.empty());
    value(c, 10, 0.0f); // the refresh finds nothing: empty lists
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 0.0);
    host.stop();
    kadcsim::replug(m.type, 0);
    value(c, 10, 0.0f);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 10000.0);
}
