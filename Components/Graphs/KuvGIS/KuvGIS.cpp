// Карта (GIS map): hosts the GIS map control (child 1001, operator view only),
// stacks the shape-file layers and the background picture at the first run
// start, converts coordinates between the input and the map projection, and
// draws the points, texts, circles and rings that map commands order on its
// contact 1. A right click toggles a label with the clicked point's coordinates;
// the detail of roads, rivers and places follows the scale.
#include <ComponentModule.h>
#include <Geo.h>
#include <GisMap.h>
#include <GisMapInterface.h>
#include <KuvPathCtrl.h>
#include <MakeAbsolutePath.h>
#include <MapCommand.h>

#include <kuv/eventlog.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace kuv {

using namespace gis;

namespace {

// Given to CreateControl as the child id and used again in the event sink map of OnEvent. The two
// must agree, or the map's clicks and extent changes reach no handler.
constexpr int kMapId = 1001;
constexpr DWORD kEventProjection = 1, kEventCommand = 2, kEventClick = 3, kEventMarker = 4, kEventSnapshot = 5;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Both colour lookups, CircleCategory and LabelCategory, give this same name to each category they
// add. They find a category again by its colour, so the name need not be unique.
const QString kCategoryName = QStringLiteral("FUKKEN CATEGORY");

// Packs red into the lowest byte, the order that the map's colour properties and the background
// colour use. For example rgb(255, 128, 0) gives 0x0080FF.
std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16); }

// Writes a warning to the event log. The detail becomes a second string of the record, and is left
// out when empty.
void logLine(DWORD id, const QString& what, const QString& detail = {}) {
    QStringList s{QStringLiteral("Карта: ") + what};
    if (!detail.isEmpty()) s << detail;
    ReportEvent(QStringLiteral("KuvGIS"), EVENTLOG_WARNING_TYPE, 0, id, s);
}

// The marker the installation brings, drawn when it is missing: a red pin with
// a white centre, its point at the bottom middle.
bool writeDefaultMarker(const QString& file) {
    // The folder is created first, because QImage::save does not create missing folders. An empty
    // path or a folder that cannot be made ends in false, and LoadLayers then falls back to
    // circles.
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QImage pin(16, 24, QImage::Format_ARGB32);
    pin.fill(Qt::transparent);
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 30, 30));
    // The eight corners mirror each other around x = 8, the middle of the 16 pixel width. The tip
    // is at (8, 23), on the last pixel row.
    const QPointF shape[] = {{8, 23}, {2.5, 11}, {2, 7}, {4, 3}, {8, 1}, {12, 3}, {14, 7}, {13.5, 11}};
    p.drawPolygon(shape, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 7.5), 2.5, 2.5);
    // The painter has to let go of the image before it is saved, since drawing may still be
    // pending while it is active.
    p.end();
    return pin.save(file, "PNG");
}

// Calls on the map's objects by dispatch id; a missing object answers nothing.
Variant get(IDispatch* d, DISPID id) {
    Variant v;
    if (d) getProperty(d, id, &v);
    return v;
}
// Reads a property that takes an index, such as the style of one category. As with get, a null
// object leaves the Variant empty, so callers can chain reads without checking each step.
template <class I>
Variant getAt(IDispatch* d, DISPID id, I index) {
    Variant v;
    if (d) getProperty(d, id, &v, index);
    return v;
}
// Sets a property and does nothing on a null object. Indices come before the value: put(labels,
// GIS_LB_TEXT, 3, text) sets the text of label 3.
template <class... A>
void put(IDispatch* d, DISPID id, A&&... a) {
    if (d) putProperty(d, id, std::forward<A>(a)...);
}
// Calls a method and hands back its result, or an empty Variant when the object is null. Arguments
// may also be pointers that the method writes through, as OnMapMouseDown does to receive map
// coordinates.
template <class... A>
Variant call(IDispatch* d, DISPID id, A&&... a) {
    Variant v;
    if (d) callMethod(d, id, &v, std::forward<A>(a)...);
    return v;
}
// A failed creation is logged here and gives a null pointer. Callers go on without a check of
// their own, because get, put and call skip a null object.
ComPtr<IDispatch> makeGisObject(const char16_t* progId) {
    ComPtr<IDispatch> d;
    QString error;
    if (FAILED(CoCreateInstance(QString::fromUtf16(progId), &d, &error))) logLine(kEventMarker, error);
    return d;
}
// Takes the object out of a Variant. Any other content, including the empty Variant of a failed
// read, becomes null, which the helpers above accept.
ComPtr<IDispatch> dispatchOf(const Variant& v) { return ComPtr<IDispatch>(v.vt() == VT_DISPATCH ? v.dispatch() : nullptr); }

const QString kNameExpr = QStringLiteral("[NAME]");
// Used twice in the coarse view: to filter the town and city shapes and to filter the town labels.
// Sharing one expression keeps the names in step with the points they belong to.
const QString kPlacesExpr = QStringLiteral("[PLACE] = \"city\" or [PLACE] = \"town\"");
const QString kRoadsExpr =
    QStringLiteral("[HIGHWAY] = \"primary\" or [HIGHWAY] = \"road\" or [HIGHWAY] = \"secondary\"");
const QString kRiversExpr = QStringLiteral("[WATERWAY] = \"river\"");

} // namespace

// A text ordered by a command. Latitude and longitude are its key, so a place holds at most one
// text. labelIndex is its position among the labels of the points layer and must follow each
// removal there.
struct GisText {
    double lat = 0, lon = 0;
    QString text;
    std::uint32_t color = 0;
    std::int32_t labelIndex = -1;
};
// A point ordered by a command, keyed by its input coordinates and not by the projected ones.
// shapeIndex is its position in the points layer, and icon is the category name last applied to
// it.
struct GisPoint {
    double lat = 0, lon = 0;
    std::int32_t shapeIndex = -1;
    QString icon;
};
// A circle or ring ordered by a command. Unlike points and texts, several may share a centre, so
// the key is centre, radius, width and colour together.
struct GisCircle {
    double lat = 0, lon = 0, radius = 0, width = 0;
    std::uint32_t color = 0;
    std::int32_t shapeIndex = -1;
    // Compares the numbers exactly, with no tolerance. A delete command must therefore give the
    // same values as the command that drew the circle.
    bool same(double la, double lo, double r, double w, std::uint32_t c) const {
        return lat == la && lon == lo && radius == r && width == w && color == c;
    }
};

