// The seismic band filter 1..10 Hz (a Butterworth high-pass section at 1 Hz,
// then a low-pass section at 10 Hz) at 100 and 1000 Hz, in single and double
// precision, over 1,000,000 samples: against a plain transposed-direct-form
// loop on the same taps and against scipy.signal.lfilter (both sections, the
// same data and taps, in the same precision), run by /usr/bin/python3 when
// numpy and scipy are there (else the figures recorded when this was written
// are printed, marked as such).
// Prints samples per second and the ratios (aims: ours within 1.3x of the
// loop, at least as fast as lfilter).
#include "bench_timing.h"

#include <IirFiltrDouble.h>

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

constexpr int kCount = 1000000;
// Also put into the Python script, so lfilter gets as many tries as the C++ side.
constexpr int kRuns = 11;

// lfilter's figures (ms) of the run this was written with: 100 Hz float, double; 1000 Hz float, double.
constexpr double kRecordedLfilterMs[4] = {15.6, 17.3, 14.2, 22.0};

// One section, transposed direct form, in the sample type; taps B0..BN, A0..AN.
template <class T>
void transposed(const T* taps, int order, const T* x, T* y, int n) {
    // Room for orders up to 12; the order must be at least 1, since d[order - 1] is written. d
    // starts at zero on each call, which matches the Reinit done on our filters before a run.
    T b[13], a[13], d[13] = {};
    for (int i = 0; i <= order; ++i) {
        // Dividing by A0 makes the leading feedback tap 1, so the loop needs no division. For
        // order 2 the B taps are taps[0..2], the A taps taps[3..5], and A0 is taps[3].
        b[i] = taps[i] / taps[order + 1];
        a[i] = taps[order + 1 + i] / taps[order + 1];
    }
    for (int i = 0; i < n; ++i) {
        const T v = x[i];
        const T out = b[0] * v + d[0];
        // k must rise: d[k] needs the previous sample's d[k + 1], which is overwritten only in the
        // next step. The last state has no successor and is set on its own below. For order 2 this
        // loop sets d[0] alone.
        for (int k = 0; k + 1 < order; ++k) d[k] = b[k + 1] * v - a[k + 1] * out + d[k + 1];
        d[order - 1] = b[order] * v - a[order] * out;
        y[i] = out;
    }
}

template <class T>
bool writeValues(const QString& path, const T* v, std::size_t n) {
    // Raw values in the machine's own format, with no header, so the reader must know the type. A
    // short write counts as failure, and the file is closed on return, before the script is
    // started.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(v), qint64(n * sizeof(T))) == qint64(n * sizeof(T));
}

// lfilter's best time in ms over both sections, or 0 (reason printed).
double lfilterMs(const QString& data, const QString& high, const QString& low, int nh, int nl, bool single) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        std::printf("    scipy.signal.lfilter: not run (no %s)\n", qPrintable(python));
        return 0;
    }
    // %1 is the number of runs; %r is left for Python. Each tap file is split after order + 1
    // values into numerator and denominator, and the inner lfilter call is the high-pass, as in
    // our chain. Loading the files lies outside the timed span. The last argument picks float32 or
    // float64 and has to match what writeValues wrote.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "    from scipy import signal\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "dt = np.float32 if sys.argv[6] == '1' else np.float64\n"
        "x = np.fromfile(sys.argv[1], dtype=dt)\n"
        "h = np.fromfile(sys.argv[2], dtype=dt); l = np.fromfile(sys.argv[3], dtype=dt)\n"
        "nh, nl = int(sys.argv[4]), int(sys.argv[5])\n"
        "best = 1e30\n"
        "for _ in range(%1):\n"
        "    t0 = time.perf_counter()\n"
        "    y = signal.lfilter(l[:nl + 1], l[nl + 1:], signal.lfilter(h[:nh + 1], h[nh + 1:], x))\n"
        "    best = min(best, time.perf_counter() - t0)\n"
        "print('dtype', y.dtype, 'ms: %r' % (best * 1e3))\n").arg(kRuns);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, data, high, low, QString::number(nh), QString::number(nl),
                     single ? QStringLiteral("1") : QStringLiteral("0")});
    // waitForFinished also returns false when the process could not start or ran past five
    // minutes. Both output streams are shown, since the import message goes to standard output and
    // a traceback to standard error.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("    scipy.signal.lfilter: not run (%s)\n",
                    qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed()));
        return 0;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// The two ratios point in opposite ways: below 1 is good for ours / loop, above 1 for lfilter /
