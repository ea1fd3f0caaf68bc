/*
 * Turns the two text lists into tables and each array of readings into a slope, a spread and a
 * mode. Process subtracts the references, has FitModeLine lay a line through the points, writes
 * the residuals and then decides on the mode from the slope's magnitude. That decision depends on
 * state kept between calls: the slope history, the count of arrays since Reset and the mode held
 * so far. The lists therefore have to be set before arrays arrive, and arrays have to come in time
 * order.
 */
#include "ModeDetector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kuv::lds {

namespace {

void skipBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n' ||
                          s.front() == '\v' || s.front() == '\f'))
        s.remove_prefix(1);
}

// A float at the start of s (after blanks, an optional sign); 0 when none. s moves past it.
float readFloat(std::string_view& s) {
    skipBlanks(s);
    bool negative = false;
    std::string_view t = s;
    // The sign is taken by hand because std::from_chars does not accept a leading plus. It is
    // removed from the copy t, so s still stands before the sign when no number follows.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc()) return 0.0f;
    s.remove_prefix(std::size_t(r.ptr - s.data()));
    v = negative ? -v : v;
    return float(v);
}

// "%f;%f": the first value, a ';', the second (0 when missing).
void readPair(std::string_view s, float& a, float& b) {
    a = readFloat(s);
    b = 0;
    // The ';' must follow the first number directly. ";7" gives 0 and 7, but "1,5;2" gives 1 and
    // 0, because reading stops at the comma.
    if (!s.empty() && s.front() == ';') {
        s.remove_prefix(1);
        b = readFloat(s);
    }
}

std::int32_t readInt(std::string_view s) {
    skipBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Capping at 2^32 after each digit keeps a long run of digits from overflowing.
        // "5000000000" is held at 4294967296 and then clamped to 2147483647.
        v = std::min<std::int64_t>(v * 10 + (c - '0'), std::int64_t(1) << 32);
    }
    v = negative ? -v : v;
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Calls f(head, rest) for each line holding a ';' (head before the first ';').
template <class F>
void forEachLine(std::string_view text, F f) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line break is still handled: find gives npos and the rest of the
        // text is the line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t semi = line.find(';');
        if (semi == std::string_view::npos) continue;
        if (!f(line.substr(0, semi), line.substr(semi + 1))) break;
    }
}

// Returns false to end the reading. The 500000th entry is added, the first is erased, and 499999
// remain.
template <class T>
bool appendBounded(std::vector<T>& list, T&& item) {
    list.push_back(std::move(item));
    if (int(list.size()) <= kMaxModeEntries) return true;
    list.erase(list.begin());
    return false;
}

} // namespace

// "P1;12.5;3" gives the name P1, coordinate 12.5 and reference 3. The name is kept as written,
// blanks included. File order matters, since Process pairs the sensors with readings by position.
std::vector<ModeSensor> ParseModeSensors(std::string_view text) {
    std::vector<ModeSensor> out;
    forEachLine(text, [&](std::string_view head, std::string_view rest) {
        ModeSensor s;
        s.name = QString::fromUtf8(head.data(), qsizetype(head.size()));
        readPair(rest, s.coordinate, s.reference);
        return appendBounded(out, std::move(s));
    });
    return out;
}

// "2;0.1;0.3" is mode 2 for slopes from 0.1 to 0.3. File order is kept, and where ranges overlap
// the earlier line wins in Process.
std::vector<ModeRange> ParseModeRanges(std::string_view text) {
    std::vector<ModeRange> out;
    forEachLine(text, [&](std::string_view head, std::string_view rest) {
        ModeRange m;
        m.number = readInt(head);
        readPair(rest, m.lower, m.upper);
        return appendBounded(out, std::move(m));
    });
    return out;
}

// Builds the normal equations as two rows (count, sum x, sum y) and (sum x, sum x², sum xy) and
// eliminates the intercept. Points (0,1), (1,3), (2,5) give (3, 3, 9) and (3, 5, 13), so k = 1, d
// = 2, r = 4, slope 2 and intercept (9 - 3*2)/3 = 1.
ModeFit FitModeLine(const float* x, const float* y, int n) {
    double a[2][3] = {};
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(y[i]) || y[i] == 0.0f || !std::isfinite(x[i])) continue;
        const double xi = x[i], yi = y[i];
        a[0][0] += 1;
        a[0][1] += xi;
        a[1][1] += xi * xi;
        a[0][2] += yi;
        a[1][2] += xi * yi;
    }
    a[1][0] = a[0][1];
    ModeFit fit;
    // Elimination with a row exchange when the pivot is 0; a singular system gives no line.
    if (a[0][0] == 0) std::swap(a[0], a[1]);
    // Reached with 0 when no point was usable; the returned fit is marked invalid.
    if (a[0][0] == 0) return fit;
    const double k = a[1][0] / a[0][0];
    const double d = a[1][1] - k * a[0][1];
    const double r = a[1][2] - k * a[0][2];
    // A pivot left at rounding level of the sums: all coordinates equal.
    if (!(std::fabs(d) > 1e-12 * std::max(1.0, std::fabs(a[1][1])))) return fit;
    const double slope = r / d;
    fit.slope = float(slope);
    fit.intercept = float((a[0][2] - a[0][1] * slope) / a[0][0]);
    // Checked after narrowing, since a finite double may not fit a float.
    fit.valid = std::isfinite(fit.slope) && std::isfinite(fit.intercept);
    return fit;
}

