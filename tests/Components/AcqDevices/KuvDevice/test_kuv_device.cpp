// The generic acquisition device against the simulated devices: the scan of
// every type, the model filter and the device ordinal, the ADC channel with its
// gain and the data-server channel of the enabled inputs, gains within 20 %,
// rates, the DAC channel and attenuation, ICP through the data server, the
// report of name, rates and channel count, devices reporting more channels
// than the records hold, the settings sheet, and a device that goes away.
#include "../kadc_settings_rig.h"

#include <kuv/persist.h>

using namespace kuv;
using namespace kuv::test;

namespace {

enum : DISPID { Amplify = 1, FreqADC = 2, FreqDAC = 3, Device = 4, Atten = 5, DeviceType = 6 };

class KuvDevice : public KadcSettingsTest {
protected:
    void SetUp() override {
        KadcSettingsTest::SetUp();
        registerComponentModule(QStringLiteral("KuvDevice"));
    }
    static void add(std::int32_t type, std::int32_t number, const char* name, std::int32_t serial,
                    const std::function<void(kadcsim::DeviceSpec&)>& change = {}) {
        kadcsim::DeviceSpec d = kadcsim::makeDevice(type, number, name, serial);
        if (change) change(d);
        kadcsim::addDevice(d);
    }
    TestHost::Component& make() { return host.create(QStringLiteral("Kuv.Device.1")); }
    std::int32_t device(const TestHost::Component& c) { return host.get(c, Device).toInt(); }
};

} // namespace

TEST_F(KuvDevice, TheModelFilterSelectsAmongDevicesOfOneType) {
    add(KADC_TYPE_D21, 0, "D21", 1);
    add(KADC_TYPE_D22, 0, "D22a", 2, [](auto& d) { d.adcRate = 1000; });
    add(KADC_TYPE_D22, 1, "D22b", 3, [](auto& d) { d.adcRate = 2000; });
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DeviceType).toString(), QStringLiteral(" "));
    host.put(c, Device, Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 1000.0);
    host.put(c, DeviceType, Variant(QStringLiteral("Kuv-D22")));
    EXPECT_EQ(device(c), 1);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 2000.0); // list position 2: the second D22
    host.put(c, DeviceType, Variant(QStringLiteral("abc")));
    EXPECT_EQ(host.get(c, DeviceType).toString(), QStringLiteral(" "));
    EXPECT_EQ(device(c), 1);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 1000.0);

    // A model without a device: nothing selected, every getter 0, contacts 1 to 4 do nothing.
    host.put(c, DeviceType, Variant(QStringLiteral("Kuv-M60")));
    EXPECT_EQ(host.get(c, DeviceType).toString(), QStringLiteral("Kuv-M60"));
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 0.0);
    auto out = watch(c, {7, 8, 9});
    kadcsim::clearLog();
    for (std::int32_t pin : {1, 2, 3, 4, 11, 12, 14}) value(c, pin, 1.0f);
    EXPECT_EQ(kadcsim::callCount("KOpen"), 0);
    for (const auto& [pin, p] : out) EXPECT_TRUE(p->received.empty()) << pin;

    // Device positions are clamped to the list.
    host.put(c, DeviceType, Variant(QString()));
    host.put(c, Device, Variant(std::int32_t(9)));
    EXPECT_EQ(device(c), 2);
    host.put(c, Device, Variant(std::int32_t(-4)));
    EXPECT_EQ(device(c), 0);
}

