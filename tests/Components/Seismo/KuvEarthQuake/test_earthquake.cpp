// The earthquake detector through the test host on simulated three-axis
// channels and the stepped clocks: a synthetic earthquake (noise, a P arrival,
// an S arrival at a known delay) triggers, ends and is calculated; the outputs
// against the hand formulas; dead axis and refusals; group work of two
// detectors and isolation of a detector outside the group; a second event
// ending while the first is calculated; stop and close while calculating.
#include <component_rig.h>

#include <EarthQuakeJob.h>
#include <Flux.h>
#include <KuvFile.h>
#include <KuvPathCtrl.h>
#include <KuvTime.h>

#include <kuv/messages.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.EarthQuakeCtrl.1");
enum : DISPID {
    ID_FMIN = 3, ID_FMAX, ID_PREHISTORY, ID_THRESHOLD_STA, ID_THRESHOLD_ACCEL, ID_LEVEL_WAVELET, ID_STA, ID_LTA,
    ID_TYPE_WAVELET, ID_ACTIVATE, ID_TIME_AVERAGE, ID_VP, ID_RATIO, ID_BEARING, ID_GROUP, ID_FMIN_MAG, ID_FMAX_MAG,
    ID_ZIGZAG, ID_DTU, ID_SENSOR_OK, ID_MAGN_A, ID_MAGN_B, ID_MAGN_C, ID_MAIN_PERIOD, ID_AMPLITUDE_RATIO
};
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 100;
// The fixture's event: P at 60 s, S 5 s later.
constexpr double kP = 60.0, kDelay = 5.0, kS = kP + kDelay;

// Deterministic noise of one sample (uniform, -1 .. 1).
double noiseAt(double t, std::uint64_t seed) {
    std::uint64_t x = std::uint64_t(std::llround(t * 1000)) * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return double(x >> 11) / double(1ull << 52) - 1.0;
}

// One axis of the synthetic earthquake (m/s²) with its onset shifted by `shift` seconds.
double quake(double t, int axis, double shift = 0) {
    t -= shift;
    double v = 0.002 * noiseAt(t + shift, std::uint64_t(axis) + 7);
    // P: a 2.5 s burst of three nearby frequencies (so its motion is not flat).
    if (t >= kP && t < kP + 2.5) {
        const double u = t - kP;
        const double env = std::pow(std::sin(kPi * u / 2.5), 2);
        const double f[3] = {6.0, 7.3, 8.1}, a[3] = {0.6, 0.7, 0.9};
        v += 0.04 * env * a[axis] * std::sin(2 * kPi * f[axis] * u + axis);
    }
    // Its coda: one frequency along one direction (flat motion) until the S phase has passed.
    if (t >= kP + 1.0) {
        const double u = t - kP - 1.0;
        const double dir[3] = {0.5, 0.6, 0.62};
        const double env = (1 - std::exp(-u / 0.5)) * (t > kS ? std::exp(-(t - kS) / 5.0) : 1.0);
        v += 0.012 * env * dir[axis] * std::sin(2 * kPi * 5.0 * u);
    }
    if (t >= kS) {
        const double u = t - kS;
        const double env = (1 - std::exp(-u / 0.3)) * std::exp(-u / 5.0);
        const double f[3] = {1.8, 2.1, 2.5}, ph[3] = {0, 1.3, 2.4};
        v += 0.1 * env * std::sin(2 * kPi * f[axis] * u + ph[axis]);
    }
    return v;
}

FluxChannelConfig channel(const QString& name, double frequency, std::int32_t id, std::function<double(double)> fn,
                          const QString& unit = QStringLiteral("м/с^2")) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = unit;
    c.frequency = frequency;
    c.id = id;
    c.maxLevel = 10;
    c.minLevel = -10;
    c.source = flux::makeFunction(std::move(fn));
    return c;
}

const std::int32_t kOutputs[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22};

