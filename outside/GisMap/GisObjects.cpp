// The map's objects: extents, images, line patterns, shapes, styles, labels and
// shape layers (read with shapelib or made in memory).
#include <GisMap.h>

#include "GisExpression.h"

#include <kuv/codepage.h>
#include <kuv/paths.h>

#include <shapefil.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace kuv::gis {

// ---- the objects' journal ----------------------------------------------------------------

namespace {

// The journal starts again empty past this many calls or array elements kept.
constexpr std::size_t kJournalLimit = 200000;
constexpr std::size_t kJournalElements = 4000000;

// Guards both the journal and its element count, which change together. It isn't recursive, so
// nothing that may journal another call can run while it is held.
std::mutex g_journalMutex;
std::vector<GisObjectCall> g_journal;
// Running sum of the array elements held by the calls in g_journal. It returns to 0 whenever the
// journal is emptied; if it didn't, the element limit would trip too early and the journal would
// be dropped again and again.
std::size_t g_journalElements = 0;

// Gate that AddPoint, AddPoints, AddLabel and the layer reader put before storing coordinates.
// boundsOf relies on it: a NaN in the first point would lose every later comparison and stay in
// the result.
bool finitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

QString posixPath(const QString& path) { return toPosix(path); }

// Smallest rectangle around the points, with top() as the smallest y and bottom() as the largest.
// (4,1), (2,7), (3,3) give left 2, top 1, right 4, bottom 7. One point gives a rectangle of zero
// size at that point, and no points give a default QRectF, so callers must test the points to tell
// the two apart.
QRectF boundsOf(const std::vector<QPointF>& pts) {
    if (pts.empty()) return {};
    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (const QPointF& p : pts) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Part starts that begin at 0, rise, and stay below the point count.
bool validParts(const std::vector<std::int32_t>& parts, std::size_t points) {
    // An empty list passes, meaning a shape with no part list. With 6 points {0,4} passes, while
    // {1,4} fails for not starting at 0, {0,4,4} for not rising and {0,6} for pointing past the
    // last point.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] < 0 || std::size_t(parts[i]) >= points) return false;
        if (i == 0 ? parts[i] != 0 : parts[i] <= parts[i - 1]) return false;
    }
    return true;
}

// shapelib's complaints go to the layer's reason, not to stderr.
thread_local QString t_shapelibError;
// Only the first message is kept until the text is cleared, so a later follow-up complaint can't
// hide the original cause. The hook receives nothing but the message, hence the thread_local
// variable: two threads opening layers don't mix their reasons.
void keepShapelibError(const char* message) {
    if (message && t_shapelibError.isEmpty()) t_shapelibError = QString::fromLocal8Bit(message).trimmed();
}
SAHooks quietHooks() {
    SAHooks h;
    // The defaults must be filled in first, since they supply the file functions shapelib reads
    // through; only the error callback is then replaced.
    SASetupDefaultHooks(&h);
    h.Error = &keepShapelibError;
    return h;
}

// Turns a raw attribute string into text. A null pointer gives an empty string, so a missing value
// and an empty one look the same to callers.
QString decodeDbf(const char* s, const QString& codePage) {
    if (!s) return {};
    const QByteArray b(s);
    if (codePage.contains(QLatin1String("UTF"), Qt::CaseInsensitive) || codePage == u"LDID/0") return QString::fromUtf8(b);
    // For other declared code pages the bytes are still tried as UTF-8 first. Plain ASCII reads
    // the same either way, and a lone byte 0xE4 before a letter isn't valid UTF-8, so it yields a
    // replacement character and the text falls back to the ANSI code page.
    const QString u = QString::fromUtf8(b);
    if (!u.contains(QChar::ReplacementCharacter)) return u;
    return fromAnsi(b);
}

} // namespace

std::vector<GisObjectCall> objectJournal() {
    // The journal is returned as a copy made under the lock, so the caller can walk it while other
    // threads go on recording.
    std::lock_guard lock(g_journalMutex);
    return g_journal;
}

void clearObjectJournal() {
    std::lock_guard lock(g_journalMutex);
    g_journal.clear();
    g_journalElements = 0;
}

// Entry point for calls made through dispatch: it records the class, id, kind and arguments, then
// hands the call on unchanged. Recording comes first, so a call that fails is in the journal too.
HRESULT GisObject::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    GisObjectCall call;
    call.className = className();
    call.id = id;
    // Reduces the flags to one kind. Both put forms become DISPATCH_PROPERTYPUT, and a call
    // flagged as method and get together counts as a method, because the method bit is tested
    // first.
    call.kind = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? WORD(DISPATCH_PROPERTYPUT)
                : (flags & DISPATCH_METHOD)                                  ? WORD(DISPATCH_METHOD)
                                                                             : WORD(DISPATCH_PROPERTYGET);
    call.args.assign(params.args, params.args + params.count);
    std::size_t elements = 0;
    // Counts the elements of arrays passed by value, the part of a call that can be large; a
    // by-reference array adds nothing. This runs before the lock is taken, so the mutex is held
    // only for the bookkeeping.
    for (const Variant& v : call.args)
        if (v.isArray() && !v.isByRef() && v.array()) elements += v.array()->count();
    {
        std::lock_guard lock(g_journalMutex);
        // The whole journal is dropped when the new call would not fit, and the call is then added
        // in any case. One call with more than kJournalElements elements is therefore kept alone,
        // and the next call finds the sum over the limit and empties the journal again.
        if (g_journal.size() >= kJournalLimit || g_journalElements + elements > kJournalElements) {
            g_journal.clear();
            g_journalElements = 0;
        }
        g_journal.push_back(std::move(call));
        g_journalElements += elements;
    }
    // Runs after the lock's block has ended. The method called here may itself lead to another
    // Invoke, which would deadlock if the mutex were still held.
    return Dispatchable::Invoke(id, flags, params, result, excep);
}

// ---- extents -----------------------------------------------------------------------------

const CLSID& GisExtents::classId() {
    // Parsed once, on the first call. The language makes initialising a local static thread-safe,
    // so the other classId and table functions here need no lock for it either.
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_EXTENTS_CLSID));
    return id;
}

const DispatchTable& GisExtents::staticDispatchTable() {
    using C = GisExtents;
    static const DispatchTable t(nullptr, QStringLiteral("IExtents"), {
        method<&C::SetBounds>(GIS_EXT_SETBOUNDS, "SetBounds").params({"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"}),
        property<&C::GetXMin>(GIS_EXT_XMIN, "xMin"),
        property<&C::GetYMin>(GIS_EXT_YMIN, "yMin"),
        property<&C::GetXMax>(GIS_EXT_XMAX, "xMax"),
        property<&C::GetYMax>(GIS_EXT_YMAX, "yMax"),
        property<&C::GetZMin>(GIS_EXT_ZMIN, "zMin"),
        property<&C::GetZMax>(GIS_EXT_ZMAX, "zMax"),
    });
    return t;
}

