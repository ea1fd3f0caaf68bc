// Карта (picture map): a raster map picture stretched over the component and
// georeferenced linearly by its upper-left and lower-right corners; static objects
// from a property and dynamic ones from text records are drawn on it as
// semi-transparent circles or rings with a pin in the object's colour, a
// two-character label and, optionally, a balloon tooltip.
#include "MapObjectText.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>
#include <MakeAbsolutePath.h>

#include <kuv/commctrl.h>
#include <kuv/eventlog.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// Cuts object texts into fields, turns them once into relative positions and diameters, and
// repaints from those at the component's current size. The control owns a picture with the images,
// its own copy of the corners and two lists: the static one is rebuilt from a property, the
// dynamic one grows with text records and is emptied by a pulse or a change of run mode. Corners
// must be set before objects, because objects are placed when added and not moved later. Tooltips
// run beside the drawing in two native tooltip windows, with rectangles calculated from the corner
// properties and the size in pixels.
constexpr DWORD kEventPictureNotRead = 1;
// Tool ids of both tooltip windows start here: static tip i gets 2000 + i, dynamic tips count from
// 2001. The two windows hold separate tools, so equal numbers do not collide.
constexpr UINT_PTR kFirstTipId = 2000;
// Even sizes make each half a whole pixel: painting subtracts 10 and 33 for the pin and 25 for the
// shadow, which puts the needle tip on the object's place.
constexpr int kPinWidth = 20, kPinHeight = 66, kShadowSide = 50;

// The pin: a head of base colour RGB(255,130,119) on a needle whose tip is the picture's centre.
QImage makePin() {
    // Only the upper half is drawn on: the tip at (10, 33) is the centre of 20 × 66, and the rows
    // below stay transparent so that the pin can be centred like the shadow.
    QImage img(kPinWidth, kPinHeight, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The needle narrows to its tip, so a small disc under it still shows.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 76, 70));
    p.drawPolygon(QPolygonF({QPointF(8.8, 18), QPointF(11.2, 18), QPointF(10, 33)}));
    p.setPen(QPen(QColor(178, 91, 83), 1));
    // tintPin divides by these three components, so a change here needs the same change there.
    p.setBrush(QColor(255, 130, 119));
    p.drawEllipse(QRectF(1, 1, 18, 18));
    return img;
}

// A soft shadow around the tip and along the needle's fall to the upper right.
QImage makeShadow() {
    QImage img(kShadowSide, kShadowSide, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The gradient fades to nothing 6 pixels from (25, 25), the picture's centre, so the darkest
    // point falls under the needle tip.
    QRadialGradient g(QPointF(25, 25), 6);
    g.setColorAt(0, QColor(0, 0, 0, 110));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(19, 21, 12, 8));
    QRadialGradient head(QPointF(37, 14), 9);
    head.setColorAt(0, QColor(0, 0, 0, 70));
    head.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(head);
    p.drawEllipse(QRectF(28, 6, 18, 16));
    p.setPen(QPen(QColor(0, 0, 0, 50), 2));
    p.drawLine(QPointF(26, 24), QPointF(33, 18));
    return img;
}

// The pin recoloured so that its base colour becomes (r, g, b): red × r/255, green × g/130, blue × b/119.
QImage tintPin(const QImage& pin, QColor c) {
    // Works on a copy, so the base pin can be tinted again for the next object. Format_ARGB32 is
    // not premultiplied: colours can be scaled without touching alpha, and soft edges stay soft.
    QImage out = pin.convertToFormat(QImage::Format_ARGB32);
    // For a wanted colour of (0, 130, 238) the factors are 0, 1 and 2: the head (255, 130, 119)
    // becomes exactly that, and the outline (178, 91, 83) becomes (0, 91, 166).
    const double fr = c.red() / 255.0, fg = c.green() / 130.0, fb = c.blue() / 119.0;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            // The product is cut to a whole number and held within 0..255, since qRgba keeps just
            // the low eight bits of each channel.
            auto scale = [](int v, double f) { return std::clamp(int(v * f), 0, 255); };
            line[x] = qRgba(scale(qRed(px), fr), scale(qGreen(px), fg), scale(qBlue(px), fb), qAlpha(px));
        }
    }
    return out;
}

} // namespace