class EarthQuake : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvEarthQuake"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        for (int a = 0; a < 3; ++a) {
            static const char* names[3] = {"SX", "SY", "SZ"};
            cfg.channels.push_back(channel(QString::fromLatin1(names[a]), kRate, 0x301 + a, [a](double t) { return quake(t, a); }));
        }
        // A dead axis: the noise only.
        cfg.channels.push_back(channel(QStringLiteral("Dead"), kRate, 0x304, [](double t) { return 0.002 * noiseAt(t, 99); }));
        cfg.channels.push_back(channel(QStringLiteral("Y60"), 60, 0x305, [](double t) { return quake(t, 1); }));
        cfg.channels.push_back(channel(QStringLiteral("Slow"), 8, 0x306, [](double t) { return quake(t, 1); }));
        // A second event 40 s after the first.
        for (int a = 0; a < 3; ++a) {
            static const char* names[3] = {"TX", "TY", "TZ"};
            cfg.channels.push_back(channel(QString::fromLatin1(names[a]), kRate, 0x307 + a,
                                           [a](double t) { return quake(t, a) + (t > kP + 40 ? quake(t, a, 40) - 0.002 * noiseAt(t, std::uint64_t(a) + 7) : 0.0); }));
        }
        // The same earthquake 10 s later.
        for (int a = 0; a < 3; ++a) {
            static const char* names[3] = {"UX", "UY", "UZ"};
            cfg.channels.push_back(channel(QString::fromLatin1(names[a]), kRate, 0x30A + a, [a](double t) { return quake(t, a, 10); }));
        }
        // 300 Hz (a block of 150, which does not divide 50000): a sound that goes on from 200 s.
        for (int a = 0; a < 3; ++a) {
            static const char* names[3] = {"LX", "LY", "LZ"};
            cfg.channels.push_back(channel(QString::fromLatin1(names[a]), 300, 0x30D + a, [a](double t) {
                return 0.002 * noiseAt(t, std::uint64_t(a) + 20) + (t > 200 ? 0.05 * std::sin(2 * kPi * (3 + a) * t) : 0.0);
            }));
        }
        server().configure(cfg);
        server().setServerTime(1.0);
        ASSERT_TRUE(results.isValid());
        ASSERT_TRUE(path::setFolder(QStringLiteral("DirResult"), results.path()));
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    struct Detector {
        TestHost::Component* c = nullptr;
        std::map<std::int32_t, Probe*> out;
        const std::vector<Received>& on(std::int32_t contact) const { return out.at(contact)->received; }
        void clear() {
            for (auto& [k, p] : out) p->clear();
        }
    };

    // A detector with short windows on three channels, every output on a probe.
    Detector make(const std::vector<QString>& names = {QStringLiteral("SX"), QStringLiteral("SY"), QStringLiteral("SZ")}) {
        Detector d;
        d.c = &host.create(kProgId, true);
        processPending();
        host.pushServerChannels(*d.c);
        processPending();
        host.put(*d.c, ID_STA, Variant(1.0f));
        host.put(*d.c, ID_LTA, Variant(30.0f));
        host.put(*d.c, ID_TIME_AVERAGE, Variant(0.5f));
        host.put(*d.c, ID_ZIGZAG, Variant(0.1f));
        host.put(*d.c, ID_ACTIVATE, Variant(true));
        for (std::size_t i = 0; i < names.size(); ++i) host.sendText(*d.c, std::int32_t(i) + 1, names[i] + QStringLiteral(";"));
        for (std::int32_t k : kOutputs) {
            TestHost::Component* pc = nullptr;
            d.out[k] = &host.createProbe(true, 0, &pc);
            host.link(*d.c, k, *pc, 8);
        }
        return d;
    }
    static void tick(double dt = 0.5) {
        server().advance(dt);
        advanceSteadyTime(20);
        processPending();
    }
    // Runs the server until the first event has ended (a 0 after a 1 on contact 5), then handles
    // messages until its results came (a type or, after a failure, magnitude -1); no later event
    // can end meanwhile, so the files are the first event's.
    bool runToFirstResult(const Detector& d, double until = 130) {
        auto ended = [&] {
            bool one = false;
            for (const Received& r : d.on(5)) {
                if (r.value == 1) one = true;
                else if (one) return true;
            }
            return false;
        };
        while (server().serverTime() < until && !ended()) tick();
        if (!ended()) return false;
        return waitFor([&] { return !typesOf(d).empty() || (!d.on(7).empty() && d.on(7).back().asFloat() == -1.0f); });
    }
    // Runs the server to `until`, then handles messages until the type came (bounded).
    static bool runUntilType(const Detector& d, double until, std::size_t types = 1) {
        while (server().serverTime() < until) tick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            processPending(5);
            if (typesOf(d).size() >= types) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Handles messages until pred() holds (bounded: the calculation runs on its own thread).
    template <class Pred>
    static bool waitFor(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            processPending(5);
            if (pred()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // The non-zero types sent on contact 6 (the zeros clear the outputs).
    static std::vector<float> typesOf(const Detector& d) {
        std::vector<float> v;
        for (const Received& r : d.on(6))
            if (r.asFloat() != 0) v.push_back(r.asFloat());
        return v;
    }
    // The values of a result file line "name = value".
    double paramValue(const QString& name) const {
        for (const QString& line : param().split(QLatin1Char('\n')))
            if (line.startsWith(name))
                return line.section(QLatin1Char('='), 1).trimmed().section(QRegularExpression(QStringLiteral("[ ,]")), 0, 0).toDouble();
        return std::nan("");
    }
    QString param() const {
        QString text;
        kfReadFileTextW(QDir(results.path()).filePath(QStringLiteral("10_Param.txt")), &text);
        return text;
    }

    QTemporaryDir results;
    TestHost host;
};

} // namespace


// The value a contact got last (null when nothing came).
const Received* lastOn(const std::vector<Received>& v) { return v.empty() ? nullptr : &v.back(); }

// The server's start as the component dates it: whole seconds, local.
double startDate() {
    return CKuvTime{std::int64_t(std::floor(FluxServer::instance().startTime())), 0u}.GetDateLocal();
}

// Ones sent on contact 5 (the confirmed triggers).
std::size_t onesOn5(const std::vector<Received>& v) {
    return std::size_t(std::count_if(v.begin(), v.end(), [](const Received& r) { return r.value == 1; }));
}

TEST_F(EarthQuake, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Детектор землетрясений"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 22u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал X"));
    EXPECT_EQ(pins.at(4).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(5).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(8).contactType, OUT_STRING);
    EXPECT_EQ(pins.at(11).name, QStringLiteral("Пеленг"));
    EXPECT_EQ(pins.at(12).valueKind, 101);
    EXPECT_EQ(pins.at(16).name, QStringLiteral("Начало, t0"));
    EXPECT_EQ(pins.at(19).contactType, OUT_DOUBLE);
    EXPECT_EQ(pins.at(19).valueKind, VT_KUV_DOUBLE);
    EXPECT_EQ(pins.at(22).name, QStringLiteral("Tz"));
    EXPECT_FLOAT_EQ(host.get(c, ID_FMIN).toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_FMAX).toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_STA).toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_LTA).toFloat(), 190.0f);
    EXPECT_EQ(host.get(c, ID_TYPE_WAVELET).toString(), QStringLiteral("db2"));
    EXPECT_FALSE(host.get(c, ID_ACTIVATE).toBool());
    EXPECT_TRUE(host.get(c, ID_DTU).toBool());
}

