// The hypocentre finder on synthetic arrivals from a known source (straight-line
// distances on WGS84 at 6.8 km/s): the grid search recovers it within the grid
// step, the simplex search near it, the depth comes out negative below sea level,
// a bad station is left out, -9 leaves the old result; the residual and the
// geodetic conversion against numpy; the region's records and blocks.
#include "hypocentre_vectors.h"

#include <FindHypo.h>
#include <KuvTools.h>
#include <RegionDefinitions.h>
#include <StructureSchema.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

namespace {

constexpr double kOrigin = 46000.25;   // UTC date of the synthetic origin
constexpr double kDay = 86400.0;
constexpr double kPi = 3.14159265358979323846;

Ssm_str_EventStation event(const std::string& name, double lat, double lon, double alt, double arrivalUtc,
                           float distanceKm, float velocity = 6.8f) {
    Ssm_str_EventStation e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    ktOpenStructure(&e.header, kTypeEventStation, sizeof e);
    std::strncpy(e.shortName, name.c_str(), sizeof e.shortName - 1);
    e.latitude = lat;
    e.longitude = lon;
    e.altitude = alt;
    e.velocityP = velocity;
    e.distance = distanceKm;
    e.peakMotionA = 0.5f;
    e.mainPeriodZ = 0.5f;
    e.magn_A = 2.0f;
    e.magn_B = 2.3f;
    e.magn_C = 0.0f;
    ktSetStructureTimeUTC(&e.header, arrivalUtc);
    ktCloseStructure(&e.header);
    return e;
}

double km(double lat1, double lon1, double h1, double lat2, double lon2, double h2) {
    double a[3], b[3];
    EXPECT_TRUE(GeodeticToEcef(lat1, lon1, h1, a));
    EXPECT_TRUE(GeodeticToEcef(lat2, lon2, h2, b));
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}

struct Source {
    double lat, lon, alt;   // degrees, metres up
};

// n stations on a ring of radius ringKm around the epicentre, each with its
// exact hypocentral distance as its own estimate and the arrival that distance gives.
std::vector<Ssm_str_EventStation> ring(const Source& s, int n, double ringKm) {
    std::vector<Ssm_str_EventStation> v;
    for (int i = 0; i < n; ++i) {
        const double az = 2 * kPi * (i + 0.3) / n;
        const double r = ringKm * (1.0 + 0.15 * (i % 3));   // not all at one distance
        const double lat = s.lat + r / 111.135 * std::cos(az);
        const double lon = s.lon + r / (111.135 * std::cos(s.lat * kPi / 180)) * std::sin(az);
        const double alt = 100.0 + 20.0 * i;
        const double d = km(lat, lon, alt, s.lat, s.lon, s.alt);
        v.push_back(event("ST" + std::to_string(i + 1), lat, lon, alt, kOrigin + d / double(6.8f) / kDay, float(d)));
    }
    return v;
}


} // namespace

TEST(Geodetic, EcefAgainstNumpyAndRefusals) {
    for (const auto& p : hypovec::kEcef) {
        double x[3];
        ASSERT_TRUE(GeodeticToEcef(p.lat, p.lon, p.h, x)) << p.lat << " " << p.lon;
        EXPECT_NEAR(x[0], p.x, 1e-6);
        EXPECT_NEAR(x[1], p.y, 1e-6);
        EXPECT_NEAR(x[2], p.z, 1e-6);
    }
    // The equator at a and the pole at the semi-minor axis.
    double x[3];
    ASSERT_TRUE(GeodeticToEcef(90, 0, 0, x));
    EXPECT_NEAR(x[2], 6356752.314245, 1e-5);
    const struct {
        double lat, lon, h;
    } bad[] = {{90.000001, 0, 0}, {-90.5, 0, 0}, {0, 180.0001, 0}, {0, -181, 0}, {0, 0, -6378137.5},
               {NAN, 0, 0},       {0, NAN, 0},   {0, 0, INFINITY}};
    for (const auto& b : bad) {
        double y[3] = {1, 2, 3};
        EXPECT_FALSE(GeodeticToEcef(b.lat, b.lon, b.h, y)) << b.lat << " " << b.lon << " " << b.h;
        EXPECT_EQ(y[0], 1);
    }
    EXPECT_TRUE(GeodeticToEcef(0, 0, -6378137.0, x));   // h = -a is the centre, still a point
}

