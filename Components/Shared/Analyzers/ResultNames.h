#pragma once
// Names and text of the analyzers' result files (".dtu").
//
// Two ways of completing the FileName a user gives, both against the process's
// current folder (at most 259 characters; a longer or unreadable one keeps the
// name) and both appending ".dtu" when the result holds none (case-sensitive):
//   Levels:   "x" and "\x" go under the current folder; "..\" parts in front of
//             a name with folders take that many levels off it (never above its
//             root); a relative name with folders and no "..\" stays as it is.
//   NameOnly: the file-name part of any relative name goes under the current
//             folder; its folders are dropped.
// "X:\...", "X:/..." and POSIX "/..." are kept by both; an empty name stays empty.
// "/" counts as a separator of the name like "\"; a joined result takes the
// current folder's separator.
#include <ResultFile.h>

#include <QString>

namespace kuv::analyzers {

enum class ResultNameRule { Levels, NameOnly };

QString GetFullResultFileName(const QString& name, ResultNameRule rule, const QString& currentDir);
QString GetFullResultFileName(const QString& name, ResultNameRule rule = ResultNameRule::Levels);

// The text of an analyzer's result file: the byte-order mark, lines ended by LF.
inline ResultFileWriter analyzerResultText() { return ResultFileWriter(ResultFileWriter::LineEnd::Lf); }

} // namespace kuv::analyzers
