// The D10 measuring device against its simulated command channel: the
// settings read with the device parameters, each setter's read-modify-write
// that keeps the bytes it does not own, the filter ranges of the two meter
// modes, the sensor profile text, the measured-value request, a device that
// refuses, and persistence of the three codes.
#include "../kadc_settings_rig.h"

#include <D10Responder.h>

#include <kuv/persist.h>

using namespace kuv;
using namespace kuv::test;
using kadcsim::D10Responder;

namespace {

enum : DISPID { FreqADC = 2, TypeCalc = 4, FltrNM = 5, Device = 6, Sensor = 7 };

class KuvD10 : public KadcSettingsTest {
protected:
    void SetUp() override {
        KadcSettingsTest::SetUp();
        registerComponentModule(QStringLiteral("KuvD10"));
        kadcsim::addDevice(kadcsim::makeDevice(KADC_TYPE_D10, 0, "D10", 1010));
    }
    static D10Responder& d10() { return *dynamic_cast<D10Responder*>(kadcsim::responder(KADC_TYPE_D10, 0)); }
    TestHost::Component& make() { return host.create(QStringLiteral("Kuv.KuvD10.1")); }
    QString text(const TestHost::Component& c, DISPID id) { return host.get(c, id).toString(); }
    void put(const TestHost::Component& c, DISPID id, const QString& v) { host.put(c, id, Variant(v)); }
    // Bytes of the device's block that differ from before, other than at the given fields.
    static std::vector<std::size_t> otherChanges(const std::array<std::uint8_t, 72>& before,
                                                 std::initializer_list<std::size_t> fields) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < before.size(); ++i) {
            bool owned = false;
            for (std::size_t f : fields) owned = owned || i == f || i == f + 1;
            if (!owned && before[i] != d10().settings[i]) out.push_back(i);
        }
        return out;
    }
};

} // namespace

TEST_F(KuvD10, SettingsComeFromTheDeviceWithTheParameters) {
    d10().setField(26, 17);
    d10().setField(58, 1);
    d10().setField(44, 5);
    d10().setField(54, 3);
    TestHost::Component& c = make();
    EXPECT_EQ(text(c, TypeCalc), QStringLiteral("LEQ"));
    EXPECT_EQ(text(c, Device), QStringLiteral("Виброметр"));
    EXPECT_EQ(text(c, FltrNM), QStringLiteral("Vel10"));
    EXPECT_EQ(text(c, Sensor), QStringLiteral("Профиль 4"));
    EXPECT_EQ(host.get(c, FreqADC).toDouble(), 10000.0); // the settings of the common control too
    // Code 15 has no text; contact 10 reads the block again.
    d10().setField(26, 15);
    value(c, 10, 0.0f);
    EXPECT_EQ(text(c, TypeCalc), QString());
    EXPECT_EQ(d10().writes, 0);
}