TEST(FindHypo, ResidualAgainstNumpy) {
    std::vector<Ssm_str_EventStation> st;
    int i = 0;
    for (const auto& s : hypovec::kStations)
        st.push_back(event("S" + std::to_string(++i), s.lat, s.lon, s.h, kOrigin + s.arrival / kDay, 10));
    for (const auto& t : hypovec::kTrials) {
        const double r = CFindHypo::Residual({t.lat, t.lon, t.h, kOrigin + t.t0 / kDay, 0}, st);
        // Times are kept to the nanosecond: 1e-5 km is far below that.
        EXPECT_NEAR(r, t.residual, 1e-5) << t.lat;
    }
    // A station that does not convert adds nothing but still counts.
    const double full = CFindHypo::Residual({55.6, 37.5, -10000, kOrigin + 0.5 / kDay, 0}, st);
    st.push_back(event("BAD", 95.0, 37.0, 0, kOrigin, 10));
    const double withBad = CFindHypo::Residual({55.6, 37.5, -10000, kOrigin + 0.5 / kDay, 0}, st);
    EXPECT_NEAR(withBad, full * std::sqrt(5.0 / 6.0), 1e-9);
}

// The grid search over the box the distance estimates give: the source within
// one grid step (0.1 degree, 1000 m) and its origin time within a fraction of a second.
TEST(FindHypo, SurplusRecoversSyntheticSource) {
    const struct {
        Source s;
        int n;
        double ringKm;
    } cases[] = {
        {{55.537, 37.462, -12300}, 3, 50},  {{55.537, 37.462, -12300}, 5, 50},  {{55.537, 37.462, -12300}, 10, 50},
        {{55.537, 37.462, -12300}, 5, 200}, {{42.318, 19.873, -27650}, 4, 80},  {{-33.71, 151.44, -6400}, 6, 120},
        {{61.05, -149.83, -41200}, 5, 60},  {{0.43, -78.21, -3150}, 3, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s.lat << " " << c.s.lon << " n " << c.n << " ring " << c.ringKm);
        CFindHypo f;
        const auto st = ring(c.s, c.n, c.ringKm);
        ASSERT_EQ(f.Calculate(st), 0);
        const auto& r = f.Result();
        EXPECT_NEAR(r.latitude, c.s.lat, 0.1);
        EXPECT_NEAR(r.longitude, c.s.lon, 0.1);
        // Depth trades against the 0.1-degree horizontal step (a few km at these
        // distances): only its range and sign here, its step in GridNodeSource.
        EXPECT_LT(r.depth, -0.999);
        EXPECT_GE(r.depth, -50.0);
        EXPECT_NEAR((f.ResultOriginTimeUTC() - kOrigin) * kDay, 0.0, 0.5);
        EXPECT_LT(f.ResultResidual(), CFindHypo::kResidualGood);
        EXPECT_EQ(ktIsStructureValid(&r.header), 0);
        EXPECT_EQ(r.header.type, kTypeResFindHypo);
        EXPECT_EQ(r.header.size, 80u);
    }
}

TEST(FindHypo, SimplexComesNearTheSource) {
    const Source s{55.537, 37.462, -12300};
    for (int n : {3, 5, 10}) {
        CFindHypo f;
        const auto sol = f.RunSimplex(ring(s, n, 50));
        ASSERT_TRUE(sol.ok) << n;
        EXPECT_NEAR(sol.point.latitude, s.lat, 0.1) << n;
        EXPECT_NEAR(sol.point.longitude, s.lon, 0.1) << n;
        EXPECT_TRUE(std::isfinite(sol.point.residual));
    }
}

