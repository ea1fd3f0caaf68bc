// The time-frequency picture control "Sonoview.SonoviewCtrl.1".
#include <SonoviewCtrl.h>

#include <ChartFormat.h>
#include <ChartDraw.h>
#include <HuebarInterface.h>
#include <KuvFile.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/variant.h>

#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace kuv::sonoview {

namespace {

std::atomic<int> g_live{0};
// Leaves room for the largest picture readGru accepts: 16 Mi values take 64 MiB, and the stamps, X
// values and texts add little more than 2 MB.
constexpr std::uint64_t kMaxFileBytes = 80ull * 1024 * 1024;
constexpr int kMaxImageSide = 2048;

// The initialiser runs with this file's static initialisation and registers the class as a side
// effect; the bool just gives it something to initialise.
const bool g_registered = [] {
    registerSonoviewControl();
    return true;
}();

// Refuses NaN and infinity as well as zero and negatives, so a value that passes can serve as a
// span or as a divisor.
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// An R4 array holding a copy of the values.
Variant floatsVariant(const std::vector<float>& values) {
    SafeArray a(VT_R4, std::uint32_t(values.size()));
    std::copy(values.begin(), values.end(), a.data<float>());
    return Variant(std::move(a));
}

} // namespace

void registerSonoviewControl() {
    registerStandinClass<SonoviewCtrl>(QString::fromUtf16(SONOVIEW_PROGID));
    (void)g_registered;
}

// The text is parsed once, on the first call, and later calls return the same object.
const CLSID& SonoviewCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(SONOVIEW_CLSID));
    return id;
}

// Ties each dispatch id to its member functions. CursorColumn and CursorRow have a getter and no
// setter. The table is built on the first call and shared by all instances.
const DispatchTable& SonoviewCtrl::staticDispatchTable() {
    using C = SonoviewCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DSonoview"), {
        property<&C::GetXStart, &C::SetXStart>(SONOVIEW_XSTART, "XStart"),
        property<&C::GetXEnd, &C::SetXEnd>(SONOVIEW_XEND, "XEnd"),
        property<&C::GetBlackWhite, &C::SetBlackWhite>(SONOVIEW_BLACKWHITE, "BlackWhite"),
        property<&C::GetLineInterval, &C::SetLineInterval>(SONOVIEW_LINEINTERVAL, "LineInterval"),
        property<&C::GetXScaleStart, &C::SetXScaleStart>(SONOVIEW_XSCALESTART, "XScaleStart"),
        property<&C::GetXScaleSpan, &C::SetXScaleSpan>(SONOVIEW_XSCALESPAN, "XScaleSpan"),
        property<&C::GetYScaleStart, &C::SetYScaleStart>(SONOVIEW_YSCALESTART, "YScaleStart"),
        property<&C::GetYScaleSpan, &C::SetYScaleSpan>(SONOVIEW_YSCALESPAN, "YScaleSpan"),
        property<&C::GetPoints, &C::SetPoints>(SONOVIEW_POINTS, "Points"),
        method<&C::AddLine>(SONOVIEW_ADDLINE, "AddLine").params({"Values"}),
        property<&C::GetLevelMode, &C::SetLevelMode>(SONOVIEW_LEVELMODE, "LevelMode"),
        property<&C::GetNonUniform, &C::SetNonUniform>(SONOVIEW_NONUNIFORM, "NonUniform"),
        property<&C::GetLines, &C::SetLines>(SONOVIEW_LINES, "Lines"),
        method<&C::SetReadout>(SONOVIEW_READOUT, "SetReadout").params({"Template"}),
        method<&C::Clear>(SONOVIEW_CLEAR, "Clear"),
        property<&C::GetTextIndex, &C::SetTextIndex>(SONOVIEW_TEXTINDEX, "TextIndex"),
        property<&C::GetText, &C::SetText>(SONOVIEW_TEXT, "Text"),
        method<&C::Save>(SONOVIEW_SAVE, "Save").params({"Path"}),
        method<&C::ApplyLevels>(SONOVIEW_APPLYLEVELS, "ApplyLevels"),
        property<&C::GetCursorColumn>(SONOVIEW_CURSORCOLUMN, "CursorColumn"),
        property<&C::GetCursorRow>(SONOVIEW_CURSORROW, "CursorRow"),
        method<&C::SetXValues>(SONOVIEW_XVALUES, "SetXValues").params({"Values"}),
        property<&C::GetLowLevel, &C::SetLowLevel>(SONOVIEW_LOWLEVEL, "LowLevel"),
        property<&C::GetHighLevel, &C::SetHighLevel>(SONOVIEW_HIGHLEVEL, "HighLevel"),
        method<&C::LoadPicture>(SONOVIEW_LOADPICTURE, "LoadPicture").params({"Values", "Points", "Lines"}),
        property<&C::GetAllowPicture, &C::SetAllowPicture>(SONOVIEW_ALLOWPICTURE, "AllowPicture"),
        property<&C::GetPictureFile, &C::SetPictureFile>(SONOVIEW_PICTUREFILE, "PictureFile"),
        method<&C::CopyPicture>(SONOVIEW_COPYPICTURE, "CopyPicture"),
        method<&C::LineValues>(SONOVIEW_LINEVALUES, "LineValues").params({"Line", "Count"}),
        property<&C::GetDateTime, &C::SetDateTime>(SONOVIEW_DATETIME, "DateTimeLabels"),
        method<&C::StampLine>(SONOVIEW_STAMPLINE, "StampLine").params({"Time"}),
    });
    return t;
}

