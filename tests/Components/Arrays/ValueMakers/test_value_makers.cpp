// The number, text and element array makers through the test host: the arrays
// they send for sequences of values, resets and sizes, their index methods and
// limits, the buffer's ends, run mode and persistence.
#include <component_rig.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives three array maker components through a test host and compares the arrays that reach a
// probe linked to their output. A test sets properties by dispatch id, feeds the input contacts
// with typed 32-bit words or value records, and reads the probe's log back through arrays() or
// texts(). That log grows in sending order, so an expected list covers what was sent since the rig
// was made or the sink last cleared. The number maker keeps a window or a growing array, the text
// maker does the same with strings, and the element maker writes by name and also lines up
// time-stamped values in queues.
const QString kMaker = QStringLiteral("Kuv.ArrayMaker.1");
const QString kMakerStr = QStringLiteral("Kuv.ArrayMakerStr.1");
const QString kMakerByElement = QStringLiteral("Kuv.ArrayMakerByElement.1");
constexpr std::int32_t kProbe = 8;   // the probe input that takes anything
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Dispatch ids: host.put, host.get and host.call address the members by these numbers alone, so a
// changed number reaches another member without a compile error.
enum MakerId : DISPID {
    ClearArray = 1, ArrayAutoSize = 2, ArraySize = 3, AddValueToArr = 4, SetValueToIndex = 5, GetValueFromIndex = 6,
    SendArray = 7, TopLimit = 8
};
// The numbers do not run parallel to MakerId: 1 is auto size here but ClearArray there, so the two
// sets must not be mixed.
enum MakerStrId : DISPID {
    StrAutoSize = 1, StrSize = 2, StrClear = 3, StrGetValue = 240, StrSetValue = 241, StrSendArray = 242
};
// Unscoped, so Size is a plain name in this namespace. The Size of Step::Kind lives inside Step
// and does not clash with it.
enum ByElementId : DISPID { Size = 1, ProtectFromNaN = 2 };

// What a maker's input gets in one step of a sequence.
struct Step {
    // The kind decides which fields count. Value and Size use the float, Word uses all three with
    // the contact number in the float field, and Limit uses only the word.
    enum Kind { Value, Word, Size, Limit } kind;
    float value = 0;
    std::int32_t word = 0, type = 0;
};
Step value(float v) { return {Step::Value, v}; }
// The contact number travels in the float field and run() casts it back, which is exact for small
// numbers. word(3, 1, VT_KUV_LONG) becomes {Word, 3.0f, 1, VT_KUV_LONG}.
Step word(std::int32_t pin, std::int32_t w, std::int32_t type) { return {Step::Word, float(pin), w, type}; }
Step size(float v) { return {Step::Size, v}; }
// The 0 fills the unused float so that v lands in the word field, where run() takes the property
// value from.
Step limit(std::int32_t v) { return {Step::Limit, 0, v}; }

using Arrays = std::vector<std::vector<float>>;

class ValueMakers : public ::testing::Test {
protected:
    // GoogleTest calls this before each test, so registering the same three modules repeatedly in
    // one process has to work.
    void SetUp() override {
        for (const char* m : {"KuvArrayMaker", "KuvArrayMakerStr", "KuvArrayMakerByElement"})
            registerComponentModule(QString::fromLatin1(m));
    }
    // Keeps only the array deliveries, in order. An empty array that was sent yields an empty
    // inner vector, so {{1}, {}} and {{1}} tell "sent empty" from "sent nothing".
    static Arrays arrays(const Rig& r) {
        Arrays out;
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA2) out.push_back(got.floats);
        return out;
    }
    // The string counterpart of arrays(), which also checks that the announced kind and count
    // match the strings. The checks are EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    static std::vector<std::vector<QString>> texts(const Rig& r) {
        std::vector<std::vector<QString>> out;
        for (const Received& got : r.sink->received) {
            if (got.member != DISPID_KUV_REFRESHDATA2) continue;
            EXPECT_EQ(got.type, ARRAY_STRING);
            EXPECT_EQ(std::int32_t(got.strings.size()), got.value);
            out.push_back(got.strings);
        }
        return out;
    }
    // Plays the steps in order. Values go to contact 1 and sizes to contact 4, both as float bits;
    // a limit is no contact input but a property put, so it can change between two values of a
    // sequence.
    void run(const TestHost::Component& c, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Value: sendWord(c, 1, floatBits(s.value), VT_KUV_FLOAT); break;
            case Step::Word: sendWord(c, std::int32_t(s.value), s.word, s.type); break;
            case Step::Size: sendWord(c, 4, floatBits(s.value), VT_KUV_FLOAT); break;
            case Step::Limit: host.put(c, TopLimit, Variant(s.word)); break;
            }
        }
    }
    // The record is built from the address of t, which the caller keeps alive until sendRecord has
    // returned.
    void text(const TestHost::Component& c, const QString& t) {
        const ValueRecord r = ValueRecord::text(&t);
        sendRecord(c, 1, &r);
    }
    // A new fixture object is made for each test, so components and links do not carry over from
    // one test to the next.
    TestHost host;
};

} // namespace

