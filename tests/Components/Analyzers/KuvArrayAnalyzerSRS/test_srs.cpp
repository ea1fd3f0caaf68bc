// The shock response spectrum through the test host: a half-sine shock against
// the numpy transcription and scipy's first-order-hold oscillator, the frequency
// series, the cut of non-finite tails, the property limits, and the worker: a
// newer signal supersedes the one in work, closing joins it.
#include "../../Arrays/array_test_helpers.h"
#include "srs_fixtures.h"

#include <component_rig.h>
#include <pane_lines.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kSrs = QStringLiteral("Kuv.ArrayAnalyzerSRS.1");
enum : DISPID { SamplingRate = 1, FirstFrequency, LastFrequency, DampingKoef, FreqsInOctave };

class Srs : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerSRS"));
        threads = threadCount();
    }
    // Every block closed: their workers are joined.
    void TearDown() override {
        for (TestHost::Component* c : blocks) host.destroy(*c);
        settleThreads(threads);
    }
    // Spectrum on probe contact 2, frequencies on 3.
    Rig rig() {
        Rig r = makeRig(host, kSrs, {{2, 2}, {3, 3}});
        blocks.push_back(r.block);
        return r;
    }
    void configure(const Rig& r, double fs, double f1, double fl, double xi, std::int32_t perOctave) {
        host.put(*r.block, SamplingRate, Variant(float(fs)));
        host.put(*r.block, LastFrequency, Variant(float(fl)));
        host.put(*r.block, FirstFrequency, Variant(float(f1)));
        host.put(*r.block, DampingKoef, Variant(float(xi)));
        host.put(*r.block, FreqsInOctave, Variant(perOctave));
    }
    static void send(const Rig& r, const std::vector<float>& v) {
        sendArray(*r.block, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // Until the probe holds `count` arrays (the worker's result handled), 30 s at most.
    static bool waitFor(const Rig& r, std::size_t count) {
        QElapsedTimer t;
        t.start();
        while (r.sink->received.size() < count && t.elapsed() < 30000) processPending(2);
        processPending(10);
        return r.sink->received.size() >= count;
    }
    TestHost host;
    int threads = 0;
    std::vector<TestHost::Component*> blocks;
};

std::vector<float> asFloats(const std::vector<double>& v) { return {v.begin(), v.end()}; }

} // namespace

TEST_F(Srs, HalfSineShockMatchesTheTranscriptionAndTheFirstOrderHold) {
    Rig r = rig();
    configure(r, srsref::fs, srsref::f1, srsref::fl, srsref::xi, srsref::perOctave);
    send(r, srsref::shock);
    ASSERT_TRUE(waitFor(r, 2));
    ASSERT_EQ(r.sink->received.size(), 2u);
    const Received& spectrum = r.sink->received[0];
    const Received& freqs = r.sink->received[1];
    EXPECT_EQ(spectrum.pin, 2);
    EXPECT_EQ(freqs.pin, 3);
    EXPECT_EQ(spectrum.text, helpOf(host, *r.block));
    EXPECT_TRUE(near(freqs.floats, asFloats(srsref::frequencies), 1e-7));
    EXPECT_TRUE(near(spectrum.floats, asFloats(srsref::transcription), 1e-6));
    // The recursion approximates the ramp-invariant oscillator: within 0.5 %
    // up to a 25th of the sampling rate.
    for (std::size_t i = 0; i < srsref::frequencies.size(); ++i)
        if (srsref::frequencies[i] <= srsref::fs / 25) {
            EXPECT_NEAR(spectrum.floats[i], srsref::foh[i], 0.005 * srsref::foh[i]) << srsref::frequencies[i];
        }
}

