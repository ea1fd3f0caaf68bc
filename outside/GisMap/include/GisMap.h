/*
 * Declares a map control and the dispatch objects it draws, all of which can be driven by a host
 * through Invoke or by C++ through typed members. The control keeps an ordered list of layers,
 * each a shape layer or an image held as IDispatch, and a separate list of drawings that carry
 * only labels. A shape layer owns its records, categories, one style and one label set, and the
 * label set points back to the layer to read attributes. Records, categories and labels refer to
 * each other by index, so removing an entry affects whatever stores its number. Drawing works from
 * a view rectangle in map units, either the one stored for the window or one passed in.
 */
#pragma once
// The GIS map control "KuvGis.Map.1" and its objects: shape layers read with
// shapelib or made in memory, images, line patterns, shapes, extents, labels
// and categories, drawn with QPainter. Hosts call everything by dispatch id
// (GisMapInterface.h); tests also use the C++ members. The map keeps a journal
// of the calls it receives; every object's calls go to objectJournal().
#include <GisMapInterface.h>
#include <StandinControl.h>

#include <kuv/control.h>
#include <kuv/dispatch_table.h>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kuv::gis {

// The name is enough here, because the class is held only through shared_ptr, which picks up its
// deleter where the object is made.
class GisExpression;
class GisImage;
class GisLinePattern;

// Calls of every map object in the process, with the object's class name.
struct GisObjectCall {
    QString className;
    DISPID id = 0;
    WORD kind = 0;                 // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    std::vector<Variant> args;
};
// Returns a copy, so calls made afterwards do not show up in it. The journal spans the whole
// process, so a test has to clear it first if it wants to see only its own calls.
KUV_API std::vector<GisObjectCall> objectJournal();
KUV_API void clearObjectJournal();

// What the object classes share: the journal in Invoke.
class KUV_API GisObject : public Dispatchable {
public:
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override;
    virtual QString className() const = 0;
};

class KUV_API GisExtents : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();
    QString className() const override { return QStringLiteral("Extents"); }
    // All the minimums come first, then all the maximums. Six doubles in a wrong order still
    // compile, so (0, 0, 0, 10, 20, 0) is x 0 to 10 and y 0 to 20, not three min and max pairs.
    void SetBounds(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);
    double GetXMin() const { return m_r.left(); }
    double GetYMin() const { return m_r.top(); }
    // QRectF::right() is left plus width, without the minus one of the integer QRect: left 10 and
    // width 5 give 15.
    double GetXMax() const { return m_r.right(); }
    double GetYMax() const { return m_r.bottom(); }
    double GetZMin() const { return m_zmin; }
    double GetZMax() const { return m_zmax; }
    // x from left to right, y from top (ymin) to bottom (ymax): map units, y up on screen.
    QRectF rect() const { return m_r; }
    // Normalizing keeps ymin at or below ymax when the rectangle comes in upside down: top 50 with
    // height -30 is stored as top 20 with height 30. The z range is left as it was.
    void setRect(const QRectF& r) { m_r = r.normalized(); }
private:
    QRectF m_r;
    double m_zmin = 0, m_zmax = 0;
};

class KUV_API GisImage : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();
    QString className() const override { return QStringLiteral("Image"); }
    bool Open(const QString& path);
    bool Save(const QString& path, bool writeWorld, std::int32_t type);
    std::int32_t GetWidth() const { return m_image.width(); }
    std::int32_t GetHeight() const { return m_image.height(); }
    double GetXllCenter() const { return m_xll; }
    void SetXllCenter(double v) { m_xll = v; }
    double GetYllCenter() const { return m_yll; }
    void SetYllCenter(double v) { m_yll = v; }
    double GetDX() const { return m_dx; }
    void SetDX(double v) { m_dx = v; }
    double GetDY() const { return m_dy; }
    void SetDY(double v) { m_dy = v; }
    QString GetFileName() const { return m_fileName; }
    QString GetLastError() const { return m_error; }
    std::int32_t GetOpacity() const { return m_opacity; }
    void SetOpacity(std::int32_t v);

    const QImage& image() const { return m_image; }
    // Replaces the pixels only; the position and cell sizes stay. The covered map area therefore
    // follows the new size: with a cell width of 2, going from 100 to 50 pixels across shrinks it
    // from 200 to 100 units.
    void setImage(const QImage& img) { m_image = img; }
    // The map rectangle the picture covers.
    QRectF bounds() const;
