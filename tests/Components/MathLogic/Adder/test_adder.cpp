// The adder with a configurable number of inputs, through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// The property holding the number of inputs, not the value of an input.
constexpr DISPID kInput = 1;

class Adder : public ::testing::Test {
protected:
    // The class has to be registered before the host can create it by its ProgID.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvAdder")); }

    // An adder with n inputs and a probe on its output (contact 1).
    Rig rig(std::int32_t n, bool operate = true) {
        // The count is set before the probe is linked, so the contacts already exist for n inputs.
        // The returned rig points at objects of the fixture's host and must not outlive it.
        TestHost::Component& block = host.create(QStringLiteral("Kuv.Adder.1"), operate);
        EXPECT_EQ(host.put(block, kInput, Variant(n)), S_OK);
        return withProbe(host, block, {{1, 2}});
    }
    // The contact numbers announced empty (withdrawn) since the last clearEvents.
    std::vector<std::int32_t> withdrawn(const TestHost::Component& c) {
        std::vector<std::int32_t> out;
        for (const auto& [number, blank] : pinEvents(host, c))
            if (blank) out.push_back(number);
        return out;
    }
    std::vector<std::int32_t> announced(const TestHost::Component& c) {
        std::vector<std::int32_t> out;
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &c))
            if (!e->args[2].toString().isEmpty()) out.push_back(e->args[1].toInt());
        return out;
    }
    // RefreshData with the error it raises.
    static HRESULT refresh(TestHost::Component& c, std::int32_t pin, float v, ExcepInfo* excep) {
        Variant args[] = {Variant(std::int32_t(0)), Variant(pin), Variant(QString()), Variant(floatBits(v)),
                          Variant(std::int32_t(VT_KUV_FLOAT))};
        DispParams p{args, 5};
        Variant result;
        return c.dispatch()->Invoke(DISPID_KUV_REFRESHDATA, DISPATCH_METHOD, p, &result, excep);
    }
    TestHost host;
};

} // namespace

TEST_F(Adder, RegistersWithItsProgIdAndName) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Adder.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Сумматор"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
}

