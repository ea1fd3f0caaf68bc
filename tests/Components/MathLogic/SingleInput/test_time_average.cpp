// The time average: values collected during a run, averaged on its timer.
#include "rig.h"

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QElapsedTimer>

using namespace kuv;
using namespace kuv::test;

namespace {
// The averaging time is given in seconds: 0.5 makes a period of 500 ms.
enum : DISPID { kAverageTime = 1, kAverageType = 2 };
const QString kMean = QStringLiteral("САЗ");
const QString kRms = QStringLiteral("СКЗ");

class TimeAverage : public SingleInput {
protected:
    // A running block whose own timer does not come during the test.
    Rig running(const QString& type = kMean) {
        Rig r = rig(QStringLiteral("Kuv.TimeAverage.1"), 2);
        // An hour is far longer than a test takes, so only a tick sent by hand ends a period. The
        // time is set before the start so that the run begins with it.
        host.put(*r.block, kAverageTime, Variant(3600.0f));
        host.put(*r.block, kAverageType, Variant(type));
        host.start();
        return r;
    }
    // SendMessage returns after the window has handled the message, so the average is already in
    // the sink when tick returns. Id 1 is the one the block accepts as its period.
    void tick(const Rig& r, WPARAM id = 1) { SendMessage(r.block->wnd, WM_TIMER, id, 0); }
    // Handles the test thread's messages until the sink has n values or timeoutMs pass.
    qint64 waitFor(const Rig& r, std::size_t n, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (r.sink->received.size() < n && clock.elapsed() < timeoutMs) processPending(20);
        return clock.elapsed();
    }
};
} // namespace

TEST_F(TimeAverage, MeanAndRootMeanSquarePerPeriod) {
    // type refers to one of the two constants above, which outlive the table.
    struct Case { const QString& type; std::vector<float> values; float expected; };
    const Case cases[] = {
        {kMean, {1, 2, 3, 6}, 3},
        {kRms, {1, 2, 3, 6}, 3.535534f},         // sqrt(12.5)
        {kMean, {-2, 2}, 0},                     // no absolute values
        {kRms, {-2, 2}, 2},
        {kMean, {0.1f, 0.2f, 0.3f}, (0.1f + 0.2f + 0.3f) / 3.0f},
    };
    for (const Case& c : cases) {
        Rig r = running(c.type);
        for (float v : c.values) host.sendFloat(*r.block, 1, v);
        EXPECT_TRUE(r.sink->received.empty()) << "values alone send nothing";
        tick(r);
        ASSERT_EQ(r.sink->received.size(), 1u);
        EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT);
        // The comparison is exact, without a tolerance. For 1, 2, 3, 6 the mean is 12 / 4 = 3 and
        // the root mean square is the root of (1 + 4 + 9 + 36) / 4 = 12.5.
        EXPECT_EQ(r.sink->received[0].asFloat(), c.expected) << c.type.toStdString() << " of " << c.values.size();
        host.stop();
    }
}

TEST_F(TimeAverage, APeriodWithoutValuesSendsNothing) {
    Rig r = running();
    host.sendFloat(*r.block, 1, 4);
    tick(r);
    tick(r);
    EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{4}) << "each period starts empty";
    host.sendFloat(*r.block, 1, 8);
    tick(r, 2);
    EXPECT_EQ(r.sink->received.size(), 1u) << "another timer id is not the period";
    tick(r);
    // The 8 arrived before the tick with id 2 and is still sent here, so a foreign timer id
    // neither sends nor drops collected values.
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{4, 8}));
}

TEST_F(TimeAverage, RunStartAndStopDropTheValues) {
    Rig r = running();
    host.sendFloat(*r.block, 1, 100);
    host.stop();
    host.start();
    host.sendFloat(*r.block, 1, 2);
    tick(r);
    // Had the 100 survived the restart, the average would be (100 + 2) / 2 = 51.
    EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{2});
}

