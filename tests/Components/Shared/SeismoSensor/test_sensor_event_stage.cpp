// The event stage of the sensor calculation: the P and S picks, the S-phase
// chain and the main periods against numpy (event_stage_vectors.h), the stage on synthetic
// windows (a P/S event, clicks, a knock, broad-band noise), a failed read on
// one axis, and the diagnostic files.
#include "event_stage_vectors.h"

#include <SensorChannel.h>
#include <SensorDetectors.h>
#include <SensorEventStage.h>

#include <KuvStructure.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace kuv::seismo {
namespace {

namespace ev = event_stage_vectors;
namespace fe = kuv::algorithm::dsp::seismo;
constexpr double kPi = 3.14159265358979323846;

struct Lcg {
    std::uint64_t s;
    int next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return int((s >> 33) & 0xFFFF) - 32768;
    }
};

// The same event as make_event_stage_vectors.py.
std::vector<float> numpyEvent(int axis)
{
    Lcg g{40};
    std::vector<float> out[3];
    for (auto& v : out)
        v.resize(ev::kCount);
    for (int i = 0; i < ev::kCount; ++i) {
        const double t = i / 100.0;
        for (int a = 0; a < 3; ++a) {
            double v = 0.001 * g.next() / 32768.0;
            if (i >= ev::kP && a == 2)
                v += 0.02 * std::exp(-(i - ev::kP) / 300.0) * std::sin(2 * kPi * 5 * (t - ev::kP / 100.0));
            if (i >= ev::kS && a < 2)
                v += 0.2 * std::exp(-(i - ev::kS) / 400.0) * std::sin(2 * kPi * 2 * (t - ev::kS / 100.0) + a);
            out[a][std::size_t(i)] = float(v);
        }
    }
    return out[axis];
}

TEST(SensorEventStage, SPhaseChainAgreesWithNumpy)
{
    const std::vector<float> x = numpyEvent(0), y = numpyEvent(1), z = numpyEvent(2);
    fe::CFalseEventPolarization polar;
    polar.SetSamplingFrequency(100.0);
    polar.m_block.TimeAverArray.SetValue(0.2f);
    polar.m_block.TimeAverSignal.SetValue(1.0f);
    ASSERT_EQ(polar.WriteConfig(45000.0), 0);
    ASSERT_EQ(polar.Window(), ev::kWindow);
    ASSERT_EQ(polar.SmoothingLength(), ev::kAverage);
    polar.SetPreHistory(ev::kP);
    ASSERT_EQ(polar.Calculate(x.data(), y.data(), z.data(), ev::kCount), 0);
    for (int k = 0; k < ev::kSeriesPicks; ++k) {
        const float want = ev::kSeries[k];
        EXPECT_NEAR(polar.Series()[std::size_t(ev::kSeriesIndex[k])], want, 1e-3 * std::max(1.0f, want))
            << "series at " << ev::kSeriesIndex[k];
    }
    ASSERT_TRUE(polar.SmoothSeries());
    const auto& a = polar.Series();
    for (int k = 0; k < ev::kSeriesPicks; ++k) {
        const float want = ev::kAveraged[k];
        EXPECT_NEAR(a[std::size_t(ev::kSeriesIndex[k])], want, 1e-3 * std::max(1.0f, want))
            << "average at " << ev::kSeriesIndex[k];
    }
    int c = ev::kP;
    for (int i = ev::kP; i < ev::kCount; ++i)
        if (a[std::size_t(i)] > a[std::size_t(c)])
            c = i;
    EXPECT_NEAR(c, ev::kPeak, 1);
    const int g = FindSignificantValley(a.data(), ev::kCount, ev::kP, c, ev::kZigZag);
    EXPECT_NEAR(g, ev::kValley, 1);
    // The valley lies just before the S onset (the window looks ahead 20 samples).
    EXPECT_GT(g, ev::kS - 30);
    EXPECT_LE(g, ev::kS);
}

