// The element-wise array analyzers through the test host and their real modules,
// against results numpy/scipy give for the same arrays (analyzer_fixtures.h).
#include "analyzer_fixtures.h"
#include "array_rig.h"

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <functional>
#include <optional>
#include <limits>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// NaN equals nothing, itself included, so expected arrays that hold it go through expectArrayNear,
// which tests it with isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
using Prepare = std::function<void(TestHost&, const TestHost::Component&)>;

// Each test gets a fresh fixture and so its own host. The host is a member and exists before SetUp
// runs, but blocks are created only in the test bodies, after their modules are registered.
class Elementwise : public ::testing::Test {
public:
    void SetUp() override {
        registerModules({"KuvArrayAnalyzerDB", "KuvArrayAnalyzerInteg", "KuvArrayAnalyzerNorm",
                         "KuvArrayAnalyzerMedian", "KuvArrayAnalyzerDiff", "KuvArrayAnalyzerAbs",
                         "KuvArrayAnalyzerTrim", "KuvArrayAnalyzerSort", "KuvArrayAnalyzerRestrict",
                         "KuvArrayAnalyzerConst"});
    }
    Rig rig(const char* progId, bool operate = true) {
        // Output contact 2 of the block is wired to the probe contact that accepts anything, which
        // is the one arraysOn and last look at.
        return makeRig(host, QString::fromLatin1(progId), {{2, kProbeArray}}, operate);
    }
    // The block receives a bare pointer and a count, not a vector. Tests of null pointers, wrong
    // counts or borrowed buffers therefore call sendArray directly.
    static void send(const Rig& r, const std::vector<float>& x) {
        sendArray(*r.block, 1, x.data(), std::int32_t(x.size()), ARRAY_FLOAT);
    }
    // The last array the probe got from contact 2 (empty when none).
    static std::vector<float> last(const Rig& r) {
        // An empty result and no result look the same here, so tests that must tell them apart
        // count the entries of arraysOn instead.
        const auto got = arraysOn(*r.sink, kProbeArray);
        return got.empty() ? std::vector<float>{} : got.back()->floats;
    }
    TestHost host;
};

// The id and value are captured by copy because the function is stored in a case table and runs
// later, once the block exists.
Prepare put(DISPID id, Variant v) {
    return [id, v](TestHost& h, const TestHost::Component& c) { h.put(c, id, v); };
}
// The steps run in order, a and then b. Nesting calls gives three or more settings, as the
// Restrict case with level, width and mode does.
Prepare both(Prepare a, Prepare b) {
    return [a, b](TestHost& h, const TestHost::Component& c) { a(h, c); b(h, c); };
}
// Property 2 is the operation only on the Const block. On DB the same number is the factor and on
// Trim the size of the cut, so this helper fits Const cases alone.
Prepare operation(const char* text) { return put(2, Variant(QString::fromUtf8(text))); }
// There is no range check: from + count must not exceed the size of x. The Trim cases cut 5
// elements and expect 19, taken from 0 on for a cut on the right and from 5 on for one on the
// left.
std::vector<float> slice(const std::vector<float>& x, std::size_t from, std::size_t count) {
    return std::vector<float>(x.begin() + std::ptrdiff_t(from), x.begin() + std::ptrdiff_t(from + count));
}

} // namespace

