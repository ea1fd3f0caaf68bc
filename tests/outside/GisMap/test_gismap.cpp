// The GIS map stand-in: shape files written here with shapelib, attribute
// expressions, categories, labels, drawing, pixel <-> map, the wheel, events,
// snapshots and the call journals.
#include <GisMap.h>

#include <kuv/commctrl.h>
#include <kuv/events.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <shapefil.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::gis;

namespace {

// Drives the GIS map control and its helper objects mostly through their dispatch interface, as a
// host would, and checks property values, returned indices, rendered pixels and events. Shape
// files are written to a temporary directory with shapelib, opened as layer objects, and added to
// a control in a 400 x 300 window. The fixture builds directory, window and control anew for each
// test and clears the object journal last. A failed dispatch shows as a result other than S_OK,
// while a refused operation shows as false, -1 or an error text, so the tests check the two
// separately. Where dispatch is not enough, they reach the C++ objects directly.
struct Feature {
    std::vector<double> x, y;
    std::vector<int> parts;          // empty: one part
    std::vector<const char*> values; // one per field
};

// Writes a shape file with text fields.
QString writeShapes(const QString& dir, const char* name, int type, const std::vector<const char*>& fields,
                    const std::vector<Feature>& features) {
    // The base path has no extension: shapelib adds .shp and .shx for the geometry and .dbf for
    // the attributes, so the files share one name and are found together.
    const QString base = dir + u'/' + QLatin1String(name);
    const QByteArray b = QFile::encodeName(base);
    SHPHandle shp = SHPCreate(b.constData(), type);
    DBFHandle dbf = DBFCreate(b.constData());
    EXPECT_TRUE(shp && dbf);
    // Fields are numbered in the order they are added, and a feature's values are written by that
    // number, so both lists must run in the same order. The width of 32 counts bytes, not letters.
    for (const char* f : fields) DBFAddField(dbf, f, FTString, 32, 0);
    for (const Feature& f : features) {
        // A shape always needs at least one part start, so an empty list becomes the single part
        // {0}.
        std::vector<int> parts = f.parts.empty() ? std::vector<int>{0} : f.parts;
        // Only the length of x is passed, so x and y must hold the same number of points. The null
        // arguments leave out the part types and the Z and M values.
        SHPObject* o = SHPCreateObject(type, -1, int(parts.size()), parts.data(), nullptr, int(f.x.size()), f.x.data(),
                                       f.y.data(), nullptr, nullptr);
        // An index of -1 appends the shape. The returned record number is reused as the attribute
        // row, which keeps geometry and attributes paired.
        const int i = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (std::size_t v = 0; v < f.values.size(); ++v) DBFWriteStringAttribute(dbf, i, int(v), f.values[v]);
    }
    // Closing completes the headers and flushes both files, so it has to happen before a test
    // opens the returned path.
    SHPClose(shp);
    DBFClose(dbf);
    return base + QStringLiteral(".shp");
}

// Creates an object by its program identifier, which works once SetUp has registered the classes.
// EXPECT is used here and in the helpers below because ASSERT cannot be used in a function that
// returns a value.
ComPtr<IDispatch> create(const char16_t* progId) {
    ComPtr<IDispatch> d;
    EXPECT_EQ(CoCreateInstance(QString::fromUtf16(progId), &d), S_OK);
    return d;
}

// For calls without arguments this plain overload is preferred to the template below. S_OK means
// only that the dispatch went through; whether the operation succeeded is in the returned Variant.
// On failure the identifier is printed, since the line reported is the helper's and not the
// caller's.
Variant call(IDispatch* d, DISPID id) {
    Variant r;
    EXPECT_EQ(callMethod(d, id, &r), S_OK) << id;
    return r;
}
template <class... A>
Variant call(IDispatch* d, DISPID id, A&&... a) {
    Variant r;
    EXPECT_EQ(callMethod(d, id, &r, std::forward<A>(a)...), S_OK) << id;
    return r;
}
// Extra arguments are the indices of an indexed property, such as shape number and field name for
// a field value.
template <class... A>
Variant get(IDispatch* d, DISPID id, A&&... index) {
    Variant r;
    EXPECT_EQ(getProperty(d, id, &r, std::forward<A>(index)...), S_OK) << id;
    return r;
}
// The value comes last, after any indices: a category's font colour takes the category index and
// then the colour. Refusals are tested with putProperty directly, because this helper demands
// S_OK.
template <class... A>
void put(IDispatch* d, DISPID id, A&&... indexAndValue) {
    EXPECT_EQ(putProperty(d, id, std::forward<A>(indexAndValue)...), S_OK) << id;
}
// Holds the object in a ComPtr so that it can be used after the Variant, often a temporary, is
// gone. A Variant without an object gives a null pointer, which callers can test.
ComPtr<IDispatch> obj(const Variant& v) { return ComPtr<IDispatch>(v.dispatch()); }

// Each of these three expressions selects some shapes of its test file and leaves out others, so a
// filter that passes everything or nothing is noticed.
const char* const kPlaces = "[PLACE] = \"city\" or [PLACE] = \"town\"";
const char* const kRoads = "[HIGHWAY] = \"primary\" or [HIGHWAY] = \"road\" or [HIGHWAY] = \"secondary\"";
const char* const kRivers = "[WATERWAY] = \"river\"";

// Keeps the control's events in order of arrival and can run a callback that acts on the control
// from inside an event.
struct Sink : IEventSink {
    struct Ev {
        DISPID id;
        std::vector<Variant> args;
    };
    std::vector<Ev> events;
    std::function<void(DISPID)> onEvent;
    void OnEvent(std::int32_t, DISPID id, DispParams& p) override {
        // The arguments are copied because they are read long after the call that delivered them
        // has returned.
        events.push_back({id, std::vector<Variant>(p.args, p.args + p.count)});
        // The callback runs after the event is stored, so an event it causes lands behind its
        // cause. Such nested calls can make the vector grow, so no reference into it may be held
        // across this line.
        if (onEvent) onEvent(id);
    }
};

class GisMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any object or control is created by identifier. It runs again before
        // every test in the same process, so repeating it has to be harmless.
        registerGisClasses();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(window.create(0, QRect(0, 0, 400, 300), WS_VISIBLE));
        ASSERT_EQ(CreateControl(QString::fromUtf16(GIS_MAP_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 300),
                                window.hwnd(), 1001, &sink, &control), S_OK);
        // The C++ object behind the control's window, needed for rendering, the view rectangle,
        // coordinate conversion and the journal. The pointer is borrowed and must not be used
        // after the control is released in TearDown.
        map = GisMapCtrl::fromWindow(control->hwnd());
        ASSERT_NE(map, nullptr);
        // The object journal is shared by all objects and outlives a test. Clearing it here makes
        // a test's first entry its own first call, on which the journal test relies.
        clearObjectJournal();
    }
    void TearDown() override {
        // The control is a child of the window, so it is released first, while its parent still
        // exists.
        control.reset();
        window.destroy();
    }
    // Towns: three points with names and places.
    QString towns() {
        // Indices are fixed by order: Alpha 0, Beta 1, Гамма 2. The extent is x 10 to 30 and y 10
        // to 20. The non-Latin name shows that attribute text is decoded, and the village is the
        // one place that the places expression leaves out.
        return writeShapes(dir.path(), "towns", SHPT_POINT, {"NAME", "PLACE"},
                           {{{10}, {10}, {}, {"Alpha", "city"}}, {{20}, {20}, {}, {"Beta", "village"}},
                            {{30}, {15}, {}, {"Гамма", "town"}}});
    }
    // A lake with an island: outer 0..100, hole 40..60.
    QString lakes() {
        // Both rings repeat their first point to close. The outer one runs clockwise over points 0
        // to 4 and the hole runs counter-clockwise from point 5, hence the part starts 0 and 5.
        return writeShapes(dir.path(), "lakes", SHPT_POLYGON, {"NAME"},
                           {{{0, 0, 100, 100, 0, 40, 60, 60, 40, 40}, {0, 100, 100, 0, 0, 40, 40, 60, 60, 40}, {0, 5}, {"Lake"}}});
    }
    // Two level lines, one at y 80 that the roads expression shows and one at y 20 that it hides,
    // so a pixel test can tell them apart.
    QString roads() {
        return writeShapes(dir.path(), "roads", SHPT_ARC, {"NAME", "HIGHWAY"},
                           {{{0, 100}, {80, 80}, {}, {"M1", "primary"}}, {{0, 100}, {20, 20}, {}, {"lane", "track"}}});
    }
    // The first line is a river and the second a stream, which the rivers expression must leave
    // out.
    QString rivers() {
        return writeShapes(dir.path(), "rivers", SHPT_ARC, {"NAME", "WATERWAY"},
                           {{{0, 50, 100}, {50, 55, 50}, {}, {"Volga", "river"}}, {{0, 100}, {30, 30}, {}, {"ditch", "stream"}}});
    }
    // A failed open is reported with the layer's own error text, which says more than the bare
    // false.
    ComPtr<IDispatch> open(const QString& path) {
        ComPtr<IDispatch> sf = create(GIS_SHAPEFILE_PROGID);
        EXPECT_TRUE(call(sf.get(), GIS_SF_OPEN, path).toBool()) << get(sf.get(), GIS_SF_LASTERROR).toString().toStdString();
        return sf;
    }
    // Bounds go in as the minimum x, y, z and then the maximum x, y, z; z is unused and stays 0.
    ComPtr<IDispatch> extents(double x0, double y0, double x1, double y1) {
        ComPtr<IDispatch> e = create(GIS_EXTENTS_PROGID);
        call(e.get(), GIS_EXT_SETBOUNDS, x0, y0, 0.0, x1, y1, 0.0);
        return e;
    }
    // Looks up the pixel at a map position, rounded to the nearest. It converts with the control's
    // current view, so the image must have been rendered with that same view.
    QColor at(const QImage& img, double x, double y) {
        double px = 0, py = 0;
        map->ProjToPixel(x, y, &px, &py);
        return img.pixelColor(int(std::lround(px)), int(std::lround(py)));
    }

    // Members are destroyed in reverse order: the directory goes last, after the window, and the
    // sink is declared before the control so that it outlives it.
    QTemporaryDir dir;
    Window window;
    Sink sink;
    ComPtr<Control> control;
    GisMapCtrl* map = nullptr;
};

} // namespace