private:
    QImage m_image;
    // A cell one unit wide and centred at 0.5 spans 0 to 1, so by default the picture's lower left
    // corner sits at the map origin.
    double m_xll = 0.5, m_yll = 0.5, m_dx = 1, m_dy = 1;
    std::int32_t m_opacity = 255;
    QString m_fileName, m_error;
};

class KUV_API GisLinePattern : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    struct Line {
        std::uint32_t color = 0;
        float width = 1;
        std::int32_t style = GIS_LS_SOLID;
    };
    static const CLSID& classId();
    QString className() const override { return QStringLiteral("LinePattern"); }
    void AddLine(std::uint32_t color, float width, std::int32_t style);
    std::int32_t GetCount() const { return std::int32_t(m_lines.size()); }
    void Clear() { m_lines.clear(); }
    // Refers to the live list, so do not hold it across AddLine or Clear.
    const std::vector<Line>& lines() const { return m_lines; }
private:
    std::vector<Line> m_lines;
};

// All points lie in one flat list, and parts are only start positions in it. Any change to the
// order or number of points has to keep those positions in step.
class KUV_API GisShape : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();
    QString className() const override { return QStringLiteral("Shape"); }
    bool Create(std::int32_t type);
    std::int32_t AddPoint(double x, double y);
    bool InsertPart(std::int32_t firstPoint, std::int32_t partIndex);
    std::int32_t GetNumPoints() const { return std::int32_t(m_points.size()); }
    // Counts the stored starts, so a shape made of one implicit part reports 0 here, not 1. Code
    // that loops over parts has to handle that case separately.
    std::int32_t GetNumParts() const { return std::int32_t(m_parts.size()); }
    std::int32_t GetShapeType() const { return m_type; }
    double GetX(std::int32_t i) const;
    double GetY(std::int32_t i) const;
    std::int32_t GetPart(std::int32_t i) const;
    std::int32_t AddPoints(const Variant& xs, const Variant& ys);

    std::int32_t type() const { return m_type; }
    const std::vector<QPointF>& points() const { return m_points; }
    // First point of every part (empty: one part from 0).
    const std::vector<std::int32_t>& parts() const { return m_parts; }
    // Takes both lists by value, so a caller that is done with its vectors can move them in and
    // avoid a copy.
    void setData(std::int32_t type, std::vector<QPointF> points, std::vector<std::int32_t> parts);
    QRectF bounds() const;
private:
    std::int32_t m_type = GIS_SHP_NULL;
    std::vector<QPointF> m_points;
    // With 8 points and starts 0 and 4, the first part is points 0 to 3 and the second is points 4
    // to 7; a part ends where the next one starts or at the end of the points.
    std::vector<std::int32_t> m_parts;
};

// Has no class id of its own, unlike the shape or image: a host reaches a style through a shape
// layer or one of its categories.
class KUV_API GisStyle : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    QString className() const override { return QStringLiteral("Style"); }
    std::uint32_t fillColor = 0xC0C0C0;
    std::int32_t fillOpacity = 255;
    bool fillVisible = true;
    std::uint32_t lineColor = 0;
    float lineWidth = 1;
    std::int32_t lineOpacity = 255;
    bool lineVisible = true;
    std::int32_t pointType = GIS_PT_SQUARE;
    float pointSize = 6;
    ComPtr<IDispatch> picture;          // a GisImage
    ComPtr<IDispatch> linePattern;      // a GisLinePattern
    // Separate from the pattern object: SetLinePattern stores the object and leaves this flag
    // alone, so both have to be set.
    bool useLinePattern = false;
    bool visible = true;

    // Gives the painter the concrete class behind the IDispatch. The raw pointer carries no
    // reference, so it is good only while the picture member still holds the object, and a style
    // starts with no picture at all.
    GisImage* pictureImage() const;
    GisLinePattern* pattern() const;
private:
    IDispatch* GetPicture() const { return picture.get(); }
    void SetPicture(IDispatch* v) { picture = v; }
    IDispatch* GetLinePattern() const { return linePattern.get(); }
    void SetLinePattern(IDispatch* v) { linePattern = v; }
    // Dispatch calls go through this setter, but C++ code can write the public field directly. A
    // range rule kept only in the setter does not cover those writes.
    void SetFillOpacity(std::int32_t v);
    std::int32_t GetFillOpacity() const { return fillOpacity; }
    void SetLineOpacity(std::int32_t v);
    std::int32_t GetLineOpacity() const { return lineOpacity; }
};

// The two classes refer to each other. GisLabels needs just a pointer and so comes first, while
// the layer dereferences its labels inline and needs their full definition.
class GisShapefile;

