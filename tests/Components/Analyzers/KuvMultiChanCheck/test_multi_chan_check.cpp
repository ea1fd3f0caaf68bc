// The multi-channel check through the test host on the stepped data-server and
// steady clocks: levels and maxima of each channel, the colour marks, the
// order of the maxima, resets, quality flags, the properties, and a worker
// that runs only while the project runs and is joined when it stops.
#include "../../Measuring/level_test_support.h"

#include <test_paths.h>

#include <kuv/registry.h>

#include <QProcess>

#include <cmath>
#include <map>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.MultiChanCheck.1");
const char* kThread = "kuv-chancheck";
constexpr float kGreen = 65280, kRed = 255, kGrey = 8421504, kCyan = 16776960, kYellow = 65535,
                kOrange = 42495;
const std::int32_t kOutputs[] = {7, 8, 9, 10, 11, 12, 14, 15};

class MultiChanCheck : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvMultiChanCheck"));
        setSteppedSteadyTime(true);
        setSteppedSystemTime(1.8e9);
        steppedServer({fluxChannel(QStringLiteral("A"), 1000, flux::makeConstant(2.0)),
                       fluxChannel(QStringLiteral("B"), 1000, flux::makeConstant(-5.0)),
                       fluxChannel(QStringLiteral("C"), 1000, flux::makeFunction([](double t) {
                                       return t > 51.5 ? NAN : 7.0;
                                   }))},
                      50.0);
    }
    void TearDown() override {
        releaseServer();
        setSteppedSystemTime(NAN);
        setSteppedSteadyTime(false);
    }

    // The block with a probe on each output (probe contact 8 takes anything).
    TestHost::Component& make() {
        TestHost::Component& b = host.create(kProgId);
        for (std::int32_t out : kOutputs) {
            TestHost::Component* c = nullptr;
            probes[out] = &host.createProbe(true, 0, &c);
            host.link(b, out, *c, 8);
        }
        return b;
    }
    // Starts the project and lets the worker connect and take its start times.
    void start() {
        host.start();
        ASSERT_TRUE(waitForSteadySleepers(1));
        stepSteady(20, 1);
    }
    // Server seconds on, then 100 ms of steady time: two worker passes and one publication.
    void pass(double seconds) {
        fluxServer().advance(seconds);
        stepSteady(50, 1);
        stepSteady(50, 1);
    }
    void clear() {
        for (auto& [out, p] : probes) p->clear();
    }
    const Received* last(std::int32_t out) const {
        const Probe* p = probes.at(out);
        return p->received.empty() ? nullptr : &p->received.back();
    }
    std::vector<float> floats(std::int32_t out) const {
        const Received* r = last(out);
        return r ? r->floats : std::vector<float>{};
    }
    std::vector<QString> strings(std::int32_t out) const {
        const Received* r = last(out);
        return r ? r->strings : std::vector<QString>{};
    }

    TestHost host;
    std::map<std::int32_t, Probe*> probes;
};

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameFloat(a[i], b[i]) && std::fabs(a[i] - b[i]) > 1e-4f * std::max(1.0f, std::fabs(b[i]))) return false;
    return true;
}

std::string show(const std::vector<float>& v) {
    std::string s;
    for (float f : v) s += std::to_string(f) + " ";
    return s;
}

} // namespace

