// The RS and D triggers through the test host and their real modules.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

// Fixture shared by the RS and D tests. A test feeds words, doubles, arrays or records into a
// trigger's contacts and reads from the probe's received list what left contact 3. GoogleTest
// builds a new fixture for each test, so the host and its components do not carry over from one
// test to the next.
class Triggers : public ::testing::Test {
public:   // the case tables' lambdas use the helpers
    // Runs before each test body, so both modules are registered before rig() or host.create()
    // looks a ProgId up.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvRSTrigger"));
        registerComponentModule(QStringLiteral("KuvTrigger"));
    }

    // The output (contact 3) on the probe's contact 8.
    Rig rig(const QString& progId, bool operate = true) { return makeRig(host, progId, 3, 8, operate); }
    // One clock pulse for the D trigger: a non-zero long on contact 2. The type matters as much as
    // the value, since a float 1.0 on the same contact does not synchronise.
    static void synchro(const TestHost::Component& c) { sendWord(c, 2, 1, VT_KUV_LONG); }

    TestHost host;
};

// A structure as the tools library lays it out: its first u32 is its size in bytes.
std::vector<std::uint8_t> structure(std::uint32_t size, std::uint8_t fill) {
    // Needs size >= 4, because the memcpy writes a four-byte size word whatever the vector's
    // length. structure(16, 0xAB) gives a word holding 16 followed by twelve bytes of 0xAB.
    std::vector<std::uint8_t> s(size, fill);
    std::memcpy(s.data(), &size, sizeof size);
    return s;
}

} // namespace

TEST_F(Triggers, BothRegisterWithTheirProgIdsAndNames) {
    struct { const char* progId; const char* name; } expected[] = {
        {"Kuv.RSTrigger.1", "RS-триггер"}, {"Kuv.DTrigger.1", "D-триггер"}};
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        // ASSERT leaves the test on a missing class, so rec is not dereferenced when the lookup
        // fails.
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
    }
    // Both lookups are dereferenced unchecked here; the loop above has already asserted that each
    // ProgId is found. Two modules sharing one class id would make one of them unreachable by it.
    EXPECT_NE(ClassRegistry::instance().findProgId(QStringLiteral("Kuv.RSTrigger.1"))->clsid,
              ClassRegistry::instance().findProgId(QStringLiteral("Kuv.DTrigger.1"))->clsid);
}

// ---- RS trigger ------------------------------------------------------------------------------------

TEST_F(Triggers, RsTruthTableOnLevels) {
    // One input and its expected effect. word holds the raw 32 bits and type tells how to read
    // them: 0 is a long, 1 a float. An empty sent means that no message may leave the output.
    struct Step { std::int32_t pin, word, type; std::optional<std::int32_t> sent; };
    struct Case { const char* what; std::vector<Step> steps; };
    // Positive zero has all bits clear, negative zero has the sign bit set. The table expects
    // -0.0f to set Q, so the input is judged by its bits and not by its float value.
    const std::int32_t f0 = floatBits(0.0f);
    // Q becomes 1 on S without R, becomes 0 on R without S, and holds when both or neither are
    // set; a contact that never received anything counts as not set. A message leaves only when Q
    // changes. Traced for the falling Reset: R = 1 finds Q already 0 and is silent, S = 1 makes
    // both set and holds, R = 0 leaves S alone and sends 1.
    const Case cases[] = {
        {"S with R never received sets Q once", {{1, 1, 0, 1}, {1, 1, 0, std::nullopt}}},
        {"S and R set hold; S falling resets", {{1, 1, 0, 1}, {2, 1, 0, std::nullopt}, {1, 0, 0, 0}}},
        {"R while Q is 0 sends nothing", {{2, 1, 0, std::nullopt}, {2, 0, 0, std::nullopt}}},
        {"S = 5 counts as set", {{1, 5, 0, 1}}},
        {"S = float 0.0 counts as zero", {{1, f0, 1, std::nullopt}, {1, floatBits(-0.0f), 1, 1}}},
        {"Reset falling while Set stays sets Q", {{2, 1, 0, std::nullopt}, {1, 1, 0, std::nullopt}, {2, 0, 0, 1}}},
        {"both zero hold", {{1, 1, 0, 1}, {1, 0, 0, std::nullopt}, {2, 0, 0, std::nullopt}}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh trigger, so Q starts at 0 and both inputs start without a value.
        Rig r = rig(QStringLiteral("Kuv.RSTrigger.1"));
        for (const Step& s : c.steps) {
            // Cleared for each step, not each case, so the size check below counts just the
            // messages this step caused.
            r.sink->clear();
            sendWord(*r.block, s.pin, s.word, s.type);
            // Tests whether a message is expected, not its value: an expected 0 is a filled
            // optional and goes on to the checks below.
            if (!s.sent) {
                EXPECT_TRUE(r.sink->received.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(r.sink->received.size(), 1u) << c.what;
            EXPECT_EQ(r.sink->received[0].value, *s.sent) << c.what;
            EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
            EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));
        }
    }
}

TEST_F(Triggers, RsKeepsItsInputsAcrossRunModeSwitches) {
    Rig r = rig(QStringLiteral("Kuv.RSTrigger.1"));
    sendWord(*r.block, 1, 1, 0);          // Q := 1
    sendWord(*r.block, 2, 1, 0);          // hold
    // The switch comes after S = 1 and R = 1 are stored. If it dropped R, the later S = 0 would
    // meet two zero inputs, Q would hold and nothing would be sent.
    host.runMode(*r.block, true);
    r.sink->clear();
    sendWord(*r.block, 1, 0, 0);          // evaluated against the old R = 1
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 0);
}