void GisExtents::SetBounds(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax) {
    // Checked before any member is written, so refused bounds leave the former ones in place.
    if (!finitePoint(xmin, ymin) || !finitePoint(xmax, ymax)) throw DispatchException(QStringLiteral("extents must be finite"), E_INVALIDARG);
    // The corners may come in any order: x from 9 to 2 is stored as left 2, right 9. Width and
    // height are therefore never negative.
    m_r = QRectF(QPointF(std::min(xmin, xmax), std::min(ymin, ymax)), QPointF(std::max(xmin, xmax), std::max(ymin, ymax)));
    m_zmin = std::isfinite(zmin) ? std::min(zmin, zmax) : 0;
    m_zmax = std::isfinite(zmax) ? std::max(zmin, zmax) : 0;
}

// ---- image -------------------------------------------------------------------------------

const CLSID& GisImage::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_IMAGE_CLSID));
    return id;
}

const DispatchTable& GisImage::staticDispatchTable() {
    using C = GisImage;
    static const DispatchTable t(nullptr, QStringLiteral("IImage"), {
        method<&C::Open>(GIS_IMAGE_OPEN, "Open").params({"FileName"}),
        method<&C::Save>(GIS_IMAGE_SAVE, "Save").params({"FileName", "WriteWorldFile", "FileType"}),
        property<&C::GetWidth>(GIS_IMAGE_WIDTH, "Width"),
        property<&C::GetHeight>(GIS_IMAGE_HEIGHT, "Height"),
        property<&C::GetXllCenter, &C::SetXllCenter>(GIS_IMAGE_XLLCENTER, "XllCenter"),
        property<&C::GetYllCenter, &C::SetYllCenter>(GIS_IMAGE_YLLCENTER, "YllCenter"),
        property<&C::GetDX, &C::SetDX>(GIS_IMAGE_DX, "dX"),
        property<&C::GetDY, &C::SetDY>(GIS_IMAGE_DY, "dY"),
        property<&C::GetFileName>(GIS_IMAGE_FILENAME, "Filename"),
        property<&C::GetLastError>(GIS_IMAGE_LASTERROR, "LastError"),
        property<&C::GetOpacity, &C::SetOpacity>(GIS_IMAGE_OPACITY, "Opacity"),
    });
    return t;
}

// Loads a picture and places it on the map. The image is read into a local first, so on failure
// the earlier picture, name and position survive and only m_error changes. Without a usable world
// file the picture gets pixels of size 1 and its lower-left corner at 0,0.
bool GisImage::Open(const QString& path) {
    m_error.clear();
    const QString file = posixPath(path);
    QImageReader reader(file);
    QImage img;
    if (file.isEmpty() || !reader.read(&img)) {
        m_error = QStringLiteral("cannot open the picture \"%1\": %2").arg(path, file.isEmpty() ? QStringLiteral("no such path") : reader.errorString());
        return false;
    }
    m_image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_fileName = path;
    // Positions refer to the centre of the lower-left pixel, not to its corner. With a pixel size
    // of 1, a centre at 0.5 makes bounds() start at 0.5 - 1/2 = 0.
    m_xll = 0.5;
    m_yll = 0.5;
    m_dx = m_dy = 1;
    // A world file: x size, two rotations, -y size, x and y of the upper-left pixel's centre.
    const QFileInfo fi(file);
    const QString base = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".pgw", ".pngw", ".wld", ".jgw", ".bpw"}) {
        QFile w(base + QLatin1String(ext));
        // A file that can't be opened passes the search on to the next extension. The first one
        // that does open ends it through the break below, even if its contents are then refused.
        if (!w.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        double v[6];
        int n = 0;
        while (n < 6 && !w.atEnd()) {
            // Blank lines are skipped without using up one of the six slots. A line that isn't a
            // finite number stops the reading, which leaves n below 6 and the default position in
            // force.
            const QByteArray line = w.readLine(256).trimmed();
            if (line.isEmpty()) continue;
            bool ok = false;
            v[n] = line.toDouble(&ok);
            if (!ok || !std::isfinite(v[n])) break;
            ++n;
        }
        // n is tested first because v is uninitialised beyond the values read. The signs are
        // required too: x must grow to the right and rows must run downwards, so that m_dx and
        // m_dy both end up positive.
        if (n == 6 && v[0] > 0 && v[3] < 0) {
            m_dx = v[0];
            m_dy = -v[3];
            m_xll = v[4];
            // The file names the top row's centre, while the class keeps the bottom row's, which
            // lies height - 1 rows lower. With 100 rows, a pixel height of 2 and a top centre at
            // 500, this gives 500 - 2 * 99 = 302.
            m_yll = v[5] - m_dy * (m_image.height() - 1);
        }
        break;
    }
    return true;
}

// Writes the picture in the format chosen by type alone; the extension in the path has no say.
// GetFileName still gives the name from the last Open, since m_fileName isn't touched.
bool GisImage::Save(const QString& path, bool writeWorld, std::int32_t type) {
    m_error.clear();
    const char* format = type == GIS_IMG_PNG ? "PNG" : type == GIS_IMG_JPEG ? "JPEG" : type == GIS_IMG_BMP ? "BMP" : nullptr;
    const QString file = posixPath(path);
    if (!format || file.isEmpty() || m_image.isNull()) {
        // An unknown type is reported first, then an empty picture, and the path last, so only one
        // of several causes is named.
        m_error = !format ? QStringLiteral("no picture type %1").arg(type)
                  : m_image.isNull() ? QStringLiteral("the picture is empty")
                                     : QStringLiteral("no path for \"%1\"").arg(path);
        return false;
    }
    if (!m_image.save(file, format)) {
        m_error = QStringLiteral("cannot write \"%1\"").arg(path);
        return false;
    }
    if (writeWorld) {
        const QFileInfo fi(file);
        // The three extensions are among those Open looks for, so a saved picture finds its
        // position again. completeBaseName drops only the last suffix: "a.b.png" gets "a.b.pgw".
        QFile w(fi.path() + u'/' + fi.completeBaseName() + (type == GIS_IMG_PNG ? ".pgw" : type == GIS_IMG_JPEG ? ".jgw" : ".bpw"));
        if (w.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream s(&w);
            // Seventeen significant digits are enough for a double to read back as exactly the
            // same value.
            s.setRealNumberPrecision(17);
            // Reverses the conversion in Open: the y size is written negative and the bottom row's
            // centre is moved back to the top row. A stored 302 with 100 rows of height 2 is
            // written as 302 + 2 * 99 = 500.
            s << m_dx << "\n0\n0\n" << -m_dy << "\n" << m_xll << "\n" << (m_yll + m_dy * (m_image.height() - 1)) << "\n";
        }
    }
    return true;
}

