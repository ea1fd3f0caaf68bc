// The hub through the test host.
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Wires the component under test to a probe: contact 2 of the hub feeds contact 8 of the probe, so
// whatever leaves the hub's output is found in out->received in order of arrival. GoogleTest
// builds a new fixture for each test, so no values, events or sides carry over from one test to
// the next.
class Hub : public ::testing::Test {
protected:
    // The link comes last because it needs both ends: hub from create, and outC, which createProbe
    // fills in through its pointer argument.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvHub"));
        hub = &host.create(QStringLiteral("Kuv.Hub.1"), false);
        out = &host.createProbe(true, 0, &outC);
        host.link(*hub, 2, *outC, 8);
    }
    // Looks the contact up anew at each call, so a test sees the position announced after the
    // latest move. at() throws for a contact that was not announced, which fails the test instead
    // of comparing against an empty entry.
    const AnnouncedContact& contact(std::int32_t n) { return host.contacts[std::int32_t(hub->wnd)].at(n); }

    TestHost host;
    // Borrowed pointers into what the host hands out; the tests use them and never delete them.
    TestHost::Component* hub = nullptr;
    Probe* out = nullptr;
    TestHost::Component* outC = nullptr;
};

} // namespace

// First checks the state right after creation, then moves the contacts. The rows run in order on
// one hub, so each starts from the sides the previous row left.
TEST_F(Hub, ContactsAndSides) {
    EXPECT_EQ(contact(1).name, QStringLiteral("Вход"));
    EXPECT_EQ(contact(1).description, QStringLiteral("Данные на входе"));
    EXPECT_EQ(contact(2).name, QStringLiteral("Выход"));
    EXPECT_EQ(contact(3).contactType, IN_MANAGE);
    EXPECT_EQ(host.get(*hub, 1).toString(), QStringLiteral("Слева"));
    EXPECT_EQ(host.get(*hub, 2).toString(), QStringLiteral("Справа"));

    // Expected place of both contacts after one property is set: x is 0 for the left side and 1
    // for the right. A contact alone on its side sits at y 1/2; two on one side sit at 1/3 and
    // 2/3, the one just moved coming last. The kind follows the side, so an input moved to the
    // right is announced as CONTACT_OUTPUT.
    struct Case {
        DISPID property;
        const char* side;
        float inX, inY;
        std::int32_t inKind;
        float outX, outY;
        std::int32_t outKind;
    };
    const Case cases[] = {
        {1, "Справа", 1, 2.0f / 3, CONTACT_OUTPUT, 1, 1.0f / 3, CONTACT_OUTPUT},   // both on the right
        {1, "Слева", 0, 0.5f, CONTACT_INPUT, 1, 0.5f, CONTACT_OUTPUT},             // apart again
        {2, "Слева", 0, 1.0f / 3, CONTACT_INPUT, 0, 2.0f / 3, CONTACT_INPUT},      // both on the left
        {2, "Справа", 0, 0.5f, CONTACT_INPUT, 1, 0.5f, CONTACT_OUTPUT},
        {1, "сверху", 0, 0.5f, CONTACT_INPUT, 1, 0.5f, CONTACT_OUTPUT},            // no such side: nothing moves
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.side) + (k.property == 1 ? " in" : " out"));
        // Drops the events of the previous row, so the counts below belong to this one put.
        host.clearEvents();
        ASSERT_EQ(host.put(*hub, k.property, Variant(QString::fromUtf8(k.side))), S_OK);
        // The text reads back as it was set, even in the last row, where it names no side and the
        // contacts stay put.
        EXPECT_EQ(host.get(*hub, k.property).toString(), QString::fromUtf8(k.side));
        EXPECT_FLOAT_EQ(contact(1).x, k.inX);
        EXPECT_FLOAT_EQ(contact(1).y, k.inY);
        EXPECT_EQ(contact(1).kind, k.inKind);
        EXPECT_FLOAT_EQ(contact(2).x, k.outX);
        EXPECT_FLOAT_EQ(contact(2).y, k.outY);
        EXPECT_EQ(contact(2).kind, k.outKind);
        // The announcements go out on each put, three for pins and one for geometry, whether or
        // not a contact really moved.
        EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, hub).size(), 3u);
        EXPECT_EQ(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, hub).size(), 1u);
    }
}

