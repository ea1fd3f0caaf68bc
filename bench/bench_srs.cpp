// The shock response spectrum of a 100,000-sample signal over the default
// series (10 to 5000 Hz, 16 a octave: 135 oscillators at 25000 Hz, damping
// 0.05), as the component computes it, against a plain loop that stores each
// response and scans it afterwards, and against scipy.signal.lfilter called
// once per frequency with the same coefficients (run by /usr/bin/python3 when
// numpy and scipy are there). Prints each time (best of several runs), the
// ratios and the largest relative difference of the spectra.
#include "bench_timing.h"

#include <Srs.h>

#include <kuv/protocol.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv;

namespace {

constexpr int kCount = 100000;
constexpr int kRuns = 5;
constexpr double kRate = 25000, kFirst = 10, kLast = 5000, kDamping = 0.05;
// Both ends of the octave are counted, so the step is 2^(1/15). The script's loop takes 15 points
// from each of 10, 20, ... 2560, which makes 9 * 15 = 135, the last near 4889 Hz; 5120 is past
// kLast.
constexpr int kPerOctave = 16;

// Each response stored whole, then its extremes.
void plainLoop(const std::vector<double>& x, const std::vector<double>& freqs, std::vector<double>& y,
               std::vector<double>& out) {
    // The caller sizes y to at least x.size() and out to at least freqs.size(). x needs two
    // samples or more, since y[1] is set outside the loop.
    const std::size_t n = x.size();
    for (std::size_t k = 0; k < freqs.size(); ++k) {
        const srs::Coefficients c = srs::CoefficientsOf(freqs[k], kDamping, kRate);
        // The first two outputs are the general step with everything before the signal taken as
        // zero, so the terms that would reach back before index 0 are left out.
        y[0] = x[0] * c.b0;
        y[1] = ((x[1] * c.b0 + c.b1 * x[0]) + 2 * y[0]) - c.a1 * y[0];
        // Equal to b0 x[i] + b1 x[i-1] + b2 x[i-2] + (2 - a1) y[i-1] - (1 + a2) y[i-2]. At low
        // frequencies a1 and a2 are tiny, a1 about 0.00026 at 10 Hz, so they are kept apart from
        // the 2 and the 1; another order of additions rounds differently and can change the
        // printed difference.
        for (std::size_t i = 2; i < n; ++i)
            y[i] = ((((c.b1 * x[i - 1] + c.b0 * x[i]) + c.b2 * x[i - 2]) + y[i - 1]) + (y[i - 1] - y[i - 2])) -
                   c.a1 * y[i - 1] - c.a2 * y[i - 2];
        // Started from y[0], so the first sample counts too; extremes of -1.5 and 1.2 give 1.5.
        double lo = y[0], hi = y[0];
        for (std::size_t i = 1; i < n; ++i) {
            lo = std::min(lo, y[i]);
            hi = std::max(hi, y[i]);
        }
        out[k] = std::max(std::fabs(lo), std::fabs(hi));
    }
}

// b is the reference: 1.01 against 1.00 gives 0.01. Only the common length is compared, and the
// floor of 1e-300 keeps a zero in b from becoming a division by zero.
double maxRelative(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]) / std::max(1e-300, std::fabs(b[i])));
    return worst;
}