void GisImage::SetOpacity(std::int32_t v) { m_opacity = std::clamp(v, 0, 255); }

QRectF GisImage::bounds() const {
    if (m_image.isNull()) return {};
    // Half a pixel is taken off because the stored position is a pixel's centre, while the
    // rectangle has to reach the outer edges. The top() of this rectangle is the southern edge, as
    // y grows upwards on the map.
    return QRectF(m_xll - m_dx / 2, m_yll - m_dy / 2, m_dx * m_image.width(), m_dy * m_image.height());
}

// ---- line pattern ----------------------------------------------------------------------------

const CLSID& GisLinePattern::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_LINEPATTERN_CLSID));
    return id;
}

const DispatchTable& GisLinePattern::staticDispatchTable() {
    using C = GisLinePattern;
    static const DispatchTable t(nullptr, QStringLiteral("ILinePattern"), {
        method<&C::AddLine>(GIS_LP_ADDLINE, "AddLine").params({"Color", "Width", "Style"}),
        property<&C::GetCount>(GIS_LP_COUNT, "Count"),
        method<&C::Clear>(GIS_LP_CLEAR, "Clear"),
    });
    return t;
}

void GisLinePattern::AddLine(std::uint32_t color, float width, std::int32_t style) {
    if (m_lines.size() >= 16) throw DispatchException(QStringLiteral("a line pattern holds at most 16 lines"), E_INVALIDARG);
    // The top byte of the colour is cut off, so 0xFF112233 is kept as 0x112233. A width that isn't
    // finite becomes 1 instead of going through clamp, which can't bring a NaN into range.
    m_lines.push_back({color & 0xFFFFFFu, std::isfinite(width) ? std::clamp(width, 0.0f, 100.0f) : 1.0f,
                       std::clamp(style, 0, 2)});
}

// ---- shape -------------------------------------------------------------------------------------

const CLSID& GisShape::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_SHAPE_CLSID));
    return id;
}

const DispatchTable& GisShape::staticDispatchTable() {
    using C = GisShape;
    static const DispatchTable t(nullptr, QStringLiteral("IShape"), {
        method<&C::Create>(GIS_SHAPE_CREATE, "Create").params({"ShpType"}),
        method<&C::AddPoint>(GIS_SHAPE_ADDPOINT, "AddPoint").params({"x", "y"}),
        method<&C::InsertPart>(GIS_SHAPE_INSERTPART, "InsertPart").params({"PointIndex", "PartIndex"}),
        property<&C::GetNumPoints>(GIS_SHAPE_NUMPOINTS, "NumPoints"),
        property<&C::GetNumParts>(GIS_SHAPE_NUMPARTS, "NumParts"),
        property<&C::GetShapeType>(GIS_SHAPE_SHAPETYPE, "ShapeType"),
        property<&C::GetX>(GIS_SHAPE_X, "x"),
        property<&C::GetY>(GIS_SHAPE_Y, "y"),
        property<&C::GetPart>(GIS_SHAPE_PART, "Part"),
        method<&C::AddPoints>(GIS_SHAPE_ADDPOINTS, "AddPoints").params({"xs", "ys"}),
    });
    return t;
}

bool GisShape::Create(std::int32_t type) {
    // The type is checked before anything is cleared, so an unknown type leaves the shape as it
    // was. A known one always starts over with no points and no parts, even if it equals the
    // current type.
    if (type != GIS_SHP_POINT && type != GIS_SHP_POLYLINE && type != GIS_SHP_POLYGON && type != GIS_SHP_NULL) return false;
    m_type = type;
    m_points.clear();
    m_parts.clear();
    return true;
}

// Returns the new point's index, or -1 with the shape unchanged. A null shape takes no points and
// a point shape takes one.
std::int32_t GisShape::AddPoint(double x, double y) {
    if (!finitePoint(x, y) || m_points.size() >= std::size_t(GIS_MAX_POINTS) || m_type == GIS_SHP_NULL) return -1;
    if (m_type == GIS_SHP_POINT && !m_points.empty()) return -1;
    m_points.emplace_back(x, y);
    return std::int32_t(m_points.size() - 1);
}

bool GisShape::InsertPart(std::int32_t firstPoint, std::int32_t partIndex) {
    if (m_type != GIS_SHP_POLYLINE && m_type != GIS_SHP_POLYGON) return false;
    if (firstPoint < 0 || firstPoint > GIS_MAX_POINTS || m_parts.size() >= 65536) return false;
    // The insertion is tried on a copy and taken over only if the list still starts at 0 and
    // rises. With parts {0,5}, inserting 3 at index 1 gives {0,3,5}, while inserting 7 there gives
    // {0,7,5} and is refused. Index 0 works only on an empty list, since the old 0 would otherwise
    // follow the new one.
    std::vector<std::int32_t> p = m_parts;
    const std::size_t at = std::size_t(std::clamp<std::int32_t>(partIndex, 0, std::int32_t(p.size())));
    p.insert(p.begin() + std::ptrdiff_t(at), firstPoint);
    for (std::size_t i = 0; i < p.size(); ++i)
        if ((i == 0 && p[0] != 0) || (i > 0 && p[i] <= p[i - 1])) return false;
    // Starts aren't compared with the number of points held, so parts can be declared before their
    // points are added. GisShapefile::AddShape makes that comparison through validParts.
    m_parts = std::move(p);
    return true;
}

double GisShape::GetX(std::int32_t i) const {
    return i >= 0 && std::size_t(i) < m_points.size() ? m_points[std::size_t(i)].x() : 0.0;
}
double GisShape::GetY(std::int32_t i) const {
    return i >= 0 && std::size_t(i) < m_points.size() ? m_points[std::size_t(i)].y() : 0.0;
}
std::int32_t GisShape::GetPart(std::int32_t i) const {
    return i >= 0 && std::size_t(i) < m_parts.size() ? m_parts[std::size_t(i)] : -1;
}