TEST_F(TimeAverage, AverageTypeAndPersistence) {
    auto& b = host.create(QStringLiteral("Kuv.TimeAverage.1"));
    EXPECT_EQ(host.get(b, kAverageType).toString(), kMean);
    EXPECT_EQ(host.get(b, kAverageTime).toFloat(), 1.0f) << "a new block averages over 1 s";
    host.put(b, kAverageType, Variant(kRms));
    EXPECT_EQ(host.get(b, kAverageType).toString(), kRms);
    // The match is case-sensitive. The type was the root mean square just before, so reading the
    // mean shows that an unknown text selects the mean and is not merely ignored.
    host.put(b, kAverageType, Variant(QStringLiteral("скз")));
    EXPECT_EQ(host.get(b, kAverageType).toString(), kMean);
    QString name, doc;
    b.dispatch()->GetTypeInfo()->GetDocumentation(kAverageType, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Тип усредненного значения:САЗ;СКЗ;"));

    host.put(b, kAverageTime, Variant(2.5f));
    host.put(b, kAverageType, Variant(kRms));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Время усреднения"))->toFloat(), 2.5f);
    auto& other = host.create(QStringLiteral("Kuv.TimeAverage.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kAverageTime).toFloat(), 2.5f);
    EXPECT_EQ(host.get(other, kAverageType).toString(), kMean) << "the type is not persisted";
}

TEST_F(TimeAverage, ANewTimeWhileRunningRestartsThePeriod) {
    // On the stepped steady clock: the timer fires when the stepped time passes its due time.
    setSteppedSteadyTime(true);
    // The destructor also runs when a failed ASSERT leaves the test early, so the stepped clock
    // never stays on for the tests that follow.
    struct Stepped {
        ~Stepped() { setSteppedSteadyTime(false); }
    } restore;
    // Advancing the clock is not enough: the due timer reaches the block only when the pending
    // messages are handled.
    auto step = [](std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    };
    Rig r = running();
    host.sendFloat(*r.block, 1, 6);
    host.sendFloat(*r.block, 3, 0.5f);               // "Время": a 500 ms period from now
    EXPECT_EQ(host.get(*r.block, kAverageTime).toFloat(), 0.5f);
    step(300);
    host.sendFloat(*r.block, 3, 0.5f);               // again: the period starts anew
    // A period still counted from the first input would have ended 200 ms into this step and sent
    // the 6.
    step(499);
    EXPECT_TRUE(r.sink->received.empty()) << "799 ms after the first, 499 after the second";
    step(1);
    ASSERT_EQ(floatsOf(*r.sink), std::vector<float>{6});
    host.sendFloat(*r.block, 1, 2);
    step(499);
    EXPECT_EQ(r.sink->received.size(), 1u);
    step(1);
    EXPECT_EQ(floatsOf(*r.sink), (std::vector<float>{6, 2})) << "every 500 ms from the restart";
    host.stop();
    host.sendFloat(*r.block, 1, 6);
    // Ten periods' worth of time, with a value waiting, would reveal a timer that outlived the
    // run.
    step(5000);
    EXPECT_EQ(r.sink->received.size(), 2u) << "no timer after the run";
}

TEST_F(TimeAverage, PeriodsOutOfRangeNeitherFaultNorFire) {
    // NaN, negative and huge periods convert as the x86 does and set the longest timer.
    for (float seconds : {std::nanf(""), -1.0f, 1e30f}) {
        Rig r = running();
        host.put(*r.block, kAverageTime, Variant(seconds));
        host.sendFloat(*r.block, 1, 3);
        // The wait uses real time: had the odd period become a very short timer, it would fire
        // well within 150 ms.
        waitFor(r, 1, 150);
        EXPECT_TRUE(r.sink->received.empty()) << seconds;
        // The tick by hand shows that the value was collected all the same and only the timer
        // stayed silent.
        tick(r);
        EXPECT_EQ(floatsOf(*r.sink), std::vector<float>{3}) << seconds;
        host.stop();
    }
}

TEST_F(TimeAverage, APullSendsNothing) {
    Rig r = running();
    host.sendFloat(*r.block, 1, 3);
    // An average has been sent by now, so the silence below is not for want of a result.
    tick(r);
    r.sink->clear();
    pull(r);
    EXPECT_TRUE(r.sink->received.empty());
}