TEST_F(MultiChanCheck, IdentityContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Мультиканальная проврка"));
    EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput())
                    .contains(QStringLiteral("KuvMultiChanCheck.so\tМультиканальная проврка\t1\t0")));

    const auto& pins = announced(host, host.create(kProgId, false));
    ASSERT_EQ(pins.size(), 17u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Каналы"));
    EXPECT_EQ(pins.at(16).name, QStringLiteral("Сброс канала"));
    EXPECT_EQ(pins.at(15).description, QStringLiteral("Массив времени получения максимума по всем каналам"));
    EXPECT_EQ(pins.at(7).contactType, OUT_PARRAY_STRING);
    EXPECT_EQ(pins.at(7).valueKind, ARRAY_STRING);
    EXPECT_EQ(pins.at(13).contactType, IN_PARRAY);
    EXPECT_EQ(pins.at(17).contactType, IN_MANAGE);
    TestHost::Component& b = make();
    EXPECT_EQ(host.get(b, DISPID_KUV_CAPTION).toString().left(24), QStringLiteral("Мультиканальная проверка"));

    struct Average {
        const char* put;
        const char* got;
    } averages[] = {
        {"0.1 сек", "0.1 сек"}, {"10 сек", "10 сек"}, {"1 сек", "1 сек"}, {"2 сек", "1 сек"}, {"", "1 сек"},
    };
    for (const Average& a : averages) {
        ASSERT_EQ(host.put(b, 1, Variant(QString::fromUtf8(a.put))), S_OK);
        EXPECT_EQ(host.get(b, 1).toString(), QString::fromUtf8(a.got)) << a.put;
    }
    host.put(b, 2, Variant(std::int32_t(-4)));
    EXPECT_EQ(host.get(b, 2).toInt(), 0) << "a negative count becomes 0";
    host.put(b, 2, Variant(std::int32_t(12)));
    EXPECT_EQ(host.get(b, 2).toInt(), 12);
    EXPECT_EQ(host.get(b, 3).toString(), QStringLiteral("относительные"));
    EXPECT_EQ(host.get(b, 4).toString(), QStringLiteral("по диапазону"));
    EXPECT_EQ(host.get(b, 5).toString(), QStringLiteral("выше"));
    host.put(b, 3, Variant(QStringLiteral("абсолютные")));
    host.put(b, 4, Variant(QStringLiteral("по порогу")));
    host.put(b, 5, Variant(QStringLiteral("ниже")));
    EXPECT_EQ(host.get(b, 3).toString(), QStringLiteral("абсолютные"));
    EXPECT_EQ(host.get(b, 4).toString(), QStringLiteral("по порогу"));
    EXPECT_EQ(host.get(b, 5).toString(), QStringLiteral("ниже"));
    host.put(b, 3, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(b, 3).toString(), QStringLiteral("относительные")) << "any other word";
}

TEST_F(MultiChanCheck, LevelsColoursAndTheOrderOfTheMaxima) {
    TestHost::Component& b = make();
    host.put(b, 2, Variant(std::int32_t(10)));
    host.put(b, 3, Variant(QStringLiteral("абсолютные")));
    host.sendText(b, 1, QStringLiteral("A;-X;Нет;B;C;"));
    // Arrays in design mode are ignored.
    const float zeros[] = {1.5f, 0, 0, 0, 0};
    host.sendArray(b, 3, zeros, 5);
    EXPECT_EQ(threadsNamed(kThread), 0) << "no worker in design mode";
    start();
    EXPECT_EQ(threadsNamed(kThread), 1);
    pass(1.2);

    EXPECT_TRUE(sameFloats(floats(12), {2, 0, 0, -5, 7})) << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(14), {2, 0, 0, -5, 7})) << show(floats(14));
    EXPECT_TRUE(sameFloats(floats(11), {kGreen, kGrey, kCyan, kGreen, kGreen})) << show(floats(11));
    EXPECT_EQ(strings(7), (std::vector<QString>{"C", "B", "A", "-X", "Нет"}));
    EXPECT_TRUE(sameFloats(floats(9), {7, -5, 2, 0, 0})) << show(floats(9));
    EXPECT_TRUE(sameFloats(floats(8), {7, -5, 2, 0, 0})) << show(floats(8));
    const QString when = QDateTime::fromSecsSinceEpoch(1800000000).toString(QStringLiteral("HH:mm:ss dd-MM-yyyy"));
    EXPECT_EQ(strings(10)[0], when);
    EXPECT_EQ(strings(15).size(), 5u);
    EXPECT_EQ(strings(15)[0], when);

    // Nothing new in the next 100 ms (the time has not moved by an averaging time): nothing sent.
    clear();
    stepSteady(50, 1);
    stepSteady(50, 1);
    EXPECT_EQ(last(12), nullptr);

    // A zero while running; the block of C now holds a NaN: cyan, current NaN, its maximum kept.
    const float zeros2[] = {1.5f, 0, 0, 1, 0};
    host.sendArray(b, 3, zeros2, 5);
    pass(1.0);
    EXPECT_TRUE(sameFloats(floats(12), {0.5f, 0, 0, -6, NAN})) << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(14), {2, 0, 0, -6, 7})) << show(floats(14));
    EXPECT_TRUE(sameFloats(floats(11), {kGreen, kGrey, kCyan, kGreen, kCyan})) << show(floats(11));

    // Range limits: B's maximum beyond its width is red.
    const float widths[] = {10, 1, 1, 5, 10, 99, 99};   // longer than the list: the rest is not used
    host.sendArray(b, 4, widths, 7);
    pass(1.0);
    EXPECT_TRUE(sameFloats(floats(11), {kGreen, kGrey, kCyan, kRed, kCyan})) << show(floats(11));

    // The worker ends with the run.
    host.stop();
    EXPECT_EQ(threadsNamed(kThread), 0);
}