// Adds many points in one call and returns how many were added, not an index as AddPoint does; two
// empty arrays give 0. Each refusal returns -1 before the first point is stored, so a failed call
// never leaves half of its points behind.
std::int32_t GisShape::AddPoints(const Variant& xs, const Variant& ys) {
    auto doubles = [](const Variant& v, std::vector<double>* out) {
        const SafeArray* a = v.isArray() && !v.isByRef() ? v.array() : nullptr;
        if (!a || a->dims() != 1) return false;
        out->clear();
        // The reservation is capped, so an oversized array can't claim memory for its full length
        // up front. The real limit is enforced after both arrays have been read.
        out->reserve(std::min<std::size_t>(a->count(), GIS_MAX_POINTS));
        for (std::uint32_t i = 0; i < a->count(); ++i) {
            const Variant e = a->get(i);
            double d = 0;
            // Only real and integer numbers are taken. A string or an empty element refuses the
            // whole array instead of being turned into a coordinate.
            if (e.vt() == VT_R8) d = e.toDouble();
            else if (e.vt() == VT_R4 || e.vt() == VT_I4 || e.vt() == VT_I2) d = e.toDouble();
            else return false;
            out->push_back(d);
        }
        return true;
    };
    std::vector<double> x, y;
    if (!doubles(xs, &x) || !doubles(ys, &y) || x.size() != y.size()) return -1;
    if (m_type == GIS_SHP_NULL || m_points.size() + x.size() > std::size_t(GIS_MAX_POINTS)) return -1;
    if (m_type == GIS_SHP_POINT && m_points.size() + x.size() > 1) return -1;
    // A separate pass before the one that stores, so a bad value near the end can't leave the
    // earlier points in the shape.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!finitePoint(x[i], y[i])) return -1;
    for (std::size_t i = 0; i < x.size(); ++i) m_points.emplace_back(x[i], y[i]);
    return std::int32_t(x.size());
}

// Replaces everything without the checks of AddPoint and InsertPart. The caller must pass finite
// points and valid part starts, as GetShape does with a record the layer has already accepted.
void GisShape::setData(std::int32_t type, std::vector<QPointF> points, std::vector<std::int32_t> parts) {
    m_type = type;
    m_points = std::move(points);
    m_parts = std::move(parts);
}

QRectF GisShape::bounds() const { return boundsOf(m_points); }

// ---- style ---------------------------------------------------------------------------------------

const DispatchTable& GisStyle::staticDispatchTable() {
    using C = GisStyle;
    // Members such as fillColor are bound to the field itself, so no range check in this class
    // applies to them, while the opacities go through clamping setters. The names FillTransparency
    // and LineTransparency lead to the opacity values, which are stored without being inverted.
    static const DispatchTable t(nullptr, QStringLiteral("IShapeDrawingOptions"), {
        property<&C::fillColor>(GIS_STYLE_FILLCOLOR, "FillColor"),
        property<&C::GetFillOpacity, &C::SetFillOpacity>(GIS_STYLE_FILLOPACITY, "FillTransparency"),
        property<&C::fillVisible>(GIS_STYLE_FILLVISIBLE, "FillVisible"),
        property<&C::lineColor>(GIS_STYLE_LINECOLOR, "LineColor"),
        property<&C::lineWidth>(GIS_STYLE_LINEWIDTH, "LineWidth"),
        property<&C::GetLineOpacity, &C::SetLineOpacity>(GIS_STYLE_LINEOPACITY, "LineTransparency"),
        property<&C::lineVisible>(GIS_STYLE_LINEVISIBLE, "LineVisible"),
        property<&C::pointType>(GIS_STYLE_POINTTYPE, "PointType"),
        property<&C::pointSize>(GIS_STYLE_POINTSIZE, "PointSize"),
        property<&C::GetPicture, &C::SetPicture>(GIS_STYLE_PICTURE, "Picture"),
        property<&C::GetLinePattern, &C::SetLinePattern>(GIS_STYLE_LINEPATTERN, "LinePattern"),
        property<&C::useLinePattern>(GIS_STYLE_USELINEPATTERN, "UseLinePattern"),
        property<&C::visible>(GIS_STYLE_VISIBLE, "Visible"),
    });
    return t;
}

// Null both when nothing is set and when the object held is of another class, so callers need just
// one test. pattern() works the same way.
GisImage* GisStyle::pictureImage() const { return dynamic_cast<GisImage*>(picture.get()); }
GisLinePattern* GisStyle::pattern() const { return dynamic_cast<GisLinePattern*>(linePattern.get()); }
void GisStyle::SetFillOpacity(std::int32_t v) { fillOpacity = std::clamp(v, 0, 255); }
void GisStyle::SetLineOpacity(std::int32_t v) { lineOpacity = std::clamp(v, 0, 255); }

// ---- labels -------------------------------------------------------------------------------------

const DispatchTable& GisLabels::staticDispatchTable() {
    using C = GisLabels;
    static const DispatchTable t(nullptr, QStringLiteral("ILabels"), {
        method<&C::Generate>(GIS_LB_GENERATE, "Generate").params({"Expression", "Method", "LargestPartOnly"}),
        property<&C::GetCount>(GIS_LB_COUNT, "Count"),
        method<&C::AddLabel>(GIS_LB_ADDLABEL, "AddLabel").params({"Text", "x", "y", "Rotation", "Category"}),
        property<&C::GetText, &C::SetText>(GIS_LB_TEXT, "Text"),
        property<&C::GetCategory, &C::SetCategory>(GIS_LB_CATEGORY, "Category"),
        method<&C::RemoveLabel>(GIS_LB_REMOVELABEL, "RemoveLabel").params({"Index"}),
        method<&C::Clear>(GIS_LB_CLEAR, "Clear"),
        property<&C::GetNumCategories>(GIS_LB_NUMCATEGORIES, "NumCategories"),
        method<&C::AddCategory>(GIS_LB_ADDCATEGORY, "AddCategory").params({"Name"}),
        property<&C::GetCategoryName, &C::SetCategoryName>(GIS_LB_CATEGORYNAME, "CategoryName"),
        property<&C::GetCategoryFontColor, &C::SetCategoryFontColor>(GIS_LB_CATEGORYFONTCOLOR, "CategoryFontColor"),
        property<&C::GetCategoryFrameVisible, &C::SetCategoryFrameVisible>(GIS_LB_CATEGORYFRAMEVISIBLE, "CategoryFrameVisible"),
        method<&C::ClearCategories>(GIS_LB_CLEARCATEGORIES, "ClearCategories"),
        property<&C::visibilityExpression>(GIS_LB_VISIBILITYEXPRESSION, "VisibilityExpression"),
        property<&C::fontColor>(GIS_LB_FONTCOLOR, "FontColor"),
        property<&C::GetFontSize, &C::SetFontSize>(GIS_LB_FONTSIZE, "FontSize"),
        property<&C::frameVisible>(GIS_LB_FRAMEVISIBLE, "FrameVisible"),
        property<&C::frameColor>(GIS_LB_FRAMECOLOR, "FrameBackColor"),
        property<&C::haloVisible>(GIS_LB_HALOVISIBLE, "HaloVisible"),
        property<&C::haloColor>(GIS_LB_HALOCOLOR, "HaloColor"),
        property<&C::GetHaloSize, &C::SetHaloSize>(GIS_LB_HALOSIZE, "HaloSize"),
        property<&C::offsetX>(GIS_LB_OFFSETX, "OffsetX"),
        property<&C::offsetY>(GIS_LB_OFFSETY, "OffsetY"),
        property<&C::visible>(GIS_LB_VISIBLE, "Visible"),
        property<&C::GetX>(GIS_LB_X, "x"),
        property<&C::GetY>(GIS_LB_Y, "y"),
        property<&C::GetCategoryHaloVisible, &C::SetCategoryHaloVisible>(GIS_LB_CATEGORYHALOVISIBLE, "CategoryHaloVisible"),
    });
    return t;
}