TEST(SensorEventStage, PAndSPicksAgreeWithNumpy)
{
    const std::vector<float> x = numpyEvent(0), y = numpyEvent(1), z = numpyEvent(2);
    // P: the wavelet classifier's onset with the pre-history as the quiet start.
    fe::CFalseEventWavelet w;
    w.SetSamplingFrequency(100.0);
    ASSERT_EQ(w.WriteConfig(45000.0), 0);
    w.SetPreHistory(ev::kPre);
    ASSERT_EQ(w.Calculate(x.data(), y.data(), z.data(), ev::kCount), 0);
    EXPECT_NEAR(w.Onset(), ev::kPPick, 1);
    EXPECT_NEAR(w.Onset(), ev::kP, 30);
    // S: the same denoising with the valley as the quiet start.
    std::int32_t s = 0;
    ASSERT_TRUE(w.DenoiseAndFindOnset(x.data(), y.data(), z.data(), ev::kCount, ev::kValley, 2, 4, &s));
    EXPECT_NEAR(s, ev::kSPick, 1);
    EXPECT_NEAR(s, ev::kS, 60);
}

TEST(SensorEventStage, MainPeriodsAgreeWithNumpy)
{
    const double periods[3] = {1.6, 0.8, 2.5};
    std::vector<float> d[3], amp(ev::kPeriodCount);
    for (int a = 0; a < 3; ++a) {
        d[a].resize(ev::kPeriodCount);
        for (int i = 0; i < ev::kPeriodCount; ++i) {
            const double t = i / 100.0;
            const double env = std::exp(-std::pow((t - 15.0) / 4.0, 2));
            d[a][std::size_t(i)] =
                float(env * std::sin(2 * kPi * t / periods[a] + a) + 0.05 * std::sin(2 * kPi * 7.3 * t));
        }
    }
    int k = 0;
    for (int i = 0; i < ev::kPeriodCount; ++i) {
        double s = 0;
        for (int a = 0; a < 3; ++a)
            s += double(d[a][std::size_t(i)]) * d[a][std::size_t(i)];
        amp[std::size_t(i)] = float(std::sqrt(s));
        if (amp[std::size_t(i)] > amp[std::size_t(k)])
            k = i;
    }
    EXPECT_EQ(k, ev::kAmplitudePeak);
    std::vector<float> sm(ev::kPeriodCount);
    for (int a = 0; a < 3; ++a) {
        MovingAverage(d[a].data(), ev::kPeriodCount, ev::kPeriodWindow, sm.data());
        std::int32_t samples = 0;
        ASSERT_TRUE(MainPeriodSamples(sm.data(), ev::kPeriodCount, ev::kAmplitudePeak, &samples)) << a;
        EXPECT_NEAR(samples, ev::kPeriods[a], 1) << "axis " << a;
        EXPECT_NEAR(samples / 100.0, periods[a], 0.2) << "axis " << a;
    }
}

