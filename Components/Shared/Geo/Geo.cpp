/*
 * Converts points between two coordinate systems with PROJ and draws circles on the WGS84
 * ellipsoid with the geodesic routines. A GeoTransform has to be set up with an input and a map
 * projection before its forward and inverse calls succeed; both directions run through one PROJ
 * object held in Impl. Failures come back as false with a text, and coordinates are written back
 * only on success. The geodesic functions need no set-up: circleRing calls geodesicDirect once per
 * degree of azimuth.
 */
#include "Geo.h"

#include <geodesic.h>
#include <proj.h>

#include <cmath>
#include <limits>

namespace kuv::geo {

namespace {

// "+proj=..." texts describe coordinate systems only with +type=crs for PROJ 6 and later.
QByteArray crsText(const QString& text) {
    // "+proj=utm +zone=37" gets " +type=crs" appended; "EPSG:4326" or a text that already names a
    // type passes unchanged. Without the suffix PROJ builds a bare operation, and the proj_is_crs
    // checks would reject it.
    QByteArray t = text.trimmed().toUtf8();
    if (t.startsWith('+') && !t.contains("+type=")) t += " +type=crs";
    return t;
}

// Copies the text into a QString, so the result outlives the context. Call it before the context
// is destroyed.
QString contextError(PJ_CONTEXT* ctx) {
    const int e = proj_context_errno(ctx);
    const char* s = e ? proj_context_errno_string(ctx, e) : nullptr;
    return s ? QString::fromUtf8(s) : QStringLiteral("not understood");
}

// PROJ marks a failed point with HUGE_VAL, so the coordinates themselves tell whether a conversion
// worked.
bool good(const PJ_COORD& c) {
    return std::isfinite(c.xy.x) && std::isfinite(c.xy.y) && c.xy.x != HUGE_VAL && c.xy.y != HUGE_VAL;
}

const geod_geodesic& wgs84() {
    static const geod_geodesic g = [] {
        geod_geodesic x;
        geod_init(&x, kWgs84A, kWgs84F);
        return x;
    }();
    return g;
}

} // namespace

// Owns the context and the conversion made in it. error is mutable because the const conversions
// record their failures; a later success does not clear it, so it is meaningful only right after a
// call returned false.
struct GeoTransform::Impl {
    PJ_CONTEXT* ctx = nullptr;
    PJ* pj = nullptr;
    mutable QString error;

    // The conversion goes before the context it was created in. Nulling both pointers lets setUp,
    // reset and the destructor call this in any state.
    void release() {
        if (pj) proj_destroy(pj);
        pj = nullptr;
        if (ctx) proj_context_destroy(ctx);
        ctx = nullptr;
    }
    bool one(double* x, double* y, PJ_DIRECTION dir) const {
        if (!pj) {
            error = QStringLiteral("no projection set up");
            return false;
        }
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
            error = QStringLiteral("the point is not a pair of finite numbers");
            return false;
        }
        // Clears the error state left by an earlier point, so that one failure does not carry over
        // to the next.
        proj_errno_reset(pj);
        const PJ_COORD out = proj_trans(pj, dir, proj_coord(*x, *y, 0, 0));
        if (!good(out)) {
            error = QStringLiteral("the point cannot be converted");
            return false;
        }
        *x = out.xy.x;
        *y = out.xy.y;
        return true;
    }
    bool many(std::vector<double>& xs, std::vector<double>& ys, PJ_DIRECTION dir) const {
        if (!pj) {
            error = QStringLiteral("no projection set up");
            return false;
        }
        if (xs.size() != ys.size()) {
            error = QStringLiteral("as many x as y are needed");
            return false;
        }
        // Works on copies: if a single point fails, the caller's vectors keep their old values,
        // and the swap at the end hands over the whole batch at once. Empty vectors succeed.
        std::vector<double> x = xs, y = ys;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
                error = QStringLiteral("point %1 is not a pair of finite numbers").arg(i);
                return false;
            }
        proj_errno_reset(pj);
        // The null arrays with count 0 stand for z and time, which are taken as 0. The returned
        // count is not used; the loop below finds the first bad point instead.
        proj_trans_generic(pj, dir, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(), nullptr, 0,
                           0, nullptr, 0, 0);
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || x[i] == HUGE_VAL || y[i] == HUGE_VAL) {
                error = QStringLiteral("point %1 cannot be converted").arg(i);
                return false;
            }
        xs.swap(x);
        ys.swap(y);
        return true;
    }
};

GeoTransform::GeoTransform() : d(std::make_unique<Impl>()) {}
// Impl has no destructor of its own that frees the PROJ handles, so they are released here.
GeoTransform::~GeoTransform() { d->release(); }

