/*
 * Turns the window of a finished event into its measured parameters and an event type.
 * FunctionSecond drives the whole sequence: it reads three axes, filters them, derives
 * acceleration, velocity and displacement, takes peaks, runs the classifiers, and looks for the P
 * phase, the main periods and the S phase. Later steps depend on earlier ones: the P index sets
 * the event's start and duration, and the S search begins from it. Results go into the caller's
 * event structure, while the optional report records what was reached and which signal files were
 * written. The helpers above it work on plain sample arrays and keep no state between calls.
 */
#include "SensorEventStage.h"

#include "SensorHelpers.h"

#include <CDFlux.h>
#include <CustomKuvThread.h>
#include <IirFiltrDouble.h>
#include <KuvStructure.h>
#include <PhaseHelpers.h>

#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kuv::seismo {

using kuv::algorithm::dsp::seismo::CFalseEventPolarization;
using kuv::algorithm::dsp::seismo::CFalseEventWavelet;
using kuv::algorithm::dsp::seismo::FalseEventVote;

namespace {

// The format attribute lets the compiler check the arguments against the format string, as it does
// for printf. A message longer than 511 characters is cut by vsnprintf, not overrun.
void trace(bool on, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void trace(bool on, const char* fmt, ...)
{
    if (!on)
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::fputs(text, stderr);
}

// A block without a stop flag counts as never stopped, so the flag is optional for the caller.
bool stopped(const EventStageBlock& b) { return b.stop && b.stop->load(); }

// The start date is counted in days and t in seconds, so t = 43200 adds 0.5 to the date.
double serverDate(const EventStageBlock& b, double t) { return b.startDate + t / 86400.0; }

// A band filter for the rate, reset (a fresh object starts from rest).
bool bandFilter(double* v, std::int64_t n, double* rate, double f1, double f2)
{
    CIirFiltrBandDouble band;
    if (!band.SetParameter(rate) || !band.SetBand(f1, f2))
        return false;
    return band.Filter(v, int(n));
}

// The filter object is local, so no state passes from one axis or quantity to the next. False
// means the type was refused or the filtering failed; callers fold it into motionOk.
bool simpleFilter(const double* in, double* out, std::int64_t n, double* rate, std::uint32_t type)
{
    CIirFiltrSimpleDouble f;
    f.SetParameter(rate);
    if (!f.SetType(type, 0.0))
        return false;
    return f.Filter(in, out, int(n));
}

// Needs 0 <= from <= v.size(), because the remaining length is converted to an unsigned count. The
// caller clamps from to the window length for this reason.
double maxAbs(const std::vector<double>& v, std::int64_t from)
{
    return MaxAbsFinite(v.data() + from, std::size_t(std::int64_t(v.size()) - from));
}

// Both sets have the window's length, and sample 0 of each lies at t0, so one index means the same
// moment in raw and filtered data. The run-in samples have already been dropped here.
struct Signals {
    std::vector<float> raw[3], filtered[3];
};

// Turning point search over distinct samples, with the start inside 1 .. n-1.
struct Turning {
    std::int32_t index = 0;
    float value = 0;
    int kind = 0; // 1 maximum, -1 minimum, 0 none
};

// The range check comes first so that a start at the very edge gives false instead of reaching the
// search. On failure *t is left as it was; callers must look at the return value before they use
// the index.
bool turningPoint(const float* v, std::int32_t n, std::int32_t start, int direction, int wanted, Turning* t)
{
    if (n < 3 || start < 1 || start > n - 1)
        return false;
    int index = 0, kind = 0;
    float value = 0;
    if (!FindNextExtremum(v, n, start, direction, wanted, &index, &value, &kind))
        return false;
    t->index = index;
    t->value = value;
    t->kind = kind;
    return true;
}

// The name enters the report only after the file was written, so report->files lists the files
// that succeeded. A failed write is otherwise silent and does not change the event's result.
void writeFile(const EventStageBlock& b, EventStageReport* report, const char* name, const QString& title,
               bool magnitude, const float* x, const float* y, const float* z, const SignalFileColumns& cols,
               double t0, std::int64_t count, int channels)
{
    const QString path = b.folder + QString::fromLatin1(name);
    if (WriteSignalFile(path, title, magnitude, x, y, z, cols, serverDate(b, t0), t0, count, channels, b.rate) &&
        report)
        report->files.emplace_back(name);
}

} // namespace

// Centred mean with a running sum, so the cost does not grow with w. An even w is widened to the
// next odd one: w = 4 gives h = 2 and five samples. Near the ends the window shrinks and the
// divisor with it; for n = 10 and h = 2, out[0] is the mean of in[0..2]. The output must not
// overlap the input, since samples are subtracted from the sum after their own output has been
// written.
void MovingAverage(const float* in, std::int32_t n, std::int32_t w, float* out)
{
    const std::int32_t h = (w | 1) / 2;
    double sum = 0;
    std::int32_t lo = 0, hi = -1; // the window [lo, hi]
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t a = std::max(0, i - h), e = std::min(n - 1, i + h);
        while (hi < e)
            sum += in[++hi];
        while (lo < a)
            sum -= in[lo++];
        out[i] = float(sum / double(hi - lo + 1));
    }
}