TEST_F(EarthQuake, SettersClampSnapAndRefuse) {
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    struct Case {
        DISPID id;
        float in, out;
    };
    const Case cases[] = {
        {ID_PREHISTORY, 3.0f, 3.0f}, {ID_PREHISTORY, 5.0f, 2.0f},          // not strictly below 5
        {ID_TIME_AVERAGE, 0.5f, 0.5f}, {ID_TIME_AVERAGE, 1.0f, 0.2f},
        {ID_BEARING, 90.0f, 90.0f}, {ID_BEARING, 360.0f, 90.0f},            // 360 refused
        {ID_RATIO, 1.0f, 1.74f}, {ID_RATIO, 0.5f, 1.74f}, {ID_RATIO, 1.5f, 1.5f},   // the distance divides by k - 1
        {ID_LTA, 600.0f, 190.0f},                                           // 60000 samples: beyond the history
        {ID_LTA, 300.0f, 300.0f},
        {ID_STA, 0.0f, 10.0f}, {ID_STA, 5.0f, 5.0f},
        {ID_THRESHOLD_STA, 1.2f, 3.0f}, {ID_THRESHOLD_STA, 4.0f, 4.0f},
        {ID_ZIGZAG, 20.0f, 10.0f}, {ID_ZIGZAG, 0.01f, 0.1f},
        {ID_AMPLITUDE_RATIO, 1.0f, 0.3f}, {ID_MAIN_PERIOD, 0.1f, 0.5f},
        {ID_FMAX, 80.0f, 50.0f - 0.004f},                                   // fs / 2 - max(fs / 25000, 0.2 / fs)
        {ID_FMIN, 0.0001f, 0.004f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.id) + " " + std::to_string(k.in));
        host.put(c, k.id, Variant(k.in));
        EXPECT_NEAR(host.get(c, k.id).toFloat(), k.out, 1e-5);
    }
    // The pre-history follows the short window in samples (still twice it).
    host.put(c, ID_PREHISTORY, Variant(2.0f));
    host.put(c, ID_STA, Variant(2.5f));
    EXPECT_FLOAT_EQ(host.get(c, ID_PREHISTORY).toFloat(), 2.0f);
    // LevelWavelet and TypeWavelet are kept as given.
    host.put(c, ID_LEVEL_WAVELET, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(c, ID_LEVEL_WAVELET).toInt(), 2);
    host.put(c, ID_LEVEL_WAVELET, Variant(std::int32_t(9)));
    EXPECT_EQ(host.get(c, ID_LEVEL_WAVELET).toInt(), 7);
    host.put(c, ID_TYPE_WAVELET, Variant(QStringLiteral("sym3")));
    EXPECT_EQ(host.get(c, ID_TYPE_WAVELET).toString(), QStringLiteral("sym3"));
    host.put(c, ID_TYPE_WAVELET, Variant(QStringLiteral("db11")));
    EXPECT_EQ(host.get(c, ID_TYPE_WAVELET).toString(), QStringLiteral("db2"));
}

