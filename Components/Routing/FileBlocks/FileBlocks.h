#pragma once
// What the file blocks share: file names completed against the current
// directory, whole text files read through the file library, texts cut at a
// delimiter, column widths, and the text output.
#include <KuvBasicOle.h>

#include <QStringList>

#include <cstdint>
#include <optional>

namespace kuv::files {

// A name completed against the current directory as the read block does it:
// empty, "X:\..." and POSIX names stay; a bare name goes under the current
// directory; a leading "\" follows it; leading "..\" parts take it one folder up
// each (never above its root); any other relative name stays relative. A current
// directory of 260 characters or more leaves the name as it is.
QString MakeAbsolutePath(const QString& path);
// The journal file of a name: empty stays empty, otherwise MakeAbsolutePath and
// ".txt" appended when the result holds ".txt" nowhere (case-sensitive).
QString MakeLogPath(const QString& name);
// The write block's rule: empty stays empty, a name with a separator ('\' or '/')
// is used as it is, a bare name is joined to the current directory (when that
// can be read in 260 characters) with the directory's separator.
QString MakeFullPath(const QString& name);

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

// A file name against a mask by the Windows rules: '*' any run of characters, '?'
// one character, case-insensitive; "*.*" matches every name, a mask ending in ".*"
// also the name without that ending ("a.*" matches "a"), a mask ending in "." only
// names without a point.
bool MatchesWindowsMask(const QString& name, const QString& mask);

// A width piece read as "%d" reads it (blanks, sign, digits; the rest ignored),
// kept within 0..32767; nothing when no number starts it.
std::optional<int> ReadWidth(const QString& piece);

// The text on a contact as a type-4 record, with the block's help string. The
// text is sent from a copy: a partner may change the block's own text meanwhile.
void SendText(CKuvBasicOle& block, std::int32_t contact, const QString& text, ValueRecord& record);

} // namespace kuv::files