TEST_F(Adder, SumsInRounds) {
    struct Case {
        std::int32_t inputs;
        std::vector<std::pair<std::int32_t, float>> values;   // (input 1..N, value)
        std::vector<float> sent;
    };
    // A round ends when each input has a value; the sum is then sent and the slots are emptied. In
    // the fourth case input 1 gets 1 and then 10, so the sum is 10 + 2 + 3 = 15. In the fifth, 1 +
    // 2 + 4 = 7 closes the first round and 1 + 1 + 1 = 3 the second, whatever the order of
    // arrival.
    const Case cases[] = {
        {3, {{1, 1}, {2, 2}}, {}},
        {3, {{1, 1}, {2, 2}, {3, 4}}, {7}},
        {3, {{1, 1}, {2, 2}, {3, 4}, {1, 5}}, {7}},                 // a new round starts empty
        {3, {{1, 1}, {1, 10}, {2, 2}, {3, 3}}, {15}},               // the latest value of an input counts
        {3, {{3, 1}, {2, 2}, {1, 4}, {2, 1}, {1, 1}, {3, 1}}, {7, 3}},
        {1, {{1, 2.5f}, {1, -1}, {1, 8}}, {2.5f, -1, 8}},           // one input passes every value
    };
    for (const Case& c : cases) {
        Rig r = rig(c.inputs);
        // Contact 1 is the output, so input i arrives on contact i + 1.
        for (auto [input, v] : c.values) EXPECT_EQ(host.sendFloat(*r.block, input + 1, v), 0);
        EXPECT_EQ(floatsOf(*r.sink), c.sent) << c.inputs << " inputs, " << c.values.size() << " values";
        for (const Received& got : r.sink->received) {
            EXPECT_EQ(got.type, VT_KUV_FLOAT);
            // The text sent along with the sum is the block's help string.
            EXPECT_EQ(got.text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
        }
    }
}

TEST_F(Adder, ANewBlockHasOneInput) {
    auto& b = host.create(QStringLiteral("Kuv.Adder.1"), false);
    EXPECT_EQ(host.get(b, kInput).toInt(), 1);
    const auto& c = host.contacts[std::int32_t(b.wnd)];
    // One output and one input make up the whole set.
    ASSERT_EQ(c.size(), 2u) << "no property-manager contact";
    EXPECT_EQ(c.at(1).name, QStringLiteral("Выход"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Выход сумматора"));
    EXPECT_EQ(c.at(1).contactType, OUT_SIGNAL);
    EXPECT_EQ(c.at(1).kind, CONTACT_OUTPUT);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вход 1"));
    // Input i of n sits at i / (n + 1) of the height, so a single input is at 1 / 2.
    EXPECT_EQ(c.at(2).y, 0.5f);
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Сумматор_")));
}

TEST_F(Adder, ChangingTheCountRebuildsTheContacts) {
    auto& b = host.create(QStringLiteral("Kuv.Adder.1"), false);
    host.put(b, kInput, Variant(std::int32_t(4)));
    // A reference into the host's record: after later changes of the count it shows the rebuilt
    // contacts without a new lookup.
    const auto& c = host.contacts[std::int32_t(b.wnd)];
    ASSERT_EQ(c.size(), 5u);
    for (std::int32_t i = 1; i <= 4; ++i) {
        const AnnouncedContact& in = c.at(i + 1);
        EXPECT_EQ(in.name, QStringLiteral("Вход %1").arg(i));
        EXPECT_EQ(in.description, QStringLiteral("Вход сумматора"));
        EXPECT_EQ(in.y, float(i) / 5.0f);
        EXPECT_EQ(in.contactType, IN_SIGNAL);
        EXPECT_FALSE(in.flag1);
    }
    // The height is 16 * n + 20, here 16 * 4 + 20 = 84.
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 84);

    // From 4 to 2: contacts 4 and 5 are withdrawn, then the current ones announced.
    host.clearEvents();
    host.put(b, kInput, Variant(std::int32_t(2)));
    // Only the surplus contacts are withdrawn, those of inputs 3 and 4. The ones that stay are
    // announced again because their positions move, for example input 1 from 1/5 to 1/3.
    EXPECT_EQ(withdrawn(b), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(announced(b), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 52);
    // The host's standard size must follow the property, and the geometry event carries the same
    // new height.
    EXPECT_EQ(host.standardSizes[std::int32_t(b.wnd)].at(1), 52);
    auto geometry = host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, &b);
    ASSERT_FALSE(geometry.empty());
    EXPECT_EQ(geometry.back()->args[0].toInt(), std::int32_t(b.wnd));
    EXPECT_EQ(geometry.back()->args[4].toInt(), 52);
    EXPECT_EQ(c.at(2).y, 1.0f / 3.0f);
    EXPECT_EQ(c.at(3).y, 2.0f / 3.0f);

    // The formula would give 36 for one input and 20 for none; the height does not go below 40.
    for (std::int32_t n : {1, 0}) {
        host.put(b, kInput, Variant(n));
        EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 40) << n;
        EXPECT_EQ(host.standardSizes[std::int32_t(b.wnd)].at(1), 40) << n;
    }
}

TEST_F(Adder, TheCountIsBounded) {
    // A negative count gives no inputs (and no negative slot count); a huge one stops at
    // 99 (the host keeps contacts 1 to 100).
    auto& b = host.create(QStringLiteral("Kuv.Adder.1"), false);
    host.put(b, kInput, Variant(std::int32_t(3)));
    host.clearEvents();
    ASSERT_EQ(host.put(b, kInput, Variant(std::int32_t(-5))), S_OK);
    EXPECT_EQ(host.get(b, kInput).toInt(), 0);
    // The three inputs set above are withdrawn and the output stays, so a block without inputs
    // still has contact 1.
    EXPECT_EQ(withdrawn(b), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(announced(b), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 40);

    host.clearEvents();
    ASSERT_EQ(host.put(b, kInput, Variant(std::int32_t(2000000000))), S_OK);
    EXPECT_EQ(host.get(b, kInput).toInt(), 99);
    // 99 inputs and the output.
    EXPECT_EQ(announced(b).size(), 100u);
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 16 * 99 + 20);
    host.clearEvents();
    // The most negative count also ends at 0, so the 99 inputs of the previous step all go.
    host.put(b, kInput, Variant(std::int32_t(INT32_MIN)));
    EXPECT_EQ(withdrawn(b).size(), 99u) << "contacts 2 to 100";

    // A stored count is bounded the same way; a link then builds the contacts.
    for (auto [stored, expected] : {std::pair{-3, 0}, std::pair{5000, 99}, std::pair{7, 7}}) {
        auto& loaded = host.create(QStringLiteral("Kuv.Adder.1"), false);
        PropertyBag bag;
        bag.set(QStringLiteral("Количество входов"), Variant(std::int32_t(stored)));
        ASSERT_EQ(persist(loaded)->Load(bag), S_OK);
        EXPECT_EQ(host.get(loaded, kInput).toInt(), expected) << stored;
        TestHost::Component* probe = nullptr;
        host.createProbe(true, 0, &probe);
        // Cleared just before the link, so that contacts announced at creation are not counted as
        // the link's work.
        host.clearEvents();
        host.link(loaded, 1, *probe, 2);
        EXPECT_EQ(announced(loaded).size(), std::size_t(expected + 1)) << stored;
    }
}

TEST_F(Adder, AValueForAnInputThatIsGoneIsRejected) {
    Rig r = rig(4);
    host.sendFloat(*r.block, 5, 1);                 // input 4
    // Input 4 already holds a value from the line above. It must not reach a later sum, which the
    // result 1 + 2 = 3 below confirms.
    host.put(*r.block, kInput, Variant(std::int32_t(2)));
    // Value events are turned on so that an echo would show up; the events are cleared afterwards
    // so that only the rejected call can add any.
    host.valueEvents(*r.block, true);
    host.clearEvents();
    ExcepInfo excep;
    // Invoke itself reports only that an exception was raised; the actual reason, E_INVALIDARG, is
    // in scode.
    EXPECT_EQ(refresh(*r.block, 5, 1.0f, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_INVALIDARG);
    EXPECT_TRUE(host.events.empty()) << "no echo of a rejected value";
    EXPECT_TRUE(r.sink->received.empty());
    // The inputs that exist still work.
    EXPECT_EQ(refresh(*r.block, 2, 1.0f, &excep), S_OK);
    EXPECT_EQ(refresh(*r.block, 3, 2.0f, &excep), S_OK);
    EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{3});
    // Contact 1 is the output: a value there is only echoed.
    EXPECT_EQ(refresh(*r.block, 1, 9.0f, &excep), S_OK);
    // Still the one sum from before: a value on the output contact is accepted but not passed on
    // to the probe.
    EXPECT_EQ(r.sink->received.size(), 1u);
    // No inputs at all: every input number is rejected.
    host.put(*r.block, kInput, Variant(std::int32_t(0)));
    EXPECT_EQ(refresh(*r.block, 2, 1.0f, &excep), DISP_E_EXCEPTION);
}

TEST_F(Adder, RunStartAndStopEmptyTheRound) {
    Rig r = rig(2);
    // Half a round is left open before the start. If it survived, the 2 on the other input would
    // complete it and send 3.
    host.sendFloat(*r.block, 2, 1);
    host.start();
    host.sendFloat(*r.block, 3, 2);
    EXPECT_TRUE(r.sink->received.empty()) << "the run started with empty slots";
    host.sendFloat(*r.block, 2, 3);
    EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{5});
    // The same for the stop: a round kept across it would send 1 + 1 = 2 and raise the count of
    // received values to 2.
    host.sendFloat(*r.block, 2, 1);
    host.stop();
    host.sendFloat(*r.block, 3, 1);
    EXPECT_EQ(r.sink->received.size(), 1u);
}

