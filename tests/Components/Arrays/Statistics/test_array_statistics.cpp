// The array averaging and the histogram through the test host: known arrays
// in, the means, band counts, centres and LSB weights out (numpy vectors), the
// reset and run-mode rules, the modes and choices, and the bad inputs.
#include "../ArrayMath/vectors.h"
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives two array blocks from outside and compares what they send with known results. Arrays and
// words go in on a block's contacts, properties are set through the host, and a probe records each
// message the block sends out. The fixture's helpers wire outputs to probe contacts and filter
// that record by contact and message kind. The record grows until a test clears it, so sizes count
// messages since the last clear and back() is the latest one. Order matters: averaging starts over
// at a start or stop of the host, and the histogram reacts to a property change according to its
// mode, the run state and the array it has kept.
const QString kAveraging = QStringLiteral("Kuv.ArrayAnalyzerAveraging.1");
const QString kHist = QStringLiteral("Kuv.ArrayAnalyzerHist.1");

// Property ids of the histogram block as host.put and host.get take them. The values must equal
// the ids the block itself uses. The enum is unscoped, so a name passes as a DISPID without a
// cast.
enum HistId : DISPID { Start = 1, Finish = 2, Quantity = 3, Norm = 4, BitADC = 5, Uref = 6, Mode = 7 };

// Google Test builds a new fixture for each test, so run mode, recorded events and created blocks
// do not carry over from one test to the next. Both modules are registered each time, whichever
// block the test uses.
class ArrayStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerAveraging"));
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerHist"));
    }
    // Averaging: the mean on probe contact 8, the number of arrays on 2.
    Rig averaging(bool operate = true) { return makeRig(host, kAveraging, {{3, 8}, {4, 2}}, operate); }
    // Histogram: counts on probe contact 8, centres on 6, the LSB weight on 2.
    Rig hist() { return makeRig(host, kHist, {{2, 8}, {3, 6}, {5, 2}}); }
    // Sends the whole vector as one float array. Tests that need a null pointer or a count that
    // disagrees with the data call sendArray directly, since a vector cannot express those.
    static std::int32_t send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        return sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // What the probe got on one contact, in order: arrays, or floats.
    static std::vector<std::vector<float>> arrays(const Rig& r, std::int32_t pin) {
        std::vector<std::vector<float>> out;
        // Arrays and single floats arrive under different member ids, so a contact number alone
        // does not tell them apart. The result is a copy taken at the moment of the call; call
        // again after each send.
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA2 && got.pin == pin) out.push_back(got.floats);
        return out;
    }
    static std::vector<float> values(const Rig& r, std::int32_t pin) {
        std::vector<float> out;
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA && got.pin == pin) {
                // EXPECT rather than ASSERT: a fatal assertion needs a void function, and this one
                // returns a vector. A wrong type fails the test, but the value is still collected.
                EXPECT_EQ(got.type, VT_KUV_FLOAT);
                out.push_back(got.asFloat());
            }
        return out;
    }
    // Declared in the fixture, so it outlives each Rig, which is local to a test body.
    TestHost host;
};

} // namespace

// ---- averaging ----------------------------------------------------------------------------------------------

TEST_F(ArrayStatistics, AveragingMatchesNumpyMeans) {
    namespace v = vectors::averaging;
    // Inputs and expected means pair up by index, want[k] being the mean of in[0] to in[k]. Both
    // tables hold six entries, so v::count must not exceed six.
    const std::vector<float>* in[] = {&v::in0, &v::in1, &v::in2, &v::in3, &v::in4, &v::in5};
    const std::vector<float>* want[] = {&v::mean0, &v::mean1, &v::mean2, &v::mean3, &v::mean4, &v::mean5};
    for (bool operate : {true, false}) {   // the host's buffer in the design view, the block's own in the operate view
        Rig r = averaging(operate);
        for (int k = 0; k < v::count; ++k) {
            send(r, 1, *in[k]);
            // Must stay an ASSERT and come before back(), which is undefined on an empty vector.
            // It also shows that each input array yields exactly one mean.
            ASSERT_EQ(arrays(r, 8).size(), std::size_t(k + 1));
            EXPECT_TRUE(near(arrays(r, 8).back(), *want[k], 2e-6)) << "array " << k;
            EXPECT_EQ(values(r, 2).back(), float(k + 1));
            EXPECT_EQ(r.sink->last(8)->text, helpOf(host, *r.block));
        }
    }
}

