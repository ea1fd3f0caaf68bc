// The multiplexer through the test host.
#include <test_host.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives one multiplexer through the test host and watches its output with a probe. Contact 1
// takes the address, contact 2 is the output, and input k sits on contact k + 2. Property 1 holds
// the number of inputs and property 2 the selected one. SetUp() only registers the module, so a
// test calls build() first: mux, out and outC are null until then. After that a test sends values
// to contacts, moves the selection, and reads what arrived from out->received, clearing it between
// steps so that counts start from zero.
class Multiplexer : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvMultiplexer")); }

    // A multiplexer with `inputs` data inputs and a probe on its output (contact 2 -> probe 8).
    void build(std::int32_t inputs, bool operate = true) {
        mux = &host.create(QStringLiteral("Kuv.Multiplexer.1"), operate);
        // A new multiplexer already has one input, as the first test shows, so the property is
        // written only for other counts.
        if (inputs != 1) {
            ASSERT_EQ(host.put(*mux, 1, Variant(inputs)), S_OK);
        }
        // The probe is made after the count is set. Its component goes to outC, which is needed
        // for the link and for the pull test.
        out = &host.createProbe(true, 0, &outC);
        host.link(*mux, 2, *outC, 8);
        // Kept because outgoing values carry this string as their text, whatever text the sender
        // gave.
        name = host.get(*mux, DISPID_KUV_HELPSTRING).toString();
    }
    // Moves the selection through property 2, not through the address contact. The two differ: a
    // property write passes a value only when the state changes. ASSERT_EQ returns from its
    // function on failure, so this helper and build() have to return void.
    void select(std::int32_t input) { ASSERT_EQ(host.put(*mux, 2, Variant(input)), S_OK); }

    TestHost host;
    TestHost::Component* mux = nullptr;
    Probe* out = nullptr;
    TestHost::Component* outC = nullptr;
    QString name;
};

} // namespace

// Contacts on the left edge are evenly spaced: with n inputs the address is at 1/(n + 2) and input
// k at (k + 1)/(n + 2). One input gives 1/3 and 2/3; three inputs give 1/5 for the address and 2/5
// to 4/5 for the inputs.
TEST_F(Multiplexer, ContactsAtCreationAndAfterARebuild) {
    build(1, false);
    const auto& c = host.contacts[std::int32_t(mux->wnd)];
    struct Row { std::int32_t number; const char* name; const char* description; float x, y; std::int32_t kind, type, valueKind; bool f1, f2; };
    const Row created[] = {
        {1, "Адрес", "Адрес коммутации линии", 0, 1.0f / 3, CONTACT_INPUT, IN_ALL, 1, true, false},
        {2, "Выход", "Выход мультиплексора", 1, 0.5f, CONTACT_OUTPUT, OUT_ALL, 0, true, true},
        {3, "Вход 1", "Вход мультиплексора", 0, 2.0f / 3, CONTACT_INPUT, IN_ALL, 0, false, false},
    };
    ASSERT_EQ(c.size(), 3u);
    for (const Row& r : created) {
        SCOPED_TRACE(r.number);
        const AnnouncedContact& a = c.at(r.number);
        EXPECT_EQ(a.name, QString::fromUtf8(r.name));
        EXPECT_EQ(a.description, QString::fromUtf8(r.description));
        EXPECT_FLOAT_EQ(a.x, r.x);
        EXPECT_FLOAT_EQ(a.y, r.y);
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.contactType, r.type);
        EXPECT_EQ(a.valueKind, r.valueKind);
        EXPECT_EQ(a.flag1, r.f1);
        EXPECT_EQ(a.flag2, r.f2);
    }
    // Changing the count announces the contacts anew, and the address contact then has a different
    // description from the one it had at creation.
    ASSERT_EQ(host.put(*mux, 1, Variant(std::int32_t(3))), S_OK);
    const auto& r = host.contacts[std::int32_t(mux->wnd)];
    // Three inputs plus the address and the output.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r.at(1).description, QStringLiteral("Состояние мультиплексора"));
    EXPECT_FLOAT_EQ(r.at(1).y, 1.0f / 5);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(r.at(k + 2).name, QStringLiteral("Вход %1").arg(k));
        EXPECT_FLOAT_EQ(r.at(k + 2).y, float(k + 1) / 5);
    }
    // 16 for each input plus 36, here 84.
    EXPECT_EQ(host.get(*mux, DISPID_KUV_HEIGHT).toInt(), 16 * 3 + 36);
}