// ---- the picture ----------------------------------------------------------------------------------

std::size_t SonoviewCtrl::capacity() const {
    const std::size_t asked = std::size_t(std::clamp<std::int32_t>(m_lines, 1, std::int32_t(kGruMaxLines)));
    // The bound on total values can hold fewer lines than were asked for: at 500000 points,
    // 16777216 / 500000 leaves room for 33, even if Lines is 100.
    const std::size_t byValues = std::size_t(kGruMaxValues / std::uint64_t(std::max<std::int32_t>(m_points, 1)));
    // At least one line, so capacity() - 1 is a valid upper bound for the cursor row.
    return std::max<std::size_t>(1, std::min(asked, byValues));
}

// Drops lines from the back, which are the oldest. capacity() depends on both m_points and
// m_lines, so a change to either has to be followed by this call.
void SonoviewCtrl::trim() {
    while (m_picture.size() > capacity()) m_picture.pop_back();
}

// Cuts the lines already held or pads them with zeros, so they stay m_points long. More points can
// lower capacity(), hence the trim, and fewer can leave the cursor past the last column, hence the
// clamp.
void SonoviewCtrl::SetPoints(std::int32_t v) {
    m_points = std::clamp<std::int32_t>(v, 1, std::int32_t(kGruMaxPoints));
    for (GruLine& l : m_picture) l.values.resize(std::size_t(m_points), 0.0f);
    trim();
    m_cursorCol = std::min(m_cursorCol, m_points - 1);
    repaint();
}

// A smaller count drops the oldest lines at once; a larger one just makes room for lines still to
// come.
void SonoviewCtrl::SetLines(std::int32_t v) {
    m_lines = std::clamp<std::int32_t>(v, 1, std::int32_t(kGruMaxLines));
    trim();
    repaint();
}

// Puts the new line at row 0, which moves the others down by one and pushes out the oldest when
// the picture is full. A short array is padded with zeros. When the argument cannot be converted
// it returns -1 and the picture stays as it was. The cursor keeps its row number, so it then
// stands on a different line.
std::int32_t SonoviewCtrl::AddLine(const Variant& values) {
    GruLine l;
    if (!floatsOfArgument(values, &l.values, std::size_t(m_points))) return -1;
    l.values.resize(std::size_t(m_points), 0.0f);
    // NaN marks a line without a time until StampLine sets one; paintFace then labels it with its
    // number.
    l.stamp = std::numeric_limits<double>::quiet_NaN();
    m_picture.push_front(std::move(l));
    trim();
    repaint();
    return 0;
}

