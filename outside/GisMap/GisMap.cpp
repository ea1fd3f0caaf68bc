// The GIS map control "KuvGis.Map.1": layers drawn with QPainter over a view in
// map units, the cursor modes, the wheel, pixel <-> map, snapshots.
#include <GisMap.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kuv::gis {

namespace {

// Keeps a list of layers and label drawings, shows them through a view rectangle in map units and
// turns mouse and wheel input into view changes. Map and pixel coordinates are converted through a
// Frame built on demand from the stored view and the client size. Most view changes end in
// changeView, which fits the rectangle to the window, repaints and tells the container; a running
// pan and a resize set the view directly. Painting goes through one paint method, shared by the
// window, render and SnapShot, so images match the screen. The view stays null until a layer with
// content or a caller sets it.
const bool g_registered = [] {
    // Runs while the library's statics are initialised, so the ProgIDs are known before a program
    // calls registerGisClasses itself.
    registerGisClasses();
    return true;
}();

// 96 pixels to the inch, map units taken as metres.
constexpr double kScalePerUnitPerPixel = 96.0 / 0.0254;
// Pixel size assumed while there is no window or its client area is empty, so conversions and
// snapshots still have a scale.
constexpr QSize kDefaultSize(640, 480);
// Limits how deeply ExtentsChanged handlers that set the view again can nest; see changeView.
constexpr int kMaxEventDepth = 4;

// Red sits in the lowest byte, as in a COLORREF: 0x0000FF is red and 0xFF0000 is blue. The top
// byte is ignored; opacity comes separately and is clamped to 0..255.
QColor colorOf(std::uint32_t c, int alpha = 255) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), std::clamp(alpha, 0, 255));
}

// The view fitted to the pixel size's aspect (square pixels), centred on the requested one.
QRectF fitted(const QRectF& v, QSize size) {
    if (v.isNull() || size.isEmpty()) return v;
    // The larger of the two scales wins, so the requested area is wholly visible and the other
    // direction gains room. A 100 x 100 view on 640 x 480 pixels gives max(0.156, 0.208) = 0.208
    // units per pixel and becomes about 133 x 100.
    const double upp = std::max(v.width() / size.width(), v.height() / size.height());
    // Written as a negated comparison so that NaN is caught as well as zero and negative values.
    if (!(upp > 0) || !std::isfinite(upp)) return v;
    const QPointF c = v.center();
    const double w = upp * size.width(), h = upp * size.height();
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}

// Converts between map units and pixels for one view and size. Map y grows upwards and pixel y
// downwards, so pixel row 0 lies at view.bottom(), which in a QRectF is the largest y, and
// view.top() is the southern edge. upp is map units per pixel, the same in both directions.
struct Frame {
    QRectF view;   // fitted
    QSize size;
    double upp = 1;
    QPointF toPixel(double x, double y) const { return {(x - view.left()) / upp, (view.bottom() - y) / upp}; }
    QPointF toMap(double px, double py) const { return {view.left() + px * upp, view.bottom() - py * upp}; }
};

// The result can be divided by without checks: an empty size becomes the default, a null view the
// unit square, and an unusable scale 1.
Frame frameOf(const QRectF& view, QSize size) {
    Frame f;
    f.size = size.isEmpty() ? kDefaultSize : size;
    f.view = fitted(view.isNull() ? QRectF(0, 0, 1, 1) : view, f.size);
    f.upp = f.view.width() / f.size.width();
    if (!(f.upp > 0) || !std::isfinite(f.upp)) f.upp = 1;
    return f;
}

Qt::PenStyle penStyle(std::int32_t s) { return s == GIS_LS_DASH ? Qt::DashLine : s == GIS_LS_DOT ? Qt::DotLine : Qt::SolidLine; }

// Draws one point symbol centred on a pixel position. A picture is drawn at its own size, ignoring
// pointSize; a picture type without an image falls through to the shapes below and ends as a
// square.
void drawSymbol(QPainter& p, const GisStyle& st, QPointF at) {
    if (st.pointType == GIS_PT_PICTURE) {
        if (GisImage* img = st.pictureImage(); img && !img->image().isNull()) {
            const QImage& im = img->image();
            p.drawImage(QPointF(at.x() - im.width() / 2.0, at.y() - im.height() / 2.0), im);
            return;
        }
    }
    // r is half the size in pixels, so symbols keep their size on screen at any zoom.
    const double r = std::clamp(double(st.pointSize), 1.0, 200.0) / 2;
    p.setPen(st.lineVisible ? QPen(colorOf(st.lineColor, st.lineOpacity), std::max(0.0f, st.lineWidth)) : QPen(Qt::NoPen));
    p.setBrush(st.fillVisible ? QBrush(colorOf(st.fillColor, st.fillOpacity)) : QBrush(Qt::NoBrush));
    switch (st.pointType) {
    case GIS_PT_CIRCLE:
        p.drawEllipse(at, r, r);
        break;
    case GIS_PT_DIAMOND: {
        const QPointF d[] = {at + QPointF(0, -r), at + QPointF(r, 0), at + QPointF(0, r), at + QPointF(-r, 0)};
        p.drawPolygon(d, 4);
        break;
    }
    case GIS_PT_STAR: {
        QPointF s[10];
        for (int i = 0; i < 10; ++i) {
            // Ten corners in steps of 36 degrees, starting straight up because pixel y grows
            // downwards; each odd corner is pulled in to 0.45 of the radius.
            const double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r * 0.45 : r;
            s[i] = at + QPointF(rr * std::cos(a), rr * std::sin(a));
        }
        p.drawPolygon(s, 10);
        break;
    }
    default:
        p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        break;
    }
}