TEST_F(Adder, LinksAfterALoadedCountRebuildTheContacts) {
    auto& b = host.create(QStringLiteral("Kuv.Adder.1"), false);
    PropertyBag bag;
    bag.set(QStringLiteral("Количество входов"), Variant(std::int32_t(3)));
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    // Between the load and the first link the property and the contacts disagree: the count is 3,
    // yet the host still knows just the output and one input.
    EXPECT_EQ(host.contacts[std::int32_t(b.wnd)].size(), 2u) << "loading alone does not rebuild";
    TestHost::Component* sinkC = nullptr;
    Probe& sink = host.createProbe(true, 0, &sinkC);
    host.clearEvents();
    // The first link brings the contacts and the height up to the loaded count: 16 * 3 + 20 = 68.
    host.link(b, 1, *sinkC, 2);
    EXPECT_EQ(announced(b), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 68);
    host.clearEvents();
    TestHost::Component* src = nullptr;
    host.createProbe(true, 0, &src);
    host.link(*src, 1, b, 4);
    EXPECT_TRUE(announced(b).empty()) << "built already";
    // The sum 2 + 3 + 4 = 9 shows that all three loaded inputs take part, not only the linked one.
    for (std::int32_t pin : {2, 3, 4}) host.sendFloat(b, pin, float(pin));
    EXPECT_EQ(floatsOf(sink), std::vector<float>{9});
}

TEST_F(Adder, PersistenceWithTheRussianName) {
    auto& b = host.create(QStringLiteral("Kuv.Adder.1"));
    host.put(b, kInput, Variant(std::int32_t(6)));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    // The Russian text is the key in the saved state, so renaming it would make existing states
    // lose their count.
    EXPECT_EQ(bag.find(QStringLiteral("Количество входов"))->toInt(), 6);
    PropertyBag old = bag;
    // One below the version that Save writes. The 9 stored beside it must be ignored, leaving the
    // 6 set earlier.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    old.set(QStringLiteral("Количество входов"), Variant(std::int32_t(9)));
    ASSERT_EQ(persist(b)->Load(old), S_OK);
    EXPECT_EQ(host.get(b, kInput).toInt(), 6) << "older state leaves the count alone";
    // InitNew returns the count to the default of a new block.
    ASSERT_EQ(persist(b)->InitNew(), S_OK);
    EXPECT_EQ(host.get(b, kInput).toInt(), 1);
}

TEST_F(Adder, APullOfTheOutputSendsNothing) {
    Rig r = rig(1);
    host.sendFloat(*r.block, 2, 4);
    // With one input the 4 was passed on at once; clearing the probe leaves only what the pull
    // itself might send.
    r.sink->clear();
    Variant res;
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(0), std::int32_t(2),
               std::int32_t(1));
    EXPECT_TRUE(r.sink->received.empty());
}