// Stations with one distance estimate (60 km) at true distances on both sides
// of it: the box then depends on the station positions only, so the grid nodes
// are known and the source is put just off one (50 m across: depth trades
// against the horizontal offset). The nearest node is found across, the depth within
// one step, and the depth is negative below sea level (the region reports 12).
TEST(FindHypo, GridNodeSourceAndDepthSign) {
    const double estimate = 60;
    const struct {
        double lat, lon;   // centre of the stations
        int n;
        double offLat, offLon, offAlt;   // source offset from its node
        int nodeAlt;                     // the node's altitude, m
    } cases[] = {{55.5, 37.4, 5, 0.0005, -0.0004, 150, -12000},
                 {55.5, 37.4, 8, -0.0004, 0.0005, -300, -25000},
                 {-12.2, 130.9, 6, 0.0003, 0.0003, 250, -5000},
                 {47.1, 8.6, 4, -0.0005, -0.0002, -200, -12000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " n " << c.n);
        struct P {
            double lat, lon, alt;
        };
        std::vector<P> pos;
        for (int i = 0; i < c.n; ++i) {
            const double az = 2 * kPi * (i + 0.2) / c.n;
            const double r = (i % 2 ? 40.0 : 75.0) + 3.0 * i;   // both sides of the estimate
            pos.push_back({c.lat + r / 111.135 * std::cos(az),
                           c.lon + r / (111.135 * std::cos(c.lat * kPi / 180)) * std::sin(az), 50.0 + 10 * i});
        }
        // The box's lower corner: the largest of the stations' lower bounds.
        const double h = 1.5 * estimate / 111.135;
        double loLat = -1e9, loLon = -1e9;
        for (const auto& p : pos) {
            loLat = std::max(loLat, p.lat - h);
            loLon = std::max(loLon, p.lon - h / std::cos(p.lat * kPi / 180));
        }
        const double nodeLat = loLat + std::round((c.lat - loLat) / 0.1) * 0.1;
        const double nodeLon = loLon + std::round((c.lon - loLon) / 0.1) * 0.1;
        const Source s{nodeLat + c.offLat, nodeLon + c.offLon, c.nodeAlt + c.offAlt};
        std::vector<Ssm_str_EventStation> st;
        for (int i = 0; i < c.n; ++i) {
            const auto& p = pos[std::size_t(i)];
            const double d = km(p.lat, p.lon, p.alt, s.lat, s.lon, s.alt);
            st.push_back(event("N" + std::to_string(i), p.lat, p.lon, p.alt, kOrigin + d / double(6.8f) / kDay,
                               float(estimate)));
        }
        CFindHypo f;
        ASSERT_EQ(f.Calculate(st), 0);
        EXPECT_NEAR(f.Result().latitude, nodeLat, 1e-9);
        EXPECT_NEAR(f.Result().longitude, nodeLon, 1e-9);
        // Depth within one altitude step of the source, and on a node.
        EXPECT_NEAR(f.Result().depth * 1000.0, s.alt, 1000.0);
        EXPECT_EQ(std::fmod(f.Result().depth, 1.0), 0.0);
        EXPECT_LT(f.Result().depth, 0.0);
        EXPECT_NEAR((f.ResultOriginTimeUTC() - kOrigin) * kDay, 0.0, 0.3);
    }
}

// Nothing usable: -9, and the result keeps what the last good search gave.
TEST(FindHypo, NothingConvergesGivesMinus9AndKeepsTheResult) {
    CFindHypo f;
    ASSERT_EQ(f.Calculate(ring({55.537, 37.462, -12300}, 4, 50)), 0);
    Ssm_res_FindHypo before;
    std::memcpy(static_cast<void*>(&before), &f.Result(), sizeof before);

    std::vector<std::vector<Ssm_str_EventStation>> bad;
    bad.push_back({});   // no stations
    {
        auto v = ring({55.537, 37.462, -12300}, 4, 50);
        for (auto& e : v) e.velocityP = 0;   // no travel time anywhere
        bad.push_back(v);
    }
    {
        auto v = ring({55.537, 37.462, -12300}, 3, 50);
        for (auto& e : v) e.latitude = 123;   // no position converts
        bad.push_back(v);
    }
    {
        auto v = ring({55.537, 37.462, -12300}, 3, 50);
        for (auto& e : v) e.velocityP = NAN;
        bad.push_back(v);
    }
    for (const auto& v : bad) {
        EXPECT_EQ(f.Calculate(v), -9) << v.size();
        EXPECT_EQ(std::memcmp(&before, &f.Result(), sizeof before), 0);
    }
}

