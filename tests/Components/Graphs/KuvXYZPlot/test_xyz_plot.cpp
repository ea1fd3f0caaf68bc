// The XYZ plotter through the test host with the Curveboard stand-in: what it
// sends the plotter at creation and for each array, clear and coordinate
// system (read from the plotter's journal), the point count of each system,
// the paired range limits, the settings read back at stop, and its result file
// byte for byte against the vectors of make_vectors.py.
#include "../hosted_chart.h"

#include <component_rig.h>

#include <CurveboardCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::curveboard;

namespace {

const QString kProgId = QStringLiteral("Kuv.XYZPlot.1");
// Each unset enumerator takes the previous value plus one, so the order is the numbering:
// ID_SYSTEM is 9 and ID_FILENAME is 19. A name inserted in the middle shifts every dispatch id
// after it.
enum : DISPID {
    ID_PRINTSCREEN = 1, ID_GRIDCOLOR, ID_CURSORCOLOR, ID_BACKCOLOR, ID_STARTCOLOR, ID_ENDCOLOR, ID_DIGITSCOLOR,
    ID_LEGENDCOLOR, ID_SYSTEM, ID_GRID, ID_AUTOSCALE, ID_XSTART, ID_XEND, ID_YSTART, ID_YEND, ID_ZSTART, ID_ZEND,
    ID_COPYDATA, ID_FILENAME
};

// A file that cannot be opened reads as the text "(no file)", so a missing result stays distinct
// from an existing empty one and shows plainly in a failed comparison.
std::string fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(no file)");
}

class XyzPlot : public ::testing::Test {
protected:
    // Registration comes first because make() creates the component by its ProgID. A failed ASSERT
    // here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvXYZPlot"));
        registerCurveboardControl();
        bool ok = false;
        const std::int64_t t = unixFromLocalFields(2026, 3, 5, 9, 7, 3, &ok);
        ASSERT_TRUE(ok);
        setSteppedSystemTime(double(t));
        ASSERT_TRUE(dir.isValid());
    }
    // Both settings live outside the fixture and would reach the next test. The dialog answerer in
    // particular captures locals of its test by reference, so it must not stay installed after
    // them.
    void TearDown() override {
        setSteppedSystemTime(NAN);
        setFileDialogAnswerer(nullptr);
    }
    // With operate true the component is in the operator view, with false in the design view,
    // where it has no plotter window. Tests keep the returned reference across a second make(), so
    // it has to survive further creates.
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 320, 240)); }
    static CurveboardCtrl* plotter(const TestHost::Component& c) { return CurveboardCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    // The journal as text in the order of arrival: "19=100" is a put to property 19, "24()" a call
    // of method 24 without arguments.
    static QStringList calls(const TestHost::Component& c) { return callTexts(plotter(c)->journal()); }
    // ASSERT_EQ returns from this helper, not from the calling test, so after a failed put the
    // test goes on; the streamed id tells which property refused.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // The size is passed as a count of floats, not bytes. Callers may pass a temporary such as {1,
    // 2, 3}, which is gone once the calling statement ends, so the component has to copy the
    // values during the send.
    void array(const TestHost::Component& c, int pin, const std::vector<float>& v, const QString& name) {
        host.sendArray(c, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, name);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const TestHost::Component& c) { host.sendLong(c, 5, 1); }

    // Declared before host so that it is destroyed after it: the components are gone before their
    // output directory is removed.
    QTemporaryDir dir;
    TestHost host;
};

// The three lengths differ (5, 6 and 3), so a count taken from the wrong array shows up: X with Y
// has 5 common points, anything with Z has 3.
const std::vector<float> X = {0.5f, -1.25f, 3.1415927f, 1234567.875f, -0.0000004f};
const std::vector<float> Y = {10.0f, 20.5f, -30.25f, 0.1f, 2.0f, 7.0f};
const std::vector<float> Z = {-1.0f, 0.333333f, 1e-7f};

std::string vector(const char* name) { return fileBytes(QStringLiteral(XYZ_VECTORS "/") + QLatin1String(name)); }

} // namespace