// The count is clamped to 0..50 and the write still returns S_OK, so a caller learns the real
// count only by reading the property back.
TEST_F(Multiplexer, TheInputCountIsBounded) {
    build(1, false);
    struct Case { std::int32_t set, read, height; };
    // 1000 and 51 both read back as 50, with height 16 * 50 + 36 = 836. With no inputs the height
    // is 40, not the 36 the formula would give.
    const Case cases[] = {{1000, 50, 16 * 50 + 36}, {51, 50, 16 * 50 + 36}, {-3, 0, 40}, {0, 0, 40}, {7, 7, 16 * 7 + 36}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        ASSERT_EQ(host.put(*mux, 1, Variant(k.set)), S_OK);
        EXPECT_EQ(host.get(*mux, 1).toInt(), k.read);
        EXPECT_EQ(host.get(*mux, DISPID_KUV_HEIGHT).toInt(), k.height);
    }
    // Contacts beyond the inputs take nothing: 50 inputs end at contact 52.
    host.put(*mux, 1, Variant(std::int32_t(50)));
    // Contact 52 is input 50, the last one. The value is sent before the selection, which then
    // brings it out.
    host.sendFloat(*mux, 52, 9.5f);
    select(50);
    ASSERT_NE(out->last(8), nullptr);
    EXPECT_FLOAT_EQ(out->last(8)->asFloat(), 9.5f);
    out->clear();
    // 53 is the first number past the last input and 200 is far past it; both have to be ignored
    // without touching the output.
    host.sendFloat(*mux, 53, 1.0f);
    host.sendFloat(*mux, 200, 1.0f);
    EXPECT_TRUE(out->received.empty());
}

// Going from 5 inputs to 2 first withdraws contacts 2 to 7 by announcing them with an empty name,
// then announces 1 to 4 with their names. Contact 1 is not withdrawn. The order matters:
// withdrawing last would remove contacts just announced.
TEST_F(Multiplexer, ReducingTheInputsWithdrawsTheOldNumbersThenAnnouncesTheRest) {
    build(5, false);
    // Drops the announcements made while building, so only those caused by the reduction are
    // compared.
    host.clearEvents();
    ASSERT_EQ(host.put(*mux, 1, Variant(std::int32_t(2))), S_OK);
    std::vector<std::pair<std::int32_t, bool>> seen;   // number, empty
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, mux))
        seen.emplace_back(e->args[1].toInt(), e->args[2].toString().isEmpty());
    const std::vector<std::pair<std::int32_t, bool>> expected = {
        {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true},
        {1, false}, {2, false}, {3, false}, {4, false}};
    // Comparing whole vectors checks the order and the absence of extra events as well as the
    // contents.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, mux).size() >= 1, true);
}

