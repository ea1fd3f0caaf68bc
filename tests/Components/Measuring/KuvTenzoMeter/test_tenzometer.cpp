// The tensometer through the test host: its setting events, the channel
// contacts, and the results it shows and logs as CommonMeasureResult
// structures, byte for byte as the independent encoder (make_vectors.py) has them.
#include <component_rig.h>

#include "structure_vectors.h"

#include <Flux.h>
#include <KuvLoggerClient.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxServer;

namespace {

// Tests the tensometer block by handing it results directly, without a measuring program, and
// looking at the three places where it shows an effect: the probe, the logger's journal and the
// events it fires. The fixture puts the shared server on a stepped clock at a fixed time, so the
// logged bytes come out the same on each run. Journal, logger faults and server are shared by the
// whole process and therefore have to be reset around each test.
const QString kProgId = QStringLiteral("Kuv.TenzoMeter.1");

// The block gets the address of this structure, so the order and size of the fields are part of
// the contract: the stamp at byte 0, the word at 8, the value at 12, 16 bytes in all.
struct Result {
    double stamp;
    std::uint32_t word;
    float value;
};

QByteArray bytesOf(const unsigned char* p, std::size_t n) { return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)); }

class Tensometer : public ::testing::Test {
protected:
    void SetUp() override {
        // With local time fixed to UTC, the time zone of the machine cannot change the times that
        // end up in logged bytes.
        qputenv("TZ", "UTC");
        tzset();
        registerComponentModule(QStringLiteral("KuvTenzoMeter"));
        flux::FluxConfig config;
        flux::FluxChannelConfig ch;
        ch.name = QStringLiteral("Тензо A");
        ch.frequency = 256;
        ch.source = flux::makeConstant(0.5);
        config.channels.push_back(ch);
        // The same configuration object is pushed twice with only the name changed, so both
        // channels have 256 samples a second and the constant 0.5.
        ch.name = QStringLiteral("Опора B");
        config.channels.push_back(ch);
        server().configure(config);
        server().setClock(flux::FluxClock::Stepped);
        server().restart(1699920000.0);   // a midnight (UTC)
        // Exactly 675 sample periods, or 2.63671875 s, a value a double holds without rounding.
        server().advance(675.0 / 256.0);
        logger::clearJournal();
        logger::clearFaults();
    }
    // A test may leave the logger failing and does leave the clock stepped. Both would carry over
    // into later tests in the same process.
    void TearDown() override {
        logger::clearFaults();
        server().setClock(flux::FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A tensometer on a probe, switched on, measuring "Тензо A".
    Rig make() {
        // Contact 6, the output, is wired to probe input 2. The channel list is pushed before the
        // name, so that the name can be found in it. Property 12 switches the block on, since it
        // starts inactive.
        Rig r = makeRig(host, kProgId, 6, 2);
        host.pushServerChannels(*r.block);
        host.sendText(*r.block, 1, QStringLiteral("Тензо A;"));
        host.put(*r.block, 12, true);
        return r;
    }
    // Calls method 13 with the address of the local copy, which is valid only until this function
    // returns. S_OK says that the call went through; the returned number is the method's own
    // answer, 0 in these tests.
    std::int32_t deliver(const TestHost::Component& c, Result r) {
        Variant out;
        EXPECT_EQ(host.call(c, 13, {Variant::fromPointer(&r)}, &out), S_OK);
        return out.toInt();
    }
    // Keeps the structure entries alone, in journal order, so definitions written at the start do
    // not count as results.
    static std::vector<QByteArray> logged() {
        std::vector<QByteArray> out;
        for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Structure)) out.push_back(e.bytes);
        return out;
    }
    TestHost host;
};

