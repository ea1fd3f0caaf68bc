// The chart control "Tracefield.TracefieldCtrl.1".
#include <TracefieldCtrl.h>
#include <TracefieldRange.h>

#include <ChartFormat.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/savefile.h>

#include <QBuffer>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::tracefield {

namespace {

// Keeps several graphs of float samples over one shared X axis and paints them with grid, labels,
// cursor and read-outs, or writes them out as a picture or as text. A host sets the number of
// points and graphs first, then selects a graph and hands over its samples, because the array
// calls carry no count of their own. Positions come from xOfPoint(), xToPixel() and yToPixel(),
// which painting, autoscaling and export draw on. Mouse and keys change the cursor or the shown
// range in windowProc(), which then tells the host through events. Members are read afresh at each
// paint, so a change needs no more than a repaint.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const bool g_registered = [] {
    registerTracefieldControl();
    return true;
}();

// The lowest byte is red and the third is blue, as in a Windows COLORREF: 0xFF8000 gives red 0,
// green 128, blue 255. The top byte is ignored.
QColor colorOf(std::uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

bool finite(double v) { return std::isfinite(v); }

// Values as drawn on a scale: uniform, logarithmic (positive values only) or decibels against a reference.
double scaled(double v, int scale, double reference) {
    // NaN marks a value that has no place on the scale; drawing breaks the line there and
    // autoscaling skips it. Decibels drop the sign: with reference 1, both 10 and -10 give 20.
    if (scale == 1) return v > 0 ? std::log10(v) : kNaN;
    if (scale == 2) return std::fabs(v) > 0 && reference > 0 ? 20.0 * std::log10(std::fabs(v) / reference) : kNaN;
    return v;
}

// The range of n values as doubles (NaN skipped), copied to `to` on the way when given;
// false when no value is a finite number.
bool rangeOf(const float* p, std::size_t n, double* lo, double* hi, float* to = nullptr) {
    float a = 0, b = 0;
    // The results are written on success only, so a caller's starting values stand when this
    // returns false. An infinite end is refused as well, since no axis or pixel position could be
    // worked out from it.
    if (!FloatRange(p, n, &a, &b, to) || !std::isfinite(a) || !std::isfinite(b)) return false;
    *lo = a;
    *hi = b;
    return true;
}

// Marks on round steps (1, 2 or 5 times a power of ten) over lo..hi, about `wanted` of them.
std::vector<double> roundMarks(double lo, double hi, int wanted) {
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi) || wanted < 1) return out;
    if (lo > hi) std::swap(lo, hi);
    const double span = hi - lo;
    if (!(span > 0)) return out;
    const double raw = span / wanted;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / p;
    // For 0 to 10 with 4 wanted, raw is 2.5, p is 1 and f is 2.5, so the step is 2 and the marks
    // are 0, 2, 4, 6, 8 and 10: the count follows the round step and may differ from the number
    // wanted.
    const double step = (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * p;
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i < 200; ++i) {
        // Multiplying from the first mark keeps rounding errors from adding up along the axis.
        const double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        // A mark that misses zero by a rounding error is set to 0, else its label would read like
        // 1e-17.
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

// Marks on round stretches of time over lo..hi (OLE dates, days): seconds, minutes,
// hours or days, about `wanted` of them.
std::vector<double> timeMarks(double lo, double hi, int wanted) {
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600,
                                   43200, 86400, 172800, 604800, 2592000};
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi) || wanted < 1) return out;
    if (lo > hi) std::swap(lo, hi);
    const double span = (hi - lo) * 86400.0;
    if (!(span > 0)) return out;
    double step = steps[std::size(steps) - 1];
    // The first step that gives no more than the wanted stretches is taken, so the table must stay
    // in rising order. Two hours with 5 wanted: 900 s gives 8, 1800 s gives 4 and is used. Spans
    // too long for the table keep its last step, 30 days, and the loop below stops at 200 marks.
    for (double s : steps)
        if (span / s <= wanted) {
            step = s;
            break;
        }
    step /= 86400.0;
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i < 200; ++i) {
        const double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        out.push_back(v);
    }
    return out;
}

// The fields of an OLE date in the order of the date-time read-out: hours, minutes, seconds, year, month, day.
std::array<double, 6> dateFields(double oleDate) {
    std::array<double, 6> out{};
    // Six zeros stand for a date that cannot be split, so the read-out still has a number for each
    // of its fields.
    if (!finite(oleDate)) return out;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (!oleDateToFields(oleDate, &year, &month, &day, &hour, &minute, &second)) return out;
    // Seconds are cut, not rounded: 59.9 stays 59 and cannot show as 60 beside a minute that was
    // not carried.
    out = {double(hour), double(minute), std::floor(second), double(year), double(month), double(day)};
    return out;
}

} // namespace

void registerTracefieldControl() {
    registerStandinClass<TracefieldCtrl>(QString::fromUtf16(TRACEFIELD_PROGID));
    (void)g_registered;
}

const CLSID& TracefieldCtrl::classId() {
    // Built on first use because g_registered calls this while the library's statics are still
    // being initialised.
    static const CLSID id = Guid::parse(QString::fromUtf16(TRACEFIELD_CLSID));
    return id;
}

// The base journals each dispatch call; with this limit it empties the journal when that many have
// come, so a host that updates constantly does not make it grow without end.
TracefieldCtrl::TracefieldCtrl() { setJournalLimit(kJournalLimit); }

