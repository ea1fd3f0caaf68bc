/*
 * Feeds synthetic one-second blocks of 100 samples per axis through the sensor signal stage and
 * checks what comes out. Rig holds the job, its ratings and its detector, and its second() call
 * sends the three axes through FunctionFirst in order, so filter state, warm-up and bad counts
 * build up from call to call. The remaining tests drive the synchroniser and the channel filters
 * directly. Tests that need a finished second must first feed eleven earlier ones.
 */
#include <SensorSignalStage.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace kuv::seismo {
namespace {

// Collects the wParam of each sensor fault message in order of arrival and passes other messages
// to the base window.
class FaultOwner : public Window {
public:
    std::vector<int> faults;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_KUV_SENSOR_FAULT) {
            faults.push_back(int(w));
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    // The window goes while this object is still a FaultOwner; once the base destructor runs, the
    // override and the faults vector no longer exist.
    ~FaultOwner() override { destroy(); }
};

TEST(SensorSignalStage, SynchroniserTakesTheEarliestSecondAndKeepsLaterFronts)
{
    CSynchroniser s(3, 10.0);
    CSynchroniser::Second out;
    s.Add(0, {10.0, 0, {1}});
    s.Add(1, {10.0, 2, {2}});
    // Axis 2 has delivered nothing yet, and a second needs a front from each of the three axes.
    EXPECT_FALSE(s.Take(out));
    s.Add(2, {11.0, 0, {3}});
    ASSERT_TRUE(s.Take(out));
    EXPECT_EQ(out.time, 10.0);
    // The worst quality among the axes wins: 0, 2 and 0 give 2.
    EXPECT_EQ(out.quality, 2);
    EXPECT_EQ(out.samples[2][0], 3.0f); // the later front's samples go into this second
    EXPECT_EQ(s.Pending(0), 0u);
    EXPECT_EQ(s.Pending(2), 1u); // and it stays for the next
    // Times 12 to 23 join the 11.0 left over. With the newest at 23 the limit is 13, and 13 to 23
    // are 11 entries.
    for (int i = 0; i < 12; ++i)
        s.Add(2, {12.0 + i, 0, {}});
    EXPECT_LE(s.Pending(2), 11u); // nothing older than 10 s before the newest
}

// A job block for a stream of blocks; the caller gives each axis's samples.
struct Rig {
    // The job keeps plain pointers to the ratings and the detector beside it, so a Rig must stay
    // where it was built and must not be copied.
    SensorJobBlock job;
    ReadSlot reads[3];
    SensorChannelRating ratings[3];
    CDetector_Threshold detector;

