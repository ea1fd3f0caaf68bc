// The MSK-64 intensity component through the test host on simulated
// three-axis channels and the stepped clocks. The channels carry a circular
// motion (X = A sin, Y = A cos at 4 Hz), whose filtered vector amplitude is
// A times the band gain at every sample once the filters have settled, so the
// combined peak is known exactly (gains from msk64_reference.py): the rating
// table's edges, "g" and velocity channels, the settling time, the decision
// buffer, the group decision, members that stop or close.
#include "msk64_reference.h"

#include <component_rig.h>

#include <Flux.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <limits>
#include <map>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.MSK64.1");
enum : DISPID {
    ID_ACTIVATE = 1, ID_FMIN, ID_FMAX, ID_TYPEPEAK, ID_GROUP, ID_SENSOROK, ID_CORRECTION, ID_STEP1, ID_STEP2, ID_STEP3,
    ID_REACTION, ID_PRINCIPLE, ID_BEARING
};
constexpr double kPi = 3.14159265358979323846;
constexpr double kStart = 1.0;   // server time at run start

enum class Motion { Circular, XOnly };

// A triple of channels <prefix>X, Y, Z whose combined peak after the signal path is `peak` m/s^2.
struct Triple {
    const char* prefix;
    double rate;
    const char* unit;
    double peak;
    Motion motion = Motion::Circular;
    double gain = kBandGain100;     // band gain at the test frequency
    double nanFrom = -1;            // X is not a number for one second from here
};

const Triple kTriples[] = {
    {"R0", 100, "м/с²", 0.0099},
    {"R4", 100, "м/с²", 0.1499},
    {"R5", 100, "м/с²", 0.1501},
    {"R12", 100, "м/с²", 25.0},
    {"G", 100, "g", 0.981},
    {"V", 100, "m/s", 0.5},
    {"W", 100, "м/с", 0.05},
    {"F", 200, "м/с²", 0.29, Motion::Circular, kBandGain200},
    {"B", 200, "м/с²", 0.4, Motion::XOnly, kBandGain200},
    {"D", 100, "м/с²", 0.015},
    {"S", 100, "м/с²", 0.2},
    {"M1", 100, "м/с²", 0.1},
    {"M2", 100, "м/с²", 0.2},
    {"M3", 100, "м/с²", 0.5},
    {"N", 100, "м/с²", 0.2, Motion::Circular, kBandGain100, 20.0},
    {"L", 50, "м/с²", 0.2},
};

double amplitudeOf(const Triple& t) {
    const QString unit = QString::fromUtf8(t.unit);
    double a = t.peak / t.gain;
    if (unit == QStringLiteral("g")) a /= 9.81;
    if (unit == QStringLiteral("m/s") || unit == QStringLiteral("м/с")) a /= kDiffGain100;
    return a;
}

FluxChannelConfig channel(const Triple& t, int axis, std::int32_t id) {
    FluxChannelConfig c;
    c.name = QString::fromUtf8(t.prefix) + QChar(u"XYZ"[axis]);
    c.unit = QString::fromUtf8(t.unit);
    c.frequency = t.rate;
    c.id = id;
    c.maxLevel = 100;
    c.minLevel = -100;
    const double a = amplitudeOf(t), nanFrom = t.nanFrom;
    const Motion m = t.motion;
    c.source = flux::makeFunction([a, axis, m, nanFrom](double s) {
        if (axis == 0 && nanFrom >= 0 && s >= nanFrom && s < nanFrom + 1) return std::numeric_limits<double>::quiet_NaN();
        const double w = 2 * kPi * kTestFrequency * s;
        if (axis == 0) return a * std::sin(w);
        if (axis == 1 && m == Motion::Circular) return a * std::cos(w);
        return 0.0;
    });
    return c;
}

// One component and a probe on each of its outputs.
struct Unit {
    TestHost::Component* c = nullptr;
    std::map<std::int32_t, Probe*> out;
    const Received* last(std::int32_t contact) const {
        const Probe* p = out.at(contact);
        return p->received.empty() ? nullptr : &p->received.back();
    }
    std::size_t count(std::int32_t contact) const { return out.at(contact)->received.size(); }
    void clear() {
        for (auto& [k, p] : out) p->clear();
    }
};

