/*
 * Converts between texts and values for the blocks: characters to translated names, numbers and
 * dates to fixed formats, and texts back to numbers or parts. SpecialCharacters holds a table that
 * load fills and the lookups search in order; the free functions keep no changing state between
 * calls. Number reading first brings all separators to a point, then chooses between adding up the
 * two parts and leaving the whole text to the C reading.
 */
#include "TextBlocks.h"

#include <kuv/numbers.h>

#include <QDateTime>

#include <cmath>
#include <langinfo.h>

namespace kuv::text {

// ---- special characters -----------------------------------------------------------------

void SpecialCharacters::load(CKuvBasicOle& block, unsigned offers) {
    // A repeated load starts from an empty table, so names are not doubled; before the first load
    // the lookups find nothing.
    m_entries.clear();
    if (offers & Tab) m_entries.push_back({kTab, block.Translate(QStringLiteral("Табуляция"))});
    if (offers & Space) m_entries.push_back({kSpace, block.Translate(QStringLiteral("Пробел"))});
    if (offers & LineBreak) m_entries.push_back({kLineBreak, block.Translate(QStringLiteral("Перенос строки"))});
    if (offers & Nothing) m_entries.push_back({QString(), block.Translate(QStringLiteral("Не добавлять символ"))});
}

QString SpecialCharacters::characterOf(const QString& name, const QString& fallback) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return e.character;
    return fallback;
}

std::optional<QString> SpecialCharacters::nameOf(const QString& character) const {
    for (const Entry& e : m_entries)
        if (e.character == character) return e.name;
    return std::nullopt;
}

QString SpecialCharacters::nameResetting(QString& character, const QString& fallback) const {
    std::optional<QString> name = nameOf(character);
    if (!name) {
        // If the fallback is not offered either, character stays replaced all the same and the
        // returned name is empty.
        character = fallback;
        name = nameOf(character);
    }
    return name.value_or(QString());
}

void sendTextRecord(CKuvBasicOle& block, std::int32_t contact, const QString& text, ValueRecord& record) {
    record.type = RECORD_TEXT;
    // The record still holds this address after the call, so it must not be read as text once the
    // caller's text is gone.
    record.payload.pointer = &text;
    block.SendRefreshDataU(contact, block.m_sHelpString, &record);
}

// ---- numbers --------------------------------------------------------------------------------

QString trimDecimalZeros(const QString& s) {
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    // Without this check the zeros of a whole number would be cut as well, turning "100" into "1".
    if (point < 0) return s;
    QString out = s;
    qsizetype removable = out.size() - point - 1;
    while (removable > 0 && out.endsWith(QLatin1Char('0'))) {
        out.chop(1);
        --removable;
    }
    if (out.endsWith(QLatin1Char('.'))) out.chop(1);
    return out;
}

QString fixedText(double v, int precision, bool keepZeros) {
    const QString s = csprintf("%.*f", precision, v);
    return keepZeros ? s : trimDecimalZeros(s);
}

QString userDecimalSeparator() {
    const char* radix = nl_langinfo(RADIXCHAR);
    return radix ? QString::fromLocal8Bit(radix) : QString();
}

namespace {

bool isCBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}
// ASCII digits only: QChar::isDigit also accepts digits of other scripts, which would not match
// the C reading.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

qsizetype digitRun(const QString& s, qsizetype from) {
    qsizetype i = from;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - from;
}

constexpr double kTwo31 = 2147483648.0;

} // namespace

