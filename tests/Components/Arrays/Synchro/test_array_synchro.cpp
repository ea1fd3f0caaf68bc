// The array synchronisation through the test host: pulse widths, edge
// durations and edge counts of known signals, the choices and their names,
// re-analysis on a property change while running, and the bad inputs.
#include <component_rig.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Feeds known signals to the synchronisation block and checks the pulse widths, edge durations or
// edge counts it sends as single floats. A test makes a block through the fixture, which sets
// direction, quantity, level and width before the first array, then sends samples on contact 1 and
// reads the probe's record. The block keeps a copy of the last array. While the project runs, a
// property change analyses that copy again; outside a run a change alone sends nothing, so tests
// can set properties freely and then send.
const QString kSynchro = QStringLiteral("Kuv.ArrayAnalyzerCtrlSynchro.1");
// Property ids, which must equal those the block uses. The test of the names looks up the level
// and the method by name and compares the ids with these.
enum SynchroId : DISPID { SynchroType = 1, SynchroLevel = 2, SynchroWidth = 3, SynchroMethod = 4 };
// These texts are both the values set and the values read back, so they must match the block's own
// spelling exactly.
const QString kRising = QStringLiteral("По нарастающему фронту");
const QString kFalling = QStringLiteral("По ниспадающему фронту");
const QString kWidth = QStringLiteral("Ширина импульса");
const QString kDuration = QStringLiteral("Длительность фронта");
const QString kCount = QStringLiteral("Количество фронтов");

// Each test gets its own host, stopped until the test calls start, and with value events off until
// they are switched on for a block.
class ArraySynchro : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvArrayAnalyzerSynchro")); }
    Rig synchro(const QString& direction, const QString& quantity, float level, float width) {
        // Connects the block's output contact 2 to probe contact 2. The four puts that follow send
        // nothing, as no array has come yet and the host is not running.
        Rig r = makeRig(host, kSynchro, 2, 2);
        host.put(*r.block, SynchroType, Variant(direction));
        host.put(*r.block, SynchroMethod, Variant(quantity));
        host.put(*r.block, SynchroLevel, Variant(level));
        host.put(*r.block, SynchroWidth, Variant(width));
        return r;
    }
    static std::int32_t send(const Rig& r, const std::vector<float>& v) {
        return sendArray(*r.block, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    TestHost host;
};

} // namespace

TEST_F(ArraySynchro, QuantitiesOfKnownSignals) {
    const std::vector<float> train = {0, 0, 1, 1, 1, 0, 0, 1, 0};
    const std::vector<float> ramp = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f};
    std::vector<float> ramps;   // rises over 4, 7 and 3 samples
    // Each round adds five zeros, r - 1 steps between and five ones, so the distance from the last
    // 0 to the first 1 is r samples. For r = 4 that is index 4 to index 8.
    for (int r : {4, 7, 3}) {
        for (int i = 0; i < 5; ++i) ramps.push_back(0);
        for (int i = 1; i < r; ++i) ramps.push_back(float(i) / float(r));
        for (int i = 0; i < 5; ++i) ramps.push_back(1);
    }
    // Closes the last pulse; without a sample after the ones it would have no falling edge.
    ramps.push_back(0);
    // Holds references, so the signals and the direction and quantity texts must outlive the
    // table. Build a signal fully before the loop reads it.
    struct Case {
        const std::vector<float>& p;
        const QString& direction;
        const QString& quantity;
        float level, width;
        std::vector<float> sent;
    };
    const std::vector<float> low(6, -1.0f);
    // In train the high pulses run from index 2 to 5 and from 7 to 8, so the rising width is the
    // larger, 3. The falling width is the low stretch from 5 to 7. Without edges a count is still
    // sent, as 0, but a width is not sent at all. In ramp the rise goes from index 0 to 5.
    // Durations come as one float per edge, in signal order.
    const Case cases[] = {
        {train, kRising, kWidth, 0.5f, 0.2f, {3}},
        {train, kFalling, kWidth, 0.5f, 0.2f, {2}},
        {train, kRising, kCount, 0.5f, 0.2f, {2}},
        {train, kFalling, kCount, 0.5f, 0.2f, {2}},
        {low, kRising, kCount, 0.5f, 0.2f, {0}},
        {low, kRising, kWidth, 0.5f, 0.2f, {}},
        {ramp, kRising, kDuration, 0.5f, 0, {5}},
        {ramps, kRising, kDuration, 0.5f, 0, {4, 7, 3}},
        {ramps, kFalling, kDuration, 0.5f, 0, {2, 2}},   // the falls are steps; the last one has no sample after it
        {ramps, kRising, kWidth, 0.5f, 0, {8}},   // the widest pulse: from index 21 to 29
    };
    for (const Case& c : cases) {
        Rig r = synchro(c.direction, c.quantity, c.level, c.width);
        EXPECT_EQ(host.get(*r.block, SynchroType).toString(), c.direction);
        EXPECT_EQ(host.get(*r.block, SynchroMethod).toString(), c.quantity);
        send(r, c.p);
        // Compares the whole record, so an extra value fails as much as a missing one. The empty
        // list is the case where nothing may be sent.
        EXPECT_EQ(floatsOf(*r.sink), c.sent) << c.quantity.toStdString() << " " << c.direction.toStdString();
        for (const Received& got : r.sink->received) {
            EXPECT_EQ(got.type, VT_KUV_FLOAT);
            EXPECT_EQ(got.text, helpOf(host, *r.block));
        }
    }
}

