/*
 * Looks for the position and origin time at which the distances to the stations best agree with
 * their arrival times. Calculate runs the grid search first and the simplex search only when the
 * grid leaves a residual of 5 km or more, then keep stores the winner in the result structure.
 * Both searches go through search, which tries the whole station list and, if that fits badly, the
 * list without each station name in turn. Prepared converts a list once and supplies the residual
 * that both methods minimise. Times are UTC days, Cartesian positions metres and residuals
 * kilometres, so the formulas convert between them; m_stop is polled inside the loops.
 */
#include "FindHypo.h"

#include <KuvTools.h>

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kuv::algorithm::dsp::seismo {

namespace {

constexpr double kA = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kSecondsPerDay = 86400.0;
// 0.14 s in days. It widens the origin-time window on both sides, so a single time estimate still
// leaves a window 0.28 s wide instead of an empty one.
constexpr double kTimeMargin = 0.14 / kSecondsPerDay;
// Starting value of the minimum in both methods; a point with a residual of 1e10 km or more is
// never accepted.
constexpr double kBestStart = 1e10;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double distance(const double a[3], const double b[3]) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The name is a fixed array that may be filled to its last byte without a terminator, so the
// search for the end is limited to the array's size.
std::string nameOf(const Ssm_str_EventStation& e) {
    const void* end = std::memchr(e.shortName, 0, sizeof e.shortName);
    return std::string(e.shortName, end ? static_cast<const char*>(end) - e.shortName : sizeof e.shortName);
}

QString timeText(double utcDate) { return CKuvTime::FromDateUTC(utcDate).ConvertToString(0.01); }

} // namespace

bool GeodeticToEcef(double latDeg, double lonDeg, double h, double xyz[3]) {
    if (!std::isfinite(latDeg) || !std::isfinite(lonDeg) || !std::isfinite(h)) return false;
    if (latDeg < -90.0 || latDeg > 90.0 || lonDeg < -180.0 || lonDeg > 180.0 || h < -kA) return false;
    const double phi = latDeg * kDegToRad, lam = lonDeg * kDegToRad;
    const double s = std::sin(phi), c = std::cos(phi);
    // Radius of curvature across the meridian: kA at the equator, larger towards the poles. At
    // latitude 90 and height 0 the z below becomes kA * sqrt(1 - kE2), about 6356752 m, the polar
    // radius.
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    xyz[0] = (n + h) * c * std::cos(lam);
    xyz[1] = (n + h) * c * std::sin(lam);
    xyz[2] = ((1.0 - kE2) * n + h) * s;
    return true;
}

// A station list with the positions converted once.
struct CFindHypo::Prepared {
    // An unusable station stays in the list: it still counts in the residual's divisor, and
    // surplus still takes its latitude, longitude and distance for the box.
    struct Station {
        bool usable = false;   // position converts, velocity positive and finite, time readable
        double xyz[3] = {};
        double t = 0;          // UTC days
        double velocity = 0;   // km/s
        double latitude = 0, longitude = 0, altitude = 0;
        double distance = 0;   // the station's estimate, km
    };
    std::vector<Station> stations;

    explicit Prepared(const std::vector<const Ssm_str_EventStation*>& list) {
        stations.reserve(list.size());
        for (const Ssm_str_EventStation* e : list) {
            Station s;
            s.latitude = e->latitude;
            s.longitude = e->longitude;
            s.altitude = e->altitude;
            s.velocity = e->velocityP;
            s.distance = e->distance;
            double t = 0;
            const bool timeOk = ktGetStructureTimeUTC(&e->header, &t) == KT_OK && std::isfinite(t);
            s.t = timeOk ? t : 0;
            s.usable = timeOk && std::isfinite(s.velocity) && s.velocity > 0 &&
                       GeodeticToEcef(s.latitude, s.longitude, s.altitude, s.xyz);
            stations.push_back(s);
        }
    }

    // Residual at a point of known position; n counts every station of the list.
    double residual(const double xyz[3], bool pointOk, double t0) const {
        // Infinity fails the isfinite tests, so an empty list can never pass for a perfect fit.
        if (stations.empty()) return std::numeric_limits<double>::infinity();
        double sum = 0;
        if (pointOk)
            for (const Station& s : stations) {
                if (!s.usable) continue;
                // Distance to the point minus the distance the wave covers between t0 and the
                // arrival. With a station 60 km away, 6 km/s and an arrival 9 s after t0 this is
                // 60 - 54 = 6 km.
                const double r = distance(xyz, s.xyz) / 1000.0 - (s.t - t0) * kSecondsPerDay * s.velocity;
                sum += r * r;
            }
        // With pointOk false nothing was summed and the result is 0, so a caller comparing
        // residuals has to check the position itself, as simplex does for its mean.
        return std::sqrt(sum / double(stations.size()));
    }
    double residual(const HypoPoint& p) const {
        double xyz[3];
        const bool ok = GeodeticToEcef(p.latitude, p.longitude, p.altitude, xyz);
        return residual(xyz, ok, p.t0);
    }
    // originTime and residual at one position with each distance taken once
    // (d: scratch of stations.size()). False when no station gives a time.
    bool evaluate(const double xyz[3], double& t0, double& r, std::vector<double>& d) const {
        double sum = 0;
        int n = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            if (!s.usable) continue;
            // Stored before the time test, because the second loop also needs the distance of a
            // usable station whose time is not positive.
            d[i] = distance(xyz, s.xyz);
            if (!(s.t > 0)) continue;
            // Arrival minus travel time is this station's own origin time: 60 km at 6 km/s puts it
            // 10 s before the arrival. The mean of these becomes t0.
            sum += s.t - d[i] / (s.velocity * 1000.0) / kSecondsPerDay;
            ++n;
        }
        if (n == 0) return false;
        t0 = sum / n;
        double sq = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            if (!s.usable) continue;
            const double ri = d[i] / 1000.0 - (s.t - t0) * kSecondsPerDay * s.velocity;
            sq += ri * ri;
        }
        r = std::sqrt(sq / double(stations.size()));
        return true;
    }
};

