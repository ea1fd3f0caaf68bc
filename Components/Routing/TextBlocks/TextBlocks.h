#pragma once
// Helpers the text and conversion blocks share: the special characters and their
// translated names, number texts in the C locale, tokens and parts of texts, and
// the date texts.
#include <KuvBasicOle.h>

#include <kuv/oletime.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace kuv::text {

// ---- special characters -----------------------------------------------------------------

inline const QString kTab = QStringLiteral("\t");
inline const QString kSpace = QStringLiteral(" ");
inline const QString kLineBreak = QStringLiteral("\r\n");

// The special characters a block offers, as a choice property: each character
// text with its translated name ("Табуляция", "Пробел", "Перенос строки", and
// "Не добавлять символ" for nothing).
class SpecialCharacters {
public:
    enum Offer : unsigned { Tab = 1, Space = 2, LineBreak = 4, Nothing = 8 };
    // Fills the translated names of the offered characters.
    void load(CKuvBasicOle& block, unsigned offers);
    // The character text of a name (exact comparison); fallback for any other text.
    QString characterOf(const QString& name, const QString& fallback) const;
    // The name of an offered character text; nothing for any other text.
    std::optional<QString> nameOf(const QString& character) const;
    // The name of a character; a character not offered is first replaced by fallback.
    QString nameResetting(QString& character, const QString& fallback) const;

private:
    struct Entry {
        QString character, name;
    };
    std::vector<Entry> m_entries;
};

// The text on a contact as a text record: the record (its other fields as they
// are) points at text during the call.
void sendTextRecord(CKuvBasicOle& block, std::int32_t contact, const QString& text, ValueRecord& record);

// ---- numbers --------------------------------------------------------------------------------

// Removes the trailing zeros of a fixed-point text and then a point left at its end;
// a text without a point stays as it is ("2.500" -> "2.5", "2.000" -> "2", "100" -> "100").
QString trimDecimalZeros(const QString& s);
// "%.<precision>f" in the C locale, with the trailing zeros trimmed unless kept.
QString fixedText(double v, int precision, bool keepZeros);

// The decimal separator of the user's locale (the process locale's numeric part).
QString userDecimalSeparator();

// A number read out of a text: ",", "." and the locale separator all mark the
// decimal point. A plain decimal text ([blanks][sign]digits.digits and whatever does
// not continue the number) is read part by part, the fraction added in single
// precision; any other text (exponents, parts beyond the 32-bit range, no point at
// all) is read whole by the C library. A text without a number gives 0.
float readNumberText(const QString& text, const QString& localeSeparator);

// ---- texts -----------------------------------------------------------------------------------

// Tokens as the framework's tokenizer reads them: every character of delimiters
// divides, runs of dividers give no empty tokens. At most maxTokens are read.
QStringList tokenize(const QString& text, const QString& delimiters, qsizetype maxTokens);

// Parts of a text at every occurrence of a delimiter (exact, case-sensitive): a
// leading or doubled delimiter gives an empty part, a trailing one none.
QStringList splitAtDelimiter(const QString& text, const QString& delimiter);

// ---- dates ------------------------------------------------------------------------------------

// "Январь" ... "Декабрь", or the genitive "Января" ... "Декабря"; empty for any other number.
QString monthName(int month, bool genitive);
// DD.MM.YYYY (at least two digits each).
QString dateText(int day, int month, long long year);
// HH:MM:SS.
QString timeText(int hour, int minute, int second);

struct CalendarDate {
    int day = 0, month = 0;
    long long year = 0;
};
// The date moved by whole months and years; the day is kept unless the target
// month is shorter, then it is that month's last day (31.01 + 1 month -> 28.02 or 29.02).
CalendarDate shiftDate(int day, int month, long long year, int addMonths, long long addYears);

// The stamp of a log message: "DD.MM.YYYY", "HH:MM:SS" or "DD.MM.YYYY - HH:MM:SS";
// empty when neither is wanted.
QString logStamp(const LocalTimeFields& t, bool addDate, bool addTime);

// The local time now.
LocalTimeFields localNow();

} // namespace kuv::text