TEST(SensorEventStage, ValleyWalks)
{
    struct Case {
        const char* name;
        std::vector<float> v;
        int s, e, w, want;
    };
    const Case cases[] = {
        // 10 falling, 10 rising: the valley's first sample above the bottom.
        {"fall then rise", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 19, 2, 11},
        {"backwards", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 19, 0, 2, 8},
        // Starting upwards, no fall long enough: nothing.
        {"short falls only", {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5}, 0, 11, 2, -1},
        // A first step that falls counts as the fall passed: rises are looked for at once.
        {"first step falls", {5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4}, 0, 11, 2, 10},
        // A long fall, then only a short rise before e: the last candidate.
        {"short rise at the end", {9, 8, 7, 6, 5, 4, 5, 4, 3, 2}, 0, 9, 2, 6},
        // A flat last step makes the rise short; the walk passes a sample over.
        {"flat ends a rise", {9, 8, 7, 6, 5, 6, 7, 7, 9, 10, 11, 12, 13, 14}, 0, 13, 2, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSignificantValley(c.v.data(), int(c.v.size()), c.s, c.e, c.w), c.want) << c.name;
    const float v[] = {1, 2};
    EXPECT_EQ(FindSignificantValley(nullptr, 2, 0, 1, 1), -1);
    EXPECT_EQ(FindSignificantValley(v, 2, 0, 0, 1), -1);
    EXPECT_EQ(FindSignificantValley(v, 2, 0, 5, 1), -1);
}

// ---- the stage on synthetic windows ----

enum Fixture { PS_EVENT, CLICK, KNOCK, NOISE, PS_SINES };

constexpr double kRate = 100.0, kEnd = 140.0, kPOnset = 112.0, kSOnset = 118.0;
constexpr int kT = 4000; // t0 = 100 s

// Server time t of each fixture's axes (background noise from an LCG by sample).
double fixtureValue(int kind, int axis, double t)
{
    const long i = std::lround(t * kRate);
    Lcg g{std::uint64_t(i) * 3 + std::uint64_t(axis) + 7};
    g.next();
    double v = 0.001 * g.next() / 32768.0;
    if (kind == PS_SINES)
        v = 0.001 * (std::sin(2 * kPi * 3.1 * t + axis) + std::sin(2 * kPi * 7.3 * t + 2 * axis) +
                     std::sin(2 * kPi * 13.7 * t + 3 * axis));
    switch (kind) {
    case PS_SINES:
    case PS_EVENT:
        if (t >= kPOnset && axis == 2)
            v += 0.02 * std::exp(-(t - kPOnset) / 3.0) * std::sin(2 * kPi * 5 * (t - kPOnset));
        // Axes out of step (as a real wave's are), each rising smoothly: a step would be a click.
        if (t >= kSOnset) {
            const double u = t - kSOnset;
            const double env = (1 - std::exp(-u / 0.05)) * std::exp(-u / 4.0);
            v += axis == 0 ? 0.2 * env * std::sin(2 * kPi * 2 * u)
                 : axis == 1 ? 0.15 * env * std::cos(2 * kPi * 2 * u)
                             : 0.1 * env * std::sin(2 * kPi * 3 * u);
        }
        break;
    case CLICK:
        // One-sided decaying spikes on Y.
        if (axis == 1 && t >= kPOnset)
            for (double c = kPOnset; c < kPOnset + 20; c += 4)
                if (t >= c)
                    v += 0.5 * std::exp(-(t - c) / 0.2);
        break;
    case KNOCK:
        if (axis == 0 && t >= kPOnset)
            v += 2.0 * std::exp(-(t - kPOnset) / 0.3) * std::sin(2 * kPi * 5 * (t - kPOnset));
        break;
    case NOISE:
        if (t >= kPOnset)
            v += 0.2 * g.next() / 32768.0;
        break;
    }
    return v;
}

struct StageRun {
    std::vector<std::unique_ptr<fe::CCustomFalseEvent>> owned;
    EventStageBlock block;
    Ssm_str_EventParam event{};
    Ssm_res_Algr_Custom detector{};
    EventStageReport report;

    explicit StageRun(int kind, int failAxis = -1)
    {
        owned = fe::MakeFalseEventClassifiers();
        for (auto& c : owned) {
            c->SetSamplingFrequency(kRate);
            if (auto* p = dynamic_cast<fe::CFalseEventPolarization*>(c.get()))
                p->m_block.TimeAverSignal.SetValue(1.0f);
            c->WriteConfig(45000.0);
            block.classifiers.push_back(c.get());
        }
        ktOpenStructure(&event.header, SSM_STR_EVENT_PARAM, sizeof event);
        ktOpenStructure(&detector.header, SSM_RES_ALGR_CUSTOM, sizeof detector);
        block.sens.objectID = 7;
        block.sens.sensorType = 0;
        block.sens.bandFreq_F1 = 1;
        block.sens.bandFreq_F2 = 10;
        block.detector.typeDtct = 0;
        block.detector.timePreHistory = 10;
        block.calc.timeAverTxyz = 0.5f;
        block.calc.timeAverZigZag = 1.0f;
        block.calc.bandFreqForMagn_F1 = 0.2f;
        block.calc.bandFreqForMagn_F2 = 20.0f;
        block.calc.accelThreshold = 0.03f;
        block.totalLength = kT;
        block.endTime = kEnd;
        block.rate = kRate;
        block.event = &event;
        block.detectorResult = &detector;
        for (int a = 0; a < 3; ++a) {
            block.channels[std::size_t(a)].name = QStringLiteral("ch%1").arg(a);
            block.units[a] = QStringLiteral("м/с^2");
        }
        block.read = [kind, failAxis](int axis, double end, std::int32_t count, float* out) {
            if (axis == failAxis)
                return -1;
            for (std::int32_t i = 0; i < count; ++i)
                out[i] = float(fixtureValue(kind, axis, end - double(count - i) / kRate));
            return 0;
        };
    }
    int run() { return FunctionSecond(block, &report); }
    const fe::CCustomFalseEvent& classifier(const char* name) const
    {
        for (const auto& c : owned)
            if (std::strcmp(c->Name(), name) == 0)
                return *c;
        throw std::runtime_error(name);
    }
};

TEST(SensorEventStage, TheStagesPhasePicksAgreeWithNumpy)
{
    StageRun r(PS_EVENT);
    const std::vector<float> axes[3] = {numpyEvent(0), numpyEvent(1), numpyEvent(2)};
    r.block.totalLength = ev::kCount;
    r.block.detector.timePreHistory = float(ev::kPre) / 100.0f;
    r.block.read = [&axes](int axis, double, std::int32_t count, float* out) {
        if (count != ev::kCount + ev::kLead)
            return -1;
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = i < ev::kLead ? 0.0f : axes[axis][std::size_t(i - ev::kLead)];
        return 0;
    };
    ASSERT_EQ(r.run(), 0);
    EXPECT_NEAR(r.report.p, ev::kStageP, 1);
    EXPECT_NEAR(r.report.valley, ev::kStageValley, 1);
    ASSERT_TRUE(r.report.sFound);
    EXPECT_NEAR(r.report.s, ev::kStageS, 1);
    EXPECT_NEAR(r.event.dTps, (ev::kStageS - ev::kStageP) / 100.0, 0.021);
}

TEST(SensorEventStage, APSEventGivesItsPhasesPeriodsAndAStrongType)
{
    // Noise from an LCG, or a background of three sines.
  for (int kind : {PS_EVENT, PS_SINES}) {
    SCOPED_TRACE(kind);
    StageRun r(kind);
    ASSERT_EQ(r.run(), 0);
    const int pSample = int((kPOnset - (kEnd - kT / kRate)) * kRate), sSample = int((kSOnset - (kEnd - kT / kRate)) * kRate);
    // Picks within the short window after the known onsets.
    EXPECT_GE(r.report.p, pSample - 20) << "P";
    EXPECT_LE(r.report.p, pSample + 50) << "P";
    ASSERT_TRUE(r.report.sFound);
    EXPECT_GE(r.report.s, sSample - 30) << "S";
    EXPECT_LE(r.report.s, sSample + 50) << "S";
    EXPECT_NEAR(r.event.dTps, (r.report.s - r.report.p) / kRate, 1e-9);
    EXPECT_NEAR(r.event.dTps, kSOnset - kPOnset, 0.6);
    EXPECT_NEAR(r.event.durationEvent, kEnd - (kEnd - kT / kRate + r.report.p / kRate), 1e-9);
    EXPECT_EQ(r.event.typeEvent, SSM_EVENT_STRONG);
    EXPECT_EQ(r.event.objectID, 7u);
    EXPECT_DOUBLE_EQ(r.event.endEventTimeFlux, kEnd);
    // Peaks over the event part; main periods in seconds, shorter than the event.
    EXPECT_NEAR(r.event.peakAccelX, 0.2, 0.05);
    EXPECT_GT(r.event.peakAccelA, r.event.peakAccelZ);
    EXPECT_GT(r.event.peakVelocityA, 0.0f);
    EXPECT_GT(r.event.peakMotionA, 0.0f);
    for (float p : {r.event.mainPeriodX, r.event.mainPeriodY, r.event.mainPeriodZ}) {
        EXPECT_GT(p, 0.0f);
        EXPECT_LT(p, r.event.durationEvent);
    }
    EXPECT_GT(r.event.signalSrcSNR, 10.0f);
    for (const char* name : {"Wavelet", "Polarization", "BroadBandNoise", "Correlation"})
        EXPECT_EQ(r.classifier(name).Result().result, 1u) << name;
    for (const char* name : {"AmplRatio", "UnipolarClick"})
        EXPECT_EQ(r.classifier(name).Result().result, 0u) << name;
    EXPECT_EQ(r.detector.result, 1u);
    EXPECT_TRUE(r.report.files.empty());
  }
}

TEST(SensorEventStage, EachFalseEventClassifierDecidesOnItsSignal)
{
    struct Case {
        int kind;
        const char* decisive;
        std::uint32_t result;
    };
    const Case cases[] = {
        {CLICK, "UnipolarClick", 1},
        {KNOCK, "AmplRatio", 1},
        {NOISE, "BroadBandNoise", 0},
    };
    for (const Case& c : cases) {
        StageRun r(c.kind);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.classifier(c.decisive).Result().result, c.result) << c.decisive;
        EXPECT_EQ(r.event.typeEvent, SSM_EVENT_FALSE) << c.decisive;
        EXPECT_DOUBLE_EQ(r.event.endEventTimeFlux, kEnd);
    }
    // No classifier enabled of either role: a false event.
    StageRun none(PS_EVENT);
    for (auto& cl : none.owned)
        cl->m_bEnabled = false;
    ASSERT_EQ(none.run(), 0);
    EXPECT_EQ(none.event.typeEvent, SSM_EVENT_FALSE);
}