class Msk64 : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvMSK64"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        std::int32_t id = 0x3100;
        for (const Triple& t : kTriples)
            for (int axis = 0; axis < 3; ++axis) cfg.channels.push_back(channel(t, axis, ++id));
        // Y at another rate than X and Z.
        Triple odd{"U", 100, "м/с²", 0.2};
        cfg.channels.push_back(channel(odd, 0, ++id));
        odd.rate = 200;
        cfg.channels.push_back(channel(odd, 1, ++id));
        odd.rate = 100;
        cfg.channels.push_back(channel(odd, 2, ++id));
        server().configure(cfg);
        server().setServerTime(kStart);
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    Unit make(const QString& prefix, bool activate = true) {
        Unit u;
        u.c = &host.create(kProgId, true);
        processPending();
        host.pushServerChannels(*u.c);
        processPending();
        for (int axis = 0; axis < 3; ++axis)
            host.sendText(*u.c, axis + 1, prefix + QChar(u"XYZ"[axis]) + QStringLiteral(";"));
        if (activate) host.put(*u.c, ID_ACTIVATE, Variant(true));
        for (std::int32_t k : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}) {
            TestHost::Component* pc = nullptr;
            u.out[k] = &host.createProbe(true, 0, &pc);
            host.link(*u.c, k, *pc, 8);
        }
        return u;
    }
    // 20 ms of both clocks.
    static void tick() {
        server().advance(0.02);
        advanceSteadyTime(20);
        processPending();
    }
    static void runTo(double serverTime) {
        while (server().serverTime() < serverTime - 1e-9) tick();
    }
    // Runs until the unit sends on the contact again (bounded); the server time then.
    static double nextSend(const Unit& u, std::int32_t contact, double limit = 60) {
        const std::size_t before = u.count(contact);
        const double end = server().serverTime() + limit;
        while (u.count(contact) == before && server().serverTime() < end) tick();
        return u.count(contact) > before ? server().serverTime() : -1;
    }

    TestHost host;
};

float floatOf(const Received* r) { return r ? r->asFloat() : std::numeric_limits<float>::quiet_NaN(); }

} // namespace

TEST_F(Msk64, RegistersWithItsContactsAndSetterRules) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Интенсивность землетрясения по MSK-64"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 22u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал X"));
    EXPECT_EQ(pins.at(1).contactType, IN_POLYSIGNAL);
    EXPECT_EQ(pins.at(4).name, QStringLiteral("Event"));
    EXPECT_EQ(pins.at(14).name, QStringLiteral("CurPeakA"));
    EXPECT_EQ(pins.at(18).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(19).contactType, IN_MANAGE);
    EXPECT_EQ(pins.at(22).description, QStringLiteral("Максимальное ускорение по Z за событие"));
    EXPECT_FLOAT_EQ(pins.at(22).y, 16.0f / 17);
    // Its face: white with an ellipse.
    host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(40)));
    host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(20)));
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(Qt::blue);
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&page)});
    EXPECT_EQ(page.pixelColor(30, 20), QColor(Qt::white));
    EXPECT_LT(page.pixelColor(10, 20).lightness(), 128);
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::blue));

    struct Case {
        DISPID id;
        Variant value;
        Variant expected;
    };
    const Case cases[] = {
        {ID_CORRECTION, Variant(std::int32_t(3)), Variant(std::int32_t(3))},
        {ID_CORRECTION, Variant(std::int32_t(11)), Variant(std::int32_t(3))},
        {ID_CORRECTION, Variant(std::int32_t(-1)), Variant(std::int32_t(3))},
        {ID_CORRECTION, Variant(std::int32_t(0)), Variant(std::int32_t(0))},   // back to the default
        {ID_STEP2, Variant(std::int32_t(13)), Variant(std::int32_t(6))},
        {ID_STEP2, Variant(std::int32_t(0)), Variant(std::int32_t(0))},
        {ID_REACTION, Variant(std::int32_t(0)), Variant(std::int32_t(3))},
        {ID_REACTION, Variant(std::int32_t(100000)), Variant(std::int32_t(3))},
        {ID_REACTION, Variant(std::int32_t(5)), Variant(std::int32_t(5))},
        {ID_BEARING, Variant(360.0f), Variant(0.0f)},
        {ID_BEARING, Variant(-1.0f), Variant(0.0f)},
        {ID_BEARING, Variant(90.0f), Variant(90.0f)},
        {ID_PRINCIPLE, Variant(QStringLiteral("По всем")), Variant(QStringLiteral("По всем"))},
        {ID_PRINCIPLE, Variant(QStringLiteral("Иначе")), Variant(QStringLiteral("По всем"))},
        {ID_TYPEPEAK, Variant(QStringLiteral("Что-то")), Variant(QStringLiteral("По компонентам"))},
        {ID_TYPEPEAK, Variant(QStringLiteral("По амплитуде")), Variant(QStringLiteral("По амплитуде"))},
        {ID_FMIN, Variant(2.0f), Variant(2.0f)},
        {ID_FMIN, Variant(0.0f), Variant(0.0f)},   // the high-pass section off reads 0
        {ID_FMAX, Variant(20.0f), Variant(20.0f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "dispid " << k.id << " := " << k.value.toString().toStdString());
        host.put(c, k.id, k.value);
        const Variant got = host.get(c, k.id);
        if (k.expected.vt() == VT_R4) EXPECT_FLOAT_EQ(got.toFloat(), k.expected.toFloat());
        else EXPECT_EQ(got.toString(), k.expected.toString());
    }
    EXPECT_EQ(host.get(c, ID_PRINCIPLE).toString(), QStringLiteral("По всем"));
    EXPECT_FALSE(host.get(c, ID_ACTIVATE).toBool());
    EXPECT_TRUE(host.get(c, ID_SENSOROK).toBool());
}

