// The alarm clock through the test host, on a stepped clock in a fixed time zone.
#include <component_rig.h>

#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <ctime>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

// Property ids for host.get and host.put. They number something else than the contacts do: contact
// 1 switches the alarm on and off, and contacts 2, 3 and 4 carry the pulse, the date as a double
// and the text.
enum {
    ACTIVATE = 1, OPERATION_TYPE = 2, FIRST_TYPE = 3, DATE_IN_STRING = 4, FIRST_YEAR = 5, FIRST_MONTH = 6,
    FIRST_DAY = 7, FIRST_HOUR = 8, FIRST_MINUTE = 9, FIRST_SECOND = 10, DAY_OF_WEEK = 11, INTERVAL = 12,
    DELAY = 13, BEEP = 14,
};

// These texts are the property values themselves and are matched exactly. An unknown one is not
// reported but replaced by a default, so a misspelt constant here would quietly test the weekly
// alarm instead.
const QString kOnce = QStringLiteral("Однократно");
const QString kHourly = QStringLiteral("Раз в час");
const QString kDaily = QStringLiteral("Раз в сутки");
const QString kWeekly = QStringLiteral("Раз в неделю");
const QString kMonthly = QStringLiteral("Раз в месяц");
const QString kInterval = QStringLiteral("С заданным периодом");
const QString kAtTime = QStringLiteral("В заданное время");
const QString kAfterDelay = QStringLiteral("С заданной задержкой");
const QString kTimeOnly = QStringLiteral("ЧЧ:ММ : СС");

// Turns local calendar fields into Unix seconds in the zone that SetUp has put into TZ, so it
// gives the expected numbers only inside a running test. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
double local(int y, int mo, int d, int h, int mi, int s) {
    bool ok = false;
    const std::int64_t t = unixFromLocalFields(y, mo, d, h, mi, s, &ok);
    EXPECT_TRUE(ok);
    return double(t);
}

// Each test builds an alarm with rig, writes its properties, starts the host and then moves the
// clock with stepTo. The results are read back from the probe through texts, one entry per
// trigger. Only the clock is simulated: the alarm's worker and the window messages run in real
// time, which is why stepTo has to wait.
class AlarmClock : public ::testing::Test {
protected:
    // The zone is set before any time is converted, and tzset makes the C library read it again.
    // The tests depend on its 2024 changes, forward on 31 March and back on 27 October.
    void SetUp() override {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        registerComponentModule(QStringLiteral("KuvAlarmClock"));
    }
    // The host stops first, so no running alarm sees the clock change under it. The stepped time
    // is set through a free function and would otherwise outlast the fixture; NaN, which is no
    // time at all, replaces it.
    void TearDown() override {
        host.stop();
        setSteppedSystemTime(std::nan(""));
    }
    // An alarm at the given clock, its outputs on a probe.
    TestHost::Component& rig(double clock) {
        // The clock comes before the block, since a new alarm takes its first moment and its day
        // of the week from the clock at creation.
        setSteppedSystemTime(clock);
        // Pairs of block output and probe contact: the pulse of output 2 arrives on 4, the double
        // of output 3 on 8 and the text of output 4 on 6.
        const Rig r = makeRig(host, QStringLiteral("Kuv.AlarmClock.1"), {{2, 4}, {3, 8}, {4, 6}});
        // A second call in the same test points sink at the new probe, so texts and the trigger
        // count start again from nothing.
        sink = r.sink;
        return *r.block;
    }
    // Year and month go in before the day, because the day setter checks against the year and
    // month already stored. With February still in place, a 31 would be refused and the old day
    // kept.
    void first(TestHost::Component& c, int y, int mo, int d, int h, int mi, int s) {
        host.put(c, FIRST_YEAR, Variant(std::uint16_t(y)));
        host.put(c, FIRST_MONTH, Variant(std::uint16_t(mo)));
        host.put(c, FIRST_DAY, Variant(std::uint16_t(d)));
        host.put(c, FIRST_HOUR, Variant(std::uint16_t(h)));
        host.put(c, FIRST_MINUTE, Variant(std::uint16_t(mi)));
        host.put(c, FIRST_SECOND, Variant(std::uint16_t(s)));
    }
    // The trigger texts received so far.
    std::vector<QString> texts() const {
        std::vector<QString> v;
        // A trigger also sends two pulse values and a double to the same probe. Counting only the
        // text messages gives exactly one entry per trigger.
        for (const Received& r : sink->received)
            if (r.member == DISPID_KUV_REFRESHDATAU) v.push_back(r.text);
        return v;
    }
    // Steps the clock and lets the worker and the window handle what is due.
    void stepTo(double t, std::size_t expectTriggers) {
        setSteppedSystemTime(t);
        QElapsedTimer timer;
        // The limit of five seconds is measured on a monotonic timer, which the stepped clock does
        // not touch. Running into it is not an error here, so callers check texts themselves
        // afterwards.
        timer.start();
        while (texts().size() < expectTriggers && timer.elapsed() < 5000) processPending(5);
        // When the expected count is already reached, as in every step that expects no new
        // trigger, this is the only wait. It gives a surplus trigger the chance to show up in the
        // caller's check.
        processPending(30);   // nothing more is on its way
    }
    TestHost host;
    // Not owned by the fixture, and null until rig has run; texts must not be called before that.
    Probe* sink = nullptr;
};

} // namespace