TEST_F(Elementwise, EveryMemberRegistersWithItsProgIdNameAndContacts) {
    struct Entry { const char* progId; const char* name; const char* caption; const char* outputName; float outputY; };
    const Entry entries[] = {
        {"Kuv.ArrayAnalyzerDB.1", "Расчет уровня в дБ", "Расчет уровня в дБ_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerInteg.1", "Интегрирование массива", "Интегрирование массива_1", "A{ Y }", 1.0f / 3.0f},
        {"Kuv.ArrayAnalyzerNorm.1", "Нормализация массива", "Нормализация массива_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerMedian.1", "Медианный фильтр", "Медианный фильтр_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerDiff.1", "Дифференцирование массива", "Дифференцирование массива_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerCtrlAbs.1", "Взятие модуля", "Взятие модуля_1", "Модуль{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerTrim.1", "Сокращение массива", "Сокращение массива_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerSort.1", "Сортировка массива", "Сортировка массива_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerRestrict.1", "Ограничение массива", "Ограничение массива_1", "A{ Y }", 0.5f},
        {"Kuv.ArrayAnalyzerConst.1", "Операция с константой", "Операция с константой_1", "A{ Y }", 0.5f},
    };
    std::set<QString> clsids;
    for (const Entry& e : entries) {
        // A failed ASSERT inside the helper leaves only the helper. This wrapper ends the test as
        // well, so the lookup below never dereferences a missing record.
        ASSERT_NO_FATAL_FAILURE(expectRegistered(e.progId, e.name, clsids));
        auto lib = ClassRegistry::instance().findTypeLib(
            ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId))->libid);
        ASSERT_TRUE(lib) << e.progId;
        EXPECT_EQ(lib->major, 3) << e.progId << ": type library version";
        auto& c = host.create(QString::fromLatin1(e.progId), false);
        EXPECT_EQ(host.get(c, DISPID_KUV_CAPTION).toString(), u(e.caption)) << e.progId;
        const auto& pins = announced(host, c);
        ASSERT_TRUE(pins.count(1) && pins.count(2)) << e.progId;
        EXPECT_EQ(pins.at(1).contactType, IN_PARRAY);
        EXPECT_EQ(pins.at(1).description, u("Входной массив"));
        EXPECT_EQ(pins.at(2).contactType, OUT_PARRAY);
        EXPECT_EQ(pins.at(2).name, u(e.outputName)) << e.progId;
        EXPECT_FLOAT_EQ(pins.at(2).y, e.outputY) << e.progId;
        // The property manager takes the number after the last ordinary contact. Const has its
        // constant on 3, which pushes the manager to 4; the others have it on 3.
        const std::int32_t manager = QString::fromLatin1(e.progId).contains(QStringLiteral("Const")) ? 4 : 3;
        ASSERT_TRUE(pins.count(manager)) << e.progId;
        EXPECT_EQ(pins.at(manager).contactType, IN_MANAGE) << e.progId;
    }
    // The set swallows duplicates, so its size matches the table only if no two classes share a
    // CLSID.
    EXPECT_EQ(clsids.size(), std::size(entries));
    // Const alone has a second input, so its constant contact and the position of its array input
    // are checked apart from the table.
    auto& c = host.create(QStringLiteral("Kuv.ArrayAnalyzerConst.1"), false);
    const auto& pins = announced(host, c);
    EXPECT_EQ(pins.at(3).name, u("Константа"));
    EXPECT_EQ(pins.at(3).contactType, IN_SIGNAL);
    EXPECT_FLOAT_EQ(pins.at(1).y, 1.0f / 3.0f);
}

