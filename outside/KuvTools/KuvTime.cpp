/*
 * Keeps a time as whole seconds since 1970 UTC plus nanoseconds below one second, and a span as
 * one signed nanosecond count. OLE dates come in through splitDate and go out through joinDate,
 * while local calendar fields are converted by the kuv functions. Negative values are split by
 * floor division, so the nanosecond part counts forward from the second before. Additions that
 * leave the 64-bit range stop at its ends, and dates that cannot be converted give the default
 * time.
 */
#include <KuvTime.h>

#include <kuv/oletime.h>

#include <QDate>

#include <chrono>
#include <climits>
#include <cmath>

namespace {

constexpr std::int64_t kNs = 1000000000;
constexpr std::int64_t kDayNs = 86400 * kNs;
constexpr qint64 kOleEpochJulian = 2415019;   // Julian day of 1899-12-30
// The OLE day number of 1970-01-01, which links OLE days to Unix seconds.
constexpr std::int64_t kUnixEpochOleDay = 25569;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division rounds toward zero; this moves the quotient down when signs differ and a
    // remainder is left. For -1 ns over one second it gives -1, leaving 999999999 ns, rather than
    // 0 with a negative rest.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Overflow needs both operands on the same side of zero, so the sign of b alone tells which
    // end was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// An OLE date as a day number and the nanoseconds into that day (the fraction
// counts forward from midnight also for negative dates).
bool splitDate(double d, std::int64_t* day, std::int64_t* nsOfDay) {
    if (!std::isfinite(d) || d > 2958465.9999999 || d < -657434.0) return false;
    const double whole = std::trunc(d);
    // For -1.25 the whole part is -1 and the fraction 0.25, which means 06:00 on 1899-12-29, not a
    // quarter day before it.
    std::int64_t ns = std::llround(std::fabs(d - whole) * double(kDayNs));
    std::int64_t dd = std::int64_t(whole);
    // Rounding can lift a fraction just below 1 to a full day, which would be hour 24; it is
    // carried to midnight of the next day.
    if (ns >= kDayNs) {
        ns -= kDayNs;
        ++dd;
    }
    *day = dd;
    *nsOfDay = ns;
    return true;
}

double joinDate(std::int64_t day, std::int64_t nsOfDay) {
    const double frac = double(nsOfDay) / double(kDayNs);
    // The reverse of splitDate: on a negative day the fraction is subtracted, so day -1 at 06:00
    // becomes -1.25 and not -0.75.
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

} // namespace

// ---- CKuvTimeSpan -------------------------------------------------------------------------------

CKuvTimeSpan::CKuvTimeSpan(double seconds) {
    // NaN leaves the span at its default value.
    if (std::isnan(seconds)) return;
    const double ns = seconds * 1e9;
    // The limit is 2 to the 63rd, the first double above the range; llround has no defined result
    // from there on.
    if (ns >= 9.2233720368547748e18) m_ns = INT64_MAX;
    else if (ns <= -9.2233720368547748e18) m_ns = INT64_MIN;
    else m_ns = std::llround(ns);
}

CKuvTimeSpan::CKuvTimeSpan(std::int64_t seconds, std::uint32_t nanoseconds) {
    std::int64_t s;
    if (__builtin_mul_overflow(seconds, kNs, &s)) s = seconds > 0 ? INT64_MAX : INT64_MIN;
    m_ns = saturatingAdd(s, std::int64_t(nanoseconds));
}

CKuvTimeSpan CKuvTimeSpan::FromNanoseconds(std::int64_t ns) {
    CKuvTimeSpan s;
    s.m_ns = ns;
    return s;
}

// Seconds round down and the nanoseconds make up the difference: a span of -0.5 s reads as -1 s
// and 500000000 ns.
std::int64_t CKuvTimeSpan::GetSeconds() const { return floorDiv(m_ns, kNs); }
std::uint32_t CKuvTimeSpan::GetNanoseconds() const { return std::uint32_t(m_ns - floorDiv(m_ns, kNs) * kNs); }

CKuvTimeSpan& CKuvTimeSpan::operator+=(const CKuvTimeSpan& o) {
    m_ns = saturatingAdd(m_ns, o.m_ns);
    return *this;
}

CKuvTimeSpan& CKuvTimeSpan::operator-=(const CKuvTimeSpan& o) {
    // INT64_MIN has no positive counterpart, so negating it would overflow; the largest value is
    // added in its place.
    m_ns = o.m_ns == INT64_MIN ? saturatingAdd(m_ns, INT64_MAX) : saturatingAdd(m_ns, -o.m_ns);
    return *this;
}

void CKuvTimeSpan::RoundSecondsDown() { m_ns = GetSeconds() * kNs; }

void CKuvTimeSpan::RoundSecondsUp() {
    if (GetNanoseconds() == 0) return;
    const std::int64_t s = GetSeconds() + 1;
    // If the next whole second does not fit in the nanosecond count, the span is rounded down
    // instead.
    m_ns = s > INT64_MAX / kNs ? GetSeconds() * kNs : s * kNs;
}

// ---- CKuvTime -----------------------------------------------------------------------------------

CKuvTime::CKuvTime(std::int64_t seconds, std::uint32_t nanoseconds)
    : m_seconds(saturatingAdd(seconds, nanoseconds / kNs)), m_nanoseconds(std::uint32_t(nanoseconds % kNs)) {}

CKuvTime::CKuvTime(const double& localDate) {
    std::int64_t day, ns;
    if (!splitDate(localDate, &day, &ns)) return;
    // Date 2.5 is Julian day 2415021, 1900-01-01, with 43200 seconds into the day, so it becomes
    // 12:00:00 local time.
    const QDate d = QDate::fromJulianDay(day + kOleEpochJulian);
    const std::int64_t secOfDay = ns / kNs;
    FromLocalFields(d.year(), d.month(), d.day(), int(secOfDay / 3600), int(secOfDay / 60 % 60), int(secOfDay % 60),
                    std::uint32_t(ns % kNs), this);
}

CKuvTime CKuvTime::FromDateUTC(double date) {
    std::int64_t day, ns;
    if (!splitDate(date, &day, &ns)) return {};
    // Date 25570.5 is one day after the epoch plus 43200 s, which gives 129600 seconds.
    return CKuvTime((day - kUnixEpochOleDay) * 86400 + ns / kNs, std::uint32_t(ns % kNs));
}

CKuvTime CKuvTime::FromUnixSeconds(double seconds) {
    // The bound keeps the cast to a 64-bit integer below within range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e18) return {};
    // Rounding down keeps the fraction nonnegative: -0.25 becomes second -1 and 750000000 ns.
    const double whole = std::floor(seconds);
    std::int64_t ns = std::llround((seconds - whole) * 1e9);
    std::int64_t s = std::int64_t(whole);
    if (ns >= kNs) {
        ns -= kNs;
        ++s;
    }
    return CKuvTime(s, std::uint32_t(ns));
}

CKuvTime CKuvTime::FromFileTime(std::uint64_t fileTime) {
    // A file time counts steps of 100 ns from 1601; the subtracted constant is the number of
    // seconds from then to 1970.
    return CKuvTime(std::int64_t(fileTime / 10000000u) - 11644473600LL, std::uint32_t(fileTime % 10000000u) * 100u);
}

bool CKuvTime::FromLocalFields(int year, int month, int day, int hour, int minute, int second,
                               std::uint32_t nanoseconds, CKuvTime* out) {
    bool ok = false;
    const std::int64_t t = kuv::unixFromLocalFields(year, month, day, hour, minute, second, &ok);
    if (!ok) {
        // A failed conversion still writes out, with the default time. A null out is allowed and
        // leaves just the check of the fields.
        if (out) *out = CKuvTime();
        return false;
    }
    if (out) *out = CKuvTime(t, nanoseconds);
    return true;
}

CKuvTime CKuvTime::CurrentTime() {
    using namespace std::chrono;
    const std::int64_t ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return CKuvTime(floorDiv(ns, kNs), std::uint32_t(ns - floorDiv(ns, kNs) * kNs));
}

double CKuvTime::GetDateUTC() const {
    const std::int64_t day = floorDiv(m_seconds, 86400);
    // One second before 1970 is day -1 with 86399 seconds, so the date falls in OLE day 25568.
    return joinDate(day + kUnixEpochOleDay, (m_seconds - day * 86400) * kNs + m_nanoseconds);
}

double CKuvTime::GetDateLocal() const {
    bool ok = false;
    const kuv::LocalTimeFields f = kuv::localFieldsFromUnix(m_seconds, &ok);
    if (!ok) return 0;
    const std::int64_t day = QDate(f.year, f.month, f.day).toJulianDay() - kOleEpochJulian;
    return joinDate(day, (f.hour * 3600LL + f.minute * 60LL + f.second) * kNs + m_nanoseconds);
}

int CKuvTime::GetYear() const { return kuv::localFieldsFromUnix(m_seconds).year; }
int CKuvTime::GetMonth() const { return kuv::localFieldsFromUnix(m_seconds).month; }
int CKuvTime::GetDay() const { return kuv::localFieldsFromUnix(m_seconds).day; }
int CKuvTime::GetHour() const { return kuv::localFieldsFromUnix(m_seconds).hour; }
int CKuvTime::GetMinute() const { return kuv::localFieldsFromUnix(m_seconds).minute; }
int CKuvTime::GetSecond() const { return kuv::localFieldsFromUnix(m_seconds).second; }
int CKuvTime::GetDayOfWeek() const {
    bool ok = false;
    const kuv::LocalTimeFields f = kuv::localFieldsFromUnix(m_seconds, &ok);
    // 0 is the answer for a time without local fields; otherwise the converter's day number is
    // moved up by one.
    return ok ? f.dayOfWeek + 1 : 0;
}

CKuvTime& CKuvTime::operator+=(const CKuvTimeSpan& s) {
    // Both parts are below one second, so at most one second carries over. A negative span needs
    // no case of its own: 10 s plus -0.25 s adds -1 s and 750000000 ns, giving 9.75 s.
    const std::int64_t ns = std::int64_t(m_nanoseconds) + s.GetNanoseconds();
    m_seconds = saturatingAdd(saturatingAdd(m_seconds, s.GetSeconds()), ns / kNs);
    m_nanoseconds = std::uint32_t(ns % kNs);
    return *this;
}

CKuvTime& CKuvTime::operator-=(const CKuvTimeSpan& s) { return *this += -s; }

CKuvTimeSpan CKuvTime::operator-(const CKuvTime& o) const {
    std::int64_t ds;
    // On overflow ds holds the wrapped value, whose sign is the opposite of the true difference; a
    // positive one therefore means the lowest span.
    if (__builtin_sub_overflow(m_seconds, o.m_seconds, &ds)) return ds > 0 ? CKuvTimeSpan::FromNanoseconds(INT64_MIN)
                                                                          : CKuvTimeSpan::FromNanoseconds(INT64_MAX);
    // The nanosecond difference may be negative: 5.1 s minus 4.9 s is 1 s and -800000000 ns,
    // together 0.2 s.
    return CKuvTimeSpan(ds, 0) + CKuvTimeSpan::FromNanoseconds(std::int64_t(m_nanoseconds) - o.m_nanoseconds);
}

void CKuvTime::RoundSecondsUp() {
    if (m_nanoseconds == 0) return;
    m_seconds = saturatingAdd(m_seconds, 1);
    m_nanoseconds = 0;
}

void CKuvTime::RoundSecondsDown() { m_nanoseconds = 0; }

// ---- text ------------------------------------------------------------------------------------------

namespace {

int decimalsFor(double precision) {
    // Written as a negated test so that NaN also gives no decimals.
    if (!(precision > 0) || precision >= 1) return 0;
    int d = 0;
    double step = 1;
    // The small tolerance absorbs the error of repeated division by ten, so 0.001 gives 3 decimals
    // and not 4. A precision of 0.05 gives 2.
    while (d < 9 && step > precision * (1 + 1e-9)) {
        step /= 10;
        ++d;
    }
    return d;
}

void appendNumber(QString& out, long long v, int width) {
    out += QString::number(v).rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString CKuvTime::ConvertToString(double precision, const QString& format, bool timeOnly) const {
    const int decimals = decimalsFor(precision);
    std::int64_t unit = 1;
    for (int i = decimals; i < 9; ++i) unit *= 10;
    std::int64_t sec = m_seconds;
    // Rounds to the nearest unit. With 3 decimals the unit is 1000000 ns, so 999600000 ns becomes
    // 1000 units, a full second that the next step carries.
    std::int64_t frac = (std::int64_t(m_nanoseconds) + unit / 2) / unit;
    if (frac * unit >= kNs) {
        frac = 0;
        sec = saturatingAdd(sec, 1);
    }
    bool ok = false;
    // The fields are taken after the carry, so rounding up at 23:59:59 also moves the minute, hour
    // and date.
    const kuv::LocalTimeFields f = kuv::localFieldsFromUnix(sec, &ok);
    if (!ok) return {};
    QString fraction;
    if (decimals > 0) appendNumber(fraction, frac, decimals);

    QString fmt = format;
    if (fmt.isEmpty()) {
        fmt = timeOnly ? QStringLiteral("%H:%M:%S") : QStringLiteral("%Y-%m-%d %H:%M:%S");
        if (decimals > 0) fmt += QStringLiteral(".%f");
    }
    QString out;
    out.reserve(32);
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        // A percent sign at the very end has no letter after it and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= fmt.size()) {
            out += c;
            continue;
        }
        switch (fmt[++i].unicode()) {
        case 'Y': appendNumber(out, f.year, 4); break;
        case 'm': appendNumber(out, f.month, 2); break;
        case 'd': appendNumber(out, f.day, 2); break;
        case 'H': appendNumber(out, f.hour, 2); break;
        case 'M': appendNumber(out, f.minute, 2); break;
        case 'S': appendNumber(out, f.second, 2); break;
        // Empty when the precision asks for no decimals, so a format of the caller's own keeps the
        // point it wrote before %f.
        case 'f': out += fraction; break;
        case '%': out += QLatin1Char('%'); break;
        default:
            // Unknown letters pass through with their percent sign.
            out += QLatin1Char('%');
            out += fmt[i];
        }
    }
    return out;
}

int CKuvTime::ConvertToString(QChar* buffer, int size, double precision, const QChar* format, bool timeOnly) const {
    if (!buffer || size <= 0) return -1;
    QString fmt;
    if (format) {
        qsizetype n = 0;
        while (format[n] != QChar(0)) ++n;
        fmt = QString(format, n);
    }
    const QString text = ConvertToString(precision, fmt, timeOnly);
    // The terminator needs a place too: a text of 19 characters takes a buffer of at least 20. A
    // text that does not fit is not cut; the buffer is left empty.
    if (text.isEmpty() || text.size() >= size) {
        buffer[0] = QChar(0);
        return -1;
    }
    std::copy(text.cbegin(), text.cend(), buffer);
    buffer[text.size()] = QChar(0);
    return 0;
}
