// The logic gates through the test host and their real modules: the two-input
// AND and OR, the many-input OR and AND, and NOT.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// SetUp registers all of these for each test. A gate whose module is not in this list cannot be
// created by its ProgID in these tests.
const char* const kModules[] = {"KuvLogicalAnd", "KuvLogicalOr", "KuvLogicalOrPoly", "KuvLogicalAndPoly",
                                "KuvLogicalNot"};

// As a float this equals 0, but its word is not 0, because the sign bit is set. It tells a gate
// that tests the raw word from one that converts to a number first.
constexpr std::int32_t kMinusZero = std::int32_t(0x80000000u);   // bits of float -0.0

// A new object, and with it a new host, serves each test; blocks made in a loop within one test
// share that host. The input numbers differ by kind: the two-input gates have inputs 1 and 2 and
// output 3, the many-input gates have their output on 1 and inputs from 2 up, and NOT has input 1
// and output 2.
class Logic : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }

    // A block with a probe on one of its outputs (probe contact 8 takes anything).
    Rig rig(const QString& progId, std::int32_t output, bool operate = true) {
        return makeRig(host, progId, output, 8, operate);
    }
    // A probe feeding a block's input; it answers pulls with the float or long it stores.
    Probe& source(const TestHost::Component& block, std::int32_t input) { return sourceProbe(host, block, input, 3); }
    TestHost host;
};

} // namespace

TEST_F(Logic, EveryBlockRegistersWithItsProgIdAndName) {
    struct { const char* progId; const char* name; } expected[] = {
        {"Kuv.LogicalAnd.1", "Логическое И"}, {"Kuv.LogicalOr.1", "Логическое ИЛИ"},
        {"Kuv.LogicalOrPoly.1", "Логическое ИЛИ"}, {"Kuv.LogicalAndPoly.1", "Логическое И"},
        {"Kuv.LogicalNot.1", "Логическое Не"}};
    // The display names do not tell the blocks apart: both AND blocks share one, and so do both OR
    // blocks. The class ids must differ, and insert reports false for one that is already in the
    // set.
    std::set<CLSID> clsids;
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        EXPECT_TRUE(clsids.insert(rec->clsid).second) << "each block has its own class";
    }
}

// ---- two-input AND and OR --------------------------------------------------------------------------

TEST_F(Logic, TwoInputOperationsOnTheRawWords) {
    struct Case { const char* progId; std::int32_t first, firstType, second, secondType, expected; };
    const std::int32_t oneF = floatBits(1.0f);
    // AND keeps the common bits, so 2 and 3 give 2, while the long 1 and the float 1.0 give 0: the
    // word 0x3F800000 has bit 0 clear. OR only asks whether either word is not zero, so 6 gives 1
    // and so does the float -0.0.
    const Case cases[] = {
        {"Kuv.LogicalAnd.1", 1, VT_KUV_LONG, 1, VT_KUV_LONG, 1},
        {"Kuv.LogicalAnd.1", 1, VT_KUV_LONG, oneF, VT_KUV_FLOAT, 0},    // 0x3F800000 AND 1
        {"Kuv.LogicalAnd.1", 2, VT_KUV_LONG, 3, VT_KUV_LONG, 2},        // the common bits
        {"Kuv.LogicalAnd.1", 0, VT_KUV_LONG, 1, VT_KUV_LONG, 0},
        {"Kuv.LogicalOr.1", 1, VT_KUV_LONG, oneF, VT_KUV_FLOAT, 1},
        {"Kuv.LogicalOr.1", 0, VT_KUV_LONG, 0, VT_KUV_LONG, 0},
        {"Kuv.LogicalOr.1", kMinusZero, VT_KUV_FLOAT, 0, VT_KUV_LONG, 1},
        {"Kuv.LogicalOr.1", 0, VT_KUV_LONG, 6, VT_KUV_LONG, 1},         // 0 or 1, never the bits
    };
    for (const Case& c : cases) {
        Rig r = rig(QString::fromLatin1(c.progId), 3);
        // Input 2 goes first, to show that a single filled input sends nothing. The result leaves
        // with the second input to be filled, whichever that is.
        sendWord(*r.block, 2, c.second, c.secondType);
        EXPECT_TRUE(r.sink->received.empty()) << "input 1 holds no value yet";
        sendWord(*r.block, 1, c.first, c.firstType);
        ASSERT_EQ(r.sink->received.size(), 1u) << c.progId;
        // The result is a long even where an input was a float.
        EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
        EXPECT_EQ(r.sink->received[0].value, c.expected) << c.progId << " " << c.first << ", " << c.second;
        EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));
    }
}