// Every case runs on a new block whose properties are set before the array arrives, so exactly one
// result is expected and it reflects the finished settings.
TEST_F(Elementwise, ResultsMatchNumpy) {
    using namespace fixtures;
    struct Case {
        const char* progId;
        Prepare setup;
        // A pointer to the fixture array, not a copy, so the address handed to the block can be
        // compared with the address of the result.
        const std::vector<float>* x;
        std::vector<float> want;
        const char* what;
    };
    // A null setup tests the defaults. An even median window drops to the odd one below it (4 acts
    // as 3), windows 1 and 0 pass the array through, and an unknown sort order means descending.
    // The dB, power and logarithm cases use the positive array, since logarithms of negative
    // numbers and their fractional powers are NaN.
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerDB.1", nullptr, &ew_positive, ew_db_default, "dB, defaults"},
        {"Kuv.ArrayAnalyzerDB.1", both(put(1, Variant(2.0f)), put(2, Variant(10.0f))), &ew_positive,
         ew_db_ref2_factor10, "dB, reference 2, factor 10"},
        {"Kuv.ArrayAnalyzerInteg.1", put(1, Variant(0.5f)), &ew_signed, ew_integ_dt05, "integral"},
        {"Kuv.ArrayAnalyzerInteg.1", both(put(1, Variant(0.5f)), put(2, Variant(true))), &ew_signed,
         ew_integ_dt05_nomean, "integral without its mean"},
        {"Kuv.ArrayAnalyzerNorm.1", nullptr, &ew_signed, ew_norm, "normalised"},
        {"Kuv.ArrayAnalyzerMedian.1", nullptr, &ew_signed, ew_median_3, "median 3"},
        {"Kuv.ArrayAnalyzerMedian.1", put(1, Variant(std::int32_t(5))), &ew_signed, ew_median_5, "median 5"},
        {"Kuv.ArrayAnalyzerMedian.1", put(1, Variant(std::int32_t(4))), &ew_signed, ew_median_3, "median 4 as 3"},
        {"Kuv.ArrayAnalyzerMedian.1", put(1, Variant(std::int32_t(1))), &ew_signed, ew_signed, "median 1"},
        {"Kuv.ArrayAnalyzerMedian.1", put(1, Variant(std::int32_t(0))), &ew_signed, ew_signed, "median 0 unfiltered"},
        {"Kuv.ArrayAnalyzerDiff.1", nullptr, &ew_signed, ew_diff, "differences"},
        {"Kuv.ArrayAnalyzerCtrlAbs.1", nullptr, &ew_signed, ew_abs, "absolute values"},
        {"Kuv.ArrayAnalyzerSort.1", nullptr, &ew_signed, ew_sort_down, "sorted down"},
        {"Kuv.ArrayAnalyzerSort.1", put(1, Variant(u("По возрастанию"))), &ew_signed, ew_sort_up, "sorted up"},
        {"Kuv.ArrayAnalyzerSort.1", put(1, Variant(u("как-нибудь"))), &ew_signed, ew_sort_down, "unknown order"},
        {"Kuv.ArrayAnalyzerRestrict.1", both(put(1, Variant(0.5f)), put(2, Variant(2.0f))), &ew_signed,
         ew_restrict_extreme, "clipped"},
        {"Kuv.ArrayAnalyzerRestrict.1",
         both(both(put(1, Variant(0.5f)), put(2, Variant(2.0f))), put(3, Variant(u("Уровень")))), &ew_signed,
         ew_restrict_level, "clipped to the level"},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(5))), &ew_signed, slice(ew_signed, 0, 19),
         "trimmed on the right"},
        {"Kuv.ArrayAnalyzerTrim.1", both(put(2, Variant(std::int32_t(5))), put(1, Variant(u("Слева")))), &ew_signed,
         slice(ew_signed, 5, 19), "trimmed on the left"},
        {"Kuv.ArrayAnalyzerConst.1", put(1, Variant(kConst)), &ew_signed, ew_const_add, "add"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(kConst)), operation("Вычитание")), &ew_signed, ew_const_sub,
         "subtract"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(kConst)), operation("Умножение")), &ew_signed, ew_const_mul,
         "multiply"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(kConst)), operation("Деление")), &ew_signed, ew_const_div,
         "divide"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(kConst)), operation("Константа в степени элементов массива")),
         &ew_positive, ew_const_pow_c_x, "constant to the elements"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(kConst)), operation("Элементы массива в степени константы")),
         &ew_positive, ew_const_pow_x_c, "elements to the constant"},
        {"Kuv.ArrayAnalyzerConst.1",
         both(put(1, Variant(kConst)), operation("Логарифм элементов массива по основанию константы")), &ew_positive,
         ew_const_log, "logarithm to the constant"},
    };
    for (const Case& c : cases) {
        Rig r = rig(c.progId);
        if (c.setup) c.setup(host, *r.block);
        send(r, *c.x);
        const auto got = arraysOn(*r.sink, kProbeArray);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0]->type, ARRAY_FLOAT) << c.what;
        // The text that travels with the array is the block's help string, so a receiver gets that
        // string along with the data.
        EXPECT_EQ(got[0]->text, helpOf(host, *r.block)) << c.what;
        EXPECT_NE(got[0]->address.value, std::intptr_t(c.x->data())) << c.what << ": the result is the block's own";
        // The tolerance is scaled by the largest expected magnitude, not by each element: if that
        // is 100, every element may be off by 2e-4. Small elements of a wide-ranging array are
        // thus checked loosely, and the small cases below cover exact numbers.
        expectArrayNear(got[0]->floats, c.want, 2e-6f, c.what);
    }
}