// A line pattern with at least one line replaces the style's own line and is drawn even if
// lineVisible is off. Its lines are stroked over the same path in stored order, so a narrow line
// after a wide one gives a road with a casing.
void drawLines(QPainter& p, const GisStyle& st, const QPainterPath& path) {
    p.setBrush(Qt::NoBrush);
    if (st.useLinePattern)
        if (GisLinePattern* lp = st.pattern(); lp && !lp->lines().empty()) {
            for (const GisLinePattern::Line& l : lp->lines()) {
                QPen pen(colorOf(l.color, st.lineOpacity), l.width, penStyle(l.style), Qt::RoundCap, Qt::RoundJoin);
                p.setPen(pen);
                p.drawPath(path);
            }
            return;
        }
    if (!st.lineVisible) return;
    p.setPen(QPen(colorOf(st.lineColor, st.lineOpacity), std::max(0.0f, st.lineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Draws the text centred on the position plus the labels' offset. A valid category replaces the
// text colour and the frame and halo switches; font size, halo and frame colours still come from
// lb. A category index outside the list counts as none.
void drawLabel(QPainter& p, const GisLabels& lb, const GisLabels::Label& l, QPointF at) {
    const GisLabels::Category* cat =
        l.category >= 0 && std::size_t(l.category) < lb.categories().size() ? &lb.categories()[std::size_t(l.category)] : nullptr;
    const QColor text = colorOf(cat ? cat->fontColor : lb.fontColor);
    const bool frame = cat ? cat->frameVisible : lb.frameVisible;
    const bool halo = cat ? cat->haloVisible : lb.haloVisible;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(lb.fontSize);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QStringList lines = l.text.split(u'\n');
    double w = 0;
    for (const QString& s : lines) w = std::max(w, fm.horizontalAdvance(s));
    const double lh = fm.height(), h = lh * lines.size();
    p.save();
    p.translate(at + QPointF(lb.offsetX, lb.offsetY));
    // QPainter turns clockwise for positive angles, so the negation makes a label's rotation
    // counter-clockwise. It comes after the translation, so the text turns about its own centre.
    if (l.rotation != 0) p.rotate(-l.rotation);
    const QRectF box(-w / 2 - 2, -h / 2 - 1, w + 4, h + 2);
    if (frame) {
        p.setPen(QPen(colorOf(lb.fontColor), 1));
        p.setBrush(colorOf(lb.frameColor));
        p.drawRect(box);
    }
    for (int i = 0; i < lines.size(); ++i) {
        // drawText takes the baseline, hence the ascent added to the top of each line. Each line
        // is centred by its own width.
        const QPointF base(-fm.horizontalAdvance(lines[i]) / 2, -h / 2 + i * lh + fm.ascent());
        if (halo) {
            QPainterPath path;
            path.addText(base, font, lines[i]);
            // Half of a stroke falls inside the glyph outline and is covered by the text drawn
            // next, so the pen is twice haloSize: a size of 3 leaves 3 pixels visible around the
            // letters.
            p.setPen(QPen(colorOf(lb.haloColor), std::max(1, lb.haloSize) * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setPen(text);
        p.drawText(base, lines[i]);
    }
    p.restore();
}

} // namespace

void registerGisClasses() {
    registerStandinClass<GisMapCtrl>(QString::fromUtf16(GIS_MAP_PROGID));
    registerStandinClass<GisShapefile>(QString::fromUtf16(GIS_SHAPEFILE_PROGID));
    registerStandinClass<GisImage>(QString::fromUtf16(GIS_IMAGE_PROGID));
    registerStandinClass<GisLinePattern>(QString::fromUtf16(GIS_LINEPATTERN_PROGID));
    registerStandinClass<GisShape>(QString::fromUtf16(GIS_SHAPE_PROGID));
    registerStandinClass<GisExtents>(QString::fromUtf16(GIS_EXTENTS_PROGID));
    (void)g_registered;
}

const CLSID& GisMapCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_MAP_CLSID));
    return id;
}

// The table is built once, on first use, and ties the dispatch ids and names to the member
// functions. The types listed for MouseDown must match the arguments that mouseDown passes to
// fireEvent: two 16-bit and two 32-bit integers.
const DispatchTable& GisMapCtrl::staticDispatchTable() {
    using C = GisMapCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DMap"), {
        property<&C::GetBackColor, &C::SetBackColor>(GIS_MAP_BACKCOLOR, "BackColor"),
        property<&C::GetCursorMode, &C::SetCursorMode>(GIS_MAP_CURSORMODE, "CursorMode"),
        property<&C::GetSendMouseDown, &C::SetSendMouseDown>(GIS_MAP_SENDMOUSEDOWN, "SendMouseDown"),
        property<&C::GetSmoothDrawing, &C::SetSmoothDrawing>(GIS_MAP_SMOOTHDRAWING, "SmoothDrawing"),
        property<&C::GetExtents, &C::SetExtents>(GIS_MAP_EXTENTS, "Extents"),
        method<&C::Redraw>(GIS_MAP_REDRAW, "Redraw"),
        method<&C::AddLayer>(GIS_MAP_ADDLAYER, "AddLayer").params({"Object", "Visible"}),
        method<&C::RemoveLayer>(GIS_MAP_REMOVELAYER, "RemoveLayer").params({"LayerHandle"}),
        method<&C::RemoveAllLayers>(GIS_MAP_REMOVEALLLAYERS, "RemoveAllLayers"),
        property<&C::GetNumLayers>(GIS_MAP_NUMLAYERS, "NumLayers"),
        property<&C::GetLayerVisible, &C::SetLayerVisible>(GIS_MAP_LAYERVISIBLE, "LayerVisible"),
        method<&C::ZoomToMaxExtents>(GIS_MAP_ZOOMTOMAXEXTENTS, "ZoomToMaxExtents"),
        method<&C::ProjToPixel>(GIS_MAP_PROJTOPIXEL, "ProjToPixel").params({"projX", "projY", "pixelX", "pixelY"}),
        method<&C::PixelToProj>(GIS_MAP_PIXELTOPROJ, "PixelToProj").params({"pixelX", "pixelY", "projX", "projY"}),
        method<&C::SnapShot>(GIS_MAP_SNAPSHOT, "SnapShot").params({"BoundBox"}),
        method<&C::NewDrawing>(GIS_MAP_NEWDRAWING, "NewDrawing").params({"Projection"}),
        method<&C::ClearDrawing>(GIS_MAP_CLEARDRAWING, "ClearDrawing").params({"DrawHandle"}),
        property<&C::GetSendExtents, &C::SetSendExtents>(GIS_MAP_SENDEXTENTS, "SendOnExtentsChanged"),
        property<&C::GetZoomFactor, &C::SetZoomFactor>(GIS_MAP_ZOOMFACTOR, "ZoomPercent"),
        property<&C::GetCurrentScale>(GIS_MAP_CURRENTSCALE, "CurrentScale"),
        property<&C::GetDrawingLabels>(GIS_MAP_DRAWINGLABELS, "DrawingLabels"),
        method<&C::LayerHandleOf>(GIS_MAP_LAYERHANDLEOF, "LayerHandleOf").params({"Object"}),
    }, {
        event(GIS_EV_MOUSEDOWN, "MouseDown", {VT_I2, VT_I2, VT_I4, VT_I4}).params({"Button", "Shift", "x", "y"}),
        event(GIS_EV_EXTENTSCHANGED, "ExtentsChanged"),
    });
    return t;
}

GisMapCtrl::GisMapCtrl() { setJournalLimit(100000); }
GisMapCtrl::~GisMapCtrl() = default;

QSize GisMapCtrl::clientSize() const {
    QRect r;
    if (hwnd() && GetClientRect(hwnd(), &r) && !r.isEmpty()) return r.size();
    return kDefaultSize;
}

// ---- properties -------------------------------------------------------------------------------

void GisMapCtrl::SetBackColor(std::uint32_t v) {
    m_back = v;
    repaint();
}

void GisMapCtrl::SetCursorMode(std::int32_t v) {
    if (v < GIS_CM_ZOOMIN || v > GIS_CM_NONE) throw DispatchException(QStringLiteral("no cursor mode %1").arg(v), E_INVALIDARG);
    m_cursorMode = v;
    // mouseMove and mouseUp act on the current mode, so a drag begun under one mode must not go on
    // under another.
    m_dragging = false;
}

void GisMapCtrl::SetSmoothDrawing(bool v) {
    m_smooth = v;
    repaint();
}

// Zero is refused because wheel also uses the reciprocal. Below 1, turning the wheel forward
// shrinks the view and so zooms in; above 1 it does the opposite.
void GisMapCtrl::SetZoomFactor(double v) {
    if (!std::isfinite(v) || v <= 0 || v > 100) throw DispatchException(QStringLiteral("no zoom factor %1").arg(v), E_INVALIDARG);
    m_zoomFactor = v;
}

// Gives the view as shown, fitted to the current window, which can be larger than the one asked
// for. The object is a fresh copy; changing it has no effect on the map until it is passed to
// SetExtents.
ComPtr<IDispatch> GisMapCtrl::GetExtents() const {
    auto e = makeObject<GisExtents>();
    e->setRect(frameOf(m_view, clientSize()).view);
    return e;
}

void GisMapCtrl::SetExtents(IDispatch* extents) {
    auto* e = dynamic_cast<GisExtents*>(extents);
    // The cast also gives null for a null argument, so that raises the same error.
    if (!e) throw DispatchException(QStringLiteral("not an extents object"), E_INVALIDARG);
    changeView(e->rect());
}

void GisMapCtrl::setView(const QRectF& r) { changeView(r); }

// Normalises the rectangle, gives it a usable area, fits it to the window, repaints and fires
// ExtentsChanged if enabled. A rectangle with an infinite or NaN edge or size is ignored and the
// old view stays.
void GisMapCtrl::changeView(const QRectF& r) {
    QRectF v = r.normalized();
    if (!std::isfinite(v.left()) || !std::isfinite(v.top()) || !std::isfinite(v.width()) || !std::isfinite(v.height()))
        return;
    // A point or a line gets some room around it.
    if (v.width() <= 0 && v.height() <= 0) {
        // The margin is 1 percent of the larger coordinate, at least 0.01: a point at (500, 200)
        // gets 5 units on each side, so a 10 x 10 view.
        const double pad = std::max({std::fabs(v.left()), std::fabs(v.top()), 1.0}) * 0.01;
        v.adjust(-pad, -pad, pad, pad);
    } else if (v.width() <= 0) {
        v.adjust(-v.height() / 2, 0, v.height() / 2, 0);
    } else if (v.height() <= 0) {
        v.adjust(0, -v.width() / 2, 0, v.width() / 2);
    }
    // Remembered with the view so that WM_SIZE can work out the scale that was in use before the
    // window changed.
    m_viewSize = clientSize();
    m_view = fitted(v, m_viewSize);
    repaint();
    // A handler may set the extents again and so come back here. Beyond four nested events the
    // view is still changed but no further event is fired, which ends the loop. The counter is
    // shared by all maps on the thread.
    static thread_local int depth = 0;
    if (m_sendExtents && depth < kMaxEventDepth) {
        ++depth;
        fireEvent(GIS_EV_EXTENTSCHANGED);
        --depth;
    }
}

// The denominator of the map scale: 0.2 units per pixel gives 0.2 * 3779.5, about 1:756.
double GisMapCtrl::GetCurrentScale() const { return frameOf(m_view, clientSize()).upp * kScalePerUnitPerPixel; }

// ---- layers ------------------------------------------------------------------------------------

std::int32_t GisMapCtrl::AddLayer(IDispatch* layer, bool visible) {
    // Null and objects of other classes are refused with -1, as is a layer beyond the limit. paint
    // and layerBounds rely on these two classes.
    if (!dynamic_cast<GisShapefile*>(layer) && !dynamic_cast<GisImage*>(layer)) return -1;
    // An object already in the map keeps its place and visibility; the visible argument is then
    // ignored and the existing handle returned.
    if (const std::int32_t h = LayerHandleOf(layer); h >= 0) return h;
    if (m_layers.size() >= std::size_t(GIS_MAX_LAYERS)) return -1;
    m_layers.push_back({m_nextHandle++, ComPtr<IDispatch>(layer), visible});
    const std::int32_t handle = m_layers.back().handle;
    // The first layer with something in it sets the view.
    if (m_view.isNull()) {
        bool any = false;
        const QRectF b = layerBounds(layer, &any);
        // An empty layer leaves the view null, so the next layer with content can still set it.
        if (any) changeView(b);
    }
    repaint();
    return handle;
}

// any must be asked instead of testing the rectangle: a layer holding a single point has content,
// yet its bounds have no width or height and count as null.
QRectF GisMapCtrl::layerBounds(IDispatch* layer, bool* any) {
    *any = false;
    if (auto* sf = dynamic_cast<GisShapefile*>(layer)) {
        for (const GisShapefile::Record& r : sf->records())
            if (!r.points.empty()) {
                *any = true;
                break;
            }
        return sf->bounds();
    }
    if (auto* im = dynamic_cast<GisImage*>(layer)) {
        *any = !im->image().isNull();
        return im->bounds();
    }
    return {};
}

// An unknown handle removes nothing. The view stays as it is even if the last layer goes.
void GisMapCtrl::RemoveLayer(std::int32_t handle) {
    std::erase_if(m_layers, [handle](const Layer& l) { return l.handle == handle; });
    repaint();
}

void GisMapCtrl::RemoveAllLayers() {
    m_layers.clear();
    repaint();
}

bool GisMapCtrl::GetLayerVisible(std::int32_t handle) const {
    for (const Layer& l : m_layers)
        if (l.handle == handle) return l.visible;
    return false;
}

void GisMapCtrl::SetLayerVisible(std::int32_t handle, bool v) {
    for (Layer& l : m_layers)
        if (l.handle == handle) l.visible = v;
    repaint();
}

// Compares the interface pointers, so two shapefiles with equal content are different layers. Null
// gives -1.
std::int32_t GisMapCtrl::LayerHandleOf(IDispatch* layer) const {
    for (const Layer& l : m_layers)
        if (layer && l.object.get() == layer) return l.handle;
    return -1;
}

// Hidden layers count too; empty ones do not. If no layer has content, the view is left alone.
void GisMapCtrl::ZoomToMaxExtents() {
    QRectF all;
    bool anyAt = false;
    for (const Layer& l : m_layers) {
        bool any = false;
        const QRectF b = layerBounds(l.object.get(), &any);
        if (!any) continue;
        // The union is built by hand because QRectF::united skips a null rectangle and would lose
        // a layer made of a single point.
        all = anyAt ? QRectF(QPointF(std::min(all.left(), b.left()), std::min(all.top(), b.top())),
                             QPointF(std::max(all.right(), b.right()), std::max(all.bottom(), b.bottom())))
                    : b;
        anyAt = true;
    }
    if (anyAt) changeView(all);
}

// Results are fractions of pixels and can lie outside the window. Either output pointer may be
// null; the same goes for PixelToProj.
void GisMapCtrl::ProjToPixel(double x, double y, double* px, double* py) const {
    const QPointF p = frameOf(m_view, clientSize()).toPixel(x, y);
    if (px) *px = p.x();
    if (py) *py = p.y();
}

void GisMapCtrl::PixelToProj(double px, double py, double* x, double* y) const {
    const QPointF p = frameOf(m_view, clientSize()).toMap(px, py);
    if (x) *x = p.x();
    if (y) *y = p.y();
}

// Renders the given area at the window's pixel size without touching the current view, and gives
// the image the position and pixel size it needs to be added as a layer in the same place.
ComPtr<IDispatch> GisMapCtrl::SnapShot(IDispatch* extents) {
    auto* e = dynamic_cast<GisExtents*>(extents);
    if (!e) throw DispatchException(QStringLiteral("not an extents object"), E_INVALIDARG);
    const QSize size = clientSize();
    const Frame f = frameOf(e->rect(), size);
    auto img = makeObject<GisImage>();
    img->setImage(render(e->rect(), size.width(), size.height()));
    img->SetDX(f.upp);
    img->SetDY(f.upp);
    // The image is placed by the centre of its lower left pixel, half a pixel in from the edge: a
    // left edge of 100 at 2 units per pixel gives 101. For y the lower edge is view.top().
    img->SetXllCenter(f.view.left() + f.upp / 2);
    img->SetYllCenter(f.view.top() + f.upp / 2);
    return img;
}

// The projection argument is ignored. Drawings have their own handle counter, so a drawing and a
// layer may carry the same number.
std::int32_t GisMapCtrl::NewDrawing(std::int32_t) {
    if (m_drawings.size() >= std::size_t(GIS_MAX_LAYERS)) return -1;
    auto labels = makeObject<GisLabels>();
    m_drawings.push_back({m_nextDrawing++, labels});
    return m_drawings.back().handle;
}

// Empties the labels but keeps the drawing, so its handle and labels object can be filled again.
void GisMapCtrl::ClearDrawing(std::int32_t handle) {
    for (Drawing& d : m_drawings)
        if (d.handle == handle) d.labels->Clear();
    repaint();
}

ComPtr<IDispatch> GisMapCtrl::GetDrawingLabels(std::int32_t handle) const {
    for (const Drawing& d : m_drawings)
        if (d.handle == handle) return d.labels;
    return {};
}

void GisMapCtrl::Redraw() {
    // Counts explicit Redraw calls only; the setters call repaint directly.
    ++m_redraws;
    repaint();
}

// ---- drawing ---------------------------------------------------------------------------------------

QImage GisMapCtrl::render(int width, int height) const {
    QSize size(width, height);
    if (size.isEmpty()) size = clientSize();
    return render(m_view, size.width(), size.height());
}

QImage GisMapCtrl::render(const QRectF& view, int width, int height) const {
    // At least one pixel each way, because a QPainter cannot paint on a null image. The pixels
    // start uninitialised; the background fill in paint covers them all.
    QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    QPainter p(&img);
    paint(p, view, img.size());
    return img;
}

// Fills the background, then draws the layers in list order, each with its labels directly over
// it, and finally the drawings on top. A later layer therefore also covers the labels of earlier
// ones.
void GisMapCtrl::paint(QPainter& p, const QRectF& view, QSize size) const {
    p.fillRect(QRect(QPoint(0, 0), size), colorOf(m_back));
    if (view.isNull()) return;
    const Frame f = frameOf(view, size);
    p.setRenderHint(QPainter::Antialiasing, m_smooth);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    const QRectF visible = f.view;

    // Builds one path from all parts of a shape. parts holds the index of each part's first point:
    // {0, 5} with 9 points gives points 0 to 4 and 5 to 8; no parts means one run. The odd-even
    // fill leaves a ring inside another ring open, which makes holes in polygons.
    auto pathOf = [&](const GisShapefile::Record& r, bool closed) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        const std::size_t n = r.points.size();
        std::vector<std::size_t> starts;
        for (std::int32_t s : r.parts) starts.push_back(std::size_t(s));
        if (starts.empty()) starts.push_back(0);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t a = starts[k], b = k + 1 < starts.size() ? starts[k + 1] : n;
            if (a >= b) continue;
            path.moveTo(f.toPixel(r.points[a].x(), r.points[a].y()));
            for (std::size_t i = a + 1; i < b; ++i) path.lineTo(f.toPixel(r.points[i].x(), r.points[i].y()));
            if (closed) path.closeSubpath();
        }
        return path;
    };

    for (const Layer& layer : m_layers) {
        if (!layer.visible) continue;
        if (auto* im = dynamic_cast<GisImage*>(layer.object.get())) {
            if (im->image().isNull()) continue;
            const QRectF b = im->bounds();
            // The image's top left pixel corner belongs to b.bottom(), the largest map y; see
            // Frame.
            const QPointF tl = f.toPixel(b.left(), b.bottom()), br = f.toPixel(b.right(), b.top());
            p.setOpacity(im->GetOpacity() / 255.0);
            p.drawImage(QRectF(tl, br), im->image());
            // Back to opaque, or the layers after this one would be faded too.
            p.setOpacity(1);
            continue;
        }
        auto* sf = dynamic_cast<GisShapefile*>(layer.object.get());
        if (!sf) continue;
        const auto& recs = sf->records();
        const QString expr = sf->GetVisibilityExpression();
        // Marks the shapes actually drawn, so the label loop below can leave out labels of shapes
        // that were culled, filtered or hidden.
        std::vector<char> shown(recs.size(), 0);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const GisShapefile::Record& r = recs[i];
            // The 64-pixel margin keeps symbols and wide lines whose geometry lies just off the
            // edge. It also gives a single point's bounds some area, without which
            // QRectF::intersects would never report a hit.
            if (r.points.empty() || !r.bounds.adjusted(-f.upp * 64, -f.upp * 64, f.upp * 64, f.upp * 64).intersects(visible))
                continue;
            // Tested after the bounds, so the expression is evaluated only for shapes near the
            // view.
            if (!sf->matches(expr, std::int32_t(i))) continue;
            const GisStyle& st = r.category >= 0 && std::size_t(r.category) < sf->categories().size()
                                     ? *sf->categories()[std::size_t(r.category)].style
                                     : sf->style();
            // A category's style replaces the layer's for drawing, but hiding the layer's own
            // style hides the shapes of its categories too.
            if (!st.visible || !sf->style().visible) continue;
            shown[i] = 1;
            switch (sf->GetShapeType()) {
            case GIS_SHP_POINT:
                for (const QPointF& pt : r.points) drawSymbol(p, st, f.toPixel(pt.x(), pt.y()));
                break;
            case GIS_SHP_POLYLINE:
                drawLines(p, st, pathOf(r, false));
                break;
            case GIS_SHP_POLYGON: {
                const QPainterPath path = pathOf(r, true);
                p.setPen(st.lineVisible ? QPen(colorOf(st.lineColor, st.lineOpacity), std::max(0.0f, st.lineWidth)) : QPen(Qt::NoPen));
                p.setBrush(st.fillVisible ? QBrush(colorOf(st.fillColor, st.fillOpacity)) : QBrush(Qt::NoBrush));
                p.drawPath(path);
                break;
            }
            default:
                break;
            }
            if (r.selected) {
                p.setPen(QPen(QColor(255, 255, 0), 3));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(f.toPixel(r.bounds.left(), r.bounds.bottom()), f.toPixel(r.bounds.right(), r.bounds.top())));
            }
        }
        // Labels over their layer: those of shown shapes (where the labels' expression holds) and free ones.
        const GisLabels& lb = sf->labels();
        if (!lb.visible) continue;
        for (const GisLabels::Label& l : lb.labels()) {
            if (l.shape >= 0) {
                if (std::size_t(l.shape) >= shown.size() || !shown[std::size_t(l.shape)]) continue;
                if (!sf->matches(lb.visibilityExpression, l.shape)) continue;
            }
            const QPointF at = f.toPixel(l.x, l.y);
            // Drops labels anchored more than 200 pixels outside the image before any text is
            // measured; the margin lets a label centred off the edge still reach in.
            if (!QRectF(QPointF(-200, -200), QSizeF(size.width() + 400, size.height() + 400)).contains(at)) continue;
            drawLabel(p, lb, l, at);
        }
    }
    for (const Drawing& d : m_drawings) {
        if (!d.labels->visible) continue;
        for (const GisLabels::Label& l : d.labels->labels()) drawLabel(p, *d.labels, l, f.toPixel(l.x, l.y));
    }
}

