// The interpolation and the least-squares fit through the test host: known
// tables in, the resampled and fitted values and the coefficients out
// (numpy/scipy vectors), when they compute, the kept copies and the bad inputs.
#include "../ArrayMath/vectors.h"
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kInterpolation = QStringLiteral("Kuv.ArrayAnalyzerInterpolation.1");
const QString kLSFit = QStringLiteral("Kuv.ArrayAnalyzerLSFit.1");

class ArrayFits : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerInterpolation"));
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerLSFit"));
    }
    // Interpolation: Y2 on probe contact 8.
    Rig interpolation(const char* type) {
        Rig r = makeRig(host, kInterpolation, 4, 8);
        host.put(*r.block, 1, Variant(QString::fromUtf8(type)));
        return r;
    }
    // Fit: fitted values on probe contact 8, X on 6, K on 2, B on 4.
    Rig fit(const char* type) {
        Rig r = makeRig(host, kLSFit, {{3, 8}, {4, 6}, {5, 2}, {6, 4}});
        host.put(*r.block, 1, Variant(QString::fromUtf8(type)));
        return r;
    }
    static std::int32_t send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        return sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    static std::vector<std::vector<float>> arrays(const Rig& r, std::int32_t pin) {
        std::vector<std::vector<float>> out;
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA2 && got.pin == pin) out.push_back(got.floats);
        return out;
    }
    TestHost host;
};

} // namespace

// ---- interpolation ----------------------------------------------------------------------------------------

TEST_F(ArrayFits, InterpolationMatchesNumpyAndScipy) {
    namespace v = vectors::interp;
    struct Case {
        const char* type;
        const std::vector<float>& x1;
        const std::vector<float>& y1;
        const std::vector<float>& x2;
        const std::vector<float>& want;
        double tolerance;
    };
    const Case cases[] = {
        {"Линейная", v::x1, v::y1, v::x2, v::linear, 2e-6},
        {"Сплайн", v::x1, v::y1, v::x2, v::spline, 2e-4},
        {"Линейная (лог.)", v::logX1, v::logY1, v::logX2, v::logarithmic, 2e-5},
    };
    for (const Case& c : cases) {
        Rig r = interpolation(c.type);
        EXPECT_EQ(host.get(*r.block, 1).toString(), QString::fromUtf8(c.type));
        send(r, 1, c.x1);
        send(r, 2, c.y1);
        EXPECT_TRUE(r.sink->received.empty()) << "two of the three arrays";
        send(r, 3, c.x2);
        ASSERT_EQ(arrays(r, 8).size(), 1u) << c.type;
        EXPECT_TRUE(near(arrays(r, 8).back(), c.want, c.tolerance)) << c.type;
        EXPECT_EQ(r.sink->last(8)->text, helpOf(host, *r.block));
    }
}

TEST_F(ArrayFits, InterpolationWhenItComputes) {
    Rig r = interpolation("Линейная");
    host.valueEvents(*r.block, true);
    std::vector<float> x1 = {0, 1, 2, 4};
    send(r, 1, x1);
    send(r, 3, {0.5f, 3});
    EXPECT_TRUE(r.sink->received.empty());
    send(r, 2, {0, 10, 20, 0});
    ASSERT_EQ(arrays(r, 8).size(), 1u);
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{5, 10}));
    // A new X2 alone resamples the kept table; the sender's later change of X1 is not seen.
    x1.assign(4, 100.0f);
    send(r, 3, {-1, 1, 1.5f, 9});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{0, 10, 15, 0}));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block).size(), 4u + 2u) << "four inputs, two results";

    // A change of method recomputes nothing; the next array does with it.
    host.put(*r.block, 1, Variant(QStringLiteral("Сплайн")));
    EXPECT_EQ(arrays(r, 8).size(), 2u);
    send(r, 1, {0, 1, 2});
    send(r, 2, {0, 1, 0});
    send(r, 3, {0.5f});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{0.6875f}));

    // X1 and Y1 of different lengths: the pairs both have.
    host.put(*r.block, 1, Variant(QStringLiteral("неизвестный")));
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Линейная"));
    send(r, 1, {0, 1, 2, 3});
    send(r, 3, {0.5f, 2.5f});
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{0.5f, 0})) << "three points";

    // The switch to run mode forgets the three arrays.
    const std::size_t before = arrays(r, 8).size();
    host.start();
    send(r, 3, {1});
    send(r, 2, {5, 6});
    EXPECT_EQ(arrays(r, 8).size(), before);
    send(r, 1, {0, 1});
    ASSERT_EQ(arrays(r, 8).size(), before + 1);
    EXPECT_EQ(arrays(r, 8).back(), (std::vector<float>{6}));
}