// A station whose time is 30 s off: with four stations the search is repeated
// without each in turn and the one without it wins; with three it is not.
TEST(FindHypo, LeaveOneOutOnlyAboveThreeStations) {
    const Source s{55.537, 37.462, -12300};
    for (int n : {3, 4}) {
        auto st = ring(s, n, 60);
        double t = 0;
        ktGetStructureTimeUTC(&st[1].header, &t);
        ktSetStructureTimeUTC(&st[1].header, t + 30.0 / kDay);
        ktCloseStructure(&st[1].header);
        CFindHypo f;
        std::vector<std::string> log;
        f.SetDebug(true);
        f.SetDebugSink([&](const std::string& l) { log.push_back(l); });
        const auto sol = f.RunSurplus(st);
        int except = 0;
        for (const auto& l : log) except += l.rfind("Except station ", 0) == 0;
        if (n == 3) {
            EXPECT_EQ(except, 0);
        } else {
            EXPECT_EQ(except, 4);
            ASSERT_TRUE(sol.ok);
            EXPECT_LT(sol.point.residual, CFindHypo::kResidualGood);
            EXPECT_NEAR(sol.point.latitude, s.lat, 0.1);
            EXPECT_NEAR(sol.point.longitude, s.lon, 0.1);
        }
    }
}

// The box from distance estimates of -1: 1.5 x 50 km around the first station,
// the grid counted from it; debug lines in their order.
TEST(FindHypo, BoxWithoutDistanceEstimatesAndDebugLines) {
    auto st = ring({55.537, 37.462, -12300}, 3, 30);
    for (auto& e : st) e.distance = -1;
    CFindHypo f;
    std::vector<std::string> log;
    f.SetDebug(true);
    f.SetDebugSink([&](const std::string& l) { log.push_back(l); });
    const auto sol = f.RunSurplus(st);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Tremix: FindHypo start SURPLUS\n");
    EXPECT_EQ(log[1], "All stations\n");
    ASSERT_EQ(log[2].rfind("SURPLUS: rect (", 0), 0u) << log[2];
    const double h = 1.5 * 50 / 111.135;
    const double hl = h / std::cos(st[0].latitude * kPi / 180);
    const long long grid = (1 + (long long)(2 * h / 0.1)) * (1 + (long long)(2 * hl / 0.1)) * 50;
    EXPECT_EQ(sol.gridPoints, grid);
    bool sawGrid = false;
    for (const auto& l : log) sawGrid |= l == "selection from " + std::to_string(grid) + " points\n";
    EXPECT_TRUE(sawGrid);
}

// Magnitude: the mean over the stations of A log10(D / 111.135) + log10(peak x 1000 / T)
// + B + C, T = 1 s for a period of 0, each limited to 0..9.
TEST(FindHypo, MagnitudeByTheStationsFormula) {
    const Source s{55.537, 37.462, -12300};
    auto st = ring(s, 3, 60);
    st[0].mainPeriodZ = 0;   // T = 1
    st[1].peakMotionA = 2.0f;
    st[1].magn_C = 1.5f;
    st[2].peakMotionA = 1e9f;   // limited to 9
    for (auto& e : st) ktCloseStructure(&e.header);
    CFindHypo f;
    ASSERT_EQ(f.Calculate(st), 0);
    const auto& r = f.Result();
    double expect = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& e = st[std::size_t(i)];
        const double d = km(e.latitude, e.longitude, e.altitude, r.latitude, r.longitude, r.depth * 1000.0);
        const double t = e.mainPeriodZ > 0 ? e.mainPeriodZ : 1.0;
        const double m =
            std::clamp(e.magn_A * std::log10(d / 111.135) + std::log10(e.peakMotionA * 1000.0 / t) + e.magn_B + e.magn_C,
                       0.0, 9.0);
        expect += m / 3;
        if (i == 2) {
            EXPECT_EQ(m, 9.0);
        }
    }
    EXPECT_NEAR(r.magnitude, expect, 1e-4);
}

