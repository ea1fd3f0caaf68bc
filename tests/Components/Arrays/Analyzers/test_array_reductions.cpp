// The array-to-number analyzers through the test host and their real modules,
// against results numpy gives for the same arrays (analyzer_fixtures.h).
#include "analyzer_fixtures.h"
#include "array_rig.h"

#include <KuvDictionary.h>

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// NaN compares unequal even to itself, so results expected to be kNaN go through sameFloat rather
// than EXPECT_EQ or EXPECT_NEAR.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Shared set-up for the tests below: a block is created by ProgID, its result contact is wired to
// a probe, arrays go into contact 1, and the probe's received list is then compared in order of
// arrival. A result that is missing, doubled or out of place therefore fails as surely as a wrong
// number.
class Reductions : public ::testing::Test {
public:
    void SetUp() override {
        // The tests name their blocks by ProgID, so the modules are registered here, before a test
        // body runs. A new analyzer needs its module in this list as well as its rows in the
        // tables below.
        registerModules({"KuvArrayAnalyzerMin", "KuvArrayAnalyzerMax", "KuvArrayAnalyzerValue",
                         "KuvArrayAnalyzerStrValue", "KuvArrayAnalyzerStrSize", "KuvArrayAnalyzerRMS",
                         "KuvArrayAnalyzerAverage", "KuvArrayAnalyzerUpindex", "KuvArrayAnalyzerStdDev",
                         "KuvArrayAnalyzerSweep", "KuvArrayAnalyzerSum", "KuvArrayAnalyzerSize"});
    }
    // A block whose result contact feeds the probe's float input.
    Rig rig(const char* progId, std::int32_t output = 2) {
        // Output 2 suits the blocks whose one input is the array. The element-by-index blocks take
        // the index on contact 2, so their result contact 3 has to be passed explicitly.
        return makeRig(host, QString::fromLatin1(progId), output, kProbeFloat);
    }
    // Takes the count from the vector, so it can't express a null pointer or a count that
    // disagrees with the data. Tests of such input call sendArray directly.
    static void send(const Rig& r, const std::vector<float>& x) {
        sendArray(*r.block, 1, x.data(), std::int32_t(x.size()), ARRAY_FLOAT);
    }
    // googletest builds a new fixture object for each test, so components, recorded events and the
    // run mode do not carry over from one test to the next.
    TestHost host;
};

} // namespace

TEST_F(Reductions, EveryMemberRegistersWithItsProgIdAndName) {
    struct Entry { const char* progId; const char* name; };
    // Names are not unique: the numeric and the string variant share one for the element value and
    // one for the size. Identity therefore has to be checked by class id.
    const Entry entries[] = {
        {"Kuv.ArrayAnalyzerCtrlMin.1", "Минимальное значение массива"},
        {"Kuv.ArrayAnalyzerCtrlMax.1", "Максимальное значение массива"},
        {"Kuv.ArrayAnalyzerCtrlValue.1", "Значение элемента массива"},
        {"Kuv.ArrayAnalyzerStrValue.1", "Значение элемента массива"},
        {"Kuv.ArrayAnalyzerStrSize.1", "Размер массива"},
        {"Kuv.ArrayAnalyzerCtrlRMS.1", "Среднеквадратичное значение"},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", "Среднеарифметическое значение массива"},
        {"Kuv.ArrayAnalyzerCtrlUpindex.1", "Индекс превышения массива"},
        {"Kuv.ArrayAnalyzerCtrlStdDev.1", "Среднеквадратическое отклонение"},
        {"Kuv.ArrayAnalyzerCtrlSweep.1", "Размах значений массива"},
        {"Kuv.ArrayAnalyzerCtrlSum.1", "Сумма элементов массива"},
        {"Kuv.ArrayAnalyzerCtrlSize.1", "Размер массива"},
    };
    std::set<QString> clsids;
    // A fatal failure inside a helper ends just that helper. The wrapper makes it end the test
    // too, so the count below is not compared after a broken lookup.
    for (const Entry& e : entries) ASSERT_NO_FATAL_FAILURE(expectRegistered(e.progId, e.name, clsids));
    // A set drops duplicates, so the sizes agree only if each of the entries brought a class id of
    // its own.
    EXPECT_EQ(clsids.size(), std::size(entries));
}

