// Scaling, rounding, absolute value and range check: one output per value received.
#include "rig.h"

#include <kuv/registry.h>

#include <climits>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {
// The numbers repeat from one block to the next, so each of these three sets is valid only with
// its own block: scaling, rounding and range check, in that order.
enum : DISPID { kMin = 1, kMax = 2 };
enum : DISPID { kPrecision = 1, kMethod = 2 };
enum : DISPID { kRangeStart = 1, kRangeEnd = 2 };
// The position in this array is also the number under which the rounding block saves its method,
// and the cases below pick methods by it. The order must therefore stay as it is.
const QString kMethods[] = {QStringLiteral("округление"), QStringLiteral("в большую сторону"),
                            QStringLiteral("в меньшую сторону"), QStringLiteral("отсечение дробной части")};
} // namespace

TEST_F(SingleInput, EveryBlockRegistersWithItsProgIdAndName) {
    struct { const char* progId; const char* name; const char* module; } expected[] = {
        {"Kuv.Scaling.1", "Масштабирование", "KuvScaling"}, {"Kuv.Round.1", "Округление", "KuvRound"},
        {"Kuv.Module.1", "Модуль", "KuvModule"}, {"Kuv.DeltaMeter.1", "Разность", "KuvDeltaMeter"},
        {"Kuv.Integrator.1", "Интегратор", "KuvIntegrator"}, {"Kuv.Increment.1", "Инкрементирование", "KuvIncrement"},
        {"Kuv.TimeAverage.1", "Усреднение по времени", "KuvTimeAverage"},
        {"Kuv.Range.1", "Попадание в диапазон", "KuvRange"}};
    std::set<CLSID> clsids;
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        // ASSERT and not EXPECT, because rec is dereferenced right below and a block that was not
        // found must end the test here.
        ASSERT_TRUE(rec) << e.progId;
        // The names are Cyrillic, so they need fromUtf8; fromLatin1 would turn every byte into a
        // character of its own. It is enough for the ProgIDs and module names, which are plain
        // ASCII.
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        // Only the end of the path is compared, so the directory of the modules may vary.
        EXPECT_TRUE(rec->modulePath.endsWith(QString::fromLatin1(e.module) + QStringLiteral(".so")));
        // insert reports false for an element already in the set, so two blocks sharing a class id
        // fail here.
        EXPECT_TRUE(clsids.insert(rec->clsid).second);
    }
}

