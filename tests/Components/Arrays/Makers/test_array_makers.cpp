// The two-array combiner and the octave series through the test host: known
// arrays in, known arrays out (numpy vectors), reactions, the choice property,
// the kept copies, the limits of the output buffer and the bad inputs.
#include "../ArrayMath/vectors.h"
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kuv;
using namespace kuv::test;

namespace {

// Sends known arrays or pulses into two array-making blocks and compares what a probe receives on
// contact 8. `poly` creates a combiner set to one operation, `send` feeds its contacts 1 and 2,
// and `arrays` lists the results in order. The octave tests build their rigs directly and trigger
// a series with a pulse on contact 1. Most tests need no run, because both blocks answer outside
// one; starting or stopping a run makes the combiner forget its inputs.
const QString kPoly = QStringLiteral("Kuv.ArrayMakerPoly.1");
const QString kOctave = QStringLiteral("Kuv.OctaveArray.1");

// The first three are properties, used with `put` and `get`; the last two are methods, used
// through `host.call`.
enum PolyId : DISPID { FirstReaction = 1, SecondReaction = 2, FormType = 3, GetArraySize = 4, GetValueFromIndex = 5 };

// The position in this list is the operation's number: `poly` indexes it, and the same number is
// what the block saves, for example 11 for the last entry.
const char* const kOperations[] = {
    "Объединение", "Поэлементное сложение", "Поэлементное вычитание", "Поэлементное умножение",
    "Поэлементное деление", "Взаимная корреляция", "Поэлементное среднее", "Выборка по индексам",
    "Поэлементный максимум", "Поэлементный минимум", "Поэлементный максимум (абс. знач.)",
    "Поэлементный минимум (абс. знач.)"};

class ArrayMakers : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayMakerPoly"));
        registerComponentModule(QStringLiteral("KuvOctaveArray"));
    }
    // A combiner whose output goes to probe contact 8.
    Rig poly(int operation) {
        Rig r = makeRig(host, kPoly, 3, 8);
        // The operation is chosen by its text, as a user's choice would be. The host is not
        // started here.
        host.put(*r.block, FormType, Variant(QString::fromUtf8(kOperations[operation])));
        return r;
    }
    std::int32_t send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        return sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // The arrays the probe got on contact 8, in order.
    static std::vector<std::vector<float>> arrays(const Rig& r) {
        // The results are copied out, so they stay valid for comparison after the probe receives
        // more arrays.
        std::vector<std::vector<float>> out;
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA2 && got.pin == 8) out.push_back(got.floats);
        return out;
    }
    TestHost host;
};

} // namespace

// ---- two-array combiner -------------------------------------------------------------------------------

TEST_F(ArrayMakers, CombinerContactsAndCaption) {
    TestHost::Component& block = host.create(kPoly, false);
    const auto& pins = announced(host, block);
    ASSERT_EQ(pins.size(), 4u);
    struct Pin { std::int32_t number; const char* name; const char* description; std::int32_t kind, type; bool f1, f2; };
    const Pin want[] = {{1, "{ Y1 }", "Массив 1", CONTACT_INPUT, IN_PARRAY, false, false},
                        {2, "{ Y2 }", "Массив 2", CONTACT_INPUT, IN_PARRAY, false, false},
                        {3, "F{ Y1;Y2 }", "Сформированный массив", CONTACT_OUTPUT, OUT_PARRAY, true, true}};
    // The three data contacts share the same value kind; contact 4, checked after the loop, is the
    // managing input and stands apart.
    for (const Pin& p : want) {
        const AnnouncedContact& c = pins.at(p.number);
        EXPECT_EQ(c.name, QString::fromUtf8(p.name));
        EXPECT_EQ(c.description, QString::fromUtf8(p.description));
        EXPECT_EQ(c.kind, p.kind);
        EXPECT_EQ(c.contactType, p.type);
        EXPECT_EQ(c.valueKind, ARRAY_FLOAT);
        EXPECT_EQ(c.flag1, p.f1);
        EXPECT_EQ(c.flag2, p.f2);
    }
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(helpOf(host, block), QStringLiteral("Формировщик массивов (массив-массив)_1"));
}