TEST_F(Hub, WhateverComesInGoesOutWithTheSendersName) {
    host.sendFloat(*hub, 1, 2.5f, QStringLiteral("Насос 1"));
    host.sendText(*hub, 1, QStringLiteral("Текст"));
    // A type code other than float or text passes too, with its word 77 and its code 12 unchanged.
    host.sendValue(*hub, 1, 77, 12, QStringLiteral("x"));
    host.sendFloat(*hub, 2, 1.0f);               // not the input
    // ASSERT rather than EXPECT, since the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(out->received.size(), 3u);
    EXPECT_EQ(out->received[0].type, VT_KUV_FLOAT);
    EXPECT_FLOAT_EQ(out->received[0].asFloat(), 2.5f);
    EXPECT_EQ(out->received[0].text, QStringLiteral("Насос 1"));
    EXPECT_EQ(out->received[1].type, VT_KUV_TEXT);
    EXPECT_EQ(out->received[1].text, QStringLiteral("Текст"));
    EXPECT_EQ(out->received[2].type, 12);
    EXPECT_EQ(out->received[2].value, 77);
    // Doubles are not passed.
    host.sendDouble(*hub, 1, 1.5);
    EXPECT_EQ(out->received.size(), 3u);
}

TEST_F(Hub, ArraysKeepTheirKindAndAreReportedWithTheirOwnCount) {
    host.valueEvents(*hub, true);
    const float data[] = {1, 2, 3};
    // Cleared after the value events are switched on, so only what the array causes is counted.
    host.clearEvents();
    host.sendArray(*hub, 1, data, 3, ARRAY_FLOAT, QStringLiteral("массив"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, ARRAY_FLOAT);
    EXPECT_EQ(out->received[0].floats, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(out->received[0].text, QStringLiteral("массив"));
    const auto reported = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, hub);
    ASSERT_EQ(reported.size(), 2u);              // the output, then the input's echo
    for (const FiredEvent* e : reported) EXPECT_EQ(e->args[2].toInt(), 3) << "contact " << e->args[1].toInt();

    host.clearEvents();
    // With kind 7 the array still goes out under its own kind and with the address of data itself,
    // but no array event is fired for it, although value events are still on.
    host.sendArray(*hub, 1, data, 2, 7);
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_EQ(out->received[1].type, 7);
    EXPECT_EQ(out->received[1].address.value, Address(data).value);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, hub).empty());
}

// Three records go in and two come out, since the null one sends nothing. The time fields second
// and stamp arrive unchanged along with the payload.
TEST_F(Hub, RecordsOfEveryTypePassAsTheyCame) {
    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    stamped.second = 3;
    stamped.stamp = 1000.5;
    stamped.payload.f32 = 4.5f;
    host.sendRecord(*hub, 1, &stamped, QStringLiteral("метка"));
    QString text = QStringLiteral("строка");
    const ValueRecord t = ValueRecord::text(&text);
    host.sendRecord(*hub, 1, &t);
    host.sendRecord(*hub, 1, nullptr);
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_EQ(out->received[0].record.type, RECORD_STAMPED_VALUE);
    EXPECT_EQ(out->received[0].record.second, 3u);
    EXPECT_DOUBLE_EQ(out->received[0].record.stamp, 1000.5);
    EXPECT_FLOAT_EQ(out->received[0].record.payload.f32, 4.5f);
    EXPECT_EQ(out->received[1].text, text);
}

TEST_F(Hub, ALaterExchangePlacesTheContactsAgain) {
    // Moving the input puts it last on the right side, at y 2/3 with the output at 1/3. The load
    // below must swap the two, which shows that the contacts are placed again and not left as they
    // were.
    host.put(*hub, 1, Variant(QStringLiteral("Справа")));
    PropertyBag bag;
    auto* persist = dynamic_cast<IPersistPropertyBag*>(hub->control.get());
    ASSERT_EQ(persist->Save(bag), S_OK);
    EXPECT_FALSE(bag.contains(QStringLiteral("Вход")));
    host.clearEvents();
    ASSERT_EQ(persist->Load(bag), S_OK);
    // Input, then output: the output is the one placed last on the shared side.
    EXPECT_FLOAT_EQ(contact(1).x, 1.0f);
    EXPECT_FLOAT_EQ(contact(1).y, 1.0f / 3);
    EXPECT_FLOAT_EQ(contact(2).y, 2.0f / 3);
    EXPECT_FALSE(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, hub).empty());
}