TEST_F(GisMapTest, ShapeFilesOpenWithTheirAttributes) {
    ComPtr<IDispatch> t = open(towns());
    EXPECT_EQ(get(t.get(), GIS_SF_NUMSHAPES).toInt(), 3);
    EXPECT_EQ(get(t.get(), GIS_SF_SHAPETYPE).toInt(), GIS_SHP_POINT);
    EXPECT_EQ(get(t.get(), GIS_SF_NUMFIELDS).toInt(), 2);
    // The field was created as NAME and is asked for as name: field names are matched without
    // regard to case.
    EXPECT_EQ(get(t.get(), GIS_SF_FIELDVALUE, std::int32_t(2), QStringLiteral("name")).toString(), QStringLiteral("Гамма"));
    ComPtr<IDispatch> e = obj(get(t.get(), GIS_SF_EXTENTS));
    EXPECT_EQ(get(e.get(), GIS_EXT_XMIN).toDouble(), 10);
    EXPECT_EQ(get(e.get(), GIS_EXT_YMAX).toDouble(), 20);

    ComPtr<IDispatch> lake = open(lakes());
    ComPtr<IDispatch> shape = obj(get(lake.get(), GIS_SF_SHAPE, std::int32_t(0)));
    EXPECT_EQ(get(shape.get(), GIS_SHAPE_NUMPARTS).toInt(), 2);
    // The second part starts at point 5, right after the five points of the closed outer ring.
    EXPECT_EQ(get(shape.get(), GIS_SHAPE_PART, std::int32_t(1)).toInt(), 5);

    // Missing, foreign and broken files leave the layer empty with a reason.
    QFile junk(dir.path() + QStringLiteral("/junk.shp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A main file header is 100 bytes, so this file has the right length for one but the wrong
    // content. It must be turned down by what it says, not for being short.
    junk.write(QByteArray(100, '\x7f'));
    junk.close();
    const QString cut = dir.path() + QStringLiteral("/cut");
    // Copies the files that opening the towns wrote at the start of this test.
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/towns.shp"), cut + QStringLiteral(".shp")));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/towns.shx"), cut + QStringLiteral(".shx")));
    // The header takes 100 bytes and a point record 28, 8 of header and 20 of content. At 120
    // bytes even the first record is incomplete, while the untouched index file still lists three.
    QFile::resize(cut + QStringLiteral(".shp"), 120);
    for (const QString& bad : {dir.path() + QStringLiteral("/none.shp"), junk.fileName(), QString()}) {
        ComPtr<IDispatch> sf = create(GIS_SHAPEFILE_PROGID);
        EXPECT_FALSE(call(sf.get(), GIS_SF_OPEN, bad).toBool()) << bad.toStdString();
        EXPECT_FALSE(get(sf.get(), GIS_SF_LASTERROR).toString().isEmpty());
        EXPECT_EQ(get(sf.get(), GIS_SF_NUMSHAPES).toInt(), 0);
    }
    // A cut file opens without reading past its end: shapes beyond it are empty.
    ComPtr<IDispatch> sf = create(GIS_SHAPEFILE_PROGID);
    // Refusing the file is as acceptable as opening it. If it opens, no record may claim more than
    // the single point a point shape has.
    if (call(sf.get(), GIS_SF_OPEN, cut + QStringLiteral(".shp")).toBool()) {
        auto* s = dynamic_cast<GisShapefile*>(sf.get());
        ASSERT_NE(s, nullptr);
        for (const auto& r : s->records()) EXPECT_LE(r.points.size(), 1u);
    }
}