// Stamps the newest line, so it has to follow the AddLine it belongs to and come before the next
// one. The time is in seconds since the Unix epoch, because paintFace turns it into milliseconds
// for QDateTime. With no lines nothing is stored.
void SonoviewCtrl::StampLine(double seconds) {
    if (!m_picture.empty()) m_picture.front().stamp = seconds;
    repaint();
}

// Removes the lines alone; the axes, levels, texts, X values and cursor keep their values.
void SonoviewCtrl::Clear() {
    m_picture.clear();
    repaint();
}

// Replaces the whole picture from one flat array, row after row, with the first row as the newest
// line. The counts are clamped first, and a failed conversion returns -1 before any member has
// changed.
std::int32_t SonoviewCtrl::LoadPicture(const Variant& values, std::int32_t points, std::int32_t lines) {
    std::vector<float> all;
    const std::size_t n = std::size_t(std::clamp<std::int32_t>(points, 1, std::int32_t(kGruMaxPoints)));
    std::size_t rows = std::size_t(std::clamp<std::int32_t>(lines, 0, std::int32_t(kGruMaxLines)));
    rows = std::min<std::size_t>(rows, std::size_t(kGruMaxValues / n));
    if (!floatsOfArgument(values, &all, n * rows)) return -1;
    m_points = std::int32_t(n);
    // Lines stays at 1 or more even when no rows are loaded. Otherwise it equals the rows loaded,
    // so a following AddLine replaces the oldest row.
    m_lines = std::max<std::int32_t>(1, std::int32_t(rows));
    m_picture.clear();
    for (std::size_t r = 0; r < rows; ++r) {
        GruLine l;
        l.stamp = std::numeric_limits<double>::quiet_NaN();
        l.values.assign(n, 0.0f);
        const std::size_t from = r * n;
        // Rows the array does not reach stay zero. With 4 points, 3 lines and 6 values, row 0 gets
        // values 0 to 3, row 1 gets values 4 and 5 and two zeros, and row 2 is all zeros.
        if (from < all.size()) std::copy_n(all.begin() + std::ptrdiff_t(from), std::min(n, all.size() - from), l.values.begin());
        m_picture.push_back(std::move(l));
    }
    repaint();
    return 0;
}

// Returns an empty Variant for a row that is not held. Otherwise the array has exactly count
// values, after clamping, with zeros beyond the end of the line.
Variant SonoviewCtrl::LineValues(std::int32_t line, std::int32_t count) {
    if (line < 0 || std::size_t(line) >= m_picture.size()) return Variant();
    const std::size_t n = std::size_t(std::clamp<std::int32_t>(count, 0, std::int32_t(kGruMaxPoints)));
    std::vector<float> out(n, 0.0f);
    const std::vector<float>& v = m_picture[std::size_t(line)].values;
    std::copy_n(v.begin(), std::min(n, v.size()), out.begin());
    return floatsVariant(out);
}

void SonoviewCtrl::SetXValues(const Variant& values) {
    std::vector<float> x;
    // The limit is kGruMaxPoints and not m_points, so the X values can be set before Points. While
    // there are fewer of them than points, columnX uses the uniform axis. A failed conversion
    // keeps the old values.
    if (floatsOfArgument(values, &x, kGruMaxPoints)) m_xValues = std::move(x);
    repaint();
}

QString SonoviewCtrl::GetText() const {
    // An index without a text reads as an empty string.
    return m_textIndex >= 0 && m_textIndex < m_texts.size() ? m_texts[m_textIndex] : QString();
}

void SonoviewCtrl::SetText(const QString& text) {
    // Keeps m_texts within the count writeGru accepts. A valid index past the end fills the gap
    // with empty texts: index 3 on an empty list gives four entries.
    if (m_textIndex < 0 || m_textIndex >= std::int32_t(kGruMaxTexts)) return;
    while (m_texts.size() <= m_textIndex) m_texts << QString();
    m_texts[m_textIndex] = text;
}