float readNumberText(const QString& text, const QString& localeSeparator) {
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!localeSeparator.isEmpty() && localeSeparator != QLatin1String("."))
        s.replace(localeSeparator, QStringLiteral("."));
    const auto whole = [&] { return float(cStrToD(s)); };
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point < 0) return whole();

    // The integer part: blanks, a sign and digits only.
    qsizetype i = 0;
    while (i < point && isCBlank(s[i])) ++i;
    bool negative = false;
    if (i < point && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) negative = s[i++] == QLatin1Char('-');
    // "abc.5" fails here and is read whole, while ".5" passes with an empty digit run and an
    // integer part of 0.
    if (digitRun(s, i) != point - i) return whole();
    const QString before = s.left(point);
    const QString after = s.mid(point + 1);
    // The fraction: its digits must be all the C reading takes of it.
    int consumed = 0;
    const double fraction = cStrToD(after, &consumed);
    // In "1.5e3" the C reading takes all three characters of "5e3" but the digit run is 1, so the
    // exponent sends the text to the whole reading.
    if (consumed != digitRun(after, 0)) return whole();
    const double integer = cStrToD(before);
    // Both parts must fit the 32-bit truncation below: "0.3000000000" has 3000000000 as its
    // fraction, above 2147483648, and is read whole.
    if (!(std::fabs(integer) < kTwo31) || !(fraction < kTwo31)) return whole();

    const std::int32_t iv = x86Trunc(integer);
    const std::int32_t fv = x86Trunc(fraction);
    if (fv <= 0) return float(iv);
    // Leading zeros are lost in fv, so they are counted in the text: for "12.05" fv is 5, zeros
    // and digits are 1 each, power is 100 and the result is 12 + 5 / 100.
    int zeros = 0;
    while (zeros < after.size() && after[zeros] == QLatin1Char('0')) ++zeros;
    int digits = 0;
    for (std::int32_t f = fv; f > 0; f /= 10) ++digits;
    const float power = float(std::pow(10.0, double(digits + zeros)));
    float v = std::fabs(float(iv)) + float(fv) / power;
    // The sign is remembered separately because the integer part of "-0.5" truncates to 0, which
    // cannot carry it.
    if (negative || iv < 0) v = -v;
    return v;
}

// ---- texts -----------------------------------------------------------------------------------

QStringList tokenize(const QString& text, const QString& delimiters, qsizetype maxTokens) {
    QStringList out;
    if (text.isEmpty() || delimiters.isEmpty()) return out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // What follows the last token allowed is dropped, not joined to it: "a;b;c" with ";" and a
    // limit of 2 gives "a" and "b".
    while (i < n && out.size() < maxTokens) {
        while (i < n && delimiters.contains(text[i])) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !delimiters.contains(text[i])) ++i;
        out.append(text.mid(start, i - start));
    }
    return out;
}

QStringList splitAtDelimiter(const QString& text, const QString& delimiter) {
    QStringList parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(delimiter, from);
        if (p < 0) break;
        parts.append(text.mid(from, p - from));
        from = p + delimiter.size();
    }
    // A text without the delimiter comes back as one part, and an empty text gives no parts.
    if (from < text.size()) parts.append(text.mid(from));
    return parts;
}

// ---- dates ------------------------------------------------------------------------------------

QString monthName(int month, bool genitive) {
    static const char* const nominative[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                             "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    static const char* const genitiveNames[] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                                "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    if (month < 1 || month > 12) return {};
    return QString::fromUtf8((genitive ? genitiveNames : nominative)[month - 1]);
}

QString dateText(int day, int month, long long year) { return csprintf("%02d.%02d.%02lld", day, month, year); }

QString timeText(int hour, int minute, int second) { return csprintf("%02d:%02d:%02d", hour, minute, second); }

namespace {
bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthLength(int month, long long year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}
} // namespace

CalendarDate shiftDate(int day, int month, long long year, int addMonths, long long addYears) {
    // Adding 2 months to 31.12.2023 gives m = 14, hence month 2 and one year carried to 2024; the
    // day becomes 29.
    const long long m = (long long)month + addMonths;   // months from 1
    CalendarDate d;
    d.month = int((m - 1) % 12 + 1);
    d.year = year + addYears + (m - 1) / 12;
    // The day is limited last, because February's length depends on the final year: 29.02.2024
    // plus one year gives 28.02.2025.
    d.day = std::min(day, monthLength(d.month, d.year));
    return d;
}

QString logStamp(const LocalTimeFields& t, bool addDate, bool addTime) {
    if (addDate && addTime)
        return csprintf("%02d.%02d.%02d - %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    if (addDate) return dateText(t.day, t.month, t.year);
    if (addTime) return timeText(t.hour, t.minute, t.second);
    return {};
}

// The clock is read once and then split into fields, so date and time belong to the same second.
LocalTimeFields localNow() { return localFieldsFromUnix(QDateTime::currentSecsSinceEpoch()); }

} // namespace kuv::text