TEST_F(EarthQuake, EarthquakeDetectedAndCalculated) {
    Detector d = make();
    host.start();
    processPending();
    double on = -1, off = -1;
    std::size_t seen = 0;
    while (server().serverTime() < 110 && off < 0) {
        tick();
        for (; seen < d.on(5).size(); ++seen) {
            if (d.on(5)[seen].value == 1 && on < 0) on = server().serverTime();
            if (d.on(5)[seen].value == 0 && on > 0 && off < 0) off = server().serverTime();
        }
    }
    ASSERT_TRUE(runUntilType(d, 0));
    for (int i = 0; i < 10; ++i) processPending(2);
    EXPECT_GE(on, kP);
    EXPECT_LE(on, kP + 1.5);
    EXPECT_GT(off, kS);
    ASSERT_EQ(typesOf(d), std::vector<float>{4.0f});

    // Arrivals against the fixture (within 0.3 s), the rest against the hand formulas.
    const double day = 86400;
    const double p = lastOn(d.on(17))->dvalue, s = lastOn(d.on(18))->dvalue, t0 = lastOn(d.on(19))->dvalue;
    const double base = startDate();
    EXPECT_NEAR((p - base) * day, kP, 0.3);
    EXPECT_NEAR((s - base) * day, kS, 0.3);
    const double delay = (s - p) * day, k = 1.74, vp = 6.8;
    EXPECT_NEAR(t0, p - delay / day / (k - 1), 1e-9);
    const float distance = lastOn(d.on(10))->asFloat();
    EXPECT_NEAR(distance, vp * delay / (k - 1), 1e-3 * distance);
    EXPECT_NEAR(distance, vp * kDelay / (k - 1), 0.1 * distance);   // 46 km for the fixture's 5 s
    // Texts: the dates at the sample period.
    EXPECT_EQ(lastOn(d.on(8))->text, CKuvTime(p).ConvertToString(0.01));
    EXPECT_EQ(lastOn(d.on(9))->text, CKuvTime(s).ConvertToString(0.01));
    EXPECT_EQ(lastOn(d.on(16))->text, CKuvTime(t0).ConvertToString(0.01));
    EXPECT_EQ(lastOn(d.on(8))->text.size(), 22);
    // Magnitude from the displacement and Tz of the parameter file (A = 0, B = 0.6, C = 0).
    const float tz = lastOn(d.on(22))->asFloat();
    ASSERT_GT(tz, 0.0f);
    const double dmax = std::max(paramValue(QStringLiteral("Max перемещение P-фазы")),
                                 paramValue(QStringLiteral("Max перемещение S-фазы")));
    ASSERT_GT(dmax, 0.0);
    EXPECT_NEAR(lastOn(d.on(7))->asFloat(), std::log10(dmax * 1000 / tz) + 0.6, 1e-3);
    EXPECT_NEAR(paramValue(QStringLiteral("code")), 4, 0);
    for (int c = 20; c < 23; ++c) {
        const float t = lastOn(d.on(c))->asFloat();
        EXPECT_GT(t, 0.1f) << c;
        EXPECT_LT(t, 3.0f) << c;
    }
    // The event data: the centred raw data from the P arrival on, the same length on the three contacts.
    const double size = paramValue(QStringLiteral("size"));
    ASSERT_EQ(d.on(12).size(), 1u);
    const std::vector<float>& x = d.on(12).front().floats;
    EXPECT_EQ(d.on(13).front().floats.size(), x.size());
    EXPECT_EQ(d.on(14).front().floats.size(), x.size());
    const QString tpLine = param().section(QStringLiteral("tp,    n   = "), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(double(x.size()), size - tpLine.section(QStringLiteral(", "), 1).toDouble());
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.1, 0.03);
    // Nothing on the bearing contact.
    EXPECT_TRUE(d.on(11).empty());
    // The diagnostic files.
    for (const char* f : {"0_DataServer.dtu", "4_DataAfterFiltrNoise.dtu", "5_SelfNumberBefore.dtu",
                          "7_DataAfterFiltrPphase.dtu", "8_1_mm_filter.dtu", "9_SignalForArray.dtu"})
        EXPECT_TRUE(QFile::exists(QDir(results.path()).filePath(QString::fromLatin1(f)))) << f;
    QString head;
    kfReadFileTextW(QDir(results.path()).filePath(QStringLiteral("0_DataServer.dtu")), &head);
    EXPECT_TRUE(head.startsWith(QStringLiteral("Временная реализация сигнала\nИсходные сигналы с сервера\nЧастотный диапазон - от 0Гц до 50.000000Гц\nДата:\t")));
    EXPECT_TRUE(head.contains(QStringLiteral("\nВремя\tSX\tSY\tSZ\nc\tм/с^2\tм/с^2\tм/с^2\n")));
    host.stop();
}