const DispatchTable& TracefieldCtrl::staticDispatchTable() {
    using C = TracefieldCtrl;
    // GraphColor, Shown, LineWidth, SetData and SetYFormat act on the graph chosen with Selected,
    // and HeaderText on the slot chosen with HeaderIndex, so the choice has to come first.
    // TF_POINTS and TF_POINTS2 lead to the same pair of methods.
    static const DispatchTable t(nullptr, QStringLiteral("_DTracefield"), {
        property<&C::GetBackColor, &C::SetBackColor>(TF_BACKCOLOR, "BackColor"),
        property<&C::GetGraphColor, &C::SetGraphColor>(TF_GRAPHCOLOR, "GraphColor"),
        property<&C::GetGridColor, &C::SetGridColor>(TF_GRIDCOLOR, "GridColor"),
        property<&C::GetCursorColor, &C::SetCursorColor>(TF_CURSORCOLOR, "CursorColor"),
        property<&C::GetTextColor, &C::SetTextColor>(TF_TEXTCOLOR, "TextColor"),
        property<&C::GetMarkColor, &C::SetMarkColor>(TF_MARKCOLOR, "MarkColor"),
        property<&C::GetPoints, &C::SetPoints>(TF_POINTS, "Points"),
        property<&C::GetGraphs, &C::SetGraphs>(TF_GRAPHS, "Graphs"),
        property<&C::GetLineType, &C::SetLineType>(TF_LINETYPE, "LineType"),
        property<&C::GetAltFill, &C::SetAltFill>(TF_ALTFILL, "AltFill"),
        property<&C::GetXFirst, &C::SetXFirst>(TF_XFIRST, "XFirst"),
        property<&C::GetXLast, &C::SetXLast>(TF_XLAST, "XLast"),
        property<&C::GetXStart, &C::SetXStart>(TF_XSTART, "XStart"),
        property<&C::GetXLength, &C::SetXLength>(TF_XLENGTH, "XLength"),
        property<&C::GetYStart, &C::SetYStart>(TF_YSTART, "YStart"),
        property<&C::GetYLength, &C::SetYLength>(TF_YLENGTH, "YLength"),
        property<&C::GetCursor, &C::SetCursor>(TF_CURSOR, "Cursor"),
        property<&C::GetSelected, &C::SetSelected>(TF_SELECTED, "Selected"),
        property<&C::GetShown, &C::SetShown>(TF_SHOWN, "Shown"),
        property<&C::GetOption21, &C::SetOption21>(TF_OPTION21, "Option21"),
        property<&C::GetPoints, &C::SetPoints>(TF_POINTS2, "PointsKept"),
        property<&C::GetXScale, &C::SetXScale>(TF_XSCALE, "XScale"),
        property<&C::GetYScale, &C::SetYScale>(TF_YSCALE, "YScale"),
        property<&C::GetFillType, &C::SetFillType>(TF_FILLTYPE, "FillType"),
        property<&C::GetLineWidth, &C::SetLineWidth>(TF_LINEWIDTH, "LineWidth"),
        property<&C::GetOption42, &C::SetOption42>(TF_OPTION42, "Option42"),
        property<&C::GetDbReference, &C::SetDbReference>(TF_DBREFERENCE, "DbReference"),
        property<&C::GetYUnit, &C::SetYUnit>(TF_YUNIT, "YUnit"),
        property<&C::GetXUnit, &C::SetXUnit>(TF_XUNIT, "XUnit"),
        property<&C::GetXMode, &C::SetXMode>(TF_XMODE, "XMode"),
        property<&C::GetOption51, &C::SetOption51>(TF_OPTION51, "Option51"),
        property<&C::GetHeaderIndex, &C::SetHeaderIndex>(TF_HEADERINDEX, "HeaderIndex"),
        property<&C::GetHeaderText, &C::SetHeaderText>(TF_HEADERTEXT, "HeaderText"),
        property<&C::GetOption62, &C::SetOption62>(TF_OPTION62, "Option62"),
        property<&C::GetOption77, &C::SetOption77>(TF_OPTION77, "Option77"),
        method<&C::NoData>(TF_NODATA, "NoData"),
        method<&C::SetData>(TF_SETDATA, "SetData").params({"values"}),
        method<&C::SetXFormat>(TF_SETXFORMAT, "SetXFormat").params({"format"}),
        method<&C::SetYFormat>(TF_SETYFORMAT, "SetYFormat").params({"format"}),
        method<&C::SetXValues>(TF_SETXVALUES, "SetXValues").params({"values"}),
        method<&C::CopyPicture>(TF_COPYPICTURE, "CopyPicture"),
        method<&C::SetXTimes>(TF_SETXTIMES, "SetXTimes").params({"dates"}),
        method<&C::CopyData>(TF_COPYDATA, "CopyData"),
        method<&C::AutoscaleY>(TF_AUTOSCALEY, "AutoscaleY"),
        method<&C::WriteFile>(TF_WRITEFILE, "WriteFile").params({"name"}),
        method<&C::SavePicture>(TF_SAVEPICTURE, "SavePicture").params({"name"}),
    }, {
        event(TF_EVENT_RANGE, "RangeChanged", {}),
        event(TF_EVENT_COLORS, "ColorsChanged", {}),
        event(TF_EVENT_MOUSEUP, "MouseUp", {VT_I2, VT_I2, VT_I4, VT_I4}).params({"Button", "Shift", "x", "y"}),
    });
    return t;
}

// ---- properties --------------------------------------------------------------------------------

TracefieldCtrl::Graph* TracefieldCtrl::selectedGraph() {
    // Null when the selection points at no graph; callers have to check. The pointer must not be
    // kept across SetGraphs, which can remove the graph behind it.
    return m_selected >= 0 && m_selected < std::int32_t(m_graphs.size()) ? &m_graphs[std::size_t(m_selected)] : nullptr;
}

const TracefieldCtrl::Graph* TracefieldCtrl::selectedGraph() const {
    // The cast only shares the range check with the other overload; nothing is changed through it.
    return const_cast<TracefieldCtrl*>(this)->selectedGraph();
}

