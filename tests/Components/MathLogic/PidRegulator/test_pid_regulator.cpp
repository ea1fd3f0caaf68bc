// The PID regulator and the PID regulator from table through the test host.
#include <component_rig.h>
#include <test_threads.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

class PidRegulator : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPIDregulator"));
        registerComponentModule(QStringLiteral("KuvPIDRegulatorFromTable"));
    }
    // A regulator with a probe on its output (contact 3, or 5 for the table one).
    TestHost::Component& rig(const QString& progId, std::int32_t output) {
        const Rig r = makeRig(host, progId, output, 2);
        sink = r.sink;
        return *r.block;
    }
    std::vector<float> outputs() const { return floatsOf(*sink); }
    TestHost host;
    Probe* sink = nullptr;
};

const QString kPid = QStringLiteral("Kuv.PIDregulatorCtrl.1");
const QString kTable = QStringLiteral("Kuv.PIDRegulatorFromTable.1");

// DISPIDs of the regulator.
enum { VALUE = 1, ENABLED = 2, KP = 3, KI = 5, KD = 6, MAXV = 7, MINV = 8, RESET = 240 };
// And of the table regulator.
enum { T_ENABLED = 1, T_KP = 2, T_KI = 3, T_KD = 4, T_MAX = 5, T_MIN = 6, T_VISIBLE = 7, T_ELAPSED = 300 };

} // namespace

TEST_F(PidRegulator, BothRegisterWithTheirIdentity) {
    auto pid = ClassRegistry::instance().findProgId(kPid);
    ASSERT_TRUE(pid);
    EXPECT_EQ(pid->displayName, QStringLiteral("ПИД регулятор"));
    EXPECT_EQ(pid->miscStatus, 0x20591u) << "invisible at run time";
    EXPECT_EQ(pid->compInfo1, 1);
    EXPECT_EQ(pid->compInfo2, 0);
    auto table = ClassRegistry::instance().findProgId(kTable);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->displayName, QStringLiteral("ПИД регулятор из таблицы"));
    EXPECT_EQ(table->miscStatus, 0x20191u);
    EXPECT_EQ(table->compInfo2, 1);
    EXPECT_NE(pid->clsid, table->clsid);

    auto& c = host.create(kPid, false);
    const auto& contacts = host.contacts[std::int32_t(c.wnd)];
    ASSERT_EQ(contacts.size(), 5u);
    EXPECT_EQ(contacts.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(contacts.at(2).contactType, IN_SIGNAL);
    EXPECT_EQ(contacts.at(3).name, QStringLiteral("ПИД сигнал"));
    EXPECT_TRUE(contacts.at(3).flag2);
    EXPECT_EQ(contacts.at(4).description, QStringLiteral("Сброс интегральной составляющей"));
    EXPECT_EQ(contacts.at(5).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("ПИД-регулятор_")));

    auto& t = host.create(kTable, false);
    const auto& tc = host.contacts[std::int32_t(t.wnd)];
    ASSERT_EQ(tc.size(), 7u);
    EXPECT_EQ(tc.at(2).contactType, IN_PARRAY);
    EXPECT_EQ(tc.at(2).valueKind, ARRAY_FLOAT);
    EXPECT_EQ(tc.at(3).description, QStringLiteral("На входе массив времени, с"));
    EXPECT_EQ(tc.at(5).kind, CONTACT_OUTPUT);
    EXPECT_EQ(host.standardSizes[std::int32_t(t.wnd)][0], 180);
    EXPECT_EQ(host.standardSizes[std::int32_t(t.wnd)][1], 100);

    // ResetIntegr has the number of fillChannels; DISPID 4 is not used.
    DISPID id = 0;
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("ResetIntegr"), &id), S_OK);
    EXPECT_EQ(id, 240);
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("fillChannels"), &id), DISP_E_UNKNOWNNAME);
    Variant v;
    EXPECT_NE(getProperty(c.dispatch(), 4, &v), S_OK);
    QString name, doc;
    c.dispatch()->GetTypeInfo()->GetDocumentation(MAXV, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Максимальное значение выходного ПИД сигнала"));
}