CFindHypo::CFindHypo() {
    ktOpenStructure(&m_result.header, kTypeResFindHypo, sizeof m_result);
    ktCloseStructure(&m_result.header);
    WriteConfig();
}

CFindHypo::~CFindHypo() = default;

int CFindHypo::LoadConfig(const KuvHeader* config) {
    int rc;
    try {
        rc = m_block.LoadValues(config);
    } catch (...) {
        return -2;
    }
    // On a failed load the configuration structure is not rewritten and keeps its former contents.
    if (rc != KT_OK) return rc;
    return WriteConfig();
}

int CFindHypo::WriteConfig() {
    try {
        if (m_block.WriteStructure(&m_config.header, sizeof m_config) != KT_OK) return -6;
    } catch (...) {
        return -6;
    }
    return 0;
}

double CFindHypo::ResultOriginTimeUTC() const {
    double t = 0;
    ktGetStructureTimeUTC(&m_result.header, &t);
    return t;
}

void CFindHypo::debug(const char* fmt, ...) const {
    if (!m_debug) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 511 characters and the terminator.
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (m_sink) m_sink(line);
    else std::fputs(line, stderr);
}

double CFindHypo::Residual(const HypoPoint& p, const std::vector<Ssm_str_EventStation>& stations) {
    std::vector<const Ssm_str_EventStation*> list;
    for (const auto& e : stations) list.push_back(&e);
    return Prepared(list).residual(p);
}

