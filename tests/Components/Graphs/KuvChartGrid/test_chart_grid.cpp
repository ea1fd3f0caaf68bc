// The chart grid through the test host with the chart stand-in as its inner
// control: what it tells the chart (read from the chart's journal and state),
// slots, the X modes, the redraw throttle on the stepped clock, the cursor and
// range outputs, the result file, arrays that change or go after they arrived,
// persistence, and a picture of a real graph.
#include <component_rig.h>

#include <ResultFile.h>
#include <TracefieldCtrl.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::tracefield;

namespace {

const QString kProgId = QStringLiteral("Kuv.ChartGrid.1");
// These are the grid's own ids. The grid's Y start and finish appear further down as bare 13 and
// 14. The chart has a separate numbering, so 13 and 14 in the chart's journal mean something else.
enum : DISPID {
    ID_CLEAR = 1, ID_UPDATE = 4, ID_CURSORVALUE = 5, ID_XYSTATE = 9, ID_XSTRING = 10, ID_YSTRING = 11,
    ID_FILENAME = 15, ID_XPRECISION = 16, ID_YPRECISION = 17, ID_COLORADJUST = 24, ID_GRAPHCOLORS = 25,
    ID_XSTART = 27, ID_XFINISH = 28, ID_COMMENT = 30,
};

using Puts = std::vector<std::pair<DISPID, double>>;

// Time moves only when step() or advanceSteadyTime() is called, so the redraw throttle can be
// checked to the millisecond. The host is a member: it is built before SetUp and destroyed after
// TearDown, which means components are created from the test body, once the module and the chart
// control are registered.
class ChartGrid : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvChartGrid"));
        registerTracefieldControl();
        setSteppedSteadyTime(true);
        advanceSteadyTime(1000);
    }
    void TearDown() override {
        setSteppedSteadyTime(false);
        // An answerer set by a test refers to local variables of that test's body, which are gone
        // by now, so it must not stay installed.
        setFileDialogAnswerer(nullptr);
    }

    // With operate false the component is a design view, which has no chart inside, so chart() is
    // meant for components made with true.
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 350, 200)); }
    // Arrays that arrive while the host is stopped are dropped, so tests that send graphs start
    // from here or call host.start() themselves.
    TestHost::Component& running() {
        TestHost::Component& c = make();
        host.start();
        return c;
    }
    static TracefieldCtrl* chart(const TestHost::Component& c) { return TracefieldCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    // Contact 1 takes the Y values. The name picks the slot: a known name replaces its graph, a
    // new one takes a further slot. The pointer is the caller's own buffer, valid for the duration
    // of the call.
    void graph(const TestHost::Component& c, const std::vector<float>& v, const QString& name) {
        host.sendArray(c, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, name);
    }
    // ASSERT in a helper leaves only the helper: a failed update is reported, but the calling test
    // goes on.
    void update(const TestHost::Component& c) { ASSERT_EQ(host.call(c, ID_UPDATE, {}), S_OK); }
    // The puts of these ids in order (methods as their id with the value 0).
    static Puts callsOf(const TestHost::Component& c, std::initializer_list<DISPID> ids) {
        Puts out;
        for (const JournalEntry& e : chart(c)->journal().entries()) {
            // Property reads are skipped, so a get recorded in the journal does not disturb the
            // expected order of puts and methods.
            if (std::find(ids.begin(), ids.end(), e.id) == ids.end() || e.kind == DISPATCH_PROPERTYGET) continue;
            out.emplace_back(e.id, e.kind == DISPATCH_PROPERTYPUT ? e.value().toDouble() : 0.0);
        }
        return out;
    }
    // Counts from the last clearJournal(), or from creation if there was none. Tests either clear
    // first or compare with a count taken before the step.
    static int methodCount(const TestHost::Component& c, DISPID id) {
        int n = 0;
        for (const JournalEntry& e : chart(c)->journal().entries()) n += e.kind == DISPATCH_METHOD && e.id == id;
        return n;
    }
    // The clock goes forward first, then the pending messages run, so a timer handled here already
    // sees the new time.
    static void step(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }

    TestHost host;
};

// Value i is i * scale: ramp(3, 2) gives 0, 2, 4 and ramp(4, -1) gives 0, -1, -2, -3. The last
// value therefore tells which array was drawn.
std::vector<float> ramp(int n, float scale = 1) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = float(i) * scale;
    return v;
}

// A file that cannot be opened gives the same empty result as an empty file; where the difference
// matters the tests ask QFile::exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ChartGrid, RegistersAndTellsTheChartItsSettingsAtCreation) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("График"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    TestHost::Component& c = make();
    EXPECT_EQ(c.dispatch()->GetTypeInfo()->name, QStringLiteral("_DKuvChartGrid"));
    ASSERT_NE(chart(c), nullptr);
    // The whole list is compared in order, so a put that is added, left out or moved at creation
    // fails here.
    const Puts expected = {{4, 0xFF0000}, {5, 0x5A5A5A}, {1, 0xF0F0F0}, {3, 0xC0C0C0}, {6, 0xC02020}, {51, 0},
                           {42, 0},       {37, 0},        {36, 0},        {9, 0},        {62, 0},        {77, -1}};
    Puts puts;
    for (const JournalEntry& e : chart(c)->journal().puts()) puts.emplace_back(e.id, e.value().toDouble());
    EXPECT_EQ(puts, expected);
    // The host has not been started yet, and the chart takes no input until it is.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(c.wnd, 1001)));
    std::vector<std::int32_t> numbers;
    // Contact 8 is not among the numbers: they run from 1 to 7 and go on with 9 and 10.
    for (const auto& [n, contact] : announced(host, make(false))) numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 9, 10}));

    // The design view has no chart and takes nothing.
    TestHost::Component& d = make(false);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), HWND(0));
    // The call succeeds although there is no chart to pass it to, so a caller in the design view
    // sees no error.
    EXPECT_EQ(host.call(d, ID_UPDATE, {}), S_OK);
}

