// The array detector through the test host while the project runs: learned
// thresholds against numpy, the exceedance and event timing on external
// thresholds, skipping, the settings taken over at switch-off, the file, and
// inputs that must be ignored.
#include "../../Arrays/array_test_helpers.h"
#include "detector_fixtures.h"

#include <component_rig.h>

#include <kuv/numbers.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kDetector = QStringLiteral("Kuv.ArrayDetector.1");
// The enumerators number themselves on from 1, so SetToleranceNumber is 8 and a name put in the
// middle would shift the ids of those after it. The last two are invoked through host.call; the
// others are properties used with put and get.
enum : DISPID { ArrayNumbers = 1, Coefficient, ThresholdType, WaitNumber, ResetNumber, MinExcess, SaveArraysToFile,
                SetToleranceNumber };

// Each test drives the block by contacts: 2 switches it on or off, 1 takes the band arrays, 11
// takes external thresholds. Answers are read back per contact from the one probe in Rig. Because
// the probe keeps adding to its list, a test clears the list before a step whose output it wants
// to see alone.
class Detector : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvArrayDetector")); }
    // Every output on the probe contact of its own number; the project runs.
    Rig rig() {
        Rig r = makeRig(host, kDetector, {{4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {10, 10}, {12, 12}});
        // Arrays are ignored in design mode, so the project must run before anything is sent. The
        // list is cleared afterwards so that output from the start of the run does not count in a
        // test.
        host.runMode(*r.block, true);
        r.sink->received.clear();
        return r;
    }
    static void enable(const Rig& r, bool on = true) { sendWord(*r.block, 2, on ? 1 : 0, VT_KUV_LONG); }
    static void send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // Filters the shared list by contact and keeps the order of arrival. The pointers lead into
    // r.sink->received, so they must not be used after that list is cleared.
    static std::vector<const Received*> on(const Rig& r, std::int32_t pin) {
        std::vector<const Received*> out;
        for (const Received& got : r.sink->received)
            if (got.pin == pin) out.push_back(&got);
        return out;
    }
    // The integers sent on a contact, in order.
    static std::vector<std::int32_t> longs(const Rig& r, std::int32_t pin) {
        std::vector<std::int32_t> out;
        for (const Received* got : on(r, pin)) out.push_back(got->value);
        return out;
    }
    // For contacts whose payload is a float: 6, 7 and 12. Contact 6 belongs here although it
    // carries a number of bands; contacts 5, 8 and 10 are read with longs().
    static std::vector<float> floatsOn(const Rig& r, std::int32_t pin) {
        std::vector<float> out;
        for (const Received* got : on(r, pin)) out.push_back(got->asFloat());
        return out;
    }
    // External thresholds of 1 over four bands; waiting 3, reset after 2 by default.
    Rig detecting(std::int32_t wait = 3, std::int32_t reset = 2) {
        // The order matters: the properties first, then off so that they take effect, then on, and
        // the thresholds last, while the block listens. With external thresholds the block judges
        // arrays at once instead of learning from them first.
        Rig r = rig();
        host.put(*r.block, WaitNumber, Variant(wait));
        host.put(*r.block, ResetNumber, Variant(reset));
        enable(r, false);   // takes the settings over
        enable(r);
        send(r, 11, {1, 1, 1, 1});
        r.sink->received.clear();
        return r;
    }
    TestHost host;
};

const std::vector<float> kHigh = {2, 2, 2, 2};   // energy sqrt(16 / 4) = 2
const std::vector<float> kLow = {0, 0, 0, 0};

} // namespace

