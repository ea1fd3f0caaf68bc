// The combined detector of the pressure detector driven directly: Y against
// its definition sample by sample (sensors without a deviation left out), the
// window mean, the quiet-second rule for reported starts, the direction, and
// thresholds that are not above 0.
#include <CombinedDetector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kuv::lds {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One second of two sensors whose Y is y(i): K = ±|y|/(0.5·√2), s = 1, g = ±0.5 with y's sign.
struct Second {
    std::vector<float> K, G, S;
};
Second shaped(int f, const std::vector<float>& y) {
    Second s;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < f; ++i) {
            const double b = y[std::size_t(i)] < 0 ? -0.5 : 0.5;
            const double a = std::fabs(y[std::size_t(i)]) / (0.5 * std::sqrt(2.0));
            s.K.push_back(float(k == 0 ? a : -a));
            s.G.push_back(float(b));
            s.S.push_back(1.0f);
        }
    return s;
}
std::vector<float> constant(int f, float v) { return std::vector<float>(std::size_t(f), v); }

TEST(CombinedPressureDetector, YIsTheMeanSlopeTimesTheSpreadOfTheRatios) {
    constexpr int f = 8, nSta = 4, L = 40;
    constexpr std::size_t kits = 3;
    std::vector<float> K, G, S;
    for (std::size_t k = 0; k < kits; ++k)
        for (int i = 0; i < f; ++i) {
            K.push_back(float(std::sin(1.7 * (k + 1) + 0.3 * i)));
            G.push_back(float(0.1 * (k + 1) - 0.05 * i));
            S.push_back(i == 3 && k == 1 ? 0.0f : float(0.5 + 0.1 * k));   // sensor 1 has no ratio at sample 3
        }
    G[2 * f + 5] = kNaN;   // a slope that is not a number counts as nothing
    CCombinedPressureDetector d;
    CCombinedPressureDetector::Second out;
    ASSERT_TRUE(d.Process(K.data(), G.data(), S.data(), kits, f, nSta, L, 3.0f, &out));
    double sum = 0;
    std::vector<double> ys;
    for (int i = 0; i < f; ++i) {
        std::vector<double> a;
        double b = 0;
        for (std::size_t k = 0; k < kits; ++k) {
            const std::size_t at = k * f + std::size_t(i);
            if (S[at] != 0) a.push_back(double(K[at]) / S[at]);
            if (std::isfinite(G[at])) b += G[at];
        }
        double mu = 0, q = 0;
        for (double v : a) mu += v;
        mu /= double(a.size());
        for (double v : a) q += (v - mu) * (v - mu);
        const double y = b / double(kits) * std::sqrt(q / double(a.size() - 1));
        ys.push_back(y);
        sum += y;
        if (i >= nSta) sum -= ys[std::size_t(i - nSta)];
        EXPECT_NEAR(d.Y()[L - f + i], y, 1e-5) << i;
        EXPECT_NEAR(d.WindowMean()[L - f + i], sum / nSta, 1e-5) << i;
    }
    double peak = 0;
    for (double y : ys)
        if (std::fabs(y) > std::fabs(peak)) peak = y;
    EXPECT_NEAR(out.peakY, peak, 1e-5);
    // The next second shifts the histories by f.
    const float last = d.Y()[L - 1];
    ASSERT_TRUE(d.Process(K.data(), G.data(), S.data(), kits, f, nSta, L, 3.0f, &out));
    EXPECT_FLOAT_EQ(d.Y()[L - f - 1], last);
}

// A start is reported only after more than a second of quiet samples; one
// that follows an event's end within the second enters the event unreported.
TEST(CombinedPressureDetector, ReportsStartsAfterAQuietSecondOnly) {
    constexpr int f = 10, nSta = 5, L = 60;
    CCombinedPressureDetector d;
    CCombinedPressureDetector::Second out;
    auto run = [&](const std::vector<float>& y) {
        const Second s = shaped(f, y);
        EXPECT_TRUE(d.Process(s.K.data(), s.G.data(), s.S.data(), 2, f, nSta, L, 1.0f, &out));
        return out;
    };
    EXPECT_FALSE(run(constant(f, 0.0f)).started);   // ten quiet samples: not more than f yet
    std::vector<float> y = constant(f, 0.0f);
    y[9] = -4.0f;   // after nineteen quiet samples: a fall
    auto second = run(y);
    EXPECT_TRUE(second.started);
    EXPECT_EQ(second.direction, 0u);
    EXPECT_NEAR(second.peakLog, std::log10(4.0), 1e-5);
    EXPECT_TRUE(d.InEvent());
    // The next sample (0) ends it; above the threshold three samples later: entered, not reported.
    y = constant(f, 0.0f);
    y[3] = 3.0f;
    y[4] = 3.0f;
    second = run(y);
    EXPECT_FALSE(second.started);
    EXPECT_NEAR(second.peakLog, 2 * std::log10(3.0), 1e-5);
    // After a whole quiet second, a rise is reported with its direction.
    run(constant(f, 0.0f));
    y = constant(f, 0.5f);
    y[4] = 2.0f;
    second = run(y);
    EXPECT_TRUE(second.started);
    EXPECT_EQ(second.direction, 1u);
    // A constant Y fills the window mean with itself.
    second = run(constant(f, 0.5f));
    EXPECT_NEAR(d.WindowMean()[L - 1], 0.5f, 1e-6);
}