TEST_F(ArraySynchro, ChangesWhileRunningAnalyseTheKeptArrayAgain) {
    Rig r = synchro(kRising, kCount, 0.5f, 0.2f);
    host.valueEvents(*r.block, true);
    std::vector<float> signal = {0, 0, 1, 1, 1, 0, 0, 1, 0};
    send(r, signal);
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{2}));
    // One notice, for the input array; the result is a single float and raises no array event.
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).size(), 1u);
    signal.assign(signal.size(), 5.0f);   // the sender's buffer changes; the kept copy does not
    host.put(*r.block, SynchroLevel, Variant(2.0f));
    EXPECT_EQ(floatsOf(*r.sink).size(), 1u) << "not analysed again outside a run";
    // The kept array survives the switch to run mode.
    host.start();
    host.put(*r.block, SynchroLevel, Variant(0.8f));
    // Level 0.8 still gives two rises in the original samples. The overwritten buffer is constant
    // at 5 and has none, so this also proves the copy.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{2, 2}));
    // Each of these three puts sends one result, and each happens to be 2: the rising count, the
    // falling count and the falling width from index 5 to 7. Hence five values in all.
    host.put(*r.block, SynchroWidth, Variant(0.0f));
    host.put(*r.block, SynchroType, Variant(kFalling));
    host.put(*r.block, SynchroMethod, Variant(kWidth));
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{2, 2, 2, 2, 2}));
    host.put(*r.block, SynchroLevel, Variant(3.0f));
    EXPECT_EQ(floatsOf(*r.sink).size(), 5u) << "no pulse: nothing sent";
    host.put(*r.block, SynchroMethod, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(*r.block, SynchroMethod).toString(), kWidth);
    // Here an unknown text visibly changes the setting: the direction was falling and reads back
    // as rising. For the quantity above, the text read back is the one already set.
    host.put(*r.block, SynchroType, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(*r.block, SynchroType).toString(), kRising);
}

TEST_F(ArraySynchro, BadInputsAndLongSignals) {
    Rig r = synchro(kRising, kCount, 0.5f, 0.2f);
    const float one[] = {1};
    sendArray(*r.block, 1, nullptr, 5, ARRAY_FLOAT);
    sendArray(*r.block, 1, one, 0, ARRAY_FLOAT);
    sendArray(*r.block, 1, one, -1, ARRAY_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    sendArray(*r.block, 1, one, 1, ARRAY_FLOAT);
    // A signal that starts above the level has not crossed it, so the count is 0. It is still
    // sent, which tells a valid single sample from the bad arrays before it.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{0}));
    // A long noisy signal with many edges: every edge duration at once, within the bounded count.
    std::vector<float> noise(std::size_t(KUV_MAX_ARRAY) + 50);
    // Even samples lie below the level and odd ones above, so each odd index is a rise. Below
    // KUV_MAX_ARRAY that makes KUV_MAX_ARRAY / 2; the 50 samples past the limit would add 25 more
    // if they were read.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = (i % 2) ? 0.6f : 0.4f;
    // The only 0 and the only 1 within the limit sit at its two ends, so the first rise is
    // measured over the whole signal, KUV_MAX_ARRAY - 1 samples.
    noise[0] = 0;
    noise[KUV_MAX_ARRAY - 1] = 1;
    r.sink->clear();
    host.put(*r.block, SynchroWidth, Variant(0.0f));
    host.put(*r.block, SynchroMethod, Variant(kCount));
    send(r, noise);
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{float(KUV_MAX_ARRAY / 2)}));
    r.sink->clear();
    host.put(*r.block, SynchroMethod, Variant(kDuration));
    send(r, noise);
    ASSERT_EQ(r.sink->received.size(), std::size_t(KUV_MAX_ARRAY / 2 - 1)) << "the last rise has no sample after it";
    EXPECT_EQ(r.sink->received.front().asFloat(), float(KUV_MAX_ARRAY - 1)) << "from 0 to the one sample at 1";
}

TEST_F(ArraySynchro, NamesPersistenceAndContacts) {
    TestHost::Component& c = host.create(kSynchro, false);
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    QStringList names;
    for (const VarDesc& v : ti->vars) names << v.name;
    // The type info lists these shorter names, while the lookups below resolve the longer
    // SynchroLevel and SynchroMethod. Both spellings have to keep working.
    for (const char* n : {"SynchroType", "SynchroLev", "SynchroWid", "SynchroMeth"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
    DISPID id = 0;
    ASSERT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("SynchroLevel"), &id), S_OK);
    EXPECT_EQ(id, SynchroLevel);
    ASSERT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("SynchroMethod"), &id), S_OK);
    EXPECT_EQ(id, SynchroMethod);

    // 1.25 and 0.5 are exact in binary, so they can be compared for equality after saving and
    // loading.
    host.put(c, SynchroLevel, Variant(1.25f));
    host.put(c, SynchroWidth, Variant(0.5f));
    host.put(c, SynchroType, Variant(kFalling));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Порог синхронизации"))->toFloat(), 1.25f);
    EXPECT_EQ(bag.find(QStringLiteral("Ширина порога синхронизации"))->toFloat(), 0.5f);
    auto& other = host.create(kSynchro);
    // The level comes back from the bag, but the falling direction set on the first block does
    // not: the second keeps its default.
    persist(other)->Load(bag);
    EXPECT_EQ(host.get(other, SynchroLevel).toFloat(), 1.25f);
    EXPECT_EQ(host.get(other, SynchroType).toString(), kRising) << "the codes are the host's to restore";

    // Contacts are numbered from 1: the array input, the result output and a control input.
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("{ Y }"));
    EXPECT_TRUE(pins.at(1).flag1);
    EXPECT_FALSE(pins.at(1).flag2);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Число(Yn)"));
    EXPECT_EQ(pins.at(2).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
    EXPECT_EQ(helpOf(host, c), QStringLiteral("Синхронизация массива_1"));
}
