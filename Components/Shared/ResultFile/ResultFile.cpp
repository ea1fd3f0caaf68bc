/*
 * Writes and reads tab-separated result files: a title, an optional frequency range, date, time, a
 * column header and rows of numbers. The writer collects the whole text in memory and saves it in
 * one go; the parser walks through the same layout line by line and stops at the first line that
 * does not fit. Labels and byte-order mark are shared by both sides, so a change to one of them
 * changes what can be read back. The graph components first settle a full name, by rule or by
 * dialog, and then write to it. The last functions read numbers from looser table text.
 */
#include "ResultFile.h"

#include <KuvFile.h>
#include <ResolveFileName.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/commdlg.h>
#include <kuv/savefile.h>
#include <kuv/systemclock.h>

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kuv {

namespace {

// 1073741824 bytes; tested before the file is read into memory.
constexpr qint64 kMaxResultFileBytes = qint64(1) << 30;

const char kBom[] = "\xEF\xBB\xBF";
// Each label is built at its first use, so it does not depend on the order in which static objects
// are set up.
const QString& dateLabel() { static const QString s = QStringLiteral("Дата:"); return s; }
const QString& timeLabel() { static const QString s = QStringLiteral("Время:"); return s; }
const QString& rangePrefix() { static const QString s = QStringLiteral("Частотный диапазон - от 0Гц до "); return s; }
const QString& rangeSuffix() { static const QString s = QStringLiteral("Гц"); return s; }

// Gives false back so that a caller can set the message and leave in one statement; error may be
// null.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

QString atLine(std::size_t line, const QString& why) { return QStringLiteral("line %1: %2").arg(line).arg(why); }

// One integer of at most nine digits after blanks, with an optional minus.
bool readInt(const QString& t, qsizetype* i, int* value) {
    while (*i < t.size() && t[*i] == u' ') ++*i;
    const bool negative = *i < t.size() && t[*i] == u'-';
    if (negative) ++*i;
    int digits = 0, v = 0;
    for (; *i < t.size() && t[*i] >= u'0' && t[*i] <= u'9'; ++*i, ++digits) {
        // Nine digits reach at most 999999999, which fits an int; a tenth digit is refused before
        // it could overflow.
        if (digits == 9) return false;
        v = v * 10 + (t[*i].unicode() - u'0');
    }
    if (digits == 0) return false;
    *value = negative ? -v : v;
    return true;
}

// Three integers separated by `sep` ("%d-%d-%d"), blanks allowed before each and at the end.
bool readTriple(const QString& t, QChar sep, int* a, int* b, int* c) {
    qsizetype i = 0;
    // The separator is consumed by i++ in the comparison itself. On failure the numbers read so
    // far have already been stored in the targets.
    if (!readInt(t, &i, a) || i >= t.size() || t[i++] != sep) return false;
    if (!readInt(t, &i, b) || i >= t.size() || t[i++] != sep) return false;
    if (!readInt(t, &i, c)) return false;
    while (i < t.size() && t[i] == u' ') ++i;
    return i == t.size();
}

// The whole field as a number ("%f" text, also nan and inf as printf writes them).
bool wholeNumber(const char* begin, const char* end, double* value) {
    if (begin == end) return false;
    // from_chars does not depend on the locale and takes no leading blank or plus sign. The check
    // of r.ptr refuses "1.5x", where only the start is a number.
    const auto r = std::from_chars(begin, end, *value);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

ResultStamp ResultStamp::now() {
    ResultStamp s;
    bool ok = false;
    // Date and time come from one reading of the clock, so they agree at midnight too. If the
    // clock or the conversion fails, the stamp keeps its default values.
    const double t = systemTimeNow();
    const LocalTimeFields f = std::isfinite(t) ? localFieldsFromUnix(std::int64_t(std::floor(t)), &ok) : LocalTimeFields{};
    if (!ok) return s;
    s.day = f.day;
    s.month = f.month;
    s.year = f.year;
    s.hour = f.hour;
    s.minute = f.minute;
    s.second = f.second;
    return s;
}

// ---- writing -----------------------------------------------------------------------------------------

ResultFileWriter::ResultFileWriter() { m_text = kBom; }
// The delegated constructor has already put the byte-order mark in; only the line end differs
// here.
ResultFileWriter::ResultFileWriter(LineEnd ends) : ResultFileWriter() {
    if (ends == LineEnd::Lf) m_eol = "\n";
}

// A line feed inside the text is written as it is; text() is the method that translates them.
void ResultFileWriter::line(const QString& text) {
    m_text += text.toStdString();
    m_text += m_eol;
}

// For 50 this writes "Частотный диапазон - от 0Гц до 50.000000Гц". parseResultFile looks for this
// line only between title and date, so it must be written before dateTime.
void ResultFileWriter::frequencyRange(double upper) {
    m_text += rangePrefix().toStdString();
    appendNumber(upper);
    m_text += rangeSuffix().toStdString();
    m_text += m_eol;
}

void ResultFileWriter::dateTime(const ResultStamp& s) {
    line(dateLabel() + QStringLiteral("   ") + csprintf("%02d-%02d-%4d", s.day, s.month, s.year));
    // The hour is padded with a blank, as in " 9:05:07"; readTriple allows for that.
    line(timeLabel() + QStringLiteral("  ") + csprintf("%2d:%02d:%02d", s.hour, s.minute, s.second));
}

void ResultFileWriter::text(const QString& t) {
    const std::string bytes = t.toStdString();
    m_text.reserve(m_text.size() + bytes.size() + 8);
    // Going byte by byte is correct in UTF-8, because the byte of a line feed never occurs inside
    // a longer character. No line end is added after the last line, and the parser needs one
    // there.
    for (char c : bytes) {
        if (c == '\n') m_text += m_eol;
        else m_text += c;
    }
}

// The parser splits at tabs, so a name that contains one would read back as two columns.
void ResultFileWriter::header(const QStringList& names) { line(names.join(u'\t')); }

// No tab follows the last value, since the parser would take it as the start of another field. The
// count must match the number of header names for the file to be readable.
void ResultFileWriter::row(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i) m_text += '\t';
        appendNumber(values[i]);
    }
    m_text += m_eol;
}

namespace {

// "%f" of a finite value whose millionths fit in 64 bits, from its binary form:
// v = m * 2^e, so v * 10^6 = m * 10^6 * 2^e is cut to whole millionths exactly and
// rounded half to even, as printf does. False for other values.
bool appendFixed6(std::string& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    // Infinity and NaN have this exponent and are left to the general path.
    if (biased == 0x7FF) return false;
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    // Exponent of zero and the subnormal numbers, which have no hidden leading bit. Other values
    // get that bit and their own exponent below: 1.0 has m = 2^52 and e = -52.
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t(1) << 52;
        e = biased - 1075;
    }
    // Above this the value is at least 2^63, far too large for 64 bits of millionths. The limit
    // also keeps the left shift inside 128 bits: 73 + 10 = 83.
    if (e > 10) return false;
    using u128 = unsigned __int128;
    const u128 scaled = u128(m) * 1000000u;   // below 2^73
    u128 q = 0;
    if (e >= 0) {
        q = scaled << e;
    } else if (-e < 100) {
        const int k = -e;
        q = scaled >> k;
        const u128 rest = scaled - (q << k);
        // k is at least 1 in this branch, so the shift by k - 1 is valid.
        const u128 half = u128(1) << (k - 1);
        // 0.0078125 is 7812.5 millionths, an exact tie; 7812 is even, so the text is 0.007812.
        // 0.0234375 is 23437.5 and goes up to 0.023438.
        if (rest > half || (rest == half && (q & 1))) ++q;
    }   // else below half a millionth: 0
    if (q >> 64) return false;
    std::uint64_t millionths = std::uint64_t(q);
    // The sign comes from the bit, so -0.0 gives "-0.000000" as printf does. Nothing is appended
    // before the last refusal, so on false the text is unchanged and the caller can write the
    // number another way.
    if (bits >> 63) out += '-';
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, millionths / 1000000);
    out.append(buf, std::size_t(r.ptr - buf));
    char frac[7] = {'.'};
    millionths %= 1000000;
    // Filled from the back so that leading zeros stay: 1500 millionths give ".001500".
    for (int i = 6; i >= 1; --i, millionths /= 10) frac[i] = char('0' + millionths % 10);
    out.append(frac, 7);
    return true;
}

} // namespace