TEST_F(GisMapTest, TheMapsExpressionsSelectTheirShapes) {
    // One expression with the expected result for each shape, in file order, so the length of the
    // list is also the number of shapes checked.
    struct Case { QString file; const char* expr; std::vector<bool> shown; };
    // The rules covered: an empty expression shows everything and a malformed one nothing; values
    // are compared with case, field names without; an unknown field reads as empty text. For the
    // combined case, Alpha passes both halves, Beta fails on the name, and Гамма fails on both.
    // The files are written again while this table is built, before any of them is opened.
    const Case cases[] = {
        {towns(), kPlaces, {true, false, true}},
        {roads(), kRoads, {true, false}},
        {rivers(), kRivers, {true, false}},
        {towns(), "", {true, true, true}},
        {towns(), "not ([PLACE] = \"city\")", {false, true, true}},
        {towns(), "[place] <> \"town\" and [NAME] = \"Alpha\"", {true, false, false}},
        {towns(), "[PLACE] = \"CITY\"", {false, false, false}},
        {towns(), "[NOFIELD] = \"\"", {true, true, true}},
        {towns(), "[PLACE] = ", {false, false, false}},
        {towns(), "[PLACE] = \"city", {false, false, false}},
        {towns(), "([PLACE] = \"city\"", {false, false, false}},
        {towns(), "[PLACE] \"city\"", {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        ComPtr<IDispatch> sf = open(c.file);
        auto* s = dynamic_cast<GisShapefile*>(sf.get());
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(s->matches(QString::fromUtf8(c.expr), std::int32_t(i)), c.shown[i]) << i;
    }
    // Deep nesting is refused, not followed down the stack.
    ComPtr<IDispatch> sf = open(towns());
    // The brackets balance and the inner test is true for shape 0, whose place is city. The false
    // result therefore comes from the nesting and not from the condition.
    const QString deep = QString(5000, u'(') + QStringLiteral("[PLACE] = \"city\"") + QString(5000, u')');
    EXPECT_FALSE(dynamic_cast<GisShapefile*>(sf.get())->matches(deep, 0));
    // Setting a malformed expression still returns S_OK, as the helper checks; the complaint
    // appears in the layer's last error.
    put(sf.get(), GIS_SF_VISIBILITYEXPRESSION, QStringLiteral("[PLACE] ="));
    EXPECT_FALSE(get(sf.get(), GIS_SF_LASTERROR).toString().isEmpty());
}

TEST_F(GisMapTest, LayersDrawWithTheirStylesCategoriesAndHoles) {
    ComPtr<IDispatch> lake = open(lakes());
    ComPtr<IDispatch> style = obj(get(lake.get(), GIS_SF_STYLE));
    put(style.get(), GIS_STYLE_FILLCOLOR, std::uint32_t(0xDDBFA5));   // RGB(165,191,221)
    // Colours carry red in the lowest byte: 0x7F5500 is red 0, green 85, blue 127.
    put(style.get(), GIS_STYLE_LINECOLOR, std::uint32_t(0x7F5500));
    ComPtr<IDispatch> road = open(roads());
    ComPtr<IDispatch> pattern = create(GIS_LINEPATTERN_PROGID);
    call(pattern.get(), GIS_LP_ADDLINE, std::uint32_t(0), 6.0f, std::int32_t(GIS_LS_SOLID));
    call(pattern.get(), GIS_LP_ADDLINE, std::uint32_t(0xC0C0C0), 2.0f, std::int32_t(GIS_LS_SOLID));
    ComPtr<IDispatch> rstyle = obj(get(road.get(), GIS_SF_STYLE));
    put(rstyle.get(), GIS_STYLE_LINEPATTERN, pattern.get());
    // The pattern is assigned and switched on separately.
    put(rstyle.get(), GIS_STYLE_USELINEPATTERN, true);
    put(road.get(), GIS_SF_VISIBILITYEXPRESSION, QString::fromLatin1(kRoads));

    // Points in memory: a default square and a category drawn as a picture.
    ComPtr<IDispatch> pts = create(GIS_SHAPEFILE_PROGID);
    ASSERT_TRUE(call(pts.get(), GIS_SF_CREATENEW, std::int32_t(GIS_SHP_POINT)).toBool());
    ComPtr<IDispatch> pstyle = obj(get(pts.get(), GIS_SF_STYLE));
    put(pstyle.get(), GIS_STYLE_FILLCOLOR, std::uint32_t(0x00FF00));
    put(pstyle.get(), GIS_STYLE_POINTSIZE, 10.0f);
    QImage red(9, 9, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(dir.path() + QStringLiteral("/fire.png")));
    ComPtr<IDispatch> fire = create(GIS_IMAGE_PROGID);
    ASSERT_TRUE(call(fire.get(), GIS_IMAGE_OPEN, dir.path() + QStringLiteral("/fire.png")).toBool());
    EXPECT_EQ(get(fire.get(), GIS_IMAGE_WIDTH).toInt(), 9);
    const std::int32_t cat = call(pts.get(), GIS_SF_ADDCATEGORY, QStringLiteral("fire")).toInt();
    EXPECT_EQ(cat, 0);
    ComPtr<IDispatch> cstyle = obj(get(pts.get(), GIS_SF_CATEGORYSTYLE, cat));
    put(cstyle.get(), GIS_STYLE_POINTTYPE, std::int32_t(GIS_PT_PICTURE));
    put(cstyle.get(), GIS_STYLE_PICTURE, fire.get());
    // Builds a one-point shape, adds it to the layer and returns its index there. The inner check
    // expects 0, the index of the shape's first point.
    auto point = [&](double x, double y) {
        ComPtr<IDispatch> s = create(GIS_SHAPE_PROGID);
        EXPECT_TRUE(call(s.get(), GIS_SHAPE_CREATE, std::int32_t(GIS_SHP_POINT)).toBool());
        EXPECT_EQ(call(s.get(), GIS_SHAPE_ADDPOINT, x, y).toInt(), 0);
        return call(pts.get(), GIS_SF_ADDSHAPE, s.get()).toInt();
    };
    EXPECT_EQ(point(20, 90), 0);
    EXPECT_EQ(point(80, 90), 1);
    // A category set by name must exist. The unknown name is refused and shape 0 keeps -1, meaning
    // no category, as the next check shows.
    EXPECT_TRUE(call(pts.get(), GIS_SF_SETSHAPECATEGORYNAME, std::int32_t(1), QStringLiteral("fire")).toBool());
    EXPECT_FALSE(call(pts.get(), GIS_SF_SETSHAPECATEGORYNAME, std::int32_t(0), QStringLiteral("water")).toBool());
    EXPECT_EQ(get(pts.get(), GIS_SF_SHAPECATEGORY, std::int32_t(0)).toInt(), -1);
    EXPECT_EQ(call(pts.get(), GIS_SF_CATEGORYINDEX, QStringLiteral("water")).toInt(), -1);

    put(control.get(), GIS_MAP_BACKCOLOR, std::uint32_t(0xFFFFFF));
    // Layers get handles 0, 1 and 2 and are drawn in that order, so roads and points cover the
    // lake. Adding the same object twice returns its existing handle and leaves the count at 3.
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, lake.get(), true).toInt(), 0);
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, road.get(), true).toInt(), 1);
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, pts.get(), true).toInt(), 2);
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, pts.get(), true).toInt(), 2);   // once only
    EXPECT_EQ(get(control.get(), GIS_MAP_NUMLAYERS).toInt(), 3);
    // 120 units in 300 pixels of height is 0.4 units a pixel, so the width becomes 160 units, from
    // -30 to 130. Map point (20, 30) then falls on pixel (125, 200).
    put(control.get(), GIS_MAP_EXTENTS, extents(-10, -10, 110, 110).get());

    const QImage img = map->render();
    EXPECT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(at(img, 20, 30), QColor(165, 191, 221));       // the lake
    EXPECT_EQ(at(img, 50, 50), QColor(255, 255, 255));       // the island
    EXPECT_EQ(at(img, 50, 80), QColor(192, 192, 192));       // the primary road's inner line
    EXPECT_EQ(at(img, 50, 20), QColor(165, 191, 221));       // the track is hidden by the expression
    EXPECT_EQ(at(img, 20, 90), QColor(0, 255, 0));           // the default symbol
    EXPECT_EQ(at(img, 80, 90), QColor(255, 0, 0));           // the category's picture
    // Hidden layers are not drawn.
    put(control.get(), GIS_MAP_LAYERVISIBLE, std::int32_t(0), false);
    // With the lake hidden, the same place shows the background colour.
    EXPECT_EQ(at(map->render(), 20, 30), QColor(255, 255, 255));
}

