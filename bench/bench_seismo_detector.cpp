// One seismic detector's calculation driven directly (no reader pacing): the
// signal stage FunctionFirst per second of three channels at 100, 1000 and
// 2500 Hz with the STA/LTA detector, and one event stage over a 300 s window
// at 100 Hz with all six classifiers. The peer is the same signal and filter
// stages in a plain loop (double conversion, band filters, derivation, peaks)
// without the stages' bookkeeping, detector and classifiers. Prints ms per
// second of data, the real-time factor against the one-second (resp. window)
// budget and the ratio to the peer.
#include "bench_timing.h"

#include <IirFiltrDouble.h>
#include <KuvStructure.h>
#include <SensorEventStage.h>
#include <SensorSignalStage.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kuv;
using namespace kuv::seismo;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Depends on time and axis alone, so both sides of a comparison get identical data. Over a weak
// background at 3.1 and 7.3 Hz lies a burst from second 60 to 80 of each 120 s, at 2, 3 or 4 Hz by
// axis; its envelope falls from 0.1 to about 0.037 after 5 s.
double sample(double t, int axis) {
    double v = 0.001 * (std::sin(2 * kPi * 3.1 * t + axis) + std::sin(2 * kPi * 7.3 * t + 2 * axis));
    const double e = std::fmod(t, 120.0);
    if (e > 60 && e < 80) v += 0.1 * std::exp(-(e - 60) / 5.0) * std::sin(2 * kPi * (2 + axis) * (e - 60));
    return v;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ms per second of data of the signal stage at one rate.
double signalStage(double rate, int seconds, std::uint32_t* windows) {
    // The job keeps plain pointers to the ratings and the detector, which are locals here, so it
    // must not be used beyond this function. Rate and band edges are filled in before
    // SetupChannelFilters, which gets nothing but the job and the units.
    SensorJobBlock job;
    job.cfg.maxValueXYZ = 20;
    job.cfg.bandFreq_F1 = 1;
    job.cfg.bandFreq_F2 = 10;
    job.rate = rate;
    job.defaultResult = kResultNothing;
    SensorChannelRating ratings[3];
    for (int k = 0; k < 3; ++k) job.channels[std::size_t(k)].rating = &ratings[k];
    const QString units[3] = {QStringLiteral("m/s2"), QStringLiteral("m/s2"), QStringLiteral("m/s2")};
    SetupChannelFilters(job, units);
    CDetector_STA_LTA detector;
    Ssm_cfg_Detector_STA cfg = DefaultDetectorConfig();
    // The detector has its own copy of the rate, which has to agree with job.rate; both come from
    // the same argument.
    cfg.freqADC = float(rate);
    cfg.timeSTA = 1;
    cfg.timeLTA = 20;
    cfg.timePreHistory = 10;
    cfg.minDurationEventSTA_LTA = 10;
    detector.Setup(cfg);
    job.detector = &detector;
    const int n = int(rate);
    ReadSlot reads[3];
    // The samples are made before the clock starts, so the sines and exponentials are not timed.
    // One block per second and axis, at s * 3 + a: second 2, axis 1 is block 7.
    std::vector<std::vector<float>> data(std::size_t(seconds) * 3, std::vector<float>(std::size_t(n)));
    for (int s = 0; s < seconds; ++s)
        for (int a = 0; a < 3; ++a)
            for (int i = 0; i < n; ++i) data[std::size_t(s * 3 + a)][std::size_t(i)] = float(sample(s + i / rate, a));
    // Sized once here, because std::copy in the timed loop writes into existing elements and does
    // not grow the buffer.
    for (auto& sl : reads) {
        sl.count = unsigned(n);
        sl.buffer.resize(std::size_t(n));
    }
    *windows = 0;
    const double t0 = nowMs();
    // Blocks go in by rising second and, within it, axis 0, 1, 2, as the recursive filters carry
    // their history from one block to the next. The time given is the end of the block: samples
    // from 0 s up to 1 s are stamped 1.0.
    for (int s = 0; s < seconds; ++s)
        for (int a = 0; a < 3; ++a) {
            ReadSlot& sl = reads[a];
            sl.schedule.time = s + 1.0;
            std::copy(data[std::size_t(s * 3 + a)].begin(), data[std::size_t(s * 3 + a)].end(), sl.buffer.begin());
            FunctionFirst(ReadBlock{&sl, a, a == 0, 0}, job);
            // Asked after the third axis, when the second is complete, so a second adds at most
            // one to the count.
            if (a == 2 && detector.WindowReady()) ++*windows;
        }
    return (nowMs() - t0) / seconds;
}

// The same per-second work in a plain loop: double conversion, input band,
// integration with band filters, peaks.
double signalPeer(double rate, int seconds) {
    double r = rate;
    struct Axis {
        CIirFiltrBandDouble in, b1, b2;
        CIirFiltrSimpleDouble i1, i2;
    };
    // Each axis has its own filters: a recursive filter remembers earlier samples, and sharing one
    // would mix the channels.
    std::unique_ptr<Axis> ax[3];
    for (auto& a : ax) {
        a = std::make_unique<Axis>();
        for (auto* b : {&a->in, &a->b1, &a->b2}) {
            b->SetParameter(&r);
            b->SetBand(1, 10);
        }
        a->i1.SetParameter(&r);
        a->i1.SetType(6, 0);
        a->i2.SetParameter(&r);
        a->i2.SetType(4, 0);
    }
    const int n = int(rate);
    std::vector<std::vector<float>> data(std::size_t(seconds) * 3, std::vector<float>(std::size_t(n)));
    for (int s = 0; s < seconds; ++s)
        for (int a = 0; a < 3; ++a)
            for (int i = 0; i < n; ++i) data[std::size_t(s * 3 + a)][std::size_t(i)] = float(sample(s + i / rate, a));
    std::vector<double> x(static_cast<std::size_t>(n)), v(x.size()), d(x.size());
    double sink = 0;
    const double t0 = nowMs();
    for (int s = 0; s < seconds; ++s)
        for (int a = 0; a < 3; ++a) {
            const auto& src = data[std::size_t(s * 3 + a)];
            for (int i = 0; i < n; ++i) x[std::size_t(i)] = src[std::size_t(i)];
            // The one-buffer calls work in place, the others write to a second buffer. So x is
            // band-filtered, integrated into v, v filtered, integrated into d and d filtered; the
            // peak is then taken over x and d, not v.
            ax[a]->in.Filter(x.data(), n);
            ax[a]->i1.Filter(x.data(), v.data(), n);
            ax[a]->b1.Filter(v.data(), n);
            ax[a]->i2.Filter(v.data(), d.data(), n);
            ax[a]->b2.Filter(d.data(), n);
            double m = 0;
            for (int i = 0; i < n; ++i) m = std::max({m, std::fabs(x[std::size_t(i)]), std::fabs(d[std::size_t(i)])});
            // The sum is not printed; it is there to give DoNotOptimize a result that depends on
            // the peaks, so the work cannot be dropped.
            sink += m;
        }
    benchmark::DoNotOptimize(sink);
    return (nowMs() - t0) / seconds;
}

} // namespace