TEST_F(Multiplexer, TheSelectedInputPassesAtOnceOthersAreKept) {
    build(3);
    select(2);
    out->clear();
    // The sender's text does not travel with a float: the probe gets the multiplexer's own name
    // instead.
    host.sendFloat(*mux, 4, 5.5f, QStringLiteral("источник"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, VT_KUV_FLOAT);
    EXPECT_FLOAT_EQ(out->received[0].asFloat(), 5.5f);
    EXPECT_EQ(out->received[0].text, name);
    // Contact 3 is input 1 while input 2 is selected, so the value is stored and the output count
    // stays at 1.
    host.sendFloat(*mux, 3, 7.0f);
    EXPECT_EQ(out->received.size(), 1u);
    // The address brings the kept value out.
    host.sendLong(*mux, 1, 1);
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_FLOAT_EQ(out->received[1].asFloat(), 7.0f);
}

// Each input holds its own number as a float, so the value that comes out tells which input was
// chosen.
TEST_F(Multiplexer, TheAddressByItsTypeCode) {
    build(3);
    host.sendFloat(*mux, 3, 1.0f);
    host.sendFloat(*mux, 4, 2.0f);
    host.sendFloat(*mux, 5, 3.0f);
    struct Case { std::int32_t word, type; std::int32_t state; float sent; };
    // The rows depend on their order. Row 2 leaves the state at 3, and row 3 shows it unchanged by
    // the 1.9 while the kept 3.0 is sent again. So the address contact passes a value even when
    // the selection stays the same.
    const Case cases[] = {
        {floatBits(2.9f), VT_KUV_FLOAT, 2, 2.0f},          // truncated toward zero
        {3, VT_KUV_LONG, 3, 3.0f},
        {floatBits(1.9f), VT_KUV_FLOAT_BAD, 3, 3.0f},      // other codes keep the address, still pass
        {floatBits(1.0f), VT_KUV_FLOAT, 1, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        out->clear();
        host.sendValue(*mux, 1, k.word, k.type);
        EXPECT_EQ(host.get(*mux, 2).toInt(), k.state);
        ASSERT_EQ(out->received.size(), 1u);
        EXPECT_FLOAT_EQ(out->received[0].asFloat(), k.sent);
    }
    // Valid addresses here are 1 to 3. Every input holds a value, so silence can only come from
    // the address being out of range.
    for (std::int32_t bad : {0, -1, 4, INT_MIN}) {
        out->clear();
        host.sendLong(*mux, 1, bad);
        EXPECT_TRUE(out->received.empty()) << bad;
    }
    // NaN as an address selects nothing.
    out->clear();
    // Converting NaN to an integer is undefined in C++, so the address has to be checked before
    // the conversion.
    host.sendFloat(*mux, 1, std::nanf(""));
    EXPECT_TRUE(out->received.empty());
}

// No zero or other default is made up for an input without a value. Selecting 3 and then 2 makes
// sure the second write is a real change, whatever the state was before.
TEST_F(Multiplexer, AnInputThatHasReceivedNothingPassesNothing) {
    build(3);
    select(3);
    select(2);
    EXPECT_TRUE(out->received.empty());
}

TEST_F(Multiplexer, StateSetPassesOnlyOnAChangeAndAlwaysMarksModified) {
    build(2);
    host.sendLong(*mux, 3, 42);
    out->clear();
    // The flag is zeroed first, so the 1 read below can only come from writing the same state
    // again.
    host.put(*mux, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    select(1);                                    // the current value
    EXPECT_TRUE(out->received.empty());
    EXPECT_EQ(host.get(*mux, DISPID_KUV_IDENTMODIFY).toInt(), 1);
    // Input 2 has received nothing and stays silent, so the single value counted below is the 42
    // brought back by returning to input 1.
    select(2);
    select(1);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(out->received[0].value, 42);
}

TEST_F(Multiplexer, TextsOfBothKinds) {
    build(2);
    // Text records are ignored until the host runs, so this test has to start it first.
    host.start();
    // Type 5: the sender's text followed by the block's name.
    host.sendValue(*mux, 3, 0, VT_KUV_TEXT2, QStringLiteral("abc"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, VT_KUV_TEXT2);
    EXPECT_EQ(out->received[0].text, QStringLiteral("abc") + name);
    out->clear();
    // Type 4 goes out as the input's last text record: the empty one when none came.
    host.sendText(*mux, 3, QStringLiteral("Привет"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(out->received[0].record.type, RECORD_EMPTY);
    EXPECT_DOUBLE_EQ(out->received[0].record.stamp, -1.0);
    out->clear();
    // A text record is copied: the sender's text may go after its call.
    {
        // The record holds a pointer to this string. Input 2 is not selected, so the record is
        // only stored, and the string is destroyed before select(2) sends it on.
        auto text = std::make_unique<QString>(QStringLiteral("Давление 5 bar"));
        ValueRecord r = ValueRecord::text(text.get());
        r.second = 7;
        r.stamp = 12.5;
        host.sendRecord(*mux, 4, &r);
    }
    select(2);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].text, QStringLiteral("Давление 5 bar"));
    EXPECT_EQ(out->received[0].record.second, 7u);
    EXPECT_DOUBLE_EQ(out->received[0].record.stamp, 12.5);
    out->clear();
    // The plain text "x" triggers another send of the stored record and does not replace its text.
    host.sendText(*mux, 4, QStringLiteral("x"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].text, QStringLiteral("Давление 5 bar"));
}

// The same record is sent twice with only host.start() between, so the running state alone decides
// whether it is taken.
TEST_F(Multiplexer, TextRecordsAreTakenOnlyWhileRunning) {
    build(1);
    QString text = QStringLiteral("в проекте");
    const ValueRecord r = ValueRecord::text(&text);
    host.sendRecord(*mux, 3, &r);
    EXPECT_TRUE(out->received.empty());
    host.start();
    host.sendRecord(*mux, 3, &r);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].text, text);
}

TEST_F(Multiplexer, ArraysAreCopiedOnReceipt) {
    build(2);
    // Selecting input 2 first makes the array on contact 3 wait in storage instead of passing at
    // once.
    select(2);
    {
        std::vector<float> data = {1.5f, 2.5f, 3.5f};
        host.sendArray(*mux, 3, data.data(), 3);
        // If only the pointer had been kept, -99 would come out after select(1).
        std::fill(data.begin(), data.end(), -99.0f);   // the sender reuses its buffer
    }
    EXPECT_TRUE(out->received.empty());
    select(1);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].member, DISPID_KUV_REFRESHDATA2);
    EXPECT_EQ(out->received[0].type, ARRAY_FLOAT);
    EXPECT_EQ(out->received[0].floats, (std::vector<float>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(out->received[0].text, name);
    // An array on the selected input passes at once; kind 7 goes out as a float array.
    out->clear();
    const float more[] = {4, 5};
    host.sendArray(*mux, 3, more, 2, 7);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, ARRAY_FLOAT);
    EXPECT_EQ(out->received[0].floats, (std::vector<float>{4, 5}));
    // More than the largest array is cut to it.
    out->clear();
    // For an array the probe's value holds the element count, so the cut shows there without
    // comparing the elements.
    std::vector<float> big(600000, 1.0f);
    host.sendArray(*mux, 3, big.data(), std::int32_t(big.size()));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].value, KUV_MAX_ARRAY);
}