TEST_F(GisMapTest, LabelsKeepTheirIndicesAndFollowTheirShapes) {
    ComPtr<IDispatch> t = open(towns());
    ComPtr<IDispatch> labels = obj(get(t.get(), GIS_SF_LABELS));
    // Makes one label per shape from the name field and returns how many were made. Labels take
    // the shapes' indices, so label 2 belongs to shape 2.
    EXPECT_EQ(call(labels.get(), GIS_LB_GENERATE, QStringLiteral("[NAME]"), std::int32_t(0), true).toInt(), 3);
    EXPECT_EQ(get(labels.get(), GIS_LB_TEXT, std::int32_t(2)).toString(), QStringLiteral("Гамма"));
    EXPECT_EQ(get(labels.get(), GIS_LB_X, std::int32_t(1)).toDouble(), 20);
    // Deleting shape 0 takes its label; the others move down with their shapes.
    EXPECT_TRUE(call(t.get(), GIS_SF_DELETESHAPE, std::int32_t(0)).toBool());
    EXPECT_EQ(get(labels.get(), GIS_LB_COUNT).toInt(), 2);
    EXPECT_EQ(get(labels.get(), GIS_LB_TEXT, std::int32_t(0)).toString(), QStringLiteral("Beta"));
    auto* lb = dynamic_cast<GisLabels*>(labels.get());
    // A label stores the index of its shape, which has to be renumbered too: Beta's shape was 1
    // and is 0 once Alpha is deleted.
    EXPECT_EQ(lb->labels()[0].shape, 0);
    EXPECT_FALSE(call(t.get(), GIS_SF_DELETESHAPE, std::int32_t(7)).toBool());

    // Free labels with categories: adding, changing, removing.
    ComPtr<IDispatch> pts = create(GIS_SHAPEFILE_PROGID);
    call(pts.get(), GIS_SF_CREATENEW, std::int32_t(GIS_SHP_POINT));
    ComPtr<IDispatch> l = obj(get(pts.get(), GIS_SF_LABELS));
    const std::int32_t c0 = call(l.get(), GIS_LB_ADDCATEGORY, QStringLiteral("FUKKEN CATEGORY")).toInt();
    put(l.get(), GIS_LB_CATEGORYFONTCOLOR, c0, std::uint32_t(0x00FF00));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(l.get(), GIS_LB_ADDLABEL, QStringLiteral("t%1").arg(i), double(i), 1.0, 0.0, c0).toInt(), i);
    // Removing label 0 moves t1 to index 0 and leaves two labels, so index 2 is now one past the
    // end and is refused below.
    EXPECT_TRUE(call(l.get(), GIS_LB_REMOVELABEL, std::int32_t(0)).toBool());
    EXPECT_EQ(get(l.get(), GIS_LB_TEXT, std::int32_t(0)).toString(), QStringLiteral("t1"));
    EXPECT_FALSE(call(l.get(), GIS_LB_REMOVELABEL, std::int32_t(2)).toBool());
    // A position that is not a number is refused with -1 instead of an index.
    EXPECT_EQ(call(l.get(), GIS_LB_ADDLABEL, QStringLiteral("x"), double(NAN), 1.0, 0.0, c0).toInt(), -1);
    EXPECT_EQ(get(l.get(), GIS_LB_CATEGORYFONTCOLOR, c0).toInt(), 0x00FF00);
    // Labels outlive their categories and fall back to -1, no category.
    call(l.get(), GIS_LB_CLEARCATEGORIES);
    EXPECT_EQ(get(l.get(), GIS_LB_CATEGORY, std::int32_t(0)).toInt(), -1);

    // A label is drawn in its category's colour at its place, offset as asked.
    call(l.get(), GIS_LB_CLEAR);
    const std::int32_t c1 = call(l.get(), GIS_LB_ADDCATEGORY, QStringLiteral("red")).toInt();
    put(l.get(), GIS_LB_CATEGORYFONTCOLOR, c1, std::uint32_t(0x0000FF));
    put(l.get(), GIS_LB_FONTSIZE, std::int32_t(20));
    // A positive offset moves the text down the screen by that many pixels, independent of the map
    // scale.
    put(l.get(), GIS_LB_OFFSETY, 40.0);
    call(l.get(), GIS_LB_ADDLABEL, QStringLiteral("MMMM"), 50.0, 50.0, 0.0, c1);
    call(control.get(), GIS_MAP_ADDLAYER, t.get(), true);
    call(control.get(), GIS_MAP_ADDLAYER, pts.get(), true);
    // 100 units in 300 pixels of height puts map point (50, 50) at pixel (200, 150), so the offset
    // text is expected around row 190.
    put(control.get(), GIS_MAP_EXTENTS, extents(0, 0, 100, 100).get());
    const QImage img = map->render();
    double px = 0, py = 0;
    map->ProjToPixel(50, 50, &px, &py);
    int red = 0, redAbove = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = int(px) - 40; x < int(px) + 40; ++x) {
            const QColor c = img.pixelColor(x, y);
            // Strongly red pixels within 20 rows of the shifted position count as hits. Those in
            // any other row, above or below, count as strays, so text drawn without the offset
            // fails the test.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) (std::abs(y - (py + 40)) < 20 ? red : redAbove)++;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(redAbove, 0);
}