TEST_F(Tensometer, LoggedStructuresMatchTheIndependentEncoder) {
    Rig first = make();
    Rig second = make();
    host.start();
    const auto definitions = logger::journal(logger::JournalEntry::Definition);
    ASSERT_EQ(definitions.size(), 2u);   // one per tensometer, the module's one definition
    for (const auto& d : definitions) EXPECT_EQ(d.bytes, bytesOf(kDefinitionVector, sizeof kDefinitionVector));
    // Both results have the same stamp and word and differ in the value alone. 1.5 and -0.25 are
    // exact as floats, so the bytes can be compared without a tolerance.
    EXPECT_EQ(deliver(*first.block, {10.0, 1, 1.5f}), 0);
    EXPECT_EQ(deliver(*second.block, {10.0, 1, -0.25f}), 0);
    const auto structures = logged();
    ASSERT_EQ(structures.size(), 2u);
    // Compared as hex text, so a mismatch prints readable bytes.
    EXPECT_EQ(structures[0].toHex(), bytesOf(kResultVector0, sizeof kResultVector0).toHex());
    EXPECT_EQ(structures[1].toHex(), bytesOf(kResultVector1, sizeof kResultVector1).toHex());
    // Shown too: the float, then the time-stamped record.
    ASSERT_EQ(first.sink->received.size(), 2u);
    EXPECT_EQ(first.sink->received[0].asFloat(), 1.5f);
    EXPECT_EQ(first.sink->received[1].record.type, std::uint32_t(RECORD_STAMPED_VALUE));
    EXPECT_EQ(first.sink->received[1].record.stamp, 10.0);
}

TEST_F(Tensometer, WhatIsShownAndWhatIsLogged) {
    Rig r = make();
    struct Step {
        const char* what;
        std::function<void()> before;
        std::size_t shown, logged;   // values on the probe and structures logged by the result
    };
    // The steps build on each other and cannot be reordered: the host stays started from the
    // second on, and the failing logger lasts until the final step clears it. A result that is
    // shown counts as 2, the float and its stamped record. The 7 on contact 5 shows that a value
    // other than 1 also switches on.
    const Step steps[] = {
        {"before the first run start: no client", [] {}, 2, 0},
        {"running", [&] { host.start(); }, 2, 1},
        {"switched off by contact 5", [&] { host.sendLong(*r.block, 5, 0); }, 0, 0},
        {"on again", [&] { host.sendLong(*r.block, 5, 7); }, 2, 1},
        {"a failing logger is not the measurement's trouble", [] { logger::setWritesThrow(true); }, 2, 0},
        {"no measuring channel", [&] {
             logger::clearFaults();
             host.sendText(*r.block, 1, QString());
         }, 0, 0},
    };
    for (const Step& s : steps) {
        s.before();
        // Emptied after the step's own action, so the counts belong to the one result delivered
        // next.
        r.sink->clear();
        logger::clearJournal();
        EXPECT_EQ(deliver(*r.block, {0, 0, 2.0f}), 0) << s.what;
        EXPECT_EQ(r.sink->received.size(), s.shown) << s.what;
        EXPECT_EQ(logged().size(), s.logged) << s.what;
    }
    // Inactive is the default.
    Rig off = makeRig(host, kProgId, 6, 2);
    // This block gets a channel but is never switched on, so the missing activation is the only
    // reason for an empty probe.
    host.pushServerChannels(*off.block);
    host.sendText(*off.block, 1, QStringLiteral("Тензо A"));
    EXPECT_EQ(deliver(*off.block, {0, 0, 2.0f}), 0);
    EXPECT_TRUE(off.sink->received.empty());
}