TEST_F(Logic, TwoInputReactionFlags) {
    // Properties 1 and 2 are the reaction flags of inputs 1 and 2. The words sent below are chosen
    // so that AND and OR give the same results and one sequence serves both.
    for (const char* progId : {"Kuv.LogicalAnd.1", "Kuv.LogicalOr.1"}) {
        Rig r = rig(QString::fromLatin1(progId), 3);
        EXPECT_EQ(host.get(*r.block, 1).boolVal(), VARIANT_TRUE);
        EXPECT_EQ(host.get(*r.block, 2).boolVal(), VARIANT_TRUE);
        host.sendLong(*r.block, 1, 1);
        host.sendLong(*r.block, 1, 1);
        EXPECT_TRUE(r.sink->received.empty()) << "only input 1 has a value: nothing, whatever the flags";

        // FirstReaction off: input 1 changes the word silently; input 2 sends with it.
        ASSERT_EQ(host.put(*r.block, 1, Variant(false)), S_OK);
        EXPECT_EQ(host.get(*r.block, 1).boolVal(), 0);
        // Replaces the stored 1 without sending. The 0 on input 2 then gives 0; with the old 1
        // still in place, OR would have sent 1.
        host.sendLong(*r.block, 1, 0);
        EXPECT_TRUE(r.sink->received.empty());
        host.sendLong(*r.block, 2, 0);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(r.sink->received[0].value, 0) << progId << ": the silent 0 on input 1 counts";
        // Stored silently again. It is the first operand of the result that appears once the
        // second flag is switched on.
        host.sendLong(*r.block, 1, 1);
        EXPECT_EQ(r.sink->received.size(), 1u);

        // Both off: nothing on its own; switching a flag on with both inputs full sends at once.
        host.put(*r.block, 2, Variant(false));
        // Both flags are off and both words are now 1, yet nothing leaves. The setter below is
        // what computes 1 from them and sends it.
        host.sendLong(*r.block, 2, 1);
        EXPECT_EQ(r.sink->received.size(), 1u);
        ASSERT_EQ(host.put(*r.block, 2, Variant(true)), S_OK);
        ASSERT_EQ(r.sink->received.size(), 2u);
        EXPECT_EQ(r.sink->received[1].value, 1);
        host.put(*r.block, 2, Variant(false));
        EXPECT_EQ(r.sink->received.size(), 2u) << "switching a flag off sends nothing";
    }
}

TEST_F(Logic, TheAndBlockEchoesItsInputsItself) {
    // The number of value events expected for a single long sent to input 1. AND fires one of its
    // own besides that of the shared base; OR has only the latter.
    for (const auto& [progId, echoes] : {std::pair{"Kuv.LogicalAnd.1", 2u}, std::pair{"Kuv.LogicalOr.1", 1u}}) {
        auto& b = host.create(QString::fromLatin1(progId));
        host.valueEvents(b, true);
        host.clearEvents();
        host.sendLong(b, 1, 7);
        std::vector<std::int32_t> firstArgs;
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, &b)) {
            EXPECT_EQ(e->args[1].toInt(), 1);
            EXPECT_EQ(e->args[2].toInt(), 7);
            firstArgs.push_back(e->args[0].toInt());
        }
        // An ASSERT, because front and back below must not be called on an empty vector. The order
        // counts as well: the block's own event comes first and the base's last.
        ASSERT_EQ(firstArgs.size(), echoes) << progId;
        // The block's own echo carries its window, the base's the page.
        EXPECT_EQ(firstArgs.back(), std::int32_t(GetParent(b.wnd)));
        if (echoes == 2) {
            EXPECT_EQ(firstArgs.front(), std::int32_t(b.wnd));
        }
    }
}

