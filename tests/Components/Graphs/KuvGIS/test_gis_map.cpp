// The GIS map component through the test host with the map stand-in as its
// child control: layers from tiny shape files written here with shapelib, the
// map commands and the objects they keep (add, duplicate, delete in any order),
// the lock and mouse modes, snapshots, the right-click coordinates, the level
// of detail, and bad input (projections, files, early clicks).
#include <component_rig.h>

#include <Geo.h>
#include <GisMap.h>

#include <kuv/eventlog.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <shapefil.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::gis;

namespace {

const QString kProgId = QStringLiteral("Kuv.GIS.1");
enum : DISPID {
    ID_BASE = 1, ID_RIVERS, ID_LAKES, ID_TOWNS, ID_CITIES, ID_RAILROADS, ID_ROADS, ID_POINTS, ID_LINES, ID_MARKER,
    ID_SRC, ID_DST, ID_BUILDINGS, ID_ICONS, ID_BACKCOLOR
};

struct Feature {
    std::vector<double> xs, ys;
    std::vector<const char*> values;   // one per field
};

// Writes name.shp/.shx/.dbf with string fields.
void writeShapes(const QString& path, int type, const std::vector<const char*>& fields, const std::vector<Feature>& features) {
    const QByteArray p = QFile::encodeName(path);
    SHPHandle shp = SHPCreate(p.constData(), type);
    DBFHandle dbf = DBFCreate(p.constData());
    ASSERT_TRUE(shp && dbf);
    for (const char* f : fields) DBFAddField(dbf, f, FTString, 32, 0);
    int i = 0;
    for (const Feature& f : features) {
        SHPObject* o = SHPCreateSimpleObject(type, int(f.xs.size()), f.xs.data(), f.ys.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (std::size_t k = 0; k < f.values.size(); ++k) DBFWriteStringAttribute(dbf, i, int(k), f.values[k]);
        ++i;
    }
    SHPClose(shp);
    DBFClose(dbf);
}

class GisMap : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvGIS"));
        registerGisClasses();
        clearEventLog();
        ASSERT_TRUE(dir.isValid());
        writeShapes(file("towns"), SHPT_POINT, {"NAME", "PLACE"},
                    {{{37.6}, {55.75}, {"Moscow", "city"}}, {{37.9}, {55.9}, {"Hamlet", "village"}}});
        writeShapes(file("roads"), SHPT_ARC, {"HIGHWAY"},
                    {{{37.0, 38.0}, {55.5, 56.0}, {"primary"}}, {{37.2, 37.3}, {55.6, 55.7}, {"residential"}}});
        writeShapes(file("rivers"), SHPT_ARC, {"NAME", "WATERWAY"},
                    {{{37.0, 38.2}, {55.7, 55.8}, {"Moskva", "river"}}, {{37.5, 37.6}, {55.9, 56.0}, {"Brook", "stream"}}});
        writeShapes(file("lakes"), SHPT_POLYGON, {"NAME"},
                    {{{37.3, 37.3, 37.4, 37.4, 37.3}, {55.8, 55.9, 55.9, 55.8, 55.8}, {"Lake"}}});
        writeShapes(file("cities"), SHPT_POLYGON, {"NAME", "PLACE"},
                    {{{37.5, 37.5, 37.7, 37.7, 37.5}, {55.7, 55.8, 55.8, 55.7, 55.7}, {"Moscow", "city"}}});
    }
    void TearDown() override {
        setSteppedSystemTime(std::numeric_limits<double>::quiet_NaN());
        setWinCurrentDirectory(QString());
    }

    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name) + QStringLiteral(".shp")); }
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(0, 0, 640, 480));
        if (operate) {
            put(c, ID_TOWNS, Variant(file("towns")));
            put(c, ID_ROADS, Variant(file("roads")));
            put(c, ID_RIVERS, Variant(file("rivers")));
            put(c, ID_LAKES, Variant(file("lakes")));
            put(c, ID_CITIES, Variant(file("cities")));
        }
        return c;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    static GisMapCtrl* mapOf(const TestHost::Component& c) { return GisMapCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    void command(const TestHost::Component& c, const QString& text, std::int32_t pin = 1) {
        ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c, pin, &r);
    }
    // The on-map layers that are shape layers, in stack order.
    static std::vector<GisShapefile*> shapeLayers(GisMapCtrl* m) {
        std::vector<GisShapefile*> out;
        for (const GisMapCtrl::Layer& l : m->layers())
            if (auto* s = dynamic_cast<GisShapefile*>(l.object.get())) out.push_back(s);
        return out;
    }
    static GisShapefile* pointsLayer(GisMapCtrl* m) { return shapeLayers(m).back(); }
    static GisShapefile* circlesLayer(GisMapCtrl* m) { auto l = shapeLayers(m); return l[l.size() - 2]; }
    // The x (longitude: the map is in the input's degrees) of every point of the points layer.
    static std::vector<double> pointXs(GisMapCtrl* m) {
        std::vector<double> out;
        for (const GisShapefile::Record& r : pointsLayer(m)->records()) out.push_back(r.points.at(0).x());
        return out;
    }
    static QStringList labelTexts(GisMapCtrl* m) {
        QStringList out;
        for (const GisLabels::Label& l : pointsLayer(m)->labels().labels()) out << l.text;
        return out;
    }
    std::vector<EventLogRecord> log() const { return eventLogRecords(QStringLiteral("KuvGIS")); }

    QTemporaryDir dir;
    TestHost host;
};

} // namespace