TEST_F(ChartGrid, SlotsAreReusedByNameAndNewNamesBeyondTheLastSlotAreDropped) {
    TestHost::Component& c = running();
    graph(c, ramp(5), QStringLiteral("a"));
    graph(c, ramp(3, 2), QStringLiteral("b"));
    graph(c, ramp(4, -1), QStringLiteral("a"));   // replaces slot 0
    update(c);
    ASSERT_EQ(chart(c)->graphs().size(), 2u);
    EXPECT_EQ(chart(c)->GetPoints(), 4);   // the largest count among the named graphs
    EXPECT_EQ(chart(c)->graphs()[0].data, (std::vector<float>{0, -1, -2, -3}));
    EXPECT_EQ(chart(c)->graphs()[1].data[2], 4.0f);
    EXPECT_TRUE(std::isnan(chart(c)->graphs()[1].data[3]));   // padded to the point count
    // Each slot keeps its default colour and sends it.
    EXPECT_EQ(chart(c)->graphs()[0].color, 0x86504Eu);
    EXPECT_EQ(chart(c)->graphs()[1].color, 0x2B3E88u);

    // Together with "a" and "b" these 238 names fill slots 0 to 239.
    for (int i = 2; i < 240; ++i) graph(c, ramp(2), QStringLiteral("g%1").arg(i));
    chart(c)->clearJournal();
    graph(c, ramp(2), QStringLiteral("one too many"));
    // The extra name takes no slot, yet its array still makes the grid put the graph count once,
    // unchanged at 240.
    EXPECT_EQ(callsOf(c, {TF_GRAPHS}), (Puts{{TF_GRAPHS, 240}}));
    update(c);
    EXPECT_EQ(chart(c)->graphs().size(), 240u);
    EXPECT_EQ(chart(c)->graphs()[239].color, 0x414A6Fu);   // entry 239 mod 32
    // The 32 default colours repeat: slot 32 has entry 32 mod 32 = 0, the colour slot 0 started
    // with.
    EXPECT_EQ(chart(c)->graphs()[32].color, 0x86504Eu);

    // GraphColors: ";"-terminated items from slot 0 on; a last item without ";" is not read.
    ASSERT_EQ(host.put(c, ID_GRAPHCOLORS, Variant(QStringLiteral("255;65280;123"))), S_OK);
    // Slots 0 and 1 take 255 and 65280. The unterminated 123 is ignored, so slot 2 still shows its
    // default 0x4C8841.
    const QString colours = host.get(c, ID_GRAPHCOLORS).toString();
    EXPECT_TRUE(colours.startsWith(QStringLiteral("255;65280;%1;").arg(0x4C8841))) << colours.left(40).toStdString();
    EXPECT_EQ(colours.count(u';'), 240);

    // Clear frees every slot, the names start again at slot 0.
    ASSERT_EQ(host.call(c, ID_CLEAR, {}), S_OK);
    graph(c, ramp(3), QStringLiteral("new"));
    update(c);
    EXPECT_EQ(chart(c)->GetGraphs(), 1);
    // Clear gives up names and data but not colours: slot 0 still has the 255 put through
    // GraphColors, not its default.
    EXPECT_EQ(chart(c)->graphs()[0].color, 255u);
    // Arrays that are empty, nameless or arrive while stopped are dropped.
    graph(c, {}, QStringLiteral("empty"));
    graph(c, ramp(3), QString());
    host.stop();
    graph(c, ramp(3), QStringLiteral("stopped"));
    // The count was 1 after the last update, so "new" is gone from the chart as well by the time
    // the host has stopped.
    EXPECT_EQ(chart(c)->GetGraphs(), 0);
}