// The component goes through three stages. OnCreateComponent makes the map control in the operator
// view, the first OnRunMode with a running scheme sets up the projection, layers and icons, and
// from then on RefreshDataU passes command texts to ExecuteCommand. The lists m_points, m_texts
// and m_circles mirror what was added to the map's layers, index by index, so additions and
// removals have to touch both sides.
class CKuvGISCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange&) override {}   // the host keeps the properties as attributes
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    void DrawInBuffer(Address image) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    // Texts 1..14 (but 11, 12) store and mark modified.
#define KUV_GIS_TEXT(Name, member)                                                  \
    QString Get##Name() const { return member; }                                    \
    void Set##Name(const QString& v) { if (v != member) member = v; SetModifiedFlag(); }
    KUV_GIS_TEXT(BaseImage, m_sBaseImage)
    KUV_GIS_TEXT(Rivers, m_sRivers)
    KUV_GIS_TEXT(Lakes, m_sLakes)
    KUV_GIS_TEXT(Towns, m_sTowns)
    KUV_GIS_TEXT(Cities, m_sCities)
    KUV_GIS_TEXT(Railroads, m_sRailroads)
    KUV_GIS_TEXT(Roads, m_sRoads)
    KUV_GIS_TEXT(UserPoints, m_sUserPoints)
    KUV_GIS_TEXT(UserLines, m_sUserLines)
    KUV_GIS_TEXT(Buildings, m_sBuildings)
    KUV_GIS_TEXT(IconsDir, m_sIconsDir)
#undef KUV_GIS_TEXT
    QString GetMarkerFile() const { return m_sMarker; }
    // An empty name is ignored, so a marker file once set can be replaced but not removed. The
    // text properties above do accept an empty value.
    void SetMarkerFile(const QString& v) {
        if (v.isEmpty()) return;
        m_sMarker = v;
        SetModifiedFlag();
    }
    QString GetSrcProjection() const { return m_sSrcProjection; }
    // An empty projection is ignored, which keeps the WGS84 default or the last value in place.
    void SetSrcProjection(const QString& v) {
        if (v.isEmpty()) return;
        m_sSrcProjection = v;
        SetModifiedFlag();
    }
    QString GetDstProjection() const { return m_sDstProjection; }
    void SetDstProjection(const QString& v);
    std::int32_t GetBackgroundColor() const { return std::int32_t(m_crBackground); }
    void SetBackgroundColor(std::int32_t v);

private:
    // The gate for access to the control: null in the design view, after a failed creation, after
    // OnClose and when the control's window is gone. The helpers skip null, so callers may pass
    // the result straight on.
    IDispatch* map() const { return m_bMapCreated && m_map && IsWindow(m_map->hwnd()) ? m_map.get() : nullptr; }
    void InitProjections();
    // Takes latitude first but gives x from longitude and y from latitude. When it returns false
    // the outputs must not be used.
    bool ToMap(double lat, double lon, double* x, double* y) const;
    void LoadLayers();
    void LoadPointIcons();
    void ExecuteCommand(const QString& text);
    void AddPoint(double lat, double lon, const QString& icon);
    void AddCircle(double lat, double lon, std::uint32_t color, double radius, double width);
    void AddText(double lat, double lon, const QString& text, std::uint32_t color);
    void ClearObjects();
    void GotoExtents(double lat1, double lon1, double lat2, double lon2);
    void DeletePoint(double lat, double lon);
    void DeleteText(double lat, double lon);
    void DeleteCircle(double lat, double lon, double radius, double width, std::uint32_t color);
    void SaveSnapshot(const QString& folder, const QString& name);
    std::int32_t CircleCategory(std::uint32_t color);
    std::int32_t LabelCategory(std::uint32_t color);
    // Changes only the control's mode. m_nMouseMode keeps the mode that was ordered, which lets
    // the unlock command bring it back after a lock.
    void SetCursor(std::int32_t mode) { put(map(), GIS_MAP_CURSORMODE, mode); }
    void Redraw() { call(map(), GIS_MAP_REDRAW); }
    double Scale() { return get(map(), GIS_MAP_CURRENTSCALE).toDouble(); }
    void OnMapMouseDown(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y);
    void OnMapExtentsChanged();
    void SetDetail(bool detailed);
    IDispatch* pointLabels() const { return m_pointLabels.get(); }

    // Properties.
    QString m_sBaseImage, m_sUserLines, m_sUserPoints, m_sCities, m_sTowns, m_sRailroads, m_sRoads, m_sRivers,
        m_sLakes, m_sBuildings, m_sMarker, m_sIconsDir;
    // Stored with red in the lowest byte, as rgb() builds it. It is kept here even without a map,
    // and LoadLayers applies it later.
    std::uint32_t m_crBackground = 0xFFFFFF;
    QString m_sSrcProjection = QStringLiteral("+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs");
    QString m_sDstProjection;

    // Map state.
    bool m_bMapCreated = false;
    ComPtr<Control> m_map;
    // Handle of the drawing layer that carries the coordinate label; -1 until LoadLayers has made
    // it.
    std::int32_t m_nDrawing = -1;
    // Scale of the full view. It is both the limit for zooming out and the base of the detail
    // threshold, so code that zooms to the full extent reads it anew.
    double m_dStartScale = 0;
    // Index of the coordinate label among the drawing's labels, or -1 when none is shown.
    // OnMapMouseDown uses it as the on/off state of the toggle.
    std::int32_t m_nCoordLabel = -1;
    std::vector<GisText> m_texts;
    std::vector<GisPoint> m_points;
    std::vector<GisCircle> m_circles;
    QStringList m_iconNames;
    // m_pointLabels belongs to m_pointsLayer but holds the texts of text commands, so a text can
    // exist where there is no point.
    ComPtr<IDispatch> m_circlesLayer, m_pointsLayer, m_pointLabels, m_drawingLabels;
    ComPtr<IDispatch> m_cities, m_towns, m_railroads, m_roads, m_rivers, m_lakes, m_buildings, m_userLines,
        m_userPoints, m_background, m_marker, m_defaultMarker;
    // Converts from the input projection to the map's with forward, and back with inverse. Its
    // arrays and pointers go in the order longitude, latitude.
    geo::GeoTransform m_transform;
    // m_bLayersLoaded turns true once, at the end of LoadLayers, and stays so across later stops
    // and starts. Commands, clicks and extent changes are turned away before that.
    bool m_bLayersLoaded = false, m_bLocked = false;
    std::int32_t m_nMouseMode = GIS_CM_PAN;
    bool m_bDetailed = false;
    // Set while OnMapExtentsChanged runs, because its own zoom raises the same event again.
    bool m_bInExtentsChange = false;
};

// ---- creation and layout -------------------------------------------------------------------------

int CKuvGISCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Карта");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 100, 640, 480, true);
    AddContact(1, QStringLiteral("Команда"), QStringLiteral("Добавление или изменение объектов на карте"), 0, 0.5f,
               CONTACT_INPUT, IN_STRING, 4, true, false, true);
    // Only the operator view gets a live map. In the design view m_map stays null and the block
    // face is what the user sees.
    if (m_bOperateView == 1) {
        registerGisClasses();   // the map's classes, also where the host does not register them
        QString error;
        if (SUCCEEDED(CreateControl(QString::fromUtf16(GIS_MAP_CLSID), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kMapId,
                                    this, &m_map, &error)) &&
            m_map) {
            EnableWindow(m_map->hwnd(), true);
            ShowWindow(m_map->hwnd(), SW_SHOW);
            // map() answers null until this is set, so it comes only after the control is known to
            // exist.
            m_bMapCreated = true;
            QRect client;
            GetClientRect(hwnd(), &client);
            // The control was created with an empty rectangle; here it gets the whole client area.
            MoveWindow(m_map->hwnd(), 0, 0, client.width(), client.height());
        } else {
            logLine(kEventMarker, QStringLiteral("the map control cannot be created"), error);
        }
    }
    // A missing map control is logged but is not a failure of the component. It stays on the page
    // with its contact and properties, and its map calls do nothing.
    return 0;
}

