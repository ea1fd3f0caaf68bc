// The event histogram: its arithmetic against numpy's vectors; through the test
// host its contacts for a definition (and the withdrawal of surplus ones), the
// histograms of a window of structures with the fullest bin written back, NaN
// values, ageing out by Interval, reset, the operate view without host buffers,
// and the structures it ignores.
#include "../structure_test_helpers.h"
#include "histogram_vectors.h"

#include <StructHistogramMath.h>

#include <kuv/registry.h>

#include <QProcess>
#include <QTemporaryDir>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.STRUCTHISTOGRAM.1");
enum : DISPID { FILE_NAME = 1, INTERVAL = 2 };

// f32 a at 40, f32 b[4] at 44, u32 c at 60; total 72.
const char* const kSchema = R"(# seismic events
struct events : 77 {
    f32 a { description "Амплитуда" }
    f32 b[4]
    u32 c
}
)";
constexpr std::uint32_t kType = 77, kSize = 72;

// 2001-01-01 00:00 UTC, OLE days.
constexpr double kDay = 36892.0;
double atSecond(double s) { return kDay + s / 86400.0; }

TEST(StructHistogramMath, MatchesNumpyVectors) {
    for (const histogram_vectors::Window& w : histogram_vectors::windows()) {
        structhist::HistogramResult h;
        ASSERT_TRUE(structhist::ComputeHistogram(w.values.data(), w.values.size(), &h)) << w.name;
        EXPECT_EQ(h.counts, w.counts) << w.name;
        EXPECT_EQ(h.min, w.min) << w.name;
        EXPECT_EQ(h.step, w.step) << w.name;
    }
}

TEST(StructHistogramMath, BinCountsEqualValuesAndTooFew) {
    struct Case {
        std::vector<float> values;
        bool ok;
        std::size_t bins;
    } cases[] = {
        {{}, false, 0},
        {{1.0f}, false, 0},
        {{1.0f, NAN, NAN}, false, 0},
        {{3.0f, 3.0f, 3.0f, NAN}, true, 1},   // all equal: one bin holding M, centre the value
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 5},
        {std::vector<float>(100, 0.0f), true, 1},
    };
    for (Case& c : cases) {
        structhist::HistogramResult h;
        EXPECT_EQ(structhist::ComputeHistogram(c.values.data(), c.values.size(), &h), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h.counts.size(), c.bins);
    }
    std::vector<float> hundred(100);
    for (int i = 0; i < 100; ++i) hundred[std::size_t(i)] = float(i);
    structhist::HistogramResult h;
    ASSERT_TRUE(structhist::ComputeHistogram(hundred.data(), hundred.size(), &h));
    EXPECT_EQ(h.counts.size(), 13u);
    EXPECT_EQ(h.centre(0), 0.0f);
    EXPECT_EQ(h.centre(12), 99.0f);
    std::vector<float> same = {3.0f, 3.0f, 3.0f, NAN};
    ASSERT_TRUE(structhist::ComputeHistogram(same.data(), same.size(), &h));
    EXPECT_EQ(h.counts, std::vector<std::uint32_t>{3});
    EXPECT_EQ(h.mode(), 3.0f);
}

class StructHistogram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registerComponentModule(QStringLiteral("KuvStructHistogram"));
        ASSERT_TRUE(writeFile(dir.filePath("events.kschema1"), kSchema));
    }
    // The component and a structure probe on contact 4 (probe 8) and on the
    // counts and centres of series 0 and 1 (probe 2, 4, 6 and ... 2 of a second probe).
    TestHost::Component& place(bool operate, bool load = true) {
        block = &host.create(kProgId, operate);
        TestHost::Component* c = nullptr;
        sink = &host.createLocal<StructureProbe>(QStringLiteral("Test.StructureProbe.1"), true, 0, &c);
        if (load) {
            EXPECT_EQ(host.put(*block, FILE_NAME, Variant(dir.filePath("events.kschema1"))), S_OK);
            host.link(*block, 4, *c, 8);
            host.link(*block, 5, *c, 2);
            host.link(*block, 6, *c, 4);
            host.link(*block, 7, *c, 6);
        }
        return *block;
    }
    void send(double second, float a, float b0 = 0, std::uint32_t type = kType) {
        TestStructure s(type, kSize);
        s.put(40, a).put(44, b0).put(60, std::uint32_t(7)).timeUTC(atSecond(second));
        const ValueRecord r = s.record();
        sendRecord(*block, 1, &r);
    }
    std::vector<const Received*> arraysAt(std::int32_t probePin) const {
        std::vector<const Received*> out;
        for (const Received& r : sink->received)
            if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == probePin) out.push_back(&r);
        return out;
    }

    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* block = nullptr;
    StructureProbe* sink = nullptr;
};

