// The IIR array filter on 500,000 floats with its defaults (band 10..100 Hz at
// 25000 Hz: a second-order high-pass and a second-order low-pass section, in
// series), against a plain direct-form loop with the same float taps and
// against scipy.signal.sosfilt on the same data and sections, run by
// /usr/bin/python3 when numpy and scipy are there.
// Prints each time (best of several runs) and the ratios (aims: ours within
// 1.5x of the direct-form loop, at least as fast as sosfilt).
#include "bench_host.h"
#include "bench_timing.h"

#include <IirFiltr.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kuv;

namespace {

constexpr int kCount = 500000;
constexpr int kRuns = 15;

// Best time of kRuns runs of fn, in milliseconds.
double bestMs(const std::function<void()>& fn) { return bench::bestMs(fn, kRuns); }

// One second-order section as a textbook direct-form I loop in float.
void directForm(const float* t, const float* x, float* y, int n) {
    const float b0 = t[0] / t[3], b1 = t[1] / t[3], b2 = t[2] / t[3], a1 = t[4] / t[3], a2 = t[5] / t[3];
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        const float v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = v;
    }
}

// scipy.signal.sosfilt's best time in ms on the data and sections of the files, or 0 (reason printed).
double sosfiltMs(const QString& dataFile, const QString& sosFile) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("scipy.signal.sosfilt:        not run (no %s)\n", qPrintable(python));
        return 0;
    }
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "    from scipy import signal\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32)\n"
        "sos = np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 6)\n"
        "best = 1e30\n"
        "for _ in range(%1):\n"
        "    t0 = time.perf_counter(); y = signal.sosfilt(sos, x); best = min(best, time.perf_counter() - t0)\n"
        "print('dtype', y.dtype, 'ms: %r' % (best * 1e3))\n").arg(kRuns);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, dataFile, sosFile});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("scipy.signal.sosfilt:        not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

bool writeFloats(const QString& path, const float* v, std::size_t n) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(v), qint64(n * sizeof(float))) == qint64(n * sizeof(float));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);

    std::vector<float> x(kCount), y(kCount), z(kCount);
    for (int i = 0; i < kCount; ++i)
        x[std::size_t(i)] = float(std::sin(0.0025 * i) + 0.5 * std::sin(0.37 * i) + 0.1 * std::sin(2.1 * i + 0.3));

    // The classes the block runs, with its defaults.
    float rate = 25000;
    CIirFiltrBand band(&rate);
    if (!band.SetBand(10, 100)) return 1;
    const double ours = bestMs([&] { band.Filter(x.data(), y.data(), kCount); });

    // The whole block: RefreshData2 with the array, its copy, the filter and the send.
    if (!bench::registerModule(QStringLiteral("KuvArrayAnalyzerInv"))) return 1;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.ArrayAnalyzerLPF.1"), page.hwnd())) return 1;
    Control* block = host.blocks[0].get();
    SendMessage(block->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    const double blockMs = bestMs([&] {
        Variant r;
        callMethod(block, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QString(),
                   Address(x.data()), std::int32_t(kCount), std::int32_t(ARRAY_FLOAT));
    });

    // The same sections as a plain loop.
    float taps[2][6];
    std::copy(band.HighPass()->taps(), band.HighPass()->taps() + 6, taps[0]);
    std::copy(band.LowPass()->taps(), band.LowPass()->taps() + 6, taps[1]);
    const double loop = bestMs([&] {
        directForm(taps[0], x.data(), z.data(), kCount);
        directForm(taps[1], z.data(), z.data(), kCount);
    });
    // Both from zero delay lines against the same sections computed in double precision.
    band.SetBand(10, 100);
    band.Filter(x.data(), y.data(), kCount);
    std::vector<double> ref(x.begin(), x.end());
    for (const float* t : {taps[0], taps[1]}) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : ref) {
            const double out = (double(t[0]) * v + double(t[1]) * x1 + double(t[2]) * x2 - double(t[4]) * y1 -
                                double(t[5]) * y2) / double(t[3]);
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    double errOurs = 0, errLoop = 0;
    for (int i = 0; i < kCount; ++i) {
        errOurs = std::max(errOurs, std::fabs(y[std::size_t(i)] - ref[std::size_t(i)]));
        errLoop = std::max(errLoop, std::fabs(z[std::size_t(i)] - ref[std::size_t(i)]));
    }

    std::printf("IIR array filter, %d floats, band 10..100 Hz at 25000 Hz (two second-order sections)\n", kCount);
    std::printf("ours, band filter:           %.3f ms\n", ours);
    std::printf("ours, whole block:           %.3f ms (RefreshData2: copy, filter, send)\n", blockMs);
    std::printf("direct-form loop (float):    %.3f ms\n", loop);
    std::printf("largest error against double precision: ours %.2g, loop %.2g\n", errOurs, errLoop);
    std::printf("ratio ours / loop:           %.2fx (aim: within 1.5x)\n", ours / loop);

    QTemporaryDir work;
    const QString dataFile = work.filePath(QStringLiteral("x.f32")), sosFile = work.filePath(QStringLiteral("sos.f32"));
    if (writeFloats(dataFile, x.data(), x.size()) && writeFloats(sosFile, &taps[0][0], 12)) {
        if (const double peer = sosfiltMs(dataFile, sosFile); peer > 0) {
            std::printf("scipy.signal.sosfilt:        %.3f ms (same data and sections, float32)\n", peer);
            std::printf("ratio sosfilt / ours:        %.2fx (aim: at least 1x)\n", peer / ours);
            std::printf("ratio sosfilt / whole block: %.2fx\n", peer / blockMs);
        }
    }
    host.blocks.clear();
    return 0;
}