// Hand-checkable numbers for the edges. Norm divides by the signed maximum, so -4, -2 over -2
// gives 2, 1, and a maximum of 0 or NaN sends nothing. Median needs more elements than its window:
// three with window 3 send nothing. For 1, 9, 2, 3 the inner medians are 2 and 3 while the ends
// come out as 1 and 3; padding with zeros would make the last one 2.
TEST_F(Elementwise, SmallCasesOfTheMembers) {
    struct Case {
        const char* progId;
        Prepare setup;
        std::vector<float> x;
        // An empty vector differs from nullopt: cutting 5 of 5 elements sends an array of length
        // 0, while cutting 6 of 5 sends nothing at all.
        std::optional<std::vector<float>> want;   // nullopt: nothing sent
        const char* what;
    };
    // The dB defaults are reference 0.001 and factor 20, so 0.01 gives 20 * log10(10) = 20. Integ
    // starts at 0 and its mean is taken off the result: 0, 0.5, 1 less 0.5; taken off the input it
    // would leave only zeros. Restrict keeps half the width on each side of the level, so width 2
    // about 0 is -1 to 1; values outside go to the nearer edge, or to the level itself in the
    // other mode. NaN sorts last in both directions.
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(4.0f)), operation("Деление")), {2, 8}, {{0.5f, 2}}, "2, 8 / 4"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(2.0f)), operation("Константа в степени элементов массива")),
         {3}, {{8}}, "2^3"},
        {"Kuv.ArrayAnalyzerConst.1", both(put(1, Variant(0.0f)), operation("Деление")), {1, -1},
         {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}}, "division by zero"},
        {"Kuv.ArrayAnalyzerDB.1", nullptr, {0.001f, 0.01f, 1}, {{0, 20, 60}}, "dB"},
        {"Kuv.ArrayAnalyzerInteg.1", put(1, Variant(0.5f)), {1, 1, 1}, {{0, 0.5f, 1}}, "integral"},
        {"Kuv.ArrayAnalyzerInteg.1", both(put(1, Variant(0.5f)), put(2, Variant(true))), {1, 1, 1},
         {{-0.5f, 0, 0.5f}}, "integral without mean"},
        {"Kuv.ArrayAnalyzerNorm.1", nullptr, {1, 2, 4}, {{0.25f, 0.5f, 1}}, "norm"},
        {"Kuv.ArrayAnalyzerNorm.1", nullptr, {-4, -2}, {{2, 1}}, "norm by a negative maximum"},
        {"Kuv.ArrayAnalyzerNorm.1", nullptr, {0, 0, -3}, std::nullopt, "norm by a zero maximum"},
        {"Kuv.ArrayAnalyzerNorm.1", nullptr, {kNaN, 1}, std::nullopt, "norm by a NaN maximum"},
        {"Kuv.ArrayAnalyzerDiff.1", nullptr, {1, 4, 9}, {{3, 5}}, "diff"},
        {"Kuv.ArrayAnalyzerDiff.1", nullptr, {1}, std::nullopt, "diff of one element"},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(2))), {1, 2, 3, 4, 5}, {{1, 2, 3}}, "right"},
        {"Kuv.ArrayAnalyzerTrim.1", both(put(2, Variant(std::int32_t(2))), put(1, Variant(u("Слева")))),
         {1, 2, 3, 4, 5}, {{3, 4, 5}}, "left"},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(6))), {1, 2, 3, 4, 5}, std::nullopt, "cut too long"},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(5))), {1, 2, 3, 4, 5}, {{}}, "cut to nothing"},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(-3))), {1, 2}, {{1, 2}}, "negative cut"},
        {"Kuv.ArrayAnalyzerSort.1", nullptr, {2, 3, 1}, {{3, 2, 1}}, "sort"},
        {"Kuv.ArrayAnalyzerSort.1", nullptr, {kNaN, 2, kNaN, 5, 1}, {{5, 2, 1, kNaN, kNaN}}, "sort with NaN"},
        {"Kuv.ArrayAnalyzerSort.1", put(1, Variant(u("По возрастанию"))), {kNaN, 2, 5, 1}, {{1, 2, 5, kNaN}},
         "sort up with NaN"},
        {"Kuv.ArrayAnalyzerRestrict.1", put(2, Variant(2.0f)), {-5, 0.5f, 5}, {{-1, 0.5f, 1}}, "extreme"},
        {"Kuv.ArrayAnalyzerRestrict.1", both(put(2, Variant(2.0f)), put(3, Variant(u("Уровень")))), {-5, 0.5f, 5},
         {{0, 0.5f, 0}}, "level"},
        {"Kuv.ArrayAnalyzerMedian.1", nullptr, {1, 9, 2}, std::nullopt, "window not below the count"},
        {"Kuv.ArrayAnalyzerMedian.1", nullptr, {1, 9, 2, 3}, {{1, 2, 3, 3}}, "window 3 of 4"},
    };
    for (const Case& c : cases) {
        Rig r = rig(c.progId);
        if (c.setup) c.setup(host, *r.block);
        send(r, c.x);
        const auto got = arraysOn(*r.sink, kProbeArray);
        // Silence is the expected outcome here, and there is no result whose count or elements
        // could be compared.
        if (!c.want) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.what;
        // The value field of a received array carries its element count, 0 for the empty part.
        EXPECT_EQ(got[0]->value, std::int32_t(c.want->size())) << c.what;
        expectArrayNear(got[0]->floats, *c.want, 1e-6f, c.what);
    }
    // dTime of 0 or less is stored as 2e-6.
    auto& integ = host.create(QStringLiteral("Kuv.ArrayAnalyzerInteg.1"));
    host.put(integ, 1, Variant(-1.0f));
    EXPECT_FLOAT_EQ(host.get(integ, 1).toFloat(), 2e-6f);
}