TEST_F(StructHistogram, IdentityAndContactsOfADefinition) {
    expectRegistered(kProgId, QStringLiteral("KuvStructHistogram"), QStringLiteral("Структурная гистограмма"));

    TestHost::Component& b = place(false, false);
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Событийная гистограмма_")));
    EXPECT_EQ(announced(host, b).size(), 4u);
    EXPECT_EQ(announced(host, b).at(3).contactType, IN_MANAGE);

    host.clearEvents();
    ASSERT_EQ(host.put(b, FILE_NAME, Variant(dir.filePath("events.kschema1"))), S_OK);
    const auto& pins = announced(host, b);
    ASSERT_EQ(pins.size(), 14u);
    // five float elements: a and b[0..3], two lent buffers each
    EXPECT_EQ(host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &b).size(), 10u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &b)[0]->args[2].toInt(), 100000);
    struct Pin {
        std::int32_t number;
        const char* name;
        const char* description;
        float y;
    } expected[] = {
        {1, "Событие", "Структура с сейсмическими событиями", 1.0f / 3},
        {2, "Сброс", "Сброс гистограммы", 2.0f / 3},
        {4, "Структура", "Выходная структура", 1.0f / 12},
        {5, "Y a", "Ось У Амплитуда", 2.0f / 12},
        {6, "X a", "Ось Х Амплитуда", 3.0f / 12},
        {7, "[0] Y b", "[0] Ось У b", 4.0f / 12},
        {14, "[3] X b", "[3] Ось Х b", 11.0f / 12},
    };
    for (const Pin& p : expected) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(pins.at(p.number).name, QString::fromUtf8(p.name));
        EXPECT_EQ(pins.at(p.number).description, QString::fromUtf8(p.description));
        EXPECT_FLOAT_EQ(pins.at(p.number).y, p.y);
    }
    EXPECT_EQ(pins.at(1).contactType, 28);
    EXPECT_EQ(pins.at(4).contactType, 27);
    EXPECT_EQ(pins.at(9).contactType, OUT_PARRAY);
    EXPECT_EQ(pins.at(9).valueKind, ARRAY_FLOAT);

    // A smaller definition: the host forgets 7..14 and the old buffers go back.
    ASSERT_TRUE(writeFile(dir.filePath("one.kschema1"), "struct one : 78 { f32 x }"));
    host.clearEvents();
    ASSERT_EQ(host.put(b, FILE_NAME, Variant(dir.filePath("one.kschema1"))), S_OK);
    EXPECT_EQ(host.eventsOf(156, &b).size(), 10u);
    std::vector<std::int32_t> withdrawn;
    for (const auto& [number, blank] : pinEvents(host, b))
        if (blank) withdrawn.push_back(number);
    EXPECT_EQ(withdrawn, (std::vector<std::int32_t>{7, 8, 9, 10, 11, 12, 13, 14}));
    // A missing file or one that does not parse leaves the contacts; the same name does not reload.
    host.clearEvents();
    ASSERT_EQ(host.put(b, FILE_NAME, Variant(dir.filePath("missing.kschema1"))), S_OK);
    ASSERT_TRUE(writeFile(dir.filePath("bad.kschema1"), "struct bad : 79 { f32 }"));
    ASSERT_EQ(host.put(b, FILE_NAME, Variant(dir.filePath("bad.kschema1"))), S_OK);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &b).empty());
    EXPECT_EQ(host.get(b, FILE_NAME).toString(), dir.filePath("bad.kschema1"));
}

