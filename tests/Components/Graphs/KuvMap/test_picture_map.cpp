// The picture map through the test host: placement by the corners, rings and
// discs, pins in the object's colour, objects beyond an edge, static objects and
// their tooltips, the clear pulse and run changes, the saved state loaded back
// with its picture and corners, and bad input.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/eventlog.h>
#include <kuv/protocol.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Map.1");
enum : DISPID { ID_FILE = 1, ID_LTLAT, ID_LTLONG, ID_RBLAT, ID_RBLONG, ID_STATIC, ID_TOOLTIP, ID_KMPERDEGREE };

class PictureMap : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvMap"));
        clearEventLog();
    }

    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 180, 180)); }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // The corners of the worked example: (55, 37) upper left, (54, 38) lower right.
    void corners(const TestHost::Component& c, float ltLat = 55, float ltLong = 37, float rbLat = 54, float rbLong = 38) {
        put(c, ID_LTLAT, Variant(ltLat));
        put(c, ID_LTLONG, Variant(ltLong));
        put(c, ID_RBLAT, Variant(rbLat));
        put(c, ID_RBLONG, Variant(rbLong));
    }
    void record(const TestHost::Component& c, const QString& text) {
        ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c, 1, &r);
    }
    static QImage face(const TestHost::Component& c) {
        return windowFromHandle(c.wnd)->widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The two tooltip windows the component owns: static first, then dynamic.
    static std::vector<HWND> tips(const TestHost::Component& c) {
        std::vector<HWND> out;
        for (HWND h = 1; h < 100000 && out.size() < 2; ++h)
            if (IsWindow(h) && GetParent(h) == c.wnd && GetClassName(h) == QStringLiteral("tooltips_class32"))
                out.push_back(h);
        return out;
    }
    static int toolCount(HWND tip) { return int(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0)); }

    TestHost host;
};

bool near(QColor p, QColor c, int tolerance = 30) {
    return std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
           std::abs(p.blue() - c.blue()) <= tolerance;
}

// Pixels where two pictures differ, as points.
std::vector<QPoint> differences(const QImage& a, const QImage& b) {
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) out.emplace_back(x, y);
    return out;
}

int countNear(const QImage& img, QColor c, int tolerance = 30) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += near(img.pixelColor(x, y), c, tolerance);
    return n;
}

} // namespace

TEST_F(PictureMap, CreationGivesContactsSizeAndDefaults) {
    TestHost::Component& c = make();
    const auto& pins = announced(host, make(false));
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Объект"));
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Очистить"));
    EXPECT_EQ(pins.at(3).kind, 6);
    EXPECT_EQ(host.get(c, ID_RBLAT).toFloat(), 180.0f);
    EXPECT_EQ(host.get(c, ID_LTLAT).toFloat(), 0.0f);
    EXPECT_EQ(host.get(c, ID_KMPERDEGREE).toFloat(), 111.0f);
    QRect client;
    GetClientRect(c.wnd, &client);
    EXPECT_EQ(client.size(), QSize(180, 180));
    EXPECT_EQ(tips(c).size(), 2u);
}

// The worked example: (54.5, 37.5) is the centre (90, 90); radius 10 km at 111 km
// per degree is a disc trunc(180 · 10 / 888) = 2 pixels wide.
TEST_F(PictureMap, PlacementExampleDrawsAtTheCentreWithATwoPixelDisc) {
    TestHost::Component& withDisc = make();
    TestHost::Component& withoutDisc = make();
    for (TestHost::Component* c : {&withDisc, &withoutDisc}) {
        corners(*c);
        host.start();
    }
    record(withDisc, QStringLiteral("54.5,37.5,10,0,255,AB"));
    record(withoutDisc, QStringLiteral("54.5,37.5,0,0,255,AB"));
    const QImage a = face(withDisc), b = face(withoutDisc);
    // The pin's head (its tip is the centre, the head above it) in the object's red.
    EXPECT_TRUE(near(a.pixelColor(90 - 3, 90 - 16), QColor(255, 0, 0), 40)) << a.pixelColor(87, 74).name().toStdString();
    const std::vector<QPoint> d = differences(a, b);
    ASSERT_FALSE(d.empty()) << "the disc is drawn";
    for (const QPoint& p : d) {
        EXPECT_LE(std::abs(p.x() - 90), 1) << p.x() << "," << p.y();
        EXPECT_LE(std::abs(p.y() - 90), 1) << p.x() << "," << p.y();
    }
}

