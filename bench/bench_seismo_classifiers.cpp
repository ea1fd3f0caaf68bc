// The six false-event classifiers over one 300 s three-component event window
// at 100 Hz (pre-history 20 s), as the event stage runs them: Reinit and
// Calculate per classifier. The peer is the numpy/scipy reference of the same
// measures (make_classifier_vectors.py; the wavelet has none there), run by
// /usr/bin/python3 on the same samples when numpy is present. Prints ms per
// classifier, ms per second of data, the real-time factor and the ratios.
#include "bench_timing.h"

#include <FalseEventClassifiers.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

namespace {

// kPre counts samples and is not derived from kRate: 2000 at 100 Hz makes the 20 s before the
// event, so a change of rate needs a new value here too. kSamples comes to 30000 per axis.
constexpr int kRate = 100, kSeconds = 300, kSamples = kRate * kSeconds, kPre = 2000, kRuns = 3;

// Runs the reference script in a child process and returns its times in ms, keyed by the name
// printed with each. No interpreter, a failed start, a timeout or a nonzero exit gives an empty
// map, which main treats as no peer. The keys must equal the text of Name(), or the lookup in main
// misses.
std::map<QString, double> numpyMs(const QString& file) {
    std::map<QString, double> out;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) return out;
    // arg() fills only the numbered places %1 and %2, so the Python formats %s and %r pass
    // through. With -c, argv[1] is the sample file and argv[2] the module directory; reshape(3,
    // -1) relies on the file holding one whole axis after another.
    const QString script = QStringLiteral(
        "import sys, time\n"
        "sys.path.insert(0, sys.argv[2])\n"
        "try:\n"
        "    import numpy as np\n"
        "    import make_classifier_vectors as m\n"
        "except ImportError as e:\n"
        "    print('missing:', e); sys.exit(3)\n"
        "m.COUNT, m.PRE = %1, %2\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32).reshape(3, -1)\n"
        "for name, fn in (('AmplRatio', m.ampl_ratio), ('Correlation', m.correlation), ('UnipolarClick', m.click),\n"
        "                 ('BroadBandNoise', m.broad_band), ('Polarization', m.polarization)):\n"
        "    t0 = time.perf_counter(); fn(x); print('%s ms: %r' % (name, (time.perf_counter() - t0) * 1e3))\n")
                               .arg(kSamples)
                               .arg(kPre);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file, QStringLiteral(KUV_VECTORS_DIR)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return out;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // A line "AmplRatio ms: 12.5" becomes out["AmplRatio"] = 12.5; the number class also takes
    // exponents such as 1e-05, which %r can print.
    auto it = QRegularExpression(QStringLiteral("(\\w+) ms: ([0-9.e+-]+)")).globalMatch(text);
    while (it.hasNext()) {
        const auto mm = it.next();
        out[mm.captured(1)] = mm.captured(2).toDouble();
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<float> ax[3];
    for (auto& a : ax) a.resize(kSamples);
    // The seed is fixed, so each run of the program gets the same noise. next maps 16 bits of the
    // state, 0..65535, to -1 up to just below 1.
    std::uint64_t s = 11;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return double(int((s >> 33) & 0xFFFF) - 32768) / 32768.0;
    };
    for (int i = 0; i < kSamples; ++i)
        for (int a = 0; a < 3; ++a) {
            double v = 0.01 * next();
            // The envelope is 0.5 at sample 2000 and 0.5/e, about 0.18, at sample 5000; the axes
            // differ by one radian of phase.
            if (i >= kPre) v += 0.5 * std::exp(-(i - kPre) / 3000.0) * (std::sin(0.13 * i + a) + 0.3 * next());
            ax[a][std::size_t(i)] = float(v);
        }
    std::printf("False-event classifiers: %d s at %d Hz, pre-history %d samples\n", kSeconds, kRate, kPre);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("block.f32"));
    {
        // The inner scope closes the file, and so flushes it, before the child process reads it.
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            for (auto& a : ax) f.write(reinterpret_cast<const char*>(a.data()), qint64(a.size() * sizeof(float)));
    }
    const std::map<QString, double> peer = numpyMs(file);
    auto list = MakeFalseEventClassifiers();
    double total = 0, peerTotal = 0, oursMatched = 0;
    for (auto& c : list) {
        c->SetSamplingFrequency(kRate);
        c->WriteConfig(45000.0);
        c->SetPreHistory(kPre);
        const double ms = kuv::bench::bestMs(
            [&] {
                c->Reinit();
                c->Calculate(ax[0].data(), ax[1].data(), ax[2].data(), kSamples);
            },
            kRuns);
        total += ms;
        const auto it = peer.find(QString::fromLatin1(c->Name()));
        if (it != peer.end()) {
            peerTotal += it->second;
            // Only classifiers with a numpy figure are summed here, so the closing ratio compares
            // the same set on both sides.
            oursMatched += ms;
            std::printf("  %-15s ours %9.3f ms, numpy %9.3f ms, ratio %.1fx (result %u)\n", c->Name(), ms, it->second,
                        it->second / ms, c->Result().result);
        } else {
            std::printf("  %-15s ours %9.3f ms, numpy not run (result %u)\n", c->Name(), ms, c->Result().result);
        }
    }
    std::printf("  all six: %.3f ms per window, %.4f ms per second of data, real-time factor %.0fx\n", total,
                total / kSeconds, kSeconds * 1000.0 / total);
    if (peerTotal > 0)
        std::printf("  the five with a numpy peer: ours %.3f ms, numpy %.3f ms, ratio %.1fx\n", oursMatched, peerTotal,
                    peerTotal / oursMatched);
    else
        std::printf("  numpy peer not run (no /usr/bin/python3 with numpy and scipy)\n");
    return 0;
}
