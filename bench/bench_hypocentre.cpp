// The hypocentre finder's two searches side by side: the SURPLUS grid (with its
// leave-one-out runs when the residual stays above 5 km) and the SIMPLEX search,
// for 3, 5 and 10 stations on rings of 50, 200 and 500 km around a synthetic
// source 12.3 km deep (straight-line WGS84 distances at 6.8 km/s, each station's
// exact distance as its estimate). Prints per case the best time of each search,
// the grid size, the ratio SURPLUS / SIMPLEX and how far each landed from the
// source; then the same grid (the all-stations run) done by numpy on whole arrays,
// run by /usr/bin/python3 when numpy is there, with the ratio numpy / ours.
#include "bench_timing.h"

#include <FindHypo.h>
#include <KuvTools.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <cstring>
#include <string>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

namespace {

// Builds synthetic station sets around a known source, lets CFindHypo locate the source by two
// methods, and prints time and miss distance for both. ring makes each case, with arrival times
// and distances that agree with the source, so a miss comes from the search and not from the data.
// The cases and the grid timings are collected in the same order, and numpyGrid hands the cases to
// a Python script through a text file. Its results come back keyed by case index, which main
// matches by walking the same loops again.
constexpr double kPi = 3.14159265358979323846;
// In days, like the structure times; travel times in seconds are divided by 86400 before being
// added.
constexpr double kOrigin = 46000.25;
// Degrees and metres, with the altitude negative because the source lies below the surface.
constexpr double kLat = 55.537, kLon = 37.462, kAlt = -12300;

// Converts both points to Earth-centred coordinates in metres and returns the straight chord in
// kilometres, not a distance along the surface. A failed conversion gives NAN, which then shows up
// in the printed table.
double km(double la1, double lo1, double h1, double la2, double lo2, double h2) {
    double a[3], b[3];
    if (!GeodeticToEcef(la1, lo1, h1, a) || !GeodeticToEcef(la2, lo2, h2, b)) return NAN;
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}

std::vector<Ssm_str_EventStation> ring(int n, double ringKm) {
    std::vector<Ssm_str_EventStation> v;
    for (int i = 0; i < n; ++i) {
        // The 0.3 turns the ring off due north: three stations stand at 36, 156 and 276 degrees.
        // The radius cycles through 1, 1.15 and 1.3 times ringKm, so a 50 km ring has stations at
        // 50, 57.5 and 65 km and is not a perfect circle.
        const double az = 2 * kPi * (i + 0.3) / n, r = ringKm * (1.0 + 0.15 * (i % 3));
        Ssm_str_EventStation e;
        // Fields not assigned below stay zero, and the name and header start from a known state.
        std::memset(static_cast<void*>(&e), 0, sizeof e);
        ktOpenStructure(&e.header, kTypeEventStation, sizeof e);
        std::snprintf(e.shortName, sizeof e.shortName, "ST%d", i + 1);
        e.latitude = kLat + r / 111.135 * std::cos(az);
        // A degree of longitude shrinks with the cosine of the latitude, here to about 63 km, so
        // the offset is divided by it to keep the ring round on the ground.
        e.longitude = kLon + r / (111.135 * std::cos(kLat * kPi / 180)) * std::sin(az);
        e.altitude = 100 + 20.0 * i;
        e.velocityP = 6.8f;
        const double d = km(e.latitude, e.longitude, e.altitude, kLat, kLon, kAlt);
        e.distance = float(d);
        e.peakMotionA = 0.5f;
        e.mainPeriodZ = 0.5f;
        e.magn_A = 2;
        e.magn_B = 2.3f;
        // Uses the velocity as stored in float, so that time, distance and velocity of a station
        // agree with each other. For d = 68 km the wave takes 10 s, which is added as about
        // 0.000116 days.
        ktSetStructureTimeUTC(&e.header, kOrigin + d / double(e.velocityP) / 86400.0);
        ktCloseStructure(&e.header);
        v.push_back(e);
    }
    return v;
}

// NAN marks a search that reported no solution, so it cannot be mistaken for a perfect hit of 0
// km.
double missKm(const CFindHypo::Solution& s) {
    return s.ok ? km(s.point.latitude, s.point.longitude, s.point.altitude, kLat, kLon, kAlt) : NAN;
}

// The grid of the all-stations run in numpy, timed there (best of 3); ms per case, or empty.
const char* const kNumpyGrid = R"(import sys, time
try:
    import numpy as np
except ImportError as e:
    print('missing:', e); sys.exit(3)
A, E2, KPD = 6378137.0, 0.0066943799901413165, 111.135
def ecef(lat, lon, h):
    phi, lam = np.radians(lat), np.radians(lon)
    n = A / np.sqrt(1.0 - E2 * np.sin(phi) ** 2)
    return ((n + h) * np.cos(phi) * np.cos(lam), (n + h) * np.cos(phi) * np.sin(lam), ((1.0 - E2) * n + h) * np.sin(phi))
cases = {}
for line in open(sys.argv[1]):
    c, lat, lon, alt, dist, v, t = line.split()
    cases.setdefault(int(c), []).append(tuple(float(x) for x in (lat, lon, alt, dist, v, t)))
def run(st):
    lo = hi = None
    for (lat, lon, alt, dist, v, t) in st:
        hp = 1.5 * (dist if dist > 0 else 50.0) / KPD
        hl = hp / np.cos(np.radians(lat))
        slo, shi = [lat - hp, lon - hl, -5e4], [lat + hp, lon + hl, -1e3]
        if lo is None:
            lo, hi, h0 = slo[:], shi[:], (hp, hl); continue
        for a in range(3):
            if not (slo[a] <= hi[a] and shi[a] >= lo[a]): break
            lo[a], hi[a] = max(lo[a], slo[a]), min(hi[a], shi[a])
    tw = [t - s[3] / s[4] for s in st for t in [s[5]]]
    tlo, thi = min(tw) - 0.14, max(tw) + 0.14
    la = lo[0] + np.arange(1 + int(2 * h0[0] / 0.1)) * 0.1
    lo_ = lo[1] + np.arange(1 + int(2 * h0[1] / 0.1)) * 0.1
    al = lo[2] + np.arange(50) * 1000.0
    LA, LO, AL = np.meshgrid(la, lo_, al, indexing='ij')
    P = ecef(LA, LO, AL)
    d = [np.sqrt(sum((P[k] - S[k]) ** 2 for k in range(3))) for s in st for S in [ecef(s[0], s[1], s[2])]]
    t0 = sum(s[5] - di / s[4] / 1000.0 for s, di in zip(st, d)) / len(st)
    r = np.sqrt(sum((di / 1000.0 - (s[5] - t0) * s[4]) ** 2 for s, di in zip(st, d)) / len(st))
    r = np.where((r > 0) & (t0 >= tlo) & (t0 <= thi), r, np.inf)
    return np.unravel_index(np.argmin(r), r.shape)
for c in sorted(cases):
    best = 1e30
    for _ in range(3):
        t = time.perf_counter(); run(cases[c]); best = min(best, (time.perf_counter() - t) * 1000.0)
    print('case %d ms: %.6f' % (c, best))
)";

