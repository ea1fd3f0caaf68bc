// The maximum/minimum block through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the maximum/minimum block through the test host and checks what its output contact sends
// and what its properties read back. The fixture registers the module, creates a block, attaches a
// probe to output contact 1, sets the properties and only then starts the run, because the input
// count and both modes are refused while running. Values then go in on contacts 2 and up, and the
// probe collects the results. Other tests inspect the contacts announced to the host, the bounds
// of the setters and the property bag, partly on blocks created without the fixture's rig.
enum { NUMBER_INPUT = 1, MIN_MAX = 2, BUFFER_MAX = 3, MODE = 4 };

const QString kMax = QStringLiteral("Максимальное");
const QString kMin = QStringLiteral("Минимальное");
const QString kSync = QStringLiteral("Синхронный");
const QString kAsync = QStringLiteral("Асинхронный");

class MinMax : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvMinMax")); }
    // The properties are put before start() because a running block keeps its count and modes.
    // Each call points sink at a new probe, so after a second rig() in one test outputs() reads
    // the second block.
    TestHost::Component& rig(const QString& mode, const QString& kind = kMax, std::int32_t inputs = 3) {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.KuvMinMax.1"));
        sink = withProbe(host, c, {{1, 2}}).sink;
        host.put(c, MODE, Variant(mode));
        host.put(c, MIN_MAX, Variant(kind));
        host.put(c, NUMBER_INPUT, Variant(inputs));
        host.start();
        return c;
    }
    std::vector<float> outputs() const { return floatsOf(*sink); }
    TestHost host;
    // Null until rig() has run; tests that create their block directly must not call outputs().
    Probe* sink = nullptr;
};

} // namespace

TEST_F(MinMax, RegistersWithItsIdentityAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.KuvMinMax.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Максимальное/минимальное значение"));
    auto& c = host.create(QStringLiteral("Kuv.KuvMinMax.1"), false);
    // Contacts are keyed by number from 1: the output, then the three default inputs as 2 to 4.
    // Input contact n sits at height (n - 1) / (inputs + 1), so contact 3 is at 2/4 and contact 4
    // at 3/4.
    const auto& contacts = host.contacts[std::int32_t(c.wnd)];
    ASSERT_EQ(contacts.size(), 4u) << "no property-manager contact";
    EXPECT_EQ(contacts.at(1).name, QStringLiteral("Выход"));
    EXPECT_EQ(contacts.at(1).kind, CONTACT_OUTPUT);
    EXPECT_EQ(contacts.at(3).name, QStringLiteral("Вход"));
    EXPECT_EQ(contacts.at(3).y, 0.5f);
    EXPECT_EQ(contacts.at(4).y, 0.75f);
    EXPECT_EQ(host.get(c, NUMBER_INPUT).toInt(), 3);
    EXPECT_EQ(host.get(c, MIN_MAX).toString(), kMax);
    EXPECT_EQ(host.get(c, MODE).toString(), kSync);
    EXPECT_EQ(host.get(c, BUFFER_MAX).toInt(), 10);
    QString name, doc;
    c.dispatch()->GetTypeInfo()->GetDocumentation(MODE, &name, &doc);
    // The choices follow the colon, separated by semicolons, in the same wording that the property
    // returns.
    EXPECT_EQ(doc, QStringLiteral("Режим работы:Синхронный;Асинхронный;"));
}

TEST_F(MinMax, AsynchronousUsesTheLatestValueOfEveryInput) {
    auto& c = rig(kAsync);
    host.sendFloat(c, 2, -5);
    EXPECT_EQ(outputs(), (std::vector<float>{0})) << "inputs without a value count as 0";
    host.sendFloat(c, 3, -2);
    host.sendFloat(c, 4, -1);
    host.sendFloat(c, 2, -3);
    // Each float gives one result: max(-5, 0, 0) = 0, max(-5, -2, 0) = 0, max(-5, -2, -1) = -1,
    // max(-3, -2, -1) = -1.
    EXPECT_EQ(outputs(), (std::vector<float>{0, 0, -1, -1}));
    host.sendFloat(c, 4, -7);
    EXPECT_EQ(outputs().back(), -2.0f);
    EXPECT_EQ(sink->last()->text, host.get(c, DISPID_KUV_HELPSTRING).toString());

    // The values stay across runs; the minimum over them.
    host.stop();
    host.put(c, MIN_MAX, Variant(kMin));
    host.start();
    host.sendFloat(c, 3, 4);
    // The stored -3 and -7 join the new 4, and the minimum is -7. Had the stop cleared them, the
    // other inputs would count as 0 and the result would be 0.
    EXPECT_EQ(outputs().back(), -7.0f);
}