TEST_F(GisMap, TheMapExistsInTheOperatorViewOnlyAndLoadsItsLayersAtTheFirstRun) {
    TestHost::Component& design = make(false);
    EXPECT_EQ(GetDlgItem(design.wnd, 1001), HWND(0));
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Команда"));

    TestHost::Component& c = make();
    GisMapCtrl* m = mapOf(c);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->layers().empty()) << "nothing before the run";
    // The map fills the component, also after a resize.
    QRect r;
    GetClientRect(m->hwnd(), &r);
    EXPECT_EQ(r.size(), QSize(640, 480));
    MoveWindow(c.wnd, 0, 0, 800, 500);
    GetClientRect(m->hwnd(), &r);
    EXPECT_EQ(r.size(), QSize(800, 500));
    host.start();
    // Nine file layers, then circles and points (no background picture was given).
    const std::vector<GisShapefile*> layers = shapeLayers(m);
    ASSERT_EQ(layers.size(), 11u);
    EXPECT_EQ(layers[1]->GetNumShapes(), 2) << "towns";
    EXPECT_EQ(layers[9]->GetShapeType(), GIS_SHP_POLYGON) << "circles";
    EXPECT_EQ(layers[10]->GetShapeType(), GIS_SHP_POINT) << "points";
    EXPECT_EQ(layers[3]->GetVisibilityExpression(),
              QStringLiteral("[HIGHWAY] = \"primary\" or [HIGHWAY] = \"road\" or [HIGHWAY] = \"secondary\""));
    EXPECT_EQ(layers[4]->GetVisibilityExpression(), QStringLiteral("[WATERWAY] = \"river\""));
    EXPECT_EQ(layers[1]->labels().visibilityExpression, QStringLiteral("[PLACE] = \"city\" or [PLACE] = \"town\""));
    EXPECT_EQ(layers[1]->labels().GetCount(), 2);
    EXPECT_TRUE(m->GetSendMouseDown());
    EXPECT_TRUE(m->GetSendExtents());
    EXPECT_DOUBLE_EQ(m->GetZoomFactor(), 0.7);
    EXPECT_EQ(m->drawings().size(), 1u);
    // A missing default marker is put where the installation keeps it, and used.
    EXPECT_TRUE(QImage(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/scada/Pictures/mark.png")).width() > 0);
    for (const EventLogRecord& e : log()) EXPECT_FALSE(e.strings.join(' ').contains(QStringLiteral("default marker")));
    // Later runs reuse what was loaded.
    host.stop();
    host.start();
    EXPECT_EQ(shapeLayers(m).size(), 11u);
    EXPECT_EQ(m->drawings().size(), 1u);
}

TEST_F(GisMap, PointsTextsAndCirclesAreAddedOnceAndChanged) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    command(c, QStringLiteral("point;55.75;37.62;fire"));
    command(c, QStringLiteral("point;55.75;37.62;fire"));
    ASSERT_EQ(pointsLayer(m)->GetNumShapes(), 1);
    command(c, QStringLiteral("text;55.75;37.62;Alarm;#00FF00"));
    command(c, QStringLiteral("text;55.75;37.62;Alarm;#00FF00"));
    ASSERT_EQ(labelTexts(m), QStringList{QStringLiteral("Alarm")});
    const GisLabels& labels = pointsLayer(m)->labels();
    ASSERT_EQ(labels.categories().size(), 1u);
    EXPECT_EQ(labels.categories()[0].name, QStringLiteral("FUKKEN CATEGORY"));
    EXPECT_EQ(labels.categories()[0].fontColor, 0x00FF00u);
    command(c, QStringLiteral("text;55.75;37.62;Alarm;#0000FF"));   // another colour: the same label, a new category
    EXPECT_EQ(labels.GetCount(), 1);
    EXPECT_EQ(labels.categories().size(), 2u);
    EXPECT_EQ(labels.labels()[0].category, 1);
    EXPECT_EQ(labels.categories()[1].fontColor, 0xFF0000u);

    // A ring between 9 and 11 km and a disc of 1 km in the same colour share one category.
    command(c, QStringLiteral("circle;55.75;37.62;10;2;#FF0000"));
    command(c, QStringLiteral("circle;55.75;37.62;10;2;#FF0000"));
    command(c, QStringLiteral("circle;55.75;37.62;1;2;255"));
    command(c, QStringLiteral("circle;55.75;37.62;0;2;255"));   // radius 0: nothing
    GisShapefile* circles = circlesLayer(m);
    ASSERT_EQ(circles->GetNumShapes(), 2);
    ASSERT_EQ(circles->categories().size(), 1u);
    EXPECT_EQ(circles->records()[0].category, 0);
    EXPECT_EQ(circles->records()[1].category, 0);
    EXPECT_EQ(circles->categories()[0].style->fillColor, 0x0000FFu);
    EXPECT_EQ(circles->categories()[0].style->fillOpacity, 128);
    // The ring's vertices are the geodesic points of both rings (the map is in degrees here).
    geo::GeoRing ring;
    ASSERT_TRUE(geo::circleRing(55.75, 37.62, 10, 2, &ring));
    const GisShapefile::Record& r = circles->records()[0];
    ASSERT_EQ(r.points.size(), 722u);
    EXPECT_EQ(r.parts, (std::vector<std::int32_t>{0, 361}));
    for (std::size_t i = 0; i < 722; i += 37) {
        EXPECT_NEAR(r.points[i].x(), ring.lon[i], 1e-9) << i;
        EXPECT_NEAR(r.points[i].y(), ring.lat[i], 1e-9) << i;
    }
    EXPECT_EQ(circles->records()[1].points.size(), 361u) << "a disc has no hole";
}

