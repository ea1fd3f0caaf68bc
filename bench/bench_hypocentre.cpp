// The hypocentre finder's two searches side by side: the SURPLUS grid (with its
// leave-one-out runs when the residual stays above 5 km) and the SIMPLEX search,
// for 3, 5 and 10 stations on rings of 50, 200 and 500 km around a synthetic
// source 12.3 km deep (straight-line WGS84 distances at 6.8 km/s, each station's
// exact distance as its estimate). Prints per case the best time of each search,
// the grid size, the ratio SURPLUS / SIMPLEX and how far each landed from the source.
#include "bench_timing.h"

#include <FindHypo.h>
#include <KuvTools.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOrigin = 46000.25;
constexpr double kLat = 55.537, kLon = 37.462, kAlt = -12300;

double km(double la1, double lo1, double h1, double la2, double lo2, double h2) {
    double a[3], b[3];
    if (!GeodeticToEcef(la1, lo1, h1, a) || !GeodeticToEcef(la2, lo2, h2, b)) return NAN;
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}

std::vector<Ssm_str_EventStation> ring(int n, double ringKm) {
    std::vector<Ssm_str_EventStation> v;
    for (int i = 0; i < n; ++i) {
        const double az = 2 * kPi * (i + 0.3) / n, r = ringKm * (1.0 + 0.15 * (i % 3));
        Ssm_str_EventStation e;
        std::memset(static_cast<void*>(&e), 0, sizeof e);
        ktOpenStructure(&e.header, kTypeEventStation, sizeof e);
        std::snprintf(e.shortName, sizeof e.shortName, "ST%d", i + 1);
        e.latitude = kLat + r / 111.135 * std::cos(az);
        e.longitude = kLon + r / (111.135 * std::cos(kLat * kPi / 180)) * std::sin(az);
        e.altitude = 100 + 20.0 * i;
        e.velocityP = 6.8f;
        const double d = km(e.latitude, e.longitude, e.altitude, kLat, kLon, kAlt);
        e.distance = float(d);
        e.peakMotionA = 0.5f;
        e.mainPeriodZ = 0.5f;
        e.magn_A = 2;
        e.magn_B = 2.3f;
        ktSetStructureTimeUTC(&e.header, kOrigin + d / double(e.velocityP) / 86400.0);
        ktCloseStructure(&e.header);
        v.push_back(e);
    }
    return v;
}

double missKm(const CFindHypo::Solution& s) {
    return s.ok ? km(s.point.latitude, s.point.longitude, s.point.altitude, kLat, kLon, kAlt) : NAN;
}

} // namespace

int main() {
    std::printf("Hypocentre searches, source %.3f N %.3f E %.1f km deep; best of runs\n", kLat, kLon, -kAlt / 1000);
    std::printf("%8s %7s | %12s %12s %9s | %12s %9s | %8s\n", "stations", "ring km", "SURPLUS ms", "grid points",
                "miss km", "SIMPLEX ms", "miss km", "ratio");
    for (int n : {3, 5, 10})
        for (double ringKm : {50.0, 200.0, 500.0}) {
            const auto st = ring(n, ringKm);
            CFindHypo f;
            CFindHypo::Solution a, b;
            const int runs = ringKm > 300 ? 1 : 3;
            const double msA = kuv::bench::bestMs([&] { a = f.RunSurplus(st); }, runs);
            const double msB = kuv::bench::bestMs([&] { b = f.RunSimplex(st); }, 5);
            std::printf("%8d %7.0f | %12.2f %12lld %9.2f | %12.3f %9.2f | %7.0fx\n", n, ringKm, msA, a.gridPoints,
                        missKm(a), msB, missKm(b), msA / msB);
        }
    std::printf("ratio: SURPLUS time / SIMPLEX time of the same case in this run\n");
    return 0;
}
