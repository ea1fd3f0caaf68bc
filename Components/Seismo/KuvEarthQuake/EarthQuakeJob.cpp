/*
 * Carries one ended event from raw samples to a result code in a single pass, with QuakeMagnitude
 * as the closing formula. Three versions of the signal run side by side: raw holds the server data
 * and later the displacement, work a copy of the band-passed data, and job.data the same data
 * after denoising. The steps overwrite these buffers, so their order matters. Each return of
 * RunEarthQuakeJob goes through finish, which also writes the parameter text, and the stop flag is
 * polled between the long steps. The diagnostic tables are written along the way when the job asks
 * for them.
 */
#include "EarthQuakeJob.h"

#include <BurstSearch.h>
#include <Displacement.h>
#include <KuvFile.h>
#include <KuvTime.h>
#include <PacketFdwt.h>
#include <PhaseHelpers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

namespace kuv {

namespace {

// A borrowed view of one signal with its heading: v is not owned and must hold at least as many
// samples as writeDtu is told to print.
struct Column {
    const float* v = nullptr;
    QString name, unit;
};

// snprintf returns the length the whole text would need, so the append is capped at 63 characters,
// the buffer less its terminator. For example 1e100 with "%.2f" needs 104 characters and is cut to
// 63; a negative return appends nothing.
void appendf(std::string& s, const char* fmt, double v) {
    char buf[64];
    const int k = std::snprintf(buf, sizeof buf, fmt, v);
    if (k > 0) s.append(buf, std::size_t(std::min<int>(k, int(sizeof buf) - 1)));
}

// One diagnostic text file of time columns (UTF-8).
void writeDtu(const EarthQuakeJobData& job, const char* file, const QString& title, const std::vector<Column>& cols,
              int count, double t0) {
    if (!job.needDtu || job.resultFolder.isEmpty() || cols.empty() || count <= 0) return;
    // The text is cut by position: ten characters of date, one separator, then the time from
    // character 11 on. A different layout from ConvertToString would split wrongly here.
    const QString when = CKuvTime(job.dOn).ConvertToString(job.dt);
    QString head = QStringLiteral("Временная реализация сигнала\n") + title +
                   QStringLiteral("\nЧастотный диапазон - от 0Гц до ") +
                   QString::asprintf("%fГц\nДата:\t", job.fs / 2) + when.left(10) + QStringLiteral("\nВремя:\t") +
                   when.mid(11) + QStringLiteral("\nВремя");
    for (const Column& c : cols) head += QStringLiteral("\t") + c.name;
    head += QStringLiteral("\nc");
    for (const Column& c : cols) head += QStringLiteral("\t") + c.unit;
    head += QStringLiteral("\n");
    std::string body;
    // An estimate of 12 characters per value and 10 for the time column; longer rows still fit, at
    // the cost of a reallocation.
    body.reserve(std::size_t(count) * (12 * cols.size() + 10));
    for (int i = 0; i < count; ++i) {
        appendf(body, "%.2f", t0 + i * job.dt);
        for (const Column& c : cols) {
            body += '\t';
            appendf(body, "%g", double(c.v[i]));
        }
        body += '\n';
    }
    KfFile* f = nullptr;
    // A file that cannot be opened is skipped silently: diagnostics must not change the outcome of
    // the job.
    if (kfOpenFile(job.resultFolder + QString::fromLatin1(file), QStringLiteral("wt, ccs=UTF-8"), &f) != 0 || !f) return;
    kfWriteIntoFileW(f, head);
    kfWriteIntoFileW(f, QString::fromUtf8(body.data(), qsizetype(body.size())));
    kfCloseFile(f);
}

// With xyz the columns are headed X, Y, Z instead of the channel names; an empty unit keeps each
// channel's own unit. The columns point into v, nothing is copied.
std::vector<Column> three(const float* const v[3], const EarthQuakeJobData& job, bool xyz, const QString& unit = {}) {
    std::vector<Column> c;
    static const char* const letters[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k)
        c.push_back({v[k], xyz ? QString::fromLatin1(letters[k]) : job.names[k], unit.isEmpty() ? job.units[k] : unit});
    return c;
}

// Averages the half-open range from..to-1 in double; an empty range gives 0 instead of a division
// by zero.
double meanOf(const float* v, int from, int to) {
    if (to <= from) return 0;
    double s = 0;
    for (int i = from; i < to; ++i) s += v[i];
    return s / (to - from);
}

// The range is clamped into the vector and the search starts at 0, so an empty range gives 0. That
// suits an amplitude, which is not negative.
float maxOf(const std::vector<float>& a, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, int(a.size()));
    float best = 0;
    for (int i = from; i < to; ++i) best = std::max(best, a[std::size_t(i)]);
    return best;
}

// Denoises each component in place (db2, 4 levels) with the first noise samples as the reference.
bool denoise(std::vector<float>* e, int n, int noise) {
    // One transform object serves the three components in turn: decompose, take thresholds from
    // the first noise samples, zero what lies below them, rebuild. The rebuilt signal has room for
    // the padded length, of which only the first n samples go back. On a false return, earlier
    // components may already be overwritten.
    COncePacketFDWT wt;
    if (wt.Setup(2, 4, true, n) < 0) return false;
    std::vector<float> rebuilt(std::size_t(std::max(wt.paddedLength(), n)));
    for (int c = 0; c < 3; ++c) {
        if (!wt.Forward(e[c].data()) || !wt.ComputeThresholds(noise) || !wt.ZeroBelowThresholds() ||
            !wt.Inverse(rebuilt.data(), int(rebuilt.size())))
            return false;
        std::copy(rebuilt.begin(), rebuilt.begin() + n, e[c].begin());
        if (c < 2 && !wt.ResetAll()) return false;
    }
    return true;
}

// Sample indexes and figures found so far, kept apart from the job so that writeParameters can
// report a run that ended early. An index still 0 there was either not reached or really is the
// first sample.
struct Picks {
    int p = 0, e = 0, b = 0, s = 0, m = 0;
    double stdDev[3] = {0, 0, 0};
    float maxP = 0, maxS = 0;
    double tm = 0;
};

void writeParameters(const EarthQuakeJobData& job, int code, const Picks& k) {
    if (!job.needDtu || job.resultFolder.isEmpty()) return;
    const double dt = job.dt;
    auto at = [&](int i) { return job.tOn + i * dt; };
    const QString tp = job.pArrival > 0 ? CKuvTime(job.pArrival).ConvertToString(dt) : QString();
    const QString ts = job.sArrival > 0 ? CKuvTime(job.sArrival).ConvertToString(dt) : QString();
    const float mean = (job.periods[0] + job.periods[1] + job.periods[2]) / 3;
    // Strings are passed as UTF-8 because QString::asprintf reads %s that way. Ratios whose
    // divisor is 0 are printed as 0, which happens when the job ends before the displacement is
    // known.
    const QString text = QString::asprintf(
        "%s\ncode = %d\nsize = %d\nt0,        = %.2f\ntp,    n   = %.2f, %d\ntpEnd, n   = %.2f, %d\ntpEnd - tp = %.2f\n"
        "tp = %s\n\ntsStart, n = %.2f, %d\nts,      n = %.2f, %d\ntsMax,   n = %.2f, %d\nts-tp = %.2f\nts = %s\n\n"
        "maxP = %g м/с^2\nmaxS = %g м/с^2\nPreHistory = %.2f\nМагнитуда = %.1f\nДистанция = %.0f км\n\n"
        "StdDef = %7.4g,   %7.4g,   %7.4g\nProb_FE_mean = %.3f\nMax перемещение P-фазы = %f мм\n"
        "Max перемещение S-фазы = %f мм\nОтношение S/P = %.3f\nTx_sec=\"%.2f\" Ty_sec=\"%.2f\" Tz_sec=\"%.2f\"\n"
        "Tсрд, сек = %.2f\nretGetData = %d, %d, %d\ntm = %f\n",
        job.title.toUtf8().constData(), code, job.n, job.tOn, at(k.p), k.p, at(k.e), k.e, (k.e - k.p) * dt,
        tp.toUtf8().constData(), at(k.b), k.b, at(k.s), k.s, at(k.m), k.m, (k.s - k.p) * dt, ts.toUtf8().constData(),
        double(k.maxP), double(k.maxS), job.sta > 0 ? double(job.npre) / job.sta : 0.0, double(job.magnitude),
        double(job.distance), k.stdDev[0], k.stdDev[1], k.stdDev[2], double(job.falseMeasure), double(job.dp),
        double(job.ds), job.dp != 0 ? double(job.ds / job.dp) : 0.0, double(job.periods[0]), double(job.periods[1]),
        double(job.periods[2]), double(mean), job.readStatus[0], job.readStatus[1], job.readStatus[2], job.tEnd);
    kfWriteFileTextW(job.resultFolder + QStringLiteral("10_Param.txt"), text);
}

} // namespace