// Objects are kept by their index in the layer; deleting one moves the later
// ones down, and the kept indices must follow, in any order of deletion.
TEST_F(GisMap, DeletionsKeepTheRightObjects) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    for (const char* lon : {"37.1", "37.2", "37.3", "37.4"}) {
        command(c, QStringLiteral("point;55.5;%1;a").arg(QLatin1String(lon)));
        command(c, QStringLiteral("text;55.5;%1;T%1;1").arg(QLatin1String(lon)));
        command(c, QStringLiteral("circle;55.5;%1;5;1;2").arg(QLatin1String(lon)));
    }
    command(c, QStringLiteral("delete;point;55.5;37.1"));   // the point and the text there
    command(c, QStringLiteral("delete;point;55.5;37.3"));
    EXPECT_EQ(pointXs(m), (std::vector<double>{37.2, 37.4}));
    EXPECT_EQ(labelTexts(m), (QStringList{QStringLiteral("T37.2"), QStringLiteral("T37.4")}));
    command(c, QStringLiteral("delete;text;55.5;37.4"));
    EXPECT_EQ(labelTexts(m), QStringList{QStringLiteral("T37.2")});
    command(c, QStringLiteral("delete;point;55.5;37.4"));
    EXPECT_EQ(pointXs(m), std::vector<double>{37.2});
    // A point added after the deletions gets the next index and is deleted as itself.
    command(c, QStringLiteral("point;55.5;37.9;b"));
    command(c, QStringLiteral("delete;point;55.5;37.2"));
    EXPECT_EQ(pointXs(m), std::vector<double>{37.9});

    auto circleCentres = [&] {
        std::vector<double> out;
        for (const GisShapefile::Record& r : circlesLayer(m)->records()) out.push_back(std::round(r.bounds.center().x() * 10) / 10);
        return out;
    };
    command(c, QStringLiteral("delete;circle;55.5;37.2;5;1;2"));
    command(c, QStringLiteral("delete;circle;55.5;37.1;5;1;3"));   // another colour: not this one
    command(c, QStringLiteral("delete;circle;55.5;37.1;5"));       // too short: nothing
    command(c, QStringLiteral("delete;circle;55.5;37.1;5;1;2"));
    command(c, QStringLiteral("delete;circle;55.5;37.4;5;1;2"));
    EXPECT_EQ(circleCentres(), std::vector<double>{37.3});
    // Deleting what is gone changes nothing.
    command(c, QStringLiteral("delete;point;55.5;37.1"));
    command(c, QStringLiteral("delete;circle;55.5;37.1;5;1;2"));
    EXPECT_EQ(pointXs(m), std::vector<double>{37.9});
    EXPECT_EQ(circleCentres(), std::vector<double>{37.3});

    // Clear empties the object layers; the icon categories stay.
    command(c, QStringLiteral("clear"));
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 0);
    EXPECT_EQ(pointsLayer(m)->labels().GetCount(), 0);
    EXPECT_EQ(pointsLayer(m)->labels().GetNumCategories(), 0);
    EXPECT_EQ(circlesLayer(m)->GetNumShapes(), 0);
    EXPECT_EQ(circlesLayer(m)->GetNumCategories(), 0);
    command(c, QStringLiteral("point;55.5;37.1;a"));
    command(c, QStringLiteral("delete;point;55.5;37.1"));
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 0);
}

