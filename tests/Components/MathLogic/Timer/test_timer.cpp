// The timer through the test host, on the data server's stepped clock.
#include <component_rig.h>
#include <test_threads.h>

#include <Flux.h>

#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <ctime>

using namespace kuv;
using namespace kuv::test;

namespace {

enum { STATUS = 2, PERIOD = 3, DATE_FORMAT = 4 };

double local(int y, int mo, int d, int h, int mi, int s) {
    bool ok = false;
    const std::int64_t t = unixFromLocalFields(y, mo, d, h, mi, s, &ok);
    EXPECT_TRUE(ok);
    return double(t);
}

using kuv::test::threadCount;

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        registerComponentModule(QStringLiteral("KuvTimer"));
        server().setClock(flux::FluxClock::Stepped);
        server().restart(local(2017, 8, 24, 9, 0, 0));
        setSteppedSystemTime(local(2017, 8, 24, 10, 5, 7));
    }
    void TearDown() override {
        host.stop();
        setSteppedSystemTime(std::nan(""));
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }

    // A timer with its outputs on a probe: sync on 4, time on 2, dates on 6 and 8.
    TestHost::Component& rig() {
        const Rig r = makeRig(host, QStringLiteral("Kuv.Timer.1"), {{2, 4}, {3, 2}, {4, 6}, {7, 8}});
        sink = r.sink;
        return *r.block;
    }
    // Run mode; the partners' start requests are answered and then forgotten.
    void run() {
        host.start();
        processPending(10);
        sink->clear();
    }
    // The time output's values so far.
    std::vector<float> times() const {
        std::vector<float> v;
        for (const Received& r : sink->received)
            if (r.pin == 2) v.push_back(r.asFloat());
        return v;
    }
    // Moves the server's clock on and lets the polling thread and the window work.
    void advance(double seconds, std::size_t expectFirings) {
        server().advance(seconds);
        QElapsedTimer timer;
        timer.start();
        while (times().size() < expectFirings && timer.elapsed() < 5000) processPending(5);
        processPending(40);
    }
    TestHost host;
    Probe* sink = nullptr;
};

} // namespace

TEST_F(Timer, IdentityContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Timer.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Таймер"));
    EXPECT_EQ(rec->miscStatus, 0x30191u);
    auto& d = host.create(QStringLiteral("Kuv.Timer.1"), false);
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(2).name, QStringLiteral("Синхро"));
    EXPECT_EQ(c.at(3).contactType, OUT_SIGNAL);
    EXPECT_EQ(c.at(5).name, QStringLiteral("Период"));
    EXPECT_EQ(c.at(6).contactType, IN_MANAGE);
    EXPECT_EQ(c.at(7).description, QStringLiteral("Дата и время по серверу"));
    EXPECT_EQ(host.get(d, DISPID_KUV_QUEONRUN).toInt(), 2);
    EXPECT_EQ(host.get(d, STATUS).toInt(), 0);
    EXPECT_EQ(host.get(d, PERIOD).toFloat(), 1.0f);
    EXPECT_EQ(host.get(d, DATE_FORMAT).toString(), QStringLiteral("ДД.ММ.ГГ - ЧЧ:ММ:СС"));
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(d.dispatch())->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10001);
}