TEST_F(GisMapTest, PixelsAndMapUnitsScaleAndFullExtent) {
    ComPtr<IDispatch> lake = open(lakes());
    ComPtr<IDispatch> t = open(towns());
    call(control.get(), GIS_MAP_ADDLAYER, t.get(), true);
    call(control.get(), GIS_MAP_ADDLAYER, lake.get(), true);
    // The towns lie inside the lake, so the full extent of both layers is the lake's 0 to 100 in
    // each direction, although the towns were added first.
    call(control.get(), GIS_MAP_ZOOMTOMAXEXTENTS);
    // 100 x 100 units in 400 x 300 pixels: 1/3 unit a pixel, the width widened to keep pixels square.
    ComPtr<IDispatch> e = obj(get(control.get(), GIS_MAP_EXTENTS));
    EXPECT_DOUBLE_EQ(get(e.get(), GIS_EXT_YMIN).toDouble(), 0);
    EXPECT_DOUBLE_EQ(get(e.get(), GIS_EXT_YMAX).toDouble(), 100);
    // Half the window is 200 pixels, or 200/3 units, to the left of the centre at 50, which gives
    // about -16.67.
    EXPECT_NEAR(get(e.get(), GIS_EXT_XMIN).toDouble(), 50 - 200.0 / 3, 1e-9);
    const double full = get(control.get(), GIS_MAP_CURRENTSCALE).toDouble();
    // Units count as metres and the screen as 96 dots per inch of 0.0254 m: 1/3 m a pixel gives a
    // scale of about 1:1260.
    EXPECT_NEAR(full, 100.0 / 300 * 96 / 0.0254, 1e-6);
    double x = 0, y = 0, px = 0, py = 0;
    // The results come back through the two pointers, so no return value is asked for.
    ASSERT_EQ(callMethod(control.get(), GIS_MAP_PIXELTOPROJ, nullptr, 200.0, 150.0, &x, &y), S_OK);
    EXPECT_NEAR(x, 50, 1e-9);
    EXPECT_NEAR(y, 50, 1e-9);
    ASSERT_EQ(callMethod(control.get(), GIS_MAP_PIXELTOPROJ, nullptr, 0.0, 0.0, &x, &y), S_OK);
    EXPECT_NEAR(y, 100, 1e-9);   // the top row is the north edge
    ASSERT_EQ(callMethod(control.get(), GIS_MAP_PROJTOPIXEL, nullptr, x, y, &px, &py), S_OK);
    EXPECT_NEAR(px, 0, 1e-9);
    EXPECT_NEAR(py, 0, 1e-9);

    // The wheel zooms by the zoom factor about the cursor; 1.0 keeps the view.
    map->PixelToProj(100, 100, &x, &y);
    // 120 is one wheel notch. Forward multiplies the scale by 0.7, and the map point under the
    // cursor must stay where it is.
    map->wheel(QPoint(100, 100), 120);
    EXPECT_NEAR(get(control.get(), GIS_MAP_CURRENTSCALE).toDouble(), full * 0.7, 1e-6);
    double x2 = 0, y2 = 0;
    map->PixelToProj(100, 100, &x2, &y2);
    EXPECT_NEAR(x2, x, 1e-9);
    EXPECT_NEAR(y2, y, 1e-9);
    // Two notches back against one forward must end further out than the full view.
    map->wheel(QPoint(100, 100), -120);
    map->wheel(QPoint(100, 100), -120);
    EXPECT_GT(get(control.get(), GIS_MAP_CURRENTSCALE).toDouble(), full);
    put(control.get(), GIS_MAP_ZOOMFACTOR, 1.0);
    const QRectF before = map->view();
    map->wheel(QPoint(10, 10), 120);
    EXPECT_EQ(map->view(), before);
    // A negative factor and an unknown cursor mode are refused with an error result, and the
    // factor set before stays in force.
    EXPECT_NE(putProperty(control.get(), GIS_MAP_ZOOMFACTOR, -1.0), S_OK);
    EXPECT_NE(putProperty(control.get(), GIS_MAP_CURSORMODE, std::int32_t(9)), S_OK);
    EXPECT_EQ(get(control.get(), GIS_MAP_ZOOMFACTOR).toDouble(), 1.0);
}