// A grid result below 5 km ends the search; above it the simplex runs too and
// the smaller residual is kept. An estimate beyond 1000 km is cut for the box.
TEST(FindHypo, SimplexOnlyAfterAPoorGridResult) {
    const Source s{55.537, 37.462, -12300};
    const auto count = [](const std::vector<std::string>& log, const std::string& head) {
        int n = 0;
        for (const auto& l : log) n += l.rfind(head, 0) == 0;
        return n;
    };
    {
        CFindHypo f;
        std::vector<std::string> log;
        f.SetDebug(true);
        f.SetDebugSink([&](const std::string& l) { log.push_back(l); });
        ASSERT_EQ(f.Calculate(ring(s, 4, 50)), 0);
        EXPECT_EQ(count(log, "Tremix: FindHypo start SURPLUS"), 1);
        EXPECT_EQ(count(log, "Tremix: FindHypo start SIMPLEX"), 0);
    }
    {
        // Three stations, one 30 s late: no leave-one-out, the grid stays poor.
        auto st = ring(s, 3, 60);
        double t = 0;
        ktGetStructureTimeUTC(&st[1].header, &t);
        ktSetStructureTimeUTC(&st[1].header, t + 30.0 / kDay);
        ktCloseStructure(&st[1].header);
        CFindHypo f;
        std::vector<std::string> log;
        f.SetDebug(true);
        f.SetDebugSink([&](const std::string& l) { log.push_back(l); });
        const auto grid = f.RunSurplus(st), simplex = f.RunSimplex(st);
        log.clear();
        ASSERT_EQ(f.Calculate(st), 0);
        EXPECT_EQ(count(log, "Tremix: FindHypo start SIMPLEX"), 1);
        ASSERT_TRUE(grid.ok);
        const double kept = simplex.ok && simplex.point.residual <= grid.point.residual ? simplex.point.residual
                                                                                         : grid.point.residual;
        EXPECT_DOUBLE_EQ(f.ResultResidual(), kept);
    }
    {
        auto st = ring(s, 3, 50);
        st[0].distance = 1e30f;
        CFindHypo f;
        const auto sol = f.RunSurplus(st);
        // The first station's box sets the grid: 1000 km of estimate at most.
        const double h = 1.5 * 1000 / 111.135;
        const long long lat = 1 + (long long)(2 * h / 0.1);
        EXPECT_EQ(sol.gridPoints % (lat * 50), 0);
        EXPECT_LE(sol.gridPoints, lat * 50 * (1 + (long long)(2 * 180 / 0.1)));
    }
}

// A stop asked from outside ends the search: -9, nothing kept.
TEST(FindHypo, StopEndsTheSearch) {
    CFindHypo f;
    std::vector<std::string> log;
    f.SetDebug(true);
    // The first debug line of a search asks for the stop.
    f.SetDebugSink([&](const std::string& l) {
        log.push_back(l);
        if (l.rfind("SURPLUS: time", 0) == 0) f.RequestStop();
    });
    EXPECT_EQ(f.Calculate(ring({55.537, 37.462, -12300}, 5, 200)), -9);
    EXPECT_EQ(f.Result().latitude, 0.0);
}

TEST(RegionStructures, BlocksWriteTheirRecords) {
    CRegionParameters region;
    auto words = region.WriteStructure();
    ASSERT_FALSE(words.empty());
    const auto* cfg = reinterpret_cast<const Ssm_cfg_Region*>(words.data());
    EXPECT_EQ(ktIsStructureValid(&cfg->header), 0);
    EXPECT_EQ(cfg->header.type, kTypeCfgRegion);
    EXPECT_EQ(cfg->header.size, 120u);
    EXPECT_STREQ(cfg->regionShortName, "Region MSK");
    EXPECT_EQ(cfg->minLatitude, 50);
    EXPECT_EQ(cfg->maxLatitude, 60);
    EXPECT_EQ(cfg->minLongitude, 32);
    EXPECT_EQ(cfg->maxLongitude, 42);
    EXPECT_EQ(cfg->eventTimeWindow, 300u);
    EXPECT_EQ(cfg->bNeedOutputDebug, 0u);

    // The window property: rounded down, then limited; no undefined conversion.
    const struct {
        float in;
        std::uint32_t out;
    } windows[] = {{7.9f, 10}, {299.99f, 299}, {300.0f, 300}, {-5.0f, 10}, {1e20f, 500}, {NAN, 300}, {-INFINITY, 10}};
    for (const auto& w : windows) {
        region.SetEventTimeWindow(w.in);
        EXPECT_EQ(region.eventTimeWindow.GetValue(), w.out) << w.in;
    }
    EXPECT_THROW(region.regionShortName.SetValue(std::string(32, 'x')), std::invalid_argument);

    CFindHypo f;
    const auto& hc = f.Config();
    EXPECT_EQ(ktIsStructureValid(&hc.header), 0);
    EXPECT_EQ(hc.header.type, kTypeCfgFindHypo);
    EXPECT_EQ(hc.header.size, 72u);
    EXPECT_FLOAT_EQ(hc.precisionLatitude, 0.01f);
    EXPECT_FLOAT_EQ(hc.precisionLongitude, 0.01f);
    EXPECT_FLOAT_EQ(hc.precisionDepth, 1.0f);
    EXPECT_FLOAT_EQ(hc.precisionT0, 0.1f);
    EXPECT_FLOAT_EQ(hc.residualThreshold, 20.0f);
    // Minimum equals maximum: any depth precision stores 1.
    f.Parameters().precisionDepth.SetValue(7.5f);
    f.Parameters().residualThreshold.SetValue(60.0f);
    ASSERT_EQ(f.WriteConfig(), 0);
    EXPECT_FLOAT_EQ(f.Config().precisionDepth, 1.0f);
    EXPECT_FLOAT_EQ(f.Config().residualThreshold, 50.0f);

    // A configuration structure of another type is refused and changes nothing.
    CFindHypoParameters other;
    auto w2 = other.WriteStructure();
    auto* h2 = reinterpret_cast<KuvHeader*>(w2.data());
    h2->type = kTypeCfgRegion;
    ktCloseStructure(h2);
    EXPECT_NE(f.LoadConfig(h2), 0);
    EXPECT_FLOAT_EQ(f.Config().residualThreshold, 50.0f);
    // One of the right type: SetConfig only checks it, LoadConfig takes it within the own limits.
    other.residualThreshold.SetValue(33.0f);
    w2 = other.WriteStructure();
    EXPECT_EQ(f.SetConfig(reinterpret_cast<KuvHeader*>(w2.data()), 46000.0), 0);
    EXPECT_FLOAT_EQ(f.Config().residualThreshold, 50.0f);
    EXPECT_EQ(f.LoadConfig(reinterpret_cast<KuvHeader*>(w2.data())), 0);
    EXPECT_FLOAT_EQ(f.Config().residualThreshold, 33.0f);
}