TEST_F(EarthQuake, BelowTheAccelerationThresholdIsTypeThree) {
    Detector d = make();
    host.put(*d.c, ID_THRESHOLD_ACCEL, Variant(1.0f));   // the fixture peaks near 0.14 m/s²
    host.put(*d.c, ID_MAGN_A, Variant(1.5f));
    host.put(*d.c, ID_MAGN_C, Variant(0.5f));
    host.start();
    processPending();
    ASSERT_TRUE(runToFirstResult(d));
    EXPECT_EQ(typesOf(d), std::vector<float>{3.0f});
    // Magnitude, distance and data go out for type 3 too; the magnitude with its distance and
    // constant terms: A·log10(D / 111.165) + log10(Ad·1000 / Tz) + B + C.
    const float distance = lastOn(d.on(10))->asFloat(), tz = lastOn(d.on(22))->asFloat();
    ASSERT_GT(distance, 0.0f);
    ASSERT_GT(tz, 0.0f);
    const double dmax = std::max(paramValue(QStringLiteral("Max перемещение P-фазы")),
                                 paramValue(QStringLiteral("Max перемещение S-фазы")));
    EXPECT_NEAR(lastOn(d.on(7))->asFloat(),
                1.5 * std::log10(distance / 111.165) + std::log10(dmax * 1000 / tz) + 0.6 + 0.5, 1e-3);
    EXPECT_EQ(d.on(12).size(), 1u);
    host.stop();
}

TEST_F(EarthQuake, DeadAxisFailsTheJob) {
    Detector d = make({QStringLiteral("SX"), QStringLiteral("SY"), QStringLiteral("Dead")});
    host.start();
    processPending();
    ASSERT_TRUE(runToFirstResult(d));
    EXPECT_EQ(paramValue(QStringLiteral("code")), -89);
    // Type 0 (not decided): magnitude and distance -1, no arrival, no data.
    ASSERT_FALSE(d.on(6).empty());
    EXPECT_EQ(lastOn(d.on(6))->asFloat(), 0.0f);
    EXPECT_EQ(lastOn(d.on(7))->asFloat(), -1.0f);
    EXPECT_EQ(lastOn(d.on(10))->asFloat(), -1.0f);
    EXPECT_TRUE(lastOn(d.on(8))->text.isEmpty());
    EXPECT_EQ(lastOn(d.on(17))->dvalue, 0.0);
    EXPECT_TRUE(d.on(12).empty());
    host.stop();
}