TEST_F(Elementwise, BadArraysSendNothingOversizedOnesAreCapped) {
    // The 2.0 filling matters for Norm, which sends nothing when the maximum is 0. Nine elements
    // above the limit make the cap visible in the count.
    std::vector<float> big(std::size_t(KUV_MAX_ARRAY) + 9, 2.0f);
    const float three[] = {1, 2, 3};
    for (const char* progId : {"Kuv.ArrayAnalyzerDB.1", "Kuv.ArrayAnalyzerInteg.1", "Kuv.ArrayAnalyzerNorm.1",
                               "Kuv.ArrayAnalyzerMedian.1", "Kuv.ArrayAnalyzerDiff.1", "Kuv.ArrayAnalyzerCtrlAbs.1",
                               "Kuv.ArrayAnalyzerTrim.1", "Kuv.ArrayAnalyzerSort.1", "Kuv.ArrayAnalyzerRestrict.1",
                               "Kuv.ArrayAnalyzerConst.1"}) {
        Rig r = rig(progId);
        host.valueEvents(*r.block, true);
        // The three bad forms are a null pointer with a positive count, a good pointer with count
        // 0, and a good pointer with a negative count.
        sendArray(*r.block, 1, nullptr, 5, ARRAY_FLOAT);
        sendArray(*r.block, 1, three, 0, ARRAY_FLOAT);
        sendArray(*r.block, 1, three, -2, ARRAY_FLOAT);
        // On the other members contact 3 is the property manager, and a word sent there must not
        // produce a result either.
        sendWord(*r.block, 3, floatBits(1.0f), VT_KUV_FLOAT);   // Const's constant: no array yet
        EXPECT_TRUE(r.sink->received.empty()) << progId;
        // A refused array is still announced on input contact 1, with count 0 even when the sender
        // claimed 5 or -2.
        EXPECT_EQ(arrayNotices(host, *r.block),
                  (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {1, 0}, {1, 0}}))
            << progId;
        sendArray(*r.block, 1, big.data(), std::int32_t(big.size()), ARRAY_FLOAT);
        const auto got = arraysOn(*r.sink, kProbeArray);
        ASSERT_EQ(got.size(), 1u) << progId;
        // Diff yields one element fewer than it takes, so the capped input of KUV_MAX_ARRAY
        // elements gives KUV_MAX_ARRAY - 1 differences.
        const bool diff = QString::fromLatin1(progId).contains(QStringLiteral("Diff"));
        EXPECT_EQ(got[0]->value, diff ? KUV_MAX_ARRAY - 1 : KUV_MAX_ARRAY) << progId;
        // The notice of the oversized array reports what the block took of it, after the result.
        EXPECT_EQ(arrayNotices(host, *r.block).back(), std::make_pair(std::int32_t(1), KUV_MAX_ARRAY)) << progId;
        // Entries 0 to 2 belong to the refused arrays, so entry 3 is the first notice of the
        // accepted one and must be the output on contact 2.
        EXPECT_EQ(arrayNotices(host, *r.block)[3], std::make_pair(std::int32_t(2), got[0]->value)) << progId;
    }
}