void ResultFileWriter::appendNumber(std::string& out, double value) {
    if (appendFixed6(out, value)) return;
    // Fixed notation with six decimals is what "%f" writes in the C locale (nan and inf as well).
    char buf[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the buffer is long enough.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) {
        out.append(buf, std::size_t(r.ptr - buf));
        return;
    }
    out += csprintfStd("%f", value);
}

bool ResultFileWriter::save(const QString& path, QString* error) const {
    const QString target = toPosix(path);
    if (target.isEmpty()) return fail(error, QStringLiteral("\"%1\" has no local path").arg(path));
    QString why;
    // fromRawData makes no copy, so m_text must stay unchanged during the call.
    if (!SaveFileBytes(target, QByteArray::fromRawData(m_text.data(), qsizetype(m_text.size())), &why))
        return fail(error, QStringLiteral("cannot write \"%1\": %2").arg(target, why));
    if (error) error->clear();
    return true;
}

// ---- the graph components' files ---------------------------------------------------------------------

QString GetFullResultFileName(const QString& name, const QString& currentDir) {
    // Starts from the common rules for result files and changes only the folder length limit and
    // the treatment of relative folders.
    FileNameRules rules = resultFileNameRules();
    rules.maxFolderLength = MAX_PATH - 1;
    rules.joinRelativeFolders = true;
    return ResolveFileName(name, currentDir, rules);
}