TEST_F(Reductions, ContactsCaptionsAndVersions) {
    struct Entry {
        const char* progId;
        const char* caption;
        std::int32_t version;
        std::vector<ContactRow> contacts;
    };
    // Rows need not name all contacts. The one for the maximum lists contact 1 alone, although its
    // result is read from contact 2 elsewhere, and an empty list leaves just the caption, help
    // text and version to check.
    const Entry entries[] = {
        {"Kuv.ArrayAnalyzerCtrlMin.1", "Минимальное значение массива_1", 0x30000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY}, {2, "Число(Yn)", "Выходное значение", OUT_SIGNAL},
          {3, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
        {"Kuv.ArrayAnalyzerCtrlMax.1", "Максимальное значение массива_1", 0x30000,
         {{1, "{ Y }", "Входной массив для поиска максимума", IN_PARRAY}}},
        {"Kuv.ArrayAnalyzerCtrlValue.1", "Значение элемента массива (числовой)_1", 0x30000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY}, {2, "Индекс", "Индекс требуемого элемента", IN_SIGNAL},
          {3, "Число(Yn)", "Выходное значение", OUT_SIGNAL}, {4, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
        {"Kuv.ArrayAnalyzerStrValue.1", "Значение элемента массива (строковый)_1", 0x10000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY_STRING}, {2, "Индекс", "Индекс требуемого элемента", IN_SIGNAL},
          {3, "Число(Yn)", "Выходное значение", OUT_STRING}}},
        {"Kuv.ArrayAnalyzerStrSize.1", "Размер массива (строковый)_1", 0x10000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY_STRING}, {2, "Число(Yn)", "Выходное значение", OUT_SIGNAL}}},
        {"Kuv.ArrayAnalyzerCtrlSize.1", "Размер массива (числовой)_1", 0x30000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY}}},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", "Среднее арифметическое значение_1", 0x30000, {}},
        {"Kuv.ArrayAnalyzerCtrlSweep.1", "Разброс значений массива_1", 0x30000, {}},
    };
    for (const Entry& e : entries) {
        auto& c = host.create(QString::fromLatin1(e.progId), false);
        EXPECT_EQ(host.get(c, DISPID_KUV_CAPTION).toString(), u(e.caption)) << e.progId;
        // The help text of a new block equals its caption. ResultsMatchNumpy relies on the help
        // text again, as the text that accompanies each number sent.
        EXPECT_EQ(helpOf(host, c), u(e.caption)) << e.progId;
        ASSERT_NO_FATAL_FAILURE(expectContacts(host, c, e.progId, e.contacts));
        ASSERT_NO_FATAL_FAILURE(expectVersion(c, e.progId, e.version));
    }
}