TEST(CombinedPressureDetector, ThresholdsNotAbove0OpenNothingAndBadShapesAreRefused) {
    constexpr int f = 10, nSta = 5, L = 60;
    std::vector<float> y = constant(f, 0.0f);
    y[7] = -50.0f;
    const Second s = shaped(f, y);
    for (float threshold : {0.0f, -1.0f, kNaN}) {
        CCombinedPressureDetector d;
        CCombinedPressureDetector::Second out;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(d.Process(s.K.data(), s.G.data(), s.S.data(), 2, f, nSta, L, threshold, &out));
            EXPECT_FALSE(out.started);
            EXPECT_EQ(out.peakLog, 0.0f);
            EXPECT_NEAR(out.peakY, -50.0f, 1e-3);
            EXPECT_FALSE(d.InEvent());
        }
    }
    CCombinedPressureDetector d;
    CCombinedPressureDetector::Second out;
    EXPECT_FALSE(d.Process(s.K.data(), s.G.data(), s.S.data(), 0, f, nSta, L, 1.0f, &out));
    EXPECT_FALSE(d.Process(s.K.data(), s.G.data(), s.S.data(), 2, 0, nSta, L, 1.0f, &out));
    EXPECT_FALSE(d.Process(s.K.data(), s.G.data(), s.S.data(), 2, f, 0, L, 1.0f, &out));
    EXPECT_FALSE(d.Process(s.K.data(), s.G.data(), s.S.data(), 2, f, nSta, f + nSta, 1.0f, &out));
    EXPECT_FALSE(d.Process(nullptr, s.G.data(), s.S.data(), 2, f, nSta, L, 1.0f, &out));
    EXPECT_EQ(d.Length(), 0);
    // Values that are not numbers leave every figure finite.
    std::vector<float> bad(2 * f, kNaN), inf(2 * f, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(d.Process(bad.data(), inf.data(), inf.data(), 2, f, nSta, L, 1.0f, &out));
    EXPECT_TRUE(std::isfinite(out.peakY) && std::isfinite(out.peakMean) && std::isfinite(out.peakLog));
    ASSERT_TRUE(d.Process(inf.data(), inf.data(), bad.data(), 2, f, nSta, L, 1.0f, &out));
    EXPECT_TRUE(std::isfinite(out.peakY) && std::isfinite(out.peakMean));
}

// A sensor behind the second waits for it; the others' second lies E seconds
// back in their buffers; one further ahead than the buffer holds gives -1.
TEST(CombinedPressureDetector, SecondStartsFollowEachSensorsLead) {
    std::vector<long> starts;
    EXPECT_FALSE(CombinedSecondStarts({31, 30.5, 33}, 31, 100, 7000, &starts));
    EXPECT_TRUE(starts.empty());
    ASSERT_TRUE(CombinedSecondStarts({31, 32, 33.9}, 31, 100, 7000, &starts));
    EXPECT_EQ(starts, (std::vector<long>{6900, 6800, 6700}));
    ASSERT_TRUE(CombinedSecondStarts({31, 100, 101, 1e9}, 31, 100, 7000, &starts));
    EXPECT_EQ(starts, (std::vector<long>{6900, 0, -1, -1}));   // 69 s ahead: the buffer's first second
    ASSERT_TRUE(CombinedSecondStarts({31, 99.5}, 31, 100, 7000, &starts));
    EXPECT_EQ(starts[1], 100);
    EXPECT_FALSE(CombinedSecondStarts({std::nan(""), 40}, 31, 100, 7000, &starts));
    EXPECT_TRUE(CombinedSecondStarts({}, 31, 100, 7000, &starts));
}

} // namespace
} // namespace kuv::lds

#include <LdsDefinitions.h>
#include <LdsStructures.h>
#include <StructureSchema.h>

#include <map>
#include <string>

namespace kuv::lds {
namespace {

// The module's definitions read back: type, size and the fields at the records' offsets.
TEST(PressureDetectorDefinitions, MatchTheRecords) {
    struct Def {
        int resource;
        std::uint32_t type, size;
        std::size_t fields;
        std::map<std::string, std::uint32_t> some;
    };
    const Def defs[] = {
        {1001, kTypeCfgPressureSensor, sizeof(Lds_cfg_Pressure_Sensor), 9,
         {{"objectID", 40}, {"coordinate", 48}, {"bNeedCopySecStrToLogger", 72}}},
        {1002, kTypeCfgDetectorPressure, sizeof(Lds_cfg_Detector_Pressure), 8,
         {{"typeDtct", 40}, {"freqADC", 48}, {"factorSTA_LTA", 68}}},
        {1003, kTypeResDetectorPressure, sizeof(Lds_res_Detector_Pressure), 9,
         {{"objectID", 40}, {"peakStDev", 64}, {"peakStaLtaDiff", 72}}},
    };
    for (const Def& d : defs) {
        SCOPED_TRACE(d.resource);
        const auto& bytes = LdsDefinitionBytes(d.resource);
        ASSERT_FALSE(bytes.empty());
        schema::SchemaStruct s;
        schema::SchemaReader reader;
        ASSERT_TRUE(reader.Read(&s, bytes)) << reader.ErrorText();
        s.ComputeLayout();
        EXPECT_EQ(s.StructId(), d.type);
        EXPECT_EQ(s.totalSize, d.size);
        std::map<std::string, std::uint32_t> got;
        for (const auto& f : s.fields)
            if (f.IsField()) got[std::string(f.name.begin(), f.name.end())] = f.offset;
        EXPECT_EQ(got.size(), d.fields);
        for (const auto& [name, off] : d.some) EXPECT_EQ(got[name], off) << name;
    }
    EXPECT_TRUE(LdsDefinitionBytes(1004).empty());
    EXPECT_EQ(LdsDefinitionText(1000), nullptr);
}

} // namespace
} // namespace kuv::lds