void CKuvGISCtrl::OnClose() {
    if (m_map) {
        // Events are disconnected before the window goes, so that nothing the control raises while
        // closing arrives at a component that is being taken down.
        m_map->Advise(nullptr, 0);
        if (IsWindow(m_map->hwnd())) DestroyWindow(m_map->hwnd());
        m_map.reset();
    }
    m_bMapCreated = false;
    CKuvBasicOle::OnClose();
}

void CKuvGISCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (!map()) return;
    QRect r;
    GetWindowRect(m_map->hwnd(), &r);
    const QPoint at = ScreenToClient(hwnd(), r.topLeft());
    // The child's present offset is kept as the margin on both sides. At offset (0, 0) it fills
    // the 640 by 480 area; at (2, 2) it would get 636 by 476.
    MoveWindow(m_map->hwnd(), at.x(), at.y(), cx - 2 * at.x(), cy - 2 * at.y());
}

void CKuvGISCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // The page image may be absent or empty, and a block without size has nothing to draw.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    // Here the face is placed in page coordinates. In windowProc the same face is drawn from the
    // window's own corner.
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

// The face: white with an ellipse (in the operator view the map covers it).
LRESULT CKuvGISCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter()) {
            QRect r;
            GetClientRect(hwnd(), &r);
            DrawBlockFace(*p, r);
        }
        // The paint message ends here and does not go on to the base class, which could draw over
        // the face.
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvGISCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class goes first, so the running flag tested below is the one it leaves behind.
    CKuvBasicOle::OnRunMode(w, l);
    // Qt gives wheel events to the widget under the pointer, so the map zooms there without a hook.
    if (m_bOperateView == 1 && m_bRunning && map() && !m_bLayersLoaded) {
        // The order counts. The projection comes first because commands are accepted as soon as
        // LoadLayers ends, and the icons come last because they become categories of the points
        // layer that LoadLayers creates.
        InitProjections();
        LoadLayers();
        LoadPointIcons();
    }
    return 0;
}

// ---- properties ------------------------------------------------------------------------------------

void CKuvGISCtrl::SetDstProjection(const QString& v) {
    if (v.isEmpty()) return;
    if (v != m_sDstProjection) {
        m_sDstProjection = v;
        // With a map present the new projection takes effect at once. Without one, the first run
        // start sets it up.
        if (map()) InitProjections();
    }
    SetModifiedFlag();
}

void CKuvGISCtrl::SetBackgroundColor(std::int32_t v) {
    // Setting the colour it already has does not mark the document modified, unlike the text
    // properties.
    if (std::uint32_t(v) == m_crBackground) return;
    m_crBackground = std::uint32_t(v);
    put(map(), GIS_MAP_BACKCOLOR, m_crBackground);
    SetModifiedFlag();
}

// ---- projections -------------------------------------------------------------------------------------

void CKuvGISCtrl::InitProjections() {
    // The old conversion is dropped first. If the new one cannot be set up, the transform is left
    // invalid and ToMap refuses coordinates instead of using the former projection.
    m_transform.reset();
    // Without a map projection the map is drawn in the input's own units.
    const QString dst = m_sDstProjection.isEmpty() ? m_sSrcProjection : m_sDstProjection;
    QString error;
    if (!m_transform.setUp(m_sSrcProjection, dst, &error))
        logLine(kEventProjection, QStringLiteral("the projection cannot be set up; no coordinates are converted"),
                error + QStringLiteral(" (") + m_sSrcProjection + QStringLiteral(" -> ") + dst + u')');
}

// Converts one input point to map coordinates in place. Latitude 55.75 and longitude 37.62 enter
// the transform as x = 37.62, y = 55.75. A failure is logged here, so callers just return.
bool CKuvGISCtrl::ToMap(double lat, double lon, double* x, double* y) const {
    *x = lon;
    *y = lat;
    if (m_transform.isValid() && m_transform.forward(x, y)) return true;
    logLine(kEventCommand, QStringLiteral("a point cannot be converted to the map projection"),
            QString::asprintf("%f, %f", lat, lon));
    return false;
}

// ---- layers ----------------------------------------------------------------------------------------------