// Runs once for each threshold type, on a new block each time, so that nothing learned in the
// first case reaches the second. Thresholds come out on contact 4 after each array, and are
// compared with numpy only when the last one is in.
TEST_F(Detector, LearnedThresholdsMatchNumpy) {
    const auto& arrays = detector::learned;
    struct Case {
        const char* type;
        const std::vector<float>& want;
    };
    const Case cases[] = {{"Максимальный", detector::maximumThresholds}, {"Средний", detector::meanThresholds}};
    for (const Case& c : cases) {
        Rig r = rig();
        host.put(*r.block, ThresholdType, Variant(u(c.type)));
        host.put(*r.block, ArrayNumbers, Variant(std::int32_t(arrays.size())));
        EXPECT_EQ(host.get(*r.block, ThresholdType).toString(), u(c.type));
        enable(r);
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            send(r, 1, arrays[i]);
            EXPECT_EQ(on(r, 4).size(), i + 1) << "thresholds after every learned array";
            // Contact 8 stays silent while learning goes on and gives a single 1 with the last
            // array, the sign that the thresholds are final.
            EXPECT_EQ(longs(r, 8), i + 1 < arrays.size() ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{1});
        }
        EXPECT_TRUE(near(on(r, 4).back()->floats, c.want, 2e-6)) << c.type;
        // A new coefficient recomputes at once: threshold - 2 dev + 3 dev.
        host.put(*r.block, Coefficient, Variant(3.0f));
        // The expected thresholds already hold two deviations, so going from 2 to 3 adds exactly
        // one more per band. No array is sent in between: the block must recompute from the
        // statistics it kept.
        std::vector<float> moved(c.want.size());
        for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = c.want[i] + detector::deviation[i];
        EXPECT_TRUE(near(on(r, 4).back()->floats, moved, 4e-6)) << c.type;
    }
}

TEST_F(Detector, ExceedanceEventAndItsEnd) {
    Rig r = detecting();
    // An exceedance, a clean array, then exceedances: the event on the 3rd array
    // counted from the first (the clean one counts too), energies 2, 2 averaged.
    send(r, 1, kHigh);
    send(r, 1, kLow);
    EXPECT_TRUE(longs(r, 10).empty());
    send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 10), std::vector<std::int32_t>{1});
    // Only the exceeding arrays enter the average: (2 + 2) / 2 = 2. With the clean array's 0
    // included it would be 4 / 3.
    EXPECT_EQ(floatsOn(r, 12), std::vector<float>{2.0f});
    EXPECT_EQ(longs(r, 5), (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(floatsOn(r, 6), (std::vector<float>{4, 0, 4}));
    EXPECT_EQ(floatsOn(r, 7), (std::vector<float>{2, 0, 2}));
    // Two clean arrays drop it once; further clean arrays do not repeat it.
    r.sink->received.clear();
    for (int i = 0; i < 4; ++i) send(r, 1, kLow);
    EXPECT_EQ(longs(r, 10), std::vector<std::int32_t>{0});
}

// With a wait of 4, the first three arrays bring the count to 3, but the two clean ones in a row
// meet the reset number of 2 and end it. The next exceedance must start again from 1, so the event
// needs four more arrays, not one.
TEST_F(Detector, CleanArraysEndCountingThatNeverReachedTheEvent) {
    Rig r = detecting(4, 2);
    send(r, 1, kHigh);
    send(r, 1, kLow);
    send(r, 1, kLow);   // counting ends here, at 3 of 4
    // Energy sqrt(36 / 4) = 3, different from the 2 of kHigh, so the average shows which arrays
    // were counted.
    send(r, 1, {3, 3, 3, 3});
    send(r, 1, kHigh);
    send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 10), std::vector<std::int32_t>{0}) << "only the drop at the end of counting";
    send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 10), (std::vector<std::int32_t>{0, 1}));
    // This gives 9 / 4 = 2.25. Had the kHigh from before the reset stayed in the sum, it would be
    // 11 / 5 = 2.2.
    EXPECT_FLOAT_EQ(floatsOn(r, 12).back(), (3.0f + 2.0f + 2.0f + 2.0f) / 4.0f) << "the energies of this event only";
}