    explicit Rig(std::uint32_t sensorType, HWND owner = 0)
    {
        job.cfg.sensorType = sensorType;
        job.cfg.maxValueXYZ = 20;
        job.cfg.bandFreq_F1 = 0;
        job.cfg.bandFreq_F2 = 0;
        job.owner = owner;
        job.rate = 100;
        for (int k = 0; k < 3; ++k)
            job.channels[std::size_t(k)].rating = &ratings[k];
        const QString units[3] = {QStringLiteral("m/s2"), QStringLiteral("m/s2"), QStringLiteral("m/s2")};
        // EXPECT and not ASSERT, because the gtest ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(SetupChannelFilters(job, units));
        auto c = DefaultDetectorConfig();
        c.typeDtct = DETECTOR_THRESHOLD;
        c.timePreHistory = 1;
        c.timeEventForThreshold = 2;
        detector.Setup(c);
        job.detector = &detector;
    }
    // One second at time t: the three axes from f(axis, sample time), result per axis.
    int second(double t, const std::function<float(int, double)>& f, const int results[3] = nullptr)
    {
        // Holds the return value of the last axis in the end; the results for axes 0 and 1 are
        // overwritten.
        int r = 0;
        for (int k = 0; k < 3; ++k) {
            ReadSlot& s = reads[k];
            s.count = 100;
            s.buffer.assign(100, 0.0f);
            s.schedule.time = t;
            s.result = results ? results[k] : 0;
            // The block covers the second that ends at t: sample 0 lies at t - 0.99 and sample 99
            // at t itself.
            for (int i = 0; i < 100; ++i)
                s.buffer[std::size_t(i)] = f(k, t - 1.0 + (i + 1) / 100.0);
            r = FunctionFirst(ReadBlock{&s, k, k == 0, 0}, job);
        }
        return r;
    }
};

TEST(SensorSignalStage, NothingIsHandedOverDuringTheFirstElevenSeconds)
{
    Rig rig(0);
    auto quiet = [](int, double) { return 0.001f; };
    // Seconds 10 to 20 are the eleven that are held back; the one at 21 is the first to get
    // through.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(rig.second(10.0 + i, quiet), kResultNothing) << i;
    EXPECT_EQ(rig.second(21.0, quiet), 0);
    EXPECT_EQ(rig.job.lastSecondTime, 21.0);
    // The count is 100 and not 1200, so the held-back seconds did not reach the detector later
    // either.
    EXPECT_EQ(rig.detector.SampleCount(), 100);
}

TEST(SensorSignalStage, GeophoneAccelerationIsTheSecondDerivative)
{
    Rig rig(2);
    // The input climbs to 0.5 * 13 * 13 = 84.5, which the rig's usual limit of 20 would rate as
    // bad.
    rig.job.cfg.maxValueXYZ = 1000;
    // d = 0.5 t^2 on X: v = t, a = 1 once the filters are past the first samples.
    auto f = [](int k, double t) { return k == 0 ? float(0.5 * t * t) : 0.0f; };
    // The blocks end at 1 to 13 s, so the time runs without a gap from 0.01 to 13 and the largest
    // velocity is 13.
    for (int i = 0; i < 13; ++i)
        rig.second(1.0 + i, f);
    EXPECT_NEAR(rig.job.peak.peakAccelX, 1.0f, 0.05f);
    EXPECT_NEAR(rig.job.peak.peakVelocityX, 13.0f, 0.1f);
    EXPECT_NEAR(rig.job.peak.peakMotionX, 0.5f * 13 * 13, 0.5f);
    EXPECT_EQ(rig.job.peak.peakAccelY, 0.0f);
    EXPECT_NEAR(rig.job.peak.peakAccelA, rig.job.peak.peakAccelX, 1e-6f);
}

TEST(SensorSignalStage, RatingAndFaultsOfOneAxis)
{
    FaultOwner owner;
    owner.create(0, QRect(0, 0, 10, 10), 0, 0, QStringLiteral("o"));
    Rig rig(0, owner.hwnd());
    // Exactly maxValueXYZ is good.
    rig.second(1.0, [](int, double) { return 20.0f; });
    EXPECT_TRUE(rig.ratings[0].good);
    // Only Y goes over the limit of 20, so the ratings of the axes can be told apart.
    auto badY = [](int k, double) { return k == 1 ? 20.5f : 0.0f; };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.second(2.0 + i, badY), kResultNothing);
    EXPECT_TRUE(rig.ratings[1].good);
    // Ten bad seconds in a row are still tolerated; the eleventh, at 12 s, turns the rating.
    EXPECT_EQ(rig.ratings[1].badCount, 10);
    rig.second(12.0, badY);
    EXPECT_FALSE(rig.ratings[1].good);
    // The owner's list is read only after the pending messages have been pumped.
    processPending(0);
    EXPECT_EQ(owner.faults, std::vector<int>{18});
    // One good second is enough to restore the rating and clear the count, and the recovery sends
    // no fault message.
    rig.second(13.0, [](int, double) { return 0.0f; });
    EXPECT_TRUE(rig.ratings[1].good);
    EXPECT_EQ(rig.ratings[1].badCount, 0);
    processPending(0);
    EXPECT_EQ(owner.faults.size(), 1u);
}

TEST(SensorSignalStage, AFailedReadSpoilsTheSecond)
{
    Rig rig(0);
    auto quiet = [](int, double) { return 0.001f; };
    for (int i = 0; i < 11; ++i)
        rig.second(10.0 + i, quiet);
    const int failZ[3] = {0, 0, -1};
    // Eleven seconds have already passed, so warm-up cannot be the cause here: one failed axis
    // holds back all three.
    EXPECT_EQ(rig.second(21.0, quiet, failZ), kResultNothing);
    EXPECT_EQ(rig.detector.SampleCount(), 0);
    // The next good second goes through at once, so a failed read does not start the warm-up
    // again.
    EXPECT_EQ(rig.second(22.0, quiet), 0);
    EXPECT_EQ(rig.detector.SampleCount(), 100);
}

} // namespace
} // namespace kuv::seismo