// The calculation on arrays of its own (no data server).
TEST(EarthQuakeJob, FailuresAndTheMagnitudeRule) {
    auto job = [](int n) {
        auto j = std::make_unique<EarthQuakeJobData>();
        j->n = n;
        j->npre = 200;
        j->sta = 100;
        j->w = 50;
        j->zigzag = 10;
        for (auto& d : j->data) d.assign(std::size_t(n), 0.0f);
        return j;
    };
    auto noisy = [](int c, double, int n, float* out) {
        for (int i = 0; i < n; ++i) out[i] = float(0.002 * noiseAt(i * 0.01, std::uint64_t(c) + 1));
        return 0;
    };
    {   // All-zero band-passed data: nothing survives the denoising.
        auto j = job(2000);
        EXPECT_EQ(RunEarthQuakeJob(*j, noisy), kQuakeDenoiseFailed);
        EXPECT_EQ(j->type, 0);
        EXPECT_EQ(j->magnitude, -1.0f);
    }
    {
        auto j = job(2000);
        EXPECT_EQ(RunEarthQuakeJob(*j, {}), kQuakeNoServer);
    }
    {
        auto j = job(2000);
        EXPECT_EQ(RunEarthQuakeJob(*j, [](int, double, int, float*) { return -3; }), kQuakeReadFailed);
        EXPECT_EQ(j->readStatus[0], -3);
    }
    {   // Event data of another length than the event: refused, nothing read.
        auto j = job(2000);
        j->data[1].resize(10);
        bool read = false;
        EXPECT_EQ(RunEarthQuakeJob(*j, [&](int, double, int, float*) { read = true; return 0; }), kQuakeDenoiseFailed);
        EXPECT_FALSE(read);
    }
    // Tz 0 counts as 1 s; no displacement clamps to 0; 9 at most.
    EXPECT_NEAR(QuakeMagnitude(0, 0.6f, 0, 50, 0.5, 0), std::log10(500.0) + 0.6, 1e-5);
    EXPECT_NEAR(QuakeMagnitude(1, 0, 0, 111.165, 0.5, 0.5), 3.0, 1e-5);
    EXPECT_EQ(QuakeMagnitude(0, 0.6f, 0, 50, 0, 1), 0.0f);
    EXPECT_EQ(QuakeMagnitude(0, 0.6f, 0, 50, 1e12, 1), 9.0f);
    EXPECT_EQ(QuakeMagnitude(1, 0, 0, -1, 1, 1), 0.0f);   // NaN
}

TEST_F(EarthQuake, ForcedEndTakesTheLongestEvent) {
    Detector d = make();
    host.put(*d.c, ID_LTA, Variant(5.0f));   // the longest event: STA + LTA = 600 samples
    host.start();
    processPending();
    ASSERT_TRUE(runToFirstResult(d));
    // Not "too short": calculated over pre-history + STA + the longest event.
    EXPECT_NE(typesOf(d).front(), 5.0f);
    EXPECT_EQ(paramValue(QStringLiteral("size")), 200 + 100 + 600);
    host.stop();
}

TEST_F(EarthQuake, StartRefusedForRatesAndSensor) {
    struct Case {
        const char* what;
        std::vector<QString> names;
        bool sensorOk;
    };
    const Case cases[] = {
        {"8 Hz", {QStringLiteral("Slow"), QStringLiteral("Slow"), QStringLiteral("Slow")}, true},
        {"Y at 60 Hz", {QStringLiteral("SX"), QStringLiteral("Y60"), QStringLiteral("SZ")}, true},
        {"no Z", {QStringLiteral("SX"), QStringLiteral("SY"), QStringLiteral("Нет")}, true},
        {"sensor not ok", {QStringLiteral("SX"), QStringLiteral("SY"), QStringLiteral("SZ")}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        server().setServerTime(1.0);
        Detector d = make(k.names);
        host.put(*d.c, ID_SENSOR_OK, Variant(k.sensorOk));
        host.start();
        processPending();
        while (server().serverTime() < 100) tick();
        for (int i = 0; i < 10; ++i) processPending(5);
        for (const Received& r : d.on(5)) EXPECT_EQ(r.value, 0);
        EXPECT_TRUE(typesOf(d).empty());
        host.stop();
        host.destroy(*d.c);
        processPending();
    }
}

// 2_DataBefore.dtu: the band-passed (and rotated) columns.
std::vector<std::vector<double>> columns(const QString& file) {
    QString text;
    kfReadFileTextW(file, &text);
    std::vector<std::vector<double>> cols(3);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 7; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        if (f.size() < 4) continue;
        for (int c = 0; c < 3; ++c) cols[std::size_t(c)].push_back(f[c + 1].toDouble());
    }
    return cols;
}

TEST_F(EarthQuake, BearingNinetyRotatesXIntoY) {
    std::vector<std::vector<double>> plain, turned;
    for (const float bearing : {0.0f, 90.0f}) {
        server().setServerTime(1.0);
        Detector d = make();
        host.put(*d.c, ID_BEARING, Variant(bearing));
        host.start();
        processPending();
        ASSERT_TRUE(runToFirstResult(d));
        (bearing == 0 ? plain : turned) = columns(QDir(results.path()).filePath(QStringLiteral("2_DataBefore.dtu")));
        host.stop();
        host.destroy(*d.c);
        processPending();
    }
    ASSERT_GT(plain[0].size(), 1000u);
    ASSERT_EQ(plain[0].size(), turned[0].size());
    double peak = 0;
    for (std::size_t i = 0; i < plain[0].size(); ++i) {
        peak = std::max(peak, std::fabs(plain[1][i]));
        EXPECT_NEAR(turned[0][i], plain[1][i], 1e-4) << i;    // X' = Y
        EXPECT_NEAR(turned[1][i], -plain[0][i], 1e-4) << i;   // Y' = -X
        EXPECT_NEAR(turned[2][i], plain[2][i], 1e-6) << i;
    }
    EXPECT_GT(peak, 0.05);
}