// Runs all twelve operations against vectors computed beforehand. Only the correlation is given a
// tolerance; the other results must match with a tolerance of 0.
TEST_F(ArrayMakers, CombinerOperationsMatchNumpy) {
    namespace v = vectors::combine;
    struct Case {
        int op;
        // References to the vectors in the shared header, which live for the whole program, so the
        // table copies nothing.
        const std::vector<float>& x;
        const std::vector<float>& y;
        const std::vector<float>& want;
        double tolerance;
    };
    const Case cases[] = {
        {0, v::x, v::y, v::concat, 0},           {1, v::x, v::y, v::sum, 0},
        {2, v::x, v::y, v::difference, 0},       {3, v::x, v::y, v::product, 0},
        {4, v::x, v::y, v::quotient, 0},         {5, v::corrX, v::corrY, v::correlation, 1e-6},
        {6, v::x, v::y, v::mean, 0},             {7, v::selectFrom, v::selectBy, v::selection, 0},
        {8, v::x, v::y, v::maximum, 0},          {9, v::x, v::y, v::minimum, 0},
        {10, v::x, v::y, v::absMaximum, 0},      {11, v::x, v::y, v::absMinimum, 0},
    };
    for (const Case& c : cases) {
        Rig r = poly(c.op);
        host.valueEvents(*r.block, true);
        send(r, 1, c.x);
        // The join already answers to the first array alone. Dropping those events leaves just the
        // notice caused by the second array, which is why exactly one is expected.
        host.clearEvents();
        send(r, 2, c.y);
        const Received* got = r.sink->last(8);
        ASSERT_NE(got, nullptr) << kOperations[c.op];
        EXPECT_TRUE(near(got->floats, c.want, c.tolerance)) << kOperations[c.op];
        EXPECT_EQ(got->text, helpOf(host, *r.block));
        EXPECT_EQ(host.get(*r.block, FormType).toString(), QString::fromUtf8(kOperations[c.op]));
        // The inputs give no notice; the output does, with its count.
        const auto notices = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.back()->args[1].toInt(), 3);
        EXPECT_EQ(notices.back()->args[2].toInt(), std::int32_t(c.want.size()));
        Variant size;
        host.call(*r.block, GetArraySize, {}, &size);
        EXPECT_EQ(size.toInt(), std::int32_t(c.want.size()));
        Variant first;
        // Indexes count from 1, so index 1 reads the first element.
        host.call(*r.block, GetValueFromIndex, {Variant(std::int32_t(1))}, &first);
        EXPECT_EQ(first.toDouble(), double(c.want[0])) << kOperations[c.op];
    }
}

// Covers unequal lengths. Difference stops at the shorter array: {5, 6, 7} minus {1, 1} is {4, 5}.
// Sum, product, mean, maximum and minimum go on to the end of the longer one and take its
// remaining elements unchanged, so the mean of {2, 4, 6} and {4} is {3, 4, 6}.
TEST_F(ArrayMakers, CombinerSmallCases) {
    // The correlation of two arrays of n elements has 2n values, with lag 0 at index n. For {1, 2}
    // with itself that is 1 * 1 + 2 * 2 = 5 at index 2, 1 * 2 = 2 on both sides, and 0 at index 0,
    // where nothing overlaps.
    struct Case {
        int op;
        std::vector<float> x, y, want;
    };
    // The selection reads the first array at the indexes, counted from 0, in the second: 2 gives
    // 30, 5 and -1 lie outside and give 0, and 1.9 is cut to 1 and gives 20. The absolute maximum
    // compares sizes but keeps the sign: -3 beats 1, and in the tie of -5 and 5 the second array's
    // value is taken.
    const Case cases[] = {
        {0, {1, 2}, {3}, {1, 2, 3}},
        {2, {5, 6, 7}, {1, 1}, {4, 5}},
        {4, {1, 2}, {4, 4}, {0.25f, 0.5f}},
        {5, {1, 2}, {1, 2}, {0, 2, 5, 2}},
        {7, {10, 20, 30}, {2, 0, 5, -1, 1.9f}, {30, 10, 0, 0, 20}},
        {8, {1, 7}, {3, 2, 9}, {3, 7, 9}},
        {9, {1, 7}, {3, 2, 9}, {1, 2, 9}},
        {10, {1, -5}, {-3, 5}, {-3, 5}},
        // Sum, product and mean of unequal lengths: the longer array's elements beyond the shorter.
        {1, {1, 2, 3}, {10}, {11, 2, 3}},
        {3, {2}, {3, 4}, {6, 4}},
        {6, {2, 4, 6}, {4}, {3, 4, 6}},
    };
    for (const Case& c : cases) {
        Rig r = poly(c.op);
        send(r, 1, c.x);
        send(r, 2, c.y);
        ASSERT_NE(r.sink->last(8), nullptr) << kOperations[c.op];
        EXPECT_EQ(r.sink->last(8)->floats, c.want) << kOperations[c.op];
    }
    // A single array joined alone arrives unchanged.
    Rig one = poly(0);
    send(one, 1, {1, 2});
    ASSERT_NE(one.sink->last(8), nullptr);
    EXPECT_EQ(one.sink->last(8)->floats, (std::vector<float>{1, 2}));
}