TEST_F(ChartGrid, TheFourXModes) {
    const double t0 = oleDateFromFields(2026, 3, 5, 9, 0, 0);
    // One row is one fresh component: a mode, an optional X array, the number of Y values, and
    // what the chart must be told by a single update.
    struct Case {
        const char* mode;
        std::vector<float> x;           // sent on contact 2 as floats
        std::vector<double> times;      // sent on contact 2 as OLE dates
        int points;
        Puts expected;                  // 7, 25, 48, 11-14 and the X data calls (32, 52) after an update
        // When set, the update makes none of the listed puts; the chart gets one TF_NODATA call
        // and is not shown. This covers a single Y value in y(n) and a single X value in the other
        // modes.
        bool nothingToDraw;
    };
    // Equal steps: X 10, 12, 14 with five Y values draws the shorter count, 3. Put 12 is 10 + 3 *
    // 2 = 16 and put 14 is 16 - 10 + 1 = 7. In the real mode a last X of 3.05 keeps the real
    // positions (48 is 1, data through 32), while 3.005 is close enough to equal steps to be drawn
    // as such (48 is 0, no 32). Date-times give 48 as 2 and go through 52.
    const std::vector<Case> cases = {
        {"y(n)", {}, {}, 5, {{7, 5}, {25, 5}, {11, 1}, {12, 6}, {14, 6}}, false},
        {"y(n)", {}, {}, 1, {}, true},
        {"y(x) - равномерно", {10, 12, 14, 16, 18}, {}, 5, {{7, 5}, {25, 5}, {48, 0}, {11, 10}, {12, 20}, {13, 10}, {14, 11}}, false},
        {"y(x) - равномерно", {10, 12, 14}, {}, 5, {{7, 3}, {25, 3}, {48, 0}, {11, 10}, {12, 16}, {13, 10}, {14, 7}}, false},
        {"y(x) - равномерно", {10}, {}, 5, {}, true},
        {"y(x) - реально", {0, 1, 2, 3.05f}, {}, 4, {{7, 4}, {25, 4}, {48, 1}, {32, 0}, {11, 0}, {12, 3.05f}, {13, 0}, {14, 3.05f}}, false},
        {"y(x) - реально", {0, 1, 2, 3.005f}, {}, 4, {{7, 4}, {25, 4}, {48, 0}, {11, 0}, {12, 3.005f + 3.005f / 3}, {14, 3.005f}}, false},
        {"y(x) - реально", {5}, {}, 4, {}, true},
        {"y(t) - длительно", {}, {t0, t0 + 1.0 / 24, t0 + 2.0 / 24}, 3, {{7, 3}, {52, 0}, {48, 2}, {11, t0}, {12, t0 + 2.0 / 24}, {13, t0}, {14, 2.0 / 24}}, false},
        {"y(t) - длительно", {}, {t0}, 3, {}, true},
    };
    // Arrays do not redraw while the sync contact is linked: only the update below draws.
    TestHost::Component* sync = nullptr;
    // One sync probe serves all the rows; each new component is linked to it on its contact 3.
    host.createProbe(true, 0, &sync);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + " points " + std::to_string(k.points) + " x " + std::to_string(k.x.size() + k.times.size()));
        TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 350, 200));
        // The host as a whole is not started in this test, so each component is set running by
        // itself; otherwise its arrays would be dropped.
        host.runMode(c, true);
        host.link(*sync, 1, c, 3);
        TestHost& host2 = host;
        ASSERT_EQ(host2.put(c, ID_XYSTATE, Variant(QString::fromUtf8(k.mode))), S_OK);
        EXPECT_EQ(host2.get(c, ID_XYSTATE).toString(), QString::fromUtf8(k.mode));
        if (!k.x.empty()) host2.sendArray(c, 2, k.x.data(), std::int32_t(k.x.size()), ARRAY_FLOAT, QStringLiteral("X"));
        // Dates go out as doubles with the element type 0, on the same contact 2 that takes the
        // float X values.
        if (!k.times.empty()) host2.sendArray(c, 2, k.times.data(), std::int32_t(k.times.size()), 0, QStringLiteral("T"));
        const std::vector<float> y = ramp(k.points);
        host2.sendArray(c, 1, y.data(), std::int32_t(y.size()), ARRAY_FLOAT, QStringLiteral("Y"));
        // Cleared after the arrays and before the update, so what is compared below comes from the
        // update alone.
        chart(c)->clearJournal();
        ASSERT_EQ(host2.call(c, ID_UPDATE, {}), S_OK);
        const Puts got = callsOf(c, {7, 25, 48, 11, 12, 13, 14, 32, 52});
        // The sizes must match before the loop, which indexes both lists by the same i.
        ASSERT_EQ(got.size(), k.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, k.expected[i].first) << i;
            // The tolerance grows with the expected value, and the 1 added keeps it above zero
            // where 0 is expected: about 1e-5 at 0 and 1.1e-4 at 10.
            EXPECT_NEAR(got[i].second, k.expected[i].second, 1e-5 * (1 + std::fabs(k.expected[i].second))) << i;
        }
        EXPECT_EQ(methodCount(c, TF_NODATA), k.nothingToDraw ? 1 : 0);
        EXPECT_EQ(chart(c)->GetShown() == 1, !k.nothingToDraw);
    }
}