TEST(SensorEventStage, AFailedReadOnOneAxisIsStillAnalysedWithoutItsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StageRun r(PS_EVENT, 1);
    r.block.sens.bNeedDTU = 1;
    r.block.folder = dir.path() + QLatin1Char('/');
    ASSERT_EQ(r.run(), 0);
    EXPECT_FALSE(r.report.readOk);
    EXPECT_EQ(r.event.peakAccelY, 0.0f);
    EXPECT_GT(r.event.peakAccelX, 0.0f);
    EXPECT_TRUE(r.event.typeEvent == SSM_EVENT_FALSE || r.event.typeEvent == SSM_EVENT_MINOR ||
                r.event.typeEvent == SSM_EVENT_STRONG);
    EXPECT_EQ(r.report.files, (std::vector<std::string>{"0_Flux.dtu", "1_Filtr.dtu"}));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/1_Filtr.dtu")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/4_Motion.dtu")));
}

TEST(SensorEventStage, DiagnosticFilesOnlyWhenAskedAndNotForTheTimerDetector)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    {
        StageRun r(PS_EVENT);
        r.block.folder = folder;
        ASSERT_EQ(r.run(), 0);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    {
        StageRun r(PS_EVENT);
        r.block.sens.bNeedDTU = 1;
        r.block.detector.typeDtct = 2;
        r.block.folder = folder;
        ASSERT_EQ(r.run(), 0);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    StageRun r(PS_EVENT);
    r.block.sens.bNeedDTU = 1;
    r.block.folder = folder;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.report.files, (std::vector<std::string>{"0_Flux.dtu", "1_Filtr.dtu", "4_Motion.dtu", "5_MotionAmpl.dtu",
                                                         "2_Polar0.dtu", "6_P_S.dtu", "3_Polar1.dtu", "7_S.dtu"}));
    QFile f(folder + QStringLiteral("5_MotionAmpl.dtu"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    ASSERT_TRUE(all.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(all.mid(3)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8 + kT);
    EXPECT_EQ(lines[0], QStringLiteral("Временная реализация сигнала"));
    EXPECT_EQ(lines[1], QStringLiteral("Амплитуда перемещения"));
    EXPECT_EQ(lines[2], QStringLiteral("Частотный диапазон - от 0Гц до 50.000000Гц"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Дата:\t")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Время:\t")));
    EXPECT_EQ(lines[5], QStringLiteral("Время\tАмплитуда"));
    EXPECT_EQ(lines[6], QStringLiteral("c\tmm"));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("100.00\t")));
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("100.01\t")));
    EXPECT_EQ(lines[7 + kT], QString());
}