// Measures one full swing, from a turning point to the next one of the same kind, on each side of
// a centre near k. With the centre at 100, the opposite point at 130 and the next like point at
// 160, the forward period is 60 samples. False means that no turning point was found on one side
// of k. True with *samples = 0 is possible too, when neither side holds a complete swing.
bool MainPeriodSamples(const float* s, std::int32_t n, std::int32_t k, std::int32_t* samples)
{
    *samples = 0;
    Turning back, fwd;
    if (!turningPoint(s, n, k, -1, 0, &back) || !turningPoint(s, n, k, +1, 0, &fwd))
        return false;
    Turning c;
    // Like kinds on both sides mean that k itself lies between two minima or two maxima, so k
    // serves as the centre. Kind 0 then lets the searches in side accept a turning point of either
    // kind.
    if (back.kind == fwd.kind) {
        c.index = k;
        c.value = s[k];
        c.kind = 0;
    } else {
        // Compared with k itself, not with the backward point's distance.
        c = fwd.index - k > k ? back : fwd;
    }
    auto side = [&](int dir, Turning* opposite, Turning* same) {
        return turningPoint(s, n, c.index, dir, c.kind == 0 ? 0 : -c.kind, opposite) &&
               turningPoint(s, n, opposite->index, dir, c.kind, same);
    };
    Turning of, sf, ob, sb;
    const bool hasF = side(+1, &of, &sf);
    const bool hasB = side(-1, &ob, &sb);
    // Both differences are computed even when a side failed and its indexes are incomplete; the
    // branches below read a difference only after checking hasF or hasB.
    const std::int32_t df = sf.index - c.index, db = c.index - sb.index;
    if (hasF && hasB) {
        // A side's swing is the larger of its two legs. The side with the stronger swing gives the
        // period, since small ripples would otherwise pass for a cycle; equal swings take the
        // longer period.
        const double swingF = std::max(std::fabs(double(c.value) - of.value), std::fabs(double(of.value) - sf.value));
        const double swingB = std::max(std::fabs(double(c.value) - ob.value), std::fabs(double(ob.value) - sb.value));
        *samples = swingF > swingB ? df : swingB > swingF ? db : std::max(df, db);
    } else if (hasF) {
        *samples = df;
    } else if (hasB) {
        *samples = db;
    }
    return true;
}

