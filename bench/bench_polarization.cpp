// The polarization measure over a 30000-sample three-component event with a
// window of 200 (one value per window position, as the event calculation runs
// it): PolarizationEigenvalue with its per-call arrays, the same with arrays
// kept between calls (CPolarizationEigen), and numpy: the window covariances
// from cumulative sums and one batched numpy.linalg.eigvalsh, run by
// /usr/bin/python3 when numpy is there. Prints windows per second and ratios.
#include "bench_timing.h"

#include <PhaseHelpers.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace kuv;

namespace {

constexpr int kSamples = 30000, kWindow = 200, kRuns = 5;
// One window per start position that fits: 30000 - 200 + 1 = 29801.
constexpr int kWindows = kSamples - kWindow + 1;

// Returns numpy's best time in milliseconds, or 0 if it did not run. largestDiff is written only
// when the result file could be opened, so the caller sets it beforehand.
double numpyMs(const QString& file, double* largestDiff, const std::vector<float>& ours) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("  numpy eigvalsh:          not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // The sums start with a zero, so the sum over a window is the difference of two entries W
    // apart. The covariance is the mean product less the product of the means, and column 0 is the
    // smallest eigenvalue because eigvalsh sorts upwards. Doubles limit the rounding error of
    // subtracting long running sums. Qt fills %1 and %2, and leaves %r alone since no digit
    // follows the percent sign.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32).reshape(3, -1).astype(np.float64)\n"
        "W = %1\n"
        "def run():\n"
        "    c1 = np.concatenate([np.zeros((3, 1)), np.cumsum(x, axis=1)], axis=1)\n"
        "    m = (c1[:, W:] - c1[:, :-W]) / W\n"
        "    cov = np.empty((m.shape[1], 3, 3))\n"
        "    for i in range(3):\n"
        "        for j in range(i, 3):\n"
        "            c = np.concatenate([[0.0], np.cumsum(x[i] * x[j])])\n"
        "            v = (c[W:] - c[:-W]) / W - m[i] * m[j]\n"
        "            cov[:, i, j] = v; cov[:, j, i] = v\n"
        "    return np.linalg.eigvalsh(cov)[:, 0]\n"
        "best = 1e30\n"
        "for _ in range(%2):\n"
        "    t0 = time.perf_counter(); e = run(); best = min(best, time.perf_counter() - t0)\n"
        "e.astype(np.float32).tofile(sys.argv[2])\n"
        "print('ms: %r' % (best * 1e3))\n")
                               .arg(kWindow)
                               .arg(kRuns);
    // Lies beside the input, so the temporary folder removes it too.
    const QString result = file + QStringLiteral(".eig");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file, result});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("  numpy eigvalsh:          not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    QFile r(result);
    if (r.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = r.readAll();
        const auto* e = reinterpret_cast<const float*>(bytes.constData());
        const int count = int(bytes.size() / qsizetype(sizeof(float)));
        double d = 0, peak = 0;
        // Windows where our value is not above zero are left out of both the difference and the
        // peak. A largest difference of 0.002 with a peak of 4 gives 0.0005.
        for (int i = 0; i < count && i < kWindows; ++i)
            if (ours[std::size_t(i)] > 0) {
                d = std::max(d, double(std::fabs(e[i] - ours[std::size_t(i)])));
                peak = std::max(peak, double(std::fabs(e[i])));
            }
        *largestDiff = peak > 0 ? d / peak : 0;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<float> x(kSamples), y(kSamples), z(kSamples);
    std::uint64_t s = 7;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Sixteen bits of the state, shifted to be centred on zero, give values from -8 to just
        // under 8.
        return float(int((s >> 33) & 0xFFFF) - 32768) / 4096.0f;
    };
    for (int i = 0; i < kSamples; ++i) {
        // Declarators in one declaration are initialized from left to right, so the three draws
        // have a fixed order.
        const float a = next(), b = next(), c = next();
        x[std::size_t(i)] = a;
        y[std::size_t(i)] = 0.6f * a + 0.3f * b;
        // The shared a and b correlate the components. Only c keeps z from being a mix of x and y;
        // without it the smallest eigenvalue would be zero but for rounding.
        z[std::size_t(i)] = 0.2f * a - 0.4f * b + 0.2f * c;
    }
    std::printf("Polarization eigenvalue: %d samples, window %d, %d windows\n", kSamples, kWindow, kWindows);
    std::vector<float> out(kWindows), out2(kWindows);
    const double perCall = bench::bestMs(
        [&] {
            // The window moves by one sample each time; the last starts at 29800 and ends on the
            // last sample, 29999.
            for (int i = 0; i < kWindows; ++i)
                PolarizationEigenvalue(x.data() + i, y.data() + i, z.data() + i, kWindow, &out[std::size_t(i)]);
        },
        kRuns);
    // Declared outside the timed code, so one object serves all windows and all runs.
    CPolarizationEigen reused;
    const double kept = bench::bestMs(
        [&] {
            for (int i = 0; i < kWindows; ++i)
                reused.Compute(x.data() + i, y.data() + i, z.data() + i, kWindow, &out2[std::size_t(i)]);
        },
        kRuns);
    // 29,801 windows in 100 ms are about 298,000 per second.
    auto rate = [](double ms) { return kWindows / (ms / 1000.0); };
    std::printf("  ours, arrays per call:    %.3f ms, %.3g windows/s\n", perCall, rate(perCall));
    std::printf("  ours, arrays kept:        %.3f ms, %.3g windows/s\n", kept, rate(kept));
    std::printf("  ratio per call / kept:    %.2fx\n", perCall / kept);

    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("xyz.f32"));
    QFile f(file);
    bool written = f.open(QIODevice::WriteOnly);
    // The components are written one after another, which is the layout that the script's
    // reshape(3, -1) turns into three rows. After a failed write the && skips the rest.
    for (const auto* v : {&x, &y, &z}) {
        const qint64 bytes = qint64(v->size() * sizeof(float));
        written = written && f.write(reinterpret_cast<const char*>(v->data()), bytes) == bytes;
    }
    // Closing flushes the buffered samples before the other process opens the file.
    f.close();
    double diff = 0;
    if (written) {
        // The comparison uses the results of the variant with arrays per call, while the time
        // ratio uses the other variant.
        if (const double peer = numpyMs(file, &diff, out); peer > 0) {
            std::printf("  numpy cumsum covariances + batched eigvalsh: %.3f ms, %.3g windows/s\n", peer, rate(peer));
            std::printf("  ratio numpy / ours kept:  %.2fx\n", peer / kept);
            std::printf("  largest difference from numpy, relative to its peak: %.2g\n", diff);
        }
    }
    // The exit code tells whether both variants gave exactly the same value for the first window;
    // numpy's result or absence does not affect it.
    return out[0] == out2[0] ? 0 : 1;
}