TEST_F(GisMap, IconsFromTheFolderAreCategoriesOfThePointsLayer) {
    QDir(dir.path()).mkdir(QStringLiteral("icons"));
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(dir.filePath(QStringLiteral("icons/fire.png"))));
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(dir.filePath(QStringLiteral("icons/water.png"))));
    TestHost::Component& c = make();
    put(c, ID_ICONS, Variant(dir.filePath(QStringLiteral("icons"))));
    host.start();
    GisMapCtrl* m = mapOf(c);
    GisShapefile* points = pointsLayer(m);
    ASSERT_EQ(points->GetNumCategories(), 2);
    EXPECT_EQ(points->GetCategoryName(0), QStringLiteral("fire"));
    command(c, QStringLiteral("point;55.75;37.62;fire"));
    EXPECT_EQ(points->records()[0].category, 0);
    command(c, QStringLiteral("point;55.75;37.62;water"));
    EXPECT_EQ(points->GetNumShapes(), 1);
    EXPECT_EQ(points->records()[0].category, 1);
    command(c, QStringLiteral("clear"));
    EXPECT_EQ(points->GetNumCategories(), 2);
}

TEST_F(GisMap, LockMouseModesAndGoto) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_PAN);
    command(c, QStringLiteral("goto;lock"));
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_NONE);
    EXPECT_DOUBLE_EQ(m->GetZoomFactor(), 1.0);
    command(c, QStringLiteral("mouse;zoomin"));
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_NONE) << "kept while locked";
    const QRectF view = m->view();
    command(c, QStringLiteral("goto;55.9;37.2;55.6;37.8"));
    command(c, QStringLiteral("goto;start"));
    EXPECT_EQ(m->view(), view) << "no moves while locked";
    command(c, QStringLiteral("goto;unlock"));
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_ZOOMIN);
    EXPECT_DOUBLE_EQ(m->GetZoomFactor(), 0.7);
    command(c, QStringLiteral("mouse;sideways"));
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_ZOOMIN);
    command(c, QStringLiteral("mouse;select"));
    command(c, QStringLiteral("goto;lock"));
    EXPECT_EQ(m->GetCursorMode(), GIS_CM_SELECT) << "select stays under the lock";
    command(c, QStringLiteral("goto;unlock"));
    // North-west and south-east corners: the view covers them.
    command(c, QStringLiteral("goto;55.9;37.2;55.6;37.8"));
    const QRectF v = m->view();
    EXPECT_LE(v.left(), 37.2 + 1e-9);
    EXPECT_GE(v.right(), 37.8 - 1e-9);
    EXPECT_LE(v.top(), 55.6 + 1e-9);
    EXPECT_GE(v.bottom(), 55.9 - 1e-9);
}