TEST_F(Logic, TwoInputPullsSendTheStoredResult) {
    Rig r = rig(QStringLiteral("Kuv.LogicalAnd.1"), 3);
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 2);
    // With both flags off, the inputs can be filled without a result being computed. This is the
    // only way here to reach a pull that finds full inputs and an untouched output.
    host.put(*r.block, 1, Variant(false));
    host.put(*r.block, 2, Variant(false));
    host.sendLong(*r.block, 1, 1);
    host.sendLong(*r.block, 2, 1);
    pull(r, 3);
    ASSERT_EQ(r.sink->received.size(), 1u) << "inputs full, no result computed yet";
    // The pull sends what the output holds and computes nothing: 1 AND 1 would be 1, but the
    // stored word is still 0 and its text empty.
    EXPECT_EQ(r.sink->received[0].value, 0);
    EXPECT_EQ(r.sink->received[0].text, QString());

    host.put(*r.block, 1, Variant(true));          // computes 1 and sends it
    // Drops the value the setter has just sent, so that the next one counted is the answer to the
    // pull.
    r.sink->clear();
    pull(r, 3);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 1);
    EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));

    // While running, linked inputs without a value are asked first; their answers compute.
    Rig o = rig(QStringLiteral("Kuv.LogicalOr.1"), 3);
    Probe& a = source(*o.block, 1);
    Probe& b = source(*o.block, 2);
    // The answers have to be stored before the start pass asks for them. With 0 and 1 the OR gives
    // 1.
    a.StoreContactLong(2, 0, QString());
    b.StoreContactLong(2, 1, QString());
    host.start();
    EXPECT_EQ(a.pullsAnswered.size(), 1u) << "the start pass asks each linked input once";
    ASSERT_NE(o.sink->last(8), nullptr);
    EXPECT_EQ(o.sink->last(8)->value, 1);
    host.stop();
    // After the stop and the switch back to run mode the inputs count as empty again, so the pull
    // below has to ask both sources before it can answer.
    host.runMode(*o.block, true);
    // The probes still remember the start pass. Clearing them makes the counts below those of the
    // pull alone.
    a.clear();
    b.clear();
    o.sink->clear();
    pull(o, 3);
    EXPECT_EQ(a.pullsAnswered.size(), 1u);
    EXPECT_EQ(b.pullsAnswered.size(), 1u);
    // The number of values is left open, because the answers of the sources may themselves send a
    // result before the pull does. Only the last one is checked.
    ASSERT_FALSE(o.sink->received.empty());
    EXPECT_EQ(o.sink->received.back().value, 1);
}

TEST_F(Logic, TwoInputContactsAndCaptions) {
    struct Case { const char* progId; const char* caption; const char* names[3]; const char* descriptions[3]; };
    const Case cases[] = {
        {"Kuv.LogicalAnd.1", "Операция И_", {"Вход 1", "Вход 2", "Результат"},
         {"1 операнд", "2 операнд", "Результат логической операции \"И\""}},
        {"Kuv.LogicalOr.1", "Операция ИЛИ_", {"Операнд 1", "Операнд 2", "Значение"},
         {"Первый операнд", "Второй операнд", "Логическое \"ИЛИ\" 1 и 2 операнда"}},
    };
    for (const Case& c : cases) {
        auto& b = host.create(QString::fromLatin1(c.progId), false);
        const auto& pins = announced(host, b);
        // Two inputs, one output and the manage contact at the end.
        ASSERT_EQ(pins.size(), 4u);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(pins.at(n).name, QString::fromUtf8(c.names[n - 1]));
            EXPECT_EQ(pins.at(n).description, QString::fromUtf8(c.descriptions[n - 1]));
            EXPECT_EQ(pins.at(n).valueKind, VALUE_LONG);
            EXPECT_TRUE(pins.at(n).flag1);
            // Flag 2 is set on the output, contact 3, and on neither input.
            EXPECT_EQ(pins.at(n).flag2, n == 3);
        }
        EXPECT_EQ(pins.at(1).contactType, IN_BOOL);
        // The two inputs divide the height into thirds. The test repeats the same float division,
        // so the exact comparison holds.
        EXPECT_EQ(pins.at(1).y, 1.0f / 3.0f);
        EXPECT_EQ(pins.at(2).y, 2.0f / 3.0f);
        EXPECT_EQ(pins.at(3).contactType, OUT_BOOL);
        EXPECT_EQ(pins.at(3).x, 1.0f);
        EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
        EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QString::fromUtf8(c.caption)));
        // A new block uses its caption as its help text, and this is the text that goes out with
        // its results.
        EXPECT_EQ(helpOf(host, b), host.get(b, DISPID_KUV_CAPTION).toString());
    }
}