TEST_F(Triggers, RsPullsAskTheInputsThenResendQ) {
    Rig r = rig(QStringLiteral("Kuv.RSTrigger.1"));
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 2);
    TestHost::Component *sc = nullptr, *rc = nullptr;
    Probe& s = host.createProbe(true, 0, &sc);
    Probe& rs = host.createProbe(true, 0, &rc);
    host.link(*sc, 3, *r.block, 1);
    host.link(*rc, 3, *r.block, 2);
    // The values the two probes answer with when asked: 1 for S and 0 for R, which together set Q.
    s.StoreContactLong(2, 1, QString());
    rs.StoreContactLong(2, 0, QString());
    host.runMode(*r.block, true);
    // Whichever input is answered first, Q changes once: R = 0 alone holds, and S = 1 sets it.
    // That change is the first message, and the re-send that ends the pull is the second.
    pull(r);
    EXPECT_EQ(s.pullsAnswered.size(), 1u);
    EXPECT_EQ(rs.pullsAnswered.size(), 1u);
    ASSERT_EQ(r.sink->received.size(), 2u) << "Q set by the answers, then re-sent";
    EXPECT_EQ(r.sink->received[1].value, 1);
    EXPECT_EQ(r.sink->received[1].text, helpOf(host, *r.block));

    // Inputs not both valued: nothing is re-sent.
    Rig e = rig(QStringLiteral("Kuv.RSTrigger.1"));
    // S now has a value and R has none, so the pull stays silent. The list is not cleared before
    // the second pull; the size of 1 there also proves that R = 0 itself sent nothing.
    sendWord(*e.block, 1, 0, 0);
    pull(e);
    EXPECT_TRUE(e.sink->received.empty());
    sendWord(*e.block, 2, 0, 0);
    pull(e);
    // Two zero inputs hold, so Q was not assigned and no help text was stored with it. That is why
    // the text is empty here, while a Q that was set is re-sent with the block's help text.
    ASSERT_EQ(e.sink->received.size(), 1u) << "Q was never written: 0 with an empty text";
    EXPECT_EQ(e.sink->received[0].value, 0);
    EXPECT_EQ(e.sink->received[0].text, QString());
}

TEST_F(Triggers, RsPersistsItsState) {
    Rig r = rig(QStringLiteral("Kuv.RSTrigger.1"));
    sendWord(*r.block, 1, 1, 0);
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    ASSERT_TRUE(bag.contains(QStringLiteral("Состояние выхода")));
    EXPECT_EQ(bag.find(QStringLiteral("Состояние выхода"))->vt(), VT_BOOL);
    EXPECT_TRUE(bag.find(QStringLiteral("Состояние выхода"))->toBool());
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);

    Rig other = rig(QStringLiteral("Kuv.RSTrigger.1"));
    ASSERT_EQ(persist(*other.block)->Load(bag), S_OK);
    // R = 1 alone can send only if Q is 1 beforehand. A load that lost the state would leave Q at
    // 0, and this step would be silent.
    sendWord(*other.block, 2, 1, 0);
    ASSERT_EQ(other.sink->received.size(), 1u) << "the loaded Q = 1 is reset";
    EXPECT_EQ(other.sink->received[0].value, 0);

    // State older than 0x10000 leaves Q alone.
    Rig old = rig(QStringLiteral("Kuv.RSTrigger.1"));
    // The copy still holds the stored state true; only its version differs. 0xFFFF is the last
    // value below the 0x10000 boundary, and the load still returns S_OK while passing the state
    // over.
    PropertyBag older = bag;
    older.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    ASSERT_EQ(persist(*old.block)->Load(older), S_OK);
    sendWord(*old.block, 2, 1, 0);
    EXPECT_TRUE(old.sink->received.empty()) << "Q stayed 0";
}