TEST_F(GisMapTest, EventsForClicksAndViewChanges) {
    // The layer's ComPtr is a temporary that ends with this statement; from here on the layer
    // lives by the control's reference.
    call(control.get(), GIS_MAP_ADDLAYER, open(lakes()).get(), true);
    sink.events.clear();
    // Off until asked for.
    SendMessage(control->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
    call(control.get(), GIS_MAP_ZOOMTOMAXEXTENTS);
    EXPECT_TRUE(sink.events.empty());
    put(control.get(), GIS_MAP_SENDMOUSEDOWN, true);
    put(control.get(), GIS_MAP_SENDEXTENTS, true);
    // No cursor tool is active, so the click below brings its own event and no view change.
    put(control.get(), GIS_MAP_CURSORMODE, std::int32_t(GIS_CM_NONE));
    SendMessage(control->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(30, 40));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, GIS_EV_MOUSEDOWN);
    // The arguments are button, shift state, x and y: 2 for the right button, 1 for Shift, then
    // the client position in pixels.
    EXPECT_EQ(sink.events[0].args[0].toInt(), 2);
    EXPECT_EQ(sink.events[0].args[1].toInt(), 1);
    EXPECT_EQ(sink.events[0].args[2].toInt(), 30);
    EXPECT_EQ(sink.events[0].args[3].toInt(), 40);
    sink.events.clear();
    // One change of the view sends exactly one event.
    put(control.get(), GIS_MAP_EXTENTS, extents(10, 10, 20, 20).get());
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, GIS_EV_EXTENTSCHANGED);

    // A host that answers every change with another change is not followed forever.
    sink.events.clear();
    // The handler changes the view from within the event that reports a change. Without a limit in
    // the control, the two could call each other until the stack ran out; a handful of nested
    // events is accepted.
    sink.onEvent = [&](DISPID id) {
        if (id == GIS_EV_EXTENTSCHANGED) call(control.get(), GIS_MAP_ZOOMTOMAXEXTENTS);
    };
    call(control.get(), GIS_MAP_ZOOMTOMAXEXTENTS);
    EXPECT_LE(sink.events.size(), 5u);
    // The handler is removed so that the view changes below do not zoom back to the full extent.
    sink.onEvent = nullptr;

    // Pan: a drag moves the view by as many units as pixels.
    put(control.get(), GIS_MAP_CURSORMODE, std::int32_t(GIS_CM_PAN));
    put(control.get(), GIS_MAP_EXTENTS, extents(0, 0, 100, 100).get());
    const QRectF v0 = map->view();
    // Map units per pixel: 133.33 units over 400 pixels is 1/3.
    const double upp = v0.width() / 400;
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    SendMessage(control->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(130, 90));
    // The button is released away from the last move, so the whole way counts, from (100, 100) to
    // (140, 80). The map follows the cursor 40 pixels right and 20 up, which shifts the view 13.33
    // units west and 6.67 south; y grows northwards, so top() is the southern edge.
    SendMessage(control->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(140, 80));
    EXPECT_NEAR(map->view().left(), v0.left() - 40 * upp, 1e-9);
    EXPECT_NEAR(map->view().top(), v0.top() - 20 * upp, 1e-9);
    // Zoom out: a click doubles the view about the point.
    put(control.get(), GIS_MAP_CURSORMODE, std::int32_t(GIS_CM_ZOOMOUT));
    const double s = get(control.get(), GIS_MAP_CURRENTSCALE).toDouble();
    // The zoom happens as the button goes down, without waiting for the release.
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_NEAR(get(control.get(), GIS_MAP_CURRENTSCALE).toDouble(), 2 * s, 1e-6);
}

TEST_F(GisMapTest, DrawingLayerSnapshotAndJournals) {
    call(control.get(), GIS_MAP_ADDLAYER, open(lakes()).get(), true);
    call(control.get(), GIS_MAP_ZOOMTOMAXEXTENTS);
    const std::int32_t h = call(control.get(), GIS_MAP_NEWDRAWING, std::int32_t(1)).toInt();
    // The label collection stays the same object across a clear: the pointer held here sees the
    // count drop to 0.
    ComPtr<IDispatch> dl = obj(get(control.get(), GIS_MAP_DRAWINGLABELS, h));
    ASSERT_TRUE(dl);
    EXPECT_EQ(call(dl.get(), GIS_LB_ADDLABEL, QStringLiteral("55.750000\n37.620000"), 50.0, 50.0, 0.0, std::int32_t(-1)).toInt(), 0);
    EXPECT_EQ(get(dl.get(), GIS_LB_COUNT).toInt(), 1);
    call(control.get(), GIS_MAP_CLEARDRAWING, h);
    EXPECT_EQ(get(dl.get(), GIS_LB_COUNT).toInt(), 0);
    // An unknown drawing handle gives a null object with S_OK, not a failed call.
    EXPECT_FALSE(obj(get(control.get(), GIS_MAP_DRAWINGLABELS, std::int32_t(h + 5))));

    // A picture of the current extents, saved as PNG with its world file.
    ComPtr<IDispatch> e = obj(get(control.get(), GIS_MAP_EXTENTS));
    ComPtr<IDispatch> img = obj(call(control.get(), GIS_MAP_SNAPSHOT, e.get()));
    ASSERT_TRUE(img);
    EXPECT_EQ(get(img.get(), GIS_IMAGE_WIDTH).toInt(), 400);
    const QString png = dir.path() + QStringLiteral("/view1.png");
    // The true argument asks for the world file, which appears beside the picture as .pgw and lets
    // the reopened picture find its place.
    EXPECT_TRUE(call(img.get(), GIS_IMAGE_SAVE, png, true, std::int32_t(GIS_IMG_PNG)).toBool());
    QImage back(png);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(400, 300));
    EXPECT_EQ(back.pixelColor(5, 150), map->render().pixelColor(5, 150));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/view1.pgw")));
    // The picture opens again at the same place.
    ComPtr<IDispatch> again = create(GIS_IMAGE_PROGID);
    ASSERT_TRUE(call(again.get(), GIS_IMAGE_OPEN, png).toBool());
    EXPECT_NEAR(get(again.get(), GIS_IMAGE_XLLCENTER).toDouble(), get(img.get(), GIS_IMAGE_XLLCENTER).toDouble(), 1e-9);
    EXPECT_NEAR(get(again.get(), GIS_IMAGE_YLLCENTER).toDouble(), get(img.get(), GIS_IMAGE_YLLCENTER).toDouble(), 1e-9);
    // A missing directory and an unknown format are answered with false, while a null extents
    // object below makes the call itself fail.
    EXPECT_FALSE(call(img.get(), GIS_IMAGE_SAVE, dir.path() + QStringLiteral("/no/such/dir/x.png"), false, std::int32_t(2)).toBool());
    EXPECT_FALSE(call(img.get(), GIS_IMAGE_SAVE, png, false, std::int32_t(7)).toBool());
    EXPECT_NE(callMethod(control.get(), GIS_MAP_SNAPSHOT, nullptr, static_cast<IDispatch*>(nullptr)), S_OK);

    // Every call is in the journals, in order, with its arguments.
    const auto& j = map->journal().entries();
    // The control's journal starts with this test's calls: adding the layer, zooming to the full
    // extent, then the new drawing at index 2. Opening the shape file is recorded in the object
    // journal instead.
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(j[0].id, GIS_MAP_ADDLAYER);
    EXPECT_EQ(j[0].kind, DISPATCH_METHOD);
    EXPECT_EQ(j[2].id, GIS_MAP_NEWDRAWING);
    EXPECT_EQ(j[2].args[0].toInt(), 1);
    const auto calls = objectJournal();
    ASSERT_FALSE(calls.empty());
    // The first entry is the open call, so creating the object leaves no entry of its own.
    EXPECT_EQ(calls[0].className, QStringLiteral("Shapefile"));
    EXPECT_EQ(calls[0].id, GIS_SF_OPEN);
    bool sawLabel = false;
    for (const auto& c : calls) sawLabel |= c.className == u"Labels" && c.id == GIS_LB_ADDLABEL;
    EXPECT_TRUE(sawLabel);
}