void CKuvGISCtrl::LoadLayers() {
    IDispatch* m = map();
    // The control has to be told to send these events: mouse presses feed the coordinate label,
    // and the extent changes switched on below feed the level of detail.
    put(m, GIS_MAP_SENDMOUSEDOWN, true);
    put(m, GIS_MAP_SMOOTHDRAWING, true);
    put(m, GIS_MAP_SENDEXTENTS, true);
    put(m, GIS_MAP_ZOOMFACTOR, 0.7);
    SetCursor(m_nMouseMode);

    // Holds addresses of the members, so the loop below fills the members themselves. Each of the
    // nine gets an object even when no file is set for it, which lets the styling code treat them
    // alike.
    ComPtr<IDispatch>* files[] = {&m_cities, &m_towns, &m_railroads, &m_roads, &m_rivers,
                                  &m_lakes, &m_buildings, &m_userLines, &m_userPoints};
    for (ComPtr<IDispatch>* f : files) *f = makeGisObject(GIS_SHAPEFILE_PROGID);
    ComPtr<IDispatch> railPattern = makeGisObject(GIS_LINEPATTERN_PROGID), roadPattern = makeGisObject(GIS_LINEPATTERN_PROGID),
                      userPattern = makeGisObject(GIS_LINEPATTERN_PROGID);
    m_background = makeGisObject(GIS_IMAGE_PROGID);
    m_marker = makeGisObject(GIS_IMAGE_PROGID);
    if (!m_sBaseImage.isEmpty()) call(m_background.get(), GIS_IMAGE_OPEN, m_sBaseImage);
    if (!m_sMarker.isEmpty() && !call(m_marker.get(), GIS_IMAGE_OPEN, m_sMarker).toBool())
        logLine(kEventMarker, QStringLiteral("the marker picture cannot be read"), m_sMarker);
    // Used further down to place the labels of the user points beside the marker. Without a marker
    // object both are 0.
    const std::int32_t markerW = get(m_marker.get(), GIS_IMAGE_WIDTH).toInt();
    const std::int32_t markerH = get(m_marker.get(), GIS_IMAGE_HEIGHT).toInt();
    // The default marker of the points layer comes with the installation.
    const QString defaultMarker = path::folder(QStringLiteral("DirScada")) + QStringLiteral("Pictures\\mark.png");
    m_defaultMarker = makeGisObject(GIS_IMAGE_PROGID);
    // Up to three steps: open the installed picture, if that fails draw one at the same place and
    // open it again, and if that fails too use circles. The map control gets the path as built,
    // while Qt's file calls need the toPosix form.
    bool haveDefault = call(m_defaultMarker.get(), GIS_IMAGE_OPEN, defaultMarker).toBool();
    if (!haveDefault && writeDefaultMarker(toPosix(defaultMarker)))
        haveDefault = call(m_defaultMarker.get(), GIS_IMAGE_OPEN, defaultMarker).toBool();
    if (!haveDefault)
        logLine(kEventMarker, QStringLiteral("the default marker cannot be read; points are drawn as red circles"),
                defaultMarker);

    // Ties each layer to the property that names its file. A new file layer needs an entry here,
    // in the creation list above and in the list of added layers below.
    const std::pair<ComPtr<IDispatch>*, const QString*> sources[] = {
        {&m_cities, &m_sCities},     {&m_towns, &m_sTowns},         {&m_railroads, &m_sRailroads},
        {&m_roads, &m_sRoads},       {&m_rivers, &m_sRivers},       {&m_lakes, &m_sLakes},
        {&m_buildings, &m_sBuildings}, {&m_userLines, &m_sUserLines}, {&m_userPoints, &m_sUserPoints}};
    for (const auto& [layer, file] : sources) {
        if (!file->isEmpty()) call(layer->get(), GIS_SF_OPEN, *file);   // a layer that does not open stays empty
        put(layer->get(), GIS_SF_SELECTABLE, true);
    }

    auto style = [](const ComPtr<IDispatch>& layer) { return dispatchOf(get(layer.get(), GIS_SF_STYLE)); };
    auto labels = [](const ComPtr<IDispatch>& layer) { return dispatchOf(get(layer.get(), GIS_SF_LABELS)); };
    auto polygons = [&](const ComPtr<IDispatch>& layer, std::uint32_t fill, std::uint32_t line) {
        const ComPtr<IDispatch> s = style(layer);
        put(s.get(), GIS_STYLE_FILLCOLOR, fill);
        put(s.get(), GIS_STYLE_LINECOLOR, line);
    };
    // Builds a line from two strokes, one laid over the other. The wide one must be added first:
    // for roads a black line of width 2 lies under a grey one of width 1, and the part left
    // uncovered forms the edge.
    auto usePattern = [&](const ComPtr<IDispatch>& layer, const ComPtr<IDispatch>& pattern, std::uint32_t c1, float w1,
                          std::int32_t s1, std::uint32_t c2, float w2, std::int32_t s2) {
        call(pattern.get(), GIS_LP_ADDLINE, c1, w1, s1);
        call(pattern.get(), GIS_LP_ADDLINE, c2, w2, s2);
        const ComPtr<IDispatch> s = style(layer);
        put(s.get(), GIS_STYLE_LINEPATTERN, pattern.get());
        put(s.get(), GIS_STYLE_USELINEPATTERN, true);
    };
    {
        const ComPtr<IDispatch> s = style(m_userPoints);
        put(s.get(), GIS_STYLE_POINTTYPE, std::int32_t(GIS_PT_PICTURE));
        put(s.get(), GIS_STYLE_PICTURE, m_marker.get());
    }
    usePattern(m_railroads, railPattern, 0, 4, GIS_LS_SOLID, kWhite, 2, GIS_LS_DASH);
    usePattern(m_roads, roadPattern, 0, 2, GIS_LS_SOLID, rgb(192, 192, 192), 1, GIS_LS_SOLID);
    usePattern(m_userLines, userPattern, 0, 5, GIS_LS_SOLID, rgb(255, 128, 0), 3, GIS_LS_SOLID);
    {
        const ComPtr<IDispatch> s = style(m_towns);
        put(s.get(), GIS_STYLE_POINTTYPE, std::int32_t(3));
        put(s.get(), GIS_STYLE_POINTSIZE, 5.0f);
        put(s.get(), GIS_STYLE_FILLCOLOR, kWhite);
        put(s.get(), GIS_STYLE_LINECOLOR, std::uint32_t(0));
    }
    {
        const ComPtr<IDispatch> s = style(m_rivers);
        put(s.get(), GIS_STYLE_LINECOLOR, rgb(0, 85, 127));
        put(s.get(), GIS_STYLE_LINEOPACITY, std::int32_t(240));
    }
    polygons(m_lakes, rgb(165, 191, 221), rgb(0, 85, 127));
    put(style(m_lakes).get(), GIS_STYLE_FILLOPACITY, std::int32_t(220));
    polygons(m_cities, rgb(192, 192, 192), rgb(64, 64, 64));
    polygons(m_buildings, rgb(128, 128, 128), rgb(32, 32, 32));

    // The order of this list is the stacking order, bottom to top. The background picture comes
    // first so that it does not hide the shapes, and the user's own lines and points come last.
    IDispatch* added[] = {m_background.get(), m_cities.get(), m_towns.get(), m_railroads.get(), m_roads.get(),
                          m_rivers.get(), m_lakes.get(), m_buildings.get(), m_userLines.get(), m_userPoints.get()};
    for (IDispatch* layer : added)
        if (layer && (layer != m_background.get() || !m_sBaseImage.isEmpty())) call(m, GIS_MAP_ADDLAYER, layer, true);

    // Labels: a white halo is the labels' colour setting.
    auto whiteHalo = [](IDispatch* lb, std::int32_t size) {
        put(lb, GIS_LB_HALOCOLOR, kWhite);
        put(lb, GIS_LB_HALOVISIBLE, true);
        put(lb, GIS_LB_HALOSIZE, size);
    };
    {
        const ComPtr<IDispatch> lb = labels(m_towns);
        // Labels are generated from the NAME field of the shapes already read, so this has to
        // follow the opening of the files.
        call(lb.get(), GIS_LB_GENERATE, kNameExpr, std::int32_t(GIS_LP_CENTER), true);
        put(lb.get(), GIS_LB_VISIBILITYEXPRESSION, kPlacesExpr);
        whiteHalo(lb.get(), 3);
    }
    {
        const ComPtr<IDispatch> lb = labels(m_rivers);
        call(lb.get(), GIS_LB_GENERATE, kNameExpr, std::int32_t(GIS_LP_LONGEST_SEGMENT), true);
        put(lb.get(), GIS_LB_FONTCOLOR, rgb(0, 85, 127));
        whiteHalo(lb.get(), 1);
    }
    {
        const ComPtr<IDispatch> lb = labels(m_userPoints);
        call(lb.get(), GIS_LB_GENERATE, kNameExpr, std::int32_t(GIS_LP_CENTER), true);
        // Moves the name off the marker. For a picture 16 wide and 24 high the offsets are 16 / 2
        // + 2 = 10 and 2 - 24 / 2 = -10; with no marker both are 2.
        put(lb.get(), GIS_LB_OFFSETX, double(markerW) / 2 + 2);
        put(lb.get(), GIS_LB_OFFSETY, 2 - double(markerH) / 2);
        whiteHalo(lb.get(), 2);
    }

    // The circles layer is added before the points layer, so that markers and texts stay visible
    // on top of filled circles.
    m_circlesLayer = makeGisObject(GIS_SHAPEFILE_PROGID);
    call(m_circlesLayer.get(), GIS_SF_CREATENEW, std::int32_t(GIS_SHP_POLYGON));
    call(m, GIS_MAP_ADDLAYER, m_circlesLayer.get(), true);
    m_pointsLayer = makeGisObject(GIS_SHAPEFILE_PROGID);
    call(m_pointsLayer.get(), GIS_SF_CREATENEW, std::int32_t(GIS_SHP_POINT));
    {
        const ComPtr<IDispatch> s = style(m_pointsLayer);
        // This is the look of a point whose icon name matches no loaded category. LoadPointIcons
        // adds the categories that replace it.
        if (haveDefault) {
            put(s.get(), GIS_STYLE_POINTTYPE, std::int32_t(GIS_PT_PICTURE));
            put(s.get(), GIS_STYLE_PICTURE, m_defaultMarker.get());
        } else {
            put(s.get(), GIS_STYLE_POINTTYPE, std::int32_t(GIS_PT_CIRCLE));
            put(s.get(), GIS_STYLE_POINTSIZE, 10.0f);
            put(s.get(), GIS_STYLE_FILLCOLOR, rgb(255, 0, 0));
        }
    }
    m_pointLabels = labels(m_pointsLayer);
    put(m_pointLabels.get(), GIS_LB_OFFSETX, 0.0);
    put(m_pointLabels.get(), GIS_LB_OFFSETY, 8.0);
    whiteHalo(m_pointLabels.get(), 2);
    call(m, GIS_MAP_ADDLAYER, m_pointsLayer.get(), true);

    m_nDrawing = call(m, GIS_MAP_NEWDRAWING, std::int32_t(1)).toInt(-1);
    // Labels of the drawing, kept apart from those of the points layer. The coordinate label
    // therefore does not shift the indices stored in m_texts.
    m_drawingLabels = dispatchOf(getAt(m, GIS_MAP_DRAWINGLABELS, m_nDrawing));
    whiteHalo(m_drawingLabels.get(), 2);

    // SetDetail returns at once when the state does not change. Setting the flag to true first
    // makes the call below really apply the filters of the coarse view.
    m_bDetailed = true;
    SetDetail(false);
    // The map opens on all its layers, and that view's scale is the one the detail follows.
    call(m, GIS_MAP_ZOOMTOMAXEXTENTS);
    // Read after the zoom to the full extent; the scale before it would give the wrong base for
    // the detail threshold.
    m_dStartScale = Scale();
    put(m, GIS_MAP_BACKCOLOR, m_crBackground);
    // Set last, so that extent changes caused by the loading itself are ignored by
    // OnMapExtentsChanged.
    m_bLayersLoaded = true;
}