TEST_F(Triggers, RsContacts) {
    auto& b = host.create(QStringLiteral("Kuv.RSTrigger.1"), false);
    const auto& pins = host.contacts[std::int32_t(b.wnd)];
    // Contacts are looked up by their number, starting at 1, so the four entries are 1 to 4. The
    // count is asserted before at() is used on them.
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("S"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Set"));
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_FALSE(pins.at(1).flag1);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("R"));
    EXPECT_TRUE(pins.at(2).flag1);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Q"));
    EXPECT_EQ(pins.at(3).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    // Only the start of the caption is compared; what follows the underscore is left open.
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("RS-триггер_")));
}

// ---- D trigger --------------------------------------------------------------------------------------------

TEST_F(Triggers, DLatchesEveryKindAndSendsItOnSynchro) {
    // Data the senders own; they live for the whole test.
    static const float array[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // These are static for a second reason: the lambdas below have empty capture lists, and a
    // lambda may use a static local without capturing it.
    static const QString text = QStringLiteral("из записи");
    static const std::vector<std::uint8_t> st = structure(16, 0xAB);
    static const std::uint32_t list[3] = {5, 6, 7};
    // latch feeds the trigger, member names the call expected on the probe, and check compares the
    // payload. type is compared only for calls other than DISPID_KUV_REFRESHDATAU, so the 0 in the
    // record cases is just a filler.
    struct Case {
        const char* what;
        std::function<void(Triggers&, TestHost::Component&)> latch;
        DISPID member;
        std::int32_t type;
        std::function<void(const Received&)> check;
    };
    const Case cases[] = {
        {"long", [](Triggers&, auto& b) { sendWord(b, 1, 5, VT_KUV_LONG); }, DISPID_KUV_REFRESHDATA, 0,
         [](const Received& r) { EXPECT_EQ(r.value, 5); }},
        {"long of type 11", [](Triggers&, auto& b) { sendWord(b, 1, -3, 11); }, DISPID_KUV_REFRESHDATA, 11,
         [](const Received& r) { EXPECT_EQ(r.value, -3); }},
        {"float", [](Triggers&, auto& b) { sendWord(b, 1, floatBits(2.5f), VT_KUV_FLOAT); }, DISPID_KUV_REFRESHDATA, 1,
         [](const Received& r) { EXPECT_EQ(r.asFloat(), 2.5f); }},
        {"bad float", [](Triggers&, auto& b) { sendWord(b, 1, floatBits(-1.25f), VT_KUV_FLOAT_BAD); },
         DISPID_KUV_REFRESHDATA, 7, [](const Received& r) { EXPECT_EQ(r.asFloat(), -1.25f); }},
        {"text", [](Triggers& t, auto& b) { t.host.sendText(b, 1, QStringLiteral("abc")); }, DISPID_KUV_REFRESHDATAU, 0,
         [](const Received& r) {
             // A text sent through the text call comes out as a text record, the same form as a
             // text that arrived in a record.
             EXPECT_EQ(r.record.type, RECORD_TEXT);
             EXPECT_EQ(r.text, QStringLiteral("abc"));
         }},
        {"double", [](Triggers&, auto& b) { sendDouble(b, 1, 3.75, VT_KUV_DOUBLE); }, DISPID_KUV_REFRESHDATA5, 14,
         [](const Received& r) { EXPECT_EQ(r.dvalue, 3.75); }},
        {"double on another contact", [](Triggers&, auto& b) { sendDouble(b, 2, -0.5, VT_KUV_DOUBLE_BAD); },
         DISPID_KUV_REFRESHDATA5, 15, [](const Received& r) { EXPECT_EQ(r.dvalue, -0.5); }},
        {"array", [](Triggers&, auto& b) { sendArray(b, 1, array, 10, ARRAY_FLOAT); }, DISPID_KUV_REFRESHDATA2,
         ARRAY_FLOAT, [](const Received& r) {
             // For an array the value is the element count, here 10; the elements are compared
             // separately.
             EXPECT_EQ(r.value, 10);
             EXPECT_EQ(r.floats, std::vector<float>(array, array + 10));
         }},
        {"text record", [](Triggers&, auto& b) { ValueRecord rec = ValueRecord::text(&text); sendRecord(b, 1, &rec); },
         DISPID_KUV_REFRESHDATAU, 0, [](const Received& r) { EXPECT_EQ(r.text, text); }},
        {"time-stamped value", [](Triggers&, auto& b) {
             // This record leaves as a plain scalar message, without its record. It carries value
             // kind 8, the starting kind, because no scalar has set another one on this fresh
             // trigger.
             ValueRecord rec;
             rec.type = RECORD_STAMPED_VALUE;
             rec.payload.f32 = 1.5f;
             sendRecord(b, 1, &rec);
         }, DISPID_KUV_REFRESHDATA, 8, [](const Received& r) { EXPECT_EQ(r.asFloat(), 1.5f); }},
        {"structure", [](Triggers&, auto& b) {
             // The record gives an address but no length. The trigger learns how much to copy from
             // the structure's first word, here 16.
             ValueRecord rec;
             rec.type = RECORD_POINTER;
             rec.payload.pointer = st.data();
             sendRecord(b, 1, &rec);
         }, DISPID_KUV_REFRESHDATAU, 0, [](const Received& r) {
             EXPECT_EQ(r.record.type, RECORD_POINTER);
             ASSERT_NE(r.record.payload.pointer, nullptr);
             EXPECT_NE(r.record.payload.pointer, st.data()) << "a copy, not the sender's";
             EXPECT_EQ(std::memcmp(r.record.payload.pointer, st.data(), st.size()), 0);
         }},
        {"time-stamped list", [](Triggers&, auto& b) {
             // second is the element count, so three four-byte elements, twelve bytes, have to be
             // copied. The stamp and the count must come out unchanged along with them.
             ValueRecord rec;
             rec.type = RECORD_STAMPED_LIST;
             rec.second = 3;
             rec.stamp = 12.5;
             rec.payload.pointer = list;
             sendRecord(b, 1, &rec);
         }, DISPID_KUV_REFRESHDATAU, 0, [](const Received& r) {
             EXPECT_EQ(r.record.type, RECORD_STAMPED_LIST);
             EXPECT_EQ(r.record.second, 3u);
             EXPECT_EQ(r.record.stamp, 12.5);
             ASSERT_NE(r.record.payload.pointer, nullptr);
             EXPECT_NE(r.record.payload.pointer, static_cast<const void*>(list));
             EXPECT_EQ(std::memcmp(r.record.payload.pointer, list, sizeof list), 0);
         }},
        {"64-bit record", [](Triggers&, auto& b) {
             // The number sits in the record itself, so there is nothing behind a pointer to copy.
             // 1234567890123 does not fit in 32 bits, so a narrowed copy would fail the check.
             ValueRecord rec;
             rec.type = RECORD_INT64;
             rec.second = 9;
             rec.stamp = 2.0;
             rec.payload.i64 = 1234567890123LL;
             sendRecord(b, 1, &rec);
         }, DISPID_KUV_REFRESHDATAU, 0, [](const Received& r) {
             EXPECT_EQ(r.record.type, RECORD_INT64);
             EXPECT_EQ(r.record.second, 9u);
             EXPECT_EQ(r.record.stamp, 2.0);
             EXPECT_EQ(r.record.payload.i64, 1234567890123LL);
         }},
    };
    for (const Case& c : cases) {
        // A fresh trigger for each kind, so that a kind which latched nothing cannot pass on data
        // left by the case before it.
        Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
        c.latch(*this, *r.block);
        // This also covers the double sent to contact 2: it is latched as data there and does not
        // act as a synchro.
        EXPECT_TRUE(r.sink->received.empty()) << c.what << ": nothing leaves before synchro";
        sendWord(*r.block, 2, 0, VT_KUV_LONG);
        // The bits of 1.0f are not zero, yet nothing is sent, so contact 2 looks at the type too.
        // The RS trigger's S input differs: it accepts a float.
        sendWord(*r.block, 2, floatBits(1.0f), VT_KUV_FLOAT);
        EXPECT_TRUE(r.sink->received.empty()) << c.what << ": 0 and a float 1.0 do not synchronise";
        // The second round shows that sending does not use up the latched data, and that a second
        // 1 synchronises without a 0 in between.
        for (int round = 0; round < 2; ++round) {
            r.sink->clear();
            synchro(*r.block);
            ASSERT_EQ(r.sink->received.size(), 1u) << c.what << ", synchro " << round;
            const Received& got = r.sink->received[0];
            EXPECT_EQ(got.member, c.member) << c.what;
            // Record messages are left to check: their kind is in the record, and for a text
            // record the text is the payload and not the block's help text.
            if (got.member != DISPID_KUV_REFRESHDATAU) {
                EXPECT_EQ(got.type, c.type) << c.what;
                EXPECT_EQ(got.text, helpOf(host, *r.block)) << c.what;
            }
            c.check(got);
        }
    }
}

TEST_F(Triggers, DSynchroMethodAndTheDefaults) {
    Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
    // Method 1 does by a call what a non-zero long on contact 2 does, here with nothing latched
    // yet.
    ASSERT_EQ(host.call(*r.block, 1, {}), S_OK);
    ASSERT_EQ(r.sink->received.size(), 1u) << "before any data: the float 0 with value kind 8";
    EXPECT_EQ(r.sink->received[0].member, DISPID_KUV_REFRESHDATA);
    EXPECT_EQ(r.sink->received[0].asFloat(), 0.0f);
    EXPECT_EQ(r.sink->received[0].type, 8);

    // Latching overwrites only what the new data use.
    host.sendText(*r.block, 1, QStringLiteral("abc"));
    // The long replaces the text as the thing to send, so the next synchro gives 7. The text sent
    // after it takes over again in the same way.
    sendWord(*r.block, 1, 7, VT_KUV_LONG);
    r.sink->clear();
    host.call(*r.block, 1, {});
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 7);
    host.sendText(*r.block, 1, QStringLiteral("x"));
    r.sink->clear();
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].text, QStringLiteral("x"));

    // Type codes that latch nothing make synchro send nothing.
    sendWord(*r.block, 1, 3, VT_KUV_TEXT2);
    // The unusable type code replaces the latched "x" with nothing. This is unlike a record or
    // array that cannot be copied, after which the previous data are still sent.
    r.sink->clear();
    synchro(*r.block);
    EXPECT_TRUE(r.sink->received.empty());

    // A time-stamped value goes out with the value kind a scalar set last.
    ValueRecord rec;
    rec.type = RECORD_STAMPED_VALUE;
    rec.payload.f32 = 4.0f;
    // The float goes first to set the value kind; the record then replaces the value but not the
    // kind. So 4.0 leaves as VT_KUV_FLOAT and not as the starting kind 8.
    sendWord(*r.block, 1, floatBits(1.0f), VT_KUV_FLOAT);
    sendRecord(*r.block, 1, &rec);
    r.sink->clear();
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].asFloat(), 4.0f);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT);

    // A double goes out without a value event.
    host.valueEvents(*r.block, true);
    sendDouble(*r.block, 1, 2.5, VT_KUV_DOUBLE);
    // Cleared after the double has come in, so that events fired by its arrival on contact 1 are
    // not counted against the synchro.
    host.clearEvents();
    synchro(*r.block);
    // args[1] is compared with 3, the output contact. Events for other contacts are allowed, and
    // having no events at all passes too.
    for (DISPID id : {EVENT_KUV_CONTACT_VALUE_FLOAT, EVENT_KUV_CONTACT_VALUE_LONG})
        for (const FiredEvent* e : host.eventsOf(id, r.block)) EXPECT_NE(e->args[1].toInt(), 3);
}