QString GetFullResultFileName(const QString& name) { return GetFullResultFileName(name, winCurrentDirectory()); }

QString ChooseResultFileName(const QString& name, const QString& defaultName, const QString& filter, HWND owner) {
    // The dialog appears only when the name gives no full path. Cancelling it gives an empty name,
    // which WriteResultFile refuses with "no file name".
    const QString full = GetFullResultFileName(name);
    if (!full.isEmpty()) return full;
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = owner;
    request.initial = defaultName;
    request.filter = filter;
    request.defaultExt = QStringLiteral("dtu");
    return FileDialog(request).value_or(QString());
}

bool WriteResultFile(const QString& fullName, const ResultFileWriter& text, QString* error) {
    if (fullName.isEmpty()) return fail(error, QStringLiteral("no file name"));
    // The folders must exist before the file can be saved, so this step comes first.
    if (const int rc = kfCreatePath(fullName); rc != 0)
        return fail(error, QStringLiteral("cannot make the folders of \"%1\" (%2)").arg(fullName).arg(rc));
    return text.save(fullName, error);
}

// ---- reading -----------------------------------------------------------------------------------------

std::vector<float> ResultFileContent::column(int index) const {
    std::vector<float> out;
    // An index outside the columns gives an empty vector. The values are kept as double and
    // narrowed to float only here.
    if (index < 0 || index >= columns.size()) return out;
    const std::size_t rows = rowCount();
    out.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) out.push_back(float(at(r, index)));
    return out;
}

