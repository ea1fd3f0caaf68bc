#pragma once
// Map projections and geodesic points. A GeoTransform converts between two
// PROJ texts ("+proj=..." strings, also anything proj_create understands)
// with lon/lat order for geographic systems: geographic coordinates are
// degrees, projected ones the system's units, on both sides.
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace kuv::geo {

// WGS84 as the map uses it.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 1.0 / 298.257223563;

class GeoTransform {
public:
    GeoTransform();
    ~GeoTransform();
    GeoTransform(const GeoTransform&) = delete;
    GeoTransform& operator=(const GeoTransform&) = delete;

    // Sets up the conversion from src to dst (the handles before are released).
    // False with error (PROJ's reason) when either text is empty or not understood;
    // the transform is then not valid and every conversion fails.
    bool setUp(const QString& src, const QString& dst, QString* error = nullptr);
    bool isValid() const;
    void reset();

    // src -> dst: x is longitude (or easting), y latitude (or northing). False when
    // not valid or PROJ cannot convert a point (the values are then unchanged).
    bool forward(double* x, double* y) const;
    // dst -> src.
    bool inverse(double* x, double* y) const;
    // Many points in one call (xs and ys the same length); false when any point fails
    // (every point is then left as it was).
    bool forward(std::vector<double>& xs, std::vector<double>& ys) const;
    bool inverse(std::vector<double>& xs, std::vector<double>& ys) const;

    QString lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// True when PROJ understands the text as a coordinate system.
bool isValidProjection(const QString& text, QString* error = nullptr);

struct GeoPoint {
    double lat = 0, lon = 0;   // degrees
};

// The point at distance (metres) from (lat, lon) along the azimuth (degrees from
// north, clockwise) on the WGS84 ellipsoid. Non-finite input gives NaN.
GeoPoint geodesicDirect(double lat, double lon, double azimuth, double distance);

// A circle or ring around a centre: outer ring for the azimuths 0..360 step 1
// (361 points, the last closing it), then, when inner > 0, the inner ring for
// 360..0 (361 more, a hole). Radius and width in kilometres: radius > width
// makes a ring between radius -/+ width/2, otherwise a disc of the radius.
struct GeoRing {
    std::vector<double> lat, lon;   // degrees, 361 or 722 points
    double innerMetres = 0, outerMetres = 0;
    bool hasHole() const { return lat.size() > 361; }
};
// False with error for a latitude outside -90..90, a non-finite value or radius <= 0.
bool circleRing(double lat, double lon, double radiusKm, double widthKm, GeoRing* out, QString* error = nullptr);

} // namespace kuv::geo