// One drawn object; its place is fixed when it is added.
struct MapObject {
    float x = 0;        // -1 left edge ... +1 right edge
    float y = 0;        // +1 top edge ... -1 bottom edge
    // Fractions of the component's width: with 111 km per degree a radius of 222 gives 222 / 888 =
    // 0.25, a diameter of 45 pixels at a width of 180.
    float d1 = 0, d2 = 0;   // diameter factors: radius km / (8 · km per degree)
    QRgb color = 0xFF000000;
    QString label;
};

// The drawing: pictures, the corners' drawing copies and the two object lists.
struct MapPicture {
    float kmPerDegree = 111;
    QImage map, pin, shadow;
    // A refused corner value does not reach these, so objects go on being placed by the last
    // accepted corners.
    float ltLat = 0, ltLong = 0, rbLat = 0, rbLong = 0;
    std::vector<MapObject> statics, dynamics;

    // Places an object by the corners; false (nothing added) while a corner span is empty.
    bool AddObject(std::vector<MapObject>& list, double lat, double lon, double r1, double r2, std::uint32_t colorref,
                   const QString& label) const {
        const double spanLong = double(rbLong) - ltLong, spanLat = double(ltLat) - rbLat;
        // Both spans are divisors below. The negated comparison also refuses a NaN for the
        // kilometres.
        if (spanLong == 0 || spanLat == 0 || !(kmPerDegree > 0)) return false;
        MapObject o;
        // Signed differences: a place beyond an edge stays beyond it.
        o.x = float(2.0 * (lon - ltLong) / spanLong - 1.0);
        // With corner latitudes 60 and 50, latitude 60 gives 1, 55 gives 0, and 45 gives 1 -
        // 2·15/10 = -2, which is below the picture.
        o.y = float(1.0 - 2.0 * (ltLat - lat) / spanLat);
        o.d1 = float(r1 / (8.0 * kmPerDegree));
        o.d2 = float(r2 / (8.0 * kmPerDegree));
        // A COLORREF keeps red in its low byte, a QRgb keeps it in the third: 255 becomes pure red
        // and 0xFF0000 pure blue.
        o.color = qRgb(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
        o.label = label;
        list.push_back(o);
        return true;
    }

    void PaintObject(QPainter& p, int W, int H, const MapObject& o) const {
        // W / 2 is an integer division and the offset is cut toward zero: for W = 180 and x =
        // 0.505 the result is 90 + trunc(45.45) = 135. The y offset is subtracted because +1 means
        // the top while pixels grow downwards.
        const double cxd = W / 2 + std::trunc(double(W / 2) * o.x), cyd = H / 2 - std::trunc(double(H / 2) * o.y);
        // Far off the picture nothing of it would show.
        const double reach = 2.0 * std::max(W, H) + 100;
        // This test has to come before the conversions to int, which are undefined for infinite or
        // too large values. At 180 × 180 the bound is 460 + 180 = 640 pixels on either axis.
        if (!std::isfinite(cxd) || !std::isfinite(cyd) || std::abs(cxd) > reach + W || std::abs(cyd) > reach + H) return;
        const int cx = int(cxd), cy = int(cyd);
        // Both diameters follow the width alone, so a circle stays round when the component is
        // stretched. A negative radius ends as 0 and draws nothing.
        auto diameter = [&](float f) { return std::clamp(std::trunc(double(W) * f), 0.0, 1e6); };
        const double a = diameter(o.d1), b = diameter(o.d2);
        if (a > 0 || b > 0) {
            QPainterPath path;
            // Two different radii make a ring: under the odd-even rule the area inside both
            // ellipses counts as outside. Their order does not matter, and when one is 0 the other
            // gives a full disc.
            path.setFillRule(Qt::OddEvenFill);
            if (a > 0) path.addEllipse(QPointF(cx, cy), a / 2, a / 2);
            if (b > 0) path.addEllipse(QPointF(cx, cy), b / 2, b / 2);
            // Alpha 0x4B is 75 of 255, about 29 percent, so the map stays visible through the
            // fill.
            p.fillPath(path, QColor(qRed(o.color), qGreen(o.color), qBlue(o.color), 0x4B));
        }
        // The shadow goes first and the pin over it, both centred on the place: at cx = 90 the
        // shadow starts at x = 65 and the pin at x = 80.
        p.drawImage(QPoint(cx - shadow.width() / 2, cy - shadow.height() / 2), shadow);
        const QPoint pinAt(cx - pin.width() / 2, cy - pin.height() / 2);
        p.drawImage(pinAt, tintPin(pin, QColor(o.color)));
        p.setFont(MakeFont(10, 0));
        p.setPen(Qt::black);
        // The rectangle reaches 5 pixels past the pin on each side, 30 in all, on the same axis,
        // so wide letters have room beyond the pin's edges.
        p.drawText(QRect(pinAt.x() - 5, pinAt.y() + 1, pin.width() + 10, pin.height()),
                   int(Qt::AlignHCenter | Qt::AlignTop), o.label.left(2));
    }

    void Paint(QPainter& p, int W, int H) const {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // White shows where no map is loaded and through transparent parts of one.
        p.fillRect(QRect(0, 0, W, H), Qt::white);
        if (!map.isNull()) p.drawImage(QRect(0, 0, W, H), map);
        // Later objects cover earlier ones, so the dynamic objects lie above the static ones.
        for (const MapObject& o : statics) PaintObject(p, W, H, o);
        for (const MapObject& o : dynamics) PaintObject(p, W, H, o);
    }
};

// The corners live twice: as properties here, which are stored and give the tooltip rectangles,
// and as copies in m_picture, which place the objects. SetCorner writes both and is the place to
// keep them in step.
class CKuvMapCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30002; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    // Only the size of the rectangle is used; the drawing starts at the painter's origin.
    void DrawControl(QPainter& p, const QRect& r) override { m_picture.Paint(p, r.width(), r.height()); }