TEST_F(ValueMakers, NumberMakerSequences) {
    // fixedSize counts only when autoSize is false, and a topLimit of 0 means the property is left
    // at its default.
    struct Case {
        const char* name;
        bool autoSize;
        std::int32_t fixedSize, topLimit;
        std::vector<Step> steps;
        Arrays sent;
        std::int32_t sizeAfter;   // ArraySize at the end
    };
    // A reset compares the raw word with 1, whatever its type: float 1.0 arrives as 0x3F800000 and
    // is stored as no reset, while word 1 marked as float does reset. Sizes are cut to whole
    // numbers, so 2.9 gives a window of 2 and the next value 4 yields {0, 4}. In the last case 1,
    // 2, 3, 4 are held when the limit falls to 2; the array slides by one place and 5 takes the
    // last allowed place, giving {2, 5} and not {4, 5}.
    const Case cases[] = {
        {"auto size slides at the top limit", true, 1, 3, {value(1), value(2), value(3), value(4)},
         {{1}, {1, 2}, {1, 2, 3}, {2, 3, 4}}, 3},
        {"sliding window starts as zeros", false, 3, 0, {value(7), value(8)}, {{0, 0, 7}, {0, 7, 8}}, 3},
        {"window of one", false, 1, 0, {value(5), value(6)}, {{5}, {6}}, 1},
        {"an integer reset clears and sends an empty array in auto size", true, 1, 0,
         {value(1), value(2), word(3, 1, VT_KUV_LONG), value(5)}, {{1}, {1, 2}, {}, {5}}, 1},
        {"a reset word 1 of any type", true, 1, 0, {value(1), word(3, 1, VT_KUV_FLOAT)}, {{1}, {}}, 0},
        {"the float 1.0 is no reset", true, 1, 0, {value(1), word(3, floatBits(1.0f), VT_KUV_FLOAT), value(2)},
         {{1}, {1, 2}}, 2},
        {"a reset in fixed size sends nothing and starts from zeros", false, 2, 0,
         {value(3), value(4), word(3, 1, VT_KUV_LONG), value(9)}, {{0, 3}, {3, 4}, {0, 9}}, 2},
        {"only floats are values", true, 1, 0, {word(1, 5, VT_KUV_LONG), word(1, floatBits(5), VT_KUV_TEXT), value(6)},
         {{6}}, 1},
        {"a size clears and sends nothing", false, 3, 0, {value(1), size(2.9f), value(4)}, {{0, 0, 1}, {0, 4}}, 2},
        {"sizes of 0 or below give 1", false, 3, 0, {size(0), value(1), size(-7), value(2)}, {{1}, {2}}, 1},
        {"a size is bounded above", false, 3, 0, {size(1e9f)}, {}, KUV_MAX_ARRAY},
        {"no number as a size gives 1", false, 3, 0, {size(kNaN)}, {}, 1},
        {"a size of another type is ignored", false, 3, 0, {word(4, 2, VT_KUV_LONG), value(1)}, {{0, 0, 1}}, 3},
        {"a lower top limit keeps the value after the oldest", true, 1, 5,
         {value(1), value(2), value(3), value(4), limit(2), value(5)}, {{1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {2, 5}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case gives a component with default properties and an empty log, so cases
        // can be reordered or added freely.
        Rig r = makeRig(host, kMaker, 2, kProbe);
        host.put(*r.block, ArrayAutoSize, Variant(c.autoSize));
        if (!c.autoSize) host.put(*r.block, ArraySize, Variant(c.fixedSize));
        // A 0 must not be put here: the component would store it as 1 and cap the growing array at
        // one element.
        if (c.topLimit) host.put(*r.block, TopLimit, Variant(c.topLimit));
        run(*r.block, c.steps);
        // The floats are compared exactly, which works because the values are small whole numbers.
        // A NaN in a case would never compare equal here.
        EXPECT_EQ(arrays(r), c.sent);
        EXPECT_EQ(host.get(*r.block, ArraySize).toInt(), c.sizeAfter);
    }
}

// Works on one component from start to end, so later expectations depend on earlier puts: the
// limit of 4, for example, is set before the mode switches that must not lose it.
TEST_F(ValueMakers, NumberMakerPropertiesAndIndexes) {
    Rig r = makeRig(host, kMaker, 2, kProbe);
    TestHost::Component& m = *r.block;
    EXPECT_EQ(host.get(m, TopLimit).toInt(), KUV_MAX_ARRAY);
    host.put(m, TopLimit, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(m, TopLimit).toInt(), 1);
    host.put(m, TopLimit, Variant(std::int32_t(-3)));
    EXPECT_EQ(host.get(m, TopLimit).toInt(), 1);
    host.put(m, TopLimit, Variant(std::int32_t(4)));
    host.put(m, ArrayAutoSize, Variant(false));
    EXPECT_EQ(host.get(m, TopLimit).toInt(), 0) << "no top limit while auto size is off";
    host.put(m, ArrayAutoSize, Variant(true));
    EXPECT_EQ(host.get(m, TopLimit).toInt(), 4) << "the stored limit is kept";
    // The oversized value is put while auto size is on and read after switching it off, so the
    // bound must hold across the mode change as well. Below the range, -1 becomes 1.
    host.put(m, ArraySize, Variant(std::int32_t(600000)));
    host.put(m, ArrayAutoSize, Variant(false));
    EXPECT_EQ(host.get(m, ArraySize).toInt(), KUV_MAX_ARRAY);
    host.put(m, ArraySize, Variant(std::int32_t(-1)));
    EXPECT_EQ(host.get(m, ArraySize).toInt(), 1);

    // Indexes address the whole buffer, clamped to its ends; the current array is what is sent.
    host.put(m, ArraySize, Variant(std::int32_t(3)));
    r.sink->clear();
    // A set sends the array even when the written place lies outside it. Index -5 writes element
    // 0, index 500000 is pulled back to 499999, and index 10 lies past the window of 3, so the
    // last two sends both show {4.5, 6, 0}.
    host.call(m, SetValueToIndex, {Variant(std::int32_t(-5)), Variant(4.5f)});
    host.call(m, SetValueToIndex, {Variant(std::int32_t(1)), Variant(6.0f)});
    host.call(m, SetValueToIndex, {Variant(std::int32_t(500000)), Variant(7.0f)});
    host.call(m, SetValueToIndex, {Variant(std::int32_t(10)), Variant(8.0f)});
    EXPECT_EQ(arrays(r), (Arrays{{4.5f, 0, 0}, {4.5f, 6, 0}, {4.5f, 6, 0}, {4.5f, 6, 0}}));
    Variant v;
    // Reads reach past the window too: 10 finds the 8 that was never part of a sent array, while
    // 499999, 500000 and 1 << 30 all end at the last place and find 7.
    const std::pair<std::int32_t, float> reads[] = {{-5, 4.5f}, {0, 4.5f}, {1, 6}, {10, 8}, {499999, 7},
                                                    {500000, 7}, {1 << 30, 7}};
    for (const auto& [index, want] : reads) {
        host.call(m, GetValueFromIndex, {Variant(index)}, &v);
        EXPECT_EQ(v.toFloat(), want) << index;
    }
    // AddValueToArr is a value on contact 1; SendArray sends what stands; ClearArray sends nothing.
    r.sink->clear();
    // The window {4.5, 6, 0} slides to {6, 0, 9}; the 8 stored at index 10 does not move in.
    // ClearArray zeroes the elements but keeps the fixed size, so the last send still has three of
    // them.
    host.call(m, AddValueToArr, {Variant(9.0f)});
    host.call(m, SendArray, {});
    host.call(m, ClearArray, {});
    host.call(m, SendArray, {});
    EXPECT_EQ(arrays(r), (Arrays{{6, 0, 9}, {6, 0, 9}, {0, 0, 0}}));
}

// Relies on auto size and the full top limit being the defaults, since neither property is set
// before the filling.
TEST_F(ValueMakers, NumberMakerSlidesAtTheBufferEnd) {
    TestHost::Component& m = host.create(kMaker);
    for (std::int32_t i = 0; i < KUV_MAX_ARRAY; ++i) sendWord(m, 1, floatBits(float(i)), VT_KUV_FLOAT);
    EXPECT_EQ(host.get(m, ArraySize).toInt(), KUV_MAX_ARRAY);
    // The probe is linked only after the filling. Linked earlier, it would be sent arrays of
    // length 1, 2, 3 and so on up to KUV_MAX_ARRAY, and would have to store them all.
    Rig r = withProbe(host, m, {{2, kProbe}});
    sendWord(m, 1, floatBits(-1.0f), VT_KUV_FLOAT);
    const Arrays got = arrays(r);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), std::size_t(KUV_MAX_ARRAY));
    // The buffer held 0 to KUV_MAX_ARRAY - 1. The extra value pushes out the 0, so 1 is in front,
    // the former last value is now next to last, and -1 closes the array. Whole numbers of this
    // size are exact in a float.
    EXPECT_EQ(got[0].front(), 1.0f);
    EXPECT_EQ(got[0][KUV_MAX_ARRAY - 2], float(KUV_MAX_ARRAY - 1));
    EXPECT_EQ(got[0].back(), -1.0f);
}

TEST_F(ValueMakers, NumberMakerRunModeAndPersistence) {
    Rig r = makeRig(host, kMaker, 2, kProbe);
    host.put(*r.block, ArrayAutoSize, Variant(false));
    host.put(*r.block, ArraySize, Variant(std::int32_t(2)));
    run(*r.block, {value(1), value(2)});
    host.start();
    EXPECT_EQ(arrays(r).size(), 2u) << "run mode sends nothing";
    // The window held {1, 2} before the start, yet 3 arrives as {0, 3}: entering run mode has
    // emptied it. The same shows in auto size, where 4 is gone after the second start and 5 is
    // sent alone.
    run(*r.block, {value(3)});
    host.stop();
    host.put(*r.block, ArrayAutoSize, Variant(true));
    run(*r.block, {value(4)});
    host.start();
    run(*r.block, {value(5)});
    EXPECT_EQ(arrays(r), (Arrays{{0, 1}, {1, 2}, {0, 3}, {4}, {5}}));

    host.put(*r.block, ArrayAutoSize, Variant(false));
    host.put(*r.block, ArraySize, Variant(std::int32_t(7)));
    // The bag is keyed by the Russian property names, so these literals pin the stored format; a
    // renamed key would no longer be found by Load in bags saved before.
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Авторазмер массива"))->boolVal(), VARIANT_FALSE);
    EXPECT_EQ(bag.find(QStringLiteral("Размер статического массива"))->toInt(), 7);
    TestHost::Component& other = host.create(kMaker);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(other, ArrayAutoSize).toBool());
    EXPECT_EQ(host.get(other, ArraySize).toInt(), 7);
    // Loading must apply the same upper bound as the property put, because a bag can carry a
    // number that never went through the setter.
    bag.set(QStringLiteral("Размер статического массива"), Variant(std::int32_t(900000)));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ArraySize).toInt(), KUV_MAX_ARRAY) << "a stored size is bounded";
}