namespace {
template <class V>
bool inRange(const V& v, std::int32_t i) {
    // Shared index test for labels, shapes and categories. Behind it, getters return a neutral
    // value and setters do nothing for a bad index, so a stale index from a caller never reaches
    // the vector.
    return i >= 0 && std::size_t(i) < v.size();
}

// The point a label of the shape sits on.
QPointF labelPoint(const GisShapefile::Record& r, std::int32_t type, std::int32_t placement) {
    if (r.points.empty()) return {};
    if (type == GIS_SHP_POLYLINE && placement == GIS_LP_LONGEST_SEGMENT && r.points.size() > 1) {
        std::size_t best = 0;
        // Starts below any real length, so the first segment is taken even if its length is 0. On
        // a tie the earlier segment stays, because the comparison is strict.
        double len = -1;
        for (std::size_t i = 0; i + 1 < r.points.size(); ++i) {
            const QPointF d = r.points[i + 1] - r.points[i];
            const double l = std::hypot(d.x(), d.y());
            if (l > len) {
                len = l;
                best = i;
            }
        }
        return (r.points[best] + r.points[best + 1]) / 2;
    }
    if (type == GIS_SHP_POINT) return r.points.front();
    // Used for polygons and for lines with another placement: the middle of the bounding
    // rectangle, which for a bent shape can lie outside the shape itself.
    return r.bounds.center();
}
} // namespace

// Rebuilds the list from the layer's records, one label per shape with points. Labels added by
// hand are dropped as well, since the list is cleared first. The result is the number made, 0 when
// no layer owns the labels.
std::int32_t GisLabels::Generate(const QString& expression, std::int32_t placement, bool ignoreEmpty) {
    m_labels.clear();
    if (!m_owner) return 0;
    const auto& recs = m_owner->records();
    for (std::size_t i = 0; i < recs.size() && m_labels.size() < std::size_t(GIS_MAX_LABELS); ++i) {
        if (recs[i].points.empty()) continue;
        const QString text = expandFields(expression, m_owner->fields(), recs[i].values);
        if (ignoreEmpty && text.trimmed().isEmpty()) continue;
        const QPointF at = labelPoint(recs[i], m_owner->GetShapeType(), placement);
        // The record's index i is stored, not the label's, because skipped shapes make the two
        // differ. shapeRemoved and shapesCleared use it to keep labels and shapes in step. The
        // category starts at -1, meaning none.
        m_labels.push_back({text, at.x(), at.y(), 0, -1, std::int32_t(i)});
    }
    return std::int32_t(m_labels.size());
}

std::int32_t GisLabels::AddLabel(const QString& text, double x, double y, double rotation, std::int32_t category) {
    if (!finitePoint(x, y) || m_labels.size() >= std::size_t(GIS_MAX_LABELS)) return -1;
    // The shape index -1 marks a label that belongs to no shape, so deleting or clearing shapes
    // leaves it alone. The category number is stored as given.
    m_labels.push_back({text, x, y, std::isfinite(rotation) ? rotation : 0.0, category, -1});
    return std::int32_t(m_labels.size() - 1);
}

QString GisLabels::GetText(std::int32_t i) const { return inRange(m_labels, i) ? m_labels[std::size_t(i)].text : QString(); }
void GisLabels::SetText(std::int32_t i, const QString& text) {
    if (inRange(m_labels, i)) m_labels[std::size_t(i)].text = text;
}
std::int32_t GisLabels::GetCategory(std::int32_t i) const { return inRange(m_labels, i) ? m_labels[std::size_t(i)].category : -1; }
void GisLabels::SetCategory(std::int32_t i, std::int32_t category) {
    if (inRange(m_labels, i)) m_labels[std::size_t(i)].category = category;
}
bool GisLabels::RemoveLabel(std::int32_t i) {
    if (!inRange(m_labels, i)) return false;
    // Later labels move down by one, so indices a caller has kept beyond i are no longer right.
    m_labels.erase(m_labels.begin() + i);
    return true;
}
std::int32_t GisLabels::AddCategory(const QString& name) {
    if (m_categories.size() >= std::size_t(GIS_MAX_CATEGORIES)) return -1;
    // The layer-wide font colour is copied at this moment; changing fontColor later doesn't alter
    // categories that already exist.
    m_categories.push_back({name, fontColor, false, false});
    return std::int32_t(m_categories.size() - 1);
}
QString GisLabels::GetCategoryName(std::int32_t i) const { return inRange(m_categories, i) ? m_categories[std::size_t(i)].name : QString(); }
void GisLabels::SetCategoryName(std::int32_t i, const QString& name) {
    if (inRange(m_categories, i)) m_categories[std::size_t(i)].name = name;
}
std::uint32_t GisLabels::GetCategoryFontColor(std::int32_t i) const { return inRange(m_categories, i) ? m_categories[std::size_t(i)].fontColor : 0; }
void GisLabels::SetCategoryFontColor(std::int32_t i, std::uint32_t c) {
    if (inRange(m_categories, i)) m_categories[std::size_t(i)].fontColor = c;
}
bool GisLabels::GetCategoryFrameVisible(std::int32_t i) const { return inRange(m_categories, i) && m_categories[std::size_t(i)].frameVisible; }
void GisLabels::SetCategoryFrameVisible(std::int32_t i, bool v) {
    if (inRange(m_categories, i)) m_categories[std::size_t(i)].frameVisible = v;
}
bool GisLabels::GetCategoryHaloVisible(std::int32_t i) const { return inRange(m_categories, i) && m_categories[std::size_t(i)].haloVisible; }
void GisLabels::SetCategoryHaloVisible(std::int32_t i, bool v) {
    if (inRange(m_categories, i)) m_categories[std::size_t(i)].haloVisible = v;
}
void GisLabels::ClearCategories() {
    m_categories.clear();
    // Without this, labels would keep numbers that point at nothing, or at an unrelated category
    // added afterwards.
    for (Label& l : m_labels) l.category = -1;
}
// Must be called once for each record erased, with the index it had before. Removing shape 2
// deletes the labels of shape 2, and a label of shape 5 then refers to 4. Hand-made labels hold
// -1, which neither step matches.
void GisLabels::shapeRemoved(std::int32_t shape) {
    std::erase_if(m_labels, [shape](const Label& l) { return l.shape == shape; });
    for (Label& l : m_labels)
        if (l.shape > shape) --l.shape;
}
void GisLabels::shapesCleared() {
    // Keeps the hand-made labels, whose shape is -1.
    std::erase_if(m_labels, [](const Label& l) { return l.shape >= 0; });
}
double GisLabels::GetX(std::int32_t i) const { return inRange(m_labels, i) ? m_labels[std::size_t(i)].x : 0.0; }
double GisLabels::GetY(std::int32_t i) const { return inRange(m_labels, i) ? m_labels[std::size_t(i)].y : 0.0; }
void GisLabels::SetFontSize(std::int32_t v) { fontSize = std::clamp(v, 1, 200); }
void GisLabels::SetHaloSize(std::int32_t v) { haloSize = std::clamp(v, 0, 20); }