bool parseResultFile(const QByteArray& bytes, ResultFileContent* out, QString* error, std::size_t maxRows) {
    *out = ResultFileContent();
    QByteArray utf8;
    // Text without the mark is decoded and turned into UTF-8, so the scanner below has just one
    // encoding to deal with. On failure *out may hold the parts read up to the bad line.
    if (bytes.startsWith(kBom)) utf8 = bytes.mid(3);
    else utf8 = kfDecodeText(bytes).toUtf8();
    if (utf8.isEmpty()) return fail(error, QStringLiteral("the file is empty"));
    // Apart from finding a file that was cut off, this guarantees that the search for a line feed
    // in next succeeds while text remains.
    if (!utf8.endsWith('\n')) return fail(error, QStringLiteral("the last line has no line end (the file is cut off)"));

    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    std::size_t lineNo = 0;
    // The next line without its end (CR LF or LF); false at the end of the text.
    const auto next = [&](const char** b, const char** e) {
        if (p >= end) return false;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        *b = p;
        *e = nl;
        // Only one carriage return directly before the line feed is dropped; any other stays in
        // the line.
        if (*e > *b && (*e)[-1] == '\r') --*e;
        // Byte-order marks at a line's start are no part of it (the decoder would
        // drop one of them, so that a text written again would read otherwise).
        while (*e - *b >= 3 && std::memcmp(*b, kBom, 3) == 0) *b += 3;
        p = nl + 1;
        ++lineNo;
        return true;
    };
    const auto text = [](const char* b, const char* e) { return QString::fromUtf8(b, qsizetype(e - b)); };

    const char *b = nullptr, *e = nullptr;
    if (!next(&b, &e)) return fail(error, QStringLiteral("the file is empty"));
    out->title = text(b, e);
    // When a line is missing, lineNo still names the last one read, hence the + 1 in the message.
    if (!next(&b, &e)) return fail(error, atLine(lineNo + 1, QStringLiteral("the date line is missing")));
    // One empty line after the title is accepted and remembered in emptyLineAfterTitle; a second
    // one fails as a missing date line.
    if (b == e) {
        out->emptyLineAfterTitle = true;
        if (!next(&b, &e)) return fail(error, atLine(lineNo + 1, QStringLiteral("the date line is missing")));
    }
    QString line = text(b, e);
    if (line.startsWith(rangePrefix())) {
        QString number = line.mid(rangePrefix().size());
        // From "50.000000Гц" the suffix is cut off and the rest must be a number.
        if (!number.endsWith(rangeSuffix()) ||
            !cParseDouble(number.left(number.size() - rangeSuffix().size()), &out->upperFrequency))
            return fail(error, atLine(lineNo, QStringLiteral("the frequency range is not a number")));
        out->hasFrequencyRange = true;
        if (!next(&b, &e)) return fail(error, atLine(lineNo + 1, QStringLiteral("the date line is missing")));
        line = text(b, e);
    }
    if (!line.startsWith(dateLabel()) ||
        !readTriple(line.mid(dateLabel().size()), u'-', &out->stamp.day, &out->stamp.month, &out->stamp.year))
        return fail(error, atLine(lineNo, QStringLiteral("no date line (\"Дата:   DD-MM-YYYY\")")));
    if (!next(&b, &e)) return fail(error, atLine(lineNo + 1, QStringLiteral("the time line is missing")));
    line = text(b, e);
    if (!line.startsWith(timeLabel()) ||
        !readTriple(line.mid(timeLabel().size()), u':', &out->stamp.hour, &out->stamp.minute, &out->stamp.second))
        return fail(error, atLine(lineNo, QStringLiteral("no time line (\"Время:  HH:MM:SS\")")));

    if (!next(&b, &e)) return true;   // title, date and time only
    // Splitting an empty text would give one column with an empty name, so the line is refused
    // first.
    if (b == e) return fail(error, atLine(lineNo, QStringLiteral("the column header is empty")));
    out->columns = text(b, e).split(u'\t');
    const int columns = int(out->columns.size());
    // One buffer serves all rows. A row is added to values only when it is complete, so the size
    // of values stays a multiple of the column count.
    std::vector<double> row(std::size_t(columns), 0.0);
    while (next(&b, &e)) {
        // Tested after a further line has been read, so rowsCut means that more rows exist: with
        // maxRows = 2, a file of two rows is not cut and one of three is. The lines after the cut
        // are not checked.
        if (out->rowCount() >= maxRows) {
            out->rowsCut = true;
            break;
        }
        int field = 0;
        const char* f = b;
        for (;;) {
            const char* tab = static_cast<const char*>(std::memchr(f, '\t', std::size_t(e - f)));
            const char* fe = tab ? tab : e;
            // This check comes before the write and keeps field inside row. With two columns,
            // "1\t2\t" fails here because the last tab opens a third field.
            if (field >= columns)
                return fail(error, atLine(lineNo, QStringLiteral("more than %1 values in a row").arg(columns)));
            // An empty field is not a number, so a blank line among the rows is refused as well.
            if (!wholeNumber(f, fe, &row[std::size_t(field)]))
                return fail(error, atLine(lineNo, QStringLiteral("value %1 is not a number").arg(field + 1)));
            ++field;
            if (!tab) break;
            f = tab + 1;
        }
        if (field != columns)
            return fail(error, atLine(lineNo, QStringLiteral("%1 values in a row of %2 columns").arg(field).arg(columns)));
        out->values.insert(out->values.end(), row.begin(), row.end());
    }
    if (error) error->clear();
    return true;
}