TEST_F(Logic, TwoInputReactionsAreNotPersisted) {
    auto& b = host.create(QStringLiteral("Kuv.LogicalOr.1"));
    // Set to the value that is not the default, so that a load which reset the flag would be
    // noticed.
    host.put(b, 1, Variant(false));
    auto* persist = dynamic_cast<IPersistPropertyBag*>(b.dispatch());
    // The cast gives null if the object does not offer property bag persistence; the calls below
    // need it.
    ASSERT_NE(persist, nullptr);
    PropertyBag bag;
    ASSERT_EQ(persist->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The bag must not hold the flag under this name, and loading that bag must leave the flag as
    // it is.
    EXPECT_FALSE(bag.contains(QStringLiteral("Реакция на изменение первого операнда")));
    ASSERT_EQ(persist->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, 1).boolVal(), 0) << "the flag is a plain dispatch property";
}

// ---- many-input OR and AND -----------------------------------------------------------------------------

TEST_F(Logic, ManyInputResults) {
    // The values are pairs of contact number and word. Contacts 2 and up are inputs, as contact 1
    // is the output.
    struct Case { const char* progId; std::int32_t inputs; std::vector<std::pair<std::int32_t, std::int32_t>> values; std::int32_t expected; };
    // OR joins the words bit by bit: 1 | 4 = 5. It does not reduce them to 0 or 1 as the two-input
    // OR does, so even the bits of a float pass through. AND keeps bit 0 alone: 3 and 1 give 1,
    // but 2 and 1 give 0, because bit 0 of 2 is clear. An empty input counts as 0 in AND.
    const Case cases[] = {
        {"Kuv.LogicalOrPoly.1", 2, {{2, 1}, {3, 4}}, 5},                 // the bits survive
        {"Kuv.LogicalOrPoly.1", 2, {{2, 0}}, 0},
        {"Kuv.LogicalOrPoly.1", 3, {{4, floatBits(1.0f)}}, floatBits(1.0f)},
        {"Kuv.LogicalAndPoly.1", 3, {{2, 1}, {3, 1}}, 0},                // the third has no value: 0
        {"Kuv.LogicalAndPoly.1", 3, {{2, 1}, {3, 1}, {4, 1}}, 1},
        {"Kuv.LogicalAndPoly.1", 2, {{2, 3}, {3, 1}}, 1},                // only bit 0 survives
        {"Kuv.LogicalAndPoly.1", 2, {{2, 2}, {3, 1}}, 0},
    };
    for (const Case& c : cases) {
        Rig r = rig(QString::fromLatin1(c.progId), 1);
        // Sets the number of inputs before any value is sent, so that each contact named in the
        // row exists.
        host.put(*r.block, 1, Variant(c.inputs));
        for (const auto& [pin, word] : c.values) host.sendLong(*r.block, pin, word);
        // Unlike the two-input gates, these do not wait for all inputs, so the count equals the
        // number of words sent and only the last result is complete.
        ASSERT_EQ(r.sink->received.size(), c.values.size()) << "every value sends at once";
        EXPECT_EQ(r.sink->received.back().type, VT_KUV_LONG);
        EXPECT_EQ(r.sink->received.back().value, c.expected) << c.progId;
        EXPECT_EQ(r.sink->received.back().text, helpOf(host, *r.block));
    }

    // A run-mode switch zeroes the stored words: one new 0 gives 0.
    Rig r = rig(QStringLiteral("Kuv.LogicalOrPoly.1"), 1);
    host.sendLong(*r.block, 2, 1);
    host.sendLong(*r.block, 3, 4);
    // The result was 1 | 4 = 5. Without the zeroing, the 0 sent next would replace only the 1, and
    // the 4 on contact 3 would still come out.
    host.runMode(*r.block, true);
    host.sendLong(*r.block, 2, 0);
    EXPECT_EQ(r.sink->received.back().value, 0);

    // A value pushed into the output is stored and at once replaced by the result.
    host.sendLong(*r.block, 3, 2);
    // Contact 1 is the output. The 9 must not be the last value at the sink, which stays at 0 | 2
    // = 2.
    host.sendLong(*r.block, 1, 9);
    EXPECT_EQ(r.sink->received.back().value, 2);
}

