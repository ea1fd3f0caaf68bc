// The GPS synchronisation block: its registration and port settings as host
// events, and GPS records (built as the synchronisation program sends them)
// turned into its seven outputs with the local time of a set zone.
#include <component_rig.h>

#include <UnitPrograms.h>

#include <kuv/oletime.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GPS.1");
// Dispatch ids of the component's members as the tests use them: 1 to 3 are the port and rate
// settings, put and read back as text, and 4 is the method that takes a GPS record.
enum : DISPID { ID_INPUT = 1, ID_OUTPUT = 2, ID_BAUD = 3, ID_DATA = 4 };

class Gps : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvGPS"));
        const char* tz = std::getenv("TZ");
        // The text is copied into a string because setenv may invalidate the pointer that getenv
        // returned. An empty optional means TZ was not set at all, which is not the same as set to
        // an empty value.
        m_oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        // POSIX writes the offset with the opposite sign: "MSK-3" lies three hours east of UTC, so
        // local time is UTC plus 3. The rule is spelled out in the string and does not depend on
        // the zone files of the machine.
        setenv("TZ", "MSK-3", 1);     // UTC+3, no daylight saving
        tzset();
    }
    void TearDown() override {
        // The environment outlives the test, so the earlier state comes back exactly, including
        // the case of no TZ. Without the tzset after it the C library could go on using the test's
        // zone.
        if (m_oldTz) setenv("TZ", m_oldTz->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::vector<const FiredEvent*> events(DISPID id, const TestHost::Component& c) { return host.eventsOf(id, &c); }

    TestHost host;
    std::optional<std::string> m_oldTz;
};

} // namespace

TEST_F(Gps, RegistersWithTheHostAndItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Синхронизация по GPS"));
    TestHost::Component& design = host.create(kProgId, false);
    TestHost::Component& shown = host.create(kProgId, true);
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 8u);
    // Entry i belongs to contact i + 1: the local time as text, the same time as a date number,
    // then five float signals. Contact 8 is the manager and is checked apart.
    const std::int32_t types[] = {OUT_STRING, OUT_DOUBLE, OUT_SIGNAL, OUT_SIGNAL, OUT_SIGNAL, OUT_SIGNAL, OUT_SIGNAL};
    for (std::int32_t i = 0; i < 7; ++i) EXPECT_EQ(pins.at(i + 1).contactType, types[i]) << i;
    EXPECT_EQ(pins.at(8).kind, CONTACT_MANAGER);
    // Both views register, with consecutive indexes.
    const auto a = events(179, design), b = events(179, shown);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // The first argument of event 179 is the window of the instance and the second its index. The
    // +1 below holds because the design view is created directly before the operate view.
    EXPECT_EQ(a[0]->args.at(0).toInt(), std::int32_t(design.wnd));
    EXPECT_EQ(b[0]->args.at(1).toInt(), a[0]->args.at(1).toInt() + 1);
    EXPECT_EQ(host.get(design, ID_OUTPUT).toString(), QStringLiteral("Нет"));
}

TEST_F(Gps, PortAndBaudSettingsReachTheHost) {
    TestHost::Component& c = host.create(kProgId, false);
    // The index must be read here, since the loop clears the recorded events before each case and
    // the registration event goes with them.
    const std::int32_t index = events(179, c).at(0)->args.at(1).toInt();
    struct Case {
        DISPID id;
        const char* value;
        DISPID event;
        Variant heard;      // the third argument of the event
        const char* reads;  // the property afterwards
    };
    // The rows build on one another on a single component: the text without a number expects 4800
    // because the row before it set that rate. Reordering the rows changes what is expected.
    const Case cases[] = {
        {ID_INPUT, "COM3", 180, Variant(QStringLiteral("COM3")), "COM3"},
        {ID_OUTPUT, "COM4", 181, Variant(QStringLiteral("COM4")), "COM4"},
        {ID_BAUD, "4800", 182, Variant(std::int32_t(4800)), "4800"},
        // A text without a number keeps the rate; the host still hears it.
        {ID_BAUD, "быстро", 182, Variant(std::int32_t(4800)), "4800"},
        {ID_BAUD, "57600", 182, Variant(std::int32_t(57600)), "57600"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        host.clearEvents();
        ASSERT_EQ(host.put(c, k.id, Variant(QString::fromUtf8(k.value))), S_OK);
        const auto got = events(k.event, c);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->args.at(0).toInt(), std::int32_t(c.wnd));
        EXPECT_EQ(got[0]->args.at(1).toInt(), index);
        // Both sides are compared as text, so one line serves the port names and the 32-bit rates.
        EXPECT_EQ(got[0]->args.at(2).toString(), k.heard.toString());
        EXPECT_EQ(host.get(c, k.id).toString(), QString::fromUtf8(k.reads));
    }
}