namespace kuv::seismo {
namespace {

TEST(SensorSignalStage, FiltersFollowTheSensorType)
{
    SensorJobBlock job;
    job.cfg.bandFreq_F1 = 0.5f;
    job.cfg.bandFreq_F2 = 20.0f;
    const QString units[3] = {QStringLiteral("g"), QStringLiteral("m/s2"), QStringLiteral("mg")};
    // The same job is set up three times. Each setup must also remove the filters of the previous
    // type, or the EXPECT_FALSE checks below would fail.
    job.cfg.sensorType = 0;
    ASSERT_TRUE(SetupChannelFilters(job, units));
    for (auto& ch : job.channels) {
        EXPECT_TRUE(ch.inputBand && ch.integ1 && ch.integ2 && ch.band1 && ch.band2);
        EXPECT_FALSE(ch.diff1 || ch.diff2);
    }
    // Integration with 9807 (g to mm/s) where the unit holds a "g", else with 1000.
    const double g0 = job.channels[0].integ1->taps()[0], m1 = job.channels[1].integ1->taps()[0];
    EXPECT_NEAR(g0 / m1, 9.807, 1e-3);
    EXPECT_NEAR(job.channels[2].integ1->taps()[0] / m1, 9.807, 1e-3);
    job.cfg.sensorType = 1;
    ASSERT_TRUE(SetupChannelFilters(job, units));
    for (auto& ch : job.channels) {
        EXPECT_TRUE(ch.diff1 && ch.integ1 && ch.band1);
        EXPECT_FALSE(ch.diff2 || ch.integ2 || ch.band2);
    }
    job.cfg.sensorType = 2;
    ASSERT_TRUE(SetupChannelFilters(job, units));
    for (auto& ch : job.channels) {
        EXPECT_TRUE(ch.diff1 && ch.diff2);
        EXPECT_FALSE(ch.integ1 || ch.integ2 || ch.band1 || ch.band2);
    }
}

TEST(SensorSignalStage, ResetFiltersRestartsOnlyReadyBands)
{
    double rate = 100;
    // Both edges: after a reset the filter answers as a fresh one.
    ChannelProcessing ch;
    ch.inputBand = std::make_unique<CIirFiltrBandDouble>();
    ASSERT_TRUE(ch.inputBand->SetParameter(&rate));
    ASSERT_TRUE(ch.inputBand->SetBand(1.0, 10.0));
    CIirFiltrBandDouble fresh;
    ASSERT_TRUE(fresh.SetParameter(&rate));
    ASSERT_TRUE(fresh.SetBand(1.0, 10.0));
    // Filter works in place, so a and b need separate copies of the same input. The 200 warm-up
    // ones leave a history that would show in the output if the reset missed it.
    std::vector<double> warm(200, 1.0), a(50, 0.5), b(50, 0.5);
    ch.inputBand->Filter(warm.data(), 200);
    ch.ResetFilters();
    ch.inputBand->Filter(a.data(), 50);
    fresh.Filter(b.data(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_DOUBLE_EQ(a[std::size_t(i)], b[std::size_t(i)]);

    // Low-pass only (no high-pass section built): its history stays.
    ChannelProcessing lp;
    lp.inputBand = std::make_unique<CIirFiltrBandDouble>();
    ASSERT_TRUE(lp.inputBand->SetParameter(&rate));
    ASSERT_TRUE(lp.inputBand->SetBand(0.0, 10.0));
    CIirFiltrBandDouble lpFresh;
    ASSERT_TRUE(lpFresh.SetParameter(&rate));
    ASSERT_TRUE(lpFresh.SetBand(0.0, 10.0));
    std::vector<double> w2(200, 1.0), c(50, 0.5), d(50, 0.5);
    lp.inputBand->Filter(w2.data(), 200);
    lp.ResetFilters();
    lp.inputBand->Filter(c.data(), 50);
    lpFresh.Filter(d.data(), 50);
    // The first sample is enough: the inputs are equal, so a difference can come only from the
    // history that was kept.
    EXPECT_NE(c[0], d[0]);
}

} // namespace
} // namespace kuv::seismo