TEST_F(ArrayMakers, CombinerReactionsAndSizeBeforeTheFirstResult) {
    Rig r = poly(1);
    Variant size, value;
    host.call(*r.block, GetArraySize, {}, &size);
    // Until a result exists the block reports a size of 100 with elements of 0, so the size alone
    // does not tell that something was computed.
    EXPECT_EQ(size.toInt(), 100);
    host.call(*r.block, GetValueFromIndex, {Variant(std::int32_t(5))}, &value);
    EXPECT_EQ(value.toDouble(), 0.0);
    // Index 0 lies below the first element and reads as 0, like an index past the end.
    host.call(*r.block, GetValueFromIndex, {Variant(std::int32_t(0))}, &value);
    EXPECT_EQ(value.toDouble(), 0.0);

    // Switching a reaction off stops the sending, not the storing: {1, 2} stays in the block and
    // is added as soon as {10, 20} arrives on contact 2.
    host.put(*r.block, FirstReaction, Variant(false));
    EXPECT_EQ(host.get(*r.block, FirstReaction).boolVal(), VARIANT_FALSE);
    send(r, 1, {1, 2});
    EXPECT_TRUE(arrays(r).empty()) << "kept only";
    send(r, 2, {10, 20});
    ASSERT_EQ(arrays(r).size(), 1u);
    EXPECT_EQ(arrays(r).back(), (std::vector<float>{11, 22}));
    host.put(*r.block, SecondReaction, Variant(false));
    send(r, 2, {1, 1});
    EXPECT_EQ(arrays(r).size(), 1u);
    host.put(*r.block, FirstReaction, Variant(true));
    // The result 5 + 1 = 6 shows that {1, 1}, received while the second reaction was off, had
    // replaced {10, 20}.
    send(r, 1, {5, 5});
    ASSERT_EQ(arrays(r).size(), 2u);
    EXPECT_EQ(arrays(r).back(), (std::vector<float>{6, 6}));
    host.call(*r.block, GetValueFromIndex, {Variant(std::int32_t(2))}, &value);
    EXPECT_EQ(value.toDouble(), 6.0);
    host.call(*r.block, GetValueFromIndex, {Variant(std::int32_t(3))}, &value);
    EXPECT_EQ(value.toDouble(), 0.0) << "beyond the result";
}