// ---- the mouse ----------------------------------------------------------------------------------------

void GisMapCtrl::wheel(QPoint pixel, int delta) {
    if (delta == 0 || m_zoomFactor == 1.0 || m_view.isNull()) return;
    const Frame f = frameOf(m_view, clientSize());
    // Only the sign of delta counts, so one message is one step however far the wheel turned.
    const double k = delta > 0 ? m_zoomFactor : 1.0 / m_zoomFactor;
    const QPointF at = f.toMap(pixel.x(), pixel.y());
    // The point under the cursor stays there.
    const double w = f.view.width() * k, h = f.view.height() * k;
    // Distances from the cursor to the edges shrink or grow by k. With a view from 0 to 100, the
    // cursor at 25 and k = 0.5, left becomes 25 - 12.5 = 12.5 and the width 50, so 25 is still a
    // quarter of the way across.
    const double left = at.x() - (at.x() - f.view.left()) * k, bottom = at.y() + (f.view.bottom() - at.y()) * k;
    changeView(QRectF(left, bottom - h, w, h));
}

// button is 1 for left, 2 for right and 4 for middle; shift has 1 for Shift and 2 for Control. The
// event is fired first and for each button, so a handler can change the mode or view before the
// click is acted on. Only the left button goes further.
void GisMapCtrl::mouseDown(int button, int shift, QPoint pixel) {
    if (m_sendMouseDown) fireEvent(GIS_EV_MOUSEDOWN, std::int16_t(button), std::int16_t(shift), std::int32_t(pixel.x()), std::int32_t(pixel.y()));
    if (button != 1 || m_view.isNull()) return;
    switch (m_cursorMode) {
    case GIS_CM_ZOOMIN:
    case GIS_CM_PAN:
        m_dragging = true;
        m_dragFrom = m_dragTo = pixel;
        // The view at the start of the drag is kept, so panning works from the total distance and
        // does not add up rounding from move to move.
        m_dragView = frameOf(m_view, clientSize()).view;
        // With the capture, moves and the button release still arrive when the cursor leaves the
        // window.
        if (hwnd()) SetCapture(hwnd());
        break;
    case GIS_CM_ZOOMOUT: {
        const Frame f = frameOf(m_view, clientSize());
        const QPointF c = f.toMap(pixel.x(), pixel.y());
        // Twice the width and height, centred on the clicked point.
        changeView(QRectF(c.x() - f.view.width(), c.y() - f.view.height(), f.view.width() * 2, f.view.height() * 2));
        break;
    }
    case GIS_CM_SELECT: {
        const Frame f = frameOf(m_view, clientSize());
        const QPointF c = f.toMap(pixel.x(), pixel.y());
        // Four pixels in map units. Both the click box and the shape's bounds are widened by it,
        // so a shape is hit up to nearly 8 pixels away. The test uses bounds, not outlines.
        const double tol = f.upp * 4;
        const QRectF hit(c.x() - tol, c.y() - tol, 2 * tol, 2 * tol);
        // Toggles each hit shape in all visible, selectable layers, not just the topmost one.
        for (const Layer& l : m_layers)
            if (auto* sf = dynamic_cast<GisShapefile*>(l.object.get()); sf && l.visible && sf->GetSelectable())
                for (std::int32_t i = 0; i < sf->GetNumShapes(); ++i) {
                    const QRectF& b = sf->records()[std::size_t(i)].bounds;
                    if (!sf->records()[std::size_t(i)].points.empty() &&
                        b.adjusted(-tol, -tol, tol, tol).intersects(hit))
                        sf->SetSelected(i, !sf->GetSelected(i));
                }
        repaint();
        break;
    }
    default:
        break;
    }
}