TEST_F(ValueMakers, TextMakerSequences) {
    const QString a = QStringLiteral("a"), b = QStringLiteral("б"), c = QStringLiteral("c");
    using Texts = std::vector<std::vector<QString>>;
    {
        SCOPED_TRACE("auto size grows; a reset sends an empty array");
        Rig r = makeRig(host, kMakerStr, 2, kProbe);
        text(*r.block, a);
        text(*r.block, b);
        sendWord(*r.block, 3, 1, VT_KUV_LONG);
        text(*r.block, c);
        EXPECT_EQ(texts(r), (Texts{{a}, {a, b}, {}, {c}}));
    }
    {
        SCOPED_TRACE("a sliding window of 3 keeps its texts over a run, the buffer not");
        Rig r = makeRig(host, kMakerStr, 2, kProbe);
        host.put(*r.block, StrAutoSize, Variant(false));
        host.put(*r.block, StrSize, Variant(std::int32_t(3)));
        text(*r.block, a);
        text(*r.block, b);
        // Ends in run mode after two starts. The element buffer and the sliding window are
        // separate state: reading index 2 gives an empty text, yet the next text c completes the
        // window {"", a, b} to {a, b, c}.
        host.start();
        host.stop();
        host.start();
        Variant v;
        host.call(*r.block, StrGetValue, {Variant(std::int32_t(2))}, &v);
        EXPECT_EQ(v.toString(), QString()) << "the buffer was emptied";
        text(*r.block, c);
        EXPECT_EQ(texts(r), (Texts{{QString(), QString(), a}, {QString(), a, b}, {a, b, c}}));
        // Word 1 resets even when it is marked as a float, as with the number maker. The window
        // then starts again from empty texts.
        sendWord(*r.block, 3, 1, VT_KUV_FLOAT);
        text(*r.block, a);
        EXPECT_EQ(texts(r).back(), (std::vector<QString>{QString(), QString(), a})) << "a reset empties the window";
    }
    {
        SCOPED_TRACE("records other than text are ignored, none at all sends an empty array");
        Rig r = makeRig(host, kMakerStr, 2, kProbe);
        ValueRecord number;
        number.type = RECORD_FLOAT;
        number.payload.f32 = 3;
        sendRecord(*r.block, 1, &number);
        ValueRecord noText = ValueRecord::text(nullptr);
        sendRecord(*r.block, 1, &noText);
        text(*r.block, a);
        // A null record on contact 1 sends an empty array without clearing: the a entered before
        // is still there when b arrives, giving {a, b}. The null record on contact 2 further down
        // has no effect.
        sendRecord(*r.block, 1, nullptr);
        text(*r.block, b);
        sendRecord(*r.block, 2, nullptr);
        EXPECT_EQ(texts(r), (Texts{{a}, {}, {a, b}}));
    }
    {
        SCOPED_TRACE("a size on contact 4 clears and sends nothing");
        Rig r = makeRig(host, kMakerStr, 2, kProbe);
        host.put(*r.block, StrAutoSize, Variant(false));
        // No size was put, so the single element in the first array also shows the default fixed
        // size of 1.
        text(*r.block, a);
        sendWord(*r.block, 4, floatBits(2.7f), VT_KUV_FLOAT);
        EXPECT_EQ(host.get(*r.block, StrSize).toInt(), 2);
        text(*r.block, b);
        EXPECT_EQ(texts(r), (Texts{{a}, {QString(), b}}));
        host.put(*r.block, StrSize, Variant(std::int32_t(0)));
        EXPECT_EQ(host.get(*r.block, StrSize).toInt(), 1);
    }
}