TEST_F(ChartGrid, ArraysRedrawAtMostEveryHundredMillisecondsUnlessTheSyncContactIsLinked) {
    TestHost::Component& c = running();
    const std::vector<float> y = ramp(50);
    // One array every 10 ms for a second, a hundred in all, of which ten reach the chart.
    for (int k = 0; k < 100; ++k) {
        graph(c, y, QStringLiteral("y"));
        step(10);
    }
    // At 0, 110, 220 ... 990 ms.
    EXPECT_EQ(methodCount(c, TF_SETDATA), 10);
    // The last array of the burst is drawn by the timer once 100 ms have passed.
    chart(c)->clearJournal();
    // The burst ended at 1000 ms, 10 ms after the draw at 990, so this array has to wait. At 1010
    // it is still held back; at 1110, 120 ms after that draw, the timer sends it without a further
    // array or update.
    graph(c, ramp(50, 2), QStringLiteral("y"));
    step(10);
    EXPECT_EQ(methodCount(c, TF_SETDATA), 0);
    step(100);
    EXPECT_EQ(methodCount(c, TF_SETDATA), 1);
    // 49 * 2 = 98: the waiting array is drawn, not the older ramp, whose last value is 49.
    EXPECT_EQ(chart(c)->graphs()[0].data[49], 98.0f);
    step(200);
    EXPECT_EQ(methodCount(c, TF_SETDATA), 1);   // nothing new, nothing drawn

    TestHost::Component* sync = nullptr;
    Probe& pulse = host.createProbe(true, 0, &sync);
    (void)pulse;
    host.link(*sync, 1, c, 3);
    chart(c)->clearJournal();
    // The 500 ms that pass here would be enough for several timed redraws; with contact 3 linked
    // none takes place.
    for (int k = 0; k < 50; ++k) {
        graph(c, y, QStringLiteral("y"));
        step(10);
    }
    EXPECT_EQ(methodCount(c, TF_SETDATA), 0);
    // A 0 on the sync contact draws nothing. The 1 that follows draws the arrays collected
    // meanwhile, in one go.
    host.sendLong(c, 3, 0);
    EXPECT_EQ(methodCount(c, TF_SETDATA), 0);
    host.sendLong(c, 3, 1);
    EXPECT_EQ(methodCount(c, TF_SETDATA), 1);
}

TEST_F(ChartGrid, CursorAndShownRangeGoOutOnlyWhenTheyChange) {
    TestHost::Component& c = make();
    TestHost::Component* pc = nullptr;
    Probe& out = host.createProbe(true, 0, &pc);
    // Cursor, start and end of the shown range arrive on three different pins of one probe (6 to
    // 2, 9 to 4, 10 to 6), so the pin tells which output fired.
    host.link(c, 6, *pc, 2);
    host.link(c, 9, *pc, 4);
    host.link(c, 10, *pc, 6);
    host.start();
    graph(c, ramp(100), QStringLiteral("y"));
    update(c);
    // Drops whatever the start and the first drawing sent, so that only changes from here on are
    // counted.
    out.clear();
    step(100);
    EXPECT_TRUE(out.received.empty());   // the cursor is where it was
    // Moved directly on the chart, as the operator would. Two steps follow and one value arrives,
    // so the second step does not repeat it.
    chart(c)->SetCursor(5);
    step(100);
    step(100);
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0].pin, 2);
    EXPECT_EQ(out.received[0].asFloat(), 5.0f);
    EXPECT_EQ(out.received[0].type, VT_KUV_FLOAT);
    // The cursor contact moves the chart's cursor.
    host.sendFloat(c, 7, 42.7f);
    EXPECT_EQ(chart(c)->GetCursor(), 42);
    host.sendFloat(c, 7, std::nanf(""));
    EXPECT_EQ(chart(c)->GetCursor(), 42);

    // The operator zooms: the new range goes out on 9 and 10; a release that changes nothing sends nothing.
    out.clear();
    HWND inner = GetDlgItem(c.wnd, 1001);
    EnableWindow(c.wnd, true);
    ASSERT_TRUE(IsWindowEnabled(inner));
    const QRect plot = TracefieldCtrl::plotRect(350, 200);
    // WM_MOUSEWHEEL carries screen coordinates, so the point is converted; the button message
    // below carries client coordinates and takes the plot's centre as it is.
    const QPoint at = ClientToScreen(inner, plot.center());
    SendMessage(inner, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(at.x(), at.y()));
    // SendMessage returns when the wheel has been handled, so both values are there without a step
    // of the clock.
    ASSERT_EQ(out.received.size(), 2u);
    EXPECT_EQ(out.received[0].pin, 4);
    EXPECT_NEAR(out.received[0].asFloat(), chart(c)->GetXStart(), 1e-4);
    EXPECT_EQ(out.received[1].pin, 6);
    // Contact 10 gives the end of the range, while the chart keeps a length, hence the sum.
    EXPECT_NEAR(out.received[1].asFloat(), chart(c)->GetXStart() + chart(c)->GetXLength(), 1e-4);
    EXPECT_NEAR(host.get(c, ID_XSTART).toFloat(), chart(c)->GetXStart(), 1e-4);
    out.clear();
    SendMessage(inner, WM_LBUTTONUP, 0, MAKELPARAM(plot.center().x(), plot.center().y()));
    EXPECT_TRUE(out.received.empty());
}