TEST_F(GisMapTest, ShapesAreCheckedOnTheWayIn) {
    ComPtr<IDispatch> s = create(GIS_SHAPE_PROGID);
    // A refused type leaves the object usable: the next call creates a polygon in it.
    EXPECT_FALSE(call(s.get(), GIS_SHAPE_CREATE, std::int32_t(8)).toBool());
    ASSERT_TRUE(call(s.get(), GIS_SHAPE_CREATE, std::int32_t(GIS_SHP_POLYGON)).toBool());
    // Two closed rings of 361 points each, one per degree with both 0 and 360 included.
    SafeArray xs(VT_R8, 722), ys(VT_R8, 722);
    for (std::uint32_t i = 0; i < 722; ++i) {
        // The first ring runs from 0 to 360 degrees at radius 10. The second counts back at radius
        // 5: index 361 gives 360 degrees and index 721 gives 0. The opposite direction marks it as
        // a hole.
        const double a = (i < 361 ? i : 721 - i) * M_PI / 180, r = i < 361 ? 10 : 5;
        xs.data<double>()[i] = 50 + r * std::sin(a);
        ys.data<double>()[i] = 50 + r * std::cos(a);
    }
    EXPECT_EQ(call(s.get(), GIS_SHAPE_ADDPOINTS, Variant(xs), Variant(ys)).toInt(), 722);
    // Takes the start point and then the part number. Starts must rise, so 100 after 361 is
    // refused and the count stays at 2.
    EXPECT_TRUE(call(s.get(), GIS_SHAPE_INSERTPART, std::int32_t(0), std::int32_t(0)).toBool());
    EXPECT_TRUE(call(s.get(), GIS_SHAPE_INSERTPART, std::int32_t(361), std::int32_t(1)).toBool());
    EXPECT_FALSE(call(s.get(), GIS_SHAPE_INSERTPART, std::int32_t(100), std::int32_t(2)).toBool());   // not rising
    EXPECT_EQ(get(s.get(), GIS_SHAPE_NUMPARTS).toInt(), 2);
    // Mismatched arrays, NaN points.
    SafeArray one(VT_R8, 1);
    one.data<double>()[0] = NAN;
    // The first call fails on unequal lengths. The second has equal lengths, so its refusal comes
    // from the NaN alone.
    EXPECT_EQ(call(s.get(), GIS_SHAPE_ADDPOINTS, Variant(xs), Variant(one)).toInt(), -1);
    EXPECT_EQ(call(s.get(), GIS_SHAPE_ADDPOINTS, Variant(one), Variant(one)).toInt(), -1);
    EXPECT_EQ(call(s.get(), GIS_SHAPE_ADDPOINT, double(INFINITY), 1.0).toInt(), -1);

    ComPtr<IDispatch> circles = create(GIS_SHAPEFILE_PROGID);
    call(circles.get(), GIS_SF_CREATENEW, std::int32_t(GIS_SHP_POLYGON));
    EXPECT_EQ(call(circles.get(), GIS_SF_ADDSHAPE, s.get()).toInt(), 0);
    // The layer keeps its own copy.
    call(s.get(), GIS_SHAPE_CREATE, std::int32_t(GIS_SHP_POINT));
    EXPECT_EQ(dynamic_cast<GisShapefile*>(circles.get())->records()[0].points.size(), 722u);
    // A point does not go into a polygon layer; nothing that is no shape goes anywhere.
    call(s.get(), GIS_SHAPE_ADDPOINT, 1.0, 2.0);
    EXPECT_EQ(call(circles.get(), GIS_SF_ADDSHAPE, s.get()).toInt(), -1);
    // Wrong kinds of object are refused with -1: a layer offered as a shape, and below it a shape
    // offered as a layer.
    EXPECT_EQ(call(circles.get(), GIS_SF_ADDSHAPE, circles.get()).toInt(), -1);
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, s.get(), true).toInt(), -1);

    // The ring draws with its hole.
    const std::int32_t c = call(circles.get(), GIS_SF_ADDCATEGORY, QStringLiteral("FUKKEN CATEGORY")).toInt();
    ComPtr<IDispatch> cs = obj(get(circles.get(), GIS_SF_CATEGORYSTYLE, c));
    put(cs.get(), GIS_STYLE_FILLCOLOR, std::uint32_t(0x0000FF));
    put(cs.get(), GIS_STYLE_LINECOLOR, std::uint32_t(0x0000FF));
    // With 128 of 255 opacity, green over white is 255 - 128 = 127, and red stays at 255 because
    // both colours have it in full.
    put(cs.get(), GIS_STYLE_FILLOPACITY, std::int32_t(128));
    put(circles.get(), GIS_SF_SHAPECATEGORY, std::int32_t(0), c);
    call(control.get(), GIS_MAP_ADDLAYER, circles.get(), true);
    // 40 units in 300 pixels is 7.5 pixels a unit. Point (50, 57.5) lies midway between the radii
    // 5 and 10, well clear of both outlines, and (50, 50) is the centre of the hole.
    put(control.get(), GIS_MAP_EXTENTS, extents(30, 30, 70, 70).get());
    const QImage img = map->render();
    const QColor ring = at(img, 50, 57.5), hole = at(img, 50, 50);
    EXPECT_EQ(ring.red(), 255);
    EXPECT_NEAR(ring.green(), 127, 2);   // half red over white
    EXPECT_EQ(hole, QColor(255, 255, 255));
    // Deleting shapes moves the later ones down.
    EXPECT_TRUE(call(circles.get(), GIS_SF_DELETESHAPE, std::int32_t(0)).toBool());
    EXPECT_EQ(get(circles.get(), GIS_SF_NUMSHAPES).toInt(), 0);
}