TEST_F(Triggers, DKeepsCopiesOfWhatTheSendersOwn) {
    Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
    {
        // The buffer lives only inside this block. By the time of the synchro it is both
        // overwritten and freed, so a trigger that kept the address could not deliver the right
        // values.
        std::vector<float> senders = {1.5f, 2.5f, 3.5f};
        sendArray(*r.block, 1, senders.data(), 3, ARRAY_FLOAT);
        std::fill(senders.begin(), senders.end(), -9.0f);      // the sender reuses its buffer
    }
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].floats, (std::vector<float>{1.5f, 2.5f, 3.5f}));

    {
        std::vector<std::uint8_t> senders = structure(24, 0x11);
        ValueRecord rec;
        rec.type = RECORD_POINTER;
        rec.payload.pointer = senders.data();
        sendRecord(*r.block, 1, &rec);
        // Starts at offset 4 to leave the size word intact: a trigger still reading the sender's
        // memory would find a valid size and the wrong bytes.
        std::fill(senders.begin() + 4, senders.end(), 0xEE);
    }
    r.sink->clear();
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    // The pointer is read after the synchro has returned, so the copy has to outlive the call that
    // delivered it.
    const auto* copy = static_cast<const std::uint8_t*>(r.sink->received[0].record.payload.pointer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, structure(24, 0x11).data(), 24), 0);

    {
        std::vector<std::uint32_t> senders = {10, 20};
        ValueRecord rec;
        rec.type = RECORD_STAMPED_LIST;
        rec.second = 2;
        rec.payload.pointer = senders.data();
        sendRecord(*r.block, 1, &rec);
        // Assigning two elements to a vector of two reuses its storage, so the old address holds
        // zeros before the vector is destroyed.
        senders.assign(2, 0);
    }
    r.sink->clear();
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    const auto* elements = static_cast<const std::uint32_t*>(r.sink->received[0].record.payload.pointer);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements[0], 10u);
    EXPECT_EQ(elements[1], 20u);

    // Arrays longer than the system's limit are kept at the limit.
    std::vector<float> big(600000, 1.0f);
    // 600000 elements exceed KUV_MAX_ARRAY. An array that is too long is shortened and still sent,
    // whereas a stamped list that is too long is refused outright.
    sendArray(*r.block, 1, big.data(), std::int32_t(big.size()), ARRAY_FLOAT);
    big.clear();
    r.sink->clear();
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, KUV_MAX_ARRAY);
}