TEST_F(Reductions, ResultsMatchNumpy) {
    struct Member {
        const char* progId;
        // May be empty, for a block tested with its default properties. Calling an empty
        // std::function throws, hence the check before the call.
        std::function<void(TestHost&, const TestHost::Component&)> setup;
        std::function<float(const fixtures::ReductionExpect&)> expected;
        // The smallest element count that gives a result. The standard deviation and the root mean
        // square need 2, the others 1.
        std::int32_t minimumCount;
    };
    // The minimum and maximum appear twice, first with the default choice, which sends the value,
    // then with property 1 set to send the element's index. The index is compared as a float
    // because the probe input takes floats.
    const Member members[] = {
        {"Kuv.ArrayAnalyzerCtrlMin.1", nullptr, [](const auto& e) { return e.min; }, 1},
        {"Kuv.ArrayAnalyzerCtrlMin.1",
         [](TestHost& h, const auto& c) { h.put(c, 1, Variant(QStringLiteral("Индекс в массиве"))); },
         [](const auto& e) { return float(e.argmin); }, 1},
        {"Kuv.ArrayAnalyzerCtrlMax.1", nullptr, [](const auto& e) { return e.max; }, 1},
        {"Kuv.ArrayAnalyzerCtrlMax.1",
         [](TestHost& h, const auto& c) { h.put(c, 1, Variant(QStringLiteral("Индекс в массиве"))); },
         [](const auto& e) { return float(e.argmax); }, 1},
        {"Kuv.ArrayAnalyzerCtrlSum.1", nullptr, [](const auto& e) { return e.sum; }, 1},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", nullptr, [](const auto& e) { return e.mean; }, 1},
        {"Kuv.ArrayAnalyzerCtrlStdDev.1", nullptr, [](const auto& e) { return e.stddev; }, 2},
        {"Kuv.ArrayAnalyzerCtrlSweep.1", nullptr, [](const auto& e) { return e.sweep; }, 1},
        {"Kuv.ArrayAnalyzerCtrlRMS.1", nullptr, [](const auto& e) { return e.rms; }, 2},
        {"Kuv.ArrayAnalyzerCtrlUpindex.1",
         [](TestHost& h, const auto& c) { h.put(c, 1, Variant(fixtures::kReperLevel)); },
         [](const auto& e) { return float(e.upindex); }, 1},
    };
    for (const Member& m : members) {
        // One block takes all the cases of a member in turn, so anything it wrongly carried over
        // from the preceding array would spoil the next result.
        Rig r = rig(m.progId);
        if (m.setup) m.setup(host, *r.block);
        const QString help = helpOf(host, *r.block);
        for (const auto& [x, expect] : fixtures::reductionCases) {
            r.sink->clear();
            send(r, *x);
            // Fatal, because the next line reads element 0. Exactly one record per array is
            // expected, and the list was cleared just before sending.
            ASSERT_EQ(r.sink->received.size(), 1u) << m.progId << " of " << x->size();
            const Received& got = r.sink->received[0];
            EXPECT_EQ(got.type, VT_KUV_FLOAT) << m.progId;
            EXPECT_EQ(got.text, help) << m.progId;
            const float want = m.expected(*expect);
            // The tolerance grows with the expected value but has a floor near zero: for 0 it is
            // 2e-6 + 1e-6 = 3e-6, for 100 it is 2e-4 + 1e-6 = 2.01e-4. A purely relative bound
            // would demand exact equality at 0.
            EXPECT_NEAR(got.asFloat(), want, 2e-6f * std::max(1.0f, std::fabs(want)) + 1e-6f)
                << m.progId << " of " << x->size() << " elements";
        }
        // Fewer elements than the member needs: nothing.
        r.sink->clear();
        const std::vector<float> one = {3.0f};
        // With a minimum of 1 the range is empty and a count of 0 is sent. With a minimum of 2 it
        // holds the single 3.
        send(r, std::vector<float>(one.begin(), one.begin() + (m.minimumCount > 1 ? 1 : 0)));
        if (m.minimumCount > 1) send(r, one);
        EXPECT_TRUE(r.sink->received.empty()) << m.progId;
    }
}

TEST_F(Reductions, SmallCasesOfTheMembers) {
    struct Case { const char* progId; std::vector<float> x; float want; };
    // The rows pin down choices in the formulas. For {2, 4} the squared deviations from 3 add up
    // to 2; dividing by n - 1 = 1 gives the root of 2, where dividing by n would give 1. The
    // average skips NaN, so {1, NaN, 3} gives 4 / 2 = 2, and it is NaN when nothing else is left,
    // while infinity is passed through. The index of excess passes over -1 and NaN and stops at
    // 10, index 2.
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerCtrlMin.1", {3, 1, 2, 1}, 1.0f},
        {"Kuv.ArrayAnalyzerCtrlStdDev.1", {2, 4}, std::sqrt(2.0f)},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", {1, kNaN, 3}, 2.0f},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", {kNaN, kNaN}, kNaN},
        {"Kuv.ArrayAnalyzerCtrlAverage.1", {1, std::numeric_limits<float>::infinity()},
         std::numeric_limits<float>::infinity()},
        {"Kuv.ArrayAnalyzerCtrlUpindex.1", {-1, kNaN, 10}, 2.0f},
        {"Kuv.ArrayAnalyzerCtrlRMS.1", {4, 4, 4}, 4.0f},
        {"Kuv.ArrayAnalyzerCtrlSize.1", {5, 6, 7}, 3.0f},
    };
    for (const Case& c : cases) {
        Rig r = rig(c.progId);
        send(r, c.x);
        ASSERT_EQ(r.sink->received.size(), 1u) << c.progId;
        EXPECT_TRUE(sameFloat(r.sink->received[0].asFloat(), c.want))
            << c.progId << ": " << r.sink->received[0].asFloat() << " for " << c.want;
    }
}