// scipy's best time in ms, its spectrum in *spectrum; 0 when it could not run (reason printed).
double scipyMs(const QString& dataFile, const QString& outFile, std::vector<double>* spectrum, std::size_t m) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("  scipy.signal.lfilter per frequency: not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // The arg calls fill %1 to %6 in order, so the script works with the constants above; %r has
    // no digit and is left for Python. A failed import exits with 3, which is reported below as
    // not run.
    const QString script = QStringLiteral(
        "import sys, time, math\n"
        "try:\n"
        "    import numpy as np\n"
        "    from scipy import signal\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float64)\n"
        "fs, f1, fl, N, xi = %1, %2, %3, %4, %5\n"
        "freqs = []\n"
        "m = 2.718281828459045 ** (math.log(2.0) / (N - 1))\n"
        "f = f1\n"
        "while f < fl:\n"
        "    freqs.append(f); g = f\n"
        "    for _ in range(N - 2): g *= m; freqs.append(g)\n"
        "    f *= 2\n"
        "def srs():\n"
        "    out = np.empty(len(freqs))\n"
        "    for k, fn in enumerate(freqs):\n"
        "        w = 6.28318530718 * fn; T = 1 / fs; h = (w * T) ** 2\n"
        "        a1 = (1 - 2 * xi * xi) * h + 2 * xi * w * T\n"
        "        a2 = 2 * xi * xi * h - 2 * xi * w * T\n"
        "        b0 = (0.16666666666666666 - xi * 0.6666666666666666 * xi) * h + w * xi * T\n"
        "        b1 = (1 - xi * xi) * (h * 0.6666666666666666)\n"
        "        b2 = (xi * 1.3333333333333333 * xi + 0.16666666666666666) * h - w * xi * T\n"
        "        y = signal.lfilter([b0, b1, b2], [1.0, -(2 - a1), 1 + a2], x)\n"
        "        out[k] = max(abs(y.min()), abs(y.max()))\n"
        "    return out\n"
        "best = 1e30\n"
        "for _ in range(%6):\n"
        "    t0 = time.perf_counter(); s = srs(); best = min(best, time.perf_counter() - t0)\n"
        "s.tofile(sys.argv[2])\n"
        "print('ms: %r' % (best * 1e3))\n")
                               .arg(kRate)
                               .arg(kFirst)
                               .arg(kLast)
                               .arg(kPerOctave)
                               .arg(kDamping)
                               .arg(kRuns);
    QProcess p;
    // No shell is involved, so the script's quotes and newlines pass unchanged. With -c,
    // sys.argv[1] is dataFile and sys.argv[2] is outFile.
    p.start(python, {QStringLiteral("-c"), script, dataFile, outFile});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("  scipy.signal.lfilter per frequency: not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    QFile f(outFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // The result has exactly m values: a short file leaves zeros at the end and a longer one
        // is cut, so the copy never runs past the vector.
        spectrum->assign(m, 0.0);
        std::memcpy(spectrum->data(), bytes.constData(), std::min<std::size_t>(bytes.size(), m * sizeof(double)));
    }
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<double> x(kCount);
    for (int i = 0; i < kCount; ++i) {
        // At 25000 Hz the shock covers samples 0 to 49 and peaks at 25. The noise is a fixed
        // formula, so repeated runs work on the same data.
        const double t = i / kRate;
        // A half-sine shock of 2 ms on a little broadband noise.
        x[std::size_t(i)] = (t < 0.002 ? std::sin(M_PI * t / 0.002) : 0.0) + 0.01 * std::sin(1.7 * i) * std::cos(0.31 * i);
    }
    const std::vector<double> freqs = srs::FrequencySeries(kPerOctave, kFirst, kLast, std::size_t(KUV_MAX_ARRAY));
    std::printf("Shock response spectrum, %d samples, %zu frequencies\n", kCount, freqs.size());

    // plain and y get their size here because plainLoop only indexes them, which also keeps their
    // allocation out of its time; ours is handed over empty.
    std::vector<double> ours, plain(freqs.size()), y(x.size());
    const double oursMs = bench::bestMs([&] { srs::Spectrum(x, freqs, kDamping, kRate, &ours); }, kRuns);
    const double plainMs = bench::bestMs([&] { plainLoop(x, freqs, y, plain); }, kRuns);
    std::printf("  component (Srs.h):                  %9.2f ms\n", oursMs);
    std::printf("  plain loop, stored responses:       %9.2f ms   ratio %.2f, largest difference %.2g\n", plainMs,
                oursMs / plainMs, maxRelative(ours, plain));

    QTemporaryDir work;
    const QString dataFile = work.filePath(QStringLiteral("x.f64"));
    QFile data(dataFile);
    if (data.open(QIODevice::WriteOnly)) {
        data.write(reinterpret_cast<const char*>(x.data()), qint64(x.size() * sizeof(double)));
        // Closed before Python starts, so that the 800,000 bytes have left Qt's write buffer when
        // the script opens the file.
        data.close();
    }
    std::vector<double> scipy;
    const double scipyTime = scipyMs(dataFile, work.filePath(QStringLiteral("s.f64")), &scipy, freqs.size());
    if (scipyTime > 0)
        std::printf("  scipy.signal.lfilter per frequency: %9.2f ms   ratio %.2f, largest difference %.2g\n", scipyTime,
                    oursMs / scipyTime, maxRelative(ours, scipy));
    return 0;
}