TEST_F(ChartGrid, TheResultFileHoldsTheHeaderTextsAndTheGraphs) {
    // Fixes the local date and time that the header lines of the file are made from.
    setSteppedSystemTime(double(unixFromLocalFields(2026, 3, 5, 9, 7, 3)));
    QTemporaryDir tmp;
    // The file name put below is relative, so the current directory decides where the file lands.
    ASSERT_TRUE(setWinCurrentDirectory(tmp.path()));
    TestHost::Component& c = running();
    // Three things are checked through this name: the backslash separates folders, the missing
    // folder "out" is made, and the extension .dtu is added.
    ASSERT_EQ(host.put(c, ID_FILENAME, Variant(QStringLiteral("out\\run"))), S_OK);
    ASSERT_EQ(host.put(c, ID_XSTRING, Variant(QStringLiteral("с"))), S_OK);
    ASSERT_EQ(host.put(c, ID_YSTRING, Variant(QStringLiteral("В"))), S_OK);
    // The vector is a temporary that lives to the end of this statement, so the grid cannot rely
    // on the pointer afterwards.
    host.sendArray(c, 2, std::vector<float>{0, 0.5f, 1}.data(), 3, ARRAY_FLOAT, QStringLiteral("Время"));
    graph(c, {1, 2, 3}, QStringLiteral("U1"));
    graph(c, {-1, 0.25f}, QStringLiteral("U2"));
    host.sendLong(c, 5, 1);
    const QString path = tmp.filePath(QStringLiteral("out/run.dtu"));
    // The mode is still y(n), so the first column counts 1, 2, 3 and not the X values 0, 0.5, 1;
    // the X array lends only its name to the heading. U2 has two values, so its third row is nan.
    // The hour is not padded with a zero, minutes and seconds are. Lines end in CR LF, after a
    // UTF-8 mark at the start.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
        QStringLiteral("Реализация сигнала\r\n"
                       "Дата:   05-03-2026\r\n"
                       "Время:   9:07:03\r\n"
                       "Время\tU1\tU2\r\n"
                       "с\tВ\tВ\r\n"
                       "1.000000\t1.000000\t-1.000000\r\n"
                       "2.000000\t2.000000\t0.250000\r\n"
                       "3.000000\t3.000000\tnan\r\n").toUtf8();
    EXPECT_EQ(readAll(path), expected);
    const auto& headers = chart(c)->headers();
    EXPECT_EQ(headers[0], QStringLiteral("Реализация сигнала"));
    // Header indexes are not line numbers: the names are header 4 but the line with index 3 in the
    // file.
    EXPECT_EQ(headers[4], QStringLiteral("Время\tU1\tU2"));

    // A second write replaces the file; nothing is written while stopped or from the design view.
    ASSERT_EQ(host.put(c, ID_COMMENT, Variant(QStringLiteral("Второй"))), S_OK);
    host.sendLong(c, 5, 1);
    EXPECT_TRUE(readAll(path).startsWith(QByteArray("\xEF\xBB\xBF") + QByteArray("Второй\r\n")));
    // Removed so that a file found at the end could only come from one of the two sends below: a 0
    // while running and a 1 while stopped.
    QFile::remove(path);
    host.sendLong(c, 5, 0);
    host.stop();
    host.sendLong(c, 5, 1);
    EXPECT_FALSE(QFile::exists(path));

    // An empty name asks the dialog with the default name; Cancel writes nothing.
    host.start();
    graph(c, {1, 2}, QStringLiteral("U1"));
    ASSERT_EQ(host.put(c, ID_FILENAME, Variant(QString())), S_OK);
    std::vector<FileDialogRequest> asked;
    // An empty optional stands for Cancel. The answerer holds it by reference, so assigning a path
    // later changes what the next dialog answers.
    std::optional<QString> answer;
    setFileDialogAnswerer([&](const FileDialogRequest& r) { asked.push_back(r); return answer; });
    host.sendLong(c, 5, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial, QStringLiteral("graph.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    // Only files directly in the folder are listed; the subfolder "out" from the first part does
    // not count.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    answer = tmp.filePath(QStringLiteral("chosen.dtu"));
    host.sendLong(c, 5, 1);
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("chosen.dtu"))));
    // A folder that cannot be made: nothing written, nothing reported.
    QFile blocker(tmp.filePath(QStringLiteral("f")));
    // A plain file named "f" stands where the folder for "f\r" would have to be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_EQ(host.put(c, ID_FILENAME, Variant(QStringLiteral("f\\r"))), S_OK);
    const int before = methodCount(c, TF_WRITEFILE);
    host.sendLong(c, 5, 1);
    EXPECT_EQ(methodCount(c, TF_WRITEFILE), before);
}

TEST_F(ChartGrid, ASenderThatFreesOrShortensItsArrayLeavesGraphAndFileIntact) {
    QTemporaryDir tmp;
    TestHost::Component& c = running();
    ASSERT_EQ(host.put(c, ID_FILENAME, Variant(tmp.filePath(QStringLiteral("keep.dtu")))), S_OK);
    {
        // The buffers are overwritten or freed after sending, so values found later can only come
        // from the grid's own copy. A kept pointer would show -9 or read freed memory.
        auto big = std::make_unique<std::vector<float>>(ramp(1000, 0.5f));
        graph(c, *big, QStringLiteral("long"));
        auto other = std::make_unique<std::vector<float>>(ramp(1000));
        graph(c, *other, QStringLiteral("short"));
        std::fill(big->begin(), big->end(), -9.0f);   // the sender reuses its buffer, then drops it
    }
    // Ten values replace the thousand of "short". The old values from index 10 on must not show
    // through: they have to read as NaN, since the point count stays 1000 because of "long".
    std::vector<float> shorter = ramp(10, 3);
    graph(c, shorter, QStringLiteral("short"));
    shorter.assign(10, 77.0f);
    update(c);
    ASSERT_EQ(chart(c)->GetPoints(), 1000);
    const auto& g = chart(c)->graphs();
    EXPECT_EQ(g[0].data[999], 499.5f);
    // 9 * 3 = 27, the value as sent, not the 77 written into the buffer afterwards.
    EXPECT_EQ(g[1].data[9], 27.0f);
    EXPECT_TRUE(std::isnan(g[1].data[10]));
    EXPECT_TRUE(std::isnan(g[1].data[999]));
    host.sendLong(c, 5, 1);
    const QStringList lines = QString::fromUtf8(readAll(tmp.filePath(QStringLiteral("keep.dtu")))).split(QStringLiteral("\r\n"));
    // Five header lines, a thousand rows, and the empty piece that split() leaves after the last
    // CR LF.
    ASSERT_EQ(lines.size(), 5 + 1000 + 1);
    EXPECT_EQ(lines[3], QStringLiteral("x\tlong\tshort"));
    // Row i is at index 5 + i and starts with i + 1: for i = 9 that is 10, then 9 * 0.5 = 4.5 and
    // 9 * 3 = 27.
    EXPECT_EQ(lines[5 + 9], QStringLiteral("10.000000\t4.500000\t27.000000"));
    EXPECT_EQ(lines[5 + 10], QStringLiteral("11.000000\t5.000000\tnan"));
    EXPECT_EQ(lines[5 + 999], QStringLiteral("1000.000000\t499.500000\tnan"));
}