TEST_F(AlarmClock, IdentityContactsAndDefaultsFromTheClock) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.AlarmClock.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Будильник"));
    setSteppedSystemTime(local(2024, 10, 26, 14, 5, 9));   // a Saturday
    auto& c = host.create(QStringLiteral("Kuv.AlarmClock.1"), false);
    const auto& contacts = host.contacts[std::int32_t(c.wnd)];
    ASSERT_EQ(contacts.size(), 5u);
    EXPECT_EQ(contacts.at(1).name, QStringLiteral("Вкл/выкл"));
    EXPECT_FALSE(contacts.at(1).flag1);
    EXPECT_EQ(contacts.at(3).contactType, OUT_DOUBLE);
    EXPECT_EQ(contacts.at(3).valueKind, 14);
    EXPECT_EQ(contacts.at(4).description, QStringLiteral("Время срабатывания в виде текста"));
    EXPECT_EQ(contacts.at(5).contactType, IN_MANAGE);

    EXPECT_EQ(host.get(c, FIRST_YEAR).toInt(), 2024);
    EXPECT_EQ(host.get(c, FIRST_MONTH).toInt(), 10);
    EXPECT_EQ(host.get(c, FIRST_DAY).toInt(), 26);
    EXPECT_EQ(host.get(c, FIRST_HOUR).toInt(), 14);
    EXPECT_EQ(host.get(c, FIRST_MINUTE).toInt(), 5);
    EXPECT_EQ(host.get(c, FIRST_SECOND).toInt(), 9);
    EXPECT_EQ(host.get(c, DAY_OF_WEEK).toString(), QStringLiteral("Суббота"));
    EXPECT_EQ(host.get(c, OPERATION_TYPE).toString(), kWeekly);
    EXPECT_EQ(host.get(c, FIRST_TYPE).toString(), kAtTime);
    EXPECT_EQ(host.get(c, DATE_IN_STRING).toString(), QStringLiteral("ДД.ММ.ГГГГ ЧЧ : ММ : СС"));
    EXPECT_EQ(host.get(c, INTERVAL).toInt(), 5);
    EXPECT_EQ(host.get(c, DELAY).toInt(), 5);
    EXPECT_EQ(host.get(c, ACTIVATE).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(host.get(c, BEEP).boolVal(), 0);
    // The types matter as well as the values: the date fields read as unsigned 16-bit numbers, the
    // interval as an unsigned 32-bit one.
    EXPECT_EQ(host.get(c, FIRST_YEAR).vt(), VT_UI2);
    EXPECT_EQ(host.get(c, INTERVAL).vt(), VT_UI4);
}