TEST_F(ArrayFits, InterpolationBadInputsSendNothingStale) {
    Rig r = interpolation("Сплайн");
    send(r, 1, {0, 1, 2});
    send(r, 2, {0, 1, 0});
    send(r, 3, {0.5f});
    ASSERT_EQ(arrays(r, 8).size(), 1u);
    // A spline of one point writes nothing, and nothing old is sent in its place.
    send(r, 1, {3});
    send(r, 3, {0.5f, 1});
    EXPECT_EQ(arrays(r, 8).size(), 1u);
    // Null and empty arrays are no data.
    sendArray(*r.block, 3, nullptr, 3, ARRAY_FLOAT);
    send(r, 1, {0, 1, 2});
    const float some[] = {1};
    sendArray(*r.block, 2, some, 0, ARRAY_FLOAT);
    EXPECT_EQ(arrays(r, 8).size(), 1u);
    // An X2 past the buffer is resampled up to KUV_MAX_ARRAY points.
    send(r, 2, {0, 1, 0});
    std::vector<float> huge(std::size_t(KUV_MAX_ARRAY) + 3, 1.0f);
    send(r, 3, huge);
    ASSERT_EQ(arrays(r, 8).size(), 2u);
    EXPECT_EQ(arrays(r, 8).back().size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(arrays(r, 8).back()[0], 1.0f);
    // Equal neighbouring abscissae give no numbers, and no crash.
    Rig d = interpolation("Сплайн");
    send(d, 1, {0, 1, 1, 2});
    send(d, 2, {0, 1, 2, 3});
    send(d, 3, {0.5f, 1.5f});
    ASSERT_EQ(arrays(d, 8).size(), 1u);
    EXPECT_EQ(arrays(d, 8).back().size(), 2u);
}

// ---- least-squares fit --------------------------------------------------------------------------------------

TEST_F(ArrayFits, FitsMatchNumpyPolyfit) {
    namespace v = vectors::fit;
    struct Case {
        const char* type;
        const std::vector<float>& y;
        const std::vector<float>& fitted;
        float k, b;
    };
    const Case cases[] = {
        {"Линейная", v::linearY, v::linearFitted, v::linearK, v::linearB},
        {"Степенная", v::powerY, v::powerFitted, v::powerK, v::powerB},
        {"Показательная", v::exponentialY, v::exponentialFitted, v::exponentialK, v::exponentialB},
        {"Дробно-линейная", v::fractionalLinearY, v::fractionalLinearFitted, v::fractionalLinearK,
         v::fractionalLinearB},
        {"Дробно-рациональная", v::fractionalRationalY, v::fractionalRationalFitted, v::fractionalRationalK,
         v::fractionalRationalB},
        {"Логарифмическая", v::logarithmicY, v::logarithmicFitted, v::logarithmicK, v::logarithmicB},
        {"Гиперболическая", v::hyperbolicY, v::hyperbolicFitted, v::hyperbolicK, v::hyperbolicB},
    };
    for (const Case& c : cases) {
        Rig r = fit(c.type);
        EXPECT_EQ(host.get(*r.block, 1).toString(), QString::fromUtf8(c.type));
        send(r, 1, c.y);
        EXPECT_TRUE(r.sink->received.empty()) << "Y alone";
        send(r, 2, v::x);
        // In order: fitted values, X, K, B.
        ASSERT_EQ(r.sink->received.size(), 4u) << c.type;
        const auto& got = r.sink->received;
        EXPECT_EQ(got[0].pin, 8);
        EXPECT_EQ(got[1].pin, 6);
        EXPECT_EQ(got[2].pin, 2);
        EXPECT_EQ(got[3].pin, 4);
        EXPECT_TRUE(near(got[0].floats, c.fitted, 1e-4)) << c.type;
        EXPECT_EQ(got[1].floats, v::x);
        EXPECT_EQ(got[2].type, VT_KUV_FLOAT);
        EXPECT_NEAR(got[2].asFloat(), c.k, 1e-4 * (1 + std::fabs(c.k))) << c.type;
        EXPECT_NEAR(got[3].asFloat(), c.b, 1e-4 * (1 + std::fabs(c.b))) << c.type;
        for (const Received& each : got) EXPECT_EQ(each.text, helpOf(host, *r.block));
    }
}

TEST_F(ArrayFits, FitWhenItComputesAndBadData) {
    Rig r = fit("Линейная");
    const std::vector<float> x = {0, 1, 2, 3}, y = {3, 5, 7, 9};
    send(r, 2, x);
    send(r, 1, {3, 5, 7});
    EXPECT_TRUE(r.sink->received.empty()) << "different counts";
    send(r, 1, y);
    ASSERT_EQ(r.sink->received.size(), 4u);
    EXPECT_TRUE(near(r.sink->received[0].floats, y, 1e-6));
    EXPECT_FLOAT_EQ(r.sink->received[2].asFloat(), 2.0f);
    EXPECT_FLOAT_EQ(r.sink->received[3].asFloat(), 3.0f);

    // A new type refits at once only while the project runs.
    r.sink->clear();
    host.put(*r.block, 1, Variant(QStringLiteral("Степенная")));
    EXPECT_TRUE(r.sink->received.empty());
    host.start();
    send(r, 1, {3, 3 * std::pow(2.0f, 1.5f), 3 * std::pow(4.0f, 1.5f)});
    send(r, 2, {1, 2, 4});
    ASSERT_EQ(r.sink->received.size(), 4u);
    EXPECT_NEAR(r.sink->received[2].asFloat(), 3.0f, 1e-5);
    EXPECT_NEAR(r.sink->received[3].asFloat(), 1.5f, 1e-5);
    host.put(*r.block, 1, Variant(QStringLiteral("Линейная")));
    ASSERT_EQ(r.sink->received.size(), 8u);
    // A zero y in a logarithmic form: no numbers, but sent.
    host.put(*r.block, 1, Variant(QStringLiteral("Показательная")));
    send(r, 1, {1, 0, 2});
    ASSERT_EQ(r.sink->received.size(), 16u);
    EXPECT_FALSE(std::isfinite(r.sink->received[14].asFloat()) && std::isfinite(r.sink->received[15].asFloat()));
    // One point of a line: the system is singular.
    host.put(*r.block, 1, Variant(QStringLiteral("x")));
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Линейная")) << "unknown text";
    send(r, 1, {4});
    send(r, 2, {1});
    EXPECT_FALSE(std::isfinite(r.sink->received.back().asFloat()));

    // The kept arrays go at a change of run mode; null and empty arrays are no data.
    r.sink->clear();
    host.stop();
    send(r, 1, {1, 2});
    EXPECT_TRUE(r.sink->received.empty());
    sendArray(*r.block, 2, nullptr, 2, ARRAY_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    // Counts past the buffer: equal as sent, fitted over KUV_MAX_ARRAY points.
    std::vector<float> bigX(std::size_t(KUV_MAX_ARRAY) + 10), bigY(bigX.size());
    for (std::size_t i = 0; i < bigX.size(); ++i) {
        bigX[i] = float(i % 1000);
        bigY[i] = 0.5f * bigX[i] - 1;
    }
    send(r, 2, bigX);
    send(r, 1, std::vector<float>(bigY.begin(), bigY.end() - 1));
    EXPECT_TRUE(r.sink->received.empty()) << "counts differ as sent";
    send(r, 1, bigY);
    ASSERT_EQ(r.sink->received.size(), 4u);
    EXPECT_EQ(r.sink->received[0].floats.size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_NEAR(r.sink->received[2].asFloat(), 0.5f, 1e-5);
}

TEST_F(ArrayFits, FitContactsAndTypeAtCreation) {
    TestHost::Component& c = host.create(kLSFit, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 7u);
    EXPECT_EQ(pins.at(2).name, QString::fromUtf8("{ \u0425 }")) << "Cyrillic Х";
    EXPECT_EQ(pins.at(4).name, QStringLiteral("{ X }"));
    EXPECT_EQ(pins.at(5).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(6).description, QStringLiteral("Коэффициент B результирующей формулы"));
    EXPECT_EQ(pins.at(7).contactType, IN_MANAGE);
    EXPECT_EQ(host.get(c, 1).toString(), QStringLiteral("Линейная"));
    const auto& in = announced(host, host.create(kInterpolation, false));
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in.at(3).name, QStringLiteral("{ X2 }"));
    EXPECT_FALSE(in.at(4).flag1);
}
