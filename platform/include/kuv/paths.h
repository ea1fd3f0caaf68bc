#pragma once
// Windows path text, as the components compute it ("X:\dir\f.txt", "\dir",
// "..\x", names relative to a current directory), and its mapping to POSIX
// paths and back.
//
// Windows text accepts '\' and '/' as separators and is written back with '\'.
// A text that starts with '/' is a POSIX path and stays one everywhere.
// A rooted path ("\dir") always means drive C (Windows would take the current
// drive). Drive letters are upper-cased; nothing else changes case.
//
// Drive roots are settings: key "Kuv\KuvView\Drives", value "C" holding an
// absolute POSIX folder. Without one (or with a relative one) a drive maps to
// $XDG_DATA_HOME/kuvview/drives/<letter>, except Z, which maps to "/".
#include <kuv/types.h>
#include <QString>

namespace kuv {

#ifndef MAX_PATH
constexpr int MAX_PATH = 260;   // the components' path buffers
#endif

enum class WinPathForm {
    Empty,
    Relative,        // "dir\f.txt", "..\x"
    DriveRelative,   // "C:", "C:dir" (relative to the current directory of that drive)
    DriveAbsolute,   // "C:\dir", also "\\?\C:\dir"
    Rooted,          // "\dir"
    Unc,             // "\\server\share\dir"
    Device,          // "\\.\COM1", "\\?\UNC\..." and other "\\?\" forms
    Posix            // "/home/user"
};

KUV_API WinPathForm winPathForm(const QString& path);
// Drive-absolute, rooted, UNC, device and POSIX paths.
KUV_API bool isAbsoluteWinPath(const QString& path);

// Collapses separators, "." and ".." (".." above a root is dropped, leading ".."
// of a relative path kept, an empty relative result is "."); keeps a trailing
// separator. Device paths are returned unchanged.
KUV_API QString normalizeWinPath(const QString& path);
// `more` relative to `base` (PathCombine): absolute `more` wins, rooted `more`
// goes to drive C, "D:x" goes under `base` when `base` is on D, else under "D:\".
// Against a POSIX base the result is POSIX.
KUV_API QString combineWinPath(const QString& base, const QString& more);
// The full path of `path` against `currentDir` (GetFullPathName); a relative
// `currentDir` is resolved against winCurrentDirectory() first. Empty gives empty.
KUV_API QString resolveWinPath(const QString& path, const QString& currentDir);
KUV_API QString resolveWinPath(const QString& path);   // against winCurrentDirectory()

// The process's current directory in Windows form. Until set it follows the
// POSIX working directory, mapped by toWindows(); "" makes it follow that again.
// Setting it does not chdir; false (and no change) when the folder does not exist.
KUV_API QString winCurrentDirectory();
KUV_API bool setWinCurrentDirectory(const QString& dir);

// The POSIX folder of a drive letter (empty for a non-letter).
KUV_API QString driveRoot(QChar letter);

// Windows text to a POSIX path: resolved against winCurrentDirectory(), the
// drive replaced by its root, separators flipped, no trailing '/'. When the exact
// path does not exist, each missing component is matched case-insensitively
// against the folder's entries (first in name order); components with no match
// are kept as written. POSIX input is returned unchanged. UNC and device paths
// have no POSIX path: empty.
KUV_API QString toPosix(const QString& windowsText);
// A POSIX path to Windows text: the drive with the longest root containing the
// path ("C:\..."; ties go to the first letter). A path under no drive root, or
// with a '\' in a name, is returned as POSIX text, which toPosix() maps back to
// itself. A relative POSIX path is taken against the POSIX working directory;
// Windows text is resolved and returned.
KUV_API QString toWindows(const QString& posixPath);

// Creates the parent folders of a path (Windows text is mapped first).
KUV_API bool createParentDirs(const QString& path);

} // namespace kuv