TEST_F(AlarmClock, SettersRefuseWhatIsOutOfRange) {
    auto& c = rig(local(2024, 1, 10, 12, 0, 0));
    struct Case { DISPID id; std::int32_t set, got; };
    first(c, 2023, 2, 1, 0, 0, 0);
    // The rows run in order on one block, and each starts from what the rows before it left. A
    // refused number keeps the old value: in February 2023 day 29 leaves 1. Changing the year or
    // month leaves the day alone, so after 1850 and April the day still reads 29, and 31 is
    // refused while 30 is taken.
    const Case cases[] = {
        {FIRST_DAY, 29, 1},        // February 2023 has 28 days
        {FIRST_DAY, 28, 28},
        {FIRST_YEAR, 2024, 2024},
        {FIRST_DAY, 29, 29},       // a leap year
        {FIRST_DAY, 30, 29},
        {FIRST_YEAR, 0, 2024},
        {FIRST_YEAR, 1850, 1850},
        {FIRST_MONTH, 13, 2}, {FIRST_MONTH, 0, 2}, {FIRST_MONTH, 4, 4},
        {FIRST_DAY, 31, 29}, {FIRST_DAY, 30, 30},
        {FIRST_HOUR, 24, 0}, {FIRST_HOUR, 23, 23},
        {FIRST_MINUTE, 60, 0}, {FIRST_MINUTE, 59, 59},
        {FIRST_SECOND, 60, 0}, {FIRST_SECOND, 59, 59},
        {INTERVAL, 0, 5}, {INTERVAL, 3600, 3600},
        {DELAY, 0, 5}, {DELAY, -600, 5}, {DELAY, 600, 600},
    };
    for (const Case& k : cases) {
        host.put(c, k.id, Variant(k.set));
        EXPECT_EQ(host.get(c, k.id).toInt(), k.got) << k.id << " := " << k.set;
    }
    struct Text { DISPID id; const char* set; const char* got; };
    // Texts behave differently from numbers: an unknown one selects a fixed default, not the
    // previous value. After "Раз в месяц" the lower-case spelling gives the weekly type, and after
    // "Среда" an English name gives Sunday.
    const Text texts[] = {
        {OPERATION_TYPE, "Раз в месяц", "Раз в месяц"}, {OPERATION_TYPE, "раз в месяц", "Раз в неделю"},
        {FIRST_TYPE, "С заданной задержкой", "С заданной задержкой"}, {FIRST_TYPE, "?", "В заданное время"},
        {DATE_IN_STRING, "ГГГГ_ММ_ДД_ЧЧ_ММ_СС", "ГГГГ_ММ_ДД_ЧЧ_ММ_СС"},
        {DATE_IN_STRING, "ДД.ММ.ГГ", "ДД.ММ.ГГГГ ЧЧ : ММ : СС"},
        {DAY_OF_WEEK, "Среда", "Среда"}, {DAY_OF_WEEK, "Wednesday", "Воскресенье"},
    };
    for (const Text& t : texts) {
        host.put(c, t.id, Variant(QString::fromUtf8(t.set)));
        EXPECT_EQ(host.get(c, t.id).toString(), QString::fromUtf8(t.got)) << t.set;
    }
    host.put(c, BEEP, Variant(true));
    EXPECT_EQ(host.get(c, BEEP).boolVal(), VARIANT_TRUE);
}