TEST_F(Detector, NoEventWithoutAnExceedance) {
    // A wait of 0 or less is never reached by counting: no pulse while idle
    // (an average over no arrays would be sent otherwise).
    for (std::int32_t wait : {0, -2}) {
        Rig r = detecting(wait, 2);
        for (int i = 0; i < 3; ++i) send(r, 1, kLow);
        send(r, 1, kHigh);
        // The one 0 is the drop after clean arrays; the exceedance at the end brings no 1 either.
        // Contact 12 stays empty because an average goes out only with an event.
        EXPECT_EQ(longs(r, 10), std::vector<std::int32_t>{0}) << wait;
        EXPECT_TRUE(floatsOn(r, 12).empty()) << wait;
    }
}

TEST_F(Detector, ShareOfBandsAndItsLimits) {
    struct Case {
        float set, reads;
        std::vector<float> x;
        std::int32_t exceeds;
    };
    // The share is limited to 0 to 100 and the comparison is strict. Of four bands, 100 % asks for
    // more than 4, which cannot happen; 50 % asks for more than 2, so three are needed; 0 % asks
    // for more than none.
    const Case cases[] = {
        {150, 100, kHigh, 0},           // no array can pass
        {-5, 0, {2, 0, 0, 0}, 1},       // one band is enough
        {50, 50, {2, 2, 0, 0}, 0},      // half is not more than half
        {50, 50, {2, 2, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        Rig r = rig();
        host.put(*r.block, MinExcess, Variant(c.set));
        EXPECT_EQ(host.get(*r.block, MinExcess).toFloat(), c.reads);
        enable(r, false);
        enable(r);
        send(r, 11, {1, 1, 1, 1});
        send(r, 1, c.x);
        EXPECT_EQ(longs(r, 5), std::vector<std::int32_t>{c.exceeds}) << c.set;
    }
}

TEST_F(Detector, SettingsAreTakenOverWhenSwitchedOff) {
    Rig r = detecting();
    // The property is put while the block is on, so the count in progress must go on with the old
    // wait of 3. A wait of 1 applied at once would give the event on the next array.
    host.put(*r.block, WaitNumber, Variant(std::int32_t(1)));
    send(r, 1, kHigh);
    EXPECT_TRUE(longs(r, 10).empty()) << "still waiting for 3";
    enable(r, false);
    r.sink->received.clear();
    send(r, 1, kHigh);
    EXPECT_TRUE(r.sink->received.empty()) << "off: arrays are ignored";
    enable(r);
    // Two clean arrays match the reset number of 2 that detecting() set, so the exceedance below
    // is the first of a new count. Whatever they send is cleared before the check.
    send(r, 1, kLow);
    send(r, 1, kLow);   // ends the counting
    r.sink->received.clear();
    send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 10), std::vector<std::int32_t>{1}) << "now at the first";
}