TEST_F(StructHistogram, WindowHistogramsAgainstNumpyAndTheFullestBinWrittenBack) {
    place(false);
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(100.0)), S_OK);
    const histogram_vectors::Window& ten = histogram_vectors::windows()[1];
    ASSERT_EQ(ten.values.size(), 10u);
    for (std::size_t i = 0; i < ten.values.size(); ++i) send(double(i), ten.values[i], float(i));
    // The first structure alone builds nothing; every later one a histogram of series a.
    ASSERT_EQ(arraysAt(2).size(), 9u);
    ASSERT_EQ(arraysAt(4).size(), 9u);
    std::vector<float> counts(ten.counts.begin(), ten.counts.end());
    EXPECT_EQ(arraysAt(2).back()->floats, counts);
    std::vector<float> centres;
    for (std::size_t i = 0; i < ten.counts.size(); ++i) centres.push_back(ten.min + float(i) * ten.step);
    EXPECT_EQ(arraysAt(4).back()->floats, centres);
    // The design view lends the host's buffers: the arrays are sent from them.
    EXPECT_EQ(arraysAt(2).back()->address.as<float>()[ten.counts.size()], 0.0f);

    ASSERT_EQ(sink->structures.size(), 10u);
    const ReceivedStructure& last = sink->structures.back();
    ASSERT_EQ(last.bytes.size(), kSize);
    EXPECT_EQ(last.pin, 8);
    EXPECT_EQ(last.record.second, 0u);
    EXPECT_NEAR(last.record.stamp, double(*ktGetPointerCTimeInHeader(
                                       reinterpret_cast<const KuvHeader*>(last.bytes.data()))), 1e-9);
    // a becomes the centre of the fullest bin (bin 3 holds 3), c stays, the footer is right again.
    EXPECT_EQ(last.at<float>(40), centres[3]);
    EXPECT_EQ(last.at<std::uint32_t>(60), 7u);
    EXPECT_EQ(ktIsStructureValidN(last.bytes.data(), last.bytes.size()), KT_OK);
    // The first structure had one event per series: it goes on unchanged.
    EXPECT_EQ(sink->structures.front().at<float>(40), ten.values[0]);
}

TEST_F(StructHistogram, NanAgeingResetAndIntervalZero) {
    place(true);   // the operate view lends no buffers: the series compute into their own
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(2.5)), S_OK);
    send(0, 1.0f);
    send(1, NAN);
    EXPECT_TRUE(arraysAt(2).empty());   // one number and a NaN: no histogram
    send(2, 3.0f);
    ASSERT_EQ(arraysAt(2).size(), 1u);
    EXPECT_EQ(arraysAt(2).back()->floats, (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(arraysAt(4).back()->floats, (std::vector<float>{1, 2, 3}));
    // At 3 s the event of 0 s has left the window (start 0.5 s): NaN and 3 and 5 remain.
    send(3, 5.0f);
    ASSERT_EQ(arraysAt(4).size(), 2u);
    EXPECT_EQ(arraysAt(4).back()->floats, (std::vector<float>{3, 4, 5}));

    // A 1 on contact 2 clears: the next structure starts from one event.
    sendWord(*block, 2, 2, VT_KUV_LONG);
    send(3.4, 6.0f);
    EXPECT_EQ(arraysAt(2).size(), 3u);
    sendWord(*block, 2, 1, VT_KUV_LONG);
    send(3.6, 6.0f);
    EXPECT_EQ(arraysAt(2).size(), 3u);
    send(3.7, 6.0f);
    ASSERT_EQ(arraysAt(2).size(), 4u);
    EXPECT_EQ(arraysAt(2).back()->floats, std::vector<float>{2});   // all equal: one bin
    EXPECT_EQ(sink->structures.back().at<float>(40), 6.0f);

    // Interval 0 (a change resets): only events of the very same time stay.
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(0.0)), S_OK);
    send(10, 1.0f);
    send(11, 2.0f);
    EXPECT_EQ(arraysAt(2).size(), 4u);
    send(11, 4.0f);
    ASSERT_EQ(arraysAt(2).size(), 5u);
    EXPECT_EQ(arraysAt(4).back()->floats, (std::vector<float>{2, 3, 4}));
    // An equal Interval changes nothing (no reset).
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(0.0)), S_OK);
    send(11, 4.0f);
    EXPECT_EQ(arraysAt(2).size(), 6u);
}

