// Geodesic points against geographiclib and projected points against pyproj
// (geo_vectors.h, made by make_geo_vectors.py).
#include <Geo.h>

#include "geo_vectors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv::geo;

namespace {
// 1e-9 degrees is about 0.1 mm on the ground.
constexpr double kDegTol = 1e-9;
// Projected coordinates: 1 mm.
constexpr double kMetreTol = 1e-3;

// Difference of two longitudes in degrees, the short way round, from 0 to 180. fmod keeps the sign
// of a - b, so both folds are needed: 179.9 and -179.9 differ by 359.8, which folds to -0.2 and
// gives 0.2. A NaN passes through and fails the comparison at the caller.
double lonDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::fabs(d);
}
} // namespace

TEST(GeoDirect, MatchesGeographiclib) {
    for (const GeoDirectCase& c : kGeoDirectCases) {
        const GeoPoint p = geodesicDirect(c.lat, c.lon, c.azimuth, c.distance);
        EXPECT_NEAR(p.lat, c.lat2, kDegTol) << c.lat << " " << c.lon << " az " << c.azimuth << " d " << c.distance;
        // The longitude goes through lonDiff because the two results may write the same meridian
        // as 180 and -180.
        EXPECT_LE(lonDiff(p.lon, c.lon2), kDegTol) << c.lat << " " << c.lon << " az " << c.azimuth << " d " << c.distance;
    }
}

TEST(GeoDirect, BadInputGivesNaN) {
    // Both coordinates must be NaN, so that a caller testing just one of them still notices the
    // bad latitude.
    for (double lat : {91.0, -90.5, double(NAN), double(INFINITY)}) {
        const GeoPoint p = geodesicDirect(lat, 0, 0, 1000);
        EXPECT_TRUE(std::isnan(p.lat) && std::isnan(p.lon)) << lat;
    }
    EXPECT_TRUE(std::isnan(geodesicDirect(0, 0, 0, INFINITY).lat));
}

TEST(GeoRing, RingAndDiscVertices) {
    // circle;55.75;37.62;10;2 -> a ring between 9 and 11 km.
    GeoRing ring;
    // The width is shared between both sides of the radius: 10 km with a width of 2 gives edges at
    // 10 - 1 and 10 + 1 km. Input is in kilometres, outerMetres and innerMetres are in metres.
    ASSERT_TRUE(circleRing(55.75, 37.62, 10, 2, &ring));
    // Each edge has 361 vertices, one per degree from 0 to 360 with both ends included, and the
    // two edges lie one after the other: 2 * 361 = 722.
    ASSERT_EQ(ring.lat.size(), 722u);
    EXPECT_TRUE(ring.hasHole());
    EXPECT_DOUBLE_EQ(ring.outerMetres, 11000);
    EXPECT_DOUBLE_EQ(ring.innerMetres, 9000);
    for (int t = 0; t <= 360; ++t) {
        const GeoPoint outer = geodesicDirect(55.75, 37.62, t, 11000);
        const GeoPoint inner = geodesicDirect(55.75, 37.62, t, 9000);
        // Exact equality, not a tolerance: a vertex has to be the very result geodesicDirect gives
        // for that whole degree.
        EXPECT_EQ(ring.lat[std::size_t(t)], outer.lat);
        EXPECT_EQ(ring.lon[std::size_t(t)], outer.lon);
        // The hole runs backwards: position 361 is azimuth 360.
        EXPECT_EQ(ring.lat[std::size_t(361 + 360 - t)], inner.lat);
        EXPECT_EQ(ring.lon[std::size_t(361 + 360 - t)], inner.lon);
    }
    // Both rings close.
    EXPECT_NEAR(ring.lat[0], ring.lat[360], kDegTol);
    EXPECT_NEAR(ring.lat[361], ring.lat[721], kDegTol);
    // The reference points of 9 and 11 km at azimuths multiple of 15.
    int checked = 0;
    for (const GeoDirectCase& c : kGeoDirectCases) {
        // Exact comparison of doubles picks the rows that start at this ring's centre; other rows
        // of the table have no vertex here.
        if (c.lat != 55.75 || c.lon != 37.62) continue;
        const int t = int(c.azimuth);
        if (c.distance == 11000) {
            EXPECT_NEAR(ring.lat[std::size_t(t)], c.lat2, kDegTol);
            EXPECT_NEAR(ring.lon[std::size_t(t)], c.lon2, kDegTol);
            ++checked;
        } else if (c.distance == 9000) {
            // The same backward order as above: 361 + 360 - t is 721 - t, so azimuth 0 is the last
            // vertex and azimuth 360 the first of the hole.
            EXPECT_NEAR(ring.lat[std::size_t(721 - t)], c.lat2, kDegTol);
            EXPECT_NEAR(ring.lon[std::size_t(721 - t)], c.lon2, kDegTol);
            ++checked;
        }
    }
    // Without this count the loop would pass unnoticed if no row of the table matched. 25 azimuths
    // from 0 to 360 in steps of 15, at two distances, make 50. A change to the reference table may
    // need a new number here.
    EXPECT_EQ(checked, 50);

    // circle;55.75;37.62;1;2 -> a disc of 1 km, the width unused.
    GeoRing disc;
    // Half the width is 1 km, as much as the radius, so the inner edge would shrink to 0. The
    // result is a single edge of 361 vertices at 1 km, not at 1 + 1 km.
    ASSERT_TRUE(circleRing(55.75, 37.62, 1, 2, &disc));
    EXPECT_EQ(disc.lat.size(), 361u);
    EXPECT_FALSE(disc.hasHole());
    EXPECT_DOUBLE_EQ(disc.outerMetres, 1000);
    for (const GeoDirectCase& c : kGeoDirectCases)
        if (c.lat == 55.75 && c.distance == 1000) {
            EXPECT_NEAR(disc.lat[std::size_t(c.azimuth)], c.lat2, kDegTol);
            EXPECT_NEAR(disc.lon[std::size_t(c.azimuth)], c.lon2, kDegTol);
        }
}