std::uint32_t TracefieldCtrl::GetGraphColor() const { return selectedGraph() ? selectedGraph()->color : 0; }

void TracefieldCtrl::chooseGraphColor(int graph, std::uint32_t color) {
    // Takes a graph index and leaves the selection alone. Unlike SetGraphColor it fires the colour
    // event, so a host hears of a change made here but gets no echo of its own property calls.
    if (graph < 0 || graph >= int(m_graphs.size())) return;
    m_graphs[std::size_t(graph)].color = color;
    repaint();
    fireEvent(TF_EVENT_COLORS);
}

void TracefieldCtrl::SetGraphColor(std::uint32_t v) {
    if (Graph* g = selectedGraph()) g->color = v;
    repaint();
}

std::int32_t TracefieldCtrl::GetShown() const { return selectedGraph() && selectedGraph()->shown ? 1 : 0; }

void TracefieldCtrl::SetShown(std::int32_t v) {
    if (Graph* g = selectedGraph()) g->shown = v != 0;
    repaint();
}

std::int32_t TracefieldCtrl::GetLineWidth() const { return selectedGraph() ? selectedGraph()->lineWidth : 1; }

void TracefieldCtrl::SetLineWidth(std::int32_t v) {
    if (Graph* g = selectedGraph()) g->lineWidth = std::clamp(v, 1, 20);
    repaint();
}

void TracefieldCtrl::SetPoints(std::int32_t v) {
    // This count is also how many values SetData, SetXValues and SetXTimes read from the host's
    // address, so it must be set before them and match the arrays. Samples already stored are not
    // resized; readers take the smaller of the two lengths.
    m_points = std::clamp(v, 0, TRACEFIELD_MAX_POINTS);
    // The inner max keeps the upper bound at 0 when there are no points, as std::clamp needs a
    // lower bound that is not above the upper one.
    m_cursor = std::clamp(m_cursor, 0, std::max(0, m_points - 1));
    repaint();
}

void TracefieldCtrl::SetGraphs(std::int32_t v) {
    const int n = std::clamp(v, 0, TRACEFIELD_MAX_GRAPHS);
    // Graphs below the new count keep their samples and settings, those above it are dropped. The
    // selection is not adjusted, so it may point past the end until the host selects again;
    // selectedGraph() then gives null.
    m_graphs.resize(std::size_t(n));
    repaint();
}

void TracefieldCtrl::SetXStart(double v) {
    if (finite(v)) m_xStart = v;
    repaint();
}

void TracefieldCtrl::SetXLength(double v) {
    // The length is a divisor in xToPixel(), so zero, negative and non-finite values are ignored
    // and the old length stays.
    if (finite(v) && v > 0) m_xLength = v;
    repaint();
}

void TracefieldCtrl::SetYStart(double v) {
    if (finite(v)) m_yStart = v;
    repaint();
}

void TracefieldCtrl::SetYLength(double v) {
    // Must stay above 0 for the same reason: yToPixel() divides by it.
    if (finite(v) && v > 0) m_yLength = v;
    repaint();
}

void TracefieldCtrl::SetCursor(std::int32_t v) {
    // The arrow keys rely on this clamp: they pass the cursor plus or minus one without checking
    // the ends.
    m_cursor = std::clamp(v, 0, std::max(0, m_points - 1));
    repaint();
}

QString TracefieldCtrl::GetHeaderText() const {
    return m_headerIndex >= 0 && m_headerIndex < 6 ? m_headers[std::size_t(m_headerIndex)] : QString();
}

void TracefieldCtrl::SetHeaderText(const QString& v) {
    if (m_headerIndex >= 0 && m_headerIndex < 6) m_headers[std::size_t(m_headerIndex)] = v;
}

// ---- methods ----------------------------------------------------------------------------------------

std::int16_t TracefieldCtrl::NoData() {
    // The samples stay in place: setting Shown for a graph brings its curve back without new data.
    for (Graph& g : m_graphs) g.shown = false;
    repaint();
    return 0;
}

std::int32_t TracefieldCtrl::SetData(Address values) {
    Graph* g = selectedGraph();
    if (!g || !values) return -1;
    const float* p = values.as<const float>();
    // The copy has to have its full size before rangeOf() runs, which fills it and finds lowest
    // and highest in the same pass. AutoscaleY() later uses that stored range instead of going
    // through the samples again.
    g->data.resize(std::size_t(m_points));
    g->hasRange = rangeOf(p, std::size_t(m_points), &g->lo, &g->hi, g->data.data());
    repaint();
    return 0;
}

std::int32_t TracefieldCtrl::SetXFormat(const QString& format) {
    m_xFormat = format;
    repaint();
    return 0;
}

std::int32_t TracefieldCtrl::SetYFormat(const QString& format) {
    Graph* g = selectedGraph();
    if (!g) return -1;
    // The Y format belongs to the selected graph, the X format to the whole control. An empty one
    // makes readouts() fall back to six significant digits.
    g->format = format;
    repaint();
    return 0;
}

void TracefieldCtrl::SetXValues(Address values) {
    if (!values) return;
    const float* p = values.as<const float>();
    // Reads m_points floats from the host. They take effect in X mode 1; the mode itself is not
    // switched here.
    m_xValues.assign(p, p + m_points);
    repaint();
}

void TracefieldCtrl::SetXTimes(Address dates) {
    if (!dates) return;
    // Dates come as doubles because a float is too coarse for them: near 45000 its neighbouring
    // values are 1/256 day apart, more than five minutes.
    const double* p = dates.as<const double>();
    m_xTimes.assign(p, p + m_points);
    repaint();
}

void TracefieldCtrl::CopyPicture() {
    QRect r;
    if (!hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty()) return;
    if (QClipboard* c = QGuiApplication::clipboard()) c->setImage(render(r.width(), r.height()));
}