TEST_F(Elementwise, ConstantOperationAndCopyOnReceipt) {
    Rig r = rig("Kuv.ArrayAnalyzerConst.1");
    EXPECT_EQ(host.get(*r.block, 2).toString(), u("Сложение"));
    std::vector<float> sender = {1, 2, 3};
    send(r, sender);
    // Assigning the same number of elements reuses the vector's storage. A block that kept only
    // the pointer would now see 100s and send 110 three times instead of 11, 12, 13.
    sender.assign({100, 100, 100});                         // the sender reuses its buffer
    sendWord(*r.block, 3, floatBits(10.0f), VT_KUV_FLOAT);  // recomputes at once, in design mode too
    EXPECT_EQ(last(r), (std::vector<float>{11, 12, 13}));
    host.put(*r.block, 2, Variant(u("Умножение")));         // design mode: only stored
    host.put(*r.block, 1, Variant(2.0f));
    EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), 2u);
    EXPECT_EQ(host.get(*r.block, 2).toString(), u("Умножение"));
    // An unknown operation text is not refused: it turns the stored multiplication back into
    // addition, which is what the next run starts with.
    host.put(*r.block, 2, Variant(u("нет такого")));
    EXPECT_EQ(host.get(*r.block, 2).toString(), u("Сложение"));

    // A new run starts without the array: property changes compute nothing until one arrives.
    host.start();
    // The count stays at the two results from before the start: one from the array and one from
    // the constant's signal. The array held from then must not be used.
    host.put(*r.block, 1, Variant(3.0f));
    EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), 2u);
    // Result 3 comes from this array, 4 from the change of operation and 5 from the change of
    // constant. The last is 1, 2 times 4, hence 4, 8.
    send(r, {1, 2});
    host.put(*r.block, 2, Variant(u("Умножение")));
    host.put(*r.block, 1, Variant(4.0f));
    EXPECT_EQ(last(r), (std::vector<float>{4, 8}));
    EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), 5u);

    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    // The constant is saved with the value last put, 4, under its Russian name.
    EXPECT_EQ(bag.find(u("Константа для арифметических действий"))->toFloat(), 4.0f);
    EXPECT_FALSE(bag.contains(u("OperationType")));
}

