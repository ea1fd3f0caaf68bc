// The trend graph through the test host with the Tendline stand-in: the time
// axis around the moment of creation, what the chart receives at its creation,
// from the start, end and step contacts and from arrays, and when it receives
// nothing.
#include "../hosted_chart.h"

#include <component_rig.h>

#include <TendlineCtrl.h>

#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::tendline;

namespace {

// Drives the graph component through a test host and checks which calls reach the chart control
// inside it. The fixture fixes the system clock, so the expected axis can be computed from the
// same moment. A test creates the component, paints it so that the chart window comes into being,
// and then sends properties or contact values. The chart's journal records the resulting calls as
// text such as "2(start,end,step)", which the tests compare with expected strings. Clearing the
// journal between steps separates the calls of one stimulus from those before it.
const QString kProgId = QStringLiteral("Kuv.Graph.1");
enum : DISPID { ID_BACKGROUND = 1, ID_GRID, ID_PANEL };

class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvGraph"));
        registerTendlineControl();
        // 2026-03-05 12:00:00 local time.
        bool ok = false;
        const std::int64_t t = unixFromLocalFields(2026, 3, 5, 12, 0, 0, &ok);
        ASSERT_TRUE(ok);
        // The clock must be fixed before a component is created, because the initial axis is
        // centred on the creation time. m_now holds the same moment as an OLE date, counted in
        // days, so hours are divided by 24 and seconds by 86400 throughout.
        setSteppedSystemTime(double(t));
        m_now = oleDateFromFields(2026, 3, 5, 12, 0, 0);
    }
    void TearDown() override { setSteppedSystemTime(NAN); }
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 350, 300)); }
    // The order matters: the chart does not exist until the first paint, so chart(c) has nothing
    // to return before it. Clearing the journal last drops the creation calls, and a test then
    // sees just what it caused.
    TestHost::Component& running() {
        TestHost::Component& c = make();
        paintNow(c.wnd);
        host.start();
        chart(c)->clearJournal();
        return c;
    }
    // Finds the chart by its child id 1001 on each call, so no pointer is kept that could outlive
    // the window.
    static TendlineCtrl* chart(const TestHost::Component& c) { return TendlineCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    static QStringList calls(const TestHost::Component& c) { return callTexts(chart(c)->journal()); }
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // statement.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // "2(start,end,step)" in hours from m_now and seconds of step.
    QString axis(double startHours, double endHours, double stepSeconds) const {
        // Ten significant digits leave five decimals on a present-day date: noon is 46086.5, so
        // one hour earlier reads 46086.45833. Differences under about half a second can vanish in
        // this text.
        return QStringLiteral("2(%1,%2,%3)")
            .arg(QString::number(m_now + startHours / 24, 'g', 10), QString::number(m_now + endHours / 24, 'g', 10),
                 QString::number(stepSeconds / 86400, 'g', 10));
    }

    TestHost host;
    double m_now = 0;
};

} // namespace

TEST_F(Graph, RegistersWithItsNameAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("График трендов"));
    TestHost::Component& c = make(false);
    EXPECT_TRUE(helpOf(host, c).startsWith(QStringLiteral("График трендов_")));
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 8u);
    const char16_t* names[] = {u"{ Y }", u"Начало X", u"Конец X", u"Шаг", u"Количество точек", u"Сброс", u"Запись"};
    const std::int32_t types[] = {IN_PARRAY, IN_DOUBLE, IN_DOUBLE, IN_DOUBLE, IN_DOUBLE, IN_BOOL, IN_BOOL};
    const std::int32_t kinds[] = {101, 14, 14, 14, 14, 0, 0};
    // Contacts are keyed from 1, hence i + 1; their heights step by an eighth, from 0.125 for the
    // first to 0.875 for the seventh.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(pins.at(i + 1).name, QString::fromUtf16(names[i]));
        EXPECT_FLOAT_EQ(pins.at(i + 1).y, 0.125f * float(i + 1));
        EXPECT_EQ(pins.at(i + 1).contactType, types[i]);
        EXPECT_EQ(pins.at(i + 1).valueKind, kinds[i]);
    }
    EXPECT_EQ(pins.at(8).kind, CONTACT_MANAGER);
}

TEST_F(Graph, TheChartStartsOnTheHoursAroundCreationAndIsEnabledByTheRun) {
    TestHost::Component& c = make();
    EXPECT_EQ(GetDlgItem(c.wnd, 1001), 0);
    paintNow(c.wnd);
    ASSERT_NE(chart(c), nullptr);
    const QString range = QStringLiteral("%1,%2").arg(QString::number(m_now - 1.0 / 24, 'g', 10),
                                                      QString::number(m_now + 1.0 / 24, 'g', 10));
    // The order of the calls is part of the expectation. 14215660 is 0xD8E9EC, which as a COLORREF
    // is the red EC, green E9, blue D8 that the last test looks for on the face.
    EXPECT_EQ(calls(c), QStringList({axis(-1, 1, 1), "6(" + range + ")", "4(" + range + ")", "14(1)",
                                     "12(14215660)", "11(49344)"}));
    EXPECT_FALSE(IsWindowEnabled(chart(c)->hwnd()));
    host.start();
    EXPECT_TRUE(IsWindowEnabled(chart(c)->hwnd()));
    // Colours go as signed longs, once changed.
    chart(c)->clearJournal();
    // The same colour is put twice and must leave a single journal entry; 0x00FF00 is the 65280
    // expected below.
    ASSERT_EQ(host.put(c, ID_PANEL, Variant(std::int32_t(0x00FF00))), S_OK);
    ASSERT_EQ(host.put(c, ID_PANEL, Variant(std::int32_t(0x00FF00))), S_OK);
    ASSERT_EQ(chart(c)->journal().entries().size(), 1u);
    EXPECT_EQ(chart(c)->journal().entries()[0].args[0].vt(), VT_I4);
    EXPECT_EQ(calls(c), QStringList({"13(65280)"}));
    chart(c)->clearJournal();
    MoveWindow(c.wnd, 0, 0, 400, 250, true);
    EXPECT_EQ(calls(c), QStringList({"16(0,0,400,250)"}));
}