TEST_F(GisMapTest, PicturesArePlacedBySoundWorldFilesOnly) {
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    // The text of a world file and the placement expected from it. Its lines are pixel width, two
    // rotation terms, pixel height, and the centre of the upper left pixel.
    struct Case { const char* world; double xll, yll, dx; };
    // A rejected file falls back to plain pixel units: size 1, with the centre of the lower-left
    // pixel at 0.5, 0.5. One bad line rejects the whole file, so the good width of 2 is not kept
    // either.
    const Case cases[] = {
        {"2\n0\n0\n-3\n100\n200\n", 100, 197, 2},   // lower-left centre: 200 - 3 * (2 - 1)
        {"2\n0\n0\n3\n100\n200\n", 0.5, 0.5, 1},     // y size must be negative
        {"nan\n0\n0\n-3\n100\n200\n", 0.5, 0.5, 1},
        {"2\n0\n0\n", 0.5, 0.5, 1},                  // cut short
        {"", 0.5, 0.5, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        // Each case has its own file name, so no world file from an earlier case is picked up.
        const QString base = dir.path() + QStringLiteral("/pic%1").arg(n++);
        ASSERT_TRUE(img.save(base + QStringLiteral(".png")));
        QFile w(base + QStringLiteral(".pgw"));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(c.world);
        w.close();
        ComPtr<IDispatch> im = create(GIS_IMAGE_PROGID);
        // The picture opens in every case; a bad world file costs it its placement, not its
        // content.
        ASSERT_TRUE(call(im.get(), GIS_IMAGE_OPEN, base + QStringLiteral(".png")).toBool());
        EXPECT_DOUBLE_EQ(get(im.get(), GIS_IMAGE_XLLCENTER).toDouble(), c.xll);
        EXPECT_DOUBLE_EQ(get(im.get(), GIS_IMAGE_YLLCENTER).toDouble(), c.yll);
        EXPECT_DOUBLE_EQ(get(im.get(), GIS_IMAGE_DX).toDouble(), c.dx);
    }
    ComPtr<IDispatch> none = create(GIS_IMAGE_PROGID);
    EXPECT_FALSE(call(none.get(), GIS_IMAGE_OPEN, dir.path() + QStringLiteral("/missing.png")).toBool());
    EXPECT_FALSE(get(none.get(), GIS_IMAGE_LASTERROR).toString().isEmpty());
    EXPECT_EQ(call(control.get(), GIS_MAP_ADDLAYER, none.get(), true).toInt(), 0);   // an empty picture is a layer that draws nothing
    // The empty picture has no extent to show, so the view stays unset.
    EXPECT_TRUE(map->view().isNull());
}

TEST_F(GisMapTest, SelectAndZoomRectangle) {
    ComPtr<IDispatch> t = open(towns());
    // Selection by clicking has to be switched on for the layer before the select cursor can act
    // on it.
    put(t.get(), GIS_SF_SELECTABLE, true);
    call(control.get(), GIS_MAP_ADDLAYER, t.get(), true);
    // 40 x 30 units match the window's 4:3 shape, so a unit is exactly 10 pixels and Beta at (20,
    // 20) falls on pixel (200, 100).
    put(control.get(), GIS_MAP_EXTENTS, extents(0, 0, 40, 30).get());
    put(control.get(), GIS_MAP_CURSORMODE, std::int32_t(GIS_CM_SELECT));
    double px = 0, py = 0;
    map->ProjToPixel(20, 20, &px, &py);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(int(px), int(py)));
    EXPECT_FALSE(get(t.get(), GIS_SF_SELECTED, std::int32_t(0)).toBool());
    EXPECT_TRUE(get(t.get(), GIS_SF_SELECTED, std::int32_t(1)).toBool());
    // Zoom in to a dragged rectangle.
    put(control.get(), GIS_MAP_CURSORMODE, std::int32_t(GIS_CM_ZOOMIN));
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The rectangle runs from pixel (100, 100) to (300, 200). Cutting the coordinates to whole
    // pixels can shift an edge by up to 0.1 units, which the tolerance of 0.2 below allows for.
    map->ProjToPixel(10, 20, &ax, &ay);
    map->ProjToPixel(30, 10, &bx, &by);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(int(ax), int(ay)));
    SendMessage(control->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(int(bx), int(by)));
    SendMessage(control->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(int(bx), int(by)));
    const QRectF v = map->view();
    EXPECT_NEAR(v.center().x(), 20, 0.2);
    EXPECT_NEAR(v.center().y(), 15, 0.2);
    // A width of 20 units in a 4:3 window needs 15 of height, so the dragged 10 fit inside with
    // room above and below.
    EXPECT_NEAR(v.width(), 20, 0.2);   // 20 x 10 in a 4:3 window: the width decides
}

TEST_F(GisMapTest, ResizingKeepsTheScaleAndTheCentre) {
    call(control.get(), GIS_MAP_ADDLAYER, open(lakes()).get(), true);
    put(control.get(), GIS_MAP_EXTENTS, extents(0, 0, 100, 100).get());
    const double scale = get(control.get(), GIS_MAP_CURRENTSCALE).toDouble();
    const QPointF centre = map->view().center();
    // The window changes in one direction at a time as well as back to the start. Every step is
    // compared with the values taken before the loop, so a small drift at each resize would add up
    // and show.
    for (const QSize s : {QSize(200, 300), QSize(400, 100), QSize(400, 300)}) {
        MoveWindow(control->hwnd(), 0, 0, s.width(), s.height(), true);
        EXPECT_NEAR(get(control.get(), GIS_MAP_CURRENTSCALE).toDouble(), scale, 1e-6) << s.width() << "x" << s.height();
        EXPECT_NEAR(map->view().center().x(), centre.x(), 1e-9);
        EXPECT_NEAR(map->view().center().y(), centre.y(), 1e-9);
    }
    // Back at 400 x 300, the view has its first width again: 400 pixels at 1/3 unit each.
    EXPECT_NEAR(map->view().width(), 400.0 / 3, 1e-9);
}