TEST_F(SingleInput, ContactsOfTheBlocks) {
    // One expected contact. The flags and the vertical position differ between blocks even where
    // the type is the same, so they are spelled out per contact; the horizontal position and the
    // value kind are derived from the type in the loop.
    struct Pin { std::int32_t number; const char* name; const char* description; float y; std::int32_t type; bool flag1, flag2; };
    struct Case { const char* progId; std::vector<Pin> pins; };
    const Case cases[] = {
        {"Kuv.Scaling.1", {{1, "Вход", "На вход подается число для масштабирования", 0.5f, IN_SIGNAL, true, false},
                           {2, "Выход", "На выходе результат масштабирования", 0.5f, OUT_SIGNAL, true, true}}},
        {"Kuv.Round.1", {{1, "Вход", "На вход подается операнд", 0.5f, IN_SIGNAL, true, false},
                         {2, "Выход", "На выходе округленное число", 0.5f, OUT_SIGNAL, true, true}}},
        {"Kuv.Module.1", {{1, "Вход", "На вход подается операнд", 0.5f, IN_SIGNAL, true, false},
                          {2, "Выход", "На выходе модуль числа", 0.5f, OUT_SIGNAL, true, true}}},
        {"Kuv.DeltaMeter.1", {{1, "Вход", "Вход", 0.5f, IN_SIGNAL, true, false},
                              {2, "Выход", "Выход", 0.5f, OUT_SIGNAL, true, true}}},
        {"Kuv.Integrator.1", {{1, "Вход", "На вход подается значение", 1.0f / 3.0f, IN_SIGNAL, true, false},
                              {2, "Сброс", "Сброс", 2.0f / 3.0f, IN_BOOL, true, false},
                              {3, "Выход", "На выходе результат интегрирования", 0.5f, OUT_SIGNAL, true, false}}},
        {"Kuv.Increment.1", {{1, "Вход", "На вход подается значение", 0.25f, IN_SIGNAL, true, false},
                             {2, "Импульс", "Импульс", 0.5f, IN_BOOL, true, false},
                             {3, "Выход", "На выходе результат инкрементирования", 0.5f, OUT_SIGNAL, true, false},
                             {4, "Сброс", "Сброс", 0.75f, IN_BOOL, true, false}}},
        {"Kuv.TimeAverage.1", {{1, "Значение", "Усредняемые данные", 1.0f / 3.0f, IN_SIGNAL, true, false},
                               {2, "Среднее", "Усредненное значение", 0.5f, OUT_SIGNAL, true, true},
                               {3, "Время", "Время усреднения", 2.0f / 3.0f, IN_SIGNAL, false, false}}},
        {"Kuv.Range.1", {{1, "Значение", "Значение на проверку попадания в диапазон", 0.5f, IN_SIGNAL, false, false},
                         {2, "Результат", "Результат проверки на попадание в диапазон", 0.5f, OUT_BOOL, true, true}}},
    };
    for (const Case& c : cases) {
        auto& b = host.create(QString::fromLatin1(c.progId), false);
        const auto& k = host.contacts[std::int32_t(b.wnd)];
        // The extra contact is the management one, which the table leaves out; it is checked after
        // the inner loop.
        ASSERT_EQ(k.size(), c.pins.size() + 1) << c.progId;
        for (const Pin& p : c.pins) {
            const AnnouncedContact& a = k.at(p.number);
            EXPECT_EQ(a.name, QString::fromUtf8(p.name)) << c.progId << " " << p.number;
            EXPECT_EQ(a.description, QString::fromUtf8(p.description)) << c.progId << " " << p.number;
            // Exact equality works for the thirds because the table computes them in float, as
            // 1.0f / 3.0f; a rounded decimal such as 0.333f would not match.
            EXPECT_EQ(a.y, p.y) << c.progId << " " << p.number;
            // The parity of the contact type picks the side: odd types sit at x = 1, even ones at
            // x = 0.
            EXPECT_EQ(a.x, p.type % 2 ? 1.0f : 0.0f) << c.progId << " " << p.number;
            EXPECT_EQ(a.contactType, p.type) << c.progId << " " << p.number;
            // The yes/no contacts carry their value as a long, the signal contacts as a float.
            EXPECT_EQ(a.valueKind, p.type == IN_BOOL || p.type == OUT_BOOL ? VALUE_LONG : VALUE_FLOAT);
            EXPECT_EQ(a.flag1, p.flag1) << c.progId << " " << p.number;
            EXPECT_EQ(a.flag2, p.flag2) << c.progId << " " << p.number;
        }
        // The map is ordered by contact number, so its last entry is the highest one: the
        // management contact always follows the block's own.
        EXPECT_EQ(k.rbegin()->second.contactType, IN_MANAGE) << c.progId;
    }
    // The time average's caption comes from the shorter title.
    auto& avg = host.create(QStringLiteral("Kuv.TimeAverage.1"));
    // The underscore matters: the registered name of this block begins with the same word but
    // continues with a space, so a caption made from it would fail.
    EXPECT_TRUE(host.get(avg, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Усреднение_")));
}

TEST_F(SingleInput, ScalingMapsMinToMinusOneAndMaxToOne) {
    struct Case { float min, max, x, expected; };
    const float nan = std::nanf("");
    // The rows with finite results fit 2 * (x - Min) / (Max - Min) - 1: for 0..10 and 20 that is
    // 40 / 10 - 1 = 3. The rows with Min = Max also pin the order of the operations: for 3, 3 and
    // 1 this formula would give minus infinity, where plus infinity is expected. Rearranging the
    // arithmetic of the block can therefore break them while the ordinary rows still pass.
    const Case cases[] = {
        {0, 10, 5, 0}, {0, 10, 10, 1}, {0, 10, 0, -1}, {0, 10, 20, 3},      // no clamping
        {4, 2, 4, -1}, {4, 2, 2, 1},                                        // reversed: Min still maps to -1
        {0, 0, 5, nan}, {0, 0, 0, nan},                                     // a new block: Min = Max = 0
        {3, 3, 1, INFINITY}, {3, 3, -5, nan},          // Min = Max: whatever the division gives
        {0, 10, INFINITY, nan}, {0, 10, -INFINITY, nan}, {0, 10, nan, nan},
    };
    for (const Case& c : cases) {
        Rig r = rig(QStringLiteral("Kuv.Scaling.1"), 2);
        host.put(*r.block, kMin, Variant(c.min));
        host.put(*r.block, kMax, Variant(c.max));
        EXPECT_TRUE(r.sink->received.empty()) << "setting a bound sends nothing";
        host.sendFloat(*r.block, 1, c.x);
        ASSERT_EQ(r.sink->received.size(), 1u);
        const float v = r.sink->received[0].asFloat();
        // sameFloat is needed for the NaN rows, since a NaN compares unequal even to itself.
        EXPECT_TRUE(sameFloat(v, c.expected)) << c.min << ".." << c.max << " " << c.x << " gave " << v;
    }
    // A non-finite input sends the quiet NaN of the x86 (0xFFC00000).
    Rig r = rig(QStringLiteral("Kuv.Scaling.1"), 2);
    // Min stays at 0, so the bounds are valid and the NaN can come only from the input.
    host.put(*r.block, kMax, Variant(1.0f));
    host.sendFloat(*r.block, 1, INFINITY);
    // value holds the bits of the float as an integer. Comparing them checks the sign bit of the
    // NaN too, which a float comparison cannot do.
    EXPECT_EQ(std::uint32_t(r.sink->received[0].value), 0xFFC00000u);
}

TEST_F(SingleInput, ScalingAndAbsoluteValueAnswerPullsWithTheLastResult) {
    for (const char* progId : {"Kuv.Scaling.1", "Kuv.Module.1"}) {
        // The conversion to std::string makes this compare the text; two const char pointers would
        // be compared by address.
        const bool scaling = std::string(progId) == "Kuv.Scaling.1";
        Rig r = rig(QString::fromLatin1(progId), 2);
        if (scaling) {
            host.put(*r.block, kMin, Variant(-10.0f));
            host.put(*r.block, kMax, Variant(10.0f));
        }
        pull(r);
        EXPECT_TRUE(r.sink->received.empty()) << progId << ": nothing computed yet";
        host.sendFloat(*r.block, 1, -5, QStringLiteral("источник"));
        // Drops the output sent for the input itself, so the one value counted below is the answer
        // to the pull.
        r.sink->clear();
        pull(r);
        ASSERT_EQ(r.sink->received.size(), 1u) << progId;
        // -5 lies a quarter of the way from -10 to 10: 2 * 5 / 20 - 1 = -0.5. The absolute value
        // is 5.
        EXPECT_EQ(r.sink->received[0].asFloat(), scaling ? -0.5f : 5.0f);
        EXPECT_EQ(r.sink->received[0].text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
    }
}

TEST_F(SingleInput, ScalingPersistsNothingOfItsOwn) {
    auto& b = host.create(QStringLiteral("Kuv.Scaling.1"));
    host.put(b, kMin, Variant(2.0f));
    host.put(b, kMax, Variant(8.0f));
    EXPECT_EQ(host.get(b, kMin).toFloat(), 2.0f);
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    for (const auto& [name, value] : bag.items()) {
        // Both bounds are searched for under any name. Entries of another type count as 0, so
        // toFloat is called on floats only.
        EXPECT_NE(value.vt() == VT_R4 ? value.toFloat() : 0.0f, 2.0f) << name.toStdString();
        EXPECT_NE(value.vt() == VT_R4 ? value.toFloat() : 0.0f, 8.0f) << name.toStdString();
    }
}

TEST_F(SingleInput, RoundingByTheFourMethods) {
    struct Case { std::int32_t precision, method; float input, expected; };
    // Method 0 scales by 10^precision, adds 0.5, cuts off the fraction and scales back. So 2.5
    // becomes 3.0 and gives 3, while -2.7 becomes -2.2 and gives -2. Method 1 rounds up: 1.21 is
    // 12.1 in tenths, then 13, so 1.3. Method 2 rounds down: -12.1 becomes -13, so -1.3. Method 3
    // cuts: -12.9 becomes -12, so -1.2. The rows with 1e30 show that methods 1 to 3 are not
    // limited to 64-bit integers.
    const Case cases[] = {
        {2, 0, 3.14159f, 3.14f}, {2, 0, 2.675f, 2.67f},      // 2.675 is 2.67499995 as a float
        {0, 0, 2.5f, 3}, {0, 0, -2.7f, -2}, {0, 0, -2.2f, -1}, // halves up, negatives toward zero
        {1, 1, 1.21f, 1.3f}, {1, 2, -1.21f, -1.3f}, {1, 3, -1.29f, -1.2f}, {1, 3, 1.29f, 1.2f},
        {6, 0, 0.1234567f, 0.123457f}, {0, 1, -0.5f, -0.0f}, {0, 2, 0.5f, 0},
        {0, 1, 1e30f, 1e30f}, {0, 2, 1e30f, 1e30f}, {0, 3, -1e30f, -1e30f},
    };
    for (const Case& c : cases) {
        Rig r = rig(QStringLiteral("Kuv.Round.1"), 2);
        host.put(*r.block, kPrecision, Variant(c.precision));
        host.put(*r.block, kMethod, Variant(kMethods[c.method]));
        host.sendFloat(*r.block, 1, c.input);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT);
        // Zeros of either sign compare equal, so the row expecting -0 would accept +0 as well.
        EXPECT_EQ(r.sink->received[0].asFloat(), c.expected)
            << c.precision << " " << c.method << " " << c.input << " gave " << r.sink->received[0].asFloat();
    }
}

TEST_F(SingleInput, RoundingOutsideThe64BitRangeGivesTheX86Result) {
    // b + 0.5 beyond the 64-bit integers (or NaN) converts as the x86 does: INT64_MIN.
    struct Case { std::int32_t precision; float input, expected; };
    // A large positive input thus comes out negative: 1e13 with six places gives -2^63 / 1e6,
    // about -9.22e12. The last row stays below the limit of about 9.22e18 and returns its input.
    const Case cases[] = {
        {0, 1e30f, float(double(INT64_MIN))},
        {0, -1e30f, float(double(INT64_MIN))},
        {0, std::nanf(""), float(double(INT64_MIN))},
        {0, INFINITY, float(double(INT64_MIN))},
        {6, 1e13f, float(double(INT64_MIN) / 1e6)},     // 1e19 is past 2^63
        {6, 9e12f, 9e12f},                              // 9e18 is still inside
    };
    for (const Case& c : cases) {
        // The method is left alone, so these cases run with the default of a new block, which is
        // plain rounding.
        Rig r = rig(QStringLiteral("Kuv.Round.1"), 2);
        host.put(*r.block, kPrecision, Variant(c.precision));
        host.sendFloat(*r.block, 1, c.input);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(r.sink->received[0].asFloat(), c.expected) << c.precision << " " << c.input;
    }
}

TEST_F(SingleInput, RoundingPropertiesAndStoredValues) {
    Rig r = rig(QStringLiteral("Kuv.Round.1"), 2);
    // The setter limits the precision to 0..6: 9 is stored as 6 and -3 as 0.
    for (auto [set, stored] : {std::pair{9, 6}, std::pair{-3, 0}, std::pair{4, 4}}) {
        host.put(*r.block, kPrecision, Variant(std::int32_t(set)));
        EXPECT_EQ(host.get(*r.block, kPrecision).toInt(), stored) << set;
    }
    for (const QString& m : kMethods) {
        host.put(*r.block, kMethod, Variant(m));
        EXPECT_EQ(host.get(*r.block, kMethod).toString(), m);
    }
    // Only the capital letter differs from the first method. The last method was set just before,
    // so reading the first one shows a fallback and not an ignored call.
    host.put(*r.block, kMethod, Variant(QStringLiteral("Округление")));
    EXPECT_EQ(host.get(*r.block, kMethod).toString(), kMethods[0]) << "an unknown text selects rounding";
    QString name, doc;
    r.block->dispatch()->GetTypeInfo()->GetDocumentation(kMethod, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Метод округления:округление;в большую сторону;в меньшую сторону;"
                                  "отсечение дробной части;"));

    // Saved under the Russian names; loaded values are not bounded.
    host.put(*r.block, kPrecision, Variant(std::int32_t(3)));
    host.put(*r.block, kMethod, Variant(kMethods[2]));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Количество знаков после запятой"))->toInt(), 3);
    // The method is saved as its number, not as the text that the property shows.
    EXPECT_EQ(bag.find(QStringLiteral("Метод округления"))->toInt(), 2);
    auto& other = host.create(QStringLiteral("Kuv.Round.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kPrecision).toInt(), 3);
    EXPECT_EQ(host.get(other, kMethod).toString(), kMethods[2]);
    bag.set(QStringLiteral("Количество знаков после запятой"), Variant(std::int32_t(9)));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    // Through the setter 9 would have become 6. Code that uses the precision must therefore cope
    // with any number a bag can hold, as the steps below do.
    EXPECT_EQ(host.get(other, kPrecision).toInt(), 9);

    // A stored negative precision keeps the previous result; a stored unknown method gives 0.
    host.put(*r.block, kPrecision, Variant(std::int32_t(0)));
    host.put(*r.block, kMethod, Variant(kMethods[0]));
    host.sendFloat(*r.block, 1, 2.5f);
    // This bag has no _Version entry, and Load still succeeds and takes over the values in it.
    PropertyBag odd;
    odd.set(QStringLiteral("Количество знаков после запятой"), Variant(std::int32_t(-1)));
    ASSERT_EQ(persist(*r.block)->Load(odd), S_OK);
    host.sendFloat(*r.block, 1, 7.7f);
    // 10^400 is past the largest double, about 1.8e308, so the scale becomes infinite. Depending
    // on what is divided by it the result is 0 or NaN, and the check below accepts both.
    odd.set(QStringLiteral("Количество знаков после запятой"), Variant(std::int32_t(400)));
    ASSERT_EQ(persist(*r.block)->Load(odd), S_OK);
    host.sendFloat(*r.block, 1, 7.7f);
    odd.set(QStringLiteral("Количество знаков после запятой"), Variant(std::int32_t(1)));
    odd.set(QStringLiteral("Метод округления"), Variant(std::int32_t(7)));
    ASSERT_EQ(persist(*r.block)->Load(odd), S_OK);
    host.sendFloat(*r.block, 1, 7.7f);
    const std::vector<float> got = floatsOf(*r.sink);
    // Four inputs, four outputs: even with an odd precision or method the block sends something
    // for each value.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], 3.0f);
    EXPECT_EQ(got[1], 3.0f) << "negative precision: the previous result again";
    EXPECT_TRUE(got[2] == 0.0f || std::isnan(got[2])) << "10^400 overflows without a fault";
    EXPECT_EQ(got[3], 0.0f) << "an unknown method rounds to 0";
    // The method number is still the 7 from the bag, yet the property reads as the first method.
    EXPECT_EQ(host.get(*r.block, kMethod).toString(), kMethods[0]);
}

TEST_F(SingleInput, AbsoluteValue) {
    struct Case { float input, expected; };
    const Case cases[] = {{-3.5f, 3.5f}, {0, 0}, {-0.0f, 0}, {2, 2}, {-INFINITY, INFINITY}};
    for (const Case& c : cases) {
        Rig r = rig(QStringLiteral("Kuv.Module.1"), 2);
        host.sendFloat(*r.block, 1, c.input);
        ASSERT_EQ(r.sink->received.size(), 1u);
        // The bits are compared because -0 equals +0 as a float; only this way does the row with
        // -0 prove that the sign is cleared.
        EXPECT_EQ(floatBits(r.sink->received[0].asFloat()), floatBits(c.expected)) << c.input;
    }
    // A NaN goes on as a NaN with the sign cleared.
    Rig r = rig(QStringLiteral("Kuv.Module.1"), 2);
    host.sendFloat(*r.block, 1, bitsFloat(std::int32_t(0xFFC00000u)));
    // Clearing the top bit of 0xFFC00000 leaves 0x7FC00000, with the rest of the NaN unchanged.
    EXPECT_EQ(std::uint32_t(r.sink->received[0].value), 0x7FC00000u);
    // Nothing of its own is persisted; the version is the base's.
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
}

TEST_F(SingleInput, RangeCheck) {
    struct Case { float start, end, value; std::int32_t expected; };
    // Both ends belong to the range, so 0 and 10 give 1 for 0..10. A reversed range is not
    // swapped, unlike the bounds of the random number.
    const Case cases[] = {
        {0, 10, 0, 1}, {0, 10, 10, 1}, {0, 10, 5, 1}, {0, 10, 10.5f, 0}, {0, 10, -0.1f, 0},
        {0, 0, 0, 1}, {0, 0, 1, 0},                   // a new block: only 0 is in range
        {10, 0, 5, 0},                                // a reversed range contains nothing
    };
    for (const Case& c : cases) {
        Rig r = rig(QStringLiteral("Kuv.Range.1"), 2);
        host.put(*r.block, kRangeStart, Variant(c.start));
        host.put(*r.block, kRangeEnd, Variant(c.end));
        host.sendFloat(*r.block, 1, c.value);
        ASSERT_EQ(r.sink->received.size(), 1u);
        // The result is a long 0 or 1, not a float, in line with the yes/no type of the output
        // contact.
        EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
        EXPECT_EQ(r.sink->received[0].value, c.expected) << c.start << ".." << c.end << " " << c.value;
    }
    // A non-finite value or bound sends nothing.
    for (auto [bound, value] : {std::pair{10.0f, INFINITY}, std::pair{10.0f, std::nanf("")},
                                std::pair{INFINITY, 5.0f}}) {
        Rig r = rig(QStringLiteral("Kuv.Range.1"), 2);
        // The start stays at its default of 0, so each round has just one non-finite number,
        // either the bound or the value.
        host.put(*r.block, kRangeEnd, Variant(bound));
        host.sendFloat(*r.block, 1, value);
        EXPECT_TRUE(r.sink->received.empty()) << bound << " " << value;
    }
}

TEST_F(SingleInput, RangeBoundsReevaluateWhileRunning) {
    Rig r = rig(QStringLiteral("Kuv.Range.1"), 2);
    host.put(*r.block, kRangeEnd, Variant(10.0f));
    EXPECT_TRUE(r.sink->received.empty()) << "not running: a bound only stores";
    host.start();
    host.sendFloat(*r.block, 1, 15);
    host.put(*r.block, kRangeEnd, Variant(20.0f));
    host.put(*r.block, kRangeStart, Variant(16.0f));
    // One output for the input and one for each of the two setters. 15 is outside [0, 10], inside
    // [0, 20] and outside [16, 20], which gives 0, 1, 0.
    ASSERT_EQ(r.sink->received.size(), 3u);
    EXPECT_EQ(r.sink->received[0].value, 0);
    EXPECT_EQ(r.sink->received[1].value, 1) << "15 is in [0, 20]";
    EXPECT_EQ(r.sink->received[2].value, 0);
    // The setters evaluate without the finiteness test: a NaN value gives 0.
    host.sendFloat(*r.block, 1, std::nanf(""));
    host.put(*r.block, kRangeStart, Variant(0.0f));
    // The NaN input sent nothing itself but was kept as the last value, so only the setter adds an
    // output. Comparisons with a NaN are false, hence the 0 although the range is now [0, 20].
    ASSERT_EQ(r.sink->received.size(), 4u);
    EXPECT_EQ(r.sink->received[3].value, 0);
    // No stored output: a pull sends nothing.
    r.sink->clear();
    pull(r);
    EXPECT_TRUE(r.sink->received.empty());
}

TEST_F(SingleInput, RangePersistenceNeedsVersion30002) {
    auto& b = host.create(QStringLiteral("Kuv.Range.1"));
    host.put(b, kRangeStart, Variant(-1.5f));
    host.put(b, kRangeEnd, Variant(2.5f));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30002);
    EXPECT_EQ(bag.find(QStringLiteral("Начало диапазона"))->toFloat(), -1.5f);
    EXPECT_EQ(bag.find(QStringLiteral("Конец диапазона"))->toFloat(), 2.5f);
    auto& other = host.create(QStringLiteral("Kuv.Range.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kRangeStart).toFloat(), -1.5f);
    EXPECT_EQ(host.get(other, kRangeEnd).toFloat(), 2.5f);
    PropertyBag old = bag;
    // One below the version that this block saves. The load succeeds but leaves the bounds as they
    // are, so the 99 written next must not show up.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x30001)));
    old.set(QStringLiteral("Конец диапазона"), Variant(99.0f));
    ASSERT_EQ(persist(other)->Load(old), S_OK);
    EXPECT_EQ(host.get(other, kRangeEnd).toFloat(), 2.5f);
    // InitNew takes a block that already holds loaded bounds back to the defaults of a new one.
    ASSERT_EQ(persist(other)->InitNew(), S_OK);
    EXPECT_EQ(host.get(other, kRangeEnd).toFloat(), 0.0f);
}

TEST_F(SingleInput, RunStartAsksTheLinkedInputOfEveryBlock) {
    struct Case { const char* progId; std::int32_t output; };
    const Case cases[] = {{"Kuv.Scaling.1", 2}, {"Kuv.Round.1", 2}, {"Kuv.Module.1", 2}, {"Kuv.DeltaMeter.1", 2},
                          {"Kuv.Integrator.1", 3}, {"Kuv.Increment.1", 3}, {"Kuv.TimeAverage.1", 2},
                          {"Kuv.Range.1", 2}};
    for (const Case& c : cases) {
        TestHost::Component* srcC = nullptr;
        Probe& src = host.createProbe(true, 0, &srcC);
        Rig r = rig(QString::fromLatin1(c.progId), c.output);
        // The link must exist before the start, because the block asks its input when the run
        // begins.
        host.link(*srcC, 1, *r.block, 1);
        src.StoreContactValue(0, 0, QString());
        host.start();
        // Comparing the whole vector checks the count as well: one pull, for contact 1, and no
        // second one.
        EXPECT_EQ(src.pullsAnswered, std::vector<std::int32_t>{1}) << c.progId;
        // All cases share the host, so the run ends before the next block is added and started.
        host.stop();
    }
}