class KUV_API GisLabels : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    struct Label {
        QString text;
        double x = 0, y = 0, rotation = 0;
        // An index into m_categories, or -1 for a label in no category.
        std::int32_t category = -1;
        // This is a position in the owner's shape list, so it has to move with that list. After
        // shape 3 is deleted, labels with 3 are dropped and a label with 5 becomes 4. Labels that
        // were not generated keep -1.
        std::int32_t shape = -1;        // the shape a generated label belongs to
    };
    // Overrides only colour, frame and halo visibility. Font size, halo size and offsets have no
    // field here and exist once for the whole label set.
    struct Category {
        QString name;
        std::uint32_t fontColor = 0;
        bool frameVisible = false;
        bool haloVisible = false;
    };
    QString className() const override { return QStringLiteral("Labels"); }

    std::int32_t Generate(const QString& expression, std::int32_t placement, bool ignoreEmpty);
    std::int32_t GetCount() const { return std::int32_t(m_labels.size()); }
    std::int32_t AddLabel(const QString& text, double x, double y, double rotation, std::int32_t category);
    QString GetText(std::int32_t i) const;
    void SetText(std::int32_t i, const QString& text);
    std::int32_t GetCategory(std::int32_t i) const;
    void SetCategory(std::int32_t i, std::int32_t category);
    // Labels are addressed by position, so an index obtained before a removal may name a different
    // label afterwards.
    bool RemoveLabel(std::int32_t i);
    // Drops the labels only; categories, font settings and the owner remain, so the set can be
    // filled again with the same look.
    void Clear() { m_labels.clear(); }
    std::int32_t GetNumCategories() const { return std::int32_t(m_categories.size()); }
    std::int32_t AddCategory(const QString& name);
    QString GetCategoryName(std::int32_t i) const;
    void SetCategoryName(std::int32_t i, const QString& name);
    std::uint32_t GetCategoryFontColor(std::int32_t i) const;
    void SetCategoryFontColor(std::int32_t i, std::uint32_t c);
    bool GetCategoryFrameVisible(std::int32_t i) const;
    void SetCategoryFrameVisible(std::int32_t i, bool v);
    bool GetCategoryHaloVisible(std::int32_t i) const;
    void SetCategoryHaloVisible(std::int32_t i, bool v);
    void ClearCategories();
    double GetX(std::int32_t i) const;
    double GetY(std::int32_t i) const;

    QString visibilityExpression;
    std::uint32_t fontColor = 0;
    std::int32_t fontSize = 8;
    bool frameVisible = false;
    std::uint32_t frameColor = 0xFFFFFF;
    bool haloVisible = false;
    std::uint32_t haloColor = 0xFFFFFF;
    std::int32_t haloSize = 2;
    double offsetX = 0, offsetY = 0;
    bool visible = true;

    const std::vector<Label>& labels() const { return m_labels; }
    const std::vector<Category>& categories() const { return m_categories; }
    // The layer whose attributes generated labels and expressions read (null for a drawing layer).
    void setOwner(GisShapefile* owner) { m_owner = owner; }
    GisShapefile* owner() const { return m_owner; }
    // The owner's shape went: its generated labels go, later ones follow their shapes down.
    void shapeRemoved(std::int32_t shape);
    // The owner's shapes all went.
    void shapesCleared();
private:
    void SetFontSize(std::int32_t v);
    std::int32_t GetFontSize() const { return fontSize; }
    void SetHaloSize(std::int32_t v);
    std::int32_t GetHaloSize() const { return haloSize; }
    std::vector<Label> m_labels;
    std::vector<Category> m_categories;
    // A plain pointer on purpose of ownership: the layer already holds a reference to its labels,
    // and a counted one back would form a cycle that never frees either. A host may keep the
    // labels longer than the layer, so this must be null once the layer is gone.
    GisShapefile* m_owner = nullptr;
};

class KUV_API GisShapefile : public GisObject {
    KUV_DECLARE_DISPATCH()
public:
    struct Category {
        QString name;
        ComPtr<GisStyle> style;
    };
    static const CLSID& classId();
    // style() and labels() dereference their members without a null test, so both objects have to
    // exist by the time construction ends.
    GisShapefile();
    ~GisShapefile() override;
    QString className() const override { return QStringLiteral("Shapefile"); }