TEST_F(GisMap, LevelOfDetailFollowsTheScaleAndZoomingOutSnapsBack) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    command(c, QStringLiteral("goto;start"));
    const QRectF full = m->view();
    GisShapefile* roads = shapeLayers(m)[3];
    ASSERT_FALSE(roads->GetVisibilityExpression().isEmpty());
    // Zoomed in to a fifth: everything shown.
    m->setView(QRectF(full.center() - QPointF(full.width() / 10, full.height() / 10), full.size() / 5));
    EXPECT_TRUE(roads->GetVisibilityExpression().isEmpty());
    EXPECT_TRUE(shapeLayers(m)[1]->labels().visibilityExpression.isEmpty());
    // Back out to half: the coarse expressions again.
    m->setView(QRectF(full.center() - QPointF(full.width() / 4, full.height() / 4), full.size() / 2));
    EXPECT_FALSE(roads->GetVisibilityExpression().isEmpty());
    // Beyond the full view: back to it.
    m->setView(QRectF(full.center() - full.width() * QPointF(2, 2), full.size() * 4));
    EXPECT_NEAR(m->view().width(), full.width(), full.width() * 1e-6);
}

TEST_F(GisMap, SnapshotsGoToTheFolderOrTheCurrentOneNamedByTheUtcTime) {
    TestHost::Component& c = make();
    host.start();
    command(c, QStringLiteral("snapshot;%1;view1").arg(dir.path()));
    QImage shot(dir.filePath(QStringLiteral("view1.png")));
    EXPECT_FALSE(shot.isNull());
    // No name: the UTC date and time; a folder that does not exist: the current folder.
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(dir.path())));
    setSteppedSystemTime(1735689600.0 + 3723);   // 2025-01-01 01:02:03 UTC
    command(c, QStringLiteral("snapshot;/no/such/folder"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("20250101_010203_map.png"))));
    // A name with folders in it is refused.
    command(c, QStringLiteral("snapshot;%1;../escape").arg(dir.path()));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath(QStringLiteral("../escape.png"))));
    EXPECT_FALSE(log().empty());
}