void CKuvGISCtrl::LoadPointIcons() {
    // Without an icon folder, points keep the points layer's default look.
    if (m_sIconsDir.isEmpty()) return;
    const QDir dir(toPosix(m_sIconsDir));
    if (!dir.exists()) return;
    for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const ComPtr<IDispatch> image = makeGisObject(GIS_IMAGE_PROGID);
        if (!call(image.get(), GIS_IMAGE_OPEN, dir.filePath(file)).toBool()) {
            logLine(kEventMarker, QStringLiteral("an icon cannot be read"), dir.filePath(file));
            // One unreadable picture does not stop the others from loading.
            continue;
        }
        // The file name without its last extension is what a point command must give as its icon:
        // "pump.png" becomes "pump", and "pump.big.png" becomes "pump.big".
        const QString name = QFileInfo(file).completeBaseName();
        const std::int32_t c = call(m_pointsLayer.get(), GIS_SF_ADDCATEGORY, name).toInt(-1);
        if (c < 0) continue;
        const ComPtr<IDispatch> s = dispatchOf(getAt(m_pointsLayer.get(), GIS_SF_CATEGORYSTYLE, c));
        put(s.get(), GIS_STYLE_POINTTYPE, std::int32_t(GIS_PT_PICTURE));
        put(s.get(), GIS_STYLE_PICTURE, image.get());
        m_iconNames << name;
    }
}

// ---- level of detail and the coordinate label --------------------------------------------------------

void CKuvGISCtrl::SetDetail(bool detailed) {
    // Skips the work when the state is unchanged, which matters because this is checked on each
    // extent change.
    if (detailed == m_bDetailed) return;
    const QString none;
    put(m_roads.get(), GIS_SF_VISIBILITYEXPRESSION, detailed ? none : kRoadsExpr);
    put(m_rivers.get(), GIS_SF_VISIBILITYEXPRESSION, detailed ? none : kRiversExpr);
    put(m_towns.get(), GIS_SF_VISIBILITYEXPRESSION, detailed ? none : kPlacesExpr);
    put(m_cities.get(), GIS_SF_VISIBILITYEXPRESSION, detailed ? none : kPlacesExpr);
    // The town labels have a filter of their own. It is switched together with the shapes,
    // otherwise names and points would disagree.
    put(dispatchOf(get(m_towns.get(), GIS_SF_LABELS)).get(), GIS_LB_VISIBILITYEXPRESSION,
        detailed ? none : kPlacesExpr);
    m_bDetailed = detailed;
}

void CKuvGISCtrl::OnMapExtentsChanged() {
    // The zoom back to the full extent changes the extents again: that change is ours.
    if (!m_bLayersLoaded || m_bInExtentsChange) return;
    m_bInExtentsChange = true;
    const double s = Scale();
    // The user has zoomed out past the full view. The map is brought back to it, and its scale is
    // read again, since it can differ after the window was resized.
    if (s > m_dStartScale) {
        call(map(), GIS_MAP_ZOOMTOMAXEXTENTS);
        m_dStartScale = Scale();
    }
    // Details appear when the scale falls under 30 percent of the full view's. With a full view at
    // 1 : 1 000 000 they switch on below 1 : 300 000 and off again from there up.
    const bool detailed = s < 0.3 * m_dStartScale;
    if (detailed != m_bDetailed) {
        SetDetail(detailed);
        Redraw();
    }
    m_bInExtentsChange = false;
}