TEST_F(Reductions, BadArraysSendNothingAndCrashNothing) {
    // All ones, so that a sum over this array tells how many elements were really taken.
    std::vector<float> big(std::size_t(KUV_MAX_ARRAY) + 7, 1.0f);
    const float three[] = {1, 2, 3};
    // The size block is left out because it answers bad arrays with 0 instead of staying silent.
    // It is checked at the end of the test.
    for (const char* progId : {"Kuv.ArrayAnalyzerCtrlMin.1", "Kuv.ArrayAnalyzerCtrlMax.1", "Kuv.ArrayAnalyzerCtrlSum.1",
                               "Kuv.ArrayAnalyzerCtrlAverage.1", "Kuv.ArrayAnalyzerCtrlRMS.1",
                               "Kuv.ArrayAnalyzerCtrlStdDev.1", "Kuv.ArrayAnalyzerCtrlSweep.1",
                               "Kuv.ArrayAnalyzerCtrlUpindex.1", "Kuv.ArrayAnalyzerCtrlValue.1"}) {
        Rig r = makeRig(host, QString::fromLatin1(progId), std::string(progId) == "Kuv.ArrayAnalyzerCtrlValue.1" ? 3 : 2,
                        kProbeFloat);
        // Three kinds of unusable array: a null pointer with a positive count, a valid pointer
        // with count 0, and a negative count.
        sendArray(*r.block, 1, nullptr, 5, ARRAY_FLOAT);
        sendArray(*r.block, 1, three, 0, ARRAY_FLOAT);
        sendArray(*r.block, 1, three, -3, ARRAY_FLOAT);
        sendArray(*r.block, 2, three, 3, ARRAY_FLOAT);   // not the array input
        EXPECT_TRUE(r.sink->received.empty()) << progId;
        // An array past the limit is taken up to it.
        sendArray(*r.block, 1, big.data(), std::int32_t(big.size()), ARRAY_FLOAT);
        EXPECT_EQ(r.sink->received.size(), 1u) << progId;
    }
    Rig sum = rig("Kuv.ArrayAnalyzerCtrlSum.1");
    sendArray(*sum.block, 1, big.data(), std::int32_t(big.size()), ARRAY_FLOAT);
    // Each element is 1, so the sum is the number of elements used: KUV_MAX_ARRAY, without the 7
    // beyond it.
    EXPECT_EQ(sum.sink->received.back().asFloat(), float(KUV_MAX_ARRAY));
    Rig size = rig("Kuv.ArrayAnalyzerCtrlSize.1");
    // The size block answers each of these: the oversized count is cut to the limit, while zero,
    // negative and null arrays all report 0. The null array claims 9 elements, so the 0 shows that
    // the claimed count is not believed.
    for (std::int32_t count : {KUV_MAX_ARRAY + 7, 0, -4}) sendArray(*size.block, 1, big.data(), count, ARRAY_FLOAT);
    sendArray(*size.block, 1, nullptr, 9, ARRAY_FLOAT);
    EXPECT_EQ(floatsOf(*size.sink), (std::vector<float>{float(KUV_MAX_ARRAY), 0.0f, 0.0f, 0.0f}));
}