int CFindHypo::Calculate(const std::vector<Ssm_str_EventStation>& stations) {
    // Cleared first, so a stop requested before this call has no effect on it.
    m_stop.store(false);
    const auto good = [](const Solution& s) { return s.ok && std::isfinite(s.point.residual); };
    // When a stop ends the grid search, the flag stays set: the simplex search then gives up at
    // its first starting point and the test after it returns -9.
    const Solution surplus = RunSurplus(stations);
    if (good(surplus) && surplus.point.residual < kResidualGood) {
        keep(surplus);
        return 0;
    }
    const Solution simplex = RunSimplex(stations);
    if (m_stop.load()) return -9;
    if (good(simplex) && simplex.point.residual < kResidualGood) {
        keep(simplex);
        return 0;
    }
    // Both searches found a point but neither got below 5 km. The smaller residual wins, and a tie
    // goes to the simplex search.
    if (good(surplus) && good(simplex)) {
        keep(simplex.point.residual <= surplus.point.residual ? simplex : surplus);
        return 0;
    }
    if (good(surplus)) {
        keep(surplus);
        return 0;
    }
    if (good(simplex)) {
        keep(simplex);
        return 0;
    }
    return -9;
}

void CFindHypo::keep(const Solution& s) {
    m_result.latitude = s.point.latitude;
    m_result.longitude = s.point.longitude;
    // The altitude's sign is kept: a point 10 km below the ellipsoid, altitude -10000 m, is stored
    // as -10.
    m_result.depth = s.point.altitude / 1000.0;
    m_result.magnitude = s.magnitude;
    ktSetStructureTimeUTC(&m_result.header, s.point.t0);
    ktCloseStructure(&m_result.header);
    m_residual = s.point.residual;
}

CFindHypo::Solution CFindHypo::RunSurplus(const std::vector<Ssm_str_EventStation>& stations) {
    return search(stations, &CFindHypo::surplus, "SURPLUS");
}

CFindHypo::Solution CFindHypo::RunSimplex(const std::vector<Ssm_str_EventStation>& stations) {
    return search(stations, &CFindHypo::simplex, "SIMPLEX");
}

// Runs one method on the full list and, when needed, on the reduced lists, and collects a
// candidate from each run that found a point. A stop discards the candidates already collected, so
// ok stays false.
CFindHypo::Solution CFindHypo::search(const std::vector<Ssm_str_EventStation>& stations, Method method,
                                      const char* name) {
    const auto start = Clock::now();
    debug("Tremix: FindHypo start %s\n", name);
    Solution out;
    std::vector<const Ssm_str_EventStation*> all;
    all.reserve(stations.size());
    for (const auto& e : stations) all.push_back(&e);

    std::vector<HypoPoint> candidates;
    debug("All stations\n");
    HypoPoint p;
    if ((this->*method)(Prepared(all), p, out.gridPoints)) candidates.push_back(p);
    // Written as a negated comparison so that a NaN residual also counts as bad. Exactly 5 km is
    // good enough here, while Calculate asks for less than 5.
    const bool firstBad = candidates.empty() || !(candidates.back().residual <= kResidualGood);
    if (firstBad && stations.size() > 3) {
        for (const auto& left : stations) {
            if (m_stop.load()) break;
            const std::string leftName = nameOf(left);
            debug("Except station %s\n", leftName.c_str());
            // Stations are left out by name, so entries sharing a name go together. If that
            // empties the list, both methods return false and add no candidate.
            std::vector<const Ssm_str_EventStation*> rest;
            for (const auto* e : all)
                if (nameOf(*e) != leftName) rest.push_back(e);
            if ((this->*method)(Prepared(rest), p, out.gridPoints)) candidates.push_back(p);
        }
    }
    out.ms = msSince(start);
    debug("Work time %d ms\n", int(out.ms));
    if (candidates.empty() || m_stop.load()) return out;
    // The last candidate, replaced only by a strictly smaller residual.
    HypoPoint chosen = candidates.back();
    for (const HypoPoint& c : candidates)
        if (c.residual < chosen.residual) chosen = c;
    out.ok = true;
    out.point = chosen;
    out.magnitude = magnitude(chosen, stations);
    return out;
}