TEST_F(PidRegulator, StepsFollowTheHandComputedTable) {
    auto& pid = rig(kPid, 3);
    host.put(pid, VALUE, Variant(10.0f));
    host.put(pid, KP, Variant(2.0f));
    host.put(pid, KI, Variant(0.5f));
    host.put(pid, KD, Variant(1.0f));
    // e = 10 - controlled; sum += e; out = 0.5 sum + 2 e + (e - previous e).
    struct Step { float controlled; float expected; };
    const Step steps[] = {
        {4, 16},     // e 6, sum 16:  8 + 12 - 4
        {8, 9},      // e 2, sum 18:  9 + 4 - 4
        {12, 0},     // e -2, sum 16: 8 - 4 - 4
        {10, 10},    // e 0, sum 16:  8 + 0 + 2
        {-10, 78},   // e 20, sum 36: 18 + 40 + 20
    };
    host.sendLong(pid, 1, 1);   // gate on: one step with the controlled value 0: e 10, sum 10
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_EQ(sink->received[0].asFloat(), 35.0f) << "(Kp + Ki + Kd) * e";
    EXPECT_EQ(sink->received[0].type, VT_KUV_FLOAT);
    EXPECT_EQ(sink->received[0].text, host.get(pid, DISPID_KUV_HELPSTRING).toString());
    for (const Step& s : steps) {
        host.sendFloat(pid, 2, s.controlled);
        ASSERT_NE(sink->last(), nullptr);
        EXPECT_EQ(sink->last()->asFloat(), s.expected) << "controlled " << s.controlled;
    }
    // A new gate value starts over: the sum and the previous error are cleared.
    host.sendLong(pid, 1, -1);
    EXPECT_EQ(sink->last()->asFloat(), 3.5f * 20.0f);
    // A controlled value sent as a long is the bit pattern of a float.
    host.sendLong(pid, 2, floatBits(10.0f));
    EXPECT_EQ(sink->last()->asFloat(), 0.5f * 20.0f + 0.0f - 20.0f);
}

TEST_F(PidRegulator, LimitsOfTheOutput) {
    struct Case { float max, min, setValue, expected; };
    const Case cases[] = {
        {0, 0, 1000, 1000},    // both 0: no limit
        {0, -5, 3, 0},         // max 0 counts
        {1, 2, 0.5f, 2},       // min above max: min wins
        {1, 2, 100, 2},
        {10, -10, -30, -10},
        {10, -10, 7, 7},
    };
    for (const Case& c : cases) {
        auto& pid = rig(kPid, 3);
        host.put(pid, MAXV, Variant(c.max));
        host.put(pid, MINV, Variant(c.min));
        host.put(pid, VALUE, Variant(c.setValue));
        host.sendLong(pid, 1, 1);
        ASSERT_NE(sink->last(), nullptr);
        EXPECT_EQ(sink->last()->asFloat(), c.expected) << c.max << " " << c.min << " " << c.setValue;
    }
}

TEST_F(PidRegulator, GateEnabledAndResets) {
    auto& pid = rig(kPid, 3);
    host.put(pid, VALUE, Variant(5.0f));
    host.put(pid, KI, Variant(1.0f));
    host.put(pid, KP, Variant(0.0f));
    host.sendFloat(pid, 2, 1);
    EXPECT_TRUE(sink->received.empty()) << "the gate starts off";
    host.sendLong(pid, 1, 1);
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(outputs(), (std::vector<float>{4, 8}));
    host.sendLong(pid, 4, 1);                 // reset on contact 4: nothing sent
    EXPECT_EQ(sink->received.size(), 2u);
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(sink->last()->asFloat(), 4.0f);
    Variant r;
    host.call(pid, RESET, {Variant(std::int32_t(2))}, &r);
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(sink->last()->asFloat(), 8.0f) << "ResetIntegr(2) does nothing";
    host.call(pid, RESET, {Variant(std::int32_t(1))}, &r);
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(sink->last()->asFloat(), 4.0f);

    // A 0 on the gate switches it off: nothing more is sent.
    host.sendLong(pid, 1, 0);
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(sink->received.size(), 5u);

    // Disabled, nothing changes and nothing is sent; the base still echoes to the host.
    host.sendLong(pid, 1, 1);
    ASSERT_EQ(sink->received.size(), 6u);
    host.put(pid, ENABLED, Variant(false));
    host.valueEvents(pid, true);
    host.clearEvents();
    host.sendLong(pid, 4, 1);
    host.sendFloat(pid, 2, 1);
    host.sendLong(pid, 1, 0);
    EXPECT_EQ(sink->received.size(), 6u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, &pid).size(), 2u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &pid).size(), 1u);
    host.put(pid, ENABLED, Variant(true));
    host.sendFloat(pid, 2, 1);
    EXPECT_EQ(sink->last()->asFloat(), 8.0f) << "the sum of before was kept while disabled";
}