// ---- shape layer ----------------------------------------------------------------------------------

const CLSID& GisShapefile::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(GIS_SHAPEFILE_CLSID));
    return id;
}

const DispatchTable& GisShapefile::staticDispatchTable() {
    using C = GisShapefile;
    static const DispatchTable t(nullptr, QStringLiteral("IShapefile"), {
        method<&C::Open>(GIS_SF_OPEN, "Open").params({"ShapefileName"}),
        method<&C::CreateNew>(GIS_SF_CREATENEW, "CreateNew").params({"ShapefileType"}),
        method<&C::Close>(GIS_SF_CLOSE, "Close"),
        property<&C::GetShapeType>(GIS_SF_SHAPETYPE, "ShapefileType"),
        property<&C::GetNumShapes>(GIS_SF_NUMSHAPES, "NumShapes"),
        method<&C::AddShape>(GIS_SF_ADDSHAPE, "EditAddShape").params({"Shape"}),
        method<&C::DeleteShape>(GIS_SF_DELETESHAPE, "EditDeleteShape").params({"ShapeIndex"}),
        method<&C::Clear>(GIS_SF_CLEAR, "EditClear"),
        property<&C::GetShapeCategory, &C::SetShapeCategory>(GIS_SF_SHAPECATEGORY, "ShapeCategory"),
        method<&C::SetShapeCategoryName>(GIS_SF_SETSHAPECATEGORYNAME, "SetShapeCategoryName").params({"ShapeIndex", "Name"}),
        property<&C::GetNumCategories>(GIS_SF_NUMCATEGORIES, "NumCategories"),
        method<&C::AddCategory>(GIS_SF_ADDCATEGORY, "AddCategory").params({"Name"}),
        property<&C::GetCategoryName, &C::SetCategoryName>(GIS_SF_CATEGORYNAME, "CategoryName"),
        property<&C::GetCategoryStyle>(GIS_SF_CATEGORYSTYLE, "CategoryDrawingOptions"),
        method<&C::CategoryIndex>(GIS_SF_CATEGORYINDEX, "CategoryIndexByName").params({"Name"}),
        method<&C::ClearCategories>(GIS_SF_CLEARCATEGORIES, "ClearCategories"),
        property<&C::GetStyle>(GIS_SF_STYLE, "DefaultDrawingOptions"),
        property<&C::GetLabels>(GIS_SF_LABELS, "Labels"),
        property<&C::GetVisibilityExpression, &C::SetVisibilityExpression>(GIS_SF_VISIBILITYEXPRESSION, "VisibilityExpression"),
        property<&C::GetSelectable, &C::SetSelectable>(GIS_SF_SELECTABLE, "Selectable"),
        property<&C::GetFieldValue>(GIS_SF_FIELDVALUE, "CellValue"),
        property<&C::GetNumFields>(GIS_SF_NUMFIELDS, "NumFields"),
        property<&C::GetExtents>(GIS_SF_EXTENTS, "Extents"),
        property<&C::GetFileName>(GIS_SF_FILENAME, "Filename"),
        property<&C::GetLastError>(GIS_SF_LASTERROR, "LastError"),
        property<&C::GetShape>(GIS_SF_SHAPE, "Shape"),
        property<&C::GetSelected, &C::SetSelected>(GIS_SF_SELECTED, "ShapeSelected"),
    });
    return t;
}

// The style and labels exist as long as the layer does, so its methods use both pointers without
// testing them. The labels get a plain pointer back to the layer, which Generate reads records
// through.
GisShapefile::GisShapefile() : m_style(makeObject<GisStyle>()), m_labels(makeObject<GisLabels>()) {
    m_labels->setOwner(this);
}

// A client may still hold the labels object when the layer goes. Clearing the back pointer makes a
// later Generate return 0 instead of reading a destroyed layer.
GisShapefile::~GisShapefile() { m_labels->setOwner(nullptr); }