TEST_F(StructHistogram, AnOlderEventLeavesOnlyBehindTheOnesBeforeIt) {
    place(false);
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(2.0)), S_OK);
    send(10, 1.0f);
    send(5, 2.0f);   // older than the window already, but behind an event that is in it
    send(11, 3.0f);
    ASSERT_EQ(arraysAt(2).size(), 2u);
    EXPECT_EQ(arraysAt(2).back()->floats, (std::vector<float>{1, 1, 1}));
    send(13, 4.0f);   // the leading 10 s goes, and with it the 5 s behind it
    ASSERT_EQ(arraysAt(4).size(), 3u);
    EXPECT_EQ(arraysAt(4).back()->floats, (std::vector<float>{3, 3.5f, 4}));
}

TEST_F(StructHistogram, IgnoresInvalidForeignAndOtherRecords) {
    place(false);
    ASSERT_EQ(host.put(*block, INTERVAL, Variant(100.0)), S_OK);
    send(0, 1.0f);
    send(1, 2.0f, 0, 78);   // another type
    TestStructure flipped(kType, kSize);
    flipped.put(40, 5.0f).timeUTC(atSecond(2)).closed();
    flipped.bytes()[44] ^= 0x01;
    ValueRecord r;
    r.type = RECORD_POINTER;
    r.payload.pointer = flipped.header();
    sendRecord(*block, 1, &r);
    TestStructure longer(kType, kSize + 8);
    const ValueRecord rl = longer.put(40, 9.0f).timeUTC(atSecond(2)).record();
    sendRecord(*block, 1, &rl);
    ValueRecord null;
    null.type = RECORD_POINTER;
    sendRecord(*block, 1, &null);
    ValueRecord text = ValueRecord::text(nullptr);
    sendRecord(*block, 1, &text);
    TestStructure good(kType, kSize);
    const ValueRecord rg = good.put(40, 2.0f).timeUTC(atSecond(3)).record();
    sendRecord(*block, 2, &rg);   // not the structure input
    EXPECT_EQ(sink->structures.size(), 1u);
    EXPECT_TRUE(arraysAt(2).empty());
    // The window holds only the first event: the next good one makes two.
    send(3, 3.0f);
    ASSERT_EQ(arraysAt(2).size(), 1u);
    EXPECT_EQ(arraysAt(2).back()->floats, (std::vector<float>{1, 0, 1}));
}

} // namespace

// Non-finite values take no part in the bins and are counted; finite values further apart
// than the float range still give a finite step (by hand: 2 floor(M^0.4) + 1 bins, the first
// centred on the minimum, the last on the maximum).
TEST(RightNumbers, StructHistogramOfNonFiniteAndWideValues) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<std::uint32_t> counts;
        float min, step, mode;
        std::size_t skipped;
    };
    const Case cases[] = {
        {"infinities and NaN among 1 .. 5", {1, 2, inf, 3, -inf, NAN, 4, 5}, {1, 2, 2}, 1.0f, 2.0f, 3.0f, 3},
        {"±3e38 and 0", {-3e38f, 0.0f, 3e38f}, {1, 1, 1}, -3e38f, 3e38f, -3e38f, 0},
    };
    for (const Case& c : cases) {
        structhist::HistogramResult h;
        ASSERT_TRUE(structhist::ComputeHistogram(c.values.data(), c.values.size(), &h)) << c.what;
        EXPECT_EQ(h.counts, c.counts) << c.what;
        EXPECT_EQ(h.min, c.min) << c.what;
        EXPECT_FLOAT_EQ(h.step, c.step) << c.what;
        EXPECT_FLOAT_EQ(h.mode(), c.mode) << c.what;
        EXPECT_EQ(h.skipped, c.skipped) << c.what;
        for (std::size_t i = 0; i < h.counts.size(); ++i) EXPECT_TRUE(std::isfinite(h.centre(i))) << c.what << " " << i;
    }
}
