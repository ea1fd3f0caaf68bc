// The vertical graph through the test host with the Stackview stand-in: the
// chart made at the first drawing, what each property, array and cursor value
// sends to it (read from the chart's journal), the noticeable-change rule, and
// the states in which nothing is sent.
#include "../hosted_chart.h"

#include <component_rig.h>

#include <StackviewCtrl.h>

#include <kuv/module.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::stackview;

namespace {

const QString kProgId = QStringLiteral("Kuv.Stackview.1");
enum : DISPID {
    ID_BACKGROUND = 1, ID_GRID, ID_PANEL, ID_MINX, ID_INTERVALX, ID_MINY, ID_INTERVALY, ID_AUTOX, ID_AUTOY
};

// Drives the component through its contacts and reads what it tells the chart from the chart's
// journal, as texts such as "4(0,2)": the method id, then the arguments.
class Stackview : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvStackview"));
        registerStackviewControl();
    }
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 220, 480)); }
    // A component in the operator view whose chart exists, running, journal emptied.
    TestHost::Component& running() {
        // The drawing comes before start because it makes the chart; without it chart(c) would
        // have no window to look up. The journal is cleared last, so a test sees just the calls it
        // causes itself.
        TestHost::Component& c = make();
        paintNow(c.wnd);
        host.start();
        chart(c)->clearJournal();
        return c;
    }
    static StackviewCtrl* chart(const TestHost::Component& c) { return StackviewCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    static QStringList calls(const TestHost::Component& c) { return callTexts(chart(c)->journal()); }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // pin is the contact's number, 1 for values and 2 for positions. An empty vector goes out with
    // a count of 0.
    void array(const TestHost::Component& c, int pin, const std::vector<float>& v) {
        host.sendArray(c, pin, v.data(), std::int32_t(v.size()));
    }

    TestHost host;
};

} // namespace

TEST_F(Stackview, RegistersWithItsNameFlagsAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Вертикальный график"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    TestHost::Component& c = make(false);
    EXPECT_TRUE(helpOf(host, c).startsWith(QStringLiteral("Вертикальный график_")));
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 6u);
    struct Pin { const char16_t* name; float y; std::int32_t type, valueKind; bool flag1; };
    // Contacts are numbered from 1, so row i is contact i + 1. The five inputs divide the left
    // edge evenly: contact 3 stands at 3 / 6 = 0.5.
    const Pin expected[] = {{u"{X}", 1.0f / 6, IN_PARRAY, 101, true},
                            {u"{Y}", 1.0f / 3, IN_PARRAY, 101, true},
                            {u"Курсор", 0.5f, IN_SIGNAL, 1, false},
                            {u"Сброс", 2.0f / 3, IN_BOOL, 0, false},
                            {u"Запись", 5.0f / 6, IN_BOOL, 0, false}};
    for (int i = 0; i < 5; ++i) {
        const AnnouncedContact& p = pins.at(i + 1);
        EXPECT_EQ(p.name, QString::fromUtf16(expected[i].name)) << i;
        EXPECT_FLOAT_EQ(p.y, expected[i].y) << i;
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.kind, CONTACT_INPUT);
        EXPECT_EQ(p.contactType, expected[i].type) << i;
        EXPECT_EQ(p.valueKind, expected[i].valueKind) << i;
        EXPECT_EQ(p.flag1, expected[i].flag1) << i;
    }
    EXPECT_EQ(pins.at(6).kind, CONTACT_MANAGER);
    // Default properties.
    EXPECT_EQ(host.get(c, ID_BACKGROUND).toInt(), 0xD8E9EC);
    EXPECT_EQ(host.get(c, ID_GRID).toInt(), 0x00C0C0);
    EXPECT_EQ(host.get(c, ID_PANEL).toInt(), 0);
    EXPECT_EQ(host.get(c, ID_INTERVALX).toFloat(), 2.0f);
    EXPECT_EQ(host.get(c, ID_INTERVALY).toFloat(), 40.0f);
    EXPECT_TRUE(host.get(c, ID_AUTOX).toBool());
    EXPECT_TRUE(host.get(c, ID_AUTOY).toBool());
}