TEST_F(ChartGrid, PersistedSlotsChoicesAndPrecisions) {
    TestHost::Component& c = make();
    // The precision is a choice among fixed texts and not a number. "0.00001" is no such text, so
    // the put succeeds but the value stays 0.01; the spelling "1.e-5" is accepted.
    ASSERT_EQ(host.put(c, ID_XPRECISION, Variant(QStringLiteral("0.00001"))), S_OK);
    EXPECT_EQ(host.get(c, ID_XPRECISION).toString(), QStringLiteral("0.01"));
    ASSERT_EQ(host.put(c, ID_XPRECISION, Variant(QStringLiteral("1.e-5"))), S_OK);
    ASSERT_EQ(host.put(c, ID_YPRECISION, Variant(QStringLiteral("0.000001"))), S_OK);
    // An unknown mode is no error either: the put returns S_OK and the mode reads back as y(n).
    ASSERT_EQ(host.put(c, ID_XYSTATE, Variant(QStringLiteral("другое"))), S_OK);
    EXPECT_EQ(host.get(c, ID_XYSTATE).toString(), QStringLiteral("y(n)"));
    ASSERT_EQ(host.put(c, ID_GRAPHCOLORS, Variant(QStringLiteral("1;2;3;"))), S_OK);
    ASSERT_EQ(host.put(c, ID_XSTART, Variant(2.5f)), S_OK);
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // Names repeat in the bag, one item per slot under the same name, so the order of the items is
    // what ties a value to its slot. Saving or loading in another order would mix up the slots.
    int names = 0, colours = 0, yStarts = 0;
    for (const auto& [name, v] : bag.items()) {
        names += name == QStringLiteral("Идентификатор графика");
        colours += name == QStringLiteral("Цвет графика");
        yStarts += name == QStringLiteral("Начало отображения по оси Y");
    }
    EXPECT_EQ(names, 240);
    EXPECT_EQ(colours, 240);
    EXPECT_EQ(yStarts, 2);   // the old Y start and the shown one
    TestHost::Component& d = make();
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    EXPECT_EQ(host.get(d, ID_XPRECISION).toString(), QStringLiteral("1.e-5"));
    EXPECT_EQ(host.get(d, ID_YPRECISION).toString(), QStringLiteral("0.000001"));
    // Colours 1, 2, 3 return to slots 0 to 2, and slot 3 still has its default, so the items were
    // matched in order.
    EXPECT_TRUE(host.get(d, ID_GRAPHCOLORS).toString().startsWith(QStringLiteral("1;2;3;%1;").arg(0x9F5881)));
    EXPECT_EQ(host.get(d, ID_XSTART).toFloat(), 2.5f);
}