void TracefieldCtrl::CopyData() {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(dataText());
}

void TracefieldCtrl::AutoscaleY() {
    // Fits the Y axis to the points inside the shown X range, so a caller that changes that range
    // as well has to do so first, as showAll() does.
    const double x0 = m_xStart, x1 = m_xStart + m_xLength;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Graph& g : m_graphs) {
        if (!g.shown) continue;
        const int n = std::min<int>(int(g.data.size()), m_points);
        if (n <= 0) continue;
        if (m_xMode == 0 && m_yScale == 0) {
            // Uniform X: the shown points are one stretch.
            const double step = (m_xLast - m_xFirst) / double(std::max(1, m_points));
            int first = 0, last = n - 1;
            if (step != 0 && finite(step)) {
                double a = (x0 - m_xFirst) / step, b = (x1 - m_xFirst) / step;
                if (a > b) std::swap(a, b);
                // The indexes of the points inside the range: with points at 0, 1, 2 and so on, a
                // range of 10.5 to 20.2 gives 11 to 20. The bounds n and -1 are deliberate
                // outliers: a range wholly beside the data ends with last below first, and the
                // graph is left out.
                first = int(std::clamp(std::ceil(a - 1e-9), 0.0, double(n)));
                last = int(std::clamp(std::floor(b + 1e-9), -1.0, double(n - 1)));
            }
            double l = 0, h = 0;
            // The stored range covers the whole sample array, so it may stand in only when the
            // entire array is in view. After the point count was lowered n is smaller than the
            // array, and the range is searched anew.
            if (first == 0 && last == n - 1 && n == int(g.data.size())) {
                if (g.hasRange) {
                    lo = std::min(lo, g.lo);
                    hi = std::max(hi, g.hi);
                }
            } else if (last >= first && rangeOf(g.data.data() + first, std::size_t(last - first + 1), &l, &h)) {
                lo = std::min(lo, l);
                hi = std::max(hi, h);
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const double x = xOfPoint(i);
            if (finite(x) && (x < x0 || x > x1)) continue;
            // The limits are gathered in scaled units, because m_yStart and m_yLength are
            // exponents on a logarithmic axis and decibels on a decibel axis.
            const double v = scaled(g.data[std::size_t(i)], m_yScale, m_dbReference);
            if (!finite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Nothing usable in view leaves the axis as it was.
    if (!finite(lo) || !finite(hi)) return;
    double span = hi - lo;
    // A flat graph would give a length of 0, which yToPixel() cannot divide by, so it gets a tenth
    // of its value or at least 1. In the normal case 5 % is added at both ends: 0 to 10 becomes
    // -0.5 to 10.5.
    if (span <= std::fabs(hi) * 1e-9 || span <= 0) span = std::max(1.0, std::fabs(hi) * 0.1);
    m_yStart = lo - span * 0.05;
    m_yLength = span * 1.1;
    repaint();
}

namespace {
// A value as "%f" prints it in the C locale: six decimals, "nan", "inf".
void appendFixed(std::string& out, double v) {
    // Room for the longest output: the largest double has 309 digits before the point, which with
    // sign, point and six decimals makes 317 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ec == std::errc{} ? std::size_t(r.ptr - buf) : 0);
}

// Text of the file: UTF-8, each "\n" written as CR LF.
void appendFileText(std::string& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Going byte by byte is sound in UTF-8, where the value of "\n" does not occur inside a longer
    // character.
    for (char c : utf8) {
        if (c == '\n') out += '\r';
        out += c;
    }
}
} // namespace

// The result file: a byte-order mark, the header slots 0 to 3 as they are, slots
// 4 (column names) and 5 (units) each closed by a line end, then a row a point:
// its X and the value of each shown graph (nan past a graph's end), tab-separated.
std::int32_t TracefieldCtrl::WriteFile(const QString& fullName) {
    if (fullName.isEmpty()) return -1;
    const QString target = toPosix(fullName);
    if (target.isEmpty()) return -1;
    std::string out = "\xEF\xBB\xBF";
    // Slots 0 to 3 get no line end of their own, so a host that wants them on separate lines puts
    // the breaks into the texts.
    for (int k = 0; k < 4; ++k) appendFileText(out, m_headers[std::size_t(k)]);
    appendFileText(out, m_headers[4] + u'\n');
    appendFileText(out, m_headers[5] + u'\n');
    std::vector<const Graph*> shown;
    for (const Graph& g : m_graphs)
        if (g.shown) shown.push_back(&g);
    // An estimate of 12 bytes a number; it only saves regrowing the string and a wrong guess does
    // no harm.
    out.reserve(out.size() + std::size_t(std::max(m_points, 0)) * (shown.size() + 1) * 12);
    for (int i = 0; i < m_points; ++i) {
        appendFixed(out, xOfPoint(i));
        for (const Graph* g : shown) {
            out += '\t';
            appendFixed(out, std::size_t(i) < g->data.size() ? double(g->data[std::size_t(i)]) : kNaN);
        }
        out += "\r\n";
    }
    // fromRawData() makes no copy, so out has to stay alive and unchanged until the save has
    // returned.
    return SaveFileBytes(target, QByteArray::fromRawData(out.data(), qsizetype(out.size()))) ? 0 : -1;
}

std::int32_t TracefieldCtrl::SavePicture(const QString& name) {
    QRect r;
    if (name.isEmpty() || !hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty()) return -1;
    const QString path = toPosix(name);
    if (path.isEmpty()) return -1;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so a failed encoding returns before the target file
    // is touched. RGB888 has no alpha channel, which gives a plain 24-bit bitmap.
    if (!render(r.width(), r.height()).convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) return -1;
    return SaveFileBytes(path, bytes) ? 0 : -1;
}

QString TracefieldCtrl::dataText() const {
    QString out = m_xUnit.isEmpty() ? QStringLiteral("x") : m_xUnit;
    std::vector<const Graph*> shown;
    for (const Graph& g : m_graphs)
        if (g.shown) shown.push_back(&g);
    // Columns are numbered by their place among the shown graphs: with the second of three graphs
    // hidden, the third becomes column 2.
    for (std::size_t k = 0; k < shown.size(); ++k) out += QStringLiteral("\t%1").arg(k + 1);
    out += u'\n';
    std::string row;
    for (int i = 0; i < m_points; ++i) {
        row.clear();
        appendFixed(row, xOfPoint(i));
        for (const Graph* g : shown) {
            row += '\t';
            appendFixed(row, std::size_t(i) < g->data.size() ? double(g->data[std::size_t(i)]) : kNaN);
        }
        row += '\n';
        out += QString::fromLatin1(row);
    }
    return out;
}

// ---- geometry ---------------------------------------------------------------------------------------

double TracefieldCtrl::xOfPoint(int i) const {
    if (i < 0) return kNaN;
    if (m_xMode == 1) return std::size_t(i) < m_xValues.size() ? double(m_xValues[std::size_t(i)]) : kNaN;
    if (m_xMode == 2) return std::size_t(i) < m_xTimes.size() ? m_xTimes[std::size_t(i)] : kNaN;
    const int n = std::max(1, m_points);
    // The axis is divided by the number of points, not by one less, so the last point lies one
    // step before m_xLast: 100 points over 0 to 100 sit at 0 to 99. AutoscaleY(), pointAtX() and
    // drawGraph() use the same step and must change together with this.
    return m_xFirst + double(i) * (m_xLast - m_xFirst) / double(n);
}

int TracefieldCtrl::pointAtX(double x) const {
    if (m_points <= 0 || !finite(x)) return 0;
    if (m_xMode == 0) {
        const double step = (m_xLast - m_xFirst) / double(m_points);
        if (!(std::fabs(step) > 0)) return 0;
        return std::clamp(int(std::lround((x - m_xFirst) / step)), 0, m_points - 1);
    }
    // Stored X values need not be in order, so the whole array is searched. A point without an X
    // has a NaN distance, which fails the comparison; on a tie the lower index stays, and without
    // a match the result is 0.
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m_points; ++i) {
        const double d = std::fabs(xOfPoint(i) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QRect TracefieldCtrl::plotRect(int width, int height) {
    // Painting and mouse handling both take the plot from here, which keeps a click on the point
    // drawn under it. A 400 × 300 window leaves 328 × 244 at (58, 22); the minimum of 1 protects
    // the divisions by width and height.
    const int left = 58, top = 22, right = 14, bottom = 34;
    return QRect(left, top, std::max(1, width - left - right), std::max(1, height - top - bottom));
}

double TracefieldCtrl::xToPixel(double x, const QRect& plot) const {
    double a = m_xStart, b = m_xStart + m_xLength;
    // The logarithm is taken here, from plain X values. With a start of 1 and a length of 99 the
    // axis runs from exponent 0 to 2, and x = 10 lies in the middle. A start of 0 or less falls
    // back to an even axis; paintFace() and the click handling test the same condition.
    if (m_xScale != 0 && a > 0) {
        a = std::log10(a);
        b = std::log10(b);
        x = x > 0 ? std::log10(x) : kNaN;
    }
    return plot.left() + (x - a) / (b - a) * plot.width();
}

double TracefieldCtrl::yToPixel(double y, const QRect& plot) const {
    // Expects a value already passed through scaled(), unlike xToPixel(). QRect::bottom() is the
    // last row inside, so the 1 puts m_yStart on the lower edge and the top of the range exactly
    // on plot.top().
    return plot.bottom() + 1 - (y - m_yStart) / m_yLength * plot.height();
}

QString TracefieldCtrl::xMarkText(double x, double step) const {
    if (m_xMode == 2) {
        const QDateTime t = finite(x) ? dateTimeFromOleDate(x) : QDateTime();
        if (!t.isValid()) return QString();
        if (step >= 1.0 - 1e-9) return t.toString(QStringLiteral("dd.MM.yy"));
        // A mark at midnight shows the date.
        if (t.time().msecsSinceStartOfDay() < 500) return t.toString(QStringLiteral("dd.MM.yy"));
        return t.toString(step < 60.0 / 86400 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    }
    return QString::number(x, 'g', 6);
}

QStringList TracefieldCtrl::readouts() const {
    QStringList out;
    if (m_points <= 0) return out;
    // The X line comes first, then a line for each shown graph in graph order; paintFace() counts
    // on that order to colour them. Values appear as the host passed them, not in decibels or
    // exponents.
    const double x = xOfPoint(m_cursor);
    if (m_xMode == 2) {
        const auto f = dateFields(x);
        out << chart::RenderReadout(m_xFormat.isEmpty() ? QStringLiteral("%d:%02d:%02d %d/%02d/%02d") : m_xFormat, f);
    } else {
        out << (m_xFormat.isEmpty() ? QString::number(x, 'g', 6) : chart::RenderReadout(m_xFormat, x));
    }
    for (const Graph& g : m_graphs) {
        if (!g.shown) continue;
        const double v = std::size_t(m_cursor) < g.data.size() ? double(g.data[std::size_t(m_cursor)]) : kNaN;
        out << (g.format.isEmpty() ? QString::number(v, 'g', 6) : chart::RenderReadout(g.format, v));
    }
    return out;
}

// ---- painting ---------------------------------------------------------------------------------------

QImage TracefieldCtrl::render(int width, int height) const {
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    paintFace(p, image.width(), image.height());
    return image;
}

void TracefieldCtrl::drawGraph(QPainter& p, const QRect& plot, const Graph& g) const {
    const int n = std::min<int>(int(g.data.size()), m_points);
    if (n <= 0) return;
    const QColor color = colorOf(g.color);
    // Point range within the shown X for the uniform modes (one point more on each side).
    int first = 0, last = n - 1;
    // Only evenly spaced points on an even axis allow the index range to be computed; otherwise
    // the whole array is walked and the clip hides what lies outside.
    if (m_xMode == 0 && m_xScale == 0 && m_xLast != m_xFirst) {
        const double step = (m_xLast - m_xFirst) / double(std::max(1, m_points));
        double a = (m_xStart - m_xFirst) / step, b = (m_xStart + m_xLength - m_xFirst) / step;
        if (a > b) std::swap(a, b);
        first = int(std::clamp(std::floor(a) - 1, 0.0, double(n - 1)));
        last = int(std::clamp(std::ceil(b) + 1, 0.0, double(n - 1)));
    }
    // More than two points a pixel column: a plot 328 wide turns dense above 656 points. Drawing
    // then works by columns, which bounds the number of line segments by the width instead of the
    // sample count.
    const bool dense = last - first + 1 > plot.width() * 2;
    std::vector<QPolygonF> pieces(1);
    auto breakLine = [&] {
        // pieces holds at least one polygon throughout, so back() is valid, and a run of unusable
        // points does not pile up empty ones.
        if (!pieces.back().isEmpty()) pieces.emplace_back();
    };
    const double pointStep = (m_xLast - m_xFirst) / double(std::max(1, m_points));
    if (dense && m_xMode == 0 && m_xScale == 0 && m_yScale == 0 && pointStep > 0 && m_xLength > 0) {
        // Uniform X: each pixel column is a stretch of points, taken at once.
        const double perColumn = m_xLength / plot.width();
        for (int c = plot.left(); c <= plot.right() + 1; ++c) {
            const double xa = m_xStart + (c - plot.left()) * perColumn, xb = xa + perColumn;
            // i0 is the first point at or after the column's left edge, i1 the first at or after
            // its right edge and not included. With 3 points a column, the first takes 0 to 2 and
            // the next 3 to 5, so neighbours share none.
            const int i0 = int(std::clamp(std::ceil((xa - m_xFirst) / pointStep - 1e-9), double(first), double(last + 1)));
            const int i1 = int(std::clamp(std::ceil((xb - m_xFirst) / pointStep - 1e-9), double(first), double(last + 1)));
            if (i1 <= i0) continue;
            double lo = 0, hi = 0;
            // A column without a usable range leaves a gap in the curve instead of a line drawn
            // across it.
            if (!rangeOf(g.data.data() + i0, std::size_t(i1 - i0), &lo, &hi)) {
                breakLine();
                continue;
            }
            // The column's stroke from lowest to highest, entered at the end nearer to where the line is.
            const double top = std::clamp(yToPixel(hi, plot), -1e6, 1e6), bottom = std::clamp(yToPixel(lo, plot), -1e6, 1e6);
            QPolygonF& poly = pieces.back();
            const bool fromTop = !poly.isEmpty() && std::fabs(poly.back().y() - top) < std::fabs(poly.back().y() - bottom);
            poly << QPointF(c, fromTop ? top : bottom) << QPointF(c, fromTop ? bottom : top);
        }
    } else if (dense) {
        // One column per pixel: its first, lowest, highest and last value.
        bool open = false;
        int column = 0;
        double firstY = 0, lowY = 0, highY = 0, lastY = 0;
        auto flush = [&] {
            if (!open) return;
            QPolygonF& poly = pieces.back();
            poly << QPointF(column, firstY) << QPointF(column, lowY) << QPointF(column, highY) << QPointF(column, lastY);
            open = false;
        };
        for (int i = first; i <= last; ++i) {
            const double px = xToPixel(xOfPoint(i), plot);
            const double py = yToPixel(scaled(g.data[std::size_t(i)], m_yScale, m_dbReference), plot);
            if (!finite(px) || !finite(py)) {
                // The column gathered so far has to go into the current piece before the break
                // opens the next one.
                flush();
                breakLine();
                continue;
            }
            const int c = int(std::floor(px));
            const double y = std::clamp(py, -1e6, 1e6);
            if (open && c != column) flush();
            if (!open) {
                open = true;
                column = c;
                firstY = lowY = highY = y;
            }
            lowY = std::min(lowY, y);
            highY = std::max(highY, y);
            lastY = y;
        }
        // Columns are written when the next one begins, so the last one needs this call or it
        // would be missing.
        flush();
    } else {
        for (int i = first; i <= last; ++i) {
            const double px = xToPixel(xOfPoint(i), plot);
            const double py = yToPixel(scaled(g.data[std::size_t(i)], m_yScale, m_dbReference), plot);
            if (!finite(px) || !finite(py)) {
                breakLine();
                continue;
            }
            const QPointF pt(std::clamp(px, -1e6, 1e6), std::clamp(py, -1e6, 1e6));
            QPolygonF& poly = pieces.back();
            // Line type 0 draws steps: the old height is carried to the new X before the jump, so
            // (0, 5) and (10, 8) become (0, 5), (10, 5), (10, 8).
            if (m_lineType == 0 && !poly.isEmpty()) poly << QPointF(pt.x(), poly.back().y());
            poly << pt;
        }
    }
    // The fill starts from the zero line, or from the nearer plot edge when zero is out of view.
    // On logarithmic and decibel scales scaled() gives NaN for zero, and the check below leaves
    // the fill out.
    const double zeroY = std::clamp(yToPixel(scaled(0.0, m_yScale, m_dbReference), plot), double(plot.top()),
                                    double(plot.bottom() + 1));
    if (m_fillType != 0 && finite(zeroY)) {
        for (const QPolygonF& poly : pieces) {
            if (poly.size() < 2) continue;
            QPolygonF area = poly;
            // The curve is closed along the zero line, and the same polygon is then painted
            // through two clips, one above zero and one below, so that each side can have its own
            // colour. Each clip narrows the plot's and is undone by restore().
            area << QPointF(poly.back().x(), zeroY) << QPointF(poly.front().x(), zeroY);
            QColor above = color, below = color.darker(140);
            above.setAlpha(70);
            below.setAlpha(70);
            p.save();
            p.setPen(Qt::NoPen);
            p.setClipRect(QRectF(plot.left(), plot.top(), plot.width(), zeroY - plot.top()), Qt::IntersectClip);
            p.setBrush(above);
            p.drawPolygon(area);
            p.restore();
            if (m_fillType == 2 || m_altFill) {
                p.save();
                p.setPen(Qt::NoPen);
                p.setClipRect(QRectF(plot.left(), zeroY, plot.width(), plot.bottom() + 1 - zeroY), Qt::IntersectClip);
                p.setBrush(below);
                p.drawPolygon(area);
                p.restore();
            }
        }
    }
    QPen pen(color, std::max(1, g.lineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Columns of a dense graph are vertical strokes: smoothing them adds nothing, a thin one is a hairline.
    if (dense) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCosmetic(g.lineWidth <= 1);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, !dense);
    for (const QPolygonF& poly : pieces) {
        // A lone point between two gaps has no segment for a polyline to draw, so it is set as a
        // dot.
        if (poly.size() == 1) p.drawPoint(poly.front());
        else if (poly.size() > 1) p.drawPolyline(poly);
    }
}

void TracefieldCtrl::paintFace(QPainter& p, int width, int height) const {
    const QRect all(0, 0, width, height);
    const QColor back = colorOf(m_back);
    p.fillRect(all, back.darker(104));
    const QRect plot = plotRect(width, height);
    p.fillRect(plot, back);
    const QColor text = colorOf(m_text);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetrics fm(font);

    // Grid and marks.
    const bool logX = m_xScale != 0 && m_xStart > 0;
    // On a logarithmic axis the marks are placed in exponents. Their pixel position is therefore
    // worked out here: xToPixel() would take the logarithm a second time. The labels are turned
    // back with a power of ten.
    const double xa = logX ? std::log10(m_xStart) : m_xStart, xb = logX ? std::log10(m_xStart + m_xLength) : m_xStart + m_xLength;
    const std::vector<double> xt = m_xMode == 2 ? timeMarks(xa, xb, std::max(2, plot.width() / 80))
                                                : roundMarks(xa, xb, std::max(2, plot.width() / 80));
    const std::vector<double> yt = roundMarks(m_yStart, m_yStart + m_yLength, std::max(2, plot.height() / 40));
    // A single mark has no neighbour to measure from; the shown length then decides between date,
    // minutes and seconds in xMarkText().
    const double xStep = xt.size() > 1 ? xt[1] - xt[0] : m_xLength;
    p.setPen(QPen(colorOf(m_grid), 1, Qt::DotLine));
    for (double t : xt) {
        const double px = plot.left() + (t - xa) / (xb - xa) * plot.width();
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
    for (double t : yt) {
        const double py = yToPixel(t, plot);
        p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
    }
    p.setPen(text);
    for (double t : xt) {
        const double px = plot.left() + (t - xa) / (xb - xa) * plot.width();
        const QString label = xMarkText(logX ? std::pow(10.0, t) : t, xStep);
        const int w = fm.horizontalAdvance(label);
        p.drawLine(QPointF(px, plot.bottom() + 1), QPointF(px, plot.bottom() + 4));
        p.drawText(QPointF(std::clamp(px - w / 2.0, 0.0, double(width - w)), plot.bottom() + 5 + fm.ascent()), label);
    }
    for (double t : yt) {
        const double py = yToPixel(t, plot);
        const QString label = m_yScale == 1 ? QString::number(std::pow(10.0, t), 'g', 4) : QString::number(t, 'g', 5);
        p.drawLine(QPointF(plot.left() - 4, py), QPointF(plot.left() - 1, py));
        p.drawText(QPointF(plot.left() - 6 - fm.horizontalAdvance(label), py + fm.ascent() / 2.0 - 1), label);
    }
    if (!m_xUnit.isEmpty())
        p.drawText(QRect(plot.left(), height - fm.height() - 1, plot.width(), fm.height()), Qt::AlignRight, m_xUnit);
    if (!m_yUnit.isEmpty()) p.drawText(QPointF(4, plot.top() - 7), m_yUnit);

    // Graphs.
    p.save();
    // Curves, cursor and read-outs stay inside the plot until the restore() below; the frame is
    // drawn after it so that no curve covers its line.
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const Graph& g : m_graphs)
        if (g.shown) drawGraph(p, plot, g);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Cursor and its read-outs.
    bool anyShown = false;
    for (const Graph& g : m_graphs) anyShown = anyShown || g.shown;
    if (m_points > 0 && anyShown) {
        const double px = xToPixel(xOfPoint(m_cursor), plot);
        // In X modes 1 and 2 the cursor's point may have no X; the line is then left out while the
        // read-outs still appear.
        if (finite(px)) {
            p.setPen(QPen(colorOf(m_cursorColor), 1));
            p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        }
        const QStringList lines = readouts();
        int w = 0;
        for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
        const int lineHeight = fm.height();
        // As many lines as fit, but at least one: a plot 244 high with lines of 12 pixels has room
        // for 19.
        const int shownLines = std::min<int>(int(lines.size()), std::max(1, (plot.height() - 8) / lineHeight));
        const QRect box(plot.right() - w - 12, plot.top() + 4, w + 8, shownLines * lineHeight + 4);
        QColor fill = back.lighter(110);
        fill.setAlpha(220);
        p.fillRect(box, fill);
        p.setPen(colorOf(m_mark));
        p.drawRect(box);
        int k = 0, graphIndex = -1;
        for (const QString& l : lines) {
            if (k >= shownLines) break;
            QColor c = text;
            if (k > 0) {
                do ++graphIndex;
                while (graphIndex < int(m_graphs.size()) && !m_graphs[std::size_t(graphIndex)].shown);
                if (graphIndex < int(m_graphs.size())) c = colorOf(m_graphs[std::size_t(graphIndex)].color);
            }
            p.setPen(c);
            p.drawText(QPointF(box.left() + 4, box.top() + 2 + k * lineHeight + fm.ascent()), l);
            ++k;
        }
    }
    p.restore();
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // A disabled window is veiled in the background colour; WM_ENABLE asks for the repaint that
    // adds or removes it.
    if (hwnd() && !IsWindowEnabled(hwnd())) {
        QColor veil = back;
        veil.setAlpha(60);
        p.fillRect(all, veil);
    }
}

// ---- operator ---------------------------------------------------------------------------------------

void TracefieldCtrl::showAll() {
    if (m_points <= 0) return;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < m_points; ++i) {
        const double x = xOfPoint(i);
        if (!finite(x)) continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Evenly spaced points end one step before m_xLast, so the axis end is taken in too: 100
    // points over 0 to 100 show 0 to 100, not 0 to 99.
    if (m_xMode == 0) hi = std::max(hi, m_xLast);
    if (finite(lo) && hi > lo) {
        m_xStart = lo;
        m_xLength = hi - lo;
    }
    // Has to follow the change of the X range, because it fits only the values inside it.
    AutoscaleY();
    repaint();
}

LRESULT TracefieldCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // While the window is disabled, mouse and key messages are swallowed without effect, but
    // painting goes on.
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    auto shift = [w] {
        std::int16_t s = 0;
        if (w & MK_SHIFT) s |= 1;
        if (w & MK_CONTROL) s |= 2;
        return s;
    };
    switch (msg) {
    case WM_PAINT: {
        QPainter* p = paintPainter();
        QRect r;
        if (p && GetClientRect(hwnd(), &r) && !r.isEmpty()) paintFace(*p, r.width(), r.height());
        return 0;
    }
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN: {
        if (!enabled) return 0;
        // Without the focus the arrow keys would not reach WM_KEYDOWN here.
        SetFocus(hwnd());
        QRect r;
        GetClientRect(hwnd(), &r);
        const QRect plot = plotRect(r.width(), r.height());
        const int x = GET_X_LPARAM(l);
        if (plot.contains(x, GET_Y_LPARAM(l))) {
            const double value = m_xStart + double(x - plot.left()) / plot.width() * m_xLength;
            // The reverse of xToPixel(): on a logarithmic axis the exponent is interpolated. With
            // a start of 1 and a length of 99, a click in the middle means 10, where an even axis
            // would give 50.5.
            m_cursor = pointAtX(m_xScale != 0 && m_xStart > 0
                                    ? std::pow(10.0, std::log10(m_xStart) + double(x - plot.left()) / plot.width() *
                                                         (std::log10(m_xStart + m_xLength) - std::log10(m_xStart)))
                                    : value);
            repaint();
        }
        return 0;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP:
        if (!enabled) return 0;
        // The press has already moved the cursor by the time the button is released, so a host
        // that reads Cursor in its handler gets the new position. The coordinates are pixels of
        // the client area.
        fireEvent(TF_EVENT_MOUSEUP, std::int16_t(msg == WM_LBUTTONUP ? 1 : 2), shift(), std::int32_t(GET_X_LPARAM(l)),
                  std::int32_t(GET_Y_LPARAM(l)));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (!enabled) return 0;
        showAll();
        // Fired after the range is set, so that a handler reads the new values.
        fireEvent(TF_EVENT_RANGE);
        return 0;
    case WM_MOUSEWHEEL: {
        if (!enabled) return 0;
        // Fine wheels send less than the 120 of a full notch, so the remainder is kept: three
        // messages of 50 make one notch and leave 30. The division cuts towards zero, which makes
        // it work in both directions.
        m_wheelRest += GET_WHEEL_DELTA_WPARAM(w);
        const int notches = m_wheelRest / 120;
        m_wheelRest -= notches * 120;
        if (notches == 0) return 0;
        QRect r;
        GetClientRect(hwnd(), &r);
        const QRect plot = plotRect(r.width(), r.height());
        // Wheel messages carry screen coordinates, unlike the button messages above.
        const QPoint at = ScreenToClient(hwnd(), QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        const double f = std::clamp(double(at.x() - plot.left()) / plot.width(), 0.0, 1.0);
        const double centre = m_xStart + f * m_xLength;
        const double length = m_xLength * std::pow(0.8, notches);
        if (!(length > 0) || !finite(length)) return 0;
        m_xLength = length;
        // On an even axis the value under the pointer stays where it is: start 0, length 100 and
        // the pointer at a quarter give centre 25; one notch shortens the length to 80 and moves
        // the start to 5, and 5 + 0.25 × 80 is 25 again.
        m_xStart = centre - f * length;
        repaint();
        fireEvent(TF_EVENT_RANGE);
        return 0;
    }
    case WM_KEYDOWN:
        if (!enabled) return 0;
        if (w == VK_LEFT) SetCursor(m_cursor - 1);
        else if (w == VK_RIGHT) SetCursor(m_cursor + 1);
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

} // namespace kuv::tracefield