TEST_F(MinMax, SynchronousComparesTheOldestQueuedValues) {
    auto& c = rig(kSync, kMax, 2);
    for (float v : {1.0f, 2.0f, 3.0f}) host.sendFloat(c, 2, v);
    EXPECT_TRUE(sink->received.empty());
    host.sendFloat(c, 3, 10);
    host.sendFloat(c, 3, 0);
    // A result needs a queued value on both inputs and uses up one from each: max(1, 10) = 10,
    // then max(2, 0) = 2.
    EXPECT_EQ(outputs(), (std::vector<float>{10, 2}));
    host.sendFloat(c, 3, 5);
    host.sendFloat(c, 3, 6);
    EXPECT_EQ(outputs(), (std::vector<float>{10, 2, 5})) << "input 1 has run dry";

    // Queues keep at most BuffersSizeMax values: the oldest go.
    auto& m = rig(kSync, kMin, 2);
    // With the default limit of 10, twelve values leave 3 to 12 queued. The 100 on the other input
    // is large enough for the queued value to win the minimum.
    for (int i = 1; i <= 12; ++i) host.sendFloat(m, 2, float(i));
    host.sendFloat(m, 3, 100);
    EXPECT_EQ(sink->last()->asFloat(), 3.0f) << "1 and 2 were dropped";
}

TEST_F(MinMax, OnlyFloatsWhileRunning) {
    // Asynchronous mode answers a single accepted float, so an empty probe proves that the value
    // was refused and not merely queued.
    auto& c = rig(kAsync);
    host.sendLong(c, 2, 5);
    EXPECT_TRUE(sink->received.empty()) << "an integer is ignored";
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(2), QString(),
               floatBits(5), std::int32_t(VT_KUV_FLOAT_BAD));
    EXPECT_TRUE(sink->received.empty());
    // Contact 1 is the output, and with three inputs the last contact is 4, so 9 is out of range.
    host.sendFloat(c, 1, 5);
    host.sendFloat(c, 9, 5);
    EXPECT_TRUE(sink->received.empty()) << "no such inputs";
    host.stop();
    host.sendFloat(c, 2, 5);
    EXPECT_TRUE(sink->received.empty());
}

TEST_F(MinMax, SettersAndTheirBounds) {
    auto& c = host.create(QStringLiteral("Kuv.KuvMinMax.1"));
    struct Case { std::int32_t set, got; };
    // The buffer limit is clamped to 10 to 100.
    for (Case k : {Case{5, 10}, Case{500, 100}, Case{42, 42}}) {
        host.put(c, BUFFER_MAX, Variant(k.set));
        EXPECT_EQ(host.get(c, BUFFER_MAX).toInt(), k.got);
    }
    // The count is clamped to 2 to 99; 99 inputs and the output make 100 contacts.
    for (Case k : {Case{1, 2}, Case{-4, 2}, Case{7, 7}, Case{500, 99}, Case{100, 99}, Case{99, 99}}) {
        host.put(c, NUMBER_INPUT, Variant(k.set));
        EXPECT_EQ(host.get(c, NUMBER_INPUT).toInt(), k.got) << k.set;
    }
    // Text that matches neither choice selects the minimum.
    host.put(c, MIN_MAX, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(c, MIN_MAX).toString(), kMin);
    host.put(c, MODE, Variant(kAsync));
    EXPECT_EQ(host.get(c, MODE).toString(), kAsync);
    // While the project runs, the count and the modes stay.
    host.start();
    // Cleared after the start, so that a 1 read later must come from the refused puts below.
    host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    host.put(c, NUMBER_INPUT, Variant(std::int32_t(3)));
    host.put(c, MIN_MAX, Variant(kMax));
    host.put(c, MODE, Variant(kSync));
    EXPECT_EQ(host.get(c, NUMBER_INPUT).toInt(), 99);
    EXPECT_EQ(host.get(c, MIN_MAX).toString(), kMin);
    EXPECT_EQ(host.get(c, MODE).toString(), kAsync);
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 1) << "a refused setter marks modified too";
}