TEST_F(Msk64, RatingTableEdgesAndUnits) {
    struct Case {
        const char* prefix;
        double peak;
        std::int32_t points;
        std::int32_t correction = 0;
    };
    const Case cases[] = {
        {"R0", 0.0099, 0}, {"R4", 0.1499, 4}, {"R5", 0.1501, 5}, {"R12", 25.0, 12},
        {"R5", 0.1501, 7, 2},   // Correction adds its points
        {"G", 0.981, 7},         // 0.1 g of band-passed signal: 0.981 m/s^2
        {"V", 0.5, 6},           // m/s differentiated
        {"W", 0.05, 3},          // м/с as well
        {"F", 0.29, 5},          // 200 Hz
        {"R12", 25.0, 12, 10},   // never above 12
    };
    std::vector<Unit> units;
    for (const Case& k : cases) {
        units.push_back(make(QString::fromLatin1(k.prefix)));
        host.put(*units.back().c, ID_CORRECTION, Variant(k.correction));
    }
    host.start();
    processPending();
    for (Unit& u : units) {
        ASSERT_NE(u.last(14), nullptr);   // zeros at run start
        EXPECT_EQ(floatOf(u.last(14)), 0.0f);
        EXPECT_EQ(u.last(16)->value, 0);
        u.clear();
    }
    runTo(kStart + 16);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Case& k = cases[i];
        const Unit& u = units[i];
        SCOPED_TRACE(testing::Message() << k.prefix << " peak " << k.peak << " correction " << k.correction);
        ASSERT_NE(u.last(14), nullptr);
        EXPECT_NEAR(floatOf(u.last(14)), k.peak, 2e-6 * k.peak);
        EXPECT_EQ(floatOf(u.last(15)), float(k.points));
        // The circular motion: X and Y each reach the amplitude within the sampling (25 samples a period).
        for (std::int32_t axis : {6, 7}) {
            EXPECT_LE(floatOf(u.last(axis)), k.peak * 1.00001);
            EXPECT_GE(floatOf(u.last(axis)), k.peak * std::cos(kPi * kTestFrequency / 100) * 0.9999);
        }
        EXPECT_EQ(floatOf(u.last(8)), 0.0f);
        // Decided (three seconds at or above the smallest step 2) unless the rating is below it.
        EXPECT_EQ(u.last(14)->type, VT_KUV_FLOAT);
        EXPECT_EQ(u.last(16)->value, k.points >= 4 ? 1 : 0);
        EXPECT_EQ(u.last(17)->value, k.points >= 6 ? 1 : 0);
        EXPECT_EQ(u.last(18)->value, k.points >= 2 ? 1 : 0);
    }
    host.stop();
}