    QString GetMapFileName() const { return m_sMapFileName; }
    void SetMapFileName(const QString& v);
    float GetLeftTopLat() const { return m_fLTLat; }
    void SetLeftTopLat(float v) { SetCorner(m_fLTLat, m_picture.ltLat, v); }
    float GetLeftTopLong() const { return m_fLTLong; }
    void SetLeftTopLong(float v) { SetCorner(m_fLTLong, m_picture.ltLong, v); }
    float GetRightBottomLat() const { return m_fRBLat; }
    void SetRightBottomLat(float v) {
        if (SetCorner(m_fRBLat, m_picture.rbLat, v)) m_dY0 = m_nCompHeight - double(v);
    }
    float GetRightBottomLong() const { return m_fRBLong; }
    void SetRightBottomLong(float v) {
        if (SetCorner(m_fRBLong, m_picture.rbLong, v)) m_dX0 = m_nCompWidth - double(v);
    }
    QString GetStaticObjects() const { return m_sStaticObjects; }
    void SetStaticObjects(const QString& v);
    QString GetMapToolTip() const { return m_sToolTip; }
    void SetMapToolTip(const QString& v);
    float GetKmPerDegree() const { return m_picture.kmPerDegree; }
    void SetKmPerDegree(float v);

    // For tests.
    const MapPicture& picture() const { return m_picture; }
    HWND staticTips() const { return m_hStaticTip; }
    HWND dynamicTips() const { return m_hDynamicTip; }
    QString resolvedMapPath() const { return m_sResolvedPath; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    bool SetCorner(float& property, float& drawing, float v);
    void AddDynamicObject(const QString& text);
    QRect TipRect(double lat, double lon) const;
    void RemoveTools(HWND tip, UINT_PTR first, UINT_PTR last);
    HWND MakeTooltip();
    void RemoveDynamicTips();

    MapPicture m_picture;
    QString m_sMapFileName, m_sResolvedPath, m_sStaticObjects;
    float m_fLTLat = 0, m_fLTLong = 0, m_fRBLat = 180, m_fRBLong = 180;
    int m_nCompWidth = 180, m_nCompHeight = 180;
    double m_dX0 = 0, m_dY0 = 0;
    QStringList m_tipPieces;
    // Filled by SetStaticObjects and by dynamic objects with a tooltip, then read by index and
    // emptied in SetMapToolTip.
    std::vector<std::pair<double, double>> m_positions;   // (latitude, longitude) collected for tooltips
    // The number of ";" in the static text: "a;b;" gives 2. Pieces that do not read are counted
    // too.
    int m_nStaticItems = 0;
    // Makes the next dynamic tool id and bounds the removal, so it also counts tips whose tool was
    // not added.
    int m_nDynamicTips = 0;
    HWND m_hStaticTip = 0, m_hDynamicTip = 0;
};

// ---- creation ----------------------------------------------------------------------------------

int CKuvMapCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Карта");
    // The tooltip windows below are created on hwnd(), so a failed creation has to end here.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 52, 180, 180, true);
    // Contact numbers come back as pinNum: 1 is tested in RefreshDataU and 2 in RefreshData, so
    // they must be changed together.
    AddContact(1, QStringLiteral("Объект"), QStringLiteral("Добавление нового объекта на карту"), 0, 1.0f / 3,
               CONTACT_INPUT, IN_STRING, 4, true, false, true);
    AddContact(2, QStringLiteral("Очистить"), QStringLiteral("Очистить карту от динамических объектов"), 0, 2.0f / 3,
               CONTACT_INPUT, IN_BOOL, 0, true, false, true);
    m_nCompWidth = m_nCompHeight = 180;
    m_dX0 = m_nCompWidth - double(m_fRBLong);
    m_dY0 = m_nCompHeight - double(m_fRBLat);
    AddPropertyManagerContact();
    m_picture.pin = makePin();
    m_picture.shadow = makeShadow();
    m_hStaticTip = MakeTooltip();
    m_hDynamicTip = MakeTooltip();
    return 0;
}