TEST(SensorEventStage, AStopRequestOrAnUnusableWindowEndsTheStage)
{
    std::atomic<bool> stop{true};
    StageRun r(PS_EVENT);
    r.block.stop = &stop;
    EXPECT_EQ(r.run(), -2);
    StageRun big(PS_EVENT);
    big.block.totalLength = kMaxEventSamples + 1;
    EXPECT_EQ(big.run(), -1);
    EXPECT_EQ(big.event.typeEvent, SSM_EVENT_ERROR);
    StageRun none(PS_EVENT);
    none.block.totalLength = 0;
    EXPECT_EQ(none.run(), -1);
}

TEST(SignalFile, HeaderAndRowsInTheCLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/x.dtu");
    const float x[] = {1.5f, -2.0f}, y[] = {0.25f, 3.0f}, z[] = {1e-7f, 4.0f};
    SignalFileColumns cols;
    cols.names[0] = QStringLiteral("X");
    cols.names[1] = QStringLiteral("Y");
    cols.names[2] = QStringLiteral("Z");
    cols.units[0] = cols.units[1] = cols.units[2] = QStringLiteral("м/с^2");
    // 2026-12-28 12:30:00 local.
    const double date = 46384.0 + 12.5 / 24;
    ASSERT_TRUE(WriteSignalFile(path, QStringLiteral("T"), false, x, y, z, cols, date, 10.0, 2, 3, 200.0));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              QStringLiteral("Временная реализация сигнала\nT\nЧастотный диапазон - от 0Гц до 100.000000Гц\n"
                             "Дата:\t2026-12-28\nВремя:\t12:30:00.000\nВремя\tX\tY\tZ\nc\tм/с^2\tм/с^2\tм/с^2\n"
                             "10.00\t1.5\t0.25\t1e-07\n10.01\t-2\t3\t4\n"));
    f.close();
    ASSERT_TRUE(WriteSignalFile(path, QStringLiteral("M"), true, x, y, z, cols, date, 0.0, 2, 1, 100.0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[5], QStringLiteral("Время\tX"));
    EXPECT_EQ(lines[7], QStringLiteral("0.00\t1.52069"));
    EXPECT_EQ(lines[8], QStringLiteral("0.01\t5.38516"));
    f.close();
    // Unusable arguments and an unwritable path write nothing.
    EXPECT_FALSE(WriteSignalFile(path, {}, false, x, nullptr, z, cols, date, 0, 2, 3, 100.0));
    EXPECT_FALSE(WriteSignalFile(path, {}, false, x, y, z, cols, date, 0, 2, 4, 100.0));
    EXPECT_FALSE(WriteSignalFile(path, {}, false, x, y, z, cols, date, 0, 2, 3, 0.0));
    EXPECT_FALSE(WriteSignalFile(dir.path() + QStringLiteral("/no/such/x.dtu"), {}, false, x, y, z, cols, date, 0, 2, 3,
                                 100.0));
}

} // namespace
// ---- the detector's window and the stage's picks on the example's earthquake ----