    bool Open(const QString& path);
    bool CreateNew(std::int32_t type);
    void Close();
    std::int32_t GetShapeType() const { return m_type; }
    std::int32_t GetNumShapes() const { return std::int32_t(m_shapes.size()); }
    // A record stores plain points and parts and no reference to the shape object, so later edits
    // to the host's shape do not reach the layer.
    std::int32_t AddShape(IDispatch* shape);
    // Shapes are numbered by their place in m_shapes, so a deletion renumbers the ones after it.
    // Generated labels store such numbers, which is why they have to be told through shapeRemoved.
    bool DeleteShape(std::int32_t i);
    void Clear();
    std::int32_t GetShapeCategory(std::int32_t i) const;
    void SetShapeCategory(std::int32_t i, std::int32_t category);
    bool SetShapeCategoryName(std::int32_t i, const QString& name);
    std::int32_t GetNumCategories() const { return std::int32_t(m_categories.size()); }
    std::int32_t AddCategory(const QString& name);
    QString GetCategoryName(std::int32_t i) const;
    void SetCategoryName(std::int32_t i, const QString& name);
    // The category keeps the reference; the caller gets a bare pointer that does not outlive the
    // category unless it takes a reference of its own.
    IDispatch* GetCategoryStyle(std::int32_t i) const;
    std::int32_t CategoryIndex(const QString& name) const;
    void ClearCategories();
    IDispatch* GetStyle() const;
    IDispatch* GetLabels() const;
    QString GetVisibilityExpression() const { return m_visibility; }
    void SetVisibilityExpression(const QString& e);
    bool GetSelectable() const { return m_selectable; }
    void SetSelectable(bool v) { m_selectable = v; }
    QString GetFieldValue(std::int32_t shape, const QString& field) const;
    std::int32_t GetNumFields() const { return std::int32_t(m_fields.size()); }
    // Returned as a ComPtr, unlike the style and labels, because no member holds an extents
    // object: the reference has to travel with the result.
    ComPtr<IDispatch> GetExtents() const;
    QString GetFileName() const { return m_fileName; }
    QString GetLastError() const { return m_error; }
    // The result owns its own point lists and has no link to the layer, so changing it leaves the
    // record as it was.
    ComPtr<IDispatch> GetShape(std::int32_t i) const;
    bool GetSelected(std::int32_t i) const;
    void SetSelected(std::int32_t i, bool v);

    struct Record {
        std::vector<QPointF> points;
        std::vector<std::int32_t> parts;
        // Stored so that the extent is at hand without walking the points again. It has to be
        // refreshed whenever the points change.
        QRectF bounds;
        std::int32_t category = -1;
        bool selected = false;
        // Positions match m_fields: with fields ID and NAME, the NAME of a shape is values[1]. A
        // list of a different length would break lookups by field name.
        QStringList values;             // one per field
    };
    const std::vector<Record>& records() const { return m_shapes; }
    const std::vector<Category>& categories() const { return m_categories; }
    const QStringList& fields() const { return m_fields; }
    GisStyle& style() const { return *m_style; }
    GisLabels& labels() const { return *m_labels; }
    QRectF bounds() const;
    // Whether the expression holds for the shape (empty: true; unparsable: false).
    bool matches(const QString& expression, std::int32_t shape) const;
private:
    std::int32_t m_type = GIS_SHP_NULL;
    std::vector<Record> m_shapes;
    std::vector<Category> m_categories;
    QStringList m_fields;
    ComPtr<GisStyle> m_style;
    ComPtr<GisLabels> m_labels;
    QString m_visibility, m_fileName, m_error;
    bool m_selectable = false;
    // Parsed expressions by their text. matches() tests one shape at a time, so without this a
    // layer of 10,000 shapes would parse the same text 10,000 times. It is mutable because
    // matches() is const, which means that a const call can still change the object.
    mutable std::map<QString, std::shared_ptr<const GisExpression>> m_compiled;
};

