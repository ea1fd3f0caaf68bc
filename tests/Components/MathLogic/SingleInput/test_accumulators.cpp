// Difference, integrator and increment: blocks that keep a value between inputs.
#include "rig.h"

using namespace kuv;
using namespace kuv::test;

namespace {
enum : DISPID { kValue = 1, kStep = 2 };

// One input to a block: a float or a long on a contact.
struct Input {
    // isLong decides which of f and l is sent, and the other one is ignored. The type has to be
    // kept because the blocks tell them apart: a long 1 on a reset contact resets, a float 1 does
    // not.
    std::int32_t pin;
    float f;
    std::int32_t l;
    bool isLong;
};
Input flt(std::int32_t pin, float v) { return {pin, v, 0, false}; }
Input lng(std::int32_t pin, std::int32_t v) { return {pin, 0, v, true}; }
} // namespace

TEST_F(SingleInput, DifferenceIntegratorAndIncrementSequences) {
    struct Case {
        const char* progId;
        std::int32_t output;
        std::vector<Input> inputs;
        std::vector<float> sent;
    };
    // In the fourth row the total is 1 after the first input; the long 0, the float 1 and the long
    // 2 on the reset contact leave it alone, so the next 1 sends 2. The row with an empty list
    // does the same for the pulse and reset contacts of the increment.
    const Case cases[] = {
        {"Kuv.DeltaMeter.1", 2, {flt(1, 5), flt(1, 7), flt(1, 4)}, {5, 2, -3}},     // the first against 0
        {"Kuv.Integrator.1", 3, {flt(1, 1), flt(1, 2), flt(1, 3)}, {1, 3, 6}},
        {"Kuv.Integrator.1", 3, {flt(1, 1), flt(1, 2), lng(2, 1), flt(1, 4)}, {1, 3, 4}},  // a reset sends nothing
        {"Kuv.Integrator.1", 3, {flt(1, 1), lng(2, 0), flt(2, 1), lng(2, 2), flt(1, 1)}, {1, 2}},  // only the word 1 resets
        {"Kuv.Increment.1", 3, {lng(2, 1), lng(2, 1), lng(2, 1)}, {1, 2, 3}},      // a new block steps by 1
        {"Kuv.Increment.1", 3, {flt(1, 10), lng(2, 1)}, {11}},                     // a value alone sends nothing
        {"Kuv.Increment.1", 3, {lng(2, 0), flt(2, 1), lng(4, 0), flt(4, 1), lng(2, 2)}, {}},
        {"Kuv.Increment.1", 3, {lng(2, 1), lng(4, 1), lng(2, 1)}, {1, 0, 1}},      // a reset sends 0
    };
    for (const Case& c : cases) {
        // Each case builds its own block, so no total carries over from the row before, although
        // the host is shared.
        Rig r = rig(QString::fromLatin1(c.progId), c.output);
        host.start();
        for (const Input& in : c.inputs) {
            if (in.isLong) host.sendLong(*r.block, in.pin, in.l);
            else host.sendFloat(*r.block, in.pin, in.f);
        }
        EXPECT_EQ(floatsOf(*r.sink), c.sent) << c.progId << " with " << c.inputs.size() << " inputs";
        for (const Received& got : r.sink->received) {
            EXPECT_EQ(got.type, VT_KUV_FLOAT);
            // The text that travels with a value is the block's current help string.
            EXPECT_EQ(got.text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
        }
        host.stop();
    }
}

TEST_F(SingleInput, EveryRunOfDifferenceAndIntegratorStartsFromZero) {
    for (auto [progId, output] : {std::pair{"Kuv.DeltaMeter.1", 2}, std::pair{"Kuv.Integrator.1", 3}}) {
        Rig r = rig(QString::fromLatin1(progId), output);
        host.start();
        host.sendFloat(*r.block, 1, 5);
        host.sendFloat(*r.block, 1, 7);
        host.stop();
        host.start();
        r.sink->clear();
        host.sendFloat(*r.block, 1, 4);
        // Values kept from the first run would show: the difference would send 4 - 7 = -3 and the
        // integrator 12 + 4 = 16.
        EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{4}) << progId;
        // Stopping resets too.
        host.stop();
        r.sink->clear();
        host.sendFloat(*r.block, 1, 2);
        // The block still computes while stopped, but from zero again: a kept value would give 2 -
        // 4 = -2 for the difference and 4 + 2 = 6 for the integrator.
        EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{2}) << progId;
    }
}

TEST_F(SingleInput, IncrementKeepsCountingAcrossRunsAndPersistsOnlyItsStep) {
    Rig r = rig(QStringLiteral("Kuv.Increment.1"), 3);
    EXPECT_EQ(host.get(*r.block, kStep).toFloat(), 1.0f);
    host.put(*r.block, kStep, Variant(0.5f));
    host.put(*r.block, kValue, Variant(2.0f));
    EXPECT_TRUE(r.sink->received.empty()) << "setters send nothing";
    host.start();
    host.sendLong(*r.block, 2, 1);
    host.stop();
    host.start();
    host.sendLong(*r.block, 2, 1);
    // The first pulse gives 2 + 0.5 = 2.5 and the second, in a new run, 2.5 + 0.5 = 3. Unlike the
    // difference and the integrator, this block keeps its value through stop and start.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{2.5f, 3.0f}));
    EXPECT_EQ(host.get(*r.block, kValue).toFloat(), 3.0f);

    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_EQ(bag.find(QStringLiteral("Шаг инкрементирования"))->toFloat(), 0.5f);
    EXPECT_FALSE(bag.contains(QStringLiteral("Текущее значение")));
    auto& other = host.create(QStringLiteral("Kuv.Increment.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kStep).toFloat(), 0.5f);
    // The bag has no current value, so the loaded block counts from 0 while its step is the saved
    // 0.5 and not the default 1.
    EXPECT_EQ(host.get(other, kValue).toFloat(), 0.0f);
    QString name, doc;
    other.dispatch()->GetTypeInfo()->GetDocumentation(kStep, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Шаг инкрементирования"));
}

TEST_F(SingleInput, AccumulatorsAnswerNoPull) {
    for (auto [progId, output] : {std::pair{"Kuv.DeltaMeter.1", 2}, std::pair{"Kuv.Integrator.1", 3},
                                  std::pair{"Kuv.Increment.1", 3}}) {
        Rig r = rig(QString::fromLatin1(progId), output);
        // The block is fed first so that it has something it could answer with; the clear then
        // drops what these inputs sent, and anything left after the pull would be an answer to it.
        host.sendFloat(*r.block, 1, 3);
        host.sendLong(*r.block, 2, 1);
        r.sink->clear();
        pull(r);
        EXPECT_TRUE(r.sink->received.empty()) << progId;
    }
    // Difference and integrator persist nothing of their own; the difference has version 0x30000.
    for (auto [progId, version] : {std::pair{"Kuv.DeltaMeter.1", 0x30000}, std::pair{"Kuv.Integrator.1", 0x10000}}) {
        auto& b = host.create(QString::fromLatin1(progId));
        PropertyBag bag;
        ASSERT_EQ(persist(b)->Save(bag), S_OK);
        EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), version) << progId;
    }
}