std::int32_t SonoviewCtrl::ApplyLevels() {
    // The levels are taken from the data in this mode alone; in the others the call just repaints.
    if (m_levelMode == 100) {
        // The limits start inverted, so a picture without a finite value ends with hi below lo.
        // That case and a picture of one constant value both fail the test below and keep the old
        // levels.
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (const GruLine& l : m_picture)
            for (float v : l.values)
                if (std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
        if (hi > lo) {
            m_low = lo;
            m_high = hi;
        }
    }
    repaint();
    return 0;
}

// ---- files ---------------------------------------------------------------------------------------

std::int32_t SonoviewCtrl::Save(const QString& path) {
    // Gathers a copy in the form writeGru demands. The result is 0 on success, -2 when writeGru
    // refuses the picture and -1 when the name is empty or the write fails, with the reason in
    // m_lastError.
    GruPicture pic;
    pic.points = std::uint32_t(m_points);
    pic.xStart = m_xStart;
    pic.xEnd = m_xEnd;
    pic.lineInterval = m_lineInterval;
    pic.lowLevel = m_low;
    pic.highLevel = m_high;
    // Empty texts at the end are dropped, while those in between stay so that later texts keep
    // their index: "a", "", "b", "" is saved as three.
    pic.texts = m_texts;
    while (!pic.texts.isEmpty() && pic.texts.last().isEmpty()) pic.texts.removeLast();
    // Uses the same condition as columnX, so a picture drawn on the uniform axis is saved with
    // one. Surplus X values are cut because writeGru wants exactly one per point.
    if (m_nonUniform && m_xValues.size() >= std::size_t(m_points))
        pic.xValues.assign(m_xValues.begin(), m_xValues.begin() + m_points);
    for (const GruLine& l : m_picture) {
        GruLine c = l;
        c.values.resize(std::size_t(m_points), 0.0f);
        pic.lines.push_back(std::move(c));
    }
    QByteArray bytes;
    // The picture is encoded before the path is looked at, so a text that is too long gives -2
    // even without a file name.
    if (!writeGru(pic, &bytes, &m_lastError)) return -2;
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("no file name");
        return -1;
    }
    const int rc = kfWriteFileBinary(path, bytes);
    if (rc != 0) {
        m_lastError = QStringLiteral("the file could not be written (%1)").arg(rc);
        return -1;
    }
    m_lastError.clear();
    return 0;
}

void SonoviewCtrl::SetAllowPicture(std::int32_t v) {
    m_allowPicture = v;
    loadPictureFile();
}

void SonoviewCtrl::SetPictureFile(const QString& path) {
    m_pictureFile = path;
    loadPictureFile();
}

// Both setters end here and loading needs both values, so a container may set them in either
// order. Setting either one again reads the file again. On failure the picture on show stays and
// m_lastError gets the reason.
void SonoviewCtrl::loadPictureFile() {
    if (!m_allowPicture || m_pictureFile.isEmpty()) return;
    std::uint64_t size = 0;
    if (kfGetFileSizeInBytes(m_pictureFile, &size) != 0) {
        m_lastError = QStringLiteral("the picture file is missing");
        return;
    }
    // Tested before the read, so an oversized file is not pulled into memory.
    if (size > kMaxFileBytes) {
        m_lastError = QStringLiteral("the picture file is too large");
        return;
    }
    QByteArray bytes;
    if (kfReadFileBinary(m_pictureFile, &bytes) < 0) {
        m_lastError = QStringLiteral("the picture file could not be read");
        return;
    }
    GruPicture pic;
    // readGru has filled m_lastError on a refusal, and no other member has changed up to here.
    if (!readGru(bytes, &pic, &m_lastError)) return;
    m_lastError.clear();
    m_points = std::int32_t(pic.points);
    m_xStart = pic.xStart;
    m_xEnd = pic.xEnd;
    m_lineInterval = pic.lineInterval;
    m_low = pic.lowLevel;
    m_high = pic.highLevel;
    m_texts = pic.texts;
    // The file decides the kind of axis: without X values it switches NonUniform off, whatever was
    // set before.
    m_nonUniform = pic.xValues.empty() ? 0 : 1;
    m_xValues = std::move(pic.xValues);
    // Lines takes the count in the file, at least 1. After a file of 5 lines, AddLine drops the
    // oldest to stay at 5 until Lines is raised.
    m_lines = std::max<std::int32_t>(1, std::int32_t(pic.lines.size()));
    m_picture.assign(std::make_move_iterator(pic.lines.begin()), std::make_move_iterator(pic.lines.end()));
    repaint();
}