TEST(GeoRing, RefusesWhatIsNoCircle) {
    GeoRing r;
    QString why;
    struct Case { double lat, lon, radius, width; };
    for (const Case& c : {Case{95, 0, 1, 0}, Case{NAN, 0, 1, 0}, Case{0, INFINITY, 1, 0}, Case{0, 0, 0, 0},
                          Case{0, 0, -3, 0}, Case{0, 0, NAN, 0}}) {
        // Cleared for each case, otherwise the reason left by the previous refusal would satisfy
        // the check below.
        why.clear();
        EXPECT_FALSE(circleRing(c.lat, c.lon, c.radius, c.width, &r, &why)) << c.lat << " " << c.radius;
        EXPECT_FALSE(why.isEmpty());
    }
    // A negative width counts as 0: the ring's edges meet at the radius (drawn as its outline),
    // never an inner edge beyond the outer one.
    ASSERT_TRUE(circleRing(0, 0, 5, -4, &r));
    // Taken as it stands, a width of -4 would put the inner edge at 7 km and the outer one at 3.
    EXPECT_DOUBLE_EQ(r.innerMetres, 5000);
    EXPECT_DOUBLE_EQ(r.outerMetres, 5000);
}

TEST(GeoTransform, ProjectedPointsMatchPyproj) {
    for (const GeoProjCase& c : kGeoProjCases) {
        GeoTransform t;
        QString why;
        ASSERT_TRUE(t.setUp(QString::fromLatin1(kGeoSource), QString::fromLatin1(c.dst), &why)) << c.dst << ": "
                                                                                                  << why.toStdString();
        // The order is x = longitude, y = latitude, in degrees, the reverse of the order
        // geodesicDirect and circleRing take.
        double x = c.lon, y = c.lat;
        ASSERT_TRUE(t.forward(&x, &y)) << c.dst;
        // A longlat target gives degrees, not metres, so the millimetre tolerance of 1e-3 would
        // let errors of about 100 m through.
        const bool geographic = QByteArray(c.dst).startsWith("+proj=longlat");
        const double tol = geographic ? kDegTol : kMetreTol;
        EXPECT_NEAR(x, c.x, tol) << c.dst << " " << c.lon << " " << c.lat;
        EXPECT_NEAR(y, c.y, tol) << c.dst << " " << c.lon << " " << c.lat;
        // And back.
        ASSERT_TRUE(t.inverse(&x, &y));
        // forward overwrote x and y with the projected point, so inverse starts from the computed
        // values. The way back adds its own error, hence 1e-8 degrees, about 1 mm.
        EXPECT_NEAR(x, c.lon, 1e-8) << c.dst;
        EXPECT_NEAR(y, c.lat, 1e-8) << c.dst;
    }
}