TEST_F(XyzPlot, RegistersWithItsNameAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("XYZ плоттер"));
    TestHost::Component& c = make(false);
    EXPECT_EQ(GetDlgItem(c.wnd, 1001), 0);   // no plotter in the design view
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 6u);
    const char16_t* names[] = {u"Канал X", u"Канал Y", u"Канал Z", u"Очистка", u"Запись"};
    // Pin numbers start at 1, hence i + 1. These are the numbers the helpers send to: 1 to 3 take
    // the X, Y and Z arrays, 4 clears and 5 writes.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pins.at(i + 1).name, QString::fromUtf16(names[i]));
        EXPECT_EQ(pins.at(i + 1).contactType, i < 3 ? IN_PARRAY : IN_BOOL);
        EXPECT_EQ(pins.at(i + 1).valueKind, i < 3 ? 101 : 0);
    }
    EXPECT_EQ(host.get(c, ID_SYSTEM).toString(), QStringLiteral("XT"));
    EXPECT_EQ(host.get(c, ID_GRID).toString(), QStringLiteral("Сетка по X и Y"));
    EXPECT_EQ(host.get(c, ID_GRIDCOLOR).toInt(), 0x20BFBF);
    EXPECT_EQ(host.get(c, ID_XEND).toFloat(), 100.0f);
}

TEST_F(XyzPlot, CreationSetsUpThePlotterInOrder) {
    TestHost::Component& c = make();
    ASSERT_NE(plotter(c), nullptr);
    EXPECT_FALSE(IsWindowEnabled(plotter(c)->hwnd()));
    // The list is compared whole, so order counts as much as values. The grid colour 0x20BFBF
    // appears as 10=2146239. Ranges go out as start and length: the default -100 to 100 becomes
    // 14=-100 and 13=200. The button face colour depends on the system and is therefore looked up
    // at run time.
    const QStringList expected = {
        "10=2146239", "7=15793151", "31=8388608", "12=12451840", "11=37888",
        "8=" + QString::number(GetSysColor(COLOR_BTNFACE)), "9=1052768", "33=false", "32=true", "34=false",
        "19=1", "36=1", "25=-1000000", "27=-1000000", "52=-1000000", "29=0", "26=1000000", "28=1000000",
        "53=1000000", "30=1", "18=-1", "17=1", "20=1", "21=5", "14=-100", "16=-100", "51=-100", "13=200",
        "15=200", "50=200"};
    EXPECT_EQ(calls(c), expected);
    // The text form hides the type: "19=1" and "36=1" look alike, yet the first must be an integer
    // and the second a float. The indexes follow the list above, where 0 to 6 are the colours, 7
    // is "33=false", 10 is "19=1" and 11 is "36=1".
    const std::vector<VARTYPE> types = putTypes(plotter(c)->journal());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(types[std::size_t(i)], VT_UI4) << i;
    EXPECT_EQ(types[7], VT_BOOL);
    EXPECT_EQ(types[10], VT_I4);
    EXPECT_EQ(types[11], VT_R4);
    host.start();
    EXPECT_TRUE(IsWindowEnabled(plotter(c)->hwnd()));
}

TEST_F(XyzPlot, ThePointCountFollowsTheCoordinateSystem) {
    TestHost::Component& c = make();
    // Three different lengths show which array set the count.
    std::vector<float> x100(100, 1.0f), y80(80, 2.0f), z50(50, 3.0f);
    array(c, 1, x100, "X");
    array(c, 2, y80, "Y");
    struct Case { const char* system; bool withZ; int points; };
    // The count is the shortest of the arrays the system names, and T adds no array: XY gives
    // min(100, 80) = 80, XYZ with Z gives 50. An array that never arrived counts as 0. Z stays in
    // the component once sent, so the rows without it must come first. An unknown name behaves as
    // XT.
    const Case cases[] = {{"XT", false, 100}, {"YT", false, 80}, {"ZT", false, 0},  {"XY", false, 80},
                          {"XZ", false, 0},   {"YZ", false, 0},  {"XYT", false, 80}, {"XZT", false, 0},
                          {"YZT", false, 0},  {"XYZ", false, 0}, {"XYZ", true, 50},  {"XZ", true, 50},
                          {"ZT", true, 50},   {"XT", true, 100}, {"nonsense", true, 100}};
    for (const Case& k : cases) {
        if (k.withZ) array(c, 3, z50, "Z");
        // Cleared after Z is sent, so what follows comes from the system change alone. The first
        // row sets the XT already in force and still expects a complete resend.
        plotter(c)->clearJournal();
        put(c, ID_SYSTEM, Variant(QString::fromLatin1(k.system)));
        const QStringList sent = calls(c);
        if (k.points > 0) {
            const QString n = QString::number(k.points);
            EXPECT_TRUE(sent.contains("19=" + n)) << k.system << " " << sent.join(' ').toStdString();
            // The time axis and its limits follow the count: 80 points give 29=-80, 30=0, 18=-80
            // and 17=80.
            EXPECT_TRUE(sent.contains("29=-" + n) && sent.contains("30=0") && sent.contains("18=-" + n) &&
                        sent.contains("17=" + n)) << k.system;
            EXPECT_EQ(plotter(c)->xs().size(), std::size_t(k.points)) << k.system;
            EXPECT_FALSE(sent.contains("24()")) << k.system;
        } else {
            // With no common points the plotter is cleared instead of keeping the curve of the
            // previous system.
            EXPECT_TRUE(sent.contains("24()")) << k.system;
            EXPECT_FALSE(sent.contains("5(@)")) << k.system;
        }
    }
    EXPECT_EQ(host.get(c, ID_SYSTEM).toString(), QStringLiteral("XT"));
}