// Walks from s towards e, in either direction, past a fall and returns the first sample of the
// following rise that lasts. That is one step after the lowest sample: 5, 4, 3, 4, 5, 6 with s =
// 0, e = 5 and w = 1 gives 3, not 2. If no rise lasts, the start of the latest short one is
// returned, and -1 if there was none. Bad arguments, including s == e, also give -1.
std::int32_t FindSignificantValley(const float* v, std::int32_t n, std::int32_t s, std::int32_t e, std::int32_t w)
{
    if (!v || n < 2 || s < 0 || e < 0 || s >= n || e >= n || s == e || w < 0)
        return -1;
    const int d = s < e ? 1 : -1;
    auto beyond = [&](std::int32_t i) { return d > 0 ? i > e : i < e; };
    // The current step compares v[to] with v[from].
    std::int32_t from = s, to = s + d;
    auto kindOf = [&](std::int32_t a, std::int32_t b) { return v[b] < v[a] ? -1 : v[b] > v[a] ? 1 : 0; };
    // Checks the run whose first step is (from, to) of kind k; moves the walk
    // past what it examined. Returns 1 long, 0 short, -1 the walk reached e.
    auto run = [&](int k) -> int {
        std::int32_t a = to;
        // After the first step, w + 1 more steps must pass without a reversal. Flat steps are
        // tolerated in between, but the last one must go the run's way. With w = 3 a long run thus
        // spans five steps.
        for (std::int32_t m = 1; m <= w + 1; ++m) {
            const std::int32_t b = a + d;
            if (beyond(b))
                return -1;
            const int sk = kindOf(a, b);
            if (sk == -k) {
                from = b;
                to = b + d;
                return 0;
            }
            if (m == w + 1) {
                if (sk == k) {
                    from = b;
                    to = b + d;
                    return 1;
                }
                // Flat last step: the next comparison passes the sample after it over.
                if (b == e)
                    return -1;
                from = b;
                to = b + 2 * d;
                return 0;
            }
            a = b;
        }
        return -1;
    };
    bool first = true;
    bool fallPassed = false;
    while (!fallPassed) {
        if (beyond(to))
            return -1;
        const int k = kindOf(from, to);
        // A walk that starts downhill accepts that fall at once, whatever its length. Otherwise it
        // must first find a long fall, so that a small dip on the way up is not taken for the
        // slope into the valley.
        if (first && k < 0)
            break;
        first = false;
        if (k < 0) {
            const int r = run(-1);
            if (r < 0)
                return -1;
            fallPassed = r == 1;
        } else {
            from = to;
            to += d;
        }
    }
    std::int32_t candidate = -1;
    for (;;) {
        if (beyond(to))
            return candidate;
        const int k = kindOf(from, to);
        if (k > 0) {
            // The candidate is kept before the run is checked, because run moves from and to. A
            // short rise leaves it in place as the fallback while the walk goes on, and a later
            // rise overwrites it.
            candidate = to;
            const int r = run(1);
            if (r == 1)
                return candidate;
            if (r < 0)
                return candidate;
        } else {
            from = to;
            to += d;
        }
    }
}

// Traces the enabled classifiers, then has the whole list voted on. The returned type is
// provisional: FunctionSecond later turns SSM_EVENT_END into strong or minor by peak acceleration,
// and anything else into false.
std::int32_t VoteClassifiers(const std::vector<CCustomFalseEvent*>& list, bool on, std::uint32_t sensor)
{
    for (const CCustomFalseEvent* c : list)
        if (c && c->m_bEnabled)
            trace(on, "Tremix sens %u: %s: bEvent = %u, Algr_ActualEvent = %d\n", sensor, c->Name(),
                  c->Result().result, c->m_nRole);
    const FalseEventVote v = kuv::algorithm::dsp::seismo::VoteFalseEvent(list.data(), list.size());
    trace(on, "Tremix sens %u: bActualEvent = %d, bFalseEvent = %d, bSeismoEvent = %d\n", sensor, int(v.actual),
          int(v.falseEvent), int(v.seismic));
    return kuv::algorithm::dsp::seismo::VoteEventType(v);
}