// The kept definitions read back by the strict reader lay out as the records do.
TEST(RegionStructures, DefinitionsLayOutAsTheRecords) {
    namespace schema = kuv::schema;
    const struct {
        int resource;
        std::uint32_t type, size;
        std::vector<std::pair<std::string, std::uint32_t>> fields;
    } defs[] = {
        {kRegionDefinitionConfig, kTypeCfgRegion, 120,
         {{"regionShortName", 40}, {"minLatitude", 72}, {"maxLatitude", 80}, {"minLongitude", 88},
          {"maxLongitude", 96}, {"eventTimeWindow", 104}, {"bNeedOutputDebug", 108}}},
        {kRegionDefinitionResult, kTypeResRegion, 112,
         {{"regionShortName", 40}, {"hypoLatitude", 72}, {"hypoLongitude", 80}, {"hypoDepth", 88},
          {"magnitude", 96}}},
    };
    for (const auto& d : defs) {
        SCOPED_TRACE(d.resource);
        const auto& bytes = RegionDefinitionBytes(d.resource);
        ASSERT_FALSE(bytes.empty());
        schema::SchemaStruct s;
        schema::SchemaReader reader;
        ASSERT_TRUE(reader.Read(&s, bytes)) << reader.ErrorText();
        s.ComputeLayout();
        EXPECT_EQ(s.StructId(), d.type);
        EXPECT_EQ(s.totalSize, d.size);
        std::vector<std::pair<std::string, std::uint32_t>> got;
        for (const auto& f : s.fields)
            if (f.IsField()) got.emplace_back(std::string(f.name.begin(), f.name.end()), f.offset);
        EXPECT_EQ(got, d.fields);
    }
    EXPECT_TRUE(RegionDefinitionBytes(1003).empty());
    EXPECT_EQ(RegionDefinitionText(1000), nullptr);
}