HWND CKuvMapCtrl::MakeTooltip() {
    const HWND tip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(),
                                    DWORD(WS_POPUP) | TTS_ALWAYSTIP | TTS_NOANIMATE | TTS_NOFADE | TTS_BALLOON, QRect(), hwnd(), 0);
    // If the window cannot be created the handle stays 0, and the code that sends to it tests for
    // that.
    if (tip) {
        SendMessage(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 500);
        // A maximum width also turns on line breaks; without it a long tip would stay on one line.
        SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    return tip;
}

// The tips go before the base class does its closing. Each is checked first, since an owned window
// can be destroyed along with its owner. The zeroed handles make later mouse messages and removals
// skip them.
void CKuvMapCtrl::OnClose() {
    for (HWND* tip : {&m_hStaticTip, &m_hDynamicTip}) {
        if (*tip && IsWindow(*tip)) DestroyWindow(*tip);
        *tip = 0;
    }
    CKuvDrawnControl::OnClose();
}

// TipRect works in these pixels, so they have to follow the size before a tooltip is placed.
void CKuvMapCtrl::OnSize(UINT type, int cx, int cy) {
    m_nCompWidth = cx;
    m_nCompHeight = cy;
    m_dX0 = cx - double(m_fRBLong);
    m_dY0 = cy - double(m_fRBLat);
    CKuvDrawnControl::OnSize(type, cx, cy);
}

// The stored values go through their setters, so a loaded project shows its
// picture, corners and static objects as they were set.
void CKuvMapCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (px.isResetting()) return;
    // The exchange runs on copies: on saving they are just written, on loading they reach the
    // members through the setters below.
    QString file = m_sMapFileName, objects = m_sStaticObjects;
    float ltLat = m_fLTLat, ltLong = m_fLTLong, rbLat = m_fRBLat, rbLong = m_fRBLong;
    px.exchange(QStringLiteral("Рисунок с картой"), file, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("GPS координаты левого верхнего угла (широта)"), ltLat, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("GPS координаты левого верхнего угла (долгота)"), ltLong, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("GPS координаты правого нижнего угла (широта)"), rbLat, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("GPS координаты правого нижнего угла (долгота)"), rbLong, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Статические объекты"), objects, std::optional<QString>(QString()));
    if (!px.isLoading()) return;
    SetMapFileName(file);
    SetLeftTopLat(ltLat);
    SetLeftTopLong(ltLong);
    SetRightBottomLat(rbLat);
    SetRightBottomLong(rbLong);
    // Has to stay last. On a fresh component the drawing's corners are all 0, and objects set
    // before them would have no span to be placed in and would not be added.
    SetStaticObjects(objects);
}