void SonoviewCtrl::CopyPicture() {
    // The size used while the control has no window.
    QRect client(0, 0, 400, 300);
    if (hwnd()) GetClientRect(hwnd(), &client);
    // The clipboard belongs to QGuiApplication, so without one the call does nothing.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setImage(render(client.width(), client.height()));
}

// ---- geometry and the cursor ----------------------------------------------------------------------

double SonoviewCtrl::columnX(double c) const {
    const int n = m_points;
    if (m_nonUniform && m_xValues.size() >= std::size_t(n) && n > 0) {
        // c counts column edges, so c = n asks for the right edge of the last column. No X value
        // exists for it and the last spacing is repeated: 1, 2, 4 gives edges 1, 2, 4 and 6.
        const int i = std::clamp(int(c), 0, n);
        if (i < n) return m_xValues[std::size_t(i)];
        const double last = m_xValues[std::size_t(n - 1)];
        const double step = n > 1 ? last - m_xValues[std::size_t(n - 2)] : 1.0;
        return last + step;
    }
    // With an axis from 0 to 10 and 5 points, column 2 starts at 0 + 2 * 10 / 5 = 4.
    return m_xStart + c * (m_xEnd - m_xStart) / std::max(1, n);
}

// Start and span are taken together: unless the set span is finite and positive and the start
// finite, both fall back to the data's own axis. A span of 0 therefore shows the full range.
double SonoviewCtrl::xShownStart() const { return finitePositive(m_xScaleSpan) && std::isfinite(m_xScaleStart) ? m_xScaleStart : m_xStart; }
double SonoviewCtrl::xShownSpan() const {
    if (finitePositive(m_xScaleSpan) && std::isfinite(m_xScaleStart)) return m_xScaleSpan;
    return finitePositive(m_xEnd - m_xStart) ? m_xEnd - m_xStart : 1.0;
}
double SonoviewCtrl::yShownStart() const { return finitePositive(m_yScaleSpan) && std::isfinite(m_yScaleStart) ? m_yScaleStart : 0.0; }
double SonoviewCtrl::yShownSpan() const {
    if (finitePositive(m_yScaleSpan) && std::isfinite(m_yScaleStart)) return m_yScaleSpan;
    // Without a usable Y scale the axis covers every line that could be held, not just those
    // present: 10 lines at an interval of 0.5 give 5.
    const double s = double(capacity()) * (finitePositive(m_lineInterval) ? m_lineInterval : 1.0);
    return s > 0 ? s : 1.0;
}

// Cells outside the picture read as 0, which lets the cursor rest on a row that has no line yet.
double SonoviewCtrl::cellValue(int row, int col) const {
    if (row < 0 || std::size_t(row) >= m_picture.size()) return 0;
    const std::vector<float>& v = m_picture[std::size_t(row)].values;
    return col >= 0 && std::size_t(col) < v.size() ? double(v[std::size_t(col)]) : 0.0;
}

QRect SonoviewCtrl::plotRect() const {
    QRect client(0, 0, 0, 0);
    if (hwnd()) GetClientRect(hwnd(), &client);
    // The margins leave room for the labels and the read-out, and a window too small for them is
    // used whole. paintFace works out the same rectangle for itself; if the two differed, a click
    // would select another cell than the one under the mouse.
    const QRect r = client.adjusted(50, 20, -8, -30);
    return r.width() > 20 && r.height() > 20 ? r : client;
}