// Tries every node of a latitude, longitude and altitude grid. The origin time is not searched:
// evaluate derives it for each node, and a node counts only if that time lies in the window the
// stations' distance estimates allow.
bool CFindHypo::surplus(const Prepared& list, HypoPoint& best, long long& points) {
    const auto start = Clock::now();
    if (list.stations.empty()) return false;
    // The box: the first station's, narrowed axis by axis by every further one.
    double lo[3], hi[3], hLat = 0, hLon = 0;
    bool first = true;
    for (const auto& s : list.stations) {
        // An estimate from outside is bounded: the grid's size follows from it.
        const double d = s.distance > 0 && std::isfinite(s.distance) ? std::min(s.distance, kMaxBoxDistanceKm)
                                                                       : kUnknownDistanceKm;
        // Half-width of the station's box in degrees, with 1.5 times the distance as reserve. For
        // 50 km it is 75 / 111.135 = 0.675 degrees of latitude; at latitude 60, where the cosine
        // is 0.5, the longitude half-width doubles to 1.35.
        const double hPhi = 1.5 * d / kKmPerDegree;
        const double c = std::cos(s.latitude * kDegToRad);
        double hLam = std::isfinite(s.latitude) && c > 0 ? hPhi / c : 180.0;
        // Near a pole the division by the cosine grows without bound; 180 degrees either way
        // already covers the whole circle.
        hLam = std::min(hLam, 180.0);
        const double sLo[3] = {s.latitude - hPhi, s.longitude - hLam, kAltitudeLow};
        const double sHi[3] = {s.latitude + hPhi, s.longitude + hLam, kAltitudeHigh};
        if (first) {
            // The first station with finite coordinates sets the box; those before it are passed
            // over.
            if (!std::isfinite(s.latitude) || !std::isfinite(s.longitude)) continue;
            std::copy(sLo, sLo + 3, lo);
            std::copy(sHi, sHi + 3, hi);
            hLat = hPhi;
            hLon = hLam;
            first = false;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            // Intersecting only where the ranges overlap keeps lo at or below hi. The first axis
            // without overlap ends this station's part, but the narrowing it made on earlier axes
            // stays. A NaN bound fails the test too.
            if (!(sLo[a] <= hi[a] && sHi[a] >= lo[a])) break;
            lo[a] = std::max(lo[a], sLo[a]);
            hi[a] = std::min(hi[a], sHi[a]);
        }
    }
    if (first) return false;
    debug("SURPLUS: rect (%.2f  %.2f) (%.2f  %.2f) (%.3f  %.3f)\n", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);

    // The origin-time window from the stations' own distance estimates.
    double tLo = std::numeric_limits<double>::infinity(), tHi = -tLo;
    for (const auto& s : list.stations) {
        if (!s.usable) continue;
        double early, late;
        if (s.distance > 0 && std::isfinite(s.distance)) {
            // A distance estimate fixes one origin time, so both ends are equal; a spread between
            // stations is what widens the window.
            early = late = s.t - (std::min(s.distance, kMaxBoxDistanceKm) / s.velocity) / kSecondsPerDay;
        } else {
            // No estimate: the box is the one of 50 km, and so is the time: any distance
            // from 0 to its far corner (1.5 x 50 km across each way, 50 km deep).
            const double farKm = std::hypot(1.5 * kUnknownDistanceKm * std::sqrt(2.0), kUnknownDistanceKm);
            late = s.t;
            early = s.t - (farKm / s.velocity) / kSecondsPerDay;
        }
        if (!std::isfinite(early) || !std::isfinite(late)) continue;
        tLo = std::min(tLo, early);
        tHi = std::max(tHi, late);
    }
    tLo -= kTimeMargin;
    tHi += kTimeMargin;
    debug("SURPLUS: time %f   %f\n", tLo, tHi);
    const bool windowOk = tHi > tLo;

    // The step counts come from the half-widths of the station that set the box, while the nodes
    // start at the narrowed low corner. A half-width of 0.675 degrees gives 1 + 13 = 14 rows. The
    // altitude always has 50 levels, from -50000 to -1000 m.
    const long long nLat = 1 + (long long)(2 * hLat / kGridDegrees);
    const long long nLon = 1 + (long long)(2 * hLon / kGridDegrees);
    const long long nAlt = 1 + (long long)(2 * 24500.0 / kGridMetres);
    double bestResidual = kBestStart;
    bool found = false;
    // The longitudes' sines and cosines once per grid (the same values GeodeticToEcef takes).
    const auto columns = static_cast<std::size_t>(nLon);
    // One buffer for all evaluate calls, since an allocation per node would be repeated up to
    // millions of times.
    std::vector<double> scratch(list.stations.size());
    std::vector<double> cosLam(columns), sinLam(columns);
    std::vector<char> lonOk(columns);
    for (long long j = 0; j < nLon; ++j) {
        const double lon = lo[1] + double(j) * kGridDegrees;
        // The conversion is written out in the loops below, so the limits GeodeticToEcef checks
        // are applied here and for each row. Columns past 180 degrees are skipped, not wrapped
        // round.
        lonOk[std::size_t(j)] = std::isfinite(lon) && lon >= -180.0 && lon <= 180.0;
        cosLam[std::size_t(j)] = std::cos(lon * kDegToRad);
        sinLam[std::size_t(j)] = std::sin(lon * kDegToRad);
    }
    for (long long i = 0; i < nLat; ++i) {
        // Polled once per latitude row. Relaxed order is enough because the flag carries no other
        // data with it. Returning false makes the caller ignore whatever best already holds.
        if (m_stop.load(std::memory_order_relaxed)) return false;
        const double lat = lo[0] + double(i) * kGridDegrees;
        if (!(std::isfinite(lat) && lat >= -90.0 && lat <= 90.0)) continue;
        const double phi = lat * kDegToRad, sPhi = std::sin(phi), cPhi = std::cos(phi);
        const double nRad = kA / std::sqrt(1.0 - kE2 * sPhi * sPhi);
        for (long long j = 0; j < nLon; ++j) {
            if (!lonOk[std::size_t(j)]) continue;
            for (long long k = 0; k < nAlt; ++k) {
                const double alt = lo[2] + double(k) * kGridMetres;
                double xyz[3], t0 = 0, r = 0;
                xyz[0] = (nRad + alt) * cPhi * cosLam[std::size_t(j)];
                xyz[1] = (nRad + alt) * cPhi * sinLam[std::size_t(j)];
                xyz[2] = ((1.0 - kE2) * nRad + alt) * sPhi;
                if (!list.evaluate(xyz, t0, r, scratch)) continue;
                // The strict comparison keeps the first of equal nodes, and a residual of exactly
                // 0 is not taken.
                if (r > 0 && r < bestResidual && windowOk && t0 >= tLo && t0 <= tHi) {
                    bestResidual = r;
                    best = {lat, lo[1] + double(j) * kGridDegrees, alt, t0, r};
                    found = true;
                }
            }
        }
    }
    // Counts the full grid, including rows and columns skipped for their coordinates.
    points += nLat * nLon * nAlt;
    if (found) {
        debug("\n\n");
        debug("SURPLUS OPTIMAL POINT");
        debug("%6.2f N    %6.2f E    %6.0f A    %s T    %.3f R\n", best.latitude, best.longitude, best.altitude,
              qPrintable(timeText(best.t0)), best.residual);
    }
    debug("work time %d ms\n", int(msSince(start)));
    debug("selection from %lld points\n", nLat * nLon * nAlt);
    return found;
}