TEST_F(Stackview, TheChartIsMadeAtTheFirstDrawingWithTheStoredSettings) {
    TestHost::Component& c = make();
    EXPECT_EQ(GetDlgItem(c.wnd, 1001), 0);
    // Changes before the chart exists are kept, not sent.
    put(c, ID_BACKGROUND, Variant(std::int32_t(0x112233)));
    put(c, ID_PANEL, Variant(std::int32_t(0x445566)));
    put(c, ID_MINY, Variant(5.0f));
    host.start();
    host.sendFloat(c, 3, 2.5f);
    array(c, 1, {1, 2, 4});
    array(c, 1, {1, 2, 3});   // the last array before the chart is shown on it
    paintNow(c.wnd);
    ASSERT_NE(chart(c), nullptr);
    // The chart is set up first, then the array that was kept is shown. A minimum and an interval
    // become two ends, 5 and 5 + 40 = 45; colours appear in decimal, 0x112233 as 1122867; the
    // cursor's 2.5 arrives as 16(2).
    EXPECT_EQ(calls(c), QStringList({"2(0,40,10)", "5(5,45)", "4(0,2)", "14(1)", "12(1122867)", "11(49344)", "16(1)",
                                     "16(2)", "15(@,3,0)", "3(0,2,3)", "5(0,2)", "17()"}));
    EXPECT_EQ(chart(c)->values(), std::vector<float>({1, 2, 3}));
    EXPECT_TRUE(IsWindowEnabled(chart(c)->hwnd()));   // made while running
    QRect r;
    GetClientRect(chart(c)->hwnd(), &r);
    // The chart covers the whole component, with no margin.
    EXPECT_EQ(r.size(), QSize(220, 480));
    // A second drawing makes nothing new.
    chart(c)->clearJournal();
    paintNow(c.wnd);
    EXPECT_TRUE(calls(c).isEmpty());
    // The design view never makes one.
    TestHost::Component& d = make(false);
    paintNow(d.wnd);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), 0);
}

TEST_F(Stackview, AxisPropertiesSendOnlyNoticeableChanges) {
    TestHost::Component& c = running();
    struct Case { DISPID id; float value; const char* sent; };
    // The rows build on one another, so their order matters. A change is sent when it exceeds 5e-5
    // of the old and new value together: 2 to 2.0001 differs by 0.0001, under 4 x 5e-5 = 0.0002,
    // and sends nothing. What is sent is the minimum and the minimum plus the interval, as -10 and
    // -10 + 40 = 30.
    const Case cases[] = {
        {ID_MINX, 100.0f, "4(100,102)"},
        {ID_MINX, 100.004f, nullptr},                  // 4e-3 < 200 x 5e-5
        {ID_MINX, 100.02f, "4(100.0199966,102.0199966)"},
        {ID_INTERVALX, 2.0001f, nullptr},
        {ID_INTERVALX, 3.0f, "4(100.0199966,103.0199966)"},
        {ID_MINY, 0.0f, nullptr},                      // 0 to 0: no change
        {ID_MINY, -10.0f, "5(-10,30)"},
        {ID_INTERVALY, 100.0f, "5(-10,90)"},
    };
    for (const Case& k : cases) {
        chart(c)->clearJournal();
        put(c, k.id, Variant(k.value));
        EXPECT_EQ(calls(c), k.sent ? QStringList{k.sent} : QStringList{}) << k.id << " " << k.value;
    }
    EXPECT_FLOAT_EQ(host.get(c, ID_MINX).toFloat(), 100.02f);
    EXPECT_FLOAT_EQ(host.get(c, ID_INTERVALX).toFloat(), 3.0f);
    // Colours: sent once when changed.
    chart(c)->clearJournal();
    put(c, ID_GRID, Variant(std::int32_t(0x0000FF)));
    put(c, ID_GRID, Variant(std::int32_t(0x0000FF)));
    put(c, ID_PANEL, Variant(std::int32_t(0x101010)));
    EXPECT_EQ(calls(c), QStringList({"11(255)", "13(1052688)"}));
}