// ---- properties ----------------------------------------------------------------------------------

void CKuvMapCtrl::SetMapFileName(const QString& v) {
    m_sMapFileName = v;
    // Dropped first, so that a failed read or an empty name leaves a white background instead of
    // the old map under a new name.
    m_picture.map = QImage();
    m_sResolvedPath = MakeAbsolutePath(v);
    if (!v.isEmpty()) {
        QImageReader reader(toPosix(m_sResolvedPath));
        // This is a static setting of QImageReader, so it holds for the whole process and not just
        // for this reader.
        reader.setAllocationLimit(512);   // megabytes: a picture beyond that is refused
        if (!reader.read(&m_picture.map))
            ReportEvent(QStringLiteral("KuvMap"), EVENTLOG_WARNING_TYPE, 0, kEventPictureNotRead,
                        {QStringLiteral("Карта: the map picture cannot be read"), m_sResolvedPath, reader.errorString()});
    }
    Repaint();
    SetModifiedFlag();
}

// A value from 0 to 180 goes to both copies. For any other, such as 200, the property reads 0
// while the drawing keeps its last accepted corner, and the result tells the caller which case it
// was.
bool CKuvMapCtrl::SetCorner(float& property, float& drawing, float v) {
    const bool accepted = v >= 0 && v <= 180;   // NaN is refused too
    if (accepted) {
        property = v;
        drawing = v;
    } else {
        property = 0;
    }
    Repaint();
    SetModifiedFlag();
    return accepted;
}

void CKuvMapCtrl::SetKmPerDegree(float v) {
    const float old = m_picture.kmPerDegree;
    // Changes of about a hundredth of a percent are ignored: from 111 the threshold is near 0.011,
    // so 111.01 is dropped and 111.02 taken. Objects already placed keep the diameters they were
    // given.
    if (v > 0 && std::isfinite(v) && std::abs(v - old) > std::abs(v + old) * 5e-5f) m_picture.kmPerDegree = v;
    SetModifiedFlag();
}

void CKuvMapCtrl::SetStaticObjects(const QString& v) {
    m_sStaticObjects = v;
    // A closing ";" leaves an empty last piece, hence the minus 1 below: "a;b;" splits into 3. The
    // loop still looks at that piece, and it falls out by its number of fields.
    const QStringList pieces = v.split(u';');
    m_nStaticItems = int(pieces.size()) - 1;
    m_picture.statics.clear();
    for (const QString& piece : pieces) {
        const QStringList fields = piece.split(u',');
        if (fields.size() != 6) continue;
        const auto o = mapobjects::readFields(fields);
        if (!o) continue;
        // Kept for SetMapToolTip, which pairs its texts with these positions by index and so has
        // to be called after this method.
        m_positions.emplace_back(o->latitude, o->longitude);
        m_picture.AddObject(m_picture.statics, o->latitude, o->longitude, o->radius1, o->radius2, o->colorref, o->label);
    }
    SetModifiedFlag();
}

// With corner latitudes 60 and 50 and a height of 180, latitude 55 gives (-5)·180/(-10) = 90; both
// signs turn, so y grows downwards. The result is a 30 × 30 square, here from 75 to 105, around
// the needle tip. An empty rectangle means there is no usable place, and callers then add no tool.
QRect CKuvMapCtrl::TipRect(double lat, double lon) const {
    const double spanLong = double(m_fRBLong) - m_fLTLong, spanLat = double(m_fRBLat) - m_fLTLat;
    if (spanLong == 0 || spanLat == 0) return {};
    const double x = (lon - m_fLTLong) * m_nCompWidth / spanLong, y = (lat - m_fLTLat) * m_nCompHeight / spanLat;
    const double limit = 1e6;
    // The negated test refuses NaN as well, and the limit keeps the int conversions below defined.
    if (!(std::abs(x) < limit && std::abs(y) < limit)) return {};
    const int left = int(x - 15), top = int(y - 15), right = int(x + 15), bottom = int(y + 15);
    return QRect(left, top, right - left, bottom - top);
}