TEST_F(KuvD10, SettersRewriteOnlyTheirFields) {
    TestHost::Component& c = make(); // sound level meter, RMS, filter A
    struct Case {
        DISPID id;
        const char* text;
        std::initializer_list<std::size_t> fields;
        std::vector<std::pair<std::size_t, std::int16_t>> expect;
        const char* readBack;
    };
    const Case cases[] = {
        {TypeCalc, "LEQ", {26}, {{26, 17}}, "LEQ"},
        {TypeCalc, "PEAK-MAX", {26}, {{26, 18}}, "PEAK-MAX"},
        {TypeCalc, "xyz", {26}, {{26, 19}}, "AMP"},
        {FltrNM, "HP3", {44, 46}, {{46, 21}, {44, 0}}, "A"},    // sound mode: raised to 21
        {FltrNM, "C", {44, 46}, {{46, 22}, {44, 0}}, "C"},
        {Device, "Виброметр", {58}, {{58, 1}}, "Виброметр"},
        {FltrNM, "LIN", {44, 46}, {{44, 20}, {46, 0}}, "Fh"},   // vibration mode: lowered to 20
        {Sensor, "Профиль 3", {54}, {{54, 2}}, "Профиль 3"},    // the profile of mode 1
        {Device, "Регистратор", {58}, {{58, 2}}, "Регистратор"},
        {FltrNM, "Wb", {44, 46}, {{44, 0}, {46, 0}}, "Wb"},     // recorder: both filters off
        {Device, "nothing", {58}, {{58, 0}}, "Шумомер"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const auto before = d10().settings;
        const std::int32_t writes = d10().writes;
        put(c, k.id, QString::fromUtf8(k.text));
        EXPECT_EQ(d10().writes, writes + 1);
        for (const auto& [at, v] : k.expect) EXPECT_EQ(d10().field(at), v) << at;
        EXPECT_TRUE(otherChanges(before, k.fields).empty());
        EXPECT_EQ(text(c, k.id), QString::fromUtf8(k.readBack));
    }
    // The same code again writes nothing.
    const std::int32_t writes = d10().writes;
    put(c, TypeCalc, QStringLiteral("AMP"));
    put(c, Sensor, text(c, Sensor));
    EXPECT_EQ(d10().writes, writes);
}

TEST_F(KuvD10, SensorTextsThatDoNotFollowThePatternChangeNothing) {
    TestHost::Component& c = make();
    for (const char* t : {"Профиль", "Профиль x", "профиль 2", "Profile 2", ""}) {
        put(c, Sensor, QString::fromUtf8(t));
        EXPECT_EQ(text(c, Sensor), QStringLiteral("Профиль 1")) << t;
    }
    EXPECT_EQ(d10().writes, 0);
    put(c, Sensor, QStringLiteral("Профиль 5"));
    EXPECT_EQ(d10().field(52), 4);
    EXPECT_EQ(text(c, Sensor), QStringLiteral("Профиль 5"));
}

TEST_F(KuvD10, TheValueRequestAnswersOnlyTheInteger1) {
    d10().value = 12.5f;
    TestHost::Component& c = make();
    auto out = watch(c, {12});
    sendWord(c, 11, 1, VT_KUV_LONG);
    EXPECT_EQ(floats(*out[12]), std::vector<float>{12.5f});
    sendWord(c, 11, floatBits(1.0f), VT_KUV_FLOAT);
    sendWord(c, 11, 2, VT_KUV_LONG);
    EXPECT_EQ(out[12]->received.size(), 1u);
    // A refusing device or a lost reply sends nothing.
    d10().replyStatus = 3;
    sendWord(c, 11, 1, VT_KUV_LONG);
    d10().replyStatus = 0;
    d10().replies = false;
    sendWord(c, 11, 1, VT_KUV_LONG);
    EXPECT_EQ(out[12]->received.size(), 1u);
}

TEST_F(KuvD10, ARefusingDeviceKeepsItsBlockAndTheMemberKeepsTheNewCode) {
    TestHost::Component& c = make();
    const auto before = d10().settings;
    d10().replyStatus = 1;
    put(c, TypeCalc, QStringLiteral("DC"));
    EXPECT_EQ(d10().settings, before);
    EXPECT_EQ(text(c, TypeCalc), QStringLiteral("DC"));
    d10().replyStatus = 0;
    kadcsim::unplug(KADC_TYPE_D10, 0);
    put(c, FltrNM, QStringLiteral("A"));
    EXPECT_EQ(d10().settings, before);
}

TEST_F(KuvD10, TheThreeCodesPersist) {
    TestHost::Component& c = make();
    put(c, TypeCalc, QStringLiteral("IMP"));
    put(c, Device, QStringLiteral("Виброметр"));
    PropertyBag bag;
    persist(c)->Save(bag);
    // Without a device the stored codes stay.
    kadcsim::reset();
    TestHost::Component& copy = make();
    persist(copy)->Load(bag);
    EXPECT_EQ(text(copy, TypeCalc), QStringLiteral("IMP"));
    EXPECT_EQ(text(copy, Device), QStringLiteral("Виброметр"));
}