void CKuvGISCtrl::OnMapMouseDown(std::int16_t button, std::int16_t, std::int32_t x, std::int32_t y) {
    // Button 2 is the right one. Other buttons are left to the control's own panning and zooming.
    if (button != 2) return;
    if (!m_bLayersLoaded || !m_drawingLabels) {
        logLine(kEventClick, QStringLiteral("right click before the map is loaded: no coordinates shown"));
        return;
    }
    if (m_nCoordLabel < 0) {
        double mx = 0, my = 0;
        // The control writes the map coordinates of the pixel into mx and my. These also place the
        // label, while the converted copies below supply its text.
        call(map(), GIS_MAP_PIXELTOPROJ, double(x), double(y), &mx, &my);
        double lon = mx, lat = my;
        // inverse works in place and expects longitude first. If it fails, no label is added and
        // the toggle stays off.
        if (!m_transform.isValid() || !m_transform.inverse(&lon, &lat)) {
            logLine(kEventClick, QStringLiteral("the clicked point cannot be converted to the input projection"),
                    QString::asprintf("%f, %f", mx, my));
            return;
        }
        // A new label goes to the end of the list, so the count before adding is its index. With 0
        // labels present it becomes label 0. The index is stored only if the add succeeds.
        const std::int32_t index = get(m_drawingLabels.get(), GIS_LB_COUNT).toInt();
        if (call(m_drawingLabels.get(), GIS_LB_ADDLABEL, QString::asprintf("%f\n%f", lat, lon), mx, my, 0.0,
                 std::int32_t(-1))
                .toInt(-1) >= 0)
            m_nCoordLabel = index;
    } else {
        // The second right click removes the label wherever it falls; its position is not looked
        // at.
        call(m_drawingLabels.get(), GIS_LB_REMOVELABEL, m_nCoordLabel);
        m_nCoordLabel = -1;
    }
    Redraw();
}

void CKuvGISCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // The map is static and shared by the instances of the class, which is why dispatch is given
    // this. Each entry links one event of the child kMapId to a handler.
    static const EventSinkMap<CKuvGISCtrl> sinks = {
        onEvent<&CKuvGISCtrl::OnMapMouseDown>(GIS_EV_MOUSEDOWN, kMapId),
        onEvent<&CKuvGISCtrl::OnMapExtentsChanged>(GIS_EV_EXTENTSCHANGED, kMapId),
    };
    if (map()) sinks.dispatch(this, sourceId, id, params);
}

// ---- commands ----------------------------------------------------------------------------------------