TEST_F(Timer, FiresEveryPeriodOfTheServersClock) {
    auto& t = rig();
    run();
    host.sendLong(t, 1, 1);
    advance(0.5, 0);
    EXPECT_TRUE(times().empty());
    advance(0.6, 1);
    advance(1.1, 2);
    advance(1.0, 3);
    EXPECT_EQ(times(), (std::vector<float>{1, 2, 3}));
    // Each firing: the pulse, the time, the computer's date and the server's date.
    ASSERT_GE(sink->received.size(), 4u);
    EXPECT_EQ(sink->received[0].pin, 4);
    EXPECT_EQ(sink->received[0].value, 1);
    EXPECT_EQ(sink->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(sink->received[1].pin, 2);
    EXPECT_EQ(sink->received[1].type, VT_KUV_FLOAT);
    EXPECT_EQ(sink->received[2].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(sink->received[2].text, QStringLiteral("24.08.2017 - 10:05:07"));
    EXPECT_EQ(sink->received[3].pin, 8);
    EXPECT_EQ(sink->received[3].text, QStringLiteral("24.08.2017 - 09:00:01")) << "start time + whole server seconds";

    // Behind by three periods: one firing a pass until caught up, each one period on.
    advance(3.0, 6);
    EXPECT_EQ(times(), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // A stop and a new run start again at 1.
    host.stop();
    advance(2.0, 6);
    EXPECT_EQ(times().size(), 6u);
    run();
    advance(1.1, 1);
    EXPECT_EQ(times(), (std::vector<float>{1}));
}

TEST_F(Timer, PeriodStatusAndTheirSynchronisation) {
    auto& t = rig();
    run();
    host.sendLong(t, 1, 1);
    // The property takes effect at the next synchronisation only.
    host.put(t, PERIOD, Variant(2.0f));
    EXPECT_EQ(host.get(t, PERIOD).toFloat(), 2.0f);
    advance(1.1, 1);
    EXPECT_EQ(times(), (std::vector<float>{2})) << "fired after 1 s, reported as 1 * 2 s";
    // A period on contact 5 synchronises: counting starts again with it.
    host.sendFloat(t, 5, 0.5f);
    advance(0.6, 2);
    advance(0.5, 3);
    EXPECT_EQ(times(), (std::vector<float>{2, 0.5f, 1.0f}));
    // Too short a period is 0.05 s.
    host.sendFloat(t, 5, 0.001f);
    EXPECT_FLOAT_EQ(host.get(t, PERIOD).toFloat(), 0.05f);
    host.put(t, PERIOD, Variant(-3.0f));
    EXPECT_FLOAT_EQ(host.get(t, PERIOD).toFloat(), 0.05f);
    host.sendFloat(t, 5, 1.0f);
    // Switched off, nothing fires; switched on, it counts anew.
    host.put(t, STATUS, Variant(std::int32_t(0)));
    const std::size_t n = times().size();
    advance(2.5, n);
    EXPECT_EQ(times().size(), n);
    host.sendLong(t, 1, 7);
    EXPECT_EQ(host.get(t, STATUS).toInt(), 7);
    advance(1.1, n + 1);
    EXPECT_EQ(times().back(), 1.0f);
}

TEST_F(Timer, ANewStartTimeOfTheServerStartsTheCountAgain) {
    auto& t = rig();
    run();
    host.sendLong(t, 1, 1);
    advance(1.1, 1);
    advance(1.0, 2);
    // A change of the channel list alone keeps the count and the phase.
    flux::FluxChannelConfig extra;
    extra.name = QStringLiteral("Лишний");
    server().addChannel(extra);
    processPending(30);
    advance(1.0, 3);
    EXPECT_EQ(times(), (std::vector<float>{1, 2, 3}));
    // The server restarts with a new start time: the timer synchronises and counts from its new time.
    const double newStart = local(2017, 8, 25, 12, 0, 0);
    server().restart(newStart);
    processPending(30);
    advance(0.5, 3);
    EXPECT_EQ(times().size(), 3u);
    advance(0.6, 4);
    EXPECT_EQ(times().back(), 1.0f);
    EXPECT_EQ(sink->received.back().text, QStringLiteral("25.08.2017 - 12:00:01"));
    // A server that does not answer is passed over; back, it announces a restart
    // and the timer counts anew from then.
    server().setGone(true);
    advance(2.0, 4);
    EXPECT_EQ(times().size(), 4u);
    server().setGone(false);
    advance(0.0, 4);
    EXPECT_EQ(times().size(), 4u);
    advance(1.1, 5);
    EXPECT_EQ(times(), (std::vector<float>{1, 2, 3, 1, 1}));
}

TEST_F(Timer, DateLayouts) {
    struct Case { const char* format; const char* local; const char* server; };
    const Case cases[] = {
        {"ДД.ММ.ГГ - ЧЧ:ММ:СС", "24.08.2017 - 10:05:07", "24.08.2017 - 09:00:01"},
        {"ГГГГ-ММ-ДД ЧЧ:ММ:СС", "2017-08-24 10:05:07", "2017-08-24 09:00:01"},
        {"ГГГГ_ММ_ДД_ЧЧ_ММ_СС", "2017_08_24_10_05_07", "2017_08_24_09_00_01"},
        {"что-то своё", "24.08.2017 - 10:05:07", "24.08.2017 - 09:00:01"},
    };
    for (const Case& c : cases) {
        server().restart(local(2017, 8, 24, 9, 0, 0));
        auto& t = rig();
        host.put(t, DATE_FORMAT, Variant(QString::fromUtf8(c.format)));
        EXPECT_EQ(host.get(t, DATE_FORMAT).toString(), QString::fromUtf8(c.format));
        run();
        host.sendLong(t, 1, 1);
        advance(1.1, 1);
        std::vector<QString> texts;
        for (const Received& r : sink->received)
            if (r.member == DISPID_KUV_REFRESHDATAU) texts.push_back(r.text);
        EXPECT_EQ(texts, (std::vector<QString>{QString::fromUtf8(c.local), QString::fromUtf8(c.server)})) << c.format;
        host.stop();
        host.destroy(t);
    }
}

TEST_F(Timer, APartnersRequestAndTheInputsItAsks) {
    auto& t = rig();
    TestHost::Component* srcC = nullptr;
    Probe& src = host.createProbe(true, 0, &srcC);
    host.link(*srcC, 3, t, 1);
    host.start();
    src.clear();
    sink->clear();
    Variant r;
    callMethod(t.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(0), std::int32_t(2), std::int32_t(3));
    EXPECT_EQ(src.pullsAnswered.size(), 1u) << "contact 1 has no value: its partner is asked";
    ASSERT_EQ(sink->received.size(), 1u) << "only the time, 0, before any firing";
    EXPECT_EQ(sink->received[0].pin, 2);
    EXPECT_EQ(sink->received[0].asFloat(), 0.0f);
    host.sendLong(t, 1, 1);
    advance(1.1, 2);
    sink->clear();
    callMethod(t.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(0), std::int32_t(2), std::int32_t(3));
    ASSERT_EQ(sink->received.size(), 4u);
    EXPECT_EQ(sink->received[0].value, 1);
    EXPECT_EQ(sink->received[1].asFloat(), 0.0f);
    EXPECT_TRUE(sink->received[2].text.isEmpty());
    EXPECT_EQ(sink->received[2].record.type, RECORD_TEXT);
    EXPECT_TRUE(sink->received[3].text.isEmpty());
}

TEST_F(Timer, TheLastTimerToCloseEndsThePollingThread) {
    const int before = threadCount();
    auto& a = host.create(QStringLiteral("Kuv.Timer.1"));
    auto& b = host.create(QStringLiteral("Kuv.Timer.1"));
    EXPECT_EQ(threadCount(), before + 1) << "one thread for all timers of the module";
    host.destroy(a);
    EXPECT_EQ(threadCount(), before + 1);
    host.destroy(b);
    EXPECT_EQ(threadCount(), before);
    // A timer made later starts a new thread and fires.
    auto& t = rig();
    EXPECT_EQ(threadCount(), before + 1);
    run();
    host.sendLong(t, 1, 1);
    advance(1.1, 1);
    EXPECT_EQ(times(), (std::vector<float>{1}));
    // Closed while the thread is calling its data server: no hang.
    host.destroy(t);
    EXPECT_EQ(threadCount(), before);
}