TEST_F(Graph, StartEndAndStepSendTheAxisOnlyWhenItRunsForward) {
    TestHost::Component& c = running();
    const double start = m_now - 1.0 / 24, end = m_now + 1.0 / 24;
    auto text = [](double a, double b, double s) {
        return QStringLiteral("2(%1,%2,%3)").arg(QString::number(a, 'g', 10), QString::number(b, 'g', 10),
                                                 QString::number(s, 'g', 10));
    };
    const double step = 1.0 / 86400;
    struct Case { int pin; double value; QString sent; };
    const double later = end + 0.5;
    // The rows build on each other, since the component keeps its start, end and step from row to
    // row. In the third row the sent axis therefore carries the start of the first and the step of
    // the second, neither of which was sent when it arrived.
    const std::vector<Case> cases = {
        {2, later, {}},                                   // start after the end: kept, nothing sent
        {4, 2 * step, {}},                                // step while end <= start: kept, nothing sent
        {3, later + 1, text(later, later + 1, 2 * step)}, // the end passes it: the axis goes
        {4, 5 * step, text(later, later + 1, 5 * step)},
        {2, start, text(start, later + 1, 5 * step)},
        {3, start, {}},                                   // end equal to start
        {5, 100, {}},                                     // the point count does nothing
    };
    for (const Case& k : cases) {
        // Empties the journal alone; the component's axis values stay for the next row.
        chart(c)->clearJournal();
        host.sendDouble(c, k.pin, k.value);
        EXPECT_EQ(calls(c), k.sent.isEmpty() ? QStringList{} : QStringList{k.sent}) << k.pin << " " << k.value;
    }
}

TEST_F(Graph, ArraysReachTheChartOnlyWhileRunningAfterTheFirstDrawing) {
    const std::vector<float> v = {3, 1, 4, 1, 5};
    // Before the first drawing: not kept for later.
    TestHost::Component& c = make();
    host.start();
    host.sendArray(c, 1, v.data(), 5);
    paintNow(c.wnd);
    // An array sent while running but before the first paint is dropped, not delivered once the
    // chart appears.
    EXPECT_TRUE(chart(c)->values().empty());
    chart(c)->clearJournal();
    host.sendArray(c, 1, v.data(), 5);
    EXPECT_EQ(calls(c), QStringList({"15(@,5,0)"}));
    EXPECT_EQ(chart(c)->values(), v);
    // Stopped: nothing; start values while stopped are not taken either.
    host.stop();
    chart(c)->clearJournal();
    host.sendArray(c, 1, v.data(), 5);
    // This end lies five days after m_now, well past the start, so the axis would run forward; it
    // stays unsent because the run has stopped.
    host.sendDouble(c, 3, m_now + 5);
    EXPECT_TRUE(calls(c).isEmpty());
    // Empty, null or other kinds of arrays send nothing.
    host.start();
    chart(c)->clearJournal();
    // A null pointer with a positive count and a valid pointer with a zero count are tried
    // separately, so each condition is tested by itself.
    host.sendArray(c, 1, nullptr, 3);
    host.sendArray(c, 1, v.data(), 0);
    host.sendArray(c, 1, v.data(), 5, ARRAY_STRING);
    host.sendLong(c, 6, 1);
    host.sendLong(c, 7, 1);
    EXPECT_TRUE(calls(c).isEmpty());
}

TEST_F(Graph, ShowsAReadableTrend) {
    TestHost::Component& c = running();
    // This grey is 24 away from the background in blue, beyond the tolerance of 6 used below, so
    // panel pixels do not count as background.
    put(c, ID_PANEL, Variant(std::int32_t(0xF0F0F0)));
    // Moving the start first keeps it before the old end, one hour ahead, so both sends give a
    // forward axis; the result spans 120 seconds.
    host.sendDouble(c, 2, m_now - 60.0 / 86400);
    host.sendDouble(c, 3, m_now + 60.0 / 86400);
    std::vector<float> v;
    // A sine around 20 with a small sawtooth of up to 1.8 keeps the values between 15 and 26.8.
    for (int i = 0; i < 100; ++i) v.push_back(float(20 + 5 * std::sin(i * 0.15) + (i % 7) * 0.3));
    host.sendArray(c, 1, v.data(), std::int32_t(v.size()));
    const QImage face = grabComponent(c.wnd, QStringLiteral("trend"));
    ASSERT_FALSE(face.isNull());
    EXPECT_GT(pixelsNear(face, QColor(200, 40, 30)), 200);            // the trend and its marks
    EXPECT_GT(pixelsNear(face, QColor(0xEC, 0xE9, 0xD8), 6), 20000);  // the background colour
}