TEST_F(ArrayStatistics, AveragingResetsAndUnequalLengths) {
    Rig r = averaging();
    send(r, 1, {1, 2, 3});
    send(r, 1, {3, 4, 5});
    // Element by element: (1+3)/2, (2+4)/2 and (3+5)/2. The count output has sent 1 and then 2.
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(values(r, 2), (std::vector<float>{1, 2}));
    // The type decides, not just a nonzero word: the bits of 1.0f sent as a float change nothing,
    // while the long 1 two lines on resets and makes the count output send 0.
    sendWord(*r.block, 2, floatBits(1.0f), VT_KUV_FLOAT);
    EXPECT_EQ(values(r, 2).size(), 2u) << "the float 1.0 is no reset";
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(values(r, 2).back(), 0.0f);
    EXPECT_EQ(arrays(r, 8).size(), 2u) << "a reset sends no mean";
    // Shorter than the arrays before the reset, so a sum or length left over from them would show
    // in the result.
    send(r, 1, {7, 8});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{7, 8}));
    EXPECT_EQ(values(r, 2).back(), 1.0f);

    // Each element is the mean of the arrays that reached it.
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    send(r, 1, {2, 2, 2});
    send(r, 1, {4});
    // The mean is as long as the latest array, not the longest one so far, so one element comes
    // out: (2+4)/2 = 3.
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{3}));
    send(r, 1, {2, 2, 2});
    ASSERT_EQ(arrays(r, 8).back().size(), 3u);
    // Element 0 was reached by three arrays, (2+4+2)/3, and element 1 by two, (2+2)/2 = 2. The
    // count output still reports 3, the number of arrays, not a count per element.
    EXPECT_FLOAT_EQ(arrays(r, 8).back()[0], 2.6666667f);
    EXPECT_EQ(arrays(r, 8).back()[1], 2.0f);
    EXPECT_EQ(values(r, 2).back(), 3.0f);
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    send(r, 1, {2});
    send(r, 1, {4, 4});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{3, 4})) << "not half of 4";

    // A change of run mode starts a new mean and sends nothing.
    r.sink->clear();
    // The sums still hold {2} and {4, 4} here. Without a new mean at the start, {10, 10} would not
    // come back unchanged.
    host.start();
    EXPECT_TRUE(r.sink->received.empty());
    send(r, 1, {10, 10});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{10, 10}));
    EXPECT_EQ(values(r, 2).back(), 1.0f);
    host.stop();
    // A stop starts over as well; otherwise the result would be (10+6)/2 = 8.
    send(r, 1, {6});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{6}));
}

TEST_F(ArrayStatistics, AveragingBadInputsAndNotice) {
    Rig r = averaging();
    const float some[] = {1, 2};
    sendArray(*r.block, 1, some, 2, ARRAY_FLOAT);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).empty()) << "value events are off";
    // Drops the {1, 2} sent above, so that the means at the end of this test rest on two arrays
    // alone.
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    r.sink->clear();
    host.valueEvents(*r.block, true);
    // Null data, a zero count, a negative count and a string array must each send neither a mean
    // nor a count.
    sendArray(*r.block, 1, nullptr, 4, ARRAY_FLOAT);
    sendArray(*r.block, 1, some, 0, ARRAY_FLOAT);
    sendArray(*r.block, 1, some, -2, ARRAY_FLOAT);
    const QString strings[] = {QStringLiteral("1")};
    sendArray(*r.block, 1, strings, 1, ARRAY_STRING);
    EXPECT_TRUE(r.sink->received.empty());
    // Empties the event list so that the notices counted below belong to the single array that
    // follows.
    host.clearEvents();
    sendArray(*r.block, 1, some, 2, ARRAY_FLOAT);
    const auto notices = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block);
    ASSERT_EQ(notices.size(), 2u) << "the input's and the output's";
    EXPECT_EQ(notices[1]->args[1].toInt(), 1);
    EXPECT_EQ(notices[1]->args[2].toInt(), 2);
    // An array past the buffer is averaged over its first KUV_MAX_ARRAY values.
    std::vector<float> huge(std::size_t(KUV_MAX_ARRAY) + 7, 4.0f);
    send(r, 1, huge);
    ASSERT_EQ(arrays(r, 8).back().size(), std::size_t(KUV_MAX_ARRAY));
    // The {1, 2} before it counts too: (1+4)/2 = 2.5 at element 0. Element 2 was reached by the
    // long array alone and stays 4.
    EXPECT_EQ(arrays(r, 8).back()[0], 2.5f);
    EXPECT_EQ(arrays(r, 8).back()[2], 4.0f);
}