TEST_F(Triggers, DRejectsWhatCannotBeCopiedAndKeepsThePreviousData) {
    // 64 MiB plus one byte, 67108865, the smallest size above the bound.
    const std::uint32_t tooLarge = (64u << 20) + 1;
    const std::vector<std::uint8_t> good = structure(12, 0x42);
    struct Case { const char* what; std::function<void(Triggers&, TestHost::Component&)> bad; };
    // The lambdas keep their data in statics, so an address the trigger might hold on to stays
    // valid until the synchro. What varies is why the input is refused: a bad size, a missing
    // address or record, a bad count, or an element kind that is not latched.
    const Case cases[] = {
        {"structure of size 0", [](Triggers&, auto& b) {
             static const std::uint32_t zero = 0;
             ValueRecord rec; rec.type = RECORD_POINTER; rec.payload.pointer = &zero; sendRecord(b, 1, &rec); }},
        {"structure smaller than its size word", [](Triggers&, auto& b) {
             // The size includes the size word itself, so a size below four bytes cannot be right.
             static const std::uint32_t two = 2;
             ValueRecord rec; rec.type = RECORD_POINTER; rec.payload.pointer = &two; sendRecord(b, 1, &rec); }},
        {"structure claiming more than the bound", [tooLarge](Triggers&, auto& b) {
             // Only these four bytes exist behind the address. The claimed size has to be refused
             // before copying starts, or the copy would run far past the variable.
             static std::uint32_t word;
             word = tooLarge;
             ValueRecord rec; rec.type = RECORD_POINTER; rec.payload.pointer = &word; sendRecord(b, 1, &rec); }},
        {"structure without an address", [](Triggers&, auto& b) {
             ValueRecord rec; rec.type = RECORD_POINTER; sendRecord(b, 1, &rec); }},
        {"text record without a text", [](Triggers&, auto& b) {
             ValueRecord rec; rec.type = RECORD_TEXT; sendRecord(b, 1, &rec); }},
        {"no record", [](Triggers&, auto& b) { sendRecord(b, 1, nullptr); }},
        {"list without elements", [](Triggers&, auto& b) {
             ValueRecord rec; rec.type = RECORD_STAMPED_LIST; rec.second = 4; sendRecord(b, 1, &rec); }},
        {"list longer than the limit", [](Triggers&, auto& b) {
             static const std::uint32_t one = 1;
             // Four-byte elements at this count come to 17179869180 bytes, which does not fit in
             // 32 bits. The count therefore has to be judged before it is multiplied, and just one
             // element really exists.
             ValueRecord rec; rec.type = RECORD_STAMPED_LIST; rec.second = 0xFFFFFFFFu; rec.payload.pointer = &one;
             sendRecord(b, 1, &rec); }},
        {"array without an address", [](Triggers&, auto& b) { sendArray(b, 1, nullptr, 5, ARRAY_FLOAT); }},
        {"array of negative count", [](Triggers&, auto& b) {
             static const float f = 1; sendArray(b, 1, &f, -1, ARRAY_FLOAT); }},
        {"string array", [](Triggers&, auto& b) {
             static const QString s[2] = {QStringLiteral("a"), QStringLiteral("b")};
             // The address and the count are valid here; it is the element kind that is refused.
             sendArray(b, 1, s, 2, ARRAY_STRING); }},
    };
    for (const Case& c : cases) {
        // A long latched before stays.
        Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
        sendWord(*r.block, 1, 77, VT_KUV_LONG);
        // The order is the point: good data, refused data, then synchro. A trigger that noted the
        // new kind before checking the input would no longer send 77.
        c.bad(*this, *r.block);
        synchro(*r.block);
        ASSERT_EQ(r.sink->received.size(), 1u) << c.what;
        EXPECT_EQ(r.sink->received[0].member, DISPID_KUV_REFRESHDATA) << c.what;
        EXPECT_EQ(r.sink->received[0].value, 77) << c.what;

        // So does a structure latched before.
        Rig s = rig(QStringLiteral("Kuv.DTrigger.1"));
        // Here the good data and several of the bad inputs are of the same record type, so a
        // refusal must come before the stored buffer or its size is touched.
        ValueRecord rec;
        rec.type = RECORD_POINTER;
        rec.payload.pointer = good.data();
        sendRecord(*s.block, 1, &rec);
        c.bad(*this, *s.block);
        synchro(*s.block);
        ASSERT_EQ(s.sink->received.size(), 1u) << c.what;
        // The type is asserted first, as the payload is read as a pointer on the next line.
        ASSERT_EQ(s.sink->received[0].record.type, RECORD_POINTER) << c.what;
        EXPECT_EQ(std::memcmp(s.sink->received[0].record.payload.pointer, good.data(), good.size()), 0) << c.what;
    }

    // A smaller structure after a larger one reuses the buffer; a larger one after it still copies whole.
    Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
    for (std::uint32_t size : {64u, 8u, 4096u}) {
        // The fill is the low byte of the size: 0x40, 0x08 and 0x00. Each round thus has its own
        // pattern, and bytes left from the round before would show.
        const std::vector<std::uint8_t> st = structure(size, std::uint8_t(size));
        ValueRecord rec;
        rec.type = RECORD_POINTER;
        rec.payload.pointer = st.data();
        sendRecord(*r.block, 1, &rec);
        r.sink->clear();
        synchro(*r.block);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(std::memcmp(r.sink->received[0].record.payload.pointer, st.data(), size), 0) << size;
    }
}

