// The fixed IIR filters of the imbalance meter (second difference, type 3, and
// trapezoidal integration, type 4, at 25000 Hz) over 1,000,000 floats, against
// a plain direct-form loop with the same float taps and against
// scipy.signal.lfilter with the same taps on the same data, run by
// /usr/bin/python3 when numpy and scipy are there.
// Prints each time (best of several runs) and the ratios (aims: ours within
// 1.5x of the direct-form loop, at least as fast as lfilter).
#include "bench_timing.h"

#include <IirFiltr.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kuv;

namespace {

// Compares CIirFiltrSimple with a hand-written recursion and with scipy on one shared signal, once
// per filter type. The taps always come from the filter object under test, so the three
// implementations compute the same transfer function and differ only in code and rounding. A
// double-precision run of the same recursion serves as the yardstick for the error figures. Data
// and taps reach the Python process as raw float32 files in a temporary folder, and a missing
// interpreter or package only drops that part of the output.
constexpr int kCount = 1000000;
// Also inserted into the Python script, so each contender gets the same number of attempts.
constexpr int kRuns = 15;

// Direct form I of order 1 or 2 with taps B0..BN, A0..AN, in float.
void directForm(const float* t, int order, const float* x, float* y, int n) {
    // The tap layout depends on the order: here it is B0, B1, A0, A1, so A0 sits at index 2, while
    // for order 2 it sits at index 3. Dividing by A0 once up front keeps the division out of the
    // loop.
    if (order == 1) {
        const float b0 = t[0] / t[2], b1 = t[1] / t[2], a1 = t[3] / t[2];
        float x1 = 0, y1 = 0;
        for (int i = 0; i < n; ++i) {
            const float v = b0 * x[i] + b1 * x1 - a1 * y1;
            x1 = x[i];
            y1 = v;
            y[i] = v;
        }
        return;
    }
    const float b0 = t[0] / t[3], b1 = t[1] / t[3], b2 = t[2] / t[3], a1 = t[4] / t[3], a2 = t[5] / t[3];
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        // The feedback taps are subtracted because they stand on the output side of the difference
        // equation. The delayed values start at zero on each call, so a call never depends on an
        // earlier one.
        const float v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = v;
    }
}

// The same recursion in double, for the error figures.
std::vector<double> reference(const float* t, int order, const std::vector<float>& x) {
    // Splits the taps by order: for order 2, b takes t[0] to t[2] and a takes t[3] to t[5].
    std::vector<double> b(t, t + order + 1), a(t + order + 1, t + 2 * order + 2), xs(std::size_t(order) + 1, 0.0),
        ys(std::size_t(order) + 1, 0.0), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (int k = order; k > 0; --k) xs[std::size_t(k)] = xs[std::size_t(k) - 1];
        xs[0] = x[i];
        double v = 0;
        for (int k = 0; k <= order; ++k) v += b[std::size_t(k)] * xs[std::size_t(k)];
        // ys is shifted only after the output is known, so ys[0] still holds the previous output
        // here, whereas xs[0] is already the current input. That is why the two sums index
        // differently.
        for (int k = 1; k <= order; ++k) v -= a[std::size_t(k)] * ys[std::size_t(k) - 1];
        // Dividing the finished sum in double avoids the rounding that the float loop takes on
        // when it normalises its taps.
        v /= a[0];
        for (int k = order; k > 0; --k) ys[std::size_t(k)] = ys[std::size_t(k) - 1];
        ys[0] = v;
        y[i] = v;
    }
    return y;
}

// Largest difference from the reference, relative to the reference's peak.
double relError(const std::vector<float>& got, const std::vector<double>& ref) {
    // The tiny starting peak keeps an all-zero reference from causing a division by zero. An error
    // of 0.002 against a peak of 4 gives 0.0005.
    double err = 0, peak = 1e-300;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        err = std::max(err, std::fabs(got[i] - ref[i]));
        peak = std::max(peak, std::fabs(ref[i]));
    }
    return err / peak;
}

// A short write counts as a failure. The file is closed when f goes out of scope, so the data is
// on disk before a child process reads it.
bool writeFloats(const QString& path, const float* v, std::size_t n) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(v), qint64(n * sizeof(float))) == qint64(n * sizeof(float));
}