// A simplex search in four dimensions, run from several starting points, with the best mean kept.
// Unlike in surplus, the origin time is a free coordinate that moves with the position, and no
// time window limits it.
bool CFindHypo::simplex(const Prepared& list, HypoPoint& best, long long&) {
    using V = std::array<double, 4>;   // latitude, longitude, altitude, t0
    const auto f = [&](const V& v) { return list.residual(HypoPoint{v[0], v[1], v[2], v[3], 0}); };
    // Every vertex stays in the grid's altitude range: above it lies no earthquake.
    const auto bound = [](V& v) {
        if (std::isfinite(v[2])) v[2] = std::clamp(v[2], kAltitudeLow, kAltitudeHigh);
    };
    if (list.stations.empty()) return false;

    std::vector<V> starts;
    // std::min and std::max keep their first argument when the second is NaN, so a station with a
    // NaN coordinate does not spoil these extremes.
    V mn{1e300, 1e300, 1e300, 1e300}, mx{-1e300, -1e300, -1e300, -1e300};
    for (const auto& s : list.stations) {
        const V v{s.latitude, s.longitude, s.altitude, s.t};
        starts.push_back(v);
        for (int a = 0; a < 4; ++a) {
            mn[a] = std::min(mn[a], v[a]);
            mx[a] = std::max(mx[a], v[a]);
        }
    }
    // Four corners 5 degrees outside the stations: latitudes 40 to 42 give 47 and 35. They take
    // the earliest arrival as origin time, and bound later brings their altitude into range.
    for (double lat : {mx[0] + 5.0, mn[0] - 5.0})
        for (double lon : {mx[1] + 5.0, mn[1] - 5.0}) starts.push_back({lat, lon, mx[2], mn[3]});
    starts.push_back({(mn[0] + mx[0]) / 2, (mn[1] + mx[1]) / 2, (mn[2] + mx[2]) / 2, (mn[3] + mx[3]) / 2});

    // Size of the first simplex along each axis: 0.1 degree twice, 1000 m and one second in days.
    const V step{0.1, 0.1, kGridMetres, 1.0 / kSecondsPerDay};
    const auto converged = [](const std::array<V, 5>& x) {
        // Only the three position axes are tested, not the origin time. The spread must fall below
        // 0.01 degree and 1000 m, and the negated comparison makes NaN count as not converged.
        for (int a = 0; a < 3; ++a) {
            double lo = x[0][a], hi = x[0][a];
            for (const V& v : x) {
                lo = std::min(lo, v[a]);
                hi = std::max(hi, v[a]);
            }
            if (!(hi - lo < (a == 2 ? 1000.0 : 0.01))) return false;
        }
        return true;
    };

    double bestResidual = kBestStart;
    bool found = false;
    for (const V& p : starts) {
        if (m_stop.load(std::memory_order_relaxed)) return false;
        std::array<V, 5> x;
        std::array<double, 5> fx;
        for (int i = 0; i < 5; ++i) {
            x[i] = p;
            bound(x[i]);
            // The altitude step goes down from the top of the range.
            if (i > 0) x[i][i - 1] += i == 3 && x[i][2] + step[2] > kAltitudeHigh ? -step[2] : step[i - 1];
            fx[i] = f(x[i]);
        }
        bool abandoned = false;
        for (int it = 0; it < kSimplexIterations && !converged(x); ++it) {
            // Largest residual first.
            std::array<int, 5> order{0, 1, 2, 3, 4};
            // Sorting indices lets vertices and residuals be reordered together. Afterwards x[0]
            // is the worst vertex and x[4] the best, which the steps below rely on.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return fx[a] > fx[b]; });
            std::array<V, 5> xs;
            std::array<double, 5> fs;
            for (int i = 0; i < 5; ++i) {
                xs[i] = x[order[i]];
                fs[i] = fx[order[i]];
            }
            x = xs;
            fx = fs;
            // Centroid of all but the first, weighted by residual.
            V c{0, 0, 0, 0};
            double w = 0;
            for (int i = 1; i < 5; ++i) {
                // A larger residual pulls harder: for residuals 4, 3, 2 and 1 the weights are 0.4,
                // 0.3, 0.2 and 0.1.
                w += fx[i];
                for (int a = 0; a < 4; ++a) c[a] += fx[i] * x[i][a];
            }
            // The weights sum to 0 when all four vertices have residual 0, as positions that do
            // not convert do. Dividing would give NaN, so this start is given up.
            if (!(w != 0) || !std::isfinite(w)) {
                abandoned = true;
                break;
            }
            for (double& v : c) v /= w;
            V xr;
            // Mirrors the worst vertex through the centroid: with c = 10 and the worst at 7 it
            // lands on 13. If that beats the worst, the expansion below tries twice the distance,
            // 16, and the better of the two replaces x[0].
            for (int a = 0; a < 4; ++a) xr[a] = c[a] + 1.0 * (c[a] - x[0][a]);
            bound(xr);
            const double fr = f(xr);
            if (fr < fx[0]) {
                V xe;
                for (int a = 0; a < 4; ++a) xe[a] = c[a] + 2.0 * (xr[a] - c[a]);
                bound(xe);
                const double fe = f(xe);
                if (fe < fr) {
                    x[0] = xe;
                    fx[0] = fe;
                } else {
                    x[0] = xr;
                    fx[0] = fr;
                }
            } else {
                // The reflection did not help, so the four other vertices move halfway to the best
                // one: with x[4] at 10, a 14 becomes 12. x[4] and its residual stay valid, and
                // midpoints of altitudes in range need no bounding.
                for (int i = 0; i < 4; ++i) {
                    for (int a = 0; a < 4; ++a) x[i][a] = x[4][a] + 0.5 * (x[i][a] - x[4][a]);
                    fx[i] = f(x[i]);
                }
            }
        }
        if (abandoned) continue;
        // The answer of a start is the mean of its five vertices, evaluated afresh, and not the
        // best vertex. A simplex that used up its iterations without converging is treated the
        // same way.
        V m{0, 0, 0, 0};
        for (const V& v : x)
            for (int a = 0; a < 4; ++a) m[a] += v[a] / 5.0;
        // A mean outside the ellipsoid's coordinates has no residual to compare.
        double xyz[3];
        // The conversion is done only for its verdict: f would return 0 for a position that does
        // not convert, and that would beat every real point. The negated range test also drops a
        // NaN altitude.
        if (!(m[2] >= kAltitudeLow && m[2] <= kAltitudeHigh) || !GeodeticToEcef(m[0], m[1], m[2], xyz)) continue;
        const double r = f(m);
        if (std::isfinite(r) && r < bestResidual) {
            bestResidual = r;
            best = {m[0], m[1], m[2], m[3], r};
            found = true;
        }
    }
    if (found) {
        debug("SIMPLEX OPTIMAL POINT");
        debug("%6.2f N    %6.2f E    %6.0f A    %s T    %6.3f R\n", best.latitude, best.longitude, best.altitude,
              qPrintable(timeText(best.t0)), best.residual);
    }
    return found;
}