TEST_F(Triggers, DPullsResendTheLastSynchronisedScalar) {
    Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 2);
    // Latched but not synchronised: having data on contact 1 is not enough for a pull to send
    // something.
    sendWord(*r.block, 1, 5, VT_KUV_LONG);
    pull(r);
    EXPECT_TRUE(r.sink->received.empty()) << "Синхро holds no value yet";
    synchro(*r.block);
    r.sink->clear();
    pull(r);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 5);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));

    // The kind is kept with the value, so a float marked uncertain is re-sent as uncertain.
    sendWord(*r.block, 1, floatBits(0.25f), VT_KUV_FLOAT_UNCERTAIN);
    synchro(*r.block);
    r.sink->clear();
    pull(r);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].asFloat(), 0.25f);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT_UNCERTAIN);

    // The synchro does send the double, and clear() then removes it. The empty list after the pull
    // also shows that the earlier 0.25 is not sent in its place.
    sendDouble(*r.block, 1, 1.0, VT_KUV_DOUBLE);
    synchro(*r.block);
    r.sink->clear();
    pull(r);
    EXPECT_TRUE(r.sink->received.empty()) << "doubles are not re-sent on request";

    // While running, the empty inputs are asked first.
    TestHost::Component *dc = nullptr, *sc = nullptr;
    Probe& d = host.createProbe(true, 0, &dc);
    Probe& s = host.createProbe(true, 0, &sc);
    Rig q = rig(QStringLiteral("Kuv.DTrigger.1"));
    host.link(*dc, 3, *q.block, 1);
    host.link(*sc, 3, *q.block, 2);
    // The probe for D answers 9 and the one for Синхро answers 1. The first message can be 9 only
    // if D is asked before Синхро; the other way round, the synchro would send what was latched
    // earlier.
    d.StoreContactLong(2, 9, QString());
    s.StoreContactLong(2, 1, QString());
    host.runMode(*q.block, true);
    pull(q);
    EXPECT_EQ(d.pullsAnswered.size(), 1u);
    EXPECT_EQ(s.pullsAnswered.size(), 1u);
    ASSERT_EQ(q.sink->received.size(), 2u) << "the answer on Синхро sends, then the pull re-sends";
    EXPECT_EQ(q.sink->received[0].value, 9);
    EXPECT_EQ(q.sink->received[1].value, 9);
}