TEST_F(AlarmClock, ATriggerSendsThePulseTheTextAndTheDate) {
    auto& c = rig(local(2024, 5, 1, 12, 0, 0));
    host.put(c, OPERATION_TYPE, Variant(kOnce));
    first(c, 2024, 5, 1, 11, 0, 0);          // in the past: at once
    host.start();
    stepTo(local(2024, 5, 1, 12, 0, 0), 1);
    // One trigger makes four messages in a fixed order: pulse 1, text, date, pulse 0. A receiver
    // that reacts to the falling pulse therefore already has the text and the date.
    ASSERT_EQ(sink->received.size(), 4u);
    EXPECT_EQ(sink->received[0].pin, 4);
    EXPECT_EQ(sink->received[0].value, 1);
    EXPECT_EQ(sink->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(sink->received[1].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(sink->received[1].record.type, RECORD_TEXT);
    EXPECT_EQ(sink->received[1].text, QStringLiteral("01.05.2024 12:00:00")) << "the moment of the trigger";
    EXPECT_EQ(sink->received[2].member, DISPID_KUV_REFRESHDATA5);
    EXPECT_EQ(sink->received[2].type, VT_KUV_DOUBLE);
    // An OLE date counts days from 30 December 1899 with the time as a fraction, here in local
    // time: noon on 1 May 2024 is 45413.5.
    EXPECT_DOUBLE_EQ(sink->received[2].dvalue, oleDateFromFields(2024, 5, 1, 12, 0, 0));
    EXPECT_EQ(sink->received[3].value, 0);
    EXPECT_EQ(sink->received[3].pin, 4);
    stepTo(local(2024, 5, 2, 12, 0, 0), 1);
    EXPECT_EQ(texts().size(), 1u) << "once";

    // The five text layouts.
    const struct { const char* format; const char* text; } layouts[] = {
        {"ДД.ММ.ГГГГ ЧЧ : ММ : СС", "02.05.2024 09:03:04"}, {"ДД.ММ.ГГГГ", "02.05.2024"},
        {"ЧЧ:ММ : СС", "09:03:04"}, {"ГГГГ - ММ - ДД ЧЧ : ММ : СС", "2024-05-02 09:03:04"},
        {"ГГГГ_ММ_ДД_ЧЧ_ММ_СС", "2024_05_02_09_03_04"},
    };
    // Single-digit day, month, hour, minute and second, so that each layout has to show its
    // leading zeros.
    setSteppedSystemTime(local(2024, 5, 2, 9, 3, 4));
    // Starts at one because the trigger from the first half of the test is still in the probe's
    // list.
    std::size_t n = 1;
    for (const auto& l : layouts) {
        host.put(c, DATE_IN_STRING, Variant(QString::fromUtf8(l.format)));
        host.put(c, ACTIVATE, Variant(true));   // armed anew: the past moment fires at once
        stepTo(local(2024, 5, 2, 9, 3, 4), ++n);
        ASSERT_EQ(texts().size(), n);
        EXPECT_EQ(texts().back(), QString::fromUtf8(l.text));
    }
}

TEST_F(AlarmClock, DailyKeepsItsLocalTimeAcrossTheSpringChange) {
    auto& c = rig(local(2024, 3, 30, 9, 0, 0));
    host.put(c, OPERATION_TYPE, Variant(kDaily));
    first(c, 2024, 3, 30, 8, 0, 0);          // 08:00 today, armed at 09:00
    host.start();
    // At 09:00 the 08:00 of that day has already passed. Unlike the once type, a daily alarm does
    // not make up for it but waits for the next day.
    stepTo(local(2024, 3, 31, 7, 59, 59), 0);
    EXPECT_TRUE(texts().empty());
    // 23 hours after 08:00 of the day before: the clocks went forward at night.
    stepTo(local(2024, 3, 31, 8, 0, 0), 1);
    stepTo(local(2024, 4, 1, 8, 0, 0), 2);
    stepTo(local(2024, 4, 1, 9, 0, 0), 2);
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("31.03.2024 08:00:00"), QStringLiteral("01.04.2024 08:00:00")}));
    // Checks the test's own premise: were the zone not in effect, the day would have 24 hours and
    // the steps above would prove nothing about the change.
    EXPECT_EQ(local(2024, 3, 31, 8, 0, 0) - local(2024, 3, 30, 8, 0, 0), 23 * 3600.0);
}

