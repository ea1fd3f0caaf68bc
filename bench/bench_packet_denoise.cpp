// Wavelet-packet denoising of 2^16 samples with db2 at 4 and at 13 levels
// (decomposition, thresholds from the quiet first quarter, zeroing, rebuild)
// against the same pass with pywt.WaveletPacket (periodization, hard
// thresholds), run by /usr/bin/python3 when numpy and pywt are there (else the
// figures recorded when this was written are printed, marked as such).
// Prints each time, samples per second and the ratio.
#include "bench_timing.h"

#include <PacketFdwt.h>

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

constexpr int kCount = 1 << 16;
// Thresholds are taken from this leading part, 16,384 samples. At 13 levels that leaves 16384 >>
// 13 = 2 coefficients per node, the fewest from which the script's sample deviation can be
// computed.
constexpr int kQuiet = kCount / 4;
constexpr int kType = 2; // db2

// pywt's figures (ms) of the run this was written with, for 4 and 13 levels.
constexpr double kRecordedPywtMs[2] = {3.5, 600.0};

// Returns the best time in milliseconds, or 0 for every case without a result, which makes the
// caller fall back to the recorded figure.
double pywtMs(const QString& data, int levels, int runs) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("    pywt.WaveletPacket: not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // For each node of the deepest level the script takes the largest magnitude in the quiet part
    // plus two standard deviations as threshold, and zeroes what does not exceed it. The results
    // go into a second, empty tree that is then rebuilt. Imports and file loading stay outside the
    // timed part.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "    import pywt\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32)\n"
        "levels, quiet, runs = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
        "def denoise():\n"
        "    wp = pywt.WaveletPacket(x, 'db2', mode='periodization', maxlevel=levels)\n"
        "    out = pywt.WaveletPacket(None, 'db2', mode='periodization', maxlevel=levels)\n"
        "    m = quiet >> levels\n"
        "    for node in wp.get_level(levels, 'freq'):\n"
        "        c = node.data\n"
        "        a = np.abs(c[:m])\n"
        "        t = a.max() + 2 * a.std(ddof=1)\n"
        "        out[node.path] = np.where(np.abs(c) <= t, 0, c)\n"
        "    return out.reconstruct(update=False)\n"
        "best = 1e30\n"
        "for _ in range(runs):\n"
        "    t0 = time.perf_counter(); y = denoise(); best = min(best, time.perf_counter() - t0)\n"
        "print('ms: %r' % (best * 1e3))\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, data, QString::number(levels), QString::number(kQuiet),
                     QString::number(runs)});
    // A process that cannot start also fails this wait. The script reports a missing module on
    // standard output and Python its errors on standard error, so both are printed.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("    pywt.WaveletPacket: not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<float> x(kCount), y(kCount);
    // A fixed seed and wrapping unsigned arithmetic give the same samples on every run.
    unsigned s = 39;
    for (int i = 0; i < kCount; ++i) {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits become a fraction from 0 up to 1, so the noise stays within 0.005 of
        // zero.
        const double n = 0.01 * (double(s >> 8) / double(1 << 24) - 0.5);
        // The decaying sine starts 1,000 samples after the quiet quarter, so the thresholds see
        // noise alone.
        const double ev = i > kQuiet + 1000 ? std::sin(0.05 * i) * std::exp(-(i - kQuiet) / 20000.0) : 0.0;
        x[std::size_t(i)] = float(n + ev);
    }
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("x.f32"));
    QFile f(data);
    // Raw floats, as np.fromfile reads them. A short write clears the flag, and the script is then
    // not run.
    const bool haveData = f.open(QIODevice::WriteOnly) &&
                          f.write(reinterpret_cast<const char*>(x.data()), qint64(x.size() * sizeof(float))) ==
                              qint64(x.size() * sizeof(float));
    f.close();

    std::printf("Wavelet-packet denoising of %d samples, db2\n", kCount);
    int slot = 0;
    for (const int levels : {4, 13}) {
        COncePacketFDWT w;
        if (w.Setup(kType, levels, true, kCount) != 0) return 1;
        // Setup is outside the timing. The steps depend on each other in this order, and && stops
        // at the first that fails; ResetAll closes the pass so that the next run can start over on
        // the same object.
        const double ours = bench::bestMs(
            [&] {
                return w.Forward(x.data()) && w.ComputeThresholds(kQuiet) && w.ZeroBelowThresholds() &&
                       w.Inverse(y.data(), kCount) && w.ResetAll();
            },
            levels == 4 ? 21 : 7);
        std::printf("  %d levels\n", levels);
        // 65,536 samples in 2 ms come out as 32.8 Msamples/s.
        std::printf("    ours:               %.3f ms, %.1f Msamples/s\n", ours, kCount / (ours * 1e-3) * 1e-6);
        double peer = haveData ? pywtMs(data, levels, levels == 4 ? 21 : 3) : 0;
        // slot follows the order of the level list, 0 for 4 levels and 1 for 13, so both must
        // change together. With a recorded figure the ratio sets a time from this run against one
        // from an earlier run.
        if (peer <= 0 && kRecordedPywtMs[slot] > 0) {
            peer = kRecordedPywtMs[slot];
            std::printf("    (pywt: the figure recorded when this benchmark was written)\n");
        }
        if (peer > 0) {
            std::printf("    pywt.WaveletPacket: %.3f ms, %.1f Msamples/s\n", peer, kCount / (peer * 1e-3) * 1e-6);
            std::printf("    ratio pywt / ours:  %.2fx\n", peer / ours);
        }
        ++slot;
    }
    return 0;
}