TEST_F(KuvDevice, TheAdcChannelFindsItsDataServerChannelAmongEnabledInputs) {
    add(KADC_TYPE_MXX_U2, 0, "Mx2", 7, [](auto& d) {
        d.adcChannels = 3;
        d.inputOn = {1, 0, 1};
        d.channelGain = {1, 10, 100};
    });
    serverChannels({{KADC_TYPE_MXX_U2, 1, "other"}, {KADC_TYPE_MXX_U2, 0, "in1"}, {KADC_TYPE_MXX_U2, 0, "in3"}});
    TestHost::Component& c = make();
    auto out = watch(c, {7, 10});
    value(c, 1, 3.0f);
    EXPECT_EQ(floats(*out[7]), std::vector<float>{100.0f});
    EXPECT_EQ(texts(*out[10]), QStringList{QStringLiteral("in3;")});
    value(c, 1, 2.0f); // disabled input: an empty text
    EXPECT_EQ(texts(*out[10]).back(), QString());
    value(c, 1, 4.0f);
    EXPECT_EQ(out[7]->received.size(), 2u);
    for (auto [channel, gain] : std::vector<std::pair<std::int32_t, double>>{{3, 100.0}, {2, 10.0}, {0, 0.0}, {4, 0.0}}) {
        Variant v;
        EXPECT_EQ(host.call(c, Amplify, {Variant(channel)}, &v), S_OK);
        EXPECT_EQ(v.toDouble(), gain) << channel;
    }
}

TEST_F(KuvDevice, GainsWithinTwentyPercentAreNotRepeated) {
    struct Case {
        std::vector<double> gains;
        kadcsim::SetMode mode;
        double asked;
        std::int32_t sets;
        float sent;
    };
    const Case cases[] = {
        {{1, 9, 100}, kadcsim::SetMode::Nearest, 10, 1, 9},     // 10 % off: taken as it is
        {{1, 10, 100}, kadcsim::SetMode::Never, 10, 11, 1},     // listed, 50 % off: bounded repeats
        {{1, 10, 100}, kadcsim::SetMode::Never, 20, 1, 10},     // not listed: once (10 matches within 20 %)
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.asked);
        kadcsim::reset();
        add(KADC_TYPE_D23, 0, "D23", 1, [&](auto& d) {
            d.gains = k.gains;
            d.gainMode = k.mode;
        });
        TestHost::Component& c = make();
        auto out = watch(c, {7});
        kadcsim::clearLog();
        value(c, 2, float(k.asked));
        EXPECT_EQ(kadcsim::callCount("KSetInputGainAdc"), k.sets);
        EXPECT_EQ(floats(*out[7]), std::vector<float>{k.sent});
        host.destroy(c);
    }
}