TEST_F(Logic, ManyInputRebuildsItsContacts) {
    auto& b = host.create(QStringLiteral("Kuv.LogicalOrPoly.1"), false);
    EXPECT_EQ(host.get(b, 1).toInt(), 2);
    EXPECT_EQ(announced(host, b).size(), 3u);
    // This flag tells the contacts made at creation from those made by a later rebuild, which do
    // not have it.
    EXPECT_TRUE(announced(host, b).at(2).flag1) << "contacts made at creation carry flag 1";

    host.clearEvents();
    // The lower bound is two inputs. The count is raised to 2 before it is compared with the
    // present one, so no contact is touched.
    host.put(b, 1, Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(b, 1).toInt(), 2) << "raised to 2: nothing changes";
    EXPECT_TRUE(pinEvents(host, b).empty());

    host.put(b, 1, Variant(std::int32_t(5)));
    const auto& pins = announced(host, b);
    ASSERT_EQ(pins.size(), 6u);
    for (int n = 2; n <= 6; ++n) {
        // Inputs are spread evenly over the height: contact n stands at (n - 1) / (count + 1).
        // With five inputs, contact 2 is at 1/6 and contact 6 at 5/6.
        EXPECT_EQ(pins.at(n).y, float(n - 1) / 6.0f) << n;
        EXPECT_EQ(pins.at(n).name, QStringLiteral("Вход"));
        EXPECT_FALSE(pins.at(n).flag1) << "rebuilt inputs carry flags 0, 0";
    }
    // The height follows the number of inputs, 100 for five here and 68 for three below, which is
    // 16 for each input. The host's standard size has to follow it.
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 100);
    EXPECT_EQ(host.standardSizes[std::int32_t(b.wnd)].at(1), 100);
    EXPECT_FALSE(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, &b).empty());
    // Each pair is a contact number and whether the event blanks that contact. Growing reports the
    // output and the five inputs in order.
    std::vector<std::pair<std::int32_t, bool>> grow = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}};
    EXPECT_EQ(pinEvents(host, b), grow) << "growing blanks nothing";

    host.clearEvents();
    host.put(b, 1, Variant(std::int32_t(3)));
    // Going from five inputs to three blanks all the old inputs first, even those that stay, and
    // then reports the output and the three new ones. Blanking after the report would wipe out
    // contacts still in use.
    std::vector<std::pair<std::int32_t, bool>> shrink = {{2, true}, {3, true}, {4, true}, {5, true}, {6, true},
                                                         {1, false}, {2, false}, {3, false}, {4, false}};
    EXPECT_EQ(pinEvents(host, b), shrink) << "numbers 2 to 6 blanked, then contacts 1-4 reported";
    EXPECT_EQ(host.get(b, DISPID_KUV_HEIGHT).toInt(), 68);
}