TEST_F(Triggers, DPersistsTheOutputStateFromVersion10001) {
    auto& b = host.create(QStringLiteral("Kuv.DTrigger.1"));
    // The long is latched and not synchronised, yet the state is saved as true: the stored flag
    // follows the latched long being non-zero.
    sendWord(b, 1, 5, VT_KUV_LONG);
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    ASSERT_TRUE(bag.contains(QStringLiteral("Состояние выхода")));
    EXPECT_TRUE(bag.find(QStringLiteral("Состояние выхода"))->toBool());

    struct Case { std::uint32_t version; bool stored, expected; };
    // 0x10001 is the first version whose state is used. With 0x10000 a stored true is ignored and
    // the state stays false; the last case shows that a stored false is not turned into true.
    const Case cases[] = {{0x30000, true, true}, {0x10001, true, true}, {0x10000, true, false}, {0x30000, false, false}};
    for (const Case& c : cases) {
        auto& other = host.create(QStringLiteral("Kuv.DTrigger.1"));
        PropertyBag in;
        in.set(QStringLiteral("_Version"), Variant(c.version));
        in.set(QStringLiteral("Состояние выхода"), Variant(c.stored));
        ASSERT_EQ(persist(other)->Load(in), S_OK);
        // The loaded state is read back by saving again into an empty bag, so no value from the
        // input bag can be mistaken for the result.
        PropertyBag out;
        persist(other)->Save(out);
        EXPECT_EQ(out.find(QStringLiteral("Состояние выхода"))->toBool(), c.expected) << std::hex << c.version;
    }
}