TEST_F(GisMap, RightClicksToggleTheCoordinateLabel) {
    TestHost::Component& c = make();
    GisMapCtrl* m = mapOf(c);
    // Before the layers are loaded (the map told to report clicks): nothing but a log line.
    m->SetSendMouseDown(true);
    SendMessage(m->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(320, 240));
    SendMessage(m->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(320, 240));
    EXPECT_EQ(log().size(), 1u);
    host.start();
    command(c, QStringLiteral("goto;start"));
    double x = 0, y = 0;
    m->PixelToProj(320, 240, &x, &y);
    SendMessage(m->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(320, 240));
    SendMessage(m->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(320, 240));
    const GisLabels& labels = *m->drawings().at(0).labels;
    ASSERT_EQ(labels.GetCount(), 1);
    EXPECT_EQ(labels.labels()[0].text, QString::asprintf("%f\n%f", y, x));
    SendMessage(m->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    SendMessage(m->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(labels.GetCount(), 0);
}

TEST_F(GisMap, CommandsOnlyAsTextRecordsOnContactOneWhileRunning) {
    TestHost::Component& design = make(false);
    TestHost::Component& c = make();
    command(design, QStringLiteral("point;55.75;37.62;a"));
    command(c, QStringLiteral("point;55.75;37.62;a"));   // not running
    host.start();
    GisMapCtrl* m = mapOf(c);
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 0);
    command(c, QStringLiteral("point;55.75;37.62;a"), 2);
    host.sendText(c, 1, QStringLiteral("point;55.75;37.62;a"));
    QString text = QStringLiteral("point;55.75;37.62;a");
    ValueRecord other = ValueRecord::text(&text);
    other.type = 5;
    host.sendRecord(c, 1, &other);
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 0);
    command(c, QStringLiteral("point;55.75;37.62;a"));
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 1);
}

TEST_F(GisMap, BadInputLeavesTheMapUsable) {
    TestHost::Component& c = make();
    put(c, ID_RAILROADS, Variant(dir.filePath(QStringLiteral("missing.shp"))));
    put(c, ID_DST, Variant(QStringLiteral("+proj=nonsense +ellps=WGS84")));
    EXPECT_EQ(host.get(c, ID_DST).toString(), QStringLiteral("+proj=nonsense +ellps=WGS84"));
    put(c, ID_DST, Variant(QString()));   // an empty text is ignored
    EXPECT_EQ(host.get(c, ID_DST).toString(), QStringLiteral("+proj=nonsense +ellps=WGS84"));
    host.start();
    GisMapCtrl* m = mapOf(c);
    EXPECT_EQ(shapeLayers(m).size(), 11u) << "a missing file leaves its layer empty";
    EXPECT_EQ(shapeLayers(m)[2]->GetNumShapes(), 0);
    EXPECT_EQ(shapeLayers(m)[1]->GetNumShapes(), 2) << "and the others load";
    ASSERT_FALSE(log().empty()) << "the projection is named in the log";
    clearEventLog();
    command(c, QStringLiteral("point;55.75;37.62;a"));
    command(c, QStringLiteral("circle;55.75;37.62;10;2;255"));
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 0);
    EXPECT_EQ(circlesLayer(m)->GetNumShapes(), 0);
    EXPECT_EQ(log().size(), 2u);
    // A sound map projection set while running: both handles again, and commands work.
    put(c, ID_DST, Variant(QStringLiteral("+proj=merc +ellps=WGS84 +datum=WGS84 +units=m +no_defs")));
    command(c, QStringLiteral("point;55.75;37.62;a"));
    ASSERT_EQ(pointsLayer(m)->GetNumShapes(), 1);
    EXPECT_NEAR(pointsLayer(m)->records()[0].points[0].x(), 37.62 * 6378137.0 * M_PI / 180, 1e-3);
    // Numbers that are no numbers, and latitudes off the earth.
    for (const char* bad : {"point;abc;37;a", "circle;95;37;10;2;1", "circle;55;37;1e400;1;1", "text;55.75;37.62;;#FF0000",
                            "goto;x;y;z;w", "delete;circle;a;b;c;d;e"})
        command(c, QString::fromLatin1(bad));
    EXPECT_EQ(pointsLayer(m)->GetNumShapes(), 1);
    EXPECT_EQ(circlesLayer(m)->GetNumShapes(), 0);
    EXPECT_EQ(pointsLayer(m)->labels().GetCount(), 0);
}