// ---- histogram --------------------------------------------------------------------------------------------

TEST_F(ArrayStatistics, HistogramMatchesNumpy) {
    namespace v = vectors::histogram;
    // Counts and normed values come from the same input; the band centres must not depend on Norm.
    for (bool norm : {false, true}) {
        Rig r = hist();
        host.put(*r.block, Start, Variant(v::start));
        host.put(*r.block, Finish, Variant(v::finish));
        host.put(*r.block, Quantity, Variant(std::int32_t(v::quantity)));
        host.put(*r.block, Norm, Variant(norm));
        host.put(*r.block, Mode, Variant(QStringLiteral("Hist")));
        send(r, 1, v::values);
        // One message only: the property changes above came before there was an array to compute
        // from, so they sent nothing.
        ASSERT_EQ(arrays(r, 8).size(), 1u);
        EXPECT_TRUE(near(arrays(r, 8).back(), norm ? v::normed : v::counts, 1e-6));
        EXPECT_TRUE(near(arrays(r, 6).back(), v::centres, 1e-6));
        EXPECT_TRUE(values(r, 2).empty()) << "no LSB weight in this mode";
        EXPECT_EQ(r.sink->last(6)->text, helpOf(host, *r.block));
    }
}

TEST_F(ArrayStatistics, HistogramBandsModesAndRecalculation) {
    Rig r = hist();
    EXPECT_EQ(host.get(*r.block, Mode).toString(), QStringLiteral("Hist & LSB"));
    // With the default properties the bands run from 0 to 10 in steps of 1. 9.9 and 10 both land
    // in the last band, because the upper bound belongs to it.
    send(r, 1, {0.5f, 1.5f, 1.5f, 9.9f, 10});
    ASSERT_EQ(arrays(r, 8).size(), 1u);
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{1, 2, 0, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(arrays(r, 6).back(), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f}));
    ASSERT_EQ(values(r, 2).size(), 1u);
    EXPECT_NEAR(values(r, 2)[0], 0.3f, 1e-5) << "9.9 and 1.5 are multiples of 0.3";

    // Both modes recompute the histogram on a property change only while the project runs.
    host.put(*r.block, Norm, Variant(true));
    EXPECT_EQ(arrays(r, 8).size(), 1u);
    host.start();
    send(r, 1, {0.5f, 1.5f, 1.5f, 9.9f, 10});
    // Sets the value already in force. The block recomputes on the put itself, not on a
    // difference, which makes the third histogram.
    host.put(*r.block, Quantity, Variant(std::int32_t(10)));
    ASSERT_EQ(arrays(r, 8).size(), 3u);
    // Norm divides each count by the five values: 1/5, 2/5 and 2/5.
    EXPECT_TRUE(near(arrays(r, 8).back(), {0.2f, 0.4f, 0, 0, 0, 0, 0, 0, 0, 0.4f}, 1e-7));
    EXPECT_EQ(values(r, 2).size(), 2u) << "the weight only with a new array";
    host.stop();
    host.put(*r.block, Quantity, Variant(std::int32_t(5)));
    EXPECT_EQ(arrays(r, 8).size(), 3u) << "the kept array went at the stop";

    // The histogram mode recomputes from the kept copy, also outside a run; the LSB mode sends the weight only.
    r.sink->clear();
    host.put(*r.block, Mode, Variant(QStringLiteral("Hist")));
    EXPECT_EQ(host.get(*r.block, Mode).toString(), QStringLiteral("Hist"));
    std::vector<float> sender = {1, 2, 3, 4, 5, 6};
    send(r, 1, sender);
    // Same length, so the vector keeps its storage. A block that had stored the pointer would now
    // read 100s, which lie outside the range, and the counts below would be zero.
    sender.assign(6, 100.0f);
    host.put(*r.block, Norm, Variant(false));
    host.put(*r.block, Finish, Variant(6.0f));
    // One from the send and one from each of the two puts. The switch to this mode added none, as
    // no array was kept then.
    ASSERT_EQ(arrays(r, 8).size(), 3u);
    // Five bands over 0 to 6 are 1.2 wide: 1, 2, 3 and 4 fall in one band each, while 5 (from 4.8
    // up) and 6 share the last.
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{1, 1, 1, 1, 2})) << "6 in the last band";
    EXPECT_TRUE(values(r, 2).empty());
    r.sink->clear();
    host.put(*r.block, Mode, Variant(QStringLiteral("LSB")));
    send(r, 1, {0.5f, 1.0f, 1.5f, -2.0f});
    EXPECT_TRUE(arrays(r, 8).empty());
    // Exactly one weight, from the send: the switch of mode sends none, although an array was
    // still kept.
    EXPECT_EQ(values(r, 2), (std::vector<float>{0.5f}));
    host.put(*r.block, Start, Variant(-1.0f));
    EXPECT_TRUE(arrays(r, 8).empty());
    // An unknown name does not leave the current mode in place; the block goes from LSB back to
    // its default.
    host.put(*r.block, Mode, Variant(QStringLiteral("hist")));
    EXPECT_EQ(host.get(*r.block, Mode).toString(), QStringLiteral("Hist & LSB")) << "case-sensitive";
}