TEST_F(ValueMakers, TextMakerIndexesAndEmptyArray) {
    Rig r = makeRig(host, kMakerStr, 2, kProbe);
    TestHost::Component& m = *r.block;
    Variant v;
    // No element exists yet: an empty text, and nothing set or sent.
    host.call(m, StrGetValue, {Variant(std::int32_t(0))}, &v);
    EXPECT_EQ(v.toString(), QString());
    host.call(m, StrSetValue, {Variant(std::int32_t(0)), Variant(QStringLiteral("x"))});
    EXPECT_TRUE(r.sink->received.empty());
    host.call(m, StrSendArray, {});
    ASSERT_EQ(texts(r).size(), 1u);
    EXPECT_TRUE(texts(r)[0].empty());
    r.sink->clear();

    text(m, QStringLiteral("a"));
    text(m, QStringLiteral("b"));
    // Indexes are clamped to the texts held, not to the buffer: with two texts, 2 and 1 << 30 both
    // give the second, and -3 gives the first.
    const std::pair<std::int32_t, const char*> reads[] = {{-3, "a"}, {0, "a"}, {1, "b"}, {2, "b"}, {1 << 30, "b"}};
    for (const auto& [index, want] : reads) {
        host.call(m, StrGetValue, {Variant(index)}, &v);
        EXPECT_EQ(v.toString(), QString::fromUtf8(want)) << index;
    }
    r.sink->clear();
    // With two elements, index 7 means the last and -1 the first, so {a, b} becomes {a, z} and
    // then {y, z}. StrClear itself sends nothing; the third, empty array comes from StrSendArray.
    host.call(m, StrSetValue, {Variant(std::int32_t(7)), Variant(QStringLiteral("z"))});
    host.call(m, StrSetValue, {Variant(std::int32_t(-1)), Variant(QStringLiteral("y"))});
    host.call(m, StrClear, {});
    host.call(m, StrSendArray, {});
    using Texts = std::vector<std::vector<QString>>;
    EXPECT_EQ(texts(r), (Texts{{QStringLiteral("a"), QStringLiteral("z")},
                               {QStringLiteral("y"), QStringLiteral("z")},
                               {}}));
    // The methods take the ids the base gives to the channel list.
    EXPECT_EQ(host.get(m, StrAutoSize).toBool(), true);
}

