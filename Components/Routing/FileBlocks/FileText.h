#pragma once
// Whole text files read through the file library, and texts cut into journal rows
// and fields: the file blocks' handling of outside text, on its own for the fuzz
// target (no component base).
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kuv::files {

// The largest text file that is read whole (a bigger one counts as a failed read).
constexpr std::uint32_t kMaxTextFileBytes = 256u << 20;

enum class TextCoding { Utf8, Ansi, Unknown };
enum class ReadOutcome {
    Read,      // *text holds the file's text up to its first zero character
    Missing,   // no such file
    NoSize,    // its size could not be read
    Empty,     // the file is empty
    Failed,    // the read failed, or the text was too big to hold
};
// A whole text file read through the file library in the blocks' order: exists,
// size, a buffer of size + 1, read. UTF-8 decodes by the library's rules; ANSI
// takes the bytes and converts them with the ANSI code page. Unknown stops after
// the size, as a failed read.
ReadOutcome ReadWholeText(const QString& path, TextCoding coding, QString* text);

// The pieces of a text at every occurrence of the delimiter (the whole delimiter,
// case-sensitive), empty pieces dropped; an empty text or delimiter gives none.
QStringList Split(const QString& text, const QString& delimiter);

// The rows of a journal file's text: one per line feed, the carriage return of a
// CR LF end not part of the row, empty rows dropped.
QStringList JournalLines(const QString& text);
// The fields of a journal row: its tab-separated pieces, empty ones dropped.
QStringList JournalFields(const QString& line);
// The fields of a text the extended journal receives: line feeds and carriage
// returns removed, then cut at the delimiter (none for an empty delimiter).
QStringList LineFields(QString text, const QString& delimiter);
// A field of exactly ten characters that reads as a number of at least 1000000000
// (32 bits, larger ones saturating) is seconds since 1970 UTC, shown in local time
// as "YYYY-MM-DD hh:mm:ss"; a time that cannot be converted shows -1 for every part.
// Any other field stays as it is.
QString TimeField(const QString& field);

} // namespace kuv::files