TEST_F(KuvDevice, RatesAttenuationIcpAndTheReport) {
    add(KADC_TYPE_M50, 0, "M50", 55, [](auto& d) {
        d.softAtten = 1;
        d.icp = 1;
        d.atten = {1.0, 0.5};
    });
    add(KADC_TYPE_D21, 0, "D21", 1, [](auto& d) {
        d.enableAdc = 0;
        d.enableDac = 0;
    });
    TestHost::Component& c = make();
    auto out = watch(c, {6, 8, 9, 13, 15});
    EXPECT_EQ(host.get(c, FreqDAC).toDouble(), 0.0); // the D21 stands first and has no DAC rates here
    host.put(c, Device, Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(c, FreqDAC).toDouble(), 10000.0);
    value(c, 3, 4000.0f);
    value(c, 4, 1.0f);
    EXPECT_EQ(floats(*out[8]), std::vector<float>{5000.0f});
    EXPECT_EQ(floats(*out[9]), std::vector<float>{1000.0f});
    value(c, 11, 2.0f);
    EXPECT_EQ(floats(*out[13]), std::vector<float>{0.5f});
    value(c, 12, 0.125f);
    EXPECT_EQ(floats(*out[13]).back(), 0.125f);
    EXPECT_EQ(kadcsim::device(KADC_TYPE_M50, 0)->atten[1], 0.125);
    value(c, 11, 3.0f); // two DAC channels
    EXPECT_EQ(out[13]->received.size(), 2u);

    // ICP: any nonzero word switches the supply on, with the list position as the device.
    sendWord(c, 14, 1, VT_KUV_LONG);
    sendWord(c, 14, 0, VT_KUV_LONG);
    const auto icp = flux::FluxServer::instance().icpLog();
    ASSERT_GE(icp.size(), 2u);
    EXPECT_EQ(icp[icp.size() - 2].mode, 2);
    EXPECT_EQ(icp.back().mode, 0);
    EXPECT_EQ(icp.back().device, 1); // the M50 stands second, after the D21
    EXPECT_EQ(icp.back().channel, 0);

    host.start();
    timer(c, 1);
    ASSERT_EQ(out[6]->received.size(), 1u);
    EXPECT_EQ(out[6]->received[0].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(out[6]->received[0].record.type, RECORD_TEXT);
    EXPECT_EQ(out[6]->received[0].text, QStringLiteral("M50 №55"));
    EXPECT_EQ(floats(*out[8]).back(), 5000.0f);
    EXPECT_EQ(floats(*out[15]), std::vector<float>{8.0f});
    host.stop();

    // The D21 without ADC: empty ADC lists, channel count 0, contact 1 ignored; it has no ICP.
    host.put(c, Device, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 0.0);
    const std::size_t before = flux::FluxServer::instance().icpLog().size();
    sendWord(c, 14, 1, VT_KUV_LONG);
    EXPECT_EQ(flux::FluxServer::instance().icpLog().size(), before);
}

TEST_F(KuvDevice, ChannelCountsBeyondTheRecordsAreCut) {
    add(KADC_TYPE_D22, 0, "Big", 1, [](auto& d) {
        d.adcChannels = 500;
        d.dacChannels = 300;
        d.softAtten = 1;
        d.adcRates.assign(250, 1000.0);
    });
    TestHost::Component& c = make();
    auto out = watch(c, {7, 15});
    value(c, 1, 100.0f);
    EXPECT_EQ(out[7]->received.size(), 1u);
    value(c, 1, 101.0f);
    EXPECT_EQ(out[7]->received.size(), 1u);
    EXPECT_EQ(kadcsim::callCount("KGetListFreqADC"), 100);
    host.start();
    timer(c, 1);
    EXPECT_EQ(floats(*out[15]), std::vector<float>{100.0f});
    host.stop();
}

TEST_F(KuvDevice, TheSheetListsEveryDeviceAndTheIndexPersists) {
    add(KADC_TYPE_D21, 0, "D21", 1);
    add(KADC_TYPE_D10, 70, "D10", 2, [](auto& d) { d.adcRate = 50000; });
    TestHost::Component& c = make();
    withSheet(c, [&](kadc::KadcSettingsSheet& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Параметры устройства"));
        EXPECT_EQ(items(s, kadc::KadcSettingsSheet::kDevices), (QStringList{"D21 №1", "D10 №2"}));
        s.choose(kadc::KadcSettingsSheet::kDevices, 1);
        EXPECT_EQ(s.selected(kadc::KadcSettingsSheet::kAdcRates), 5);
    });
    EXPECT_EQ(device(c), 1);
    PropertyBag bag;
    persist(c)->Save(bag);
    TestHost::Component& copy = make();
    persist(copy)->Load(bag);
    EXPECT_EQ(host.get(copy, FreqADC).toDouble(), 50000.0);
    // Fewer devices after the next scan: the position is clamped.
    kadcsim::removeDevice(KADC_TYPE_D10, 70);
    value(copy, 5, 0.0f);
    EXPECT_EQ(device(copy), 0);
}

TEST_F(KuvDevice, ADeviceThatGoesAwayLeavesNothingOpen) {
    add(KADC_TYPE_D23, 0, "D23", 1);
    TestHost::Component& c = make();
    auto out = watch(c, {7, 8, 10});
    kadcsim::unplug(KADC_TYPE_D23, 0, 1);
    value(c, 1, 1.0f); // open works, the input query fails
    value(c, 3, 2000.0f);
    value(c, 2, 10.0f);
    EXPECT_EQ(floats(*out[8]), std::vector<float>{10000.0f}); // the stored rate, unchanged
    EXPECT_EQ(texts(*out[10]), QStringList{QString()});
    value(c, 5, 0.0f);
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 0.0);
}