TEST(GeoTransform, ManyPointsInOneCall) {
    GeoTransform t;
    ASSERT_TRUE(t.setUp(QString::fromLatin1(kGeoSource), QString::fromLatin1(kGeoProjCases[0].dst)));
    GeoRing ring;
    ASSERT_TRUE(circleRing(55.75, 37.62, 10, 2, &ring));
    // Copies, because forward works in place and the loop below needs the untouched degrees again.
    std::vector<double> xs = ring.lon, ys = ring.lat;
    ASSERT_TRUE(t.forward(xs, ys));
    ASSERT_EQ(xs.size(), 722u);
    // The step of 37 samples 20 vertices, 0 to 703: ten from the outer edge and ten from the hole,
    // which starts at 361.
    for (std::size_t i = 0; i < xs.size(); i += 37) {
        double x = ring.lon[i], y = ring.lat[i];
        ASSERT_TRUE(t.forward(&x, &y));
        EXPECT_DOUBLE_EQ(xs[i], x);
        EXPECT_DOUBLE_EQ(ys[i], y);
    }
    // One bad point: nothing is changed.
    std::vector<double> bx = {37.0, NAN}, by = {55.0, 55.0};
    // The valid first point must keep its 37.0 too: a call either converts the whole batch or
    // leaves it alone.
    EXPECT_FALSE(t.forward(bx, by));
    EXPECT_EQ(bx[0], 37.0);
    std::vector<double> shortY = {1.0};
    // Two x values against one y: arrays of different length are refused.
    EXPECT_FALSE(t.forward(bx, shortY));
}

TEST(GeoTransform, UnparsableProjectionLeavesNoHandle) {
    GeoTransform t;
    QString why;
    for (const char* bad : {"", "   ", "+proj=nonsense +ellps=WGS84", "garbage text", "+proj=merc +ellps=nowhere"}) {
        why.clear();
        EXPECT_FALSE(t.setUp(QString::fromLatin1(kGeoSource), QString::fromLatin1(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
        // A failed setUp leaves the transform invalid, and forward on it returns false with the
        // point as it was.
        EXPECT_FALSE(t.isValid());
        double x = 37, y = 55;
        EXPECT_FALSE(t.forward(&x, &y));
        EXPECT_EQ(x, 37);
        EXPECT_EQ(y, 55);
        EXPECT_FALSE(isValidProjection(QString::fromLatin1(bad)));
    }
    // The source projection is checked as well, here with a good target.
    EXPECT_FALSE(t.setUp(QStringLiteral("+proj=bogus"), QString::fromLatin1(kGeoProjCases[0].dst), &why));
    // A good set-up after bad ones works; a bad one after it releases it.
    ASSERT_TRUE(t.setUp(QString::fromLatin1(kGeoSource), QString::fromLatin1(kGeoProjCases[0].dst)));
    EXPECT_TRUE(isValidProjection(QString::fromLatin1(kGeoSource)));
    // The earlier good projection must not survive the failed call, or later points would silently
    // be converted with the old target.
    EXPECT_FALSE(t.setUp(QString::fromLatin1(kGeoSource), QStringLiteral("+proj=bogus")));
    EXPECT_FALSE(t.isValid());
}

TEST(GeoTransform, PointsOutsideTheProjectionFail) {
    GeoTransform t;
    ASSERT_TRUE(t.setUp(QString::fromLatin1(kGeoSource), QString::fromLatin1(kGeoProjCases[0].dst)));
    double x = 10, y = 95;   // no such latitude
    EXPECT_FALSE(t.forward(&x, &y));
    // A point that can't be projected stays as given, and lastError tells why.
    EXPECT_EQ(y, 95);
    EXPECT_FALSE(t.lastError().isEmpty());
}