// With a = 0, b = 0.6, c = 0, a displacement of 1 mm and a period of 1 s the result is log10(1000)
// + 0.6 = 3.6. A zero displacement gives minus infinity and is clamped to 0; NaN is caught first
// because clamp would let it through.
float QuakeMagnitude(float a, float b, float c, double distanceKm, double displacementMm, double period) {
    const double t = period == 0 ? 1.0 : period;
    const double m = a * std::log10(distanceKm / 111.165) + std::log10(displacementMm * 1000 / t) + b + c;
    if (std::isnan(m)) return 0.0f;
    return float(std::clamp(m, 0.0, 9.0));
}

// Results are filled in as they are found, so a failure leaves the earlier ones set: pArrival
// stays valid when the S pick fails. Some negative codes also come with type 1, so the type and
// the code must be read separately.
int RunEarthQuakeJob(EarthQuakeJobData& job, const QuakeRawReader& read) {
    // Step 0: results reset.
    job.type = 0;
    job.magnitude = -1;
    job.distance = -1;
    for (float& p : job.periods) p = 0;
    job.dp = job.ds = job.falseMeasure = 0;
    job.pArrival = job.sArrival = 0;
    job.dataCount = 0;
    Picks k;
    const int n = job.n;
    int code = 0;
    auto finish = [&](int c) {
        writeParameters(job, c, k);
        return c;
    };
    if (!read) return finish(kQuakeNoServer);
    // The later steps index with these values unchecked. Two pre-history samples are the least
    // that give a variance, and npre below n leaves samples after it. The rate test is written as
    // a negation so that NaN is refused too.
    if (n < 16 || n > kQuakeMaxEvent || !(job.fs > 0) || job.npre < 2 || job.npre >= n || job.w < 2 || job.zigzag < 0)
        return finish(kQuakeDenoiseFailed);
    // All later loops run to n over these vectors, and a NaN would upset the maximum searches and
    // sums, so both are ruled out here.
    for (const auto& d : job.data) {
        if (int(d.size()) != n) return finish(kQuakeDenoiseFailed);
        for (float v : d)
            if (!std::isfinite(v)) return finish(kQuakeDenoiseFailed);
    }
    if (!(job.k > 1) || !std::isfinite(job.k) || !std::isfinite(job.vp) || !(job.fs > 0) || !std::isfinite(job.fs))
        return finish(kQuakeDenoiseFailed);

    std::vector<float> amp, curve, smooth, raw[3], work[3];
    try {
        amp.assign(std::size_t(n), 0.0f);
        curve.assign(std::size_t(n), 0.0f);
        smooth.assign(std::size_t(n), 0.0f);
        for (int c = 0; c < 3; ++c) {
            raw[c].assign(std::size_t(n), 0.0f);
            work[c].assign(std::size_t(n), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        return finish(kQuakeNoMemory);
    }
    // These pointers are used until the end of the job, so raw and job.data may be overwritten in
    // place but must not be resized.
    const float* rawp[3] = {raw[0].data(), raw[1].data(), raw[2].data()};
    const float* datap[3] = {job.data[0].data(), job.data[1].data(), job.data[2].data()};

    // Step 3: the raw data ending at the event end.
    for (int c = 0; c < 3; ++c) {
        // Asking for n samples that end at tEnd lines the raw data up index by index with
        // job.data.
        job.readStatus[c] = read(c, job.tEnd, n, raw[c].data());
        if (job.readStatus[c] != 0) return finish(kQuakeReadFailed);
        for (float& v : raw[c])
            if (!std::isfinite(v)) return finish(kQuakeReadFailed);
    }
    writeDtu(job, "0_DataServer.dtu", QStringLiteral("Исходные сигналы с сервера"), three(rawp, job, false), n, job.tOn);
    if (job.stop.load()) return finish(kQuakeStopped);

    // Step 4: centring by the pre-history.
    double noise[3];
    // The pre-history mean is taken off the whole signal. noise is the standard error of that
    // mean: a deviation of 0.02 over 2000 samples gives about 0.00045, the yardstick for the
    // false-event measure below.
    for (int c = 0; c < 3; ++c) {
        const double mean = meanOf(raw[c].data(), 0, job.npre);
        double var = 0;
        for (int i = 0; i < job.npre; ++i) var += (raw[c][std::size_t(i)] - mean) * (raw[c][std::size_t(i)] - mean);
        const double sd = std::sqrt(var / std::max(1, job.npre - 1));
        for (float& v : raw[c]) v = float(v - mean);
        k.stdDev[c] = sd;
        noise[c] = sd / std::sqrt(double(job.npre));
    }
    writeDtu(job, "1_DataServer.dtu", QStringLiteral("Центрированные сигналы с сервера"), three(rawp, job, false), n,
             job.tOn);

    // Step 5: the three amplitudes must agree.
    double range[3];
    for (int c = 0; c < 3; ++c) {
        const auto [lo, hi] = std::minmax_element(raw[c].begin(), raw[c].end());
        range[c] = double(*hi) - double(*lo);
    }
    const double mr = job.amplitudeRatio;
    // With a ratio of 0.3, a / b must lie within 0.7 .. 1.3. Ranges of 10, 9 and 8 pass, the
    // widest quotient being 1.25; 11 against 8 gives 1.375 and fails. Two zero ranges count as
    // equal, one zero range does not.
    auto within = [mr](double a, double b) {
        if (!(b > 0)) return a == 0 && b == 0 ? true : false;
        const double r = a / b;
        return r >= 1 - mr && r <= 1 + mr;
    };
    if (!within(range[0], range[2]) || !within(range[1], range[2]) || !within(range[0], range[1]))
        return finish(kQuakeAmplitudeSpread);

    // Steps 6-9: amplitude of the band-passed data, its copy, the false-event measure, the peak.
    for (int i = 0; i < n; ++i) {
        const double x = datap[0][i], y = datap[1][i], z = datap[2][i];
        amp[std::size_t(i)] = float(std::sqrt(x * x + y * y + z * z));
    }
    writeDtu(job, "3_DataAmplBefore.dtu", QStringLiteral("Амплитуда сигнала после полосовой фильтрации"),
             {{amp.data(), job.names[0].left(job.names[0].size() - 1), job.units[0]}}, n, job.tOn);
    // The copy must be made before the denoising, which overwrites job.data; the polarization step
    // needs the signal with its background still in it.
    for (int c = 0; c < 3; ++c) work[c] = job.data[c];
    writeDtu(job, "2_DataBefore.dtu", QStringLiteral("Сигналы после полосовой фильтрации"), three(datap, job, false), n,
             job.tOn);
    double measure = 0;
    for (int c = 0; c < 3; ++c) {
        // Compares the mean level after the pre-history with seven standard errors. A mean of
        // 0.021 at a noise of 0.001 gives q = 3 and a measure of 9 / 10; q = 1 gives 0.5. The
        // largest of the three components counts.
        const double q = noise[c] > 0 ? std::fabs(meanOf(raw[c].data(), job.npre, n)) / (7 * noise[c]) : 0.0;
        measure = std::max(measure, q * q / (q * q + 1));
    }
    job.falseMeasure = float(measure);
    const float amax = *std::max_element(amp.begin(), amp.end());

    // Step 10: denoising with the pre-history as the noise.
    if (!denoise(job.data, n, job.npre)) return finish(kQuakeDenoiseFailed);
    if (job.stop.load()) return finish(kQuakeStopped);

    // Step 11: the P arrival, the first sample left.
    int p = -1;
    // The exact comparison with 0 works because the denoising is expected to leave true zeros
    // ahead of the arrival.
    for (int i = 0; i < n && p < 0; ++i)
        if (datap[0][i] * datap[0][i] + datap[1][i] * datap[1][i] + datap[2][i] * datap[2][i] != 0) p = i;
    if (p < 0) return finish(kQuakeDenoiseFailed);
    k.p = p;
    const double tP = job.tOn + p * job.dt;
    // Dates count in days: p = 1500 at 0.01 s adds 15 / 86400 of a day.
    job.pArrival = job.dOn + p * job.dt / 86400;
    writeDtu(job, "4_DataAfterFiltrNoise.dtu", QStringLiteral("Сигнал после вейвлет-фильтрации фоновых шумов"),
             three(datap, job, false), n, job.tOn);

    // Step 12: the polarization curve on the band-passed copy.
    const int w = job.w;
    CPolarizationEigen eigen;
    // The window covers samples i to i + w - 1, so the loop stops w before the end. Samples before
    // p and in the tail keep the value 0.
    for (int i = p; i < n - w; ++i) {
        if ((i & 1023) == 0 && job.stop.load()) return finish(kQuakeStopped);
        float v = -1;
        eigen.Compute(work[0].data() + i, work[1].data() + i, work[2].data() + i, w, &v);
        curve[std::size_t(i)] = v;
    }
    writeDtu(job, "5_SelfNumberBefore.dtu", QStringLiteral("Cобственное число эллипсоида"),
             {{curve.data(), QStringLiteral("Собственное число"), QString()}}, n, job.tOn);

    // Step 13: the curve's maximum.
    const int m = int(std::max_element(curve.begin() + p, curve.end()) - curve.begin());
    // The search starts at p, so m is never before p, and of equal maxima the first is taken. m
    // can be 0 only when p is 0 as well.
    k.m = m;
    if (m == 0) return finish(kQuakeCurveMaxAtZero);

    // Step 14: the mean of the w values before each sample (fewer at the start).
    for (int i = p; i < m; ++i) {
        // For i = 1500 and w = 200 this averages samples 1300 to 1499. The curve is 0 before p, so
        // the smoothed curve rises from 0 over the first w samples after the arrival.
        const int from = std::max(0, i - w);
        smooth[std::size_t(i)] = i > from ? float(meanOf(curve.data(), from, i)) : curve[std::size_t(i)];
    }
    writeDtu(job, "6_SelfNumberAfter.dtu", QStringLiteral("Cобственное число эллипсоида после фильтрации"),
             {{smooth.data(), QStringLiteral("Собственное число"), QString()}}, n, job.tOn);

    // Steps 15-16: end of the P phase and start of the S phase.
    const int e = FindPhaseEnd(smooth.data(), n, p, m, job.zigzag);
    k.e = e;
    if (e == 0) {
        job.type = 1;
        return finish(kQuakeNoPhases);
    }
    // e - p is used below as the length of the noise stretch, so the end must not lie before the
    // arrival.
    if (e < p) {
        job.type = 1;
        return finish(kQuakePEndBeforeP);
    }
    const int b = FindPhaseStart(smooth.data(), n, m, p, job.zigzag);
    // The start of the S phase is only checked and reported; the S arrival itself comes from the
    // burst search below.
    k.b = b;
    if (b == 0) {
        job.type = 1;
        return finish(kQuakeNoPhases);
    }
    if (b < p) {
        job.type = 1;
        return finish(kQuakeSStartBeforeP);
    }

    // Step 17: the S arrival, the P phase as the noise.
    int s1 = -1;
    {
        // The pointers are moved to p, so the first e - p samples are the P phase and s1 counts
        // from p: s1 = 800 with p = 1500 means sample 2300. The same buffers serve as input and
        // output, which changes job.data from p on.
        float* const in[3] = {job.data[0].data() + p, job.data[1].data() + p, job.data[2].data() + p};
        const float* const cin[3] = {in[0], in[1], in[2]};
        if (!FindBurstAfterNoise(cin, in, n - p, e - p, &s1, nullptr)) return finish(kQuakeSPhaseFailed);
    }
    const int s = s1 + p;
    k.s = s;
    writeDtu(job, "7_DataAfterFiltrPphase.dtu", QStringLiteral("Cигнал после вейвлет-фильтрации P-фазы"),
             three(datap, job, false), n, job.tOn);
    // An S arrival inside the P phase is no arrival. sArrival is set only after this test, so it
    // stays 0 here.
    if (e >= s) {
        job.type = 1;
        return finish(kQuakeNoPhases);
    }
    if (job.stop.load()) return finish(kQuakeStopped);

    // Steps 19-20.
    const double tS = job.tOn + s * job.dt;
    job.sArrival = job.dOn + s * job.dt / 86400;
    // The peaks come from the amplitude before denoising. They must be taken now, as amp is handed
    // to ComputeDisplacement as a writable buffer.
    k.maxP = maxOf(amp, p, e);
    k.maxS = maxOf(amp, s, n);

    // Step 21: displacement; the event data get the centred raw data.
    DisplacementSetup ds;
    ds.fs = job.fs;
    ds.fmin = job.fminMag;
    ds.fmax = job.fmaxMag;
    // The unit of the first channel speaks for all three: a lower-case Latin g anywhere in it
    // counts, while "м/с^2" does not match.
    ds.unitIsG = job.units[0].contains(QLatin1Char('g'));
    ds.pFrom = p;
    ds.pTo = e;
    ds.sFrom = s;
    ds.sTo = n;
    DisplacementResult dr;
    {
        float* const r3[3] = {raw[0].data(), raw[1].data(), raw[2].data()};
        float* const c3[3] = {job.data[0].data(), job.data[1].data(), job.data[2].data()};
        float* const w3[3] = {work[0].data(), work[1].data(), work[2].data()};
        if (!ComputeDisplacement(ds, r3, n, c3, w3, amp.data(), &dr)) return finish(kQuakeDisplacementFailed);
    }
    job.dp = dr.dp;
    job.ds = dr.ds;
    writeDtu(job, "8_0_mm_comp.dtu", QStringLiteral("Компоненты сигнала перемещения"),
             three(rawp, job, true, QStringLiteral("мм")), n, job.tOn);
    // Moves the event so that sample 0 is the P arrival. The vectors keep their length n and old
    // samples remain past dataCount, so readers must stop at dataCount.
    for (int c = 0; c < 3; ++c) std::copy(job.data[c].begin() + p, job.data[c].end(), job.data[c].begin());
    job.dataCount = n - p;
    writeDtu(job, "9_SignalForArray.dtu", QStringLiteral("Сигналы, подаваемые на ножки компонента"),
             [&] {
                 std::vector<Column> c = three(datap, job, true);
                 for (int j = 0; j < 3; ++j) c[std::size_t(j)].unit = job.units[j];
                 return c;
             }(),
             job.dataCount, tP);

    // Step 22: main periods on the smoothed displacement.
    {
        double per[3] = {job.periods[0], job.periods[1], job.periods[2]};
        std::vector<float> smoothed;
        ComputeMainPeriods(rawp, n, dr.peakIndex, job.fs, job.mainPeriodAverage, per, job.needDtu ? &smoothed : nullptr);
        for (int c = 0; c < 3; ++c) job.periods[c] = float(per[c]);
        // The table is written only when three runs of n samples, one per component, were filled
        // in.
        if (smoothed.size() == std::size_t(3) * std::size_t(n)) {
            const float* sm[3] = {smoothed.data(), smoothed.data() + n, smoothed.data() + 2 * std::size_t(n)};
            writeDtu(job, "8_1_mm_filter.dtu", QStringLiteral("Компоненты сигнала перемещения после сглаживания"),
                     three(sm, job, true, QStringLiteral("мм")), n, job.tOn);
        }
    }

    // Steps 23-25: origin, distance, magnitude (k above 1: the setter refuses the rest).
    const double delay = tS - tP;
    // Over a distance D the P wave needs D / vp and the S wave k times that, so the delay is D *
    // (k - 1) / vp. With vp = 6.8, k = 1.74 and a delay of 10 s the distance is about 91.9 km and
    // the origin lies 13.5 s before the P arrival.
    const double km1 = double(job.k) - 1;
    job.origin = km1 > 0 ? job.pArrival - delay / 86400 / km1 : job.pArrival;
    job.distance = km1 > 0 ? float(job.vp * delay / km1) : -1.0f;
    // Takes the larger of the P and S displacements and the period of Z, so both the displacement
    // and the period step must have run.
    job.magnitude = QuakeMagnitude(job.magA, job.magB, job.magC, job.distance, std::max(job.dp, job.ds), job.periods[2]);

    // Step 27.
    job.type = amax > job.thresholdAccel ? 4 : 3;
    // On this path the code equals the type: 4 when the band-passed peak exceeded the threshold,
    // otherwise 3.
    code = job.type;
    return finish(code);
}

} // namespace kuv