TEST_F(Reductions, ArrayNoticeFollowsTheResultOnlyWithValueEvents) {
    Rig r = rig("Kuv.ArrayAnalyzerCtrlMin.1");
    const std::vector<float> x = {4, 2, 8};
    send(r, x);
    // Value events have not been switched on yet, so the first array leaves no notice although its
    // result was sent.
    EXPECT_TRUE(arrayNotices(host, *r.block).empty());
    host.valueEvents(*r.block, true);
    // Drops what was recorded so far, so that the order checked below comes from the second array
    // alone.
    host.clearEvents();
    send(r, x);
    // The result's echo (161) comes before the notice (164) of the arriving array, which reports its own count.
    std::vector<DISPID> order;
    // The host records events of different windows and kinds in one list. Filtering by this
    // block's window and the two ids leaves just the pair whose order matters.
    for (const FiredEvent& e : host.events)
        if (e.wnd == r.block->wnd && (e.id == EVENT_KUV_CONTACT_VALUE_FLOAT || e.id == EVENT_KUV_CONTACT_VALUE_ARRAY))
            order.push_back(e.id);
    EXPECT_EQ(order, (std::vector<DISPID>{EVENT_KUV_CONTACT_VALUE_FLOAT, EVENT_KUV_CONTACT_VALUE_ARRAY}));
    EXPECT_EQ(arrayNotices(host, *r.block), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}}));
    host.clearEvents();
    sendArray(*r.block, 1, x.data(), 0, ARRAY_FLOAT);
    sendArray(*r.block, 1, nullptr, 3, ARRAY_FLOAT);
    // Each pair is contact and count. The null array was sent with count 3 but is reported as 0,
    // the same as a really empty one.
    EXPECT_EQ(arrayNotices(host, *r.block), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {1, 0}}));

    // The string blocks fire none.
    for (const char* progId : {"Kuv.ArrayAnalyzerStrSize.1", "Kuv.ArrayAnalyzerStrValue.1"}) {
        auto& s = host.create(QString::fromLatin1(progId));
        host.valueEvents(s, true);
        const QString texts[] = {QStringLiteral("a")};
        sendArray(s, 1, texts, 1, ARRAY_STRING);
        // A float array is of the wrong type for these blocks. It must not bring out a notice
        // either.
        sendArray(s, 1, x.data(), 3, ARRAY_FLOAT);
        EXPECT_TRUE(arrayNotices(host, s).empty()) << progId;
    }
}