class KUV_API GisMapCtrl : public StandinControl<GisMapCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    struct Layer {
        // Callers name a layer by this handle, not by its position, so removing one layer does not
        // change how the others are addressed.
        std::int32_t handle = 0;
        ComPtr<IDispatch> object;       // GisShapefile or GisImage
        bool visible = true;
    };
    struct Drawing {
        std::int32_t handle = 0;
        ComPtr<GisLabels> labels;
    };
    static const CLSID& classId();
    GisMapCtrl();
    ~GisMapCtrl() override;

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- dispatch members ----
    std::uint32_t GetBackColor() const { return m_back; }
    void SetBackColor(std::uint32_t v);
    std::int32_t GetCursorMode() const { return m_cursorMode; }
    void SetCursorMode(std::int32_t v);
    bool GetSendMouseDown() const { return m_sendMouseDown; }
    void SetSendMouseDown(bool v) { m_sendMouseDown = v; }
    bool GetSmoothDrawing() const { return m_smooth; }
    void SetSmoothDrawing(bool v);
    // The view is stored as a plain rectangle, so editing the returned object moves nothing until
    // it is passed to SetExtents.
    ComPtr<IDispatch> GetExtents() const;
    void SetExtents(IDispatch* extents);
    void Redraw();
    std::int32_t AddLayer(IDispatch* layer, bool visible);
    void RemoveLayer(std::int32_t handle);
    void RemoveAllLayers();
    std::int32_t GetNumLayers() const { return std::int32_t(m_layers.size()); }
    bool GetLayerVisible(std::int32_t handle) const;
    void SetLayerVisible(std::int32_t handle, bool v);
    void ZoomToMaxExtents();
    // Map y grows upwards and pixel y downwards, so y is flipped. With a view of x 0 to 100 and y
    // 0 to 50 in a 200 by 100 window, the point (25, 40) lands at pixel (50, 20): 25 * 2 across
    // and (50 - 40) * 2 down.
    void ProjToPixel(double x, double y, double* px, double* py) const;
    void PixelToProj(double px, double py, double* x, double* y) const;
    ComPtr<IDispatch> SnapShot(IDispatch* extents);
    std::int32_t NewDrawing(std::int32_t projection);
    void ClearDrawing(std::int32_t handle);
    bool GetSendExtents() const { return m_sendExtents; }
    void SetSendExtents(bool v) { m_sendExtents = v; }
    double GetZoomFactor() const { return m_zoomFactor; }
    void SetZoomFactor(double v);
    double GetCurrentScale() const;
    ComPtr<IDispatch> GetDrawingLabels(std::int32_t handle) const;
    std::int32_t LayerHandleOf(IDispatch* layer) const;

    // ---- for tests and pictures ----
    const std::vector<Layer>& layers() const { return m_layers; }
    const std::vector<Drawing>& drawings() const { return m_drawings; }
    // The view (map units) shown in the window.
    QRectF view() const { return m_view; }
    // Sets the view as the extents property does (fires event 7).
    void setView(const QRectF& r);
    // The map drawn at width x height over the view (the window's size when empty).
    QImage render(int width = 0, int height = 0) const;
    // Draws any area without touching the stored view, so a picture of another region leaves the
    // window's map where it is.
    QImage render(const QRectF& view, int width, int height) const;
    // Redraw calls received.
    int redrawCount() const { return m_redraws; }
    // One wheel step at a client pixel (delta > 0 zooms in by the zoom factor).
    void wheel(QPoint pixel, int delta);

private:
    // A rectangle alone cannot say whether a layer has content: a single point at (5, 5) has zero
    // width and height, which QRectF also calls empty. The flag reports that separately.
    static QRectF layerBounds(IDispatch* layer, bool* any);
    QSize clientSize() const;
    void changeView(const QRectF& r);
    // Takes the view and size as arguments instead of reading the members, so the same code can
    // serve the window and an off-screen picture.
    void paint(QPainter& p, const QRectF& view, QSize size) const;
    void mouseDown(int button, int shift, QPoint pixel);
    void mouseUp(int button, QPoint pixel);
    void mouseMove(QPoint pixel);

    std::uint32_t m_back = 0xFFFFFF;
    std::int32_t m_cursorMode = GIS_CM_PAN;
    bool m_sendMouseDown = false, m_smooth = false, m_sendExtents = false;
    // A factor below 1 shrinks the visible area when zooming in: one step takes a view 100 units
    // wide to 70.
    double m_zoomFactor = 0.7;
    std::vector<Layer> m_layers;
    std::vector<Drawing> m_drawings;
    // Layers and drawings are counted separately, so a layer and a drawing may carry the same
    // number. A handle means something only to the methods of its own kind.
    std::int32_t m_nextHandle = 0, m_nextDrawing = 0;
    QRectF m_view;
    // Comparing this with the current client size shows when the window has been resized and the
    // view no longer has its proportions.
    QSize m_viewSize;               // the client size m_view was fitted to
    int m_redraws = 0;
    // Tells whether the drag members below mean anything. Their defaults cannot show it, since (0,
    // 0) is a valid pixel.
    bool m_dragging = false;
    QPoint m_dragFrom, m_dragTo;
    QRectF m_dragView;
};

// Registers the map and its object classes in this process (done when the library loads).
KUV_API void registerGisClasses();

} // namespace kuv::gis