TEST_F(ChartGrid, APictureOfRealGraphs) {
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 640, 360));
    ASSERT_EQ(host.put(c, DISPID_KUV_WIDTH, Variant(std::int32_t(640))), S_OK);
    ASSERT_EQ(host.put(c, DISPID_KUV_HEIGHT, Variant(std::int32_t(360))), S_OK);
    ASSERT_EQ(host.put(c, ID_XSTRING, Variant(QStringLiteral("мс"))), S_OK);
    ASSERT_EQ(host.put(c, ID_YSTRING, Variant(QStringLiteral("В"))), S_OK);
    ASSERT_EQ(host.put(c, ID_COLORADJUST, Variant(true)), S_OK);
    host.start();
    std::vector<float> x(400);
    // Steps of 0.25, so the cursor set at index 120 below stands at X = 30, the value expected in
    // the first readout.
    for (int i = 0; i < 400; ++i) x[std::size_t(i)] = float(i) * 0.25f;
    ASSERT_EQ(host.put(c, ID_XYSTATE, Variant(QStringLiteral("y(x) - равномерно"))), S_OK);
    host.sendArray(c, 2, x.data(), 400, ARRAY_FLOAT, QStringLiteral("t"));
    const char* names[] = {"Датчик 1", "Датчик 2", "Датчик 3"};
    for (int k = 0; k < 3; ++k) {
        std::vector<float> y(400);
        for (int i = 0; i < 400; ++i)
            y[std::size_t(i)] = float((3 - k) * std::sin(i * 0.03 * (k + 1)) * std::exp(-i / 400.0 * k));
        graph(c, y, QString::fromUtf8(names[k]));
    }
    update(c);
    chart(c)->SetCursor(120);
    // The chart gets two thirds of the width, 2 * 640 / 3 = 426 in whole numbers; the legend takes
    // the rest.
    const QImage face = chart(c)->render(2 * 640 / 3, 360);
    QImage page(640, 360, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    ASSERT_EQ(host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&page)}), S_OK);
    {
        QPainter p(&page);
        // Painted after the component has drawn itself into the page, because the chart's face is
        // rendered separately and would otherwise be covered.
        p.drawImage(0, 0, face);
    }
    // The graphs' colours are drawn, the legend shows the slot colours.
    int coloured = 0;
    // The slot colour 0x86504E is a COLORREF, blue in the high byte, so red is 0x4E, green 0x50
    // and blue 0x86.
    const QRgb first = qRgb(0x4E, 0x50, 0x86);
    for (int yy = 0; yy < face.height(); ++yy)
        for (int xx = 0; xx < face.width(); ++xx) {
            const QRgb px = face.pixel(xx, yy);
            // The three channel differences together must stay under 40, so pixels blended
            // slightly at the edge of a line still count.
            coloured += std::abs(qRed(px) - 0x4E) + std::abs(qGreen(px) - 0x50) + std::abs(qBlue(px) - 0x86) < 40;
        }
    EXPECT_GT(coloured, 100);
    // x = 426 + 30 = 456 lies in the legend, inside the box of slot 0, where the colour must match
    // exactly.
    EXPECT_EQ(page.pixel(2 * 640 / 3 + 30, 30), first);
    // One readout for X and one for each of the three graphs.
    EXPECT_EQ(chart(c)->readouts().size(), 4);
    EXPECT_EQ(chart(c)->readouts()[0], QStringLiteral("t = 30.00 мс"));
    EXPECT_TRUE(chart(c)->readouts()[1].startsWith(QStringLiteral("Датчик 1 = "))) << chart(c)->readouts()[1].toStdString();
    if (const QByteArray dir = qgetenv("KUV_SCREENSHOT_DIR"); !dir.isEmpty())
        page.save(QString::fromLocal8Bit(dir) + QStringLiteral("/chart_grid.png"));
}

TEST_F(ChartGrid, TheLegendScrollsAndRecoloursASlot) {
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 600, 200));
    ASSERT_EQ(host.put(c, DISPID_KUV_WIDTH, Variant(std::int32_t(600))), S_OK);
    ASSERT_EQ(host.put(c, DISPID_KUV_HEIGHT, Variant(std::int32_t(200))), S_OK);
    ASSERT_EQ(host.put(c, ID_COLORADJUST, Variant(true)), S_OK);
    QRect inner;
    GetClientRect(GetDlgItem(c.wnd, 1001), &inner);
    EXPECT_EQ(inner.width(), 400);   // two thirds, the legend beside it
    host.start();
    for (int i = 0; i < 10; ++i) graph(c, ramp(3), QStringLiteral("g%1").arg(i));
    std::vector<ColorDialogRequest> asked;
    // Records the colour each dialog opens with, which shows the slot that was hit, and always
    // answers green.
    setColorDialogAnswerer([&](const ColorDialogRequest& r) {
        asked.push_back(r);
        return std::optional<COLORREF>(0x00FF00);
    });
    QImage page(600, 200, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] { ASSERT_EQ(host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&page)}), S_OK); };
    // Five rows show; the down arrow moves the first row to slot 1, a click on the top box recolours it.
    SendMessage(c.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(500, 192));
    paint();
    SendMessage(c.wnd, WM_LBUTTONUP, 0, MAKELPARAM(415, 25));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial, 0x2B3E88u);
    // Slot 0 is untouched and slot 1 has 65280, which is 0x00FF00. The chart has the new colour at
    // once, without an update.
    EXPECT_TRUE(host.get(c, ID_GRAPHCOLORS).toString().startsWith(QStringLiteral("%1;65280;").arg(0x86504E)));
    EXPECT_EQ(chart(c)->graphs()[1].color, 0x00FF00u);
    // The wheel scrolls back; the first row never goes above slot 0.
    SendMessage(c.wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    paint();
    SendMessage(c.wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    paint();
    SendMessage(c.wnd, WM_LBUTTONUP, 0, MAKELPARAM(415, 25));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].initial, 0x86504Eu);
    // A release between the boxes opens nothing.
    SendMessage(c.wnd, WM_LBUTTONUP, 0, MAKELPARAM(415, 45));
    EXPECT_EQ(asked.size(), 2u);
    // TearDown takes off the file dialog's answerer but not this one, which refers to local
    // variables of this test.
    setColorDialogAnswerer(nullptr);
}