// A tooltip knows a tool by its window and id, so no other field is filled. The last id is
// included, and ids without a tool are passed over.
void CKuvMapCtrl::RemoveTools(HWND tip, UINT_PTR first, UINT_PTR last) {
    if (!tip || !IsWindow(tip)) return;
    for (UINT_PTR id = first; id <= last; ++id) {
        TOOLINFOW ti;
        ti.hwnd = hwnd();
        ti.uId = id;
        SendMessage(tip, TTM_DELTOOLW, 0, LPARAM(&ti));
    }
}

void CKuvMapCtrl::SetMapToolTip(const QString& v) {
    m_sToolTip = v;
    m_tipPieces = v.split(u';');
    const int n = int(m_tipPieces.size()) - 1;
    if (n > 0) RemoveTools(m_hStaticTip, kFirstTipId, kFirstTipId + UINT_PTR(n) - 1);
    // Text i belongs to position i, and the smallest of the three counts ends the loop: 3 texts
    // with 2 positions give at most 2 tips.
    for (int i = 0; i < n && i < m_nStaticItems && std::size_t(i) < m_positions.size(); ++i) {
        const auto [lat, lon] = m_positions[std::size_t(i)];
        if (lat < 0 || lon < 0) continue;
        const QRect r = TipRect(lat, lon);
        if (r.isEmpty() || !m_hStaticTip) continue;
        TOOLINFOW ti;
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = hwnd();
        ti.uId = kFirstTipId + UINT_PTR(i);
        ti.rect = r;
        ti.lpszText = m_tipPieces[i];
        SendMessage(m_hStaticTip, TTM_ADDTOOLW, 0, LPARAM(&ti));
    }
    // The positions are used up here, so new texts need the static objects set again first.
    m_positions.clear();
    SetModifiedFlag();
}

// ---- values ------------------------------------------------------------------------------------

void CKuvMapCtrl::RemoveDynamicTips() {
    // AddDynamicObject raises the counter before using it, so 3 tips have ids 2001 to 2003; 2000
    // is asked for too, without effect.
    RemoveTools(m_hDynamicTip, kFirstTipId, kFirstTipId + UINT_PTR(m_nDynamicTips));
    m_nDynamicTips = 0;
}

LRESULT CKuvMapCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    // Start and stop alike begin without dynamic objects, while the static ones stay.
    m_picture.dynamics.clear();
    // The dynamic objects' tooltips go with them, so their ids are free again.
    RemoveDynamicTips();
    Repaint();
    return 0;
}