// Mean over the stations of a magnitude computed from distance, peak motion and period; 0 when the
// point does not convert or no station does.
float CFindHypo::magnitude(const HypoPoint& p, const std::vector<Ssm_str_EventStation>& stations) const {
    double hypo[3];
    if (!GeodeticToEcef(p.latitude, p.longitude, p.altitude, hypo)) return 0;
    double m = 0;
    int k = 0;
    for (const auto& e : stations) {
        double st[3];
        // A station whose position does not convert has no distance: left out of the mean.
        if (!GeodeticToEcef(e.latitude, e.longitude, e.altitude, st)) continue;
        const double d = distance(st, hypo) / 1000.0;
        const double t = e.mainPeriodZ > 0 ? double(e.mainPeriodZ) : 1.0;
        // The distance enters as degrees of arc: at 111.135 km its logarithm is 0 and the magn_A
        // term vanishes.
        double mi = double(e.magn_A) * std::log10(d / kKmPerDegree) + std::log10(double(e.peakMotionA) * 1000.0 / t) +
                    double(e.magn_B) + double(e.magn_C);
        // With the other terms finite, a peak motion of 0 gives minus infinity, clamped to 0, and
        // a negative one gives NaN, also made 0. Such a station still counts in the mean and
        // lowers it.
        mi = std::isnan(mi) ? 0.0 : std::clamp(mi, 0.0, 9.0);
        // Running mean: 5 followed by 7 gives (1 * 5 + 7) / 2 = 6.
        m = (k * m + mi) / (k + 1);
        ++k;
    }
    return float(m);
}

} // namespace kuv::algorithm::dsp::seismo