TEST_F(AlarmClock, HourlyAndIntervalKeepTheirSpacingAcrossTheChanges) {
    // Every hour through the spring night: 02:30 does not exist.
    auto& h = rig(local(2024, 3, 31, 0, 0, 0));
    host.put(h, OPERATION_TYPE, Variant(kHourly));
    host.put(h, DATE_IN_STRING, Variant(kTimeOnly));
    first(h, 2024, 3, 31, 0, 30, 0);
    host.start();
    const double start = local(2024, 3, 31, 0, 30, 0);
    // The steps are equal in real seconds, not in local time: two hours after 00:30 the local
    // clock shows 03:30.
    for (int k = 0; k < 4; ++k) stepTo(start + 3600.0 * k, std::size_t(k + 1));
    EXPECT_EQ(texts(), (std::vector<QString>{"00:30:00", "01:30:00", "03:30:00", "04:30:00"}));
    host.stop();
    host.destroy(h);

    // Every 1800 s through the autumn night: 02:00 to 03:00 comes twice.
    auto& p = rig(local(2024, 10, 27, 0, 59, 0));
    host.put(p, OPERATION_TYPE, Variant(kInterval));
    host.put(p, INTERVAL, Variant(std::uint32_t(1800)));
    host.put(p, DATE_IN_STRING, Variant(kTimeOnly));
    first(p, 2024, 10, 27, 1, 0, 0);
    host.start();
    const double one = local(2024, 10, 27, 1, 0, 0);
    // Step 4 lies 7200 s after 01:00 summer time, which is 02:00 for the second time, so the
    // repeated texts are two different moments.
    for (int k = 0; k < 7; ++k) stepTo(one + 1800.0 * k, std::size_t(k + 1));
    EXPECT_EQ(texts(), (std::vector<QString>{"01:00:00", "01:30:00", "02:00:00", "02:30:00", "02:00:00", "02:30:00",
                                             "03:00:00"}));
    // A clock that jumps ahead brings one trigger, and the phase stays.
    stepTo(one + 1800.0 * 10 + 100, 8);
    stepTo(one + 1800.0 * 11 - 1, 8);
    stepTo(one + 1800.0 * 11, 9);
    EXPECT_EQ(texts().size(), 9u);
    // The jump goes to 18100 s after the first trigger, past the moments due at 12600, 14400,
    // 16200 and 18000 s. They collapse into one trigger that reports the actual clock, while the
    // next one still falls on the 1800 s grid at 19800 s, or 05:30.
    EXPECT_EQ(texts()[7], QStringLiteral("05:01:40"));
    EXPECT_EQ(texts()[8], QStringLiteral("05:30:00"));
}

TEST_F(AlarmClock, WeeklyAndMonthlyFireOnTheirDayOnly) {
    auto& w = rig(local(2024, 10, 25, 12, 0, 0));   // a Friday
    host.put(w, OPERATION_TYPE, Variant(kWeekly));
    // Needed because the default day would be that of the clock, a Friday.
    host.put(w, DAY_OF_WEEK, Variant(QStringLiteral("Суббота")));
    first(w, 2024, 10, 25, 10, 0, 0);
    host.start();
    // Saturday the 26th fires; the five days after it, Sunday to Thursday, must leave the count at
    // one.
    for (int day = 26; day <= 31; ++day) stepTo(local(2024, 10, day, 10, 0, 0), 1);
    stepTo(local(2024, 11, 1, 10, 0, 0), 1);
    stepTo(local(2024, 11, 2, 10, 0, 0), 2);        // after the autumn change, still 10:00
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("26.10.2024 10:00:00"), QStringLiteral("02.11.2024 10:00:00")}));
    EXPECT_EQ(host.get(w, DAY_OF_WEEK).toString(), QStringLiteral("Суббота"));
    host.stop();
    host.destroy(w);

    // Monthly on the 31st: not in February; on the spring-change day at its local time.
    auto& m = rig(local(2024, 1, 30, 12, 0, 0));
    host.put(m, OPERATION_TYPE, Variant(kMonthly));
    first(m, 2024, 1, 31, 8, 0, 0);
    host.start();
    stepTo(local(2024, 1, 31, 8, 0, 0), 1);
    // The last day of February does not stand in for the 31st: a month without that day is
    // skipped.
    stepTo(local(2024, 2, 29, 8, 0, 0), 1);
    stepTo(local(2024, 3, 30, 8, 0, 0), 1);
    stepTo(local(2024, 3, 31, 8, 0, 0), 2);
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("31.01.2024 08:00:00"), QStringLiteral("31.03.2024 08:00:00")}));
}