TEST_F(Reductions, ChoiceTextsAndRecalculation) {
    for (const char* progId : {"Kuv.ArrayAnalyzerCtrlMin.1", "Kuv.ArrayAnalyzerCtrlMax.1"}) {
        Rig r = rig(progId);
        EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Значение"));
        std::vector<float> sender = {3, 1, 2, 1};
        send(r, sender);
        // Four values again, so the vector keeps its storage and the address the block was given
        // now holds the new numbers. A block that had kept the pointer would later find minimum
        // -50 and maximum 50.
        sender.assign({-50, 50, 0, 0});   // the sender reuses its buffer: the block keeps its copy
        // Design mode: the choice is only stored.
        host.put(*r.block, 1, Variant(QStringLiteral("Индекс в массиве")));
        EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Индекс в массиве"));
        EXPECT_EQ(r.sink->received.size(), 1u);
        host.start();
        // The same text as already stored, yet it sends a result: while running, each assignment
        // recalculates, whether or not the choice changes.
        host.put(*r.block, 1, Variant(QStringLiteral("Индекс в массиве")));
        host.put(*r.block, 1, Variant(QStringLiteral("индекс")));   // unknown: "Значение"
        EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Значение"));
        // The kept array survives a stop and a new start.
        host.stop();
        host.start();
        host.put(*r.block, 1, Variant(QStringLiteral("Значение")));
        const bool isMin = std::string(progId).find("Min") != std::string::npos;
        // Four results: the array on arrival, then the index, the unknown text taken as the value,
        // and the value after the restart. For {3, 1, 2, 1} the minimum gives 1, 1, 1, 1, its
        // index being the first of the two equal elements, and the maximum gives 3, 0, 3, 3.
        // Starting and stopping send nothing themselves.
        EXPECT_EQ(floatsOf(*r.sink), isMin ? (std::vector<float>{1, 1, 1, 1}) : (std::vector<float>{3, 0, 3, 3}))
            << progId;
    }
    // The level of the index of excess recalculates while running.
    Rig up = rig("Kuv.ArrayAnalyzerCtrlUpindex.1");
    send(up, {0, 5, 10});
    host.put(*up.block, 1, Variant(5.0f));
    host.start();
    host.put(*up.block, 1, Variant(5.0f));
    host.put(*up.block, 1, Variant(11.0f));
    // The default level gives index 0 on arrival, and the assignment before the start adds
    // nothing. Level 5 gives index 1, so an element equal to the level counts as reaching it.
    // Nothing reaches 11, which is reported as -1.
    EXPECT_EQ(floatsOf(*up.sink), (std::vector<float>{0, 1, -1}));
    PropertyBag bag;
    ASSERT_EQ(persist(*up.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Уровень реперной линии"))->toFloat(), 11.0f);
}

TEST_F(Reductions, ChoicesAreComparedWithTheirTranslations) {
    // Translations are looked up by the module's file name, so these texts concern the minimum
    // block alone.
    const QString section = QStringLiteral("KuvArrayAnalyzerMin.ocx");
    kdAddTranslation(section, QStringLiteral("Значение"), QStringLiteral("Value"));
    kdAddTranslation(section, QStringLiteral("Индекс в массиве"), QStringLiteral("Index"));
    kdSetLanguageDst(QStringLiteral("en-US"));
    Rig r = rig("Kuv.ArrayAnalyzerCtrlMin.1");
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Value"));
    send(r, {5, 9, 0, 7});
    host.start();
    host.put(*r.block, 1, Variant(QStringLiteral("Index")));
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Index"));
    host.put(*r.block, 1, Variant(QStringLiteral("Индекс в массиве")));   // the untranslated text: the default
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Value"));
    // The minimum of {5, 9, 0, 7} is 0 at index 2: the value on arrival, the index for the
    // translated choice, and the value again once the Russian text is not recognised.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{0, 2, 0}));
    // The translations are set through free functions rather than the fixture's host, so they
    // would outlive this test and upset the others' Russian texts. The checks above are all
    // EXPECT, so a failed one still gets here.
    kdClearTranslations();
}

TEST_F(Reductions, ElementByIndex) {
    Rig r = rig("Kuv.ArrayAnalyzerCtrlValue.1", 3);
    std::vector<float> x = {10, 20, 30};
    send(r, x);                                   // index 0
    // The fraction is cut off: 2.9 selects element 2, which is 30. Rounding would give 3, which
    // lies outside the array.
    sendWord(*r.block, 2, floatBits(2.9f), VT_KUV_FLOAT);
    sendWord(*r.block, 2, floatBits(3.0f), VT_KUV_FLOAT);   // outside: nothing
    sendWord(*r.block, 2, floatBits(-1.0f), VT_KUV_FLOAT);
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{10, 30}));
    // Without the first reaction an array is kept for the next index only.
    r.sink->clear();
    host.put(*r.block, 2, Variant(false));
    x.assign({7, 8, 9});
    send(r, x);
    // Overwrites the sender's buffer before an index asks for an element. The 8 expected below can
    // come only from the block's own copy; a kept pointer would give 0.
    x.assign({0, 0, 0});
    EXPECT_TRUE(r.sink->received.empty());
    sendWord(*r.block, 2, floatBits(1.0f), VT_KUV_FLOAT);
    // Without the second reaction the index is kept for the next array.
    host.put(*r.block, 2, Variant(true));
    host.put(*r.block, 3, Variant(false));
    sendWord(*r.block, 2, floatBits(2.0f), VT_KUV_FLOAT);
    send(r, {4, 5, 6});
    // Index 1 picks 8 out of the kept {7, 8, 9}. Index 2 is then stored silently and picks 6 when
    // {4, 5, 6} arrives.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{8, 6}));
    // The index received on contact 2 also becomes the value of property 1.
    EXPECT_EQ(host.get(*r.block, 1).toFloat(), 2.0f);
    // The property evaluates while running (with the second reaction).
    r.sink->clear();
    host.put(*r.block, 3, Variant(true));
    host.put(*r.block, 1, Variant(0.5f));
    host.start();
    host.put(*r.block, 1, Variant(1.7f));
    // Setting 0.5 before the start sends nothing; 1.7 while running is cut to 1 and gives 5. The
    // array {4, 5, 6} was a temporary of the sender, so it is the block's copy, and it has
    // survived the start.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{5}));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Индекс требуемого элемента"))->toInt(), 1);
    EXPECT_NE(bag.find(QStringLiteral("Реакция на изменение первого операнда"))->toInt(), 0);
    auto& other = host.create(QStringLiteral("Kuv.ArrayAnalyzerCtrlValue.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    // The fraction of 1.7 does not survive saving and loading: the second block reports 1.
    EXPECT_EQ(host.get(other, 1).toFloat(), 1.0f);
}

TEST_F(Reductions, TextElementByIndex) {
    Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerStrValue.1"), 3, kProbeText);
    // The probe copies a record's text as it arrives.
    auto texts = [&] {
        // Also checks that each text came through the refresh member as a text record, so the
        // comparison of plain strings below does not hide another way of delivery.
        std::vector<QString> out;
        for (const Received& got : r.sink->received) {
            EXPECT_EQ(got.member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(got.record.type, RECORD_TEXT);
            out.push_back(got.text);
        }
        return out;
    };
    std::vector<QString> sender = {QStringLiteral("альфа"), QStringLiteral("бета"), QStringLiteral("гамма")};
    sendArray(*r.block, 1, sender.data(), 3, ARRAY_STRING);      // index 0
    sender[2] = QStringLiteral("изменено");                        // the block keeps its copy
    sendWord(*r.block, 2, floatBits(2.5f), VT_KUV_FLOAT);        // element 2
    sendWord(*r.block, 2, floatBits(7.0f), VT_KUV_FLOAT);        // outside: nothing
    host.put(*r.block, 1, Variant(9.0f));                         // outside: the last text again
    host.put(*r.block, 1, Variant(1.0f));                         // also in design mode
    const float floats[] = {1, 2};
    sendArray(*r.block, 1, floats, 2, ARRAY_FLOAT);              // not a string array: nothing kept
    host.put(*r.block, 1, Variant(0.0f));
    // The calls give, in order: index 0 on arrival, index 2, the repeat for property 9, and index
    // 1. An index outside the array is thus silent on contact 2 but repeats the last text through
    // the property. The final index 0 adds nothing, since the float array has displaced the
    // strings.
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("альфа"), QStringLiteral("гамма"), QStringLiteral("гамма"),
                                             QStringLiteral("бета")}));
    // Before any element: an empty text.
    Rig fresh = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerStrValue.1"), 3, kProbeText);
    host.put(*fresh.block, 1, Variant(5.0f));
    sendArray(*fresh.block, 1, sender.data(), 3, ARRAY_STRING);
    // Together the two steps give one record. Index 5 lies outside the three strings and no
    // element has been sent before, so the text to repeat is still empty.
    ASSERT_EQ(fresh.sink->received.size(), 1u);
    EXPECT_TRUE(fresh.sink->received[0].text.isEmpty());

    Rig size = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerStrSize.1"), 2, kProbeFloat);
    sendArray(*size.block, 1, sender.data(), 3, ARRAY_STRING);
    sendArray(*size.block, 1, sender.data(), 0, ARRAY_STRING);
    sendArray(*size.block, 1, nullptr, 0, ARRAY_STRING);
    // An empty array still gets an answer of 0, whether its pointer is valid or null.
    EXPECT_EQ(floatsOf(*size.sink), (std::vector<float>{3, 0, 0}));
}