TEST_F(ValueMakers, TextMakerSlidesAtTheBufferEnd) {
    TestHost::Component& m = host.create(kMakerStr);
    for (std::int32_t i = 0; i < KUV_MAX_ARRAY; ++i) text(m, QString::number(i));
    EXPECT_EQ(host.get(m, StrSize).toInt(), KUV_MAX_ARRAY);
    // As with the number maker, the link is made only after the filling, so that the probe does
    // not store every intermediate array of strings.
    Rig r = withProbe(host, m, {{2, kProbe}});
    text(m, QStringLiteral("newest"));   // the 500001st text
    const auto got = texts(r);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(got[0].front(), QStringLiteral("1"));
    EXPECT_EQ(got[0][KUV_MAX_ARRAY - 2], QString::number(KUV_MAX_ARRAY - 1));
    EXPECT_EQ(got[0].back(), QStringLiteral("newest"));
    Variant v;
    // KUV_MAX_ARRAY is one past the last index and is clamped to it, so the newest text comes
    // back.
    host.call(m, StrGetValue, {Variant(std::int32_t(KUV_MAX_ARRAY))}, &v);
    EXPECT_EQ(v.toString(), QStringLiteral("newest"));
}

TEST_F(ValueMakers, TextMakerPersistence) {
    TestHost::Component& m = host.create(kMakerStr);
    host.put(m, StrAutoSize, Variant(false));
    host.put(m, StrSize, Variant(std::int32_t(4)));
    PropertyBag bag;
    ASSERT_EQ(persist(m)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Размер статического массива"))->toInt(), 4);
    TestHost::Component& other = host.create(kMakerStr);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    // Auto size is on in a new text maker, so reading false here shows that the value came from
    // the bag.
    EXPECT_FALSE(host.get(other, StrAutoSize).toBool());
    EXPECT_EQ(host.get(other, StrSize).toInt(), 4);
}

TEST_F(ValueMakers, ElementMakerWritesNamedElements) {
    Rig r = makeRig(host, kMakerByElement, 3, kProbe);
    TestHost::Component& m = *r.block;
    EXPECT_EQ(host.get(m, Size).toInt(), KUV_MAX_ARRAY);
    host.put(m, Size, Variant(std::int32_t(4)));
    // The text sent along with the word names the element. Its leading number counts: " +1 канал"
    // means element 1, "x" means 0, and "-1" and "7" fall outside a size of 4. Six sends therefore
    // yield three arrays.
    auto send = [&](float v, const char* name) { sendWord(m, 1, floatBits(v), VT_KUV_FLOAT, QString::fromUtf8(name)); };
    send(2.5f, "3");
    send(1.0f, "x");        // no number: element 0
    send(9.0f, "7");        // outside: ignored
    send(4.0f, " +1 канал");
    send(5.0f, "-1");
    sendWord(m, 1, 6, VT_KUV_LONG, QStringLiteral("2"));   // not a float
    EXPECT_EQ(arrays(r), (Arrays{{0, 0, 0, 2.5f}, {1, 0, 0, 2.5f}, {1, 4, 0, 2.5f}}));

    r.sink->clear();
    sendWord(m, 2, floatBits(1.0f), VT_KUV_FLOAT);   // no reset
    sendWord(m, 2, 2, VT_KUV_LONG);                  // no reset
    // A reset needs word 1. It zeroes the elements, keeps the size and sends the result at once,
    // whereas the number maker in fixed size sends nothing on a reset.
    sendWord(m, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(arrays(r), (Arrays{{0, 0, 0, 0}}));

    // The lower bound is 0 here, not 1 as for the other two makers, so an element maker without
    // elements is a valid state.
    host.put(m, Size, Variant(std::int32_t(-2)));
    EXPECT_EQ(host.get(m, Size).toInt(), 0);
    r.sink->clear();
    send(1.0f, "0");
    sendWord(m, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(arrays(r), (Arrays{{}})) << "with no elements a value is ignored, a reset sends an empty array";
    host.put(m, Size, Variant(std::int32_t(900000)));
    EXPECT_EQ(host.get(m, Size).toInt(), KUV_MAX_ARRAY);
}

TEST_F(ValueMakers, ElementMakerNotANumberModes) {
    struct Case {
        const char* mode;
        float value;
        bool sameAsSent;   // the element becomes the value
        float otherwise;
    };
    // Element 1 holds 3 before the tested value comes. With NaN, the first mode stores the NaN,
    // the second keeps 3 and the third writes 0; infinities are treated alike. The finite 8 shows
    // that the protecting mode lets ordinary values through.
    const Case cases[] = {
        {"Использовать", kNaN, true, 0},  {"Использовать", -kInf, true, 0}, {"Предыдущий", kNaN, false, 3},
        {"Предыдущий", kInf, false, 3},   {"Заменить на ноль", kNaN, false, 0}, {"Заменить на ноль", -kInf, false, 0},
        {"Предыдущий", 8, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.value));
        Rig r = makeRig(host, kMakerByElement, 3, kProbe);
        host.put(*r.block, Size, Variant(std::int32_t(2)));
        host.put(*r.block, ProtectFromNaN, Variant(QString::fromUtf8(c.mode)));
        EXPECT_EQ(host.get(*r.block, ProtectFromNaN).toString(), QString::fromUtf8(c.mode));
        // Differs from a valid mode only in its small first letter, so the mode text is matched
        // with case.
        host.put(*r.block, ProtectFromNaN, Variant(QStringLiteral("предыдущий")));   // no such text: unchanged
        EXPECT_EQ(host.get(*r.block, ProtectFromNaN).toString(), QString::fromUtf8(c.mode));
        sendWord(*r.block, 1, floatBits(3.0f), VT_KUV_FLOAT, QStringLiteral("1"));
        sendWord(*r.block, 1, floatBits(c.value), VT_KUV_FLOAT, QStringLiteral("1"));
        const Arrays got = arrays(r);
        ASSERT_EQ(got.size(), 2u) << "the array goes out also when nothing changed";
        EXPECT_EQ(got[1][0], 0.0f);
        // NaN never equals itself, so a plain EXPECT_EQ would fail in the case that expects the
        // NaN to be stored.
        EXPECT_TRUE(sameFloat(got[1][1], c.sameAsSent ? c.value : c.otherwise)) << got[1][1];
    }
}

namespace {
// Copies the values of the time-stamped lists it receives while the call lasts.
class ListReader : public Probe {
public:
    struct List {
        double stamp;
        std::uint32_t word;
        std::vector<std::uint32_t> values;
    };
    std::vector<List> lists;
    // In a list record the count is in second and the combined word in extra. The values are
    // copied out before returning, and the base call keeps the probe's ordinary log filled.
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_STAMPED_LIST && r->payload.pointer) {
            const auto* p = static_cast<const std::uint32_t*>(r->payload.pointer);
            lists.push_back({r->stamp, std::uint32_t(r->extra), std::vector<std::uint32_t>(p, p + r->second)});
        }
        return Probe::RefreshDataU(w, pin, h, record);
    }
};

// The value is carried as raw bits, so the tests can use plain integers as recognisable marks. For
// a single value, second holds the word, while in a list it holds the count.
ValueRecord stamped(double t, std::uint32_t value, std::uint32_t word = 0) {
    ValueRecord r;
    r.type = RECORD_STAMPED_VALUE;
    r.stamp = t;
    r.second = word;
    r.payload.i32 = std::int32_t(value);
    return r;
}
} // namespace