TEST_F(ArrayStatistics, HistogramLsbWeightAndConverterSettings) {
    namespace v = vectors::histogram;
    Rig r = hist();
    host.put(*r.block, Mode, Variant(QStringLiteral("LSB")));
    // One array with the converter settings it is judged by. A tolerance of 0 makes EXPECT_NEAR
    // demand the exact value.
    struct Case {
        const char* bits;
        float uref;
        std::vector<float> values;
        float want, tolerance;
    };
    // A want of -1 is the answer when no weight is found, as for the array of zeros. The rows with
    // 0.1 to 0.4 differ only in settings: 16 bits with 7620 finds none, while 24 bits, or 16 bits
    // with 10, finds 0.1.
    const Case cases[] = {
        {"16", 7620, {0.5f, 1.0f, 1.5f, -2.0f}, 0.5f, 0},
        {"16", 7620, {0, 0, 0, 0}, -1, 0},
        {"16", 7620, {0.1f, 0.2f, 0.3f, 0.4f}, -1, 0},
        {"24", 7620, {0.1f, 0.2f, 0.3f, 0.4f}, 0.1f, 1e-6f},
        {"16", 7620, v::lsb16, v::lsb16Step, 1e-3f},
        {"16", 7620, v::lsbOdd, v::lsbOddStep, 1e-3f},
        {"24", 7620, v::lsb24, v::lsb24Step, 1e-5f},
        {"16", 10, {0.1f, 0.2f, 0.3f, 0.4f}, 0.1f, 1e-6f},
    };
    for (const Case& c : cases) {
        host.put(*r.block, BitADC, Variant(QString::fromLatin1(c.bits)));
        host.put(*r.block, Uref, Variant(c.uref));
        r.sink->clear();
        send(r, 1, c.values);
        ASSERT_EQ(values(r, 2).size(), 1u) << c.bits;
        EXPECT_NEAR(values(r, 2)[0], c.want, c.tolerance) << c.bits << " " << c.uref;
    }
    host.put(*r.block, BitADC, Variant(QStringLiteral("12")));
    EXPECT_EQ(host.get(*r.block, BitADC).toString(), QStringLiteral("16"));
    host.put(*r.block, BitADC, Variant(QStringLiteral("24 бит")));
    EXPECT_EQ(host.get(*r.block, BitADC).toString(), QStringLiteral("24"));
    // Zero, a negative value and the smallest normal float are refused, so the 10 set by the last
    // row above remains.
    host.put(*r.block, Uref, Variant(0.0f));
    host.put(*r.block, Uref, Variant(-5.0f));
    host.put(*r.block, Uref, Variant(FLT_MIN));
    EXPECT_EQ(host.get(*r.block, Uref).toDouble(), 10.0);
    r.sink->clear();
    // A weight needs at least four values, the length of the shortest rows above; with three, not
    // even -1 is sent.
    send(r, 1, {1, 2, 3});
    EXPECT_TRUE(r.sink->received.empty()) << "three values only";
}