TEST_F(Triggers, DSavingKeepsTheLatchedLong) {
    // Only a load or a reset sets the latched long from the stored state.
    Rig r = rig(QStringLiteral("Kuv.DTrigger.1"));
    sendWord(*r.block, 1, 5, VT_KUV_LONG);
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_TRUE(bag.find(QStringLiteral("Состояние выхода"))->toBool());
    // The saved flag holds just true for the latched 5. If saving wrote that flag back into the
    // latch, this synchro would send 1.
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 5) << "a save turned the latched 5 into 1";
    // Saves again, this time after a synchro, to cover both moments. The sink is not cleared, so
    // the second message is at index 1.
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    synchro(*r.block);
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[1].value, 5);
}

TEST_F(Triggers, DContacts) {
    auto& b = host.create(QStringLiteral("Kuv.DTrigger.1"), false);
    const auto& pins = host.contacts[std::int32_t(b.wnd)];
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("D"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Информационный вход"));
    EXPECT_EQ(pins.at(1).contactType, IN_ALL);
    EXPECT_FALSE(pins.at(1).flag1);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Синхро"));
    EXPECT_EQ(pins.at(2).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Q"));
    EXPECT_EQ(pins.at(3).contactType, OUT_ALL);
    // The same kind 8 that the trigger sends when it is synchronised before any data have arrived.
    EXPECT_EQ(pins.at(3).valueKind, 8);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("D-триггер_")));
}