TEST_F(Tensometer, SettingsFireTheirEventsWithWindowIndexAndValue) {
    // Created only to take index 0. The tested block then has index 1, and an event that carried a
    // constant 0 would be noticed.
    TestHost::Component& t0 = host.create(kProgId);
    TestHost::Component& t = host.create(kProgId);   // index 1
    (void)t0;
    struct Case {
        DISPID property;
        Variant value;
        DISPID event;
        Variant sent;
        Variant readBack;
    };
    // Texts are sent as numbers, and an unknown one falls back to a fixed choice: "что-то" is sent
    // as 1 and reads back as "Относительные", "7" is sent as 0 and reads back as "1". Property 6
    // is case sensitive, so the lower-case spelling selects the other entry. Booleans go out as
    // the integer 1.
    const Case cases[] = {
        {1, QStringLiteral("мкм/м"), 224, QStringLiteral("мкм/м"), QStringLiteral("мкм/м")},
        {2, QStringLiteral("Абсолютные"), 226, std::int32_t(0), QStringLiteral("Абсолютные")},
        {2, QStringLiteral("что-то"), 226, std::int32_t(1), QStringLiteral("Относительные")},
        {3, QStringLiteral("Переменный ток"), 227, std::int32_t(1), QStringLiteral("Переменный ток")},
        {3, QStringLiteral("Постоянный ток"), 227, std::int32_t(0), QStringLiteral("Постоянный ток")},
        {4, 2.5f, 231, 2.5f, 2.5f},
        {5, true, 228, std::int32_t(1), true},
        {6, QStringLiteral("Тензорезистор"), 221, std::int32_t(0), QStringLiteral("Тензорезистор")},
        {6, QStringLiteral("тензорезистор"), 221, std::int32_t(1), QStringLiteral("Тензодатчик")},
        {7, 1.75f, 222, 1.75f, 1.75f},
        {8, 3000.0f, 223, 3000.0f, 3000.0f},
        {9, true, 220, std::int32_t(1), true},
        {10, QStringLiteral("a.clb"), 225, QStringLiteral("a.clb"), QStringLiteral("a.clb")},
        {11, -4.0f, 230, -4.0f, -4.0f},
        {14, true, 233, std::int32_t(1), true},
        {16, QStringLiteral("100"), 235, std::int32_t(2), QStringLiteral("100")},
        {16, QStringLiteral("1000"), 235, std::int32_t(3), QStringLiteral("1000")},
        {16, QStringLiteral("1"), 235, std::int32_t(0), QStringLiteral("1")},
        {16, QStringLiteral("7"), 235, std::int32_t(0), QStringLiteral("1")},
    };
    for (const Case& k : cases) {
        host.clearEvents();
        ASSERT_EQ(host.put(t, k.property, k.value), S_OK) << k.property;
        const auto e = host.eventsOf(k.event, &t);
        ASSERT_EQ(e.size(), 1u) << k.property;
        ASSERT_EQ(e[0]->args.size(), 3u);
        EXPECT_EQ(e[0]->args[0].toInt(), std::int32_t(t.wnd));
        EXPECT_EQ(e[0]->args[1].toInt(), 1);
        // The type is checked as well as the text, because the integer 1 and the string "1" would
        // look alike as text.
        EXPECT_EQ(e[0]->args[2].vt(), k.sent.vt()) << k.property;
        EXPECT_EQ(e[0]->args[2].toString(), k.sent.toString()) << k.property;
        EXPECT_EQ(host.get(t, k.property).toString(), k.readBack.toString()) << k.property;
    }
    // The reset: contact 4 whatever the value, and the method; contact 3 sets the reset value.
    host.clearEvents();
    host.sendLong(t, 4, 0);
    host.call(t, 15, {});
    host.sendFloat(t, 3, 6.5f);
    std::vector<std::pair<DISPID, QString>> seen;
    // The events checked in this file have ids from 218 to 235. The bound leaves lower ids out, so
    // the list holds the setting events in the order they were fired.
    for (const FiredEvent& e : host.events)
        if (e.id >= 217) seen.push_back({e.id, e.args[2].toString()});
    // Contact 3 fires 230, the same event as writing property 11, and the value can be read back
    // from that property.
    EXPECT_EQ(seen, (std::vector<std::pair<DISPID, QString>>{{232, "0"}, {232, "0"}, {230, "6.5"}}));
    EXPECT_FLOAT_EQ(host.get(t, 11).toFloat(), 6.5f);
}

TEST_F(Tensometer, ChannelContactsFireTheirOwnEvents) {
    TestHost::Component& t = host.create(kProgId);
    host.pushServerChannels(t);
    // The positions are looked up on the server, so the cases do not depend on the order in which
    // the channels were configured.
    const std::int32_t a = server().indexOf(QStringLiteral("Тензо A"));
    const std::int32_t b = server().indexOf(QStringLiteral("Опора B"));
    struct Case {
        std::int32_t contact;
        const char* text;
        DISPID event;
        std::int32_t position;   // -1: no event
    };
    // Contact 2 finds "Опора B" from lower-case text. Contact 9 gets two names and reports the
    // position of the first. An unknown or empty text fires nothing at all, not an event with -1.
    const Case cases[] = {{1, "Тензо A", 218, a}, {2, "опора b", 219, b}, {9, "Тензо A;Опора B", 234, a},
                          {1, "нет такого", 218, -1}, {2, "", 219, -1}};
    for (const Case& k : cases) {
        host.clearEvents();
        host.sendText(t, k.contact, QString::fromUtf8(k.text));
        const auto e = host.eventsOf(k.event, &t);
        ASSERT_EQ(e.size(), k.position < 0 ? 0u : 1u) << k.text;
        if (k.position >= 0) EXPECT_EQ(e[0]->args[2].toInt(), k.position) << k.text;
    }
}

} // namespace