// scipy.signal.lfilter's best time in ms on the data and taps of the files, or 0 (reason printed).
double lfilterMs(const QString& dataFile, const QString& tapsFile, int order) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("  scipy.signal.lfilter:     not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // The script cuts the taps at n + 1 into b and a, the same layout as above, and loads
    // everything as float32 so that scipy works in single precision too. arg() fills in only %1
    // and leaves Python's %r alone.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "    from scipy import signal\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32)\n"
        "t = np.fromfile(sys.argv[2], dtype=np.float32)\n"
        "n = int(sys.argv[3])\n"
        "b, a = t[:n + 1], t[n + 1:2 * n + 2]\n"
        "best = 1e30\n"
        "for _ in range(%1):\n"
        "    t0 = time.perf_counter(); y = signal.lfilter(b, a, x); best = min(best, time.perf_counter() - t0)\n"
        "print('dtype', y.dtype, 'ms: %r' % (best * 1e3))\n").arg(kRuns);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, dataFile, tapsFile, QString::number(order)});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("  scipy.signal.lfilter:     not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Output such as "dtype float32 ms: 5.25" yields 5.25. Without a match the result is 0, which
    // the caller treats as no figure.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // The output buffers are allocated once here, so no timed run pays for memory allocation.
    std::vector<float> x(kCount), y(kCount), z(kCount);
    for (int i = 0; i < kCount; ++i)
        x[std::size_t(i)] = float(std::sin(0.0025 * i) + 0.5 * std::sin(0.37 * i) + 0.1 * std::sin(2.1 * i + 0.3));
    QTemporaryDir work;
    const QString dataFile = work.filePath(QStringLiteral("x.f32"));
    // If this fails, the scipy comparison is skipped for both types while the C++ figures are
    // still printed.
    const bool haveData = writeFloats(dataFile, x.data(), x.size());

    std::printf("Fixed IIR filters, %d floats at 25000 Hz\n", kCount);
    float rate = 25000;
    for (std::uint32_t type : {std::uint32_t(IIR_DIFF2), std::uint32_t(IIR_INTEGRATE)}) {
        CIirFiltrSimple f;
        f.SetParameter(&rate);
        if (!f.SetType(type, 0)) return 1;
        // Has to match the number of taps the type uses, since directForm, reference and the taps
        // file size all rely on it.
        const int order = type == IIR_DIFF2 ? 2 : 1;
        const double ours = bench::bestMs(
            [&] {
                // Clears what the previous run left in the filter, so each run starts like the
                // loop does. Its cost is part of our time.
                f.Reinit();
                f.Filter(x.data(), y.data(), kCount);
            },
            kRuns);
        const double loop = bench::bestMs([&] { directForm(f.taps(), order, x.data(), z.data(), kCount); }, kRuns);
        f.Reinit();
        f.Filter(x.data(), y.data(), kCount);
        // y comes from the fresh run just above and z from the loop's last timed run, so both are
        // compared with the reference from the same zero start.
        const std::vector<double> ref = reference(f.taps(), order, x);

        std::printf("type %u (%s, order %d)\n", type, type == IIR_DIFF2 ? "second difference" : "integration", order);
        std::printf("  ours, CIirFiltrSimple:    %.3f ms\n", ours);
        std::printf("  direct-form loop (float): %.3f ms\n", loop);
        std::printf("  largest error against double, relative to the peak: ours %.2g, loop %.2g\n",
                    relError(y, ref), relError(z, ref));
        // Here a value below 1 means ours is faster; the lfilter ratio below is the other way up,
        // so there a value above 1 does.
        std::printf("  ratio ours / loop:        %.2fx (aim: within 1.5x)\n", ours / loop);
        const QString tapsFile = work.filePath(QStringLiteral("taps%1.f32").arg(type));
        // Writes 2 * order + 2 floats, that is 6 for the second difference and 4 for the
        // integration.
        if (haveData && writeFloats(tapsFile, f.taps(), std::size_t(2 * order + 2))) {
            if (const double peer = lfilterMs(dataFile, tapsFile, order); peer > 0) {
                std::printf("  scipy.signal.lfilter:     %.3f ms (same data and taps, float32)\n", peer);
                std::printf("  ratio lfilter / ours:     %.2fx (aim: at least 1x)\n", peer / ours);
            }
        }
    }
    return 0;
}