TEST_F(Msk64, ComponentPeakAndBearing) {
    // X only, 200 Hz; the bearing of 90 degrees turns X into -Y.
    Unit plain = make(QStringLiteral("B"));
    Unit turned = make(QStringLiteral("B"));
    for (const Unit* u : {&plain, &turned}) host.put(*u->c, ID_TYPEPEAK, Variant(QStringLiteral("По компонентам")));
    host.put(*turned.c, ID_BEARING, Variant(90.0f));
    host.start();
    runTo(kStart + 15);
    const float crest = float(0.4 * std::cos(kPi * kTestFrequency / 200) * 0.9999);
    EXPECT_GE(floatOf(plain.last(6)), crest);
    EXPECT_LT(floatOf(plain.last(7)), 1e-6f);
    EXPECT_LT(floatOf(turned.last(6)), 1e-6f);
    EXPECT_GE(floatOf(turned.last(7)), crest);
    // The component peak is the largest axis peak.
    EXPECT_EQ(floatOf(plain.last(14)), floatOf(plain.last(6)));
    EXPECT_EQ(floatOf(turned.last(14)), floatOf(turned.last(7)));
    EXPECT_EQ(floatOf(turned.last(15)), 6.0f);
    host.stop();
}

TEST_F(Msk64, NothingBeforeTheSettleTimeAndAfterTheSensorComesBack) {
    struct Case {
        float fmin;
        double gain;
    };
    for (const Case k : {Case{1.0f, kBandGain100}, Case{2.0f, kBandGain100Low2}}) {
        SCOPED_TRACE(testing::Message() << "Fmin " << k.fmin);
        server().setServerTime(kStart);
        Unit u = make(QStringLiteral("S"));
        host.put(*u.c, ID_FMIN, Variant(k.fmin));
        host.start();
        processPending();
        u.clear();
        // The first block ends at ceil(1) + 1 = 2 s; 10 periods of Fmin later the values come.
        const double first = nextSend(u, 14);
        EXPECT_GE(first, 2.0 + 10 / k.fmin) << first;
        EXPECT_LE(first, 2.0 + 10 / k.fmin + 1.05) << first;
        for (std::int32_t contact : {6, 7, 8, 9, 10, 11, 15, 16, 20}) EXPECT_LE(u.count(contact), 1u) << contact;
        EXPECT_EQ(u.count(9), 0u);   // no event window
        EXPECT_EQ(u.count(20), 0u);

        // The sensor out: no seconds rated; back: the settling starts again.
        runTo(first + 3);
        host.put(*u.c, ID_SENSOROK, Variant(false));
        const double off = server().serverTime();
        u.clear();
        runTo(off + 5);
        EXPECT_EQ(u.count(14), 0u);
        host.put(*u.c, ID_SENSOROK, Variant(true));
        const double back = nextSend(u, 14);
        EXPECT_GE(back - (off + 5), 10 / k.fmin) << back;
        EXPECT_LE(back - (off + 5), 10 / k.fmin + 3.05) << back;
        runTo(back + 4);
        EXPECT_NEAR(floatOf(u.last(14)), 0.2 * k.gain / kBandGain100, 1e-5);
        host.stop();
        host.destroy(*u.c);
        processPending();
    }
}