// Reads a whole layer into memory and closes the files again. Records are gathered in locals and
// moved into the members only at the end. The previous layer is closed at the start, so after a
// failure the layer is empty and m_error holds the reason.
bool GisShapefile::Open(const QString& path) {
    Close();
    const QString file = posixPath(path);
    auto fail = [&](const QString& why) {
        Close();
        m_error = QStringLiteral("cannot open the layer \"%1\": %2").arg(path, why);
        return false;
    };
    if (file.isEmpty()) return fail(QStringLiteral("no such path"));
    const QByteArray name = QFile::encodeName(file);
    SAHooks hooks = quietHooks();
    // Cleared just before opening, or a message left by an earlier layer on this thread would be
    // reported as the reason for this one.
    t_shapelibError.clear();
    SHPHandle shp = SHPOpenLL(name.constData(), "rb", &hooks);
    if (!shp) return fail(t_shapelibError.isEmpty() ? QStringLiteral("not a shape file") : t_shapelibError);
    int entities = 0, type = 0;
    double mn[4], mx[4];
    SHPGetInfo(shp, &entities, &type, mn, mx);
    // Z and M variants are drawn as their plain forms.
    const int plain = type % 10 == 1 ? GIS_SHP_POINT : type % 10 == 3 ? GIS_SHP_POLYLINE : type % 10 == 5 ? GIS_SHP_POLYGON : -1;
    if (plain < 0) {
        // fail() only resets the layer's members, so the shapelib handle has to be closed by hand
        // before each return from here on.
        SHPClose(shp);
        return fail(QStringLiteral("shape type %1 is not drawn").arg(type));
    }
    // The count comes from the file's header and sizes the reservation below, so it is checked
    // before any memory is claimed.
    if (entities < 0 || entities > GIS_MAX_SHAPES) {
        SHPClose(shp);
        return fail(QStringLiteral("%1 shapes are more than %2").arg(entities).arg(GIS_MAX_SHAPES));
    }
    // The attribute table is optional. shapelib replaces the extension of the name it is given, so
    // the same path serves both files; without a table the layer simply has no fields.
    DBFHandle dbf = DBFOpenLL(name.constData(), "rb", &hooks);
    QStringList fields;
    QString codePage;
    int dbfRecords = 0;
    if (dbf) {
        const int nf = std::clamp(DBFGetFieldCount(dbf), 0, 1024);
        for (int f = 0; f < nf; ++f) {
            char fname[XBASE_FLDNAME_LEN_READ + 1] = {};
            DBFGetFieldInfo(dbf, f, fname, nullptr, nullptr);
            fields << QString::fromLatin1(fname);
        }
        dbfRecords = DBFGetRecordCount(dbf);
        if (const char* cp = DBFGetCodePage(dbf)) codePage = QString::fromLatin1(cp);
    }
    std::vector<Record> recs;
    recs.reserve(std::size_t(entities));
    for (int i = 0; i < entities; ++i) {
        Record r;
        if (SHPObject* o = SHPReadObject(shp, i)) {
            const int nv = o->nVertices, np = o->nParts;
            // A shape that fails this test, or has a bad coordinate or part list, doesn't stop the
            // reading. Its record stays without points, and bounds() and Generate pass over such
            // records.
            if (nv > 0 && nv <= GIS_MAX_POINTS && np >= 0 && np <= nv && o->padfX && o->padfY) {
                std::vector<QPointF> pts;
                pts.reserve(std::size_t(nv));
                bool ok = true;
                for (int v = 0; v < nv && ok; ++v) {
                    // The loop ends at the first coordinate that isn't finite. That point has
                    // still been added to pts, but pts is dropped because ok is false.
                    ok = finitePoint(o->padfX[v], o->padfY[v]);
                    pts.emplace_back(o->padfX[v], o->padfY[v]);
                }
                std::vector<std::int32_t> parts;
                for (int p = 0; p < np && o->panPartStart; ++p) parts.push_back(o->panPartStart[p]);
                if (ok && validParts(parts, pts.size())) {
                    r.points = std::move(pts);
                    r.parts = std::move(parts);
                    r.bounds = boundsOf(r.points);
                }
            }
            SHPDestroyObject(o);
        }
        // The table may have fewer rows than there are shapes. Missing rows are filled with empty
        // strings, so each record has exactly as many values as the layer has fields.
        if (dbf && i < dbfRecords)
            for (int f = 0; f < fields.size(); ++f) r.values << decodeDbf(DBFReadStringAttribute(dbf, i, f), codePage).trimmed();
        else
            for (int f = 0; f < fields.size(); ++f) r.values << QString();
        // Added even when the shape was unusable: the position in m_shapes has to equal the row
        // number in the attribute table, and the index callers use.
        recs.push_back(std::move(r));
    }
    if (dbf) DBFClose(dbf);
    SHPClose(shp);
    m_type = plain;
    m_shapes = std::move(recs);
    m_fields = fields;
    m_fileName = path;
    // Close doesn't reset the error text, so success has to clear it here.
    m_error.clear();
    return true;
}

bool GisShapefile::CreateNew(std::int32_t type) {
    // Checked before Close, so asking for an unsupported type leaves the current layer as it is.
    if (type != GIS_SHP_POINT && type != GIS_SHP_POLYLINE && type != GIS_SHP_POLYGON) {
        m_error = QStringLiteral("shape type %1 cannot be made").arg(type);
        return false;
    }
    Close();
    m_type = type;
    return true;
}

// Leaves the layer without a type, so AddShape refuses everything until Open or CreateNew
// succeeds. Categories, the default style and the visibility expression aren't touched and carry
// over to the next layer.
void GisShapefile::Close() {
    m_shapes.clear();
    m_fields.clear();
    m_fileName.clear();
    m_labels->Clear();
    m_type = GIS_SHP_NULL;
}

// Copies the shape's points and parts into a new record; later changes to the caller's object
// don't affect the layer. It returns the new index, or -1 with the reason in m_error. A null
// pointer and an object of another class both fail the cast.
std::int32_t GisShapefile::AddShape(IDispatch* shape) {
    auto* s = dynamic_cast<GisShape*>(shape);
    if (!s) {
        m_error = QStringLiteral("not a shape");
        return -1;
    }
    if (m_type == GIS_SHP_NULL || s->type() != m_type || s->points().empty()) {
        m_error = QStringLiteral("a shape of type %1 with %2 points does not fit a layer of type %3")
                      .arg(s->type()).arg(s->points().size()).arg(m_type);
        return -1;
    }
    // InsertPart lets part starts run ahead of the points, so they are checked against the final
    // count here. A shape with 4 points and parts {0,10} is refused at this step.
    if (m_shapes.size() >= std::size_t(GIS_MAX_SHAPES) || !validParts(s->parts(), s->points().size())) {
        m_error = QStringLiteral("the shape is refused");
        return -1;
    }
    Record r;
    r.points = s->points();
    r.parts = s->parts();
    r.bounds = boundsOf(r.points);
    // One empty value per field keeps the record's values in line with m_fields, as Open does.
    for (qsizetype f = 0; f < m_fields.size(); ++f) r.values << QString();
    m_shapes.push_back(std::move(r));
    return std::int32_t(m_shapes.size() - 1);
}

bool GisShapefile::DeleteShape(std::int32_t i) {
    if (!inRange(m_shapes, i)) return false;
    m_shapes.erase(m_shapes.begin() + i);
    // The labels are told after the erase so that their stored shape indices follow the shift.
    // Leaving this out would attach each later label to the shape after its own.
    m_labels->shapeRemoved(i);
    return true;
}

// Removes the shapes but keeps the type, fields and file name, so new shapes can be added at once.
// Labels that aren't tied to a shape stay, through shapesCleared.
void GisShapefile::Clear() {
    m_shapes.clear();
    m_labels->shapesCleared();
}