std::int32_t CKuvMapCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    // Any non-zero value counts as the pulse. The base class gets the value afterwards in either
    // case.
    if (pinNum == 2 && parametr != 0) {
        RemoveDynamicTips();
        m_picture.dynamics.clear();
        const int n = int(m_tipPieces.size()) - 1;
        if (n > 0) RemoveTools(m_hStaticTip, kFirstTipId, kFirstTipId + UINT_PTR(n) - 1);
        Repaint();
    }
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvMapCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       Address record) {
    const auto* rec = record.as<const ValueRecord>();
    // The record type is tested before the payload is cast to a QString. The text is read during
    // this call and kept parts are copied, so nothing points into the record later.
    if (pinNum == 1 && rec && rec->type == RECORD_TEXT && rec->payload.pointer)
        AddDynamicObject(*static_cast<const QString*>(rec->payload.pointer));
    return CKuvDrawnControl::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvMapCtrl::AddDynamicObject(const QString& text) {
    const QStringList fields = text.split(u',');
    // A text that does not read adds neither an object nor a tip.
    if (const auto o = mapobjects::readFields(fields)) {
        m_picture.AddObject(m_picture.dynamics, o->latitude, o->longitude, o->radius1, o->radius2, o->colorref, o->label);
        if (o->tip) {
            m_positions.emplace_back(o->latitude, o->longitude);
            // Raised even if no tool is added below, so an id is not used twice until
            // RemoveDynamicTips starts over.
            ++m_nDynamicTips;
            const QRect r = TipRect(o->latitude, o->longitude);
            if (m_hDynamicTip && !r.isEmpty()) {
                TOOLINFOW ti;
                ti.uFlags = TTF_SUBCLASS;
                ti.hwnd = hwnd();
                ti.uId = kFirstTipId + UINT_PTR(m_nDynamicTips);
                ti.rect = r;
                ti.lpszText = *o->tip;
                SendMessage(m_hDynamicTip, TTM_ADDTOOLW, 0, LPARAM(&ti));
                SendMessage(m_hDynamicTip, TTM_ACTIVATE, 1, 0);
            }
        }
    }
    Repaint();
}

LRESULT CKuvMapCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The tooltips see the mouse over the component through relayed messages.
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
        // A copy on the stack is enough, as SendMessage returns after the tooltip has handled it.
        // Relaying does not consume the message; the base class still gets it. WM_MOUSELEAVE is
        // tested by name because it lies outside the range of mouse messages.
        Msg relayed{hwnd(), msg, w, l, tickCount64()};
        if (m_hDynamicTip && SendMessage(m_hDynamicTip, TTM_GETTOOLCOUNT, 0, 0) > 0)
            SendMessage(m_hDynamicTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
        // The static window also needs a non-empty tooltip text before anything is relayed to it.
        if (m_hStaticTip && !m_sToolTip.isEmpty() && SendMessage(m_hStaticTip, TTM_GETTOOLCOUNT, 0, 0) > 0)
            SendMessage(m_hStaticTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

const DispatchTable& CKuvMapCtrl::staticDispatchTable() {
    using C = CKuvMapCtrl;
    // Built at the first call and chained to the base class's table. The tooltip stands under two
    // ids with the same accessors, so a write through either one runs SetMapToolTip.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvMap"), {
        property<&C::GetMapFileName, &C::SetMapFileName>(1, "MapFileName").help(QStringLiteral("Рисунок с картой")),
        property<&C::GetLeftTopLat, &C::SetLeftTopLat>(2, "LeftTopLat")
            .help(QStringLiteral("GPS координаты левого верхнего угла (широта) MAX = 180")),
        property<&C::GetLeftTopLong, &C::SetLeftTopLong>(3, "LeftTopLong")
            .help(QStringLiteral("GPS координаты левого верхнего угла (долгота) MAX = 180")),
        property<&C::GetRightBottomLat, &C::SetRightBottomLat>(4, "RightBottomLat")
            .help(QStringLiteral("GPS координаты правого нижнего угла (широта) MAX = 180")),
        property<&C::GetRightBottomLong, &C::SetRightBottomLong>(5, "RightBottomLong")
            .help(QStringLiteral("GPS координаты правого нижнего угла (долгота) MAX = 180")),
        property<&C::GetStaticObjects, &C::SetStaticObjects>(6, "StaticObjects")
            .help(QStringLiteral("Статические объекты через точку с запятой. Формат - "
                                 "широта,долгота,радиус1,радиус2,цвет,метка,текст всплывающей подсказки;")),
        property<&C::GetMapToolTip, &C::SetMapToolTip>(7, "ToolTip").hidden(),
        property<&C::GetMapToolTip, &C::SetMapToolTip>(DISPID_KUV_TOOLTIP, "ToolTip").hidden(),
        property<&C::GetKmPerDegree, &C::SetKmPerDegree>(8, "fKmPerDegree")
            .help(QStringLiteral("определяется соотношение километр/градус для рисования круга на карте")),
    });
    return t;
}

} // namespace kuv

// COM clients find a class by identifiers like these, so a changed string would cut off projects
// that already use the component.
KUV_COMPONENT_MODULE(kuv::CKuvMapCtrl, "KuvMap", "{3265A4F2-AE82-42D8-9EC7-E93731208C36}",
                     "{4CE0B0D6-AEC4-4AF4-8450-45BEF2B5B1C6}", "Kuv.Map.1", "Карта", 1, 1)