// A decaying sine burst as the data server's simulation makes it: a sin(2 pi f u) exp(-3 u / duration), from rest.
double burstAt(double t, double onset, double f, double a, double duration)
{
    const double u = t - onset;
    if (u < 0 || u >= duration)
        return 0;
    return a * std::sin(2 * kPi * f * u) * std::exp(-3 * u / duration);
}

// The example's channels at one station (m/s^2): three background sines on every
// axis, the P burst (5 Hz, 9 s) with its shares of X (east), Y (north) and Z (up),
// the S bursts (12 s) S - P later, Y a quarter period behind X.
struct QuakeAtStation {
    const char* what;
    double p;            // P onset, server s
    double sMinusP;      // s
    double pShare[3];    // P amplitude per axis
    double value(int axis, double t) const
    {
        double v = 0.001 * (std::sin(2 * kPi * 3.1 * t + axis) + std::sin(2 * kPi * 7.3 * t + 2 * axis) +
                            std::sin(2 * kPi * 13.7 * t + 3 * axis));
        v += burstAt(t, p, 5, pShare[axis], 9);
        const double s = p + sMinusP;
        v += axis == 0 ? burstAt(t, s, 2, 0.2, 12) : axis == 1 ? burstAt(t, s + 0.125, 2, 0.15, 12) : burstAt(t, s, 3, 0.1, 12);
        return v;
    }
};