void GisMapCtrl::mouseMove(QPoint pixel) {
    if (!m_dragging) return;
    m_dragTo = pixel;
    // In zoom-in mode only m_dragTo changes, and WM_PAINT draws the rubber band from it.
    if (m_cursorMode == GIS_CM_PAN) {
        const double upp = m_dragView.width() / std::max(1, clientSize().width());
        const QPointF d = QPointF(pixel - m_dragFrom) * upp;
        // The view moves against the cursor so the map follows it. At 2 units per pixel, a drag 10
        // right and 5 down moves the view by -20 in x and +10 in y; y keeps its sign because the
        // axes run opposite ways.
        m_view = m_dragView.translated(-d.x(), d.y());
    }
    repaint();
}

void GisMapCtrl::mouseUp(int button, QPoint pixel) {
    if (button != 1 || !m_dragging) return;
    // Takes in the release position, and has to run before m_dragging is cleared, since mouseMove
    // does nothing without a drag.
    if (m_cursorMode == GIS_CM_PAN) mouseMove(pixel);
    m_dragging = false;
    ReleaseCapture();
    if (m_cursorMode == GIS_CM_PAN) {
        // The moves set m_view directly without an event; this call reports the finished pan once.
        changeView(m_view);
    } else if (m_cursorMode == GIS_CM_ZOOMIN) {
        const Frame f = frameOf(m_view, clientSize());
        const QRect r = QRect(m_dragFrom, pixel).normalized();
        // A smaller rectangle counts as a click, which halves the view around the point. QRect
        // includes both corners, so a drag right from 10 to 13 is 4 wide and still a click.
        if (r.width() > 4 && r.height() > 4) {
            // r.bottom() is the lower edge on screen and so the smaller map y, which gives a
            // rectangle of positive height.
            const QPointF a = f.toMap(r.left(), r.bottom()), b = f.toMap(r.right(), r.top());
            changeView(QRectF(a, b));
        } else {
            const QPointF c = f.toMap(pixel.x(), pixel.y());
            changeView(QRectF(c.x() - f.view.width() / 4, c.y() - f.view.height() / 4, f.view.width() / 2, f.view.height() / 2));
        }
    }
}