TEST_F(Logic, ManyInputCountIsBoundedByTheHostsContacts) {
    auto& b = host.create(QStringLiteral("Kuv.LogicalAndPoly.1"), false);
    // One step past the bound, far past it, and the largest value there is, where adding 1 for the
    // output would overflow if it were done before the limit is applied.
    for (std::int32_t asked : {100, 100000, INT32_MAX}) {
        host.put(b, 1, Variant(asked));
        EXPECT_EQ(host.get(b, 1).toInt(), 99) << asked;
    }
    const auto& pins = announced(host, b);
    // The upper bound counts the output too, so 100 contacts leave room for 99 inputs.
    EXPECT_EQ(pins.size(), 100u) << "the output and 99 inputs: contacts 1 to 100";
    // The contacts are ordered by number, so the last entry has the highest one.
    EXPECT_EQ(pins.rbegin()->first, 100);
    // The smallest possible value ends at the lower bound of two inputs.
    host.put(b, 1, Variant(INT32_MIN));
    EXPECT_EQ(host.get(b, 1).toInt(), 2);

    // A stored count beyond the bound is read at the bound; the next link rebuilds to it.
    auto& c = host.create(QStringLiteral("Kuv.LogicalOrPoly.1"), false);
    PropertyBag bag;
    bag.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x30000)));
    // A count from stored state does not go through the property setter, so the bound has to hold
    // on this path as well.
    bag.set(QStringLiteral("Количество входов"), Variant(std::int32_t(1000000)));
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(c.dispatch())->Load(bag), S_OK);
    EXPECT_EQ(host.get(c, 1).toInt(), 99);
    // Until the rebuild, the property says 99 while the host still has the output and two inputs.
    // Code that goes by the count must not take it for the number of contacts.
    EXPECT_EQ(announced(host, c).size(), 3u) << "loading alone does not rebuild";
    TestHost::Component* sinkC = nullptr;
    host.createProbe(true, 0, &sinkC);
    // Making a link brings the contacts up to the loaded count: one output and 99 inputs.
    host.link(c, 1, *sinkC, 8);
    EXPECT_EQ(announced(host, c).size(), 100u);
}

TEST_F(Logic, ManyInputPulls) {
    Rig a = rig(QStringLiteral("Kuv.LogicalAndPoly.1"), 1);
    host.sendLong(*a.block, 2, 1);
    // Each value sent to an input also sends a result at once. It is cleared so that only the
    // answer to the pull remains.
    a.sink->clear();
    pull(a, 1);
    EXPECT_TRUE(a.sink->received.empty()) << "AND: not every input holds a value";
    host.sendLong(*a.block, 3, 1);
    a.sink->clear();
    pull(a, 1);
    ASSERT_EQ(a.sink->received.size(), 1u);
    EXPECT_EQ(a.sink->received[0].value, 1);

    Rig o = rig(QStringLiteral("Kuv.LogicalOrPoly.1"), 1);
    host.put(*o.block, 1, Variant(std::int32_t(3)));
    // Only the middle one of three inputs is filled. OR answers with that word as it is, 8, where
    // the AND above refused to answer with an input still empty.
    host.sendLong(*o.block, 3, 8);
    o.sink->clear();
    pull(o, 1);
    ASSERT_EQ(o.sink->received.size(), 1u) << "OR: one filled input is enough";
    EXPECT_EQ(o.sink->received[0].value, 8);

    // While running, every empty input is asked (linked or not).
    Probe& src = source(*o.block, 2);
    // Stored ahead of the pull, which will ask this source through input 2.
    src.StoreContactLong(2, 1, QString());
    // The switch also drops the 8 on contact 3. The last result is therefore 1, the source's
    // answer alone; had the 8 been kept, it would be 8 | 1 = 9.
    host.runMode(*o.block, true);
    o.sink->clear();
    pull(o, 1);
    EXPECT_EQ(src.pullsAnswered.size(), 1u);
    // The source's answer can send a result of its own ahead of the pull's, so the number of
    // values is not fixed.
    ASSERT_FALSE(o.sink->received.empty());
    EXPECT_EQ(o.sink->received.back().value, 1);
}