TEST_F(EarthQuake, GroupOfTwoConfirmsOnceAndSendsMergedResultsOnce) {
    Detector a = make(), b = make();
    for (Detector* d : {&a, &b}) {
        host.put(*d->c, ID_GROUP, Variant(true));
        host.put(*d->c, ID_DTU, Variant(false));
    }
    host.start();
    processPending();
    while (server().serverTime() < 110) tick();
    ASSERT_TRUE(waitFor([&] { return typesOf(a).size() + typesOf(b).size() >= 1; }));
    for (int i = 0; i < 20; ++i) processPending(5);
    // The first to trigger waits for the other; the second confirms (one "1" in all), and one "0" at the end.
    EXPECT_EQ(onesOn5(a.on(5)) + onesOn5(b.on(5)), 1u);
    // The last calculation sends the merged results, once; the other sends nothing.
    EXPECT_EQ(typesOf(a).size() + typesOf(b).size(), 1u);
    const Detector& sender = typesOf(a).empty() ? b : a;
    const Detector& quiet = typesOf(a).empty() ? a : b;
    EXPECT_EQ(typesOf(sender), std::vector<float>{4.0f});
    EXPECT_GT(lastOn(sender.on(10))->asFloat(), 30.0f);
    EXPECT_EQ(sender.on(12).size(), 1u);
    EXPECT_TRUE(quiet.on(12).empty());
    for (const Received& r : quiet.on(7)) EXPECT_EQ(r.asFloat(), 0.0f);   // only the clearing zeros
    host.stop();
}

TEST_F(EarthQuake, DetectorOutsideTheGroupIsNotDisturbed) {
    // A group of one on the first earthquake, a lone detector on the same one 10 s later: the
    // group's trigger end and results come while the lone detector is still triggered.
    Detector group = make(), lone = make({QStringLiteral("UX"), QStringLiteral("UY"), QStringLiteral("UZ")});
    host.put(*group.c, ID_GROUP, Variant(true));
    for (Detector* d : {&group, &lone}) host.put(*d->c, ID_DTU, Variant(false));
    host.start();
    processPending();
    bool loneTriggeredAtGroupResult = false;
    while (server().serverTime() < 125) {
        const std::size_t ends = group.on(5).size();
        tick();
        if (group.on(5).size() > ends && group.on(5).back().value == 0 && onesOn5(group.on(5)) == 1) {
            // The group's event is over: its results come while the lone detector is still triggered.
            ASSERT_TRUE(waitFor([&] { return !typesOf(group).empty(); }));
            loneTriggeredAtGroupResult = onesOn5(lone.on(5)) == 1 && lone.on(5).back().value == 1;
        }
    }
    ASSERT_TRUE(waitFor([&] { return !typesOf(lone).empty(); }));
    EXPECT_TRUE(loneTriggeredAtGroupResult);
    EXPECT_EQ(typesOf(group), std::vector<float>{4.0f});
    EXPECT_EQ(typesOf(lone), std::vector<float>{4.0f});
    const double base = startDate();
    EXPECT_NEAR((lastOn(lone.on(17))->dvalue - base) * 86400, kP + 10, 0.3);
    host.stop();
}

// One data tick of a detector without handling anything else (the calculation's message stays queued).
void tickOnly(const TestHost::Component& c) {
    FluxServer::instance().advance(0.5);
    SendMessage(c.wnd, WM_TIMER, 1, 0);
}