TEST_F(Msk64, DecisionBufferNeedsEverySecondOfTheDecisionTime) {
    for (const std::int32_t seconds : {3, 5}) {
        SCOPED_TRACE(testing::Message() << "ChoiceReactionTime " << seconds);
        server().setServerTime(kStart);
        Unit u = make(QStringLiteral("D"));   // 0.015 m/s^2: 1 point
        host.put(*u.c, ID_REACTION, Variant(seconds));
        host.start();
        runTo(kStart + 15);
        ASSERT_EQ(floatOf(u.last(15)), 1.0f);
        // Two points (the smallest step) from the next second on.
        host.put(*u.c, ID_CORRECTION, Variant(std::int32_t(1)));
        for (std::int32_t s = 1; s <= seconds + 1; ++s) {
            SCOPED_TRACE(s);
            ASSERT_GT(nextSend(u, 15), 0);
            EXPECT_EQ(floatOf(u.last(15)), 2.0f);
            const bool decided = s >= seconds;
            EXPECT_EQ(u.last(15)->type, decided ? VT_KUV_FLOAT : VT_KUV_FLOAT_BAD);
            EXPECT_EQ(u.last(14)->type, decided ? VT_KUV_FLOAT : VT_KUV_FLOAT_BAD);
            EXPECT_EQ(u.last(18)->value, decided ? 1 : 0);   // Step3 = 2
            EXPECT_EQ(u.last(16)->value, 0);                 // Step1 = 4
        }
        // Correction back to 0: undecided in the first second below the step.
        host.put(*u.c, ID_CORRECTION, Variant(std::int32_t(0)));
        ASSERT_GT(nextSend(u, 15), 0);
        EXPECT_EQ(floatOf(u.last(15)), 1.0f);
        EXPECT_EQ(u.last(15)->type, VT_KUV_FLOAT);
        EXPECT_EQ(u.last(18)->value, 0);
        // A step of 0 sends nothing on its contact.
        host.put(*u.c, ID_STEP2, Variant(std::int32_t(0)));
        const std::size_t before = u.count(17);
        ASSERT_GT(nextSend(u, 15), 0);
        ASSERT_GT(nextSend(u, 15), 0);
        EXPECT_EQ(u.count(17), before);
        EXPECT_EQ(u.count(16), before + 2);
        host.stop();
        host.destroy(*u.c);
        processPending();
    }
}

TEST_F(Msk64, EventWindowKeepsThePeakAndTheAxisMaxima) {
    Unit u = make(QStringLiteral("M3"));   // 0.5 m/s^2: 6 points
    host.start();
    processPending();
    const std::size_t zeros = u.count(9);   // the run start's
    runTo(kStart + 16);
    EXPECT_EQ(u.count(9), zeros);   // no event window yet
    host.sendLong(*u.c, 4, 1);
    processPending();
    EXPECT_EQ(floatOf(u.last(20)), 0.0f);   // opened: the maxima start from 0
    ASSERT_GT(nextSend(u, 9), 0);
    runTo(server().serverTime() + 3);
    EXPECT_NEAR(floatOf(u.last(9)), 0.5, 1e-6);
    EXPECT_EQ(floatOf(u.last(10)), 6.0f);
    EXPECT_EQ(u.last(11)->value, 1);
    EXPECT_EQ(u.last(12)->value, 1);
    EXPECT_EQ(u.last(13)->value, 1);
    const float ax = floatOf(u.last(6)), ay = floatOf(u.last(7));
    host.sendLong(*u.c, 4, 0);
    processPending();
    EXPECT_GE(floatOf(u.last(20)), ax);
    EXPECT_GE(floatOf(u.last(21)), ay);
    EXPECT_LE(floatOf(u.last(20)), 0.5f * 1.00001f);
    EXPECT_EQ(floatOf(u.last(22)), 0.0f);
    // Closed: no more event outputs.
    const std::size_t events = u.count(9);
    runTo(server().serverTime() + 3);
    EXPECT_EQ(u.count(9), events);
    host.stop();
}

TEST_F(Msk64, ServerTimeJumpSettlesAgainAtTheNewTime) {
    Unit u = make(QStringLiteral("S"));
    host.start();
    runTo(kStart + 16);
    ASSERT_NEAR(floatOf(u.last(14)), 0.2, 1e-6);
    server().setServerTime(300.0);
    processPending();
    const double first = nextSend(u, 14);
    EXPECT_GE(first, 300.0 + 10);
    EXPECT_LE(first, 300.0 + 12.05);
    runTo(first + 2);
    EXPECT_NEAR(floatOf(u.last(14)), 0.2, 1e-6);
    host.stop();
}