// What the commands add is drawn: the ring in its category's colour with its
// hole, the point and the label. With KUV_SCREENSHOT_DIR set the picture is kept.
TEST_F(GisMap, ObjectsAreDrawnOnTheMap) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    command(c, QStringLiteral("goto;55.95;37.1;55.45;38.1"));
    command(c, QStringLiteral("circle;55.7;37.6;10;4;#FF0000"));
    command(c, QStringLiteral("circle;55.8;37.3;3;6;#0000FF"));   // radius not above the width: a disc
    command(c, QStringLiteral("point;55.7;37.6;none"));
    command(c, QStringLiteral("text;55.62;37.6;Alarm;#008000"));
    const QImage img = m->render(640, 480).convertToFormat(QImage::Format_ARGB32);
    if (const char* dir = std::getenv("KUV_SCREENSHOT_DIR"); dir && *dir)
        img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/gis_objects.png"));
    double px = 0, py = 0;
    // On the ring (10 km east of the centre) red shows through; in its hole (3 km) it does not.
    m->ProjToPixel(37.6 + 10.0 / (111.32 * std::cos(55.7 * M_PI / 180)), 55.7, &px, &py);
    const QColor onRing = img.pixelColor(int(px), int(py));
    EXPECT_GT(onRing.red(), onRing.blue() + 60) << onRing.name().toStdString();
    m->ProjToPixel(37.6 + 3.0 / (111.32 * std::cos(55.7 * M_PI / 180)), 55.7, &px, &py);
    const QColor inHole = img.pixelColor(int(px), int(py));
    EXPECT_LT(std::abs(inHole.red() - inHole.blue()), 40) << inHole.name().toStdString();
    m->ProjToPixel(37.3, 55.8, &px, &py);
    const QColor disc = img.pixelColor(int(px), int(py));
    EXPECT_GT(disc.blue(), disc.red() + 60) << disc.name().toStdString();
}

// The map opens on the extent of all its layers: the fixture's features span
// 37.0..38.2 east and 55.5..56.0 north (roads and rivers), while the first
// layer with shapes (cities) covers only 37.5..37.7 by 55.7..55.8. The level of
// detail follows the scale of that opening view: zoomed in to a fifth of it
// every road is shown and the view stays where it was put.
class RightNumbers : public GisMap {};

TEST_F(RightNumbers, GisMapOpensOnTheExtentOfAllLayers) {
    TestHost::Component& c = make();
    host.start();
    GisMapCtrl* m = mapOf(c);
    ASSERT_NE(m, nullptr);
    const QRectF all(QPointF(37.0, 55.5), QPointF(38.2, 56.0));
    QRect client;
    GetClientRect(m->hwnd(), &client);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const QPointF& p : {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight()}) {
        double px = 0, py = 0;
        m->ProjToPixel(p.x(), p.y(), &px, &py);
        EXPECT_GE(px, -0.5) << p.x() << " " << p.y();
        EXPECT_LE(px, client.width() + 0.5) << p.x() << " " << p.y();
        EXPECT_GE(py, -0.5) << p.x() << " " << p.y();
        EXPECT_LE(py, client.height() + 0.5) << p.x() << " " << p.y();
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
    }
    // Fitted, not merely inside: the extent fills the window across or down.
    EXPECT_TRUE(right - left > 0.9 * client.width() || bottom - top > 0.9 * client.height())
        << left << ".." << right << " x " << top << ".." << bottom;

    GisShapefile* roads = shapeLayers(m)[3];
    ASSERT_FALSE(roads->GetVisibilityExpression().isEmpty()) << "coarse when opened";
    const QRectF opened = m->view();
    const QRectF fifth(opened.center() - QPointF(opened.width() / 10, opened.height() / 10), opened.size() / 5);
    m->setView(fifth);
    EXPECT_TRUE(roads->GetVisibilityExpression().isEmpty()) << "detailed at a fifth of the opening scale";
    EXPECT_NEAR(m->view().width(), fifth.width(), fifth.width() * 1e-6) << "no snap back";
}