// Returns milliseconds by index into cases. An empty map means there is nothing to compare, and
// main then leaves out the second table.
std::map<int, double> numpyGrid(const std::vector<std::vector<Ssm_str_EventStation>>& cases) {
    std::map<int, double> out;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("numpy grid: not run (no %s)\n", qPrintable(python));
        return out;
    }
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("stations.txt"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return out;
    for (std::size_t c = 0; c < cases.size(); ++c)
        for (const auto& e : cases[c]) {
            double t = 0;
            ktGetStructureTimeUTC(&e.header, &t);
            // Times as seconds after the origin (numpy's doubles would lose them in days).
            char line[200];
            // One line per station, led by its case index, in the column order the script unpacks.
            // Nine significant digits are enough to restore a float exactly.
            std::snprintf(line, sizeof line, "%zu %.12f %.12f %.3f %.9g %.9g %.9f\n", c, e.latitude, e.longitude,
                          e.altitude, double(e.distance), double(e.velocityP), (t - kOrigin) * 86400.0);
            f.write(line);
        }
    // Flushes the buffered lines to disk before the child process opens the file by name.
    f.close();
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kNumpyGrid), file});
    // Also covers a process that could not start or ran past five minutes. The script exits with 3
    // when numpy cannot be imported and prints the reason on standard output, so both streams go
    // into the message.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("numpy grid: not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return out;
    }
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // A line such as "case 4 ms: 12.5" becomes out[4] = 12.5; other output is ignored.
    auto it = QRegularExpression(QStringLiteral("case (\\d+) ms: ([0-9.e+-]+)")).globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out[m.captured(1).toInt()] = m.captured(2).toDouble();
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::vector<Ssm_str_EventStation>> cases;
    std::vector<double> oursGridMs;
    std::printf("Hypocentre searches, source %.3f N %.3f E %.1f km deep; best of runs\n", kLat, kLon, -kAlt / 1000);
    std::printf("%8s %7s | %12s %12s %9s | %12s %9s | %8s\n", "stations", "ring km", "SURPLUS ms", "grid points",
                "miss km", "SIMPLEX ms", "miss km", "ratio");
    // The nesting order defines the case index: 5 stations at 200 km is case 4. The second table
    // below repeats these loops and must keep the same order and values.
    for (int n : {3, 5, 10})
        for (double ringKm : {50.0, 200.0, 500.0}) {
            const auto st = ring(n, ringKm);
            CFindHypo f;
            CFindHypo::Solution a, b;
            // Grids grow quickly with the ring: in the script the latitude axis goes from 14 nodes
            // at 50 km to about 135 at 500 km, and longitude grows too. The 500 km cases therefore
            // run once and the others three times.
            const int runs = ringKm > 300 ? 1 : 3;
            // Each run overwrites the captured solution, so the table pairs the best time with the
            // result of the last run.
            const double msA = kuv::bench::bestMs([&] { a = f.RunSurplus(st); }, runs);
            cases.push_back(st);
            oursGridMs.push_back(msA);
            const double msB = kuv::bench::bestMs([&] { b = f.RunSimplex(st); }, 5);
            std::printf("%8d %7.0f | %12.2f %12lld %9.2f | %12.3f %9.2f | %7.0fx\n", n, ringKm, msA, a.gridPoints,
                        missKm(a), msB, missKm(b), msA / msB);
        }
    std::printf("ratio: SURPLUS time / SIMPLEX time of the same case in this run\n");
    const auto peer = numpyGrid(cases);
    if (!peer.empty()) {
        std::printf("\nThe all-stations grid (no leave-one-out ran above): ours against numpy on whole arrays\n");
        std::printf("%8s %7s | %10s %10s | %8s\n", "stations", "ring km", "ours ms", "numpy ms", "numpy/ours");
        int c = 0;
        for (int n : {3, 5, 10})
            for (double ringKm : {50.0, 200.0, 500.0}) {
                const auto it = peer.find(c);
                // A case the script did not report is left out, but c still advances so that later
                // cases keep their own timings.
                if (it != peer.end())
                    std::printf("%8d %7.0f | %10.2f %10.2f | %7.2fx\n", n, ringKm, oursGridMs[std::size_t(c)], it->second,
                                it->second / oursGridMs[std::size_t(c)]);
                ++c;
            }
    }
    return 0;
}