TEST_F(Srs, FrequencySeries) {
    struct Case {
        const char* what;
        std::int32_t perOctave;
        std::size_t count;
        double last;
    };
    const Case cases[] = {
        // Defaults 10 to 5000 Hz: nine octaves from 10 to 2560 Hz, 15 values each.
        {"16 a octave", 16, 135, 2560.0 * std::pow(2.0, 14.0 / 15.0)},
        {"one a octave", 1, 9, 2560.0},
        {"two a octave", 2, 9, 2560.0},
        {"three a octave", 3, 18, 2560.0 * std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        Rig r = rig();
        host.put(*r.block, FreqsInOctave, Variant(c.perOctave));
        send(r, {1.0f, 0.5f, 0.0f, -0.5f});
        ASSERT_TRUE(waitFor(r, 2)) << c.what;
        const std::vector<float>& f = r.sink->received[1].floats;
        ASSERT_EQ(f.size(), c.count) << c.what;
        EXPECT_EQ(f.front(), 10.0f) << c.what;
        EXPECT_NEAR(f.back(), c.last, 1e-4 * c.last) << c.what;
        if (c.perOctave <= 2) {
            for (std::size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i], 2 * f[i - 1]) << c.what;
        }
        EXPECT_EQ(r.sink->received[0].floats.size(), c.count) << c.what;
    }
}

TEST_F(Srs, TwoSamplesAndInputsThatGiveNothing) {
    // Two samples: y0 = b0 x0, y1 = b0 x1 + b1 x0 + (2 - a1) y0.
    Rig r = rig();
    configure(r, 1000, 10, 15, 0.1, 1);
    send(r, {1.0f, 0.0f});
    ASSERT_TRUE(waitFor(r, 2));
    ASSERT_EQ(r.sink->received[0].floats.size(), 1u);
    const double w = 6.28318530718 * 10, T = 1e-3, h = (w * T) * (w * T), xi = double(0.1f);
    const double b0 = (1.0 / 6 - xi * 2.0 / 3 * xi) * h + w * xi * T;
    const double b1 = (1 - xi * xi) * (h * 2.0 / 3);
    const double a1 = (1 - 2 * xi * xi) * h + 2 * xi * w * T;
    const double y1 = b1 + (2 - a1) * b0;
    EXPECT_NEAR(r.sink->received[0].floats[0], std::max(std::fabs(b0), std::fabs(y1)), 1e-6);

    r.sink->received.clear();
    const float one = 1.0f;
    sendArray(*r.block, 1, &one, 1, ARRAY_FLOAT);
    sendArray(*r.block, 1, nullptr, 1 << 30, ARRAY_FLOAT);
    sendArray(*r.block, 1, &one, 0, ARRAY_FLOAT);
    const QString texts[] = {u("1"), u("2"), u("3")};
    sendArray(*r.block, 1, texts, 3, ARRAY_STRING);
    sendArray(*r.block, 2, srsref::shock.data(), 400, ARRAY_FLOAT);
    processPending(50);
    EXPECT_TRUE(r.sink->received.empty());
}