TEST_F(MultiChanCheck, RelativeLevelsQualityFlagsAndShortLists) {
    TestHost::Component& b = make();
    host.put(b, 2, Variant(std::int32_t(1)));
    host.sendText(b, 1, QStringLiteral("B;A;"));
    start();
    const float widths[] = {20, 0};
    host.sendArray(b, 4, widths, 2);
    // Quality by server channel: A is channel 0 (flag 0), B channel 1 (flag 1.7 rounds to 2).
    const float quality[] = {0.2f, 1.7f};
    host.sendArray(b, 13, quality, 2);
    pass(1.2);
    EXPECT_TRUE(sameFloats(floats(12), {-25, 0})) << "percent of the width; width 0 gives 0: " << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(11), {kOrange, kYellow})) << show(floats(11));
    EXPECT_EQ(strings(7), std::vector<QString>{"B"}) << "ReturnQuantity entries";

    // A quality array too short for B's channel leaves B's colour; -5 % of 20 ... beyond 100 % is red.
    const float shortQuality[] = {3};
    host.sendArray(b, 13, shortQuality, 1);
    const float narrow[] = {2, 0};
    host.sendArray(b, 4, narrow, 2);
    pass(1.0);
    EXPECT_TRUE(sameFloats(floats(11), {kRed, kGreen})) << show(floats(11));
    EXPECT_TRUE(sameFloats(floats(14), {-250, 0})) << show(floats(14));

    // ReturnQuantity 0: empty ordered outputs, the per-channel ones still full.
    host.put(b, 2, Variant(std::int32_t(0)));
    pass(1.0);
    EXPECT_TRUE(floats(8).empty());
    EXPECT_TRUE(strings(7).empty());
    EXPECT_EQ(floats(12).size(), 2u);
    host.stop();
}