TEST_F(ArrayStatistics, HistogramBoundsAndPersistence) {
    Rig r = hist();
    host.put(*r.block, Mode, Variant(QStringLiteral("Hist")));
    host.put(*r.block, Quantity, Variant(std::int32_t(0)));
    send(r, 1, {1, 2, 3, 4});
    EXPECT_TRUE(r.sink->received.empty()) << "no band";
    host.put(*r.block, Start, Variant(5.0f));
    host.put(*r.block, Finish, Variant(5.0f));
    // The array sent with no bands was still kept, so this put has data to work on. It sends
    // nothing because Start equals Finish.
    host.put(*r.block, Quantity, Variant(std::int32_t(3)));
    EXPECT_TRUE(r.sink->received.empty()) << "an empty range";
    host.put(*r.block, Finish, Variant(6.0f));
    ASSERT_EQ(arrays(r, 8).size(), 1u);
    // The kept values 1 to 4 lie below the new range 5 to 6. They are left out rather than pushed
    // into the first band, yet the empty histogram is sent.
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{0, 0, 0}));
    host.put(*r.block, Quantity, Variant(std::int32_t(KUV_MAX_ARRAY + 5)));
    ASSERT_EQ(arrays(r, 8).size(), 2u);
    EXPECT_EQ(arrays(r, 8).back().size(), std::size_t(KUV_MAX_ARRAY)) << "bands beyond the buffer are left out";
    EXPECT_EQ(host.get(*r.block, Quantity).toInt(), KUV_MAX_ARRAY + 5) << "the property keeps the value";
    r.sink->clear();
    // The bad array also displaces the kept one; otherwise the next put would recompute from 1, 2,
    // 3, 4 and send.
    sendArray(*r.block, 1, nullptr, 6, ARRAY_FLOAT);
    host.put(*r.block, Quantity, Variant(std::int32_t(4)));
    EXPECT_TRUE(r.sink->received.empty()) << "a null array is no data";

    // The keys are the saved names that stored projects rely on, so a change to one breaks
    // loading. Norm is not found under its property name.
    PropertyBag bag;
    persist(*r.block)->Save(bag);
    EXPECT_EQ(bag.find(QStringLiteral("Начало расчета гистограммы"))->toDouble(), 5.0);
    EXPECT_EQ(bag.find(QStringLiteral("Конец расчета гистограммы"))->toDouble(), 6.0);
    EXPECT_EQ(bag.find(QStringLiteral("Количество полос"))->toInt(), 4);
    EXPECT_FALSE(bag.contains(QStringLiteral("Norm")));
    Rig other = hist();
    persist(*other.block)->Load(bag);
    EXPECT_EQ(host.get(*other.block, Finish).toDouble(), 6.0);
    EXPECT_EQ(host.get(*other.block, Quantity).toInt(), 4);

    // Pins are looked up by contact number, counted from 1, so at(5) is the last of five. It is
    // the weight output that hist() wires to probe contact 2.
    const auto& pins = announced(host, host.create(kHist, false));
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(pins.at(5).name, QStringLiteral("Вес"));
    EXPECT_EQ(pins.at(5).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(3).description, QStringLiteral("Размерность массива"));
}