std::int32_t CKuvGISCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       Address record) {
    const auto* rec = record.as<const ValueRecord>();
    // A command is run only in the operator view, while running, for contact 1 and with a text
    // record. The type test must come before the pointer is read as a QString.
    if (m_bOperateView == 1 && m_bRunning && pinNum == 1 && rec && rec->type == RECORD_TEXT && rec->payload.pointer &&
        map()) {
        const QString text = *static_cast<const QString*>(rec->payload.pointer);
        ExecuteCommand(text);
    }
    // The base class gets the record in every case, including those where no command was run.
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvGISCtrl::ExecuteCommand(const QString& text) {
    // Commands that arrive before the layers exist are dropped, not queued.
    if (!m_bLayersLoaded) return;
    using K = geo::MapCommandKind;
    const geo::MapCommand c = geo::parseMapCommand(text);
    // The text itself goes into the log beside the reason, so the sender's mistake can be found.
    if (!c.error.isEmpty()) logLine(kEventCommand, QStringLiteral("the command is refused: ") + c.error, text);
    switch (c.kind) {
    case K::None: break;
    case K::Point: AddPoint(c.lat, c.lon, c.text); break;
    case K::Circle: AddCircle(c.lat, c.lon, c.color, c.radius, c.width); break;
    case K::Text: AddText(c.lat, c.lon, c.text, c.color); break;
    case K::Clear: ClearObjects(); break;
    case K::GotoStart:
        if (!m_bLocked) {
            call(map(), GIS_MAP_ZOOMTOMAXEXTENTS);
            // The window may have changed size since the last full view, so the reference scale is
            // taken again.
            m_dStartScale = Scale();
        }
        break;
    case K::GotoLock:
        // While locked, the Goto commands for the start view and for extents are ignored. A zoom
        // factor of 1.0 makes a zoom step change nothing, and the cursor mode that could pan is
        // switched off.
        m_bLocked = true;
        put(map(), GIS_MAP_ZOOMFACTOR, 1.0);
        if (m_nMouseMode != GIS_CM_NONE && m_nMouseMode != GIS_CM_SELECT) SetCursor(GIS_CM_NONE);
        break;
    case K::GotoUnlock:
        m_bLocked = false;
        put(map(), GIS_MAP_ZOOMFACTOR, 0.7);
        // Brings back the mode last ordered, including one that a Mouse command stored during the
        // lock.
        SetCursor(m_nMouseMode);
        break;
    case K::GotoExtents:
        if (!m_bLocked) GotoExtents(c.lat, c.lon, c.lat2, c.lon2);
        break;
    // Deleting a point also takes away the text at exactly the same coordinates. DeleteText alone
    // leaves the point.
    case K::DeletePoint:
        DeletePoint(c.lat, c.lon);
        DeleteText(c.lat, c.lon);
        break;
    case K::DeleteText: DeleteText(c.lat, c.lon); break;
    case K::DeleteCircle: DeleteCircle(c.lat, c.lon, c.radius, c.width, c.color); break;
    case K::Snapshot: SaveSnapshot(c.folder, c.name); break;
    case K::Mouse:
        // A negative mode means none was given and keeps the former one. During a lock the new
        // mode is only remembered.
        if (c.mouseMode >= 0) m_nMouseMode = c.mouseMode;
        if (!m_bLocked) SetCursor(m_nMouseMode);
        break;
    }
}

// A second command for the same coordinates does not add a point: it changes the icon when that
// differs and otherwise does nothing. The coordinates are converted first, so a point outside the
// projection's reach is refused before the list is searched.
void CKuvGISCtrl::AddPoint(double lat, double lon, const QString& icon) {
    double x = 0, y = 0;
    if (!ToMap(lat, lon, &x, &y)) return;
    for (GisPoint& p : m_points) {
        if (p.lat != lat || p.lon != lon) continue;
        if (p.icon != icon) {
            p.icon = icon;
            call(m_pointsLayer.get(), GIS_SF_SETSHAPECATEGORYNAME, p.shapeIndex, icon);
            Redraw();
        }
        return;
    }
    const ComPtr<IDispatch> shape = makeGisObject(GIS_SHAPE_PROGID);
    call(shape.get(), GIS_SHAPE_CREATE, std::int32_t(GIS_SHP_POINT));
    call(shape.get(), GIS_SHAPE_ADDPOINT, x, y);
    const std::int32_t index = call(m_pointsLayer.get(), GIS_SF_ADDSHAPE, shape.get()).toInt(-1);
    if (index < 0) {
        logLine(kEventCommand, QStringLiteral("the points layer refused a point"), get(m_pointsLayer.get(), GIS_SF_LASTERROR).toString());
        return;
    }
    // The icon is applied as a category name. It has an effect only if LoadPointIcons added a
    // category of that name.
    call(m_pointsLayer.get(), GIS_SF_SETSHAPECATEGORYNAME, index, icon);
    // Stored only after the layer has accepted the shape, so the list has no entry without a shape
    // behind it.
    m_points.push_back({lat, lon, index, icon});
    Redraw();
}

void CKuvGISCtrl::AddCircle(double lat, double lon, std::uint32_t color, double radius, double width) {
    // An identical circle is already there. Drawing it again would deepen its half-transparent
    // fill and leave a shape that one delete command would not remove.
    for (const GisCircle& c : m_circles)
        if (c.same(lat, lon, radius, width, color)) return;
    geo::GeoRing ring;
    QString error;
    // The outline is computed in latitude and longitude and projected afterwards, point by point,
    // so it is drawn with whatever distortion the map projection has at that place.
    if (!geo::circleRing(lat, lon, radius, width, &ring, &error)) {
        logLine(kEventCommand, QStringLiteral("the circle is refused: ") + error);
        return;
    }
    std::vector<double> xs = ring.lon, ys = ring.lat;
    if (!m_transform.isValid() || !m_transform.forward(xs, ys)) {
        logLine(kEventCommand, QStringLiteral("the circle cannot be converted to the map projection"),
                QString::asprintf("%f, %f", lat, lon));
        return;
    }
    // The control takes the coordinates as two arrays of doubles, x and y apart, and they must be
    // equally long.
    SafeArray ax(VT_R8, std::uint32_t(xs.size())), ay(VT_R8, std::uint32_t(ys.size()));
    std::copy(xs.begin(), xs.end(), ax.data<double>());
    std::copy(ys.begin(), ys.end(), ay.data<double>());
    const ComPtr<IDispatch> shape = makeGisObject(GIS_SHAPE_PROGID);
    call(shape.get(), GIS_SHAPE_CREATE, std::int32_t(GIS_SHP_POLYGON));
    call(shape.get(), GIS_SHAPE_ADDPOINTS, Variant(std::move(ax)), Variant(std::move(ay)));
    call(shape.get(), GIS_SHAPE_INSERTPART, std::int32_t(0), std::int32_t(0));
    // A ring needs a second part for its hole. Points 0 to 360 are the outer outline, so the inner
    // one starts at index 361; a change in the number of points circleRing makes must be followed
    // here.
    if (ring.hasHole()) call(shape.get(), GIS_SHAPE_INSERTPART, std::int32_t(361), std::int32_t(1));
    const std::int32_t index = call(m_circlesLayer.get(), GIS_SF_ADDSHAPE, shape.get()).toInt(-1);
    if (index < 0) {
        logLine(kEventCommand, QStringLiteral("the circles layer refused a circle"), get(m_circlesLayer.get(), GIS_SF_LASTERROR).toString());
        return;
    }
    // The index is known to be valid here, which also means the layer exists. The colour comes
    // from a category, because circles of one colour share one style.
    putProperty(m_circlesLayer.get(), GIS_SF_SHAPECATEGORY, index, CircleCategory(color));
    m_circles.push_back({lat, lon, radius, width, color, index});
    Redraw();
}

// Keeps one text per coordinate pair. A repeated command rewrites the existing label's text and
// colour in place, so its index and those of the others stay as they are.
void CKuvGISCtrl::AddText(double lat, double lon, const QString& text, std::uint32_t color) {
    double x = 0, y = 0;
    if (!ToMap(lat, lon, &x, &y)) return;
    for (GisText& t : m_texts) {
        if (t.lat != lat || t.lon != lon) continue;
        if (t.text != text || t.color != color) {
            t.text = text;
            t.color = color;
            put(pointLabels(), GIS_LB_TEXT, t.labelIndex, text);
            put(pointLabels(), GIS_LB_CATEGORY, t.labelIndex, LabelCategory(color));
            Redraw();
        }
        return;
    }
    // Labels are appended, so the present count is the index the new one will have. It must be
    // read before the add.
    const std::int32_t index = get(pointLabels(), GIS_LB_COUNT).toInt();
    const std::int32_t category = LabelCategory(color);
    if (call(pointLabels(), GIS_LB_ADDLABEL, text, x, y, 0.0, category).toInt(-1) < 0) {
        logLine(kEventCommand, QStringLiteral("the points layer refused a text"), text);
        return;
    }
    m_texts.push_back({lat, lon, text, color, index});
    Redraw();
}

// Finds the category whose fill has this colour, or adds one. The search keeps the number of
// categories at one per colour, however many circles are drawn.
std::int32_t CKuvGISCtrl::CircleCategory(std::uint32_t color) {
    IDispatch* layer = m_circlesLayer.get();
    const std::int32_t n = get(layer, GIS_SF_NUMCATEGORIES).toInt();
    for (std::int32_t i = 0; i < n; ++i)
        if (std::uint32_t(get(dispatchOf(getAt(layer, GIS_SF_CATEGORYSTYLE, i)).get(), GIS_STYLE_FILLCOLOR).toDouble()) == color) return i;
    const std::int32_t index = call(layer, GIS_SF_ADDCATEGORY, kCategoryName).toInt(-1);
    const ComPtr<IDispatch> s = dispatchOf(getAt(layer, GIS_SF_CATEGORYSTYLE, index));
    put(s.get(), GIS_STYLE_FILLCOLOR, color);
    put(s.get(), GIS_STYLE_LINECOLOR, color);
    // 128 of 255 is about half, so the map stays readable under the circle.
    put(s.get(), GIS_STYLE_FILLOPACITY, std::int32_t(128));
    return index;
}

// The same idea for texts: one label category per font colour. If no category can be added the
// result is -1, the value the coordinate label uses for having none.
std::int32_t CKuvGISCtrl::LabelCategory(std::uint32_t color) {
    IDispatch* lb = pointLabels();
    const std::int32_t n = get(lb, GIS_LB_NUMCATEGORIES).toInt();
    for (std::int32_t i = 0; i < n; ++i)
        if (std::uint32_t(getAt(lb, GIS_LB_CATEGORYFONTCOLOR, i).toDouble()) == color) return i;
    const std::int32_t index = call(lb, GIS_LB_ADDCATEGORY, kCategoryName).toInt(-1);
    if (index >= 0) {
        putProperty(lb, GIS_LB_CATEGORYFONTCOLOR, index, color);
        putProperty(lb, GIS_LB_CATEGORYFRAMEVISIBLE, index, false);
    }
    return index;
}

// Empties the lists and the map's layers together; clearing just one side would leave stored
// indices that point to nothing.
void CKuvGISCtrl::ClearObjects() {
    m_texts.clear();
    m_points.clear();
    m_circles.clear();
    // The points layer keeps its categories, unlike the circles layer and the labels. They are the
    // icons, which LoadPointIcons reads only once.
    call(m_pointsLayer.get(), GIS_SF_CLEAR);
    call(pointLabels(), GIS_LB_CLEAR);
    call(pointLabels(), GIS_LB_CLEARCATEGORIES);
    call(m_circlesLayer.get(), GIS_SF_CLEAR);
    call(m_circlesLayer.get(), GIS_SF_CLEARCATEGORIES);
    call(map(), GIS_MAP_CLEARDRAWING, m_nDrawing);
    // The coordinate label belonged to the drawing just cleared. Without this reset the next right
    // click would try to remove it instead of showing a new one.
    m_nCoordLabel = -1;
    Redraw();
}

void CKuvGISCtrl::GotoExtents(double lat1, double lon1, double lat2, double lon2) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!ToMap(lat1, lon1, &x1, &y1) || !ToMap(lat2, lon2, &x2, &y2)) return;
    const ComPtr<IDispatch> e = makeGisObject(GIS_EXTENTS_PROGID);
    // The bounds go in as smaller x, smaller y, then larger x, larger y. The first corner is thus
    // the upper left and the second the lower right: (60, 30) and (50, 40) in plain degrees give x
    // from 30 to 40 and y from 50 to 60.
    call(e.get(), GIS_EXT_SETBOUNDS, x1, y2, 0.0, x2, y1, 0.0);
    put(map(), GIS_MAP_EXTENTS, e.get());
}