std::int32_t GisShapefile::GetShapeCategory(std::int32_t i) const { return inRange(m_shapes, i) ? m_shapes[std::size_t(i)].category : -1; }
void GisShapefile::SetShapeCategory(std::int32_t i, std::int32_t category) {
    // A category that doesn't exist is stored as -1, so a record never holds an index past the end
    // of m_categories.
    if (inRange(m_shapes, i)) m_shapes[std::size_t(i)].category = inRange(m_categories, category) ? category : -1;
}
bool GisShapefile::SetShapeCategoryName(std::int32_t i, const QString& name) {
    // An unknown name fails and leaves the shape's category alone, whereas SetShapeCategory resets
    // it to -1 for an unknown number.
    const std::int32_t c = CategoryIndex(name);
    if (!inRange(m_shapes, i) || c < 0) return false;
    m_shapes[std::size_t(i)].category = c;
    return true;
}
std::int32_t GisShapefile::AddCategory(const QString& name) {
    if (m_categories.size() >= std::size_t(GIS_MAX_CATEGORIES)) return -1;
    auto style = makeObject<GisStyle>();
    const GisStyle& base = *m_style;
    // The category starts from the layer's current default look and is independent from then on:
    // recolouring the default style later doesn't reach it.
    style->fillColor = base.fillColor;
    style->fillOpacity = base.fillOpacity;
    style->lineColor = base.lineColor;
    style->lineWidth = base.lineWidth;
    style->pointType = base.pointType;
    style->pointSize = base.pointSize;
    style->picture = base.picture;
    m_categories.push_back({name, style});
    return std::int32_t(m_categories.size() - 1);
}
QString GisShapefile::GetCategoryName(std::int32_t i) const { return inRange(m_categories, i) ? m_categories[std::size_t(i)].name : QString(); }
void GisShapefile::SetCategoryName(std::int32_t i, const QString& name) {
    if (inRange(m_categories, i)) m_categories[std::size_t(i)].name = name;
}
IDispatch* GisShapefile::GetCategoryStyle(std::int32_t i) const {
    // The layer keeps owning the style, so changes made through this pointer change the category
    // itself.
    return inRange(m_categories, i) ? m_categories[std::size_t(i)].style.get() : nullptr;
}
std::int32_t GisShapefile::CategoryIndex(const QString& name) const {
    // The comparison is exact, including case. AddCategory doesn't refuse a name already in use,
    // and with duplicates the lowest index is found.
    for (std::size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].name == name) return std::int32_t(i);
    return -1;
}
void GisShapefile::ClearCategories() {
    m_categories.clear();
    // Old numbers would otherwise point at whatever categories are added next.
    for (Record& r : m_shapes) r.category = -1;
}
IDispatch* GisShapefile::GetStyle() const { return m_style.get(); }
IDispatch* GisShapefile::GetLabels() const { return m_labels.get(); }

void GisShapefile::SetVisibilityExpression(const QString& e) {
    // The text is stored even when it doesn't parse; the compile below only serves to put the
    // reason in m_error. A blank expression is not an error, and matches() treats it as true for
    // every shape.
    m_visibility = e;
    QString why;
    if (!e.trimmed().isEmpty() && !GisExpression::compile(e, &why)) m_error = QStringLiteral("the expression \"%1\" does not parse: %2").arg(e, why);
}

QString GisShapefile::GetFieldValue(std::int32_t shape, const QString& field) const {
    if (!inRange(m_shapes, shape)) return {};
    for (qsizetype f = 0; f < m_fields.size(); ++f)
        if (m_fields[f].compare(field, Qt::CaseInsensitive) == 0)
            return f < m_shapes[std::size_t(shape)].values.size() ? m_shapes[std::size_t(shape)].values[f] : QString();
    return {};
}

ComPtr<IDispatch> GisShapefile::GetExtents() const {
    // A new object for each call, holding the extents as they are now; it doesn't follow later
    // changes to the layer.
    auto e = makeObject<GisExtents>();
    e->setRect(bounds());
    return e;
}

ComPtr<IDispatch> GisShapefile::GetShape(std::int32_t i) const {
    if (!inRange(m_shapes, i)) return {};
    auto s = makeObject<GisShape>();
    // The points and parts are copies, so editing the returned shape leaves the layer alone. To
    // change a layer, the edited shape has to be added with AddShape.
    s->setData(m_type, m_shapes[std::size_t(i)].points, m_shapes[std::size_t(i)].parts);
    return s;
}

bool GisShapefile::GetSelected(std::int32_t i) const { return inRange(m_shapes, i) && m_shapes[std::size_t(i)].selected; }
void GisShapefile::SetSelected(std::int32_t i, bool v) {
    if (inRange(m_shapes, i)) m_shapes[std::size_t(i)].selected = v;
}

QRectF GisShapefile::bounds() const {
    QRectF b;
    bool any = false;
    for (const Record& r : m_shapes) {
        if (r.points.empty()) continue;
        // The union is worked out by hand because QRectF::united ignores a null rectangle, and a
        // single point has just that. Points at (2,3) and (8,5) have to give left 2, top 3, right
        // 8, bottom 5. The flag marks the first record, since b alone can't tell "nothing yet"
        // from a point at 0,0.
        b = any ? QRectF(QPointF(std::min(b.left(), r.bounds.left()), std::min(b.top(), r.bounds.top())),
                         QPointF(std::max(b.right(), r.bounds.right()), std::max(b.bottom(), r.bounds.bottom())))
                : r.bounds;
        any = true;
    }
    return b;
}

// Tests one shape's field values against an expression. Blank text is true before the index is
// even looked at; a bad index or text that doesn't compile gives false.
bool GisShapefile::matches(const QString& expression, std::int32_t shape) const {
    if (expression.trimmed().isEmpty()) return true;
    if (!inRange(m_shapes, shape)) return false;
    // Compiled expressions are kept by their text, so testing thousands of shapes parses it once.
    // Field names and values are passed only to holds(), so an entry stays usable after another
    // layer is opened.
    auto it = m_compiled.find(expression);
    if (it == m_compiled.end()) {
        // Keeps the cache from growing with every new expression. Clearing invalidates the
        // iterator, which does no harm as the next statements assign it again.
        if (m_compiled.size() > 64) m_compiled.clear();
        QString why;
        // A failed compile is stored as an empty entry, so bad text isn't parsed again for each
        // shape. The return line tests for that entry before using it.
        it = m_compiled.emplace(expression, GisExpression::compile(expression, &why)).first;
    }
    return it->second && it->second->holds(m_fields, m_shapes[std::size_t(shape)].values);
}

} // namespace kuv::gis
