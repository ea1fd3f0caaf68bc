#pragma once
// The time types of the tools library.
//
// CKuvTime is an instant: whole seconds since 1970-01-01 00:00:00 UTC (64-bit)
// and nanoseconds within that second (32-bit), followed by a reserved word that
// is kept but never read. These 16 bytes are also the time field of a structure
// header, so a CKuvTime can be read and written in place there.
//
// Dates (doubles) are OLE dates, days since 1899-12-30. A date without "UTC" in
// its name is local time by the zone rules in effect (TZ).
//
// CKuvTimeSpan is a signed duration counted in nanoseconds.
#include <kuv/types.h>

#include <QString>

#include <compare>
#include <type_traits>

class KUV_API CKuvTimeSpan {
public:
    CKuvTimeSpan() = default;
    // Seconds, rounded to the nanosecond; NaN gives 0, too large a value the largest span.
    CKuvTimeSpan(double seconds);
    // Whole seconds plus nanoseconds (nanoseconds above a second carry over).
    CKuvTimeSpan(std::int64_t seconds, std::uint32_t nanoseconds);
    static CKuvTimeSpan FromNanoseconds(std::int64_t ns);

    double GetTotalSeconds() const { return double(m_ns) / 1e9; }
    std::int64_t GetTotalNanoseconds() const { return m_ns; }
    // The span as whole seconds (rounded down) plus 0..999999999 nanoseconds.
    std::int64_t GetSeconds() const;
    std::uint32_t GetNanoseconds() const;

    CKuvTimeSpan& operator+=(const CKuvTimeSpan& o);
    CKuvTimeSpan& operator-=(const CKuvTimeSpan& o);
    CKuvTimeSpan operator+(const CKuvTimeSpan& o) const { CKuvTimeSpan r = *this; return r += o; }
    CKuvTimeSpan operator-(const CKuvTimeSpan& o) const { CKuvTimeSpan r = *this; return r -= o; }
    CKuvTimeSpan operator-() const { return FromNanoseconds(-m_ns); }
    auto operator<=>(const CKuvTimeSpan&) const = default;

    // To the whole second below / above (a whole span stays as it is).
    void RoundSecondsDown();
    void RoundSecondsUp();

private:
    std::int64_t m_ns = 0;
};

class KUV_API CKuvTime {
public:
    CKuvTime() = default;
    // Seconds since 1970 (UTC) and nanoseconds; nanoseconds above a second carry over.
    CKuvTime(std::int64_t seconds, std::uint32_t nanoseconds);
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    explicit CKuvTime(T seconds) : CKuvTime(std::int64_t(seconds), 0u) {}
    // A local OLE date. A date outside 100-01-01 .. 9999-12-31 (or NaN) gives the zero time.
    explicit CKuvTime(const double& localDate);

    static CKuvTime FromDateLocal(double date) { return CKuvTime(date); }
    static CKuvTime FromDateUTC(double date);
    static CKuvTime FromUnixSeconds(double seconds);
    static CKuvTime FromFileTime(std::uint64_t fileTime);
    // Local calendar fields; the zone decides on DST (mktime). Fails (false, zero time) when out of range.
    static bool FromLocalFields(int year, int month, int day, int hour, int minute, int second,
                                std::uint32_t nanoseconds, CKuvTime* out);
    static CKuvTime CurrentTime();
    void SetCurrentTime() { *this = CurrentTime(); }

    std::int64_t GetSeconds() const { return m_seconds; }
    std::uint32_t GetNanoseconds() const { return m_nanoseconds; }
    // Whole seconds since 1970 (UTC): the value of a CTime.
    std::int64_t GetTime() const { return m_seconds; }
    double GetUnixSeconds() const { return double(m_seconds) + m_nanoseconds / 1e9; }
    double GetDateLocal() const;
    double GetDateUTC() const;
    // The local OLE date.
    explicit operator double() const { return GetDateLocal(); }

    // Local calendar fields (0 when the time cannot be converted).
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;   // 1 = Sunday, as CTime

    CKuvTime& operator+=(const CKuvTimeSpan& s);
    CKuvTime& operator-=(const CKuvTimeSpan& s);
    CKuvTime operator+(const CKuvTimeSpan& s) const { CKuvTime r = *this; return r += s; }
    CKuvTime operator-(const CKuvTimeSpan& s) const { CKuvTime r = *this; return r -= s; }
    CKuvTimeSpan operator-(const CKuvTime& o) const;

    bool operator==(const CKuvTime& o) const { return m_seconds == o.m_seconds && m_nanoseconds == o.m_nanoseconds; }
    std::strong_ordering operator<=>(const CKuvTime& o) const {
        if (auto c = m_seconds <=> o.m_seconds; c != 0) return c;
        return m_nanoseconds <=> o.m_nanoseconds;
    }

    void RoundSecondsUp();
    void RoundSecondsDown();

    // Local date and time as text. Without a format: "YYYY-MM-DD HH:MM:SS" and,
    // for a precision below one second, a point and as many decimals as the
    // precision needs (0.01 s: two, 1/2500 s: four; at most nine); the time is
    // rounded to those decimals. The date takes the first 10 characters, the time
    // starts at the 12th. timeOnly leaves the date out. A format replaces the
    // layout: %Y %m %d %H %M %S, %f (the decimals, without the point) and %%.
    // Writes a zero-terminated text into buffer (size characters, terminator
    // included); 0 on success, -1 when it does not fit (buffer then holds "") or
    // the arguments are unusable.
    int ConvertToString(QChar* buffer, int size, double precision, const QChar* format = nullptr,
                        bool timeOnly = false) const;
    int ConvertToString(char16_t* buffer, int size, double precision, const char16_t* format = nullptr,
                        bool timeOnly = false) const {
        return ConvertToString(reinterpret_cast<QChar*>(buffer), size, precision,
                               reinterpret_cast<const QChar*>(format), timeOnly);
    }
    QString ConvertToString(double precision, const QString& format = {}, bool timeOnly = false) const;

private:
    std::int64_t m_seconds = 0;
    std::uint32_t m_nanoseconds = 0;
    std::uint32_t m_reserved = 0;
};

static_assert(sizeof(CKuvTime) == 16 && std::is_standard_layout_v<CKuvTime> &&
                  std::is_trivially_copyable_v<CKuvTime>,
              "CKuvTime is the 16-byte time field of a structure header");