int main() {
    std::printf("Seismic detector, signal stage (FunctionFirst, STA/LTA detector), 3 channels\n");
    for (double rate : {100.0, 1000.0, 2500.0}) {
        // The highest rate gets half the time, which holds the data to 900,000 samples instead of
        // 1,800,000. It then contains one burst (60 s) where the other rates have two (60 s and
        // 180 s), which bears on the window count.
        const int seconds = rate >= 2500 ? 120 : 240;
        std::uint32_t windows = 0;
        double ours = 1e300, peer = 1e300;
        // The two sides take turns, so a slow spell of the machine tends to touch both, and each
        // keeps its own fastest run. windows is reset on each call and holds the last run's count.
        for (int run = 0; run < 3; ++run) {
            ours = std::min(ours, signalStage(rate, seconds, &windows));
            peer = std::min(peer, signalPeer(rate, seconds));
        }
        std::printf("  %6.0f Hz: ours %.4f ms per second of data (real-time factor %.0fx), plain loop %.4f ms "
                    "(%.0fx), ratio %.2f, %u windows\n",
                    rate, ours, 1000.0 / ours, peer, 1000.0 / peer, ours / peer, windows);
    }

    constexpr int kSeconds = 300, kRate = 100;
    auto classifiers = kuv::algorithm::dsp::seismo::MakeFalseEventClassifiers();
    for (auto& c : classifiers) {
        c->SetSamplingFrequency(kRate);
        c->WriteConfig(45000.0);
    }
    EventStageBlock b;
    Ssm_str_EventParam event{};
    ktOpenStructure(&event.header, SSM_STR_EVENT_PARAM, sizeof event);
    // The block gets plain pointers; the list above remains the owner and must outlive the calls
    // of FunctionSecond.
    for (auto& c : classifiers) b.classifiers.push_back(c.get());
    b.event = &event;
    b.sens.bandFreq_F1 = 1;
    b.sens.bandFreq_F2 = 10;
    b.detector.timePreHistory = 20;
    b.calc = Ssm_cfg_Detector_Calc{};
    b.calc.timeAverTxyz = 0.5f;
    b.calc.timeAverZigZag = 1.0f;
    b.calc.bandFreqForMagn_F1 = 0.2f;
    b.calc.bandFreqForMagn_F2 = 20.0f;
    b.calc.accelThreshold = 0.03f;
    b.rate = kRate;
    // 30000 samples ending at 400 s, so the window spans 100 s to 400 s and takes in the bursts at
    // 180 s and 300 s.
    b.totalLength = kSeconds * kRate;
    b.endTime = 400.0;
    // Fills count samples that stop one step short of end: with end 400 and count 30500 the first
    // is at 95.00 s and the last at 399.99 s.
    b.read = [](int axis, double end, std::int32_t count, float* out) {
        for (std::int32_t i = 0; i < count; ++i) out[i] = float(sample(end - double(count - i) / kRate, axis));
        return 0;
    };
    double ours = 1e300;
    for (int run = 0; run < 3; ++run) {
        const double t0 = nowMs();
        FunctionSecond(b);
        ours = std::min(ours, nowMs() - t0);
    }
    // Peer: the window read, the sensor band and the motion filters in a plain loop.
    double peer = 1e300;
    for (int run = 0; run < 3; ++run) {
        const double t0 = nowMs();
        double r = kRate;
        // Five seconds more than the window, 30500 samples per axis. Reading them through b.read
        // is inside the timed part, so the peer pays for making the samples as well.
        const int total = (kSeconds + 5) * kRate;
        std::vector<float> f(static_cast<std::size_t>(total));
        std::vector<double> x(static_cast<std::size_t>(total)), v(x.size()), d(x.size());
        double sink = 0;
        for (int a = 0; a < 3; ++a) {
            b.read(a, b.endTime, total, f.data());
            for (int i = 0; i < total; ++i) x[std::size_t(i)] = f[std::size_t(i)];
            // Built anew for each axis, so no history passes from one channel to the next.
            CIirFiltrBandDouble band, m1, m2, m3;
            for (auto* q : {&band, &m1, &m2, &m3}) {
                q->SetParameter(&r);
                q->SetBand(0.2, 20);
            }
            CIirFiltrSimpleDouble i1, i2;
            i1.SetParameter(&r);
            i1.SetType(6, 0);
            i2.SetParameter(&r);
            i2.SetType(4, 0);
            band.Filter(x.data(), total);
            m1.Filter(x.data(), total);
            i1.Filter(x.data(), v.data(), total);
            m2.Filter(v.data(), total);
            i2.Filter(v.data(), d.data(), total);
            m3.Filter(d.data(), total);
            sink += d.back();
        }
        benchmark::DoNotOptimize(sink);
        peer = std::min(peer, nowMs() - t0);
    }
    std::printf("Seismic detector, event stage (FunctionSecond, six classifiers), %d s window at %d Hz\n", kSeconds,
                kRate);
    std::printf("  ours %.1f ms per window, %.3f ms per second of data, real-time factor %.0fx (type %d, dTps %.2f)\n",
                ours, ours / kSeconds, kSeconds * 1000.0 / ours, event.typeEvent, event.dTps);
    std::printf("  plain loop of the signal and filter stages %.1f ms (%.0fx), ratio %.1f\n", peer,
                kSeconds * 1000.0 / peer, ours / peer);
    return 0;
}