TEST_F(ArrayMakers, CombinerChoiceTextAndPersistence) {
    Rig r = poly(0);
    host.put(*r.block, FormType, Variant(QStringLiteral("Поэлементный минимум (абс. знач.)")));
    EXPECT_EQ(host.get(*r.block, FormType).toString(), QStringLiteral("Поэлементный минимум (абс. знач.)"));
    host.put(*r.block, SecondReaction, Variant(false));
    PropertyBag bag;
    persist(*r.block)->Save(bag);
    ASSERT_TRUE(bag.contains(QStringLiteral("Способ формировки")));
    // The number saved is the position in `kOperations`, so reordering that list would change the
    // meaning of stored values.
    EXPECT_EQ(bag.find(QStringLiteral("Способ формировки"))->toInt(), 11);
    EXPECT_NE(bag.find(QStringLiteral("Реакция на изменение входа 1"))->boolVal(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на изменение входа 2"))->boolVal(), 0);

    // Starts with the join and both reactions as created, so the loaded operation and the
    // switched-off reaction must come from the bag.
    Rig other = poly(0);
    persist(*other.block)->Load(bag);
    EXPECT_EQ(host.get(*other.block, FormType).toString(), QStringLiteral("Поэлементный минимум (абс. знач.)"));
    EXPECT_EQ(host.get(*other.block, SecondReaction).boolVal(), VARIANT_FALSE);

    // A text outside the list selects operation 0, the join, instead of keeping the operation set
    // before.
    host.put(*r.block, FormType, Variant(QStringLiteral("abc")));
    EXPECT_EQ(host.get(*r.block, FormType).toString(), QStringLiteral("Объединение"));
    // A stored value outside the list reads as the concatenation.
    bag.set(QStringLiteral("Способ формировки"), Variant(std::int32_t(40)));
    persist(*other.block)->Load(bag);
    EXPECT_EQ(host.get(*other.block, FormType).toString(), QStringLiteral("Объединение"));
}

TEST_F(ArrayMakers, CombinerKeepsCopiesAndForgetsThemAtRunModeChanges) {
    Rig r = poly(1);
    std::vector<float> sender = {1, 2, 3};
    send(r, 1, sender);
    sender = {100, 200, 300};   // the sender's buffer changes after its call
    send(r, 2, {10, 10, 10});
    ASSERT_EQ(arrays(r).size(), 1u);
    EXPECT_EQ(arrays(r).back(), (std::vector<float>{11, 12, 13}));
    // The result is the block's own buffer, not an input's.
    EXPECT_NE(r.sink->last(8)->address.as<const float>(), sender.data());

    host.start();
    // The sum needs both arrays. With array 1 forgotten, the new array 2 is only stored, and it
    // takes part when array 1 comes again: 2 + 1 = 3.
    send(r, 2, {1, 1, 1});
    EXPECT_EQ(arrays(r).size(), 1u) << "array 1 went at the start";
    send(r, 1, {2, 2, 2});
    ASSERT_EQ(arrays(r).size(), 2u);
    EXPECT_EQ(arrays(r).back(), (std::vector<float>{3, 3, 3}));
    host.stop();
    send(r, 1, {2, 2, 2});
    EXPECT_EQ(arrays(r).size(), 2u) << "array 2 went at the stop";
}

TEST_F(ArrayMakers, CombinerBadInputsSendNothingStale) {
    // Refused inputs and unequal correlation lengths send nothing, not the previous result.
    Rig r = poly(5);
    // The first array alone sends nothing, since a correlation needs two of equal length; the
    // single result comes from the second send.
    send(r, 1, {1, 2});
    send(r, 2, {1, 2});
    ASSERT_EQ(arrays(r).size(), 1u);
    send(r, 2, {1, 2, 3});
    EXPECT_EQ(arrays(r).size(), 1u) << "unequal lengths";
    const float some[] = {1, 2};
    // `sendArray` is called directly here because `send` takes a vector and could not pass a null
    // pointer or a negative count.
    sendArray(*r.block, 1, nullptr, 5, ARRAY_FLOAT);
    sendArray(*r.block, 2, some, -3, ARRAY_FLOAT);
    sendArray(*r.block, 2, some, 0, ARRAY_FLOAT);
    EXPECT_EQ(arrays(r).size(), 1u) << "null, negative and empty arrays";
    const QString strings[] = {QStringLiteral("1"), QStringLiteral("2")};
    sendArray(*r.block, 1, strings, 2, ARRAY_STRING);
    EXPECT_EQ(arrays(r).size(), 1u) << "a string array is no input";

    // Past the output buffer: the join is cut to it; a correlation whose 2n lags do not fit is refused.
    std::vector<float> big(300000, 1.0f), other(300000, 2.0f);
    Rig join = poly(0);
    send(join, 1, big);
    send(join, 2, other);
    // Two results, because the join also answered to the first array alone.
    ASSERT_EQ(arrays(join).size(), 2u);
    EXPECT_EQ(arrays(join).back().size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(arrays(join).back()[300000], 2.0f);
    Rig corr = poly(5);
    send(corr, 1, big);
    send(corr, 2, other);
    EXPECT_TRUE(arrays(corr).empty());
    // A count beyond the largest array is bounded to it.
    std::vector<float> huge(std::size_t(KUV_MAX_ARRAY) + 100, 3.0f);
    Rig sum = poly(1);
    send(sum, 1, huge);
    send(sum, 2, {1});
    ASSERT_EQ(arrays(sum).size(), 1u);
    EXPECT_EQ(arrays(sum).back().size(), std::size_t(KUV_MAX_ARRAY));
    // Only the first element has a partner, 3 + 1 = 4; the others are copied from the longer array
    // up to the limit.
    EXPECT_EQ(arrays(sum).back()[0], 4.0f);
}

// ---- octave series ---------------------------------------------------------------------------------------

TEST_F(ArrayMakers, OctaveSeriesOnAPulse) {
    // Declared inside the test because the numbers 1 to 3 mean other properties on the combiner.
    enum : DISPID { StartFrequency = 1, EndFrequency = 2, OctavePart = 3 };
    struct Case {
        float start, end;
        const char* part;
        std::vector<float> want;
    };
    // Both ends of the range belong to the series, so 125 to 2000 contains 125 and 2000, and a
    // range of one nominal value gives one element. From 20 to 100 the full octaves are only 31.5
    // and 63, while the thirds also include 20 and 100 themselves.
    const Case cases[] = {
        {125, 2000, "1/1", {125, 250, 500, 1000, 2000}},
        {125, 2000, "1/3", {125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000}},
        {20, 100, "1/1", {31.5f, 63}},
        {20, 100, "1/3", {20, 25, 31.5f, 40, 50, 63, 80, 100}},
        {31.5f, 31.5f, "1/1", {31.5f}},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, kOctave, 2, 8);
        host.valueEvents(*r.block, true);
        host.put(*r.block, StartFrequency, Variant(c.start));
        host.put(*r.block, EndFrequency, Variant(c.end));
        host.put(*r.block, OctavePart, Variant(QString::fromUtf8(c.part)));
        EXPECT_EQ(host.get(*r.block, OctavePart).toString(), QString::fromUtf8(c.part));
        sendWord(*r.block, 1, floatBits(1.0f), VT_KUV_FLOAT);
        EXPECT_EQ(r.sink->last(8), nullptr) << "the float 1.0 is no pulse";
        // A pulse is the raw word 1, whatever type is given with it. The bits of the float 1.0 are
        // a different number, so that send does nothing.
        sendWord(*r.block, 1, 1, VT_KUV_FLOAT);
        ASSERT_NE(r.sink->last(8), nullptr) << c.part << " " << c.start;
        EXPECT_EQ(r.sink->last(8)->floats, c.want);
        EXPECT_EQ(r.sink->last(8)->text, helpOf(host, *r.block));
        // One notice in all, so the refused word before the pulse gave none.
        EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).size(), 1u);
    }
}

