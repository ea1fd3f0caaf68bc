#pragma once
// What the file blocks share: file names completed against the current
// directory, name masks, column widths, and the text output; with FileText.h the
// whole text files read through the file library and texts cut into rows and fields.
#include <FileText.h>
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