bool SonoviewCtrl::placeCursor(QPoint p) {
    const QRect plot = plotRect();
    if (!plot.contains(p)) return false;
    // The half pixel takes the middle of the pixel: in a plot 100 pixels wide that shows a span of
    // 10, the leftmost pixel stands for 0.05 past the start.
    const double x = xShownStart() + (p.x() - plot.left() + 0.5) / plot.width() * xShownSpan();
    const double y = yShownStart() + (p.y() - plot.top() + 0.5) / plot.height() * yShownSpan();
    int col = 0;
    // Finds the last column whose left edge is not beyond x, which relies on ascending X values.
    // With 1, 2, 4 and x = 3 that is column 1; an x before the first edge gives column 0.
    if (m_nonUniform && m_xValues.size() >= std::size_t(m_points)) {
        while (col + 1 < m_points && m_xValues[std::size_t(col + 1)] <= x) ++col;
    } else {
        const double w = m_xEnd - m_xStart;
        // Inverse of the uniform case in columnX: on an axis from 0 to 10 with 5 points, x = 4.2
        // gives floor(2.1) = 2. An axis that runs downwards also works, since both differences
        // change sign. A zero or infinite width selects column 0.
        col = w != 0 && std::isfinite(w) ? int(std::floor((x - m_xStart) / w * m_points)) : 0;
    }
    const double dy = finitePositive(m_lineInterval) ? m_lineInterval : 1.0;
    const double row = std::floor(y / dy);
    m_cursorCol = std::clamp(col, 0, m_points - 1);
    // Clamped while still a double, because a tiny line interval can give a quotient too large for
    // an int. The bound is capacity(), so rows not yet filled can be selected.
    m_cursorRow = int(std::clamp(row, 0.0, double(capacity() - 1)));
    repaint();
    return true;
}

QString SonoviewCtrl::readoutText() const {
    if (m_readout.isEmpty()) return {};
    // The middle of the column, where paintFace also draws the vertical cursor line.
    const double x = (columnX(m_cursorCol) + columnX(m_cursorCol + 1)) / 2;
    const double y = m_cursorRow * m_lineInterval;
    // The read-out template receives its values in this order: X, Y, cell value.
    const double values[] = {x, y, cellValue(m_cursorRow, m_cursorCol)};
    return chart::RenderReadout(m_readout, values);
}