TEST_F(MinMax, TheLargestInputCountHasAQueueForEveryInput) {
    // Every input has its queue, and the contacts stay within the host's 1 to 100.
    auto& c = rig(kSync, kMax, 1000);
    ASSERT_EQ(host.get(c, NUMBER_INPUT).toInt(), 99);
    // One value per input completes a single set, hence one result, and the maximum is the highest
    // contact number, 100.
    for (std::int32_t pin = 2; pin <= 100; ++pin) host.sendFloat(c, pin, float(pin));
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_EQ(sink->last()->asFloat(), 100.0f);
    host.sendFloat(c, 101, 1000);
    EXPECT_EQ(sink->received.size(), 1u);
    auto& d = host.create(QStringLiteral("Kuv.KuvMinMax.1"), false);
    host.put(d, NUMBER_INPUT, Variant(std::int32_t(300)));
    EXPECT_EQ(host.contacts[std::int32_t(d.wnd)].rbegin()->first, 100);
}

TEST_F(MinMax, ChangingTheCountRebuildsAndAnnouncesTheContacts) {
    auto& c = host.create(QStringLiteral("Kuv.KuvMinMax.1"), false);
    host.put(c, NUMBER_INPUT, Variant(std::int32_t(5)));
    const std::int32_t ident = std::int32_t(c.wnd);
    ASSERT_EQ(host.contacts[ident].size(), 6u);
    EXPECT_EQ(host.contacts[ident].at(6).y, 5.0f / 6.0f);
    // Drops the events of creation and of the change to five inputs, leaving those of the
    // reduction to three.
    host.clearEvents();
    host.put(c, NUMBER_INPUT, Variant(std::int32_t(3)));
    std::vector<std::int32_t> numbers;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &c))
        numbers.push_back(e->args[1].toInt());
    // Empty announcements for 2 to 6, then the four contacts there are.
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 1, 2, 3, 4}));
    // The host's record of contact 6 stays with an empty name, so the size of the map would not
    // show the reduction.
    EXPECT_TRUE(host.contacts[ident].at(6).name.isEmpty());
    EXPECT_EQ(host.contacts[ident].at(4).name, QStringLiteral("Вход"));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, &c).size(), 1u);
}

TEST_F(MinMax, TheInputCountIsPersistedUnderItsRussianName) {
    auto& c = host.create(QStringLiteral("Kuv.KuvMinMax.1"));
    auto* persist = dynamic_cast<IPersistPropertyBag*>(c.dispatch());
    ASSERT_NE(persist, nullptr);
    host.put(c, NUMBER_INPUT, Variant(std::int32_t(6)));
    host.put(c, BUFFER_MAX, Variant(std::int32_t(50)));
    PropertyBag bag;
    ASSERT_EQ(persist->Save(bag), S_OK);
    ASSERT_TRUE(bag.contains(QStringLiteral("Количество входов")));
    EXPECT_EQ(bag.find(QStringLiteral("Количество входов"))->toInt(), 6);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);

    auto& other = host.create(QStringLiteral("Kuv.KuvMinMax.1"), false);
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(other.dispatch())->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, NUMBER_INPUT).toInt(), 6);
    EXPECT_EQ(host.get(other, BUFFER_MAX).toInt(), 10) << "not persisted";
    EXPECT_EQ(host.contacts[std::int32_t(other.wnd)].size(), 7u) << "the loaded count has its contacts";

    // A stored count beyond the bounds is taken within them; an old version leaves it.
    PropertyBag big = bag;
    big.set(QStringLiteral("Количество входов"), Variant(std::int32_t(100000)));
    dynamic_cast<IPersistPropertyBag*>(other.dispatch())->Load(big);
    EXPECT_EQ(host.get(other, NUMBER_INPUT).toInt(), 99);
    PropertyBag old = bag;
    // One below the saved version 0x10000: the bag's count of 6 is not taken and the 99 from the
    // previous load remains.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    dynamic_cast<IPersistPropertyBag*>(other.dispatch())->Load(old);
    EXPECT_EQ(host.get(other, NUMBER_INPUT).toInt(), 99);
    // InitNew brings back the default count, whatever was loaded before.
    dynamic_cast<IPersistPropertyBag*>(other.dispatch())->InitNew();
    EXPECT_EQ(host.get(other, NUMBER_INPUT).toInt(), 3);
}
