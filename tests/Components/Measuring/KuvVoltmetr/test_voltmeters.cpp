// The AC and DC voltmeters through the test host: their announcements and
// setting events, the channel chosen on contact 1, the switch on contact 2 and
// the results they put out (a float, then the time-stamped record).
#include <component_rig.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kAc = QStringLiteral("Kuv.VoltmetrAC.1");
const QString kDc = QStringLiteral("Kuv.VoltmetrDC.1");

// The 16-byte result record as the host hands it over.
struct Result {
    // The double comes first, so the fields lie at offsets 0, 8 and 12 without padding.
    double stamp;
    std::uint32_t word;
    float value;
};
// The record crosses the dispatch call as a bare pointer, so only its layout tells the receiver
// where the fields are. Reordering or adding fields would break the tests without a compile error
// if this check were gone.
static_assert(sizeof(Result) == 16);

// A name missing from the bag gives a default Variant, so the callers need no null check before
// converting.
Variant stored(const PropertyBag& bag, const QString& name) {
    const Variant* v = bag.find(name);
    return v ? *v : Variant();
}

// Each test gets its own host, so events and component counts start afresh.
class Voltmeters : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVoltmetr"));
        registerComponentModule(QStringLiteral("KuvVoltmetrDC"));
    }
    // The event's arguments as integers.
    std::vector<std::int32_t> args(const FiredEvent* e) {
        std::vector<std::int32_t> out;
        for (const Variant& v : e->args) out.push_back(v.toInt());
        return out;
    }
    // One inner list for each event with this id from this component, in firing order. Comparing
    // the whole result checks the number of events as well as their arguments, and an empty list
    // means that none fired.
    std::vector<std::vector<std::int32_t>> fired(DISPID id, const TestHost::Component& c) {
        std::vector<std::vector<std::int32_t>> out;
        for (const FiredEvent* e : host.eventsOf(id, &c)) out.push_back(args(e));
        return out;
    }
    // The list is chosen for its edge cases. Positions 0 and 3 have the same identifier and names
    // that differ only in case, and position 1 has the identifier 0, which must still count as a
    // channel.
    void channels(const TestHost::Component& c) {
        host.pushChannels(c, {{QStringLiteral("Синус A"), 0x10101}, {QStringLiteral("Шум"), 0},
                              {QStringLiteral("Синус B"), 0x10103}, {QStringLiteral("синус a"), 0x10101}});
    }
    // The method receives the address of the parameter r, which lives until this helper returns.
    // The value given back is the method's own result, separate from the S_OK of the call.
    std::int32_t deliver(const TestHost::Component& c, DISPID method, Result r) {
        Variant out;
        EXPECT_EQ(host.call(c, method, {Variant::fromPointer(&r)}, &out), S_OK);
        return out.toInt();
    }
    TestHost host;
};

TEST_F(Voltmeters, EachAnnouncesItselfWithItsOwnCountAndWindow) {
    TestHost::Component& a1 = host.create(kAc);
    TestHost::Component& d1 = host.create(kDc);
    TestHost::Component& a2 = host.create(kAc);
    // The second argument is the component's index among those of its own class. The DC meter
    // created between the two AC meters gets 0 and does not use up a number, so the second AC
    // meter is 1.
    EXPECT_EQ(fired(173, a1), (std::vector<std::vector<std::int32_t>>{{std::int32_t(a1.wnd), 0}}));
    EXPECT_EQ(fired(173, a2), (std::vector<std::vector<std::int32_t>>{{std::int32_t(a2.wnd), 1}}));
    EXPECT_EQ(fired(165, d1), (std::vector<std::vector<std::int32_t>>{{std::int32_t(d1.wnd), 0}}));
    EXPECT_EQ(host.get(a1, DISPID_KUV_CAPTION).toString(), QStringLiteral("Вольтметр переменного тока_0"));
}