TEST_F(Srs, NonFiniteTailIsCut) {
    // Oscillators above half the sampling rate are unstable: a long signal
    // drives their responses past the double range, and the trailing lines
    // that are not finite are cut from both outputs.
    std::vector<float> x(20000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(0.3 * double(i)));
    Rig r = rig();
    configure(r, 1000, 10, 5000, 0.05, 1);   // 10, 20, ... 2560 Hz
    send(r, x);
    ASSERT_TRUE(waitFor(r, 2));
    const std::vector<float>& s = r.sink->received[0].floats;
    const std::vector<float>& f = r.sink->received[1].floats;
    ASSERT_EQ(s.size(), f.size());
    EXPECT_GE(s.size(), 5u) << "up to 160 Hz the oscillators are stable";
    EXPECT_LT(s.size(), 9u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(std::isfinite(s[i])) << f[i];
    EXPECT_TRUE(std::isfinite(double(s.back())) || s.size() == 1);
    EXPECT_EQ(f.back(), 10.0f * float(1 << (f.size() - 1)));

    // Nothing finite from index 1 on: every line is sent.
    Rig all = rig();
    configure(all, 1000, 600, 5000, 0.05, 1);   // 600, 1200, 2400, 4800 Hz
    send(all, x);
    ASSERT_TRUE(waitFor(all, 2));
    EXPECT_EQ(all.sink->received[0].floats.size(), 4u);
    EXPECT_EQ(all.sink->received[1].floats.size(), 4u);
    EXPECT_FALSE(std::isfinite(all.sink->received[0].floats.back()));
}

TEST_F(Srs, PropertyLimits) {
    Rig r = rig();
    struct Case {
        DISPID id;
        float value;
        float reads;
    };
    const Case cases[] = {
        {SamplingRate, 0, 25000}, {SamplingRate, 4000000, 25000}, {SamplingRate, 48000, 48000},
        {FirstFrequency, 6000, 10}, {FirstFrequency, -1, 10}, {FirstFrequency, 20, 20},
        {LastFrequency, 20, 5000}, {LastFrequency, 10000, 10000}, {FirstFrequency, 6000, 6000},
        {DampingKoef, 1, 0.05f}, {DampingKoef, 0, 0.05f}, {DampingKoef, 0.2f, 0.2f},
    };
    for (const Case& c : cases) {
        host.put(*r.block, c.id, Variant(c.value));
        EXPECT_EQ(host.get(*r.block, c.id).toFloat(), c.reads) << c.id << " " << c.value;
    }
    for (std::int32_t n : {0, 512, -3}) {
        host.put(*r.block, FreqsInOctave, Variant(n));
        EXPECT_EQ(host.get(*r.block, FreqsInOctave).toInt(), 16) << n;
    }
    host.put(*r.block, FreqsInOctave, Variant(std::int32_t(511)));
    EXPECT_EQ(host.get(*r.block, FreqsInOctave).toInt(), 511);
}

TEST_F(Srs, NewerSignalSupersedesAndCloseJoins) {
    Rig r = rig();
    configure(r, srsref::fs, srsref::f1, srsref::fl, srsref::xi, srsref::perOctave);
    std::vector<float> longSignal(KUV_MAX_ARRAY);
    for (std::size_t i = 0; i < longSignal.size(); ++i) longSignal[i] = float(std::sin(0.01 * double(i)));
    send(r, longSignal);
    send(r, longSignal);
    send(r, srsref::shock);
    ASSERT_TRUE(waitFor(r, 2));
    processPending(100);
    ASSERT_EQ(r.sink->received.size(), 2u) << "only the newest signal's spectrum";
    EXPECT_TRUE(near(r.sink->received[0].floats, asFloats(srsref::transcription), 1e-6));

    // Closing in the middle of a long spectrum stops and joins the worker.
    Rig other = makeRig(host, kSrs, {{2, 2}, {3, 3}});
    send(other, longSignal);
    host.destroy(*other.block);
    processPending(50);
    EXPECT_TRUE(other.sink->received.empty());
}

TEST_F(Srs, ContactsAndRegistration) {
    TestHost::Component& design = host.create(kSrs, false);
    EXPECT_EQ(helpOf(host, design), u("Ударный спектр_1"));
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, u("{ Y }"));
    EXPECT_EQ(pins.at(1).contactType, IN_PARRAY);
    EXPECT_EQ(pins.at(2).name, u("SRS"));
    EXPECT_EQ(pins.at(2).description, u("Спектр ударного отклика"));
    EXPECT_EQ(pins.at(3).name, u("Freqs"));
    EXPECT_EQ(pins.at(3).contactType, OUT_PARRAY);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);

    QString listed;
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(u("Kuv.ArrayAnalyzerSRS.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u("KuvArrayAnalyzerSRS.so\tУдарный спектр\t1\t0"))) << listed.toStdString();
}

// A shock with one NaN sample gives no spectrum (each response after the sample would be
// spoilt) and one pane line; the clean shock afterwards matches the numpy transcription.
class RightNumbers : public Srs {};

TEST_F(RightNumbers, ShockSpectrumRefusesANanSample) {
    PaneLines pane;
    Rig r = rig();
    configure(r, srsref::fs, srsref::f1, srsref::fl, srsref::xi, srsref::perOctave);
    std::vector<float> spoilt(srsref::shock.begin(), srsref::shock.end());
    spoilt[spoilt.size() / 3] = std::nanf("");
    send(r, spoilt);
    send(r, spoilt);
    // Long enough for the worker to have sent a spectrum of it.
    QElapsedTimer t;
    t.start();
    while (r.sink->received.empty() && t.elapsed() < 2000) processPending(2);
    EXPECT_TRUE(r.sink->received.empty()) << r.sink->received.size();
    EXPECT_EQ(pane.matching(QStringLiteral("результат не выдан")).size(), 1) << pane.lines().join(u'\n').toStdString();
    send(r, srsref::shock);
    ASSERT_TRUE(waitFor(r, 2));
    EXPECT_TRUE(near(r.sink->received[0].floats, asFloats(srsref::transcription), 1e-6));
    EXPECT_EQ(pane.matching(QStringLiteral("результаты снова выдаются")).size(), 1);
}