TEST_F(ValueMakers, ElementMakerAlignsTimeStampedValues) {
    TestHost::Component& m = host.create(kMakerByElement);
    TestHost::Component* rc = nullptr;
    ListReader& reader = host.createLocal<ListReader>(QStringLiteral("Kuv.TestListReader.1"), true, 0, &rc);
    host.link(m, 3, *rc, kProbe);
    host.put(m, Size, Variant(std::int32_t(2)));
    auto push = [&](std::int32_t element, double t, std::uint32_t v, std::uint32_t w = 0) {
        const ValueRecord r = stamped(t, v, w);
        sendRecord(m, 1, &r, QString::number(element));
    };
    // A list goes out once each element has a waiting value. It takes the smallest stamp among the
    // front entries, and only the entry with that stamp is used up. A(1) and B(2) give stamp 1 and
    // remove A; then C(3) meets the B still waiting and gives stamp 2, removing B. The value for
    // element 5 is dropped.
    push(0, 1, 0xA, 0x1);
    EXPECT_TRUE(reader.lists.empty()) << "element 1 has nothing yet";
    push(1, 2, 0xB, 0x4);
    push(0, 3, 0xC);
    push(5, 4, 0xD);   // no such element
    ASSERT_EQ(reader.lists.size(), 2u);
    EXPECT_EQ(reader.lists[0].stamp, 1.0);
    EXPECT_EQ(reader.lists[0].values, (std::vector<std::uint32_t>{0xA, 0xB}));
    EXPECT_EQ(reader.lists[0].word, 0x5u) << "the words of the collected values ORed";
    EXPECT_EQ(reader.lists[1].stamp, 2.0);
    EXPECT_EQ(reader.lists[1].values, (std::vector<std::uint32_t>{0xC, 0xB}));

    // A queue spanning more than 10 time units loses its oldest entry, one per push.
    reader.lists.clear();
    push(1, 20, 0xE);   // pairs with C (3), which leaves element 0 empty
    push(1, 25, 0xF);
    push(1, 31, 0x10);  // 31 - 20 > 10: the entry of 20 goes
    // Element 1 now holds 25 and 31, since 20 was dropped. The value of 40 pairs with the front
    // entry F, so the list bears stamp 25 and 31 stays queued.
    push(0, 40, 0x11);
    ASSERT_EQ(reader.lists.size(), 2u);
    EXPECT_EQ(reader.lists[0].stamp, 3.0);
    EXPECT_EQ(reader.lists[0].values, (std::vector<std::uint32_t>{0xC, 0xE}));
    EXPECT_EQ(reader.lists[1].stamp, 25.0);
    EXPECT_EQ(reader.lists[1].values, (std::vector<std::uint32_t>{0x11, 0xF}));

    // A reset empties every queue.
    reader.lists.clear();
    // Before this, 0x11 and 0x10 were waiting for elements 0 and 1. Had either queue survived, the
    // next push for element 0 would have completed a list.
    sendWord(m, 2, 1, VT_KUV_LONG);
    push(0, 50, 1);
    EXPECT_TRUE(reader.lists.empty());
}