TEST_F(MultiChanCheck, ResetsClearMaximaByPositionOrAll) {
    TestHost::Component& b = make();
    host.put(b, 2, Variant(std::int32_t(3)));
    host.put(b, 3, Variant(QStringLiteral("абсолютные")));
    host.sendText(b, 1, QStringLiteral("A;B;"));
    start();
    pass(1.2);
    EXPECT_TRUE(sameFloats(floats(9), {-5, 2})) << show(floats(9));
    // Without new blocks the once-a-second look at the server's list publishes again.
    const auto idle = [&] {
        clear();
        for (int i = 0; i < 22; ++i) stepSteady(50, 1);
        ASSERT_NE(last(14), nullptr);
    };

    // Contact 5 is bounded to -1 .. count - 1: 7.9 gives 1 (B); contact 16 clears that maximum.
    host.sendFloat(b, 5, 7.9f);
    host.sendLong(b, 16, 1);
    idle();
    EXPECT_TRUE(sameFloats(floats(14), {2, 0})) << show(floats(14));
    EXPECT_EQ(strings(7), (std::vector<QString>{"A", "B"}));

    // The maxima come back with the next blocks.
    pass(1.0);
    EXPECT_TRUE(sameFloats(floats(14), {2, -5})) << show(floats(14));

    // Contact 6 at position 0: the top of the order (B) is cleared while publishing
    // and moves down in one pass.
    host.sendLong(b, 5, 0);
    host.sendLong(b, 6, 1);
    idle();
    EXPECT_EQ(strings(7), (std::vector<QString>{"A", "B"}));
    EXPECT_TRUE(sameFloats(floats(9), {2, 0})) << show(floats(9));

    // -5 gives -1: every maximum to 0 in range mode, to -1e9 in threshold mode with "above".
    host.sendLong(b, 5, -5);
    host.sendLong(b, 6, 1);
    idle();
    EXPECT_TRUE(sameFloats(floats(14), {0, 0})) << show(floats(14));
    host.put(b, 4, Variant(QStringLiteral("по порогу")));
    host.sendLong(b, 16, 1);
    idle();
    EXPECT_TRUE(sameFloats(floats(14), {-1e9f, -1e9f})) << show(floats(14));
    // Other values on the reset contacts do nothing.
    host.sendLong(b, 6, 0);
    host.sendLong(b, 16, 2);
    idle();
    EXPECT_TRUE(sameFloats(floats(14), {-1e9f, -1e9f})) << show(floats(14));
    host.stop();
}

TEST_F(MultiChanCheck, AListChangeWhileRunningStartsEveryChannelAfresh) {
    TestHost::Component& b = make();
    host.put(b, 2, Variant(std::int32_t(5)));
    host.put(b, 3, Variant(QStringLiteral("абсолютные")));
    host.sendText(b, 1, QStringLiteral("A;B;C;"));
    start();
    pass(1.2);
    ASSERT_EQ(floats(12).size(), 3u);
    host.sendText(b, 1, QStringLiteral("B;;Z;"));
    pass(1.0);
    EXPECT_TRUE(sameFloats(floats(12), {-5, 0})) << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(11), {kGreen, kCyan})) << show(floats(11));
    // An empty list publishes empty arrays and reads nothing.
    host.sendText(b, 1, QStringLiteral(";"));
    for (int i = 0; i < 22; ++i) stepSteady(50, 1);
    EXPECT_TRUE(floats(12).empty());
    EXPECT_TRUE(floats(11).empty());
    host.stop();
    EXPECT_EQ(threadsNamed(kThread), 0);
    // A second run starts a new worker.
    start();
    EXPECT_EQ(threadsNamed(kThread), 1);
    host.destroy(b);
    EXPECT_EQ(threadsNamed(kThread), 0) << "closing joins the worker";
}

TEST_F(MultiChanCheck, AReadErrorShowsItsCodeAndTheNextBlockCounts) {
    TestHost::Component& b = make();
    host.put(b, 3, Variant(QStringLiteral("абсолютные")));
    host.put(b, 1, Variant(QStringLiteral("0.1 сек")));
    host.sendText(b, 1, QStringLiteral("A;B;"));
    start();
    fluxServer().injectReadErrors(1, -14, 1);
    pass(0.15);
    EXPECT_TRUE(sameFloats(floats(12), {2, -14})) << "B's read failed: " << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(14), {2, 0})) << show(floats(14));
    pass(0.15);
    EXPECT_TRUE(sameFloats(floats(12), {2, -5})) << show(floats(12));
    EXPECT_TRUE(sameFloats(floats(14), {2, -5})) << show(floats(14));

    // Ten-second blocks.
    host.put(b, 1, Variant(QStringLiteral("10 сек")));
    pass(10.5);
    pass(10.5);
    EXPECT_TRUE(sameFloats(floats(12), {2, -5})) << show(floats(12));
    host.stop();
}