// Returns 0 when the sequence ran to its end, -1 for a null event or an unusable rate or length,
// -2 when stopped and -3 when the signal buffers could not be allocated. A failed read does not
// end it: the affected axis is zero and report->readOk is false. After -2 the event may be partly
// filled.
int FunctionSecond(EventStageBlock& b, EventStageReport* report)
{
    // The stand-by report lets the code below write to rep without testing for null. Whichever is
    // used is cleared first, so nothing remains from an earlier event.
    EventStageReport local;
    EventStageReport& rep = report ? *report : local;
    rep = EventStageReport();
    const bool dbg = b.sens.bNeedOutputDebug != 0;
    const std::uint32_t id = b.sens.objectID;
    double f = b.rate;
    const std::int64_t T = b.totalLength;
    // Every exit goes through here so that the owner hears about failures as well as success. Once
    // the stop flag is set no message is posted, so an owner that asked for a stop must not wait
    // for one.
    auto done = [&](int rc) {
        if (b.owner && !stopped(b))
            PostMessage(b.owner, WM_KUV_JOB_DONE, 0, 0);
        return rc;
    };
    Ssm_str_EventParam* ev = b.event;
    if (!ev)
        return done(-1);

    // 1-2: the window's frame, the detector's result and the working event.
    const double nd = std::floor(double(b.detector.timePreHistory) * f);
    // The range test protects the conversion to an integer; a NaN fails it as well and gives 0. N
    // may still exceed the window, which is why it is clamped to T where it is used as an index.
    const std::int32_t N = nd > 0 && nd < 1e9 ? std::int32_t(nd) : 0;
    rep.preHistory = N;
    const bool okFrame = f > 0 && std::isfinite(f) && T > 0 && T <= kMaxEventSamples;
    // The window is placed by its end: endTime = 1000, T = 6000 and f = 100 give t0 = 940.
    const double t0 = okFrame ? b.endTime - double(T) / f : b.endTime;
    trace(dbg, "Tremix sens %u: FunctionSecond: freqADCfloat %f, sizePreHistory %d\n", id, f, N);
    const bool wantFiles = b.sens.bNeedDTU != 0 && b.detector.typeDtct != 2;
    if (b.detectorResult) {
        b.detectorResult->result = 1;
        b.detectorResult->value = 0;
        ktSetStructureTimeLocal(&b.detectorResult->header, b.endDate);
    }
    ev->objectID = id;
    ev->typeEvent = SSM_EVENT_NO;
    // The fields are cleared before the frame check, so an early return leaves zeros and not the
    // values of a previous event. The -1 in dTps stays unless an S phase is found.
    for (float* p : {&ev->peakAccelX, &ev->peakAccelY, &ev->peakAccelZ, &ev->peakAccelA, &ev->peakVelocityX,
                     &ev->peakVelocityY, &ev->peakVelocityZ, &ev->peakVelocityA, &ev->peakMotionX, &ev->peakMotionY,
                     &ev->peakMotionZ, &ev->peakMotionA, &ev->mainPeriodX, &ev->mainPeriodY, &ev->mainPeriodZ,
                     &ev->signalSrcSNR})
        *p = 0;
    ev->dTps = -1;
    ev->durationEvent = 0;
    ev->endEventTimeFlux = b.endTime;
    ktSetStructureTimeLocal(&ev->header, serverDate(b, t0));
    if (!okFrame) {
        ev->typeEvent = SSM_EVENT_ERROR;
        return done(-1);
    }
    const std::int32_t n = std::int32_t(T);

    // 3: the window with 5 s in front for the filters to settle.
    const std::int64_t L = std::int64_t(std::floor(5.0 * f));
    // The read still ends at endTime, so the extra samples lie before t0. At 100 Hz L is 500, and
    // index 500 of the buffer is sample 0 of the window.
    const std::int64_t total = T + L;
    Signals sig;
    bool readOk = true;
    try {
        std::vector<float> buf(static_cast<std::size_t>(total));
        std::vector<double> work(static_cast<std::size_t>(total));
        for (int a = 0; a < 3; ++a) {
            if (stopped(b))
                return done(-2);
            int rc = -101;
            std::fill(buf.begin(), buf.end(), 0.0f);
            if (b.read)
                rc = b.read(a, b.endTime, std::int32_t(total), buf.data());
            else if (b.flux && b.channels[std::size_t(a)].index >= 0)
                rc = b.flux->GetChannelData(b.channels[std::size_t(a)].index, 0, b.endTime, std::int32_t(total),
                                            buf.data());
            if (rc != 0) {
                // Nothing of a failed read is used: the axis is silent.
                readOk = false;
                std::fill(buf.begin(), buf.end(), 0.0f);
            }
            // Non-finite samples must be replaced before filtering: a recursive filter feeds its
            // output back, so one NaN would spoil the samples after it.
            for (std::int64_t i = 0; i < total; ++i)
                work[std::size_t(i)] = std::isfinite(buf[std::size_t(i)]) ? buf[std::size_t(i)] : 0.0;
            bandFilter(work.data(), total, &f, b.sens.bandFreq_F1, b.sens.bandFreq_F2);
            sig.raw[a].assign(buf.begin() + L, buf.end());
            for (float& v : sig.raw[a])
                if (!std::isfinite(v))
                    v = 0;
            sig.filtered[a].resize(std::size_t(T));
            for (std::int64_t i = 0; i < T; ++i)
                sig.filtered[a][std::size_t(i)] = float(work[std::size_t(i + L)]);
        }
    } catch (const std::bad_alloc&) {
        trace(dbg, "Tremix sens %u: FunctionSecond: problems with memory allocation\n", id);
        ev->typeEvent = SSM_EVENT_ERROR;
        return done(-3);
    }
    rep.readOk = readOk;
    SignalFileColumns serverCols;
    for (int a = 0; a < 3; ++a) {
        serverCols.names[a] = b.channels[std::size_t(a)].name;
        serverCols.units[a] = b.units[a];
    }
    // 4
    if (wantFiles) {
        writeFile(b, &rep, "0_Flux.dtu", QStringLiteral("Исходные сигналы с сервера"), false, sig.raw[0].data(),
                  sig.raw[1].data(), sig.raw[2].data(), serverCols, t0, T, 3);
        writeFile(b, &rep, "1_Filtr.dtu", QStringLiteral("Отфильтрованные исходные сигналы"), false,
                  sig.filtered[0].data(), sig.filtered[1].data(), sig.filtered[2].data(), serverCols, t0, T, 3);
    }

    // 5: acceleration, velocity and displacement by sensor type.
    std::vector<double> acc[3], vel[3], mot[3];
    std::vector<float> motF[3], motAmp;
    bool motionOk = true;
    {
        // The unit of the first axis decides for all three, so the axes are expected to share one
        // unit.
        const bool g = b.units[0].contains(QLatin1Char('g'));
        std::vector<double> in(static_cast<std::size_t>(T));
        for (int a = 0; a < 3; ++a) {
            if (stopped(b))
                return done(-2);
            // This pass works on the window alone, without the run-in. Taking the mean off first
            // keeps a constant offset from hitting the resting filter as a step at sample 0.
            double mean = 0;
            for (float v : sig.raw[a])
                mean += v;
            mean /= double(T);
            for (std::int64_t i = 0; i < T; ++i)
                in[std::size_t(i)] = sig.raw[a][std::size_t(i)] - mean;
            // The call stands to the left of && on purpose: the filter still runs after an earlier
            // failure, and motionOk remembers that failure.
            motionOk = bandFilter(in.data(), T, &f, b.calc.bandFreqForMagn_F1, b.calc.bandFreqForMagn_F2) && motionOk;
            acc[a].assign(std::size_t(T), 0.0);
            vel[a].assign(std::size_t(T), 0.0);
            mot[a].assign(std::size_t(T), 0.0);
            // The measured signal becomes acceleration for type 0, velocity for type 1 and
            // displacement otherwise. The other two quantities are derived from it, in type 0 and
            // the default as a chain where the second uses the first one's result.
            switch (b.sens.sensorType) {
            case 0:
                acc[a] = in;
                motionOk = simpleFilter(in.data(), vel[a].data(), T, &f, g ? 5 : 6) && motionOk;
                motionOk = bandFilter(vel[a].data(), T, &f, b.calc.bandFreqForMagn_F1, b.calc.bandFreqForMagn_F2) &&
                           motionOk;
                motionOk = simpleFilter(vel[a].data(), mot[a].data(), T, &f, 4) && motionOk;
                motionOk = bandFilter(mot[a].data(), T, &f, b.calc.bandFreqForMagn_F1, b.calc.bandFreqForMagn_F2) &&
                           motionOk;
                break;
            case 1:
                vel[a] = in;
                motionOk = simpleFilter(in.data(), mot[a].data(), T, &f, 6) && motionOk;
                motionOk = bandFilter(mot[a].data(), T, &f, b.sens.bandFreq_F1, b.sens.bandFreq_F2) && motionOk;
                motionOk = simpleFilter(in.data(), acc[a].data(), T, &f, 2) && motionOk;
                motionOk = bandFilter(acc[a].data(), T, &f, b.sens.bandFreq_F1, b.sens.bandFreq_F2) && motionOk;
                break;
            default:
                mot[a] = in;
                motionOk = simpleFilter(in.data(), vel[a].data(), T, &f, 2) && motionOk;
                motionOk = simpleFilter(vel[a].data(), acc[a].data(), T, &f, 2) && motionOk;
                break;
            }
            motF[a].resize(std::size_t(T));
            for (std::int64_t i = 0; i < T; ++i)
                motF[a][std::size_t(i)] = float(mot[a][std::size_t(i)]);
        }
        std::vector<double> amp(static_cast<std::size_t>(T));
        float* peaks[3][4] = {{&ev->peakAccelX, &ev->peakAccelY, &ev->peakAccelZ, &ev->peakAccelA},
                              {&ev->peakVelocityX, &ev->peakVelocityY, &ev->peakVelocityZ, &ev->peakVelocityA},
                              {&ev->peakMotionX, &ev->peakMotionY, &ev->peakMotionZ, &ev->peakMotionA}};
        std::vector<double>* q[3] = {acc, vel, mot};
        // Peaks are taken from the end of the pre-history on, so noise before the event cannot set
        // them. With N >= T no samples are left for them.
        const std::int64_t from = std::min<std::int64_t>(N, T);
        for (int k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a)
                *peaks[k][a] = float(maxAbs(q[k][a], from));
            VectorMagnitude(q[k][0].data(), q[k][1].data(), q[k][2].data(), std::size_t(T), amp.data());
            *peaks[k][3] = float(maxAbs(amp, from));
            if (k == 2) {
                motAmp.resize(std::size_t(T));
                for (std::int64_t i = 0; i < T; ++i)
                    motAmp[std::size_t(i)] = float(amp[std::size_t(i)]);
            }
        }
        // SNR of the filtered set's amplitude: the event part over the pre-history.
        double ePart = 0, pPart = 0;
        for (std::int64_t i = 0; i < T; ++i) {
            const double x = sig.filtered[0][std::size_t(i)], y = sig.filtered[1][std::size_t(i)],
                         z = sig.filtered[2][std::size_t(i)];
            (i < from ? pPart : ePart) += x * x + y * y + z * z;
        }
        // With T = 6000 and N = 2000, the first 2000 samples give the noise level and the other
        // 4000 the event level; levels of 0.5 and 2 make a ratio of 4. The ratio stays 0 without a
        // pre-history, or when it is silent, so there is no division by zero.
        const double rmsP = from > 0 ? std::sqrt(pPart / double(from)) : 0;
        const double rmsE = T > from ? std::sqrt(ePart / double(T - from)) : 0;
        ev->signalSrcSNR = motionOk && rmsP > 0 && std::isfinite(rmsE / rmsP) ? float(rmsE / rmsP) : 0.0f;
    }
    rep.motionOk = motionOk;
    // 6
    if (wantFiles && readOk) {
        SignalFileColumns c;
        c.names[0] = QStringLiteral("X");
        c.names[1] = QStringLiteral("Y");
        c.names[2] = QStringLiteral("Z");
        for (auto& u : c.units)
            u = QStringLiteral("mm");
        writeFile(b, &rep, "4_Motion.dtu", QStringLiteral("Сигнал перемещения"), false, motF[0].data(),
                  motF[1].data(), motF[2].data(), c, t0, T, 3);
        SignalFileColumns m;
        m.names[0] = QStringLiteral("Амплитуда");
        m.units[0] = QStringLiteral("mm");
        writeFile(b, &rep, "5_MotionAmpl.dtu", QStringLiteral("Амплитуда перемещения"), false, motAmp.data(),
                  nullptr, nullptr, m, t0, T, 1);
    }

    // 7: classifiers and the P phase.
    std::int32_t P = 0;
    CFalseEventWavelet* wavelet = nullptr;
    CFalseEventPolarization* polar = nullptr;
    const auto& list = b.classifiers;
    if (!list.empty()) {
        rep.classifiersRan = true;
        // The order of the list matters: the wavelet classifier belongs at index 0 and the
        // polarization one at index 1. These two run without a look at m_bEnabled, because the
        // phase search needs their results. Another kind in either place gives null here and is
        // not calculated.
        wavelet = dynamic_cast<CFalseEventWavelet*>(list[0]);
        polar = list.size() > 1 ? dynamic_cast<CFalseEventPolarization*>(list[1]) : nullptr;
        const float* fx = sig.filtered[0].data();
        const float* fy = sig.filtered[1].data();
        const float* fz = sig.filtered[2].data();
        if (wavelet) {
            wavelet->AdoptPreHistory(N);
            wavelet->Reinit();
            wavelet->Calculate(fx, fy, fz, n);
            ktSetStructureTimeLocal(&wavelet->Result().header, b.endDate);
            // The upper limit n is allowed and means an onset at the window's end, so later code
            // must test P < n before using it as an index.
            P = std::clamp(wavelet->Onset(), 0, n);
        }
        if (stopped(b))
            return done(-2);
        if (polar) {
            polar->AdoptPreHistory(P);
            polar->Reinit();
            polar->Calculate(fx, fy, fz, n);
            ktSetStructureTimeLocal(&polar->Result().header, b.endDate);
            const auto& r = polar->Result();
            const auto& series = polar->Series();
            // Moves the onset forward to the first sample where the polarization reaches its
            // threshold, for example from 2000 to 2050. The denoised samples passed over are
            // zeroed to match the new onset.
            if (r.value > r.valueThreshold) {
                while (P < n && std::size_t(P) < series.size() && series[std::size_t(P)] < r.valueThreshold) {
                    if (wavelet)
                        for (int a = 0; a < 3; ++a)
                            if (std::size_t(P) < wavelet->Denoised(a).size())
                                wavelet->Denoised(a)[std::size_t(P)] = 0.0f;
                    ++P;
                }
            }
        }
        for (std::size_t i = 2; i < list.size(); ++i) {
            CCustomFalseEvent* c = list[i];
            if (!c || !c->m_bEnabled)
                continue;
            if (stopped(b))
                return done(-2);
            // The remaining classifiers get the refined P as their pre-history, so they must run
            // after the two above.
            c->AdoptPreHistory(P);
            c->Reinit();
            const bool raw = c->m_nSignalSelector == 1;
            const auto& s = raw ? sig.raw : sig.filtered;
            c->Calculate(s[0].data(), s[1].data(), s[2].data(), n);
            ktSetStructureTimeLocal(&c->Result().header, b.endDate);
        }
    }
    rep.p = P;
    // With t0 = 940, P = 2050 and f = 100, tP is 960.5; an endTime of 1000 then gives a duration
    // of 39.5 s. The header, first stamped with the window's start, is moved to this moment.
    const double tP = double(P) / f + t0;
    ev->durationEvent = b.endTime - tP;
    ktSetStructureTimeLocal(&ev->header, serverDate(b, tP));
    // 8
    if (wantFiles && readOk && motionOk && polar) {
        SignalFileColumns c;
        c.names[0] = QStringLiteral("AxisMax");
        c.units[0] = QStringLiteral("мкм/с^2");
        // A copy, padded with zeros to T because the writer is given T as its count. It is taken
        // before step 11 calls SmoothSeries on the same classifier.
        auto series = polar->Series();
        series.resize(std::size_t(T), 0.0f);
        writeFile(b, &rep, "2_Polar0.dtu", QStringLiteral("Исходный сигнал поляризации"), false, series.data(),
                  nullptr, nullptr, c, t0, T, 1);
    }
    if (wantFiles && readOk && motionOk && wavelet) {
        std::vector<float> d[3];
        for (int a = 0; a < 3; ++a) {
            d[a] = wavelet->Denoised(a);
            d[a].resize(std::size_t(T), 0.0f);
        }
        writeFile(b, &rep, "6_P_S.dtu", QStringLiteral("Сигналы после фильтрации фоновых шумов"), false,
                  d[0].data(), d[1].data(), d[2].data(), serverCols, t0, T, 3);
    }

    // 9: the vote.
    ev->typeEvent = list.empty() ? SSM_EVENT_FALSE : VoteClassifiers(list, dbg, id);

    // 10: main periods on the smoothed displacement around the amplitude's peak.
    bool periodsOk = false;
    {
        const double bw = std::trunc(double(b.calc.timeAverTxyz) * f);
        std::int32_t k = 0;
        // The strict comparison keeps the first of equal peaks. A peak at sample 0 makes
        // MainPeriodSamples fail, since the search cannot start at the edge.
        for (std::int32_t i = 1; i < n; ++i)
            if (motAmp[std::size_t(i)] > motAmp[std::size_t(k)])
                k = i;
        if (bw > 2 && bw < double(n)) {
            periodsOk = true;
            std::vector<float> sm(static_cast<std::size_t>(T));
            float* out[3] = {&ev->mainPeriodX, &ev->mainPeriodY, &ev->mainPeriodZ};
            for (int a = 0; a < 3; ++a) {
                MovingAverage(motF[a].data(), n, std::int32_t(bw), sm.data());
                std::int32_t samples = 0;
                if (!MainPeriodSamples(sm.data(), n, k, &samples))
                    periodsOk = false;
                double period = double(samples) / f;
                // A period as long as the event or longer cannot have been seen in full within it,
                // so it is reported as 0.
                if (period >= ev->durationEvent)
                    period = 0;
                *out[a] = float(period);
            }
        }
    }
    rep.periodsOk = periodsOk;
    if (stopped(b))
        return done(-2);

    // 11: the S phase.
    std::vector<float> averaged;
    // SmoothSeries stands last so that it is called only when both classifiers exist; the series
    // is copied after it to get the smoothed values.
    if (polar && wavelet && sig.filtered[0].size() == sig.filtered[1].size() && polar->SmoothSeries()) {
        averaged = polar->Series();
        const std::int32_t m = std::int32_t(std::min<std::size_t>(averaged.size(), std::size_t(n)));
        if (P < m) {
            std::int32_t c = P;
            for (std::int32_t i = P; i < m; ++i)
                if (averaged[std::size_t(i)] > averaged[std::size_t(c)])
                    c = i;
            const double wd = std::floor(f * double(b.calc.timeAverZigZag));
            const std::int32_t w = wd > 0 && wd < 1e9 ? std::int32_t(wd) : 0;
            auto inside = [&](std::int32_t g) { return g > P && g < c; };
            // The valley between P and the highest later peak c separates the phases. It is sought
            // forward from P, then backward from c, and a result on or outside the limits is
            // dropped. The midpoint is the last resort: P = 2050 and c = 2450 give 2250.
            std::int32_t g = FindSignificantValley(averaged.data(), m, P, c, w);
            if (!inside(g))
                g = FindSignificantValley(averaged.data(), m, c, P, w);
            if (!inside(g))
                g = (P + c) / 2;
            rep.valley = g;
            std::int32_t S = 0;
            if (wavelet->DenoiseAndFindOnset(sig.filtered[0].data(), sig.filtered[1].data(), sig.filtered[2].data(), n,
                                             g, wavelet->m_block.typeFDWT.GetValue(),
                                             wavelet->m_block.levelFDWT.GetValue(), &S)) {
                rep.sFound = true;
                rep.s = S;
                // The terms reduce to (S - P) / f: S = 2300 and P = 2050 at 100 Hz give 2.5 s.
                ev->dTps = double(S) / f + t0 - tP;
            }
        }
    }

    // 12
    if (ev->typeEvent == SSM_EVENT_END)
        ev->typeEvent = ev->peakAccelA > b.calc.accelThreshold ? SSM_EVENT_STRONG : SSM_EVENT_MINOR;
    else
        ev->typeEvent = SSM_EVENT_FALSE;

    // 13
    if (wantFiles && readOk && motionOk && rep.classifiersRan && ev->typeEvent != SSM_EVENT_FALSE && periodsOk &&
        rep.sFound) {
        SignalFileColumns c;
        c.names[0] = QStringLiteral("AxisMax");
        c.units[0] = QStringLiteral("мкм/с^2");
        averaged.resize(std::size_t(T), 0.0f);
        writeFile(b, &rep, "3_Polar1.dtu", QStringLiteral("Усреднённый сигнал поляризации"), false, averaged.data(),
                  nullptr, nullptr, c, t0, T, 1);
        std::vector<float> d[3];
        for (int a = 0; a < 3; ++a) {
            // The pointer needs no test here, because rep.sFound is set only where both wavelet
            // and polar were present.
            d[a] = wavelet->Denoised(a);
            d[a].resize(std::size_t(T), 0.0f);
        }
        writeFile(b, &rep, "7_S.dtu", QStringLiteral("Сигналы после фильтрации Р-фазы"), false, d[0].data(),
                  d[1].data(), d[2].data(), serverCols, t0, T, 3);
    }
    return done(0);
}

} // namespace kuv::seismo