TEST_F(Gps, RecordsBecomeTheSevenOutputsInLocalTime) {
    TestHost::Component& c = host.create(kProgId, false);
    RigLinks links;
    for (std::int32_t n = 1; n <= 7; ++n) links.push_back({n, n});
    Rig rig = withProbe(host, c, links);
    struct Case {
        const char* what;
        double time;
        const char* text;      // nullptr: nothing on contacts 1 and 2
        DATE date;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // OLE dates count days from 30.12.1899, so 01.01.1970 is 25569 and three hours add 3/24 =
    // 0.125. The second row is 14.11.2023 22:13:20 UTC, which passes midnight in the local zone;
    // its .9 s is dropped, not rounded up.
    const Case cases[] = {
        {"time 0 at UTC+3", 0.0, "01.01.1970 03:00:00", 25569.125},
        {"fraction cut", 1700000000.9, "15.11.2023 01:13:20", oleDateFromFields(2023, 11, 15, 1, 13, 20)},
        {"before 1970", -86400.0, "31.12.1969 03:00:00", oleDateFromFields(1969, 12, 31, 3, 0, 0)},
        {"not a number", nan, nullptr, 0},
        {"far beyond", 1e300, nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Without the clearing, last() would still find the time of an earlier case, and the two
        // rows that expect nothing on contacts 1 and 2 would fail.
        rig.sink->clear();
        const QByteArray record =
            unit::SynchronizationProgram::gpsRecord(QStringLiteral("COM3"), k.time, 55.7558, 37.6173, 156.5, 4.25, 7);
        // The component receives only a bare pointer, so the length of the record is checked here,
        // and the record must stay alive until the call returns.
        ASSERT_EQ(record.size(), 312);
        Variant result;
        ASSERT_EQ(host.call(c, ID_DATA, {Variant::fromPointer(record.constData())}, &result), S_OK);
        EXPECT_EQ(result.toInt(), 0);
        const Received* text = rig.sink->last(1);
        const Received* date = rig.sink->last(2);
        if (k.text) {
            ASSERT_TRUE(text);
            ASSERT_TRUE(date);
            EXPECT_EQ(text->member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(text->text, QString::fromUtf8(k.text));
            EXPECT_EQ(date->type, VT_KUV_DOUBLE);
            // The unit is days, so 1e-9 allows a difference of about 0.09 ms, far below the
            // one-second resolution of the cases.
            EXPECT_NEAR(date->dvalue, k.date, 1e-9);
        } else {
            // A time that cannot be shown silences contacts 1 and 2 only; the other five values of
            // the same record are still expected below.
            EXPECT_FALSE(text);
            EXPECT_FALSE(date);
        }
        // The order differs from the record's arguments at the end: 7 comes out at contact 6 and
        // 4.25 at contact 7. The doubles are narrowed to float here too, so the comparison can be
        // exact.
        const float expected[] = {float(55.7558), float(37.6173), 156.5f, 7.0f, 4.25f};
        for (std::int32_t pin = 3; pin <= 7; ++pin) {
            const Received* r = rig.sink->last(pin);
            ASSERT_TRUE(r) << pin;
            EXPECT_EQ(r->type, VT_KUV_FLOAT);
            EXPECT_EQ(r->asFloat(), expected[pin - 3]) << pin;
            EXPECT_EQ(r->text, host.get(c, DISPID_KUV_HELPSTRING).toString());
        }
    }
}