LRESULT SonoviewCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    switch (msg) {
    case WM_PAINT:
        paintClient([this](QPainter& p, const QRect& client) { paintFace(p, client); });
        return 0;
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN:
        if (!enabled) return 0;
        SetFocus(hwnd());
        // Capture is taken when the press hits the plot, so a drag still reports moves outside the
        // window. placeCursor refuses those points and the cursor waits at its last cell.
        if (placeCursor(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)))) SetCapture(hwnd());
        return 0;
    case WM_MOUSEMOVE:
        if (enabled && (w & MK_LBUTTON)) placeCursor(QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_KEYDOWN:
        if (!enabled) return 0;
        switch (w) {
        case VK_LEFT: m_cursorCol = std::max(0, m_cursorCol - 1); break;
        case VK_RIGHT: m_cursorCol = std::min(m_points - 1, m_cursorCol + 1); break;
        case VK_UP: m_cursorRow = std::max(0, m_cursorRow - 1); break;
        // Same bound as in placeCursor, so keys and mouse reach the same rows.
        case VK_DOWN: m_cursorRow = std::min(int(capacity()) - 1, m_cursorRow + 1); break;
        // Other keys end here without a repaint and are not passed on to Control::windowProc.
        default: return 0;
        }
        repaint();
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

// ---- drawing --------------------------------------------------------------------------------------

QImage SonoviewCtrl::render(int width, int height) const {
    // Draws through the paintFace that WM_PAINT uses, so a copied picture shows what the window
    // shows at that size.
    return faceImage(width, height, [this](QPainter& p, const QRect& client) { paintFace(p, client); });
}

// Paints from back to front: background, lines, grid and labels, frame, cursor, read-out. It takes
// its size from client and not from the window, so it also serves images of any size.
void SonoviewCtrl::paintFace(QPainter& p, const QRect& client) const {
    const bool grey = m_blackWhite != 0;
    p.fillRect(client, QColor(236, 236, 236));
    QRect plot = client.adjusted(50, 20, -8, -30);
    if (plot.width() <= 20 || plot.height() <= 20) plot = client;
    p.fillRect(plot, huebar::rampColor(0, grey));

    const double xs = xShownStart(), xw = xShownSpan(), ys = yShownStart(), yh = yShownSpan();
    // X maps linearly to pixels: with the plot at 50, 200 wide and showing 0 to 10, x = 5 lands on
    // 150. py grows downwards, which puts row 0, the newest, at the top.
    auto px = [&](double x) { return plot.left() + (x - xs) / xw * plot.width(); };
    auto py = [&](double y) { return plot.top() + (y - ys) / yh * plot.height(); };
    const double dy = finitePositive(m_lineInterval) ? m_lineInterval : 1.0;
    const double lo = m_low, hi = m_high;
    // Equal levels or a difference that is not finite would spoil the division below, so 1
    // replaces them. An upper level beneath the lower one is kept as a negative range and reverses
    // the colours.
    const double range = hi != lo && std::isfinite(hi - lo) ? hi - lo : 1.0;

    // The lines as an image of the plot's pixel columns, stretched down the Y axis: each
    // pixel shows the largest value of the columns that fall in it, so a narrow line is
    // never lost between pixels.
    const int rows = int(m_picture.size());
    if (rows > 0 && m_points > 0) {
        // The image has at most kMaxImageSide rows, however many lines are held.
        const int width = plot.width(), nr = std::min(rows, kMaxImageSide);
        // The pixels of each column, as a half-open range within the plot (empty outside it).
        std::vector<std::pair<int, int>> pixels(std::size_t(m_points), {0, 0});
        // The spans depend on the X axis and not on the line, so they are worked out once for all
        // rows.
        for (int c = 0; c < m_points; ++c) {
            double a = px(columnX(c)) - plot.left(), b = px(columnX(c + 1)) - plot.left();
            if (!std::isfinite(a) || !std::isfinite(b)) continue;
            // On an axis that runs downwards the right edge of a column lies left of its left
            // edge.
            if (a > b) std::swap(a, b);
            if (b <= 0 || a >= width) continue;
            const int first = int(std::floor(std::max(a, 0.0)));
            // Gives even the narrowest column a pixel: edges 3.2 and 3.4 give the range 3 to 4,
            // while 3.2 and 5.1 give 3 to 6. Neighbouring columns may share a pixel.
            const int last = std::max(first + 1, int(std::ceil(std::min(b, double(width)))));
            pixels[std::size_t(c)] = {first, std::min(last, width)};
        }
        QImage img(width, nr, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        std::vector<float> best(static_cast<std::size_t>(width));
        std::vector<char> seen(static_cast<std::size_t>(width));
        for (int r = 0; r < nr; ++r) {
            const std::vector<float>& v = m_picture[std::size_t(std::int64_t(r) * rows / nr)].values;
            // Clearing the marks is enough; a value left in best from the previous row is
            // overwritten on first use.
            std::fill(seen.begin(), seen.end(), 0);
            for (int c = 0; c < m_points; ++c) {
                const float value = std::size_t(c) < v.size() ? v[std::size_t(c)] : 0.0f;
                for (int k = pixels[std::size_t(c)].first; k < pixels[std::size_t(c)].second; ++k) {
                    float& b = best[std::size_t(k)];
                    // Comparisons with NaN are false, so a stored NaN is replaced explicitly. It
                    // survives if no number falls in the same pixel.
                    if (!seen[std::size_t(k)] || value > b || std::isnan(b)) b = value;
                    seen[std::size_t(k)] = 1;
                }
            }
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(r));
            for (int k = 0; k < width; ++k)
                if (seen[std::size_t(k)]) line[k] = huebar::rampColor((double(best[std::size_t(k)]) - lo) / range, grey).rgb();
        }
        p.save();
        p.setClipRect(plot);
        // The image is stretched over the height of all lines, so skipped rows do not change the
        // scale. It can reach past the plot, which is why the clip is set.
        p.drawImage(QRectF(QPointF(plot.left(), py(0)), QPointF(plot.left() + width, py(rows * dy))), img);
        p.restore();
    }

    // Grid and axes.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    const QColor text(30, 30, 30);
    // Asks for about one tick per 45 pixels, and for at least two in a narrow plot.
    const std::vector<double> xt = chart::niceTicks(xs, xs + xw, std::max(2, plot.width() / 45));
    // tickText gets the distance between ticks along with the value; a single tick has none, so
    // the whole span stands in.
    const double xstep = xt.size() > 1 ? xt[1] - xt[0] : xw;
    for (double x : xt) {
        const int X = int(std::lround(px(x)));
        // Mostly transparent white, so the picture stays visible under the grid.
        p.setPen(QColor(255, 255, 255, 60));
        p.drawLine(X, plot.top(), X, plot.bottom());
        p.setPen(text);
        p.drawLine(X, plot.bottom() + 1, X, plot.bottom() + 4);
        p.drawText(QRect(X - 40, plot.bottom() + 5, 80, 14), Qt::AlignHCenter | Qt::AlignTop, chart::tickText(x, xstep));
    }
    const std::vector<double> yt = chart::niceTicks(ys, ys + yh, std::max(2, plot.height() / 30));
    const double ystep = yt.size() > 1 ? yt[1] - yt[0] : yh;
    for (double y : yt) {
        const int Y = int(std::lround(py(y)));
        p.setPen(QColor(255, 255, 255, 60));
        p.drawLine(plot.left(), Y, plot.right(), Y);
        p.setPen(text);
        p.drawLine(plot.left() - 4, Y, plot.left() - 1, Y);
        QString label = chart::tickText(y, ystep);
        if (m_dateTime) {
            // Finds the line a tick falls on: y = 2.5 at an interval of 0.5 is row 5. Its stamp is
            // shown as local time; a tick with no line or no stamp keeps its number.
            const long long row = std::llround(std::floor(y / dy));
            if (row >= 0 && row < rows && std::isfinite(m_picture[std::size_t(row)].stamp))
                label = QDateTime::fromMSecsSinceEpoch(std::llround(m_picture[std::size_t(row)].stamp * 1000))
                            .toString(QStringLiteral("HH:mm:ss"));
        }
        p.drawText(QRect(client.left(), Y - 7, plot.left() - client.left() - 6, 14), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(plot).adjusted(-0.5, -0.5, -0.5, -0.5));

    // The cursor and its read-out.
    if (!m_picture.empty() && m_cursorCol >= 0 && m_cursorCol < m_points) {
        const double cx = px((columnX(m_cursorCol) + columnX(m_cursorCol + 1)) / 2);
        // The half row puts the line through the middle of the cursor's row.
        const double cy = py((m_cursorRow + 0.5) * dy);
        p.save();
        p.setClipRect(plot);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DashLine));
        p.drawLine(QPointF(cx, plot.top()), QPointF(cx, plot.bottom()));
        p.drawLine(QPointF(plot.left(), cy), QPointF(plot.right(), cy));
        p.restore();
    }
    p.setPen(text);
    font.setPixelSize(10);
    p.setFont(font);
    const QRect line(client.left() + 4, client.top() + 2, client.width() - 8, 16);
    // A read-out too long for the control is cut on the right and ends in an ellipsis.
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(readoutText(), Qt::ElideRight, line.width()));
}

} // namespace kuv::sonoview