// The example's detector settings: STA 1 s, LTA 20 s, pre-history 10 s, events of 10 s at least.
Ssm_cfg_Detector_STA exampleDetector()
{
    auto c = DefaultDetectorConfig();
    c.freqADC = float(kRate);
    c.timeSTA = 1;
    c.timeLTA = 20;
    c.timePreHistory = 10;
    c.minDurationEventSTA_LTA = 10;
    return c;
}

// P on the vertical alone (it fades below the trigger before S comes: the start
// on S continues the too-short P event), and P along the ray to the example's
// western station (mostly east-west: the event ends and starts again within one
// second). S - P as the script computes for the example (7.07 s, 7.82 s).
const QuakeAtStation kQuakes[] = {
    {"P on Z alone", 40.0, 7.070292395, {0, 0, 0.05}},
    {"P along the ray, western station", 40.0, 7.822794164, {-0.0573, -0.0132, 0.0120}},
};

// Second by second through the STA/LTA detector: one window, whose pre-history
// ends at or before the P onset (the simulation's), covering the S onset.
TEST(RightNumbers, TheDetectorsWindowHoldsPAfterItsPreHistory)
{
    for (const QuakeAtStation& q : kQuakes) {
        SCOPED_TRACE(q.what);
        CDetector_STA_LTA d;
        ASSERT_TRUE(d.Setup(exampleDetector()));
        int windows = 0;
        for (int b = 0; b < 90; ++b) {
            float x[3][100];
            for (int a = 0; a < 3; ++a)
                for (int i = 0; i < 100; ++i)
                    x[a][i] = float(q.value(a, b + i / kRate));
            ASSERT_TRUE(d.Process(x[0], x[1], x[2], 100, false));
            if (!d.WindowReady())
                continue;
            ++windows;
            const double end = b + 1, start = end - d.Window().totalLength / kRate;
            EXPECT_LE(start + d.Window().preHistory / kRate, q.p);
            EXPECT_GT(end, q.p + q.sMinusP);
        }
        EXPECT_EQ(windows, 1);
    }
}

// The stage on that window: P picked within 0.15 s of its onset, S - P within
// 0.3 s of the simulation's, and a seismic vote (no click: every wave starts from rest).
TEST(RightNumbers, TheStagePicksPAndSOfTheDetectorsWindow)
{
    for (const QuakeAtStation& q : kQuakes) {
        SCOPED_TRACE(q.what);
        CDetector_STA_LTA d;
        ASSERT_TRUE(d.Setup(exampleDetector()));
        double end = 0;
        int total = 0;
        for (int b = 0; b < 90 && !total; ++b) {
            float x[3][100];
            for (int a = 0; a < 3; ++a)
                for (int i = 0; i < 100; ++i)
                    x[a][i] = float(q.value(a, b + i / kRate));
            ASSERT_TRUE(d.Process(x[0], x[1], x[2], 100, false));
            if (d.WindowReady()) {
                end = b + 1;
                total = d.Window().totalLength;
            }
        }
        ASSERT_GT(total, 0);
        StageRun r(PS_EVENT);
        r.block.totalLength = total;
        r.block.endTime = end;
        r.block.read = [&q](int axis, double e, std::int32_t count, float* out) {
            for (std::int32_t i = 0; i < count; ++i)
                out[i] = float(q.value(axis, e - double(count - i) / kRate));
            return 0;
        };
        ASSERT_EQ(r.run(), 0);
        const double t0 = end - total / kRate;
        EXPECT_NEAR(t0 + r.report.p / kRate, q.p, 0.15);
        ASSERT_TRUE(r.report.sFound);
        EXPECT_NEAR(r.event.dTps, q.sMinusP, 0.3);
        EXPECT_NE(r.event.typeEvent, SSM_EVENT_FALSE);
    }
}

} // namespace kuv::seismo
