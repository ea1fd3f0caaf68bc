// Three-channel shift-buffer STA/LTA (history 50000, block 250, STA 100, LTA
// 2000, as the earthquake detector runs it) over 600,000 samples per channel:
// ours (CDetectorShiftSTA_LTA::Process: shift, ratios, combination, trigger)
// against a naive per-sample recompute of both windows and against the same
// ratios from numpy cumsum, run by /usr/bin/python3 when numpy is there.
// Prints samples per second (per channel) of each and the ratios.
#include "bench_timing.h"

#include <DetectorShiftStaLta.h>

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

// The sample count must stay a multiple of the block: 600,000 / 250 gives 2,400 whole blocks, and
// a remainder would not be fed to the detector. The channel count is also written out in the three
// block pointers of ours() and in the script's reshape(3, -1).
constexpr int kHistory = 50000, kBlock = 250, kSta = 100, kLta = 2000, kChannels = 3;
constexpr int kSamples = 600000;
constexpr int kRuns = 5;

double ours(const std::vector<std::vector<float>>& x, float* sink) {
    return bench::bestMs(
        [&] {
            // A new detector for each run gives every run the same starting state; its creation is
            // part of the measured time.
            CDetectorShiftSTA_LTA d;
            d.Create(kChannels, kHistory, kBlock, kSta, kLta, 0);
            for (int b = 0; b < kSamples / kBlock; ++b) {
                // Block b starts at sample b * 250, so the last one, 2399, covers samples 599,750
                // to 599,999.
                const float* blocks[kChannels] = {x[0].data() + b * kBlock, x[1].data() + b * kBlock,
                                                  x[2].data() + b * kBlock};
                d.Process(blocks, nullptr);
            }
            *sink = d.Combined()->data()[kHistory - 1];
        },
        kRuns);
}

// Both windows summed again for every sample (the ratio only, no history).
double naive(const std::vector<std::vector<float>>& x, std::vector<float>& out) {
    return bench::bestMs(
        [&] {
            for (int k = 0; k < kChannels; ++k) {
                const float* v = x[std::size_t(k)].data();
                // The first position with both windows full is 100 + 2000 - 1 = 2099. There the
                // short window covers samples 2000 to 2099 and the long one 1 to 2000, so they
                // share one sample. The script's index arithmetic selects the same windows.
                for (int t = kSta + kLta - 1; t < kSamples; ++t) {
                    double sta = 0, lta = 0;
                    for (int j = t - kSta + 1; j <= t; ++j) sta += std::fabs(double(v[j]));
                    for (int j = t - kSta - kLta + 2; j <= t - kSta + 1; ++j) lta += std::fabs(double(v[j]));
                    // The factor 2000 / 100 = 20 turns the ratio of sums into a ratio of means, so
                    // a steady signal gives about 1. An all-zero long window gives 1 instead of a
                    // division by zero.
                    out[std::size_t(t)] = lta != 0 ? float(sta / lta * kLta / kSta) : 1.0f;
                }
            }
        },
        1);
}

// Returns the best time in milliseconds, or 0 when there is no interpreter, the script fails or
// its output has no figure; main prints the comparison only for a positive result.
double numpyMs(const QString& file) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("  numpy cumsum:            not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // The leading 0 in c makes c[b] - c[a] the sum of samples a to b - 1. Imports and file reading
    // stay outside the timer. The combination is the three ratios' sum less 2, so three ratios of
    // 1 combine to 1. The %r survives the arg() calls because only a percent sign with a digit is
    // a place marker.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32).reshape(3, -1)\n"
        "S, L = %1, %2\n"
        "def run():\n"
        "    out = []\n"
        "    for v in x:\n"
        "        c = np.concatenate([[0.0], np.cumsum(np.abs(v.astype(np.float64)))])\n"
        "        t = np.arange(S + L - 1, v.size)\n"
        "        sta = c[t + 1] - c[t - S + 1]\n"
        "        lta = c[t - S + 2] - c[t - S - L + 2]\n"
        "        r = np.where(lta != 0, sta / np.where(lta != 0, lta, 1) * (L / S), 1.0).astype(np.float32)\n"
        "        out.append(r)\n"
        "    return sum(out) - 2\n"
        "best = 1e30\n"
        "for _ in range(%3):\n"
        "    t0 = time.perf_counter(); run(); best = min(best, time.perf_counter() - t0)\n"
        "print('ms: %r' % (best * 1e3))\n")
                               .arg(kSta)
                               .arg(kLta)
                               .arg(kRuns);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file});
    // Waits up to five minutes. A missing numpy ends the script with code 3 and so also comes
    // through here, with its message on standard output.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("  numpy cumsum:            not run (%s)\n",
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
    std::vector<std::vector<float>> x(kChannels, std::vector<float>(kSamples));
    // A fixed seed and wrapping unsigned arithmetic give the same signal on every run.
    std::uint64_t s = 42;
    for (int t = 0; t < kSamples; ++t)
        for (int k = 0; k < kChannels; ++k) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            // Sixteen bits of the state, 0 to 65535, become a value from -8 to just under 8.
            const float noise = float(int((s >> 33) & 0xFFFF) - 32768) / 4096.0f;
            x[std::size_t(k)][std::size_t(t)] = noise * (t % 100000 < 2000 ? 20.0f : 1.0f);
        }
    std::printf("Three-channel shift STA/LTA: history %d, block %d, STA %d, LTA %d, %d samples per channel\n",
                kHistory, kBlock, kSta, kLta, kSamples);
    float sink = 0;
    const double oursMs = ours(x, &sink);
    std::vector<float> out(static_cast<std::size_t>(kSamples));
    const double naiveMs = naive(x, out);
    auto rate = [](double ms) { return kSamples / (ms / 1000.0); };
    std::printf("  ours, Process per block:  %.3f ms, %.3g samples/s\n", oursMs, rate(oursMs));
    std::printf("  naive window recompute:   %.3f ms, %.3g samples/s\n", naiveMs, rate(naiveMs));
    std::printf("  ratio naive / ours:       %.1fx\n", naiveMs / oursMs);

    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("x.f32"));
    QFile f(file);
    bool written = f.open(QIODevice::WriteOnly);
    // Channels go out one after another as raw floats, which is the row order the script's reshape
    // expects.
    for (int k = 0; written && k < kChannels; ++k) {
        const qint64 bytes = qint64(kSamples * sizeof(float));
        written = f.write(reinterpret_cast<const char*>(x[std::size_t(k)].data()), bytes) == bytes;
    }
    // Closing flushes the buffered data before the other process opens the file.
    f.close();
    if (written) {
        if (const double peer = numpyMs(file); peer > 0) {
            std::printf("  numpy cumsum (ratios and combination, whole arrays at once): %.3f ms, %.3g samples/s\n",
                        peer, rate(peer));
            std::printf("  ratio numpy / ours:       %.2fx\n", peer / oursMs);
        }
    }
    // Making the exit code depend on the detector's last value keeps that result in use, so its
    // computation cannot be dropped as dead code.
    return sink == 12345.0f ? 1 : 0;
}