// ours. A peer of 0 means no measurement and is replaced by the recorded figure. As an example of
// the rate, 10 ms for the million samples is 100 Msamples/s.
void report(const char* what, double ours, double loop, double peer, double recorded) {
    const double rate = kCount / (ours * 1e-3);
    std::printf("  %s\n", what);
    std::printf("    ours:                 %.3f ms, %.1f Msamples/s\n", ours, rate * 1e-6);
    std::printf("    transposed loop:      %.3f ms, %.1f Msamples/s\n", loop, kCount / (loop * 1e-3) * 1e-6);
    std::printf("    ratio ours / loop:    %.2fx (aim: within 1.3x)\n", ours / loop);
    if (peer <= 0 && recorded > 0) {
        peer = recorded;
        std::printf("    (lfilter: the figure recorded when this benchmark was written)\n");
    }
    if (peer > 0) {
        std::printf("    scipy.signal.lfilter: %.3f ms, %.1f Msamples/s\n", peer, kCount / (peer * 1e-3) * 1e-6);
        std::printf("    ratio lfilter / ours: %.2fx (aim: at least 1x)\n", peer / ours);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    std::printf("Band filter 1..10 Hz over %d samples\n", kCount);
    // Index of the rate's pair in kRecordedLfilterMs, where single comes before double: 1000 Hz
    // has slot 2, so its double figure is entry 3, 22.0.
    int slot = 0;
    for (const double fs : {100.0, 1000.0}) {
        std::vector<double> x(kCount);
        for (int i = 0; i < kCount; ++i) {
            const double t = i / fs;
            // One part below the band (0.3 Hz), one inside (4 Hz) and one above, at 0.4 of the
            // rate: 40 Hz or 400 Hz. The last term is fixed per sample, about 12 Hz at 100 Hz and
            // 123 Hz at 1000 Hz.
            x[std::size_t(i)] = std::sin(2 * M_PI * 0.3 * t) + 0.7 * std::sin(2 * M_PI * 4 * t) +
                                0.5 * std::sin(2 * M_PI * 0.4 * fs * t + 0.2) + 0.1 * std::sin(0.77 * i);
        }
        std::vector<float> xf(x.begin(), x.end());
        // Double precision.
        {
            double rate = fs;
            CIirFiltrBandDouble band;
            band.SetParameter(&rate);
            // The rate is handed over before the band is set, and a refused band ends the program
            // with code 1. Orders and taps are read only after this.
            if (!band.SetBand(1, 10)) return 1;
            const int nh = band.HighPass()->GetOrder(), nl = band.LowPass()->GetOrder();
            std::vector<double> y(kCount), z(kCount);
            const double ours = bench::bestMs(
                [&] {
                    // Filter overwrites its buffer and keeps its history, so each run clears both
                    // sections and copies the input again; otherwise later runs would filter their
                    // own output. The copy is part of the time, here and in the plain loop.
                    band.HighPass()->Reinit();
                    band.LowPass()->Reinit();
                    y = x;
                    band.Filter(y.data(), kCount);
                },
                kRuns);
            const double loop = bench::bestMs(
                [&] {
                    y = x;
                    // The high-pass goes from y to z and the low-pass back from z to y, so no
                    // third buffer is needed.
                    transposed(band.HighPass()->taps(), nh, y.data(), z.data(), kCount);
                    transposed(band.LowPass()->taps(), nl, z.data(), y.data(), kCount);
                },
                kRuns);
            const QString d = work.filePath(QStringLiteral("x64")), h = work.filePath(QStringLiteral("h64")),
                          l = work.filePath(QStringLiteral("l64"));
            double peer = 0;
            // A section has order + 1 taps of each kind, hence 2 * nh + 2 values: 6 for order 2.
            // If one of the files cannot be written, the script is not started and peer stays 0.
            if (writeValues(d, x.data(), x.size()) && writeValues(h, band.HighPass()->taps(), std::size_t(2 * nh + 2)) &&
                writeValues(l, band.LowPass()->taps(), std::size_t(2 * nl + 2)))
                peer = lfilterMs(d, h, l, nh, nl, false);
            char what[128];
            std::snprintf(what, sizeof what, "%g Hz, double (orders %d and %d)", fs, nh, nl);
            report(what, ours, loop, peer, kRecordedLfilterMs[slot + 1]);
        }
        // Single precision.
        {
            // SetParameter takes the rate by address, here a float for the single precision
            // filter, hence a variable of its own.
            float rate = float(fs);
            CIirFiltrBand band;
            band.SetParameter(&rate);
            if (!band.SetBand(1, 10)) return 1;
            const int nh = band.HighPass()->GetOrder(), nl = band.LowPass()->GetOrder();
            std::vector<float> y(kCount), z(kCount);
            const double ours = bench::bestMs(
                [&] {
                    // Same reset and fresh copy as in double precision, from xf, which was
                    // narrowed from the same x.
                    band.HighPass()->Reinit();
                    band.LowPass()->Reinit();
                    y = xf;
                    band.Filter(y.data(), kCount);
                },
                kRuns);
            const double loop = bench::bestMs(
                [&] {
                    y = xf;
                    transposed(band.HighPass()->taps(), nh, y.data(), z.data(), kCount);
                    transposed(band.LowPass()->taps(), nl, z.data(), y.data(), kCount);
                },
                kRuns);
            const QString d = work.filePath(QStringLiteral("x32")), h = work.filePath(QStringLiteral("h32")),
                          l = work.filePath(QStringLiteral("l32"));
            double peer = 0;
            // Written as floats and announced by the final true. Read as float64, the 4,000,000
            // bytes would pass for 500,000 samples.
            if (writeValues(d, xf.data(), xf.size()) && writeValues(h, band.HighPass()->taps(), std::size_t(2 * nh + 2)) &&
                writeValues(l, band.LowPass()->taps(), std::size_t(2 * nl + 2)))
                peer = lfilterMs(d, h, l, nh, nl, true);
            char what[128];
            std::snprintf(what, sizeof what, "%g Hz, single (orders %d and %d)", fs, nh, nl);
            report(what, ours, loop, peer, kRecordedLfilterMs[slot]);
        }
        // Steps over the single and double figures of the rate just done.
        slot += 2;
    }
    return 0;
}