TEST_F(XyzPlot, ArraysShowAtOnceWithTheirNamesAndAreCopied) {
    TestHost::Component& c = make();
    host.start();
    // Held on the heap so that the test can really destroy the sender's buffer before the file is
    // written.
    auto y = std::make_unique<std::vector<float>>(Y);
    put(c, ID_SYSTEM, Variant(QStringLiteral("YT")));
    plotter(c)->clearJournal();
    array(c, 2, *y, "first");
    array(c, 2, *y, "Y");
    const QStringList sent = calls(c);
    EXPECT_TRUE(sent.contains("6(@)"));
    // The legend formats come last, after the data. The second send replaced the name "first", and
    // X and Z, which have not arrived, get an empty name.
    EXPECT_EQ(sent.mid(sent.size() - 4), QStringList({"1(\" = %f \")", "2(\"Y = %f \")", "49(\" = %f \")",
                                                       "3(\"Точка = %.0f \")"}));
    // The sender's buffer changes and goes: plotter and file keep what arrived.
    (*y)[0] = -999;
    y.reset();
    EXPECT_FLOAT_EQ(plotter(c)->ys()[0], 10.0f);
    array(c, 3, Z, "Z");
    // Neither the folder "sub" nor an extension exists yet; the file is expected at sub/yz.dtu, so
    // writing has to create the one and append the other.
    put(c, ID_FILENAME, Variant(path(QStringLiteral("sub/yz"))));
    // Y has 6 values here; the vector has the first 5 of them with Z's 3: the count is 3 either way.
    write(c);
    std::string expected = vector("plot_yz.dtu");
    EXPECT_EQ(fileBytes(path(QStringLiteral("sub/yz.dtu"))), expected);
}

TEST_F(XyzPlot, ClearThenWriteGivesCountZero) {
    TestHost::Component& c = make();
    host.start();
    array(c, 1, X, "X");
    array(c, 2, Y, "Y");
    put(c, ID_FILENAME, Variant(path(QStringLiteral("p.dtu"))));
    // Only an exact 1 clears: 2 and the bits of 1.0 are ignored.
    host.sendValue(c, 4, 2, VT_KUV_LONG);
    host.sendFloat(c, 4, 1.0f);
    // Both ignored values left the curve alone: XT shows the 5 points of X.
    EXPECT_EQ(plotter(c)->xs().size(), 5u);
    plotter(c)->clearJournal();
    host.sendLong(c, 4, 1);
    EXPECT_TRUE(calls(c).contains("24()"));
    EXPECT_TRUE(plotter(c)->xs().empty());
    write(c);
    EXPECT_EQ(fileBytes(path(QStringLiteral("p.dtu"))), vector("plot_none.dtu"));
    // Every write replaces the file.
    array(c, 1, X, "X");
    // Only X was sent since the clear, so this also proves that the earlier Y was dropped and does
    // not return in the file.
    write(c);
    EXPECT_EQ(fileBytes(path(QStringLiteral("p.dtu"))), vector("plot_x.dtu"));
    array(c, 2, Y, "Y");
    array(c, 3, Z, "Z");
    host.sendArray(c, 1, X.data(), std::int32_t(X.size()), ARRAY_FLOAT, QStringLiteral("Ось X"));
    host.sendArray(c, 3, Z.data(), std::int32_t(Z.size()), ARRAY_FLOAT, QStringLiteral("Z-канал"));
    write(c);
    EXPECT_EQ(fileBytes(path(QStringLiteral("p.dtu"))), vector("plot_xyz.dtu"));
}