// A new length drops the slopes gathered so far, but the array counter and the current mode stay.
void CModeDetector::SetHistoryLength(int n) {
    n = std::max(n, kMinHistory);
    if (n == int(m_history.size())) return;
    m_history.assign(std::size_t(n), -1.0f);
}

// A slope's magnitude is never negative, so the -1 entries mark slots not yet filled and keep a
// range with a lower bound above -1 from matching until they have moved out.
void CModeDetector::Reset() {
    std::fill(m_history.begin(), m_history.end(), -1.0f);
    m_arrays = 0;
    m_mode = -1;
}

int CModeDetector::Process(const float* values, int count, float* residuals) {
    const int n = std::max(0, std::min(count, int(m_sensors.size())));
    m_x.resize(std::size_t(n));
    m_y.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        float v = values[i];
        // A zero or subnormal reading counts as missing. As NaN it survives the subtraction, so
        // the fit skips it instead of seeing minus the reference.
        if (std::fabs(v) < kSmallestNormal) v = std::numeric_limits<float>::quiet_NaN();
        m_y[std::size_t(i)] = v - m_sensors[std::size_t(i)].reference;
        m_x[std::size_t(i)] = m_sensors[std::size_t(i)].coordinate;
    }
    const ModeFit fit = FitModeLine(m_x.data(), m_y.data(), n);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The default slope of an invalid fit is 0, which could match a range that includes 0; NaN
    // matches none.
    const float slope = fit.valid ? fit.slope : nan;
    float rmin = std::numeric_limits<float>::infinity(), rmax = -rmin;
    for (int i = 0; i < n; ++i) {
        const float v = m_y[std::size_t(i)];
        // Points without a usable corrected value get this tiny number, which is in effect 0. The
        // residuals of a least-squares line lie on both sides of 0, so it does not widen the
        // spread.
        float r = kSmallestNormal;
        if (std::isfinite(v) && std::fabs(v) >= kSmallestNormal)
            r = fit.valid ? v - (fit.slope * m_x[std::size_t(i)] + fit.intercept) : nan;
        residuals[i] = r;
        if (std::isfinite(r)) {
            rmin = std::min(rmin, r);
            rmax = std::max(rmax, r);
        }
    }
    // The spread of the points about the line per unit length of the pipeline;
    // equal end coordinates (or no line) leave no tightness to speak of.
    const float length = n > 0 ? std::fabs(m_x[std::size_t(n - 1)] - m_x[0]) : 0.0f;
    // With no finite residual, rmin stays above rmax and the width is 0.
    const float width = rmax >= rmin ? rmax - rmin : 0.0f;
    m_spread = length > 0 ? width / length : (width > 0 ? std::numeric_limits<float>::infinity() : 0.0f);
    const float g = std::fabs(slope);
    m_gradient = g;

    if (!m_history.empty()) {
        // Oldest first: the rotation brings the oldest slope to the end, where the new one
        // overwrites it.
        std::rotate(m_history.begin(), m_history.begin() + 1, m_history.end());
        m_history.back() = g;
    }
    // m_arrays counts the arrays before this one, so 10 means the 11th since Reset.
    const bool eleventh = m_arrays == 10;
    const float m = m_mode;
    // Residuals from -0.1 to 0.1 over a length of 100 give a spread of 0.002: close enough for a
    // slope of 0.05 (limit 0.0025), too loose for 0.03 (limit 0.0015). The negated test makes a
    // NaN slope count as loose.
    const bool loose = !(m_spread <= 0.05f * g);
    if (m == -1.0f && !eleventh) {
        float mode = -1;
        // A slope that is not a number (no line) lies in no range.
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        bool unknown = m_history.empty();
        for (float h : m_history) {
            // Needs its own flag because std::min and std::max as called here pass over a NaN. One
            // such slope blocks every mode until it has left the history.
            if (std::isnan(h)) unknown = true;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        for (const ModeRange& r : m_modes)
            if (!unknown && lo >= r.lower && lo <= r.upper && hi >= r.lower && hi <= r.upper) {
                mode = float(r.number);
                break;
            }
        if (mode > 0 && loose) {
            // Spoils the newest entry as well, so with 100 slots a range above -1 can't match
            // again until the 100th array after this one.
            m_history.back() = -1;
            mode = -1;
        }
        m_mode = mode;
    } else {
        // NaN equals nothing, so finding no range fails the comparison with the held mode below.
        float mode = nan;
        for (const ModeRange& r : m_modes)
            if (r.lower <= g && g <= r.upper) {
                mode = float(r.number);
                break;
            }
        // A held mode survives only if the same mode matches and the points are close to the line.
        // Going from mode 2 into the range of mode 3 gives -1 first, and 3 then has to fill the
        // history. The 11th array skips these tests: it takes the matching mode at once, or NaN
        // when none matches, which the next array turns into -1.
        if (!eleventh && (!(mode == m) || (mode > 0 && loose))) mode = -1;
        m_mode = mode;
    }
    // Stops at 11, so the 11th-array case arises once per Reset.
    if (m_arrays < 11) ++m_arrays;
    return n;
}

} // namespace kuv::lds
