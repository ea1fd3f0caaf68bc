// The array transforms through the test host and their real modules, against
// numpy/scipy results for the same arrays (analyzer_fixtures.h).
#include "analyzer_fixtures.h"
#include "array_rig.h"

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <cmath>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Shared set-up for the transform tests: arrays go into a chosen input contact, and the block's
// one or two outputs arrive on separate array pins of one probe. The common received list shows
// the order of the outputs, while last() picks the newest array of a single pin.
class Transforms : public ::testing::Test {
public:
    void SetUp() override {
        // The modules have to be registered before a test creates a block by ProgID.
        registerModules({"KuvArrayAnalyzerCartToPolar", "KuvArrayAnalyzerPolarToCart", "KuvArrayAnalyzerFourier",
                         "KuvArrayAnalyzerIFourier", "KuvArrayAnalyzerEnvelope"});
    }
    // The two-array blocks: outputs 3 and 4 on the probe's 8 and 4.
    Rig pair(const char* progId) {
        return makeRig(host, QString::fromLatin1(progId), {{3, kProbeArray}, {4, kProbeArray2}});
    }
    // The contact is a parameter here because the coordinate blocks and the inverse Fourier
    // transform take two arrays.
    static void send(const Rig& r, std::int32_t pin, const std::vector<float>& x) {
        sendArray(*r.block, pin, x.data(), std::int32_t(x.size()), ARRAY_FLOAT);
    }
    static std::vector<float> last(const Rig& r, std::int32_t probePin) {
        const auto got = arraysOn(*r.sink, probePin);
        // An output that never came gives an empty vector, so the comparison fails with a message
        // instead of reading the back of an empty list.
        return got.empty() ? std::vector<float>{} : got.back()->floats;
    }
    TestHost host;
};

} // namespace