TEST_F(XyzPlot, WritesOnlyWhileRunningInTheOperatorViewAndAsksForAnEmptyName) {
    TestHost::Component& c = make();
    // The array arrives while the host is stopped and is kept; the last file check of this test
    // finds it again.
    array(c, 1, X, "X");
    put(c, ID_FILENAME, Variant(path(QStringLiteral("stopped"))));
    write(c);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("stopped.dtu"))));
    TestHost::Component& d = make(false);
    host.start();
    put(d, ID_FILENAME, Variant(path(QStringLiteral("design"))));
    write(d);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("design.dtu"))));
    // An empty name: the dialog offers the default; Cancel writes nothing, OK the chosen file.
    put(c, ID_FILENAME, Variant(QString()));
    std::vector<FileDialogRequest> asked;
    // The first request is answered with nullopt, which is Cancel, and later ones with a path.
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        if (asked.size() == 1) return std::nullopt;
        return path(QStringLiteral("chosen.dtu"));
    });
    write(c);
    write(c);
    // Fatal, because the lines below index into asked.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].initial, QStringLiteral("xyzplot.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(fileBytes(path(QStringLiteral("chosen.dtu"))), vector("plot_x.dtu"));
    // The chosen path is not stored in the property, so the name stays empty and the next write
    // asks again.
    EXPECT_EQ(host.get(c, ID_FILENAME).toString(), QString());
}

TEST_F(XyzPlot, RangesKeepTheirPairApartOnlyOnceBothWereSet) {
    // The same settings to a plotter in the operator view (what it is sent) and in
    // the design view (what is stored: getters in the operator view read the plotter).
    TestHost::Component& c = make();
    TestHost::Component& d = make(false);
    // The length goes out before the start: -50 to 20 is sent as 13=70, then 14=-50. The
    // difference is taken from the already rounded floats because the texts must match exactly; 2
    // + 1e-6 minus 2 is about 9.54e-7 in float, not 1e-6.
    auto sent = [](float start, float end) {
        return QStringList({"13=" + argText(Variant(end - start)), "14=" + argText(Variant(start))});
    };
    const float gap = 1e-6f;
    struct Case { DISPID id; float value; float start, end; bool sends; };
    // The rows build on each other, since both components keep their state. X has both limits set
    // from the second row on. Y starts afresh: its end alone sends nothing, then the start 10 is
    // pulled below the end 5.
    const Case cases[] = {
        {ID_XSTART, 2, 2, 100, false},                 // the end was never set: no correction, nothing sent
        {ID_XEND, 1, 2, 2 + gap, true},                // the end kept above the start
        {ID_XSTART, 3, 2 + gap - gap, 2 + gap, true},  // the start kept below the end
        {ID_XSTART, -50, -50, 2 + gap, true},
        {ID_XEND, 20, -50, 20, true},
        {ID_YEND, 5, -100, 5, false},
        {ID_YSTART, 10, 5 - gap, 5, true},
    };
    for (const Case& k : cases) {
        plotter(c)->clearJournal();
        put(c, k.id, Variant(k.value));
        put(d, k.id, Variant(k.value));
        const bool y = k.id == ID_YSTART || k.id == ID_YEND;
        EXPECT_FLOAT_EQ(host.get(d, y ? ID_YSTART : ID_XSTART).toFloat(), k.start) << k.id << " " << k.value;
        EXPECT_FLOAT_EQ(host.get(d, y ? ID_YEND : ID_XEND).toFloat(), k.end) << k.id << " " << k.value;
        QStringList expected = k.sends ? sent(k.start, k.end) : QStringList{};
        if (y && k.sends) expected = QStringList({"15=" + argText(Variant(k.end - k.start)), "16=" + argText(Variant(k.start))});
        QStringList puts;
        // Only property puts are compared; method calls in the journal do not count here.
        for (const JournalEntry& e : plotter(c)->journal().puts()) puts << callText(e);
        EXPECT_EQ(puts, expected) << k.id << " " << k.value;
    }
    // After Xend = 100: Xstart 200 gives 100 - 1e-6; the operator view's getter reads what the plotter got.
    put(c, ID_XEND, Variant(100.0f));
    put(c, ID_XSTART, Variant(200.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_XSTART).toFloat(), 100.0f - 1e-6f);
    EXPECT_FLOAT_EQ(host.get(c, ID_XEND).toFloat(), 100.0f);
}

TEST_F(XyzPlot, AutoscaleFitsAtOnceAndAfterEveryArray) {
    TestHost::Component& c = make();
    array(c, 1, {1, 2, 3}, "X");
    plotter(c)->clearJournal();
    put(c, ID_AUTOSCALE, Variant(true));
    // Switching on sends the fit and nothing else; the data is not sent again.
    EXPECT_EQ(calls(c), QStringList({"55()"}));
    EXPECT_LT(plotter(c)->m_xStart, 1.0f);
    EXPECT_GT(plotter(c)->m_xStart + plotter(c)->m_xLen, 3.0f);
    plotter(c)->clearJournal();
    array(c, 1, {10, 20}, "X");
    // The fit must be the last call: made before the new array is in the plotter, it would fit the
    // old points.
    EXPECT_EQ(calls(c).last(), QStringLiteral("55()"));
    plotter(c)->clearJournal();
    put(c, ID_AUTOSCALE, Variant(false));
    array(c, 1, {1}, "X");
    EXPECT_FALSE(calls(c).contains("55()"));
}