TEST_F(Logic, ManyInputPersistsItsCount) {
    auto& b = host.create(QStringLiteral("Kuv.LogicalOrPoly.1"), false);
    auto* persist = dynamic_cast<IPersistPropertyBag*>(b.dispatch());
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Операция ИЛИ (множественное)_")));
    // Five is not the default, so finding it in the second block shows that it was loaded.
    host.put(b, 1, Variant(std::int32_t(5)));
    PropertyBag bag;
    ASSERT_EQ(persist->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Количество входов"))->toInt(), 5);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);

    auto& other = host.create(QStringLiteral("Kuv.LogicalOrPoly.1"), false);
    auto* p2 = dynamic_cast<IPersistPropertyBag*>(other.dispatch());
    ASSERT_EQ(p2->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 5);
    PropertyBag old = bag;
    // The version decides whether the count is read at all. The block keeps the 5 it had: it
    // neither takes the 7 from the bag nor falls back to the default 2.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    old.set(QStringLiteral("Количество входов"), Variant(std::int32_t(7)));
    ASSERT_EQ(p2->Load(old), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 5) << "older state leaves the count alone";
    ASSERT_EQ(p2->InitNew(), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 2);
}

// ---- NOT -----------------------------------------------------------------------------------------------------

TEST_F(Logic, NotInvertsTheWholeWord) {
    struct Case { std::int32_t word, type, expected; };
    // The result is logical and not bitwise: any word other than 0 gives 0, and only 0 gives 1.
    // The float -0.0 therefore counts as set, while 0.0, whose word is 0, does not.
    const Case cases[] = {
        {5, VT_KUV_LONG, 0}, {0, VT_KUV_LONG, 1}, {kMinusZero, VT_KUV_FLOAT, 0},
        {floatBits(0.0f), VT_KUV_FLOAT, 1}, {-1, VT_KUV_LONG, 0},
    };
    for (const Case& c : cases) {
        Rig r = rig(QStringLiteral("Kuv.LogicalNot.1"), 2);
        sendWord(*r.block, 1, c.word, c.type);
        // The same word again. The block must not hold back a result because it equals the one
        // before.
        sendWord(*r.block, 1, c.word, c.type);
        ASSERT_EQ(r.sink->received.size(), 2u) << "equal inputs send equal outputs";
        for (const Received& got : r.sink->received) {
            EXPECT_EQ(got.type, VT_KUV_LONG);
            EXPECT_EQ(got.value, c.expected) << c.word;
            EXPECT_EQ(got.text, helpOf(host, *r.block));
        }
    }
    Rig r = rig(QStringLiteral("Kuv.LogicalNot.1"), 2);
    // Contact 2 is the block's own output and contact 3 the manage contact. A 0 on the real input
    // would have sent 1.
    host.sendLong(*r.block, 2, 0);
    host.sendLong(*r.block, 3, 0);
    EXPECT_TRUE(r.sink->received.empty()) << "other contacts are only echoed";
}

TEST_F(Logic, NotAnswersPullsFromItsOutputRecord) {
    Rig r = rig(QStringLiteral("Kuv.LogicalNot.1"), 2);
    // Before the first input the output record is empty, and the pull must not present that as a
    // result.
    pull(r, 2);
    EXPECT_TRUE(r.sink->received.empty()) << "no input yet: nothing";
    // The text given here names the sender. The result sent at once carries the block's help text
    // instead, so the two kinds of answer differ in their text.
    host.sendLong(*r.block, 1, 0, QStringLiteral("источник"));
    // Removes that first result, so that the value read below can only be the answer to the pull.
    r.sink->clear();
    pull(r, 2);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 1);
    EXPECT_EQ(r.sink->received[0].text, QStringLiteral("источник")) << "the record keeps the sender's name";

    auto& d = host.create(QStringLiteral("Kuv.LogicalNot.1"), false);
    const auto& pins = announced(host, d);
    // One input, one output and the manage contact.
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Операнд"));
    EXPECT_EQ(pins.at(2).name, QStringLiteral("! Операнд"));
    EXPECT_EQ(pins.at(2).description, QStringLiteral("Логическая инверсия входного значения"));
    EXPECT_EQ(pins.at(2).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Операция Не_")));
    EXPECT_EQ(host.get(d, DISPID_KUV_QUEONRUN).toInt(), 3);
}