TEST_F(Transforms, EveryMemberRegistersWithItsProgIdNameAndContacts) {
    struct Entry {
        const char* progId;
        const char* name;
        const char* caption;
        std::int32_t version;
        std::vector<ContactRow> contacts;
    };
    // Contact names and descriptions are compared as literal text, so brackets and spaces here
    // must match what the blocks report.
    const Entry entries[] = {
        {"Kuv.ArrayAnalyzerCartToPolar.1", "Преобразование координат в полярные", "Преобр. координат в полярные_1",
         0x10000,
         {{1, "Re(F{ Y })", "Действительные части массива комплексных чисел", IN_PARRAY},
          {2, "Im(F{ Y })", "Мнимые части массива комплексных чисел", IN_PARRAY},
          {3, "Ampl{ Y }", "Выходной массив модулей массива комплексных чисел", OUT_PARRAY},
          {4, "Phase{ Y }", "Выходной массив фаз массива комплексных чисел", OUT_PARRAY},
          {5, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
        {"Kuv.ArrayAnalyzerPolarToCart.1", "Преобразование координат в декартовы", "Преобр. координат в декартовы_1",
         0x10000,
         {{1, "Ampl{ Y })", "Массив модулей массива комплексных чисел", IN_PARRAY},
          {2, "Phase{ Y }", "Массив фаз массива комплексных чисел", IN_PARRAY},
          {3, "Re(F{ Y }", "Действительные части массива комплексных чисел", OUT_PARRAY},
          {4, "Im(F{ Y })", "Мнимые части массива комплексных чисел", OUT_PARRAY}}},
        {"Kuv.ArrayAnalyzerFourier.1", "Преобразование Фурье", "Преобразование Фурье_1", 0x30000,
         {{1, "{ Y }", "Входной массив", IN_PARRAY},
          {2, "Re(F{ Y })", "Действительные коэффициенты преобразования Фурье", OUT_PARRAY},
          {3, "Im(F{ Y })", "Мнимые коэффициенты преобразования Фурье", OUT_PARRAY},
          {4, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
        {"Kuv.ArrayAnalyzerIFourier.1", "Обратное преобразование Фурье", "Обратное преобразование Фурье_1", 0x10000,
         {{1, "Re(F{ Y })", "Действительные коэффициенты преобразования Фурье", IN_PARRAY},
          {2, "Im(F{ Y })", "Мнимые коэффициенты преобразования Фурье", IN_PARRAY},
          {3, "{ Y }", "Выходной массив", OUT_PARRAY}, {4, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
        {"Kuv.ArrayAnalyzerEnvelope.1", "Огибающая", "Огибающая_1", 0x30000,
         {{1, "{ Y }", "Массив", IN_PARRAY}, {2, "{ Y }", "Выходной массив", OUT_PARRAY},
          {3, "", "Контакт связи с менеджером свойств", IN_MANAGE}}},
    };
    std::set<QString> clsids;
    for (const Entry& e : entries) {
        ASSERT_NO_FATAL_FAILURE(expectRegistered(e.progId, e.name, clsids));
        auto& c = host.create(QString::fromLatin1(e.progId), false);
        EXPECT_EQ(host.get(c, DISPID_KUV_CAPTION).toString(), u(e.caption)) << e.progId;
        ASSERT_NO_FATAL_FAILURE(expectContacts(host, c, e.progId, e.contacts));
        ASSERT_NO_FATAL_FAILURE(expectVersion(c, e.progId, e.version));
    }
    // Equal sizes prove that no two of the transforms share a class id.
    EXPECT_EQ(clsids.size(), std::size(entries));
}

TEST_F(Transforms, CoordinatesMatchNumpy) {
    using namespace fixtures;
    struct Case { const char* progId; const std::vector<float>* a; const std::vector<float>* b;
                  const std::vector<float>* first; const std::vector<float>* second; };
    // Each row names the arrays for contacts 1 and 2 and then those expected from contacts 3 and
    // 4: real and imaginary parts in, magnitude and phase out, and the reverse for the second
    // block.
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerCartToPolar.1", &tr_re, &tr_im, &tr_magnitude, &tr_phase},
        {"Kuv.ArrayAnalyzerPolarToCart.1", &tr_abs_re, &tr_polar_phase, &tr_cart_re, &tr_cart_im},
    };
    for (const Case& c : cases) {
        Rig r = pair(c.progId);
        send(r, 1, *c.a);
        EXPECT_TRUE(r.sink->received.empty()) << c.progId << ": waits for the second array";
        send(r, 2, *c.b);
        // The second array releases both outputs. Fatal, because the next lines read the first
        // record.
        ASSERT_EQ(r.sink->received.size(), 2u) << c.progId;
        EXPECT_EQ(r.sink->received[0].pin, kProbeArray) << c.progId << ": contact 3 first";
        EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));
        expectArrayNear(last(r, kProbeArray), *c.first, 2e-6f, c.progId);
        expectArrayNear(last(r, kProbeArray2), *c.second, 2e-6f, c.progId);
    }
}

TEST_F(Transforms, TwoArraysCombineWithTheOtherInputsLastCopy) {
    Rig r = pair("Kuv.ArrayAnalyzerCartToPolar.1");
    std::vector<float> re = {3, 0};
    send(r, 1, re);
    re.assign({100, 100});   // the sender reuses its buffer: the block keeps its copy
    send(r, 2, {4, 1});
    // Worked by hand: (3, 4) has magnitude 5 and phase atan2(4, 3) = 0.9273, and (0, 1) has
    // magnitude 1 and phase pi / 2. Reading the reused buffer would give magnitudes of about 100.
    expectArrayNear(last(r, kProbeArray), {5, 1}, 1e-6f, "magnitudes");
    expectArrayNear(last(r, kProbeArray2), {0.927295218f, 1.57079633f}, 1e-6f, "phases");
    send(r, 2, {0, 2, 7});   // the shorter count rules
    // The kept real parts {3, 0} meet {0, 2, 7}: magnitudes 3 and 2, with the 7 left over for want
    // of a partner. A new array on one contact is enough to calculate again.
    EXPECT_EQ(last(r, kProbeArray), (std::vector<float>{3, 2}));
    Rig p = pair("Kuv.ArrayAnalyzerPolarToCart.1");
    send(p, 1, {2});
    send(p, 2, {0});
    // Magnitude 2 at phase 0 gives 2 * cos 0 = 2 and 2 * sin 0 = 0.
    EXPECT_EQ(last(p, kProbeArray), (std::vector<float>{2}));
    EXPECT_EQ(last(p, kProbeArray2), (std::vector<float>{0}));

    // A change of run mode forgets both arrays.
    host.start();
    send(r, 1, {1});
    // The two earlier calculations sent two arrays each, hence 4. If the old imaginary parts had
    // been kept, this array would already have brought the number to 6.
    EXPECT_EQ(r.sink->received.size(), 4u) << "no second array since the start";
    send(r, 2, {1});
    EXPECT_EQ(r.sink->received.size(), 6u);
}

TEST_F(Transforms, FourierMatchesNumpy) {
    for (const auto& [x, re, im] : fixtures::fourierCases) {
        // Each case gets a new block, so exactly two records are expected from it: real parts
        // first, then imaginary parts.
        Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerFourier.1"), {{2, kProbeArray}, {3, kProbeArray2}});
        send(r, 1, *x);
        ASSERT_EQ(r.sink->received.size(), 2u) << x->size();
        EXPECT_EQ(r.sink->received[0].pin, kProbeArray);
        const std::string what = "Fourier of " + std::to_string(x->size());
        expectArrayNear(last(r, kProbeArray), *re, 2e-6f, what);
        expectArrayNear(last(r, kProbeArray2), *im, 2e-6f, what);
    }
    Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerFourier.1"), {{2, kProbeArray}, {3, kProbeArray2}});
    send(r, 1, std::vector<float>(8, 1.0f));   // not scaled
    // Eight ones add up to 8 in bin 0; a transform divided by N would show 1. Eight values give N
    // / 2 = 4 bins, 0 to 3, so the component at N / 2 is not among the outputs.
    EXPECT_EQ(last(r, kProbeArray), (std::vector<float>{8, 0, 0, 0}));
    EXPECT_EQ(last(r, kProbeArray2), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Transforms, InverseFourierMatchesNumpyAndRebuildsTheSignal) {
    Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerIFourier.1"), 3, kProbeArray);
    send(r, 1, fixtures::tr_ifourier_re);   // 12 real and 9 imaginary parts: M = 8, 16 values
    send(r, 2, fixtures::tr_ifourier_im);
    ASSERT_EQ(arraysOn(*r.sink, kProbeArray).size(), 1u);
    expectArrayNear(last(r, kProbeArray), fixtures::tr_ifourier_out, 2e-6f, "inverse");
    // Fewer bins afterwards: the result does not keep anything of the larger one.
    send(r, 1, {4, 0, 0, 0, 9});
    send(r, 2, {0, 0, 0, 0});
    // Bin 0 counts half, so a real part of 4 there gives 2 throughout. Anything left of the
    // earlier 16 values would show in the length or in the numbers.
    EXPECT_EQ(last(r, kProbeArray), std::vector<float>(8, 2.0f));

    // Fourier into IFourier gives N/2 times a signal without a component at N/2.
    TestHost::Component& fourier = host.create(QStringLiteral("Kuv.ArrayAnalyzerFourier.1"));
    TestHost::Component& inverse = host.create(QStringLiteral("Kuv.ArrayAnalyzerIFourier.1"));
    // The real parts go to contact 1 and the imaginary parts to contact 2. Fourier sends them in
    // that order, so the inverse has its full pair once the second one arrives.
    host.link(fourier, 2, inverse, 1);
    host.link(fourier, 3, inverse, 2);
    Rig chain = withProbe(host, inverse, {{3, kProbeArray}});
    std::vector<float> x(16);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(1.5 + std::sin(0.7 * double(i)) + 0.25 * std::cos(2.9 * double(i)));
    double alternating = 0;   // take out the component at N/2
    // The mean of x[i] times +1, -1, +1 and so on is the amplitude of the fastest alternating
    // component. Fourier gives bins 0 to 7 for 16 values, so this component, which belongs to bin
    // 8, could not be rebuilt and has to be subtracted first.
    for (std::size_t i = 0; i < x.size(); ++i) alternating += (i % 2 ? -1.0 : 1.0) * x[i] / 16.0;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] -= float((i % 2 ? -1.0 : 1.0) * alternating);
    sendArray(fourier, 1, x.data(), 16, ARRAY_FLOAT);
    std::vector<float> want(x.size());
    // Neither direction divides by the length, so the signal returns multiplied by N / 2 = 16 / 2
    // = 8.
    for (std::size_t i = 0; i < x.size(); ++i) want[i] = 8.0f * x[i];
    expectArrayNear(last(chain, kProbeArray), want, 2e-6f, "round trip");
}

TEST_F(Transforms, EnvelopeMatchesScipy) {
    for (const auto& [x, want] : fixtures::envelopeCases) {
        // A new block for each length, so one array on the probe means one result for one input.
        Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerEnvelope.1"), 2, kProbeArray);
        send(r, 1, *x);
        ASSERT_EQ(arraysOn(*r.sink, kProbeArray).size(), 1u) << x->size();
        expectArrayNear(last(r, kProbeArray), *want, 2e-6f, "envelope of " + std::to_string(x->size()));
    }
    Rig r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerEnvelope.1"), 2, kProbeArray);
    send(r, 1, std::vector<float>(10, 1.0f));
    EXPECT_TRUE(r.sink->received.empty()) << "ten elements are too few";
}

TEST_F(Transforms, BadAndOversizedInputSendNothing) {
    // 262144 is 2^18, the first count the Fourier blocks and the envelope refuse, and the next
    // vector is one element shorter, the largest they accept. Testing both sides fixes the limit
    // exactly.
    const std::vector<float> large(262144, 0.5f);
    const std::vector<float> largest(262143, 0.5f);
    const float three[] = {1, 2, 3};
    // Lists the input contacts to feed and the one output to watch. A block with two outputs is
    // observed through its first.
    struct Case { const char* progId; std::vector<std::int32_t> inputs; std::int32_t output; };
    const Case cases[] = {
        {"Kuv.ArrayAnalyzerCartToPolar.1", {1, 2}, 3},
        {"Kuv.ArrayAnalyzerPolarToCart.1", {1, 2}, 3},
        {"Kuv.ArrayAnalyzerFourier.1", {1}, 2},
        {"Kuv.ArrayAnalyzerIFourier.1", {1, 2}, 3},
        {"Kuv.ArrayAnalyzerEnvelope.1", {1}, 2},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QString::fromLatin1(c.progId), c.output, kProbeArray);
        for (std::int32_t pin : c.inputs) {
            // Null data, a zero count and a negative count on each input in turn. None of them may
            // count as an arrived array, or a two-input block would send a result.
            sendArray(*r.block, pin, nullptr, 3, ARRAY_FLOAT);
            sendArray(*r.block, pin, three, 0, ARRAY_FLOAT);
            sendArray(*r.block, pin, three, -1, ARRAY_FLOAT);
        }
        EXPECT_TRUE(r.sink->received.empty()) << c.progId;
        // Tells the two groups apart by ProgID: "To" occurs in CartToPolar and PolarToCart but not
        // in the other three.
        const bool fft = !QString::fromLatin1(c.progId).contains(QStringLiteral("To"));
        // 2^18 elements or more are refused by the transforms.
        for (std::int32_t pin : c.inputs) sendArray(*r.block, pin, large.data(), std::int32_t(large.size()), ARRAY_FLOAT);
        // The coordinate blocks have no such limit at this size. Their first array waits and the
        // second gives the single result.
        EXPECT_EQ(arraysOn(*r.sink, kProbeArray).size(), fft ? 0u : 1u) << c.progId;
        for (std::int32_t pin : c.inputs)
            sendArray(*r.block, pin, largest.data(), std::int32_t(largest.size()), ARRAY_FLOAT);
        const auto got = arraysOn(*r.sink, kProbeArray);
        ASSERT_FALSE(got.empty()) << c.progId;
        const std::int32_t count = got.back()->value;
        // IFourier is tested first because its name contains "Fourier" too. From 262143 bins it
        // uses the power of two below, 131072, and gives twice as many values, 262144. Fourier
        // goes up to N = 262144 and gives N / 2 = 131072 bins; going down to 131072 would leave
        // 65536. The other blocks return as many elements as they received.
        const std::int32_t want = QString::fromLatin1(c.progId).contains(QStringLiteral("IFourier")) ? 262144
                                  : QString::fromLatin1(c.progId).contains(QStringLiteral("Fourier")) ? 131072
                                                                                                       : 262143;
        EXPECT_EQ(count, want) << c.progId;
    }
}