TEST_F(PictureMap, RingsDiscsAndColours) {
    struct Case {
        const char* text;
        QColor pin;
        int ring;        // expected tinted pixels at 30 px from the centre (inside the ring's band)
        int inside;      // and at 5 px from it
    };
    // Radii 400 and 200 km: diameters trunc(180 · 400 / 888) = 81 and 40 px; 400 and 0: a disc.
    const Case cases[] = {
        {"54.5,37.5,400,200,255,R", QColor(255, 0, 0), 1, 0},
        {"54.5,37.5,200,400,65280,G", QColor(0, 255, 0), 1, 0},
        {"54.5,37.5,400,0,65280,G", QColor(0, 255, 0), 1, 1},
        {"54.5,37.5,0,0,16711680,B", QColor(0, 0, 255), 0, 0},
        {"54.5,37.5,400,200,-16711681,Y", QColor(255, 255, 0), 1, 0},   // 0xFF00FFFF: COLORREF yellow
    };
    for (const Case& k : cases) {
        TestHost::Component& c = make();
        corners(c);
        record(c, QString::fromUtf8(k.text));
        const QImage img = face(c);
        EXPECT_TRUE(near(img.pixelColor(87, 74), k.pin, 40)) << k.text;
        const QColor white(255, 255, 255);
        // The area left of the centre is free of pin and shadow.
        EXPECT_EQ(!near(img.pixelColor(90 - 30, 90), white, 5), bool(k.ring)) << k.text;
        EXPECT_EQ(!near(img.pixelColor(90 - 5, 100), white, 5), bool(k.inside)) << k.text;
    }
}

TEST_F(PictureMap, ObjectsBeyondAnEdgeAreNotMirroredIntoThePicture) {
    TestHost::Component& c = make();
    corners(c);
    // One degree north of the upper edge and one west of the left edge: the
    // absolute-difference form would draw them on the lower and right edges.
    record(c, QStringLiteral("56,37.5,30,0,255,N"));
    record(c, QStringLiteral("54.5,36,30,0,255,W"));
    const QImage img = face(c);
    EXPECT_EQ(countNear(img, QColor(255, 0, 0), 60), 0);
    EXPECT_EQ(countNear(img, QColor(255, 180, 180), 10), 0) << "no disc either";
    // One inside still shows.
    record(c, QStringLiteral("54.7,37.3,0,0,255,I"));
    EXPECT_GT(countNear(face(c), QColor(255, 0, 0), 60), 20);
}

TEST_F(PictureMap, StaticObjectsAndTheirTooltips) {
    TestHost::Component& c = make();
    corners(c);
    const std::vector<HWND> t = tips(c);
    ASSERT_EQ(t.size(), 2u);
    // Four items: a good one, a 7-field one (skipped), one whose number does not
    // read (skipped), a good one; the trailing ";" closes the last.
    put(c, ID_STATIC, Variant(QStringLiteral("54.5,37.5,0,0,255,A;54.2,37.2,0,0,255,B,tip;54.x,37,0,0,0,C;54.8,37.8,0,0,255,D;")));
    // Texts for the collected positions in order (only the two good items were collected).
    put(c, ID_TOOLTIP, Variant(QStringLiteral("первый;второй;третий;")));
    EXPECT_EQ(toolCount(t[0]), 2);
    EXPECT_EQ(host.get(c, ID_TOOLTIP).toString(), QStringLiteral("первый;второй;третий;"));
    // The tooltip list is used once: a second setting finds no positions.
    put(c, ID_TOOLTIP, Variant(QStringLiteral("x;")));
    EXPECT_EQ(toolCount(t[0]), 1) << "tool 2000 removed, tool 2001 stays";
    // The face shows the two good items.
    const QImage img = face(c);
    EXPECT_TRUE(near(img.pixelColor(87, 74), QColor(255, 0, 0), 40));
}

TEST_F(PictureMap, ClearPulseAndRunChangesRemoveDynamicObjects) {
    TestHost::Component& c = make();
    corners(c);
    const std::vector<HWND> t = tips(c);
    host.start();
    const QImage empty = face(c);
    record(c, QStringLiteral("54.5,37.5,10,5,255,A,первый"));
    record(c, QStringLiteral("54.5,37.5,10,5,255,A,второй"));   // the same place again: one more object
    record(c, QStringLiteral("54.5,37.5,10,5,255"));            // five fields: nothing
    record(c, QStringLiteral("54.5,37.5,1e,5,255,A,x"));        // unreadable: nothing, no tooltip
    EXPECT_EQ(toolCount(t[1]), 2);
    EXPECT_FALSE(differences(face(c), empty).empty());
    host.sendLong(c, 2, 0);   // a zero does nothing
    EXPECT_EQ(toolCount(t[1]), 2);
    host.sendLong(c, 2, 1);
    EXPECT_EQ(toolCount(t[1]), 0);
    EXPECT_TRUE(differences(face(c), empty).empty());
    // A run stop removes them and their tooltips too, so new ids do not collide with old ones.
    record(c, QStringLiteral("54.5,37.5,10,5,255,A,третий"));
    EXPECT_EQ(toolCount(t[1]), 1);
    host.stop();
    EXPECT_EQ(toolCount(t[1]), 0);
    host.start();
    EXPECT_TRUE(differences(face(c), empty).empty());
    record(c, QStringLiteral("54.5,37.5,10,5,255,A,четвёртый"));
    EXPECT_EQ(toolCount(t[1]), 1);
}