TEST_F(ChartGrid, APictureOfLongDateTimeRecords) {
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(0, 0, 640, 300));
    ASSERT_EQ(host.put(c, DISPID_KUV_WIDTH, Variant(std::int32_t(640))), S_OK);
    ASSERT_EQ(host.put(c, DISPID_KUV_HEIGHT, Variant(std::int32_t(300))), S_OK);
    ASSERT_EQ(host.put(c, ID_YSTRING, Variant(QStringLiteral("°C"))), S_OK);
    host.start();
    ASSERT_EQ(host.put(c, ID_XYSTATE, Variant(QStringLiteral("y(t) - длительно"))), S_OK);
    constexpr int n = 100000;   // a day and some hours, one value a second
    const double t0 = oleDateFromFields(2026, 12, 26, 6, 0, 0);
    std::vector<double> times(n);
    for (int i = 0; i < n; ++i) times[std::size_t(i)] = t0 + i / 86400.0;
    host.sendArray(c, 2, times.data(), n, 0, QStringLiteral("t"));
    // A fixed seed makes the noise, and so the picture, the same on each run.
    std::uint32_t seed = 7;
    auto noise = [&] {
        // Unsigned arithmetic wraps at 2^32, which the generator relies on. The upper 24 bits
        // divided by 2^24 give 0 up to but not including 1, so the result lies from -0.5 to below
        // 0.5.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) - 0.5f;
    };
    for (int k = 0; k < 2; ++k) {
        std::vector<float> y(n);
        for (int i = 0; i < n; ++i)
            y[std::size_t(i)] = float(20 + 6 * k + 4 * std::sin(2 * M_PI * i / 86400.0 - k)) + 0.8f * noise();
        graph(c, y, k ? QStringLiteral("Цех 2") : QStringLiteral("Цех 1"));
    }
    update(c);
    chart(c)->SetCursor(40000);
    EXPECT_EQ(chart(c)->GetXMode(), 2);
    // Index 40000 is 40000 seconds, or 11:06:40, after the start at 06:00:00.
    EXPECT_TRUE(chart(c)->readouts()[0].startsWith(QStringLiteral("17:06:40 2026/12/26"))) << chart(c)->readouts()[0].toStdString();
    const QImage face = chart(c)->render(640, 300);
    int coloured = 0;
    for (int yy = 0; yy < face.height(); ++yy)
        for (int xx = 0; xx < face.width(); ++xx) {
            const QRgb px = face.pixel(xx, yy);
            // Slot 1's colour 0x2B3E88 taken apart as a COLORREF: red 0x88, green 0x3E, blue 0x2B.
            coloured += std::abs(qRed(px) - 0x88) + std::abs(qGreen(px) - 0x3E) + std::abs(qBlue(px) - 0x2B) < 40;
        }
    EXPECT_GT(coloured, 1000);   // the second graph's band of values
    if (const QByteArray dir = qgetenv("KUV_SCREENSHOT_DIR"); !dir.isEmpty())
        face.save(QString::fromLocal8Bit(dir) + QStringLiteral("/chart_grid_time.png"));
}

TEST_F(ChartGrid, RunStartGivesTheChartTheRangesAndStopTakesBackTheOperatorsOnes) {
    TestHost::Component& c = make();
    // The grid keeps start and finish while the chart takes start and length: Y 1 to 5 becomes a
    // length of 4, X 10 to 30 a length of 20.
    for (const auto& [id, v] : {std::pair{13, 1.0f}, {14, 5.0f}, {ID_XSTART, 10.0f}, {ID_XFINISH, 30.0f}})
        ASSERT_EQ(host.put(c, id, Variant(v)), S_OK);
    EnableWindow(c.wnd, true);
    host.start();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(c.wnd, 1001)));   // the chart takes the operator's input while running
    EXPECT_EQ(chart(c)->GetYStart(), 1.0);
    EXPECT_EQ(chart(c)->GetYLength(), 4.0);
    EXPECT_EQ(chart(c)->GetXStart(), 10.0);
    EXPECT_EQ(chart(c)->GetXLength(), 20.0);
    // Stands for the operator's zoom. On stop the way back is start plus length: Y ends at -2 + 6
    // = 4 and X at 3 + 4 = 7.
    chart(c)->SetYStart(-2);
    chart(c)->SetYLength(6);
    chart(c)->SetXStart(3);
    chart(c)->SetXLength(4);
    host.stop();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(c.wnd, 1001)));
    EXPECT_EQ(host.get(c, 13).toFloat(), -2.0f);
    EXPECT_EQ(host.get(c, 14).toFloat(), 4.0f);
    EXPECT_EQ(host.get(c, ID_XSTART).toFloat(), 3.0f);
    EXPECT_EQ(host.get(c, ID_XFINISH).toFloat(), 7.0f);

    // Date-time X from whole seconds since 1970 on the float contact: local OLE dates.
    host.start();
    ASSERT_EQ(host.put(c, ID_XYSTATE, Variant(QStringLiteral("y(t) - длительно"))), S_OK);
    const std::int32_t seconds[3] = {1767225600, 1767225660, 1767225720};   // 2026-01-01 00:00 UTC, +1, +2 min
    // Whole 32-bit numbers are sent under the float type, which has the same width. Real floats
    // could not carry them: near 1.77e9 neighbouring floats are 128 apart, so steps of 60 seconds
    // would be lost.
    host.sendArray(c, 2, seconds, 3, ARRAY_FLOAT, QStringLiteral("t"));
    graph(c, {1, 2, 3}, QStringLiteral("y"));
    update(c);
    ASSERT_EQ(chart(c)->xTimes().size(), 3u);
    bool ok = false;
    // The expected date is worked out through the local time zone too, so the check holds wherever
    // the test runs. The tolerance of 1e-9 day is under a tenth of a millisecond.
    const LocalTimeFields f = localFieldsFromUnix(1767225660, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(chart(c)->xTimes()[1], oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second), 1e-9);
    EXPECT_EQ(chart(c)->xFormat(), QStringLiteral("%d:%02d:%02d %d/%02d/%02d"));
}