TEST_F(Multiplexer, StringArraysStayStringArrays) {
    build(2);
    select(2);
    {
        std::vector<QString> strings = {QStringLiteral("один"), QStringLiteral("two")};
        // The vector is gone before select(1), so both strings must have been copied and not just
        // their addresses.
        host.sendArray(*mux, 3, strings.data(), 2, ARRAY_STRING);
    }
    out->clear();
    select(1);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].type, ARRAY_STRING);
    EXPECT_EQ(out->received[0].strings, (std::vector<QString>{QStringLiteral("один"), QStringLiteral("two")}));
}

// Unlike floats, longs, records and arrays, a double is not kept for a later selection. It goes
// out only while its input is selected, with its quality code unchanged.
TEST_F(Multiplexer, DoublesPassAtOnceButNotOnAnAddressChange) {
    build(2);
    select(1);
    host.sendDouble(*mux, 3, 2.25, VT_KUV_DOUBLE_UNCERTAIN);
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].member, DISPID_KUV_REFRESHDATA5);
    EXPECT_DOUBLE_EQ(out->received[0].dvalue, 2.25);
    EXPECT_EQ(out->received[0].type, VT_KUV_DOUBLE_UNCERTAIN);
    out->clear();
    host.sendDouble(*mux, 3, 1.0, VT_KUV_FLOAT);      // not a double code
    EXPECT_TRUE(out->received.empty());
    // The default code is accepted and passes at once; clearing afterwards leaves only what the
    // two selections might send, which is nothing.
    host.sendDouble(*mux, 3, 3.5);
    out->clear();
    select(2);
    select(1);
    EXPECT_TRUE(out->received.empty());
    // A huge double on the address contact is handed on without harm.
    host.sendDouble(*mux, 1, 1e300);
    host.sendDouble(*mux, 2, std::nan(""));
}

// A pull on the output travels back to the sources of both the address and input 2. Input 1 has no
// link. The pull itself sends nothing to the output.
TEST_F(Multiplexer, APullAsksTheSourcesThatHaveNoValue) {
    build(2);
    Probe& a = host.createProbe();
    Probe& b = host.createProbe();
    host.link(host.componentOf(a), 7, *mux, 1);
    host.link(host.componentOf(b), 7, *mux, 4);
    host.start();
    // Removes anything recorded during the start, so exactly one answer per source is expected
    // from the call below.
    a.clear();
    b.clear();
    Variant r;
    // The arguments name the asking side first, the probe's window and its contact 8, and then the
    // multiplexer's contact 2.
    callMethod(mux->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(outC->wnd), std::int32_t(8),
               std::int32_t(2));
    EXPECT_EQ(a.pullsAnswered, std::vector<std::int32_t>{7});
    EXPECT_EQ(b.pullsAnswered, std::vector<std::int32_t>{7});
    EXPECT_TRUE(out->received.empty());
}

TEST_F(Multiplexer, InputCountAndStatePersist) {
    build(1, false);
    host.put(*mux, 1, Variant(std::int32_t(4)));
    host.put(*mux, 2, Variant(std::int32_t(3)));
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(mux->control.get())->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Количество входов"))->toInt(), 4);
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 3);
    TestHost::Component& other = host.create(QStringLiteral("Kuv.Multiplexer.1"), false);
    // Puts a count above the limit into the saved data, to show that loading clamps as writing the
    // property does: 400 becomes 50, and contact 52 exists as the last input.
    bag.set(QStringLiteral("Количество входов"), Variant(std::int32_t(400)));
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(other.control.get())->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 50);
    EXPECT_EQ(host.get(other, 2).toInt(), 3);
    EXPECT_EQ(host.contacts[std::int32_t(other.wnd)].count(52), 1u);
}