TEST_F(Msk64, BadSamplesSkipTheSecondAndLeaveTheFiltersClean) {
    Unit u = make(QStringLiteral("N"));   // X is NaN from 20 to 21 s
    host.start();
    runTo(19.5);
    ASSERT_NEAR(floatOf(u.last(14)), 0.2, 1e-6);
    u.clear();
    runTo(30);
    const Probe& p = *u.out.at(14);
    ASSERT_FALSE(p.received.empty());
    for (const Received& r : p.received) EXPECT_TRUE(std::isfinite(r.asFloat()));
    EXPECT_LE(p.received.size(), 9u);   // the second that holds the NaN is not rated
    EXPECT_NEAR(floatOf(u.last(14)), 0.2, 1e-4);
    host.stop();
}

TEST_F(Msk64, RefusedStartsSendOnlyZeros) {
    for (const char* prefix : {"L", "U", "Nothing"}) {
        SCOPED_TRACE(prefix);
        Unit u = make(QString::fromLatin1(prefix));
        host.start();
        processPending();
        const std::size_t zeros = u.count(14);
        EXPECT_GE(zeros, 1u);
        runTo(server().serverTime() + 15);
        for (const auto& [contact, probe] : u.out)
            for (const Received& r : probe->received) EXPECT_EQ(r.value, 0) << contact;
        EXPECT_EQ(u.count(14), zeros);
        host.stop();
        host.destroy(*u.c);
        processPending();
    }
}

namespace {

// Three members of peaks 0.1, 0.2 and 0.5 (4, 5 and 6 points) with the steps 5, 6, 12:
// the first never decides, the others do.
struct Group {
    Unit m[3];
    // The current outputs of one round: who sent, and the last values.
    struct Round {
        int sender = -1;
        int senders = 0;
        float peak = 0, points = 0;
        std::int32_t type = -1;
        std::int32_t steps[3] = {-1, -1, -1};
    };
};

} // namespace

class Msk64Group : public Msk64 {
protected:
    void makeGroup() {
        const char* prefixes[3] = {"M1", "M2", "M3"};
        for (int i = 0; i < 3; ++i) {
            g.m[i] = make(QString::fromLatin1(prefixes[i]));
            const TestHost::Component& c = *g.m[i].c;
            host.put(c, ID_GROUP, Variant(true));
            host.put(c, ID_STEP1, Variant(std::int32_t(5)));
            host.put(c, ID_STEP2, Variant(std::int32_t(6)));
            host.put(c, ID_STEP3, Variant(std::int32_t(12)));
        }
    }
    // Runs one second of server time; what the members sent on the current contacts.
    Group::Round second(const std::vector<int>& live) {
        for (int i : live) g.m[i].clear();
        runTo(server().serverTime() + 1);
        Group::Round r;
        for (int i : live) {
            const Unit& u = g.m[i];
            EXPECT_EQ(u.count(14), u.count(15));
            if (u.count(14) == 0) continue;
            r.senders += int(u.count(14));
            r.sender = i;
            r.peak = floatOf(u.last(14));
            r.points = floatOf(u.last(15));
            r.type = u.last(14)->type;
            for (int k = 0; k < 3; ++k) r.steps[k] = u.last(16 + k)->value;
        }
        return r;
    }
    void setPrinciple(const QString& text) {
        for (const Unit& u : g.m)
            if (u.c) host.put(*u.c, ID_PRINCIPLE, Variant(text));
    }
    Group g;
};