// Indices kept for the objects after a removed one move down with the layer's.
void CKuvGISCtrl::DeletePoint(double lat, double lon) {
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        if (it->lat != lat || it->lon != lon) continue;
        // Copied out first, since the erase below makes the iterator unusable.
        const std::int32_t index = it->shapeIndex;
        call(m_pointsLayer.get(), GIS_SF_DELETESHAPE, index);
        m_points.erase(it);
        // With shapes 0, 1 and 2, deleting 1 turns the layer's shape 2 into 1, and the stored
        // index has to follow. Otherwise a later change would hit the wrong point.
        for (GisPoint& p : m_points)
            if (p.shapeIndex > index) --p.shapeIndex;
        Redraw();
        return;
    }
}

// Works on the labels of the points layer in the same way as DeletePoint does on its shapes.
// Coordinates without a text are passed over silently, which DeletePoint's command relies on.
void CKuvGISCtrl::DeleteText(double lat, double lon) {
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        if (it->lat != lat || it->lon != lon) continue;
        const std::int32_t index = it->labelIndex;
        call(pointLabels(), GIS_LB_REMOVELABEL, index);
        m_texts.erase(it);
        for (GisText& t : m_texts)
            if (t.labelIndex > index) --t.labelIndex;
        Redraw();
        return;
    }
}

void CKuvGISCtrl::DeleteCircle(double lat, double lon, double radius, double width, std::uint32_t color) {
    for (auto it = m_circles.begin(); it != m_circles.end(); ++it) {
        // All five values have to match, so of several rings around one centre just the one meant
        // is removed.
        if (!it->same(lat, lon, radius, width, color)) continue;
        const std::int32_t index = it->shapeIndex;
        call(m_circlesLayer.get(), GIS_SF_DELETESHAPE, index);
        m_circles.erase(it);
        for (GisCircle& c : m_circles)
            if (c.shapeIndex > index) --c.shapeIndex;
        Redraw();
        return;
    }
}

void CKuvGISCtrl::SaveSnapshot(const QString& folderText, const QString& nameText) {
    QString folder = folderText;
    // A folder that does not exist is treated as not given, and the bare file name goes to
    // MakeAbsolutePath. The test uses the toPosix form, but the text keeps its own style until the
    // whole path is converted below.
    if (folder.isEmpty() || !QDir(toPosix(folder)).exists()) folder.clear();
    else if (!folder.endsWith(u'\\') && !folder.endsWith(u'/')) folder += folder.startsWith(u'/') ? u'/' : u'\\';
    QString name = nameText;
    if (name.isEmpty()) {
        // The name is built from UTC, so it does not jump with local time changes. It goes down to
        // seconds: two unnamed snapshots within one second get the same file name.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(systemTimeNow() * 1000)), Qt::UTC);
        const QDate d = t.date();
        const QTime h = t.time();
        name = QString::asprintf("%04d%02d%02d_%02d%02d%02d_map", d.year(), d.month(), d.day(), h.hour(), h.minute(),
                                 h.second());
    }
    // The extension is added here, so the command gives the name without it.
    name += QStringLiteral(".png");
    const QString target = toPosix(MakeAbsolutePath(folder + name));
    const ComPtr<IDispatch> extents = dispatchOf(get(map(), GIS_MAP_EXTENTS));
    const ComPtr<IDispatch> image = dispatchOf(call(map(), GIS_MAP_SNAPSHOT, extents.get()));
    // A missing map, a failed snapshot and a failed save all end in this one log line.
    if (!image || !call(image.get(), GIS_IMAGE_SAVE, target, true, std::int32_t(GIS_IMG_PNG)).toBool())
        logLine(kEventSnapshot, QStringLiteral("the snapshot cannot be saved"), target);
}

const DispatchTable& CKuvGISCtrl::staticDispatchTable() {
    using C = CKuvGISCtrl;
    // The table continues the base class's one. Hosts reach a property by these ids and names, so
    // existing entries should keep both when new ones are added.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGIS"), {
        property<&C::GetBaseImage, &C::SetBaseImage>(1, "baseImageFile").help(QStringLiteral("Фон")),
        property<&C::GetRivers, &C::SetRivers>(2, "riversShapeFile").help(QStringLiteral("Линейный водный слой")),
        property<&C::GetLakes, &C::SetLakes>(3, "lakesShapeFile").help(QStringLiteral("Полигональный водный слой")),
        property<&C::GetTowns, &C::SetTowns>(4, "townsShapeFile").help(QStringLiteral("Точечный слой для городов")),
        property<&C::GetCities, &C::SetCities>(5, "citiesShapeFile").help(QStringLiteral("Полигональный слой для городов")),
        property<&C::GetRailroads, &C::SetRailroads>(6, "railroadsShapeFile").help(QStringLiteral("Слой железных дорог")),
        property<&C::GetRoads, &C::SetRoads>(7, "autoShapeFile").help(QStringLiteral("Слой автомобильных дорог")),
        property<&C::GetUserPoints, &C::SetUserPoints>(8, "pointShapeFile")
            .help(QStringLiteral("Пользовательский точечный слой")),
        property<&C::GetUserLines, &C::SetUserLines>(9, "lineShapeFile").help(QStringLiteral("Пользовательский линейный слой")),
        property<&C::GetMarkerFile, &C::SetMarkerFile>(10, "pointMarkerFile")
            .help(QStringLiteral("Иконка для пользовательского точечного слоя")),
        property<&C::GetSrcProjection, &C::SetSrcProjection>(11, "srcProjection")
            .help(QStringLiteral("Проекция входящих координат")),
        property<&C::GetDstProjection, &C::SetDstProjection>(12, "dstProjection").help(QStringLiteral("Проекция карты")),
        property<&C::GetBuildings, &C::SetBuildings>(13, "buildingsShapeFile").help(QStringLiteral("Слой зданий")),
        property<&C::GetIconsDir, &C::SetIconsDir>(14, "pointIconsDir").help(QStringLiteral("Каталог с иконками")),
        property<&C::GetBackgroundColor, &C::SetBackgroundColor>(15, "BackgroundColor")
            .help(QStringLiteral("Цвет фона карты")),
    });
    return t;
}

} // namespace kuv

// Registers the class as a component under these identifiers and the name Kuv.GIS.1. Hosts find it
// by them, so changing one breaks documents that already refer to it.
KUV_COMPONENT_MODULE(kuv::CKuvGISCtrl, "KuvGIS", "{F3C712D4-C68D-4A1E-B531-A23CDDA7609C}", "{D498E14F-CECF-4933-A72C-44A967EB2174}", "Kuv.GIS.1", "Карта", 1, 0)