TEST_F(Stackview, ArraysDescribeTheAxisUntilPositionsArrive) {
    TestHost::Component& c = running();
    array(c, 1, {1, 2, 3, 4, 5});
    // With no positions known, the values are placed by index: five of them give an axis from 0 to
    // 4 with 5 points, and autoscale sends the same 0 to 4 as the range. The @ stands where the
    // array is passed.
    EXPECT_EQ(calls(c), QStringList({"15(@,5,0)", "3(0,4,5)", "5(0,4)", "17()"}));
    EXPECT_EQ(chart(c)->values(), std::vector<float>({1, 2, 3, 4, 5}));

    chart(c)->clearJournal();
    std::vector<float> depth;
    for (int i = 1; i <= 10; ++i) depth.push_back(float(10 * i));
    array(c, 2, depth);
    // Positions take over the axis with first, last and count, then the range. The values already
    // shown are not sent again.
    EXPECT_EQ(calls(c), QStringList({"3(10,100,10)", "5(10,100)"}));
    // Once positions came, values only carry values.
    chart(c)->clearJournal();
    std::vector<float> values = {7, 8, 9};
    array(c, 1, values);
    EXPECT_EQ(calls(c), QStringList({"15(@,3,0)"}));
    values[0] = 99;   // the chart has its own copy
    EXPECT_EQ(chart(c)->values(), std::vector<float>({7, 8, 9}));

    // Without autoscale only the axis goes.
    TestHost::Component& d = running();
    // Turning autoscale off takes away the calls 5 and 17 that came with the first values; the
    // values and their axis still go.
    put(d, ID_AUTOX, Variant(false));
    put(d, ID_AUTOY, Variant(false));
    array(d, 1, {1, 2});
    EXPECT_EQ(calls(d), QStringList({"15(@,2,0)", "3(0,1,2)"}));
}

// At run start the blocks before the graph may compute before it counts as running:
// what came then is shown when its run starts, positions first; a stop forgets what
// was never shown.
TEST_F(Stackview, ArraysOfTheRunStartAreShownWhenItsRunStarts) {
    TestHost::Component& c = make();
    paintNow(c.wnd);
    chart(c)->clearJournal();
    // Values come before positions here, the reverse of the order expected after start. Sent
    // first, the values would lay an index axis from 0 to 2 that the positions then have to
    // replace.
    array(c, 1, {7, 8, 9});
    array(c, 2, {10, 55, 100});
    EXPECT_TRUE(calls(c).isEmpty()) << "not running yet";
    host.start();
    EXPECT_EQ(calls(c), QStringList({"3(10,100,3)", "5(10,100)", "15(@,3,0)"}));
    EXPECT_EQ(chart(c)->values(), std::vector<float>({7, 8, 9}));
    // Shown once: a second run start sends nothing of them.
    host.stop();
    chart(c)->clearJournal();
    host.start();
    EXPECT_TRUE(calls(c).isEmpty());

    // Made while stopped: what came before the stop is forgotten.
    TestHost::Component& d = make();
    array(d, 1, {1, 2});
    // This component has no chart yet, but the stop has to drop the kept array all the same, or
    // the chart made next would show it at the start.
    host.stop();
    paintNow(d.wnd);
    host.start();
    EXPECT_TRUE(chart(d)->values().empty());
}

TEST_F(Stackview, NothingIsSentWhenStoppedEmptyOrOnOtherContacts) {
    TestHost::Component& c = running();
    host.stop();
    chart(c)->clearJournal();
    array(c, 1, {1, 2});
    array(c, 2, {1, 2});
    host.start();
    // Arrays that came while stopped are not under test at this start, so the journal is emptied
    // once more; the check at the end covers the calls from here on.
    chart(c)->clearJournal();
    // Four unusable arrays follow: no data, no elements, a negative count with a good pointer, and
    // a type that is not numbers. The two switch contacts, 4 and 5, send nothing to the chart
    // either.
    host.sendArray(c, 1, nullptr, 5);
    array(c, 1, {});
    const float one = 1;
    host.sendArray(c, 1, &one, -3);
    host.sendArray(c, 1, &one, 1, ARRAY_STRING);
    host.sendLong(c, 4, 1);
    host.sendLong(c, 5, 1);
    EXPECT_TRUE(calls(c).isEmpty());
}