bool GeoTransform::setUp(const QString& src, const QString& dst, QString* error) {
    // The old conversion is dropped before the new texts are looked at, so after a failed set-up
    // isValid is false and the previous projections are gone.
    d->release();
    d->error.clear();
    // The message is built before this runs, so releasing the context here cannot invalidate
    // PROJ's error text inside it.
    auto fail = [&](const QString& why) {
        d->release();
        d->error = why;
        if (error) *error = why;
        return false;
    };
    if (src.trimmed().isEmpty()) return fail(QStringLiteral("the input projection is empty"));
    if (dst.trimmed().isEmpty()) return fail(QStringLiteral("the map projection is empty"));
    d->ctx = proj_context_create();
    if (!d->ctx) return fail(QStringLiteral("PROJ has no context"));
    proj_log_level(d->ctx, PJ_LOG_NONE);
    // Keeps PROJ from fetching grid files over the network; conversions use what is installed
    // locally.
    proj_context_set_enable_network(d->ctx, 0);
    const QByteArray s = crsText(src), t = crsText(dst);
    // Each text is tried alone first so that the message can say which one is wrong. proj_create
    // also accepts plain operations, hence the separate proj_is_crs test.
    for (const auto& [text, name] : {std::pair{&s, "input"}, std::pair{&t, "map"}}) {
        PJ* crs = proj_create(d->ctx, text->constData());
        const bool isCrs = crs && proj_is_crs(crs);
        const QString why = contextError(d->ctx);
        if (crs) proj_destroy(crs);
        if (!isCrs)
            return fail(QStringLiteral("the %1 projection \"%2\" is not understood: %3")
                            .arg(QLatin1String(name), QString::fromUtf8(*text), why));
    }
    PJ* op = proj_create_crs_to_crs(d->ctx, s.constData(), t.constData(), nullptr);
    if (!op) return fail(QStringLiteral("no conversion from \"%1\" to \"%2\": %3").arg(src, dst, contextError(d->ctx)));
    // Longitude (easting) first, whatever order the systems define.
    PJ* norm = proj_normalize_for_visualization(d->ctx, op);
    // Normalizing returns a new object, so the first one is freed whether or not that worked. For
    // EPSG:4326, which defines latitude first, x is then the longitude.
    proj_destroy(op);
    if (!norm) return fail(QStringLiteral("no conversion from \"%1\" to \"%2\": %3").arg(src, dst, contextError(d->ctx)));
    d->pj = norm;
    return true;
}

bool GeoTransform::isValid() const { return d->pj != nullptr; }
void GeoTransform::reset() { d->release(); }
// Forward runs from the src of setUp to its dst, inverse the other way.
bool GeoTransform::forward(double* x, double* y) const { return d->one(x, y, PJ_FWD); }
bool GeoTransform::inverse(double* x, double* y) const { return d->one(x, y, PJ_INV); }
bool GeoTransform::forward(std::vector<double>& xs, std::vector<double>& ys) const { return d->many(xs, ys, PJ_FWD); }
bool GeoTransform::inverse(std::vector<double>& xs, std::vector<double>& ys) const { return d->many(xs, ys, PJ_INV); }
QString GeoTransform::lastError() const { return d->error; }

// Tests one text in a short-lived context of its own. It does not show that a conversion to some
// other system exists, which only setUp finds out.
bool isValidProjection(const QString& text, QString* error) {
    if (text.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("the projection is empty");
        return false;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);
    PJ* crs = proj_create(ctx, crsText(text).constData());
    const bool ok = crs && proj_is_crs(crs);
    if (!ok && error) *error = contextError(ctx);
    if (crs) proj_destroy(crs);
    proj_context_destroy(ctx);
    return ok;
}

// Angles are in degrees, azimuth clockwise from north, and the distance is in metres. A non-finite
// argument or a latitude beyond 90 either way gives a NaN pair.
GeoPoint geodesicDirect(double lat, double lon, double azimuth, double distance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(azimuth) || !std::isfinite(distance) ||
        std::fabs(lat) > 90)
        return {nan, nan};
    geod_geodesicline line;
    // GEOD_DISTANCE_IN is what allows the position to be asked for by distance; without it only
    // arc lengths would work.
    geod_lineinit(&line, &wgs84(), lat, lon, azimuth, GEOD_LATITUDE | GEOD_LONGITUDE | GEOD_DISTANCE_IN);
    GeoPoint p;
    geod_genposition(&line, GEOD_NOFLAGS, distance, &p.lat, &p.lon, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    return p;
}

bool circleRing(double lat, double lon, double radiusKm, double widthKm, GeoRing* out, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!out) return fail(QStringLiteral("no ring to fill"));
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90)
        return fail(QStringLiteral("the centre (%1, %2) is not a point on the globe").arg(lat).arg(lon));
    if (!std::isfinite(radiusKm) || radiusKm <= 0) return fail(QStringLiteral("the radius must be above 0"));
    // A negative or non-finite width counts as 0 and is not an error.
    if (!std::isfinite(widthKm) || widthKm < 0) widthKm = 0;
    GeoRing r;
    // Radius 10 and width 2 give a band from 9000 to 11000 m. Radius 2 and width 3 give a full
    // disc of 2000 m. Radius above width keeps the inner radius above half the radius, so it is
    // positive.
    if (radiusKm > widthKm) {
        r.innerMetres = (radiusKm - widthKm / 2) * 1000;
        r.outerMetres = (radiusKm + widthKm / 2) * 1000;
    } else {
        r.outerMetres = radiusKm * 1000;
    }
    const bool hole = r.innerMetres > 0;
    r.lat.reserve(hole ? 722 : 361);
    r.lon.reserve(hole ? 722 : 361);
    // Runs to 360 inclusive to repeat the first point and close the circle: 361 points, or 722
    // with the inner one.
    for (int t = 0; t <= 360; ++t) {
        const GeoPoint p = geodesicDirect(lat, lon, t, r.outerMetres);
        r.lat.push_back(p.lat);
        r.lon.push_back(p.lon);
    }
    if (hole)
        for (int t = 360; t >= 0; --t) {
            const GeoPoint p = geodesicDirect(lat, lon, t, r.innerMetres);
            r.lat.push_back(p.lat);
            r.lon.push_back(p.lon);
        }
    *out = std::move(r);
    return true;
}

} // namespace kuv::geo