bool readResultFile(const QString& path, ResultFileContent* out, QString* error, std::size_t maxRows) {
    *out = ResultFileContent();
    const QString file = toPosix(path);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists()) return fail(error, QStringLiteral("\"%1\" does not exist").arg(path));
    if (!info.isFile()) return fail(error, QStringLiteral("\"%1\" is not a file").arg(path));
    // The size is checked before opening, so that readAll cannot load a file above the limit as
    // measured here.
    if (info.size() > kMaxResultFileBytes)
        return fail(error, QStringLiteral("\"%1\" is larger than %2 bytes").arg(path).arg(kMaxResultFileBytes));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot read \"%1\": %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (!parseResultFile(bytes, out, error, maxRows)) {
        // Puts the path before the parser's message, which knows only line numbers.
        if (error) *error = QStringLiteral("\"%1\": %2").arg(path, *error);
        return false;
    }
    return true;
}

// ---- table texts -------------------------------------------------------------------------------------

bool readTableNumber(QStringView field, double* value) {
    qsizetype i = 0;
    const qsizetype n = field.size();
    while (i < n && (field[i] == u' ' || field[i] == u'\t')) ++i;
    // Collects only the characters that belong to the number, with a point for either decimal
    // sign, and converts them at the end. " 3,5 mV" gives 3.5; what follows the number is ignored.
    std::string s;
    if (i < n && (field[i] == u'+' || field[i] == u'-')) s += char(field[i++].unicode());
    const auto digit = [&](qsizetype k) { return k < n && field[k] >= u'0' && field[k] <= u'9'; };
    bool any = false;
    while (digit(i)) { s += char(field[i++].unicode()); any = true; }
    if (i < n && (field[i] == u'.' || field[i] == u',')) {
        ++i;
        s += '.';
        while (digit(i)) { s += char(field[i++].unicode()); any = true; }
    }
    // At least one digit is needed before or after the decimal sign: "5." and ",5" are numbers,
    // "-" and "." are not.
    if (!any) return false;
    if (i < n && (field[i] == u'e' || field[i] == u'E')) {
        qsizetype k = i + 1;
        std::string exp = "e";
        if (k < n && (field[k] == u'+' || field[k] == u'-')) exp += char(field[k++].unicode());
        // The exponent counts only if a digit follows, so "2em" reads as 2 and "2e3" as 2000.
        if (digit(k)) {
            while (digit(k)) exp += char(field[k++].unicode());
            s += exp;
        }
    }
    *value = cStrToD(s.c_str(), nullptr);
    return true;
}

bool isDataLine(QStringView line) {
    // Only the text before the first tab decides, or the whole line if there is no tab. An empty
    // first field makes the line no data line.
    const qsizetype tab = line.indexOf(u'\t');
    double v = 0;
    return readTableNumber(tab < 0 ? line : line.left(tab), &v);
}

} // namespace kuv