TEST_F(PictureMap, SavedStateLoadsBackWithPictureCornersAndStaticObjects) {
    QTemporaryDir dir;
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 200));
    const QString file = dir.filePath(QStringLiteral("map.png"));
    ASSERT_TRUE(blue.save(file));

    TestHost::Component& c = make();
    put(c, ID_FILE, Variant(file));
    corners(c);
    put(c, ID_STATIC, Variant(QStringLiteral("54.5,37.5,0,0,65280,S;")));
    const QImage before = face(c);
    EXPECT_TRUE(near(before.pixelColor(5, 5), QColor(0, 0, 200), 5));

    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Рисунок с картой"))->toString(), file);
    EXPECT_EQ(bag.find(QStringLiteral("GPS координаты правого нижнего угла (долгота)"))->toFloat(), 38.0f);
    EXPECT_FALSE(bag.contains(QStringLiteral("fKmPerDegree")));

    TestHost::Component& loaded = make();
    ASSERT_EQ(persist(loaded)->Load(bag), S_OK);
    EXPECT_EQ(host.get(loaded, ID_FILE).toString(), file);
    EXPECT_EQ(host.get(loaded, ID_LTLAT).toFloat(), 55.0f);
    EXPECT_EQ(host.get(loaded, ID_RBLONG).toFloat(), 38.0f);
    // The picture and the static object are where they were before the save.
    EXPECT_TRUE(differences(face(loaded), before).empty());
    // A dynamic object is placed by the loaded corners.
    record(loaded, QStringLiteral("54.7,37.3,0,0,255,D"));
    EXPECT_TRUE(near(face(loaded).pixelColor(54 - 3, 54 - 16), QColor(255, 0, 0), 40));
}

TEST_F(PictureMap, BadInputIsRefusedAndTheMapStaysUsable) {
    TestHost::Component& c = make();
    // A picture that does not load: a log line, a white map, objects still drawn.
    put(c, ID_FILE, Variant(QStringLiteral("/nonexistent/folder/map.png")));
    const std::vector<EventLogRecord> log = eventLogRecords(QStringLiteral("KuvMap"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].strings.join(u' ').contains(QStringLiteral("map.png")));
    corners(c);
    record(c, QStringLiteral("54.5,37.5,0,0,255,A"));
    EXPECT_TRUE(near(face(c).pixelColor(5, 5), QColor(255, 255, 255), 0));
    EXPECT_TRUE(near(face(c).pixelColor(87, 74), QColor(255, 0, 0), 40));
    // A corner outside 0..180 turns the property into 0; the drawing keeps the old corner.
    put(c, ID_LTLAT, Variant(-10.0f));
    EXPECT_EQ(host.get(c, ID_LTLAT).toFloat(), 0.0f);
    put(c, ID_RBLONG, Variant(std::nanf("")));
    EXPECT_EQ(host.get(c, ID_RBLONG).toFloat(), 0.0f);
    record(c, QStringLiteral("54.5,37.5,0,0,16711680,B"));
    EXPECT_TRUE(near(face(c).pixelColor(87, 74), QColor(0, 0, 255), 40)) << "placed by the kept corners";
    // Km per degree: only positive values count.
    for (float v : {0.0f, -5.0f, std::nanf("")}) {
        put(c, ID_KMPERDEGREE, Variant(v));
        EXPECT_EQ(host.get(c, ID_KMPERDEGREE).toFloat(), 111.0f);
    }
    // Empty corner spans place nothing (a fresh map has all drawing corners at 0).
    TestHost::Component& fresh = make();
    const QImage empty = face(fresh);
    record(fresh, QStringLiteral("54.5,37.5,10,0,255,A"));
    record(fresh, QStringLiteral("nan,inf,10,0,255,A"));
    EXPECT_TRUE(differences(face(fresh), empty).empty());
    // Huge radii and far places do not break the drawing.
    record(c, QStringLiteral("1e30,-1e30,1e30,3e38,4294967295,ZZZ"));
    EXPECT_FALSE(face(c).isNull());
}

// Resting the mouse on a static object shows its text; on a dynamic 7-field record's object, that one's.
TEST_F(PictureMap, TooltipsShowOverTheirObjects) {
    setSteppedSteadyTime(true);
    TestHost::Component& c = make();
    corners(c);
    const std::vector<HWND> t = tips(c);
    ASSERT_EQ(t.size(), 2u);
    put(c, ID_STATIC, Variant(QStringLiteral("54.5,37.5,0,0,255,A;")));
    put(c, ID_TOOLTIP, Variant(QStringLiteral("центр;")));
    host.start();
    record(c, QStringLiteral("54.9,37.1,0,0,255,B,угол"));   // (18, 18)
    auto rest = [&](int x, int y) {
        SendMessage(c.wnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        for (int i = 0; i < 10; ++i) {
            advanceSteadyTime(100);
            processPending();
        }
    };
    rest(92, 88);
    ASSERT_TRUE(tooltipIsShown(t[0]));
    EXPECT_EQ(tooltipText(t[0]), QStringLiteral("центр"));
    EXPECT_FALSE(tooltipIsShown(t[1]));
    rest(20, 16);
    ASSERT_TRUE(tooltipIsShown(t[1]));
    EXPECT_EQ(tooltipText(t[1]), QStringLiteral("угол"));
    setSteppedSteadyTime(false);
}