TEST_F(ArrayMakers, OctavePropertiesAndEmptySeries) {
    enum : DISPID { StartFrequency = 1, EndFrequency = 2, OctavePart = 3 };
    Rig r = makeRig(host, kOctave, 2, 8);
    EXPECT_EQ(host.get(*r.block, StartFrequency).toDouble(), 125.0);
    EXPECT_EQ(host.get(*r.block, EndFrequency).toDouble(), 2000.0);
    EXPECT_EQ(host.get(*r.block, OctavePart).toString(), QStringLiteral("1/1"));
    // Both values are outside the limits and are moved to the nearest one: 0.05 becomes 0.1 and
    // 5000000 becomes 1000000.
    host.put(*r.block, StartFrequency, Variant(0.05f));
    host.put(*r.block, EndFrequency, Variant(5000000.0f));
    // 0.1 has no exact binary form, so it is compared as a float with a small tolerance; the upper
    // limit is exact.
    EXPECT_FLOAT_EQ(float(host.get(*r.block, StartFrequency).toDouble()), 0.1f);
    EXPECT_EQ(host.get(*r.block, EndFrequency).toDouble(), 1000000.0);
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    ASSERT_NE(r.sink->last(8), nullptr);
    // Full octaves between the two limits: the first nominal value not below 0.1 is 0.125, and the
    // 24th is 1000000, equal to the upper limit.
    EXPECT_EQ(r.sink->last(8)->floats.size(), 24u);
    EXPECT_EQ(r.sink->last(8)->floats.front(), 0.125f);
    EXPECT_EQ(r.sink->last(8)->floats.back(), 1000000.0f);

    // Another part is kept and sends nothing; a text that is no "1/n" changes nothing.
    r.sink->clear();
    // The text has the form "1/n", so it is stored and read back, but a pulse then gives no series
    // for it.
    host.put(*r.block, OctavePart, Variant(QStringLiteral("1/6")));
    EXPECT_EQ(host.get(*r.block, OctavePart).toString(), QStringLiteral("1/6"));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
    host.put(*r.block, OctavePart, Variant(QStringLiteral("треть")));
    EXPECT_EQ(host.get(*r.block, OctavePart).toString(), QStringLiteral("1/6"));
    // Returns to a part that has a series, so the silence in the next checks is due to the range
    // and not to the part.
    host.put(*r.block, OctavePart, Variant(QStringLiteral("1/3")));
    host.put(*r.block, StartFrequency, Variant(2000.0f));
    host.put(*r.block, EndFrequency, Variant(125.0f));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty()) << "start above end";
    // The neighbouring third-octave values are 630 and 800, so nothing lies between 650 and 750.
    // An empty series is not sent at all, not even as an array without elements.
    host.put(*r.block, StartFrequency, Variant(650.0f));
    host.put(*r.block, EndFrequency, Variant(750.0f));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty()) << "no nominal value in the range";
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty()) << "only contact 1 takes the pulse";
}