TEST_F(ValueMakers, ElementMakerQueuesNeedASizeUpTo271) {
    TestHost::Component& m = host.create(kMakerByElement);
    TestHost::Component* rc = nullptr;
    ListReader& reader = host.createLocal<ListReader>(QStringLiteral("Kuv.TestListReader.1"), true, 0, &rc);
    host.link(m, 3, *rc, kProbe);
    // 300 is above the limit of 271 for queues, so none exist and the stamped value leads to no
    // list.
    host.put(m, Size, Variant(std::int32_t(300)));
    ValueRecord r = stamped(1, 7);
    sendRecord(m, 1, &r, QStringLiteral("0"));
    EXPECT_TRUE(reader.lists.empty());
    host.put(m, Size, Variant(std::int32_t(1)));   // the queues exist now: they take the size
    // With one element a single value is already a complete set, so each record yields a list at
    // once and leaves the queue empty; the same stamp can therefore be sent again.
    sendRecord(m, 1, &r, QStringLiteral("0"));
    ASSERT_EQ(reader.lists.size(), 1u);
    EXPECT_EQ(reader.lists[0].values, (std::vector<std::uint32_t>{7}));
    host.put(m, Size, Variant(std::int32_t(272)));   // refused: the queues keep one element
    sendRecord(m, 1, &r, QStringLiteral("0"));
    EXPECT_EQ(reader.lists.size(), 2u);
}