TEST_F(Detector, SkippedArraysAndExternalThresholds) {
    Rig r = detecting();
    Variant result;
    // Asks for the next three arrays to be skipped. Contact 8 reports it as it does learning: 0
    // when the block stops judging, 1 when it is ready again. The skipped arrays give nothing on
    // contact 5, and the fourth is judged as usual.
    ASSERT_EQ(host.call(*r.block, SetToleranceNumber, {Variant(std::int32_t(3))}, &result), S_OK);
    EXPECT_EQ(result.toInt(), 0);
    EXPECT_EQ(longs(r, 8), std::vector<std::int32_t>{0});
    for (int i = 0; i < 3; ++i) send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 8), (std::vector<std::int32_t>{0, 1})) << "the third skipped array";
    EXPECT_TRUE(longs(r, 5).empty());
    send(r, 1, kHigh);
    EXPECT_EQ(longs(r, 5), std::vector<std::int32_t>{1});

    // Five thresholds for eight bands: the last three are 0, over which the
    // energy ratio has nothing to compare with (0).
    Rig e = rig();
    // No external thresholds yet, so this block starts by learning, and the first array sets the
    // number of bands to eight. The thresholds sent next end the learning, though they are fewer
    // than the bands.
    enable(e);
    send(e, 1, std::vector<float>(8, 0.5f));   // fixes eight bands, learning
    send(e, 11, {1, 1, 1, 1, 1});
    e.sink->received.clear();
    // The first five bands are 0 against a threshold of 1 and do not exceed; the last three are
    // 0.5 against 0 and do, hence the 3 on contact 6.
    send(e, 1, {0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(floatsOn(e, 6), std::vector<float>{3.0f});
    EXPECT_EQ(floatsOn(e, 7), std::vector<float>{0.0f});
    // A zero array on contact 11 starts learning again.
    e.sink->received.clear();
    send(e, 11, std::vector<float>(8, 0.0f));
    EXPECT_EQ(longs(e, 8), std::vector<std::int32_t>{0});
    send(e, 1, std::vector<float>(8, 0.5f));
    EXPECT_EQ(on(e, 4).size(), 1u) << "learning";
}

TEST_F(Detector, ArraysOutsideTheRunOrOfOtherKindsAreIgnored) {
    Rig r = makeRig(host, kDetector, {{4, 4}, {5, 5}, {8, 8}});
    // Switching on in design mode must not carry over into the run: the block stays off after
    // runMode until contact 2 gets another 1.
    enable(r);
    send(r, 1, kHigh);
    EXPECT_TRUE(r.sink->received.empty()) << "design: nothing";
    host.runMode(*r.block, true);
    r.sink->received.clear();
    send(r, 1, kHigh);
    EXPECT_TRUE(r.sink->received.empty()) << "not yet switched on";
    enable(r);
    const QString texts[] = {u("1"), u("2")};
    sendArray(*r.block, 1, texts, 2, ARRAY_STRING);
    // The null pointer comes with a huge count, so the block must check the pointer before it
    // reads. The two calls after it have a valid pointer and a count of 0 or -4, so there the
    // count alone must stop them.
    sendArray(*r.block, 1, nullptr, 1 << 30, ARRAY_FLOAT);
    sendArray(*r.block, 1, kHigh.data(), 0, ARRAY_FLOAT);
    sendArray(*r.block, 1, kHigh.data(), -4, ARRAY_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    // A shorter array after the size is fixed is read for its own length only.
    host.put(*r.block, ArrayNumbers, Variant(std::int32_t(1)));
    // Off and on again so that the learning length of 1 applies. The array of six ones is then the
    // whole learning and gives nothing on contact 5; the single value 3 is the first one judged,
    // hence exactly one 1.
    enable(r, false);
    enable(r);
    send(r, 1, std::vector<float>(6, 1.0f));
    send(r, 1, {3.0f});
    EXPECT_EQ(longs(r, 5), std::vector<std::int32_t>{1});
}

// The file is checked twice: as text, for the header, separators and line ends, and then field by
// field as numbers, where a difference in the last printed digit is allowed.
TEST_F(Detector, FileOfTheBandArrays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto& arrays = detector::learned;
    Rig r = rig();
    host.put(*r.block, ThresholdType, Variant(u("Средний")));
    host.put(*r.block, ArrayNumbers, Variant(std::int32_t(arrays.size())));
    enable(r);
    for (const auto& a : arrays) send(r, 1, a);
    const QString path = dir.filePath(QStringLiteral("bands.txt"));
    ASSERT_EQ(host.call(*r.block, SaveArraysToFile, {Variant(path)}), S_OK);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QByteArray want = "#TydeYData 0 #TypeXAxis 0 #TypeYAxis\r\nNumber\tArray\tMean\tDeviation\tThreshold\r\n \t \t \t \t \r\n";
    // The threshold column is expected to repeat what the block last sent on contact 4, which ties
    // the file to the live output; the loop further down compares it with numpy as well.
    const std::vector<float> thresholds = on(r, 4).back()->floats;
    for (std::size_t i = 0; i < 8; ++i)
        want += csprintfStd("%d\t%f\t%f\t%f\t%f\r\n", int(i), double(arrays.back()[i]), double(detector::mean[i]),
                            double(detector::deviation[i]), double(thresholds[i]));
    EXPECT_EQ(text.left(want.size() - 40), want.left(want.size() - 40));
    // Within the last digit of %f from numpy's float32 mean and deviation.
    const QList<QByteArray> lines = text.split('\n');
    // Three header lines, eight bands and the empty piece after the last line end make 12. This is
    // why band i is found at lines[i + 3], and trimmed() takes off the carriage return that split
    // leaves.
    ASSERT_EQ(lines.size(), 12);
    for (std::size_t i = 0; i < 8; ++i) {
        const QList<QByteArray> fields = lines[qsizetype(i + 3)].trimmed().split('\t');
        ASSERT_EQ(fields.size(), 5);
        EXPECT_EQ(fields[0].toInt(), int(i));
        EXPECT_NEAR(fields[2].toDouble(), detector::mean[i], 2e-6);
        EXPECT_NEAR(fields[3].toDouble(), detector::deviation[i], 2e-6);
        EXPECT_NEAR(fields[4].toDouble(), detector::meanThresholds[i], 2e-6);
    }
    // A file that cannot be made: nothing, no failure.
    EXPECT_EQ(host.call(*r.block, SaveArraysToFile, {Variant(dir.filePath(QStringLiteral("no/such/x.txt")))}), S_OK);
}

TEST_F(Detector, PersistenceContactsAndRegistration) {
    TestHost::Component& c = host.create(kDetector, false);
    EXPECT_EQ(helpOf(host, c), u("Детектор массива_1"));
    host.put(c, ResetNumber, Variant(std::int32_t(9)));
    host.put(c, MinExcess, Variant(12.5f));
    host.put(c, ThresholdType, Variant(u("Средний")));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The bag is searched by these exact strings, so they must match what Save writes letter for
    // letter, spelling included.
    EXPECT_EQ(bag.find(u("Количество массивов без бревышений необходимых для соброса события"))->toInt(), 9);
    EXPECT_EQ(bag.find(u("Минимальное количество полос с превышением порога"))->toFloat(), 12.5f);
    // ArrayNumbers was never put here, so 100 is its default, and Save writes it even when
    // unchanged.
    EXPECT_EQ(bag.find(u("Количество массивов необходимых для вычисления порога"))->toInt(), 100);
    auto& other = host.create(kDetector, false);
    persist(other)->Load(bag);
    EXPECT_EQ(host.get(other, ResetNumber).toInt(), 9);
    EXPECT_EQ(host.get(other, MinExcess).toFloat(), 12.5f);
    // The saved block was set to the other type, so this shows that Load leaves a new block at its
    // default while the other settings come across.
    EXPECT_EQ(host.get(other, ThresholdType).toString(), u("Максимальный")) << "the type is not kept by the control";
    host.put(other, ThresholdType, Variant(u("другой")));
    EXPECT_EQ(host.get(other, ThresholdType).toString(), u("Максимальный"));

    const auto& pins = announced(host, c);
    // Contacts are looked up by their number, not by position, so at(12) is valid with twelve
    // entries.
    ASSERT_EQ(pins.size(), 12u);
    const std::int32_t inputs[] = {1, 2, 3, 11};
    for (std::int32_t n : inputs) EXPECT_EQ(pins.at(n).kind, CONTACT_INPUT) << n;
    EXPECT_EQ(pins.at(9).contactType, IN_MANAGE);
    EXPECT_EQ(pins.at(10).name, u("Событие"));
    EXPECT_EQ(pins.at(12).name, u("Среднее"));
    EXPECT_EQ(pins.at(4).contactType, OUT_PARRAY);
    EXPECT_EQ(pins.at(4).valueKind, 1);

    QString listed;
    // A fatal assertion inside a helper ends only that helper. The macro ends the test as well, so
    // the checks below do not run on an incomplete listing.
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(u("Kuv.ArrayDetector.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u("KuvArrayDetector.so\tДетектор массива\t1\t0"))) << listed.toStdString();
}