// Covers the blocks whose property changes recompute while running: the array received before the
// start must be gone, and one received during the run must be kept for later changes.
TEST_F(Elementwise, RunModeForgetsTheArray) {
    struct Case { const char* progId; DISPID property; Variant value; bool keeps; };
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerDB.1", 2, Variant(10.0f), false},
        {"Kuv.ArrayAnalyzerMedian.1", 1, Variant(std::int32_t(3)), false},
        {"Kuv.ArrayAnalyzerRestrict.1", 1, Variant(1.0f), false},
        {"Kuv.ArrayAnalyzerTrim.1", 2, Variant(std::int32_t(1)), false},
        {"Kuv.ArrayAnalyzerConst.1", 1, Variant(1.0f), false},
    };
    for (const Case& c : cases) {
        Rig r = rig(c.progId);
        // Four elements are the fewest that satisfy the median window of 3, which must be smaller
        // than the count. With three the Median case would send nothing.
        send(r, {1, 2, 3, 4});
        host.start();
        host.put(*r.block, c.property, c.value);
        EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), 1u) << c.progId;
        send(r, {1, 2, 3, 4});
        // The value is the same as the one put before, and a third result is still expected:
        // putting a property recomputes even when nothing changed. The count goes 1 for the first
        // array, 2 for the second, 3 for this.
        host.put(*r.block, c.property, c.value);
        EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), 3u) << c.progId << ": recomputed while running";
        // All cases share one host, so it has to stop here for the next block to receive its first
        // array outside a run.
        host.stop();
    }
}

// Method 3 reads one element of the part last sent, not of the array received, and it must not
// depend on the sender's memory staying as it was.
TEST_F(Elementwise, TrimSendsACopyAndReadsOnlyWhatItSent) {
    Rig r = rig("Kuv.ArrayAnalyzerTrim.1");
    auto value = [&](std::int32_t i) {
        Variant v;
        EXPECT_EQ(host.call(*r.block, 3, {Variant(i)}, &v), S_OK);
        return v.toFloat();
    };
    EXPECT_EQ(value(0), 0.0f) << "nothing sent yet";
    std::vector<float> sender = {1, 2, 3, 4, 5};
    // The cut is set before the array is sent. With 2 taken from the left, the part sent is 3, 4,
    // 5, and indexes count from its start.
    host.put(*r.block, 2, Variant(std::int32_t(2)));
    host.put(*r.block, 1, Variant(u("Слева")));
    send(r, sender);
    const auto got = arraysOn(*r.sink, kProbeArray);
    ASSERT_EQ(got.size(), 1u);
    // The cheap way to trim on the left would be to pass on a pointer two elements into the
    // sender's array; the block has to send its own copy.
    EXPECT_NE(got[0]->address.value, std::intptr_t(sender.data() + 2));
    // The sender's storage now holds zeros, so reading 3 and 5 below shows that the values come
    // from the copy. Index 100 is held to the last element and -4 to the first.
    sender.assign({0, 0, 0, 0, 0});
    EXPECT_EQ(value(0), 3.0f);
    EXPECT_EQ(value(2), 5.0f);
    EXPECT_EQ(value(100), 5.0f) << "kept inside the part sent";
    EXPECT_EQ(value(-4), 3.0f);
    host.put(*r.block, 2, Variant(std::int32_t(5)));
    host.start();
    host.put(*r.block, 2, Variant(std::int32_t(5)));   // the array is forgotten: nothing sent
    send(r, {1, 2, 3, 4, 5});                           // an empty part
    // The earlier result had 3 elements, so a count of 0 in the last entry also shows that the
    // empty part was really sent. Reading from an empty part gives 0, as before the first array.
    EXPECT_EQ(arraysOn(*r.sink, kProbeArray).back()->value, 0);
    EXPECT_EQ(value(0), 0.0f);
}