TEST_F(XyzPlot, StopReadsTheOperatorsSettingsBack) {
    TestHost::Component& c = make();
    host.start();
    CurveboardCtrl* p = plotter(c);
    // The fields are set directly, as if the operator had changed them in the plotter itself. The
    // range is again start and length, so -5 and 10 mean an end of 5.
    p->m_xStart = -5;
    p->m_xLen = 10;
    p->m_zStart = 1;
    p->m_zLen = 2;
    p->m_system = 4;
    p->m_gridKind = 1;
    p->m_back = 0x123456;
    p->m_gradEnd = 0x654321;
    host.stop();
    p->m_xStart = 77;   // later changes are read by the getters in the operator view
    EXPECT_EQ(host.get(c, ID_XSTART).toFloat(), 77.0f);
    // The end is derived from the current start, 77 + 10, not from the 5 that held at the stop.
    EXPECT_EQ(host.get(c, ID_XEND).toFloat(), 87.0f);
    EXPECT_EQ(host.get(c, ID_ZEND).toFloat(), 3.0f);
    EXPECT_EQ(host.get(c, ID_SYSTEM).toString(), QStringLiteral("XY"));
    EXPECT_EQ(host.get(c, ID_GRID).toString(), QStringLiteral("Сетка по X"));
    EXPECT_EQ(host.get(c, ID_BACKCOLOR).toInt(), 0x123456);
    // What was read at stop is what the project keeps.
    PropertyBag bag;
    persist(c)->Save(bag);
    // A name missing from the bag gives an empty Variant rather than a null dereference. The keys
    // are the Russian property names and must match exactly.
    auto stored = [&](const char16_t* name) {
        const Variant* v = bag.find(QString::fromUtf16(name));
        return v ? *v : Variant();
    };
    EXPECT_EQ(stored(u"Конечный цвет графика").toInt(), 0x654321);
    // The project keeps the number 4, while the getter turns it into "XY".
    EXPECT_EQ(stored(u"Тип координат").toInt(), 4);
    EXPECT_FLOAT_EQ(stored(u"Начало отображения по оси аппликат").toFloat(), 1.0f);
    EXPECT_EQ(stored(u"Автомасштаб").vt(), VT_I4);
}

TEST_F(XyzPlot, ShowsReadablePlanesAndSpaces) {
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(10, 10, 420, 320));
    MoveWindow(c.wnd, 10, 10, 420, 320, true);   // the operator enlarges it
    host.start();
    put(c, ID_STARTCOLOR, Variant(std::int32_t(0x00A000)));
    std::vector<float> x, y, z;
    for (int i = 0; i < 600; ++i) {
        // 599 steps of 0.0105 make about 6.29, one full turn, so the curve nearly closes. X stays
        // within 60, Y within 45 and Z runs from -90 to 89.7, all inside the default range of -100
        // to 100, so the XY view needs no autoscale.
        const double t = i * 0.0105;
        x.push_back(float(60 * std::sin(3 * t)));
        y.push_back(float(45 * std::sin(2 * t + 0.5)));
        z.push_back(float(i * 0.3 - 90));
    }
    put(c, ID_SYSTEM, Variant(QStringLiteral("XY")));
    array(c, 1, x, QStringLiteral("Ток"));
    array(c, 2, y, QStringLiteral("Напряжение"));
    array(c, 3, z, QStringLiteral("Глубина"));
    QImage face = grabComponent(c.wnd, QStringLiteral("xyzplot_xy"));
    ASSERT_FALSE(face.isNull());
    // Colour values hold red in the low byte: the default end colour sent at creation, 1052768, is
    // 0x101060, hence red 0x60 with green and blue 0x10.
    EXPECT_GT(pixelsNear(face, QColor(0x60, 0x10, 0x10), 40), 100);   // the curve's end colour
    EXPECT_GT(pixelsNear(face, QColor(0x00, 0xA0, 0x00), 50), 50);    // and its start colour
    EXPECT_TRUE(plotter(c)->readout().startsWith(QStringLiteral("Ток = ")));
    put(c, ID_SYSTEM, Variant(QStringLiteral("XYZ")));
    put(c, ID_AUTOSCALE, Variant(true));
    face = grabComponent(c.wnd, QStringLiteral("xyzplot_xyz"));
    EXPECT_GT(pixelsNear(face, QColor(0x60, 0x10, 0x10), 40), 100);
}