TEST_F(EarthQuake, EventEndingWhileTheLastIsCalculatedIsQueued) {
    Detector d = make({QStringLiteral("TX"), QStringLiteral("TY"), QStringLiteral("TZ")});
    host.put(*d.c, ID_DTU, Variant(false));
    host.start();
    processPending();
    while (server().serverTime() < kP + 5) tick();
    // From here on only the data timer runs: the first calculation's message waits in the queue
    // while the second earthquake (40 s later) triggers and ends.
    auto ends = [&] { return std::count_if(d.on(5).begin(), d.on(5).end(), [](const Received& r) { return r.value == 0; }); };
    const auto before = ends();
    while (server().serverTime() < 160 && ends() < before + 2) tickOnly(*d.c);
    ASSERT_EQ(ends(), before + 2);
    EXPECT_EQ(onesOn5(d.on(5)), 2u);
    EXPECT_TRUE(typesOf(d).empty());
    ASSERT_TRUE(waitFor([&] { return typesOf(d).size() >= 2; }));
    EXPECT_EQ(typesOf(d), (std::vector<float>{4.0f, 4.0f}));
    std::vector<double> arrivals;
    for (const Received& r : d.on(17))
        if (r.dvalue != 0) arrivals.push_back((r.dvalue - startDate()) * 86400);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_NEAR(arrivals[0], kP, 0.3);
    EXPECT_NEAR(arrivals[1], kP + 40, 0.3);
    host.stop();
}

TEST_F(EarthQuake, StopAndCloseWhileCalculatingJoinAndSendNothing) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        server().setServerTime(1.0);
        Detector d = make();
        host.start();
        processPending();
        while (server().serverTime() < kS + 5) tick();
        const std::size_t ones = onesOn5(d.on(5));
        ASSERT_EQ(ones, 1u);
        // Up to the trigger end: the calculation has just been handed over.
        while (server().serverTime() < 120 && d.on(5).back().value == 1) tickOnly(*d.c);
        ASSERT_EQ(d.on(5).back().value, 0);
        if (close) host.destroy(*d.c);
        else host.stop();
        d.clear();
        for (int i = 0; i < 20; ++i) processPending(5);
        EXPECT_TRUE(typesOf(d).empty());
        EXPECT_TRUE(d.on(12).empty());
        EXPECT_TRUE(d.on(17).empty());
        if (!close) host.destroy(*d.c);
        processPending();
    }
}

TEST_F(EarthQuake, EventLongerThanTheHistoryIsReportedTooLong) {
    Detector d = make({QStringLiteral("LX"), QStringLiteral("LY"), QStringLiteral("LZ")});
    // At 300 Hz: STA 3000 + LTA 45000 samples, a pre-history of 4.9 STA: the longest event does
    // not fit the 49950-sample history.
    host.put(*d.c, ID_STA, Variant(10.0f));
    host.put(*d.c, ID_LTA, Variant(150.0f));
    host.put(*d.c, ID_PREHISTORY, Variant(4.9f));
    host.start();
    processPending();
    EXPECT_NEAR(host.get(*d.c, ID_STA).toFloat(), 10.0f, 1e-4);    // the windows follow the rate
    EXPECT_NEAR(host.get(*d.c, ID_LTA).toFloat(), 150.0f, 1e-4);
    double on = -1;
    while (server().serverTime() < 400 && typesOf(d).empty()) {
        tick();
        if (on < 0 && onesOn5(d.on(5)) == 1) on = server().serverTime();
    }
    EXPECT_NEAR(on, 200, 1.5);
    // Ended by force 160 s after the trigger, too long: 6 on contact 6 and no calculation.
    EXPECT_EQ(typesOf(d), std::vector<float>{6.0f});
    EXPECT_NEAR(server().serverTime(), 360, 2);
    EXPECT_EQ(d.on(5).back().value, 0);
    for (int i = 0; i < 10; ++i) processPending(5);
    EXPECT_TRUE(d.on(12).empty());
    host.stop();
}

TEST_F(EarthQuake, SwitchedOffOrStoppedMemberLeavesTheGroup) {
    for (const bool viaContact : {true, false}) {
        SCOPED_TRACE(viaContact ? "contact 4 off" : "stopped");
        server().setServerTime(1.0);
        Detector a = make(), b = make();
        for (Detector* d : {&a, &b}) {
            host.put(*d->c, ID_GROUP, Variant(true));
            host.put(*d->c, ID_DTU, Variant(false));
        }
        host.start();
        processPending();
        while (server().serverTime() < kP - 10) tick();   // both warmed up: both members
        if (viaContact) host.sendLong(*b.c, 4, 0);
        else host.runMode(*b.c, false);
        EXPECT_EQ(host.get(*b.c, ID_ACTIVATE).toBool(), !viaContact);
        ASSERT_TRUE(runToFirstResult(a));
        EXPECT_EQ(onesOn5(a.on(5)), 1u);   // confirmed alone
        EXPECT_EQ(typesOf(a), std::vector<float>{4.0f});
        EXPECT_EQ(onesOn5(b.on(5)), 0u);
        EXPECT_TRUE(typesOf(b).empty());
        host.stop();
        host.destroy(*a.c);
        host.destroy(*b.c);
        processPending();
    }
}