TEST_F(PidRegulator, TheSumIsResetAtItsLimit) {
    auto& pid = rig(kPid, 3);
    host.put(pid, KP, Variant(0.0f));
    host.put(pid, KI, Variant(1.0f));
    host.put(pid, VALUE, Variant(1e10f));
    host.sendLong(pid, 1, 1);                 // sum 1e10
    host.sendFloat(pid, 2, 0);                // at the limit: reset, this error not added
    host.sendFloat(pid, 2, 0);
    EXPECT_EQ(outputs(), (std::vector<float>{1e10f, 0, 1e10f}));
    // The lower side is never tested.
    host.put(pid, VALUE, Variant(-1e10f));
    host.sendLong(pid, 1, 1);
    host.sendFloat(pid, 2, 0);
    host.sendFloat(pid, 2, 0);
    EXPECT_EQ(sink->last()->asFloat(), -3e10f);
}

TEST_F(PidRegulator, SettersStoreOutsideTheToleranceAndSendNothing) {
    auto& pid = rig(kPid, 3);
    host.put(pid, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    host.put(pid, KP, Variant(1.00001f));
    EXPECT_EQ(host.get(pid, KP).toFloat(), 1.0f);
    EXPECT_EQ(host.get(pid, DISPID_KUV_IDENTMODIFY).toInt(), 1) << "marked modified all the same";
    host.put(pid, KP, Variant(1.001f));
    EXPECT_EQ(host.get(pid, KP).toFloat(), 1.001f);
    host.put(pid, MINV, Variant(0.0f));
    EXPECT_EQ(host.get(pid, MINV).toFloat(), 0.0f);
    host.put(pid, VALUE, Variant(3.0f));
    EXPECT_EQ(host.get(pid, VALUE).toFloat(), 3.0f);
    EXPECT_EQ(host.get(pid, ENABLED).vt(), VT_BOOL);
    EXPECT_TRUE(sink->received.empty());
    host.sendLong(pid, 1, 1);
    EXPECT_NEAR(sink->last()->asFloat(), 3.003f, 1e-6);
}

TEST_F(PidRegulator, OwnPropertiesAreNotPersisted) {
    auto& pid = host.create(kPid);
    host.put(pid, KP, Variant(4.0f));
    auto* bag = dynamic_cast<IPersistPropertyBag*>(pid.dispatch());
    ASSERT_NE(bag, nullptr);
    PropertyBag saved;
    host.put(pid, DISPID_KUV_ISSOURCE, Variant(std::int32_t(1)));
    ASSERT_EQ(bag->Save(saved), S_OK);
    EXPECT_EQ(saved.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_TRUE(saved.contains(QStringLiteral("Порядковый номер загрузки")));
    EXPECT_FALSE(saved.contains(QStringLiteral("PropKoef")));
    auto& table = host.create(kTable);
    auto* tbag = dynamic_cast<IPersistPropertyBag*>(table.dispatch());
    PropertyBag tsaved;
    ASSERT_EQ(tbag->Save(tsaved), S_OK);
    EXPECT_EQ(tsaved.find(QStringLiteral("_Version"))->toInt(), 0x10000);
}

// ---- from table ----------------------------------------------------------------------------------

namespace {

class TableRegulator : public PidRegulator {
protected:
    void SetUp() override {
        PidRegulator::SetUp();
        reg = &rig(kTable, 5);
    }
    void tables(const std::vector<float>& times, const std::vector<float>& values) {
        Variant r;
        callMethod(reg->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(2), QString(),
                   Address(values.data()), std::int32_t(values.size()), std::int32_t(ARRAY_FLOAT));
        callMethod(reg->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(3), QString(),
                   Address(times.data()), std::int32_t(times.size()), std::int32_t(ARRAY_FLOAT));
    }
    // One step at an elapsed time of the programme (ms).
    void stepAt(std::int32_t ms, float controlled = 0) {
        host.put(*reg, T_ELAPSED, Variant(ms));
        host.sendFloat(*reg, 4, controlled);
    }
    static int threadCount() { return kuv::test::threadCount(); }
    TestHost::Component* reg = nullptr;
};

} // namespace

TEST_F(TableRegulator, TheProgrammeFollowsItsSegments) {
    tables({0, 10, 20}, {0, 100, 0});
    host.sendLong(*reg, 1, 1);                // the first step sends the first value
    ASSERT_EQ(outputs(), (std::vector<float>{0}));
    // Kp 1: the output is the set value minus the controlled value.
    struct Step { std::int32_t ms; float controlled; float expected; };
    const Step steps[] = {
        {5500, 0, 50},      // segment 1 (chosen by the search), 5 s
        {5500, 20, 30},
        {10500, 0, 100},    // the end of segment 1
        {12500, 0, 100},    // past it: the search moves to segment 2, the set value stays
        {12500, 0, 80},     // 12 s on segment 2
        {20500, 0, 0},
    };
    for (const Step& s : steps) {
        stepAt(s.ms, s.controlled);
        ASSERT_NE(sink->last(), nullptr);
        EXPECT_EQ(sink->last()->asFloat(), s.expected) << s.ms << " ms";
    }
    const std::size_t sent = sink->received.size();
    stepAt(21500);                            // past the last time: computed, not sent; the gate goes off
    stepAt(500);
    EXPECT_EQ(sink->received.size(), sent);
    // A new gate pulse runs the programme again from its start.
    host.sendLong(*reg, 1, 1);
    stepAt(2500);
    EXPECT_EQ(outputs().back(), 20.0f);
}

TEST_F(TableRegulator, StepsWithoutASegmentSearchFirst) {
    // Right after the start, and after a reset on contact 6, there is no segment:
    // the step searches instead of reading before the tables.
    tables({0, 10, 20}, {7, 107, 7});
    host.sendLong(*reg, 1, 1);
    stepAt(0);
    EXPECT_EQ(sink->last()->asFloat(), 7.0f);
    stepAt(9500);
    EXPECT_EQ(sink->last()->asFloat(), 97.0f);
    stepAt(15500);
    EXPECT_EQ(sink->last()->asFloat(), 97.0f) << "past segment 1: the set value stays";
    host.sendLong(*reg, 6, 1);
    stepAt(15500);
    EXPECT_EQ(sink->last()->asFloat(), 57.0f);

    // New, shorter tables while the programme runs on segment 2: the old index is not used.
    tables({0, 30}, {0, 60});
    stepAt(12500);
    EXPECT_EQ(sink->last()->asFloat(), 24.0f);
    // A programme of one point holds its value until its time.
    tables({5}, {42});
    host.sendLong(*reg, 1, 1);
    stepAt(1500);
    stepAt(3500);
    EXPECT_EQ(outputs().back(), 42.0f);
    EXPECT_EQ(outputs()[outputs().size() - 2], 42.0f);
}

TEST_F(TableRegulator, NothingRunsWithoutBothTables) {
    host.sendLong(*reg, 1, 1);                // gate on, but no tables: no thread, no step
    host.sendFloat(*reg, 4, 3);
    EXPECT_TRUE(sink->received.empty());
    tables({0, 10}, {0, 100});
    host.sendFloat(*reg, 4, 0);               // the first-value step
    host.sendFloat(*reg, 4, 0);
    EXPECT_EQ(outputs(), (std::vector<float>{0, 0}));
    EXPECT_EQ(host.get(*reg, T_ELAPSED).toInt(), 0) << "no time thread runs until the next gate pulse";

    // A table of no elements is ignored, a null array removes the table.
    Variant r;
    callMethod(reg->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(3), QString(), Address(),
               std::int32_t(2), std::int32_t(ARRAY_FLOAT));
    host.sendFloat(*reg, 4, 0);
    EXPECT_EQ(sink->received.size(), 2u);

    // In the design view nothing runs at all.
    auto& design = host.create(kTable, false);
    TestHost::Component* sc = nullptr;
    Probe& designSink = host.createProbe(false, 0, &sc);
    host.link(design, 5, *sc, 2);
    std::vector<float> t{0, 10}, v{1, 2};
    callMethod(design.dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(2), QString(),
               Address(v.data()), std::int32_t(2), std::int32_t(ARRAY_FLOAT));
    callMethod(design.dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(3), QString(),
               Address(t.data()), std::int32_t(2), std::int32_t(ARRAY_FLOAT));
    host.sendLong(design, 1, 1);
    host.sendFloat(design, 4, 0);
    EXPECT_TRUE(designSink.received.empty());
}

TEST_F(TableRegulator, LimitsSumAndEnabled) {
    host.put(*reg, T_MAX, Variant(50.0f));
    host.put(*reg, T_MIN, Variant(-50.0f));
    host.put(*reg, T_KP, Variant(0.0f));
    host.put(*reg, T_KI, Variant(1.0f));
    tables({0, 100}, {200, 200});
    host.sendLong(*reg, 1, 1);
    EXPECT_EQ(sink->last()->asFloat(), 50.0f) << "the first value is limited too";
    stepAt(1500, 190);                        // sum 10
    stepAt(1500, 190);                        // sum 20
    EXPECT_EQ(outputs(), (std::vector<float>{50, 10, 20}));
    host.put(*reg, T_ENABLED, Variant(false));
    stepAt(1500, 190);
    EXPECT_EQ(sink->received.size(), 3u);
    host.put(*reg, T_ENABLED, Variant(true));
    stepAt(1500, 190);
    EXPECT_EQ(sink->last()->asFloat(), 30.0f);
}

TEST_F(TableRegulator, TheTimeThreadCountsAndStopsBeforeTheControlGoes) {
    tables({0, 100}, {0, 100});
    const int before = threadCount();
    host.sendLong(*reg, 1, 1);
    EXPECT_EQ(threadCount(), before + 1);
    // The elapsed time runs on the steady clock.
    host.put(*reg, T_ELAPSED, Variant(std::int32_t(3000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int32_t elapsed = host.get(*reg, T_ELAPSED).toInt();
    EXPECT_GE(elapsed, 3060);
    EXPECT_LT(elapsed, 8000);
    // A new programme replaces the thread; closing the control ends it.
    host.sendLong(*reg, 1, 1);
    EXPECT_EQ(threadCount(), before + 1);
    EXPECT_LT(host.get(*reg, T_ELAPSED).toInt(), 1000);
    host.destroy(*reg);
    EXPECT_EQ(threadCount(), before) << "joined when the window closed";
}

TEST_F(TableRegulator, TheFaceShowsTheProgrammeAndTheTrace) {
    const std::int32_t w = host.get(*reg, DISPID_KUV_COMPWIDTH).toInt();
    const std::int32_t h = host.get(*reg, DISPID_KUV_COMPHEIGHT).toInt();
    ASSERT_EQ(w, 130);
    ASSERT_EQ(h, 70);
    auto paint = [&] {
        QImage page(400, 300, QImage::Format_ARGB32);
        page.fill(Qt::blue);
        Variant r;
        callMethod(reg->dispatch(), DISPID_KUV_DRAWINBUFFER, &r, Address(&page));
        return page.copy(10, 10, w, h);
    };
    auto count = [](const QImage& img, auto pred, int rows = -1) {
        int n = 0;
        for (int y = 0; y < (rows < 0 ? img.height() : rows); ++y)
            for (int x = 0; x < img.width(); ++x) n += pred(QColor(img.pixel(x, y))) ? 1 : 0;
        return n;
    };
    auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; };
    auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };

    QImage plain = paint();
    EXPECT_EQ(QColor(plain.pixel(w / 2, h / 2)), QColor(0xEF, 0xEF, 0xEF)) << "the component colour";
    host.put(*reg, T_VISIBLE, Variant(true));
    EXPECT_EQ(host.get(*reg, T_VISIBLE).boolVal(), VARIANT_TRUE);
    tables({0, 10, 20}, {0, 100, 0});
    QImage face = paint();
    EXPECT_GT(count(face, green), 40) << "the programme curve";
    // The controlled value leaves a red mark at the elapsed time; earlier marks stay.
    host.sendLong(*reg, 1, 1);
    stepAt(5500, 50);
    // (The progress bar at the bottom is red too: marks are counted above it.)
    const int plot = h - 14;
    const int oneMark = count(paint(), red, plot);
    EXPECT_GT(oneMark, 0);
    EXPECT_GT(count(paint(), red), oneMark) << "the progress bar";
    stepAt(12500, 20);
    const int twoMarks = count(paint(), red, plot);
    EXPECT_GT(twoMarks, oneMark) << "the trace of the controlled value";
    // A move drops the kept background: the trace goes.
    SendMessage(reg->wnd, WM_MOVE, 0, 0);
    EXPECT_LT(count(paint(), red, plot), twoMarks);
    EXPECT_GT(count(paint(), red, plot), 0);
}