LRESULT GisMapCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Mouse messages to a disabled control are swallowed: the handlers are not called, but 0 is
    // returned.
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    const QPoint at(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    const int shift = ((w & MK_SHIFT) ? 1 : 0) | ((w & MK_CONTROL) ? 2 : 0);
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) {
            paint(p, m_view, client.size());
            // Drawn here and not in paint, so the rubber band never gets into snapshots.
            if (m_dragging && m_cursorMode == GIS_CM_ZOOMIN) {
                p.setPen(QPen(Qt::black, 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRect(m_dragFrom, m_dragTo).normalized());
            }
        });
        return 0;
    case WM_SIZE: {
        // The scale and the centre stay; the window shows more or less around them.
        const QSize now = clientSize();
        // Resizing keeps units per pixel: a view 640 units wide on 640 pixels becomes 800 wide on
        // 800 pixels, about the same centre. No ExtentsChanged is fired for it.
        if (!m_view.isNull() && !m_viewSize.isEmpty() && now != m_viewSize) {
            const double upp = m_view.width() / m_viewSize.width();
            const QPointF c = m_view.center();
            m_view = QRectF(c.x() - upp * now.width() / 2, c.y() - upp * now.height() / 2, upp * now.width(), upp * now.height());
            m_viewSize = now;
        }
        repaint();
        return Control::windowProc(msg, w, l);
    }
    case WM_LBUTTONDOWN:
        if (enabled) mouseDown(1, shift, at);
        return 0;
    case WM_RBUTTONDOWN:
        if (enabled) mouseDown(2, shift, at);
        return 0;
    case WM_MBUTTONDOWN:
        if (enabled) mouseDown(4, shift, at);
        return 0;
    case WM_MOUSEMOVE:
        if (enabled) mouseMove(at);
        return 0;
    case WM_LBUTTONUP:
        if (enabled) mouseUp(1, at);
        return 0;
    case WM_MOUSEWHEEL:
        // The position is in screen coordinates.
        if (enabled) wheel(hwnd() ? ScreenToClient(hwnd(), at) : at, GET_WHEEL_DELTA_WPARAM(w));
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

} // namespace kuv::gis