TEST_F(Elementwise, ResultBufferIsTheHostsOrTheBlocksOwn) {
    for (bool operate : {false, true}) {
        Rig r = rig("Kuv.ArrayAnalyzerCtrlAbs.1", operate);
        // In both views the block asks for a shared buffer once, before the first array arrives.
        // Argument 4 of the event holds the address it was given, or 0 if there was none.
        const auto lent = host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, r.block);
        ASSERT_EQ(lent.size(), 1u);
        const std::intptr_t address = lent[0]->args[4].intPtr();
        send(r, {-1, -2});
        const auto got = arraysOn(*r.sink, kProbeArray);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->floats, (std::vector<float>{1, 2}));
        // With no buffer lent, the block must fall back to memory of its own and still send the
        // same result at a nonzero address.
        if (operate) {
            EXPECT_EQ(address, 0) << "the operate view lends none";
            EXPECT_NE(got[0]->address.value, 0);
        } else {
            EXPECT_EQ(got[0]->address.value, address) << "the design view's buffer";
        }
    }
}

// Saves a block, loads the bag into a new block of the same class and saves that one again.
// Comparing the second bag with the expected values shows that Load took them and did not leave
// the defaults.
TEST_F(Elementwise, PersistedProperties) {
    struct Case { const char* progId; Prepare setup; std::vector<std::pair<const char*, float>> stored; };
    // The names are the keys in saved data, so changing one would lose the setting on load. The
    // median window is limited when put: 900000 is saved as 500000.
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerDB.1", both(put(1, Variant(0.5f)), put(2, Variant(10.0f))),
         {{"Значение для расчета уровня в дБ", 0.5f}, {"Множитель для расчета в дБ", 10.0f}}},
        {"Kuv.ArrayAnalyzerMedian.1", put(1, Variant(std::int32_t(900000))), {{"Размер окна медианного фильтра", 500000}}},
        {"Kuv.ArrayAnalyzerTrim.1", put(2, Variant(std::int32_t(4))), {{"Размер сокращения массива", 4}}},
        {"Kuv.ArrayAnalyzerRestrict.1", both(put(1, Variant(2.0f)), put(2, Variant(3.0f))),
         {{"Уровень", 2.0f}, {"Ширина уровня", 3.0f}}},
    };
    for (const Case& c : cases) {
        auto& a = host.create(QString::fromLatin1(c.progId));
        c.setup(host, a);
        PropertyBag bag;
        ASSERT_EQ(persist(a)->Save(bag), S_OK);
        // The high word is the major version: 0x30000 shifted right by 16 is 3, the major version
        // of the type library checked in the registration test.
        EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
        for (const auto& [name, v] : c.stored) {
            ASSERT_TRUE(bag.contains(u(name))) << c.progId << " " << name;
            // Whole-number properties are read as floats too; 4 and 500000 are exact in a float,
            // so plain equality holds.
            EXPECT_EQ(bag.find(u(name))->toFloat(), v) << c.progId << " " << name;
        }
        auto& b = host.create(QString::fromLatin1(c.progId));
        ASSERT_EQ(persist(b)->Load(bag), S_OK);
        PropertyBag again;
        ASSERT_EQ(persist(b)->Save(again), S_OK);
        for (const auto& [name, v] : c.stored) EXPECT_EQ(again.find(u(name))->toFloat(), v) << c.progId << " " << name;
    }
}

// When a block's output is wired back to its input, both arrays share one piece of memory. The
// block must take the input before it clears or overwrites the buffer, or the values are lost.
TEST_F(Elementwise, AnArrayInTheBlocksOwnBufferIsReadBeforeItIsWritten) {
    Rig r = rig("Kuv.ArrayAnalyzerDiff.1", false);   // the design view lends the buffer
    send(r, {1, 4, 9});
    const auto first = arraysOn(*r.sink, kProbeArray);
    ASSERT_EQ(first.size(), 1u);
    // arraysOn returns pointers into the probe's record, so the address is taken out before the
    // next array is added there.
    const float* own = first[0]->address.as<const float>();
    // The count is 2, the length of the first result. The difference 5 - 3 leaves the single
    // element 2, written over the same buffer.
    sendArray(*r.block, 1, own, 2, ARRAY_FLOAT);      // its own result [3, 5] comes back
    EXPECT_EQ(last(r), (std::vector<float>{2}));
}