// The grid search against numpy's run of the same description on three stations
// (one without a distance estimate, whose longitude range misses the box): box,
// grid size, best point, its origin time and residual.
TEST(FindHypo, SurplusAgainstNumpy) {
    std::vector<Ssm_str_EventStation> st;
    int i = 0;
    for (const auto& s : hypovec::kGridStations)
        st.push_back(event("G" + std::to_string(++i), s.lat, s.lon, s.h, hypovec::kGridOrigin + s.arrival / kDay,
                           float(s.distance)));
    CFindHypo f;
    std::vector<std::string> log;
    f.SetDebug(true);
    f.SetDebugSink([&](const std::string& l) { log.push_back(l); });
    const auto sol = f.RunSurplus(st);
    ASSERT_TRUE(sol.ok);
    EXPECT_EQ(sol.gridPoints, hypovec::kGridPoints);
    EXPECT_NEAR(sol.point.latitude, hypovec::kGridBest[0], 1e-9);
    EXPECT_NEAR(sol.point.longitude, hypovec::kGridBest[1], 1e-9);
    EXPECT_EQ(sol.point.altitude, hypovec::kGridBest[2]);
    EXPECT_NEAR((sol.point.t0 - hypovec::kGridOrigin) * kDay, hypovec::kGridBest[3], 1e-5);
    EXPECT_NEAR(sol.point.residual, hypovec::kGridBest[4], 1e-6);
    char rect[160];
    std::snprintf(rect, sizeof rect, "SURPLUS: rect (%.2f  %.2f) (%.2f  %.2f) (%.3f  %.3f)\n", hypovec::kGridLow[0],
                  hypovec::kGridHigh[0], hypovec::kGridLow[1], hypovec::kGridHigh[1], hypovec::kGridLow[2],
                  hypovec::kGridHigh[2]);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], rect);
}

// Reference numbers of make_right_numbers.py (numpy/scipy least squares on the
// same WGS84 straight-line model).
#include "right_numbers_vectors.h"

namespace {
namespace rn = right_numbers;

std::vector<Ssm_str_EventStation> exampleStations(const double* arrivals, float distanceKm) {
    std::vector<Ssm_str_EventStation> v;
    for (int i = 0; i < rn::kStations; ++i)
        v.push_back(event("ST" + std::to_string(i + 1), rn::kStationLat[i], rn::kStationLon[i], rn::kStationAlt[i],
                          kOrigin + arrivals[i] / kDay, distanceKm));
    return v;
}
} // namespace

// Arrivals as from 2 km above the ground: the simplex keeps to the searched
// altitudes (-50 .. -1 km) and comes near the best point there (scipy's bounded
// least squares: at -1 km with a residual of 0.3 m; the depth itself is barely
// resolved by stations 65..72 km away). Tolerance: the simplex's own convergence
// (0.01 degree, about 1 km) in position, 0.5 km in residual.
TEST(RightNumbers, SimplexStaysBelowTheGround) {
    CFindHypo f;
    const auto sol = f.RunSimplex(exampleStations(rn::kAboveP, -1));
    ASSERT_TRUE(sol.ok);
    EXPECT_LE(sol.point.altitude, CFindHypo::kAltitudeHigh);
    EXPECT_GE(sol.point.altitude, CFindHypo::kAltitudeLow);
    EXPECT_NEAR(sol.point.latitude, rn::kBelowLat, 0.02);
    EXPECT_NEAR(sol.point.longitude, rn::kBelowLon, 0.02);
    EXPECT_LE(sol.point.residual, rn::kBelowResidual + 0.5);
    // The whole finder gives a depth inside the range too.
    ASSERT_EQ(f.Calculate(exampleStations(rn::kAboveP, -1)), 0);
    EXPECT_LE(f.Result().depth, -1.0);
    EXPECT_GE(f.Result().depth, -50.0);
}

// No distance estimates (-1): the grid search's box takes 50 km and its
// origin-time window any distance that box allows, so it finds the example's
// earthquake 65..72 km from the stations (arrivals from the script): within the
// 0.1-degree grid step, with a residual below 5 km. Stations all at about one
// distance do not resolve depth against origin time: only the range there.
TEST(RightNumbers, GridSearchWithoutDistanceEstimates) {
    CFindHypo f;
    const auto sol = f.RunSurplus(exampleStations(rn::kP, -1));
    ASSERT_TRUE(sol.ok);
    EXPECT_NEAR(sol.point.latitude, rn::kQuakeLat, 0.1);
    EXPECT_NEAR(sol.point.longitude, rn::kQuakeLon, 0.1);
    EXPECT_LT(sol.point.residual, CFindHypo::kResidualGood);
    EXPECT_GE(sol.point.altitude, CFindHypo::kAltitudeLow);
    EXPECT_LE(sol.point.altitude, CFindHypo::kAltitudeHigh);
    EXPECT_NEAR((sol.point.t0 - kOrigin) * kDay, 0.0, 5.0);
}