TEST_F(AlarmClock, DelayAndYearsBefore1900) {
    const double t = local(2024, 6, 1, 12, 0, 0);
    auto& d = rig(t);
    host.put(d, OPERATION_TYPE, Variant(kOnce));
    host.put(d, FIRST_TYPE, Variant(kAfterDelay));
    host.put(d, DELAY, Variant(std::int32_t(600)));
    host.start();
    // The delay runs from the start of the host, when the clock stands at t. One second short of
    // 600 nothing may come.
    stepTo(t + 599, 0);
    EXPECT_TRUE(texts().empty());
    stepTo(t + 600, 1);
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("01.06.2024 12:10:00")}));
    host.stop();
    host.destroy(d);

    // A first moment in 1850: once fires at once, daily at its time of day.
    auto& once = rig(t);
    host.put(once, OPERATION_TYPE, Variant(kOnce));
    first(once, 1850, 6, 1, 7, 15, 0);
    host.start();
    stepTo(t, 1);
    EXPECT_EQ(texts().size(), 1u);
    host.stop();
    host.destroy(once);

    auto& daily = rig(t);
    host.put(daily, OPERATION_TYPE, Variant(kDaily));
    first(daily, 1850, 6, 1, 7, 15, 0);
    host.start();
    // The clock starts at noon, after 07:15, so the next time of day is on 2 June. The years since
    // 1850 bring no triggers of their own.
    stepTo(local(2024, 6, 2, 7, 14, 59), 0);
    stepTo(local(2024, 6, 2, 7, 15, 0), 1);
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("02.06.2024 07:15:00")}));
}

TEST_F(AlarmClock, ActivateContactOneAndStop) {
    const double t = local(2024, 6, 1, 12, 0, 0);
    auto& c = rig(t);
    host.put(c, OPERATION_TYPE, Variant(kInterval));
    host.put(c, INTERVAL, Variant(std::uint32_t(60)));
    first(c, 2024, 6, 1, 12, 1, 0);
    // Nothing is armed while the project is stopped.
    stepTo(t + 120, 0);
    EXPECT_TRUE(texts().empty());
    host.sendLong(c, 1, 1);
    stepTo(t + 180, 0);
    EXPECT_TRUE(texts().empty()) << "contact 1 while stopped";

    host.start();
    stepTo(t + 240, 1);
    ASSERT_EQ(texts().size(), 1u);
    // A zero on contact 1 switches the alarm off, so the moments up to t + 600 pass unused. They
    // are not made up for later: switching on again brings a single trigger at the next full
    // minute.
    host.sendLong(c, 1, 0);                       // cancels
    stepTo(t + 600, 1);
    EXPECT_EQ(texts().size(), 1u);
    host.sendLong(c, 1, -1);                      // armed again from now
    stepTo(t + 660, 2);
    EXPECT_EQ(texts().size(), 2u);
    host.put(c, ACTIVATE, Variant(false));
    EXPECT_EQ(host.get(c, ACTIVATE).boolVal(), 0);
    stepTo(t + 720, 2);
    EXPECT_EQ(texts().size(), 2u);
    host.put(c, ACTIVATE, Variant(true));
    stepTo(t + 780, 3);
    EXPECT_EQ(texts().size(), 3u);

    // A trigger that is on its way when the project stops is dropped.
    setSteppedSystemTime(t + 840);
    // The sleep lets the worker run while this thread handles no messages, so the trigger stays
    // queued until after host.stop. Calling processPending here would deliver it and miss the
    // case.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the worker posts; the window has not looked
    host.stop();
    processPending(30);
    EXPECT_EQ(texts().size(), 3u);
    stepTo(t + 900, 3);
    EXPECT_EQ(texts().size(), 3u);

    // Run again: armed; closing the window while armed ends the worker.
    host.start();
    stepTo(t + 960, 4);
    EXPECT_EQ(texts().size(), 4u);
    // The block goes while the host is still running and the next moment is pending. The probe
    // outlives it, so the count can still be read.
    host.destroy(c);
    stepTo(t + 1020, 4);
    EXPECT_EQ(texts().size(), 4u);
}
