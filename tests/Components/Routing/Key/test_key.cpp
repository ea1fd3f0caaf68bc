// The key through the test host.
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Contact 1 of the key takes the data, contact 2 switches it, and contact 3 feeds the probe, so
// out->received holds just what the key let through.
class Key : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvKeyConnector"));
        key = &host.create(QStringLiteral("Kuv.KeyConnectorCtrl.1"), false);
        out = &host.createProbe(true, 0, &outC);
        host.link(*key, 3, *outC, 8);
    }
    // Reads the switch state through property 1, the same state that contact 2 changes.
    bool on() { return host.get(*key, 1).toBool(); }

    TestHost host;
    TestHost::Component* key = nullptr;
    Probe* out = nullptr;
    TestHost::Component* outC = nullptr;
};

} // namespace

TEST_F(Key, Contacts) {
    const auto& c = host.contacts[std::int32_t(key->wnd)];
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Вход"));
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(2).contactType, IN_BOOL);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Выход"));
    EXPECT_EQ(c.at(3).contactType, OUT_ALL);
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    EXPECT_FALSE(on());
}

// The rows build on each other. A word that is not a long must leave the state of the row before:
// the non-zero float word keeps the key off, and the zero of type VT_KUV_TEXT2 keeps it on. Among
// longs 0 switches off, while 5, 1 and -1 switch on.
TEST_F(Key, SwitchingByLongsOnly) {
    struct Case { std::int32_t word, type; bool on; };
    const Case cases[] = {
        {5, VT_KUV_LONG, true},
        {0, VT_KUV_LONG, false},
        {floatBits(1.0f), VT_KUV_FLOAT, false},
        {1, VT_KUV_LONG, true},
        {0, VT_KUV_TEXT2, true},
        {-1, VT_KUV_LONG, true},
        {0, VT_KUV_LONG, false},
    };
    for (const Case& k : cases) {
        host.sendValue(*key, 2, k.word, k.type);
        EXPECT_EQ(on(), k.on) << k.word << " type " << k.type;
    }
    // The last row left the key off, so this put really changes the state.
    ASSERT_EQ(host.put(*key, 1, Variant(true)), S_OK);
    EXPECT_EQ(host.get(*key, 1).boolVal(), VARIANT_TRUE);
}

// Values "b", "c" and "d" arrive. "a" came while the key was off and is lost, and the double is
// not passed even while it is on.
TEST_F(Key, ValuesPassOnlyWhileOn) {
    host.sendFloat(*key, 1, 1.5f, QStringLiteral("a"));
    host.sendLong(*key, 2, 1);
    EXPECT_TRUE(out->received.empty()) << "switching on does not send the held-back value";
    host.sendFloat(*key, 1, 2.5f, QStringLiteral("b"));
    host.sendValue(*key, 1, 9, 12, QStringLiteral("c"));
    const float data[] = {1, 2};
    // Sent as kind 7 but received as ARRAY_FLOAT: the key does not keep the kind of an array.
    host.sendArray(*key, 1, data, 2, 7, QStringLiteral("d"));
    host.sendDouble(*key, 1, 3.0);
    ASSERT_EQ(out->received.size(), 3u);
    EXPECT_EQ(out->received[0].text, QStringLiteral("b"));
    EXPECT_FLOAT_EQ(out->received[0].asFloat(), 2.5f);
    EXPECT_EQ(out->received[1].type, 12);
    EXPECT_EQ(out->received[2].type, ARRAY_FLOAT);
    EXPECT_EQ(out->received[2].floats, (std::vector<float>{1, 2}));
    // Once off again, neither a float nor an array gets out, so the count stays at 3.
    host.sendLong(*key, 2, 0);
    host.sendFloat(*key, 1, 3.5f);
    host.sendArray(*key, 1, data, 2);
    EXPECT_EQ(out->received.size(), 3u);
}

// Of the five records only the text and the pointer get through; the stamped value, the stamped
// list and the null are dropped. The two dropped types are sent first, so finding the text at
// index 0 shows that they left nothing behind.
TEST_F(Key, RecordsByType) {
    host.sendLong(*key, 2, 1);
    QString text = QStringLiteral("Клапан открыт");
    ValueRecord t = ValueRecord::text(&text);
    // Set to values unlike the 0 and -1.0 expected at the output, so that the loss of the time
    // words can be seen.
    t.second = 5;
    t.stamp = 77.0;
    int structure = 42;
    ValueRecord pointer;
    pointer.type = RECORD_POINTER;
    pointer.payload.pointer = &structure;
    pointer.stamp = 9.0;
    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    stamped.payload.f32 = 1.0f;
    ValueRecord list;
    list.type = RECORD_STAMPED_LIST;
    list.payload.pointer = &structure;
    host.sendRecord(*key, 1, &stamped);
    host.sendRecord(*key, 1, &list);
    host.sendRecord(*key, 1, &t, QStringLiteral("имя"));
    host.sendRecord(*key, 1, &pointer);
    host.sendRecord(*key, 1, nullptr);
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_EQ(out->received[0].text, text);
    EXPECT_EQ(out->received[0].record.second, 0u) << "the time words are not passed";
    EXPECT_DOUBLE_EQ(out->received[0].record.stamp, -1.0);
    EXPECT_EQ(out->received[1].record.type, RECORD_POINTER);
    // The same address comes out, so the structure is handed on by pointer and has to stay alive
    // for as long as a receiver uses it.
    EXPECT_EQ(out->received[1].record.payload.pointer, &structure);
    EXPECT_DOUBLE_EQ(out->received[1].record.stamp, -1.0);
}
