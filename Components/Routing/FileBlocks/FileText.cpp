/*
 * Reads whole text files into strings and cuts texts into rows and fields. ReadWholeText reports
 * each way of failing as its own outcome; JournalLines, JournalFields and LineFields all cut
 * through Split and so share its dropping of empty pieces. TimeField then turns single fields that
 * look like Unix times into readable ones. No state is kept.
 */
#include "FileText.h"

#include <KuvFile.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <memory>
#include <new>

namespace kuv::files {

ReadOutcome ReadWholeText(const QString& path, TextCoding coding, QString* text) {
    if (kfFileExistsW(path) != 1) return ReadOutcome::Missing;
    std::uint32_t size = 0;
    if (kfGetFileSizeInBytes(path, &size) != 0) return ReadOutcome::NoSize;
    if (size == 0) return ReadOutcome::Empty;
    // Checked before the buffer is allocated, so the file's size cannot ask for unbounded memory.
    // Missing, unreadable and empty files have been told apart by now, even for an unknown coding.
    if (size > kMaxTextFileBytes || coding == TextCoding::Unknown) return ReadOutcome::Failed;
    if (coding == TextCoding::Utf8) {
        // A UTF-8 text never has more UTF-16 units than bytes, so the byte size is room enough,
        // plus one for the end mark. Running out of memory becomes a failed read instead of an
        // exception.
        std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[std::size_t(size) + 1]);
        if (!buffer) return ReadOutcome::Failed;
        buffer[0] = 0;
        if (kfReadFileTextW(path, buffer.get(), size) != 0) return ReadOutcome::Failed;
        // Ends the text even if the read filled the whole buffer; the scan below stops at the
        // first zero.
        buffer[size] = 0;
        std::size_t n = 0;
        while (n < size && buffer[n] != 0) ++n;
        *text = QString(reinterpret_cast<const QChar*>(buffer.get()), qsizetype(n));
        return ReadOutcome::Read;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[std::size_t(size) + 1]);
    if (!buffer) return ReadOutcome::Failed;
    buffer[0] = 0;
    if (kfReadFileTextA(path, buffer.get(), size) != 0) return ReadOutcome::Failed;
    buffer[size] = 0;
    *text = fromAnsi(buffer.get());
    return ReadOutcome::Read;
}

QStringList Split(const QString& text, const QString& delimiter) {
    QStringList pieces;
    if (text.isEmpty() || delimiter.isEmpty()) return pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from);
        const qsizetype end = at < 0 ? text.size() : at;
        // Adjacent delimiters leave no gap: "a;;b" cut at ";" gives "a" and "b", so an empty field
        // moves the later ones forward.
        if (end > from) pieces.append(text.mid(from, end - from));
        if (at < 0) break;
        from = at + delimiter.size();
    }
    return pieces;
}

QStringList JournalLines(const QString& text) {
    QStringList lines;
    for (QString line : Split(text, QStringLiteral("\n"))) {
        // A blank line in a CR LF file arrives as a lone carriage return and is empty only after
        // this cut, hence the second test.
        if (line.endsWith(u'\r')) line.chop(1);
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

QStringList JournalFields(const QString& line) { return Split(line, QStringLiteral("\t")); }

QStringList LineFields(QString text, const QString& delimiter) {
    // Removed before the cut, so "a\nb" becomes the one piece "ab", and a delimiter containing a
    // line break never matches.
    text.remove(u'\n');
    text.remove(u'\r');
    return Split(text, delimiter);
}

QString TimeField(const QString& field) {
    if (field.size() != 10) return field;
    const std::int32_t seconds = cAtoi(field);
    // Ten-character texts that are not times fall out here: "2024-01-01" reads as 2024 and stays
    // unchanged, while "1000000000" is shown as 2001-09-09 01:46:40 where local time is UTC.
    if (seconds < 1000000000) return field;
    bool ok = false;
    LocalTimeFields t = localFieldsFromUnix(seconds, &ok);
    if (!ok) t.year = t.month = t.day = t.hour = t.minute = t.second = -1;
    return csprintf("%04i-%02i-%02i %02i:%02i:%02i", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

} // namespace kuv::files