TEST_F(Stackview, CursorPositionsAreTruncatedAndKeptInRange) {
    TestHost::Component& c = running();
    struct Case { float value; const char* sent; };
    // The fraction is cut towards zero, so -12.9 gives -12 and not -13. Values beyond 32 bits,
    // infinity included, stop at the nearest limit, since a bare cast of them is undefined in C++.
    // NaN has no nearest position and sends nothing.
    const Case cases[] = {{12.9f, "16(12)"},
                          {-12.9f, "16(-12)"},
                          {0.5f, "16(0)"},
                          {1e20f, "16(2147483647)"},
                          {-1e20f, "16(-2147483648)"},
                          {std::numeric_limits<float>::infinity(), "16(2147483647)"},
                          {std::numeric_limits<float>::quiet_NaN(), nullptr}};
    for (const Case& k : cases) {
        chart(c)->clearJournal();
        host.sendFloat(c, 3, k.value);
        EXPECT_EQ(calls(c), k.sent ? QStringList{k.sent} : QStringList{}) << k.value;
    }
    // Before the chart exists the cursor goes nowhere (and nothing breaks).
    TestHost::Component& d = make();
    host.sendFloat(d, 3, 5.0f);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), 0);
}

TEST_F(Stackview, SizeAndRunModeReachTheChart) {
    TestHost::Component& c = make();
    paintNow(c.wnd);
    EXPECT_FALSE(IsWindowEnabled(chart(c)->hwnd()));
    host.start();
    EXPECT_TRUE(IsWindowEnabled(chart(c)->hwnd()));
    chart(c)->clearJournal();
    // One resize has to cause exactly one call, with the chart's rectangle in the component's own
    // coordinates.
    MoveWindow(c.wnd, 10, 10, 300, 200, true);
    EXPECT_EQ(calls(c), QStringList({"18(0,0,300,200)"}));
    QRect r;
    GetClientRect(chart(c)->hwnd(), &r);
    EXPECT_EQ(r.size(), QSize(300, 200));
    host.stop();
    EXPECT_FALSE(IsWindowEnabled(chart(c)->hwnd()));
    // The component closes with its chart.
    const int live = StackviewCtrl::liveCount();
    host.destroy(c);
    processPending();
    EXPECT_EQ(StackviewCtrl::liveCount(), live - 1);
}

TEST_F(Stackview, ShowsAReadableVerticalGraph) {
    TestHost::Component& c = running();
    put(c, ID_PANEL, Variant(std::int32_t(0xF0F0F0)));
    put(c, ID_INTERVALX, Variant(2.5f));
    std::vector<float> depth, values;
    for (int i = 0; i <= 200; ++i) {
        depth.push_back(float(i) * 0.5f);
        // The values stay between 0.2 and 2.2, inside the 0 to 2.5 that ID_INTERVALX gives, so the
        // whole curve fits.
        values.push_back(float(std::sin(i * 0.08) * 0.8 + 1.0 + 0.002 * i));
    }
    // Positions go first, so the values are laid on the depths 0 to 100 at once and no index axis
    // is sent.
    array(c, 2, depth);
    array(c, 1, values);
    host.sendFloat(c, 3, 40.0f);
    const QImage face = grabComponent(c.wnd, QStringLiteral("stackview"));
    ASSERT_FALSE(face.isNull());
    EXPECT_GT(pixelsNear(face, QColor(0, 70, 200)), 150);    // the curve
    EXPECT_GT(pixelsNear(face, QColor(220, 30, 30)), 40);    // the cursor line and its read-out
    // The default 0xD8E9EC holds blue, green, red in that order, so as a QColor it reads EC, E9,
    // D8. Of the 220 x 480 = 105600 pixels about a fifth must show it.
    EXPECT_GT(pixelsNear(face, QColor(0xEC, 0xE9, 0xD8), 6), 20000);   // the background colour
}