TEST_F(Voltmeters, SettingsFireTheirEventsWithWindowIndexAndValue) {
    // Exists only to take index 0. With index 1 for the meter under test, an event that always
    // sent 0 would be noticed.
    TestHost::Component& a0 = host.create(kAc);
    TestHost::Component& a = host.create(kAc);   // index 1
    (void)a0;
    struct Case {
        DISPID property;
        const char* text;
        DISPID event;
        std::int32_t index;
        const char* readBack;
    };
    // Texts are matched exactly, and one that matches nothing selects choice 0 and still fires. So
    // "пик" in lower case gives index 0 and reads back as "СКЗ", while "Пик" gives 1. Channel
    // names, in contrast, are matched without regard to case.
    const Case cases[] = {
        {1, "10 сек", 174, 2, "10 сек"},        {1, "1 сек", 174, 1, "1 сек"},
        {1, "0.1 сек", 174, 0, "0.1 сек"},      {1, "мгновенно", 174, 0, "0.1 сек"},
        {2, "Пик", 176, 1, "Пик"},              {2, "Амплитуда", 176, 2, "Амплитуда"},
        {2, "пик", 176, 0, "СКЗ"},              {4, "Децибельный", 177, 1, "Децибельный"},
        {4, "Линейный", 177, 0, "Линейный"},    {4, "децибельный", 177, 0, "Линейный"},
    };
    for (const Case& k : cases) {
        // Events of earlier cases are dropped, so exactly one event has to come from this put.
        host.clearEvents();
        ASSERT_EQ(host.put(a, k.property, QString::fromUtf8(k.text)), S_OK) << k.text;
        EXPECT_EQ(fired(k.event, a), (std::vector<std::vector<std::int32_t>>{{std::int32_t(a.wnd), 1, k.index}}))
            << k.text;
        EXPECT_EQ(host.get(a, k.property).toString(), QString::fromUtf8(k.readBack)) << k.text;
    }
    // The DC voltmeter's averaging fires 166; Activate fires nothing.
    TestHost::Component& d = host.create(kDc);
    host.clearEvents();
    host.put(d, 1, QStringLiteral("10 сек"));
    host.put(d, 3, false);
    EXPECT_EQ(fired(166, d), (std::vector<std::vector<std::int32_t>>{{std::int32_t(d.wnd), 0, 2}}));
    // This list holds the events of all components and ids, so a size of 1 leaves no room for a
    // second event from the other put.
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_FALSE(host.get(d, 3).toBool());
}

TEST_F(Voltmeters, ContactOneChoosesTheChannelByNameAndAnEmptyTextMutes) {
    // Both classes go through the same steps; only the event id and the method taking the result
    // differ. Each is the first of its class in this host, so the index in the event is 0 both
    // times.
    for (const QString& progId : {kAc, kDc}) {
        const DISPID channelEvent = progId == kAc ? 175 : 167;
        const DISPID method = progId == kAc ? 10 : 4;
        Rig r = makeRig(host, progId, 3, 2);
        TestHost::Component& v = *r.block;
        channels(v);
        struct Case {
            const char* text;
            std::vector<std::vector<std::int32_t>> events;   // the channel event's arguments
            bool shows;                                      // a result is shown afterwards
        };
        // The cases build on each other and their order matters. The unknown name must leave the
        // channel of the first case showing, and "Синус B" after the empty text must end the
        // muting. In the first case only the name before the first semicolon counts; it matches
        // positions 0 and 3, and 3 is reported.
        const Case cases[] = {
            {"СИНУС A;Шум;", {{std::int32_t(v.wnd), 0, 3}}, true},   // case ignored; the last position of its id
            {"Нет такого", {}, true},                                  // unknown: nothing chosen, the old one kept
            {"Шум", {{std::int32_t(v.wnd), 0, 1}}, true},            // a channel whose identifier is 0
            {"", {}, false},                                           // no name: muted, 0.0 once
            {"Синус B", {{std::int32_t(v.wnd), 0, 2}}, true},
        };
        for (const Case& k : cases) {
            host.clearEvents();
            r.sink->clear();
            host.sendText(v, 1, QString::fromUtf8(k.text));
            EXPECT_EQ(fired(channelEvent, v), k.events) << k.text;
            // Muting itself sends a single float. It is checked and removed here, so the count
            // below covers only the delivered result.
            if (std::strlen(k.text) == 0) {
                ASSERT_EQ(r.sink->received.size(), 1u);
                EXPECT_EQ(r.sink->received[0].asFloat(), 0.0f);
                EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT);
                r.sink->clear();
            }
            // A muted meter still accepts the result and returns 0; it just sends nothing on. A
            // shown result makes two deliveries.
            EXPECT_EQ(deliver(v, method, {12.5, 7, 3.25f}), 0);
            EXPECT_EQ(r.sink->received.size(), k.shows ? 2u : 0u) << k.text;
        }
    }
}