TEST_F(Msk64Group, MajorityWithoutOneAndUnanimity) {
    makeGroup();
    host.start();
    runTo(kStart + 16.5);
    struct Case {
        const char* principle;
        float peak;
        float points;
        std::int32_t type;
        std::int32_t steps[3];
    };
    const Case cases[] = {
        // Two of three decided: decided; the second smallest peak.
        {"Мажоритарный без одного", 0.2f, 5.0f, VT_KUV_FLOAT, {1, 0, 0}},
        // Not all decided: the mean peak, 5 points, unconfirmed.
        {"По всем", float((0.1 + 0.2 + 0.5) / 3), 5.0f, VT_KUV_FLOAT_BAD, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.principle);
        setPrinciple(QString::fromUtf8(k.principle));
        second({0, 1, 2});   // the round under way may use the earlier principle
        for (int s = 0; s < 3; ++s) {
            const Group::Round r = second({0, 1, 2});
            EXPECT_EQ(r.senders, 1);   // only the member that completes the round sends
            EXPECT_NEAR(r.peak, k.peak, 1e-6);
            EXPECT_EQ(r.points, k.points);
            EXPECT_EQ(r.type, k.type);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(r.steps[i], k.steps[i]) << i;
        }
    }
    // The event window: the largest event peak of the members, the largest axis maxima.
    for (const Unit& u : g.m) host.sendLong(*u.c, 4, 1);
    processPending();
    runTo(server().serverTime() + 3);
    int sent = 0;
    for (const Unit& u : g.m)
        if (u.count(9) > 2) {   // beyond the run start's zeros
            ++sent;
            EXPECT_NEAR(floatOf(u.last(9)), 0.5, 1e-6);
            EXPECT_EQ(floatOf(u.last(10)), 6.0f);
            EXPECT_EQ(u.last(11)->value, 1);
            EXPECT_EQ(u.last(13)->value, 0);
        }
    EXPECT_GE(sent, 1);
    const float m3x = floatOf(g.m[2].last(6));
    host.sendLong(*g.m[0].c, 4, 0);
    processPending();
    EXPECT_GE(floatOf(g.m[0].last(20)), m3x);   // the first member's contact, the third's maximum
    EXPECT_LE(floatOf(g.m[0].last(20)), 0.5f * 1.00001f);
    host.stop();
}

TEST_F(Msk64Group, StoppedOrClosedMemberLeavesTheGroup) {
    enum Leave { Stopped, Closed, SensorOut };
    for (const Leave how : {Stopped, Closed, SensorOut}) {
        SCOPED_TRACE(how == Stopped ? "stopped" : how == Closed ? "closed" : "sensor out");
        server().setServerTime(kStart);
        makeGroup();
        setPrinciple(QStringLiteral("По всем"));
        host.start();
        runTo(kStart + 16.5);
        Group::Round r = second({0, 1, 2});
        EXPECT_EQ(r.senders, 1);
        EXPECT_EQ(r.type, VT_KUV_FLOAT_BAD);
        // The undecided member goes: the other two decide, their mean 0.35 gives 6 points.
        if (how == Closed) {
            host.destroy(*g.m[0].c);
            g.m[0].c = nullptr;
        } else if (how == Stopped) {
            host.sendLong(*g.m[0].c, 5, 0);
        } else {
            host.put(*g.m[0].c, ID_SENSOROK, Variant(false));
        }
        processPending();
        second({1, 2});
        for (int s = 0; s < 3; ++s) {
            r = second({1, 2});
            EXPECT_EQ(r.senders, 1);
            EXPECT_NEAR(r.peak, 0.35, 1e-6);
            EXPECT_EQ(r.points, 6.0f);
            EXPECT_EQ(r.type, VT_KUV_FLOAT);
            EXPECT_EQ(r.steps[0], 1);
            EXPECT_EQ(r.steps[1], 1);
            EXPECT_EQ(r.steps[2], 0);
        }
        if (how == Stopped) {
            // Started again it takes part again once its filters have settled.
            EXPECT_FALSE(host.get(*g.m[0].c, ID_ACTIVATE).toBool());
            host.sendLong(*g.m[0].c, 5, 1);
            processPending();
            r = second({0, 1, 2});
            EXPECT_EQ(r.senders, 1);
            EXPECT_NEAR(r.peak, 0.35, 1e-6);   // not yet
            runTo(server().serverTime() + 12);
            r = second({0, 1, 2});
            EXPECT_EQ(r.senders, 1);
            EXPECT_NEAR(r.peak, float((0.1 + 0.2 + 0.5) / 3), 1e-6);
        }
        host.stop();
        for (Unit& u : g.m)
            if (u.c) host.destroy(*u.c);
        processPending();
        g = Group();
    }
}
