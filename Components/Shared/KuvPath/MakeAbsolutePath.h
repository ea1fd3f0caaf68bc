#pragma once
// Completion of file names typed into component properties against the
// process's current directory (winCurrentDirectory()).
//
// Kept as they are: an empty name, "X:\..." and "X:/...", and a POSIX path "/...".
// Otherwise the name goes under the current directory: a name without a separator
// after the current directory and a separator; a name that starts with "\" after the
// current directory; leading "..\" (or "../") parts each take the current directory
// one folder up, never above its root. '\' and '/' both separate; the result uses
// the current directory's separator throughout.
#include <QString>

namespace kuv {

QString MakeAbsolutePath(const QString& path);
// The same against a given current directory (an empty one keeps the name as it is).
QString MakeAbsolutePath(const QString& path, const QString& currentDir);

} // namespace kuv