TEST_F(Voltmeters, AResultGoesOutAsAFloatThenATimeStampedRecord) {
    for (const QString& progId : {kAc, kDc}) {
        const DISPID method = progId == kAc ? 10 : 4;
        Rig r = makeRig(host, progId, 3, 2);
        TestHost::Component& v = *r.block;
        channels(v);
        host.sendText(v, 1, QStringLiteral("Синус B;"));
        // The help string travels as the text of both deliveries, as checked below.
        host.put(v, DISPID_KUV_HELPSTRING, QStringLiteral("V1"));
        r.sink->clear();
        // The word has its top bit set, so it comes back equal only if it is passed on as 32
        // unchanged bits. 1234.5 and -2.5 are exact in binary, which allows comparison without a
        // tolerance.
        EXPECT_EQ(deliver(v, method, {1234.5, 0xDEADBEEF, -2.5f}), 0);
        ASSERT_EQ(r.sink->received.size(), 2u) << progId.toStdString();
        const Received& f = r.sink->received[0];
        EXPECT_EQ(f.member, DISPID_KUV_REFRESHDATA);
        EXPECT_EQ(f.type, VT_KUV_FLOAT);
        EXPECT_EQ(f.asFloat(), -2.5f);
        EXPECT_EQ(f.text, QStringLiteral("V1"));
        const Received& u = r.sink->received[1];
        EXPECT_EQ(u.member, DISPID_KUV_REFRESHDATAU);
        EXPECT_EQ(u.record.type, std::uint32_t(RECORD_STAMPED_VALUE));
        EXPECT_EQ(u.record.second, 0xDEADBEEFu);
        EXPECT_EQ(u.record.stamp, 1234.5);
        EXPECT_EQ(u.record.payload.f32, -2.5f);
        EXPECT_EQ(u.text, QStringLiteral("V1"));
        // A null record is refused quietly.
        Variant out;
        r.sink->clear();
        // The call itself succeeds with a null pointer; what is checked is that no delivery
        // follows.
        EXPECT_EQ(host.call(v, method, {Variant::fromPointer(nullptr)}, &out), S_OK);
        EXPECT_TRUE(r.sink->received.empty());
    }
}

TEST_F(Voltmeters, ContactTwoSwitchesByTheBitsOfTheValue) {
    Rig r = makeRig(host, kAc, 3, 2);
    TestHost::Component& v = *r.block;
    channels(v);
    // A channel is chosen first, so the switch alone decides whether a result is shown.
    host.sendText(v, 1, QStringLiteral("Шум"));
    struct Case {
        std::int32_t word;
        bool on;
    };
    // The word is tested as an integer, not as a number. -0.0f equals zero as a float, but its
    // bits are 0x80000000, so it switches on; 0.0f has all bits zero and switches off. The plain
    // integer 5 is not zero and switches on.
    const Case cases[] = {{floatBits(0.0f), false}, {floatBits(-0.0f), true}, {0, false}, {5, true}, {floatBits(1.0f), true}};
    for (const Case& k : cases) {
        host.sendValue(v, 2, k.word, VT_KUV_FLOAT);
        // The state set through contact 2 is the same one that property 3 reads.
        EXPECT_EQ(host.get(v, 3).toBool(), k.on) << k.word;
        r.sink->clear();
        deliver(v, 10, {0, 0, 1.0f});
        EXPECT_EQ(r.sink->received.size(), k.on ? 2u : 0u) << k.word;
    }
}

TEST_F(Voltmeters, PersistedSettingsComeBack) {
    TestHost::Component& a = host.create(kAc);
    channels(a);
    host.sendText(a, 1, QStringLiteral("Синус B"));
    // The averaging, kind and scale set here have the indexes 2, 2 and 1. None is 0, the choice an
    // unmatched text falls back to, so a lost setting cannot pass for a restored one.
    host.put(a, 1, QStringLiteral("10 сек"));
    host.put(a, 2, QStringLiteral("Амплитуда"));
    host.put(a, 4, QStringLiteral("Децибельный"));
    host.put(a, 3, false);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(stored(bag, QStringLiteral("Усреднение")).toInt(), 2);
    // The channel is stored twice, as its position in the pushed list and as its name. "Синус B"
    // stands at position 2.
    EXPECT_EQ(stored(bag, QStringLiteral("Канал")).toInt(), 2);
    EXPECT_EQ(stored(bag, QStringLiteral("СКЗ - пик - амплитуда")).toInt(), 2);
    EXPECT_EQ(stored(bag, QStringLiteral("Состояние")).toInt(), 0);
    EXPECT_EQ(stored(bag, QStringLiteral("Имя канала")).toString(), QStringLiteral("Синус B"));
    EXPECT_EQ(stored(bag, QStringLiteral("Масштаб")).toInt(), 1);
    // A second component receives nothing but the bag, so the values read back can only have come
    // through Load. It is given no channel list, and the channel is not compared.
    TestHost::Component& b = host.create(kAc);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, 1).toString(), QStringLiteral("10 сек"));
    EXPECT_EQ(host.get(b, 2).toString(), QStringLiteral("Амплитуда"));
    EXPECT_EQ(host.get(b, 4).toString(), QStringLiteral("Децибельный"));
    EXPECT_FALSE(host.get(b, 3).toBool());
}

} // namespace
